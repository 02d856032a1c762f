// Shared by the benchmarks (not tests): with BENCH_REF_BIN_DIR naming
// another build's programs, a row's command is run once more with this
// build's program and once with the other's, and their standard output and
// the files they write are compared byte for byte, so that a change made
// for speed is seen to leave every output as it was.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/BenchRun.h"

namespace bench {

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the rows whose outputs differ; the benchmark's exit status shows it.
inline int& outputsDiffering() {
    static int count = 0;
    return count;
}

// Runs `job` with this build's program and with the reference build's of
// the same name; compares what they print and the `files` (relative to the
// job's directory) they leave. Does nothing without BENCH_REF_BIN_DIR.
inline void checkSameOutput(const std::string& row, long size, const Job& job,
                            const std::vector<std::string>& files = {}) {
    const char* refDir = std::getenv("BENCH_REF_BIN_DIR");
    if (refDir == nullptr) return;
    auto outputs = [&](const std::string& program, const std::string& tag) {
        std::vector<std::string> args = job.args;
        args[0] = program;
        const std::filesystem::path printed = job.dir / ("printed." + tag);
        const Measure m = run(args, job.dir, 1, printed.string());
        std::vector<std::string> texts = {std::to_string(m.status), fileText(printed)};
        std::filesystem::remove(printed);
        for (const std::string& file : files) texts.push_back(fileText(job.dir / file));
        return texts;
    };
    const std::string name = std::filesystem::path(job.args[0]).filename().string();
    const std::vector<std::string> ours = outputs(job.args[0], "ours");
    const std::vector<std::string> theirs = outputs(std::string(refDir) + "/" + name, "ref");
    const bool same = ours == theirs;
    if (!same) ++outputsDiffering();
    std::printf("  %s %ld: output %s the reference build's (%zu bytes printed)\n", row.c_str(), size,
                same ? "the same as" : "DIFFERS FROM", ours[1].size());
    std::fflush(stdout);
}

}  // namespace bench
