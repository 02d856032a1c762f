// Expressions that touch objects: assignments, increments, addresses,
// members, calls, casts and the primary expressions.
#include <cstring>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trn_predicates.h"
#include "compiler/front/trnlayer.h"

// Builds typed pcode trees for the operators that read, write, address or call objects. Each
// operator checks its operand types, posts a diagnostic when they do not fit, and otherwise wraps
// the operands in a low-level node that carries its own result type. An object takes one shape
// throughout: an address node typed as a pointer, under an indirection typed as the object; the
// lvalue, named-variable and member tests all rely on it. Values that are no objects may first be
// stored in a holder variable so that their members can be read. Use counts, call lists and this
// string table are updated while the trees are built.
string_entry* sStringLiteralTable = nullptr;

namespace {

using L = int32_t;
using F = const char*;

// Types are edited in place in several spots here (range, location, qualifiers, flags), so a type
// taken from an operand or a symbol is copied before it is changed or hung on a new node.
type* copy(const type* t) { return type_copy(t); }

// Overwrites whatever type the low-level constructor gave the node and hands the same node back,
// so that calls can be nested.
pcodell_t* typed(pcodell_t* n, type* t) {
    n->type = t;
    return n;
}

using trnpred::clear_lvalue;
using trnpred::is_const;
using trnpred::is_named_variable;
using trnpred::is_one;
using trnpred::is_zero;
bool same_space(const type* a, const type* b) { return a->location == b->location && a->range == b->range; }
// The last argument 0 asks the weaker of the two compatibility questions used here; callers that
// care about the difference ask with 1 first.
bool loose(const type* a, const type* b) { return are_types_compatible(a, b, 0) != 0; }
bool is_volatile(const type* t) { return (t->qualifiers & TQ_VOLATILE) != 0; }
// Asks about the const qualifier of a type. The similarly named is_const asks whether an
// expression is a constant.
bool is_const_type(const type* t) { return (t->qualifiers & TQ_CONST) != 0; }
uint8_t cv(const type* t) { return t->qualifiers & (TQ_CONST | TQ_VOLATILE); }

// The pointee must be a structure or union, since its tag is read without a check.
void incomplete(const type* pointee) { post_error(1207, pointee->data.sue.tag->name); }

}  // namespace

// An indirection alone is not enough: stored_value yields indirections with LL_LVALUE cleared, and
// those must be refused as targets.
int trnConfirmLval(const pcodell_t* e) {
    if (!isPcodellIndirection(e) || !(e->flags & LL_LVALUE)) {
        post_error(1101);
        return 0;
    }
    return 1;
}

// Returns 1 when a value of e may go into T. With is_assignment set, the strict assignment rules
// and the const check apply; internal stores, such as an argument going to its parameter's alias,
// pass 0 so that a const target raises no 1102. A const target is only reported, and the result
// still depends on the types.
int trn_can_assign(const type* T, const pcodell_t* e, int is_assignment) {
    const type* E = e->type;
    if (is_const_type(T) && is_assignment) post_error(1102);
    if (trn_is_arith(T) && trn_is_arith(E)) return 1;
    // The tag kinds must agree, so a structure is not accepted for a union even if the types were
    // otherwise compatible.
    if (trn_is_su(T) && trn_is_su(E) && T->data.sue.tag->kind == E->data.sue.tag->kind && loose(T, E)) return 1;
    if (is_assignment) {
        // Arithmetic, structure and union targets have had their chance by now, so for an
        // assignment only pointers are left to examine.
        if (!trn_is_pointer(T)) return 0;
        if (trn_is_pointer(E) && are_types_compatible(T->next, E->next, 1)) return 1;
    }
    if (trn_is_pointer(T) && trn_is_pointer(E)) {
        if (loose(T->next, E->next)) {
            if (is_assignment && cv(E->next) == 0) post_error(2066);
            return 1;
        }
        // A void pointer on either side matches another pointer only if both pointees agree on
        // volatile and lie in the same memory space. An assignment also needs equal constness: a
        // pointer to const char does not pass this test for a plain void pointer.
        if (is_basic_type(T->next, BT_VOID) || is_basic_type(E->next, BT_VOID)) {
            if (is_volatile(T->next) == is_volatile(E->next) && same_space(T->next, E->next) &&
                (!is_assignment || is_const_type(T->next) == is_const_type(E->next)))
                return 1;
        }
    }
    // Reached by pointer pairs that matched nothing above as well as by integers: a constant zero
    // is accepted for a pointer target.
    if (trn_is_pointer(T) && is_zero(e)) return 1;
    return 0;
}

