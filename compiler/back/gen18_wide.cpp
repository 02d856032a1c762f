// Three- and four-byte sequences. Pointer operands are walked upward and
// left past the last byte touched, except where a sequence passes over the
// value several times (in-place shifts, negation), which addresses the
// bytes through PLUSW0 or walks TBLPTR back.
#include <functional>

#include "compiler/back/gen18seq_util.h"
#include "compiler/front/textutil.h"

using seq::Code;
using seq::Reg;

namespace {

// Builds PIC18 instruction lists that compare, combine, shift, move and negate values of two to
// four bytes, byte by byte. The operand's symbol picks the access: INDF0 walks FSR0, a
// program-memory symbol walks TBLPTR through TABLAT, null means a stack slot, and others are
// variables with an optional BANKSEL. Helpers turn byte i into a register and read, store or
// modify it; the public functions chain them from the low byte up, or from the top down for right
// shifts. Arithmetic passes its carry between bytes in C, so instructions placed between two bytes
// must leave C alone.
inst* wf(int32_t op, symbol* s, int32_t off, int32_t d) { return i18_opWF(op, s, off, d, 0); }

// A null symbol is a stack slot, so it fails here together with FSR0 and program-memory operands;
// none of these gets a BANKSEL.
bool is_var(const symbol* s) { return s && s != INDF0sym && !seq::is_rom(s); }
// The flag is taken from the low byte of banked alone, so 0x100 counts as not banked.
bool banked_var(const symbol* s, int32_t banked) { return is_var(s) && (banked & 0xFF) != 0; }

// The register that reaches byte i of an operand; a value in program
// memory is read into TABLAT first.
Reg reach(Code& c, symbol* s, int32_t off, int32_t i) {
    // POSTINC0 steps FSR0 on every access, so the returned register must be used in exactly one
    // instruction.
    if (s == INDF0sym) return Reg::var(POSTINC0sym, 0);
    if (seq::is_rom(s)) {
        // The read is appended at once, ahead of the instruction that will use the returned
        // register. It leaves W and C alone, so it may stand inside a carry chain.
        c << i18_TBLRDPOSTINC();
        return Reg::var(TABLATsym, 0);
    }
    if (!s) return Reg::slot(off + i);
    return Reg::var(s, off + i);
}

// BANKSEL before an access of byte i: every access when both operands are
// banked variables, else before byte 0 only.
void bank_for(Code& c, symbol* s, int32_t off, int32_t banked, bool other_banked, int32_t i) {
    if (!banked_var(s, banked)) return;
    // There is one bank register. With two banked operands each selection undoes the other, so it
    // is repeated for every byte; with one, the selection at byte 0 serves the rest, which takes
    // the operand to lie within one bank.
    if (other_banked || i == 0) c << i18_BANKSEL(s, off + i);
}

// Stores W into byte i of a destination.
void store_w(Code& c, symbol* dst, int32_t doff, int32_t dbanked, int32_t i) {
    // MOVWF and the table write leave C untouched, so a result byte can be stored between two
    // steps of an addition or subtraction.
    if (dst == INDF0sym) {
        c << i18_MOVWF(POSTINC0sym, 0, 0);
    } else if (seq::is_rom(dst)) {
        c << i18_MOVWF(TABLATsym, 0, 0) << i18_TBLWTPOSTINC();
    } else {
        c.banksel(dst, doff + i, dbanked) << i18_MOVWF(dst, doff + i, 0);
    }
}

// Stores byte i of an n-byte result. Operands read through TBLPTR must stay
// valid: a TBLPTR destination is written only once the last byte has been
// computed, the bytes below it waiting in PRODL and PRODH.
void store_result(Code& c, int32_t n, symbol* dst, int32_t doff, int32_t dbanked, int32_t i) {
    if (dst != TBLPTRLsym) {
        store_w(c, dst, doff, dbanked, i);
    } else if (i < n - 1) {
        // For n = 3, byte 0 waits in PRODL and byte 1 in PRODH. Byte 2 then goes straight to the
        // top of TBLPTR and the loop below copies PRODH and PRODL after it. MOVWF and MOVFF keep
        // the carry chain intact.
        c << i18_MOVWF(PRODLsym, i, 0);
    } else {
        c << i18_MOVWF(TBLPTRLsym, i, 0);
        for (int32_t j = i - 1; j >= 0; --j) c.movff(PRODLsym, j, TBLPTRLsym, j);
    }
}

// Used by the signed comparisons, which look at the top byte before walking up from the bottom;
// through TBLPTR that would mean moving the pointer there and back.
void reject_rom(const symbol* s) {
    if (seq::is_rom(s)) _assert("operand not in program memory", __FILE__, __LINE__);
}

// The top byte of a signed operand: into W (MOVF), or its sign into C
// (RLCF); INDF0 reaches it through PLUSW0 without moving FSR0, and for the
// sign through PRODL so that XORWF PRODL,W can follow.
void top_to_w(Code& c, symbol* s, int32_t off, int32_t banked, int32_t n) {
    if (s == INDF0sym) {
        // PLUSW0 adds W to FSR0 for this access alone, so n = 4 loads 3 and reads the fourth byte
        // while FSR0 stays on byte 0.
        c << i18_MOVLW(n - 1) << wf(MOVF, PLUSW0sym, 0, 0);
    } else if (!s) {
        c << i18_opWF_idx(MOVF, off + n - 1, 0);
    } else {
        c.banksel(s, off, banked) << wf(MOVF, s, off + n - 1, 0);
    }
}

void sign_to_c(Code& c, symbol* s, int32_t off, int32_t banked, int32_t n) {
    if (s == INDF0sym) {
        c << i18_MOVLW(n - 1);
        // RLCF with its result sent to W moves bit 7 into C and leaves the operand as it was. The
        // copy in PRODL remains for top_reg.
        c.movff(PLUSW0sym, 0, PRODLsym, 0) << wf(RLCF, PRODLsym, 0, 0);
    } else if (!s) {
        c << i18_opWF_idx(RLCF, off + n - 1, 0);
    } else {
        c.banksel(s, off, banked) << wf(RLCF, s, off + n - 1, 0);
    }
}

Reg top_reg(symbol* s, int32_t off, int32_t n) {
    // Valid only after sign_to_c has run on the same operand, which is what puts the top byte into
    // PRODL.
    if (s == INDF0sym) return Reg::var(PRODLsym, 0);
    if (!s) return Reg::slot(off + n - 1);
    return Reg::var(s, off + n - 1);
}

// The copy target of a compound assignment; dropped when it is the
// destination itself.
struct Copy {
    symbol* s;
    int32_t off;
    int32_t banked;
    bool present() const { return s != nullptr; }
};

Copy copy_target(symbol* copy, int32_t coff, int32_t cbanked, symbol* dst, int32_t doff) {
    // Only symbol and offset are compared; the bank flag plays no part. A null copy symbol also
    // ends up as not present.
    if (copy == dst && coff == doff) return {nullptr, 0, 0};
    return {copy, coff, cbanked};
}

// Steps after the last byte changed serve nothing, as when OR with 1 leaves three identity bytes
// at the end. FSR0 or TBLPTR may thus stop short of the operand's end, so later code cannot count
// on its position.
ocode* remove_pointer_steps(ocode* list, symbol* dst) {
    if (dst == INDF0sym) return o18RemoveTrailingPOSTINCs(list, nullptr);
    if (seq::is_rom(dst)) return o18RemoveTrailingTBLRDPOSTINCs(list, nullptr);
    return list;
}

// An identity byte of a compound assignment: only the pointer step and the
// copy remain.
void skip_byte(Code& c, const Copy& cp, symbol* dst, int32_t doff, int32_t i) {
    if (dst == INDF0sym) {
        if (cp.present())
            c.movff(POSTINC0sym, 0, cp.s, cp.off + i);
        else
            c << wf(MOVF, POSTINC0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        // The read both advances TBLPTR and leaves the unchanged byte in TABLAT, ready for the
        // copy.
        c << i18_TBLRDPOSTINC();
        if (cp.present()) c.movff(TABLATsym, 0, cp.s, cp.off + i);
    } else if (cp.present()) {
        c.movff(dst, doff + i, cp.s, cp.off + i);
    }
}

// Places the instruction(s) of byte i in place on the destination, then
// copies the result byte.
void place_byte(Code& c, const Copy& cp, symbol* dst, int32_t doff, int32_t dbanked, int32_t i,
                const std::function<void(Code&, const Reg&)>& emit) {
    if (dst == INDF0sym) {
        if (cp.present()) {
            // With a copy to make, the change is done without stepping and the MOVFF that copies
            // the byte does the step. Without one, the changing instruction steps FSR0 itself. So
            // emit must touch its register in a single instruction, or FSR0 would move twice.
            emit(c, Reg::var(INDF0sym, 0));
            c.movff(POSTINC0sym, 0, cp.s, cp.off + i);
        } else {
            emit(c, Reg::var(POSTINC0sym, 0));
        }
    } else if (seq::is_rom(dst)) {
        // Read without a step, change TABLAT, then write and step: the write has to reach the
        // address that was read. TABLAT still holds the result for the copy.
        c << i18_TBLRD();
        emit(c, Reg::var(TABLATsym, 0));
        c << i18_TBLWTPOSTINC();
        if (cp.present()) c.movff(TABLATsym, 0, cp.s, cp.off + i);
    } else {
        c.banksel(dst, doff + i, dbanked);
        emit(c, Reg::var(dst, doff + i));
        if (cp.present()) c.movff(dst, doff + i, cp.s, cp.off + i);
    }
}

// Two bytes are accepted as well as three and four.
void check_width(int32_t n) { COMPILER_ASSERT(n >= 2 && n <= 4); }

// The loop body of a variable shifted in place, W (or INDF1) counting.
void var_left_loop(Code& c, int32_t n, symbol* dst, int32_t doff) {
    // C supplies the bit entering at the bottom. It is cleared on every pass, since both the last
    // rotate and the DECF change it.
    c << i18_BCF(STATUSsym, 0, 0);
    for (int32_t i = 0; i < n; ++i) c << wf(RLCF, dst, doff + i, 1);
    c << wf(DECF, WREGsym, 0, 1);
    // The distance counts from the branch itself back to the BCF: one BCF, n rotates and one DECF,
    // so n = 4 gives -6. An instruction added to the loop must be added here and to the callers'
    // BZ distances.
    c.bnz(-(n + 2));
}

void var_right_loop(Code& c, bool arith, int32_t n, symbol* dst, int32_t doff) {
    // Reading the sign overwrites W, so the count moves to the free stack byte at FSR1. Rotating
    // the top byte into W puts its sign into C without changing the value.
    if (arith) c << i18_MOVWF(INDF1sym, 0, 0) << wf(RLCF, dst, doff + n - 1, 0);
    else c << i18_BCF(STATUSsym, 0, 0);
    for (int32_t j = n - 1; j >= 0; --j) c << wf(RRCF, dst, doff + j, 1);
    c << wf(DECF, arith ? INDF1sym : WREGsym, 0, 1);
    // One distance fits both forms. The logical loop returns to its BCF, the arithmetic one to the
    // RLCF, past the MOVWF that stores the count once.
    c.bnz(-(n + 2));
}

// W holds the count (not zero unless `guard`, in which case Z reflects it).
void shl_loop(Code& c, int32_t n, bool guard, symbol* dst, int32_t doff, int32_t dbanked) {
    if (dst == INDF0sym) {
        if (guard) c.bz(2 * n + 4);
        // W is needed as the index for PLUSW0, so the count lives at INDF1. The loop returns to
        // the BCF; for n = 4 it jumps back 9 and the guard skips 12.
        c << i18_MOVWF(INDF1sym, 0, 0) << i18_BCF(STATUSsym, 0, 0) << wf(RLCF, INDF0sym, 0, 1);
        for (int32_t i = 1; i < n; ++i) c << i18_MOVLW(i) << wf(RLCF, PLUSW0sym, 0, 1);
        c << wf(DECF, INDF1sym, 0, 1);
        c.bnz(-(2 * n + 1));
    } else if (seq::is_rom(dst)) {
        if (guard) c.bz(4 * n + 3);
        c << i18_BCF(STATUSsym, 0, 0);
        // The last write does not step, so n - 1 backward steps bring TBLPTR to byte 0 for the
        // next pass and for the caller. The rotates work in TABLAT, which leaves the count in W.
        for (int32_t i = 0; i < n; ++i)
            c << i18_TBLRD() << wf(RLCF, TABLATsym, 0, 1) << (i == n - 1 ? i18_TBLWT() : i18_TBLWTPOSTINC());
        for (int32_t i = 1; i < n; ++i) c << i18_TBLRDPOSTDEC();
        c << wf(DECF, WREGsym, 0, 1);
        c.bnz(-(4 * n + 1));
    } else {
        bool bank = (dbanked & 0xFF) != 0;
        // The skip covers the BCF, n rotates, DECF and BNZ, plus the BANKSEL when there is one.
        // The BANKSEL stays outside the loop, as the bank does not change between passes.
        if (guard) c.bz(n + 4 + (bank ? 1 : 0));
        c.banksel(dst, doff, dbanked);
        var_left_loop(c, n, dst, doff);
    }
}

void shr_loop(Code& c, bool arith, int32_t n, bool guard, symbol* dst, int32_t doff, int32_t dbanked) {
    if (dst == INDF0sym) {
        // The arithmetic form is one word longer, since a MOVLW and RLCF fetch the sign where the
        // logical form needs one BCF.
        if (guard) c.bz(arith ? 2 * n + 5 : 2 * n + 4);
        c << i18_MOVWF(INDF1sym, 0, 0);
        if (arith) c << i18_MOVLW(n - 1) << wf(RLCF, PLUSW0sym, 0, 0);
        else c << i18_BCF(STATUSsym, 0, 0);
        // Right shifts run from the top byte down, so each rotate hands its lowest bit through C
        // to the byte below. MOVLW does not disturb C.
        for (int32_t j = n - 1; j >= 1; --j) c << i18_MOVLW(j) << wf(RRCF, PLUSW0sym, 0, 1);
        c << wf(RRCF, INDF0sym, 0, 1) << wf(DECF, INDF1sym, 0, 1);
        c.bnz(arith ? -(2 * n + 2) : -(2 * n + 1));
    } else if (seq::is_rom(dst)) {
        if (guard) c.bz(arith ? 4 * n + 3 : 4 * n + 2);
        if (arith) c << i18_MOVWF(INDF1sym, 0, 0);
        // The last of these reads leaves the top byte in TABLAT with TBLPTR on it, so the sign can
        // be taken and the first rotate done without another read.
        for (int32_t i = 1; i < n; ++i) c << i18_TBLRDPREINC();
        if (arith) c << wf(RLCF, TABLATsym, 0, 0);
        else c << i18_BCF(STATUSsym, 0, 0);
        c << wf(RRCF, TABLATsym, 0, 1) << i18_TBLWTPOSTDEC();
        for (int32_t j = n - 2; j >= 0; --j)
            c << i18_TBLRD() << wf(RRCF, TABLATsym, 0, 1) << (j == 0 ? i18_TBLWT() : i18_TBLWTPOSTDEC());
        c << wf(DECF, arith ? INDF1sym : WREGsym, 0, 1);
        // Both forms jump back to the first forward step. The arithmetic form's extra MOVWF lies
        // before the loop and so affects the guard distance alone.
        c.bnz(-4 * n);
    } else {
        bool bank = (dbanked & 0xFF) != 0;
        if (guard) c.bz(n + (arith ? 5 : 4) + (bank ? 1 : 0));
        c.banksel(dst, doff, dbanked);
        var_right_loop(c, arith, n, dst, doff);
    }
}

void load_count(Code& c, symbol* cnt, int32_t coff, int32_t cbanked) {
    // WREGsym says that the count is already in W.
    if (cnt != WREGsym) c << o18LoadW(cnt, coff, cbanked, c.line(), c.file());
}

}  // namespace

// Ends with Z set when the values are equal. The first differing byte leaves through the label
// with Z clear, so an operand read through FSR0 or TBLPTR has then been walked only part of the
// way.
ocode* o18Equal_Gconst(int32_t n, symbol* src, int32_t soff, int32_t banked, int32_t kind, uint32_t value,
                       symbol* csym, int32_t coff, int32_t line, const char* file) {
    check_width(n);
    symbol* l = sym_temp_label(line, file);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0 && is_var(src)) c.banksel(src, soff, banked);
        // Done ahead of the literal, so that a program-memory byte is already in TABLAT when W is
        // loaded.
        Reg r = reach(c, src, soff, i);
        // A known zero byte needs no XOR, because MOVF sets Z by itself. For 0x000100 bytes 0 and
        // 2 are merely loaded, and byte 1 is compared with 1. Constants of other kinds take the
        // literal for every byte.
        if (kind != INT_CONST || seq::byte_of(value, i) != 0) {
            c << o18StoreLiteralF(WREGsym, 0, 0, kind, value, csym, coff, i, line, file) << r.wf(XORWF, 0);
        } else {
            c << r.wf(MOVF, 0);
        }
        if (i < n - 1) c << objBNZSymbol(l, line, file);
    }
    c << objLabel(l, line, file);
    return c.head();
}

