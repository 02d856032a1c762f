// Code of the byte compound assignments *=, /= and %=: multiplication in
// place with the hardware multiplier (the low byte of the product is the
// same for signed and unsigned operands), and the constants that need no
// division routine: shifts, a negation, a clear or a mask.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "cost_helpers.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arith-assign8";
// The unsigned twin of a signed multiply rule comes this many numbers on.
constexpr int kTwin = 32;

enum class Place { Access, Banked, Stack, Fsr0, Tblptr };
enum class Operand { W, Access, Banked, Stack };

// ---- Multiplication by a value in W or in memory ----

struct Mul {
    int rule;  // the signed rule; the unsigned twin emits the same
    Place object;
    Operand operand;
    bool bitField;
    bool keepsPlace;  // the result names the object
};

constexpr Mul kMul[] = {
    {2583, Place::Access, Operand::W, false, true},      {2584, Place::Banked, Operand::W, false, true},
    {2585, Place::Stack, Operand::W, false, true},       {2586, Place::Fsr0, Operand::Access, false, false},
    {2587, Place::Fsr0, Operand::Banked, false, false},  {2588, Place::Fsr0, Operand::Stack, false, false},
    {2589, Place::Fsr0, Operand::Access, true, false},   {2590, Place::Fsr0, Operand::Banked, true, false},
    {2591, Place::Tblptr, Operand::Access, true, false}, {2592, Place::Tblptr, Operand::Banked, true, false},
    {2593, Place::Tblptr, Operand::Access, false, false}, {2594, Place::Tblptr, Operand::Banked, false, false},
    {2595, Place::Tblptr, Operand::Stack, false, false},
    // Results in PRODL: the same code, no place named.
    {2596, Place::Access, Operand::W, false, false},     {2597, Place::Banked, Operand::W, false, false},
    {2598, Place::Stack, Operand::W, false, false},      {2599, Place::Fsr0, Operand::Access, false, false},
    {2600, Place::Fsr0, Operand::Banked, false, false},  {2601, Place::Fsr0, Operand::Stack, false, false},
    {2602, Place::Tblptr, Operand::Access, false, false}, {2603, Place::Tblptr, Operand::Banked, false, false},
    {2604, Place::Tblptr, Operand::Stack, false, false},
};

// Twins map back onto the signed numbers: 2583 + 32 = 2615 is the lowest twin, so 2620 is looked
// up as 2588. The constant rules 2605 to 2614 lie between the two blocks and are bound to
// constant() instead.
const Mul& mulOf(int rule) {
    const int signedRule = rule >= 2615 ? rule - kTwin : rule;
    for (const Mul& m : kMul)
        if (m.rule == signedRule) return m;
    // Nothing is returned after this call, so control must not come back from it.
    ruleFailed("rule in the multiply table", kPart, rule);
}

// Leaves the operand byte in W, where MULWF expects one factor. Only the banked form has to select
// a bank first; the stack form is indexed by the low byte of the offset, and a W operand was
// already put there by its own code.
void loadOperand(Code& c, Operand at, const Frame& k) {
    switch (at) {
        case Operand::Access: c << i18_opWF(MOVF, k.sym, k.offset, 0, 0); break;
        case Operand::Banked:
            c << o18Banksel(k.sym, k.offset, c.line(), c.file()) << i18_opWF(MOVF, k.sym, k.offset, 0, 1);
            break;
        case Operand::Stack: c << i18_opWF_idx(MOVF, k.offset & 0xFF, 0); break;
        case Operand::W: break;
    }
}

