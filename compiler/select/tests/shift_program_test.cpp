// Whole programs with shifts and complements of every width, compiled,
// linked and run on the core model: each variable ends as C says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;
using progrun::runTable;

// Each row gives a label, the program, the variable to read back, its size in bytes and the value
// expected there. Counts of 9 exceed the byte but stay below the 16 bits of an int, so C still
// defines them: 0x35 << 9 is 0x6A00, whose low byte is 0.
TEST(ShiftPrograms, Bytes) {
    runTable({
        {"a = a << 2", "unsigned char a = 0x35; void main(void) { a = a << 2; }", "a", 1, 0xD4},
        {"c = a << 9 gives 0", "unsigned char a = 0x35, c = 7; void main(void) { c = a << 9; }", "c", 1, 0},
        {"a = a >> 3", "unsigned char a = 0xF1; void main(void) { a = a >> 3; }", "a", 1, 0x1E},
        {"a <<= n", "unsigned char a = 0x0F, n = 3; void main(void) { a <<= n; }", "a", 1, 0x78},
        {"a >>= n by 9", "unsigned char a = 0x80, n = 9; void main(void) { a >>= n; }", "a", 1, 0},
        {"b = ~b", "unsigned char b = 0x5A; void main(void) { b = ~b; }", "b", 1, 0xA5},
    });
}

// The operands are unsigned, so right shifts must bring in zeros: 0xF0F0 >> 3 is 0x1E1E, where
// copying the sign bit would give 0xFE1E. Left shifts drop what passes bit 15: 0x1234 << 5 is
// 0x24680, stored as 0x4680.
TEST(ShiftPrograms, Ints) {
    runTable({
        {"x = x >> 3", "unsigned int x = 0xF0F0; void main(void) { x = x >> 3; }", "x", 2, 0x1E1E},
        {"x = x << 7", "unsigned int x = 0x0181; void main(void) { x = x << 7; }", "x", 2, 0xC080},
        {"x <<= n", "unsigned int x = 0x1234; unsigned char n = 5; void main(void) { x <<= n; }", "x", 2, 0x4680},
        {"x >>= n", "unsigned int x = 0x8421; unsigned char n = 4; void main(void) { x >>= n; }", "x", 2, 0x0842},
        {"x <<= 8", "unsigned int x = 0x1234; void main(void) { x <<= 8; }", "x", 2, 0x3400},
        {"b = ~b", "unsigned int b = 0x1234; void main(void) { b = ~b; }", "b", 2, 0xEDCB},
    });
}

// The values make bits cross byte boundaries, so a lost carry between bytes shows. In 0x000181 <<
// 9, bits 0, 7 and 8 land on 9, 16 and 17, giving 0x030200; 1 << 31 takes one bit from the lowest
// byte to the top of the highest.
TEST(ShiftPrograms, ShortLongsAndLongs) {
    runTable({
        {"s >>= 1", "unsigned short long s = 0x800001; void main(void) { s >>= 1; }", "s", 3, 0x400000},
        {"s <<= n", "unsigned short long s = 0x000181; unsigned char n = 9; void main(void) { s <<= n; }", "s", 3,
         0x030200},
        {"b = ~b short long", "unsigned short long b = 0x123456; void main(void) { b = ~b; }", "b", 3, 0xEDCBA9},
        {"l = l >> 8", "unsigned long l = 0x12345678; void main(void) { l = l >> 8; }", "l", 4, 0x00123456},
        {"l <<= n", "unsigned long l = 1; unsigned char n = 31; void main(void) { l <<= n; }", "l", 4, 0x80000000},
        {"l <<= 8", "unsigned long l = 0x12345678; void main(void) { l <<= 8; }", "l", 4, 0x34567800},
        {"b = ~b long", "unsigned long b = 0x12345678; void main(void) { b = ~b; }", "b", 4, 0xEDCBA987},
    });
}

// Objects reached through a pointer: the value of the assignment is read
// where the pointer is left.
TEST(ShiftPrograms, ThroughPointers) {
    // The long is tested twice because the two rows read different things: r holds the value of
    // the assignment, v the object itself. A pointer left on the wrong byte could spoil r while v
    // is still right.
    runTable({
        {"r = (*p <<= 8) on a long",
         "unsigned long v = 0x11223344, r; unsigned long *p = &v; void main(void) { r = (*p <<= 8); }", "r", 4,
         0x22334400},
        {"*p <<= 8 on a long", "unsigned long v = 0x11223344; unsigned long *p = &v; void main(void) { *p <<= 8; }",
         "v", 4, 0x22334400},
        {"r = (*p <<= 8) on a short long",
         "unsigned short long v = 0x112233, r; unsigned short long *p = &v; void main(void) { r = (*p <<= 8); }", "r",
         3, 0x223300},
        {"*p >>= n on an int",
         "unsigned int v = 0x8001; unsigned char n = 3; unsigned int *p = &v; void main(void) { *p >>= n; }", "v", 2,
         0x1000},
        {"*p <<= n on a byte",
         "unsigned char v = 0x41; unsigned char n = 2; unsigned char *p = &v; void main(void) { *p <<= n; }", "v", 1,
         0x04},
    });
}

// The results go through the global r, which is the variable read back. In the second row both
// shifts act on the local in turn: 0x0F0F << 4 is 0xF0F0, then >> 2 gives 0x3C3C.
TEST(ShiftPrograms, LocalsInStackSlots) {
    runTable({
        {"byte local", "unsigned char r; void main(void) { unsigned char t = 0x81; t <<= 1; r = t; }", "r", 1, 0x02},
        {"int local by constants and a count",
         "unsigned int r; unsigned char k = 2; void main(void) { unsigned int t = 0x0F0F; t = t << 4; t >>= k; r = t; }",
         "r", 2, 0x3C3C},
        {"int local shifted right by 9",
         "unsigned int r; void main(void) { unsigned int t = 0xF000; r = t >> 9; }", "r", 2, 0x0078},
        {"int local complemented", "unsigned int r; void main(void) { unsigned int t = 0x00FF; r = ~t; }", "r", 2,
         0xFF00},
    });
}

}  // namespace
