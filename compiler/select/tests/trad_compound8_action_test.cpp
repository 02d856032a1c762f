// Byte compound assignments of the non-extended build (+=, &=, |=, ^=, -=,
// *= and signed /=): the exact code of the own rules over hand-set leaves
// (leaf code shown as <k0>, <k1>), and the same actions run on the core
// model against C's results for every destination place (access and banked
// RAM, stack slots at offset 0, above and below the frame pointer, FSR0,
// TBLPTR, bit-fields) with the math library run natively.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "library_action_fixture.h"
#include "actions/action_support.h"
#include "grammar_tables.h"

namespace {

using sel::act::Code;

// CALL occupies two instruction words, and the listing prints the second on a line of its own, so
// one call to the library gives two lines.
const Lines kTc8Call = {"call FXD0808S, 0", "word2 FXD0808S"};

// The set-up of each hand-picked case; its code is the line of the test's
// golden/trad_compound8_*_worked.txt keyed by the rule and the case's name.
struct Tc8Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    // The operator kind for I_cop8A, which covers add, and, or and xor. It stays 0 under I_SUB8A,
    // the multiplications and the divisions, where the node itself names the operation.
    int32_t cop;
    // Also 0 in rows without a constant operand, so a 0 means the constant zero only for rules
    // that take one.
    uint8_t constant;
};

// Stands for a kid with no symbol or offset to give: a value in W or operand B, or a byte reached
// through FSR0 or TBLPTR. It keeps its position in the list, so that the other operand still
// arrives as the second kid.
Leaf tc8None() { return Leaf{}; }

// Gives the tests their two ways of checking a rule: addRuns turns the emitted code into text for
// a golden file, and runChecked executes it on the simulator. Tests that need special leaves build
// them with marked and field.
class TradCompound8 : public LibraryActionTest {
protected:
    // The runs of the cases under a node of operator op.
    void addRuns(std::vector<GoldenRun>& runs, const std::vector<Tc8Golden>& cases, int op) {
        // A rule may occur in several rows, as 2164 and 2158 do; such rows need different names,
        // because the rule and the name together select the golden line.
        for (const Tc8Golden& g : cases) {
            SCOPED_TRACE("rule " + std::to_string(g.rule));
            AttribFrame out = run(2, g.rule, opNode(op, g.cop, g.constant), g.leaves);
            runs.push_back({g.rule, g.name, code(out.ilist)});
        }
    }

    // A leaf frame that brings the marker <k i> as its code.
    AttribFrame marked(int i, AttribFrame f) {
        // The counter makes the label unique even if the same i is used again in one test: the
        // first call with i = 0 gives K0_m0, a later one K0_m1. The digit after K is what ties the
        // marker to its kid.
        f.ilist = objLabel(var(("K" + std::to_string(i) + "_m" + std::to_string(markers_++)).c_str()), 1, "t.c");
        return f;
    }
    // Describes a bit-field by its byte and its position in it: field("b", 1, 3) is the single bit
    // 3 of the byte b + 1. Pass nullptr where the byte is found through the frame pointer, FSR0 or
    // TBLPTR instead of a symbol. A width of 0 gives an ordinary byte operand.
    AttribFrame field(const char* s, int32_t off, int32_t bit, int32_t width = 1, int32_t flag = 0) {
        AttribFrame f{};
        f.sym = sym(s);
        f.offset = off;
        f.bit_offset = bit;
        f.bit_size = width;
        f.bit_signed = flag;
        return f;
    }

    // Runs a rule's code from scratch registers that hold junk (no rule
    // here takes an input in them: the leaves' code brings W); the pointer
    // registers must come back as they were.
    bool runChecked(Q8xSim& sim, const ocode* list) {
        sim.set_w(0xA7);
        sim.mem[Q8xSim::A_TABLAT] = 0x6B;
        sim.mem[Q8xSim::A_PRODL] = 0x95;
        // The byte FSR1 points at gets junk as well, so code that reads it before writing it
        // computes a wrong value.
        sim.mem[kFsr1] = 0xD2;
        Q8xSim::Result r = sim.run(list);
        // EXPECT and not ASSERT, since gtest allows ASSERT only in functions that return void. The
        // result tells the caller whether to go on; the sweeps leave at the first run that fails,
        // or one broken rule would report hundreds of times.
        EXPECT_TRUE(r.ok) << r.error;
        // The sweeps reuse one machine for many values, so a pointer left one byte off would shift
        // the places of the runs that follow. These checks report such a drift but do not change
        // the return value.
        EXPECT_EQ(sim.fsr(2), kFsr2);
        EXPECT_EQ(sim.fsr(1), kFsr1);
        EXPECT_EQ(sim.fsr(0), kFsr0);
        EXPECT_EQ(sim.tblptr(), kTblptr);
        return r.ok;
    }

private:
    // Lives in the fixture object, which gtest creates anew for each test, so the numbering starts
    // at 0 in each of them.
    int markers_ = 0;
};

TEST_F(TradCompound8, EveryOwnRuleOfTheSectionHasItsAction) {
    // The exact count is part of the check: an own rule that enters or leaves the range 2152 to
    // 2467 fails here until the number is brought in line.
    EXPECT_EQ(expectOwnRulesBound(2152, 2467).own, 170);
}

// ---- Exact code: add, bitwise, subtract ----

TEST_F(TradCompound8, WOnAnAccessByteOrTheSlotAtOffsetZero) {
    std::vector<GoldenRun> runs;
    // Addition and the bitwise operations share one node and differ in the cop column; subtraction
    // has its own node, hence the second table with cop 0. The single operand waits in W, so its
    // leaf is empty.
    const std::vector<Tc8Golden> cop = {
        {2153, "-", {loc("a"), tc8None()}, B_ADD, 0},
        {2156, "-", {slot(0), tc8None()}, B_XOR, 0},
        {2157, "-", {slot(0), tc8None()}, B_AND, 0},
    };
    addRuns(runs, cop, I_cop8A);
    const std::vector<Tc8Golden> sub = {
        {2287, "-", {loc("a"), tc8None()}, 0, 0},
        {2290, "-", {slot(0), tc8None()}, 0, 0},
        {2291, "-", {slot(0), tc8None()}, 0, 0},
    };
    addRuns(runs, sub, I_SUB8A);
    // The runs of both tables are collected first and compared in one go, because they share a
    // golden file.
    GoldenFile("trad_compound8_offset0_worked").check(runs);
}

TEST_F(TradCompound8, GeneralSlotWithAnOperand) {
    std::vector<GoldenRun> runs;
    // Offsets 5 and -3 lie on the two sides of the frame pointer; as an index byte -3 is 253. Rule
    // 2164 is shown twice since the general form must also cope with offset 0 on both sides, where
    // destination and operand are the same byte.
    const std::vector<Tc8Golden> cop = {
        {2160, "-", {slot(5), loc("a")}, B_ADD, 0},
        {2161, "-", {slot(-3), loc("a", 1)}, B_OR, 0},
        {2162, "-", {slot(5), loc("b")}, B_AND, 0},
        {2163, "-", {slot(5), slot(0)}, B_XOR, 0},
        // The worked row: both offsets in the PLUSW2 form.
        {2164, "slot(5),slot(2),B_XOR", {slot(5), slot(2)}, B_XOR, 0},
        {2164, "slot(0),slot(0),B_ADD", {slot(0), slot(0)}, B_ADD, 0},
        {2165, "-", {slot(5), tc8None()}, B_OR, 0},
        {2166, "-", {slot(5), tc8None()}, B_ADD, 0},
    };
    addRuns(runs, cop, I_cop8A);
    // The slot minus the operand, never the other way round.
    const std::vector<Tc8Golden> sub = {
        {2292, "-", {slot(5), loc("a")}, 0, 0},
        {2293, "-", {slot(5), loc("a")}, 0, 0},
        {2294, "-", {slot(5), loc("b")}, 0, 0},
        {2295, "-", {slot(-3), slot(0)}, 0, 0},
        {2296, "-", {slot(5), slot(2)}, 0, 0},
        {2297, "-", {slot(5), tc8None()}, 0, 0},
        {2298, "-", {slot(5), tc8None()}, 0, 0},
    };
    addRuns(runs, sub, I_SUB8A);
    GoldenFile("trad_compound8_slot_worked").check(runs);
}

