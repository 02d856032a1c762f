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
#include <optional>
#include <string>
#include <vector>

#include "tools/common/BenchSpawn.h"

extern char** environ;

namespace bench {

namespace detail {

// The benchmark's environment with a fixed date and time zone, so that the
// programs write the same bytes on every run.
inline std::vector<std::string> runEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("SOURCE_DATE_EPOCH=", 0) != 0 && entry.rfind("TZ=", 0) != 0) env.push_back(entry);
    }
    env.push_back("SOURCE_DATE_EPOCH=1700000000");
    env.push_back("TZ=UTC");
    return env;
}

// A run under a tenth of a second is repeated at least nine times, because
// one scheduling hiccup on a loaded machine is then as long as the run itself.
constexpr double shortRun = 0.1;
constexpr int shortRunRepeat = 9;

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The run of the median time, which carries that run's peak and status.
inline Measure medianRun(std::vector<Measure> runs) {
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

}  // namespace detail

// Runs argv[0] (a path) with the arguments in `dir`; its output goes to
// `outFile` (or is dropped). The median of `repeat` runs, at least nine
// when the first is shorter than a tenth of a second.
inline Measure run(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   int repeat = 1, const std::string& outFile = "/dev/null") {
    const std::vector<std::string> env = detail::runEnvironment();
    std::vector<Measure> runs;
    for (int r = 0; r < repeat; ++r) {
        runs.push_back(measureOnce(args, dir.string(), env, outFile));
        if (r == 0 && runs[0].seconds < detail::shortRun) repeat = std::max(repeat, detail::shortRunRepeat);
    }
    return detail::medianRun(runs);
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

// One measured command of a table row: the program (a path) and its
// arguments, run in `dir`, its output to `outFile`.
struct Job {
    std::vector<std::string> args;
    std::filesystem::path dir;
    std::string outFile = "/dev/null";
};

// Prints one row per input size. A row's growth and GNU ratio come from
// rounds in which the commands run one after the other: the previous row's
// command of the same case (the input a tenth the size), this row's, then
// the GNU tool's on this row's input. The growth is the median over the
// rounds of ours / previous and the ratio the median of ours / GNU, so that
// the machine's speed drifting between rows moves neither; the times
// printed are the medians of each command's runs.
//
// Each row's directory belongs to the table: it stays while the next row of
// the case needs its command and is removed after (or left in place, and
// named on the standard error, when the inputs are to be kept).
class Table {
public:
    explicit Table(const std::string& program, bool keepInputs = false) : program_(program), keep_(keepInputs) {
        std::printf("%-22s %9s %9s %9s %8s %9s %8s\n", "case", "size", program_.c_str(), "peak MB",
                    "growth", "gnu s", "ratio");
    }
    ~Table() { release(); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Measures and prints one row in `repeat` rounds (at least nine when the
    // first run of `ours` or of `gnu` is shorter than a tenth of a second);
    // `gnu` is null when the host tool is missing or not compared.
    void row(const std::string& name, long size, const Job& ours, const Job* gnu, int repeat) {
        if (name != lastCase_) release();
        repeat = std::max(repeat, 1);
        const std::vector<std::string> env = detail::runEnvironment();
        auto once = [&env](const Job& job) { return measureOnce(job.args, job.dir.string(), env, job.outFile); };
        std::vector<Measure> oursRuns, gnuRuns;
        std::vector<double> growths, ratios;
        for (int r = 0; r < repeat; ++r) {
            const Measure before = previous_ ? once(*previous_) : Measure{};
            const Measure m = once(ours);
            oursRuns.push_back(m);
            if (previous_ && before.seconds > 0) growths.push_back(m.seconds / before.seconds);
            bool shortRun = m.seconds < detail::shortRun;
            if (gnu != nullptr) {
                const Measure g = once(*gnu);
                gnuRuns.push_back(g);
                if (g.seconds > 0) ratios.push_back(m.seconds / g.seconds);
                shortRun = shortRun || g.seconds < detail::shortRun;
            }
            if (r == 0 && shortRun) repeat = std::max(repeat, detail::shortRunRepeat);
        }
        const Measure result = detail::medianRun(oursRuns);
        char text[32];
        std::string growth = "-", gnuText = "-", ratio = "-";
        if (!growths.empty()) {
            std::snprintf(text, sizeof text, "%.1fx", detail::median(growths));
            growth = text;
        }
        if (gnu != nullptr) {
            std::snprintf(text, sizeof text, "%.3f", detail::medianRun(gnuRuns).seconds);
            gnuText = text;
            std::snprintf(text, sizeof text, "%.2fx", ratios.empty() ? 0.0 : detail::median(ratios));
            ratio = text;
        }
        std::printf("%-22s %9ld %9.3f %9.1f %8s %9s %8s%s\n", name.c_str(), size, result.seconds,
                    result.peakKb / 1024.0, growth.c_str(), gnuText.c_str(), ratio.c_str(),
                    result.status == 0 ? "" : "  (failed)");
        std::fflush(stdout);
        release(ours.dir);
        lastCase_ = name;
        previous_ = ours;
    }

private:
    // Done with the previous row: its directory goes (unless it is `inUse`).
    void release(const std::filesystem::path& inUse = {}) {
        if (previous_ && previous_->dir != inUse) {
            if (keep_) std::fprintf(stderr, "inputs kept in %s\n", previous_->dir.string().c_str());
            else std::filesystem::remove_all(previous_->dir);
        }
        previous_.reset();
    }

    std::string program_;
    bool keep_;
    std::string lastCase_;
    std::optional<Job> previous_;
};

}  // namespace bench
