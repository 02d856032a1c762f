// Whole programs through penwick-traditional that reach the own compare and
// float rules, linked with the non-extended start-up and the fixed-memory
// run-time library and run on the core model: the variables they set hold
// what C gives them.
#include <gtest/gtest.h>

#include <cstdint>

#include "float_bits.h"
#include "compiler/tests/program_table.h"

namespace {

using progrun::runTable;

// Operands are chosen so that a plain byte or word subtraction taken without regard to sign goes
// wrong. The byte -1 is 255 when read as unsigned, yet must be below 1, and -32768 minus 32767
// does not fit in 16 bits. Conversely u = 40000 has its top bit set and must still count as above
// 100u. Constants are tried at their edges too: 99 is below 100 but 100 is not, -1000 > g is false
// when g is -1000, and 1001 is above 1000.
TEST(TradCompareProgram, SignedComparesBranchLikeC) {
    // Result variables without an initializer start at zero, so an expected 0 means that the
    // branch was not taken.
    runTable(
        {
            {"signed bytes of both signs",
             "signed char a = -1, b = 1, c = 3, d = 5; unsigned char one = 1, r1, r2, r3, r4, r5, r6;\n"
             "void main(void) { if (a < b) r1 = one; if (b < a) r2 = one; if (c < d) r3 = one;\n"
             "  if (a > b) r4 = one; if (b > a) r5 = one; if (d > c) r6 = one; }\n",
             {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 0}, {"r5", 1, 1}, {"r6", 1, 1}}},
            {"signed words at the bounds",
             "int lo = -32768, hi = 32767, m = -2, p = -1; unsigned char one = 1, r1, r2, r3, r4, r5, r6;\n"
             "void main(void) { if (lo < hi) r1 = one; if (hi < lo) r2 = one; if (m < p) r3 = one;\n"
             "  if (lo > hi) r4 = one; if (hi > lo) r5 = one; if (p > m) r6 = one; }\n",
             {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 0}, {"r5", 1, 1}, {"r6", 1, 1}}},
            {"a signed word against a small constant and zero",
             "int n = -300, s = 99, t = 100; unsigned char one = 1, r1, r2, r3, r4, r5;\n"
             "void main(void) { if (n < 100) r1 = one; if (s < 100) r2 = one; if (t < 100) r3 = one;\n"
             "  if (n < 0) r4 = one; if (s < 0) r5 = one; }\n",
             {{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 0}, {"r4", 1, 1}, {"r5", 1, 0}}},
            {"signed and unsigned words against constants",
             "int g = -1000, h = 1001; unsigned u = 40000; char r1, r2, r3, r4, r5, r6, r7;\n"
             "void main(void) { if (g < 1000) r1 = 1; if (1000 < h) r2 = 1; if (h > 1000) r3 = 1;\n"
             "  if (-1000 > g) r4 = 1; if (u > 100u) r5 = 1; if (100u < u) r6 = 1; if (g < -1001) r7 = 1; }\n",
             {{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 0}, {"r5", 1, 1}, {"r6", 1, 1}, {"r7", 1, 0}}},
            {"access-RAM operands beside banked ones",
             "#pragma idata access acc\n"
             "near signed char na = -3; near int ni = -5, nj = 7;\n"
             "#pragma idata\n"
             "signed char b = 4; int g = -9; unsigned char one = 1, r1, r2, r3, r4, r5, r6, r7;\n"
             "void main(void) { if (na < b) r1 = one; if (na > b) r2 = one; if (ni < nj) r3 = one;\n"
             "  if (ni > nj) r4 = one; if (ni < g) r5 = one; if (g < ni) r6 = one; if (ni > g) r7 = one; }\n",
             {{"r1", 1, 1}, {"r2", 1, 0}, {"r3", 1, 1}, {"r4", 1, 0}, {"r5", 1, 0}, {"r6", 1, 1}, {"r7", 1, 1}}},
        },
        progrun::traditionalOptions());
}

// Floats are compared as four-byte patterns, so the result must match to the last bit. In the
// second program g goes from -0.5 through 0.5 to 1.5, while k stays 1e10, because neighbouring
// floats of that size lie 1024 apart and adding 1 is rounded away. In the pointer program h must
// get the old -4.0 while k becomes -3.0. The value -0.0 has a pattern that is not zero but must
// still test false, which r2 shows.
TEST(TradFloatProgram, IncrementsAndTestsGiveCsValues) {
    runTable(
        {
            {"post-increment whose old value is kept",
             "float g = 2.5, h; void main(void) { h = g++; }\n",
             {{"g", 4, floatPattern(3.5f)}, {"h", 4, floatPattern(2.5f)}}},
            {"increments as statements",
             "float g = -0.5, k = 1e10; void main(void) { g++; g++; k++; }\n",
             {{"g", 4, floatPattern(1.5f)}, {"k", 4, floatPattern(1e10f + 1.0f)}}},
            {"increments through a pointer",
             "float g = 1.5, k = -4.0, h; float *p = &g, *q = &k; void main(void) { (*p)++; h = (*q)++; }\n",
             {{"g", 4, floatPattern(2.5f)}, {"k", 4, floatPattern(-3.0f)}, {"h", 4, floatPattern(-4.0f)}}},
            {"floats tested for truth",
             "float z = 0.0, nz = -0.0, v = 0.25; unsigned char one = 1, r1, r2, r3;\n"
             "void main(void) { if (z) r1 = one; if (nz) r2 = one; if (v) r3 = one; }\n",
             {{"r1", 1, 0}, {"r2", 1, 0}, {"r3", 1, 1}}},
        },
        progrun::traditionalOptions());
}

// The operands are small binary fractions, so each result is exact: 1.5 and -4.0 give -6, -0.375,
// 5.5 and -2.5. In the compare program r6 is set without a condition, so it shows that main got
// past the last compare even where other results are expected to stay 0. In the last program g
// becomes 2.5 and is copied to h, h * g gives 6.25 with the updated g, and --g then brings g back
// to 1.5, so a multiplication with the old g would show as 3.75.
TEST(TradFloatProgram, OperationsAndComparesGiveCsValues) {
    runTable(
        {
            {"the four operations",
             "float g = 1.5, k = -4.0, a, b, c, d; void main(void) { a = g * k; b = g / k; c = g - k; d = g + k; }\n",
             {{"a", 4, floatPattern(-6.0f)}, {"b", 4, floatPattern(-0.375f)}, {"c", 4, floatPattern(5.5f)}, {"d", 4, floatPattern(-2.5f)}}},
            {"ordered compares and equality",
             "float g = 1.5, k = -4.0; char r1, r2, r3, r4, r5, r6;\n"
             "void main(void) { if (g < k) r1 = 1; if (g > k) r2 = 1; if (g == k) r3 = 1;\n"
             "  if (k < g) r4 = 1; if (g == g) r5 = 1; r6 = 1; }\n",
             {{"r1", 1, 0}, {"r2", 1, 1}, {"r3", 1, 0}, {"r4", 1, 1}, {"r5", 1, 1}, {"r6", 1, 1}}},
            {"pre-increment",
             "float g = 1.5, h; void main(void) { h = ++g; h = h * g; --g; }\n",
             {{"g", 4, floatPattern(1.5f)}, {"h", 4, floatPattern(6.25f)}}},
        },
        progrun::traditionalOptions());
}

}  // namespace
