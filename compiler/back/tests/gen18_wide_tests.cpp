// Three- and four-byte builders on the core model against C arithmetic at
// that width, the flags the compares promise, and the exact forms of the
// shortcuts.
#include "compiler/back/tests/seq_test_util.h"

namespace {

const int32_t kCopsAndSub[] = {B_ADD, B_AND, B_OR, B_XOR, -1};  // -1: subtraction
const Kind kDsts[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom};

bool is_pointer(Kind k) { return k == Kind::Indf0 || k == Kind::Rom; }

// The n-byte value as a signed number.
int64_t signed_of(uint32_t v, int n) {
    uint32_t m = mask_of(n);
    v &= m;
    return (v >> (8 * n - 1)) ? static_cast<int64_t>(v) - (static_cast<int64_t>(m) + 1) : v;
}

class SeqWideTest : public SeqTest {
protected:
    uint32_t interesting() {
        static const uint8_t bytes[] = {0x00, 0x01, 0xFF, 0x80, 0x04, 0xFB, 0x7F, 0x3C};
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= (rnd() % 3 == 0 ? rnd() & 0xFF : bytes[rnd() % 8]) << (8 * i);
        return v;
    }
    // Two values that often share their upper bytes, so compares reach the
    // low bytes.
    std::pair<uint32_t, uint32_t> close_pair() {
        uint32_t a = rnd(), b = rnd();
        switch (rnd() % 4) {
            case 0: b = a; break;
            case 1: b = (a & 0xFFFFFF00u) | (b & 0xFF); break;
            case 2: b = (a & 0xFF000000u) | (b & 0xFFFFFF); break;
            default: break;
        }
        return {a, b};
    }
};

TEST_F(SeqWideTest, CompoundAssignmentFromVariablesWithCopies) {
    for (int n : {3, 4})
        for (Kind dk : kDsts)
            for (Kind sk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom}) {
                if (is_pointer(dk) && is_pointer(sk)) continue;  // pointer destinations take variable sources
                for (int copy = 0; copy < 3; ++copy)
                    for (int32_t cop : kCopsAndSub)
                        for (int i = 0; i < 4; ++i) {
                            reset_machine();
                            Loc d = loc(dk, 0), s = loc(sk, 1), cp = loc(Kind::Near, 2);
                            symbol* cs = copy == 0 ? nullptr : copy == 1 ? cp.s : d.s;
                            put(d, n, rnd());
                            put(s, n, rnd());
                            put(cp, n, 0);
                            uint32_t dv = get(d, n), sv = get(s, n);
                            uint32_t want = (cop < 0 ? dv - sv : apply(cop, dv, sv)) & mask_of(n);
                            ocode* l = cop < 0 ? o18SUBLongA(n, cs, 0, d.s, d.off, d.banked, s.s, s.off, s.banked, 1, "t.c")
                                               : o18copLongA(cop, n, cs, 0, d.s, d.off, d.banked, s.s, s.off, s.banked,
                                                             1, "t.c");
                            run(l);
                            ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << kind_name(sk) << cop << "\n" << dump(l);
                            if (copy == 1) {
                                ASSERT_EQ(get(cp, n), want) << dump(l);
                            }
                        }
            }
}

TEST_F(SeqWideTest, CompoundAssignmentWithConstantsAndCopies) {
    for (int n : {3, 4})
        for (Kind dk : kDsts)
            for (int copy = 0; copy < 3; ++copy)
                for (int32_t cop : kCopsAndSub)
                    for (int i = 0; i < 60; ++i) {
                        reset_machine();
                        Loc d = loc(dk, 0), cp = loc(copy == 2 ? Kind::Far : Kind::Near, 2);
                        put(d, n, rnd());
                        put(cp, n, 0x5A5A5A5A);
                        uint32_t dv = get(d, n), k = interesting();
                        uint32_t want = (cop < 0 ? dv - k : apply(cop, dv, k)) & mask_of(n);
                        symbol* cs = copy == 0 ? nullptr : cp.s;
                        ocode* l = cop < 0 ? o18SUBLongA_Iconst(n, cs, 0, d.s, d.off, d.banked, k, 1, "t.c")
                                           : o18copLongA_Iconst(cop, n, cs, 0, cp.banked, d.s, d.off, d.banked, k, 1,
                                                                "t.c");
                        run(l);
                        ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << " cop " << cop << " k " << k << "\n" << dump(l);
                        if (copy != 0) {
                            ASSERT_EQ(get(cp, n), want) << "copy\n" << dump(l);
                        }
                    }
}

