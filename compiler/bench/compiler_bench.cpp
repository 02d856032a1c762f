// Times penwick-extended on generated units of growing size and prints each
// time with its growth per tenfold size, so that a part of the compiler whose
// time grows faster than the unit shows at once (a linear compiler grows by
// about 10 per step). Where the host has gcc, the time of gcc -O0 -c on the
// same unit (or, where the unit is not plain C, on the same unit in plain C:
// the initialiser without "rom") stands beside it, with its own growth
// taken the same way: a part of the growth that comes from the machine (a
// unit outgrowing the caches, which other work on the host shares) shows in
// both.
//
// The seconds are processor time (user and system) of the process and of
// those it ran and waited for (the preprocessor, gcc's compiler proper),
// which a machine busy with other work disturbs far less than the time on
// the clock; each is the median of --runs runs (default 3). Peak MB is the
// largest resident size among the same processes. The growth is taken pair
// by pair: the unit a tenth the size and this one run in turn, and the
// growth is the median of the pairs' ratios, so that a drift in the
// machine's speed during the call moves both sides of a pair alike instead
// of one whole size.
//
// With --same-as PATH, every unit is compiled by the compiler at PATH too
// (with the same file names, in a folder of its own) and the two objects
// and message files are compared byte for byte: a change made for speed
// must leave the output as it was. A difference is reported and makes the
// exit status 1. SOURCE_DATE_EPOCH is set for all runs, so that the time
// stamps agree.
//
// Usage: compiler_bench [--compiler PATH] [--same-as PATH] [--max N] [--device NAME] [--runs N] [KIND...]
// KIND is one of declarations, functions, initialiser, switch, statements,
// routines, volatile (default: all); sizes run from the kind's first size in
// tenfold steps up to N (default 100,000). One function holds at most about
// 65,000 instructions (a section's line records), so the switch and the
// function of statement lines run 50, 500 and 5,000; the function of
// volatile stores, whose repeated code the abstraction folds, 500 to 50,000.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/common/BenchSpawn.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Kind {
    const char* name;
    const char* unit;  // what n counts
    std::function<void(std::ostream&, long)> write;
    long first = 1000;
    // The same unit in plain C for gcc where `write`'s is not; none where
    // it is plain C already.
    std::function<void(std::ostream&, long)> writePlain = nullptr;
};

// One rom array of n elements, or in plain C (for gcc) one const array.
void writeTable(std::ostream& out, long n, bool rom) {
    out << (rom ? "const rom unsigned char table[" : "const unsigned char table[") << n << "] = {\n";
    for (long i = 0; i < n; ++i) out << (i % 251) << (i % 16 == 15 ? ",\n" : ", ");
    out << "};\n";
}

const Kind kinds[] = {
    {"declarations", "global objects",
     [](std::ostream& out, long n) {
         for (long i = 0; i < n; ++i) out << "unsigned char g" << i << ";\n";
     }},
    {"functions", "empty functions",
     [](std::ostream& out, long n) {
         // A code section holds at most 65,535 line records, so a new one
         // starts every 10,000 functions.
         for (long i = 0; i < n; ++i) {
             if (i % 10000 == 0) out << "#pragma code part" << i / 10000 << "\n";
             out << "void f" << i << "(void) {}\n";
         }
     }},
    {"initialiser", "elements of one rom array",
     [](std::ostream& out, long n) { writeTable(out, n, true); }, 1000,
     [](std::ostream& out, long n) { writeTable(out, n, false); }},
    {"switch", "cases of one switch",
     [](std::ostream& out, long n) {
         out << "unsigned char r;\nvoid f(unsigned short v) {\n    switch (v) {\n";
         for (long i = 0; i < n; ++i) out << "    case " << i << ": r = " << (i % 200) << "; break;\n";
         out << "    }\n}\n";
     },
     50},
    // A long routine as firmware has: stores, a table, a test and a call a line.
    {"statements", "lines of one function",
     [](std::ostream& out, long n) {
         out << "unsigned char a, b, c;\nunsigned char t[64];\nvoid g(unsigned char);\nvoid f(void) {\n";
         for (long i = 0; i < n; ++i)
             out << "    a = b + " << i % 7 << "; t[" << i % 64 << "] = a ^ c; if (a > " << i % 50
                 << ") c++; g(a);\n";
         out << "}\n";
     },
     50},
    // A whole unit of such routines, 50 lines each, a code section to every
    // 50 of them (a section holds at most 65,535 line records).
    {"routines", "statement lines in functions of 50",
     [](std::ostream& out, long n) {
         out << "unsigned char a, b, c;\nunsigned char t[64];\nvoid g(unsigned char);\n";
         for (long i = 0; i < n; ++i) {
             const long f = i / 50;
             if (i % 50 == 0) {
                 if (f % 50 == 0) out << "#pragma code part" << f / 50 << "\n";
                 out << "void f" << f << "(void) {\n";
             }
             out << "    a = b + " << i % 7 << "; t[" << i % 64 << "] = a ^ c; if (a > " << i % 50
                 << ") c++; g(a);\n";
             if (i % 50 == 49 || i + 1 == n) out << "}\n";
         }
     }},
    // One long stretch of straight-line code, as a state machine or a
    // generated table routine has: stores to device registers, no call and
    // no branch. The "statements" lines call and branch, which cuts their
    // code into short blocks; here the whole function is one block, which
    // is where a search for repeated sequences can turn quadratic.
    {"volatile", "lines of one function of volatile stores",
     [](std::ostream& out, long n) {
         out << "volatile unsigned char a, b, c;\nvoid f(void) {\n";
         for (long i = 0; i < n; ++i) out << "    a = b + " << i % 7 << "; c = a ^ b;\n";
         out << "}\n";
     },
     500},
};

