// Code of the non-extended build's byte compound assignments x /= y
// (unsigned) and x %= y (signed and unsigned): the division runs in the math
// library's 8-bit routine with the operands in its fixed bytes (dividend in
// __AARGB0, divisor in __BARGB0; quotient back in __AARGB0, remainder in
// __REMB0) and the result is stored back into x; x is a RAM byte, a
// software-stack slot, the byte FSR0 points to, the program-memory byte at
// TBLPTR or a bit-field in either of the last two. Powers of two and 1 need
// no call on a stack slot.
//
// The library's signed remainder carries the product of the two operands'
// signs, so a signed modulus negates it when the divisor is negative. The
// routine keeps FSR0, FSR2, TBLPTR and TABLAT, so the divisor's sign bit is
// tested where the divisor still is after the call (TABLAT for a divisor
// that was computed into __BARGB0, which the call may change); W does not
// survive the call, so a stack offset is loaded again after it.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-arith-assign8.grm";

template <typename Row, std::size_t N>
const Row& rowOf(const Row (&table)[N], int rule) {
    return tableRow(table, rule, kPart);
}

// The operator of the node.
enum class Op {
    DivU,  // x /= y, unsigned: quotient
    ModU,  // x %= y, unsigned: remainder
    ModS,  // x %= y, signed: remainder with its sign fixed
};

symbol* routineOf(Op op) { return op == Op::ModS ? FXD0808Ssym : FXD0808Usym; }
// Where the routine leaves the byte that is stored back.
symbol* resultOf(Op op) { return op == Op::DivU ? AARGB0sym : REMB0sym; }

// The object assigned to.
enum class Dest {
    Ram,     // a RAM byte (through a pointer in access RAM or anywhere)
    Stk0,    // the stack slot at offset 0
    Stk,     // the stack slot at the kid's offset
    Fsr0,    // the byte FSR0 points to
    Tblptr,  // the program-memory byte at TBLPTR
};

// The divisor.
enum class Div {
    Barg,   // computed into __BARGB0 already
    Ram8,   // access RAM
    Ram16,  // any RAM: bank-selected for the sign test
    Stk0,   // stack slot at offset 0
    Stk,    // stack slot at the kid's offset
    Pos,    // the node's constant, bit 7 clear
    Neg,    // the node's constant, bit 7 set
};

// What the own frame names as the value of the expression.
enum class Result {
    Object,  // the RAM byte: its symbol and offset
    Slot0,   // the slot at offset 0
    Slot,    // the slot at the kid's offset
    Other,   // INDF0, TABLAT, __AARGB0 or __REMB0: nothing to name
};

// ---- Library division with the result stored back ----

struct LibRow {
    int rule;
    Op op;
    Dest dest;
    Div div;
    Result result;
};

