// Code of the byte arithmetic: add, and, or, xor and subtract of a byte with
// W, with another byte or with a constant, and the increments and
// decrements of a byte in RAM or in program memory.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic8.grm";

// Where a byte operand lives.
enum class Cls { W, Access, Banked, Stack, Fsr0, Tblptr, Icnst, Never };

// A file-register operand once it can be named by one instruction: the
// bank is selected, or a program-memory byte has been read into TABLAT.
struct Reach {
    symbol* sym;
    int32_t off;
    bool stack;
    int32_t access;  // 1 for a banked operand
};

// Emits what makes the operand reachable (BANKSEL, TBLRD*) and names it.
Reach reach(Code& c, Cls cls, const Frame& k) {
    switch (cls) {
        case Cls::Access: return {k.sym, k.offset, false, 0};
        case Cls::Banked:
            c << o18Banksel(k.sym, k.offset, c.line(), c.file());
            return {k.sym, k.offset, false, 1};
        case Cls::Stack: return {nullptr, k.offset, true, 0};
        case Cls::Fsr0: return {INDF0sym, 0, false, 0};
        case Cls::Tblptr:
            c << i18_TBLRD();
            return {TABLATsym, 0, false, 0};
        default: break;
    }
    ruleFailed("operand in a file register", kPart, 0);
}

inst* fileOp(int32_t op, const Reach& r, int32_t dest) {
    return r.stack ? i18_opWF_idx(op, r.off, dest) : i18_opWF(op, r.sym, r.off, dest, r.access);
}

// The operand is the result: hand on where it is.
void passOn(Cls cls, const Frame& k, Frame& o) {
    if (cls == Cls::Stack) {
        o.offset = k.offset;
    } else if (cls != Cls::Fsr0 && cls != Cls::Tblptr) {
        o.sym = k.sym;
        o.offset = k.offset;
    }
}

// ---- Add, and, or, xor and subtract ----

enum class Form {
    KeepFlag,   // the kid's last instruction already set Z
    Cop,        // W op operand, by the node's operator kind
    Sub,        // W - operand or operand - W by the side of W
    Known,      // the result is a constant whatever the operand
    PassOn,     // the operand is the result, no code
    OneOp,      // one instruction on the operand with the result in W
    OneOpNeg,   // the same, then W negated
};

struct Arith8 {
    int rule;
    Form form;
    Cls cls;
    int wLeaf;       // Cop, Sub: the leaf that brings W
    int32_t opcode;  // OneOp: COMF, INCF or DECF; Known: the value
};

constexpr Arith8 A(int rule, Form f, Cls c, int w = 0, int32_t op = 0) { return {rule, f, c, w, op}; }
// A pair of rules with the constant on the right, then on the left.
#define PAIR(rule, f, c, op) A(rule, f, c, 0, op), A(rule + 1, f, c, 0, op)
// The six operand places of the constant forms, two rules each.
#define SIX(first, f, op)                                                                               \
    PAIR(first, f, Cls::Access, op), PAIR(first + 2, f, Cls::Access, op),                              \
        PAIR(first + 4, f, Cls::Banked, op), PAIR(first + 6, f, Cls::Stack, op),                      \
        PAIR(first + 8, f, Cls::Fsr0, op), PAIR(first + 10, f, Cls::Tblptr, op)

