// The 16-bit moves: the emitted sequences against the leaves' code markers,
// the place each rule reports for the assigned value, the refused literals,
// and runs of the sequences on the core model with real bytes.
#include <memory>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"

namespace {

class Move16Test : public ActionTest {
protected:
    // An I_MOV16 node whose right kid is a 16-bit literal.
    pcodell_t* move(uint16_t literal) {
        pcodell_t* k = node(I_CNST16);
        k->data.expr.cnst.value.value.int32 = literal;
        return owned(node(I_MOV16, node(I_NOP), k));
    }
    // A member access through a structure pointer: the move (or, for the
    // load, the indirection) over I_MEMBERRAM16 over I_INDXRAM16.
    pcodell_t* member(int rule, int32_t offset, uint16_t literal = 0) {
        pcodell_t* m = node(I_MEMBERRAM16, node(I_INDXRAM16, node(I_NOP)));
        m->data.expr.member.offset = offset;
        if (rule == 275) return owned(node(I_IND8RAM16, m));
        pcodell_t* k = node(rule == 274 ? I_NOP : I_CNST16);
        k->data.expr.cnst.value.value.int32 = literal;
        return owned(node(rule == 274 ? I_MOV8 : I_MOV16, node(rule == 274 ? I_IND8RAM16 : I_IND16RAM16, m), k));
    }
};

// The leaves of each hand-picked case; its code is the line of
// golden/move16_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint16_t literal;  // the right kid's value for the I_CNST16 rules
};

TEST_F(Move16Test, MovesEmitTheirSequences) {
    const Golden cases[] = {
        // destination in access RAM
        {231, "-", {loc("a"), {}}, 0},
        {233, "-", {loc("a", 2), loc("c", 1)}, 0},
        {235, "-", {loc("a"), slot(3)}, 0},
        {236, "-", {loc("a"), {}}, 0},
        {237, "-", {loc("a"), {}}, 0},
        {238, "-", {loc("a"), loc("a")}, 0},
        {239, "konst(0x12FF)", {loc("a"), konst(0x12FF)}, 0},
        {239, "address(c,3)", {loc("a"), address("c", 3)}, 0},
        {240, "literal=0x0000", {loc("a")}, 0x0000},
        {240, "literal=0x00FF", {loc("a")}, 0x00FF},
        {241, "-", {loc("a")}, 0x0000},
        {242, "-", {loc("a")}, 0x00FF},
        {243, "-", {loc("a")}, 0xFF00},
        {244, "-", {loc("a")}, 0xFFFF},
        // destination in banked RAM: one BANKSEL, by the first byte
        {245, "-", {loc("b", 1), {}}, 0},
        {248, "-", {loc("b"), loc("c")}, 0},
        {249, "-", {loc("b"), slot(6)}, 0},
        {250, "-", {loc("b"), {}}, 0},
        {251, "-", {loc("b"), {}}, 0},
        {252, "-", {loc("b"), loc("b")}, 0},
        {253, "-", {loc("p"), {}}, 0},
        {254, "-", {loc("b"), konst(0xFF00)}, 0},
        {255, "-", {loc("b")}, 0x0034},
        {256, "-", {loc("b")}, 0x0000},
        {259, "-", {loc("b")}, 0xFFFF},
        // destination on the software stack: RAM through W, stack by MOVSS
        {260, "-", {slot(2), loc("a")}, 0},
        {261, "literal=0x1200", {slot(2)}, 0x1200},
        {261, "literal=0x12FF", {slot(2)}, 0x12FF},
        {261, "literal=0xFF34", {slot(2)}, 0xFF34},
        {263, "-", {slot(2), loc("c")}, 0},
        {265, "-", {slot(2), loc("c")}, 0},
        {266, "slot(8)", {slot(2), slot(8)}, 0},
        {266, "slot(2)", {slot(2), slot(2)}, 0},
        {267, "-", {slot(2), {}}, 0},
        {269, "-", {slot(2), {}}, 0},
        {276, "-", {slot(2), slot(2)}, 0},
        // a general constant into a stack slot always goes through W
        {277, "konst(0xFF00)", {slot(2), konst(0xFF00)}, 0},
        {277, "address(c,0)", {slot(2), address("c", 0)}, 0},
        // destination through FSR0: the pointer's code runs last
        {278, "-", {{}, loc("c")}, 0},
        {281, "-", {{}, slot(4)}, 0},
        {283, "-", {{}, {}}, 0},
        {284, "-", {{}, konst(0x0180)}, 0},
        {285, "-", {{}}, 0x0007},
        {288, "-", {{}}, 0xFF00},
        // destination in program memory: each byte through TABLAT
        {290, "-", {{}, loc("c")}, 0},
        {293, "-", {{}, slot(4)}, 0},
        {295, "-", {{}, konst(0x00FF)}, 0},
        {296, "-", {{}}, 0x0001},
        {298, "-", {{}}, 0x00FF},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, move(c.literal), c.leaves).ilist)});
    GoldenFile("move16_worked").check(runs);
}

