// Whole programs compiled with the optimiser's local passes switched on and
// off one at a time (bank selections -On, W tracking -Ow, copy propagation
// -Op, redundant stores -Or) and all together: every build must leave the
// values C gives (the corpus units run the same way in
// corpus_run_tests). The code listing shows the bank selections and W
// loads the passes remove.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// One build variant: the name only labels failures, while the args go into the compiler command
// line as they stand.
struct Switches {
    const char* name;
    // Empty means that no pass is switched off; each switch with a trailing minus turns one pass
    // off.
    std::vector<std::string> args;
};

// The table is built on the first call and lives until the process ends, so the reference may be
// kept.
const std::vector<Switches>& switchSets() {
    static const std::vector<Switches> sets = {
        {"all on", {}},
        {"-On-", {"-On-"}},
        {"-Ow-", {"-Ow-"}},
        {"-Op-", {"-Op-"}},
        {"-Or-", {"-Or-"}},
        {"all four off", {"-On-", "-Ow-", "-Op-", "-Or-"}},
    };
    return sets;
}

// Each entry gives a program and the values its globals must hold when it stops, as symbol, size
// in bytes and value. A value wider than a byte is written with the lowest address in the lowest
// byte: arr[i] = i over eight bytes reads 0x0706050403020100.
const std::vector<progrun::Program>& programs() {
    // Expected values follow from C alone and must not depend on a switch. In "copies of copies",
    // b and c become 7, a becomes 1, c = 7 + 7 = 14, d = 14 and c = 14 + 1 = 15; a pass that still
    // took b for a copy of a after a = 1 would give c = 8 at the fourth step.
    static const std::vector<progrun::Program> table = {
        {"masking and or-ing banked bytes",
         "unsigned char t = 0x5A, b = 0x30, c;\nvoid main(void) { c = t & 0x0F; c = c | b; }\n", "c", 1, 0x3A},
        {"one constant stored three times",
         "unsigned char p, q, r;\nvoid main(void) { p = 5; q = 5; r = 5; p += q; }\n",
         {{"p", 1, 10}, {"q", 1, 5}, {"r", 1, 5}}},
        {"copies of copies",
         "unsigned char a = 7, b, c, d;\n"
         "void main(void) { b = a; c = b; a = 1; c = c + b; d = c; c = d + a; }\n",
         {{"a", 1, 1}, {"b", 1, 7}, {"c", 1, 15}, {"d", 1, 14}}},
        {"a constant return and a call in tail position",
         "unsigned char k(void) { return 9; }\nunsigned char g(unsigned char a) { return a + 1; }\n"
         "unsigned char h(unsigned char a) { return g(a); }\nunsigned char r, s;\n"
         "void main(void) { r = k(); s = h(r); }\n",
         {{"r", 1, 9}, {"s", 1, 10}}},
        {"a loop over banked bytes",
         "unsigned char i, s, arr[8];\n"
         "void main(void) { for (i = 0; i < 8; i++) { arr[i] = i; s += i; } }\n",
         {{"s", 1, 28}, {"arr", 8, 0x0706050403020100}}},
        {"branches on zero",
         "unsigned char x = 0, y = 3, z, w;\n"
         "void main(void) { if (x) z = 1; else z = 2; if (y) z += 10; w = y; if (!w) z = 0; }\n",
         {{"z", 1, 12}, {"w", 1, 3}}},
        {"volatile reads stay",
         "volatile unsigned char v = 3; unsigned char w, u;\n"
         "void main(void) { w = v; u = v; w += v; v = w; v = w; }\n",
         {{"w", 1, 6}, {"u", 1, 3}, {"v", 1, 6}}},
        {"a store through a pointer ends what is known",
         "unsigned char a = 1, b; unsigned char *p = &a;\n"
         "void main(void) { b = a; *p = 5; b = b + a; }\n",
         {{"a", 1, 5}, {"b", 1, 6}}},
        {"16-bit values and locals",
         "unsigned int u = 300, v; int m = -5;\n"
         "int f(int a, int b) { int t; t = a; t = t + b; return t; }\n"
         "void main(void) { v = u + u; v = v - 1; m = f(m, 20); }\n",
         {{"v", 2, 599}, {"m", 2, 15}}},
        {"bytes in two sections",
         "#pragma udata one\nunsigned char a1 = 0, a2;\n#pragma udata two\nunsigned char b1, b2;\n"
         "#pragma udata\nvoid main(void) { a1 = 3; b1 = 4; a2 = a1; b2 = b1; a1 = b2; b1 = a2; }\n",
         {{"a1", 1, 4}, {"a2", 1, 3}, {"b1", 1, 3}, {"b2", 1, 4}}},
    };
    return table;
}

