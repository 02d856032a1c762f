// Whole programs that once went wrong, compiled by both compilers with their
// default options and with the optimiser off, linked and run on the core
// model: each gives the values C gives. Each program table is one unit, so
// each build compiles it once.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/program_runner.h"
#include "compiler/tests/program_table.h"

namespace {

using progrun::Build;

const Build kBuilds[] = {
    {"Extended", false, {}},
    {"ExtendedOptimiserOff", false, {"-O-"}},
    {"Traditional", true, {}},
    {"TraditionalOptimiserOff", true, {"-O-"}},
};

class RegressionRun : public ::testing::TestWithParam<Build> {
protected:
    progrun::Run run(const std::string& source, uint64_t budget = 2000000) const {
        return progrun::runC(source, progrun::buildOptions(GetParam(), budget));
    }
};

// The low `size` bytes of a value, little-endian.
std::vector<uint8_t> bytesOf(int64_t value, int size) {
    std::vector<uint8_t> b;
    for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> 8 * i));
    return b;
}

// Element i of an array variable of `size`-byte elements.
std::vector<uint8_t> element(const progrun::Run& r, const char* name, int size, int i) {
    const std::vector<uint8_t> all = r.bytes(name, static_cast<size_t>(size * (i + 1)));
    return std::vector<uint8_t>(all.begin() + size * i, all.end());
}

// ---- Local unions initialised through a narrower first member -------------

TEST_P(RegressionRun, LocalUnionsTakeTheirFirstMembersValue) {
    const progrun::Run r = run(
        "union U { char c; long l; };\n"
        "union V { unsigned char c; int i; };\n"
        "union W { struct { char a, b; } p; long l; };\n"
        "struct S { union U u; char t; };\n"
        "char rc, rb, rs, rt; int ri;\n"
        "void f(void) { union U a = {-7}; rc = a.c; }\n"
        "void g(void) { union V v = {200}; ri = v.c; }\n"
        "void h(void) { union W w = {{3, 4}}; rb = w.p.b; }\n"
        "void k(void) { struct S s = {{5}, 9}; rs = s.u.c; rt = s.t; }\n"
        "void main(void) { f(); g(); h(); k(); }\n");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<int8_t>("rc"), -7);
    EXPECT_EQ(r.get<int16_t>("ri"), 200);
    EXPECT_EQ(r.get<int8_t>("rb"), 4);
    EXPECT_EQ(r.get<int8_t>("rs"), 5);
    EXPECT_EQ(r.get<int8_t>("rt"), 9);
}

// ---- Code nothing reaches ------------------------------------------------------

// A loop after a return, or in a branch a constant condition never takes,
// is a ring of blocks that nothing enters.
TEST_P(RegressionRun, LoopsNothingReachesCompileAndAreSkipped) {
    const progrun::Run r = run(
        "unsigned char g = 1, after, n, k;\n"
        "void f(void) { unsigned char p; return; for (p = 0; p <= 1; p++) { if (g) break; } }\n"
        "void w(void) { n = 3; return; while (g) { n++; if (n > 7) g = 0; } }\n"
        "void c(void) { unsigned char p; if (1) k = 5; else for (p = 0; p <= 1; p++) { if (g) break; } }\n"
        "void main(void) { f(); w(); c(); after = 6; }\n");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint8_t>("after"), 6);
    EXPECT_EQ(r.get<uint8_t>("k"), 5);
    EXPECT_EQ(r.get<uint8_t>("n"), 3);
    EXPECT_EQ(r.get<uint8_t>("g"), 1);
}

// ---- Members of structures returned by calls -----------------------------------

// Structures of 1 to 12 char members, each member read from a call's result;
// then members of other widths at other offsets.
struct ReturnedMembers {
    std::string source;
    std::vector<int64_t> chars, ints, longs;
};

