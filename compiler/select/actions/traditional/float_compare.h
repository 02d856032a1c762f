// The non-extended build's own compare, condition and floating-point rule
// actions, in two families registered by registerTradFloatCompareActions.
#pragma once

namespace sel::act {

// 8-, 16- and 24-bit compares and tests that the extended grammar does not
// share: stack slots through the frame pointer's views, signed compares of
// banked variables, the access-RAM special locations and the zero tests of
// the math library's operand A.
void registerTradCompareActions();
// Float constants, increments and decrements by 1.0, the four operations and
// the compares, all through the math library's fixed operand bytes.
void registerTradFloatActions();

}  // namespace sel::act
