// Whole C programs with 24- and 32-bit arithmetic, library arithmetic of
// every width and floats, compiled, linked with the test run-time library
// and run on the core model: the variables must hold what C computes. The
// expected values are computed here by the host from the same operands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "float_bits.h"
#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;
using progrun::runTable;

// A three-byte variable keeps its value modulo 2^24, so results that borrow or carry past the
// third byte are masked: u24(1 - 0x800000) turns 0xFF800001 into 0x800001.
constexpr uint32_t u24(uint32_t v) { return v & 0xFFFFFF; }

// Each row gives a title, a C program and the variables to check as name, size in bytes and value.
// The host computes in uint32_t, which wraps modulo 2^32: s1 is 0xFFFFFFFF + 1 = 0, and d2 is
// 0x80000000 - 1 = 0x7FFFFFFF.
TEST(WideProgram, InLine24And32BitArithmetic) {
    // These repeat the initializers inside the program texts, so a value changed in one place must
    // be changed in the other.
    const uint32_t a = 0xFFFFFFFF, c = 0x80000000, e = 0x12345678;
    // Operands of the 24-bit row: x + 1 = 0x10000 carries into the third byte, and x & z is 0
    // because they share no set bit.
    const uint32_t x = 0xFFFF, z = 0x800000;
    runTable({
        {"32-bit sums and differences carry and borrow through every byte",
         "unsigned long a = 0xFFFFFFFF, b = 1, c = 0x80000000, e = 0x12345678, s1, s2, d1, d2, d3;\n"
         "void main(void) { s1 = a + b; s2 = c + e; d1 = b - a; d2 = c - b; d3 = e - c; }\n",
         {{"s1", 4, a + 1}, {"s2", 4, c + e}, {"d1", 4, 1 - a}, {"d2", 4, c - 1}, {"d3", 4, e - c}}},
        {"32-bit logic and constants",
         "unsigned long e = 0x12345678, c = 0x80000000, r1, r2, r3, r4, r5, r6, r7;\n"
         "void main(void) { r1 = e & c; r2 = e | c; r3 = e ^ 0xFFFFFFFF; r4 = e + 0x10000;\n"
         "  r5 = e - 0x100; r6 = e & 0xFFFFFF00; r7 = e ^ 0x80000000; }\n",
         {{"r1", 4, e & c},
          {"r2", 4, e | c},
          {"r3", 4, ~e},
          {"r4", 4, e + 0x10000},
          {"r5", 4, e - 0x100},
          {"r6", 4, e & 0xFFFFFF00},
          {"r7", 4, e ^ 0x80000000}}},
        {"24-bit arithmetic",
         "unsigned short long x = 0xFFFF, y = 1, z = 0x800000, s, d, m, o;\n"
         "void main(void) { s = x + y; d = y - z; m = x & z; o = z | 0xFF; }\n",
         {{"s", 3, u24(x + 1)}, {"d", 3, u24(1 - z)}, {"m", 3, x & z}, {"o", 3, z | 0xFF}}},
        {"increments across 0xFFFF and 0xFFFFFF, decrements back",
         "unsigned short long u = 0xFFFFFF, v = 0xFFFF; unsigned long w = 0xFFFFFF, q = 0x1000000, old;\n"
         "void main(void) { u++; ++v; old = w++; --q; }\n",
         {{"u", 3, 0}, {"v", 3, 0x10000}, {"w", 4, 0x1000000}, {"old", 4, 0xFFFFFF}, {"q", 4, 0xFFFFFF}}},
        {"negation, times and divided by 256",
         "long n = 0x12345678, m; unsigned long k = 0xCAFEBABE, t, h;\n"
         "void main(void) { m = -1 * n; t = k * 256; h = k / 256; }\n",
         {{"m", 4, 0u - 0x12345678u}, {"t", 4, 0xCAFEBABEu << 8}, {"h", 4, 0xCAFEBABEu >> 8}}},
    });
}

