// Benchmark (not a test): preprocesses a generated unit of 50,000 lines with
// 2,000 macros through brastel and through the host C preprocessor, and
// prints both times. Usage: brastel_bench [BRASTEL] [HOST_CPP]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/spawn.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMacros = 2000;
constexpr int kLines = 50000;

// 1,000 object-like macros (most built on one of the first 16), 1,000
// function-like ones, then lines that use them, with #if blocks between.
void writeUnit(const fs::path& file) {
    std::ofstream out(file);
    int lines = 0;
    for (int i = 0; i < kMacros / 2; ++i, ++lines)
        out << "#define VALUE_" << i << " (" << (i < 16 ? std::string("1") : "VALUE_" + std::to_string(i % 16) + " + 1")
            << ")\n";
    for (int i = 0; i < kMacros / 2; ++i, ++lines)
        out << "#define SCALE_" << i << "(x, y) ((x) * " << i << " + (y) - VALUE_" << (i % 50) << ")\n";
    bool open = false;
    for (int i = 0; lines < kLines - 1; ++i) {
        if (i % 100 == 0) {
            out << "#if VALUE_" << (i % 40) << " > " << (i % 60) << " && defined(SCALE_" << (i % 1000) << ")\n";
            ++lines;
            open = true;
        }
        out << "int v_" << i << " = SCALE_" << (i % 1000) << "(VALUE_" << (i % 30) << ", " << i << ");\n";
        ++lines;
        if (i % 100 == 99) {
            out << "#endif\n";
            ++lines;
            open = false;
        }
    }
    if (open) out << "#endif\n";
}

double seconds(const std::string& program, const std::vector<std::string>& args, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    platform::SpawnResult r = platform::spawnWait(program, args);
    auto end = std::chrono::steady_clock::now();
    ok = r.succeeded();
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string brastel = argc > 1 ? argv[1] : std::string(TOOLCHAIN_BIN_DIR) + "/brastel";
    std::string host = argc > 2 ? argv[2] : "/usr/bin/cpp";
    fs::path dir = fs::temp_directory_path() / "brastel_bench";
    fs::create_directories(dir);
    fs::path unit = dir / "unit.c";
    writeUnit(unit);

    bool ok = false;
    double ours = seconds(brastel, {"brastel", "-o", (dir / "b.i").string(), "-e", (dir / "b.err").string(),
                                    unit.string()}, ok);
    std::printf("brastel:   %.3f s%s\n", ours, ok ? "" : " (failed)");
    double theirs = seconds(host, {"cpp", "-P", "-undef", "-nostdinc", "-std=c99", "-o", (dir / "h.i").string(),
                                   unit.string()}, ok);
    std::printf("host cpp:  %.3f s%s\n", theirs, ok ? "" : " (failed)");
    std::printf("unit: %d lines, %d macros (%s)\n", kLines, kMacros, unit.c_str());
    return 0;
}
