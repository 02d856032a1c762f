// Initializer layout: static byte images and run-time initialization.
#include <cstring>

#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/pooled_records.h"
#include "compiler/front/trn18.h"
#include "compiler/front/trnlayer.h"

namespace {

initializer_item* item(int32_t kind) {
    initializer_item* i = take_front_record<initializer_item>();
    i->kind = kind;
    return i;
}

// Callers pass a shifted word without trimming it, so the mask keeps the low eight bits: 0x1234 >>
// 4 would be stored as 0x23.
initializer_item* byte_item(uint32_t b) {
    initializer_item* i = item(VALUE_INITIALIZER);
    i->kind = VALUE_INITIALIZER;
    i->payload.byte = static_cast<intptr_t>(b & 0xFF);
    return i;
}

// The bytes a member opens in a structure's image: an ordinary member its
// size, a bit-field one byte when it starts one and none when it shares the
// byte before. A field of width 0 occupies no bits, so it opens no byte even
// where it would start one.
int32_t opened_bytes(const su_member* m) {
    if (!m->is_bitfield) return ll_sizeof_type(m->type);
    return m->bit_offset == 0 && m->bit_width != 0 ? 1 : 0;
}

struct out_list {
    initializer_item* head = nullptr;
    initializer_item* tail = nullptr;
    // Accepts a whole chain as well as a single record, since dispatch returns everything it made
    // for a nested object. The tail therefore moves on to the chain's last record, and a null
    // chain, as an empty object gives, adds nothing.
    void add(initializer_item* i) {
        if (i == nullptr) return;
        if (head == nullptr) head = i;
        else tail->next = i;
        tail = i;
        while (tail->next != nullptr) tail = tail->next;
    }
    // n cleared bytes as one record, however many there are.
    void zeros(int32_t n) {
        // A union whose first member fills it asks for zero bytes here and gets no record.
        if (n <= 0) return;
        initializer_item* z = item(ZERO_FILL_INITIALIZER);
        // In this kind of record payload.byte is a count, whereas in a VALUE_INITIALIZER it is the
        // byte itself. Code that reads the list must look at the kind first.
        z->payload.byte = n;
        add(z);
    }
};

// The bytes of an integer or float constant of `size` bytes, lowest first.
void add_constant_bytes(out_list& out, const cnst& c, int32_t size) {
    // A float constant keeps its raw 32-bit pattern. With size 2, the integer 0x1234 gives 0x34
    // and then 0x12. The shift is defined for sizes up to 4.
    uint32_t bits = c.value.int32;
    if (c.type != CNST_FLOAT && size < 4) bits = get_unsigned_constant_value(c);
    for (int32_t k = 0; k < size; ++k) out.add(byte_item(bits >> (8 * k)));
}

// Recursive descent over the flat item list, with the type deciding how many items each level
// consumes. With run_time false the result is a byte image (values, zero fills, address bytes) and
// target is null; with run_time true the results are expression items that write through target.
struct walker {
    initializer_item* in;  // the input, consumed from the front
    bool run_time;
    // Needed because a null result also comes from an object with nothing to emit. After a nested
    // dispatch, callers test this and return at once, leaving the input where it stopped.
    bool failed = false;
    int32_t line;
    const char* file;

    bool at_open() const { return in != nullptr && in->kind == OPEN_BRACE_INITIALIZER; }
    bool at_close() const { return in != nullptr && in->kind == CLOSE_BRACE_INITIALIZER; }
    // A stand-in item the walker made itself, which is not given back.
    const initializer_item* stand_in = nullptr;
    // Steps past the input item and gives its record back: the output's
    // items, made as the input is read, take the records again, so that a
    // large table's input and image are not both held at once.
    void take() {
        // The record may be handed out again by the next item call, so line, file and payload must
        // be read from it before this step.
        if (in == nullptr) return;
        initializer_item* taken = in;
        in = in->next;
        if (taken != stand_in) give_front_record(taken);
    }
    void close_level() {
        if (!at_close()) {
            // Items beyond what the type could hold are reported once and skipped, so that the
            // enclosing level resumes just after a closing brace.
            post_error(1218);
            while (in != nullptr && !at_close()) take();
        }
        FRONT_CHECK(in != nullptr);
        take();
    }

