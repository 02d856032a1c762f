#include "compiler/back/opt18.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/opt18_kept.h"
#include "compiler/back/opt18_local.h"
#include "compiler/back/record_pool.h"
#include "compiler/front/phases.h"

namespace {

class OptTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        opt_varlocate_reset();
        f_ = function("f", 0);
        x_ = var("x");
    }
    void TearDown() override {
        opt_varlocate_reset();
        BackTest::TearDown();
    }

    static ocode* I(inst* i) { return ocodeInst(i, 1, "t.c"); }
    static ocode* L(symbol* s) { return ocodeLabel(s, 1, "t.c"); }
    static symbol* lab() { return sym_temp_label(1, "t.c"); }
    static std::vector<ocode*> nops(int n) {
        std::vector<ocode*> v;
        for (int i = 0; i < n; ++i) v.push_back(I(i18_NOP()));
        return v;
    }
    // BFUNCT fn, the body, EFUNCT fn, as one list.
    static ocode* func(symbol* fn, const std::vector<std::vector<ocode*>>& parts) {
        ocode* l = ocodeBFunct(fn, 1, "t.c");
        for (const auto& part : parts)
            for (ocode* n : part) l = objAppend(l, n);
        return objAppend(l, ocodeEFunct(fn, 9, "t.c"));
    }
    // The list's text with runs of NOP shown as "nop*N".
    static Lines squeeze(const ocode* list) {
        Lines out;
        int run = 0;
        for (const std::string& s : text(list)) {
            if (s == "nop") {
                ++run;
                continue;
            }
            if (run) out.push_back("nop*" + std::to_string(run));
            run = 0;
            out.push_back(s);
        }
        if (run) out.push_back("nop*" + std::to_string(run));
        return out;
    }
    static std::string name(const symbol* s) { return s->name; }

    symbol* f_ = nullptr;
    symbol* x_ = nullptr;
};

// ---- Resolution of each pseudo-branch kind at its distance thresholds ----

struct ResolveCase {
    const char* what;
    int kind;
    bool forward;
    int fillers;
    Lines expected;  // the resolved branch's words; "L" stands for the label's symbol
};

