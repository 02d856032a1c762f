// The native math-library routines against C arithmetic on the host at the
// same widths, and the stack byte order they rely on.
#include "compiler/back/tests/q8x_mathlib.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <type_traits>

#include "compiler/back/tests/back_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mathlib::findRoutine;

Bytes le(uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

uint64_t from_le(const Bytes& b) {
    uint64_t v = 0;
    for (size_t i = b.size(); i-- > 0;) v = v << 8 | b[i];
    return v;
}

// The stack image of a two-operand call: right operand pushed first.
Bytes stacked(const Bytes& left, const Bytes& right) {
    Bytes b = right;
    b.insert(b.end(), left.begin(), left.end());
    return b;
}

Bytes float_bytes(float f) { return le(std::bit_cast<uint32_t>(f), 4); }

struct Outcome {
    Bytes result;
    uint8_t w;
};

// Runs a routine and checks the parts of its contract that hold for all:
// it takes what it says and leaves as many bytes as it says; only the
// compare routines touch W.
Outcome call(std::string_view name, const Bytes& taken) {
    const uint8_t w_in = 0xA5;
    const mathlib::Routine* r = findRoutine(name);
    if (!r) {
        ADD_FAILURE() << "no routine " << name;
        return {};
    }
    EXPECT_EQ(taken.size(), static_cast<size_t>(r->takes)) << name;
    Outcome out{{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, w_in};
    r->compute(taken, out.result, out.w);
    EXPECT_EQ(out.result.size(), static_cast<size_t>(r->leaves)) << name;
    if (!r->setsW) {
        EXPECT_EQ(out.w, w_in) << name;
    }
    return out;
}

std::string width_name(int n) { return n == 1 ? "08" : std::to_string(8 * n); }

uint64_t mask(int n) { return n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }

int64_t sign_extend(uint64_t v, int n) {
    const uint64_t sign = uint64_t{1} << (8 * n - 1);
    v &= mask(n);
    return static_cast<int64_t>(v ^ sign) - static_cast<int64_t>(sign);
}

// Bit patterns of n bytes worth trying: the boundaries and their neighbours
// for signed and unsigned, and some random ones.
std::vector<uint64_t> operands(int n, std::mt19937& rng) {
    const uint64_t all = mask(n), min = uint64_t{1} << (8 * n - 1);
    std::vector<uint64_t> v = {0, 1, 2, 7, min - 2, min - 1, min, min + 1, all - 6, all - 1, all};
    for (int i = 0; i < 24; ++i) v.push_back(rng() & all);
    return v;
}

// ---- Integer arithmetic ----

enum class Op { Mul, Div, Mod };

// C on the host in the type T. The library's choices where C has none:
// division by zero gives all ones and the dividend, and x / -1 is -x with
// wrap-around (C's result where it is defined).
template <class T>
uint64_t c_op(Op op, T l, T r) {
    using U = std::make_unsigned_t<T>;
    if (op == Op::Mul) return static_cast<U>(static_cast<uint64_t>(static_cast<U>(l)) * static_cast<U>(r));
    if (r == 0) return op == Op::Div ? static_cast<U>(~U{0}) : static_cast<U>(l);
    if (std::is_signed_v<T> && r == static_cast<T>(-1))
        return op == Op::Div ? static_cast<U>(U{0} - static_cast<U>(l)) : 0;
    return static_cast<U>(static_cast<T>(op == Op::Div ? l / r : l % r));
}

// 24 bits have no host type: 32-bit C on the sign- or zero-extended values,
// reduced to 24 bits.
uint64_t c_reference(Op op, bool is_signed, int n, uint64_t l, uint64_t r) {
    switch (n) {
    case 1: return is_signed ? c_op<int8_t>(op, l, r) : c_op<uint8_t>(op, l, r);
    case 2: return is_signed ? c_op<int16_t>(op, l, r) : c_op<uint16_t>(op, l, r);
    case 3:
        return mask(3) & (is_signed ? c_op<int32_t>(op, sign_extend(l, 3), sign_extend(r, 3))
                                    : c_op<uint32_t>(op, l, r));
    default: return is_signed ? c_op<int32_t>(op, l, r) : c_op<uint32_t>(op, l, r);
    }
}

TEST(MathLibTest, IntegerRoutinesComputeLeftOpRightAsC) {
    std::mt19937 rng(18);
    for (int n = 1; n <= 4; ++n) {
        const std::vector<uint64_t> values = operands(n, rng);
        for (Op op : {Op::Mul, Op::Div, Op::Mod}) {
            if (op == Op::Mul && n == 1) continue;  // the hardware multiplier does 8 bits
            for (bool is_signed : {false, true}) {
                // One multiplication routine serves both signednesses.
                const std::string name = op == Op::Mul ? "__mul" + width_name(n)
                                                       : std::string(op == Op::Div ? "__div" : "__mod") +
                                                             width_name(n) + (is_signed ? "s" : "u");
                for (uint64_t l : values)
                    for (uint64_t r : values) {
                        const Outcome out = call(name, stacked(le(l, n), le(r, n)));
                        ASSERT_EQ(from_le(out.result), c_reference(op, is_signed, n, l, r))
                            << name << " left 0x" << std::hex << l << " right 0x" << r;
                    }
            }
        }
    }
}

// ---- Floating point ----

TEST(MathLibTest, FloatArithmeticAndComparesAsC) {
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -2.75f, 3.5f, 1e10f, -1e-10f, 16777216.0f};
    struct Arith {
        const char* name;
        float (*fn)(float, float);
    } const arith[] = {
        {"__addFP", [](float l, float r) { return l + r; }},
        {"__subFP", [](float l, float r) { return l - r; }},
        {"__mulFP", [](float l, float r) { return l * r; }},
        {"__divFP", [](float l, float r) { return l / r; }},
    };
    struct Compare {
        const char* name;
        bool (*fn)(float, float);
    } const compares[] = {
        {"__ltFP", [](float l, float r) { return l < r; }},
        {"__gtFP", [](float l, float r) { return l > r; }},
        {"__eqFP", [](float l, float r) { return l == r; }},
    };
    for (float l : values)
        for (float r : values) {
            SCOPED_TRACE(testing::Message() << "left " << l << " right " << r);
            const Bytes taken = stacked(float_bytes(l), float_bytes(r));
            for (const Arith& a : arith) EXPECT_EQ(call(a.name, taken).result, float_bytes(a.fn(l, r))) << a.name;
            for (const Compare& c : compares) {
                const Outcome out = call(c.name, taken);
                EXPECT_TRUE(out.result.empty()) << c.name;
                EXPECT_EQ(out.w, c.fn(l, r) ? 1 : 0) << c.name;
            }
        }
}

template <class T>
float c_to_float(uint64_t bits) {
    return static_cast<float>(static_cast<T>(bits));
}

TEST(MathLibTest, IntegerToFloatAsC) {
    std::mt19937 rng(24);
    for (int n = 1; n <= 4; ++n)
        for (uint64_t v : operands(n, rng)) {
            SCOPED_TRACE(testing::Message() << n << " bytes 0x" << std::hex << v);
            const float s = n == 1 ? c_to_float<int8_t>(v)
                            : n == 2 ? c_to_float<int16_t>(v)
                            : n == 3 ? static_cast<float>(static_cast<int32_t>(sign_extend(v, 3)))
                                     : c_to_float<int32_t>(v);
            const float u = n == 1 ? c_to_float<uint8_t>(v)
                            : n == 2 ? c_to_float<uint16_t>(v)
                                     : c_to_float<uint32_t>(v);
            EXPECT_EQ(call("__cast" + width_name(n) + "sFP", le(v, n)).result, float_bytes(s));
            EXPECT_EQ(call("__cast" + width_name(n) + "uFP", le(v, n)).result, float_bytes(u));
        }
}

// One routine per width serves signed and unsigned targets: a value in the
// range of either type must give that type's C conversion.
template <class S, class U>
void expect_float_to_int(float f) {
    const std::string name = "__castFP" + width_name(sizeof(S));
    const Bytes got = call(name, float_bytes(f)).result;
    const double lo = std::numeric_limits<S>::min(), past = -lo;  // past: one above the largest
    if (f > lo - 1 && f < past) {
        EXPECT_EQ(got, le(static_cast<U>(static_cast<S>(f)), sizeof(S))) << name << " " << f;
    } else if (f > -1 && f < 2 * past) {
        EXPECT_EQ(got, le(static_cast<U>(f), sizeof(S))) << name << " " << f;
    }
}

TEST(MathLibTest, FloatToIntegerTruncatesTowardZeroAsC) {
    const float values[] = {0.0f,     -0.0f,     0.9f,       -0.9f,       1.5f,          -1.5f,       127.9f,
                            -128.9f,  -129.0f,   255.9f,     256.0f,      32767.5f,      -32768.7f,   65535.5f,
                            8388607.5f, -8388608.0f, 16777215.0f, 2147483520.0f, -2147483648.0f, 4294967040.0f};
    for (float f : values) {
        expect_float_to_int<int8_t, uint8_t>(f);
        expect_float_to_int<int16_t, uint16_t>(f);
        expect_float_to_int<int32_t, uint32_t>(f);
        // 24 bits: the C conversion to 32 bits of a value within 24-bit range.
        if (f > -8388609.0f && f < 16777216.0f) {
            EXPECT_EQ(call("__castFP24", float_bytes(f)).result, le(static_cast<uint32_t>(static_cast<int32_t>(f)), 3))
                << f;
        }
    }
}

// ---- Stack layout, hand-worked ----

TEST(MathLibTest, OperandsAndResultsLieLittleEndianRightOperandFirst) {
    struct Case {
        const char* name;
        Bytes taken;
        Bytes result;
        int w;  // expected W of a compare routine, -1 for the others
    } const cases[] = {
        // 10000 / 3 = 3333 (0x0D05)
        {"__div16u", {0x03, 0x00, 0x10, 0x27}, {0x05, 0x0D}, -1},
        // -7 % 3 = -1: the remainder has the dividend's sign
        {"__mod08s", {0x03, 0xF9}, {0xFF}, -1},
        // -9 / 2 = -4: the quotient truncates toward zero
        {"__div32s", {0x02, 0x00, 0x00, 0x00, 0xF7, 0xFF, 0xFF, 0xFF}, {0xFC, 0xFF, 0xFF, 0xFF}, -1},
        // 0x123456 * 0x100 keeps the low 3 bytes
        {"__mul24", {0x00, 0x01, 0x00, 0x56, 0x34, 0x12}, {0x00, 0x56, 0x34}, -1},
        // division by zero: the library's all ones and the dividend
        {"__div16s", {0x00, 0x00, 0x39, 0x30}, {0xFF, 0xFF}, -1},
        {"__mod24u", {0x00, 0x00, 0x00, 0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}, -1},
        // -32768 / -1 wraps
        {"__div16s", {0xFF, 0xFF, 0x00, 0x80}, {0x00, 0x80}, -1},
        // 3.5 - 1.0 = 2.5: 1.0 (right) below 3.5 (left)
        {"__subFP", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x60, 0x40}, {0x00, 0x00, 0x20, 0x40}, -1},
        {"__divFP", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x60, 0x40}, {0x00, 0x00, 0x60, 0x40}, -1},
        {"__ltFP", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x60, 0x40}, {}, 0},
        {"__gtFP", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x60, 0x40}, {}, 1},
        // the zero test's 0.0 against -0.0: equal
        {"__eqFP", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, {}, 1},
        // -32768 to float: 0xC7000000
        {"__cast16sFP", {0x00, 0x80}, {0x00, 0x00, 0x00, 0xC7}, -1},
        {"__cast16uFP", {0x00, 0x80}, {0x00, 0x00, 0x00, 0x47}, -1},
        // -2.5 (0xC0200000) truncates to -2
        {"__castFP24", {0x00, 0x00, 0x20, 0xC0}, {0xFE, 0xFF, 0xFF}, -1},
        // NaN converts to 0, the library's choice
        {"__castFP16", {0x00, 0x00, 0xC0, 0x7F}, {0x00, 0x00}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = call(c.name, c.taken);
        EXPECT_EQ(out.result, c.result);
        if (c.w >= 0) {
            EXPECT_EQ(out.w, c.w);
        }
    }
}

