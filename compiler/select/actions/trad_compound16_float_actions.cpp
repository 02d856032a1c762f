/*
 * Gives the 16-bit and floating-point compound family a registration that binds nothing.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTradCompound16FloatActions() {}

}  // namespace sel::act
