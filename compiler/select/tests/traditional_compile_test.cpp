// Whole units through penwick-traditional: its selector runs the
// non-extended grammar, whose shared rules emit the extended build's code
// without its extended instructions, and stops a unit that needs a rule
// without code yet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/tests/run_capture.h"

namespace {

namespace fs = std::filesystem;

class TraditionalUnit : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("trad_unit_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    testrun::Result compile(const std::string& source, const std::string& option) {
        std::ofstream(dir_ / "u.c") << source << "\n";
        fs::remove(dir_ / "u.err");
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-traditional";
        return testrun::run(program, {program, "-p=Q8X4171", option, "u.c"}, dir_, {}, {"VRX_INCLUDE"});
    }

    fs::path dir_;
};

// Globals, byte moves and calls without arguments: every rule they need is
// shared with the extended build.
const char* kUnit = R"(unsigned char a, b, c;
void f(void) { a = b; }
void main(void) { f(); c = a; b = c; f(); })";

TEST_F(TraditionalUnit, TracePrintsTheNonExtendedRules) {
    testrun::Result r = compile(kUnit, "-x");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Numbers and texts of this build's grammar; the extended grammar has
    // other rules under these numbers.
    for (const char* line : {"<    1>    stmt: I_BFUNCT", "<  228>        v8ram16: I_MOV8(I_IND8RAM16(pram16),v8ram16)",
                             "< 2059>            pram16: I_IDRAM16", "< 3715>    stmt: I_CALL(prom24,args)",
                             "< 3679>        args: I_NOP", "<    2>    stmt: I_EFUNCT"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(TraditionalUnit, ListingHasNoExtendedInstructionNorIndexedOperand) {
    testrun::Result r = compile(kUnit, "-s");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "u.o"));
    EXPECT_NE(r.out.find("rcall f"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("movff b"), std::string::npos) << r.out;
    for (const char* ext : {"addfsr", "subfsr", "addulnk", "subulnk", "movsf", "movss", "pushl", "callw", "["})
        EXPECT_EQ(r.out.find(ext), std::string::npos) << ext << "\n" << r.out;
}

}  // namespace
