// The optimiser's local passes on hand-built code lists: the peephole
// patterns, the post-abstraction peephole, bank selections with W tracking,
// copy propagation and redundant-store removal. Straight-line lists are
// also run on the core model before and after a pass.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/back/driver_view.h"
#include "compiler/back/opt18.h"
#include "compiler/back/opt18_local.h"
#include "compiler/back/tests/seq_test_util.h"

namespace {

using Body = std::vector<ocode*>;
using Pass = std::function<void(block*)>;

// Fixture with a fixed cast of symbols and short builders for instruction nodes. A test lists
// nodes in a Body, func() links them between the function markers, optimise() runs a pass over the
// resulting blocks, and after() turns the list back into text for comparison. The builders are
// static because they touch no fixture state, while the symbols and sim_ are set up afresh for
// each test.
class LocalPassTest : public SeqTest {
protected:
    void SetUp() override {
        SeqTest::SetUp();
        f_ = function("f", 0);
        g_ = function("g", 0);
        // Near variables are addressed with access bit 0 and need no bank selection. x_ and y_ do
        // need one, so a pass may turn a two-word MOVFF into MOVF or MOVWF freely for a_, but for
        // x_ only once the bank is known to be selected.
        a_ = var("a", NEAR_RANGE);
        b_ = var("b", NEAR_RANGE);
        c_ = var("c", NEAR_RANGE);
        x_ = var("x");  // banked
        y_ = var("y");
        v_ = var("v", NEAR_RANGE);
        // Volatile accesses must stay as written, so v_ serves as the counterexample wherever a
        // pass would otherwise drop or redirect a read or a store.
        v_->data.var.type->qualifiers |= TQ_VOLATILE;
        sim_->place(a_, 0x30);
        sim_->place(b_, 0x31);
        sim_->place(c_, 0x32);
        sim_->place(v_, 0x33);
        // 0x240 and 0x241 both lie in bank 2 (address divided by 256), so the simulated addresses
        // agree with the claim made below that x_ and y_ share a section. With the two in
        // different banks, a dropped second BANKSEL would change the computed result.
        sim_->place(x_, 0x240);
        sim_->place(y_, 0x241);
        for (symbol* s : {x_, y_}) {
            s->placement |= SYM_HAS_SECTION;
            // The cast is there because the field is a plain char*. The string is a literal, so
            // nothing may write to it or release it.
            s->section_name = const_cast<char*>(".udata_t.o");
        }
    }
    // Both switches are globals that some tests clear. They are set again here so that a test
    // which cleared one does not change what the next test sees.
    void TearDown() override {
        do_banking_optimizations = 1;
        do_wreg_tracking = 1;
        SeqTest::TearDown();
    }

    static ocode* I(inst* i) { return ocodeInst(i, 1, "t.c"); }
    static ocode* L(symbol* s) { return ocodeLabel(s, 1, "t.c"); }
    static symbol* lab() { return sym_temp_label(1, "t.c"); }
    // MOVFF takes two program words and therefore two list nodes. The second node holds the
    // destination and prints as "word2 ...", which is why one movff() gives two expected lines.
    // lfsr() and call() are built the same way.
    static ocode* movff(symbol* s, symbol* d) { return objAppend(I(i18_MOVFF(s, 0)), I(i18_MOVFF2(s, 0, d, 0))); }
    static ocode* lfsr(int n, symbol* s) { return objAppend(I(i18_LFSR(s, 0, n)), I(i18_LFSR2(s, 0))); }
    static ocode* call(symbol* s, int fast) { return objAppend(I(i18_CALL(s, 0, fast)), I(i18_CALL2(s, 0, fast))); }
    // d selects the destination: 0 loads W, 1 writes the value back to the register and so changes
    // only the flags. The final 0 is the access bit; banked reads in the tests spell out i18_opWF
    // with a 1 there.
    static ocode* movf(symbol* s, int d = 0) { return I(i18_opWF(MOVF, s, 0, d, 0)); }
    static ocode* movwf(symbol* s) { return I(i18_MOVWF(s, 0, 0)); }
    static ocode* branch(int kind, symbol* l) {
        ocode* n = ocodeBranchSymbol(l, 1, "t.c");
        // The node is created as a generic branch and then given the wanted kind, so one builder
        // covers OC_BZ, OC_BN, OC_BC and the unconditional OC_BRANCH.
        n->type = kind;
        return n;
    }
    // BTFSC on bit 0 passes over the following instruction when that bit is clear, so the
    // instruction after a skip() may or may not be executed.
    static ocode* skip(symbol* s) { return I(i18_BTFSC(s, 0, 0)); }

    // Links the nodes of body in place, without copying them. A Body can therefore go into one
    // list only; tests that need the same code twice keep a lambda that builds new nodes on each
    // call.
    ocode* func(const Body& body) {
        ocode* l = ocodeBFunct(f_, 1, "t.c");
        for (ocode* n : body) l = objAppend(l, n);
        return objAppend(l, ocodeEFunct(f_, 9, "t.c"));
    }

