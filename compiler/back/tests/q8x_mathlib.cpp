/*
 * Builds two tables of named math routines and runs them on host integers and floats. The first
 * works on byte vectors taken from a software stack, the second on fixed addresses reached through
 * the read and write callbacks of a FixedAccess. In both, an integer operand is assembled from
 * little-endian bytes into 64 bits, and the low bytes of the outcome are stored back. Integer
 * division goes through int_op and float-to-integer conversion through truncate, so the two
 * libraries agree on zero divisors, NaN and saturation. Each table is built on first use and stays
 * constant afterwards.
 */
#include "compiler/back/tests/q8x_mathlib.h"

#include <bit>
#include <cmath>

namespace mathlib {
namespace {

using Bytes = std::vector<uint8_t>;

// n little-endian bytes of `b` from index `at`.
uint64_t get(const Bytes& b, size_t at, int n) {
    // Starts at the highest byte so that each shift makes room for the next lower one: {0x10,
    // 0x27} gives 0x27, then 0x2710. The checked at() throws if the operand bytes are too few.
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}

void put(Bytes& r, uint64_t v, int n) {
    // The caller's vector may still hold old bytes; clearing it makes the result exactly n bytes
    // long.
    r.clear();
    for (int i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Moves the sign bit of an n-byte value up to bit 63, then shifts back arithmetically: 0xF9 with n
// = 1 becomes -7. Bits above the n bytes are dropped. n must be 1 to 8, since n = 0 would shift by
// 64.
int64_t sign_extend(uint64_t v, int n) {
    const int shift = 64 - 8 * n;
    return static_cast<int64_t>(v << shift) >> shift;
}

// The narrowing to uint32_t is required: bit_cast accepts only types of equal size.
float get_float(const Bytes& b, size_t at) { return std::bit_cast<float>(static_cast<uint32_t>(get(b, at, 4))); }

void put_float(Bytes& r, float f) { put(r, std::bit_cast<uint32_t>(f), 4); }

// Truncation toward zero through 64 bits, as the compiler folds constants.
int64_t truncate(float f) {
    if (std::isnan(f)) return 0;
    // The limit is exactly 2^63, one above INT64_MAX. Casting a float outside the 64-bit range is
    // undefined, so these tests, which also catch the infinities, must precede the cast.
    if (f >= 9.2233720368547758e18f) return INT64_MAX;
    if (f <= -9.2233720368547758e18f) return INT64_MIN;
    return static_cast<int64_t>(f);
}

enum class IntOp { Mul, Div, Mod };

// Operands of at most 4 bytes are widened to 64 bits, so no host operation
// overflows; the low n bytes give the target's wrap-around.
uint64_t int_op(IntOp op, bool is_signed, uint64_t l, uint64_t r, int n) {
    // The sign doesn't matter for the low n bytes: with n = 2, 0xFFFF * 2 = 0x1FFFE is cut to
    // 0xFFFE, which is -2 or 65534 depending on how it is read.
    if (op == IntOp::Mul) return l * r;
    // Must come before the host division, which is undefined for zero. The 64-bit all-ones value
    // is cut to n bytes when stored, so n = 2 gives 0xFFFF.
    if (r == 0) return op == IntOp::Div ? ~uint64_t{0} : l;
    if (!is_signed) return op == IntOp::Div ? l / r : l % r;
    // The operands arrive zero-extended and need their sign restored first. For n = 1, 0x80 / 0xFF
    // becomes -128 / -1 = 128, stored as 0x80.
    const int64_t sl = sign_extend(l, n), sr = sign_extend(r, n);
    return static_cast<uint64_t>(op == IntOp::Div ? sl / sr : sl % sr);
}

std::string width_name(int n) { return n == 1 ? "08" : std::to_string(8 * n); }

std::vector<Routine> build() {
    std::vector<Routine> list;
    // The stored closures outlive build(), so they must capture their parameters by value, not by
    // reference to loop variables.
    auto add = [&list](std::string name, int takes, int leaves, bool sets_w, auto fn) {
        list.push_back({std::move(name), takes, leaves, sets_w, fn});
    };

    for (int n = 1; n <= 4; ++n) {
        struct {
            const char* name;
            IntOp op;
        } const ops[] = {{"div", IntOp::Div}, {"mod", IntOp::Mod}};
        for (const auto& o : ops)
            for (bool is_signed : {false, true})
                add("__" + std::string(o.name) + width_name(n) + (is_signed ? "s" : "u"), 2 * n, n, false,
                    [n, op = o.op, is_signed](const Bytes& t, Bytes& r, uint8_t&) {
                        // The left operand starts at byte n, above the right one. {0x02, 0xF9} for
                        // "__mod08s" is -7 % 2 = -1, stored as 0xFF.
                        put(r, int_op(op, is_signed, get(t, n, n), get(t, 0, n), n), n);
                    });
        if (n > 1)
            add("__mul" + width_name(n), 2 * n, n, false, [n](const Bytes& t, Bytes& r, uint8_t&) {
                put(r, int_op(IntOp::Mul, false, get(t, n, n), get(t, 0, n), n), n);
            });

        // Integers beyond 24 significant bits are rounded by the conversion: 16777217 becomes
        // 16777216.0.
        add("__cast" + width_name(n) + "sFP", n, 4, false,
            [n](const Bytes& t, Bytes& r, uint8_t&) { put_float(r, static_cast<float>(sign_extend(get(t, 0, n), n))); });
        add("__cast" + width_name(n) + "uFP", n, 4, false,
            [n](const Bytes& t, Bytes& r, uint8_t&) { put_float(r, static_cast<float>(get(t, 0, n))); });
        // No sign suffix is needed because the low n bytes serve both target types: 300.0 with n =
        // 1 is 0x12C and leaves 0x2C.
        add("__castFP" + width_name(n), 4, n, false, [n](const Bytes& t, Bytes& r, uint8_t&) {
            put(r, static_cast<uint64_t>(truncate(get_float(t, 0))), n);
        });
    }

    // Float operands: the right one at byte 0, the left one at byte 4.
    auto arith = [&add](const char* name, float (*fn)(float, float)) {
        add(name, 8, 4, false, [fn](const Bytes& t, Bytes& r, uint8_t&) { put_float(r, fn(get_float(t, 4), get_float(t, 0))); });
    };
    arith("__addFP", [](float l, float r) { return l + r; });
    arith("__subFP", [](float l, float r) { return l - r; });
    arith("__mulFP", [](float l, float r) { return l * r; });
    arith("__divFP", [](float l, float r) { return l / r; });

    auto compare = [&add](const char* name, bool (*fn)(float, float)) {
        add(name, 8, 0, true, [fn](const Bytes& t, Bytes& r, uint8_t& w) {
            // An empty result matches the `leaves` of 0. A NaN operand makes each of the three
            // relations false, so W becomes 0.
            r.clear();
            w = fn(get_float(t, 4), get_float(t, 0)) ? 1 : 0;
        });
    };
    compare("__ltFP", [](float l, float r) { return l < r; });
    compare("__gtFP", [](float l, float r) { return l > r; });
    compare("__eqFP", [](float l, float r) { return l == r; });
    return list;
}

}  // namespace

// The list never changes after construction, so pointers returned by findRoutine stay valid and
// can be compared for identity.
const std::vector<Routine>& routines() {
    static const std::vector<Routine> list = build();
    return list;
}

const Routine* findRoutine(std::string_view name) {
    for (const Routine& r : routines())
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace mathlib

namespace mathlib {
namespace {

uint64_t read_n(const FixedAccess& a, uint16_t at, int n) {
    uint64_t v = 0;
    // The address sum is an int and is narrowed back to 16 bits, so it wraps past 0xFFFF.
    for (int i = n - 1; i >= 0; --i) v = v << 8 | a.read(static_cast<uint16_t>(at + i));
    return v;
}

void write_n(FixedAccess& a, uint16_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) a.write(static_cast<uint16_t>(at + i), static_cast<uint8_t>(v >> (8 * i)));
}

float read_float(const FixedAccess& a, uint16_t at) {
    return std::bit_cast<float>(static_cast<uint32_t>(read_n(a, at, 4)));
}

void write_float(FixedAccess& a, uint16_t at, float f) { write_n(a, at, std::bit_cast<uint32_t>(f), 4); }

using Fixed = std::function<void(const FixedLayout&, FixedAccess&)>;

std::vector<std::pair<std::string, Fixed>> build_fixed() {
    std::vector<std::pair<std::string, Fixed>> list;
    auto add = [&list](std::string name, Fixed fn) { list.emplace_back(std::move(name), std::move(fn)); };
    for (int n = 1; n <= 4; ++n) {
        std::string w = n == 1 ? "0808" : std::to_string(8 * n) + std::to_string(8 * n);
        for (bool is_signed : {false, true}) {
            std::string sfx = is_signed ? "S" : "U";
            add("FXD" + w + sfx, [n, is_signed](const FixedLayout& l, FixedAccess& a) {
                // Both operands are read before anything is written, because the quotient replaces
                // operand A in place.
                uint64_t x = read_n(a, l.aargb(n - 1), n), y = read_n(a, l.bargb(n - 1), n);
                uint64_t q = int_op(IntOp::Div, is_signed, x, y, n);
                uint64_t r = int_op(IntOp::Mod, is_signed, x, y, n);
                // Turns C's remainder into the convention of this library. 7 / -2 has quotient -3
                // and C remainder 1, stored as 0xFF; -7 / -2 has remainder -1, stored as 1.
                if (is_signed && y != 0 && sign_extend(y, n) < 0) r = 0 - r;
                write_n(a, l.aargb(n - 1), q, n);
                write_n(a, l.remb(n - 1), r, n);
            });
            add("FXM" + w + sfx, [n, is_signed](const FixedLayout& l, FixedAccess& a) {
                uint64_t x = read_n(a, l.aargb(n - 1), n), y = read_n(a, l.bargb(n - 1), n);
                // All 2n bytes are kept, so here signedness matters: 0xFF * 0xFF is 0x0001 signed
                // but 0xFE01 unsigned. Even at n = 4 the product fits in 64 bits; the signed
                // extreme is 2^62.
                uint64_t p = is_signed ? static_cast<uint64_t>(sign_extend(x, n) * sign_extend(y, n)) : x * y;
                write_n(a, l.aargb(2 * n - 1), p, 2 * n);
            });
        }
        std::string bits = n == 1 ? "08" : std::to_string(8 * n);
        add("INT32" + bits, [n](const FixedLayout& l, FixedAccess& a) {
            // The float occupies AARGB2 to AEXP and overlaps the integer, which ends at AARGB0. It
            // is read completely before the first byte is written.
            write_n(a, l.aargb(n - 1), static_cast<uint64_t>(truncate(read_float(a, l.aargb(2)))), n);
        });
        add("FLO" + bits + "32S", [n](const FixedLayout& l, FixedAccess& a) {
            write_float(a, l.aargb(2), static_cast<float>(sign_extend(read_n(a, l.aargb(n - 1), n), n)));
        });
        add("FLO" + bits + "32U", [n](const FixedLayout& l, FixedAccess& a) {
            write_float(a, l.aargb(2), static_cast<float>(read_n(a, l.aargb(n - 1), n)));
        });
    }
    // The same computation as "FXM3232U" under a name without suffix; lookup compares whole names,
    // so the two stay distinct.
    add("FXM3232", [](const FixedLayout& l, FixedAccess& a) {
        write_n(a, l.aargb(7), read_n(a, l.aargb(3), 4) * read_n(a, l.bargb(3), 4), 8);
    });
    auto arith = [&add](const char* name, float (*fn)(float, float)) {
        add(name, [fn](const FixedLayout& l, FixedAccess& a) {
            // A is the left operand and receives the result, so "FPS32" leaves A - B; B is
            // unchanged.
            write_float(a, l.aargb(2), fn(read_float(a, l.aargb(2)), read_float(a, l.bargb(2))));
        });
    };
    arith("FPA32", [](float x, float y) { return x + y; });
    arith("FPS32", [](float x, float y) { return x - y; });
    arith("FPM32", [](float x, float y) { return x * y; });
    arith("FPD32", [](float x, float y) { return x / y; });
    auto compare = [&add](const char* name, bool (*fn)(float, float)) {
        add(name, [fn](const FixedLayout& l, FixedAccess& a) {
            // Only W changes, so the operands can be compared again. With a NaN all five relations
            // give 0, hence "TALEB32" is not the negation of "TAGTB32".
            a.w = fn(read_float(a, l.aargb(2)), read_float(a, l.bargb(2))) ? 1 : 0;
        });
    };
    compare("TALTB32", [](float x, float y) { return x < y; });
    compare("TALEB32", [](float x, float y) { return x <= y; });
    compare("TAGTB32", [](float x, float y) { return x > y; });
    compare("TAGEB32", [](float x, float y) { return x >= y; });
    compare("TAEQB32", [](float x, float y) { return x == y; });
    add("pow2x16", [](const FixedLayout&, FixedAccess& a) {
        // The range test guards the shift, since W can reach 255 and shifting 32 bits that far is
        // undefined. W = 10 gives 0x0400: PRODL 0, PRODH 4.
        uint32_t v = a.w < 16 ? 1u << a.w : 0;
        a.prodl = static_cast<uint8_t>(v);
        a.prodh = static_cast<uint8_t>(v >> 8);
    });
    return list;
}

const std::vector<std::pair<std::string, Fixed>>& fixed_routines() {
    static const auto list = build_fixed();
    return list;
}

}  // namespace

const std::vector<std::string>& fixedRoutineNames() {
    // Derived from the routine table itself, so the names match what runFixedRoutine accepts, in
    // the same order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& r : fixed_routines()) v.push_back(r.first);
        return v;
    }();
    return names;
}

// An unknown name returns false with `access` untouched.
bool runFixedRoutine(std::string_view name, const FixedLayout& layout, FixedAccess& access) {
    for (const auto& r : fixed_routines()) {
        if (r.first != name) continue;
        r.second(layout, access);
        return true;
    }
    return false;
}

}  // namespace mathlib
