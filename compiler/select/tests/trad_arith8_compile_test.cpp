// Whole C units through penwick-traditional that reach its own byte
// arithmetic rules: each compiles to an object file, its selection trace
// names the rules, its code listing holds the rule's instructions and
// nothing of the extended instruction set or indexed addressing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

// Banked g, h, sg, sh; n and ns in access RAM; in f the parameters x, y and
// the locals l (frame offset 0) and m (offset 1) live in stack slots.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near unsigned char n;\n"
    "near signed char ns;\n"
    "#pragma udata\n"
    "unsigned char g, h;\n"
    "signed char sg, sh;\n";

class TradArith8Units : public compiletest::UnitFixture {
protected:
    TradArith8Units() : UnitFixture("trad_arith8_units_", false, "penwick-traditional") {}

    void expectUnits(const std::vector<compiletest::Unit>& units) {
        expectBodiesCompile(std::string(kDeclarations) +
                            "void f(unsigned char x, signed char y) {\n"
                            "  unsigned char l; signed char m;\n  ",
                            units, "\n}\n");
    }
};

// W against a stack byte: at offset 0 the byte is named directly; at any
// other offset it waits above the stack top while W is computed.
TEST_F(TradArith8Units, WAgainstAStackByte) {
    expectUnits({
        {"and with the slot at offset 0", "g = (h + n) & l;", {590}, {"addwf n, 0, 0", "andwf INDF2, 0, 0"}},
        {"slot at offset 0 plus W", "g = l + (h + n);", {591}, {"addwf n, 0, 0", "addwf INDF2, 0, 0"}},
        {"W minus a slot",
         "g = (h + n) - m;",
         {704},
         {"movlw 1", "movff PLUSW2", "word2 POSTINC1", "movlb high( h )", "movf h, 0, 1", "addwf n, 0, 0",
          "movf POSTDEC1, 1, 0", "bsf STATUS, 0, 0", "subfwb INDF1, 0, 0"}},
        {"slot minus W",
         "g = m - (h + n);",
         {705},
         {"movlw 1", "movff PLUSW2", "word2 POSTINC1", "movlb high( h )", "movf h, 0, 1", "addwf n, 0, 0",
          "movf POSTDEC1, 1, 0", "subwf INDF1, 0, 0"}},
        {"signed product", "sg = (sh + ns) * m;", {741, 169}, {"movf POSTDEC1, 1, 0", "mulwf INDF1, 0"}},
        {"unsigned product", "g = (h + n) * x;", {799, 169}, {"movf POSTDEC1, 1, 0", "mulwf INDF1, 0"}},
    });
}

TEST_F(TradArith8Units, ConstantsOnAStackByte) {
    expectUnits({
        {"increment, decrement, complement into W",
         "g = m + 1; g = l - 1; g = l ^ 0xff;",
         {664, 710, 634},
         {"movlw 1", "incf PLUSW2, 0, 0"}},
        {"0xFF minus a slot", "g = 0xff - m;", {723}, {"movlw 1", "incf PLUSW2, 0, 0", "negf WREG, 0"}},
        {"division of W by a power of two",
         "g = (h + n) / 4; g = (h + n) / 16;",
         {865, 867},
         {"addwf n, 0, 0", "andlw 252", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0"}},
    });
}

TEST_F(TradArith8Units, DivisionAndModulusThroughTheLibrary) {
    expectUnits({
        {"signed quotient of a parameter", "sg = y / sh;", {841}, {"movff PLUSW2", "word2 __AARGB0",
                                                                    "call FXD0808S, 0", "word2 FXD0808S"}},
        {"unsigned quotient by the slot at offset 0",
         "g = h / l;",
         {854},
         {"movff INDF2", "word2 __BARGB0", "call FXD0808U, 0", "word2 FXD0808U"}},
        {"signed remainder by an access byte",
         "sg = sh % ns;",
         {874},
         {"movff ns", "word2 __BARGB0", "call FXD0808S, 0", "word2 FXD0808S", "btfsc ns, 7, 0", "negf __AARGB4, 0"}},
        {"signed remainder by a banked byte",
         "sg = ns % sh;",
         {875},
         {"call FXD0808S, 0", "word2 FXD0808S", "movlb high( sh )", "btfsc sh, 7, 1", "negf __AARGB4, 0"}},
        {"signed remainder by a negative constant",
         "sg = sh % -3;",
         {885},
         {"movlw 253", "movwf __BARGB0, 0", "call FXD0808S, 0", "word2 FXD0808S", "negf __AARGB4, 0"}},
        {"unsigned remainder of the slot at offset 0", "g = l % h;", {892}, {"movff INDF2", "word2 __AARGB0"}},
        {"remainder by one", "sg = m % 1; g = l % 1;", {887, 897}, {}},
    });
}

TEST_F(TradArith8Units, StepsOfAStackByte) {
    expectUnits({
        {"post-increment as a statement", "l++;", {905}, {"incf INDF2, 1, 0"}},
        {"old value of a post-decrement",
         "g = m--;",
         {920},
         {"movlw 1", "movff PLUSW2", "word2 PRODL", "decf PLUSW2, 1, 0", "movf PRODL, 0, 0"}},
        {"new value of a pre-increment", "g = ++m;", {932}, {"movlw 1", "incf PLUSW2, 1, 0"}},
        {"pre-decrement as a statement", "--l;", {941}, {"decf INDF2, 1, 0"}},
    });
}

}  // namespace
