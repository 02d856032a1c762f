// Messages, listings and object line records name the source line: a
// syntax error placed after every preprocessor layout (those that move
// lines with #line aside) is reported at its line and file by both
// compilers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "preprocessor/tests/layouts.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = TOOLCHAIN_BIN_DIR;

struct Outcome {
    std::string expected;  // "file:line:" of the faulty line
    testrun::Result compilers[2];
};

// The layout's source with a faulty declaration after it.
Outcome runLayout(const layouts::Case& c, const fs::path& dir) {
    // Anything an earlier run left in the directory would otherwise be seen by the compilers.
    fs::remove_all(dir);
    for (size_t i = 0; i < c.files.size(); ++i) {
        std::string text = c.files[i].second;
        if (i == 0) {
            // Only the first file, the one compiled, gets the faulty line. That line copies the
            // file's line ending, and a file that does not end in a newline gets one first;
            // otherwise the declaration would continue the layout's last line.
            bool crlf = text.find("\r\n") != std::string::npos;
            bool open = !text.empty() && text.back() != '\n';
            text += std::string(open ? (crlf ? "\r\n" : "\n") : "") + "int syntax_error = ;" + (crlf ? "\r\n" : "\n");
        }
        fs::create_directories((dir / c.files[i].first).parent_path());
        std::ofstream(dir / c.files[i].first, std::ios::binary) << text;
    }
    std::string source = (dir / c.files[0].first).string();
    Outcome o;
    std::vector<std::string> options;
    for (const std::string& inc : c.includeDirs) options.insert(options.end(), {"-I", (dir / inc).string()});
    std::string text = testrun::slurp(source);
    // The faulty line ends with the file's last newline, so the number of newlines is its line
    // number: after three complete lines it is 4.
    o.expected = source + ":" + std::to_string(std::count(text.begin(), text.end(), '\n')) + ":";
    const char* const compilers[] = {"penwick-extended", "penwick-traditional"};
    for (int k = 0; k < 2; ++k) {
        std::vector<std::string> cargs = {kBin + "/" + compilers[k]};
        cargs.insert(cargs.end(), options.begin(), options.end());
        cargs.push_back(source);
        o.compilers[k] = testrun::run(kBin + "/" + compilers[k], cargs, dir, {}, {"VRX_INCLUDE"});
    }
    return o;
}

// Only the compiled file is searched, not the headers it includes.
bool movesLines(const layouts::Case& c) { return c.files[0].second.find("#line") != std::string::npos; }

TEST(SourceLines, SyntaxErrorAfterEveryLayoutIsReportedAtItsLine) {
    // The process id keeps test runs going on at the same time out of each other's directories.
    fs::path dir = fs::temp_directory_path() / ("source_lines_" + std::to_string(::getpid()));
    // Sized before the threads start, so each worker writes its own element and no lock is needed.
    std::vector<Outcome> outcomes(std::size(layouts::kCases));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0, which the clamp turns into one worker.
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned w = 0; w < count; ++w)
        workers.emplace_back([&] {
            // The atomic increment hands every index to exactly one worker, and each case runs in
            // its own subdirectory.
            for (size_t i; (i = next++) < std::size(layouts::kCases);)
                if (!movesLines(layouts::kCases[i])) outcomes[i] = runLayout(layouts::kCases[i], dir / std::to_string(i));
        });
    // All workers must be done before the outcomes are read and the directory is removed.
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(layouts::kCases[i].what);
        const Outcome& o = outcomes[i];
        // A skipped layout has only an empty Outcome, so there is nothing to check.
        if (movesLines(layouts::kCases[i])) continue;
        for (const testrun::Result& r : o.compilers) {
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.out.find(o.expected + "Error [1100] syntax error"), std::string::npos)
                << "expected at " << o.expected << "\n" << r.out;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
