// Whole programs through penwick-traditional's own byte compound division
// and modulus: x /= y and x %= y on globals in and out of the access bank,
// locals, parameters, bytes reached through pointers into data and program
// memory, and bit-fields, by variables and by constants (1, -1, 255 and
// powers of two among them); compiled, linked and run on the core model,
// their variables hold what C gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// Both arguments are cut to signed bytes, but C++ promotes them to int for the %, so a pair such
// as -128 and -1 gives 0 with no overflow. The remainder takes the dividend's sign and is smaller
// in magnitude than the divisor, so it fits int8_t again: -100 by -7 gives -2, and 100 by -9 gives
// 1. The divisor must not be 0 after the cast.
int8_t smod(int x, int y) { return static_cast<int8_t>(static_cast<int8_t>(x) % static_cast<int8_t>(y)); }

// Each row gives a name, the source and the variables to read afterwards with their size in bytes
// and value. Statement order matters, because a compound operator also changes its left operand: g
// is already 200 / 7 = 28 when h %= g runs, so r6 is 7 % 28 = 7. Through the pointer, *p writes g
// itself, so g is set to 201 again before each modulus. In the last program x falls from 0xF3 to
// 115 by x %= 128 and is reloaded before x /= 128, which then gives 1.
TEST(TradCompound8DivPrograms, UnsignedDivisionAndModulus) {
    progrun::runTraditional({
        {"globals, locals and parameters by variables",
         "#pragma udata access acc\nnear unsigned char n;\n#pragma udata\n"
         "unsigned char g = 200, h = 7, one = 1, top = 255, r1, r2, r3, r4, r5, r6, r7;\n"
         "void f(unsigned char x) { unsigned char l = 250;\n"
         "  n = 255; n /= h; r1 = n;\n"
         "  g /= h; r2 = g;\n"
         "  l %= h; r3 = l;\n"
         "  x /= top; r4 = x;\n"
         "  l = 251; l /= one; r5 = l;\n"
         "  r6 = (h %= g);\n"
         "  x = 254; r7 = (x %= top); }\n"
         "void main(void) { f(255); }",
         {{"r1", 1, 255 / 7},
          {"r2", 1, 200 / 7},
          {"r3", 1, 250 % 7},
          {"r4", 1, 1},
          {"r5", 1, 251},
          {"r6", 1, 7 % 28},
          {"r7", 1, 254}}},
        {"through pointers by globals, locals and parameters",
         "unsigned char g = 201, h = 10, r1, r2, r3;\n"
         "void f(unsigned char x) { unsigned char l = 3; unsigned char *p = &g;\n"
         "  *p /= h; r1 = g;\n"
         "  g = 201; *p %= l; r2 = g;\n"
         "  g = 201; *p %= x; r3 = g; }\n"
         "void main(void) { f(128); }",
         {{"r1", 1, 201 / 10}, {"r2", 1, 201 % 3}, {"r3", 1, 201 % 128}}},
        {"powers of two, one and divisors that call the library",
         "unsigned char r1, r2, r3, r4, r5, r6;\n"
         "void f(unsigned char x) { unsigned char l = 0xB7;\n"
         "  l /= 16; r1 = l;\n"
         "  x /= 1; r2 = x;\n"
         "  x %= 128; r3 = x;\n"
         "  l = 0xB7; l %= 8; r4 = l;\n"
         "  l %= 1; r5 = l;\n"
         "  x = 0xF3; x /= 128; r6 = x; }\n"
         "void main(void) { f(0xF3); }",
         {{"r1", 1, 0xB7 / 16},
          {"r2", 1, 0xF3},
          {"r3", 1, 0xF3 % 128},
          {"r4", 1, 0xB7 % 8},
          {"r5", 1, 0},
          {"r6", 1, 0xF3 / 128}}},
    });
}

