// Whole programs through penwick-traditional that reach the own 16-bit and
// float compound-assignment rules, linked with the non-extended start-up and
// the fixed-memory run-time library and run on the core model: the variables
// they set hold what C gives them.
#include <gtest/gtest.h>

#include <cstdint>

#include "float_bits.h"
#include "compiler/tests/program_table.h"

namespace {

using progrun::runTable;

// The values make carries and extension visible. With k = -300, na goes 1000, 700, 955, and both
// additions carry out of the low byte. The byte 200 must be zero-extended: 0x12F0 + 0x00C8 is
// 0x13B8, whereas sign extension would give 0x12B8.
TEST(TradCompound16Program, AddAndBitwiseWithStackOperandsGiveCsValues) {
    // A row names a variable, its size in bytes and the value it must hold at the end.
    // Intermediate results of l are copied to r1 to r4 because l itself is automatic and changes
    // again.
    runTable(
        {
            {"access words op= automatic words",
             "#pragma idata access acc\n"
             "near int na = 1000, nb = 0x0F0F, nc = -1, nd = 0x1234;\n"
             "#pragma idata\n"
             "int k = -300;\n"
             "void main(void) { int l = k, m = 0x00FF; na += l; nb &= m; nc ^= m; nd |= l; na += m; }\n",
             {{"na", 2, 955}, {"nb", 2, 0x000F}, {"nc", 2, 0xFF00}, {"nd", 2, 0xFEF4}}},
            {"automatic word op= an unsigned byte",
             "unsigned char b = 200; int r1, r2, r3, r4;\n"
             "void main(void) { int l = 0x12F0; l += b; r1 = l; l &= b; r2 = l; l = -1; l |= b; r3 = l; l ^= b;\n"
             "  r4 = l; }\n",
             {{"r1", 2, 0x13B8}, {"r2", 2, 0x0088}, {"r3", 2, 0xFFFF}, {"r4", 2, 0xFF37}}},
        },
        progrun::traditionalOptions());
}

// Division truncates toward zero and a remainder takes the dividend's sign: 29 / -7 is -4, -29 %
// -7 is -1 and -77 % -10 is -7. Products keep their low 16 bits, so 300u * 300u = 90000 leaves
// 24464.
TEST(TradCompound16Program, MultiplicationDivisionAndModulusGiveCsValues) {
    // Negative results are cast to uint16_t so that they are written as the two-byte pattern in
    // memory. Several rows chain operators on one object, so a wrong store spoils the next step:
    // through rp, -1000 becomes -7000, then -2333, then -2. Reading r and s directly into o and q
    // shows that the writes through the pointers reached the objects themselves.
    runTable(
        {
            {"signed words",
             "int a = 1234, b = -7, c = -1000, d = 32767, e = -29, f = 29;\n"
             "void main(void) { a *= b; c /= b; d %= b; e %= b; f /= b; }\n",
             {{"a", 2, static_cast<uint16_t>(1234 * -7)}, {"c", 2, 142}, {"d", 2, 0}, {"e", 2, static_cast<uint16_t>(-1)},
              {"f", 2, static_cast<uint16_t>(-4)}}},
            {"unsigned words",
             "unsigned a = 40000u, b = 7u, c = 65535u, d = 50001u, e = 300u;\n"
             "void main(void) { a /= b; c %= b; d *= b; e *= e; }\n",
             {{"a", 2, 5714}, {"c", 2, 65535 % 7}, {"d", 2, (50001u * 7u) & 0xFFFF}, {"e", 2, (300u * 300u) & 0xFFFF}}},
            {"constant operands",
             "int a = -1000, b = 1001, c = -77, d = 12345; unsigned u = 40000u, v = 40001u, w = 513u;\n"
             "void main(void) { a /= 8; b %= 10; c %= -10; d *= -3; u /= 8u; v %= 16u; w *= 5u; }\n",
             {{"a", 2, static_cast<uint16_t>(-125)}, {"b", 2, 1}, {"c", 2, static_cast<uint16_t>(-7)},
              {"d", 2, static_cast<uint16_t>(12345 * -3)}, {"u", 2, 5000}, {"v", 2, 1}, {"w", 2, 2565}}},
            {"through pointers",
             "int g = -500, h = 9, k = 7; unsigned u = 1000u, v = 33u; int *p = &g; unsigned *q = &u;\n"
             "void main(void) { *p /= h; *p *= k; *q %= v; *q *= 3u; }\n",
             {{"g", 2, static_cast<uint16_t>(-55 * 7)}, {"u", 2, (1000u % 33u) * 3u}}},
            {"access-RAM words",
             "#pragma idata access acc\n"
             "near int na = -5000, nb = 12; near unsigned nu = 60000u;\n"
             "#pragma idata\n"
             "int m = 11;\n"
             "void main(void) { na /= m; nb *= m; nu %= 7u; na %= 3; }\n",
             {{"na", 2, static_cast<uint16_t>((-5000 / 11) % 3)}, {"nb", 2, 132}, {"nu", 2, 60000u % 7u}}},
            {"words in program memory",
             "rom int r = -1000; rom unsigned s = 60000u; rom int *rp = &r; rom unsigned *sp = &s;\n"
             "int h = 7, o; unsigned t = 9u, q;\n"
             "void main(void) { *rp *= h; *rp /= 3; *rp %= h; *sp /= t; *sp %= 1000u; *sp *= 3u; o = r; q = s; }\n",
             {{"o", 2, static_cast<uint16_t>(((-1000 * 7) / 3) % 7)}, {"q", 2, ((60000u / 9u) % 1000u) * 3u}}},
        },
        progrun::traditionalOptions());
}

// Operands and results are all exact in binary, so the four bytes can be compared as a bit pattern
// with no tolerance for rounding. For example 10.0 / 0.25 is exactly 40.0.
TEST(TradCompound16Program, FloatCompoundAssignmentsGiveCsValues) {
    // In the last program six assignments go through the same fp, each starting from what the one
    // before stored: 2.5 becomes 3, 6, 12, 11, 5.5 and finally 1.375. A value written at the wrong
    // place or in the wrong byte order would carry through to o. Constant and variable operands
    // alternate, so both kinds of operand take part in the chain.
    runTable(
        {
            {"banked floats",
             "float a = 1.5, b = 2.0, c = -4.0, d = 10.0, k = 0.25;\n"
             "void main(void) { a += k; b -= k; c *= k; d /= k; }\n",
             {{"a", 4, floatPattern(1.75f)}, {"b", 4, floatPattern(1.75f)}, {"c", 4, floatPattern(-1.0f)}, {"d", 4, floatPattern(40.0f)}}},
            {"floats through pointers keep the pointer across the routine",
             "float a = 1.5, b = 2.0, c = -4.0, d = 10.0, k = 0.25; float *p = &a, *q = &b, *r = &c, *s = &d;\n"
             "void main(void) { *p += k; *q -= k; *r *= k; *s /= k; }\n",
             {{"a", 4, floatPattern(1.75f)}, {"b", 4, floatPattern(1.75f)}, {"c", 4, floatPattern(-1.0f)}, {"d", 4, floatPattern(40.0f)}}},
            {"a float in program memory keeps TBLPTR across every routine",
             "rom float f = 2.5; rom float *fp = &f; float k = 0.5, o;\n"
             "void main(void) { *fp += k; *fp *= 2.0; *fp /= k; *fp -= 1.0; *fp *= k; *fp /= 4.0; o = f; }\n",
             {{"o", 4, floatPattern(((2.5f + 0.5f) * 2.0f / 0.5f - 1.0f) * 0.5f / 4.0f)}}},
        },
        progrun::traditionalOptions());
}

}  // namespace
