// Shifts and complements of the non-extended build: the exact code of every
// own rule over hand-set leaves (leaf code shown as <k0>, <k1>), and the
// same actions run on the core model against C's results for every count
// 0-255, with the operands in stack slots at offset 0 and at positive and
// negative offsets, in access and banked RAM, at FSR0 and in program memory
// at TBLPTR. Every run must leave FSR1 and FSR2 where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

// ---- The rules' tables ----

TEST(TradShiftRegistry, EveryOwnRuleOfTheSectionHasItsActions) {
    // Registration comes first so that the rule count below looks at a table that already holds
    // the built actions.
    sel::act::registerBuiltActions();
    // 88 is the number of own rules expected when the check is asked about 3065 and 3480, so
    // adding or dropping an own rule of this section means changing the number here too.
    EXPECT_EQ(expectOwnRulesBound(3065, 3480).own, 88);
    // The two in-place 16-bit rules hand their destination to kid 0 first.
    EXPECT_NE(sel::_action_passes[3214] & 1, 0);
    // Bit 0 of the mask stands for pass 0. SixteenBitShifts runs that pass by hand for 3214 and
    // 3277 and checks what it writes into the kid's frame.
    EXPECT_NE(sel::_action_passes[3277] & 1, 0);
}

// Fixture for the tests that compare emitted code as text. It supplies the node a rule is run on,
// while the operands come from the leaves given to run(), so a test can combine a rule with
// whatever operand places it wants. TradShiftRun below extends it to execute the code.
class TradShift : public ActionTest {
protected:
    // A node of `op` whose right child is the byte constant `count` (the
    // rules with a constant count read it there).
    pcodell_t* shiftNode(int op, int32_t count = 0) {
        // Both children are byte constants whatever op is, since the operands proper are described
        // by the leaf frames. Only the right child carries information: shiftNode(I_SHR8, 3) holds
        // 0 on the left and 3 on the right, and rules with a run-time count are given the default
        // 0.
        pcodell_t* l = node(I_CNST8);
        pcodell_t* r = node(I_CNST8);
        l->data.expr.cnst.value.value.int32 = 0;
        r->data.expr.cnst.value.value.int32 = count;
        return owned(node(op, l, r));
    }

    // Turns a list made by calling a library builder directly into lines of the same form as a
    // rule's code, so that a rule which delegates to a builder can be compared with the builder's
    // own output for the same arguments.
    Lines builder(ocode* list) { return text(keep(list)); }
};

// The set-up of each hand-picked case; its code is the line of the test's
// golden/trad_shift_*_worked.txt keyed by the rule and the case's name.
struct Golden {
    // Rule and name together form the key of a golden line, so a rule with several cases needs a
    // different name for each, as 3069 has with slot(5) and slot(0).
    int rule;
    const char* name;  // "-" where the rule has one case
    int32_t count;  // the node's constant child
    std::vector<Leaf> leaves;
};

// w() and other() return the same default leaf, and the action sees no difference. The two names
// only tell the reader of a table whether the operand arrives in W or is reached through FSR0 or
// TBLPTR, neither of which needs an offset or a symbol in the frame.
Leaf w() { return Leaf{}; }
Leaf other() { return Leaf{}; }

// W shifted by a count byte that the loop counts down.
Lines wByByte(bool left, const std::string& x) {
    // Moving the count onto itself sets Z without touching W, and a count of 0 must skip the loop,
    // because decrementing 0 gives 255 and would start 256 turns. The rotate wraps the bit that
    // falls out round to the other end and the mask clears it: 0x81 left becomes 0x03, then 0x02;
    // right it becomes 0xC0, then 0x40. Branch distances count from the branch itself, so BZ 5
    // lands just past BNZ and BNZ -3 lands on the rotate.
    return {"movf " + x + ", 1, 0", "OC_BZ 5", left ? "rlncf WREG, 1, 0" : "rrncf WREG, 1, 0",
            left ? "andlw 254" : "andlw 127", "decf " + x + ", 1, 0", "OC_BNZ -3"};
}

