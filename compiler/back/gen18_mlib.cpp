/*
 * Builds the instruction lists for 16-, 24- and 32-bit multiplication, division and modulus, and
 * for stepping a float in program memory by one. Operands are moved into the math library's fixed
 * argument areas, a library routine is called, and the result is either left in its area or copied
 * back over the first operand. The constant forms first cut the constant to the operand width,
 * then pick a shift, mask, negation or store of zero where one will do. The areas, TABLAT, FSR0
 * and TBLPTR are shared by all these steps, so the order of loads, calls and stores matters
 * throughout.
 */
#include "compiler/back/gen18mlib.h"

#include "compiler/back/gen18seq_util.h"

namespace {

using seq::Code;

// The value starts at the symbol numbered n-1: a 3-byte operand begins at AARGB2, with its low
// byte at offset 0 and its top byte at offset 2. n must lie in 1 to 4, as it indexes the array
// unchecked.
symbol* a_area(int32_t n) {
    symbol* const a[4] = {AARGB0sym, AARGB1sym, AARGB2sym, AARGB3sym};
    return a[n - 1];
}
symbol* b_area(int32_t n) {
    symbol* const b[4] = {BARGB0sym, BARGB1sym, BARGB2sym, BARGB3sym};
    return b[n - 1];
}
symbol* r_area(int32_t n) {
    symbol* const r[4] = {REMB0sym, REMB1sym, REMB2sym, REMB3sym};
    return r[n - 1];
}
// The product is twice as wide as the operands, and this is where its low n bytes begin. Those
// bytes are the same for signed and unsigned operands, so the multiplications take no signedness
// flag.
symbol* p_area(int32_t n) { return n == 3 ? AARGB5sym : AARGB7sym; }

void check_width(int32_t n) { COMPILER_ASSERT(n == 3 || n == 4); }

// One call yields both results: the quotient replaces the dividend in the A area and the remainder
// appears in the REMB area. Division and modulus differ in which one they read.
symbol* divider(bool is_signed, int32_t n) {
    if (n == 2) return is_signed ? FXD1616Ssym : FXD1616Usym;
    if (n == 3) return is_signed ? FXD2424Ssym : FXD2424Usym;
    return is_signed ? FXD3232Ssym : FXD3232Usym;
}

// The 4-byte case is kept apart because shifting a 32-bit value by 32 is undefined. For n=3 the
// mask is 0xFFFFFF.
uint32_t width_mask(int32_t n) { return n >= 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }
bool negative(uint32_t c, int32_t n) { return (c >> (8 * n - 1) & 1) != 0; }

ocode* call(symbol* routine, const Code& c) { return o18CallTORMATH(routine, c.line(), c.file()); }

// Negates the remainder of width n in place: COMF of every byte, INCF of
// the lowest, the carry added into the others (2n+1 words).
void negate_remainder(Code& c, int32_t n) {
    symbol* r = r_area(n);
    for (int32_t j = 0; j < n; ++j) c << i18_opWF(COMF, r, j, 1, 0);
    // MOVLW leaves the carry from INCF alone, so it can stand between INCF and the additions. For
    // 0x000100 the complement is 0xFFFEFF; INCF turns the low byte to 00 with a carry, and the
    // next byte goes from FE to FF, giving 0xFFFF00.
    c << i18_opWF(INCF, r, 0, 1, 0) << i18_MOVLW(0);
    for (int32_t j = 1; j < n; ++j) c << i18_opWF(ADDWFC, r, j, 1, 0);
}

// The divisor's top byte, where the sign test after a signed modulus finds it.
void save_divisor_sign(Code& c, int32_t n) { c.movff(b_area(n), n - 1, TABLATsym, 0); }

// Copies the n-byte value at dst into a library area; through FSR0 it ends
// on the value's top byte, through TBLPTR on its top byte too.
void load_value(Code& c, int32_t n, symbol* area, symbol* dst, int32_t doff) {
    // A pointer must stand on byte 0 on entry, and doff is ignored on both pointer paths. The last
    // byte is read without an increment so that store_value can start from there.
    if (dst == INDF0sym) {
        for (int32_t i = 0; i < n; ++i) c.movff(i < n - 1 ? POSTINC0sym : INDF0sym, 0, area, i);
    } else if (seq::is_rom(dst)) {
        for (int32_t i = 0; i < n; ++i) {
            c << (i < n - 1 ? i18_TBLRDPOSTINC() : i18_TBLRD());
            c.movff(TABLATsym, 0, area, i);
        }
    } else {
        c << o18MOVLong(n, area, 0, dst, doff, c.line(), c.file());
    }
}

// Writes n bytes from a library area back into the value that load_value
// read: from the top byte down, so FSR0 and TBLPTR end on byte 0.
void store_value(Code& c, int32_t n, symbol* dst, int32_t doff, symbol* area) {
    if (dst == INDF0sym) {
        for (int32_t i = n - 1; i >= 0; --i) c.movff(area, i, i > 0 ? POSTDEC0sym : INDF0sym, 0);
    } else if (seq::is_rom(dst)) {
        for (int32_t i = n - 1; i >= 0; --i) {
            c.movff(area, i, TABLATsym, 0);
            c << (i > 0 ? i18_TBLWTPOSTDEC() : i18_TBLWT());
        }
    } else {
        c << o18MOVLong(n, dst, doff, area, 0, c.line(), c.file());
    }
}

// Moves FSR0 or TBLPTR back by `steps` bytes, for a value reached through
// it; nothing for a value in RAM.
void step_pointer_back(Code& c, symbol* dst, int32_t steps) {
    // Each access is made for its pointer movement: MOVF writes the byte back onto itself, and the
    // table read overwrites TABLAT.
    for (int32_t i = 0; i < steps; ++i) {
        if (dst == INDF0sym) c << i18_opWF(MOVF, POSTDEC0sym, 0, 1, 0);
        if (seq::is_rom(dst)) c << i18_TBLRDPOSTDEC();
    }
}

// The other of the two argument areas.
symbol* other(symbol* area, int32_t n) { return area == a_area(n) ? b_area(n) : a_area(n); }

// Dividend into A(n), divisor into B(n). A divisor that already sits in A(n)
// moves out first, so the dividend does not overwrite it.
void load_division(Code& c, int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff) {
    symbol *A = a_area(n), *B = b_area(n);
    // MOVFF does not pass through W, so W can hold the old A byte while B's byte moves across.
    if (a == B && b == A) {
        // Each in the other's place: swap them byte by byte through W.
        for (int32_t i = 0; i < n; ++i) {
            c << i18_opWF(MOVF, A, i, 0, 0);
            c.movff(B, i, A, i) << i18_MOVWF(B, i, 0);
        }
        return;
    }
    // With b in A and a elsewhere, b must leave first. With a in B the order is reversed, since
    // loading b would destroy a. When both operands are A, the last line copies A to B.
    bool b_first = b == A && a != A;
    if (b_first) c << o18MOVLong(n, B, 0, b, boff, c.line(), c.file());
    if (a != A) c << o18MOVLong(n, A, 0, a, aoff, c.line(), c.file());
    if (b != B && !b_first) c << o18MOVLong(n, B, 0, b, boff, c.line(), c.file());
}

// Protects TBLPTR across a float routine, which may use it.
void save_tblptr(Code& c) {
    c.movff(TBLPTRLsym, 0, POSTINC1sym, 0).movff(TBLPTRLsym, 1, POSTINC1sym, 0).movff(TBLPTRLsym, 2, POSTINC1sym, 0);
}
void restore_tblptr(Code& c) {
    // FSR1 points at the free byte above the three saved ones, so this read steps it down onto the
    // upper byte. The last read uses INDF1, which leaves FSR1 where it was before save_tblptr.
    c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    c.movff(POSTDEC1sym, 0, TBLPTRLsym, 2).movff(POSTDEC1sym, 0, TBLPTRLsym, 1).movff(INDF1sym, 0, TBLPTRLsym, 0);
}

constexpr uint32_t kFloatOne = 0x3F800000;

// Adds or subtracts 1.0, depending on the routine, to the float at TBLPTR and writes it back. With
// a dst, that place receives the value from before the step. TBLPTR must enter on byte 0 and ends
// there.
ocode* rom_float_step(symbol* routine, symbol* dst, int32_t doff, int32_t line, const char* file) {
    Code c(line, file);
    for (int32_t i = 0; i < 4; ++i) {
        c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD());
        c.movff(TABLATsym, 0, AARGB2sym, i);
        if (dst) c.movff(TABLATsym, 0, dst, doff + i);
    }
    // The destination may be operand A itself: the old value waits on the
    // software stack.
    if (dst) c << o18Push(AARGB2sym, 0, 4, line, file);
    c << o18MovLiteralFloat(BARGB2sym, 0, 0, kFloatOne, line, file);
    // TBLPTR is saved standing on byte 3, which is where the downward write loop below begins. Its
    // bytes lie above any pushed old value, so they must come off the stack before the final pop.
    save_tblptr(c);
    c << call(routine, c);
    restore_tblptr(c);
    for (int32_t i = 3; i >= 0; --i) {
        c.movff(AARGB2sym, i, TABLATsym, 0);
        c << (i > 0 ? i18_TBLWTPOSTDEC() : i18_TBLWT());
    }
    if (dst) c << o18Pop(dst, doff, 4, line, file);
    return c.head();
}

}  // namespace

