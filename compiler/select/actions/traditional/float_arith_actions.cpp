// The non-extended build's own float rules. Every float operation goes
// through the math library: the operands are copied into its fixed operand
// bytes (A at __AARGB2, B at __BARGB2, four bytes each, least significant
// first), the routine is called by name, and the result is taken from A.
//
// The float routines promise to keep FSR2 only. A sequence that holds the
// variable's address in FSR0 across the call therefore saves FSR0 on the
// software stack before it and restores it after (the program-memory forms
// do the same for TBLPTR in their back-end builders).
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "compiler/front/textutil.h"
#include "stack_slot.h"
#include "float_compare.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-float.grm";
constexpr uint32_t kOne = 0x3F800000;

void movff(Code& c, symbol* src, int32_t soff, symbol* dst, int32_t doff) { slot::movff(c, src, soff, dst, doff); }
void movff4(Code& c, symbol* src, int32_t soff, symbol* dst, int32_t doff) {
    c << o18MovFFX(4, src, soff, dst, doff, c.line(), c.file());
}
void call(Code& c, symbol* routine) { c << o18CallTORMATH(routine, c.line(), c.file()); }
// Operand B := 1.0 (or 0.0).
void literalB(Code& c, uint32_t pattern) { c << o18MovLiteralFloat(BARGB2sym, 0, 0, pattern, c.line(), c.file()); }

// The float at FSR0 into operand A, walking up: FSR0 ends on byte 3.
void readThroughFsr0(Code& c) {
    for (int i = 0; i < 3; ++i) movff(c, POSTINC0sym, 0, AARGB2sym, i);
    movff(c, INDF0sym, 0, AARGB2sym, 3);
}
// `src` (operand A or B) back through FSR0 from byte 3 down; byte 0 goes
// through `last` (POSTDEC0 or INDF0).
void writeDownThroughFsr0(Code& c, symbol* src, symbol* last) {
    for (int i = 3; i > 0; --i) movff(c, src, i, POSTDEC0sym, 0);
    movff(c, src, 0, last, 0);
}

// W steps between the bytes of a slot reached through PLUSW2.
void stepW(Code& c, bool up) { c << i18_opWF(up ? INCF : DECF, WREGsym, 0, 0, 0); }

// A slot's four bytes into operand A: one MOVLW per byte, or one MOVLW and
// INCF steps (W ends at k+3).
void readSlotPerByte(Code& c, int32_t k) {
    for (int i = 0; i < 4; ++i) {
        c << i18_MOVLW((k + i) & 0xFF);
        movff(c, PLUSW2sym, 0, AARGB2sym, i);
    }
}
void readSlotStepping(Code& c, int32_t k) {
    c << i18_MOVLW(k & 0xFF);
    for (int i = 0; i < 4; ++i) {
        if (i) stepW(c, true);
        movff(c, PLUSW2sym, 0, AARGB2sym, i);
    }
}
// Operand A into the slot, W already at byte `from` (0 or 3), stepping
// towards the other end.
void writeSlotFromW(Code& c, int from) {
    const bool up = from == 0;
    for (int n = 0; n < 4; ++n) {
        if (n) stepW(c, up);
        const int i = up ? n : 3 - n;
        movff(c, AARGB2sym, i, PLUSW2sym, 0);
    }
}

// A post-increment's old value out of a slot whose byte 3 W points at, the
// new value from operand A into it. The old value goes to the destination
// handed down, or, when that is operand A itself, through operand B.
void slotOldValueOut(Code& c, const Frame& f) {
    if (f.sym == AARGB2sym) {
        for (int i = 3; i >= 0; --i) {
            if (i < 3) stepW(c, false);
            movff(c, PLUSW2sym, 0, BARGB2sym, i);
            movff(c, AARGB2sym, i, PLUSW2sym, 0);
        }
        for (int i = 0; i < 4; ++i) movff(c, BARGB2sym, i, AARGB2sym, i);
        return;
    }
    for (int i = 3; i >= 0; --i) {
        if (i < 3) stepW(c, false);
        movff(c, PLUSW2sym, 0, f.sym, f.offset + i);
    }
    writeSlotFromW(c, 0);
}

// ---- Increment and decrement by 1.0 ----

enum class Place { Ram, Fsr0, Slot, Slot0, Rom };
enum class Result { Stmt, New, Old };

struct Step {
    int rule;
    Place place;
    Result result;
    bool dec;
};

