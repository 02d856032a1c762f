// Rule actions of the selector: each rule's emitted sequence is run over
// hand-set leaf frames whose code lists are single markers (<k0>, <k1>, ...),
// so the order of the leaves' code and the rule's own code is visible.
#include "action_fixture.h"
#include "golden_file.h"

#include <algorithm>

namespace {

// The set-up of each hand-picked case; its code is the line of
// golden/move8_worked.txt keyed by the rule and the case's name.
struct MoveCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint8_t constant;  // the right kid's byte for the I_CNST8 rules
};

TEST_F(ActionTest, EightBitMovesEmitTheirSequences) {
    const MoveCase cases[] = {
        // destination in access RAM
        {178, "-", {loc("a"), slot(3)}, 0},
        {179, "-", {loc("a"), {}}, 0},
        {181, "-", {loc("a"), loc("c", 1)}, 0},
        {183, "-", {loc("a"), {}}, 0},
        {184, "-", {loc("a"), {}}, 0},
        {185, "-", {loc("a"), loc("a")}, 0},
        {186, "-", {loc("a"), konst(0x34)}, 0},
        {187, "konst(0x1FF)", {loc("a"), konst(0x1FF)}, 0},
        {187, "address(c,2)", {loc("a"), address("c", 2)}, 0},
        {188, "-", {loc("a")}, 0},
        {189, "-", {loc("a")}, 0xFF},
        // destination in banked RAM
        {190, "-", {loc("b"), {}}, 0},
        {193, "-", {loc("b"), loc("c")}, 0},
        {194, "-", {loc("b", 1), slot(4)}, 0},
        {196, "-", {loc("b"), {}}, 0},
        {198, "-", {loc("p"), {}}, 0},
        {199, "-", {loc("b"), konst(7)}, 0},
        {200, "-", {loc("b"), konst(0x42)}, 0},
        {201, "-", {loc("b")}, 0},
        {202, "-", {loc("b")}, 0xFF},
        // destination on the software stack
        {203, "slot(5)", {slot(2), slot(5)}, 0},
        {203, "slot(2)", {slot(2), slot(2)}, 0},
        {204, "-", {slot(2), {}}, 0},
        {205, "-", {slot(2), {}}, 0},
        {206, "-", {slot(2), {}}, 0},
        {207, "konst(0xFF)", {slot(2), konst(0xFF)}, 0},
        {207, "konst(0x100)", {slot(2), konst(0x100)}, 0},
        {207, "floatBits(0x3F800000)", {slot(2), floatBits(0x3F800000)}, 0},
        {207, "konst(9)", {slot(2), konst(9)}, 0},
        {207, "address(c,0)", {slot(2), address("c", 0)}, 0},
        {208, "-", {slot(2)}, 0},
        {209, "-", {slot(2)}, 0xFF},
        // destination through FSR0: the pointer's code runs last
        {210, "-", {{}, loc("b")}, 0},
        {213, "-", {{}, slot(6)}, 0},
        {215, "-", {{}, {}}, 0},
        {216, "-", {{}, konst(3)}, 0},
        {217, "-", {{}, konst(0)}, 0},
        {218, "-", {{}}, 0},
        // program memory
        {220, "-", {{}, loc("b")}, 0},
        {224, "-", {{}, slot(1)}, 0},
        {225, "-", {loc("r", 4), {}}, 0},
        {226, "-", {loc("r"), {}}, 0},
        {227, "-", {{}, konst(0)}, 0},
        {228, "-", {{}, konst(0x80)}, 0},
        {230, "-", {{}}, 0xFF},
    };
    std::vector<GoldenRun> runs;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* k = node(I_CNST8);
        k->data.expr.cnst.value.value.int32 = c.constant;
        pcodell_t* p = owned(node(I_MOV8, node(I_NOP), k));
        AttribFrame out = run(2, c.rule, p, c.leaves);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("move8_worked").check(runs);
}