// C division truncates toward zero and the remainder takes the dividend's sign: -100 / 7 is -14,
// stored as 0xF2, and -100 % 7 is -2, stored as 0xFE. The casts give the unsigned pattern of the
// variable's width, so the int product -69104 is expected as 0xF210.
TEST(WideProgram, LibraryArithmeticOfEveryWidth) {
    // The long product needs int64_t on the host because -123456789 * 1000 overflows a 32-bit int;
    // the cast back keeps the low four bytes. The short long product, -30000000, fits in an int
    // and needs just u24.
    runTable({
        {"byte quotients and remainders",
         "signed char a = -100, b = 7, q, r; unsigned char ua = 200, ub = 7, uq, ur;\n"
         "void main(void) { q = a / b; r = a % b; uq = ua / ub; ur = ua % ub; }\n",
         {{"q", 1, static_cast<uint8_t>(-100 / 7)},
          {"r", 1, static_cast<uint8_t>(-100 % 7)},
          {"uq", 1, 200 / 7},
          {"ur", 1, 200 % 7}}},
        {"word products, quotients and remainders",
         "int x = -1234, y = 56, p, q, r; unsigned int ux = 60000, uy = 7, uq, ur;\n"
         "void main(void) { p = x * y; q = x / y; r = x % y; uq = ux / uy; ur = ux % uy; }\n",
         {{"p", 2, static_cast<uint16_t>(-1234 * 56)},
          {"q", 2, static_cast<uint16_t>(-1234 / 56)},
          {"r", 2, static_cast<uint16_t>(-1234 % 56)},
          {"uq", 2, 60000 / 7},
          {"ur", 2, 60000 % 7}}},
        {"short long products, quotients and remainders",
         "short long x = -100000, y = 300, p, q, r; unsigned short long ux = 0xFFFFFF, uy = 0x1001, uq, ur;\n"
         "void main(void) { p = x * y; q = x / y; r = x % y; uq = ux / uy; ur = ux % uy; }\n",
         {{"p", 3, u24(static_cast<uint32_t>(-100000 * 300))},
          {"q", 3, u24(static_cast<uint32_t>(-100000 / 300))},
          {"r", 3, u24(static_cast<uint32_t>(-100000 % 300))},
          {"uq", 3, 0xFFFFFF / 0x1001},
          {"ur", 3, 0xFFFFFF % 0x1001}}},
        {"long products, quotients and remainders",
         "long x = -123456789, y = 1000, p, q, r; unsigned long ux = 0xFFFFFFF0, uy = 0x10001, uq, ur;\n"
         "void main(void) { p = x * y; q = x / y; r = x % y; uq = ux / uy; ur = ux % uy; }\n",
         {{"p", 4, static_cast<uint32_t>(static_cast<int64_t>(-123456789) * 1000)},
          {"q", 4, static_cast<uint32_t>(-123456789 / 1000)},
          {"r", 4, static_cast<uint32_t>(-123456789 % 1000)},
          {"uq", 4, 0xFFFFFFF0u / 0x10001u},
          {"ur", 4, 0xFFFFFFF0u % 0x10001u}}},
        {"compound assignments",
         "int i = 300; long l = 1000000; short long s = -70000; unsigned char c = 250;\n"
         "void main(void) { i *= 3; l /= -7; s %= 1000; c /= 9; }\n",
         {{"i", 2, 900}, {"l", 4, static_cast<uint32_t>(1000000 / -7)},
          {"s", 3, u24(static_cast<uint32_t>(-70000 % 1000))}, {"c", 1, 250 / 9}}},
    });
}

