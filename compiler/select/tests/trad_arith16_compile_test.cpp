// Whole units through penwick-traditional whose 16-bit additions, bitwise
// operations, subtractions and products reach the non-extended build's own
// rules: the trace names each rule, the listing holds its code, and nothing
// in the listing needs the extended instruction set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace {

// Banked variables, a pointer into data memory and one into program
// memory, and access-RAM variables.
const char* const kDecls =
    "far rom unsigned int *rp;\n"
    "unsigned int g, h;\n"
    "unsigned int *p;\n"
    "unsigned char c, d;\n"
    "int s;\n"
    "#pragma udata access acc\n"
    "near unsigned int n1, n2;\n"
    "near unsigned char nc, nd;\n"
    "near int ns;\n"
    "#pragma udata\n";

struct Unit {
    const char* body;
    std::vector<int> rules;
    std::vector<std::string> code;
};

class TradArith16Units : public compiletest::UnitFixture {
protected:
    TradArith16Units() : UnitFixture("trad_arith16_units_", false, "penwick-traditional") {}

    void expectUnits(const std::vector<Unit>& units) {
        for (const Unit& u : units) {
            SCOPED_TRACE(u.body);
            expectCompiles(std::string(kDecls) + "void f(void)\n{\n" + u.body + "\n}\n", u.rules, u.code);
        }
    }
};

TEST_F(TradArith16Units, AdditionsAndBitwiseOperations) {
    expectUnits({
        // Program memory with access RAM: each byte read as it is needed.
        {"n1 = *rp + n2;", {973},
         {"tblrdpostinc", "movf TABLAT, 0, 0", "addwf n2, 0, 0", "movwf n1, 0", "tblrdpostinc",
          "movf TABLAT, 0, 0", "addwfc n2 + 1, 0, 0", "movwf n1 + 1, 0"}},
        {"g = *rp | g;", {974},
         {"tblrdpostinc", "movf TABLAT, 0, 0", "movlb high( g )", "iorwf g, 0, 1", "movlb high( g )", "movwf g, 1",
          "tblrdpostinc", "movf TABLAT, 0, 0", "movlb high( g )", "iorwf g + 1, 0, 1", "movlb high( g )",
          "movwf g + 1, 1"}},
        // W and the carry added into the RAM operand itself: the carry
        // waits in the free byte.
        {"g = ((unsigned)c + (unsigned)d) + g;", {994, 1002},
         {"addwf c, 0, 1", "clrf INDF1, 0", "rlcf INDF1, 1, 0", "movlb high( g )", "addwf g, 1, 1",
          "movf INDF1, 0, 0", "addwfc g + 1, 1, 1"}},
        {"n1 = n1 & ((unsigned)c + (unsigned)d);", {994, 1012},
         {"addwf c, 0, 1", "movlb high( n1 )", "andwf n1, 0, 0", "movwf n1, 0", "clrf WREG, 0", "rlcf WREG, 0, 0",
          "andwf n1 + 1, 0, 0", "movwf n1 + 1, 0"}},
        // A zero-extended byte against RAM: the high byte follows from its
        // zero high byte.
        {"n1 = n2 + c;", {1006},
         {"movlb high( n1 )", "addwf n2, 0, 0", "movwf n1, 0", "movlw 0", "addwfc n2 + 1, 0, 0", "movwf n1 + 1, 0"}},
        {"g = n1 ^ (unsigned)c;", {1018},
         {"movlb high( g )", "xorwf n1, 0, 0", "movwf g, 1", "movff n1 + 1", "word2 g + 1"}},
        {"n1 = (unsigned)nc & (unsigned)nd;", {1026},
         {"movf nd, 0, 0", "andwf nc, 0, 0", "movwf n1, 0", "clrf n1 + 1, 0"}},
    });
}

