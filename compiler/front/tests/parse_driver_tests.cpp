// Runs penwick-extended (with brastel beside it) over small sources: the
// parse of the preprocessed file, the -l tree dump and syntax errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Runs the compiler as a separate process on a small source and checks its exit status, its
// printed text and the files it leaves. Each test gets its own scratch directory: a source is
// written there, the compiler is run on it by relative name, and the result is compared with that
// directory's contents. The process id and test name in the directory name keep parallel runs
// apart.
class CompilerParse : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("parse_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run with the same name, since a stale t.err or t.o
        // would upset the checks that they are absent.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // compiler starts.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    bool exists(const std::string& name) { return fs::exists(dir / name); }

    testrun::Result compile(std::vector<std::string> args) {
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
        // The program's own path goes first, as argv[0]; callers pass just options and file names.
        args.insert(args.begin(), program);
        return testrun::run(program, args, dir, {}, {"VRX_INCLUDE"});
    }

    fs::path dir;
};

TEST_F(CompilerParse, ListingOptionPrintsTheSyntaxTree) {
    write("t.c",
          "typedef unsigned char byte;\n"
          "static byte table[4] = {1, 2, 3, 4};\n"
          "int add(int a, int b) { return a + b * 2; }\n"
          "void main(void)\n"
          "{\n"
          "    int i;\n"
          "    for (i = 0; i < 4; i++)\n"
          "        if (table[i] == 3) break;\n"
          "    _asm\n"
          "    again:\n"
          "        movlw 5\n"
          "        bra again\n"
          "    _endasm\n"
          "}\n");
    testrun::Result r = compile({"-l", "t.c"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"H_DEFLST", "H_FUNCT", "H_RETURN", "H_FORPRE", "H_ILIST", "H_ASM", "H_BREAK"}) {
        EXPECT_NE(r.out.find(name), std::string::npos) << name << "\n" << r.out;
    }
    // Each dump line: file, line in four columns, then the node indented by depth.
    EXPECT_NE(r.out.find("/t.c:   3:             H_FUNCT\n"), std::string::npos) << r.out;
    EXPECT_FALSE(exists("t.err"));
}

TEST_F(CompilerParse, SyntaxErrorIsReportedOnScreenAndInTheErrorFile) {
    write("t.c", "int x;\nint y\nint z;\n");
    testrun::Result r = compile({"t.c"});
    const std::string path = fs::weakly_canonical(dir / "t.c").string();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(path + ":3:Error [1100] syntax error\n"), std::string::npos) << r.out;
    std::ifstream err(dir / "t.err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Error[1100] " + path + " 3 : syntax error\n"), std::string::npos) << text;
    EXPECT_FALSE(exists("t.o"));
}

TEST_F(CompilerParse, ErrorsOfTheParserActionsCount) {
    write("t.c", "int x = {};\ntypedef int T = 1;\nint f(int) { }\n");
    testrun::Result r = compile({"t.c"});
    // The exit status is the error count: one from each of the three source lines, so parsing must
    // carry on after the first two.
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("[1221] empty initializer list detected"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[1220] initializer detected in typedef declaration of 'T'"), std::string::npos);
    EXPECT_NE(r.out.find("[1154] parameter 1 in 'f' must have a name"), std::string::npos);
}

}  // namespace