// Leaves Z set for equal values, with an early exit at the first difference. The operands cannot
// both be INDF0, as a single FSR0 would be stepped by both.
ocode* o18Equal(int32_t n, symbol* a, int32_t aoff, int32_t abanked, symbol* b, int32_t boff, int32_t bbanked,
                int32_t line, const char* file) {
    check_width(n);
    symbol* l = sym_temp_label(line, file);
    Code c(line, file);
    bool ab = banked_var(a, abanked), bb = banked_var(b, bbanked);
    for (int32_t i = 0; i < n; ++i) {
        bank_for(c, a, aoff, abanked, bb, i);
        c << reach(c, a, aoff, i).wf(MOVF, 0);
        bank_for(c, b, boff, bbanked, ab, i);
        c << reach(c, b, boff, i).wf(XORWF, 0);
        if (i < n - 1) c << objBNZSymbol(l, line, file);
    }
    c << objLabel(l, line, file);
    return c.head();
}

// Subtracts b from a and leaves C set when a is at least b. The differences themselves stay in W
// and are dropped.
ocode* o18CompareLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, int32_t abanked, symbol* b,
                      int32_t boff, int32_t bbanked, int32_t line, const char* file) {
    check_width(n);
    symbol* l = sym_temp_label(line, file);
    Code c(line, file);
    bool ab = banked_var(a, abanked), bb = banked_var(b, bbanked);
    if (is_signed) {
        reject_rom(a);
        reject_rom(b);
        // C takes the sign of b, and the XOR sets N when the signs differ. C is then already the
        // answer: for a = 1 and b = -1 it is 1, since a is greater. With equal signs the unsigned
        // subtraction orders the values correctly.
        sign_to_c(c, b, boff, bbanked, n);
        top_to_w(c, a, aoff, abanked, n);
        // Loading the top of a selected a's bank, so b's has to be selected again before the XOR.
        if (ab && bb) c << i18_BANKSEL(b, boff);
        c << top_reg(b, boff, n).wf(XORWF, 0);
        c << objBNSymbol(l, line, file);
    }
    for (int32_t i = 0; i < n; ++i) {
        bank_for(c, b, boff, bbanked, ab, i);
        c << reach(c, b, boff, i).wf(MOVF, 0);
        bank_for(c, a, aoff, abanked, bb, i);
        c << reach(c, a, aoff, i).wf(i == 0 ? SUBWF : SUBWFB, 0);
    }
    c << objLabel(l, line, file);
    return c.head();
}

