// Byte shifts and the byte complement of the non-extended build where its
// code is its own: a byte shifted into W by a count held at run time or by
// a constant, and bytes shifted in place, with one operand in a software-
// stack slot (INDF2 at offset 0, else PLUSW2 with the offset in W), at FSR0
// or in program memory at TBLPTR.
//
// Right shifts are logical. A count held at run time is taken whole: 8 to
// 255 leave 0, as C's shift of the byte promoted to int does. Loops that
// count a byte down work on a copy where the count must survive (PRODL,
// INDF1 or a temporary); a count in a special location or in TABLAT is
// spent where it is.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "actions.h"
#include "shift.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-shift8.grm";

template <typename Row, std::size_t N>
const Row& rowOf(const Row (&table)[N], int rule) {
    return tableRow(table, rule, kPart);
}

uint8_t constCount(const pcodell_t* p) {
    return static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
}

ocode* bz(const Code& c, int32_t d) { return objBZLiteral(d, c.line(), c.file()); }
ocode* bnz(const Code& c, int32_t d) { return objBNZLiteral(d, c.line(), c.file()); }

// W shifted by the count byte at s, which the loop counts down to 0.
void wByByte(Code& c, bool left, symbol* s, int32_t off) {
    c << (left ? o18SHL8WInPlaceByF(s, off, 0, c.line(), c.file())
               : o18SHR8WInPlaceByF(s, off, 0, c.line(), c.file()));
}

// The stack byte of a kid into W: `MOVF INDF2,W` at offset 0, else the
// PLUSW2 form.
void slotIntoW(Code& c, bool atZero, int32_t off) {
    if (atZero)
        c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
    else
        c << i18_opWF(MOVF, slot::plusW2Form(c, off), 0, 0, 0);
}

// ---- Shifted into W by a count held at run time ----

enum class Val { W, Stk0, Stk };             // where the shifted byte is
enum class Cnt { W, Stk0, Stk, Special, Fsr0, Tbl };  // where the count is

struct ByCount {
    int rule;
    bool left;
    Val value;
    Cnt count;
};

constexpr ByCount kByCount[] = {
    {3065, true, Val::W, Cnt::W},          {3068, true, Val::W, Cnt::Stk0},
    {3069, true, Val::W, Cnt::Stk},        {3072, true, Val::Stk0, Cnt::Special},
    {3073, true, Val::Stk, Cnt::Special},  {3076, true, Val::Stk0, Cnt::Fsr0},
    {3077, true, Val::Stk, Cnt::Fsr0},     {3080, true, Val::Stk0, Cnt::Tbl},
    {3081, true, Val::Stk, Cnt::Tbl},      {3104, false, Val::W, Cnt::Stk0},
    {3107, false, Val::Stk0, Cnt::Special}, {3108, false, Val::Stk, Cnt::Special},
    {3111, false, Val::Stk0, Cnt::Fsr0},   {3112, false, Val::Stk, Cnt::Fsr0},
    {3115, false, Val::Stk0, Cnt::Tbl},    {3116, false, Val::Stk, Cnt::Tbl},
};