// On a type mismatch the source alone is returned, so the caller still has a tree to go on with
// but no store is built. An array target is reported and then goes through the same check.
pcodell_t* trnAssign(pcodell_t* target, pcodell_t* source, int is_assignment, L line, F file) {
    if (trn_is_array(target->type)) post_error(1153);
    if (!trn_can_assign(target->type, source, is_assignment)) {
        post_error(1131);
        return source;
    }
    type* t = copy(target->type);
    // Scalars are converted to the target's type, an enumeration through its integer type.
    // Structures and unions are not cast; they are stored by size. The node itself keeps the
    // target's declared type.
    if (!trn_is_su(t)) source = ll_cast(source, trn_enum_int(t), line, file);
    return typed(ll_assign(target, source, ll_sizeof_type(t), line, file), t);
}

namespace {

enum class op { add, sub, mul, div, mod, shl, shr, band, bor, bxor };

// Common body of the ten compound assignments. The target t appears once in the built node, which
// reads and writes it. A type error returns t unchanged, and operands that leave the value alone
// (adding 0, multiplying by 1) also reduce to t after the unused operand is freed.
pcodell_t* compound(op o, pcodell_t* t, pcodell_t* v, L line, F file) {
    const type* T = t->type;
    const type* V = v->type;
    if (is_const_type(T)) post_error(1102);
    bool arith = trn_is_arith(T) && trn_is_arith(V);
    bool ints = trn_is_integer(T) && trn_is_integer(V);
    // Copied before any node is built, because the division case edits the target's own type for a
    // while.
    type* result = copy(T);
    switch (o) {
    case op::add:
    case op::sub: {
        bool pi = trn_is_pointer(T) && trn_is_integer(V);
        if (!arith && !pi) {
            if (o == op::add) post_error(1131);
            else if (trn_is_pointer(T)) post_error(1132);
            else post_error(1133);
            return t;
        }
        // Without a definition there is no element size to scale by.
        if (pi && trn_is_incomplete_su(T->next) && T->next->data.sue.tag->type == nullptr) {
            incomplete(T->next);
            return t;
        }
        if (pi) {
            int32_t psize = ll_sizeof_type(T);
            // The operand is widened to the pointer-difference type chosen by the size of the
            // pointer itself, before scaling, so the multiplication is done at that width.
            v = o == op::add ? ll_cast(v, sGetPtrdiff_t(psize), line, file) : trnCast(v, sGetPtrdiff_t(psize), line, file);
            int32_t es = ll_sizeof_type(T->next);
            // Low-level pointer addition counts bytes. For a pointer to 4-byte elements, p += 3
            // adds 3 * 4 = 12; byte-sized elements need no multiplication.
            if (es > 1) v = trnMul(v, ll_new_unsigned_const(static_cast<uint32_t>(es), line, file), line, file);
        } else {
            v = ll_cast(v, T, line, file);
        }
        // A zero operand leaves just the target. For += on a volatile target the node is still
        // built, so the object is read and written.
        if (is_zero(v) && (o == op::sub || !is_volatile(T))) {
            pcodellFreeTree(v);
            return t;
        }
        return typed(o == op::add ? ll_add_assign(t, v, line, file) : ll_sub_assign(t, v, line, file), result);
    }
    case op::mul:
        if (!arith) {
            post_error(1134);
            return t;
        }
        v = ll_cast(v, T, line, file);
        // Tested after the cast, so the comparison is made on the value in the target's type.
        // Clearing converted_lvalue makes the result count as a plain value.
        if (is_one(v)) {
            pcodellFreeTree(v);
            t->converted_lvalue = 0;
            return t;
        }
        // Multiplying a named variable by zero becomes a plain store of zero. The 0 argument
        // matters: a const target has already been reported above and would be reported twice
        // otherwise.
        if (is_zero(v) && is_named_variable(t)) return trnAssign(t, v, 0, line, file);
        return typed(ll_mul_assign(t, v, line, file), result);
    case op::div:
    case op::mod: {
        // Division takes any arithmetic pair, while the remainder needs integers on both sides.
        if (o == op::div ? !arith : !ints) {
            if (o == op::div) post_error(1158);
            else post_error(1135);
            return t;
        }
        if (o == op::div && is_one(v)) {
            pcodellFreeTree(v);
            return t;
        }
        // A signed target divided by an unsigned source at least as wide
        // divides unsigned.
        bool as_unsigned = trn_is_integer(T) && trn_is_integer(V) && is_basic_signed(T) && !is_basic_signed(V) &&
                           ll_sizeof_type(V) >= ll_sizeof_type(T);
        type* target_type = t->type;
        // The sign flag is cleared on the target's own type, because both the cast and the
        // division read the signedness from there. A signed 2-byte target with an unsigned 2-byte
        // source divides unsigned; with an unsigned 1-byte source it stays signed.
        if (as_unsigned) target_type->data.basic.flags &= static_cast<uint8_t>(~BF_SIGNED);
        v = ll_cast(v, target_type, line, file);
        pcodell_t* n = o == op::div ? ll_div_assign(t, v, line, file) : ll_mod_assign(t, v, line, file);
        // Must follow the creation of the node and precede any other use of the type, or the
        // variable would go on being treated as unsigned. The result type was copied earlier and
        // is signed all along.
        if (as_unsigned) target_type->data.basic.flags |= BF_SIGNED;
        return typed(n, result);
    }
    case op::shl:
    case op::shr:
        if (!ints) {
            post_error(1136);
            return t;
        }
        // A shift by constant zero draws a diagnostic and is dropped, unless the target is
        // volatile, which keeps its read and write.
        if (is_zero(v) && !is_volatile(T)) {
            post_error(2060);
            pcodellFreeTree(v);
            clear_lvalue(t);
            return t;
        }
        // The count becomes an unsigned char whatever its own type, so the shift nodes see one
        // operand width.
        v = trnCast(v, unsigned_char_type, line, file);
        return typed(o == op::shl ? ll_shift_left_assign(t, v, line, file) : ll_shift_right_assign(t, v, line, file),
                     result);
    case op::band:
    case op::bor:
    case op::bxor:
        if (!ints) {
            if (o == op::band) post_error(1137);
            else if (o == op::bor) post_error(1138);
            else post_error(1139);
            return t;
        }
        v = ll_cast(v, T, line, file);
        // Only exclusive-or has this shortcut here; and and or with zero build their nodes.
        if (o == op::bxor && is_zero(v) && !is_volatile(T)) {
            pcodellFreeTree(v);
            clear_lvalue(t);
            return t;
        }
        return typed(o == op::band ? ll_and_assign(t, v, line, file)
                     : o == op::bor ? ll_or_assign(t, v, line, file)
                                    : ll_xor_assign(t, v, line, file),
                     result);
    }
    return t;
}

// Common body of the four increments and decrements: inc picks the direction, pre picks whether
// the new or the old value is the result.
pcodell_t* step(bool inc, bool pre, pcodell_t* e, L line, F file) {
    const type* T = e->type;
    if (!is_type_scalar(T)) {
        if (inc) post_error(1147);
        else post_error(1148);
        return e;
    }
    if (is_const_type(T)) post_error(1102);
    if (trn_is_pointer(T) && trn_is_incomplete_su(T->next)) {
        incomplete(T->next);
        return e;
    }
    // The step is in bytes for pointers: ++p on a pointer to 4-byte elements adds 4, while an
    // arithmetic operand moves by 1.
    int32_t amount = trn_is_pointer(T) ? ll_sizeof_type(T->next) : 1;
    type* t = copy(T);
    pcodell_t* n = inc ? (pre ? ll_pre_increment(e, amount, line, file) : ll_post_increment(e, amount, line, file))
                       : (pre ? ll_pre_decrement(e, amount, line, file) : ll_post_decrement(e, amount, line, file));
    return typed(n, t);
}

}  // namespace

