// Addresses and pointer loads: each rule's action runs over hand-set leaf
// frames whose code lists are single markers (<k0>, <k1>, ...), so the order
// of the leaves' code, the rule's own code and the frame words it leaves for
// its consumer are all visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_fixture.h"
#include "compiler/front/driver.h"
#include "golden_file.h"

namespace {

// An integer constant (word 6).
Leaf icnst(int32_t v) { return byteValue(v); }

class PointerActionTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSymbol("FSR0L", FSR0Lsym);
        addSymbol("TBLPTRL", TBLPTRLsym);
    }
    void TearDown() override {
        stack_multi_bank_flag = 0;
        ActionTest::TearDown();
    }

    // Every node is the test's: only whole trees are freed, a kid with its
    // parent.
    pcodell_t* node(int op, pcodell_t* left = nullptr, pcodell_t* right = nullptr) {
        return owned(ActionTest::node(op, left, right));
    }
};

// Every rule of the family has its code, so no unit stops at one of them.
TEST_F(PointerActionTest, EveryAddressAndPointerRuleHasItsCode) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>())
        if (m >= 20000 + 2369 && m <= 20000 + 2455) missing.push_back(m - 20000);
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

// ---- Addresses known at assembly time ----

TEST_F(PointerActionTest, IdentifiersBecomeTheirSymbolsAddress) {
    for (auto [rule, op] : {std::pair{2369, I_IDRAM8}, {2373, I_IDRAM16}, {2380, I_IDROM16}, {2384, I_IDROM24}}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        pcodell_t* p = node(op);
        p->data.expr.var.sym = sym("c");
        // Whatever the frame held before is replaced: offset and code.
        AttribFrame start = frame(loc("b", 9));
        start.ilist = nullptr;
        AttribFrame out = run(2, rule, p, {}, start);
        EXPECT_EQ(out.sym, sym("c"));
        EXPECT_EQ(out.offset, 0);
        EXPECT_EQ(out.ilist, nullptr);
    }
}

TEST_F(PointerActionTest, AutomaticVariableIsItsStackSlot) {
    struct Case {
        int32_t frameOffset, slot;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{95, 95}, Case{96, 0}, Case{101, 5}}) {
        pcodell_t* p = node(I_IDSTK);
        symbol* local = var(("l" + std::to_string(c.frameOffset)).c_str(), FAR_RANGE, AUTO);
        local->data.var.offset = c.frameOffset;
        p->data.expr.var.sym = local;
        AttribFrame out = run(2, 2377, p, {}, frame(loc("b", 50)));
        EXPECT_EQ(out.offset, c.slot) << c.frameOffset;
        EXPECT_EQ(out.sym, nullptr);
        EXPECT_EQ(out.ilist, nullptr);
    }
}

// The set-up of each case and the folded address; its code (the kids' in
// their order) is the line of golden/pointer_fold_worked.txt keyed by the
// rule and the case's name.
struct FoldCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    Leaf expected;  // symbol and offset of the folded address
};

