// Whole C units through penwick-extended that reach the byte arithmetic,
// increment and compound-assignment rules: each compiles to an object
// file, its selection trace names the rules, and its code listing holds the
// expected instructions.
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

// Banked g, h, k; n in access RAM; q a program-memory pointer; x a
// parameter and l a local, both in stack slots.
constexpr const char* kDeclarations =
    "#pragma udata access acc\n"
    "near unsigned char n;\n"
    "#pragma udata\n"
    "unsigned char g, h, k;\n"
    "rom far unsigned char *q;\n";

class Arith8CompileTest : public compiletest::UnitFixture {
protected:
    Arith8CompileTest() : UnitFixture("arith8_units_") {}
};

TEST_F(Arith8CompileTest, UnitsCompileThroughTheByteArithmetic) {
    const Unit units[] = {
        {"sum, increment and mask of banked bytes", "g = h + k; g++; g &= 3;", {469, 719, 2457},
         {"movlb high( h )", "movf h, 0, 1", "movlb high( k )", "addwf k, 0, 1", "movlb high( g )", "movwf g, 1",
          "movlb high( g )", "incf g, 1, 1", "movlw 3", "movlb high( g )", "andwf g, 1, 1"}},
        {"subtractions on an access byte", "n -= 1; n = 0xFF - n;", {2568, 579},
         {"decf n, 1, 0", "incf n, 0, 0", "negf WREG, 0", "movwf n, 0"}},
        {"old value of a post-increment, test of a pre-increment", "h = n++; if (++n) g = 1;", {718, 737, 466},
         {"movf n, 0, 0", "incf n, 1, 0", "movlb high( h )", "movwf h, 1", "incf n, 1, 0", "bz 3"}},
        {"difference and complement into a banked byte", "g = h - k; g = k ^ 0xFF;", {566, 507},
         {"movlb high( k )", "movf k, 0, 1", "movlb high( h )", "subwf h, 0, 1", "movlb high( g )", "movwf g, 1",
          "movlb high( k )", "comf k, 0, 1", "movlb high( g )", "movwf g, 1"}},
        {"stack slot and program memory",
         "unsigned char l; l = x; l += g; l |= 0x81; l &= 0x7E; g = l; (*q)++; *q ^= 0x10;",
         {2461, 2460, 2459, 725, 2546},
         {"movlb high( g )", "movf g, 0, 1", "addwf 2, 1, 0", "bsf 2, 0, 0", "bsf 2, 7, 0", "bcf 2, 0, 0",
          "bcf 2, 7, 0", "movsf 2", "word2 g", "movff q", "word2 TBLPTRL", "movff q + 1", "word2 TBLPTRL + 1",
          "movff q + 2", "word2 TBLPTRL + 2", "tblrd", "incf TABLAT, 1, 0", "tblwt", "movff q", "word2 TBLPTRL",
          "movff q + 1", "word2 TBLPTRL + 1", "movff q + 2", "word2 TBLPTRL + 2", "tblrd", "btg TABLAT, 4, 0",
          "tblwt"}},
    };
    expectBodiesCompile(std::string(kDeclarations) + "void f(unsigned char x) { ", units);
}

}  // namespace
