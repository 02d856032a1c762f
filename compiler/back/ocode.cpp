/*
 * Makes, links, numbers, prints and frees the nodes of the back end's code list. Node constructors
 * go through make, which stamps kind, line and file, and then fill the part of the node that
 * belongs to its kind. A branch names its target by displacement, symbol, label node or block, and
 * branch.type says which of these fields is valid. The list is doubly linked and has no separate
 * header, so callers must keep the head that the append functions return. An instruction node owns
 * its inst record, which ocodeFree gives back along with the node.
 */
#include "compiler/back/ocode.h"
#include "compiler/front/mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/back/front_records.h"
#include "compiler/back/record_pool.h"

namespace {
int no_block_number(const block*) { return -1; }
}  // namespace

// A replaceable hook, so that printOcode can show block numbers without knowing how blocks are
// numbered. It is called without a null test and must always point to a function.
int (*ocode_block_number)(const block* b) = no_block_number;

// A label is never a function, so one field serves both back references.
ocode*& ocode_symbol_node(symbol* s) { return s->code_node; }

// The node comes from a pool shared with ocodeRelease, so it must not be deleted or freed
// directly. A null from the pool is reported before it is returned.
ocode* ocodeCreate() {
    ocode* n = record_pool_of<ocode>().take();
    if (!n) post_error(101);
    return n;
}

// Gives back the node alone. Its instruction, if it has one, stays alive, so this suits a node
// whose inst has been moved elsewhere; otherwise use ocodeFree.
void ocodeRelease(ocode* node) {
    if (node) record_pool_of<ocode>().give(node);
}

// Frees the node together with the instruction it owns. It does not unlink: the neighbours' next
// and prev, and the symbol's back reference, still point to the node unless the caller has dealt
// with them.
void ocodeFree(ocode* node) {
    if (!node) return;
    if (node->type == OC_INST) inst_free(node->data.inst.ins);
    ocodeRelease(node);
}

namespace {

// `record`: a node record no list holds, made afresh, or null for a new one.
ocode* make(int32_t kind, int32_t line, const char* file, ocode* record = nullptr) {
    // Clearing a reused record wipes its old links and payload. An inst it still owned would be
    // lost, so free that before passing the record in.
    ocode* n = record ? static_cast<ocode*>(std::memset(static_cast<void*>(record), 0, sizeof *record)) : ocodeCreate();
    n->type = kind;
    n->line = line;
    n->file = file;
    return n;
}

// The displacement is stored as given; no target node or symbol is involved.
ocode* literal_branch(int32_t kind, int32_t disp, int32_t line, const char* file) {
    ocode* n = make(kind, line, file);
    n->data.branch.type = LITERAL_BRANCH;
    n->data.branch.literal = disp;
    return n;
}

ocode* symbol_branch(int32_t kind, symbol* label, int32_t line, const char* file) {
    ocode* n = make(kind, line, file);
    n->data.branch.type = SYMBOL_BRANCH;
    n->data.branch.label = label;
    return n;
}

// Fills in what is tested, not where to go: branch.type and the target are left for with_literal
// or with_symbol, so the node is incomplete until one of them has run.
ocode* bit_test(int32_t kind, symbol* s, int32_t off, int32_t access, int32_t bit, int32_t line,
                const char* file) {
    ocode* n = make(kind, line, file);
    n->data.branch.data.src_type = SRC_SYMBOL;
    n->data.branch.data.sym = s;
    n->data.branch.data.offset = off;
    n->data.branch.data.access = access;
    n->data.branch.data.bit = bit;
    return n;
}

// Tests a bit in a stack slot. SRC_IDX marks slot as the valid field, and no access flag is set
// because it applies to the symbol form.
ocode* bit_test_idx(int32_t kind, int32_t k, int32_t bit, int32_t line, const char* file) {
    ocode* n = make(kind, line, file);
    n->data.branch.data.src_type = SRC_IDX;
    n->data.branch.data.slot = k;
    n->data.branch.data.bit = bit;
    return n;
}

// Completes a bit-test node in place and returns it, so that the constructors below can be single
// expressions.
ocode* with_literal(ocode* n, int32_t disp) {
    n->data.branch.type = LITERAL_BRANCH;
    n->data.branch.literal = disp;
    return n;
}

ocode* with_symbol(ocode* n, symbol* label) {
    n->data.branch.type = SYMBOL_BRANCH;
    n->data.branch.label = label;
    return n;
}

// True when the node holds an instruction with one of the opcodes. Null nodes, other kinds and
// nodes without an instruction give false, so callers may pass a list's next or prev unchecked.
bool is_inst(const ocode* n, std::initializer_list<int> opcodes) {
    if (!n || n->type != OC_INST || !n->data.inst.ins) return false;
    for (int op : opcodes)
        if (n->data.inst.ins->opcode == op) return true;
    return false;
}

// Gives the text "NULL" and not a null pointer, because the result goes straight to a %s.
const char* label_name(const symbol* s) { return s && s->name ? s->name : "NULL"; }

const char* branch_name(int32_t kind) {
    switch (kind) {
    case OC_BRANCH: return "OC_BRANCH";
    case OC_BZ: return "OC_BZ";
    case OC_BNZ: return "OC_BNZ";
    case OC_BC: return "OC_BC";
    case OC_BNC: return "OC_BNC";
    case OC_BOV: return "OC_BOV";
    case OC_BNOV: return "OC_BNOV";
    case OC_BN: return "OC_BN";
    case OC_BNN: return "OC_BNN";
    default: return "";
    }
}

// The target must be a label node, as its label symbol is read without a check of its type. A
// label without a symbol, as objInsertLabel makes, shows as "NULL".
const char* target_label_name(const ocode* n) {
    const ocode* target = n->data.branch.node;
    return label_name(target ? target->data.label.sym : nullptr);
}

}  // namespace

