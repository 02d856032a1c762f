// Two-byte sequences: operations into W or a destination, compound
// assignments, multiplication, shifts, moves, negation, equality with a
// constant and the pointer adjustments. Pointer destinations (FSR0, the
// table pointer) are walked and returned, so they end where they started.
#include <functional>
#include <vector>

#include "compiler/back/gen18seq_util.h"
#include "compiler/front/mode.h"

using seq::Code;
using seq::Reg;

namespace {

inst* wf(int32_t op, symbol* s, int32_t off, int32_t d) { return i18_opWF(op, s, off, d, 0); }
inst* tblrd() { return i18_TBLRD(); }

bool same(const symbol* a, int32_t aoff, const symbol* b, int32_t boff) { return a == b && aoff == boff; }

// The one-instruction form of `byte op= x`, if any; `added` tells whether
// an addition already runs in the chain (which rules INCF out).
seq::OneInst one_form(int32_t cop, uint32_t x, bool added) {
    using seq::OneOp;
    if (cop == B_OR && x == 0xFF) return {OneOp::Setf, 0};
    if (cop == B_XOR && x == 0xFF) return {OneOp::Comf, 0};
    if (cop == B_AND && x == 0) return {OneOp::Clrf, 0};
    if (cop == B_ADD && x == 1 && !added) return {OneOp::Incf, 0};
    if (cop == B_OR && seq::is_power_of_two(x)) return {OneOp::Bsf, seq::bit_of(x)};
    if (cop == B_XOR && seq::is_power_of_two(x)) return {OneOp::Btg, seq::bit_of(x)};
    if (cop == B_AND && seq::one_clear_bit(x) >= 0) return {OneOp::Bcf, seq::one_clear_bit(x)};
    return {};
}

bool identity_byte(int32_t cop, uint32_t x, bool added) {
    return ((cop == B_OR || cop == B_XOR) && x == 0) || (cop == B_AND && x == 0xFF) ||
           (cop == B_ADD && x == 0 && !added);
}

// One step of a two-byte sequence that touches byte `b` of the value (or
// none, b < 0); `emit` makes the instructions given the register that
// reaches the byte.
struct Step {
    int32_t b;
    std::function<void(Code&, const Reg&)> emit;
};

// Runs the steps on a variable (or FSR0L, the working copy), or through
// FSR0 choosing INDF0, POSTINC0, POSTDEC0 and PREINC0 so that the pointer
// is at the byte each access needs and ends on the low byte.
void run_steps(Code& c, const std::vector<Step>& steps, symbol* v, int32_t off) {
    if (v != INDF0sym) {
        for (const Step& s : steps) s.emit(c, s.b < 0 ? Reg{} : Reg::var(v, off + s.b));
        return;
    }
    int32_t p = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.b < 0) {
            s.emit(c, Reg{});
            continue;
        }
        int32_t next = 0;
        for (size_t j = i + 1; j < steps.size(); ++j)
            if (steps[j].b >= 0) {
                next = steps[j].b;
                break;
            }
        symbol* r;
        if (p != s.b) {
            COMPILER_ASSERT(p == 0 && next == 1);
            r = PREINC0sym;
        } else if (s.b == next) {
            r = INDF0sym;
        } else {
            r = s.b == 0 ? POSTINC0sym : POSTDEC0sym;
        }
        s.emit(c, Reg::var(r, 0));
        p = next;
    }
}

void check_dstsize(int32_t dstsize) {
    if (dstsize != 1 && dstsize != 2) _assert("dstsize == 1 || dstsize == 2", __FILE__, __LINE__);
}

