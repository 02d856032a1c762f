// brastel against the host's GNU C preprocessor (C99, no host macros, the
// compiler's own macros): both outputs read as token streams, each token
// with the file and line it stands on for the compiler's scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preprocessor/tests/layouts.h"
#include "preprocessor/tests/token_lines.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

using tokenlines::Token;
using tokenlines::show;
using tokenlines::tokens;
using layouts::Case;
using layouts::kCases;

// The macros the compiler passes for a default run.
const char* const kMacros[] = {"__Q8X", "__DEV1", "__SMALL__", "__EXTENDED18__"};

// What one case leaves behind, read into memory so that the comparison needs no file from the
// case's directory. The texts of the two output files stand apart from the run results, and
// oursErrors holds what brastel wrote to its -e file.
struct Outputs {
    testrun::Result ours, theirs;
    std::string oursText, theirsText, oursErrors;
};

// Runs both preprocessors on one case in a directory of its own.
Outputs runCase(const Case& c, const fs::path& dir, const std::string& cpp) {
    // Anything left under this name goes first: an old ours.i or theirs.i would otherwise be read
    // back as the output of a run that wrote none.
    fs::remove_all(dir);
    for (const auto& [name, text] : c.files) {
        // A case may name a file in a subdirectory. The parent of a plain name is dir itself, so
        // this also makes dir again after the removal.
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // The first file is the one given to both programs, so a case must hold at least one; the
    // others are read only if an #include reaches them.
    fs::path source = dir / c.files[0].first;
    // The first string of each list is the program's own name. -undef and -nostdinc take away
    // cpp's system macros and standard include directories, which would put tokens of the host
    // into its output.
    std::vector<std::string> ours = {"brastel"}, theirs = {"cpp", "-std=c99", "-undef", "-nostdinc"};
    for (const std::string& inc : c.includeDirs) {
        ours.insert(ours.end(), {"--include", (dir / inc).string()});
        theirs.push_back("-I" + (dir / inc).string());
    }
    for (const char* m : kMacros) {
        ours.push_back(std::string("-d") + m);
        theirs.push_back(std::string("-D") + m);
    }
    ours.insert(ours.end(), {"-o", (dir / "ours.i").string(), "-e", (dir / "ours.err").string(), source.string()});
    theirs.insert(theirs.end(), {source.string(), "-o", (dir / "theirs.i").string()});
    Outputs o;
    o.ours = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel", ours, dir);
    o.theirs = testrun::run(cpp, theirs, dir);
    o.oursText = testrun::slurp(dir / "ours.i");
    o.theirsText = testrun::slurp(dir / "theirs.i");
    o.oursErrors = testrun::slurp(dir / "ours.err");
    return o;
}

TEST(BrastelAgainstHostCpp, SameTokensOnTheSameLines) {
    std::string cpp = layouts::findCpp();
    if (cpp.empty()) GTEST_SKIP() << "no host 'cpp' to compare with (scripts/install-deps.sh installs it)";
    // Keeps the test from passing on a table that has lost its cases.
    ASSERT_GE(std::size(kCases), 60u);
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    for (Case& c : layouts::generatedCases()) cases.push_back(std::move(c));
    for (Case& c : layouts::emptyExpansionCases()) cases.push_back(std::move(c));
    fs::path dir = fs::temp_directory_path() / ("brastel_differential_" + std::to_string(::getpid()));
    // The host preprocessor takes most of the time: the cases run side by side.
    std::vector<Outputs> outputs(cases.size());
    // Each next++ gives a different index, so a case's directory and its slot in outputs belong to
    // one worker and need no lock. The vector has its full size before the threads start and never
    // moves.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the count is unknown; the clamp then still starts
    // one worker.
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned w = 0; w < count; ++w)
        workers.emplace_back([&] {
            // A worker ends at its first index past the last case. With 70 cases and 8 workers the
            // counter stops at 78.
            for (size_t i; (i = next++) < cases.size();)
                outputs[i] = runCase(cases[i], dir / std::to_string(i), cpp);
        });
    // Once all are joined the results are complete, and failures are reported from this thread
    // alone, in the order of the cases.
    for (std::thread& t : workers) t.join();
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        const Outputs& o = outputs[n];
        // Every case here must be accepted by both programs; a refusal fails the case, and the
        // loop goes on to the next.
        if (o.theirs.status != 0 || o.ours.status != 0) {
            ADD_FAILURE() << "cpp: " << o.theirs.err << "brastel: " << o.ours.out << o.oursErrors;
            continue;
        }
        std::vector<Token> x = tokens(o.oursText), y = tokens(o.theirsText);
        // Stops at the first difference or at the end of the shorter stream. If five tokens match
        // seven, i is 5 and the message shows "(end)" against the sixth.
        size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
        if (i < x.size() || i < y.size()) {
            ADD_FAILURE() << "token " << i << ": brastel " << (i < x.size() ? show(x[i]) : "(end)") << ", cpp "
                          << (i < y.size() ? show(y[i]) : "(end)") << "\n--- brastel:\n"
                          << o.oursText << "--- cpp:\n"
                          << o.theirsText;
        }
    }
    fs::remove_all(dir);
}

// A call with fewer arguments than its macro's named parameters is refused
// by both, brastel with the count of arguments written (an empty call holds
// one empty argument).
TEST(BrastelAgainstHostCpp, CallsShortOfTheNamedParametersAreRefusedByBoth) {
    std::string cpp = layouts::findCpp();
    if (cpp.empty()) GTEST_SKIP() << "no host 'cpp' to compare with (scripts/install-deps.sh installs it)";
    struct Row {
        const char* call;
        const char* macro;
        int parameters;  // as both count them, "..." one of them
        int found;
    };
    // V2() counts as one empty argument, hence 1 found of the 3 parameters x, y and "...".
    const Row rows[] = {{"V2()", "V2", 3, 1}, {"V2(1)", "V2", 3, 1}, {"V3(1, 2)", "V3", 4, 2}, {"F()", "F", 2, 1}};
    fs::path dir = fs::temp_directory_path() / ("brastel_short_calls_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path source = dir / "t.c";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        std::ofstream(source, std::ios::binary)
            << "#define V2(x, y, ...) x y __VA_ARGS__\n#define V3(x, y, z, ...) x\n#define F(x, y) x y\nint v = "
            << row.call << ";\n";
        // Without this, the message of the row before could be read as this row's.
        fs::remove(dir / "t.err");
        testrun::Result ours = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel",
                                            {"brastel", "-o", (dir / "t.i").string(), "-e", (dir / "t.err").string(),
                                             source.string()},
                                            dir);
        EXPECT_EQ(ours.status, 1);
        EXPECT_EQ(testrun::slurp(dir / "t.err"),
                  "Error[1024] " + source.string() + " 4 : macro '" + row.macro + "' expects " +
                      std::to_string(row.parameters) + " arguments, but only " + std::to_string(row.found) + " found\n");
        EXPECT_FALSE(fs::exists(dir / "t.i"));
        testrun::Result theirs =
            testrun::run(cpp, {"cpp", "-std=c99", "-undef", "-nostdinc", source.string(), "-o", (dir / "c.i").string()}, dir);
        EXPECT_NE(theirs.status, 0);
        // Looked for as a part of the error text, since cpp writes the place and other lines
        // around it.
        EXPECT_NE(theirs.err.find("macro \"" + std::string(row.macro) + "\" requires " + std::to_string(row.parameters) +
                                  " arguments, but only " + std::to_string(row.found) + " given"),
                  std::string::npos)
            << theirs.err;
    }
    fs::remove_all(dir);
}

}  // namespace
