// 16-, 24- and 32-bit shifts of the non-extended build where its code is
// its own, and the complement of a 16-bit stack slot: values at FSR0 or in
// program memory at TBLPTR shifted by a count in a stack slot (into a
// destination, or in place), slots at offset 0 shifted in place through
// the POSTINC2/POSTDEC2 walk, and access-RAM destinations and temporaries
// shifted by a constant or by W.
//
// Right shifts are logical. The long-shift builders take the count modulo
// 32; the loops written out here take it whole, so that a count of the
// value's width or more leaves 0. Every sequence leaves FSR2 as it found it.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "shift.h"

namespace sel::act {
namespace {

template <typename Row, size_t N>
const Row& rowOf(const Row (&table)[N], int rule, const char* part) {
    for (const Row& r : table)
        if (r.rule == rule) return r;
    ruleFailed("rule of the family", part, rule);
}

ocode* bz(const Code& c, int32_t d) { return objBZLiteral(d, c.line(), c.file()); }
ocode* bnz(const Code& c, int32_t d) { return objBNZLiteral(d, c.line(), c.file()); }

uint8_t constCount(const pcodell_t* p) {
    return static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
}

inst* rlcf(symbol* s, int32_t off) { return i18_opWF(RLCF, s, off, 1, 0); }

// The own destination handed down to kid 0, which computes into it.
void destinationToFirstKid(pcodell_t*, int) {
    kid(0).sym = own().sym;
    kid(0).offset = own().offset;
}

// ---- 16 bits ----

// ~ of a 16-bit slot into the destination, access or banked RAM.
void complementSlot16(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& f = own();
    const bool banked = rule == 3346;
    Code c(p, k0.ilist);
    if (banked) c << o18Banksel(f.sym, f.offset, p->line, p->file);
    c << o18ComplementStack16(k0.offset, f.sym, f.offset, banked ? 1 : 0, p->line, p->file);
    f.ilist = c.head();
}

// The destination, which kid 0 computed, shifted left by an integer
// constant: one pass of the loop per count. A count of 0 leaves it as it is
// (the loop has no zero test, so it would make 256 passes).
void shl16ByIntegerConstant(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k0.ilist);
    const uint8_t n = static_cast<uint8_t>(k1.icnst);
    if (n != 0) {
        c << i18_MOVLW(n) << i18_BCF(STATUSsym, 0, 0) << rlcf(f.sym, f.offset) << rlcf(f.sym, f.offset + 1)
          << i18_opWF(DECF, WREGsym, 0, 0, 0) << bnz(c, -4);
    }
    f.ilist = c.head();
}

// The banked destination, which kid 0 computed, shifted right by 8: its
// high byte moves down and 0 comes in.
void shr16ByEight(pcodell_t* p, int rule) {
    ruleCheck(constCount(p) == 8, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 8", "trad-shift16.grm", rule);
    const Frame& k0 = kid(0);
    Frame& f = own();
    Code c(p, k0.ilist);
    c << o18Banksel(f.sym, f.offset, p->line, p->file)
      << o18MovFFX(1, k0.sym, k0.offset + 1, f.sym, f.offset, p->line, p->file) << i18_CLRF(f.sym, f.offset + 1, 1);
    f.ilist = c.head();
}

// A 16-bit slot at offset 0 shifted left in place by a count in access RAM
// (3322) or in a slot (3323); the walk reaches both bytes and steps back.
void shl16SlotInPlace(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k0.ilist);
    c.add(k1.ilist);
    if (rule == 3322)
        c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0);
    else
        c << i18_opWF(MOVF, slot::plusW2Form(c, k1.offset), 0, 0, 0);
    c << bz(c, 6) << i18_BCF(STATUSsym, 0, 0) << rlcf(POSTINC2sym, 0) << rlcf(POSTDEC2sym, 0)
      << i18_opWF(DECF, WREGsym, 0, 1, 0) << bnz(c, -4);
    f.offset = 0;
    f.ilist = c.head();
}

// ---- 24 and 32 bits through the long-shift builders ----

struct LongShift {
    int rule;
    bool left;
    int n;         // bytes
    bool rom;      // the value is in program memory at TBLPTR, else at FSR0
    int dest;      // 0 access-RAM destination, 1 banked, -1 in place
};

constexpr LongShift kLong[] = {
    {3358, true, 3, false, 0},  {3359, true, 3, false, 1},  {3364, true, 3, true, 0},   {3365, true, 3, true, 1},
    {3374, false, 3, false, 0}, {3375, false, 3, false, 1}, {3380, false, 3, true, 0},  {3381, false, 3, true, 1},
    {3393, true, 3, true, -1},  {3401, false, 3, false, -1}, {3405, false, 3, true, -1}, {3417, true, 4, false, 0},
    {3418, true, 4, false, 1},  {3423, true, 4, true, 0},   {3424, true, 4, true, 1},   {3437, false, 4, false, 0},
    {3438, false, 4, false, 1}, {3443, false, 4, true, 0},  {3444, false, 4, true, 1},  {3467, false, 4, false, -1},
    {3471, false, 4, true, -1},
};

void longShift(pcodell_t* p, int rule) {
    const LongShift& r = rowOf(kLong, rule, rule <= 3408 ? "trad-shift24.grm" : "trad-shift32.grm");
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k1.ilist);
    c.add(kid(0).ilist);
    symbol* v = r.rom ? &TBLPTRDEREFsym : INDF0sym;
    if (r.dest < 0) {
        c << (r.left ? o18SHLLongA(r.n, 1, v, 0, 0, INDF2sym, k1.offset, 0, p->line, p->file)
                     : o18SHRLongA(0, r.n, 1, v, 0, 0, INDF2sym, k1.offset, 0, p->line, p->file));
    } else {
        c << (r.left ? o18SHLLong(r.n, f.sym, f.offset, r.dest, v, 0, 0, INDF2sym, k1.offset, 0, p->line, p->file)
                     : o18SHRLong(r.n, 0, f.sym, f.offset, r.dest, v, 0, 0, INDF2sym, k1.offset, 0, p->line,
                                  p->file));
    }
    f.ilist = c.head();
}

