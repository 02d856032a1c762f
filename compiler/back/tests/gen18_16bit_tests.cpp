// Two-byte builders on the core model against C arithmetic at 16 bits,
// the pointers they promise to leave in place, and the exact forms of the
// shortcuts.
#include "compiler/back/tests/seq_test_util.h"

namespace {

// In the tests below each code goes both to the builder and to apply, so the expected value and
// the emitted code come from one operation code.
const int32_t kCops[] = {B_ADD, B_AND, B_OR, B_XOR};
// The tests choose the subtraction builder on cop < 0, so -1 is a marker that must not reach apply
// or o18cop16A. A new entry with a negative value would be run as a subtraction.
const int32_t kCopsAndSub[] = {B_ADD, B_AND, B_OR, B_XOR, -1};  // -1: subtraction
// Two kinds are plain variables and two go through a pointer, FSR0 for Indf0 and TBLPTR for Rom.
// The equality test walks the same list for its source operand.
const Kind kDsts[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom};

// The tests that run code follow one path: reset the machine, put values at a Loc, read them back,
// work out the expected result in 32-bit unsigned arithmetic, then build, run and compare. Reading
// back matters because rnd() yields more bits than a two-byte operand holds, and the expected
// value must start from what the machine really contains. Masking with 0xFFFF afterwards gives the
// 16-bit wrap.
class Seq16Test : public SeqTest {
protected:
    // Constants whose bytes hit every shortcut: 0, 1, 0xFF, single bits,
    // single clear bits and plain values.
    uint32_t interesting() {
        // The builders choose their short forms byte by byte, so the table is drawn from once per
        // byte and not once per constant. That way a pair such as 0x00 beside 0xFF turns up often.
        static const uint8_t bytes[] = {0x00, 0x01, 0xFF, 0x80, 0x04, 0xFB, 0x7F, 0x3C};
        uint32_t v = 0;
        // All four bytes are filled although the operations are 16 bits wide. The upper half is
        // noise which the builders have to ignore, and the callers mask it out of the expected
        // value.
        for (int i = 0; i < 4; ++i) {
            // One byte in three is random and the others come from the table. The second rnd()
            // call happens in either branch, so a failing constant is best taken from the printed
            // message.
            uint32_t b = rnd() % 3 == 0 ? rnd() & 0xFF : bytes[rnd() % 8];
            v |= b << (8 * i);
        }
        return v;
    }
    // Compares FSR0 and TBLPTR with their start values kFsr0 and kTblptr, so it holds only if the
    // code undid each step it made. The checks are EXPECTs: a moved pointer is reported with the
    // listing and the test goes on.
    void expect_pointers_home(const ocode* l) {
        EXPECT_EQ(sim_->fsr(0), kFsr0) << dump(l);
        EXPECT_EQ(sim_->tblptr(), kTblptr) << dump(l);
    }
};

// Twelve of the sixteen destination and source pairs are run, since the four with a pointer on
// both sides are skipped. Each pair sees five operations with ten random value pairs.
TEST_F(Seq16Test, CompoundAssignmentFromVariables) {
    const Kind srcs[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom};
    for (Kind dk : kDsts)
        for (Kind sk : srcs) {
            bool dptr = dk == Kind::Indf0 || dk == Kind::Rom, sptr = sk == Kind::Indf0 || sk == Kind::Rom;
            if (dptr && sptr) continue;  // a pointer destination takes a variable source
            for (int32_t cop : kCopsAndSub)
                for (int i = 0; i < 10; ++i) {
                    reset_machine();
                    Loc d = loc(dk, 0), s = loc(sk, 1);
                    put(d, 2, rnd());
                    put(s, 2, rnd());
                    // Both operands are read before the run because the destination is about to be
                    // overwritten.
                    uint32_t dv = get(d, 2), sv = get(s, 2);
                    // Unsigned subtraction wraps, so a borrow out of the high byte needs no
                    // special case: 0x0001 - 0x0002 is 0xFFFFFFFF in 32 bits and 0xFFFF after the
                    // mask.
                    uint32_t want = (cop < 0 ? dv - sv : apply(cop, dv, sv)) & 0xFFFF;
                    ocode* l = cop < 0 ? o18SUB16A(d.s, d.off, d.banked, s.s, s.off, s.banked, 1, "t.c")
                                       : o18cop16A(cop, d.s, d.off, d.banked, s.s, s.off, s.banked, 1, "t.c");
                    run(l);
                    ASSERT_EQ(get(d, 2), want) << kind_name(dk) << " " << kind_name(sk) << " " << cop << "\n" << dump(l);
                    // A pointer source is read with its pointer advancing over both bytes, and the
                    // builder does not step it back. Code that follows such a sequence has to
                    // count on the pointer being 2 further on.
                    if (sk == Kind::Indf0) {
                        EXPECT_EQ(sim_->fsr(0), kFsr0 + 2);  // a pointer source steps on
                    }
                    if (sk == Kind::Rom) {
                        EXPECT_EQ(sim_->tblptr(), kTblptr + 2);
                    }
                    // Only pointer destinations are held to this, as a pointer source has moved by
                    // design. Its partner is then a variable, so neither pointer has a reason to
                    // end elsewhere.
                    if (dptr) expect_pointers_home(l);
                }
        }
}

// A constant source moves no pointer, so both pointers must be home for every destination kind,
// not just for the pointer ones. The 150 rounds per pair give the per-byte shortcuts of
// interesting() room to combine.
TEST_F(Seq16Test, CompoundAssignmentWithConstants) {
    for (Kind dk : kDsts)
        for (int32_t cop : kCopsAndSub)
            for (int i = 0; i < 150; ++i) {
                reset_machine();
                Loc d = loc(dk);
                put(d, 2, rnd());
                uint32_t dv = get(d, 2), k = interesting();
                // k still carries its random upper half here. Carries and borrows only travel
                // upward, so the low 16 bits of the result do not depend on it and one mask at the
                // end is enough.
                uint32_t want = (cop < 0 ? dv - k : apply(cop, dv, k)) & 0xFFFF;
                ocode* l = cop < 0 ? o18SUB16A_Iconst(d.s, d.off, d.banked, k, 1, "t.c")
                                   : o18cop16A_Iconst(cop, d.s, d.off, d.banked, k, 1, "t.c");
                run(l);
                ASSERT_EQ(get(d, 2), want) << kind_name(dk) << " cop " << cop << " k " << k << "\n" << dump(l);
                expect_pointers_home(l);
            }
}

// The product is checked for five places, the fifth being the PRODL register pair. That one is the
// hard case, because the operand sits where the hardware multiplier puts its result.
TEST_F(Seq16Test, MultiplyByConstant) {
    for (Kind dk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom, Kind::W})
        for (int i = 0; i < 300; ++i) {
            // The machine is reset for every constant, so a pointer or product register left dirty
            // by one round cannot hide a failure in the next.
            reset_machine();
            // Kind::W stands for the PRODL destination here, which MULWF overwrites.
            Loc d = dk == Kind::W ? Loc{dk, PRODLsym, 0, 0, Q8xSim::A_PRODL, false} : loc(dk);
            put(d, 2, rnd());
            uint32_t dv = get(d, 2);
            // The first 20 rounds take fixed constants, and the list must keep at least 20 entries
            // for the index to stay in range. 0x10300 has a bit above the low 16 and must act as
            // 0x0300. Later rounds alternate between interesting() and plain random values.
            uint32_t k = i < 20 ? std::vector<uint32_t>{0, 1, 2, 0x100, 0x101, 0x8000, 0xFFF8, 0xFFFF, 0x1FF, 0x201,
                                                        0x0102, 0x03, 0x10300, 0xFF00, 0x00FF, 0x0180, 0x0301, 0x1,
                                                        0x4000, 0xC000}[i]
                                : (i % 2 ? interesting() : rnd());
            ocode* l = o18MUL16A_Iconst(d.s, d.off, d.banked, k, 1, "t.c");
            run(l);
            // dv * k may overflow 32 bits, which is harmless: unsigned multiplication wraps modulo
            // 2^32 and keeps the low 16 bits exact.
            ASSERT_EQ(get(d, 2), (dv * k) & 0xFFFF) << kind_name(dk) << " k " << k << "\n" << dump(l);
            if (dk == Kind::Rom) {
                EXPECT_EQ(sim_->tblptr(), kTblptr);
            }
            if (dk == Kind::Indf0) {
                EXPECT_EQ(sim_->fsr(0), kFsr0);
            }
        }
}

