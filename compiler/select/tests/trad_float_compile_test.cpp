// Whole units through penwick-traditional that reach the non-extended
// build's own compare and float rules: the trace names the rules, the
// listing holds their code (float operands at the library's operand bytes,
// which the listing names __AARGB2, __AARGB1, __AARGB0, __AEXP upwards), and
// no line is an extended instruction or an indexed operand.
#include "compile_fixture.h"

namespace {

// Gives both tests below the same compiler and the same name prefix, so a unit is described by its
// table row alone: a name, the source, the rules the trace must name and the code the listing must
// hold.
class TradFloatCompileTest : public compiletest::UnitFixture {
protected:
    TradFloatCompileTest() : UnitFixture("trad_float_compile_", true, "penwick-traditional") {}
};

// Access-RAM variables beside the banked ones the units declare.
constexpr const char* kNear =
    "#pragma udata access acc\n"
    "near signed char na; near int ni, nj;\n"
    "#pragma udata\n";

// The signed sequences all leave carry clear when the relation holds. For na < b the two bytes are
// XORed first; if bit 7 of the result is set the signs differ, and rlcf moves the sign of b into
// carry. With na = -3 and b = 4 that is 0, so the relation holds. With equal signs the code
// subtracts b from na, and a borrow clears carry. Word forms do the same on the high bytes before
// a two-byte subtraction, with constants split into bytes: 1000 is 3 * 256 + 232. A row may name
// several rules but list the code of one compare.
const compiletest::Unit kCompareUnits[] = {
    {"signed byte below a banked byte",
     "signed char b; char r; void f(void) { if (na < b) r = na; }",
     {1675},
     {"movwf INDF1, 0", "xorwf na, 0, 0", "btfss WREG, 7, 0", "bra 2", "rlcf INDF1, 0, 0", "bra 2", "movf INDF1, 0, 0",
      "subwf na, 0, 0"}},
    {"signed byte above a banked byte",
     "signed char b; char r; void f(void) { if (na > b) r = na; }",
     {1682},
     {"movwf INDF1, 0", "xorwf na, 0, 0", "btfss WREG, 7, 0", "bra 2", "rlcf na, 0, 0", "bra 3", "movf INDF1, 0, 0",
      "bsf STATUS, 0, 0", "subfwb na, 0, 0"}},
    {"signed banked bytes",
     "signed char a, b; char r; void f(void) { if (a < b) r = a; if (a > b) r = b; }",
     {1676, 1683},
     {"movlb high( a )", "movwf INDF1, 0", "xorwf a, 0, 1", "btfss WREG, 7, 0", "bra 2", "rlcf INDF1, 0, 0", "bra 2",
      "movf INDF1, 0, 0", "subwf a, 0, 1"}},
    {"signed words in access RAM",
     "int r; void f(void) { if (ni < nj) r = ni; if (ni > nj) r = nj; }",
     {1727, 1750},
     {"movf ni + 1, 0, 0", "xorwf nj + 1, 0, 0", "btfss WREG, 7, 0", "bra 2", "rlcf nj + 1, 0, 0", "bra 4",
      "movf nj, 0, 0", "subwf ni, 0, 0", "movf nj + 1, 0, 0", "subwfb ni + 1, 0, 0"}},
    {"signed words, one banked",
     "int g, r; void f(void) { if (ni > g) r = g; if (g < ni) r = ni; if (ni < g) r = 0; }",
     {1752, 1728, 1730},
     {"movlb high( g )", "movf g + 1, 0, 1", "xorwf ni + 1, 0, 0", "btfss WREG, 7, 0", "bra 2", "rlcf ni + 1, 0, 0",
      "bra 4", "movf ni, 0, 0", "subwf g, 0, 1", "movf ni + 1, 0, 0", "subwfb g + 1, 0, 1"}},
    {"signed banked words",
     "int g1, g2, g3; void f(void) { if (g1 < g2) g3 = g1; if (g1 > g2) g3 = g2; }",
     {1731, 1753},
     {"movlb high( g1 )", "movf g1 + 1, 0, 1", "movlb high( g2 )", "xorwf g2 + 1, 0, 1", "btfss WREG, 7, 0", "bra 2",
      "rlcf g2 + 1, 0, 1", "bra 7", "movf g2, 0, 1", "movlb high( g1 )", "subwf g1, 0, 1", "movlb high( g2 )",
      "movf g2 + 1, 0, 1", "movlb high( g1 )", "subwfb g1 + 1, 0, 1"}},
    {"signed word below a small constant",
     "int g, r; void f(void) { if (g < 100) r = g; }",
     {1729},
     {"movlw 100", "movlb high( g )", "btfss g + 1, 7, 1", "bra 2", "bcf STATUS, 0, 0", "bra 3", "subwf g, 0, 1",
      "movlw 0", "subwfb g + 1, 0, 1"}},
    {"unsigned banked word against a constant",
     "unsigned g, r; void f(void) { if (g > 100u) r = g; if (100u < g) r = 0; }",
     {1742, 1722},
     {"movlb high( g )", "movlw 100", "bsf STATUS, 0, 0", "subfwb g, 0, 1", "movlw 0", "subfwb g + 1, 0, 1"}},
    {"signed banked word against constants of both signs",
     "int g, r; void f(void) { if (g < 1000) r = g; if (g > 1000) r = 0; if (-1000 > g) r = 1; }",
     {1733, 1755, 1757},
     {"movlb high( g )", "rlcf g + 1, 0, 1", "bc 8", "movf g, 0, 1", "sublw 232", "movlw 3", "subfwb g + 1, 0, 1"}},
    {"signed access word against a constant",
     "int r; void f(void) { if (ni < 1000) r = 0; if (1000 < ni) r = 1; if (1000 > ni) r = 2; }",
     {1732, 1734, 1756},
     {"bcf STATUS, 0, 0", "movf ni + 1, 0, 0", "bn 4", "movlw 232", "subwf ni, 0, 0", "movlw 3",
      "subwfb ni + 1, 0, 0"}},
    {"signed word below zero",
     "int g, r; void f(void) { if (g < 0) r = g; }",
     {1736},
     {"movlb high( g )", "movlw 128", "andwf g + 1, 0, 1"}},
};

// Each row runs under its own trace name, so a failure tells which unit it came from.
TEST_F(TradFloatCompileTest, ComparesCompile) {
    for (const compiletest::Unit& u : kCompareUnits) {
        SCOPED_TRACE(u.name);
        // kNear goes in front of each source because some units use na, ni and nj without
        // declaring them; the others compile with them unused.
        expectCompiles(std::string(kNear) + u.source, u.rules, u.code);
    }
}

// A movff takes two words, and the listing shows its destination on a separate word2 line, so each
// copied byte needs a pair of entries. The increment builds 1.0 in operand B from its pattern
// 0x3F800000, lowest byte first: two clears, then 128 and 63. For h = g++ the old g must be copied
// to h after the call and before the sum overwrites g; for h = ++g the sum goes to g first and h
// is then filled from operand A. Compares end in xorlw 1, which sets Z when the routine returned
// 1; the truth test compares with zero in the same way, so there Z means false.
const compiletest::Unit kFloatUnits[] = {
    {"float incremented as a statement",
     "float g; void f(void) { g++; }",
     {1570},
     {"movff g", "word2 __AARGB2", "movff g + 1", "word2 __AARGB1", "movff g + 2", "word2 __AARGB0", "movff g + 3",
      "word2 __AEXP", "clrf __BARGB2, 0", "clrf __BARGB1, 0", "movlw 128", "movwf __BARGB0, 0", "movlw 63",
      "movwf __BEXP, 0", "call FPA32, 0", "word2 FPA32", "movff __AARGB2", "word2 g"}},
    {"float post-increment whose old value is stored",
     "float g, h; void f(void) { h = g++; }",
     {1565},
     {"call FPA32, 0", "word2 FPA32", "movff g", "word2 h", "movff g + 1", "word2 h + 1", "movff g + 2", "word2 h + 2",
      "movff g + 3", "word2 h + 3", "movff __AARGB2", "word2 g"}},
    {"float pre-increment whose value is stored",
     "float g, h; void f(void) { h = ++g; }",
     {1561},
     {"call FPA32, 0", "word2 FPA32", "movff __AARGB2", "word2 g", "movff __AARGB1", "word2 g + 1", "movff __AARGB0",
      "word2 g + 2", "movff __AEXP", "word2 g + 3", "movff __AARGB2", "word2 h"}},
    {"float operations",
     "float g, h, k; void f(void) { h = g * k; h = g / k; h = g - k; h = g + k; }",
     {1595, 1597, 1593, 1594},
     {"movff g", "word2 __AARGB2", "movff g + 1", "word2 __AARGB1", "movff g + 2", "word2 __AARGB0", "movff g + 3",
      "word2 __AEXP", "call FPM32, 0", "word2 FPM32"}},
    {"float compares",
     "float g, k; char r; void f(void) { if (g < k) r = 1; if (g > k) r = 2; if (g == k) r = 3; }",
     {1603, 1604, 1605},
     {"movff g", "word2 __AARGB2", "movff g + 1", "word2 __AARGB1", "movff g + 2", "word2 __AARGB0", "movff g + 3",
      "word2 __AEXP", "call TALTB32, 0", "word2 TALTB32", "xorlw 1"}},
    {"float tested for truth",
     "float g; char r; void f(void) { if (g) r = r; }",
     {1607},
     {"clrf __BARGB2, 0", "clrf __BARGB1, 0", "clrf __BARGB0, 0", "clrf __BEXP, 0", "movff g", "word2 __AARGB2",
      "movff g + 1", "word2 __AARGB1", "movff g + 2", "word2 __AARGB0", "movff g + 3", "word2 __AEXP",
      "call TAEQB32, 0", "word2 TAEQB32", "xorlw 1"}},
};

// These sources go in as they are, since they declare every variable they use.
TEST_F(TradFloatCompileTest, FloatsCompile) {
    for (const compiletest::Unit& u : kFloatUnits) {
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

}  // namespace
