// The 16-bit add, and, or and xor into a RAM destination: the exact code of
// each kind of operand pairing against the leaves' code markers, the
// refused operands, and runs on the core model at the byte boundary, where
// the low byte's carry must reach the high byte.
#include <memory>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"

namespace {

// Adds to the fixture the pieces a 16-bit rule needs to run by itself: a tree with the operator,
// and the frame of the destination that a parent would hand down. The operands come separately, as
// the leaf frames given to run().
class Arith16Test : public ActionTest {
protected:
    // The I_cop16 node; both kids are 16-bit literals of `literal`, read
    // only by the rules that take the constant from the tree.
    pcodell_t* cop16(int32_t cop, uint16_t literal = 0) {
        // Both kids get the same literal, so a rule that reads its constant from the left kid and
        // one that reads it from the right can share this helper; rules 890 and 904 are run with
        // the 1 on opposite sides.
        pcodell_t* l = node(I_CNST16);
        pcodell_t* r = node(I_CNST16);
        l->data.expr.cnst.value.value.int32 = literal;
        r->data.expr.cnst.value.value.int32 = literal;
        pcodell_t* p = owned(node(I_cop16, l, r));
        p->data.expr.cop = cop;
        return p;
    }
    // The destination the parent handed down.
    AttribFrame dest(const char* name, int32_t off = 0) {
        // The frame is zeroed first, so a rule sees no leftover labels, code or constant, only the
        // symbol and offset set here.
        AttribFrame f{};
        f.sym = sym(name);
        f.offset = off;
        return f;
    }
    // Takes the symbol itself instead of a name, for destinations such as FSR0Lsym and TBLPTRLsym
    // that are pointer registers and not the fixture's named variables.
    static AttribFrame destReg(symbol* s) {
        AttribFrame f{};
        f.sym = s;
        return f;
    }
};

// The set-up of each hand-picked case; its code is the line of
// golden/arith16_worked.txt keyed by the rule and the case's name.
struct Golden {
    // Only printed in the trace when a case fails; it takes no part in the golden lookup, so it
    // can be reworded freely.
    const char* what;
    int rule;
    // Together with the rule this is the golden key, so a rule that appears twice needs two
    // different names, as 793 has with "at(a)" and "at(a,2)".
    const char* name;  // "-" where the rule has one case
    int32_t cop;
    std::vector<Leaf> leaves;
    AttribFrame own;
    // Reaches the rule through the tree's kids, not through a leaf. It matters for the cases with
    // a literal 1 or 0xFFFF, which have no leaf for the constant; konst() cases leave it 0.
    uint16_t literal;
};

// Runs the pass 2 action of each case on a new tree, gathers the emitted code, and compares the
// whole set with the golden file after the loop.
TEST_F(Arith16Test, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    symbol* b = sym("b");
    const Golden cases[] = {
        {"access + access into access", 764, "-", B_ADD, {loc("a", 2), loc("a", 4)}, at(a), 0},
        {"banked & banked into banked: every byte bank-selected", 757, "-", B_AND, {loc("c"), loc("p")}, at(b), 0},
        {"product pair on the left: its code last", 772, "-", B_XOR, {loc("a", 6), loc("a", 2)}, at(a), 0},
        {"FSR0 operand: read twice upward", 773, "-", B_ADD, {loc("a", 2), {}}, at(a), 0},
        {"FSR0 operand into FSR0 itself: low byte parked", 779, "-", B_OR, {{}, loc("a", 2)}, destReg(FSR0Lsym), 0},
        {"stack and FSR0", 775, "-", B_ADD, {slot(4), {}}, at(a), 0},
        {"stack and FSR0 into FSR0", 781, "-", B_ADD, {{}, slot(4)}, destReg(FSR0Lsym), 0},
        {"stack and FSR0 into banked", 778, "-", B_AND, {slot(4), {}}, at(b), 0},
        {"program memory and access", 785, "-", B_ADD, {{}, loc("a", 2)}, at(a), 0},
        {"program memory into TBLPTR: held in PROD", 787, "-", B_ADD, {loc("a", 2), {}}, destReg(TBLPTRLsym), 0},
        {"program memory and banked into banked", 786, "-", B_XOR, {{}, loc("c")}, at(b), 0},
        {"stack and program memory: TBLPTR steps back", 788, "-", B_ADD, {slot(4), {}}, at(a), 0},
        {"stack and program memory into TBLPTR", 789, "-", B_ADD, {{}, slot(4)}, destReg(TBLPTRLsym), 0},
        {"stack and access", 793, "at(a)", B_ADD, {slot(4), loc("a", 2)}, at(a), 0},
        {"stack and access, in place", 793, "at(a,2)", B_ADD, {slot(4), loc("a", 2)}, at(a, 2), 0},
        {"stack and banked into access: one BANKSEL", 794, "-", B_OR, {slot(4), loc("c")}, at(a), 0},
        {"stack and banked into banked", 798, "loc(c)", B_ADD, {slot(4), loc("c")}, at(b), 0},
        {"stack and banked into banked, in place", 798, "loc(b)", B_ADD, {slot(4), loc("b")}, at(b), 0},
        {"banked and stack in place: BANKSEL repeated", 805, "-", B_ADD, {loc("b"), slot(4)}, at(b), 0},
        {"two stack operands into banked", 799, "-", B_XOR, {slot(4), slot(8)}, at(b), 0},
        {"access and constant", 887, "B_ADD,konst(0x1234)", B_ADD, {loc("a", 2), konst(0x1234)}, at(a), 0},
        {"or with a constant whose low byte is 0: no literal", 887, "B_OR,konst(0x1200)", B_OR, {loc("a", 2), konst(0x1200)}, at(a), 0},
        {"address constant and banked", 902, "-", B_ADD, {address("c", 3), loc("p")}, at(b), 0},
        {"stack and constant into banked", 893, "-", B_AND, {slot(4), konst(0x0F0F)}, at(b), 0},
        {"stack plus 1", 890, "-", B_ADD, {slot(4)}, at(a), 1},
        {"1 plus stack into banked", 904, "-", B_ADD, {slot(4)}, at(b), 1},
        {"computed value and constant, in place", 906, "-", B_XOR, {loc("b"), konst(0x00FF)}, at(b), 0},
        {"computed value and 0xFFFF: nothing", 908, "-", B_AND, {loc("b")}, at(b), 0xFFFF},
        {"computed value plus 1", 910, "-", B_ADD, {loc("b")}, at(b), 1},
        {"stack and library argument", 913, "-", B_ADD, {slot(4), {}}, at(a), 0},
        {"library argument and stack into banked", 916, "-", B_OR, {{}, slot(4)}, at(b), 0},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, cop16(c.cop, c.literal), c.leaves, c.own);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // The consumer of the value finds it through this frame, so the place must survive even
        // when no code is needed: rule 908 with 0xFFFF still has to report b.
        EXPECT_EQ(out.sym, c.own.sym) << "the destination is kept";
        EXPECT_EQ(out.offset, c.own.offset);
    }
    GoldenFile("arith16_worked").check(runs);
}