// The operand that is not in W stays in memory and serves either as the loop counter or as the
// value to load. The cases pair W, offset-0 slots, other slots, access RAM and the FSR0 and TBLPTR
// operands; left shifts come first and right shifts start at 3104.
TEST_F(TradShift, ByteShiftsIntoWByARunTimeCount) {
    const std::vector<Golden> cases = {
        {3068, "-", 0, {w(), slot(0)}},
        {3069, "slot(5)", 0, {w(), slot(5)}},
        {3069, "slot(0)", 0, {w(), slot(0)}},
        {3072, "-", 0, {slot(0), loc("a", 3)}},
        {3073, "-", 0, {slot(-3), loc("a")}},
        {3076, "-", 0, {slot(0), other()}},
        {3077, "-", 0, {slot(5), other()}},
        {3080, "-", 0, {slot(0), other()}},
        {3081, "-", 0, {slot(0), other()}},
        {3104, "-", 0, {w(), slot(0)}},
        {3107, "-", 0, {slot(0), loc("a", 3)}},
        {3108, "-", 0, {slot(5), loc("a")}},
        {3111, "-", 0, {slot(0), other()}},
        {3112, "-", 0, {slot(-3), other()}},
        {3115, "-", 0, {slot(0), other()}},
        {3116, "-", 0, {slot(5), other()}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& g : cases) {
        // The node is an I_SHL8 even for the right shifts such as 3104. The rule number handed to
        // run selects the action, and the node matters only where an action reads its constant
        // child.
        AttribFrame out = run(2, g.rule, shiftNode(I_SHL8, g.count), g.leaves);
        runs.push_back({g.rule, g.name, code(out.ilist)});
    }
    // The cases are gathered first and compared in one call, so the golden file is checked against
    // the whole set of runs and not line by line inside the loop.
    GoldenFile("trad_shift_w_by_count_worked").check(runs);
}

TEST_F(TradShift, ByteShiftOfTwoWOperandsCountsInATemporary) {
    // Both operands want W, so the count's code must run first and its result be saved before the
    // value's code overwrites W. The rule reports the temporary it took through out.sym, which is
    // the only way the test can learn its name.
    AttribFrame out = run(2, 3065, shiftNode(I_SHL8), {w(), w()});
    // An ASSERT and not an EXPECT, because the next statement reads the name through this pointer.
    ASSERT_NE(out.sym, nullptr);
    std::string t = out.sym->name;
    // Follows the way an operand is written in the code text: a bare name at offset 0, otherwise
    // the name, a plus sign and the offset.
    if (out.offset != 0) t += " + " + std::to_string(out.offset);
    EXPECT_EQ(code(out.ilist), concatLines({{"<k1>", "movwf " + t + ", 0", "<k0>"}, wByByte(true, t)}));
}

// Shifts whose count is fixed when the code is generated, so no loop counter is needed. The third
// column is the count the rule itself stands for, and it must agree with the rule: 3137 goes with
// 3, 3139 with 2 and 3145 with 7.
TEST_F(TradShift, ByteShiftsIntoWByAConstant) {
    const std::vector<Golden> cases = {
        {3087, "-", 1, {slot(0)}},
        {3088, "slot(5)", 1, {slot(5)}},
        {3088, "slot(0)", 1, {slot(0)}},
        {3090, "-", 1, {other()}},
        {3095, "-", 4, {slot(0)}},
        {3096, "-", 4, {slot(-3)}},
        {3098, "-", 4, {other()}},
        {3121, "-", 1, {slot(0)}},
        {3122, "-", 1, {slot(5)}},
        {3124, "-", 1, {other()}},
        {3132, "-", 4, {slot(0)}},
        {3133, "-", 4, {slot(5)}},
        {3135, "-", 4, {other()}},
        {3137, "-", 3, {w()}},
        // The stack-byte form: INDF2 at offset 0, else the offset in W.
        {3138, "slot(0)", 1, {slot(0)}},
        {3138, "slot(3)", 1, {slot(3)}},
        {3139, "-", 2, {slot(5)}},
        {3140, "-", 3, {slot(0)}},
        {3145, "-", 7, {slot(5)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& g : cases) {
        AttribFrame out = run(2, g.rule, shiftNode(I_SHR8, g.count), g.leaves);
        runs.push_back({g.rule, g.name, code(out.ilist)});
    }
    GoldenFile("trad_shift_w_by_constant_worked").check(runs);
}

// Rules that are tied to one count check that the node really carries it. Each pair here gives a
// count that differs from the rule's own, such as 2 for 3137, which takes 3, or 9 for 3277, which
// takes 8, and the action must stop with an internal error instead of emitting code for the wrong
// shift.
TEST_F(TradShift, RestatedCountsAreChecked) {
    const std::pair<int, int32_t> cases[] = {{3137, 2}, {3138, 2}, {3139, 3}, {3140, 1}, {3145, 6}, {3277, 9}, {3390, 16}};
    for (const auto& [rule, count] : cases) {
        // EXPECT_DEATH runs the statement in a child process, so the abort ends only that child
        // and the remaining pairs are still tried. The leaf and the destination are ordinary ones,
        // so that the count is what the action objects to.
        EXPECT_DEATH(run(2, rule, shiftNode(I_SHR8, count), {slot(0)}, at(sym("b"))), "Internal compiler error") << rule;
    }
}

// Besides the code, this test checks the frame that an assignment hands back, because an enclosing
// expression finds the assigned object through that frame's offset.
TEST_F(TradShift, ByteShiftAssignments) {
    const std::vector<Golden> cases = {
        {3150, "count=4", 4, {slot(0)}},
        {3150, "count=0", 0, {slot(0)}},
        // Every bit shifted out: the builders cover 0 to 7 only.
        {3150, "count=9", 9, {slot(0)}},
        {3151, "-", 0, {slot(0), w()}},
        {3152, "count=1 slot(5)", 1, {slot(5)}},
        {3152, "count=12 slot(-3)", 12, {slot(-3)}},
        {3153, "-", 2, {slot(5)}},
        {3157, "-", 0, {other(), slot(0)}},
        {3158, "-", 0, {other(), slot(5)}},
        {3166, "-", 0, {other(), slot(0)}},
        {3167, "-", 0, {other(), slot(-3)}},
        {3172, "count=3", 3, {slot(0)}},
        {3172, "count=8", 8, {slot(0)}},
        {3173, "-", 0, {slot(0), w()}},
        {3174, "-", 3, {slot(5)}},
        {3175, "-", 4, {slot(5)}},
        {3176, "-", 2, {slot(-3)}},
        {3178, "-", 0, {other(), loc("a", 2)}},
        {3180, "-", 0, {other(), slot(0)}},
        {3181, "-", 0, {other(), slot(5)}},
        {3189, "-", 0, {other(), slot(0)}},
        {3190, "-", 0, {other(), slot(5)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& g : cases) {
        SCOPED_TRACE("rule " + std::to_string(g.rule) + " count " + std::to_string(g.count));
        AttribFrame start{};
        // 99 is an offset that no case uses, so a frame the action left alone can be told from one
        // it wrote. With a starting value of 0, a rule that forgot to set offset 0 would pass
        // unnoticed.
        start.offset = 99;
        AttribFrame out = run(2, g.rule, shiftNode(I_SHL8A, g.count), g.leaves, start);
        runs.push_back({g.rule, g.name, code(out.ilist)});
        // A slot result names the slot that was assigned; others keep the
        // frame as it was.
        const bool zero = g.rule == 3150 || g.rule == 3151 || g.rule == 3172 || g.rule == 3173;
        // These rules take a slot at a general offset and must copy that offset into the result:
        // 3152 with slot(-3) returns -3. The offset-0 rules return 0, and rules whose object lies
        // at FSR0 or in program memory, such as 3157, must leave the 99 in place.
        const bool general = g.rule == 3152 || g.rule == 3153 || (g.rule >= 3174 && g.rule <= 3176);
        EXPECT_EQ(out.offset, zero ? 0 : general ? g.leaves[0].offset : 99);
    }
    GoldenFile("trad_shift_assign_worked").check(runs);
}

// Complements of a slot, with the result in W for 3195 and 3349 and in a named destination for
// 3345 and 3346. Only the code text is checked here; ComplementsGiveCsValue runs the same four
// rules.
TEST_F(TradShift, ComplementsOfStackSlots) {
    const std::vector<Golden> cases = {
        {3195, "slot(0)", 0, {slot(0)}},
        {3195, "slot(5)", 0, {slot(5)}},
        {3349, "-", 0, {slot(-3)}},
        {3345, "slot(5)", 0, {slot(5)}},
        {3345, "slot(0)", 0, {slot(0)}},
        {3346, "-", 0, {slot(5)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& g : cases) {
        // Each rule is given a destination frame at offset 2. 3346 gets the banked symbol b, the
        // others the access symbol a; the two rules that answer in W have no use for it.
        AttribFrame out = run(2, g.rule, shiftNode(I_COM8), g.leaves, at(sym(g.rule == 3346 ? "b" : "a"), 2));
        runs.push_back({g.rule, g.name, code(out.ilist)});
    }
    GoldenFile("trad_shift_complement_worked").check(runs);
}

// Checks both halves of the 16-bit rules: first the pass that sends the destination down to the
// kid, then the pass that emits code. The two are run separately, so the second half has to give
// the first leaf the destination by hand.
TEST_F(TradShift, SixteenBitShifts) {
    AttribFrame own = at(sym("a"), 2);
    // Pass 0 hands the destination down to the kid that computes it.
    for (int rule : {3214, 3277}) {
        // Pass 0 works on the attribute stack directly, so the frames are laid out by hand: the
        // rule's own frame at the base and kid 0's just above it. The kid's frame is cleared so
        // that a matching symbol and offset can only have come from the action.
        sel::s_attrib_stack[0] = own;
        sel::s_attrib_stack[1] = AttribFrame{};
        // The top must point at the last kid's frame before an action runs; with one kid that is
        // index 1.
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(0, rule, shiftNode(I_SHL16, 8));
        EXPECT_EQ(sel::s_attrib_stack[1].sym, own.sym) << rule;
        EXPECT_EQ(sel::s_attrib_stack[1].offset, own.offset) << rule;
        // Drops the kid's frame again, so that the next action run starts from the base of the
        // stack.
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
    }
    // The set-up of each case; its code is the line of
    // golden/trad_shift16_worked.txt keyed by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t count;
        std::vector<Leaf> leaves;
        const char* dest;
    };
    const std::vector<Case> cases = {
        {3214, "count=5", 0, {loc("a", 2), byteValue(5)}, "a"},
        // The loop has no zero test: a count of 0 emits no loop at all.
        {3214, "count=0", 0, {loc("a", 2), byteValue(0)}, "a"},
        {3277, "-", 8, {loc("b", 2), {}}, "b"},
        {3322, "-", 0, {slot(0), loc("a", 4)}, "a"},
        {3323, "-", 0, {slot(0), slot(5)}, "a"},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame start = at(sym(c.dest), 2);
        // 3322 and 3323 assign to the slot and must replace the offset, so they start from the
        // marker 99. The other two compute into the destination, so they need its real offset, 2,
        // the same one their first leaf names.
        start.offset = c.rule == 3322 || c.rule == 3323 ? 99 : 2;
        AttribFrame out = run(2, c.rule, shiftNode(I_SHL16, c.count), c.leaves, start);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        if (c.rule == 3322 || c.rule == 3323) {
            EXPECT_EQ(out.offset, 0);
        }
    }
    GoldenFile("trad_shift16_worked").check(runs);
}

// The rows that hand their operands to the long-shift builders: the count's
// code, then the value's, then the builder with the row's arguments.
TEST_F(TradShift, WideShiftsThroughTheBuilders) {
    // One row for each rule that passes its operands to a builder. n is the width in bytes, 3 or
    // 4, and rom selects a value at TBLPTR in place of one at FSR0.
    struct Case {
        int rule;
        bool left;
        int n;
        bool rom;
        int dest;  // 0 access, 1 banked, -1 in place
    };
    const Case cases[] = {
        {3358, true, 3, false, 0},   {3359, true, 3, false, 1},   {3364, true, 3, true, 0},
        {3365, true, 3, true, 1},    {3374, false, 3, false, 0},  {3375, false, 3, false, 1},
        {3380, false, 3, true, 0},   {3381, false, 3, true, 1},   {3393, true, 3, true, -1},
        {3401, false, 3, false, -1}, {3405, false, 3, true, -1},  {3417, true, 4, false, 0},
        {3418, true, 4, false, 1},   {3423, true, 4, true, 0},    {3424, true, 4, true, 1},
        {3437, false, 4, false, 0},  {3438, false, 4, false, 1},  {3443, false, 4, true, 0},
        {3444, false, 4, true, 1},   {3467, false, 4, false, -1}, {3471, false, 4, true, -1},
    };
    for (const Case& c : cases) {
        // Both offsets are tried because these rules take a slot anywhere: at k 0 the builder must
        // still be called in the same way, with 0 as the offset of INDF2.
        for (int32_t k : {0, 5}) {
            SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k));
            // The symbol has to agree with the bank argument given to the builder below: b is the
            // banked one and goes with dest 1, a the access one. For the in-place rows d is passed
            // in the frame but does not appear in the builder's arguments.
            symbol* d = sym(c.dest == 1 ? "b" : "a");
            symbol* v = c.rom ? &TBLPTRDEREFsym : INDF0sym;
            AttribFrame out = run(2, c.rule, shiftNode(I_SHL24), {other(), slot(k)}, at(d, 1));
            ocode* b;
            // In-place rows use the builders ending in A, which have no separate destination
            // because the value operand is also the result. The others pass d at offset 1 and the
            // bank choice in front of the value. In both forms the count is read through INDF2 at
            // offset k.
            if (c.dest < 0)
                b = c.left ? o18SHLLongA(c.n, 1, v, 0, 0, INDF2sym, k, 0, 7, "t.c")
                           : o18SHRLongA(0, c.n, 1, v, 0, 0, INDF2sym, k, 0, 7, "t.c");
            else
                b = c.left ? o18SHLLong(c.n, d, 1, c.dest, v, 0, 0, INDF2sym, k, 0, 7, "t.c")
                           : o18SHRLong(c.n, 0, d, 1, c.dest, v, 0, 0, INDF2sym, k, 0, 7, "t.c");
            EXPECT_EQ(code(out.ilist), concatLines({{"<k1>", "<k0>"}, builder(b)}));
        }
    }
}

TEST_F(TradShift, WideShiftsWrittenOut) {
    Lines loop24 = {"OC_BZ 9", "bcf STATUS, 0, 0", "rlcf INDF0, 1, 0", "movlw 1", "rlcf PLUSW0, 1, 0", "movlw 2",
                    "rlcf PLUSW0, 1, 0", "decf INDF1, 1, 0", "OC_BNZ -7"};
    Lines loop32 = {"OC_BZ 11", "bcf STATUS, 0, 0", "rlcf INDF0, 1, 0", "movlw 1", "rlcf PLUSW0, 1, 0",
                    "movlw 2", "rlcf PLUSW0, 1, 0", "movlw 3", "rlcf PLUSW0, 1, 0", "decf INDF1, 1, 0",
                    "OC_BNZ -9"};
    Lines table = {"OC_BZ 18", "bcf STATUS, 0, 0"};
    for (int i = 0; i < 4; ++i) {
        table.insert(table.end(), {"tblrd", "rlcf TABLAT, 1, 0", i < 3 ? "tblwtpostinc" : "tblwtpostdec"});
    }
    table.insert(table.end(), {"tblrdpostdec", "tblrdpostdec", "decf WREG, 1, 0", "OC_BNZ -16"});
    // The first four cases keep the count in a slot and shift the object at FSR0 or TBLPTR. 3390
    // shifts a slot in place by the node's constant 8, and 3425 takes both value and count from
    // slots and writes to the destination frame, b.
    const std::vector<Golden> cases = {
        {3388, "-", 0, {other(), slot(5)}},
        {3452, "-", 0, {other(), slot(0)}},
        {3456, "-", 0, {other(), slot(-3)}},
        {3457, "-", 0, {other(), slot(0)}},
        {3390, "-", 8, {slot(0)}},
        {3425, "-", 0, {slot(0), slot(5)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& g : cases) {
        AttribFrame out = run(2, g.rule, shiftNode(I_SHL32A, g.count), g.leaves, at(sym("b")));
        runs.push_back({g.rule, g.name, code(out.ilist)});
    }
    GoldenFile("trad_shift_wide_worked").check(runs);
    // The temporary shifted in place is the rule's result; it lies in
    // access RAM.
    AttribFrame l = run(2, 3426, shiftNode(I_SHL32), {loc("a", 4), w()});
    // Here the value's code comes before the count's, the opposite of the rows with a stack count.
    // The value ends up in the temporary, so W is free afterwards, and the count must be the last
    // thing computed because the builder takes it from WREG.
    EXPECT_EQ(code(l.ilist),
              concatLines({{"<k0>", "<k1>"}, builder(o18SHLLongA(4, 1, sym("a"), 4, 0, WREGsym, 0, 0, 7, "t.c"))}));
    EXPECT_EQ(l.sym, sym("a"));
    EXPECT_EQ(l.offset, 4);
    AttribFrame r = run(2, 3445, shiftNode(I_SHR32), {loc("a", 4), byteValue(5)});
    // The count 5 comes from the second leaf's constant and not from the node, whose constant is
    // 0. It is passed as a number to the constant-count builder, so no run-time counter is
    // involved.
    EXPECT_EQ(code(r.ilist), concatLines({{"<k0>", "<k1>"}, builder(o18SHRLongA_Iconst(0, 4, sym("a"), 4, 0, 5, 7, "t.c"))}));
    EXPECT_EQ(r.sym, sym("a"));
    EXPECT_EQ(r.offset, 4);
}

// ---- On the core model ----

// C's shifts of a value of `bytes` bytes; a count of the width or more
// leaves 0 (what the promoted byte gives in C, and what the loops that take
// the count whole give for the wider values).
uint32_t shifted(bool left, uint32_t v, uint32_t n, int bytes) {
    // Four bytes are handled apart because shifting a 32-bit 1 by 32 is undefined in C++. For 3
    // bytes the expression gives 0xFFFFFF.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    // This return also protects the line below, where a 32-bit value must not be shifted by 32 or
    // more. One byte shifted by 9 ends here with 0.
    if (n >= static_cast<uint32_t>(8 * bytes)) return 0;
    // A right shift masks first, so that bits above the width cannot move down into the result; a
    // left shift masks afterwards, to drop what left the top. For one byte, 0xA5 left by 1 is
    // 0x14A, cut to 0x4A.
    return (left ? v << n : (v & mask) >> n) & mask;
}

// Returns six chosen values followed by `extra` pseudo-random ones, all cut to the width. The
// chosen ones cover zero, the lowest bit, the top bit of each byte and all ones; for one byte they
// are 0, 1, 0x80, 0xFF, 0x78 and 0xF7.
std::vector<uint32_t> sampleValues(int bytes, int extra) {
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    std::vector<uint32_t> v = {0, 1, 0x80808080u & mask, mask, 0x12345678u & mask, 0xA5C3E1F7u & mask};
    // The seed is fixed per width, so a failing value turns up again in the next run and shorter
    // lists are a prefix of longer ones.
    std::mt19937 gen(3065 + bytes);
    for (int i = 0; i < extra; ++i) v.push_back(static_cast<uint32_t>(gen()) & mask);
    return v;
}

// Stack offsets of a slot operand: 0 only for the offset-0 classes; for the
// general ones also 0, above and below the frame pointer.
std::vector<int32_t> offsets(bool zeroOnly) {
    // Callers whose rule has no general slot operand also pass true, which gives them a single
    // round in place of three equal ones.
    return zeroOnly ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 5, -3};
}

// Fixture for running the emitted code. A test builds a rule's code from hand-made leaves, gets a
// machine for it and then, for each count and value, writes the operands, calls runChecked and
// compares the result with shifted(). One machine serves many runs, so the operands must be
// written afresh before each run; the shifts in place destroy theirs.
class TradShiftRun : public TradShift {
protected:
    // Access-RAM bytes the kids' code reads W from.
    static constexpr uint32_t kWValue = kA + 1, kWCount = kA + 2;

    // A stack operand is described by its offset alone, counted from FSR2; the symbol stays null.
    static AttribFrame stackLeaf(int32_t k) {
        AttribFrame f{};
        f.offset = k;
        return f;
    }
    // A frame that brings only code, for an operand that has to be computed before the rule's own
    // instructions.
    static AttribFrame codeLeaf(ocode* code) {
        AttribFrame f{};
        f.ilist = code;
        return f;
    }
    // A kid that computes W from an access byte (and sets Z from it).
    AttribFrame wLeaf(uint32_t address) {
        // The address is turned back into an offset from symbol a, so kWCount becomes a+2. Value
        // and count have separate bytes because rule 3065 takes both in W, and the tests use a+3
        // and upward for other counts and destinations.
        return codeLeaf(objInst(i18_opWF(MOVF, sym("a"), static_cast<int32_t>(address - kA), 0, 0), 7, "t.c"));
    }
    // The count of 3214 and 3445 travels this way, in the frame and not in the node.
    static AttribFrame constLeaf(int32_t value) {
        AttribFrame f{};
        f.icnst = value;
        return f;
    }

    // Runs a rule's code from the standard pointer registers; the stack
    // pointers must come back as they were.
    bool runChecked(Q8xSim& sim, const ocode* list) {
        // FSR0 and TBLPTR are set before every run, so the operand is found in the same place each
        // time and a test can check afterwards that they were put back.
        sim.set_fsr(0, kFsr0);
        sim.set_tblptr(kTblptr);
        Q8xSim::Result r = sim.run(list);
        // EXPECT is used here because gtest's ASSERT macros can only stand in functions returning
        // void. A failed run is reported through the return value, and callers leave the test on
        // it; a moved FSR1 or FSR2 is recorded as a failure but does not end the loop.
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim.fsr(2), kFsr2);
        EXPECT_EQ(sim.fsr(1), kFsr1);
        return r.ok;
    }

    // A machine with the action's temporary (rule 3065) placed in access RAM.
    std::unique_ptr<Q8xSim> machine(const AttribFrame& out) {
        auto sim = standardMachine();
        bool named = false;
        // The five names are the fixture's own symbols, which keep the place standardMachine gave
        // them. Another symbol in the result is a temporary made by the action and needs an
        // address before the code can run. A null symbol, as with a result in W, needs nothing.
        for (const char* n : {"a", "b", "c", "p", "r"}) named = named || out.sym == sym(n);
        if (out.sym && !named) sim->place(out.sym, 0x40);
        return sim;
    }
};

// Where an operand lies during a run. Stk0 is for rules that accept only a slot at offset 0, Stk
// for those tried at several offsets; Special is the access-RAM byte a+3, Tbl the byte at TBLPTR,
// and Const a count held in the node.
enum class Place { W, Stk0, Stk, Special, Fsr0, Tbl, Const };

// Runs the run-time-count rules over all 256 counts, which takes in a count of 0, where the loop
// must be skipped, and counts of 8 and more, where the result must be 0.
TEST_F(TradShiftRun, ByteShiftsIntoWGiveCsValueForEveryCount) {
    struct Case {
        int rule;
        bool left;
        Place value, count;
    };
    const Case cases[] = {
        {3065, true, Place::W, Place::W},          {3068, true, Place::W, Place::Stk0},
        {3069, true, Place::W, Place::Stk},        {3072, true, Place::Stk0, Place::Special},
        {3073, true, Place::Stk, Place::Special},  {3076, true, Place::Stk0, Place::Fsr0},
        {3077, true, Place::Stk, Place::Fsr0},     {3080, true, Place::Stk0, Place::Tbl},
        {3081, true, Place::Stk, Place::Tbl},      {3104, false, Place::W, Place::Stk0},
        {3107, false, Place::Stk0, Place::Special}, {3108, false, Place::Stk, Place::Special},
        {3111, false, Place::Stk0, Place::Fsr0},   {3112, false, Place::Stk, Place::Fsr0},
        {3115, false, Place::Stk0, Place::Tbl},    {3116, false, Place::Stk, Place::Tbl},
    };
    const std::vector<uint32_t> values = sampleValues(1, 4);
    for (const Case& c : cases) {
        // At most one operand of a case lies in a slot. When the value is in W it is the count,
        // otherwise the value, and that operand's class decides which offsets are tried.
        const Place slotPlace = c.value == Place::W ? c.count : c.value;
        for (int32_t k : offsets(slotPlace == Place::Stk0)) {
            AttribFrame v = c.value == Place::W ? wLeaf(kWValue) : stackLeaf(k);
            // An FSR0 or program-memory count gets an empty frame, because the rule itself implies
            // the register it is read through.
            AttribFrame n = c.count == Place::W         ? wLeaf(kWCount)
                            : c.count == Place::Special ? at(sym("a"), 3)
                            : c.count == Place::Stk0 || c.count == Place::Stk ? stackLeaf(k)
                                                                              : AttribFrame{};
            // The code depends on the rule and the offset but not on the operands' values, so it
            // is generated once for each k and run for every count and value.
            AttribFrame out = runKept(2, c.rule, shiftNode(I_SHL8), {v, n});
            auto sim = machine(out);
            for (uint32_t count = 0; count < 256; ++count) {
                for (uint32_t x : values) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " count " +
                                 std::to_string(count) + " value " + std::to_string(x));
                    const uint32_t slot = kFsr2 + static_cast<uint32_t>(k);
                    // The count is written to each place a rule could read it from, so the same
                    // set-up serves every case. Only the slot depends on the case: for 3068 it
                    // holds the count, for 3072 the value.
                    sim->mem[kWValue] = static_cast<uint8_t>(x);
                    sim->mem[kWCount] = static_cast<uint8_t>(count);
                    sim->mem[kA + 3] = static_cast<uint8_t>(count);
                    sim->mem[kFsr0] = static_cast<uint8_t>(count);
                    sim->put_rom(kTblptr, 1, count);
                    sim->mem[slot] = static_cast<uint8_t>(c.value == Place::W ? count : x);
                    if (!runChecked(*sim, out.ilist)) return;
                    ASSERT_EQ(sim->w(), shifted(c.left, x, count, 1));
                    // The stack operand, count or value, is left as it was.
                    ASSERT_EQ(sim->mem[slot], c.value == Place::W ? count : x);
                }
            }
        }
    }
}

// With the count fixed by the rule, all 256 byte values can be tried instead of a sample.
TEST_F(TradShiftRun, ByteShiftsIntoWByAConstantGiveCsValue) {
    struct Case {
        int rule;
        bool left;
        uint32_t count;
        Place from;
    };
    const Case cases[] = {
        {3087, true, 1, Place::Stk0},  {3088, true, 1, Place::Stk},   {3090, true, 1, Place::Tbl},
        {3095, true, 4, Place::Stk0},  {3096, true, 4, Place::Stk},   {3098, true, 4, Place::Tbl},
        {3121, false, 1, Place::Stk0}, {3122, false, 1, Place::Stk},  {3124, false, 1, Place::Tbl},
        {3132, false, 4, Place::Stk0}, {3133, false, 4, Place::Stk},  {3135, false, 4, Place::Tbl},
        {3137, false, 3, Place::W},    {3138, false, 1, Place::Stk},  {3139, false, 2, Place::Stk},
        {3140, false, 3, Place::Stk},  {3145, false, 7, Place::Stk},
    };
    for (const Case& c : cases) {
        // The offset varies only for the general slot rules; the offset-0, W and program-memory
        // cases need just k 0.
        for (int32_t k : offsets(c.from != Place::Stk)) {
            AttribFrame leaf = c.from == Place::W ? wLeaf(kWValue) : stackLeaf(k);
            AttribFrame out = runKept(2, c.rule, shiftNode(I_SHR8, static_cast<int32_t>(c.count)), {leaf});
            auto sim = machine(out);
            const uint32_t slot = kFsr2 + static_cast<uint32_t>(k);
            for (uint32_t x = 0; x < 256; ++x) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " value " +
                             std::to_string(x));
                sim->mem[kWValue] = static_cast<uint8_t>(x);
                sim->mem[slot] = static_cast<uint8_t>(x);
                sim->put_rom(kTblptr, 1, x);
                if (!runChecked(*sim, out.ilist)) return;
                const uint32_t want = shifted(c.left, x, c.count, 1);
                ASSERT_EQ(sim->w(), want);
                // Unlike the counting loops, these rules are also held to the Z flag, which must
                // say whether W is 0. A right shift of 0x0F by 4 has to leave W 0 and Z set.
                ASSERT_EQ(sim->flag(Q8xSim::Z), want == 0);
                // The shift happens on the way to W, so the slot must still hold the value it was
                // given.
                ASSERT_EQ(sim->mem[slot], x);
            }
        }
    }
}