ocode* ocodeNop() { return make(OC_NOP, 0, nullptr); }

// Also points the symbol back at this node, so a second label for the same symbol takes over the
// reference. A null symbol is allowed and gives an anonymous label that can be reached only
// through its node.
ocode* ocodeLabel(symbol* label, int32_t line, const char* file) {
    ocode* n = make(OC_LABEL, line, file);
    n->data.label.sym = label;
    if (label) ocode_symbol_node(label) = n;
    return n;
}

// Marks where the function begins and becomes the node its symbol refers to. The immutable flag is
// set on this marker and on the end marker.
ocode* ocodeBFunct(symbol* function, int32_t line, const char* file) {
    ocode* n = make(OC_BFUNCT, line, file);
    n->data.funct.sym = function;
    n->immutable = 1;
    if (function) ocode_symbol_node(function) = n;
    return n;
}

// Leaves the symbol's back reference alone, so that it keeps leading to the begin marker.
ocode* ocodeEFunct(symbol* function, int32_t line, const char* file) {
    ocode* n = make(OC_EFUNCT, line, file);
    n->data.funct.sym = function;
    n->immutable = 1;
    return n;
}

// Neither immutable nor recorded in the symbol, unlike the begin marker. printOcode treats this
// kind as one that must not reach it.
ocode* ocodeFunction(symbol* function, int32_t line, const char* file) {
    ocode* n = make(OC_FUNCTION, line, file);
    n->data.funct.sym = function;
    return n;
}

// Takes over the record: ocodeFree will free it with the node, so the same inst must not be put
// into two nodes. Use inst_copy for a second one.
ocode* ocodeInst(inst* ins, int32_t line, const char* file) {
    ocode* n = make(OC_INST, line, file);
    n->data.inst.ins = ins;
    return n;
}

ocode* ocodeBranchLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BRANCH, d, l, f); }
ocode* ocodeBZLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BZ, d, l, f); }
ocode* ocodeBNZLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BNZ, d, l, f); }
ocode* ocodeBCLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BC, d, l, f); }
ocode* ocodeBNCLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BNC, d, l, f); }
// The BV and BNV constructors make the kinds OC_BOV and OC_BNOV, and are printed under those
// names.
ocode* ocodeBVLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BOV, d, l, f); }
ocode* ocodeBNVLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BNOV, d, l, f); }
ocode* ocodeBNLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BN, d, l, f); }
ocode* ocodeBNNLiteral(int32_t d, int32_t l, const char* f) { return literal_branch(OC_BNN, d, l, f); }
ocode* ocodeBranchSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BRANCH, s, l, f); }
ocode* ocodeBZSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BZ, s, l, f); }
ocode* ocodeBNZSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BNZ, s, l, f); }
ocode* ocodeBCSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BC, s, l, f); }
ocode* ocodeBNCSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BNC, s, l, f); }
ocode* ocodeBNSymbol(symbol* s, int32_t l, const char* f) { return symbol_branch(OC_BN, s, l, f); }

