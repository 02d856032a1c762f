// The 24-bit, 32-bit and aggregate moves: emitted byte loops against the
// leaves' code markers, the value's place and size left for a consumer, and
// runs on the core model where pointers walk the bytes.
#include <memory>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"

namespace {

// Drives the 24-bit, 32-bit and aggregate move rules through their pass-2 actions, with leaves set
// by hand in place of matched operands. The emitted code is compared with golden lines, the frame
// left for a consumer is inspected, and the derived simulator fixture executes the code on
// prepared memory. The tests share the move() tree, whose left kid can carry a size of its own. In
// the simulator tests a case starts from a new machine, is filled with data, and only then runs
// its code.
class MoveWideTest : public ActionTest {
protected:
    // A move node whose left kid is an indirection reaching `size` bytes.
    pcodell_t* move(int32_t size = 0) {
        // The size sits on the kid and not on the move itself, because some aggregate rules report
        // the size found there in preference to the one in the value's frame.
        pcodell_t* left = node(I_NOP);
        left->data.value_size = size;
        return owned(node(I_MOVX, left, node(I_NOP)));
    }
};

// The leaves of each hand-picked case; its code is the line of
// golden/move_wide_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    // Destination first (k0), then value (k1). An empty leaf stands for an operand reached through
    // a pointer, which has no symbol or slot to name.
    std::vector<Leaf> leaves;
    int32_t size;  // aggregates: k1's value_size
};

TEST_F(MoveWideTest, WideMovesEmitTheirByteLoops) {
    // The aggregate rows with size 0 pin down what a loop emits when there is no byte to copy.
    // Where a rule has several rows, the name must differ, as rule and name together select the
    // golden line.
    const Golden cases[] = {
        {301, "-", {loc("a"), loc("c", 1)}, 0},
        {303, "-", {loc("b"), slot(4)}, 0},
        {304, "-", {loc("a"), loc("a")}, 0},
        {305, "-", {loc("a"), konst(0x00FF12)}, 0},
        {310, "-", {loc("b"), address("c", 1)}, 0},
        {311, "-", {slot(2), loc("c")}, 0},
        {312, "-", {slot(2), loc("a")}, 0},
        {314, "slot(2)", {slot(2), slot(2)}, 0},
        {314, "slot(9)", {slot(2), slot(9)}, 0},
        {315, "-", {slot(2), {}}, 0},
        {316, "-", {slot(2), {}}, 0},
        {317, "konst(0xFF0012)", {slot(2), konst(0xFF0012)}, 0},
        {317, "address(c,0)", {slot(2), address("c", 0)}, 0},
        {318, "-", {{}, loc("a")}, 0},
        {320, "-", {{}, slot(4)}, 0},
        {324, "-", {{}, slot(4)}, 0},
        {325, "-", {{}, konst(0)}, 0},
        {326, "-", {loc("b"), loc("a")}, 0},
        {336, "-", {slot(2), loc("c")}, 0},
        {337, "-", {slot(2), {}}, 0},
        {338, "-", {slot(2), loc("c")}, 0},
        {340, "-", {loc("b"), floatBits(0x3F800000)}, 0},
        {346, "-", {slot(2), slot(2)}, 0},
        {347, "-", {slot(2), {}}, 0},
        {349, "konst(0x00FF00FF)", {slot(2), konst(static_cast<int32_t>(0x00FF00FF))}, 0},
        {349, "konst(0x12345678)", {slot(2), konst(0x12345678)}, 0},
        {349, "address(c,2)", {slot(2), address("c", 2)}, 0},
        {352, "-", {{}, slot(4)}, 0},
        {354, "-", {{}, loc("a")}, 0},
        // aggregates: n from the value's frame
        {358, "size=2", {loc("a"), loc("c")}, 2},
        {358, "size=0", {loc("a"), loc("c")}, 0},
        {366, "size=2", {slot(2), loc("c")}, 2},
        {366, "size=0", {slot(2), loc("c")}, 0},
        {370, "-", {slot(2), slot(5)}, 2},
        {371, "-", {slot(2), {}}, 2},
        {372, "-", {slot(2), {}}, 2},
        {376, "-", {{}, slot(4)}, 2},
        {380, "-", {{}, slot(4)}, 2},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, move(), c.leaves, {}, c.size).ilist)});
    // The check comes after the loop because it takes the runs of all cases together.
    GoldenFile("move_wide_worked").check(runs);
}