TEST_F(SeqWideTest, OperationsIntoDestination) {
    for (int n : {3, 4})
        for (Kind dk : kDsts)
            for (Kind ak : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom})
                for (Kind bk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom}) {
                    if ((dk == ak && is_pointer(dk)) || (dk == bk && is_pointer(dk)) || (ak == bk && is_pointer(ak)))
                        continue;  // one pointer walks one operand
                    for (int32_t cop : kCopsAndSub)
                        for (int i = 0; i < 3; ++i) {
                            reset_machine();
                            Loc d = loc(dk, 0), a = loc(ak, 1), b = loc(bk, 2);
                            put(a, n, rnd());
                            put(b, n, rnd());
                            uint32_t av = get(a, n), bv = get(b, n);
                            uint32_t want = (cop < 0 ? av - bv : apply(cop, av, bv)) & mask_of(n);
                            ocode* l = cop < 0 ? o18SUBLong(n, d.s, d.off, d.banked, a.s, a.off, a.banked, b.s, b.off,
                                                            b.banked, 1, "t.c")
                                               : o18copLong(cop, n, d.s, d.off, d.banked, a.s, a.off, a.banked, b.s,
                                                            b.off, b.banked, 1, "t.c");
                            run(l);
                            ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << kind_name(ak) << kind_name(bk) << cop
                                                       << "\n" << dump(l);
                        }
                }
}

TEST_F(SeqWideTest, OperationIntoTheTablePointerReadsThroughItFirst) {
    // a is read through TBLPTR, and the result becomes TBLPTR.
    reset_machine();
    sim_->put_rom(kTblptr, 3, 0x000102);
    sim_->put(0x20 + 8, 3, 0x000300);
    ocode* l = o18copLong(B_ADD, 3, TBLPTRLsym, 0, 0, &TBLPTRDEREFsym, 0, 0, near_[1], 0, 0, 1, "t.c");
    run(l);
    EXPECT_EQ(sim_->tblptr(), 0x000402u) << dump(l);
    // The same for a difference, with the value in program memory on
    // either side.
    reset_machine();
    sim_->put_rom(kTblptr, 3, 0x000402);
    l = o18SUBLong(3, TBLPTRLsym, 0, 0, &TBLPTRDEREFsym, 0, 0, near_[1], 0, 0, 1, "t.c");
    run(l);
    EXPECT_EQ(sim_->tblptr(), 0x000102u) << dump(l);
    reset_machine();
    sim_->put_rom(kTblptr, 3, 0x000102);
    l = o18SUBLong(3, TBLPTRLsym, 0, 0, near_[1], 0, 0, &TBLPTRDEREFsym, 0, 0, 1, "t.c");
    run(l);
    EXPECT_EQ(sim_->tblptr(), 0x0001FEu) << dump(l);
}

TEST_F(SeqWideTest, EqualitySetsZ) {
    symbol* table = var("table");
    sim_->place(table, 0x012345);
    for (int n : {3, 4})
        for (Kind ak : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom, Kind::Slot})
            for (int i = 0; i < 40; ++i) {
                reset_machine();
                Loc a = loc(ak, 0);
                auto [x, y] = close_pair();
                put(a, n, x);
                bool reloc = n == 3 && i % 5 == 0;
                if (reloc && i % 2) put(a, n, 0x012345 + 7);
                if (ak != Kind::Slot) {
                    ocode* l = o18Equal_Gconst(n, a.s, a.off, a.banked, reloc ? RELOC_CONST : INT_CONST, y, table, 7, 1, "t.c");
                    run(l);
                    uint32_t want = reloc ? 0x012345 + 7 : y;
                    ASSERT_EQ(sim_->flag(Q8xSim::Z), get(a, n) == (want & mask_of(n))) << n << kind_name(ak) << "\n" << dump(l);
                }
                for (Kind bk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom, Kind::Slot}) {
                    if (bk == ak && ak != Kind::Near && ak != Kind::Far) continue;
                    reset_machine();
                    Loc b = loc(bk, 1);
                    put(a, n, x);
                    put(b, n, y);
                    ocode* l = o18Equal(n, a.s, a.off, a.banked, b.s, b.off, b.banked, 1, "t.c");
                    run(l);
                    ASSERT_EQ(sim_->flag(Q8xSim::Z), ((x ^ y) & mask_of(n)) == 0) << kind_name(ak) << kind_name(bk) << "\n" << dump(l);
                }
            }
}

