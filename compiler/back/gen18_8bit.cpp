// Single-byte sequences: literal loads and stores, the opcode forms of the
// commutative operators, 8-bit shifts and 8-bit compound assignment.
#include "compiler/back/gen18seq_util.h"

// Builds short PIC18 instruction sequences for one-byte operations and returns each as an ocode
// list. Most entry points are thin wrappers: they pick an opcode through the op_* maps, or an
// operand through Reg::var or Reg::slot, and hand over to a shared helper that collects
// instructions in a Code and returns its head. An operation that changes nothing yields an empty
// or null list. The emitted code shares W, the carry flag, PRODL and, for some stack slots, the
// byte at INDF1, so the order of instructions inside a sequence matters.
symbol TBLPTRDEREFsym{};

namespace seq {

// These opcodes combine the constant with W and leave the result in W, so no file register is
// touched. Any operator outside the four asserts.
int32_t op_literal(int32_t cop) {
    switch (cop) {
        case B_ADD: return ADDLW;
        case B_AND: return ANDLW;
        case B_OR: return IORLW;
        case B_XOR: return XORLW;
        default: _assert("cop >= B_ADD && cop <= B_XOR", __FILE__, __LINE__);
    }
}

// The default arm doubles as the operator check for this code: helpers with their own switch call
// op_low from their default arm just to reach this assertion.
int32_t op_low(int32_t cop) {
    switch (cop) {
        case B_ADD: return ADDWF;
        case B_AND: return ANDWF;
        case B_OR: return IORWF;
        case B_XOR: return XORWF;
        default: _assert("cop >= B_ADD && cop <= B_XOR", __FILE__, __LINE__);
    }
}

// Only addition passes anything between bytes. For 0x00FF + 0x0001 the low byte gives 0x00 with
// carry set, and ADDWFC brings that carry into the high byte; the bitwise operators treat each
// byte alike, so they reuse op_low.
int32_t op_next(int32_t cop) { return cop == B_ADD ? ADDWFC : op_low(cop); }

}  // namespace seq

using seq::Code;
using seq::Reg;

