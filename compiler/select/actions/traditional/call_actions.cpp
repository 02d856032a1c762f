// Code of the non-extended build's own rules of structure members, calls,
// arguments and returns: its calling convention. Arguments go onto the
// software stack through POSTINC1, low byte first, and the caller removes
// them after the call. 8-bit results come back in W, 16-bit results in
// PRODH:PRODL, 24- and 32-bit results in the math library's operand A area
// (three bytes from __AARGB2, four from __AARGB3). An aggregate is written
// by the callee into the stack bytes just below its saved frame pointer,
// the top of the bytes its caller reserved for the arguments (at least the
// aggregate's size), and FSR0 is left at its first byte for the caller to
// copy it out.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/front/driver.h"
#include "stack_slot.h"
#include "actions.h"
#include "call_actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-main.grm";

void frameCopy(pcodell_t*, int) { own() = kid(0); }

// ---- Members of structures in stack slots: the offset joins the slot's ----

// The member node is the pattern's root (rules 3501-3520).
void memberSlotAtRoot(pcodell_t* p, int) {
    own() = kid(0);
    own().offset = kid(0).offset + p->data.expr.member.offset;
}

// The member node lies below the indirection that reads it (3608-3612).
void memberSlotBelowRead(pcodell_t* p, int) {
    own() = kid(0);
    own().offset = kid(0).offset + LEFT_CHILD(p)->data.expr.member.offset;
}

// ---- Members reached through FSR0: the pointer moves on to the member ----

// The member's address as a pointer value, copied out of FSR0 unless the
// consumer wants it in FSR0 itself.
void memberAddressFsr0(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c << o18BumpRamPointer(static_cast<uint32_t>(p->data.expr.member.offset), p->line, p->file);
    if (o.sym != FSR0Lsym) {
        slot::movff(c, FSR0Lsym, 0, o.sym, o.offset);
        slot::movff(c, FSR0Lsym, 1, o.sym, o.offset + 1);
    }
    o.ilist = c.head();
}

// A member read through FSR0: the value now sits at FSR0.
void memberAtFsr0(pcodell_t* p, int rule) {
    Frame& o = own();
    if (rule == 3617) o.size = p->data.access_size;
    Code c(p, kid(0).ilist);
    c << o18BumpRamPointer(static_cast<uint32_t>(LEFT_CHILD(p)->data.expr.member.offset), p->line, p->file);
    o.ilist = c.head();
}

// ---- Values returned by calls ----

void resultInArea(pcodell_t*, int rule) {
    own() = kid(0);
    own().sym = rule == 3665 ? AARGB2sym : AARGB3sym;
    own().offset = 0;
}

void memberOfSmallResult(pcodell_t* p, int) {
    own() = kid(0);
    own().offset = kid(0).offset + p->data.expr.member.offset;
}

// A 16-bit result out of PRODH:PRODL into the destination handed down.
void productOut(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    slot::movff(c, PRODLsym, 0, o.sym, o.offset);
    slot::movff(c, PRODLsym, 1, o.sym, o.offset + 1);
    o.ilist = c.head();
}

// ---- Calls ----

// Where the callee comes from: a direct call, or a function pointer of two
// or three bytes in access or banked RAM.
struct Callee {
    bool direct;
    int32_t banked;
    int32_t wide;
};

Callee calleeOf(int rule) {
    // Each family lists its callees in the same order: prom24, v16ram8,
    // v24ram8, v16ram16, v24ram16 (3669 and 3671-3674 for the members).
    static constexpr Callee kOrder[] = {{true, 0, 0}, {false, 0, 0}, {false, 0, 1}, {false, 1, 0}, {false, 1, 1}};
    int index = -1;
    if (rule >= 3733 && rule <= 3737) index = rule - 3733;
    if (rule >= 3739 && rule <= 3743) index = rule - 3739;
    if (rule == 3669) index = 0;
    if (rule >= 3671 && rule <= 3674) index = rule - 3670;
    if (index < 0) ruleFailed("call rule with a known callee", kPart, rule);
    return kOrder[index];
}