struct Measure {
    double seconds = -1.0;  // processor time; negative when the run failed
    long peakKb = 0;        // largest resident size of the process and its children
};

// One run of args.
Measure runOnce(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // The compiler's banner would mix with the figures.
    const bench::Measure run = bench::measureOnce(args, fs::current_path().string(), env, "/dev/null", "");
    Measure m;
    if (run.status == 0) m.seconds = run.cpuSeconds;
    m.peakKb = run.peakKb;
    return m;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of `runs` runs of `args` (a loaded machine makes single
// runs scatter), with the largest peak memory; failed at the first failure.
// With `smaller`, each run follows one of it, and `growth` is the median of
// the pairs' ratios, 0 when a run of `smaller` failed or none was asked for.
Measure runPaired(const std::vector<std::string>& args, const std::vector<std::string>& smaller, int runs,
                  double& growth) {
    std::vector<double> times, ratios;
    Measure result;
    growth = 0;
    for (int i = 0; i < runs; ++i) {
        const Measure before = smaller.empty() ? Measure{} : runOnce(smaller);
        Measure m = runOnce(args);
        if (m.seconds < 0) return m;
        times.push_back(m.seconds);
        result.peakKb = std::max(result.peakKb, m.peakKb);
        if (before.seconds > 0) ratios.push_back(m.seconds / before.seconds);
    }
    result.seconds = median(times);
    if (ratios.size() == times.size()) growth = median(ratios);
    return result;
}

Measure runMedian(const std::vector<std::string>& args, int runs) {
    double unused = 0;
    return runPaired(args, {}, runs, unused);
}

// The unit `name`.c in dir, compiled to name.o with its messages in name.err.
std::vector<std::string> compileArgs(const std::string& compiler, const std::string& device, const fs::path& dir,
                                     const std::string& name) {
    return {compiler, "-p", device, "-fo=" + (dir / (name + ".o")).string(), "-fe=" + (dir / (name + ".err")).string(),
            (dir / (name + ".c")).string()};
}

bool hostHasGcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `reference` compiles the unit in dir to the same object and
// messages as the compiler did; its outputs go to dir/same-as.
bool sameOutputs(const std::string& reference, const std::string& device, const fs::path& dir) {
    const fs::path other = dir / "same-as";
    fs::create_directories(other);
    auto args = compileArgs(reference, device, other, "unit");
    args.back() = (dir / "unit.c").string();  // the same source path, which the object names
    if (runOnce(args).seconds < 0) return false;
    for (const char* name : {"unit.o", "unit.err"}) {
        if (fs::exists(dir / name) != fs::exists(other / name)) return false;
        if (fs::exists(dir / name) && readFile(dir / name) != readFile(other / name)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string compiler = DEFAULT_COMPILER;
    std::string device = "Q8X9244";  // program memory for the largest table
    std::string reference;  // --same-as
    long max = 100000;
    int runs = 3;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--compiler" && i + 1 < argc) compiler = argv[++i];
        else if (a == "--same-as" && i + 1 < argc) reference = argv[++i];
        else if (a == "--max" && i + 1 < argc) max = std::atol(argv[++i]);
        else if (a == "--device" && i + 1 < argc) device = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else wanted.push_back(a);
    }
    // The runs happen in a directory of their own, where a relative path
    // given here would no longer lead to the compiler.
    if (compiler.find('/') != std::string::npos) compiler = fs::absolute(compiler).string();
    if (reference.find('/') != std::string::npos) reference = fs::absolute(reference).string();
    // Objects carry a time stamp, which would differ between two builds' runs.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 0);
    fs::path dir = fs::temp_directory_path() / ("compiler_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The compiler writes its preprocessed file into the current directory.
    fs::current_path(dir);
    std::printf("compiler: %s, device %s\n", compiler.c_str(), device.c_str());
    if (!reference.empty()) std::printf("outputs compared with: %s\n", reference.c_str());
    const bool gcc = hostHasGcc();
    int failures = 0;
    for (const Kind& k : kinds) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), k.name) == wanted.end()) continue;
        std::printf("\n%s (n = %s)\n%10s %10s %10s %10s %10s %10s %10s %10s\n", k.name, k.unit, "n", "cpu s",
                    "x per 10x", "peak MB", "gcc -O0 s", "gcc x/10x", "gcc MB", "ratio");
        bool previous = false;  // smaller.c holds the last size's unit
        for (long n = k.first; n <= max && n <= k.first * 100; n *= 10) {
            {
                std::ofstream out(dir / "unit.c");
                k.write(out, n);
            }
            const bool plain = k.writePlain == nullptr;
            if (!plain) {
                std::ofstream out(dir / "plain.c");
                k.writePlain(out, n);
            }
            const auto args = compileArgs(compiler, device, dir, "unit");
            double pairGrowth = 0;
            const Measure ours = previous
                                     ? runPaired(args, compileArgs(compiler, device, dir, "smaller"), runs, pairGrowth)
                                     : runMedian(args, runs);
            const double s = ours.seconds;
            if (s < 0) {
                std::string why;
                std::ifstream err(dir / "unit.err");
                std::getline(err, why);
                std::printf("%10ld %10s  %s\n", n, "FAILED", why.c_str());
                ++failures;
                break;
            }
            char growth[32] = "", peer[32] = "-", peerGrowth[32] = "", peerMb[32] = "-", ratio[32] = "-";
            if (pairGrowth > 0) std::snprintf(growth, sizeof growth, "%.1f", pairGrowth);
            if (gcc) {
                auto gccArgs = [&](const char* name) {
                    return std::vector<std::string>{"gcc", "-O0", "-c", (dir / name).string(), "-o",
                                                    (dir / "gcc.o").string()};
                };
                double gccGrowth = 0;
                const char* unit = plain ? "unit.c" : "plain.c";
                const char* smaller = plain ? "smaller.c" : "plain-smaller.c";
                const Measure g = previous ? runPaired(gccArgs(unit), gccArgs(smaller), runs, gccGrowth)
                                           : runMedian(gccArgs(unit), runs);
                if (g.seconds > 0) {
                    std::snprintf(peer, sizeof peer, "%.3f", g.seconds);
                    if (gccGrowth > 0) std::snprintf(peerGrowth, sizeof peerGrowth, "%.1f", gccGrowth);
                    std::snprintf(peerMb, sizeof peerMb, "%.1f", static_cast<double>(g.peakKb) / 1024);
                    std::snprintf(ratio, sizeof ratio, "%.2fx", s / g.seconds);
                }
            }
            std::printf("%10ld %10.3f %10s %10.1f %10s %10s %10s %10s\n", n, s, growth,
                        static_cast<double>(ours.peakKb) / 1024, peer, peerGrowth, peerMb, ratio);
            if (!reference.empty() && !sameOutputs(reference, device, dir)) {
                std::printf("%10ld %10s  the object or messages differ from %s's\n", n, "DIFFERS", reference.c_str());
                ++failures;
            }
            std::fflush(stdout);
            fs::rename(dir / "unit.c", dir / "smaller.c");
            if (!plain) fs::rename(dir / "plain.c", dir / "plain-smaller.c");
            previous = true;
        }
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
