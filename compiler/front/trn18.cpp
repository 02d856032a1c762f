/*
 * Builds the expression and statement nodes of the pcode tree, folding constant operands where it
 * can. A builder reads the size, signedness and memory space of its operands' types and turns them
 * into an opcode by offset from the first member of a family, so the code depends on the order in
 * which those opcodes are numbered. Folding makes a new constant and frees both operands, while
 * casts and complements of constants rewrite the node, so a caller must go on with the returned
 * pointer. A plain operator or folded constant gets no type here, and needs one before it serves
 * as an operand.
 */
#include "compiler/front/trn18.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"

namespace {

// 0-3 for sizes 1-4, -1 for any other size.
int size_index(int32_t size) { return size >= 1 && size <= 4 ? size - 1 : -1; }

// For operations that exist in sizes 1 to 4 only: void, with size 0, and larger objects fail the
// check. Builders with a separate opcode for other sizes call size_index and test for -1 instead.
int sized_index(int32_t size) {
    int i = size_index(size);
    FRONT_CHECK(i >= 0);
    return i;
}

int32_t type_size(const pcodell_t* n) {
    FRONT_CHECK(n != nullptr && n->type != nullptr);
    return ll_sizeof_type(n->type);
}

bool is_pointer(const type* t) { return t != nullptr && t->type == POINTER_TYPE; }

// The RAM8/RAM16/ROM16/ROM24 variant of an object's access.
enum { V_RAM8 = 0, V_RAM16 = 1, V_ROM16 = 2, V_ROM24 = 3 };

// The result indexes the four-entry opcode tables in ll_ident, ll_indir and the member builders,
// so those tables must list their opcodes in the order of the enum. Any range other than
// NEAR_RANGE counts as far.
int space_variant(int32_t location, int32_t range) {
    FRONT_CHECK(location == RAM_LOC || location == ROM_LOC);
    if (location == RAM_LOC) return range == NEAR_RANGE ? V_RAM8 : V_RAM16;
    return range == NEAR_RANGE ? V_ROM16 : V_ROM24;
}

pcodell_t* make(int32_t opcode, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return pcodell_create(opcode, left, right, line, file);
}

// Nodes do not own their types (copies of a tree share them), so the old
// type is left alone.
void retype(pcodell_t* n, const type* t) { n->type = type_copy(t); }

// The raw 32-bit word, whatever the constant's kind; bits above the kind's width may be set, so
// callers narrow it themselves.
uint32_t word(const pcodell_t* n) { return n->data.expr.cnst.value.value.int32; }

// Stores a folded integer result at the operation's size: sizes 1 and 2
// replace only the low byte or half of the word, size 3 keeps 24 bits.
uint32_t store_at_size(uint32_t old, uint32_t result, int32_t size) {
    // With old 0x1234 and result 0x12C, size 1 gives 0x122C: the new low byte under the old upper
    // bits. Reading that constant at one byte yields 0x2C.
    switch (size) {
    case 1: return (old & 0xFFFFFF00u) | (result & 0xFFu);
    case 2: return (old & 0xFFFF0000u) | (result & 0xFFFFu);
    case 3: return result & 0xFFFFFFu;
    default: return result;
    }
}

// The result takes the kind of the left constant, not of its type, so this must run before consume
// frees left.
pcodell_t* folded(const pcodell_t* left, uint32_t value, int32_t line, const char* file) {
    return ll_constant(left->data.expr.cnst.value.type, value, line, file);
}

void consume(pcodell_t* a, pcodell_t* b) {
    pcodellFreeTree(a);
    pcodellFreeTree(b);
}

bool both_constant(const pcodell_t* a, const pcodell_t* b) { return is_pcodell_constant(a) && is_pcodell_constant(b); }

// Bits above the 24th are dropped first, then bit 23 is spread upwards: 0xFFFFF9 becomes
// 0xFFFFFFF9, which is -7.
int32_t sign_extend_24(uint32_t v) {
    v &= 0xFFFFFFu;
    return (v & 0x800000u) ? static_cast<int32_t>(v | 0xFF000000u) : static_cast<int32_t>(v);
}

// The value of a constant at the width of an operation: the low 8, 16 or
// 24 bits (sign-extended when signed) or the whole word.
int64_t value_at_size(uint32_t w, int32_t size, bool is_signed) {
    // 0xFFF9 at size 2 is -7 when signed and 65529 when unsigned. The wide return type holds both
    // readings of a 32-bit word. An unsigned size 3 returns the word with its top byte still in
    // place.
    switch (size) {
    case 1: return is_signed ? static_cast<int64_t>(static_cast<int8_t>(w & 0xFF)) : static_cast<int64_t>(w & 0xFF);
    case 2: return is_signed ? static_cast<int64_t>(static_cast<int16_t>(w & 0xFFFF)) : static_cast<int64_t>(w & 0xFFFF);
    case 3: return is_signed ? static_cast<int64_t>(sign_extend_24(w)) : static_cast<int64_t>(w);
    default: return is_signed ? static_cast<int64_t>(static_cast<int32_t>(w)) : static_cast<int64_t>(w);
    }
}

enum arith_op { OP_ADD, OP_SUB, OP_MUL };

// Integers are computed as unsigned words and cut to the left type's size, so overflow wraps for
// signed operands as well: 200 + 100 in one byte gives 44. One path serves both signs, because the
// low bits of a sum, difference or product do not depend on them. Floats go through their bit
// patterns.
pcodell_t* fold_arith(arith_op op, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    uint32_t result;
    if (is_basic_float(left->type)) {
        float a = bits_float(word(left));
        float b = bits_float(word(right));
        float r = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
        result = float_bits(r);
    } else {
        uint32_t a = word(left);
        uint32_t b = word(right);
        uint32_t r = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
        result = store_at_size(a, r, type_size(left));
    }
    pcodell_t* n = folded(left, result, line, file);
    consume(left, right);
    return n;
}

// The binary operator families: an offset from the 8-bit member of the
// family, seven apart per size.
enum { SUB_OFF = 0, MULS_OFF = 1, MULU_OFF = 2, DIVS_OFF = 3, DIVU_OFF = 4, MODS_OFF = 5, MODU_OFF = 6 };

// Each size holds seven opcodes in a fixed order, so size 2 with MULU_OFF lies 7 * 1 + 2 = 9 past
// base8. Both the plain family at I_SUB8 and the assigning one at I_SUB8A are addressed like this,
// and renumbering either breaks the sum.
int32_t seven_family(int32_t base8, int offset, int32_t size) { return base8 + 7 * sized_index(size) + offset; }

// The opcode carries only the width, taken from the left operand; which operation it is stands in
// the cop field, so a node without it would be incomplete.
pcodell_t* cop_node(int32_t base8, int32_t cop, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    pcodell_t* n = make(base8 + sized_index(type_size(left)), left, right, line, file);
    n->data.expr.cop = cop;
    return n;
}

// Divisions and remainders whose divisor is 0 at the operation's width are
// reported and left unfolded; the operator node is built as for variables.
bool zero_divisor(const pcodell_t* right, int32_t size) {
    // The divisor is tested at its own kind and again at the operation's width: 0x100 as an int is
    // not zero, but a one-byte division would see only its low byte, which is.
    if (get_unsigned_constant_value(right->data.expr.cnst.value) == 0) return true;
    return value_at_size(word(right), size, false) == 0;
}

// The divisor must not be zero at this size, which divide checks beforehand. The host's division
// truncates toward zero and the remainder takes the dividend's sign, so -7 by 2 gives -3 and -1.
uint32_t fold_divide(uint32_t a, uint32_t b, int32_t size, bool is_signed, bool remainder) {
    if (is_signed) {
        int64_t x = value_at_size(a, size, true);
        int64_t y = value_at_size(b, size, true);
        // 64-bit arithmetic: the most negative 32-bit value divided by -1
        // wraps to itself instead of trapping the host.
        int64_t r = remainder ? x % y : x / y;
        return static_cast<uint32_t>(r);
    }
    uint64_t x = static_cast<uint64_t>(value_at_size(a, size, false));
    uint64_t y = static_cast<uint64_t>(value_at_size(b, size, false));
    return static_cast<uint32_t>(remainder ? x % y : x / y);
}

bool compare_values(int which, const pcodell_t* left, const pcodell_t* right) {
    // which: 0 equal, 1 less than, 2 greater than
    if (is_basic_float(left->type)) {
        // An operand of float type may still hold an integer constant, so each side is converted
        // according to its own kind.
        float a = left->data.expr.cnst.value.type == CNST_FLOAT ? bits_float(word(left))
                                                                : static_cast<float>(get_signed_constant_value(left->data.expr.cnst.value));
        float b = right->data.expr.cnst.value.type == CNST_FLOAT ? bits_float(word(right))
                                                                 : static_cast<float>(get_signed_constant_value(right->data.expr.cnst.value));
        return which == 0 ? a == b : which == 1 ? a < b : a > b;
    }
    // The left type alone decides whether the comparison is signed. Each value is still read at
    // its own kind, so 0xFFFF as an int equals 0xFF as a signed char, both being -1.
    if (is_basic_signed(left->type)) {
        int32_t a = get_signed_constant_value(left->data.expr.cnst.value);
        int32_t b = get_signed_constant_value(right->data.expr.cnst.value);
        return which == 0 ? a == b : which == 1 ? a < b : a > b;
    }
    uint32_t a = get_unsigned_constant_value(left->data.expr.cnst.value);
    uint32_t b = get_unsigned_constant_value(right->data.expr.cnst.value);
    return which == 0 ? a == b : which == 1 ? a < b : a > b;
}

// The outcome must be computed before the operands are freed. It is an unsigned char constant, 1
// or 0, whatever types were compared.
pcodell_t* fold_compare(int which, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    bool r = compare_values(which, left, right);
    consume(left, right);
    return ll_constant(CNST_U8, r ? 1 : 0, line, file);
}

// The choice rests on the left operand's type; pointers are not signed and so get the unsigned
// opcode.
int32_t signed_pick(const pcodell_t* left, int32_t s_opcode, int32_t u_opcode) {
    return is_basic_signed(left->type) ? s_opcode : u_opcode;
}

// Each family runs 8, 16, 24, 32 bits and then float, which is why a type that is neither integer
// nor pointer takes base + 4. The location is that of the operand itself, and any location but
// RAM_LOC uses the ROM family. The amount is stored as given, so scaling for pointers has to be
// done by the caller.
pcodell_t* increment(int32_t ram_base, int32_t rom_base, pcodell_t* operand, int32_t amount, int32_t line,
                     const char* file) {
    const type* t = operand->type;
    FRONT_CHECK(t != nullptr);
    int32_t base = t->location == RAM_LOC ? ram_base : rom_base;
    int32_t opcode;
    if (is_basic_integer(t) || is_pointer(t)) opcode = base + sized_index(ll_sizeof_type(t));
    else opcode = base + 4;
    pcodell_t* n = make(opcode, operand, nullptr, line, file);
    n->data.incr = amount;
    return n;
}

// Kinds alternate signed and unsigned by size: 3 bytes unsigned is 2 * 2 + 1 = 5, or CNST_U24. The
// reverse, kind / 2, yields the size index again.
int constant_kind(int32_t size, bool is_signed) { return sized_index(size) * 2 + (is_signed ? 0 : 1); }

// The constant e converted in place to `kind` and given the target type.
pcodell_t* convert_constant(pcodell_t* e, int32_t kind, const type* target) {
    // Value, opcode and type are changed together, because other builders read the width from any
    // of them. For kind 5, kind / 2 is 2, which selects the 24-bit constant opcode.
    do_convert_constant_type(&e->data.expr.cnst.value, kind);
    e->opcode = kind == CNST_FLOAT ? I_CNSTF : I_CNST8 + kind / 2;
    retype(e, target);
    return e;
}

pcodell_t* cast_node(int32_t opcode, pcodell_t* e, const type* target, int32_t line, const char* file) {
    pcodell_t* n = make(opcode, e, nullptr, line, file);
    n->type = type_copy(target);
    return n;
}

// The sign is that of the source, since it decides how the new upper bytes are filled. The
// unsigned opcode must directly follow its signed partner for base + 1 to hold.
int32_t widen_opcode(int32_t from, int32_t to, bool is_signed) {
    int32_t base;
    if (from == 1 && to == 2) base = I_C8TO16S;
    else if (from == 1 && to == 3) base = I_C8TO24S;
    else if (from == 1 && to == 4) base = I_C8TO32S;
    else if (from == 2 && to == 3) base = I_C16TO24S;
    else if (from == 2 && to == 4) base = I_C16TO32S;
    else if (from == 3 && to == 4) base = I_C24TO32S;
    else _assert("valid widening", __FILE__, __LINE__);
    return is_signed ? base : base + 1;
}

// Narrowing just keeps the low bytes, so there is no signed or unsigned variant.
int32_t narrow_opcode(int32_t from, int32_t to) {
    if (from == 2 && to == 1) return I_C16TO8;
    if (from == 3 && to == 1) return I_C24TO8;
    if (from == 4 && to == 1) return I_C32TO8;
    if (from == 3 && to == 2) return I_C24TO16;
    if (from == 4 && to == 2) return I_C32TO16;
    if (from == 4 && to == 3) return I_C32TO24;
    _assert("valid narrowing", __FILE__, __LINE__);
}

// Equal sizes would end in the assertion of narrow_opcode; ll_cast therefore deals with them first
// by changing only the type.
int32_t resize_opcode(int32_t from, int32_t to, bool is_signed) {
    return to > from ? widen_opcode(from, to, is_signed) : narrow_opcode(from, to);
}

enum cast_class { CC_INTEGER, CC_POINTER, CC_FLOAT };

// Void, structures, arrays and functions match none of the classes and stop at the assertion, so
// ll_cast accepts scalars only.
cast_class classify(const type* t) {
    if (is_basic_integer(t)) return CC_INTEGER;
    if (is_pointer(t)) return CC_POINTER;
    if (is_basic_float(t)) return CC_FLOAT;
    _assert("castable type", __FILE__, __LINE__);
}

}  // namespace