const ReturnedMembers& returnedMembers() {
    static const ReturnedMembers table = [] {
        ReturnedMembers t;
        const int seed = 3;
        std::ostringstream o;
        o << "unsigned char seed = " << seed << ";\n";
        std::ostringstream reads;
        for (int n = 1; n <= 12; ++n) {
            o << "struct c" << n << " {";
            for (int k = 0; k < n; ++k) o << (k ? ", " : " unsigned char ") << "m" << k;
            o << "; };\nstruct c" << n << " mk" << n << "(unsigned char s) { struct c" << n << " v; ";
            for (int k = 0; k < n; ++k) o << "v.m" << k << " = s + " << 16 * k + n << "; ";
            o << "return v; }\n";
            for (int k = 0; k < n; ++k) {
                reads << "    rc[" << t.chars.size() << "] = mk" << n << "(seed).m" << k << ";\n";
                t.chars.push_back((seed + 16 * k + n) & 0xFF);
            }
        }
        o << "struct i4 { int lo, hi; };\n"
             "struct i4 mki4(int a, int b) { struct i4 v; v.lo = a; v.hi = b; return v; }\n"
             "struct i3 { char a; int b; };\n"
             "struct i3 mki3(int b) { struct i3 v; v.a = 1; v.b = b; return v; }\n"
             "struct m4 { char a; int b; char c; };\n"
             "struct m4 mkm4(int b) { struct m4 v; v.a = 2; v.b = b; v.c = -b; return v; }\n"
             "struct l5 { char a; long b; };\n"
             "struct l5 mkl5(long b) { struct l5 v; v.a = 4; v.b = b; return v; }\n"
             "struct l8 { long a, b; };\n"
             "struct l8 mkl8(long a) { struct l8 v; v.a = a; v.b = -a; return v; }\n"
             "struct s6 { char a; short long b; int c; };\n"
             "struct s6 mks6(long b) { struct s6 v; v.a = 5; v.b = b; v.c = 1234; return v; }\n"
             "struct x12 { long a; int b; char c; long d; char e; };\n"
             "struct x12 mkx12(int b) { struct x12 v; v.a = 1; v.b = b; v.c = 6; v.d = 0x12345678; v.e = -2; "
             "return v; }\n";
        o << "unsigned char rc[" << t.chars.size() << "];\nint ri[8];\nlong rl[6];\n";
        o << "void main(void) {\n" << reads.str();
        o << "    ri[0] = mki4(1, -1).hi;\n"
             "    ri[1] = mki4(-300, 7).lo;\n"
             "    ri[2] = mki3(-2000).b;\n"
             "    ri[3] = mkm4(4660).b;\n"
             "    ri[4] = mkm4(100).c;\n"
             "    ri[5] = mks6(9).c;\n"
             "    ri[6] = mkx12(-5).b;\n"
             "    ri[7] = mkx12(1).e + mkx12(1).c;\n"
             "    rl[0] = mkl5(-100000).b;\n"
             "    rl[1] = mkl8(70000).b;\n"
             "    rl[2] = mkl8(-3).a;\n"
             "    rl[3] = mks6(-40000).b;\n"
             "    rl[4] = mkx12(0).d;\n"
             "    rl[5] = mkx12(0).a;\n"
             "}\n";
        t.ints = {-1, -300, -2000, 4660, static_cast<int8_t>(-100), 1234, -5, -2 + 6};
        t.longs = {-100000, -70000, -3, -40000, 0x12345678, 1};
        t.source = o.str();
        return t;
    }();
    return table;
}

TEST_P(RegressionRun, MembersOfReturnedStructuresReadTheReturnedBytes) {
    const ReturnedMembers& t = returnedMembers();
    const progrun::Run r = run(t.source, 4000000);
    ASSERT_TRUE(r.ok) << r.why << "\n" << t.source;
    for (size_t i = 0; i < t.chars.size(); ++i)
        EXPECT_EQ(element(r, "rc", 1, static_cast<int>(i)), bytesOf(t.chars[i], 1)) << "rc[" << i << "]";
    for (size_t i = 0; i < t.ints.size(); ++i)
        EXPECT_EQ(element(r, "ri", 2, static_cast<int>(i)), bytesOf(t.ints[i], 2)) << "ri[" << i << "]";
    for (size_t i = 0; i < t.longs.size(); ++i)
        EXPECT_EQ(element(r, "rl", 4, static_cast<int>(i)), bytesOf(t.longs[i], 4)) << "rl[" << i << "]";
}

// ---- Recursion and the hardware return stack --------------------------------

// Twenty levels of recursion take 21 of the 31 return-stack levels; the
// optimiser may add at most one more at any point, so these run at every
// option. Sequences around the recursive calls repeat, so procedural
// abstraction has work to do in each function.
TEST_P(RegressionRun, RecursionTwentyDeepFitsTheReturnStack) {
    const progrun::Run r = run(
        "unsigned int fr; unsigned char dr, seen, a, b, c;\n"
        "unsigned int fib(unsigned char n) {\n"
        "    if (n < 2) return n;\n"
        "    return fib(n - 1) + fib(n - 2);\n"
        "}\n"
        "unsigned char down(unsigned char n) {\n"
        "    unsigned char k;\n"
        "    if (n == 0) return 0;\n"
        "    a = n; b = a + 1; c = b + 2; k = down(n - 1); seen++;\n"
        "    a = n; b = a + 1; c = b + 2; k += down(0); seen++;\n"
        "    return k + 1;\n"
        "}\n"
        "void main(void) { fr = fib(20); dr = down(20); }\n",
        20000000);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint16_t>("fr"), 6765);
    EXPECT_EQ(r.get<uint8_t>("dr"), 20);
    EXPECT_EQ(r.get<uint8_t>("seen"), 40);
}