TEST_F(TradCompound8, ByteBehindFsr0OrTblptr) {
    std::vector<GoldenRun> runs;
    // The first kid is empty because the pointer register already addresses the destination.
    // Neighbours with equal operands differ in where they leave the value: 2171 only updates the
    // byte while 2172 also has it in W, and 2183 leaves it in TABLAT while 2184 has it in W too.
    // The case table of CompoundAddBitwiseSubtractGiveCsValues lists the place for each rule.
    const std::vector<Tc8Golden> cop = {
        {2168, "-", {tc8None(), loc("a")}, B_ADD, 0},
        // The bank selection follows both kid lists.
        {2170, "-", {tc8None(), loc("b")}, B_XOR, 0},
        {2171, "-", {tc8None(), slot(0)}, B_AND, 0},
        {2172, "-", {tc8None(), slot(0)}, B_OR, 0},
        {2173, "-", {tc8None(), slot(2)}, B_ADD, 0},
        {2174, "-", {tc8None(), slot(2)}, B_ADD, 0},
        {2179, "-", {tc8None(), loc("a")}, B_OR, 0},
        {2180, "-", {tc8None(), loc("a")}, B_AND, 0},
        {2181, "-", {tc8None(), loc("b")}, B_XOR, 0},
        {2182, "-", {tc8None(), loc("b")}, B_ADD, 0},
        {2183, "-", {tc8None(), slot(0)}, B_ADD, 0},
        {2184, "-", {tc8None(), slot(0)}, B_ADD, 0},
        {2185, "-", {tc8None(), slot(2)}, B_OR, 0},
        {2186, "-", {tc8None(), slot(2)}, B_OR, 0},
        {2187, "-", {tc8None(), loc("a")}, B_XOR, 0},
        {2189, "-", {tc8None(), slot(0)}, B_AND, 0},
        {2190, "-", {tc8None(), slot(2)}, B_AND, 0},
    };
    addRuns(runs, cop, I_cop8A);
    // The same pairing holds for subtraction: 2303 and 2305 update the byte only, 2304 and 2306
    // also deliver the value in W.
    const std::vector<Tc8Golden> sub = {
        {2300, "-", {tc8None(), loc("a")}, 0, 0},
        {2302, "-", {tc8None(), loc("b")}, 0, 0},
        {2303, "-", {tc8None(), slot(0)}, 0, 0},
        {2304, "-", {tc8None(), slot(0)}, 0, 0},
        {2305, "-", {tc8None(), slot(2)}, 0, 0},
        {2306, "-", {tc8None(), slot(2)}, 0, 0},
        {2311, "-", {tc8None(), loc("a")}, 0, 0},
        {2312, "-", {tc8None(), loc("b")}, 0, 0},
        {2313, "-", {tc8None(), slot(0)}, 0, 0},
        {2314, "-", {tc8None(), slot(2)}, 0, 0},
        {2317, "-", {tc8None(), slot(0)}, 0, 0},
        {2318, "-", {tc8None(), slot(2)}, 0, 0},
    };
    addRuns(runs, sub, I_SUB8A);
    GoldenFile("trad_compound8_pointer_worked").check(runs);
}

TEST_F(TradCompound8, ConstantsOnAStackSlot) {
    std::vector<GoldenRun> runs;
    // 0xA5 is 1010 0101 in binary: AND has to clear bits 1, 3, 4 and 6, OR has to set bits 0, 2, 5
    // and 7. The constants 0xFF for AND and 0x00 for OR change no bit and are the empty end of the
    // same rules. The rows from 2219 on take one special constant or a one-bit pattern each, such
    // as 0xF7, whose only clear bit is bit 3.
    const std::vector<Tc8Golden> cop = {
        // Every bit the constant changes, each with its own bit instruction.
        {2158, "k=0xA5", {slot(3)}, B_AND, 0xA5},
        {2159, "slot(3),k=0xA5", {slot(3)}, B_OR, 0xA5},
        {2158, "k=0xFF", {slot(3)}, B_AND, 0xFF},
        {2159, "slot(-3),k=0x00", {slot(-3)}, B_OR, 0x00},
        {2219, "-", {slot(0)}, B_OR, 0x40},
        {2220, "-", {slot(0)}, B_OR, 0xFF},
        {2221, "-", {slot(0)}, B_OR, 0xFF},
        {2222, "-", {slot(0)}, B_OR, 0x00},
        {2223, "-", {slot(0)}, B_ADD, 0x01},
        {2224, "-", {slot(0)}, B_ADD, 0xFF},
        {2225, "-", {slot(0)}, B_ADD, 0x00},
        {2226, "-", {slot(0)}, B_XOR, 0x10},
        {2227, "-", {slot(0)}, B_XOR, 0xFF},
        {2228, "-", {slot(0)}, B_XOR, 0x00},
        {2229, "-", {slot(0)}, B_AND, 0xF7},
        {2230, "-", {slot(0)}, B_AND, 0x00},
        {2231, "-", {slot(0)}, B_AND, 0x00},
        {2232, "-", {slot(0)}, B_AND, 0xFF},
        {2233, "-", {slot(4)}, B_OR, 0x01},
        {2234, "-", {slot(4)}, B_OR, 0xFF},
        {2235, "-", {slot(4)}, B_OR, 0xFF},
        {2236, "-", {slot(4)}, B_OR, 0x00},
        {2237, "-", {slot(4)}, B_ADD, 0x01},
        {2238, "-", {slot(-3)}, B_ADD, 0xFF},
        {2239, "-", {slot(4)}, B_ADD, 0x00},
        {2240, "-", {slot(4)}, B_XOR, 0x80},
        {2241, "-", {slot(4)}, B_XOR, 0xFF},
        {2242, "-", {slot(4)}, B_XOR, 0x00},
        {2243, "-", {slot(4)}, B_AND, 0x7F},
        {2244, "-", {slot(4)}, B_AND, 0x00},
        {2252, "-", {slot(4)}, B_AND, 0x00},
        {2253, "-", {slot(4)}, B_AND, 0xFF},
    };
    addRuns(runs, cop, I_cop8A);
    // Modulo 256, subtracting 0xFF adds 1 and subtracting 1 adds 0xFF. Rule 2334 has an empty
    // leaf, as its byte is the one behind TBLPTR.
    const std::vector<Tc8Golden> sub = {
        {2325, "-", {slot(0)}, 0, 0xFF},
        {2326, "-", {slot(0)}, 0, 0x01},
        {2327, "-", {slot(0)}, 0, 0x00},
        {2328, "-", {slot(4)}, 0, 0xFF},
        {2329, "-", {slot(4)}, 0, 0x01},
        {2330, "-", {slot(4)}, 0, 0x00},
        {2334, "-", {tc8None()}, 0, 0xFF},
    };
    addRuns(runs, sub, I_SUB8A);
    GoldenFile("trad_compound8_constant_worked").check(runs);
}

// A constant row whose operator kind or constant does not hold stops with
// an internal error instead of emitting the wrong instruction.
TEST_F(TradCompound8, ConstantRowsCheckTheirConditionAgain) {
    struct Case {
        int rule;
        int op;
        int32_t cop;
        uint8_t c;
        Leaf leaf;
    };
    // Each row breaks one condition and leaves the rest of the set-up valid, so the stop can only
    // come from that condition. 0xF3 has bits 2 and 3 clear where 2229 takes a single clear bit;
    // 0xFE misses the 0xFF of 2253 by one bit.
    const Case cases[] = {
        {2223, I_cop8A, B_OR, 1, slot(0)},     // the operator kind
        {2223, I_cop8A, B_ADD, 2, slot(0)},    // the constant
        {2229, I_cop8A, B_AND, 0xF3, slot(0)}, // two bits clear
        {2240, I_cop8A, B_XOR, 0x03, slot(4)}, // two bits set
        {2253, I_cop8A, B_AND, 0xFE, slot(4)},
        {2329, I_SUB8A, 0, 2, slot(4)},
        {2334, I_SUB8A, 0, 1, tc8None()},
        {2251, I_SUB8A, 0, 2, slot(2)},        // an even constant on a one-bit field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        // The death test runs the action in a child process, so the exit on the internal error
        // does not end the whole test program, and the text is matched against what the child
        // wrote to stderr.
        EXPECT_DEATH(run(2, c.rule, opNode(c.op, c.cop, c.c), {c.leaf}), "Internal compiler error");
    }
}

