#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/spawn.h"
#include "preprocessor/mcpp_diagnostics.h"

namespace fs = std::filesystem;

namespace {

// Macro expansion may add blanks around replaced text; compare without them.
std::string noBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

TEST(TranslateDiagnostics, LibraryMessagesBecomeNumberedMessages) {
    // Source lines the translation may consult, by line number.
    std::map<int, std::string> source = {
        {1, "#endif"}, {2, "#if (1"}, {3, "#define A 2"}, {4, "#define f(a,a) a"},
        {5, "x = M(1,"}, {6, "#ifdef"},
    };
    auto reader = [&](const std::string&, int line) { return source.count(line) ? source[line] : std::string(); };
    struct Case {
        std::string library;
        int number;
        std::string text;
    };
    const Case cases[] = {
        {"t.c:7: error: #error stop here now", 1099, "stop here now"},
        {"t.c:7: error: #error", 1099, ""},
        {"t.c:9: warning: End of input with unterminated comment, terminated the comment", 1021,
         "unterminated comment"},
        {"t.c:9: error: End of input within macro call started at line 5", 1032,
         "')' expected in expansion of macro 'M'"},
        {"t.c:8: error: Less than necessary 2 argument(s) in macro call \"M(1)\"", 1024,
         "macro 'M' expects 2 arguments, but only 1 found"},
        {"t.c:8: error: Less than necessary 3 argument(s) in macro call \"F(g(1, 2), 3)\"", 1024,
         "macro 'F' expects 3 arguments, but only 2 found"},
        {"t.c:8: error: Unterminated header name <a.h, skipped the line", 1025, "missing '>' in header name"},
        {"t.c:8: error: Unterminated header name \"a.h, skipped the line", 1025, "missing '\"' in header name"},
        {"dir:x/t.c:8: fatal error: More than 256 nesting of #include", 1000, "More than 256 nesting of #include"},
        {"t.c:8: error: Not a header name \"foo\"", 1026, "malformed #include directive"},
        {"t.c:8: error: Can't open include file \"nothere.h\"", 1027, "unable to locate 'nothere.h'"},
        {"t.c:1: error: Not in a #if (#ifdef) section", 1028, "#endif without matching #if"},
        {"t.c:2: error: Missing \")\"", 1029, "malformed expression in '#if'"},
        {"t.c:6: error: No argument", 1030, "identifier expected in #ifdef"},
        {"t.c:3: warning: The macro is redefined", 1034, "previous definition of macro 'A' does not agree"},
        {"t.c:4: error: Duplicate parameter name \"a\"", 1037, "duplicate parameter name 'a' in macro 'f'"},
        {"t.c:8: error: Unknown #directive \"foo\"", 1000, "Unknown #directive \"foo\""},
    };
    for (const Case& c : cases) {
        auto result = brastel::translateDiagnostics(c.library + "\n", reader);
        ASSERT_EQ(result.size(), 1u) << c.library;
        EXPECT_EQ(result[0].number, c.number) << c.library;
        EXPECT_EQ(result[0].text, c.text) << c.library;
    }
}

TEST(TranslateDiagnostics, OtherWarningsAndContextLinesAreDropped) {
    auto none = [](const std::string&, int) { return std::string(); };
    auto result = brastel::translateDiagnostics(
        "t.c:0: warning: Unknown encoding: C.UTF-8\n    int x;\nt.c:4: error: Division by zero\n1 error in preprocessor.\n",
        none);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].line, 4);
    EXPECT_EQ(result[0].file, "t.c");
}

TEST(TranslateDiagnostics, OutputForms) {
    brastel::Diagnostic d{"dir/t.c", 3, 1021, "unterminated comment"};
    std::string full = platform::fullPath("dir/t.c");
    EXPECT_EQ(brastel::screenLine(d), full + ":3:Error [1021] unterminated comment");
    EXPECT_EQ(brastel::errorFileLine(d), "Error[1021] " + full + " 3 : unterminated comment");
}

