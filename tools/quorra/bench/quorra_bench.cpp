// Times quorra on executables built from generated sources of 1x, 10x and
// 100x the base number of lines, and objdump -d on the host's executable of
// the same shape where the host has GNU as, ld and objdump. Not a test.
//   quorra_bench [base lines, default 1000]
#include "tools/common/BenchExecutable.h"

int main(int argc, char** argv) {
    long base = argc > 1 ? std::atol(argv[1]) : 1000;
    if (base < 10) {
        std::fprintf(stderr, "usage: quorra_bench [base lines]\n");
        return 2;
    }
    bool gnu = bench::hostHas("as") && bench::hostHas("ld") && bench::hostHas("objdump");
    bench::Table table("quorra");
    for (long scale : {1L, 10L, 100L}) {
        long lines = base * scale;
        std::filesystem::path dir = bench::workDirectory("quorra-bench");
        if (!bench::buildExecutable(dir, lines)) {
            std::fprintf(stderr, "could not build the executable of %ld lines\n", lines);
            return 1;
        }
        int repeat = scale < 100 ? 3 : 1;
        bench::Measure ours = bench::run({bench::toolPath("quorra"), "/q", "app.out"}, dir, repeat);
        bench::Measure theirs;
        if (gnu && bench::buildGnuExecutable(dir, lines))
            theirs = bench::run({"objdump", "-d", "g.out"}, dir, repeat, (dir / "g.dis").string());
        table.row("listing and debug file", lines, ours, gnu ? &theirs : nullptr);
        std::filesystem::remove_all(dir);
    }
    return 0;
}
