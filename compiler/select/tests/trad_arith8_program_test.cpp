// Whole programs through penwick-traditional's own byte arithmetic: stack
// bytes combined with W, constants on stack bytes, division of W by powers
// of two, the library's division and modulus, and steps of stack bytes;
// compiled, linked and run on the core model, their variables hold what C
// gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// The expected values are worked out in int and then cut to a byte, so a carry out of g + h must
// not disturb the low byte: 300 is held as 44, 44 & 7 is 4, and 250 - 300 gives 206. The two
// differences swap the operands, so a subtraction done the wrong way round shows as 50 against
// 206.
TEST(TradArith8Programs, WAgainstStackBytes) {
    progrun::runTraditional({
        {"and, sum and differences with locals",
         "unsigned char g = 200, h = 100, r1, r2, r3, r4;\n"
         "void main(void) { unsigned char l = 7, m = 250;\n"
         "  r1 = (g + h) & l; r2 = l + (g + h); r3 = (g + h) - m; r4 = m - (g + h); }",
         {{"r1", 1, (200 + 100) & 7},
          {"r2", 1, static_cast<uint8_t>(7 + 300)},
          {"r3", 1, static_cast<uint8_t>(300 - 250)},
          {"r4", 1, static_cast<uint8_t>(250 - 300)}}},
        {"signed and unsigned products with locals",
         "signed char a = -7, s; unsigned char b = 20, u;\n"
         "void main(void) { signed char m = 19; unsigned char k = 13; s = (a + 1) * m; u = (b + 1) * k; }",
         {{"s", 1, static_cast<int8_t>(-6 * 19)}, {"u", 1, static_cast<uint8_t>(21 * 13)}}},
    });
}

// The sum 231 stays below 256, so dividing it as a byte or as an int agrees; 300 / 4 would be 75,
// but 44 / 4 is 11. Its low bits are set on purpose for the rotates: 231 & 252 is 228, which
// rotated right twice gives 57, while unmasked it would give 249.
TEST(TradArith8Programs, ConstantsOnStackBytes) {
    progrun::runTraditional({
        {"wrap-around of increments, decrements and complements",
         "unsigned char r1, r2, r3, r4, r5;\n"
         "void main(void) { unsigned char l = 0, m = 0xFF;\n"
         "  r1 = m + 1; r2 = l - 1; r3 = l ^ 0xff; r4 = 0xff - m; r5 = 0xff - l; }",
         {{"r1", 1, 0}, {"r2", 1, 0xFF}, {"r3", 1, 0xFF}, {"r4", 1, 0}, {"r5", 1, 0xFF}}},
        {"quotients of W by powers of two",
         "unsigned char g = 100, h = 131, r1, r2, r3, r4;\n"
         "void main(void) { r1 = (g + h) / 4; r2 = (g + h) / 8; r3 = (g + h) / 16; r4 = (g + h) / 32; }",
         {{"r1", 1, 231 / 4}, {"r2", 1, 231 / 8}, {"r3", 1, 231 / 16}, {"r4", 1, 231 / 32}}},
    });
}

// A remainder takes the dividend's sign whatever the divisor's: -100 % -9 is -1 and -100 % 7 is
// -2. The dividend 200 has bit 7 set, so a signed division would not give 28. In the last row r
// starts at 5, so the 0 has to be stored.
TEST(TradArith8Programs, DivisionAndModulusThroughTheLibrary) {
    progrun::runTraditional({
        {"signed quotients and remainders of locals and globals",
         "#pragma idata access acc\nnear signed char ns = 7;\n#pragma idata\n"
         "signed char sh = -100, r1, r2, r3, r4, r5;\n"
         "void main(void) { signed char m = -9; r1 = sh / m; r2 = sh % m; r3 = m % ns; r4 = sh % -3; r5 = sh % ns; }",
         {{"r1", 1, -100 / -9}, {"r2", 1, -100 % -9}, {"r3", 1, -9 % 7}, {"r4", 1, -100 % -3}, {"r5", 1, -100 % 7}}},
        {"unsigned quotient and remainder of a local",
         "unsigned char h = 200, r1, r2, r3;\n"
         "void main(void) { unsigned char l = 7; r1 = h / l; r2 = l % h; r3 = h % l; }",
         {{"r1", 1, 200 / 7}, {"r2", 1, 7 % 200}, {"r3", 1, 200 % 7}}},
        {"remainder by one", "signed char r = 5; void main(void) { signed char m = -9; r = m % 1; }", "r", 1, 0},
    });
}

// r2 is 5 only if m-- really wrote 4 back after handing 5 to r1. l wraps both ways, 0xFF to 0 and
// back.
TEST(TradArith8Programs, StepsOfStackBytes) {
    progrun::runTraditional({
        {"post- and pre-steps of locals",
         "unsigned char r1, r2, r3, r4;\n"
         "void main(void) { unsigned char l = 0xFF, m = 5; l++; r1 = m--; r2 = ++m; r3 = l; --l; r4 = l; }",
         {{"r1", 1, 5}, {"r2", 1, 5}, {"r3", 1, 0}, {"r4", 1, 0xFF}}},
    });
}

}  // namespace
