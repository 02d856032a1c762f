// Times kavrin on links of 1x, 10x and 100x the base number of inputs, each
// against GNU ld on the host's equivalent of the same input where the host
// has GNU as, ar and ld:
// - a main object against a library whose members call each other in a
//   chain (each import reveals the next name), and the same objects given
//   as plain inputs; first with members of one small section, then with
//   members of the weight a compiled unit has (code, constant and data
//   sections, a source file symbol, function and block symbols with their
//   auxiliary entries, a line record per instruction word, calls and
//   address relocations, references to registers the main object defines);
// - one object assembled from a source of 100 times the base in lines;
// - a command file of 100 times the base in CODEPAGE statements.
// Not a test: run it by hand.
//   kavrin_lib_bench [base inputs, default 10]
// With KAVRIN_BENCH_KEEP set, the inputs of every row are left in place.
#include <numeric>

#include "assembler/bench/asm_source.h"
#include "objfile/Archive.h"
#include "tools/common/BenchRun.h"
#include "linker/bench/compiled_unit.h"
#include "tools/common/BenchUnit.h"

namespace {

// Member i of the light shape: one code section of a call or two.
Coff lightMember(long i, long n, uint16_t procType) {
    using Use = bench::ObjectBuilder::Use;
    bench::ObjectBuilder b(procType);
    std::vector<Use> uses;
    std::vector<uint8_t> bytes;
    for (const std::string& callee : bench::unitCallees(i, n)) {
        uses.push_back({static_cast<uint32_t>(bytes.size()), callee, RELOCT_CALL});
        bytes.insert(bytes.end(), {0x00, 0xEC, 0x00, 0xF0});
    }
    bytes.insert(bytes.end(), {0x12, 0x00});
    b.section("code_" + std::to_string(i), STYP_TEXT, bytes, {{bench::unitFunction(i), true}}, uses);
    return b.coff();
}

std::string lightGnuSource(long i, long n) {
    std::string text = ".text\n.globl " + bench::unitFunction(i) + "\n" + bench::unitFunction(i) + ":\n";
    for (const std::string& t : bench::unitCallees(i, n)) text += "  call " + t + "\n";
    return text + "  ret\n";
}

// The main object calls the first unit; for compiled units it defines the
// registers they name.
void writeMain(const std::filesystem::path& dir, bool units, uint16_t procType) {
    bench::ObjectBuilder main(procType);
    main.section(".code", STYP_TEXT, {0x00, 0xEC, 0x00, 0xF0, 0x12, 0x00}, {{"main", true}},
                 {{0, bench::unitFunction(0), RELOCT_CALL}});
    std::string gnu = ".text\n.globl _start\n_start:\n  call " + bench::unitFunction(0) + "\n  ret\n";
    if (units) {
        std::vector<std::pair<std::string, bool>> registers;
        gnu += ".bss\n";
        for (const std::string& name : bench::compiledRegisters()) {
            registers.emplace_back(name, true);
            gnu += ".globl " + name + "\n" + name + ":\n  .zero 2\n";
        }
        main.section(".sfr", STYP_BSS, std::vector<uint8_t>(2 * registers.size()), registers, {});
    }
    Coff& coff = main.coff();
    coff.cName = (dir / "main.o").string();
    coff.write();
    bench::writeText(dir / "gmain.s", gnu);
    bench::run({"as", "-o", "gmain.o", "gmain.s"}, dir);
}

void writeInputs(const std::filesystem::path& dir, long n, bool units, uint16_t procType) {
    writeMain(dir, units, procType);
    Archive lib;
    lib.cName = (dir / "big.lib").string();
    for (long i = 0; i < n; ++i) {
        const std::string name = "m" + std::to_string(i) + ".o";
        Coff coff = units ? bench::compiledUnit(i, n, name, procType) : lightMember(i, n, procType);
        coff.cName = name;
        lib.cCoffs.push_back(std::make_unique<Coff>(coff));
        coff.cName = (dir / name).string();
        coff.write();
    }
    lib.makeSymbols();
    lib.write();
}

void writeGnuInputs(const std::filesystem::path& dir, long n, bool units) {
    std::vector<std::string> ar = {"ar", "rcs", "big.a"};
    for (long i = 0; i < n; ++i) {
        std::string name = "g" + std::to_string(i);
        bench::writeText(dir / (name + ".s"), units ? bench::compiledUnitGnuSource(i, n) : lightGnuSource(i, n));
        bench::run({"as", "-o", name + ".o", name + ".s"}, dir);
        ar.push_back(name + ".o");
    }
    std::filesystem::remove(dir / "big.a");
    bench::run(ar, dir);
}

// Code and data memory for every shape: a data bank holds 256 variables.
const std::string script =
    "CODEPAGE NAME=page START=0x0 END=0x1FFFFF\n"
    "DATABANK NAME=gpr1 START=0x100 END=0x1FF\n"
    "DATABANK NAME=gpr2 START=0x200 END=0x2FF\n"
    "DATABANK NAME=gpr3 START=0x300 END=0x3FF\n"
    "DATABANK NAME=gpr4 START=0x400 END=0x4FF\n"
    "DATABANK NAME=gpr5 START=0x500 END=0x5FF\n"
    "DATABANK NAME=gpr6 START=0x600 END=0x6FF\n"
    "DATABANK NAME=gpr7 START=0x700 END=0x7FF\n"
    "DATABANK NAME=gpr8 START=0x800 END=0x8FF\n"
    "DATABANK NAME=gpr9 START=0x900 END=0x9FF\n"
    "DATABANK NAME=gpr10 START=0xA00 END=0xAFF\n"
    "DATABANK NAME=gpr11 START=0xB00 END=0xBFF\n"
    "DATABANK NAME=gpr12 START=0xC00 END=0xCFF\n"
    "DATABANK NAME=gpr13 START=0xD00 END=0xDFF\n"
    "DATABANK NAME=gpr14 START=0xE00 END=0xEFF\n"
    "LIBPATH .\n";

// One row of the library or plain-object links.
void linkRow(bench::Table& table, long n, bool units, bool library, bool gnu) {
    std::filesystem::path dir = bench::workDirectory(std::string("kavrin-lib-bench-") + (units ? "unit-" : "") +
                                                     (library ? "lib-" : "obj-") + std::to_string(n));
    writeInputs(dir, n, units, bench::q8xProcType());
    std::string files = "FILES main.o";
    if (library) {
        files += " big.lib";
    } else {
        for (long i = 0; i < n; ++i) files += "\nFILES m" + std::to_string(i) + ".o";
    }
    bench::writeText(dir / "a.lkr", script + files + "\n");
    // ld writes a map too, as kavrin is asked to.
    bench::Job theirs{{"ld", "-o", "g.out", "-Map", "g.map", "gmain.o"}, dir};
    if (gnu) {
        writeGnuInputs(dir, n, units);
        if (library) {
            theirs.args.push_back("big.a");
        } else {
            for (long i = 0; i < n; ++i) theirs.args.push_back("g" + std::to_string(i) + ".o");
        }
    }
    const bench::Job ours{{bench::toolPath("kavrin"), "/q", "a.lkr", "/m", "a.map"}, dir};
    std::string name = std::string(units ? "unit " : "") + (library ? "library members" : "plain objects");
    table.row(name, n, ours, gnu ? &theirs : nullptr, 5);
}

// One object of `lines` source lines, assembled by the tool chain's
// assembler and by GNU as from the same shape.
void oneObjectRow(bench::Table& table, long lines, bool gnu) {
    std::filesystem::path dir = bench::workDirectory("kavrin-lib-bench-lines-" + std::to_string(lines));
    bench::writeText(dir / "t.asm", asmsource::generate(static_cast<int>(lines), false, true));
    // When the assembler fails, the link finds no t.O and the row shows it failed.
    bench::run({bench::toolPath("Harlunewin"), "/q", "/o", "t.asm"}, dir);
    bench::writeText(dir / "a.lkr", script + "FILES t.O\n");
    if (gnu) {
        bench::writeText(dir / "g.s", ".globl _start\n_start:\n" + asmsource::generateGnu(static_cast<int>(lines), false));
        bench::run({"as", "-o", "g.o", "g.s"}, dir);
    }
    // The executable only, as ld makes it: a map of this link lists every
    // one of its tens of thousands of labels twice.
    const bench::Job ours{{bench::toolPath("kavrin"), "/q", "a.lkr", "/o", "a.out"}, dir};
    const bench::Job theirs{{"ld", "-o", "g.out", "g.o"}, dir};
    table.row("one object, lines", lines, ours, gnu ? &theirs : nullptr, 5);
}

// A command file of `pages` CODEPAGE statements of 16 locations each, in an
// order that is not the order of their addresses (every region is checked
// against the earlier ones), over an object of one routine; GNU ld gets a
// script of as many MEMORY regions, up to 10,000 of them: its time grows
// with the square of their number, and 100,000 would take it about a
// minute a run.
void codePageRow(bench::Table& table, long pages, bool gnu) {
    std::filesystem::path dir = bench::workDirectory("kavrin-lib-bench-codepages-" + std::to_string(pages));
    bench::ObjectBuilder main(bench::q8xProcType());
    main.section(".code", STYP_TEXT, {0x12, 0x00}, {{"main", true}}, {});
    Coff& coff = main.coff();
    coff.cName = (dir / "main.o").string();
    coff.write();
    if (gnu) {
        bench::writeText(dir / "gmain.s", ".text\n.globl _start\n_start:\n  ret\n");
        bench::run({"as", "-o", "gmain.o", "gmain.s"}, dir);
    }
    std::string lkr, ld = "MEMORY\n{\n";
    long stride = 7919;  // prime to the count: visits every page once, out of order
    while (std::gcd(stride, pages) != 1) ++stride;
    for (long i = 0; i < pages; ++i) {
        long page = (i * stride) % pages;
        char line[128];
        std::snprintf(line, sizeof line, "CODEPAGE NAME=p%ld START=0x%lX END=0x%lX\n", page, page * 16,
                      page * 16 + 15);
        lkr += line;
        std::snprintf(line, sizeof line, "  p%ld (rx) : ORIGIN = 0x%lX, LENGTH = 0x10\n", page, page * 16);
        ld += line;
    }
    bench::writeText(dir / "a.lkr", lkr + "DATABANK NAME=gpr1 START=0x100 END=0x1FF\nFILES main.o\n");
    bench::writeText(dir / "g.ld", ld + "}\nSECTIONS\n{\n  .text : { *(.text) } > p0\n}\n");
    const bench::Job ours{{bench::toolPath("kavrin"), "/q", "a.lkr", "/o", "a.out"}, dir};
    const bench::Job theirs{{"ld", "-o", "g.out", "-T", "g.ld", "gmain.o"}, dir};
    table.row("CODEPAGE lines", pages, ours, gnu && pages <= 10000 ? &theirs : nullptr, 5);
}

}  // namespace

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 10;
    if (base < 1) {
        std::fprintf(stderr, "usage: kavrin_lib_bench [base inputs]\n");
        return 2;
    }
    bool gnu = bench::hostHas("as") && bench::hostHas("ar") && bench::hostHas("ld");
    // KAVRIN_BENCH_KEEP=1 leaves the inputs, e.g. to compare outputs of two builds.
    bench::Table table("kavrin", std::getenv("KAVRIN_BENCH_KEEP") != nullptr);
    for (bool units : {false, true})
        for (bool library : {true, false})
            for (long scale : {1L, 10L, 100L}) linkRow(table, base * scale, units, library, gnu);
    for (long scale : {1L, 10L, 100L}) oneObjectRow(table, 100 * base * scale, gnu);
    for (long scale : {1L, 10L, 100L}) codePageRow(table, 100 * base * scale, gnu);
    return 0;
}
