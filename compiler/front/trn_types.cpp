// Type resolution of declarations, the built-in types, constant expressions
// and the definitions of structures, unions and enumerations.
#include <cstdio>
#include <cstring>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"

// Turns parsed type lists into chains of type records and works out array sizes, member offsets
// and enumerator values. trnInitialize must run first, since the other routines copy the built-in
// types it creates. trnResolveType walks a list and calls on the tag code for structures, unions
// and enumerations; that code comes back to it for each member's type. Array sizes, bit-field
// widths and enumerator values go through s_constant_expression, which reports anything not
// constant and supplies 1 so that work can go on.
type* char_type = nullptr;
type* long_double_type;
type* double_type;
type* float_type;
type* long_int_type;
type* short_long_int_type;
type* short_int_type;
type* int_type;
type* unsigned_char_type;
type* void_type;
type* default_function_type;
type* void_function_type;
symbol* VoidSym;
int32_t CharSize, UCharSize, IntSize, ShortIntSize, ShortLongIntSize, LongIntSize, FloatSize, DoubleSize,
    LongDoubleSize;

namespace {

// A base of 0 means that no base word has been read yet; trnResolveType starts from such a record
// and fills it in.
type* basic(int32_t base, uint8_t flags) {
    type* t = type_create();
    t->type = BASIC_TYPE;
    t->data.basic.base = base;
    t->data.basic.flags = flags;
    return t;
}

// Writes the location and range into the return type it is given and links it in, so callers must
// pass a copy. Passing int_type itself would alter the shared record. The function lies in program
// memory, its result in data memory.
type* function_type(type* ret, uint8_t flags) {
    type* f = type_create();
    f->type = FUNCTION_TYPE;
    f->location = ROM_LOC;
    f->range = get_default_rom_range();
    f->data.func.flags = flags;
    ret->location = RAM_LOC;
    ret->range = trnGetDefaultRange(RAM_LOC);
    f->next = ret;
    return f;
}

const pcodehl* pnode(intptr_t w) { return reinterpret_cast<const pcodehl*>(w); }
const char* ptext(intptr_t w) { return reinterpret_cast<const char*>(w); }

}  // namespace

void trnInitialize() {
    // The three floating types have the same description, without a long flag, so they differ only
    // as records.
    long_double_type = basic(BT_FLOAT, 0);
    double_type = basic(BT_FLOAT, 0);
    float_type = basic(BT_FLOAT, 0);
    long_int_type = basic(BT_INT, BF_LONG | BF_SIGNED);
    short_long_int_type = basic(BT_INT, BF_SHORT | BF_LONG | BF_SIGNED);
    short_int_type = basic(BT_INT, BF_SHORT | BF_SIGNED);
    int_type = basic(BT_INT, BF_SIGNED);
    // The signedness of plain char is fixed at this point, so the flag must be set before this
    // routine runs.
    char_type = basic(BT_CHAR, plain_char_signed_flag ? BF_SIGNED : 0);
    unsigned_char_type = basic(BT_CHAR, 0);
    void_type = basic(BT_VOID, 0);
    LongDoubleSize = ll_sizeof_type(long_double_type);
    DoubleSize = ll_sizeof_type(double_type);
    FloatSize = ll_sizeof_type(float_type);
    LongIntSize = ll_sizeof_type(long_int_type);
    ShortLongIntSize = ll_sizeof_type(short_long_int_type);
    ShortIntSize = ll_sizeof_type(short_int_type);
    IntSize = ll_sizeof_type(int_type);
    CharSize = ll_sizeof_type(char_type);
    UCharSize = ll_sizeof_type(unsigned_char_type);
    default_function_type = function_type(type_copy(int_type), 0);
    void_function_type = function_type(type_copy(void_type), FT_PROTOTYPE);
    // The location and range are filled in before VoidSym is created, because that symbol is given
    // this record as its type.
    char_type->location = RAM_LOC;
    char_type->range = FAR_RANGE;
    VoidSym = sym_create_symbol("__VoidSym", char_type, EXTERNAL_LINKAGE, EXTERN);
}

// Incomplete covers both a tag that was only mentioned and one whose definition ended up with no
// members.
bool trn_is_incomplete_su(const type* t) {
    return trn_is_su(t) && (t->data.sue.tag->type == nullptr || t->data.sue.tag->type->su.members == nullptr);
}

// Yields the integer type chosen for an enumeration, or the argument itself. The result is a
// shared record and not a copy, so it must not be changed or freed through this pointer.
const type* trn_enum_int(const type* t) {
    if (trn_is_enum(t) && t->data.sue.tag->type != nullptr && t->data.sue.tag->type->en.int_type != nullptr)
        return t->data.sue.tag->type->en.int_type;
    return t;
}

// Type of the result of a truth test, as a fresh copy that the caller may alter.
type* trn_truth_type() { return type_copy(suppress_integer_promotion_flag ? char_type : int_type); }

// ---------------------------------------------------------------------------
// Resolving type lists