ocode* o18LoadLW(int32_t k, int32_t line, const char* file) { return objInst(i18_MOVLW(k), line, file); }

// ---- 16 bits ----

ocode* o18MUL16A(symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file) {
    Code c(line, file);
    // An operand that already sits in either area stays put and the other takes the free one,
    // which is allowed because multiplication commutes.
    if (src != BARGB1sym && src != AARGB1sym) c << o18MOV16(BARGB1sym, 0, src, soff, line, file);
    c << o18MOV16(src == AARGB1sym ? BARGB1sym : AARGB1sym, 0, dst, doff, line, file);
    // The product is 4 bytes at AARGB3 and its low half is kept: 0x0200 * 0x0100 = 0x00020000
    // stores 0.
    c << call(FXM1616Usym, c) << o18MOV16(dst, doff, AARGB3sym, 0, line, file);
    return c.head();
}

ocode* o18DIV16A(int32_t is_signed, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line,
                 const char* file) {
    Code c(line, file);
    // The divisor moves first, so one that sits in AARGB1 is saved before the dividend overwrites
    // it.
    if (src != BARGB1sym) c << o18MOV16(BARGB1sym, 0, src, soff, line, file);
    c << o18MOV16(AARGB1sym, 0, dst, doff, line, file) << call(divider(is_signed, 2), c);
    c << o18MOV16(dst, doff, AARGB1sym, 0, line, file);
    return c.head();
}