// Shared by the integer and the general-constant forms: `load(i)` puts
// byte i of the constant in W, `identity` tells whether the low byte's
// operation leaves the source unchanged.
ocode* op_const16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                  int32_t soff, int32_t sbanked, bool identity, const std::function<ocode*(int32_t)>& load,
                  int32_t line, const char* file) {
    check_dstsize(dstsize);
    Code c(line, file);
    bool in_place = same(dst, doff, src, soff);
    int32_t d = in_place ? 1 : 0;
    auto store_byte = [&](int32_t b) {
        if (!dst || in_place) return;
        c.banksel(dst, doff + b, dbanked) << i18_MOVWF(dst, doff + b, 0);
    };
    if (identity) {
        c.banksel(src, soff, sbanked) << wf(MOVF, src, soff, 0);
    } else {
        c << load(0);
        c.banksel(src, soff, sbanked) << wf(seq::op_low(cop), src, soff, d);
    }
    store_byte(0);
    if (dstsize == 2) {
        c << load(1);
        c.banksel(src, soff, sbanked) << wf(seq::op_next(cop), src, soff + 1, d);
        store_byte(1);
    }
    return c.head();
}

// W := the source byte of a compound assignment, the pointer forms
// stepping on.
void load_source_byte(Code& c, symbol* src, int32_t soff, int32_t sbanked, int32_t i) {
    if (src == INDF0sym) {
        c << wf(MOVF, POSTINC0sym, 0, 0);
    } else if (seq::is_rom(src)) {
        c << i18_TBLRDPOSTINC() << wf(MOVF, TABLATsym, 0, 0);
    } else {
        c.banksel(src, soff, sbanked) << wf(MOVF, src, soff + i, 0);
    }
}

