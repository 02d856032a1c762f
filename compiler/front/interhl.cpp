/*
 * Builds, copies, frees and prints the tree the C parser makes of a unit, together with the type
 * lists and in-line assembly items that hang from it. The builder functions go through
 * new_pcodehl, which links the children, and then fill the payload words whose meaning depends on
 * the opcode. A payload word may own a string, a type list or another tree, so the copy and free
 * switches must agree on which opcodes own what. Declarations also feed a stack of typedef scopes,
 * which must be open before a typedef is declared and which lookup_typedef searches from the
 * inside out. Constant expressions in assembly operands are folded here to 32-bit values.
 */
#include "compiler/front/interhl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "compiler/front/cparse.h"
#include "compiler/front/front_support.h"
#include "compiler/front/pooled_records.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/type.h"

namespace {

// Nodes come from a pool of their own, whose memory goes back to the system
// with the tree: freed among the heap's other blocks, a large unit's tree
// left millions of small pieces for the allocator to merge, cold, at its
// next large request.
pcodehl* s_node() { return take_front_record<pcodehl>(); }
void s_release(pcodehl* node) { give_front_record(node); }

// Payload words are plain integers that may carry a pointer. Nothing records which it is: the
// opcode or item code alone tells, so the type named here must match what the builder stored.
template <class T>
T* word_ptr(intptr_t w) {
    return reinterpret_cast<T*>(w);
}

intptr_t ptr_word(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

// The name in the result is a fresh block for front_free, unlike the shared name a node points to.
// A null file becomes the empty text.
lineno_t getLineno(int32_t line, const char* file) { return lineno_t{line, front_strdup(file ? file : "")}; }

namespace {

// Every node names its file, and a unit names few: one kept copy of each
// name serves them all, where a copy on every node was a tenth of a large
// unit's tree and an allocation and a release on every node. Nearly every
// node names the file of the one before it, so that name is tried first.
const char* s_last_kept_file = nullptr;

// The set is made with plain new and never deleted, and rehashing does not move its strings. The
// pointers therefore stay good until the process ends, even after front_track_end has freed the
// front end's own blocks.
const char* s_look_up_node_file(const char* file) {
    static auto* names = new std::unordered_set<std::string>();
    if (file == nullptr) file = "";
    // The same text may arrive at another address, so the bytes are compared before the set is
    // searched.
    if (s_last_kept_file != nullptr && std::strcmp(s_last_kept_file, file) == 0) return s_last_kept_file;
    s_last_kept_file = names->insert(file).first->c_str();
    return s_last_kept_file;
}

// The kept copy itself, as the C parser passes, needs no look.
inline const char* s_keep_node_file(const char* file) {
    // Equal pointers are enough here, because a kept copy is never changed. Null or another
    // address goes to the slower look-up.
    return file != nullptr && file == s_last_kept_file ? file : s_look_up_node_file(file);
}

}  // namespace

// Gives callers the pointer that makes the quick test in s_keep_node_file succeed as long as the
// file stays the same.
const char* hl_kept_file(const char* file) { return s_keep_node_file(file); }

// The node takes over left and right, either of which may be null, but not file: it points at the
// shared kept copy, which hl_free_ast leaves alone. The payload is left to the caller.
pcodehl* new_pcodehl(int32_t code, pcodehl* left, pcodehl* right, int32_t line, const char* file) {
    pcodehl* n = s_node();
    n->opcode = code;
    n->left = left;
    n->right = right;
    n->line = line;
    n->file = s_keep_node_file(file);
    return n;
}

// The block comes zeroed, so the links are null and unused payload words are 0. The copy and free
// code relies on that for absent names and subtrees.
typenodehl* new_typenodehl(int32_t code) {
    typenodehl* t = static_cast<typenodehl*>(front_alloc(sizeof(typenodehl)));
    t->code = code;
    return t;
}

typehl* new_typehl() { return static_cast<typehl*>(front_alloc(sizeof(typehl))); }

namespace {

// The copy functions call each other in a circle: a type item may hold a tree (an array size), and
// a tree may hold a type list (a cast).
param_item* s_copy_params(const param_item* p);
enumerator_item* s_copy_enumerators(const enumerator_item* e);
pcodehl* s_copy_ast(const pcodehl* n);

// Items own their payload; a copy duplicates it so that lists can be freed
// independently.
typenodehl* s_copy_item(const typenodehl* item) {
    // The new item is not linked to anything; typehl_copy and typehl_append_copy append it and so
    // set its prev and next.
    typenodehl* c = new_typenodehl(item->code);
    switch (item->code) {
    case D_ARRAY: c->payload[0] = ptr_word(s_copy_ast(word_ptr<pcodehl>(item->payload[0]))); break;
    case D_FUNCTION:
        c->payload[0] = ptr_word(s_copy_params(word_ptr<param_item>(item->payload[0])));
        c->payload[1] = item->payload[1];
        break;
    case D_STRUCT:
    case D_UNION:
        // A null name stays 0, since front_strdup needs real text.
        c->payload[0] = item->payload[0] ? ptr_word(front_strdup(word_ptr<char>(item->payload[0]))) : 0;
        c->payload[1] = ptr_word(typehl_copy(word_ptr<typehl>(item->payload[1])));
        c->payload[2] = ptr_word(typehl_copy(word_ptr<typehl>(item->payload[2])));
        break;
    case D_ENUM:
        c->payload[0] = item->payload[0] ? ptr_word(front_strdup(word_ptr<char>(item->payload[0]))) : 0;
        c->payload[1] = ptr_word(s_copy_enumerators(word_ptr<enumerator_item>(item->payload[1])));
        break;
    case D_MEMBER:
        c->payload[0] = item->payload[0] ? ptr_word(front_strdup(word_ptr<char>(item->payload[0]))) : 0;
        c->payload[1] = ptr_word(typehl_copy(word_ptr<typehl>(item->payload[1])));
        c->payload[2] = ptr_word(s_copy_ast(word_ptr<pcodehl>(item->payload[2])));
        break;
    // Other codes are taken to hold plain values, so their words are copied as they are. A new
    // code that owns a block needs its own case here and in s_free_item_payload, or both lists
    // would point at the same block.
    default: std::memcpy(c->payload, item->payload, sizeof c->payload); break;
    }
    return c;
}

// The tail pointer keeps the order of the source list without a special case for the first item.
// The last next is null because the blocks come zeroed.
param_item* s_copy_params(const param_item* p) {
    param_item* head = nullptr;
    param_item** tail = &head;
    for (; p != nullptr; p = p->next) {
        param_item* c = static_cast<param_item*>(front_alloc(sizeof(param_item)));
        c->name = s_copy_ast(p->name);
        c->type = typehl_copy(p->type);
        c->is_ellipsis = p->is_ellipsis;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

enumerator_item* s_copy_enumerators(const enumerator_item* e) {
    enumerator_item* head = nullptr;
    enumerator_item** tail = &head;
    for (; e != nullptr; e = e->next) {
        enumerator_item* c = static_cast<enumerator_item*>(front_alloc(sizeof(enumerator_item)));
        // A missing name or value stays null in the copy; s_copy_ast handles a null value itself.
        c->name = e->name ? front_strdup(e->name) : nullptr;
        c->value = s_copy_ast(e->value);
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// Copies the operands of each item as well, so that hl_free_asm can free the original and the copy
// separately. An item without a mnemonic or without a label keeps the null.
hinst* s_copy_asm(const hinst* h) {
    hinst* head = nullptr;
    hinst** tail = &head;
    for (; h != nullptr; h = h->next) {
        hinst* c = static_cast<hinst*>(front_alloc(sizeof(hinst)));
        c->type = h->type;
        c->mnemonic = h->mnemonic ? front_strdup(h->mnemonic) : nullptr;
        c->label = h->label ? front_strdup(h->label) : nullptr;
        c->line = h->line;
        c->file = h->file ? front_strdup(h->file) : nullptr;
        // Each item starts a fresh operand chain; items and operands are linked by the same
        // tail-pointer scheme.
        asm_operand** otail = &c->operands;
        for (const asm_operand* o = h->operands; o != nullptr; o = o->next) {
            asm_operand* oc = static_cast<asm_operand*>(front_alloc(sizeof(asm_operand)));
            oc->symbol = o->symbol ? front_strdup(o->symbol) : nullptr;
            oc->value = o->value;
            *otail = oc;
            otail = &oc->next;
        }
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// Size expressions and widths inside type lists are subtrees; copying a list
// copies them.
pcodehl* s_copy_ast(const pcodehl* n) {
    if (n == nullptr) return nullptr;
    pcodehl* c = new_pcodehl(n->opcode, s_copy_ast(n->left), s_copy_ast(n->right), n->line, n->file);
    // All words are copied first, which is right for numbers and marks such as the constant kind.
    // The switch then replaces each word that owns memory with a duplicate; without it, freeing
    // one tree would leave the other with dangling pointers.
    std::memcpy(c->payload, n->payload, sizeof c->payload);
    switch (n->opcode) {
    case H_IDENT:
    case H_MEMBER:
    case H_LABEL:
    case H_FUNCT:
        if (n->payload[0]) c->payload[0] = ptr_word(front_strdup(word_ptr<char>(n->payload[0])));
        break;
    case H_STRING: {
        // The length comes from payload[1] and not from strlen, because a string literal may
        // contain NUL bytes. The extra byte of the zeroed block ends the text.
        size_t length = static_cast<size_t>(n->payload[1]);
        char* bytes = static_cast<char*>(front_alloc(length + 1));
        std::memcpy(bytes, word_ptr<char>(n->payload[0]), length);
        c->payload[0] = ptr_word(bytes);
        break;
    }
    case H_SIZEOFTYPE:
    case H_CAST: c->payload[0] = ptr_word(typehl_copy(word_ptr<typehl>(n->payload[0]))); break;
    case H_CSTMT:
        // payload[1] is the file of the closing brace, which compound_statement allocates for each
        // node.
        if (n->payload[1]) c->payload[1] = ptr_word(front_strdup(word_ptr<char>(n->payload[1])));
        break;
    case H_DECL:
        c->payload[0] = ptr_word(typehl_copy(word_ptr<typehl>(n->payload[0])));
        // s_make_decl sets only payload[0]; a null tree in payload[1] copies as null.
        c->payload[1] = ptr_word(s_copy_ast(word_ptr<pcodehl>(n->payload[1])));
        break;
    case H_ASM: c->payload[0] = ptr_word(s_copy_asm(word_ptr<hinst>(n->payload[0]))); break;
    case H_PRAGMA:
        // The pragma record's names stay with the original node.
        std::memset(c->payload, 0, sizeof c->payload);
        // With its payload cleared and its opcode a nop, the copy gives hl_free_ast nothing to
        // free, so the record is released once, with the original.
        c->opcode = H_NOP;
        break;
    default: break;
    }
    return c;
}

// The next pointer is read before the item is freed; the other list walks that free their items do
// the same.
void s_free_params(param_item* p) {
    while (p != nullptr) {
        param_item* next = p->next;
        hl_free_ast(p->name);
        hl_type_free(p->type);
        front_free(p);
        p = next;
    }
}

void s_free_enumerators(enumerator_item* e) {
    while (e != nullptr) {
        enumerator_item* next = e->next;
        front_free(e->name);
        hl_free_ast(e->value);
        front_free(e);
        e = next;
    }
}

// Counterpart of s_copy_item: a code that duplicates a block there must free it here. The item
// itself is left to typenodehl_free.
void s_free_item_payload(typenodehl* item) {
    switch (item->code) {
    case D_ARRAY: hl_free_ast(word_ptr<pcodehl>(item->payload[0])); break;
    case D_FUNCTION: s_free_params(word_ptr<param_item>(item->payload[0])); break;
    case D_STRUCT:
    case D_UNION:
        front_free(word_ptr<char>(item->payload[0]));
        hl_type_free(word_ptr<typehl>(item->payload[1]));
        hl_type_free(word_ptr<typehl>(item->payload[2]));
        break;
    case D_ENUM:
        front_free(word_ptr<char>(item->payload[0]));
        s_free_enumerators(word_ptr<enumerator_item>(item->payload[1]));
        break;
    case D_MEMBER:
        front_free(word_ptr<char>(item->payload[0]));
        hl_type_free(word_ptr<typehl>(item->payload[1]));
        hl_free_ast(word_ptr<pcodehl>(item->payload[2]));
        break;
    default: break;
    }
}

}  // namespace

// Null and empty stay distinct: a null list copies as null, a list without items as a new empty
// list.
typehl* typehl_copy(const typehl* list) {
    if (list == nullptr) return nullptr;
    typehl* c = new_typehl();
    for (const typenodehl* i = list->head; i != nullptr; i = i->next) typehl_append(c, s_copy_item(i));
    return c;
}

// Takes over item together with whatever is chained behind it, so a single item and a whole run
// are added the same way. Returns the first item added, or null when there was none.
typenodehl* typehl_append(typehl* list, typenodehl* item) {
    FRONT_CHECK(list != nullptr);
    if (item == nullptr) return nullptr;
    typenodehl* last = item;
    while (last->next != nullptr) last = last->next;
    if (list->head == nullptr) {
        // Head and tail are either both null or both set. Code that unlinks items by hand must
        // keep this, or the next append stops here.
        FRONT_CHECK(list->tail == nullptr);
        item->prev = nullptr;
        list->head = item;
    } else {
        FRONT_CHECK(list->tail != nullptr);
        list->tail->next = item;
        item->prev = list->tail;
    }
    list->tail = last;
    return item;
}

// Puts the chain in front in its own order: inserting a, b before c gives a, b, c. The tail
// changes only if the list was empty.
typenodehl* typehl_insert(typehl* list, typenodehl* item) {
    FRONT_CHECK(list != nullptr);
    if (item == nullptr) return nullptr;
    typenodehl* last = item;
    while (last->next != nullptr) last = last->next;
    // The last inserted item is tied to the old head before head is overwritten, else the old
    // items would be lost.
    last->next = list->head;
    if (list->head != nullptr) list->head->prev = last;
    else list->tail = last;
    item->prev = nullptr;
    list->head = item;
    return item;
}

// Leaves from untouched and accepts null for either list, so the result is never null. The two
// must be different lists: appending to the list being walked would never reach its end.
typehl* typehl_append_copy(typehl* to, const typehl* from) {
    if (to == nullptr) to = new_typehl();
    if (from != nullptr) {
        for (const typenodehl* i = from->head; i != nullptr; i = i->next) typehl_append(to, s_copy_item(i));
    }
    return to;
}

// Consumes from: its items move over without being copied and only the list record is freed. When
// to is null, from itself is the result, so callers must go on with the returned pointer.
typehl* typehl_join(typehl* to, typehl* from) {
    if (to == nullptr) return from;
    if (from != nullptr) {
        typehl_append(to, from->head);
        front_free(from);
    }
    return to;
}

// Frees item and everything chained after it. To free one item out of a list, unlink it and clear
// its next first, as s_declare_typedef does.
void typenodehl_free(typenodehl* item) {
    while (item != nullptr) {
        typenodehl* next = item->next;
        s_free_item_payload(item);
        front_free(item);
        item = next;
    }
}

void typehl_free(typehl* list) {
    if (list == nullptr) return;
    typenodehl_free(list->head);
    front_free(list);
}

void hl_type_free(typehl* list) { typehl_free(list); }

// Accepts null for the list and for the optional texts, since front_free ignores null. A label
// item has no mnemonic, for example.
void hl_free_asm(hinst* items) {
    while (items != nullptr) {
        hinst* next = items->next;
        front_free(items->mnemonic);
        front_free(items->label);
        front_free(items->file);
        for (asm_operand* o = items->operands; o != nullptr;) {
            asm_operand* on = o->next;
            front_free(o->symbol);
            front_free(o);
            o = on;
        }
        front_free(items);
        items = next;
    }
}

void hl_release_nodes() { release_front_records<pcodehl>(); }

void hl_free_ast(pcodehl* node) {
    // Long statement and declaration chains nest to the left; walk that side
    // iteratively so a huge unit cannot exhaust the host stack here.
    while (node != nullptr) {
        // Read first, because the node is handed back to the pool before the loop moves on.
        pcodehl* left = node->left;
        hl_free_ast(node->right);
        // Only words that own memory are listed. The opcode must still be the one the payload was
        // built for, so changing a node's opcode in place means dealing with its payload too.
        switch (node->opcode) {
        case H_IDENT:
        case H_STRING:
        case H_FUNCT:
        case H_MEMBER:
        case H_LABEL: front_free(word_ptr<char>(node->payload[0])); break;
        case H_CSTMT: front_free(word_ptr<char>(node->payload[1])); break;
        case H_DECL:
            hl_type_free(word_ptr<typehl>(node->payload[0]));
            hl_free_ast(word_ptr<pcodehl>(node->payload[1]));
            break;
        case H_SIZEOFTYPE:
        case H_CAST: hl_type_free(word_ptr<typehl>(node->payload[0])); break;
        case H_ASM: hl_free_asm(word_ptr<hinst>(node->payload[0])); break;
        // The record is released as one block; nothing it may point to is followed here.
        case H_PRAGMA: front_free(word_ptr<intptr_t>(node->payload[0])); break;
        default: break;
        }
        s_release(node);
        node = left;
    }
}

// Copies name, so the caller keeps its own text. The builders that take a char* name, such as
// label_statement and goto_statement, take the block over instead.
pcodehl* identifier(const char* name, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_IDENT, nullptr, nullptr, line, file);
    n->payload[0] = ptr_word(front_strdup(name));
    return n;
}

// The kind goes to payload[0] and the value to payload[1]; s_compute_asm_constant reads them back
// in that order.
pcodehl* constant_primary_expression(int32_t kind, intptr_t value, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_CNST, nullptr, nullptr, line, file);
    n->payload[0] = kind;
    n->payload[1] = value;
    return n;
}

// Takes over bytes, which must be a block of the front end because hl_free_ast gives it to
// front_free. The length is kept separately so that embedded NUL bytes survive.
pcodehl* string_literal_expression(char* bytes, intptr_t length, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_STRING, nullptr, nullptr, line, file);
    n->payload[0] = ptr_word(bytes);
    n->payload[1] = length;
    return n;
}

pcodehl* index_expression(pcodehl* a, pcodehl* i, int32_t line, const char* file) {
    return new_pcodehl(H_INDEX, a, i, line, file);
}

pcodehl* call_expression(pcodehl* f, pcodehl* args, int32_t line, const char* file) {
    // A function called directly by name gets a mark in payload[1]: f(1) sets it, while (*fp)(1)
    // does not, as its callee is an H_INDIR node. s_copy_ast keeps the mark.
    if (f != nullptr && f->opcode == H_IDENT) f->payload[1] = 1;
    return new_pcodehl(H_CALL, f, args, line, file);
}

pcodehl* pre_increment_expression(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_PREINC, x, nullptr, line, file);
}
pcodehl* post_increment_expression(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_PSTINC, x, nullptr, line, file);
}
pcodehl* pre_decrement_expression(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_PREDEC, x, nullptr, line, file);
}
pcodehl* post_decrement_expression(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_PSTDEC, x, nullptr, line, file);
}

// Takes over name without copying it. Any non-zero dot is stored as 1.
pcodehl* member_access_expression(pcodehl* x, char* name, int dot, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_MEMBER, x, nullptr, line, file);
    n->payload[0] = ptr_word(name);
    n->payload[1] = dot ? 1 : 0;
    return n;
}

