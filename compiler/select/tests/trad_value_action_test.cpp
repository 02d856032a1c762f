// The non-extended build's own value-class rules, statements, constants
// and 8- and 16-bit moves: every own rule of the range has its actions; the
// emitted sequences against the leaves' code markers; what each rule leaves
// in its frame; and runs on the core model that show each value arrives
// whole wherever it goes, with FSR2 (and FSR0, FSR1, TBLPTR) where they were.
#include <memory>
#include <random>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "compiler/front/driver.h"
#include "compiler/front/trnlayer.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

// A math-library operand area by its name.
symbol* area(const std::string& name) {
    // Covers just the eight areas that the simulator cases read back. A name not listed gives
    // null, and ChainRulesCarryTheValue hands the result straight to address_of, so an area newly
    // used in that table has to be added here first.
    symbol* const areas[] = {AARGB0sym, AARGB1sym, AARGB2sym, AARGB3sym, BARGB0sym, BARGB1sym, BARGB2sym, BARGB3sym};
    for (symbol* s : areas)
        if (name == s->name) return s;
    return nullptr;
}

// Builds the nodes and start frames that the tests below pass to run. A rule gets its input from
// two sides: constants and member offsets from the node, the places of its operands from the
// leaves.
class TradValueTest : public ActionTest {
protected:
    // The flag is a global that two tests switch on; without the reset it would change the code of
    // every test that runs later in the same process.
    void TearDown() override {
        stack_multi_bank_flag = 0;
        for (initializer_item* it : items_) delete it;
        ActionTest::TearDown();
    }

    // The node a rule's action reads: the move with its right kid a literal
    // of the rule's width, the member store, a constant leaf, or a plain
    // node for the chain rules.
    pcodell_t* nodeFor(int rule, uint32_t literal = 0) {
        // These two rules lie inside the range tested next, so they must be caught first. For them
        // the literal is the offset of the member, while the constant stored is 0.
        if (rule == 361 || rule == 362) return member(literal);
        if (rule >= 212 && rule <= 398) {
            // Rules from 293 on move 16 bits. Rule 272 thus gets an 8-bit constant under an 8-bit
            // move, and rule 345 a 16-bit one.
            const bool wide = rule >= 293;
            pcodell_t* k = node(wide ? I_CNST16 : I_CNST8);
            k->data.expr.cnst.value.value.int32 = literal;
            // The left kid is a bare node: the destination reaches the action through the first
            // leaf given to run.
            return owned(node(wide ? I_MOV16 : I_MOV8, node(I_NOP), k));
        }
        if (rule == 112 || rule == 113 || rule == 114 || rule == 164) {
            pcodell_t* k = owned(node(rule == 112 ? I_CNST8 : rule == 114 ? I_CNST24 : I_CNST16));
            // The word goes in unmasked even for the 8- and 16-bit leaves, which lets a test put
            // bits above the leaf's width, such as 0xFFFFFF80 under rule 112.
            k->data.expr.cnst.value.value.int32 = literal;
            return k;
        }
        return owned(node(I_NOP));
    }
    // The clear of a 16-bit member at `offset` through a structure pointer.
    pcodell_t* member(int32_t offset) {
        // The store has the shape MOV16(IND16(MEMBER(INDX)), 0), with the offset held in the
        // member node. LiteralRulesRefuseOtherLiterals replaces the constant 0 afterwards.
        pcodell_t* m = node(I_MEMBERRAM16, node(I_INDXRAM16, node(I_NOP)));
        m->data.expr.member.offset = offset;
        pcodell_t* k = node(I_CNST16);
        k->data.expr.cnst.value.value.int32 = 0;
        return owned(node(I_MOV16, node(I_IND16RAM16, m), k));
    }
    // An I_INITX node over initial bytes: values 0..255, or addresses of c.
    struct Init {
        bool address;
        int32_t value;  // the byte, or the address's offset
        // Which byte of the address is wanted, 0 being the lowest; not read for a plain value.
        int32_t selector;
    };
    // Chains the bytes in the order given and hangs the chain on the node. An empty vector leaves
    // the chain null, which is the case of no initial data.
    pcodell_t* initx(const std::vector<Init>& bytes) {
        pcodell_t* p = owned(node(I_INITX, node(I_NOP)));
        initializer_item* first = nullptr;
        // Points at the place where the next item has to be entered, at first the head itself, so
        // the first item needs no case of its own.
        initializer_item** link = &first;
        for (const Init& b : bytes) {
            // The empty braces set next to null, which ends the chain if no further item follows.
            auto* it = new initializer_item{};
            items_.push_back(it);
            if (b.address) {
                it->kind = ADDRESS_INITIALIZER;
                it->payload.sym = sym("c");
                it->offset = b.value;
                it->byte_index = b.selector;
            } else {
                it->kind = VALUE_INITIALIZER;
                it->payload.byte = b.value;
            }
            *link = it;
            link = &it->next;
        }
        p->data.init = first;
        return p;
    }
    // A frame naming a destination, given to run as the start frame: the place handed down from
    // above into which the rule has to deliver.
    AttribFrame dest(const char* s, int32_t off, int32_t size = 0) {
        AttribFrame f{};
        f.sym = sym(s);
        f.offset = off;
        f.size = size;
        return f;
    }

private:
    // Owns the items built by initx; the nodes only point at them, so they must live until the
    // test is over.
    std::vector<initializer_item*> items_;
};

// Every own rule of the value classes, statements and 8- and 16-bit moves
// has the actions its grammar row promises.
TEST_F(TradValueTest, EveryOwnRuleOfTheRangeHasItsActions) {
    int own = 0;
    for (int n = 1; n <= 398; ++n) {
        // Bit n of the mask stands for pass n, so 4 asks for pass 2. Rules with an entry in
        // _paired are passed over, as are those without an action in pass 2.
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++own;
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][n], nullptr) << "rule " << n;
        // Passes 0 and 1 are checked only where the mask promises an action.
        for (int pass = 0; pass < 2; ++pass)
            if (sel::_action_passes[n] & (1 << pass)) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
    }
    // The total of 174 guards the loop itself: a rule that lost its mask bit, or gained an entry
    // in _paired, would be skipped in silence, and only the count would show it.
    EXPECT_EQ(own, 49 + 27 + 98);
    // The temporaries are handed down before their value is computed.
    for (int n = 143; n <= 146; ++n) EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[0][n], nullptr) << n;
}

