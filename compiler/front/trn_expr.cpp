// Expression translation: conversions, operators, object accesses, calls
// and the primary expressions.
#include <cstring>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trn_predicates.h"
#include "compiler/front/trnlayer.h"

namespace {

using L = int32_t;
using F = const char*;

type* copy(const type* t) { return type_copy(t); }

// Sets the C type of a freshly built node. The operators below share one order: check the operand
// types, convert them, try the shortcuts, copy the result type, build the node and type it last.
// On unsuitable operands they post an error and hand back an operand, so callers get a usable
// tree.
pcodell_t* typed(pcodell_t* n, type* t) {
    n->type = t;
    return n;
}

int32_t size_of(const pcodell_t* e) { return ll_sizeof_type(e->type); }

using trnpred::clear_lvalue;
using trnpred::is_const;
using trnpred::is_named_variable;
using trnpred::is_one;
using trnpred::is_zero;

const type* pointee(const type* t) { return t->next; }

bool same_space(const type* a, const type* b) { return a->location == b->location && a->range == b->range; }

bool loose(const type* a, const type* b) { return are_types_compatible(a, b, 0) != 0; }


// Goes through trnCast so that a folded result has the same type as the node of a test made at run
// time.
pcodell_t* truth_const(bool value, L line, F file) {
    return trnCast(trnConstant(CNST_S8, value ? 1 : 0, line, file), trn_truth_type(), line, file);
}

bool const_truth(const pcodell_t* e) { return !isPcodellZero(e); }

// All bits of a value of 1 to 4 bytes: size 3 gives 0xFFFFFF. Any other size is an internal error.
uint32_t mask_of_size(int32_t size) {
    switch (size) {
    case 1: return 0xFFu;
    case 2: return 0xFFFFu;
    case 3: return 0xFFFFFFu;
    case 4: return 0xFFFFFFFFu;
    default: _assert("mask size", __FILE__, __LINE__);
    }
}

uint32_t const_word(const pcodell_t* e) { return get_unsigned_constant_value(ll_get_constant_value(e)); }

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

pcodell_t* s_do_integer_promotion(pcodell_t* e) {
    if (e != nullptr && is_basic_type(e->type, BT_CHAR)) return ll_cast(e, int_type, e->line, e->file);
    return e;
}

// With the suppress flag set, char operands stay char, so the sum of two chars is computed and
// typed as char.
pcodell_t* trn_integer_promotion(pcodell_t* e) {
    return suppress_integer_promotion_flag ? e : s_do_integer_promotion(e);
}

// Replaces both operands in place, so callers must take the result type from them only after this
// call. One floating operand makes both float.
void trnUsualArithmeticConversions(pcodell_t** a, pcodell_t** b) {
    if (is_basic_float((*a)->type) || is_basic_float((*b)->type)) {
        *a = ll_cast(*a, float_type, (*a)->line, (*a)->file);
        *b = ll_cast(*b, float_type, (*b)->line, (*b)->file);
        return;
    }
    *a = trn_integer_promotion(*a);
    *b = trn_integer_promotion(*b);
    const type* ta = (*a)->type;
    const type* tb = (*b)->type;
    if (loose(ta, tb)) return;
    int32_t sa = ll_sizeof_type(ta), sb = ll_sizeof_type(tb);
    bool ga = is_basic_signed(ta), gb = is_basic_signed(tb);
    // With equal signedness the smaller operand is widened to the larger type; at equal sizes the
    // first takes the type of the second.
    if (ga == gb) {
        if (sa <= sb) *a = ll_cast(*a, copy(tb), (*a)->line, (*a)->file);
        else *b = ll_cast(*b, copy(ta), (*b)->line, (*b)->file);
        return;
    }
    pcodell_t** s = ga ? a : b;
    pcodell_t** u = ga ? b : a;
    // With mixed signedness the unsigned type wins unless the signed one is strictly larger: a
    // 2-byte unsigned with a 2-byte signed becomes unsigned, but with a 4-byte signed it becomes
    // the signed 4-byte type.
    if (ll_sizeof_type((*u)->type) >= ll_sizeof_type((*s)->type)) *s = ll_cast(*s, copy((*u)->type), (*s)->line, (*s)->file);
    else *u = ll_cast(*u, copy((*s)->type), (*u)->line, (*u)->file);
}

// Picks the first integer type of exactly that size, or long if none matches. The signed flag is
// set on the copy, so the shared base types stay as they are.
type* sGetPtrdiff_t(int32_t size) {
    type* t;
    if (size == CharSize) t = copy(char_type);
    else if (size == IntSize) t = copy(int_type);
    else if (size == ShortIntSize) t = copy(short_int_type);
    else if (size == ShortLongIntSize) t = copy(short_long_int_type);
    else t = copy(long_int_type);
    t->data.basic.flags |= BF_SIGNED;
    return t;
}

// The address of the array gets the type "pointer to element" instead of "pointer to array": for
// int a[3][4] that is a pointer to int[4], so indexing steps by whole rows. Location and range
// come from the element type.
pcodell_t* sConvertArrayToRvalue(pcodell_t* e, L, F) {
    const type* elem = e->type->next;
    pcodell_t* r = ll_reference(e, e->type->location, e->type->range);
    type* p = type_reference(copy(elem));
    p->location = elem->location;
    p->range = elem->range;
    return typed(r, p);
}

pcodell_t* sConvertFunctionToRvalue(pcodell_t* e, L, F) {
    type* f = copy(e->type);
    pcodell_t* r = ll_reference(e, f->location, f->range);
    return typed(r, type_reference(f));
}

// Arrays and functions become addresses and integers are promoted; constants have nothing to
// convert and return at once.
pcodell_t* trnLvalueToRvalue(pcodell_t* e, L line, F file) {
    if (is_const(e)) return e;
    // Copied before the conversion, which can put a different type on the node or a new node in
    // its place. It is recorded at the end so that the type before conversion can still be found.
    type* kept = copy(e->type);
    if (trn_is_function(e->type)) e = sConvertFunctionToRvalue(e, line, file);
    else if (trn_is_array(e->type)) e = sConvertArrayToRvalue(e, line, file);
    else if (trn_is_integer(e->type)) e = trn_integer_promotion(e);
    e->converted_lvalue = 1;
    e->lvalue_type = kept;
    return e;
}

// ---------------------------------------------------------------------------
// Tests and logical operators

pcodell_t* trnTest(pcodell_t* e, L line, F file) {
    if (!is_type_scalar(e->type)) {
        post_error(1128);
        return e;
    }
    if (is_const(e)) {
        bool v = const_truth(e);
        pcodellFreeTree(e);
        return truth_const(v, line, file);
    }
    return typed(ll_test(e, line, file), trn_truth_type());
}

pcodell_t* trnLogicalNot(pcodell_t* e, L line, F file) {
    if (!is_type_scalar(e->type)) {
        post_error(1122);
        return e;
    }
    if (is_const(e)) {
        bool v = !const_truth(e);
        pcodellFreeTree(e);
        return truth_const(v, line, file);
    }
    // The operand passes through trnTest first, so the negation works on a truth value and not on
    // the raw number.
    return typed(ll_logical_not(trnTest(e, line, file), line, file), trn_truth_type());
}

namespace {

// Builds || and && and folds constant operands. Either way the result has the truth type, never
// the type of an operand.
pcodell_t* logical(bool is_or, pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!is_type_scalar(a->type) || !is_type_scalar(b->type)) {
        if (is_or) post_error(1123);
        else post_error(1124);
        return a;
    }
    // For || a true constant decides; for && a false one does.
    if (is_const(a)) {
        bool decides = const_truth(a) == is_or;
        pcodellFreeTree(a);
        if (decides) {
            // The right operand can be dropped whole, since C does not evaluate it once the left
            // one has decided.
            pcodellFreeTree(b);
            return truth_const(is_or, line, file);
        }
        return trnTest(b, line, file);
    }
    if (is_const(b)) {
        bool decides = const_truth(b) == is_or;
        pcodellFreeTree(b);
        // A deciding constant on the right does not excuse the left operand: in f() && 0 the call
        // must still happen, so it is kept and the constant gives the value.
        if (decides) return typed(ll_right(a, truth_const(is_or, line, file), line, file), trn_truth_type());
        return trnTest(a, line, file);
    }
    symbol* label = s_new_internal_label(is_or ? "||" : "&&");
    pcodell_t* ta = trnTest(a, line, file);
    pcodell_t* tb = trnTest(b, line, file);
    pcodell_t* n = is_or ? ll_logical_or(ta, tb, label, line, file) : ll_logical_and(ta, tb, label, line, file);
    return typed(n, trn_truth_type());
}

}  // namespace

