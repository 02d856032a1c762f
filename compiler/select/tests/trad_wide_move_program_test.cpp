// Whole programs of the non-extended compiler run on the core model: the
// 16-bit increments and decrements, the structure copies that reach a stack
// slot through its address, and the values C gives them.
#include <gtest/gtest.h>

#include "compiler/tests/program_table.h"

namespace {

using progrun::runTable;

progrun::Options traditional() {
    progrun::Options o;
    o.traditional = true;
    return o;
}

TEST(TradWideMovePrograms, SixteenBitStepsGiveCsValues) {
    runTable({
        {"variables stepped across the byte boundary",
         "int g = 0xFF, h = 0x100, k = 0x7FFF, m, n = -1;\n"
         "void main(void) { g++; h--; m = ++k; n++; }\n",
         {{"g", 2, 0x100}, {"h", 2, 0xFF}, {"k", 2, 0x8000}, {"m", 2, 0x8000}, {"n", 2, 0}}},
        {"objects behind a pointer, old values used",
         "int g = 0x12FF, h, k; int *p = &g;\n"
         "void main(void) { h = (*p)++; k = (*p)--; }\n",
         {{"g", 2, 0x12FF}, {"h", 2, 0x12FF}, {"k", 2, 0x1300}}},
        {"a pointer stepped by its object's size",
         "long a[3] = {0x11111111, -2, 0x33333333}; long *p = &a[1]; long r, s;\n"
         "void main(void) { p++; r = *p; p--; p--; s = *p; }\n",
         {{"r", 4, 0x33333333}, {"s", 4, 0x11111111}}},
        {"a program-memory variable, new value used",
         "rom int r = 0x12FF; int h; void main(void) { h = ++r; }\n", "h", 2, 0x1300},
    }, traditional());
}

TEST(TradWideMovePrograms, StructureCopiesThroughALocal) {
    runTable({
        {"a structure copied into the local at the frame pointer and out again",
         "struct s { char b[5]; } x = {{1, 2, 3, 4, 5}}, y;\n"
         "void main(void) { struct s l; l = x; y = l; }\n",
         "y", 5, 0x0504030201},
    }, traditional());
}

}  // namespace
