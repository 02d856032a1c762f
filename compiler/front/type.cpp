/*
 * Makes, copies, compares and frees chains of type records, and reads, converts and increments
 * constants tagged with a kind. A chain runs through next from the outer type inward, and the
 * copy, free and compare code follows it. Copying and freeing stop at the chain: tags, definitions
 * and parameter lists are shared, not duplicated or released. Comparison is mutually recursive,
 * with are_types_compatible handing aggregates and functions to helpers that call it back for
 * members and parameters. Constants keep their bits in one 32-bit word, and the kind decides how
 * much of it counts and whether it is sign-extended.
 */
#include "compiler/front/type.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compiler/front/front_support.h"
#include "compiler/front/pooled_records.h"

// A unit makes several types for every use of a name and keeps nearly all
// of them to the end: millions in a large unit. A pool of them costs
// neither an allocation each nor the allocator's header on every one (a
// fifth of a type's size).
type* type_create() { return take_front_record<type>(); }

namespace {
// Gives back this one record and does not follow next; type_free walks the chain.
void s_release(type* t) { give_front_record(t); }
}  // namespace

// Recurses once per link, so the caller owns a complete new chain. The tag or params pointer
// inside data is copied as a pointer, so both chains refer to the same definition or parameter
// list.
type* type_copy(const type* t) {
    if (t == nullptr) return nullptr;
    type* c = type_create();
    *c = *t;
    // The struct assignment left next pointing into the original chain. Without this replacement,
    // freeing both chains would release the inner records twice.
    c->next = type_copy(t->next);
    return c;
}

// Null is accepted and does nothing. Parameter lists and tag definitions stay alive, since copies
// may still point at them.
void type_free(type* t) {
    while (t != nullptr) {
        // Read the link before the release, because the record belongs to the pool afterwards.
        type* next = t->next;
        s_release(t);
        t = next;
    }
}

// Wraps t without copying it, so the new pointer record takes over the chain and type_free on the
// result frees t too. A caller that still needs its own t passes a type_copy.
type* type_reference(type* t) {
    type* p = type_create();
    p->type = POINTER_TYPE;
    p->location = RAM_LOC;
    p->range = FAR_RANGE;
    // The const applies to the pointer itself; the pointee keeps the qualifiers in its own record.
    p->qualifiers = TQ_CONST;
    p->next = t;
    return p;
}

// Returns a copy the caller must free, so it outlives the function type it came from.
type* type_function_return_type(const type* t) {
    FRONT_CHECK(t != nullptr && t->type == FUNCTION_TYPE && t->next != nullptr);
    return type_copy(t->next);
}

// Looks at the base alone, so signed, short and long variants of int all match BT_INT. Null gives
// 0, which lets the tests built on this one take a missing type.
int is_basic_type(const type* t, int base) {
    return t != nullptr && t->type == BASIC_TYPE && t->data.basic.base == base;
}

int is_basic_integer(const type* t) { return is_basic_type(t, BT_CHAR) || is_basic_type(t, BT_INT); }

// Tests only the flag, whatever the base is; an unsigned type is simply one without it.
int is_basic_signed(const type* t) {
    return t != nullptr && t->type == BASIC_TYPE && (t->data.basic.flags & BF_SIGNED) != 0;
}

int is_basic_float(const type* t) { return is_basic_type(t, BT_FLOAT) || is_basic_type(t, BT_DOUBLE); }

int is_basic_arithmetic(const type* t) { return is_basic_integer(t) || is_basic_float(t); }

// An enumeration is a SUE_TYPE record, so it is not scalar by this test.
int is_type_scalar(const type* t) { return is_basic_arithmetic(t) || (t != nullptr && t->type == POINTER_TYPE); }

// Searches depth first and returns the definition's own record, not a copy. The aggregate's
// members come before its parent's, so a name found here hides the same name in the parent.
su_member* type_lookup_su_member(const sue_def* def, const char* name) {
    // Also ends the recursion for an incomplete tag, whose definition pointer is null.
    if (def == nullptr) return nullptr;
    for (su_member* m = def->su.members; m != nullptr; m = m->next) {
        if (m->name != nullptr && std::strcmp(m->name, name) == 0) return m;
        // An anonymous struct or union member lends its members to the
        // enclosing aggregate.
        if (m->name == nullptr && m->type != nullptr && m->type->type == SUE_TYPE && m->type->data.sue.tag != nullptr &&
            m->type->data.sue.tag->kind != ENUM_TAG) {
            // A miss inside the anonymous member must not end the search, as later siblings and
            // the parent may still hold the name.
            if (su_member* hit = type_lookup_su_member(m->type->data.sue.tag->type, name)) return hit;
        }
    }
    const type* parent = def->su.parent;
    if (parent != nullptr && parent->type == SUE_TYPE && parent->data.sue.tag != nullptr &&
        parent->data.sue.tag->kind != ENUM_TAG) {
        return type_lookup_su_member(parent->data.sue.tag->type, name);
    }
    return nullptr;
}

