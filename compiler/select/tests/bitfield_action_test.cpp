// Bit-fields: the exact code of the main shapes, and every read, store,
// increment and decrement rule run on the core model over every width,
// offset and signedness, leaving the neighbouring bits as they were.
#include <string>

#include "compound_fixture.h"
#include "golden_file.h"

namespace {

class BitfieldTest : public CompoundSimTest {
protected:
    // The member node of a bit-field access.
    pcodell_t* member(int32_t offset, Bits bits) {
        pcodell_t* m = owned(node(I_BITFRAM8, node(I_NOP)));
        m->data.expr.member.offset = offset;
        m->data.expr.member.bit_offset = bits.offset;
        m->data.expr.member.bit_size = bits.width;
        m->data.expr.member.is_signed = bits.isSigned ? 1 : 0;
        return m;
    }
    // An indirection over a member node.
    pcodell_t* through(int32_t offset, Bits bits) {
        pcodell_t* m = member(offset, bits);
        pcodell_t* p = node(I_IND8RAM8, m);
        return p;
    }
};

// The value C gives a field of these bits holding `raw`.
int fieldValue(uint8_t raw, Bits f) {
    int v = raw >> f.offset & ((1 << f.width) - 1);
    if (f.isSigned && (v >> (f.width - 1) & 1)) v -= 1 << f.width;
    return v;
}

std::vector<Bits> allShapes() {
    std::vector<Bits> out;
    for (int w = 1; w <= 7; ++w)
        for (int b = 0; b + w <= 8; ++b)
            for (bool s : {false, true}) out.push_back({b, w, s});
    return out;
}

const uint8_t kBytes[] = {0x00, 0xFF, 0xA5, 0x5A, 0x81, 0x7E};

TEST_F(BitfieldTest, RulesEmitTheirSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/bitfield_worked.txt keyed by the rule and the case's name.
    struct Case {
        const char* what;
        int rule;
        const char* name;  // "-" where the rule has one case
        std::vector<Leaf> leaves;
        Bits bits;
    };
    const Case cases[] = {
        {"signed 3-bit field at bit 2 of banked RAM into W", 4038, "-", {loc("b")}, {2, 3, true}},
        {"unsigned bit 0 into W", 4029, "bits={0,1,false}", {loc("a")}, {0, 1, false}},
        {"signed bit 7 into W", 4029, "bits={7,1,true}", {loc("a")}, {7, 1, true}},
        {"single-bit test in banked RAM", 4023, "-", {loc("b")}, {3, 1, false}},
        {"W into a 3-bit field at bit 4", 3997, "-", {loc("a"), {}}, {4, 3, false}},
        {"W into one bit", 3959, "-", {loc("a"), {}}, {5, 1, false}},
        {"pre-increment through FSR0", 4057, "-", {{}}, {1, 3, true}},
        {"single-bit post-increment tested", 4046, "-", {{}}, {6, 1, false}},
        {"a constant bit by bit on the stack", 3992, "-", {slot(5)}, {2, 3, false}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases)
        runs.push_back({c.rule, c.name, code(runBits(c.rule, assign(I_MOV8, 0, 5), c.leaves, c.bits).ilist)});
    GoldenFile("bitfield_worked").check(runs);
}

// A member through FSR0 moves the pointer on to the field's byte.
TEST_F(BitfieldTest, MemberThroughFsr0MovesThePointer) {
    for (int32_t offset : {0, 1, 3, 4, 255, 300}) {
        SCOPED_TRACE(offset);
        resetMachine();
        AttribFrame out = run(2, 3955, through(offset, {2, 3, true}), {{}});
        EXPECT_EQ(out.bit_offset, 2);
        EXPECT_EQ(out.bit_size, 3);
        EXPECT_EQ(out.bit_signed & 1, 1);
        Q8xSim::Result res = sim_->run(out.ilist);
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(sim_->fsr(0), kFsr0 + offset);
    }
    // Rule 3956 moving four bytes on: its code is the line of
    // golden/bitfield_member_worked.txt.
    const Lines fourOn = code(run(2, 3956, through(4, {0, 1, false}), {{}}).ilist);
    GoldenFile("bitfield_member_worked").check({{3956, "-", fourOn}});
}

// Single-bit rules insist on one bit, except for a structure addressed in
// program memory: it has no other location rule, so it takes any width.
TEST_F(BitfieldTest, MemberLocations) {
    pcodell_t* wide = member(3, {1, 3, true});
    EXPECT_DEATH(run(2, 3943, wide, {loc("a")}), "Internal compiler error");
    EXPECT_DEATH(run(2, 3954, wide, {slot(2)}), "Internal compiler error");
    for (int rule : {3945, 3946}) {
        AttribFrame out = run(2, rule, wide, {loc("r", 2)});
        EXPECT_EQ(out.sym, sym("r"));
        EXPECT_EQ(out.offset, 5);
        EXPECT_EQ(out.bit_offset, 1);
        EXPECT_EQ(out.bit_size, 3) << "the true width travels on";
        EXPECT_EQ(out.bit_signed & 1, 1);
    }
    AttribFrame stack = run(2, 3953, wide, {slot(2)});
    EXPECT_EQ(stack.offset, 5);
}

// Reads: a single bit as 0/1 (or 0/-1), its complement, a field of any
// width sign-extended, and a test whose Z says the bit is clear. A field of
// a program-memory structure wider than one bit reads whole through the
// single-bit rules.
TEST_F(BitfieldTest, ReadsGiveTheCValue) {
    const uint32_t addrs[] = {kA, kB, kFsr0, kTblptr};
    const Leaf leaves[] = {loc("a"), loc("b"), {}, {}};
    for (const Bits& f : allShapes()) {
        for (uint8_t byte : kBytes) {
            for (int place = 0; place < 4; ++place) {
                SCOPED_TRACE("bits " + std::to_string(f.offset) + "," + std::to_string(f.width) +
                             (f.isSigned ? " signed" : "") + " byte " + std::to_string(byte) + " place " +
                             std::to_string(place));
                const bool rom = place == 3;
                const int v = fieldValue(byte, f);
                struct Read {
                    int rule;
                    int want;  // W afterwards, -1000: Z tells v == 0
                    bool applies;
                };
                const Read reads[] = {
                    {4037 + place, v, true},
                    {4029 + place, v, f.width == 1 || rom},
                    {4033 + place, f.width == 1 ? (v == 0 ? (f.isSigned ? -1 : 1) : 0) : (v == 0 ? 1 : 0),
                     f.width == 1 || rom},
                    {4021 + 2 * place, -1000, f.width == 1 || rom},
                };
                for (const Read& r : reads) {
                    if (!r.applies) continue;
                    if (r.rule == 4033 + place && f.width > 1 && f.isSigned) continue;
                    resetMachine();
                    if (rom)
                        sim_->put_rom(kTblptr, 1, byte);
                    else
                        sim_->put(addrs[place], 1, byte);
                    AttribFrame out = runBits(r.rule, assign(I_NOP, 0), {leaves[place]}, f);
                    Q8xSim::Result res = sim_->run(out.ilist);
                    ASSERT_TRUE(res.ok) << res.error;
                    if (r.want == -1000)
                        EXPECT_EQ(sim_->flag(Q8xSim::Z), v == 0) << "rule " << r.rule;
                    else
                        EXPECT_EQ(sim_->w(), static_cast<uint8_t>(r.want)) << "rule " << r.rule;
                    EXPECT_EQ(rom ? sim_->get_rom(kTblptr, 1) : sim_->get(addrs[place], 1), byte);
                }
            }
        }
    }
}

// Stores from W and of constants: the field takes C's value, truncated to
// its width, the other bits of the byte stay, and the rules that yield W
// give the field's new value.
TEST_F(BitfieldTest, StoresChangeOnlyTheField) {
    struct Store {
        int rule;
        int place;  // 0 access, 1 banked, 2 FSR0, 3 program memory, 4 stack
        bool fromW;
        bool yieldsW;
        bool fromTree;  // the constant is the tree's literal
    };
    const Store stores[] = {
        {3997, 0, true, true, false},   {3998, 1, true, true, false},   {3999, 2, true, true, false},
        {4000, 3, true, true, false},   {4001, 0, true, false, false},  {4002, 1, true, false, false},
        {4003, 2, true, false, false},  {4004, 3, true, false, false},  {3990, 0, false, false, false},
        {3991, 1, false, false, false}, {3992, 4, false, false, true},  {3994, 1, false, false, true},
        {3995, 2, false, false, false}, {3996, 3, false, false, false},
    };
    const uint32_t addrs[] = {kA, kB, kFsr0, kTblptr, kFsr2 + 5};
    const Leaf leaves[] = {loc("a"), loc("b"), {}, {}, slot(5)};
    for (const Store& s : stores) {
        for (const Bits& f : allShapes()) {
            for (uint8_t byte : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x96)}) {
                for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0x5B), uint8_t(0xFF), uint8_t(0x80)}) {
                    SCOPED_TRACE("rule " + std::to_string(s.rule) + " bits " + std::to_string(f.offset) + "," +
                                 std::to_string(f.width) + " byte " + std::to_string(byte) + " value " +
                                 std::to_string(value));
                    resetMachine();
                    if (s.place == 3)
                        sim_->put_rom(kTblptr, 1, byte);
                    else
                        sim_->put(addrs[s.place], 1, byte);
                    std::vector<Leaf> l{leaves[s.place]};
                    if (s.fromW) {
                        sim_->set_w(value);
                        l.push_back({});
                    } else if (!s.fromTree) {
                        l.push_back(byteValue(value));
                    }
                    AttribFrame out = runBits(s.rule, assign(I_MOV8, 0, value), l, f);
                    if (s.fromW) placeTemporary(1);
                    Q8xSim::Result res = sim_->run(out.ilist);
                    ASSERT_TRUE(res.ok) << res.error;
                    const uint8_t m = static_cast<uint8_t>(((1 << f.width) - 1) << f.offset);
                    const uint8_t want = static_cast<uint8_t>((byte & ~m) | ((value << f.offset) & m));
                    const uint32_t got = s.place == 3 ? sim_->get_rom(kTblptr, 1) : sim_->get(addrs[s.place], 1);
                    EXPECT_EQ(got, want);
                    const int now = fieldValue(want, f);
                    if (s.yieldsW) {
                        EXPECT_EQ(sim_->w(), static_cast<uint8_t>(now));
                    }
                    if (!s.fromW) {
                        EXPECT_EQ(out.icnst & 0xFF, static_cast<uint8_t>(now));
                    }
                }
            }
        }
    }
}