TEST_F(OptTest, PseudoBranchesResolveByDistance) {
    const ResolveCase cases[] = {
        // forward: distance = 1 + fillers; backward: distance = fillers
        {"bra at 1019", OC_BRANCH, true, 1018, {"bra 1018"}},
        {"goto at 1020", OC_BRANCH, true, 1019, {"goto L", "word2 L"}},
        {"bra back 1019", OC_BRANCH, false, 1019, {"bra -1020"}},
        {"goto back 1020", OC_BRANCH, false, 1020, {"goto L", "word2 L"}},
        {"self loop", OC_BRANCH, false, 0, {"bra -1"}},
        {"bz at 119", OC_BZ, true, 118, {"bz 118"}},
        {"bnz over bra at 120", OC_BZ, true, 119, {"bnz 1", "bra 119"}},
        {"bnz over bra at 1019", OC_BZ, true, 1018, {"bnz 1", "bra 1018"}},
        {"bnz over goto at 1020", OC_BZ, true, 1019, {"bnz 2", "goto L", "word2 L"}},
        {"bc back 119", OC_BC, false, 119, {"bc -120"}},
        {"bnc over bra back 120", OC_BC, false, 120, {"bnc 1", "bra -122"}},
        {"bc over goto back 1020", OC_BNC, false, 1020, {"bc 2", "goto L", "word2 L"}},
        {"bov", OC_BOV, true, 3, {"bov 3"}},
        {"bnov", OC_BNOV, true, 3, {"bnov 3"}},
        {"bn", OC_BN, true, 3, {"bn 3"}},
        {"bnn", OC_BNN, true, 3, {"bnn 3"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* l = lab();
        ocode* br = ocodeBranchSymbol(l, 1, "t.c");
        br->type = c.kind;
        ocode* list = c.forward ? func(f_, {{br}, nops(c.fillers), {L(l), I(i18_RETURN(0))}})
                                : func(f_, {{L(l)}, nops(c.fillers), {br, I(i18_RETURN(0))}});
        list = keep(s_resolve_branches(list));
        Lines want = {"OC_BFUNCT: f"};
        bool go = false;
        Lines branch_words;
        for (std::string s : c.expected) {
            if (s.size() > 2 && s.substr(s.size() - 2) == " L") s = s.substr(0, s.size() - 1) + name(l);
            go = go || s.rfind("goto", 0) == 0;
            branch_words.push_back(s);
        }
        std::string label_line = "OC_LABEL: " + name(l);
        std::string fill = "nop*" + std::to_string(c.fillers);
        if (c.forward) {
            want.insert(want.end(), branch_words.begin(), branch_words.end());
            if (c.fillers) want.push_back(fill);
            if (go) want.push_back(label_line);  // kept only for the GOTO's relocation
        } else {
            if (go) want.push_back(label_line);
            if (c.fillers) want.push_back(fill);
            want.insert(want.end(), branch_words.begin(), branch_words.end());
        }
        want.push_back("return 0");
        want.push_back("OC_EFUNCT: f");
        EXPECT_EQ(squeeze(list), want);
    }
}

TEST_F(OptTest, BitTestBranchesBecomeSkips) {
    struct Case {
        const char* what;
        bool set;
        bool forward;
        int fillers;
        Lines expected;
    };
    const Case cases[] = {
        {"over one word", true, true, 1, {"btfss x + 1, 3, 1", "nop*1"}},
        {"clear over one word", false, true, 1, {"btfsc x + 1, 3, 1", "nop*1"}},
        {"over two words", true, true, 2, {"btfsc x + 1, 3, 1", "bra 2", "nop*2"}},
        {"backward", true, false, 1, {"nop*1", "btfsc x + 1, 3, 1", "bra -3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* l = lab();
        ocode* br = c.set ? ocodeBTFBSSymbol(x_, 1, 1, 3, l, 1, "t.c") : ocodeBTFBCSymbol(x_, 1, 1, 3, l, 1, "t.c");
        ocode* list = c.forward ? func(f_, {{br}, nops(c.fillers), {L(l), I(i18_RETURN(0))}})
                                : func(f_, {{L(l)}, nops(c.fillers), {br, I(i18_RETURN(0))}});
        list = keep(s_resolve_branches(list));
        Lines want = {"OC_BFUNCT: f"};
        want.insert(want.end(), c.expected.begin(), c.expected.end());
        want.push_back("return 0");
        want.push_back("OC_EFUNCT: f");
        EXPECT_EQ(squeeze(list), want);
    }
    // The indexed form tests a stack slot.
    symbol* l = lab();
    ocode* list = keep(s_resolve_branches(
        func(f_, {{ocodeBTFBCSymbol_idx(4, 7, l, 1, "t.c"), I(i18_NOP()), L(l), I(i18_RETURN(0))}})));
    EXPECT_EQ(text(list)[1], "btfsc 4, 7, 0");
}

TEST_F(OptTest, BranchToAFunctionAlwaysGoesByGoto) {
    symbol* g = function("g", 0);
    ocode* list = keep(s_resolve_branches(func(f_, {{ocodeBranchSymbol(g, 1, "t.c"), ocodeBZSymbol(g, 1, "t.c")}})));
    EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "goto g", "word2 g", "bnz 2", "goto g", "word2 g", "OC_EFUNCT: f"}));
}

// ---- CALL to RCALL ---------------------------------------------------------

TEST_F(OptTest, CallBecomesRcallOnlyWithinReachInTheSameSection) {
    struct Case {
        const char* what;
        const char* callee_section;  // null: the callee has none
        bool from_asm;
        int fillers;
        bool rcall;
    };
    const Case cases[] = {
        {"same section, near", ".code", false, 0, true},
        // the distance counts the second word, the fillers and the RETURN
        {"same section at 1019", ".code", false, 1016, true},
        {"same section at 1020", ".code", false, 1017, false},
        {"other section", ".other", false, 0, false},
        {"not defined here", nullptr, false, 0, false},
        {"in-line assembly", ".code", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* g = function(("g" + std::to_string(&c - cases)).c_str(), 0);
        f_->placement |= SYM_HAS_SECTION;
        f_->section_name = const_cast<char*>(".code");
        if (c.callee_section) {
            g->placement |= SYM_HAS_SECTION;
            g->section_name = const_cast<char*>(c.callee_section);
        }
        inst* call = i18_CALL(g, 0, 0);
        call->from_asm = c.from_asm;
        ocode* list = func(f_, {{I(call), I(i18_CALL2(g, 0, 0))}, nops(c.fillers), {I(i18_RETURN(0))}});
        ocode* callee = c.callee_section ? func(g, {{I(i18_RETURN(0))}}) : nullptr;
        list = keep(s_resolve_branches(objAppend(list, callee)));
        const inst* first = list->next->data.inst.ins;
        if (c.rcall) {
            EXPECT_EQ(first->opcode, RCALL);
            EXPECT_EQ(first->operand[0].reloc, RELOCT_BRA);
            EXPECT_NE(list->next->next->data.inst.ins->opcode, WORD2);
        } else {
            EXPECT_EQ(first->opcode, CALL);
            EXPECT_EQ(list->next->next->data.inst.ins->opcode, WORD2);
        }
    }
}

// ---- Rounds: one shortening brings another branch within reach --------------

// The outer branch is one word too far until the node inside its stretch
// takes its short form, which resolution only sees in a later round (or, for
// the long conditional forms, a later pass of their own rounds). A single
// round, or sizes not kept up to date, leaves the outer branch long.
TEST_F(OptTest, EachShorteningCanBringAnEarlierBranchWithinReach) {
    struct Case {
        const char* what;
        Lines outer;  // the outer branch's words
        Lines inner;  // the inner node's words
    };
    const Case cases[] = {
        // bra L1 over {bra L2, nop*1017, L2}: 1 + 2 + 1017 = 1020, then 1019
        {"branch over a branch", {"bra 1018"}, {"bra 1017"}},
        // bra L1 over {nop*1017, call g}: 1020 until the call is an rcall
        {"branch over a call", {"bra 1018"}, {}},
        // bz L1 over {bz L2, nop*1016, L2}: 1 + 3 + 1016 = 1020, then 1019
        {"conditional over a conditional", {"bnz 1", "bra 1018"}, {"bnz 1", "bra 1016"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t i = static_cast<size_t>(&c - cases);
        symbol* l1 = lab();
        symbol* l2 = lab();
        symbol* g = function(("g" + std::to_string(i)).c_str(), 0);
        f_->placement |= SYM_HAS_SECTION;
        f_->section_name = const_cast<char*>(".code");
        g->placement |= SYM_HAS_SECTION;
        g->section_name = const_cast<char*>(".code");
        ocode* list = nullptr;
        if (i == 0)
            list = func(f_, {{ocodeBranchSymbol(l1, 1, "t.c"), ocodeBranchSymbol(l2, 1, "t.c")}, nops(1017),
                             {L(l2), L(l1), I(i18_RETURN(0))}});
        else if (i == 1)
            list = func(f_, {{ocodeBranchSymbol(l1, 1, "t.c")}, nops(1017),
                             {I(i18_CALL(g, 0, 0)), I(i18_CALL2(g, 0, 0)), L(l1), I(i18_RETURN(0))}});
        else
            list = func(f_, {{ocodeBZSymbol(l1, 1, "t.c"), ocodeBZSymbol(l2, 1, "t.c")}, nops(1016),
                             {L(l2), L(l1), I(i18_RETURN(0))}});
        list = keep(s_resolve_branches(objAppend(list, func(g, {{I(i18_RETURN(0))}}))));
        Lines want = {"OC_BFUNCT: f"};
        want.insert(want.end(), c.outer.begin(), c.outer.end());
        if (i == 1) {
            want.push_back("nop*1017");
            want.push_back("rcall " + name(g));
        } else {
            want.insert(want.end(), c.inner.begin(), c.inner.end());
            want.push_back(i == 0 ? "nop*1017" : "nop*1016");
        }
        for (const std::string& s : Lines{"return 0", "OC_EFUNCT: f", "OC_BFUNCT: " + name(g), "return 0",
                                          "OC_EFUNCT: " + name(g)})
            want.push_back(s);
        EXPECT_EQ(squeeze(list), want);
    }
}

// The list handed back starts after the labels that go, which are freed.
TEST_F(OptTest, ALabelAtTheHeadOfTheListGoesUnlessARelocationNamesIt) {
    struct Case {
        const char* what;
        int fillers;
        bool kept;
    };
    const Case cases[] = {
        {"short branch back to it", 0, false},
        {"goto back to it", 1020, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* l = lab();
        ocode* list = objAppend(L(l), func(f_, {nops(c.fillers), {ocodeBranchSymbol(l, 1, "t.c"), I(i18_RETURN(0))}}));
        list = keep(s_resolve_branches(list));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->prev, nullptr);
        EXPECT_EQ(text(list).front(), c.kept ? "OC_LABEL: " + name(l) : "OC_BFUNCT: f");
        EXPECT_EQ(text(list)[c.kept ? 2 + static_cast<size_t>(c.fillers) : 1],
                  c.kept ? "goto " + name(l) : "bra -1");
    }
}

// ---- Literal branches ------------------------------------------------------

TEST_F(OptTest, LiteralBranchesGetLabels) {
    // RLCF x; BCF x,0; DECF WREG; BNZ -3 loops back to the RLCF.
    ocode* list = func(f_, {{I(i18_opWF(RLCF, x_, 0, 1, 1)), I(i18_BCF(x_, 0, 0)), I(i18_opWF(DECF, WREGsym, 0, 1, 0)),
                             ocodeBNZLiteral(-3, 1, "t.c"), I(i18_RETURN(0))}});
    s_convert_literal_branches(list);
    ocode* bnz = list->next->next->next->next->next;
    ASSERT_EQ(bnz->type, OC_BNZ);
    EXPECT_EQ(bnz->data.branch.type, LABEL_BRANCH);
    EXPECT_EQ(bnz->data.branch.node, list->next);
    EXPECT_EQ(list->next->next->data.inst.ins->opcode, RLCF);
    list = keep(s_resolve_branches(list));
    EXPECT_EQ(text(list)[4], "bnz -4");

    struct Case {
        const char* what;
        int literal;
        const char* resolved;
    };
    const Case cases[] = {
        {"endless loop", 0, "bra -1"},
        {"next node", 1, "bra 0"},
        {"one word back", -1, "bra -2"},
        {"over one word", 2, "bra 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ocode* l2 = func(f_, {{I(i18_MOVLW(1)), ocodeBranchLiteral(c.literal, 1, "t.c"), I(i18_MOVLW(2)),
                               I(i18_RETURN(0))}});
        s_convert_literal_branches(l2);
        l2 = keep(s_resolve_branches(l2));
        Lines t = text(l2);
        EXPECT_EQ(t[2], c.resolved);
        EXPECT_EQ(t.size(), 6u);  // no label survives a short branch
    }
}

TEST_F(OptTest, GeneratedBranchInstructionsBecomePseudoBranchesButInlineAssemblyStays) {
    symbol* l = lab();
    inst* asm_bra = i18_BRA(5);
    asm_bra->from_asm = 1;
    ocode* list = keep(func(f_, {{I(i18_GOTO(l, 0)), I(i18_GOTO2(l, 0)), I(i18_BZ(0)), I(asm_bra), L(l),
                                  I(i18_RETURN(0))}}));
    s_convert_literal_branches(list);
    ocode* g = list->next;
    EXPECT_EQ(g->type, OC_BRANCH);
    EXPECT_EQ(g->data.branch.type, SYMBOL_BRANCH);
    EXPECT_EQ(g->data.branch.label, l);
    ocode* bz = g->next;  // the GOTO's second word is gone
    EXPECT_EQ(bz->type, OC_BZ);
    EXPECT_EQ(bz->data.branch.type, LABEL_BRANCH);
    EXPECT_EQ(bz->next, bz->data.branch.node);  // BZ 0 targets the next word
    EXPECT_EQ(bz->next->next->type, OC_INST);
    EXPECT_EQ(bz->next->next->data.inst.ins->opcode, BRA);
}

// ---- Branch optimisations on the list --------------------------------------

TEST_F(OptTest, BranchOptimizationsOnTheList) {
    symbol* a = lab();
    symbol* b = lab();
    struct Case {
        const char* what;
        std::vector<ocode*> body;
        Lines expected;
    };
    auto sym = [](int kind, symbol* s) {
        ocode* n = ocodeBranchSymbol(s, 1, "t.c");
        n->type = kind;
        return n;
    };
    auto run = [&](std::vector<ocode*> body) {
        ocode* list = keep(func(f_, {body}));
        while (s_branch_optimizations(list)) {
        }
        Lines t = text(list);
        return Lines(t.begin() + 1, t.end() - 1);
    };
    std::string an = "OC_LABEL: " + name(a), bn = "OC_LABEL: " + name(b);
    {
        SCOPED_TRACE("BZ L; BRA L drops the BZ");
        EXPECT_EQ(run({sym(OC_BZ, a), sym(OC_BRANCH, a), I(i18_NOP()), L(a), I(i18_MOVLW(9))}),
                  (Lines{"OC_BRANCH " + name(a), "nop", an, "movlw 9"}));
    }
    {
        SCOPED_TRACE("BZ to BZ is threaded, BZ to BNZ is not");
        EXPECT_EQ(run({sym(OC_BZ, a), I(i18_NOP()), L(a), sym(OC_BZ, b), I(i18_NOP()), L(b), I(i18_RETURN(0))}),
                  (Lines{"OC_BZ " + name(b), "nop", an, "OC_BZ " + name(b), "nop", bn, "return 0"}));
        EXPECT_EQ(run({sym(OC_BZ, a), I(i18_NOP()), L(a), sym(OC_BNZ, b), I(i18_NOP()), L(b), I(i18_RETURN(0))}),
                  (Lines{"OC_BZ " + name(a), "nop", an, "OC_BNZ " + name(b), "nop", bn, "return 0"}));
    }
    {
        SCOPED_TRACE("a branch to the next label goes");
        EXPECT_EQ(run({I(i18_NOP()), sym(OC_BNC, a), L(lab()), L(a), I(i18_RETURN(0))}).size(), 4u);
    }
    {
        SCOPED_TRACE("a branch to RETLW becomes RETLW");
        EXPECT_EQ(run({sym(OC_BRANCH, a), I(i18_NOP()), L(a), I(i18_RETLW(7))}),
                  (Lines{"retlw 7", "nop", an, "retlw 7"}));
    }
    {
        SCOPED_TRACE("a branch to a branch goes to its target, but not to a branch to itself");
        EXPECT_EQ(run({sym(OC_BC, a), I(i18_NOP()), L(a), sym(OC_BRANCH, b), I(i18_NOP()), L(b), I(i18_MOVLW(9))}),
                  (Lines{"OC_BC " + name(b), "nop", an, "OC_BRANCH " + name(b), "nop", bn, "movlw 9"}));
        EXPECT_EQ(run({sym(OC_BC, a), I(i18_NOP()), L(a), sym(OC_BRANCH, a)}),
                  (Lines{"OC_BC " + name(a), "nop", an, "OC_BRANCH " + name(a)}));
    }
    {
        SCOPED_TRACE("bit tests thread only on the same bit");
        ocode* first = ocodeBTFBSSymbol(x_, 0, 1, 2, a, 1, "t.c");
        ocode* same = ocodeBTFBSSymbol(x_, 0, 1, 2, b, 1, "t.c");
        Lines t = run({first, I(i18_NOP()), L(a), same, I(i18_NOP()), L(b), I(i18_RETURN(0))});
        EXPECT_EQ(t[0], "OC_BTFBS x+0, 2, 1 --> " + name(b));
        ocode* other = ocodeBTFBSSymbol(x_, 0, 1, 2, a, 1, "t.c");
        ocode* bit3 = ocodeBTFBSSymbol(x_, 0, 1, 3, b, 1, "t.c");
        t = run({other, I(i18_NOP()), L(a), bit3, I(i18_NOP()), L(b), I(i18_RETURN(0))});
        EXPECT_EQ(t[0], "OC_BTFBS x+0, 2, 1 --> " + name(a));
    }
}

// A list's text with each label named by its place among `labels`,
// longest names first so that no name is taken for part of another: two
// lists built alike with labels of their own then read alike.
Lines text_by_label_place(Lines t, const std::vector<symbol*>& labels) {
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return std::strlen(labels[x]->name) > std::strlen(labels[y]->name); });
    for (std::string& line : t)
        for (size_t i : order)
            for (size_t at; (at = line.find(labels[i]->name)) != std::string::npos;)
                line.replace(at, std::strlen(labels[i]->name), "#" + std::to_string(i));
    return t;
}