ocode* o18CompareLong_Iconst1(int32_t is_signed, symbol* src, int32_t soff, int32_t banked, uint32_t k,
                              int32_t line, const char* file) {
    symbol* l = sym_temp_label(line, file);
    Code c(line, file);
    if (is_signed) {
        reject_rom(src);
        // C is preset to the sign of k, the answer if the signs differ. The load and XORLW that
        // follow leave C alone. Otherwise the loop computes src - k, so C means src is at least k.
        c << ((k & 0x80000000u) ? i18_BSF(STATUSsym, 0, 0) : i18_BCF(STATUSsym, 0, 0));
        top_to_w(c, src, soff, banked, 4);
        c << i18_XORLW(seq::byte_of(k, 3)) << objBNSymbol(l, line, file);
    }
    for (int32_t i = 0; i < 4; ++i) {
        c << i18_MOVLW(seq::byte_of(k, i));
        // In the signed case loading the top byte has already selected the bank.
        if (i == 0 && !is_signed && is_var(src)) c.banksel(src, soff, banked);
        c << reach(c, src, soff, i).wf(i == 0 ? SUBWF : SUBWFB, 0);
    }
    c << objLabel(l, line, file);
    return c.head();
}

ocode* o18CompareLong_Iconst2(int32_t is_signed, symbol* src, int32_t soff, int32_t banked, uint32_t k,
                              int32_t line, const char* file) {
    symbol* l = sym_temp_label(line, file);
    Code c(line, file);
    if (is_signed) {
        reject_rom(src);
        // This is the opposite comparison: C ends up set when k is at least src. If the signs
        // differ, src's sign bit in C is the answer, as a negative src is below a non-negative k.
        sign_to_c(c, src, soff, banked, 4);
        c << i18_MOVLW(seq::byte_of(k, 3)) << top_reg(src, soff, 4).wf(XORWF, 0) << objBNSymbol(l, line, file);
    }
    // SUBFWB computes W minus the register and takes a borrow from C on each byte, so C must start
    // at 1, meaning no borrow. It also discards what the sign test left there.
    c << i18_BSF(STATUSsym, 0, 0);
    for (int32_t i = 0; i < 4; ++i) {
        c << i18_MOVLW(seq::byte_of(k, i));
        if (i == 0 && !is_signed && is_var(src)) c.banksel(src, soff, banked);
        c << reach(c, src, soff, i).wf(SUBFWB, 0);
    }
    c << objLabel(l, line, file);
    return c.head();
}

