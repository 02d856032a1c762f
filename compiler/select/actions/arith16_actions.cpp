// Code of the 16-bit add, and, or and xor whose result goes into a two-byte
// RAM destination (access or banked). The low byte is combined first, then
// the high byte; for add the high byte takes the low byte's carry through
// ADDWFC, so nothing between the two may touch the carry flag.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic16";

// Where a 16-bit operand lives.
enum class Cls {
    Access,  // v16ram8, s16ram8: access RAM
    Banked,  // v16ram16: banked RAM
    Stack,   // v16stk_i: [k], [k+1]
    Fsr0,    // rv16fsr0: the bytes at FSR0
    Tbl,     // rv16tblptr: the program-memory bytes at TBLPTR
    Gcnst,   // a general constant
    Marg,    // marg16: the two bytes just below FSR1
    Own,     // already computed into the destination
    None,
};

enum class Shape {
    F16,        // the back end's two-operand builder, operand A and B
    Gconst,     // the back end's constant builder, constant A, operand B
    Bytes,      // W loaded from A, combined with B, byte by byte
    IncStack,   // add 1 to a stack operand
    IncInPlace, // add 1 to the destination itself
    Nothing,    // and with 0xFFFF of the destination itself
};

// How the destination's bank is selected in the Bytes shape.
enum class Bank {
    None,     // access destination, access or stack operands
    Own,      // once, before everything
    Operand,  // once, the banked RAM operand B (access destination)
    Each,     // before every use of the banked operand and of the destination
};

struct Arith16 {
    int rule;
    bool dstBanked;
    Shape shape;
    int a;  // the leaf of operand A (-1: none)
    Cls aCls;
    int b;  // the leaf of operand B
    Cls bCls;
    bool k1First;
    Bank bank = Bank::None;
    bool inPlace = false;  // Bytes: B has the destination's storage class
};

constexpr bool R8 = false;
constexpr bool R16 = true;
constexpr Cls Ac = Cls::Access, Bk = Cls::Banked, St = Cls::Stack, F0 = Cls::Fsr0, Tb = Cls::Tbl, Gc = Cls::Gcnst,
              Mg = Cls::Marg, Ow = Cls::Own, No = Cls::None;