TEST_F(MoveWideTest, WideMovesReportTheValuesPlaceAndSize) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        int32_t size;        // k1's value_size
        int32_t pointedAt;   // the left kid's size
        // Null for operands on the stack, which are identified by their offset alone.
        const char* sym;     // expected loc_sym, null: not checked
        int32_t offset;
        int32_t ownSize;     // expected value_size, -1: not checked
    };
    // The place reported is the value's, not the destination's: rule 314 moves slot 7 to slot 3
    // and must leave offset 7. For sizes, rule 361 gets 9 from k1 and 6 from the left kid and must
    // report 6, while rule 368 has 0 on the left kid and must report k1's 3.
    const Case cases[] = {
        {302, {loc("a"), loc("c", 1)}, 0, 0, "c", 1, -1},
        {309, {loc("b", 2), loc("b", 2)}, 0, 0, "b", 2, -1},
        {311, {slot(3), loc("c")}, 0, 0, nullptr, 3, -1},
        {314, {slot(3), slot(7)}, 0, 0, nullptr, 7, -1},
        {320, {{}, slot(7)}, 0, 0, nullptr, 7, -1},
        {345, {slot(3), loc("c", 4)}, 0, 0, "c", 4, -1},
        {361, {loc("a"), loc("a")}, 9, 6, "a", 0, 6},
        {365, {loc("b", 1), loc("b", 1)}, 9, 5, "b", 1, 5},
        {368, {slot(2), loc("c", 8)}, 3, 0, "c", 8, 3},
        {370, {slot(2), slot(12)}, 4, 0, nullptr, 12, 4},
        {374, {{}, loc("c")}, 7, 0, "c", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, move(c.pointedAt), c.leaves, {}, c.size);
        if (c.sym) {
            EXPECT_EQ(out.sym, sym(c.sym));
        }
        EXPECT_EQ(out.offset, c.offset);
        if (c.ownSize >= 0) {
            EXPECT_EQ(out.size, c.ownSize);
        }
    }
    // A constant moved to a destination stays usable as a constant, so the consumer must still
    // find 77 in the frame.
    EXPECT_EQ(run(2, 331, move(), {loc("a"), konst(77)}).gcnst.value, 77);
    // An address has no fourth byte for a RAM destination.
    EXPECT_DEATH(run(2, 331, move(), {loc("a"), address("c", 0)}), "Internal compiler error");
}

// On the core model: the value arrives whole, and a pointer ends where the
// walking rule says (past the value, or on its last byte).
class MoveWideSimTest : public MoveWideTest {
protected:

    // Builds a new machine for each case, so memory, pointers and flags changed by one rule cannot
    // make the next one pass or fail.
    void resetMachine() {
        sim_ = standardMachine();
    }
    std::unique_ptr<Q8xSim> sim_;
};

// Where a case's bytes start and finish. Slot and Slot2 are two stack places, needed together when
// a value moves from one slot to another.
enum class At { A, B, C, Slot, Slot2, Fsr0, Rom };

