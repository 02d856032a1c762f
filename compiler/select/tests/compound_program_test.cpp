// Whole programs with compound assignments, switches, bit-fields and bit
// masks, compiled, linked and run on the core model: the variables end with
// the values C gives them.
#include <gtest/gtest.h>

#include <string>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Program;
using progrun::runTable;

// Each row gives a program, the variable to read, its size in bytes and the value it must hold at
// the end. Expected values are written as signed numbers, so the 0x9205 left by &= and |= appears
// as a negative int16_t. In the first row 200 * 3 wraps to 88, then 88 / 4 = 22 and 22 % 8 = 6.
TEST(CompoundPrograms, CompoundAssignmentsGiveTheCValue) {
    runTable({
        {"byte *= 3, /= 4, %= 8", "unsigned char c = 200; void main(void) { c *= 3; c /= 4; c %= 8; }", "c", 1,
         static_cast<int8_t>(200 * 3 % 256 / 4 % 8)},
        {"signed byte *= -4 and /= -1", "signed char c = 7; void main(void) { c *= -4; c /= -1; }", "c", 1, 28},
        {"int += and -= across the byte boundary", "int s = 1000, x = -3000; void main(void) { s += x; s -= 1; }",
         "s", 2, -2001},
        {"int &= and |= with constants", "int s = 0x1234; void main(void) { s &= 0xFF0F; s |= 0x8001; }", "s", 2,
         static_cast<int16_t>((0x1234 & 0xFF0F) | 0x8001)},
        {"long += and ^=", "long l = 0x7FFFFFFF, m = 1; void main(void) { l += m; l ^= 1; }", "l", 4,
         static_cast<int32_t>(0x80000001u)},
        {"long -= across every byte", "long l = 0x01000000, m = 1; void main(void) { l -= m; l -= 0x10; }", "l", 4,
         0x00FFFFEF},
        {"short long += constant", "short long t = 0xFFFF; void main(void) { t += 1; }", "t", 4, 0x10000},
    });
}

TEST(CompoundPrograms, SwitchesBranchLikeC) {
    // Here d has no initializer and so starts at 0, which is what a value without a matching case
    // must leave when there is no default.
    const char* byteSwitch =
        "unsigned char c = %d, d;\n"
        "void main(void) { switch (c) { case 1: d = 10; break; case 2: d = 20; break; case 0: d = 5; break;%s } }";
    // Starting d at 7, a value no case stores, shows that an unmatched switch left it alone.
    const char* wordSwitch =
        "int w = %d; unsigned char d = 7;\n"
        "void main(void) { switch (w) { case 300: d = 3; break; case -1: d = 4; break;%s } }";
    // Fills the shape's %d with the switch value and its %s with either a default branch or
    // nothing.
    auto source = [](const char* shape, int value, bool withDefault) {
        char text[400];
        std::snprintf(text, sizeof text, shape, value, withDefault ? " default: d = 99;" : "");
        return std::string(text);
    };
    struct Case {
        const char* shape;
        int value;
        bool withDefault;
        int expected;
    };
    // The word values are chosen to match a label in one byte only: 44 is the low byte of 300
    // (0x12C), and 0x1FF shares its high byte with 300 and its low byte with -1. A comparison that
    // looked at a single byte would take a wrong branch.
    const Case cases[] = {
        {byteSwitch, 1, true, 10},   {byteSwitch, 2, false, 20}, {byteSwitch, 0, true, 5},
        {byteSwitch, 3, true, 99},   {byteSwitch, 3, false, 0},  {wordSwitch, 300, false, 3},
        {wordSwitch, -1, true, 4},   {wordSwitch, 44, true, 99}, {wordSwitch, 44, false, 7},
        {wordSwitch, 0x12C, true, 3}, {wordSwitch, 0x1FF, false, 7},
    };
    for (const Case& c : cases) {
        const std::string text = source(c.shape, c.value, c.withDefault);
        SCOPED_TRACE(text);
        const progrun::Run r = progrun::runC(text);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.get<uint8_t>("d"), c.expected);
    }
}

// Covers wrapping, neighbours and sign. A 3-bit field holding 7 steps to 0, so the test takes the
// else branch; with a = 1 and b = 3 the byte is 1 | 3 << 1 = 7, the shift binding first; and the
// program-memory row adds 5 and -2 to get 3.
TEST(CompoundPrograms, BitFieldsAndMasksGiveTheCValue) {
    runTable({
        {"set, increment past the top, test",
         "struct { unsigned a:1; unsigned b:3; } r; unsigned char d;\n"
         "void main(void) { r.a = 1; r.b = 7; r.b++; if (r.b) d = 1; else d = 2; }",
         "d", 1, 2},
        {"the byte keeps the neighbouring field",
         "struct { unsigned a:1; unsigned b:3; } r; unsigned char d;\n"
         "void main(void) { r.a = 1; r.b = 2; r.b++; }",
         "r", 1, 1 | 3 << 1},
        {"a signed field read back",
         "struct { unsigned a:2; signed b:3; unsigned c:3; } r; signed char d;\n"
         "void main(void) { r.c = 7; r.b = -3; r.a = 3; d = r.b; }",
         "d", 1, -3},
        {"a field of a structure in program memory",
         "rom struct { unsigned a:1; unsigned b:3; signed e:3; } k = {1, 5, -2}; signed char d, e;\n"
         "void main(void) { d = k.b; e = k.e; e += d; }",
         "e", 1, 3},
        {"a bit of a local byte", "unsigned char c = 5, d; void main(void) { unsigned char i = c; if (i & 1) d = 1; else d = 2; }",
         "d", 1, 1},
        {"a clear bit of a local byte", "unsigned char c = 4, d; void main(void) { unsigned char i = c; if (i & 1) d = 1; else d = 2; }",
         "d", 1, 2},
        {"not a bit of a global byte", "unsigned char c = 0x10, d; void main(void) { if (!(c & 0x10)) d = 1; else d = 2; }",
         "d", 1, 2},
    });
}

}  // namespace