int sTransitionOk(int state, int32_t code) {
    // State 0 expects a declarator or a base, 1 is inside the base words, 2 follows a tagged type
    // and 3 follows a function. For int *f() the list is function, pointer, int, and the states go
    // 0, 3, 0, 1. An array or a function is refused in state 3, since a function can return
    // neither. Qualifiers and storage classes fit anywhere.
    FRONT_CHECK(code >= 0 && code <= 26);
    if (code <= 8) return state != 2;
    if (code <= 20) return 1;
    if (code == D_POINTER) return state == 0 || state == 3;
    if (code == D_ARRAY || code == D_FUNCTION) return state == 0;
    return state == 0 || state == 3;
}

// Merges one word into a record that may already hold others: short then long then int leaves both
// size flags and the base int. A second base word, as in char int, is reported and replaces the
// first.
void sAddTypename(type* t, int32_t code) {
    FRONT_CHECK(t != nullptr && t->type == BASIC_TYPE);
    auto set_base = [t](int32_t base) {
        if (t->data.basic.base != 0) post_error(1161);
        t->data.basic.base = base;
    };
    switch (code) {
    case D_CHAR: set_base(BT_CHAR); break;
    case D_INT: set_base(BT_INT); break;
    case D_FLOAT:
    case D_DOUBLE: set_base(BT_FLOAT); break;
    case D_VOID: set_base(BT_VOID); break;
    // Unsigned is the absence of the signed flag, so there is nothing to set, only a clash to
    // report.
    case D_UNSIGNED:
        if (t->data.basic.flags & BF_SIGNED) post_error(1162);
        break;
    case D_SIGNED: t->data.basic.flags |= BF_SIGNED; break;
    case D_SHORT: t->data.basic.flags |= BF_SHORT; break;
    case D_LONG: t->data.basic.flags |= BF_LONG; break;
    default: _assert("base or size word", __FILE__, __LINE__);
    }
}

namespace {

// Working state of one walk over a type list. Qualifiers, location and range are collected here
// until the record they belong to is known; the chain runs from the outermost declarator at head
// to the base type at last.
struct resolver {
    int state = 0;
    type* head = nullptr;
    type* last = nullptr;
    type* function = nullptr;  // the open function record in state 3
    int32_t location = NO_LOC;
    int32_t range = NO_RANGE;
    bool is_const = false, is_volatile = false, sign_seen = false, type_seen = false;

