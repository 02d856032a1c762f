// The rule actions of the selector over the compiler's trees. The grammar
// families register theirs by rule number (sel_actions.h). The families
// here are compiled into both compilers: the non-extended grammar runs
// their code for the rules it pairs with extended ones. Families only one
// build has are declared in extended/actions.h and traditional/actions.h.
#pragma once

namespace sel {

void register_gen18_main_actions();
void register_gen18_assign_actions();

namespace act {
// The pass-0 and pass-1 actions of the whole grammar.
void registerInheritedActions();
void registerMove8Actions();
void registerCallActions();
void registerMemberActions();
// Conditions, jumps, logical operators and the 8-bit compares.
void registerConditionActions();
void registerPointerActions();
void registerConversionActions();
void registerArith8Actions();
void registerArith16Actions();
void registerCompound8Actions();
// Byte multiply, divide and modulus by the hardware multiplier or in W.
void registerMul8Actions();
// 16-bit add, and, or and xor with an operand in W, and their low byte.
void registerArith16WActions();
// 16-bit subtraction into RAM or a stack slot.
void registerSub16Actions();
// 16-bit multiplication and division by constants.
void registerMulDiv16Actions();
// 16-bit increments and decrements.
void registerStep16Actions();
void registerCompoundMul8Actions();
void registerCompound16Actions();
void registerCompoundWideActions();
void registerSwitchActions();
void registerBitfieldActions();
void registerBitmaskActions();
// The 16-, 24- and 32-bit compares.
void registerCompare16Actions();
void registerCompareWideActions();
void registerMove16Actions();
void registerMoveWideActions();
void registerArith24Actions();
void registerArith32Actions();
// Shifts, shift assignments and complements of every width.
void registerShift8Actions();
void registerShift16Actions();
void registerShift16AssignActions();
void registerShiftWideActions();
void registerComplementActions();
// Points the reducer's and the statement loop's hooks at the front and
// back ends.
void wireCompilerHooks();
// Every action built so far, once per process.
void registerBuiltActions();
}  // namespace act

}  // namespace sel
