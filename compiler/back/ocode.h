// Generated-code lists: doubly linked lists of ocode nodes (instructions,
// labels, function boundaries, pseudo branches and temporaries markers), the
// node makers, the obj* layer the code generator calls, predicates and the
// one-line print.
//
// Every maker takes the source line and file last; every list operation
// returns the head of the list, which callers must keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "compiler/back/inst.h"
#include "compiler/front/mode.h"

struct symbol;
struct block;  // the optimiser's basic block

enum ocode_kind_t : int32_t {
    OC_NOP = 0,
    OC_LABEL = 1,
    OC_BFUNCT = 2,
    OC_EFUNCT = 3,
    OC_INST = 4,
    OC_BRANCH = 5,
    OC_BZ = 6,
    OC_BNZ = 7,
    OC_BC = 8,
    OC_BNC = 9,
    OC_BOV = 10,
    OC_BNOV = 11,
    OC_BN = 12,
    OC_BNN = 13,
    OC_BTFBS = 14,
    OC_BTFBC = 15,
    OC_FUNCTION = 16,
    OC_PUSH_TEMPS = 17,
    OC_POP_TEMPS = 18,
};

enum branch_target_t : int32_t { LITERAL_BRANCH = 0, SYMBOL_BRANCH = 1, LABEL_BRANCH = 2, BLOCK_BRANCH = 3 };
// How a bit-test pseudo branch names the tested byte.
enum : int32_t { SRC_IDX = 0, SRC_SYMBOL = 1 };
enum : int32_t { NOT_RESOLVED = 0 };

// The fields every walk of a list reads come first, with the start of the
// kind's own data (an instruction's record, a label's symbol, a branch's
// kind and target), within the first cache line of the 128-byte record: a
// walk that asks what each node is reads one line of it.
struct ocode {
    int32_t type;  // ocode_kind_t
    int32_t number;
    ocode* prev;
    ocode* next;
    uint32_t immutable;
    union {
        struct {
            symbol* sym;
            uint8_t used_in_relocation;
        } label;
        struct {
            symbol* sym;
        } funct;
        struct {
            inst* ins;  // owned
        } inst;
        struct {
            int32_t type;  // branch_target_t
            int32_t literal;
            symbol* label;
            ocode* node;
            struct block* block;
            struct {
                int32_t src_type;
                int32_t offset;
                int32_t access;
                int32_t bit;
                union {
                    symbol* sym;
                    int32_t slot;  // SRC_IDX
                };
            } data;
            int32_t resolved;
        } branch;
    } data;
    uint32_t key;
    int32_t line;
    const char* file;  // not owned
    int32_t rule;
    // Up to two whole cache lines, so that in a slab of nodes every node's
    // first fields share one line.
    char padding[12];
};
static_assert(sizeof(void*) != 8 || sizeof(ocode) == 128, "a code node fills two cache lines");

// The optimiser supplies the number a block prints with; -1 until it does.
extern int (*ocode_block_number)(const block* b);

// The symbol field through which a label symbol refers to its OC_LABEL node
// and a function symbol to its OC_BFUNCT node.
ocode*& ocode_symbol_node(symbol* s);

// Node layer. Nodes come zeroed from a pool of their own (record_pool.h);
// ocodeRelease gives a node back without its instruction record, ocodeFree
// with it.
ocode* ocodeCreate();
void ocodeRelease(ocode* node);
void ocodeFree(ocode* node);
ocode* ocodeNop();
ocode* ocodeLabel(symbol* label, int32_t line, const char* file);
ocode* ocodeBFunct(symbol* function, int32_t line, const char* file);
ocode* ocodeEFunct(symbol* function, int32_t line, const char* file);
ocode* ocodeFunction(symbol* function, int32_t line, const char* file);
ocode* ocodeInst(inst* ins, int32_t line, const char* file);
ocode* ocodeBranchLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBZLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBNZLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBCLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBNCLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBVLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBNVLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBNLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBNNLiteral(int32_t disp, int32_t line, const char* file);
ocode* ocodeBranchSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBZSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBNZSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBCSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBNCSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBNSymbol(symbol* label, int32_t line, const char* file);
ocode* ocodeBranchBlock(block* b, int32_t line, const char* file);
ocode* ocodeBLabel(int32_t kind, ocode* label, int32_t line, const char* file);
ocode* ocodeBTFBSLiteral(symbol* s, int32_t off, int32_t access, int32_t bit, int32_t disp, int32_t line,
                         const char* file);
ocode* ocodeBTFBCLiteral(symbol* s, int32_t off, int32_t access, int32_t bit, int32_t disp, int32_t line,
                         const char* file);
ocode* ocodeBTFBSSymbol(symbol* s, int32_t off, int32_t access, int32_t bit, symbol* label, int32_t line,
                        const char* file);
ocode* ocodeBTFBCSymbol(symbol* s, int32_t off, int32_t access, int32_t bit, symbol* label, int32_t line,
                        const char* file);
ocode* ocodeBTFBSLiteral_idx(int32_t k, int32_t bit, int32_t disp, int32_t line, const char* file);
ocode* ocodeBTFBCLiteral_idx(int32_t k, int32_t bit, int32_t disp, int32_t line, const char* file);
ocode* ocodeBTFBSSymbol_idx(int32_t k, int32_t bit, symbol* label, int32_t line, const char* file);
ocode* ocodeBTFBCSymbol_idx(int32_t k, int32_t bit, symbol* label, int32_t line, const char* file);
ocode* ocodePushTemps(int32_t line, const char* file);
ocode* ocodePopTemps(int32_t line, const char* file);