    void append(type* t) {
        if (head == nullptr) head = t;
        else last->next = t;
        last = t;
    }
    void apply(type* t) const {
        t->qualifiers = static_cast<uint8_t>((is_const ? TQ_CONST : 0) | (is_volatile ? TQ_VOLATILE : 0));
        // Data memory is assumed when nothing was written, and the default range depends on the
        // location, so the location must be settled first.
        t->location = location != NO_LOC ? location : RAM_LOC;
        t->range = range != NO_RANGE ? range : trnGetDefaultRange(t->location);
    }
    void clear() {
        location = NO_LOC;
        range = NO_RANGE;
        is_const = is_volatile = false;
    }
    // The function record of state 3 takes its range before its return type is built.
    void close_function(bool all) {
        // A range read after the function belongs to the function, not to its result, so it is
        // used up here. With all false, const and volatile survive for the return type; with all
        // true they are dropped too. In other states the call does nothing.
        if (state != 3 || function == nullptr) return;
        function->range = range != NO_RANGE ? range : get_default_rom_range();
        if (location == RAM_LOC) post_error(1163);
        location = NO_LOC;
        range = NO_RANGE;
        if (all) clear();
    }
};

// An enumeration resolves to a copy of its integer type, while a structure or union gives a record
// pointing at its tag. Since the tag is shared, a definition that comes later also completes types
// built earlier.
type* resolve_tagged(const typenodehl* item) {
    const char* name = ptext(item->payload[0]);
    FRONT_CHECK(name != nullptr);
    if (item->code == D_ENUM) {
        const enumerator_item* list = reinterpret_cast<const enumerator_item*>(item->payload[1]);
        tag_entry* tag = sym_lookup_tag(name, list != nullptr ? 1 : 0);
        bool bad = false;
        if (tag == nullptr) {
            if (list != nullptr) {
                tag = sym_declare_tag(name, ENUM_TAG);
                tag->type = sDefineEnum(list);
            } else {
                post_error(1168, name);
                bad = true;
            }
        } else if (tag->kind != ENUM_TAG) {
            post_error(1176, name);
            bad = true;
        }
        // Failures end in plain int, so the caller gets a usable type after an error.
        if (bad || tag->type == nullptr || tag->type->en.int_type == nullptr) return type_copy(int_type);
        return type_copy(tag->type->en.int_type);
    }
    int32_t kind = item->code == D_STRUCT ? STRUCT_TAG : UNION_TAG;
    const typehl* base = reinterpret_cast<const typehl*>(item->payload[1]);
    const typehl* members = reinterpret_cast<const typehl*>(item->payload[2]);
    tag_entry* tag;
    if (members != nullptr) {
        if (base != nullptr && base->head != nullptr) post_error(100, "inheritence not implemented yet");
        tag = sym_lookup_tag(name, 1);
        if (tag != nullptr && tag->kind != kind) post_error(1176, name);
        // The tag has to exist before its members are resolved, so that struct node { struct node
        // *next; } finds its own tag.
        if (tag == nullptr || tag->kind != kind) tag = sym_declare_tag(name, kind);
        tag->type = sDefineSUEtype(kind, members, yylineno, yyfilename.c_str());
    } else {
        tag = sym_lookup_tag(name, 0);
        if (tag != nullptr && tag->kind != kind) post_error(1176, name);
        // A mere mention creates the tag without a definition, which is enough for pointers;
        // trn_check_illegal_tag_reference catches uses that need the size.
        if (tag == nullptr || tag->kind != kind) tag = sym_declare_tag(name, kind);
    }
    type* t = type_create();
    t->type = SUE_TYPE;
    t->data.sue.tag = tag;
    return t;
}

// The parameters are declared between sym_begin_prototype and sym_end_prototype, so each path must
// reach the end call; even the ellipsis only leaves the loop.
void resolve_params(type* f, const param_item* p, int32_t line, const char* file) {
    sym_begin_prototype();
    param_t** tail = &f->data.func.params;
    for (int number = 1; p != nullptr; p = p->next, ++number) {
        if (p->is_ellipsis) {
            f->data.func.flags |= FT_VARIADIC;
            break;
        }
        param_t* rec = static_cast<param_t*>(front_alloc(sizeof(param_t)));
        *tail = rec;
        tail = &rec->next;
        char made[64];
        const char* name;
        if (p->name != nullptr) {
            name = ptext(p->name->payload[0]);
        } else {
            // Unnamed parameters are numbered by position from 1, so the second one of f(int,
            // char) becomes __parameter_2.
            std::snprintf(made, sizeof made, "__%s_%d", "parameter", number);
            name = made;
        }
        type* t = trnResolveType(p->type, line, file);
        int32_t sclass = trnResolveSclass(p->type);
        symbol* s = trn_declare_sym(name, t, sclass, 1, 1, line, file);
        if (s != nullptr) {
            // Type and storage class are taken from the declared symbol and not from the list, so
            // the record agrees with whatever trn_declare_sym settled on.
            rec->type = type_copy(s->data.var.type);
            rec->sclass = s->data.var.sclass;
        } else {
            // A refused parameter stands as an int in data memory, so that
            // the rest of the unit still translates (and is refused).
            rec->type = type_copy(int_type);
            rec->type->location = RAM_LOC;
            rec->type->range = trnGetDefaultRange(RAM_LOC);
            rec->sclass = compiler_extended_mode ? AUTO : default_local_storage_class;
        }
    }
    sym_end_prototype();
}

}  // namespace