// Arguments form a chain to the right that ends in a nop: f(a, b) gives ARG(a, ARG(b, NOP)). The
// first call makes the list, and later calls return the same head.
pcodehl* argument_expression(pcodehl* list, pcodehl* arg, int32_t line, const char* file) {
    pcodehl* added = new_pcodehl(H_ARG, arg, new_pcodehl(H_NOP, nullptr, nullptr, line, file), line, file);
    if (list == nullptr) return added;
    pcodehl* last = list;
    while (last->right != nullptr && last->right->opcode == H_ARG) last = last->right;
    // The old end marker is freed, since the new H_ARG node takes its place and brings a marker of
    // its own.
    hl_free_ast(last->right);
    last->right = added;
    return list;
}

pcodehl* unary_expression(pcodehl* x, int op, int32_t line, const char* file) {
    int32_t code;
    switch (op) {
    case '!': code = H_LNOT; break;
    case '&': code = H_REF; break;
    case '*': code = H_INDIR; break;
    case '+': code = H_PLUS; break;
    case '-': code = H_MINUS; break;
    case '~': code = H_BNOT; break;
    // An operator outside the list is an error of the caller, not of the compiled program, so it
    // goes to _assert instead of to a diagnostic.
    default: _assert("valid unary operator", __FILE__, __LINE__);
    }
    return new_pcodehl(code, x, nullptr, line, file);
}

