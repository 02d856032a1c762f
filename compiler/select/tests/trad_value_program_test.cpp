// Whole programs of the non-extended compiler run on the core model: the
// constant leaves, which are never sign-extended, reaching the consumers
// that take them as signed values; and the 8- and 16-bit moves through
// stack slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;

// Runs small C programs through progrun::runTraditional and compares the globals they leave
// behind. A row holds a title, the source text and a list of global, width in bytes and expected
// value, so s with 3 and -2 is a three-byte short long that must end as -2. Results held in locals
// are copied into globals, where the checks find them.
TEST(TradValuePrograms, NegativeConstantsGiveCsValues) {
    // In the third program t becomes 7 + -2 = 5 and s becomes 7 - 5 = 2 before the compares run,
    // so s < -1 is 0 and t >= -3 is 1. With -3 read as 0xFFFD, or 65533, ge would come out 0.
    progrun::runTraditional({
        {"an element before the one an address names, in data and program memory",
         "unsigned char a[4] = {1, 2, 3, 4}; rom char t[3] = {5, 6, 7}; far rom char u[3] = {8, 9, 10};\n"
         "unsigned char x, y, z, w;\n"
         "void main(void) { x = (a + 2)[-1]; y = *(&a[3] + (-3)); z = (t + 2)[-2]; w = (u + 1)[-1]; }\n",
         {{"x", 1, 2}, {"y", 1, 1}, {"z", 1, 5}, {"w", 1, 8}}},
        {"negative constants stored at every width",
         "signed char c; int i; short long s; long l;\n"
         "void main(void) { c = -2; i = -2; s = -2; l = -2; }\n",
         {{"c", 1, -2}, {"i", 2, -2}, {"s", 3, -2}, {"l", 4, -2}}},
        {"negative constants added and compared",
         "int x = 5, y; short long s = 7, t; long l = 9, m; char lt, ge;\n"
         "void main(void) { y = x + (-1); x += -3; t = s + (-2); s += -5; m = l + (-2); l -= -7;\n"
         "  lt = s < -1; ge = t >= -3; }\n",
         {{"y", 2, 4}, {"x", 2, 2}, {"t", 3, 5}, {"s", 3, 2}, {"m", 4, 7}, {"l", 4, 16}, {"lt", 1, 0}, {"ge", 1, 1}}},
        {"negative constants multiplied, masked and returned",
         "int y = 7, r; signed char c = 5, d, e; short long s = 3;\n"
         "signed char f(void) { return -2; }\n"
         "void main(void) { r = y & -2; d = c * -3; e = f(); s += -4; }\n",
         {{"r", 2, 6}, {"d", 1, -15}, {"e", 1, -2}, {"s", 3, -1}}},
    });
}

// 7 * -4 is -28, stored as 0xFFE4; a multiplier read as the unsigned byte 0xFC would give 1764
// instead.
TEST(TradValuePrograms, NegativeWordMultipliersGiveCsValues) {
    progrun::runTraditional({
        {"a word multiplied by negative constants", "int y = 7, p, q;\n"
                                                    "void main(void) { p = y * -4; q = y * -3; }\n",
         {{"p", 2, -28}, {"q", 2, -21}}},
    });
}

TEST(TradValuePrograms, StackSlotMovesGiveCsValues) {
    // The two bytes of -300 (0xFED4) differ, as do those of 0x12FF, so a swapped or doubled byte
    // changes the result. In the second program a is 0 before a = b, so r reads 0x7F80 only if the
    // copy moved both bytes.
    progrun::runTraditional({
        {"bytes and words through locals",
         "unsigned char g = 0xA5, h; int w = -300, v; char k;\n"
         "void main(void) { unsigned char a; int b; char c; int d;\n"
         "  a = g; b = w; c = -1; d = 0x12FF; h = a; v = b; k = c; w = d; }\n",
         {{"h", 1, 0xA5}, {"v", 2, -300}, {"k", 1, -1}, {"w", 2, 0x12FF}}},
        {"locals copied into each other and constants 0 and 0xFF",
         "int r, s; unsigned char p, q;\n"
         "void main(void) { int a, b; unsigned char c, e; a = 0; b = 0x7F80; a = b; c = 0xFF; e = c;\n"
         "  r = a; s = -1; p = e; q = 0; }\n",
         {{"r", 2, 0x7F80}, {"s", 2, -1}, {"p", 1, 0xFF}, {"q", 1, 0}}},
        {"a parameter moved through the frame",
         "int r; unsigned char t;\n"
         "int f(int x, unsigned char y) { int z; unsigned char u; z = x; u = y; t = u; return z; }\n"
         "void main(void) { r = f(0x1234, 0x56); }\n",
         {{"r", 2, 0x1234}, {"t", 1, 0x56}}},
    });
}

}  // namespace