// The set-up of each hand-picked case; its code is the line of the test's
// golden/trad_value_*_worked.txt keyed by the rules and the case's name.
struct Golden {
    std::vector<int> rules;  // rules whose code is the same for these leaves
    const char* name;        // "-" where the rules have one case
    std::vector<Leaf> leaves;
    // Reaches the action through nodeFor. For rules 361 and 362 it is the offset, for the others
    // the constant.
    uint32_t literal;  // the node's constant, or the member's offset
    // What the rule finds in its own frame before it runs. Left empty unless the rule delivers
    // into a destination handed down.
    AttribFrame start = {};
};

// ---- Value classes, chain rules, statements and constants ----

TEST_F(TradValueTest, ChainRulesEmitTheirSequences) {
    // In the leaves, a pair of braces inside the list is one empty frame, for an operand whose
    // place the rule itself implies; a bare empty list means no operand at all, as for rule 164,
    // whose constant sits in the node.
    const Golden cases[] = {
        {{134}, "-", {slot(0)}, 0},
        {{135}, "slot(5)", {slot(5)}, 0},
        // offset 0 reached through the general class still loads W
        {{135}, "slot(0)", {slot(0)}, 0},
        {{147}, "-", {loc("b", 1)}, 0},
        {{148}, "-", {loc("a")}, 0},
        {{151}, "-", {loc("c", 2)}, 0},
        {{152}, "-", {loc("a")}, 0},
        {{154}, "-", {loc("b")}, 0},
        {{155}, "-", {loc("b")}, 0},
        {{156}, "-", {loc("c")}, 0},
        {{158}, "-", {loc("c")}, 0},
        {{159}, "-", {loc("c")}, 0},
        {{160}, "-", {loc("c")}, 0},
        {{157}, "-", {{}}, 0},
        {{161}, "slot(0)", {slot(0)}, 0},
        {{161}, "slot(-2)", {slot(-2)}, 0},
        {{162}, "-", {slot(4)}, 0},
        {{163}, "-", {slot(0)}, 0},
        {{164}, "literal=0x00FF", {}, 0x00FF},
        {{164}, "literal=0x1200", {}, 0x1200},
        {{165}, "-", {slot(6)}, 0},
        {{166}, "-", {slot(0)}, 0},
        {{184}, "-", {{}}, 0, dest("a", 2)},
        {{185}, "-", {{}}, 0, dest("b", 0)},
        {{190}, "-", {loc("a")}, 0, dest("c", 1)},
        {{197}, "-", {slot(0)}, 0, dest("a", 0)},
        {{198}, "slot(3),dest(b,1)", {slot(3)}, 0, dest("b", 1)},
        {{198}, "slot(0),dest(a,0)", {slot(0)}, 0, dest("a", 0)},
        {{199}, "-", {slot(0)}, 0, dest("a", 0)},
        // the stack-byte form: offset 0 is INDF2 without a MOVLW
        {{200}, "-", {slot(0)}, 0, dest("c", 0)},
        {{201}, "-", {slot(-2)}, 0, dest("c", 0)},
        {{202}, "-", {slot(2)}, 0, dest("a", 0)},
        {{203}, "dest(b,0,3)", {slot(1)}, 0, dest("b", 0, 3)},
        {{203}, "dest(b,0,0)", {slot(1)}, 0, dest("b", 0, 0)},
        // chain rules without code of their own
        {{124, 125, 139, 140, 141, 142, 143, 144, 145, 146, 74, 81, 82, 83, 84, 85, 86, 87, 88}, "-", {slot(3)}, 0},
        {{167, 168, 171, 172, 173, 175, 176, 177, 178, 179, 180, 181}, "-", {{}}, 0},
        // sequencing: the statement's code, then the value's
        {{19, 41, 42, 43, 44, 45, 46, 47, 64, 65}, "-", {{}, slot(4)}, 0},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        // The function given here runs one rule of the group with the leaves they share. All rules
        // of a group must yield the same lines, since one golden entry stands for the group.
        runs.push_back(sameCodeRun(c.rules, c.name, [&](int rule) {
            return code(run(2, rule, nodeFor(rule, c.literal), c.leaves, c.start).ilist);
        }));
    }
    GoldenFile("trad_value_chain_worked").check(runs);
}

TEST_F(TradValueTest, ChainRulesNameWhereTheValueLies) {
    struct Case {
        int rule;
        const char* area;  // null: the kid's frame, copied whole
    };
    const Case cases[] = {
        {147, "__AARGB0"}, {148, "__BARGB0"}, {151, "__AARGB1"}, {152, "__BARGB1"}, {154, "__AARGB2"},
        {155, "__BARGB2"}, {156, "__AARGB3"}, {158, "__BARGB3"}, {159, "__AARGB2"}, {160, "__BARGB2"},
        {167, "__AARGB0"}, {168, "__REMB0"},  {171, "__AARGB1"}, {172, "__AARGB3"}, {173, "__REMB1"},
        {175, "__AARGB2"}, {176, "__AARGB5"}, {177, "__REMB2"},  {178, "__AARGB3"}, {179, "__AARGB7"},
        {180, "__REMB3"},  {181, "__AARGB2"}, {124, nullptr},    {125, nullptr},    {139, nullptr},
        {142, nullptr},    {146, nullptr},    {74, nullptr},     {81, nullptr},     {88, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        // The kid's frame (c, 3, 7) and the start frame (a, 9) differ in symbol and offset. A
        // copied frame must show the kid's values, and a named area must show offset 0, which
        // comes from neither.
        Leaf l = aggregate("c", 7);
        l.offset = 3;
        AttribFrame out = run(2, c.rule, nodeFor(c.rule), {l}, dest("a", 9));
        if (c.area) {
            // Must stop the test when it fails, because the next line reads through the pointer.
            ASSERT_NE(out.sym, nullptr);
            EXPECT_STREQ(out.sym->name, c.area);
            EXPECT_EQ(out.offset, 0);
        } else {
            EXPECT_EQ(out.sym, sym("c"));
            EXPECT_EQ(out.offset, 3);
            EXPECT_EQ(out.size, 7);
        }
    }
}

// Pass 0 is the one that runs before the kids. The top of the stack points at the first kid's
// frame, here entry 1, with the rule's own frame one below, so what the action hands down is read
// from entry 1.
TEST_F(TradValueTest, TemporariesAreHandedDownBeforeTheValueIsComputed) {
    for (int rule = 143; rule <= 146; ++rule) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        // Cleared so that a symbol left by an earlier rule cannot pass for the one expected.
        sel::s_attrib_stack[1] = AttribFrame{};
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(0, rule, nodeFor(rule));
        const AttribFrame& k0 = sel::s_attrib_stack[1];
        ASSERT_NE(k0.sym, nullptr);
        // Each temporary is fresh: the next one lies past this one's bytes.
        sel::s_attrib_stack[2] = AttribFrame{};
        // The second request works on entry 2, so k0, a reference to entry 1, still describes the
        // first temporary.
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 2;
        sel::runAction<pcodell_t>(0, 143, nodeFor(143));
        // rule - 142 is the size in bytes: 1 for rule 143 up to 4 for rule 146. A second temporary
        // beginning closer than that would overlap the first.
        EXPECT_GE(sel::s_attrib_stack[2].offset, k0.offset + rule - 142);
        // The stack pointer is set by hand here and must go back to the base before the next round
        // or test uses the stack.
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
    }
}

