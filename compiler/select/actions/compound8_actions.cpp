// Code of the byte compound assignments +=, &=, |=, ^= and -=: on a byte in
// RAM, on a stack slot, through FSR0 or TBLPTR, and on bit-fields.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "cost_helpers.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arith-assign8.grm";

// Where the object assigned to, or the right operand, lives.
enum class Place { Access, Banked, Stack, Fsr0, Tblptr, W };

// The object as one file register: access byte, banked byte (after its
// BANKSEL), stack slot, INDF0 or TABLAT.
struct Obj {
    symbol* sym;
    int32_t off;
    bool stack;
    int32_t access;

    inst* wf(int32_t op, int32_t d) const {
        return stack ? i18_opWF_idx(op, off, d) : i18_opWF(op, sym, off, d, access);
    }
    ocode* cop(int32_t c, int32_t d, const Code& at) const {
        return stack ? o18copWF_idx(c, off, d, at.line(), at.file())
                     : o18copWF(c, sym, off, d, access, at.line(), at.file());
    }
    inst* bsf(int32_t b) const { return stack ? i18_BSF_idx(off, b) : i18_BSF(sym, off, b); }
    inst* bcf(int32_t b) const { return stack ? i18_BCF_idx(off, b) : i18_BCF(sym, off, b); }
    inst* btg(int32_t b) const { return stack ? i18_BTG_idx(off, b) : i18_BTG(sym, off, b); }
    inst* setf() const { return stack ? i18_SETF_idx(off) : i18_SETF(sym, off, access); }
    inst* clrf() const { return stack ? i18_CLRF_idx(off) : i18_CLRF(sym, off, access); }
    inst* movwf() const { return stack ? i18_MOVWF_idx(off) : i18_MOVWF(sym, off, access); }
};

Obj objectOf(Place at, const Frame& k) {
    switch (at) {
        case Place::Access: return {k.sym, k.offset, false, 0};
        case Place::Banked: return {k.sym, k.offset, false, 1};
        case Place::Stack: return {nullptr, k.offset, true, 0};
        case Place::Fsr0: return {INDF0sym, 0, false, 0};
        case Place::Tblptr: return {TABLATsym, 0, false, 0};
        case Place::W: break;
    }
    return {WREGsym, 0, false, 0};
}

// The object's place as the rule's result.
void resultAt(Place at, const Frame& k, Frame& o) {
    if (at == Place::Access || at == Place::Banked) {
        o.sym = k.sym;
        o.offset = k.offset;
    } else if (at == Place::Stack) {
        o.offset = k.offset;
    }
}

// Loads a RAM or stack operand into W.
void loadW(Code& c, Place at, const Frame& k) {
    if (at == Place::Banked) c << o18Banksel(k.sym, k.offset, c.line(), c.file());
    c << objectOf(at, k).wf(MOVF, 0);
}

// The operation of the node on the object with W, into destination d:
// ADDWF .. XORWF by the operator kind, or SUBWF (object - W).
void operate(Code& c, bool sub, int32_t cop, const Obj& x, int32_t d) {
    if (sub)
        c << x.wf(SUBWF, d);
    else
        c << x.cop(cop, d, c);
}

// ---- Operand in W or in memory ----

enum class Shape { WithW, WithWIntoW, WithMemory, BitField };

struct Compound {
    int rule;
    bool sub;
    Shape shape;
    Place object;
    Place operand;
};

constexpr Compound kCompound[] = {
    {2456, false, Shape::WithW, Place::Access, Place::W},
    {2457, false, Shape::WithW, Place::Banked, Place::W},
    {2458, false, Shape::WithWIntoW, Place::Banked, Place::W},
    {2461, false, Shape::WithW, Place::Stack, Place::W},
    {2462, false, Shape::WithMemory, Place::Fsr0, Place::Access},
    {2463, false, Shape::WithMemory, Place::Fsr0, Place::Banked},
    {2464, false, Shape::WithMemory, Place::Fsr0, Place::Stack},
    {2465, false, Shape::BitField, Place::Fsr0, Place::Access},
    {2466, false, Shape::BitField, Place::Fsr0, Place::Banked},
    {2467, false, Shape::BitField, Place::Tblptr, Place::Access},
    {2468, false, Shape::BitField, Place::Tblptr, Place::Banked},
    {2469, false, Shape::WithMemory, Place::Tblptr, Place::Access},
    {2470, false, Shape::WithMemory, Place::Tblptr, Place::Banked},
    {2471, false, Shape::WithMemory, Place::Tblptr, Place::Stack},
    {2553, true, Shape::WithW, Place::Access, Place::W},
    {2554, true, Shape::WithW, Place::Banked, Place::W},
    {2555, true, Shape::WithWIntoW, Place::Banked, Place::W},
    {2556, true, Shape::WithW, Place::Stack, Place::W},
    {2557, true, Shape::WithMemory, Place::Fsr0, Place::Access},
    {2558, true, Shape::WithMemory, Place::Fsr0, Place::Banked},
    {2559, true, Shape::WithMemory, Place::Fsr0, Place::Stack},
    {2560, true, Shape::BitField, Place::Fsr0, Place::Access},
    {2561, true, Shape::BitField, Place::Fsr0, Place::Banked},
    {2562, true, Shape::BitField, Place::Tblptr, Place::Access},
    {2563, true, Shape::BitField, Place::Tblptr, Place::Banked},
    {2564, true, Shape::WithMemory, Place::Tblptr, Place::Access},
    {2565, true, Shape::WithMemory, Place::Tblptr, Place::Banked},
    {2566, true, Shape::WithMemory, Place::Tblptr, Place::Stack},
};