// Targets a block instead of a place in the list; the number shown for it comes from
// ocode_block_number at the time of printing.
ocode* ocodeBranchBlock(block* b, int32_t line, const char* file) {
    ocode* n = make(OC_BRANCH, line, file);
    n->data.branch.type = BLOCK_BRANCH;
    n->data.branch.block = b;
    return n;
}

// Takes the branch kind from the caller and points directly at a label node. That label must
// outlive the branch, because the pointer is followed when the branch is printed.
ocode* ocodeBLabel(int32_t kind, ocode* label, int32_t line, const char* file) {
    ocode* n = make(kind, line, file);
    n->data.branch.type = LABEL_BRANCH;
    n->data.branch.node = label;
    return n;
}

// The bit-test constructors combine bit_test or bit_test_idx, which record the operand, with
// with_literal or with_symbol, which record the target.
ocode* ocodeBTFBSLiteral(symbol* s, int32_t off, int32_t a, int32_t bit, int32_t d, int32_t l, const char* f) {
    return with_literal(bit_test(OC_BTFBS, s, off, a, bit, l, f), d);
}
ocode* ocodeBTFBCLiteral(symbol* s, int32_t off, int32_t a, int32_t bit, int32_t d, int32_t l, const char* f) {
    return with_literal(bit_test(OC_BTFBC, s, off, a, bit, l, f), d);
}
ocode* ocodeBTFBSSymbol(symbol* s, int32_t off, int32_t a, int32_t bit, symbol* lab, int32_t l, const char* f) {
    return with_symbol(bit_test(OC_BTFBS, s, off, a, bit, l, f), lab);
}
ocode* ocodeBTFBCSymbol(symbol* s, int32_t off, int32_t a, int32_t bit, symbol* lab, int32_t l, const char* f) {
    return with_symbol(bit_test(OC_BTFBC, s, off, a, bit, l, f), lab);
}
ocode* ocodeBTFBSLiteral_idx(int32_t k, int32_t bit, int32_t d, int32_t l, const char* f) {
    return with_literal(bit_test_idx(OC_BTFBS, k, bit, l, f), d);
}
ocode* ocodeBTFBCLiteral_idx(int32_t k, int32_t bit, int32_t d, int32_t l, const char* f) {
    return with_literal(bit_test_idx(OC_BTFBC, k, bit, l, f), d);
}
ocode* ocodeBTFBSSymbol_idx(int32_t k, int32_t bit, symbol* lab, int32_t l, const char* f) {
    return with_symbol(bit_test_idx(OC_BTFBS, k, bit, l, f), lab);
}
ocode* ocodeBTFBCSymbol_idx(int32_t k, int32_t bit, symbol* lab, int32_t l, const char* f) {
    return with_symbol(bit_test_idx(OC_BTFBC, k, bit, l, f), lab);
}
// Push and pop markers carry nothing but their position. printOcode asserts on both, so they have
// to be replaced before a list is printed.
ocode* ocodePushTemps(int32_t line, const char* file) { return make(OC_PUSH_TEMPS, line, file); }
ocode* ocodePopTemps(int32_t line, const char* file) { return make(OC_POP_TEMPS, line, file); }

