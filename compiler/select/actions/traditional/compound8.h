// What the non-extended build's byte compound assignments share: where the
// right operand of an operation with W comes from, how it is brought into
// W, and the table lookup of a family's row.
#pragma once

#include <cstddef>

#include "actions/action_support.h"

namespace sel::act::c8 {

constexpr const char* kPart = "trad-arith-assign8.grm";

// Where the right operand lies.
enum class Src {
    W,       // in W already (its code put it there)
    Access,  // access RAM (s8ram8, v8ram8)
    Banked,  // any RAM (v8ram16)
    Stk0,    // the stack slot at offset 0
    Stk,     // the stack slot at the kid's offset
    Fsr0,    // the byte FSR0 points to
    Tblptr,  // the program-memory byte at TBLPTR
    Barg,    // in the library's operand B already
};

// The right operand of leaf k into W; nothing for one in W already.
void loadW(Code& c, Src at, const Frame& k);

template <typename Row, std::size_t N>
const Row& rowOf(const Row (&table)[N], int rule) {
    return tableRow(table, rule, kPart);
}

// The bit number of a byte with one bit set, -1 for any other byte.
inline int bitNumber(uint8_t v) { return ::log2(static_cast<uint32_t>(v)); }

// The byte constant of the node's right operand.
uint8_t rightConstant(const pcodell_t* p);

// Multiplication and signed division (the rest of the byte compound
// assignments, registered by registerTradCompound8Actions).
void registerMulDiv();

}  // namespace sel::act::c8
