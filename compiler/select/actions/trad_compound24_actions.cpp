/*
 * The 24-bit compound family's registration has no effect when called.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTradCompound24Actions() {}

}  // namespace sel::act
