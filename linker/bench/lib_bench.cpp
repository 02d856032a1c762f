// Times kavrin on links of 1x, 10x and 100x the base number of inputs: a
// main object against a library whose members call each other in a chain
// (each import reveals the next name), and the same objects given as plain
// inputs. Where the host has GNU as, ar and ld, the same shapes are linked
// with ld against an ar archive. Not a test: run it by hand.
//   kavrin_lib_bench [base inputs, default 10]
#include <cstring>

#include "LanguageToolShared/mgproc.h"
#include "LanguageToolShared/reloc_types.h"
#include "objfile/Archive.h"
#include "objfile/Coff.h"
#include "tools/common/BenchRun.h"

namespace {

uint16_t q8xProcType() {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == INSTSET_Q8X) return getDvsProcType(p);
    return 0;
}

class Builder {
public:
    explicit Builder(uint16_t procType) {
        coff_.cFileHdr.f_magic = COFF_MAGIC;
        coff_.cFileHdr.f_opthdr = OPTHDR_SIZE;
        coff_.cOptHdr.proc_type = procType;
        coff_.cOptHdr.rom_width_bits = 8;
        coff_.cOptHdr.ram_width_bits = 8;
    }
    void name(char* field, const std::string& text, bool section, scnhdr* hdr, syment* sym) {
        if (text.size() <= 8) {
            std::memcpy(field, text.data(), text.size());
            return;
        }
        coff_.cStringTbl[next_] = text;
        if (section) hdr->set_s_offset(next_);
        else sym->set_n_offset(next_);
        next_ += static_cast<uint32_t>(text.size()) + 1;
    }
    // A code section of `calls` CALL instructions (four bytes each), each
    // relocated against one of `targets`, defining `function`.
    void function(const std::string& section, const std::string& function,
                  const std::vector<std::string>& targets) {
        scnhdr hdr;
        name(hdr.s_name, section, true, &hdr, nullptr);
        uint32_t size = 2 + 4 * static_cast<uint32_t>(targets.size());
        hdr.s_size = size;
        hdr.s_flags = STYP_TEXT;
        coff_.cScnNum[1] = section;
        coff_.cScnHdr[section] = hdr;
        std::vector<uint8_t> bytes(size, 0);
        for (size_t t = 0; t < targets.size(); ++t) {
            bytes[4 * t + 1] = 0xEC;
            bytes[4 * t + 3] = 0xF0;
        }
        bytes[size - 1] = 0x00;
        bytes[size - 2] = 0x12;  // RETURN
        coff_.cRawData[section] = Data(size, bytes.data());
        symbol(function, 1, C_EXT);
        for (size_t t = 0; t < targets.size(); ++t) {
            reloc r;
            r.r_vaddr = static_cast<uint32_t>(4 * t);
            r.r_symndx = static_cast<uint32_t>(coff_.cSymbolTbl.size());
            r.r_type = RELOCT_CALL;
            coff_.cReloc[section].push_back(r);
            symbol(targets[t], 0, C_EXT);
        }
    }
    void symbol(const std::string& text, int16_t scnum, int sclass) {
        syment sym;
        name(sym._n_name, text, false, nullptr, &sym);
        sym.n_scnum = scnum;
        sym.n_sclass = static_cast<int8_t>(sclass);
        sym.n_type = DT_FCN << N_BTSHFT;
        coff_.cSymbolTbl.push_back(sym);
        coff_.cSymbolKind.push_back(AUX_NONE);
    }
    Coff& coff() {
        coff_.preWrite();
        return coff_;
    }

private:
    Coff coff_;
    uint32_t next_ = 4;
};

std::string fn(long i) { return "function_" + std::to_string(i); }

// Member i calls the next one and one further away.
std::vector<std::string> targetsOf(long i, long n) {
    std::vector<std::string> targets;
    if (i + 1 < n) targets.push_back(fn(i + 1));
    if ((i * 7) % n != i) targets.push_back(fn((i * 7) % n));
    return targets;
}

void writeInputs(const std::filesystem::path& dir, long n, uint16_t procType) {
    Builder main(procType);
    main.function(".code", "main", {fn(0)});
    main.coff().cName = (dir / "main.o").string();
    main.coff().write();
    Archive lib;
    lib.cName = (dir / "big.lib").string();
    for (long i = 0; i < n; ++i) {
        Builder member(procType);
        member.function("code_" + std::to_string(i), fn(i), targetsOf(i, n));
        Coff& coff = member.coff();
        coff.cName = "m" + std::to_string(i) + ".o";
        lib.cCoffs.push_back(std::make_unique<Coff>(coff));
        coff.cName = (dir / ("m" + std::to_string(i) + ".o")).string();
        coff.write();
    }
    lib.makeSymbols();
    lib.write();
}

void writeGnuInputs(const std::filesystem::path& dir, long n) {
    bench::writeText(dir / "gmain.s", ".text\n.globl _start\n_start:\n  call " + fn(0) + "\n  ret\n");
    bench::run({"as", "-o", "gmain.o", "gmain.s"}, dir);
    std::vector<std::string> ar = {"ar", "rcs", "big.a"};
    for (long i = 0; i < n; ++i) {
        std::string text = ".text\n.globl " + fn(i) + "\n" + fn(i) + ":\n";
        for (const std::string& t : targetsOf(i, n)) text += "  call " + t + "\n";
        text += "  ret\n";
        std::string name = "g" + std::to_string(i);
        bench::writeText(dir / (name + ".s"), text);
        bench::run({"as", "-o", name + ".o", name + ".s"}, dir);
        ar.push_back(name + ".o");
    }
    std::filesystem::remove(dir / "big.a");
    bench::run(ar, dir);
}

}  // namespace

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 10;
    if (base < 1) {
        std::fprintf(stderr, "usage: kavrin_lib_bench [base inputs]\n");
        return 2;
    }
    bool gnu = bench::hostHas("as") && bench::hostHas("ar") && bench::hostHas("ld");
    const std::string script =
        "CODEPAGE NAME=page START=0x0 END=0x1FFFFF\n"
        "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
        "LIBPATH .\n";
    bench::Table table("kavrin");
    for (bool library : {true, false}) {
        for (long scale : {1L, 10L, 100L}) {
            long n = base * scale;
            std::filesystem::path dir = bench::workDirectory("kavrin-lib-bench");
            writeInputs(dir, n, q8xProcType());
            std::string files = "FILES main.o";
            if (library) {
                files += " big.lib";
            } else {
                for (long i = 0; i < n; ++i) files += "\nFILES m" + std::to_string(i) + ".o";
            }
            bench::writeText(dir / "a.lkr", script + files + "\n");
            int repeat = scale < 100 ? 3 : 1;
            bench::Measure ours = bench::run({bench::toolPath("kavrin"), "/q", "a.lkr", "/m", "a.map"}, dir, repeat);
            bench::Measure theirs;
            if (gnu) {
                writeGnuInputs(dir, n);
                std::vector<std::string> ld = {"ld", "-o", "g.out", "gmain.o"};
                if (library) {
                    ld.push_back("big.a");
                } else {
                    for (long i = 0; i < n; ++i) ld.push_back("g" + std::to_string(i) + ".o");
                }
                theirs = bench::run(ld, dir, repeat);
            }
            table.row(library ? "library members" : "plain objects", n, ours, gnu ? &theirs : nullptr);
            std::filesystem::remove_all(dir);
        }
    }
    return 0;
}
