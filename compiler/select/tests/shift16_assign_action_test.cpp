// <<= and >>= on 16-bit objects: the exact code of each kind of rule, and
// every rule on the core model over the counts 0 to 17 and sample values
// against C, with FSR0 and TBLPTR back at the object.
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class Shift16AssignTest : public RuleRunTest {};

TEST_F(Shift16AssignTest, RulesEmitTheirSequences) {
    struct Golden {
        int rule;
        int op;
        int32_t count;
        std::vector<Leaf> leaves;
        Lines expected;
    };
    const Golden cases[] = {
        {3464, I_SHL16A, 0, {loc("c"), byteValue(8)},
         {"<k0>", "<k1>", "movff c", "word2 c + 1", "movlb high( c )", "clrf c, 1"}},
        {3462, I_SHL16A, 0, {loc("a"), byteValue(0)}, {"<k0>", "<k1>"}},
        {3495, I_SHR16A, 0, {loc("c"), byteValue(8)},
         {"<k0>", "<k1>", "movlw 8", "andlw 15", "movlb high( c )", "OC_BZ 6", "bcf STATUS, 0, 0", "rrcf c + 1, 1, 1",
          "rrcf c, 1, 1", "decf WREG, 1, 0", "OC_BNZ -4"}},
        {3494, I_SHR16A, 8, {loc("c")}, {"<k0>", "movff c + 1", "word2 c", "movlb high( c + 1 )", "clrf c + 1, 1"}},
        {3490, I_SHR16A, 8, {loc("a")}, {"<k0>", "movff a + 1", "word2 a", "clrf a + 1, 0"}},
        {3493, I_SHR16A, 1, {loc("c")},
         {"<k0>", "bcf STATUS, 0, 0", "movlb high( c )", "rrcf c + 1, 1, 1", "rrcf c, 1, 1"}},
        {3465, I_SHL16A, 0, {{}, loc("a", 2)},
         {"<k1>", "<k0>", "movf a + 2, 0, 0", "movf WREG, 0, 0", "OC_BZ 6", "bcf STATUS, 0, 0", "rlcf POSTINC0, 1, 0",
          "rlcf POSTDEC0, 1, 0", "decf WREG, 1, 0", "OC_BNZ -4"}},
        {3471, I_SHL16A, 0, {slot(4), {}},
         {"<k0>", "<k1>", "OC_BRANCH 4", "bcf STATUS, 0, 0", "rlcf 4, 1, 0", "rlcf 5, 1, 0", "decf WREG, 0, 0", "OC_BNN -4"}},
        {3479, I_SHL16A, 7, {slot(4)},
         {"<k0>", "rrcf 5, 0, 0", "rrcf 4, 0, 0", "movwf 5, 0", "clrf 4, 0", "OC_BNC 2", "bsf 4, 7, 0"}},
        {3480, I_SHL16A, 8, {slot(4)}, {"<k0>", "movss 4", "word2 5", "clrf 4, 0"}},
        {3519, I_SHR16A, 99, {slot(4)}, {"<k0>", "clrf 4, 0", "clrf 5, 0"}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, tree(c.op, 1, c.count), c.leaves);
        EXPECT_EQ(code(out.ilist), c.expected);
    }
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