// All 256 values a count in W can take are run for left, unsigned right and signed right shifts.
// The two directions treat large counts differently: a count of 16 clears the value on a left
// shift but leaves it unchanged on a right shift, and 17 shifts right by 1.
TEST_F(Seq16Test, ShiftsByCountInW) {
    for (Kind dk : kDsts)
        for (uint32_t n = 0; n < 256; ++n)
            for (int which = 0; which < 3; ++which) {
                reset_machine();
                Loc d = loc(dk);
                put(d, 2, rnd());
                uint32_t v = get(d, 2);
                sim_->set_w(static_cast<uint8_t>(n));
                ocode* l;
                uint32_t want;
                if (which == 0) {
                    // The argument after the count's banked flag tells the builder that the count
                    // is known to be nonzero. It is 0 here because n starts at 0.
                    l = o18SHL16A(d.s, d.off, d.banked, WREGsym, 0, 0, 0, 1, "t.c");
                    // The test for n >= 16 also keeps the C++ expression legal, since shifting a
                    // 32-bit value by 32 or more is undefined.
                    want = n >= 16 ? 0 : (v << n) & 0xFFFF;  // one turn per count, no masking
                } else if (which == 1) {
                    l = o18SHR16A(0, d.s, d.off, d.banked, WREGsym, 0, 0, 1, "t.c");
                    // Only the low four bits of the count take part, so n = 20 shifts by 4.
                    want = v >> (n & 15);
                } else {
                    l = o18SHR16A(1, d.s, d.off, d.banked, WREGsym, 0, 0, 1, "t.c");
                    // The cast to int16_t brings in the sign bit before the shift. For v = 0x8000
                    // and n = 1 it gives -32768 >> 1 = -16384, which is 0xC000 after the mask,
                    // where the unsigned shift gives 0x4000.
                    want = static_cast<uint32_t>(static_cast<int16_t>(v) >> (n & 15)) & 0xFFFF;
                }
                run(l);
                ASSERT_EQ(get(d, 2), want) << kind_name(dk) << " which " << which << " n " << n << "\n" << dump(l);
                expect_pointers_home(l);
            }
}

