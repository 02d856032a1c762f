#include "trad_actions.h"

namespace sel::act {

void registerTradCallActions() {}

}  // namespace sel::act