pcodehl* sizeof_expression_expression(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_SIZEOFEXPR, x, nullptr, line, file);
}

pcodehl* sizeof_type_expression(typehl* type, int32_t line, const char* file) {
    // The operand is a type list in the payload, owned by the node, while
    // sizeof_expression_expression keeps its operand as the left child.
    pcodehl* n = new_pcodehl(H_SIZEOFTYPE, nullptr, nullptr, line, file);
    n->payload[0] = ptr_word(type);
    return n;
}

// The target type sits in payload[0] and the operand on the left. Both belong to the node.
pcodehl* explicit_cast_expression(pcodehl* x, typehl* type, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_CAST, x, nullptr, line, file);
    n->payload[0] = ptr_word(type);
    return n;
}

pcodehl* multiplicative_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file) {
    // 0 means that no operator matched. This works only while none of the opcodes chosen here has
    // the value 0.
    int32_t code = op == '*' ? H_MUL : op == '/' ? H_DIV : op == '%' ? H_MOD : 0;
    FRONT_CHECK(code != 0);
    return new_pcodehl(code, a, b, line, file);
}

pcodehl* additive_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file) {
    int32_t code = op == '+' ? H_ADD : op == '-' ? H_SUB : 0;
    FRONT_CHECK(code != 0);
    return new_pcodehl(code, a, b, line, file);
}