namespace {

// Compares this level only; deeper levels are handled by the recursion in are_types_compatible.
int s_same_qualification(const type* a, const type* b) {
    return a->location == b->location && a->range == b->range && a->qualifiers == b->qualifiers;
}

// Compares by structure, so two distinct tags match when their definitions agree member by member,
// in list order.
int s_sue_compatible(const type* a, const type* b) {
    const tag_entry* ta = a->data.sue.tag;
    const tag_entry* tb = b->data.sue.tag;
    // With no definition to compare, only the very same tag counts as compatible.
    if (ta == nullptr || tb == nullptr || ta->type == nullptr || tb->type == nullptr) return ta == tb;
    const sue_def* da = ta->type;
    const sue_def* db = tb->type;
    if (da->kind != db->kind) return 0;
    if (da->kind == ENUM_TAG) return are_types_compatible(da->en.int_type, db->en.int_type, 0);
    // Both must have a parent or neither; the next test relies on this before it compares the two.
    if ((da->su.parent == nullptr) != (db->su.parent == nullptr)) return 0;
    if (da->su.parent != nullptr && !are_types_compatible(da->su.parent, db->su.parent, 0)) return 0;
    const su_member* ma = da->su.members;
    const su_member* mb = db->su.members;
    for (; ma != nullptr && mb != nullptr; ma = ma->next, mb = mb->next) {
        // Anonymous members compare as the empty name, since strcmp cannot take null.
        if (std::strcmp(ma->name ? ma->name : "", mb->name ? mb->name : "") != 0) return 0;
        if (!are_types_compatible(ma->type, mb->type, 1)) return 0;
        if (ma->is_bitfield != mb->is_bitfield) return 0;
        if (ma->is_bitfield && (ma->bit_offset != mb->bit_offset || ma->bit_width != mb->bit_width)) return 0;
    }
    // Both lists must end together; otherwise one definition has extra members.
    return ma == nullptr && mb == nullptr;
}

int s_function_compatible(const type* a, const type* b) {
    if (!are_types_compatible(a->next, b->next, 1)) return 0;
    // Without a prototype on both sides there are no parameters to hold against each other, so a
    // matching return type is enough.
    if (!(a->data.func.flags & FT_PROTOTYPE) || !(b->data.func.flags & FT_PROTOTYPE)) return 1;
    const param_t* pa = a->data.func.params;
    const param_t* pb = b->data.func.params;
    for (; pa != nullptr && pb != nullptr; pa = pa->next, pb = pb->next) {
        if (!are_types_compatible(pa->type, pb->type, 1) || pa->sclass != pb->sclass) return 0;
    }
    // A leftover parameter on either side means the counts differ, as with (int) against (int,
    // int).
    if (pa != nullptr || pb != nullptr) return 0;
    return (a->data.func.flags & FT_VARIADIC) == (b->data.func.flags & FT_VARIADIC);
}

}  // namespace

// A nonzero qualifiers argument also demands equal location, range and qualifier bits on the
// outermost record. Pointees, elements, return types, members and parameters are compared that
// strictly whatever the caller passed, so int* and const int* differ even with 0.
int are_types_compatible(const type* a, const type* b, int qualifiers) {
    // Two nulls match here. When two records name the same tag, each member type meets itself at
    // this line, which ends the walk even for a struct that points to itself.
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    if (a->type != b->type) return 0;
    int result = 0;
    switch (a->type) {
    case BASIC_TYPE:
        result = a->data.basic.base == b->data.basic.base &&
                 (a->data.basic.flags & (BF_SIGNED | BF_SHORT | BF_LONG)) ==
                     (b->data.basic.flags & (BF_SIGNED | BF_SHORT | BF_LONG));
        break;
    case SUE_TYPE: result = s_sue_compatible(a, b); break;
    case POINTER_TYPE:
    case ARRAY_TYPE: result = are_types_compatible(a->next, b->next, 1); break;
    case FUNCTION_TYPE: result = s_function_compatible(a, b); break;
    default: _assert("valid type kind", __FILE__, __LINE__);
    }
    // Runs last and only on success, so it can turn a match into a mismatch but never the reverse.
    if (result && qualifiers) result = s_same_qualification(a, b);
    return result;
}