namespace {

// The literal form of one byte of a general constant: byte `n` of an
// integer, or the low/high/upper address byte of a relocatable one.
inst* constant_byte(int32_t opcode, int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t n) {
    if (kind == INT_CONST) return i18_opLW(opcode, seq::byte_of(value, n));
    if (kind != RELOC_CONST) _assert("kind == 0 || kind == RELOC_CONST", __FILE__, __LINE__);
    // A relocatable address has three bytes, 0 to 2, so a request for byte 3 asserts.
    if (n > 2) _assert("kind != RELOC_CONST", __FILE__, __LINE__);
    if (opcode == MOVLW) return n == 0 ? i18_LADDRL(s, off) : n == 1 ? i18_LADDRH(s, off) : i18_LADDRU(s, off);
    // Apart from MOVLW, only the low address byte can be used as an operand here; any higher byte
    // asserts.
    if (n != 0) _assert("n == 0", __FILE__, __LINE__);
    switch (opcode) {
        case SUBLW: return i18_SUBADDRL(s, off);
        case ADDLW: return i18_ADDLWADDRL(s, off);
        case ANDLW: return i18_ANDLWADDRL(s, off);
        case IORLW: return i18_IORLWADDRL(s, off);
        default: return i18_XORLWADDRL(s, off);
    }
}

ocode* one(inst* ins, int32_t line, const char* file) { return objInst(ins, line, file); }

// `f op= x` on one byte with the cheapest form; `next` selects the
// higher-byte form (ADDWFC) of an addition.
ocode* literal_f(int32_t cop, symbol* s, int32_t off, int32_t x, int32_t a, bool next, int32_t line,
                 const char* file) {
    Code c(line, file);
    uint32_t b = static_cast<uint32_t>(x) & 0xFF;
    Reg r = Reg::var(s, off);
    // Fallback of two instructions: the constant goes into W, then the operator runs with
    // destination 1, which writes back to the file register. It overwrites W, while the
    // single-instruction forms below carry the operand in the opcode and need no constant in W.
    auto general = [&] {
        c << i18_MOVLW(static_cast<int32_t>(b));
        c << (next ? o18copWFNext(cop, s, off, 1, a, line, file) : o18copWF(cop, s, off, 1, a, line, file));
    };
    switch (cop) {
        case B_ADD:
            // With `next` set, adding zero must still be emitted because ADDWFC also adds the
            // carry from the byte below; dropping it would lose that carry. MOVLW changes no
            // flags, so the carry survives until the ADDWFC.
            if (next || b != 0) general();
            break;
        case B_AND:
            if (b == 0xFF) break;
            // An AND mask with a single zero bit is a bit clear: 0xF7 has only bit 3 clear, so it
            // becomes BCF of bit 3 and W keeps its value.
            if (seq::one_clear_bit(b) >= 0)
                c << r.bcf(seq::one_clear_bit(b));
            else if (b == 0)
                c << r.clrf();
            else
                general();
            break;
        case B_OR:
            if (b == 0) break;
            if (seq::is_power_of_two(b))
                c << r.bsf(seq::bit_of(b));
            else if (b == 0xFF)
                c << r.setf();
            else
                general();
            break;
        case B_XOR:
            if (b == 0) break;
            if (seq::is_power_of_two(b))
                c << r.btg(seq::bit_of(b));
            else if (b == 0xFF)
                c << r.wf(COMF, 1);
            else
                general();
            break;
        // Reached only for an unsupported operator; the call is made for its assertion and the
        // result is dropped.
        default: seq::op_low(cop);
    }
    return c.head();
}

// Applies the operator to a single bit with the lowest bit of `value` as operand. Addition in one
// bit is modulo 2 (1 + 1 gives 0), which makes it the same toggle as XOR. A null result means the
// operand leaves the bit unchanged, as with AND 1 or OR 0.
ocode* bitfield_one(int32_t cop, const Reg& r, int32_t bit, int32_t value, int32_t line, const char* file) {
    bool one = (value & 1) != 0;
    switch (cop) {
        case B_ADD:
        case B_XOR: return one ? objInst(r.btg(bit), line, file) : nullptr;
        case B_AND: return one ? nullptr : objInst(r.bcf(bit), line, file);
        case B_OR: return one ? objInst(r.bsf(bit), line, file) : nullptr;
        default: seq::op_low(cop);
    }
    return nullptr;
}

// Shifts the byte left in place, mostly by rotating and then masking off the bits that wrapped
// round. Most counts use W as scratch; 1 and 7 leave it alone. A change in the length of any case
// must be carried over to the table in shift_cost.
ocode* shl_const(const Reg& f, uint32_t n, int32_t line, const char* file) {
    Code c(line, file);
    inst* wreg_rot = nullptr;
    switch (n) {
        // Bit 7 is cleared first because RLNCF would bring it round into bit 0: 0x81 becomes 0x01,
        // then 0x02.
        case 1: c << f.bcf(7) << f.wf(RLNCF, 1); break;
        case 2:
            // Multiplying by 4 leaves the shifted byte in PRODL. This overwrites PRODH as well as
            // W.
            c << i18_MOVLW(4) << f.mulwf();
            if (f.idx)
                c << i18_opWF(MOVF, PRODLsym, 0, 0, 0) << f.movwf();
            else
                c.movff(PRODLsym, 0, f.s, f.off);
            break;
        // SWAPF rotates by 4 and RRNCF takes one step back, a left rotation by 3. For 0x21: swap
        // gives 0x12, rotate 0x09, mask 0xF8 leaves 0x08. The fall-through shares the emission
        // with count 5, whose null check keeps the rotate chosen here.
        case 3: wreg_rot = i18_opWF(RRNCF, WREGsym, 0, 1, 0); [[fallthrough]];
        case 5:
            if (!wreg_rot) wreg_rot = i18_opWF(RLNCF, WREGsym, 0, 1, 0);
            c << f.wf(SWAPF, 0) << wreg_rot << i18_ANDLW(n == 3 ? 0xF8 : 0xE0) << f.movwf();
            break;
        case 4: c << f.wf(SWAPF, 0) << i18_ANDLW(0xF0) << f.movwf(); break;
        // Two rotations right equal six left in an 8-bit register; the mask then keeps the two
        // bits that belong to the result.
        case 6:
            c << f.wf(RRNCF, 0) << i18_opWF(RRNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0xC0) << f.movwf();
            break;
        // Only bit 0 survives. It is moved into carry, the byte is cleared (CLRF leaves carry
        // alone), and the second RRCF brings it in as bit 7.
        case 7: c << f.wf(RRCF, 1) << f.clrf() << f.wf(RRCF, 1); break;
        default: break;
    }
    return c.head();
}

// Mirror of shl_const for unsigned values: zeros enter from the top and the sign bit is not
// extended.
ocode* shr_const(const Reg& f, uint32_t n, int32_t line, const char* file) {
    Code c(line, file);
    switch (n) {
        case 1: c << f.bcf(0) << f.wf(RRNCF, 1); break;
        case 2:
            // RRCF shifts carry into bit 7 and puts the old bit 0 in carry, so carry has to be
            // cleared before each of the two steps, not just the first.
            c << i18_BCF(STATUSsym, 0, 0) << f.wf(RRCF, 1) << i18_BCF(STATUSsym, 0, 0) << f.wf(RRCF, 1);
            break;
        case 3:
            // Swap plus one step left is a left rotation by 5, equal to 3 right. For 0x48: swap
            // gives 0x84, rotate 0x09, and mask 0x1F keeps 0x09.
            c << f.wf(SWAPF, 0) << i18_opWF(RLNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0x1F) << f.movwf();
            break;
        case 4: c << f.wf(SWAPF, 0) << i18_ANDLW(0x0F) << f.movwf(); break;
        case 5:
            c << f.wf(SWAPF, 0) << i18_opWF(RRNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0x07) << f.movwf();
            break;
        case 6:
            c << f.wf(RLNCF, 0) << i18_opWF(RLNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0x03) << f.movwf();
            break;
        // Bit 7 travels through carry across the CLRF and comes back as bit 0.
        case 7: c << f.wf(RLCF, 1) << f.clrf() << f.wf(RLCF, 1); break;
        default: break;
    }
    return c.head();
}

// Length in instruction words of what shl_const and shr_const emit for the same count. A left
// shift by 2, for example, is MOVLW, MULWF and a two-word MOVFF, hence 4. Counts with no sequence
// cost 0.
int shift_cost(uint32_t n) {
    static const int cost[8] = {0, 2, 4, 4, 3, 4, 4, 3};
    return n < 8 ? cost[n] : 0;
}

}  // namespace

