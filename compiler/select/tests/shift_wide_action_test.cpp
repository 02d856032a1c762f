// The 24- and 32-bit shifts: the exact code of the kinds of rule that build
// their own sequences, and every rule on the core model over the counts 0
// to width + 1 and sample values against C, with FSR0 and TBLPTR back at an
// object shifted in place.
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class ShiftWideTest : public RuleRunTest {};

TEST_F(ShiftWideTest, RulesEmitTheirSequences) {
    struct Golden {
        int rule;
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
        AttribFrame own;
        Lines expected;
    };
    symbol* a = sym("a");
    const Golden cases[] = {
        {3546, I_SHL24, 0, {{}, slot(4)}, at(a),
         {"<k1>", "<k0>", "movff POSTINC0", "word2 a", "movff POSTINC0", "word2 a + 1", "movff POSTINC0",
          "word2 a + 2", "movf 4, 0, 0", "OC_BZ 7", "bcf STATUS, 0, 0", "rlcf a, 1, 0", "rlcf a + 1, 1, 0",
          "rlcf a + 2, 1, 0", "decf WREG, 0, 0", "OC_BNZ -5"}},
        {3576, I_SHL24A, 0, {{}, slot(4)}, {},
         {"<k1>", "<k0>", "movf 4, 0, 0", "OC_BZ 8", "bcf STATUS, 0, 0", "rlcf POSTINC0, 1, 0", "rlcf POSTINC0, 1, 0",
          "rlcf POSTDEC0, 1, 0", "movf POSTDEC0, 1, 0", "decf WREG, 1, 0", "OC_BNZ -6"}},
        {3615, I_SHR32, 16, {loc("c")}, at(a),
         {"<k0>", "movff c + 2", "word2 a", "movff c + 3", "word2 a + 1", "movlb high( a )", "clrf a + 2, 0",
          "clrf a + 3, 0"}},
        {3636, I_SHL32A, 0, {{}, loc("a", 2)}, {},
         {"<k1>", "<k0>", "movf a + 2, 0, 0", "movwf INDF1, 0", "OC_BZ 11", "bcf STATUS, 0, 0", "rlcf INDF0, 1, 0",
          "movlw 1", "rlcf PLUSW0, 1, 0", "movlw 2", "rlcf PLUSW0, 1, 0", "movlw 3", "rlcf PLUSW0, 1, 0",
          "decf INDF1, 1, 0", "OC_BNZ -9"}},
        {3577, I_SHL24A, 0, {{}, byteValue(8)}, {},
         {"<k1>", "<k0>", "movf INDF0, 0, 0", "clrf POSTINC0, 0", "movff INDF0", "word2 PRODL + 1",
          "movwf POSTINC0, 0", "movff PRODL + 1", "word2 POSTINC0", "subfsr 0, 3"}},
        {3647, I_SHR32A, 8, {loc("a", 8)}, {},
         {"<k0>", "movff a + 9", "word2 a + 8", "movff a + 10", "word2 a + 9", "movff a + 11", "word2 a + 10",
          "clrf a + 11, 0"}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, tree(c.op, 1, c.count), c.leaves, c.own);
        EXPECT_EQ(code(out.ilist), c.expected);
    }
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
