#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/spawn.h"
#include "shell/tests/run_capture.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/tests/token_lines.h"

namespace fs = std::filesystem;

namespace {

// The scanner's view of an output: one entry per source line that holds
// tokens, "file:line: token token ...".
std::vector<std::string> tokenLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string file;
    long line = -1;
    for (const tokenlines::Token& t : tokenlines::tokens(out)) {
        if (t.file != file || t.line != line) lines.push_back(t.file + ":" + std::to_string(t.line) + ":");
        file = t.file;
        line = t.line;
        lines.back() += " " + t.text;
    }
    return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(TranslateDiagnostics, OutputForms) {
    brastel::Diagnostic d{"dir/t.c", 3, 1021, "unterminated comment"};
    std::string full = platform::fullPath("dir/t.c");
    EXPECT_EQ(brastel::screenLine(d), full + ":3:Error [1021] unterminated comment");
    EXPECT_EQ(brastel::errorFileLine(d), "Error[1021] " + full + " 3 : unterminated comment");
    d.warning = true;
    EXPECT_EQ(brastel::screenLine(d), full + ":3:Warning [1021] unterminated comment");
    EXPECT_EQ(brastel::errorFileLine(d), "Warning[1021] " + full + " 3 : unterminated comment");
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
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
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
          "int a = FROM_A + /* a comment */ FROM_ENV + X; // and another\n"
          "#if defined(__Q8X) && defined(__DEV1) && defined(__SMALL__) && defined(__EXTENDED18__)\nint predefined;\n#endif\n"
          "#ifdef __linux__\nint host;\n#endif\n");
    auto r = run({"--include", p("inc"), "--define", "X=3", "-o", p("t.i"), "-e", p("t.err"), p("t.c"),
                  "--diagnostic-level=2", "-d__Q8X", "-d__DEV1", "-d__SMALL__", "-d__EXTENDED18__", "-i", p("env")});
    ASSERT_TRUE(r.succeeded()) << r.exitCode;
    std::string out = read("t.i");
    EXPECT_NE(out.find("#line 1 \"" + p("t.c") + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("#pragma config WDT = OFF"), std::string::npos) << out;
    std::vector<std::string> lines = tokenLines(out);
    std::string t = p("t.c");
    EXPECT_TRUE(holds(lines, t + ":3: #pragma config WDT = OFF")) << joined(lines);
    EXPECT_TRUE(holds(lines, t + ":4: int a = 1 + 2 + 3 ;")) << joined(lines);
    EXPECT_TRUE(holds(lines, t + ":6: int predefined ;")) << joined(lines);
    EXPECT_NE(out.find("int predefined;"), std::string::npos) << out;
    EXPECT_EQ(out.find("comment"), std::string::npos) << "comments never reach the scanner";
    EXPECT_EQ(out.find("another"), std::string::npos);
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
    EXPECT_TRUE(holds(tokenLines(read("out put.i")), p("t \"q\".c") + ":2: char * s = \"a b\" ;")) << read("out put.i");
}

TEST_F(Brastel, UsageErrorsAndSecondSource) {
    EXPECT_EQ(run({"-o", p("x.i"), p("t.c")}).exitCode, 2);
    write("a.c", "int a;\n");
    write("b.c", "int b;\n");
    auto r = run({"-o", p("x.i"), "-e", p("x.err"), p("a.c"), p("b.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(read("x.err").find("Error[1033]"), std::string::npos);
}

// Real sources and the numbered message each draws: one message, at the
// right line, and no output.
TEST_F(Brastel, EngineFaultsGetTheirNumbers) {
    struct Case {
        std::string source;
        int line;
        int number;
        std::string text;
    };
    const Case cases[] = {
        {"int a;\n   #error indented\n", 2, 1099, "indented"},
        {"int a;\n/* open\nint b;\n", 3, 1021, "unterminated comment"},
        // What an open comment swallows never reaches the engine as a directive.
        {"\n/*\x04#pragma", 2, 1021, "unterminated comment"},
        // A character the engine refuses before a #pragma with nothing after it.
        {"#if 0\n#else\n#endif\n\x0e#pragma\n", 4, 1099, "invalid character '\\016' in input stream"},
        {"#define F(a,b) a\nint x = F(1);\n", 2, 1024, "macro 'F' expects 2 arguments, but only 1 found"},
        {"#define F(a,b) a\nint x = F(1,\n", 2, 1032, "')' expected in expansion of macro 'F'"},
        {"#include nothere\n", 1, 1026, "malformed #include directive"},
        {"int a;\n#endif\n", 2, 1028, "#endif without matching #if"},
        {"#if (1\nint a;\n#endif\n", 1, 1029, "malformed expression in '#if'"},
        {"#if 1/0\nint a;\n#endif\n", 1, 1029, "malformed expression in '#if'"},
        {"#if 0\n#elif 2 +\n#endif\n", 2, 1029, "malformed expression in '#elif'"},
        {"#ifdef\n#endif\n", 1, 1030, "identifier expected in #ifdef"},
        {"#if defined(X\n#endif\n", 1, 1031, "')' expected in 'defined'"},
        {"#define A 1\n#define A 2\n", 2, 1034, "previous definition of macro 'A' does not agree"},
        {"#define 3 x\n", 1, 1035, "expecting macro name, received '3' instead"},
        {"#define F(a\n", 1, 1036, "syntax error in macro argument list, expecting ')'"},
        {"#define F(a,a) a\n", 1, 1037, "duplicate parameter name 'a' in macro 'F'"},
        {"#define F(a,) a\n", 1, 1038, "syntax error in macro argument list"},
        {"int a;\n#define G(x) #y\n", 2, 1041, "# operator requires a parameter name as operand"},
        {"#define G(x) x #\n", 1, 1041, "# operator requires a parameter name as operand"},
        {"#foo\n", 1, 1099, "unknown directive '#foo'"},
        {"int a;\n#ifdefX\n", 2, 1099, "unknown directive '#ifdefX'"},
        {"#  endifY\n", 1, 1099, "unknown directive '#endifY'"},
        {"#if 1\nint a;\n", 2, 1099, "#if without matching #endif"},
        {"#line 0\n", 1, 1099, "#line number must be between 1 and 2147483647"},
        {"#line 2147483648\n", 1, 1099, "#line number must be between 1 and 2147483647"},
        {"#define __LINE__ 5\n", 1, 1099, "predefined macro '__LINE__' cannot be redefined"},
        {"#undef __FILE__\n", 1, 1099, "predefined macro '__FILE__' cannot be undefined"},
        {"#undef X Y\n", 1, 1099, "unexpected text after #undef X"},
        {"#ifndef 3\n#endif\n", 1, 1035, "expecting macro name, received '3' instead"},
        {"#define F(x) x\nint a = F(1,2);\n", 2, 1099, "macro 'F' expects 1 arguments, but 2 found"},
        {"#define F(x,y) x\nint a = F();\n", 2, 1024, "macro 'F' expects 2 arguments, but only 1 found"},
        {"#define F(x) x\n#if F(1\n#endif\n", 2, 1032, "')' expected in expansion of macro 'F'"},
        {"#define A x ##\n", 1, 1099, "'##' cannot appear at either end of a macro replacement"},
        {"#define P(a,b) a ## b\nint x = P(+,/);\n", 2, 1099, "'##' does not give a valid token: '+' and '/'"},
        {"#include <a.h\n", 1, 1026, "malformed #include directive"},
        {"#if 1\n#else\n#else\n#endif\n", 3, 1028, "#else without matching #if"},
        {"#if 1\n#else\n#elif 1\n#endif\n", 3, 1028, "#elif without matching #if"},
        {"#line x\n", 1, 1099, "malformed #line directive"},
        {"#line 5 x\n", 1, 1099, "#line file name must be a string literal"},
        {"int a;\n_Pragma\n", 2, 1099, "malformed _Pragma operator"},
        {"#if ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1\n#endif\n", 1, 1029, "malformed expression in '#if'"},
    };
    for (const Case& c : cases) {
        write("e.c", c.source);
        fs::remove(dir / "e.err");
        auto r = run({"-o", p("e.i"), "-e", p("e.err"), p("e.c")});
        EXPECT_EQ(r.exitCode, 1) << c.source;
        EXPECT_EQ(read("e.err"), "Error[" + std::to_string(c.number) + "] " + p("e.c") + " " + std::to_string(c.line) +
                                     " : " + c.text + "\n")
            << c.source;
        EXPECT_FALSE(fs::exists(dir / "e.i"));
    }
}

// A call whose '(' comes from an object-like macro's replacement takes the
// rest of its arguments from the source after it, up to its ')', but never
// past the end of the file it opens in.
TEST_F(Brastel, CallOpenedByAReplacementEndsInItsFile) {
    write("o.h", "#define f(a) [a]\n#define h f(~\nint x = h\n");
    struct Case {
        std::string source, file;
        int line;
    };
    const Case cases[] = {
        {"#include \"o.h\"\n5);\n", "o.h", 3},
        {"#define f(a) [a]\n#define h f(~\nint x = h 5\n;\n", "e.c", 3},
    };
    for (const Case& c : cases) {
        write("e.c", c.source);
        fs::remove(dir / "e.err");
        auto r = run({"-o", p("e.i"), "-e", p("e.err"), p("e.c")});
        EXPECT_EQ(r.exitCode, 1) << c.source;
        EXPECT_EQ(read("e.err"), "Error[1032] " + p(c.file) + " " + std::to_string(c.line) +
                                     " : ')' expected in expansion of macro 'h'\n")
            << c.source;
        EXPECT_FALSE(fs::exists(dir / "e.i"));
    }
}

TEST_F(Brastel, StringizingAParameterIsNoFault) {
    write("s.c", "#define S(x) # x\n#define T(x, ...) #__VA_ARGS__ #x\n#define O # ## x\nchar *s = S(a), *t = T(b, c);\n");
    auto r = run({"-o", p("s.i"), "-e", p("s.err"), p("s.c")});
    EXPECT_EQ(r.exitCode, 0) << read("s.err");
    EXPECT_NE(read("s.i").find("char *s = \"a\", *t = \"c\" \"b\";"), std::string::npos) << read("s.i");
}

// A macro that expands to nothing leaves its neighbours two tokens, with
// the blank before its name between them, and each on its own line and in
// its own file: never one token read back (a pre-decrement from two
// minuses), a string of the argument without its blank, or a token moved to
// the line before or into the header included before it.
TEST_F(Brastel, EmptyExpansionKeepsItsNeighboursApartAndOnTheirLines) {
    write("h.h", "int h;\n\n\nint last = 0 NOTHING\n");
    const std::string macros = "#define NOTHING\n#define TRACE(x)\n#define S(x) #x\n#define XS(x) S(x)\n";
    struct Case {
        std::string body;                  // after the macros, from line 5
        std::vector<std::string> lines;    // of e.c unless named
    };
    const Case cases[] = {
        {"x = -NOTHING-y;\n", {"e.c:5: x = - - y ;"}},
        {"a +TRACE(a)+ b; r TRACE(0)s; 1 .TRACE(0)5; 1 .NOTHING 5;\n", {"e.c:5: a + + b ; r s ; 1 . 5 ; 1 . 5 ;"}},
        {"L TRACE()\"s\" /TRACE()/ /TRACE()* <NOTHING<= #NOTHING# 1e TRACE()+5\n",
         {"e.c:5: L \"s\" / / / * < <= # # 1e + 5"}},
        {"XS(a TRACE(0)b) XS(a NOTHING b) XS(-NOTHING-) XS(-NOTHING TRACE(0)-)\n",
         {"e.c:5: \"a b\" \"a b\" \"--\" \"- -\""}},
        {"int a;\nTRACE();\nNOTHING;\nTRACE(1\n)b;\n", {"e.c:5: int a ;", "e.c:6: ;", "e.c:7: ;", "e.c:9: b ;"}},
        {"#include \"h.h\"\nTRACE()undeclared;\n", {"h.h:1: int h ;", "h.h:4: int last = 0", "e.c:6: undeclared ;"}},
        {"#include \"h.h\"\nNOTHING-1;\n", {"h.h:1: int h ;", "h.h:4: int last = 0", "e.c:6: - 1 ;"}},
    };
    for (const Case& c : cases) {
        write("e.c", macros + c.body);
        auto r = run({"-o", p("e.i"), "-e", p("e.err"), p("e.c")});
        ASSERT_EQ(r.exitCode, 0) << read("e.err");
        std::vector<std::string> want;
        for (const std::string& l : c.lines) want.push_back(p(l.substr(0, l.find(':'))) + l.substr(l.find(':')));
        EXPECT_EQ(joined(tokenLines(read("e.i"))), joined(want)) << c.body << read("e.i");
    }
}

// The word the lexer puts where it kept a run of plain text aside is a
// word a source may hold too: it passes through as any other word.
TEST_F(Brastel, SourceWordSpelledAsTheRunMarkerPassesThrough) {
    write("w.c", "int a;\n_asm\n movlw __brastel_run\nint b = 1 + __brastel_run; int c;\n");
    auto r = run({"-o", p("w.i"), "-e", p("w.err"), p("w.c")});
    EXPECT_EQ(r.exitCode, 0) << read("w.err");
    std::string out = read("w.i");
    EXPECT_NE(out.find("movlw __brastel_run"), std::string::npos) << out;
    EXPECT_NE(out.find("int b = 1 + __brastel_run; int c;"), std::string::npos) << out;
}

// Line markers as other preprocessors write them name the line and file as
// #line does; the flags after the name do not matter.
TEST_F(Brastel, LineMarkersAreReadAsLineDirectives) {
    write("m.c", "int a;\n# 40 \"gen.c\" 1 3\nint b = __LINE__;\n#  7\nint c = __LINE__;\n#define M 1 \\\n# 9\nint d;\n");
    auto r = run({"-o", p("m.i"), "-e", p("m.err"), p("m.c")});
    ASSERT_EQ(r.exitCode, 0) << read("m.err");
    std::string out = read("m.i");
    EXPECT_NE(out.find("#line 40 \"gen.c\"\nint b = 40;"), std::string::npos) << out;
    EXPECT_NE(out.find("int c = 7;"), std::string::npos) << out;
    EXPECT_EQ(out.find("# 40"), std::string::npos) << out;
}

// A file name holding a quote gets it escaped, which the compiler's scanner
// reads back as the name; a backslash is a path character and stays.
TEST_F(Brastel, LineNamesEscapeQuotesAndBackslashes) {
    write("q\"u\\te.c", "int a;\n");
    auto r = run({"-o", p("q.i"), "-e", p("q.err"), p("q\"u\\te.c")});
    ASSERT_EQ(r.exitCode, 0) << read("q.err");
    std::string dirName = dir.string();
    EXPECT_NE(read("q.i").find("#line 1 \"" + dirName + "/q\\\"u\\te.c\""), std::string::npos) << read("q.i");
}

// A #if whose expression is malformed opens no block in the engine: its own
// #endif draws no second message, but a stray one elsewhere still does.
TEST_F(Brastel, OneMessagePerFaultyConditional) {
    write("c.c", "int a;\n#endif\n#if (1\nint b;\n#endif\n#endif\n");
    auto r = run({"-o", p("c.i"), "-e", p("c.err"), p("c.c")});
    EXPECT_EQ(r.exitCode, 1);
    std::string f = p("c.c");
    EXPECT_EQ(read("c.err"), "Error[1028] " + f + " 2 : #endif without matching #if\nError[1029] " + f +
                                 " 3 : malformed expression in '#if'\nError[1028] " + f +
                                 " 6 : #endif without matching #if\n");
}

TEST_F(Brastel, NulByteFailsTheRunAndTheRestOfTheLineIsStillRead) {
    write("n.c", std::string("char b; \0 char c = 1;\nint d;\n", 29));
    auto r = run({"-o", p("n.i"), "-e", p("n.err"), p("n.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("n.err"), "Error[1099] " + p("n.c") + " 1 : NUL character in the source\n");
    EXPECT_FALSE(fs::exists(dir / "n.i"));
    // In a header too, at each inclusion (the second one is not read from
    // the disk again).
    write("inc/n.h", std::string("int \0 h;\n", 9));
    write("m.c", "#include \"n.h\"\n#include <n.h>\n");
    r = run({"--include", p("inc"), "-o", p("m.i"), "-e", p("m.err"), p("m.c")});
    EXPECT_EQ(r.exitCode, 1);
    const std::string nul = "Error[1099] " + p("inc/n.h") + " 1 : NUL character in the source\n";
    EXPECT_EQ(read("m.err"), nul + nul);
}

TEST_F(Brastel, UnreadableSourceFailsNamingTheFile) {
    fs::create_directories(dir / "d.c");  // a directory cannot be read, not even by root
    auto r = run({"-o", p("d.i"), "-e", p("d.err"), p("d.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("d.err"), "Error[1099] " + p("d.c") + " 0 : unable to read '" + p("d.c") + "': it exists and is not a regular file\n");
    EXPECT_FALSE(fs::exists(dir / "d.i"));
    r = run({"-o", p("x.i"), "-e", p("x.err"), p("missing.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(read("x.err").find("unable to read '" + p("missing.c") + "': No such file or directory"), std::string::npos);
    if (::geteuid() != 0) {  // root reads a file of mode 000
        write("u.c", "int u;\n");
        fs::permissions(dir / "u.c", fs::perms::none);
        r = run({"-o", p("u.i"), "-e", p("u.err"), p("u.c")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(read("u.err").find("unable to read '" + p("u.c") + "': Permission denied"), std::string::npos);
    }
}

// An output that cannot be written fails the run with the reason: a name
// that is no regular file (/dev/full, left as it is), a folder that is a
// plain file, and, where permissions hold (not for root), a folder without
// write permission.
TEST_F(Brastel, UnwritableOutputFailsNamingTheReason) {
    write("w.c", "int w;\n");
    write("plain", "a file, not a folder\n");
    struct Case {
        std::string output;
        std::string reason;
    };
    fs::create_directories(dir / "folder");
    std::vector<Case> cases = {
        {p("folder"), "it exists and is not a regular file"},
        {p("plain/w.i"), "cannot create a file in '" + p("plain") + "': Not a directory"},
    };
    // A device that takes nothing (a node like /dev/full, made here) is
    // written into, and the write fails with its reason.
    if (::mknod(p("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0)
        cases.push_back({p("full"), "No space left on device"});
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({p("locked/w.i"), "cannot create a file in '" + p("locked") + "': Permission denied"});
    }
    for (const Case& c : cases) {
        testrun::Result r = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel",
                                         {"brastel", "-o", c.output, "-e", p("w.err"), p("w.c")}, dir);
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.err, "brastel: cannot write '" + c.output + "': " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(dir / "w.err")) << "not a diagnostic of the source";
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(read("plain"), "a file, not a folder\n");
    std::error_code ec;
    fs::permissions(dir / "locked", fs::perms::owner_all, ec);  // so that TearDown removes it
}

// "name" is looked for beside the includer first; every #line names the
// file by a path that exists from the directory brastel (and the compiler)
// runs in.
TEST_F(Brastel, HeadersBesideASourceInAnotherDirectory) {
    write("sub/src2.c", "#include \"e.h\"\nint s = E;\n");
    write("sub/e.h", "#include \"deeper/f.h\"\n#define E F\nint in_e;\n");
    fs::create_directories(dir / "sub/deeper");
    write("sub/deeper/f.h", "#include \"g.h\"\n#define F G\nint in_f;\n");
    write("sub/deeper/g.h", "#define G 7\nint in_g;\n");
    write("e.h", "#error the wrong e.h\n");
    testrun::Result r = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel",
                                     {"brastel", "-o", "s.i", "-e", "s.err", "sub/src2.c"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string out = read("s.i");
    for (const char* name : {"sub/src2.c", "sub/e.h", "sub/deeper/f.h", "sub/deeper/g.h"})
        EXPECT_NE(out.find("\"" + p(name) + "\""), std::string::npos) << name << "\n" << out;
    std::string::size_type at = 0;
    while ((at = out.find("#line ", at)) != std::string::npos) {
        auto open = out.find('"', at), close = out.find('"', open + 1);
        std::string name = out.substr(open + 1, close - open - 1);
        EXPECT_TRUE(fs::exists(name)) << name;
        at = close;
    }
    EXPECT_NE(out.find("#line 2 \"" + p("sub/deeper/g.h") + "\"\nint in_g;"), std::string::npos) << out;
    EXPECT_NE(out.find("#line 2 \"" + p("sub/src2.c") + "\"\nint s = 7;"), std::string::npos) << out;

    write("sub/e.h", "int e = undefined_macro(;\n#error in e.h\n");
    r = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel", {"brastel", "-o", "s.i", "-e", "s.err", "sub/src2.c"},
                     dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("s.err"), "Error[1099] " + p("sub/e.h") + " 2 : in e.h\n");
}

// Plain #define lines and the same definitions written with comments (read
// another way) agree: redefining a macro with the other form is no fault, and
// the replacement is the same.
TEST_F(Brastel, PlainAndCommentedDefinitionsAgree) {
    write("t.c",
          "#define A   (x) + 1   \n"
          "#define A (x) + 1 /* the same */\n"
          "#define F( a , b )  a ## b + a   \n"
          "#define F(a,b) a ## b + a // the same\n"
          "#define E\n"
          "#define E /* empty */\n"
          "#define G(x)x\n"
          "#define G(x) /* no blank */ x\n"
          "#define S(x) # x\n"
          "#define S(x) /**/ # x\n"
          "int v = A + F(p, q) + G(1) E;\n"
          "char *s = S( a  +  b );\n"
          "#define A (x)+1\n");
    auto r = run({"-o", p("t.i"), "-e", p("t.err"), p("t.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("t.err"), "Error[1034] " + p("t.c") + " 13 : previous definition of macro 'A' does not agree\n");
    write("t.c", read("t.c").substr(0, read("t.c").rfind("#define")));
    r = run({"-o", p("t.i"), "-e", p("t.err"), p("t.c")});
    ASSERT_EQ(r.exitCode, 0) << read("t.err");
    std::vector<std::string> lines = tokenLines(read("t.i"));
    EXPECT_TRUE(holds(lines, p("t.c") + ":11: int v = ( x ) + 1 + pq + p + 1 ;")) << joined(lines);
    EXPECT_TRUE(holds(lines, p("t.c") + ":12: char * s = \"a + b\" ;")) << joined(lines);
}

// A header reached through the include path, beside the source and through
// a longer path is one file: skipped again only while its guard holds.
TEST_F(Brastel, HeaderReachedByThreeNamesIsSkippedOnlyWhileItsGuardHolds) {
    struct Case {
        const char* header;
        const char* between;  // source lines between the second and third inclusion
        const char* line;     // a line of the header
        int times;            // in the output
    };
    const Case cases[] = {
        {"/* guarded */\n#ifndef H_H\n#define H_H\nint once;\n#endif\n", "", "int once;", 1},
        {"#ifndef H_H\n#define H_H\nint inside;\n#endif\nint after;\n", "", "int after;", 3},
        {"#ifndef H_H\nint unguarded;\n#endif\n", "", "int unguarded;", 3},
        {"#ifndef H_H\n#define H_H\nint again;\n#endif\n", "#undef H_H\n", "int again;", 2},
    };
    for (const Case& c : cases) {
        write("inc/h.h", c.header);
        write("t.c", std::string("#include <h.h>\n#include \"inc/h.h\"\n") + c.between + "#include \"inc/../inc/h.h\"\n");
        testrun::Result r = testrun::run(std::string(TOOLCHAIN_BIN_DIR) + "/brastel",
                                         {"brastel", "--include", "inc", "-o", "t.i", "-e", "t.err", "t.c"}, dir);
        ASSERT_EQ(r.status, 0) << c.header << r.out << read("t.err");
        std::string out = read("t.i");
        int times = 0;
        for (size_t at = out.find(c.line); at != std::string::npos; at = out.find(c.line, at + 1)) ++times;
        EXPECT_EQ(times, c.times) << c.header << "\n" << out;
        EXPECT_EQ(out.find("inc/../"), std::string::npos) << "one name for the file\n" << out;
    }
}

// No silent cut at a long line, a large #line value or deep nesting; a
// recursive include and a runaway macro end with a message.
TEST_F(Brastel, EngineLimits) {
    std::string longLine = "int v = 0";
    for (int i = 0; i < 100000; ++i) longLine += " + " + std::to_string(i % 10);
    write("l.c", longLine + ";\n#line 2147483646\nint a;\nint b;\n");
    auto r = run({"-o", p("l.i"), "-e", p("l.err"), p("l.c")});
    ASSERT_EQ(r.exitCode, 0);
    std::string out = read("l.i");
    EXPECT_NE(out.find(longLine + ";"), std::string::npos);
    EXPECT_NE(out.find("int b;"), std::string::npos);
    EXPECT_EQ(out.find("#line 2147483648"), std::string::npos);

    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "#if " + std::to_string(i + 1) + "\n";
    deep += "int inner;\n";
    for (int i = 0; i < 3000; ++i) deep += "#endif\n";
    write("d.c", deep);
    r = run({"-o", p("d.i"), "-e", p("d.err"), p("d.c")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(read("d.i").find("int inner;"), std::string::npos);

    write("self.h", "#include \"self.h\"\n");
    write("s.c", "#include \"self.h\"\n");
    r = run({"-o", p("s.i"), "-e", p("s.err"), p("s.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(read("s.err").find("Error[1099] " + p("self.h") + " 1 : #include nested deeper than 200 levels"),
              std::string::npos)
        << read("s.err");

    std::string bomb = "#define M0 x x\n";
    for (int i = 1; i <= 40; ++i)
        bomb += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
    write("b.c", bomb + "int y = 1;\nM40\n");
    r = run({"-o", p("b.i"), "-e", p("b.err"), p("b.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(read("b.err").find(" 43 : expansion of macro '"), std::string::npos) << read("b.err");
    EXPECT_FALSE(fs::exists(dir / "b.i"));
}

// Calls nested in arguments count against the limit of nested calls only
// where the arguments are replaced: an argument a macro never uses (or only
// pastes or stringizes) holds any number of calls, and past the limit the
// run is refused at the line of the chain's first name.
TEST_F(Brastel, NestedCallsCountWhereArgumentsAreReplaced) {
    struct Case {
        const char* define;
        const char* open;   // one level: its name, '(' and what stands before the inner level
        const char* close;  // what follows the inner level
        int levels;
        bool refused;
        const char* output;  // in the output when not refused
    };
    const Case cases[] = {
        {"#define F(x) x", "F(", ")", 10000, false, "int y = 1;"},
        {"#define F(x) x", "F(", ")", 10001, true, nullptr},
        {"#define F(x) x", "F( (", ") )", 10001, true, nullptr},
        {"#define G(x) 0", "G(", ")", 20000, false, "int y = 0;"},
        {"#define V(a, ...) a", "V(0,", ")", 20000, false, "int y = 0;"},
        {"#define V(a, ...) __VA_ARGS__", "V(0, 2,", ")", 10001, true, nullptr},
        {"#define P(a, b) a b", "P(2,", ")", 10001, true, nullptr},
        {"#define C(a, b) a\n#define O C", "O(", ", 2)", 10001, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.define) + " " + c.open + " " + std::to_string(c.levels));
        std::string text = std::string(c.define) + "\nint y = ";
        for (int i = 0; i < c.levels; ++i) text += c.open;
        text += "1";
        for (int i = 0; i < c.levels; ++i) text += c.close;
        text += ";\n";
        write("n.c", text);
        fs::remove(dir / "n.err");
        auto r = run({"-o", p("n.i"), "-e", p("n.err"), p("n.c")});
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 1);
            const std::string define = c.define;
            const std::string at = " " + std::to_string(std::count(define.begin(), define.end(), '\n') + 2) +
                                   " : expansion of macro '" + c.open[0] + "' exceeds the preprocessor's limit";
            EXPECT_NE(read("n.err").find(at), std::string::npos) << read("n.err");
        } else {
            ASSERT_EQ(r.exitCode, 0) << read("n.err");
            EXPECT_NE(read("n.i").find(c.output), std::string::npos);
        }
    }
}

// "#pragma once" holds for the file whatever name reaches it (here a hard
// link), and is not passed on: the compiler does not know it.
TEST_F(Brastel, PragmaOnceHoldsForTheFileUnderAnyName) {
    write("inc/o.h", "#pragma once\nstruct s { int a; };\n");
    fs::create_hard_link(dir / "inc/o.h", dir / "inc/link.h");
    write("t.c", "#include \"inc/o.h\"\n#include <o.h>\n#include \"inc/link.h\"\nint a;\n");
    auto r = run({"--include", p("inc"), "-o", p("t.i"), "-e", p("t.err"), p("t.c")});
    ASSERT_EQ(r.exitCode, 0) << read("t.err");
    std::string out = read("t.i");
    EXPECT_EQ(out.find("struct"), out.rfind("struct")) << out;
    EXPECT_NE(out.find("struct"), std::string::npos) << out;
    EXPECT_EQ(out.find("once"), std::string::npos) << out;
}

// _Pragma becomes the pragma line the scanner reads; the text after it
// keeps its line.
TEST_F(Brastel, PragmaOperatorBecomesAPragmaLine) {
    write("p.c", "int a;\n#define CFG(x) _Pragma(#x)\nint b; CFG(config WDT = OFF) int c;\nint d;\n");
    auto r = run({"-o", p("p.i"), "-e", p("p.err"), p("p.c")});
    ASSERT_EQ(r.exitCode, 0);
    std::string out = read("p.i");
    EXPECT_NE(out.find("\n#pragma config WDT = OFF\n#line 3 \"" + p("p.c") + "\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("int d;"), std::string::npos);
}

// Byte-order marks, the forms of "once", and directives C refuses: each
// input gives its message at its line, or its output, and the run ends by
// its own exit, never by a signal.
TEST_F(Brastel, FileStartsOnceAndDirectiveFaults) {
    const std::string bom = "\xEF\xBB\xBF";
    // Over the size from which a file is mapped; blank lines, so that the
    // output stays small. With a '?', the text is a copy the reader made.
    const std::string blanks(70000, '\n');
    const std::string big = bom + "#ifndef BIG_H\n#define BIG_H\nint big;\n" + blanks + "#endif\n";
    const std::string bigCopied = bom + "#ifndef BIG_H\n#define BIG_H\nint big; /* ? */\n" + blanks + "#endif\n";
    const std::string twice = "#include \"h.h\"\n#include \"h.h\"\nint a;\n";
    const std::string vaArgs = "'__VA_ARGS__' can appear only in the replacement of a variadic macro";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // the first is the source
        int number;            // of the message; 0: the run succeeds
        int line;              // of the message
        std::string expected;  // the message's text, or the output's token lines
        bool warning = false;  // the message is a warning: the run succeeds all the same
    };
    const Case cases[] = {
        {"mark before a header's guard", {{"t.c", twice}, {"h.h", bom + "#ifndef H_H\n#define H_H\nint h;\n#endif\n"}},
         0, 0, "h.h:3: int h ;\nt.c:3: int a ;\n"},
        {"mark before the source's first directive", {{"t.c", bom + "#define A 1\nint a = A;\n"}}, 0, 0, "t.c:2: int a = 1 ;\n"},
        {"mark alone", {{"t.c", bom}}, 0, 0, ""},
        {"mark in a mapped header", {{"t.c", "#include \"big.h\"\n#include \"big.h\"\nint a;\n"}, {"big.h", big}},
         0, 0, "big.h:3: int big ;\nt.c:3: int a ;\n"},
        {"mark in a large header read as a copy", {{"t.c", "#include \"big.h\"\n#include \"big.h\"\nint a;\n"}, {"big.h", bigCopied}},
         0, 0, "big.h:3: int big ;\nt.c:3: int a ;\n"},
        {"mark in the middle of a line stays", {{"t.c", "int a;" + bom + "\n"}}, 0, 0, "t.c:1: int a ; \xEF \xBB \xBF\n"},
        {"_Pragma(\"once\")", {{"t.c", twice}, {"h.h", "_Pragma(\"once\")\nint h;\n"}}, 0, 0, "h.h:2: int h ;\nt.c:3: int a ;\n"},
        {"_Pragma(\"once\") from a macro", {{"t.c", "#define ONCE _Pragma(\"once\")\n" + twice}, {"h.h", "ONCE int h;\n"}},
         0, 0, "h.h:1: int h ;\nt.c:4: int a ;\n"},
        {"#pragma once with more after it", {{"t.c", twice}, {"h.h", "#pragma once extra ( words\nint h;\n"}},
         0, 0, "h.h:2: int h ;\nt.c:3: int a ;\n"},
        {"#pragma oncer is another pragma", {{"t.c", twice}, {"h.h", "#pragma oncer\nint h;\n"}},
         0, 0, "h.h:1: #pragma oncer\nh.h:2: int h ;\nh.h:1: #pragma oncer\nh.h:2: int h ;\nt.c:3: int a ;\n"},
        {"++ in #if", {{"t.c", "int a;\n#if 1 ++ 1 == 2\n#endif\n"}}, 1029, 2, "malformed expression in '#if'"},
        {"-- in #elif", {{"t.c", "#if 0\n#elif 1 -- 1 == 2\n#endif\n"}}, 1029, 2, "malformed expression in '#elif'"},
        {"two signs in #if", {{"t.c", "#if 1 + +1 == 2 && 1 - -1 == 2\nint a;\n#endif\n"}}, 0, 0, "t.c:2: int a ;\n"},
        {"hexadecimal escape too large", {{"t.c", "#if '\\x123' == 0x23\n#endif\n"}}, 1029, 1, "malformed expression in '#if'"},
        {"octal escape too large", {{"t.c", "#if '\\777'\n#endif\n"}}, 1029, 1, "malformed expression in '#if'"},
        {"escapes that fit", {{"t.c", "#if '\\xff' == -1 && '\\377' == -1 && L'\\x123' == 0x123\nint a;\n#endif\n"}},
         0, 0, "t.c:2: int a ;\n"},
        {"__VA_ARGS__ in a function-like macro without ...", {{"t.c", "#define F(a) a, __VA_ARGS__\n"}}, 1099, 1, vaArgs},
        {"__VA_ARGS__ in an object-like macro", {{"t.c", "int a;\n#define O __VA_ARGS__\n"}}, 1099, 2, vaArgs},
        {"__VA_ARGS__ as a parameter", {{"t.c", "#define F(__VA_ARGS__) 1\n"}}, 1099, 1, vaArgs},
        {"__VA_ARGS__ as a macro name", {{"t.c", "#define __VA_ARGS__ 1\n"}}, 1099, 1, vaArgs},
        {"__VA_ARGS__ in the text", {{"t.c", "int a;\nint b = __VA_ARGS__;\n"}}, 1099, 2, vaArgs},
        {"__VA_ARGS__ in #if", {{"t.c", "#if __VA_ARGS__\n#endif\n"}}, 1099, 1, vaArgs},
        {"__VA_ARGS__ in #undef", {{"t.c", "int a;\n#undef __VA_ARGS__\n"}}, 1099, 2, vaArgs},
        {"__VA_ARGS__ in a call's arguments", {{"t.c", "#define F(x) x\nint a = F(\n__VA_ARGS__);\n"}}, 1099, 2, vaArgs},
        {"__VA_ARGS__ in a variadic macro", {{"t.c", "#define V(a, ...) a(__VA_ARGS__)\nint b = V(f, 1, 2);\n"}},
         0, 0, "t.c:2: int b = f ( 1 , 2 ) ;\n"},
        // An argument that is never replaced still may not hold it.
        {"__VA_ARGS__ in an argument only stringized", {{"t.c", "#define S(x) #x\nint a;\nchar *s = S(__VA_ARGS__);\n"}},
         1099, 3, vaArgs},
        {"__VA_ARGS__ in an argument only pasted", {{"t.c", "#define P(x) a ## x\nint p = P(__VA_ARGS__);\n"}}, 1099, 2,
         vaArgs},
        {"__VA_ARGS__ in an argument left out", {{"t.c", "#define U(x) 1\nint u = U(\n__VA_ARGS__);\n"}}, 1099, 2, vaArgs},
        {"__VA_ARGS__ in a nested call's argument left out",
         {{"t.c", "#define U(x) 1\n#define V(...) __VA_ARGS__\nint u = V(U(__VA_ARGS__));\n"}}, 1099, 3, vaArgs},
        {"no argument for a variadic macro's second named parameter",
         {{"t.c", "#define V2(x, y, ...) x y __VA_ARGS__\nint v = V2();\n"}}, 1024, 2,
         "macro 'V2' expects 3 arguments, but only 1 found"},
        {"one argument for a variadic macro's two named parameters",
         {{"t.c", "#define V2(x, y, ...) x y __VA_ARGS__\nint v = V2(1);\n"}}, 1024, 2,
         "macro 'V2' expects 3 arguments, but only 1 found"},
        {"a variadic macro's named parameters given, the rest empty",
         {{"t.c", "#define V(x, ...) [x __VA_ARGS__]\n#define W(...) <__VA_ARGS__>\nint v = V(1) V(,) W();\n"}}, 0, 0,
         "t.c:3: int v = [ 1 ] [ ] < > ;\n"},
        {"#undef defined", {{"t.c", "int a;\n#undef defined\n"}}, 1099, 2, "predefined macro 'defined' cannot be undefined"},
        {"text after #include \"name\"", {{"t.c", "int a;\n#include \"h.h\" junk\n"}, {"h.h", "int h;\n"}}, 1099, 2,
         "unexpected text after #include", true},
        {"text after a macro's #include name",
         {{"t.c", "#define H \"h.h\"\n#include H junk\n"}, {"h.h", "int h;\n"}}, 1099, 2,
         "unexpected text after #include", true},
        {"a comment after #include \"name\"", {{"t.c", "#include \"h.h\" /* c */ // d\nint a;\n"}, {"h.h", "int h;\n"}},
         0, 0, "h.h:1: int h ;\nt.c:2: int a ;\n"},
        {"text after #line N \"name\"", {{"t.c", "int a;\n#line 5 \"w.c\" junk\nint b;\n"}}, 1099, 2,
         "unexpected text after #line", true},
        {"a line marker's flags", {{"t.c", "# 5 \"w.c\" 1 3\nint b;\n"}}, 0, 0, "w.c:5: int b ;\n"},
        {"text after #else", {{"t.c", "#if 1\n#else junk\n#endif\n"}}, 1099, 2, "unexpected text after #else", true},
        {"text after an #else that ends a group left out", {{"t.c", "#if 0\n#else junk\n#endif\n"}}, 1099, 2,
         "unexpected text after #else", true},
        {"text after #endif", {{"t.c", "#if 1\n#endif junk\n"}}, 1099, 2, "unexpected text after #endif", true},
        {"text after an #endif that ends a group left out", {{"t.c", "#if 0\n#endif junk\n"}}, 1099, 2,
         "unexpected text after #endif", true},
        {"comments after #else and #endif, text after one inside a group left out",
         {{"t.c", "#if 1\n#else /* c */\n#if 1\n#endif junk\n#endif // d\nint a;\n"}}, 0, 0, "t.c:6: int a ;\n"},
        {"wide #line name", {{"t.c", "#line 5 L\"w.c\"\n"}}, 1099, 1, "#line file name must be a string literal"},
        {"#include_next", {{"t.c", "int a;\n#include_next \"t.c\"\n"}}, 1099, 2, "unknown directive '#include_next'"},
        {"object-like paste that makes no token", {{"t.c", "#define BAD . ## x\nint a;\nint b = BAD;\n"}}, 1099, 3,
         "'##' does not give a valid token: '.' and 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, text] : c.files) write(name, text);
        fs::remove(dir / "t.i");
        fs::remove(dir / "t.err");
        auto r = run({"-o", p("t.i"), "-e", p("t.err"), p("t.c")});
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.signalled);
        EXPECT_LT(r.exitCode, 128);
        if (c.number != 0) {
            EXPECT_EQ(r.exitCode, c.warning ? 0 : 1);
            EXPECT_EQ(read("t.err"), (c.warning ? "Warning[" : "Error[") + std::to_string(c.number) + "] " + p("t.c") +
                                         " " + std::to_string(c.line) + " : " + c.expected + "\n");
            EXPECT_EQ(fs::exists(dir / "t.i"), c.warning);
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << read("t.err");
        std::string lines = joined(tokenLines(read("t.i")));
        const std::string prefix = dir.string() + "/";
        for (size_t at; (at = lines.find(prefix)) != std::string::npos;) lines.erase(at, prefix.size());
        EXPECT_EQ(lines, c.expected);
    }
}

// A lone carriage return is a blank, as the compiler's scanner reads it, not
// a line end: what follows one is on the same line, a "#pragma" after a
// line's leading blanks is still one, and every line keeps its number. A
// literal keeps its carriage return.
TEST_F(Brastel, LoneCarriageReturnIsABlank) {
    write("r.c", "\r#pragma\nint a;\r#pragma x\n// c\r#pragma\n#error e\r#pragma\nchar *s = \"\r\";\n");
    auto r = run({"-o", p("r.i"), "-e", p("r.err"), p("r.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(read("r.err"), "Error[1099] " + p("r.c") + " 4 : e #pragma\n");
    write("s.c", "\r #pragma list\nint a;\rint b = __LINE__;\nint c = __LINE__;\nchar *s = \"\r\";\n");
    r = run({"-o", p("s.i"), "-e", p("s.err"), p("s.c")});
    ASSERT_EQ(r.exitCode, 0) << read("s.err");
    std::string out = read("s.i");
    EXPECT_NE(out.find("#pragma list\n"), std::string::npos) << out;
    EXPECT_NE(out.find("int a; int b = 2;\nint c = 3;\nchar *s = \"\r\";"), std::string::npos) << out;
}

// A file large enough to be mapped rather than read gives what the same
// text read whole gives. Each case runs after an empty first line, then
// after a first line of one comment of 1 to 2 MB (in the header too, where
// there is one): its length puts the case's first byte at the start and at
// the end of a piece the reader looks through, and a '*' on the last byte
// of a piece of the comment's search.
TEST_F(Brastel, LargeFileReadsAsTheSameTextInFewBytes) {
    struct Case {
        const char* what;
        std::string source;
        std::string header;  // h.h, when not empty
    };
    const Case cases[] = {
        {"plain", "#define T(x) #x\nint a = __LINE__;\nchar *s = T(a  b);\n", ""},
        {"trigraphs", "?\?=define A ?\?( 1 ?\?)\nint x[] = A; char *q = \"?\?/\"\";\nint lo?\?/\nng;\n", ""},
        {"splices", "int lo\\\nng = __LINE__;\nchar *s = \"a\\\nb\";\n#define L 1 \\\n + 2\nint l = L;\n", ""},
        {"CRLF line ends", "int a;\r\nint b = __LINE__;\r\n", ""},
        {"lone CR", "int a;\rint b = __LINE__;\n\r#pragma x\n", ""},
        {"NUL byte", std::string("int a; \0 int b;\n", 16), ""},
        {"bytes over 0x7F", "char *s = \"\xe9\xff\x80\";\n", ""},
        {"no final newline", "int a = __LINE__;", ""},
        {"unclosed comment", "int a; /* open\n", ""},
        {"unclosed comment at the end", "int a; /* open", ""},
        {"unclosed literal at the end", "char *s = \"open", ""},
        {"header included twice", "#include \"h.h\"\n#include \"h.h\"\nint m = H;\n", "int h = __LINE__;\n#define H 2\n"},
    };
    // Comment lines of the lengths given, a '*' on the 1 MB + 1st byte.
    auto pad = [](size_t length) {
        std::string line = "/*" + std::string(length - 5, 'c') + "*/\n";
        line[(1 << 20) + 1] = '*';
        return line;
    };
    const std::string pads[] = {"\n", pad(1 << 21), pad((1 << 21) - 1), pad((1 << 20) + 4)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string wantOut, wantErr;
        int wantCode = -1;
        for (const std::string& first : pads) {
            SCOPED_TRACE(first.size());
            write("m.c", first + c.source);
            if (!c.header.empty()) write("h.h", first + c.header);
            fs::remove(dir / "m.i");
            fs::remove(dir / "m.err");
            auto r = run({"-o", p("m.i"), "-e", p("m.err"), p("m.c")});
            ASSERT_TRUE(r.started);
            if (wantCode < 0) {
                wantCode = r.exitCode;
                wantOut = read("m.i");
                wantErr = read("m.err");
                continue;
            }
            EXPECT_EQ(r.exitCode, wantCode);
            EXPECT_EQ(read("m.i"), wantOut);
            EXPECT_EQ(read("m.err"), wantErr);
        }
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

// The largest peak memory of the children waited for so far, in bytes.
long childPeakBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss * 1024L;
}

// Inputs at the stated limits and past them: each run ends with exit 0 or
// with the limit's message, never a signal, and its memory stays within ten
// times its input (beyond what an empty run takes).
TEST_F(Brastel, LimitsEndWithExitZeroOrTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> source;
        const char* message;  // in the error file when the run fails
    };
    // In order of size: the child's peak is the largest so far. (Under the
    // address checker, whose allocator pads every block, memory is not
    // measured.)
    const Case cases[] = {
        {"100,000 nested calls",
         [](std::ostream& o) {
             o << "#define F(x) x\nint y = ";
             for (int i = 0; i < 100000; ++i) o << "F(";
             o << "1";
             for (int i = 0; i < 100000; ++i) o << ")";
             o << ";\n";
         },
         "exceeds the preprocessor's limit"},
        {"a chain of 1,000,000 defines",
         [](std::ostream& o) {
             for (int i = 0; i < 1000000; ++i) o << "#define M" << i << " M" << i + 1 << "\n";
             o << "int x = M0;\n";
         },
         "exceeds the preprocessor's limit"},
        {"a comment line of 100 MB",
         [](std::ostream& o) {
             o << "int a; /*";
             std::string block(1 << 20, 'c');
             for (int i = 0; i < 100; ++i) o << block;
             o << "*/ int b;\n";
         },
         nullptr},
        {"a literal of 1 GB",
         [](std::ostream& o) {
             o << "char *s = \"";
             std::string block(1 << 20, 'a');
             for (int i = 0; i < 1024; ++i) o << block;
             o << "\";\n";
         },
         "token too long for the scanner's input buffer"},
    };
    write("empty.c", "\n");
    ASSERT_EQ(run({"-o", p("empty.i"), "-e", p("empty.err"), p("empty.c")}).exitCode, 0);
    const long baseline = childPeakBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(dir / "l.c", std::ios::binary);
            c.source(out);
        }
        const long input = static_cast<long>(fs::file_size(dir / "l.c"));
        fs::remove(dir / "l.err");
        auto r = run({"-o", p("l.i"), "-e", p("l.err"), p("l.c")});
        ASSERT_TRUE(r.started);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
        if (r.exitCode != 0) {
            ASSERT_NE(c.message, nullptr) << read("l.err");
            EXPECT_NE(read("l.err").find(c.message), std::string::npos) << read("l.err");
        }
#ifndef BRASTEL_TEST_UNDER_ASAN
        EXPECT_LE(childPeakBytes() - baseline, 10 * input) << childPeakBytes();
#else
        (void)baseline;
        (void)input;
#endif
        fs::remove(dir / "l.c");
        fs::remove(dir / "l.i");
    }
}

}  // namespace
