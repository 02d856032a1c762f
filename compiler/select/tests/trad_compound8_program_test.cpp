// Whole programs through penwick-traditional's own byte compound
// assignments: +=, &=, |=, ^=, -=, *= and signed /= on locals, parameters,
// bytes behind pointers and one-bit fields, with operands of every place
// and the constants that need one instruction; compiled, linked and run on
// the core model, their variables hold what C gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// The casts to uint8_t in the expected values wrap each step as a byte store does, since C++
// computes in int. In the first program m is 200 - 240, stored as 0xD8; y takes its and from that
// value before n is added, giving 0xC0, and m then becomes 0xE7. r6 is 1 + 0xFF, which wraps to 0.
TEST(TradCompound8Programs, AddBitwiseSubtract) {
    // The second program checks the assignment's value twice: 30 - 20 + 1 gives r4 = 11, and 247 -
    // 247 must test as false or r4 would be overwritten with 0. Among the constants, m goes 0x3C,
    // 0x3B, 0x3C, 0x3B, then 0x21 and 0x7B. In the one-bit field d, 0 + 3 keeps only its lowest
    // bit, 1; r3 = 5 shows that b is untouched.
    progrun::runTraditional({
        {"locals and parameters with globals, each operator",
         "#pragma idata access acc\nnear unsigned char n = 0x0F;\n#pragma idata\n"
         "unsigned char h = 0xF0, r1, r2, r3, r4, r5, r6;\n"
         "void f(unsigned char x, unsigned char y) { unsigned char l = 0x55, m = 200;\n"
         "  l ^= h; m -= h; x |= n; y &= m; m += n; l -= y; r1 = l; r2 = m; r3 = x; r4 = y;\n"
         "  l = 3; l -= m; r5 = l; m = 1; m += (h + n); r6 = m; }\n"
         "void main(void) { f(0x30, 0xC3); }",
         {{"r1", 1, static_cast<uint8_t>((0x55 ^ 0xF0) - (0xC3 & static_cast<uint8_t>(200 - 0xF0)))},
          {"r2", 1, static_cast<uint8_t>(static_cast<uint8_t>(200 - 0xF0) + 0x0F)},
          {"r3", 1, 0x30 | 0x0F},
          {"r4", 1, 0xC3 & static_cast<uint8_t>(200 - 0xF0)},
          {"r5", 1, static_cast<uint8_t>(3 - static_cast<uint8_t>(static_cast<uint8_t>(200 - 0xF0) + 0x0F))},
          {"r6", 1, static_cast<uint8_t>(1 + 0xFF)}}},
        {"bytes behind a pointer, and the value of the assignment",
         "unsigned char a[3] = {10, 250, 7}, h = 9, r1, r2, r3, r4;\n"
         "void main(void) { unsigned char l = 20, m = 3; unsigned char *p = a;\n"
         "  *p += l; p[1] -= m; p[2] ^= h; r1 = a[0]; r2 = a[1]; r3 = a[2];\n"
         "  r4 = (*p -= l) + 1; if ((p[1] -= 247)) r4 = 0; }",
         {{"r1", 1, 30}, {"r2", 1, 247}, {"r3", 1, 7 ^ 9}, {"r4", 1, 11}}},
        {"constants on locals",
         "unsigned char r1, r2, r3, r4, r5, r6, r7;\n"
         "void main(void) { unsigned char l = 0xF0, m = 0x3C, k = 0;\n"
         "  l ^= 0x10; l &= 0xF7; l |= 0x01; r1 = l; m += 0xFF; m -= 0xFF; m -= 1; r2 = m;\n"
         "  m &= 0xA5; r3 = m; m |= 0x5A; r4 = m; k -= 1; r5 = k; k ^= 0xFF; r6 = k; k |= 0xFF; r7 = k; }",
         {{"r1", 1, ((0xF0 ^ 0x10) & 0xF7) | 1},
          {"r2", 1, 0x3B},
          {"r3", 1, 0x3B & 0xA5},
          {"r4", 1, (0x3B & 0xA5) | 0x5A},
          {"r5", 1, 0xFF},
          {"r6", 1, 0},
          {"r7", 1, 0xFF}}},
        {"one-bit fields",
         "struct B { unsigned a:1; unsigned b:3; unsigned d:1; } bg = {1, 5, 0};\n"
         "unsigned char r1, r2, r3;\n"
         "void main(void) { bg.a ^= 1; bg.d += 3; r1 = bg.a; r2 = bg.d; bg.d &= 2; r3 = bg.d + bg.b; }",
         {{"r1", 1, 0}, {"r2", 1, 1}, {"r3", 1, 5}}},
    });
}

// Products keep their low byte: 19 * -7 = -133 is stored as 123, and 21 * 13 = 273 as 17. The
// multiplication through p uses that stored 17, giving 187, and 200 * 3 = 600 leaves 88.
TEST(TradCompound8Programs, MultiplicationAndSignedDivision) {
    // Quotients truncate toward zero, so -9 / 7 is -1 and -100 / 7 is -14. The statements build on
    // each other: sg is divided by the m that is already -1, giving -127, and s5 is -1 / 7 + 1 =
    // 1. -128 / -1 is 128, which wraps back to -128 in a signed byte. For the bit-fields, b1 = 9 +
    // 1 and b2 = 6 show that the store left a and d as they were.
    progrun::runTraditional({
        {"products on locals and through pointers",
         "signed char sh = -7, s1, s2, s3; unsigned char h = 13, b[2] = {11, 200}, u1, u2, u3;\n"
         "void main(void) { signed char m = 19; unsigned char l = 21; unsigned char *p = b;\n"
         "  m *= sh; s1 = m; l *= h; u1 = l; *p *= l; u2 = b[0]; p[1] *= 3; u3 = b[1];\n"
         "  m = 5; m *= -4; s2 = m; m = -3; m *= 8; s3 = m; }",
         {{"s1", 1, static_cast<int8_t>(19 * -7)},
          {"u1", 1, static_cast<uint8_t>(21 * 13)},
          {"u2", 1, static_cast<uint8_t>(11 * static_cast<uint8_t>(21 * 13))},
          {"u3", 1, static_cast<uint8_t>(600)},
          {"s2", 1, -20},
          {"s3", 1, -24}}},
        {"signed quotients of locals, globals and through pointers",
         "#pragma idata access acc\nnear signed char ns = -100;\n#pragma idata\n"
         "signed char sh = 7, sg = 127, s1, s2, s3, s4, s5;\n"
         "void main(void) { signed char m = -9, k = -128;\n"
         "  m /= sh; s1 = m; ns /= sh; s2 = ns; sg /= m; s3 = sg; k /= -1; s4 = k; s5 = (m /= sh) + 1; }",
         {{"s1", 1, -9 / 7},
          {"s2", 1, -100 / 7},
          {"s3", 1, 127 / (-9 / 7)},
          {"s4", 1, static_cast<int8_t>(-128 / -1)},
          {"s5", 1, (-9 / 7) / 7 + 1}}},
        {"signed bit-fields divided, the other bits kept",
         "struct S { unsigned a:4; signed c:3; unsigned d:1; } s = {9, -3, 1}, t = {6, 3, 0};\n"
         "signed char sh = 2, mh = -1, r1, r2; unsigned char b1, b2;\n"
         "void main(void) { r1 = (s.c /= sh); t.c /= mh; r2 = t.c; b1 = s.a + s.d; b2 = t.a; }",
         {{"r1", 1, -3 / 2}, {"r2", 1, -3}, {"b1", 1, 10}, {"b2", 1, 6}}},
    });
}

}  // namespace