// Reads the list from the outermost declarator inward and appends a record for each step.
// Qualifiers read before a pointer belong to that pointer: for int *const p the list is const,
// pointer, int. Base words share one record. Defaults are filled in after the loop, when the last
// record is known.
type* trnResolveType(const typehl* list, int32_t line, const char* file) {
    if (debug_trans_flag) hl_print_type(list);
    resolver r;
    for (const typenodehl* item = list != nullptr ? list->head : nullptr; item != nullptr; item = item->next) {
        int32_t code = item->code;
        FRONT_CHECK(code >= 0 && code <= 26);
        if (!sTransitionOk(r.state, code)) {
            // An impossible order, such as a function returning an array, ends the walk; the
            // caller receives the chain built so far, without the finishing steps below.
            post_error(1166);
            return r.head;
        }
        if (code <= 8) {
            // The flag word cannot show an earlier unsigned, so sign_seen remembers it. That
            // catches unsigned signed here and later keeps an unsigned type from being made signed
            // by default.
            if (code == D_SIGNED && r.sign_seen) post_error(1162);
            if (code == D_SIGNED || code == D_UNSIGNED) r.sign_seen = true;
            r.type_seen = true;
            r.close_function(false);
            if (r.state != 1) {
                r.append(basic(0, 0));
                r.state = 1;
            }
            sAddTypename(r.last, code);
        } else if (code <= 14) {
            switch (code) {
            case D_CONST: r.is_const = true; break;
            case D_VOLATILE: r.is_volatile = true; break;
            case D_ROM: r.location = ROM_LOC; break;
            case D_RAM: r.location = RAM_LOC; break;
            case D_NEAR: r.range = NEAR_RANGE; break;
            default: r.range = FAR_RANGE; break;
            }
        } else if (code <= 20) {
            // storage classes are read by trnResolveSclass
        } else if (code == D_POINTER) {
            r.type_seen = false;
            r.close_function(true);
            type* p = type_create();
            p->type = POINTER_TYPE;
            r.append(p);
            r.apply(p);
            // What was collected now belongs to the pointer, so it is cleared before the
            // pointed-to type is read.
            r.clear();
            r.state = 0;
        } else if (code == D_ARRAY) {
            r.type_seen = false;
            type* a = type_create();
            a->type = ARRAY_TYPE;
            r.append(a);
            const pcodehl* size = pnode(item->payload[0]);
            // Empty brackets leave the count as type_create made it.
            if (size != nullptr) {
                pcodell_t* c = s_constant_expression(size);
                cnst v = ll_get_constant_value(c);
                if (!trn_is_integer(c->type)) {
                    post_error(1219);
                    a->data.array.count = 1;
                } else {
                    int64_t n = is_basic_signed(c->type) ? get_signed_constant_value(v)
                                                         : static_cast<int64_t>(get_unsigned_constant_value(v));
                    // The check is made on the low 32 bits as a signed number, so 0, -3 and an
                    // unsigned 0x80000000 are all refused. A count of 1 is used instead, which
                    // keeps the size of the array nonzero.
                    if (static_cast<int32_t>(n) <= 0) {
                        post_error(1516);
                        a->data.array.count = 1;
                    } else {
                        a->data.array.count = static_cast<uint32_t>(n);
                    }
                }
                pcodellFreeTree(c);
            }
        } else if (code == D_FUNCTION) {
            r.type_seen = false;
            type* f = type_create();
            f->type = FUNCTION_TYPE;
            f->location = ROM_LOC;
            f->data.func.flags = (item->payload[1] & 1) ? FT_PROTOTYPE : 0;
            r.append(f);
            const param_item* params = reinterpret_cast<const param_item*>(item->payload[0]);
            if (params != nullptr) resolve_params(f, params, line, file);
            r.function = f;
            r.state = 3;
        } else {
            r.type_seen = true;
            r.close_function(true);
            r.state = 2;
            type* t = resolve_tagged(item);
            r.append(t);
            r.apply(t);
        }
    }
    // The list ended without a base type, so an empty basic record is added; the next step turns
    // it into int.
    if (r.state == 0 || r.state == 3) {
        r.close_function(false);
        r.append(basic(0, 0));
    }
    type* last = r.last;
    if (last->type == BASIC_TYPE && last->data.basic.base == 0) {
        // No message is given when a size or sign word was read: unsigned x means unsigned int,
        // whereas a declaration with no type word at all is reported.
        if (!r.type_seen) post_error(2068);
        last->data.basic.base = BT_INT;
    }
    // A plain `char` or `int` spelt without a sign word is signed; an
    // enumeration's record (state 2) keeps the kind its values chose, so an
    // object of the type holds every enumerator.
    if (r.state != 2 && last->type == BASIC_TYPE && !(last->data.basic.flags & BF_SIGNED) && !r.sign_seen) {
        if (last->data.basic.base == BT_INT || (last->data.basic.base == BT_CHAR && plain_char_signed_flag))
            last->data.basic.flags |= BF_SIGNED;
    }
    // Qualifiers may also follow the base, as in int const, so the last record gets them only
    // after the whole list has been read. For a tagged type this repeats the earlier call with the
    // full set.
    r.apply(last);
    for (type* t = r.head; t != nullptr && t->next != nullptr; t = t->next) {
        if (t->type == ARRAY_TYPE) {
            if (is_basic_type(t->next, BT_VOID)) {
                post_error(1177);
                type_free(t->next);
                t->next = type_copy(int_type);
            } else {
                // An array lives where its elements live. Inner arrays come later in this walk and
                // have no location of their own yet, so the search goes down to the first record
                // that is not an array. Volatile is taken over from there too.
                const type* below = t->next;
                while (below->type == ARRAY_TYPE && below->next != nullptr) below = below->next;
                t->location = below->location;
                t->range = below->range;
                t->qualifiers = static_cast<uint8_t>((t->qualifiers & ~TQ_VOLATILE) | (below->qualifiers & TQ_VOLATILE));
            }
            // Marks the array itself as const, because an array name cannot be assigned to; its
            // elements keep their own qualifiers.
            t->qualifiers |= TQ_CONST;
        }
        // The extended build reaches all data memory through far pointers; the
        // non-extended build keeps a near target near.
        if (compiler_extended_mode && t->type == POINTER_TYPE && t->next->location == RAM_LOC)
            t->next->range = FAR_RANGE;
    }
    return r.head;
}

// For type names in casts and the like, which declare no object. The non-extended build makes one
// more check on the resolved type.
type* trnResolveTypeName(const typehl* list, int32_t line, const char* file) {
    type* t = trnResolveType(list, line, file);
    if constexpr (!compiler_extended_mode) {
        if (t != nullptr) s_refuse_pointer_static_params(t, "(type name)");
    }
    return t;
}

// ---------------------------------------------------------------------------
// Constant expressions

