// Code of the byte shifts, shift assignments and complement: W or a byte
// shifted by a count held at run time or by a constant, bytes and bit-fields
// shifted in place, and ~ of a byte. Right shifts are logical: zeros enter
// at the top whatever the operand's signedness. A count of 8 or more leaves
// 0, as the byte's promotion to int gives in C.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-shift8.grm";

// Where a byte operand lives.
enum class Src { W, Access, Banked, Stack, Fsr0, Tbl };

// One byte as a file register: W, access or banked RAM, a stack slot,
// INDF0 or TABLAT.
struct Byte {
    symbol* sym;
    int32_t off;
    bool stack;

    inst* wf(int32_t op, int32_t d) const { return stack ? i18_opWF_idx(op, off, d) : i18_opWF(op, sym, off, d, 0); }
    inst* bcf(int32_t b) const { return stack ? i18_BCF_idx(off, b) : i18_BCF(sym, off, b); }
    inst* clrf() const { return stack ? i18_CLRF_idx(off) : i18_CLRF(sym, off, 0); }
};

Byte byteOf(Src s, const Frame& k) {
    switch (s) {
        case Src::W: return {WREGsym, 0, false};
        case Src::Access:
        case Src::Banked: return {k.sym, k.offset, false};
        case Src::Stack: return {nullptr, k.offset, true};
        case Src::Fsr0: return {INDF0sym, 0, false};
        case Src::Tbl: return {TABLATsym, 0, false};
    }
    return {WREGsym, 0, false};
}

// What must run before the byte can be read: its bank, or the table read.
void reach(Code& c, Src s, const Frame& k) {
    if (s == Src::Banked) c << o18Banksel(k.sym, k.offset, c.line(), c.file());
    if (s == Src::Tbl) c << i18_TBLRD();
}

uint8_t constCount(const pcodell_t* p) { return static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8); }

void checkCount(const pcodell_t* p, int want, const char* text, int rule) {
    ruleCheck(constCount(p) == want, text, kPart, rule);
}

// f shifted by the count in W, W not zero-tested yet: the count's zero test
// first, then count passes (a count of 8 to 255 leaves 0). W ends 0.
void byteByW(Code& c, const Byte& f, bool left, bool testW) {
    if (testW) c << i18_opWF(MOVF, WREGsym, 0, 0, 0);
    c << objBZLiteral(5, c.line(), c.file()) << f.wf(left ? RLNCF : RRNCF, 1) << f.bcf(left ? 0 : 7)
      << i18_opWF(DECF, WREGsym, 0, 1, 0) << objBNZLiteral(-3, c.line(), c.file());
}

// f shifted in place by a constant; 8 and more clear it.
void byteByConst(Code& c, const Byte& f, bool left, uint8_t n) {
    if (n >= 8) {
        c << f.clrf();
        return;
    }
    if (f.stack)
        c << (left ? o18SHL8InPlaceByConst_idx(f.off, n, c.line(), c.file())
                   : o18SHR8InPlaceByConst_idx(f.off, n, c.line(), c.file()));
    else
        c << (left ? o18SHL8InPlaceByConst(f.sym, f.off, 0, n, c.line(), c.file())
                   : o18SHR8InPlaceByConst(f.sym, f.off, 0, n, c.line(), c.file()));
}

// W shifted by the count byte f, which is consumed.
void wByByte(Code& c, symbol* s, int32_t off, bool left) {
    c << (left ? o18SHL8WInPlaceByF(s, off, 0, c.line(), c.file()) : o18SHR8WInPlaceByF(s, off, 0, c.line(), c.file()));
}

// ---- Shifts by a count held at run time, result in W ----

