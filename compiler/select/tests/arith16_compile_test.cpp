// Whole C units through penwick-extended that reach the 16-bit add, and, or
// and xor into RAM: each compiles to an object file, its selection trace
// names the rules, and its code listing holds the expected instructions.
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

// Banked a, b, c, g, h; n in access RAM; x a parameter in a stack slot.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near int n;\n"
    "#pragma udata\n"
    "int a, b, c, g, h;\n";

class Arith16CompileTest : public compiletest::UnitFixture {
protected:
    Arith16CompileTest() : UnitFixture("arith16_units_") {}
};

TEST_F(Arith16CompileTest, UnitsCompileThroughThe16BitArithmetic) {
    const Unit units[] = {
        {"sum and mask of banked words", "a = b + c; a = b & 0x0F0F;", {757, 892},
         {"movlb high( b )", "movf b, 0, 1", "movlb high( c )", "addwf c, 0, 1", "movlb high( a )", "movwf a, 1",
          "movlb high( b + 1 )", "movf b + 1, 0, 1", "movlb high( c )", "addwfc c + 1, 0, 1",
          "movlb high( a + 1 )", "movwf a + 1, 1", "movlw 15", "movlb high( b )", "andwf b, 0, 1",
          "movlb high( a )", "movwf a, 1", "movlw 15", "movlb high( b )", "andwf b + 1, 0, 1",
          "movlb high( a + 1 )", "movwf a + 1, 1"}},
        {"or with a round constant, xor of banked and access", "g = n | 0x1200; n = g ^ n;", {891, 763},
         {"movf n, 0, 0", "movlb high( g )", "movwf g, 1", "movlw 18", "iorwf n + 1, 0, 0", "movlb high( g + 1 )",
          "movwf g + 1, 1", "movlb high( g )", "movf g, 0, 1", "xorwf n, 0, 0", "movwf n, 0",
          "movlb high( g + 1 )", "movf g + 1, 0, 1", "xorwf n + 1, 0, 0", "movwf n + 1, 0"}},
        {"increments of a computed word and of a parameter", "g = h + 1; n = x + 1;", {910, 890},
         {"movlb high( g )", "incf g, 1, 1", "movlw 0", "addwfc g + 1, 1, 1"}},
    };
    expectBodiesCompile(std::string(kDeclarations) + "void f(int x) { ", units);
}

}  // namespace