// Puts the complement of the byte at FSR2 + k in W and leaves the slot itself unchanged
// (destination 0). For k other than 0, W first serves as the index for PLUSW2 and is then
// overwritten by the result.
ocode* o18ComplementStack8(int32_t k, int32_t line, const char* file) {
    Code c(line, file);
    if (k == 0)
        c << i18_opWF(COMF, INDF2sym, 0, 0, 0);
    else
        c << i18_MOVLW(k) << i18_opWF(COMF, PLUSW2sym, 0, 0, 0);
    return c.head();
}

ocode* o18copLW(int32_t cop, int32_t literal, int32_t line, const char* file) {
    return one(i18_opLW(seq::op_literal(cop), literal & 0xFF), line, file);
}

// SUBWF computes the register minus W, so W must hold the subtrahend. `d` chooses where the
// difference goes: 0 for W, 1 for the register.
ocode* o18SubWF(symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file) {
    return one(i18_opWF(SUBWF, s, off, d, a), line, file);
}

ocode* o18copWF(int32_t cop, symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file) {
    return one(i18_opWF(seq::op_low(cop), s, off, d, a), line, file);
}

ocode* o18copWF_idx(int32_t cop, int32_t k, int32_t d, int32_t line, const char* file) {
    return one(i18_opWF_idx(seq::op_low(cop), k, d), line, file);
}

// For the bytes above the lowest. In an addition, the code placed between the bytes must preserve
// carry.
ocode* o18copWFNext(int32_t cop, symbol* s, int32_t off, int32_t d, int32_t a, int32_t line, const char* file) {
    return one(i18_opWF(seq::op_next(cop), s, off, d, a), line, file);
}