// A chain of branches settles in passes that each see the state the one
// before left: settling in one call ends as the same calls of single passes,
// also where which of two branches comes first decides what a branch ends at
// (a conditional branch to a branch to a return).
TEST_F(OptTest, SettlingTheBranchesEndsAsRepeatedPasses) {
    struct Built {
        ocode* list;
        std::vector<symbol*> labels;
    };
    auto build = [&] {
        Built out{nullptr, {}};
        std::vector<symbol*>& l = out.labels;
        for (int i = 0; i < 43; ++i) l.push_back(lab());
        symbol* ret = l[40];
        symbol* back = l[41];
        symbol* fwd = l[42];
        std::vector<ocode*> body;
        // Each link branches on to a later one, the last ones to the end;
        // every fifth is a BZ, which a BZ at its target threads further.
        for (size_t i = 0; i < 40; ++i) {
            body.push_back(L(l[i]));
            symbol* to = i + 7 < 40 ? l[i + 7] : ret;
            body.push_back(i % 5 == 0 ? ocodeBZSymbol(to, 1, "t.c") : ocodeBranchSymbol(to, 1, "t.c"));
            body.push_back(I(i18_NOP()));
        }
        // A BNZ to a branch to the return before it, and one after it.
        for (ocode* n : {L(back), ocodeBranchSymbol(ret, 1, "t.c"), ocodeBNZSymbol(back, 1, "t.c"),
                         ocodeBNZSymbol(fwd, 1, "t.c"), I(i18_NOP()), L(fwd), ocodeBranchSymbol(ret, 1, "t.c"),
                         I(i18_NOP()), L(ret), I(i18_RETLW(3))})
            body.push_back(n);
        out.list = keep(func(f_, {body}));
        return out;
    };
    auto shown = [](const Built& b) { return text_by_label_place(text(b.list), b.labels); };
    Built settled = build();
    Built stepped = build();
    EXPECT_TRUE(opt_local::settle_branches(settled.list, 1000));
    EXPECT_FALSE(opt_local::settle_branches(settled.list, 1000));
    int passes = 0;
    while (s_branch_optimizations(stepped.list)) ++passes;
    EXPECT_GT(passes, 2);
    EXPECT_EQ(shown(settled), shown(stepped));
}