// Shift assignments of a byte in a stack slot, at FSR0 or in program
// memory, by every count 0-255 in W, a stack slot or access RAM, or as the
// node's constant: C's value of the promoted byte, cut back to the byte.
TEST_F(TradShiftRun, ByteShiftAssignmentsGiveCsValueForEveryCount) {
    struct Case {
        int rule;
        bool left;
        Place object;  // Stk0, Stk (a slot at k), Fsr0 or Tbl
        Place count;   // Const, W, Stk0, Stk or Special (access RAM)
    };
    const Case cases[] = {
        {3150, true, Place::Stk0, Place::Const},   {3151, true, Place::Stk0, Place::W},
        {3152, true, Place::Stk, Place::Const},    {3157, true, Place::Fsr0, Place::Stk0},
        {3158, true, Place::Fsr0, Place::Stk},     {3166, true, Place::Tbl, Place::Stk0},
        {3167, true, Place::Tbl, Place::Stk},      {3172, false, Place::Stk0, Place::Const},
        {3173, false, Place::Stk0, Place::W},      {3176, false, Place::Stk, Place::Const},
        {3178, false, Place::Fsr0, Place::Special}, {3180, false, Place::Fsr0, Place::Stk0},
        {3181, false, Place::Fsr0, Place::Stk},    {3189, false, Place::Tbl, Place::Stk0},
        {3190, false, Place::Tbl, Place::Stk},
    };
    const std::vector<uint32_t> values = sampleValues(1, 2);
    for (const Case& c : cases) {
        const bool stackObject = c.object == Place::Stk0 || c.object == Place::Stk;
        // The slot is the object when the object is on the stack, and the count otherwise. For
        // 3178 neither is in a slot, which leaves a single round at k 0.
        const Place slotPlace = stackObject ? c.object : c.count;
        for (int32_t k : offsets(slotPlace != Place::Stk)) {
            const uint32_t slot = kFsr2 + static_cast<uint32_t>(k);
            // Makes the code for one count. A constant count goes into the node and no second leaf
            // is given; for the other places the node's count is not the operand and the second
            // leaf tells where the byte will be found at run time.
            auto build = [&](uint32_t count) {
                AttribFrame obj = stackObject ? stackLeaf(k) : AttribFrame{};
                AttribFrame n = c.count == Place::W         ? wLeaf(kWCount)
                                : c.count == Place::Special ? at(sym("a"), 3)
                                                            : stackLeaf(k);
                std::vector<AttribFrame> leaves = {obj};
                if (c.count != Place::Const) leaves.push_back(n);
                return runKept(2, c.rule, shiftNode(I_SHL8A, static_cast<int32_t>(count)), leaves);
            };
            AttribFrame shared = build(0);
            for (uint32_t count = 0; count < 256; ++count) {
                // Only a constant count changes the code, so only those rules are generated again
                // for each of the 256 counts.
                AttribFrame out = c.count == Place::Const ? build(count) : shared;
                auto sim = machine(out);
                for (uint32_t x : values) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " count " +
                                 std::to_string(count) + " value " + std::to_string(x));
                    sim->mem[kWCount] = static_cast<uint8_t>(count);
                    sim->mem[kA + 3] = static_cast<uint8_t>(count);
                    // The slot has two roles: it holds the byte to shift when the object is on the
                    // stack, and the count when the object is at FSR0 or in program memory.
                    sim->mem[slot] = static_cast<uint8_t>(stackObject ? x : count);
                    sim->mem[kFsr0] = static_cast<uint8_t>(x);
                    sim->put_rom(kTblptr, 1, x);
                    if (!runChecked(*sim, out.ilist)) return;
                    const uint32_t want = shifted(c.left, x, count, 1);
                    // The result is looked for where the object was. For FSR0 and TBLPTR objects
                    // the pointer must also be back at its start, and a program-memory assignment
                    // must leave the stored byte in TABLAT as well.
                    switch (c.object) {
                        case Place::Fsr0:
                            ASSERT_EQ(sim->mem[kFsr0], want);
                            ASSERT_EQ(sim->fsr(0), kFsr0);
                            break;
                        case Place::Tbl:
                            ASSERT_EQ(sim->get_rom(kTblptr, 1), want);
                            ASSERT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                            ASSERT_EQ(sim->tblptr(), kTblptr);
                            break;
                        default: ASSERT_EQ(sim->mem[slot], want); break;
                    }
                    // A count in a slot must survive the loop that counts it down. 3178 is left
                    // out because its count lies in access RAM.
                    if (!stackObject && c.count != Place::Special) {
                        ASSERT_EQ(sim->mem[slot], count);
                    }
                }
            }
        }
    }
}