pcodell_t* trnAddAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::add, t, v, l, f); }
pcodell_t* trnSubAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::sub, t, v, l, f); }
pcodell_t* trnMulAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::mul, t, v, l, f); }
pcodell_t* trnDivAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::div, t, v, l, f); }
pcodell_t* trnModAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::mod, t, v, l, f); }
pcodell_t* trnShiftLeft_assign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::shl, t, v, l, f); }
pcodell_t* trnShiftRight_assign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::shr, t, v, l, f); }
pcodell_t* trnAndAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::band, t, v, l, f); }
pcodell_t* trnOrAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::bor, t, v, l, f); }
pcodell_t* trnXorAssign(pcodell_t* t, pcodell_t* v, L l, F f) { return compound(op::bxor, t, v, l, f); }
// The two flags are direction and position: true, false means a post-increment.
pcodell_t* trnPreIncrement(pcodell_t* e, L l, F f) { return step(true, true, e, l, f); }
pcodell_t* trnPreDecrement(pcodell_t* e, L l, F f) { return step(false, true, e, l, f); }
pcodell_t* trnPostIncrement(pcodell_t* e, L l, F f) { return step(true, false, e, l, f); }
pcodell_t* trnPostDecrement(pcodell_t* e, L l, F f) { return step(false, false, e, l, f); }