ocode* o18MOD16A(int32_t is_signed, int32_t sign_mode, symbol* dst, int32_t doff, symbol* src, int32_t soff,
                 int32_t line, const char* file) {
    Code c(line, file);
    if (src != BARGB1sym) c << o18MOV16(BARGB1sym, 0, src, soff, line, file);
    c << o18MOV16(AARGB1sym, 0, dst, doff, line, file);
    // A divisor read from program memory left its high byte in TABLAT.
    if (is_signed && sign_mode == 0 && !seq::is_rom(src)) save_divisor_sign(c, 2);
    c << call(divider(is_signed, 2), c);
    // sign_mode 0 tests the divisor's sign at run time, 1 leaves the remainder as it is, and other
    // values negate it without a test.
    if (is_signed && sign_mode != 1) {
        // The distance of 6 covers the five instruction words of the negation plus one. If that
        // sequence changes length, this number must change with it.
        if (sign_mode == 0) c << objBTFBCLiteral(TABLATsym, 0, 0, 7, 6, line, file);
        c << i18_opWF(COMF, REMB1sym, 0, 1, 0) << i18_opWF(COMF, REMB1sym, 1, 1, 0)
          << i18_opWF(INCF, REMB1sym, 0, 1, 0) << i18_MOVLW(0) << i18_opWF(ADDWFC, REMB1sym, 1, 1, 0);
    }
    c << o18MOV16(dst, doff, REMB1sym, 0, line, file);
    return c.head();
}