// The call itself, then the removal of `pop` bytes of the stack.
void emitCall(Code& c, const pcodell_t* p, int rule, const Frame& callee, int32_t pop) {
    const Callee k = calleeOf(rule);
    if (k.direct)
        c << o18_call_direct(callee.sym, callee.offset, pop, p->line, p->file);
    else
        c << o18_call_indirect(callee.sym, callee.offset, k.banked, pop, k.wide, p->line, p->file);
}

// Live temporaries are saved at this marker before the call; the code of
// an interrupt function or of a tmpdata pragma keeps its own area.
void callMarker(pcodell_t* p, int) { own().ilist = tmp_non_default() ? nullptr : objPushTemps(p->line, p->file); }

void popMarker(Code& c) {
    if (!tmp_non_default()) c << objPopTemps(c.line(), c.file());
}

// A 24- or 32-bit result: it stays in the operand A area.
void callIntoArea(pcodell_t* p, int rule) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c.add(o.ilist);  // the marker of the first pass, or nothing
    c.add(kid(1).ilist);
    emitCall(c, p, rule, kid(0), p->data.arg_bytes);
    popMarker(c);
    o.ilist = c.head();
}

// A member of a returned aggregate: room for the aggregate below the
// arguments when it is larger than they are, the call, the aggregate copied
// from FSR0 into a fresh temporary, and the member's address in it.
void memberOfReturnedAggregate(pcodell_t* p, int rule) {
    const pcodell_t* call = LEFT_CHILD(p);
    const int32_t args = call->data.arg_bytes;
    const int32_t size = call->data.value_size;
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c.add(o.ilist);
    sAllocTempStorage(&o, size);
    const int32_t pop = size > args ? size : args;
    if (size > args) c << o18StackAlloc(size - args, p->line, p->file);
    c.add(kid(1).ilist);
    // Once the stack bytes are removed the aggregate lies above FSR1, where
    // an interrupt's pushes would overwrite it: it is copied out first.
    emitCall(c, p, rule, kid(0), 0);
    for (int32_t i = 0; i < size; ++i) slot::movff(c, POSTINC0sym, 0, o.sym, o.offset + i);
    c << s_call_pop_argframe(pop, p->line, p->file);
    popMarker(c);
    o.ilist = c.head();
    o.offset += p->data.expr.member.offset;
}

// ---- Arguments: pushed low byte first through POSTINC1 ----

void push(Code& c, symbol* from, int32_t off) { slot::movff(c, from, off, POSTINC1sym, 0); }

void argument(pcodell_t* p, int rule) {
    const Frame& k1 = kid(1);
    const int32_t k = k1.offset;
    Code c(p, kid(0).ilist);
    c.add(k1.ilist);
    switch (rule) {
        case 3684:  // 8 bits of a slot
        case 3692:  // 16 bits
        case 3705:  // 24 bits through the slot's address
            for (int i = 0; i < (rule == 3684 ? 1 : rule == 3692 ? 2 : 3); ++i)
                push(c, slot::plusW2Form(c, k + i), 0);
            break;
        case 3685: push(c, INDF2sym, 0); break;
        case 3693:
        case 3706: {
            // The walk over the slot at offset 0; FSR2 comes back.
            const int n = rule == 3693 ? 2 : 3;
            for (int i = 0; i + 1 < n; ++i) push(c, POSTINC2sym, 0);
            push(c, POSTDEC2sym, 0);
            slot::walkBack(c, n);
            break;
        }
        case 3695:
            if (k != 0) {
                // FSR2 + k, the carry of the low byte reaching the high one.
                c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k & 0xFF) << i18_MOVWF(POSTINC1sym, 0, 0)
                  << i18_MOVLW((k >> 8) & 0xFF) << i18_opWF(ADDWFC, FSR2Lsym, 1, 0, 0)
                  << i18_MOVWF(POSTINC1sym, 0, 0);
                break;
            }
            [[fallthrough]];
        case 3694:
            push(c, FSR2Lsym, 0);
            push(c, FSR2Lsym, 1);
            break;
        case 3697:
            push(c, slot::plusW2Form(c, k), 0);
            c << i18_CLRF(POSTINC1sym, 0, 0);
            break;
        case 3698:
            push(c, INDF2sym, 0);
            c << i18_CLRF(POSTINC1sym, 0, 0);
            break;
        default: ruleFailed("argument rule", kPart, rule);
    }
    own().ilist = c.head();
}

