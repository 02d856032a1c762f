// Placeholder holding only the 16-bit multiplication until the full set of
// routines is written.
#include "compiler/back/tests/q8x_mathlib.h"

namespace mathlib {

const std::vector<Routine>& routines() {
    static const std::vector<Routine> all = {
        {"__mul16", 4, 2, false,
         [](const std::vector<uint8_t>& taken, std::vector<uint8_t>& result, uint8_t&) {
             unsigned right = taken[0] | taken[1] << 8, left = taken[2] | taken[3] << 8;
             unsigned p = left * right;
             result = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)};
         }},
    };
    return all;
}

const Routine* findRoutine(std::string_view name) {
    for (const Routine& r : routines())
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace mathlib