pcodell_t* trnReference(pcodell_t* e, L, F) {
    const type* T = e->type;
    // A bit-field has no address of its own, so its address cannot be taken.
    if (trn_is_integer(T) && T->data.basic.is_bitfield) {
        post_error(1200);
        return e;
    }
    type* p = type_reference(copy(T));
    // The pointer type takes over the object's memory space, so a later indirection through it
    // selects the right kind of access.
    p->location = T->location;
    p->range = T->range;
    // The extended build reaches data memory through far pointers only; the
    // non-extended build gives a near object a pointer to near RAM.
    if (compiler_extended_mode && T->location == RAM_LOC) p->range = FAR_RANGE;
    p->qualifiers = cv(T);
    pcodell_t* r = ll_reference(e, T->location, T->range);
    clear_lvalue(r);
    return typed(r, p);
}

// Yields the object behind a pointer. The pointee must have a size: undefined structures and void
// are refused and the pointer is returned as it was.
pcodell_t* trnIndir(pcodell_t* e, L, F) {
    const type* T = e->type;
    if (!trn_is_pointer(T)) {
        post_error(1130);
        return e;
    }
    if (trn_is_su(T->next) && T->next->data.sue.tag->type == nullptr) {
        incomplete(T->next);
        return e;
    }
    if (is_basic_type(T->next, BT_VOID)) {
        post_error(1201);
        return e;
    }
    type* t = copy(T->next);
    // The access takes location and range from the pointee type, not from the pointer's own.
    return typed(ll_indir(e, ll_sizeof_type(t), t->location, t->range), t);
}