// ---- Compound assignments to bit-fields ----------------------------------------

// Every compound operator on a one-bit field (bit 3) and on a three-bit one
// (bits 4-6), each with a constant and with a variable source, from a byte
// whose other bits are clear and from one whose other bits are set. One
// program per container and per way of reaching the structure; after each
// assignment the structure's bytes are recorded and compared with C's.
struct FieldOp {
    const char* op;
    int c;
};

const FieldOp kOneBitOps[] = {{"+=", 1}, {"+=", 2}, {"-=", 1}, {"*=", 0}, {"*=", 3}, {"/=", 1},
                              {"%=", 1}, {"<<=", 1}, {">>=", 1}, {"&=", 0}, {"&=", 1}, {"|=", 0},
                              {"|=", 1}, {"^=", 0}, {"^=", 1}, {"^=", 3}};
const FieldOp kThreeBitOps[] = {{"+=", 1}, {"+=", 5}, {"-=", 3}, {"*=", 3}, {"/=", 2}, {"%=", 3}, {"<<=", 1},
                                {">>=", 1}, {"&=", 0}, {"&=", 5}, {"|=", 0}, {"|=", 2}, {"^=", 1}, {"^=", 7}};

// What C leaves in an unsigned field of `width` bits after `old op= c`: the
// operation in int, the result reduced modulo 2 to the width.
int fieldResult(const std::string& op, int old, int c, int width) {
    int v = 0;
    if (op == "+=") v = old + c;
    else if (op == "-=") v = old - c;
    else if (op == "*=") v = old * c;
    else if (op == "/=") v = old / c;
    else if (op == "%=") v = old % c;
    else if (op == "<<=") v = old << c;
    else if (op == ">>=") v = old >> c;
    else if (op == "&=") v = old & c;
    else if (op == "|=") v = old | c;
    else if (op == "^=") v = old ^ c;
    return v & ((1 << width) - 1);
}

// The structures: the fields share one byte, the only one of an 8-bit
// container, the second of a 16-bit one (declared on unsigned int).
struct FieldContainer {
    const char* name;
    const char* declaration;
    int size;
};

const FieldContainer kContainers[] = {
    {"8-bit", "typedef struct { unsigned char b0:1, b1:1, b2:1, f1:1, f3:3, b7:1; } S;\n", 1},
    {"16-bit", "typedef struct { unsigned char lo; unsigned int b0:1, b1:1, b2:1, f1:1, f3:3, b7:1; } S;\n", 2},
};

// How the structure is reached: its address, and the field access with F
// standing for the field's name.
struct FieldAccess {
    const char* name;
    const char* address;
    const char* field;
};

const FieldAccess kAccesses[] = {
    {"named object", "&v", "v.F"},
    {"automatic object", "&l", "l.F"},
    {"pointer", "p", "p->F"},
    {"dereferenced pointer", "p", "(*p).F"},
    {"index", "&a[1]", "a[i].F"},
    {"constant address", "(S *)0x0400", "(*(volatile S *)0x0400).F"},
};

struct FieldProgram {
    std::string name, source;
    std::vector<int> bytes;          // r[] after the run
    std::vector<std::string> cases;  // the assignment that left each byte
};