pcodell_t* trnLogicalAnd(pcodell_t* a, pcodell_t* b, L line, F file) { return logical(false, a, b, line, file); }
pcodell_t* trn_logical_or(pcodell_t* a, pcodell_t* b, L line, F file) { return logical(true, a, b, line, file); }

// ---------------------------------------------------------------------------
// Conditional operator

pcodell_t* trnConditional(pcodell_t* c, pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!is_type_scalar(c->type)) {
        post_error(1121);
        return a;
    }
    const type* ta = a->type;
    const type* tb = b->type;
    bool arith = trn_is_arith(ta) && trn_is_arith(tb);
    bool su = trn_is_su(ta) && trn_is_su(tb) && ta->data.sue.tag->kind == tb->data.sue.tag->kind && loose(ta, tb);
    bool voids = is_basic_type(ta, BT_VOID) && is_basic_type(tb, BT_VOID);
    bool pp = trn_is_pointer(ta) && trn_is_pointer(tb);
    bool ok = arith || su || voids ||
              (pp && loose(pointee(ta), pointee(tb)) && same_space(pointee(ta), pointee(tb))) ||
              (trn_is_pointer(ta) && is_zero(b)) || (trn_is_pointer(tb) && is_zero(a)) ||
              (pp && (is_basic_type(pointee(ta), BT_VOID) || is_basic_type(pointee(tb), BT_VOID)));
    if (!ok) {
        post_error(1127);
        return a;
    }
    type* result;
    if (arith) {
        trnUsualArithmeticConversions(&a, &b);
        result = copy(a->type);
    } else if (trn_is_pointer(ta) || trn_is_pointer(tb)) {
        // The result type is put together before the casts, because ta and tb point at types held
        // by the arms. It carries the qualifiers of both.
        result = copy(trn_is_pointer(ta) ? ta : tb);
        result->qualifiers = static_cast<uint8_t>(ta->qualifiers | tb->qualifiers);
        a = ll_cast(a, result, line, file);
        b = ll_cast(b, result, line, file);
    } else {
        result = copy(ta);
        result->qualifiers = 0;
    }
    // Done only after the arms were converted, so the kept one has the common type: in 1 ? 2 : 3L
    // the 2 has already become long.
    if (is_const(c)) {
        bool v = const_truth(c);
        pcodellFreeTree(c);
        pcodell_t* keep = v ? a : b;
        pcodellFreeTree(v ? b : a);
        return keep;
    }
    // The first label starts the false arm; the second marks the end, where both arms meet.
    symbol* f_label = s_new_internal_label("?:");
    symbol* e_label = s_new_internal_label("?:");
    return typed(ll_conditional(trnTest(c, line, file), a, b, f_label, e_label, line, file), result);
}

