// Whole units through penwick-traditional that reach the own rules of the
// value classes, constants and 8- and 16-bit moves: the trace names the
// rules, the listing holds their code and no extended instruction or
// indexed operand.
#include <cstdlib>

#include "compile_fixture.h"

namespace {

using compiletest::Unit;

class TradValueUnit : public compiletest::UnitFixture {
protected:
    TradValueUnit() : UnitFixture("trad_value_unit_", true, "penwick-traditional") {}

    void expectUnits(const std::vector<Unit>& units) {
        for (const Unit& u : units) {
            SCOPED_TRACE(std::string(u.name) + "\n" + u.source);
            expectCompiles(u.source, u.rules, u.code);
        }
    }
};

TEST_F(TradValueUnit, ConstantsAndWidenedSumsReachTheirRules) {
    expectUnits({
        {"a byte sum widened with its carry", "unsigned char a, b; unsigned int x;\n"
                                              "void main(void) { x = (unsigned int)a + b; }",
         {185, 994},
         {"movwf x, 1", "clrf x + 1, 1", "movlw 0", "addwfc x + 1, 1, 1"}},
        // The constant leaf is never sign-extended, yet the address sum
        // counts it as the negative offset its type says.
        {"an element before an address", "far rom char u[3]; unsigned char a[3], x, y;\n"
                                         "void main(void) { x = (a + 1)[-1]; y = (u + 2)[-1]; }",
         {113},
         {"movlw u + 1", "movwf TBLPTRL, 0", "movlw high( u + 1 )", "movwf TBLPTRL + 1, 0", "movlw upper( u + 1 )"}},
    });
}

TEST_F(TradValueUnit, StackSlotMovesReachTheirRules) {
    expectUnits({
        {"bytes between a local and globals", "unsigned char g, h;\n"
                                              "void main(void) { unsigned char a; a = g; h = a; }",
         {81, 124, 244, 229},
         {"movff g", "word2 INDF2", "movff INDF2", "word2 h"}},
        {"a word constant into a local", "int h;\n"
                                         "void main(void) { int a; a = 0x12FF; h = a; }",
         {344, 117, 113, 83, 125, 318},
         {"setf POSTINC2, 0", "movlw 18", "movwf POSTDEC2, 0", "movff POSTINC2", "word2 h", "movff POSTDEC2",
          "word2 h + 1"}},
        {"a word between two locals", "int h;\n"
                                      "void main(void) { int a, b; a = h; b = a; h = b; }",
         {334, 357, 319},
         {"movff h", "word2 POSTINC2", "movff h + 1", "word2 POSTDEC2", "movff FSR2L", "word2 FSR0L",
          "movff FSR2L + 1", "word2 FSR0L + 1", "movlw 2", "movff POSTINC0", "word2 PLUSW2", "movlw 3",
          "movff POSTDEC0", "word2 PLUSW2", "movlw 2", "movff PLUSW2", "word2 h", "movlw 3", "movff PLUSW2",
          "word2 h + 1"}},
    });
}

}  // namespace
