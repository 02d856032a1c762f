// The families registerTradWideMoveActions binds besides the wide moves.
#pragma once

namespace sel::act {

// Narrowing conversions of stack and special-location values, and the
// conversions between integers and floats through the math library.
void registerTradConversionActions();
// 16-bit increments and decrements.
void registerTradStep16Actions();
// Stack-variable addresses and indirection through them.
void registerTradPointerActions();

}  // namespace sel::act