// From here to objPopTemps each function forwards its arguments unchanged to the ocode constructor
// of the matching name.
ocode* objBeginFunct(symbol* fn, int32_t l, const char* f) { return ocodeBFunct(fn, l, f); }
ocode* objEndFunct(symbol* fn, int32_t l, const char* f) { return ocodeEFunct(fn, l, f); }
ocode* objInst(inst* ins, int32_t l, const char* f) { return ocodeInst(ins, l, f); }
ocode* objLabel(symbol* s, int32_t l, const char* f) { return ocodeLabel(s, l, f); }
ocode* objNop() { return ocodeNop(); }
ocode* objBranchLiteral(int32_t d, int32_t l, const char* f) { return ocodeBranchLiteral(d, l, f); }
ocode* objBZLiteral(int32_t d, int32_t l, const char* f) { return ocodeBZLiteral(d, l, f); }
ocode* objBNZLiteral(int32_t d, int32_t l, const char* f) { return ocodeBNZLiteral(d, l, f); }
ocode* objBCLiteral(int32_t d, int32_t l, const char* f) { return ocodeBCLiteral(d, l, f); }
ocode* objBNCLiteral(int32_t d, int32_t l, const char* f) { return ocodeBNCLiteral(d, l, f); }
ocode* objBVLiteral(int32_t d, int32_t l, const char* f) { return ocodeBVLiteral(d, l, f); }
ocode* objBNVLiteral(int32_t d, int32_t l, const char* f) { return ocodeBNVLiteral(d, l, f); }
ocode* objBNLiteral(int32_t d, int32_t l, const char* f) { return ocodeBNLiteral(d, l, f); }
ocode* objBNNLiteral(int32_t d, int32_t l, const char* f) { return ocodeBNNLiteral(d, l, f); }
ocode* objBranchSymbol(symbol* s, int32_t l, const char* f) { return ocodeBranchSymbol(s, l, f); }
ocode* objBZSymbol(symbol* s, int32_t l, const char* f) { return ocodeBZSymbol(s, l, f); }
ocode* objBNZSymbol(symbol* s, int32_t l, const char* f) { return ocodeBNZSymbol(s, l, f); }
ocode* objBCSymbol(symbol* s, int32_t l, const char* f) { return ocodeBCSymbol(s, l, f); }
ocode* objBNCSymbol(symbol* s, int32_t l, const char* f) { return ocodeBNCSymbol(s, l, f); }
ocode* objBNSymbol(symbol* s, int32_t l, const char* f) { return ocodeBNSymbol(s, l, f); }
ocode* objBTFBSLiteral(symbol* s, int32_t o, int32_t a, int32_t b, int32_t d, int32_t l, const char* f) {
    return ocodeBTFBSLiteral(s, o, a, b, d, l, f);
}
ocode* objBTFBSLiteral_idx(int32_t k, int32_t b, int32_t d, int32_t l, const char* f) {
    return ocodeBTFBSLiteral_idx(k, b, d, l, f);
}
ocode* objBTFBSSymbol(symbol* s, int32_t o, int32_t a, int32_t b, symbol* lab, int32_t l, const char* f) {
    return ocodeBTFBSSymbol(s, o, a, b, lab, l, f);
}
ocode* objBTFBSSymbol_idx(int32_t k, int32_t b, symbol* lab, int32_t l, const char* f) {
    return ocodeBTFBSSymbol_idx(k, b, lab, l, f);
}
ocode* objBTFBCLiteral(symbol* s, int32_t o, int32_t a, int32_t b, int32_t d, int32_t l, const char* f) {
    return ocodeBTFBCLiteral(s, o, a, b, d, l, f);
}
ocode* objBTFBCLiteral_idx(int32_t k, int32_t b, int32_t d, int32_t l, const char* f) {
    return ocodeBTFBCLiteral_idx(k, b, d, l, f);
}
ocode* objBTFBCSymbol(symbol* s, int32_t o, int32_t a, int32_t b, symbol* lab, int32_t l, const char* f) {
    return ocodeBTFBCSymbol(s, o, a, b, lab, l, f);
}
ocode* objBTFBCSymbol_idx(int32_t k, int32_t b, symbol* lab, int32_t l, const char* f) {
    return ocodeBTFBCSymbol_idx(k, b, lab, l, f);
}
ocode* objPushTemps(int32_t l, const char* f) { return ocodePushTemps(l, f); }
ocode* objPopTemps(int32_t l, const char* f) { return ocodePopTemps(l, f); }

// Joins two lists and returns the head; if either is null, the other is returned as it is. other
// may be a chain, but must be given by its first node, since only that node's prev is set. Each
// call walks the whole first list, so building a long list node by node takes quadratic time;
// objAppendAfter avoids that.
ocode* objAppend(ocode* list, ocode* other) {
    if (!other) return list;
    if (!list) return other;
    ocode* tail = list;
    // Catches a list appended to itself before the walk starts, since the check in the loop begins
    // with the second node.
    COMPILER_ASSERT(other != list);
    while (tail->next) {
        tail = tail->next;
        // A node appended to its own list would make a cycle.
        COMPILER_ASSERT(tail != other);
    }
    tail->next = other;
    other->prev = tail;
    return list;
}