constexpr LibRow kLib[] = {
    // x /= y, unsigned
    {2468, Op::DivU, Dest::Ram, Div::Barg, Result::Object},
    {2469, Op::DivU, Dest::Ram, Div::Barg, Result::Object},
    {2470, Op::DivU, Dest::Stk0, Div::Barg, Result::Slot0},
    {2471, Op::DivU, Dest::Stk, Div::Barg, Result::Slot},
    {2472, Op::DivU, Dest::Fsr0, Div::Ram16, Result::Other},
    {2473, Op::DivU, Dest::Fsr0, Div::Stk0, Result::Other},
    {2474, Op::DivU, Dest::Fsr0, Div::Stk, Result::Other},
    {2477, Op::DivU, Dest::Tblptr, Div::Ram16, Result::Other},
    {2478, Op::DivU, Dest::Tblptr, Div::Stk0, Result::Other},
    {2479, Op::DivU, Dest::Tblptr, Div::Stk, Result::Other},
    {2480, Op::DivU, Dest::Ram, Div::Barg, Result::Other},
    {2481, Op::DivU, Dest::Ram, Div::Barg, Result::Other},
    {2482, Op::DivU, Dest::Stk0, Div::Barg, Result::Other},
    {2483, Op::DivU, Dest::Stk, Div::Barg, Result::Other},
    {2484, Op::DivU, Dest::Fsr0, Div::Ram16, Result::Other},
    {2485, Op::DivU, Dest::Fsr0, Div::Stk0, Result::Other},
    {2486, Op::DivU, Dest::Fsr0, Div::Stk, Result::Other},
    {2487, Op::DivU, Dest::Tblptr, Div::Ram16, Result::Other},
    {2488, Op::DivU, Dest::Tblptr, Div::Stk0, Result::Other},
    {2489, Op::DivU, Dest::Tblptr, Div::Stk, Result::Other},
    // x %= y, signed, variable divisor
    {2496, Op::ModS, Dest::Ram, Div::Barg, Result::Object},
    {2497, Op::ModS, Dest::Ram, Div::Barg, Result::Object},
    {2498, Op::ModS, Dest::Stk0, Div::Barg, Result::Slot0},
    {2499, Op::ModS, Dest::Stk, Div::Barg, Result::Slot},
    {2500, Op::ModS, Dest::Fsr0, Div::Ram8, Result::Other},
    {2501, Op::ModS, Dest::Fsr0, Div::Ram16, Result::Other},
    {2502, Op::ModS, Dest::Fsr0, Div::Stk0, Result::Other},
    {2503, Op::ModS, Dest::Fsr0, Div::Stk, Result::Other},
    {2508, Op::ModS, Dest::Tblptr, Div::Ram8, Result::Other},
    {2509, Op::ModS, Dest::Tblptr, Div::Ram16, Result::Other},
    {2510, Op::ModS, Dest::Tblptr, Div::Stk0, Result::Other},
    {2511, Op::ModS, Dest::Tblptr, Div::Stk, Result::Other},
    {2512, Op::ModS, Dest::Ram, Div::Barg, Result::Other},
    {2513, Op::ModS, Dest::Ram, Div::Barg, Result::Other},
    {2514, Op::ModS, Dest::Stk0, Div::Barg, Result::Other},
    {2515, Op::ModS, Dest::Stk, Div::Barg, Result::Other},
    {2516, Op::ModS, Dest::Fsr0, Div::Ram8, Result::Other},
    {2517, Op::ModS, Dest::Fsr0, Div::Ram16, Result::Other},
    {2518, Op::ModS, Dest::Fsr0, Div::Stk0, Result::Other},
    {2519, Op::ModS, Dest::Fsr0, Div::Stk, Result::Other},
    {2520, Op::ModS, Dest::Tblptr, Div::Ram8, Result::Other},
    {2521, Op::ModS, Dest::Tblptr, Div::Ram16, Result::Other},
    {2522, Op::ModS, Dest::Tblptr, Div::Stk0, Result::Other},
    {2523, Op::ModS, Dest::Tblptr, Div::Stk, Result::Other},
    // x %= c, signed: the pairs differ in the constant's sign
    {2524, Op::ModS, Dest::Ram, Div::Pos, Result::Object},
    {2525, Op::ModS, Dest::Ram, Div::Neg, Result::Object},
    {2526, Op::ModS, Dest::Ram, Div::Pos, Result::Object},
    {2527, Op::ModS, Dest::Ram, Div::Neg, Result::Object},
    {2528, Op::ModS, Dest::Stk0, Div::Pos, Result::Slot0},
    {2529, Op::ModS, Dest::Stk0, Div::Neg, Result::Slot0},
    {2530, Op::ModS, Dest::Stk, Div::Pos, Result::Slot},
    {2531, Op::ModS, Dest::Stk, Div::Neg, Result::Slot},
    {2532, Op::ModS, Dest::Fsr0, Div::Pos, Result::Other},
    {2533, Op::ModS, Dest::Fsr0, Div::Neg, Result::Other},
    {2534, Op::ModS, Dest::Tblptr, Div::Pos, Result::Other},
    {2535, Op::ModS, Dest::Tblptr, Div::Neg, Result::Other},
    {2536, Op::ModS, Dest::Ram, Div::Pos, Result::Other},
    {2537, Op::ModS, Dest::Ram, Div::Neg, Result::Other},
    {2538, Op::ModS, Dest::Ram, Div::Pos, Result::Other},
    {2539, Op::ModS, Dest::Ram, Div::Neg, Result::Other},
    {2540, Op::ModS, Dest::Stk0, Div::Pos, Result::Other},
    {2541, Op::ModS, Dest::Stk0, Div::Neg, Result::Other},
    {2542, Op::ModS, Dest::Stk, Div::Pos, Result::Other},
    {2543, Op::ModS, Dest::Stk, Div::Neg, Result::Other},
    {2544, Op::ModS, Dest::Fsr0, Div::Pos, Result::Other},
    {2545, Op::ModS, Dest::Fsr0, Div::Neg, Result::Other},
    {2546, Op::ModS, Dest::Tblptr, Div::Pos, Result::Other},
    {2547, Op::ModS, Dest::Tblptr, Div::Neg, Result::Other},
    // x %= y, unsigned
    {2554, Op::ModU, Dest::Ram, Div::Barg, Result::Object},
    {2555, Op::ModU, Dest::Ram, Div::Barg, Result::Object},
    {2556, Op::ModU, Dest::Stk0, Div::Barg, Result::Slot0},
    {2557, Op::ModU, Dest::Stk, Div::Barg, Result::Slot},
    {2558, Op::ModU, Dest::Fsr0, Div::Ram16, Result::Other},
    {2559, Op::ModU, Dest::Fsr0, Div::Stk0, Result::Other},
    {2560, Op::ModU, Dest::Fsr0, Div::Stk, Result::Other},
    {2563, Op::ModU, Dest::Tblptr, Div::Ram16, Result::Other},
    {2564, Op::ModU, Dest::Tblptr, Div::Stk0, Result::Other},
    {2565, Op::ModU, Dest::Tblptr, Div::Stk, Result::Other},
    {2566, Op::ModU, Dest::Ram, Div::Barg, Result::Other},
    {2567, Op::ModU, Dest::Ram, Div::Barg, Result::Other},
    {2568, Op::ModU, Dest::Stk0, Div::Barg, Result::Other},
    {2569, Op::ModU, Dest::Stk, Div::Barg, Result::Other},
    {2570, Op::ModU, Dest::Fsr0, Div::Ram16, Result::Other},
    {2571, Op::ModU, Dest::Fsr0, Div::Stk0, Result::Other},
    {2572, Op::ModU, Dest::Fsr0, Div::Stk, Result::Other},
    {2573, Op::ModU, Dest::Tblptr, Div::Ram16, Result::Other},
    {2574, Op::ModU, Dest::Tblptr, Div::Stk0, Result::Other},
    {2575, Op::ModU, Dest::Tblptr, Div::Stk, Result::Other},
};