// Assignments whose rule stands for a single count, 2 to the left and 3 or 4 to the right, run for
// every byte value at each slot offset. The node must carry that same count.
TEST_F(TradShiftRun, ByteShiftAssignmentsByOneCountGiveCsValue) {
    const std::pair<int, std::pair<bool, uint32_t>> cases[] = {
        {3153, {true, 2}}, {3174, {false, 3}}, {3175, {false, 4}}};
    for (const auto& [rule, shape] : cases) {
        for (int32_t k : offsets(false)) {
            AttribFrame out = runKept(2, rule, shiftNode(I_SHL8A, static_cast<int32_t>(shape.second)), {stackLeaf(k)});
            // The result frame has to name the assigned slot, so that code using the assignment's
            // value reads the right byte.
            EXPECT_EQ(out.offset, k);
            auto sim = machine(out);
            for (uint32_t x = 0; x < 256; ++x) {
                SCOPED_TRACE("rule " + std::to_string(rule) + " k " + std::to_string(k) + " value " +
                             std::to_string(x));
                sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                if (!runChecked(*sim, out.ilist)) return;
                ASSERT_EQ(sim->mem[kFsr2 + k], shifted(shape.first, x, shape.second, 1));
            }
        }
    }
}

TEST_F(TradShiftRun, ComplementsGiveCsValue) {
    for (int32_t k : offsets(false)) {
        for (int rule : {3195, 3349, 3345, 3346}) {
            // 3345 and 3346 store the complement of both bytes in the destination; the other two
            // complement only the low byte and leave it in W.
            const bool wide = rule == 3345 || rule == 3346;
            symbol* d = sym(rule == 3346 ? "b" : "a");
            const uint32_t dAddr = (rule == 3346 ? kB : kA) + 2;
            AttribFrame out = runKept(2, rule, shiftNode(I_COM16), {stackLeaf(k)}, at(d, 2));
            auto sim = machine(out);
            for (uint32_t x : sampleValues(2, 20)) {
                SCOPED_TRACE("rule " + std::to_string(rule) + " k " + std::to_string(k) + " value " +
                             std::to_string(x));
                // Two bytes are written for the byte rules too, so a random high byte shows that
                // they read only the low one.
                sim->put(kFsr2 + k, 2, x);
                if (!runChecked(*sim, out.ilist)) return;
                if (wide) {
                    ASSERT_EQ(sim->get(dAddr, 2), ~x & 0xFFFF);
                } else {
                    ASSERT_EQ(sim->w(), ~x & 0xFF);
                    // The complement is 0 just when the low byte is 0xFF: for 0x12FF W must be 0
                    // and Z set.
                    ASSERT_EQ(sim->flag(Q8xSim::Z), (x & 0xFF) == 0xFF);
                }
                ASSERT_EQ(sim->get(kFsr2 + k, 2), x);
            }
        }
    }
}