TEST_F(MoveWideSimTest, ValuesArriveWholeAndPointersEndInPlace) {
    struct Case {
        int rule;
        At from, to;
        std::vector<Leaf> leaves;
        int32_t bytes;
        // Counted in bytes from the pointer's starting address; rows that use no pointer hold 0.
        int32_t pointerEnd;  // FSR0 or TBLPTR after the run, from the start
    };
    // The end position depends on the rule, not just on the width. Storing three bytes through
    // FSR0 from a variable (rule 318) ends at +3, past the value, but from a stack slot (rule 320)
    // at +2, on the last byte. The six-byte aggregate rows that use a pointer all end at +6.
    const Case cases[] = {
        {301, At::C, At::A, {loc("a"), loc("c")}, 3, 0},
        {307, At::C, At::B, {loc("b"), loc("c")}, 3, 0},
        {311, At::C, At::Slot, {slot(4), loc("c")}, 3, 0},
        {314, At::Slot2, At::Slot, {slot(4), slot(16)}, 3, 0},
        {315, At::Fsr0, At::Slot, {slot(4), {}}, 3, 2},
        {316, At::Rom, At::Slot, {slot(4), {}}, 3, 2},
        {318, At::A, At::Fsr0, {{}, loc("a")}, 3, 3},
        {320, At::Slot, At::Fsr0, {{}, slot(4)}, 3, 2},
        {322, At::C, At::Rom, {{}, loc("c")}, 3, 3},
        {324, At::Slot, At::Rom, {{}, slot(4)}, 3, 2},
        {334, At::C, At::B, {loc("b"), loc("c")}, 4, 0},
        {335, At::Slot, At::B, {loc("b"), slot(4)}, 4, 0},
        {343, At::C, At::Slot, {slot(4), loc("c")}, 4, 0},
        {347, At::Fsr0, At::Slot, {slot(4), {}}, 4, 3},
        {348, At::Rom, At::Slot, {slot(4), {}}, 4, 3},
        {351, At::C, At::Fsr0, {{}, loc("c")}, 4, 4},
        {352, At::Slot, At::Fsr0, {{}, slot(4)}, 4, 3},
        {355, At::C, At::Rom, {{}, loc("c")}, 4, 4},
        {356, At::Slot, At::Rom, {{}, slot(4)}, 4, 3},
        {363, At::C, At::B, {loc("b"), loc("c")}, 6, 0},
        {369, At::C, At::Slot, {slot(4), loc("c")}, 6, 0},
        {371, At::Fsr0, At::Slot, {slot(4), {}}, 6, 6},
        {372, At::Rom, At::Slot, {slot(4), {}}, 6, 6},
        {375, At::C, At::Fsr0, {{}, loc("c")}, 6, 6},
        {380, At::Slot, At::Rom, {{}, slot(4)}, 6, 6},
    };
    // Must agree with the leaves in the table: Slot is FSR2 + 4 because the rows use slot(4), and
    // Slot2 is FSR2 + 16 to match slot(16). Changing one without the other would put the data
    // where the emitted code does not look.
    auto address = [&](At at) -> uint32_t {
        switch (at) {
            case At::A: return kA;
            case At::B: return kB;
            case At::C: return kC;
            case At::Slot: return kFsr2 + 4u;
            case At::Slot2: return kFsr2 + 16u;
            case At::Fsr0: return kFsr0;
            case At::Rom: return kTblptr;
        }
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        resetMachine();
        std::vector<uint8_t> value;
        // Gives 0xA1, 0xB2, 0xC3 and so on up to 0xF6 for six bytes. All differ, so a byte stored
        // in the wrong position shows up.
        for (int32_t i = 0; i < c.bytes; ++i) value.push_back(static_cast<uint8_t>(0xA1 + 0x11 * i));
        // Fills the destination and one byte beyond it with junk that differs from the value's
        // bytes, so a store that is left out or runs one byte too far is noticed.
        for (int32_t i = 0; i < c.bytes + 1; ++i) {
            const uint8_t junk = static_cast<uint8_t>(0x5A ^ i);
            if (c.to == At::Rom)
                sim_->rom[address(c.to) + i] = junk;
            else
                sim_->mem[address(c.to) + i] = junk;
        }
        for (int32_t i = 0; i < c.bytes; ++i) {
            if (c.from == At::Rom)
                sim_->rom[address(c.from) + i] = value[i];
            else
                sim_->mem[address(c.from) + i] = value[i];
        }
        // This only generates the code; nothing touches the machine until sim_->run below. The
        // byte count goes in as k1's size, which the aggregate rules need.
        AttribFrame out = run(2, c.rule, move(), c.leaves, {}, c.bytes);
        Q8xSim::Result r = sim_->run(out.ilist);
        // Stops here on a failed run, as memory and pointers would then say nothing about the
        // rule.
        ASSERT_TRUE(r.ok) << r.error;
        for (int32_t i = 0; i < c.bytes; ++i) {
            const uint8_t got = c.to == At::Rom ? sim_->rom[address(c.to) + i] : sim_->mem[address(c.to) + i];
            EXPECT_EQ(got, value[i]) << "byte " << i;
        }
        // For three bytes this is index 3, which must still hold 0x5A ^ 3 = 0x59.
        const uint8_t above = c.to == At::Rom ? sim_->rom[address(c.to) + c.bytes] : sim_->mem[address(c.to) + c.bytes];
        EXPECT_EQ(above, static_cast<uint8_t>(0x5A ^ c.bytes)) << "the byte above the value is untouched";
        const bool viaFsr0 = c.from == At::Fsr0 || c.to == At::Fsr0;
        const bool viaRom = c.from == At::Rom || c.to == At::Rom;
        // Both pointers are checked for each case, so a rule that does not work through a pointer
        // must also leave it where it was.
        EXPECT_EQ(sim_->fsr(0), kFsr0 + (viaFsr0 ? c.pointerEnd : 0));
        EXPECT_EQ(sim_->tblptr(), kTblptr + (viaRom ? c.pointerEnd : 0));
    }
}

// Zero-extending stores clear exactly the bytes above the source's width.
TEST_F(MoveWideSimTest, ZeroExtendingStores) {
    // The source holds 0xB6C7. Rule 336 takes its low byte and clears three, giving 0x000000C7;
    // rule 338 takes both bytes and clears two. Rule 337 reads the single byte 0x42 from program
    // memory.
    const std::pair<int, uint32_t> cases[] = {{336, 0x000000C7}, {337, 0x00000042}, {338, 0x0000B6C7}};
    for (const auto& [rule, expected] : cases) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        resetMachine();
        sim_->put(kC, 2, 0xB6C7);
        sim_->rom[kTblptr] = 0x42;
        // The slot starts as all ones, so an upper byte the rule fails to clear stays 0xFF and
        // spoils the comparison.
        sim_->put(kFsr2 + 4, 4, 0xFFFFFFFF);
        // Rule 337 finds its value through TBLPTR and so gets an empty leaf.
        AttribFrame out = run(2, rule, move(), {slot(4), rule == 337 ? Leaf{} : loc("c")});
        Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim_->get(kFsr2 + 4, 4), expected);
    }
}

}  // namespace