std::vector<FieldProgram> fieldPrograms() {
    // The field byte before each assignment: f1 0 and f3 2 among clear bits,
    // f1 1 and f3 5 among set ones; the byte before it (16-bit) holds 0x5A.
    const int kStarts[] = {0x20, 0xDF};
    std::vector<FieldProgram> programs;
    for (const FieldContainer& c : kContainers) {
        for (const FieldAccess& a : kAccesses) {
            FieldProgram prog;
            prog.name = std::string(c.name) + " container, " + a.name;
            std::ostringstream body;
            auto field = [&](const char* name) {
                std::string e = a.field;
                e.replace(e.find('F'), 1, name);
                return e;
            };
            auto cases = [&](const FieldOp* ops, size_t n, const char* name, int offset, int width) {
                for (size_t k = 0; k < n; ++k) {
                    for (bool variable : {false, true}) {
                        for (int start : kStarts) {
                            if (c.size == 2) body << "    q[0] = 0x5A;\n";
                            body << "    q[" << c.size - 1 << "] = " << start << ";\n";
                            if (variable) body << "    k = " << ops[k].c << ";\n";
                            const std::string assignment = field(name) + " " + ops[k].op + " " +
                                                           (variable ? "k" : std::to_string(ops[k].c));
                            body << "    " << assignment << ";\n";
                            for (int b = 0; b < c.size; ++b)
                                body << "    r[" << prog.bytes.size() + b << "] = q[" << b << "];\n";
                            const int mask = ((1 << width) - 1) << offset;
                            const int now = fieldResult(ops[k].op, (start & mask) >> offset, ops[k].c, width);
                            if (c.size == 2) prog.bytes.push_back(0x5A);
                            prog.bytes.push_back((start & ~mask) | now << offset);
                            const std::string what = assignment +
                                                     (variable ? " (k = " + std::to_string(ops[k].c) + ")" : "") +
                                                     " from " + std::to_string(start);
                            prog.cases.resize(prog.bytes.size(), what);
                        }
                    }
                }
            };
            cases(kOneBitOps, std::size(kOneBitOps), "f1", 3, 1);
            cases(kThreeBitOps, std::size(kThreeBitOps), "f3", 4, 3);
            std::ostringstream o;
            o << c.declaration << "S v, a[2];\nS *p = &v;\nint i = 1;\nunsigned char k;\nunsigned char r["
              << prog.bytes.size() << "];\nvoid main(void) {\n    S l;\n    volatile unsigned char *q = "
              << "(volatile unsigned char *)(" << a.address << ");\n"
              << body.str() << "}\n";
            prog.source = o.str();
            programs.push_back(std::move(prog));
        }
    }
    return programs;
}

TEST_P(RegressionRun, CompoundAssignmentsToBitFieldsWriteTheField) {
    for (const FieldProgram& prog : fieldPrograms()) {
        SCOPED_TRACE(prog.name);
        const progrun::Run r = run(prog.source);
        ASSERT_TRUE(r.ok) << r.why << "\n" << prog.source;
        for (size_t n = 0; n < prog.bytes.size(); ++n)
            EXPECT_EQ(element(r, "r", 1, static_cast<int>(n)), bytesOf(prog.bytes[n], 1)) << prog.cases[n];
    }
}

// Fields of returned structures have no object to write back to: their
// copies are read, many in one statement, as any other value.
TEST_P(RegressionRun, BitFieldsOfReturnedStructuresAreRead) {
    const progrun::Run r = run(
        "typedef struct { unsigned char b0:1, b1:1, b2:1, b3:1, w:3, b7:1; } S;\n"
        "S f(void) { S v; *(unsigned char *)&v = 0xB9; return v; }\n"
        "unsigned char x;\n"
        "void main(void) { x = f().b0 + f().b1 + f().b2 + f().b3 + f().b7 + f().w + f().b0 + f().b3; }\n");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint8_t>("x"), 1 + 0 + 0 + 1 + 1 + 3 + 1 + 1);
}

// ---- Zero-width bit-fields in initial data -------------------------------------

// An unnamed bit-field of width 0 occupies no bits: it adds no byte to an
// object's initial data, whether the object is static or automatic and its
// initializer full, partial or absent. The members read back C's values,
// and the objects declared next to each structure keep theirs.
const char* const kZeroWidthTypes =
    "struct S { unsigned char a; unsigned : 0; unsigned char b; };\n"
    "struct U { unsigned : 0; unsigned char a, b; };\n"
    "struct V { unsigned char a; unsigned : 0; };\n"
    "struct T { unsigned char a : 3; unsigned : 0; unsigned char b : 2; unsigned char c; };\n"
    "struct W { unsigned char a; unsigned : 0; unsigned : 0; unsigned char b; unsigned : 3;\n"
    "           unsigned char c : 2; int d; };\n"
    "struct Z { unsigned char a, b; unsigned : 0; unsigned char c; };\n"
    "struct N { struct S s; unsigned char k; };\n"
    "unsigned char r[29]; int rd[2]; unsigned char sizes[5];\n";