// Settling in one call takes a chain of unconditional branches to its end
// at once and passes over the branches no later pass can change; where a
// branch could meet another rule on its way (its next word, a conditional
// branch beside an unconditional one), it goes step by step. On lists made
// at random of labels, words, returns, branches of four kinds to any label
// and runs of branches with nothing between (as a jump table has), it ends
// as single passes repeated until nothing changes.
TEST_F(OptTest, SettlingRandomListsEndsAsRepeatedPasses) {
    struct Built {
        ocode* list;
        std::vector<symbol*> labels;
    };
    // Each node's kind, an instruction's printed form, and the place among
    // the labels of a label and of a branch's target.
    auto shape = [](const Built& b) {
        auto place = [&](const symbol* s) {
            return std::to_string(std::find(b.labels.begin(), b.labels.end(), s) - b.labels.begin());
        };
        Lines out;
        for (const ocode* n = b.list; n; n = n->next) {
            std::string line = std::to_string(n->type);
            if (n->type == OC_INST) {
                line += " " + std::string(inst_print(n->data.inst.ins));
            } else if (n->type == OC_LABEL) {
                line += " #" + place(n->data.label.sym);
            } else if (is_branch_pseudo_inst(n)) {
                const symbol* to = n->data.branch.type == LABEL_BRANCH ? n->data.branch.node->data.label.sym
                                                                       : n->data.branch.label;
                line += " " + std::to_string(n->data.branch.type) + " -> #" + place(to);
            }
            out.push_back(line);
        }
        return out;
    };
    auto build = [&](unsigned seed) {
        std::mt19937 random(seed);
        auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
        Built out{nullptr, {}};
        const unsigned label_count = 3 + below(14);
        for (unsigned i = 0; i < label_count; ++i) out.labels.push_back(lab());
        auto branch = [&] {
            symbol* to = out.labels[below(label_count)];
            switch (below(10)) {
            case 0: case 1: return ocodeBZSymbol(to, 1, "t.c");
            case 2: return ocodeBNZSymbol(to, 1, "t.c");
            case 3: return ocodeBCSymbol(to, 1, "t.c");
            default: return ocodeBranchSymbol(to, 1, "t.c");
            }
        };
        std::vector<ocode*> nodes;
        const unsigned length = 4 + below(60);
        for (unsigned i = 0; i < length; ++i) {
            const unsigned pick = below(20);
            if (pick < 10) {
                nodes.push_back(branch());
            } else if (pick < 12) {
                for (unsigned k = 2 + below(5); k > 0; --k)
                    nodes.push_back(ocodeBranchSymbol(out.labels[below(label_count)], 1, "t.c"));
            } else if (pick < 18) {
                nodes.push_back(I(i18_NOP()));
            } else {
                nodes.push_back(I(i18_RETLW(static_cast<int>(below(2)))));
            }
        }
        // Every label somewhere, several at one place at times.
        for (symbol* l : out.labels)
            nodes.insert(nodes.begin() + below(static_cast<unsigned>(nodes.size()) + 1), L(l));
        out.list = keep(func(f_, {nodes}));
        return out;
    };
    for (unsigned seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Built settled = build(seed);
        Built stepped = build(seed);
        opt_local::settle_branches(settled.list, 1000);
        int passes = 0;
        while (s_branch_optimizations(stepped.list)) ASSERT_LT(++passes, 1000);
        ASSERT_EQ(shape(settled), shape(stepped));
    }
}

// A pass drops a conditional branch beside an unconditional one to the same
// place without counting it as a change, which can put the branch before it
// beside that one for the next settling: the list is at rest only after a
// pass that left it as it was, and the optimiser skips a settling only then.
TEST_F(OptTest, SettledBranchesAreAtRestOnlyWhenTheLastPassDroppedNothing) {
    symbol* l = lab();
    ocode* list = keep(func(f_, {{ocodeBNZSymbol(l, 1, "t.c"), ocodeBZSymbol(l, 1, "t.c"),
                                  ocodeBranchSymbol(l, 1, "t.c"), I(i18_NOP()), L(l), I(i18_NOP()),
                                  I(i18_RETURN(0))}}));
    const std::string to = " " + name(l);
    struct Step {
        bool at_rest;
        Lines branches;  // the pseudo branches left, in order
    };
    const Step steps[] = {
        {false, {"OC_BNZ" + to, "OC_BRANCH" + to}},  // the BZ beside the BRA goes
        {false, {"OC_BRANCH" + to}},                 // then the BNZ now beside it
        {true, {"OC_BRANCH" + to}},
    };
    for (const Step& step : steps) {
        bool at_rest = !step.at_rest;
        EXPECT_FALSE(opt_local::settle_branches(list, 100, &at_rest));
        EXPECT_EQ(at_rest, step.at_rest);
        Lines branches;
        for (const std::string& line : text(list))
            if (line.rfind("OC_B", 0) == 0 && line.rfind("OC_BFUNCT", 0) != 0) branches.push_back(line);
        EXPECT_EQ(branches, step.branches);
    }
}

// ---- Basic blocks and the dump -------------------------------------------

TEST_F(OptTest, BasicBlocksOfAnIfElseAndTheirDump) {
    symbol* l1 = lab();
    symbol* l2 = lab();
    symbol* y = var("y");
    ocode* list = keep(func(f_, {{I(i18_MOVLW(1)), ocodeBZSymbol(l1, 2, "t.c"), I(i18_MOVWF(x_, 0, 0)),
                                  ocodeBranchSymbol(l2, 3, "t.c"), L(l1), I(i18_MOVWF(y, 0, 0)), L(l2),
                                  I(i18_RETURN(0))}}));
    int32_t counter = 1;
    block* blocks = s_calculate_basic_blocks(list, &counter);
    std::vector<block*> v;
    for (block* b = blocks; b; b = b->next) v.push_back(b);
    ASSERT_EQ(v.size(), 6u);  // BFUNCT, test, then, else, join, EFUNCT
    EXPECT_TRUE(v[0]->isImmutable && v[5]->isImmutable);
    EXPECT_FALSE(v[2]->isImmutable);
    EXPECT_EQ(v[1]->eblock->data.branch.block, v[3]);
    EXPECT_TRUE(s_is_adjacency(v[1]->succ, v[2]) && s_is_adjacency(v[1]->succ, v[3]));
    EXPECT_TRUE(s_is_adjacency(v[4]->pred, v[2]) && s_is_adjacency(v[4]->pred, v[3]));
    EXPECT_TRUE(s_is_adjacency(v[4]->succ, v[5]));
    for (block* b : v) {
        EXPECT_EQ(b->bblock->prev, nullptr);
        EXPECT_EQ(b->eblock->next, nullptr);
        for (ocode* n = b->bblock; n; n = n->next) EXPECT_NE(n->type, OC_LABEL);
    }

    ::testing::internal::CaptureStdout();
    dumpBasicBlocks(blocks);
    std::string dump = ::testing::internal::GetCapturedStdout();
    auto num = [&](int i) { return "#" + std::to_string(v[i]->number); };
    std::string want = "\nBLOCK " + num(0) + ":\n    predecessors: none\n\n    successors: " + num(1) + " \n" +
                       "(   1): OC_BFUNCT: f\n" + "\nBLOCK " + num(1) + ":\n    predecessors: " + num(0) +
                       " \n    successors: ";
    EXPECT_EQ(dump.substr(0, want.size()), want);
    EXPECT_NE(dump.find("OC_BZ block " + num(3)), std::string::npos);
    EXPECT_NE(dump.find("\nBLOCK " + num(5) + ":\n    predecessors: " + num(4) + " \n    successors: none\n\n"),
              std::string::npos);

    // Back to a plain list: every block branch names a label again.
    s_convert_block_branches(blocks);
    s_free_blocks(blocks);
    EXPECT_EQ(ocode_enumerate(list), 10);
    list = s_resolve_branches(list);
    EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "movlw 1", "bz 2", "movwf x, 1", "bra 1", "movwf y, 1", "return 0",
                                 "OC_EFUNCT: f"}));
}

