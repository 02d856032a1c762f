// <<= and >>= on 16-bit objects: the exact code of each kind of rule, and
// every rule on the core model over the counts 0 to 17 and sample values
// against C, with FSR0 and TBLPTR back at the object.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16AssignTest : public RuleRunTest {};

TEST_F(Shift16AssignTest, RulesEmitTheirSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/shift16_assign_worked.txt keyed by the rule and the case's name.
    struct Golden {
        int rule;
        const char* name;  // "-" where the rule has one case
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
    };
    const Golden cases[] = {
        {3464, "-", I_SHL16A, 0, {loc("c"), byteValue(8)}},
        {3462, "-", I_SHL16A, 0, {loc("a"), byteValue(0)}},
        {3495, "-", I_SHR16A, 0, {loc("c"), byteValue(8)}},
        {3494, "-", I_SHR16A, 8, {loc("c")}},
        {3490, "-", I_SHR16A, 8, {loc("a")}},
        {3493, "-", I_SHR16A, 1, {loc("c")}},
        {3465, "-", I_SHL16A, 0, {{}, loc("a", 2)}},
        {3471, "-", I_SHL16A, 0, {slot(4), {}}},
        {3479, "-", I_SHL16A, 7, {slot(4)}},
        {3480, "-", I_SHL16A, 8, {slot(4)}},
        {3519, "-", I_SHR16A, 99, {slot(4)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, tree(c.op, 1, c.count), c.leaves).ilist)});
    GoldenFile("shift16_assign_worked").check(runs);
}

TEST_F(Shift16AssignTest, ResultNamesTheObject) {
    AttribFrame out = run(2, 3463, tree(I_SHL16A), {loc("c", 2), {}});
    EXPECT_EQ(out.sym, sym("c"));
    EXPECT_EQ(out.offset, 2);
    out = run(2, 3510, tree(I_SHR16A, 1, 7), {slot(6)});
    EXPECT_EQ(out.offset, 6);
}

TEST_F(Shift16AssignTest, EveryRuleHasItsAction) {
    for (int rule = 3461; rule <= 3519; ++rule) EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(Shift16AssignTest, BrokenCountsAreInternalErrors) {
    for (auto [rule, count] : {std::pair{3473, 2}, {3488, 15}, {3507, 3}, {3519, 0}})
        EXPECT_DEATH(run(2, rule, tree(I_SHL16A, 1, count), {slot(4)}), "Internal compiler error") << rule;
}

// A right shift by a count in W or in memory takes the count modulo 16.
int rightByCountModulo16(int rule, unsigned n) {
    for (int r : {3489, 3492, 3496, 3497, 3499, 3500})
        if (r == rule) return static_cast<int>(n % 16);
    return static_cast<int>(n);
}

TEST_F(Shift16AssignTest, EveryRuleGivesCsResult) { verifyRules(3461, 3519, {}, rightByCountModulo16); }

}  // namespace
