// Whole programs through penwick-traditional whose 16-bit additions,
// bitwise operations, subtractions, products and quotients take the
// non-extended build's own rules, run on the core model: the variables end
// with the values C gives them.
#include <gtest/gtest.h>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// Each program's operands are initialised data (banked, then access RAM)
// so that only the operation under test needs code.
#define TRAD_A16_BANKED "unsigned int g = 0x12FF, h = 0x0001, r = 0x0FFF, y;\nunsigned int *p = &r;\n" \
                        "unsigned char c = 0xF0, d = 0x20;\n"
#define TRAD_A16_ACCESS "#pragma idata access acci\nnear unsigned int n1 = 0x0355, n2 = 0x12F0;\n" \
                        "near unsigned char nc = 0x3C, nd = 0xF5;\nnear int ns = 0;\n#pragma idata\n"
// Adjacent string literals join, so these declarations and a row's own main form one source text.
// Three tables below rely on these initial values: changing one means working out again the
// expected result of the rows that read it.
#define TRAD_A16_DECLS TRAD_A16_BANKED TRAD_A16_ACCESS

// The operands make carries matter. c + d is 0x0110, which no longer fits a byte; adding g gives
// 0x10 + 0xFF = 0x10F, so the low byte is 0x0F and the high byte 0x01 + 0x12 + 1 = 0x14. If the
// carry of c + d were lost, the row that ands with n1 would end with 0x0010 instead of 0x0110.
TEST(TradArith16Programs, AdditionsAndBitwiseOperations) {
    // A row holds a description, the source, then the variable to read, its size in bytes and its
    // expected value. Rows that check several variables put those last three in a braced list.
    progrun::runTable(
        {
            {"W and the carry added into the variable itself",
             TRAD_A16_DECLS "void main(void) { g = ((unsigned)c + (unsigned)d) + g; }", "g", 2, 0x140F},
            {"W and the carry anded with access RAM",
             TRAD_A16_DECLS "void main(void) { n1 = n1 & ((unsigned)c + (unsigned)d); }", "n1", 2, 0x0110},
            {"a zero-extended byte added to access RAM", TRAD_A16_DECLS "void main(void) { n1 = n2 + c; }", "n1", 2,
             0x13E0},
            {"a byte xored with access RAM into banked RAM",
             TRAD_A16_DECLS "void main(void) { g = n1 ^ (unsigned)c; }", "g", 2, 0x03A5},
            {"two zero-extended bytes anded in W",
             TRAD_A16_DECLS "void main(void) { n1 = (unsigned)nc & (unsigned)nd; }", "n1", 2, 0x0034},
            {"program memory plus access RAM",
             TRAD_A16_DECLS "rom unsigned int k = 0x1234;\nfar rom unsigned int *rp = &k;\n"
                            "void main(void) { n1 = *rp + n2; }",
             "n1", 2, 0x2524},
        },
        progrun::traditionalOptions());
}

// n2 - *p needs a borrow between the bytes: 0xF0 - 0xFF leaves 0xF1, and the high byte becomes
// 0x12 - 0x0F - 1 = 0x02. The result of *p - h goes to y, so neither operand is overwritten.
TEST(TradArith16Programs, Subtractions) {
    // In the last row 0x1234 - 0x12F0 is below zero and wraps to 0xFF44. Both statements read k
    // through rp, which the program leaves unchanged.
    progrun::runTable(
        {
            {"banked minus banked", TRAD_A16_DECLS "void main(void) { g = g - h; }", "g", 2, 0x12FE},
            {"banked minus banked into access RAM", TRAD_A16_DECLS "void main(void) { n2 = g - h; }", "n2", 2, 0x12FE},
            {"access RAM minus the object at a pointer", TRAD_A16_DECLS "void main(void) { n1 = n2 - *p; }", "n1", 2,
             0x02F1},
            {"the object at a pointer minus banked RAM", TRAD_A16_DECLS "void main(void) { y = *p - h; }", "y", 2,
             0x0FFE},
            {"banked RAM minus program memory, and program memory minus access RAM",
             TRAD_A16_DECLS "rom unsigned int k = 0x1234;\nfar rom unsigned int *rp = &k;\n"
                            "void main(void) { g = g - *rp; n1 = *rp - n2; }",
             {{"g", 2, 0x00CB}, {"n1", 2, 0xFF44}}},
        },
        progrun::traditionalOptions());
}