constexpr Arith8 kArith8[] = {
    A(465, Form::KeepFlag, Cls::W), A(466, Form::KeepFlag, Cls::W),
    A(467, Form::Cop, Cls::Access, 0), A(468, Form::Cop, Cls::Access, 1),
    A(469, Form::Cop, Cls::Banked, 0), A(470, Form::Cop, Cls::Banked, 1),
    A(471, Form::Cop, Cls::Stack, 0), A(472, Form::Cop, Cls::Stack, 1),
    A(473, Form::Cop, Cls::Icnst, 0), A(474, Form::Cop, Cls::Icnst, 1),
    // x & 0, then x & 0xFF
    PAIR(475, Form::Known, Cls::Never, 0),
    SIX(477, Form::PassOn, 0),
    // x | 0xFF, then x | 0
    PAIR(489, Form::Known, Cls::Never, 0xFF),
    PAIR(491, Form::PassOn, Cls::W, 0), PAIR(493, Form::PassOn, Cls::Banked, 0),
    PAIR(495, Form::PassOn, Cls::Banked, 0), PAIR(497, Form::PassOn, Cls::Stack, 0),
    PAIR(499, Form::PassOn, Cls::Fsr0, 0), PAIR(501, Form::PassOn, Cls::Tblptr, 0),
    // x ^ 0xFF, x ^ 0
    SIX(503, Form::OneOp, COMF),
    SIX(515, Form::PassOn, 0),
    // x + 1, x + 0xFF, x + 0
    SIX(527, Form::OneOp, INCF),
    SIX(539, Form::OneOp, DECF),
    SIX(551, Form::PassOn, 0),
    // subtraction with W
    A(563, Form::Sub, Cls::Access, 0), A(564, Form::Sub, Cls::Access, 1),
    A(565, Form::Sub, Cls::Banked, 0), A(566, Form::Sub, Cls::Banked, 1),
    A(567, Form::Sub, Cls::Stack, 0), A(568, Form::Sub, Cls::Stack, 1),
    A(569, Form::Sub, Cls::Icnst, 0),
    // x - 1
    A(570, Form::OneOp, Cls::Access, 0, DECF), A(571, Form::OneOp, Cls::Access, 0, DECF),
    A(572, Form::OneOp, Cls::Banked, 0, DECF), A(573, Form::OneOp, Cls::Stack, 0, DECF),
    A(574, Form::OneOp, Cls::Fsr0, 0, DECF), A(575, Form::OneOp, Cls::Tblptr, 0, DECF),
    // x - 0xFF, then 0xFF - x
    A(576, Form::OneOp, Cls::Access, 0, INCF), A(577, Form::OneOpNeg, Cls::Access, 0, INCF),
    A(578, Form::OneOp, Cls::Access, 0, INCF), A(579, Form::OneOpNeg, Cls::Access, 0, INCF),
    A(580, Form::OneOp, Cls::Banked, 0, INCF), A(581, Form::OneOpNeg, Cls::Banked, 0, INCF),
    A(582, Form::OneOp, Cls::Stack, 0, INCF), A(583, Form::OneOpNeg, Cls::Stack, 0, INCF),
    A(584, Form::OneOp, Cls::Fsr0, 0, INCF), A(585, Form::OneOpNeg, Cls::Fsr0, 0, INCF),
    A(586, Form::OneOp, Cls::Tblptr, 0, INCF), A(587, Form::OneOpNeg, Cls::Tblptr, 0, INCF),
    // x - 0
    A(588, Form::PassOn, Cls::Access), A(589, Form::PassOn, Cls::Access), A(590, Form::PassOn, Cls::Banked),
    A(591, Form::PassOn, Cls::Stack), A(592, Form::PassOn, Cls::Fsr0), A(593, Form::PassOn, Cls::Tblptr),
};
#undef SIX
#undef PAIR
constexpr int kFirstArith = 465;
constexpr int kLastArith = 593;
static_assert(sizeof kArith8 / sizeof kArith8[0] == kLastArith - kFirstArith + 1);
constexpr bool rulesInOrder() {
    for (int i = 0; i <= kLastArith - kFirstArith; ++i)
        if (kArith8[i].rule != kFirstArith + i) return false;
    return true;
}
static_assert(rulesInOrder());

void arith8(pcodell_t* p, int rule) {
    const Arith8& a = kArith8[rule - kFirstArith];
    Frame& o = own();
    const Frame& k0 = kid(0);
    if (a.form == Form::KeepFlag) {
        o = k0;
        return;
    }
    if (rule == 577)
        ruleCheck(static_cast<uint8_t>(LEFT_CHILD(p)->data.expr.cnst.value.value.int8) == 0xff,
                  "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 0xff", kPart, rule);

    Code c(p);
    switch (a.form) {
        case Form::Cop:
        case Form::Sub: {
            // The operand's code first, so that W is loaded last.
            const Frame& k = kid(1 - a.wLeaf);
            c.add(k.ilist).add(kid(a.wLeaf).ilist);
            if (a.cls == Cls::Icnst) {
                const uint8_t v = static_cast<uint8_t>(k.icnst);
                c << (a.form == Form::Cop ? o18copLW(p->data.expr.cop, v, p->line, p->file)
                                          : objInst(i18_ADDLW(static_cast<uint8_t>(-v)), p->line, p->file));
                break;
            }
            Reach r = reach(c, a.cls, k);
            if (a.form == Form::Cop) {
                c << (r.stack ? o18copWF_idx(p->data.expr.cop, r.off, 0, p->line, p->file)
                              : o18copWF(p->data.expr.cop, r.sym, r.off, 0, r.access, p->line, p->file));
            } else if (a.wLeaf == 0) {
                // W - f: SUBFWB also subtracts the borrow (carry clear), so set
                // the carry first.
                c << i18_BSF(STATUSsym, 0, 0) << fileOp(SUBFWB, r, 0);
            } else {
                c << fileOp(SUBWF, r, 0);
            }
            break;
        }
        case Form::Known:
            c.add(k0.ilist);
            o.icnst = a.opcode;
            break;
        case Form::PassOn:
            c.add(k0.ilist);
            passOn(a.cls, k0, o);
            break;
        case Form::OneOp:
        case Form::OneOpNeg: {
            c.add(k0.ilist);
            Reach r = reach(c, a.cls, k0);
            c << fileOp(a.opcode, r, 0);
            if (a.form == Form::OneOpNeg) c << i18_NEGF(WREGsym, 0);
            break;
        }
        case Form::KeepFlag: break;
    }
    o.ilist = c.head();
}

