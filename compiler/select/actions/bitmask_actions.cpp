// Code of a test of one bit of a byte: `x & 0x10` with a single-bit mask
// becomes a description of the bit (no code), tests and logical nots pass it
// on, and a conditional jump on it is one bit-test branch.
#include "action_support.h"
#include "actions.h"
#include "cost_helpers.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-bitmasks";

// x & (1 << b): the byte's place and the bit number, no instruction.
void maskOf(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    ruleCheck(p->data.expr.cop == B_AND, "p->data.expr.cop == B_AND", kPart, rule);
    ruleCheck(exact_log2(c) >= 0, "log2(c) >= 0", kPart, rule);
    o.ilist = k0.ilist;
    o.sym = k0.sym;
    o.offset = k0.offset;
    o.bit_offset = exact_log2(c);
}

// A test or a logical not: the class alone carries the polarity.
void sameMask(pcodell_t*, int) { own() = kid(0); }

// Jumps to the if's label when the bit is set (plain classes) or clear
// (negated classes).
void jumpOnBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const bool whenSet = rule % 2 == 0;  // 4104, 4106, 4108
    symbol* label = p->data.jmp.label;
    Code c(p, k0.ilist);
    if (rule <= 4105) {
        c << (whenSet ? objBTFBSSymbol_idx(k0.offset, k0.bit_offset, label, p->line, p->file)
                      : objBTFBCSymbol_idx(k0.offset, k0.bit_offset, label, p->line, p->file));
    } else {
        const int32_t a = rule >= 4108 ? 1 : 0;
        if (a) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
        c << (whenSet ? objBTFBSSymbol(k0.sym, k0.offset, a, k0.bit_offset, label, p->line, p->file)
                      : objBTFBCSymbol(k0.sym, k0.offset, a, k0.bit_offset, label, p->line, p->file));
    }
    own().ilist = c.head();
}

}  // namespace

void registerBitmaskActions() {
    bindRules(2, {{4089, 4091}}, maskOf);
    bindRules(2, {{4092, 4103}}, sameMask);
    bindRules(2, {{4104, 4109}}, jumpOnBit);
}

}  // namespace act
}  // namespace sel
