// Times vintar on executables built from generated sources of 1x, 10x and
// 100x the base number of lines, and objcopy -O ihex on the same image bytes
// (the executable's code sections as one binary) where the host has it.
// The second case is an executable of many small code sections (one for
// every ten lines), as a linked program of many functions has, against
// objcopy -O ihex on a host executable of as many sections. The third is an
// executable linked from many objects shaped like compiled units (several
// code sections, a table, a variable, symbols, relocations and a line record
// for every instruction; one for every ten lines), against objcopy -O ihex
// on the host's link of as many such units. With BENCH_REF_BIN_DIR set,
// every hex file is compared with the other build's. Not a test.
//   vintar_bench [base lines, default 1000]
#include "objfile/Coff.h"
#include "tools/common/BenchAsmUnit.h"
#include "tools/common/BenchExecutable.h"
#include "tools/common/BenchSame.h"

namespace {

// The code bytes of the executable, in address order, as one raw file.
bool writeImage(const std::filesystem::path& dir) {
    std::unique_ptr<Coff> exe = Coff::make((dir / "app.out").string());
    if (!exe) return false;
    std::string bytes;
    std::vector<std::pair<uint32_t, std::string>> sections;
    for (const auto& [name, header] : exe->cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        auto raw = exe->cRawData.find(name);
        if ((type != Coff::code && type != Coff::romdata) || raw == exe->cRawData.end()) continue;
        sections.emplace_back(header.s_paddr, name);
    }
    std::sort(sections.begin(), sections.end());
    for (const auto& [address, name] : sections) {
        const Data& data = exe->cRawData.find(name)->second;
        bytes.append(reinterpret_cast<const char*>(data.bytes()), data.size());
    }
    bench::writeText(dir / "image.bin", bytes);
    return true;
}

// An executable of `sections` code sections of three instructions each, and
// the host's executable of as many sections where it has as and ld.
bool buildSectioned(const std::filesystem::path& dir, long sections, bool gnu) {
    std::string source = "        processor Q8X\n", host;
    for (long i = 0; i < sections; ++i) {
        const std::string n = std::to_string(i), value = std::to_string(i % 100);
        source += "s" + n + " code\nF" + n + " movlw " + value + "\n        addwf 0x20, 1, 0\n        nop\n";
        host += ".section sec" + n + ",\"ax\"\n" + (i == 0 ? ".globl _start\n_start:\n" : "") + "F" + n +
                ": movb $" + value + ", %al\n        addb %al, 0x20\n        nop\n";
    }
    bench::writeText(dir / "t.asm", source + "        end\n");
    if (bench::run({bench::toolPath("Harlunewin"), "/q", "/o", "t.asm"}, dir).status != 0) return false;
    bench::writeText(dir / "app.lkr",
                     "CODEPAGE NAME=page START=0x0 END=0x1FFFFF\n"
                     "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
                     "FILES t.O\n");
    if (bench::run({bench::toolPath("kavrin"), "/q", "app.lkr", "/o", "app.out"}, dir).status != 0) return false;
    if (!gnu) return true;
    bench::writeText(dir / "g.s", host);
    return bench::run({"as", "-o", "g.o", "g.s"}, dir).status == 0 &&
           bench::run({"ld", "-o", "g.out", "g.o"}, dir).status == 0;
}

// An executable linked from `units` assembled units, and the host's link
// of as many units of the same shape where it has as and ld.
bool buildUnits(const std::filesystem::path& dir, long units, bool gnu) {
    std::string script =
        "CODEPAGE NAME=page START=0x0 END=0x1FFFFF\n"
        "DATABANK NAME=gpr START=0x100 END=0x1FF\n";
    std::vector<std::string> ld = {"ld", "-o", "g.out"};
    for (long i = 0; i < units; ++i) {
        const std::string name = "u" + std::to_string(i);
        bench::writeText(dir / (name + ".asm"), bench::unitAsmSource(i, units, true, 16));
        if (bench::run({bench::toolPath("Harlunewin"), "/q", "/o", name + ".asm"}, dir).status != 0) return false;
        script += "FILES " + name + ".O\n";
        if (gnu) {
            const std::string start = i == 0 ? ".text\n.globl _start\n_start:\n  ret\n" : "";
            bench::writeText(dir / ("g" + name + ".s"), start + bench::unitAsmGnuSource(i, units, 16));
            if (bench::run({"as", "-o", "g" + name + ".o", "g" + name + ".s"}, dir).status != 0) return false;
            ld.push_back("g" + name + ".o");
        }
    }
    bench::writeText(dir / "app.lkr", script);
    if (bench::run({bench::toolPath("kavrin"), "/q", "app.lkr", "/o", "app.out"}, dir).status != 0) return false;
    return !gnu || bench::run(ld, dir).status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 1000;
    if (base < 10) {
        std::fprintf(stderr, "usage: vintar_bench [base lines]\n");
        return 2;
    }
    bool gnu = bench::hostHas("objcopy");
    bench::Table table("vintar");
    for (long scale : {1L, 10L, 100L}) {
        long lines = base * scale;
        std::filesystem::path dir = bench::workDirectory("vintar-bench-lines-" + std::to_string(lines));
        if (!bench::buildExecutable(dir, lines)) {
            std::fprintf(stderr, "could not build the executable of %ld lines\n", lines);
            return 1;
        }
        const bench::Job ours{{bench::toolPath("vintar"), "/q", "app.out"}, dir};
        const bench::Job theirs{{"objcopy", "-I", "binary", "-O", "ihex", "image.bin", "image.hex"}, dir};
        const bool compared = gnu && writeImage(dir);
        table.row("INHX32 of the image", lines, ours, compared ? &theirs : nullptr, scale < 100 ? 3 : 1);
        bench::checkSameOutput("INHX32 of the image", lines, ours, {"app.hex"});
    }
    const bool gnuLink = gnu && bench::hostHas("as") && bench::hostHas("ld");
    // Executables of many sections and of many units, against the host's
    // link of the same shape.
    using Build = bool (*)(const std::filesystem::path&, long, bool);
    const std::pair<const char*, Build> linked[] = {{"sections", buildSectioned}, {"units", buildUnits}};
    for (const auto& [name, build] : linked) {
        for (long scale : {1L, 10L, 100L}) {
            long count = base * scale / 10;
            std::filesystem::path dir =
                bench::workDirectory(std::string("vintar-bench-") + name + "-" + std::to_string(count));
            if (!build(dir, count, gnuLink)) {
                std::fprintf(stderr, "could not build the executable of %ld %s\n", count, name);
                return 1;
            }
            const bench::Job ours{{bench::toolPath("vintar"), "/q", "app.out"}, dir};
            const bench::Job theirs{{"objcopy", "-O", "ihex", "g.out", "g.hex"}, dir};
            table.row(name, count, ours, gnuLink ? &theirs : nullptr, scale < 100 ? 3 : 1);
            bench::checkSameOutput(name, count, ours, {"app.hex"});
        }
    }
    return bench::outputsDiffering() == 0 ? 0 : 1;
}
