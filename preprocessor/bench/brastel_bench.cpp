// Benchmark (not a test): preprocesses generated units of several shapes at
// three sizes (1x, 10x, 100x; parameters at 1x and 4x) through brastel and through the host C
// preprocessor on the same input, and prints both times (the median of
// alternating runs), their ratio and the growth per step (medians of the
// runs' ratios, each run just after its pair).
//   code:        lines of code using object- and function-like macros, with
//                #if blocks between (1,000 / 10,000 / 100,000 lines)
//   headers:     a unit including headers under guards, each with macros,
//                declarations and inline code (10 / 100 / 1,000 headers of
//                about 100 lines, each included twice)
//   initialiser: one array initialiser of 1,000 / 10,000 / 100,000
//                elements, 16 a line, some through macros
//   comment:     one comment line of 1 / 10 / 100 MB between declarations
//   chains:      a chain of 1,000 / 10,000 / 100,000 object-like macros,
//                each naming the next, used ten times
//   parameters:  one definition of 10,000 / 40,000 parameters, each used
//                in its body, and one call of it (scales 1x and 4x only:
//                the growth shows whether the definition stays linear)
// Times are processor time (user and system) of the program and its
// children; beside them, each one's peak memory at its largest scale and, with
// BRASTEL_BENCH_CALLGRIND set, the instructions callgrind counts there
// (children traced: cpp runs its compiler proper as one).
// Usage: brastel_bench [BRASTEL] [HOST_CPP] [RUNS]
// The outputs stay in the temporary folder named at the end (SHAPE_SCALE.i
// and SHAPE_SCALE.host.i), for comparing runs of different builds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The macros the compiler passes for a default run.
const char* const kMacros[] = {"__Q8X", "__DEV1", "__SMALL__", "__EXTENDED18__"};

// 100 object-like macros (most built on one of the first 16), 100
// function-like ones, then lines that use them, with #if blocks between.
void writeCode(const fs::path& file, int lineCount) {
    std::ofstream out(file);
    constexpr int kEach = 100;
    int lines = 0;
    for (int i = 0; i < kEach; ++i, ++lines)
        out << "#define VALUE_" << i << " (" << (i < 16 ? std::string("1") : "VALUE_" + std::to_string(i % 16) + " + 1")
            << ")\n";
    for (int i = 0; i < kEach; ++i, ++lines)
        out << "#define SCALE_" << i << "(x, y) ((x) * " << i << " + (y) - VALUE_" << (i % 50) << ")\n";
    bool open = false;
    for (int i = 0; lines < lineCount - 1; ++i) {
        if (i % 100 == 0) {
            out << "#if VALUE_" << (i % 40) << " > " << (i % 60) << " && defined(SCALE_" << (i % kEach) << ")\n";
            ++lines;
            open = true;
        }
        switch (i % 4) {
        case 0:
            out << "int v_" << i << " = SCALE_" << (i % kEach) << "(VALUE_" << (i % 30) << ", " << i << ");\n";
            break;
        case 1: out << "    if (v_" << (i - 1) << " > VALUE_" << (i % 70) << ") v_" << (i - 1) << " -= 3; /* adjust */\n"; break;
        case 2: out << "char s_" << i << "[] = \"text " << i << "\"; // a string\n"; break;
        default: out << "unsigned long w_" << i << " = 0x" << std::hex << i << std::dec << "UL << 2;\n"; break;
        }
        ++lines;
        if (i % 100 == 99) {
            out << "#endif\n";
            ++lines;
            open = false;
        }
    }
    if (open) out << "#endif\n";
}

// `count` headers of about 100 lines under include guards, each included
// twice, and a few lines of code using every header's macros.
void writeHeaders(const fs::path& dir, int count) {
    fs::create_directories(dir / "inc");
    std::ofstream unit(dir / "headers.c");
    for (int h = 0; h < count; ++h) {
        std::string guard = "HEADER_";
        guard += std::to_string(h);
        guard += "_H";
        std::string name = "h";
        name += std::to_string(h);
        name += ".h";
        std::ofstream out(dir / "inc" / name);
        out << "/* Header " << h << ": registers and helpers. */\n#ifndef " << guard << "\n#define " << guard << "\n";
        for (int i = 0; i < 40; ++i) out << "#define H" << h << "_REG_" << i << " (*(volatile unsigned char *)0x" << std::hex << (0x100 + i) << std::dec << ")\n";
        for (int i = 0; i < 10; ++i) out << "#define H" << h << "_BIT(r, b) ((r) & (1u << (b)))\n#undef H" << h << "_BIT\n";
        out << "#define H" << h << "_BIT(r, b) ((r) & (1u << (b)))\n";
        for (int i = 0; i < 30; ++i) out << "extern int h" << h << "_f" << i << "(int a, char *b); // helper " << i << "\n";
        out << "static inline int h" << h << "_get(void)\n{\n    return H" << h << "_BIT(H" << h << "_REG_1, 3) + H" << h << "_REG_2;\n}\n";
        out << "#endif\n";
        unit << "#include <h" << h << ".h>\n";
    }
    for (int h = 0; h < count; ++h) unit << "#include \"inc/h" << h << ".h\"\n";
    for (int h = 0; h < count; ++h) unit << "int use_" << h << " = H" << h << "_BIT(H" << h << "_REG_7, 2) + h" << h << "_get();\n";
}

