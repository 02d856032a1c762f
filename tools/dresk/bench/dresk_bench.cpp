// Times dresk /t on libraries of 1x, 10x and 100x the base number of
// members, and ar t on an ar archive of as many small objects where the
// host has GNU as and ar. Not a test.
//   dresk_bench [base members, default 100]
#include <cstring>

#include "LanguageToolShared/mgproc.h"
#include "objfile/Archive.h"
#include "tools/common/BenchRun.h"

namespace {

uint16_t q8xProcType() {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == INSTSET_Q8X) return getDvsProcType(p);
    return 0;
}

// A member with one code section and one function symbol of a long name.
std::unique_ptr<Coff> member(long i, uint16_t procType) {
    auto coff = std::make_unique<Coff>();
    coff->cName = "member_" + std::to_string(i) + ".o";
    coff->cFileHdr.f_magic = COFF_MAGIC;
    coff->cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff->cOptHdr.proc_type = procType;
    coff->cOptHdr.rom_width_bits = 8;
    coff->cOptHdr.ram_width_bits = 8;
    const std::string section = ".code";
    scnhdr hdr;
    std::memcpy(hdr.s_name, section.data(), section.size());
    uint32_t size = 2 * static_cast<uint32_t>(1 + i % 32);
    hdr.s_size = size;
    hdr.s_flags = STYP_TEXT;
    coff->cScnNum[1] = section;
    coff->cScnHdr[section] = hdr;
    std::vector<uint8_t> bytes(size, static_cast<uint8_t>(i));
    coff->cRawData[section] = Data(size, bytes.data());
    syment sym;
    coff->cStringTbl[4] = "library_function_" + std::to_string(i);
    sym.set_n_offset(4);
    sym.n_scnum = 1;
    sym.n_sclass = C_EXT;
    coff->cSymbolTbl.push_back(sym);
    coff->cSymbolKind.push_back(AUX_NONE);
    coff->preWrite();
    return coff;
}

}  // namespace

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 100;
    if (base < 1) {
        std::fprintf(stderr, "usage: dresk_bench [base members]\n");
        return 2;
    }
    bool gnu = bench::hostHas("as") && bench::hostHas("ar");
    bench::Table table("dresk");
    for (long scale : {1L, 10L, 100L}) {
        long n = base * scale;
        std::filesystem::path dir = bench::workDirectory("dresk-bench");
        Archive lib;
        lib.cName = (dir / "big.lib").string();
        for (long i = 0; i < n; ++i) lib.cCoffs.push_back(member(i, q8xProcType()));
        if (!lib.makeSymbols() || !lib.write()) return 1;
        int repeat = scale < 100 ? 3 : 1;
        bench::Measure ours = bench::run({bench::toolPath("dresk"), "/t", "big.lib"}, dir, repeat);
        bench::Measure theirs;
        if (gnu) {
            bench::writeText(dir / "m.s", ".text\n.globl library_function\nlibrary_function:\n  ret\n");
            bench::run({"as", "-o", "m.o", "m.s"}, dir);
            std::vector<std::string> ar = {"ar", "rc", "big.a"};
            for (long i = 0; i < n; ++i) {
                std::string name = "member_" + std::to_string(i) + ".o";
                std::filesystem::copy_file(dir / "m.o", dir / name);
                ar.push_back(name);
            }
            bench::run(ar, dir);
            theirs = bench::run({"ar", "t", "big.a"}, dir, repeat);
        }
        table.row("library listing", n, ours, gnu ? &theirs : nullptr);
        std::filesystem::remove_all(dir);
    }
    return 0;
}