const Compound& compoundOf(int rule) {
    for (const Compound& c : kCompound)
        if (c.rule == rule) return c;
    ruleFailed("rule in the compound table", kPart, rule);
}

// A field of w bits at bit s of the byte X: read it, extend its sign, apply
// the operation with the operand, and put the new value back; W ends with
// the new field value (sign-extended when the field is signed).
void bitFieldUpdate(Code& c, const Compound& r, int32_t cop, const Frame& field, const Frame& operand) {
    const int32_t s = field.bit_offset;
    const int32_t w = field.bit_size;
    // The field's frame comes from another rule; a width or position
    // outside the byte would index past the masks.
    ruleCheck(s >= 0 && s <= 7 && w >= 1 && w <= 8, "bit-field within one byte", kPart, r.rule);
    const bool isSigned = (field.bit_signed & 1) != 0;
    const uint8_t m = static_cast<uint8_t>((1u << w) - 1);
    const uint8_t keep = static_cast<uint8_t>(0xFF ^ ((m << s) & 0xFF));
    const uint8_t high = static_cast<uint8_t>(0xFF ^ m);
    const bool rom = r.object == Place::Tblptr;
    symbol* x = rom ? TABLATsym : INDF0sym;
    auto extendSign = [&] {
        if (isSigned)
            c << objBTFBCLiteral(WREGsym, 0, 0, w - 1, 2, c.line(), c.file()) << i18_IORLW(high);
    };

    if (rom) c << i18_TBLRD();
    c << i18_opWF(MOVF, x, 0, 0, 0) << i18_ANDLW((m << s) & 0xFF);
    for (int i = 0; i < s; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    extendSign();

    const Obj v = objectOf(r.operand, operand);
    if (r.operand == Place::Banked) c << o18Banksel(operand.sym, operand.offset, c.line(), c.file());
    if (r.sub)
        c << i18_BSF(STATUSsym, 0, 0) << v.wf(SUBFWB, 0);  // field - operand, no borrow in
    else
        c << v.cop(cop, 0, c);
    c << i18_MOVWF(PRODLsym, 0, 0) << i18_opWF(MOVF, PRODLsym, 0, 0, 0);

    c << i18_ANDLW(m) << i18_MOVWF(PRODLsym, 0, 0) << i18_MOVWF(PRODHsym, 0, 0);
    for (int i = 0; i < s; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
    c << i18_MOVLW(keep) << i18_opWF(ANDWF, x, 0, 0, 0);
    c << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << i18_MOVWF(x, 0, 0);
    if (rom) c << i18_TBLWT();
    c << i18_opWF(MOVF, PRODHsym, 0, 0, 0);
    extendSign();
}

void compound8(pcodell_t* p, int rule) {
    const Compound& r = compoundOf(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t cop = p->data.expr.cop;
    Code c(p);
    // A pointer's code runs last, right before the pointer is used.
    if (r.object == Place::Fsr0 || r.object == Place::Tblptr)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    const Obj x = objectOf(r.object, k0);
    switch (r.shape) {
        case Shape::WithW:
            if (r.object == Place::Banked) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            operate(c, r.sub, cop, x, 1);
            resultAt(r.object, k0, o);
            break;
        case Shape::WithWIntoW:
            c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            operate(c, r.sub, cop, x, 0);
            c << x.movwf();
            resultAt(r.object, k0, o);
            break;
        case Shape::WithMemory:
            loadW(c, r.operand, k1);
            if (r.object == Place::Tblptr) c << i18_TBLRD();
            operate(c, r.sub, cop, x, 1);
            if (r.object == Place::Tblptr) c << i18_TBLWT();
            break;
        case Shape::BitField:
            bitFieldUpdate(c, r, cop, k0, k1);
            break;
    }
    o.ilist = c.head();
}

// ---- Constant operand, one instruction on the object ----

// What the constant must be for the row.
enum class Want { OneBit, OneZeroBit, Ones, Zero, One };

struct ConstRow {
    int32_t cop;  // -1: subtraction
    Want want;
    bool known;   // the result is the constant icnst
    // Rules by object: access, banked, stack, FSR0, program memory; for an
    // operation that changes nothing, program memory has a second rule
    // whose result is the pointer, with no code at all.
    int rules[5];
    int romUnchanged;
};

constexpr int32_t kSub = -1;

constexpr ConstRow kConstRows[] = {
    {B_OR, Want::OneBit, false, {2472, 2486, 2500, 2521, 2539}, 0},
    {B_OR, Want::Ones, false, {2473, 2487, 2501, 2522, 2540}, 0},
    {B_OR, Want::Ones, true, {2474, 2488, 2502, 2523, 2541}, 0},
    {B_OR, Want::Zero, false, {2475, 2489, 2503, 2524, 2542}, 2535},
    {B_ADD, Want::One, false, {2476, 2490, 2504, 2525, 2543}, 0},
    {B_ADD, Want::Ones, false, {2477, 2491, 2505, 2526, 2544}, 0},
    {B_ADD, Want::Zero, false, {2478, 2492, 2506, 2527, 2545}, 2536},
    {B_XOR, Want::OneBit, false, {2479, 2493, 2507, 2528, 2546}, 0},
    {B_XOR, Want::Ones, false, {2480, 2494, 2508, 2529, 2547}, 0},
    {B_XOR, Want::Zero, false, {2481, 2495, 2509, 2530, 2548}, 2537},
    {B_AND, Want::OneZeroBit, false, {2482, 2496, 2510, 2531, 2549}, 0},
    {B_AND, Want::Zero, false, {2483, 2497, 2511, 2532, 2550}, 0},
    {B_AND, Want::Zero, true, {2484, 2498, 2519, 2533, 2551}, 0},
    {B_AND, Want::Ones, false, {2485, 2499, 2520, 2534, 2552}, 2538},
    {kSub, Want::Ones, false, {2567, 2570, 2573, 2576, 2579}, 0},
    {kSub, Want::One, false, {2568, 2571, 2574, 2577, 2580}, 0},
    {kSub, Want::Zero, false, {2569, 2572, 2575, 2578, 2582}, 2581},
};
constexpr Place kColumns[] = {Place::Access, Place::Banked, Place::Stack, Place::Fsr0, Place::Tblptr};

struct ConstRule {
    const ConstRow* row = nullptr;
    Place object = Place::Access;
    bool pointerOnly = false;  // the program-memory rule that yields rv8tblptr
};

ConstRule constRuleOf(int rule) {
    for (const ConstRow& row : kConstRows) {
        for (int i = 0; i < 5; ++i)
            if (row.rules[i] == rule) return {&row, kColumns[i], false};
        if (row.romUnchanged == rule) return {&row, Place::Tblptr, true};
    }
    ruleFailed("rule in the constant table", kPart, rule);
}

void checkConstant(const ConstRow& row, int32_t cop, uint8_t c, int rule) {
    if (row.cop != kSub) {
        const char* text = row.cop == B_OR    ? "p->data.expr.cop == B_OR"
                           : row.cop == B_ADD ? "p->data.expr.cop == B_ADD"
                           : row.cop == B_XOR ? "p->data.expr.cop == B_XOR"
                                              : "p->data.expr.cop == B_AND";
        ruleCheck(cop == row.cop, text, kPart, rule);
    }
    switch (row.want) {
        case Want::OneBit: ruleCheck(exact_log2(c) >= 0, "log2(c) >= 0", kPart, rule); break;
        case Want::OneZeroBit: ruleCheck(exact_log2(0xFF ^ c) >= 0, "log2(0xFF ^ c) >= 0", kPart, rule); break;
        case Want::Ones: ruleCheck(c == 0xFF, "c == 0xFF", kPart, rule); break;
        case Want::Zero: ruleCheck(c == 0, "c == 0", kPart, rule); break;
        case Want::One: ruleCheck(c == 1, "c == 1", kPart, rule); break;
    }
}

void constant8(pcodell_t* p, int rule) {
    const ConstRule r = constRuleOf(rule);
    const ConstRow& row = *r.row;
    const Frame& k0 = kid(0);
    Frame& o = own();
    const uint8_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    checkConstant(row, p->data.expr.cop, c, rule);

    // The one instruction, or none when the object keeps its value.
    const Obj x = objectOf(r.object, k0);
    inst* ins = nullptr;
    bool readsOld = true;
    if (row.cop == kSub) {
        if (row.want == Want::Ones) ins = x.wf(INCF, 1);
        if (row.want == Want::One) ins = x.wf(DECF, 1);
    } else if (row.want == Want::OneBit) {
        ins = row.cop == B_OR ? x.bsf(exact_log2(c)) : x.btg(exact_log2(c));
    } else if (row.want == Want::OneZeroBit) {
        ins = x.bcf(exact_log2(0xFF ^ c));
    } else if (row.want == Want::Ones && row.cop == B_OR) {
        ins = x.setf();
        readsOld = false;
    } else if (row.want == Want::Zero && row.cop == B_AND) {
        ins = x.clrf();
        readsOld = false;
    } else if (row.want == Want::One) {
        ins = x.wf(INCF, 1);
    } else if (row.want == Want::Ones && row.cop == B_ADD) {
        ins = x.wf(DECF, 1);
    } else if (row.want == Want::Ones && row.cop == B_XOR) {
        ins = x.wf(COMF, 1);
    }

    Code code(p, k0.ilist);
    if (r.object == Place::Tblptr) {
        // Read, change and write back TABLAT; a consumer of TABLAT gets
        // the byte even when it does not change.
        if (ins == nullptr) {
            if (!r.pointerOnly) code << i18_TBLRD();
        } else {
            if (readsOld) code << i18_TBLRD();
            code << ins << i18_TBLWT();
        }
    } else if (ins != nullptr) {
        if (r.object == Place::Banked) code << o18Banksel(k0.sym, k0.offset, p->line, p->file);
        code << ins;
    }
    if (row.known)
        o.icnst = row.want == Want::Ones ? 0xFF : 0;
    else
        resultAt(r.object, k0, o);
    o.ilist = code.head();
}

// ---- Single-bit fields and stack masks ----

void oneBit(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    const int32_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    const int32_t bit = k0.bit_offset;
    Code code(p, k0.ilist);
    switch (rule) {
        case 2512:
            code << o18copBitfieldOneLiteral_idx(p->data.expr.cop, k0.offset, bit, c, p->line, p->file);
            break;
        case 2513:
        case 2514:
            code << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            [[fallthrough]];
        case 2515:
        case 2516:
            code << o18copBitfieldOneLiteral(p->data.expr.cop, k0.sym, k0.offset, rule <= 2514 ? 1 : 0, bit, c,
                                             p->line, p->file);
            break;
        case 2517:
        case 2518:
            // Taking an odd number from one bit flips it.
            ruleCheck((c & 1) == 1, "(c & 0x01) == 1", kPart, rule);
            if (rule == 2517)
                code << o18Banksel(k0.sym, k0.offset, p->line, p->file) << i18_BTG(k0.sym, k0.offset, bit);
            else
                code << i18_MOVLW(k0.offset) << i18_BTG_idx(k0.offset, bit);
            break;
        default: break;
    }
    if (rule == 2514 || rule == 2516) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
    if (rule != 2517 && rule != 2518) {
        o.bit_offset = k0.bit_offset;
        o.bit_size = k0.bit_size;
        o.bit_signed = k0.bit_signed;
    }
    o.ilist = code.head();
}

// &= and |= of a stack slot with any mask: one BCF per clear bit, or one
// BSF per set bit, lowest bit first.
void stackMask(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const uint8_t c = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    Code code(p, k0.ilist);
    for (int i = 0; i < 8; ++i) {
        const bool set = (c >> i & 1) != 0;
        if (rule == 2459 && !set) code << i18_BCF_idx(k0.offset, i);
        if (rule == 2460 && set) code << i18_BSF_idx(k0.offset, i);
    }
    own().offset = k0.offset;
    own().ilist = code.head();
}

}  // namespace

void registerCompound8Actions() {
    for (const Compound& c : kCompound) bindRule(2, c.rule, compound8);
    for (const ConstRow& row : kConstRows) {
        for (int rule : row.rules) bindRule(2, rule, constant8);
        if (row.romUnchanged) bindRule(2, row.romUnchanged, constant8);
    }
    bindRules(2, {{2512, 2518}}, oneBit);
    bindRules(2, {{2459, 2460}}, stackMask);
}

}  // namespace act
}  // namespace sel
