// The bit pattern of a float as the math library stores it (IEEE single,
// least significant byte first in memory).
#pragma once

#include <bit>
#include <cstdint>

inline uint32_t floatPattern(float f) { return std::bit_cast<uint32_t>(f); }