// The count now lies in a near or far variable. The values 15, 16 and 17 straddle the point where
// a left shift runs out of bits and a right shift starts again from 0.
TEST_F(Seq16Test, ShiftCountFromVariableOrKnownNonzero) {
    for (Kind ck : {Kind::Near, Kind::Far})
        for (Kind dk : kDsts)
            for (uint32_t n : {0u, 1u, 5u, 8u, 15u, 16u, 17u}) {
                for (int nonzero = 0; nonzero < 2; ++nonzero) {
                    // The nonzero flag is a promise by the caller, so it is never combined with a
                    // count of 0.
                    if (nonzero && n == 0) continue;
                    reset_machine();
                    Loc d = loc(dk), c = loc(ck, 1);
                    put(d, 2, rnd());
                    // The count is a single byte, while the shifted value takes two.
                    put(c, 1, n);
                    uint32_t v = get(d, 2);
                    run(o18SHL16A(d.s, d.off, d.banked, c.s, c.off, c.banked, nonzero, 1, "t.c"));
                    ASSERT_EQ(get(d, 2), n >= 16 ? 0 : (v << n) & 0xFFFF) << kind_name(ck) << kind_name(dk) << n;
                    // The left shift has overwritten the destination, so the old value is put back
                    // for the right shift. The count is not put back, so the second check also
                    // relies on the left shift leaving the count variable as it was.
                    put(d, 2, v);
                    run(o18SHR16A(0, d.s, d.off, d.banked, c.s, c.off, c.banked, 1, "t.c"));
                    ASSERT_EQ(get(d, 2), v >> (n & 15)) << kind_name(ck) << kind_name(dk) << n;
                }
            }
}