// Expects the scanner's tokens for << and >>, not characters; anything else fails the check.
pcodehl* shift_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file) {
    int32_t code = token == T_SHL ? H_SHL : token == T_SHR ? H_SHR : 0;
    FRONT_CHECK(code != 0);
    return new_pcodehl(code, a, b, line, file);
}

pcodehl* comparison_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file) {
    int32_t code;
    switch (token) {
    case '<': code = H_LT; break;
    case '>': code = H_GT; break;
    case T_LE: code = H_LTE; break;
    case T_GE: code = H_GTE; break;
    case T_EQ: code = H_EQ; break;
    case T_NE: code = H_NE; break;
    default: _assert("valid comparison operator", __FILE__, __LINE__);
    }
    return new_pcodehl(code, a, b, line, file);
}

pcodehl* binary_bitwise_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file) {
    int32_t code = op == '&' ? H_BAND : op == '^' ? H_BXOR : op == '|' ? H_BOR : 0;
    FRONT_CHECK(code != 0);
    return new_pcodehl(code, a, b, line, file);
}

pcodehl* logical_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file) {
    int32_t code = token == T_ANDAND ? H_LAND : token == T_OROR ? H_LOR : 0;
    FRONT_CHECK(code != 0);
    return new_pcodehl(code, a, b, line, file);
}

pcodehl* conditional_expression(pcodehl* c, pcodehl* t, pcodehl* f, int32_t line, const char* file) {
    // A node has two children, so the two results share an H_CONDSEP node: c ? t : f becomes
    // COND(c, CONDSEP(t, f)).
    return new_pcodehl(H_COND, c, new_pcodehl(H_CONDSEP, t, f, line, file), line, file);
}

// A compound assignment keeps an opcode of its own and is not rewritten as an operation plus a
// store, so the target occurs once in the tree.
pcodehl* assignment_expression(pcodehl* target, pcodehl* value, int token, int32_t line, const char* file) {
    int32_t code;
    switch (token) {
    case '=': code = H_ASSIGN; break;
    case T_MULA: code = H_MULA; break;
    case T_DIVA: code = H_DIVA; break;
    case T_MODA: code = H_MODA; break;
    case T_ADDA: code = H_ADDA; break;
    case T_SUBA: code = H_SUBA; break;
    case T_SHLA: code = H_SHLA; break;
    case T_SHRA: code = H_SHRA; break;
    case T_ANDA: code = H_ANDA; break;
    case T_ORA: code = H_ORA; break;
    case T_XORA: code = H_XORA; break;
    default: _assert("valid assignment operator", __FILE__, __LINE__);
    }
    return new_pcodehl(code, target, value, line, file);
}

pcodehl* comma_expression(pcodehl* a, pcodehl* b, int32_t line, const char* file) {
    return new_pcodehl(H_COMMA, a, b, line, file);
}

// Returns the tree as it is: nothing is folded and nothing checks that the value is constant.
pcodehl* constant_expression(pcodehl* x) { return x; }

// The labelled statement is the left child and the node takes over name.
pcodehl* label_statement(pcodehl* stmt, char* name, int32_t line, const char* file) {
    pcodehl* n = new_pcodehl(H_LABEL, stmt, nullptr, line, file);
    n->payload[0] = ptr_word(name);
    return n;
}

// Here the value is on the left and the statement on the right, whereas label and default nodes
// hold their statement on the left.
pcodehl* case_label_statement(pcodehl* stmt, pcodehl* value, int32_t line, const char* file) {
    return new_pcodehl(H_CASE, value, stmt, line, file);
}

pcodehl* default_label_statement(pcodehl* stmt, int32_t line, const char* file) {
    return new_pcodehl(H_DEFAULT, stmt, nullptr, line, file);
}

pcodehl* if_statement(pcodehl* c, pcodehl* s, int32_t line, const char* file) {
    return new_pcodehl(H_IF, c, s, line, file);
}

pcodehl* if_else_statement(pcodehl* c, pcodehl* s1, pcodehl* s2, int32_t else_line, const char* else_file,
                           int32_t line, const char* file) {
    // The H_ELSE node pairs the two branches and carries the position of the else, so a message
    // about it can name its own line.
    return new_pcodehl(H_IFE, c, new_pcodehl(H_ELSE, s1, s2, else_line, else_file), line, file);
}

