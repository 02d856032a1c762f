// Shared by the quorra and vintar benchmarks (not tests): a linked
// executable of a generated source of a given number of lines, built with
// the real assembler and linker, and the same shape built with the host's
// GNU as and ld.
#pragma once

#include "assembler/bench/asm_source.h"
#include "tools/common/BenchRun.h"

namespace bench {

// Writes t.asm and links it into app.out in `dir`; false when a step failed.
inline bool buildExecutable(const std::filesystem::path& dir, long lines) {
    writeText(dir / "t.asm", asmsource::generate(static_cast<int>(lines), false, true));
    if (run({toolPath("Harlunewin"), "/q", "/o", "t.asm"}, dir).status != 0) return false;
    writeText(dir / "app.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x1FFFFF\n"
              "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
              "FILES t.O\n");
    return run({toolPath("kavrin"), "/q", "app.lkr", "/o", "app.out"}, dir).status == 0;
}

// The same shape for the host: g.s assembled and linked into g.out.
inline bool buildGnuExecutable(const std::filesystem::path& dir, long lines) {
    writeText(dir / "g.s", ".globl _start\n_start:\n" + asmsource::generateGnu(static_cast<int>(lines), false));
    if (run({"as", "-o", "g.o", "g.s"}, dir).status != 0) return false;
    return run({"ld", "-o", "g.out", "g.o"}, dir).status == 0;
}

}  // namespace bench