// The first kid is the statement, with an empty frame; the second is the value, at offset 4 with
// size 6. The start frame holds 99 and 1, so a rule that forgot to write the offset would be
// noticed.
TEST_F(TradValueTest, SequencingTakesTheValuesFrame) {
    struct Case {
        int rule;
        int32_t offset, size;
        const char* sym;
    };
    // A size of 0 or a null symbol in a row means that the field is not checked. Rules 41, 42 and
    // 64 must report offset 0 although the value's leaf says 4.
    const Case cases[] = {{19, 4, 0, "c"}, {41, 0, 0, nullptr}, {42, 0, 0, nullptr}, {64, 0, 0, nullptr},
                          {43, 4, 0, nullptr}, {46, 4, 0, nullptr}, {65, 4, 0, nullptr}, {47, 4, 6, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        Leaf value = aggregate("c", 6);
        value.offset = 4;
        AttribFrame out = run(2, c.rule, nodeFor(c.rule), {{}, value}, dest(nullptr, 99, 1));
        EXPECT_EQ(out.offset, c.offset);
        if (c.size) {
            EXPECT_EQ(out.size, c.size);
        }
        if (c.sym) {
            EXPECT_EQ(out.sym, sym(c.sym));
        }
    }
    // A statement without code leaves the value's code alone.
    AttribFrame k1{};
    k1.offset = 0;
    k1.ilist = objInst(i18_MOVLW(1), 7, "t.c");
    keep(k1.ilist);
    // Set up without run: entry 1 is the statement without code, entry 2 the value with a single
    // MOVLW, and the result appears in entry 0.
    sel::s_attrib_stack[1] = AttribFrame{};
    sel::s_attrib_stack[2] = k1;
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    sel::runAction<pcodell_t>(2, 41, nodeFor(41));
    // Compares pointers, not text: the value's list itself must be handed on, with nothing put
    // before it.
    EXPECT_EQ(sel::s_attrib_stack[0].ilist, k1.ilist);
    EXPECT_EQ(sel::s_attrib_stack[0].offset, 0);
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
}

// Bits above the leaf's width are dropped and the rest is read as unsigned: 0xFFFFFF80 under the
// 8-bit rule gives 128, not -128, and 0x00018000 under the 16-bit rule gives 0x8000. The 24-bit
// rule does no cutting, so 0xFFFFFFFF comes out as -1.
TEST_F(TradValueTest, ConstantLeavesAreNeverSignExtended) {
    struct Case {
        int rule;
        uint32_t stored;
        int32_t ival;
    };
    const Case cases[] = {
        {112, 0xFFFFFF80u, 128}, {112, 0xFFFFFFFFu, 255}, {112, 0x7Fu, 127},
        {113, 0xFFFFFFFEu, 65534}, {113, 0x00018000u, 0x8000},
        {114, 0xFFFFFFFFu, -1},  // the whole word as stored
        {114, 0x00FFFFFFu, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        AttribFrame out = run(2, c.rule, nodeFor(c.rule, c.stored), {});
        EXPECT_EQ(out.icnst, c.ival) << "rule " << c.rule << " stored " << c.stored;
        // A constant leaf produces a frame and no code; loading the value is left to the rule that
        // consumes it.
        EXPECT_EQ(out.ilist, nullptr);
    }
}

TEST_F(TradValueTest, InitialDataIsStoredByteByByte) {
    // The set-up of each case; its code is the line of
    // golden/trad_value_initial_worked.txt keyed by the rule and the case's
    // name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf at;
        std::vector<Init> bytes;
    };
    // An address entry such as {true, 3, 1} is byte 1 of the address c + 3. The pair {true, 1, 0},
    // {true, 1, 2} leaves out byte 1, so the selector must be taken from each item and not from
    // its position in the list.
    const Case cases[] = {
        {7, "a+1,bytes", loc("a", 1), {{false, 0, 0}, {false, 0xFF, 0}, {false, 0x12, 0}}},
        {8, "bytes", loc("b"), {{false, 0, 0}, {false, 0xFF, 0}, {false, 0x12, 0}}},
        {7, "a,address", loc("a"), {{true, 3, 0}, {true, 3, 1}, {true, 3, 2}}},
        {7, "a,none", loc("a"), {}},
        {8, "none", loc("b"), {}},
        // the stack block: FSR0 walks the block, one byte stays in its slot
        {6, "slot(2),bytes", slot(2), {{false, 0, 0}, {false, 0xFF, 0}, {false, 7, 0}}},
        {6, "slot(0),address", slot(0), {{true, 1, 0}, {true, 1, 2}}},
        {6, "slot(4),address-high", slot(4), {{true, 0, 1}}},
        {6, "slot(3),0xFF", slot(3), {{false, 0xFF, 0}}},
        {6, "slot(0),9", slot(0), {{false, 9, 0}}},
        {6, "slot(2),none", slot(2), {}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + ", " + std::to_string(c.bytes.size()) + " bytes");
        runs.push_back({c.rule, c.name, code(run(2, c.rule, initx(c.bytes), {c.at}).ilist)});
    }
    GoldenFile("trad_value_initial_worked").check(runs);
}

// ---- 8- and 16-bit moves ----

TEST_F(TradValueTest, MovesEmitTheirSequences) {
    // Leaves come as destination first, then source. An empty source frame belongs to a rule that
    // implies the place, such as W, FSR0 or TBLPTR. Rules with a literal have the destination
    // alone, since they read the constant from the node, whereas konst and address are constants
    // that arrive in a frame.
    const Golden cases[] = {
        // a slot into RAM: MOVFF needs no bank
        {{216}, "-", {loc("a", 1), slot(0)}, 0},
        {{229}, "-", {loc("b"), slot(0)}, 0},
        {{217}, "-", {loc("a", 1), slot(9)}, 0},
        {{230}, "-", {loc("b"), slot(-3)}, 0},
        {{303}, "-", {loc("a", 1), slot(0)}, 0},
        {{318}, "-", {loc("b"), slot(0)}, 0},
        {{304, 319}, "-", {loc("c", 1), slot(9)}, 0},
        // 8 bits into the slot at offset 0
        {{239, 250, 251}, "-", {slot(0), {}}, 0},
        {{240, 241}, "-", {slot(0), {}}, 0},
        {{242, 243, 244, 245, 246}, "-", {slot(0), loc("c", 3)}, 0},
        {{247}, "-", {slot(0), slot(0)}, 0},
        {{248, 249}, "-", {slot(0), slot(9)}, 0},
        {{252, 253}, "-", {slot(0), {}}, 0},
        {{254}, "konst(0x1234)", {slot(0), konst(0x1234)}, 0},
        {{254}, "address(c,3)", {slot(0), address("c", 3)}, 0},
        {{255}, "konst(0x12FF)", {slot(0), konst(0x12FF)}, 0},
        {{255}, "konst(0x0100)", {slot(0), konst(0x0100)}, 0},
        {{255}, "konst(0x0034)", {slot(0), konst(0x0034)}, 0},
        {{255}, "address(c,3)", {slot(0), address("c", 3)}, 0},
        {{256}, "-", {slot(0)}, 0x00},
        {{257}, "-", {slot(0)}, 0xFF},
        // 8 bits into the slot at offset k
        {{258}, "slot(5)", {slot(5), {}}, 0},
        {{258}, "slot(0)", {slot(0), {}}, 0},
        {{259, 260, 261, 262, 263}, "-", {slot(5), loc("a", 3)}, 0},
        {{264, 265}, "-", {slot(5), slot(0)}, 0},
        {{266}, "-", {slot(5), slot(9)}, 0},
        {{267, 268}, "-", {slot(5), {}}, 0},
        {{269, 270}, "-", {slot(5), {}}, 0},
        {{271}, "slot(1),konst(0x34)", {slot(1), konst(0x34)}, 0},
        {{271}, "slot(5),konst(0x34)", {slot(5), konst(0x34)}, 0},
        {{271}, "slot(5),konst(0x1FF)", {slot(5), konst(0x1FF)}, 0},
        {{271}, "slot(1),konst(0x100)", {slot(1), konst(0x100)}, 0},
        {{271}, "slot(1),address(c,2)", {slot(1), address("c", 2)}, 0},
        {{271}, "slot(5),address(c,2)", {slot(5), address("c", 2)}, 0},
        {{272}, "-", {slot(5)}, 0x00},
        {{273}, "-", {slot(5)}, 0xFF},
        // 8 bits through FSR0 and TBLPTR: the pointer's code runs last
        {{277, 278}, "-", {{}, slot(0)}, 0},
        {{279, 280}, "-", {{}, slot(9)}, 0},
        {{281}, "-", {{}, {}}, 0},
        {{289, 290}, "-", {{}, slot(0)}, 0},
        {{291, 292}, "-", {{}, slot(9)}, 0},
        // 16 bits into the slot at offset 0: the walk
        {{330, 331}, "-", {slot(0), {}}, 0},
        {{332, 333, 334, 335, 336}, "-", {slot(0), loc("a", 2)}, 0},
        {{337}, "-", {slot(0), slot(0)}, 0},
        {{338, 339}, "-", {slot(0), slot(9)}, 0},
        {{340, 341}, "-", {slot(0), {}}, 0},
        {{342, 343}, "-", {slot(0), {}}, 0},
        {{344}, "konst(0x12FF)", {slot(0), konst(0x12FF)}, 0},
        {{344}, "address(c,1)", {slot(0), address("c", 1)}, 0},
        {{345}, "-", {slot(0)}, 0x0042},
        {{346}, "-", {slot(0)}, 0x0000},
        {{347}, "-", {slot(0)}, 0x00FF},
        {{348}, "-", {slot(0)}, 0xFF00},
        {{349}, "-", {slot(0)}, 0xFFFF},
        // 16 bits into the slot at offset k
        {{350}, "-", {slot(1), loc("a")}, 0},
        {{350, 352, 353, 354, 355}, "-", {slot(2), loc("a")}, 0},
        {{352, 353, 354, 355}, "-", {slot(1), loc("c")}, 0},
        {{351}, "literal=0x12FF", {slot(5)}, 0x12FF},
        {{351}, "literal=0x0034", {slot(5)}, 0x0034},
        {{356}, "-", {slot(5), slot(4)}, 0},
        {{357, 358}, "-", {slot(5), {}}, 0},
        {{359, 360}, "-", {slot(5), {}}, 0},
        {{367}, "slot(5),konst(0x12FF)", {slot(5), konst(0x12FF)}, 0},
        {{367}, "slot(-2),address(c,0)", {slot(-2), address("c", 0)}, 0},
        {{368}, "-", {slot(5)}, 0x0000},
        {{369}, "-", {slot(5)}, 0x00FF},
        {{370}, "-", {slot(5)}, 0xFF00},
        {{371}, "-", {slot(5)}, 0xFFFF},
        // 16 bits through FSR0 and TBLPTR
        {{375, 376}, "-", {{}, slot(0)}, 0},
        {{377, 378}, "-", {{}, slot(9)}, 0},
        {{389, 390}, "-", {{}, slot(0)}, 0},
        {{391, 392}, "-", {{}, slot(9)}, 0},
        // the constant 0 into a member through a pointer held in a slot
        {{361}, "offset=0", {slot(3)}, 0},
        {{361}, "offset=6", {slot(3)}, 6},
        {{362}, "offset=0", {slot(0)}, 0},
        // PLUSW0 takes W as a signed offset: a member past FSR0+127 is
        // reached by moving FSR0 onto it
        {{362}, "offset=300", {slot(0)}, 300},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        runs.push_back(sameCodeRun(c.rules, c.name, [&](int rule) {
            return code(run(2, rule, nodeFor(rule, c.literal), c.leaves, c.start).ilist);
        }));
    }
    GoldenFile("trad_value_move_worked").check(runs);
}

TEST_F(TradValueTest, LargeStackCarriesIntoTheHighByteOfTheSlotAddress) {
    // Needs no reset here, as TearDown clears it even after a failed assertion.
    stack_multi_bank_flag = 1;
    // The high byte expected is that of the offset taken as a 16-bit number. -2 is 0xFFFE and
    // gives 255, but 255 is 0x00FF and gives 0: extending the sign from bit 7 would make 255 into
    // -1.
    const std::pair<int32_t, const char*> cases[] = {{5, "movlw 0"}, {255, "movlw 0"}, {-2, "movlw 255"}};
    for (const auto& [k, high] : cases) {
        AttribFrame out = run(2, 367, nodeFor(367), {slot(k), konst(0)});
        Lines lines = code(out.ilist);
        // Guards the two indexed reads below, which would run past the end of a shorter list.
        ASSERT_EQ(lines.size(), 11u) << k;
        EXPECT_EQ(lines[7], high) << k;
        EXPECT_EQ(lines[8], "addwfc FSR0H, 1, 0") << k;
    }
}

// What each move leaves for the consumer of the assignment's value.
TEST_F(TradValueTest, MovesReportTheValuesPlace) {
    struct Case {
        std::vector<int> rules;
        std::vector<Leaf> leaves;
        const char* sym;  // expected frame symbol, null: not checked
        int32_t offset;
    };
    // The destination slot 5, the source slot 9 and the start offset 77 are all different, so the
    // offset reported tells where it came from: 9 is the source, 5 the destination. An expected 0
    // matches none of them and must be set by the rule itself.
    const Case cases[] = {
        {{216, 229, 239, 240, 242, 244, 247, 248, 250, 252, 265, 278, 290}, {slot(5), slot(9)}, nullptr, 0},
        {{303, 318, 330, 332, 334, 337, 338, 340, 342, 376, 390}, {slot(5), slot(9)}, nullptr, 0},
        {{217, 230, 249, 266, 280, 292, 304, 319, 339, 356, 378, 392}, {slot(5), slot(9)}, nullptr, 9},
        {{258, 259, 261, 264, 267, 269, 350, 353, 357, 359}, {slot(5), slot(9)}, nullptr, 5},
        {{243, 245, 246, 260, 262, 263, 333, 335, 336, 352, 354, 355}, {slot(5), loc("c", 3)}, "c", 3},
    };
    for (const Case& c : cases)
        for (int rule : c.rules) {
            SCOPED_TRACE("rule " + std::to_string(rule));
            AttribFrame out = run(2, rule, nodeFor(rule), c.leaves, dest(nullptr, 77));
            if (c.sym) {
                EXPECT_EQ(out.sym, sym(c.sym));
            }
            EXPECT_EQ(out.offset, c.offset);
        }
    // For a fixed literal the consumer needs no place, only the number, which must stand in icnst.
    const std::pair<int, uint16_t> literals[] = {{256, 0},      {257, 0xFF},   {272, 0},      {273, 0xFF},
                                                 {346, 0},      {347, 0x00FF}, {348, 0xFF00}, {349, 0xFFFF},
                                                 {368, 0},      {369, 0x00FF}, {370, 0xFF00}, {371, 0xFFFF}};
    for (const auto& [rule, value] : literals)
        EXPECT_EQ(run(2, rule, nodeFor(rule, value), {slot(5)}).icnst, value) << "rule " << rule;
    // An address cannot be given as a number before linking, so type, symbol and offset must all
    // be passed on.
    for (int rule : {255, 271, 344, 367}) {
        AttribFrame out = run(2, rule, nodeFor(rule), {slot(5), address("c", 4)});
        EXPECT_EQ(out.gcnst.type, sel::RELOC_CONST) << "rule " << rule;
        EXPECT_EQ(out.gcnst.sym, sym("c")) << "rule " << rule;
        EXPECT_EQ(out.gcnst.offset, 4) << "rule " << rule;
    }
}

TEST_F(TradValueTest, LiteralRulesRefuseOtherLiterals) {
    // Each value misses what the rule accepts by little. Rule 347 takes 0x00FF and is given
    // 0x01FF; rule 345 needs a zero high byte and is given 0x0100. A rule that looked at only one
    // byte of the literal would let some of these through.
    const std::pair<int, uint32_t> wrong[] = {{256, 1},      {257, 0xFE},   {272, 0x80},   {273, 0x7F},
                                              {345, 0x0100}, {346, 0x0001}, {347, 0x01FF}, {348, 0xFF01},
                                              {349, 0x7FFF}, {368, 0x8000}, {371, 0xFFFE}, {361, 1}};
    for (const auto& [rule, value] : wrong) {
        pcodell_t* p = nodeFor(rule, value);
        // For this rule nodeFor took the value as the member's offset, so the constant itself has
        // to be overwritten in the finished node.
        if (rule == 361) RIGHT_CHILD(p)->data.expr.cnst.value.value.int32 = value;
        // The rule runs in a child process that is expected to die, so the frame stack of this
        // process is not disturbed.
        EXPECT_DEATH(run(2, rule, p, {slot(5)}), "Internal compiler error") << "rule " << rule;
    }
}

// ---- The sequences on the core model ----

class TradValueSimTest : public TradValueTest {
protected:
    void SetUp() override {
        TradValueTest::SetUp();
        sim_ = standardMachine();
        bindFixedMathLibrary(*sim_);
    }
    // The ASSERT returns from this helper only. A caller goes on after a failed run, and its later
    // comparisons then fail as well, so the first message is the one to read.
    void runOnSim(const ocode* list) {
        Q8xSim::Result r = sim_->run(list);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim_->fsr(2), kFsr2) << "FSR2 back where it was";
    }
    // Asks the machine now in sim_. Tests replace that machine between rounds, so an address is
    // best looked up again after each change.
    uint32_t addressOf(const char* name) { return sim_->address_of(sym(name)); }
    std::unique_ptr<Q8xSim> sim_;
};