bool isConstant(Div d) { return d == Div::Pos || d == Div::Neg; }

// The dividend into __AARGB0.
void loadDividend(Code& c, Dest d, const Frame& k0) {
    switch (d) {
        case Dest::Ram: slot::movff(c, k0.sym, k0.offset, AARGB0sym, 0); break;
        case Dest::Stk0: slot::movff(c, INDF2sym, 0, AARGB0sym, 0); break;
        case Dest::Stk: slot::movff(c, slot::plusW2Form(c, k0.offset), 0, AARGB0sym, 0); break;
        case Dest::Fsr0: slot::movff(c, INDF0sym, 0, AARGB0sym, 0); break;
        case Dest::Tblptr:
            c << i18_TBLRD();
            slot::movff(c, TABLATsym, 0, AARGB0sym, 0);
            break;
    }
}

// The divisor into __BARGB0. One already there is copied into TABLAT when
// its sign is needed after the call.
void loadDivisor(Code& c, Op op, Div d, const Frame& k1, uint8_t constant) {
    switch (d) {
        case Div::Barg:
            if (op == Op::ModS) slot::movff(c, BARGB0sym, 0, TABLATsym, 0);
            break;
        case Div::Ram8:
        case Div::Ram16: slot::movff(c, k1.sym, k1.offset, BARGB0sym, 0); break;
        case Div::Stk0: slot::movff(c, INDF2sym, 0, BARGB0sym, 0); break;
        case Div::Stk: slot::movff(c, slot::plusW2Form(c, k1.offset), 0, BARGB0sym, 0); break;
        case Div::Pos:
        case Div::Neg: slot::storeLiteral(c, BARGB0sym, 0, constant); break;
    }
}

