#include "compiler/front/pcodell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "compiler/front/front_support.h"
#include "compiler/front/pooled_records.h"
#include "compiler/front/trnlayer.h"

// A unit holds millions of nodes until code generation: a field added
// outside the shared groups costs every one of them.
static_assert(sizeof(void*) != 8 || sizeof(pcodell_t) <= 104, "a tree node outgrew its 104 bytes");

const opcodename_t opcodenames[] = {
#define PCODELL_OP(name, code) {code, #name},
#include "compiler/front/pcodell_ops.def"
#undef PCODELL_OP
    {0, nullptr},
};

namespace {

bool in_range(int32_t op, int32_t first, int32_t last) { return op >= first && op <= last; }

// Nodes come from a pool of their own. A large unit's trees fill hundreds
// of megabytes of the heap until their code is made, and freed there they
// leave it full of small pieces that every later request of the optimiser
// has to search through; in a pool they are used again only by nodes.
pcodell_t* s_node() { return take_front_record<pcodell_t>(); }
void s_release(pcodell_t* node) { give_front_record(node); }

}  // namespace

pcodell_t* pcodell_create(int32_t opcode, pcodell_t* left, pcodell_t* right, int32_t line, const char* file) {
    pcodell_t* node = s_node();
    node->opcode = opcode;
    node->left = left;
    node->right = right;
    node->line = line;
    node->file = file;
    return node;
}

pcodell_t* pcodell_copy(const pcodell_t* node) {
    if (node == nullptr) return nullptr;
    pcodell_t* copy = s_node();
    *copy = *node;
    copy->state = nullptr;
    if (node->opcode == I_PRAGMA && node->data.pragma) {
        copy->data.pragma = static_cast<intptr_t*>(front_alloc(PRAGMA_RECORD_WORDS * sizeof(intptr_t)));
        std::memcpy(copy->data.pragma, node->data.pragma, PRAGMA_RECORD_WORDS * sizeof(intptr_t));
    }
    copy->left = pcodell_copy(node->left);
    copy->right = pcodell_copy(node->right);
    return copy;
}

namespace {

// The work list of pcodellFreeTree, kept from one tree to the next: a unit's
// statements are freed one by one, and a list of its own for each asked the
// heap several times per statement. Given back with the unit's statements.
std::vector<pcodell_t*> s_free_work;

}  // namespace

// Trees may be far deeper than the host's stack: both walks keep their own.
void pcodellFreeTree(pcodell_t* tree) {
    if (tree == nullptr) return;
    std::vector<pcodell_t*>& work = s_free_work;
    work.push_back(tree);
    while (!work.empty()) {
        pcodell_t* node = work.back();
        work.pop_back();
        if (node == nullptr) continue;
        work.push_back(node->right);
        work.push_back(node->left);
        std::free(node->state);  // the selector's own block
        if (node->opcode == I_PRAGMA) front_free(node->data.pragma);
        std::memset(node, 0, sizeof *node);
        s_release(node);
    }
}

// Statement nodes come from a pool of their own, as tree nodes do: freed to
// the heap, the unit's hundreds of thousands of them were left as small
// pieces that the optimiser's first larger request had the allocator merge.
stmt_node* stmtCreate(pcodell_t* tree) {
    stmt_node* s = take_front_record<stmt_node>();
    s->tree = tree;
    return s;
}

// The last node of the list that starts at `first`, remembered on it: the
// walk starts from the last known end, so appending to a growing list costs
// only the nodes added since.
static stmt_node* s_last_of(stmt_node* first) {
    stmt_node* last = first->last_hint != nullptr ? first->last_hint : first;
    while (last->next != nullptr) last = last->next;
    first->last_hint = last;
    return last;
}

stmt_node* stmtAppend(stmt_node* list, stmt_node* element) {
    if (list == nullptr) return element;
    stmt_node* last = s_last_of(list);
    last->next = element;
    if (element != nullptr) {
        element->prev = last;
        list->last_hint = s_last_of(element);
    }
    return list;
}

void stmtInsertAfter(stmt_node* element, stmt_node* added) {
    added->next = element->next;
    added->prev = element;
    if (element->next != nullptr) element->next->prev = added;
    element->next = added;
}

void stmtFreeList(stmt_node* list) {
    while (list != nullptr) {
        stmt_node* next = list->next;
        pcodellFreeTree(list->tree);
        give_front_record(list);
        list = next;
    }
    // Once the last node is freed their memory goes back to the system: the
    // optimiser that follows would otherwise find none of it to use.
    release_front_records<pcodell_t>();
    release_front_records<stmt_node>();
    std::vector<pcodell_t*>().swap(s_free_work);
}

