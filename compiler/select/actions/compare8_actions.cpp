// Code of the 8-bit compares: ordered compares (signed and unsigned less-
// than and greater-than), equality and tests against zero. Each leaves its
// answer in the carry or zero flag for a consumer of the branch classes; the
// only branches emitted here are short literal ones inside the signed forms.
//
// The ordered compares rest on SUBWF M,W with S in W: it computes M - S and
// leaves C = 1 exactly when M >= S unsigned. With M = L, S = R for less-than
// and M = R, S = L for greater-than, C = 0 exactly when the compare holds.
// Signed operands of the same sign compare the same way; when the signs
// differ the compare holds exactly when S is not negative, so C becomes the
// sign bit of S and the subtraction is skipped.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-conditional8.grm";

enum class Op { LtS, LtU, GtS, GtU, Eq, Test };

// Where an operand lives. `Zero` and `One` are byte-constant leaves of the
// pattern (no kid); `None` is the missing right operand of a test.
enum class Opd { Access, Banked, Stack, W, Fsr0, Tblptr, Marg, Gcnst, Zero, One, None };

// The answer's class; only the zero-constant forms differ by it.
enum class Res { Carry, NoCarry, Zero, NonZero };

struct Compare8 {
    int rule;
    Op op;
    Opd left, right;
    Res result;
};