// After a signed modulus: the remainder negated when the divisor is
// negative, tested on the divisor's bit 7 where it still is; a constant's
// sign is known.
void fixSign(Code& c, Div d, const Frame& k1) {
    symbol* s = nullptr;
    int32_t off = 0;
    int32_t access = 0;
    switch (d) {
        case Div::Pos: return;
        case Div::Neg: c << i18_NEGF(REMB0sym, 0); return;
        case Div::Barg: s = TABLATsym; break;
        case Div::Ram8: s = k1.sym, off = k1.offset; break;
        case Div::Ram16:
            c << o18Banksel(k1.sym, k1.offset, c.line(), c.file());
            s = k1.sym, off = k1.offset, access = 1;
            break;
        case Div::Stk0: s = INDF2sym; break;
        case Div::Stk: s = slot::plusW2Form(c, k1.offset); break;
    }
    c << objBTFBCLiteral(s, off, access, 7, 2, c.line(), c.file()) << i18_NEGF(REMB0sym, 0);
}

// The result byte back into the object.
void storeBack(Code& c, Dest d, const Frame& k0, symbol* r) {
    switch (d) {
        case Dest::Ram: slot::movff(c, r, 0, k0.sym, k0.offset); break;
        case Dest::Stk0: slot::movff(c, r, 0, INDF2sym, 0); break;
        case Dest::Stk: slot::movff(c, r, 0, slot::plusW2Form(c, k0.offset), 0); break;
        case Dest::Fsr0: slot::movff(c, r, 0, INDF0sym, 0); break;
        case Dest::Tblptr:
            slot::movff(c, r, 0, TABLATsym, 0);
            c << i18_TBLWT();
            break;
    }
}

void libraryDivision(pcodell_t* p, int rule) {
    const LibRow& r = rowOf(kLib, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p);
    // The object's address is made last where making it sets FSR0 or TBLPTR,
    // which the divisor's code might move.
    if (isConstant(r.div)) {
        c.add(k0.ilist);
    } else if (r.dest == Dest::Fsr0 || r.dest == Dest::Tblptr) {
        c.add(kid(1).ilist).add(k0.ilist);
    } else {
        c.add(k0.ilist).add(kid(1).ilist);
    }
    const Frame noDivisor{};
    const Frame& k1 = isConstant(r.div) ? noDivisor : kid(1);
    const uint8_t constant =
        isConstant(r.div) ? static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8) : 0;
    loadDividend(c, r.dest, k0);
    loadDivisor(c, r.op, r.div, k1, constant);
    c << o18CallTORMATH(routineOf(r.op), c.line(), c.file());
    if (r.op == Op::ModS) fixSign(c, r.div, k1);
    storeBack(c, r.dest, k0, resultOf(r.op));
    switch (r.result) {
        case Result::Object:
            o.sym = k0.sym;
            o.offset = k0.offset;
            break;
        case Result::Slot0: o.offset = 0; break;
        case Result::Slot: o.offset = k0.offset; break;
        case Result::Other: break;
    }
    o.ilist = c.head();
}

// ---- Bit-field objects ----

struct FieldRow {
    int rule;
    Op op;
    bool rom;  // the field's byte is in program memory (read into TABLAT)
    Div div;   // Ram8 or Ram16
};

constexpr FieldRow kField[] = {
    {2475, Op::DivU, false, Div::Ram16}, {2476, Op::DivU, true, Div::Ram16},
    {2504, Op::ModS, false, Div::Ram8},  {2505, Op::ModS, false, Div::Ram16},
    {2506, Op::ModS, true, Div::Ram8},   {2507, Op::ModS, true, Div::Ram16},
    {2561, Op::ModU, false, Div::Ram16}, {2562, Op::ModU, true, Div::Ram16},
};