// The objects, each followed by a char, and the statements that copy their
// members into r[] and rd[] in the order of kZeroWidthValues.
const char* const kZeroWidthObjects =
    "    struct S x = {1, 2}; unsigned char y = 3;\n"
    "    struct S xp = {4}; unsigned char yp = 5;\n"
    "    struct U u = {6, 7}; unsigned char yu = 8;\n"
    "    struct V vv = {9}; unsigned char yv = 10;\n"
    "    struct T t = {5, 3, 11}; unsigned char yt = 12;\n"
    "    struct W w = {13, 14, 2, -300}; unsigned char yw = 15;\n"
    "    struct W wp = {16}; unsigned char ywp = 17;\n"
    "    struct Z z = {18}; unsigned char yz = 19;\n"
    "    struct S arr[2] = {{20, 21}, {22}}; unsigned char ya = 23;\n"
    "    struct N n = {{24, 25}, 26}; unsigned char yn = 27;\n"
    "    struct S zero; unsigned char yzero;\n";
const char* const kZeroWidthCopies =
    "    r[0] = x.a; r[1] = x.b; r[2] = y; r[3] = xp.a; r[4] = xp.b; r[5] = yp;\n"
    "    r[6] = u.a; r[7] = u.b; r[8] = yu; r[9] = vv.a; r[10] = yv;\n"
    "    r[11] = t.a; r[12] = t.b; r[13] = t.c; r[14] = yt;\n"
    "    r[15] = w.a; r[16] = w.b; r[17] = w.c; rd[0] = w.d; r[18] = yw;\n"
    "    r[19] = wp.a + wp.b + wp.c; rd[1] = wp.d; r[20] = ywp;\n"
    "    r[21] = z.a + z.b + z.c; r[22] = yz;\n"
    "    r[23] = arr[0].b; r[24] = arr[1].a + arr[1].b; r[25] = ya;\n"
    "    r[26] = n.s.b; r[27] = n.k; r[28] = yn;\n"
    "    sizes[0] = sizeof(struct S); sizes[1] = sizeof(struct U); sizes[2] = sizeof(struct V);\n"
    "    sizes[3] = sizeof(struct W); sizes[4] = sizeof(struct N);\n";
const int kZeroWidthValues[] = {1,  2,  3,  4,  0,  5,  6,  7,  8,  9,  10, 5,  3,  11, 12,
                                13, 14, 2,  15, 16, 17, 18, 19, 21, 22, 23, 25, 26, 27};

void expectZeroWidthValues(const progrun::Run& r) {
    for (size_t i = 0; i < std::size(kZeroWidthValues); ++i)
        EXPECT_EQ(element(r, "r", 1, static_cast<int>(i)), bytesOf(kZeroWidthValues[i], 1)) << "r[" << i << "]";
    EXPECT_EQ(element(r, "rd", 2, 0), bytesOf(-300, 2));
    EXPECT_EQ(element(r, "rd", 2, 1), bytesOf(0, 2));
    EXPECT_EQ(r.bytes("sizes", 5), (std::vector<uint8_t>{2, 2, 1, 5, 3}));
}

TEST_P(RegressionRun, ZeroWidthBitFieldsAddNoStaticData) {
    // File-scope objects: the zero-filled ones lie in another section, the
    // others one after another in the initial data.
    std::string objects = kZeroWidthObjects;
    for (size_t at = objects.find("    "); at != std::string::npos; at = objects.find("    ", at))
        objects.erase(at, 4);
    const std::string source = std::string(kZeroWidthTypes) + objects + "void main(void) {\n" +
                               kZeroWidthCopies + "    r[0] += zero.a + zero.b + yzero;\n}\n";
    const progrun::Run r = run(source);
    ASSERT_TRUE(r.ok) << r.why << "\n" << source;
    expectZeroWidthValues(r);
}

TEST_P(RegressionRun, ZeroWidthBitFieldsAddNoAutomaticInitialization) {
    // The uninitialised automatic pair is left out: its value is unknown.
    std::string objects = kZeroWidthObjects;
    objects.erase(objects.find("    struct S zero;"));
    const std::string source = std::string(kZeroWidthTypes) + "void f(void) {\n" + objects + kZeroWidthCopies +
                               "}\nvoid main(void) { f(); }\n";
    const progrun::Run r = run(source);
    ASSERT_TRUE(r.ok) << r.why << "\n" << source;
    expectZeroWidthValues(r);
}

// ---- Structure values of comma and conditional expressions ---------------------