ocode* o18copWFNext_idx(int32_t cop, int32_t k, int32_t d, int32_t line, const char* file) {
    return one(i18_opWF_idx(seq::op_next(cop), k, d), line, file);
}

ocode* o18copLiteralF(int32_t cop, symbol* s, int32_t off, int32_t x, int32_t a, int32_t line, const char* file) {
    return literal_f(cop, s, off, x, a, false, line, file);
}

ocode* o18copLiteralFNext(int32_t cop, symbol* s, int32_t off, int32_t x, int32_t a, int32_t line,
                          const char* file) {
    return literal_f(cop, s, off, x, a, true, line, file);
}

ocode* o18copBitfieldOneLiteral(int32_t cop, symbol* s, int32_t off, int32_t, int32_t bit, int32_t value,
                                int32_t line, const char* file) {
    return bitfield_one(cop, Reg::var(s, off), bit, value, line, file);
}

ocode* o18copBitfieldOneLiteral_idx(int32_t cop, int32_t k, int32_t bit, int32_t value, int32_t line,
                                    const char* file) {
    return bitfield_one(cop, Reg::slot(k), bit, value, line, file);
}

ocode* o18LoadLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(MOVLW, kind, value, s, off, 0), line, file);
}

ocode* o18LoadLiteralHighW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(MOVLW, kind, value, s, off, 1), line, file);
}

ocode* o18LoadLiteralUpperW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line,
                            const char* file) {
    return one(constant_byte(MOVLW, kind, value, s, off, 2), line, file);
}

ocode* o18LoadLiteralVeryUpperW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line,
                                const char* file) {
    if (kind != INT_CONST) _assert("kind == 0", __FILE__, __LINE__);
    return one(constant_byte(MOVLW, kind, value, s, off, 3), line, file);
}

// Stores byte `n` of a constant into a register. An integer byte of 0x00 or 0xFF takes one
// instruction and leaves W alone unless W is the target; other values pass through W and destroy
// its contents.
ocode* o18StoreLiteralF(symbol* dst, int32_t doff, int32_t, int32_t kind, uint32_t value, symbol* s,
                        int32_t soff, int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    Reg r = Reg::var(dst, doff);
    // A float is stored as its raw bit pattern, so its bytes are picked just like those of an
    // integer.
    if (kind == FLOAT_CONST) kind = INT_CONST;
    if (kind == INT_CONST) {
        uint8_t b = seq::byte_of(value, n);
        if (b == 0) return one(r.clrf(), line, file);
        if (b == 0xFF) return one(r.setf(), line, file);
        c << i18_MOVLW(b);
    } else if (kind == RELOC_CONST) {
        if (n < 0 || n > 2) _assert("n <= 2", __FILE__, __LINE__);
        c << constant_byte(MOVLW, kind, value, s, soff, n);
    } else {
        _assert("kind >= 0 && kind <= RELOC_CONST", __FILE__, __LINE__);
    }
    // When the target is W itself, the MOVLW has already put the value in place.
    if (dst != WREGsym) c << r.movwf();
    return c.head();
}

// SUBLW computes the literal minus W, not W minus the literal.
ocode* o18SubLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(SUBLW, kind, value, s, off, 0), line, file);
}

ocode* o18AddLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(ADDLW, kind, value, s, off, 0), line, file);
}

ocode* o18AndLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(ANDLW, kind, value, s, off, 0), line, file);
}

ocode* o18ORLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(IORLW, kind, value, s, off, 0), line, file);
}

ocode* o18XORLiteralW(int32_t kind, uint32_t value, symbol* s, int32_t off, int32_t line, const char* file) {
    return one(constant_byte(XORLW, kind, value, s, off, 0), line, file);
}