TEST_F(TradShiftRun, SixteenBitShiftsGiveCsValueForEveryCount) {
    const std::vector<uint32_t> values = sampleValues(2, 2);
    // The destination shifted in place by an integer constant.
    for (uint32_t count = 0; count < 256; ++count) {
        // The count is part of the code here, so a new list and a new machine are made for each
        // one. The destination is given both as the rule's frame and as leaf 0, because only pass
        // 2 is run and pass 0 would have filled in the leaf.
        AttribFrame out = runKept(2, 3214, shiftNode(I_SHL16), {at(sym("a"), 4), constLeaf(static_cast<int32_t>(count))},
                              at(sym("a"), 4));
        auto sim = machine(out);
        for (uint32_t x : values) {
            SCOPED_TRACE("count " + std::to_string(count) + " value " + std::to_string(x));
            sim->put(kA + 4, 2, x);
            if (!runChecked(*sim, out.ilist)) return;
            ASSERT_EQ(sim->get(kA + 4, 2), shifted(true, x, count, 2));
        }
    }
    // The banked destination shifted right by 8.
    {
        AttribFrame out = runKept(2, 3277, shiftNode(I_SHR16, 8), {at(sym("b"), 2)}, at(sym("b"), 2));
        auto sim = machine(out);
        for (uint32_t x : sampleValues(2, 20)) {
            sim->put(kB + 2, 2, x);
            if (!runChecked(*sim, out.ilist)) return;
            // A shift by 8 moves the high byte down and clears it: 0x1234 becomes 0x0012.
            ASSERT_EQ(sim->get(kB + 2, 2), x >> 8) << x;
        }
    }
    // The slot at offset 0 shifted in place by a count in access RAM or in
    // another slot; the count is taken whole.
    for (int rule : {3322, 3323}) {
        // The object takes up offsets 0 and 1, so the count must stay off those two; this is why
        // the offsets are listed here and offsets(), which includes 0, is not used.
        for (int32_t k : {2, 5, -3}) {
            AttribFrame count = rule == 3322 ? at(sym("a"), 3) : stackLeaf(k);
            AttribFrame out = runKept(2, rule, shiftNode(I_SHL16A), {stackLeaf(0), count});
            auto sim = machine(out);
            for (uint32_t n = 0; n < 256; ++n) {
                for (uint32_t x : values) {
                    SCOPED_TRACE("rule " + std::to_string(rule) + " k " + std::to_string(k) + " count " +
                                 std::to_string(n) + " value " + std::to_string(x));
                    sim->put(kFsr2, 2, x);
                    sim->mem[kA + 3] = static_cast<uint8_t>(n);
                    sim->mem[kFsr2 + k] = static_cast<uint8_t>(n);
                    if (!runChecked(*sim, out.ilist)) return;
                    ASSERT_EQ(sim->get(kFsr2, 2), shifted(true, x, n, 2));
                    // The slot byte at k must keep its count under both rules, even for 3322,
                    // which counts from access RAM and has no business with this slot.
                    ASSERT_EQ(sim->mem[kFsr2 + k], n);
                }
            }
        }
    }
}

