// Whole C units through penwick-extended that reach the in-line 24- and
// 32-bit arithmetic, the integer library calls and floating point: each
// compiles to an object file, its selection trace names the rules, and its
// code listing holds the expected instructions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

using compiletest::Unit;

constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near long nl;\n"
    "#pragma udata\n"
    "long a, b, c; short long s, t; int i, j; char x, y; unsigned char ux, uy; float f, g;\n";

class WideCompileTest : public compiletest::UnitFixture {
protected:
    WideCompileTest() : UnitFixture("wide_units_") {}
};

TEST_F(WideCompileTest, UnitsCompileThroughWideAndLibraryArithmetic) {
    const Unit units[] = {
        {"sums, differences, steps and a mask", "a = b + c; s = t - s; a++; --s; nl = a & 0xFF00FFFF;",
         {1369, 1296, 1433, 1322, 1380},
         {"movlb high( a )", "incf a, 1, 1", "movlw 0", "addwfc a + 1, 1, 1", "addwfc a + 2, 1, 1",
          "addwfc a + 3, 1, 1", "movlb high( s )", "decf s, 1, 1", "movlw 0", "subwfb s + 1, 1, 1", "movlw 0",
          "subwfb s + 2, 1, 1"}},
        {"products, quotients and remainders", "a = b / c; i = i * j; x = x / y; ux = ux % uy; a *= b; s /= t;",
         {4255, 4267, 4264, 4162, 4172, 4170, 4113, 4120, 4119, 4123, 4272, 4209, 4235},
         {"call __div08s, 0", "word2 __div08s", "subfsr 1, 1", "movf INDF1, 0, 0", "movlb high( x )",
          "movwf x, 1"}},
        {"float arithmetic, conversions and a compare",
         "f = f + g; f = f * 2.0; f += g; f++; i = f; f = a; if (f < g) x = 1;",
         {4313, 4259, 4315, 4325, 4362, 4310, 4307, 4320},
         {"clrf POSTINC1, 0", "clrf POSTINC1, 0", "clrf POSTINC1, 0", "movlw 64", "movwf POSTINC1, 0"}},
    };
    expectBodiesCompile(std::string(kDeclarations) + "void f1(void) { ", units);
}

}  // namespace