// ---------------------------------------------------------------------------
// Comparisons

namespace {

// Pointers must have compatible targets and are compared without conversion; arithmetic operands
// are brought to a common type.
pcodell_t* relational(bool less, pcodell_t* a, pcodell_t* b, L line, F file) {
    bool arith = trn_is_arith(a->type) && trn_is_arith(b->type);
    bool pp = trn_is_pointer(a->type) && trn_is_pointer(b->type) && loose(pointee(a->type), pointee(b->type));
    if (!arith && !pp) {
        post_error(1128);
        return a;
    }
    if (arith) {
        // The signedness warning has to come before the conversions, which remove the difference
        // it looks for.
        if (trn_is_integer(a->type) && trn_is_integer(b->type) && is_basic_signed(a->type) != is_basic_signed(b->type))
            post_error(3002);
        trnUsualArithmeticConversions(&a, &b);
    }
    pcodell_t* n = less ? ll_less_than(a, b, line, file) : ll_greater_than(a, b, line, file);
    return typed(n, trn_truth_type());
}

}  // namespace

pcodell_t* trnLessThan(pcodell_t* a, pcodell_t* b, L line, F file) { return relational(true, a, b, line, file); }
pcodell_t* trnGreaterThan(pcodell_t* a, pcodell_t* b, L line, F file) { return relational(false, a, b, line, file); }
// a <= b is built as !(a > b), and >= likewise from <, so only two ordering operators reach the
// low-level trees.
pcodell_t* trnLessThanEqual(pcodell_t* a, pcodell_t* b, L line, F file) {
    return trnLogicalNot(trnGreaterThan(a, b, line, file), line, file);
}
pcodell_t* trnGreaterThanEqual(pcodell_t* a, pcodell_t* b, L line, F file) {
    return trnLogicalNot(trnLessThan(a, b, line, file), line, file);
}