// Appends like objAppend, but starts at *last and not at the head. On return *last is the true
// tail, or null if both lists are empty. *last may be null or any node of the list, but never a
// node of another list or a freed one. Example: with list a-b, *last at b and other c-d, c is
// linked after b and *last moves on to d.
ocode* objAppendAfter(ocode* list, ocode** last, ocode* other) {
    COMPILER_ASSERT(last != nullptr);
    // With an empty list a leftover *last could point into some earlier list, so it is reset and
    // the search below starts at the new head.
    if (!list) {
        list = other;
        *last = nullptr;
    } else if (other) {
        COMPILER_ASSERT(other != list);
        // *last is only a hint: nodes may have been added behind it since, so the walk continues
        // to the real end.
        ocode* tail = *last ? *last : list;
        while (tail->next) tail = tail->next;
        COMPILER_ASSERT(tail != other);
        tail->next = other;
        other->prev = tail;
    }
    // Runs even when other is null, so a call with nothing to append still refreshes *last. The
    // walk covers the nodes just added, as other may be a chain.
    if (list) {
        ocode* tail = *last ? *last : list;
        while (tail->next) tail = tail->next;
        *last = tail;
    }
    return list;
}

// Puts an anonymous label in front of node and returns it, taking line and file from node. If node
// was the head, the label is the new head and the caller has to update its list pointer. record
// may supply a node to reuse, under the terms given at make.
ocode* objInsertLabel(ocode* node, ocode* record) {
    COMPILER_ASSERT(node != nullptr);
    // Both neighbours must agree with node before the links change; otherwise the insertion would
    // spread a broken chain further.
    COMPILER_ASSERT(!node->prev || node->prev->next == node);
    COMPILER_ASSERT(!node->next || node->next->prev == node);
    ocode* label = make(OC_LABEL, node->line, node->file, record);
    // The label's prev has to be read from node before node->prev is overwritten at the end.
    label->prev = node->prev;
    if (node->prev) node->prev->next = label;
    label->next = node;
    node->prev = label;
    return label;
}

// Frees node and everything after it; nodes before it are not touched and would keep a dangling
// next. Null does nothing.
void objFree(ocode* node) {
    while (node) {
        // Read before the free, since the record is back in the pool afterwards.
        ocode* next = node->next;
        ocodeFree(node);
        node = next;
    }
}

// These three tell the call forms apart by opcode; a CALL's second word is a WORD2 record and
// matches none of them.
int is_call(const ocode* n) { return is_inst(n, {CALL}); }
int is_rcall(const ocode* n) { return is_inst(n, {RCALL}); }
int is_callw(const ocode* n) { return is_inst(n, {CALLW}); }

// Numbers the nodes from 0 in list order and returns how many there are, 0 for null. It must be
// given the head. The numbers are not kept up by the append and insert functions, so renumber
// after changing the list.
int ocode_enumerate(ocode* list) {
    int count = 0;
    COMPILER_ASSERT(!list || !list->prev);
    for (ocode* n = list; n; n = n->next) {
        // Checks the back link of each following node on the way, so a list with broken prev
        // pointers stops here.
        COMPILER_ASSERT(!n->next || n->next->prev == n);
        n->number = count++;
    }
    return count;
}

