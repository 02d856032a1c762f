// Constructors of the low-level trees: one per kind of C expression or
// statement. Each picks the exact operator from the operand types, folds
// operations on two constants and records what the instruction selector
// reads. The translation layer has checked the C semantics before calling;
// an impossible combination here is an internal error.
#pragma once

#include <cstdint>

#include "compiler/front/interhl.h"
#include "compiler/front/pcodell.h"

// Statements and markers.
pcodell_t* ll_nop_statement(int32_t line, const char* file);
pcodell_t* ll_label(symbol* label, int32_t line, const char* file);
pcodell_t* ll_jump_statement(symbol* label, int32_t line, const char* file);
pcodell_t* ll_if_statement(pcodell_t* condition, symbol* label, int32_t line, const char* file);
pcodell_t* ll_switch_statement(pcodell_t* expression, switch_info* info, int32_t line, const char* file);
pcodell_t* ll_return_statement(pcodell_t* value, int32_t param_bytes, symbol* label, int32_t line, const char* file);
pcodell_t* ll_function_begin(symbol* function, int32_t param_bytes, int32_t local_bytes, int32_t line,
                             const char* file);
pcodell_t* ll_function_end(symbol* function, int32_t param_bytes, int32_t local_bytes, int32_t line,
                           const char* file);
pcodell_t* ll_assembly(hinst* items);
pcodell_t* ll_pragma(const yyvalue& record, int32_t line, const char* file);

// Expressions.
pcodell_t* ll_constant(int32_t kind, uint32_t value, int32_t line, const char* file);
pcodell_t* ll_ident(symbol* sym, int32_t line, const char* file);
pcodell_t* ll_indir(pcodell_t* address, int32_t size, int32_t location, int32_t range);
pcodell_t* ll_reference(pcodell_t* lvalue, int32_t location, int32_t range);
pcodell_t* ll_member_access(pcodell_t* object, const su_member* member, int32_t line, const char* file);
// The (not bit-field) member access `member` moved onto `object`, an object
// of the same type in another place: the same member, reached in `object`'s
// memory space. Returns `member`.
pcodell_t* ll_member_moved(pcodell_t* member, pcodell_t* object);
pcodell_t* ll_call(pcodell_t* callee, pcodell_t* args, int32_t line, const char* file);
pcodell_t* ll_arg(pcodell_t* expression, int no_push, int32_t line, const char* file);
pcodell_t* ll_assign(pcodell_t* target, pcodell_t* value, int32_t size, int32_t line, const char* file);
pcodell_t* ll_conditional(pcodell_t* condition, pcodell_t* if_true, pcodell_t* if_false, symbol* false_label,
                          symbol* end_label, int32_t line, const char* file);
// A value nobody reads: each conditional over structure or union values
// in its place (itself, the right of a comma, an arm of such a conditional)
// becomes a conditional without a value, so that it evaluates its condition
// and the chosen arm and no value is moved. Returns `value`.
pcodell_t* ll_discarded(pcodell_t* value);
pcodell_t* ll_logical_not(pcodell_t* operand, int32_t line, const char* file);
pcodell_t* ll_logical_or(pcodell_t* left, pcodell_t* right, symbol* label, int32_t line, const char* file);
pcodell_t* ll_logical_and(pcodell_t* left, pcodell_t* right, symbol* label, int32_t line, const char* file);
pcodell_t* ll_test(pcodell_t* operand, int32_t line, const char* file);
pcodell_t* ll_left(pcodell_t* first, pcodell_t* second, int32_t line, const char* file);
pcodell_t* ll_right(pcodell_t* first, pcodell_t* second, int32_t line, const char* file);

pcodell_t* ll_add(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_sub(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_mul(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_div(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_mod(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_shift_left(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_shift_right(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_bitwise_and(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_bitwise_or(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_bitwise_xor(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_bitwise_not(pcodell_t* operand, int32_t line, const char* file);
pcodell_t* ll_less_than(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_greater_than(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);
pcodell_t* ll_equal(pcodell_t* left, pcodell_t* right, int32_t line, const char* file);

pcodell_t* ll_add_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_sub_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_mul_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_div_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_mod_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_shift_left_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_shift_right_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_and_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_or_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);
pcodell_t* ll_xor_assign(pcodell_t* target, pcodell_t* value, int32_t line, const char* file);

pcodell_t* ll_pre_increment(pcodell_t* operand, int32_t amount, int32_t line, const char* file);
pcodell_t* ll_pre_decrement(pcodell_t* operand, int32_t amount, int32_t line, const char* file);
pcodell_t* ll_post_increment(pcodell_t* operand, int32_t amount, int32_t line, const char* file);
pcodell_t* ll_post_decrement(pcodell_t* operand, int32_t amount, int32_t line, const char* file);

pcodell_t* ll_cast(pcodell_t* expression, const type* target, int32_t line, const char* file);
// The value an integer constant takes when cast to the integer type
// `target`, as ll_cast would leave it, with no node or type made: a table's
// every element is one. False, with nothing done, for any other cast.
bool ll_cast_integer_constant(const pcodell_t* expression, const type* target, cnst& value);
// The same for an integer constant's value alone (kinds CNST_S8-CNST_U32).
bool ll_convert_integer_constant(cnst constant, const type* target, cnst& value);

// Constants and types.
pcodell_t* ll_new_unsigned_const(uint32_t value, int32_t line, const char* file);
pcodell_t* ll_new_signed_const(int32_t value, int32_t line, const char* file);
pcodell_t* ll_new_float_const(uint32_t bits, int32_t line, const char* file);
cnst ll_get_constant_value(const pcodell_t* node);
type* ll_get_constant_type(int32_t kind);
int32_t ll_sizeof_type(const type* t);
int32_t ll_get_frame_pointer_size();
symbol* ll_get_function_sym(const pcodell_t* node);