// Constant counts differ from counts in W on the right shift: nothing is reduced modulo 16 here,
// and every count from 16 up is expected to give 0.
TEST_F(Seq16Test, ShiftsByConstant) {
    for (Kind dk : kDsts)
        for (uint32_t n = 0; n < 256; ++n)
            for (int which = 0; which < 3; ++which) {
                reset_machine();
                Loc d = loc(dk);
                put(d, 2, rnd());
                uint32_t v = get(d, 2);
                // With n = 3 the builder may be handed 0xABCD0003 and must still shift by 3. A
                // builder that tested the whole 32-bit count against 16 would clear the value
                // instead.
                uint32_t k = n | (rnd() & 0xFFFF0000u);  // only the low 16 bits count
                ocode* l;
                uint32_t want;
                if (which == 0) {
                    l = o18SHL16A_Iconst(d.s, d.off, d.banked, k, 1, "t.c");
                    want = n >= 16 ? 0 : (v << n) & 0xFFFF;
                } else if (which == 1) {
                    l = o18SHR16A_Iconst(0, d.s, d.off, d.banked, k, 1, "t.c");
                    want = n >= 16 ? 0 : v >> n;
                } else {
                    l = o18SHR16A_Iconst(1, d.s, d.off, d.banked, k, 1, "t.c");
                    // From 16 up the expected result is 0 for negative values too, not a word full
                    // of sign bits. Below 16 the sign is copied in as usual: 0x8000 by 15 gives
                    // 0xFFFF.
                    want = n >= 16 ? 0 : static_cast<uint32_t>(static_cast<int16_t>(v) >> n) & 0xFFFF;
                }
                run(l);
                ASSERT_EQ(get(d, 2), want) << kind_name(dk) << " which " << which << " n " << n << "\n" << dump(l);
                expect_pointers_home(l);
            }
}

// Negation and the constant store run one after the other on the same machine without a reset.
// This works because the negation has to bring the pointers home, which is checked before the
// store is built.
TEST_F(Seq16Test, NegateMoveAndConstantStore) {
    symbol* table = var("table");
    // The address is wider than 16 bits on purpose for the check below: only its low two bytes fit
    // in the destination.
    sim_->place(table, 0x12345);
    for (Kind dk : kDsts)
        for (int i = 0; i < 40; ++i) {
            reset_machine();
            Loc d = loc(dk);
            put(d, 2, rnd());
            uint32_t v = get(d, 2);
            ocode* l = o18Negate16(d.s, d.off, d.banked, 1, "t.c");
            run(l);
            // Negation is the 16-bit two's complement, so 0 stays 0 and 0x8000 stays 0x8000.
            ASSERT_EQ(get(d, 2), (0u - v) & 0xFFFF) << kind_name(dk) << "\n" << dump(l);
            expect_pointers_home(l);

            uint32_t k = interesting();
            // One round in four stores the address of a symbol instead of a number.
            bool reloc = i % 4 == 0;
            l = o18MOV16_Gconst(d.s, d.off, d.banked, reloc ? RELOC_CONST : INT_CONST, k, table, 3, 1, "t.c");
            run(l);
            // The relocated value is table plus 3, 0x12345 + 3 = 0x12348, cut to 0x2348. The
            // random k is passed in these rounds as well but must not show up in the result.
            ASSERT_EQ(get(d, 2), reloc ? 0x2348u : k & 0xFFFF) << kind_name(dk) << "\n" << dump(l);
            expect_pointers_home(l);
        }
    for (Kind dk : kDsts)
        for (Kind sk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom}) {
            if ((dk == Kind::Indf0 || dk == Kind::Rom) && (sk == Kind::Indf0 || sk == Kind::Rom)) continue;
            reset_machine();
            Loc d = loc(dk, 0), s = loc(sk, 1);
            // The destination starts at 0 so that a store left out of the sequence shows up as a
            // difference.
            put(d, 2, 0);
            put(s, 2, rnd());
            ocode* l = o18MOV16(d.s, d.off, s.s, s.off, 1, "t.c");
            run(l);
            ASSERT_EQ(get(d, 2), get(s, 2)) << kind_name(dk) << " " << kind_name(sk) << "\n" << dump(l);
            // Unlike compound assignment, a move also has to bring a pointer source home, so the
            // check is made for every pair.
            expect_pointers_home(l);
        }
    // Moving a variable onto itself yields a null list, which means no code at all. Callers have
    // to accept null as a valid result.
    EXPECT_EQ(o18MOV16(near_[0], 2, near_[0], 2, 1, "t.c"), nullptr);
}

