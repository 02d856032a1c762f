// The translation layer: checks the C semantics of the syntax tree that the
// tree grammar walks and builds the unit's statement list of low-level trees.
#pragma once

#include <cstdint>

#include "compiler/front/interhl.h"
#include "compiler/front/interrupt_record.h"
#include "compiler/front/pcodell.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/type.h"

// One case of a switch statement.
struct case_cell {
    uint32_t value;  // signed or unsigned by the controlling type
    symbol* label;
    case_cell* next;
};

// What the instruction selector needs to dispatch one switch statement.
struct switch_info {
    type* control_type;
    symbol* exit_label;
    symbol* default_label;
    case_cell* cases;  // newest first
    switch_info* enclosing;
};

// Initializer input items and output items share one record.
enum initializer_kind_t : int32_t {
    OPEN_BRACE_INITIALIZER = 0,
    CLOSE_BRACE_INITIALIZER = 1,
    VALUE_INITIALIZER = 0,
    ADDRESS_INITIALIZER = 1,
    EXPRESSION_INITIALIZER = 2,
    // Output only: `payload.byte` zero bytes in one record, for the part of
    // an object that its initializer leaves to be cleared.
    ZERO_FILL_INITIALIZER = 3,
    // Input only: an integer constant written as such, held as its value
    // alone, so that a table's elements need no tree node and type each
    // until the layout asks for one.
    CONSTANT_INITIALIZER = 4,
};

// A table's image holds two of these for every element, so the four
// 32-bit fields come first and share their words.
struct initializer_item {
    int32_t kind;
    int32_t offset;      // ADDRESS_INITIALIZER: added to the symbol's address
    int32_t byte_index;  // ADDRESS_INITIALIZER: 0 is the least significant byte
    int32_t line;
    union {
        intptr_t byte;  // VALUE_INITIALIZER
        symbol* sym;    // ADDRESS_INITIALIZER
        pcodell_t* tree;  // EXPRESSION_INITIALIZER
        cnst constant;    // CONSTANT_INITIALIZER
    } payload;
    const char* file;
    initializer_item* next;
    // On the first item of an input list while the parser builds it: an
    // item at or after it that was the last when the list last grew.
    initializer_item* last_hint = nullptr;
};

// Built-in types made by trnInitialize.
extern type* long_double_type;
extern type* double_type;
extern type* float_type;
extern type* long_int_type;
extern type* short_long_int_type;
extern type* short_int_type;
extern type* int_type;
extern type* unsigned_char_type;
extern type* void_type;
extern type* default_function_type;
extern type* void_function_type;
extern symbol* VoidSym;
extern int32_t CharSize, UCharSize, IntSize, ShortIntSize, ShortLongIntSize, LongIntSize, FloatSize, DoubleSize,
    LongDoubleSize;

// Types and constant expressions.
void trnInitialize();
type* trnResolveType(const typehl* list, int32_t line, const char* file);
// The type of a type name (a cast's or sizeof's): trnResolveType, with the
// checks a declaration's type gets.
type* trnResolveTypeName(const typehl* list, int32_t line, const char* file);
int sTransitionOk(int state, int32_t code);
void sAddTypename(type* t, int32_t code);
pcodell_t* s_build_constant_expression(const pcodehl* node);
pcodell_t* s_constant_expression(const pcodehl* node);

// Structures, unions and enumerations.
sue_def* sDefineSUEtype(int32_t kind, const typehl* members, int32_t line, const char* file);
sue_def* sDefineEnum(const enumerator_item* list);
int trn_check_illegal_tag_reference(const type* t);
stmt_node* trnDeclareType(const type* t, int32_t line, const char* file);

