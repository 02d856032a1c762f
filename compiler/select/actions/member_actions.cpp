// Code of structure members and of the return area. A member's offset is
// folded into the location words wherever the structure's place is known, so
// such an access costs nothing; code appears only where a pointer register
// reaches the structure (it is advanced by the offset), where the structure
// is a call's result, and for values moved into or out of the return area
// that 24- and 32-bit calls and returns use.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "compiler/back/gen18tmp.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-pointers.grm";

// ---- Folding: no code, the member's offset joins the location ----

// The member node is the pattern's root, or the kid of the indirection
// that reads the member.
void foldAtMember(pcodell_t* p, int) {
    own() = kid(0);
    own().offset = kid(0).offset + p->data.expr.member.offset;
}
void foldBelowIndirection(pcodell_t* p, int) {
    own() = kid(0);
    own().offset = kid(0).offset + LEFT_CHILD(p)->data.expr.member.offset;
}
void frameCopy(pcodell_t*, int) { own() = kid(0); }

// ---- Pointer registers advanced to the member ----

enum class Reg { Fsr0, NearTblptr, FarTblptr };

Reg regOf(int rule) {
    if ((rule >= 3680 && rule <= 3684) || (rule >= 3755 && rule <= 3759)) return Reg::Fsr0;
    if ((rule >= 3695 && rule <= 3699) || (rule >= 3770 && rule <= 3774)) return Reg::NearTblptr;
    return Reg::FarTblptr;
}

ocode* advance(Reg r, uint32_t offset, const pcodell_t* p) {
    switch (r) {
        case Reg::Fsr0: return o18BumpRamPointer(offset, p->line, p->file);
        case Reg::NearTblptr: return o18BumpNearRomPointer(offset, p->line, p->file);
        case Reg::FarTblptr: break;
    }
    return o18BumpFarRomPointer(offset, p->line, p->file);
}

// The member's address as a pointer value: the register keeps it, and it
// is copied out unless the consumer wants it in the register itself.
void memberAddress(pcodell_t* p, int rule) {
    const Reg r = regOf(rule);
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c << advance(r, static_cast<uint32_t>(p->data.expr.member.offset), p);
    symbol* low = r == Reg::Fsr0 ? FSR0Lsym : TBLPTRLsym;
    if (o.sym != low) {
        const int bytes = r == Reg::FarTblptr ? 3 : 2;
        for (int i = 0; i < bytes; ++i) c << o18MovFFX(1, low, i, o.sym, o.offset + i, p->line, p->file);
    }
    o.ilist = c.head();
}

// A member read through the register: the value now sits at it.
void memberAtRegister(pcodell_t* p, int rule) {
    Frame& o = own();
    // An aggregate member carries its size, which the indirection records.
    if (rule == 3759 || rule == 3774 || rule == 3779) o.size = p->data.access_size;
    Code c(p, kid(0).ilist);
    c << advance(regOf(rule), static_cast<uint32_t>(LEFT_CHILD(p)->data.expr.member.offset), p);
    o.ilist = c.head();
}

// ---- Members of returned structures ----

// A 2- to 4-byte result read as a location where the call left it.
void callResultAsLocation(pcodell_t*, int rule) {
    own() = kid(0);
    own().sym = rule <= 3801 ? PRODLsym : RETVALsym;
    own().offset = 0;
}

// A byte of a small call result. It reaches its consumer as an access-RAM
// byte, which selects no bank, but the return area is banked: select its
// bank here so the consumer's read finds the result, not whatever bank the
// callee left selected.
void memberOfSmallResult(pcodell_t* p, int rule) {
    foldAtMember(p, rule);
    Frame& o = own();
    if (o.sym == RETVALsym) {
        Code c(p, o.ilist);
        c << o18Banksel(RETVALsym, o.offset, p->line, p->file);
        o.ilist = c.head();
    }
}

enum class Callee { Rom, Ram8x16, Ram8x24, Ram16x16, Ram16x24 };