// The answer is delivered in the Z flag alone, so a caller has to branch on it before another
// instruction changes it.
TEST_F(Seq16Test, EqualityWithConstantSetsZ) {
    symbol* table = var("table");
    sim_->place(table, 0x1234);
    for (Kind sk : kDsts)
        for (int i = 0; i < 60; ++i) {
            reset_machine();
            Loc s = loc(sk);
            uint32_t k = interesting() & 0xFFFF;
            // A third of the rounds start from the constant itself, a third flip exactly one of
            // its 16 bits, and the rest are random. The single flipped bit is what catches a
            // comparison that looks at one byte only or loses the first byte's outcome.
            uint32_t v = i % 3 == 0 ? k : i % 3 == 1 ? k ^ (1u << (rnd() % 16)) : rnd() & 0xFFFF;
            bool reloc = i % 5 == 0;
            // The expected number follows from the placement above: table at 0x1234 plus offset 2
            // is 0x1236.
            if (reloc) k = 0x1234 + 2;
            put(s, 2, v);
            ocode* l = o18Equal16_Gconst(s.s, s.off, s.banked, reloc ? RELOC_CONST : INT_CONST, k, table, 2, 1, "t.c");
            run(l);
            ASSERT_EQ(sim_->flag(Q8xSim::Z), v == k) << kind_name(sk) << " " << v << " " << k << "\n" << dump(l);
        }
}

// Three builders are run on the same source: literal, general constant and two variables. Result
// sizes of one and two bytes are both covered, and a null destination symbol asks for the result
// in W.
TEST_F(Seq16Test, OperationsIntoWOrDestination) {
    // Destinations: none (W), another variable, or the source itself.
    for (Kind sk : {Kind::Near, Kind::Far})
        for (int dmode = 0; dmode < 4; ++dmode)
            for (int32_t dstsize : {1, 2})
                for (int32_t cop : kCops)
                    for (int i = 0; i < 15; ++i) {
                        reset_machine();
                        Loc s = loc(sk, 0), b = loc(i % 2 ? Kind::Far : Kind::Near, 1);
                        // In mode 3 the destination is the source, so the operation runs in place.
                        // In mode 0 the Loc is only a filler for the offset and banked arguments.
                        Loc d = dmode == 1 ? loc(Kind::Near, 2) : dmode == 2 ? loc(Kind::Far, 2) : s;
                        symbol* ds = dmode == 0 ? nullptr : d.s;
                        put(s, 2, rnd());
                        put(b, 2, rnd());
                        if (dmode != 3) put(d, 2, 0);
                        uint32_t sv = get(s, 2), bv = get(b, 2), k = interesting();
                        uint32_t m = dstsize == 2 ? 0xFFFF : 0xFF;
                        for (int form = 0; form < 3; ++form) {
                            // In place the previous form has replaced the source by its result, so
                            // the start value is written again before each form.
                            put(s, 2, sv);
                            ocode* l;
                            uint32_t operand = form == 2 ? bv : k & 0xFFFF;
                            if (form == 0) {
                                l = o18opLiteral16(cop, dstsize, ds, d.off, d.banked, k, s.s, s.off, s.banked, 1, "t.c");
                            } else if (form == 1) {
                                l = o18opGconst16(cop, dstsize, ds, d.off, d.banked, INT_CONST, k, nullptr, 0, s.s,
                                                  s.off, s.banked, 1, "t.c");
                            } else {
                                if (dmode == 3) continue;  // two operands never compute in place
                                l = o18opF16(cop, dstsize, ds, d.off, d.banked, s.s, s.off, s.banked, b.s, b.off,
                                             b.banked, 1, "t.c");
                            }
                            run(l);
                            uint32_t full = apply(cop, sv, operand) & 0xFFFF;
                            // Into W only the last byte computed remains.
                            uint32_t want = dmode != 0 ? full & m : dstsize == 2 ? full >> 8 : full & 0xFF;
                            // Only dstsize bytes are read back, so with size 1 the byte after the
                            // destination is not looked at.
                            uint32_t got = dmode == 0 ? sim_->w() : get(d, dstsize);
                            ASSERT_EQ(got, want) << "form " << form << " dmode " << dmode << " size " << dstsize
                                                 << " cop " << cop << "\n" << dump(l);
                        }
                    }
}