// A spot check of the pass 2 table. 757 and 916 are the lowest and highest rules used in this
// file, while 806, 895 and 898 are run by none of its other tests, so a missing binding for them
// would show only here.
TEST_F(Arith16Test, EveryRuleIsRegistered) {
    for (int rule : {757, 806, 887, 895, 898, 916})
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

// Each row breaks a condition its rule relies on. The literals 0x0101 for rule 900 and 0x00FF for
// rule 908 have a matching low byte and a wrong high byte, so a check that looked at the low byte
// alone would let them through.
TEST_F(Arith16Test, BrokenConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        int32_t cop;
        std::vector<Leaf> leaves;
        uint16_t literal;
    };
    const Bad cases[] = {
        {890, B_ADD, {slot(4)}, 2},                    // not 1
        {890, B_OR, {slot(4)}, 1},                     // not an add
        {900, B_ADD, {slot(4)}, 0x0101},               // only the low byte is 1
        {909, B_XOR, {loc("a")}, 1},
        {907, B_AND, {loc("a")}, 0xFFFE},
        {908, B_AND, {loc("b")}, 0x00FF},
        {889, B_ADD, {slot(4), floatBits(0x3F800000)}, 0},
        {903, B_ADD, {floatBits(0x3F800000), slot(4)}, 0},
        {887, B_ADD, {loc("a"), floatBits(0x3F800000)}, 0},  // refused by the constant loader
    };
    // EXPECT_DEATH runs the statement in a child process, so the abort of one row doesn't disturb
    // the rows after it.
    for (const Bad& c : cases)
        EXPECT_DEATH(run(2, c.rule, cop16(c.cop, c.literal), c.leaves, dest("a")), "Internal compiler error")
            << "rule " << c.rule;
}