ocode* o18SUBLong(int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* a, int32_t aoff, int32_t abanked,
                  symbol* b, int32_t boff, int32_t bbanked, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        // Selected anew for each byte, because the other operand or the stored result may have
        // changed the bank.
        if (is_var(b)) c.banksel(b, boff + i, bbanked);
        // SUBWF takes W away from the register, so b is loaded first and the result is a - b. Byte
        // 0 starts the chain without a borrow and the higher bytes use SUBWFB.
        c << reach(c, b, boff, i).wf(MOVF, 0);
        if (is_var(a)) c.banksel(a, aoff + i, abanked);
        c << reach(c, a, aoff, i).wf(i == 0 ? SUBWF : SUBWFB, 0);
        store_result(c, n, dst, doff, dbanked, i);
    }
    return c.head();
}

ocode* o18copLong(int32_t cop, int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* a, int32_t aoff,
                  int32_t abanked, symbol* b, int32_t boff, int32_t bbanked, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        if (is_var(a)) c.banksel(a, aoff + i, abanked);
        c << reach(c, a, aoff, i).wf(MOVF, 0);
        if (is_var(b)) c.banksel(b, boff + i, bbanked);
        // Byte 0 uses the operator's first form and the higher bytes its follow-on form, which
        // lets an addition take in the carry from below.
        c << reach(c, b, boff, i).wf(i == 0 ? seq::op_low(cop) : seq::op_next(cop), 0);
        store_result(c, n, dst, doff, dbanked, i);
    }
    return c.head();
}

