// The pieces of a 16-bit shift by a constant, written once for both
// directions: a right shift is the left shift with the two bytes, the
// rotation directions, the masks and the bit numbers mirrored. Byte 0 in
// the shift's direction is the byte that zeros enter (the low byte of a
// left shift, the high byte of a right shift).
#pragma once

#include "action_support.h"
#include "compiler/back/gen18seq.h"

namespace sel::act::shift16 {

// One byte of an operand or destination: a RAM byte (symbol, offset) or a
// stack slot [k].
struct Byte16 {
    symbol* sym = nullptr;
    int32_t off = 0;
    bool slot = false;
    int32_t a = 0;

    static Byte16 ram(symbol* s, int32_t off, int32_t a) { return {s, off, false, a}; }
    static Byte16 at(int32_t k) { return {nullptr, k & 0xFF, true, 0}; }
    static Byte16 reg(symbol* s) { return {s, 0, false, 0}; }

    inst* wf(int32_t op, int32_t d) const { return slot ? i18_opWF_idx(op, off, d) : i18_opWF(op, sym, off, d, a); }
    inst* movwf() const { return slot ? i18_MOVWF_idx(off) : i18_MOVWF(sym, off, a); }
    inst* clrf() const { return slot ? i18_CLRF_idx(off) : i18_CLRF(sym, off, a); }
    inst* bsf(int32_t b) const { return slot ? i18_BSF_idx(off, b) : i18_BSF(sym, off, b); }
    bool same(const Byte16& o) const { return slot == o.slot && sym == o.sym && off == o.off; }
};

inline uint8_t mirror8(uint8_t m) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (m & (1u << i)) r = static_cast<uint8_t>(r | 0x80u >> i);
    return r;
}

class Shift16 {
public:
    // d and s are the destination's and the source's bytes, low then high.
    Shift16(Code& c, bool left, Byte16 d0, Byte16 d1, Byte16 s0, Byte16 s1)
        : c_(c), left_(left), d_{d0, d1}, s_{s0, s1} {}

    const Byte16& D(int i) const { return d_[left_ ? i : 1 - i]; }
    const Byte16& S(int i) const { return s_[left_ ? i : 1 - i]; }
    int32_t rot() const { return left_ ? RLCF : RRCF; }
    int32_t anti() const { return left_ ? RRCF : RLCF; }
    int32_t rotN() const { return left_ ? RLNCF : RRNCF; }
    int32_t antiN() const { return left_ ? RRNCF : RLNCF; }
    uint8_t m(uint8_t leftMask) const { return left_ ? leftMask : mirror8(leftMask); }
    int32_t bit(int32_t leftBit) const { return left_ ? leftBit : 7 - leftBit; }

    Code& code() { return c_; }
    void clearCarry() { c_ << i18_BCF(STATUSsym, 0, 0); }
    void w(int32_t op, int32_t d = 0) { c_ << i18_opWF(op, WREGsym, 0, d, 0); }