    // Runs a pass over the blocks of f with `body` and gives the list back,
    // kept for release.
    ocode* optimise(const Body& body, const Pass& pass) {
        // keep() comes before the pass runs. The list head is the OC_BFUNCT marker, in front of
        // the body, so the returned pointer still leads to the list after body instructions have
        // been removed or replaced.
        ocode* list = keep(func(body));
        int32_t counter = 1;
        block* blocks = s_calculate_basic_blocks(list, &counter);
        pass(blocks);
        // The blocks are turned back into a plain list before they are freed; the text and the
        // simulator runs work on that list, not on the blocks.
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
        return list;
    }
    // The body's lines after the pass, without the function markers and
    // labels, pseudo branches by kind only.
    Lines after(const Body& body, const Pass& pass) {
        Lines t = text(optimise(body, pass));
        Lines out;
        // Starting at 1 and stopping one short drops the two function markers, and the form i + 1
        // < size also copes with an empty list. Labels and branch targets have generated names, so
        // "OC_BZ ..." is cut at its first space to leave "OC_BZ".
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i].rfind("OC_LABEL", 0) == 0) continue;
            out.push_back(t[i].rfind("OC_", 0) == 0 ? t[i].substr(0, t[i].find(' ')) : t[i]);
        }
        return out;
    }

    // The peephole works on one block at a time, so the loop is here; the three passes below take
    // the first block and are called once.
    static void peephole(block* first) {
        for (block* b = first; b; b = b->next) opt_peephole_block(b);
    }
    static void banking(block* first) { opt_banking(first); }
    static void copies(block* first) { opt_copy_propagation(first); }
    static void stores(block* first) { opt_redundant_store_elimination(first); }

    symbol *f_ = nullptr, *g_ = nullptr, *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *x_ = nullptr, *y_ = nullptr,
           *v_ = nullptr;
};

// ---- Peephole ---------------------------------------------------------------