pcodehl* switch_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file) {
    return new_pcodehl(H_SWITCH, c, body, line, file);
}
pcodehl* while_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file) {
    return new_pcodehl(H_WHILE, c, body, line, file);
}
pcodehl* do_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file) {
    return new_pcodehl(H_DO, c, body, line, file);
}

// The four parts nest to the right: for (i = 0; i < 3; i++) b becomes FORPRE(i = 0, FORCOND(i < 3,
// FORPOST(i++, b))). A null part is stored as a null child.
pcodehl* for_statement(pcodehl* e1, pcodehl* e2, pcodehl* e3, pcodehl* body, int32_t line, const char* file) {
    pcodehl* post = new_pcodehl(H_FORPOST, e3, body, line, file);
    pcodehl* cond = new_pcodehl(H_FORCOND, e2, post, line, file);
    return new_pcodehl(H_FORPRE, e1, cond, line, file);
}

pcodehl* goto_statement(char* name, int32_t line, const char* file) {
    // The H_IDENT node is built by hand because name is already a block to take over; identifier()
    // would copy it and leave the first block to the caller.
    pcodehl* id = new_pcodehl(H_IDENT, nullptr, nullptr, line, file);
    id->payload[0] = ptr_word(name);
    return new_pcodehl(H_JMP, id, nullptr, line, file);
}

pcodehl* continue_statement(int32_t line, const char* file) {
    return new_pcodehl(H_CONTINUE, nullptr, nullptr, line, file);
}
pcodehl* break_statement(int32_t line, const char* file) { return new_pcodehl(H_BREAK, nullptr, nullptr, line, file); }
pcodehl* return_statement(pcodehl* x, int32_t line, const char* file) {
    return new_pcodehl(H_RETURN, x, nullptr, line, file);
}

pcodehl* compound_statement(pcodehl* decls, pcodehl* stmts, int32_t open_line, const char* open_file,
                            int32_t close_line, const char* close_file) {
    // Empty parts become nops, so both children of a block are non-null.
    if (decls == nullptr) decls = new_pcodehl(H_NOP, nullptr, nullptr, open_line, open_file);
    if (stmts == nullptr) stmts = new_pcodehl(H_NOP, nullptr, nullptr, open_line, open_file);
    pcodehl* n = new_pcodehl(H_CSTMT, decls, stmts, open_line, open_file);
    // The node's own position is the opening brace, and that of the closing one goes into the
    // payload. Its file is a separate copy because hl_free_ast frees payload[1] of this opcode.
    n->payload[0] = close_line;
    n->payload[1] = ptr_word(front_strdup(close_file ? close_file : ""));
    return n;
}

// The chain grows to the left: a, b, c gives DECLLST(DECLLST(a, b), c), the side hl_free_ast walks
// in a loop. decl must not be null, since its position is read; a null list is only stored.
pcodehl* declaration_list(pcodehl* list, pcodehl* decl) {
    return new_pcodehl(H_DECLLST, list, decl, decl->line, decl->file);
}

namespace {

// Takes over name, declarator and init but copies specifiers, because one specifier list serves
// several declarators. In int *p, a[3]; p gets the list "* int" and a gets "[] int": the
// declarator's parts come first and the specifiers last.
pcodehl* s_make_decl(const typehl* specifiers, pcodehl* name, typehl* declarator, pcodehl* init, bool in_list) {
    if (declarator == nullptr) declarator = new_typehl();
    if (specifiers != nullptr) typehl_append_copy(declarator, specifiers);
    FRONT_CHECK(name != nullptr && name->opcode == H_IDENT);
    // Tested after the merge, because the typedef keyword arrives with the specifiers.
    if (s_is_decl_typedef(declarator)) {
        const char* text = word_ptr<char>(name->payload[0]);
        // Changes declarator as well: the D_TYPEDEF item is taken out, so the declaration built
        // below holds the bare type. It keeps the member lists that the scope's copy drops.
        s_declare_typedef(text, declarator);
        // An H_NOP initializer stands for none, so only a real one is reported. text points into
        // name, which is why name is freed last.
        if (init != nullptr && init->opcode != H_NOP) post_error(1220, text);
        // A nop takes the place of the declared name, so a typedef can be told from an ordinary
        // declaration, whose left child is an H_IDENT.
        pcodehl* decl = new_pcodehl(H_DECL, new_pcodehl(H_NOP, nullptr, nullptr, name->line, name->file), nullptr,
                                    name->line, name->file);
        decl->payload[0] = ptr_word(declarator);
        hl_free_ast(init);
        hl_free_ast(name);
        (void)in_list;
        return decl;
    }
    pcodehl* decl = new_pcodehl(H_DECL, name, init, name->line, name->file);
    decl->payload[0] = ptr_word(declarator);
    return decl;
}

}  // namespace

// Starts a list with a bare H_DECL node. declaring_list wraps it in an H_DECLLST once a second
// declarator follows: int x, y; gives DECLLST(DECL x, DECL y).
pcodehl* new_declaring_list(const typehl* specifiers, pcodehl* name, typehl* declarator, pcodehl* init) {
    return s_make_decl(specifiers, name, declarator, init, false);
}

pcodehl* declaring_list(pcodehl* list, const typehl* specifiers, pcodehl* name, typehl* declarator,
                        pcodehl* init) {
    pcodehl* decl = s_make_decl(specifiers, name, declarator, init, true);
    return new_pcodehl(H_DECLLST, list, decl, decl->line, decl->file);
}

// Makes one D_MEMBER item: name, type and bit-field width in payload words 0 to 2. It takes over
// name, declarator and width; specifiers stay with the caller, as the next member of the same line
// needs them too.
typenodehl* member_declaring_list(const typehl* specifiers, pcodehl* name, typehl* declarator, pcodehl* width) {
    FRONT_CHECK(name == nullptr || name->opcode == H_IDENT);
    typenodehl* item = new_typenodehl(D_MEMBER);
    if (name != nullptr) {
        item->payload[0] = ptr_word(front_strdup(word_ptr<char>(name->payload[0])));
        if (declarator == nullptr) declarator = new_typehl();
        typehl_append_copy(declarator, specifiers);
        item->payload[1] = ptr_word(declarator);
        hl_free_ast(name);
    } else {
        // An unnamed bit-field such as int :2 has no declarator of use, so its type is a copy of
        // the specifiers alone and its name word stays 0.
        typehl_free(declarator);
        item->payload[1] = ptr_word(typehl_copy(specifiers));
    }
    item->payload[2] = ptr_word(width);
    return item;
}

