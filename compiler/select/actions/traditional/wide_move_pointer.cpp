// Addresses of stack variables in the non-extended build: an address is
// FSR2 plus an offset known at compile time, so taking it, adding a
// constant to it and reading through it cost no code; only an address
// handed on as a 16-bit value is computed from FSR2.
#include "actions/action_support.h"
#include "compiler/front/driver.h"
#include "compiler/front/symtbl.h"
#include "wide_move.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-pointers.grm";

void stackVariable(pcodell_t* p, int rule) {
    Frame& o = own();
    o.sym = nullptr;
    o.offset = rule == 2063 ? 0 : p->data.expr.var.sym->data.var.offset;
    o.ilist = nullptr;
}

// The address plus a constant: the constant's 16 bits read as a signed
// number, so that a constant stored with or without its sign extended moves
// the offset the same way.
void offsetAddress(pcodell_t* p, int rule) {
    ruleCheck(p->data.expr.cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
    const bool addrLeft = rule == 2065;
    const Frame& addr = kid(addrLeft ? 0 : 1);
    const Frame& cnst = kid(addrLeft ? 1 : 0);
    Code c(p);
    if (addrLeft)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    Frame& o = own();
    o.offset = addr.offset + static_cast<int16_t>(cnst.icnst);
    o.ilist = c.head();
}

void sameSlot(pcodell_t*, int) { own() = kid(0); }
void sameBlock(pcodell_t* p, int) {
    own() = kid(0);
    own().size = p->data.value_size;
}

// FSR2 + k into the 16-bit destination handed down. The high byte takes the
// carry when k has high bits (a negative k has 0xFF there) or when the
// stack may span banks; otherwise FSR2H is copied.
void addressValue(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p);
    c.add(k0.ilist);
    if (rule == 2080) {
        c << o18MovFFX(2, FSR2Lsym, 0, o.sym, o.offset, c.line(), c.file());
        o.ilist = c.head();
        return;
    }
    if (rule == 2082) c << o18Banksel(o.sym, o.offset, c.line(), c.file());
    const int32_t k = k0.offset;
    const uint8_t high = static_cast<uint8_t>(k >> 8);
    c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k & 0xFF) << i18_MOVWF(o.sym, o.offset, 0);
    if (high != 0 || stack_multi_bank_flag != 0)
        c << i18_MOVLW(high) << i18_opWF(ADDWFC, FSR2Lsym, 1, 0, 0) << i18_MOVWF(o.sym, o.offset + 1, 0);
    else
        c << o18MovFFX(1, FSR2Lsym, 1, o.sym, o.offset + 1, c.line(), c.file());
    o.ilist = c.head();
}

}  // namespace

void registerTradPointerActions() {
    bindOwnRules(2, {{2063, 2064}}, stackVariable);
    bindOwnRules(2, {{2065, 2066}}, offsetAddress);
    bindOwnRules(2, {{2077, 2077}, {2104, 2105}, {2110, 2111}, {2116, 2116}, {2121, 2126}}, sameSlot);
    bindOwnRule(2, 2131, sameBlock);
    bindOwnRules(2, {{2080, 2082}}, addressValue);
}

}  // namespace sel::act
