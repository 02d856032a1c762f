// The non-extended build's wide and block moves, conversions, 16-bit
// increments and decrements and stack-variable addresses: the code each
// rule emits against its leaves' code markers, the frame it leaves for its
// consumer, and runs on the core model showing C's values arrive, pointers
// end where they should and FSR2 comes back whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "float_bits.h"
#include "library_action_fixture.h"
#include "compiler/front/driver.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

// Runs single rules by number over hand-built leaves and checks the code they emit in two ways: as
// printed lines, against golden files or inline lists, and by executing it on a simulated core.
// Helpers build the node a rule reads; run takes pass, rule, node, kid leaves, a handed-down
// destination and a size, and returns the frame the rule leaves, whose ilist goes to code() or the
// simulator. Executed cases fill memory first and compare memory afterwards. stack_multi_bank_flag
// and the attribute stack are globals that outlive a test, so the flag must be set before run is
// called.
class TradWideMove : public LibraryActionTest {
protected:
    // The flag is a global that some tests set to 1. Left set, it would carry over into later
    // tests and change the code they get, such as that of rule 475, whose large-stack form has a
    // golden file of its own.
    void TearDown() override {
        stack_multi_bank_flag = 0;
        ActionTest::TearDown();
    }
    // A move whose left kid (the destination's indirection or pointer)
    // reaches `size` bytes.
    pcodell_t* move(int32_t size = 0) {
        // The size goes on the left kid, not on the move node itself: with rule 472 a value_size
        // of 5 here yields a temporary of 5 bytes. Cases that leave it at 0 pass their size
        // through the last argument of run instead.
        pcodell_t* left = node(I_NOP);
        left->data.value_size = size;
        return owned(node(I_MOVX, left, node(I_NOP)));
    }
    // The same node serves increments and decrements. The rule number it is run with decides the
    // direction, so amounts are positive either way; rule 1204 with 0x0203 takes that amount off.
    pcodell_t* step(int32_t amount) {
        pcodell_t* n = owned(node(I_PREINC16RAM, node(I_NOP)));
        n->data.incr = amount;
        return n;
    }
    // A null name gives a frame without a symbol, which means that no destination is handed down.
    // With a name, the frame stands for that symbol plus off.
    AttribFrame dest(const char* s, int32_t off = 0) {
        AttribFrame f{};
        f.sym = s ? sym(s) : nullptr;
        f.offset = off;
        return f;
    }
};

// Data address of the slot k bytes from FSR2, valid while FSR2 holds the kFsr2 that these tests
// expect of a fresh machine. Negative k lies below it: slotAt(-4) is kFsr2 - 4.
constexpr uint32_t slotAt(int32_t k) { return static_cast<uint32_t>(ActionTest::kFsr2 + k); }

// ---- every own rule has its code ----

TEST_F(TradWideMove, EveryOwnRuleOfTheFamiliesHasItsActions) {
    // Both ends of a range are included, since the loop below runs while n <= hi.
    const std::pair<int, int> ranges[] = {{399, 484}, {485, 583}, {1184, 1217}, {2055, 2151}};
    int own = 0;
    for (const auto& [lo, hi] : ranges)
        for (int n = lo; n <= hi; ++n) {
            // Bit p of _action_passes stands for pass p, so the test with 4 keeps the rules that
            // act in pass 2. Rules marked in _paired are left out of the count as well.
            if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
            ++own;
            for (int pass = 0; pass < 3; ++pass) {
                // Pass 2 is always needed because the filter above let no other rule through.
                // Passes 0 and 1 need an entry exactly when their bit is set: a mask of 6 asks for
                // entries in passes 1 and 2 and for null in pass 0, so a stray action fails just
                // as a lost one does.
                const bool needed = pass == 2 || (sel::_action_passes[n] & (1 << pass));
                EXPECT_EQ(sel::ActionTables<pcodell_t>::tbl[pass][n] != nullptr, needed)
                    << "rule " << n << " pass " << pass;
            }
        }
    // The comparison is with the total, 106. A rule gained or lost within the ranges needs its
    // term changed here.
    EXPECT_EQ(own, 46 + 22 + 18 + 20);
    // The aggregates computed before a pointer store get their temporary
    // between the pointer and the value.
    for (int n : {472, 478, 482}) EXPECT_TRUE(sel::_action_passes[n] & 2) << n;
}

// ---- wide and block moves ----

// The set-up of each hand-picked case; its code is the line of
// golden/trad_wide_move_worked.txt keyed by the rules and the case's name.
struct MoveGolden {
    std::vector<int> rules;  // rules whose code is the same for these leaves
    const char* name;        // "-" where the rules have one case
    // In kid order: the destination first, then the value being moved.
    std::vector<Leaf> leaves;
    int32_t size;  // k1's size word (aggregates)
};

TEST_F(TradWideMove, MovesEmitTheirByteLoops) {
    const MoveGolden cases[] = {
        {{399, 405}, "-", {loc("b"), loc("a", 1)}, 0},
        {{402, 408}, "-", {loc("b"), slot(0)}, 0},
        {{431, 437}, "-", {loc("b"), slot(-4)}, 0},
        {{464, 468}, "-", {loc("b"), slot(3)}, 2},
        {{411, 412, 413, 414, 415}, "-", {slot(2), loc("c")}, 0},
        {{443, 445, 446, 447, 448}, "-", {slot(0), loc("a")}, 0},
        {{470, 471, 472, 473}, "-", {slot(5), loc("c")}, 2},
        // Stack to stack through the free byte; offset 0 on either side is INDF2.
        {{416}, "-", {slot(3), slot(0)}, 0},
        {{449}, "-", {slot(0), slot(4)}, 0},
        {{474}, "-", {slot(3), slot(0)}, 0},
        {{417}, "-", {slot(1), {}}, 0},
        {{450}, "-", {slot(0), {}}, 0},
        {{418, 476}, "-", {slot(0), {}}, 3},
        {{475}, "size=3", {slot(2), {}}, 3},
        {{475}, "size=0", {slot(2), {}}, 0},
        {{422, 480}, "-", {{}, slot(0)}, 3},
        {{451}, "-", {slot(-2), {}}, 0},
        {{456}, "-", {{}, slot(1)}, 0},
        {{460}, "-", {{}, slot(-1)}, 0},
        {{426, 484}, "-", {{}, slot(6)}, 3},
        {{478}, "-", {{}, loc("a")}, 2},
        {{482}, "-", {{}, loc("a")}, 2},
        {{444}, "-", {slot(0), loc("a")}, 0},
        // Zero-extending stores name every byte in the PLUSW2 form.
        {{438}, "-", {slot(0), loc("c")}, 0},
        {{439}, "-", {slot(2), {}}, 0},
        {{440}, "-", {slot(2), loc("c")}, 0},
        // Constants: the constant's code leads.
        {{419}, "slot(0),konst(0xFF12)", {slot(0), konst(0xFF12)}, 0},
        {{419}, "slot(2),address(c,1)", {slot(2), address("c", 1)}, 0},
        {{452}, "slot(4),floatBits(0x3F800000)", {slot(4), floatBits(0x3F800000)}, 0},
        // The byte above an address's three is zero.
        {{452}, "slot(0),address(c,0)", {slot(0), address("c", 0)}, 0},
        {{453}, "konst(0)", {{}, konst(0)}, 0},
        {{453}, "konst(0x12FF0034)", {{}, konst(0x12FF0034)}, 0},
    };
    std::vector<GoldenRun> runs;
    for (const MoveGolden& c : cases) {
        // The callback generates the code anew for one rule of the case, with a fresh move node.
        // The rules listed together share one golden entry, so 399 and 405, for instance, have to
        // print the same lines.
        runs.push_back(sameCodeRun(c.rules, c.name, [&](int rule) {
            // c.size travels as the last argument, the size word of k1, while move() leaves the
            // size of its own left kid at 0.
            return code(run(2, rule, move(), c.leaves, {}, c.size).ilist);
        }));
    }
    // The runs are collected first and checked in one go, so the golden file is compared with the
    // whole set of cases.
    GoldenFile("trad_wide_move_worked").check(runs);
}