constexpr Arith16 kArith16[] = {
    // Two RAM operands.
    {757, R16, Shape::F16, 0, Bk, 1, Bk, false},
    {758, R16, Shape::F16, 0, Ac, 1, Bk, false},
    {759, R16, Shape::F16, 0, Bk, 1, Ac, false},
    {760, R16, Shape::F16, 0, Ac, 1, Ac, false},
    {761, R8, Shape::F16, 0, Bk, 1, Bk, false},
    {762, R8, Shape::F16, 0, Ac, 1, Bk, false},
    {763, R8, Shape::F16, 0, Bk, 1, Ac, false},
    {764, R8, Shape::F16, 0, Ac, 1, Ac, false},
    {765, R16, Shape::F16, 0, Bk, 1, Ac, false},
    {766, R16, Shape::F16, 0, Ac, 1, Ac, false},
    {767, R8, Shape::F16, 0, Bk, 1, Ac, false},
    {768, R8, Shape::F16, 0, Ac, 1, Ac, false},
    {769, R16, Shape::F16, 0, Ac, 1, Bk, true},
    {770, R16, Shape::F16, 0, Ac, 1, Ac, true},
    {771, R8, Shape::F16, 0, Ac, 1, Bk, true},
    {772, R8, Shape::F16, 0, Ac, 1, Ac, true},
    // An operand through FSR0.
    {773, R8, Shape::F16, 0, Ac, 1, F0, false},
    {774, R8, Shape::F16, 0, Bk, 1, F0, false},
    {775, R8, Shape::Bytes, 1, F0, 0, St, false},
    {776, R16, Shape::F16, 0, Ac, 1, F0, false},
    {777, R16, Shape::F16, 0, Bk, 1, F0, false},
    {778, R16, Shape::Bytes, 1, F0, 0, St, false, Bank::Own},
    {779, R8, Shape::F16, 1, Ac, 0, F0, true},
    {780, R8, Shape::F16, 1, Bk, 0, F0, true},
    {781, R8, Shape::Bytes, 0, F0, 1, St, true},
    {782, R16, Shape::F16, 1, Ac, 0, F0, true},
    {783, R16, Shape::F16, 1, Bk, 0, F0, true},
    {784, R16, Shape::Bytes, 0, F0, 1, St, true, Bank::Own},
    // An operand through TBLPTR.
    {785, R8, Shape::Bytes, 0, Tb, 1, Ac, true},
    {786, R16, Shape::Bytes, 0, Tb, 1, Bk, true, Bank::Each},
    {787, R8, Shape::Bytes, 1, Tb, 0, Ac, false},
    {788, R8, Shape::Bytes, 1, Tb, 0, St, false},
    {789, R8, Shape::Bytes, 0, Tb, 1, St, true},
    {790, R16, Shape::Bytes, 1, Tb, 0, Bk, false, Bank::Each},
    {791, R16, Shape::Bytes, 1, Tb, 0, St, false, Bank::Own},
    {792, R16, Shape::Bytes, 0, Tb, 1, St, true, Bank::Own},
    // A stack operand with a RAM or stack operand.
    {793, R8, Shape::Bytes, 0, St, 1, Ac, true, Bank::None, true},
    {794, R8, Shape::Bytes, 1, Bk, 0, St, false, Bank::Operand},
    {795, R8, Shape::Bytes, 0, St, 1, St, false},
    {796, R8, Shape::Bytes, 0, St, 1, Ac, false, Bank::None, true},
    {797, R16, Shape::Bytes, 0, St, 1, Ac, false, Bank::Own},
    {798, R16, Shape::Bytes, 0, St, 1, Bk, true, Bank::Each, true},
    {799, R16, Shape::Bytes, 0, St, 1, St, false, Bank::Own},
    {800, R16, Shape::Bytes, 0, St, 1, Ac, false, Bank::Own},
    {801, R8, Shape::Bytes, 1, St, 0, Ac, false, Bank::None, true},
    {802, R8, Shape::Bytes, 1, St, 0, Bk, false, Bank::Operand},
    {803, R8, Shape::Bytes, 1, St, 0, Ac, true, Bank::None, true},
    {804, R16, Shape::Bytes, 1, St, 0, Ac, false, Bank::Own},
    {805, R16, Shape::Bytes, 1, St, 0, Bk, false, Bank::Each, true},
    {806, R16, Shape::Bytes, 1, St, 0, Ac, true, Bank::Own},
    // A general constant, or the constant 1.
    {887, R8, Shape::Gconst, 1, Gc, 0, Ac, true},
    {888, R8, Shape::Gconst, 1, Gc, 0, Bk, true},
    {889, R8, Shape::Bytes, 1, Gc, 0, St, true},
    {890, R8, Shape::IncStack, -1, No, 0, St, false},
    {891, R16, Shape::Gconst, 1, Gc, 0, Ac, true},
    {892, R16, Shape::Gconst, 1, Gc, 0, Bk, true},
    {893, R16, Shape::Bytes, 1, Gc, 0, St, true, Bank::Own},
    {894, R16, Shape::IncStack, -1, No, 0, St, false},
    {895, R8, Shape::Gconst, 0, Gc, 1, Ac, false},
    {898, R8, Shape::Gconst, 0, Gc, 1, Bk, false},
    {899, R8, Shape::Bytes, 0, Gc, 1, St, false},
    {900, R8, Shape::IncStack, -1, No, 0, St, false},
    {901, R16, Shape::Gconst, 0, Gc, 1, Ac, false},
    {902, R16, Shape::Gconst, 0, Gc, 1, Bk, false},
    {903, R16, Shape::Bytes, 0, Gc, 1, St, false, Bank::Own},
    {904, R16, Shape::IncStack, -1, No, 0, St, false},
    // An operand already computed into the destination.
    {905, R8, Shape::Gconst, 1, Gc, 0, Ow, true},
    {906, R16, Shape::Gconst, 1, Gc, 0, Ow, true},
    {907, R8, Shape::Nothing, -1, No, 0, Ow, false},
    {908, R16, Shape::Nothing, -1, No, 0, Ow, false},
    {909, R8, Shape::IncInPlace, -1, No, 0, Ow, false},
    {910, R16, Shape::IncInPlace, -1, No, 0, Ow, false},
    {911, R8, Shape::Gconst, 0, Gc, 1, Ow, false},
    {912, R16, Shape::Gconst, 0, Gc, 1, Ow, false},
    // A math-library argument on top of the software stack.
    {913, R8, Shape::Bytes, 1, Mg, 0, St, false},
    {914, R16, Shape::Bytes, 1, Mg, 0, St, false, Bank::Own},
    {915, R8, Shape::Bytes, 0, Mg, 1, St, true},
    {916, R16, Shape::Bytes, 0, Mg, 1, St, true, Bank::Own},
};

