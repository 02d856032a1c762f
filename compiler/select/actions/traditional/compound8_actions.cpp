// Byte compound assignments +=, &=, |=, ^= and -= of the non-extended
// build: on software-stack slots without the indexed instruction forms,
// on the byte behind FSR0 or TBLPTR, with constants that need at most one
// instruction on the destination, and on one-bit fields.
//
// A stack slot at offset 0 is INDF2; any other is PLUSW2 with the offset in
// W. Where W must also hold the operand, the slot's byte is worked on in
// the free byte at the software-stack top (INDF1) and copied back.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "actions.h"
#include "compound8.h"

namespace sel::act {
namespace c8 {

void loadW(Code& c, Src at, const Frame& k) {
    switch (at) {
        case Src::W:
        case Src::Barg: break;
        case Src::Banked:
            c << o18Banksel(k.sym, k.offset, c.line(), c.file());
            c << i18_opWF(MOVF, k.sym, k.offset, 0, 0);
            break;
        case Src::Access: c << i18_opWF(MOVF, k.sym, k.offset, 0, 0); break;
        case Src::Stk0: c << i18_opWF(MOVF, INDF2sym, 0, 0, 0); break;
        case Src::Stk: c << i18_opWF(MOVF, slot::plusW2Form(c, k.offset), 0, 0, 0); break;
        case Src::Fsr0: c << i18_opWF(MOVF, INDF0sym, 0, 0, 0); break;
        case Src::Tblptr: c << i18_TBLRD() << i18_opWF(MOVF, TABLATsym, 0, 0, 0); break;
    }
}

uint8_t rightConstant(const pcodell_t* p) {
    return static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
}

}  // namespace c8

namespace {

using c8::kPart;
using c8::Src;

// The node's operation on x with W into d (0 W, 1 F): ADDWF .. XORWF by the
// operator kind, or SUBWF (x - W) for a subtraction.
void operate(Code& c, const pcodell_t* p, bool sub, symbol* x, int32_t off, int32_t d) {
    if (sub)
        c << i18_opWF(SUBWF, x, off, d, 0);
    else
        c << o18copWF(p->data.expr.cop, x, off, d, 0, c.line(), c.file());
}

// ---- W on an access byte or the slot at offset 0 ----

struct WFixed {
    int rule;
    bool sub;
    bool stack;  // the slot at offset 0, else an access-RAM variable
    bool intoW;  // the value wanted in W (wreg_Z), else in the slot
};

constexpr WFixed kWFixed[] = {
    {2153, false, false, true}, {2156, false, true, false}, {2157, false, true, true},
    {2287, true, false, true},  {2290, true, true, false},  {2291, true, true, true},
};

void wFixed(pcodell_t* p, int rule) {
    const WFixed& r = c8::rowOf(kWFixed, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    c.add(kid(1).ilist);
    symbol* x = r.stack ? INDF2sym : k0.sym;
    const int32_t off = r.stack ? 0 : k0.offset;
    operate(c, p, r.sub, x, off, r.intoW ? 0 : 1);
    if (r.intoW) c << i18_MOVWF(x, off, 0);
    if (!r.stack) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    } else if (!r.intoW) {
        o.offset = 0;
    }
    o.ilist = c.head();
}

// ---- A general slot with an operand that needs W ----

struct SlotVar {
    int rule;
    bool sub;
    Src src;
};

constexpr SlotVar kSlotVar[] = {
    {2160, false, Src::Access}, {2161, false, Src::Access}, {2162, false, Src::Banked},
    {2163, false, Src::Stk0},   {2164, false, Src::Stk},    {2165, false, Src::Fsr0},
    {2166, false, Src::Tblptr}, {2292, true, Src::Access},  {2293, true, Src::Access},
    {2294, true, Src::Banked},  {2295, true, Src::Stk0},    {2296, true, Src::Stk},
    {2297, true, Src::Fsr0},    {2298, true, Src::Tblptr},
};

void slotVar(pcodell_t* p, int rule) {
    const SlotVar& r = c8::rowOf(kSlotVar, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    c.add(kid(1).ilist);
    slot::movff(c, slot::plusW2Form(c, k0.offset), 0, INDF1sym, 0);
    c8::loadW(c, r.src, kid(1));
    operate(c, p, r.sub, INDF1sym, 0, 1);
    symbol* back = slot::plusW2Form(c, k0.offset);
    slot::movff(c, INDF1sym, 0, back, 0);
    o.offset = k0.offset;
    o.ilist = c.head();
}

// ---- The byte behind FSR0 or TBLPTR ----

struct PtrVar {
    int rule;
    bool sub;
    bool rom;  // program memory at TBLPTR, else data memory at FSR0
    Src src;
    bool intoW;
};

constexpr PtrVar kPtrVar[] = {
    {2168, false, false, Src::Access, true}, {2170, false, false, Src::Banked, true},
    {2171, false, false, Src::Stk0, false},  {2172, false, false, Src::Stk0, true},
    {2173, false, false, Src::Stk, false},   {2174, false, false, Src::Stk, true},
    {2300, true, false, Src::Access, true},  {2302, true, false, Src::Banked, true},
    {2303, true, false, Src::Stk0, false},   {2304, true, false, Src::Stk0, true},
    {2305, true, false, Src::Stk, false},    {2306, true, false, Src::Stk, true},
    {2179, false, true, Src::Access, false}, {2180, false, true, Src::Access, true},
    {2181, false, true, Src::Banked, false}, {2182, false, true, Src::Banked, true},
    {2183, false, true, Src::Stk0, false},   {2184, false, true, Src::Stk0, true},
    {2185, false, true, Src::Stk, false},    {2186, false, true, Src::Stk, true},
    {2187, false, true, Src::Access, false}, {2189, false, true, Src::Stk0, false},
    {2190, false, true, Src::Stk, false},    {2311, true, true, Src::Access, true},
    {2312, true, true, Src::Banked, true},   {2313, true, true, Src::Stk0, true},
    {2314, true, true, Src::Stk, true},      {2317, true, true, Src::Stk0, false},
    {2318, true, true, Src::Stk, false},
};

void ptrVar(pcodell_t* p, int rule) {
    const PtrVar& r = c8::rowOf(kPtrVar, rule);
    // The pointer's own code comes last, so nothing the operand's code does
    // moves it.
    Code c(p, kid(1).ilist);
    c.add(kid(0).ilist);
    c8::loadW(c, r.src, kid(1));
    symbol* x = r.rom ? TABLATsym : INDF0sym;
    if (r.rom) c << i18_TBLRD();
    operate(c, p, r.sub, x, 0, r.intoW ? 0 : 1);
    if (r.intoW) c << i18_MOVWF(x, 0, 0);
    if (r.rom) c << i18_TBLWT();
    own().ilist = c.head();
}

// ---- Constants on a stack slot, and a constant subtraction in program memory ----

enum class Cond {
    Pow2,      // one bit set
    OneClear,  // one bit clear
    All,       // 0xFF
    Zero,      // 0
    One,       // 1
    Any,       // every constant: one bit instruction per bit that matters
};

enum class At { Zero, General, Rom };

constexpr int kSub = -1;  // the subtraction among the operator kinds

struct SlotConst {
    int rule;
    int cop;  // B_ADD .. B_XOR, or kSub
    Cond cond;
    At at;
    bool icnst;  // the value is the constant the operation leaves
};

constexpr SlotConst kSlotConst[] = {
    {2219, B_OR, Cond::Pow2, At::Zero, false},       {2220, B_OR, Cond::All, At::Zero, false},
    {2221, B_OR, Cond::All, At::Zero, true},         {2222, B_OR, Cond::Zero, At::Zero, false},
    {2223, B_ADD, Cond::One, At::Zero, false},       {2224, B_ADD, Cond::All, At::Zero, false},
    {2225, B_ADD, Cond::Zero, At::Zero, false},      {2226, B_XOR, Cond::Pow2, At::Zero, false},
    {2227, B_XOR, Cond::All, At::Zero, false},       {2228, B_XOR, Cond::Zero, At::Zero, false},
    {2229, B_AND, Cond::OneClear, At::Zero, false},  {2230, B_AND, Cond::Zero, At::Zero, false},
    {2231, B_AND, Cond::Zero, At::Zero, true},       {2232, B_AND, Cond::All, At::Zero, false},
    {2158, B_AND, Cond::Any, At::General, false},    {2159, B_OR, Cond::Any, At::General, false},
    {2233, B_OR, Cond::Pow2, At::General, false},    {2234, B_OR, Cond::All, At::General, false},
    {2235, B_OR, Cond::All, At::General, true},      {2236, B_OR, Cond::Zero, At::General, false},
    {2237, B_ADD, Cond::One, At::General, false},    {2238, B_ADD, Cond::All, At::General, false},
    {2239, B_ADD, Cond::Zero, At::General, false},   {2240, B_XOR, Cond::Pow2, At::General, false},
    {2241, B_XOR, Cond::All, At::General, false},    {2242, B_XOR, Cond::Zero, At::General, false},
    {2243, B_AND, Cond::OneClear, At::General, false}, {2244, B_AND, Cond::Zero, At::General, false},
    {2252, B_AND, Cond::Zero, At::General, true},    {2253, B_AND, Cond::All, At::General, false},
    {2325, kSub, Cond::All, At::Zero, false},        {2326, kSub, Cond::One, At::Zero, false},
    {2327, kSub, Cond::Zero, At::Zero, false},       {2328, kSub, Cond::All, At::General, false},
    {2329, kSub, Cond::One, At::General, false},     {2330, kSub, Cond::Zero, At::General, false},
    {2334, kSub, Cond::All, At::Rom, false},
};

bool holds(Cond cond, uint8_t c) {
    switch (cond) {
        case Cond::Pow2: return c8::bitNumber(c) >= 0;
        case Cond::OneClear: return c8::bitNumber(static_cast<uint8_t>(~c)) >= 0;
        case Cond::All: return c == 0xFF;
        case Cond::Zero: return c == 0;
        case Cond::One: return c == 1;
        case Cond::Any: return true;
    }
    return false;
}

// The one instruction (or none) that the operation with the constant is on
// the byte x.
inst* oneInstruction(const SlotConst& r, symbol* x, uint8_t c) {
    switch (r.cop) {
        case B_OR:
            if (r.cond == Cond::Pow2) return i18_BSF(x, 0, c8::bitNumber(c));
            if (r.cond == Cond::All) return i18_SETF(x, 0, 0);
            return nullptr;
        case B_XOR:
            if (r.cond == Cond::Pow2) return i18_BTG(x, 0, c8::bitNumber(c));
            if (r.cond == Cond::All) return i18_opWF(COMF, x, 0, 1, 0);
            return nullptr;
        case B_AND:
            if (r.cond == Cond::OneClear) return i18_BCF(x, 0, c8::bitNumber(static_cast<uint8_t>(~c)));
            if (r.cond == Cond::Zero) return i18_CLRF(x, 0, 0);
            return nullptr;
        case B_ADD:
            if (r.cond == Cond::One) return i18_opWF(INCF, x, 0, 1, 0);
            if (r.cond == Cond::All) return i18_opWF(DECF, x, 0, 1, 0);
            return nullptr;
        default:  // x - 0xFF is x + 1, x - 1 a decrement
            if (r.cond == Cond::All) return i18_opWF(INCF, x, 0, 1, 0);
            if (r.cond == Cond::One) return i18_opWF(DECF, x, 0, 1, 0);
            return nullptr;
    }
}

void slotConst(pcodell_t* p, int rule) {
    const SlotConst& r = c8::rowOf(kSlotConst, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t c = c8::rightConstant(p);
    if (r.cond != Cond::Any) {
        if (r.cop != kSub) ruleCheck(p->data.expr.cop == r.cop, "operator kind of the row", kPart, rule);
        ruleCheck(holds(r.cond, c), "constant of the row", kPart, rule);
    }
    Code code(p, k0.ilist);
    if (r.cond == Cond::Any) {
        // Every bit the constant changes gets its own bit instruction.
        slot::plusW2Form(code, k0.offset);
        const bool isAnd = r.cop == B_AND;
        for (int i = 0; i < 8; ++i) {
            const bool bit = (c >> i) & 1;
            if (isAnd && !bit) code << i18_BCF(PLUSW2sym, 0, i);
            if (!isAnd && bit) code << i18_BSF(PLUSW2sym, 0, i);
        }
    } else if (r.at == At::Rom) {
        code << i18_TBLRD() << oneInstruction(r, TABLATsym, c) << i18_TBLWT();
    } else {
        // An identity names the slot not at all, not even by its offset.
        symbol* x = INDF2sym;
        const bool identity = r.cond == Cond::Zero ? r.cop != B_AND : (r.cond == Cond::All && r.cop == B_AND);
        if (!identity) {
            if (r.at == At::General) x = slot::plusW2Form(code, k0.offset);
            code << oneInstruction(r, x, c);
        }
    }
    if (r.icnst) {
        o.icnst = r.cond == Cond::All ? 0xFF : 0;
    } else if (r.at != At::Rom) {
        o.offset = r.at == At::Zero ? 0 : k0.offset;
    }
    o.ilist = code.head();
}

// ---- One-bit fields with a constant ----

enum class Field { Stk, Banked, Access };

struct BitOne {
    int rule;
    Field at;
    bool sub;
    bool keepPlace;  // the result is the field itself, with its byte's place
};

constexpr BitOne kBitOne[] = {
    {2245, Field::Stk, false, false},   {2246, Field::Banked, false, false}, {2247, Field::Banked, false, true},
    {2248, Field::Access, false, false}, {2249, Field::Access, false, true}, {2251, Field::Stk, true, false},
};

void bitOne(pcodell_t* p, int rule) {
    const BitOne& r = c8::rowOf(kBitOne, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t c = c8::rightConstant(p);
    if (r.sub) ruleCheck((c & 1) != 0, "odd constant", kPart, rule);
    Code code(p, k0.ilist);
    symbol* x = k0.sym;
    int32_t off = k0.offset;
    if (r.at == Field::Stk) {
        x = slot::plusW2Form(code, k0.offset);
        off = 0;
    } else if (r.at == Field::Banked) {
        code << o18Banksel(k0.sym, k0.offset, code.line(), code.file());
    }
    if (r.sub) {
        // Subtracting an odd number flips the one bit.
        code << i18_BTG(x, off, k0.bit_offset);
    } else {
        code << o18copBitfieldOneLiteral(p->data.expr.cop, x, off, r.at == Field::Banked ? 1 : 0, k0.bit_offset, c,
                                         code.line(), code.file());
    }
    if (!r.sub) {
        o.bit_offset = k0.bit_offset;
        o.bit_size = k0.bit_size;
        o.bit_signed = k0.bit_signed;
        if (r.keepPlace) {
            o.sym = k0.sym;
            o.offset = k0.offset;
        }
    }
    o.ilist = code.head();
}

}  // namespace

void registerTradCompound8Actions() {
    bindOwnTable(kWFixed, wFixed);
    bindOwnTable(kSlotVar, slotVar);
    bindOwnTable(kPtrVar, ptrVar);
    bindOwnTable(kSlotConst, slotConst);
    bindOwnTable(kBitOne, bitOne);
    c8::registerMulDiv();
}

}  // namespace sel::act