pcodell_t* s_build_constant_expression(const pcodehl* n) {
    // An absent operand gives null, so the recursion below can treat unary and binary nodes alike.
    if (n == nullptr) return nullptr;
    int32_t line = n->line;
    const char* file = n->file;
    if (n->opcode == H_COND) {
        FRONT_CHECK(n->right != nullptr && n->right->opcode == H_CONDSEP);
        pcodell_t* c = s_build_constant_expression(n->left);
        // Only the chosen arm is built, so the other cannot cause errors: in 1 ? 4 : 1 / 0 the
        // division is never translated.
        bool zero = isPcodellZero(c);
        pcodellFreeTree(c);
        return s_build_constant_expression(zero ? n->right->right : n->right->left);
    }
    pcodell_t* a = s_build_constant_expression(n->left);
    // The call is built without its arguments, and before the right operand would be visited.
    // Whether a result counts as constant is decided in s_constant_expression, not here.
    if (n->opcode == H_CALL) {
        if (a != nullptr && trn_is_function(a->type)) a = trnLvalueToRvalue(a, line, file);
        return trn_call(a, nullptr, line, file);
    }
    pcodell_t* b = s_build_constant_expression(n->right);
    switch (n->opcode) {
    // The operators that also occur in ordinary expressions use the same routines as those, so
    // conversions and folding match. Assignments and increments are accepted at this level as
    // well; it is the caller that turns away what did not fold to a constant.
    case H_ADD: return trnAdd(a, b, 0, line, file);
    case H_SUB: return trnSub(a, b, line, file);
    case H_MUL: return trnMul(a, b, line, file);
    case H_DIV: return trnDiv(a, b, line, file);
    case H_MOD: return trnMod(a, b, line, file);
    case H_PREINC: return trnPreIncrement(a, line, file);
    case H_PSTINC: return trnPostIncrement(a, line, file);
    case H_PREDEC: return trnPreDecrement(a, line, file);
    case H_PSTDEC: return trnPostDecrement(a, line, file);
    case H_MINUS: return trnUnaryMinus(a, line, file);
    case H_PLUS: return a;
    case H_INDIR: return trnIndir(a, line, file);
    case H_REF: return trnReference(a, line, file);
    case H_INDEX: return trnIndex(a, b, line, file);
    case H_EQ: return trnEqual(a, b, line, file);
    case H_NE: return trnNotEqual(a, b, line, file);
    case H_LT: return trnLessThan(a, b, line, file);
    case H_GT: return trnGreaterThan(a, b, line, file);
    case H_LTE: return trnLessThanEqual(a, b, line, file);
    case H_GTE: return trnGreaterThanEqual(a, b, line, file);
    case H_LNOT: return trnLogicalNot(a, line, file);
    case H_LAND: return trnLogicalAnd(a, b, line, file);
    case H_LOR: return trn_logical_or(a, b, line, file);
    case H_BNOT: return trnBitwiseNot(a, line, file);
    case H_BAND: return trnBitwiseAnd(a, b, line, file);
    case H_BOR: return trnBitwiseOr(a, b, line, file);
    case H_BXOR: return trnBitwiseXor(a, b, line, file);
    case H_SHR: return trnShiftRight(a, b, line, file);
    case H_SHL: return trnShiftLeft(a, b, line, file);
    case H_ASSIGN: return trnAssign(a, b, 1, line, file);
    case H_MULA: return trnMulAssign(a, b, line, file);
    case H_DIVA: return trnDivAssign(a, b, line, file);
    case H_MODA: return trnModAssign(a, b, line, file);
    case H_ADDA: return trnAddAssign(a, b, line, file);
    case H_SUBA: return trnSubAssign(a, b, line, file);
    case H_SHLA: return trnShiftLeft_assign(a, b, line, file);
    case H_SHRA: return trnShiftRight_assign(a, b, line, file);
    case H_ANDA: return trnAndAssign(a, b, line, file);
    case H_ORA: return trnOrAssign(a, b, line, file);
    case H_XORA: return trnXorAssign(a, b, line, file);
    case H_COMMA: return b;
    case H_MEMBER: return trnMemberAccess(a, ptext(n->payload[0]), static_cast<int>(n->payload[1]), line, file);
    case H_IDENT: return trnIdent(ptext(n->payload[0]), 1, 0, line, file);
    case H_CNST:
        return trnConstant(static_cast<int32_t>(n->payload[0]), static_cast<uint32_t>(n->payload[1]), line, file);
    case H_STRING:
        return trnStringLiteral(ptext(n->payload[0]), static_cast<int32_t>(n->payload[1]), line, file);
    case H_SIZEOFEXPR: return trnSizeofExpression(a, line, file);
    case H_SIZEOFTYPE: return trn_sizeof_type(reinterpret_cast<const typehl*>(n->payload[0]), line, file);
    case H_CAST: {
        type* t = trnResolveTypeName(reinterpret_cast<const typehl*>(n->payload[0]), line, file);
        return trnCast(a, t, line, file);
    }
    default: post_error(100, "unhandled opcode in constant expression");
    }
    return a;
}