TEST_F(SeqWideTest, OrderedComparesSetCarry) {
    const Kind kinds[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Slot, Kind::Rom};
    for (int sgn = 0; sgn < 2; ++sgn)
        for (int n : {3, 4})
            for (Kind ak : kinds)
                for (Kind bk : kinds) {
                    if (sgn && (ak == Kind::Rom || bk == Kind::Rom)) continue;  // rejected, tested below
                    if (ak == bk && (is_pointer(ak) || ak == Kind::Slot)) continue;
                    for (int i = 0; i < 25; ++i) {
                        reset_machine();
                        Loc a = loc(ak, 0), b = loc(bk, 1);
                        auto [x, y] = close_pair();
                        put(a, n, x);
                        put(b, n, y);
                        ocode* l = o18CompareLong(sgn, n, a.s, a.off, a.banked, b.s, b.off, b.banked, 1, "t.c");
                        run(l);
                        bool ge = sgn ? signed_of(x, n) >= signed_of(y, n) : (x & mask_of(n)) >= (y & mask_of(n));
                        ASSERT_EQ(sim_->flag(Q8xSim::C), ge) << sgn << n << kind_name(ak) << kind_name(bk) << " " << x
                                                             << " " << y << "\n" << dump(l);
                    }
                }
    for (int sgn = 0; sgn < 2; ++sgn)
        for (Kind ak : kinds) {
            if (sgn && ak == Kind::Rom) continue;
            for (int i = 0; i < 80; ++i) {
                Loc a = loc(ak, 0);
                auto [x, k] = close_pair();
                for (int form = 1; form <= 2; ++form) {
                    reset_machine();
                    put(a, 4, x);
                    ocode* l = form == 1 ? o18CompareLong_Iconst1(sgn, a.s, a.off, a.banked, k, 1, "t.c")
                                         : o18CompareLong_Iconst2(sgn, a.s, a.off, a.banked, k, 1, "t.c");
                    run(l);
                    bool want = sgn ? (form == 1 ? signed_of(x, 4) >= signed_of(k, 4) : signed_of(k, 4) >= signed_of(x, 4))
                                    : (form == 1 ? x >= k : k >= x);
                    ASSERT_EQ(sim_->flag(Q8xSim::C), want) << "form " << form << " signed " << sgn << kind_name(ak)
                                                           << " " << x << " " << k << "\n" << dump(l);
                }
            }
        }
}