TEST_F(TradWideMove, LargeStackWalkOfRule475CarriesTheOffsetsHighByte) {
    // This has to come before run, because the rule reads the stack model while it emits code.
    // TearDown clears the flag again.
    stack_multi_bank_flag = 1;
    // The code of each case is the line of
    // golden/trad_wide_move_large_stack_worked.txt keyed by rule 475 and the
    // case's name.
    struct Case {
        const char* name;
        int32_t k, size;
    };
    // The offset is added as a 16-bit number. k=2 is 0x0002 with a high byte of 0, whereas k=-8 is
    // 0xFFF8 with a high byte of 0xFF; dropping that byte would send the pointer to the wrong
    // bank.
    const Case cases[] = {
        {"k=2", 2, 1},
        // A parameter below the frame pointer: both adjustments take 0xFF.
        {"k=-8", -8, 1},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        AttribFrame out = run(2, 475, move(), {slot(c.k), {}}, {}, c.size);
        runs.push_back({475, c.name, code(out.ilist)});
    }
    GoldenFile("trad_wide_move_large_stack_worked").check(runs);
}

TEST_F(TradWideMove, MovesLeaveTheValuesPlaceForTheConsumer) {
    // The place is what an enclosing expression sees as the result of the assignment: a symbol
    // with an offset, or a slot offset, and for aggregates a size too.
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        int32_t size;
        const char* sym;  // expected, null: not checked
        int32_t offset;
        int32_t ownSize;  // -1: not checked
    };
    // Which side is handed on depends on the rule and not on the leaves alone. Rules 411 and 412
    // both store c into slot 3, but 411 leaves the slot, offset 3, while 412 leaves the source, c
    // + 1 in its row here.
    const Case cases[] = {
        {399, {loc("b"), loc("a", 2)}, 0, "a", 2, -1},
        {402, {loc("b"), slot(7)}, 0, nullptr, 7, -1},
        {411, {slot(3), loc("c")}, 0, nullptr, 3, -1},
        {412, {slot(3), loc("c", 1)}, 0, "c", 1, -1},
        {416, {slot(3), slot(9)}, 0, nullptr, 9, -1},
        {417, {slot(3), {}}, 0, nullptr, 3, -1},
        {418, {slot(-3), {}}, 0, nullptr, -3, -1},
        {422, {{}, slot(5)}, 0, nullptr, 5, -1},
        {444, {slot(0), loc("a")}, 0, nullptr, 0, -1},
        {448, {slot(3), loc("b", 4)}, 0, "b", 4, -1},
        {464, {loc("b"), slot(6)}, 5, nullptr, 6, 5},
        {470, {slot(2), loc("c")}, 5, nullptr, 2, 5},
        {472, {slot(2), loc("a", 3)}, 5, "a", 3, 5},
        {474, {slot(2), slot(12)}, 0, nullptr, 12, 0},
        {475, {slot(-6), {}}, 4, nullptr, -6, 4},
        {478, {{}, loc("a", 1)}, 7, "a", 1, 7},
        {484, {{}, slot(4)}, 6, nullptr, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame out = run(2, c.rule, move(), c.leaves, {}, c.size);
        if (c.sym) {
            EXPECT_EQ(out.sym, sym(c.sym));
        }
        EXPECT_EQ(out.offset, c.offset);
        // Rule 474 expects a size of 0, which is a real check; that is why -1 and not 0 marks the
        // rows without one.
        if (c.ownSize >= 0) {
            EXPECT_EQ(out.size, c.ownSize);
        }
    }
    // When a constant is stored, the frame carries the constant itself, with its type, rather than
    // just the slot it went to.
    for (int rule : {419, 452, 453}) {
        AttribFrame out = run(2, rule, move(), {slot(0), konst(0x1234)});
        EXPECT_EQ(out.gcnst.type, sel::INT_CONST) << rule;
        EXPECT_EQ(out.gcnst.value, 0x1234) << rule;
    }
}

