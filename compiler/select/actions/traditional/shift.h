// The shift and complement families of the non-extended build, beyond the
// byte rules that registerTradShiftActions binds itself.
#pragma once

namespace sel::act {

// 16-, 24- and 32-bit shifts and shift assignments, and the 16-bit
// complement of a stack slot.
void registerTradShiftWideActions();

}  // namespace sel::act
