// The syntax tree that the C parser builds (`pcodehl` nodes), the flat type
// lists of declarations (`typehl` of `typenodehl` items), the typedef scopes
// that let the scanner tell typedef names from identifiers, and the in-line
// assembly items of "_asm" blocks.
#pragma once

#include <cstdint>

// The pragma record: what a "#pragma" line asks for, many words.
constexpr int YYVALUE_WORDS = 35;
struct yyvalue {
    intptr_t w[YYVALUE_WORDS];
};

// The C parser's value, also the token value: three words, copied on every
// shift and reduction, so it stays small. A pragma token carries its record
// by pointer (word 1).
constexpr int PARSER_VALUE_WORDS = 3;
struct parser_value {
    intptr_t w[PARSER_VALUE_WORDS];
};

enum pcodehl_opcode_t : int32_t {
    H_NOP = 1000,
    H_ADD, H_SUB, H_MUL, H_DIV, H_MOD,
    H_PREINC, H_PSTINC, H_MINUS, H_PLUS, H_PREDEC, H_PSTDEC,
    H_INDIR, H_REF, H_INDEX,
    H_EQ, H_NE, H_LT, H_GT, H_LTE, H_GTE,
    H_LNOT, H_LAND, H_LOR, H_BNOT, H_BAND, H_BOR, H_BXOR, H_SHR, H_SHL,
    H_IF, H_IFE, H_JMP, H_CALL, H_SWITCH, H_CASE, H_WHILE, H_DO,
    H_FORPRE, H_FORCOND, H_FORPOST, H_BREAK, H_CONTINUE, H_ELSE, H_RETURN, H_DEFAULT,
    H_ASSIGN, H_MULA, H_DIVA, H_MODA, H_ADDA, H_SUBA, H_SHLA, H_SHRA, H_ANDA, H_ORA, H_XORA,
    H_COMMA, H_MEMBER, H_COND, H_CONDSEP, H_IDENT, H_CNST, H_STRING, H_ASM,
    H_SIZEOFEXPR, H_SIZEOFTYPE, H_CAST, H_STMTLST, H_LABEL, H_CSTMT, H_DECL, H_DECLLST,
    H_FUNCT, H_DEF, H_DEFLST, H_ARG, H_ILIST, H_PRAGMA,
    // Set by the translation driver alone, on an H_CNST that is an element
    // of an initializer list (payload as H_CNST's).
    H_ICNST,
};
static_assert(H_PRAGMA == 1078);

// Payload words by node code (word n is payload[n - 1]):
//   H_MEMBER     1 member name (owned), 2 1 for ".", 0 for "->"
//   H_IDENT      1 name (owned), 2 1 when it is the called expression of a call
//   H_CNST       1 constant kind (0-8), 2 value
//   H_STRING     1 bytes (owned, zero-terminated), 2 length
//   H_ASM        1 first hinst item
//   H_SIZEOFTYPE, H_CAST   1 type list of the type name
//   H_LABEL      1 label name (owned)
//   H_CSTMT      1 line of the closing brace, 2 its file (owned)
//   H_DECL       1 type list (owned), 2 a subtree owned by the node
//   H_FUNCT      1 function name (owned)
//   H_ILIST      1 bit 0 set when written in braces
//   H_PRAGMA     1 the pragma record (YYVALUE_WORDS words, owned)
// A unit has a node for every token of note, so the pragma record, the one
// payload of many words, lives apart rather than in every node.
struct pcodehl {
    int32_t opcode;
    int32_t line;
    pcodehl* left;
    pcodehl* right;
    pcodehl* link;  // pre-order chain of the translation driver
    const char* file;  // kept for the whole run, shared by every node of the file
    intptr_t payload[2];
};

// The pragma record of an H_PRAGMA node.
inline const intptr_t* hl_pragma_record(const pcodehl* n) { return reinterpret_cast<const intptr_t*>(n->payload[0]); }

// Codes of a type item.
enum typenodehl_code_t : int32_t {
    D_CHAR = 0, D_INT, D_FLOAT, D_DOUBLE, D_VOID, D_UNSIGNED, D_SIGNED, D_SHORT, D_LONG,
    D_CONST = 9, D_VOLATILE, D_ROM, D_RAM, D_NEAR, D_FAR,
    D_EXTERN = 15, D_STATIC, D_REGISTER, D_TYPEDEF, D_AUTO, D_OVERLAY,
    D_POINTER = 21, D_ARRAY = 22, D_FUNCTION = 23,
    D_STRUCT = 24, D_UNION = 25, D_ENUM = 26, D_MEMBER = 27,
};

