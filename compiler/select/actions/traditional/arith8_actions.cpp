// Code of the byte arithmetic that the non-extended build does on
// software-stack bytes without the indexed instruction forms: W combined
// with a stack byte, constants that make an operation on a stack byte an
// identity or one instruction into W, unsigned division of W by a power of
// two, division and modulus through the math library's fixed operand bytes,
// and increments and decrements of a stack byte in place.
//
// A stack byte at offset 0 is INDF2; any other is PLUSW2 with the offset in
// W. Where W must hold the other operand, the stack byte is first set aside
// in the free byte at the software-stack top.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "stack_slot.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-arithmetic8.grm";

// The row of a family's table that belongs to the rule the handler runs for.
template <typename Row, std::size_t N>
const Row& rowOf(const Row (&table)[N], int rule) {
    return tableRow(table, rule, kPart);
}

// A stack byte named by one instruction: INDF2 at offset 0, else PLUSW2
// after `MOVLW off`.
symbol* stackByte(Code& c, bool atZero, int32_t off) {
    return atZero ? INDF2sym : slot::plusW2Form(c, off);
}

// ---- W against a stack byte ----

enum class WOp {
    Cop,     // add, and, or, xor by the node's operator
    WMinus,  // W - byte
    MinusW,  // byte - W
    Mul,     // low byte of the product in PRODL
};

struct WSlot {
    int rule;
    WOp op;
    int wLeaf;    // the leaf that brings W
    bool atZero;  // the stack leaf is v8stk0
};

constexpr WSlot kWSlot[] = {
    {590, WOp::Cop, 0, true},     {591, WOp::Cop, 1, true},     {592, WOp::Cop, 0, false},
    {593, WOp::Cop, 1, false},    {702, WOp::WMinus, 0, true},  {703, WOp::MinusW, 1, true},
    {704, WOp::WMinus, 0, false}, {705, WOp::MinusW, 1, false}, {739, WOp::Mul, 0, true},
    {740, WOp::Mul, 1, true},     {741, WOp::Mul, 0, false},    {742, WOp::Mul, 1, false},
    {797, WOp::Mul, 0, true},     {798, WOp::Mul, 1, true},     {799, WOp::Mul, 0, false},
    {800, WOp::Mul, 1, false},
};

void wAgainstSlot(pcodell_t* p, int rule) {
    const WSlot& r = rowOf(kWSlot, rule);
    const Frame& stk = kid(1 - r.wLeaf);
    const Frame& w = kid(r.wLeaf);
    Code c(p, stk.ilist);
    symbol* x = INDF2sym;
    if (r.atZero) {
        c.add(w.ilist);
    } else {
        // Reaching the byte needs W, so it waits above the stack top, where
        // nothing that W's code pushes or parks can reach it, and FSR1 steps
        // back onto it once W is ready.
        slot::movff(c, slot::plusW2Form(c, stk.offset), 0, POSTINC1sym, 0);
        c.add(w.ilist);
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
        x = INDF1sym;
    }
    switch (r.op) {
        case WOp::Cop: c << o18copWF(p->data.expr.cop, x, 0, 0, 0, c.line(), c.file()); break;
        case WOp::WMinus:
            // SUBFWB also takes the borrow: a set carry lets none in.
            c << i18_BSF(STATUSsym, 0, 0) << i18_opWF(SUBFWB, x, 0, 0, 0);
            break;
        case WOp::MinusW: c << i18_opWF(SUBWF, x, 0, 0, 0); break;
        case WOp::Mul: c << i18_MULWF(x, 0); break;
    }
    own().ilist = c.head();
}

// ---- Constants that leave the stack byte as it is ----

struct Identity {
    int rule;
    bool atZero;  // v8stk0 result, else v8stk at the kid's offset
};

