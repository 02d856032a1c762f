#include "trad_actions.h"
#include "trad_float_compare.h"

namespace sel::act {

void registerTradFloatCompareActions() {
    registerTradCompareActions();
    registerTradFloatActions();
}

}  // namespace sel::act