// ---- Increments and decrements ----

enum class Use { Stmt, Old, New };

struct Step8 {
    int rule;
    int32_t opcode;  // INCF or DECF
    Cls cls;
    Use use;
};

constexpr Step8 kSteps[] = {
    {717, INCF, Cls::Access, Use::Stmt}, {718, INCF, Cls::Access, Use::Old},
    {719, INCF, Cls::Banked, Use::Stmt}, {720, INCF, Cls::Banked, Use::Old},
    {721, INCF, Cls::Stack, Use::Stmt},  {722, INCF, Cls::Stack, Use::Old},
    {723, INCF, Cls::Fsr0, Use::Stmt},   {724, INCF, Cls::Fsr0, Use::Old},
    {725, INCF, Cls::Tblptr, Use::Stmt}, {726, INCF, Cls::Tblptr, Use::Old},
    {727, DECF, Cls::Access, Use::Stmt}, {728, DECF, Cls::Access, Use::Old},
    {729, DECF, Cls::Banked, Use::Stmt}, {730, DECF, Cls::Banked, Use::Old},
    {731, DECF, Cls::Stack, Use::Stmt},  {732, DECF, Cls::Stack, Use::Old},
    {733, DECF, Cls::Fsr0, Use::Stmt},   {734, DECF, Cls::Fsr0, Use::Old},
    {735, DECF, Cls::Tblptr, Use::Stmt}, {736, DECF, Cls::Tblptr, Use::Old},
    {737, INCF, Cls::Access, Use::Stmt}, {738, INCF, Cls::Access, Use::New},
    {739, INCF, Cls::Banked, Use::Stmt}, {740, INCF, Cls::Banked, Use::New},
    {741, INCF, Cls::Stack, Use::Stmt},  {742, INCF, Cls::Stack, Use::New},
    {743, INCF, Cls::Fsr0, Use::Stmt},   {744, INCF, Cls::Fsr0, Use::New},
    {745, INCF, Cls::Tblptr, Use::Stmt}, {746, INCF, Cls::Tblptr, Use::New},
    {747, DECF, Cls::Access, Use::Stmt}, {748, DECF, Cls::Access, Use::New},
    {749, DECF, Cls::Banked, Use::Stmt}, {750, DECF, Cls::Banked, Use::New},
    {751, DECF, Cls::Stack, Use::Stmt},  {752, DECF, Cls::Stack, Use::New},
    {753, DECF, Cls::Fsr0, Use::Stmt},   {754, DECF, Cls::Fsr0, Use::New},
    {755, DECF, Cls::Tblptr, Use::Stmt}, {756, DECF, Cls::Tblptr, Use::New},
};
constexpr int kFirstStep = 717;
static_assert(sizeof kSteps / sizeof kSteps[0] == 756 - kFirstStep + 1);

void step8(pcodell_t* p, int rule) {
    const Step8& s = kSteps[rule - kFirstStep];
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    Reach r = reach(c, s.cls, k0);
    if (s.use == Use::Old) c << fileOp(MOVF, r, 0);
    c << fileOp(s.opcode, r, 1);
    // A program-memory byte goes back to the address it came from.
    if (s.cls == Cls::Tblptr) c << i18_TBLWT();
    if (s.use == Use::New) passOn(s.cls, k0, o);
    o.ilist = c.head();
}

}  // namespace

void registerArith8Actions() {
    bindRules(2, {{kFirstArith, kLastArith}}, arith8);
    bindRules(2, {{kFirstStep, 756}}, step8);
}

}  // namespace act
}  // namespace sel