ocode* cop16A(int32_t low, int32_t high, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
              int32_t sbanked, int32_t line, const char* file) {
    Code c(line, file);
    if (dst == INDF0sym) {
        c.banksel(src, soff, sbanked) << wf(MOVF, src, soff, 0) << wf(low, POSTINC0sym, 0, 1)
                                      << wf(MOVF, src, soff + 1, 0) << wf(high, POSTDEC0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        c.banksel(src, soff, sbanked) << wf(MOVF, src, soff, 0) << tblrd() << wf(low, TABLATsym, 0, 1)
                                      << i18_TBLWTPOSTINC() << wf(MOVF, src, soff + 1, 0) << tblrd()
                                      << wf(high, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC();
    } else {
        load_source_byte(c, src, soff, sbanked, 0);
        c.banksel(dst, doff, dbanked) << wf(low, dst, doff, 1);
        load_source_byte(c, src, soff, sbanked, 1);
        c.banksel(dst, doff, dbanked) << wf(high, dst, doff + 1, 1);
    }
    return c.head();
}

// Places the instruction(s) of byte i of a constant compound assignment:
// on POSTINC0/POSTDEC0, through TABLAT, or on the variable's byte.
void place16(Code& c, symbol* dst, int32_t doff, int32_t banked, int32_t i, bool needs_read,
             const std::function<void(Code&, const Reg&)>& emit) {
    if (dst == INDF0sym) {
        emit(c, Reg::var(i == 0 ? POSTINC0sym : POSTDEC0sym, 0));
    } else if (seq::is_rom(dst)) {
        if (needs_read) c << tblrd();
        emit(c, Reg::var(TABLATsym, 0));
        c << (i == 0 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
    } else {
        c.banksel(dst, doff, banked);
        emit(c, Reg::var(dst, doff + i));
    }
}

void skip16(Code& c, symbol* dst, int32_t i) {
    if (dst == INDF0sym)
        c << wf(MOVF, i == 0 ? POSTINC0sym : POSTDEC0sym, 0, 1);
    else if (seq::is_rom(dst))
        c << (i == 0 ? i18_TBLRDPOSTINC() : i18_TBLRDPOSTDEC());
}

ocode* clear16(symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file) {
    Code c(line, file);
    if (dst == INDF0sym)
        c << i18_CLRF(POSTINC0sym, 0, 0) << i18_CLRF(POSTDEC0sym, 0, 0);
    else if (seq::is_rom(dst))
        c << i18_CLRF(TABLATsym, 0, 0) << i18_TBLWTPOSTINC() << i18_TBLWTPOSTDEC();
    else
        c.banksel(dst, doff, banked) << i18_CLRF(dst, doff, 0) << i18_CLRF(dst, doff + 1, 0);
    return c.head();
}

// The partial-product multiply of a variable, a pointer target or the
// FSR0 working copy by c (not 0, not +-2^e).
void mul_steps(Code& c, symbol* v, int32_t off, int32_t banked, uint32_t cL, uint32_t cH) {
    std::vector<Step> s;
    auto movlw = [](uint32_t k) { return Step{-1, [k](Code& c, const Reg&) { c << i18_MOVLW(static_cast<int32_t>(k)); }}; };
    auto mulwf = [](int32_t b) { return Step{b, [](Code& c, const Reg& r) { c << r.mulwf(); }}; };
    auto prodl_to = [](int32_t b) {
        return Step{b, [](Code& c, const Reg& r) { c.movff(PRODLsym, 0, r.s, r.off); }};
    };
    auto movf_w = [](int32_t b) { return Step{b, [](Code& c, const Reg& r) { c << r.wf(MOVF, 0); }}; };
    auto prod_w = [](int32_t byte) {
        return Step{-1, [byte](Code& c, const Reg&) { c << wf(MOVF, PRODLsym, byte, 0); }};
    };
    auto addwf_h = Step{1, [](Code& c, const Reg& r) { c << r.wf(ADDWF, 1); }};
    if (cL == 0) {
        s = {movlw(cH), mulwf(0), prodl_to(1), Step{0, [](Code& c, const Reg& r) { c << r.clrf(); }}};
    } else if (cL == 1 && cH == 1) {
        s = {movf_w(0), addwf_h};
    } else if (cL == 1) {
        s = {movlw(cH), mulwf(0), prod_w(0), addwf_h};
    } else {
        s = {movlw(cL), mulwf(1), prodl_to(1)};
        if (cH > 1) {
            s.insert(s.end(), {movlw(cH), mulwf(0), prod_w(0), addwf_h});
        } else if (cH == 1) {
            s.insert(s.end(), {movf_w(0), addwf_h});
        }
        s.insert(s.end(), {movlw(cL), mulwf(0), prodl_to(0), prod_w(1), addwf_h});
    }
    if (v != INDF0sym) c.banksel(v, off, banked);
    run_steps(c, s, v, off);
}

ocode* shr16(bool arith, symbol* dst, int32_t doff, int32_t dbanked, int32_t line, const char* file) {
    Code c(line, file);
    if (dst == INDF0sym) {
        if (!arith) {
            c.bz(7) << wf(MOVF, PREINC0sym, 0, 1) << i18_BCF(STATUSsym, 0, 0) << wf(RRCF, POSTDEC0sym, 0, 1)
                    << wf(RRCF, INDF0sym, 0, 1) << wf(DECF, WREGsym, 0, 1);
            c.bnz(-5);
        } else {
            c.bz(7) << i18_MOVWF(INDF1sym, 0, 0) << wf(RLCF, PREINC0sym, 0, 0) << wf(RRCF, POSTDEC0sym, 0, 1)
                    << wf(RRCF, INDF0sym, 0, 1) << wf(DECF, INDF1sym, 0, 1);
            c.bnz(-4);
        }
    } else if (seq::is_rom(dst)) {
        if (!arith) {
            c.bz(10) << i18_BCF(STATUSsym, 0, 0) << i18_TBLRDPREINC() << wf(RRCF, TABLATsym, 0, 1)
                     << i18_TBLWTPOSTDEC() << tblrd() << wf(RRCF, TABLATsym, 0, 1) << i18_TBLWT()
                     << wf(DECF, WREGsym, 0, 1);
        } else {
            c.bz(11) << i18_MOVWF(INDF1sym, 0, 0) << i18_TBLRDPREINC() << wf(RLCF, TABLATsym, 0, 0)
                     << wf(RRCF, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC() << tblrd() << wf(RRCF, TABLATsym, 0, 1)
                     << i18_TBLWT() << wf(DECF, INDF1sym, 0, 1);
        }
        c.bnz(-8);
    } else {
        c.banksel(dst, doff, dbanked);
        if (!arith) {
            c.bz(6) << i18_BCF(STATUSsym, 0, 0) << wf(RRCF, dst, doff + 1, 1) << wf(RRCF, dst, doff, 1)
                    << wf(DECF, WREGsym, 0, 1);
        } else {
            c.bz(7) << i18_MOVWF(INDF1sym, 0, 0) << wf(RLCF, dst, doff + 1, 0) << wf(RRCF, dst, doff + 1, 1)
                    << wf(RRCF, dst, doff, 1) << wf(DECF, INDF1sym, 0, 1);
        }
        c.bnz(-4);
    }
    return c.head();
}

// INCF reg (n = 1) or MOVLW n, ADDWF reg; the first step of a pointer bump.
void bump_first(Code& c, symbol* reg, int32_t off, uint32_t n) {
    if (n == 1)
        c << wf(INCF, reg, off, 1);
    else
        c << i18_MOVLW(static_cast<int32_t>(n)) << wf(ADDWF, reg, off, 1);
}

}  // namespace

ocode* o18ComplementStack16(int32_t k, symbol* dst, int32_t doff, int32_t, int32_t line, const char* file) {
    Code c(line, file);
    int32_t hi = dst == POSTDEC1sym ? doff : doff + 1;
    if (k != 0) {
        c << i18_MOVLW(k) << wf(COMF, PLUSW2sym, 0, 0) << i18_MOVWF(dst, doff, 0) << i18_MOVLW(k + 1)
          << wf(COMF, PLUSW2sym, 0, 0) << i18_MOVWF(dst, hi, 0);
    } else {
        c << wf(COMF, POSTINC2sym, 0, 0) << i18_MOVWF(dst, doff, 0) << wf(COMF, POSTDEC2sym, 0, 0)
          << i18_MOVWF(dst, hi, 0);
    }
    return c.head();
}

ocode* o18opLiteral16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, uint32_t k,
                      symbol* src, int32_t soff, int32_t sbanked, int32_t line, const char* file) {
    seq::op_low(cop);
    return op_const16(
        cop, dstsize, dst, doff, dbanked, src, soff, sbanked, cop == B_AND && (k & 0xFF) == 0xFF,
        [&](int32_t i) { return objInst(i18_MOVLW(seq::byte_of(k, i)), line, file); }, line, file);
}

ocode* o18opGconst16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, int32_t kind,
                     uint32_t value, symbol* csym, int32_t coff, symbol* src, int32_t soff, int32_t sbanked,
                     int32_t line, const char* file) {
    seq::op_low(cop);
    return op_const16(
        cop, dstsize, dst, doff, dbanked, src, soff, sbanked, cop == B_OR && kind == INT_CONST && (value & 0xFF) == 0,
        [&](int32_t i) {
            return i == 0 ? o18LoadLiteralW(kind, value, csym, coff, line, file)
                          : o18LoadLiteralHighW(kind, value, csym, coff, line, file);
        },
        line, file);
}

ocode* o18opF16(int32_t cop, int32_t dstsize, symbol* dst, int32_t doff, int32_t dbanked, symbol* a, int32_t aoff,
                int32_t abanked, symbol* b, int32_t boff, int32_t bbanked, int32_t line, const char* file) {
    check_dstsize(dstsize);
    Code c(line, file);
    bool staged = (a == POSTINC0sym || b == POSTINC0sym) && (dst == FSR0Lsym || dst == FSR0Hsym);
    symbol* d0 = staged ? INDF1sym : dst;
    int32_t d0off = staged ? 0 : doff;
    int32_t d0banked = staged ? 0 : dbanked;
    c << o18LoadW(a, aoff, abanked, line, file);
    c.banksel(b, boff, bbanked) << wf(seq::op_low(cop), b, boff, 0);
    if (d0) c.banksel(d0, d0off, d0banked) << i18_MOVWF(d0, d0off, 0);
    if (dstsize == 2) {
        c << o18LoadW(a, aoff + 1, abanked, line, file);
        c.banksel(b, boff, bbanked) << wf(seq::op_next(cop), b, b == POSTINC0sym ? boff : boff + 1, 0);
        if (dst) {
            int32_t hi = dst == POSTDEC1sym ? doff : doff + 1;
            c.banksel(dst, hi, dbanked) << i18_MOVWF(dst, hi, 0);
        }
    }
    if (staged) c.movff(INDF1sym, 0, FSR0Lsym, 0);
    return c.head();
}

ocode* o18Mul16(symbol* r, int32_t roff, int32_t banked, symbol* a, int32_t aoff, symbol* b, int32_t boff,
                int32_t line, const char* file) {
    Code c(line, file);
    auto w_from = [&](int32_t boffset) { c.movff(b, boffset, WREGsym, 0); };
    auto bank_rH = [&] { c.banksel(r, roff + 1, banked); };
    auto bank_aL = [&] { c.banksel(a, aoff, banked); };
    if (same(r, roff, a, aoff) && same(r, roff, b, boff)) {
        // A square into its own operand: the cross product is taken and
        // doubled while both bytes are still whole, then the low square.
        w_from(boff);
        c << i18_MULWF(a, aoff + 1) << wf(MOVF, PRODLsym, 0, 0) << wf(ADDWF, PRODLsym, 0, 0);
        bank_rH();
        c << i18_MOVWF(r, roff + 1, 0);
        w_from(boff);
        bank_aL();
        c << i18_MULWF(a, aoff);
        c.movff(PRODLsym, 0, r, roff);
        c << wf(MOVF, PRODLsym, 1, 0);
        bank_rH();
        c << wf(ADDWF, r, roff + 1, 1);
    } else if (same(r, roff, b, boff)) {
        w_from(boff + 1);
        c << i18_MULWF(a, aoff);
        c.movff(PRODLsym, 0, r, roff + 1);
        w_from(boff);
        c << i18_MULWF(a, aoff + 1) << wf(MOVF, PRODLsym, 0, 0);
        bank_rH();
        c << wf(ADDWF, r, roff + 1, 1);
        w_from(boff);
        bank_aL();
        c << i18_MULWF(a, aoff);
        c.movff(PRODLsym, 0, r, roff);
        c << wf(MOVF, PRODLsym, 1, 0);
        bank_rH();
        c << wf(ADDWF, r, roff + 1, 1);
    } else if (same(r, roff, a, aoff)) {
        w_from(boff);
        c << i18_MULWF(a, aoff + 1);
        c.movff(PRODLsym, 0, r, roff + 1);
        w_from(boff + 1);
        c << i18_MULWF(a, aoff) << wf(MOVF, PRODLsym, 0, 0) << wf(ADDWF, r, roff + 1, 1);
        w_from(boff);
        c << i18_MULWF(a, aoff);
        c.movff(PRODLsym, 0, r, roff);
        c << wf(MOVF, PRODLsym, 1, 0) << wf(ADDWF, r, roff + 1, 1);
    } else {
        bool parked = r == PRODLsym;
        w_from(boff);
        c << i18_MULWF(a, aoff);
        if (parked) {
            c.movff(PRODLsym, 0, POSTINC1sym, 0).movff(PRODLsym, 1, INDF1sym, 0);
        } else {
            c.movff(PRODLsym, 0, r, roff).movff(PRODLsym, 1, r, roff + 1);
        }
        c << i18_MULWF(a, aoff + 1) << wf(MOVF, PRODLsym, 0, 0);
        if (parked) {
            c << wf(ADDWF, INDF1sym, 0, 1);
        } else {
            bank_rH();
            c << wf(ADDWF, r, roff + 1, 1);
        }
        w_from(boff + 1);
        bank_aL();
        c << i18_MULWF(a, aoff) << wf(MOVF, PRODLsym, 0, 0);
        if (parked) {
            c << wf(ADDWF, INDF1sym, 0, 1);
            c.movff(POSTDEC1sym, 0, PRODLsym, 1).movff(INDF1sym, 0, PRODLsym, 0);
        } else {
            bank_rH();
            c << wf(ADDWF, r, roff + 1, 1);
        }
    }
    return c.head();
}

ocode* o18cop16A(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
                 int32_t sbanked, int32_t line, const char* file) {
    return cop16A(seq::op_low(cop), seq::op_next(cop), dst, doff, dbanked, src, soff, sbanked, line, file);
}

ocode* o18SUB16A(symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff, int32_t sbanked,
                 int32_t line, const char* file) {
    return cop16A(SUBWF, SUBWFB, dst, doff, dbanked, src, soff, sbanked, line, file);
}

ocode* o18cop16A_Iconst(int32_t cop, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                        const char* file) {
    seq::op_low(cop);
    uint32_t c16 = k & 0xFFFF;
    if ((cop != B_AND && c16 == 0) || (cop == B_AND && c16 == 0xFFFF)) return nullptr;
    Code c(line, file);
    bool added = false;
    for (int32_t i = 0; i < 2; ++i) {
        uint32_t x = seq::byte_of(c16, i);
        if (identity_byte(cop, x, added)) {
            skip16(c, dst, i);
            continue;
        }
        seq::OneInst o = one_form(cop, x, added);
        if (o.op != seq::OneOp::None) {
            if (o.op == seq::OneOp::Incf) added = true;
            bool read = o.op != seq::OneOp::Setf && o.op != seq::OneOp::Clrf;
            place16(c, dst, doff, banked, i, read, [&](Code& cc, const Reg& r) { cc << seq::make_one(o, r); });
        } else {
            int32_t op = added ? seq::op_next(cop) : seq::op_low(cop);
            if (cop == B_ADD) added = true;
            place16(c, dst, doff, banked, i, true, [&](Code& cc, const Reg& r) {
                cc << i18_MOVLW(static_cast<int32_t>(x)) << r.wf(op, 1);
            });
        }
    }
    return c.head();
}

ocode* o18SUB16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line, const char* file) {
    uint32_t c16 = k & 0xFFFF;
    if (c16 == 0) return nullptr;
    Code c(line, file);
    bool subtracted = false;
    for (int32_t i = 0; i < 2; ++i) {
        uint32_t x = seq::byte_of(c16, i);
        if (x == 0 && !subtracted) {
            skip16(c, dst, i);
        } else if (x == 1 && !subtracted) {
            subtracted = true;
            place16(c, dst, doff, banked, i, true, [](Code& cc, const Reg& r) { cc << r.wf(DECF, 1); });
        } else {
            int32_t op = subtracted ? SUBWFB : SUBWF;
            subtracted = true;
            place16(c, dst, doff, banked, i, true, [&](Code& cc, const Reg& r) {
                cc << i18_MOVLW(static_cast<int32_t>(x)) << r.wf(op, 1);
            });
        }
    }
    return c.head();
}

