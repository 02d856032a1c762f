// Whole programs through penwick-traditional, linked and run on the core
// model with the fixed-memory math library: the 24-bit (`short long`)
// compound assignments give the values C gives, on objects in access and
// banked RAM and behind pointers, with operands on the stack, in RAM and
// constants.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace {

// One row of the table: a complete program and the global variable to inspect once it has run. The
// test runs the source in traditional mode, reads three bytes of that variable and compares them
// with the value the host compiler worked out.
struct C24Program {
    const char* name;
    const char* source;
    const char* variable;
    uint32_t value;  // C's value, the variable's three bytes as an unsigned number
};

// GoogleTest finds this overload through the parameter's namespace and prints the name in place of
// the struct's raw bytes.
void PrintTo(const C24Program& p, std::ostream* os) { *os << p.name; }

class TradCompound24Programs : public ::testing::TestWithParam<C24Program> {};

TEST_P(TradCompound24Programs, GiveCsValues) {
    const C24Program& p = GetParam();
    progrun::Options options;
    options.traditional = true;
    const progrun::Run run = progrun::runC(p.source, options);
    // ASSERT ends the test here, so no bytes are read from a run that failed, and the reason is
    // printed.
    ASSERT_TRUE(run.ok) << run.why;
    const std::vector<uint8_t> b = run.bytes(p.variable, 3);
    // The low byte comes first. A result of -1 is read as FF FF FF and becomes 0xFFFFFF, with no
    // sign extension, which is why expected values go through m24.
    const uint32_t value = b[0] | b[1] << 8 | static_cast<uint32_t>(b[2]) << 16;
    EXPECT_EQ(value, p.value) << p.name;
}

// Wraps a host result to 24 bits in two's complement: 5 - 70000 is -69995, which becomes 0xFEEE95.
// The argument is evaluated in its own type before it widens to int64_t, so the expression itself
// must not overflow int.
constexpr uint32_t m24(int64_t v) { return static_cast<uint32_t>(v) & 0xFFFFFFu; }

// A macro rather than a constant, because it has to join the program's string literal at compile
// time.
#define ACS "#pragma udata access acs\nnear short long x;\n#pragma udata\n"

// Expected values are written as C expressions, so the host supplies truncation toward zero:
// -100000 / 7 is -14285, and times 3 gives -42855. A remainder takes the dividend's sign, so
// -1000003 % 7 is -4 and 1000003 % -7 is 4. In the read-back by 256, 0x012345 * 256 + 1 is
// 0x1234501, and the mask drops the top digit to leave 0x234501.
const C24Program kPrograms[] = {
    {"add a stack operand into access RAM",
     ACS "void main(void) { short long y = -1193047; x = 1193046; x += y; }", "x", m24(1193046 - 1193047)},
    {"bitwise with a stack operand into banked RAM",
     "short long b = 0x0F0F0F;\nvoid main(void) { short long y = 0x3C3C3C; b ^= y; b |= 0x100000; b &= y; }", "b",
     ((0x0F0F0Fu ^ 0x3C3C3Cu) | 0x100000u) & 0x3C3C3Cu},
    {"subtract a stack operand through a pointer, keeping a copy",
     "short long b = 5, c;\nshort long *p = &b;\nvoid main(void) { short long y = 70000; c = (*p -= y); }", "c",
     m24(5 - 70000)},
    {"a product added into access RAM",
     ACS "short long b = -300, c = 1234;\nvoid main(void) { x = 99; x += b * c; }", "x", m24(99 + -300 * 1234)},
    {"a product subtracted from banked RAM",
     "short long b = -300, c = 1234, d = 7;\nvoid main(void) { d -= b * c; }", "d", m24(7 - -300 * 1234)},
    {"product by a quotient", ACS "short long b = -100000, c = 7;\nvoid main(void) { x = 3; x *= b / c; }", "x",
     m24(3 * (-100000 / 7))},
    {"signed quotient in place", ACS "short long b = -7;\nvoid main(void) { x = 1000003; x /= b; }", "x",
     m24(1000003 / -7)},
    {"signed remainder in place", "short long b = -1000003, c = 7;\nvoid main(void) { b %= c; }", "b",
     m24(-1000003 % 7)},
    {"signed remainder by a negative divisor", "short long b = 1000003, c = -7;\nvoid main(void) { b %= c; }", "b",
     m24(1000003 % -7)},
    {"product by a negative power of two", ACS "void main(void) { x = 12345; x *= -8; }", "x", m24(12345 * -8)},
    {"product by a constant through a pointer",
     "short long b = -4321;\nshort long *p = &b;\nvoid main(void) { *p *= 1000; }", "b", m24(-4321 * 1000)},
    {"product by 256 through a pointer, read back",
     "short long b = 0x012345, c, d = 1;\nshort long *p = &b;\nvoid main(void) { c = (*p *= 256) + d; }", "c",
     m24(0x012345 * 256 + 1)},
    {"product by 0 through a pointer, read back",
     "short long b = 0x012345, c, d = 1;\nshort long *p = &b;\nvoid main(void) { c = (*p *= 0) + d; }", "c", 1},
    {"signed remainder by a constant through a pointer into a copy",
     ACS "short long b = -1000003;\nshort long *p = &b;\nvoid main(void) { x = (*p %= 10); }", "x",
     m24(-1000003 % 10)},
    {"unsigned remainder by a power of two through a pointer into a copy",
     "unsigned short long u = 0xABCDEF, c;\nunsigned short long *up = &u;\nvoid main(void) { c = (*up %= 16); }", "c",
     0xFu},
    {"unsigned quotient by a stack operand through a pointer",
     "unsigned short long u = 0xFFFFFE;\nunsigned short long *up = &u;\n"
     "void main(void) { unsigned short long y = 3; *up /= y; }",
     "u", 0xFFFFFEu / 3},
    {"signed remainder by a stack operand through a pointer",
     "short long b = -1000003;\nshort long *p = &b;\nvoid main(void) { short long y = -10; *p %= y; }", "b",
     m24(-1000003 % -10)},
};

std::string programName(const ::testing::TestParamInfo<C24Program>& i) {
    std::string n;
    // A comma followed by a space gives two underscores, as in
    // product_by_256_through_a_pointer__read_back.
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(TwentyFourBitCompound, TradCompound24Programs, ::testing::ValuesIn(kPrograms), programName);

}  // namespace