TEST_F(PointerActionTest, ConstantOffsetsFoldIntoTheAddress) {
    const FoldCase cases[] = {
        {2371, "-", {loc("a", 1), icnst(3)}, loc("a", 4)},
        {2372, "-", {icnst(3), loc("a", 1)}, loc("a", 4)},
        {2375, "-", {loc("b"), icnst(3)}, loc("b", 3)},
        {2376, "-", {icnst(-2), loc("b", 5)}, loc("b", 3)},
        {2382, "-", {loc("r", 2), icnst(0x100)}, loc("r", 0x102)},
        {2383, "-", {icnst(7), loc("r")}, loc("r", 7)},
        {2386, "-", {loc("r", 0x10000), icnst(-1)}, loc("r", 0xFFFF)},
        {2387, "-", {icnst(0x20000), loc("r", 1)}, loc("r", 0x20001)},
        // A stack address keeps its whole offset, past the reach of FSR2's
        // indexed forms too (the address one past an array); a negative sum
        // keeps its sign.
        {2378, "slot(2),icnst(3)", {slot(2), icnst(3)}, slot(5)},
        {2378, "slot(1),icnst(95)", {slot(1), icnst(95)}, slot(96)},
        {2378, "slot(90),icnst(10)", {slot(90), icnst(10)}, slot(100)},
        {2379, "icnst(10),slot(90)", {icnst(10), slot(90)}, slot(100)},
        {2378, "slot(3),icnst(-5)", {slot(3), icnst(-5)}, slot(-2)},
        {2379, "icnst(96),slot(0)", {icnst(96), slot(0)}, slot(96)},
    };
    std::vector<GoldenRun> runs;
    for (const FoldCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* p = node(c.rule == 2386 || c.rule == 2387 ? I_cop24 : I_cop16);
        p->data.expr.cop = B_ADD;
        // The own frame's symbol word shows whether the rule writes it.
        AttribFrame out = run(2, c.rule, p, c.leaves, frame(loc("c", 77)));
        const bool stack = c.rule == 2378 || c.rule == 2379;
        EXPECT_EQ(out.sym, stack ? sym("c") : sym(c.expected.sym));
        EXPECT_EQ(out.offset, c.expected.offset);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("pointer_fold_worked").check(runs);
}

TEST_F(PointerActionTest, AddressServesAsRelocatableConstant) {
    for (int rule : {2370, 2374, 2381, 2385}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        AttribFrame out = run(2, rule, node(I_IDRAM16), {loc("b", 3)});
        EXPECT_EQ(out.gcnst.type, sel::RELOC_CONST);
        EXPECT_EQ(out.gcnst.sym, sym("b"));
        EXPECT_EQ(out.gcnst.offset, 3);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
    }
}

TEST_F(PointerActionTest, WideningKeepsTheWholeFrame) {
    for (int rule : {2388, 2389}) {
        Leaf l = loc("b", 6);
        l.size = 11;
        l.icnst = 42;
        AttribFrame out = run(2, rule, node(I_IDRAM8), {l}, frame(loc("c", 1)));
        EXPECT_EQ(out.sym, sym("b"));
        EXPECT_EQ(out.offset, 6);
        EXPECT_EQ(out.size, 11);
        EXPECT_EQ(out.icnst, 42);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
    }
}

TEST_F(PointerActionTest, OnlySumsFoldAndOnlyNonNegativeFrameOffsets) {
    const int32_t others[] = {B_AND, B_OR, B_XOR};
    int i = 0;
    for (int rule : {2371, 2372, 2375, 2376, 2378, 2379, 2382, 2383, 2386, 2387}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        pcodell_t* p = node(I_cop16);
        p->data.expr.cop = others[i++ % 3];
        EXPECT_DEATH(run(2, rule, p, {loc("b"), icnst(1)}), "Internal compiler error");
    }
    pcodell_t* p = node(I_IDSTK);
    symbol* local = var("neg", FAR_RANGE, AUTO);
    local->data.var.offset = -1;
    p->data.expr.var.sym = local;
    EXPECT_DEATH(run(2, 2377, p, {}), "Internal compiler error");
}

// ---- Addresses as values ----

// The set-up of each hand-picked case; its code is the line of
// golden/pointer_address_worked.txt keyed by the rule and the case's name.
struct AddrValueCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    Leaf address;
    Leaf destination;
    bool largeStack;
};

TEST_F(PointerActionTest, AddressesAreWrittenAsNumbers) {
    const AddrValueCase cases[] = {
        {2390, "-", loc("b", 2), loc("a"), false},
        {2391, "-", loc("b"), loc("c", 4), false},
        {2394, "-", loc("r", 1), loc("a"), false},
        {2395, "-", loc("r"), loc("c"), false},
        {2396, "-", loc("r"), loc("a"), false},
        {2397, "-", loc("r", 3), loc("c"), false},
        // The frame pointer itself: two copies, no bank selection even for a
        // banked destination, whatever the stack option.
        {2392, "address=slot(0) largeStack=false", slot(0), loc("a"), false},
        {2393, "address=slot(0) largeStack=true", slot(0), loc("c"), true},
        // Within one bank the slot shares the frame pointer's high byte.
        {2392, "address=slot(5) largeStack=false", slot(5), loc("a"), false},
        {2393, "address=slot(5) largeStack=false", slot(5), loc("c"), false},
        // A stack that may span banks carries into the high byte.
        {2392, "address=slot(5) largeStack=true", slot(5), loc("a"), true},
        {2393, "address=slot(95) largeStack=true", slot(95), loc("c"), true},
        // A slot below the frame pointer borrows from the high byte.
        {2392, "address=slot(-2) largeStack=false", slot(-2), loc("a"), false},
    };
    std::vector<GoldenRun> runs;
    for (const AddrValueCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " " + c.name);
        stack_multi_bank_flag = c.largeStack ? 1 : 0;
        AttribFrame out = run(2, c.rule, node(I_NOP), {c.address}, frame(c.destination));
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // The destination stays for the consumer.
        EXPECT_EQ(out.sym, sym(c.destination.sym));
        EXPECT_EQ(out.offset, c.destination.offset);
    }
    GoldenFile("pointer_address_worked").check(runs);
}