// Code-list layer.
ocode* objBeginFunct(symbol* function, int32_t line, const char* file);
ocode* objEndFunct(symbol* function, int32_t line, const char* file);
ocode* objInst(inst* ins, int32_t line, const char* file);
ocode* objLabel(symbol* label, int32_t line, const char* file);
ocode* objNop();
ocode* objBranchLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBZLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBNZLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBCLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBNCLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBVLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBNVLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBNLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBNNLiteral(int32_t disp, int32_t line, const char* file);
ocode* objBranchSymbol(symbol* label, int32_t line, const char* file);
ocode* objBZSymbol(symbol* label, int32_t line, const char* file);
ocode* objBNZSymbol(symbol* label, int32_t line, const char* file);
ocode* objBCSymbol(symbol* label, int32_t line, const char* file);
ocode* objBNCSymbol(symbol* label, int32_t line, const char* file);
ocode* objBNSymbol(symbol* label, int32_t line, const char* file);
ocode* objBTFBSLiteral(symbol* s, int32_t off, int32_t access, int32_t bit, int32_t disp, int32_t line,
                       const char* file);
ocode* objBTFBSLiteral_idx(int32_t k, int32_t bit, int32_t disp, int32_t line, const char* file);
ocode* objBTFBSSymbol(symbol* s, int32_t off, int32_t access, int32_t bit, symbol* label, int32_t line,
                      const char* file);
ocode* objBTFBSSymbol_idx(int32_t k, int32_t bit, symbol* label, int32_t line, const char* file);
ocode* objBTFBCLiteral(symbol* s, int32_t off, int32_t access, int32_t bit, int32_t disp, int32_t line,
                       const char* file);
ocode* objBTFBCLiteral_idx(int32_t k, int32_t bit, int32_t disp, int32_t line, const char* file);
ocode* objBTFBCSymbol(symbol* s, int32_t off, int32_t access, int32_t bit, symbol* label, int32_t line,
                      const char* file);
ocode* objBTFBCSymbol_idx(int32_t k, int32_t bit, symbol* label, int32_t line, const char* file);
ocode* objPushTemps(int32_t line, const char* file);
ocode* objPopTemps(int32_t line, const char* file);
// Appends the list `other` to `list`; either may be null.
ocode* objAppend(ocode* list, ocode* other);
// The same for a list built by appends only: `*last` is null or a node of
// `list` at or after which its end lies (the caller keeps it between calls),
// so the cost is the nodes added, not the list's length. Updates `*last`.
ocode* objAppendAfter(ocode* list, ocode** last, ocode* other);
// Splices a symbol-less label in before `node` and returns the label.
// `record`: a node record no list holds, to make the label in, or null.
ocode* objInsertLabel(ocode* node, ocode* record = nullptr);
// Frees `node` and every node after it.
void objFree(ocode* node);

// Predicates. The control-flow ones answer from one table of instruction
// classes, in line: every pass of the optimiser asks them of every node.
namespace ocode_classes {
enum : uint8_t {
    kSkip = 1,            // skips the next instruction on a condition
    kReturn = 2,          // returns in both builds
    kExtendedReturn = 4,  // returns in the extended build
    kJump = 8,            // BRA, GOTO
    kFlagBranch = 16,     // branches on a STATUS flag
    kReset = 32,
};

inline constexpr std::array<uint8_t, INSTTYPE_LAST + 1> kTable = [] {
    std::array<uint8_t, INSTTYPE_LAST + 1> t{};
    for (int op : {BTFSC, BTFSS, CPFSEQ, CPFSGT, CPFSLT, DCFSNZ, DECFSZ, INCFSZ, INFSNZ, TSTFSZ}) t[op] |= kSkip;
    for (int op : {RETURN, RETFIE, RETLW, RESET}) t[op] |= kReturn;
    // ADDULNK and SUBULNK return too, but only the extended build has them.
    for (int op : {ADDULNK, SUBULNK}) t[op] |= kExtendedReturn;
    for (int op : {BRA, GOTO}) t[op] |= kJump;
    for (int op : {BC, BN, BNC, BNN, BNOV, BNZ, BOV, BZ}) t[op] |= kFlagBranch;
    t[RESET] |= kReset;
    return t;
}();

inline uint8_t of(const ocode* n) {
    if (!n || n->type != OC_INST || !n->data.inst.ins) return 0;
    const int32_t op = n->data.inst.ins->opcode;
    return op >= 0 && op <= INSTTYPE_LAST ? kTable[static_cast<std::size_t>(op)] : 0;
}
}  // namespace ocode_classes

inline int is_skip_conditional(const ocode* n) { return (ocode_classes::of(n) & ocode_classes::kSkip) != 0; }
inline int is_return(const ocode* n) {
    using namespace ocode_classes;
    return (of(n) & (compiler_extended_mode ? kReturn | kExtendedReturn : kReturn)) != 0;
}
int is_call(const ocode* n);
int is_rcall(const ocode* n);
int is_callw(const ocode* n);
inline int is_unconditional_branch(const ocode* n) {
    return n && (n->type == OC_BRANCH || (ocode_classes::of(n) & ocode_classes::kJump) != 0);
}
inline int is_conditional_branch(const ocode* n) {
    if (!n) return 0;
    if (n->type >= OC_BZ && n->type <= OC_BTFBC) return 1;
    return (ocode_classes::of(n) & ocode_classes::kFlagBranch) != 0;
}
inline int is_branch(const ocode* n) {
    using namespace ocode_classes;
    if (!n) return 0;
    if (n->type >= OC_BRANCH && n->type <= OC_BTFBC) return 1;
    return (of(n) & (kFlagBranch | kJump | kSkip | kReset)) != 0;
}

// Numbers the nodes 0, 1, 2 ... and returns the count.
int ocode_enumerate(ocode* list);
// Prints the node on standard output; 1 for instructions and pseudo branches.
int printOcode(const ocode* node, int newline);
