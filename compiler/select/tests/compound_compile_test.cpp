// Whole C units through penwick-extended that reach the compound
// assignments, switches, bit-fields and bit masks: each compiles to an
// object file and its selection trace names the rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/select/tests/compile_fixture.h"

namespace {

using compiletest::Unit;

// Banked bytes, ints and longs, a structure with bit-fields in RAM and one
// in program memory, and a local byte in a stack slot.
constexpr const char* kDeclarations =
    "unsigned char c, d;\n"
    "int s, x;\n"
    "long l, m;\n"
    "struct { unsigned a:1; unsigned b:3; } r;\n"
    "far rom struct { unsigned a:1; unsigned b:3; signed e:3; } k = {1, 5, -2};\n"
    "near rom struct { unsigned a:1; unsigned b:3; signed e:3; } n = {1, 5, -2};\n";

class CompoundCompileTest : public compiletest::UnitFixture {
protected:
    CompoundCompileTest() : UnitFixture("compound_units_") {}
};

TEST_F(CompoundCompileTest, UnitsCompileThroughTheFamilies) {
    const Unit units[] = {
        {"byte *=, /= and %=", "c *= 3; c /= 4; c %= 8;", {2616, 2658, 2673},
         {"movlw 3", "movlb high( c )", "mulwf c, 1", "movff PRODL", "word2 c"}},
        {"int += and -=", "s += x; s -= 1;", {2685, 2724}, {}},
        {"long += and ^=", "l += m; l ^= 1;", {2822}, {"movlb high( l )", "btg l, 0, 1"}},
        {"byte switch with a default", "switch (c) { case 1: d = 1; break; case 2: d = 2; break; default: d = 9; }",
         {4070}, {}},
        {"int switch without a default", "switch (s) { case 300: d = 3; break; case -1: d = 4; }", {4073}, {}},
        {"bit-fields in RAM", "r.a = 1; r.b++; if (r.b) d = 5;", {3963, 4060, 4038}, {}},
        {"a bit of a local byte", "unsigned char i = c; if (i & 1) d = 6;", {4091, 4105}, {}},
        // A field wider than one bit of a structure in program memory reads,
        // tests, stores and steps like any other.
        {"wide fields in far program memory", "d = k.b; if (k.e) d++; k.b = 3; k.b++; d = ++k.e;",
         {3958, 4040, 3996, 4066, 4063}, {}},
        {"wide fields in near program memory", "d = n.b; k.a = 1; n.b = d;", {3957, 4040, 3965, 4004}, {}},
    };
    expectBodiesCompile(std::string(kDeclarations) + "void f(void) { ", units);
}

}  // namespace