namespace {

ocode* cop_long_a(int32_t low, int32_t high, int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff,
                  int32_t dbanked, symbol* src, int32_t soff, int32_t sbanked, int32_t line, const char* file) {
    check_width(n);
    Copy cp = copy_target(copy, coff, 0, dst, doff);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        int32_t op = i == 0 ? low : high;
        // Here the pointer belongs to the destination and place_byte steps it, so the source byte
        // is loaded by offset instead.
        if (dst == INDF0sym || seq::is_rom(dst)) {
            c << o18LoadW(src, soff + i, sbanked, line, file);
        } else if (src == INDF0sym) {
            c << wf(MOVF, POSTINC0sym, 0, 0);
        } else if (seq::is_rom(src)) {
            c << i18_TBLRDPOSTINC() << wf(MOVF, TABLATsym, 0, 0);
        } else {
            c << o18LoadW(src, soff + i, sbanked, line, file);
        }
        place_byte(c, cp, dst, doff, dbanked, i, [op](Code& cc, const Reg& r) { cc << r.wf(op, 1); });
    }
    return c.head();
}

}  // namespace

ocode* o18copLongA(int32_t cop, int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked,
                   symbol* src, int32_t soff, int32_t sbanked, int32_t line, const char* file) {
    return cop_long_a(seq::op_low(cop), seq::op_next(cop), n, copy, coff, dst, doff, dbanked, src, soff, sbanked,
                      line, file);
}

ocode* o18SUBLongA(int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                   int32_t soff, int32_t sbanked, int32_t line, const char* file) {
    // With the source in W, SUBWF and SUBWFB give destination minus source, stored in place.
    return cop_long_a(SUBWF, SUBWFB, n, copy, coff, dst, doff, dbanked, src, soff, sbanked, line, file);
}

ocode* o18copLongA_Iconst(int32_t cop, int32_t n, symbol* copy, int32_t coff, int32_t cbanked, symbol* dst,
                          int32_t doff, int32_t dbanked, uint32_t k, int32_t line, const char* file) {
    check_width(n);
    seq::op_low(cop);
    Copy cp = copy_target(copy, coff, cbanked, dst, doff);
    Code c(line, file);
    // Set once an addition has been emitted, from when on C holds a carry the higher bytes must
    // take in. It stays false for the logical operators.
    bool added = false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t x = seq::byte_of(k, i);
        // A zero byte of an addition can be skipped only below the first byte added. For k =
        // 0x000100 byte 0 is skipped and byte 1 incremented, but byte 2 still needs an ADDWFC of
        // 0.
        bool identity = ((cop == B_OR || cop == B_XOR) && x == 0) || (cop == B_AND && x == 0xFF) ||
                        (cop == B_ADD && x == 0 && !added);
        if (identity) {
            skip_byte(c, cp, dst, doff, i);
            continue;
        }
        // The result is a constant whatever the old value was, so copy and destination are both
        // written directly, with no read of the destination.
        bool set = cop == B_OR && x == 0xFF, clear = cop == B_AND && x == 0;
        if (set || clear) {
            if (cp.present()) {
                c.banksel(cp.s, cp.off + i, cp.banked);
                c << (set ? i18_SETF(cp.s, cp.off + i, 0) : i18_CLRF(cp.s, cp.off + i, 0));
            }
            Reg r;
            if (dst == INDF0sym) {
                r = Reg::var(POSTINC0sym, 0);
            } else if (seq::is_rom(dst)) {
                r = Reg::var(TABLATsym, 0);
            } else {
                c.banksel(dst, doff + i, dbanked);
                r = Reg::var(dst, doff + i);
            }
            c << (set ? r.setf() : r.clrf());
            if (seq::is_rom(dst)) c << i18_TBLWTPOSTINC();
            continue;
        }
        // One instruction replaces loading a literal where the byte allows it: OR with 0x10 sets
        // bit 4, AND with 0xEF clears it, XOR with 0x08 toggles bit 3, and XOR with 0xFF
        // complements. INCF fits an addition of 1 only when no carry comes in; it sets C for the
        // next byte.
        seq::OneInst o;
        using seq::OneOp;
        if (cop == B_XOR && x == 0xFF) o.op = OneOp::Comf;
        else if (cop == B_OR && seq::is_power_of_two(x)) o = {OneOp::Bsf, seq::bit_of(x)};
        else if (cop == B_XOR && seq::is_power_of_two(x)) o = {OneOp::Btg, seq::bit_of(x)};
        else if (cop == B_AND && seq::one_clear_bit(x) >= 0) o = {OneOp::Bcf, seq::one_clear_bit(x)};
        else if (cop == B_ADD && x == 1 && !added) o.op = OneOp::Incf;
        if (o.op != OneOp::None) {
            if (o.op == OneOp::Incf) added = true;
            place_byte(c, cp, dst, doff, dbanked, i, [o](Code& cc, const Reg& r) { cc << seq::make_one(o, r); });
        } else {
            int32_t op = added ? seq::op_next(cop) : seq::op_low(cop);
            if (cop == B_ADD) added = true;
            place_byte(c, cp, dst, doff, dbanked, i, [op, x](Code& cc, const Reg& r) {
                cc << i18_MOVLW(static_cast<int32_t>(x)) << r.wf(op, 1);
            });
        }
    }
    return remove_pointer_steps(c.head(), dst);
}