namespace {

bool is_lvalue(const pcodell_t* e) { return isPcodellIndirection(e) && (e->flags & LL_LVALUE); }

// Opcode families are tested as ranges, so the opcodes from the first to the last bound must be
// consecutive and belong to one family.
bool in_range(int32_t opcode, int32_t first, int32_t last) { return opcode >= first && opcode <= last; }

bool is_conditional(const pcodell_t* e) { return in_range(e->opcode, I_COND8, I_CONDX); }
bool is_call(const pcodell_t* e) { return in_range(e->opcode, I_CALL8, I_CALLX); }

const pcodell_t* past_commas(const pcodell_t* e) {
    while (e->opcode == I_RIGHT) e = e->right;
    return e;
}

// The value a structure or union value that is no object comes from: past
// the left operands of commas and the members of members that are values.
const pcodell_t* source_value(const pcodell_t* e) {
    // Each turn steps from a member value to the value that contains it, then past any commas. For
    // f().a.b it passes b and a and ends at the call.
    for (e = past_commas(e); isPcodellIndirection(e) && !is_lvalue(e) && isPcodellMember(e->left);)
        e = past_commas(e->left->left);
    return e;
}

// Where a member of the structure or union value `e`, which is no object,
// is read from a copy of `e`: the instruction selector reaches the others in
// place. `read_from_copy` is asked of every member: a bit-field of a call's
// or a conditional's value of 5 bytes or more (not one of a member of it),
// and of a conditional over program memory a bit-field at any depth and any
// member of a value of 5 bytes or more. For an element of an array member
// at an index other than a constant 0 (element 0 is the member itself)
// `element_from_copy` is asked too: an element in a call's or a
// conditional's value of up to 4 bytes, or in an assignment's of 3 or 4.
bool read_from_copy(const pcodell_t* e, const su_member* m) {
    const pcodell_t* from = source_value(e);
    // Comparing the nodes tells a direct value from a member of one. With f returning 6 bytes, e =
    // f() gives true; with e = f().inner the source is still the call but e is not, so this is
    // false although the source is just as wide.
    const bool wide = ll_sizeof_type(from->type) > 4 && from == past_commas(e);
    if (is_conditional(from) && from->type->location == ROM_LOC) return wide || m->is_bitfield;
    if (is_conditional(from) || is_call(from)) return wide && m->is_bitfield;
    return false;
}

bool element_from_copy(const pcodell_t* e) {
    const pcodell_t* from = source_value(e);
    // This is the size of the whole source value, not of the array or of the element.
    const int32_t size = ll_sizeof_type(from->type);
    if (is_conditional(from) || is_call(from)) return size <= 4;
    return in_range(from->opcode, I_MOV8, I_MOVX) && size > 2 && size <= 4;
}

// The value `e`, which is no object, stored in an object of the function:
// the result is that object reached through the store, `*(object = e,
// &object)`, from which every member form is read.
pcodell_t* stored_value(pcodell_t* e, L line, F file) {
    // The holder is an ordinary RAM object of the function, so the value's own location and
    // qualifiers are dropped; a value from program memory would otherwise be stored with the wrong
    // kind of access.
    type* t = copy(e->type);
    t->location = RAM_LOC;
    t->range = trnGetDefaultRange(RAM_LOC);
    t->qualifiers = 0;
    symbol* s = trnValueHolder(copy(t), line, file);
    // The range is read back from the holder, which has the final say on where it lives.
    t->range = s->data.var.type->range;
    const int32_t size = ll_sizeof_type(t);
    // Each call builds a fresh identifier tree and counts one use, because the holder appears
    // twice: as the target of the store and under the address operator.
    auto object = [&] {
        s->use_count++;
        pcodell_t* id = typed(ll_ident(s, line, file), type_reference(copy(t)));
        return typed(ll_indir(id, size, t->location, t->range), copy(t));
    };
    pcodell_t* store = typed(ll_assign(object(), e, size, line, file), copy(t));
    // The comma node makes the store happen before the address is used for reading.
    pcodell_t* copied = trnIndir(trnRight(store, trnReference(object(), line, file), line, file), line, file);
    // It stays a value, as the value it copies: its members take no store.
    copied->flags &= static_cast<uint8_t>(~LL_LVALUE);
    return copied;
}

}  // namespace

// Builds *(a + b). Arrays are turned into pointers first, and either operand may be the pointer,
// so both a[i] and i[a] work.
pcodell_t* trnIndex(pcodell_t* a, pcodell_t* b, L line, F file) {
    if (trn_is_array(a->type)) a = sConvertArrayToRvalue(a, line, file);
    if (trn_is_array(b->type)) b = sConvertArrayToRvalue(b, line, file);
    bool ok = (trn_is_pointer(a->type) && trn_is_integer(b->type)) || (trn_is_integer(a->type) && trn_is_pointer(b->type));
    if (!ok) {
        post_error(1129);
        return a;
    }
    // Points at whichever operand is the pointer. Changes made through it are seen by the addition
    // below, which takes a and b.
    pcodell_t* array = trn_is_pointer(a->type) ? a : b;
    pcodell_t* value = isPcodellMember(array) ? array->left : nullptr;
    // Only a member of a value that is no object qualifies. Index 0 is exempt, since that element
    // sits at the member's own address, and so is code outside a function body, where no holder
    // can be made.
    if (value != nullptr && !is_zero(array == a ? b : a) && !is_lvalue(value) && trnInFunctionBody() &&
        element_from_copy(value)) {
        // Moves the member from the original value to its stored copy and takes the memory space
        // of the new place from the moved tree.
        const type* place = ll_member_moved(array, stored_value(value, line, file))->left->type;
        type* element = copy(array->type->next);
        element->location = place->location;
        element->range = place->range;
        type* p = type_reference(element);
        p->location = place->location;
        p->range = place->range;
        // The pointer was typed for the old place. Without the new type the addition and the
        // indirection would access the element in the wrong memory space.
        array->type = p;
    }
    return trnIndir(trnAdd(a, b, 1, line, file), line, file);
}