// Payload by code:
//   D_ARRAY     1 size expression (pcodehl*) or none
//   D_FUNCTION  1 first param_item or none, 2 bit 0 set for a prototype
//   D_STRUCT, D_UNION  1 tag name (owned), 2 base list (typehl*), 3 member list (typehl* of D_MEMBER) or none
//   D_ENUM      1 tag name (owned), 2 first enumerator_item or none
//   D_MEMBER    1 member name (owned) or none, 2 the member's type list, 3 bit-field width expression or none
struct typenodehl {
    int32_t code;
    intptr_t payload[3];
    typenodehl* next;
    typenodehl* prev;
};

struct typehl {
    typenodehl* head;
    typenodehl* tail;
};

struct param_item {
    pcodehl* name;  // H_IDENT or none
    typehl* type;
    int32_t is_ellipsis;
    param_item* next;
};

struct enumerator_item {
    char* name;
    pcodehl* value;  // none when not given
    enumerator_item* next;
};

// Typedef entry of a typedef scope.
struct td {
    char* name;
    int32_t hidden;
    typehl* type;  // none for a hiding entry
};

enum hinst_type_t : int32_t { LABEL_HINST = 0, INST_HINST = 1 };

struct asm_operand {
    char* symbol;   // none for a literal
    int32_t value;  // the constant, or the offset added to the symbol
    asm_operand* next;
};

struct hinst {
    int32_t type;  // hinst_type_t
    char* mnemonic;
    char* label;
    asm_operand* operands;
    int32_t line;
    char* file;
    hinst* next;
};

// Position pair of getLineno: line and a heap copy of the file name.
struct lineno_t {
    int32_t line;
    char* file;
};
lineno_t getLineno(int32_t line, const char* file);

// The run's kept copy of a file name, the one every node naming that file
// holds; it lasts the whole run.
const char* hl_kept_file(const char* file);

// Node and list constructors.
pcodehl* new_pcodehl(int32_t code, pcodehl* left, pcodehl* right, int32_t line, const char* file);
typenodehl* new_typenodehl(int32_t code);
typehl* new_typehl();
typehl* typehl_copy(const typehl* list);
typenodehl* typehl_append(typehl* list, typenodehl* item);
typenodehl* typehl_insert(typehl* list, typenodehl* item);
void typehl_free(typehl* list);
void typenodehl_free(typenodehl* item);
void hl_type_free(typehl* list);
void hl_free_ast(pcodehl* node);
// Appends every item of `from` (copied) to `to`; a null `to` starts a new list.
typehl* typehl_append_copy(typehl* to, const typehl* from);
// Appends the items of `from` to `to` and frees the `from` record.
typehl* typehl_join(typehl* to, typehl* from);

