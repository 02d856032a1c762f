#include "compiler/back/tests/q8x_mathlib.h"

#include <bit>
#include <cmath>

namespace mathlib {
namespace {

using Bytes = std::vector<uint8_t>;

// n little-endian bytes of `b` from index `at`.
uint64_t get(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}

void put(Bytes& r, uint64_t v, int n) {
    r.clear();
    for (int i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int64_t sign_extend(uint64_t v, int n) {
    const int shift = 64 - 8 * n;
    return static_cast<int64_t>(v << shift) >> shift;
}

float get_float(const Bytes& b, size_t at) { return std::bit_cast<float>(static_cast<uint32_t>(get(b, at, 4))); }

void put_float(Bytes& r, float f) { put(r, std::bit_cast<uint32_t>(f), 4); }

// Truncation toward zero through 64 bits, as the compiler folds constants.
int64_t truncate(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 9.2233720368547758e18f) return INT64_MAX;
    if (f <= -9.2233720368547758e18f) return INT64_MIN;
    return static_cast<int64_t>(f);
}

enum class IntOp { Mul, Div, Mod };

// Operands of at most 4 bytes are widened to 64 bits, so no host operation
// overflows; the low n bytes give the target's wrap-around.
uint64_t int_op(IntOp op, bool is_signed, uint64_t l, uint64_t r, int n) {
    if (op == IntOp::Mul) return l * r;
    if (r == 0) return op == IntOp::Div ? ~uint64_t{0} : l;
    if (!is_signed) return op == IntOp::Div ? l / r : l % r;
    const int64_t sl = sign_extend(l, n), sr = sign_extend(r, n);
    return static_cast<uint64_t>(op == IntOp::Div ? sl / sr : sl % sr);
}

std::string width_name(int n) { return n == 1 ? "08" : std::to_string(8 * n); }

std::vector<Routine> build() {
    std::vector<Routine> list;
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
                        put(r, int_op(op, is_signed, get(t, n, n), get(t, 0, n), n), n);
                    });
        if (n > 1)
            add("__mul" + width_name(n), 2 * n, n, false, [n](const Bytes& t, Bytes& r, uint8_t&) {
                put(r, int_op(IntOp::Mul, false, get(t, n, n), get(t, 0, n), n), n);
            });

        add("__cast" + width_name(n) + "sFP", n, 4, false,
            [n](const Bytes& t, Bytes& r, uint8_t&) { put_float(r, static_cast<float>(sign_extend(get(t, 0, n), n))); });
        add("__cast" + width_name(n) + "uFP", n, 4, false,
            [n](const Bytes& t, Bytes& r, uint8_t&) { put_float(r, static_cast<float>(get(t, 0, n))); });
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
