// Whole programs through penwick-traditional, linked and run on the core
// model with the fixed-memory math library: the own 32-bit compound
// assignments give the values C gives, with the assigned object in access
// or banked RAM, in a stack slot, behind a pointer or in program memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace {

// One source text, the global to read after the run and its expected 4 bytes. A result that the
// program computes in a local or an expression has to be stored in a global such as r to be
// visible here.
struct C32Program {
    const char* name;
    const char* source;
    const char* variable;
    uint32_t value;  // C's value, the variable's 4 bytes as an unsigned number
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of C32Program;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const C32Program& p, std::ostream* os) { *os << p.name; }

class TradCompound32Programs : public ::testing::TestWithParam<C32Program> {};

TEST_P(TradCompound32Programs, GiveCsValues) {
    const C32Program& p = GetParam();
    progrun::Options options;
    options.traditional = true;
    const progrun::Run run = progrun::runC(p.source, options);
    // Must stop the test here: after a failed build or run there is no memory worth reading with
    // get.
    ASSERT_TRUE(run.ok) << run.why;
    // Compared as unsigned, so negative results are written through a cast: -200000 stands in the
    // table as 0xFFFCF2C0.
    EXPECT_EQ(run.get<uint32_t>(p.variable), p.value) << p.name;
}

// The operands are picked to expose short cuts. 0x01FFFF01 + 0x00FF01FF is 0x02FF0100, with a
// carry out of each of the three lower bytes. -65537 / 0x10000 is -1, while a plain arithmetic
// shift would give -2. A remainder takes the sign of the dividend: -100 % -7 is -2, but 100 % -7
// is 2. In the product by 0, r starts at 55, so a result that is not stored cannot pass as 0.
const C32Program kPrograms[] = {
    {"stack operand added into access RAM",
     "#pragma udata access acs\nnear long x;\n#pragma udata\n"
     "void f(long y) { x += y; }\nvoid main(void) { x = 100000; f(-300000); }",
     "x", static_cast<uint32_t>(-200000)},
    {"stack operand taken from banked RAM across the sign",
     "long b = -5;\nvoid f(long y) { b -= y; }\nvoid main(void) { f(0x7FFFFFFF); }", "b", 0x7FFFFFFCu},
    {"local at offset 0 with a carry through every byte",
     "#pragma udata access acs\nnear long x;\n#pragma udata\nlong r;\n"
     "void f(void) { long a; a = 0x01FFFF01; a += x; r = a; }\nvoid main(void) { x = 0x00FF01FF; f(); }",
     "r", 0x01FFFF01u + 0x00FF01FFu},
    {"xor through a pointer, the value used",
     "long v = 0x12345678;\nlong *p;\nlong r;\nvoid f(long y) { r = (*p ^= y); }\n"
     "void main(void) { p = &v; f(0x0F0F0F0F); }",
     "r", 0x1D3B5977u},
    {"product through a pointer by 256, the value used",
     "long v = -3, w = 0x11111111;\nlong *p;\nlong r;\nvoid main(void) { p = &v; r = (*p *= 256); }", "r",
     static_cast<uint32_t>(-768)},
    {"product through a pointer by 0, the value used",
     "long v = -3, w = 0x11111111;\nlong *p;\nlong r = 55;\nvoid main(void) { p = &v; r = (*p *= 0); }", "r", 0u},
    {"product by a stack operand",
     "long b = -1234;\nvoid f(long y) { b *= y; }\nvoid main(void) { f(56789); }", "b",
     static_cast<uint32_t>(-1234L * 56789L)},
    {"signed quotient by a stack operand",
     "long b = -1234567;\nvoid f(long y) { b /= y; }\nvoid main(void) { f(89); }", "b",
     static_cast<uint32_t>(-1234567 / 89)},
    {"signed remainder of a negative value by a negative stack operand",
     "long b = -100;\nvoid f(long y) { b %= y; }\nvoid main(void) { f(-7); }", "b", static_cast<uint32_t>(-100 % -7)},
    {"signed remainder of a positive value by a negative stack operand",
     "long b = 100;\nvoid f(long y) { b %= y; }\nvoid main(void) { f(-7); }", "b", static_cast<uint32_t>(100 % -7)},
    {"unsigned remainder by a stack operand",
     "unsigned long u = 4000000123u;\nvoid f(unsigned long y) { u %= y; }\nvoid main(void) { f(1000); }", "u", 123u},
    {"unsigned quotient by 0x10000", "unsigned long u = 0xFFFFFFFF;\nvoid main(void) { u /= 0x10000; }", "u",
     0xFFFFu},
    {"signed quotient by 0x10000", "long b = -65537;\nvoid main(void) { b /= 0x10000; }", "b",
     static_cast<uint32_t>(-65537 / 0x10000)},
    {"signed remainder by a constant through a pointer, the value used",
     "long v = -123457;\nlong *p;\nlong r;\nvoid main(void) { p = &v; r = (*p %= 7); }", "r",
     static_cast<uint32_t>(-123457 % 7)},
    {"program memory less a stack operand, the value used",
     "rom long t = 1000;\nrom long *q;\nlong r;\nvoid f(long y) { r = (*q -= y); }\n"
     "void main(void) { q = &t; f(1001); }",
     "r", static_cast<uint32_t>(-1)},
};

std::string c32ProgramName(const ::testing::TestParamInfo<C32Program>& i) {
    std::string n;
    // Turns a space or comma into an underscore, as gtest allows no punctuation in a test name;
    // two programs whose names differ only there would collide.
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(ThirtyTwoBits, TradCompound32Programs, ::testing::ValuesIn(kPrograms), c32ProgramName);

}  // namespace
