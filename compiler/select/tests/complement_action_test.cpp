// ~ of 16-, 24- and 32-bit values: the exact code of each kind of rule, and
// every rule on the core model against C, with the pointers left where the
// result class says.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

class ComplementTest : public ShiftTest {};

TEST_F(ComplementTest, RulesEmitTheirSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/complement_worked.txt keyed by the rule and the case's name.
    struct Golden {
        int rule;
        const char* name;  // "-" where the rule has one case
        std::vector<Leaf> leaves;
        AttribFrame own;
    };
    const Golden cases[] = {
        {3521, "-", {loc("b")}, at(sym("b"))},
        {3525, "own=at(nullptr,4)", {slot(4)}, at(nullptr, 4)},
        {3525, "own=at(nullptr,8)", {slot(4)}, at(nullptr, 8)},
        {3529, "-", {{}}, at(nullptr, 8)},
        {3533, "-", {{}}, at(nullptr, 8)},
        {3537, "-", {slot(4)}, {}},
        {3595, "-", {loc("b")}, at(sym("b"))},
        {3664, "-", {{}}, at(sym("b"))},
        {3534, "-", {{}}, at(nullptr, 8)},
        {3663, "-", {{}}, at(sym("a"), 4)},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, tree(I_COM16), c.leaves, c.own).ilist)});
    GoldenFile("complement_worked").check(runs);
}

TEST_F(ComplementTest, EveryRuleHasItsAction) {
    for (int rule = 3520; rule <= 3537; ++rule) EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
    for (int rule : {3594, 3595, 3657, 3658, 3659, 3660, 3661, 3662, 3663, 3664})
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(ComplementTest, EveryRuleOnTheCoreModel) {
    enum Kind { Plain, ZeroExt, Carry, SignExt };
    struct Case {
        int rule;
        int n;         // bytes of the result
        At value;      // where the operand is
        At dst;        // where the result goes (At::W: the low byte in W)
        Kind kind;
        int fsr0Step, tblStep, fsr1Step;
    };
    const Case cases[] = {
        {3520, 2, At::Own, At::Access, Plain, 0, 0, 0},  {3521, 2, At::Own, At::Banked, Plain, 0, 0, 0},
        {3522, 2, At::Access, At::W, Plain, 0, 0, 0},    {3523, 2, At::Banked, At::W, Plain, 0, 0, 0},
        {3524, 2, At::Own, At::Stack, Plain, 0, 0, 0},   {3525, 2, At::Stack, At::Stack, Plain, 0, 0, 0},
        {3525, 2, At::Own, At::Stack, Plain, 0, 0, 0},   {3526, 2, At::Access, At::Stack, Plain, 0, 0, 0},
        {3527, 2, At::Access, At::Stack, Plain, 0, 0, 0}, {3528, 2, At::Banked, At::Stack, Plain, 0, 0, 0},
        {3529, 2, At::Marg, At::Stack, Plain, 0, 0, -2}, {3530, 2, At::Fsr0, At::Stack, Plain, 0, 0, 0},
        {3531, 2, At::Tbl, At::Stack, Plain, 0, 0, 0},   {3532, 2, At::W, At::Stack, ZeroExt, 0, 0, 0},
        {3533, 2, At::W, At::Stack, Carry, 0, 0, 0},     {3534, 2, At::W, At::Stack, SignExt, 0, 0, 0},
        {3535, 2, At::Stack, At::Access, Plain, 0, 0, 0}, {3536, 2, At::Stack, At::Banked, Plain, 0, 0, 0},
        {3537, 2, At::Stack, At::W, Plain, 0, 0, 0},     {3594, 3, At::Own, At::Access, Plain, 0, 0, 0},
        {3595, 3, At::Own, At::Banked, Plain, 0, 0, 0},  {3657, 4, At::Own, At::Access, Plain, 0, 0, 0},
        {3658, 4, At::Own, At::Banked, Plain, 0, 0, 0},  {3659, 4, At::Banked, At::Banked, Plain, 0, 0, 0},
        {3660, 4, At::Access, At::Banked, Plain, 0, 0, 0}, {3661, 4, At::Banked, At::Access, Plain, 0, 0, 0},
        {3662, 4, At::Access, At::Access, Plain, 0, 0, 0}, {3663, 4, At::Tbl, At::Access, Plain, 0, 3, 0},
        {3664, 4, At::Tbl, At::Banked, Plain, 0, 3, 0},
    };
    for (const Case& c : cases)
        for (uint32_t v : samples(c.n, rnd_))
            for (bool carry : {false, true}) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " value " + std::to_string(v));
                resetMachine();
                AttribFrame own = c.dst == At::W ? AttribFrame{} : destination(c.dst, c.n);
                std::vector<Leaf> leaves;
                std::vector<ocode*> code;
                place({c.value, v}, c.n, 0, c.dst, leaves, code);
                // The same slot on both sides complements in place.
                if (c.rule == 3525 && c.value == At::Own) leaves[0] = slot(kOwnSlot);
                if (c.rule == 3533)
                    code[0] = objAppend(code[0], objInst(carry ? i18_BSF(STATUSsym, 0, 0) : i18_BCF(STATUSsym, 0, 0),
                                                         7, "t.c"));
                AttribFrame out = runWith(c.rule, tree(I_COM16), leaves, code, own);
                Q8xSim::Result r = sim_->run(out.ilist);
                ASSERT_TRUE(r.ok) << r.error;
                const uint32_t mask = c.n == 4 ? 0xFFFFFFFFu : (1u << (8 * c.n)) - 1;
                uint32_t value = v & mask;
                if (c.kind == ZeroExt) value &= 0xFF;
                if (c.kind == SignExt) value = static_cast<uint16_t>(static_cast<int8_t>(v & 0xFF));
                if (c.kind == Carry) value = (v & 0xFF) | (carry ? 0x100u : 0u);
                const uint32_t want = ~value & mask;
                if (c.dst == At::W)
                    EXPECT_EQ(sim_->w(), want & 0xFF);
                else
                    EXPECT_EQ(destinationValue(c.dst, c.n), want);
                EXPECT_EQ(sim_->fsr(0), kFsr0 + c.fsr0Step);
                EXPECT_EQ(sim_->tblptr(), kTblptr + c.tblStep);
                EXPECT_EQ(sim_->fsr(1), kFsr1 + c.fsr1Step);
            }
}

}  // namespace