// Two pointers to compatible types may be compared, a pointer to void only with one into the same
// memory space, and any pointer with a zero constant.
pcodell_t* trnEqual(pcodell_t* a, pcodell_t* b, L line, F file) {
    const type* ta = a->type;
    const type* tb = b->type;
    bool arith = trn_is_arith(ta) && trn_is_arith(tb);
    bool pp = trn_is_pointer(ta) && trn_is_pointer(tb);
    bool ok = arith || (pp && loose(pointee(ta), pointee(tb))) ||
              (pp && (is_basic_type(pointee(ta), BT_VOID) || is_basic_type(pointee(tb), BT_VOID)) &&
               same_space(pointee(ta), pointee(tb))) ||
              (trn_is_pointer(ta) && is_zero(b)) || (trn_is_pointer(tb) && is_zero(a));
    if (!ok) {
        post_error(1128);
        return a;
    }
    if (arith) {
        // Equality on floating operands draws its own warning; like the signedness one, it must
        // look at the types before conversion.
        if (!trn_is_integer(ta) || !trn_is_integer(tb)) post_error(3000);
        else if (is_basic_signed(ta) != is_basic_signed(tb)) post_error(3002);
        trnUsualArithmeticConversions(&a, &b);
    } else if (trn_is_pointer(a->type)) {
        // The other side becomes a signed integer as wide as the pointer, so equal widths are
        // compared.
        b = ll_cast(b, sGetPtrdiff_t(size_of(a)), line, file);
    } else {
        a = ll_cast(a, sGetPtrdiff_t(size_of(b)), line, file);
    }
    // x == 0 needs no comparison: it is the negated test of x.
    if (is_zero(b)) {
        pcodellFreeTree(b);
        return trnLogicalNot(trnTest(a, line, file), line, file);
    }
    if (is_zero(a)) {
        pcodellFreeTree(a);
        return trnLogicalNot(trnTest(b, line, file), line, file);
    }
    // A node recognised as a bit-field may have any width, which is why both uses below check for
    // width 1 again.
    auto one_bit = [](const pcodell_t* e) {
        return isPcodellBitfield(e) || (e->type && e->type->type == BASIC_TYPE && e->type->data.basic.is_bitfield &&
                                        e->type->data.basic.bit_width == 1);
    };
    // A one-bit field compared with 1 already is its own answer, so the field itself is returned.
    if (is_one(b) && one_bit(a) && a->type->data.basic.bit_width == 1) {
        pcodellFreeTree(b);
        return a;
    }
    if (is_one(a) && one_bit(b) && b->type->data.basic.bit_width == 1) {
        pcodellFreeTree(a);
        return b;
    }
    return typed(ll_equal(a, b, line, file), trn_truth_type());
}

pcodell_t* trnNotEqual(pcodell_t* a, pcodell_t* b, L line, F file) {
    return trnLogicalNot(trnEqual(a, b, line, file), line, file);
}