TEST_F(TradWideMove, AggregatesStoredThroughAPointerGetAFreshTemporary) {
    // Rule 472 sizes the temporary by the indirection's byte count, 478 and
    // 482 by the pointer's size word.
    struct Case {
        int rule;
        Leaf pointer;
        // Goes to move() as the value_size of the left kid; the size word of the pointer comes
        // with its leaf.
        int32_t indirection;
        int32_t expected;
    };
    // The two sizes differ in each row, so taking the wrong one shows. Rule 482 sees a pointer
    // size of 3 and an indirection of 9 and must choose 3; rule 472 must choose the indirection's
    // 5.
    const Case cases[] = {{472, slot(2), 5, 5}, {478, aggregate(nullptr, 6), 0, 6}, {482, aggregate(nullptr, 3), 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Pass 1 comes after the pointer kid and before the value kid, so the temporary exists by
        // the time the value is computed. The second leaf is empty because the value has no place
        // yet at that point.
        run(1, c.rule, move(c.indirection), {c.pointer, {}});
        // Entry 1 belongs to the first kid and entry 2 to the second, the value. It is read
        // straight after run, before the next case reuses the stack.
        const AttribFrame& value = sel::s_attrib_stack[2];
        EXPECT_NE(value.sym, nullptr);
        EXPECT_EQ(value.size, c.expected);
    }
}

// On the core model: the value arrives whole at its place, the byte above
// it is untouched, a walking pointer ends past the value, FSR2 is back.
TEST_F(TradWideMove, MovedValuesArriveWholeOnTheCoreModel) {
    // Tells which memory an address belongs to. The same number means different bytes in data and
    // program memory, so each end of a move carries its own kind.
    enum class Mem { Ram, Rom };
    struct Case {
        int rule;
        // An empty leaf marks the side reached through a pointer register. Rule 417 reads its
        // value through FSR0 and rule 418 through the table pointer; the matching address below is
        // then kFsr0 or kTblptr.
        std::vector<Leaf> leaves;
        // Serves as the length of the pattern and as the size handed to run, where the block rules
        // take their byte count from.
        int32_t bytes;
        uint32_t from;
        Mem fromMem;
        uint32_t to;
        Mem toMem;
    };
    const uint32_t A = kA, B = kB, C = kC;
    const Case cases[] = {
        {399, {loc("a"), loc("c")}, 3, C, Mem::Ram, A, Mem::Ram},
        {405, {loc("b"), loc("a")}, 3, A, Mem::Ram, B, Mem::Ram},
        {402, {loc("a"), slot(-6)}, 3, slotAt(-6), Mem::Ram, A, Mem::Ram},
        {408, {loc("b"), slot(0)}, 3, slotAt(0), Mem::Ram, B, Mem::Ram},
        {431, {loc("a"), slot(4)}, 4, slotAt(4), Mem::Ram, A, Mem::Ram},
        {437, {loc("c"), slot(-4)}, 4, slotAt(-4), Mem::Ram, C, Mem::Ram},
        {464, {loc("a"), slot(0)}, 6, slotAt(0), Mem::Ram, A, Mem::Ram},
        {468, {loc("b"), slot(-9)}, 5, slotAt(-9), Mem::Ram, B, Mem::Ram},
        {411, {slot(0), loc("a")}, 3, A, Mem::Ram, slotAt(0), Mem::Ram},
        {412, {slot(-5), loc("a")}, 3, A, Mem::Ram, slotAt(-5), Mem::Ram},
        {413, {slot(4), loc("c")}, 3, C, Mem::Ram, slotAt(4), Mem::Ram},
        {414, {slot(4), loc("a")}, 3, A, Mem::Ram, slotAt(4), Mem::Ram},
        {415, {slot(4), loc("b")}, 3, B, Mem::Ram, slotAt(4), Mem::Ram},
        {443, {slot(0), loc("a")}, 4, A, Mem::Ram, slotAt(0), Mem::Ram},
        {445, {slot(-4), loc("a")}, 4, A, Mem::Ram, slotAt(-4), Mem::Ram},
        {446, {slot(4), loc("c")}, 4, C, Mem::Ram, slotAt(4), Mem::Ram},
        {447, {slot(4), loc("a")}, 4, A, Mem::Ram, slotAt(4), Mem::Ram},
        {448, {slot(4), loc("b")}, 4, B, Mem::Ram, slotAt(4), Mem::Ram},
        {470, {slot(2), loc("c")}, 7, C, Mem::Ram, slotAt(2), Mem::Ram},
        {471, {slot(-7), loc("a")}, 7, A, Mem::Ram, slotAt(-7), Mem::Ram},
        {472, {slot(0), loc("a")}, 5, A, Mem::Ram, slotAt(0), Mem::Ram},
        {473, {slot(2), loc("b")}, 5, B, Mem::Ram, slotAt(2), Mem::Ram},
        {416, {slot(8), slot(0)}, 3, slotAt(0), Mem::Ram, slotAt(8), Mem::Ram},
        {416, {slot(-3), slot(2)}, 3, slotAt(2), Mem::Ram, slotAt(-3), Mem::Ram},
        {449, {slot(0), slot(6)}, 4, slotAt(6), Mem::Ram, slotAt(0), Mem::Ram},
        {474, {slot(-9), slot(4)}, 6, slotAt(4), Mem::Ram, slotAt(-9), Mem::Ram},
        {417, {slot(4), {}}, 3, kFsr0, Mem::Ram, slotAt(4), Mem::Ram},
        {450, {slot(-4), {}}, 4, kFsr0, Mem::Ram, slotAt(-4), Mem::Ram},
        {475, {slot(3), {}}, 5, kFsr0, Mem::Ram, slotAt(3), Mem::Ram},
        {475, {slot(-8), {}}, 5, kFsr0, Mem::Ram, slotAt(-8), Mem::Ram},
        {418, {slot(0), {}}, 3, kTblptr, Mem::Rom, slotAt(0), Mem::Ram},
        {451, {slot(-4), {}}, 4, kTblptr, Mem::Rom, slotAt(-4), Mem::Ram},
        {476, {slot(4), {}}, 6, kTblptr, Mem::Rom, slotAt(4), Mem::Ram},
        {422, {{}, slot(0)}, 3, slotAt(0), Mem::Ram, kFsr0, Mem::Ram},
        {456, {{}, slot(-4)}, 4, slotAt(-4), Mem::Ram, kFsr0, Mem::Ram},
        {480, {{}, slot(4)}, 6, slotAt(4), Mem::Ram, kFsr0, Mem::Ram},
        {426, {{}, slot(4)}, 3, slotAt(4), Mem::Ram, kTblptr, Mem::Rom},
        {460, {{}, slot(0)}, 4, slotAt(0), Mem::Ram, kTblptr, Mem::Rom},
        {484, {{}, slot(-6)}, 6, slotAt(-6), Mem::Ram, kTblptr, Mem::Rom},
        {478, {{}, loc("c")}, 5, C, Mem::Ram, kFsr0, Mem::Ram},
        {482, {{}, loc("a")}, 5, A, Mem::Ram, kTblptr, Mem::Rom},
        {444, {slot(0), loc("a")}, 4, A, Mem::Ram, slotAt(0), Mem::Ram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " to " + std::to_string(c.to));
        auto sim = machine();
        // Returns a reference, so the same helper fills memory before the run and reads it
        // afterwards. It captures the machine of the current case, which must exist first.
        auto at = [&](Mem m, uint32_t a) -> uint8_t& { return m == Mem::Rom ? sim->rom[a] : sim->mem[a]; };
        std::vector<uint8_t> value;
        // The pattern steps by 0x13, giving 0x81, 0x94, 0xA7 and so on. No two bytes of a value
        // are equal, so a byte stored in the wrong position is noticed.
        for (int32_t i = 0; i < c.bytes; ++i) value.push_back(static_cast<uint8_t>(0x81 + 0x13 * i));
        // Fills the destination and one byte beyond with 0x5A, 0x5B, 0x58 and so on, which differ
        // from the new bytes at every position used here, so a byte that is never written shows
        // up. The fill comes before the source is written so that it cannot overwrite the value.
        for (int32_t i = 0; i <= c.bytes; ++i) at(c.toMem, c.to + i) = static_cast<uint8_t>(0x5A ^ i);
        for (int32_t i = 0; i < c.bytes; ++i) at(c.fromMem, c.from + i) = value[i];
        AttribFrame out = run(2, c.rule, move(), c.leaves, {}, c.bytes);
        Q8xSim::Result r = sim->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        for (int32_t i = 0; i < c.bytes; ++i) EXPECT_EQ(at(c.toMem, c.to + i), value[i]) << "byte " << i;
        // For a three-byte move this is byte 3, which must still hold 0x5A ^ 3 = 0x59. A loop that
        // runs once too often would replace it.
        EXPECT_EQ(at(c.toMem, c.to + c.bytes), static_cast<uint8_t>(0x5A ^ c.bytes)) << "the byte above";
        EXPECT_EQ(sim->fsr(2), kFsr2);
        const bool viaFsr0 = c.from == kFsr0 || c.to == kFsr0;
        const bool viaRom = c.fromMem == Mem::Rom || c.toMem == Mem::Rom;
        // A pointer register that took part must have walked the whole value: rule 475 with 5
        // bytes leaves FSR0 at kFsr0 + 5. A register that took no part has to stay where it was,
        // so a rule may not borrow it unnoticed.
        EXPECT_EQ(sim->fsr(0), kFsr0 + (viaFsr0 ? c.bytes : 0));
        EXPECT_EQ(sim->tblptr(), kTblptr + (viaRom ? c.bytes : 0));
    }
}

// The aggregate parameter case of rule 475: a slot below FSR2 that crosses
// a 256-byte boundary, with the stack allowed to span banks. FSR2 must
// reach the slot in the bank below and come back whole.
TEST_F(TradWideMove, Rule475CrossesABankBoundaryBothWaysAndRestoresFsr2) {
    // With the flag set, the code has to carry from the low into the high byte of FSR2 when it
    // moves to the slot and again when it returns.
    stack_multi_bank_flag = 1;
    struct Case {
        uint16_t fsr2;
        int32_t k, size;
    };
    // Each row spans a 256-byte boundary. FSR2 at 0x203 with k=-8 starts at 0x1FB and its six
    // bytes end at 0x200; FSR2 at 0x1FE with k=1 starts at 0x1FF and its three bytes end at 0x201.
    const Case cases[] = {{0x203, -8, 6}, {0x204, -100, 120}, {0x1F0, 12, 8}, {0x1FE, 1, 3}, {0x2FF, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fsr2) + " " + std::to_string(c.k));
        auto sim = machine();
        sim->set_fsr(2, c.fsr2);
        // The source lies well above the slots, whose highest byte is 0x300, so filling it cannot
        // disturb the guard bytes. Even the longest row, 120 bytes, ends at 0x577.
        sim->set_fsr(0, 0x500);
        for (int32_t i = 0; i < c.size; ++i) sim->mem[0x500 + i] = static_cast<uint8_t>(0xC3 ^ (7 * i));
        const uint32_t slot0 = static_cast<uint32_t>(c.fsr2 + c.k);
        // Guard bytes stand on both sides of the slot. For FSR2 at 0x203 and k=-8 they are 0x201
        // above and 0x1FA below, and both must survive the copy.
        sim->mem[slot0 + c.size] = 0x77;
        sim->mem[slot0 - 1] = 0x66;
        AttribFrame out = run(2, 475, move(), {slot(c.k), {}}, {}, c.size);
        Q8xSim::Result r = sim->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        for (int32_t i = 0; i < c.size; ++i)
            EXPECT_EQ(sim->mem[slot0 + i], static_cast<uint8_t>(0xC3 ^ (7 * i))) << "byte " << i;
        EXPECT_EQ(sim->mem[slot0 + c.size], 0x77);
        EXPECT_EQ(sim->mem[slot0 - 1], 0x66);
        // Compared with the row's own starting value, not with kFsr2, since each case sets FSR2
        // itself.
        EXPECT_EQ(sim->fsr(2), c.fsr2);
    }
}