ocode* o18SUBLongA_Iconst(int32_t n, symbol* copy, int32_t coff, symbol* dst, int32_t doff, int32_t dbanked,
                          uint32_t k, int32_t line, const char* file) {
    check_width(n);
    Copy cp = copy_target(copy, coff, 0, dst, doff);
    Code c(line, file);
    bool subtracted = false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t x = seq::byte_of(k, i);
        // A zero byte above the first subtraction still has to take in the borrow. For k = 0x0100
        // byte 0 is skipped, byte 1 is decremented, and byte 2 gets a SUBWFB of 0.
        if (x == 0 && !subtracted) {
            skip_byte(c, cp, dst, doff, i);
        } else if (x == 1 && !subtracted) {
            subtracted = true;
            // DECF leaves C as a subtraction would, so the SUBWFB of the next byte can follow it.
            place_byte(c, cp, dst, doff, dbanked, i, [](Code& cc, const Reg& r) { cc << r.wf(DECF, 1); });
        } else {
            int32_t op = subtracted ? SUBWFB : SUBWF;
            subtracted = true;
            place_byte(c, cp, dst, doff, dbanked, i, [op, x](Code& cc, const Reg& r) {
                cc << i18_MOVLW(static_cast<int32_t>(x)) << r.wf(op, 1);
            });
        }
    }
    return remove_pointer_steps(c.head(), dst);
}

ocode* o18SHLLongA(int32_t n, int32_t may_be_zero, symbol* dst, int32_t doff, int32_t dbanked, symbol* cnt,
                   int32_t coff, int32_t cbanked, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    load_count(c, cnt, coff, cbanked);
    // Limits the count to 0 through 31 and sets Z for the guard, so 32 shifts by nothing. When
    // may_be_zero is 0 the caller must ensure a nonzero count, as DECF would take 0 to 255 and the
    // loop would run 256 times.
    if (may_be_zero) c << i18_ANDLW(31);
    shl_loop(c, n, may_be_zero != 0, dst, doff, dbanked);
    return c.head();
}

ocode* o18SHLLongA_Iconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                          const char* file) {
    check_width(n);
    // No code is produced for a count of 0 or for one as wide as the value, such as 24 with n = 3;
    // the caller gets null and has to deal with it.
    if (k == 0 || k >= static_cast<uint32_t>(8 * n)) return nullptr;
    Code c(line, file);
    if (k == 1) {
        if (dst == INDF0sym) {
            c << i18_BCF(STATUSsym, 0, 0) << wf(RLCF, INDF0sym, 0, 1);
            for (int32_t i = 1; i < n; ++i) c << i18_MOVLW(i) << wf(RLCF, PLUSW0sym, 0, 1);
        } else if (seq::is_rom(dst)) {
            c << i18_TBLRD() << i18_BCF(STATUSsym, 0, 0) << wf(RLCF, TABLATsym, 0, 1);
            // Writing the finished byte and reading the next one leave C alone, so the bit shifted
            // out reaches the following rotate.
            for (int32_t i = 1; i < n; ++i) c << i18_TBLWTPOSTINC() << i18_TBLRD() << wf(RLCF, TABLATsym, 0, 1);
            c << i18_TBLWT();
            for (int32_t i = 1; i < n; ++i) c << i18_TBLRDPOSTDEC();
        } else {
            c.banksel(dst, doff, banked) << i18_BCF(STATUSsym, 0, 0);
            for (int32_t i = 0; i < n; ++i) c << wf(RLCF, dst, doff + i, 1);
        }
    } else if (k == 8 && (is_var(dst) || n == 3 || n == 4)) {
        if (is_var(dst)) {
            // A shift by 8 moves whole bytes. Going from the top down reads each byte before it is
            // overwritten.
            for (int32_t i = n - 2; i >= 0; --i) c.movff(dst, doff + i, dst, doff + i + 1);
            c.banksel(dst, doff, banked) << i18_CLRF(dst, doff, 0);
        } else if (dst == INDF0sym) {
            // W and PRODH take turns holding the old byte that goes one place higher. 0x44332211
            // becomes 0x33221100: 0x11 waits in W while byte 0 is cleared, 0x22 in PRODH while
            // 0x11 is stored, then 0x33 in W.
            c << wf(MOVF, INDF0sym, 0, 0) << i18_CLRF(POSTINC0sym, 0, 0);
            c.movff(INDF0sym, 0, PRODLsym, 1) << i18_MOVWF(POSTINC0sym, 0, 0);
            if (n == 4) {
                c << wf(MOVF, INDF0sym, 0, 0);
                c.movff(PRODLsym, 1, POSTINC0sym, 0) << i18_MOVWF(INDF0sym, 0, 0);
            } else {
                c.movff(PRODLsym, 1, POSTINC0sym, 0);
            }
        } else {
            // The same exchange as through FSR0, except that each byte passes through TABLAT and
            // is written back before the next is read.
            c << i18_TBLRD() << wf(MOVF, TABLATsym, 0, 0) << i18_CLRF(TABLATsym, 0, 0) << i18_TBLWTPOSTINC()
              << i18_TBLRD();
            c.movff(TABLATsym, 0, PRODLsym, 1) << i18_MOVWF(TABLATsym, 0, 0) << i18_TBLWTPOSTINC();
            if (n == 4) {
                c << i18_TBLRD() << wf(MOVF, TABLATsym, 0, 0);
                c.movff(PRODLsym, 1, TABLATsym, 0) << i18_TBLWTPOSTINC() << i18_MOVWF(TABLATsym, 0, 0);
            } else {
                c.movff(PRODLsym, 1, TABLATsym, 0);
            }
            c << i18_TBLWT();
        }
    } else if (k == 8) {
        _assert("n == 3 || n == 4", __FILE__, __LINE__);
    } else {
        // k is known to be nonzero here, so the loop is built without the mask and the guard.
        c << i18_MOVLW(static_cast<int32_t>(k)) << o18SHLLongA(n, 0, dst, doff, banked, WREGsym, 0, 0, line, file);
    }
    return c.head();
}