// One array of `elements` elements, 16 a line; every eighth element through
// a function-like macro, every eighth an object-like one.
void writeInitialiser(const fs::path& file, int elements) {
    std::ofstream out(file);
    out << "#define ENTRY(a, b) (((a) << 4) | (b))\n#define FILL 0xFF\n";
    out << "const unsigned char table[" << elements << "] = {\n";
    for (int i = 0; i < elements; ++i) {
        if (i % 16 == 0) out << "    ";
        if (i % 8 == 3) out << "ENTRY(" << (i % 16) << ", " << (i % 7) << ")";
        else if (i % 8 == 6) out << "FILL";
        else out << "0x" << std::hex << (i * 37 % 256) << std::dec;
        out << (i + 1 < elements ? "," : "");
        out << (i % 16 == 15 ? "\n" : " ");
    }
    out << "\n};\n";
}

// One comment line of `megabytes` MB between two declarations.
void writeComment(const fs::path& file, int megabytes) {
    std::ofstream out(file, std::ios::binary);
    out << "int before;\nint a; /*";
    std::string block(1 << 20, 'c');
    for (int i = 0; i < megabytes; ++i) out << block;
    out << "*/ int b;\nint after;\n";
}

// One definition of `count` parameters, each used once in its body, in
// reverse order, and one call of it.
void writeParameters(const fs::path& file, int count) {
    std::ofstream out(file);
    out << "#define F(";
    for (int i = 0; i < count; ++i) out << (i ? ", p" : "p") << i;
    out << ")";
    for (int i = count - 1; i >= 0; --i) out << (i == count - 1 ? " p" : " + p") << i;
    out << "\nint sum = F(";
    for (int i = 0; i < count; ++i) out << (i ? ", " : "") << i % 100;
    out << ");\n";
}

// A chain of `length` macros, each naming the next, used ten times.
void writeChains(const fs::path& file, int length) {
    std::ofstream out(file);
    for (int i = 0; i < length; ++i) out << "#define C" << i << " C" << i + 1 << "\n";
    out << "#define C" << length << " 1\n";
    for (int i = 0; i < 10; ++i) out << "int use_" << i << " = C0 + " << i << ";\n";
}

struct Measure {
    double seconds = 0;  // processor time, the program and its children
    long peakKb = 0;     // the largest peak of the program or one child
    bool ok = false;
};

// Runs `program` with `args` (argv[0] first) and waits; stderr goes to
// `errors` when given.
Measure measure(const std::string& program, const std::vector<std::string>& args, const char* errors = nullptr) {
    Measure m;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors) posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKb = usage.ru_maxrss;
    return m;
}

double seconds(const std::string& program, const std::vector<std::string>& args, bool& ok) {
    Measure m = measure(program, args);
    ok = m.ok;
    return m.seconds;
}