// ---------------------------------------------------------------------------
// Statements and markers

pcodell_t* ll_nop_statement(int32_t line, const char* file) { return make(I_NOP, nullptr, nullptr, line, file); }

pcodell_t* ll_label(symbol* label, int32_t line, const char* file) {
    pcodell_t* n = make(I_LABEL, nullptr, nullptr, line, file);
    n->data.label.sym = label;
    return n;
}

pcodell_t* ll_jump_statement(symbol* label, int32_t line, const char* file) {
    pcodell_t* n = make(I_JMP, nullptr, nullptr, line, file);
    n->data.jmp.label = label;
    return n;
}

pcodell_t* ll_if_statement(pcodell_t* condition, symbol* label, int32_t line, const char* file) {
    pcodell_t* n = make(I_IF, condition, nullptr, line, file);
    n->data.jmp.label = label;
    return n;
}

// The switched value must be 1 to 4 bytes wide. The node keeps the pointer to info rather than a
// copy, so info has to live as long as the tree.
pcodell_t* ll_switch_statement(pcodell_t* expression, switch_info* info, int32_t line, const char* file) {
    pcodell_t* n = make(I_SWITCH8 + sized_index(type_size(expression)), expression, nullptr, line, file);
    n->data.switch_data = info;
    return n;
}