// The blocks the passes leave serve the dead code removal in place of a new
// build only where the build would make the very same of them: the same
// cuts, marks and sets, each set in the build's order; the counter is then
// stepped as the build steps it.
TEST_F(OptTest, KeptBlocksServeOnlyWhereANewBuildWouldMakeTheSame) {
    struct Shape {
        std::vector<const ocode*> ends;
        std::vector<std::vector<int>> succ, pred;
        std::vector<int> immutable;
        bool operator==(const Shape&) const = default;
    };
    auto shape = [](block* first) {
        Shape s;
        std::vector<block*> v;
        for (block* b = first; b; b = b->next) v.push_back(b);
        auto at = [&](const block* b) { return static_cast<int>(std::find(v.begin(), v.end(), b) - v.begin()); };
        for (block* b : v) {
            s.ends.push_back(b->bblock);
            s.ends.push_back(b->eblock);
            s.succ.emplace_back();
            for (blockset* e = b->succ; e; e = e->next) s.succ.back().push_back(at(e->node));
            s.pred.emplace_back();
            for (blockset* e = b->pred; e; e = e->next) s.pred.back().push_back(at(e->node));
            s.immutable.push_back(b->isImmutable);
        }
        return s;
    };
    enum Change { kNone, kSetOrder, kCutWithoutTarget };
    for (Change change : {kNone, kSetOrder, kCutWithoutTarget}) {
        SCOPED_TRACE(change);
        symbol* l1 = lab();
        symbol* l2 = lab();
        ocode* list = keep(func(f_, {{I(i18_MOVLW(1)), ocodeBZSymbol(l1, 2, "t.c"), I(i18_MOVWF(x_, 0, 0)),
                                      I(i18_MOVWF(x_, 0, 0)), ocodeBranchSymbol(l2, 3, "t.c"), L(l1),
                                      I(i18_RETURN(0)), L(l2), I(i18_RETURN(0))}}));
        int32_t counter = 1;
        block* blocks = s_calculate_basic_blocks(list, &counter);
        std::vector<block*> v;
        for (block* b = blocks; b; b = b->next) v.push_back(b);
        ASSERT_EQ(v.size(), 6u);  // BFUNCT, test, then, else, join, EFUNCT
        if (change == kSetOrder) {
            // The test block's two successors the other way round.
            s_remove_adjacency(v[1], v[3]);
            s_add_adjacency(v[1], v[3]);
        }
        if (change == kCutWithoutTarget) {
            // The "then" block cut between its stores: nothing branches to
            // the second half, so the build makes one block of both.
            block* nb = block_create();
            nb->bblock = v[2]->bblock->next;
            nb->eblock = v[2]->eblock;
            v[2]->eblock = v[2]->bblock;
            v[2]->eblock->next = nullptr;
            nb->bblock->prev = nullptr;
            nb->prev = v[2];
            nb->next = v[3];
            v[2]->next = nb;
            v[3]->prev = nb;
            blockset* succ = v[2]->succ;
            s_remove_adjacency(v[2], succ->node);
            s_add_adjacency(nb, v[4]);
            s_add_adjacency(v[2], nb);
        }
        const int32_t before = counter;
        const bool kept = s_blocks_as_built(blocks, &counter);
        EXPECT_EQ(kept, change == kNone);
        const Shape as_kept = shape(blocks);
        const int32_t stepped = counter - before;
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
        blocks = s_calculate_basic_blocks(list, &counter);
        if (kept) {
            EXPECT_EQ(as_kept, shape(blocks));
            EXPECT_EQ(stepped, counter - before - stepped);
        } else {
            EXPECT_EQ(stepped, 0);
        }
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
    }
}

// A pass that merges a branch into the middle of a block breaks the block
// list; joining the blocks again must stop on it, whether the test runs in
// the join itself or waits for the next walk of the list: a division into
// blocks or a settling of the branches.
TEST_F(OptTest, ABranchInsideABlockStopsTheCompiler) {
    enum Then { kNothing, kBlocks, kSettle };
    const struct {
        bool check_later;
        Then then;
    } cases[] = {{false, kNothing}, {true, kBlocks}, {true, kSettle}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        symbol* l1 = lab();
        symbol* l2 = lab();
        ocode* list = keep(func(f_, {{I(i18_MOVLW(1)), ocodeBZSymbol(l1, 2, "t.c"), I(i18_MOVWF(x_, 0, 0)),
                                      ocodeBranchSymbol(l2, 3, "t.c"), L(l1), I(i18_NOP()), L(l2),
                                      I(i18_RETURN(0))}}));
        EXPECT_DEATH(
            {
                int32_t counter = 1;
                block* blocks = s_calculate_basic_blocks(list, &counter);
                // The test block swallows the one after it, its BZ kept inside
                // and already naming the node it goes to.
                block* test = blocks->next;
                block* then = test->next;
                ocode* bz = test->eblock;
                bz->data.branch.node = bz->data.branch.block->bblock;
                bz->data.branch.type = LABEL_BRANCH;
                bz->data.branch.block = nullptr;
                test->eblock->next = then->bblock;
                then->bblock->prev = test->eblock;
                test->eblock = then->eblock;
                test->next = then->next;
                then->next->prev = test;
                s_convert_block_branches(blocks, c.check_later);
                s_free_blocks(blocks);
                if (c.then == kBlocks) s_calculate_basic_blocks(list, &counter);
                if (c.then == kSettle) opt_local::settle_branches(list, 100);
            },
            "Internal compiler error");
    }
}

TEST_F(OptTest, RemovingTheLastNodeOfABlockRedirectsItsPredecessors) {
    symbol* l1 = lab();
    ocode* list = keep(func(f_, {{ocodeBZSymbol(l1, 1, "t.c"), I(i18_NOP()), L(l1), I(i18_MOVLW(3)),
                                  I(i18_RETURN(0))}}));
    int32_t counter = 1;
    block* blocks = s_calculate_basic_blocks(list, &counter);
    block* test = blocks->next;
    block* target = test->eblock->data.branch.block;
    block* after = target->next;
    // Split the target so that it can be emptied: MOVLW alone, RETURN after.
    ASSERT_EQ(target->bblock->data.inst.ins->opcode, MOVLW);
    remove_instruction_from_block(target, target->eblock);  // RETURN goes, MOVLW stays
    EXPECT_EQ(target->bblock, target->eblock);
    remove_instruction_from_block(target, target->bblock);  // now empty: the block goes
    EXPECT_EQ(test->eblock->data.branch.block, after);
    EXPECT_TRUE(s_is_adjacency(test->succ, after));
    EXPECT_TRUE(s_is_adjacency(after->pred, test));
    for (block* b = blocks; b; b = b->next) EXPECT_NE(b, target);
    s_convert_block_branches(blocks);
    s_free_blocks(blocks);
}

