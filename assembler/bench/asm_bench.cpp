// Times Harlunewin on generated sources of 1x, 10x and 100x the base number
// of lines, with macros and without, and GNU as -al on sources of the same
// shape where the host has it. Not a test: run it by hand.
//   Harlunewin_bench [base lines, default 1000]
#include <cstdlib>

#include "asm_source.h"
#include "tools/common/BenchRun.h"

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 1000;
    if (base < 10) {
        std::fprintf(stderr, "usage: Harlunewin_bench [base lines]\n");
        return 2;
    }
    bool gas = bench::hostHas("as");
    bench::Table table("Harlunewin");
    for (bool macros : {true, false}) {
        for (long scale : {1L, 10L, 100L}) {
            long lines = base * scale;
            int repeat = scale < 100 ? 3 : 1;
            // A directory for each size: the next size's row runs this one's again.
            std::filesystem::path dir = bench::workDirectory("harlunewin-bench-" + std::to_string(lines) +
                                                             (macros ? "-macros" : "-plain"));
            bench::writeText(dir / "t.asm", asmsource::generate(static_cast<int>(lines), macros));
            const bench::Job ours{{bench::toolPath("Harlunewin"), "/q", "t.asm"}, dir};
            bench::Job gnu;
            if (gas) {
                bench::writeText(dir / "g.s", asmsource::generateGnu(static_cast<int>(lines), macros));
                gnu = {{"as", "-al=g.lst", "-o", "g.o", "g.s"}, dir};
            }
            table.row(macros ? "macros" : "plain", lines, ours, gas ? &gnu : nullptr, repeat);
        }
    }
    return 0;
}