// ---------------------------------------------------------------------------
// Shifts and bitwise operators

namespace {

// The operands are promoted separately and the result has the type of the left one alone; a long
// count does not widen an int.
pcodell_t* shift(bool left, pcodell_t* a, pcodell_t* n, L line, F file) {
    if (!trn_is_integer(a->type) || !trn_is_integer(n->type)) {
        post_error(1136);
        return a;
    }
    a = trn_integer_promotion(a);
    n = trn_integer_promotion(n);
    // A shift by zero returns the left operand with a warning, but a volatile operand keeps its
    // shift node. clear_lvalue stops the result from passing for the object itself.
    if (is_zero(n) && !(a->type->qualifiers & TQ_VOLATILE)) {
        post_error(2060);
        pcodellFreeTree(n);
        clear_lvalue(a);
        return a;
    }
    type* t = copy(a->type);
    // Only the low 8 bits of the count reach the node.
    n = trnCast(n, unsigned_char_type, line, file);
    return typed(left ? ll_shift_left(a, n, line, file) : ll_shift_right(a, n, line, file), t);
}

}  // namespace

pcodell_t* trnShiftLeft(pcodell_t* a, pcodell_t* b, L line, F file) { return shift(true, a, b, line, file); }
pcodell_t* trnShiftRight(pcodell_t* a, pcodell_t* b, L line, F file) { return shift(false, a, b, line, file); }

pcodell_t* trnBitwiseAnd(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_integer(a->type) || !trn_is_integer(b->type)) {
        post_error(1137);
        return a;
    }
    trnUsualArithmeticConversions(&a, &b);
    // Measured after the conversions, since the width decides: 0xFFFF leaves a 2-byte operand
    // unchanged and the "and" is dropped, whereas 0xFF on a char promoted to 2 bytes clears the
    // high byte and must stay.
    uint32_t mask = mask_of_size(size_of(a));
    if (is_const(b) && const_word(b) == mask) {
        pcodellFreeTree(b);
        return a;
    }
    if (is_const(a) && const_word(a) == mask) {
        pcodellFreeTree(a);
        return b;
    }
    type* t = copy(a->type);
    return typed(ll_bitwise_and(a, b, line, file), t);
}

pcodell_t* trnBitwiseOr(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_integer(a->type) || !trn_is_integer(b->type)) {
        post_error(1138);
        return a;
    }
    trnUsualArithmeticConversions(&a, &b);
    type* t = copy(a->type);
    return typed(ll_bitwise_or(a, b, line, file), t);
}

pcodell_t* trnBitwiseXor(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_integer(a->type) || !trn_is_integer(b->type)) {
        post_error(1139);
        return a;
    }
    trnUsualArithmeticConversions(&a, &b);
    type* t = copy(a->type);
    return typed(ll_bitwise_xor(a, b, line, file), t);
}

// The result has the promoted type, so the complement of a char is an int unless promotion is
// suppressed.
pcodell_t* trnBitwiseNot(pcodell_t* e, L line, F file) {
    if (!trn_is_integer(e->type)) {
        post_error(1140);
        return e;
    }
    e = trn_integer_promotion(e);
    type* t = copy(e->type);
    return typed(ll_bitwise_not(e, line, file), t);
}

// ---------------------------------------------------------------------------
// Arithmetic

namespace {

// Makes an index fit for pointer arithmetic: first a signed integer of the pointer's size, then a
// byte distance. Index 3 on 2-byte elements gives 6. With via_trn_cast the cast is always made;
// otherwise an index that already has the right size keeps its own type.
pcodell_t* scale_index(pcodell_t* i, const type* ptr, bool scale, bool via_trn_cast, L line, F file) {
    int32_t psize = ll_sizeof_type(ptr);
    if (via_trn_cast) i = trnCast(i, sGetPtrdiff_t(psize), line, file);
    else if (size_of(i) != psize) i = ll_cast(i, sGetPtrdiff_t(psize), line, file);
    int32_t esize = ll_sizeof_type(ptr->next);
    if (scale && esize > 1) i = trnMul(i, ll_new_unsigned_const(static_cast<uint32_t>(esize), line, file), line, file);
    return i;
}

}  // namespace