// memcpy copies the representation without breaking the aliasing rules; 1.0f gives 0x3F800000.
uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bits_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Stores the word unmasked; for 8- and 16-bit kinds the readers mask it, so CNST_U8 with 0x1FF
// reads back as 255.
cnst make_cnst(int32_t kind, uint32_t value) {
    cnst c{};
    c.type = kind;
    c.value.int32 = value;
    return c;
}

namespace {

// A float truncated toward zero through a 64-bit integer; values outside
// that range saturate instead of being undefined on the host.
int64_t s_float_to_int64(float f) {
    if (std::isnan(f)) return 0;
    // The bound is 2^63, one more than INT64_MAX, so equality has to saturate as well.
    if (f >= 9.2233720368547758e18f) return INT64_MAX;
    if (f <= -9.2233720368547758e18f) return INT64_MIN;
    return static_cast<int64_t>(f);
}

}  // namespace

// Narrow signed kinds are sign-extended and narrow unsigned ones zero-extended. A CNST_U32 above
// INT32_MAX comes out negative: 0xFFFFFFFF reads as -1.
int32_t get_signed_constant_value(cnst c) {
    uint32_t v = c.value.int32;
    switch (c.type) {
    case CNST_S8: return static_cast<int8_t>(v & 0xFF);
    case CNST_U8: return static_cast<int32_t>(v & 0xFF);
    case CNST_S16: return static_cast<int16_t>(v & 0xFFFF);
    case CNST_U16: return static_cast<int32_t>(v & 0xFFFF);
    // No 24-bit host type exists to cast through, so bit 23 is extended by hand: 0x800000 becomes
    // 0xFF800000, which is -8388608.
    case CNST_S24: return (v & 0x800000) ? static_cast<int32_t>((v & 0xFFFFFF) | 0xFF000000u) : static_cast<int32_t>(v & 0xFFFFFF);
    case CNST_U24:
    case CNST_S32:
    case CNST_U32: return static_cast<int32_t>(v);
    case CNST_FLOAT: return static_cast<int32_t>(static_cast<uint32_t>(s_float_to_int64(bits_float(v))));
    default: _assert("valid constant kind", __FILE__, __LINE__);
    }
}

// Never sign-extends a narrow kind: a CNST_S8 holding -1 reads as 255. The 24-bit kinds return the
// whole word and so count on a zero top byte, as conversion and const_inc leave it.
uint32_t get_unsigned_constant_value(cnst c) {
    uint32_t v = c.value.int32;
    switch (c.type) {
    case CNST_S8:
    case CNST_U8: return v & 0xFF;
    case CNST_S16:
    case CNST_U16: return v & 0xFFFF;
    case CNST_S24:
    case CNST_U24:
    case CNST_S32:
    case CNST_U32: return v;
    case CNST_FLOAT: return static_cast<uint32_t>(s_float_to_int64(bits_float(v)));
    default: _assert("valid constant kind", __FILE__, __LINE__);
    }
}

// Reinterprets bits rather than converting a number, so an integer constant must first go through
// do_convert_constant_type.
float get_float_constant_value(cnst c) {
    FRONT_CHECK(c.type == CNST_FLOAT);
    return bits_float(c.value.int32);
}

