/*
 * Feeds short C and assembly texts to yylex and checks token codes, value words, error counts and
 * positions. Most tests go through scan_all, which scans a whole text and returns copies of the
 * tokens. Tests that need the position of each token, or that expect the scanner to stop, call
 * start_scanning and yylex themselves and finish with yyuninitparse. The scanner keeps its state
 * in globals such as yylval, yylineno and yyfilename, so a value must be read before the next
 * yylex call changes it. A test that sets dependent_file_list or scan_stop_hook puts it back to
 * null for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/front/cparse.h"
#include "compiler/front/front_support.h"
#include "compiler/front/type.h"
#include "front_test_util.h"
#include "platform/path.h"

using fronttest::SourceFile;

namespace {

// Holds a copy of what yylval had when the token was returned, since the next yylex call writes
// its own values there.
struct Token {
    int code;
    intptr_t w0;
    intptr_t w1;
    std::string text;  // heap text of word 1 where the token has one
};

// Scans the text until yylex returns 0, which marks the end and is not stored. Diagnostics printed
// meanwhile are captured and dropped, so a test sees errors only as the count it asks for through
// errors.
std::vector<Token> scan_all(const std::string& text, int* errors = nullptr) {
    SourceFile source(text);
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    std::vector<Token> tokens;
    for (int code = yylex(); code != 0; code = yylex()) {
        Token t{code, yylval.w[0], yylval.w[1], {}};
        // These four codes carry a pointer to NUL-terminated text in word 0. A string literal
        // carries a pointer and a length instead, because its bytes may include NUL.
        if (code == T_IDENTIFIER || code == T_ASM_LABEL || code == T_ASM_OPCODE || code == T_TYPEDEF_NAME) {
            t.text = reinterpret_cast<char*>(yylval.w[0]);
        } else if (code == T_STRING) {
            t.text.assign(reinterpret_cast<char*>(yylval.w[0]), static_cast<size_t>(yylval.w[1]));
        }
        tokens.push_back(t);
    }
    // The count is taken before yyuninitparse, so it does not depend on what the teardown does to
    // it.
    if (errors != nullptr) *errors = get_error_count();
    testing::internal::GetCapturedStdout();
    yyuninitparse();
    return tokens;
}

struct ConstantCase {
    const char* text;
    int kind;
    uint32_t value;
};

// googletest finds this by argument-dependent lookup and prints the source text of a failing case
// instead of its raw bytes.
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.text; }

class IntegerConstants : public testing::TestWithParam<ConstantCase> {};

// The size check shows that the whole text became one constant, and it also guards the indexing of
// tokens[0].
TEST_P(IntegerConstants, KindAndValue) {
    const ConstantCase& c = GetParam();
    auto tokens = scan_all(c.text);
    ASSERT_EQ(tokens.size(), 1u) << c.text;
    EXPECT_EQ(tokens[0].code, T_CONSTANT);
    EXPECT_EQ(tokens[0].w0, c.kind) << c.text;
    EXPECT_EQ(static_cast<uint32_t>(tokens[0].w1), c.value) << c.text;
}

// Kind depends on value, base and suffix. Decimal 127 has kind 0 and 128 moves to 2, while 0xFF
// and 0377, both 255, get kind 1. A value too large for 32 bits saturates: 99999999999 gives
// 0xFFFFFFFF. The text 08 is still one token, of value 0, and 'ab' keeps its first character only.
INSTANTIATE_TEST_SUITE_P(Scanner, IntegerConstants,
                         testing::Values(ConstantCase{"0x1FUL", 7, 0x1F}, ConstantCase{"255", 2, 255},
                                         ConstantCase{"0xFF", 1, 255}, ConstantCase{"0377", 1, 255},
                                         ConstantCase{"127", 0, 127}, ConstantCase{"128", 2, 128},
                                         ConstantCase{"8388608", 6, 8388608},
                                         ConstantCase{"4294967295", 6, 0xFFFFFFFFu},
                                         ConstantCase{"99999999999", 6, 0xFFFFFFFFu},
                                         ConstantCase{"65535U", 3, 65535}, ConstantCase{"5L", 6, 5},
                                         ConstantCase{"08", 0, 0}, ConstantCase{"0b101", 0, 5},
                                         ConstantCase{"0x80000000", 7, 0x80000000u},
                                         ConstantCase{"'\\n'", 1, 10}, ConstantCase{"'\\101'", 1, 65},
                                         ConstantCase{"'\\x41'", 1, 65}, ConstantCase{"'ab'", 1, 'a'},
                                         ConstantCase{"L'b'", 1, 'b'}, ConstantCase{"'\\''", 1, '\''}));

// The 2 is no binary digit, so 0b1 ends there with value 1 and the 2 is scanned as a constant of
// its own.
TEST(Scanner, BinaryConstantStopsAtItsDigits) {
    auto tokens = scan_all("0b12");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].w1, 1);
    EXPECT_EQ(tokens[1].w1, 2);
}

// An f suffix belongs to the constant but a u does not: 1e3u gives the constant 1000 and then the
// identifier u, hence its count of 2.
TEST(Scanner, FloatingConstantsAreSinglePrecision) {
    struct {
        const char* text;
        float value;
        size_t count;
    } cases[] = {{"1.5e3f", 1500.0f, 1}, {".5", 0.5f, 1}, {"5.", 5.0f, 1}, {"1e3u", 1000.0f, 2}, {"0.1", 0.1f, 1}};
    for (const auto& c : cases) {
        auto tokens = scan_all(c.text);
        ASSERT_EQ(tokens.size(), c.count) << c.text;
        EXPECT_EQ(tokens[0].code, T_FCONSTANT) << c.text;
        EXPECT_EQ(tokens[0].w0, CNST_FLOAT);
        // The bit patterns are compared, so there is no rounding tolerance: 0.1 must be exactly
        // the nearest float.
        EXPECT_EQ(static_cast<uint32_t>(tokens[0].w1), float_bits(c.value)) << c.text;
    }
    EXPECT_EQ(scan_all("1e3u")[1].text, "u");
}

// The bad escape still yields a constant, with value 0, so the parser gets its token after the
// error. Inside a string the same \e is accepted as byte 0x1b, as StringEscapes shows.
TEST(Scanner, UnknownCharacterEscapeIsAnError) {
    int errors = 0;
    auto tokens = scan_all("'\\e'", &errors);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].w1, 0);
    EXPECT_EQ(errors, 1);
}

// A hex escape takes up to three digits and keeps the low byte: \x4142 reads 0x414, stores 0x14
// and leaves the 2 as a plain character. An unknown escape such as \q just loses its backslash.
// \^A gives 1, but \^ right before the closing quote gives the caret itself and does not swallow
// the quote.
TEST(Scanner, StringEscapes) {
    struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"\"\\e\"", "\x1b"},
        {"\"\\^A\"", "\x01"},
        {"\"\\x41\"", "A"},
        {"\"\\x4142\"", std::string("\x14") + "2"},
        {"\"\\101\"", "A"},
        {"\"a\\qb\"", "aqb"},
        {"\"\\\"\\\\\"", "\"\\"},
        {"\"\\0x\"", std::string("\0x", 2)},
        {"\"\\^\"", "^"},
    };
    for (const auto& c : cases) {
        auto tokens = scan_all(c.text);
        ASSERT_EQ(tokens.size(), 1u) << c.text;
        EXPECT_EQ(tokens[0].code, T_STRING);
        EXPECT_EQ(tokens[0].text, c.bytes) << c.text;
        // Word 1 is the length after the escapes are replaced, which is what keeps the text with
        // \0 two bytes long.
        EXPECT_EQ(static_cast<size_t>(tokens[0].w1), c.bytes.size()) << c.text;
    }
}

TEST(Scanner, IdentifierColonOutsideAndInsideAssembly) {
    // Outside assembly the colon is a token of its own, so abc: gives two tokens, while a double
    // colon is read whole as T_SCOPE.
    auto outside = scan_all("abc: x abc::");
    ASSERT_EQ(outside.size(), 5u);
    EXPECT_EQ(outside[0].code, T_IDENTIFIER);
    EXPECT_EQ(outside[1].code, ':');
    EXPECT_EQ(outside[3].code, T_IDENTIFIER);
    EXPECT_EQ(outside[4].code, T_SCOPE);

    // Between _asm and _endasm a label takes its colon with it, so no ':' token appears. A name
    // that starts an instruction is an opcode, upper case included, while the loop after GOTO is
    // an operand and stays an identifier.
    auto inside = scan_all("_asm\nloop:\n movlw 5\n GOTO loop\n return\n_endasm");
    std::vector<int> codes;
    for (const auto& t : inside) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<int>{T_ASM, T_ASM_LABEL, T_ASM_OPCODE, T_CONSTANT, T_ASM_OPCODE, T_IDENTIFIER,
                                       T_ASM_OPCODE, T_ENDASM}));
    EXPECT_EQ(inside[1].text, "loop");
    EXPECT_EQ(inside[2].text, "movlw");
    EXPECT_EQ(inside[2].w1, 3);  // the mnemonic's own line
}

TEST(Scanner, KeywordsAndOperators) {
    // Seven items are written but six tokens come back: the lone backquote yields none, while '$'
    // is returned as its own character code.
    auto tokens = scan_all("while ram >>= ... -> $ `");
    std::vector<int> codes;
    for (const auto& t : tokens) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<int>{T_WHILE, T_RAM, T_SHRA, T_ELLIPSIS, T_ARROW, '$'}));
}

TEST(Scanner, LineDirectiveSetsPositionAndRecordsTheFileOnce) {
    list* files = list_create(sizeof(char*));
    // The scanner appends to this list, so it must be in place before scanning starts.
    dependent_file_list = files;
    SourceFile source("#line 12 \"a.c\"\nx\n# line 40 \"a.c\"\ny\n#line 7\nz\n");
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    std::vector<std::pair<int, std::string>> positions;
    for (int code = yylex(); code != 0; code = yylex()) positions.emplace_back(yylineno, yyfilename);
    testing::internal::GetCapturedStdout();
    yyuninitparse();
    EXPECT_EQ(positions, (std::vector<std::pair<int, std::string>>{{12, "a.c"}, {40, "a.c"}, {7, "a.c"}}));
    ASSERT_EQ(files->count, 1u);
    EXPECT_EQ(std::string(*static_cast<char**>(list_first(files))), platform::fullPath("a.c"));
    EXPECT_EQ(get_error_count(), 0);
    // The list stores char pointers, so the callback gets the address of a slot and has to
    // dereference it to free the string.
    list_free(files, [](void* e) { front_free(*static_cast<char**>(e)); });
    // Without this the next scan that records a file would append to the freed list.
    dependent_file_list = nullptr;
}

TEST(Scanner, MalformedLineDirectives) {
    int errors = 0;
    auto tokens = scan_all("#line x\n", &errors);
    EXPECT_EQ(errors, 1);  // 1016, then x reaches the parser
    ASSERT_EQ(tokens.size(), 0u);
    // Each scan counts its errors from zero, so this expects 1 again and not 2.
    tokens = scan_all("#line 5 \"f.c\" junk\nq\n", &errors);
    EXPECT_EQ(errors, 1);  // 1020
    // A very long file name is simply taken.
    std::string longname(1000, 'n');
    tokens = scan_all("#line 3 \"" + longname + "\"\nq\n", &errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(yyfilename, longname);
}

TEST(Scanner, LineAndFileMacros) {
    auto tokens = scan_all("\n\n__LINE__ __FILE__");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].w0, 0);
    EXPECT_EQ(tokens[0].w1, 3);
    EXPECT_EQ(tokens[1].text, "t.c");
}

TEST(Scanner, FileNameWithNulBytesKeepsItsLength) {
    // A #line name may hold a NUL byte; __FILE__ then carries all its bytes,
    // and a second #line that takes __FILE__ as its name reads them all.
    std::string text("#line3\"\0c\"\n__FILE__\n#line4__FILE__\nq\n", 37);
    // The text was built with its length of 37, as a plain C string would have ended at the NUL
    // inside the name. It also shows that #line needs no blank before the number or the name.
    int errors = 0;
    auto tokens = scan_all(text, &errors);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].code, T_STRING);
    EXPECT_EQ(tokens[0].text, std::string("\0c", 2));
    EXPECT_EQ(yyfilename, std::string("\0c", 2));
    EXPECT_EQ(errors, 0);
}

TEST(Scanner, RawNewlinesInLiteralsAdvanceTheLine) {
    SourceFile source("\"a\nb\" x");
    fronttest::start_scanning(source);
    EXPECT_EQ(yylex(), T_STRING);
    EXPECT_EQ(yylex(), T_IDENTIFIER);
    EXPECT_EQ(yylineno, 2);
    yyuninitparse();
}

// Only the ends are trimmed: the blank inside "ab c" stays, and a text of nothing but blanks
// becomes empty.
TEST(Scanner, Strstrip) {
    char a[] = "  ab c \t\n";
    EXPECT_STREQ(strstrip(a), "ab c");
    char b[] = "    ";
    EXPECT_STREQ(strstrip(b), "");
}

}  // namespace

namespace {

struct stopped {
    std::string message;
};
// Throwing leaves yylex by unwinding, so control never returns to the scanner at the point where
// it gave up.
[[noreturn]] void throw_stop(const char* message) { throw stopped{message}; }

TEST(Scanner, OverlongTokenStopsTheScanner) {
    scan_stop_hook = throw_stop;
    std::string text = "\"" + std::string(SCAN_TOKEN_LIMIT + 10, 'a') + "\"";
    SourceFile source(text);
    fronttest::start_scanning(source);
    EXPECT_THROW(yylex(), stopped);
    // The exception left the scanner in the middle of a token, so it is torn down here before
    // scan_all starts it again.
    yyuninitparse();
    scan_stop_hook = nullptr;
    // Just below the limit is fine.
    auto tokens = scan_all("\"" + std::string(SCAN_TOKEN_LIMIT - 10, 'a') + "\"");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text.size(), static_cast<size_t>(SCAN_TOKEN_LIMIT - 10));
}

// The refusal comes before the token is read whole: the scanner restarts a
// token after every read, so reading on would take time that grows with the
// square of the token's length.
TEST(Scanner, OverlongTokenIsRefusedEarly) {
    scan_stop_hook = throw_stop;
    // One identifier, one string without a closing quote and one number, each ten times the limit,
    // so the refusal is checked for all three kinds of token.
    for (char c : {'a', '"', '1'}) {
        std::string text(10 * SCAN_TOKEN_LIMIT, c == '"' ? 'a' : c);
        if (c == '"') text[0] = '"';
        SourceFile source(text);
        fronttest::start_scanning(source);
        try {
            yylex();
            ADD_FAILURE() << "no stop for " << c;
        } catch (const stopped& s) {
            EXPECT_EQ(s.message, "token too long for the scanner's input buffer");
        }
        // The file position shows how much was read before the stop: less than three limits out of
        // ten.
        EXPECT_LT(std::ftell(source.get()), 3L * SCAN_TOKEN_LIMIT) << c;
        yyuninitparse();
    }
    scan_stop_hook = nullptr;
}

// The directive puts x on line INT32_MAX. The newlines after it would overflow a 32-bit counter,
// so it stays at that value and y is reported there too.
TEST(Scanner, LineCounterDoesNotWrap) {
    SourceFile source("#line 2147483647\nx\n\ny\n");
    fronttest::start_scanning(source);
    EXPECT_EQ(yylex(), T_IDENTIFIER);
    EXPECT_EQ(yylex(), T_IDENTIFIER);
    EXPECT_EQ(yylineno, INT32_MAX);
    yyuninitparse();
}

}  // namespace