// What the own frame says afterwards: where the value is (the slot's
// offset, the variable, the constant the operation leaves), whatever the
// frame held before.
TEST_F(TradCompound8, ResultFrames) {
    struct Case {
        int rule;
        int op;
        int32_t cop;
        uint8_t c;
        std::vector<Leaf> leaves;
        // The three expected fields of the result frame; 99 in offset or icnst means that the rule
        // leaves the value put there beforehand.
        int32_t offset;
        const char* symbol;
        int32_t icnst;
    };
    // Two kinds of result show up. x |= 0xFF by rule 2221 is known to be 0xFF, so icnst becomes
    // 0xFF and offset stays 99. x |= 0 by rule 2236 leaves the value in its slot, so offset
    // becomes 4 and icnst stays 99.
    const Case cases[] = {
        {2153, I_cop8A, B_ADD, 0, {loc("a", 2), tc8None()}, 2, "a", 99},
        {2287, I_SUB8A, 0, 0, {loc("a", 1), tc8None()}, 1, "a", 99},
        {2156, I_cop8A, B_ADD, 0, {slot(0), tc8None()}, 0, nullptr, 99},
        {2290, I_SUB8A, 0, 0, {slot(0), tc8None()}, 0, nullptr, 99},
        {2164, I_cop8A, B_ADD, 0, {slot(-3), slot(2)}, -3, nullptr, 99},
        {2298, I_SUB8A, 0, 0, {slot(7), tc8None()}, 7, nullptr, 99},
        {2221, I_cop8A, B_OR, 0xFF, {slot(0)}, 99, nullptr, 0xFF},
        {2231, I_cop8A, B_AND, 0, {slot(0)}, 99, nullptr, 0},
        {2235, I_cop8A, B_OR, 0xFF, {slot(4)}, 99, nullptr, 0xFF},
        {2252, I_cop8A, B_AND, 0, {slot(4)}, 99, nullptr, 0},
        {2236, I_cop8A, B_OR, 0, {slot(4)}, 4, nullptr, 99},
        {2222, I_cop8A, B_OR, 0, {slot(0)}, 0, nullptr, 99},
        {2158, I_cop8A, B_AND, 3, {slot(6)}, 6, nullptr, 99},
        {2330, I_SUB8A, 0, 0, {slot(5)}, 5, nullptr, 99},
        {2376, I_MUL8AS, 0, 4, {slot(0)}, 0, nullptr, 99},
        {2431, I_MUL8AU, 0, 0xFE, {slot(-2)}, -2, nullptr, 99},
        {2345, I_MUL8AS, 0, 0, {slot(6), slot(2)}, 6, nullptr, 99},
        {2340, I_MUL8AS, 0, 0, {slot(0), tc8None()}, 0, nullptr, 99},
        {2434, I_DIV8AS, 0, 0, {loc("a", 1), tc8None()}, 1, "a", 99},
        {2445, I_DIV8AS, 0, 0, {loc("b"), tc8None()}, 0, "b", 99},
        {2437, I_DIV8AS, 0, 0, {slot(5), tc8None()}, 5, nullptr, 99},
        {2446, I_DIV8AS, 0, 0, {slot(0), tc8None()}, 0, nullptr, 99},
        {2459, I_DIV8AS, 0, 1, {slot(2)}, 2, nullptr, 99},
        {2464, I_DIV8AS, 0, 0xFF, {slot(0)}, 0, nullptr, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        // 99 is used by no leaf and no constant in the table, so a field that was written can be
        // told from one that was left alone.
        AttribFrame start{};
        start.offset = 99;
        start.icnst = 99;
        AttribFrame out = run(2, c.rule, opNode(c.op, c.cop, c.c), c.leaves, start);
        EXPECT_EQ(out.offset, c.offset);
        // Compares pointers, which works because sym hands out the same object for the same name;
        // a nullptr name stands for a frame without a symbol.
        EXPECT_EQ(out.sym, sym(c.symbol));
        EXPECT_EQ(out.icnst, c.icnst);
    }
}

TEST_F(TradCompound8, OneBitFieldsWithAConstant) {
    // The set-up of each case; its code is the line of
    // golden/trad_compound8_bit_worked.txt keyed by the rule and the case's
    // name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int op;
        int32_t cop;
        uint8_t c;
        AttribFrame leaf;
        // True where the result frame carries the offset of the field's byte, false where the rule
        // leaves offset as it was.
        bool keepsPlace;
    };
    // Only the lowest bit of the constant counts for a field of one bit. XOR with 3 toggles it,
    // AND with 3 keeps it, AND with 2 clears it, adding 2 keeps it and adding 0xFF toggles it,
    // since 0xFF is odd.
    const std::vector<Case> cases = {
        {2245, "B_XOR", I_cop8A, B_XOR, 3, field(nullptr, 2, 5), false},
        {2245, "B_AND", I_cop8A, B_AND, 3, field(nullptr, 2, 5), false},
        {2246, "-", I_cop8A, B_OR, 1, field("b", 1, 3), false},
        {2247, "-", I_cop8A, B_AND, 2, field("b", 1, 3), true},
        {2248, "B_ADD,2", I_cop8A, B_ADD, 2, field("a", 0, 6), false},
        {2248, "B_OR,1", I_cop8A, B_OR, 1, field("a", 0, 6), false},
        {2248, "B_AND,2", I_cop8A, B_AND, 2, field("a", 0, 6), false},
        {2249, "-", I_cop8A, B_ADD, 0xFF, field("a", 1, 0), true},
        // Subtracting an odd number toggles the bit.
        {2251, "-", I_SUB8A, 0, 3, field(nullptr, 2, 5), false},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame start{};
        start.offset = 99;
        AttribFrame leaf = c.leaf;
        // Overrides the 0 that field sets by default. With 0 the check of bit_signed below could
        // not tell a copied value from the zeroed start frame.
        leaf.bit_signed = 1;
        AttribFrame out = runKept(2, c.rule, opNode(c.op, c.cop, c.c), {marked(0, leaf)}, start);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // For rule 2251 only the code is compared; the frame checks below apply to the I_cop8A
        // rules.
        if (c.rule == 2251) continue;
        EXPECT_EQ(out.bit_offset, leaf.bit_offset);
        EXPECT_EQ(out.bit_size, 1);
        EXPECT_EQ(out.bit_signed, 1);
        // Either the leaf's own offset or the 99 of the start frame, so a rule that begins or
        // ceases to set the offset is noticed.
        EXPECT_EQ(out.offset, c.keepsPlace ? leaf.offset : 99);
    }
    GoldenFile("trad_compound8_bit_worked").check(runs);
}

// ---- Exact code: multiplication and signed division ----

TEST_F(TradCompound8, MultiplicationWithAnOperand) {
    std::vector<GoldenRun> runs;
    // An empty second kid in 2340 is a factor already in W; an empty first kid is a destination
    // behind FSR0 or, in 2356, 2357 and 2370, behind TBLPTR.
    const std::vector<Tc8Golden> cases = {
        {2340, "-", {slot(0), tc8None()}, 0, 0},
        {2341, "-", {slot(6), loc("a")}, 0, 0},
        {2342, "-", {slot(6), loc("a")}, 0, 0},
        {2343, "-", {slot(6), loc("b")}, 0, 0},
        {2344, "-", {slot(6), slot(0)}, 0, 0},
        // The worked row.
        {2345, "-", {slot(6), slot(2)}, 0, 0},
        {2346, "-", {tc8None(), loc("a")}, 0, 0},
        {2348, "-", {tc8None(), slot(0)}, 0, 0},
        {2349, "-", {tc8None(), slot(2)}, 0, 0},
        {2356, "-", {tc8None(), slot(0)}, 0, 0},
        {2357, "-", {tc8None(), slot(2)}, 0, 0},
        {2370, "-", {tc8None(), loc("a")}, 0, 0},
    };
    addRuns(runs, cases, I_MUL8AS);
    GoldenFile("trad_compound8_mul_worked").check(runs);
    // A signed rule and the unsigned rule of the same shape: the same code.
    const std::vector<std::pair<int, std::vector<Leaf>>> shapes = {
        {2340, {slot(0), tc8None()}}, {2341, {slot(6), loc("a")}}, {2342, {slot(6), loc("a")}},
        {2343, {slot(6), loc("b")}},  {2344, {slot(6), slot(0)}},  {2345, {slot(6), slot(2)}},
        {2346, {tc8None(), loc("a")}}, {2348, {tc8None(), slot(0)}}, {2349, {tc8None(), slot(2)}},
        {2356, {tc8None(), slot(0)}}, {2357, {tc8None(), slot(2)}}, {2360, {slot(0), tc8None()}},
        {2361, {slot(6), loc("a")}},  {2362, {slot(6), loc("a")}},  {2363, {slot(6), loc("b")}},
        {2364, {slot(6), slot(0)}},  {2365, {slot(6), slot(2)}},  {2368, {tc8None(), slot(0)}},
        {2369, {tc8None(), slot(2)}}, {2370, {tc8None(), loc("a")}}, {2372, {tc8None(), slot(0)}},
        {2373, {tc8None(), slot(2)}},
    };
    for (const auto& [rule, leaves] : shapes) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        const Lines s = code(run(2, rule, opNode(I_MUL8AS), leaves).ilist);
        // The unsigned rule of a shape has the number of the signed one plus 48, for instance 2340
        // and 2388. A rule inserted in only one of the two groups breaks this step.
        const Lines u = code(run(2, rule + 48, opNode(I_MUL8AU), leaves).ilist);
        EXPECT_EQ(s, u);
        // Keeps the comparison honest: two empty listings would be equal as well.
        EXPECT_GE(s.size(), 5u);
    }
}