// The field is moved down to bit 0 (and sign-extended when signed) as the
// dividend; the result is cut to the field's width, kept in the byte after
// the result byte, shifted back into place and merged with the other bits of
// the field's byte. W ends with the new field value, sign-extended when the
// field is signed.
void bitFieldDivision(pcodell_t* p, int rule) {
    const FieldRow& r = rowOf(kField, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t b = k0.bit_offset;
    const int32_t w = k0.bit_size;
    ruleCheck(b >= 0 && w >= 1 && w <= 8 && b + w <= 8, "bit-field within one byte", kPart, rule);
    const bool isSigned = (k0.bit_signed & 1) != 0;
    static constexpr uint8_t kMask[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    const uint8_t m = kMask[w - 1];
    const uint8_t inField = static_cast<uint8_t>(m << b);
    const uint8_t others = static_cast<uint8_t>(~(m << b));
    symbol* s = r.rom ? TABLATsym : INDF0sym;
    symbol* res = resultOf(r.op);

    Code c(p);
    c.add(k1.ilist).add(k0.ilist);
    auto extend = [&] {
        if (isSigned)
            c << objBTFBCLiteral(WREGsym, 0, 0, w - 1, 2, c.line(), c.file())
              << i18_IORLW(static_cast<uint8_t>(~m));
    };
    if (r.rom) c << i18_TBLRD();
    c << i18_opWF(MOVF, s, 0, 0, 0) << i18_ANDLW(inField);
    for (int i = 0; i < b; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    extend();
    c << i18_MOVWF(AARGB0sym, 0, 0);
    slot::movff(c, k1.sym, k1.offset, BARGB0sym, 0);
    c << o18CallTORMATH(routineOf(r.op), c.line(), c.file());
    if (r.op == Op::ModS) fixSign(c, r.div, k1);
    c << i18_opWF(MOVF, res, 0, 0, 0) << i18_ANDLW(m) << i18_MOVWF(res, 0, 0) << i18_MOVWF(res, 1, 0);
    for (int i = 0; i < b; ++i) c << i18_opWF(RLNCF, res, 0, 1, 0);
    if (others == 0xFF)
        c << i18_opWF(MOVF, s, 0, 0, 0);
    else
        c << i18_MOVLW(others) << i18_opWF(ANDWF, s, 0, 0, 0);
    c << i18_opWF(IORWF, res, 0, 0, 0) << i18_MOVWF(s, 0, 0);
    if (r.rom) c << i18_TBLWT();
    c << i18_opWF(MOVF, res, 1, 0, 0);
    extend();
    own().ilist = c.head();
}

// ---- Constant divisors of a stack slot without a call ----

enum class Fold {
    Shift,  // x / 2^n: shifted right in place
    Mask,   // x % 2^n: the low n bits kept
    Clear,  // x % 1 (and, signed, x % -1): 0
};

struct FoldRow {
    int rule;
    Fold fold;
    bool atZero;  // the slot at offset 0, else at the kid's offset
};

constexpr FoldRow kFold[] = {
    {2492, Fold::Shift, true}, {2493, Fold::Shift, false}, {2550, Fold::Clear, true},
    {2551, Fold::Clear, false}, {2578, Fold::Clear, true}, {2579, Fold::Clear, false},
    {2584, Fold::Mask, true},  {2585, Fold::Mask, false},
};

void constantFold(pcodell_t* p, int rule) {
    const FoldRow& r = rowOf(kFold, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t constant = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    Code c(p, k0.ilist);
    if (r.fold == Fold::Clear) {
        c << i18_CLRF(r.atZero ? INDF2sym : slot::plusW2Form(c, k0.offset), 0, 0);
        o.icnst = 0;
        o.ilist = c.head();
        return;
    }
    const int n = ::log2(static_cast<uint32_t>(constant));
    ruleCheck(n >= 0, "divisor a power of two", kPart, rule);
    // Away from offset 0 the slot is worked on in the free byte above the
    // stack top and copied back.
    symbol* x = INDF2sym;
    if (!r.atZero) {
        slot::movff(c, slot::plusW2Form(c, k0.offset), 0, INDF1sym, 0);
        x = INDF1sym;
    }
    if (r.fold == Fold::Shift) {
        c << o18SHR8InPlaceByConst(x, 0, 0, n, c.line(), c.file());
    } else {
        c << i18_MOVLW(static_cast<uint8_t>(constant - 1)) << i18_opWF(ANDWF, x, 0, 1, 0);
    }
    if (!r.atZero) slot::movff(c, INDF1sym, 0, slot::plusW2Form(c, k0.offset), 0);
    o.offset = r.atZero ? 0 : k0.offset;
    o.ilist = c.head();
}

}  // namespace

void registerTradCompound8DivActions() {
    bindOwnTable(kLib, libraryDivision);
    bindOwnTable(kField, bitFieldDivision);
    bindOwnTable(kFold, constantFold);
}

}  // namespace sel::act