// Looks the member up by name and returns it as an object at its place within e. A wrong choice
// between dot and arrow is only diagnosed: the operand's type decides how the member is reached.
pcodell_t* trnMemberAccess(pcodell_t* e, const char* name, int dot, L line, F file) {
    const type* T = e->type;
    bool ptr = trn_is_pointer(T) && trn_is_su(T->next);
    if (!trn_is_su(T) && !ptr) {
        post_error(1151);
        return e;
    }
    const type* su = ptr ? T->next : T;
    tag_entry* tag = su->data.sue.tag;
    if (tag->type == nullptr || tag->type->su.members == nullptr) {
        post_error(1207, tag->name);
        return e;
    }
    su_member* m = type_lookup_su_member(tag->type, name);
    if (m == nullptr) {
        if (tag->name != nullptr) post_error(1205, name, tag->name);
        else post_error(1206, name);
        return e;
    }
    if (ptr) {
        if (dot) post_error(2062);
        e = trnIndir(e, line, file);
    } else if (!dot) {
        post_error(2063);
    } else if (!is_lvalue(e) && trnInFunctionBody() && read_from_copy(e, m)) {
        e = stored_value(e, line, file);
    }
    const type* obj = e->type;
    type* mt = copy(m->type);
    // A member lies where its object lies, and for an array each level down to the element must
    // say so, because indexing peels off one level at a time. For int a[2][3] the loop updates
    // three types: both arrays and int.
    for (type* r = mt; r != nullptr; r = r->type == ARRAY_TYPE ? r->next : nullptr) {
        r->location = obj->location;
        r->range = obj->range;
    }
    int32_t size = ll_sizeof_type(mt);
    pcodell_t* addr = typed(ll_member_access(e, m, line, file), type_reference(copy(mt)));
    return typed(ll_indir(addr, size, mt->location, mt->range), mt);
}

// Expects f to be a pointer to a function; anything else, null included, is reported and returned.
// A function without a prototype draws a diagnostic but is still called.
pcodell_t* trn_call(pcodell_t* f, pcodell_t* args, L line, F file) {
    if (f == nullptr || !trn_is_pointer(f->type) || !trn_is_function(f->type->next)) {
        post_error(1202);
        return f;
    }
    if (!(f->type->next->data.func.flags & FT_PROTOTYPE)) post_error(2058);
    // The call node always gets an argument tree, with an empty statement standing for no
    // arguments.
    if (args == nullptr) args = ll_nop_statement(line, file);
    // The first next leads from the pointer to the function type, the second to its return type.
    type* r = copy(f->type->next->next);
    if constexpr (!compiler_extended_mode) {
        // The linker overlays activation records by these call lists.
        symbol* callee = nullptr;
        // Only a function named directly has a known symbol; a call through a pointer is recorded
        // with a null callee.
        if (f->opcode == I_IDROM16 || f->opcode == I_IDROM24) callee = f->data.expr.var.sym;
        sym_add_call(s_current_function, callee);
    }
    return typed(ll_call(f, args, line, file), r);
}