namespace {

// An unsigned byte shifted in place by the count in W, 0 to 255: a count of
// 8 or more gives 0, as C's shift of the promoted value does (taking the
// count modulo 8 would not). The count is clamped to 8 and the loop of
// one-bit rotates with the incoming bit cleared runs that often; W ends 0.
ocode* shift8_in_place_by_w(bool left, symbol* s, int32_t off, int32_t line, const char* file) {
    Code c(line, file);
    // Adding 0xF8 sets carry exactly when the count is 8 or more. Count 3 gives 0xFB without
    // carry, and adding 8 restores 3; count 200 sets carry, so W is zeroed first and the same
    // ADDLW gives 8. That last ADDLW also sets the zero flag tested next.
    c << i18_ADDLW(0xF8) << objBNCLiteral(2, line, file) << i18_MOVLW(0) << i18_ADDLW(8);
    // Offsets count from the branch itself: bz(5) leaves past the closing branch when the count is
    // 0, and bnz(-3) returns to the rotate. DECF has to come last in the loop body, since the
    // rotate also alters the zero flag that the closing branch reads.
    c.bz(5) << i18_opWF(left ? RLNCF : RRNCF, s, off, 1, 0) << i18_BCF(s, off, left ? 0 : 7)
            << i18_opWF(DECF, WREGsym, 0, 1, 0);
    c.bnz(-3);
    return c.head();
}

}  // namespace

ocode* o18SHR8InPlaceByW(symbol* s, int32_t off, int32_t, int32_t line, const char* file) {
    return shift8_in_place_by_w(false, s, off, line, file);
}

ocode* o18SHL8InPlaceByW(symbol* s, int32_t off, int32_t, int32_t line, const char* file) {
    return shift8_in_place_by_w(true, s, off, line, file);
}

// Here W holds the value and the register the count. The register is used as the loop counter and
// ends at 0, so its old contents are lost. Large counts are not clamped; they just loop longer,
// with W already 0 after eight rounds.
ocode* o18SHL8WInPlaceByF(symbol* s, int32_t off, int32_t, int32_t line, const char* file) {
    Code c(line, file);
    // Moving the register onto itself changes nothing but the flags; it sets the zero flag so that
    // a count of 0 skips the loop.
    c << i18_opWF(MOVF, s, off, 1, 0);
    c.bz(5) << i18_opWF(RLNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0xFE) << i18_opWF(DECF, s, off, 1, 0);
    c.bnz(-3);
    return c.head();
}

ocode* o18SHR8WInPlaceByF(symbol* s, int32_t off, int32_t, int32_t line, const char* file) {
    Code c(line, file);
    c << i18_opWF(MOVF, s, off, 1, 0);
    // The mask removes the bit that RRNCF brought round from bit 0 into bit 7, which makes the
    // shift unsigned.
    c.bz(5) << i18_opWF(RRNCF, WREGsym, 0, 1, 0) << i18_ANDLW(0x7F) << i18_opWF(DECF, s, off, 1, 0);
    c.bnz(-3);
    return c.head();
}

// Masks before rotating, so the bits that would wrap round are already zero and no mask is needed
// afterwards. The shifted value stays in W.
ocode* o18SHR8WbyConst(int32_t n, int32_t line, const char* file) {
    Code c(line, file);
    auto w = [](int32_t op) { return i18_opWF(op, WREGsym, 0, 1, 0); };
    switch (n) {
        case 1: c << i18_ANDLW(0xFE) << w(RRNCF); break;
        case 2: c << i18_ANDLW(0xFC) << w(RRNCF) << w(RRNCF); break;
        case 3: c << i18_ANDLW(0xF8) << w(RRNCF) << w(RRNCF) << w(RRNCF); break;
        case 4: c << i18_ANDLW(0xF0) << w(SWAPF); break;
        // For 0xB7: the mask leaves 0xA0, the swap gives 0x0A and the rotate 0x05, which is 0xB7
        // >> 5.
        case 5: c << i18_ANDLW(0xE0) << w(SWAPF) << w(RRNCF); break;
        case 6: c << i18_ANDLW(0xC0) << w(RLNCF) << w(RLNCF); break;
        case 7: c << i18_ANDLW(0x80) << w(RLNCF); break;
        default: break;
    }
    return c.head();
}

