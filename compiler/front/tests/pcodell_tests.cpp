/*
 * Builds low-level trees and statement lists by hand and checks their dump, copy, release and
 * joining, along with the queries on opcodes, constants and lvalues. A node takes over the
 * operands given to pcodell_create, and a statement takes over its tree. So the tests free roots
 * and list heads only, through pcodellFreeTree and stmtFreeList; freeing a child as well would
 * release it twice.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>

#include "compiler/front/pcodell.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"

namespace {

TEST(Pcodell, OpcodeNames) {
    EXPECT_STREQ(pcodell_get_opcode_name(141), "I_cop8");
    EXPECT_STREQ(pcodell_get_opcode_name(100), "I_NOP");
    EXPECT_STREQ(pcodell_get_opcode_name(377), "I_SECTION");
    EXPECT_STREQ(pcodell_get_opcode_name(I_C32TO24), "I_C32TO24");
    // Names exist from 100 to 377; a number just outside either end gives a null pointer, which
    // callers must expect.
    EXPECT_EQ(pcodell_get_opcode_name(99), nullptr);
    EXPECT_EQ(pcodell_get_opcode_name(378), nullptr);
}

type* int_type() { return ll_get_constant_type(CNST_S16); }

TEST(Pcodell, DumpIndentsFourBlanksPerLevel) {
    // The tree only borrows this symbol. It lives on the stack and its name is a literal, so
    // releasing the tree must leave both alone.
    symbol x{};
    x.name = const_cast<char*>("x");
    pcodell_t* id = pcodell_create(I_IDRAM16, nullptr, nullptr, 7, "t.c");
    id->data.expr.var.sym = &x;
    pcodell_t* five = ll_constant(CNST_S16, 5, 7, "t.c");
    five->type = int_type();
    pcodell_t* mov = pcodell_create(I_MOV16, id, five, 7, "t.c");
    pcodell_t* add = pcodell_create(I_cop16, nullptr, nullptr, 8, "t.c");
    add->data.expr.cop = B_XOR;
    // An opcode without a name must still dump, as --ERROR-- with its line.
    pcodell_t* bad = pcodell_create(999, nullptr, nullptr, 9, "t.c");
    testing::internal::CaptureStdout();
    pcodell_dbg_dump_tree(mov);
    pcodell_dbg_dump_tree(add);
    pcodell_dbg_dump_tree(bad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   7: I_MOV16\n"
              "   7:     I_IDRAM16(x)\n"
              "   7:     I_CNST16(5)\n"
              "   8: I_cop16(B_XOR)\n"
              "   9: --ERROR--\n");
    pcodellFreeTree(mov);
    pcodellFreeTree(add);
    pcodellFreeTree(bad);
}

// Both walks keep their own stacks: the dump shows an operator's whole first
// operand before its second, and a tree far deeper than the thread's stack
// is freed.
TEST(Pcodell, WalksOfDeepTreesNeedNoHostStack) {
    // The line numbers 1 to 4 follow the expected order of the dump. A walk that took the second
    // operand from its stack first would show I_LABEL ahead of the I_cop16 subtree.
    pcodell_t* inner = pcodell_create(I_cop16, pcodell_create(I_NOP, nullptr, nullptr, 2, "t.c"),
                                      pcodell_create(I_RET, nullptr, nullptr, 3, "t.c"), 1, "t.c");
    inner->data.expr.cop = B_ADD;
    pcodell_t* top = pcodell_create(I_RIGHT, inner, pcodell_create(I_LABEL, nullptr, nullptr, 4, "t.c"), 1, "t.c");
    testing::internal::CaptureStdout();
    pcodell_dbg_dump_tree(top);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   1: I_RIGHT\n"
              "   1:     I_cop16(B_ADD)\n"
              "   2:         I_NOP\n"
              "   3:         I_RET\n"
              "   4:     I_LABEL\n");
    pcodellFreeTree(top);

    pcodell_t* deep = pcodell_create(I_NOP, nullptr, nullptr, 1, "t.c");
    // The deep part changes sides at each level: the right operand for even i, the left for odd. A
    // walk that loops along one side and recurses on the other would still go about 50000 calls
    // deep.
    for (int i = 0; i < 100000; ++i)
        deep = pcodell_create(I_RIGHT, i % 2 ? deep : pcodell_create(I_NOP, nullptr, nullptr, 1, "t.c"),
                              i % 2 ? pcodell_create(I_NOP, nullptr, nullptr, 1, "t.c") : deep, 1, "t.c");
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KB for 100000 levels leaves under three bytes a level, so a recursive release could not
    // fit.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto release = [](void* tree) -> void* {
        pcodellFreeTree(static_cast<pcodell_t*>(tree));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, release, deep), 0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

TEST(Pcodell, ZeroConstants) {
    struct {
        int32_t kind;
        uint32_t value;
        bool pointer;
        int zero;
    } cases[] = {
        {CNST_U8, 0, false, 1},
        {CNST_S16, 0xFFFF0000u, false, 1},  // only the kind's width counts
        {CNST_FLOAT, 0, false, 1},
        {CNST_S16, 1, false, 0},
        {CNST_U16, 0, true, 0},
    };
    for (const auto& c : cases) {
        pcodell_t* n = ll_constant(c.kind, c.value, 1, "t.c");
        if (c.pointer) {
            // A null pointer is not a zero constant here, although its value is 0.
            n->type = type_reference(ll_get_constant_type(CNST_S8));
            n->type->next->location = RAM_LOC;
        } else {
            n->type = ll_get_constant_type(c.kind);
        }
        EXPECT_EQ(isPcodellZero(n), c.zero);
        pcodellFreeTree(n);
    }
}

TEST(Pcodell, StatementListsJoinAndFree) {
    stmt_node* a = nullptr;
    for (int i = 0; i < 2; ++i) a = stmtAppend(a, stmtCreate(ll_nop_statement(i, "t.c")));
    stmt_node* b = nullptr;
    for (int i = 2; i < 5; ++i) b = stmtAppend(b, stmtCreate(ll_nop_statement(i, "t.c")));
    // a is not empty, so it stays the head of the joined list and the return value can be dropped;
    // b now points into its middle, at statement 2.
    stmtAppend(a, b);
    int line = 0;
    stmt_node* last = nullptr;
    for (stmt_node* s = a; s != nullptr; s = s->next, ++line) {
        EXPECT_EQ(s->tree->line, line);
        EXPECT_EQ(s->prev, last);
        last = s;
    }
    EXPECT_EQ(line, 5);
    stmtInsertAfter(last, stmtCreate(ll_nop_statement(5, "t.c")));
    EXPECT_EQ(last->next->tree->line, 5);
    EXPECT_EQ(last->next->next, nullptr);
    // Appending to a list that was joined into another, or that grew by an
    // insertion, still reaches the very end.
    stmtAppend(b, stmtCreate(ll_nop_statement(6, "t.c")));
    stmtAppend(a, stmtCreate(ll_nop_statement(7, "t.c")));
    line = 0;
    last = nullptr;
    for (stmt_node* s = a; s != nullptr; s = s->next, ++line) {
        EXPECT_EQ(s->tree->line, line);
        EXPECT_EQ(s->prev, last);
        last = s;
    }
    EXPECT_EQ(line, 8);
    // b's statements belong to this list since the join, so b is not freed separately.
    stmtFreeList(a);  // the sanitizer build checks that all eight go
}

TEST(Pcodell, CopyIsIndependent) {
    pcodell_t* tree = pcodell_create(I_MOV8, ll_constant(CNST_U8, 1, 1, "t.c"), ll_constant(CNST_U8, 2, 1, "t.c"), 1, "t.c");
    // The copy must not take this pointer over, or both trees would refer to the same block.
    tree->state = std::malloc(8);
    pcodell_t* copy = pcodell_copy(tree);
    EXPECT_NE(copy, tree);
    EXPECT_NE(copy->left, tree->left);
    EXPECT_NE(copy->right, tree->right);
    EXPECT_EQ(copy->state, nullptr);
    EXPECT_EQ(copy->right->data.expr.cnst.value.value.int8, 2);
    // The copy goes first, and reading the original afterwards shows that they share no operand.
    pcodellFreeTree(copy);
    EXPECT_EQ(tree->right->data.expr.cnst.value.value.int8, 2);
    pcodellFreeTree(tree);
    EXPECT_EQ(pcodell_copy(nullptr), nullptr);
}

TEST(Pcodell, LvalueOfMemberAccesses) {
    // A member of an indirection is an lvalue; of a call's result it is not.
    pcodell_t* object = ll_indir(ll_constant(CNST_U16, 0x100, 1, "t.c"), 4, RAM_LOC, FAR_RANGE);
    EXPECT_EQ(object->flags & LL_LVALUE, LL_LVALUE);
    pcodell_t* member = pcodell_create(I_MEMBERRAM16, object, nullptr, 1, "t.c");
    // The access takes its lvalue flag from what lies beneath the member node: the indirection
    // here, the call in the second half.
    pcodell_t* access = ll_indir(member, 1, RAM_LOC, FAR_RANGE);
    EXPECT_EQ(access->flags & LL_LVALUE, LL_LVALUE);
    pcodellFreeTree(access);

    pcodell_t* call = pcodell_create(I_CALLX, nullptr, nullptr, 1, "t.c");
    pcodell_t* of_call = ll_indir(pcodell_create(I_MEMBERRAM16, call, nullptr, 1, "t.c"), 1, RAM_LOC, FAR_RANGE);
    EXPECT_EQ(of_call->flags & LL_LVALUE, 0);
    pcodellFreeTree(of_call);
}

TEST(Pcodell, Predicates) {
    EXPECT_TRUE(is_opcode_cast(I_C8TO16S));
    EXPECT_TRUE(is_opcode_cast(I_C32TO24));
    EXPECT_FALSE(is_opcode_cast(I_CNST8));
    pcodell_t* addf = pcodell_create(I_ADDF, nullptr, nullptr, 1, "t.c");
    pcodell_t* cop = pcodell_create(I_cop32A, nullptr, nullptr, 1, "t.c");
    // Only the operands of the second node may be swapped.
    EXPECT_FALSE(is_pcodell_commutativeOperator(addf));
    EXPECT_TRUE(is_pcodell_commutativeOperator(cop));
    pcodellFreeTree(addf);
    pcodellFreeTree(cop);
}

}  // namespace