// Converts in place in two steps: read the number under the old kind, then store it under the new
// one.
void do_convert_constant_type(cnst* c, int32_t kind) {
    uint32_t v = c->value.int32;
    if (kind == CNST_FLOAT) {
        float f;
        switch (c->type) {
        case CNST_S8: f = static_cast<float>(static_cast<int8_t>(v & 0xFF)); break;
        case CNST_U8: f = static_cast<float>(v & 0xFF); break;
        case CNST_S16: f = static_cast<float>(static_cast<int16_t>(v & 0xFFFF)); break;
        case CNST_U16: f = static_cast<float>(v & 0xFFFF); break;
        case CNST_S24: f = static_cast<float>(get_signed_constant_value(*c)); break;
        case CNST_U24:
        case CNST_U32: f = static_cast<float>(v); break;
        case CNST_S32: f = static_cast<float>(static_cast<int32_t>(v)); break;
        case CNST_FLOAT: f = bits_float(v); break;
        default: _assert("valid constant kind", __FILE__, __LINE__);
        }
        c->type = CNST_FLOAT;
        c->value.int32 = float_bits(f);
        return;
    }
    FRONT_CHECK(kind >= CNST_S8 && kind <= CNST_U32);
    uint32_t value;
    switch (c->type) {
    // Widening follows the source's signedness, so a CNST_S8 of 0xFF becomes 0xFFFFFFFF as
    // CNST_S32, while a CNST_U8 of 0xFF becomes 255.
    case CNST_S8: value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v & 0xFF))); break;
    case CNST_U8: value = v & 0xFF; break;
    case CNST_S16: value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF))); break;
    case CNST_U16: value = v & 0xFFFF; break;
    case CNST_S24: value = static_cast<uint32_t>(get_signed_constant_value(*c)); break;
    case CNST_U24:
    case CNST_S32:
    case CNST_U32: value = v; break;
    // Going through 64 bits lets negative floats wrap modulo 2^32: -1.0f gives 0xFFFFFFFF.
    case CNST_FLOAT: value = static_cast<uint32_t>(s_float_to_int64(bits_float(v))); break;
    default: _assert("valid constant kind", __FILE__, __LINE__);
    }
    // The kind changes only now, because the switch above and get_signed_constant_value both read
    // the old one.
    c->type = kind;
    switch (kind) {
    case CNST_S8:
    // Only the low byte is replaced and the old upper bits stay in the word, so read it through
    // the accessors or int8. Converting 300 (0x12C) gives 0x2C, or 44.
    case CNST_U8: c->value.int32 = (c->value.int32 & 0xFFFFFF00u) | (value & 0xFF); break;
    case CNST_S16:
    case CNST_U16: c->value.int32 = (c->value.int32 & 0xFFFF0000u) | (value & 0xFFFF); break;
    case CNST_S24:
    case CNST_U24: c->value.int32 = value & 0xFFFFFF; break;
    default: c->value.int32 = value; break;
    }
}

void const_inc(cnst* c) {
    // Indexed by kind from CNST_S8 to CNST_S32, so its order must follow cnst_kind_t. CNST_U32 has
    // no entry, and the test below keeps it from indexing.
    static const uint32_t largest[] = {127, 255, 32767, 65535, 8388607, 16777215, 2147483647u};
    if (c->type == CNST_FLOAT) {
        c->value.int32 = float_bits(bits_float(c->value.int32) + 1.0f);
        return;
    }
    FRONT_CHECK(c->type >= CNST_S8 && c->type <= CNST_U32);
    // At its maximum a constant moves to the next kind in the enumeration: CNST_S8 127 becomes
    // CNST_U8 128, and CNST_U8 255 becomes CNST_S16 256.
    if (c->type < CNST_U32 && get_unsigned_constant_value(*c) == largest[c->type]) {
        // Widen first so the next value stays exact.
        uint32_t next = largest[c->type] + 1;
        c->type += 1;
        c->value.int32 = next;
        return;
    }
    int32_t kind = c->type;
    // Adding in unsigned arithmetic avoids signed overflow. A CNST_S8 of -1 goes to 0, and a
    // CNST_U32 of 0xFFFFFFFF wraps to 0.
    uint32_t next = static_cast<uint32_t>(get_signed_constant_value(*c)) + 1;
    switch (kind) {
    case CNST_S8:
    case CNST_U8: c->value.int32 = next & 0xFF; break;
    case CNST_S16:
    case CNST_U16: c->value.int32 = next & 0xFFFF; break;
    case CNST_S24:
    case CNST_U24: c->value.int32 = next & 0xFFFFFF; break;
    default: c->value.int32 = next; break;
    }
}

int nbits_in_type(int32_t kind) {
    switch (kind) {
    case CNST_S8:
    case CNST_U8: return 8;
    case CNST_S16:
    case CNST_U16: return 16;
    case CNST_S24:
    case CNST_U24: return 24;
    case CNST_S32:
    case CNST_U32:
    case CNST_FLOAT: return 32;
    // An unknown kind counts as 8 bits here instead of asserting.
    default: return 8;
    }
}