// ---- Values read through FSR0 or TBLPTR ----

// The set-up of each hand-picked case; its code is the line of
// golden/pointer_read_worked.txt keyed by the rule and the case's name.
struct ReadCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    Leaf destination;  // with the aggregate's size in word 2
};

Leaf sized(Leaf l, int32_t size) {
    l.size = size;
    return l;
}

TEST_F(PointerActionTest, ValuesAreCopiedThroughThePointerByteByByte) {
    const ReadCase cases[] = {
        {2398, "-", loc("c")},
        {2399, "destination=loc(a)", loc("a")},
        {2400, "destination=loc(c,2)", loc("c", 2)},
        {2401, "-", loc("c")},
        {2402, "-", loc("c")},
        {2403, "destination=sized(loc(c),3)", sized(loc("c"), 3)},
        {2403, "destination=sized(loc(c),1)", sized(loc("c"), 1)},
        {2403, "destination=sized(loc(c),0)", sized(loc("c"), 0)},
        {2404, "-", loc("c")},
        {2405, "destination=loc(a)", loc("a")},
        {2406, "destination=loc(c)", loc("c")},
        {2407, "destination=loc(a)", loc("a")},
        {2408, "destination=loc(c)", loc("c")},
        {2409, "-", loc("c")},
        {2410, "destination=sized(loc(c),2)", sized(loc("c"), 2)},
        {2410, "destination=sized(loc(c),1)", sized(loc("c"), 1)},
        {2410, "destination=sized(loc(c),0)", sized(loc("c"), 0)},
        // A pointer read into the pointer register itself: the low byte waits
        // (in W, the middle one of three on top of the software stack) and
        // the low byte is written last.
        {2399, "destination=loc(FSR0L)", loc("FSR0L")},
        {2400, "destination=loc(FSR0L)", loc("FSR0L")},
        {2405, "destination=loc(TBLPTRL)", loc("TBLPTRL")},
        {2406, "destination=loc(TBLPTRL)", loc("TBLPTRL")},
        {2407, "destination=loc(TBLPTRL)", loc("TBLPTRL")},
        {2408, "destination=loc(TBLPTRL)", loc("TBLPTRL")},
    };
    std::vector<GoldenRun> runs;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " into " + c.destination.sym);
        AttribFrame out = run(2, c.rule, node(I_NOP), {{}}, frame(c.destination));
        runs.push_back({c.rule, c.name, code(out.ilist)});
        EXPECT_EQ(out.sym, sym(c.destination.sym));
    }
    GoldenFile("pointer_read_worked").check(runs);
}

// ---- Dereferences ----

