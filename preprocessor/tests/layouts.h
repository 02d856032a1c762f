// Test helper: source layouts for the preprocessor, each with the files it
// needs: comments of every shape, line splices, every directive, skipped
// groups, headers in other directories, macro calls over lines, # and ##,
// the dialect's escapes and constant forms, pragmas, missing final newlines
// and CRLF line ends. Each is a valid preprocessing input.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace layouts {

struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // the first is the source
    std::vector<std::string> includeDirs = {};
};

// Each source holds one kind of layout or token form; several hold a mix.
inline const Case kCases[] = {
    // Comments.
    {"block comment over lines before a token", {{"t.c", "int a;\n/* one\ntwo\nthree */ int b;\nint c;\n"}}},
    {"block comment over lines inside a line", {{"t.c", "int a = 1 /* x\ny\n*/ + 2;\nint c;\n"}}},
    {"line comments", {{"t.c", "int a; // first\n// whole line\nint b; // 'quote\" in it\nint c;\n"}}},
    {"line comment continued by a splice", {{"t.c", "int a; // goes on \\\nstill comment\nint b;\n"}}},
    {"comment in a directive", {{"t.c", "#define A /* over\nlines */ 5\nint a = A;\nint b;\n"}}},
    {"comment between a macro name and its arguments", {{"t.c", "#define F(x) (x)\nint a = F /* c\n */ (1);\nint b;\n"}}},
    {"comments before a directive's hash", {{"t.c", "/* c */ # /* d */ define A 1\nint a = A;\n/* e\n*/ #define B 2\nint b = B;\n"}}},
    {"comment holding quotes and comment openers", {{"t.c", "/* don't \" // /* */ int a;\n// it's\nint b;\n"}}},
    {"comments only", {{"t.c", "/* a */\n// b\n/*\n*/\n"}}},
    // Line splices.
    {"splice inside an identifier", {{"t.c", "int ab\\\ncd = 1;\nint e;\n"}}},
    {"splice inside a number", {{"t.c", "int a = 12\\\n34;\nint b = 0x\\\n1F;\n"}}},
    {"splice inside a string", {{"t.c", "char *s = \"ab\\\ncd\";\nint b;\n"}}},
    {"splice between tokens", {{"t.c", "int a = 1 +\\\n 2;\nint b \\\n\\\n= 3;\nint c;\n"}}},
    {"splice inside a directive", {{"t.c", "#def\\\nine A \\\n 7\nint a = A;\nint b;\n"}}},
    {"splice inside an operator", {{"t.c", "int a = 1 <\\\n< 2;\nint b;\n"}}},
    // Directives.
    {"object-like and function-like macros", {{"t.c", "#define N 10\n#define SQ(x) ((x) * (x))\nint a = SQ(N);\n"}}},
    {"undef leaves no gap", {{"t.c", "#define A 1\nint a = A;\n#undef A\n#undef A\nint A;\nint b;\n"}}},
    {"ifdef ifndef else endif", {{"t.c", "#define A\n#ifdef A\nint a;\n#else\nint na;\n#endif\n#ifndef A\nint b;\n#endif\nint c;\n"}}},
    {"if elif else chains", {{"t.c", "#if 0\nint a;\n#elif 1 + 1 == 2\nint b;\n#elif 1\nint c;\n#else\nint d;\n#endif\nint e;\n"}}},
    {"nested conditionals", {{"t.c", "#if 1\n#if 0\nint a;\n#else\nint b;\n#endif\n#endif\nint c;\n"}}},
    {"if with defined and the compiler's macros", {{"t.c", "#if defined(__Q8X) && defined __SMALL__ && !defined(__LARGE__)\nint a;\n#endif\n#ifdef __linux__\nint host;\n#endif\nint b;\n"}}},
    {"unknown identifiers and true in #if are 0", {{"t.c", "#if true\nint t;\n#elif false || undefined_name\nint f;\n#else\nint e;\n#endif\nint b;\n"}}},
    {"character constants in #if", {{"t.c", "#if 'a' == 97 && '\\n' == 10\nint a;\n#endif\nint b;\n"}}},
    {"line directive with a number", {{"t.c", "int a;\n#line 100\nint b = __LINE__;\nint c;\n"}}},
    {"line directive with a file", {{"t.c", "int a;\n#line 20 \"other.c\"\nint b;\n#line 5 \"t.c\"\nint c;\n"}}},
    // The name of #line is a string literal: its escapes stand for the
    // bytes of the name, which __FILE__ spells again as a literal.
    {"line directive names with escape sequences",
     {{"t.c", "#line 9 \"x\\x41.c\"\nint a = __LINE__; char *f = __FILE__;\n"
              "#line 20 \"a\\101\\x4a\\112\\?\\\"q\\n.c\"\nchar *g = __FILE__;\n"
              "# 30 \"m\\x4A\\1234.c\" 1\nchar *h = __FILE__;\n"
              "#define NAME \"n\\x6e.c\"\n#line 40 NAME\nchar *n = __FILE__;\n"
              "#line 50 \"e\\0f.c\"\nchar *e = __FILE__;\n"}}},
    {"null directive", {{"t.c", "#\nint a;\n# \nint b;\n"}}},
    {"include beside the source", {{"t.c", "int a;\n#include \"h.h\"\nint b;\n"}, {"h.h", "int in_h;\n\nint in_h2;\n"}}},
    {"include from an include directory", {{"t.c", "#include <lib.h>\nint a = L;\n"}, {"inc/lib.h", "#define L 3\nint in_lib;\n"}}, {"inc"}},
    {"includes from other directories", {{"src/t.c", "#include \"../h/one.h\"\nint a = ONE;\n#include \"two.h\"\nint b;\n"}, {"h/one.h", "#include \"deep/three.h\"\n#define ONE 1\n"}, {"h/deep/three.h", "int three;\n"}, {"inc/two.h", "int two;\n"}}, {"inc"}},
    {"include named by a macro", {{"t.c", "#define HDR \"h.h\"\n#define SYS <s.h>\n#include HDR\n#include SYS\nint a;\n"}, {"h.h", "int h;\n"}, {"inc/s.h", "int s;\n"}}, {"inc"}},
    {"character constant macros in #if", {{"t.c", "#define C 'a'\n#define E '\\n'\n#if C == 97 && E == 10\nint a;\n#endif\nint b;\n"}}},
    {"header used twice under a guard", {{"t.c", "#include \"g.h\"\n#include \"g.h\"\nint a;\n"}, {"g.h", "#ifndef G_H\n#define G_H\nint g;\n#endif\n"}}},
    {"macro from a header used in the source", {{"t.c", "#include \"m.h\"\nint a;\nint b = M(2);\n"}, {"m.h", "\n\n#define M(x) x + \\\n  x\n"}}},
    // Skipped groups.
    {"skipped group with unbalanced quotes", {{"t.c", "#if 0\ndon't \"open\n#endif\nint a;\n"}}},
    {"skipped group with unknown directives", {{"t.c", "#ifdef NOPE\n#foo bar\n#ifdefX\n#endif\nint a;\n"}}},
    {"long skipped group", {{"t.c", "#if 0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n#endif\nint a;\n"}}},
    {"skipped else", {{"t.c", "#if 1\nint a;\n#else\nint b;\nint c;\n#endif\nint d;\n"}}},
    // Macros over lines, # and ##.
    {"macro call over lines", {{"t.c", "#define F(a, b) a + b\nint x = F(1,\n 2);\nint y;\n"}}},
    {"macro call over lines with tokens after", {{"t.c", "#define F(a, b) a + b\nint x = F(1,\n 2) + 3; int z;\nint y;\n"}}},
    {"macro arguments over many lines", {{"t.c", "#define G(a) { a }\nint x[] = G((\n1,\n2,\n3\n));\nint y;\n"}}},
    {"nested macro calls over lines", {{"t.c", "#define F(a) (a)\n#define G(a) F(a) + F(\\\na)\nint x = G(\n F(1));\nint y;\n"}}},
    {"function-like macro name without arguments", {{"t.c", "#define F(a) a\nint F;\nint y = F\n;\n"}}},
    {"__LINE__ in and around calls", {{"t.c", "#define L __LINE__\nint a = L;\nint b = __LINE__;\n#define F(x) x + __LINE__\nint c = F(\n1);\n"}}},
    {"stringizing", {{"t.c", "#define S(x) #x\n#define X(x) S(x)\nchar *a = S(a  +   b);\nchar *b = S(\"q\\n\" 'c');\nchar *c = X(__LINE__);\n"}}},
    // A replacement ending inside a call whose arguments go on in the source.
    {"macro replacement example of the C standard", {{"t.c", "int f(int), m(int, int), t(int), y, z[1];\n#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n#define g f\n#define z z[0]\n#define h g(~\n#define m(a) a(w)\n#define w 0,1\n#define t(a) a\n#define p() int\n#define q(x) x\n#define r(x,y) x ## y\n#define str(x) # x\nvoid use(void)\n{\nf(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\ng(x+(3,4)-w) | h 5) & m\n(f)^m(m);\n}\np() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\nchar c[2][6] = { str(hello), str() };\n"}}},
    {"call opened by a replacement, closed lines later", {{"t.c", "#define F(a, b) (a + b)\n#define G F(1,\n#define H ((\nint a = G\n 2) + H 3)) * 4;\nint b = G 5) + G\n\n 6);\nint c;\n"}}},
    {"replacement opening a parenthesis that is no call", {{"t.c", "#define O (\n#define C )\nint a = O 1 C;\nint b = O 2 );\n#if 1\nint c = O 3 C;\n#endif\nint d;\n"}}},
    {"pasting", {{"t.c", "#define P(a, b) a ## b\nint P(x, y) = P(1, 2);\nint P(, z);\nint w = P(0, x1F);\n"}}},
    {"pasting numbers of the dialect", {{"t.c", "#define P(a, b) a ## b\nint a = P(0, b101);\nint b = P(0B, 1010);\nint c = P(0, 8);\n"}}},
    {"variadic macro", {{"t.c", "#define V(f, ...) f(__VA_ARGS__)\nint a = V(g, 1, 2,\n 3);\nint b;\n"}}},
    // An empty argument is an argument: a named parameter takes one, and
    // the variable ones may be empty or left out, down a chain of calls.
    {"variadic calls with the variable arguments empty or left out",
     {{"t.c", "#define V(x, ...) (x + 1 __VA_ARGS__)\n#define V2(x, y, ...) (x + y + 1 __VA_ARGS__)\n#define W(...) (1 __VA_ARGS__)\n"
              "#define D1(s, ...) s\n#define D2(s, ...) s D1(__VA_ARGS__)\n#define D3(s, ...) s D2(__VA_ARGS__)\n"
              "#define D4(...) D3(__VA_ARGS__)\n"
              "int v;\nvoid f(void)\n{\n"
              "  v = V() + V(1) + V(1, -2) + V(1, -2, 3) + V(,) + V(\n) + W() + W(, 2);\n"
              "  v = V2(1, 2) + V2(,) + V2(1, 2, ) + V(V(), V(1));\n"
              "  v = 1 D4() + 2;\n  v = D4(3, +4, +5);\n  v = D4(\n3,\n);\n}\n"}}},
    {"the standard's stringizing example", {{"t.c", "#define str(s) # s\n#define xstr(s) str(s)\n#define INCFILE(n) vers ## n\nchar *s = str(strncmp(\"abc\\0d\", \"abc\", '\\4') == 0);\nchar *t = xstr(INCFILE(2).h);\n"}}},
    {"recursive macro names stay", {{"t.c", "#define A A + B\n#define B A\nint a = A;\nint b = B;\n"}}},
    // The dialect's escapes.
    {"dialect escapes in strings", {{"t.c", "char *a = \"\\e\\102C\";\nchar *b = \"\\E \\^c \\^? \\q \\z\";\nint after;\n"}}},
    {"dialect escapes in characters", {{"t.c", "char a = '\\e', b = '\\E', c = '\\^a', d = '\\y';\nint after;\n"}}},
    {"strings holding macro names and comments", {{"t.c", "#define M 1\nchar *a = \"\\e M /* c */ // d \\?\";\nchar *b = \"M\";\nint m = M;\n"}}},
    {"adjacent strings", {{"t.c", "char *b = \"one\" \"\\^two\"\n  \"three\";\n"}}},
    {"dialect escapes in macro arguments", {{"t.c", "#define F(x) x\n#define S(x) #x\nchar *a = F(\"\\e M\");\nchar *b = S(\"\\e\\\\\" '\\^c');\n"}}},
    {"standard escapes", {{"t.c", "char *a = \"\\n\\t\\\\\\\"\\'\\?\\a\\b\\f\\r\\v\\0\\12\\x4A\";\nchar b = '\\'';\n"}}},
    // Constants.
    {"integer constants", {{"t.c", "int a[] = { 0, 7, 017, 08, 09, 0x1F, 0XaB, 0b101, 0B1010, 10u, 10UL, 10lu, 077l };\n"}}},
    {"floating constants", {{"t.c", "float a[] = { 1.5, .5, 1., 1e3, 1.5e+3, 2E-3f, 1.0L };\n"}}},
    {"numbers next to operators", {{"t.c", "int a = 1+2-3, b = 0b1+0b1, c = 1.e+5, d = 08-1;\n"}}},
    {"asm blocks", {{"t.c", "void f(void) {\n_asm\n  movlw 0b101\n  movwf 08, 0\n  addlw 0B1010\n_endasm\n}\n"}}},
    // Pragmas.
    {"pragma lines as written", {{"t.c", "#define OFF 0\n#define config nope\n#pragma config WDT = OFF\n#pragma   code   myseg = 0x200\nint a;\n"}}},
    {"pragma with comments and numbers", {{"t.c", "#pragma config OSC = 0b101 /* c */ // d\nint a;\n#pragma interrupt isr 08\nint b;\n"}}},
    {"pragma in skipped and taken groups", {{"t.c", "#if 0\n#pragma skipped\n#else\n#pragma taken\n#endif\nint a;\n"}}},
    {"pragma in a header", {{"t.c", "#include \"p.h\"\nint a;\n"}, {"p.h", "int h;\n#pragma udata mydata\nint i;\n"}}},
    {"pragma lines without words", {{"t.c", "#pragma\nint a;\n  #  pragma  \nint b;\n"}}},
    {"pragma operator", {{"t.c", "#define CFG(x) _Pragma(#x)\nint a; CFG(config WDT = OFF) int b;\nint c;\n_Pragma(\"code\")\nint d;\n"}}},
    // Line ends.
    {"source without a final newline", {{"t.c", "int a;\nint b;"}}},
    {"header ending in #endif without a newline", {{"t.c", "#include \"e.h\"\nint a;\n"}, {"e.h", "#ifndef E\n#define E\nint e;\n#endif"}}},
    {"header ending in a token without a newline", {{"t.c", "#include \"e.h\"\n;\nint a;\n"}, {"e.h", "int e"}}},
    {"comment without a final newline", {{"t.c", "int a; /* end */"}}},
    {"CRLF line ends", {{"t.c", "int a;\r\n#define M 2\r\nint b = M;\r\n/* x\r\n */ int c;\r\n"}}},
    {"CRLF with splices", {{"t.c", "int a = 1 + \\\r\n 2;\r\nchar *s = \"x\\\r\ny\";\r\nint b;\r\n"}}},
    // Plain code beside macros: what stands between calls, and lines
    // that hold no macro, where a call may still reach into them.
    {"function-like name at a line's end, its '(' on the next line", {{"t.c", "#define F(a) (a)\nint x = F\n(1) + 2;\nint y = 3;\n"}}},
    {"expansion ending in a function-like name, its arguments on the next line", {{"t.c", "#define G(a) (a)\n#define F(a) G\nint x = F(0)\n(1), y = 2;\nint z;\n"}}},
    {"object-like macro naming a function-like one at a line's end", {{"t.c", "#define G(a) -a\n#define H G\nint x = H\n\n(4) * 2;\nint y;\n"}}},
    {"arguments over three lines", {{"t.c", "#define F(a, b) a + b\nint x = F(1,\n  2 +\n  3) * 4;\nint z = 5;\n"}}},
    {"definitions and removals between plain lines", {{"t.c", "int a = A;\n#define A 5\nint b = A;\nint c = A + 1;\n#undef A\nint d = A;\nint e = A;\n"}}},
    {"replacement lists read again after what their names name changed",
     {{"t.c", "#define A B + C\n#define B 1\nint a = A;\nint b = A;\n#undef C\n#define C 2\nint c = A;\n#undef B\nint d = A;\n#define B A\nint e = A, e2 = A, e3 = B;\n#include \"r.h\"\nint f = A;\n#undef C\n#define C(x) (x)\nint g = A(3) + A;\n#if defined(B) && A\nint h = A;\n#endif\n#define P Q\n#define Q 1\n#define F(x) x + P\nint i = F(P +\n#undef Q\n#define Q 2\nP) + P;\n#define L0 L1\n#define L1 L2\n#define L2 L3\nint j = L0 + L1;\n#undef L2\n#define L2 L0\nint k = L0 + L1 + L2;\n"},
      {"r.h", "#undef B\n#define B 7\n"}}},
    {"keyword defined as a macro", {{"t.c", "#define int long\nint a; unsigned int b;\nint c;\n#undef int\nint d;\nint e;\n"}}},
    {"groups left out hold plain lines and definitions", {{"t.c", "#if 0\nint hidden = X;\n#define X 1\nint more;\n#endif\nint a = X;\n#if 1\nint b = X;\nint c;\n#else\nint d;\nint e;\n#endif\nint f;\n"}}},
    {"plain tokens between calls and object-like macros", {{"t.c", "#define E(a) a\n#define N 3\n#define T int\nint v[] = { 0, E(1), 2, N, 4, E(5) + 6, N - 7 };\nT w[] = { N, N , E (8), 9 };\n"}}},
    {"function-like name without a call among plain tokens", {{"t.c", "#define F(a) a\nint F = 1, g = F + 2;\nint h = F;\nint i;\n"}}},
    {"tokens written together beside runs", {{"t.c", "#define M -\nint a = x+++y, b = -M 1, c = M-1;\nint d = a---b;\nint e = .5+1.e+2-a;\n"}}},
    {"line numbers set between plain lines", {{"t.c", "int a;\nint b;\n#line 40\nint c;\nint d;\n#line 7 \"x.c\"\nint e;\nint f;\n"}}},
    {"header of plain lines included between plain lines", {{"t.c", "int a;\nint b;\n#include \"p.h\"\nint c;\nint d;\n"}, {"p.h", "int h1;\nint h2 = P;\n#define P 2\nint h3 = P;\nint h4;\n"}}},
    // Faults the engine once had.
    {"pragma once with a header included twice", {{"t.c", "#include \"o.h\"\n#include \"o.h\"\n#include \"./o.h\"\nint a;\n"}, {"o.h", "#pragma once\nstruct s { int a; };\ntypedef int t;\n"}}},
    {"trigraphs in literals and between tokens", {{"t.c", "#define M 1\nchar *a = \"a?\?/nb\", *b = \"a?\?/\" M b\";\nchar c = '?\?/'';\n?\?=define T 2\nint t = T?\?(0?\?) ?\?!?\?! ?\?-3;\nint e;\n"}}},
    {"line directives in a spliced file before header macros", {{"t.c", "int a = 1 +\\\n 2;\n#line 40\nint b = \\\nH1 + H2(3);\n#include \"hx.h\"\nint c = H1 +\\\n H2(4);\n#line 7 \"other.c\"\nint d = H1;\n"}, {"hx.h", "#define H1 \\\n 11\n#define H2(x) \\\n (x)\n"}}},
    {"replacement ending in a name, '(' on the next line", {{"t.c", "#define M x + f\nint y = M\n(1);\n#define g(a) a\n#define N x + g\nint z = N\n(2), w;\nint v;\n"}}},
    {"text spelled as the markers of the old engine", {{"t.c", "#define S(x) #x\nchar *c = S(`@0@ x), *d = \"`@1@`\";\nint __brastel_unclosed_comment, __brastel_run;\n#pragma __brastel_pragma_0\nint e;\n"}}},
    {"the standard's examples of # and ##", {{"t.c", "int printf(const char *f, ...);\nint fputs(const char *t, int u);\nint x1, x2, s;\n#define str(s) # s\n#define xstr(s) str(s)\n#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\\n x ## s, x ## t)\n#define INCFILE(n) vers ## n\n#define glue(a, b) a ## b\n#define xglue(a, b) glue(a, b)\n#define HIGHLOW \"hello\"\n#define LOW LOW \", world\"\nvoid use(void)\n{\ndebug(1, 2);\nfputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n == 0) str(: @\\n), s);\nglue(HIGH, LOW);\nxglue(HIGH, LOW);\n}\nchar *i = xstr(INCFILE(2).h);\n"}}},
    {"the standard's example of placemarkers", {{"t.c", "#define t(x,y,z) x ## y ## z\nint j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n t(10,,), t(,11,), t(,,12), t(,,) };\n"}}},
    {"the standard's example of variable arguments", {{"t.c", "int fprintf(int f, const char *t, ...);\nint puts(const char *t);\nint printf(const char *t, ...);\nint stderr, x, y;\n#define debug(...) fprintf(stderr, __VA_ARGS__)\n#define showlist(...) puts(#__VA_ARGS__)\n#define report(test, ...) ((test)?puts(#test):\\\n printf(__VA_ARGS__))\nvoid use(void)\n{\ndebug(\"Flag\");\ndebug(\"X = %d\\n\", x);\nshowlist(The first, second, and third items.);\nreport(x>y, \"x is %d but y is %d\", x, y);\n}\n"}}},
    {"the standard's example of redefinitions", {{"t.c", "#define OBJ_LIKE (1-1)\n#define OBJ_LIKE /* white space */ (1-1) /* other */\n#define FUNC_LIKE(a) ( a )\n#define FUNC_LIKE( a )( /* note the white space */ \\\n a /* other stuff on this line\n */ )\nint a = OBJ_LIKE + FUNC_LIKE(2);\n"}}},
    {"byte-order marks at the start of the source and of a guarded header", {{"t.c", "\xEF\xBB\xBF#include \"g.h\"\n#include \"g.h\"\nint a;\n"}, {"g.h", "\xEF\xBB\xBF#ifndef G_H\n#define G_H\nint g;\n#endif\n"}}},
    {"_Pragma once and #pragma once with more after it", {{"t.c", "#include \"o.h\"\n#include \"o.h\"\n#include \"m.h\"\n#include \"m.h\"\nint a;\n"}, {"o.h", "_Pragma(\"once\")\nint o;\n"}, {"m.h", "#pragma once more\nint m;\n"}}},
    // ## in object-like macros: pasted where the macro is used, the result
    // read again (a name made may be a macro's, a function-like one's
    // followed by its arguments in the source).
    {"the standard's example of ## making ##", {{"t.c", "#define hash_hash # ## #\n#define mkstr(a) # a\n#define in_between(a) mkstr(a)\n#define join(c, d) in_between(c hash_hash d)\nchar p[] = join(x, y);\nint after;\n"}}},
    {"object-like pasting of names and numbers", {{"t.c", "#define CAT a ## b\n#define ab 5\n#define NUM 1 ## 2\n#define THREE x ## 1 ## y\n#define NAMED CAT ## 2\n#define DOT . ## 5\n#define HEX 0x ## 1F\nint v = CAT + NUM, THREE, NAMED;\ndouble d = DOT + HEX;\n#define MK f ## n\n#define fn(a) (a)\nint w = MK(3) + MK\n(4);\nint z;\n"}}},
    {"object-like pasting of punctuators", {{"t.c", "#define INC + ## +\n#define ARROW - ## >\n#define SHL < ## <=\n#define AND & ## &\n#define DIG %: ## %:\n#define EQ = ## =\n#define STR(x) #x\n#define XSTR(x) STR(x)\nint a = x INC, b = p ARROW q, c = 1 AND 2;\nint d = a SHL 1, e = a EQ b;\nchar *s = XSTR(DIG);\nint f;\n"}}},
    {"object-like pasting in macros of a header", {{"t.c", "#include \"p.h\"\nint a = JOINED + 1;\nint b;\n"}, {"p.h", "#define JOINED JO ## \\\n IN\n#define JOIN 7\n"}}},
    // __FILE__ names the file and #line name where the expansion stands,
    // never the file that defined the macro holding it.
    {"__FILE__ from macros of a header, in the source and in another header",
     {{"t.c", "#include \"where.h\"\nchar *a = WHERE;\nstruct at l1 = LOG(1);\nchar *b[] = { WHERE, __FILE__, ID(WHERE), ID(__FILE__) };\n#include \"use.h\"\nchar *c = NAMED;\n#if ID(1)\nstruct at l2 = LOG(ID(2));\n#endif\n"},
      {"where.h", "struct at { char *f; int l; int v; };\n#define WHERE __FILE__\n#define LOG(x) { __FILE__, __LINE__, x }\n#define ID(x) x\n#line 30 \"named.h\"\n#define NAMED WHERE\n"},
      {"use.h", "char *h = WHERE; struct at l3 = LOG(3);\nchar *i = NAMED;\n"}}},
    {"__FILE__ from macros of a header after #line",
     {{"t.c", "#include \"where.h\"\n#line 50 \"renamed.c\"\nchar *a = WHERE;\nstruct at l1 = LOG(3);\n#line 7\nchar *b = WHERE; char *c = ID(__FILE__);\n#line 70 WHERE\nstruct at l2 = LOG(ID(4));\n#line 80 \"last.c\"\nchar *e = WHERE;\n#include \"use.h\"\nchar *f = WHERE;\n"},
      {"where.h", "struct at { char *f; int l; int v; };\n#define WHERE __FILE__\n#define LOG(x) { __FILE__, __LINE__, x }\n#define ID(x) x\n"},
      {"use.h", "char *h = WHERE;\n#line 9 \"inner.h\"\nstruct at l3 = LOG(5);\n"}}},
    // Every token on its own line: after a _Pragma written against what
    // follows it, a call right after a line splice, a call after a
    // stringized argument over lines.
    {"_Pragma with no blank after it, mid-line and at a line's start",
     {{"t.c", "#define MARK _Pragma(\"mark\")\n#define PR _Pragma(\"pr\")\n#define ID(x) x\nenum { K = 1 };\nint b = 1 MARK+K;\n_Pragma(\"x\")int y;\nint c = 2 _Pragma(\"q\")+3;\nPR PR int d;\nPR\nint e = ID(MARK)5;\nint f = MARK-ID(6)-MARK 1;\n#define PR2 PR PR\nvoid g(void)\n{\nPR;\n y = 4;PR;\nPR2+7;\n}\nint h;\n"}}},
    {"calls and names right after a line splice",
     {{"t.c", "#define ID(x) x\n#define OBJ 7\n#define E\n#define S(x) #x\nint a;\nint b1 = 1 +\\\n2;\nint b2 = 1 +\\\nID(2);\nint b3 = 1 +\\\nOBJ;\nint b4 = 1 + \\\nID(2);\nint b5 = 1 +\\\n ID(2);\nint b6 = 1 +\\\n2 + ID(3);\nint b7 = 1 +\\\nID(2)+3;\nint b8 = 1 +\\\nE 5;\nint b9 = 1 +\\\nE+5;\nint b10 = ID(1)\\\nID(+2)\\\n+\\\nOBJ;\nchar *b11 = S(a)\\\nS(b);\nint c;\n"}}},
    {"stringized argument over lines followed by another expansion",
     {{"t.c", "#define S(x) #x\n#define F(x) x\n#define E\n#define O 9\nchar c;\nint r;\nvoid g(void)\n{\nc = S(a\nb)F([1]);\nc = S(a\nb)E[1];\nr = F(1\n)F(+2)F(+3);\nc = S(\na\n\nb)F([0]);\nr = F(F(1)\n)F(+O);\n}\n"}}},
    // A _Pragma stands where the reading of the source has got to when it
    // is done: past the operator's ')' or the name or call that gave it,
    // past a splice right after that, however the operator or the name is
    // cut by splices.
    {"_Pragma and names giving one cut by line splices",
     {{"t.c", "#define PR _Pragma(\"pr\")\n#define PR2 PR PR\n#define ID(x) x\nint a; _Pr\\\nagma(\"x\") int b;\nint c = 1 P\\\nR; int d;\n_Pragma\\\n(\"y\") int e;\n_Pragma(\\\n\"z\") int f;\n_Pragma(\"w\"\n) int g;\n_Pragma(\"v\")\\\n int h;\n_Pragma(\"u\") \\\nint i;\nint j = PR\\\n\\\n+1;\nint k = 1 +\\\n2 _Pragma(\"t\")+3;\nP\\\nR2 int l;\nint m = ID(P\\\nR)\\\n+2;\nint n = I\\\nD(PR) + 3;\nint o;\n"}}},
    // A built-in macro (and a _Pragma) in a call's arguments over lines:
    // __LINE__ and __FILE__ are those of the token written in the
    // arguments, or of the name there whose replacement holds them, when
    // the expansion began with a function-like macro's call; under an
    // object-like name, and in a replacement's own text, those of the name
    // in the source. A directive's line works alike over its splices.
    {"__LINE__, __FILE__ and _Pragma in arguments over lines",
     {{"t.c", "#define ID(x) x\n#define L __LINE__\n#define M L\n#define LL() __LINE__\n#define F(x) x()\n#define G(x) ID\n"
              "#define G2(x) ID(L x)\n#define G3(x) ID(x L)\n#define OPEN ID(L\n#define OB ID\n#define TW(x) x x\n#define S(x) #x\n"
              "#define XS(x) S(x)\n#define P(a, b) a ## b\n#define ST(x) #x x\n#define PR _Pragma(\"pr\")\n#define W __FILE__\n"
              "#define LOG(...) f(__FILE__, __LINE__, __VA_ARGS__)\n"
              "int a = ID(\n__LINE__);\nint b = OB(\n__LINE__);\nint c = ID(\nL);\nint d[] = { TW(\n__LINE__) };\n"
              "char *e = XS(\n__LINE__), *e2 = S(\n__LINE__);\nint f = ID(ID(\n__LINE__)) + ID(\nID(__LINE__));\n"
              "int g = P(__LINE__\n,) + P(\n__LINE__,);\nchar *h = ST(\n__LINE__);\nint i = ID(__LINE__\n);\n"
              "int j = G(1)(\n__LINE__) + ID(\nF(LL)) + ID(\nM);\nint k = G2(\n1) + G3(\n1);\nint l = ID( (\nOPEN 3)\n) );\n"
              "char *m = XS(TW(\nL));\nint n = ID(\nPR)4;\nint o = ID(PR\n)5 + ID(\nPR\n\n)6;\n"
              "struct at p = LOG(\"p\",\n __LINE__, W);\nchar *q = ID(\n#line 50 \"x.c\"\n__FILE__) + ID(\n#line 60 \"y.c\"\nW) + __LINE__;\n"
              "int r = ID(\n#line 70 \"z.c\"\nPR) __LINE__;\n#line 20 \"t.c\"\n"
              "#if ID(\\\n__LINE__) == 21 && 1 + \\\n__LINE__ == 23 && ID(\\\nL) == 23 && \\\nL == 24\nint s;\n#endif\n"
              "#line \\\n__LINE__ \\\nW\nint t = __LINE__;\n"}}},
    // A directive line ends the search for a function-like macro's '(':
    // the name stays, and the directive takes effect.
    {"function-like name and '(' with directive lines between",
     {{"t.c", "#define F(x) [x]\nint a = F\n#define X 1\n(3) X;\nint b = F\n#undef F\n(6);\n#define F(x) [x]\nint c = F\n#ifdef X\n(7);\n#endif\nint d = F\n#\n(8);\n#define H F\nint e = H\n#define Y 2\n(9) X Y;\nint f = F\n#line 40\n(10);\nint g = F\n#if 0\n(11)\n#endif\n(12);\nint h = F\n#include \"e.h\"\n(13);\nint i = F\n#undef F\n#define F(x) {x}\n(14) F(15);\nint j = F\n#ifndef Z\n#endif\n(16);\nint k = F(17);\n"},
      {"e.h", "int in_e;\n"}}},
    // A mix, as in a real program.
    {"program", {{"main.c", "#include \"types.h\"\n/* the\n * program\n */\n#define LIMIT 0b1000\n\nstatic u8 count; // counter\n\nvoid main(void)\n{\n    while (count < LIMIT) {\n        count = ADD(count,\n                    1);\n    }\n#ifdef DEBUG\n    trace();\n#endif\n    done(\"\\e[0m\");\n}\n"}, {"types.h", "#ifndef TYPES_H\n#define TYPES_H\ntypedef unsigned char u8;\n#define ADD(a, b) \\\n    ((a) + (b))\n#endif\n"}}},
};

