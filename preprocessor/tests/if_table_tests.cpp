// The branch a #if takes, against the host's C preprocessor on the same
// text: every operator, ?: on each side of the binary operators, unsigned
// arithmetic, defined, character constants, shifts and division by zero.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Each string becomes the condition of one #if. No expected answer is stored beside it, because
// the host's result decides, so false conditions and invalid ones such as "1 / 0" belong here as
// much as true ones. An entry may use ONE and TWICE, which the test text defines; FOO and BAR stay
// undefined.
const char* const kExpressions[] = {
    "1 + 2 * 3 == 7",
    "(1 + 2) * 3 == 9",
    "10 / 3 == 3",
    "-7 / 2 == -3",
    "-7 % 3 == -1",
    "1 << 3 == 8",
    "-16 >> 2 == -4",
    "0x80 >> 3 == 0x10",
    "-1 >> 63 == -1",
    "1 << 63 < 0",
    "5 - 7 < 0",
    "0u - 1 > 0",
    "-1 < 0u",
    "-1 > 0u",
    "0xFFFFFFFFFFFFFFFF == -1",
    "18446744073709551615u / 2 == 0x7FFFFFFFFFFFFFFF",
    "~0u == 18446744073709551615u",
    "~0 == -1",
    "!0 && !!5",
    "0x10 == 16 && 010 == 8",
    "0x7FFFFFFFFFFFFFFF + 1 < 0",
    "3 == (1 ? 3 : 4)",
    "(1 ? 3 : 4) == 3",
    "2 + (1 ? 3 : 4) == 5",
    "(0 ? 1 : 2) + 2 == 4",
    "2 * (1 ? 3 : 4) == 6",
    "(1 ? 8 : 0) / (0 ? 1 : 2) == 4",
    "(1 ? 7 : 0) % (1 ? 4 : 0) == 3",
    "(1 ? 7 : 0) - (1 ? 9 : 0) < 0",
    "(1 ? 2 : 3) << (0 ? 1 : 2) == 8",
    "(1 ? 16 : 3) >> (1 ? 2 : 0) == 4",
    "(1 ? 5 : 0) & (1 ? 3 : 0)",
    "((0 ? 5 : 4) | (1 ? 1 : 0)) == 5",
    "((1 ? 6 : 0) ^ (1 ? 3 : 0)) == 5",
    "(1 ? 2 : 0) < (0 ? 9 : 3)",
    "(1 ? 2 : 0) > (0 ? 9 : 3)",
    "(1 ? 2 : 0) <= (0 ? 9 : 2)",
    "(1 ? 2 : 0) >= (1 ? 3 : 0)",
    "(1 ? 1 : 0) != (0 ? 1 : 0)",
    "(1 ? 0 : 1) || (1 ? 1 : 0)",
    "(1 ? 1 : 0) && (0 ? 1 : 0)",
    "1 ? 0 : 1",
    "0 ? 1 : 0 ? 1 : 2",
    "(1 ? -1 : 0u) > 0",
    "(0 ? 1u : -1) > 0",
    "(1 ? 2 : 1 / 0) == 2",
    "defined(FOO)",
    "defined FOO || !defined(BAR)",
    "defined(ONE) && ONE == 1",
    "UNDEFINED_NAME == 0",
    "TWICE(3) == 6",
    "'A' == 65",
    "'\\377' < 0",
    "'\\n' == 10 && '\\x41' == 'A'",
    "'ab' == 24930",
    "1 / 0",
    "0 && 1 / 0",
    "1 || 1 % 0",
    "(2 || 0) == 1",
    "4000000000 * 4 > 0",
    "1 ++ 1 == 2",
    "1 -- 1 == 2",
    "1 + +1 == 2 && 1 - -1 == 2",
};

// "yes", "no", or "error" for the output of a run over the test text.
std::string branch(int status, const fs::path& output) {
    // A failed run counts as "error" whatever it wrote, so its output is not read.
    if (status != 0) return "error";
    std::string text = testrun::slurp(output);
    bool yes = text.find("int yes;") != std::string::npos, no = text.find("int no;") != std::string::npos;
    // A zero status alone proves nothing: exactly one of the two declarations must have survived.
    // For "-1 < 0u" the -1 turns into the largest unsigned value, the condition is false, and only
    // "int no;" remains.
    return yes && !no ? "yes" : no && !yes ? "no" : "both or neither";
}

TEST(IfTable, BranchChoiceMatchesTheHostPreprocessor) {
    const std::string host = "/usr/bin/cpp";
    if (!fs::exists(host)) GTEST_SKIP() << "no host C preprocessor";
    fs::path dir = fs::temp_directory_path() / ("if_table_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_GE(std::size(kExpressions), 40u);
    for (const char* expression : kExpressions) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before either preprocessor opens it.
        std::ofstream(dir / "t.c") << "#define ONE 1\n#define TWICE(x) ((x) * 2)\n#if " << expression
                                   << "\nint yes;\n#else\nint no;\n#endif\n";
        // Both outputs go before each round; otherwise a run that succeeded without writing could
        // be judged by the previous expression's text.
        fs::remove(dir / "b.i");
        fs::remove(dir / "h.i");
        testrun::Result ours = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel",
                                            {"brastel", "-o", "b.i", "-e", "b.err", "t.c"}, dir);
        testrun::Result theirs =
            testrun::run(host, {"cpp", "-P", "-undef", "-nostdinc", "-std=c99", "-o", "h.i", "t.c"}, dir);
        std::string expected = branch(theirs.status, dir / "h.i");
        // An unusable host answer ends the test, as there is nothing to compare with. "error"
        // passes here: both programs must then reject the expression.
        ASSERT_NE(expected, "both or neither") << expression;
        // A mismatch is recorded and the loop goes on, so one run reports every differing
        // expression.
        EXPECT_EQ(branch(ours.status, dir / "b.i"), expected) << "#if " << expression << "\n" << ours.out;
    }
    fs::remove_all(dir);
}

}  // namespace