// What each move leaves for a consumer of the assignment's value.
TEST_F(ActionTest, EightBitMovesReportTheValuesPlace) {
    pcodell_t* p = owned(node(I_MOV8, node(I_NOP), node(I_CNST8)));
    AttribFrame fromSource = run(2, 181, p, {loc("a"), loc("c", 1)});
    EXPECT_EQ(fromSource.sym, sym("c"));
    EXPECT_EQ(fromSource.offset, 1);
    AttribFrame computed = run(2, 197, p, {loc("b", 2), loc("b", 2)});
    EXPECT_EQ(computed.sym, sym("b"));
    EXPECT_EQ(computed.offset, 2);
    EXPECT_EQ(run(2, 204, p, {slot(9), {}}).offset, 9);
    EXPECT_EQ(run(2, 214, p, {{}, slot(4)}).offset, 4);
    EXPECT_EQ(run(2, 187, p, {loc("a"), konst(0x55)}).gcnst.value, 0x55);
    p->right->data.expr.cnst.value.value.int32 = 0xFF;
    EXPECT_EQ(run(2, 202, p, {loc("b")}).icnst, 0xFF);
}

TEST_F(ActionTest, ByteConstantRulesRefuseOtherConstants) {
    pcodell_t* p = owned(node(I_MOV8, node(I_NOP), node(I_CNST8)));
    p->right->data.expr.cnst.value.value.int32 = 1;
    EXPECT_DEATH(run(2, 188, p, {loc("a")}), "Internal compiler error");
    EXPECT_DEATH(run(2, 219, p, {{}}), "Internal compiler error");
}

// The set-up of each hand-picked case; its code is the line of
// golden/chain_worked.txt keyed by the rule and the case's name.
struct ChainCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    Leaf destination;  // the own frame's destination handed down by the parent
    int32_t size;
};

