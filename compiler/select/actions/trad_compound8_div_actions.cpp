/*
 * Keeps a separate entry point for 8-bit compound division, which binds no rules.
 */
#include "trad_actions.h"

namespace sel::act {

void registerTradCompound8DivActions() {}

}  // namespace sel::act
