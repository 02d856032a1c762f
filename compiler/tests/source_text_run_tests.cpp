// The source text as the compiler reads it after the preprocessor: string
// escapes of the dialect reach the scanner as written and give their bytes
// in the running program; the listing and the object's line records name
// the source lines of a program whose layout moves lines (a header, comments
// over lines, a macro call over lines).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"
#include "objfile/Coff.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

TEST(SourceText, DialectEscapesGiveTheirBytesInTheRunningProgram) {
    const std::string source =
        "#define M 1\n"
        "char s[] = \"\\e\\E\\^A\\^z\\x41\\x4142\\101\\q\\\"\\\\\\'\\?\\a\\b\\f\\n\\r\\t\\v\\A\\N\";\n"
        "char t[] = \"\\e M /* c */ // \\?\";\n"
        "#define S(x) #x\n"
        "char u[] = S(\"\\e\\^a\");\n"
        "void main(void) { }\n";
    progrun::Run run = progrun::runC(source);
    ASSERT_TRUE(run.ok) << run.why;
    const std::vector<uint8_t> s = {27, 27, 1, 26, 0x41, 0x14, '2', 'A', 'q', '"', '\\', '\'', '?',
                                    7,  8,  12, 10, 13, 9, 11, 7, 10, 0};
    EXPECT_EQ(run.bytes("s", s.size()), s);
    const std::string t = "\x1b M /* c */ // ?";
    std::vector<uint8_t> tb(t.begin(), t.end());
    tb.push_back(0);
    EXPECT_EQ(run.bytes("t", tb.size()), tb);
    // # keeps the literal's text: the string of the literal "\e\^a".
    const std::string u = "\"\\e\\^a\"";
    std::vector<uint8_t> ub(u.begin(), u.end());
    ub.push_back(0);
    EXPECT_EQ(run.bytes("u", ub.size()), ub);
}

// A macro that expands to nothing between two operators leaves two of
// them: a minus and a negation, not a decrement; a plus and a unary plus.
TEST(SourceText, EmptyExpansionBetweenOperatorsLeavesBothInTheRunningProgram) {
    const std::string source =
        "#define NOTHING\n"
        "#define TRACE(x)\n"
        "int x, y = 5, z, w = 3;\n"
        "void main(void) { x = -NOTHING-y; z = w +TRACE(w)+ 2; }\n";
    progrun::Run run = progrun::runC(source);
    ASSERT_TRUE(run.ok) << run.why;
    EXPECT_EQ(run.get<int16_t>("x"), 5);
    EXPECT_EQ(run.get<int16_t>("y"), 5);
    EXPECT_EQ(run.get<int16_t>("z"), 5);
}

