// Whole C programs with 16-, 24- and 32-bit compares, compiled, linked and
// run on the core model: the variables they set hold what C says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;
using progrun::runTable;

TEST(CompareProgram, IntCompares) {
    runTable({
        {"signed less-than",
         "int x = -3, y = 2; unsigned char r1, r2, r3;\n"
         "void main(void) { if (x < y) r1 = 1; if (y < x) r2 = 1; if (x < x) r3 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 0}}},
        {"unsigned less-than and greater-than",
         "unsigned int a = 0xFFFE, b = 2; unsigned char r1, r2, r3;\n"
         "void main(void) { if (a < b) r1 = 1; if (a > b) r2 = 1; if (b > a) r3 = 1; }\n",
         {{"r1", 1, 0}, {"r2", 1, 1}, {"r3", 1, 0}}},
        {"signed bounds",
         "int lo = -32768, hi = 32767; unsigned char r1, r2, r3;\n"
         "void main(void) { if (lo < hi) r1 = 1; if (hi > lo) r2 = 1; if (hi < lo) r3 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 0}}},
        {"equality",
         "int x = 0x1234, y = 0x1234, z = 0x1235; unsigned char r1, r2, r3, r4;\n"
         "void main(void) { if (x == y) r1 = 1; if (x == z) r2 = 1; if (x != z) r3 = 1; if (x != y) r4 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 0}}},
        {"conditional values and logical operators",
         "int x = 5, y = 9, v; long l = -2; unsigned char r1, r2, r3, r4;\n"
         "void main(void) { v = x < y ? x : y; if (x < y && l < 0) r1 = 1; if (x > y || l > 0) r2 = 1;\n"
         "  r3 = x == 5; if (!(x != 5)) r4 = 1; }\n",
         {{"v", 2, 5}, {"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 1}}},
        {"locals",
         "unsigned char r1, r2;\n"
         "void main(void) { int p, q; p = -1; q = 1; if (p < q) r1 = 1; if (p == q) r2 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}}},
    });
}

TEST(CompareProgram, LongAndShortLongCompares) {
    runTable({
        {"long greater-than",
         "long l = 70000, m = -70000; unsigned long ul = 0x80000000, um = 1; unsigned char r1, r2, r3, r4;\n"
         "void main(void) { if (l > m) r1 = 1; if (m > l) r2 = 1; if (ul > um) r3 = 1; if (l > l) r4 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 0}}},
        {"long equality",
         "long a = 0x12345678, b = 0x12345678, c = 0x12345679; unsigned char r1, r2;\n"
         "void main(void) { if (a == b) r1 = 1; if (a == c) r2 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}}},
        {"short long loop until equal",
         "short long s = 5, t = 0x10009; unsigned char n;\n"
         "void main(void) { while (s != t) { s = t; n = 1; } }\n",
         {{"s", 3, 0x10009}, {"n", 1, 1}}},
        {"short long signed less-than",
         "short long a = -1, b = 1; unsigned char r1, r2;\n"
         "void main(void) { if (a < b) r1 = 1; if (b < a) r2 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}}},
    });
}

TEST(CompareProgram, ComparesWithConstantsAndBytes) {
    runTable({
        {"constants",
         "int x = 100; long l = -1; unsigned char r1, r2, r3, r4, r5;\n"
         "void main(void) { if (x > 99) r1 = 1; if (x < -5) r2 = 1; if (l < 0) r3 = 1; if (x == 100) r4 = 1;\n"
         "  if (l > 100000) r5 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 1}, {"r5", 1, 0}}},
        {"zero-extended bytes",
         "unsigned char c = 200; int x = 199, y = 200; unsigned char r1, r2, r3;\n"
         "void main(void) { if (x < c) r1 = 1; if (c == y) r2 = 1; if (c > y) r3 = 1; }\n",
         {{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 0}}},
    });
}

TEST(CompareProgram, CountingLoop) {
    runTable({
        {"for with an int counter",
         "int i; unsigned char n;\n"
         "void main(void) { for (i = 0; i < 10; i = i + 1) n++; }\n",
         {{"n", 1, 10}}},
        {"for with an int local and i++",
         "unsigned char n; int last;\n"
         "void main(void) { int i; for (i = 0; i < 10; i++) { n++; last = i; } }\n",
         {{"n", 1, 10}, {"last", 2, 9}}},
        {"for with an int counter counting down past zero",
         "int i; unsigned char n;\n"
         "void main(void) { for (i = 3; i > -3; i = i + -1) n++; }\n",
         {{"n", 1, 6}}},
        {"while over a long global",
         "long l; unsigned char n;\n"
         "void main(void) { l = 65530; while (l < 65540) { l = l + 2; n++; } }\n",
         {{"n", 1, 5}, {"l", 4, 65540}}},
        {"short long counting down past zero",
         "short long s = 2; unsigned char n;\n"
         "void main(void) { while (s >= -2) { s = s - 1; n++; } }\n",
         {{"n", 1, 5}, {"s", 3, 0xFFFFFD}}},
        {"int counter against a long bound",
         "long l = 25000; int i; unsigned char n;\n"
         "void main(void) { for (i = 0; l > i; i = i + 10000) n++; }\n",
         {{"n", 1, 3}, {"i", 2, 30000}}},
    });
}

}  // namespace