// Where a value lies for a simulator case; the slots lie at offsets 0, 1,
// 5 and -3 from FSR2.
enum class At { A, B, C, Slot0, Slot1, SlotK, SlotNeg, Fsr0, Rom, W, Konst, Literal };

TEST_F(TradValueSimTest, MovedValuesArriveWhole) {
    struct Case {
        std::vector<int> rules;
        int bytes;
        At from, to;
    };
    const Case cases[] = {
        {{216, 229}, 1, At::Slot0, At::A},
        {{217}, 1, At::SlotNeg, At::A},
        {{230}, 1, At::SlotK, At::B},
        {{239, 250, 251}, 1, At::Fsr0, At::Slot0},
        {{240, 241}, 1, At::W, At::Slot0},
        {{242, 243, 245}, 1, At::A, At::Slot0},
        {{244, 246}, 1, At::C, At::Slot0},
        {{248}, 1, At::SlotK, At::Slot0},
        {{249}, 1, At::SlotNeg, At::Slot0},
        {{252, 253}, 1, At::Rom, At::Slot0},
        {{254, 255}, 1, At::Konst, At::Slot0},
        {{256, 257}, 1, At::Literal, At::Slot0},
        {{258}, 1, At::W, At::SlotK},
        {{258}, 1, At::W, At::SlotNeg},
        {{259, 260, 262}, 1, At::A, At::SlotK},
        {{261, 263}, 1, At::C, At::SlotNeg},
        {{264, 265}, 1, At::Slot0, At::SlotK},
        {{266}, 1, At::SlotNeg, At::SlotK},
        {{267, 268}, 1, At::Fsr0, At::SlotNeg},
        {{269, 270}, 1, At::Rom, At::SlotK},
        {{271}, 1, At::Konst, At::SlotK},
        {{271}, 1, At::Konst, At::Slot1},
        {{271}, 1, At::Konst, At::SlotNeg},
        {{272, 273}, 1, At::Literal, At::SlotNeg},
        {{277, 278}, 1, At::Slot0, At::Fsr0},
        {{279, 280}, 1, At::SlotNeg, At::Fsr0},
        {{281}, 1, At::W, At::Fsr0},
        {{289, 290}, 1, At::Slot0, At::Rom},
        {{291, 292}, 1, At::SlotK, At::Rom},
        {{303, 318}, 2, At::Slot0, At::A},
        {{304}, 2, At::SlotK, At::A},
        {{319}, 2, At::SlotNeg, At::B},
        {{330, 331}, 2, At::W, At::Slot0},
        {{332, 333, 335}, 2, At::A, At::Slot0},
        {{334, 336}, 2, At::C, At::Slot0},
        {{338}, 2, At::SlotK, At::Slot0},
        {{339}, 2, At::SlotNeg, At::Slot0},
        {{340, 341}, 2, At::Fsr0, At::Slot0},
        {{342, 343}, 2, At::Rom, At::Slot0},
        {{344}, 2, At::Konst, At::Slot0},
        {{345, 346, 347, 348, 349}, 2, At::Literal, At::Slot0},
        {{350}, 2, At::A, At::Slot1},
        {{350, 352, 354}, 2, At::A, At::SlotK},
        {{353, 355}, 2, At::C, At::SlotNeg},
        {{351}, 2, At::Literal, At::SlotK},
        {{351}, 2, At::Literal, At::Slot1},
        {{356}, 2, At::SlotNeg, At::SlotK},
        {{356}, 2, At::SlotK, At::Slot1},
        {{357, 358}, 2, At::Fsr0, At::SlotK},
        {{359, 360}, 2, At::Rom, At::SlotNeg},
        {{367}, 2, At::Konst, At::SlotK},
        {{367}, 2, At::Konst, At::SlotNeg},
        {{368, 369, 370, 371}, 2, At::Literal, At::SlotNeg},
        {{375, 376}, 2, At::Slot0, At::Fsr0},
        {{377, 378}, 2, At::SlotNeg, At::Fsr0},
        {{389, 390}, 2, At::Slot0, At::Rom},
        {{391, 392}, 2, At::SlotK, At::Rom},
    };
    // Anything that is not one of the first three slots yields -3, so callers ask isSlot first.
    auto slotOffset = [](At a) { return a == At::Slot0 ? 0 : a == At::Slot1 ? 1 : a == At::SlotK ? 5 : -3; };
    auto isSlot = [](At a) { return a == At::Slot0 || a == At::Slot1 || a == At::SlotK || a == At::SlotNeg; };
    // Only RAM objects, constants and slots need a described leaf. W, FSR0 and program memory are
    // implied by the rule and get an empty one.
    auto leafFor = [&](At a, uint32_t value) -> Leaf {
        switch (a) {
            case At::A: return loc("a");
            case At::B: return loc("b");
            case At::C: return loc("c");
            case At::Konst: return konst(static_cast<int32_t>(value));
            default: return isSlot(a) ? slot(slotOffset(a)) : Leaf{};
        }
    };
    // The one value that each fixed-literal rule accepts; any other would end in an internal
    // compiler error. Rules 345 and 351 accept a range and are dealt with where the value is
    // chosen.
    auto literalFor = [](int rule) -> uint32_t {
        switch (rule) {
            case 256: case 272: case 346: case 368: return 0;
            case 257: case 273: return 0xFF;
            case 347: case 369: return 0x00FF;
            case 348: case 370: return 0xFF00;
            case 349: case 371: return 0xFFFF;
            default: return 0;
        }
    };
    // A fixed seed makes every run use the same values. All cases draw from this one generator, so
    // a row inserted in the table changes the random values of the rows behind it.
    std::mt19937 rng(34);
    for (const Case& c : cases)
        for (int rule : c.rules)
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE("rule " + std::to_string(rule) + " round " + std::to_string(round));
                const uint32_t mask = c.bytes == 1 ? 0xFF : 0xFFFF;
                const uint32_t boundary[] = {0, mask, 0x80, 0x7F, 0x8000 & mask, 0x01FF & mask};
                // Rounds 0 to 2 use random values, rounds 3 to 5 the entries of the same index.
                // For two bytes these are 0x7F, 0x8000 and 0x01FF; the mask for one byte turns
                // them into 0x7F, 0 and 0xFF.
                uint32_t value = (round < 3 ? rng() : boundary[round]) & mask;
                if (c.from == At::Literal) {
                    // Rule 345 gets a random low byte under a zero high byte. Rule 351 begins with
                    // 0x12FF and goes on with random words. The rest repeat their single literal
                    // in every round.
                    value = rule == 345 ? rng() & 0xFF : rule == 351 ? (round == 0 ? 0x12FF : rng() & mask)
                                                                       : literalFor(rule);
                }
                // W holds one byte. Rules 330 and 331 store it as 16 bits, so cutting the value
                // here makes the test demand a zero high byte in the slot.
                if (c.from == At::W || rule == 330 || rule == 331) value &= 0xFF;
                // A new machine for each round, so that a value left by the round before cannot be
                // mistaken for one that arrived. The library has to be bound again with it.
                sim_ = standardMachine();
                bindFixedMathLibrary(*sim_);
                // Junk everywhere a value could land, the value at its source.
                sim_->put(kA, 2, 0x1111);
                sim_->put(kB, 2, 0x2222);
                sim_->put(kC, 2, 0x3333);
                sim_->put(kFsr2 - 3, 10, 0);
                // Every byte gets a different filler, from 0x9D at offset -3 to 0xA6 at offset 6,
                // so a byte taken from a neighbouring slot does not pass unnoticed.
                for (int i = -3; i < 7; ++i) sim_->put(kFsr2 + i, 1, 0xA0 + i);
                sim_->put(kFsr0, 2, 0x4444);
                sim_->put_rom(kTblptr, 2, 0x5555);
                sim_->set_w(0x66);
                // Comes after the filler, which would otherwise overwrite the source. Constants
                // need nothing placed in memory and fall to the default.
                switch (c.from) {
                    case At::A: sim_->put(kA, c.bytes, value); break;
                    case At::C: sim_->put(kC, c.bytes, value); break;
                    case At::Fsr0: sim_->put(kFsr0, c.bytes, value); break;
                    case At::Rom: sim_->put_rom(kTblptr, c.bytes, value); break;
                    case At::W: sim_->set_w(static_cast<uint8_t>(value)); break;
                    default:
                        if (isSlot(c.from)) sim_->put(kFsr2 + slotOffset(c.from), c.bytes, value);
                        break;
                }
                std::vector<Leaf> leaves;
                const bool literal = c.from == At::Literal;
                // The destination must be the first leaf; for literal rules it is also the last,
                // as the constant travels in the node.
                leaves.push_back(leafFor(c.to, value));
                if (!literal) leaves.push_back(leafFor(c.from, value));
                AttribFrame out = run(2, rule, nodeFor(rule, value), leaves);
                runOnSim(out.ilist);
                uint32_t got = 0;
                switch (c.to) {
                    case At::A: got = sim_->get(kA, c.bytes); break;
                    case At::B: got = sim_->get(kB, c.bytes); break;
                    case At::Fsr0: got = sim_->get(kFsr0, c.bytes); break;
                    case At::Rom: got = sim_->get_rom(kTblptr, c.bytes); break;
                    default: got = sim_->get(kFsr2 + slotOffset(c.to), c.bytes); break;
                }
                EXPECT_EQ(got, value);
                // The bytes of the source slot are left out of the comparison, since they hold the
                // value and not the filler. From SlotK to Slot1 with two bytes, offsets 1, 2, 5
                // and 6 are skipped and the other six must be unchanged.
                if (isSlot(c.to)) {
                    // The bytes next to the slot keep their junk.
                    const int lo = slotOffset(c.to), hi = lo + c.bytes;
                    for (int i = -3; i < 7; ++i)
                        if ((i < lo || i >= hi) && !(isSlot(c.from) && i >= slotOffset(c.from) &&
                                                     i < slotOffset(c.from) + c.bytes)) {
                            EXPECT_EQ(sim_->get(kFsr2 + i, 1), 0xA0u + i) << "slot byte " << i;
                        }
                }
                // Rule 367 points FSR0 at the slot: FSR0 is scratch.
                if (rule != 367) {
                    EXPECT_EQ(sim_->fsr(0), kFsr0) << "FSR0 back at the object";
                }
                EXPECT_EQ(sim_->tblptr(), kTblptr) << "TBLPTR back at the object";
                EXPECT_EQ(sim_->fsr(1), kFsr1) << "the scratch byte is given back";
                // These rules also promise the low byte in W, for a consumer that uses the value
                // of the assignment straight away.
                if (rule == 241 || rule == 254 || rule == 281 || rule == 331 || rule == 345) {
                    EXPECT_EQ(sim_->w(), value & 0xFF) << "the value is in W";
                }
                // Rule 281 must in addition leave the Z flag telling whether the byte stored was
                // zero.
                if (rule == 281) {
                    EXPECT_EQ(sim_->flag(Q8xSim::Z), value == 0);
                }
                if (rule == 253 || rule == 270) {
                    EXPECT_EQ(sim_->get(Q8xSim::A_TABLAT, 1), value) << "the value is in TABLAT";
                }
            }
}

