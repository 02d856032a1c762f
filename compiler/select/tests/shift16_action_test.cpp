// The 16-bit shifts into a RAM destination: the exact code of each kind of
// rule against the leaves' code markers, and every rule on the core model
// over the counts it takes (0 to 17) and sample values, against C.
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16RamTest : public RuleRunTest {};

struct Golden {
    int rule;
    int op;
    int32_t count;
    std::vector<Leaf> leaves;
    AttribFrame own;
    Lines expected;
};

TEST_F(Shift16RamTest, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    symbol* b = sym("b");
    const Golden cases[] = {
        {2982, I_SHL16, 0, {loc("c"), {}}, at(a),
         {"<k0>", "<k1>", "movff c", "word2 a", "movff c + 1", "word2 a + 1", "xorlw 0", "OC_BZ 6",
          "bcf STATUS, 0, 0", "rlcf a, 1, 0", "rlcf a + 1, 1, 0", "decf WREG, 0, 0", "OC_BNZ -4"}},
        {2985, I_SHL16, 0, {loc("c"), {}}, at(b),
         {"<k0>", "<k1>", "movff c", "word2 b", "movff c + 1", "word2 b + 1", "OC_BZ 7", "movlb high( b )",
          "bcf STATUS, 0, 0", "rlcf b, 1, 1", "rlcf b + 1, 1, 1", "decf WREG, 0, 0", "OC_BNZ -4"}},
        {2987, I_SHL16, 0, {{}}, {}, {"<k0>", "call __pow2x16, 0", "word2 __pow2x16"}},
        {2996, I_SHL16, 7, {loc("a")}, at(a),
         {"<k0>", "rrcf a + 1, 0, 0", "rrcf a, 0, 0", "movwf a + 1, 0", "clrf a, 0", "OC_BNC 2", "bsf a, 7, 0"}},
        {3005, I_SHL16, 9, {loc("b")}, at(b),
         {"<k0>", "movlb high( b )", "movff b", "word2 b + 1", "clrf b, 1", "bcf STATUS, 0, 0", "rlcf b + 1, 1, 1"}},
        {3017, I_SHL16, 11, {loc("c")}, at(b),
         {"<k0>", "movlb high( c )", "movf c, 0, 1", "movlb high( b )", "clrf b, 1", "rlcf WREG, 0, 0",
          "rlcf WREG, 0, 0", "rlcf WREG, 0, 0", "andlw 248", "movwf b + 1, 1"}},
        {3048, I_SHL16, 12, {{}}, at(a), {"<k0>", "clrf a, 0", "swapf WREG, 0, 0", "andlw 240", "movwf a + 1, 0"}},
        {3194, I_SHL16, 0, {slot(4), {}}, at(a),
         {"<k0>", "<k1>", "movsf 4", "word2 a", "movsf 5", "word2 a + 1", "OC_BRANCH 4", "bcf STATUS, 0, 0",
          "rlcf a, 1, 0", "rlcf a + 1, 1, 0", "decf WREG, 0, 0", "OC_BNN -4"}},
        {3199, I_SHL16, 4, {slot(4)}, at(a),
         {"<k0>", "swapf 5, 0, 0", "andlw 240", "movwf a + 1, 0", "swapf 4, 0, 0", "andlw 15", "iorwf a + 1, 1, 0",
          "swapf 4, 0, 0", "andlw 240", "movwf a, 0"}},
        {3229, I_SHL16, 200, {slot(4)}, at(b), {"<k0>", "movlb high( b )", "clrf b, 1", "clrf b + 1, 1"}},
        {3232, I_SHR16, 0, {loc("a"), byteValue(300)}, at(a),
         {"<k1>", "<k0>", "movlw 44", "bcf STATUS, 0, 0", "rrcf a + 1, 1, 0", "rrcf a, 1, 0", "decf WREG, 0, 0",
          "OC_BNZ -4"}},
        {3232, I_SHR16, 0, {loc("a"), byteValue(0)}, at(a), {"<k1>", "<k0>"}},
        {3239, I_SHR16, 7, {loc("a")}, at(a),
         {"<k0>", "rlcf a, 0, 0", "rlcf a + 1, 0, 0", "movwf a, 0", "clrf a + 1, 0", "OC_BNC 2", "bsf a + 1, 0, 0"}},
        {3259, I_SHR16, 12, {loc("a")}, at(a),
         {"<k0>", "swapf a + 1, 0, 0", "clrf a + 1, 0", "andlw 15", "movwf a, 0"}},
        {3434, I_SHR16, 8, {slot(4)}, at(a), {"<k0>", "movsf 5", "word2 a", "clrf a + 1, 0"}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, tree(c.op, 1, c.count, I_CNST16), c.leaves, c.own);
        EXPECT_EQ(code(out.ilist), c.expected);
        EXPECT_EQ(out.sym, c.own.sym) << "the destination is kept";
    }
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
