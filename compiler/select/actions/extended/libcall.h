// The sequences around a math-library call that the integer library rules
// and the floating-point rules share: a routine takes its operands from the
// top of the software stack (the right operand pushed first, the left one on
// top of it) and leaves its result there in their place.
#pragma once

#include "actions/action_support.h"

namespace sel::act::lib {

// Where the target of an assigning library operation lives.
enum class Target {
    Ram,    // pram8, pram16: symbol and offset in kid 0's frame
    Stack,  // pstk_i: the slot [k], k the low byte of kid 0's offset
    Fsr0,   // the bytes at FSR0, which kid 0's code has loaded
    Tbl,    // the program-memory bytes at TBLPTR, which kid 0's code has loaded
};

// Pushes the target's n bytes, low byte first. FSR0 and TBLPTR end on the
// target's last byte.
void pushTarget(Code& c, Target t, const Frame& x, int n);
// Pops the n-byte result from the top of the stack into the target, high
// byte first. FSR0 and TBLPTR end on the target's first byte again.
void popIntoTarget(Code& c, Target t, const Frame& x, int n);
void call(Code& c, symbol* routine);

// x = x op r for a target of n bytes: kid 1 has pushed r. The code order,
// the push, the call, the pop and the own frame (the target's location for
// RAM and stack targets) are those of every assigning library rule.
void assign(pcodell_t* p, Target t, int n, symbol* routine);

}  // namespace sel::act::lib
