// The in-line add, and, or, xor and subtract of two multi-byte operands
// into the rule's own frame, as the 24- and 32-bit families emit them.
#pragma once

#include "action_support.h"
#include "compiler/back/gen18seq.h"

namespace sel::act {

// An operand as the multi-byte builders take it: a location, or INDF0 /
// the TBLPTR target for one read through a pointer register.
struct WideOperand {
    symbol* s;
    int32_t off;
    int32_t banked;
};

// D = A op B (the node's cop) or D = A - B over `bytes` bytes; A is kid 0,
// B kid 1. With `leftLast` kid 0's code is joined after kid 1's: an operand
// read through a pointer register, or left in a place the other kid's code
// would disturb, must have nothing run between its code and its use.
inline void wideTwoOperands(pcodell_t* p, int bytes, bool sub, bool dstBanked, const WideOperand& a,
                            const WideOperand& b, bool leftLast) {
    Frame& o = own();
    Code c(p);
    if (leftLast)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    const int32_t db = dstBanked ? 1 : 0;
    if (sub)
        c << o18SUBLong(bytes, o.sym, o.offset, db, a.s, a.off, a.banked, b.s, b.off, b.banked, p->line, p->file);
    else
        c << o18copLong(p->data.expr.cop, bytes, o.sym, o.offset, db, a.s, a.off, a.banked, b.s, b.off, b.banked,
                        p->line, p->file);
    o.ilist = c.head();
}

}  // namespace sel::act