ocode* o18SHRLongA(int32_t is_signed, int32_t n, int32_t may_be_zero, symbol* dst, int32_t doff, int32_t dbanked,
                   symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    load_count(c, cnt, coff, cbanked);
    if (may_be_zero) c << i18_ANDLW(31);
    // A signed value gets the arithmetic form, which refills the top bit with the sign on every
    // pass.
    shr_loop(c, is_signed != 0, n, may_be_zero != 0, dst, doff, dbanked);
    return c.head();
}

ocode* o18SHRLongA_Iconst(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t k,
                          int32_t line, const char* file) {
    check_width(n);
    if (k == 0 || k >= static_cast<uint32_t>(8 * n)) return nullptr;
    Code c(line, file);
    if (k != 1) {
        c << i18_MOVLW(static_cast<int32_t>(k))
          << o18SHRLongA(is_signed, n, 0, dst, doff, banked, WREGsym, 0, 0, line, file);
    } else if (dst == INDF0sym) {
        // The sign, or zero, must be in C before the first rotate, since that bit becomes the new
        // top bit.
        if (is_signed) c << i18_MOVLW(n - 1) << wf(RLCF, PLUSW0sym, 0, 0);
        else c << i18_BCF(STATUSsym, 0, 0);
        for (int32_t j = n - 1; j >= 1; --j) c << i18_MOVLW(j) << wf(RRCF, PLUSW0sym, 0, 1);
        c << wf(RRCF, INDF0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        // Reaches the top byte and leaves it in TABLAT. The loop below comes back down, so TBLPTR
        // ends on byte 0.
        for (int32_t i = 1; i < n; ++i) c << i18_TBLRDPREINC();
        if (is_signed) c << wf(RLCF, TABLATsym, 0, 0);
        else c << i18_BCF(STATUSsym, 0, 0);
        c << wf(RRCF, TABLATsym, 0, 1);
        for (int32_t j = n - 2; j >= 0; --j) c << i18_TBLWTPOSTDEC() << i18_TBLRD() << wf(RRCF, TABLATsym, 0, 1);
        c << i18_TBLWT();
    } else {
        c.banksel(dst, doff, banked);
        if (is_signed) c << wf(RLCF, dst, doff + n - 1, 0);
        else c << i18_BCF(STATUSsym, 0, 0);
        for (int32_t j = n - 1; j >= 0; --j) c << wf(RRCF, dst, doff + j, 1);
    }
    return c.head();
}

namespace {

ocode* shift_into(bool left, bool arith, int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                  int32_t soff, symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file) {
    check_width(n);
    if (!dst) return nullptr;
    Code c(line, file);
    // The count is in W before the copy starts, so the destination may overwrite the place the
    // count came from.
    load_count(c, cnt, coff, cbanked);
    c << i18_ANDLW(31);
    // MOVFF leaves the Z flag of the ANDLW for the BZ below.
    for (int32_t i = 0; i < n; ++i) {
        if (src == INDF0sym) {
            c.movff(POSTINC0sym, 0, dst, doff + i);
        } else if (seq::is_rom(src)) {
            c << i18_TBLRDPOSTINC();
            c.movff(TABLATsym, 0, dst, doff + i);
        } else {
            c.movff(src, soff + i, dst, doff + i);
        }
    }
    bool bank = (dbanked & 0xFF) != 0;
    // A zero count skips the loop after the copy has been made, leaving the plain value. For n =
    // 4, banked and arithmetic, the distance is 4 + 4 + 1 + 1 = 10.
    c.bz(n + 4 + (bank ? 1 : 0) + (arith ? 1 : 0));
    c.banksel(dst, doff, dbanked);
    if (left)
        var_left_loop(c, n, dst, doff);
    else
        var_right_loop(c, arith, n, dst, doff);
    return c.head();
}

}  // namespace

// The source's bank flag is ignored, because the source is read with MOVFF, which needs no bank.
// The destination has to be a variable, as the loop addresses its bytes by offset.
ocode* o18SHLLong(int32_t n, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff, int32_t,
                  symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file) {
    return shift_into(true, false, n, dst, doff, dbanked, src, soff, cnt, coff, cbanked, line, file);
}

ocode* o18SHRLong(int32_t n, int32_t is_signed, symbol* dst, int32_t doff, int32_t dbanked, symbol* src,
                  int32_t soff, int32_t, symbol* cnt, int32_t coff, int32_t cbanked, int32_t line, const char* file) {
    return shift_into(false, is_signed != 0, n, dst, doff, dbanked, src, soff, cnt, coff, cbanked, line, file);
}

ocode* o18MOVLong(int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        // A destination pointer is tested first, and the source is then addressed by symbol and
        // offset.
        if (dst == INDF0sym) {
            c.movff(src, soff + i, POSTINC0sym, 0);
        } else if (seq::is_rom(dst)) {
            c.movff(src, soff + i, TABLATsym, 0) << i18_TBLWTPOSTINC();
        } else if (src == INDF0sym) {
            c.movff(POSTINC0sym, 0, dst, doff + i);
        } else if (seq::is_rom(src)) {
            c << i18_TBLRDPOSTINC();
            c.movff(TABLATsym, 0, dst, doff + i);
        } else if (src == INDF2sym) {
            if (soff + i == 0) {
                c.movff(INDF2sym, 0, dst, doff + i);
            } else {
                // Bytes relative to FSR2 are reached through PLUSW2 without moving FSR2: soff = 2
                // and i = 1 load W with 3. This overwrites W, unlike the other paths.
                c << i18_MOVLW(soff + i);
                c.movff(PLUSW2sym, 0, dst, doff + i);
            }
        } else {
            c.movff(src, soff + i, dst, doff + i);
        }
    }
    return c.head();
}

