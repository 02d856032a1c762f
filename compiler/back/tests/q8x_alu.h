// Status flags of the Q8X core and the arithmetic that sets them, shared by
// the test-only core models (code lists and linked images).
#pragma once

#include <cstdint>

namespace q8x {

enum StatusFlag : uint8_t { kC = 0x01, kDC = 0x02, kZ = 0x04, kOV = 0x08, kN = 0x10 };

inline void setFlag(uint8_t& status, StatusFlag f, bool on) {
    status = static_cast<uint8_t>(on ? status | f : status & ~f);
}

// Z and N from a result, as the logic and move instructions set them.
inline void setZN(uint8_t& status, uint8_t v) {
    setFlag(status, kZ, v == 0);
    setFlag(status, kN, (v & 0x80) != 0);
}

// a + b + carry with C, DC, Z, OV and N set from it. Subtraction is a + ~b
// + carry, so C means "no borrow" as on the core.
inline uint8_t addWithFlags(uint8_t& status, uint8_t a, uint8_t b, int carry) {
    unsigned r = a + b + static_cast<unsigned>(carry);
    uint8_t res = static_cast<uint8_t>(r);
    setFlag(status, kC, r > 0xFF);
    setFlag(status, kDC, (a & 0xF) + (b & 0xF) + carry > 0xF);
    setFlag(status, kOV, (~(a ^ b) & (a ^ res) & 0x80) != 0);
    setZN(status, res);
    return res;
}

}  // namespace q8x