const Arith16& entry(int rule) {
    for (const Arith16& e : kArith16)
        if (e.rule == rule) return e;
    ruleFailed("rule has a 16-bit arithmetic entry", kPart, rule);
}

bool banked(Cls c) { return c == Cls::Banked; }

class Emitter {
public:
    Emitter(pcodell_t* p, const Arith16& e, Code& c)
        : p_(p), e_(e), c_(c), o_(own()), cop_(p->data.expr.cop), line_(p->line), file_(p->file) {}

    void run() {
        switch (e_.shape) {
            case Shape::F16: f16(); break;
            case Shape::Gconst: gconst(); break;
            case Shape::Bytes: bytes(); break;
            case Shape::IncStack: incStack(); break;
            case Shape::IncInPlace: incInPlace(); break;
            case Shape::Nothing: break;
        }
    }

private:
    void f16() {
        const Frame& a = kid(e_.a);
        const Frame& b = kid(e_.b);
        // The bytes at FSR0 are read through POSTINC0, low then high.
        symbol* bsym = e_.bCls == Cls::Fsr0 ? POSTINC0sym : b.sym;
        int32_t boff = e_.bCls == Cls::Fsr0 ? 0 : b.offset;
        c_ << o18opF16(cop_, 2, o_.sym, o_.offset, e_.dstBanked, a.sym, a.offset, banked(e_.aCls), bsym, boff,
                       banked(e_.bCls), line_, file_);
    }

    void gconst() {
        const Frame& k = kid(e_.a);
        symbol* s = o_.sym;
        int32_t off = o_.offset;
        bool sb = e_.dstBanked;
        if (e_.bCls != Cls::Own) {
            s = kid(e_.b).sym;
            off = kid(e_.b).offset;
            sb = banked(e_.bCls);
        }
        c_ << o18opGconst16(cop_, 2, o_.sym, o_.offset, e_.dstBanked, k.gcnst.type,
                            static_cast<uint32_t>(k.gcnst.value), k.gcnst.sym, k.gcnst.offset, s, off, sb, line_,
                            file_);
    }

    void banksel(symbol* s, int32_t off) { c_ << o18Banksel(s, off, line_, file_); }