constexpr Step kSteps[] = {
    {1561, Place::Ram, Result::New, false},    {1563, Place::Ram, Result::New, true},
    {1570, Place::Ram, Result::Stmt, false},   {1571, Place::Ram, Result::Stmt, false},
    {1579, Place::Ram, Result::Stmt, true},    {1580, Place::Ram, Result::Stmt, true},
    {1565, Place::Ram, Result::Old, false},    {1566, Place::Ram, Result::Old, false},
    {1577, Place::Ram, Result::Old, true},     {1578, Place::Ram, Result::Old, true},
    {1562, Place::Fsr0, Result::New, false},   {1564, Place::Fsr0, Result::New, true},
    {1576, Place::Fsr0, Result::Stmt, false},  {1587, Place::Fsr0, Result::Stmt, true},
    {1569, Place::Fsr0, Result::Old, false},   {1588, Place::Fsr0, Result::Old, true},
    {1572, Place::Slot, Result::Stmt, false},  {1573, Place::Slot, Result::Stmt, false},
    {1581, Place::Slot, Result::Stmt, true},   {1584, Place::Slot, Result::Stmt, true},
    {1567, Place::Slot, Result::Old, false},   {1568, Place::Slot, Result::Old, false},
    {1582, Place::Slot, Result::Old, true},    {1583, Place::Slot, Result::Old, true},
    {1574, Place::Slot0, Result::Stmt, false}, {1575, Place::Slot0, Result::Stmt, false},
    {1585, Place::Slot0, Result::Stmt, true},  {1586, Place::Slot0, Result::Old, true},
    {1589, Place::Rom, Result::New, false},    {1590, Place::Rom, Result::New, true},
    {1591, Place::Rom, Result::Old, false},    {1592, Place::Rom, Result::Old, true},
};

const Step& stepOf(int rule) {
    for (const Step& s : kSteps)
        if (s.rule == rule) return s;
    ruleFailed("rule of the float step table", kPart, rule);
}

void ramStep(Code& c, const Step& s, symbol* routine) {
    const Frame& k = kid(0);
    const Frame& f = own();
    movff4(c, k.sym, k.offset, AARGB2sym, 0);
    literalB(c, kOne);
    call(c, routine);
    if (s.result == Result::Old) {
        if (f.sym == AARGB2sym) {
            movff4(c, k.sym, k.offset, BARGB2sym, 0);
            movff4(c, AARGB2sym, 0, k.sym, k.offset);
            movff4(c, BARGB2sym, 0, AARGB2sym, 0);
        } else {
            movff4(c, k.sym, k.offset, f.sym, f.offset);
            movff4(c, AARGB2sym, 0, k.sym, k.offset);
        }
        return;
    }
    movff4(c, AARGB2sym, 0, k.sym, k.offset);
}

void fsr0Step(Code& c, const Step& s, symbol* routine) {
    const Frame& f = own();
    if (s.result == Result::Old) c << o18Banksel(f.sym, f.offset, c.line(), c.file());
    readThroughFsr0(c);
    literalB(c, kOne);
    slot::callKeepingFsr0(c, routine);
    if (s.result != Result::Old) {
        writeDownThroughFsr0(c, AARGB2sym, s.result == Result::New ? POSTDEC0sym : INDF0sym);
        return;
    }
    // The new value waits in operand B when the old one goes to operand A.
    symbol* fresh = AARGB2sym;
    if (f.sym == AARGB2sym) {
        movff4(c, AARGB2sym, 0, BARGB2sym, 0);
        fresh = BARGB2sym;
    }
    for (int i = 3; i > 0; --i) movff(c, POSTDEC0sym, 0, f.sym, f.offset + i);
    movff(c, INDF0sym, 0, f.sym, f.offset);
    for (int i = 0; i < 3; ++i) movff(c, fresh, i, POSTINC0sym, 0);
    movff(c, fresh, 3, INDF0sym, 0);
}

void slotStep(Code& c, const Step& s, symbol* routine) {
    const int32_t k = kid(0).offset;
    if (s.result == Result::Stmt && !s.dec) {
        readSlotPerByte(c, k);
        literalB(c, kOne);
        call(c, routine);
        c << i18_MOVLW((k + 3) & 0xFF);
        writeSlotFromW(c, 3);
        return;
    }
    readSlotStepping(c, k);
    literalB(c, kOne);
    call(c, routine);
    if (s.result == Result::Stmt) {
        c << i18_MOVLW(k & 0xFF);
        writeSlotFromW(c, 0);
        return;
    }
    c << i18_MOVLW((k + 3) & 0xFF);
    slotOldValueOut(c, own());
}

void slot0Step(Code& c, const Step& s, symbol* routine) {
    if (!s.dec) {
        // Through FSR0, a copy of the frame pointer.
        c << o18MovFFX(2, FSR2Lsym, 0, FSR0Lsym, 0, c.line(), c.file());
        readThroughFsr0(c);
        literalB(c, kOne);
        slot::callKeepingFsr0(c, routine);
        writeDownThroughFsr0(c, AARGB2sym, INDF0sym);
        return;
    }
    movff(c, POSTINC2sym, 0, AARGB2sym, 0);
    movff(c, POSTDEC2sym, 0, AARGB2sym, 1);
    c << i18_MOVLW(2);
    movff(c, PLUSW2sym, 0, AARGB2sym, 2);
    stepW(c, true);
    movff(c, PLUSW2sym, 0, AARGB2sym, 3);
    literalB(c, kOne);
    call(c, routine);
    if (s.result == Result::Old) {
        c << i18_MOVLW(3);
        slotOldValueOut(c, own());
        return;
    }
    movff(c, AARGB2sym, 0, POSTINC2sym, 0);
    movff(c, AARGB2sym, 1, POSTDEC2sym, 0);
    c << i18_MOVLW(2);
    movff(c, AARGB2sym, 2, PLUSW2sym, 0);
    stepW(c, true);
    movff(c, AARGB2sym, 3, PLUSW2sym, 0);
}

