// The non-extended build's own 16-bit compound assignments (x op= y with a
// stack operand or destination; x *= y, x /= y and x %= y through the math
// library or inline for a constant) and its float compound assignments.
//
// A destination is a RAM variable (access or banked), the value at FSR0 or
// the value in program memory at TBLPTR. For the pointer forms kid 1's code
// comes first, so the code that loads FSR0 or TBLPTR runs right before the
// operation and nothing in between can move the pointer.
//
// The integer routines keep FSR0, TBLPTR and TABLAT; the float routines keep
// FSR2 only. A float sequence that still needs FSR0 or TBLPTR after the call
// therefore keeps it on the software stack across the call.
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "compiler/front/textutil.h"
#include "stack_slot.h"

namespace sel::act {
namespace {

constexpr const char* kAssign16 = "trad-arith-assign16.grm";

void movff(Code& c, symbol* src, int32_t soff, symbol* dst, int32_t doff) { slot::movff(c, src, soff, dst, doff); }

// The kid lists: RAM destinations k0 then k1, pointer destinations k1 then k0.
void kidsInOrder(Code& c, bool pointerLast) {
    if (pointerLast)
        c << kid(1).ilist << kid(0).ilist;
    else
        c << kid(0).ilist << kid(1).ilist;
}

// ---- x op= y with a stack operand or destination ----

void cop16Stack(pcodell_t* p, int rule) {
    const int32_t cop = p->data.expr.cop;
    ruleCheck(cop >= B_ADD && cop <= B_XOR, "p->data.expr.cop is B_ADD, B_AND, B_OR or B_XOR", kAssign16, rule);
    Code c(p);
    c << kid(0).ilist << kid(1).ilist;
    const Frame& x = kid(0);
    if (rule == 2591 || rule == 2592) {
        // The low byte, then the high byte with the carry.
        const int32_t k = kid(1).offset;
        if (rule == 2591) c << i18_MOVLW(k & 0xFF);
        c << i18_opWF(MOVF, rule == 2591 ? PLUSW2sym : POSTINC2sym, 0, 0, 0);
        c << o18copWF(cop, x.sym, x.offset, 1, 0, c.line(), c.file());
        if (rule == 2591) c << i18_MOVLW((k + 1) & 0xFF);
        c << i18_opWF(MOVF, rule == 2591 ? PLUSW2sym : POSTDEC2sym, 0, 0, 0);
        c << o18copWFNext(cop, x.sym, x.offset + 1, 1, 0, c.line(), c.file());
        own().ilist = c.head();
        return;
    }
    // Rule 2605: the slot at offset 0 op= an unsigned byte in W; the high
    // byte of the operand is 0.
    switch (cop) {
        case B_ADD:
            c << i18_opWF(ADDWF, POSTINC2sym, 0, 1, 0) << i18_MOVLW(0) << i18_opWF(ADDWFC, POSTDEC2sym, 0, 1, 0);
            break;
        case B_AND: c << i18_opWF(ANDWF, POSTINC2sym, 0, 1, 0) << i18_CLRF(POSTDEC2sym, 0, 0); break;
        case B_OR: c << i18_opWF(IORWF, INDF2sym, 0, 1, 0); break;
        default: c << i18_opWF(XORWF, INDF2sym, 0, 1, 0); break;
    }
    own().offset = x.offset;
    own().ilist = c.head();
}

// ---- Multiplication, division and modulus ----

enum class Dest { Ram8, Ram16, Fsr0, Rom };
enum class Operand { B, A, Ram, Const };
enum class Op { Mul, Div, Mod };

// One shape of a block of rules: where x lies, what y is, and whether the
// rule's class names x itself (else the library area holds the value too).
struct Shape {
    Dest dest;
    Operand y;
    bool namesX;
};

constexpr Shape kMulShapes[] = {
    {Dest::Ram8, Operand::B, true},       {Dest::Ram8, Operand::B, false},  {Dest::Ram8, Operand::A, true},
    {Dest::Ram8, Operand::A, false},      {Dest::Ram8, Operand::Const, true}, {Dest::Ram16, Operand::B, true},
    {Dest::Ram16, Operand::B, false},     {Dest::Ram16, Operand::A, true},  {Dest::Ram16, Operand::A, false},
    {Dest::Ram16, Operand::Const, true},  {Dest::Fsr0, Operand::Ram, true}, {Dest::Fsr0, Operand::Ram, false},
    {Dest::Fsr0, Operand::Const, true},   {Dest::Rom, Operand::Ram, true},  {Dest::Rom, Operand::Ram, false},
    {Dest::Rom, Operand::Const, true},
};
constexpr Shape kDivShapes[] = {
    {Dest::Ram8, Operand::B, true},      {Dest::Ram8, Operand::B, false},  {Dest::Ram8, Operand::Const, true},
    {Dest::Ram16, Operand::B, true},     {Dest::Ram16, Operand::B, false}, {Dest::Ram16, Operand::Const, true},
    {Dest::Fsr0, Operand::Ram, true},    {Dest::Fsr0, Operand::Ram, false}, {Dest::Fsr0, Operand::Const, true},
    {Dest::Rom, Operand::Ram, true},     {Dest::Rom, Operand::Ram, false}, {Dest::Rom, Operand::Const, true},
};

// A block of consecutive rules taking the shapes in order; `gap` is a rule
// inside the block that runs a shared action instead (0: none), `gapLen` how
// many rules it spans.
struct Block {
    int first;
    Op op;
    bool isSigned;
    int gap, gapLen;
};
constexpr Block kBlocks[] = {
    {2627, Op::Mul, true, 2636, 2}, {2645, Op::Mul, false, 0, 0}, {2661, Op::Div, true, 0, 0},
    {2673, Op::Div, false, 2678, 1}, {2686, Op::Mod, true, 0, 0},  {2698, Op::Mod, false, 0, 0},
};

struct Found {
    const Block* block = nullptr;
    Shape shape{};
};

Found findShape(int rule) {
    for (const Block& b : kBlocks) {
        const int count = b.op == Op::Mul ? 16 : 12;
        int index = rule - b.first;
        if (b.gap && rule >= b.gap) index -= b.gapLen;
        if (index < 0 || index >= count || (b.gap && rule >= b.gap && rule < b.gap + b.gapLen)) continue;
        return {&b, b.op == Op::Mul ? kMulShapes[index] : kDivShapes[index]};
    }
    return {};
}

void mulDiv16(pcodell_t* p, int rule) {
    const Found found = findShape(rule);
    if (!found.block) ruleFailed("rule of the 16-bit compound library table", kAssign16, rule);
    const Block& b = *found.block;
    const Shape& s = found.shape;
    const bool pointer = s.dest == Dest::Fsr0 || s.dest == Dest::Rom;
    Code c(p);
    kidsInOrder(c, pointer);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    symbol* x = s.dest == Dest::Fsr0 ? INDF0sym : s.dest == Dest::Rom ? &TBLPTRDEREFsym : k0.sym;
    const int32_t xoff = pointer ? 0 : k0.offset;
    const int32_t banked = s.dest == Dest::Ram16 ? 1 : 0;
    const int32_t line = c.line();
    const char* file = c.file();
    if (s.y == Operand::Const) {
        const uint32_t k = static_cast<uint32_t>(k1.icnst) & 0xFFFF;
        switch (b.op) {
            case Op::Mul: c << o18MUL16A_Iconst(x, xoff, banked, k, line, file); break;
            case Op::Div: c << o18DIV16A_Iconst(b.isSigned, x, xoff, banked, k, line, file); break;
            case Op::Mod: c << o18MOD16A_Iconst(b.isSigned, x, xoff, banked, k, line, file); break;
        }
    } else {
        symbol* y = s.y == Operand::B ? BARGB1sym : s.y == Operand::A ? AARGB1sym : k1.sym;
        const int32_t yoff = s.y == Operand::Ram ? k1.offset : 0;
        switch (b.op) {
            case Op::Mul: c << o18MUL16A(x, xoff, y, yoff, line, file); break;
            case Op::Div: c << o18DIV16A(b.isSigned, x, xoff, y, yoff, line, file); break;
            case Op::Mod: c << o18MOD16A(b.isSigned, 0, x, xoff, y, yoff, line, file); break;
        }
    }
    if (!pointer && s.namesX) {
        own().sym = k0.sym;
        own().offset = k0.offset;
    }
    own().ilist = c.head();
}

// ---- Float compound assignment ----

enum class FPlace { Ram, Fsr0, RomConst, RomRam };

struct FloatRow {
    int first;  // the block of five rules of one routine
    symbol** routine;
};
constexpr FloatRow kFloatRows[] = {
    {3481, &FPA32sym}, {3486, &FPS32sym}, {3491, &FPM32sym}, {3496, &FPD32sym}};
constexpr FPlace kFloatPlaces[] = {FPlace::Ram, FPlace::Ram, FPlace::Fsr0, FPlace::RomConst, FPlace::RomRam};

void callFloat(Code& c, symbol* routine) { c << o18CallTORMATH(routine, c.line(), c.file()); }

// Byte i of the float at TBLPTR into operand A; TBLPTR ends on byte 3.
void tableReadByte(Code& c, int i) {
    c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD());
    movff(c, TABLATsym, 0, AARGB2sym, i);
}

// Operand A back into program memory from byte 3 down; TBLPTR ends on byte 0.
void storeTable(Code& c) {
    for (int i = 3; i >= 0; --i) {
        movff(c, AARGB2sym, i, TABLATsym, 0);
        c << (i > 0 ? i18_TBLWTPOSTDEC() : i18_TBLWT());
    }
}

// Byte i of the constant into operand B; W still holds the byte before it
// when the two are equal.
void constByteToB(Code& c, uint32_t bits, int i) {
    const uint32_t byte = (bits >> (8 * i)) & 0xFF;
    if (i == 0 || byte != ((bits >> (8 * (i - 1))) & 0xFF)) c << i18_MOVLW(static_cast<int32_t>(byte));
    c << i18_MOVWF(BARGB2sym, i, 0);
}

void floatCompound(pcodell_t* p, int rule) {
    const FloatRow* row = nullptr;
    for (const FloatRow& r : kFloatRows)
        if (rule >= r.first && rule < r.first + 5) row = &r;
    if (!row) ruleFailed("rule of the float compound table", "trad-float-assign.grm", rule);
    symbol* routine = *row->routine;
    const FPlace place = kFloatPlaces[rule - row->first];
    const bool divide = routine == FPD32sym;
    Code c(p);
    const Frame& k0 = kid(0);
    switch (place) {
        case FPlace::Ram:
            own().sym = k0.sym;
            own().offset = k0.offset;
            c << k0.ilist << kid(1).ilist;
            c << o18MovFFX(4, k0.sym, k0.offset, AARGB2sym, 0, c.line(), c.file());
            callFloat(c, routine);
            c << o18MovFFX(4, AARGB2sym, 0, k0.sym, k0.offset, c.line(), c.file());
            break;
        case FPlace::Fsr0:
            c << kid(1).ilist << k0.ilist;
            for (int i = 0; i < 3; ++i) movff(c, POSTINC0sym, 0, AARGB2sym, i);
            movff(c, INDF0sym, 0, AARGB2sym, 3);
            c << o18MovFFX(4, kid(1).sym, kid(1).offset, BARGB2sym, 0, c.line(), c.file());
            slot::callKeepingFsr0(c, routine);
            for (int i = 3; i > 0; --i) movff(c, AARGB2sym, i, POSTDEC0sym, 0);
            movff(c, AARGB2sym, 0, INDF0sym, 0);
            break;
        case FPlace::RomConst: {
            c << k0.ilist;
            const uint32_t bits = get_float_representation(
                static_cast<uint32_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int32));
            if (divide) {
                for (int i = 0; i < 4; ++i) constByteToB(c, bits, i);
                for (int i = 0; i < 4; ++i) tableReadByte(c, i);
            } else {
                for (int i = 0; i < 4; ++i) {
                    constByteToB(c, bits, i);
                    tableReadByte(c, i);
                }
            }
            slot::callKeepingTblptr(c, routine);
            storeTable(c);
            break;
        }
        case FPlace::RomRam: {
            const Frame& k1 = kid(1);
            c << k1.ilist << k0.ilist;
            for (int i = 0; i < 4; ++i) {
                tableReadByte(c, i);
                if (!divide) movff(c, k1.sym, k1.offset + i, BARGB2sym, i);
            }
            if (divide) c << o18MovFFX(4, k1.sym, k1.offset, BARGB2sym, 0, c.line(), c.file());
            slot::callKeepingTblptr(c, routine);
            storeTable(c);
            break;
        }
    }
    own().ilist = c.head();
}

}  // namespace

void registerTradCompound16FloatActions() {
    bindOwnRules(2, {{2591, 2592}, {2605, 2605}}, cop16Stack);
    bindOwnRules(2, {{2627, 2635}, {2638, 2677}, {2679, 2709}}, mulDiv16);
    bindOwnRules(2, {{3481, 3500}}, floatCompound);
}

}  // namespace sel::act