void byCount(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const bool left = rule <= 2885;
    Code c(p);
    auto loop = [&](bool rlcf, symbol* counter) {
        // Count passes of one-bit steps through the cleared carry.
        c << objBZLiteral(5, c.line(), c.file()) << i18_BCF(STATUSsym, 0, 0)
          << i18_opWF(rlcf ? RLCF : RRCF, WREGsym, 0, 1, 0) << i18_opWF(DECF, counter, 0, 1, 0)
          << objBNZLiteral(-3, c.line(), c.file());
    };
    switch (rule) {
        case 2875:
            // Both operands are computed into W: the count is parked in a
            // temporary of its own first.
            sAllocTempStorage(&o, 1);
            c << k1.ilist << o18Banksel(o.sym, o.offset, c.line(), c.file()) << i18_MOVWF(o.sym, o.offset, 1)
              << k0.ilist << o18Banksel(o.sym, o.offset, c.line(), c.file());
            wByByte(c, o.sym, o.offset, true);
            break;
        case 2876:
        case 2877:
        case 2904:
        case 2905:
            c << k1.ilist << k0.ilist << o18MovFFX(1, k1.sym, k1.offset, INDF1sym, 0, c.line(), c.file());
            wByByte(c, INDF1sym, 0, left);
            break;
        case 2878:
            c << k1.ilist << k0.ilist << o18MovSF(k1.offset, PRODLsym, 0, c.line(), c.file())
              << i18_opWF_idx(MOVF, k1.offset, 1);
            loop(true, PRODLsym);
            break;
        case 2879:
            c << k0.ilist << k1.ilist << i18_MOVWF(PRODLsym, 0, 0) << i18_opWF_idx(MOVF, k0.offset, 0)
              << i18_opWF(MOVF, PRODLsym, 0, 1, 0);
            loop(true, PRODLsym);
            break;
        case 2906:
            // The count kid leaves Z from the count; MOVWF and MOVSF keep it.
            c << k0.ilist << k1.ilist << i18_MOVWF(PRODLsym, 0, 0) << o18MovSF(k0.offset, WREGsym, 0, c.line(), c.file());
            loop(false, PRODLsym);
            break;
        case 2880:
        case 2881:
        case 2907:
        case 2908: {
            const Src s = rule == 2880 || rule == 2907 ? Src::Access : Src::Banked;
            c << k0.ilist << k1.ilist;
            reach(c, s, k0);
            c << byteOf(s, k0).wf(MOVF, 0);
            wByByte(c, k1.sym, k1.offset, left);
            break;
        }
        case 2882:
        case 2883:
        case 2909:
        case 2910: {
            const Src s = rule == 2882 || rule == 2909 ? Src::Access : Src::Banked;
            c << k0.ilist << k1.ilist;
            reach(c, s, k0);
            c << byteOf(s, k0).wf(MOVF, 0) << o18MovFFX(1, INDF0sym, 0, INDF1sym, 0, c.line(), c.file());
            wByByte(c, INDF1sym, 0, left);
            break;
        }
        case 2884:
        case 2885:
        case 2911:
        case 2912: {
            const Src s = rule == 2884 || rule == 2911 ? Src::Access : Src::Banked;
            c << k0.ilist << k1.ilist;
            reach(c, s, k0);
            c << byteOf(s, k0).wf(MOVF, 0) << i18_TBLRD();
            wByByte(c, TABLATsym, 0, left);
            break;
        }
        case 2903:
            // The byte is shifted in the scratch byte by every count passes,
            // so that 8 and more give 0.
            c << k0.ilist << k1.ilist << o18MovFFX(1, k0.sym, k0.offset, INDF1sym, 0, c.line(), c.file());
            byteByW(c, Byte{INDF1sym, 0, false}, false, true);
            c << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
            break;
        default: ruleFailed("shift by a count at run time", kPart, rule);
    }
    o.ilist = c.head();
}

// ---- Shifts by a constant, result in W (or PRODL) ----

// One instruction of a constant sequence: on the operand x (into W), on
// WREG with destination d, or a literal mask.
struct Step {
    enum Kind { None, OnX, OnW, And } kind;
    int32_t op;  // opcode, or the mask for And
    int32_t d;
};
constexpr Step X(int32_t op) { return {Step::OnX, op, 0}; }
constexpr Step Wop(int32_t op, int32_t d = 0) { return {Step::OnW, op, d}; }
constexpr Step And(int32_t m) { return {Step::And, m, 0}; }

