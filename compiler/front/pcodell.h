// The low-level operation tree (`pcodell_t`) that translation builds for
// every statement and the instruction selector labels and reduces, and the
// doubly linked statement list (`stmt_node`) that strings the trees together.
#pragma once

#include <cstdint>

#include "compiler/front/symtbl.h"
#include "compiler/front/type.h"

struct hinst;
struct switch_info;
struct initializer_item;

enum pcodell_opcode_t : int32_t {
#define PCODELL_OP(name, code) name = code,
#include "compiler/front/pcodell_ops.def"
#undef PCODELL_OP
};

// Operator codes of the commutative family.
enum cop_t : int32_t { B_ADD = 0, B_AND = 1, B_OR = 2, B_XOR = 3 };

// pcodell_t::flags
enum : uint8_t { LL_LVALUE = 0x01 };

// Words of a pragma record carried by I_PRAGMA.
constexpr int PRAGMA_RECORD_WORDS = 35;

// A node is one of many alive at once: every function's trees stay until
// code generation, so a large unit holds millions. Each operator reads only
// one group of the operand fields below (its constant, its symbol, its
// labels, ...), and the groups share their storage. The sizes of moves,
// indirections, calls and arguments are read together with other groups and
// stay apart.
struct pcodell_t {
    int32_t line;
    int32_t opcode;
    const char* file;
    pcodell_t* left;
    pcodell_t* right;
    struct type* type;
    struct type* lvalue_type;
    void* state;  // the selector's node state, owned and freed with the node
    int32_t converted_lvalue;
    uint8_t flags;  // LL_LVALUE
    struct {
        union {
            union {
                struct {
                    ::cnst value;
                } cnst;  // constants
                struct {
                    symbol* sym;
                } var;       // identifiers
                int32_t cop;  // cop_t: the commutative operators
                struct {
                    int32_t offset;  // byte offset of the member
                    int32_t bit_offset;
                    int32_t bit_size;
                    int32_t is_signed;
                } member;  // members and bit-fields
            } expr;
            int32_t incr;  // increment amount
            struct {
                symbol* false_label;  // placed before the third operand
                symbol* end_label;    // placed after the whole expression
            } cond;
            struct {
                symbol* label;
            } logic;
            initializer_item* init;  // I_INITX
            struct {
                symbol* label;
                int32_t size;         // returns: size of the returned value
                int32_t param_bytes;  // returns: the function's parameter bytes
            } jmp;
            struct {
                symbol* sym;
            } label;
            struct {
                symbol* sym;
                int32_t param_bytes;
                int32_t local_bytes;
                int32_t return_size;
            } funct;
            hinst* asm_items;
            switch_info* switch_data;
            intptr_t* pragma;  // I_PRAGMA: the record's PRAGMA_RECORD_WORDS words, owned
            struct section* section;
        };
        int32_t access_size;  // moves and indirections
        int32_t value_size;
        int32_t arg_bytes;  // calls
    } data;
};

#define LEFT_CHILD(p) ((p)->left)
#define RIGHT_CHILD(p) ((p)->right)

struct stmt_node {
    pcodell_t* tree;
    stmt_node* next;
    stmt_node* prev;
    // On the first node of a list: a node at or after it that was the last
    // when the list last grew, so that appends need not walk the whole list
    // (nodes are never taken out of a statement list, so it stays in it).
    stmt_node* last_hint = nullptr;
};

struct opcodename_t {
    int32_t opcode;
    const char* name;
};
extern const opcodename_t opcodenames[];

pcodell_t* pcodell_create(int32_t opcode, pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* pcodell_copy(const pcodell_t* node);
void pcodellFreeTree(pcodell_t* node);

stmt_node* stmtCreate(pcodell_t* tree);
stmt_node* stmtAppend(stmt_node* list, stmt_node* element);
void stmtInsertAfter(stmt_node* element, stmt_node* added);
void stmtFreeList(stmt_node* list);

int is_pcodell_constant(const pcodell_t* node);
int isPcodellIdentifier(const pcodell_t* node);
int is_identifier(const pcodell_t* node);
int isPcodellIndirection(const pcodell_t* node);
int isPcodellBitfield(const pcodell_t* node);
int isPcodellMember(const pcodell_t* node);
int is_pcodell_commutativeOperator(const pcodell_t* node);
int isPcodellSimpleAssignment(const pcodell_t* node);
int isPcodellNop(const pcodell_t* node);
int isPcodellCall(const pcodell_t* node);
int is_opcode_cast(int32_t opcode);
int isPcodellZero(const pcodell_t* node);
void set_pcodell_lvalue(pcodell_t* node);

const char* pcodell_get_opcode_name(int32_t opcode);
void pcodell_dbg_dump_tree(const pcodell_t* node);
