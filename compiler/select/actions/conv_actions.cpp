// Code of the integer conversions. Values lie low byte first everywhere, so
// a narrowed value is the wide one read short and needs no code; widening
// writes the upper bytes of the destination the parent handed down: zeros,
// or copies of the sign bit of the highest source byte.
#include "action_support.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-assign.grm";

// Where the widened result goes: access RAM (no bank selection), banked RAM
// (one BANKSEL first), or a software-stack slot at FSR2 plus an offset.
enum class Dst { Access, Banked, Stack };

struct Widening {
    int rule;
    int from;  // bytes the kid leaves (at the destination, or in W)
    int to;    // bytes of the result
    Dst dst;
};

// Upper bytes cleared; the kid has already left the low bytes in place.
constexpr Widening kZeroExtend[] = {
    {430, 1, 2, Dst::Access}, {431, 1, 2, Dst::Banked}, {433, 1, 3, Dst::Access}, {434, 1, 3, Dst::Banked},
    {436, 1, 4, Dst::Access}, {437, 1, 4, Dst::Banked}, {438, 2, 3, Dst::Access}, {439, 2, 3, Dst::Banked},
    {440, 2, 4, Dst::Access}, {441, 2, 4, Dst::Banked}, {442, 3, 4, Dst::Access}, {443, 3, 4, Dst::Banked},
};

// A byte in W stored and sign-extended.
constexpr Widening kSignExtendW[] = {
    {444, 1, 2, Dst::Access}, {445, 1, 2, Dst::Banked}, {446, 1, 2, Dst::Stack},
    {449, 1, 3, Dst::Access}, {450, 1, 3, Dst::Banked}, {453, 1, 4, Dst::Access},
    {454, 1, 4, Dst::Banked},
};

// A value the kid has left in place, sign-extended.
constexpr Widening kSignExtendInPlace[] = {
    {447, 1, 2, Dst::Access}, {448, 1, 2, Dst::Banked}, {451, 1, 3, Dst::Access}, {452, 1, 3, Dst::Banked},
    {455, 1, 4, Dst::Access}, {456, 1, 4, Dst::Banked}, {457, 2, 3, Dst::Access}, {458, 2, 3, Dst::Banked},
    {459, 2, 4, Dst::Access}, {460, 2, 4, Dst::Banked}, {461, 3, 4, Dst::Access}, {462, 3, 4, Dst::Banked},
};

template <size_t N>
const Widening& lookup(const Widening (&table)[N], int rule) {
    for (const Widening& w : table)
        if (w.rule == rule) return w;
    ruleFailed("rule has a widening entry", kPart, rule);
}

// Byte i of the destination, as the file-register builders name it.
struct Place {
    Dst dst;
    symbol* sym;
    int32_t offset;

    // A stack slot's offset is an 8-bit literal of the indexed forms.
    int32_t slot(int i) const { return (offset + i) & 0xFF; }
    inst* clrf(int i) const { return dst == Dst::Stack ? i18_CLRF_idx(slot(i)) : i18_CLRF(sym, offset + i, 0); }
    inst* setf(int i) const { return dst == Dst::Stack ? i18_SETF_idx(slot(i)) : i18_SETF(sym, offset + i, 0); }
    inst* movwf(int i) const { return dst == Dst::Stack ? i18_MOVWF_idx(slot(i)) : i18_MOVWF(sym, offset + i, 0); }
    int32_t access() const { return dst == Dst::Banked ? 1 : 0; }
};

// Starts the node's code: the kid's code, then the bank of a banked result.
Code begin(pcodell_t* p, const Widening& w, const Place& at) {
    Code c(p, kid(0).ilist);
    if (w.dst == Dst::Banked) c << o18Banksel(at.sym, at.offset, p->line, p->file);
    return c;
}

void clearUpper(Code& c, const Widening& w, const Place& at) {
    for (int i = w.from; i < w.to; ++i) c << at.clrf(i);
}
void setUpper(Code& c, const Widening& w, const Place& at) {
    for (int i = w.from; i < w.to; ++i) c << at.setf(i);
}

// The branch literal that skips every SETF of the upper bytes.
int32_t pastUpper(const Widening& w) { return w.to - w.from + 1; }

// ---- Rule actions ----

// A narrowed value, a W byte known to have zero upper bytes, and the two
// chain rules in this range: the kid's frame is the node's.
void sameAsKid(pcodell_t*, int) { own() = kid(0); }

void zeroExtend(pcodell_t* p, int rule) {
    const Widening& w = lookup(kZeroExtend, rule);
    const Place at{w.dst, own().sym, own().offset};
    Code c = begin(p, w, at);
    clearUpper(c, w, at);
    own().ilist = c.head();
}

void signExtendW(pcodell_t* p, int rule) {
    const Widening& w = lookup(kSignExtendW, rule);
    const Place at{w.dst, own().sym, own().offset};
    Code c = begin(p, w, at);
    c << at.movwf(0);
    clearUpper(c, w, at);
    if (w.dst == Dst::Stack) {
        // The byte is still in W: test its sign there.
        c << objBTFBCLiteral(WREGsym, 0, 0, 7, pastUpper(w), p->line, p->file);
    } else {
        c << i18_ANDLW(0x80) << objBZLiteral(pastUpper(w), p->line, p->file);
    }
    setUpper(c, w, at);
    own().ilist = c.head();
}

void signExtendInPlace(pcodell_t* p, int rule) {
    const Widening& w = lookup(kSignExtendInPlace, rule);
    const Place at{w.dst, own().sym, own().offset};
    Code c = begin(p, w, at);
    clearUpper(c, w, at);
    c << objBTFBCLiteral(at.sym, at.offset + w.from - 1, at.access(), 7, pastUpper(w), p->line, p->file);
    setUpper(c, w, at);
    own().ilist = c.head();
}

}  // namespace

void registerConversionActions() {
    bindRules(2, {{381, 429}, {432, 432}, {435, 435}, {463, 464}}, sameAsKid);
    for (const Widening& w : kZeroExtend) bindRule(2, w.rule, zeroExtend);
    for (const Widening& w : kSignExtendW) bindRule(2, w.rule, signExtendW);
    for (const Widening& w : kSignExtendInPlace) bindRule(2, w.rule, signExtendInPlace);
}

}  // namespace sel::act
