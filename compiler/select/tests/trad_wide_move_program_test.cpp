// Whole programs of the non-extended compiler run on the core model: the
// 16-bit increments and decrements, the structure copies that reach a stack
// slot through its address, and the values C gives them.
#include <gtest/gtest.h>

#include "compiler/tests/program_table.h"

namespace {

using progrun::runTable;

// Each expectation names a global, its size in bytes and its value after main. The starting values
// force a carry or borrow between bytes: 0xFF becomes 0x100, 0x100 becomes 0xFF, and -1 becomes 0.
// The pointer to long has to move by 4 per step, so one step up from a[1] reads a[2] and two steps
// down read a[0].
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
    }, progrun::traditionalOptions());
}

// The five bytes are compared as one number with the first byte lowest, so 1, 2, 3, 4, 5 reads as
// 0x0504030201, and a swapped or skipped byte changes the result.
TEST(TradWideMovePrograms, StructureCopiesThroughALocal) {
    runTable({
        {"a structure copied into the local at the frame pointer and out again",
         "struct s { char b[5]; } x = {{1, 2, 3, 4, 5}}, y;\n"
         "void main(void) { struct s l; l = x; y = l; }\n",
         "y", 5, 0x0504030201},
    }, progrun::traditionalOptions());
}

// The unused local a keeps the tested slot off the frame pointer. Narrowing 0x12345678 keeps 0x78
// for a char and 0x5678 for an int. Floats are compared by their bits: -300 is 0xC3960000 and 200
// is 0x43480000; the byte 200 would turn into -56 if it were sign-extended.
TEST(TradWideMovePrograms, WideLocalsConversionsAndStackSteps) {
    runTable({
        {"a long through a local, narrowed on the way out",
         "long r = 0x12345678, s; char g; int h;\n"
         "void main(void) { long a; long l; l = r; s = l; g = (char)l; h = (int)l; }\n",
         {{"s", 4, 0x12345678}, {"g", 1, 0x78}, {"h", 2, 0x5678}}},
        {"integers to floats and back",
         "int i = -300; unsigned char c = 200; float x, y; long l; int j;\n"
         "void main(void) { x = i; y = c; l = x; j = y; }\n",
         {{"x", 4, 0xC3960000}, {"y", 4, 0x43480000}, {"l", 4, -300}, {"j", 2, 200}}},
        {"a local stepped across the byte boundary",
         "int h, k, m; void main(void) { int a; int i; i = 0x1FF; h = i++; k = i; i--; m = i; }\n",
         {{"h", 2, 0x1FF}, {"k", 2, 0x200}, {"m", 2, 0x1FF}}},
        {"a structure read through a pointer into a local above another",
         "struct s { char b[5]; } x = {{9, 8, 7, 6, 5}}, y, *p = &x;\n"
         "void main(void) { int a; struct s l; l = *p; y = l; }\n",
         "y", 5, 0x0506070809},
    }, progrun::traditionalOptions());
}

}  // namespace