TEST_F(TradCompound8, MultiplicationByAPowerOfTwoOrItsNegation) {
    std::vector<GoldenRun> runs;
    // Read as signed bytes, 0xFF is -1, 0xFC is -4 and 0x80 is -128, the negations of 1, 4 and
    // 128. The factor 1 has its own rows because it is the power of two that needs no shift.
    const std::vector<Tc8Golden> cases = {
        {2376, "k=1", {slot(0)}, 0, 1},
        {2377, "k=1", {slot(3)}, 0, 1},
        {2376, "k=8", {slot(0)}, 0, 8},
        {2377, "k=2", {slot(3)}, 0, 2},
        {2382, "-", {slot(0)}, 0, 0xFF},
        {2383, "k=0xFC", {slot(3)}, 0, 0xFC},
        {2383, "k=0x80", {slot(3)}, 0, 0x80},
    };
    addRuns(runs, cases, I_MUL8AS);
    // The unsigned rules take negated powers too: modulo 256, multiplying by 0xFE is the same as
    // multiplying by -2.
    const std::vector<Tc8Golden> unsignedCases = {
        {2424, "-", {slot(0)}, 0, 1},
        {2425, "-", {slot(3)}, 0, 1},
        {2430, "-", {slot(0)}, 0, 0xFE},
        {2431, "-", {slot(3)}, 0, 0xFF},
    };
    addRuns(runs, unsignedCases, I_MUL8AU);
    GoldenFile("trad_compound8_mul_power_worked").check(runs);
}

TEST_F(TradCompound8, SignedDivisionThroughTheLibrary) {
    std::vector<GoldenRun> runs;
    // The first four rows have an empty second kid, since the divisor already lies in operand B.
    // The rows 2438 to 2443 reach the dividend through a pointer and take the divisor from its own
    // place. The last four divide by the constants 1 and -1.
    const std::vector<Tc8Golden> cases = {
        {2434, "-", {loc("a"), tc8None()}, 0, 0},
        {2435, "-", {loc("b", 1), tc8None()}, 0, 0},
        {2436, "-", {slot(0), tc8None()}, 0, 0},
        // The offset is loaded again after the call.
        {2437, "-", {slot(5), tc8None()}, 0, 0},
        {2438, "-", {tc8None(), loc("b")}, 0, 0},
        {2439, "-", {tc8None(), slot(0)}, 0, 0},
        {2440, "-", {tc8None(), slot(2)}, 0, 0},
        {2441, "-", {tc8None(), loc("b")}, 0, 0},
        {2442, "-", {tc8None(), slot(0)}, 0, 0},
        {2443, "-", {tc8None(), slot(2)}, 0, 0},
        {2458, "-", {slot(0)}, 0, 1},
        {2459, "-", {slot(2)}, 0, 1},
        {2464, "-", {slot(0)}, 0, 0xFF},
        {2465, "-", {slot(2)}, 0, 0xFF},
    };
    addRuns(runs, cases, I_DIV8AS);
    GoldenFile("trad_compound8_div_worked").check(runs);
    // The aarg8 rules run the code of the rule with the same operands.
    const std::vector<std::pair<int, std::vector<Leaf>>> pairs = {
        {2434, {loc("a"), tc8None()}}, {2435, {loc("b"), tc8None()}}, {2436, {slot(0), tc8None()}},
        {2437, {slot(5), tc8None()}}, {2438, {tc8None(), loc("b")}}, {2439, {tc8None(), slot(0)}},
        {2440, {tc8None(), slot(2)}},
    };
    for (const auto& [rule, leaves] : pairs) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        EXPECT_EQ(code(run(2, rule, opNode(I_DIV8AS), leaves).ilist),
                  code(run(2, rule + 10, opNode(I_DIV8AS), leaves).ilist));
    }
    // Here the distance is 12, not 10: the bit-field rules 2451 and 2452 come in between, so 2441
    // pairs with 2453.
    for (int rule : {2441, 2442, 2443}) {
        const std::vector<Leaf> leaves = {tc8None(), rule == 2441 ? loc("b") : slot(rule == 2442 ? 0 : 2)};
        EXPECT_EQ(code(run(2, rule, opNode(I_DIV8AS), leaves).ilist),
                  code(run(2, rule + 12, opNode(I_DIV8AS), leaves).ilist))
            << rule;
    }
}

TEST_F(TradCompound8, SignedDivisionOfABitField) {
    // Sign extension of a 3-bit value in W: if bit 2, its sign, is set, 248 (0xF8) fills bits 3 to
    // 7. The pattern 101 becomes 0xFD, which is -3.
    const Lines extend = {"OC_BTFBC WREG+0, 0, 2 --> 2", "iorlw 248"};
    // The example: bits 2-4 of the byte behind FSR0, signed.
    AttribFrame out = runKept(2, 2451, opNode(I_DIV8AS), {marked(0, field(nullptr, 0, 2, 3, 1)), marked(1, field("b", 0, 0, 0))});
    // The masks follow from the position: 28 is 0x1C, bits 2 to 4, and 227 is 0xE3, the rest of
    // the byte. With a byte of 0x14 and a divisor of -1, the field 101 is read as -3, the quotient
    // 3 is rotated back to 0x0C, and 0x0C is stored. Masking comes before the rotation, as rrncf
    // would bring low bits round to the top. __AARGB0 + 1 keeps the quotient unrotated, because
    // __AARGB0 is used up in the merge and W must end with the field's value.
    EXPECT_EQ(code(out.ilist),
              concatLines({{"<k1>", "<k0>", "movf INDF0, 0, 0", "andlw 28", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0"}, extend,
                       {"movwf __AARGB0, 0", "movff b", "word2 __BARGB0"}, kTc8Call,
                       {"movf __AARGB0, 0, 0", "andlw 7", "movwf __AARGB0, 0", "movwf __AARGB0 + 1, 0",
                        "rlncf __AARGB0, 1, 0", "rlncf __AARGB0, 1, 0", "movlw 227", "andwf INDF0, 0, 0",
                        "iorwf __AARGB0, 0, 0", "movwf INDF0, 0", "movf __AARGB0 + 1, 0, 0"},
                       extend}));
    // A field filling the byte, unsigned: no rotation, no sign extension,
    // and the other bits are none.
    out = runKept(2, 2452, opNode(I_DIV8AS), {marked(0, field(nullptr, 0, 0, 8, 0)), marked(1, field("b", 1, 0, 0))});
    // The mask for the other bits is 0, so the old byte drops out of the merge. The new byte has
    // to pass through TABLAT, as tblrd and tblwt move program memory only by way of that register.
    EXPECT_EQ(code(out.ilist),
              concatLines({{"<k1>", "<k0>", "tblrd", "movf TABLAT, 0, 0", "andlw 255", "movwf __AARGB0, 0", "movff b + 1",
                        "word2 __BARGB0"},
                       kTc8Call,
                       {"movf __AARGB0, 0, 0", "andlw 255", "movwf __AARGB0, 0", "movwf __AARGB0 + 1, 0", "movlw 0",
                        "andwf TABLAT, 0, 0", "iorwf __AARGB0, 0, 0", "movwf TABLAT, 0", "tblwt",
                        "movf __AARGB0 + 1, 0, 0"}}));
}

// ---- On the core model ----

// Where an operand or the assigned byte lies on the standard machine.
enum class Tc8At { Near, Far, Stk0, Stk, Fsr0, Rom, W, Barg };

// Ten bytes at the edges of the signed and unsigned ranges plus eight drawn ones, 18 in total, so
// a test over pairs makes 324 runs for each piece of code. The seed is fixed and the sequence of
// mt19937 is defined by the C++ standard, so a failure can be repeated.
std::vector<uint8_t> tc8Sample() {
    std::vector<uint8_t> v = {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x10};
    std::mt19937 gen(2152);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(gen()));
    return v;
}

