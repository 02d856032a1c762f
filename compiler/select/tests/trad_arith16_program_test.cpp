// Whole programs through penwick-traditional whose 16-bit additions,
// bitwise operations, subtractions, products and quotients take the
// non-extended build's own rules, run on the core model: the variables end
// with the values C gives them.
#include <gtest/gtest.h>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

progrun::Options traditionalBuild() {
    progrun::Options o;
    o.traditional = true;
    return o;
}

// Each program's operands are initialised data (banked, then access RAM)
// so that only the operation under test needs code.
#define TRAD_A16_BANKED "unsigned int g = 0x12FF, h = 0x0001, r = 0x0FFF, y;\nunsigned int *p = &r;\n" \
                        "unsigned char c = 0xF0, d = 0x20;\n"
#define TRAD_A16_ACCESS "#pragma idata access acci\nnear unsigned int n1 = 0x0355, n2 = 0x12F0;\n" \
                        "near unsigned char nc = 0x3C, nd = 0xF5;\nnear int ns = 0;\n#pragma idata\n"
#define TRAD_A16_DECLS TRAD_A16_BANKED TRAD_A16_ACCESS

TEST(TradArith16Programs, AdditionsAndBitwiseOperations) {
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
        traditionalBuild());
}

TEST(TradArith16Programs, Subtractions) {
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
        traditionalBuild());
}

TEST(TradArith16Programs, ProductsAndQuotientsOfBytes) {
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
        traditionalBuild());
}

}  // namespace