// 24- and 32-bit values at FSR0 or in program memory shifted by a count in
// a stack slot: through the builders the count is taken modulo 32, in the
// loops written out whole; either way C's value for every count below the
// width, and 0 where the count reaches the width.
TEST_F(TradShiftRun, WideShiftsByAStackCountGiveCsValue) {
    struct Case {
        int rule;
        bool left;
        int n;
        bool rom;
        int dest;         // 0 access, 1 banked, -1 in place
        bool zeroOnly;    // the count is a slot at offset 0
        bool modulo32;    // the count passes through ANDLW 31
    };
    const Case cases[] = {
        {3358, true, 3, false, 0, false, true},   {3359, true, 3, false, 1, false, true},
        {3364, true, 3, true, 0, false, true},    {3365, true, 3, true, 1, false, true},
        {3374, false, 3, false, 0, false, true},  {3375, false, 3, false, 1, false, true},
        {3380, false, 3, true, 0, false, true},   {3381, false, 3, true, 1, false, true},
        {3393, true, 3, true, -1, false, true},   {3401, false, 3, false, -1, false, true},
        {3405, false, 3, true, -1, false, true},  {3417, true, 4, false, 0, false, true},
        {3418, true, 4, false, 1, false, true},   {3423, true, 4, true, 0, false, true},
        {3424, true, 4, true, 1, false, true},    {3437, false, 4, false, 0, false, true},
        {3438, false, 4, false, 1, false, true},  {3443, false, 4, true, 0, false, true},
        {3444, false, 4, true, 1, false, true},   {3467, false, 4, false, -1, false, true},
        {3471, false, 4, true, -1, false, true},  {3388, true, 3, false, -1, false, false},
        {3452, true, 4, false, -1, true, false},  {3456, true, 4, true, -1, false, false},
        {3457, true, 4, true, -1, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> values = sampleValues(c.n, 1);
        for (int32_t k : offsets(c.zeroOnly)) {
            symbol* d = sym(c.dest == 1 ? "b" : "a");
            const uint32_t dAddr = (c.dest == 1 ? kB : kA) + 4;
            // The first leaf is empty because the value is reached through FSR0 or TBLPTR. The
            // destination frame is passed in every case, though the in-place rules have their
            // result checked at the pointer instead.
            AttribFrame out = runKept(2, c.rule, shiftNode(I_SHL32), {AttribFrame{}, stackLeaf(k)}, at(d, 4));
            auto sim = machine(out);
            for (uint32_t count = 0; count < 256; ++count) {
                for (uint32_t x : values) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " count " +
                                 std::to_string(count) + " value " + std::to_string(x));
                    sim->put(kFsr0, c.n, x);
                    sim->put_rom(kTblptr, c.n, x);
                    // The destination is filled with a pattern before each run, so a byte the code
                    // fails to write, or a result left by the run before, shows up in the
                    // comparison.
                    sim->put(dAddr, c.n, 0xA5A5A5A5u);
                    sim->mem[kFsr2 + k] = static_cast<uint8_t>(count);
                    if (!runChecked(*sim, out.ilist)) return;
                    // The two kinds of rule part at 32. For a count of 33 the builder rules shift
                    // by 1, while the written-out loops shift 33 times and give 0. From 24 to 31 a
                    // 3-byte value becomes 0 in both.
                    const uint32_t want = shifted(c.left, x, c.modulo32 ? count & 31 : count, c.n);
                    if (c.dest >= 0) {
                        ASSERT_EQ(sim->get(dAddr, c.n), want);
                    } else if (c.rom) {
                        ASSERT_EQ(sim->get_rom(kTblptr, c.n), want);
                        ASSERT_EQ(sim->tblptr(), kTblptr);
                    } else {
                        ASSERT_EQ(sim->get(kFsr0, c.n), want);
                        ASSERT_EQ(sim->fsr(0), kFsr0);
                    }
                    ASSERT_EQ(sim->mem[kFsr2 + k], count);
                }
            }
        }
    }
}

