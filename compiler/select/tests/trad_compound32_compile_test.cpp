// Whole units through penwick-traditional that reach the non-extended
// build's own 32-bit compound assignments: the trace names the rules, the
// listing holds their code and has no extended instruction and no indexed
// operand.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compile_fixture.h"

namespace {

using compiletest::Unit;

// Joins the shared compile fixture with a gtest value parameter, so each entry of kUnits runs as a
// test of its own and one failing unit does not hide the results of the next.
class TradCompound32Units : public compiletest::UnitFixture, public ::testing::WithParamInterface<Unit> {
protected:
    TradCompound32Units() : UnitFixture("trad_c32_", true, "penwick-traditional") {}


    void check(const Unit& u) {
        // A failure is reported from inside expectCompiles, where the unit is not visible; the
        // trace adds its name to the message.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
};

#define C32_GLOBALS                                       \
    "#pragma udata access acs\nnear long x;\n#pragma udata\n" \
    "long b, c, r;\nunsigned long ub;\nlong *p;\nrom long *q;\nrom unsigned long *uq;\n"

// Each entry holds a name, the source, the rule numbers and the code. In the first, 251 is -5 as a
// signed index from FSR2, so y occupies offsets -5 to -2, low byte first, and addwfc carries
// upwards. In the second, three POSTINC2 and three POSTDEC2 accesses cancel out, which brings the
// frame pointer back.
const Unit kUnits[] = {
    {"a stack parameter added to access RAM and taken from banked RAM",
     C32_GLOBALS "void f(long y) { x += y; b -= y; }\nvoid main(void) {}",
     {2886, 2928},
     {"addwf x, 1, 0", "movlw 252", "movf PLUSW2, 0, 0", "addwfc x + 1, 1, 0", "movlw 253", "movf PLUSW2, 0, 0",
      "addwfc x + 2, 1, 0", "movlw 254", "movf PLUSW2, 0, 0", "addwfc x + 3, 1, 0", "movlw 251", "movf PLUSW2, 0, 0",
      "movlb high( b )", "subwf b, 1, 1"}},
    {"a local at offset 0 walked by the frame pointer",
     C32_GLOBALS "void f(void) { long a; a = r; a += x; r = a; }\nvoid main(void) {}",
     {2900},
     {"movf x, 0, 0", "addwf POSTINC2, 1, 0", "movf x + 1, 0, 0", "addwfc POSTINC2, 1, 0", "movf x + 2, 0, 0",
      "addwfc POSTINC2, 1, 0", "movf x + 3, 0, 0", "addwfc POSTDEC2, 1, 0", "movf POSTDEC2, 1, 0",
      "movf POSTDEC2, 1, 0"}},
    {"through FSR0 and TBLPTR, the value used and not",
     C32_GLOBALS "void f(long y) { r = (*p ^= y); *q -= y; *p += y; r = (*q -= y); }\nvoid main(void) {}",
     {2905, 2946, 2906, 2945},
     {"movlw 251", "movf PLUSW2, 0, 0", "xorwf INDF0, 1, 0", "movff POSTINC0", "word2 r", "movlw 252",
      "movf PLUSW2, 0, 0", "xorwf INDF0, 1, 0", "movff POSTINC0", "word2 r + 1"}},
    {"a product whose multiplier already lies in the A area",
     C32_GLOBALS "void main(void) { b *= c / r; }",
     {2956},
     {"call FXD3232S, 0", "word2 FXD3232S", "movff b", "word2 __BARGB3", "movff b + 1", "word2 __BARGB2",
      "movff b + 2", "word2 __BARGB1", "movff b + 3", "word2 __BARGB0", "call FXM3232, 0", "word2 FXM3232",
      "movff __AARGB7", "word2 b"}},
    {"signed remainder by a stack parameter",
     C32_GLOBALS "void f(long y) { b %= y; r = (b %= y); }\nvoid main(void) {}",
     {3033, 3034},
     {"movff __BARGB0", "word2 TABLAT", "call FXD3232S, 0", "word2 FXD3232S", "btfss TABLAT, 7, 0", "bra 9",
      "comf __AARGB7, 1, 0"}},
    {"products and quotients in program memory",
     C32_GLOBALS "void f(long y) { *q *= y; r = (*q *= r); *q /= y; *uq %= r; }\nvoid main(void) {}",
     {2967, 2966, 3004, 3058},
     {"call FXM3232, 0", "word2 FXM3232"}},
    {"by constants in banked RAM",
     C32_GLOBALS "void main(void) { b *= -1000; ub *= 7; b /= 10; ub /= 10; b %= 10; ub %= 0x100; }",
     {2959, 2980, 2996, 3012, 3030, 3050},
     {"movlb high( ub )", "clrf ub + 1, 1", "clrf ub + 2, 1", "clrf ub + 3, 1"}},
    {"remainder by a constant through FSR0 into a copy",
     C32_GLOBALS "void main(void) { r = (*p %= 7); *p %= 7; }",
     {3036, 3037},
     {"call FXD3232S, 0", "word2 FXD3232S", "movff __AARGB4", "word2 POSTDEC0", "movff __AARGB5", "word2 POSTDEC0",
      "movff __AARGB6", "word2 POSTDEC0", "movff __AARGB7", "word2 INDF0", "movff POSTINC0", "word2 r"}},
};

TEST_P(TradCompound32Units, CompilesWithoutExtendedInstructions) { check(GetParam()); }

std::string unitName(const ::testing::TestParamInfo<Unit>& i) {
    std::string n;
    // gtest accepts only letters, digits and underscores here, and names must be unique within the
    // suite, so two units may not differ in punctuation alone. The cast matters because isalnum is
    // undefined for a negative char.
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(ThirtyTwoBits, TradCompound32Units, ::testing::ValuesIn(kUnits), unitName);

}  // namespace
