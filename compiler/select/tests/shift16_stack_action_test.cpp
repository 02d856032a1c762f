// The 16-bit shifts into a stack slot: the exact code of each kind of
// source against the leaves' code markers, and every rule on the core model
// over the counts it takes and sample values, against C.
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16StackTest : public RuleRunTest {};

TEST_F(Shift16StackTest, RulesEmitTheirSequences) {
    struct Golden {
        int rule;
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
        Lines expected;
    };
    const Golden cases[] = {
        {3050, I_SHL16, 0, {slot(4), {}},
         {"<k0>", "<k1>", "movss 4", "word2 16", "movss 5", "word2 17", "OC_BRANCH 4", "bcf STATUS, 0, 0", "rlcf 16, 1, 0",
          "rlcf 17, 1, 0", "decf WREG, 0, 0", "OC_BNN -4"}},
        {3051, I_SHL16, 0, {{}, {}},
         {"<k0>", "<k1>", "movwf PRODL, 0", "subfsr 1, 1", "movf POSTDEC1, 0, 0", "movwf 17, 0", "movf INDF1, 0, 0",
          "movwf 16, 0", "OC_BRANCH 4", "bcf STATUS, 0, 0", "rlcf 16, 1, 0", "rlcf 17, 1, 0", "decf PRODL, 1, 0",
          "OC_BNN -4"}},
        {3056, I_SHL16, 7, {{}},
         {"<k0>", "bcf STATUS, 0, 0", "rrcf WREG, 0, 0", "movwf 17, 0", "clrf 16, 0", "OC_BNC 2", "bsf 16, 7, 0"}},
        {3069, I_SHL16, 4, {slot(16)},
         {"<k0>", "movlw 4", "bcf STATUS, 0, 0", "rlcf 16, 1, 0", "rlcf 17, 1, 0", "decf WREG, 0, 0", "OC_BNZ -4"}},
        {3106, I_SHL16, 9, {{}}, {"<k0>", "subfsr 1, 2", "rlncf INDF1, 0, 0", "andlw 254", "movwf 17, 0", "clrf 16, 0"}},
        {3117, I_SHL16, 4, {{}},
         {"<k0>", "swapf PREINC0, 0, 0", "andlw 240", "movwf 17, 0", "subfsr 0, 1", "swapf INDF0, 0, 0", "andlw 15",
          "iorwf 17, 1, 0", "swapf INDF0, 0, 0", "andlw 240", "movwf 16, 0"}},
        {3136, I_SHL16, 7, {{}},
         {"<k0>", "tblrdpreinc", "rrcf TABLAT, 0, 0", "tblrdpostdec", "tblrd", "rrcf TABLAT, 0, 0", "movwf 17, 0",
          "clrf 16, 0", "OC_BNC 2", "bsf 16, 7, 0"}},
        {3193, I_SHL16, 16, {loc("c")}, {"<k0>", "clrf 16, 0", "clrf 17, 0"}},
        {3290, I_SHR16, 2, {{}},
         {"<k0>", "clrf 17, 0", "andlw 252", "movwf 16, 0", "rrncf 16, 1, 0", "rrncf 16, 1, 0"}},
        {3335, I_SHR16, 7, {{}},
         {"<k0>", "subfsr 1, 1", "movlw 255", "rlcf PLUSW1, 0, 0", "rlcf INDF1, 0, 0", "movwf 16, 0", "clrf 17, 0",
          "OC_BTFBC POSTDEC1+0, 7, 0 --> 2", "bsf 17, 0, 0"}},
        {3352, I_SHR16, 8, {{}}, {"<k0>", "movf PREINC0, 0, 0", "movwf 16, 0", "clrf 17, 0"}},
        {3416, I_SHR16, 8, {loc("c")}, {"<k0>", "movlb high( c )", "movf c + 1, 0, 1", "movwf 16, 0", "clrf 17, 0"}},
        {3054, I_SHL16, 0, {konst(0x1234), {}},
         {"<k0>", "<k1>", "movwf INDF1, 0", "movlw 52", "movwf 16, 0", "movlw 18", "movwf 17, 0", "OC_BRANCH 4",
          "bcf STATUS, 0, 0", "rlcf 16, 1, 0", "rlcf 17, 1, 0", "decf INDF1, 1, 0", "OC_BNN -4"}},
        {3353, I_SHR16, 9, {{}}, {"<k0>", "rrncf PREINC0, 0, 0", "andlw 127", "movwf 16, 0", "clrf 17, 0"}},
        {3370, I_SHR16, 10, {{}},
         {"<k0>", "tblrdpreinc", "rrncf TABLAT, 0, 0", "rrncf WREG, 0, 0", "andlw 63", "movwf 16, 0", "clrf 17, 0"}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, tree(c.op, 1, c.count), c.leaves, at(nullptr, 16));
        EXPECT_EQ(code(out.ilist), c.expected);
    }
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
