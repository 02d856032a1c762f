// Whole C units through penwick-extended that reach the 16-bit add, and, or
// and xor into RAM: each compiles to an object file, its selection trace
// names the rules, and its code listing holds the expected instructions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

struct Unit {
    const char* name;
    const char* body;               // the statements of f
    std::vector<int> rules;         // reached while selecting the unit's code
    std::vector<std::string> code;  // a run of the function body's listing
};

// Banked a, b, c, g, h; n in access RAM; x a parameter in a stack slot.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near int n;\n"
    "#pragma udata\n"
    "int a, b, c, g, h;\n";

class Arith16CompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("arith16_units_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    testrun::Result compile(const std::string& source, std::vector<std::string> args) {
        std::ofstream(dir_ / "u.c") << source << "\n";
        fs::remove(dir_ / "u.o");
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
        args.insert(args.begin(), program);
        args.push_back("u.c");
        return testrun::run(program, args, dir_, {}, {"VRX_INCLUDE"});
    }

    // The instruction lines of a code listing, without the address and
    // line prefix and the padding.
    static std::vector<std::string> listing(const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            size_t at = l.find("): ");
            if (at == std::string::npos || l.find("OC_") != std::string::npos) continue;
            l = l.substr(at + 3);
            while (!l.empty() && l.back() == ' ') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }

    fs::path dir_;
};

TEST_F(Arith16CompileTest, UnitsCompileThroughThe16BitArithmetic) {
    const Unit units[] = {
        {"sum and mask of banked words", "a = b + c; a = b & 0x0F0F;", {757, 892},
         {"movlb high( b )", "movf b, 0, 1", "movlb high( c )", "addwf c, 0, 1", "movlb high( a )", "movwf a, 1",
          "movlb high( b + 1 )", "movf b + 1, 0, 1", "movlb high( c )", "addwfc c + 1, 0, 1",
          "movlb high( a + 1 )", "movwf a + 1, 1", "movlw 15", "movlb high( b )", "andwf b, 0, 1",
          "movlb high( a )", "movwf a, 1", "movlw 15", "movlb high( b )", "andwf b + 1, 0, 1",
          "movlb high( a + 1 )", "movwf a + 1, 1"}},
        {"or with a round constant, xor of banked and access", "g = n | 0x1200; n = g ^ n;", {891, 763},
         {"movf n, 0, 0", "movlb high( g )", "movwf g, 1", "movlw 18", "iorwf n + 1, 0, 0", "movlb high( g + 1 )",
          "movwf g + 1, 1", "movlb high( g )", "movf g, 0, 1", "xorwf n, 0, 0", "movwf n, 0",
          "movlb high( g + 1 )", "movf g + 1, 0, 1", "xorwf n + 1, 0, 0", "movwf n + 1, 0"}},
        {"increments of a computed word and of a parameter", "g = h + 1; n = x + 1;", {910, 890},
         {"movlb high( g )", "incf g, 1, 1", "movlw 0", "addwfc g + 1, 1, 1"}},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        const std::string source = std::string(kDeclarations) + "void f(int x) { " + u.body + " }";
        testrun::Result traced = compile(source, {"-p=Q8X4171", "-x"});
        ASSERT_EQ(traced.status, 0) << traced.out << traced.err;
        for (int rule : u.rules) {
            char mark[16];
            std::snprintf(mark, sizeof mark, "<%5d>", rule);
            EXPECT_NE(traced.out.find(mark), std::string::npos) << "rule " << rule << " not reached\n" << traced.out;
        }

        testrun::Result listed = compile(source, {"-p=Q8X4171", "-s"});
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        EXPECT_TRUE(fs::exists(dir_ / "u.o")) << "no object file";
        EXPECT_FALSE(fs::exists(dir_ / "u.err")) << testrun::slurp(dir_ / "u.err");
        std::vector<std::string> lines = listing(listed.out);
        auto hit = std::search(lines.begin(), lines.end(), u.code.begin(), u.code.end());
        EXPECT_NE(hit, lines.end()) << listed.out;
    }
}

}  // namespace