constexpr Compare8 kCompares[] = {
    {1540, Op::LtS, Opd::Banked, Opd::Zero, Res::Carry},
    {1541, Op::LtS, Opd::Access, Opd::Zero, Res::Carry},
    {1542, Op::LtS, Opd::Access, Opd::W, Res::NoCarry},
    {1543, Op::LtS, Opd::Banked, Opd::W, Res::NoCarry},
    {1544, Op::LtS, Opd::Banked, Opd::Zero, Res::NonZero},
    {1545, Op::LtS, Opd::Stack, Opd::Zero, Res::Carry},
    {1546, Op::LtS, Opd::Zero, Opd::Stack, Res::NoCarry},
    {1547, Op::LtS, Opd::Stack, Opd::Marg, Res::NoCarry},
    {1548, Op::LtS, Opd::Marg, Opd::Stack, Res::NoCarry},
    {1549, Op::LtS, Opd::Stack, Opd::Fsr0, Res::NoCarry},
    {1550, Op::LtS, Opd::Fsr0, Opd::Stack, Res::NoCarry},
    {1551, Op::LtS, Opd::Stack, Opd::Tblptr, Res::NoCarry},
    {1552, Op::LtS, Opd::Tblptr, Opd::Stack, Res::NoCarry},
    {1553, Op::LtS, Opd::Stack, Opd::W, Res::NoCarry},
    {1554, Op::LtS, Opd::W, Opd::Stack, Res::NoCarry},
    {1555, Op::LtS, Opd::Stack, Opd::Stack, Res::NoCarry},
    {1556, Op::LtS, Opd::Stack, Opd::Access, Res::NoCarry},
    {1557, Op::LtS, Opd::Access, Opd::Stack, Res::NoCarry},
    {1558, Op::LtS, Opd::Stack, Opd::Access, Res::NoCarry},
    {1559, Op::LtS, Opd::Access, Opd::Stack, Res::NoCarry},
    {1560, Op::LtS, Opd::Stack, Opd::Banked, Res::NoCarry},
    {1561, Op::LtS, Opd::Banked, Opd::Stack, Res::NoCarry},
    {1562, Op::LtS, Opd::Stack, Opd::Gcnst, Res::NoCarry},
    {1563, Op::LtS, Opd::Gcnst, Opd::Stack, Res::NoCarry},
    {1564, Op::LtU, Opd::Access, Opd::W, Res::NoCarry},
    {1565, Op::LtU, Opd::Banked, Opd::W, Res::NoCarry},
    {1566, Op::LtU, Opd::Stack, Opd::Stack, Res::NoCarry},
    {1567, Op::LtU, Opd::Stack, Opd::W, Res::NoCarry},
    {1568, Op::LtU, Opd::W, Opd::Stack, Res::NoCarry},
    {1569, Op::LtU, Opd::Stack, Opd::Marg, Res::NoCarry},
    {1570, Op::LtU, Opd::Marg, Opd::Stack, Res::NoCarry},
    {1571, Op::LtU, Opd::Stack, Opd::Fsr0, Res::NoCarry},
    {1572, Op::LtU, Opd::Fsr0, Opd::Stack, Res::NoCarry},
    {1573, Op::LtU, Opd::Stack, Opd::Tblptr, Res::NoCarry},
    {1574, Op::LtU, Opd::Tblptr, Opd::Stack, Res::NoCarry},
    {1575, Op::LtU, Opd::Stack, Opd::Access, Res::NoCarry},
    {1576, Op::LtU, Opd::Access, Opd::Stack, Res::NoCarry},
    {1577, Op::LtU, Opd::Stack, Opd::Access, Res::NoCarry},
    {1578, Op::LtU, Opd::Access, Opd::Stack, Res::NoCarry},
    {1579, Op::LtU, Opd::Stack, Opd::Banked, Res::NoCarry},
    {1580, Op::LtU, Opd::Banked, Opd::Stack, Res::NoCarry},
    {1581, Op::LtU, Opd::Stack, Opd::Gcnst, Res::NoCarry},
    {1582, Op::LtU, Opd::Gcnst, Opd::Stack, Res::NoCarry},
    {1583, Op::LtU, Opd::Stack, Opd::Zero, Res::Carry},
    {1584, Op::LtU, Opd::Zero, Opd::Stack, Res::NonZero},
    {1585, Op::GtS, Opd::Access, Opd::W, Res::NoCarry},
    {1586, Op::GtS, Opd::Banked, Opd::W, Res::NoCarry},
    {1587, Op::GtS, Opd::Stack, Opd::Stack, Res::NoCarry},
    {1588, Op::GtS, Opd::Stack, Opd::Marg, Res::NoCarry},
    {1589, Op::GtS, Opd::Marg, Opd::Stack, Res::NoCarry},
    {1590, Op::GtS, Opd::Stack, Opd::Fsr0, Res::NoCarry},
    {1591, Op::GtS, Opd::Fsr0, Opd::Stack, Res::NoCarry},
    {1592, Op::GtS, Opd::Stack, Opd::Tblptr, Res::NoCarry},
    {1593, Op::GtS, Opd::Tblptr, Opd::Stack, Res::NoCarry},
    {1594, Op::GtS, Opd::Stack, Opd::W, Res::NoCarry},
    {1595, Op::GtS, Opd::W, Opd::Stack, Res::NoCarry},
    {1596, Op::GtS, Opd::Stack, Opd::Access, Res::NoCarry},
    {1597, Op::GtS, Opd::Access, Opd::Stack, Res::NoCarry},
    {1598, Op::GtS, Opd::Stack, Opd::Access, Res::NoCarry},
    {1599, Op::GtS, Opd::Access, Opd::Stack, Res::NoCarry},
    {1600, Op::GtS, Opd::Stack, Opd::Banked, Res::NoCarry},
    {1601, Op::GtS, Opd::Banked, Opd::Stack, Res::NoCarry},
    {1602, Op::GtS, Opd::Stack, Opd::Zero, Res::NoCarry},
    {1603, Op::GtS, Opd::Zero, Opd::Stack, Res::Carry},
    {1604, Op::GtS, Opd::Stack, Opd::Gcnst, Res::NoCarry},
    {1605, Op::GtS, Opd::Gcnst, Opd::Stack, Res::NoCarry},
    {1606, Op::GtU, Opd::Access, Opd::W, Res::NoCarry},
    {1607, Op::GtU, Opd::Banked, Opd::W, Res::NoCarry},
    {1608, Op::GtU, Opd::W, Opd::Gcnst, Res::NoCarry},
    {1609, Op::GtU, Opd::Stack, Opd::Stack, Res::NoCarry},
    {1610, Op::GtU, Opd::Stack, Opd::Marg, Res::NoCarry},
    {1611, Op::GtU, Opd::Marg, Opd::Stack, Res::NoCarry},
    {1612, Op::GtU, Opd::Stack, Opd::Fsr0, Res::NoCarry},
    {1613, Op::GtU, Opd::Fsr0, Opd::Stack, Res::NoCarry},
    {1614, Op::GtU, Opd::Stack, Opd::Tblptr, Res::NoCarry},
    {1615, Op::GtU, Opd::Tblptr, Opd::Stack, Res::NoCarry},
    {1616, Op::GtU, Opd::Stack, Opd::W, Res::NoCarry},
    {1617, Op::GtU, Opd::W, Opd::Stack, Res::NoCarry},
    {1618, Op::GtU, Opd::Stack, Opd::Access, Res::NoCarry},
    {1619, Op::GtU, Opd::Access, Opd::Stack, Res::NoCarry},
    {1620, Op::GtU, Opd::Stack, Opd::Access, Res::NoCarry},
    {1621, Op::GtU, Opd::Access, Opd::Stack, Res::NoCarry},
    {1622, Op::GtU, Opd::Stack, Opd::Banked, Res::NoCarry},
    {1623, Op::GtU, Opd::Banked, Opd::Stack, Res::NoCarry},
    {1624, Op::GtU, Opd::Stack, Opd::Gcnst, Res::NoCarry},
    {1625, Op::GtU, Opd::Gcnst, Opd::Stack, Res::NoCarry},
    {1626, Op::GtU, Opd::Stack, Opd::Zero, Res::NonZero},
    {1627, Op::GtU, Opd::Zero, Opd::Stack, Res::Carry},
    {1628, Op::Eq, Opd::Access, Opd::W, Res::Zero},
    {1629, Op::Eq, Opd::Banked, Opd::W, Res::Zero},
    {1630, Op::Eq, Opd::Stack, Opd::W, Res::Zero},
    {1631, Op::Eq, Opd::W, Opd::Stack, Res::Zero},
    {1632, Op::Eq, Opd::W, Opd::Access, Res::Zero},
    {1633, Op::Eq, Opd::W, Opd::Banked, Res::Zero},
    {1634, Op::Eq, Opd::W, Opd::Gcnst, Res::Zero},
    {1635, Op::Eq, Opd::Fsr0, Opd::One, Res::Zero},
    {1636, Op::Eq, Opd::One, Opd::Fsr0, Res::Zero},
    {1637, Op::Eq, Opd::Access, Opd::One, Res::Zero},
    {1638, Op::Eq, Opd::One, Opd::Access, Res::Zero},
    {1639, Op::Eq, Opd::Banked, Opd::One, Res::Zero},
    {1640, Op::Eq, Opd::One, Opd::Banked, Res::Zero},
    {1641, Op::Eq, Opd::Stack, Opd::One, Res::Zero},
    {1642, Op::Eq, Opd::One, Opd::Stack, Res::Zero},
    {1643, Op::Test, Opd::W, Opd::None, Res::NonZero},
    {1644, Op::Test, Opd::Access, Opd::None, Res::NonZero},
    {1645, Op::Test, Opd::Banked, Opd::None, Res::NonZero},
    {1646, Op::Test, Opd::Stack, Opd::None, Res::NonZero},
};
constexpr int kFirst = 1540;
static_assert(sizeof kCompares / sizeof kCompares[0] == 1646 - kFirst + 1);