// ---- The per-function loop ------------------------------------------------

TEST_F(OptTest, OptimizerRemovesUnreachableCodeAndMergesTails) {
    {
        SCOPED_TRACE("code after an unconditional branch that nothing targets");
        symbol* l = lab();
        ocode* list = func(f_, {{ocodeBranchSymbol(l, 1, "t.c"), I(i18_MOVWF(x_, 0, 0)), L(l), I(i18_RETURN(0))}});
        EXPECT_EQ(s_optimize_function(list), 2);  // the second iteration finds nothing more
        list = keep(s_resolve_branches(list));
        EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "return 0", "OC_EFUNCT: f"}));
    }
    {
        SCOPED_TRACE("two returns with a common tail");
        symbol* l = lab();
        symbol* y = var("y");
        ocode* list = func(f_, {{ocodeBZSymbol(l, 1, "t.c"), I(i18_MOVLW(1)), I(i18_MOVWF(y, 0, 0)),
                                 I(i18_MOVWF(x_, 0, 0)), I(i18_RETURN(0)), L(l), I(i18_MOVLW(2)),
                                 I(i18_MOVWF(y, 0, 0)), I(i18_MOVWF(x_, 0, 0)), I(i18_RETURN(0))}});
        s_optimize_function(list);
        list = keep(s_resolve_branches(list));
        EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "bz 2", "movlw 1", "bra 1", "movlw 2", "movwf y, 1",
                                     "movwf x, 1", "return 0", "OC_EFUNCT: f"}));
    }
}

// A switch: a test per case, each case block storing into y and x and
// branching to the join. Tail merging changes the edges of the join's many
// predecessors through its own table of them; both sides of every edge
// must stay in step, each named once.
TEST_F(OptTest, TailMergingOfManyCasesKeepsBothSidesOfEveryEdge) {
    symbol* join = lab();
    symbol* y = var("y");
    std::vector<symbol*> cases;
    std::vector<ocode*> body;
    for (int i = 0; i < 6; ++i) {
        cases.push_back(lab());
        body.push_back(ocodeBZSymbol(cases.back(), 1, "t.c"));
    }
    body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
    for (int i = 0; i < 6; ++i) {
        body.push_back(L(cases[static_cast<size_t>(i)]));
        body.push_back(I(i18_MOVLW(i % 2)));  // pairs of equal cases: whole blocks merge, others share a tail
        body.push_back(I(i18_MOVWF(y, 0, 0)));
        body.push_back(I(i18_MOVWF(x_, 0, 0)));
        body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
    }
    body.push_back(L(join));
    body.push_back(I(i18_RETURN(0)));
    ocode* list = keep(func(f_, {body}));
    int32_t counter = 1;
    block* blocks = s_calculate_basic_blocks(list, &counter);
    int merges = 0;
    while (s_tail_merging(blocks, &counter)) ASSERT_LT(++merges, 50);
    EXPECT_GT(merges, 0);
    auto count = [](const blockset* set, const block* b) {
        int n = 0;
        for (; set; set = set->next) n += set->node == b;
        return n;
    };
    for (block* b = blocks; b; b = b->next) {
        for (blockset* s = b->succ; s; s = s->next) {
            EXPECT_EQ(count(b->succ, s->node), 1);
            EXPECT_EQ(count(s->node->pred, b), 1) << "block #" << b->number;
        }
        for (blockset* p = b->pred; p; p = p->next) {
            EXPECT_EQ(count(b->pred, p->node), 1);
            EXPECT_EQ(count(p->node->succ, b), 1) << "block #" << b->number;
        }
    }
    s_convert_block_branches(blocks);
    s_free_blocks(blocks);
    // The stores are left once for each value, the rest branch into them.
    int stores = 0;
    for (const std::string& line : text(list)) stores += line == "movwf y, 1";
    EXPECT_EQ(stores, 1);
}

// Tail merging passes over a pair at once when the nodes it compares first
// differ; what it takes as different must be exactly what the comparison
// reads. Three cases store into a byte and branch to the join; the first
// and the last differ as each row says, and the middle one (when there)
// stores elsewhere, so that the merge must look past it.
struct TailPairCase {
    const char* what;
    void (*change)(inst* store, symbol* other);  // applied to the last case's store
    bool between;                                // a non-matching case in the middle
    int stores;                                  // stores left
};

TEST_F(OptTest, TailMergingMergesPairsEqualInWhatTheComparisonReads) {
    const TailPairCase cases[] = {
        {"equal", [](inst*, symbol*) {}, false, 1},
        {"equal, another case between", [](inst*, symbol*) {}, true, 2},
        {"an operand slot the instruction lacks",
         [](inst* i, symbol*) {
             i->operand[2].type = LITERAL_OP;
             i->operand[2].data.literal = 7;
         },
         true, 2},
        {"the relocation of a literal operand", [](inst* i, symbol*) { i->operand[1].reloc = 3; }, false, 1},
        {"the record's inline-assembly flag", [](inst* i, symbol*) { i->from_asm = 1; }, true, 2},
        {"another byte", [](inst* i, symbol* other) { i->operand[0].data.symbol.sym = other; }, false, 2},
        {"another offset", [](inst* i, symbol*) { i->operand[0].data.symbol.offset = 1; }, true, 3},
        {"another relocation", [](inst* i, symbol*) { i->operand[0].reloc = RELOCT_LOW; }, false, 2},
        {"another access bit", [](inst* i, symbol*) { i->operand[1].data.literal = 0; }, true, 3},
    };
    for (const TailPairCase& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* join = lab();
        symbol* y = var("y");
        symbol* z = var("z");
        std::vector<symbol*> starts;
        std::vector<ocode*> body;
        const int count = c.between ? 3 : 2;
        for (int i = 0; i < count; ++i) {
            starts.push_back(lab());
            body.push_back(ocodeBZSymbol(starts.back(), 1, "t.c"));
        }
        body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
        for (int i = 0; i < count; ++i) {
            const bool middle = c.between && i == 1;
            inst* store = i18_MOVWF(middle ? z : y, 0, 0);
            if (i == count - 1) c.change(store, z);
            body.push_back(L(starts[static_cast<size_t>(i)]));
            body.push_back(I(i18_MOVLW(i)));
            body.push_back(I(store));
            body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
        }
        body.push_back(L(join));
        body.push_back(I(i18_RETURN(0)));
        ocode* list = keep(func(f_, {body}));
        int32_t counter = 1;
        block* blocks = s_calculate_basic_blocks(list, &counter);
        int rounds = 0;
        while (s_tail_merging(blocks, &counter)) ASSERT_LT(++rounds, 20);
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
        int stores = 0;
        for (const std::string& line : text(list)) stores += line.rfind("movwf", 0) == 0;
        EXPECT_EQ(stores, c.stores);
    }
}