constexpr Identity kIdentity[] = {
    {604, true}, {605, true}, {606, false}, {607, false},  // x & 0xFF
    {620, true}, {621, true}, {622, false}, {623, false},  // x | 0
    {648, true}, {649, true}, {650, false}, {651, false},  // x ^ 0
    {690, true}, {691, true}, {692, false}, {693, false},  // x + 0
    {731, true}, {732, false},                             // x - 0
    {751, true}, {752, true}, {753, false}, {754, false},  // x * 1 signed
    {807, true}, {808, true}, {809, false}, {810, false},  // x * 1 unsigned
    {846, true}, {847, false},                             // x / 1 signed
    {860, true}, {861, false},                             // x / 1 unsigned
};

void identity(pcodell_t*, int rule) {
    const Identity& r = rowOf(kIdentity, rule);
    Frame& o = own();
    const Frame& k0 = kid(0);
    o.ilist = k0.ilist;
    o.offset = r.atZero ? 0 : k0.offset;
}

// ---- One instruction from the stack byte into W ----

struct OneOp {
    int rule;
    int32_t opcode;  // COMF, INCF or DECF
    bool atZero;
    bool negate;  // 0xFF - x: -(x + 1)
};

constexpr OneOp kOneOp[] = {
    {634, COMF, true, false},  {635, COMF, true, false},  {636, COMF, false, false}, {637, COMF, false, false},
    {662, INCF, true, false},  {663, INCF, true, false},  {664, INCF, false, false}, {665, INCF, false, false},
    {676, DECF, true, false},  {677, DECF, true, false},  {678, DECF, false, false}, {679, DECF, false, false},
    {710, DECF, true, false},  {711, DECF, false, false}, {720, INCF, true, false},  {721, INCF, true, true},
    {722, INCF, false, false}, {723, INCF, false, true},
};

void oneOp(pcodell_t* p, int rule) {
    const OneOp& r = rowOf(kOneOp, rule);
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    c << i18_opWF(r.opcode, stackByte(c, r.atZero, k0.offset), 0, 0, 0);
    if (r.negate) c << i18_NEGF(WREGsym, 0);
    own().ilist = c.head();
}

// ---- Unsigned division of W by 2^n ----

// The mask clears the bits the quotient drops; the rotations then bring the
// kept bits down without carry (a nibble swap first where it helps).
struct DivPow2 {
    int rule;
    uint8_t mask;
    bool swap;
    int right;  // RRNCF count
    int left;   // RLNCF count
};

constexpr DivPow2 kDivPow2[] = {
    {865, 0xFC, false, 2, 0}, {866, 0xF8, false, 3, 0}, {867, 0xF0, true, 0, 0},
    {868, 0xE0, true, 1, 0},  {869, 0xC0, false, 0, 2}, {870, 0x80, false, 0, 1},
};