ocode* o18MOVLong_Gconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value,
                         symbol* csym, int32_t coff, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    for (int32_t i = 0; i < n; ++i) {
        if (dst == INDF0sym) {
            // POSTINC0 steps by itself, so its offset stays 0 while i picks the byte of the
            // constant.
            c << o18StoreLiteralF(POSTINC0sym, 0, 0, kind, value, csym, coff, i, line, file);
        } else if (seq::is_rom(dst)) {
            c << o18StoreLiteralF(TABLATsym, 0, 0, kind, value, csym, coff, i, line, file) << i18_TBLWTPOSTINC();
        } else {
            c.banksel(dst, doff + i, banked);
            c << o18StoreLiteralF(dst, doff + i, banked, kind, value, csym, coff, i, line, file);
        }
    }
    return c.head();
}

ocode* o18LoadLiteral32(symbol* dst, int32_t doff, int32_t banked, int32_t kind, uint32_t value, int32_t,
                        int32_t line, const char* file) {
    // A floating constant is turned into its bit pattern first; an integer is stored byte by byte
    // as it stands.
    if (kind == FLOAT_CONST) return o18MovLiteralFloat(dst, doff, banked, get_float_representation(value), line, file);
    if (kind != INT_CONST) _assert("kind == 0 || kind == FLOAT_CONST", __FILE__, __LINE__);
    Code c(line, file);
    for (int32_t i = 0; i < 4; ++i)
        c << o18StoreLiteralF(dst, doff + i, banked, INT_CONST, value, nullptr, 0, i, line, file);
    return c.head();
}

ocode* o18NegateLong(int32_t n, symbol* dst, int32_t doff, int32_t banked, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    // W stays 0 throughout, so ADDWFC adds nothing but the carry. NEGF sets C only when the low
    // byte was 0, and COMF leaves C alone: 0x000100 becomes 00 with C set, then FE + 1 = FF, then
    // FF, giving 0xFFFF00.
    c << i18_MOVLW(0);
    if (dst == INDF0sym) {
        c << i18_NEGF(POSTINC0sym, 0);
        for (int32_t i = 1; i < n; ++i)
            c << wf(COMF, INDF0sym, 0, 1) << wf(ADDWFC, i == n - 1 ? INDF0sym : POSTINC0sym, 0, 1);
        // The last byte was changed without a step, so n - 1 steps back return FSR0 to byte 0.
        for (int32_t i = 1; i < n; ++i) c << wf(MOVF, POSTDEC0sym, 0, 1);
    } else if (seq::is_rom(dst)) {
        c << i18_TBLRD() << i18_NEGF(TABLATsym, 0) << i18_TBLWTPOSTINC();
        for (int32_t i = 1; i < n; ++i)
            c << i18_TBLRD() << wf(COMF, TABLATsym, 0, 1) << wf(ADDWFC, TABLATsym, 0, 1)
              << (i == n - 1 ? i18_TBLWT() : i18_TBLWTPOSTINC());
        for (int32_t i = 1; i < n; ++i) c << i18_TBLRDPOSTDEC();
    } else {
        c.banksel(dst, doff, banked) << i18_NEGF(dst, doff);
        for (int32_t i = 1; i < n; ++i)
            c.banksel(dst, doff + i, banked) << wf(COMF, dst, doff + i, 1) << wf(ADDWFC, dst, doff + i, 1);
    }
    return c.head();
}

ocode* o18Com32(symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff, int32_t sbanked,
                int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = 0; i < 4; ++i) {
        // The complement goes to W, so the source is unchanged unless it is also the destination.
        c.banksel(src, soff + i, sbanked) << wf(COMF, src, soff + i, 0);
        c.banksel(dst, doff + i, dbanked) << i18_MOVWF(dst, doff + i, 0);
    }
    return c.head();
}

ocode* o18BumpFarRomPointer(uint32_t k, int32_t line, const char* file) {
    // Only the low 24 bits count, matching the three bytes of TBLPTR.
    uint32_t nL = k & 0xFF, nH = k >> 8 & 0xFF, nU = k >> 16 & 0xFF;
    Code c(line, file);
    auto first = [&](int32_t byte, uint32_t v) {
        // INCF sets C just as an addition of 1 does, so the carry steps above it still work.
        if (v == 1)
            c << wf(INCF, TBLPTRLsym, byte, 1);
        else
            c << i18_MOVLW(static_cast<int32_t>(v)) << wf(ADDWF, TBLPTRLsym, byte, 1);
    };
    auto carry = [&](int32_t byte, uint32_t v) { c << i18_MOVLW(static_cast<int32_t>(v)) << wf(ADDWFC, TBLPTRLsym, byte, 1); };
    // The addition starts at the lowest nonzero byte, as nothing below it changes. The bytes above
    // are emitted even when zero, to take in the carry: 0x000100 gives INCF on the middle byte,
    // then ADDWFC of 0 on the top. A k of 0 emits nothing.
    if (nL != 0) {
        first(0, nL);
        carry(1, nH);
        carry(2, nU);
    } else if (nH != 0) {
        first(1, nH);
        carry(2, nU);
    } else if (nU != 0) {
        first(2, nU);
    }
    return c.head();
}