// Adds the link between a place in the tables and the machine: where, put and get reach the byte
// from the test's side, leafAt describes the same byte to the rule. Both sides must agree, for
// example kA here and the symbol "a" there; otherwise the test would watch a byte that the code
// does not touch.
class TradCompound8Run : public TradCompound8 {
protected:
    // Differs from the destination offsets 0, 5 and -3 of the tests, so a general slot as operand
    // does not fall on a general slot as destination.
    static constexpr int32_t kOperandOffset = 2;

    // The byte at a place, as an address in data memory (or, for Rom, in
    // program memory).
    static uint32_t where(Tc8At at, int32_t k) {
        // For W and operand B this is the memory byte from which the leaf's code loads the
        // register, not the register itself; setting c or p + 1 before the run therefore sets the
        // operand.
        switch (at) {
            case Tc8At::Near: return kA;
            case Tc8At::Far: return kB;
            case Tc8At::Stk0: return kFsr2;
            case Tc8At::Stk: return kFsr2 + k;
            case Tc8At::Fsr0: return kFsr0;
            case Tc8At::Rom: return kTblptr;
            case Tc8At::W: return kC;
            case Tc8At::Barg: return kP + 1;
        }
        // Reached by no enumerator; it gives the function a result on the path after the switch.
        return 0;
    }
    static void put(Q8xSim& sim, Tc8At at, int32_t k, uint8_t v) {
        if (at == Tc8At::Rom)
            sim.rom[kTblptr] = v;
        else
            sim.mem[where(at, k)] = v;
    }
    static uint8_t get(const Q8xSim& sim, Tc8At at, int32_t k) {
        return at == Tc8At::Rom ? sim.rom[kTblptr] : sim.mem[where(at, k)];
    }
    // Program and data memory are separate, so equal numbers mean the same byte only when both
    // places are in the same memory.
    static bool same(Tc8At a, int32_t ka, Tc8At b, int32_t kb) {
        return (a == Tc8At::Rom) == (b == Tc8At::Rom) && where(a, ka) == where(b, kb);
    }

    // The leaf frame of a place; W and operand B bring the code that loads
    // them (from "c" and "p"+1), and every other leaf code that spoils W.
    AttribFrame leafAt(Tc8At at, int32_t k) {
        // Stk0, Fsr0 and Rom need nothing beyond the zeroed frame: offset 0 and no symbol, with
        // the address in a register.
        AttribFrame f{};
        Code c(7, "t.c");
        switch (at) {
            case Tc8At::W: c << o18MovFFX(1, sym("c"), 0, WREGsym, 0, 7, "t.c"); break;
            case Tc8At::Barg: c << o18MovFFX(1, sym("p"), 1, BARGB0sym, 0, 7, "t.c"); break;
            case Tc8At::Near: f.sym = sym("a"); break;
            case Tc8At::Far: f.sym = sym("b"); break;
            case Tc8At::Stk: f.offset = k; break;
            default: break;
        }
        // 0x5A in W exposes a rule that keeps something in W while a kid's code still has to run.
        // It also fixes the order for an operand in W: the code that loads it has to come after
        // the code of the destination, or the operand is lost.
        if (at != Tc8At::W) c << i18_MOVLW(0x5A);
        f.ilist = c.head();
        return f;
    }
};

// The model the simulator's results are held against. Operands promote to int, and the cast cuts
// the result back to a byte, so 0xFF + 1 gives 0 and 0 - 1 gives 0xFF.
uint8_t tc8Op(int cop, uint8_t a, uint8_t b) {
    switch (cop) {
        case B_ADD: return static_cast<uint8_t>(a + b);
        case B_AND: return a & b;
        case B_OR: return a | b;
        case B_XOR: return a ^ b;
        default: return static_cast<uint8_t>(a - b);  // the subtraction
    }
}

// Negative, so that the tests can recognise it with cop < 0 and build the node with 0 instead;
// tc8Op reaches the subtraction through its default branch.
constexpr int kTc8Sub = -1;

// x op= y over every destination place and operand place: the destination
// gets C's value, the operand stays (unless it is the destination), W and
// Z carry the value where the rule leaves it there, TABLAT where the value
// is left in it.
TEST_F(TradCompound8Run, CompoundAddBitwiseSubtractGiveCsValues) {
    // Says where the value may be used after the assignment. InPlace promises no more than the
    // updated byte; InW adds checks of W and Z.
    enum Res { InPlace, InW, InTablat };
    struct Case {
        int rule;
        bool sub;
        Tc8At dst;
        Tc8At src;
        Res res;
    };
    const Case cases[] = {
        {2153, false, Tc8At::Near, Tc8At::W, InW},      {2156, false, Tc8At::Stk0, Tc8At::W, InPlace},
        {2157, false, Tc8At::Stk0, Tc8At::W, InW},      {2287, true, Tc8At::Near, Tc8At::W, InW},
        {2290, true, Tc8At::Stk0, Tc8At::W, InPlace},   {2291, true, Tc8At::Stk0, Tc8At::W, InW},
        {2160, false, Tc8At::Stk, Tc8At::Near, InPlace}, {2161, false, Tc8At::Stk, Tc8At::Near, InPlace},
        {2162, false, Tc8At::Stk, Tc8At::Far, InPlace}, {2163, false, Tc8At::Stk, Tc8At::Stk0, InPlace},
        {2164, false, Tc8At::Stk, Tc8At::Stk, InPlace}, {2165, false, Tc8At::Stk, Tc8At::Fsr0, InPlace},
        {2166, false, Tc8At::Stk, Tc8At::Rom, InPlace}, {2292, true, Tc8At::Stk, Tc8At::Near, InPlace},
        {2293, true, Tc8At::Stk, Tc8At::Near, InPlace}, {2294, true, Tc8At::Stk, Tc8At::Far, InPlace},
        {2295, true, Tc8At::Stk, Tc8At::Stk0, InPlace}, {2296, true, Tc8At::Stk, Tc8At::Stk, InPlace},
        {2297, true, Tc8At::Stk, Tc8At::Fsr0, InPlace}, {2298, true, Tc8At::Stk, Tc8At::Rom, InPlace},
        {2168, false, Tc8At::Fsr0, Tc8At::Near, InW},   {2170, false, Tc8At::Fsr0, Tc8At::Far, InW},
        {2171, false, Tc8At::Fsr0, Tc8At::Stk0, InPlace}, {2172, false, Tc8At::Fsr0, Tc8At::Stk0, InW},
        {2173, false, Tc8At::Fsr0, Tc8At::Stk, InPlace}, {2174, false, Tc8At::Fsr0, Tc8At::Stk, InW},
        {2300, true, Tc8At::Fsr0, Tc8At::Near, InW},    {2302, true, Tc8At::Fsr0, Tc8At::Far, InW},
        {2303, true, Tc8At::Fsr0, Tc8At::Stk0, InPlace}, {2304, true, Tc8At::Fsr0, Tc8At::Stk0, InW},
        {2305, true, Tc8At::Fsr0, Tc8At::Stk, InPlace}, {2306, true, Tc8At::Fsr0, Tc8At::Stk, InW},
        {2179, false, Tc8At::Rom, Tc8At::Near, InTablat}, {2180, false, Tc8At::Rom, Tc8At::Near, InW},
        {2181, false, Tc8At::Rom, Tc8At::Far, InTablat}, {2182, false, Tc8At::Rom, Tc8At::Far, InW},
        {2183, false, Tc8At::Rom, Tc8At::Stk0, InTablat}, {2184, false, Tc8At::Rom, Tc8At::Stk0, InW},
        {2185, false, Tc8At::Rom, Tc8At::Stk, InTablat}, {2186, false, Tc8At::Rom, Tc8At::Stk, InW},
        {2187, false, Tc8At::Rom, Tc8At::Near, InTablat}, {2189, false, Tc8At::Rom, Tc8At::Stk0, InTablat},
        {2190, false, Tc8At::Rom, Tc8At::Stk, InTablat}, {2311, true, Tc8At::Rom, Tc8At::Near, InW},
        {2312, true, Tc8At::Rom, Tc8At::Far, InW},      {2313, true, Tc8At::Rom, Tc8At::Stk0, InW},
        {2314, true, Tc8At::Rom, Tc8At::Stk, InW},      {2317, true, Tc8At::Rom, Tc8At::Stk0, InTablat},
        {2318, true, Tc8At::Rom, Tc8At::Stk, InTablat},
    };
    const std::vector<uint8_t> values = tc8Sample();
    for (const Case& c : cases) {
        // The general slot also at offset 0 (through v8stk: v8stk0), above
        // and below the frame pointer.
        const std::vector<int32_t> ks = c.dst == Tc8At::Stk ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0};
        for (int32_t k : ks) {
            // The rules of I_cop8A are tried with the four operator kinds, even where the golden
            // test shows one, since a single rule emits a different instruction for each kind.
            for (int cop : c.sub ? std::vector<int>{kTc8Sub} : std::vector<int>{B_ADD, B_AND, B_OR, B_XOR}) {
                AttribFrame dstLeaf = leafAt(c.dst, k);
                AttribFrame srcLeaf = leafAt(c.src, kOperandOffset);
                AttribFrame out =
                    runKept(2, c.rule, opNode(c.sub ? I_SUB8A : I_cop8A, cop < 0 ? 0 : cop), {dstLeaf, srcLeaf});
                // The code is built once per rule, offset and operator, and one machine then
                // serves the 324 pairs, which is why the runs must leave the pointers in place.
                auto sim = machine();
                for (uint8_t x : values) {
                    for (uint8_t y : values) {
                        SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " cop " +
                                     std::to_string(cop) + " x " + std::to_string(x) + " y " + std::to_string(y));
                        // Operand first, destination second: if both are one byte, the
                        // destination's value wins. Reading the operand back as yv then gives what
                        // the code really sees. For rule 2163 with k = 0, x = 3 and y = 1, the
                        // byte holds 3, yv is 3 and the sum must be 6, not 4.
                        put(*sim, c.src, kOperandOffset, y);
                        put(*sim, c.dst, k, x);
                        const bool alias = same(c.dst, k, c.src, kOperandOffset);
                        const uint8_t yv = get(*sim, c.src, kOperandOffset);
                        // A guard in the byte after the slot: an index one too high, or a 16-bit
                        // write, would change it.
                        sim->mem[kFsr2 + k + 1] = 0xC3;
                        if (!runChecked(*sim, out.ilist)) return;
                        const uint8_t want = tc8Op(cop, x, yv);
                        EXPECT_EQ(get(*sim, c.dst, k), want);
                        // When both places are one byte the operand changes with the destination,
                        // so this check would contradict the one above.
                        if (!alias) {
                            EXPECT_EQ(get(*sim, c.src, kOperandOffset), yv);
                        }
                        // The guard is looked at only where it is neither the destination nor the
                        // operand, whose values are legitimately different.
                        if (!same(c.dst, k, Tc8At::Stk, k + 1) && !same(c.src, kOperandOffset, Tc8At::Stk, k + 1)) {
                            EXPECT_EQ(sim->mem[kFsr2 + k + 1], 0xC3);
                        }
                        if (c.res == InW) {
                            EXPECT_EQ(sim->w(), want);
                            EXPECT_EQ(sim->flag(Q8xSim::Z), want == 0);
                        }
                        // Applies to each destination in program memory, also to rules marked InW
                        // such as 2180: the byte is written from TABLAT, so the register must
                        // still hold it.
                        if (c.dst == Tc8At::Rom) {
                            EXPECT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                        }
                    }
                }
            }
        }
    }
}