TEST_F(TradShiftRun, WideSlotShiftsGiveCsValue) {
    // A 24-bit slot at offset 0 shifted left by 8 in place.
    {
        AttribFrame out = runKept(2, 3390, shiftNode(I_SHL24A, 8), {stackLeaf(0)});
        auto sim = machine(out);
        for (uint32_t x : sampleValues(3, 20)) {
            // The byte above the 24-bit value is set to 0x5A as a guard, since a 4-byte shift
            // would pull the top byte into it. With x 0x123456 the slot must end as 0x5A345600.
            sim->put(kFsr2, 4, 0x5A000000u | x);
            if (!runChecked(*sim, out.ilist)) return;
            ASSERT_EQ(sim->get(kFsr2, 4), 0x5A000000u | ((x << 8) & 0xFFFFFF)) << x;
        }
    }
    // A 32-bit slot at offset 0 shifted into a banked destination by a
    // count in another slot, taken whole.
    for (int32_t k : {4, 9, -3}) {
        AttribFrame out = runKept(2, 3425, shiftNode(I_SHL32), {stackLeaf(0), stackLeaf(k)}, at(sym("b"), 4));
        auto sim = machine(out);
        for (uint32_t count = 0; count < 256; ++count) {
            for (uint32_t x : sampleValues(4, 1)) {
                SCOPED_TRACE("k " + std::to_string(k) + " count " + std::to_string(count) + " value " +
                             std::to_string(x));
                sim->put(kFsr2, 4, x);
                sim->mem[kFsr2 + k] = static_cast<uint8_t>(count);
                if (!runChecked(*sim, out.ilist)) return;
                ASSERT_EQ(sim->get(kB + 4, 4), shifted(true, x, count, 4));
                // The result goes to b+4, so the source slot must still hold x even after a count
                // that clears the result.
                ASSERT_EQ(sim->get(kFsr2, 4), x);
            }
        }
    }
}