// Takes over tag, members and base and returns a list with a single item. A struct without a tag
// gets a generated one, so later code can refer to any aggregate by name.
typehl* aggregate_name(int is_union, char* tag, typehl* members, typehl* base) {
    typenodehl* item = new_typenodehl(is_union ? D_UNION : D_STRUCT);
    if (tag == nullptr) {
        char buffer[64];
        sym_get_fake_tag_name(buffer, sizeof buffer);
        // The buffer is on the stack, and the payload needs a block that front_free accepts.
        tag = front_strdup(buffer);
    }
    item->payload[0] = ptr_word(tag);
    item->payload[1] = ptr_word(base);
    item->payload[2] = ptr_word(members);
    typehl* list = new_typehl();
    typehl_append(list, item);
    return list;
}

// Handles a declaration without declarators, such as struct s { int a; };. It takes over list,
// keeps the first struct, union or enum item and returns a declaration for it. Without such an
// item, as in int;, the list is freed and a nop is returned.
pcodehl* sue_specifier(typehl* list, int32_t line, const char* file) {
    typenodehl* found = nullptr;
    for (typenodehl* i = list ? list->head : nullptr; i != nullptr; i = i->next) {
        if (i->code == D_STRUCT || i->code == D_UNION || i->code == D_ENUM) {
            found = i;
            break;
        }
    }
    if (found == nullptr) {
        typehl_free(list);
        return new_pcodehl(H_NOP, nullptr, nullptr, line, file);
    }
    // Only the tagged type matters in a declaration without declarators.
    if (found->prev != nullptr) found->prev->next = found->next;
    else list->head = found->next;
    if (found->next != nullptr) found->next->prev = found->prev;
    else list->tail = found->prev;
    // The found item has been unlinked by now, so this frees the others and not the one to keep.
    // If it was the only item, head is null and nothing happens.
    typenodehl_free(list->head);
    found->next = found->prev = nullptr;
    list->head = list->tail = found;
    pcodehl* decl = new_pcodehl(H_DECL, new_pcodehl(H_NOP, nullptr, nullptr, line, file), nullptr, line, file);
    decl->payload[0] = ptr_word(list);
    return decl;
}

// Takes over body but only reads declarator, whose parameter list is copied into H_DECL nodes. The
// result is never null: a wrong declarator reports 1100, frees the body and gives a nop.
pcodehl* function_definition(const typehl* specifiers, typehl* declarator, const char* name, pcodehl* body,
                             int32_t line, const char* file) {
    (void)specifiers;
    // The outermost part of a declarator is at the head of its list. A function returning a
    // pointer starts with D_FUNCTION, while a pointer to a function starts with the pointer and is
    // refused.
    if (declarator == nullptr || declarator->head == nullptr || declarator->head->code != D_FUNCTION) {
        post_error(1100);
        hl_free_ast(body);
        return new_pcodehl(H_NOP, nullptr, nullptr, line, file);
    }
    pcodehl* params = nullptr;
    // Counts from 1 and also steps over unnamed parameters, so f(int a, int) reports number 2. An
    // ellipsis ends the walk.
    int position = 1;
    for (const param_item* p = word_ptr<param_item>(declarator->head->payload[0]); p != nullptr && !p->is_ellipsis;
         p = p->next, ++position) {
        if (p->name == nullptr) {
            post_error(1154, position, name);
            continue;
        }
        // The declaration takes over its name and type, and the declarator still owns the
        // originals, so both are copied. The specifiers are null because each parameter's type is
        // already complete.
        pcodehl* decl = new_declaring_list(nullptr, s_copy_ast(p->name), typehl_copy(p->type),
                                           new_pcodehl(H_NOP, nullptr, nullptr, line, file));
        params = params == nullptr ? decl : declaration_list(params, decl);
    }
    if (params == nullptr) params = new_pcodehl(H_NOP, nullptr, nullptr, line, file);
    pcodehl* n = new_pcodehl(H_FUNCT, params, body, line, file);
    n->payload[0] = ptr_word(front_strdup(name));
    return n;
}

pcodehl* initializer_list(pcodehl* list, pcodehl* element, int32_t line, const char* file) {
    return new_pcodehl(H_ILIST, list, element, line, file);
}

// The older list goes to the left and the new item to the right, so the returned node is the new
// head and must replace the caller's pointer.
pcodehl* pcodehl_head_list(int32_t code, pcodehl* item, pcodehl* list, int32_t line, const char* file) {
    return new_pcodehl(code, list, item, line, file);
}

// Grows to the right and keeps its head: adding a, b, c gives X(a, X(b, X(c, null))). Unlike an
// argument list it ends in null, not in a nop, and each addition walks the whole chain.
pcodehl* pcodehl_tail_list(int32_t code, pcodehl* list, pcodehl* item, int32_t line, const char* file) {
    pcodehl* added = new_pcodehl(code, item, nullptr, line, file);
    if (list == nullptr) return added;
    pcodehl* last = list;
    while (last->right != nullptr) last = last->right;
    last->right = added;
    return list;
}

// ---------------------------------------------------------------------------
// Typedef scopes

namespace {

// One open scope: its own table of names and a link to the scope around it. s_typedef_scopes
// points at the innermost one, or is null when none is open.
struct typedef_scope {
    hash_table* table;
    typedef_scope* enclosing;
};

typedef_scope* s_typedef_scopes = nullptr;

// The key is read as a pointer to a char pointer. s_find_in passes the address of such a pointer
// and s_add_entry the address of a whole td, so both work only while name is the first member of
// td.
uint16_t s_typedef_hash(const void* key, int) {
    return hash_string_spread(*static_cast<const char* const*>(key));
}

int s_typedef_cmp(const void* key, const void* entry, int) {
    return std::strcmp(*static_cast<const char* const*>(key), static_cast<const td*>(entry)->name);
}

// Frees what the entry owns but not the entry, whose storage belongs to the table. A hidden entry
// has a null type, which typehl_free accepts.
void s_typedef_free(void* entry) {
    td* t = static_cast<td*>(entry);
    front_free(t->name);
    typehl_free(t->type);
}

td* s_find_in(typedef_scope* s, const char* name) {
    const char* key = name;
    return static_cast<td*>(hash_find(s->table, &key));
}

// Adds to the innermost scope, which must exist. The entry owns its copy of the name; the caller
// fills in hidden and, for a real typedef, type.
td* s_add_entry(const char* name) {
    FRONT_CHECK(s_typedef_scopes != nullptr);
    char* copy = front_strdup(name);
    td key{copy, 0, nullptr};
    td* e = static_cast<td*>(hash_add(s_typedef_scopes->table, &key));
    if (e == nullptr) post_error(101);
    e->name = copy;
    return e;
}

}  // namespace