void divPow2(pcodell_t* p, int rule) {
    const DivPow2& r = rowOf(kDivPow2, rule);
    Code c(p, kid(0).ilist);
    c << i18_ANDLW(r.mask);
    if (r.swap) c << i18_opWF(SWAPF, WREGsym, 0, 1, 0);
    for (int i = 0; i < r.right; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    for (int i = 0; i < r.left; ++i) c << i18_opWF(RLNCF, WREGsym, 0, 1, 0);
    own().ilist = c.head();
}

// ---- Division and modulus through the math library ----

// Where an operand of a library division is.
enum class At {
    Aarg,    // computed into operand A already
    Barg,    // computed into operand B already
    Ram8,    // access RAM
    Ram16,   // any RAM; banked for the sign test
    Stk0,    // stack byte at offset 0
    Stk,     // stack byte at the kid's offset
    Tablat,  // read into TABLAT already
    Fsr0,    // the byte FSR0 points to
    Tblptr,  // program memory at TBLPTR
    Const,   // the node's right constant
};

struct LibDiv {
    int rule;
    bool sign;
    bool mod;  // remainder: rem8, else quotient: aarg8
    At dividend;
    At divisor;
};

constexpr LibDiv kLibDiv[] = {
    {837, true, false, At::Ram16, At::Barg},   {838, true, false, At::Aarg, At::Ram16},
    {839, true, false, At::Stk0, At::Barg},    {840, true, false, At::Aarg, At::Stk0},
    {841, true, false, At::Stk, At::Barg},     {842, true, false, At::Aarg, At::Stk},
    {851, false, false, At::Ram16, At::Barg},  {852, false, false, At::Aarg, At::Ram16},
    {853, false, false, At::Stk0, At::Barg},   {854, false, false, At::Aarg, At::Stk0},
    {855, false, false, At::Stk, At::Barg},    {856, false, false, At::Aarg, At::Stk},
    {871, true, true, At::Ram16, At::Tablat},  {872, true, true, At::Stk0, At::Tablat},
    {873, true, true, At::Stk, At::Tablat},    {874, true, true, At::Aarg, At::Ram8},
    {875, true, true, At::Aarg, At::Ram16},    {876, true, true, At::Aarg, At::Stk0},
    {877, true, true, At::Aarg, At::Stk},      {878, true, true, At::Ram16, At::Fsr0},
    {879, true, true, At::Stk0, At::Fsr0},     {880, true, true, At::Stk, At::Fsr0},
    {881, true, true, At::Ram16, At::Tblptr},  {882, true, true, At::Stk0, At::Tblptr},
    {883, true, true, At::Stk, At::Tblptr},    {884, true, true, At::Aarg, At::Const},
    {885, true, true, At::Aarg, At::Const},    {890, false, true, At::Ram16, At::Barg},
    {891, false, true, At::Aarg, At::Ram16},   {892, false, true, At::Stk0, At::Barg},
    {893, false, true, At::Aarg, At::Stk0},    {894, false, true, At::Stk, At::Barg},
    {895, false, true, At::Aarg, At::Stk},
};

// Copies the operand byte of leaf k at `at` into the library byte `to`.
void loadOperand(Code& c, At at, const Frame& k, symbol* to) {
    switch (at) {
        case At::Ram8:
        case At::Ram16: slot::movff(c, k.sym, k.offset, to, 0); break;
        case At::Stk0: slot::movff(c, INDF2sym, 0, to, 0); break;
        case At::Stk: slot::movff(c, slot::plusW2Form(c, k.offset), 0, to, 0); break;
        case At::Tablat: slot::movff(c, TABLATsym, 0, to, 0); break;
        case At::Fsr0: slot::movff(c, INDF0sym, 0, to, 0); break;
        case At::Tblptr:
            c << i18_TBLRD();
            slot::movff(c, TABLATsym, 0, to, 0);
            break;
        default: ruleFailed("operand outside the library bytes", kPart, 0);
    }
}

// After a signed modulus: the library's remainder carries the divisor's
// sign too, so it is negated when the divisor is negative. The divisor's
// bit 7 is tested where it still is (the routine keeps FSR0, FSR2, TBLPTR
// and TABLAT), in TABLAT where it was read through it.
void fixRemainderSign(Code& c, At at, const Frame& k) {
    symbol* s = nullptr;
    int32_t off = 0;
    int32_t access = 0;
    switch (at) {
        case At::Ram8: s = k.sym, off = k.offset; break;
        case At::Ram16:
            c << o18Banksel(k.sym, k.offset, c.line(), c.file());
            s = k.sym, off = k.offset, access = 1;
            break;
        case At::Stk0: s = INDF2sym; break;
        case At::Stk: s = slot::plusW2Form(c, k.offset); break;
        case At::Fsr0: s = INDF0sym; break;
        case At::Tablat:
        case At::Tblptr: s = TABLATsym; break;
        default: ruleFailed("divisor in a file register", kPart, 0);
    }
    c << objBTFBCLiteral(s, off, access, 7, 2, c.line(), c.file()) << i18_NEGF(REMB0sym, 0);
}

void libDiv(pcodell_t* p, int rule) {
    const LibDiv& r = rowOf(kLibDiv, rule);
    const Frame& k0 = kid(0);
    Code c(p);
    // The operand already in its library byte is made last, so the other
    // operand's code cannot disturb it.
    if (r.divisor == At::Const) {
        c.add(k0.ilist);
    } else if (r.dividend == At::Aarg) {
        c.add(kid(1).ilist).add(k0.ilist);
    } else {
        c.add(k0.ilist).add(kid(1).ilist);
    }
    if (r.dividend != At::Aarg) loadOperand(c, r.dividend, k0, AARGB0sym);
    uint8_t constant = 0;
    if (r.divisor == At::Const) {
        constant = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
        slot::storeLiteral(c, BARGB0sym, 0, constant);
    } else if (r.divisor != At::Barg) {
        loadOperand(c, r.divisor, kid(1), BARGB0sym);
    }
    c << o18CallTORMATH(r.sign ? FXD0808Ssym : FXD0808Usym, c.line(), c.file());
    if (r.sign && r.mod) {
        // A constant divisor's sign is known now: rule 885 is the negative one.
        if (r.divisor == At::Const) {
            if (rule == 885) c << i18_NEGF(REMB0sym, 0);
        } else {
            fixRemainderSign(c, r.divisor, kid(1));
        }
    }
    own().ilist = c.head();
}

// x % 1 (and, signed, x % -1) is 0; the operand's code still runs.
void modByOne(pcodell_t*, int) {
    Frame& o = own();
    o.ilist = kid(0).ilist;
    o.icnst = 0;
}

// ---- Increment and decrement of a stack byte in place ----

enum class Use {
    Stmt,  // only the change (stmt, or stmt_Z on the new value)
    Old,   // the old value in W
    Slot,  // the changed slot is the value
};

struct Step {
    int rule;
    int32_t opcode;  // INCF or DECF
    bool atZero;
    Use use;
};

constexpr Step kSteps[] = {
    {905, INCF, true, Use::Stmt}, {906, INCF, true, Use::Old},  {907, INCF, false, Use::Stmt},
    {908, INCF, false, Use::Old}, {917, DECF, true, Use::Stmt}, {918, DECF, true, Use::Old},
    {919, DECF, false, Use::Stmt}, {920, DECF, false, Use::Old}, {929, INCF, true, Use::Stmt},
    {930, INCF, true, Use::Slot}, {931, INCF, false, Use::Stmt}, {932, INCF, false, Use::Slot},
    {941, DECF, true, Use::Stmt}, {942, DECF, true, Use::Slot}, {943, DECF, false, Use::Stmt},
    {944, DECF, false, Use::Slot},
};

void step(pcodell_t* p, int rule) {
    const Step& r = rowOf(kSteps, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    if (r.atZero) {
        if (r.use == Use::Old) c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
        c << i18_opWF(r.opcode, INDF2sym, 0, 1, 0);
    } else {
        symbol* x = slot::plusW2Form(c, k0.offset);
        // W holds the offset, so the old byte waits in PRODL.
        if (r.use == Use::Old) slot::movff(c, x, 0, PRODLsym, 0);
        c << i18_opWF(r.opcode, x, 0, 1, 0);
        if (r.use == Use::Old) c << i18_opWF(MOVF, PRODLsym, 0, 0, 0);
    }
    if (r.use == Use::Slot) o.offset = r.atZero ? 0 : k0.offset;
    o.ilist = c.head();
}

}  // namespace

void registerTradArith8Actions() {
    bindOwnTable(kWSlot, wAgainstSlot);
    bindOwnTable(kIdentity, identity);
    bindOwnTable(kOneOp, oneOp);
    bindOwnTable(kDivPow2, divPow2);
    bindOwnTable(kLibDiv, libDiv);
    bindOwnRules(2, {{887, 887}, {897, 897}}, modByOne);
    bindOwnTable(kSteps, step);
}

}  // namespace sel::act