// Block numbers show in the block dump only, but there they must stay: a
// block takes the count of leader meetings when its leader is first met,
// and a leader met again still counts.
TEST_F(OptTest, BlockNumbersCountEveryMeetingOfALeader) {
    symbol* l1 = lab();
    symbol* l2 = lab();
    symbol* y = var("y");
    ocode* list = keep(func(f_, {{I(i18_MOVLW(1)), ocodeBZSymbol(l1, 2, "t.c"), I(i18_MOVWF(x_, 0, 0)),
                                  ocodeBranchSymbol(l2, 3, "t.c"), L(l1), I(i18_MOVWF(y, 0, 0)), L(l2),
                                  I(i18_RETURN(0))}}));
    int32_t counter = 1;
    block* blocks = s_calculate_basic_blocks(list, &counter);
    std::vector<int32_t> numbers;
    for (block* b = blocks; b; b = b->next) numbers.push_back(b->number);
    // BFUNCT, the test, then, else (met as the branch's target, before the
    // fall-through), the join (met as a target, then again after the
    // branch), EFUNCT (met after the return and once more at the end).
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 4, 3, 5, 7}));
    EXPECT_EQ(counter, 9);
    s_convert_block_branches(blocks);
    s_free_blocks(blocks);
}

// The optimiser moves a function's nodes and instructions between their
// records to keep them in list order in memory; labels found through their
// symbols and branches that name their label node must follow. The same
// function made with its records taken in list order and in the reverse
// order comes out the same.
TEST_F(OptTest, OptimisedCodeDoesNotDependOnWhereTheNodesLie) {
    auto make = [&](bool reversed) {
        symbol* top = lab();
        symbol* out = lab();
        symbol* y = var(reversed ? "y2" : "y1");
        // The records are taken in the order of `order`, then linked in list order.
        std::vector<std::function<ocode*()>> makers = {
            [&] { return L(top); },
            [&] { return I(i18_opWF(MOVF, x_, 0, 1, 0)); },
            [&] { return ocodeBZSymbol(out, 2, "t.c"); },
            [&] { return I(i18_opWF(DECF, x_, 0, 1, 0)); },
            [&] { return I(i18_MOVLW(4)); },
            [&] { return I(i18_MOVWF(y, 0, 0)); },
            [&] { return ocodeBranchSymbol(top, 3, "t.c"); },
            [&] { return I(i18_MOVLW(4)); },  // dead: W is set again before any read
            [&] { return L(out); },
            [&] { return I(i18_MOVLW(5)); },
            [&] { return I(i18_MOVWF(y, 0, 0)); },
            [&] { return I(i18_RETURN(0)); },
        };
        std::vector<ocode*> nodes(makers.size());
        for (size_t k = 0; k < makers.size(); ++k) {
            const size_t i = reversed ? makers.size() - 1 - k : k;
            nodes[i] = makers[i]();
        }
        ocode* list = func(f_, {nodes});
        s_optimize_function(list);
        Lines code = text(keep(s_resolve_branches(list)));
        for (std::string& line : code)
            if (line == "movwf y2, 1") line = "movwf y1, 1";
        return code;
    };
    const Lines forward = make(false);
    EXPECT_EQ(make(true), forward);
    EXPECT_GT(forward.size(), 6u);
}

// Where the pools put a record must not change what the optimiser makes of
// a function: no pass may order anything by address. A switch whose cases
// merge their tails, with code that becomes unreachable, is optimised with
// the pools as they come, then again with every kind of record handed out
// in a scrambled order and a block record held aside, which also makes the
// end of each block list give its records back one by one.
TEST_F(OptTest, OptimisedCodeDoesNotDependOnTheOrderThePoolsHandOutRecords) {
    symbol* y = var("y");
    auto make = [&] {
        symbol* join = lab();
        std::vector<symbol*> cases;
        std::vector<ocode*> body;
        for (int i = 0; i < 12; ++i) {
            cases.push_back(lab());
            body.push_back(I(i18_MOVLW(i)));
            body.push_back(I(i18_opWF(XORWF, x_, 0, 0, 0)));
            body.push_back(ocodeBZSymbol(cases.back(), 1, "t.c"));
        }
        body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
        for (int i = 0; i < 12; ++i) {
            body.push_back(L(cases[static_cast<size_t>(i)]));
            body.push_back(I(i18_MOVLW(i % 3)));
            body.push_back(I(i18_MOVWF(y, 0, 0)));
            body.push_back(ocodeBranchSymbol(join, 1, "t.c"));
            if (i % 4 == 0) body.push_back(I(i18_MOVWF(x_, 0, 0)));  // unreachable
        }
        body.push_back(L(join));
        body.push_back(I(i18_RETURN(0)));
        ocode* list = func(f_, {body});
        s_optimize_function(list);
        return text(keep(s_resolve_branches(list)));
    };
    const Lines plain = make();

    // Takes `count` records of T and gives them back in a scrambled order.
    auto scramble = [](auto pool, size_t count) {
        std::vector<decltype(pool->take())> records;
        for (size_t i = 0; i < count; ++i) records.push_back(pool->take());
        for (size_t i = 0; i < count; ++i) std::swap(records[i], records[(i * 7919 + 13) % count]);
        for (auto* r : records) pool->give(r);
    };
    scramble(&record_pool_of<ocode>(), 500);
    scramble(&record_pool_of<inst>(), 300);
    scramble(&record_pool_of<block>(), 200);
    scramble(&record_pool_of<blockset>(), 400);
    block* aside = block_create();
    const Lines scrambled = make();
    block_release(aside);

    EXPECT_EQ(scrambled, plain);
    EXPECT_GT(plain.size(), 20u);
}

TEST_F(OptTest, StraighteningPullsASingleUseBlockIntoItsBranch) {
    symbol* t = lab();
    symbol* u = lab();
    symbol* y = var("y");
    // B: MOVLW 1; BRA T  ...  U: RETURN  ...  T: MOVWF x; BRA U
    ocode* list = func(f_, {{I(i18_MOVLW(1)), ocodeBranchSymbol(t, 1, "t.c"), L(u), I(i18_MOVWF(y, 0, 0)),
                             I(i18_RETURN(0)), L(t), I(i18_MOVWF(x_, 0, 0)), ocodeBranchSymbol(u, 1, "t.c")}});
    s_optimize_function(list);
    list = keep(s_resolve_branches(list));
    EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "movlw 1", "movwf x, 1", "movwf y, 1", "return 0", "OC_EFUNCT: f"}));
}

TEST_F(OptTest, ConditionalBranchOverABranchIsInverted) {
    symbol* l1 = lab();
    symbol* l2 = lab();
    symbol* y = var("y");
    ocode* list = func(f_, {{I(i18_MOVLW(0)), ocodeBZSymbol(l1, 1, "t.c"), ocodeBranchSymbol(l2, 1, "t.c"), L(l1),
                             I(i18_MOVWF(y, 0, 0)), L(l2), I(i18_MOVWF(x_, 0, 0)), I(i18_RETURN(0))}});
    s_optimize_function(list);
    list = keep(s_resolve_branches(list));
    EXPECT_EQ(text(list),
              (Lines{"OC_BFUNCT: f", "movlw 0", "bnz 1", "movwf y, 1", "movwf x, 1", "return 0", "OC_EFUNCT: f"}));
}