    // Clears count bytes from address at run time. The I_INITX node carries a single zero-fill
    // record, so a large remainder costs one statement instead of one assignment per element.
    initializer_item* run_time_fill(pcodell_t* address, int32_t count) {
        pcodell_t* n = pcodell_create(I_INITX, address, nullptr, line, file);
        out_list bytes;
        bytes.zeros(count);
        n->data.init = bytes.head;
        initializer_item* e = item(EXPRESSION_INITIALIZER);
        e->kind = EXPRESSION_INITIALIZER;
        e->payload.tree = n;
        return e;
    }

    initializer_item* expression(pcodell_t* tree) {
        initializer_item* e = item(EXPRESSION_INITIALIZER);
        e->kind = EXPRESSION_INITIALIZER;
        e->payload.tree = tree;
        return e;
    }

    initializer_item* dispatch(const type* t, pcodell_t* target);
    initializer_item* scalar(const type* t, pcodell_t* target);
    initializer_item* structure(const type* t, pcodell_t* target);
    initializer_item* union_(const type* t, pcodell_t* target);
    initializer_item* array(type* t, pcodell_t* target);
};

// Accepts an identifier, a member access, or such an address plus or minus constants. For example,
// tbl + 2 and 2 + tbl pass but 2 - tbl does not. Members are accepted without looking beneath
// them; resolve_address judges those.
bool is_address_expression(const pcodell_t* n) {
    if (n == nullptr) return false;
    if (isPcodellIdentifier(n)) return true;
    if ((n->opcode == I_cop16 || n->opcode == I_cop24) && n->data.expr.cop == B_ADD)
        return (is_pcodell_constant(n->left) && is_address_expression(n->right)) ||
               (is_pcodell_constant(n->right) && is_address_expression(n->left));
    if (n->opcode == I_SUB16 || n->opcode == I_SUB24) return is_pcodell_constant(n->right) && is_address_expression(n->left);
    return isPcodellMember(n);
}

// Reduces an address to a symbol and a displacement, which is added to offset, so the caller
// starts offset at 0. The tree must have passed is_address_expression first. A member at offset 1
// under an indirection of (t + 6) yields t with offset 7.
symbol* resolve_address(const pcodell_t* n, int32_t& offset) {
    if (isPcodellIdentifier(n)) return n->data.expr.var.sym;
    if (n->opcode == I_cop16 || n->opcode == I_cop24) {
        FRONT_CHECK(n->data.expr.cop == B_ADD);
        bool left_const = is_pcodell_constant(n->left);
        offset += get_signed_constant_value(ll_get_constant_value(left_const ? n->left : n->right));
        return resolve_address(left_const ? n->right : n->left, offset);
    }
    if (n->opcode == I_SUB16 || n->opcode == I_SUB24) {
        offset -= get_signed_constant_value(ll_get_constant_value(n->right));
        return resolve_address(n->left, offset);
    }
    FRONT_CHECK(isPcodellMember(n));
    const pcodell_t* under = n->left;
    // The node under the member is stepped over, and the walk continues from its left operand.
    // Other shapes post an error, add no member offset, and still go on to find a symbol.
    if (isPcodellIndirection(under) || (under->left && isPcodellIdentifier(under->left))) {
        offset += n->data.expr.member.offset;
    } else {
        post_error(1219);
    }
    return resolve_address(under->left, offset);
}

initializer_item* walker::dispatch(const type* t, pcodell_t* target) {
    if (t->type == SUE_TYPE) {
        switch (t->data.sue.tag->kind) {
        case STRUCT_TAG: return structure(t, target);
        case UNION_TAG: return union_(t, target);
        default: return scalar(trn_enum_int(t), target);
        }
    }
    // The const is dropped because array writes the element count into the type when none was
    // given.
    if (t->type == ARRAY_TYPE) return array(const_cast<type*>(t), target);
    FRONT_CHECK(is_type_scalar(t));
    return scalar(t, target);
}

initializer_item* walker::scalar(const type* t, pcodell_t* target) {
    // A scalar may have its own braces, as in int x = {5}.
    bool braced = at_open();
    if (braced) take();
    FRONT_CHECK(in != nullptr && (in->kind == EXPRESSION_INITIALIZER || in->kind == CONSTANT_INITIALIZER));
    // An integer constant for an integer converts without a word: the
    // checks below pass it with nothing to report.
    cnst c;
    bool folded = false;
    if (in->kind == CONSTANT_INITIALIZER) {
        folded = !run_time && ll_convert_integer_constant(in->payload.constant, t, c);
        // Any other use wants the constant's node, made as the parse made it.
        if (!folded) {
            const cnst written = in->payload.constant;
            in->kind = EXPRESSION_INITIALIZER;
            in->payload.tree = trnConstant(written.type, written.value.int32, in->line, in->file);
        }
    }
    // With a folded constant there is no tree: v is null and c holds the converted value, so the
    // code below must test folded before it touches v.
    pcodell_t* v = folded ? nullptr : in->payload.tree;
    if (!folded) folded = !run_time && ll_cast_integer_constant(v, t, c);
    if (!folded) {
        // Both tests run silently first, and the value is refused only when neither accepts it. If
        // a cast alone would do, ll_can_cast is asked again with its flag set, just for the
        // diagnostic.
        bool castable = ll_can_cast(v->type, t, 0);
        bool assignable = trn_can_assign(t, v, 0);
        if (!assignable && castable) ll_can_cast(v->type, t, 1);
        if (!assignable && !castable) {
            post_error(1131);
            failed = true;
            return nullptr;
        }
    }
    out_list out;
    if (run_time) {
        out.add(expression(trnAssign(target, v, 0, in->line, in->file)));
    } else {
        int32_t size = ll_sizeof_type(t);
        if (!folded) v = ll_cast(v, t, in->line, in->file);
        if (folded || is_pcodell_constant(v)) {
            if (!folded) c = ll_get_constant_value(v);
            add_constant_bytes(out, c, size);
        } else {
            // The cast above may have wrapped the address, and is_address_expression does not
            // recognize cast nodes.
            const pcodell_t* stripped = v;
            while (stripped != nullptr && is_opcode_cast(stripped->opcode)) stripped = stripped->left;
            if (!is_address_expression(stripped)) {
                post_error(1214);
                failed = true;
                return nullptr;
            }
            int32_t offset = 0;
            symbol* s = resolve_address(stripped, offset);
            // An address narrower than its object is widened with zeros: a 2-byte address in a
            // 4-byte object gives byte_index 0 and 1, then two zero bytes.
            int32_t asize = stripped->type ? ll_sizeof_type(stripped->type) : size;
            for (int32_t k = 0; k < size; ++k) {
                if (k < asize) {
                    initializer_item* a = item(ADDRESS_INITIALIZER);
                    a->kind = ADDRESS_INITIALIZER;
                    a->payload.sym = s;
                    a->offset = offset;
                    a->byte_index = k;
                    out.add(a);
                } else {
                    out.add(byte_item(0));
                }
            }
        }
    }
    take();
    if (braced) close_level();
    return out.head;
}

initializer_item* walker::structure(const type* t, pcodell_t* target) {
    const sue_def* def = t->data.sue.tag->type;
    FRONT_CHECK(def != nullptr && def->kind == STRUCT_TAG && def->su.parent == nullptr);
    bool braced = at_open();
    if (braced) {
        // An unbraced structure value is assigned whole. Any other unbraced input is shared with
        // the enclosing level: the members take the items they need and leave the rest for what
        // follows.
        take();
    } else if (run_time && in && in->kind == EXPRESSION_INITIALIZER && trn_is_su(in->payload.tree->type)) {
        out_list out;
        out.add(expression(trnAssign(target, in->payload.tree, 0, in->line, in->file)));
        take();
        return out.head;
    }
    out_list out;
    const su_member* m = def->su.members;
    for (; m != nullptr && in != nullptr && !at_close(); m = m->next) {
        // An unnamed bit-field consumes no input item, but the byte it opens still has to appear
        // in the image or later members would shift down.
        if (m->is_bitfield && m->name == nullptr) {
            if (!run_time && opened_bytes(m) != 0) out.add(byte_item(0));
            continue;
        }
        // Each access gets its own copy of the target tree, since target is used again for the
        // next member.
        pcodell_t* mt = run_time ? trnMemberAccess(pcodell_copy(target), m->name, 1, line, file) : nullptr;
        initializer_item* got = dispatch(m->type, mt);
        if (failed) return nullptr;
        if (!run_time && m->is_bitfield) {
            FRONT_CHECK(got != nullptr && got->kind == VALUE_INITIALIZER && got->next == nullptr);
            // The value is cut to the field's width and moved into place: 9 in a 3-bit field at
            // bit 2 becomes 1, then 4.
            uint32_t bits = (static_cast<uint32_t>(got->payload.byte) & ((1u << m->bit_width) - 1u)) << m->bit_offset;
            if (opened_bytes(m) != 0) {
                got->payload.byte = static_cast<intptr_t>(bits & 0xFF);
                out.add(got);
            } else if (m->bit_width == 0) {
                // A field of width 0 uses up its value but has no bits to store, so the record
                // goes back.
                give_front_record(got);
            } else {
                // The field joins the byte its predecessor opened, which must still be the last
                // record. With 5 in bits 0 to 2 and 2 in bits 3 to 4, the byte becomes 5 | 16 =
                // 21. The merged record is not in the list, so it is given back.
                FRONT_CHECK(out.tail != nullptr && out.tail->kind == VALUE_INITIALIZER);
                out.tail->payload.byte |= static_cast<intptr_t>(bits & 0xFF);
                give_front_record(got);
            }
        } else {
            out.add(got);
        }
    }
    if (braced) close_level();
    // Members left without a value are cleared.
    if (!run_time) {
        // Remaining bit-fields in a byte already opened add nothing, as their bits there are
        // already zero.
        for (; m != nullptr; m = m->next) out.zeros(opened_bytes(m));
    } else {
        // Bit-fields next in line may share a byte with fields just assigned, so each is cleared
        // by its own assignment; a block fill would wipe its neighbours.
        for (; m != nullptr && m->is_bitfield; m = m->next) {
            if (m->name == nullptr) continue;
            // The zero passes through dispatch as if it had been written in the source. It lives
            // on the stack, so stand_in must name it while dispatch runs, or take would give a
            // local back as a front record.
            initializer_item zero{};
            zero.kind = EXPRESSION_INITIALIZER;
            zero.payload.tree = trnConstant(CNST_U8, 0, line, file);
            initializer_item* saved = in;
            in = &zero;
            stand_in = &zero;
            out.add(dispatch(m->type, trnMemberAccess(pcodell_copy(target), m->name, 1, line, file)));
            stand_in = nullptr;
            in = saved;
        }
        if (m != nullptr) {
            int32_t count = 0;
            // One fill covers everything from this member to the end. A 2-byte member, a 1-byte
            // member and two bit-fields sharing a byte make 2 + 1 + 1 = 4.
            for (const su_member* r = m; r != nullptr; r = r->next) count += opened_bytes(r);
            pcodell_t* addr = trnReference(trnMemberAccess(pcodell_copy(target), m->name, 1, line, file), line, file);
            out.add(run_time_fill(addr, count));
        }
    }
    return out.head;
}

initializer_item* walker::union_(const type* t, pcodell_t* target) {
    const sue_def* def = t->data.sue.tag->type;
    FRONT_CHECK(def != nullptr && def->kind == UNION_TAG);
    if (run_time && in && in->kind == EXPRESSION_INITIALIZER && trn_is_su(in->payload.tree->type)) {
        out_list out;
        out.add(expression(trnAssign(target, in->payload.tree, 0, in->line, in->file)));
        take();
        return out.head;
    }
    const type* first = def->su.first_member_type;
    FRONT_CHECK(first != nullptr);
    if (run_time) {
        // The value goes to the first member: a member access has the
        // member's width, where the union's own node keeps the union's.
        const su_member* m = def->su.first_member;
        if (m != nullptr && m->name != nullptr) {
            target = trnMemberAccess(pcodell_copy(target), m->name, 1, line, file);
        } else {
            // The node and its type are both copied, so giving the node the first member's type
            // leaves the union's own type unchanged.
            target = pcodell_copy(target);
            target->type = type_copy(first);
        }
    }
    bool braced = at_open();
    if (braced) take();
    out_list out;
    out.add(dispatch(first, target));
    if (failed) return nullptr;
    if (braced) close_level();
    // The image must cover the whole union: a 1-byte first member in a 4-byte union is followed by
    // 3 zero bytes.
    if (!run_time) out.zeros(static_cast<int32_t>(def->size) - ll_sizeof_type(first));
    return out.head;
}

initializer_item* walker::array(type* t, pcodell_t* target) {
    int32_t e = ll_sizeof_type(t->next);
    // A string literal appears as an identifier whose symbol carries string_bytes.
    auto is_string = [](const initializer_item* i) {
        return i != nullptr && i->kind == EXPRESSION_INITIALIZER && isPcodellIdentifier(i->payload.tree) &&
               i->payload.tree->data.expr.var.sym->string_bytes != nullptr;
    };
    // For a braced literal such as {"abc"}, the closing brace is unlinked and the opening one
    // passed, so the case below sees a bare literal.
    if (e == 1 && at_open() && is_string(in->next) && in->next->next && in->next->next->kind == CLOSE_BRACE_INITIALIZER) {
        in->next->next = in->next->next->next;
        in = in->next;
    }
    if (e == 1 && is_string(in)) {
        symbol* s = in->payload.tree->data.expr.var.sym;
        // The characters are copied into the array, so this use no longer refers to the literal's
        // symbol.
        s->use_count--;
        // The terminator counts: "abc" needs 4, which becomes the size of an unsized array. An
        // array of 3 posts an error and still gets its three characters; an array of 6 gets them
        // and 3 zero bytes.
        uint32_t need = static_cast<uint32_t>(s->string_length) + 1;
        if (t->data.array.count == 0) t->data.array.count = need;
        else if (t->data.array.count < need) post_error(2073);
        out_list bytes;
        uint32_t length = static_cast<uint32_t>(s->string_length);
        for (uint32_t k = 0; k < t->data.array.count && k < length; ++k)
            bytes.add(byte_item(static_cast<uint8_t>(s->string_bytes[k])));
        if (t->data.array.count > length) bytes.zeros(static_cast<int32_t>(t->data.array.count - length));
        take();
        if (!run_time) return bytes.head;
        pcodell_t* n = pcodell_create(I_INITX, trnReference(target, line, file), nullptr, line, file);
        n->data.init = bytes.head;
        return expression(n);
    }
    bool braced = at_open();
    if (braced) take();
    out_list out;
    uint32_t done = 0;
    // A table of integers written as constants, the common large case, goes
    // element by element as scalar would take each.
    // Each converts to the element's kind, which the first one finds.
    const bool integers = !run_time && is_basic_integer(t->next);
    int32_t element_kind = -1;
    // A count of 0 means the size was not given, so elements are taken until the input or the
    // brace level ends. A sized array stops at its count, and close_level reports what is left
    // inside its braces.
    while (in != nullptr && !at_close() && (t->data.array.count == 0 || done < t->data.array.count)) {
        if (integers && in->kind == CONSTANT_INITIALIZER) {
            cnst c = in->payload.constant;
            // The first conversion records the resulting constant kind in element_kind, and later
            // elements convert straight to it without examining the type again.
            if (element_kind < 0) {
                ll_convert_integer_constant(in->payload.constant, t->next, c);
                element_kind = c.type;
            } else {
                do_convert_constant_type(&c, element_kind);
            }
            add_constant_bytes(out, c, e);
            take();
            ++done;
            continue;
        }
        pcodell_t* et = run_time ? trnIndex(pcodell_copy(target), ll_new_unsigned_const(done, line, file), line, file)
                                 : nullptr;
        out.add(dispatch(t->next, et));
        if (failed) return nullptr;
        ++done;
    }
    if (braced) close_level();
    // Must come before the remainder is worked out. An unsized array then has done equal to its
    // count and needs no fill.
    if (t->data.array.count == 0) t->data.array.count = done;
    if (done < t->data.array.count) {
        // With 3 of 10 two-byte elements given, 14 bytes remain to be cleared.
        int32_t rest = static_cast<int32_t>(t->data.array.count - done) * e;
        if (!run_time) {
            out.zeros(rest);
        } else {
            pcodell_t* first = trnIndex(pcodell_copy(target), ll_new_unsigned_const(done, line, file), line, file);
            out.add(run_time_fill(trnReference(first, line, file), rest));
        }
    }
    return out.head;
}

}  // namespace