struct ConstShift {
    int lo, hi;  // rules, one per operand class in `srcs` order
    Src srcs[7];
    int count;          // the rule's count
    const char* check;  // asserted condition text, or null
    Step steps[5];
};

constexpr const char* kIs1 = "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 1";
constexpr const char* kIs2 = "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 2";
constexpr const char* kIs3 = "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 3";
constexpr const char* kIs7 = "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 7";

using S = Src;
constexpr ConstShift kConst[] = {
    {2887, 2887, {S::W}, 1, kIs1, {Wop(ADDWF)}},
    {2888, 2893, {S::Access, S::Access, S::Banked, S::Stack, S::Fsr0, S::Tbl}, 1, nullptr, {X(RLNCF), And(0xFE)}},
    {2894, 2900, {S::W, S::Access, S::Access, S::Banked, S::Stack, S::Fsr0, S::Tbl}, 4, nullptr, {X(SWAPF), And(0xF0)}},
    {2913, 2919, {S::W, S::Access, S::Access, S::Banked, S::Stack, S::Fsr0, S::Tbl}, 1, nullptr, {X(RRNCF), And(0x7F)}},
    {2920, 2923, {S::W, S::Access, S::Access, S::Banked}, 4, nullptr, {X(SWAPF), And(0x0F)}},
    {2924, 2924, {S::Banked}, 5, nullptr, {X(MOVF), And(0xE0), Wop(SWAPF), Wop(RRNCF)}},
    {2925, 2925, {S::W}, 5, nullptr, {And(0xE0), Wop(SWAPF), Wop(RRNCF)}},
    {2926, 2926, {S::W}, 4, nullptr, {And(0xF0), Wop(SWAPF)}},
    {2927, 2929, {S::Stack, S::Fsr0, S::Tbl}, 4, nullptr, {X(SWAPF), And(0x0F)}},
    {2930, 2930, {S::W}, 2, kIs2, {Wop(RRNCF), Wop(RRNCF), And(0x3F)}},
    {2931, 2931, {S::W}, 3, kIs3, {Wop(RRNCF), Wop(RRNCF), Wop(RRNCF), And(0x1F)}},
    {2932, 2932, {S::Stack}, 2, kIs2, {X(RRNCF), Wop(RRNCF, 1), And(0x3F)}},
    {2933, 2933, {S::Stack}, 3, kIs3, {X(RRNCF), Wop(RRNCF, 1), Wop(RRNCF, 1), And(0x1F)}},
    {2934, 2934, {S::W}, 5, nullptr, {And(0xE0), Wop(SWAPF), Wop(RRNCF)}},
    {2935, 2938, {S::W, S::Access, S::Banked, S::Stack}, 7, kIs7, {X(RLNCF), And(0x01)}},
};

void byConst(pcodell_t* p, int rule) {
    const ConstShift* row = nullptr;
    for (const ConstShift& r : kConst)
        if (rule >= r.lo && rule <= r.hi) row = &r;
    if (row == nullptr) ruleFailed("shift by a constant", kPart, rule);
    if (row->check) checkCount(p, row->count, row->check, rule);
    const Src s = row->srcs[rule - row->lo];
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    reach(c, s, k0);
    for (const Step& st : row->steps) {
        switch (st.kind) {
            case Step::OnX: c << byteOf(s, k0).wf(st.op, 0); break;
            case Step::OnW: c << i18_opWF(st.op, WREGsym, 0, st.d, 0); break;
            case Step::And: c << i18_ANDLW(st.op); break;
            case Step::None: break;
        }
    }
    own().ilist = c.head();
}

// W shifted left by any integer constant into PRODL.
void wIntoProdl(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Code c(p, k1.ilist);
    c << k0.ilist << o18SHL8WbyConst(k1.icnst, p->line, p->file);
    own().ilist = c.head();
}