// Gives the caller a constant tree to free, even after an error. The tree is built in full first,
// and only then is it checked whether it came down to a constant.
pcodell_t* s_constant_expression(const pcodehl* n) {
    pcodell_t* t = s_build_constant_expression(n);
    if (t != nullptr && is_pcodell_constant(t)) return t;
    if (t != nullptr) pcodellFreeTree(t);
    int32_t saved_line = yylineno;
    std::string saved_file = yyfilename;
    if (n != nullptr) {
        // The message should point at the expression, not at where the parser has got to, so the
        // global position is changed for this one report and then restored.
        yylineno = n->line;
        yyfilename = n->file ? n->file : "";
    }
    post_error(1219);
    yylineno = saved_line;
    yyfilename = saved_file;
    // The value 1 suits the callers: as an array size or a bit-field width it causes no second
    // message.
    return trnConstant(CNST_S8, 1, n ? n->line : yylineno, n ? n->file : "");
}

// ---------------------------------------------------------------------------
// Structures and unions

namespace {

// Chooses the offset of one member from the next free position, byte and bit, where bit counts the
// bits already taken in that byte. The position is only read here; define_su moves it on from the
// finished member.
su_member* place_member(bool is_union, const typenodehl* item, int32_t& byte, int32_t& bit, int32_t line,
                        const char* file) {
    const char* name = ptext(item->payload[0]);
    const typehl* list = reinterpret_cast<const typehl*>(item->payload[1]);
    const pcodehl* width_expr = pnode(item->payload[2]);
    type* t = trnResolveType(list, line, file);
    if constexpr (!compiler_extended_mode) s_refuse_pointer_static_params(t, name != nullptr ? name : "");
    // A member of undefined structure type has no size, so it becomes a char and the layout can go
    // on.
    if (trn_check_illegal_tag_reference(t)) t = type_copy(char_type);
    char made[64];
    // A structure member with neither name nor width is reported and becomes a char with a made-up
    // name, so that it still takes up a place.
    if (!is_union && name == nullptr && width_expr == nullptr) {
        post_error(1169);
        t = type_copy(char_type);
        sym_get_fake_tag_name(made, sizeof made);
        name = made;
    }
    if (trn_is_function(t)) {
        post_error(1156, name ? name : "");
        t = type_reference(t);
    }
    su_member* m = static_cast<su_member*>(front_alloc(sizeof(su_member)));
    m->name = name ? front_strdup(name) : nullptr;
    auto whole_byte = [&]() {
        // A member that is not a bit field starts on a byte boundary. After 3 bits in byte 2 it
        // goes to byte 3; with no bits taken it goes to byte 2.
        m->offset = bit != 0 ? byte + 1 : byte;
    };
    if (width_expr != nullptr) {
        // The width code below writes into the basic part of the type, so any other kind of type
        // must be replaced first.
        if (!trn_is_integer(t)) {
            post_error(1170);
            t = type_copy(char_type);
        }
        pcodell_t* c = s_constant_expression(width_expr);
        uint32_t width;
        if (!trn_is_integer(c->type)) {
            post_error(1170);
            width = 8;
        } else {
            width = get_unsigned_constant_value(ll_get_constant_value(c));
        }
        pcodellFreeTree(c);
        if (width > 8) {
            post_error(1171);
            width = 8;
        }
        // A bit field is held in a char whatever type was written; only the signedness is kept.
        // The record was made for this member alone, so it can be changed in place.
        t->data.basic.flags &= static_cast<uint8_t>(~BF_LONG);
        t->data.basic.base = BT_CHAR;
        // A named field of exactly 8 bits fills a byte, so it is stored as an ordinary char member
        // and needs no bit access.
        if (name != nullptr && width == 8) {
            whole_byte();
        } else {
            // A field does not cross a byte boundary. With 3 bits taken, a 5-bit field fits at bit
            // 3, but a 6-bit field would need 9 and starts at bit 0 of the next byte.
            if (bit + static_cast<int32_t>(width) <= 8) {
                m->offset = byte;
                m->bit_offset = static_cast<uint8_t>(bit);
            } else {
                m->offset = byte + 1;
                m->bit_offset = 0;
            }
            m->is_bitfield = 1;
            m->bit_width = static_cast<uint8_t>(width);
            // The position is repeated in the type, so code that sees only the member's type can
            // still tell where the bits are.
            t->data.basic.is_bitfield = 1;
            t->data.basic.bit_offset = m->bit_offset;
            t->data.basic.bit_width = m->bit_width;
        }
    } else {
        whole_byte();
    }
    m->type = t;
    return m;
}

// Lays out members one after another. For a:3, b:6 and char c, a is at byte 0 bit 0, b at byte 1
// bit 0 and c at byte 2, which gives size 3. In a union the members start from position 0 and the
// largest sets the size.
sue_def* define_su(bool is_union, const typehl* members, int32_t line, const char* file) {
    sue_def* def = static_cast<sue_def*>(front_alloc(sizeof(sue_def)));
    def->kind = is_union ? UNION_TAG : STRUCT_TAG;
    int32_t byte = 0, bit = 0;
    uint32_t size = 0;
    su_member** tail = &def->su.members;
    for (const typenodehl* item = members ? members->head : nullptr; item != nullptr; item = item->next) {
        FRONT_CHECK(item->code == D_MEMBER);
        const char* name = ptext(item->payload[0]);
        // A repeated name is reported and takes no space. Unnamed members cannot clash and skip
        // the check.
        if (name != nullptr && type_lookup_su_member(def, name) != nullptr) {
            post_error(1513, name);
            continue;
        }
        int32_t b = is_union ? 0 : byte, bi = is_union ? 0 : bit;
        su_member* m = place_member(is_union, item, b, bi, line, file);
        *tail = m;
        tail = &m->next;
        uint32_t msize = static_cast<uint32_t>(m->is_bitfield ? 1 : ll_sizeof_type(m->type));
        if (is_union) {
            // Remembers the member declared first, because the sort below can move it away from
            // the head of the list. The type is copied, so it is separate from the member's own.
            if (def->su.first_member_type == nullptr) {
                def->su.first_member_type = type_copy(m->type);
                def->su.first_member = m;
            }
            if (msize > size) size = msize;
        } else if (m->is_bitfield) {
            // A bit field leaves the position inside its own byte, so the next field can share it.
            byte = m->offset;
            bit = m->bit_offset + m->bit_width;
        } else {
            byte = m->offset + static_cast<int32_t>(msize);
            bit = 0;
        }
    }
    if (is_union) {
        // Selection sort by name; unnamed members first.
        auto compare = [](const su_member* a, const su_member* b) {
            if (a->name && b->name) return std::strcmp(a->name, b->name);
            return a->name == nullptr ? -1 : 1;
        };
        // The smallest remaining member is brought to pos by relinking cells, so pointers to
        // members, such as first_member, stay valid. Whenever a smaller one turns up it is put in
        // front at once: c, a, b becomes a, c, b and then a, b, c.
        su_member** pos = &def->su.members;
        while (*pos != nullptr) {
            su_member** prev = &(*pos)->next;
            while (*prev != nullptr) {
                su_member* later = *prev;
                if (compare(later, *pos) < 0) {
                    *prev = later->next;
                    later->next = *pos;
                    *pos = later;
                } else {
                    prev = &later->next;
                }
            }
            pos = &(*pos)->next;
        }
        def->size = size;
    } else {
        // A byte that is only partly filled by bit fields still counts as a whole one: byte 1 with
        // 6 bits taken gives size 2.
        def->size = static_cast<uint32_t>(byte + (bit != 0 ? 1 : 0));
    }
    return def;
}

}  // namespace