TEST_F(Move16Test, MemberAccessThroughAStructurePointer) {
    // The set-up of each case; its code is the line of
    // golden/move16_member_worked.txt keyed by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t offset;
        std::vector<Leaf> leaves;
    };
    const Case cases[] = {
        {271, "offset=0", 0, {slot(3)}},
        {271, "offset=6", 6, {slot(3)}},
        {272, "offset=2", 2, {loc("p")}},
        {273, "offset=0", 0, {loc("p"), loc("c")}},
        {273, "offset=4", 4, {loc("p"), loc("c")}},
        {274, "offset=0", 0, {loc("p"), loc("c")}},
        {274, "offset=9", 9, {loc("p"), loc("c")}},
        {275, "offset=0", 0, {loc("p")}},
        {275, "offset=1", 1, {loc("p")}},
        // W is a signed offset for PLUSW0: a member past FSR0+127 is reached
        // by moving FSR0 to it.
        {272, "offset=127", 127, {loc("p")}},
        {275, "offset=0x1C0", 0x1C0, {loc("p")}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " member at " + std::to_string(c.offset));
        runs.push_back({c.rule, c.name, code(run(2, c.rule, member(c.rule, c.offset), c.leaves).ilist)});
    }
    GoldenFile("move16_member_worked").check(runs);
}

// What each move leaves for a consumer of the assignment's value: the
// source in place, the destination it computed into, or the constant.
TEST_F(Move16Test, MovesReportTheValuesPlace) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        uint16_t literal;
        const char* sym;  // expected loc_sym, null: not checked
        int32_t offset;
    };
    const Case places[] = {
        {233, {loc("a"), loc("c", 1)}, 0, "c", 1},  {238, {loc("a", 2), loc("a", 2)}, 0, "a", 2},
        {235, {loc("a"), slot(5)}, 0, nullptr, 5},   {252, {loc("b", 4), loc("b", 4)}, 0, "b", 4},
        {260, {slot(6), loc("a")}, 0, nullptr, 6},   {262, {slot(6), loc("a", 1)}, 0, "a", 1},
        {265, {slot(6), loc("c", 2)}, 0, "c", 2},    {266, {slot(6), slot(9)}, 0, nullptr, 9},
        {261, {slot(7)}, 0x1234, nullptr, 7},         {276, {slot(7), slot(7)}, 0, nullptr, 7},
        {279, {{}, loc("a", 3)}, 0, "a", 3},         {282, {{}, slot(10)}, 0, nullptr, 10},
        {291, {{}, loc("a")}, 0, "a", 0},            {294, {{}, slot(11)}, 0, nullptr, 11},
    };
    for (const Case& c : places) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, move(c.literal), c.leaves);
        if (c.sym) {
            EXPECT_EQ(out.sym, sym(c.sym));
        }
        EXPECT_EQ(out.offset, c.offset);
    }
    const std::pair<int, uint16_t> literals[] = {{241, 0}, {243, 0xFF00}, {257, 0x00FF}, {289, 0xFFFF}, {300, 0xFFFF}};
    for (const auto& [rule, value] : literals)
        EXPECT_EQ(run(2, rule, move(value), {{}}).icnst, value) << "rule " << rule;
    for (int rule : {239, 254, 277, 284, 295})
        EXPECT_EQ(run(2, rule, move(0), {{}, konst(0x4321)}).gcnst.value, 0x4321) << "rule " << rule;
}

TEST_F(Move16Test, LiteralRulesRefuseOtherLiterals) {
    const std::pair<int, uint16_t> wrong[] = {
        {240, 0x0100}, {241, 0x0001}, {242, 0x01FF}, {243, 0xFF01}, {244, 0x7FFF}, {255, 0xFF00},
        {256, 0x8000}, {285, 0x1000}, {289, 0xFFFE}, {296, 0x0200}, {300, 0x0000},
    };
    for (const auto& [rule, value] : wrong)
        EXPECT_DEATH(run(2, rule, move(value), {{}}), "Internal compiler error") << "rule " << rule;
    EXPECT_DEATH(run(2, 271, member(271, 0, 1), {slot(2)}), "Internal compiler error");
    EXPECT_DEATH(run(2, 272, member(272, 4, 0x100), {loc("p")}), "Internal compiler error");
}

