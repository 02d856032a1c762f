// Whole C units with if statements over 8-bit compares through
// penwick-extended: each compiles to an object file, the selection trace
// names the condition rules, and the code listing holds the compare and
// its branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace fs = std::filesystem;

namespace {

using compiletest::Unit;

// Each case pairs a small C source with the rule numbers and listing lines expected for it, and a
// single loop hands every case to the inherited check.
class CondCompileTest : public compiletest::UnitFixture {
protected:
    CondCompileTest() : UnitFixture("cond_units_") {}
};

// Branch operands count words, so they change with the length of the arm they skip. In the first
// unit p is slot 1 and q slot 0: p - q sets carry when p >= q, and "bc 3" then skips the two-word
// move and the "bra 2". In the signed unit rlcf puts q's sign bit in carry, which movf and xorwf
// leave alone; if the signs differ, "bn 2" skips the subtraction and that bit decides: q negative
// means p < q fails.
TEST_F(CondCompileTest, IfStatementsCompileThroughTheCompareRules) {
    // Parameters live in stack slots, the last one at slot 0.
    const Unit units[] = {
        {"if/else of byte moves on an unsigned compare",
         "unsigned char g; void f(unsigned char p, unsigned char q) { if (p < q) g = p; else g = q; }",
         {1476, 1480, 1488, 1481, 1566, 1475},
         {"movf 0, 0, 0", "subwf 1, 0, 0", "bc 3", "movsf 1", "word2 g", "bra 2", "movsf 0", "word2 g"}},
        {"signed compares joined by &&",
         "unsigned char g; void f(signed char p, signed char q, signed char r) { if (p < q && q > r) g = 1; }",
         {1528, 1529, 1492, 1534, 1532, 1555, 1587},
         {"rlcf 1, 0, 0", "movf 1, 0, 0", "xorwf 2, 0, 0", "bn 2", "movf 1, 0, 0", "subwf 2, 0, 0", "bc 10"}},
        {"|| with an equality to 1",
         "unsigned char g; void f(unsigned char p, unsigned char q) { if (p > q || q == 1) g = 1; }",
         {1535, 1531, 1609, 1641},
         {"movf 1, 0, 0", "subwf 0, 0, 0", "bnc 2", "decf 0, 0, 0", "bnz 3"}},
        {"negated signed compare with 0",
         "unsigned char g; void f(signed char p) { if (!(p > 0)) g = p; }", {1477, 1489, 1602},
         {"rlcf 0, 0, 0", "bc 2", "movf 0, 0, 0", "sublw 0", "bnc 2", "movsf 0", "word2 g"}},
        {"conditional value in W",
         "unsigned char g; void f(unsigned char p, unsigned char q) { g = p < q ? p : q; }", {1648, 1651, 1566},
         {"movf 0, 0, 0", "subwf 1, 0, 0", "bc 2", "movf 1, 0, 0", "bra 1", "movf 0, 0, 0", "movlb high( g )",
          "movwf g, 1"}},
        {"for loop over a banked counter",
         "unsigned char g; void f(unsigned char p) { for (g = 0; g < p; g++) ; }", {1475, 1476, 1565},
         {"movf 0, 0, 0", "movlb high( g )", "subwf g, 0, 1", "bc 3"}},
        {"equality of two banked bytes", "unsigned char g, h; void f(void) { if (g == h) g = 1; }",
         {1479, 1491, 1629},
         {"movlb high( h )", "movf h, 0, 1", "movlb high( g )", "subwf g, 0, 1", "bnz 3", "movlb high( g )",
          "movlw 1", "movwf g, 1"}},
    };
    // Slots count back from the last parameter, so adding one to a source renumbers the operands
    // before it: p is slot 1 with two parameters and slot 2 with three.
    for (const Unit& u : units) {
        // Names the unit in a failure message, since all units share this loop.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

}  // namespace
