// Byte compound multiplication and signed division of the non-extended
// build. The hardware multiplier leaves the product in PRODH:PRODL, whose
// low byte is the result for signed and unsigned bytes alike; a constant
// that is a power of two, or the negation of one, becomes a shift in place.
// Signed division calls the math library's byte routine with its operands
// in the fixed bytes __AARGB0 (dividend, then quotient) and __BARGB0
// (divisor); the routine keeps FSR0, FSR2, TBLPTR and TABLAT.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "compound8.h"

namespace sel::act::c8 {
namespace {

// Where the byte assigned to lies.
enum class Dst {
    Ram,     // a RAM variable (through a RAM pointer)
    Stk0,    // the stack slot at offset 0
    Stk,     // the stack slot at the kid's offset
    Fsr0,    // the byte FSR0 points to
    Tblptr,  // the program-memory byte at TBLPTR
};

bool pointerDst(Dst d) { return d == Dst::Fsr0 || d == Dst::Tblptr; }

// Kid lists in the rule's order: a pointer destination's code comes last,
// so that the operand's code cannot move the pointer.
Code kidCode(const pcodell_t* p, Dst d) {
    const bool late = pointerDst(d);
    Code c(p, kid(late ? 1 : 0).ilist);
    c.add(kid(late ? 0 : 1).ilist);
    return c;
}

// The destination's place as the rule's result: the variable, or the
// slot's offset; a pointer destination writes no frame word.
void resultAt(Dst d, const Frame& k0, Frame& o) {
    if (d == Dst::Ram) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    } else if (d == Dst::Stk0) {
        o.offset = 0;
    } else if (d == Dst::Stk) {
        o.offset = k0.offset;
    }
}

// ---- Multiplication with an operand ----

enum class MulRes { Slot, Pointer, Prodl };

struct MulVar {
    int rule;
    Dst dst;
    Src src;
    MulRes res;
};

constexpr MulVar kMulVar[] = {
    // signed
    {2340, Dst::Stk0, Src::W, MulRes::Slot},         {2341, Dst::Stk, Src::Access, MulRes::Slot},
    {2342, Dst::Stk, Src::Access, MulRes::Slot},     {2343, Dst::Stk, Src::Banked, MulRes::Slot},
    {2344, Dst::Stk, Src::Stk0, MulRes::Slot},       {2345, Dst::Stk, Src::Stk, MulRes::Slot},
    {2346, Dst::Fsr0, Src::Access, MulRes::Pointer}, {2348, Dst::Fsr0, Src::Stk0, MulRes::Pointer},
    {2349, Dst::Fsr0, Src::Stk, MulRes::Pointer},    {2356, Dst::Tblptr, Src::Stk0, MulRes::Pointer},
    {2357, Dst::Tblptr, Src::Stk, MulRes::Pointer},  {2360, Dst::Stk0, Src::W, MulRes::Prodl},
    {2361, Dst::Stk, Src::Access, MulRes::Prodl},    {2362, Dst::Stk, Src::Access, MulRes::Prodl},
    {2363, Dst::Stk, Src::Banked, MulRes::Prodl},    {2364, Dst::Stk, Src::Stk0, MulRes::Prodl},
    {2365, Dst::Stk, Src::Stk, MulRes::Prodl},       {2368, Dst::Fsr0, Src::Stk0, MulRes::Prodl},
    {2369, Dst::Fsr0, Src::Stk, MulRes::Prodl},      {2370, Dst::Tblptr, Src::Access, MulRes::Prodl},
    {2372, Dst::Tblptr, Src::Stk0, MulRes::Prodl},   {2373, Dst::Tblptr, Src::Stk, MulRes::Prodl},
    // unsigned
    {2388, Dst::Stk0, Src::W, MulRes::Slot},         {2389, Dst::Stk, Src::Access, MulRes::Slot},
    {2390, Dst::Stk, Src::Access, MulRes::Slot},     {2391, Dst::Stk, Src::Banked, MulRes::Slot},
    {2392, Dst::Stk, Src::Stk0, MulRes::Slot},       {2393, Dst::Stk, Src::Stk, MulRes::Slot},
    {2394, Dst::Fsr0, Src::Access, MulRes::Pointer}, {2396, Dst::Fsr0, Src::Stk0, MulRes::Pointer},
    {2397, Dst::Fsr0, Src::Stk, MulRes::Pointer},    {2404, Dst::Tblptr, Src::Stk0, MulRes::Pointer},
    {2405, Dst::Tblptr, Src::Stk, MulRes::Pointer},  {2408, Dst::Stk0, Src::W, MulRes::Prodl},
    {2409, Dst::Stk, Src::Access, MulRes::Prodl},    {2410, Dst::Stk, Src::Access, MulRes::Prodl},
    {2411, Dst::Stk, Src::Banked, MulRes::Prodl},    {2412, Dst::Stk, Src::Stk0, MulRes::Prodl},
    {2413, Dst::Stk, Src::Stk, MulRes::Prodl},       {2416, Dst::Fsr0, Src::Stk0, MulRes::Prodl},
    {2417, Dst::Fsr0, Src::Stk, MulRes::Prodl},      {2418, Dst::Tblptr, Src::Access, MulRes::Prodl},
    {2420, Dst::Tblptr, Src::Stk0, MulRes::Prodl},   {2421, Dst::Tblptr, Src::Stk, MulRes::Prodl},
};

void mulVar(pcodell_t* p, int rule) {
    const MulVar& r = rowOf(kMulVar, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c = kidCode(p, r.dst);
    switch (r.dst) {
        case Dst::Stk0:
            c << i18_MULWF(INDF2sym, 0);
            slot::movff(c, PRODLsym, 0, INDF2sym, 0);
            break;
        case Dst::Stk: {
            // W serves the offset and the operand: the byte waits in INDF1.
            slot::movff(c, slot::plusW2Form(c, k0.offset), 0, INDF1sym, 0);
            loadW(c, r.src, kid(1));
            c << i18_MULWF(INDF1sym, 0);
            symbol* back = slot::plusW2Form(c, k0.offset);
            slot::movff(c, PRODLsym, 0, back, 0);
            break;
        }
        case Dst::Fsr0:
            loadW(c, r.src, kid(1));
            c << i18_MULWF(INDF0sym, 0);
            slot::movff(c, PRODLsym, 0, INDF0sym, 0);
            break;
        case Dst::Tblptr:
            loadW(c, r.src, kid(1));
            c << i18_TBLRD() << i18_MULWF(TABLATsym, 0);
            slot::movff(c, PRODLsym, 0, TABLATsym, 0);
            c << i18_TBLWT();
            break;
        case Dst::Ram: ruleFailed("destination of the row", kPart, rule);
    }
    if (r.res == MulRes::Slot) resultAt(r.dst, k0, o);
    o.ilist = c.head();
}

// ---- Multiplication of a stack slot by +-2^n ----

struct MulConst {
    int rule;
    bool atZero;
    bool negate;  // the constant is the negation of a power of two
};

constexpr MulConst kMulConst[] = {
    {2376, true, false}, {2377, false, false}, {2382, true, true}, {2383, false, true},
    {2424, true, false}, {2425, false, false}, {2430, true, true}, {2431, false, true},
};

void mulConst(pcodell_t* p, int rule) {
    const MulConst& r = rowOf(kMulConst, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t k = rightConstant(p);
    const int n = bitNumber(r.negate ? static_cast<uint8_t>(-k) : k);
    Code c(p, k0.ilist);
    symbol* x = INDF2sym;
    if (!r.atZero) {
        slot::movff(c, slot::plusW2Form(c, k0.offset), 0, INDF1sym, 0);
        x = INDF1sym;
    }
    if (r.negate) c << i18_NEGF(x, 0);
    c << o18SHL8InPlaceByConst(x, 0, 0, n, c.line(), c.file());
    if (!r.atZero) {
        symbol* back = slot::plusW2Form(c, k0.offset);
        slot::movff(c, INDF1sym, 0, back, 0);
    }
    o.offset = r.atZero ? 0 : k0.offset;
    o.ilist = c.head();
}

// ---- Signed division through the library ----

struct SDiv {
    int rule;
    Dst dst;
    Src divisor;  // Barg, Banked, Stk0 or Stk
};

constexpr SDiv kSDiv[] = {
    {2434, Dst::Ram, Src::Barg},       {2435, Dst::Ram, Src::Barg},      {2436, Dst::Stk0, Src::Barg},
    {2437, Dst::Stk, Src::Barg},       {2438, Dst::Fsr0, Src::Banked},   {2439, Dst::Fsr0, Src::Stk0},
    {2440, Dst::Fsr0, Src::Stk},       {2441, Dst::Tblptr, Src::Banked}, {2442, Dst::Tblptr, Src::Stk0},
    {2443, Dst::Tblptr, Src::Stk},     {2444, Dst::Ram, Src::Barg},      {2445, Dst::Ram, Src::Barg},
    {2446, Dst::Stk0, Src::Barg},      {2447, Dst::Stk, Src::Barg},      {2448, Dst::Fsr0, Src::Banked},
    {2449, Dst::Fsr0, Src::Stk0},      {2450, Dst::Fsr0, Src::Stk},      {2453, Dst::Tblptr, Src::Banked},
    {2454, Dst::Tblptr, Src::Stk0},    {2455, Dst::Tblptr, Src::Stk},
};

void sDiv(pcodell_t* p, int rule) {
    const SDiv& r = rowOf(kSDiv, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c = kidCode(p, r.dst);
    switch (r.dst) {
        case Dst::Ram: slot::movff(c, k0.sym, k0.offset, AARGB0sym, 0); break;
        case Dst::Stk0: slot::movff(c, INDF2sym, 0, AARGB0sym, 0); break;
        case Dst::Stk: slot::movff(c, slot::plusW2Form(c, k0.offset), 0, AARGB0sym, 0); break;
        case Dst::Fsr0: slot::movff(c, INDF0sym, 0, AARGB0sym, 0); break;
        case Dst::Tblptr:
            c << i18_TBLRD();
            slot::movff(c, TABLATsym, 0, AARGB0sym, 0);
            break;
    }
    switch (r.divisor) {
        case Src::Banked: slot::movff(c, k1.sym, k1.offset, BARGB0sym, 0); break;
        case Src::Stk0: slot::movff(c, INDF2sym, 0, BARGB0sym, 0); break;
        case Src::Stk: slot::movff(c, slot::plusW2Form(c, k1.offset), 0, BARGB0sym, 0); break;
        default: break;  // in operand B already
    }
    c << o18CallTORMATH(FXD0808Ssym, c.line(), c.file());
    switch (r.dst) {
        case Dst::Ram: slot::movff(c, AARGB0sym, 0, k0.sym, k0.offset); break;
        case Dst::Stk0: slot::movff(c, AARGB0sym, 0, INDF2sym, 0); break;
        case Dst::Stk: {
            // W does not carry over the call: the offset is loaded again.
            symbol* back = slot::plusW2Form(c, k0.offset);
            slot::movff(c, AARGB0sym, 0, back, 0);
            break;
        }
        case Dst::Fsr0: slot::movff(c, AARGB0sym, 0, INDF0sym, 0); break;
        case Dst::Tblptr:
            slot::movff(c, AARGB0sym, 0, TABLATsym, 0);
            c << i18_TBLWT();
            break;
    }
    resultAt(r.dst, k0, o);
    o.ilist = c.head();
}

// ---- Signed division of a bit-field behind FSR0 or TBLPTR ----

// The field's value moves down to bit 0 (sign-extended when the field is
// signed) as the dividend; the quotient, cut to the field's width, goes
// back into place beside the byte's other bits, and the new field value is
// left in W (sign-extended when signed). __AARGB0+1 keeps it meanwhile.
void bitFieldDiv(pcodell_t* p, int rule) {
    const Frame& field = kid(0);
    const Frame& divisor = kid(1);
    const int32_t b = field.bit_offset;
    const int32_t w = field.bit_size;
    // The field's frame comes from another rule; a place outside the byte
    // would index past the masks.
    ruleCheck(b >= 0 && w >= 1 && b + w <= 8, "bit-field within one byte", kPart, rule);
    const bool isSigned = (field.bit_signed & 1) != 0;
    const bool rom = rule == 2452;
    const uint8_t m = static_cast<uint8_t>((1u << w) - 1);
    const uint8_t inPlace = static_cast<uint8_t>(m << b);
    const uint8_t others = static_cast<uint8_t>(~inPlace);
    symbol* s = rom ? TABLATsym : INDF0sym;
    Code c(p, divisor.ilist);
    c.add(field.ilist);
    auto extend = [&] {
        if (!isSigned) return;
        c << objBTFBCLiteral(WREGsym, 0, 0, w - 1, 2, c.line(), c.file());
        c << i18_IORLW(static_cast<uint8_t>(~m));
    };
    if (rom) c << i18_TBLRD();
    c << i18_opWF(MOVF, s, 0, 0, 0) << i18_ANDLW(inPlace);
    for (int i = 0; i < b; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    extend();
    c << i18_MOVWF(AARGB0sym, 0, 0);
    slot::movff(c, divisor.sym, divisor.offset, BARGB0sym, 0);
    c << o18CallTORMATH(FXD0808Ssym, c.line(), c.file());
    c << i18_opWF(MOVF, AARGB0sym, 0, 0, 0) << i18_ANDLW(m) << i18_MOVWF(AARGB0sym, 0, 0)
      << i18_MOVWF(AARGB0sym, 1, 0);
    for (int i = 0; i < b; ++i) c << i18_opWF(RLNCF, AARGB0sym, 0, 1, 0);
    if (others == 0xFF)
        c << i18_opWF(MOVF, s, 0, 0, 0);
    else
        c << i18_MOVLW(others) << i18_opWF(ANDWF, s, 0, 0, 0);
    c << i18_opWF(IORWF, AARGB0sym, 0, 0, 0) << i18_MOVWF(s, 0, 0);
    if (rom) c << i18_TBLWT();
    c << i18_opWF(MOVF, AARGB0sym, 1, 0, 0);
    extend();
    own().ilist = c.head();
}

// ---- Division of a stack slot by 1 or -1 ----

struct DivOne {
    int rule;
    bool atZero;
    bool negate;  // by -1
};

constexpr DivOne kDivOne[] = {
    {2458, true, false}, {2459, false, false}, {2464, true, true}, {2465, false, true}};

void divOne(pcodell_t* p, int rule) {
    const DivOne& r = rowOf(kDivOne, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    if (r.negate) c << i18_NEGF(r.atZero ? INDF2sym : slot::plusW2Form(c, k0.offset), 0);
    o.offset = r.atZero ? 0 : k0.offset;
    o.ilist = c.head();
}

}  // namespace

void registerMulDiv() {
    bindOwnTable(kMulVar, mulVar);
    bindOwnTable(kMulConst, mulConst);
    bindOwnTable(kSDiv, sDiv);
    bindOwnRules(2, {{2451, 2452}}, bitFieldDiv);
    bindOwnTable(kDivOne, divOne);
}

}  // namespace sel::act::c8
