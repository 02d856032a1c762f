/*
 * Gathers five registration calls into one entry point; it holds no state itself.
 */
#include "actions.h"

namespace sel::act {

void registerExtendedActions() {
    registerLibraryArgumentLoads();
    registerArith16StackActions();
    registerLibraryArithmetic();
    registerFloatActions();
    registerShift16StackActions();
}

}  // namespace sel::act