    // One step of the destination in place.
    void step() {
        clearCarry();
        c_ << D(0).wf(rot(), 1) << D(1).wf(rot(), 1);
    }
    // One step that reads the source and writes the destination.
    void copyStep() {
        clearCarry();
        c_ << S(0).wf(rot(), 0) << D(0).movwf() << S(1).wf(rot(), 0) << D(1).movwf();
    }
    // The destination shifted k times by a counted loop in W.
    void loop(uint8_t k) {
        c_ << i18_MOVLW(k);
        loopW(false);
    }
    // The loop body counted in W: BZ over it when asked, then step, DECF,
    // BNZ back to the step.
    void loopW(bool skipOnZero, int bzExtra = 0) {
        if (skipOnZero) c_ << objBZLiteral(6 + bzExtra, c_.line(), c_.file());
        loopBody();
    }
    void loopBody() {
        step();
        c_ << i18_opWF(DECF, WREGsym, 0, 0, 0) << objBNZLiteral(-4, c_.line(), c_.file());
    }
    // Entered at the decrement: counts 0 to 128 make that many steps.
    void loopFromDecrement(symbol* counter) {
        c_ << objBranchLiteral(4, c_.line(), c_.file());
        step();
        c_ << i18_opWF(DECF, counter, 0, counter == WREGsym ? 0 : 1, 0) << objBNNLiteral(-4, c_.line(), c_.file());
    }
    // Copies byte i of the source into byte j of the destination.
    void move(const Byte16& from, const Byte16& to) {
        if (from.slot && to.slot)
            c_ << o18MovSS(from.off, to.off, c_.line(), c_.file());
        else if (from.slot)
            c_ << o18MovSF(from.off, to.sym, to.off, c_.line(), c_.file());
        else if (to.slot)
            c_ << from.wf(MOVF, 0) << to.movwf();
        else
            c_ << o18MovFFX(1, from.sym, from.off, to.sym, to.off, c_.line(), c_.file());
    }
    // The source into the destination, low byte first.
    void copy() {
        move(s_[0], d_[0]);
        move(s_[1], d_[1]);
    }
    // Nibble moves for a count of 4 from another place.
    void nibbles() {
        c_ << S(1).wf(SWAPF, 0) << i18_ANDLW(m(0xF0)) << D(1).movwf() << S(0).wf(SWAPF, 0) << i18_ANDLW(m(0x0F))
           << D(1).wf(IORWF, 1) << S(0).wf(SWAPF, 0) << i18_ANDLW(m(0xF0)) << D(0).movwf();
    }
    // Count 7: one step the other way, then the bytes moved across.
    void seven() {
        c_ << S(1).wf(anti(), 0) << S(0).wf(anti(), 0) << D(1).movwf() << D(0).clrf()
           << objBNCLiteral(2, c_.line(), c_.file()) << D(0).bsf(bit(7));
    }
    // W := byte 0 of the source moved up by n - 8 (9 to 15), masked.
    void prepare(int n, const Byte16& from) {
        switch (n) {
            case 9: c_ << from.wf(rotN(), 0) << i18_ANDLW(m(0xFE)); break;
            case 10: c_ << from.wf(rotN(), 0); w(rotN()); c_ << i18_ANDLW(m(0xFC)); break;
            case 11: c_ << from.wf(SWAPF, 0); w(antiN()); c_ << i18_ANDLW(m(0xF8)); break;
            case 12: c_ << from.wf(SWAPF, 0) << i18_ANDLW(m(0xF0)); break;
            case 13: c_ << from.wf(SWAPF, 0); w(rot()); c_ << i18_ANDLW(m(0xE0)); break;
            case 14: c_ << from.wf(antiN(), 0); w(antiN()); c_ << i18_ANDLW(m(0xC0)); break;
            case 15: c_ << from.wf(antiN(), 0) << i18_ANDLW(m(0x80)); break;
            default: break;
        }
    }
    // Counts 9 to 15 moving byte 0 across: prepare, store, clear.
    void across(int n) {
        prepare(n, S(0));
        c_ << D(1).movwf() << D(0).clrf();
    }
    void clearBoth() { c_ << d_[0].clrf() << d_[1].clrf(); }

private:
    Code& c_;
    bool left_;
    Byte16 d_[2];
    Byte16 s_[2];
};

// A source of a 16-bit constant-count shift that needs nothing but byte
// access (RAM, stack slots, the destination itself): the whole sequence
// for count n into a stack slot or RAM destination that differs from the
// source or is the source itself.
inline void plainConstant(Shift16& s, int n, bool sameBytes) {
    if (n == 0) return;
    if (n >= 16) {
        s.clearBoth();
        return;
    }
    switch (n) {
        case 1:
            if (sameBytes)
                s.step();
            else
                s.copyStep();
            break;
        case 2:
            if (sameBytes)
                s.step();
            else
                s.copyStep();
            s.step();
            break;
        case 3:
        case 5:
        case 6:
            if (!sameBytes) s.copy();
            s.loop(static_cast<uint8_t>(n));
            break;
        case 4:
            if (sameBytes)
                s.loop(4);
            else
                s.nibbles();
            break;
        case 7: s.seven(); break;
        case 8:
            s.move(s.S(0), s.D(1));
            s.code() << s.D(0).clrf();
            break;
        default: s.across(n); break;
    }
}

}  // namespace sel::act::shift16