// Covers four situations: no value and a void value both use I_RET, sizes 1 to 4 use the sized
// opcodes, and anything larger uses I_RETX.
pcodell_t* ll_return_statement(pcodell_t* value, int32_t param_bytes, symbol* label, int32_t line,
                               const char* file) {
    int32_t size = value != nullptr ? type_size(value) : 0;
    int32_t opcode = size == 0 ? I_RET : size_index(size) >= 0 ? I_RET8 + size_index(size) : I_RETX;
    // A return without a value gets an I_NOP child, so the node has a left operand in either case.
    // The size was taken before this, as the new child has no type to measure.
    if (value == nullptr) value = make(I_NOP, nullptr, nullptr, line, file);
    pcodell_t* n = make(opcode, value, nullptr, line, file);
    n->data.jmp.label = label;
    n->data.jmp.size = size;
    n->data.jmp.param_bytes = param_bytes;
    return n;
}

namespace {

// Shared by the begin and end markers so that both carry the same byte counts. The return type
// obtained here is released again, which must wait until its size has been read.
pcodell_t* function_marker(int32_t opcode, symbol* function, int32_t param_bytes, int32_t local_bytes,
                           int32_t line, const char* file) {
    pcodell_t* n = make(opcode, nullptr, nullptr, line, file);
    n->data.funct.sym = function;
    n->data.funct.param_bytes = param_bytes;
    n->data.funct.local_bytes = local_bytes;
    type* ret = type_function_return_type(function->data.var.type);
    n->data.funct.return_size = ll_sizeof_type(ret);
    type_free(ret);
    return n;
}

}  // namespace

pcodell_t* ll_function_begin(symbol* function, int32_t param_bytes, int32_t local_bytes, int32_t line,
                             const char* file) {
    return function_marker(I_BFUNCT, function, param_bytes, local_bytes, line, file);
}

pcodell_t* ll_function_end(symbol* function, int32_t param_bytes, int32_t local_bytes, int32_t line,
                           const char* file) {
    return function_marker(I_EFUNCT, function, param_bytes, local_bytes, line, file);
}

// Takes the source position from the first item, so an empty list is refused. The items are linked
// to the node, not copied.
pcodell_t* ll_assembly(hinst* items) {
    FRONT_CHECK(items != nullptr);
    pcodell_t* n = make(I_ASM, nullptr, nullptr, items->line, items->file);
    n->data.asm_items = items;
    return n;
}

pcodell_t* ll_pragma(const yyvalue& record, int32_t line, const char* file) {
    const intptr_t* w = record.w;
    // Records tagged 0 or 3 in the first word name a section and become an I_SECTION node; for tag
    // 3 the kind is fixed and just the name is used. Any other record is stored whole for later
    // use.
    if (w[0] == 0 || w[0] == 3) {
        bool tmpdata = w[0] == 3;
        int32_t kind = tmpdata ? SCN_TMPDATA : static_cast<int32_t>(w[3]);
        const char* name = reinterpret_cast<const char*>(w[4]);
        // Temporaries of the non-extended build live in access RAM.
        symbol* entry = tmpdata ? sym_enter_section(kind, name, 0, 0, compiler_extended_mode ? 0 : 1, 0, 0)
                                : sym_enter_section(kind, name, static_cast<int>(w[6]), static_cast<int>(w[5]),
                                                    static_cast<int>(w[7]), static_cast<int>(w[8]),
                                                    static_cast<uint32_t>(w[9]));
        pcodell_t* n = make(I_SECTION, nullptr, nullptr, line, file);
        // When no section entry comes back, the node is still made, with a null section, so
        // whoever reads it must test for that.
        n->data.section = entry != nullptr ? entry->data.var.section : nullptr;
        return n;
    }
    pcodell_t* n = make(I_PRAGMA, nullptr, nullptr, line, file);
    // Kept apart from the node: most nodes have no use for its many words.
    n->data.pragma = static_cast<intptr_t*>(front_alloc(PRAGMA_RECORD_WORDS * sizeof(intptr_t)));
    std::memcpy(n->data.pragma, record.w, PRAGMA_RECORD_WORDS * sizeof(intptr_t));
    return n;
}

// ---------------------------------------------------------------------------
// Expressions

pcodell_t* ll_constant(int32_t kind, uint32_t value, int32_t line, const char* file) {
    FRONT_CHECK(kind >= CNST_S8 && kind <= CNST_FLOAT);
    // Each size has a signed and an unsigned kind but one opcode, so kinds 2 and 3 both give the
    // 16-bit constant; the sign survives only in the stored kind. No type is set here, unlike in
    // typed_constant.
    int32_t opcode = kind == CNST_FLOAT ? I_CNSTF : I_CNST8 + kind / 2;
    pcodell_t* n = make(opcode, nullptr, nullptr, line, file);
    n->data.expr.cnst.value = make_cnst(kind, value);
    return n;
}