// FSR0 is both the pointer the second operand is read through and the place the sum goes. The word
// at kFsr0 is 0x0120 and near0 holds 0x0011, so FSR0 must end as 0x0131.
TEST_F(Seq16Test, TwoOperandsReadThroughFsr0IntoFsr0) {
    // The low result byte waits in INDF1 so that FSR0 moves only after the
    // high byte has been read through it.
    reset_machine();
    sim_->put(kFsr0, 2, 0x0120);
    sim_->put(0x20, 2, 0x0011);
    ocode* l = o18opF16(B_ADD, 2, FSR0Lsym, 0, 0, near_[0], 0, 0, POSTINC0sym, 0, 0, 1, "t.c");
    run(l);
    EXPECT_EQ(sim_->fsr(0), 0x0131);
    Lines t = text(l);
    // The size has to be asserted first, since the next check indexes two entries from the end. A
    // movff fills two words and appears as two lines of text.
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "movff INDF1");
    EXPECT_EQ(t.back(), "word2 FSR0L");
}

// Overlap is the risk here: the result may land on either operand or in the product registers
// which the multiplier itself writes.
TEST_F(Seq16Test, SixteenBitMultiply) {
    // r, a, b as (role kinds); r may be a, b, PRODL or a third variable.
    for (int mode = 0; mode < 4; ++mode)
        for (Kind ak : {Kind::Near, Kind::Far})
            for (int i = 0; i < 40; ++i) {
                reset_machine();
                Loc a = loc(ak, 0), b = loc(i % 2 ? Kind::Far : Kind::Near, 1);
                Loc r = mode == 0 ? a : mode == 1 ? b : mode == 2 ? loc(i % 3 ? Kind::Far : Kind::Near, 2)
                                                                   : Loc{Kind::W, PRODLsym, 0, 0, Q8xSim::A_PRODL, false};
                put(a, 2, rnd());
                put(b, 2, rnd());
                // Two 16-bit factors give at most 0xFFFE0001, so the 32-bit product is exact
                // before it is cut.
                uint32_t want = (get(a, 2) * get(b, 2)) & 0xFFFF;
                // The builder expects a's bank to be selected already, so the test loads BSR from
                // the high byte of a's address. Without it banked accesses to a would go to
                // whatever bank the reset left.
                if (ak == Kind::Far) sim_->set_bsr(static_cast<uint8_t>(a.addr >> 8));  // caller selected a's bank
                // Result and first operand share one banked flag, which is therefore set if either
                // of them is banked.
                ocode* l = o18Mul16(r.s, r.off, r.banked | a.banked, a.s, a.off, b.s, b.off, 1, "t.c");
                run(l);
                ASSERT_EQ(get(r, 2), want) << "mode " << mode << "\n" << dump(l);
                EXPECT_EQ(sim_->fsr(1), kFsr1);
            }
}

TEST_F(Seq16Test, SquareIntoItsOwnOperand) {
    // x = x * x: every byte of x is read before the product overwrites it.
    for (Kind k : {Kind::Near, Kind::Far})
        for (int i = 0; i < 40; ++i) {
            reset_machine();
            Loc x = loc(k, 0);
            // The fixed values give results easy to check by hand: 0x0102 squared is 0x10404, cut
            // to 0x0404; 0xFFFF gives 0x0001; 0x00FF gives 0xFE01.
            const uint32_t v = i == 0 ? 0x0102 : i == 1 ? 0xFFFF : i == 2 ? 0x00FF : rnd() & 0xFFFF;
            put(x, 2, v);
            if (k == Kind::Far) sim_->set_bsr(static_cast<uint8_t>(x.addr >> 8));
            ocode* l = o18Mul16(x.s, x.off, x.banked, x.s, x.off, x.s, x.off, 1, "t.c");
            run(l);
            ASSERT_EQ(get(x, 2), (v * v) & 0xFFFF) << std::hex << v << "\n" << dump(l);
        }
}