// The instructions callgrind counts for the run (children included), or -1.
long long instructions(const std::string& program, std::vector<std::string> args, const fs::path& dir) {
    const std::string log = (dir / "callgrind.log").string();
    std::vector<std::string> vg = {"valgrind", "--tool=callgrind", "--trace-children=yes",
                                   "--callgrind-out-file=/dev/null", program};
    vg.insert(vg.end(), args.begin() + 1, args.end());
    Measure m = measure("/usr/bin/valgrind", vg, log.c_str());
    if (!m.ok) return -1;
    std::ifstream in(log);
    long long total = 0;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("Collected : ");
        if (at != std::string::npos) total += std::atoll(line.c_str() + at + 12);
    }
    return total;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string brastel = argc > 1 ? argv[1] : std::string(TOOLCHAIN_BIN_DIR) + "/brastel";
    std::string host = argc > 2 ? argv[2] : "/usr/bin/cpp";
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    fs::path dir = fs::temp_directory_path() / "brastel_bench";
    fs::create_directories(dir);

    struct Shape {
        const char* name;
        const char* unit;  // how the size counts
        int base;
        int step = 10;     // from one scale to the next
        int last = 100;    // the largest scale
    };
    const Shape shapes[] = {{"code", "lines", 1000},
                            {"headers", "headers", 10},
                            {"initialiser", "elements", 1000},
                            {"comment", "MB", 1},
                            {"chains", "macros", 1000},
                            {"parameters", "parameters", 10000, 4, 4}};
    const bool callgrind = std::getenv("BRASTEL_BENCH_CALLGRIND") != nullptr;
    struct Large {
        std::string shape;
        long oursKb, theirsKb;
        long long oursInstructions = -1, theirsInstructions = -1;
    };
    std::vector<Large> large;
    std::printf("%-12s %6s %9s %10s %10s %7s %9s %9s\n", "shape", "scale", "size", "brastel s", "cpp s", "ratio",
                "growth", "cpp grow");
    for (const Shape& shape : shapes) {
        // The previous scale's commands: each round runs them just before
        // this scale's, and the growth is the median of the rounds' ratios,
        // so that the machine's speed drifting between scales moves neither.
        std::vector<std::string> lastOurs, lastTheirs;
        for (int scale = 1; scale <= shape.last; scale *= shape.step) {
            int size = shape.base * scale;
            std::string tag = std::string(shape.name) + "_" + std::to_string(scale);
            fs::path work = dir / tag;
            fs::create_directories(work / "inc");
            fs::path source;
            if (std::string(shape.name) == "code") {
                source = work / "code.c";
                writeCode(source, size);
            } else if (std::string(shape.name) == "headers") {
                writeHeaders(work, size);
                source = work / "headers.c";
            } else if (std::string(shape.name) == "initialiser") {
                source = work / "initialiser.c";
                writeInitialiser(source, size);
            } else if (std::string(shape.name) == "comment") {
                source = work / "comment.c";
                writeComment(source, size);
            } else if (std::string(shape.name) == "parameters") {
                source = work / "parameters.c";
                writeParameters(source, size);
            } else {
                source = work / "chains.c";
                writeChains(source, size);
            }
            std::vector<std::string> ours = {"brastel", "--include", (work / "inc").string()};
            std::vector<std::string> theirs = {"cpp", "-undef", "-nostdinc", "-std=c99", "-I", (work / "inc").string()};
            for (const char* m : kMacros) {
                ours.push_back(std::string("-d") + m);
                theirs.push_back(std::string("-D") + m);
            }
            ours.insert(ours.end(), {"-o", (dir / (tag + ".i")).string(), "-e", (dir / (tag + ".err")).string(),
                                     source.string()});
            theirs.insert(theirs.end(), {"-o", (dir / (tag + ".host.i")).string(), source.string()});
            std::vector<double> oursTimes, theirsTimes, ratios, growths, hostGrowths;
            bool oursOk = true, theirsOk = true, ok = false;
            const bool paired = !lastOurs.empty();
            for (int r = 0; r < runs; ++r) {
                const double before = paired ? seconds(brastel, lastOurs, ok) : 0;
                const double o = seconds(brastel, ours, ok);
                oursOk = oursOk && ok;
                const double hostBefore = paired ? seconds(host, lastTheirs, ok) : 0;
                const double t = seconds(host, theirs, ok);
                theirsOk = theirsOk && ok;
                oursTimes.push_back(o);
                theirsTimes.push_back(t);
                ratios.push_back(o / t);
                if (paired) {
                    growths.push_back(o / before);
                    hostGrowths.push_back(t / hostBefore);
                }
            }
            char growth[32] = "", hostGrowth[32] = "";
            if (paired) {
                std::snprintf(growth, sizeof growth, "%.1fx", median(growths));
                std::snprintf(hostGrowth, sizeof hostGrowth, "%.1fx", median(hostGrowths));
            }
            std::printf("%-12s %5dx %9d %10.3f %10.3f %6.2fx %9s %9s%s%s\n", shape.name, scale, size, median(oursTimes),
                        median(theirsTimes), median(ratios), growth, hostGrowth, oursOk ? "" : " (brastel failed)",
                        theirsOk ? "" : " (cpp failed)");
            std::fflush(stdout);
            if (scale == shape.last) {
                Large l{shape.name, measure(brastel, ours).peakKb, measure(host, theirs).peakKb};
                if (callgrind) {
                    l.oursInstructions = instructions(brastel, ours, dir);
                    l.theirsInstructions = instructions(host, theirs, dir);
                }
                large.push_back(l);
            }
            lastOurs = ours;
            lastTheirs = theirs;
        }
        if (std::string(shape.name) == "comment")  // 111 MB in all
            for (int scale = 1; scale <= 100; scale *= 10) fs::remove_all(dir / ("comment_" + std::to_string(scale)));
    }
    std::printf("\nat largest    brastel MB     cpp MB   ratio   brastel Ir       cpp Ir   ratio\n");
    for (const Large& l : large) {
        std::printf("%-12s %11.1f %10.1f %6.2fx", l.shape.c_str(), l.oursKb / 1024.0, l.theirsKb / 1024.0,
                    static_cast<double>(l.oursKb) / static_cast<double>(l.theirsKb));
        if (l.oursInstructions > 0 && l.theirsInstructions > 0)
            std::printf(" %12lld %12lld %6.2fx", l.oursInstructions, l.theirsInstructions,
                        static_cast<double>(l.oursInstructions) / static_cast<double>(l.theirsInstructions));
        std::printf("\n");
    }
    std::printf("sizes: code in lines, headers in headers of ~100 lines (each included twice), initialiser in elements,\n"
                "comment in MB of one comment line, chains in macros of one chain, parameters of one definition;\n"
                "growth is from the scale before (10x, parameters 4x); times are processor seconds\n");
    std::printf("outputs in %s\n", dir.c_str());
    return 0;
}
