// Whole programs through the byte products and quotients, the 16-bit
// subtraction, products by constants, increments and stack arithmetic:
// compiled, linked and run on the core model, their variables hold what C
// says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;
using progrun::runTable;

TEST(ArithPrograms, BytesMultiplyDivideAndModulus) {
    runTable({
        {"byte product", "unsigned char a = 13, b = 21, c; void main(void) { c = a * b; }", "c", 1, (13 * 21) & 0xFF},
        {"signed byte product", "signed char a = -7, b = 19, c; void main(void) { c = a * b; }", "c", 1,
         static_cast<uint8_t>(-7 * 19)},
        {"byte quotient by 4", "unsigned char a = 203, c; void main(void) { c = a / 4; }", "c", 1, 203 / 4},
        {"byte remainder by 8", "unsigned char a = 203, c; void main(void) { c = a % 8; }", "c", 1, 203 % 8},
    });
}

TEST(ArithPrograms, WordArithmetic) {
    runTable({
        {"difference across the byte boundary", "int x = 0x0100, y = 1, d; void main(void) { d = x - y; }", "d", 2,
         0x00FF},
        {"negative difference", "int x = 3, y = 0x1234, d; void main(void) { d = x - y; }", "d", 2,
         static_cast<uint16_t>(3 - 0x1234)},
        {"times 10", "int x = 1234, d; void main(void) { d = x * 10; }", "d", 2, static_cast<uint16_t>(12340)},
        {"negative times 10", "int x = -1234, d; void main(void) { d = x * 10; }", "d", 2,
         static_cast<uint16_t>(-12340)},
        {"square into itself", "int x = 0x0102; void main(void) { x = x * x; }", "x", 2, 0x0404},
        {"square of -3 into itself", "int x = -3; void main(void) { x = x * x; }", "x", 2, 9},
    });
}

TEST(ArithPrograms, IncrementsAndStackArithmetic) {
    runTable({
        {"int local incremented past 0x00FF",
         "int r; void main(void) { int i = 0x00FF; i++; r = i; }", "r", 2, 0x0100},
        {"int local decremented past 0", "int r; void main(void) { int i = 0; i--; r = i; }", "r", 2, 0xFFFF},
        {"pointer incremented by its element size",
         "int a[3] = {1, 2, 3}; int r; void main(void) { int *p = a; p++; r = *p; }", "r", 2, 2},
        {"sum into a stack slot",
         "int x = 0x12FF, y = 0x0101, r; void main(void) { int s; s = x + y; r = s; }", "r", 2, 0x1400},
        {"difference of stack slots",
         "int r; void main(void) { int s = 0x0100, t = 2, u; u = s - t; r = u; }", "r", 2, 0x00FE},
    });
}

// The high byte is the quotient by 256 of an unsigned dividend only; C
// rounds a negative quotient towards zero.
TEST(ArithPrograms, HighByteIsTheQuotientBy256) {
    runTable({
        {"unsigned", "unsigned int u = 0xFFFF; unsigned char c; void main(void) { c = u / 256; }", "c", 1, 0xFF},
        {"signed -1", "int x = -1; signed char c = 5; void main(void) { c = x / 256; }", "c", 1, 0},
        {"signed -257", "int x = -257; signed char c; void main(void) { c = x / 256; }", "c", 1, 0xFF},
        {"signed 0x1234", "int x = 0x1234; signed char c; void main(void) { c = x / 256; }", "c", 1, 0x12},
    });
}

// A program-memory address computed into TBLPTR from a value read through
// TBLPTR: both bytes are read before the pointer changes.
TEST(ArithPrograms, SumReadThroughTheTablePointerIntoIt) {
    runTable({
        {"rom pointer plus a banked offset",
         "rom char tab[4] = {10, 20, 30, 40}; rom char *rom where = tab; rom int *rp; int off = 2; char c;\n"
         "void main(void) { rp = (rom int *)&where; c = *(rom char *)(*rp + off); }",
         "c", 1, 30},
    });
}

// The address one past an automatic array that ends at frame offset 96.
TEST(ArithPrograms, OnePastAnArrayAtTheEndOfTheFrame) {
    progrun::Run r = progrun::runC(
        "char *p, *q; void main(void) { char a[95]; q = &a[0]; p = &a[95]; }");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint16_t>("p") - r.get<uint16_t>("q"), 95);
}

}  // namespace
