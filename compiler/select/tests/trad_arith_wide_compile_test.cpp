// Whole units through penwick-traditional that reach the non-extended
// build's own 24-bit (`short long`) and 32-bit arithmetic: the trace names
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

// Both tables below run through this one fixture, and a row holds everything that varies: its
// name, the C source, the rule numbers and the listing lines. WithParamInterface is used rather
// than TestWithParam because UnitFixture already brings in the gtest Test base that TEST_P needs,
// and TestWithParam would add a second one.
class TradWideUnits : public compiletest::UnitFixture, public ::testing::WithParamInterface<Unit> {
protected:
    // These arguments hold for every row, so a row cannot choose another compiler. A case for a
    // different build needs its own fixture.
    TradWideUnits() : UnitFixture("trad_wide_", true, "penwick-traditional") {}


    // Passes the row's fields on to the base fixture, which does the comparing. The rule list may
    // be empty: the "a stack operand" row gives {} and names only a listing line, so it ties the
    // result to no rule number.
    void check(const Unit& u) {
        // Adds the row's name to every failure reported until this function returns, including
        // those raised inside expectCompiles, whose own file and line would not tell which row was
        // running. It must therefore come before that call.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
};

// 24 bits: the library operations with one operand already in its area,
// the in-place operations by a constant, and the operations with a
// special location.
const Unit kTwentyFour[] = {
    {"product of two banked values", "short long a, b, c;\nvoid main(void) { c = a * b; }", {1294},
     {"movff b", "word2 __BARGB2", "movff b + 1", "word2 __BARGB1", "movff b + 2", "word2 __BARGB0",
      "call FXM2424U, 0", "word2 FXM2424U"}},
    {"signed quotient and remainder", "short long a, b, c, d;\nvoid main(void) { c = a / b; d = a % b; }",
     {1318, 1330},
     {"movff __BARGB0", "word2 TABLAT", "call FXD2424S, 0", "word2 FXD2424S", "btfss TABLAT, 7, 0"}},
    {"unsigned remainder", "unsigned short long a, b, c;\nvoid main(void) { c = a % b; }", {1336},
     {"call FXD2424U, 0", "word2 FXD2424U"}},
    {"a stack operand", "short long f(short long x, short long y) { return x * y; }\nvoid main(void) {}", {},
     {"call FXM2424U, 0"}},
    {"in place by a constant", "short long a;\nvoid main(void) { a = a * 1000; a = a / 1000; a = a % -3; }",
     {1303, 1323, 1335}, {"call FXD2424S, 0", "word2 FXD2424S", "btfss TABLAT, 7, 0"}},
    {"unsigned in place by powers of two", "unsigned short long a;\nvoid main(void) { a = a % 16; a = a / 256; }",
     {1341, 1329}, {"movlb high( a )", "movlw 15", "andwf a, 1, 1", "clrf a + 1, 1", "clrf a + 2, 1"}},
};

// 32 bits: the same families, the accumulation into a temporary and the
// library with a constant operand.
const Unit kThirtyTwo[] = {
    {"in place by a constant into banked RAM",
     "long a, c;\nunsigned long u;\nvoid main(void) { c = a * 1000; c = a / 1000; c = a % -3; u = u % 1000; }",
     {1455, 1479, 1495, 1502},
     {"movff __BARGB0", "word2 TABLAT", "call FXD3232S, 0", "word2 FXD3232S", "btfss TABLAT, 7, 0"}},
    {"unsigned in place by powers of two", "unsigned long u;\nvoid main(void) { u = u / 16; u = u * 4; }",
     {1486, 1470}, {"movlw 4", "movlb high( u )", "bcf STATUS, 0, 0", "rrcf u + 3, 1, 1", "rrcf u + 2, 1, 1"}},
    {"negative power of two", "long a;\nvoid main(void) { a = a * -4; }", {1455},
     {"movlw 0", "movlb high( a )", "negf a, 1", "movlb high( a + 1 )", "comf a + 1, 1, 1"}},
    {"constant on the left",
     "#pragma udata access acs\nnear long x;\n#pragma udata\nlong b;\n"
     "void main(void) { x = 1000 * x; b = 1000 * b; }",
     {1456, 1457}, {"movff x + 3", "word2 __AARGB0", "call FXM3232, 0", "word2 FXM3232", "movff __AARGB7", "word2 x"}},
    {"in place in access RAM", "#pragma udata access acs\nnear long x;\nvoid main(void) { x = x % -7; }",
     {1494}, {"movff __BARGB0", "word2 TABLAT", "call FXD3232S, 0", "word2 FXD3232S", "btfss TABLAT, 7, 0"}},
    {"constant dividend", "unsigned long u;\nvoid main(void) { u = 7 % u; }", {1504},
     {"movlw 7", "movwf __AARGB3, 0", "clrf __AARGB2, 0", "clrf __AARGB1, 0", "clrf __AARGB0, 0",
      "call FXD3232U, 0"}},
    {"product of two banked values", "long a, b, c;\nvoid main(void) { c = a * b; }", {1446},
     {"call FXM3232, 0", "word2 FXM3232"}},
    {"remainder by a constant into the library area", "long a, b;\nvoid main(void) { b = (a % -3) + b; }", {1496},
     {"call FXD3232S, 0", "word2 FXD3232S", "negf __AARGB7, 0", "comf __AARGB6, 1, 0", "comf __AARGB5, 1, 0"}},
};

// One body serves both tables, so a new case is a new row and needs no new test.
TEST_P(TradWideUnits, CompilesWithoutExtendedInstructions) { check(GetParam()); }

// Builds the test name suffix from the row's name. gtest takes no spaces or punctuation there, so
// "product of two banked values" becomes "product_of_two_banked_values". Names must be non-empty
// and must still differ within one table after the replacement: "a-b" and "a b" would both give
// "a_b", and gtest rejects duplicates.
std::string unitName(const ::testing::TestParamInfo<Unit>& i) {
    std::string n;
    // The cast matters because isalnum is undefined for a negative value other than EOF, which a
    // plain char outside ASCII can be.
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

// The first argument becomes a prefix of the full test name, which keeps the two tables apart.
// "product of two banked values" and "in place by a constant"-style names can thus occur in both
// without a clash.
INSTANTIATE_TEST_SUITE_P(TwentyFourBits, TradWideUnits, ::testing::ValuesIn(kTwentyFour), unitName);
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBits, TradWideUnits, ::testing::ValuesIn(kThirtyTwo), unitName);

}  // namespace