// Expected values come from smod, so they follow the host's truncating remainder. Dividends cover
// both signs and -128, the lowest signed byte: -128 by -7 leaves -2, and -1 by -7 stays -1 because
// the dividend is already the smaller one. A divisor of larger magnitude also leaves the dividend
// alone, as in 100 by -128. Dividing by 1 or -1 must leave 0 even from -77. As sg is overwritten
// by each operation, it is set again before it is used with another divisor.
TEST(TradCompound8DivPrograms, SignedModulus) {
    progrun::runTraditional({
        {"negative dividends and divisors in RAM and stack slots",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "signed char sg = -100, sh = 7, neg = -7, r1, r2, r3, r4, r5, r6;\n"
         "void f(signed char y) { signed char m = 100;\n"
         "  ns = -128; ns %= neg; r1 = ns;\n"
         "  sg %= neg; r2 = sg;\n"
         "  m %= y; r3 = m;\n"
         "  y %= sh; r4 = y;\n"
         "  sg = -100; r5 = (sg %= sh);\n"
         "  m = -1; m %= neg; r6 = m; }\n"
         "void main(void) { f(-9); }",
         {{"r1", 1, smod(-128, -7)},
          {"r2", 1, smod(-100, -7)},
          {"r3", 1, smod(100, -9)},
          {"r4", 1, smod(-9, 7)},
          {"r5", 1, smod(-100, 7)},
          {"r6", 1, smod(-1, -7)}}},
        {"through a pointer by access, banked and stack divisors",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "signed char sg, sh = -3, r1, r2, r3;\n"
         "void f(signed char y) { signed char *q = &sg;\n"
         "  ns = -5; sg = 101; *q %= ns; r1 = sg;\n"
         "  sg = -101; *q %= sh; r2 = sg;\n"
         "  sg = -101; *q %= y; r3 = sg; }\n"
         "void main(void) { f(10); }",
         {{"r1", 1, smod(101, -5)}, {"r2", 1, smod(-101, -3)}, {"r3", 1, smod(-101, 10)}}},
        {"by constants of both signs, 1 and -1",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "signed char sg = -100, r1, r2, r3, r4, r5, r6, r7;\n"
         "void f(signed char y) { signed char m = 77; signed char *q = &sg;\n"
         "  sg %= 3; r1 = sg;\n"
         "  sg = -100; sg %= -3; r2 = sg;\n"
         "  ns = 100; ns %= -128; r3 = ns;\n"
         "  m %= -7; r4 = m;\n"
         "  y %= 1; r5 = y;\n"
         "  m = -77; m %= -1; r6 = m;\n"
         "  sg = -100; *q %= 9; r7 = sg; }\n"
         "void main(void) { f(-9); }",
         {{"r1", 1, smod(-100, 3)},
          {"r2", 1, smod(-100, -3)},
          {"r3", 1, smod(100, -128)},
          {"r4", 1, smod(77, -7)},
          {"r5", 1, 0},
          {"r6", 1, 0},
          {"r7", 1, smod(-100, 9)}}},
    });
}

// The field takes C's result cut to its width; the other fields stay.
TEST(TradCompound8DivPrograms, BitFields) {
    // Reads are placed so that a write to one field shows up if it disturbs another: r3 reads a
    // after b changed, and r5 reads b after both a and c changed. With h = 4, b goes from 13 to 3
    // and a from 7 to 3. Field c is signed and five bits wide, so it holds -16 to 15; -13 by -5
    // leaves -3, which r7 keeps before c is reloaded for the access-RAM divisor 3, which leaves
    // -1.
    progrun::runTraditional({
        {"fields in data memory through a pointer",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "struct S { unsigned char a:3; unsigned char b:4; signed char c:5; } s;\n"
         "unsigned char h = 4, r1, r2, r3, r4, r5; signed char sh = -5, r6, r7;\n"
         "void main(void) { struct S *ps = &s;\n"
         "  s.a = 7; s.b = 13; s.c = -13;\n"
         "  r1 = (ps->b /= h); r2 = s.b; r3 = s.a;\n"
         "  ps->a %= h; r4 = s.a;\n"
         "  ps->c %= sh; r5 = s.b; r7 = s.c;\n"
         "  ns = 3; s.c = -13; ps->c %= ns; r6 = s.c; }",
         {{"r1", 1, 13 / 4},
          {"r2", 1, 13 / 4},
          {"r3", 1, 7},
          {"r4", 1, 7 % 4},
          {"r5", 1, 13 / 4},
          {"r6", 1, smod(-13, 3)},
          {"r7", 1, smod(-13, -5)}}},
    });
}

// Table writes change the bytes in program memory, which reads see again.
TEST(TradCompound8DivPrograms, ProgramMemory) {
    // Values are checked twice where the assignment is also used as an expression: r3 takes the
    // result of *rp /= x and r4 reads tab[2] back, and both must be 202 / 16 = 12. Each step works
    // on a different element, so an earlier write cannot hide a later one. In the second program
    // the two operations on c are chained: -11 by -4 leaves -3, and that stored -3 by 6 stays -3,
    // which is why the expected value nests smod. Field a must still read 5 after b is written.
    progrun::runTraditional({
        {"bytes through a pointer into program memory",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "rom unsigned char tab[3] = {200, 201, 202};\n"
         "unsigned char h = 7, r1, r2, r3, r4;\n"
         "void f(unsigned char x) { rom unsigned char *rp = tab; unsigned char l = 9;\n"
         "  *rp /= h; r1 = tab[0];\n"
         "  rp = tab + 1; *rp %= l; r2 = tab[1];\n"
         "  rp = tab + 2; r3 = (*rp /= x); r4 = tab[2]; }\n"
         "void main(void) { f(16); }",
         {{"r1", 1, 200 / 7}, {"r2", 1, 201 % 9}, {"r3", 1, 202 / 16}, {"r4", 1, 202 / 16}}},
        {"bit-fields in program memory",
         "#pragma udata access acc\nnear signed char ns;\n#pragma udata\n"
         "struct S { unsigned char a:3; unsigned char b:4; signed char c:5; };\n"
         "rom struct S rs = {5, 14, -11};\n"
         "unsigned char h = 3, r1, r2, r3; signed char sh = -4, r4, r5;\n"
         "void main(void) { rom struct S *prs = &rs;\n"
         "  r1 = (prs->b /= h); r2 = rs.b; r3 = rs.a;\n"
         "  r4 = (prs->c %= sh); ns = 6; prs->c %= ns; r5 = rs.c; }",
         {{"r1", 1, 14 / 3},
          {"r2", 1, 14 / 3},
          {"r3", 1, 5},
          {"r4", 1, smod(-11, -4)},
          {"r5", 1, smod(smod(-11, -4), 6)}}},
    });
}

}  // namespace
