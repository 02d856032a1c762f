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