// 0xF5 has its top bit set, so a byte wrongly taken as signed would show: 245 * 2 is 0x01EA, while
// -11 * 2 would give 0xFFEA. Halving 245 drops the odd bit and gives 122, or 0x7A.
TEST(TradArith16Programs, ProductsAndQuotientsOfBytes) {
    // 245 * 200 is 49000, or 0xBF68. Read as a signed 16-bit int that pattern is -16536, yet the
    // row states the expected value as the positive product.
    progrun::runTable(
        {
            {"a byte times a byte constant", TRAD_A16_DECLS "void main(void) { ns = (int)nd * 200; }", "ns", 2,
             0xF5 * 200},
            {"an unsigned byte times 2", TRAD_A16_DECLS "void main(void) { n1 = (unsigned)nd * 2; }", "n1", 2, 0x01EA},
            {"an unsigned byte halved into banked RAM", TRAD_A16_DECLS "void main(void) { g = (unsigned)c / 2; }", "g",
             2, 0x0078},
            {"an unsigned byte halved into access RAM", TRAD_A16_DECLS "void main(void) { n1 = (unsigned)nd / 2; }",
             "n1", 2, 0x007A},
        },
        progrun::traditionalOptions());
}

// Signed operands with negative values, through the library routines in
// their fixed bytes, the hardware product and the builders that divide or
// reduce a variable in place by a constant.
#define TRAD_A16_SIGNED "unsigned int u = 1000, v = 7;\nint s = -1000, t = 7, m = -7;\n" \
                        "#pragma idata access accs\nnear int ns = -1000, nt = -7;\nnear unsigned int nu = 1003;\n" \
                        "#pragma idata\n"

// Division truncates towards zero, so -1000 / 7 is -142 and the remainder is -1000 + 994 = -6. The
// divisor -7 leaves the same remainder.
TEST(TradArith16Programs, ProductsQuotientsAndRemainders) {
    // Statement order matters where a program checks several variables: v = u % v must read u
    // before u is divided, and the division then uses the constant 7 because v already holds 6. In
    // the last row -257 is 0xFEFF, whose high byte alone would read as -2 rather than the quotient
    // -1.
    progrun::runTable(
        {
            {"unsigned product through the library", TRAD_A16_SIGNED "void main(void) { u = u * v; }", "u", 2, 7000},
            {"signed product of banked variables", TRAD_A16_SIGNED "void main(void) { s = s * m; }", "s", 2, 7000},
            {"signed quotient through the library", TRAD_A16_SIGNED "void main(void) { s = s / t; }", "s", 2, -142},
            {"unsigned quotient and remainder", TRAD_A16_SIGNED "void main(void) { v = u % v; u = u / 7; }",
             {{"u", 2, 142}, {"v", 2, 6}}},
            // The remainder takes the dividend's sign, whatever the divisor's.
            {"signed remainder, banked divisor", TRAD_A16_SIGNED "void main(void) { s = s % m; t = t % m; }",
             {{"s", 2, -6}, {"t", 2, 0}}},
            {"signed remainder, access divisor", TRAD_A16_SIGNED "void main(void) { ns = ns % nt; }", "ns", 2, -6},
            {"signed division in place by constants",
             TRAD_A16_SIGNED "void main(void) { s = s / 7; t = t / -1; m = m / -2; }",
             {{"s", 2, -142}, {"t", 2, -7}, {"m", 2, 3}}},
            {"modulus in place by constants",
             TRAD_A16_SIGNED "void main(void) { ns = ns % -3; nu = nu % 8; u = u % 7; }",
             {{"ns", 2, -1}, {"nu", 2, 3}, {"u", 2, 6}}},
            // A signed quotient by 256 rounds towards zero.
            {"signed quotient by 256 of a negative value",
             TRAD_A16_SIGNED "signed char q;\nvoid main(void) { s = -257; q = s / 256; }", "q", 1, -1},
        },
        progrun::traditionalOptions());
}

}  // namespace