// The value is read at FSR2 + k, once with offset 0 and once with 5, and its complement goes to
// near0 at 0x20. FSR2 must not have moved, since stack slots are addressed from it.
TEST_F(Seq16Test, ComplementOfStackValue) {
    for (int32_t k : {0, 5}) {
        reset_machine();
        sim_->put(kFsr2 + k, 2, 0x12F0);
        run(o18ComplementStack16(k, near_[0], 0, 0, 1, "t.c"));
        EXPECT_EQ(sim_->get(0x20, 2), 0xED0Fu);
        EXPECT_EQ(sim_->fsr(2), kFsr2);
    }
}

// Three pointer widths wrap at three places: FSR0 at 12 bits, the near ROM pointer at 16 and the
// far one at 24. From 0x05FFFF a bump by 1 gives 0x050000 near but 0x060000 far.
TEST_F(Seq16Test, PointerBumps) {
    for (int i = 0; i < 200; ++i) {
        reset_machine();
        // 0x10001 must act as 1 on the near pointer and reach the upper byte on the far one.
        uint32_t n = i < 4 ? std::vector<uint32_t>{0, 1, 0x100, 0x10001}[i] : rnd();
        run(o18BumpRamPointer(n, 1, "t.c"));
        ASSERT_EQ(sim_->fsr(0), (kFsr0 + n) & 0xFFF) << n;
        // The random part can carry the start from bank byte 0x05 into 0x06, and spreads the low
        // half over its whole range so that carries out of it are common.
        uint32_t start = 0x05F0F0 + (rnd() & 0xFFFF);
        sim_->mem[Q8xSim::A_TBLPTRL] = start & 0xFF;
        sim_->mem[Q8xSim::A_TBLPTRH] = start >> 8 & 0xFF;
        sim_->mem[Q8xSim::A_TBLPTRU] = start >> 16 & 0xFF;
        run(o18BumpNearRomPointer(n, 1, "t.c"));
        uint32_t got = sim_->get(Q8xSim::A_TBLPTRL, 3);
        ASSERT_EQ(got, (start & 0xFF0000) | ((start + n) & 0xFFFF)) << n;  // TBLPTRU untouched
        run(o18BumpFarRomPointer(n, 1, "t.c"));
        // The far bump starts from where the near bump stopped, so the expected value is built on
        // got and not on start.
        ASSERT_EQ(sim_->get(Q8xSim::A_TBLPTRL, 3), (got + n) & 0xFFFFFF) << n;
    }
}

