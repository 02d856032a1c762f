/*
 * The 8-bit compound registration does nothing and adds no handlers.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTradCompound8Actions() {}

}  // namespace sel::act