// A call's structure result reaching its consumer through a comma
// expression, a conditional one, both nested either way, a member access or
// a cast, at every structure size the compilers treat apart (up to four
// bytes a structure moves as a scalar). Each shape starts with t = 3; the
// result is that of mk(a) or alt(a) for the value a that t holds when the
// call is made.
struct StructShape {
    // $S the structure, $F mk, $H alt, $R the result, $L the last member, $W
    // a function returning (t++, mk(t)), $U one storing its argument in $R,
    // $P a pointer to $R, $V a structure variable.
    const char* code;
    bool alt;          // the result is alt's
    int argument;
    bool member;       // the result is the last member, in an unsigned char
};

const StructShape kStructShapes[] = {
    {"$R = (t++, $F(t));", false, 4, false},
    {"$R = (t++, t ? $F(t) : $H(t));", false, 4, false},
    {"$R = t ? (t++, $F(t)) : $H(t);", false, 4, false},
    {"$R = !t ? $F(t) : (t++, $H(t));", true, 4, false},
    {"$R = (t++, (t++, $F(t)));", false, 5, false},
    {"$R = (t++, $F(t)).$L;", false, 4, true},
    {"$R = (t ? $F(t) : $H(t)).$L;", false, 3, true},
    {"$R = (t++, !t ? $F(t) : $H(t)).$L;", true, 4, true},
    {"$R = (unsigned char)(t++, $F(t)).$L;", false, 4, true},
    {"$R = (t++, $V = $F(t), $V).$L;", false, 4, true},
    {"$R = (t ? ($V = $F(t), $V) : $H(t)).$L;", false, 3, true},
    {"(void)(t++, $F(9)); $R = $F(t);", false, 4, false},
    {"$R = $W();", false, 4, false},
    {"$U((t++, $F(t)));", false, 4, false},
    {"*$P = (t++, $F(t));", false, 4, false},
    {"{ struct $S l = (t++, $F(t)); $R = l; }", false, 4, false},
    {"{ struct $S l; $R = l = (t++, $F(t)); }", false, 4, false},
};