// A value waiting while the field's pointer is computed survives that
// computation, even when it multiplies (PROD) or calls.
TEST_F(BitfieldTest, ValueSurvivesThePointerComputation) {
    for (int rule : {3999, 4000, 4003, 4004}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        resetMachine();
        const bool rom = rule == 4000 || rule == 4004;
        if (rom)
            sim_->put_rom(kTblptr, 1, 0x00);
        else
            sim_->put(kFsr0, 1, 0x00);
        sim_->set_w(0x05);
        // Kid 0's code: a multiplication that leaves its product in PROD.
        ocode* pointer = objAppend(objInst(i18_MOVLW(0x33), 7, "t.c"), objInst(i18_MULLW(0x10), 7, "t.c"));
        AttribFrame out = runBits(rule, assign(I_MOV8, 0), {{}, {}}, {1, 3, false}, 0, {}, {pointer, nullptr});
        placeTemporary(1);
        Q8xSim::Result res = sim_->run(out.ilist);
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(rom ? sim_->get_rom(kTblptr, 1) : sim_->get(kFsr0, 1), 0x05u << 1);
        if (rule <= 4000) {
            EXPECT_EQ(sim_->w(), 0x05);
        }
    }
}

// Single-bit stores and copies: the destination bit takes the source's
// value (or its complement); the other bits stay.
TEST_F(BitfieldTest, SingleBitStoresAndCopies) {
    struct Copy {
        int rule;
        int dst;  // 0 access, 1 banked, 2 FSR0, 3 program memory, 4 stack
        int src;  // 0 access (offset 1), 1 banked c, 2 FSR0, 3 program memory, 5 W, 6 constant
        bool inverted;
    };
    const Copy copies[] = {
        {3959, 0, 5, false}, {3960, 1, 5, false}, {3961, 4, 5, false}, {3962, 0, 6, false}, {3963, 1, 6, false},
        {3964, 2, 6, false}, {3965, 3, 6, false}, {3966, 0, 0, false}, {3967, 0, 1, false}, {3968, 1, 0, false},
        {3969, 1, 1, false}, {3970, 2, 0, false}, {3971, 2, 1, false}, {3972, 3, 0, false}, {3973, 3, 1, false},
        {3974, 0, 2, false}, {3975, 1, 2, false}, {3976, 0, 3, false}, {3977, 1, 3, false}, {3978, 0, 0, true},
        {3979, 0, 1, true},  {3980, 1, 0, true},  {3981, 1, 1, true},  {3982, 2, 0, true},  {3983, 2, 1, true},
        {3984, 3, 0, true},  {3985, 3, 1, true},  {3986, 0, 2, true},  {3987, 1, 2, true},  {3988, 0, 3, true},
        {3989, 1, 3, true},  {3993, 4, 7, false},
    };
    const uint32_t dstAddr[] = {kA, kB, kFsr0, kTblptr, kFsr2 + 5};
    const Leaf dstLeaf[] = {loc("a"), loc("b"), {}, {}, slot(5)};
    const uint32_t srcAddr[] = {kA + 1, kC, kFsr0, kTblptr};
    const Leaf srcLeaf[] = {loc("a", 1), loc("c"), {}, {}};
    for (const Copy& c : copies) {
        for (int dbit : {0, 3, 7}) {
            for (int sbit : {0, 5}) {
                for (uint8_t dbyte : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x69)}) {
                    for (uint8_t sbyte : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x21), uint8_t(0xDE)}) {
                        SCOPED_TRACE("rule " + std::to_string(c.rule) + " dbit " + std::to_string(dbit) + " sbit " +
                                     std::to_string(sbit) + " dbyte " + std::to_string(dbyte) + " sbyte " +
                                     std::to_string(sbyte));
                        resetMachine();
                        // A pointer source and a pointer destination are never both.
                        if (c.src <= 3) {
                            if (c.src == 3)
                                sim_->put_rom(kTblptr, 1, sbyte);
                            else
                                sim_->put(srcAddr[c.src], 1, sbyte);
                        }
                        if (c.dst == 3)
                            sim_->put_rom(kTblptr, 1, dbyte);
                        else
                            sim_->put(dstAddr[c.dst], 1, dbyte);
                        std::vector<Leaf> l{dstLeaf[c.dst]};
                        bool bit = (sbyte >> sbit & 1) != 0;
                        if (c.src <= 3) l.push_back(srcLeaf[c.src]);
                        if (c.src == 5) {
                            sim_->set_w(sbyte);
                            bit = (sbyte & 1) != 0;
                            l.push_back({});
                        }
                        if (c.src == 6) {
                            l.push_back(byteValue(sbyte));
                            bit = (sbyte & 1) != 0;
                        }
                        if (c.src == 7) bit = (sbyte & 1) != 0;
                        if (c.inverted) bit = !bit;
                        // Both leaves are single bits; kid 1 at its own bit.
                        sel::s_attrib_stack[2] = {};
                        AttribFrame out;
                        {
                            std::vector<Leaf> kids = l;
                            sel::s_attrib_stack[0] = {};
                            for (size_t i = 0; i < kids.size(); ++i) {
                                AttribFrame f = frame(kids[i]);
                                f.bit_offset = i == 0 ? dbit : sbit;
                                f.bit_size = 1;
                                sel::s_attrib_stack[1 + i] = f;
                            }
                            sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
                            pcodell_t* p = assign(I_MOV8, 0, sbyte);
                            sel::runAction<pcodell_t>(2, c.rule, p);
                            out = sel::s_attrib_stack[0];
                            keep(out.ilist);
                            sel::s_attrib_stack_tos = sel::s_attrib_stack;
                        }
                        Q8xSim::Result res = sim_->run(out.ilist);
                        ASSERT_TRUE(res.ok) << res.error;
                        const uint8_t want =
                            static_cast<uint8_t>(bit ? dbyte | (1u << dbit) : dbyte & ~(1u << dbit));
                        const uint32_t got = c.dst == 3 ? sim_->get_rom(kTblptr, 1) : sim_->get(dstAddr[c.dst], 1);
                        // Copying a byte onto itself at the same bit is a no-op.
                        if (c.dst == c.src && c.dst <= 1 && dbit == sbit) continue;
                        EXPECT_EQ(got, want);
                    }
                }
            }
        }
    }
}

