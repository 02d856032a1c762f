/*
 * Calls the tree builders of trn18.h directly on small hand-made operand trees and checks the node
 * that comes back: its opcode, its constant value, its shape or its type. The helpers konst and
 * variable make the operands, giving each node the type that the builders read to choose an
 * operation. Folding and casting run from tables of cases, while the remaining tests build one
 * tree each. Builders may free, reuse or adopt their operands, so a test goes on with the returned
 * node and frees just that tree. Tests that expect a diagnostic reset the error count first and
 * capture standard output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/front/diagnostics.h"
#include "compiler/front/pcodell.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trn18.h"

namespace {

// Basic types by constant kind: 0 signed char ... 7 unsigned long, 8 float.
type* basic(int32_t kind) { return ll_get_constant_type(kind); }

// The kind stored in the constant and the type of the node are set separately, because the
// builders consult both: the kind labels a folded result, while the type mostly decides width and
// signedness. With type_kind left at -1 the two agree; konst(0, 2, 2) gives a signed char constant
// standing in an int operand.
pcodell_t* konst(int32_t kind, uint32_t value, int32_t type_kind = -1) {
    pcodell_t* n = ll_constant(kind, value, 1, "t.c");
    n->type = basic(type_kind < 0 ? kind : type_kind);
    return n;
}

// The opcode is I_IDRAM16 whatever the type, so the size of an operation built on this node comes
// from n->type alone. The static symbol is shared by the nodes made here, and a test must not
// store anything in it that another node relies on.
pcodell_t* variable(const type* t) {
    static symbol s{};
    s.name = const_cast<char*>("v");
    pcodell_t* n = pcodell_create(I_IDRAM16, nullptr, nullptr, 1, "t.c");
    n->data.expr.var.sym = &s;
    n->type = type_copy(t);
    return n;
}

// The location and range go on the pointee, since ll_sizeof_type derives a pointer's size from
// what it points to: 2 bytes for RAM or near ROM, 3 for far ROM. The pointer's own location is
// left unset.
type* pointer_to(int32_t location, int32_t range) {
    type* pointee = basic(CNST_S8);
    pointee->location = location;
    pointee->range = range;
    type* p = type_reference(pointee);
    return p;
}

using binary_fn = pcodell_t* (*)(pcodell_t*, pcodell_t*, int32_t, const char*);

// One folding case. The operand kinds may differ from type_kind, which is how a case shows whether
// the kind or the type controls a result. When errors is not 0, result_kind and result are not
// looked at.
struct FoldCase {
    const char* name;
    binary_fn op;
    int32_t left_kind;
    uint32_t left;
    int32_t right_kind;
    uint32_t right;
    int32_t type_kind;  // the operands' types
    int32_t result_kind;
    uint32_t result;  // compared at the result kind's width
    int errors;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class Folding : public testing::TestWithParam<FoldCase> {};

// Runs one case through its builder. The reset makes the error count belong to this case alone,
// and the capture keeps an expected message out of the test log.
TEST_P(Folding, Result) {
    const FoldCase& c = GetParam();
    diagnostics_reset();
    testing::internal::CaptureStdout();
    // Shift counts are 8-bit.
    int32_t right_type = c.op == ll_shift_left || c.op == ll_shift_right ? CNST_S8 : c.type_kind;
    pcodell_t* r = c.op(konst(c.left_kind, c.left, c.type_kind), konst(c.right_kind, c.right, right_type), 1, "t.c");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(get_error_count(), c.errors);
    if (c.errors == 0) {
        ASSERT_TRUE(is_pcodell_constant(r)) << pcodell_get_opcode_name(r->opcode);
        EXPECT_EQ(r->data.expr.cnst.value.type, c.result_kind);
        cnst got = r->data.expr.cnst.value;
        // Both sides are read through the result kind, so bits of the stored word above that width
        // do not matter; store_at_size may leave some of the left operand's there.
        EXPECT_EQ(get_unsigned_constant_value(got), get_unsigned_constant_value(make_cnst(c.result_kind, c.result)));
    } else {
        // A zero divisor leaves the operation to run time.
        EXPECT_FALSE(is_pcodell_constant(r));
    }
    // A successful fold has already freed both operands, and an unfolded operator has them as
    // children, so freeing r is right in either case.
    pcodellFreeTree(r);
}

// Some values traced: 200 + 100 is 300, or 0x12C, and its low byte is 44. 0xFFF9 is -7 as an int,
// so dividing by 2 gives -3 (0xFFFD) with remainder -1 (0xFFFF). The divisor 0x100 is not zero in
// itself, but its low byte is, and the operation is one byte wide. 0xFFF8 shifted right once gives
// 0x7FFC, with no copy of the sign bit. A count of 33 acts as 1. In equal_by_kinds, 0xFFFF as an
// int and 0xFF as a signed char both read as -1.
INSTANTIATE_TEST_SUITE_P(
    Trn18, Folding,
    testing::Values(FoldCase{"uchar_add_wraps", ll_add, 1, 200, 1, 100, 1, 1, 44, 0},
                    FoldCase{"int_sub", ll_sub, 2, 5, 2, 7, 2, 2, 0xFFFE, 0},
                    FoldCase{"long_mul", ll_mul, 6, 70000, 6, 70000, 6, 6, 70000u * 70000u, 0},
                    FoldCase{"int_div_truncates", ll_div, 2, 0xFFF9, 0, 2, 2, 2, 0xFFFD, 0},
                    FoldCase{"int_mod_sign_of_dividend", ll_mod, 2, 0xFFF9, 0, 2, 2, 2, 0xFFFF, 0},
                    FoldCase{"uint_div", ll_div, 3, 0xFFFF, 1, 2, 3, 3, 0x7FFF, 0},
                    FoldCase{"short_long_div", ll_div, 4, 0xFFFFF9, 4, 2, 4, 4, 0xFFFFFD, 0},
                    FoldCase{"div_by_zero", ll_div, 0, 7, 0, 0, 0, 0, 0, 1},
                    FoldCase{"mod_by_zero", ll_mod, 0, 7, 0, 0, 0, 0, 0, 1},
                    FoldCase{"div_by_zero_at_width", ll_div, 0, 7, 2, 0x100, 0, 0, 0, 1},
                    FoldCase{"min_div_minus_one", ll_div, 6, 0x80000000u, 6, 0xFFFFFFFFu, 6, 6, 0x80000000u, 0},
                    FoldCase{"min_mod_minus_one", ll_mod, 6, 0x80000000u, 6, 0xFFFFFFFFu, 6, 6, 0, 0},
                    FoldCase{"shr_zero_fills", ll_shift_right, 2, 0xFFF8, 0, 1, 2, 2, 0x7FFC, 0},
                    FoldCase{"shl_count_mod_32", ll_shift_left, 2, 1, 0, 33, 2, 2, 2, 0},
                    FoldCase{"shl_keeps_low_bits", ll_shift_left, 1, 0x81, 0, 1, 1, 1, 0x02, 0},
                    FoldCase{"and", ll_bitwise_and, 3, 0xF0F0, 3, 0xFF00, 3, 3, 0xF000, 0},
                    FoldCase{"xor", ll_bitwise_xor, 1, 0xFF, 1, 0x0F, 1, 1, 0xF0, 0},
                    FoldCase{"signed_less", ll_less_than, 0, 0xFF, 0, 1, 0, 1, 1, 0},
                    FoldCase{"unsigned_less", ll_less_than, 1, 0xFF, 1, 1, 1, 1, 0, 0},
                    FoldCase{"greater", ll_greater_than, 2, 3, 2, 2, 2, 1, 1, 0},
                    FoldCase{"equal_by_kinds", ll_equal, 2, 0xFFFF, 0, 0xFF, 2, 1, 1, 0},
                    FoldCase{"float_add", ll_add, 8, 0x3FC00000u, 8, 0x3F000000u, 8, 8, 0x40000000u, 0},
                    FoldCase{"float_equal", ll_equal, 8, 0x3F000000u, 8, 0x3F000000u, 8, 1, 1, 0}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Both operands are constants, yet the operator survives because ordering folds arithmetic types
// only. A RAM pointee makes the operation 16 bits wide, and a pointer is not signed, hence the U
// opcode.
TEST(Trn18, PointerComparisonsAreNotFolded) {
    type* p = pointer_to(RAM_LOC, FAR_RANGE);
    pcodell_t* a = ll_constant(CNST_U16, 1, 1, "t.c");
    a->type = p;
    pcodell_t* b = ll_constant(CNST_U16, 2, 1, "t.c");
    b->type = p;
    pcodell_t* r = ll_less_than(a, b, 1, "t.c");
    EXPECT_EQ(r->opcode, I_LT16U);
    pcodellFreeTree(r);
}

// The same node must come back, since a constant operand is rewritten rather than replaced;
// freeing c afterwards would otherwise be wrong.
TEST(Trn18, BitwiseNotComplementsInPlace) {
    pcodell_t* c = konst(CNST_U16, 0x00FF);
    EXPECT_EQ(ll_bitwise_not(c, 1, "t.c"), c);
    EXPECT_EQ(c->data.expr.cnst.value.value.int16, 0xFF00);
    pcodellFreeTree(c);
}

// For the I_cop opcodes the operation is held in the node's cop field, and cop names it; -1 marks
// opcodes that already identify the operation by themselves.
struct OperatorCase {
    binary_fn op;
    int32_t type_kind;
    int32_t opcode;
    int32_t cop;
};

TEST(Trn18, OperatorChoice) {
    const OperatorCase cases[] = {
        {ll_add, CNST_U8, I_cop8, B_ADD},       {ll_add, CNST_S32, I_cop32, B_ADD},
        {ll_add, CNST_FLOAT, I_ADDF, -1},       {ll_sub, CNST_S24, I_SUB24, -1},
        {ll_mul, CNST_S16, I_MUL16S, -1},       {ll_mul, CNST_U16, I_MUL16U, -1},
        {ll_div, CNST_U32, I_DIV32U, -1},       {ll_div, CNST_FLOAT, I_DIVF, -1},
        {ll_mod, CNST_S8, I_MOD8S, -1},         {ll_shift_right, CNST_S16, I_SHR16, -1},
        {ll_shift_left, CNST_U24, I_SHL24, -1}, {ll_bitwise_or, CNST_U16, I_cop16, B_OR},
        {ll_equal, CNST_FLOAT, I_EQF, -1},      {ll_equal, CNST_S24, I_EQ24, -1},
        {ll_less_than, CNST_S16, I_LT16S, -1},  {ll_greater_than, CNST_U32, I_GT32U, -1},
        {ll_greater_than, CNST_FLOAT, I_GTF, -1}, {ll_add_assign, CNST_S16, I_cop16A, B_ADD},
        {ll_add_assign, CNST_FLOAT, I_ADDFA, -1}, {ll_mul_assign, CNST_U8, I_MUL8AU, -1},
        {ll_mod_assign, CNST_S32, I_MOD32AS, -1}, {ll_xor_assign, CNST_U24, I_cop24A, B_XOR},
        {ll_shift_right_assign, CNST_U16, I_SHR16A, -1},
    };
    for (const auto& c : cases) {
        type* t = basic(c.type_kind);
        pcodell_t* r = c.op(variable(t), variable(t), 1, "t.c");
        // Names are compared instead of numbers so that a failure prints both opcodes readably.
        EXPECT_STREQ(pcodell_get_opcode_name(r->opcode), pcodell_get_opcode_name(c.opcode));
        if (c.cop >= 0) {
            EXPECT_EQ(r->data.expr.cop, c.cop);
        }
        pcodellFreeTree(r);
    }
}

// Covers the choices made by increment: the operand's location picks the RAM or ROM family, and
// its size, or the float slot, picks the member.
TEST(Trn18, IncrementsByLocation) {
    type* in_ram = basic(CNST_S16);
    in_ram->location = RAM_LOC;
    pcodell_t* r = ll_post_increment(variable(in_ram), 1, 1, "t.c");
    EXPECT_EQ(r->opcode, I_PSTINC16RAM);
    pcodellFreeTree(r);
    type* p = pointer_to(ROM_LOC, FAR_RANGE);
    // This is where the pointer variable itself lives, which selects the ROM opcode; the far ROM
    // pointee only makes it 3 bytes wide.
    p->location = ROM_LOC;
    r = ll_pre_decrement(variable(p), 4, 1, "t.c");
    EXPECT_EQ(r->opcode, I_PREDEC24ROM);
    EXPECT_EQ(r->data.incr, 4);
    pcodellFreeTree(r);
    type* f = basic(CNST_FLOAT);
    f->location = RAM_LOC;
    r = ll_pre_increment(variable(f), 1, 1, "t.c");
    EXPECT_EQ(r->opcode, I_PREINCFRAM);
    pcodellFreeTree(r);
}

// One conversion. When constant is false, value, kind and result are unused and the operand is a
// variable of type from.
struct CastCase {
    const char* name;
    type* from;
    type* to;
    bool constant;
    uint32_t value;
    int32_t opcode;
    int32_t kind;      // constants: the converted kind
    uint32_t result;   // constants: the converted value at its width
};

// Constants are converted within their node, casts between equal sizes only change the type, and
// the others add a conversion node. Thus int to unsigned int still shows I_IDRAM16, the variable's
// own opcode. Among the constants, 300 is 0x12C and becomes 44 as a char, and -1.5 truncates to
// -1, or 0xFFFF as an int.
TEST(Trn18, CastMatrix) {
    type* p2 = pointer_to(RAM_LOC, FAR_RANGE);
    type* p3 = pointer_to(ROM_LOC, FAR_RANGE);
    const CastCase cases[] = {
        {"int 300 to signed char", basic(2), basic(0), true, 300, I_CNST8, 0, 44},
        {"int var to signed char", basic(2), basic(0), false, 0, I_C16TO8, -1, 0},
        {"uchar to long", basic(1), basic(6), false, 0, I_C8TO32U, -1, 0},
        {"schar to long", basic(0), basic(6), false, 0, I_C8TO32S, -1, 0},
        {"int to unsigned int", basic(2), basic(3), false, 0, I_IDRAM16, -1, 0},
        {"far pointer to near", p3, p2, false, 0, I_C24TO16, -1, 0},
        {"near pointer to far", p2, p3, false, 0, I_C16TO24U, -1, 0},
        {"pointer to long", p2, basic(6), false, 0, I_C16TO32U, -1, 0},
        {"float -1.5 to int", basic(8), basic(2), true, 0xBFC00000u, I_CNST16, 2, 0xFFFF},
        {"float -1.5 to signed char", basic(8), basic(0), true, 0xBFC00000u, I_CNST8, 0, 0xFF},
        {"float 200.0 to unsigned char", basic(8), basic(1), true, 0x43480000u, I_CNST8, 1, 200},
        {"int 3 to float", basic(2), basic(8), true, 3, I_CNSTF, 8, 0x40400000u},
        {"far pointer constant to near", p3, p2, true, 0x123456, I_CNST16, 3, 0x3456},
        {"near pointer constant to far", p2, p3, true, 0x1234, I_CNST24, 5, 0x1234},
        {"near pointer constant to int", p2, basic(2), true, 0x8000, I_CNST16, 2, 0x8000},
        {"far pointer constant to signed char", p3, basic(0), true, 0x123480, I_CNST8, 0, 0x80},
        {"near pointer constant to unsigned long", p2, basic(7), true, 0xFFFF, I_CNST32, 7, 0xFFFF},
        {"int to float var", basic(2), basic(8), false, 0, I_C16STOF, -1, 0},
        {"float to char var", basic(8), basic(1), false, 0, I_CFTO8, -1, 0},
        {"char to near pointer", basic(1), p2, false, 0, I_C8TO16U, -1, 0},
        {"long to far pointer", basic(7), p3, false, 0, I_C32TO24, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcodell_t* e;
        if (c.constant) {
            // The constant's kind has to suit the source type: unsigned 16-bit for a 2-byte
            // pointer, unsigned 24-bit for a 3-byte one, float for float. Every integer source in
            // the table that is used with a constant is an int, hence kind 2.
            int32_t kind = c.from->type == POINTER_TYPE ? (ll_sizeof_type(c.from) == 2 ? 3 : 5)
                                                        : (c.from->data.basic.base == BT_FLOAT ? 8 : 2);
            e = ll_constant(kind, c.value, 1, "t.c");
            e->type = type_copy(c.from);
        } else {
            e = variable(c.from);
        }
        pcodell_t* r = ll_cast(e, c.to, 1, "t.c");
        EXPECT_STREQ(pcodell_get_opcode_name(r->opcode), pcodell_get_opcode_name(c.opcode));
        EXPECT_TRUE(are_types_compatible(r->type, c.to, 0));
        if (c.constant) {
            EXPECT_EQ(r, e);
            EXPECT_EQ(r->data.expr.cnst.value.type, c.kind);
            uint32_t got = c.kind == CNST_FLOAT ? r->data.expr.cnst.value.value.int32
                                                : get_unsigned_constant_value(r->data.expr.cnst.value);
            EXPECT_EQ(got, c.result);
        } else if (r != e) {
            // A conversion node adopts the operand as its left child, so freeing r frees e too.
            EXPECT_EQ(r->left, e);
        }
        pcodellFreeTree(r);
    }
}

// The refused cast must hand back the operand untouched. Comparing the type pointer itself, not
// just its contents, shows that the node was not retyped.
TEST(Trn18, PointerToFloatCastIsRefused) {
    diagnostics_reset();
    type* p2 = pointer_to(RAM_LOC, FAR_RANGE);
    pcodell_t* e = variable(p2);
    const type* before = e->type;
    testing::internal::CaptureStdout();
    pcodell_t* r = ll_cast(e, basic(8), 1, "t.c");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, e);
    EXPECT_EQ(r->type, before);
    EXPECT_EQ(get_error_count(), 1);
    EXPECT_NE(out.find("[1514]"), std::string::npos);
    pcodellFreeTree(r);
}

// The limits lie one inside each kind's range: 254 is still an unsigned char but 255 moves up to
// 16 bits, and both 127 and -128 leave signed char.
TEST(Trn18, NewConstantsTakeTheSmallestKind) {
    struct {
        bool is_signed;
        int32_t value;
        int32_t kind;
    } cases[] = {
        {false, 254, 1}, {false, 255, 3}, {false, 65534, 3}, {false, 65535, 5}, {false, 16777215, 7},
        {true, 126, 0},  {true, -127, 0}, {true, 127, 2},    {true, -128, 2},   {true, -40000, 4},
        {true, 8388607, 6},
    };
    for (const auto& c : cases) {
        pcodell_t* n = c.is_signed ? ll_new_signed_const(c.value, 1, "t.c")
                                   : ll_new_unsigned_const(static_cast<uint32_t>(c.value), 1, "t.c");
        EXPECT_EQ(n->data.expr.cnst.value.type, c.kind) << c.value;
        EXPECT_EQ(get_signed_constant_value(n->data.expr.cnst.value), c.value);
        EXPECT_EQ(ll_sizeof_type(n->type), nbits_in_type(c.kind) / 8);
        pcodellFreeTree(n);
    }
    // A 24-bit constant made this way keeps the whole sign-extended word, 0xFFFF63C0 here, and not
    // just its low 24 bits.
    pcodell_t* n = ll_new_signed_const(-40000, 1, "t.c");
    EXPECT_EQ(n->data.expr.cnst.value.value.int32, static_cast<uint32_t>(-40000));
    pcodellFreeTree(n);
}

TEST(Trn18, Sizes) {
    type* ints = type_create();
    ints->type = ARRAY_TYPE;
    ints->next = basic(2);
    EXPECT_EQ(ll_sizeof_type(ints), 2);  // an unknown count counts as one
    ints->data.array.count = 5;
    EXPECT_EQ(ll_sizeof_type(ints), 10);
    EXPECT_EQ(ll_sizeof_type(pointer_to(ROM_LOC, NEAR_RANGE)), 2);
    EXPECT_EQ(ll_sizeof_type(pointer_to(ROM_LOC, FAR_RANGE)), 3);
    EXPECT_EQ(ll_sizeof_type(basic(4)), 3);
    type* f = type_create();
    f->type = FUNCTION_TYPE;
    f->range = FAR_RANGE;
    EXPECT_EQ(ll_sizeof_type(f), 3);
}

// The member's offset is added at compile time, 0x100 + 3 = 0x103, and the result is an address
// typed as a pointer to the member. The operand must be an indirection over the constant, which is
// why ll_indir wraps the address first.
TEST(Trn18, MemberOfConstantAddressIsAConstant) {
    type* st = basic(2);  // stands for the struct; only its location matters here
    st->location = RAM_LOC;
    st->range = FAR_RANGE;
    pcodell_t* address = ll_constant(CNST_U16, 0x100, 1, "t.c");
    address->type = pointer_to(RAM_LOC, FAR_RANGE);
    pcodell_t* object = ll_indir(address, 4, RAM_LOC, FAR_RANGE);
    object->type = st;
    su_member m{};
    m.offset = 3;
    m.type = basic(1);
    m.type->location = RAM_LOC;
    pcodell_t* r = ll_member_access(object, &m, 1, "t.c");
    ASSERT_TRUE(is_pcodell_constant(r));
    EXPECT_EQ(r->data.expr.cnst.value.value.int16, 0x103);
    EXPECT_EQ(r->type->type, POINTER_TYPE);
    EXPECT_TRUE(are_types_compatible(r->type->next, m.type, 0));
    pcodellFreeTree(r);
}

// Arguments are chained through left, with the expression on right and a I_NOP closing the list.
// The two ints count 2 bytes each; the 4-byte argument made with no_push adds nothing, so the
// total is 4. The long return type gives I_CALL32 and a value size of 4.
TEST(Trn18, CallCountsArgumentBytes) {
    type* fn = type_create();
    fn->type = FUNCTION_TYPE;
    fn->next = basic(6);
    type* callee_type = type_reference(fn);
    pcodell_t* callee = variable(callee_type);
    type* i16 = basic(2);
    pcodell_t* args = ll_arg(variable(i16), 0, 1, "t.c");
    pcodell_t* second = ll_arg(variable(i16), 0, 1, "t.c");
    pcodell_t* nopush = ll_arg(variable(basic(6)), 1, 1, "t.c");
    args->left = second;
    second->left = nopush;
    nopush->left = ll_nop_statement(1, "t.c");
    pcodell_t* call = ll_call(callee, args, 1, "t.c");
    EXPECT_EQ(call->opcode, I_CALL32);
    EXPECT_EQ(call->data.arg_bytes, 4);
    EXPECT_EQ(call->data.value_size, 4);
    pcodellFreeTree(call);
}

// Pins the nesting that ll_discarded walks by position: the separator sits under I_LEFT, and the
// false label and second value sit under I_RIGHT. The opcode is 16 bits wide because of the int
// branches, not the char condition.
TEST(Trn18, ConditionalShape) {
    symbol l1{}, l2{};
    pcodell_t* r = ll_conditional(variable(basic(0)), variable(basic(2)), variable(basic(2)), &l1, &l2, 1, "t.c");
    EXPECT_EQ(r->opcode, I_COND16);
    ASSERT_EQ(r->right->opcode, I_LEFT);
    EXPECT_EQ(r->right->left->opcode, I_CONDSEP);
    EXPECT_EQ(r->right->right->opcode, I_LABEL);
    EXPECT_EQ(r->right->right->data.label.sym, &l2);
    EXPECT_EQ(r->right->left->right->opcode, I_RIGHT);
    EXPECT_EQ(r->right->left->right->left->data.label.sym, &l1);
    EXPECT_EQ(r->data.cond.false_label, &l1);
    EXPECT_EQ(r->right->left->data.cond.end_label, &l2);
    pcodellFreeTree(r);
}

}  // namespace