// Rule 356 reads both bytes before writing either, so a slot copied one
// byte up arrives whole.
TEST_F(TradValueSimTest, OverlappingSlotsCopyWhole) {
    // Byte 4 holds 0xEF and byte 5 holds 0xBE. Copying the low byte to offset 5 first would
    // destroy 0xBE before it was read, and the result would be 0xEFEF.
    sim_->put(kFsr2 + 4, 2, 0xBEEF);
    runOnSim(run(2, 356, nodeFor(356), {slot(5), slot(4)}).ilist);
    EXPECT_EQ(sim_->get(kFsr2 + 5, 2), 0xBEEFu);
    }

// Rule 367 with the large-stack option: the slot's address carries into
// FSR0H when the frame straddles a bank boundary.
TEST_F(TradValueSimTest, ConstantReachesASlotAcrossABankBoundary) {
    stack_multi_bank_flag = 1;
    for (int32_t k : {5, -3}) {
        SCOPED_TRACE(k);
        sim_ = standardMachine();
        // Both frames make the address cross 0x200: 0x1FE + 5 is 0x203, and 0x201 - 3 is 0x1FE.
        // Without the carry the first would end at 0x103, and without the sign in the high byte
        // the second would end at 0x2FE.
        const uint16_t fsr2 = k > 0 ? 0x1FE : 0x201;
        sim_->set_fsr(2, fsr2);
        AttribFrame out = run(2, 367, nodeFor(367), {slot(k), konst(0x5AA5)});
        // Runs the machine directly, because runOnSim expects FSR2 to be kFsr2 and this test has
        // moved it.
        Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim_->get(static_cast<uint32_t>(fsr2 + k), 2), 0x5AA5u);
        EXPECT_EQ(sim_->fsr(2), fsr2);
    }
}