struct StructShapeProgram {
    int size;
    std::string source;
    struct Result {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Result> results;
};

// One program per structure size: their results would not fit one bank.
std::vector<StructShapeProgram> structShapePrograms() {
    std::vector<StructShapeProgram> programs;
    for (int n : {1, 2, 3, 4, 5, 8, 12}) {
        StructShapeProgram prog{n, {}, {}};
        std::ostringstream o, calls;
        o << "unsigned char t;\nstruct S {";
        for (int k = 0; k < n; ++k) o << (k ? ", " : " unsigned char ") << "m" << k;
        o << "; };\n";
        for (const char* fn : {"mk", "alt"}) {
            o << "struct S " << fn << "(unsigned char s) { struct S v; ";
            for (int k = 0; k < n; ++k)
                o << "v.m" << k << " = s + " << 16 * k + n + (fn[0] == 'a' ? 100 : 0) << "; ";
            o << "return v; }\n";
        }
        o << "struct S keep;\nstruct S wrap(void) { return (t++, mk(t)); }\n";
        for (size_t k = 0; k < std::size(kStructShapes); ++k) {
            const StructShape& shape = kStructShapes[k];
            const std::string R = "r" + std::to_string(k);
            std::string code = shape.code;
            o << (shape.member ? "unsigned char " : "struct S ") << R << ";\n";
            if (code.find("$P") != std::string::npos) o << "struct S *p" << R << " = &" << R << ";\n";
            if (code.find("$U") != std::string::npos) o << "void use" << R << "(struct S a) { " << R << " = a; }\n";
            const std::pair<const char*, std::string> marks[] = {
                {"$S", "S"}, {"$F", "mk"}, {"$H", "alt"}, {"$R", R}, {"$L", "m" + std::to_string(n - 1)},
                {"$W", "wrap"}, {"$U", "use" + R}, {"$P", "p" + R}, {"$V", "keep"}};
            for (const auto& [mark, text] : marks)
                for (size_t at = code.find(mark); at != std::string::npos; at = code.find(mark))
                    code.replace(at, 2, text);
            calls << "    t = 3; " << code << "\n";
            StructShapeProgram::Result result{R, {}};
            for (int m = shape.member ? n - 1 : 0; m < n; ++m)
                result.bytes.push_back(static_cast<uint8_t>(shape.argument + 16 * m + n + (shape.alt ? 100 : 0)));
            prog.results.push_back(result);
        }
        o << "void main(void) {\n" << calls.str() << "}\n";
        prog.source = o.str();
        programs.push_back(std::move(prog));
    }
    return programs;
}

TEST_P(RegressionRun, StructureValuesPassThroughCommaAndConditionalExpressions) {
    for (const StructShapeProgram& prog : structShapePrograms()) {
        SCOPED_TRACE(std::to_string(prog.size) + "-byte structure");
        const progrun::Run r = run(prog.source);
        ASSERT_TRUE(r.ok) << r.why << "\n" << prog.source;
        for (const StructShapeProgram::Result& result : prog.results)
            EXPECT_EQ(r.bytes(result.name, result.bytes.size()), result.bytes) << result.name;
    }
}

// ---- Function pointers and static parameters ----------------------------------

const char* const kApply =
    "typedef int (*binop)(int, int);\n"
    "int add(int a, int b) { return a + b; }\n"
    "int r;\n"
    "int apply(binop f, int a, int b) { return f(a, b); }\n"
    "void main(void) { r = apply(add, 2, 3); }\n";
const char* const kReturnedPointer =
    "int g;\n"
    "int f2(int c) { return c + 1; }\n"
    "int (*f1(void))(int c) { return f2; }\n"
    "void main(void) { g = f1()(2); }\n";

TEST_P(RegressionRun, CallsThroughFunctionPointersPushTheirArguments) {
    const progrun::Run a = run(kApply);
    ASSERT_TRUE(a.ok) << a.why;
    EXPECT_EQ(a.get<int16_t>("r"), 5);
    const progrun::Run b = run(kReturnedPointer);
    ASSERT_TRUE(b.ok) << b.why;
    EXPECT_EQ(b.get<int16_t>("g"), 3);
}

INSTANTIATE_TEST_SUITE_P(Builds, RegressionRun, ::testing::ValuesIn(kBuilds), progrun::buildName);

// ---- The memory model ------------------------------------------------------

// Program-memory pointers and function addresses are 16 bits unless -ml
// chooses the large model, in both compilers, and the model's macro says
// which; a call through a function pointer and a read through a rom
// pointer work in either.
TEST(MemoryModel, PointerAndFunctionSizesFollowTheModel) {
    const char* const source =
        "rom const char text[] = \"abc\";\n"
        "rom const char *rp;\n"
        "int inc(int a) { return a + 1; }\n"
        "int (*fp)(int) = inc;\n"
        "unsigned char rsize, fsize, osize, model;\n"
        "int r; char c;\n"
        "void main(void) {\n"
        "    rp = text;\n"
        "    rsize = sizeof(rom char *);\n"
        "    fsize = sizeof(void (*)(void));\n"
        "    osize = sizeof rp + sizeof fp;\n"
        "#if defined(__SMALL__) && !defined(__LARGE__)\n"
        "    model = 1;\n"
        "#elif defined(__LARGE__) && !defined(__SMALL__)\n"
        "    model = 3;\n"
        "#endif\n"
        "    r = fp(2);\n"
        "    c = rp[2];\n"
        "}\n";
    const struct {
        const char* option;
        int size;  // of a rom pointer and a function address
        int model;
    } cases[] = {{nullptr, 2, 1}, {"-ms", 2, 1}, {"-ml", 3, 3}};
    for (bool traditional : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(traditional ? "penwick-traditional" : "penwick-extended") + " " +
                         (c.option ? c.option : "(no option)"));
            progrun::Options o;
            o.traditional = traditional;
            if (c.option) o.compilerArgs = {c.option};
            const progrun::Run r = progrun::runC(source, o);
            ASSERT_TRUE(r.ok) << r.why;
            EXPECT_EQ(r.get<uint8_t>("rsize"), c.size);
            EXPECT_EQ(r.get<uint8_t>("fsize"), c.size);
            EXPECT_EQ(r.get<uint8_t>("osize"), 2 * c.size);
            EXPECT_EQ(r.get<uint8_t>("model"), c.model);
            EXPECT_EQ(r.get<int16_t>("r"), 3);
            EXPECT_EQ(r.get<uint8_t>("c"), 'c');
        }
    }
}