// ---- Shift assignments ----

// A single-bit field shifted by a constant: any count but 0 leaves 0, except
// that a signed field (0 or -1) keeps its value when shifted right.
void oneBitField(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    const bool keeps = constCount(p) == 0 || (rule == 2902 && (k0.bit_signed & 1) != 0);
    if (!keeps) c << o18Banksel(k0.sym, k0.offset, p->line, p->file) << i18_BCF(k0.sym, k0.offset, k0.bit_offset);
    own().ilist = c.head();
}

enum class Count { Const, W, Access, Banked, Stack };

struct InPlace {
    int rule;
    bool left;
    Src object;  // Access, Banked, Stack, Fsr0 or Tbl
    Count count;
};

constexpr InPlace kInPlace[] = {
    {2939, true, Src::Access, Count::Const},  {2940, true, Src::Access, Count::W},
    {2941, true, Src::Banked, Count::Const},  {2942, true, Src::Banked, Count::W},
    {2943, true, Src::Stack, Count::Const},   {2944, true, Src::Fsr0, Count::Const},
    {2945, true, Src::Fsr0, Count::Access},   {2946, true, Src::Fsr0, Count::Banked},
    {2947, true, Src::Fsr0, Count::Stack},    {2952, true, Src::Tbl, Count::Const},
    {2953, true, Src::Tbl, Count::Access},    {2954, true, Src::Tbl, Count::Banked},
    {2955, true, Src::Tbl, Count::Stack},     {2956, false, Src::Access, Count::Const},
    {2957, false, Src::Access, Count::W},     {2958, false, Src::Banked, Count::Const},
    {2959, false, Src::Banked, Count::W},     {2960, false, Src::Stack, Count::Const},
    {2961, false, Src::Fsr0, Count::Const},   {2962, false, Src::Fsr0, Count::Access},
    {2963, false, Src::Fsr0, Count::Banked},  {2964, false, Src::Fsr0, Count::Stack},
    {2969, false, Src::Tbl, Count::Const},    {2970, false, Src::Tbl, Count::Access},
    {2971, false, Src::Tbl, Count::Banked},   {2972, false, Src::Tbl, Count::Stack},
};