ocode* o18DIV16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                        const char* file) {
    uint32_t x = k & 0xFFFF;
    // A zero divisor yields no code at all, so the caller gets nullptr.
    if (x == 0) return nullptr;
    // Unsigned division by 8 becomes a shift by 3. Signed division cannot use this, because a
    // right shift rounds down: -3 shifted by 1 gives -2, while the quotient is -1.
    if (!is_signed && seq::is_power_of_two(x)) return o18SHR16A_Iconst(0, dst, doff, banked, seq::bit_of(x), line, file);
    if (is_signed && x == 0xFFFF) return o18Negate16(dst, doff, banked, line, file);
    Code c(line, file);
    c << o18MOV16_Gconst(BARGB1sym, 0, 0, INT_CONST, x, nullptr, 0, line, file)
      << o18DIV16A(is_signed, dst, doff, BARGB1sym, 0, line, file);
    return c.head();
}

ocode* o18MOD16A_Iconst(int32_t is_signed, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                        const char* file) {
    uint32_t x = k & 0xFFFF;
    if (x == 0) return nullptr;
    // Dividing by 1 or -1 leaves no remainder, so the value is simply set to 0.
    if (x == 1 || (is_signed && x == 0xFFFF))
        return o18MOV16_Gconst(dst, doff, banked, INT_CONST, 0, nullptr, 0, line, file);
    Code c(line, file);
    if (!is_signed && seq::is_power_of_two(x)) {
        // x mod 2^m is an AND with x - 1; for 0x0100 the mask is lo=0xFF, hi=0. The high mask
        // never exceeds 0x7F because x is at most 0x8000, while the low one can be 0xFF and need
        // no instruction.
        int32_t lo = static_cast<int32_t>((x - 1) & 0xFF), hi = static_cast<int32_t>((x - 1) >> 8);
        int32_t nlo = 0, nhi = 0;
        if (dst == INDF0sym) {
            ocode* l = o18cop8A_Iconst(B_AND, POSTINC0sym, 0, 0, lo, &nlo, line, file);
            // When the low byte needs no AND, a plain read must still advance FSR0 to the high
            // byte. The POSTDEC0 in the next step brings it back to byte 0.
            c << (nlo ? l : objInst(i18_opWF(MOVF, POSTINC0sym, 0, 1, 0), line, file));
            c << o18cop8A_Iconst(B_AND, POSTDEC0sym, 0, 0, hi, &nhi, line, file);
        } else if (seq::is_rom(dst)) {
            ocode* l = o18cop8A_Iconst(B_AND, TABLATsym, 0, 0, lo, &nlo, line, file);
            if (!nlo) {
                c << i18_TBLRDPOSTINC();
            } else {
                // A mask of 0 does not depend on the old byte, so the table read is left out. The
                // write is still needed.
                if (lo != 0) c << i18_TBLRD();
                c << l << i18_TBLWTPOSTINC();
            }
            if (hi != 0) c << i18_TBLRD();
            c << o18cop8A_Iconst(B_AND, TABLATsym, 0, 0, hi, &nhi, line, file) << i18_TBLWTPOSTDEC();
        } else {
            ocode* h = o18cop8A_Iconst(B_AND, dst, doff + 1, 0, hi, &nhi, line, file);
            ocode* l = o18cop8A_Iconst(B_AND, dst, doff, 0, lo, &nlo, line, file);
            if (nhi || nlo) c.banksel(dst, doff, banked);
            c << h << l;
        }
        return c.head();
    }
    c << o18MOV16_Gconst(BARGB1sym, 0, 0, INT_CONST, x, nullptr, 0, line, file)
      << o18MOD16A(is_signed, negative(x, 2) ? 0 : 1, dst, doff, BARGB1sym, 0, line, file);
    return c.head();
}