// Constants on a stack slot (and x -= 0xFF in program memory): every
// constant the rule's condition admits, every byte value.
TEST_F(TradCompound8Run, ConstantsGiveCsValues) {
    // Names the set of constants for which a rule may be used. It has to match the condition the
    // action checks for itself, because a constant outside it ends in the internal error and would
    // stop the test program.
    enum Cond { Pow2, OneClear, All, Zero, One, Any };
    struct Case {
        int rule;
        int cop;
        Cond cond;
        Tc8At at;
    };
    const Case cases[] = {
        {2219, B_OR, Pow2, Tc8At::Stk0},      {2220, B_OR, All, Tc8At::Stk0},      {2221, B_OR, All, Tc8At::Stk0},
        {2222, B_OR, Zero, Tc8At::Stk0},      {2223, B_ADD, One, Tc8At::Stk0},     {2224, B_ADD, All, Tc8At::Stk0},
        {2225, B_ADD, Zero, Tc8At::Stk0},     {2226, B_XOR, Pow2, Tc8At::Stk0},    {2227, B_XOR, All, Tc8At::Stk0},
        {2228, B_XOR, Zero, Tc8At::Stk0},     {2229, B_AND, OneClear, Tc8At::Stk0}, {2230, B_AND, Zero, Tc8At::Stk0},
        {2231, B_AND, Zero, Tc8At::Stk0},     {2232, B_AND, All, Tc8At::Stk0},     {2158, B_AND, Any, Tc8At::Stk},
        {2159, B_OR, Any, Tc8At::Stk},        {2233, B_OR, Pow2, Tc8At::Stk},      {2234, B_OR, All, Tc8At::Stk},
        {2235, B_OR, All, Tc8At::Stk},        {2236, B_OR, Zero, Tc8At::Stk},      {2237, B_ADD, One, Tc8At::Stk},
        {2238, B_ADD, All, Tc8At::Stk},       {2239, B_ADD, Zero, Tc8At::Stk},     {2240, B_XOR, Pow2, Tc8At::Stk},
        {2241, B_XOR, All, Tc8At::Stk},       {2242, B_XOR, Zero, Tc8At::Stk},     {2243, B_AND, OneClear, Tc8At::Stk},
        {2244, B_AND, Zero, Tc8At::Stk},      {2252, B_AND, Zero, Tc8At::Stk},     {2253, B_AND, All, Tc8At::Stk},
        {2325, kTc8Sub, All, Tc8At::Stk0},    {2326, kTc8Sub, One, Tc8At::Stk0},   {2327, kTc8Sub, Zero, Tc8At::Stk0},
        {2328, kTc8Sub, All, Tc8At::Stk},     {2329, kTc8Sub, One, Tc8At::Stk},    {2330, kTc8Sub, Zero, Tc8At::Stk},
        {2334, kTc8Sub, All, Tc8At::Rom},
    };
    auto admits = [](Cond cond, int c) {
        // v & (v - 1) removes the lowest set bit, so it is 0 for a single bit: 8 & 7 is 0, 6 & 5
        // is 4. Zero has no bit set and is excluded first.
        auto pow2 = [](int v) { return v != 0 && (v & (v - 1)) == 0; };
        switch (cond) {
            case Pow2: return pow2(c);
            // The complement of an int also sets the bits above the byte, so they are masked off:
            // 0xF7 becomes 0x08, a power of two.
            case OneClear: return pow2(~c & 0xFF);
            case All: return c == 0xFF;
            case Zero: return c == 0;
            case One: return c == 1;
            // A sample for the two rules that take any constant: the multiples of 7 together with
            // 0xFF and 0xA5 make 39 values instead of 256, each run at three offsets over 256
            // bytes.
            case Any: return c % 7 == 0 || c == 0xFF || c == 0xA5;
        }
        return false;
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> ks = c.at == Tc8At::Stk ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0};
        for (int32_t k : ks) {
            for (int constant = 0; constant < 256; ++constant) {
                // Must come before the action is run, as the rule would stop on a constant it does
                // not take.
                if (!admits(c.cond, constant)) continue;
                AttribFrame out = runKept(2, c.rule, opNode(c.cop == kTc8Sub ? I_SUB8A : I_cop8A, c.cop < 0 ? 0 : c.cop,
                                                       static_cast<uint8_t>(constant)),
                                        {leafAt(c.at, k)});
                auto sim = machine();
                for (int x = 0; x < 256; ++x) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " c " +
                                 std::to_string(constant) + " x " + std::to_string(x));
                    put(*sim, c.at, k, static_cast<uint8_t>(x));
                    // Two different guard values on the two sides of the slot, so that a stray
                    // write downwards, or a copy from one neighbour to the other, is seen as well.
                    sim->mem[kFsr2 + k + 1] = 0x3C;
                    sim->mem[kFsr2 + k - 1] = 0xC3;
                    if (!runChecked(*sim, out.ilist)) return;
                    const uint8_t want = tc8Op(c.cop, static_cast<uint8_t>(x), static_cast<uint8_t>(constant));
                    EXPECT_EQ(get(*sim, c.at, k), want);
                    if (c.at == Tc8At::Rom) {
                        EXPECT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                    } else {
                        // Checked for stack slots only; the byte in program memory has no guards
                        // around it.
                        EXPECT_EQ(sim->mem[kFsr2 + k + 1], 0x3C);
                        EXPECT_EQ(sim->mem[kFsr2 + k - 1], 0xC3);
                    }
                }
            }
        }
    }
}