// Layouts made from a fixed list of seeds: plain lines, line splices
// between and inside tokens, #line with and without a file, headers with
// macros written over spliced lines, and the macros used in the source.
// Each seed makes a second layout that also holds macros that expand to
// nothing between tokens that would join, calls of them alone on a line,
// and a header that ends in one; and a third that also holds _Pragma
// written against the tokens around it, calls right after line splices,
// stringized arguments over lines with an expansion right after them, and
// _Pragma and __LINE__ in arguments over lines.
inline std::vector<Case> generatedCases() {
    static const unsigned seeds[] = {1, 7, 42, 99, 123, 256, 1000, 4242, 31337, 65521, 77777, 99991,
                                     2024, 5150, 8086, 6502, 1979, 314159, 271828, 161803};
    std::vector<Case> cases;
    static std::deque<std::string> names;  // the cases' descriptions, at fixed places
    const size_t seedCount = std::size(seeds);
    for (size_t run = 0; run < 3 * seedCount; ++run) {
        const unsigned seed = seeds[run % seedCount];
        const bool empties = run >= seedCount && run < 2 * seedCount;
        const bool pragmas = run >= 2 * seedCount;
        unsigned state = seed;
        auto rnd = [&](unsigned n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        // A splice at a random place: between tokens or inside a word.
        auto splice = [&](const std::string& line) {
            if (line.size() < 2 || rnd(3) != 0) return line;
            size_t at = 1 + rnd(static_cast<unsigned>(line.size() - 1));
            return line.substr(0, at) + "\\\n" + line.substr(at);
        };
        std::string header = "#ifndef HX_H\n#define HX_H\n";
        header += splice("#define HA " + std::to_string(rnd(100))) + "\n";
        header += splice("#define HF(x) ((x) + HA)") + "\n";
        header += "int in_header = HA;\n";
        header += splice("#define HG(a, b) a * \\\n b") + "\n#endif\n";
        std::string main;
        if (empties) {
            main = "#define NOTHING\n#define TRACE(x)\n#define BOTH TRACE(1) NOTHING\n";
            header += "int tail = -NOTHING";  // no line end: the includer's next line follows
        }
        if (pragmas)
            main = "#define NOTHING\n#define TRACE(x)\n#define BOTH TRACE(1) NOTHING\n#define MARK _Pragma(\"mark\")\n"
                   "#define PR _Pragma(\"pr\")\n#define ID(x) x\n#define S(x) #x\n";
        bool included = false;
        int lines = 8 + static_cast<int>(rnd(12));
        for (int i = 0; i < lines; ++i) {
            switch (rnd(pragmas ? 12 : empties ? 9 : 7)) {
            case 0: main += "#line " + std::to_string(1 + rnd(500)) + "\n"; break;
            case 1: main += "#line " + std::to_string(1 + rnd(500)) + " \"g" + std::to_string(rnd(3)) + ".c\"\n"; break;
            case 2:
                main += "#include \"hx.h\"\n";
                included = true;
                break;
            case 3:
                if (included) {
                    main += splice("int u" + std::to_string(i) + " = HF(" + std::to_string(i) + ") + HG(1,\n 2);") + "\n";
                    break;
                }
                [[fallthrough]];
            case 4: main += splice("int v" + std::to_string(i) + " = " + std::to_string(i) + " + __LINE__;") + "\n"; break;
            case 5: main += "/* c\n" + splice("omment */ int w" + std::to_string(i) + ";") + "\n"; break;
            case 7: {
                static const char* const joined[] = {"-NOTHING-", "+TRACE(x)+", "<BOTH<", "&TRACE()&", "r TRACE(0)s",
                                                     "1 .NOTHING 5", "/TRACE(0)/"};
                main += splice("int e" + std::to_string(i) + " = x " + joined[rnd(std::size(joined))] + " y;") + "\n";
                break;
            }
            case 8: main += splice(rnd(2) ? "TRACE(" + std::to_string(i) + ");" : "BOTH;") + "\n"; break;
            case 9: {
                static const char* const written[] = {"int p = 1 MARK+x;", "_Pragma(\"x\")int q;", "PR;",
                                                      "int p = 2 _Pragma(\"q\")+3;", "MARK MARK-1;", "int p = ID(PR)4;",
                                                      "int p = ID(\nPR)4;", "int l = ID(\n__LINE__) + ID(__LINE__\n);"};
                main += splice(written[rnd(std::size(written))]) + "\n";
                break;
            }
            case 10:
                main += splice("int c" + std::to_string(i) + " = 1 +\\\nID(" + std::to_string(i) + ")+\\\nID(2);") + "\n";
                break;
            case 11: main += splice("char *t" + std::to_string(i) + " = S(a\nb)ID(" + std::to_string(i) + ");") + "\n"; break;
            default: main += splice("char *s" + std::to_string(i) + " = \"ab\" \"cd\";") + "\n"; break;
            }
        }
        main += "#include \"hx.h\"\nint last = HF(HA) + HG(HA, HA);\n";
        names.push_back("generated layout from seed " + std::to_string(seed) +
                        (empties ? " with empty expansions" : pragmas ? " with _Pragma, splices and calls over lines" : ""));
        cases.push_back({names.back().c_str(), {{"t.c", main}, {"hx.h", header}}});
    }
    return cases;
}

// Macros that expand to nothing (object-like, function-like, and one made
// of both) between two tokens that would read as other tokens written
// together: within a line, at the start of a line, at the end of an
// included file and after it, alone before a ';', and in an argument
// replaced before it is stringized.
inline std::vector<Case> emptyExpansionCases() {
    struct Pair {
        const char* left;
        const char* right;
    };
    static const Pair pairs[] = {{"-", "-"},  {"+", "+"},  {"<", "<"},  {">", ">"},    {"&", "&"},   {"|", "|"},
                                 {"=", "="},  {"#", "#"},  {"%:", "%:"}, {"-", ">"},   {"<", "="},   {"<", ":"},
                                 {"%", ">"},  {"/", "/"},  {"/", "*"},  {"<<", "="},   {".", "5"},   {".", "."},
                                 {"a", "b"},  {"1", "x"},  {"x", "1"},  {"1", "."},    {"1e", "+"},  {"L", "\"s\""},
                                 {"L", "'c'"}};
    static const char* const forms[] = {"NOTHING", "TRACE(0)", "BOTH"};
    static std::deque<std::string> names;  // the cases' descriptions, at fixed places
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<Case> cases;
    for (const Pair& p : pairs) {
        for (const char* form : forms) {
            const std::string m = form;
            const bool objectLike = m.back() != ')';
            // A blank only where the source needs one to keep the names apart.
            const std::string left = std::string(p.left) + (word(p.left[std::strlen(p.left) - 1]) ? " " : "");
            const std::string right = (objectLike && word(p.right[0]) ? " " : "") + std::string(p.right);
            const std::string joined = left + m + right;
            std::string main = "#define NOTHING\n#define TRACE(x)\n#define BOTH TRACE(1) NOTHING\n"
                               "#define S(x) #x\n#define XS(x) S(x)\n"
                               "int a = 0;\n"
                               "x " + joined + " y;\n"
                               "x " + left + "\n" + m + right + " y;\n"
                               "s = XS(" + joined + ");\n"
                               "#include \"h.h\"\n" +
                               m + right + " z;\n" +
                               m + ";\n"
                               "int b = 0;\n";
            names.push_back("empty expansion " + m + " between '" + p.left + "' and '" + p.right + "'");
            cases.push_back({names.back().c_str(), {{"t.c", main}, {"h.h", "int h = 0;\nh " + left + m + "\n"}}});
        }
    }
    // Expansions that give nothing only after their arguments are replaced
    // or pasted, through chains and variable arguments, before a call over
    // lines, a built-in macro and _Pragma.
    cases.push_back(
        {"empty expansions through arguments, pastes and chains",
         {{"t.c", "#define NOTHING\n#define F(x) x\n#define P(a, b) a ## b\n#define G(x) F(x)\n#define Q NOTHING\n"
                  "#define V(...) __VA_ARGS__\n#define S(x) #x\n#define XS(x) S(x)\n#define A(x, y) x + y\n"
                  "int a = -F(NOTHING)- -F()- -P(,)- -G()- -Q- -V()- F(-NOTHING-);\n"
                  "char *s[] = { XS(x F(NOTHING) y), XS(x P(,)y), XS(x Q(b)), XS(a V()b), XS(a F(NOTHING b)), XS(-Q-) };\n"
                  "int b = 1\nQ\nG() A(1,\n 2) + __LINE__;\n"
                  "int c = 2 NOTHING _Pragma(\"inline\") -Q-1;\n"
                  "V()\nF(x)V(\n)__LINE__ V()\n;\n"}}});
    return cases;
}

// The host's GNU C preprocessor, or "" when there is none.
inline std::string findCpp() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "cpp";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

}  // namespace layouts