void inPlace(pcodell_t* p, int rule) {
    const InPlace* e = nullptr;
    for (const InPlace& r : kInPlace)
        if (r.rule == rule) e = &r;
    if (e == nullptr) ruleFailed("shift assignment in place", kPart, rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p);
    // The pointer register is loaded last, after the count's code.
    const bool pointer = e->object == Src::Fsr0 || e->object == Src::Tbl;
    if (e->count == Count::Const)
        c << k0.ilist;
    else if (pointer)
        c << k1.ilist << k0.ilist;
    else
        c << k0.ilist << k1.ilist;
    // The count into W; the MOVF sets Z from it.
    switch (e->count) {
        case Count::Access: c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0); break;
        case Count::Banked:
            c << o18Banksel(k1.sym, k1.offset, p->line, p->file) << i18_opWF(MOVF, k1.sym, k1.offset, 0, 1);
            break;
        case Count::Stack: c << i18_opWF_idx(MOVF, k1.offset, 0); break;
        default: break;
    }
    if (e->object == Src::Banked) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
    if (e->object == Src::Tbl) c << i18_TBLRD();
    const Byte f = byteOf(e->object, k0);
    if (e->count == Count::Const)
        byteByConst(c, f, e->left, constCount(p));
    else
        // A count computed into W carries no flag: it is tested here.
        byteByW(c, f, e->left, e->count == Count::W);
    if (e->object == Src::Tbl) c << i18_TBLWT();
    if (e->object == Src::Access || e->object == Src::Banked) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    } else if (e->object == Src::Stack) {
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

// A bit-field behind FSR0 or TBLPTR shifted by a count in RAM: the field is
// taken out right-aligned (sign-extended when signed), shifted in W,
// truncated, put back in place; W ends with the new field value.
void bitField(pcodell_t* p, int rule) {
    static const uint8_t mask[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const bool left = rule <= 2951;
    const bool tbl = rule == 2950 || rule == 2951 || rule == 2967 || rule == 2968;
    const int32_t b = k0.bit_offset & 7;
    const int32_t w = k0.bit_size;
    ruleCheck(w >= 1 && w <= 8, "bit-field width 1 to 8", kPart, rule);
    const uint8_t m = mask[w - 1];
    const uint8_t M = static_cast<uint8_t>(m << b);
    const uint8_t N = static_cast<uint8_t>(~M);
    const bool sign = (k0.bit_signed & 1) != 0;
    symbol* B = tbl ? TABLATsym : INDF0sym;
    Code c(p, k1.ilist);
    c << k0.ilist;
    auto extend = [&] {
        if (sign) c << objBTFBCLiteral(WREGsym, 0, 0, w - 1, 2, p->line, p->file) << i18_IORLW(static_cast<uint8_t>(~m));
    };
    if (tbl) c << i18_TBLRD();
    c << i18_opWF(MOVF, B, 0, 0, 0) << i18_ANDLW(M);
    for (int i = 0; i < b; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 1, 0);
    extend();
    c << o18MovFFX(1, k1.sym, k1.offset, INDF1sym, 0, p->line, p->file);
    wByByte(c, INDF1sym, 0, left);
    c << i18_MOVWF(PRODLsym, 0, 0) << i18_opWF(MOVF, PRODLsym, 0, 0, 0) << i18_ANDLW(m) << i18_MOVWF(PRODLsym, 0, 0)
      << i18_MOVWF(PRODLsym, 1, 0);
    for (int i = 0; i < b; ++i) c << i18_opWF(RLNCF, PRODLsym, 0, 1, 0);
    if (N == 0xFF)
        c << i18_opWF(MOVF, B, 0, 0, 0);
    else
        c << i18_MOVLW(N) << i18_opWF(ANDWF, B, 0, 0, 0);
    c << i18_opWF(IORWF, PRODLsym, 0, 0, 0) << i18_MOVWF(B, 0, 0);
    if (tbl) c << i18_TBLWT();
    c << i18_opWF(MOVF, PRODLsym, 1, 0, 0);
    extend();
    own().ilist = c.head();
}

// ---- Complement ----

void complement(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    switch (rule) {
        case 2973: c << i18_opWF(COMF, WREGsym, 0, 0, 0); break;
        case 2974:
        case 2975: c << i18_opWF(COMF, k0.sym, k0.offset, 0, 0); break;
        case 2976:
            c << o18Banksel(k0.sym, k0.offset, p->line, p->file) << i18_opWF(COMF, k0.sym, k0.offset, 0, 1);
            break;
        case 2977: c << i18_opWF_idx(COMF, k0.offset, 0); break;
        case 2978: c << i18_opWF(COMF, INDF0sym, 0, 0, 0); break;
        case 2979: c << i18_TBLRD() << i18_opWF(COMF, TABLATsym, 0, 0, 0); break;
        case 2980: c << i18_opWF(COMF, k0.sym, k0.offset, 1, 0); break;
        case 2981:
            c << o18Banksel(k0.sym, k0.offset, p->line, p->file) << i18_opWF(COMF, k0.sym, k0.offset, 1, 1);
            break;
        default: ruleFailed("byte complement", kPart, rule);
    }
    o.ilist = c.head();
}

}  // namespace

void registerShift8Actions() {
    bindRules(2, {{2875, 2885}, {2903, 2912}}, byCount);
    bindRule(2, 2886, wIntoProdl);
    bindRules(2, {{2887, 2900}, {2913, 2938}}, byConst);
    bindRules(2, {{2901, 2902}}, oneBitField);
    for (const InPlace& e : kInPlace) bindRule(2, e.rule, inPlace);
    bindRules(2, {{2948, 2951}, {2965, 2968}}, bitField);
    bindRules(2, {{2973, 2981}}, complement);
}

}  // namespace act
}  // namespace sel