// An AUTO symbol is addressed on the stack, so its type's location is not consulted. Any other
// symbol needs a type with a valid location, or space_variant fails its check.
pcodell_t* ll_ident(symbol* sym, int32_t line, const char* file) {
    FRONT_CHECK(sym != nullptr);
    int32_t opcode;
    if (sym->data.var.sclass == AUTO) {
        opcode = I_IDSTK;
    } else {
        const type* t = sym->data.var.type;
        FRONT_CHECK(t != nullptr);
        static const int32_t ids[] = {I_IDRAM8, I_IDRAM16, I_IDROM16, I_IDROM24};
        opcode = ids[space_variant(t->location, t->range)];
    }
    pcodell_t* n = make(opcode, nullptr, nullptr, line, file);
    n->data.expr.var.sym = sym;
    return n;
}

// Every space has five opcodes in a row: sizes 1 to 4 and then one for all other sizes, reached
// with offset 4. The node is marked as an lvalue because it denotes the object and not its
// address, and it takes its source position from the address.
pcodell_t* ll_indir(pcodell_t* address, int32_t size, int32_t location, int32_t range) {
    FRONT_CHECK(address != nullptr);
    static const int32_t bases[] = {I_IND8RAM8, I_IND8RAM16, I_IND8ROM16, I_IND8ROM24};
    int i = size_index(size);
    int32_t opcode = bases[space_variant(location, range)] + (i >= 0 ? i : 4);
    pcodell_t* n = make(opcode, address, nullptr, address->line, address->file);
    n->data.access_size = size;
    n->data.value_size = size;
    set_pcodell_lvalue(n);
    return n;
}

// Undoes ll_indir: the address under an indirection is returned and the indirection is dropped.
// Anything else comes back as it is. Location and range are merely validated and do not affect the
// result.
pcodell_t* ll_reference(pcodell_t* lvalue, int32_t location, int32_t range) {
    FRONT_CHECK(location == RAM_LOC || location == ROM_LOC);
    FRONT_CHECK(range == NEAR_RANGE || range == FAR_RANGE);
    if (!isPcodellIndirection(lvalue)) return lvalue;
    pcodell_t* address = lvalue->left;
    // Detached first, since freeing the tree would otherwise free the address that is about to be
    // returned.
    lvalue->left = nullptr;
    pcodellFreeTree(lvalue);
    return address;
}

// Bit fields are handled first, so they get an access node even when the object lies at a constant
// address. Other members of such an object fold to an address constant, and the rest become a
// member node over the object. The first and last forms keep object as their child, while the fold
// frees it.
pcodell_t* ll_member_access(pcodell_t* object, const su_member* member, int32_t line, const char* file) {
    FRONT_CHECK(object != nullptr && object->left != nullptr && member != nullptr);
    const type* t = object->type;
    FRONT_CHECK(t != nullptr);
    int32_t opcode;
    if (member->is_bitfield) {
        static const int32_t bits[] = {I_BITFRAM8, I_BITFRAM16, I_BITFROM16, I_BITFROM24};
        opcode = bits[space_variant(t->location, t->range)];
    } else if (is_pcodell_constant(object->left)) {
        // A member of an object at a constant address is another constant
        // address; the caller makes the indirection of it.
        FRONT_CHECK(isPcodellIndirection(object));
        pcodell_t* address = object->left;
        int32_t size = type_size(address);
        uint32_t w = word(address);
        // The sum wraps at the address size: 0x100 plus offset 3 is 0x103, while 0xFFFF plus 1
        // gives 0 in a 2-byte address without carrying into the upper half.
        if (size == 2) w = (w & 0xFFFF0000u) | ((w + static_cast<uint32_t>(member->offset)) & 0xFFFFu);
        else if (size == 3) w = (w + static_cast<uint32_t>(member->offset)) & 0xFFFFFFu;
        else _assert("valid address size", __FILE__, __LINE__);
        address->data.expr.cnst.value.value.int32 = w;
        address->type = type_reference(type_copy(member->type));
        // The address is still a child of object and goes away with it, so the updated node is
        // copied before the free.
        pcodell_t* copy = pcodell_copy(address);
        pcodellFreeTree(object);
        return copy;
    } else {
        static const int32_t members[] = {I_MEMBERRAM8, I_MEMBERRAM16, I_MEMBERROM16, I_MEMBERROM24};
        opcode = members[space_variant(t->location, t->range)];
    }
    pcodell_t* n = make(opcode, object, nullptr, line, file);
    n->data.expr.member.offset = member->offset;
    n->data.expr.member.bit_offset = member->bit_offset;
    n->data.expr.member.bit_size = member->bit_width;
    n->data.expr.member.is_signed = is_basic_signed(member->type) ? 1 : 0;
    return n;
}

// Hangs an existing member node on another object. Only the opcode depends on the object's space
// and is chosen anew; offset and sizes stay. The former child is not freed, so the caller must
// take care of it before the link is overwritten.
pcodell_t* ll_member_moved(pcodell_t* member, pcodell_t* object) {
    FRONT_CHECK(isPcodellMember(member) && object != nullptr && object->type != nullptr);
    static const int32_t members[] = {I_MEMBERRAM8, I_MEMBERRAM16, I_MEMBERROM16, I_MEMBERROM24};
    member->opcode = members[space_variant(object->type->location, object->type->range)];
    member->left = object;
    return member;
}

// The callee has a pointer-to-function type, so its next is the function and the next after that
// is the return type. A void result selects I_CALL, sizes 1 to 4 the sized opcodes, and anything
// else I_CALLX.
pcodell_t* ll_call(pcodell_t* callee, pcodell_t* args, int32_t line, const char* file) {
    FRONT_CHECK(callee != nullptr && callee->type != nullptr && callee->type->next != nullptr);
    const type* function = callee->type->next;
    int32_t size = ll_sizeof_type(function->next);
    int32_t opcode = size == 0 ? I_CALL : size_index(size) >= 0 ? I_CALL8 + size_index(size) : I_CALLX;
    pcodell_t* n = make(opcode, callee, args, line, file);
    n->data.value_size = size;
    int32_t bytes = 0;
    // Arguments are linked through left with their expression on right, and the list ends at null
    // or at an I_NOP. I_ARGNOP entries are skipped, so the total covers just what is pushed: two
    // ints and one such long make 4 bytes.
    for (const pcodell_t* a = args; a != nullptr && a->opcode != I_NOP; a = a->left) {
        if (a->opcode != I_ARGNOP) bytes += type_size(a->right);
    }
    n->data.arg_bytes = bytes;
    return n;
}

