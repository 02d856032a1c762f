// The extended build's own rule actions: the families whose rules the
// non-extended grammar never pairs with its own, so that only the extended
// compiler holds their code.
#pragma once

namespace sel::act {

// Every extended-only family (none in the non-extended build).
void registerExtendedActions();

// Loads of a library routine's arguments onto the software stack.
void registerLibraryArgumentLoads();
// 16-bit add, and, or and xor into a software-stack slot.
void registerArith16StackActions();
// Integer library arithmetic and floating point: calls of math routines.
void registerLibraryArithmetic();
void registerFloatActions();
// 16-bit shifts into a software-stack slot.
void registerShift16StackActions();

}  // namespace sel::act
