// The non-extended build's action registry: a rule that runs an extended
// rule's code gets that rule's handlers, called with the extended number;
// a rule of its own gets its own family's code; a rule without code is an
// internal error.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/select/actions/action_support.h"
#include "pcodell_access.h"
#include "compiler/select/actions/actions.h"
#include "compiler/front/diagnostics.h"
#include "grammar_tables.h"

namespace {

using sel::act::extendedHandler;

class TraditionalRegistry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sel::act::registerBuiltActions(); }
};

TEST_F(TraditionalRegistry, SharedRulesAreBoundExactlyWhenTheirExtendedRuleHasAnAction) {
    ASSERT_EQ(sel::PAIRED_RULE_COUNT, 4375);
    std::set<int> missing;
    for (int m : sel::missingActions<pcodell_t>()) missing.insert(m);
    int shared = 0, own = 0;
    for (int n = 1; n <= sel::RULE_COUNT; ++n) {
        int ext = sel::_paired[n];
        bool bound = missing.count(20000 + n) == 0;
        if (ext) {
            ++shared;
            EXPECT_EQ(bound, extendedHandler(2, ext) != nullptr) << "rule " << n << " (extended " << ext << ")";
            for (int pass = 0; pass < 2; ++pass) {
                if (sel::_action_passes[n] & (1 << pass)) {
                    EXPECT_EQ(missing.count(pass * 10000 + n), extendedHandler(pass, ext) ? 0u : 1u) << n;
                }
            }
        } else {
            ++own;
        }
    }
    EXPECT_EQ(shared, 2328);
    EXPECT_EQ(own, 3982 - 2328);
}

// Every rule has its code and every pass-0/1 action the grammar lists is
// bound: no C construct stops a non-extended unit for want of code.
TEST_F(TraditionalRegistry, EveryRuleHasEveryActionTheGrammarLists) {
    std::vector<int> missing = sel::missingActions<pcodell_t>();
    std::string shown;
    for (size_t i = 0; i < missing.size() && i < 20; ++i)
        shown += " pass " + std::to_string(missing[i] / 10000) + " rule " + std::to_string(missing[i] % 10000) + ";";
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing:" << shown;
    int own = 0;
    for (int n = 1; n <= sel::RULE_COUNT; ++n) own += sel::_paired[n] == 0 && (sel::_action_passes[n] & 4);
    EXPECT_EQ(own, 820 + 834);
}

TEST_F(TraditionalRegistry, EveryExtendedRuleHasItsCode) {
    // So every shared rule is bound.
    for (int n = 1; n <= sel::RULE_COUNT; ++n)
        if (sel::_paired[n]) {
            EXPECT_NE(extendedHandler(2, sel::_paired[n]), nullptr) << n;
        }
}

TEST_F(TraditionalRegistry, HandlersLearnTheExtendedNumber) {
    // Rule 538 runs extended rule 433's code; the texts differ by declaration.
    EXPECT_EQ(sel::_paired[538], 433);
    EXPECT_STREQ(sel::act::ruleText(433), sel::_extended_string[433]);
    EXPECT_STRNE(sel::act::ruleText(433), sel::_string[538]);
}

// A rule whose code is taken away, as one a family forgot to bind, is an
// internal error that names the rule: no build leaves a rule without code.
TEST_F(TraditionalRegistry, RuleWithoutCodeIsAnInternalErrorNamingIt) {
    sel::act::wireCompilerHooks();
    const int rule = 3866;
    auto& slot = sel::ActionTables<pcodell_t>::tbl[2][rule];
    const auto bound = slot;
    slot = nullptr;
    pcodell_t node{};
    node.line = 7;
    EXPECT_DEATH(sel::_action_2<pcodell_t>(rule, &node), "no pass-2 action for rule 3866");
    slot = bound;
}

}  // namespace