TEST_F(OptTest, StraighteningIntoABlockEndingWithAConditionalBranch) {
    symbol* t = lab();
    symbol* u = lab();
    symbol* y = var("y");
    // B: MOVLW 1; BRA T   U: MOVWF y; RETURN   T: MOVWF x; BZ U   F: RETLW 5
    ocode* list = func(f_, {{I(i18_MOVLW(1)), ocodeBranchSymbol(t, 1, "t.c"), L(u), I(i18_MOVWF(y, 0, 0)),
                             I(i18_RETURN(0)), L(t), I(i18_MOVWF(x_, 0, 0)), ocodeBZSymbol(u, 1, "t.c"),
                             I(i18_RETLW(5))}});
    s_optimize_function(list);
    list = keep(s_resolve_branches(list));
    // T's code moves up behind B; its fall-through to F becomes a branch,
    // and the BZ over that branch is inverted, so U now follows directly.
    EXPECT_EQ(text(list), (Lines{"OC_BFUNCT: f", "movlw 1", "movwf x, 1", "bnz 2", "movwf y, 1", "return 0",
                                 "retlw 5", "OC_EFUNCT: f"}));
}

// ---- The driver -------------------------------------------------------------

class DriverTest : public OptTest {
protected:
    void TearDown() override {
        global_optimize_flag = 1;
        dump_assembly_level_basic_blocks = 0;
        for (void* e = list_first(master_symbol_list); e; e = list_next(e)) {
            symbol* s = *static_cast<symbol**>(e);
            if (s->kind == SECTION_ENTRY && s->data.var.section->kind == SCN_CODE) {
                objFree(s->data.var.section->code);
                s->data.var.section->code = nullptr;
            }
        }
        OptTest::TearDown();
    }
};

TEST_F(DriverTest, VarlocateIsAppliedEarliestFirstAndWarnsOnUnknownNames) {
    symbol* y = var("y");
    const char* copy = opt_varlocate_bank("x", 2);  // the earliest pragma of a kind wins
    EXPECT_STREQ(copy, "x");
    opt_varlocate_bank("x", 5);
    opt_varlocate_section("x", ".mine");
    opt_varlocate_section("nothere", ".mine");
    opt_varlocate_section("y", ".other");
    ::testing::internal::CaptureStdout();
    optimize_assembly();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: symbol 'nothere' unknown in varlocate"), std::string::npos) << out;
    EXPECT_EQ(x_->placement, SYM_HAS_BANK | SYM_HAS_SECTION);
    EXPECT_EQ(x_->bank_number, 2);
    EXPECT_STREQ(x_->section_name, ".mine");
    EXPECT_EQ(y->placement, SYM_HAS_SECTION);
    EXPECT_STREQ(y->section_name, ".other");
}

TEST_F(DriverTest, RegisterReferencesAreNormalised) {
    section* code = sym_get_default_code_section();
    ocode* list = func(f_, {{I(i18_MOVWF(FSR0Hsym, 0, 0)), I(i18_MOVFF(PRODHsym, 0)),
                             I(i18_MOVFF2(PRODHsym, 0, TBLPTRUsym, 0)), I(i18_opWF(MOVF, POSTDEC0sym, 2, 0, 0)),
                             ocodeBTFBSLiteral(FSR1sym, 1, 0, 0, 2, 1, "t.c"), I(i18_NOP()),
                             I(i18_BANKSEL(FSR2Hsym, 0)), I(i18_RETURN(0))}});
    code->code = list;
    global_optimize_flag = 0;
    optimize_assembly();
    EXPECT_EQ(text(code->code), (Lines{"OC_BFUNCT: f", "movwf FSR0L + 1, 0", "movff PRODL + 1", "word2 TBLPTRL + 2",
                                       "movf INDF0, 0, 0", "btfss FSR1L + 1, 0, 0", "nop", "movlb high( FSR2L + 1 )",
                                       "return 0", "OC_EFUNCT: f"}));
}

TEST_F(DriverTest, WithoutOptimisationMarkersStayAndBranchesAreStillResolved) {
    section* code = sym_get_default_code_section();
    symbol* l = lab();
    code->code = func(f_, {{ocodePushTemps(1, "t.c"), ocodeBranchSymbol(l, 1, "t.c"), I(i18_MOVWF(x_, 0, 0)), L(l),
                            ocodePopTemps(1, "t.c"), I(i18_RETURN(0))}});
    global_optimize_flag = 0;
    optimize_assembly();
    EXPECT_EQ(text(code->code), (Lines{"OC_BFUNCT: f", "<push temps>", "bra 1", "movwf x, 1", "<pop temps>",
                                       "return 0", "OC_EFUNCT: f"}));
}

TEST_F(DriverTest, OptimisedSectionAndTheBlockDump) {
    section* code = sym_get_default_code_section();
    symbol* g = function("g", 0);
    g->flags |= SYM_HAS_ASM;
    symbol* l = lab();
    symbol* m = lab();
    inst* asm_bra = i18_BRA(0);
    asm_bra->from_asm = 1;
    code->code = objAppend(
        func(f_, {{ocodePushTemps(1, "t.c"), ocodeBranchSymbol(l, 1, "t.c"), I(i18_MOVWF(x_, 0, 0)), L(l),
                   ocodePopTemps(1, "t.c"), I(i18_RETURN(0))}}),
        func(g, {{L(m), I(asm_bra), ocodeBranchSymbol(m, 1, "t.c"), I(i18_MOVWF(x_, 0, 0)), I(i18_RETURN(0))}}));
    dump_assembly_level_basic_blocks = 1;
    ::testing::internal::CaptureStdout();
    optimize_assembly();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\n\n++++++++++ Dump of assembly level basic blocks\n\nBLOCK #1:\n", 0), 0u) << out;
    EXPECT_NE(out.find("\n++++++++++ end of assembly level basic block dump\n"), std::string::npos);
    // f loses its dead store and its markers; g, with in-line assembly, keeps
    // its code, its unreachable store and its named label.
    Lines t = text(code->code);
    EXPECT_EQ(t, (Lines{"OC_BFUNCT: f", "return 0", "OC_EFUNCT: f", "OC_BFUNCT: g", "OC_LABEL: " + name(m), "bra 0",
                        "bra -2", "movwf x, 1", "return 0", "OC_EFUNCT: g"}));
}

}  // namespace

namespace {

// A pass's arrays come back empty with the room its last call grew them
// to, until the section's end gives it back; a pass that takes them while
// they are in use is an internal error, not two calls sharing one array.
TEST(KeptArrays, KeepRoomUntilReleasedAndRefuseASecondLease) {
    struct work {
        std::vector<int> v;
        void clear() { v.clear(); }
    };
    kept_arrays<work> kept;
    {
        kept_arrays<work>::lease w(kept);
        w->v.assign(1000, 7);
    }
    {
        kept_arrays<work>::lease w(kept);
        EXPECT_TRUE(w->v.empty());
        EXPECT_GE(w->v.capacity(), 1000u);
        EXPECT_DEATH(kept_arrays<work>::lease again(kept), "Internal compiler error");
    }
    opt_release_kept_arrays();
    kept_arrays<work>::lease w(kept);
    EXPECT_EQ(w->v.capacity(), 0u);
}

// A rewrite settles when its step reports no change; one that keeps changing
// past the bound is an internal error naming the pass, not a hang.
TEST(OptUntilSettled, CountsRoundsAndStopsARewriteThatNeverEnds) {
    int left = 3;
    EXPECT_TRUE(opt_until_settled("tail merging", 3, [&] { return left-- > 0; }));
    EXPECT_FALSE(opt_until_settled("tail merging", 3, [] { return false; }));
    EXPECT_DEATH(opt_until_settled("code straightening", 50, [] { return true; }),
                 "optimisation pass 'code straightening' does not come to an end");
}

}  // namespace
