// Small questions about expression trees that the translation of operators
// and of object expressions both ask.
#pragma once

#include "compiler/front/pcodell.h"
#include "compiler/front/trn18.h"
#include "compiler/front/type.h"

namespace trnpred {

inline bool is_const(const pcodell_t* e) { return e != nullptr && is_pcodell_constant(e); }
inline bool is_zero(const pcodell_t* e) { return is_const(e) && isPcodellZero(e); }

// A constant of value 1 (integer) or 1.0 (float).
inline bool is_one(const pcodell_t* e) {
    if (!is_const(e)) return false;
    cnst v = ll_get_constant_value(e);
    if (v.type == CNST_FLOAT) return get_float_constant_value(v) == 1.0f;
    return get_signed_constant_value(v) == 1;
}

// An identifier used as a variable (the identifier under its indirection).
inline bool is_named_variable(const pcodell_t* e) {
    return e != nullptr && isPcodellIndirection(e) && e->left != nullptr && isPcodellIdentifier(e->left);
}

inline void clear_lvalue(pcodell_t* e) {
    e->converted_lvalue = 0;
    e->lvalue_type = nullptr;
}

}  // namespace trnpred