// Returns 1 when a conversion exists and 0 when it does not, as for a structure. A nonzero
// implicit never changes the answer; it only makes conversions involving pointers post 2054, apart
// from char pointer to char pointer.
int ll_can_cast(const type* from, const type* to, int implicit) {
    bool fi = trn_is_integer(from), ti = trn_is_integer(to);
    bool fp = trn_is_pointer(from), tp = trn_is_pointer(to);
    bool ff = is_basic_float(from) != 0, tf = is_basic_float(to) != 0;
    if (fi && ti) return 1;
    if (fp && tp) {
        if (implicit && !(is_basic_type(from->next, BT_CHAR) && is_basic_type(to->next, BT_CHAR))) post_error(2054);
        return 1;
    }
    if ((fp && ti) || (fi && tp)) {
        if (implicit) post_error(2054);
        return 1;
    }
    // Integer to integer has already returned, so what passes here has a float on at least one
    // side and a number on both.
    if ((ff || fi) && (tf || ti) && (ff || tf)) return 1;
    return 0;
}

// Entry point for one variable. An OVERLAY or AUTO symbol gets its assignments appended to the
// returned list, while any other has its byte image stored in data.var.init. The list starts with
// a no-op, so the caller gets a valid statement even with no initializer or after an error.
stmt_node* ll_process_initializers(symbol* s, initializer_item* init) {
    stmt_node* list = stmtCreate(ll_nop_statement(s->line, s->file));
    if (init == nullptr) return list;
    type* t = s->data.var.type;
    bool run_time = s->data.var.sclass == OVERLAY || s->data.var.sclass == AUTO;
    // The values follow the walker's field order: input, run_time, failed, line, file. Reordering
    // those fields would break this.
    walker w{init, run_time, false, s->line, s->file};
    pcodell_t* target = run_time ? trnIdent(s->name, 1, 0, s->line, s->file) : nullptr;
    bool needs_brace = trn_is_su(t) && t->data.sue.tag->kind == STRUCT_TAG;
    if ((needs_brace || trn_is_array(t)) && !w.at_open()) {
        // Two unbraced forms are allowed: a string literal for an array, and a structure value
        // assigned whole to a run-time structure. Unions are not held to the brace rule.
        bool string_first = trn_is_array(t) && init->kind == EXPRESSION_INITIALIZER &&
                            isPcodellIdentifier(init->payload.tree) &&
                            init->payload.tree->data.expr.var.sym->string_bytes != nullptr;
        bool whole_struct = run_time && needs_brace && init->kind == EXPRESSION_INITIALIZER &&
                            trn_is_su(init->payload.tree->type);
        if (!string_first && !whole_struct) {
            post_error(1213);
            return list;
        }
    }
    initializer_item* out = w.dispatch(t, target);
    // After a failure nothing is stored or appended, so a partly built image never reaches the
    // symbol.
    if (w.failed) return list;
    if (w.in != nullptr) post_error(1218);
    if (run_time) {
        for (initializer_item* i = out; i != nullptr; i = i->next) {
            FRONT_CHECK(i->kind == EXPRESSION_INITIALIZER);
            // Statements keep the order of the items, so initializer expressions are evaluated in
            // the order they were consumed.
            list = stmtAppend(list, stmtCreate(i->payload.tree));
        }
    } else {
        s->data.var.init = out;
    }
    return list;
}

// Builds the image of the literal itself. The stored length sets the end, so zero bytes inside the
// string are kept, and an empty string still gets its terminator. A symbol without string bytes is
// left untouched and gives null.
initializer_item* ll_initialize_string_literal(symbol* s) {
    if (s->string_bytes == nullptr) return nullptr;
    out_list out;
    for (int32_t k = 0; k < s->string_length; ++k) out.add(byte_item(static_cast<uint8_t>(s->string_bytes[k])));
    out.add(byte_item(0));
    s->data.var.init = out.head;
    return out.head;
}