// Conversions and operators.
pcodell_t* trn_integer_promotion(pcodell_t* e);
pcodell_t* s_do_integer_promotion(pcodell_t* e);
void trnUsualArithmeticConversions(pcodell_t** a, pcodell_t** b);
pcodell_t* trnLvalueToRvalue(pcodell_t* e, int32_t line, const char* file);
pcodell_t* sConvertArrayToRvalue(pcodell_t* e, int32_t line, const char* file);
pcodell_t* sConvertFunctionToRvalue(pcodell_t* e, int32_t line, const char* file);
type* sGetPtrdiff_t(int32_t size);
pcodell_t* trnConditional(pcodell_t* c, pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnTest(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnLogicalNot(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnLogicalAnd(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trn_logical_or(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnLessThan(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnGreaterThan(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnLessThanEqual(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnGreaterThanEqual(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnEqual(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnNotEqual(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnShiftLeft(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnShiftRight(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnBitwiseAnd(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnBitwiseOr(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnBitwiseXor(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnBitwiseNot(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnAdd(pcodell_t* a, pcodell_t* b, int scale, int32_t line, const char* file);
pcodell_t* trnSub(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnMul(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnDiv(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnMod(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnUnaryPlus(pcodell_t* e);
pcodell_t* trnUnaryMinus(pcodell_t* e, int32_t line, const char* file);

// Objects, calls and primary expressions.
int trnConfirmLval(const pcodell_t* e);
int trn_can_assign(const type* target, const pcodell_t* e, int is_assignment);
pcodell_t* trnAssign(pcodell_t* target, pcodell_t* source, int is_assignment, int32_t line, const char* file);
pcodell_t* trnAddAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnSubAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnMulAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnDivAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnModAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnShiftLeft_assign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnShiftRight_assign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnAndAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnOrAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnXorAssign(pcodell_t* t, pcodell_t* v, int32_t line, const char* file);
pcodell_t* trnPreIncrement(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnPreDecrement(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnPostIncrement(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnPostDecrement(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnReference(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnIndir(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trnIndex(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnMemberAccess(pcodell_t* e, const char* name, int dot, int32_t line, const char* file);
pcodell_t* trn_call(pcodell_t* f, pcodell_t* args, int32_t line, const char* file);
pcodell_t* trnArg(pcodell_t* e, const param_t* param, const pcodell_t* function, int n, int more_allowed,
                  int32_t line, const char* file);
pcodell_t* trnCast(pcodell_t* e, const type* t, int32_t line, const char* file);
pcodell_t* trnConstant(int32_t kind, uint32_t value, int32_t line, const char* file);
pcodell_t* trnIdent(const char* name, int as_variable, int called, int32_t line, const char* file);
pcodell_t* trnStringLiteral(const char* bytes, int32_t length, int32_t line, const char* file);
pcodell_t* trnSizeofExpression(pcodell_t* e, int32_t line, const char* file);
pcodell_t* trn_sizeof_type(const typehl* list, int32_t line, const char* file);
pcodell_t* trnCommaExpression(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);
pcodell_t* trnRight(pcodell_t* a, pcodell_t* b, int32_t line, const char* file);

// Declarations and functions.
int32_t trnResolveSclass(const typehl* list);
symbol* trn_declare_sym(const char* name, type* t, int32_t sclass, int prototype_param, int in_param_list,
                        int32_t line, const char* file);
int trnInFunction();
int trnInFunctionBody();
symbol* trn_begin_function(const char* name);
void trn_begin_function_body();
stmt_node* trnFunction(symbol* function, stmt_node* decls, stmt_node* body, int32_t line, const char* file,
                       int32_t end_line, const char* end_file);
stmt_node* trnProcessInitializers(symbol* sym, initializer_item* init);
// An object of the current function, of `t`'s size, to hold a structure or
// union value for the rest of the expression; declared with type `t` when no
// object of that size is free.
symbol* trnValueHolder(type* t, int32_t line, const char* file);
// Marks the end of a statement of the function being translated.
void trnStatementEnded();
initializer_item* trnInitializerValue(pcodell_t* e);
// The item of a constant written as an initializer list's element: an
// integer one is a CONSTANT_INITIALIZER, a float one the tree trnConstant
// makes.
initializer_item* trnInitializerConstant(int32_t kind, uint32_t value, int32_t line, const char* file);
initializer_item* trnInitializerList(initializer_item* list, initializer_item* item, int braced);
void trnSetStaticActivationRecords(int flag);
int areActivationRecordsStatic();
stmt_node* ll_process_initializers(symbol* sym, initializer_item* init);
initializer_item* ll_initialize_string_literal(symbol* sym);
int ll_can_cast(const type* from, const type* to, int implicit);

// Statements.
pcodell_t* trnNop(int32_t line, const char* file);
stmt_node* trnCompoundStatement(stmt_node* statements, stmt_node* declarations);
stmt_node* trnLabel(const char* name, stmt_node* statements, int32_t line, const char* file);
stmt_node* trnJumpStatement(const char* name, int32_t line, const char* file);
stmt_node* trnIfStatement(pcodell_t* c, stmt_node* then, int32_t line, const char* file);
stmt_node* trnIfElseStatement(pcodell_t* c, stmt_node* then, stmt_node* otherwise, int32_t line, const char* file,
                              int32_t else_line, const char* else_file);
void trnEnterLoopStatement(const char* prefix, symbol** continue_label, symbol** break_label);
stmt_node* trnWhileStatement(pcodell_t* c, stmt_node* body, symbol* cont, symbol* brk, int32_t line,
                             const char* file);
stmt_node* trnDoWhileStatement(pcodell_t* c, stmt_node* body, symbol* cont, symbol* brk, int32_t line,
                               const char* file);
stmt_node* trnForStatement(pcodell_t* init, pcodell_t* c, pcodell_t* step, stmt_node* body, symbol* cont,
                           symbol* brk, int32_t line, const char* file);
stmt_node* trnBreakStatement(int32_t line, const char* file);
stmt_node* trnContinueStatement(int32_t line, const char* file);
pcodell_t* trnSwitchStatementBegin(pcodell_t* e, int32_t line, const char* file);
stmt_node* trnCaseStatement(pcodell_t* value, stmt_node* statements, int32_t line, const char* file);
stmt_node* trnDefaultStatement(stmt_node* statements, int32_t line, const char* file);
stmt_node* trnSwitchStatementEnd(pcodell_t* e, stmt_node* body, int32_t line, const char* file);
stmt_node* trnReturnStatement(pcodell_t* e, int32_t line, const char* file);
stmt_node* trnAssembly(hinst* items);
const char* sGetInternalLabelName(const char* prefix);
symbol* s_new_internal_label(const char* prefix);

// Pragmas and the end of the unit.
pcodell_t* trnPragma(const intptr_t* record, int32_t line, const char* file);
stmt_node* trnPostProcess(stmt_node* list);

// Shared state of the translation layer.
extern symbol* s_current_function;
extern symbol* sReturnLabel;
extern type* sReturnType;
extern int32_t s_param_frame_size;
extern int32_t s_stack_frame_size;
struct label_ref {
    symbol* label;
    label_ref* next;
};
extern label_ref* sLabelForwardReferenceList;
struct sym_cell {
    symbol* sym;
    sym_cell* next;
};
extern sym_cell* sStaticFunctionList;
struct string_entry {
    char* bytes;
    int32_t length;
    symbol* sym;
    string_entry* next;
};
extern string_entry* sStringLiteralTable;
extern interrupt_info* s_interrupt_placeholder;

// The last step both builds take: an object in a block keeps its class; a
// function declared static in a block, or anything else declared auto, is
// refused (2072) and loses its class; a function without one is extern.
int32_t finish_sclass(const char* name, int32_t sclass, bool fn, bool file_scope);

// The non-extended build's storage classes, static parameters and aliases
// (defined in that build only; the extended build never calls them).
extern int32_t sCurParamNumber;  // position of the next parameter of a definition
extern sym_cell* sNonStaticFunctionList;
int32_t s_process_sclass(const char* name, int32_t sclass, const type* t, bool file_scope, bool is_param, bool warn);
bool s_process_declaration(symbol* s, const type* t, bool is_param, bool file_scope);
// A static parameter in a function type reached through a pointer, an array
// or a return type (not a declared function's own) becomes auto, reported
// as 1175 with the name; true when there was one.
bool s_refuse_pointer_static_params(type* t, const char* name);
bool s_process_function(symbol* s, int32_t line, const char* file);
bool s_process_parameter(symbol* s, bool prototype, int32_t line, const char* file);
symbol* s_declare_param_alias(symbol* function, const type* t, int32_t sclass, int32_t position, int32_t line,
                              const char* file);
void sPostProcessNonStaticFunctions();

// Starts the translation state afresh (a new unit in the same process).
void trn_reset();

// Small type tests of the translation layer.
inline bool trn_is_pointer(const type* t) { return t != nullptr && t->type == POINTER_TYPE; }
inline bool trn_is_array(const type* t) { return t != nullptr && t->type == ARRAY_TYPE; }
inline bool trn_is_function(const type* t) { return t != nullptr && t->type == FUNCTION_TYPE; }
inline bool trn_is_arith(const type* t) { return is_basic_arithmetic(t) != 0; }
inline bool trn_is_integer(const type* t) { return is_basic_integer(t) != 0; }
inline bool trn_is_su(const type* t) {
    return t != nullptr && t->type == SUE_TYPE && t->data.sue.tag != nullptr && t->data.sue.tag->kind != ENUM_TAG;
}
inline bool trn_is_enum(const type* t) {
    return t != nullptr && t->type == SUE_TYPE && t->data.sue.tag != nullptr && t->data.sue.tag->kind == ENUM_TAG;
}
// A struct or union whose definition is missing or has no members.
bool trn_is_incomplete_su(const type* t);
// The enumeration's integer type for an enumeration-tagged type, else t.
const type* trn_enum_int(const type* t);
// The truth type of comparisons and tests.
type* trn_truth_type();
// A statement list of one tree.
inline stmt_node* trn_stmt(pcodell_t* tree) { return stmtCreate(tree); }
