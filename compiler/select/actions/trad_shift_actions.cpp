#include "trad_actions.h"

namespace sel::act {

void registerTradShiftActions() {}

}  // namespace sel::act
