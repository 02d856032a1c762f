// Times dresk /t on libraries of 1x, 10x and 100x the base number of
// members, and ar t on an ar archive of as many objects where the host has
// GNU as and ar: first members of one symbol, then members of the shape a
// compiled unit has (several sections, symbols and relocations), against
// an archive of the host's build of the same unit, then members assembled
// by the tool chain's assembler from units of that shape, which carry a
// line record for every instruction besides. With BENCH_REF_BIN_DIR set,
// every listing is compared with the other build's. Not a test.
//   dresk_bench [base members, default 100]
#include <cstring>

#include "objfile/Archive.h"
#include "tools/common/BenchAsmUnit.h"
#include "tools/common/BenchRun.h"
#include "tools/common/BenchSame.h"
#include "tools/common/BenchUnit.h"

namespace {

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

// The shapes of the members.
enum class Shape { light, unit, assembled };

// Member i of n assembled by the tool chain's assembler in `dir`.
std::unique_ptr<Coff> assembledMember(const std::filesystem::path& dir, long i, long n) {
    const std::string stem = "u" + std::to_string(i);
    bench::writeText(dir / (stem + ".asm"), bench::unitAsmSource(i, n, false, 24));
    if (bench::run({bench::toolPath("Harlunewin"), "/q", "/o", stem + ".asm"}, dir).status != 0) std::exit(1);
    std::unique_ptr<Coff> coff = Coff::make((dir / (stem + ".O")).string());
    if (!coff) std::exit(1);
    for (const char* extension : {".asm", ".O", ".LST", ".ERR"}) std::filesystem::remove(dir / (stem + extension));
    coff->cName = "member_" + std::to_string(i) + ".o";
    return coff;
}

// One row: a library of n members, listed by dresk and by ar.
void listingRow(bench::Table& table, long n, Shape shape, bool gnu) {
    const bool units = shape != Shape::light;
    const char* kind = shape == Shape::light ? "" : shape == Shape::unit ? "unit-" : "asm-";
    std::filesystem::path dir = bench::workDirectory(std::string("dresk-bench-") + kind + std::to_string(n));
    Archive lib;
    lib.cName = (dir / "big.lib").string();
    for (long i = 0; i < n; ++i) {
        const std::string name = "member_" + std::to_string(i) + ".o";
        if (shape == Shape::unit)
            lib.cCoffs.push_back(std::make_unique<Coff>(bench::unitObject(i, n, name, bench::q8xProcType())));
        else if (shape == Shape::assembled)
            lib.cCoffs.push_back(assembledMember(dir, i, n));
        else
            lib.cCoffs.push_back(member(i, bench::q8xProcType()));
    }
    if (!lib.makeSymbols() || !lib.write()) std::exit(1);
    lib.cCoffs.clear();
    if (gnu) {
        // ar lists from the member headers: the members' contents do not
        // matter, only their size, so one object serves for all.
        bench::writeText(dir / "m.s", shape == Shape::assembled ? bench::unitAsmGnuSource(0, n, 24)
                                      : units ? bench::unitGnuSource(0, n)
                                              : ".text\n.globl library_function\nlibrary_function:\n  ret\n");
        bench::run({"as", "-o", "m.o", "m.s"}, dir);
        std::vector<std::string> ar = {"ar", "rc", "big.a"};
        for (long i = 0; i < n; ++i) {
            std::string name = "member_" + std::to_string(i) + ".o";
            std::filesystem::copy_file(dir / "m.o", dir / name);
            ar.push_back(name);
        }
        bench::run(ar, dir);
    }
    const bench::Job ours{{bench::toolPath("dresk"), "/t", "big.lib"}, dir};
    const bench::Job theirs{{"ar", "t", "big.a"}, dir};
    const std::string name = shape == Shape::assembled ? "assembled unit listing"
                             : units                 ? "unit library listing"
                                                     : "library listing";
    table.row(name, n, ours, gnu ? &theirs : nullptr, 5);
    bench::checkSameOutput(name, n, ours);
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
    for (Shape shape : {Shape::light, Shape::unit, Shape::assembled})
        for (long scale : {1L, 10L, 100L}) listingRow(table, base * scale, shape, gnu);
    return bench::outputsDiffering() == 0 ? 0 : 1;
}
