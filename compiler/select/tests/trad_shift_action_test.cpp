// Shifts and complements of the non-extended build: every own rule of the
// section has its code.
#include <gtest/gtest.h>

#include "action_fixture.h"
#include "grammar_tables.h"

namespace {

TEST(TradShiftRegistry, EveryOwnRuleOfTheSectionHasItsActions) {
    sel::act::registerBuiltActions();
    int own = 0;
    for (int n = 3065; n <= 3480; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++own;
        for (int pass = 0; pass < 3; ++pass) {
            const bool needed = pass == 2 || (sel::_action_passes[n] & (1 << pass));
            if (needed) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
        }
    }
    EXPECT_EQ(own, 88);
    // The two in-place 16-bit rules hand their destination to kid 0 first.
    EXPECT_NE(sel::_action_passes[3214] & 1, 0);
    EXPECT_NE(sel::_action_passes[3277] & 1, 0);
}

}  // namespace