TEST_F(SeqWideTest, SignedCompareOfProgramMemoryIsInternalError) {
    EXPECT_DEATH(o18CompareLong(1, 4, &TBLPTRDEREFsym, 0, 0, near_[0], 0, 0, 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(o18CompareLong_Iconst2(1, &TBLPTRDEREFsym, 0, 0, 5, 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(o18LoadLiteral32(near_[0], 0, 0, RELOC_CONST, 0, 0, 1, "t.c"), "Internal compiler error");
}

TEST_F(SeqWideTest, InPlaceShiftsByCountInW) {
    for (int n : {3, 4})
        for (Kind dk : kDsts)
            for (uint32_t c = 0; c < 256; ++c)
                for (int which = 0; which < 3; ++which) {
                    reset_machine();
                    Loc d = loc(dk);
                    put(d, n, rnd());
                    uint32_t v = get(d, n), s = c & 31;
                    sim_->set_w(static_cast<uint8_t>(c));
                    ocode* l;
                    uint64_t want;
                    if (which == 0) {
                        l = o18SHLLongA(n, 1, d.s, d.off, d.banked, WREGsym, 0, 0, 1, "t.c");
                        want = (static_cast<uint64_t>(v) << s) & mask_of(n);
                    } else {
                        l = o18SHRLongA(which == 2, n, 1, d.s, d.off, d.banked, WREGsym, 0, 0, 1, "t.c");
                        want = which == 1 ? v >> s : static_cast<uint64_t>(signed_of(v, n) >> s) & mask_of(n);
                    }
                    run(l);
                    ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << " which " << which << " c " << c << "\n" << dump(l);
                    ASSERT_EQ(sim_->fsr(0), kFsr0);
                    ASSERT_EQ(sim_->tblptr(), kTblptr);
                }
}

TEST_F(SeqWideTest, InPlaceShiftsByConstantOrVariableCount) {
    for (int n : {3, 4})
        for (Kind dk : kDsts)
            for (uint32_t c = 0; c < 40; ++c)
                for (int which = 0; which < 3; ++which) {
                    reset_machine();
                    Loc d = loc(dk), cnt = loc(c % 2 ? Kind::Far : Kind::Near, 1);
                    put(d, n, rnd());
                    uint32_t v = get(d, n);
                    ocode* l = which == 0 ? o18SHLLongA_Iconst(n, d.s, d.off, d.banked, c, 1, "t.c")
                                          : o18SHRLongA_Iconst(which == 2, n, d.s, d.off, d.banked, c, 1, "t.c");
                    run(l);
                    // Counts of the width or more emit nothing: the selector folds them.
                    uint64_t want = c >= static_cast<uint32_t>(8 * n) ? v
                                    : which == 0 ? (static_cast<uint64_t>(v) << c) & mask_of(n)
                                    : which == 1 ? v >> c
                                                 : static_cast<uint64_t>(signed_of(v, n) >> c) & mask_of(n);
                    ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << " which " << which << " c " << c << "\n" << dump(l);
                    if (c == 0 || c >= static_cast<uint32_t>(8 * n)) {
                        EXPECT_EQ(l, nullptr);
                    }
                    if (c == 0 || c > 31) continue;
                    // The same count from a variable, known not to be zero.
                    reset_machine();
                    put(d, n, v);
                    put(cnt, 1, c);
                    l = which == 0 ? o18SHLLongA(n, 0, d.s, d.off, d.banked, cnt.s, cnt.off, cnt.banked, 1, "t.c")
                                   : o18SHRLongA(which == 2, n, 0, d.s, d.off, d.banked, cnt.s, cnt.off, cnt.banked, 1, "t.c");
                    run(l);
                    want = which == 0 ? (static_cast<uint64_t>(v) << c) & mask_of(n)
                           : which == 1 ? v >> c
                                        : static_cast<uint64_t>(signed_of(v, n) >> c) & mask_of(n);
                    ASSERT_EQ(get(d, n), want) << n << kind_name(dk) << " which " << which << " count " << c << "\n" << dump(l);
                }
}

TEST_F(SeqWideTest, ShiftsOfSourceIntoDestination) {
    for (int n : {3, 4})
        for (Kind dk : {Kind::Near, Kind::Far})
            for (Kind sk : {Kind::Near, Kind::Indf0, Kind::Rom})
                for (Kind ck : {Kind::W, Kind::Near, Kind::Far})
                    for (int which = 0; which < 3; ++which)
                        for (int i = 0; i < 12; ++i) {
                            reset_machine();
                            Loc d = loc(dk, 0), s = loc(sk, 1), cnt = loc(ck, 2);
                            put(d, n, 0);
                            put(s, n, rnd());
                            uint32_t v = get(s, n), c = i == 0 ? 0 : i == 1 ? 32 : rnd() & 0xFF, sh = c & 31;
                            put(cnt, 1, c);
                            ocode* l = which == 0 ? o18SHLLong(n, d.s, d.off, d.banked, s.s, s.off, 0, cnt.s, cnt.off,
                                                               cnt.banked, 1, "t.c")
                                                  : o18SHRLong(n, which == 2, d.s, d.off, d.banked, s.s, s.off, 0,
                                                               cnt.s, cnt.off, cnt.banked, 1, "t.c");
                            run(l);
                            uint64_t want = which == 0 ? (static_cast<uint64_t>(v) << sh) & mask_of(n)
                                            : which == 1 ? v >> sh
                                                         : static_cast<uint64_t>(signed_of(v, n) >> sh) & mask_of(n);
                            ASSERT_EQ(get(d, n), want) << n << kind_name(sk) << kind_name(ck) << which << " c " << c
                                                       << "\n" << dump(l);
                        }
    EXPECT_EQ(o18SHLLong(4, nullptr, 0, 0, near_[0], 0, 0, WREGsym, 0, 0, 1, "t.c"), nullptr);
}

TEST_F(SeqWideTest, MovesStoresNegationAndComplement) {
    symbol* table = var("table");
    sim_->place(table, 0x012345);
    for (int n : {3, 4}) {
        for (Kind dk : {Kind::Near, Kind::Indf0, Kind::Rom})
            for (Kind sk : {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom, Kind::StackK}) {
                if (is_pointer(dk) && (is_pointer(sk) || sk == Kind::StackK)) continue;
                reset_machine();
                Loc d = loc(dk, 0), s = loc(sk, 1);
                put(s, n, rnd());
                ocode* l = o18MOVLong(n, d.s, d.off, s.s, s.off, 1, "t.c");
                run(l);
                ASSERT_EQ(get(d, n), get(s, n)) << kind_name(dk) << kind_name(sk) << "\n" << dump(l);
            }
        for (Kind dk : kDsts)
            for (int i = 0; i < 30; ++i) {
                reset_machine();
                Loc d = loc(dk);
                uint32_t k = interesting();
                bool reloc = n == 3 && i % 3 == 0;
                ocode* l = o18MOVLong_Gconst(n, d.s, d.off, d.banked, reloc ? RELOC_CONST : INT_CONST, k, table, 1, 1, "t.c");
                run(l);
                ASSERT_EQ(get(d, n), reloc ? 0x012346u : k & mask_of(n)) << kind_name(dk) << "\n" << dump(l);

                reset_machine();
                put(d, n, rnd());
                uint32_t v = get(d, n);
                l = o18NegateLong(n, d.s, d.off, d.banked, 1, "t.c");
                run(l);
                ASSERT_EQ(get(d, n), (0u - v) & mask_of(n)) << kind_name(dk) << "\n" << dump(l);
                ASSERT_EQ(sim_->fsr(0), kFsr0);
                ASSERT_EQ(sim_->tblptr(), kTblptr);
            }
    }
    for (Kind dk : {Kind::Near, Kind::Far})
        for (Kind sk : {Kind::Near, Kind::Far}) {
            reset_machine();
            Loc d = loc(dk, 0), s = loc(sk, 1);
            put(s, 4, 0x12345678);
            run(o18Com32(d.s, d.off, d.banked, s.s, s.off, s.banked, 1, "t.c"));
            EXPECT_EQ(get(d, 4), ~0x12345678u);
            reset_machine();
            run(o18LoadLiteral32(d.s, d.off, d.banked, dk == Kind::Near ? INT_CONST : FLOAT_CONST, 0xFF00A501, 0, 1, "t.c"));
            if (dk == Kind::Near) {
                EXPECT_EQ(get(d, 4), 0xFF00A501u);
            }
        }
}

TEST_F(SeqWideTest, ExactSequences) {
    struct Case {
        const char* what;
        ocode* list;
        Lines want;
    } cases[] = {
        {"add 0x100 through FSR0", o18copLongA_Iconst(B_ADD, 4, nullptr, 0, 0, INDF0sym, 0, 0, 0x100, 1, "t.c"),
         {"movf POSTINC0, 1, 0", "incf POSTINC0, 1, 0", "movlw 0", "addwfc POSTINC0, 1, 0", "movlw 0",
          "addwfc POSTINC0, 1, 0"}},
        {"and 0x0000FFFF through FSR0", o18copLongA_Iconst(B_AND, 4, nullptr, 0, 0, INDF0sym, 0, 0, 0xFFFF, 1, "t.c"),
         {"movf POSTINC0, 1, 0", "movf POSTINC0, 1, 0", "clrf POSTINC0, 0", "clrf POSTINC0, 0"}},
        {"and 0xFFFFFF00 drops the trailing steps",
         o18copLongA_Iconst(B_AND, 4, nullptr, 0, 0, INDF0sym, 0, 0, 0xFFFFFF00, 1, "t.c"), {"clrf POSTINC0, 0"}},
        {"subtract 1", o18SUBLongA_Iconst(4, nullptr, 0, near_[0], 0, 0, 1, 1, "t.c"),
         {"decf near0, 1, 0", "movlw 0", "subwfb near0 + 1, 1, 0", "movlw 0", "subwfb near0 + 2, 1, 0", "movlw 0",
          "subwfb near0 + 3, 1, 0"}},
        {"shift a banked 3-byte variable left 8", o18SHLLongA_Iconst(3, far_[0], 0, 1, 8, 1, "t.c"),
         {"movff far0 + 1", "word2 far0 + 2", "movff far0", "word2 far0 + 1", "movlb high( far0 )", "clrf far0, 1"}},
        {"shift 3 bytes left 24", o18SHLLongA_Iconst(3, far_[0], 0, 1, 24, 1, "t.c"), {}},
        {"negate 4 bytes through FSR0", o18NegateLong(4, INDF0sym, 0, 0, 1, "t.c"),
         {"movlw 0", "negf POSTINC0, 0", "comf INDF0, 1, 0", "addwfc POSTINC0, 1, 0", "comf INDF0, 1, 0",
          "addwfc POSTINC0, 1, 0", "comf INDF0, 1, 0", "addwfc INDF0, 1, 0", "movf POSTDEC0, 1, 0",
          "movf POSTDEC0, 1, 0", "movf POSTDEC0, 1, 0"}},
        {"signed compare with -5 starts by setting C",
         o18CompareLong_Iconst1(1, near_[0], 0, 0, static_cast<uint32_t>(-5), 1, "t.c"), {}},
    };
    for (const Case& c : cases) {
        keep(c.list);
        if (c.want.empty() && c.list) continue;
        EXPECT_EQ(text(c.list), c.want) << c.what;
    }
    EXPECT_EQ(text(cases[7].list).front(), "bsf STATUS, 0, 0");
    Lines pos = text(keep(o18CompareLong_Iconst1(1, near_[0], 0, 0, 5, 1, "t.c")));
    EXPECT_EQ(pos.front(), "bcf STATUS, 0, 0");
}

TEST_F(SeqWideTest, SignedCompareOfBankedVariablesSelectsTheBankEveryAccess) {
    Lines t = text(keep(o18CompareLong(1, 4, far_[0], 0, 1, far_[1], 0, 1, 1, "t.c")));
    ASSERT_GE(t.size(), 8u);
    EXPECT_EQ(t[0], "movlb high( far1 )");
    EXPECT_EQ(t[1], "rlcf far1 + 3, 0, 1");
    EXPECT_EQ(t[3], "movf far0 + 3, 0, 1");
    EXPECT_EQ(t[5], "xorwf far1 + 3, 0, 1");
    int banksel = 0, access = 0;
    for (size_t i = 7; i < t.size(); ++i) {
        if (t[i].rfind("movlb", 0) == 0) ++banksel;
        if (t[i].rfind("movf", 0) == 0 || t[i].rfind("subwf", 0) == 0) ++access;
    }
    EXPECT_EQ(banksel, access);
    EXPECT_EQ(access, 8);
}

TEST_F(SeqWideTest, EqualityWithConstantTestsZeroBytesAlone) {
    Lines t = text(keep(o18Equal_Gconst(4, near_[0], 0, 0, INT_CONST, 0x00010000, nullptr, 0, 1, "t.c")));
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0], "movf near0, 0, 0");
    EXPECT_EQ(t[2], "movf near0 + 1, 0, 0");
    EXPECT_EQ(t[4], "movlw 1");
    EXPECT_EQ(t[5], "xorwf near0 + 2, 0, 0");
    EXPECT_EQ(t[7], "movf near0 + 3, 0, 0");
}

}  // namespace