ocode* o18MUL16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line, const char* file) {
    uint32_t c16 = k & 0xFFFF;
    if (c16 == 0) return o18MOV16_Gconst(dst, doff, banked, INT_CONST, 0, nullptr, 0, line, file);
    if (seq::is_power_of_two(c16)) return o18SHL16A_Iconst(dst, doff, banked, seq::bit_of(c16), line, file);
    uint32_t neg = (0x10000 - c16) & 0xFFFF;
    if (seq::is_power_of_two(neg)) {
        ocode* l = o18Negate16(dst, doff, banked, line, file);
        return objAppend(l, o18SHL16A_Iconst(dst, doff, banked, seq::bit_of(neg), line, file));
    }
    uint32_t cL = c16 & 0xFF, cH = c16 >> 8;
    Code c(line, file);
    if (seq::is_rom(dst) && cL == 0) {
        c << i18_TBLRDPOSTINC() << i18_MOVLW(static_cast<int32_t>(cH)) << i18_MULWF(TABLATsym, 0);
        c.movff(PRODLsym, 0, TABLATsym, 0) << i18_TBLWTPOSTDEC() << i18_CLRF(TABLATsym, 0, 0) << i18_TBLWT();
    } else if (seq::is_rom(dst) && cL == 1) {
        c << i18_TBLRDPOSTINC();
        if (cH != 1)
            c << i18_MOVLW(static_cast<int32_t>(cH)) << i18_MULWF(TABLATsym, 0) << wf(MOVF, PRODLsym, 0, 0);
        else
            c << wf(MOVF, TABLATsym, 0, 0);
        c << tblrd() << wf(ADDWF, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC();
    } else if (seq::is_rom(dst) || (dst == PRODLsym && c16 != 0x0101)) {
        // MULWF overwrites PROD, and a ROM value cannot be multiplied in
        // place: work on a copy in FSR0L:FSR0H, or without the extended
        // build's stack convention in the math library's free A bytes.
        symbol* scratch = compiler_extended_mode ? FSR0Lsym : AARGB1sym;
        c << o18MOV16(scratch, 0, dst, doff, line, file);
        mul_steps(c, scratch, 0, 0, cL, cH);
        c << o18MOV16(dst, doff, scratch, 0, line, file);
    } else {
        mul_steps(c, dst, doff, banked, cL, cH);
    }
    return c.head();
}

ocode* o18SHL16A(symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt, int32_t coff, int32_t cbanked,
                 int32_t nonzero, int32_t line, const char* file) {
    Code c(line, file);
    if (cnt != WREGsym) c << o18LoadW(cnt, coff, cbanked, line, file);
    bool rom = seq::is_rom(dst), fsr = dst == INDF0sym;
    if (!nonzero) {
        c << wf(MOVF, WREGsym, 0, 0);
        c.bz(fsr ? 6 : rom ? 10 : (dbanked & 0xFF) ? 7 : 6);
    }
    if (fsr) {
        c << i18_BCF(STATUSsym, 0, 0) << wf(RLCF, POSTINC0sym, 0, 1) << wf(RLCF, POSTDEC0sym, 0, 1);
    } else if (rom) {
        c << i18_BCF(STATUSsym, 0, 0) << tblrd() << wf(RLCF, TABLATsym, 0, 1) << i18_TBLWTPOSTINC() << tblrd()
          << wf(RLCF, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC();
    } else {
        c.banksel(dst, doff, dbanked) << i18_BCF(STATUSsym, 0, 0) << wf(RLCF, dst, doff, 1)
                                      << wf(RLCF, dst, doff + 1, 1);
    }
    c << wf(DECF, WREGsym, 0, 1);
    c.bnz(rom ? -8 : -4);
    return c.head();
}

ocode* o18SHL16A_Iconst(symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line, const char* file) {
    uint32_t n = k & 0xFFFF;
    if (n == 0) return nullptr;
    if (n >= 16) return clear16(dst, doff, banked, line, file);
    Code c(line, file);
    if (n != 8) {
        c << i18_MOVLW(static_cast<int32_t>(n)) << o18SHL16A(dst, doff, banked, WREGsym, 0, 0, 1, line, file);
    } else if (dst == INDF0sym) {
        c << wf(MOVF, POSTINC0sym, 0, 0) << i18_MOVWF(POSTDEC0sym, 0, 0) << i18_CLRF(INDF0sym, 0, 0);
    } else if (seq::is_rom(dst)) {
        c << i18_TBLRDPOSTINC() << i18_TBLWTPOSTDEC() << i18_CLRF(TABLATsym, 0, 0) << i18_TBLWT();
    } else {
        c.movff(dst, doff, dst, doff + 1).banksel(dst, doff, banked) << i18_CLRF(dst, doff, 0);
    }
    return c.head();
}

ocode* o18SHR16A(int32_t is_signed, symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt, int32_t coff,
                 int32_t cbanked, int32_t line, const char* file) {
    Code c(line, file);
    if (cnt != WREGsym) c << o18LoadW(cnt, coff, cbanked, line, file);
    c << i18_ANDLW(15) << shr16(is_signed != 0, dst, doff, dbanked, line, file);
    return c.head();
}

ocode* o18SHR16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                        const char* file) {
    uint32_t n = k & 0xFFFF;
    if (n > 15) return clear16(dst, doff, banked, line, file);
    Code c(line, file);
    c << i18_MOVLW(static_cast<int32_t>(n)) << o18SHR16A(is_signed, dst, doff, banked, WREGsym, 0, 0, line, file);
    return c.head();
}

ocode* o18MOV16(symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file) {
    if (same(dst, doff, src, soff)) return nullptr;
    Code c(line, file);
    if (dst == INDF0sym) {
        c.movff(src, soff, POSTINC0sym, 0).movff(src, soff + 1, POSTDEC0sym, 0);
    } else if (seq::is_rom(dst)) {
        c.movff(src, soff, TABLATsym, 0) << i18_TBLWTPOSTINC();
        c.movff(src, soff + 1, TABLATsym, 0) << i18_TBLWTPOSTDEC();
    } else if (src == INDF0sym) {
        c.movff(POSTINC0sym, 0, dst, doff).movff(POSTDEC0sym, 0, dst, doff + 1);
    } else if (seq::is_rom(src)) {
        c << i18_TBLRDPOSTINC();
        c.movff(TABLATsym, 0, dst, doff) << i18_TBLRDPOSTDEC();
        c.movff(TABLATsym, 0, dst, doff + 1);
    } else {
        c.movff(src, soff, dst, doff).movff(src, soff + 1, dst, doff + 1);
    }
    return c.head();
}

ocode* o18MOV16_Gconst(symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value, symbol* csym,
                       int32_t coff, int32_t line, const char* file) {
    Code c(line, file);
    auto store = [&](symbol* s, int32_t off, int32_t i) {
        c << o18StoreLiteralF(s, off, 0, kind, value, csym, coff, i, line, file);
    };
    if (dst == INDF0sym) {
        store(POSTINC0sym, 0, 0);
        store(POSTDEC0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        store(TABLATsym, 0, 0);
        c << i18_TBLWTPOSTINC();
        store(TABLATsym, 0, 1);
        c << i18_TBLWTPOSTDEC();
    } else {
        c.banksel(dst, doff, banked);
        store(dst, doff, 0);
        store(dst, doff + 1, 1);
    }
    return c.head();
}

ocode* o18Negate16(symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file) {
    Code c(line, file);
    if (dst == INDF0sym) {
        c << i18_NEGF(POSTINC0sym, 0) << wf(COMF, INDF0sym, 0, 1) << i18_MOVLW(0) << wf(ADDWFC, POSTDEC0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        c << tblrd() << i18_NEGF(TABLATsym, 0) << i18_TBLWTPOSTINC() << tblrd() << wf(COMF, TABLATsym, 0, 1)
          << i18_MOVLW(0) << wf(ADDWFC, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC();
    } else {
        c.banksel(dst, doff, banked) << i18_NEGF(dst, doff) << wf(COMF, dst, doff + 1, 1) << i18_MOVLW(0)
                                     << wf(ADDWFC, dst, doff + 1, 1);
    }
    return c.head();
}

ocode* o18Equal16_Gconst(symbol* src, int32_t soff, int32_t banked, int32_t kind, uint32_t value, symbol* csym,
                         int32_t coff, int32_t line, const char* file) {
    return o18Equal_Gconst(2, src, soff, banked, kind, value, csym, coff, line, file);
}

ocode* o18BumpRamPointer(uint32_t k, int32_t line, const char* file) {
    uint32_t n = k & 0xFFFF;
    Code c(line, file);
    if (n == 0) return nullptr;
    if (n == 1) return objInst(wf(MOVF, POSTINC0sym, 0, 1), line, file);
    uint32_t nL = n & 0xFF, nH = n >> 8;
    if (nL != 0) {
        bump_first(c, FSR0Lsym, 0, nL);
        c << i18_MOVLW(static_cast<int32_t>(nH)) << wf(ADDWFC, FSR0Lsym, 1, 1);
    } else {
        bump_first(c, FSR0Lsym, 1, nH);
    }
    return c.head();
}

ocode* o18BumpNearRomPointer(uint32_t k, int32_t line, const char* file) {
    uint32_t n = k & 0xFFFF;
    uint32_t nL = n & 0xFF, nH = n >> 8;
    Code c(line, file);
    if (nL != 0) {
        bump_first(c, TBLPTRLsym, 0, nL);
        c << i18_MOVLW(static_cast<int32_t>(nH)) << wf(ADDWFC, TBLPTRLsym, 1, 1);
    } else if (nH != 0) {
        bump_first(c, TBLPTRLsym, 1, nH);
    }
    return c.head();
}
