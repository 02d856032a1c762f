// Whole C units through either compiler (penwick-extended unless a test
// names penwick-traditional): a fixture that gives each test its
// own temporary directory, writes the unit there as u.c, runs the compiler on
// it and reads the instruction lines of its code listing.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/listing_lines.h"
#include "shell/tests/run_capture.h"

namespace compiletest {

namespace fs = std::filesystem;

// One unit of a table: the C source, the rules reached while selecting its
// code and a run of its listing, in order.
struct Unit {
    const char* name;
    const char* source;
    std::vector<int> rules;         // reached while selecting the unit's code
    std::vector<std::string> code;  // a run of the function body's listing
};

// The unit's name in test output, not its bytes.
inline void PrintTo(const Unit& u, std::ostream* os) { *os << u.name; }

class UnitFixture : public ::testing::Test {
protected:
    // prefix names the test's temporary directory; with clearErrorFile each
    // compile also removes the error file an earlier run left behind.
    explicit UnitFixture(std::string prefix, bool clearErrorFile = false,
                         std::string compiler = "penwick-extended")
        : prefix_(std::move(prefix)), clearErrorFile_(clearErrorFile), compiler_(std::move(compiler)) {}

    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               (prefix_ + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    testrun::Result compile(const std::string& source, std::vector<std::string> args) {
        std::ofstream(dir_ / "u.c") << source << "\n";
        fs::remove(dir_ / "u.o");
        if (clearErrorFile_) fs::remove(dir_ / "u.err");
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/" + compiler_;
        args.insert(args.begin(), program);
        args.push_back("u.c");
        return testrun::run(program, args, dir_, {}, {"VRX_INCLUDE"});
    }

    static std::vector<std::string> listing(const std::string& out) { return listing::instructionLines(out); }
    static std::vector<std::string> extendedLines(const std::vector<std::string>& lines) {
        return listing::extendedLines(lines);
    }

    // Every unit of a table as the statements of one function: its source is
    // `head` (the declarations and the function's opening), the unit's
    // statements and `tail` (the closing brace).
    void expectBodiesCompile(const std::string& head, std::span<const Unit> units, const std::string& tail = " }") {
        for (const Unit& u : units) {
            SCOPED_TRACE(u.name);
            expectCompiles(head + u.source + tail, u.rules, u.code);
        }
    }

    // Compiles the unit twice: with the selection trace, which must name every
    // rule of `rules`, then with the code listing, which must hold `code` as
    // one run of lines (the body sits between the frame set-up and tear-down
    // that the function rules make). Both runs must succeed and write the
    // object file without an error file.
    void expectCompiles(const std::string& source, const std::vector<int>& rules,
                        const std::vector<std::string>& code, std::vector<std::string> options = {}) {
        // The listing shows what the rules emit: dead-code removal would drop
        // a store that a later statement of the unit overwrites, and
        // procedural abstraction would move repeated sequences elsewhere.
        options.push_back("-Od-");
        options.push_back("-Opa-");
        options.push_back("-p=Q8X4171");
        options.push_back("-x");
        testrun::Result traced = compile(source, options);
        ASSERT_EQ(traced.status, 0) << traced.out << traced.err;
        for (int rule : rules) {
            char mark[16];
            std::snprintf(mark, sizeof mark, "<%5d>", rule);
            EXPECT_NE(traced.out.find(mark), std::string::npos) << "rule " << rule << " not reached\n" << traced.out;
        }

        // The listing shows the selector's code: the optimiser's local
        // rewrites (bank selections, W tracking, copies, redundant stores)
        // would blur it.
        options.back() = "-s";
        for (const char* off : {"-On-", "-Ow-", "-Op-", "-Or-"}) options.insert(options.begin(), off);
        testrun::Result listed = compile(source, options);
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        EXPECT_TRUE(fs::exists(dir_ / "u.o")) << "no object file";
        EXPECT_FALSE(fs::exists(dir_ / "u.err")) << testrun::slurp(dir_ / "u.err");
        std::vector<std::string> lines = listing(listed.out);
        auto hit = std::search(lines.begin(), lines.end(), code.begin(), code.end());
        EXPECT_NE(hit, lines.end()) << listed.out;
        if (compiler_ == "penwick-traditional") {
            EXPECT_TRUE(extendedLines(lines).empty()) << listed.out;
        }
    }

    std::string prefix_;
    bool clearErrorFile_;
    std::string compiler_;
    fs::path dir_;
};

}  // namespace compiletest