// With scale zero the integer is added to a pointer as a plain number of bytes.
pcodell_t* trnAdd(pcodell_t* a, pcodell_t* b, int scale, L line, F file) {
    bool arith = trn_is_arith(a->type) && trn_is_arith(b->type);
    bool pi = trn_is_pointer(a->type) && trn_is_integer(b->type);
    bool ip = trn_is_integer(a->type) && trn_is_pointer(b->type);
    if (pi || ip) {
        const type* pt = pi ? a->type : b->type;
        // A structure or union that is declared but not defined has no size to step by.
        if (trn_is_su(pt->next) && pt->next->data.sue.tag->type == nullptr) {
            post_error(1207, pt->next->data.sue.tag->name);
            return pi ? a : b;
        }
    }
    if (!arith && !pi && !ip) {
        if (trn_is_pointer(a->type) || trn_is_pointer(b->type)) post_error(1141);
        else post_error(1142);
        return a;
    }
    type* result;
    if (pi) {
        result = copy(a->type);
        b = scale_index(b, a->type, scale != 0, false, line, file);
    } else if (ip) {
        result = copy(b->type);
        a = scale_index(a, b->type, scale != 0, false, line, file);
    } else {
        trnUsualArithmeticConversions(&a, &b);
        result = copy(a->type);
    }
    // The remaining operand stands for the sum: it takes the result type and stops being an
    // lvalue, so p + 0 cannot be used as p itself.
    if (is_zero(b)) {
        pcodellFreeTree(b);
        clear_lvalue(a);
        a->type = result;
        return a;
    }
    // Here the index itself takes over the pointer type, because result was copied from the
    // pointer operand.
    if (is_zero(a)) {
        pcodellFreeTree(a);
        clear_lvalue(b);
        b->type = result;
        return b;
    }
    return typed(ll_add(a, b, line, file), result);
}

// Subtracts numbers, an integer from a pointer, or two pointers into the same memory space with
// compatible targets.
pcodell_t* trnSub(pcodell_t* a, pcodell_t* b, L line, F file) {
    const type* ta = a->type;
    const type* tb = b->type;
    bool arith = trn_is_arith(ta) && trn_is_arith(tb);
    bool pp = trn_is_pointer(ta) && trn_is_pointer(tb);
    bool pp_ok = pp && loose(ta->next, tb->next) && same_space(ta->next, tb->next);
    bool pi = trn_is_pointer(ta) && trn_is_integer(tb);
    if (pi && trn_is_su(ta->next) && ta->next->data.sue.tag->type == nullptr) {
        post_error(1207, ta->next->data.sue.tag->name);
        return a;
    }
    if (!arith && !pp_ok && !pi) {
        if (pp) post_error(1143);
        if (trn_is_pointer(ta)) post_error(1144);
        else post_error(1145);
        return a;
    }
    type* result;
    int32_t divide_by = 0;
    if (pi) {
        result = copy(ta);
        b = scale_index(b, ta, true, true, line, file);
    } else if (pp_ok) {
        result = sGetPtrdiff_t(ll_sizeof_type(ta));
        // The subtraction yields bytes, so the difference of two pointers is divided afterwards:
        // 16 bytes apart with 2-byte elements is 8. One-byte elements need no division.
        int32_t es = ll_sizeof_type(ta->next);
        if (es >= 2) divide_by = es;
    } else {
        trnUsualArithmeticConversions(&a, &b);
        result = copy(a->type);
    }
    if (is_zero(b)) {
        pcodellFreeTree(b);
        a->type = result;
        return a;
    }
    // 0 - b is turned into b * -1. Two pointers are kept out, since their difference still has to
    // be divided by the element size.
    if (is_zero(a) && !pp_ok) {
        pcodellFreeTree(a);
        return trnMul(b, ll_new_signed_const(-1, line, file), line, file);
    }
    pcodell_t* n = typed(ll_sub(a, b, line, file), result);
    // A signed divisor keeps the division signed for every element size
    // (an unsigned one of int size would make it unsigned from 255 on).
    if (divide_by) n = trnDiv(n, ll_new_signed_const(divide_by, line, file), line, file);
    return n;
}