sue_def* sDefineSUEtype(int32_t kind, const typehl* members, int32_t line, const char* file) {
    FRONT_CHECK(kind == STRUCT_TAG || kind == UNION_TAG);
    return define_su(kind == UNION_TAG, members, line, file);
}

// ---------------------------------------------------------------------------
// Enumerations

namespace {

// The sign is taken at the constant's own width, so an 8-bit 0xFF is negative as a signed value
// but not as an unsigned one.
bool negative(const cnst& c) {
    switch (c.type) {
    case CNST_S8: return (c.value.int8 & 0x80) != 0;
    case CNST_S16: return (c.value.int16 & 0x8000) != 0;
    case CNST_S24:
    case CNST_S32: return get_signed_constant_value(c) < 0;
    default: return false;
    }
}

}  // namespace

// Works in two passes: the first gives each enumerator its value, the second finds one integer
// type that holds them all. An enumerator without a value is one more than the one before, so { A,
// B = 5, C } gives 0, 5 and 6.
sue_def* sDefineEnum(const enumerator_item* list) {
    sue_def* def = static_cast<sue_def*>(front_alloc(sizeof(sue_def)));
    def->kind = ENUM_TAG;
    cnst running = make_cnst(CNST_S8, 0);
    enum_cell** tail = &def->en.enumerators;
    for (const enumerator_item* e = list; e != nullptr; e = e->next) {
        symbol* found = sym_lookup_sym(e->name, 1);
        // An enumerator that already exists may be listed again if its value is the same. It keeps
        // its symbol, and counting goes on from the value it already had.
        if (found != nullptr && (found->enum_flags & SYM_ENUM_CONSTANT)) {
            cnst value = running;
            if (e->value != nullptr) {
                pcodell_t* c = s_constant_expression(e->value);
                if (!trn_is_integer(c->type)) post_error(1219);
                value = ll_get_constant_value(c);
                pcodellFreeTree(c);
            }
            if (get_signed_constant_value(value) != get_signed_constant_value(found->enum_value))
                post_error(1172, e->name);
            enum_cell* cell = static_cast<enum_cell*>(front_alloc(sizeof(enum_cell)));
            cell->sym = found;
            *tail = cell;
            tail = &cell->next;
            running = found->enum_value;
        } else if (found != nullptr) {
            post_error(1109, e->name);
            // The name belongs to something else and is skipped, but the count still moves on, so
            // the following enumerators get the values they would have had.
            const_inc(&running);
            continue;
        } else {
            symbol* s = sym_create_symbol(e->name, nullptr, INTERNAL_LINKAGE, STATIC);
            s->enum_flags |= SYM_ENUM_CONSTANT;
            sym_declare_symbol(s, 0, 0, "");
            enum_cell* cell = static_cast<enum_cell*>(front_alloc(sizeof(enum_cell)));
            cell->sym = s;
            *tail = cell;
            tail = &cell->next;
            // The running value is set first and so remains in force when the given expression is
            // not an integer.
            s->enum_value = running;
            if (e->value != nullptr) {
                pcodell_t* c = s_constant_expression(e->value);
                if (trn_is_integer(c->type)) s->enum_value = ll_get_constant_value(c);
                else post_error(1219);
                pcodellFreeTree(c);
            }
            running = s->enum_value;
        }
        const_inc(&running);
    }
    // The needs are ranks used directly as constant types: even ranks are signed and odd ones
    // unsigned, widening from 8 to 16, 24 and 32 bits. Negative values and the others are ranked
    // apart, because only the negative ones force a signed type.
    int unsigned_need = 0, signed_need = 0;
    bool any_negative = false;
    for (enum_cell* c = def->en.enumerators; c != nullptr; c = c->next) {
        const cnst& v = c->sym->enum_value;
        if (negative(v)) {
            any_negative = true;
            int32_t s = get_signed_constant_value(v);
            int need = s < -8388608 ? 6 : s < -32768 ? 4 : s < -128 ? 2 : 0;
            if (need > signed_need) signed_need = need;
        } else {
            uint32_t u = get_unsigned_constant_value(v);
            // Picks the lowest rank that holds the value, signed first: 100 gives 0, 200 gives 1,
            // 300 gives 2 and 40000 gives 3.
            int need = u >= 0x80000000u ? 7 : u > 0xFFFFFF ? 6 : u > 0x7FFFFF ? 5 : u > 0xFFFF ? 4
                     : u > 0x7FFF ? 3 : u > 0xFF ? 2 : u >= 0x80 ? 1 : 0;
            if (need > unsigned_need) unsigned_need = need;
        }
    }
    int kind = unsigned_need;
    if (any_negative) {
        // No rank holds both a negative value and one from 0x80000000 up, so this is reported and
        // the unsigned 32-bit type is kept.
        if (unsigned_need == 7) {
            post_error(2069);
            kind = 7;
        } else {
            kind = unsigned_need > signed_need ? unsigned_need : signed_need;
            // An odd rank is unsigned and could not hold the negative value, so the next signed
            // one is taken. For -1 and 200 the needs are 0 and 1, which gives rank 2, a signed
            // 16-bit type.
            if (kind & 1) ++kind;
        }
    }
    // Every enumerator is brought to the common type, not just the one that needed it, so they all
    // have the same size.
    for (enum_cell* c = def->en.enumerators; c != nullptr; c = c->next) {
        do_convert_constant_type(&c->sym->enum_value, kind);
        c->sym->data.var.type = ll_get_constant_type(kind);
    }
    // A list that left no enumerators falls back to int, so the definition has a type and a size
    // in any case.
    def->en.int_type = def->en.enumerators ? def->en.enumerators->sym->data.var.type : int_type;
    def->size = static_cast<uint32_t>(ll_sizeof_type(def->en.int_type));
    return def;
}