// Prints one node to standard output and returns 1 for instructions and branches, 0 for no-ops,
// labels and function markers. Each entry opens with the source line, padded to four columns.
int printOcode(const ocode* node, int newline) {
    long line = node->line;
    int result = 0;
    const auto& br = node->data.branch;
    switch (node->type) {
    case OC_NOP: std::printf("(%4ld): OC_NOP", line); break;
    case OC_LABEL:
        if (node->data.label.sym)
            std::printf("(%4ld): OC_LABEL: %s", line, label_name(node->data.label.sym));
        else
            std::printf("(%4ld): OC_LABEL", line);
        break;
    case OC_BFUNCT: std::printf("(%4ld): OC_BFUNCT: %s", line, label_name(node->data.funct.sym)); break;
    case OC_EFUNCT: std::printf("(%4ld): OC_EFUNCT: %s", line, label_name(node->data.funct.sym)); break;
    case OC_INST:
        // The text is padded to 25 columns so that whatever follows on the line can align; longer
        // text is not cut.
        std::printf("(%4ld): %-25s", line, inst_print(node->data.inst.ins));
        result = 1;
        break;
    case OC_BRANCH: case OC_BZ: case OC_BNZ: case OC_BC: case OC_BNC: case OC_BOV: case OC_BNOV:
    case OC_BN: case OC_BNN: {
        // The two negative-flag branches have always ended their own line.
        const char* end = node->type == OC_BN || node->type == OC_BNN ? "\n" : "";
        const char* name = branch_name(node->type);
        if (br.type == LITERAL_BRANCH)
            std::printf("(%4ld): %s %ld%s", line, name, static_cast<long>(br.literal), end);
        else if (br.type == SYMBOL_BRANCH)
            std::printf("(%4ld): %s %s%s", line, name, label_name(br.label), end);
        else if (br.type == LABEL_BRANCH)
            std::printf("(%4ld): %s %s%s", line, name, target_label_name(node), end);
        else if (br.type == BLOCK_BRANCH)
            std::printf("(%4ld): %s block #%d%s", line, name, ocode_block_number(br.block), end);
        else
            std::printf("(%4ld): %s xxxx%s", line, name, end);
        result = 1;
        break;
    }
    case OC_BTFBS: case OC_BTFBC: {
        const char* name = node->type == OC_BTFBS ? "OC_BTFBS" : "OC_BTFBC";
        // The two modes use different layouts: here the access flag comes before the bit, while
        // the extended form prints the bit first. For access 1 and bit 3 that is "reg+0, 1, 3"
        // against "reg+0, 3, 1".
        if (!compiler_extended_mode) {
            // No stack-slot operands in this build: register, access flag, bit.
            COMPILER_ASSERT(br.data.src_type == SRC_SYMBOL);
            const char* reg = label_name(br.data.sym);
            if (br.type == LITERAL_BRANCH)
                std::printf("(%4ld): %s %s+%d, %d, %d --> %ld", line, name, reg, br.data.offset, br.data.access,
                            br.data.bit, static_cast<long>(br.literal));
            else if (br.type == SYMBOL_BRANCH)
                std::printf("(%4ld): %s %s+%d, %d, %d --> %s", line, name, reg, br.data.offset, br.data.access,
                            br.data.bit, label_name(br.label));
            else if (br.type == LABEL_BRANCH)
                std::printf("(%4ld): %s %s+%d, %d, %d --> %s", line, name, reg, br.data.offset, br.data.access,
                            br.data.bit, target_label_name(node));
            else if (br.type == BLOCK_BRANCH)
                std::printf("(%4ld): %s %s+%d, %d, %d --> block #%d", line, name, reg, br.data.offset,
                            br.data.access, br.data.bit, ocode_block_number(br.block));
            else
                std::printf("(%4ld): %s xxxx", line, name);
            result = 1;
            break;
        }
        // In extended mode the line is put together in three steps: the name, the tested operand,
        // then the target. A stack slot shows as "[5], 2" for slot 5, bit 2, with no access flag.
        std::printf("(%4ld): %s ", line, name);
        if (br.data.src_type == SRC_SYMBOL)
            std::printf("%s+%d, %d, %d ", label_name(br.data.sym), br.data.offset, br.data.bit, br.data.access);
        else {
            COMPILER_ASSERT(br.data.src_type == SRC_IDX);
            std::printf("[%d], %d ", br.data.slot, br.data.bit);
        }
        if (br.type == LITERAL_BRANCH)
            std::printf("--> %ld", static_cast<long>(br.literal));
        else if (br.type == SYMBOL_BRANCH)
            std::printf("--> %s", label_name(br.label));
        else if (br.type == LABEL_BRANCH)
            std::printf("--> %s", target_label_name(node));
        else if (br.type == BLOCK_BRANCH)
            std::printf("--> block #%d", ocode_block_number(br.block));
        else
            std::printf("(%4ld): %s xxxx", line, name);
        result = 1;
        break;
    }
    case OC_FUNCTION: case OC_PUSH_TEMPS: case OC_POP_TEMPS:
        // A string literal is never null, so the negation is false and the assertion fails for
        // these kinds, with the string as its message.
        COMPILER_ASSERT(!"printable code-list node");
    default: break;
    }
    // Only the low byte counts, so a value such as 256 prints no newline. OC_BN and OC_BNN have
    // already ended their line and get an empty one after it.
    if (newline & 0xFF) std::printf("\n");
    return result;
}