// One-bit fields: the field's bit takes C's value of the operation cut to
// one bit; the byte's other bits stay.
TEST_F(TradCompound8Run, OneBitFieldsGiveCsValues) {
    struct Case {
        int rule;
        Tc8At at;
        bool sub;
    };
    const Case cases[] = {{2245, Tc8At::Stk, false},  {2246, Tc8At::Far, false}, {2247, Tc8At::Far, false},
                          {2248, Tc8At::Near, false}, {2249, Tc8At::Near, false}, {2251, Tc8At::Stk, true}};
    for (const Case& c : cases) {
        for (int32_t k : c.at == Tc8At::Stk ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0}) {
            // The two ends and one bit in the middle, enough to reveal a bit number counted from
            // the wrong end.
            for (int bit : {0, 4, 7}) {
                for (int cop : c.sub ? std::vector<int>{kTc8Sub} : std::vector<int>{B_ADD, B_AND, B_OR, B_XOR}) {
                    for (int constant : {0, 1, 2, 3, 0xFE, 0xFF}) {
                        // Subtracting an even number leaves the bit as it is, and rule 2251 stops
                        // with an internal error on such a constant.
                        if (c.sub && constant % 2 == 0) continue;
                        AttribFrame leaf = leafAt(c.at, k);
                        leaf.bit_offset = bit;
                        leaf.bit_size = 1;
                        AttribFrame out = runKept(2, c.rule, opNode(c.sub ? I_SUB8A : I_cop8A, cop < 0 ? 0 : cop,
                                                               static_cast<uint8_t>(constant)),
                                                {leaf});
                        auto sim = machine();
                        for (int x : {0x00, 0xFF, 0x5A, 0xA5}) {
                            SCOPED_TRACE("rule " + std::to_string(c.rule) + " bit " + std::to_string(bit) + " cop " +
                                         std::to_string(cop) + " c " + std::to_string(constant) + " x " +
                                         std::to_string(x));
                            put(*sim, c.at, k, static_cast<uint8_t>(x));
                            if (!runChecked(*sim, out.ilist)) return;
                            // Computes on one bit and puts it back. For x = 0x5A, bit 4 and += 1,
                            // old is 1, the sum 2 cut to one bit is 0, and 0x4A is expected.
                            const uint8_t old = (x >> bit) & 1;
                            const uint8_t now = tc8Op(cop, old, static_cast<uint8_t>(constant)) & 1;
                            const uint8_t want = static_cast<uint8_t>((x & ~(1 << bit)) | (now << bit));
                            EXPECT_EQ(get(*sim, c.at, k), want);
                        }
                    }
                }
            }
        }
    }
}

// x *= y: the low byte of C's product, signed and unsigned, at every place;
// PRODL holds it too.
TEST_F(TradCompound8Run, MultiplicationGivesCsProduct) {
    struct Case {
        int rule;
        Tc8At dst;
        Tc8At src;
    };
    std::vector<Case> cases = {
        {2340, Tc8At::Stk0, Tc8At::W},    {2341, Tc8At::Stk, Tc8At::Near}, {2342, Tc8At::Stk, Tc8At::Near},
        {2343, Tc8At::Stk, Tc8At::Far},   {2344, Tc8At::Stk, Tc8At::Stk0}, {2345, Tc8At::Stk, Tc8At::Stk},
        {2346, Tc8At::Fsr0, Tc8At::Near}, {2348, Tc8At::Fsr0, Tc8At::Stk0}, {2349, Tc8At::Fsr0, Tc8At::Stk},
        {2356, Tc8At::Rom, Tc8At::Stk0},  {2357, Tc8At::Rom, Tc8At::Stk},  {2360, Tc8At::Stk0, Tc8At::W},
        {2361, Tc8At::Stk, Tc8At::Near},  {2362, Tc8At::Stk, Tc8At::Near}, {2363, Tc8At::Stk, Tc8At::Far},
        {2364, Tc8At::Stk, Tc8At::Stk0},  {2365, Tc8At::Stk, Tc8At::Stk},  {2368, Tc8At::Fsr0, Tc8At::Stk0},
        {2369, Tc8At::Fsr0, Tc8At::Stk},  {2370, Tc8At::Rom, Tc8At::Near}, {2372, Tc8At::Rom, Tc8At::Stk0},
        {2373, Tc8At::Rom, Tc8At::Stk},
    };
    // Taken before the loop, because the loop appends to the same vector and a bound of
    // cases.size() would keep growing.
    const size_t signedRows = cases.size();
    // Adds the unsigned twin of each signed row, 48 numbers higher, so that the table of places is
    // written once.
    for (size_t i = 0; i < signedRows; ++i) cases.push_back({cases[i].rule + 48, cases[i].dst, cases[i].src});
    const std::vector<uint8_t> values = tc8Sample();
    for (const Case& c : cases) {
        // 2388 is 2340 + 48, the lowest unsigned rule in the table; the highest signed one is
        // 2373.
        const bool isSigned = c.rule < 2388;
        for (int32_t k : c.dst == Tc8At::Stk ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0}) {
            AttribFrame out = runKept(2, c.rule, opNode(isSigned ? I_MUL8AS : I_MUL8AU),
                                    {leafAt(c.dst, k), leafAt(c.src, kOperandOffset)});
            auto sim = machine();
            for (uint8_t x : values) {
                for (uint8_t y : values) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " +
                                 std::to_string(x) + " y " + std::to_string(y));
                    put(*sim, c.src, kOperandOffset, y);
                    put(*sim, c.dst, k, x);
                    // Read back after both writes for the same reason as in the add test: at k = 0
                    // the slot can be the operand of rule 2344 itself, and the result is then a
                    // square.
                    const uint8_t yv = get(*sim, c.src, kOperandOffset);
                    if (!runChecked(*sim, out.ilist)) return;
                    // The signed and unsigned products differ above the low byte only: 0x80 * 0xFF
                    // is 128 as -128 * -1 and 0x7F80 as 128 * 255, and both end in 0x80.
                    const int product = isSigned ? static_cast<int8_t>(x) * static_cast<int8_t>(yv) : x * yv;
                    EXPECT_EQ(get(*sim, c.dst, k), static_cast<uint8_t>(product));
                    EXPECT_EQ(sim->mem[Q8xSim::A_PRODL], static_cast<uint8_t>(product));
                }
            }
        }
    }
}

// x *= c for c = +-2^n: every constant the rule's condition admits, every
// byte value.
TEST_F(TradCompound8Run, MultiplicationByPowersOfTwoGivesCsProduct) {
    struct Case {
        int rule;
        bool atZero;
        bool negate;
        int maxShift;  // of the negation
    };
    // The unsigned negations stop at a shift of 6, constant 0xC0. One step further, -(1 << 7) cut
    // to a byte is 0x80, the same byte as 1 << 7, which belongs to the rows without negation. The
    // signed rules 2382 and 2383 do take 0x80, as -128.
    const Case cases[] = {{2376, true, false, 7}, {2377, false, false, 7}, {2382, true, true, 7},
                          {2383, false, true, 7}, {2424, true, false, 7},  {2425, false, false, 7},
                          {2430, true, true, 6},  {2431, false, true, 6}};
    for (const Case& c : cases) {
        for (int n = 0; n <= c.maxShift; ++n) {
            // The cast turns the negative int into its byte: a shift of 2 gives -4, which is 0xFC.
            const uint8_t constant = static_cast<uint8_t>(c.negate ? -(1 << n) : (1 << n));
            for (int32_t k : c.atZero ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 5, -3}) {
                AttribFrame out = runKept(2, c.rule, opNode(c.rule < 2388 ? I_MUL8AS : I_MUL8AU, 0, constant),
                                        {leafAt(c.atZero ? Tc8At::Stk0 : Tc8At::Stk, k)});
                auto sim = machine();
                for (int x = 0; x < 256; ++x) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " c " + std::to_string(constant) + " k " +
                                 std::to_string(k) + " x " + std::to_string(x));
                    sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                    if (!runChecked(*sim, out.ilist)) return;
                    // x and constant are multiplied as unsigned values for the signed rules too,
                    // since only the low byte is compared: 3 * 0xFC is 0x2F4, and 0xF4 is -12.
                    EXPECT_EQ(sim->mem[kFsr2 + k], static_cast<uint8_t>(x * constant));
                }
            }
        }
    }
}