// ---- Returns: the value where the caller finds it, then to the exit ----

void toReturnLabel(Code& c, const pcodell_t* p) { c << objBranchSymbol(p->data.jmp.label, p->line, p->file); }

void returnValue(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    if (rule == 3755) c << i18_opWF(MOVF, PRODLsym, 0, 0, 0);
    if (rule == 3764) slot::walkRead(c, 4, AARGB3sym, 0);
    toReturnLabel(c, p);
    own().ilist = c.head();
}

void returnConstant(pcodell_t* p, int rule) {
    const uint32_t value = static_cast<uint32_t>(LEFT_CHILD(p)->data.expr.cnst.value.value.int32);
    Code c(p);
    if (rule == 3761)
        slot::storeLiteral(c, AARGB2sym, 0, value, 3);
    else
        slot::storeLiteral(c, AARGB3sym, 0, value, 4);
    toReturnLabel(c, p);
    own().ilist = c.head();
}

// The aggregate goes just below the saved frame pointer (one byte, two when
// the stack may span banks), its last byte highest; FSR0 ends at its first.
void returnAggregate(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    const int32_t s = k0.size;
    Code c(p, k0.ilist);
    slot::movff(c, FSR2Lsym, 0, FSR0Lsym, 0);
    slot::movff(c, FSR2Lsym, 1, FSR0Lsym, 1);
    const int steps = stack_multi_bank_flag ? 3 : 2;
    for (int i = 0; i < steps; ++i) c << i18_opWF(MOVF, POSTDEC0sym, 0, 0, 0);
    for (int32_t i = s - 1; i >= 1; --i) slot::movff(c, k0.sym, k0.offset + i, POSTDEC0sym, 0);
    slot::movff(c, k0.sym, k0.offset, INDF0sym, 0);
    toReturnLabel(c, p);
    own().ilist = c.head();
}

}  // namespace

void registerTradCallActions() {
    bindOwnRules(2, {{3501, 3520}}, memberSlotAtRoot);
    bindOwnRules(2, {{3531, 3535}}, memberAddressFsr0);
    bindOwnRules(2, {{3571, 3577}, {3732, 3732}, {3738, 3738}}, frameCopy);
    bindOwnRules(2, {{3608, 3612}}, memberSlotBelowRead);
    bindOwnRules(2, {{3613, 3617}}, memberAtFsr0);
    bindOwnRules(2, {{3665, 3666}}, resultInArea);
    bindOwnRule(2, 3667, memberOfSmallResult);
    bindOwnRules(0, {{3669, 3669}, {3671, 3674}, {3733, 3737}, {3739, 3743}}, callMarker);
    bindOwnRules(2, {{3669, 3669}, {3671, 3674}}, memberOfReturnedAggregate);
    bindOwnRules(2, {{3684, 3685}, {3692, 3695}, {3697, 3698}, {3705, 3706}}, argument);
    bindOwnRules(2, {{3733, 3737}, {3739, 3743}}, callIntoArea);
    bindOwnRule(2, 3754, productOut);
    bindOwnRules(2, {{3755, 3755}, {3760, 3760}, {3762, 3762}, {3764, 3764}}, returnValue);
    bindOwnRules(2, {{3761, 3761}, {3763, 3763}}, returnConstant);
    bindOwnRules(2, {{3765, 3766}}, returnAggregate);
    // The temporary that the returned aggregate is computed into is the
    // extended build's, sized by the return node.
    bindOwnRule(0, 3766, extendedHandler(0, 3906));
    registerTradCallBitfieldActions();
}

}  // namespace sel::act
