/*
 * Runs the registration functions of the non-extended build's rule families in sequence.
 */
#include "actions.h"

namespace sel::act {

void registerTraditionalActions() {
    registerTradValueActions();
    registerTradWideMoveActions();
    registerTradArith8Actions();
    registerTradArith16Actions();
    registerTradArithWideActions();
    registerTradFloatCompareActions();
    registerTradCompound8Actions();
    registerTradCompound8DivActions();
    registerTradCompound16FloatActions();
    registerTradCompound24Actions();
    registerTradCompound32Actions();
    // Also binds the wide shifts through registerTradShiftWideActions, so a separate call here
    // would repeat them.
    registerTradShiftActions();
    registerTradCallActions();
}

}  // namespace sel::act
