// Test-only native stand-ins for the math-library routines that compiled
// programs call: what each routine does to its stacked operands, computed on
// the host so a core model can run a CALL to one of them in a single step.
//
// The operands lie on the software stack little-endian, the
// right operand pushed first and the left operand above it; the routine
// removes `takes` bytes and leaves `leaves` bytes (its result) in their
// place. Division and modulus compute left op right; multiplication keeps
// the low bytes of the product, so one routine serves signed and unsigned.
// The compare routines leave nothing and set W to exactly 1 or 0.
//
// Floats are IEEE-754 single precision, the bit pattern the compiler writes
// for float literals, computed with the host's float arithmetic
// (round to nearest even).
//
// Choices of this library where C leaves the result open:
// - division by zero: the quotient is all ones (-1 when signed), the
//   remainder is the dividend, signed or unsigned;
// - the most negative value divided by -1 wraps to itself, remainder 0;
// - float to integer truncates toward zero and keeps the low bytes of the
//   64-bit truncation (so a value in the range of either the signed or the
//   unsigned target type gives the C result); NaN gives 0 and values beyond
//   the 64-bit range saturate first, as the compiler's constant folding does.
//
// "__pow2x16" is not here: it works on registers only (count in W,
// 1 << count in PRODH:PRODL), so the program runner binds it itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mathlib {

struct Routine {
    std::string name;
    int takes;
    int leaves;
    bool setsW;
    // taken: the bytes removed from the software stack top, lowest address first (the right
    // operand first, the left operand above it); result: `leaves` bytes to store at the new stack
    // top, least significant first; w: W for the compare routines
    std::function<void(const std::vector<uint8_t>& taken, std::vector<uint8_t>& result, uint8_t& w)> compute;
};

const std::vector<Routine>& routines();
const Routine* findRoutine(std::string_view name);  // nullptr when unknown

}  // namespace mathlib

namespace mathlib {

// The non-extended build's library: operands and results in fixed bytes of
// access RAM. In increasing addresses the A block is AARGB7 .. AARGB0, AEXP
// and the B block BARGB3 .. BARGB0, BEXP; REMBk is AARGB(4+k). An n-byte
// value at a byte lies least significant first at it and the n-1 bytes
// above it: operand A of width n at AARGB(n-1), B at BARGB(n-1), a
// remainder at REMB(n-1), a 2n-byte product at AARGB(2n-1); floats at
// AARGB2 and BARGB2.
//
// Choices where C leaves the result open are those of the stack library
// above. A signed remainder carries the sign of the dividend times the sign
// of the divisor: the compiler negates it after the call when the divisor
// is negative, which gives C's remainder. The compare routines leave 1 in W
// when the relation holds and 0 when not; "pow2x16" leaves 1 << W (0 from
// 16 on) in PRODH:PRODL. The division routines keep FSR0, FSR2, TBLPTR and
// TABLAT (they touch nothing but the blocks).
struct FixedLayout {
    uint16_t aargb7 = 0x040;  // AARGB0 at +7, AEXP at +8
    uint16_t bargb3 = 0x04A;  // BARGB0 at +3, BEXP at +4
    uint16_t aargb(int k) const { return static_cast<uint16_t>(aargb7 + 7 - k); }
    uint16_t bargb(int k) const { return static_cast<uint16_t>(bargb3 + 3 - k); }
    uint16_t remb(int k) const { return aargb(4 + k); }
};

// What a routine works on.
struct FixedAccess {
    std::function<uint8_t(uint16_t)> read;
    std::function<void(uint16_t, uint8_t)> write;
    uint8_t w = 0;
    uint8_t prodl = 0, prodh = 0;
};

// Every routine name of the library, as the compiler calls them.
const std::vector<std::string>& fixedRoutineNames();
// Runs the routine of that name; false when there is none.
bool runFixedRoutine(std::string_view name, const FixedLayout& layout, FixedAccess& access);

}  // namespace mathlib