// Prepares one argument of a call, numbered n. With a parameter it is checked and converted;
// without one it must belong to a variable list, as more_allowed says. A refused argument is freed
// and replaced by an empty statement, so the caller can go on.
pcodell_t* trnArg(pcodell_t* e, const param_t* param, const pcodell_t* function, int n, int more_allowed, L line,
                  F file) {
    if (function == nullptr) {
        pcodellFreeTree(e);
        return ll_nop_statement(line, file);
    }
    if (trn_is_enum(e->type)) e->type = copy(trn_enum_int(e->type));
    if (param != nullptr) {
        const type* P = param->type;
        const type* A = e->type;
        // The tests run from exact matches to tolerated ones, and the first that fits decides, so
        // the order determines which diagnostic appears. For example, a constant zero for a
        // pointer is accepted silently only because it is tested before the mixed scalar case,
        // which posts 2054.
        bool pp = trn_is_pointer(P) && trn_is_pointer(A);
        bool ok = false;
        if (trn_is_arith(P) && trn_is_arith(A)) ok = true;
        else if (trn_is_su(P) && trn_is_su(A) && P->data.sue.tag->kind == A->data.sue.tag->kind && loose(P, A)) ok = true;
        else if (pp && are_types_compatible(P->next, A->next, 1)) ok = true;
        else if (pp && loose(P->next, A->next)) {
            if (!(is_const_type(P->next) && !is_const_type(A->next))) post_error(2066);
            ok = true;
        } else if (pp && (is_basic_type(P->next, BT_VOID) || is_basic_type(A->next, BT_VOID)) &&
                   cv(P->next) == cv(A->next) && same_space(P->next, A->next)) {
            ok = true;
        } else if (trn_is_pointer(P) && is_zero(e)) {
            ok = true;
        } else if (is_type_scalar(P) && is_type_scalar(A) && !is_basic_float(P) && !is_basic_float(A)) {
            post_error(2054);
            ok = true;
        }
        if (!ok) {
            post_error(1146, n);
            pcodellFreeTree(e);
            return ll_nop_statement(line, file);
        }
        // trnCast refuses structures and unions, so those keep their type.
        if (is_type_scalar(P)) e = trnCast(e, P, line, file);
        if (!compiler_extended_mode && (param->sclass == STATIC || param->sclass == OVERLAY)) {
            // Nothing is pushed: the argument is assigned to the parameter's
            // alias, which stands at the parameter's fixed address.
            FRONT_CHECK(param->param_alias != nullptr);
            // The 0 passed to trnAssign lets a const parameter receive its argument without the
            // diagnostic for writing to a const object.
            pcodell_t* alias = trnIdent(param->param_alias->name, 1, 0, line, file);
            return ll_arg(trnAssign(alias, e, 0, line, file), 1, line, file);
        }
        return ll_arg(e, 0, line, file);
    }
    if (!more_allowed) {
        post_error(1204);
        pcodellFreeTree(e);
        return ll_nop_statement(line, file);
    }
    // The formatted-output functions read their variable arguments as ints.
    static const char* const printers[] = {"printf", "fprintf", "sprintf", "vprintf", "vfprintf", "vsprintf"};
    bool printer = false;
    const pcodell_t* callee = function;
    // The symbol is read only from an identifier node. A call through a pointer has no name to
    // compare and gets the ordinary promotion.
    if (callee->opcode == I_IDROM16 || callee->opcode == I_IDROM24) {
        const symbol* s = callee->data.expr.var.sym;
        for (const char* p : printers) printer = printer || std::strcmp(s->name, p) == 0;
    }
    e = printer ? s_do_integer_promotion(e) : trn_integer_promotion(e);
    return ll_arg(e, 0, line, file);
}

pcodell_t* trnCast(pcodell_t* e, const type* T, L line, F file) {
    // Enumerations are handled as their integer type on both sides of the cast.
    T = trn_enum_int(T);
    if (!is_basic_type(T, BT_VOID)) {
        const type* E = trn_enum_int(e->type);
        if (!is_type_scalar(E) || !is_type_scalar(T)) {
            post_error(1152);
            return e;
        }
        // The pointers differ only when an enumeration was replaced, and then the operand must be
        // retyped before the low-level cast reads its type.
        if (E != e->type) e->type = copy(E);
        e = ll_cast(e, T, line, file);
    } else {
        // A cast to void converts nothing; the value is marked as unused and the node becomes
        // void.
        ll_discarded(e);
    }
    e->type = copy(T);
    return e;
}

pcodell_t* trnConstant(int32_t kind, uint32_t value, L line, F file) {
    return typed(ll_constant(kind, value, line, file), ll_get_constant_type(kind));
}

// Turns a name into a tree: an object under its indirection for a variable, a constant for an
// enumerator. An unknown name that is being called is declared as an external function; any other
// unknown name is reported and replaced by VoidSym, so that translation can continue.
pcodell_t* trnIdent(const char* name, int as_variable, int called, L line, F file) {
    symbol* s = as_variable ? sym_lookup_sym(name, 0) : sym_lookup_label(name);
    if (s == nullptr && called) {
        s = sym_create_symbol(name, copy(default_function_type), EXTERNAL_LINKAGE, EXTERN);
        sym_declare_symbol(s, 1, line, file);
        s->use_count++;
        return typed(ll_ident(s, line, file), default_function_type);
    }
    if (s == nullptr) {
        post_error(1105, name);
        return typed(ll_ident(VoidSym, line, file), VoidSym->data.var.type);
    }
    if (s->kind != VARIABLE) {
        yywarning("-internal- non-variable identifier");
        return ll_ident(s, line, file);
    }
    // Enumerators are folded here and never reach the use count below.
    if (s->enum_flags & SYM_ENUM_CONSTANT) {
        pcodell_t* c = trnConstant(s->enum_value.type, s->enum_value.value.int32, line, file);
        if (s->data.var.type != nullptr && s->data.var.type->type == BASIC_TYPE)
            c->type->data.basic = s->data.var.type->data.basic;
        return c;
    }
    s->use_count++;
    type* t = copy(trn_enum_int(s->data.var.type));
    const type* inner = t;
    while (inner->type == ARRAY_TYPE && inner->next != nullptr) inner = inner->next;
    // The extended build reaches RAM arrays through far accesses, so each array level and the
    // element are marked far; indexing later takes its range from those inner types.
    if (compiler_extended_mode && t->type == ARRAY_TYPE && inner->location == RAM_LOC) {
        for (type* r = t; r != nullptr; r = r->type == ARRAY_TYPE ? r->next : nullptr) r->range = FAR_RANGE;
    }
    pcodell_t* id = typed(ll_ident(s, line, file), type_reference(copy(t)));
    return typed(ll_indir(id, ll_sizeof_type(t), t->location, t->range), t);
}