// ---- 24 and 32 bits, results in the library areas ----

ocode* o18MULLong(int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line, const char* file) {
    check_width(n);
    symbol *A = a_area(n), *B = b_area(n);
    Code c(line, file);
    symbol* a_at = a;
    if (a != A && a != B) {
        // If b already occupies A, a goes to B; otherwise a goes to A. b, if it is in neither
        // area, then takes the one a left free. The product is not copied out: callers find it at
        // p_area(n).
        a_at = b == A ? B : A;
        c << o18MOVLong(n, a_at, 0, a, aoff, line, file);
    }
    if (b != A && b != B) c << o18MOVLong(n, other(a_at, n), 0, b, boff, line, file);
    c << call(n == 3 ? FXM2424Usym : FXM3232sym, c);
    return c.head();
}

ocode* o18DIVLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line,
                  const char* file) {
    check_width(n);
    Code c(line, file);
    // The quotient is left in A(n) for the caller, who must fetch it before another library call
    // uses the area.
    load_division(c, n, a, aoff, b, boff);
    c << call(divider(is_signed, n), c);
    return c.head();
}

ocode* o18MODLong(int32_t is_signed, int32_t n, symbol* a, int32_t aoff, symbol* b, int32_t boff, int32_t line,
                  const char* file) {
    check_width(n);
    Code c(line, file);
    load_division(c, n, a, aoff, b, boff);
    // The sign is taken once the divisor is in B and before the call, so the test after it does
    // not depend on what the routine leaves there.
    if (is_signed) save_divisor_sign(c, n);
    c << call(divider(is_signed, n), c);
    if (is_signed)
        c << objBTFBCLiteral(TABLATsym, 0, 0, 7, 2 * n + 1, line, file)
          << o18NegateLong(n, r_area(n), 0, 0, line, file);
    return c.head();
}

// ---- 24 and 32 bits, in place ----

ocode* o18MULLongA(int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff, int32_t line, const char* file) {
    check_width(n);
    symbol *A = a_area(n), *B = b_area(n);
    Code c(line, file);
    if (src != A && src != B) c << o18MOVLong(n, B, 0, src, soff, line, file);
    // The value at dst goes into whichever area src does not occupy, so src is never overwritten.
    load_value(c, n, src == A ? B : A, dst, doff);
    c << call(n == 3 ? FXM2424Usym : FXM3232sym, c);
    store_value(c, n, dst, doff, p_area(n));
    return c.head();
}

ocode* o18DIVLongA(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, symbol* src, int32_t soff,
                   int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    if (src != b_area(n)) c << o18MOVLong(n, b_area(n), 0, src, soff, line, file);
    load_value(c, n, a_area(n), dst, doff);
    c << call(divider(is_signed, n), c);
    store_value(c, n, dst, doff, a_area(n));
    return c.head();
}

ocode* o18MODLongA(int32_t is_signed, int32_t n, int32_t sign_mode, symbol* dst, int32_t doff, symbol* src,
                   int32_t soff, int32_t line, const char* file) {
    check_width(n);
    Code c(line, file);
    if (src != b_area(n)) c << o18MOVLong(n, b_area(n), 0, src, soff, line, file);
    load_value(c, n, a_area(n), dst, doff);
    // This must follow load_value, because a dividend in program memory is read through TABLAT and
    // would wipe out the saved sign.
    if (is_signed && sign_mode == 0 && !seq::is_rom(src)) save_divisor_sign(c, n);
    c << call(divider(is_signed, n), c);
    if (is_signed && sign_mode != 1) {
        // 2n+2 is the 2n+1 words of negate_remainder plus one. The test also has to come before
        // store_value, which may write through TABLAT.
        if (sign_mode == 0) c << objBTFBCLiteral(TABLATsym, 0, 0, 7, 2 * n + 2, line, file);
        negate_remainder(c, n);
    }
    store_value(c, n, dst, doff, r_area(n));
    return c.head();
}