// The left operand stays null, leaving it free to link the next argument as ll_call expects. A
// pushed argument must have a size; one marked no_push may have none.
pcodell_t* ll_arg(pcodell_t* expression, int no_push, int32_t line, const char* file) {
    int32_t size = type_size(expression);
    int32_t opcode;
    if (no_push) {
        opcode = I_ARGNOP;
    } else {
        FRONT_CHECK(size != 0);
        opcode = size_index(size) >= 0 ? I_ARG8 + size_index(size) : I_ARGX;
    }
    pcodell_t* n = make(opcode, nullptr, expression, line, file);
    n->data.value_size = size;
    return n;
}

// The width comes from the caller and is not checked against either operand's type. Any size
// outside 1 to 4 uses I_MOVX.
pcodell_t* ll_assign(pcodell_t* target, pcodell_t* value, int32_t size, int32_t line, const char* file) {
    int32_t opcode = size_index(size) >= 0 ? I_MOV8 + size_index(size) : I_MOVX;
    pcodell_t* n = make(opcode, target, value, line, file);
    n->data.access_size = size;
    n->data.value_size = size;
    return n;
}

// Builds the nesting that ll_discarded takes apart by position, so the two must change together.
// The false label stands before the second value, the end label after both. The opcode follows the
// type of if_true alone, so the branches need to be brought to one type beforehand. The labels are
// recorded in the outer node and in the separator.
pcodell_t* ll_conditional(pcodell_t* condition, pcodell_t* if_true, pcodell_t* if_false, symbol* false_label,
                          symbol* end_label, int32_t line, const char* file) {
    int32_t opcode;
    if (is_basic_type(if_true->type, BT_VOID)) {
        opcode = I_COND;
    } else {
        int i = size_index(type_size(if_true));
        opcode = i >= 0 ? I_COND8 + i : I_CONDX;
    }
    pcodell_t* false_part = make(I_RIGHT, ll_label(false_label, line, file), if_false, line, file);
    pcodell_t* sep = make(I_CONDSEP, if_true, false_part, line, file);
    sep->data.cond.false_label = false_label;
    sep->data.cond.end_label = end_label;
    pcodell_t* tail = make(I_LEFT, sep, ll_label(end_label, line, file), line, file);
    pcodell_t* n = make(opcode, condition, tail, line, file);
    n->data.cond.false_label = false_label;
    n->data.cond.end_label = end_label;
    return n;
}

// Marks conditionals whose value nobody uses, turning I_CONDX into the valueless I_COND. The
// branches of a changed node are unused as well and are visited in turn, so in a ? x : (b ? y : z)
// on structures both conditionals change. The explicit stack avoids recursion on long chains. The
// tree is altered where it stands and the same root is returned.
pcodell_t* ll_discarded(pcodell_t* value) {
    std::vector<pcodell_t*> pending{value};
    while (!pending.empty()) {
        pcodell_t* n = pending.back();
        pending.pop_back();
        while (n != nullptr && n->opcode == I_RIGHT) n = n->right;
        // An I_RIGHT was already followed to its second operand, which supplies its value.
        // Conditionals of sizes 1 to 4 stop the walk and keep their opcode.
        if (n == nullptr || n->opcode != I_CONDX) continue;
        n->opcode = I_COND;
        // I_CONDX(condition, I_LEFT(I_CONDSEP(if_true, I_RIGHT(label, if_false)), label))
        pcodell_t* sep = n->right->left;
        pending.push_back(sep->left);
        pending.push_back(sep->right->right);
    }
    return value;
}

pcodell_t* ll_logical_not(pcodell_t* operand, int32_t line, const char* file) {
    return make(I_LNOT, operand, nullptr, line, file);
}

// Neither this nor ll_logical_and folds constant operands, unlike the bitwise and comparison
// builders.
pcodell_t* ll_logical_or(pcodell_t* left, pcodell_t* right, symbol* label, int32_t line, const char* file) {
    pcodell_t* n = make(I_LOR, left, right, line, file);
    n->data.logic.label = label;
    return n;
}

pcodell_t* ll_logical_and(pcodell_t* left, pcodell_t* right, symbol* label, int32_t line, const char* file) {
    pcodell_t* n = make(I_LAND, left, right, line, file);
    n->data.logic.label = label;
    return n;
}

// Whatever is neither integer nor pointer is tested as a float, so the caller must pass a scalar.
pcodell_t* ll_test(pcodell_t* operand, int32_t line, const char* file) {
    const type* t = operand->type;
    int32_t opcode = is_basic_integer(t) || is_pointer(t) ? I_TST8 + sized_index(ll_sizeof_type(t)) : I_TSTF;
    return make(opcode, operand, nullptr, line, file);
}

pcodell_t* ll_left(pcodell_t* first, pcodell_t* second, int32_t line, const char* file) {
    return make(I_LEFT, first, second, line, file);
}

pcodell_t* ll_right(pcodell_t* first, pcodell_t* second, int32_t line, const char* file) {
    return make(I_RIGHT, first, second, line, file);
}

// The width comes from the left operand, so when an integer is added to a pointer, the pointer
// must stand on the left. Two constants are folded first, pointers included, and wrap at the left
// type's size.
pcodell_t* ll_add(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) return fold_arith(OP_ADD, left, right, line, file);
    bool arithmetic = is_basic_arithmetic(left->type) && is_basic_arithmetic(right->type);
    if (arithmetic && !is_basic_integer(left->type)) return make(I_ADDF, left, right, line, file);
    // Pointers are 2 or 3 bytes wide, so a 4-byte left operand outside plain arithmetic cannot be
    // a valid address.
    FRONT_CHECK(arithmetic || type_size(left) != 4);
    return cop_node(I_cop8, B_ADD, left, right, line, file);
}

pcodell_t* ll_sub(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) return fold_arith(OP_SUB, left, right, line, file);
    bool arithmetic = is_basic_arithmetic(left->type) && is_basic_arithmetic(right->type);
    if (arithmetic && !is_basic_integer(left->type)) return make(I_SUBF, left, right, line, file);
    FRONT_CHECK(arithmetic || type_size(left) != 4);
    // Subtraction has its own sized opcodes and does not go through cop_node; one opcode serves
    // both signs.
    return make(seven_family(I_SUB8, SUB_OFF, type_size(left)), left, right, line, file);
}

// Only the left type is examined, for the float test as well as for size and sign, so both
// operands need the same type by now.
pcodell_t* ll_mul(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) return fold_arith(OP_MUL, left, right, line, file);
    if (!is_basic_integer(left->type)) return make(I_MULF, left, right, line, file);
    int off = is_basic_signed(left->type) ? MULS_OFF : MULU_OFF;
    return make(seven_family(I_SUB8, off, type_size(left)), left, right, line, file);
}

