// Test-only arithmetic of the math-library routines that compiled code
// calls by name, for the core model to run in place of library code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mathlib {

struct Routine {
    std::string name;
    int takes;   // bytes removed from the software stack's top
    int leaves;  // bytes left at the new stack top
    bool setsW;
    // taken: the bytes removed from the stack top, lowest address first (right operand first,
    // left operand above it); result: `leaves` bytes to store at the new stack top; w: W for compares
    std::function<void(const std::vector<uint8_t>& taken, std::vector<uint8_t>& result, uint8_t& w)> compute;
};

const std::vector<Routine>& routines();
const Routine* findRoutine(std::string_view name);  // nullptr when unknown

}  // namespace mathlib
