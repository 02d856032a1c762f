// Whole C units through penwick-extended whose assignments reach the 16-bit,
// 32-bit and aggregate move rules: each compiles to an object file, its
// selection trace names the rules, and its code listing holds the expected
// run of instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace fs = std::filesystem;

namespace {

using compiletest::Unit;

// Runs a table of small C sources through the fixture's expectCompiles, so the move rules are
// reached by way of whole functions and not by hand-built trees. A row ties a source to the rule
// numbers and the instruction run it must yield; the fixture does the work and the single test
// only walks the table. The rows cover banked variables, locals, constants, program memory,
// pointers to structures and aggregate copies.
class MoveCompileTest : public compiletest::UnitFixture {
protected:
    MoveCompileTest() : UnitFixture("move_units_") {}
};

TEST_F(MoveCompileTest, AssignmentsCompileThroughTheMoveRules) {
    // Constants are checked byte by byte, low byte first: 0x1234 gives movlw 52 (0x34) and then
    // movlw 18 (0x12), while bytes of 0x00 and 0xFF need no W and become clrf and setf. So 0xFF00
    // is clrf a, setf a + 1, and 0x00FF00FF alternates setf and clrf over four bytes. Renumbering
    // a rule means updating the rule lists here too.
    const Unit units[] = {
        {"16-bit banked variables and constants",
         "int a, b; void f(void) { a = b; a = 0x1234; a = 0; a = 0xFF00; }", {248, 252, 256, 258},
         {"movff b", "word2 a", "movff b + 1", "word2 a + 1", "movlb high( a )", "movlw 52", "movwf a, 1", "movlw 18",
          "movwf a + 1, 1", "movlb high( a )", "clrf a, 1", "clrf a + 1, 1", "movlb high( a )", "clrf a, 1",
          "setf a + 1, 1"}},
        {"16-bit local between banked variables", "int g, h; void f(void) { int l; l = g; h = l; }", {249, 263},
         {"movlb high( g )", "movf g, 0, 1", "movwf 1, 0", "movf g + 1, 0, 1", "movwf 2, 0", "movsf 1", "word2 h",
          "movsf 2", "word2 h + 1"}},
        {"16-bit constant into a local", "void f(void) { int l; l = 0x12FF; }", {261},
         {"setf 1, 0", "movlw 18", "movwf 2, 0"}},
        {"16-bit program-memory variable", "rom int r; int g; void f(void) { g = r; }", {251},
         {"tblrdpostinc", "movff TABLAT", "word2 g", "tblrdpostdec", "movff TABLAT", "word2 g + 1"}},
        {"members through a structure pointer",
         "struct t { int x; int y; } *p; int g; void f(void) { p->y = g; p->x = 0; }", {278, 284},
         {"movff g", "word2 POSTINC0", "movff g + 1", "word2 POSTDEC0"}},
        {"member beyond the reach of PLUSW0",
         "struct big { char pad[200]; int z; } *bp; void f(void) { bp->z = 0; }", {272},
         {"movff bp", "word2 FSR0L", "movff bp + 1", "word2 FSR0L + 1", "movlw 200", "addwf FSR0L, 1, 0", "movlw 0",
          "addwfc FSR0L + 1, 1, 0", "clrf POSTINC0, 0", "clrf POSTDEC0, 0"}},
        {"32-bit variables, local and constant",
         "long a, b; void f(void) { long l; l = a; b = l; a = 0x00FF00FF; }", {335, 339, 343},
         {"movsf 4", "word2 b + 3", "movlb high( a )", "setf a, 1", "clrf a + 1, 1", "setf a + 2, 1", "clrf a + 3, 1"}},
        {"structure copies through a local",
         "struct s { char b[6]; } x, y; void f(void) { struct s l; l = x; y = l; }", {364, 366},
         {"movf x + 5, 0, 1", "movwf 6, 0", "movsf 1", "word2 y"}},
    };
    for (const Unit& u : units) {
        // Puts the row's name into a failure message, since the rows share one assertion site.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

}  // namespace