namespace {

// Common to division and remainder. The fold and the operator differ in where they look: a
// constant remainder takes its size and sign from the left constant's kind, a constant quotient
// from the types, and the operator node from the left type.
pcodell_t* divide(bool remainder, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) {
        if (is_basic_float(left->type)) {
            FRONT_CHECK(!remainder);
            float r = bits_float(word(left)) / bits_float(word(right));
            pcodell_t* n = folded(left, float_bits(r), line, file);
            consume(left, right);
            return n;
        }
        int32_t size = remainder ? nbits_in_type(left->data.expr.cnst.value.type) / 8 : type_size(left);
        if (zero_divisor(right, size)) {
            // Control then falls through to the operator nodes below. The operands have not been
            // freed and become the children of that node.
            post_error(1104);
        } else {
            bool is_signed;
            if (remainder) {
                int32_t kind = left->data.expr.cnst.value.type;
                FRONT_CHECK(kind >= CNST_S8 && kind <= CNST_U32);
                is_signed = kind == CNST_S8 || kind == CNST_S16 || kind == CNST_S24 || kind == CNST_S32;
                // Unsigned 24-bit remainders are taken of the whole words.
                if (kind == CNST_U24) size = 4;
            } else {
                is_signed = is_basic_signed(left->type) || is_basic_signed(right->type);
                if (!is_signed && size == 3) size = 4;
            }
            uint32_t r = fold_divide(word(left), word(right), size, is_signed, remainder);
            // Unsigned 24-bit operands raised size to 4 above, so the left type is asked again and
            // a 3-byte result is cut back to 24 bits.
            uint32_t stored = store_at_size(word(left), r, size == 4 && type_size(left) == 3 ? 3 : size);
            pcodell_t* n = folded(left, stored, line, file);
            consume(left, right);
            return n;
        }
    }
    if (!remainder && !is_basic_integer(left->type)) return make(I_DIVF, left, right, line, file);
    bool s = is_basic_signed(left->type);
    int off = remainder ? (s ? MODS_OFF : MODU_OFF) : (s ? DIVS_OFF : DIVU_OFF);
    return make(seven_family(I_SUB8, off, type_size(left)), left, right, line, file);
}

pcodell_t* shift(bool to_left, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) {
        FRONT_CHECK(!is_basic_float(left->type));
        FRONT_CHECK(type_size(right) == 1);
        int32_t size = type_size(left);
        // Taking the count modulo 32 keeps the host shift defined, since shifting a 32-bit word by
        // 32 or more is not: a count of 33 shifts by 1.
        uint32_t count = get_unsigned_constant_value(right->data.expr.cnst.value) % 32;
        // Read as unsigned, so a right shift fills with zeros even for a signed type: the int
        // 0xFFF8 shifted by 1 gives 0x7FFC.
        uint32_t value = static_cast<uint32_t>(value_at_size(word(left), size, false));
        uint32_t r = to_left ? value << count : value >> count;
        pcodell_t* n = folded(left, store_at_size(word(left), r, size), line, file);
        consume(left, right);
        return n;
    }
    int32_t base = to_left ? I_SHL8 : I_SHR8;
    return make(base + sized_index(type_size(left)), left, right, line, file);
}

pcodell_t* bitwise(int32_t cop, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) {
        uint32_t a = word(left);
        uint32_t b = word(right);
        uint32_t r = cop == B_AND ? a & b : cop == B_OR ? a | b : a ^ b;
        int32_t size = type_size(left);
        // One- and two-byte results replace just the low part of the left word; wider ones take
        // the whole combined word.
        uint32_t stored = size <= 2 ? store_at_size(a, r, size) : r;
        pcodell_t* n = folded(left, stored, line, file);
        consume(left, right);
        return n;
    }
    return cop_node(I_cop8, cop, left, right, line, file);
}

// Here which is 1 for less than and 2 for greater than, as in compare_values. Constants of pointer
// type are left as an operator, which is then unsigned and as wide as the left operand.
pcodell_t* ordering(int which, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    bool arithmetic = is_basic_arithmetic(left->type) && is_basic_arithmetic(right->type);
    if (both_constant(left, right) && arithmetic) return fold_compare(which, left, right, line, file);
    if (arithmetic && !is_basic_integer(left->type)) return make(which == 1 ? I_LTF : I_GTF, left, right, line, file);
    int i = sized_index(type_size(left));
    int32_t s = which == 1 ? I_LT8S : I_GT8S;
    int32_t u = which == 1 ? I_LT8U : I_GT8U;
    return make(signed_pick(left, s, u) + i, left, right, line, file);
}

}  // namespace

pcodell_t* ll_div(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return divide(false, left, right, line, file);
}

pcodell_t* ll_mod(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return divide(true, left, right, line, file);
}

pcodell_t* ll_shift_left(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return shift(true, left, right, line, file);
}

pcodell_t* ll_shift_right(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return shift(false, left, right, line, file);
}

pcodell_t* ll_bitwise_and(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return bitwise(B_AND, left, right, line, file);
}

pcodell_t* ll_bitwise_or(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return bitwise(B_OR, left, right, line, file);
}

pcodell_t* ll_bitwise_xor(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return bitwise(B_XOR, left, right, line, file);
}

// A constant is complemented in its own node and returned, so no operand is freed: the 16-bit
// 0x00FF becomes 0xFF00. The width comes from the type, and for one or two bytes the upper part of
// the word is kept.
pcodell_t* ll_bitwise_not(pcodell_t* operand, int32_t line, const char* file) {
    int32_t size = type_size(operand);
    if (is_pcodell_constant(operand)) {
        uint32_t w = word(operand);
        operand->data.expr.cnst.value.value.int32 = store_at_size(w, ~w, size);
        return operand;
    }
    return make(I_COM8 + sized_index(size), operand, nullptr, line, file);
}

pcodell_t* ll_less_than(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return ordering(1, left, right, line, file);
}

pcodell_t* ll_greater_than(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    return ordering(2, left, right, line, file);
}

// Unlike ordering, this folds constants of any type, pointers included, which are then compared as
// unsigned values.
pcodell_t* ll_equal(pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    if (both_constant(left, right)) return fold_compare(0, left, right, line, file);
    if (is_basic_float(left->type)) return make(I_EQF, left, right, line, file);
    return make(I_EQ8 + sized_index(type_size(left)), left, right, line, file);
}

namespace {

// Separates pointers and integers, which have sized opcodes, from the targets that take the float
// form in the assigning operators.
bool scalar_not_float(const pcodell_t* target) {
    return is_type_scalar(target->type) && !is_basic_float(target->type);
}

}  // namespace

// The assigning builders do not fold, because the target is an object to be changed. Its type
// alone decides the opcode, so the value must already have been converted to suit it.
pcodell_t* ll_add_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    if (!scalar_not_float(target)) return make(I_ADDFA, target, value, line, file);
    return cop_node(I_cop8A, B_ADD, target, value, line, file);
}

pcodell_t* ll_sub_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    if (!scalar_not_float(target)) return make(I_SUBFA, target, value, line, file);
    return make(seven_family(I_SUB8A, SUB_OFF, type_size(target)), target, value, line, file);
}