void romStep(Code& c, const Step& s) {
    const Frame& f = own();
    const int32_t line = c.line();
    const char* file = c.file();
    if (s.result == Result::Old)
        c << (s.dec ? o18PstDecROMFloat(f.sym, f.offset, line, file) : o18PstIncROMFloat(f.sym, f.offset, line, file));
    else
        c << (s.dec ? o18PreDecROMFloat(line, file) : o18PreIncROMFloat(line, file));
}

void floatStep(pcodell_t* p, int rule) {
    const Step& s = stepOf(rule);
    symbol* routine = s.dec ? FPS32sym : FPA32sym;
    Code c(p, kid(0).ilist);
    switch (s.place) {
        case Place::Ram: ramStep(c, s, routine); break;
        case Place::Fsr0: fsr0Step(c, s, routine); break;
        case Place::Slot: slotStep(c, s, routine); break;
        case Place::Slot0: slot0Step(c, s, routine); break;
        case Place::Rom: romStep(c, s); break;
    }
    own().ilist = c.head();
}

// ---- Constants ----

void floatConstant(pcodell_t* p, int rule) {
    symbol* area = rule == 1557 ? AARGB2sym : BARGB2sym;
    const uint32_t v = get_float_representation(static_cast<uint32_t>(p->data.expr.cnst.value.value.int32));
    Code c(p);
    for (int i = 0; i < 4; ++i) c << o18StoreLiteralF(area, i, 0, INT_CONST, v, nullptr, 0, i, p->line, p->file);
    own().ilist = c.head();
}

// ---- Two-operand operations ----

enum class Left { Ram, A };
enum class Right { B, Slot, Slot0 };

struct Binary {
    int rule;
    Left left;
    Right right;
    symbol** routine;
    bool toDest;  // the result also into the destination handed down
};

const Binary kBinaries[] = {
    {1593, Left::Ram, Right::B, &FPS32sym, false},   {1594, Left::Ram, Right::B, &FPA32sym, false},
    {1595, Left::Ram, Right::B, &FPM32sym, false},   {1596, Left::A, Right::Slot, &FPM32sym, false},
    {1597, Left::Ram, Right::B, &FPD32sym, false},   {1598, Left::Ram, Right::B, &FPD32sym, true},
    {1599, Left::Ram, Right::Slot, &FPD32sym, true}, {1600, Left::Ram, Right::Slot, &FPD32sym, true},
    {1601, Left::A, Right::Slot, &FPD32sym, true},   {1602, Left::A, Right::Slot0, &FPD32sym, true},
};

void floatBinary(pcodell_t* p, int rule) {
    const Binary* b = nullptr;
    for (const Binary& x : kBinaries)
        if (x.rule == rule) b = &x;
    if (!b) ruleFailed("rule of the float operation table", kPart, rule);
    Code c(p);
    // An operand already in its library place brings its code last.
    if (b->left == Left::A)
        c << kid(1).ilist << kid(0).ilist;
    else
        c << kid(0).ilist << kid(1).ilist;
    if (b->left == Left::Ram) movff4(c, kid(0).sym, kid(0).offset, AARGB2sym, 0);
    if (b->right == Right::Slot)
        slot::readSlot(c, kid(1).offset, 4, BARGB2sym, 0, slot::Form::PlusW2);
    else if (b->right == Right::Slot0)
        slot::walkRead(c, 4, BARGB2sym, 0);
    call(c, *b->routine);
    if (b->toDest) movff4(c, AARGB2sym, 0, own().sym, own().offset);
    own().ilist = c.head();
}

// ---- Compares: the routine leaves W = 1 when the relation holds ----

void floatCompare(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    if (rule >= 1606) {
        literalB(c, 0);
        if (rule == 1607) movff4(c, kid(0).sym, kid(0).offset, AARGB2sym, 0);
        call(c, TAEQ32sym);
    } else {
        c << kid(1).ilist;
        movff4(c, kid(0).sym, kid(0).offset, AARGB2sym, 0);
        call(c, rule == 1603 ? TALT32sym : rule == 1604 ? TAGT32sym : TAEQ32sym);
    }
    c << i18_XORLW(1);
    own().ilist = c.head();
}

}  // namespace

void registerTradFloatActions() {
    bindOwnRules(2, {{1557, 1558}}, floatConstant);
    for (const Step& s : kSteps) bindOwnRule(2, s.rule, floatStep);
    bindOwnRules(2, {{1593, 1602}}, floatBinary);
    bindOwnRules(2, {{1603, 1607}}, floatCompare);
}

}  // namespace sel::act