// Returns an identifier for the literal's symbol. With merging on, equal literals share one symbol
// and its use count grows; otherwise each literal gets its own entry.
pcodell_t* trnStringLiteral(const char* bytes, int32_t length, L line, F file) {
    FRONT_CHECK(bytes != nullptr);
    string_entry* hit = nullptr;
    if (merge_duplicate_strings_flag) {
        for (string_entry* e = sStringLiteralTable; e != nullptr && hit == nullptr; e = e->next) {
            // The length is compared first, which keeps memcmp within both buffers, and comparing
            // bytes lets literals with embedded zeros differ after the zero.
            if (e->length == length && std::memcmp(e->bytes, bytes, static_cast<size_t>(length)) == 0) hit = e;
        }
    }
    if (hit == nullptr) {
        hit = static_cast<string_entry*>(front_alloc(sizeof(string_entry)));
        hit->bytes = front_strndup(bytes, static_cast<size_t>(length));
        hit->length = length;
        hit->sym = sym_string_symbol(length);
        // The symbol holds its own duplicate of the bytes, separate from the one the table
        // compares against.
        hit->sym->string_bytes = front_strndup(bytes, static_cast<size_t>(length));
        hit->sym->string_length = length;
        hit->next = sStringLiteralTable;
        sStringLiteralTable = hit;
    }
    hit->sym->use_count++;
    return typed(ll_ident(hit->sym, line, file), copy(hit->sym->data.var.type));
}

pcodell_t* trnSizeofExpression(pcodell_t* e, L line, F file) {
    // An array already turned into a pointer remembers its former type here, so sizeof on char
    // a[10] gives 10 and not the size of a pointer.
    const type* t = e->converted_lvalue && e->lvalue_type != nullptr ? e->lvalue_type : e->type;
    int32_t size = ll_sizeof_type(t);
    // The operand is not evaluated, so its tree is dropped. The size must be computed before this,
    // because t may belong to that tree.
    pcodellFreeTree(e);
    return trnConstant(CNST_U16, static_cast<uint32_t>(size), line, file);
}

pcodell_t* trn_sizeof_type(const typehl* list, L line, F file) {
    type* t = trnResolveTypeName(list, line, file);
    // A type with an illegal tag reference has no usable size; 1 stands in so that a constant
    // still results.
    int32_t size = trn_check_illegal_tag_reference(t) ? 1 : ll_sizeof_type(t);
    return trnConstant(CNST_U16, static_cast<uint32_t>(size), line, file);
}

// Unlike trnCommaExpression this keeps both operands whatever they are, which stored_value needs
// for its store.
pcodell_t* trnRight(pcodell_t* a, pcodell_t* b, L line, F file) {
    type* t = copy(b->type);
    return typed(ll_right(a, b, line, file), t);
}

pcodell_t* trnCommaExpression(pcodell_t* a, pcodell_t* b, L line, F file) {
    // Clearing the mark makes the right operand count as the pointer it became, so sizeof applied
    // to the comma expression gives the pointer's size instead of the array's.
    if (b->converted_lvalue && trn_is_array(b->lvalue_type)) b->converted_lvalue = 0;
    ll_discarded(a);
    // A constant on the left has no effect, so the comma node is left out and the right operand
    // stands alone.
    if (is_const(a)) {
        pcodellFreeTree(a);
        return b;
    }
    return trnRight(a, b, line, file);
}