// The shortcuts run after the conversions, so an operand returned for "times 1" already has the
// type of the product.
pcodell_t* trnMul(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_arith(a->type) || !trn_is_arith(b->type)) {
        post_error(1134);
        return a;
    }
    trnUsualArithmeticConversions(&a, &b);
    if (is_one(b)) {
        pcodellFreeTree(b);
        return a;
    }
    if (is_one(a)) {
        pcodellFreeTree(a);
        return b;
    }
    // For a zero factor only a plain variable may be thrown away; a call or an assignment in its
    // place has effects that must remain.
    if (is_named_variable(a) && is_zero(b)) {
        pcodellFreeTree(a);
        return b;
    }
    if (is_named_variable(b) && is_zero(a)) {
        pcodellFreeTree(b);
        return a;
    }
    type* t = copy(a->type);
    return typed(ll_mul(a, b, line, file), t);
}

pcodell_t* trnDiv(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_arith(a->type) || !trn_is_arith(b->type)) {
        post_error(1158);
        return a;
    }
    // The common type also decides between signed and unsigned division, which is why trnSub
    // passes a signed divisor.
    trnUsualArithmeticConversions(&a, &b);
    if (is_one(b)) {
        pcodellFreeTree(b);
        return a;
    }
    type* t = copy(a->type);
    return typed(ll_div(a, b, line, file), t);
}

pcodell_t* trnMod(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (!trn_is_integer(a->type) || !trn_is_integer(b->type)) {
        post_error(1135);
        return a;
    }
    trnUsualArithmeticConversions(&a, &b);
    type* t = copy(a->type);
    return typed(ll_mod(a, b, line, file), t);
}

// The value stays the same, but the result is promoted and no longer an lvalue.
pcodell_t* trnUnaryPlus(pcodell_t* e) {
    if (!trn_is_arith(e->type)) {
        post_error(1149);
        return e;
    }
    e = trn_integer_promotion(e);
    clear_lvalue(e);
    return e;
}

// A constant is negated here; any other operand becomes a multiplication by -1.
pcodell_t* trnUnaryMinus(pcodell_t* e, L line, F file) {
    if (!trn_is_arith(e->type)) {
        post_error(1150);
        return e;
    }
    if (is_const(e)) {
        cnst v = ll_get_constant_value(e);
        if (v.type == CNST_FLOAT) {
            float f = -get_float_constant_value(v);
            pcodellFreeTree(e);
            return ll_new_float_const(float_bits(f), line, file);
        }
        // Promotion comes first, so a char constant is negated as an int unless promotion is
        // suppressed.
        e = trn_integer_promotion(e);
        v = ll_get_constant_value(e);
        bool is_signed = is_basic_signed(e->type);
        // Computed in 64 bits so that the lowest 32-bit value, -2147483648, can be negated without
        // overflow.
        int64_t value = is_signed ? get_signed_constant_value(v) : static_cast<int64_t>(get_unsigned_constant_value(v));
        int64_t neg = -value;
        if (!is_signed) {
            int32_t size = size_of(e);
            // Unsigned values wrap at their own width: -1 on a 2-byte unsigned 1 becomes 65535. At
            // 4 bytes the narrowing to 32 bits below does the same.
            if (size < 4) neg &= mask_of_size(size);
        }
        // Saved before the tree that holds it is freed; the final cast restores it on the new
        // constant.
        type* t = copy(e->type);
        pcodellFreeTree(e);
        return ll_cast(ll_new_signed_const(static_cast<int32_t>(neg), line, file), t, line, file);
    }
    // Asked before promotion, since an unsigned char may be a signed int afterwards.
    if (trn_is_integer(e->type) && !is_basic_signed(e->type)) post_error(2059);
    e = trn_integer_promotion(e);
    return trnMul(e, ll_new_signed_const(-1, line, file), line, file);
}