pcodell_t* ll_mul_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    if (!scalar_not_float(target)) return make(I_MULFA, target, value, line, file);
    int off = is_basic_signed(target->type) ? MULS_OFF : MULU_OFF;
    return make(seven_family(I_SUB8A, off, type_size(target)), target, value, line, file);
}

pcodell_t* ll_div_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    if (!scalar_not_float(target)) return make(I_DIVFA, target, value, line, file);
    int off = is_basic_signed(target->type) ? DIVS_OFF : DIVU_OFF;
    return make(seven_family(I_SUB8A, off, type_size(target)), target, value, line, file);
}

// There is no float form of the remainder, so the float test of its neighbours is absent and the
// target must be 1 to 4 bytes wide.
pcodell_t* ll_mod_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    int off = is_basic_signed(target->type) ? MODS_OFF : MODU_OFF;
    return make(seven_family(I_SUB8A, off, type_size(target)), target, value, line, file);
}

pcodell_t* ll_shift_left_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    return make(I_SHL8A + sized_index(type_size(target)), target, value, line, file);
}

// A single opcode per size serves signed and unsigned targets, as in shift.
pcodell_t* ll_shift_right_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    return make(I_SHR8A + sized_index(type_size(target)), target, value, line, file);
}

pcodell_t* ll_and_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    return cop_node(I_cop8A, B_AND, target, value, line, file);
}

pcodell_t* ll_or_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    return cop_node(I_cop8A, B_OR, target, value, line, file);
}

pcodell_t* ll_xor_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file) {
    return cop_node(I_cop8A, B_XOR, target, value, line, file);
}

pcodell_t* ll_pre_increment(pcodell_t* operand, int32_t amount, int32_t line, const char* file) {
    return increment(I_PREINC8RAM, I_PREINC8ROM, operand, amount, line, file);
}

pcodell_t* ll_pre_decrement(pcodell_t* operand, int32_t amount, int32_t line, const char* file) {
    return increment(I_PREDEC8RAM, I_PREDEC8ROM, operand, amount, line, file);
}

pcodell_t* ll_post_increment(pcodell_t* operand, int32_t amount, int32_t line, const char* file) {
    return increment(I_PSTINC8RAM, I_PSTINC8ROM, operand, amount, line, file);
}

pcodell_t* ll_post_decrement(pcodell_t* operand, int32_t amount, int32_t line, const char* file) {
    return increment(I_PSTDEC8RAM, I_PSTDEC8ROM, operand, amount, line, file);
}

// Computes what a cast would yield without touching the node, so the tree can still be used as it
// was. On a false return, value has not been written.
bool ll_cast_integer_constant(const pcodell_t* e, const type* t, cnst& value) {
    FRONT_CHECK(e != nullptr && e->type != nullptr && t != nullptr);
    if (!is_pcodell_constant(e) || !is_basic_integer(e->type) || !is_basic_integer(t)) return false;
    // Called for its check alone: an integer type of an impossible size stops here.
    sized_index(ll_sizeof_type(e->type));
    return ll_convert_integer_constant(e->data.expr.cnst.value, t, value);
}

bool ll_convert_integer_constant(cnst constant, const type* t, cnst& value) {
    FRONT_CHECK(constant.type >= CNST_S8 && constant.type <= CNST_U32 && t != nullptr);
    if (!is_basic_integer(t)) return false;
    // The parameter is copied and the copy converted, after the type test, so a refusal leaves the
    // caller's value as it was.
    value = constant;
    do_convert_constant_type(&value, constant_kind(ll_sizeof_type(t), is_basic_signed(t)));
    return true;
}

// Works by class of source and target, with the special float cases first so that the later
// branches see integers and pointers only. The result is either e itself, retyped or converted, or
// a new node with e as its left child; the caller must therefore use the returned pointer and not
// free e separately.
pcodell_t* ll_cast(pcodell_t* e, const type* t, int32_t line, const char* file) {
    FRONT_CHECK(e != nullptr && e->type != nullptr && t != nullptr);
    cast_class from = classify(e->type);
    cast_class to = classify(t);
    int32_t ss = ll_sizeof_type(e->type);
    int32_t ts = ll_sizeof_type(t);
    bool constant = is_pcodell_constant(e);
    bool s_signed = is_basic_signed(e->type);

    // Both floating types are 4 bytes wide, so nothing needs converting; the node even keeps its
    // old type.
    if (from == CC_FLOAT && to == CC_FLOAT) return e;
    if (from == CC_POINTER && to == CC_FLOAT) {
        post_error(1514);
        return e;
    }
    if (from == CC_FLOAT) {
        // A float cannot become a pointer; unlike the opposite direction, this is a failed check
        // and not a reported error.
        FRONT_CHECK(to == CC_INTEGER);
        sized_index(ts);
        // Folded to the kind of t, sign included, as the run-time cast reads it.
        if (constant) return convert_constant(e, constant_kind(ts, is_basic_signed(t)), t);
        return cast_node(I_CFTO8 + sized_index(ts), e, t, line, file);
    }
    if (to == CC_FLOAT) {  // from an integer
        if (constant) return convert_constant(e, CNST_FLOAT, t);
        int i = sized_index(ss);
        // The integer-to-float opcodes alternate signed and unsigned for each size, so a signed
        // int lies 2 * 1 past I_C8STOF, at I_C16STOF.
        return cast_node((s_signed ? I_C8STOF : I_C8UTOF) + 2 * i, e, t, line, file);
    }
    sized_index(ss);
    sized_index(ts);
    if (from == CC_INTEGER && to == CC_INTEGER) {
        if (constant) return convert_constant(e, constant_kind(ts, is_basic_signed(t)), t);
        // Equal sizes differ at most in sign, so no conversion is needed at run time and a new
        // type is enough. Constants were dealt with before this, since their kind has to change
        // too.
        if (ss == ts) {
            retype(e, t);
            return e;
        }
        // The source's sign chooses how to widen: a signed char to long uses I_C8TO32S even if the
        // target is unsigned.
        return cast_node(resize_opcode(ss, ts, s_signed), e, t, line, file);
    }
    if (from == CC_POINTER && to == CC_POINTER) {
        if (ss == ts) {
            retype(e, t);
            return e;
        }
        if (ts != 2 && ts != 3) post_error(100, "invalid pointer size detected");
        // A far constant cast to a near pointer loses its top byte, so 0x123456 becomes 0x3456;
        // the other way round, the address is extended with zeros.
        if (constant) return convert_constant(e, ts == 2 ? CNST_U16 : CNST_U24, t);
        return cast_node(ts == 2 ? I_C24TO16 : I_C16TO24U, e, t, line, file);
    }
    if (from == CC_POINTER) {  // to an integer
        FRONT_CHECK(ss == 2 || ss == 3);
        if (constant) {
            // A constant address is read unsigned at its own size and then
            // takes t's kind, sign included, as the run-time cast reads it.
            do_convert_constant_type(&e->data.expr.cnst.value, constant_kind(ss, false));
            return convert_constant(e, constant_kind(ts, is_basic_signed(t)), t);
        }
        if (ss == ts) {
            retype(e, t);
            return e;
        }
        return cast_node(resize_opcode(ss, ts, false), e, t, line, file);
    }
    // An integer to a pointer.
    FRONT_CHECK(ts == 2 || ts == 3);
    // Tested before the constant case, so an integer constant of the pointer's size keeps its kind
    // and opcode and only changes type.
    if (ss == ts) {
        retype(e, t);
        return e;
    }
    if (constant) return convert_constant(e, ts == 2 ? CNST_U16 : CNST_U24, t);
    return cast_node(resize_opcode(ss, ts, false), e, t, line, file);
}

