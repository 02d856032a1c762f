// Whole programs through penwick-traditional, linked and run on the core
// model with the fixed-memory math library: the own 24-bit (`short long`)
// and 32-bit arithmetic gives the values C gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace {

// One program and the single variable that is checked after it has run. Rows are brace-initialised
// in field order, so a new field belongs at the end or every row must change. The pointers refer
// to string literals, so copies of a row stay valid.
struct WideProgram {
    const char* name;
    const char* source;
    // Must name a variable the source defines at file level, since it is looked up by name once
    // the program has ended.
    const char* variable;
    // Has to match the declared type: 3 for short long, 4 for long.
    int bytes;  // 3 or 4
    // A negative 24-bit result must be masked to 0xFFFFFF, because only three bytes are read back.
    // For -123457 % -7 C gives -5, which is 0xFFFFFFFB as 32 bits and 0xFFFFFB after the mask.
    uint32_t value;  // C's value, the variable's bytes as an unsigned number
};

// gtest finds this overload through the argument's namespace, so it has to stay beside the struct.
// Without it a failure would dump the struct's raw bytes, pointers included.
void PrintTo(const WideProgram& p, std::ostream* os) { *os << p.name; }

class TradWidePrograms : public ::testing::TestWithParam<WideProgram> {};

// Compiles and runs the row's source, then rebuilds the variable from its bytes and compares it as
// an unsigned number, so signed and unsigned rows share one path.
TEST_P(TradWidePrograms, GiveCsValues) {
    const WideProgram& p = GetParam();
    progrun::Options options;
    options.traditional = true;
    const progrun::Run run = progrun::runC(p.source, options);
    // ASSERT rather than EXPECT, since it leaves the test here: after a failed run there is no
    // result worth reading, and the reason is printed instead.
    ASSERT_TRUE(run.ok) << run.why;
    const std::vector<uint8_t> b = run.bytes(p.variable, static_cast<size_t>(p.bytes));
    uint32_t value = 0;
    // The lowest byte is stored first, so the loop goes from the last byte down. For 123457 % 1000
    // = 457 the bytes are C9 01 00 00: value stays 0 for two steps, becomes 1, then 1 << 8 | 0xC9
    // = 457. With three bytes the top eight bits stay zero. The index is signed because an
    // unsigned one would never fall below 0 and end the loop.
    for (int i = p.bytes - 1; i >= 0; --i) value = value << 8 | b[static_cast<size_t>(i)];
    EXPECT_EQ(value, p.value) << p.name;
}

// 32 bits: C's values of the operations (long is 32 bits, short long 24).
const WideProgram kThirtyTwo[] = {
    {"product by a constant", "long a = -123457; long r;\nvoid main(void) { r = a * 1000; }", "r", 4,
     static_cast<uint32_t>(-123457000)},
    {"quotient by a constant", "long a = -123457; long r;\nvoid main(void) { r = a / 1000; }", "r", 4,
     static_cast<uint32_t>(-123)},
    {"remainder by a negative constant", "long a = -123457; long r;\nvoid main(void) { r = a % -7; }", "r", 4,
     static_cast<uint32_t>(-123457 % -7)},
    {"remainder of a positive value by a negative constant", "long a = 123457; long r;\nvoid main(void) { r = a % -7; }",
     "r", 4, static_cast<uint32_t>(123457 % -7)},
    {"unsigned remainder", "unsigned long u = 4000000123u;\nvoid main(void) { u = u % 1000; }", "u", 4, 123u},
    {"unsigned powers of two", "unsigned long u = 4000000123u;\nvoid main(void) { u = u / 16; u = u * 4; }", "u", 4,
     (4000000123u / 16) * 4},
    {"negative power of two", "long a = 12345;\nvoid main(void) { a = a * -4; }", "a", 4,
     static_cast<uint32_t>(12345 * -4)},
    {"constant on the left in access RAM",
     "#pragma udata access acs\nnear long x;\n#pragma udata\nlong a = -77;\nvoid main(void) { x = a; x = 1000 * x; }",
     "x", 4, static_cast<uint32_t>(-77000)},
    {"product of two variables", "long a = -1234, b = 56789, r;\nvoid main(void) { r = a * b; }", "r", 4,
     static_cast<uint32_t>(-1234L * 56789L)},
    {"signed quotient and remainder of two variables",
     "long a = -1234567, b = 89, q, r;\nvoid main(void) { q = a / b; r = a % b; }", "r", 4,
     static_cast<uint32_t>(-1234567 % 89)},
    {"remainder by a negative constant, then a sum",
     "long a = 123457, b = 10;\nvoid main(void) { b = (a % -3) + b; }", "b", 4, static_cast<uint32_t>(123457 % -3 + 10)},
    {"constant dividend", "unsigned long u = 1000;\nvoid main(void) { u = 123457 % u; }", "u", 4, 457u},
};

// 24 bits: a short long constant negative only in bit 23 still gives C's
// remainder.
const WideProgram kTwentyFour[] = {
    {"remainder by a negative constant", "short long a = -123457; short long r;\nvoid main(void) { r = a % -7; }",
     "r", 3, static_cast<uint32_t>(-123457 % -7) & 0xFFFFFFu},
    {"positive remainder by a negative constant",
     "short long a = 123457; short long r;\nvoid main(void) { r = a % -7; }", "r", 3,
     static_cast<uint32_t>(123457 % -7) & 0xFFFFFFu},
    {"product by a constant", "short long a = -1234; short long r;\nvoid main(void) { r = a * 1000; }", "r", 3,
     static_cast<uint32_t>(-1234000) & 0xFFFFFFu},
    {"quotient of two variables", "short long a = -1234567, b = 89, q;\nvoid main(void) { q = a / b; }", "q", 3,
     static_cast<uint32_t>(-1234567 / 89) & 0xFFFFFFu},
    {"unsigned remainder by a power of two", "unsigned short long u = 0xABCDEF;\nvoid main(void) { u = u % 4096; }",
     "u", 3, 0xDEFu},
};

// Each character that is not a letter or digit turns into its own underscore, so "remainder by a
// negative constant, then a sum" has two in a row after "constant". It stays distinct from the row
// named "remainder by a negative constant", as gtest requires within a table.
std::string programName(const ::testing::TestParamInfo<WideProgram>& i) {
    std::string n;
    for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

// The prefix also lets a row name such as "remainder by a negative constant" appear in both the
// 32-bit and the 24-bit table.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBits, TradWidePrograms, ::testing::ValuesIn(kThirtyTwo), programName);
INSTANTIATE_TEST_SUITE_P(TwentyFourBits, TradWidePrograms, ::testing::ValuesIn(kTwentyFour), programName);

}  // namespace
