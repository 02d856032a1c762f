// The matcher's view of the compiler's low-level tree node.
#pragma once

#include "compiler/front/pcodell.h"
#include "cost_helpers.h"

namespace sel {

// Whether a switch's case list holds exactly one case (its head present and
// without successor). The module that owns switch_info sets it; unset, no
// switch counts as single-case and the single-case rules cost 1000.
extern bool (*switchHasOneCase)(const switch_info* info);

// Whether a symbol's object is volatile, read from its type record by the
// module that owns types. Unset, every object counts as volatile, so the
// rules that fold a read away never apply.
extern bool (*symbolIsVolatile)(const symbol* sym);

template <>
struct NodeAccess<pcodell_t> {
  static int op(const pcodell_t* n) { return n->opcode; }
  static pcodell_t* left(const pcodell_t* n) { return n->left; }
  static pcodell_t* right(const pcodell_t* n) { return n->right; }
  static void*& state(pcodell_t* n) { return n->state; }
  static int32_t cnst(const pcodell_t* n) { return int32_t(n->data.expr.cnst.value.value.int32); }
  static int32_t bit_size(const pcodell_t* n) { return n->data.expr.member.bit_size; }
  static int32_t amount(const pcodell_t* n) { return n->data.incr; }
  static bool one_case(const pcodell_t* n) { return switchHasOneCase && switchHasOneCase(n->data.switch_data); }
  static int32_t sym_offset(const pcodell_t* n) {
    return n->data.expr.var.sym ? n->data.expr.var.sym->data.var.offset : 0;
  }
  static int cop(const pcodell_t* n) { return n->data.expr.cop; }
  static int32_t member_offset(const pcodell_t* n) { return n->data.expr.member.offset; }
  static bool is_volatile(const pcodell_t* n) {
    return !symbolIsVolatile || !n->data.expr.var.sym || symbolIsVolatile(n->data.expr.var.sym);
  }
  static long line(const pcodell_t* n) { return n->line; }
};

}  // namespace sel