// A volatile byte's bit is written once, with its final value: no clear
// before the set.
TEST_F(BitfieldTest, VolatileBitIsWrittenOnce) {
    symbol* v = var("v", NEAR_RANGE);
    v->data.var.type->qualifiers |= TQ_VOLATILE;
    addSymbol("v", v);
    // The code of each case is the line of golden/bitfield_volatile_worked.txt
    // keyed by the rule.
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
    };
    const Case cases[] = {
        {3959, {loc("v"), {}}},
        {3966, {loc("v"), loc("a", 1)}},
        {3974, {loc("v"), {}}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        for (uint8_t source : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x21), uint8_t(0xDE)}) {
            resetMachine();
            sim_->place(v, 0x30);
            sim_->put(0x30, 1, 0x5A);
            sim_->put(kA + 1, 1, source);
            sim_->put(kFsr0, 1, source);
            sim_->set_w(source);
            sel::s_attrib_stack[0] = {};
            for (size_t i = 0; i < c.leaves.size(); ++i) {
                AttribFrame f = frame(c.leaves[i]);
                f.bit_offset = i == 0 ? 3 : 5;
                f.bit_size = 1;
                sel::s_attrib_stack[1 + i] = f;
            }
            sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
            sel::runAction<pcodell_t>(2, c.rule, assign(I_MOV8, 0));
            AttribFrame out = sel::s_attrib_stack[0];
            keep(out.ilist);
            sel::s_attrib_stack_tos = sel::s_attrib_stack;
            if (source == 0) {
                runs.push_back({c.rule, "-", code(out.ilist)});
            } else {
                EXPECT_EQ(code(out.ilist), runs.back().code) << "the same code for every source";
            }
            Q8xSim::Result res = sim_->run(out.ilist);
            ASSERT_TRUE(res.ok) << res.error;
            const bool bit = c.rule == 3959 ? (source & 1) != 0 : (source >> 5 & 1) != 0;
            EXPECT_EQ(sim_->get(0x30, 1), bit ? 0x5Au | 0x08u : 0x5Au & ~0x08u);
        }
    }
    GoldenFile("bitfield_volatile_worked").check(runs);
}