TEST_F(TradWideMove, ConstantsAndZeroExtensionsFillTheirSlots) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        // Repeats the offset of the destination leaf, so that the checks can find the slot without
        // reading the leaf.
        int32_t k;
        uint32_t expected;
        // The number of bytes that must match expected. The zero-extending rules count 4 although
        // they read one or two, because the cleared upper bytes are part of the result.
        int bytes;
    };
    const Case cases[] = {
        {419, {slot(0), konst(0xFF12)}, 0, 0x00FF12, 3},
        {419, {slot(-3), konst(0x80FF01)}, -3, 0x80FF01, 3},
        {419, {slot(5), address("c", 3)}, 5, kC + 3, 3},
        {452, {slot(4), konst(static_cast<int32_t>(0xDEADFF00))}, 4, 0xDEADFF00, 4},
        {452, {slot(0), floatBits(0xBFC00000)}, 0, 0xBFC00000, 4},
        {452, {slot(-4), address("b", 1)}, -4, kB + 1, 4},
        {453, {slot(0), konst(static_cast<int32_t>(0xFF00AB01))}, 0, 0xFF00AB01, 4},
        {453, {slot(0), address("c", 0)}, 0, kC, 4},
        {438, {slot(-4), loc("c")}, -4, 0xC7, 4},
        {439, {slot(0), {}}, 0, 0x42, 4},
        {440, {slot(6), loc("c")}, 6, 0xB6C7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(c.k));
        auto sim = machine();
        // The low byte is stored first, so the byte at kC is 0xC7. Rule 438 reads that byte alone
        // and expects 0xC7, while rule 440 reads the word and expects 0xB6C7.
        sim->put(kC, 2, 0xB6C7);
        sim->rom[kTblptr] = 0x42;
        // The slot starts out full of 0xA5, so an upper byte that was not cleared is visible: rule
        // 438 has to turn 0xA5A5A5A5 into 0x000000C7.
        sim->put(slotAt(c.k), 4, 0xA5A5A5A5);
        // Guards the byte after a four-byte slot against a store that runs on too far.
        sim->mem[slotAt(c.k) + 4] = 0x3C;
        AttribFrame out = run(2, c.rule, move(), c.leaves);
        Q8xSim::Result r = sim->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim->get(slotAt(c.k), c.bytes), c.expected);
        EXPECT_EQ(sim->mem[slotAt(c.k) + 4], 0x3C);
        EXPECT_EQ(sim->fsr(2), kFsr2);
    }
}