// The result is left in PRODL for every count, not in W; callers must fetch it from there.
ocode* o18SHL8WbyConst(int32_t n, int32_t line, const char* file) {
    // The count is unsigned: 8 and more shift every bit out.
    const uint32_t u = static_cast<uint32_t>(n);
    // The factor is at most 1 << 7 = 128 and fits the 8-bit literal. The bits shifted out land in
    // PRODH.
    if (u >= 1 && u <= 7) return one(i18_MULLW(1 << u), line, file);
    if (u >= 8) return one(i18_CLRF(PRODLsym, 0, 0), line, file);
    return one(i18_MOVWF(PRODLsym, 0, 0), line, file);
}

ocode* o18SHL8InPlaceByConst(symbol* s, int32_t off, int32_t, int32_t n, int32_t line, const char* file) {
    return shl_const(Reg::var(s, off), static_cast<uint32_t>(n), line, file);
}

ocode* o18SHR8InPlaceByConst(symbol* s, int32_t off, int32_t, int32_t n, int32_t line, const char* file) {
    return shr_const(Reg::var(s, off), static_cast<uint32_t>(n), line, file);
}

ocode* o18SHL8InPlaceByConst_idx(int32_t k, int32_t n, int32_t line, const char* file) {
    return shl_const(Reg::slot(k), static_cast<uint32_t>(n), line, file);
}

ocode* o18SHR8InPlaceByConst_idx(int32_t k, int32_t n, int32_t line, const char* file) {
    return shr_const(Reg::slot(k), static_cast<uint32_t>(n), line, file);
}

// All four cost queries share one table because both directions, on variables and on slots, take
// the same number of words for a given count.
int o18SHL8InPlaceByConstCost(uint32_t n) { return shift_cost(n); }
int o18SHL8InPlaceByConstCost_idx(uint32_t n) { return shift_cost(n); }
int o18SHR8InPlaceByConstCost(uint32_t n) { return shift_cost(n); }
int o18SHR8InPlaceByConstCost_idx(uint32_t n) { return shift_cost(n); }

// Emits `dst op= src` on one byte: the source is brought into W, then the operator runs on the
// destination in place. Indirect, stack and table operands are recognised by their symbol;
// anything else gets a bank select before its access. `count` may be null.
ocode* o18cop8A(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, symbol* src, int32_t soff,
                int32_t sbanked, int32_t* count, int32_t line, const char* file) {
    Code c(line, file);
    int32_t op = seq::op_low(cop);
    bool slot = dst == INDF2sym && doff != 0;
    // PLUSW2 needs W as its index, but the operator needs W for the operand. The slot is therefore
    // copied to the byte at INDF1, which is overwritten, and this happens before the source is
    // loaded into W.
    if (slot) c << i18_MOVLW(doff) << o18MovFFX(1, PLUSW2sym, 0, INDF1sym, 0, line, file);
    if (src != WREGsym) {
        if (src == INDF0sym) {
            c << i18_opWF(MOVF, INDF0sym, 0, 0, 0);
        } else if (src == TBLPTRLsym) {
            c << i18_TBLRD() << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
        } else if (src == INDF2sym) {
            if (soff == 0)
                c << i18_opWF(MOVF, INDF2sym, 0, 0, 0);
            else
                c << i18_MOVLW(soff) << i18_opWF(MOVF, PLUSW2sym, 0, 0, 0);
        } else {
            c.banksel(src, soff, sbanked) << i18_opWF(MOVF, src, soff, 0, 0);
        }
    }
    if (dst == INDF0sym) {
        c << i18_opWF(op, INDF0sym, 0, 1, 0);
    } else if (dst == TBLPTRLsym) {
        // Table memory cannot be operated on directly, so the byte is read into TABLAT, changed
        // there and written with TBLWT.
        c << i18_TBLRD() << i18_opWF(op, TABLATsym, 0, 1, 0) << i18_TBLWT();
    } else if (slot) {
        // W still holds the operand after the operation, so the slot offset must be loaded again
        // before copying the result back.
        c << i18_opWF(op, INDF1sym, 0, 1, 0) << i18_MOVLW(doff) << o18MovFFX(1, INDF1sym, 0, PLUSW2sym, 0, line, file);
    } else if (dst == INDF2sym) {
        c << i18_opWF(op, INDF2sym, 0, 1, 0);
    } else {
        c.banksel(dst, doff, dbanked) << i18_opWF(op, dst, doff, 1, 0);
    }
    if (count) *count = seq::words(c.head());
    return c.head();
}

