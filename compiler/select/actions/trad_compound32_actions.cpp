/*
 * Calling the 32-bit compound registration leaves the rule bindings as they were.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTradCompound32Actions() {}

}  // namespace sel::act