    // W := byte i of operand A.
    void loadW(int i) {
        const Frame* a = e_.a >= 0 ? &kid(e_.a) : nullptr;
        switch (e_.aCls) {
            case Cls::Stack: c_ << i18_opWF_idx(MOVF, a->offset + i, 0); break;
            case Cls::Access:
            case Cls::Banked: c_ << i18_opWF(MOVF, a->sym, a->offset + i, 0, 0); break;
            case Cls::Gcnst:
                c_ << (i == 0 ? o18LoadLiteralW(a->gcnst.type, static_cast<uint32_t>(a->gcnst.value), a->gcnst.sym,
                                                a->gcnst.offset, line_, file_)
                              : o18LoadLiteralHighW(a->gcnst.type, static_cast<uint32_t>(a->gcnst.value),
                                                    a->gcnst.sym, a->gcnst.offset, line_, file_));
                break;
            case Cls::Fsr0: c_ << i18_opWF(MOVF, i == 0 ? POSTINC0sym : POSTDEC0sym, 0, 0, 0); break;
            case Cls::Tbl:
                // Against a stack operand the pointer steps back, so TBLPTR
                // ends where it started; against RAM it steps on twice.
                c_ << (i == 1 && e_.bCls == Cls::Stack ? i18_TBLRDPOSTDEC() : i18_TBLRDPOSTINC())
                   << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
                break;
            case Cls::Marg:
                // W = -2 indexes the low byte; SUBFSR leaves the flags alone.
                if (i == 0)
                    c_ << i18_MOVLW(0xFE) << i18_opWF(MOVF, PLUSW1sym, 0, 0, 0);
                else
                    c_ << i18_SUBFSR(1, 1) << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0);
                break;
            default: ruleFailed("operand loadable into W", kPart, e_.rule);
        }
    }

    void bytes() {
        const Frame& b = kid(e_.b);
        const bool same = e_.inPlace && o_.sym == b.sym && o_.offset == b.offset;
        // A destination that the operand's own pointer register names is
        // written only once both bytes have been read. It may reach a
        // banked-destination rule too, through the chain from the access
        // class, so the test is on the register alone.
        enum class Stage { None, Indf1, Prod } stage = Stage::None;
        if ((e_.aCls == Cls::Fsr0 && o_.sym == FSR0Lsym) || (e_.aCls == Cls::Tbl && o_.sym == TBLPTRLsym))
            stage = e_.bCls == Cls::Stack ? Stage::Indf1 : Stage::Prod;

        if (e_.bank == Bank::Own) banksel(o_.sym, o_.offset);
        if (e_.bank == Bank::Operand) {
            const Frame& r = e_.aCls == Cls::Banked ? kid(e_.a) : b;
            banksel(r.sym, r.offset);
        }
        for (int i = 0; i < 2; ++i) {
            loadW(i);
            const int32_t d = same ? 1 : 0;
            if (e_.bCls == Cls::Stack) {
                c_ << (i == 0 ? o18copWF_idx(cop_, b.offset, d, line_, file_)
                              : o18copWFNext_idx(cop_, b.offset + 1, d, line_, file_));
            } else {
                // In place, the bank of the operand is the destination's and
                // stays selected: the high byte needs no second BANKSEL
                // except where the rule repeats it.
                if (e_.bank == Bank::Each && (i == 0 || !same || e_.rule == 805)) banksel(b.sym, b.offset);
                c_ << (i == 0 ? o18copWF(cop_, b.sym, b.offset, d, 0, line_, file_)
                              : o18copWFNext(cop_, b.sym, b.offset + 1, d, 0, line_, file_));
            }
            if (same) continue;
            if (e_.bank == Bank::Each && stage == Stage::None) banksel(o_.sym, o_.offset);
            if (i == 0 && stage == Stage::Indf1)
                c_ << i18_MOVWF(INDF1sym, 0, 0);
            else if (stage == Stage::Prod)
                c_ << i18_MOVWF(PRODLsym, i, 0);
            else
                c_ << i18_MOVWF(o_.sym, o_.offset + i, 0);
        }
        if (stage == Stage::Indf1) c_ << o18MovFFX(1, INDF1sym, 0, o_.sym, o_.offset, line_, file_);
        if (stage == Stage::Prod)
            c_ << o18MovFFX(1, PRODLsym, 0, o_.sym, o_.offset, line_, file_)
               << o18MovFFX(1, PRODLsym, 1, o_.sym, o_.offset + 1, line_, file_);
    }

    // The constant leaf has no frame: it is read from the tree.
    uint16_t literal(bool left) const {
        return static_cast<uint16_t>((left ? LEFT_CHILD(p_) : RIGHT_CHILD(p_))->data.expr.cnst.value.value.int16);
    }

    // INCF sets the carry when the low byte wraps; MOVLW 0 keeps it for
    // ADDWFC.
    void incStack() {
        const int32_t k = kid(e_.b).offset;
        if (e_.dstBanked) banksel(o_.sym, o_.offset);
        c_ << i18_opWF_idx(INCF, k, 0) << i18_MOVWF(o_.sym, o_.offset, 0) << i18_MOVLW(0)
           << i18_opWF_idx(ADDWFC, k + 1, 0) << i18_MOVWF(o_.sym, o_.offset + 1, 0);
    }

    void incInPlace() {
        const Frame& k = kid(0);
        if (e_.dstBanked) banksel(k.sym, k.offset);
        c_ << i18_opWF(INCF, k.sym, k.offset, 1, 0) << i18_MOVLW(0) << i18_opWF(ADDWFC, k.sym, k.offset + 1, 1, 0);
    }

    pcodell_t* p_;
    const Arith16& e_;
    Code& c_;
    Frame& o_;
    int32_t cop_;
    int32_t line_;
    const char* file_;
};