// Same operation with a constant operand, reduced to its low byte. It tries no code at all, then
// one instruction, then the constant in W. The single instructions matter most for stack slots,
// where they free W to act as the index.
ocode* o18cop8A_Iconst(int32_t cop, symbol* dst, int32_t doff, int32_t dbanked, int32_t x, int32_t* count,
                       int32_t line, const char* file) {
    uint32_t b = static_cast<uint32_t>(x) & 0xFF;
    int32_t op = seq::op_low(cop);
    Code c(line, file);
    // The operand is neutral for the operator, so the result is null with a count of 0.
    bool identity = ((cop == B_ADD || cop == B_OR || cop == B_XOR) && b == 0) || (cop == B_AND && b == 0xFF);
    if (identity) {
        if (count) *count = 0;
        return nullptr;
    }
    seq::OneInst o;
    using seq::OneOp;
    // Arithmetic is modulo 256, so adding 0xFF (from x = -1, for instance) is a decrement. OR 0x10
    // becomes a set of bit 4, and AND 0xEF a clear of bit 4.
    if (cop == B_ADD && b == 1) o.op = OneOp::Incf;
    else if (cop == B_ADD && b == 0xFF) o.op = OneOp::Decf;
    else if (cop == B_XOR && b == 0xFF) o.op = OneOp::Comf;
    else if (cop == B_AND && b == 0) o.op = OneOp::Clrf;
    else if (cop == B_OR && b == 0xFF) o.op = OneOp::Setf;
    else if (cop == B_OR && seq::is_power_of_two(b)) o = {OneOp::Bsf, seq::bit_of(b)};
    else if (cop == B_XOR && seq::is_power_of_two(b)) o = {OneOp::Btg, seq::bit_of(b)};
    else if (cop == B_AND && seq::one_clear_bit(b) >= 0) o = {OneOp::Bcf, seq::one_clear_bit(b)};

    if (o.op != OneOp::None) {
        if (dst == INDF0sym) {
            c << seq::make_one(o, Reg::var(INDF0sym, 0));
        } else if (dst == TBLPTRLsym) {
            // CLRF and SETF ignore the old value, so the table read is needed only for the other
            // forms.
            if (o.op != OneOp::Clrf && o.op != OneOp::Setf) c << i18_TBLRD();
            c << seq::make_one(o, Reg::var(TABLATsym, 0)) << i18_TBLWT();
        } else if (dst == INDF2sym) {
            if (doff == 0) {
                c << seq::make_one(o, Reg::var(INDF2sym, 0));
            } else {
                // The operand is contained in the instruction, so W can index the slot and the
                // detour through INDF1 is avoided.
                c << i18_MOVLW(doff) << seq::make_one(o, Reg::var(PLUSW2sym, 0));
            }
        } else {
            c.banksel(dst, doff, dbanked) << seq::make_one(o, Reg::var(dst, doff));
        }
    } else if (dst == INDF2sym && doff != 0) {
        // Handled here rather than through o18cop8A with W as source, because loading the slot
        // offset would overwrite a constant already in W. The constant is loaded only after the
        // slot has been copied to INDF1.
        c << i18_MOVLW(doff) << o18MovFFX(1, PLUSW2sym, 0, INDF1sym, 0, line, file) << i18_MOVLW(static_cast<int32_t>(b))
          << i18_opWF(op, INDF1sym, 0, 1, 0) << i18_MOVLW(doff) << o18MovFFX(1, INDF1sym, 0, PLUSW2sym, 0, line, file);
    } else {
        c << i18_MOVLW(static_cast<int32_t>(b));
        // No count is requested from the inner call: it would miss the MOVLW in front, so the
        // whole sequence is measured below.
        c << o18cop8A(cop, dst, doff, dbanked, WREGsym, 0, 0, nullptr, line, file);
    }
    if (count) *count = seq::words(c.head());
    return c.head();
}