TEST_F(ActionTest, ChainRulesMoveValuesBetweenClasses) {
    const ChainCase cases[] = {
        {116, "-", {loc("a")}, loc("a"), 0},
        {121, "-", {loc("a")}, {}, 0},
        {123, "-", {loc("b", 1)}, {}, 0},
        {124, "-", {slot(3)}, {}, 0},
        {126, "-", {{}}, {}, 0},
        {127, "-", {address("c", 1)}, {}, 0},
        {136, "-", {loc("b")}, {}, 0},
        {138, "-", {loc("b")}, {}, 0},
        {139, "-", {slot(4)}, {}, 0},
        {140, "-", {{}}, {}, 0},
        {145, "-", {{}}, loc("b"), 0},
        {147, "-", {{}}, loc("b"), 0},
        {148, "-", {{}}, slot(6), 0},
        {151, "-", {{}}, slot(6), 0},
        {157, "-", {loc("c")}, loc("b"), 0},
        {159, "-", {loc("c")}, slot(2), 0},
        {162, "size=0", {loc("c")}, loc("b"), 0},
        {162, "size=3", {loc("c")}, loc("b"), 3},
        {165, "-", {slot(1)}, slot(8), 0},
        {166, "-", {slot(1)}, loc("b"), 0},
        {169, "-", {konst(0x12)}, loc("a"), 0},
        {172, "-", {konst(0x00FF)}, loc("b"), 0},
        {173, "konst(0xFF00)", {konst(0xFF00)}, slot(4), 0},
        {173, "address(c,0)", {address("c", 0)}, slot(4), 0},
        {174, "-", {address("c", 0)}, loc("a"), 0},
        {176, "-", {konst(0x01020304)}, loc("a"), 0},
    };
    pcodell_t* p = owned(node(I_NOP));
    std::vector<GoldenRun> runs;
    for (const ChainCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame start = frame(c.destination);
        start.size = c.size;
        AttribFrame out = run(2, c.rule, p, c.leaves, start);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("chain_worked").check(runs);
}

TEST_F(ActionTest, FloatConstantStoredBytewise) {
    pcodell_t* p = owned(node(I_CNSTF));
    p->data.expr.cnst.value.value.int32 = 0x3F800000;  // 1.0
    AttribFrame start = frame(loc("a"));
    EXPECT_EQ(code(run(2, 108, p, {}, start).ilist),
              (Lines{"clrf a, 0", "clrf a + 1, 0", "movlw 128", "movwf a + 2, 0", "movlw 63", "movwf a + 3, 0"}));
    start = frame(loc("b"));
    EXPECT_EQ(code(run(2, 109, p, {}, start).ilist).front(), "movlb high( b )");
    // A 16-bit float can't go byte-wise into a stack slot.
    EXPECT_DEATH(run(2, 173, p, {floatBits(0x3F800000)}, frame(slot(1))), "Internal compiler error");
}

TEST_F(ActionTest, ConstantLeavesWidenByTheirKind) {
    struct Case {
        int op, rule, kind;
        uint32_t value;
        bool signedType;
        int32_t expected;
    };
    const Case cases[] = {
        {I_CNST8, 102, CNST_S8, 0xFF, true, -1},
        {I_CNST8, 102, CNST_U8, 0xFF, false, 255},
        {I_CNST16, 103, CNST_S16, 0x8000, true, -32768},
        {I_CNST16, 103, CNST_U16, 0xFFFF, false, 0xFFFF},
        {I_CNST32, 105, CNST_S32, 0xFFFFFFFE, true, -2},
    };
    for (const Case& c : cases) {
        pcodell_t* p = owned(node(c.op));
        p->data.expr.cnst.value.type = c.kind;
        p->data.expr.cnst.value.value.int32 = c.value;
        p->type = type_create();
        p->type->type = BASIC_TYPE;
        p->type->data.basic.base = BT_CHAR;
        p->type->data.basic.flags = c.signedType ? BF_SIGNED : 0;
        AttribFrame out = run(2, c.rule, p, {});
        EXPECT_EQ(out.icnst, c.expected) << "rule " << c.rule << " value " << c.value;
        EXPECT_EQ(out.ilist, nullptr);
        type_free(p->type);
        p->type = nullptr;
    }
    pcodell_t* small = owned(node(I_CNST16));
    small->data.expr.cnst.value.value.int32 = 0x0042;
    EXPECT_EQ(code(run(2, 110, small, {}).ilist), (Lines{"movlw 66"}));
    small->data.expr.cnst.value.value.int32 = 0x0142;
    EXPECT_DEATH(run(2, 110, small, {}), "Internal compiler error");
}

TEST_F(ActionTest, StatementsAndSequencing) {
    symbol* second = sym_temp_label(1, "t.c");
    symbol* end = sym_temp_label(1, "t.c");
    pcodell_t* cond = owned(node(I_COND));
    cond->data.cond.false_label = second;
    cond->data.cond.end_label = end;
    // The branch skips the first alternative when the condition fails.
    const std::pair<int, const char*> skips[] = {{7, "OC_BNC "}, {8, "OC_BC "}, {9, "OC_BNZ "}, {10, "OC_BZ "}};
    for (const auto& [rule, branch] : skips) {
        Lines lines = code(run(2, rule, cond, {{}, {}, {}}).ilist);
        ASSERT_EQ(lines.size(), 4u) << rule;
        EXPECT_EQ(lines[0], "<k0>");
        EXPECT_NE(lines[1].find(branch + std::string(second->name)), std::string::npos) << rule << ": " << lines[1];
        EXPECT_EQ((Lines{lines[2], lines[3]}), (Lines{"<k1>", "<k2>"}));
    }

    Lines alternatives = code(run(2, 11, cond, {{}, {}, {}}).ilist);
    ASSERT_EQ(alternatives.size(), 4u);
    EXPECT_NE(alternatives[1].find(end->name), std::string::npos);
    EXPECT_EQ(alternatives[2], "<k1>");

    EXPECT_EQ(run(2, 5, owned(node(I_NOP)), {}).ilist, nullptr);
    AttribFrame seq = run(2, 18, cond, {{}, loc("c", 3)});
    EXPECT_EQ(code(seq.ilist), (Lines{"<k0>", "<k1>"}));
    EXPECT_EQ(seq.sym, sym("c"));
    EXPECT_EQ(seq.offset, 3);
    EXPECT_EQ(run(2, 56, cond, {{}, konst(77)}).gcnst.value, 77);
    // A statement chained from a value keeps the value's code.
    EXPECT_EQ(code(run(2, 63, cond, {{}}).ilist), (Lines{"<k0>"}));
}

TEST_F(ActionTest, InheritedAttributesReachTheLeaves) {
    pcodell_t* p = owned(node(I_NOP));
    auto kid = [](int i) -> AttribFrame& { return sel::s_attrib_stack[1 + i]; };
    // Runs a pass-0 or pass-1 action and reports the leaf frames it wrote.
    auto early = [&](int pass, int rule, AttribFrame start, std::vector<Leaf> leaves) {
        sel::s_attrib_stack[0] = start;
        for (size_t i = 0; i < leaves.size(); ++i) sel::s_attrib_stack[1 + i] = frame(leaves[i]);
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(pass, rule, p);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
    };
    early(0, 116, frame(loc("b", 2)), {{}});
    EXPECT_EQ(kid(0).sym, sym("b"));
    EXPECT_EQ(kid(0).offset, 2);

    // Two spills in one statement get different temporaries; the next
    // statement starts over.
    early(0, 135, {}, {{}});
    int32_t first = kid(0).offset;
    early(0, 132, {}, {{}});
    EXPECT_EQ(kid(0).offset, first + 4);
    EXPECT_EQ(kid(0).sym, tmp_get_sym());
    tmp_clear();
    early(0, 133, {}, {{}});
    EXPECT_EQ(kid(0).offset, first);

    early(1, 185, {}, {loc("a", 1), {}});
    EXPECT_EQ(kid(1).sym, sym("a"));
    EXPECT_EQ(kid(1).offset, 1);

    // A value conditional's second alternative computes into the same place.
    early(1, 1459, frame(loc("c", 5)), {{}, {}, {}});
    EXPECT_EQ(kid(2).sym, sym("c"));
    EXPECT_EQ(kid(2).offset, 5);

    // Logical not twice hands the outer labels and sense back unchanged.
    symbol* t = sym_temp_label(1, "t.c");
    symbol* f = sym_temp_label(1, "t.c");
    AttribFrame outer{};
    outer.true_lbl = t;
    outer.false_lbl = f;
    outer.branch_on_false = 1;
    early(0, 1492, outer, {{}});
    AttribFrame inner = kid(0);
    EXPECT_EQ(inner.true_lbl, f);
    EXPECT_EQ(inner.false_lbl, t);
    EXPECT_EQ(inner.branch_on_false & 1, 0);
    early(0, 1492, inner, {{}});
    EXPECT_EQ(kid(0).true_lbl, t);
    EXPECT_EQ(kid(0).false_lbl, f);
    EXPECT_EQ(kid(0).branch_on_false & 1, 1);
    EXPECT_DEATH(early(0, 1492, AttribFrame{}, {{}}), "Internal compiler error");

    // a && b: a jumps to the and's false label and falls through to a fresh
    // label placed after its code; b inherits the and's labels.
    early(0, 1534, outer, {{}, {}});
    symbol* fresh = kid(0).true_lbl;
    EXPECT_EQ(kid(0).false_lbl, f);
    EXPECT_NE(fresh, t);
    EXPECT_EQ(kid(0).branch_on_false & 1, 1);
    sel::s_attrib_stack[0] = outer;
    kid(0).ilist = objLabel(var("K0_and"), 1, "t.c");
    kid(1) = AttribFrame{};
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    sel::runAction<pcodell_t>(1, 1534, p);
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
    EXPECT_EQ(code(keep(sel::s_attrib_stack[0].ilist)), (Lines{"<k0>", "OC_LABEL: " + std::string(fresh->name)}));
    EXPECT_EQ(kid(1).true_lbl, t);
    EXPECT_EQ(kid(1).false_lbl, f);
    EXPECT_EQ(kid(1).branch_on_false & 1, 1);

    // Calls: one marker where live temporaries are saved, none in an
    // interrupt's own temporaries.
    early(0, 3805, {}, {{}});
    EXPECT_EQ(code(keep(sel::s_attrib_stack[0].ilist)), (Lines{"<push temps>"}));
    tmp_enter_int();
    early(0, 3805, {}, {{}});
    EXPECT_EQ(sel::s_attrib_stack[0].ilist, nullptr);
    tmp_exit_int("isr_tmp");
}

// Stand-ins for the identifier and indirection leaves, whose own actions
// are not part of these families: an address names the variable, an
// indirection through it is the variable in place.
void addressOfVariable(pcodell_t* p, int) {
    sel::AttribFrame& own = sel::s_attrib_stack_tos[-1];
    own.sym = p->data.expr.var.sym;
    own.offset = 0;
    own.ilist = nullptr;
}
void sameFrame(pcodell_t*, int) { sel::s_attrib_stack_tos[-1] = sel::s_attrib_stack_tos[0]; }

// Whole statements through the matcher and the reducer: the cheaper form
// wins, and a tie goes to the lower rule.
TEST_F(ActionTest, ByteAssignmentPicksTheCheapestSequence) {
    for (int rule : {2369, 2373}) sel::registerAction<pcodell_t>(2, rule, addressOfVariable);
    for (int rule : {2412, 2414, 464}) sel::registerAction<pcodell_t>(2, rule, sameFrame);
    // The set-up of each statement; its code is the line of
    // golden/byte_assignment_worked.txt keyed by the rule that won at the
    // root (the one its last item carries: kid code comes first and keeps
    // its own rule) and the case's name.
    struct Case {
        const char* name;
        int32_t range;
        int ind, id;
    };
    const Case cases[] = {
        {"far", FAR_RANGE, I_IND8RAM16, I_IDRAM16},
        {"near", NEAR_RANGE, I_IND8RAM8, I_IDRAM8},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix = c.range == FAR_RANGE ? "far_" : "near_";
        symbol* x = var((prefix + "a").c_str(), c.range);
        symbol* y = var((prefix + "b").c_str(), c.range);
        pcodell_t* dst = node(c.id);
        dst->data.expr.var.sym = x;
        pcodell_t* src = node(c.id);
        src->data.expr.var.sym = y;
        pcodell_t* tree = owned(node(I_MOV8, node(c.ind, dst), node(c.ind, src)));
        sel::selectStatement(tree);
        ocode* items = keep(sel::s_attrib_stack[0].ilist);
        ASSERT_NE(items, nullptr);
        const ocode* last = items;
        while (last->next) last = last->next;
        runs.push_back({last->rule, c.name, code(items)});
    }
    GoldenFile("byte_assignment_worked").check(runs);
}

// The compiler's entry point over a statement list: a function's body goes
// between its begin and end items in the default code section, wrapped
// with its return, and the function's trees are freed once it is made.
TEST_F(ActionTest, StatementListBecomesSectionCode) {
    symbol* f = function("f", 0);
    symbol* l = sym_temp_label(3, "t.c");
    pcodell_t* begin = node(I_BFUNCT);
    begin->data.funct.sym = f;
    pcodell_t* label = node(I_LABEL);
    label->data.label.sym = l;
    pcodell_t* nop = node(I_NOP);
    pcodell_t* end = node(I_EFUNCT);
    end->data.funct.sym = f;
    stmt_node s[4] = {{begin, &s[1], nullptr}, {label, &s[2], &s[0]}, {nop, &s[3], &s[1]}, {end, nullptr, &s[2]}};
    tmp_exit_main();
    generate_code(s);
    tmp_enter_main();
    for (const stmt_node& done : s) EXPECT_EQ(done.tree, nullptr);
    section* code_section = sym_get_default_code_section();
    Lines lines = code(code_section->code);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines.front().find("f"), std::string::npos);
    EXPECT_EQ(lines[1], "OC_LABEL: " + std::string(l->name));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "return 0"), lines.end());
    EXPECT_NE(lines.back().find("f"), std::string::npos);
    EXPECT_TRUE(f->placement & SYM_HAS_SECTION);
    EXPECT_STREQ(f->section_name, code_section->name);
    // Items the rules made carry the rule's number.
    EXPECT_EQ(code_section->code->rule, 1);
    EXPECT_EQ(code_section->code->next->rule, 13);
    keep(code_section->code);
    code_section->code = nullptr;
}

TEST_F(ActionTest, EveryEarlyActionIsBound) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>())
        if (m < 20000) missing.push_back(m);
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

}  // namespace

namespace {

// Every rule of the grammar has its code, and every pass-0/1 action the
// grammar lists is bound: no C construct can stop a unit for want of code.
TEST_F(ActionTest, EveryRuleHasEveryActionTheGrammarLists) {
    std::vector<int> missing = sel::missingActions<pcodell_t>();
    std::string shown;
    for (size_t i = 0; i < missing.size() && i < 20; ++i)
        shown += " pass " + std::to_string(missing[i] / 10000) + " rule " + std::to_string(missing[i] % 10000) + ";";
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing:" << shown;
}

}  // namespace
