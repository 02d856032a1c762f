// Whole C units through penwick-extended that reach the call, argument,
// return and member rules: each compiles to an object file, its selection
// trace names the rules, and its code listing holds the expected run of
// instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace fs = std::filesystem;

namespace {

using compiletest::Unit;

// Adds no state or helpers of its own; expectCompiles, which does the work for each row, is
// inherited from UnitFixture.
class CallCompileTest : public compiletest::UnitFixture {
protected:
    // TEST_F constructs the fixture without arguments, so the string the base takes has to be
    // supplied here.
    CallCompileTest() : UnitFixture("call_units_") {}
};

// The rows cover each place a result comes back in, which depends on its size. One byte stays in
// W, which survives the subfsr that drops the arguments and the movlb before the store. Two bytes
// come from PRODL and PRODL + 1, three or four from __RETVAL0 upward, and the 6- and 7-byte
// structs are read through FSR0. The aggregate return therefore ends with INDF0, not POSTDEC0, so
// that FSR0 stays on the first byte.
TEST_F(CallCompileTest, UnitsCompileThroughTheCallRules) {
    // Constants in the expected code are decimal bytes: 0x1234 is pushed as 52 (0x34), then 18
    // (0x12). In h(x, 0, 0x1234) the arguments take 1 + 1 + 2 bytes, hence subfsr 1, 4. For an
    // aggregate result the argument bytes count towards the caller's room, so addfsr reserves only
    // the rest: 6 - 1 = 5 for m(1), and 7 - 2 = 5 for m(0x1ff). The statement call then removes
    // all 6 bytes. A callee defined in the same unit is expected as rcall f, one that is only
    // declared as the two-word call.
    const Unit units[] = {
        {"calls without arguments and a byte result",
         "void k(void); unsigned char f(void) { return 5; } unsigned char g; void main(void) { k(); g = f(); }",
         {3822, 3857, 3863, 3897},
         {"call k, 0", "word2 k"}},
        // the last argument is pushed first, each one low byte first, and
        // the caller removes them after the call
        {"arguments pushed last first",
         "void h(unsigned char a, unsigned char b, int c); unsigned char x; void main(void) { h(x, 0, 0x1234); }",
         {3824, 3825, 3833, 3857, 4113, 4166},
         {"movlw 52", "movwf POSTINC1, 0", "movlw 18", "movwf POSTINC1, 0", "clrf POSTINC1, 0", "movff x",
          "word2 POSTINC1", "call h, 0", "word2 h", "subfsr 1, 4"}},
        {"call through a function pointer in banked RAM", "void (*fp)(void); void main(void) { fp(); }", {3860},
         {"movff fp + 1", "word2 PCLATH", "movlb high( fp )", "movf fp, 0, 1", "callw"}},
        {"call through a far function pointer in banked RAM", "far void (*fp)(void); void main(void) { fp(); }", {3861},
         {"movff fp + 2", "word2 PCLATU", "movff fp + 1", "word2 PCLATH", "movlb high( fp )", "movf fp, 0, 1",
          "callw"}},
        {"wide constant returns", "int w(void) { return 0x1234; } long q(void) { return 0x12345678; }", {3900, 3904},
         {"movlb high( __RETVAL0 )", "movlw 120", "movwf __RETVAL0, 1", "movlw 86", "movwf __RETVAL0 + 1, 1",
          "movlw 52", "movwf __RETVAL0 + 2, 1", "movlw 18", "movwf __RETVAL0 + 3, 1", "return 0"}},
        // a 6-byte aggregate from a function without parameters: written
        // downward from FSR2-1, its first byte where the caller's room begins
        {"aggregate return", "struct S { char a[6]; }; struct S s; struct S m(void) { return s; }", {3905},
         std::vector<std::string>{"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "subfsr 0, 1",
                                  "movff s + 5", "word2 POSTDEC0", "movff s + 4", "word2 POSTDEC0", "movff s + 3",
                                  "word2 POSTDEC0", "movff s + 2", "word2 POSTDEC0", "movff s + 1", "word2 POSTDEC0",
                                  "movff s", "word2 INDF0"}},
        {"aggregate call as a statement",
         "struct S { char a[6]; }; struct S m(unsigned char z); void main(void) { m(1); }", {3885},
         {"addfsr 1, 5", "movlw 1", "movwf POSTINC1, 0", "call m, 0", "word2 m", "subfsr 1, 6"}},
        {"member of a returned aggregate",
         "struct S { char a[6]; char b; }; unsigned char c; struct S m(int z); void main(void) { c = m(0x1ff).b; }",
         {3805},
         std::vector<std::string>{"addfsr 1, 5", "setf POSTINC1, 0", "movlw 1", "movwf POSTINC1, 0", "call m, 0",
                                  "word2 m", "movff POSTINC0", "word2 __tmp_0"}},
        {"member of a 3-byte result", "struct U { char a, b, c; }; unsigned char c; struct U m(void); void main(void) { c = m().b; }",
         {3874, 3810},
         {"call m, 0", "word2 m", "movff __RETVAL0", "word2 __tmp_0", "movff __RETVAL0 + 1", "word2 __tmp_0 + 1",
          "movff __RETVAL0 + 2", "word2 __tmp_0 + 2", "movff __tmp_0 + 1", "word2 c"}},
        {"byte parameter returned in W and the result stored",
         "unsigned char g; unsigned char f(unsigned char p) { return p; } void main(void) { g = f(3); }",
         {3897, 3863, 3824, 4117},
         {"movlw 3", "movwf POSTINC1, 0", "rcall f", "subfsr 1, 1", "movlb high( g )", "movwf g, 1"}},
        {"32-bit result out of the return area", "long q(void); long r; void main(void) { r = q(); }", {3879, 3811},
         {"call q, 0", "word2 q", "movff __RETVAL0", "word2 r", "movff __RETVAL0 + 1", "word2 r + 1",
          "movff __RETVAL0 + 2", "word2 r + 2", "movff __RETVAL0 + 3", "word2 r + 3"}},
        {"32-bit parameter into the return area", "long q(long a) { return a; }", {3903, 3817},
         {"movsf 0", "word2 __RETVAL0", "movsf 1", "word2 __RETVAL0 + 1", "movsf 2", "word2 __RETVAL0 + 2", "movsf 3",
          "word2 __RETVAL0 + 3"}},
        {"aggregate result assigned",
         "struct S { char a[6]; }; struct S s; struct S m(unsigned char z); void main(void) { s = m(1); }", {3884},
         {"addfsr 1, 5", "movlw 1", "movwf POSTINC1, 0", "call m, 0", "word2 m", "movff POSTINC0", "word2 s",
          "movff POSTINC0", "word2 s + 1"}},
        {"aggregate local returned through a temporary",
         "struct S { char a[6]; }; struct S m(void) { struct S l; l.a[0] = 1; return l; }", {3906},
         {"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "subfsr 0, 1", "movff __tmp_0 + 5",
          "word2 POSTDEC0"}},
        {"member of a 2-byte result", "struct T { char a, b; }; unsigned char c; struct T m(void); void main(void) { c = m().b; }",
         {3869, 3868, 3895},
         {"call m, 0", "word2 m", "movff PRODL", "word2 __tmp_0", "movff PRODL + 1", "word2 __tmp_0 + 1"}},
    };
    // Each source is a complete unit of its own, so rows can reuse names such as S, m and c with
    // different definitions.
    for (const Unit& u : units) {
        // Puts the row's name on failures reported during this pass. Nothing here tests for a
        // fatal failure, so an assertion that fails in one unit does not keep the later rows from
        // running.
        SCOPED_TRACE(u.name);
        // Only the text is compared here; what rule 3905 does to memory is covered by
        // AggregateReturnFillsTheCallersRoom. That test has one parameter byte, so its last byte
        // goes to FSR2 + 0, while the unit here has none and starts one lower, hence subfsr 0, 1.
        expectCompiles(u.source, u.rules, u.code);
    }
}

}  // namespace
