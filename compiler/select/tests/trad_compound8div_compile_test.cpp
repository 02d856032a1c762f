// Whole C units through penwick-traditional that reach its own byte
// compound division and modulus rules: each compiles to an object file,
// its selection trace names the rules, its code listing holds the rule's
// instructions and nothing of the extended instruction set or indexed
// addressing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

// n and ns in access RAM; g, h, sg, sh banked; a structure of bit-fields in
// data and in program memory, and a table in program memory. In f the
// parameters x (frame offset -2) and y (-3) and the locals l (0), m (1),
// then p, q, rp, ps, prs live in stack slots.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near unsigned char n;\n"
    "near signed char ns;\n"
    "#pragma udata\n"
    "unsigned char g, h;\n"
    "signed char sg, sh;\n"
    "struct S { unsigned char a:3; unsigned char b:4; signed char c:5; } s;\n"
    "rom struct S rs;\n"
    "rom unsigned char tab[4] = {1, 2, 3, 4};\n";

class TradCompound8DivUnits : public compiletest::UnitFixture {
protected:
    TradCompound8DivUnits() : UnitFixture("trad_c8div_units_", false, "penwick-traditional") {}

    void expectUnits(const std::vector<compiletest::Unit>& units) {
        expectBodiesCompile(std::string(kDeclarations) +
                            "void f(unsigned char x, signed char y) {\n"
                            "  unsigned char l; signed char m;\n"
                            "  unsigned char *p; signed char *q; rom unsigned char *rp;\n"
                            "  struct S *ps; rom struct S *prs;\n"
                            "  p = &g; q = &sg; rp = tab; ps = &s; prs = &rs;\n  ",
                            units, "\n}\n");
    }
};

const std::vector<std::string> kCallU = {"call FXD0808U, 0", "word2 FXD0808U"};
const std::vector<std::string> kCallS = {"call FXD0808S, 0", "word2 FXD0808S"};

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(TradCompound8DivUnits, UnsignedDivisionAndModulusThroughTheLibrary) {
    expectUnits({
        {"quotient into RAM in and out of the access bank",
         "n /= h; g /= h;",
         {2468, 2469},
         cat({{"movff h", "word2 __BARGB0", "movff n", "word2 __AARGB0"}, kCallU, {"movff __AARGB0", "word2 n"}})},
        {"quotient into stack slots",
         "l /= h; x /= h;",
         {2470, 2471},
         cat({{"movlw 254", "movff PLUSW2", "word2 __AARGB0"}, kCallU,
              {"movlw 254", "movff __AARGB0", "word2 PLUSW2"}})},
        {"quotient through a pointer",
         "*p /= h; *p /= l; *p /= x;",
         {2472, 2473, 2474},
         cat({{"movff INDF0", "word2 __AARGB0", "movlw 254", "movff PLUSW2", "word2 __BARGB0"}, kCallU,
              {"movff __AARGB0", "word2 INDF0"}})},
        {"quotient in program memory",
         "*rp /= h; *rp /= l; *rp /= x;",
         {2477, 2478, 2479},
         cat({{"tblrd", "movff TABLAT", "word2 __AARGB0", "movff INDF2", "word2 __BARGB0"}, kCallU,
              {"movff __AARGB0", "word2 TABLAT", "tblwt"}})},
        {"remainders into RAM, slots and through pointers",
         "n %= h; g %= h; l %= h; x %= h; *p %= h; *p %= l; *p %= x; *rp %= h;",
         {2554, 2555, 2556, 2557, 2558, 2559, 2560, 2563},
         cat({{"movff INDF2", "word2 __AARGB0"}, kCallU, {"movff __AARGB4", "word2 INDF2"}})},
        {"the value of the assignment used",
         "g = (h /= n); g = (h %= n);",
         {2481, 2567},
         cat({kCallU, {"movff __AARGB4", "word2 h"}})},
    });
}

// The remainder is negated when the divisor is negative: a divisor computed
// into operand B is tested in TABLAT, where it was copied before the call.
TEST_F(TradCompound8DivUnits, SignedModulusThroughTheLibrary) {
    expectUnits({
        {"remainders into RAM and slots",
         "ns %= sh; sg %= sh; m %= sh;",
         {2496, 2497, 2499},
         cat({{"movff __BARGB0", "word2 TABLAT"}, kCallS,
              {"btfsc TABLAT, 7, 0", "negf __AARGB4, 0", "movlw 1", "movff __AARGB4", "word2 PLUSW2"}})},
        {"remainders through a pointer",
         "*q %= ns; *q %= sh; *q %= m;",
         {2500, 2501, 2503},
         cat({{"movff INDF0", "word2 __AARGB0", "movlw 1", "movff PLUSW2", "word2 __BARGB0"}, kCallS,
              {"movlw 1", "btfsc PLUSW2, 7, 0", "negf __AARGB4, 0", "movff __AARGB4", "word2 INDF0"}})},
        {"remainders by constants",
         "sg %= 3; sg %= -3; ns %= 5; m %= -7;",
         {2526, 2527, 2524, 2531},
         cat({{"movlw 253", "movwf __BARGB0, 0"}, kCallS, {"negf __AARGB4, 0", "movff __AARGB4"}})},
        {"the value of the assignment used", "sg = (sh %= ns);", {2513}, {"movff __AARGB4", "word2 sh"}},
    });
}

TEST_F(TradCompound8DivUnits, ConstantDivisorsOfStackSlotsWithoutACall) {
    expectUnits({
        {"quotients by powers of two",
         "l /= 16; x /= 4;",
         {2492, 2493},
         {"movlw 254", "movff PLUSW2", "word2 INDF1", "bcf STATUS, 0, 0", "rrcf INDF1, 1, 0", "bcf STATUS, 0, 0",
          "rrcf INDF1, 1, 0", "movlw 254", "movff INDF1", "word2 PLUSW2"}},
        {"remainders by powers of two", "l %= 8; x %= 128;", {2584, 2585}, {"movlw 7", "andwf INDF2, 1, 0"}},
        {"remainders by one and minus one",
         "x %= 1; m %= 1; y %= -1;",
         {2579, 2551},
         {"movlw 1", "clrf PLUSW2, 0", "movlw 253", "clrf PLUSW2, 0"}},
    });
}

// The field is moved down, divided, cut to its width and merged back.
TEST_F(TradCompound8DivUnits, BitFieldObjects) {
    expectUnits({
        {"fields in data memory",
         "ps->b /= h; ps->c %= sh; ps->c %= ns; ps->a %= h;",
         {2475, 2505, 2504, 2561},
         cat({kCallU, {"movf __AARGB0, 0, 0", "andlw 15", "movwf __AARGB0, 0"}})},
        {"fields in program memory",
         "prs->b /= h; prs->c %= ns; prs->c %= sh; prs->a %= h;",
         {2476, 2506, 2507, 2562},
         {"iorwf __AARGB4, 0, 0", "movwf TABLAT, 0", "tblwt"}},
    });
}

}  // namespace