int is_pcodell_constant(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_CNST8, I_CNSTF); }
int isPcodellIdentifier(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_IDROM16, I_IDSTK); }
int is_identifier(const pcodell_t* n) { return isPcodellIdentifier(n); }
int isPcodellIndirection(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_IND8RAM8, I_INDXROM24); }
int isPcodellBitfield(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_BITFROM16, I_BITFRAM16); }
int isPcodellMember(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_MEMBERRAM8, I_MEMBERROM24); }
int is_pcodell_commutativeOperator(const pcodell_t* n) {
    return n != nullptr && (in_range(n->opcode, I_cop8, I_cop32) || in_range(n->opcode, I_cop8A, I_cop32A));
}
int isPcodellSimpleAssignment(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_MOV8, I_MOVX); }
int isPcodellNop(const pcodell_t* n) { return n != nullptr && n->opcode == I_NOP; }
int isPcodellCall(const pcodell_t* n) { return n != nullptr && in_range(n->opcode, I_CALL, I_CALLX); }
int is_opcode_cast(int32_t opcode) { return in_range(opcode, I_C8TO16S, I_C32TO24); }

int isPcodellZero(const pcodell_t* n) {
    if (!is_pcodell_constant(n)) return 0;
    if (is_basic_integer(n->type)) return get_unsigned_constant_value(n->data.expr.cnst.value) == 0;
    if (is_basic_float(n->type)) return bits_float(n->data.expr.cnst.value.value.int32) == 0.0f;
    return 0;
}

void set_pcodell_lvalue(pcodell_t* node) {
    FRONT_CHECK(isPcodellIndirection(node));
    const pcodell_t* operand = node->left;
    if (!isPcodellBitfield(operand) && !isPcodellMember(operand)) {
        node->flags |= LL_LVALUE;
        return;
    }
    // A member of a call's result, an assignment, a conditional or a comma
    // expression is a value, not an object.
    const pcodell_t* object = operand->left;
    FRONT_CHECK(object != nullptr);
    if (isPcodellCall(object) || isPcodellSimpleAssignment(object) || in_range(object->opcode, I_COND, I_CONDX) ||
        object->opcode == I_RIGHT) {
        node->flags &= static_cast<uint8_t>(~LL_LVALUE);
        return;
    }
    FRONT_CHECK(isPcodellIndirection(object));
    node->flags = static_cast<uint8_t>((node->flags & ~LL_LVALUE) | (object->flags & LL_LVALUE));
}

const char* pcodell_get_opcode_name(int32_t opcode) {
    for (const opcodename_t* p = opcodenames; p->name != nullptr; ++p) {
        if (p->opcode == opcode) return p->name;
    }
    return nullptr;
}

namespace {

// One line of the dump: the node at its depth.
void dumpNode(const pcodell_t* node, int depth) {
    std::printf("%4ld: ", static_cast<long>(node->line));
    for (int i = 0; i < depth; ++i) std::fputs("    ", stdout);
    const char* name = pcodell_get_opcode_name(node->opcode);
    std::fputs(name != nullptr ? name : "--ERROR--", stdout);
    if ((node->opcode == I_JMP || node->opcode == I_IF) && node->data.jmp.label != nullptr) {
        std::printf("(%s)\n", node->data.jmp.label->name);
    } else if (node->opcode == I_LABEL && node->data.label.sym != nullptr) {
        std::printf("(%s)\n", node->data.label.sym->name);
    } else if (is_pcodell_constant(node) && is_basic_integer(node->type)) {
        std::printf("(%ld)\n", static_cast<long>(get_signed_constant_value(node->data.expr.cnst.value)));
    } else if (is_pcodell_constant(node) && is_basic_float(node->type)) {
        std::printf("(%f)\n", static_cast<double>(bits_float(node->data.expr.cnst.value.value.int32)));
    } else if (isPcodellIdentifier(node) && node->data.expr.var.sym != nullptr) {
        std::printf("(%s)\n", node->data.expr.var.sym->name);
    } else if (node->opcode == I_INITX) {
        long bytes = 0;
        for (const initializer_item* i = node->data.init; i != nullptr; i = i->next)
            bytes += i->kind == ZERO_FILL_INITIALIZER ? static_cast<long>(i->payload.byte) : 1;
        std::printf("(%ld bytes)\n", bytes);
    } else if (is_pcodell_commutativeOperator(node)) {
        static const char* const cops[] = {"(B_ADD)", "(B_AND)", "(B_OR)", "(B_XOR)"};
        int32_t cop = node->data.expr.cop;
        std::puts(cop >= 0 && cop <= 3 ? cops[cop] : "");
    } else {
        std::putchar('\n');
    }
}

}  // namespace

void pcodell_dbg_dump_tree(const pcodell_t* tree) {
    // Operands after their operator, the first before the second, each one
    // level deeper.
    std::vector<std::pair<const pcodell_t*, int>> work{{tree, 0}};
    while (!work.empty()) {
        auto [node, depth] = work.back();
        work.pop_back();
        if (node == nullptr) continue;
        dumpNode(node, depth);
        work.push_back({node->right, depth + 1});
        work.push_back({node->left, depth + 1});
    }
}
