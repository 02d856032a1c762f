// Whole units through penwick-traditional that reach the non-extended
// build's own 24-bit (`short long`) compound assignments: the trace names
// the rules, the listing holds their code and has no extended instruction
// and no indexed operand.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compile_fixture.h"

namespace {

using compiletest::Unit;

// Each test takes one Unit from units(), which joins an entry of kUnits with the body at the same
// index in kBodies. check() then hands the source, the expected rule numbers and the expected
// listing lines to the shared fixture. A new case therefore needs an entry in both arrays, at the
// same position.
class TradCompound24Units : public compiletest::UnitFixture, public ::testing::WithParamInterface<Unit> {
protected:
    TradCompound24Units() : UnitFixture("trad_c24_", true, "penwick-traditional") {}


    void check(const Unit& u) {
        // The unit's name is attached to failures reported inside expectCompiles, which is shared
        // by all units.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
};

// x and ux sit in an access section, so code for x carries access bit 0 (addwf x, 1, 0), while b
// in the default section needs movlb first and bit 1 (iorwf b, 1, 1). The data and rom pointers
// give the bodies targets reached through FSR0 and TBLPTR.
constexpr const char* kDecls =
    "#pragma udata access acs\nnear short long x;\nnear unsigned short long ux;\n#pragma udata\n"
    "short long b, c, d;\nunsigned short long uc;\nshort long *p;\nunsigned short long *up;\n"
    "rom short long *q;\nrom unsigned short long *uq;\n";

std::string unit(const char* body) { return std::string(kDecls) + body + "\nvoid main(void) {}\n"; }

// The source stays empty here and is filled in by units(). In the first unit, movlw 252 is -4 as a
// signed byte, so PLUSW2 reads y's low byte at FSR2 - 4, and 253 and 254 reach the next two. For
// %= 16 the low byte is masked with 15 and the upper two are cleared.
const Unit kUnits[] = {
    {"add and bitwise with a stack operand",
     "", {2712, 2719, 2729, 2738},
     {"movlw 252", "movf PLUSW2, 0, 0", "addwf x, 1, 0", "movlw 253", "movf PLUSW2, 0, 0", "addwfc x + 1, 1, 0",
      "movlw 254", "movf PLUSW2, 0, 0", "addwfc x + 2, 1, 0", "movlw 252", "movf PLUSW2, 0, 0", "movlb high( b )",
      "iorwf b, 1, 1"}},
    {"subtract through a pointer into a copy", "", {2760, 2768},
     {"movlw 252", "movf PLUSW2, 0, 0", "subwf INDF0, 1, 0", "movff POSTINC0", "word2 c", "movlw 253",
      "movf PLUSW2, 0, 0", "subwfb INDF0, 1, 0", "movff POSTINC0", "word2 c + 1"}},
    {"a library result as the operand", "", {2713, 2752},
     {"call FXM2424U, 0", "word2 FXM2424U", "movf __AARGB5, 0, 0", "addwf x, 1, 0", "movf __AARGB4, 0, 0",
      "addwfc x + 1, 1, 0", "movf __AARGB3, 0, 0", "addwfc x + 2, 1, 0"}},
    {"products in RAM", "", {2774, 2776, 2781},
     {"call FXD2424S, 0", "word2 FXD2424S", "movff x", "word2 __BARGB2", "movff x + 1", "word2 __BARGB1",
      "movff x + 2", "word2 __BARGB0", "call FXM2424U, 0", "word2 FXM2424U", "movff __AARGB5", "word2 x"}},
    {"library operations through FSR0 and TBLPTR", "", {2784, 2787, 2812, 2820, 2847, 2859},
     {"movff POSTINC0", "word2 __AARGB2", "movff POSTINC0", "word2 __AARGB1", "movff INDF0", "word2 __AARGB0",
      "call FXM2424U, 0", "word2 FXM2424U", "movff __AARGB3", "word2 POSTDEC0", "movff __AARGB4",
      "word2 POSTDEC0", "movff __AARGB5", "word2 INDF0"}},
    {"remainders by constants through a pointer", "", {2854, 2875, 2883},
     {"movff up", "word2 FSR0L", "movff up + 1", "word2 FSR0L + 1", "movlw 15", "andwf INDF0, 1, 0",
      "movff POSTINC0", "word2 c", "clrf INDF0, 0", "movff POSTINC0", "word2 c + 1", "clrf INDF0, 0",
      "movff POSTINC0", "word2 c + 2"}},
    {"a product by 256 through FSR0 read back", "", {2786},
     {"movff FSR0L", "word2 POSTINC1", "movff FSR0L + 1", "word2 POSTINC1", "movf INDF0, 0, 0", "clrf POSTINC0, 0"}},
};

// The bodies, in the order of kUnits.
const char* const kBodies[] = {
    "void f(short long y) { x += y; b |= y; *p ^= y; *q &= y; }",
    "void f(short long y) { c = (*p -= y); c = (*q -= y); }",
    "void f(void) { x += b * c; d -= b * c; }",
    "void f(void) { x *= b / c; b *= 1000; x *= -8; }",
    "void f(short long y) { *p *= y; *q *= b; *p /= y; *q %= y; x /= b; b %= c; }",
    "void f(void) { x = (*p %= 10); c = (*up %= 16); *uq %= 1000; }",
    "void f(void) { c = (*p *= 256) + b; }",
};

std::vector<Unit> units() {
    // The strings are static because the c_str() pointers stored below must outlive this call. The
    // vector is complete before a pointer is taken, so no reallocation can invalidate one.
    static const std::vector<std::string> sources = [] {
        std::vector<std::string> s;
        for (const char* b : kBodies) s.push_back(unit(b));
        return s;
    }();
    std::vector<Unit> out;
    // The count comes from kUnits, so kBodies must hold at least as many entries or sources[i]
    // reads past the end.
    for (size_t i = 0; i < std::size(kUnits); ++i) {
        Unit u = kUnits[i];
        u.source = sources[i].c_str();
        out.push_back(u);
    }
    return out;
}

TEST_P(TradCompound24Units, CompilesWithoutExtendedInstructions) { check(GetParam()); }

// GoogleTest accepts only letters, digits and underscores in a parameter name, so other characters
// become underscores. Names must still differ afterwards.
std::string unitName(const ::testing::TestParamInfo<Unit>& i) {
    std::string n;
    // The cast keeps isalnum defined for characters that are negative as plain char.
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(TwentyFourBitCompound, TradCompound24Units, ::testing::ValuesIn(units()), unitName);

}  // namespace