// x /= y, signed, through the library at every place: C's quotient (the
// bytes promote to int, so -128 / -1 is 128, cut to a byte -128), also left
// in __AARGB0.
TEST_F(TradCompound8Run, SignedDivisionGivesCsQuotient) {
    struct Case {
        int rule;
        Tc8At dst;
        Tc8At divisor;
    };
    // A destination in data memory at a fixed place or in a slot finds the divisor already in
    // operand B; one behind FSR0 or TBLPTR is paired with a divisor in banked RAM or on the stack.
    // The ten rules from 2444 on repeat the places of the first ten.
    const Case cases[] = {
        {2434, Tc8At::Near, Tc8At::Barg}, {2435, Tc8At::Far, Tc8At::Barg},  {2436, Tc8At::Stk0, Tc8At::Barg},
        {2437, Tc8At::Stk, Tc8At::Barg},  {2438, Tc8At::Fsr0, Tc8At::Far},  {2439, Tc8At::Fsr0, Tc8At::Stk0},
        {2440, Tc8At::Fsr0, Tc8At::Stk},  {2441, Tc8At::Rom, Tc8At::Far},   {2442, Tc8At::Rom, Tc8At::Stk0},
        {2443, Tc8At::Rom, Tc8At::Stk},   {2444, Tc8At::Near, Tc8At::Barg}, {2445, Tc8At::Far, Tc8At::Barg},
        {2446, Tc8At::Stk0, Tc8At::Barg}, {2447, Tc8At::Stk, Tc8At::Barg},  {2448, Tc8At::Fsr0, Tc8At::Far},
        {2449, Tc8At::Fsr0, Tc8At::Stk0}, {2450, Tc8At::Fsr0, Tc8At::Stk},  {2453, Tc8At::Rom, Tc8At::Far},
        {2454, Tc8At::Rom, Tc8At::Stk0},  {2455, Tc8At::Rom, Tc8At::Stk},
    };
    const std::vector<uint8_t> values = tc8Sample();
    for (const Case& c : cases) {
        for (int32_t k : c.dst == Tc8At::Stk ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0}) {
            AttribFrame out =
                runKept(2, c.rule, opNode(I_DIV8AS), {leafAt(c.dst, k), leafAt(c.divisor, kOperandOffset)});
            auto sim = machine();
            for (uint8_t x : values) {
                for (uint8_t y : values) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " +
                                 std::to_string(x) + " y " + std::to_string(y));
                    put(*sim, c.divisor, kOperandOffset, y);
                    put(*sim, c.dst, k, x);
                    const uint8_t yv = get(*sim, c.divisor, kOperandOffset);
                    // Division by zero is undefined in C, on the target and in the host expression
                    // below alike. The test uses yv, the byte the code will really divide by.
                    if (yv == 0) continue;
                    if (!runChecked(*sim, out.ilist)) return;
                    const uint8_t want = static_cast<uint8_t>(static_cast<int8_t>(x) / static_cast<int8_t>(yv));
                    EXPECT_EQ(get(*sim, c.dst, k), want);
                    // The address is asked from the simulator by symbol, because __AARGB0 belongs
                    // to the math library and not to the fixed layout of the test machine.
                    EXPECT_EQ(sim->get(sim->address_of(AARGB0sym), 1), want);
                    if (c.dst == Tc8At::Rom) {
                        EXPECT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                    }
                }
            }
        }
    }
}

// x /= y on a bit-field behind FSR0 or TBLPTR, every position and width:
// the field takes C's quotient cut to its width, the byte's other bits
// stay, and W holds the field's new value as C reads it (sign-extended
// when signed). An unsigned field of eight bits is left out: the rule
// divides signed bytes.
TEST_F(TradCompound8Run, SignedDivisionOfBitFieldsGivesCsValues) {
    // Has no 0, and covers -128, -3, -2 and -1 as 0x80, 0xFD, 0xFE and 0xFF next to the positive
    // divisors.
    const std::vector<uint8_t> divisors = {0x01, 0x02, 0x03, 0x07, 0x7F, 0x80, 0xFF, 0xFE, 0xFD};
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x5A, 0xA5, 0x81, 0x7E, 0x33, 0xC4};
    for (int rule : {2451, 2452}) {
        const Tc8At at = rule == 2451 ? Tc8At::Fsr0 : Tc8At::Rom;
        for (int width = 1; width <= 8; ++width) {
            // The bound keeps the field inside its byte, which gives 8 positions for width 1, down
            // to one for width 8, 36 combinations in total.
            for (int pos = 0; pos + width <= 8; ++pos) {
                for (int flag : {0, 1}) {
                    if (width == 8 && flag == 0) continue;
                    AttribFrame f{};
                    f.bit_offset = pos;
                    f.bit_size = width;
                    f.bit_signed = flag;
                    // The field's frame has no code of its own, while the divisor's leaf still
                    // spoils W, so the rule must read the field after that code has run.
                    AttribFrame out = runKept(2, rule, opNode(I_DIV8AS), {f, leafAt(Tc8At::Far, 0)});
                    auto sim = machine();
                    const int m = (1 << width) - 1;
                    for (uint8_t x : bytes) {
                        for (uint8_t y : divisors) {
                            SCOPED_TRACE("rule " + std::to_string(rule) + " pos " + std::to_string(pos) + " width " +
                                         std::to_string(width) + " signed " + std::to_string(flag) + " x " +
                                         std::to_string(x) + " y " + std::to_string(y));
                            put(*sim, at, 0, x);
                            sim->mem[kB] = y;
                            if (!runChecked(*sim, out.ilist)) return;
                            // The field as C reads it. For x = 0x5A, position 2, width 3 and
                            // signed, the bits are 110, or 6, and minus 8 that is -2. Divided by
                            // 0xFE, which is -2, it gives 1, so the byte must become 0x42 | 0x04 =
                            // 0x46.
                            int value = (x >> pos) & m;
                            if (flag && (value >> (width - 1))) value -= 1 << width;
                            const int q = value / static_cast<int8_t>(y);
                            int now = q & m;
                            const uint8_t want = static_cast<uint8_t>((x & ~(m << pos)) | (now << pos));
                            EXPECT_EQ(get(*sim, at, 0), want);
                            // The cut can change the sign: a signed field of one bit holds 0 or
                            // -1, and -1 / -1 is 1, which that single bit reads back as -1. W is
                            // therefore compared with the re-read field and not with the quotient
                            // q.
                            if (flag && (now >> (width - 1))) now -= 1 << width;
                            EXPECT_EQ(sim->w(), static_cast<uint8_t>(now));
                        }
                    }
                }
            }
        }
    }
}

TEST_F(TradCompound8Run, DivisionByOneAndMinusOneGivesCsQuotient) {
    struct Case {
        int rule;
        bool atZero;
        uint8_t divisor;
    };
    // Two rules for each divisor, one for the slot at offset 0 and one for a general slot; 0xFF is
    // -1 as a signed byte.
    const Case cases[] = {{2458, true, 1}, {2459, false, 1}, {2464, true, 0xFF}, {2465, false, 0xFF}};
    for (const Case& c : cases) {
        // The general rules are run at offset 0 as well, so they may not rely on the offset being
        // different from zero.
        for (int32_t k : c.atZero ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 5, -3}) {
            AttribFrame out =
                runKept(2, c.rule, opNode(I_DIV8AS, 0, c.divisor), {leafAt(c.atZero ? Tc8At::Stk0 : Tc8At::Stk, k)});
            auto sim = machine();
            for (int x = 0; x < 256; ++x) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " + std::to_string(x));
                sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                if (!runChecked(*sim, out.ilist)) return;
                // The operands promote to int, so -128 / -1 is 128 without overflow on the host,
                // and cut to a byte it is 0x80 again. Negating 0x80 in eight bits gives the same
                // byte.
                EXPECT_EQ(sim->mem[kFsr2 + k],
                          static_cast<uint8_t>(static_cast<int8_t>(x) / static_cast<int8_t>(c.divisor)));
            }
        }
    }
}

}  // namespace