// Results alone would not show a shortcut being lost, so the emitted text is compared line by
// line. An empty list means the operation must produce no code. Any change to a builder's choice
// of instructions, even a correct one, has to be matched here.
TEST_F(Seq16Test, ExactSequences) {
    struct Case {
        const char* what;
        ocode* list;
        Lines want;
    } cases[] = {
        {"add 0x0100 to a banked variable", o18cop16A_Iconst(B_ADD, far_[0], 0, 1, 0x0100, 1, "t.c"),
         {"movlb high( far0 )", "incf far0 + 1, 1, 1"}},
        {"add 0x0100 through FSR0", o18cop16A_Iconst(B_ADD, INDF0sym, 0, 0, 0x0100, 1, "t.c"),
         {"movf POSTINC0, 1, 0", "incf POSTDEC0, 1, 0"}},
        {"add 1 propagates the carry", o18cop16A_Iconst(B_ADD, near_[0], 0, 0, 0x0001, 1, "t.c"),
         {"incf near0, 1, 0", "movlw 0", "addwfc near0 + 1, 1, 0"}},
        {"and 0xFFFF", o18cop16A_Iconst(B_AND, near_[0], 0, 0, 0xFFFF, 1, "t.c"), {}},
        {"xor 0", o18cop16A_Iconst(B_XOR, near_[0], 0, 0, 0x10000, 1, "t.c"), {}},
        {"subtract 1", o18SUB16A_Iconst(near_[0], 0, 0, 1, 1, "t.c"),
         {"decf near0, 1, 0", "movlw 0", "subwfb near0 + 1, 1, 0"}},
        {"subtract 0x0100", o18SUB16A_Iconst(near_[0], 0, 0, 0x100, 1, "t.c"), {"decf near0 + 1, 1, 0"}},
        {"multiply by 8", o18MUL16A_Iconst(near_[0], 0, 0, 8, 1, "t.c"),
         {"movlw 3", "bcf STATUS, 0, 0", "rlcf near0, 1, 0", "rlcf near0 + 1, 1, 0", "decf WREG, 1, 0",
          "OC_BNZ -4"}},
        {"multiply by 0x0101", o18MUL16A_Iconst(near_[0], 0, 0, 0x0101, 1, "t.c"),
         {"movf near0, 0, 0", "addwf near0 + 1, 1, 0"}},
        {"multiply by 0", o18MUL16A_Iconst(near_[0], 0, 0, 0, 1, "t.c"), {"clrf near0, 0", "clrf near0 + 1, 0"}},
        {"shift left 8 through ROM", o18SHL16A_Iconst(&TBLPTRDEREFsym, 0, 0, 8, 1, "t.c"),
         {"tblrdpostinc", "tblwtpostdec", "clrf TABLAT, 0", "tblwt"}},
        {"shift left 16 through ROM", o18SHL16A_Iconst(&TBLPTRDEREFsym, 0, 0, 16, 1, "t.c"),
         {"clrf TABLAT, 0", "tblwtpostinc", "tblwtpostdec"}},
        {"negate ROM", o18Negate16(&TBLPTRDEREFsym, 0, 0, 1, "t.c"),
         {"tblrd", "negf TABLAT, 0", "tblwtpostinc", "tblrd", "comf TABLAT, 1, 0", "movlw 0",
          "addwfc TABLAT, 1, 0", "tblwtpostdec"}},
        {"bump FSR0 by 1", o18BumpRamPointer(1, 1, "t.c"), {"movf POSTINC0, 1, 0"}},
        {"bump FSR0 by 0x100", o18BumpRamPointer(0x100, 1, "t.c"), {"incf FSR0L + 1, 1, 0"}},
        {"bump TBLPTR by 1", o18BumpNearRomPointer(1, 1, "t.c"),
         {"incf TBLPTRL, 1, 0", "movlw 0", "addwfc TBLPTRL + 1, 1, 0"}},
        {"bump far TBLPTR by 0x10000", o18BumpFarRomPointer(0x10000, 1, "t.c"), {"incf TBLPTRL + 2, 1, 0"}},
        {"bump far TBLPTR by 0x100", o18BumpFarRomPointer(0x100, 1, "t.c"),
         {"incf TBLPTRL + 1, 1, 0", "movlw 0", "addwfc TBLPTRL + 2, 1, 0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(text(keep(c.list)), c.want) << c.what;
}

// Loading a byte with movf sets Z from it, so comparing with 0 needs no xor. The other two lines
// are left unchecked apart from the total of four.
TEST_F(Seq16Test, EqualityAgainstZeroTestsBytesAlone) {
    Lines t = text(keep(o18Equal16_Gconst(near_[0], 0, 0, INT_CONST, 0, nullptr, 0, 1, "t.c")));
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], "movf near0, 0, 0");
    EXPECT_EQ(t[2], "movf near0 + 1, 0, 0");
}

// A result size of 3 and a float constant are both outside what these builders accept, and each
// must stop the compiler. EXPECT_DEATH runs the call in a child process, so the abort does not end
// the test run.
TEST_F(Seq16Test, BadByteCountIsInternalError) {
    EXPECT_DEATH(o18opLiteral16(B_ADD, 3, nullptr, 0, 0, 1, near_[0], 0, 0, 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(o18opGconst16(B_ADD, 2, nullptr, 0, 0, FLOAT_CONST, 1, nullptr, 0, near_[0], 0, 0, 1, "t.c"),
                 "Internal compiler error");
}

}  // namespace
