// Switch dispatch chains run on the core model, and float literal stores.
#include "compiler/back/tests/seq_test_util.h"

namespace {

// Takes SeqTest as it is; the dispatch chains need no math library.
class SwitchTest : public SeqTest {};

TEST_F(SwitchTest, ChainBranchesToTheMatchingCaseOrTheDefault) {
    using Builder = ocode* (*)(symbol*, int32_t, int32_t, const switch_case_view*, symbol*, symbol*, int32_t,
                               const char*);
    // Pairs the operand size in bytes with its builder. The three builders share one signature, so
    // one loop can test them.
    const struct {
        int n;
        Builder build;
    } widths[] = {{2, o18Switch16}, {3, o18Switch24}, {4, o18Switch32}};
    for (const auto& w : widths)
        // The value lives in a variable: each test of the chain reads it afresh.
        for (Kind k : {Kind::Near, Kind::Far})
            for (bool with_default : {false, true}) {
                symbol* l1 = sym_temp_label(1, "t.c");
                symbol* l2 = sym_temp_label(1, "t.c");
                symbol* l3 = sym_temp_label(1, "t.c");
                symbol* def = sym_temp_label(1, "t.c");
                symbol* exit = sym_temp_label(1, "t.c");
                // Newest case first, as the front end keeps the list.
                switch_case_view c3{0x00010000u & mask_of(w.n), l3, nullptr};
                switch_case_view c2{0x7F00u, l2, &c3};
                switch_case_view c1{0u, l1, &c2};
                // At two bytes the third case is cut to 0 and equals the first; c1 stands earlier
                // in the list, so l1 wins. At three and four bytes 0x00010000 differs from 0 only
                // above the low word, and 0x7F01 differs from 0x7F00 only in the low byte, so a
                // chain that leaves out a byte takes a wrong branch.
                const struct {
                    uint32_t value;
                    symbol* want;
                } runs[] = {{0, l1}, {0x7F00, l2}, {0x00010000u & mask_of(w.n), w.n == 2 ? l1 : l3},
                            {0x7F01, with_default ? def : exit}, {0x12345678, with_default ? def : exit}};
                for (const auto& r : runs) {
                    reset_machine();
                    Loc s = loc(k);
                    put(s, w.n, r.value);
                    // Without a default the builder gets null, and an unmatched value has to go to
                    // the exit label.
                    ocode* l = w.build(s.s, s.off, s.banked, &c1, with_default ? def : nullptr, exit, 1, "t.c");
                    Q8xSim::Result res = run(l);
                    // The run ends at the label the chain jumped to, and that label is the result.
                    ASSERT_EQ(res.exit, r.want) << w.n << kind_name(k) << " value " << r.value << "\n" << dump(l);
                }
            }
}

TEST_F(SwitchTest, SwitchWithoutCasesIsOneBranch) {
    symbol* def = sym_temp_label(1, "t.c");
    symbol* exit = sym_temp_label(1, "t.c");
    // Even with nothing to compare, one branch is needed: to the default if there is one,
    // otherwise to the exit.
    for (symbol* d : {static_cast<symbol*>(nullptr), def}) {
        ocode* l = keep(o18Switch16(near_[0], 0, 0, nullptr, d, exit, 1, "t.c"));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->next, nullptr);
        EXPECT_EQ(l->type, OC_BRANCH);
        EXPECT_EQ(l->data.branch.type, SYMBOL_BRANCH);
        EXPECT_EQ(l->data.branch.label, d ? def : exit);
    }
}

TEST_F(SwitchTest, FloatLiteralStoresThePatternLowByteFirst) {
    for (Kind k : {Kind::Near, Kind::Far}) {
        reset_machine();
        Loc d = loc(k);
        sim_->set_bsr(static_cast<uint8_t>(d.addr >> 8));  // the caller selects the bank
        // 0x3F800000 is 1.0f, so the bytes in rising address order are 00, 00, 80 and 3F.
        ocode* l = o18MovLiteralFloat(d.s, d.off, d.banked, 0x3F800000, 1, "t.c");
        run(l);
        EXPECT_EQ(sim_->mem[d.addr], 0x00);
        EXPECT_EQ(sim_->mem[d.addr + 1], 0x00);
        EXPECT_EQ(sim_->mem[d.addr + 2], 0x80);
        EXPECT_EQ(sim_->mem[d.addr + 3], 0x3F);
    }
}

}  // namespace