void byCount(pcodell_t* p, int rule) {
    const ByCount& r = rowOf(kByCount, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    if (r.value == Val::W) {
        // The value's code comes last: it leaves the value in W.
        switch (r.count) {
            case Cnt::W:
                // Both operands come in W: the count waits in a temporary of
                // access RAM, where the loop counts it down.
                sAllocTempStorage(&o, 1);
                c.add(k1.ilist) << i18_MOVWF(o.sym, o.offset, 0);
                c.add(k0.ilist);
                wByByte(c, true, o.sym, o.offset);
                break;
            case Cnt::Stk0:
                // The slot is tested in place and counted down in PRODL.
                c.add(k1.ilist).add(k0.ilist) << i18_opWF(MOVF, INDF2sym, 0, 1, 0) << bz(c, 7);
                slot::movff(c, INDF2sym, 0, PRODLsym, 0);
                if (r.left)
                    c << i18_opWF(RLNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0xFE);
                else
                    c << i18_opWF(RRCF, WREGsym, 0, 1, 0) << i18_ANDLW(0x7F);
                c << i18_opWF(DECF, PRODLsym, 0, 1, 0) << bnz(c, -3);
                break;
            case Cnt::Stk: {
                // The value is shifted in PRODL while W counts.
                c.add(k1.ilist).add(k0.ilist) << i18_MOVWF(PRODLsym, 0, 0);
                c << i18_opWF(MOVF, slot::byteForm(c, k1.offset), 0, 0, 0) << bz(c, 5) << i18_BCF(STATUSsym, 0, 0)
                  << i18_opWF(RLCF, PRODLsym, 0, 1, 0) << i18_opWF(DECF, WREGsym, 0, 1, 0) << bnz(c, -3)
                  << i18_opWF(MOVF, PRODLsym, 0, 0, 0);
                break;
            }
            default: ruleFailed("count of a shift of W", kPart, rule);
        }
        o.ilist = c.head();
        return;
    }
    // The count's code comes last: it may set FSR0 or TBLPTR.
    c.add(k0.ilist).add(k1.ilist);
    slotIntoW(c, r.value == Val::Stk0, k0.offset);
    switch (r.count) {
        case Cnt::Special: wByByte(c, r.left, k1.sym, k1.offset); break;
        case Cnt::Fsr0:
            slot::movff(c, INDF0sym, 0, INDF1sym, 0);
            wByByte(c, r.left, INDF1sym, 0);
            break;
        case Cnt::Tbl:
            c << i18_TBLRD();
            wByByte(c, r.left, TABLATsym, 0);
            break;
        default: ruleFailed("count of a shift of a stack byte", kPart, rule);
    }
    o.ilist = c.head();
}

// ---- Shifted into W by a constant ----

enum class From { W, Stk0, Stk, Slot, Tbl };  // Stk: PLUSW2 form; Slot: stack-byte form

struct ByConst {
    int rule;
    From from;
    int32_t firstOp;  // on the byte, into W
    int moreRrncf;    // RRNCF WREG,W that follow
    uint8_t mask;
    uint8_t count;  // the count the rule is for
    bool restated;  // the action checks it
};

constexpr ByConst kByConst[] = {
    {3087, From::Stk0, RLNCF, 0, 0xFE, 1, false}, {3088, From::Stk, RLNCF, 0, 0xFE, 1, false},
    {3090, From::Tbl, RLNCF, 0, 0xFE, 1, false},  {3095, From::Stk0, SWAPF, 0, 0xF0, 4, false},
    {3096, From::Stk, SWAPF, 0, 0xF0, 4, false},  {3098, From::Tbl, SWAPF, 0, 0xF0, 4, false},
    {3121, From::Stk0, RRNCF, 0, 0x7F, 1, false}, {3122, From::Stk, RRNCF, 0, 0x7F, 1, false},
    {3124, From::Tbl, RRNCF, 0, 0x7F, 1, false},  {3132, From::Stk0, SWAPF, 0, 0x0F, 4, false},
    {3133, From::Stk, SWAPF, 0, 0x0F, 4, false},  {3135, From::Tbl, SWAPF, 0, 0x0F, 4, false},
    {3137, From::W, RRNCF, 2, 0x1F, 3, true},     {3138, From::Slot, RRNCF, 0, 0x7F, 1, true},
    {3139, From::Slot, RRNCF, 1, 0x3F, 2, true},  {3140, From::Slot, RRNCF, 2, 0x1F, 3, true},
    {3145, From::Slot, RLNCF, 0, 0x01, 7, true},
};

void byConst(pcodell_t* p, int rule) {
    const ByConst& r = rowOf(kByConst, rule);
    if (r.restated)
        ruleCheck(constCount(p) == r.count, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == count", kPart, rule);
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    symbol* x = WREGsym;
    switch (r.from) {
        case From::W: break;
        case From::Stk0: x = INDF2sym; break;
        case From::Stk: x = slot::plusW2Form(c, k0.offset); break;
        case From::Slot: x = slot::byteForm(c, k0.offset); break;
        case From::Tbl:
            c << i18_TBLRD();
            x = TABLATsym;
            break;
    }
    c << i18_opWF(r.firstOp, x, 0, 0, 0);
    for (int i = 0; i < r.moreRrncf; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 0, 0);
    c << i18_ANDLW(r.mask);
    own().ilist = c.head();
}

// ---- Shift assignments ----

enum class Obj { Stk0, StkCopy, Fsr0, Tbl };  // StkCopy: a slot at k, shifted in PRODL
enum class By { Const, W, Stk0, Stk, Ram8 };

struct InPlace {
    int rule;
    bool left;
    Obj object;
    By count;
};

constexpr InPlace kInPlace[] = {
    {3150, true, Obj::Stk0, By::Const},     {3151, true, Obj::Stk0, By::W},
    {3152, true, Obj::StkCopy, By::Const},  {3157, true, Obj::Fsr0, By::Stk0},
    {3158, true, Obj::Fsr0, By::Stk},       {3166, true, Obj::Tbl, By::Stk0},
    {3167, true, Obj::Tbl, By::Stk},        {3172, false, Obj::Stk0, By::Const},
    {3173, false, Obj::Stk0, By::W},        {3176, false, Obj::StkCopy, By::Const},
    {3178, false, Obj::Fsr0, By::Ram8},     {3180, false, Obj::Fsr0, By::Stk0},
    {3181, false, Obj::Fsr0, By::Stk},      {3189, false, Obj::Tbl, By::Stk0},
    {3190, false, Obj::Tbl, By::Stk},
};

// The byte at s shifted in place by a constant. The builders cover 0 to 7;
// 8 and more shift every bit out, as C's shift of the promoted byte does.
void byteByConst(Code& c, bool left, symbol* s, uint8_t n) {
    if (n >= 8)
        c << i18_CLRF(s, 0, 0);
    else
        c << (left ? o18SHL8InPlaceByConst(s, 0, 0, n, c.line(), c.file())
                   : o18SHR8InPlaceByConst(s, 0, 0, n, c.line(), c.file()));
}

void inPlace(pcodell_t* p, int rule) {
    const InPlace& r = rowOf(kInPlace, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    switch (r.count) {
        case By::Const: c.add(k0.ilist); break;
        case By::W: c.add(k0.ilist).add(k1.ilist); break;
        default: c.add(k1.ilist).add(k0.ilist); break;  // the object's pointer is set last
    }
    switch (r.count) {
        case By::Stk0: c << i18_opWF(MOVF, INDF2sym, 0, 0, 0); break;
        case By::Stk: c << i18_opWF(MOVF, slot::plusW2Form(c, k1.offset), 0, 0, 0); break;
        case By::Ram8: c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0); break;
        default: break;
    }
    auto byW = [&](symbol* s) {
        c << (r.left ? o18SHL8InPlaceByW(s, 0, 0, c.line(), c.file()) : o18SHR8InPlaceByW(s, 0, 0, c.line(), c.file()));
    };
    switch (r.object) {
        case Obj::Stk0:
            if (r.count == By::Const)
                byteByConst(c, r.left, INDF2sym, constCount(p));
            else
                byW(INDF2sym);
            o.offset = 0;
            break;
        case Obj::StkCopy:
            o.offset = k0.offset;
            slot::movff(c, slot::plusW2Form(c, k0.offset), 0, PRODLsym, 0);
            byteByConst(c, r.left, PRODLsym, constCount(p));
            slot::movff(c, PRODLsym, 0, slot::plusW2Form(c, k0.offset), 0);
            break;
        case Obj::Fsr0: byW(INDF0sym); break;
        case Obj::Tbl:
            c << i18_TBLRD();
            byW(TABLATsym);
            c << i18_TBLWT();
            break;
    }
    o.ilist = c.head();
}

// A slot at k shifted left by 2 through the multiplier.
void slotTimesFour(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    o.offset = k0.offset;
    Code c(p, k0.ilist);
    c << i18_opWF(MOVF, slot::plusW2Form(c, k0.offset), 0, 0, 0) << i18_MULLW(4);
    slot::movff(c, PRODLsym, 0, slot::plusW2Form(c, k0.offset), 0);
    o.ilist = c.head();
}

// A slot at k shifted right by 3 in place (a nibble swap and one rotation
// left), the three bits that came round cleared.
void slotRightThree(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    o.offset = k0.offset;
    Code c(p, k0.ilist);
    symbol* x = slot::plusW2Form(c, k0.offset);
    c << i18_opWF(SWAPF, x, 0, 1, 0) << i18_opWF(RLNCF, x, 0, 1, 0) << i18_BCF(x, 0, 7) << i18_BCF(x, 0, 6)
      << i18_BCF(x, 0, 5);
    o.ilist = c.head();
}

// A slot at k shifted right by 4 through W and PRODL.
void slotRightFour(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    o.offset = k0.offset;
    Code c(p, k0.ilist);
    c << i18_opWF(SWAPF, slot::plusW2Form(c, k0.offset), 0, 0, 0) << i18_ANDLW(0x0F) << i18_MOVWF(PRODLsym, 0, 0);
    slot::movff(c, PRODLsym, 0, slot::plusW2Form(c, k0.offset), 0);
    o.ilist = c.head();
}

// ---- Complement of a stack byte into W ----

void complementSlot(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    c << o18ComplementStack8(k0.offset, p->line, p->file);
    own().ilist = c.head();
}

}  // namespace

void registerTradShiftActions() {
    bindOwnTable(kByCount, byCount);
    bindOwnTable(kByConst, byConst);
    bindOwnTable(kInPlace, inPlace);
    bindOwnRule(2, 3153, slotTimesFour);
    bindOwnRule(2, 3174, slotRightThree);
    bindOwnRule(2, 3175, slotRightFour);
    bindOwnRules(2, {{3195, 3195}, {3349, 3349}}, complementSlot);
    registerTradShiftWideActions();
}

}  // namespace sel::act