class SourceLines : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("source_text_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "inc");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SourceLines, ListingAndObjectLineRecordsNameTheSourceLines) {
    std::ofstream(dir / "inc/types.h") << "#ifndef TYPES_H\n#define TYPES_H\ntypedef unsigned char u8;\n"
                                          "#define ADD(a, b) \\\n    ((a) + (b))\n#endif\n";
    std::ofstream(dir / "main.c") << "#include \"types.h\"\n"    // 1
                                     "/* the\n"                  // 2
                                     " * program\n"              // 3
                                     " */\n"                     // 4
                                     "#define LIMIT 0b1000\n"    // 5
                                     "static u8 count; // n\n"   // 6
                                     "#if 0\n\n#endif\n"         // 7-9
                                     "void main(void)\n"         // 10
                                     "{\n"                       // 11
                                     "    while (count <\\\n"    // 12
                                     "           LIMIT) {\n"     // 13
                                     "        count = ADD(count,\n"  // 14
                                     "                    1);\n"     // 15
                                     "    }\n"                   // 16
                                     "}\n";                      // 17
    for (const char* compiler : {"penwick-extended", "penwick-traditional"}) {
        SCOPED_TRACE(compiler);
        std::string bin = std::string(TOOLCHAIN_BIN_DIR) + "/" + compiler;
        testrun::Result r = testrun::run(bin, {bin, "-s", "-I", "inc", "main.c"}, dir, {}, {"VRX_INCLUDE"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::set<int> listed;
        std::regex line(R"(^ *\d+\( *(\d+)\): )");
        std::istringstream out(r.out);
        for (std::string l; std::getline(out, l);) {
            std::smatch m;
            if (std::regex_search(l, m, line)) listed.insert(std::stoi(m[1]));
        }
        // The function's first line, both lines of the condition, both of the
        // call spread over lines, the function's end.
        EXPECT_EQ(listed, (std::set<int>{10, 12, 13, 14, 15, 17})) << r.out;
        auto coff = Coff::make((dir / "main.o").string());
        ASSERT_TRUE(coff);
        std::set<int> recorded;
        for (const auto& [section, lines] : coff->cLineInfo)
            for (const coff_lineno& l : lines) recorded.insert(l.l_lnno);
        EXPECT_EQ(recorded, (std::set<int>{12, 13, 14, 15, 17})) << r.out;
    }
}

// __FILE__ in a header's macro names the file where the macro is used, as
// __FILE__ written there does, before and after #line: the running program
// finds the strings equal.
TEST_F(SourceLines, FileNameFromAHeadersMacroIsTheFileOfUse) {
    std::ofstream(dir / "inc/where.h") << "#define WHERE __FILE__\n#define AT(s) char s[] = __FILE__\n";
    const std::string source =
        "#include \"where.h\"\n"
        "char a[] = WHERE;\n"
        "char b[] = __FILE__;\n"
        "int sized[sizeof(WHERE) == sizeof(__FILE__) ? 1 : -1];\n"
        "#line 50 \"renamed.c\"\n"
        "char c[] = WHERE;\n"
        "char d[] = __FILE__;\n"
        "AT(e);\n"
        "int same_ab, same_cd, same_at, length_a;\n"
        "static int equal(const char *x, const char *y) {\n"
        "    while (*x && *x == *y) { ++x; ++y; }\n"
        "    return *x == *y;\n"
        "}\n"
        "void main(void) {\n"
        "    same_ab = sizeof(a) == sizeof(b) && equal(a, b);\n"
        "    same_cd = sizeof(c) == sizeof(d) && equal(c, d);\n"
        "    same_at = sizeof(e) == sizeof(d) && equal(e, d);\n"
        "    length_a = sizeof(a);\n"
        "}\n";
    progrun::Options options;
    options.compilerArgs = {"-I=" + (dir / "inc").string()};
    progrun::Run run = progrun::runC(source, options);
    ASSERT_TRUE(run.ok) << run.why;
    EXPECT_EQ(run.get<int16_t>("same_ab"), 1);
    EXPECT_EQ(run.get<int16_t>("same_cd"), 1);
    EXPECT_EQ(run.get<int16_t>("same_at"), 1);
    // The source's own name, not the header's.
    const int16_t length = run.get<int16_t>("length_a");
    ASSERT_GE(length, 4);
    const std::vector<uint8_t> a = run.bytes("a", static_cast<size_t>(length));
    EXPECT_EQ(std::string(a.end() - 5, a.end()), std::string("/u.c", 5));
    const std::vector<uint8_t> c = run.bytes("c", 10);
    EXPECT_EQ(std::string(c.begin(), c.end()), std::string("renamed.c", 10));
}

// The token after a call that expands to nothing, first on the line after
// an #include, is reported on its own line of the source, not on the
// header's last line.
TEST_F(SourceLines, ErrorAfterAnEmptyExpansionNamesItsOwnFileAndLine) {
    std::ofstream(dir / "h.h") << "int h1;\n\n\nint h4;\n";
    std::ofstream(dir / "main.c") << "#define TRACE(x)\n#include \"h.h\"\nTRACE()undeclared;\nvoid main(void) { }\n";
    const std::string main = (dir / "main.c").string();
    for (const char* compiler : {"penwick-extended", "penwick-traditional"}) {
        SCOPED_TRACE(compiler);
        std::string bin = std::string(TOOLCHAIN_BIN_DIR) + "/" + compiler;
        testrun::Result r = testrun::run(bin, {bin, "main.c"}, dir, {}, {"VRX_INCLUDE"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(main + ":3:Error [1100] syntax error"), std::string::npos) << r.out;
        std::ifstream in(dir / "main.err");
        std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(err, "Error[1100] " + main + " 3 : syntax error\n");
    }
}

}  // namespace
