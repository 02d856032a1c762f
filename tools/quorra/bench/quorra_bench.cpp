// Times quorra on executables built from generated sources of 1x, 10x and
// 100x the base number of lines, and objdump -d on the host's executable of
// the same shape where the host has GNU as, ld and objdump; then the same
// for executables of 1x, 10x and 100x a hundredth of the base number of
// objects of 100 lines each. Not a test.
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
        std::filesystem::path dir = bench::workDirectory("quorra-bench-lines-" + std::to_string(lines));
        if (!bench::buildExecutable(dir, lines)) {
            std::fprintf(stderr, "could not build the executable of %ld lines\n", lines);
            return 1;
        }
        const bench::Job ours{{bench::toolPath("quorra"), "/q", "app.out"}, dir};
        const bench::Job theirs{{"objdump", "-d", "g.out"}, dir, (dir / "g.dis").string()};
        const bool compared = gnu && bench::buildGnuExecutable(dir, lines);
        table.row("one source", lines, ours, compared ? &theirs : nullptr, scale < 100 ? 3 : 1);
    }
    for (long scale : {1L, 10L, 100L}) {
        long objects = std::max(1L, base / 100) * scale;
        std::filesystem::path dir = bench::workDirectory("quorra-bench-objects-" + std::to_string(objects));
        if (!bench::buildExecutableOfObjects(dir, objects, 100)) {
            std::fprintf(stderr, "could not build the executable of %ld objects\n", objects);
            return 1;
        }
        const bench::Job ours{{bench::toolPath("quorra"), "/q", "app.out"}, dir};
        const bench::Job theirs{{"objdump", "-d", "g.out"}, dir, (dir / "g.dis").string()};
        const bool compared = gnu && bench::buildGnuExecutableOfObjects(dir, objects, 100);
        table.row("objects", objects, ours, compared ? &theirs : nullptr, scale < 100 ? 3 : 1);
    }
    return 0;
}