// Grammar-action constructors.
pcodehl* identifier(const char* name, int32_t line, const char* file);
pcodehl* constant_primary_expression(int32_t kind, intptr_t value, int32_t line, const char* file);
pcodehl* string_literal_expression(char* bytes, intptr_t length, int32_t line, const char* file);
pcodehl* index_expression(pcodehl* a, pcodehl* i, int32_t line, const char* file);
pcodehl* call_expression(pcodehl* f, pcodehl* args, int32_t line, const char* file);
pcodehl* pre_increment_expression(pcodehl* x, int32_t line, const char* file);
pcodehl* post_increment_expression(pcodehl* x, int32_t line, const char* file);
pcodehl* pre_decrement_expression(pcodehl* x, int32_t line, const char* file);
pcodehl* post_decrement_expression(pcodehl* x, int32_t line, const char* file);
pcodehl* member_access_expression(pcodehl* x, char* name, int dot, int32_t line, const char* file);
pcodehl* argument_expression(pcodehl* list, pcodehl* arg, int32_t line, const char* file);
pcodehl* unary_expression(pcodehl* x, int op, int32_t line, const char* file);
pcodehl* sizeof_expression_expression(pcodehl* x, int32_t line, const char* file);
pcodehl* sizeof_type_expression(typehl* type, int32_t line, const char* file);
pcodehl* explicit_cast_expression(pcodehl* x, typehl* type, int32_t line, const char* file);
pcodehl* multiplicative_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file);
pcodehl* additive_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file);
pcodehl* shift_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file);
pcodehl* comparison_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file);
pcodehl* binary_bitwise_expression(pcodehl* a, pcodehl* b, int op, int32_t line, const char* file);
pcodehl* logical_expression(pcodehl* a, pcodehl* b, int token, int32_t line, const char* file);
pcodehl* conditional_expression(pcodehl* c, pcodehl* t, pcodehl* f, int32_t line, const char* file);
pcodehl* assignment_expression(pcodehl* target, pcodehl* value, int token, int32_t line, const char* file);
pcodehl* comma_expression(pcodehl* a, pcodehl* b, int32_t line, const char* file);
pcodehl* constant_expression(pcodehl* x);
pcodehl* label_statement(pcodehl* stmt, char* name, int32_t line, const char* file);
pcodehl* case_label_statement(pcodehl* stmt, pcodehl* value, int32_t line, const char* file);
pcodehl* default_label_statement(pcodehl* stmt, int32_t line, const char* file);
pcodehl* if_statement(pcodehl* c, pcodehl* s, int32_t line, const char* file);
pcodehl* if_else_statement(pcodehl* c, pcodehl* s1, pcodehl* s2, int32_t else_line, const char* else_file,
                           int32_t line, const char* file);
pcodehl* switch_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file);
pcodehl* while_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file);
pcodehl* do_statement(pcodehl* c, pcodehl* body, int32_t line, const char* file);
pcodehl* for_statement(pcodehl* e1, pcodehl* e2, pcodehl* e3, pcodehl* body, int32_t line, const char* file);
pcodehl* goto_statement(char* name, int32_t line, const char* file);
pcodehl* continue_statement(int32_t line, const char* file);
pcodehl* break_statement(int32_t line, const char* file);
pcodehl* return_statement(pcodehl* x, int32_t line, const char* file);
pcodehl* compound_statement(pcodehl* decls, pcodehl* stmts, int32_t open_line, const char* open_file,
                            int32_t close_line, const char* close_file);
pcodehl* declaration_list(pcodehl* list, pcodehl* decl);
pcodehl* new_declaring_list(const typehl* specifiers, pcodehl* name, typehl* declarator, pcodehl* init);
pcodehl* declaring_list(pcodehl* list, const typehl* specifiers, pcodehl* name, typehl* declarator,
                        pcodehl* init);
typenodehl* member_declaring_list(const typehl* specifiers, pcodehl* name, typehl* declarator, pcodehl* width);
typehl* aggregate_name(int is_union, char* tag, typehl* members, typehl* base);
pcodehl* sue_specifier(typehl* list, int32_t line, const char* file);
pcodehl* function_definition(const typehl* specifiers, typehl* declarator, const char* name, pcodehl* body,
                             int32_t line, const char* file);
pcodehl* initializer_list(pcodehl* list, pcodehl* element, int32_t line, const char* file);
pcodehl* pcodehl_head_list(int32_t code, pcodehl* item, pcodehl* list, int32_t line, const char* file);
pcodehl* pcodehl_tail_list(int32_t code, pcodehl* list, pcodehl* item, int32_t line, const char* file);

// Typedef scopes.
void enter_typedef_scope();
void exit_typedef_scope();
void s_declare_typedef(const char* name, typehl* list);
td* lookup_typedef(const char* name);
void override_typedef(const char* name);
int s_is_decl_typedef(const typehl* list);
// Number of open typedef scopes.
int lookup_typedef_scope_depth();

// In-line assembly.
hinst* asmInstruction(char* mnemonic, asm_operand* operands, int32_t line, const char* file);
hinst* asmLabel(char* name, int32_t line, const char* file);
void resolve_asm_constant_expression(asm_operand* operand, pcodehl* expression);
int32_t s_compute_asm_constant(const pcodehl* expression);
void hl_free_asm(hinst* items);

// Dumps.
void hl_print_ast(const pcodehl* node);
void hl_print_type(const typehl* list);
const char* s_get_opcode_name(int32_t code);
