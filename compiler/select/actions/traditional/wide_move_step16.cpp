// The non-extended build's 16-bit increments and decrements (++ and -- on
// ints and pointers) that reach a variable, the object behind FSR0, a
// stack slot or a program-memory value without the indexed forms: byte 0
// changes first and byte 1 takes its carry or borrow, as a statement or
// with the new (pre) or old (post) value copied out. A stack slot steps by
// 1 only and changes byte 1 only when byte 0 wrapped.
#include "actions/action_support.h"
#include "stack_slot.h"
#include "wide_move.h"

namespace sel::act {
namespace {

enum class Place {
    Var,       // banked variable, bank-selected once
    VarOld,    // access variable, old value copied to the destination first
    Fsr0Old,   // the object at FSR0, old value copied out
    SlotStmt,  // stack slot, no value
    SlotOld,   // stack slot, old value copied out byte by byte
    SlotNew,   // stack slot, new value copied out byte by byte
    RomStmt,   // program memory at TBLPTR, no value
    RomNew,    // program memory at TBLPTR, new value copied out
};

struct Step16 {
    int rule;
    bool down;
    Place place;
    bool isObject;  // the variable itself is the result
};

constexpr Step16 kSteps[] = {
    {1186, false, Place::Var, true},       {1188, false, Place::Var, false},
    {1191, false, Place::VarOld, false},   {1193, false, Place::Fsr0Old, false},
    {1196, false, Place::SlotStmt, false}, {1197, false, Place::SlotOld, false},
    {1198, false, Place::SlotStmt, false}, {1199, false, Place::SlotNew, false},
    {1202, true, Place::Var, true},        {1204, true, Place::Var, false},
    {1207, true, Place::VarOld, false},    {1209, true, Place::Fsr0Old, false},
    {1212, true, Place::SlotStmt, false},  {1213, true, Place::SlotOld, false},
    {1214, true, Place::SlotStmt, false},  {1215, true, Place::SlotNew, false},
    {1216, false, Place::RomStmt, false},  {1217, false, Place::RomNew, false},
};

// Byte 0 of the step: INCF or DECF when the amount's low byte is 1, else
// the low byte added or subtracted through W.
void stepLow(Code& c, bool down, uint8_t a0, symbol* s, int32_t off) {
    if (a0 == 1) {
        c << i18_opWF(down ? DECF : INCF, s, off, 1, 0);
        return;
    }
    c << i18_MOVLW(a0) << i18_opWF(down ? SUBWF : ADDWF, s, off, 1, 0);
}
// Byte 1: the high byte with the carry or borrow, also when it is 0.
void stepHigh(Code& c, bool down, uint8_t a1, symbol* s, int32_t off) {
    c << i18_MOVLW(a1) << i18_opWF(down ? SUBWFB : ADDWFC, s, off, 1, 0);
}

void step16(pcodell_t* p, int rule) {
    const Step16* st = nullptr;
    for (const Step16& s : kSteps)
        if (s.rule == rule) st = &s;
    ruleCheck(st != nullptr, "a 16-bit step of the table", "trad-arithmetic16.grm", rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t a0 = static_cast<uint8_t>(p->data.incr);
    const uint8_t a1 = static_cast<uint8_t>(p->data.incr >> 8);
    const bool down = st->down;
    const int32_t k = k0.offset;

    Code c(p);
    c.add(k0.ilist);
    switch (st->place) {
        case Place::Var:
            c << o18Banksel(k0.sym, k0.offset, c.line(), c.file());
            stepLow(c, down, a0, k0.sym, k0.offset);
            stepHigh(c, down, a1, k0.sym, k0.offset + 1);
            break;
        case Place::VarOld:
            c << o18MovFFX(2, k0.sym, k0.offset, o.sym, o.offset, c.line(), c.file());
            stepLow(c, down, a0, k0.sym, k0.offset);
            stepHigh(c, down, a1, k0.sym, k0.offset + 1);
            break;
        case Place::Fsr0Old: {
            // A destination that is FSR0 itself gets the old pointer only
            // once the object behind it has been changed.
            const bool intoFsr0 = o.sym == FSR0Lsym || o.sym == FSR0Hsym;
            symbol* d = intoFsr0 ? PRODLsym : o.sym;
            const int32_t doff = intoFsr0 ? 0 : o.offset;
            slot::movff(c, POSTINC0sym, 0, d, doff);
            slot::movff(c, POSTDEC0sym, 0, d, doff + 1);
            stepLow(c, down, a0, POSTINC0sym, 0);
            stepHigh(c, down, a1, INDF0sym, 0);
            if (intoFsr0) c << o18MovFFX(2, PRODLsym, 0, FSR0Lsym, 0, c.line(), c.file());
            break;
        }
        case Place::SlotStmt:
        case Place::SlotOld:
        case Place::SlotNew: {
            // Byte 1 changes only when byte 0 wrapped: the branch skips the
            // one-word step when the carry says there was no wrap.
            const int op = down ? DECF : INCF;
            symbol* r = slot::byteForm(c, k);
            if (st->place == Place::SlotOld) slot::movff(c, r, 0, o.sym, o.offset);
            c << i18_opWF(op, r, 0, 1, 0);
            if (st->place == Place::SlotNew) slot::movff(c, r, 0, o.sym, o.offset);
            r = slot::plusW2Form(c, k + 1);
            if (st->place == Place::SlotOld) slot::movff(c, r, 0, o.sym, o.offset + 1);
            c << (down ? objBCLiteral(2, c.line(), c.file()) : objBNCLiteral(2, c.line(), c.file()));
            c << i18_opWF(op, r, 0, 1, 0);
            if (st->place == Place::SlotNew) slot::movff(c, r, 0, o.sym, o.offset + 1);
            break;
        }
        case Place::RomStmt:
        case Place::RomNew:
            c << i18_TBLRD();
            stepLow(c, false, a0, TABLATsym, 0);
            c << i18_TBLWTPOSTINC();
            if (st->place == Place::RomNew) slot::movff(c, TABLATsym, 0, o.sym, o.offset);
            c << i18_TBLRD();
            stepHigh(c, false, a1, TABLATsym, 0);
            c << i18_TBLWT();
            if (st->place == Place::RomNew) slot::movff(c, TABLATsym, 0, o.sym, o.offset + 1);
            break;
    }
    o.ilist = c.head();
    if (st->isObject) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
}

}  // namespace

void registerTradStep16Actions() {
    for (const Step16& s : kSteps) bindOwnRule(2, s.rule, step16);
}

}  // namespace sel::act
