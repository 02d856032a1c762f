// The 16-bit shifts into a stack slot: the exact code of each kind of
// source against the leaves' code markers, and every rule on the core model
// over the counts it takes and sample values, against C.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16StackTest : public RuleRunTest {};

TEST_F(Shift16StackTest, RulesEmitTheirSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/shift16_stack_worked.txt keyed by the rule and the case's name.
    struct Golden {
        int rule;
        const char* name;  // "-" where the rule has one case
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
    };
    const Golden cases[] = {
        {3050, "-", I_SHL16, 0, {slot(4), {}}},
        {3051, "-", I_SHL16, 0, {{}, {}}},
        {3056, "-", I_SHL16, 7, {{}}},
        {3069, "-", I_SHL16, 4, {slot(16)}},
        {3106, "-", I_SHL16, 9, {{}}},
        {3117, "-", I_SHL16, 4, {{}}},
        {3136, "-", I_SHL16, 7, {{}}},
        {3193, "-", I_SHL16, 16, {loc("c")}},
        {3290, "-", I_SHR16, 2, {{}}},
        {3335, "-", I_SHR16, 7, {{}}},
        {3352, "-", I_SHR16, 8, {{}}},
        {3416, "-", I_SHR16, 8, {loc("c")}},
        {3054, "-", I_SHL16, 0, {konst(0x1234), {}}},
        {3353, "-", I_SHR16, 9, {{}}},
        {3370, "-", I_SHR16, 10, {{}}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, tree(c.op, 1, c.count), c.leaves, at(nullptr, 16)).ilist)});
    GoldenFile("shift16_stack_worked").check(runs);
}

TEST_F(Shift16StackTest, EveryRuleHasItsAction) {
    for (auto [lo, hi] : {std::pair{3050, 3193}, {3283, 3424}})
        for (int rule = lo; rule <= hi; ++rule)
            EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(Shift16StackTest, BrokenConditionsAreInternalErrors) {
    for (auto [rule, count] : {std::pair{3066, 2}, {3081, 15}, {3296, 7}, {3065, 9}, {3400, 1}})
        EXPECT_DEATH(run(2, rule, tree(I_SHL16, 1, count), {slot(4)}, at(nullptr, 16)), "Internal compiler error")
            << rule;
    EXPECT_DEATH(run(2, 3054, tree(I_SHL16), {floatBits(0x3F800000), {}}, at(nullptr, 16)),
                 "Internal compiler error");
}

TEST_F(Shift16StackTest, LeftShiftsGiveCsResult) { verifyRules(3050, 3193); }
TEST_F(Shift16StackTest, RightShiftsAreLogical) { verifyRules(3283, 3424); }

// A source read through FSR0 or TBLPTR leaves the pointer at its low byte,
// except that the right shifts by 8 to 15 read the high byte alone and stop
// there.
TEST_F(Shift16StackTest, PointerSourcesLeaveThePointerWhereItWas) {
    for (int base : {3114, 3130, 3345, 3361}) {
        const bool fsr0 = base == 3114 || base == 3345;
        const bool right = base >= 3345;
        for (int n = 1; n <= 16; ++n) {
            const int rule = base + n - 1;
            const Shape s = shapeOf(rule);
            RunResult r = runRule(rule, s, opOf(s.op), 0xBEEF, static_cast<unsigned>(n));
            ASSERT_TRUE(r.ok) << r.error;
            const uint32_t step = right && n >= 8 && n <= 15 ? 1 : 0;
            EXPECT_EQ(fsr0 ? r.fsr0 : r.tblptr, (fsr0 ? kFsr0 : kTblptr) + step) << rule;
        }
    }
}

// A stack-slot source that is the destination slot itself is shifted there.
TEST_F(Shift16StackTest, SourceInTheDestinationSlot) {
    for (int rule : {3082, 3085, 3086, 3088, 3089, 3313, 3316, 3319}) {
        const Shape s = shapeOf(rule);
        const unsigned n = static_cast<unsigned>(rule - (s.left ? 3082 : 3313) + 1);
        resetMachine();
        sim_->put(kFsr2 + kOwnSlot, 2, 0x8421);
        AttribFrame out = runWith(rule, tree(opOf(s.op), 1, static_cast<int32_t>(n)), {slot(kOwnSlot)}, {nullptr},
                                  at(nullptr, kOwnSlot));
        ASSERT_TRUE(sim_->run(out.ilist).ok);
        EXPECT_EQ(destinationValue(At::Stack, 2), cShift(0x8421, n, s.left, 2)) << rule;
    }
}

}  // namespace