bool isLeaf(Opd o) { return o == Opd::Zero || o == Opd::One || o == Opd::None; }
// Operands whose value is set up by code that must run right before the
// use (a pointer register, W, the argument stack): their list goes last.
bool setUpLate(Opd o) { return o == Opd::W || o == Opd::Marg || o == Opd::Fsr0 || o == Opd::Tblptr; }

// One operand as the rule's code reads it: a file register (symbol and
// offset) or a software-stack slot; a constant keeps its kid's frame.
struct Operand {
    Opd cls = Opd::None;
    symbol* sym = nullptr;
    int32_t offset = 0;
    const Frame* frame = nullptr;

    bool stack() const { return cls == Opd::Stack; }
};

Operand operandOf(Opd cls, const Frame* f) {
    Operand o{cls, nullptr, 0, f};
    switch (cls) {
        case Opd::Access:
        case Opd::Banked: o.sym = f->sym; o.offset = f->offset; break;
        case Opd::Stack: o.offset = f->offset & 0xFF; break;
        // W is parked in the free byte on top of the software stack before
        // it is read as a file; a consumed argument is read there too.
        case Opd::W:
        case Opd::Marg: o.sym = INDF1sym; break;
        case Opd::Fsr0: o.sym = INDF0sym; break;
        case Opd::Tblptr: o.sym = TABLATsym; break;
        default: break;
    }
    return o;
}

Operand wreg() { return Operand{Opd::Access, WREGsym, 0, nullptr}; }

using LiteralBranch = ocode* (*)(int32_t, int32_t, const char*);