// ---- 24 and 32 bits written out ----

// The value at FSR0 shifted left in place by a slot's count, kept in
// INDF1; the count is taken whole.
void shlAtFsr0(pcodell_t* p, int rule) {
    const int n = rule == 3388 ? 3 : 4;
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k1.ilist);
    c.add(kid(0).ilist);
    if (rule == 3388)
        c << i18_opWF(MOVF, slot::plusW2Form(c, k1.offset), 0, 0, 0);
    else
        c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
    c << i18_MOVWF(INDF1sym, 0, 0) << bz(c, 2 * n + 3) << i18_BCF(STATUSsym, 0, 0) << rlcf(INDF0sym, 0);
    for (int i = 1; i < n; ++i) c << i18_MOVLW(i) << rlcf(PLUSW0sym, 0);
    c << i18_opWF(DECF, INDF1sym, 0, 1, 0) << bnz(c, -(2 * n + 1));
    f.ilist = c.head();
}

// The 32-bit value in program memory shifted left in place by a slot's
// count in W: each pass rotates the four bytes through TABLAT from the
// lowest up and brings TBLPTR back to the lowest byte.
void shlAtTblptr(pcodell_t* p, int rule) {
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k1.ilist);
    c.add(kid(0).ilist);
    if (rule == 3456)
        c << i18_opWF(MOVF, slot::plusW2Form(c, k1.offset), 0, 0, 0);
    else
        c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
    c << bz(c, 18) << i18_BCF(STATUSsym, 0, 0);
    for (int i = 0; i < 4; ++i)
        c << i18_TBLRD() << rlcf(TABLATsym, 0) << (i < 3 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
    c << i18_TBLRDPOSTDEC() << i18_TBLRDPOSTDEC() << i18_opWF(DECF, WREGsym, 0, 1, 0) << bnz(c, -16);
    f.ilist = c.head();
}

// A 24-bit slot at offset 0 shifted left by 8: its bytes move up one place
// and byte 0 becomes 0; FSR2 ends where it started.
void shl24SlotByEight(pcodell_t* p, int rule) {
    ruleCheck(constCount(p) == 8, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 8", "trad-shift24.grm", rule);
    const Frame& k0 = kid(0);
    Frame& f = own();
    Code c(p, k0.ilist);
    c << i18_opWF(MOVF, INDF2sym, 0, 0, 0) << i18_CLRF(POSTINC2sym, 0, 0);
    slot::movff(c, INDF2sym, 0, PRODLsym, 1);
    c << i18_MOVWF(POSTINC2sym, 0, 0);
    slot::movff(c, PRODLsym, 1, POSTDEC2sym, 0);
    c << i18_opWF(MOVF, POSTDEC2sym, 0, 1, 0);
    f.ilist = c.head();
}

// A 32-bit slot at offset 0 copied into the banked destination, which is
// then shifted left by a slot's count, taken whole.
void shl32SlotIntoBanked(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    Code c(p, k0.ilist);
    c.add(k1.ilist);
    slot::walkRead(c, 4, f.sym, f.offset);
    c << i18_opWF(MOVF, slot::plusW2Form(c, k1.offset), 0, 0, 0) << bz(c, 9)
      << o18Banksel(f.sym, f.offset, p->line, p->file) << i18_BCF(STATUSsym, 0, 0);
    for (int i = 0; i < 4; ++i) c << rlcf(f.sym, f.offset + i);
    c << i18_opWF(DECF, WREGsym, 0, 0, 0) << bnz(c, -6);
    f.ilist = c.head();
}

// The 32-bit access-RAM temporary shifted in place: left by W (modulo 32),
// or logically right by an integer constant. The result is the temporary.
void tmp32Shift(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    f.sym = k0.sym;
    f.offset = k0.offset;
    Code c(p, k0.ilist);
    c.add(k1.ilist);
    if (rule == 3426)
        c << o18SHLLongA(4, 1, k0.sym, k0.offset, 0, WREGsym, 0, 0, p->line, p->file);
    else
        c << o18SHRLongA_Iconst(0, 4, k0.sym, k0.offset, 0, static_cast<uint32_t>(k1.icnst), p->line, p->file);
    f.ilist = c.head();
}

}  // namespace

void registerTradShiftWideActions() {
    bindOwnRule(2, 3345, complementSlot16);
    bindOwnRule(2, 3346, complementSlot16);
    bindOwnRule(0, 3214, destinationToFirstKid);
    bindOwnRule(2, 3214, shl16ByIntegerConstant);
    bindOwnRule(0, 3277, destinationToFirstKid);
    bindOwnRule(2, 3277, shr16ByEight);
    bindOwnRules(2, {{3322, 3323}}, shl16SlotInPlace);
    for (const LongShift& r : kLong) bindOwnRule(2, r.rule, longShift);
    bindOwnRule(2, 3388, shlAtFsr0);
    bindOwnRule(2, 3452, shlAtFsr0);
    bindOwnRules(2, {{3456, 3457}}, shlAtTblptr);
    bindOwnRule(2, 3390, shl24SlotByEight);
    bindOwnRule(2, 3425, shl32SlotIntoBanked);
    bindOwnRules(2, {{3426, 3426}, {3445, 3445}}, tmp32Shift);
}

}  // namespace sel::act