// Float results are compared as four-byte patterns, so a difference in the last mantissa bit fails
// the row. Conversions to integers drop the fraction: -1234.75 becomes -1234 and 200.9 becomes
// 200. z is assigned only if zero tests true, so its expected 0 is the start value of a C global.
TEST(WideProgram, FloatingPoint) {
    // The sum -0.75, difference 3.75 and product -3.375 are exact in binary. The quotient is -2/3,
    // which is not, so q also compares the target's rounding with the host's.
    const float f = 1.5f, g = -2.25f;
    // In the last row f goes from 1.5 to -0.75, old takes that value before f++ makes it 0.25, and
    // g goes from -2.25 through -4.5 to -5.5.
    runTable({
        {"arithmetic",
         "float f = 1.5, g = -2.25, s, d, p, q;\n"
         "void main(void) { s = f + g; d = f - g; p = f * g; q = f / g; }\n",
         {{"s", 4, floatPattern(f + g)}, {"d", 4, floatPattern(f - g)}, {"p", 4, floatPattern(f * g)}, {"q", 4, floatPattern(f / g)}}},
        {"compares",
         "float f = 1.5, g = -2.25; unsigned char lt, gt, eq, ne, nz, z; float zero = 0.0;\n"
         "void main(void) { lt = f < g; gt = f > g; eq = f == f; ne = f == g;\n"
         "  if (f) nz = 1; if (zero) z = 1; }\n",
         {{"lt", 1, 0}, {"gt", 1, 1}, {"eq", 1, 1}, {"ne", 1, 0}, {"nz", 1, 1}, {"z", 1, 0}}},
        {"conversions both ways",
         "float f = -1234.75, r1, r2, r3; int i; long l; unsigned char c;\n"
         "int si = -300; unsigned long ul = 3000000000;\n"
         "void main(void) { i = f; l = f * 1000.0; c = 200.9; r1 = si; r2 = ul; r3 = c; }\n",
         {{"i", 2, static_cast<uint16_t>(-1234)},
          {"l", 4, static_cast<uint32_t>(-1234750)},
          {"c", 1, 200},
          {"r1", 4, floatPattern(-300.0f)},
          {"r2", 4, floatPattern(3000000000.0f)},
          {"r3", 4, floatPattern(200.0f)}}},
        {"assignments and steps",
         "float f = 1.5, g = -2.25, old;\n"
         "void main(void) { f += g; g *= 2.0; old = f++; --g; }\n",
         {{"f", 4, floatPattern(f + g + 1.0f)}, {"old", 4, floatPattern(f + g)}, {"g", 4, floatPattern(g * 2.0f - 1.0f)}}},
    });
}

// Assignments whose target is a bit-field, is reached through a pointer or
// lives in the stack frame.
TEST(WideProgram, AssignmentTargetsOfEveryKind) {
    // Matches the initializer of the local f in the stack frame row, which ends as 2.5 * 2.5 + 1 =
    // 7.25.
    const float two = 2.5f;
    // The signed bit-field b becomes -5 / 2 = -2 and must be sign-extended to reach sb as 0xFE.
    // The frame row copies its locals to globals, and those are what it checks. In the last row f
    // runs through 1, 2, 1, 0 and 2, and old takes the 2 before the first decrement.
    runTable({
        {"bit-fields divided in place",
         "struct B { unsigned a:3; signed b:4; unsigned c:1; } s = {7, -5, 1}; unsigned char ua, uc; signed char sb;\n"
         "void main(void) { s.a /= 2; s.b /= 2; s.c %= 1; ua = s.a; sb = s.b; uc = s.c; }\n",
         {{"ua", 1, 3}, {"sb", 1, static_cast<uint8_t>(-5 / 2)}, {"uc", 1, 0}}},
        {"through pointers",
         "long v = 1000, *p = &v; short long w = -9000, *q = &w; int k = 77, *r = &k;\n"
         "void main(void) { *p /= 7; *q *= 3; *r %= 10; }\n",
         {{"v", 4, 1000 / 7}, {"w", 3, u24(static_cast<uint32_t>(-27000))}, {"k", 2, 7}}},
        {"locals in the stack frame",
         "long res; float fr; int ir;\n"
         "void main(void) { long l = 12345; float f = 2.5; int i = -9; l *= 3; f *= f; f++; i /= 2;\n"
         "  res = l; fr = f; ir = i; }\n",
         {{"res", 4, 37035}, {"fr", 4, floatPattern(two * two + 1.0f)}, {"ir", 2, static_cast<uint16_t>(-9 / 2)}}},
        {"a float through a pointer",
         "float f = 1.0, *fp = &f, old; void main(void) { (*fp)++; old = (*fp)--; (*fp)--; *fp += 2.0; }\n",
         {{"f", 4, floatPattern(2.0f)}, {"old", 4, floatPattern(2.0f)}}},
    });
}

}  // namespace