// ---- Coverage of the back end's routines ----

class MathLibNamesTest : public BackTest {};

TEST_F(MathLibNamesTest, EveryRoutineTheBackEndDeclaresIsHereOnce) {
    std::set<std::string> names;
    for (const mathlib::Routine& r : mathlib::routines()) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(names.insert(r.name).second);
        EXPECT_TRUE(s_is_math_symbol(sym_lookup_sym(r.name.c_str(), 0)));
        EXPECT_EQ(findRoutine(r.name), &r);
    }
    // All but the register routine "__pow2x16", which the program runner binds.
    EXPECT_EQ(names.size(), static_cast<size_t>(MATH_ROUTINE_COUNT) - 1);
    EXPECT_EQ(findRoutine("__pow2x16"), nullptr);
    EXPECT_EQ(findRoutine("__div08"), nullptr);
    EXPECT_EQ(findRoutine("__mul08"), nullptr);
}

}  // namespace

// ---- The library at fixed data memory ----

namespace {

struct FixedMemory {
    uint8_t mem[0x60] = {};
    mathlib::FixedAccess access() {
        mathlib::FixedAccess a;
        a.read = [this](uint16_t at) { return mem[at]; };
        a.write = [this](uint16_t at, uint8_t v) { mem[at] = v; };
        return a;
    }
    uint32_t get(uint16_t at, int n) const {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | mem[at + i];
        return v;
    }
    void put(uint16_t at, int n, uint32_t v) {
        for (int i = 0; i < n; ++i) mem[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

TEST(FixedMathLib, DivisionLeavesQuotientAndASignFixableRemainder) {
    const mathlib::FixedLayout l;
    struct Case {
        const char* name;
        int n;
        uint32_t x, y, q, r;
    };
    // The signed remainder carries the sign of dividend times divisor; the
    // compiler negates it for a negative divisor, which gives C's result.
    const Case cases[] = {
        {"FXD0808U", 1, 200, 7, 28, 4},         {"FXD0808S", 1, 0xF9, 2, 0xFD, 0xFF},
        {"FXD0808S", 1, 0xF9, 0xFE, 3, 1},      {"FXD0808S", 1, 7, 0xFE, 0xFD, 0xFF},
        {"FXD1616S", 2, 0x8000, 0xFFFF, 0x8000, 0}, {"FXD1616U", 2, 1234, 0, 0xFFFF, 1234},
        {"FXD2424S", 3, 0xFFFFF0, 3, 0xFFFFFB, 0xFFFFFF}, {"FXD3232U", 4, 0xFFFFFFFF, 16, 0x0FFFFFFF, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x) + " / " + std::to_string(c.y));
        FixedMemory m;
        m.put(l.aargb(c.n - 1), c.n, c.x);
        m.put(l.bargb(c.n - 1), c.n, c.y);
        mathlib::FixedAccess a = m.access();
        ASSERT_TRUE(mathlib::runFixedRoutine(c.name, l, a));
        EXPECT_EQ(m.get(l.aargb(c.n - 1), c.n), c.q);
        EXPECT_EQ(m.get(l.remb(c.n - 1), c.n), c.r);
        EXPECT_EQ(m.get(l.bargb(c.n - 1), c.n), c.y) << "the divisor stays";
    }
}

TEST(FixedMathLib, ProductsFloatsAndCompares) {
    const mathlib::FixedLayout l;
    FixedMemory m;
    m.put(l.aargb(1), 2, 0xFFFF);
    m.put(l.bargb(1), 2, 2);
    mathlib::FixedAccess a = m.access();
    ASSERT_TRUE(mathlib::runFixedRoutine("FXM1616U", l, a));
    EXPECT_EQ(m.get(l.aargb(3), 4), 0x1FFFEu);
    m.put(l.aargb(1), 2, 0xFFFE);  // -2
    ASSERT_TRUE(mathlib::runFixedRoutine("FXM1616S", l, a));
    EXPECT_EQ(m.get(l.aargb(3), 4), 0xFFFFFFFCu);
    m.put(l.aargb(3), 4, 0x10000);
    m.put(l.bargb(3), 4, 0x10000);
    ASSERT_TRUE(mathlib::runFixedRoutine("FXM3232", l, a));
    EXPECT_EQ(m.get(l.aargb(7), 4), 0u);
    EXPECT_EQ(m.get(l.aargb(3), 4), 1u);  // the high half of the 64-bit product

    auto put_float = [&](uint16_t at, float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        m.put(at, 4, b);
    };
    put_float(l.aargb(2), 1.5f);
    put_float(l.bargb(2), 2.0f);
    ASSERT_TRUE(mathlib::runFixedRoutine("TALTB32", l, a));
    EXPECT_EQ(a.w, 1);
    ASSERT_TRUE(mathlib::runFixedRoutine("TAEQB32", l, a));
    EXPECT_EQ(a.w, 0);
    ASSERT_TRUE(mathlib::runFixedRoutine("FPM32", l, a));
    EXPECT_EQ(m.get(l.aargb(2), 4), 0x40400000u);  // 3.0
    ASSERT_TRUE(mathlib::runFixedRoutine("INT3216", l, a));
    EXPECT_EQ(m.get(l.aargb(1), 2), 3u);
    m.put(l.aargb(0), 1, 0xFE);
    ASSERT_TRUE(mathlib::runFixedRoutine("FLO0832S", l, a));
    EXPECT_EQ(m.get(l.aargb(2), 4), 0xC0000000u);  // -2.0
    EXPECT_FALSE(mathlib::runFixedRoutine("FXD4848S", l, a));
    EXPECT_EQ(mathlib::fixedRoutineNames().size(), static_cast<size_t>(MATH_ROUTINE_COUNT));
}

}  // namespace
