// Whole C units through penwick-extended whose assignments convert between
// integer widths: each compiles to an object file, its selection trace names
// the conversion rules, and its code listing holds the expected run of
// instructions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace fs = std::filesystem;

namespace {

using compiletest::Unit;

class ConversionCompileTest : public compiletest::UnitFixture {
protected:
    ConversionCompileTest() : UnitFixture("conv_units_", true) {}
};

TEST_F(ConversionCompileTest, UnitsCompileThroughTheConversionRules) {
    // Sign extension clears the upper bytes first and sets them only for a negative value. For i =
    // -2 into l, the high byte at l + 1 is 0xFF, so btfss skips the bra and both setf run, giving
    // 0xFFFFFFFE; for i = 2 the bra jumps over them. In the program-memory row, t[1] lies at t + 2
    // because an int takes two bytes. The last row lists no instructions, so it pins only its
    // rule.
    const Unit units[] = {
        {"narrowing banked values reads their low byte",
         "unsigned char c, d, e; int i; short long s; long l;\n"
         "void f(void) { c = i; d = s; e = l; }",
         {386, 393, 401},
         {"movff i", "word2 c", "movff s", "word2 d", "movff l", "word2 e", "return 0"}},
        {"narrowing access values goes through W",
         "#pragma udata access acc\nnear unsigned char c; near long nl; near int ni;\n#pragma udata\n"
         "void f(void) { c = nl; c = ni; }",
         {400, 385, 464},
         {"movf nl, 0, 0", "movwf c, 0", "movf ni, 0, 0", "movwf c, 0", "return 0"}},
        {"narrowing behind a data pointer reads the first byte",
         "int *p; unsigned char d;\nvoid f(void) { d = *p; }",
         {388},
         {"movff p", "word2 FSR0L", "movff p + 1", "word2 FSR0L + 1", "movff INDF0", "word2 d", "return 0"}},
        {"narrowing a far program-memory element reads its low byte",
         "far rom int t[3] = {1, 2, 3}; unsigned char d;\nvoid f(void) { d = t[1]; }",
         {389},
         {"movlw t + 2", "movwf TBLPTRL, 0", "movlw high( t + 2 )", "movwf TBLPTRL + 1, 0", "movlw upper( t + 2 )",
          "movwf TBLPTRL + 2, 0", "tblrd", "movff TABLAT", "word2 d", "return 0"}},
        {"sign extension of a banked byte",
         "signed char c; int i;\nvoid f(void) { i = c; }",
         {448},
         {"movff c", "word2 i", "movlb high( i )", "clrf i + 1, 1", "btfsc i, 7, 1", "setf i + 1, 1"}},
        {"zero extension of a banked byte to 32 bits",
         "unsigned char u; long l;\nvoid f(void) { l = u; }",
         {437},
         {"movff u", "word2 l", "movlb high( l )", "clrf l + 1, 1", "clrf l + 2, 1", "clrf l + 3, 1"}},
        {"sign extension of a banked int to 32 bits",
         "int i; long l;\nvoid f(void) { l = i; }",
         {460},
         {"movlb high( l )", "clrf l + 2, 1", "clrf l + 3, 1", "btfss l + 1, 7, 1", "bra 2", "setf l + 2, 1",
          "setf l + 3, 1"}},
        {"sign extension of a byte in W into a stack slot",
         "int g;\nvoid f(signed char p) { int l; l = p; g = l; }",
         {446},
         {}},
    };
    for (const Unit& u : units) {
        // Every row runs in the same test body, so the trace is what ties a failure to its row.
        SCOPED_TRACE(u.name);
        expectCompiles(u.source, u.rules, u.code);
    }
}

}  // namespace