TEST_F(TradArith16Units, Subtractions) {
    expectUnits({
        {"g = g - h;", {1046},
         {"movlb high( h )", "movf h, 0, 1", "movlb high( g )", "subwf g, 0, 1", "movlb high( g )", "movwf g, 1",
          "movlb high( h )", "movf h + 1, 0, 1", "movlb high( g )", "subwfb g + 1, 0, 1", "movlb high( g )",
          "movwf g + 1, 1"}},
        // The minuend's high byte read while its bank is selected.
        {"n2 = g - h;", {1050},
         {"movlb high( h )", "movf h, 0, 1", "movlb high( g )", "subwf g, 0, 1", "movwf n2, 0",
          "movf g + 1, 0, 1", "movlb high( h )", "subfwb h + 1, 0, 1", "movwf n2 + 1, 0"}},
        {"n1 = n2 - *p;", {1065},
         {"movf POSTINC0, 0, 0", "subwf n2, 0, 0", "movwf n1, 0", "movf POSTINC0, 0, 0", "subwfb n2 + 1, 0, 0",
          "movwf n1 + 1, 0"}},
        {"g = *p - h;", {1068},
         {"movf h, 0, 1", "subwf POSTINC0, 0, 0", "movlb high( g )", "movwf g, 1", "movlb high( h )",
          "movf h + 1, 0, 1", "subwfb POSTINC0, 0, 0", "movlb high( g )", "movwf g + 1, 1"}},
        {"g = g - *rp;", {1082},
         {"tblrdpostinc", "movf TABLAT, 0, 0", "movlb high( g )", "subwf g, 0, 1", "movlb high( g )", "movwf g, 1",
          "tblrdpostinc", "movf TABLAT, 0, 0", "movlb high( g )", "subwfb g + 1, 0, 1", "movlb high( g )",
          "movwf g + 1, 1"}},
        {"n1 = *rp - n2;", {1087},
         {"movf n2, 0, 0", "tblrdpostinc", "subwf TABLAT, 0, 0", "movwf n1, 0", "movf n2 + 1, 0, 0", "tblrdpostinc",
          "subwfb TABLAT, 0, 0", "movwf n1 + 1, 0"}},
    });
}

TEST_F(TradArith16Units, ProductsAndQuotientsWithoutTheLibrary) {
    expectUnits({
        {"ns = (int)nc * 2;", {1121}, {"movf nc, 0, 0", "mullw 2", "movff PRODL", "word2 ns"}},
        {"n1 = (unsigned)nc * 200u;", {1138}, {"movf nc, 0, 0", "mullw 200", "movff PRODL", "word2 n1"}},
        {"g = (unsigned)c / 2;", {1162},
         {"movf c, 0, 1", "movlb high( g )", "clrf g + 1, 1", "rrcf WREG, 0, 0", "andlw 127", "movwf g, 1"}},
        {"n1 = (unsigned)nc / 2;", {1163}, {"movf nc, 0, 0", "clrf n1 + 1, 0", "rrcf WREG, 0, 0", "andlw 127",
                                            "movwf n1, 0"}},
    });
}

// The library's routines with their operands in the fixed bytes (the
// listing names each byte by the library symbol that lies there).
TEST_F(TradArith16Units, LibraryProductsQuotientsAndRemainders) {
    expectUnits({
        {"g = g * h;", {1122},
         {"movff h", "word2 __BARGB1", "movff h + 1", "word2 __BARGB0", "call FXM1616U, 0", "word2 FXM1616U"}},
        // The remainder is negated when the divisor is negative.
        {"s = s % (int)g;", {1168},
         {"call FXD1616S, 0", "word2 FXD1616S", "movlb high( g )", "btfss g + 1, 7, 1", "bra 4", "negf __AARGB5, 0",
          "comf __AARGB4, 1, 0", "movlw 0", "addwfc __AARGB4, 1, 0"}},
        {"s = s / 7;", {1147},
         {"movlw 7", "movwf __BARGB1, 0", "clrf __BARGB0, 0", "movff s", "word2 __AARGB1", "movff s + 1",
          "word2 __AARGB0", "call FXD1616S, 0", "word2 FXD1616S", "movff __AARGB1", "word2 s"}},
    });
}

// The high byte is the quotient by 256 of an unsigned dividend only: a
// signed one goes to the library's division, an unsigned one is still read
// in place.
TEST_F(TradArith16Units, OnlyUnsignedDivisionBy256ReadsTheHighByte) {
    struct Case {
        const char* body;
        int taken, avoided;
    };
    const Case cases[] = {
        {"c = s / 256;", 1139, 1151},
        {"nc = ns / 256;", 1139, 1152},
        {"c = g / 256;", 1164, 0},
        {"nc = n1 / 256;", 1165, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        // The trace shows the labeler's choice whatever code the unit
        // reaches afterwards.
        testrun::Result traced = compile(std::string(kDecls) + "void f(void)\n{\n" + k.body + "\n}\n",
                                         {"-p=Q8X4171", "-x"});
        char mark[16];
        std::snprintf(mark, sizeof mark, "<%5d>", k.taken);
        EXPECT_NE(traced.out.find(mark), std::string::npos) << traced.out;
        for (int avoided : {k.avoided, 1153}) {
            if (avoided == 0) continue;
            std::snprintf(mark, sizeof mark, "<%5d>", avoided);
            EXPECT_EQ(traced.out.find(mark), std::string::npos) << traced.out;
        }
    }
}

}  // namespace