// The sequences on the core model: the value arrives whole wherever it
// goes, and FSR0, TBLPTR, FSR1 and W end as their consumers expect.
class Move16SimTest : public Move16Test {
protected:

    void SetUp() override {
        Move16Test::SetUp();
        resetMachine();
    }
    // A fresh core with the variables placed and the pointers set.
    void resetMachine() {
        sim_ = standardMachine();
    }
    void runOnSim(const ocode* list) {
        Q8xSim::Result r = sim_->run(list);
        ASSERT_TRUE(r.ok) << r.error;
    }
    std::unique_ptr<Q8xSim> sim_;
};

// Where a two-byte value lives for a simulator case.
enum class At { A, B, C, Slot, Slot12, Fsr0, Rom, W, Literal };

TEST_F(Move16SimTest, ValuesArriveWhole) {
    struct Case {
        int rule;
        At from, to;
        std::vector<Leaf> leaves;
        uint16_t literal;  // I_CNST16 and general constants: the value moved
    };
    const Case cases[] = {
        {233, At::C, At::A, {loc("a"), loc("c")}, 0},
        {235, At::Slot, At::A, {loc("a"), slot(4)}, 0},
        {236, At::Fsr0, At::A, {loc("a"), {}}, 0},
        {237, At::Rom, At::A, {loc("a"), {}}, 0},
        {240, At::Literal, At::A, {loc("a")}, 0x00C3},
        {243, At::Literal, At::A, {loc("a")}, 0xFF00},
        {245, At::W, At::B, {loc("b"), {}}, 0},
        {248, At::C, At::B, {loc("b"), loc("c")}, 0},
        {249, At::Slot, At::B, {loc("b"), slot(4)}, 0},
        {250, At::Fsr0, At::B, {loc("b"), {}}, 0},
        {251, At::Rom, At::B, {loc("b"), {}}, 0},
        {254, At::Literal, At::B, {loc("b"), konst(0x80FF)}, 0x80FF},
        {255, At::Literal, At::B, {loc("b")}, 0x0042},
        {258, At::Literal, At::B, {loc("b")}, 0xFF00},
        {260, At::A, At::Slot, {slot(4), loc("a")}, 0},
        {261, At::Literal, At::Slot, {slot(4)}, 0x12FF},
        {261, At::Literal, At::Slot, {slot(4)}, 0xFF00},
        {263, At::C, At::Slot, {slot(4), loc("c")}, 0},
        {266, At::Slot12, At::Slot, {slot(4), slot(12)}, 0},
        {267, At::Fsr0, At::Slot, {slot(4), {}}, 0},
        {269, At::Rom, At::Slot, {slot(4), {}}, 0},
        {277, At::Literal, At::Slot, {slot(4), konst(0x00FF)}, 0x00FF},
        {278, At::C, At::Fsr0, {{}, loc("c")}, 0},
        {281, At::Slot, At::Fsr0, {{}, slot(4)}, 0},
        {283, At::W, At::Fsr0, {{}, {}}, 0},
        {284, At::Literal, At::Fsr0, {{}, konst(0x1234)}, 0x1234},
        {285, At::Literal, At::Fsr0, {{}}, 0x0099},
        {289, At::Literal, At::Fsr0, {{}}, 0xFFFF},
        {290, At::C, At::Rom, {{}, loc("c")}, 0},
        {293, At::Slot, At::Rom, {{}, slot(4)}, 0},
        {295, At::Literal, At::Rom, {{}, konst(0xA55A)}, 0xA55A},
        {296, At::Literal, At::Rom, {{}}, 0x007E},
        {298, At::Literal, At::Rom, {{}}, 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        resetMachine();
        const uint16_t value = c.from == At::Literal ? c.literal : c.from == At::W ? 0x005D : 0xBEEF;
        // Junk in every destination, the value at its source.
        sim_->put(kA, 2, 0x1111);
        sim_->put(kB, 2, 0x2222);
        sim_->put(kFsr2 + 4, 2, 0x3333);
        sim_->put(kFsr0, 2, 0x4444);
        sim_->put_rom(kTblptr, 2, 0x5555);
        switch (c.from) {
            case At::A: sim_->put(kA, 2, value); break;
            case At::Slot12: sim_->put(kFsr2 + 12, 2, value); break;
            case At::C: sim_->put(kC, 2, value); break;
            case At::Slot: sim_->put(kFsr2 + 4, 2, value); break;
            case At::Fsr0: sim_->put(kFsr0, 2, value); break;
            case At::Rom: sim_->put_rom(kTblptr, 2, value); break;
            case At::W: sim_->set_w(static_cast<uint8_t>(value)); break;
            default: break;
        }
        AttribFrame out = run(2, c.rule, move(c.literal), c.leaves);
        runOnSim(out.ilist);
        uint32_t got = 0;
        switch (c.to) {
            case At::A: got = sim_->get(kA, 2); break;
            case At::B: got = sim_->get(kB, 2); break;
            case At::Slot: got = sim_->get(kFsr2 + 4, 2); break;
            case At::Fsr0: got = sim_->get(kFsr0, 2); break;
            case At::Rom: got = sim_->get_rom(kTblptr, 2); break;
            default: break;
        }
        EXPECT_EQ(got, value);
        EXPECT_EQ(sim_->fsr(0), kFsr0) << "FSR0 back at the object";
        EXPECT_EQ(sim_->tblptr(), kTblptr) << "TBLPTR back at the object";
        EXPECT_EQ(sim_->fsr(1), kFsr1) << "the scratch byte is given back";
        if (c.from == At::W || c.rule == 240 || c.rule == 255 || c.rule == 285 || c.rule == 296) {
            EXPECT_EQ(sim_->w(), value & 0xFF) << "W keeps the low byte";
        }
    }
}

// A W value through a pointer variable (rule 253), and the member stores
// and loads at offsets on both sides of PLUSW0's reach.
TEST_F(Move16SimTest, PointersReachTheirObject) {
    const uint16_t target = 0x500;  // clear of every variable up to target+400
    sim_->put(kP, 2, target);
    sim_->put(target, 2, 0xFFFF);
    sim_->set_w(0x81);
    runOnSim(run(2, 253, move(0), {loc("p"), {}}).ilist);
    EXPECT_EQ(sim_->get(target, 2), 0x0081u);

    struct Case {
        int rule;
        int32_t offset;
    };
    const Case cases[] = {{272, 0}, {272, 126}, {272, 127}, {272, 300}, {273, 0}, {273, 5}, {273, 127},
                          {274, 0}, {274, 127}, {274, 128}, {275, 0},   {275, 100}, {275, 128}, {271, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " member at " + std::to_string(c.offset));
        resetMachine();
        // The structure pointer, in p or in stack slot 2.
        if (c.rule == 271)
            sim_->put(kFsr2 + 2, 2, target);
        else
            sim_->put(kP, 2, target);
        for (uint32_t i = 0; i < 400; ++i) sim_->put(target + i, 1, 0xEE);
        sim_->put(kC, 2, 0x6A5C);
        if (c.rule == 275) sim_->put(target + static_cast<uint32_t>(c.offset), 1, 0x77);
        std::vector<Leaf> leaves = {c.rule == 271 ? slot(2) : loc("p")};
        if (c.rule == 273 || c.rule == 274) leaves.push_back(loc("c"));
        runOnSim(run(2, c.rule, member(c.rule, c.offset), leaves).ilist);
        const uint32_t at = target + static_cast<uint32_t>(c.offset);
        switch (c.rule) {
            case 271:
            case 272: EXPECT_EQ(sim_->get(at, 2), 0u); break;
            case 273: EXPECT_EQ(sim_->get(at, 2), 0x6A5Cu); break;
            case 274:
                EXPECT_EQ(sim_->get(at, 1), 0x5Cu);
                EXPECT_EQ(sim_->get(at + 1, 1), 0xEEu);
                break;
            default: EXPECT_EQ(sim_->w(), 0x77); break;
        }
        // Nothing outside the member was touched.
        const uint32_t width = c.rule == 274 || c.rule == 275 ? 1 : 2;
        for (uint32_t i = 0; i < 400; ++i) {
            if (i < static_cast<uint32_t>(c.offset) || i >= c.offset + width) {
                ASSERT_EQ(sim_->get(target + i, 1), 0xEEu) << "byte " << i;
            }
        }
    }
}

}  // namespace