// ---- conversions ----

TEST_F(TradWideMove, NarrowingKeepsThePlaceAndEmitsNothing) {
    // The low bytes of a value are the bytes at its own place.
    const int rules[] = {491, 492, 497, 500, 508, 513, 516, 524, 529, 532};
    for (int rule : rules) {
        SCOPED_TRACE(rule);
        // These three rules are given a value that is a symbol plus an offset; the others take a
        // stack slot.
        const bool special = rule == 497 || rule == 513 || rule == 529;
        const Leaf value = special ? loc("a", 2) : slot(rule == 492 ? 0 : 12);
        AttribFrame out = run(2, rule, move(), {value});
        // The marker stands for the kid's own code, so a list holding nothing else means that the
        // rule added no instruction. Narrowing works by reading fewer bytes from the same address,
        // the low byte being stored first.
        EXPECT_EQ(code(out.ilist), Lines{"<k0>"});
        EXPECT_EQ(out.sym, special ? sym("a") : nullptr);
        EXPECT_EQ(out.offset, special ? 2 : rule == 492 ? 0 : 12);
    }
}

TEST_F(TradWideMove, FloatConversionsCallTheirRoutine) {
    const std::pair<int, const char*> cases[] = {
        {570, "FLO0832U"}, {571, "FLO0832S"}, {572, "FLO1632U"}, {573, "FLO1632S"},
        {574, "FLO2432U"}, {575, "FLO2432S"}, {576, "FLO3232U"}, {577, "FLO3232S"},
        {578, "INT3208"},  {579, "INT3216"},  {580, "INT3224"},  {581, "INT3232"},
    };
    for (const auto& [rule, routine] : cases) {
        SCOPED_TRACE(rule);
        AttribFrame out = run(2, rule, move(), {{}});
        const Lines got = code(out.ilist);
        // The marker of the kid comes first, then the call, which takes two lines of the listing.
        // The value must be computed before the routine is called.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], "<k0>");
        EXPECT_NE(got[1].find(routine), std::string::npos) << got[1];
        EXPECT_EQ(got[1].rfind("call", 0), 0u) << got[1];
    }
    // A kid without code gives the call alone.
    sel::s_attrib_stack[0] = {};
    sel::s_attrib_stack[1] = {};
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    sel::runAction<pcodell_t>(2, 573, move());
    ocode* alone = sel::s_attrib_stack[0].ilist;
    // The list is passed to keep because this call goes round the fixture's run.
    keep(alone);
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
    EXPECT_EQ(code(alone).size(), 2u);
}

TEST_F(TradWideMove, IntegersBecomeFloatsAndBackOnTheCoreModel) {
    struct ToFloat {
        int rule;
        int bytes;
        bool isSigned;
    };
    const ToFloat toFloat[] = {{570, 1, false}, {571, 1, true}, {572, 2, false}, {573, 2, true},
                               {574, 3, false}, {575, 3, true}, {576, 4, false}, {577, 4, true}};
    // Indexed by the byte count of the integer: one byte sits at AARGB0, four start at AARGB3.
    // Entry 0 is a filler, as widths go from 1 to 4. The float starts at AARGB2 for every width.
    symbol* const areas[] = {nullptr, AARGB0sym, AARGB1sym, AARGB2sym, AARGB3sym};
    const uint32_t patterns[] = {0, 1, 0x7F, 0x80, 0xFF, 0x1234, 0x8000, 0xFFFF, 0x7FFFFF, 0x800000, 0xFFFFFF,
                                 0x7FFFFF80, 0x80000000, 0xFFFFFFFF, 0x00ABCDEF};
    for (const ToFloat& t : toFloat)
        for (uint32_t pattern : patterns) {
            const int bits = 8 * t.bytes;
            // A 32-bit value skips the mask, because shifting a 32-bit 1 by 32 places is undefined
            // in C++.
            const uint32_t v = bits == 32 ? pattern : pattern & ((1u << bits) - 1);
            // A pattern too wide for the type is passed over rather than cut down, so no value is
            // tested twice. 0x1234 masked to one byte would be 0x34, which differs, so one-byte
            // rules see just 0, 1, 0x7F, 0x80 and 0xFF.
            if (v != pattern) continue;
            SCOPED_TRACE("rule " + std::to_string(t.rule) + " value " + std::to_string(v));
            float expected;
            if (t.isSigned) {
                // Sign-extends by moving the top bit of the value to bit 31 and shifting back. For
                // one byte, 0x80 becomes 0x80000000 and then -128, while 0x7F stays 127.
                const int32_t s = bits == 32 ? static_cast<int32_t>(v)
                                             : static_cast<int32_t>(v << (32 - bits)) >> (32 - bits);
                expected = static_cast<float>(s);
            } else {
                // Large values need rounding, as a float holds 24 significant bits. 0xFFFFFFFF
                // becomes 4294967296 on the host, and the routine has to arrive at the same bit
                // pattern.
                expected = static_cast<float>(v);
            }
            auto sim = machine();
            sim->put(sim->address_of(areas[t.bytes]), t.bytes, v);
            AttribFrame out = run(2, t.rule, move(), {{}});
            Q8xSim::Result r = sim->run(out.ilist);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(sim->get(sim->address_of(AARGB2sym), 4), floatPattern(expected));
            EXPECT_EQ(sim->fsr(2), kFsr2);
        }
    // Float to integer truncates toward zero; one routine per width serves
    // signed and unsigned targets alike.
    const std::pair<int, int> toInt[] = {{578, 1}, {579, 2}, {580, 3}, {581, 4}};
    // All of these fit a signed byte once truncated, so each value can be used with every width.
    const float values[] = {0.0f, 1.0f, -1.0f, 3.75f, -3.75f, 100.5f, -100.5f, 127.0f, -128.0f};
    for (const auto& [rule, bytes] : toInt)
        for (float f : values) {
            SCOPED_TRACE("rule " + std::to_string(rule) + " value " + std::to_string(f));
            auto sim = machine();
            sim->put(sim->address_of(AARGB2sym), 4, floatPattern(f));
            AttribFrame out = run(2, rule, move(), {{}});
            Q8xSim::Result r = sim->run(out.ilist);
            ASSERT_TRUE(r.ok) << r.error;
            // Cuts the expected value to the width of the target. -3.75 truncates to -3, which is
            // 0xFD in one byte and 0xFFFD in two. The four-byte case is separate because a shift
            // by 32 would be undefined.
            const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
            EXPECT_EQ(sim->get(sim->address_of(areas[bytes]), bytes),
                      static_cast<uint32_t>(static_cast<int32_t>(f)) & mask);
        }
}

