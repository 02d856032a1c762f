// The parsers' stack limits, through what the compiler does once the
// preprocessor has run: a unit deeper than a stack gets the overflow
// report and no object, a unit just under it compiles. The translation
// grammar's stack is lowered here so that ten times its limit stays a
// small unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "compiler/front/diagnostics.h"
#include "compiler/front/driver.h"
#include "compiler/front/phases.h"
#include "compiler/front/symtbl.h"
#include "platform/path.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// File-scope declarations, one a line.
std::string declarations(long count) {
    std::string text;
    for (long i = 0; i < count; ++i) text += "unsigned char g" + std::to_string(i) + ";\n";
    return text;
}

// One initialiser in `depth` parentheses, on the second line.
std::string nesting(long depth) {
    return "unsigned char a;\nint x = " + std::string(static_cast<size_t>(depth), '(') + "1" +
           std::string(static_cast<size_t>(depth), ')') + ";\n";
}

constexpr long kTreeDepth = 400;       // the translation grammar's stack in these cases
constexpr long kParserDepth = 4096;    // the C grammar's own stack

struct LimitCase {
    const char* name;
    std::string source;
    // Where the overflow is reported (0: the unit compiles). The links of
    // the unit's list of definitions fill the translation grammar's stack
    // and carry the unit's first line.
    int line;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class StackLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("limits_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        saved = trn_grammar_max_depth;
        trn_grammar_max_depth = kTreeDepth;
    }
    void TearDown() override {
        trn_grammar_max_depth = saved;
        fs::remove_all(dir);
    }

    fs::path dir;
    long saved = 0;
};

TEST_P(StackLimits, DeeperUnitsAreRefusedWithTheOverflowReport) {
    const LimitCase& c = GetParam();
    const std::string source = (dir / "t.c").string(), object = (dir / "t.o").string(),
                      errors = (dir / "t.err").string();
    std::ofstream(source) << c.source;
    std::ofstream(object) << "an earlier object";

    diagnostics_reset();
    symtbl_reset();
    ASSERT_EQ(_initialize_compiler(source.c_str(), errors.c_str(), object.c_str(), processor), 0);
    testing::internal::CaptureStdout();
    const int status = compile_preprocessed(source.c_str());
    const std::string screen = testing::internal::GetCapturedStdout();

    const std::string path = platform::fullPath(source);
    if (c.line == 0) {
        EXPECT_EQ(status, 0) << screen;
        EXPECT_EQ(screen, "");
        const std::string written = testrun::slurp(object);
        EXPECT_FALSE(written.empty() || written == "an earlier object") << "a new object";
        EXPECT_EQ(testrun::slurp(errors), "");
    } else {
        const std::string line = std::to_string(c.line);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(screen, path + ":" + line + ":Error: yacc stack overflow\n");
        EXPECT_EQ(testrun::slurp(errors), "Error[yy] " + path + " " + line + " : yacc stack overflow\n");
        EXPECT_FALSE(fs::exists(object)) << "no object, not even the earlier one";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compiler, StackLimits,
    ::testing::Values(LimitCase{"DeclarationsJustUnderTheTreeStack", declarations(kTreeDepth - 10), 0},
                      LimitCase{"DeclarationsJustOverTheTreeStack", declarations(kTreeDepth + 10), 1},
                      LimitCase{"DeclarationsTenTimesTheTreeStack", declarations(kTreeDepth * 10), 1},
                      LimitCase{"NestingJustUnderTheParserStack", nesting(kParserDepth - 10), 0},
                      LimitCase{"NestingTenTimesTheParserStack", nesting(kParserDepth * 10), 2}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