// ---------------------------------------------------------------------------
// Constants and types

namespace {

// Unlike ll_constant, this also gives the node a type matching its kind, so the result can serve
// as an operand at once.
pcodell_t* typed_constant(int32_t kind, uint32_t value, int32_t line, const char* file) {
    pcodell_t* n = ll_constant(kind, value, line, file);
    n->type = ll_get_constant_type(kind);
    return n;
}

}  // namespace

// The largest value of each kind is passed on to the next one: 254 is still an unsigned char, but
// 255 becomes a 16-bit constant and 65535 a 24-bit one.
pcodell_t* ll_new_unsigned_const(uint32_t value, int32_t line, const char* file) {
    if (value <= 254) return typed_constant(CNST_U8, value & 0xFF, line, file);
    if (value <= 65534) return typed_constant(CNST_U16, value & 0xFFFF, line, file);
    if (value <= 16777214) return typed_constant(CNST_U24, value, line, file);
    return typed_constant(CNST_U32, value, line, file);
}

// Both ends of each range are drawn in by one, so 127 and -128 become 16-bit constants.
pcodell_t* ll_new_signed_const(int32_t value, int32_t line, const char* file) {
    uint32_t w = static_cast<uint32_t>(value);
    if (value >= -127 && value <= 126) return typed_constant(CNST_S8, w & 0xFF, line, file);
    if (value >= -32767 && value <= 32766) return typed_constant(CNST_S16, w & 0xFFFF, line, file);
    // The word is stored whole, with its sign in the top byte: -40000 is kept as 0xFFFF63C0,
    // whereas the two smaller kinds are masked to their width.
    if (value >= -8388607 && value <= 8388606) return typed_constant(CNST_S24, w, line, file);
    return typed_constant(CNST_S32, w, line, file);
}

pcodell_t* ll_new_float_const(uint32_t bits, int32_t line, const char* file) {
    return typed_constant(CNST_FLOAT, bits, line, file);
}

cnst ll_get_constant_value(const pcodell_t* node) {
    FRONT_CHECK(is_pcodell_constant(node));
    return node->data.expr.cnst.value;
}

type* ll_get_constant_type(int32_t kind) {
    FRONT_CHECK(kind >= CNST_S8 && kind <= CNST_FLOAT);
    type* t = type_create();
    t->type = BASIC_TYPE;
    // Indexed by kind, so the rows must follow the numbering of the kinds. The 24-bit integers are
    // the ones with both BF_SHORT and BF_LONG set, which ll_sizeof_type relies on.
    static const struct {
        int32_t base;
        uint8_t flags;
    } kinds[] = {
        {BT_CHAR, BF_SIGNED}, {BT_CHAR, 0}, {BT_INT, BF_SHORT | BF_SIGNED}, {BT_INT, BF_SHORT},
        {BT_INT, BF_SHORT | BF_LONG | BF_SIGNED}, {BT_INT, BF_SHORT | BF_LONG}, {BT_INT, BF_LONG | BF_SIGNED},
        {BT_INT, BF_LONG}, {BT_FLOAT, 0},
    };
    t->data.basic.base = kinds[kind].base;
    t->data.basic.flags = kinds[kind].flags;
    return t;
}

// The size that the opcode choices in the builders rest on. It recurses only through array
// elements, so a pointer to an incomplete structure can still be measured.
int32_t ll_sizeof_type(const type* t) {
    FRONT_CHECK(t != nullptr);
    switch (t->type) {
    case BASIC_TYPE:
        switch (t->data.basic.base) {
        case BT_VOID: return 0;
        case BT_CHAR: return 1;
        case BT_INT: {
            uint8_t f = t->data.basic.flags;
            // Must come before the test for BF_LONG alone, or a 24-bit integer would count as 4
            // bytes.
            if ((f & BF_SHORT) && (f & BF_LONG)) return 3;
            if (f & BF_LONG) return 4;
            return 2;
        }
        case BT_FLOAT:
        case BT_DOUBLE: return 4;
        default: _assert("valid basic type", __FILE__, __LINE__);
        }
    case SUE_TYPE:
        // The size is read from the tag's type and not from this node, so the tag must already
        // have a type attached.
        FRONT_CHECK(t->data.sue.tag != nullptr && t->data.sue.tag->type != nullptr);
        return static_cast<int32_t>(t->data.sue.tag->type->size);
    case POINTER_TYPE: {
        const type* pointee = t->next;
        FRONT_CHECK(pointee != nullptr);
        // A pointer's width depends on where its target lives, not on where the pointer is stored.
        // A target in ROM must have a range, as that decides between 2 and 3 bytes.
        if (pointee->location == RAM_LOC) return 2;
        FRONT_CHECK(pointee->location == ROM_LOC && pointee->range != NO_RANGE);
        return pointee->range == NEAR_RANGE ? 2 : 3;
    }
    case ARRAY_TYPE: {
        // An array of unknown length counts as one element: an int array with count 0 measures 2
        // bytes, with count 5 it measures 10.
        uint32_t count = t->data.array.count == 0 ? 1 : t->data.array.count;
        return static_cast<int32_t>(count * static_cast<uint32_t>(ll_sizeof_type(t->next)));
    }
    // Measures the function's address and not its code; any range but NEAR_RANGE gives 3 bytes.
    case FUNCTION_TYPE: return t->range == NEAR_RANGE ? 2 : 3;
    default: _assert("valid type kind", __FILE__, __LINE__);
    }
}

int32_t ll_get_frame_pointer_size() { return stack_multi_bank_flag ? 2 : 1; }

// Accepts null and returns null for any node other than a ROM identifier. The symbol's type is not
// examined, so a caller that needs a function must check that itself.
symbol* ll_get_function_sym(const pcodell_t* node) {
    if (node != nullptr && (node->opcode == I_IDROM16 || node->opcode == I_IDROM24)) return node->data.expr.var.sym;
    return nullptr;
}