// The sequences on the core model with real bytes.
class Arith16SimTest : public Arith16Test {
protected:

    // A new machine for each case, so memory and pointer registers changed by one sequence can't
    // influence the next. It has to be called before any operand is placed, as sim_ is null until
    // then.
    void resetMachine() {
        sim_ = standardMachine();
    }
    std::unique_ptr<Q8xSim> sim_;
};

// Where an operand's two bytes are for a simulator case.
enum class Src { A2, C, P, Slot4, Slot8, Fsr0, Rom, Const, One, Dest };

// Works out the expected result independently of the rules. The operands are promoted to int, so
// 0xFFFF + 0x0001 gives 0x10000 and the cast cuts it to 0, as a 16-bit add must. A cop without a
// case of its own is treated as xor.
uint16_t combine(int32_t cop, uint16_t x, uint16_t y) {
    switch (cop) {
        case B_ADD: return static_cast<uint16_t>(x + y);
        case B_AND: return x & y;
        case B_OR: return x | y;
        default: return x ^ y;
    }
}

// Puts real operand values where the leaf frames say they are, runs the emitted code, then checks
// the result and where the three pointers ended.
TEST_F(Arith16SimTest, ResultsAreWholeAcrossTheByteBoundary) {
    struct Case {
        int rule;
        int32_t cop;
        Src left, right;
        const char* dst;  // "a" (access) or "b" (banked)
        uint16_t x, y;
        // Relative to the start values, so 2 means both bytes were read with the pointer moving
        // past them (rule 785) and 0 means it ended where it began (rule 788, which steps back).
        // FSR1 is expected back at its start in every row.
        int fsr0Step, tblStep, fsr1Step;  // where the pointers end, from where they started
    };
    // Most adds carry out of the low byte: 0x12F0 + 0x0120 has F0 + 20 = 110, so the high byte is
    // 12 + 01 + 1 and the sum 0x1410. Without the carry it would be 0x1310.
    const Case cases[] = {
        {764, B_ADD, Src::A2, Src::A2, "a", 0x00FF, 0x0001, 0, 0, 0},
        {764, B_ADD, Src::A2, Src::A2, "a", 0xFFFF, 0x0001, 0, 0, 0},
        {761, B_ADD, Src::C, Src::P, "a", 0x12F0, 0x0120, 0, 0, 0},
        {760, B_ADD, Src::A2, Src::A2, "b", 0x7FFF, 0x0001, 0, 0, 0},
        {777, B_ADD, Src::C, Src::Fsr0, "b", 0x00FF, 0x0001, 2, 0, 0},
        {775, B_ADD, Src::Slot4, Src::Fsr0, "a", 0x01FF, 0x0101, 0, 0, 0},
        {784, B_XOR, Src::Fsr0, Src::Slot4, "b", 0xA5A5, 0x0FF0, 0, 0, 0},
        {785, B_ADD, Src::Rom, Src::A2, "a", 0x00FF, 0x00FF, 0, 2, 0},
        {790, B_AND, Src::C, Src::Rom, "b", 0xF0F0, 0x3C3C, 0, 2, 0},
        {788, B_ADD, Src::Slot4, Src::Rom, "a", 0xFFFF, 0x0001, 0, 0, 0},
        {793, B_ADD, Src::Slot4, Src::A2, "a", 0x00FF, 0x0001, 0, 0, 0},
        {798, B_ADD, Src::Slot4, Src::C, "b", 0x80FF, 0x0001, 0, 0, 0},
        {793, B_ADD, Src::Slot4, Src::Dest, "a", 0x00FF, 0x0001, 0, 0, 0},  // in place
        {805, B_ADD, Src::Dest, Src::Slot4, "b", 0xFFFF, 0x0002, 0, 0, 0},  // in place
        {795, B_OR, Src::Slot4, Src::Slot8, "a", 0x1200, 0x0034, 0, 0, 0},
        {802, B_ADD, Src::C, Src::Slot4, "a", 0x00FF, 0x0001, 0, 0, 0},
        {887, B_ADD, Src::A2, Src::Const, "a", 0x00FF, 0x0001, 0, 0, 0},
        {887, B_OR, Src::A2, Src::Const, "a", 0x0034, 0x1200, 0, 0, 0},
        {902, B_ADD, Src::Const, Src::C, "b", 0xFF80, 0x0080, 0, 0, 0},
        {899, B_XOR, Src::Const, Src::Slot4, "a", 0xFFFF, 0x1234, 0, 0, 0},
        {890, B_ADD, Src::Slot4, Src::One, "a", 0x00FF, 1, 0, 0, 0},
        {890, B_ADD, Src::Slot4, Src::One, "a", 0xFFFF, 1, 0, 0, 0},
        {904, B_ADD, Src::One, Src::Slot4, "b", 1, 0x12FF, 0, 0, 0},
        {905, B_ADD, Src::Dest, Src::Const, "a", 0x00FF, 0x0001, 0, 0, 0},
        {906, B_OR, Src::Dest, Src::Const, "b", 0x0042, 0x1200, 0, 0, 0},
        {909, B_ADD, Src::Dest, Src::One, "a", 0x00FF, 1, 0, 0, 0},
        {910, B_ADD, Src::Dest, Src::One, "b", 0xFFFF, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        resetMachine();
        const uint32_t dst = c.dst[0] == 'a' ? kA : kB;
        // A filler that shares no byte with any expected result, so a destination byte the code
        // forgets to write is noticed. It must go in before the operands, because an in-place case
        // overwrites it with its operand.
        sim_->put(dst, 2, 0x5A5A);
        std::vector<Leaf> leaves;
        // Stores one operand and appends its leaf frame. The order of the calls is therefore the
        // order of the kids.
        auto place = [&](Src s, uint16_t v) {
            switch (s) {
                case Src::A2: {
                    // Each access operand in a byte pair of its own.
                    const int32_t off = 2 + 2 * static_cast<int32_t>(leaves.size());
                    // The offset follows the number of leaves so far: a left operand goes to a + 2
                    // and a right one to a + 4, which keeps both clear of the result at a + 0 and
                    // a + 1.
                    sim_->put(kA + off, 2, v);
                    leaves.push_back(loc("a", off));
                    break;
                }
                case Src::C: sim_->put(kC, 2, v); leaves.push_back(loc("c")); break;
                case Src::P: sim_->put(kP, 2, v); leaves.push_back(loc("p")); break;
                case Src::Slot4: sim_->put(kFsr2 + 4, 2, v); leaves.push_back(slot(4)); break;
                case Src::Slot8: sim_->put(kFsr2 + 8, 2, v); leaves.push_back(slot(8)); break;
                // The value goes to the memory FSR0 points at, and the leaf stays empty because
                // the pointer register already says where the operand is.
                case Src::Fsr0: sim_->put(kFsr0, 2, v); leaves.push_back({}); break;
                case Src::Rom: sim_->put_rom(kTblptr, 2, v); leaves.push_back({}); break;
                case Src::Const: leaves.push_back(konst(v)); break;
                // The 1 comes from the tree's literal, so the other operand is the only leaf and
                // sits at index 0 whichever side it is on.
                case Src::One: break;  // a leaf without a frame
                // Operand and result share the same two bytes, so the low byte of the operand is
                // gone once the low result is written.
                case Src::Dest: sim_->put(dst, 2, v); leaves.push_back(loc(c.dst)); break;
            }
        };
        place(c.left, c.x);
        place(c.right, c.y);
        // The literal is 1 for all rows, though it matters only to the rules that take the
        // constant from the tree.
        AttribFrame out = run(2, c.rule, cop16(c.cop, 1), leaves, dest(c.dst));
        Q8xSim::Result r = sim_->run(out.ilist);
        // Stops the whole test, not just this case, since the memory and pointers mean nothing
        // after a failed run.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim_->get(dst, 2), combine(c.cop, c.x, c.y));
        EXPECT_EQ(sim_->fsr(0), kFsr0 + c.fsr0Step);
        EXPECT_EQ(sim_->tblptr(), kTblptr + c.tblStep);
        EXPECT_EQ(sim_->fsr(1), kFsr1 + c.fsr1Step);
    }
}

// A result that replaces the pointer it is read through: both bytes are
// read before the pointer register changes.
TEST_F(Arith16SimTest, ResultIntoThePointerItself) {
    // Needs no operator or destination: every case adds, and the destination is the register named
    // by ptr.
    struct Case {
        int rule;
        Src ptr;  // FSR0 or TBLPTR
        std::vector<Leaf> leaves;
    };
    // The empty leaf marks the side read through the pointer; the other leaf is where the step is
    // found.
    const Case cases[] = {
        {773, Src::Fsr0, {loc("a", 2), {}}},
        {775, Src::Fsr0, {slot(4), {}}},
        {781, Src::Fsr0, {{}, slot(4)}},
        {785, Src::Rom, {{}, loc("a", 2)}},
        {788, Src::Rom, {slot(4), {}}},
        // Banked-destination rules reached through the chain from the
        // access class: the pointer register comes down to them too.
        {778, Src::Fsr0, {slot(4), {}}},
        {784, Src::Fsr0, {{}, slot(4)}},
        {786, Src::Rom, {{}, loc("c")}},
        {790, Src::Rom, {loc("c"), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        resetMachine();
        // 0x02FF + 0x0101 = 0x0400: the low bytes carry, and the sum still fits FSR0. If the low
        // result reached the register before the high byte was read, that read would go through a
        // changed address.
        const uint16_t target = 0x02FF, step = 0x0101;  // FSR0 holds 12 bits
        // The step is stored in all three places a case's other leaf can name, so the set-up
        // needn't know which one is used.
        sim_->put(kA + 2, 2, step);
        sim_->put(kC, 2, step);
        sim_->put(kFsr2 + 4, 2, step);
        if (c.ptr == Src::Fsr0)
            sim_->put(kFsr0, 2, target);
        else
            sim_->put_rom(kTblptr, 2, target);
        AttribFrame out = run(2, c.rule, cop16(B_ADD), c.leaves, destReg(c.ptr == Src::Fsr0 ? FSR0Lsym : TBLPTRLsym));
        Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        // The add replaces only the two low bytes of TBLPTR, so anything above them is masked off
        // before comparing.
        const uint32_t got = c.ptr == Src::Fsr0 ? sim_->fsr(0) : sim_->tblptr() & 0xFFFF;
        EXPECT_EQ(got, static_cast<uint16_t>(target + step));
        EXPECT_EQ(sim_->fsr(1), kFsr1) << "the parked byte is given back";
    }
}

}  // namespace
