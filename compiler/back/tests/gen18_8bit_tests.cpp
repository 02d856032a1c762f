// Single-byte builders: run on the core model against C arithmetic, the
// word counts the labelers rely on, and the exact forms of the shortcuts.
#include "compiler/back/tests/seq_test_util.h"

namespace {

// There is no subtraction marker here, so each entry can go straight to apply and to the builders.
const int32_t kCops[] = {B_ADD, B_AND, B_OR, B_XOR};

// Adds nothing to SeqTest and only gives the single-byte tests a suite of their own. The
// simulator, the Loc helpers and the random source are inherited.
class Seq8Test : public SeqTest {};

// Six destinations meet seven sources, 41 pairs after the one that is skipped. Besides the result,
// each run checks the word count reported by the builder, because a wrong count would throw off
// code that measures distances with it.
TEST_F(Seq8Test, CompoundAssignmentFromEveryOperandKind) {
    const Kind dsts[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom8, Kind::Stack0, Kind::StackK};
    const Kind srcs[] = {Kind::W, Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom8, Kind::Stack0, Kind::StackK};
    for (Kind dk : dsts)
        for (Kind sk : srcs) {
            if (dk == Kind::StackK && sk == Kind::W) continue;  // callers never combine these
            for (int32_t cop : kCops)
                for (int i = 0; i < 12; ++i) {
                    reset_machine();
                    Loc d = loc(dk, 0), s = loc(sk, 1);
                    put(d, 1, rnd());
                    put(s, 1, rnd());
                    // Computed before the run, as the sequence overwrites the destination and may
                    // use up a source held in W.
                    uint32_t want = apply(cop, get(d, 1), get(s, 1)) & 0xFF;
                    // No sequence has -1 words, so a builder that forgets to write the count is
                    // caught.
                    int32_t count = -1;
                    ocode* l = o18cop8A(cop, d.s, d.off, d.banked, s.s, s.off, s.banked, &count, 1, "t.c");
                    run(l);
                    ASSERT_EQ(get(d, 1), want) << kind_name(dk) << " op= " << kind_name(sk) << " cop " << cop
                                               << "\n" << dump(l);
                    ASSERT_EQ(count, words(l));
                }
        }
}

// All 256 byte values are tried for each operation, so every constant that selects a short form is
// also run for its result.
TEST_F(Seq8Test, CompoundAssignmentWithEveryConstant) {
    const Kind dsts[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom8, Kind::Stack0, Kind::StackK};
    for (Kind dk : dsts)
        for (int32_t cop : kCops)
            for (uint32_t x = 0; x < 256; ++x) {
                reset_machine();
                Loc d = loc(dk);
                put(d, 1, rnd());
                uint32_t want = apply(cop, get(d, 1), x) & 0xFF;
                int32_t count = -1;
                // The two extra bits lie above the byte and must be ignored. With x = 0 the
                // builder gets 0x300 and still has to treat it as 0, and 0xFF arrives as 0x3FF.
                ocode* l = o18cop8A_Iconst(cop, d.s, d.off, d.banked, static_cast<int32_t>(x | 0x300), &count, 1, "t.c");
                run(l);
                ASSERT_EQ(get(d, 1), want) << kind_name(dk) << " cop " << cop << " x " << x << "\n" << dump(l);
                ASSERT_EQ(count, words(l));
            }
}

TEST_F(Seq8Test, ConstantCompoundAssignmentShortcuts) {
    struct Case {
        int32_t cop;
        int32_t x;
        Kind dst;
        Lines want;
    } cases[] = {
        {B_AND, 0xFF, Kind::Near, {}},
        {B_OR, 0, Kind::Near, {}},
        {B_XOR, 0, Kind::Far, {}},
        {B_ADD, 0x01, Kind::Far, {"movlb high( far0 )", "incf far0, 1, 1"}},
        {B_OR, 0x80, Kind::Rom8, {"tblrd", "bsf TABLAT, 7, 0", "tblwt"}},
        {B_AND, 0, Kind::Rom8, {"clrf TABLAT, 0", "tblwt"}},
        {B_ADD, 0x05, Kind::StackK,
         {"movlw 5", "movff PLUSW2", "word2 INDF1", "movlw 5", "addwf INDF1, 1, 0", "movlw 5", "movff INDF1",
          "word2 PLUSW2"}},
        {B_XOR, 0xFF, Kind::Stack0, {"comf INDF2, 1, 0"}},
    };
    for (const Case& c : cases) {
        Loc d = loc(c.dst);
        int32_t count = -1;
        ocode* l = keep(o18cop8A_Iconst(c.cop, d.s, d.off, d.banked, c.x, &count, 1, "t.c"));
        EXPECT_EQ(text(l), c.want) << "cop " << c.cop << " x " << c.x;
        // Each line of text stands for one word, with the second word of a movff on its own line,
        // so the size of the expected list is also the expected count.
        EXPECT_EQ(count, static_cast<int32_t>(c.want.size()));
    }
}

// The next flag selects the variant for a higher byte of a longer value, which has to take in the
// carry of the byte below. That matters for addition only: adding 0 vanishes for a first byte but
// not for a later one.
TEST_F(Seq8Test, LiteralOnByteTakesTheShortestForm) {
    struct Case {
        int32_t cop;
        int32_t x;
        bool next;
        Lines want;
    } cases[] = {
        {B_AND, 0xFB, false, {"bcf near0, 2, 0"}},
        {B_AND, 0, false, {"clrf near0, 0"}},
        {B_AND, 0xFF, true, {}},
        {B_ADD, 0, false, {}},
        {B_ADD, 0, true, {"movlw 0", "addwfc near0, 1, 0"}},
        {B_OR, 0x10, true, {"bsf near0, 4, 0"}},
        {B_OR, 0xFF, false, {"setf near0, 0"}},
        {B_XOR, 0xFF, false, {"comf near0, 1, 0"}},
        {B_XOR, 0x22, false, {"movlw 34", "xorwf near0, 1, 0"}},
    };
    for (const Case& c : cases) {
        ocode* l = keep(c.next ? o18copLiteralFNext(c.cop, near_[0], 0, c.x, 0, 1, "t.c")
                               : o18copLiteralF(c.cop, near_[0], 0, c.x, 0, 1, "t.c"));
        EXPECT_EQ(text(l), c.want) << "cop " << c.cop << " x " << c.x;
    }
}

// Runs the forms of the previous test for all constants, with carry set at random beforehand. An
// operation that must not depend on carry would fail in some of these rounds if it did.
TEST_F(Seq8Test, LiteralOnByteComputesTheOperation) {
    for (int32_t cop : kCops)
        for (bool next : {false, true})
            for (uint32_t x = 0; x < 256; ++x) {
                reset_machine();
                uint32_t f = rnd() & 0xFF;
                bool carry = rnd() & 1;
                sim_->put(0x20, 1, f);
                sim_->set_flag(Q8xSim::C, carry);
                run(next ? o18copLiteralFNext(cop, near_[0], 0, static_cast<int32_t>(x), 0, 1, "t.c")
                         : o18copLiteralF(cop, near_[0], 0, static_cast<int32_t>(x), 0, 1, "t.c"));
                // Carry counts only for addition in the later-byte variant. With f = 0xFF, x = 0
                // and carry set, the sum is 0x100 and the byte becomes 0.
                uint32_t want = apply(cop, f, x) + (cop == B_ADD && next && carry ? 1 : 0);
                ASSERT_EQ(sim_->get(0x20, 1), want & 0xFF) << cop << " " << next << " " << x;
            }
}

TEST_F(Seq8Test, OneBitFieldWithConstant) {
    for (int32_t cop : kCops)
        for (int32_t bit = 0; bit < 8; ++bit)
            for (int32_t value : {0, 1, 2, 3})
                for (uint32_t before : {0x00u, 0xFFu, 0x5Au}) {
                    for (bool idx : {false, true}) {
                        reset_machine();
                        Loc d = idx ? loc(Kind::Slot) : loc(Kind::Near);
                        put(d, 1, before);
                        run(idx ? o18copBitfieldOneLiteral_idx(cop, d.off, bit, value, 1, "t.c")
                                : o18copBitfieldOneLiteral(cop, d.s, d.off, 0, bit, value, 1, "t.c"));
                        // Addition in one bit wraps, so 1 + 1 gives 0, the same as exclusive or.
                        uint32_t field = apply(cop, before >> bit & 1, static_cast<uint32_t>(value) & 1) & 1;
                        // The other seven bits must survive. From 0x5A, xor with 3 on bit 1 turns
                        // that bit from 1 to 0 and leaves 0x58.
                        uint32_t want = (before & ~(1u << bit)) | field << bit;
                        ASSERT_EQ(get(d, 1), want) << cop << " bit " << bit << " value " << value;
                    }
                }
}

// The cost functions are asked separately from the builders, so the two can drift apart when a
// sequence is changed. Comparing the cost with the words really emitted for every count keeps them
// in step.
TEST_F(Seq8Test, InPlaceShiftsByConstantMatchCAndTheirCost) {
    for (uint32_t n = 0; n < 256; ++n)
        for (bool left : {false, true})
            for (Kind k : {Kind::Near, Kind::Far, Kind::Slot}) {
                reset_machine();
                Loc d = loc(k);
                if (k == Kind::Far) sim_->set_bsr(static_cast<uint8_t>(d.addr >> 8));  // caller selects the bank
                uint32_t v = rnd() & 0xFF;
                put(d, 1, v);
                ocode* l;
                int cost;
                if (k == Kind::Slot) {
                    l = left ? o18SHL8InPlaceByConst_idx(d.off, static_cast<int32_t>(n), 1, "t.c")
                             : o18SHR8InPlaceByConst_idx(d.off, static_cast<int32_t>(n), 1, "t.c");
                    cost = left ? o18SHL8InPlaceByConstCost_idx(n) : o18SHR8InPlaceByConstCost_idx(n);
                } else {
                    l = left ? o18SHL8InPlaceByConst(d.s, d.off, d.banked, static_cast<int32_t>(n), 1, "t.c")
                             : o18SHR8InPlaceByConst(d.s, d.off, d.banked, static_cast<int32_t>(n), 1, "t.c");
                    cost = left ? o18SHL8InPlaceByConstCost(n) : o18SHR8InPlaceByConstCost(n);
                }
                run(l);
                // Counts of 8 and more emit nothing: the selector folds them.
                uint32_t want = n == 0 || n >= 8 ? v : ((left ? v << n : v >> n) & 0xFF);
                ASSERT_EQ(get(d, 1), want) << (left ? "<<" : ">>") << n << " " << kind_name(k) << "\n" << dump(l);
                ASSERT_EQ(cost, words(l)) << n;
            }
}

// Cost does not grow steadily with the count: 3 takes 4 words, 4 takes 3 and 7 takes 3 again.
// Counts of 0 and from 8 up cost nothing because nothing is emitted.
TEST_F(Seq8Test, ShiftCostsPerCount) {
    const int want[] = {0, 2, 4, 4, 3, 4, 4, 3, 0, 0};
    for (uint32_t n = 0; n < 10; ++n) {
        EXPECT_EQ(o18SHL8InPlaceByConstCost(n), want[n]);
        EXPECT_EQ(o18SHR8InPlaceByConstCost_idx(n), want[n]);
    }
    // The largest unsigned count has to be handled like any other count from 8 up.
    EXPECT_EQ(o18SHL8InPlaceByConstCost_idx(0xFFFFFFFFu), 0);
}

// Cases 0 and 1 shift a file byte by the count in W, cases 2 and 3 shift W by a count in the file.
// The operand holding the count is used up and must end as 0, so a caller cannot rely on it
// afterwards.
TEST_F(Seq8Test, ShiftsByCountInWOrFile) {
    for (uint32_t n = 0; n < 256; ++n)
        for (int which = 0; which < 4; ++which) {
            reset_machine();
            uint32_t v = rnd() & 0xFF;
            ocode* l;
            if (which < 2) {
                // The value goes into the file byte and the count into W; the other branch swaps
                // the two roles.
                sim_->put(0x20, 1, v);
                sim_->set_w(static_cast<uint8_t>(n));
                sim_->set_flag(Q8xSim::Z, n == 0);  // the caller's last instruction computed W
                l = which == 0 ? o18SHR8InPlaceByW(near_[0], 0, 0, 1, "t.c") : o18SHL8InPlaceByW(near_[0], 0, 0, 1, "t.c");
            } else {
                sim_->put(0x20, 1, n);
                sim_->set_w(static_cast<uint8_t>(v));
                l = which == 2 ? o18SHL8WInPlaceByF(near_[0], 0, 0, 1, "t.c") : o18SHR8WInPlaceByF(near_[0], 0, 0, 1, "t.c");
            }
            run(l);
            switch (which) {
                case 0:  // counts of 8 and more clear the byte, as C's shift does
                    // Without the n >= 8 case the C++ shift would be undefined from 32 up, while
                    // the device code has to return 0 for all of these.
                    ASSERT_EQ(sim_->get(0x20, 1), n >= 8 ? 0 : v >> n) << n;
                    ASSERT_EQ(sim_->w(), 0);
                    break;
                case 1:
                    ASSERT_EQ(sim_->get(0x20, 1), n >= 8 ? 0 : (v << n) & 0xFF) << n;
                    ASSERT_EQ(sim_->w(), 0);
                    break;
                case 2:
                    ASSERT_EQ(sim_->w(), n >= 8 ? 0 : (v << n) & 0xFF) << n;
                    ASSERT_EQ(sim_->get(0x20, 1), 0u);
                    break;
                default:
                    ASSERT_EQ(sim_->w(), n >= 8 ? 0 : v >> n) << n;
                    ASSERT_EQ(sim_->get(0x20, 1), 0u);
                    break;
            }
        }
}

// The in-place shifts by W on every byte a caller hands them: banked RAM
// (bank selected by the caller), the stack byte at FSR2, the byte at FSR0
// and the table latch between a table read and write. Counts of 8 to 255
// clear the byte as C's shift of the promoted byte does; W ends 0.
TEST_F(Seq8Test, InPlaceShiftsByWOnEveryPlaceForEveryCount) {
    // Each place needs its own setup around the same shift, so they are told apart here and not by
    // Kind alone: Tablat has no Loc of its own.
    enum class At { Far, Stack0, Indf0, Tablat };
    for (At at : {At::Far, At::Stack0, At::Indf0, At::Tablat})
        for (bool left : {false, true})
            for (uint32_t n = 0; n < 256; ++n) {
                reset_machine();
                const uint32_t v = rnd() & 0xFF;
                // For Tablat this Loc only supplies the offset and banked arguments. Its symbol is
                // replaced by TABLATsym below.
                Loc d = at == At::Far ? loc(Kind::Far) : at == At::Stack0 ? loc(Kind::Stack0) : loc(Kind::Indf0);
                symbol* s = d.s;
                ocode* l = nullptr;
                if (at == At::Tablat) {
                    sim_->put_rom(kTblptr, 1, v);
                    s = TABLATsym;
                    // The shift works on the latch, so a table read has to fill it first and a
                    // table write has to store it afterwards. Neither moves TBLPTR, so both reach
                    // the same ROM byte.
                    l = objInst(i18_TBLRD(), 1, "t.c");
                } else {
                    put(d, 1, v);
                }
                // Selecting the bank is part of the list here and comes before the shift. It must
                // leave W alone, since the count is already there when the code runs.
                if (at == At::Far) l = o18Banksel(d.s, d.off, 1, "t.c");
                l = objAppend(l, left ? o18SHL8InPlaceByW(s, d.off, d.banked, 1, "t.c")
                                      : o18SHR8InPlaceByW(s, d.off, d.banked, 1, "t.c"));
                if (at == At::Tablat) l = objAppend(l, objInst(i18_TBLWT(), 1, "t.c"));
                sim_->set_w(static_cast<uint8_t>(n));
                run(l);
                const uint32_t want = n >= 8 ? 0 : (left ? v << n : v >> n) & 0xFF;
                const uint32_t got = at == At::Tablat ? sim_->get_rom(kTblptr, 1) : get(d, 1);
                ASSERT_EQ(got, want) << (left ? "<<" : ">>") << n << " place " << static_cast<int>(at);
                ASSERT_EQ(sim_->w(), 0);
                // The shift goes through these pointers on every turn, so a form that stepped one
                // of them would shift the wrong byte next time and leave it displaced.
                ASSERT_EQ(sim_->fsr(0), kFsr0);
                ASSERT_EQ(sim_->fsr(2), kFsr2);
            }
}

// The two directions deliver in different places: the right shift leaves its result in W, the left
// shift in PRODL.
TEST_F(Seq8Test, ShiftsOfWByConstant) {
    for (int32_t n = 0; n < 12; ++n)
        for (int i = 0; i < 20; ++i) {
            reset_machine();
            uint8_t v = static_cast<uint8_t>(rnd());
            sim_->set_w(v);
            run(o18SHR8WbyConst(n, 1, "t.c"));
            // Only counts 1 to 7 shift. From 8 up W comes back unchanged, unlike the left shift,
            // which gives 0.
            ASSERT_EQ(sim_->w(), n >= 1 && n <= 7 ? v >> n : v) << n;
            // The right shift has changed W, so the value is loaded again.
            sim_->set_w(v);
            run(o18SHL8WbyConst(n, 1, "t.c"));
            // Every count of 8 and more shifts all bits out, as in C.
            uint8_t want = n >= 8 ? 0 : static_cast<uint8_t>(v << n);
            ASSERT_EQ(sim_->mem[Q8xSim::A_PRODL], want) << n;
        }
    // A left shift by 3 is a multiplication by 8, whose low byte lands in PRODL: 0xFF * 8 is
    // 0x7F8, leaving 0xF8. From 8 up the factor no longer fits in a byte, so PRODL is cleared
    // instead.
    EXPECT_EQ(text(keep(o18SHL8WbyConst(3, 1, "t.c"))), Lines{"mullw 8"});
    EXPECT_EQ(text(keep(o18SHL8WbyConst(8, 1, "t.c"))), Lines{"clrf PRODL, 0"});
    EXPECT_EQ(text(keep(o18SHL8WbyConst(9, 1, "t.c"))), Lines{"clrf PRODL, 0"});
    EXPECT_EQ(text(keep(o18SHL8WbyConst(0, 1, "t.c"))), Lines{"movwf PRODL, 0"});
    // A negative count is treated like one that shifts all bits out.
    EXPECT_EQ(text(keep(o18SHL8WbyConst(-1, 1, "t.c"))), Lines{"clrf PRODL, 0"});
}

// These lists are compared as text and not run, which is why table is never given an address. The
// four loads pick the bytes of 0x12345678 from low to high: 0x78 is 120, 0x56 is 86, 0x34 is 52
// and 0x12 is 18.
TEST_F(Seq8Test, LiteralLoadsAndStores) {
    symbol* table = var("table");
    struct Case {
        ocode* list;
        Lines want;
    } cases[] = {
        {o18LoadLiteralW(INT_CONST, 0x12345678, nullptr, 0, 1, "t.c"), {"movlw 120"}},
        {o18LoadLiteralHighW(INT_CONST, 0x12345678, nullptr, 0, 1, "t.c"), {"movlw 86"}},
        {o18LoadLiteralUpperW(INT_CONST, 0x12345678, nullptr, 0, 1, "t.c"), {"movlw 52"}},
        {o18LoadLiteralVeryUpperW(INT_CONST, 0x12345678, nullptr, 0, 1, "t.c"), {"movlw 18"}},
        {o18LoadLiteralHighW(RELOC_CONST, 0, table, 2, 1, "t.c"), {"movlw high( table + 2 )"}},
        {o18SubLiteralW(INT_CONST, 0x1FF, nullptr, 0, 1, "t.c"), {"sublw 255"}},
        {o18XORLiteralW(RELOC_CONST, 0, table, 0, 1, "t.c"), {"xorlw table"}},
        {o18StoreLiteralF(WREGsym, 0, 0, INT_CONST, 0xFF, nullptr, 0, 0, 1, "t.c"), {"setf WREG, 0"}},
        {o18StoreLiteralF(near_[0], 1, 0, INT_CONST, 0x00FF00, nullptr, 0, 2, 1, "t.c"), {"clrf near0 + 1, 0"}},
        {o18StoreLiteralF(near_[0], 0, 0, FLOAT_CONST, 0x3F800000, nullptr, 0, 2, 1, "t.c"),
         {"movlw 128", "movwf near0, 0"}},
        {o18StoreLiteralF(far_[0], 0, 1, RELOC_CONST, 0, table, 0, 1, 1, "t.c"),
         {"movlw high( table )", "movwf far0, 1"}},
        {o18StoreLiteralF(WREGsym, 0, 0, INT_CONST, 0x42, nullptr, 0, 0, 1, "t.c"), {"movlw 66"}},
    };
    for (const Case& c : cases) EXPECT_EQ(text(keep(c.list)), c.want);
}

// The complement goes to W, 0x3C becoming 0xC3, and the slot keeps its value, so the operand can
// still be used afterwards. Offsets 0 and 5 cover the byte at FSR2 and one above it.
TEST_F(Seq8Test, ComplementOfStackByteLeavesTheSlot) {
    for (int32_t k : {0, 5}) {
        reset_machine();
        sim_->put(kFsr2 + k, 1, 0x3C);
        run(o18ComplementStack8(k, 1, "t.c"));
        EXPECT_EQ(sim_->w(), 0xC3);
        EXPECT_EQ(sim_->get(kFsr2 + k, 1), 0x3Cu);
    }
}

// Three arguments outside the builders' range must each stop the compiler: an operation code of 4,
// the top byte of a relocated address, and byte 3 of a relocated store. Numeric constants do have
// that top byte, as the loads above show.
TEST_F(Seq8Test, OperationCodeOutOfRangeIsInternalError) {
    EXPECT_DEATH(o18copLW(4, 1, 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(o18LoadLiteralVeryUpperW(RELOC_CONST, 0, near_[0], 0, 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(o18StoreLiteralF(near_[0], 0, 0, RELOC_CONST, 0, near_[1], 0, 3, 1, "t.c"), "Internal compiler error");
}

}  // namespace