// Rules that shift a temporary in place, here a+4. They differ once the count reaches the width:
// 33 shifts 3426's value left by 1, but leaves 3445's as it was.
TEST_F(TradShiftRun, TemporaryShiftsGiveCsValue) {
    const std::vector<uint32_t> values = sampleValues(4, 2);
    // Left by W, modulo 32.
    {
        AttribFrame out = runKept(2, 3426, shiftNode(I_SHL32), {at(sym("a"), 4), wLeaf(kWCount)});
        auto sim = machine(out);
        for (uint32_t count = 0; count < 256; ++count) {
            for (uint32_t x : values) {
                SCOPED_TRACE("count " + std::to_string(count) + " value " + std::to_string(x));
                sim->put(kA + 4, 4, x);
                sim->mem[kWCount] = static_cast<uint8_t>(count);
                if (!runChecked(*sim, out.ilist)) return;
                ASSERT_EQ(sim->get(kA + 4, 4), shifted(true, x, count & 31, 4));
            }
        }
    }
    // Right by an integer constant; 0 and 32 or more leave the temporary.
    for (uint32_t count = 0; count < 256; ++count) {
        AttribFrame out =
            runKept(2, 3445, shiftNode(I_SHR32), {at(sym("a"), 4), constLeaf(static_cast<int32_t>(count))});
        auto sim = machine(out);
        for (uint32_t x : values) {
            SCOPED_TRACE("count " + std::to_string(count) + " value " + std::to_string(x));
            sim->put(kA + 4, 4, x);
            if (!runChecked(*sim, out.ilist)) return;
            // Count 0 falls into the second branch, where shifting by 0 gives x again. At 31 only
            // the top bit is left, as bit 0, and at 32 the expected value jumps back to x.
            ASSERT_EQ(sim->get(kA + 4, 4), count >= 32 ? x : shifted(false, x, count, 4));
        }
    }
}

// The byte rules this build shares with the extended one, where a count
// held at run time shifts a byte into W or in place: every count 0-255 on
// access and banked RAM, FSR0 and program memory gives C's value too.
TEST_F(TradShiftRun, SharedByteShiftsGiveCsValueForEveryCount) {
    // Near is the access symbol a and Far the symbol c. An assignment case never has its object in
    // W, as there would be nothing to store back into.
    enum class At { W, Near, Far, Fsr0, Tbl };
    struct Case {
        int rule;
        bool left;
        At value;   // the shifted byte (the object of an assignment)
        At count;
        bool intoW;  // the result is W, else the object
    };
    const Case cases[] = {
        {3066, true, At::W, At::Near, true},      {3067, true, At::W, At::Far, true},
        {3070, true, At::Near, At::Near, true},   {3071, true, At::Far, At::Near, true},
        {3074, true, At::Near, At::Fsr0, true},   {3075, true, At::Far, At::Fsr0, true},
        {3078, true, At::Near, At::Tbl, true},    {3079, true, At::Far, At::Tbl, true},
        {3101, false, At::Far, At::W, true},      {3102, false, At::W, At::Near, true},
        {3103, false, At::W, At::Far, true},      {3105, false, At::Near, At::Near, true},
        {3106, false, At::Far, At::Near, true},   {3109, false, At::Near, At::Fsr0, true},
        {3110, false, At::Far, At::Fsr0, true},   {3113, false, At::Near, At::Tbl, true},
        {3114, false, At::Far, At::Tbl, true},    {3147, true, At::Near, At::W, false},
        {3149, true, At::Far, At::W, false},      {3155, true, At::Fsr0, At::Near, false},
        {3156, true, At::Fsr0, At::Far, false},   {3164, true, At::Tbl, At::Near, false},
        {3165, true, At::Tbl, At::Far, false},    {3169, false, At::Near, At::W, false},
        {3171, false, At::Far, At::W, false},     {3179, false, At::Fsr0, At::Far, false},
        {3187, false, At::Tbl, At::Near, false},  {3188, false, At::Tbl, At::Far, false},
    };
    // Value bytes at a+4 (access) or c (banked); counts at a+3 or c.
    auto leaf = [&](At place, bool isCount) {
        // Value and count have different bytes in a, so 3070 can have both there. c offers only
        // one byte, so no row may put both operands at Far.
        switch (place) {
            case At::W: return wLeaf(isCount ? kWCount : kWValue);
            case At::Near: return at(sym("a"), isCount ? 3 : 4);
            case At::Far: return at(sym("c"), 0);
            default: return AttribFrame{};
        }
    };
    const std::vector<uint32_t> values = sampleValues(1, 2);
    for (const Case& c : cases) {
        // One list is enough for each rule, because every count in this test is read at run time.
        AttribFrame out = runKept(2, c.rule, shiftNode(c.left ? I_SHL8 : I_SHR8), {leaf(c.value, false), leaf(c.count, true)});
        auto sim = machine(out);
        // Must write to the same addresses that the leaf lambda above names; if one of the two is
        // changed, the code reads a byte the test did not set.
        auto put = [&](At place, bool isCount, uint32_t b) {
            switch (place) {
                case At::W: sim->mem[isCount ? kWCount : kWValue] = static_cast<uint8_t>(b); break;
                case At::Near: sim->mem[kA + (isCount ? 3 : 4)] = static_cast<uint8_t>(b); break;
                case At::Far: sim->mem[kC] = static_cast<uint8_t>(b); break;
                case At::Fsr0: sim->mem[kFsr0] = static_cast<uint8_t>(b); break;
                case At::Tbl: sim->put_rom(kTblptr, 1, b); break;
            }
        };
        for (uint32_t count = 0; count < 256; ++count) {
            for (uint32_t x : values) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " count " + std::to_string(count) + " value " +
                             std::to_string(x));
                put(c.value, false, x);
                put(c.count, true, count);
                if (!runChecked(*sim, out.ilist)) return;
                const uint32_t want = shifted(c.left, x, count, 1);
                if (c.intoW) {
                    ASSERT_EQ(sim->w(), want);
                    // A result in W has no object in memory to inspect, so the in-place checks
                    // below are skipped.
                    continue;
                }
                switch (c.value) {
                    case At::Near: ASSERT_EQ(sim->mem[kA + 4], want); break;
                    case At::Far: ASSERT_EQ(sim->mem[kC], want); break;
                    case At::Fsr0: ASSERT_EQ(sim->mem[kFsr0], want); break;
                    // Only program-memory objects reach the default, since no in-place row has its
                    // value in W. The stored byte must be in TABLAT as well as in program memory.
                    default:
                        ASSERT_EQ(sim->get_rom(kTblptr, 1), want);
                        ASSERT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                        break;
                }
            }
        }
    }
}

}  // namespace