// The rule's conditions, tested before anything is emitted.
void checkConditions(const pcodell_t* p, const Arith16& e) {
    const int rule = e.rule;
    auto int16 = [](const pcodell_t* n) {
        return static_cast<uint16_t>(n->data.expr.cnst.value.value.int16);
    };
    switch (rule) {
        case 889:
        case 893:
            ruleCheck(kid(1).gcnst.type != FLOAT_CONST, "R_GCNST.type != FLOAT_CONST", kPart, rule);
            break;
        case 899:
        case 903:
            ruleCheck(kid(0).gcnst.type != FLOAT_CONST, "L_GCNST.type != FLOAT_CONST", kPart, rule);
            break;
        case 890:
        case 894:
        case 909:
        case 910:
            ruleCheck(int16(RIGHT_CHILD(p)) == 1, "RIGHT_CHILD (p)->data.expr.cnst.value.value.int16 == 1", kPart,
                      rule);
            ruleCheck(p->data.expr.cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            break;
        case 900:
        case 904:
            ruleCheck(int16(LEFT_CHILD(p)) == 1, "LEFT_CHILD (p)->data.expr.cnst.value.value.int16 == 1", kPart,
                      rule);
            ruleCheck(p->data.expr.cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            break;
        case 907:
            ruleCheck(int16(RIGHT_CHILD(p)) == 0xFFFF, "RIGHT_CHILD (p)->data.expr.cnst.value.value.int16 == 0xFFFF",
                      kPart, rule);
            break;
        case 908:
            ruleCheck(int16(RIGHT_CHILD(p)) == 0xFFFF, "RIGHT_CHILD (p)->data.expr.cnst.value.value.int16==0xFFFF",
                      kPart, rule);
            break;
        default: break;
    }
}

void arith16(pcodell_t* p, int rule) {
    const Arith16& e = entry(rule);
    checkConditions(p, e);
    Frame& o = own();
    Code c(p);
    // A leaf without a frame (the constant 1 or 0xFFFF) brings no code.
    const bool twoKids = e.shape != Shape::IncStack && e.shape != Shape::IncInPlace && e.shape != Shape::Nothing;
    if (twoKids && e.k1First)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else if (twoKids)
        c.add(kid(0).ilist).add(kid(1).ilist);
    else
        c.add(kid(0).ilist);
    Emitter(p, e, c).run();
    o.ilist = c.head();
}

}  // namespace

void registerArith16Actions() {
    bindRules(2, {{757, 806}, {887, 895}, {898, 916}}, arith16);
}

}  // namespace act
}  // namespace sel