// A function type reached through a pointer (in a declaration, a parameter,
// a structure member, a typedef, a cast or sizeof's type name) whose
// parameters are static, written so or made so by the default storage class
// of -scs and -sco, is refused with 1175 once for each such parameter, at
// its line; the parameter becomes auto, so nothing after the refusal ends in
// an internal error. Where no parameter is static the program compiles and
// gives C's value.
TEST(StaticParameterRefusal, FunctionPointerTypesWithStaticParametersAreRefusedOncePerParameter) {
    struct Case {
        const char* name;
        const char* source;
        const char* variable;  // an int that C gives `value`
        int value;
        // The lines of the 1175 messages with no option, -scs and -sco.
        std::vector<int> lines[3];
    };
    const Case cases[] = {
        {"pointer parameter of a typedef with two parameters", kApply, "r", 5, {{}, {4, 4}, {4, 4}}},
        {"returned pointer", kReturnedPointer, "g", 3, {{}, {3}, {3}}},
        {"returned pointer, static written",
         "int g;\n"
         "int f2(static int c) { return c + 1; }\n"
         "int (*f1(void))(static int c) { return f2; }\n"
         "void main(void) { g = f1()(2); }\n",
         "g", 3, {{3}, {3}, {3}}},
        {"structure member",
         "struct handler { int (*fn)(int); } h;\n"
         "int g(int a) { return a + 1; }\n"
         "int r;\n"
         "void main(void) { h.fn = g; r = h.fn(2); }\n",
         "r", 3, {{}, {1}, {1}}},
        {"structure member, static written",
         "struct handler { int (*fn)(static int c); } h;\n"
         "int g(int a) { return a + 1; }\n"
         "int r;\n"
         "void main(void) { h.fn = g; r = h.fn(2); }\n",
         "r", 3, {{1}, {1}, {1}}},
        {"union member, an array of pointers with two parameters",
         "union table { int (*fn[2])(int, int); } t;\n"
         "int add(int a, int b) { return a + b; }\n"
         "int r;\n"
         "void main(void) { t.fn[1] = add; r = t.fn[1](1, 2); }\n",
         "r", 3, {{}, {1, 1}, {1, 1}}},
        {"member whose pointer takes a pointer",
         "int inc(int a) { return a + 1; }\n"
         "int apply(int (*f)(int), int a) { return f(a); }\n"
         "struct s { int (*fn)(int (*)(int), int); } v;\n"
         "int r;\n"
         "void main(void) { v.fn = apply; r = v.fn(inc, 2); }\n",
         "r", 3, {{}, {2, 3, 3, 3}, {2, 3, 3, 3}}},
        {"definition's parameter whose pointer takes a pointer, static written",
         "int call(int (*f)(int (*g)(static int c)), int a) { return a + 1; }\n"
         "int r;\n"
         "void main(void) { r = call(0, 2); }\n",
         "r", 3, {{1}, {1, 1}, {1, 1}}},
        {"cast",
         "int g(int a) { return a + 1; }\n"
         "int r; void *vp;\n"
         "void main(void) { vp = (void *)g; r = ((int (*)(int))vp)(2); }\n",
         "r", 3, {{}, {3}, {3}}},
        {"cast through a typedef, static written",
         "typedef int (*fp)(static int c);\n"
         "int g(int a) { return a + 1; }\n"
         "int r; void *vp;\n"
         "void main(void) { vp = (void *)g; r = ((fp)vp)(2); }\n",
         "r", 3, {{4}, {4}, {4}}},
        {"sizeof's type name",
         "int r;\n"
         "void main(void) { r = sizeof(int (*)(int)) + 1; }\n",
         "r", 3, {{}, {2}, {2}}},
        {"prototype and definition",
         "int apply(int (*f)(int), int a);\n"
         "int inc(int a) { return a + 1; }\n"
         "int r;\n"
         "void main(void) { r = apply(inc, 2); }\n"
         "int apply(int (*f)(int), int a) { return f(a); }\n",
         "r", 3, {{}, {1, 5}, {1, 5}}},
    };
    const char* const options[3] = {nullptr, "-scs", "-sco"};
    static const std::regex refusal(R"(:(\d+):Error \[1175\] static parameter detected in function pointer)");
    for (const Case& c : cases) {
        for (int o = 0; o < 3; ++o) {
            SCOPED_TRACE(std::string(c.name) + (options[o] ? std::string(", ") + options[o] : ""));
            progrun::Options opt;
            opt.traditional = true;
            if (options[o]) opt.compilerArgs = {options[o]};
            const progrun::Run r = progrun::runC(c.source, opt);
            EXPECT_EQ(r.why.find("nternal"), std::string::npos) << r.why;
            std::vector<int> lines;
            for (auto it = std::sregex_iterator(r.why.begin(), r.why.end(), refusal); it != std::sregex_iterator();
                 ++it)
                lines.push_back(std::stoi((*it)[1].str()));
            EXPECT_EQ(lines, c.lines[o]) << r.why;
            if (c.lines[o].empty()) {
                ASSERT_TRUE(r.ok) << r.why;
                EXPECT_EQ(r.get<int16_t>(c.variable), c.value);
            } else {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.failure, progrun::Run::Failure::Compile) << r.why;
            }
        }
    }
}

}  // namespace
