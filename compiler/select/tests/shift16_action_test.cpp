// The 16-bit shifts into a RAM destination: the exact code of each kind of
// rule against the leaves' code markers, and every rule on the core model
// over the counts it takes (0 to 17) and sample values, against C.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16RamTest : public RuleRunTest {};

// The set-up of each hand-picked case; its code is the line of
// golden/shift16_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    int op;
    int32_t count;
    std::vector<Leaf> leaves;
    AttribFrame own;
};

TEST_F(Shift16RamTest, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    symbol* b = sym("b");
    const Golden cases[] = {
        {2982, "-", I_SHL16, 0, {loc("c"), {}}, at(a)},
        {2985, "-", I_SHL16, 0, {loc("c"), {}}, at(b)},
        {2987, "-", I_SHL16, 0, {{}}, {}},
        {2996, "-", I_SHL16, 7, {loc("a")}, at(a)},
        {3005, "-", I_SHL16, 9, {loc("b")}, at(b)},
        {3017, "-", I_SHL16, 11, {loc("c")}, at(b)},
        {3048, "-", I_SHL16, 12, {{}}, at(a)},
        {3194, "-", I_SHL16, 0, {slot(4), {}}, at(a)},
        {3199, "-", I_SHL16, 4, {slot(4)}, at(a)},
        {3229, "-", I_SHL16, 200, {slot(4)}, at(b)},
        {3232, "byteValue(300)", I_SHR16, 0, {loc("a"), byteValue(300)}, at(a)},
        {3232, "byteValue(0)", I_SHR16, 0, {loc("a"), byteValue(0)}, at(a)},
        {3239, "-", I_SHR16, 7, {loc("a")}, at(a)},
        {3259, "-", I_SHR16, 12, {loc("a")}, at(a)},
        {3434, "-", I_SHR16, 8, {slot(4)}, at(a)},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        AttribFrame out = run(2, c.rule, tree(c.op, 1, c.count, I_CNST16), c.leaves, c.own);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        EXPECT_EQ(out.sym, c.own.sym) << "the destination is kept: rule " << c.rule << " " << c.name;
    }
    GoldenFile("shift16_worked").check(runs);
}

TEST_F(Shift16RamTest, EveryRuleHasItsAction) {
    for (auto [lo, hi] : {std::pair{2982, 3049}, {3194, 3229}, {3230, 3282}, {3425, 3460}})
        for (int rule = lo; rule <= hi; ++rule)
            EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(Shift16RamTest, BrokenCountsAreInternalErrors) {
    for (auto [rule, count] : {std::pair{2990, 2}, {3042, 17}, {3211, 15}, {3260, 11}, {3442, 3}})
        EXPECT_DEATH(run(2, rule, tree(I_SHL16, 1, count), {slot(4)}, at(sym("a"))), "Internal compiler error")
            << rule;
    EXPECT_DEATH(run(2, 2986, tree(I_SHL16, 2, 0, I_CNST16), {{}}, at(sym("a"))), "Internal compiler error");
}

// The library routine of rule 2987 is not on the model.
TEST_F(Shift16RamTest, LeftShiftsGiveCsResult) { verifyRules(2982, 3049, {2987}); }
TEST_F(Shift16RamTest, LeftShiftsOfStackSlotsGiveCsResult) { verifyRules(3194, 3229); }
TEST_F(Shift16RamTest, RightShiftsAreLogical) {
    verifyRules(3230, 3282);
    verifyRules(3425, 3460);
}

}  // namespace
