/*
 * Calls six family registrations in a fixed sequence; each family binds its own handlers, so this
 * function holds no rule numbers.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTraditionalActions() {
    registerTradValueActions();
    registerTradWideMoveActions();
    registerTradArith8Actions();
    registerTradArith16Actions();
    // Binds nothing, because its body is empty.
    registerTradArithWideActions();
    registerTradFloatCompareActions();
}

}  // namespace sel::act