class Emitter {
public:
    explicit Emitter(const pcodell_t* p, ocode* start) : p_(p), c_(p, start) {}
    ocode* head() const { return c_.head(); }
    // opcode X,W
    Emitter& toW(int32_t opcode, const Operand& x) {
        c_ << (x.stack() ? i18_opWF_idx(opcode, x.offset, 0) : i18_opWF(opcode, x.sym, x.offset, 0, 0));
        return *this;
    }
    Emitter& park() {
        c_ << i18_MOVWF(INDF1sym, 0, 0);
        return *this;
    }
    Emitter& carry(bool set) {
        c_ << (set ? i18_BSF(STATUSsym, 0, 0) : i18_BCF(STATUSsym, 0, 0));
        return *this;
    }
    // A literal branch that, when taken, skips the next two instructions
    // (its displacement of 3 counts the branch itself).
    Emitter& skip(LiteralBranch branch) {
        c_ << branch(3, p_->line, p_->file);
        return *this;
    }
    Emitter& loadConst(const Frame& k) {
        c_ << o18LoadLiteralW(k.gcnst.type, static_cast<uint32_t>(k.gcnst.value), k.gcnst.sym, k.gcnst.offset,
                              p_->line, p_->file);
        return *this;
    }
    Emitter& subFromConst(const Frame& k) {
        c_ << o18SubLiteralW(k.gcnst.type, static_cast<uint32_t>(k.gcnst.value), k.gcnst.sym, k.gcnst.offset,
                             p_->line, p_->file);
        return *this;
    }
    Emitter& literal(inst* ins) {
        c_ << ins;
        return *this;
    }
    Emitter& banksel(const Operand& x) {
        c_ << o18Banksel(x.sym, x.offset, p_->line, p_->file);
        return *this;
    }
    Emitter& subfsr() {
        c_ << i18_SUBFSR(1, 1);
        return *this;
    }
    Emitter& tblrd() {
        c_ << i18_TBLRD();
        return *this;
    }

private:
    const pcodell_t* p_;
    Code c_;
};

bool constNegative(const Frame& k) { return (constByte(k, 0) & 0x80) != 0; }

// Signed S against M where one of them is a general constant. An integer's
// sign is known now, so the sign test of the constant becomes a fixed
// choice; an address's low byte is known only to the linker, so its sign is
// tested at run time.
void signedWithConstant(Emitter& e, const Operand& s, const Operand& m) {
    if (s.cls == Opd::Gcnst) {
        const Frame& k = *s.frame;
        if (k.gcnst.type == RELOC_CONST) {
            e.loadConst(k).toW(RLCF, wreg()).loadConst(k).toW(XORWF, m).skip(objBNLiteral);
        } else {
            // Signs differ: C keeps the constant's sign, the subtraction is skipped.
            bool negative = constNegative(k);
            e.carry(negative).toW(MOVF, m).skip(negative ? objBNNLiteral : objBNLiteral);
        }
        e.loadConst(k).toW(SUBWF, m);
    } else {
        const Frame& k = *m.frame;
        e.toW(RLCF, s);
        if (k.gcnst.type == RELOC_CONST)
            e.loadConst(k).toW(XORWF, s).skip(objBNLiteral);
        else
            e.skip(constNegative(k) ? objBNCLiteral : objBCLiteral);
        e.toW(MOVF, s).subFromConst(k);
    }
}

// Reads the byte-constant leaf of the rule and stops on another value than
// the one the rule is for.
void checkLeaf(const pcodell_t* p, int rule, bool leftLeaf, uint8_t want) {
    const pcodell_t* leaf = leftLeaf ? LEFT_CHILD(p) : RIGHT_CHILD(p);
    const bool ok = static_cast<uint8_t>(leaf->data.expr.cnst.value.value.int8) == want;
    if (leftLeaf)
        ruleCheck(ok, want ? "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 1"
                           : "LEFT_CHILD(p)->data.expr.cnst.value.value.int8 == 0",
                  kPart, rule);
    else
        ruleCheck(ok, want ? "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 1"
                           : "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0",
                  kPart, rule);
}