void enter_typedef_scope() {
    typedef_scope* s = static_cast<typedef_scope*>(front_alloc(sizeof(typedef_scope)));
    s->table = hash_create(sizeof(td), 0, 16);
    if (s->table == nullptr) post_error(101);
    // Both functions must be set before the first entry is added, since the table's keys are texts
    // to be compared by content and not by address.
    hash_set_hash(s->table, s_typedef_hash);
    hash_set_compare(s->table, s_typedef_cmp);
    s->enclosing = s_typedef_scopes;
    s_typedef_scopes = s;
}

// Drops the typedefs and the hiding entries of the innermost scope, so outer meanings come back.
// Without an open scope it does nothing.
void exit_typedef_scope() {
    typedef_scope* s = s_typedef_scopes;
    if (s == nullptr) return;
    s_typedef_scopes = s->enclosing;
    hash_free(s->table, s_typedef_free);
    front_free(s);
}

int lookup_typedef_scope_depth() {
    int n = 0;
    for (typedef_scope* s = s_typedef_scopes; s != nullptr; s = s->enclosing) ++n;
    return n;
}

int s_is_decl_typedef(const typehl* list) {
    for (const typenodehl* i = list ? list->head : nullptr; i != nullptr; i = i->next) {
        if (i->code == D_TYPEDEF) return 1;
    }
    return 0;
}

// Turns list into the plain type by removing its typedef item and records a copy of it in the
// innermost scope. The list itself stays with the caller. It must not be null, and a scope must be
// open.
void s_declare_typedef(const char* name, typehl* list) {
    typenodehl* item = list->head;
    while (item != nullptr && item->code != D_TYPEDEF) item = item->next;
    if (item != nullptr) {
        if (item->prev != nullptr) item->prev->next = item->next;
        else list->head = item->next;
        if (item->next != nullptr) item->next->prev = item->prev;
        else list->tail = item->prev;
        // Cleared before the call, since typenodehl_free would go on and free the items that
        // followed this one in the list.
        item->next = item->prev = nullptr;
        typenodehl_free(item);
    }
    // With no other specifier or declarator left, as in typedef T;, the type is int.
    if (list->head == nullptr) {
        list->tail = nullptr;
        typehl_append(list, new_typenodehl(D_INT));
    }
    // Using the typedef names the tag; the members are defined once, by the
    // declaration itself.
    typehl* copy = typehl_copy(list);
    for (typenodehl* i = copy->head; i != nullptr; i = i->next) {
        if (i->code == D_STRUCT || i->code == D_UNION) {
            hl_type_free(word_ptr<typehl>(i->payload[2]));
            i->payload[2] = 0;
        }
    }
    td* e = s_add_entry(name);
    e->hidden = 0;
    e->type = copy;
}

// The innermost entry decides. After typedef int T; a block that declares a variable T has a
// hidden entry, so the search ends there with null and does not go on to the outer typedef.
td* lookup_typedef(const char* name) {
    for (typedef_scope* s = s_typedef_scopes; s != nullptr; s = s->enclosing) {
        if (td* e = s_find_in(s, name)) return e->hidden ? nullptr : e;
    }
    return nullptr;
}

// Records that name is an ordinary identifier in the innermost scope. A typedef of the same scope
// is turned into a hidden entry; otherwise a hidden entry is added, which covers outer typedefs
// until the scope is left.
void override_typedef(const char* name) {
    if (s_typedef_scopes == nullptr) return;
    if (td* e = s_find_in(s_typedef_scopes, name)) {
        e->hidden = 1;
        typehl_free(e->type);
        // Must be null after the free, because s_typedef_free will free the type again when the
        // scope ends.
        e->type = nullptr;
        return;
    }
    td* e = s_add_entry(name);
    e->hidden = 1;
}

// ---------------------------------------------------------------------------
// In-line assembly

hinst* asmInstruction(char* mnemonic, asm_operand* operands, int32_t line, const char* file) {
    // Takes over mnemonic and the operand chain. The file name is copied for each item, not shared
    // as with tree nodes, because hl_free_asm frees it.
    hinst* h = static_cast<hinst*>(front_alloc(sizeof(hinst)));
    h->type = INST_HINST;
    h->mnemonic = mnemonic;
    h->operands = operands;
    h->line = line;
    h->file = front_strdup(file ? file : "");
    return h;
}

hinst* asmLabel(char* name, int32_t line, const char* file) {
    hinst* h = static_cast<hinst*>(front_alloc(sizeof(hinst)));
    h->type = LABEL_HINST;
    h->label = name;
    h->line = line;
    h->file = front_strdup(file ? file : "");
    return h;
}

namespace {

// Operands are computed as unsigned, where overflow wraps by definition, and turned back here:
// 2147483647 + 1 gives -2147483648. The same sum on signed values would be undefined.
int32_t s_wrap(uint32_t v) { return static_cast<int32_t>(v); }

int32_t s_binary(int32_t code, int32_t a, int32_t b) {
    uint32_t ua = static_cast<uint32_t>(a);
    uint32_t ub = static_cast<uint32_t>(b);
    switch (code) {
    case H_ADD: return s_wrap(ua + ub);
    case H_SUB: return s_wrap(ua - ub);
    case H_MUL: return s_wrap(ua * ub);
    case H_DIV:
    case H_MOD:
        // A zero divisor is the user's error, not the host's: report it and
        // go on with 0. The one overflowing quotient wraps as the target would.
        if (b == 0) {
            post_error(1104);
            return 0;
        }
        if (a == INT32_MIN && b == -1) return code == H_DIV ? INT32_MIN : 0;
        return code == H_DIV ? a / b : a % b;
    case H_EQ: return a == b;
    case H_NE: return a != b;
    case H_LT: return a < b;
    case H_GT: return a > b;
    case H_LTE: return a <= b;
    case H_GTE: return a >= b;
    case H_BAND: return s_wrap(ua & ub);
    case H_BOR: return s_wrap(ua | ub);
    case H_BXOR: return s_wrap(ua ^ ub);
    // The count is cut to its low five bits, because shifting a 32-bit value by 32 or more is
    // undefined on the host: 8 >> 33 shifts by 1 and gives 4. The signed operand keeps its sign,
    // so -8 >> 1 is -4.
    case H_SHR: return a >> (b & 31);
    case H_SHL: return s_wrap(ua << (b & 31));
    default: return 0;
    }
}

}  // namespace