// Six switch sets times ten programs make 60 separate compile, link and simulate runs, so a new
// entry in either table multiplies the work.
TEST(LocalPassesRun, ProgramsComputeTheSameWithEachPassOnAndOff) {
    for (const Switches& s : switchSets()) {
        for (const progrun::Program& p : programs()) {
            // A failure in this round prints the switch set and the whole source, which tells the
            // failing pair apart from the others.
            SCOPED_TRACE(std::string(s.name) + ": " + p.name + "\n" + p.source);
            progrun::Options options;
            options.compilerArgs = s.args;
            const progrun::Run r = progrun::runC(p.source, options);
            // A run that failed has no values worth comparing, so this ends the whole test and the
            // remaining pairs are not tried.
            ASSERT_TRUE(r.ok) << r.why;
            progrun::expectValues(r, p.values);
        }
    }
}

// ---- What the passes remove, in the code listing ----------------------------

class LocalPassesListing : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time apart. Clearing first drops
    // what an earlier process with the same id may have left behind.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("optlocal" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The listed lines of function `fn`.
    std::vector<std::string> listing(const std::string& source, std::vector<std::string> args, const std::string& fn) {
        // The stream is a temporary, destroyed at the end of this statement, so the source is
        // flushed and closed before the compiler opens it.
        std::ofstream(dir_ / "u.c") << source;
        const std::string path = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
        // The path and fixed arguments go in front of the caller's switches and the source name
        // comes last. The relative name u.c works because the tool runs in dir_.
        args.insert(args.begin(), {path, "-p", "Q8X4171", "-s"});
        args.push_back("u.c");
        testrun::Result r = testrun::run(path, args, dir_);
        // A fatal assertion can't be used in a function that returns a value, so a failed compile
        // is recorded here and the scan still runs.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            // Both marker lines are kept in the result. The match is on a substring, so fn should
            // not be the beginning of another listed function's name.
            if (line.find("OC_BFUNCT: " + fn) != std::string::npos) inside = true;
            if (inside) lines.push_back(line);
            if (line.find("OC_EFUNCT: " + fn) != std::string::npos) break;
        }
        // Empty when the function's opening marker was never found.
        return lines;
    }
    // Counts matching lines, not occurrences, and matches substrings: "movlw 5" would also count
    // "movlw 55".
    static int count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }

    fs::path dir_;
};

TEST_F(LocalPassesListing, SecondBankSelectionGoesWithOnPlusAndStaysWithOnMinus) {
    const std::string source = "unsigned char t, b, c;\nvoid main(void) { c = t & 0x0F; c = c | b; }\n";
    // Redundant-store removal would also take the second selection, and
    // dead-code removal the first store: both are off here so that the
    // banking switch alone decides.
    std::vector<std::string> on = listing(source, {"-Or-", "-Od-"}, "main");
    std::vector<std::string> off = listing(source, {"-Or-", "-Od-", "-On-"}, "main");
    // What follows the first store to c: its bank again, or already the
    // next instruction.
    auto after_store = [](const std::vector<std::string>& lines) {
        // Writing the bound as i + 1 keeps lines[i + 1] in range and also copes with an empty
        // listing, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].find("movwf c, 1") != std::string::npos) return lines[i + 1];
        // This text holds no "movlb", so a listing without the store fails the check on the build
        // with the pass off.
        return std::string("no store to c");
    };
    EXPECT_NE(after_store(off).find("movlb high( c )"), std::string::npos) << ::testing::PrintToString(off);
    EXPECT_EQ(after_store(on).find("movlb"), std::string::npos) << ::testing::PrintToString(on);
    // The total must drop as well, which rules out a selection that was merely moved elsewhere in
    // main.
    EXPECT_LT(count(on, "movlb"), count(off, "movlb"));
}

TEST_F(LocalPassesListing, WTrackingRemovesALoadOfTheValueWAlreadyHolds) {
    const std::string source = "unsigned char p, q;\nvoid main(void) { p = 5; q = 5; }\n";
    std::vector<std::string> on = listing(source, {"-Or-"}, "main");
    // Both builds carry -Or-, so W tracking is the only difference between them.
    std::vector<std::string> off = listing(source, {"-Or-", "-Ow-"}, "main");
    // Without tracking, each of the two stores loads its own 5. With it, W still holds 5 after the
    // store to p, so one load serves both.
    EXPECT_EQ(count(off, "movlw 5"), 2) << ::testing::PrintToString(off);
    EXPECT_EQ(count(on, "movlw 5"), 1) << ::testing::PrintToString(on);
}

}  // namespace