ocode* o18MULLongA_Iconst(int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t k, int32_t line,
                          const char* file) {
    check_width(n);
    uint32_t x = k & width_mask(n), neg = (0u - x) & width_mask(n);
    Code c(line, file);
    // Through FSR0 or TBLPTR the product is read back at byte 0: the store
    // of 0 walks the pointer past the value, the byte moves of a shift by 8
    // three bytes on through FSR0 (past a 3-byte value, onto the top byte of
    // a 4-byte one) and onto the top byte through TBLPTR.
    if (x == 0) {
        c << o18MOVLong_Gconst(n, dst, doff, banked, INT_CONST, 0, nullptr, 0, line, file);
        step_pointer_back(c, dst, n);
        return c.head();
    }
    if (seq::is_power_of_two(x) || seq::is_power_of_two(neg)) {
        // For n=3, 0xFFFFF8 is -8, so the value is negated and shifted left by 3. 0x800000 is its
        // own negative and counts as a plain power of two, which saves the negation.
        const bool negative_power = !seq::is_power_of_two(x);
        const int32_t bit = seq::bit_of(negative_power ? neg : x);
        if (negative_power) c << o18NegateLong(n, dst, doff, banked, line, file);
        c << o18SHLLongA_Iconst(n, dst, doff, banked, bit, line, file);
        // Other shift counts get no correction, so they rely on where o18SHLLongA_Iconst leaves
        // the pointer. A change to how that function moves bytes means checking these step counts
        // again.
        if (bit == 8) step_pointer_back(c, dst, dst == INDF0sym ? 3 : n - 1);
        return c.head();
    }
    c << o18MOVLong_Gconst(n, b_area(n), 0, 0, INT_CONST, x, nullptr, 0, line, file)
      << o18MULLongA(n, dst, doff, b_area(n), 0, line, file);
    return c.head();
}

ocode* o18DIVLongA_Iconst(int32_t is_signed, int32_t n, symbol* dst, int32_t doff, int32_t banked, uint32_t k,
                          int32_t line, const char* file) {
    check_width(n);
    uint32_t x = k & width_mask(n);
    if (x == 0) return nullptr;
    // Unsigned division by 0x100 becomes a shift by 8. Signed constants all go through the
    // divider, including -1, which the 16-bit form turns into a negation.
    if (!is_signed && seq::is_power_of_two(x))
        return o18SHRLongA_Iconst(0, n, dst, doff, banked, seq::bit_of(x), line, file);
    Code c(line, file);
    c << o18MOVLong_Gconst(n, b_area(n), 0, 0, INT_CONST, x, nullptr, 0, line, file)
      << o18DIVLongA(is_signed, n, dst, doff, b_area(n), 0, line, file);
    return c.head();
}