// ---- 16-bit increments and decrements ----

// The set-up of each hand-picked case; its code is the line of
// golden/trad_wide_move_step_worked.txt keyed by the rule and the case's name.
struct StepGolden {
    int rule;
    const char* name;  // "-" where the rule has one case
    int32_t amount;
    // Empty for the rules that step an object behind a pointer register, such as 1193 and 1216; no
    // symbol names that object.
    Leaf object;
    const char* destSym;  // handed-down destination, null: none
};

TEST_F(TradWideMove, StepsEmitTheTwoByteStep) {
    // Makes the two register symbols known by name, so that dest() can look them up for the rows
    // that hand down FSR0L or FSR0H.
    addSymbol("FSR0L", FSR0Lsym);
    addSymbol("FSR0H", FSR0Hsym);
    const StepGolden cases[] = {
        {1186, "-", 2, loc("b"), nullptr},
        {1188, "amount=1", 1, loc("b"), nullptr},
        {1188, "amount=0x101", 0x101, loc("b"), nullptr},
        {1202, "-", 1, loc("b", 2), nullptr},
        {1204, "-", 0x0203, loc("b"), nullptr},
        {1191, "-", 1, loc("a"), "c"},
        {1207, "-", 4, loc("a"), "c"},
        {1193, "amount=1 destSym=c", 1, {}, "c"},
        {1193, "amount=2 destSym=FSR0L", 2, {}, "FSR0L"},
        {1209, "-", 0x0102, {}, "FSR0H"},
        {1216, "-", 1, {}, nullptr},
        {1217, "-", 0x0203, {}, "c"},
    };
    std::vector<GoldenRun> runs;
    for (const StepGolden& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " amount " + std::to_string(c.amount));
        AttribFrame out = run(2, c.rule, step(c.amount), {c.object}, dest(c.destSym));
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // These two rules leave the stepped object as their result, so the frame must name b with
        // the offset it came with: 0 for rule 1186 and 2 for rule 1202.
        if (c.rule == 1186 || c.rule == 1202) {
            EXPECT_EQ(out.sym, sym("b"));
            EXPECT_EQ(out.offset, c.object.offset);
        }
    }
    GoldenFile("trad_wide_move_step_worked").check(runs);
}

