/*
 * Chains the compare and float rule registrations behind one call.
 */
#include "actions.h"
#include "float_compare.h"

namespace sel::act {

void registerTradFloatCompareActions() {
    registerTradCompareActions();
    registerTradFloatActions();
}

}  // namespace sel::act
