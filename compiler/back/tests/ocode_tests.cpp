/*
 * Checks how code lists are joined, labelled, numbered, printed and classified, and how the pools
 * behind their records hand memory out and take it back. The list tests make nodes with the ocode
 * makers, link them through chain() or objAppend, and pass the head of a list that outlives its
 * checks to keep(); table cases free their nodes one by one instead. Broken lists are checked with
 * death tests, which run the failing call in a child process, so the list stays as it was for the
 * next check. Each pool test has a record type of its own, so its pool is its own too.
 */
#include "back_test_util.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "compiler/back/record_pool.h"

namespace {

class OcodeTest : public BackTest {};

// Links the nodes in argument order. The list starts out null, which objAppend takes as an empty
// list, so the first node becomes the head and no arguments give null.
ocode* chain(std::initializer_list<ocode*> nodes) {
    ocode* list = nullptr;
    for (ocode* n : nodes) list = objAppend(list, n);
    return list;
}

TEST_F(OcodeTest, AppendJoinsWholeListsAndAcceptsEmptyOnes) {
    EXPECT_EQ(objAppend(nullptr, nullptr), nullptr);
    ocode* a = ocodeNop();
    EXPECT_EQ(objAppend(a, nullptr), a);
    EXPECT_EQ(objAppend(nullptr, a), a);

    ocode* b = chain({ocodeNop(), ocodeNop()});
    ocode* head = keep(objAppend(a, b));
    EXPECT_EQ(head, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_NE(b->next, nullptr);  // b keeps its own chain
    // Enumeration returns the count and numbers the nodes from 0 as it goes: a is 0, b is 1 and
    // b->next is 2.
    EXPECT_EQ(ocode_enumerate(head), 3);
    EXPECT_EQ(b->next->number, 2);
}

// Nodes and instruction records are used again once given back; one that
// comes back must look as fresh as a new one, or a pass would read what the
// record held before.
TEST_F(OcodeTest, RecordsGivenBackComeOutAgainZeroed) {
    // The second round starts after records have already been given back once, so its nodes are
    // dirtied and checked again on a pool that is no longer new.
    for (int round = 0; round < 2; ++round) {
        std::vector<ocode*> nodes;
        for (int i = 0; i < 3; ++i) {
            ocode* n = ocodeInst(i18_MOVLW(7), 5, "t.c");
            n->key = 3;
            n->immutable = 1;
            // A link to itself shows up at once if it survives in a fresh node. It also means that
            // ocodeFree must treat one node only: following next here would never end.
            n->next = n;
            nodes.push_back(n);
        }
        for (ocode* n : nodes) ocodeFree(n);
        ocode* fresh = ocodeCreate();
        inst* ins = inst_create();
        EXPECT_EQ(fresh->type, 0);
        EXPECT_EQ(fresh->key, 0u);
        EXPECT_EQ(fresh->immutable, 0u);
        EXPECT_EQ(fresh->line, 0);
        EXPECT_EQ(fresh->next, nullptr);
        EXPECT_EQ(fresh->data.inst.ins, nullptr);
        EXPECT_EQ(ins->opcode, 0);
        EXPECT_EQ(ins->operand[0].type, 0);
        inst_free(ins);
        ocodeRelease(fresh);
    }
}

// A pool fills a small slab first and huge-page slabs after it; records on
// either side of each change of slab must be whole and apart, and the ones
// given back must come out again zeroed.
TEST(RecordPoolTest, RecordsAcrossSlabsStayApartAndComeBackZeroed) {
    // Bytes alone need no padding, so sizeof(rec) is exactly 104. The type is local to the test,
    // which makes record_pool<rec> a separate pool from those of the other tests.
    struct rec {
        unsigned char bytes[104];
    };
    // Never destroyed, as the program's own pools: slabs live to the end.
    static auto* pool = new record_pool<rec>;
    // A slab of 2 MiB has room for 20164 records of 104 bytes, so the count is 4096 + 2 * 20164 +
    // 7 = 44431: past the small slab, past two large ones and a little further.
    const size_t count = 4096 + 2 * ((size_t(2) << 20) / sizeof(rec)) + 7;
    std::vector<rec*> recs;
    for (size_t i = 0; i < count; ++i) {
        rec* r = pool->take();
        ASSERT_NE(r, nullptr);
        // The fill runs from 1 to 251 and is never 0, so a record not cleared later cannot pass
        // for a zeroed one. As 251 is prime, records a power of two apart differ: record 0 holds 1
        // and record 4096 holds 81.
        std::memset(r->bytes, static_cast<int>(i % 251) + 1, sizeof r->bytes);
        recs.push_back(r);
    }
    // Read back only once every record is written, so that a record overlapping one taken later
    // shows the later fill.
    for (size_t i = 0; i < count; ++i)
        for (unsigned char b : recs[i]->bytes) ASSERT_EQ(b, i % 251 + 1) << "record " << i;
    // In address order, comparing neighbours is enough to prove that no two records overlap.
    // std::less orders pointers into different slabs, which the plain operator does not promise.
    std::vector<rec*> sorted = recs;
    std::sort(sorted.begin(), sorted.end(), std::less<rec*>());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(reinterpret_cast<uintptr_t>(sorted[i]), reinterpret_cast<uintptr_t>(sorted[i - 1]) + sizeof(rec));
    for (rec* r : recs) pool->give(r);
    // As many are taken as were given back, and each of those was filled with nonzero bytes, so a
    // zero here means the pool cleared it.
    for (size_t i = 0; i < count; ++i) {
        rec* r = pool->take();
        for (unsigned char b : r->bytes) ASSERT_EQ(b, 0);
    }
}

// A pool gives its slabs back only when no record is taken, and serves
// records again afterwards.
TEST(RecordPoolTest, SlabsGoBackOnlyWhenNoRecordIsTaken) {
    struct rec {
        unsigned char bytes[104];
    };
    static auto* pool = new record_pool<rec>;
    const size_t count = 4096 + (size_t(2) << 20) / sizeof(rec) + 3;  // into the second slab
    std::vector<rec*> recs;
    for (size_t i = 0; i < count; ++i) recs.push_back(pool->take());
    rec* last = recs.back();
    recs.pop_back();
    for (rec* r : recs) pool->give(r);
    // One record is still out, so the pool must refuse and keep its slabs; the write to `last`
    // below would otherwise touch memory that is gone.
    EXPECT_FALSE(pool->release_when_unused());
    last->bytes[0] = 1;  // still the caller's
    pool->give(last);
    EXPECT_TRUE(pool->release_when_unused());
    // With the slabs released, this take has to get memory anew, and the record must be zeroed as
    // at the start.
    rec* again = pool->take();
    ASSERT_NE(again, nullptr);
    for (unsigned char b : again->bytes) ASSERT_EQ(b, 0);
    pool->give(again);
}

// Taking back every record at once happens only when the count given is
// that of the records taken; afterwards records come from the first slab's
// start again, in address order, across slabs as at first, and zeroed.
TEST(RecordPoolTest, EveryRecordComesBackAtOnceOnlyWhenAllAreCounted) {
    struct rec {
        unsigned char bytes[104];
    };
    static auto* pool = new record_pool<rec>;
    const size_t count = 4096 + 10;  // into the second slab
    std::vector<rec*> first;
    for (size_t i = 0; i < count; ++i) first.push_back(pool->take());
    // Dirties a byte that the last loop reads as 0 again, to show that taking everything back
    // clears records which were never given back singly.
    first[5]->bytes[3] = 9;
    pool->give(first[7]);
    // Of 4106 records one is back, which leaves 4105. Claiming 4106 must therefore fail and change
    // nothing: the next take returns first[7], the record given back last.
    EXPECT_EQ(pool->live(), count - 1);
    EXPECT_FALSE(pool->take_back_all(count));  // one was given back already
    EXPECT_EQ(pool->take(), first[7]);         // nothing changed
    ASSERT_TRUE(pool->take_back_all(count));
    EXPECT_EQ(pool->live(), 0u);
    for (size_t i = 0; i < count; ++i) {
        rec* r = pool->take();
        ASSERT_EQ(r, first[i]) << i;
        ASSERT_EQ(r->bytes[3], 0);
    }
    // Past the slabs taken back, a new one.
    rec* beyond = pool->take();
    ASSERT_NE(beyond, nullptr);
    EXPECT_TRUE(std::find(first.begin(), first.end(), beyond) == first.end());
    // The count now includes `beyond`, 4107 in all. Since that leaves no record taken, the release
    // after it must succeed.
    EXPECT_TRUE(pool->take_back_all(count + 1));
    EXPECT_TRUE(pool->release_when_unused());
}

// Appending the head or the tail of a list to that same list would close it into a ring, and every
// walk along next would run forever.
TEST_F(OcodeTest, AppendRefusesNodesAlreadyInTheList) {
    ocode* list = keep(chain({ocodeNop(), ocodeNop(), ocodeNop()}));
    EXPECT_DEATH(objAppend(list, list), "Internal compiler error");
    EXPECT_DEATH(objAppend(list, list->next->next), "Internal compiler error");
}

TEST_F(OcodeTest, InsertLabelBeforeHeadAndInside) {
    ocode* list = chain({ocodeNop(), ocodeNop()});
    ocode* second = list->next;
    // The label becomes the new head, so the caller must go on from the returned node; `list` is
    // now the second node. That is why the label is what keep() gets below.
    ocode* label = objInsertLabel(list);
    EXPECT_EQ(label->prev, nullptr);
    EXPECT_EQ(label->next, list);
    EXPECT_EQ(list->prev, label);
    ocode* inner = objInsertLabel(second);
    EXPECT_EQ(inner->prev, list);
    EXPECT_EQ(list->next, inner);
    EXPECT_EQ(inner->next, second);
    keep(label);
    EXPECT_EQ(ocode_enumerate(label), 4);

    ocode* broken = keep(chain({ocodeNop(), ocodeNop()}));
    // The head still points forward to the second node, which no longer points back. Both calls
    // start at the head, so they must check the neighbour's back link and not just follow next.
    broken->next->prev = nullptr;
    EXPECT_DEATH(objInsertLabel(broken), "Internal compiler error");
    EXPECT_DEATH(ocode_enumerate(broken), "Internal compiler error");
}

TEST_F(OcodeTest, MakersSetKindTargetAndBackReferences) {
    symbol* lab = sym_temp_label(3, "t.c");
    ocode* label = keep(ocodeLabel(lab, 3, "t.c"));
    // Making a label or a function's opening marker also records the node in its symbol, so the
    // node can be found from the symbol afterwards.
    EXPECT_EQ(ocode_symbol_node(lab), label);
    symbol* fn = function("f", 0);
    ocode* b = keep(ocodeBFunct(fn, 1, "t.c"));
    EXPECT_EQ(ocode_symbol_node(fn), b);
    EXPECT_EQ(b->immutable, 1u);
    EXPECT_EQ(keep(ocodeEFunct(fn, 1, "t.c"))->immutable, 1u);

    struct Kind {
        ocode* node;
        int type;
        int target;
    };
    // The target kind follows the maker: a number, a symbol, a label node or a block. A block
    // branch can be made before its block is known, hence the null.
    const Kind kinds[] = {
        {ocodeBranchLiteral(1, 0, ""), OC_BRANCH, LITERAL_BRANCH}, {ocodeBZLiteral(1, 0, ""), OC_BZ, LITERAL_BRANCH},
        {ocodeBNZLiteral(1, 0, ""), OC_BNZ, LITERAL_BRANCH},      {ocodeBCLiteral(1, 0, ""), OC_BC, LITERAL_BRANCH},
        {ocodeBNCLiteral(1, 0, ""), OC_BNC, LITERAL_BRANCH},      {ocodeBVLiteral(1, 0, ""), OC_BOV, LITERAL_BRANCH},
        {ocodeBNVLiteral(1, 0, ""), OC_BNOV, LITERAL_BRANCH},     {ocodeBNLiteral(1, 0, ""), OC_BN, LITERAL_BRANCH},
        {ocodeBNNLiteral(1, 0, ""), OC_BNN, LITERAL_BRANCH},      {ocodeBranchSymbol(lab, 0, ""), OC_BRANCH, SYMBOL_BRANCH},
        {ocodeBZSymbol(lab, 0, ""), OC_BZ, SYMBOL_BRANCH},        {ocodeBNZSymbol(lab, 0, ""), OC_BNZ, SYMBOL_BRANCH},
        {ocodeBCSymbol(lab, 0, ""), OC_BC, SYMBOL_BRANCH},        {ocodeBNCSymbol(lab, 0, ""), OC_BNC, SYMBOL_BRANCH},
        {ocodeBNSymbol(lab, 0, ""), OC_BN, SYMBOL_BRANCH},        {ocodeBLabel(OC_BNOV, label, 0, ""), OC_BNOV, LABEL_BRANCH},
        {ocodeBranchBlock(nullptr, 0, ""), OC_BRANCH, BLOCK_BRANCH},
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(k.node->type, k.type);
        EXPECT_EQ(k.node->data.branch.type, k.target);
        // A new branch is unresolved whatever its target, even where the distance is already given
        // as a number.
        EXPECT_EQ(k.node->data.branch.resolved, NOT_RESOLVED);
        ocodeFree(k.node);
    }
}

TEST_F(OcodeTest, PrintedNodes) {
    symbol* lab = sym_temp_label(3, "t.c");
    symbol* x = var("x");
    symbol* fn = function("main", 0);
    ocode* label = keep(ocodeLabel(lab, 3, "t.c"));
    struct Case {
        ocode* node;
        const char* text;
        int result;
    };
    // The source line is printed in a field four wide. The result is 0 for a NOP, a label or a
    // function marker and 1 for an instruction or a branch. BN and BNN to a number end in a
    // newline even when none is asked for.
    const Case cases[] = {
        {ocodeNop(), "(   0): OC_NOP", 0},
        {ocodeLabel(nullptr, 12, ""), "(  12): OC_LABEL", 0},
        {ocodeLabel(lab, 12, ""), "(  12): OC_LABEL: __tmplbl_0", 0},
        {ocodeBFunct(fn, 5, ""), "(   5): OC_BFUNCT: main", 0},
        {ocodeEFunct(fn, 9, ""), "(   9): OC_EFUNCT: main", 0},
        {ocodeInst(i18_MOVWF(x, 2, 1), 7, ""), "(   7): movwf x + 2, 1           ", 1},
        {ocodeBranchLiteral(-4, 7, ""), "(   7): OC_BRANCH -4", 1},
        {ocodeBZSymbol(lab, 7, ""), "(   7): OC_BZ __tmplbl_0", 1},
        {ocodeBLabel(OC_BNOV, label, 7, ""), "(   7): OC_BNOV __tmplbl_0", 1},
        {ocodeBLabel(OC_BC, ocodeLabel(nullptr, 0, ""), 7, ""), "(   7): OC_BC NULL", 1},
        {ocodeBNLiteral(3, 7, ""), "(   7): OC_BN 3\n", 1},
        {ocodeBNNLiteral(3, 7, ""), "(   7): OC_BNN 3\n", 1},
        {ocodeBTFBSLiteral(x, 1, 1, 6, 2, 7, ""), "(   7): OC_BTFBS x+1, 6, 1 --> 2", 1},
        {ocodeBTFBCSymbol_idx(4, 0, lab, 7, ""), "(   7): OC_BTFBC [4], 0 --> __tmplbl_0", 1},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        int r = printOcode(c.node, 0x100);  // only the low byte asks for a newline
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(r, c.result) << c.text;
        // Freeing a branch leaves its target node alone, so the label made inside the one OC_BC
        // case is freed here, before the branch that leads to it. The label of the BNOV case is in
        // keep() and must not be freed.
        if (c.node->type == OC_BC) ocodeFree(c.node->data.branch.node);
        ocodeFree(c.node);
    }
    ocode* n = keep(ocodeNop());
    ::testing::internal::CaptureStdout();
    printOcode(n, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "(   0): OC_NOP\n");
    // A marker for temporaries has no printed form, and reaching the printer with one is an
    // internal error.
    ocode* marker = keep(ocodePushTemps(1, ""));
    EXPECT_DEATH(printOcode(marker, 1), "Internal compiler error");
}

TEST_F(OcodeTest, Predicates) {
    struct Case {
        ocode* node;
        int skip, ret, uncond, cond, branch;
    };
    symbol* x = var("x");
    // The classes overlap in places: a skip counts as a branch but not as a conditional branch,
    // and RESET counts both as a return and as a branch, while RETLW and ADDULNK are returns only.
    const Case cases[] = {
        {ocodeInst(i18_BTFSC(x, 0, 1), 0, ""), 1, 0, 0, 0, 1},
        {ocodeInst(i18_TSTFSZ(x, 0), 0, ""), 1, 0, 0, 0, 1},
        {ocodeInst(i18_ADDULNK(1), 0, ""), 0, 1, 0, 0, 0},
        {ocodeInst(i18_RETLW(1), 0, ""), 0, 1, 0, 0, 0},
        {ocodeInst(i18_BRA(1), 0, ""), 0, 0, 1, 0, 1},
        {ocodeInst(i18_GOTO(x, 0), 0, ""), 0, 0, 1, 0, 1},
        {ocodeInst(i18_BNOV(1), 0, ""), 0, 0, 0, 1, 1},
        {ocodeBranchLiteral(1, 0, ""), 0, 0, 1, 0, 1},
        {ocodeBTFBSLiteral_idx(0, 0, 1, 0, ""), 0, 0, 0, 1, 1},
        {ocodeInst(i18_opLW(RESET, 0), 0, ""), 0, 1, 0, 0, 1},
        {ocodeInst(i18_MOVLW(1), 0, ""), 0, 0, 0, 0, 0},
        {ocodeLabel(nullptr, 0, ""), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Only an OC_INST node holds an instruction to print; the others are traced by a fixed
        // word.
        SCOPED_TRACE(c.node->type == OC_INST ? inst_print(c.node->data.inst.ins) : "pseudo");
        EXPECT_EQ(is_skip_conditional(c.node), c.skip);
        EXPECT_EQ(is_return(c.node), c.ret);
        EXPECT_EQ(is_unconditional_branch(c.node), c.uncond);
        EXPECT_EQ(is_conditional_branch(c.node), c.cond);
        EXPECT_EQ(is_branch(c.node), c.branch);
        ocodeFree(c.node);
    }
    EXPECT_EQ(is_unconditional_branch(nullptr), 0);
    // The three kinds of call exclude one another here: a relative call is no is_call, so code
    // that wants any call must ask for each kind.
    ocode* calls = keep(chain({ocodeInst(i18_CALL(x, 0, 0), 0, ""), ocodeInst(i18_RCALLliteral(0), 0, ""),
                               ocodeInst(i18_CALLW(), 0, "")}));
    EXPECT_EQ(is_call(calls), 1);
    EXPECT_EQ(is_rcall(calls->next), 1);
    EXPECT_EQ(is_callw(calls->next->next), 1);
    EXPECT_EQ(is_call(calls->next), 0);
}

}  // namespace