void compare8(pcodell_t* p, int rule) {
    const Compare8& row = kCompares[rule - kFirst];

    // Kids are the non-leaf operands, left to right.
    int next = 0;
    const Frame* lf = isLeaf(row.left) ? nullptr : &kid(next++);
    const Frame* rf = isLeaf(row.right) ? nullptr : &kid(next++);
    const Operand l = operandOf(row.left, lf);
    const Operand r = operandOf(row.right, rf);

    if (row.left == Opd::Zero || row.left == Opd::One) checkLeaf(p, rule, true, row.left == Opd::One);
    if (row.right == Opd::Zero || row.right == Opd::One) checkLeaf(p, rule, false, row.right == Opd::One);
    if (row.left == Opd::Gcnst) ruleCheck(lf->gcnst.type != FLOAT_CONST, "L_GCNST.type != FLOAT_CONST", kPart, rule);
    if (row.right == Opd::Gcnst) ruleCheck(rf->gcnst.type != FLOAT_CONST, "R_GCNST.type != FLOAT_CONST", kPart, rule);

    ocode* lists = nullptr;
    if (next == 2 && setUpLate(row.left))
        lists = objAppend(kid(1).ilist, kid(0).ilist);
    else
        for (int i = 0; i < next; ++i) lists = objAppend(lists, kid(i).ilist);
    Emitter e(p, lists);

    // The set-up of an operand runs once, before the compare; only a signed
    // less-than that reads its left operand first waits with the table read
    // until the sign of the right operand is in C.
    const bool lt = row.op == Op::LtS || row.op == Op::LtU;
    const bool isSigned = row.op == Op::LtS || row.op == Op::GtS;
    const bool leftReadFirst = row.op == Op::LtS && setUpLate(row.left);
    for (const Operand* x : {&l, &r}) {
        if (x->cls == Opd::Marg) e.subfsr();
        if (x->cls == Opd::Banked) e.banksel(*x);
        if (x->cls == Opd::Tblptr && !leftReadFirst) e.tblrd();
    }

    if (row.op == Op::Test) {
        if (l.cls == Opd::W)
            e.literal(i18_IORLW(0));
        else
            e.toW(MOVF, l);
        own().ilist = e.head();
        return;
    }
    if (row.op == Op::Eq) {
        const Operand& x = l.cls == Opd::W || l.cls == Opd::One ? r : l;
        if (l.cls == Opd::One || r.cls == Opd::One)
            e.toW(DECF, x);
        else if (x.cls == Opd::Gcnst)
            e.subFromConst(*x.frame);
        else
            e.toW(SUBWF, x);
        own().ilist = e.head();
        return;
    }

    const Operand& s = lt ? r : l;  // subtracted
    const Operand& m = lt ? l : r;  // subtracted from
    if (s.cls == Opd::Zero) {
        // M < 0: never true unsigned; the sign bit signed.
        if (!isSigned)
            e.carry(false);
        else if (row.result == Res::NonZero)
            e.literal(i18_MOVLW(0x80)).toW(ANDWF, m);
        else
            e.toW(RLCF, m);
    } else if (m.cls == Opd::Zero) {
        // 0 < S: S is not zero unsigned; signed, a negative S keeps C set
        // from its sign and 0 - S borrows exactly for a positive one.
        if (!isSigned)
            e.toW(MOVF, s);
        else
            e.toW(RLCF, s).skip(objBCLiteral).toW(MOVF, s).literal(i18_SUBLW(0));
    } else if (!isSigned) {
        if (s.cls == Opd::W && m.cls == Opd::Gcnst)
            e.subFromConst(*m.frame);
        else if (s.cls == Opd::W)
            e.toW(SUBWF, m);
        else if (m.cls == Opd::W)
            e.carry(true).toW(SUBFWB, s);
        else if (s.cls == Opd::Gcnst)
            e.loadConst(*s.frame).toW(SUBWF, m);
        else if (m.cls == Opd::Gcnst)
            e.toW(MOVF, s).subFromConst(*m.frame);
        else
            e.toW(MOVF, s).toW(SUBWF, m);
    } else if (s.cls == Opd::Gcnst || m.cls == Opd::Gcnst) {
        signedWithConstant(e, s, m);
    } else if (s.cls == Opd::W || m.cls == Opd::W) {
        // W goes to the free stack byte; the other operand is xored with it.
        const Operand& other = l.cls == Opd::W ? r : l;
        e.park().toW(XORWF, other).skip(objBNNLiteral).toW(RLCF, s).skip(objBranchLiteral).toW(MOVF, s).toW(SUBWF, m);
    } else {
        const Operand& first = leftReadFirst ? l : r;
        const Operand& second = leftReadFirst ? r : l;
        e.toW(RLCF, s);
        if (leftReadFirst && l.cls == Opd::Tblptr) e.tblrd();
        e.toW(MOVF, first).toW(XORWF, second).skip(objBNLiteral).toW(MOVF, s).toW(SUBWF, m);
    }
    own().ilist = e.head();
}

}  // namespace

void registerCompare8Actions() { bindRules(2, {{1540, 1646}}, compare8); }

}  // namespace act
}  // namespace sel
