// Code of <<= and >>= on 16-bit objects in RAM, in a stack slot, through
// FSR0 or in program memory through TBLPTR, by a count in W, in a RAM byte
// or constant. The right shifts are logical.
#include <string>

#include "actions.h"
#include "shift16_engine.h"

namespace sel {
namespace act {
namespace {

using shift16::Byte16;
using shift16::Shift16;

// Emits code that shifts a two-byte object and leaves the result where the object was.
// Registration ties each rule number to one of four handlers: one looks its rule up in a table and
// calls the back end's helpers, and the others build their instructions here or through Shift16.
// Each handler chains its operands' code, appends the shift and stores the chain in own().ilist.
// For RAM and stack-slot objects it also passes on the place, so that the result can be found
// there.
constexpr const char* kPart = "gen18-shift16.grm";

enum class Obj { Access, Banked, Fsr0, Tbl };
enum class Cnt { W, Access, Banked, Icnst };

struct Assign16 {
    int rule;
    bool left;
    Obj obj;
    Cnt cnt;
};

constexpr Assign16 kAssign[] = {
    {3461, true, Obj::Access, Cnt::W},     {3462, true, Obj::Access, Cnt::Icnst},
    {3463, true, Obj::Banked, Cnt::W},     {3464, true, Obj::Banked, Cnt::Icnst},
    {3465, true, Obj::Fsr0, Cnt::Access},  {3466, true, Obj::Fsr0, Cnt::Banked},
    {3467, true, Obj::Fsr0, Cnt::Icnst},   {3468, true, Obj::Tbl, Cnt::Access},
    {3469, true, Obj::Tbl, Cnt::Banked},   {3470, true, Obj::Tbl, Cnt::Icnst},
    {3489, false, Obj::Access, Cnt::W},    {3491, false, Obj::Access, Cnt::Icnst},
    {3492, false, Obj::Banked, Cnt::W},    {3495, false, Obj::Banked, Cnt::Icnst},
    {3496, false, Obj::Fsr0, Cnt::Access}, {3497, false, Obj::Fsr0, Cnt::Banked},
    {3498, false, Obj::Fsr0, Cnt::Icnst},  {3499, false, Obj::Tbl, Cnt::Access},
    {3500, false, Obj::Tbl, Cnt::Banked},  {3501, false, Obj::Tbl, Cnt::Icnst},
};

// By the back end's builders.
void withBuilder(pcodell_t* p, int rule) {
    const Assign16* e = nullptr;
    for (const Assign16& x : kAssign)
        if (x.rule == rule) e = &x;
    if (e == nullptr) ruleFailed("16-bit shift assignment", kPart, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    // A pointer object's own code runs last, so that working out the count cannot disturb FSR0 or
    // TBLPTR. A RAM object's code runs first, so that a count left in W is still there when the
    // shift begins.
    const bool pointer = e->obj == Obj::Fsr0 || e->obj == Obj::Tbl;
    Code c(p, pointer ? k1.ilist : k0.ilist);
    c << (pointer ? k0.ilist : k1.ilist);
    symbol* d = k0.sym;
    int32_t doff = k0.offset;
    const int32_t db = e->obj == Obj::Banked ? 1 : 0;
    if (e->obj == Obj::Fsr0) d = INDF0sym, doff = 0;
    if (e->obj == Obj::Tbl) d = &TBLPTRDEREFsym, doff = 0;
    symbol* cs = e->cnt == Cnt::W ? WREGsym : k1.sym;
    const int32_t coff = e->cnt == Cnt::W ? 0 : k1.offset;
    const int32_t cb = e->cnt == Cnt::Banked ? 1 : 0;
    if (e->cnt == Cnt::Icnst) {
        // The count is cut to 16 bits unsigned: -1 becomes 65535 and 0x10003 becomes 3.
        const uint32_t n = static_cast<uint32_t>(k1.icnst) & 0xFFFF;
        c << (e->left ? o18SHL16A_Iconst(d, doff, db, n, p->line, p->file)
                      : o18SHR16A_Iconst(0, d, doff, db, n, p->line, p->file));
    } else {
        // The helpers differ in argument order: the right shift takes its extra 0 first, the left
        // shift after the count's bank flag.
        c << (e->left ? o18SHL16A(d, doff, db, cs, coff, cb, 0, p->line, p->file)
                      : o18SHR16A(0, d, doff, db, cs, coff, cb, p->line, p->file));
    }
    if (!pointer) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

// The byte moves and one-bit step of the right shifts by 8 and 1.
void rightByByte(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    switch (rule) {
        case 3490:
            c << o18MovFFX(1, k0.sym, k0.offset + 1, k0.sym, k0.offset, p->line, p->file)
              << i18_CLRF(k0.sym, k0.offset + 1, 0);
            break;
        case 3493:
            // Carry is cleared so that a zero enters bit 7. The high byte goes first because its
            // bit 0 reaches the low byte through carry: for 0x0301 the high byte becomes 0x01 with
            // carry 1, the low byte 0x80, giving 0x0180.
            c << i18_BCF(STATUSsym, 0, 0) << o18Banksel(k0.sym, k0.offset, p->line, p->file)
              << i18_opWF(RRCF, k0.sym, k0.offset + 1, 1, 1) << i18_opWF(RRCF, k0.sym, k0.offset, 1, 1);
            break;
        default:
            // Only rule 3494 comes here. MOVFF holds full addresses, so the bank is selected just
            // for the CLRF.
            c << o18MovFFX(1, k0.sym, k0.offset + 1, k0.sym, k0.offset, p->line, p->file)
              << o18Banksel(k0.sym, k0.offset + 1, p->line, p->file) << i18_CLRF(k0.sym, k0.offset + 1, 1);
            break;
    }
    o.sym = k0.sym;
    o.offset = k0.offset;
    o.ilist = c.head();
}

// A stack-slot object by a count in W.
void slotByW(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    c << kid(1).ilist;
    const Byte16 d0 = Byte16::at(k0.offset), d1 = Byte16::at(k0.offset + 1);
    Shift16 s(c, rule == 3471 || rule == 3472, d0, d1, d0, d1);
    // These two rules enter the loop at its decrement and need no flag: a W of 0 turns to 0xFF,
    // which is negative, so no step runs, while 3 gives three steps. The other two open with BZ,
    // so Z must still reflect W when the count's code ends.
    if (rule == 3471 || rule == 3502)
        s.loopFromDecrement(WREGsym);
    else
        s.loopW(true);
    o.offset = k0.offset;
    o.ilist = c.head();
}

// A stack-slot object by a constant count.
void slotByConstant(pcodell_t* p, int rule) {
    const bool left = rule <= 3488;
    // Each run of sixteen rules stands for counts 1 to 16 in order: 3476 gives 4, 3519 gives 16.
    const int n = rule - (left ? 3473 : 3504) + 1;
    const uint8_t got = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    const std::string text =
        "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 " + std::string(n == 16 ? ">= 16" : "== " + std::to_string(n));
    // The last rule of each run takes 16 to 255, which all clear both bytes; the others accept
    // only their own count.
    ruleCheck(n == 16 ? got >= 16 : got == n, text.c_str(), kPart, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    const Byte16 d0 = Byte16::at(k0.offset), d1 = Byte16::at(k0.offset + 1);
    Shift16 s(c, left, d0, d1, d0, d1);
    if (n == 4)
        s.loop(4);
    else
        shift16::plainConstant(s, n, true);
    o.offset = k0.offset;
    o.ilist = c.head();
}

}  // namespace

void registerShift16AssignActions() {
    for (const Assign16& e : kAssign) bindRule(2, e.rule, withBuilder);
    bindRules(2, {{3490, 3490}, {3493, 3494}}, rightByByte);
    bindRules(2, {{3471, 3472}, {3502, 3503}}, slotByW);
    bindRules(2, {{3473, 3488}, {3504, 3519}}, slotByConstant);
}

}  // namespace act
}  // namespace sel