// Folds a tree to a 32-bit value without changing or freeing it. A missing expression, or a node
// that is not constant such as a name, reports 1253 and counts as 0, so the rest is still
// computed.
int32_t s_compute_asm_constant(const pcodehl* e) {
    if (e == nullptr) {
        post_error(1253);
        return 0;
    }
    switch (e->opcode) {
    case H_CNST: return get_signed_constant_value(make_cnst(static_cast<int32_t>(e->payload[0]),
                                                            static_cast<uint32_t>(e->payload[1])));
    case H_ADD: case H_SUB: case H_MUL: case H_DIV: case H_MOD:
    case H_EQ: case H_NE: case H_LT: case H_GT: case H_LTE: case H_GTE:
    case H_BAND: case H_BOR: case H_BXOR: case H_SHR: case H_SHL: {
        // Named variables fix the order, left before right, so diagnostics from the two sides come
        // out in source order.
        int32_t a = s_compute_asm_constant(e->left);
        int32_t b = s_compute_asm_constant(e->right);
        return s_binary(e->opcode, a, b);
    }
    case H_MINUS: return s_wrap(0u - static_cast<uint32_t>(s_compute_asm_constant(e->left)));
    case H_PLUS: return s_compute_asm_constant(e->left);
    case H_LNOT: return !s_compute_asm_constant(e->left);
    case H_BNOT: return s_wrap(~static_cast<uint32_t>(s_compute_asm_constant(e->left)));
    // The right side is evaluated only when it matters, as in C: 0 && 1 / 0 gives 0 without the
    // division error.
    case H_LAND: return s_compute_asm_constant(e->left) && s_compute_asm_constant(e->right);
    case H_LOR: return s_compute_asm_constant(e->left) || s_compute_asm_constant(e->right);
    // The type is ignored and the value is not narrowed: (char)300 stays 300.
    case H_CAST: return s_compute_asm_constant(e->left);
    default: post_error(1253); return 0;
    }
}

// Consumes e and splits it into a symbol and an offset: x+3 gives x and 3, x-3 gives x and -3, and
// a plain constant gives no symbol. The name must be the direct left operand of the outermost + or
// -; in 3+x it reaches s_compute_asm_constant, which reports it.
void resolve_asm_constant_expression(asm_operand* operand, pcodehl* e) {
    while (e != nullptr && e->opcode == H_CAST) {
        pcodehl* inner = e->left;
        // Detached first, or freeing the cast would free its operand as well.
        e->left = nullptr;
        hl_free_ast(e);
        e = inner;
    }
    if (e != nullptr && e->opcode == H_IDENT) {
        // Copied, because the identifier node that owns the text is freed at the end.
        operand->symbol = front_strdup(word_ptr<char>(e->payload[0]));
        operand->value = 0;
    } else if (e != nullptr && (e->opcode == H_ADD || e->opcode == H_SUB) && e->left != nullptr &&
               e->left->opcode == H_IDENT) {
        operand->symbol = front_strdup(word_ptr<char>(e->left->payload[0]));
        int32_t v = s_compute_asm_constant(e->right);
        // Negated as unsigned so that the smallest value wraps to itself instead of overflowing.
        operand->value = e->opcode == H_SUB ? s_wrap(0u - static_cast<uint32_t>(v)) : v;
    } else {
        operand->symbol = nullptr;
        operand->value = s_compute_asm_constant(e);
    }
    hl_free_ast(e);
}

// ---------------------------------------------------------------------------
// Dumps

namespace {

// Indexed by opcode minus H_NOP, so the names must stand in the order of the opcodes.
const char* const s_names[] = {
    "H_NOP", "H_ADD", "H_SUB", "H_MUL", "H_DIV", "H_MOD", "H_PREINC", "H_PSTINC", "H_MINUS", "H_PLUS",
    "H_PREDEC", "H_PSTDEC", "H_INDIR", "H_REF", "H_INDEX", "H_EQ", "H_NE", "H_LT", "H_GT", "H_LTE",
    "H_GTE", "H_LNOT", "H_LAND", "H_LOR", "H_BNOT", "H_BAND", "H_BOR", "H_BXOR", "H_SHR", "H_SHL",
    "H_IF", "H_IFE", "H_JMP", "H_CALL", "H_SWITCH", "H_CASE", "H_WHILE", "H_DO", "H_FORPRE", "H_FORCOND",
    "H_FORPOST", "H_BREAK", "H_CONTINUE", "H_ELSE", "H_RETURN", "H_DEFAULT", "H_ASSIGN", "H_MULA", "H_DIVA",
    "H_MODA", "H_ADDA", "H_SUBA", "H_SHLA", "H_SHRA", "H_ANDA", "H_ORA", "H_XORA", "H_COMMA", "H_MEMBER",
    "H_COND", "H_CONDSEP", "H_IDENT", "H_CNST", "H_STRING", "H_ASM", "H_SIZEOFEXPR", "H_SIZEOFTYPE",
    "H_CAST", "H_STMTLST", "H_LABEL", "H_CSTMT", "H_DECL", "H_DECLLST", "H_FUNCT", "H_DEF", "H_DEFLST",
    "H_ARG", "H_ILIST", "H_PRAGMA",
};
// Catches an opcode added without a name, but only by the count: two names in the wrong order
// would pass.
static_assert(sizeof s_names / sizeof s_names[0] == H_PRAGMA - H_NOP + 1);

void s_print_ast(const pcodehl* node, int depth) {
    while (node != nullptr) {
        const char* name = s_get_opcode_name(node->opcode);
        // The empty text printed with a width of depth * 4 makes the indent, four blanks for each
        // level.
        std::printf("%10s:%4ld: %*.*s", node->file ? node->file : "", static_cast<long>(node->line), depth * 4,
                    depth * 4, "");
        std::puts(name != nullptr ? name : "--ERRROR--");
        s_print_ast(node->left, depth + 1);
        // The right side of the long chains continues at the next depth;
        // iterate rather than recurse so deep right chains stay cheap.
        node = node->right;
        // The right child is printed one level deeper, just like the left one, although it is
        // reached by the loop.
        ++depth;
    }
}

}  // namespace

// Gives null for a code outside the range, which callers must test before printing.
const char* s_get_opcode_name(int32_t code) {
    if (code < H_NOP || code > H_PRAGMA) return nullptr;
    return s_names[code - H_NOP];
}

void hl_print_ast(const pcodehl* node) { s_print_ast(node, 0); }

// Prints from head to tail, so the type reads from the outside in: int *a[3] comes out as "[] *
// int".
void hl_print_type(const typehl* list) {
    static const char* const words[] = {
        "char ", "int ", "float ", "double ", "void ", "unsigned ", "signed ", "short ",
        "long ", "const ", "volatile ", "rom ", "ram ", "near ", "far ", "extern ",
        "static ", "register ", "typedef ", "auto ", "overlay ", "* ", "[] ", "() ",
    };
    for (const typenodehl* i = list ? list->head : nullptr; i != nullptr; i = i->next) {
        // The table is indexed by the item code and its last word belongs to D_FUNCTION, so the
        // words must follow the order of the codes. Codes beyond it print as question marks.
        std::fputs(i->code >= 0 && i->code <= D_FUNCTION ? words[i->code] : "??? ", stdout);
    }
    std::putchar('\n');
}