TEST_F(TradWideMove, StackSlotStepsChangeTheHighByteOnlyOnAWrap) {
    // The branch is shown as the line the code list prints for it.
    AttribFrame probe = run(2, 1196, step(1), {slot(4)});
    const Lines shown = code(probe.ilist);
    ASSERT_EQ(shown.size(), 6u);
    const std::string bnc = shown[4];
    probe = run(2, 1212, step(1), {slot(4)});
    // A decrement is tested the other way round: carry stays set when there is no borrow, so the
    // high byte is skipped on carry. Increments skip it when carry is clear, hence the two
    // branches must differ.
    const std::string bc = code(probe.ilist)[4];
    EXPECT_NE(bnc, bc);
    struct Case {
        int rule;
        int32_t k;
        Lines expected;
    };
    // The load of W and the movff copies between the low-byte step and the branch do not touch the
    // carry flag, so the branch still tests that step. Rules 1197 and 1213 copy each byte before
    // stepping it and so deliver the old value; 1199 and 1215 copy after it and deliver the new
    // one. At offset 0 the low byte is reached as INDF2 without loading W.
    const Case cases[] = {
        {1196, 4, {"<k0>", "movlw 4", "incf PLUSW2, 1, 0", "movlw 5", bnc, "incf PLUSW2, 1, 0"}},
        {1196, 0, {"<k0>", "incf INDF2, 1, 0", "movlw 1", bnc, "incf PLUSW2, 1, 0"}},
        {1198, 0, {"<k0>", "incf INDF2, 1, 0", "movlw 1", bnc, "incf PLUSW2, 1, 0"}},
        {1197, 4,
         {"<k0>", "movlw 4", "movff PLUSW2", "word2 c", "incf PLUSW2, 1, 0", "movlw 5", "movff PLUSW2", "word2 c + 1",
          bnc, "incf PLUSW2, 1, 0"}},
        {1197, 0,
         {"<k0>", "movff INDF2", "word2 c", "incf INDF2, 1, 0", "movlw 1", "movff PLUSW2", "word2 c + 1", bnc,
          "incf PLUSW2, 1, 0"}},
        {1199, 0,
         {"<k0>", "incf INDF2, 1, 0", "movff INDF2", "word2 c", "movlw 1", bnc, "incf PLUSW2, 1, 0", "movff PLUSW2",
          "word2 c + 1"}},
        {1212, 0, {"<k0>", "decf INDF2, 1, 0", "movlw 1", bc, "decf PLUSW2, 1, 0"}},
        {1214, 6, {"<k0>", "movlw 6", "decf PLUSW2, 1, 0", "movlw 7", bc, "decf PLUSW2, 1, 0"}},
        {1213, 4,
         {"<k0>", "movlw 4", "movff PLUSW2", "word2 c", "decf PLUSW2, 1, 0", "movlw 5", "movff PLUSW2", "word2 c + 1",
          bc, "decf PLUSW2, 1, 0"}},
        {1215, 4,
         {"<k0>", "movlw 4", "decf PLUSW2, 1, 0", "movff PLUSW2", "word2 c", "movlw 5", bc, "decf PLUSW2, 1, 0",
          "movff PLUSW2", "word2 c + 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(c.k));
        // c is handed down to every rule, also to those that deliver no value; their expected
        // lists contain no copy to c.
        AttribFrame out = run(2, c.rule, step(1), {slot(c.k)}, dest("c"));
        EXPECT_EQ(code(out.ilist), c.expected);
    }
}

TEST_F(TradWideMove, StepsGiveCsValuesOnTheCoreModel) {
    // Where the 16-bit object lives. Fsr0 and Rom are reached through a pointer register and have
    // no leaf of their own.
    enum class Obj { Banked, Access, Fsr0, Slot, Rom };
    // What must arrive in c: nothing, the value before the step or the value after it.
    enum class Out { None, Old, New };
    struct Rule {
        int rule;
        bool down;
        Obj obj;
        Out out;
    };
    const Rule rules[] = {
        {1186, false, Obj::Banked, Out::None}, {1188, false, Obj::Banked, Out::None},
        {1191, false, Obj::Access, Out::Old},  {1193, false, Obj::Fsr0, Out::Old},
        {1196, false, Obj::Slot, Out::None},   {1197, false, Obj::Slot, Out::Old},
        {1198, false, Obj::Slot, Out::None},   {1199, false, Obj::Slot, Out::New},
        {1202, true, Obj::Banked, Out::None},  {1204, true, Obj::Banked, Out::None},
        {1207, true, Obj::Access, Out::Old},   {1209, true, Obj::Fsr0, Out::Old},
        {1212, true, Obj::Slot, Out::None},    {1213, true, Obj::Slot, Out::Old},
        {1214, true, Obj::Slot, Out::None},    {1215, true, Obj::Slot, Out::New},
        {1216, false, Obj::Rom, Out::None},    {1217, false, Obj::Rom, Out::New},
    };
    const uint16_t values[] = {0x0000, 0x00FF, 0x0100, 0x0101, 0x1234, 0x7FFF, 0x8000, 0xFFFF, 0xFF00};
    const int32_t amounts[] = {1, 2, 0x101, 0x1FF, 36};
    const int32_t slots[] = {0, 4, -4};
    for (const Rule& r : rules)
        for (uint16_t v : values)
            for (int32_t amount : amounts)
                for (int32_t k : slots) {
                    // The slot rules are run with an amount of 1 but at each offset; the other
                    // rules take every amount and ignore k, so they are run once, at k = 0.
                    if (r.obj == Obj::Slot ? amount != 1 : k != 0) continue;
                    SCOPED_TRACE("rule " + std::to_string(r.rule) + " value " + std::to_string(v) + " amount " +
                                 std::to_string(amount) + " k " + std::to_string(k));
                    auto sim = machine();
                    uint32_t at = 0;
                    Leaf object;
                    switch (r.obj) {
                        // The object sits 2 bytes into b, so a rule that loses the offset of its
                        // leaf steps the wrong word.
                        case Obj::Banked: at = kB + 2, object = loc("b", 2); break;
                        case Obj::Access: at = kA, object = loc("a"); break;
                        case Obj::Fsr0: at = kFsr0; break;
                        case Obj::Slot: at = slotAt(k), object = slot(k); break;
                        case Obj::Rom: at = kTblptr; break;
                    }
                    if (r.obj == Obj::Rom)
                        sim->put_rom(at, 2, v);
                    else
                        sim->put(at, 2, v);
                    // c holds a value that is neither the old nor the new one in any case, so a
                    // result that never arrives is noticed.
                    sim->put(kC, 2, 0xDDDD);
                    AttribFrame out = run(2, r.rule, step(amount), {object}, dest("c"));
                    Q8xSim::Result res = sim->run(out.ilist);
                    ASSERT_TRUE(res.ok) << res.error;
                    // The sum is formed as an int and cut to 16 bits, which gives the wrap C's
                    // unsigned values have: 0xFFFF + 1 is 0 and 0 - 1 is 0xFFFF. 0x00FF + 1 =
                    // 0x0100 is the plain carry into the high byte.
                    const uint16_t now = static_cast<uint16_t>(r.down ? v - amount : v + amount);
                    EXPECT_EQ(r.obj == Obj::Rom ? sim->get_rom(at, 2) : sim->get(at, 2), now);
                    if (r.out != Out::None) {
                        EXPECT_EQ(sim->get(kC, 2), r.out == Out::Old ? v : now);
                    }
                    EXPECT_EQ(sim->fsr(2), kFsr2);
                    // The pointer ends on the high byte, one past its start and not two, because
                    // the step moves on after the low byte and stops at the high one. The same
                    // holds for the table pointer below.
                    EXPECT_EQ(sim->fsr(0), kFsr0 + (r.obj == Obj::Fsr0 ? 1 : 0));
                    EXPECT_EQ(sim->tblptr(), kTblptr + (r.obj == Obj::Rom ? 1 : 0));
                }
}

TEST_F(TradWideMove, AnOldPointerBoundForFsr0ArrivesAfterTheStep) {
    // p++ where the old p is what FSR0 is to hold next: the object behind
    // the old FSR0 is stepped, then FSR0 takes the old value.
    addSymbol("FSR0L", FSR0Lsym);
    addSymbol("FSR0H", FSR0Hsym);
    for (int rule : {1193, 1209})
        for (const char* d : {"FSR0L", "FSR0H"}) {
            // Both register names have to give the same result, so each rule is run with either as
            // its destination.
            SCOPED_TRACE(std::to_string(rule) + d);
            auto sim = machine();
            // The object behind FSR0 is itself a pointer, 0x02A0, and that old value is what FSR0
            // must hold in the end.
            sim->put(kFsr0, 2, 0x02A0);
            AttribFrame out = run(2, rule, step(2), {{}}, dest(d));
            Q8xSim::Result res = sim->run(out.ilist);
            ASSERT_TRUE(res.ok) << res.error;
            // Stepping by 2 leaves 0x02A2 or 0x029E in memory. Had either half of FSR0 been loaded
            // before the high byte was handled, the rest of the step would have gone through a
            // wrong address.
            EXPECT_EQ(sim->get(kFsr0, 2), rule == 1193 ? 0x02A2u : 0x029Eu);
            EXPECT_EQ(sim->fsr(0), 0x02A0);
        }
}

// ---- stack-variable addresses ----

class TradWideMovePointers : public TradWideMove {
protected:
    pcodell_t* stackVariable(int32_t offset) {
        // The counter gives each variable a new name, so several can be created in one test
        // without clashing.
        symbol* v = var(("v" + std::to_string(vars_++)).c_str(), FAR_RANGE, AUTO);
        v->data.var.offset = offset;
        pcodell_t* n = owned(node(I_IDSTK));
        n->data.expr.var.sym = v;
        return n;
    }
    // The kids are placeholders, since run supplies their frames as leaves. What the rules read
    // from this node is the operator in cop.
    pcodell_t* sum(int32_t cop) {
        pcodell_t* n = owned(node(I_cop16, node(I_NOP), node(I_NOP)));
        n->data.expr.cop = cop;
        return n;
    }
    pcodell_t* indirection(int32_t size) {
        pcodell_t* n = owned(node(I_INDXRAM16, node(I_NOP)));
        // Here the size sits on the node itself, whereas move() puts it on the left kid.
        n->data.value_size = size;
        return n;
    }
    int vars_ = 0;
};

TEST_F(TradWideMovePointers, StackAddressesAreOffsetsWithoutCode) {
    // The frame handed down names a, and the result must name no symbol, which shows that a rule
    // clears it instead of passing it through.
    AttribFrame start{};
    start.sym = sym("a");
    AttribFrame out = run(2, 2064, stackVariable(6), {}, start);
    EXPECT_EQ(out.sym, nullptr);
    EXPECT_EQ(out.offset, 6);
    EXPECT_EQ(out.ilist, nullptr);
    out = run(2, 2063, stackVariable(0), {}, start);
    EXPECT_EQ(out.offset, 0);
    EXPECT_EQ(out.ilist, nullptr);

    // The set-up of each case and the slot it names; its code (the kids' in
    // their order) is the line of golden/trad_wide_move_sum_worked.txt keyed
    // by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        std::vector<Leaf> leaves;
        int32_t offset;
    };
    // Offsets add up as signed 16-bit numbers. 0xFFFE counts as -2, so slot 4 becomes 2; 0xFFF0
    // counts as -16, so slot -4 becomes -20.
    const Case cases[] = {
        {2065, "k=3", {slot(4), byteValue(3)}, 7},
        {2066, "k=3", {byteValue(3), slot(4)}, 7},
        // A negative constant, stored with or without its sign extended.
        {2065, "k=-2", {slot(4), byteValue(-2)}, 2},
        {2065, "k=0xFFFE", {slot(4), byteValue(0xFFFE)}, 2},
        {2066, "k=0xFFF0", {byteValue(0xFFF0), slot(-4)}, -20},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        AttribFrame got = run(2, c.rule, sum(B_ADD), c.leaves);
        EXPECT_EQ(got.offset, c.offset);
        runs.push_back({c.rule, c.name, code(got.ilist)});
    }
    GoldenFile("trad_wide_move_sum_worked").check(runs);
    // These rules handle nothing but addition. For another operator they stop with an internal
    // error, and the death test runs the call in a child process so that this one goes on.
    EXPECT_DEATH(run(2, 2065, sum(B_AND), {slot(4), byteValue(3)}), "Internal compiler error");
    EXPECT_DEATH(run(2, 2066, sum(B_OR), {byteValue(3), slot(4)}), "Internal compiler error");
}

TEST_F(TradWideMovePointers, IndirectionThroughAStackAddressIsTheSlot) {
    for (int rule : {2077, 2104, 2105, 2110, 2111, 2116, 2121, 2122, 2123, 2124, 2125, 2126}) {
        SCOPED_TRACE(rule);
        // Some of the rules are given the slot at offset 0 and the others one at offset 9.
        Leaf l = slot(rule == 2077 || rule == 2104 || rule == 2110 || rule >= 2123 ? 0 : 9);
        // Differs on purpose from the 4 on the node: the result must keep the size of the leaf, 3.
        l.size = 3;
        AttribFrame out = run(2, rule, indirection(4), {l});
        EXPECT_EQ(out.offset, l.offset);
        EXPECT_EQ(out.sym, nullptr);
        EXPECT_EQ(out.size, 3);
        EXPECT_EQ(code(out.ilist), Lines{"<k0>"});
    }
    // Rule 2131 is the opposite case: the size comes from the node, so the block is 11 bytes long.
    AttribFrame block = run(2, 2131, indirection(11), {slot(5)});
    EXPECT_EQ(block.offset, 5);
    EXPECT_EQ(block.size, 11);
}

TEST_F(TradWideMovePointers, AStackAddressAsAValue) {
    // The set-up of each case; its code is the line of
    // golden/trad_wide_move_stack_address_worked.txt keyed by the rule and
    // the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t k;
        bool largeStack;
        const char* dest;
    };
    const Case cases[] = {
        {2080, "-", 0, false, "b"},
        {2081, "k=5", 5, false, "a"},
        {2081, "k=5,large-stack", 5, true, "a"},
        {2081, "k=300", 300, false, "a"},
        {2082, "-", -6, false, "b"},
    };
    std::vector<GoldenRun> golden;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " k " + std::to_string(c.k));
        // Set anew for each case, so a large-stack row does not affect the one after it.
        stack_multi_bank_flag = c.largeStack;
        AttribFrame out = run(2, c.rule, owned(node(I_NOP)), {slot(c.k)}, dest(c.dest));
        golden.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("trad_wide_move_stack_address_worked").check(golden);
    // On the core model the value is FSR2 + k, across a bank boundary too
    // when the stack may span banks or k has high bits.
    struct Run {
        int rule;
        uint16_t fsr2;
        int32_t k;
        bool largeStack;
        const char* dest;
        // Address of the destination symbol, where the two bytes of the computed address are read
        // back.
        uint32_t at;
    };
    // FSR2 at 0x1FE with k=7 gives 0x205 and FSR2 at 0x205 with k=-9 gives 0x1FC, so the high byte
    // changes in both directions. k=0x123 on 0x180 gives 0x2A3, where the offset has a high byte
    // of its own.
    const Run runs[] = {
        {2080, 0x180, 0, false, "b", kB},     {2081, 0x180, 7, false, "a", kA},
        {2081, 0x1FE, 7, true, "a", kA},      {2081, 0x180, -6, false, "a", kA},
        {2082, 0x205, -9, true, "b", kB},     {2082, 0x180, 0x123, false, "c", kC},
        {2082, 0x180, -128, false, "c", kC},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(std::to_string(r.rule) + " k " + std::to_string(r.k));
        stack_multi_bank_flag = r.largeStack;
        auto sim = machine();
        sim->set_fsr(2, r.fsr2);
        AttribFrame out = run(2, r.rule, owned(node(I_NOP)), {slot(r.k)}, dest(r.dest));
        Q8xSim::Result res = sim->run(out.ilist);
        ASSERT_TRUE(res.ok) << res.error;
        // Masked to 16 bits to match the two bytes read.
        EXPECT_EQ(sim->get(r.at, 2), static_cast<uint32_t>((r.fsr2 + r.k) & 0xFFFF));
        // Taking the address may not move FSR2, since the other slots are found through it.
        EXPECT_EQ(sim->fsr(2), r.fsr2);
    }
}

}  // namespace
