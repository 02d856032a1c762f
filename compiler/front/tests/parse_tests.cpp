/*
 * Parses small C sources and checks the outcome, either in a text dump of the tree or by following
 * node pointers down from hl_get_ast(). Tests that need only the dump, the return code or the
 * error count go through parse_text. Those that read payloads or lines run the steps themselves:
 * start_scanning and yyparse under a stdout capture, then inspection, then hl_free_ast and
 * yyuninitparse. Tree and error count are read through global functions, so one parse must be
 * inspected and torn down before the next begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/interhl.h"
#include "front_test_util.h"

using fronttest::parse_text;
using fronttest::shape;

namespace {

// The dump of the one declaration or function of a unit, without the
// node positions.
std::string tree_of(const std::string& source) {
    // A failed check only records the failure here, since gtest's ASSERT macros need a function
    // returning void; the caller still compares whatever tree came back.
    auto out = parse_text(source);
    EXPECT_EQ(out.result, 0) << source << out.output;
    EXPECT_EQ(out.errors, 0) << source << out.output;
    return shape(out.tree);
}

TEST(Parser, ExpressionsAssociate) {
    std::string sub = tree_of("void f(void) { a - b - c; }");
    // The blanks fix the depth. The statement's node stands 12 blanks in (list, function, body,
    // statement), so its operands are at 16 and theirs at 20: a - b is the left operand of the
    // outer H_SUB.
    EXPECT_NE(sub.find("H_SUB\n                H_SUB\n                    H_IDENT\n                    H_IDENT\n                H_IDENT\n"),
              std::string::npos)
        << sub;
    std::string assign = tree_of("void f(void) { a = b = c; }");
    EXPECT_NE(assign.find("H_ASSIGN\n                H_IDENT\n                H_ASSIGN\n"), std::string::npos) << assign;
}

// Each binary operator binds as tightly as its level, and operators of one
// level group to the left: the tree of each expression is that of its
// written-out grouping (parentheses make no node).
TEST(Parser, BinaryOperatorsBindByLevel) {
    // The dump shows an identifier as a bare H_IDENT, so a case proves its grouping through the
    // operator nodes alone; keep the operands in the same order in both columns.
    const struct {
        const char* plain;
        const char* grouped;
    } cases[] = {
        {"a || b && c", "a || (b && c)"},
        {"a && b | c", "a && (b | c)"},
        {"a | b ^ c", "a | (b ^ c)"},
        {"a ^ b & c", "a ^ (b & c)"},
        {"a & b == c", "a & (b == c)"},
        {"a != b < c", "a != (b < c)"},
        {"a >= b << c", "a >= (b << c)"},
        {"a >> b - c", "a >> (b - c)"},
        {"a + b % c", "a + (b % c)"},
        {"a * b + c / d", "(a * b) + (c / d)"},
        {"a / b * c % d", "((a / b) * c) % d"},
        {"a < b > c <= d >= e", "(((a < b) > c) <= d) >= e"},
        {"a == b != c", "(a == b) != c"},
        {"a || b || c && d", "(a || b) || (c && d)"},
        {"a ? b : c || d ? e : f", "a ? b : ((c || d) ? e : f)"},
        {"a = b + -c * *d", "a = (b + ((-c) * (*d)))"},
        {"(char)a * b", "((char)a) * b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(tree_of(std::string("void f(void) { x = ") + c.plain + "; }"),
                  tree_of(std::string("void f(void) { x = ") + c.grouped + "; }"));
    }
}

// An operator's node takes the line on which the parser completes it: an
// operand that ends in "sizeof (type)" completes a multiplication at once,
// while an addition waits for the next token, here on the next line.
TEST(Parser, PositionsOfOperatorsSpanningLines) {
    const struct {
        const char* source;
        int32_t line;
    } cases[] = {
        {"void f(void) { x = a * sizeof(int)\n ; }", 1},
        {"void f(void) { x = a + sizeof(int)\n ; }", 2},
        {"void f(void) { x = a * b\n ; }", 2},
        {"void f(void) { x = a\n * b; }", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        fronttest::SourceFile source(c.source);
        testing::internal::CaptureStdout();
        fronttest::start_scanning(source);
        ASSERT_EQ(yyparse(), 0);
        testing::internal::GetCapturedStdout();
        // From the root list, right is the function, its right the body, and its right the single
        // statement; the list's left holds the declaration of f.
        pcodehl* assign = hl_get_ast()->right->right->right;
        ASSERT_EQ(assign->opcode, H_ASSIGN);
        EXPECT_EQ(assign->right->line, c.line);
        hl_free_ast(hl_get_ast());
        yyuninitparse();
    }
}

TEST(Parser, ElseBelongsToTheInnerIf) {
    std::string t = tree_of("void f(void) { if (a) if (b) x; else y; }");
    // The outer statement stays an H_IF. Had it taken the else, H_IFE would stand on the outside
    // with H_IF within.
    EXPECT_NE(t.find("H_IF\n                H_IDENT\n                H_IFE\n"), std::string::npos) << t;
}

TEST(Parser, FunctionDefinitionShape) {
    std::string t = tree_of("int f(int a, char b) { return a; }");
    // H_NOP fills an empty place so that operands keep fixed positions: here the missing initial
    // value of each H_DECL and the slot before the body's statements. The definition yields two
    // children, the declaration of f and the H_FUNCT with parameters and body.
    EXPECT_EQ(t,
              "H_DEFLST\n"
              "    H_DECL\n"
              "        H_IDENT\n"
              "        H_NOP\n"
              "    H_FUNCT\n"
              "        H_DECLLST\n"
              "            H_DECL\n"
              "                H_IDENT\n"
              "                H_NOP\n"
              "            H_DECL\n"
              "                H_IDENT\n"
              "                H_NOP\n"
              "        H_CSTMT\n"
              "            H_NOP\n"
              "            H_RETURN\n"
              "                H_IDENT\n");
}

TEST(Parser, DumpLineFormat) {
    auto out = parse_text("int x;\n\n\nint y;");
    ASSERT_EQ(out.result, 0);
    // Root first, unindented, its file right-aligned in ten columns; the
    // list node takes the position of the first definition.
    EXPECT_EQ(out.tree.substr(0, out.tree.find('\n') + 1), "       t.c:   1: H_DEFLST\n");
    EXPECT_NE(out.tree.find("       t.c:   4:     H_DECL\n"), std::string::npos) << out.tree;
}

TEST(Parser, CallsMarkTheCalledIdentifier) {
    SCOPED_TRACE("f() and (f)()");
    for (const char* src : {"void g(void) { f(); }", "void g(void) { (f)(); }"}) {
        fronttest::SourceFile source(src);
        testing::internal::CaptureStdout();
        fronttest::start_scanning(source);
        ASSERT_EQ(yyparse(), 0);
        testing::internal::GetCapturedStdout();
        pcodehl* funct = hl_get_ast()->right;
        pcodehl* call = funct->right->right;
        ASSERT_EQ(call->opcode, H_CALL);
        EXPECT_EQ(call->left->opcode, H_IDENT);
        // payload[1] is the mark. It must also be set for (f)(), where the parentheses leave no
        // node around the H_IDENT.
        EXPECT_EQ(call->left->payload[1], 1);
        EXPECT_EQ(call->right->opcode, H_NOP);
        hl_free_ast(hl_get_ast());
        yyuninitparse();
    }
}

TEST(Parser, AdjacentStringsJoin) {
    fronttest::SourceFile source("char* p = \"ab\" \"cde\";");
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    ASSERT_EQ(yyparse(), 0);
    testing::internal::GetCapturedStdout();
    pcodehl* decl = hl_get_ast();
    ASSERT_EQ(decl->opcode, H_DECL);
    ASSERT_EQ(decl->right->opcode, H_STRING);
    // The length is that of the joined text, 2 + 3 = 5, without the terminating null.
    EXPECT_EQ(decl->right->payload[1], 5);
    EXPECT_STREQ(reinterpret_cast<char*>(decl->right->payload[0]), "abcde");
    hl_free_ast(decl);
    yyuninitparse();
}

// One source and how its parse ends. A result of 1 means yyparse gave up; 0 with a nonzero error
// count means an error was posted and the parse still ran to the end.
struct SyntaxCase {
    const char* source;
    int result;
    int errors;
};

// gtest finds this by argument lookup, so it must stay in the namespace of SyntaxCase; otherwise a
// failing parameter is printed as raw bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class SyntaxErrors : public testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, Outcome) {
    const SyntaxCase& c = GetParam();
    auto out = parse_text(c.source, false);
    EXPECT_EQ(out.result, c.result) << c.source << out.output;
    EXPECT_EQ(out.errors, c.errors) << c.source << out.output;
}

// A comma after the last enumerator passes in an enum with a tag but is a syntax error in one
// without. An empty unit is a syntax error too.
INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxErrors,
    testing::Values(SyntaxCase{"", 1, 1}, SyntaxCase{";", 1, 1},
                    SyntaxCase{"void f(void) { x; int y; }", 1, 1},       // declaration after a statement
                    SyntaxCase{"int f(a) int a; { }", 1, 1},              // old style: 1302
                    SyntaxCase{"int x = {};", 0, 1},                      // 1221, parse goes on
                    SyntaxCase{"typedef int T = 3;", 0, 1},               // 1220
                    SyntaxCase{"int (*fp)(int) { }", 0, 1},               // 1100 posted, parse goes on
                    SyntaxCase{"int f(int, char c) { }", 0, 1},           // 1154
                    SyntaxCase{"enum { A, } e;", 1, 1}, SyntaxCase{"enum e { A, } v;", 0, 0},
                    SyntaxCase{"typedef int T; unsigned T x;", 1, 1},
                    SyntaxCase{"void f(void) { a :: b; }", 1, 1}, SyntaxCase{"void f(void) { $; }", 1, 1},
                    SyntaxCase{"void f(void) { _asm _endasm }", 0, 0},
                    SyntaxCase{"rom const char *p; char rom *q;", 0, 0},
                    SyntaxCase{"struct { int a:3, :2; } s;", 0, 0},
                    SyntaxCase{"struct s : (struct b) { int a; } v;", 0, 0}));

TEST(Parser, SyntaxErrorReportNamesFileAndLine) {
    auto out = parse_text("int x;\nint y\nint z;", false);
    EXPECT_EQ(out.result, 1);
    EXPECT_NE(out.output.find(":3:Error [1100] syntax error"), std::string::npos) << out.output;
}

TEST(Parser, DeepNestingOverflowsTheStack) {
    // No parenthesis can be reduced before its partner arrives, so the open ones pile up on the
    // parser's stack until it is full.
    std::string src = "int x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
    auto out = parse_text(src, false);
    EXPECT_EQ(out.result, 1);
    EXPECT_NE(out.output.find("yacc stack overflow"), std::string::npos);
}

TEST(Parser, EmptyAssemblyBlockIsNop) {
    std::string t = tree_of("void f(void) { _asm _endasm }");
    EXPECT_NE(t.find("H_CSTMT\n            H_NOP\n            H_NOP\n"), std::string::npos) << t;
}

TEST(Parser, AssemblyItemsAndOperands) {
    fronttest::SourceFile source("void f(void) {\n_asm\nlbl:\n movlw x+3\n movwf y-3, 1\n addlw 7/2\n bra 3+x\n_endasm\n}");
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    ASSERT_EQ(yyparse(), 0);
    std::string output = testing::internal::GetCapturedStdout();
    pcodehl* body = hl_get_ast()->right->right;
    ASSERT_EQ(body->right->opcode, H_ASM);
    // payload[0] points to the first item, and the others follow through next in source order. A
    // label is an item of its own.
    hinst* h = reinterpret_cast<hinst*>(body->right->payload[0]);
    ASSERT_EQ(h->type, LABEL_HINST);
    EXPECT_STREQ(h->label, "lbl");
    h = h->next;
    EXPECT_STREQ(h->mnemonic, "movlw");
    EXPECT_EQ(h->line, 4);
    // An operand is split into a symbol and a constant: x+3 gives x and 3, and y-3 below gives y
    // and -3.
    EXPECT_STREQ(h->operands->symbol, "x");
    EXPECT_EQ(h->operands->value, 3);
    h = h->next;
    EXPECT_STREQ(h->operands->symbol, "y");
    EXPECT_EQ(h->operands->value, -3);
    EXPECT_EQ(h->operands->next->symbol, nullptr);
    EXPECT_EQ(h->operands->next->value, 1);
    h = h->next;
    EXPECT_EQ(h->operands->value, 3);
    h = h->next;
    EXPECT_EQ(h->operands->value, 3);  // 3+x: 1253, the identifier counts 0
    EXPECT_EQ(get_error_count(), 1);
    hl_free_ast(hl_get_ast());
    yyuninitparse();
}

TEST(Parser, AssemblyOperandArithmeticNeverTrapsTheHost) {
    // Overflow wraps to 32 bits without a diagnostic. A shift count of 33 acts as 1, so 1<<33 is
    // 2. Division by zero posts an error and yields 0. INT32_MIN / -1 has no 32-bit result and
    // faults on some processors when computed directly; it must yield INT32_MIN, and the remainder
    // 0. The minimum is written -2147483647-1 because 2147483648 exceeds a signed 32-bit number.
    // -8>>1 keeps the sign.
    struct {
        const char* expr;
        int32_t value;
        int errors;
    } cases[] = {
        {"1<<33", 2, 0},
        {"7/0", 0, 1},
        {"7%0", 0, 1},
        {"(-2147483647-1)/-1", INT32_MIN, 0},
        {"(-2147483647-1)%-1", 0, 0},
        {"x+(char)5", 5, 0},
        {"-8>>1", -4, 0},
    };
    for (const auto& c : cases) {
        std::string src = std::string("void f(void) { _asm movlw ") + c.expr + " _endasm }";
        fronttest::SourceFile source(src);
        testing::internal::CaptureStdout();
        fronttest::start_scanning(source);
        ASSERT_EQ(yyparse(), 0) << c.expr;
        testing::internal::GetCapturedStdout();
        hinst* h = reinterpret_cast<hinst*>(hl_get_ast()->right->right->right->payload[0]);
        EXPECT_EQ(h->operands->value, c.value) << c.expr;
        EXPECT_EQ(get_error_count(), c.errors) << c.expr;
        hl_free_ast(hl_get_ast());
        yyuninitparse();
    }
}

// Type lists as hl_print_type shows them.
std::string type_of_first_decl(const std::string& src) {
    fronttest::SourceFile source(src);
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    int rc = yyparse();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << src;
    // After a failed parse no tree is read or freed; the empty text makes the caller's comparison
    // fail as well.
    if (rc != 0) {
        yyuninitparse();
        return "";
    }
    // Lists nest to the left, so following left through the list nodes ends at the first
    // declaration in the source.
    pcodehl* n = hl_get_ast();
    while (n->opcode == H_DEFLST || n->opcode == H_DECLLST) n = n->left;
    testing::internal::CaptureStdout();
    hl_print_type(reinterpret_cast<typehl*>(n->payload[0]));
    std::string text = testing::internal::GetCapturedStdout();
    hl_free_ast(hl_get_ast());
    yyuninitparse();
    return text;
}

TEST(Parser, DeclaratorTypeLists) {
    // A list runs from the outside in: int *const p[2] is an array of const pointers to int, hence
    // [] const * int. In the last case the leftmost declaration is that of T itself, whose list
    // does not keep the word typedef.
    struct {
        const char* src;
        const char* list;
    } cases[] = {
        {"int *const p[2];", "[] const * int \n"},
        {"int (*fp)(int, ...);", "* () int \n"},
        {"rom const char *p;", "* rom const char \n"},
        {"char rom *p;", "* char rom \n"},
        {"static unsigned long x, y;", "static unsigned long \n"},
        {"typedef int T; T x;", "int \n"},
    };
    for (const auto& c : cases) EXPECT_EQ(type_of_first_decl(c.src), c.list) << c.src;
}

TEST(Parser, FunctionDeclaratorPrototypeBit) {
    // Both forms have no parameters, so payload[0] cannot tell them apart; payload[1] does, with 1
    // for (void) and 0 for ().
    for (auto [src, prototype] : {std::pair{"int f(void);", 1}, std::pair{"int f();", 0}}) {
        fronttest::SourceFile source(src);
        testing::internal::CaptureStdout();
        fronttest::start_scanning(source);
        ASSERT_EQ(yyparse(), 0);
        testing::internal::GetCapturedStdout();
        typehl* list = reinterpret_cast<typehl*>(hl_get_ast()->payload[0]);
        ASSERT_EQ(list->head->code, D_FUNCTION);
        EXPECT_EQ(list->head->payload[0], 0) << src;  // no parameters
        EXPECT_EQ(list->head->payload[1], prototype) << src;
        hl_free_ast(hl_get_ast());
        yyuninitparse();
    }
}

TEST(Parser, TypedefNamesFollowScopes) {
    // T T; in a block declares a variable T that hides the typedef there.
    EXPECT_EQ(parse_text("typedef int T; void f(void) { T T; T = 1; } T y;", false).errors, 0);
    // Once T T; has made T a variable, T x; no longer starts a declaration and is a syntax error.
    // In the case above T y; parses because the hiding ends with the block.
    EXPECT_EQ(parse_text("typedef int T; void f(void) { T T; T x; }", false).result, 1);
    // A prototype parameter named like a typedef hides it for the rest of the file.
    EXPECT_EQ(parse_text("typedef int T; int f(int T); T x;", false).result, 1);
}

TEST(Parser, StructTypedefNamesTheTagWithoutMembers) {
    fronttest::SourceFile source("typedef struct s { int a; } T; T v;");
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    ASSERT_EQ(yyparse(), 0);
    testing::internal::GetCapturedStdout();
    pcodehl* v = hl_get_ast()->right;
    ASSERT_EQ(v->opcode, H_DECL);
    typehl* list = reinterpret_cast<typehl*>(v->payload[0]);
    ASSERT_EQ(list->head->code, D_STRUCT);
    // For D_STRUCT, payload[0] is the tag and payload[2] the members.
    EXPECT_STREQ(reinterpret_cast<char*>(list->head->payload[0]), "s");
    EXPECT_EQ(list->head->payload[2], 0);
    // The typedef's own declaration keeps the members and loses "typedef".
    typehl* own = reinterpret_cast<typehl*>(hl_get_ast()->left->payload[0]);
    EXPECT_NE(own->head->payload[2], 0);
    EXPECT_EQ(own->head->next, nullptr);
    hl_free_ast(hl_get_ast());
    yyuninitparse();
}

TEST(Parser, StatementListsNestToTheLeft) {
    std::string t = tree_of("void f(void) { a; b; c; }");
    // The pair a, b is the left operand of the outer list, so a walk must go left first to meet
    // the statements in source order.
    EXPECT_NE(t.find("H_STMTLST\n                H_STMTLST\n                    H_IDENT\n                    H_IDENT\n"
                     "                H_IDENT\n"),
              std::string::npos)
        << t;
}

TEST(Parser, PositionsOfKeywordStatements) {
    fronttest::SourceFile source("void f(void) {\n  while\n (a)\n b;\n}\n");
    testing::internal::CaptureStdout();
    fronttest::start_scanning(source);
    ASSERT_EQ(yyparse(), 0);
    testing::internal::GetCapturedStdout();
    pcodehl* body = hl_get_ast()->right->right;
    EXPECT_EQ(body->line, 1);  // the opening brace
    EXPECT_EQ(body->payload[0], 5);
    EXPECT_EQ(body->right->opcode, H_WHILE);
    EXPECT_EQ(body->right->line, 2);  // the line after the keyword
    hl_free_ast(hl_get_ast());
    yyuninitparse();
}

}  // namespace
