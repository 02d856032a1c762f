// Shared by the benchmark programs (not tests): runs a program on a
// generated input, measures its wall time and peak memory, and prints one
// table row per input size with the growth against the previous size and
// the ratio against the host's GNU tool where that is installed.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/common/BenchSpawn.h"

extern char** environ;

namespace bench {

// Runs argv[0] (a path) with the arguments in `dir`; its output goes to
// `outFile` (or is dropped). The median of `repeat` runs; a run shorter
// than a tenth of a second is repeated at least nine times, because one
// scheduling hiccup on a loaded machine is then as long as the run itself.
inline Measure run(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   int repeat = 1, const std::string& outFile = "/dev/null") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("SOURCE_DATE_EPOCH=", 0) != 0 && entry.rfind("TZ=", 0) != 0) env.push_back(entry);
    }
    env.push_back("SOURCE_DATE_EPOCH=1700000000");
    env.push_back("TZ=UTC");
    std::vector<Measure> runs;
    for (int r = 0; r < repeat; ++r) {
        runs.push_back(measureOnce(args, dir.string(), env, outFile));
        if (r == 0 && runs[0].seconds < 0.1) repeat = std::max(repeat, 9);
    }
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// True when the host has the program on its search path.
inline bool hostHas(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The tool chain's program; BENCH_BIN_DIR names another build's programs
// (to compare before and after a change).
inline std::string toolPath(const std::string& program) {
    const char* other = std::getenv("BENCH_BIN_DIR");
    return std::string(other != nullptr ? other : TOOLCHAIN_BIN_DIR) + "/" + program;
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh working directory under the system's temporary directory.
inline std::filesystem::path workDirectory(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class Table {
public:
    explicit Table(const std::string& program) : program_(program) {
        std::printf("%-22s %9s %9s %9s %8s %9s %8s\n", "case", "size", program_.c_str(), "peak MB",
                    "growth", "gnu s", "ratio");
    }
    // One row; `gnu` is null when the host tool is missing or not compared.
    void row(const std::string& name, long size, const Measure& ours, const Measure* gnu) {
        std::string growth = "-";
        if (name == lastCase_ && lastSeconds_ > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1fx", ours.seconds / lastSeconds_);
            growth = text;
        }
        std::string gnuText = "-", ratio = "-";
        if (gnu != nullptr) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", gnu->seconds);
            gnuText = text;
            std::snprintf(text, sizeof text, "%.2fx", gnu->seconds > 0 ? ours.seconds / gnu->seconds : 0.0);
            ratio = text;
        }
        std::printf("%-22s %9ld %9.3f %9.1f %8s %9s %8s%s\n", name.c_str(), size, ours.seconds,
                    ours.peakKb / 1024.0, growth.c_str(), gnuText.c_str(), ratio.c_str(),
                    ours.status == 0 ? "" : "  (failed)");
        std::fflush(stdout);
        lastCase_ = name;
        lastSeconds_ = ours.seconds;
    }

private:
    std::string program_;
    std::string lastCase_;
    double lastSeconds_ = 0;
};

}  // namespace bench