TEST_F(LocalPassTest, PeepholePatterns) {
    symbol* l = lab();
    struct Case {
        const char* what;
        Body body;
        Lines expected;
    };
    // The rewrites must keep side effects. Copying POSTINC0 to itself moves the pointer, and a
    // fast return restores W from its shadow register, which RETLW cannot do. In the last case the
    // label starts a new block: a taken BZ reaches the RETURN without loading 7, so merging the
    // two would give that path a wrong W.
    const std::vector<Case> cases = {
        {"MOVFF near,WREG becomes MOVF", {movff(a_, WREGsym), movwf(b_)}, {"movf a, 0, 0", "movwf b, 0"}},
        {"MOVFF banked,WREG stays", {movff(x_, WREGsym)}, {"movff x", "word2 WREG"}},
        {"MOVFF WREG,near becomes MOVWF", {movff(WREGsym, a_)}, {"movwf a, 0"}},
        {"MOVFF WREG,banked stays", {movff(WREGsym, x_)}, {"movff WREG", "word2 x"}},
        {"MOVFF x,x goes", {movwf(a_), movff(b_, b_), movwf(c_)}, {"movwf a, 0", "movwf c, 0"}},
        {"MOVFF of a volatile to itself stays", {movwf(a_), movff(v_, v_)}, {"movwf a, 0", "movff v", "word2 v"}},
        {"MOVFF POSTINC0 to itself stays",
         {movwf(a_), movff(POSTINC0sym, POSTINC0sym)},
         {"movwf a, 0", "movff POSTINC0", "word2 POSTINC0"}},
        {"MOVLW k; RETURN 0 becomes RETLW", {movwf(a_), I(i18_MOVLW(7)), I(i18_RETURN(0))}, {"movwf a, 0", "retlw 7"}},
        {"a fast return stays", {I(i18_MOVLW(7)), I(i18_RETURN(1))}, {"movlw 7", "return 1"}},
        {"MOVLW and RETURN in two blocks stay",
         {branch(OC_BZ, l), I(i18_MOVLW(7)), L(l), I(i18_RETURN(0))},
         {"OC_BZ", "movlw 7", "return 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(after(c.body, peephole), c.expected);
    }
}

// MOVF sets Z and N, MOVFF does not: the rewrite waits for a branch on Z or
// N to have its flags set by something else first.
TEST_F(LocalPassTest, MovffToWStaysWhereTheFlagsAreStillRead) {
    symbol* l = lab();
    struct Case {
        const char* what;
        std::function<Body()> body;
        // Searched for anywhere in the result, not just at its head: in the first case the DECF
        // stands in front of the MOVFF. "movff a" means the copy was kept, "movf a, 0, 0" that it
        // was rewritten.
        std::string first;
    };
    // In the first case BZ must see whether the DECF gave zero, and a MOVF in between would
    // replace that with whether a_ is zero. An instruction that sets just one of the two flags
    // does not help a reader of the other: CLRF settles Z, but BN still reads N. In the STATUS
    // case, bit 2 is Z.
    const std::vector<Case> cases = {
        {"BZ reads Z",
         [&] { return Body{I(i18_opWF(DECF, b_, 0, 1, 0)), movff(a_, WREGsym), branch(OC_BZ, l), L(l)}; },
         "movff a"},
        {"BN reads N", [&] { return Body{movff(a_, WREGsym), movwf(c_), branch(OC_BN, l), L(l)}; }, "movff a"},
        {"a bit test of STATUS reads it",
         [&] { return Body{movff(a_, WREGsym), I(i18_BTFSC(STATUSsym, 0, 2))}; },
         "movff a"},
        {"DECF sets both first",
         [&] { return Body{movff(a_, WREGsym), I(i18_opWF(DECF, b_, 0, 1, 0)), branch(OC_BZ, l), L(l)}; },
         "movf a, 0, 0"},
        {"BC reads only C", [&] { return Body{movff(a_, WREGsym), branch(OC_BC, l), L(l)}; }, "movf a, 0, 0"},
        {"CLRF sets only Z",
         [&] { return Body{movff(a_, WREGsym), I(i18_CLRF(c_, 0, 0)), branch(OC_BN, l), L(l)}; },
         "movff a"},
        {"RETFIE hands the flags back", [&] { return Body{movff(a_, WREGsym), I(i18_RETFIE(0))}; }, "movff a"},
        {"a fast RETFIE restores them", [&] { return Body{movff(a_, WREGsym), I(i18_RETFIE(1))}; }, "movf a, 0, 0"},
        {"a return does not", [&] { return Body{movff(a_, WREGsym), I(i18_RETURN(0))}; }, "movf a, 0, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines t = after(c.body(), peephole);
        EXPECT_NE(std::find(t.begin(), t.end(), c.first), t.end()) << ::testing::PrintToString(t);
    }
    // The branch may lie in a later block, reached by falling through.
    symbol* m = lab();
    // The label m ends the MOVFF's block with no reader of the flags in it. The BZ that reads Z
    // stands in the following block, so looking at the MOVFF's own block is not enough.
    Lines t = after({movff(a_, WREGsym), L(m), branch(OC_BZ, l), L(l), branch(OC_BRANCH, m)}, peephole);
    EXPECT_EQ(t[0], "movff a");
}

// A skip passes over exactly the next instruction: removing that one would
// make it pass over the one after.
TEST_F(LocalPassTest, NothingASkipGuardsIsRemoved) {
    // With bit 0 of c_ clear, the self-copy is skipped and the MOVWF runs. Were the copy removed,
    // the same BTFSC would skip the MOVWF and c_ would keep its old value.
    EXPECT_EQ(after({movwf(a_), skip(c_), movff(b_, b_), movwf(c_)}, peephole),
              (Lines{"movwf a, 0", "btfsc c, 0, 0", "movff b", "word2 b", "movwf c, 0"}));
    // When the MOVLW is skipped, the RETURN still has to run. Merged into RETLW 1, the return
    // itself would be skipped and execution would run past the end of the function.
    EXPECT_EQ(after({movwf(a_), skip(c_), I(i18_MOVLW(1)), I(i18_RETURN(0))}, peephole),
              (Lines{"movwf a, 0", "btfsc c, 0, 0", "movlw 1", "return 0"}));
    // W already holds 3, so the second MOVLW looks redundant by value. It stays because the skip
    // would otherwise guard the store to b_.
    EXPECT_EQ(after({I(i18_MOVLW(3)), movwf(a_), skip(c_), I(i18_MOVLW(3)), movwf(b_)}, stores),
              (Lines{"movlw 3", "movwf a, 0", "btfsc c, 0, 0", "movlw 3", "movwf b, 0"}));
    EXPECT_EQ(after({I(i18_MOVLW(3)), movwf(a_), skip(c_), I(i18_MOVLW(3)), movwf(b_)}, banking),
              (Lines{"movlw 3", "movwf a, 0", "btfsc c, 0, 0", "movlw 3", "movwf b, 0"}));
    // What a skipped instruction would load is not known afterwards.
    EXPECT_EQ(after({I(i18_MOVLW(3)), skip(c_), I(i18_MOVLW(4)), movwf(a_), I(i18_MOVLW(4))}, stores),
              (Lines{"movlw 3", "btfsc c, 0, 0", "movlw 4", "movwf a, 0", "movlw 4"}));
    // After the skip W is 3 or 4, depending on c_. The final MOVLW 4 is needed on the path where
    // the guarded one did not run.
    EXPECT_EQ(after({I(i18_MOVLW(3)), skip(c_), I(i18_MOVLW(4)), movwf(a_), I(i18_MOVLW(4))}, banking),
              (Lines{"movlw 3", "btfsc c, 0, 0", "movlw 4", "movwf a, 0", "movlw 4"}));
}

// The BZ and the label enclose the self-copy, making it a block with no other node. In
// PeepholePatterns the same copy is removed because its block keeps the stores around it. Index 1
// is the line after "OC_BZ".
TEST_F(LocalPassTest, MovffToItselfStaysWhenItIsTheWholeBlock) {
    symbol* l = lab();
    Lines t = after({branch(OC_BZ, l), movff(b_, b_), L(l), movwf(a_)}, peephole);
    EXPECT_EQ(t[1], "movff b");
}

// ---- CALL + RETURN after procedural abstraction ----------------------------

TEST_F(LocalPassTest, CallFollowedByReturnBecomesGoto) {
    symbol* l = lab();
    struct Case {
        const char* what;
        Body body;
        bool rewritten;
    };
    // The rewrite lets g return straight to f's caller. A fast call or return also uses the shadow
    // registers, which GOTO does not. A label before the RETURN means other paths may arrive there
    // and still need it. After a skip, the path that passes over the CALL must reach the RETURN,
    // so both stay.
    const std::vector<Case> cases = {
        {"plain", {movwf(a_), call(g_, 0), I(i18_RETURN(0))}, true},
        {"fast call", {movwf(a_), call(g_, 1), I(i18_RETURN(0))}, false},
        {"fast return", {movwf(a_), call(g_, 0), I(i18_RETURN(1))}, false},
        {"label before the RETURN", {movwf(a_), call(g_, 0), L(l), I(i18_RETURN(0))}, false},
        {"skip before the CALL", {skip(a_), call(g_, 0), I(i18_RETURN(0))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ocode* list = keep(func(c.body));
        // This pass takes the linked list itself rather than blocks, hence func() without
        // optimise().
        opt_post_abstraction_peephole(list);
        Lines t = text(list);
        if (c.rewritten) {
            EXPECT_EQ(t, (Lines{"OC_BFUNCT: f", "movwf a, 0", "goto g", "word2 g", "OC_EFUNCT: f"}));
            // From the head marker, the first next is the MOVWF and the second the GOTO. The
            // mnemonic alone is not enough: the relocation must change with it, and the operand
            // that held CALL's fast flag must be gone. The second word keeps the CALL's
            // relocation.
            const inst* go = list->next->next->data.inst.ins;
            EXPECT_EQ(go->operand[0].reloc, RELOCT_GOTO);
            EXPECT_EQ(go->operand[1].type, NO_OP);
            EXPECT_EQ(list->next->next->next->data.inst.ins->operand[0].reloc, RELOCT_CALL2);
        } else {
            auto is_call = [](const std::string& s) { return s.rfind("call g", 0) == 0; };
            EXPECT_TRUE(std::any_of(t.begin(), t.end(), is_call));
            // The last line is the closing marker, so the one before it must still be the return.
            EXPECT_EQ(t[t.size() - 2].rfind("return", 0), 0u);
        }
    }
}

// ---- Bank selections and W ---------------------------------------------------

// c = t & 0x0F; c = c | b; on banked bytes: the second selection of c's
// bank goes with -On+ and stays with -On-.
TEST_F(LocalPassTest, SecondSelectionOfTheSameBankGoesWithOnPlusOnly) {
    // Run once with each setting, so it has to build fresh nodes each time. With the switch on,
    // the BANKSEL of x_ serves the accesses to y_ as well and both selections of y_ go; with it
    // off, both are left in place.
    auto body = [&] {
        return Body{I(i18_BANKSEL(x_, 0)), I(i18_opWF(MOVF, x_, 0, 0, 1)), I(i18_ANDLW(0x0F)), I(i18_BANKSEL(y_, 0)),
                    I(i18_MOVWF(y_, 0, 1)), I(i18_BANKSEL(y_, 0)), I(i18_opWF(IORWF, y_, 0, 1, 1))};
    };
    Lines t = after(body(), banking);
    EXPECT_EQ(std::count(t.begin(), t.end(), "movlb high( x )"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "movlb high( y )"), 0) << "y shares x's section, so x's bank";
    do_banking_optimizations = 0;
    t = after(body(), banking);
    EXPECT_EQ(std::count(t.begin(), t.end(), "movlb high( y )"), 2);
}

TEST_F(LocalPassTest, BankingEdgeCases) {
    symbol* l = lab();
    symbol* m = lab();
    struct Case {
        const char* what;
        std::function<Body()> body;
        Lines expected;
    };
    // Knowledge at a block's entry must hold on each way in. When the BZ and the fall-through both
    // bring bank 2, the MOVLB 2 after the label goes; when they bring 2 and 3, it stays. Constants
    // are followed through literal operations: 0x30 | 0x05 is 0x35, so a MOVLW 0x35 goes. PLUSWn
    // addresses FSRn plus W, which for W = 0 is the same byte as INDFn. Expected text prints
    // literals in decimal, so 0x30 appears as 48.
    const std::vector<Case> cases = {
        {"MOVLB of the selected bank goes",
         [&] { return Body{I(i18_MOVLB(2)), movwf(a_), I(i18_MOVLB(2))}; },
         {"movlb 2", "movwf a, 0"}},
        {"a MOVLB that is its block's only node stays",
         [&] { return Body{I(i18_MOVLB(2)), branch(OC_BZ, l), I(i18_MOVLB(2)), L(l), movwf(a_)}; },
         {"movlb 2", "OC_BZ", "movlb 2", "movwf a, 0"}},
        {"knowledge flows into the next block",
         [&] { return Body{I(i18_MOVLB(2)), branch(OC_BZ, l), movwf(a_), L(l), I(i18_MOVLB(2)), movwf(b_)}; },
         {"movlb 2", "OC_BZ", "movwf a, 0", "movwf b, 0"}},
        {"predecessors with different banks",
         [&] { return Body{I(i18_MOVLB(2)), branch(OC_BZ, l), I(i18_MOVLB(3)), L(l), I(i18_MOVLB(2)), movwf(b_)}; },
         {"movlb 2", "OC_BZ", "movlb 3", "movlb 2", "movwf b, 0"}},
        {"a call forgets the bank and W",
         [&] { return Body{I(i18_MOVLB(2)), I(i18_MOVLW(1)), call(g_, 0), I(i18_MOVLB(2)), I(i18_MOVLW(1))}; },
         {"movlb 2", "movlw 1", "call g, 0", "word2 g", "movlb 2", "movlw 1"}},
        {"MOVLW of the value W holds goes",
         [&] { return Body{I(i18_MOVLW(5)), movwf(a_), I(i18_MOVLW(5))}; },
         {"movlw 5", "movwf a, 0"}},
        {"W tracked through IORLW",
         [&] { return Body{I(i18_MOVLW(0x30)), I(i18_IORLW(0x05)), movwf(a_), I(i18_MOVLW(0x35))}; },
         {"movlw 48", "iorlw 5", "movwf a, 0"}},
        {"0xFF + 1 is 0x100, which no MOVLW loads",
         [&] { return Body{I(i18_MOVLW(0xFF)), I(i18_ADDLW(1)), movwf(a_), I(i18_MOVLW(0))}; },
         {"movlw 255", "addlw 1", "movwf a, 0", "movlw 0"}},
        {"a write to W forgets it",
         [&] { return Body{I(i18_MOVLW(5)), movf(a_), I(i18_MOVLW(5))}; },
         {"movlw 5", "movf a, 0, 0", "movlw 5"}},
        {"W known 0 turns PLUSW into INDF",
         [&] { return Body{I(i18_MOVLW(0)), I(i18_opWF(INCF, PLUSW2sym, 0, 1, 0)), I(i18_MOVWF(PLUSW0sym, 0, 0))}; },
         {"movlw 0", "incf INDF2, 1, 0", "movwf INDF0, 0"}},
        {"a loop back edge with another bank keeps the selection",
         [&] {
             // The label is entered from above with bank 1 and from the closing branch with bank
             // 2. Judged by the first entry alone, the second MOVLB 1 would look redundant, and
             // from the second iteration on a_ would be stored with bank 2 selected.
             return Body{I(i18_MOVLB(1)), L(l), I(i18_MOVLB(1)), movwf(a_), I(i18_MOVLB(2)), movwf(b_),
                         branch(OC_BRANCH, l)};
         },
         {"movlb 1", "movlb 1", "movwf a, 0", "movlb 2", "movwf b, 0", "OC_BRANCH"}},
        // The one-MOVLW block is entered with W = 7 and leaves with 4, as
        // the other way into the join does.
        {"a one-MOVLW block passes its own value on",
         [&] {
             // The BZ carries 4 to l, and the fall-through block arrives with 7 but loads 4.
             // Passing on its entry value would make the join see 4 and 7 and keep the MOVLW 4
             // after the label. The block's own MOVLW 4 stays, since W is 7 there.
             return Body{I(i18_MOVLW(4)), branch(OC_BZ, l), I(i18_MOVLW(7)), branch(OC_BC, m), I(i18_MOVLW(4)),
                         L(l), I(i18_MOVLW(4)), movwf(a_), L(m), movwf(b_)};
         },
         {"movlw 4", "OC_BZ", "movlw 7", "OC_BC", "movlw 4", "movwf a, 0", "movwf b, 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(after(c.body(), banking), c.expected);
    }
}

TEST_F(LocalPassTest, TrackingSwitches) {
    auto body = [&] { return Body{I(i18_MOVLW(5)), movwf(a_), I(i18_MOVLW(5)), I(i18_MOVLB(2)), I(i18_MOVLB(2))}; };
    // Each switch must stop its own kind of removal and leave the other working: without W
    // tracking the second MOVLW 5 stays while the second MOVLB 2 goes, and below it is the other
    // way round.
    do_wreg_tracking = 0;
    EXPECT_EQ(after(body(), banking), (Lines{"movlw 5", "movwf a, 0", "movlw 5", "movlb 2"}));
    do_wreg_tracking = 1;
    do_banking_optimizations = 0;
    EXPECT_EQ(after(body(), banking), (Lines{"movlw 5", "movwf a, 0", "movlb 2", "movlb 2"}));
}

TEST_F(LocalPassTest, MovffBecomesOneWordWhereTheBankIsSelected) {
    // Selecting x_'s bank also selects y_'s through the shared section, so both copies shrink to
    // one word with access bit 1. The intervening store to a_ uses access bit 0 and leaves the
    // selection alone.
    EXPECT_EQ(after({I(i18_BANKSEL(x_, 0)), movff(y_, WREGsym), movwf(a_), movff(WREGsym, x_)}, banking),
              (Lines{"movlb high( x )", "movf y, 0, 1", "movwf a, 0", "movwf x, 1"}));
    // Without the selection both stay.
    EXPECT_EQ(after({movff(y_, WREGsym), movwf(a_)}, banking), (Lines{"movff y", "word2 WREG", "movwf a, 0"}));
}

// A bank_state says what kind of thing is known about the selected bank, and the check compares
// the symbol with just that. For names such as "#f:a", the part before the colon must match as a
// whole: "#f:b" counts as the same bank as "#f:a", while "#fg:c" does not although it also begins
// with "#f".
TEST_F(LocalPassTest, SymbolsInTheSelectedBank) {
    auto named = [&](const char* n) {
        symbol* s = var(n);
        return s;
    };
    symbol* fa = named("#f:a");
    symbol* fb = named("#f:b");
    symbol* fg = named("#fg:c");
    symbol* banked = named("k");
    banked->placement |= SYM_HAS_BANK;
    banked->bank_number = 3;
    bank_state by_frame{BANK_KNOWS_SYM, fa, nullptr, 0};
    EXPECT_TRUE(s_is_sym_in_bank(fa, &by_frame));
    EXPECT_TRUE(s_is_sym_in_bank(fb, &by_frame));
    EXPECT_FALSE(s_is_sym_in_bank(fg, &by_frame)) << "\"#f\" is not the frame of \"#fg\"";
    bank_state by_section{BANK_KNOWS_SECTION, nullptr, ".udata_t.o", 0};
    EXPECT_TRUE(s_is_sym_in_bank(y_, &by_section));
    // k has a bank number but was given no section, so knowing the section says nothing about it.
    // The last check is the mirror case: x_ was given a section here, not bank 3.
    EXPECT_FALSE(s_is_sym_in_bank(banked, &by_section));
    bank_state by_number{BANK_KNOWS_NUMBER, nullptr, nullptr, 3};
    EXPECT_TRUE(s_is_sym_in_bank(banked, &by_number));
    EXPECT_FALSE(s_is_sym_in_bank(x_, &by_number));
}

TEST_F(LocalPassTest, InstructionsThatWriteW) {
    struct Case {
        inst* ins;
        bool writes;
    };
    // The destination bit is not the whole answer. INCF with destination 1 still writes W when its
    // register is WREG, and so does a CLRF of WREG. For MOVFF it is the second word that names the
    // destination, so that node is the one tested. MULLW leaves its result in PRODH:PRODL.
    const std::vector<Case> cases = {
        {i18_opWF(ADDWF, a_, 0, 0, 0), true},  {i18_opWF(ADDWF, a_, 0, 1, 0), false},
        {i18_opWF(INCF, WREGsym, 0, 1, 0), true}, {i18_CLRF(WREGsym, 0, 0), true},
        {i18_CLRF(a_, 0, 0), false},            {i18_MOVLW(1), true},
        {i18_RETLW(1), true},                   {i18_MOVFF2(a_, 0, WREGsym, 0), true},
        {i18_MOVWF(a_, 0, 0), false},           {i18_MULLW(3), false},
    };
    for (const Case& c : cases) {
        ocode* n = keep(I(c.ins));
        EXPECT_EQ(s_does_clobber_w(n) != 0, c.writes) << inst_print(c.ins);
    }
}

// ---- Copy propagation -------------------------------------------------------

TEST_F(LocalPassTest, CopyPropagation) {
    struct Case {
        const char* what;
        Body body;
        Lines expected;
    };
    // The pass redirects reads and removes nothing: after x to y and y to a, the second copy reads
    // x, but the store to y stays. A copy ends when either side may have changed. A store through
    // POSTINC0 may hit an unknown address, while one through PLUSW2 is taken as a stack slot apart
    // from named variables. POSTINC2 also moves FSR2, so b_ no longer equals FSR2L, yet c_ still
    // equals a_.
    const std::vector<Case> cases = {
        {"a chain of MOVFF", {movff(x_, y_), movff(y_, a_)}, {"movff x", "word2 y", "movff x", "word2 a"}},
        {"MOVF reads a near source", {movff(a_, y_), movf(y_)}, {"movff a", "word2 y", "movf a, 0, 0"}},
        {"MOVF keeps a banked source", {movff(x_, y_), I(i18_opWF(MOVF, y_, 0, 0, 1))},
         {"movff x", "word2 y", "movf y, 0, 1"}},
        {"through W", {movf(a_), I(i18_MOVWF(y_, 0, 1)), I(i18_opWF(MOVF, y_, 0, 0, 1))},
         {"movf a, 0, 0", "movwf y, 1", "movf a, 0, 0"}},
        {"a volatile is never a copy's source", {movff(v_, b_), movf(b_)}, {"movff v", "word2 b", "movf b, 0, 0"}},
        {"a call forgets", {movff(a_, b_), call(g_, 0), movf(b_)},
         {"movff a", "word2 b", "call g, 0", "word2 g", "movf b, 0, 0"}},
        {"a store through FSR0 forgets everything", {movff(a_, b_), I(i18_CLRF(POSTINC0sym, 0, 0)), movf(b_)},
         {"movff a", "word2 b", "clrf POSTINC0, 0", "movf b, 0, 0"}},
        {"a stack slot store forgets nothing", {movff(a_, b_), I(i18_MOVWF(PLUSW2sym, 0, 0)), movf(b_)},
         {"movff a", "word2 b", "movwf PLUSW2, 0", "movf a, 0, 0"}},
        {"a changed source ends the copy", {movff(a_, b_), I(i18_opWF(INCF, a_, 0, 1, 0)), movf(b_)},
         {"movff a", "word2 b", "incf a, 1, 0", "movf b, 0, 0"}},
        {"POSTINC2 forgets only FSR2", {movff(FSR2Lsym, b_), movff(a_, c_), I(i18_MOVWF(POSTINC2sym, 0, 0)),
                                        movf(b_), movf(c_)},
         {"movff FSR2L", "word2 b", "movff a", "word2 c", "movwf POSTINC2, 0", "movf b, 0, 0", "movf a, 0, 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(after(c.body, copies), c.expected);
    }
}

// ---- Redundant stores -------------------------------------------------------

TEST_F(LocalPassTest, RedundantStores) {
    struct Case {
        const char* what;
        Body body;
        Lines expected;
    };
    // A repeated load goes only if nothing in between touched the value. Reading POSTINC0 advances
    // FSR0, so the second LFSR 0 is needed, whereas the store to a_ leaves FSR1 alone and its
    // second LFSR goes. FSR0L + 1 is FSR0H, so writing it changes half of the pointer.
    const std::vector<Case> cases = {
        {"MOVLW of the constant W holds", {I(i18_MOVLW(5)), movwf(a_), I(i18_MOVLW(5))}, {"movlw 5", "movwf a, 0"}},
        {"ADDLW changes W", {I(i18_MOVLW(5)), I(i18_ADDLW(1)), I(i18_MOVLW(5))}, {"movlw 5", "addlw 1", "movlw 5"}},
        {"the same MOVFF twice", {movff(x_, y_), movwf(a_), movff(x_, y_)}, {"movff x", "word2 y", "movwf a, 0"}},
        {"MOVLB twice", {I(i18_MOVLB(2)), movwf(a_), I(i18_MOVLB(2))}, {"movlb 2", "movwf a, 0"}},
        {"BANKSEL twice", {I(i18_BANKSEL(x_, 0)), I(i18_MOVWF(x_, 0, 1)), I(i18_BANKSEL(x_, 0))},
         {"movlb high( x )", "movwf x, 1"}},
        {"LFSR twice", {lfsr(0, x_), movf(POSTINC0sym), lfsr(0, x_), lfsr(1, y_), movwf(a_), lfsr(1, y_)},
         {"lfsr 0, x", "word2 x", "movf POSTINC0, 0, 0", "lfsr 0, x", "word2 x", "lfsr 1, y", "word2 y",
          "movwf a, 0"}},
        {"a store to FSR0H keeps the LFSR", {lfsr(0, x_), I(i18_MOVWF(FSR0Lsym, 1, 0)), lfsr(0, x_)},
         {"lfsr 0, x", "word2 x", "movwf FSR0L + 1, 0", "lfsr 0, x", "word2 x"}},
        {"CLRF twice stays", {I(i18_CLRF(a_, 0, 0)), I(i18_CLRF(a_, 0, 0))}, {"clrf a, 0", "clrf a, 0"}},
        {"the same MOVWF twice", {movwf(a_), movwf(a_)}, {"movwf a, 0"}},
        {"a volatile is stored again", {movf(v_), movwf(v_)}, {"movf v, 0, 0", "movwf v, 0"}},
        {"the same MOVFF from a volatile", {movff(v_, b_), movff(v_, b_)},
         {"movff v", "word2 b", "movff v", "word2 b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(after(c.body, stores), c.expected);
    }
}

// Works on the blocks directly instead of through optimise(), because the block's end pointer has
// to be inspected before the blocks are freed.
TEST_F(LocalPassTest, RemovingTheLastMovffOfABlockEndsItAtTheFirst) {
    ocode* list = keep(func({movff(x_, y_), movff(x_, y_)}));
    int32_t counter = 1;
    block* blocks = s_calculate_basic_blocks(list, &counter);
    block* body = blocks->next;
    EXPECT_EQ(opt_redundant_store_elimination(blocks), 1);
    // bblock is the first word of the remaining MOVFF, so the new end is its second word. An
    // eblock left on the removed pair, or set to the first word, would cut the list in the wrong
    // place when the blocks are joined again.
    EXPECT_EQ(body->eblock, body->bblock->next);
    EXPECT_EQ(body->eblock->data.inst.ins->opcode, WORD2);
    EXPECT_EQ(body->eblock->next, nullptr);
    s_convert_block_branches(blocks);
    s_free_blocks(blocks);
}

// ---- The passes on the core model --------------------------------------------

// Straight-line lists computed with and without each pass, from the same
// random machine states: memory, W and the flags must come out equal.
TEST_F(LocalPassTest, RewrittenListsComputeTheSame) {
    // Builders again, since the plain and the optimised list each need their own nodes. The two
    // programs that copy into WREG later run ADDLW or INCF, which set Z and N, so a MOVF put in
    // place of the MOVFF leaves no trace in the final flags.
    const std::vector<std::function<Body()>> programs = {
        [&] { return Body{movff(a_, WREGsym), I(i18_ADDLW(3)), movff(WREGsym, b_), movff(b_, c_), movf(c_, 1)}; },
        [&] {
            // 5 + 0xFB is 0x100, so W wraps to 0 with carry set and b_ receives 0. The second
            // MOVLW 5 is redundant, but the last one is not.
            return Body{I(i18_MOVLW(5)), movwf(a_), I(i18_MOVLW(5)), I(i18_ADDLW(0xFB)), movwf(b_), I(i18_MOVLW(5))};
        },
        [&] { return Body{I(i18_BANKSEL(x_, 0)), movff(y_, WREGsym), I(i18_BANKSEL(y_, 0)), I(i18_MOVWF(x_, 0, 1)),
                          movff(WREGsym, y_), I(i18_opWF(INCF, x_, 0, 1, 1))}; },
        [&] { return Body{movf(a_), movwf(b_), movf(b_), movwf(a_), I(i18_opWF(ADDWF, b_, 0, 0, 0)), movwf(c_)}; },
        [&] { return Body{I(i18_MOVLW(0)), I(i18_opWF(MOVF, PLUSW2sym, 0, 0, 0)), movwf(a_), I(i18_MOVLW(0)),
                          I(i18_MOVWF(PLUSW0sym, 0, 0)), movff(a_, b_), movff(a_, b_)}; },
        [&] { return Body{movff(a_, b_), I(i18_opWF(INCF, a_, 0, 1, 0)), movff(b_, c_), movff(c_, c_), movf(c_)}; },
    };
    const std::vector<std::pair<const char*, Pass>> passes = {
        {"peephole", peephole}, {"banking", banking}, {"copies", copies}, {"stores", stores}};
    for (size_t p = 0; p < programs.size(); ++p) {
        for (const auto& [name, pass] : passes) {
            SCOPED_TRACE(std::string(name) + " on program " + std::to_string(p));
            ocode* plain = keep(func(programs[p]()));
            ocode* optimised = optimise(programs[p](), pass);
            for (int round = 0; round < 20; ++round) {
                std::vector<uint8_t> start(4096);
                for (auto& byte : start) byte = static_cast<uint8_t>(rnd());
                // Runs one list from the round's start memory and returns the whole data memory,
                // which includes W and STATUS as registers. reset_machine() comes after the copy
                // so that the random bytes cannot overwrite what it sets. Because memory is
                // reloaded on each call, it does not matter which of the two lists the comparison
                // below evaluates first.
                auto state = [&](ocode* list) {
                    std::memcpy(sim_->mem, start.data(), start.size());
                    reset_machine();
                    // Run the body between the function markers.
                    ocode* last = list;
                    while (last->next->type != OC_EFUNCT) last = last->next;
                    // The end marker is cut off so that the run stops after the body's last
                    // instruction. It has to be linked back, since the same lists are run again in
                    // the next round and their tails still have to be reachable.
                    ocode* end = last->next;
                    last->next = nullptr;
                    Q8xSim::Result r = sim_->run(list->next);
                    last->next = end;
                    EXPECT_TRUE(r.ok) << r.error;
                    // The five flags C, DC, Z, OV and N occupy bits 0 to 4. The upper three bits
                    // carry no flag and may hold random start bytes, so they are cleared before
                    // comparing.
                    sim_->mem[Q8xSim::A_STATUS] &= 0x1F;
                    return std::vector<uint8_t>(sim_->mem, sim_->mem + 4096);
                };
                EXPECT_EQ(state(plain), state(optimised)) << dump(optimised);
            }
        }
    }
}

// Shuffled records of 24 bytes from one or two arrays, and with some from
// the stack, so far away that the addresses have more differing bits than
// the radix passes cover.
TEST(SortByAddress, GivesTheOrderOfAComparisonSort) {
    struct record {
        char bytes[24];
    };
    // Static because 36000 records of 24 bytes are 864000 bytes, a lot for a stack frame. The size
    // allows 12000 records at a stride of three, the last being index 35997. The contents are
    // never read; just the addresses matter.
    static record pool_a[36000];
    std::vector<record> pool_b(12000);
    record on_stack[300];
    struct Case {
        size_t from_a, from_b, from_stack;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {255, 0, 0}, {256, 0, 0}, {12000, 0, 0},
                          {6000, 6000, 0}, {200, 0, 100}, {6000, 0, 300}};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        std::vector<record*> records;
        // Every third record, so that the low address bits are not all set.
        for (size_t i = 0; i < c.from_a; ++i) records.push_back(&pool_a[i * 3]);
        for (size_t i = 0; i < c.from_b; ++i) records.push_back(&pool_b[i]);
        for (size_t i = 0; i < c.from_stack; ++i) records.push_back(&on_stack[i]);
        // Shuffles from the back: the element at i - 1 is swapped with one at an index from 0 to i
        // - 1, so lists of zero or one record are left alone. The seed starts at a fixed value and
        // its unsigned arithmetic wraps, so the sequence is the same on each run.
        for (size_t i = records.size(); i > 1; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(records[i - 1], records[seed % i]);
        }
        std::vector<record*> expected = records;
        // std::less gives a total order even for pointers into different arrays, which the
        // built-in < does not promise. The reference result needs that for the mixed cases.
        std::sort(expected.begin(), expected.end(), std::less<record*>());
        opt_local::sort_by_address(records);
        EXPECT_EQ(records, expected) << c.from_a << " + " << c.from_b << " + " << c.from_stack;
    }
}

}  // namespace
