// Rule code written as a short instruction script: the families whose rows
// differ in operand places, bank selections and byte order more than in
// shape keep one script per rule beside its number, read here into
// instruction records.
//
// Steps are separated by ';'. Operands:
//   L.0 L.1 R.0 R.1 D.0 D.1   a RAM byte of kid 0 (L), kid 1 (R) or the own
//                             destination (D): symbol plus offset plus i
//   [L.0] [R.1] [D.0] ...     the same as software-stack slots at FSR2
//   POSTINC0 POSTDEC0 INDF0 INDF1 PLUSW1 POSTDEC1 TABLAT WREG PRODL PRODH
//   FSR0L FSR0H TBLPTRL TBLPTRH STATUS
//   lo(L) hi(R) ...           a byte of the kid's general constant
//   int(R)                    the low byte of the kid's integer constant
//   X>Y                       combine X into Y: the ,F form when X is Y,
//                             else the ,W form followed by MOVWF Y
// COP and COPC are the node's operation kind on the low and the higher
// bytes (ADDWF/ADDWFC, ANDWF, IORWF, XORWF); LIT its literal form on W.
// STEP x,y changes the pair x, y by the node's amount (INC or DEC); RSTEPLO
// and RSTEPHI change TABLAT as the low and high byte of a value in program
// memory.
//
// Segments are separated by '|'; a segment that starts with "@atoms:" is
// emitted only when every atom holds: L / !L (D is L), R / !R (D is R),
// add, and, or, orx (or or xor), fsr0 / !fsr0 (D is the FSR0 pair),
// tbl / !tbl (D is TBLPTRL).
#pragma once

#include <cstddef>

#include "action_support.h"

namespace sel::act {

struct ScriptEnv {
    const pcodell_t* p;    // source position of every instruction
    int rule;
    const char* part;      // grammar part named by an internal error
    int32_t cop = B_ADD;   // operation kind of COP, COPC, LIT and the kind atoms
    const Frame* l = nullptr;
    const Frame* r = nullptr;
    const Frame* d = nullptr;
    bool dStack = false;   // D is a stack slot: "D is X" compares offsets only
    uint32_t step = 1;     // STEP amount
    bool dec = false;      // STEP decrements
    // A destination that is the pointer the row reads through: the low
    // byte waits in a scratch register until the operand's high byte has
    // been read (TABLAT for FSR0L, PRODL for TBLPTRL).
    bool guardPointerDest = false;
};

// Appends the code of `script` to c; a malformed script is an internal
// error naming the rule.
void runScript(Code& c, const ScriptEnv& env, const char* script);

// Whether the destination is the kid's location (stack: offsets only).
bool sameLocation(const Frame& d, const Frame& k, bool stack);

}  // namespace sel::act

namespace sel::act {

// The order in which a rule joins its kids' code lists.
enum class Join { LR, RL, L };

inline void joinKids(Code& c, Join j) {
    switch (j) {
        case Join::LR: c.add(kid(0).ilist).add(kid(1).ilist); break;
        case Join::RL: c.add(kid(1).ilist).add(kid(0).ilist); break;
        case Join::L: c.add(kid(0).ilist); break;
    }
}

// One rule of a scripted family.
struct ScriptRow {
    int rule;
    Join join;
    const char* script;
};

// The row of `rule` in a family's table; an internal error when absent.
template <size_t N>
const ScriptRow& rowOf(const ScriptRow (&rows)[N], int rule, const char* part) {
    return tableRow(rows, rule, part);
}

// The 16-bit constant leaf of the node (no frame of its own).
inline int16_t cnst16(const pcodell_t* n) { return static_cast<int16_t>(n->data.expr.cnst.value.value.int16); }

}  // namespace sel::act