// The chain rules on the core model: a value reaches the library area or
// the destination handed down from every place it can lie.
TEST_F(TradValueSimTest, ChainRulesCarryTheValue) {
    struct Case {
        int rule;
        int bytes;
        // A leaf with a symbol lies in RAM, one without a symbol in a slot. Rules 157 and 164 are
        // the exceptions: they read program memory and the node's constant.
        Leaf from;
        const char* to;  // a library area, or "a" / "c" (the destination handed down)
    };
    const Case cases[] = {
        {147, 1, loc("b"), "__AARGB0"},  {148, 1, loc("a"), "__BARGB0"},  {151, 2, loc("c"), "__AARGB1"},
        {152, 2, loc("b"), "__BARGB1"},  {154, 3, loc("c"), "__AARGB2"},  {155, 3, loc("a"), "__BARGB2"},
        {156, 4, loc("c"), "__AARGB3"},  {158, 4, loc("b"), "__BARGB3"},  {159, 4, loc("c"), "__AARGB2"},
        {160, 4, loc("a"), "__BARGB2"},  {157, 4, {}, "__AARGB3"},        {161, 2, slot(5), "__AARGB1"},
        {161, 2, slot(-3), "__AARGB1"},  {165, 4, slot(-3), "__AARGB2"},  {166, 4, slot(0), "__AARGB2"},
        {164, 2, {}, "__AARGB1"},        {190, 3, loc("b"), "c"},         {197, 1, slot(0), "a"},
        {198, 1, slot(-3), "c"},         {199, 2, slot(0), "c"},          {200, 2, slot(-1), "a"},
        {201, 3, slot(-2), "c"},         {202, 4, slot(-3), "c"},         {202, 4, slot(2), "a"},
        {203, 5, slot(-3), "c"},         {134, 1, slot(0), "W"},          {135, 1, slot(-3), "W"},
        {162, 2, slot(5), "__AARGB1"},   {163, 2, slot(0), "__AARGB1"},
    };
    std::mt19937 rng(101);
    for (const Case& c : cases)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("rule " + std::to_string(c.rule) + " round " + std::to_string(round));
            sim_ = standardMachine();
            bindFixedMathLibrary(*sim_);
            // Two draws give 40 random bits, enough for the five bytes of rule 203; the mask cuts
            // them to the size of the case.
            const uint64_t value = (static_cast<uint64_t>(rng()) << 8 | rng()) & ((1ull << (8 * c.bytes)) - 1);
            // Writes the low byte at the lowest address, one byte at a time, so that sizes above
            // four bytes go the same way as the small ones.
            auto put = [&](uint32_t at, bool rom = false) {
                for (int i = 0; i < c.bytes; ++i) {
                    const uint8_t b = static_cast<uint8_t>(value >> (8 * i));
                    rom ? sim_->put_rom(at + i, 1, b) : sim_->put(at + i, 1, b);
                }
            };
            // Rule 157 finds its value in program memory at TBLPTR, so its leaf stays empty.
            if (c.rule == 157) put(kTblptr, true);
            if (c.from.sym) put(addressOf(c.from.sym) + c.from.offset);
            if (!c.from.sym && c.rule != 157 && c.rule != 164) {
                if (c.rule == 162 || c.rule == 163) {
                    // The slot holds a pointer to the value.
                    sim_->put(kFsr2 + c.from.offset, 2, kFsr0);
                    put(kFsr0);
                } else {
                    put(kFsr2 + c.from.offset);
                }
            }
            const bool toDest = std::string(c.to) == "a" || std::string(c.to) == "c";
            // The size goes along with the destination because rule 203 copies an object of any
            // length and needs it; for a library area the start frame is empty.
            AttribFrame start = toDest ? dest(c.to, 0, c.bytes) : AttribFrame{};
            std::vector<Leaf> leaves;
            // Rule 164 has no kid, and its constant has already gone into the node.
            if (c.rule != 164) leaves.push_back(c.from);
            AttribFrame out = run(2, c.rule, nodeFor(c.rule, static_cast<uint32_t>(value)), leaves, start);
            runOnSim(out.ilist);
            uint64_t got = 0;
            // Reads from the highest byte down, so that each shift by 8 makes room for the next
            // lower one. W is used only in cases of one byte.
            for (int i = c.bytes - 1; i >= 0; --i) {
                uint32_t at = std::string(c.to) == "W" ? 0 : toDest ? addressOf(c.to) + i : 0;
                // The area named in the table is where the low byte must lie, with the higher
                // bytes at the addresses above it.
                if (!toDest && std::string(c.to) != "W") at = sim_->address_of(area(c.to)) + i;
                got = got << 8 | (std::string(c.to) == "W" ? sim_->w() : sim_->get(at, 1));
            }
            EXPECT_EQ(got, value);
            // For the remaining rules FSR0 must come back unchanged, even when a slot was copied
            // byte by byte.
            if (c.rule != 162 && c.rule != 163 && c.rule != 157) {
                EXPECT_EQ(sim_->fsr(0), kFsr0);
            }
        }
}

}  // namespace