// The field is read, sign-extended, multiplied, cut to its width and merged
// back; W ends with the new field value (sign-extended when signed).
void bitFieldMultiply(Code& c, const Mul& r, int rule, const Frame& field, const Frame& operand) {
    const int32_t s = field.bit_offset;
    const int32_t w = field.bit_size;
    // The masks and rotate counts below are built for a single byte, so a field crossing a byte
    // boundary is refused here.
    ruleCheck(s >= 0 && s <= 7 && w >= 1 && s + w <= 8, "bit-field within one byte", kPart, rule);
    const bool isSigned = (field.bit_signed & 1) != 0;
    // With s = 2 and w = 3, m is 0x07, the field mask in place is 0x1C and the mask of its
    // neighbours is 0xE3.
    const uint8_t m = static_cast<uint8_t>((1u << w) - 1);
    const bool rom = r.object == Place::Tblptr;
    symbol* x = rom ? TABLATsym : INDF0sym;
    auto extendSign = [&] {
        // The OR runs only if the field's top bit is set: a 3-bit field holding 5 (binary 101)
        // becomes 0xFD, which is -3.
        if (isSigned)
            c << objBTFBCLiteral(WREGsym, 0, 0, w - 1, 2, c.line(), c.file()) << i18_IORLW(0xFF ^ m);
    };
    if (rom) c << i18_TBLRD();
    // Masking comes before the rotation, so the bits that RRNCF wraps round to the top are zeros.
    c << i18_opWF(MOVF, x, 0, 0, 0) << i18_ANDLW((m << s) & 0xFF);
    for (int i = 0; i < s; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    extendSign();
    const int32_t a = r.operand == Operand::Banked ? 1 : 0;
    if (a) c << o18Banksel(operand.sym, operand.offset, c.line(), c.file());
    c << i18_MULWF(operand.sym, operand.offset) << i18_opWF(MOVF, PRODLsym, 0, 0, 0);
    // The cut product is stored twice: PRODL is rotated into field position for the merge, PRODH
    // keeps the unshifted value for the result. PRODH is free for this because only the low byte
    // of the product counts.
    c << i18_ANDLW(m) << i18_MOVWF(PRODLsym, 0, 0) << i18_MOVWF(PRODHsym, 0, 0);
    for (int i = 0; i < s; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
    // W collects the neighbouring bits and then the shifted field, and the byte is stored once.
    // With s = 2 and w = 3, a field of 5 times 2 gives 10, cut to 2, so 0x08 is merged into the
    // byte masked with 0xE3.
    c << i18_MOVLW(0xFF ^ ((m << s) & 0xFF)) << i18_opWF(ANDWF, x, 0, 0, 0);
    c << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << i18_MOVWF(x, 0, 0);
    if (rom) c << i18_TBLWT();
    c << i18_opWF(MOVF, PRODHsym, 0, 0, 0);
    extendSign();
}

// Joins the code of both operands, multiplies and writes PRODL back over the object. The MOVFF
// leaves PRODL intact, so rules that name no place can still find the new value there.
void multiply(pcodell_t* p, int rule) {
    const Mul& r = mulOf(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    // A factor delivered in W must be computed last, or the object's code could overwrite it. In
    // the other rows the object's code comes last, so that the FSR0 or TBLPTR it sets up is still
    // valid when the object is accessed.
    if (r.operand == Operand::W)
        c.add(k0.ilist).add(k1.ilist);
    else
        c.add(k1.ilist).add(k0.ilist);

    // The field code loads its own operand and leaves the result in W, so it skips both the load
    // and the naming of a place below.
    if (r.bitField) {
        bitFieldMultiply(c, r, rule, k0, k1);
        o.ilist = c.head();
        return;
    }
    loadOperand(c, r.operand, k1);
    switch (r.object) {
        case Place::Access:
            c << i18_MULWF(k0.sym, k0.offset) << o18MovFFX(1, PRODLsym, 0, k0.sym, k0.offset, p->line, p->file);
            break;
        case Place::Banked:
            c << o18Banksel(k0.sym, k0.offset, p->line, p->file) << i18_MULWF(k0.sym, k0.offset)
              << o18MovFFX(1, PRODLsym, 0, k0.sym, k0.offset, p->line, p->file);
            break;
        // The indexed slot is written through W here, not by MOVFF as in the other cases.
        case Place::Stack:
            c << i18_MULWF_idx(k0.offset & 0xFF) << i18_opWF(MOVF, PRODLsym, 0, 0, 0)
              << i18_MOVWF_idx(k0.offset & 0xFF);
            break;
        case Place::Fsr0:
            c << i18_MULWF(INDF0sym, 0) << o18MovFFX(1, PRODLsym, 0, INDF0sym, 0, p->line, p->file);
            break;
        // Program memory is worked on in TABLAT: TBLRD fetches the byte, the product replaces it
        // there, and TBLWT sends it back through the same pointer.
        case Place::Tblptr:
            c << i18_TBLRD() << i18_MULWF(TABLATsym, 0)
              << o18MovFFX(1, PRODLsym, 0, TABLATsym, 0, p->line, p->file) << i18_TBLWT();
            break;
    }
    if (r.keepsPlace) {
        // A stack object has no symbol to pass on; its offset alone identifies it.
        if (r.object != Place::Stack) o.sym = k0.sym;
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

// ---- Constant operand ----

enum class Op { MulPow2, MulNegPow2, DivOne, DivMinusOne, DivPow2, ModZero, ModPow2 };

// An operation may fill two rows; their rule numbers differ but the code emitted is the same.
struct ConstRow {
    Op op;
    int rules[5];  // access, banked, stack, FSR0, program memory
};

constexpr ConstRow kConst[] = {
    {Op::MulPow2, {2605, 2606, 2607, 2608, 2609}},     {Op::MulNegPow2, {2610, 2611, 2612, 2613, 2614}},
    {Op::MulPow2, {2637, 2638, 2639, 2640, 2641}},     {Op::MulNegPow2, {2642, 2643, 2644, 2645, 2646}},
    {Op::DivOne, {2647, 2648, 2649, 2650, 2651}},      {Op::DivMinusOne, {2652, 2653, 2654, 2655, 2656}},
    {Op::DivPow2, {2657, 2658, 2659, 2660, 2661}},     {Op::ModZero, {2662, 2663, 2664, 2665, 2666}},
    {Op::ModZero, {2667, 2668, 2669, 2670, 2671}},     {Op::ModPow2, {2672, 2673, 2674, 2675, 2676}},
};
// The order must match the columns of ConstRow::rules, as one index is used for both.
constexpr Place kColumns[] = {Place::Access, Place::Banked, Place::Stack, Place::Fsr0, Place::Tblptr};

// Finds operation and place from the rule number, then emits the place's preparation, the
// operation and, for program memory, the write back.
void constant(pcodell_t* p, int rule) {
    Op op = Op::DivOne;
    Place at = Place::Access;
    bool found = false;
    for (const ConstRow& row : kConst)
        for (int i = 0; i < 5; ++i)
            if (row.rules[i] == rule) op = row.op, at = kColumns[i], found = true;
    if (!found) ruleFailed("rule in the constant table", kPart, rule);

    const Frame& k0 = kid(0);
    Frame& o = own();
    // Taken as an unsigned byte so that negative constants work too: -128 becomes 0x80, whose
    // logarithm is 7, and -8 becomes 0xF8.
    const uint8_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    Code code(p, k0.ilist);

    // The object as one file register.
    const bool stack = at == Place::Stack;
    // Through a pointer the register is INDF0 or TABLAT itself at offset 0, because the address is
    // already in FSR0 or TBLPTR.
    symbol* x = at == Place::Fsr0 ? INDF0sym : at == Place::Tblptr ? TABLATsym : k0.sym;
    const int32_t off = at == Place::Fsr0 || at == Place::Tblptr ? 0 : k0.offset;
    const int32_t a = at == Place::Banked ? 1 : 0;
    auto shl = [&](int n) {
        code << (stack ? o18SHL8InPlaceByConst_idx(off & 0xFF, n, p->line, p->file)
                       : o18SHL8InPlaceByConst(x, off, a, n, p->line, p->file));
    };
    auto shr = [&](int n) {
        code << (stack ? o18SHR8InPlaceByConst_idx(off & 0xFF, n, p->line, p->file)
                       : o18SHR8InPlaceByConst(x, off, a, n, p->line, p->file));
    };
    auto negf = [&] { code << (stack ? i18_NEGF_idx(off & 0xFF) : i18_NEGF(x, off)); };
    auto clrf = [&] { code << (stack ? i18_CLRF_idx(off & 0xFF) : i18_CLRF(x, off, a)); };

    // Dividing by one changes nothing, so the bank select and the table read and write are dropped
    // as well. The other places have no such surrounding code and need no test. The child's own
    // code is still emitted.
    const bool nothing = op == Op::DivOne && (at == Place::Banked || at == Place::Tblptr);
    // A clear does not depend on the old byte, so TBLRD can be left out, but TBLWT must still
    // follow.
    const bool readsOld = op != Op::ModZero;
    if (!nothing) {
        if (at == Place::Banked) code << o18Banksel(k0.sym, k0.offset, p->line, p->file);
        if (at == Place::Tblptr && readsOld) code << i18_TBLRD();
        switch (op) {
            case Op::MulPow2: shl(exact_log2(c)); break;
            // For -4 the byte is 0xFC and 0x100 - 0xFC = 4, a shift by 2. An object of 5 is
            // negated to 0xFB and shifted to 0xEC, which is -20.
            case Op::MulNegPow2:
                negf();
                shl(exact_log2(static_cast<uint8_t>(0x100 - c)));
                break;
            case Op::DivOne: break;
            case Op::DivMinusOne: negf(); break;
            case Op::DivPow2: shr(exact_log2(c)); break;
            case Op::ModZero: clrf(); break;
            // For a divisor of 8 the logarithm is 3 and the mask 0xFF >> 5 = 0x07. A divisor of 1
            // gives 0xFF >> 8 = 0, which clears the object.
            case Op::ModPow2:
                code << i18_MOVLW(0xFF >> (8 - exact_log2(c)))
                     << (stack ? i18_opWF_idx(ANDWF, off & 0xFF, 1) : i18_opWF(ANDWF, x, off, 1, a));
                break;
        }
        if (at == Place::Tblptr) code << i18_TBLWT();
    }
    // The value is known to be zero, so the result is handed on as a constant and not as a place.
    if (op == Op::ModZero) {
        o.icnst = 0;
    } else if (at == Place::Access || at == Place::Banked) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    } else if (stack) {
        o.offset = k0.offset;
    }
    o.ilist = code.head();
}

}  // namespace

// Binding from the tables that the actions search guarantees that every rule bound here finds its
// row.
void registerCompoundMul8Actions() {
    for (const Mul& m : kMul) {
        bindRule(2, m.rule, multiply);
        bindRule(2, m.rule + kTwin, multiply);
    }
    for (const ConstRow& row : kConst)
        for (int rule : row.rules) bindRule(2, rule, constant);
}

}  // namespace act
}  // namespace sel