// ---------------------------------------------------------------------------
// Incomplete tags and tag-only declarations

int trn_check_illegal_tag_reference(const type* t) {
    // Reports an undefined structure or union only where its size is needed, as the object itself
    // or as an array element. With S undefined, struct S a[3] is refused, while struct S *p passes
    // because the walk stops at the pointer. A return of 1 tells the caller that the error has
    // already been posted.
    const type* prev = nullptr;
    for (const type* r = t; r != nullptr; prev = r, r = r->next) {
        if (r->type == SUE_TYPE && (prev == nullptr || prev->type == ARRAY_TYPE) && trn_is_su(r) &&
            r->data.sue.tag->type == nullptr) {
            post_error(1165, r->data.sue.tag->name);
            return 1;
        }
        if (r->type == POINTER_TYPE || r->type == FUNCTION_TYPE) return 0;
    }
    return 0;
}

// A declaration with only a type produces no statements, so null is returned; trnCompoundStatement
// accepts that as having no declarations. The tag was already entered while the type was resolved,
// and what remains is the check that a defined structure ends its chain.
stmt_node* trnDeclareType(const type* t, int32_t, const char*) {
    for (const type* r = t; r != nullptr; r = r->next) {
        if (r->type == SUE_TYPE) {
            if (r->data.sue.tag != nullptr && r->data.sue.tag->type != nullptr) FRONT_CHECK(r->next == nullptr);
            break;
        }
    }
    return nullptr;
}
