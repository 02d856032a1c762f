// The 24- and 32-bit shifts: the exact code of the kinds of rule that build
// their own sequences, and every rule on the core model over the counts 0
// to width + 1 and sample values against C, with FSR0 and TBLPTR back at an
// object shifted in place.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class ShiftWideTest : public RuleRunTest {};

TEST_F(ShiftWideTest, RulesEmitTheirSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/shift_wide_worked.txt keyed by the rule and the case's name.
    struct Golden {
        int rule;
        const char* name;  // "-" where the rule has one case
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
        AttribFrame own;
    };
    symbol* a = sym("a");
    const Golden cases[] = {
        {3546, "-", I_SHL24, 0, {{}, slot(4)}, at(a)},
        {3576, "-", I_SHL24A, 0, {{}, slot(4)}, {}},
        {3615, "-", I_SHR32, 16, {loc("c")}, at(a)},
        {3636, "-", I_SHL32A, 0, {{}, loc("a", 2)}, {}},
        {3577, "-", I_SHL24A, 0, {{}, byteValue(8)}, {}},
        {3647, "-", I_SHR32A, 8, {loc("a", 8)}, {}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, tree(c.op, 1, c.count), c.leaves, c.own).ilist)});
    GoldenFile("shift_wide_worked").check(runs);
}

TEST_F(ShiftWideTest, EveryRuleHasItsAction) {
    for (auto [lo, hi] : {std::pair{3538, 3593}, {3596, 3656}})
        for (int rule = lo; rule <= hi; ++rule)
            EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(ShiftWideTest, BrokenCountsAreInternalErrors) {
    EXPECT_DEATH(run(2, 3615, tree(I_SHR32, 1, 8), {loc("c")}, at(sym("a"))), "Internal compiler error");
    EXPECT_DEATH(run(2, 3616, tree(I_SHR32, 1, 16), {loc("c")}, at(sym("a"))), "Internal compiler error");
}

// What counts of the width and more do by design: the builders take the
// count modulo 32, and a constant of the width or more in place changes
// nothing; the sequences that count every pass shift everything out.
int wideBeyond(int rule, unsigned n) {
    const Shape s = shapeOf(rule);
    static const std::set<int> counted = {3546, 3547, 3552, 3553, 3562, 3563, 3568, 3569, 3576, 3580, 3588,
                                          3592, 3604, 3605, 3606, 3610, 3611, 3623, 3624, 3629, 3630, 3636,
                                          3637, 3639, 3641, 3651, 3655};
    if (counted.count(rule)) return static_cast<int>(n);
    if (s.arg[1] == "icnst" && (s.assign || s.lhs == "tmp32")) return -1;
    return static_cast<int>(n % 32);
}

TEST_F(ShiftWideTest, ShortLongShiftsGiveCsResult) { verifyRules(3538, 3593, {}, wideBeyond); }
TEST_F(ShiftWideTest, LongShiftsGiveCsResult) { verifyRules(3596, 3656, {3615, 3616, 3646, 3647}, wideBeyond); }

// <<= 8 through FSR0 or TBLPTR moves whole bytes up the object; the
// pointer ends at byte 0, where the result class says the value is.
TEST_F(ShiftWideTest, LeftShiftBy8ThroughAPointerEndsAtTheObject) {
    for (int rule : {3577, 3581, 3638, 3642}) {
        const Shape s = shapeOf(rule);
        RunResult r = runRule(rule, s, opOf(s.op), 0x12345678, 8);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, cShift(0x12345678, 8, true, s.width)) << rule;
        EXPECT_EQ(r.fsr0, kFsr0) << rule;
        EXPECT_EQ(r.tblptr, kTblptr) << rule;
    }
}

// A value copied from FSR0 or TBLPTR into a destination is read upward:
// the pointer ends past it (at its top byte for rule 3606).
TEST_F(ShiftWideTest, CopiesThroughAPointerStepPastTheValue) {
    for (int rule = 3538; rule <= 3630; ++rule) {
        const Shape s = shapeOf(rule);
        if (s.assign || s.lhs == "tmp32" || rule == 3615 || rule == 3616 || (rule >= 3570 && rule <= 3595)) continue;
        const At from = placeOf(s.arg[0]);
        if (from != At::Fsr0 && from != At::Tbl) continue;
        RunResult r = runRule(rule, s, opOf(s.op), 0x01020304, 3);
        ASSERT_TRUE(r.ok) << r.error;
        const uint32_t step = rule == 3606 ? 3 : static_cast<uint32_t>(s.width);
        EXPECT_EQ(from == At::Fsr0 ? r.fsr0 : r.tblptr, (from == At::Fsr0 ? kFsr0 : kTblptr) + step) << rule;
    }
}

// The byte-move rules take one count each.
TEST_F(ShiftWideTest, RightShiftsByWholeBytes) {
    for (int rule : {3615, 3616, 3646, 3647}) {
        const Shape s = shapeOf(rule);
        const unsigned n = rule == 3615 ? 16 : 8;
        for (uint32_t v : samples(4, rnd_)) {
            RunResult r = runRule(rule, s, opOf(s.op), v, n);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.value, v >> n) << rule;
        }
    }
}

}  // namespace
