// The parts of the non-extended build's members, calls and bit-fields
// family that live in files of their own.
#pragma once

namespace sel::act {

// Bit-fields, single-bit masks, their branches and the 24-bit switch.
void registerTradCallBitfieldActions();

}  // namespace sel::act