// Increments and decrements through FSR0 and TBLPTR wrap inside the field;
// W gets the new value (pre) or the old one (post), Z follows the tested
// value, and the other bits stay.
TEST_F(BitfieldTest, IncrementsAndDecrementsWrapInTheField) {
    struct Step {
        int rule;
        bool rom, inc, post;
        char yields;  // 'w' value in W, 'z' condition in Z, 's' statement
        bool oneBit;
    };
    std::vector<Step> steps;
    for (int rom = 0; rom < 2; ++rom) {
        const int b = rom ? 4049 : 4041;
        steps.push_back({b + 0, rom != 0, true, false, 's', true});
        steps.push_back({b + 1, rom != 0, true, false, 'z', true});
        steps.push_back({b + 2, rom != 0, false, false, 's', true});
        steps.push_back({b + 3, rom != 0, false, false, 'z', true});
        steps.push_back({b + 4, rom != 0, true, true, 's', true});
        steps.push_back({b + 5, rom != 0, true, true, 'z', true});
        steps.push_back({b + 6, rom != 0, false, true, 's', true});
        steps.push_back({b + 7, rom != 0, false, true, 'z', true});
        const int f = rom ? 4063 : 4057;
        steps.push_back({f + 0, rom != 0, true, false, 'w', false});
        steps.push_back({f + 1, rom != 0, false, false, 'w', false});
        steps.push_back({f + 2, rom != 0, true, true, 'w', false});
        steps.push_back({f + 3, rom != 0, true, true, 's', false});
        steps.push_back({f + 4, rom != 0, false, true, 'w', false});
        steps.push_back({f + 5, rom != 0, false, true, 's', false});
    }
    for (const Step& s : steps) {
        for (const Bits& f : allShapes()) {
            // The single-bit rules take one-bit fields, and wider ones only in
            // program memory.
            if (s.oneBit && f.width > 1 && !s.rom) continue;
            for (uint8_t byte : kBytes) {
                SCOPED_TRACE("rule " + std::to_string(s.rule) + " bits " + std::to_string(f.offset) + "," +
                             std::to_string(f.width) + (f.isSigned ? " signed" : "") + " byte " +
                             std::to_string(byte));
                resetMachine();
                if (s.rom)
                    sim_->put_rom(kTblptr, 1, byte);
                else
                    sim_->put(kFsr0, 1, byte);
                AttribFrame out = runBits(s.rule, assign(I_NOP, 0), {{}}, f);
                Q8xSim::Result res = sim_->run(out.ilist);
                ASSERT_TRUE(res.ok) << res.error;
                const int old = fieldValue(byte, f);
                const uint8_t mask = static_cast<uint8_t>(((1 << f.width) - 1) << f.offset);
                const uint8_t raw = static_cast<uint8_t>(((old + (s.inc ? 1 : -1)) << f.offset) & mask);
                const uint8_t want = static_cast<uint8_t>((byte & ~mask) | raw);
                EXPECT_EQ(s.rom ? sim_->get_rom(kTblptr, 1) : sim_->get(kFsr0, 1), want);
                const int now = fieldValue(want, f);
                if (s.yields == 'w') {
                    EXPECT_EQ(sim_->w(), static_cast<uint8_t>(s.post ? old : now));
                }
                if (s.yields == 'z') {
                    EXPECT_EQ(sim_->flag(Q8xSim::Z), (s.post ? old : now) == 0);
                }
                EXPECT_EQ(sim_->fsr(1), kFsr1);
            }
        }
    }
}

}  // namespace