ocode* o18MODLongA_Iconst(int32_t is_signed, int32_t n, symbol* dest, int32_t destoff, int32_t dest_banked,
                          symbol* x, int32_t xoff, int32_t x_banked, uint32_t k, int32_t line, const char* file) {
    check_width(n);
    // The remainder is formed in x itself and then copied to dest, so x changes even when dest is
    // given. A dest that is the same place as x needs no copy.
    if (dest == x && destoff == xoff) dest = nullptr;
    uint32_t c32 = k & width_mask(n);
    if (c32 == 0) return nullptr;
    Code c(line, file);
    if (c32 == 1 || (is_signed && c32 == width_mask(n))) {
        c << o18MOVLong_Gconst(n, x, xoff, x_banked, INT_CONST, 0, nullptr, 0, line, file);
        if (dest) c << o18MOVLong_Gconst(n, dest, destoff, dest_banked, INT_CONST, 0, nullptr, 0, line, file);
        return c.head();
    }
    if (is_signed || !seq::is_power_of_two(c32)) {
        c << o18MOVLong_Gconst(n, b_area(n), 0, 0, INT_CONST, c32, nullptr, 0, line, file)
          << o18MODLongA(is_signed, n, negative(c32, n) ? 0 : 1, x, xoff, b_area(n), 0, line, file);
        if (dest) c << o18MOVLong(n, dest, destoff, x, xoff, line, file);
        return c.head();
    }
    // For 0x1000 with n=3 the mask is 0x000FFF: byte 0 is kept, byte 1 is ANDed with 0x0F and byte
    // 2 is cleared.
    uint32_t mask = c32 - 1;
    // CLRF depends on the selected bank, so each clear selects dest's bank first. MOVFF carries
    // full addresses and needs no such step.
    auto clear_dest = [&](Code& d, int32_t i) {
        d.banksel(dest, destoff + i, dest_banked) << i18_CLRF(dest, destoff + i, 0);
    };
    if (x == INDF0sym || seq::is_rom(x)) {
        bool rom = seq::is_rom(x);
        Code d(line, file);
        for (int32_t i = 0; i < n; ++i) {
            int32_t m = seq::byte_of(mask, i), cnt = 0;
            // The byte is unchanged, but the pointer must still pass over it. In program memory
            // the same read also fills TABLAT for the copy to dest.
            if (m == 0xFF) {
                if (rom)
                    d << i18_TBLRDPOSTINC();
                if (dest) d.movff(rom ? TABLATsym : POSTINC0sym, 0, dest, destoff + i);
                else if (!rom) d << i18_opWF(MOVF, POSTINC0sym, 0, 1, 0);
                continue;
            }
            if (rom) {
                if (m != 0) d << i18_TBLRD();
                d << o18cop8A_Iconst(B_AND, TABLATsym, 0, 0, m, &cnt, line, file) << i18_TBLWTPOSTINC();
                if (dest) {
                    if (m == 0) clear_dest(d, i);
                    else d.movff(TABLATsym, 0, dest, destoff + i);
                }
            } else if (dest) {
                // The AND goes through INDF0 so that FSR0 stays on the byte for the copy, which
                // then advances it. Without dest the AND does the advancing.
                d << o18cop8A_Iconst(B_AND, INDF0sym, 0, 0, m, &cnt, line, file);
                d.movff(POSTINC0sym, 0, dest, destoff + i);
            } else {
                d << o18cop8A_Iconst(B_AND, POSTINC0sym, 0, 0, m, &cnt, line, file);
            }
        }
        ocode* list = d.head();
        // Without a dest, steps at the end of the list serve no purpose and are cut. With one,
        // they carry the bytes being copied and must stay. Either way the pointer is not brought
        // back to byte 0.
        if (!dest) list = rom ? o18RemoveTrailingTBLRDPOSTINCs(list, nullptr) : o18RemoveTrailingPOSTINCs(list, nullptr);
        return list;
    }
    // Value in data memory: the ANDs under its bank, then the copies.
    Code ands(line, file);
    int32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t cnt = 0;
        ands << o18cop8A_Iconst(B_AND, x, xoff + i, 0, seq::byte_of(mask, i), &cnt, line, file);
        total += cnt;
    }
    // A byte mask of 0xFF may add nothing, so the bank is selected just when some instruction was
    // counted. The list in ands is handed over or freed here, never both.
    if (total) c.banksel(x, xoff, x_banked) << ands.head();
    else objFree(ands.head());
    if (dest) {
        for (int32_t i = 0; i < n; ++i) {
            if (seq::byte_of(mask, i) == 0)
                clear_dest(c, i);
            else
                c.movff(x, xoff + i, dest, destoff + i);
        }
    }
    return c.head();
}

// ---- Floats in program memory ----

ocode* o18PreIncROMFloat(int32_t line, const char* file) { return rom_float_step(FPA32sym, nullptr, 0, line, file); }
ocode* o18PreDecROMFloat(int32_t line, const char* file) { return rom_float_step(FPS32sym, nullptr, 0, line, file); }
ocode* o18PstIncROMFloat(symbol* dst, int32_t doff, int32_t line, const char* file) {
    return rom_float_step(FPA32sym, dst, doff, line, file);
}
ocode* o18PstDecROMFloat(symbol* dst, int32_t doff, int32_t line, const char* file) {
    return rom_float_step(FPS32sym, dst, doff, line, file);
}
