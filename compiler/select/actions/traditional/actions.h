// The non-extended build's own rule actions: the rules of its grammar whose
// code differs from the extended grammar's. Each family registers its
// handlers by the non-extended rule numbers (bindOwnRules); the shared
// rules reach the extended families through bindPairedRules.
#pragma once

namespace sel::act {

// Every own action built so far (empty in the extended build).
void registerTraditionalActions();

// Value classes, chain rules, statements, constants, 8- and 16-bit moves.
void registerTradValueActions();
// 24-bit, 32-bit and block moves, conversions, 16-bit increments and
// decrements, pointers and indirection.
void registerTradWideMoveActions();
// 8-bit arithmetic.
void registerTradArith8Actions();
// 16-bit addition, bitwise operations, subtraction, multiplication,
// division and modulus.
void registerTradArith16Actions();
// 24- and 32-bit arithmetic.
void registerTradArithWideActions();
// Floating point, branches, conditions and compares.
void registerTradFloatCompareActions();

// 8-bit compound addition, bitwise operations, subtraction,
// multiplication and signed division.
void registerTradCompound8Actions();
// 8-bit compound unsigned division and modulus.
void registerTradCompound8DivActions();
// 16-bit and floating-point compound assignment.
void registerTradCompound16FloatActions();
// 24-bit compound assignment.
void registerTradCompound24Actions();
// 32-bit compound assignment.
void registerTradCompound32Actions();
// Shifts and complements.
void registerTradShiftActions();
// Members, calls, arguments, returns, bit-fields, bit masks and switch.
void registerTradCallActions();

}  // namespace sel::act
