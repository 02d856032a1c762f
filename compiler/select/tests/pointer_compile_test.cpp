// Whole C units through penwick-extended that reach the address and
// pointer-load rules: each compiles to an object file, its selection trace
// names the rules, and its code listing holds the expected instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Unit {
    const char* name;
    const char* source;
    std::vector<int> rules;       // reached while selecting the unit's code
    std::vector<std::string> code;  // the function body's listing, in order
    std::vector<std::string> options = {};
};

class PointerCompileTest : public compiletest::UnitFixture {
protected:
    PointerCompileTest() : UnitFixture("pointer_units_") {}
};

TEST_F(PointerCompileTest, UnitsCompileThroughTheAddressRules) {
    const Unit units[] = {
        {"banked variables", "unsigned char g, h; void f(void) { g = h; }", {2373, 2414},
         {"movff h", "word2 g", "return 0"}},
        {"array elements at constant indexes",
         "unsigned char a[10]; unsigned char c; void f(void) { a[3] = c; c = a[5]; }", {2373, 2375, 2414},
         {"movff c", "word2 a + 3", "movff a + 5", "word2 c", "return 0"}},
        {"parameter and local in stack slots",
         "unsigned char g; void f(unsigned char p) { unsigned char l; l = p; g = l; }", {2377, 2415},
         {"movss 0", "word2 2", "movsf 2", "word2 g"}},
        {"far program-memory table at a constant index",
         "far rom unsigned char t[4] = {1, 2, 3, 4}; unsigned char c; void f(void) { c = t[2]; }",
         {2384, 2386, 2396, 2438},
         {"movlw t + 2", "movwf TBLPTRL, 0", "movlw high( t + 2 )", "movwf TBLPTRL + 1, 0", "movlw upper( t + 2 )",
          "movwf TBLPTRL + 2, 0", "tblrd", "movff TABLAT", "word2 c", "return 0"}},
        {"16-bit program-memory pointer",
         "rom near unsigned char *q; unsigned char c; void f(void) { c = *q; }", {2419, 2436},
         {"movff q", "word2 TBLPTRL", "movff q + 1", "word2 TBLPTRL + 1", "tblrd", "movff TABLAT", "word2 c",
          "return 0"}},
        {"24-bit program-memory pointer",
         "rom far unsigned char *q; unsigned char c; void f(void) { c = *q; }", {2424, 2438},
         {"movff q", "word2 TBLPTRL", "movff q + 1", "word2 TBLPTRL + 1", "movff q + 2", "word2 TBLPTRL + 2", "tblrd",
          "movff TABLAT", "word2 c", "return 0"}},
        {"address of a local array element",
         "unsigned char *p; void f(void) { unsigned char l[4]; p = &l[2]; }", {2377, 2378, 2393},
         {"movlb high( p )", "movf FSR2L, 0, 0", "addlw 3", "movwf p, 1", "movff FSR2L + 1", "word2 p + 1"}},
        {"address of a local array element on a stack spanning banks",
         "unsigned char *p; void f(void) { unsigned char l[4]; p = &l[2]; }", {2377, 2378, 2393},
         {"movlb high( p )", "movf FSR2L, 0, 0", "addlw 4", "movwf p, 1", "movlw 0", "addwfc FSR2L + 1, 0, 0",
          "movwf p + 1, 1"},
         {"-ls"}},
        {"pointer read through a pointer into FSR0", "int **pp; int i; void f(void) { i = **pp; }", {2399, 2418, 2419},
         {"movff pp", "word2 FSR0L", "movff pp + 1", "word2 FSR0L + 1", "movf POSTINC0, 0, 0", "movff INDF0",
          "word2 FSR0L + 1", "movwf FSR0L, 0"}},
        {"program-memory pointer read from program memory",
         "rom far char * rom far *q; rom far char *x; void f(void) { x = *q; }", {2408, 2446},
         {"tblrdpostinc", "movff TABLAT", "word2 x", "tblrdpostinc", "movff TABLAT", "word2 x + 1", "tblrd",
          "movff TABLAT", "word2 x + 2", "return 0"}},
        {"program-memory pointer read from program memory into TBLPTR",
         "rom far char * rom far *q; char c; void f(void) { c = **q; }", {2407, 2438, 2446},
         {"tblrdpostinc", "movf TABLAT, 0, 0", "tblrdpostinc", "movff TABLAT", "word2 INDF1", "tblrd", "movff TABLAT",
          "word2 TBLPTRL + 2", "movff INDF1", "word2 TBLPTRL + 1", "movwf TBLPTRL, 0", "tblrd", "movff TABLAT",
          "word2 c"}},
        {"structure copied through a pointer", "struct s { char a[5]; } x, *p; void f(void) { x = *p; }",
         {2403, 2433},
         {"movff POSTINC0", "word2 x", "movff POSTINC0", "word2 x + 1", "movff POSTINC0", "word2 x + 2",
          "movff POSTINC0", "word2 x + 3", "movff INDF0", "word2 x + 4", "return 0"}},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code, u.options);
    }
}

}  // namespace
