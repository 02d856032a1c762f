/*
 * Defines the wide-arithmetic registration hook with an empty body; calling it binds no rules.
 */
#include "action_support.h"
#include "stack_slot.h"
#include "trad_actions.h"

namespace sel::act {

void registerTradArithWideActions() {}

}  // namespace sel::act
