// The families of the non-extended build's value classes, statements and
// 8- and 16-bit moves, each registering its own rules.
#pragma once

namespace sel::act {

// 8- and 16-bit assignments whose source or destination is a stack slot.
void registerTradValueMoveActions();

}  // namespace sel::act