// A member of a returned aggregate: the call with room for the aggregate,
// the aggregate copied into a fresh temporary, and the member's address in
// that temporary.
void memberOfReturnedAggregate(pcodell_t* p, int rule) {
    static constexpr Callee kCallee[] = {Callee::Rom, Callee::Ram8x16, Callee::Ram8x24, Callee::Ram16x16,
                                         Callee::Ram16x24};
    const Callee callee = kCallee[rule - 3805];
    const pcodell_t* callNode = LEFT_CHILD(p);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t line = p->line;
    const char* file = p->file;
    const int32_t size = callNode->data.value_size;
    const int32_t args = callNode->data.arg_bytes;
    const int32_t removed = size > args ? size : args;

    Code c(p, k0.ilist);
    c.add(o.ilist);  // the push marker of the first pass, or nothing
    sAllocTempStorage(&o, size);
    c << o18StackAlloc(removed - args, line, file);
    c.add(k1.ilist);
    // Once the stack bytes are removed the aggregate lies above FSR1, where
    // an interrupt's pushes would overwrite it: it is copied out first.
    if (callee == Callee::Rom) {
        c << o18_call_direct(k0.sym, k0.offset, 0, line, file);
    } else {
        const bool banked = callee == Callee::Ram16x16 || callee == Callee::Ram16x24;
        const bool wide = callee == Callee::Ram8x24 || callee == Callee::Ram16x24;
        c << o18_call_indirect(k0.sym, k0.offset, banked, 0, wide, line, file);
    }
    for (int32_t i = 0; i < size; ++i) c << o18MovFFX(1, POSTINC0sym, 0, o.sym, o.offset + i, line, file);
    c << s_call_pop_argframe(removed, line, file);
    if (!tmp_non_default()) c << objPopTemps(line, file);
    o.offset += p->data.expr.member.offset;
    o.ilist = c.head();
}

// A member of an aggregate value that its first pass computed into a
// temporary: the member's address in that temporary.
void memberOfComputedAggregate(pcodell_t* p, int) {
    own() = kid(0);
    own().offset += p->data.expr.member.offset;
}

// ---- The return area ----

// A 24- or 32-bit call result moved into the consumer's destination.
void outOfReturnArea(pcodell_t* p, int rule) {
    Frame& o = own();
    const int bytes = rule == 3810 ? 3 : 4;
    Code c(p, kid(0).ilist);
    for (int i = 0; i < bytes; ++i) c << o18MovFFX(1, RETVALsym, i, o.sym, o.offset + i, p->line, p->file);
    o.ilist = c.head();
}

enum class Src { Stack, Ram, Fsr0, Tblptr, Const };

// A value moved into the return area, byte 0 first; the pointer classes
// read with post-increment, so FSR0 or TBLPTR ends past the value.
void intoReturnArea(pcodell_t* p, int rule) {
    const bool wide = rule >= 3817;
    const int bytes = wide ? 4 : 3;
    const Src src = static_cast<Src>(rule - (wide ? 3817 : 3812));
    const Frame& k0 = kid(0);
    const int32_t line = p->line;
    const char* file = p->file;
    Code c(p, k0.ilist);
    if (src == Src::Const) {
        ruleCheck(k0.gcnst.type == INT_CONST || k0.gcnst.type == FLOAT_CONST || k0.gcnst.type == RELOC_CONST,
                  "known constant kind", kPart, rule);
        c << o18Banksel(RETVALsym, 0, line, file);
        // An address has three bytes; a fourth is cleared.
        const int stored = k0.gcnst.type == RELOC_CONST ? 3 : bytes;
        for (int i = 0; i < stored; ++i) c << storeConstByte(RETVALsym, i, k0, i, c);
        if (stored < bytes) c << i18_CLRF(RETVALsym, 3, 0);
    } else {
        for (int i = 0; i < bytes; ++i) {
            switch (src) {
                case Src::Stack: c << o18MovSF(k0.offset + i, RETVALsym, i, line, file); break;
                case Src::Ram: c << o18MovFFX(1, k0.sym, k0.offset + i, RETVALsym, i, line, file); break;
                case Src::Fsr0: c << o18MovFFX(1, POSTINC0sym, 0, RETVALsym, i, line, file); break;
                case Src::Tblptr:
                    c << i18_TBLRDPOSTINC() << o18MovFFX(1, TABLATsym, 0, RETVALsym, i, line, file);
                    break;
                case Src::Const: break;
            }
        }
    }
    own().ilist = c.head();
}

}  // namespace

void registerMemberActions() {
    bindRules(2, {{3665, 3679}, {3685, 3694}}, foldAtMember);
    bindRule(2, 3804, memberOfSmallResult);
    bindRules(2, {{3740, 3754}, {3760, 3769}, {3780, 3799}}, foldBelowIndirection);
    bindRules(2, {{3705, 3739}}, frameCopy);
    bindRules(2, {{3680, 3684}, {3695, 3704}}, memberAddress);
    bindRules(2, {{3755, 3759}, {3770, 3779}}, memberAtRegister);
    bindRules(2, {{3800, 3803}}, callResultAsLocation);
    bindRules(2, {{3805, 3809}}, memberOfReturnedAggregate);
    bindRule(2, 4375, memberOfComputedAggregate);
    bindRules(2, {{3810, 3811}}, outOfReturnArea);
    bindRules(2, {{3812, 3821}}, intoReturnArea);
}

}  // namespace act
}  // namespace sel