TEST_F(PointerActionTest, DereferenceOfAKnownAddressIsTheVariableItself) {
    struct Case {
        int rule, op;
        Leaf address;
        bool aggregate;
    };
    const Case cases[] = {
        {2412, I_IND8RAM8, loc("a", 1), false},   {2414, I_IND8RAM16, loc("b", 3), false},
        {2415, I_IND8RAM16, slot(4), false},     {2417, I_IND16RAM8, loc("a"), false},
        {2420, I_IND16RAM16, slot(6), false},    {2427, I_IND32RAM8, loc("a"), false},
        {2430, I_IND32RAM16, slot(0), false},    {2432, I_INDXRAM8, loc("a", 2), true},
        {2434, I_INDXRAM16, loc("b"), true},      {2435, I_INDXRAM16, slot(8), true},
        {2437, I_IND8ROM16, loc("r", 5), false},  {2439, I_IND8ROM24, loc("r"), false},
        {2447, I_IND24ROM24, loc("r", 1), false}, {2451, I_IND32ROM24, loc("r"), false},
        {2453, I_INDXROM16, loc("r"), true},      {2455, I_INDXROM24, loc("r", 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* p = node(c.op, node(I_NOP));
        p->data.value_size = 12;
        Leaf kidLeaf = c.address;
        kidLeaf.size = 3;
        kidLeaf.icnst = 99;
        AttribFrame out = run(2, c.rule, p, {kidLeaf}, frame(loc("c", 40)));
        EXPECT_EQ(out.sym, sym(c.address.sym));
        EXPECT_EQ(out.offset, c.address.offset);
        EXPECT_EQ(out.icnst, 99);
        EXPECT_EQ(out.size, c.aggregate ? 12 : 3);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
    }
}

TEST_F(PointerActionTest, DereferenceOfARunTimePointerPassesThePointersCodeUp) {
    const int fsr0[] = {2411, 2413, 2416, 2418, 2421, 2423, 2426, 2428, 2431, 2433};
    const int tblptr[] = {2436, 2438, 2440, 2442, 2444, 2446, 2448, 2450, 2452, 2454};
    auto check = [&](int rule, symbol* pointerRegister) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        pcodell_t* p = node(I_INDXRAM16, node(I_NOP));
        p->data.value_size = 9;
        const bool aggregate = rule == 2431 || rule == 2433 || rule == 2452 || rule == 2454;
        // The consumer's pass-0 action hands the pointer register down to
        // the pointer's code.
        sel::s_attrib_stack[0] = frame(loc("c", 1));
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(0, rule, p);
        EXPECT_EQ(sel::s_attrib_stack[1].sym, pointerRegister);
        EXPECT_EQ(sel::s_attrib_stack[1].offset, 0);

        AttribFrame start = frame(sized(loc("c", 1), 4));
        AttribFrame out = run(2, rule, p, {loc("b", 2)}, start);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
        // The frame's place words are not the kid's: the value is behind the
        // pointer, not at the pointer variable.
        EXPECT_EQ(out.sym, sym("c"));
        EXPECT_EQ(out.offset, 1);
        EXPECT_EQ(out.size, aggregate ? 9 : 4);
    };
    for (int rule : fsr0) check(rule, FSR0Lsym);
    for (int rule : tblptr) check(rule, TBLPTRLsym);
}

// ---- The emitted code run on the core model ----

class PointerCodeRunTest : public PointerActionTest {
protected:
    static constexpr uint16_t kA = 0x30, kC = 0x2A0, kFsr1 = 0x1C0;
    void SetUp() override {
        PointerActionTest::SetUp();
        sim_ = std::make_unique<Q8xSim>();
        sim_->place(sym("a"), kA);
        sim_->place(sym("c"), kC);
        sim_->set_fsr(1, kFsr1);
        sim_->set_bsr(7);  // no operand lives in bank 7
    }
    // Runs the rule's code with an empty pointer-loading kid.
    void exec(int rule, Leaf kidLeaf, Leaf destination) {
        AttribFrame out = run(2, rule, node(I_NOP), {kidLeaf}, frame(destination));
        Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
    }
    std::unique_ptr<Q8xSim> sim_;
};

TEST_F(PointerCodeRunTest, StackSlotAddressesAreTheFramePointerPlusTheSlot) {
    struct Case {
        int rule;
        uint16_t fsr2;
        int32_t slot;
        bool largeStack;
        uint16_t expected;
    };
    const Case cases[] = {
        {2392, 0x180, 0, false, 0x180},  {2393, 0x180, 0, true, 0x180},  {2392, 0x180, 5, false, 0x185},
        {2393, 0x180, 95, false, 0x1DF}, {2392, 0x1F0, 0x20, true, 0x210}, {2393, 0x1F0, 0x20, true, 0x210},
        {2392, 0x180, -2, false, 0x17E}, {2393, 0x200, -1, false, 0x1FF},
        // A frame that crosses a bank boundary needs the large-stack option:
        // without it the high byte is the frame pointer's.
        {2392, 0x1F0, 0x20, false, 0x110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " slot " + std::to_string(c.slot));
        stack_multi_bank_flag = c.largeStack ? 1 : 0;
        sim_->set_fsr(2, c.fsr2);
        sim_->set_bsr(7);
        const bool banked = c.rule == 2393;
        exec(c.rule, slot(c.slot), loc(banked ? "c" : "a"));
        EXPECT_EQ(sim_->get(banked ? kC : kA, 2), c.expected);
        EXPECT_EQ(sim_->fsr(2), c.fsr2);
    }
}

TEST_F(PointerCodeRunTest, PointerReadThroughAPointerReplacesIt) {
    // A data pointer at 0x150 holding 0x0234: the double dereference loads
    // the pointed-to pointer into FSR0.
    sim_->put(0x150, 2, 0x0234);
    sim_->set_fsr(0, 0x150);
    exec(2399, {}, loc("FSR0L"));
    EXPECT_EQ(sim_->fsr(0), 0x0234);

    sim_->set_fsr(0, 0x150);
    exec(2400, {}, loc("FSR0L"));
    EXPECT_EQ(sim_->fsr(0), 0x0234);

    // Into a variable instead: FSR0 is left on the value's last byte.
    sim_->set_fsr(0, 0x150);
    exec(2399, {}, loc("a"));
    EXPECT_EQ(sim_->get(kA, 2), 0x0234u);
    EXPECT_EQ(sim_->fsr(0), 0x151);
}

TEST_F(PointerCodeRunTest, ProgramMemoryPointerReadThroughTblptrReplacesIt) {
    sim_->put_rom(0x1234, 3, 0x013456);
    sim_->put(kFsr1, 1, 0xEE);
    sim_->set_tblptr(0x1234);
    exec(2407, {}, loc("TBLPTRL"));
    EXPECT_EQ(sim_->tblptr(), 0x013456u);
    EXPECT_EQ(sim_->fsr(1), kFsr1);  // the holding byte is used in place

    sim_->set_tblptr(0x1234);
    exec(2408, {}, loc("TBLPTRL"));
    EXPECT_EQ(sim_->tblptr(), 0x013456u);

    sim_->set_tblptr(0x1234);
    exec(2408, {}, loc("c"));
    EXPECT_EQ(sim_->get(kC, 3), 0x013456u);
    EXPECT_EQ(sim_->tblptr(), 0x1236u);

    // A 16-bit one keeps TBLPTRU.
    sim_->set_tblptr(0x011000);
    sim_->put_rom(0x1000, 2, 0x5678);
    exec(2405, {}, loc("TBLPTRL"));
    EXPECT_EQ(sim_->tblptr(), 0x015678u);
}

TEST_F(PointerCodeRunTest, AggregateCopiesLeaveThePointerOnTheLastByte) {
    sim_->put(0x150, 4, 0x44332211);
    sim_->put_rom(0x2000, 4, 0x88776655);
    for (int32_t n : {0, 1, 4}) {
        SCOPED_TRACE("size " + std::to_string(n));
        sim_->put(kC, 4, 0);
        sim_->set_fsr(0, 0x150);
        exec(2403, {}, sized(loc("c"), n));
        EXPECT_EQ(sim_->get(kC, 4), n ? 0x44332211u & (0xFFFFFFFFu >> (32 - 8 * n)) : 0u);
        EXPECT_EQ(sim_->fsr(0), n ? 0x150 + n - 1 : 0x150);

        sim_->put(kC, 4, 0);
        sim_->set_tblptr(0x2000);
        exec(2410, {}, sized(loc("c"), n));
        EXPECT_EQ(sim_->get(kC, 4), n ? 0x88776655u & (0xFFFFFFFFu >> (32 - 8 * n)) : 0u);
        EXPECT_EQ(sim_->tblptr(), n ? 0x2000u + n - 1 : 0x2000u);
    }
}

}  // namespace