// Runs the real program in a scratch directory.
class Brastel : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brastel_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "inc");
        fs::create_directories(dir / "env");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    platform::SpawnResult run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"brastel"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The child runs in the scratch directory through relative names only
        // where the test says so; pass full paths otherwise.
        return platform::spawnWait(std::string(TOOLCHAIN_BIN_DIR) + "/brastel", args);
    }
    std::string p(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(Brastel, PreprocessesWithIncludesDefinesAndPredefinedMacros) {
    write("inc/a.h", "#define FROM_A 1\n");
    write("env/b.h", "#define FROM_ENV 2\n");
    write("t.c",
          "#include \"a.h\"\n#include <b.h>\n#pragma config WDT = OFF\n"
          "int a = FROM_A + FROM_ENV + X;\n"
          "#if defined(__Q8X) && defined(__DEV1) && defined(__SMALL__) && defined(__EXTENDED18__)\nint predefined;\n#endif\n"
          "#ifdef __linux__\nint host;\n#endif\n");
    auto r = run({"--include", p("inc"), "--define", "X=3", "-o", p("t.i"), "-e", p("t.err"), p("t.c"),
                  "--diagnostic-level=2", "-d__Q8X", "-d__DEV1", "-d__SMALL__", "-d__EXTENDED18__", "-i", p("env")});
    ASSERT_TRUE(r.succeeded()) << r.exitCode;
    std::string out = read("t.i");
    EXPECT_NE(out.find("#line 1 \"" + p("t.c") + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("#pragma config WDT = OFF"), std::string::npos) << out;
    EXPECT_NE(noBlanks(out).find("inta=1+2+3;"), std::string::npos) << out;
    EXPECT_NE(out.find("int predefined;"), std::string::npos) << out;
    EXPECT_EQ(out.find("int host;"), std::string::npos) << "no host macros";
    EXPECT_FALSE(fs::exists(dir / "t.err"));
}

TEST_F(Brastel, ErrorsGoToTheErrorFileAndFail) {
    struct Case {
        std::string source;
        std::string expected;  // error-file line after the path
    };
    const Case cases[] = {
        {"int a;\n#error stop here now\n", " 2 : stop here now\n"},
        {"int a;\n/* never closed\nint b;\n", " 3 : unterminated comment\n"},
        {"#include <stdio.h>\n", " 1 : unable to locate 'stdio.h'\n"},
    };
    const int numbers[] = {1099, 1021, 1027};
    for (size_t i = 0; i < std::size(cases); ++i) {
        write("e.c", cases[i].source);
        write("e.err", "earlier line\n");  // the preprocessor appends
        write("e.i", "stale\n");
        auto r = run({"-o", p("e.i"), "-e", p("e.err"), p("e.c"), "--diagnostic-level=2"});
        EXPECT_TRUE(r.started);
        EXPECT_NE(r.exitCode, 0) << cases[i].source;
        EXPECT_EQ(read("e.err"), "earlier line\nError[" + std::to_string(numbers[i]) + "] " + p("e.c") +
                                     cases[i].expected);
        EXPECT_FALSE(fs::exists(dir / "e.i")) << "no output of a failed run";
    }
}

TEST_F(Brastel, ArgumentsWithBlanksAndQuotesStayWhole) {
    write("my dir.h", "#define Q \"a b\"\n");
    write("t \"q\".c", "#include \"my dir.h\"\nchar* s = Q;\n");
    auto r = run({"-o", p("out put.i"), "-e", p("e.err"), p("t \"q\".c")});
    ASSERT_TRUE(r.succeeded());
    EXPECT_NE(noBlanks(read("out put.i")).find("char*s=\"ab\";"), std::string::npos) << read("out put.i");
}

TEST_F(Brastel, UsageErrorsAndSecondSource) {
    EXPECT_EQ(run({"-o", p("x.i"), p("t.c")}).exitCode, 2);
    write("a.c", "int a;\n");
    write("b.c", "int b;\n");
    auto r = run({"-o", p("x.i"), "-e", p("x.err"), p("a.c"), p("b.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(read("x.err").find("Error[1033]"), std::string::npos);
}

}  // namespace
