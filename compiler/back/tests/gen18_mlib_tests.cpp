// The non-extended build's math-library builders run on the core model with
// the library bound natively: every builder on every operand kind (access,
// banked, INDF0, program memory) and sign mode, on random values, against C
// at the operation's width, with the program words each one takes.
#include <cinttypes>
#include <cstring>
#include <functional>
#include <map>

#include "compiler/back/gen18mlib.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "compiler/back/tests/seq_test_util.h"

namespace {

// Default-constructed and passed to bindFixedMathLibrary before each test, so the tests of this
// fixture share one library layout.
const mathlib::FixedLayout kLayout;

// Moves the top bit of the n-byte value to bit 31 and shifts back arithmetically, so bits above
// the width drop out and the sign fills in. For n = 2 the shift is 16: 0x8000 becomes 0x80000000
// and comes back as -32768. n must be 1 to 4, because n = 0 would shift by 32, which C++ leaves
// undefined.
int64_t sext(uint32_t v, int n) {
    const int shift = 32 - 8 * n;
    return static_cast<int32_t>(v << shift) >> shift;
}

// Selects both the builder a test calls and the rule c_result applies. Signedness travels
// separately, since a product cut to its operands' width does not depend on it.
enum class Op { Mul, Div, Mod };

// C's result at width n, or false where C leaves it undefined (division by
// zero, the most negative value divided by -1).
bool c_result(Op op, bool is_signed, int n, uint32_t x, uint32_t y, uint32_t& out) {
    // Both inputs are cut to n bytes before the zero test, so a divisor of 0x10000 counts as 0 at
    // n = 2. When the function returns false, out has not been written and the caller has to skip
    // the pair.
    uint32_t m = mask_of(n);
    x &= m, y &= m;
    if (op == Op::Mul) {
        // Unsigned multiplication wraps modulo 2^32, and the low n bytes are the same for signed
        // and unsigned operands. At n = 2, 0xFFFF * 2 gives 0x1FFFE, cut to 0xFFFE, which is also
        // -1 * 2 = -2.
        out = (x * y) & m;
        return true;
    }
    if (y == 0) return false;
    if (!is_signed) {
        out = (op == Op::Div ? x / y : x % y) & m;
        return true;
    }
    // C truncates the quotient towards zero and gives the remainder the sign of the dividend. At n
    // = 2, x = 0xFFF9 and y = 2 mean -7 and 2: the quotient -3 becomes 0xFFFD and the remainder -1
    // becomes 0xFFFF.
    int64_t sx = sext(x, n), sy = sext(y, n);
    // The limit follows the width: -32768 for n = 2, -8388608 for n = 3. The modulus is skipped
    // together with the division, as C ties the remainder to a quotient that can be represented.
    if (sy == -1 && sx == -(int64_t{1} << (8 * n - 1))) return false;
    out = static_cast<uint32_t>(op == Op::Div ? sx / sy : sx % sy) & m;
    return true;
}

// Adds the math library to SeqTest. The tests share one path: a builder returns an instruction
// list, reset_machine and put prepare the operands, sim_->run executes the list, and expect_ok
// compares the destination with the value from c_result. The lengths of some lists are kept beside
// this and checked at the end of a test.
class MlibTest : public SeqTest {
protected:
    // The base set-up has to come first, because the library is bound to the simulator that sim_
    // points to.
    void SetUp() override {
        SeqTest::SetUp();
        bindFixedMathLibrary(*sim_, kLayout);
    }

    // A library area as an operand.
    Loc area(symbol* s) { return {Kind::Near, s, 0, 0, sim_->address_of(s), false}; }

    // Values that find the edges, then random ones.
    uint32_t value(int i, int n) {
        // Indexes 0 to 10 select the fixed edge values; from 11 on, rnd() is called, so the same
        // index gives a new number on each call.
        static const uint32_t special[] = {0, 1, 2, 3, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x100, 0xFF, 16, 7};
        uint32_t v = i < 11 ? special[i] : rnd();
        // These entries are written as 32-bit extremes and moved down to the tested width. For n =
        // 2 the shift is 16, so 0x80000000 becomes 0x8000 and 0x7FFFFFFF becomes 0x7FFF, the most
        // negative and most positive values. For n = 4 nothing moves.
        if (i >= 4 && i <= 6) v >>= 32 - 8 * n;
        if (i == 4) v = 0xFFFFFFFF;
        return v & mask_of(n);
    }

    // Runs `build` on operand kinds and checks the result against C.
    struct Run {
        Loc dst;
        uint32_t x, y;
    };
    // Reads the result from the simulated machine after a run. want has to be cut to n bytes
    // already, as c_result does, because it is compared as it stands. On a mismatch the
    // instruction list is printed together with the operands named in what.
    void expect_ok(const ocode* list, const Loc& dst, uint32_t want, int n, const std::string& what) {
        ASSERT_EQ(get(dst, n), want) << what << "\n" << dump(list);
        // The software stack pointers come back.
        ASSERT_EQ(sim_->fsr(1), kFsr1) << what;
        ASSERT_EQ(sim_->fsr(2), kFsr2) << what;
    }

    // Maps the description of a builder and its operands to the length of its list. The closing
    // checks read it with operator[], which yields 0 for a missing key, so a change in the wording
    // of a description makes those checks fail instead of passing unnoticed.
    std::map<std::string, int32_t> words_;
    // Program words: instructions and every pseudo branch, bit tests too.
    static int32_t program_words(const ocode* list) {
        // The range test relies on the order of the enumerators from OC_BRANCH to OC_BTFBC. Labels
        // take no program word and are not counted. The second word of a two-word instruction is a
        // list entry of its own, so a movff counts as 2.
        int32_t n = 0;
        for (; list; list = list->next)
            if (list->type == OC_INST || (list->type >= OC_BRANCH && list->type <= OC_BTFBC)) ++n;
        return n;
    }
    // The first list seen under a key sets the expected length, and a later list under the same
    // key has to match it.
    void note_words(const std::string& key, const ocode* list) {
        int32_t w = program_words(list);
        auto it = words_.find(key);
        if (it == words_.end()) words_[key] = w;
        else EXPECT_EQ(it->second, w) << key << ": a builder's length depends on its operands only";
    }
};

// The places an in-place operation may work on. The last two are reached through a pointer, FSR0
// or TBLPTR, which is why the tests check those pointers after a run.
const Kind kDstKinds[] = {Kind::Near, Kind::Far, Kind::Indf0, Kind::Rom};

// ---- 16 bits, in place ----

TEST_F(MlibTest, Sixteen_bit_library_operations_match_C) {
    // One row per builder and mode. The name goes into the words_ key, so the strings here and in
    // the length checks at the end of the test have to agree.
    struct Builder {
        const char* name;
        Op op;
        bool is_signed;
        int sign_mode;  // modulus only
    };
    const Builder builders[] = {
        {"o18MUL16A", Op::Mul, false, 0},        {"o18DIV16A unsigned", Op::Div, false, 0},
        {"o18DIV16A signed", Op::Div, true, 0},  {"o18MOD16A unsigned", Op::Mod, false, 0},
        {"o18MOD16A signed, mode 0", Op::Mod, true, 0}, {"o18MOD16A signed, mode 1", Op::Mod, true, 1},
        {"o18MOD16A signed, mode 2", Op::Mod, true, 2},
    };
    // Of the 24 pairs of destination and source, two are skipped below, so a builder is run on 22
    // pairs.
    for (const Builder& b : builders)
        for (Kind dk : kDstKinds)
            for (int sk = 0; sk < 6; ++sk) {
                // Source: access, banked, INDF0, program memory, or already
                // in the library's A or B area.
                Loc dst = loc(dk, 0);
                // Role 1 keeps the source apart from the destination, which has role 0. The last
                // two choices put the source where the library itself takes its operands, so a
                // builder that loads the other operand first could overwrite it.
                Loc src = sk == 0 ? loc(Kind::Near, 1) : sk == 1 ? loc(Kind::Far, 1) : sk == 2 ? loc(Kind::Indf0, 1)
                        : sk == 3 ? loc(Kind::Rom, 1) : sk == 4 ? area(AARGB1sym) : area(BARGB1sym);
                // There is one FSR0 and one TBLPTR, so two operands cannot both be reached through
                // the same pointer at different addresses.
                if ((dk == Kind::Indf0 && sk == 2) || (dk == Kind::Rom && sk == 3)) continue;
                std::string what = std::string(b.name) + " dst " + kind_name(dk) + " src " +
                                   (sk < 4 ? kind_name(src.kind) : sk == 4 ? "AARGB1" : "BARGB1");
                SCOPED_TRACE(what);
                ocode* list = b.op == Op::Mul   ? o18MUL16A(dst.s, dst.off, src.s, src.off, 1, "t.c")
                              : b.op == Op::Div ? o18DIV16A(b.is_signed, dst.s, dst.off, src.s, src.off, 1, "t.c")
                                                : o18MOD16A(b.is_signed, b.sign_mode, dst.s, dst.off, src.s,
                                                            src.off, 1, "t.c");
                keep(list);
                note_words(what, list);
                for (int i = 0; i < 60; ++i) {
                    // 7 and 60 share no factor, so y visits every index once but in another order
                    // than x: i = 0 pairs index 0 with 3, i = 1 pairs 1 with 10. Index 0, a zero
                    // divisor, comes up at i = 51, where 51 * 7 + 3 = 360.
                    uint32_t x = value(i, 2), y = value((i * 7 + 3) % 60, 2);
                    // Modes 1 and 2 tell the builder the sign of the divisor in advance, so the
                    // operand has to keep that promise: top bit clear for mode 1, set for mode 2.
                    // In mode 0 the sign is open and the generated code has to find it out.
                    if (b.sign_mode == 1) y &= 0x7FFF;
                    if (b.sign_mode == 2) y |= 0x8000;
                    uint32_t want;
                    if (!c_result(b.op, b.is_signed, 2, x, y, want)) continue;
                    // The same list runs for many pairs. The reset keeps registers, pointers and
                    // library areas left by one run from influencing the next.
                    reset_machine();
                    put(src, 2, y);
                    put(dst, 2, x);
                    Q8xSim::Result r = sim_->run(list);
                    ASSERT_TRUE(r.ok) << r.error;
                    expect_ok(list, dst, want, 2, what + " x " + std::to_string(x) + " y " + std::to_string(y));
                    // The list may step FSR0 while it copies the bytes, but has to bring it back
                    // to the first byte, since the code that follows still uses the pointer.
                    if (dk == Kind::Indf0) {
                        ASSERT_EQ(sim_->fsr(0), kFsr0);
                    }
                    // The same rule for TBLPTR when the destination is in program memory.
                    if (dk == Kind::Rom) {
                        ASSERT_EQ(sim_->tblptr(), kTblptr);
                    }
                }
            }
    // The program words of a plain operand pair.
    EXPECT_EQ(words_["o18MUL16A dst near src near"], 4 + 4 + 2 + 4);
    // The source is already in B, so its 4 words of copying fall away and 10 remain.
    EXPECT_EQ(words_["o18MUL16A dst near src BARGB1"], 4 + 2 + 4);
    // Mode 0 pays for not knowing the sign: 2 words save the top byte of the divisor, 1 tests its
    // sign bit and 5 negate the remainder, which brings 14 up to 22.
    EXPECT_EQ(words_["o18MOD16A signed, mode 0 dst near src near"], 4 + 4 + 2 + 2 + 1 + 5 + 4);
    // With a divisor known to be non-negative nothing follows the call but the copy out.
    EXPECT_EQ(words_["o18MOD16A signed, mode 1 dst near src near"], 4 + 4 + 2 + 4);
    // With a divisor known to be negative the negation is unconditional: its 5 words stay, while
    // the save and the test, 3 words, are gone.
    EXPECT_EQ(words_["o18MOD16A signed, mode 2 dst near src near"], 4 + 4 + 2 + 5 + 4);
}

TEST_F(MlibTest, Sixteen_bit_constant_operations_match_C) {
    // Chosen for the shortcuts a constant allows: 0 and 1, powers of two, equal or empty bytes,
    // and values such as 0xFFFE that are large when unsigned but small negative numbers when
    // signed.
    const uint32_t constants[] = {0, 1, 2, 3, 7, 16, 256, 0x0101, 0x0102, 0x0200, 0x1234, 0x8000, 0xFFFF,
                                  0xFFFE, 0xFFFD, 0xFF00, 0x00FF, 0x7FFF, 0x0180};
    // The numbers stand for multiplication, unsigned and signed division, then unsigned and signed
    // modulus. The tests of wide constants use the same numbering.
    for (int which = 0; which < 5; ++which)
        for (Kind dk : kDstKinds)
            for (uint32_t k : constants) {
                bool is_signed = which == 2 || which == 4;
                Op op = which == 0 ? Op::Mul : which <= 2 ? Op::Div : Op::Mod;
                Loc dst = loc(dk, 0);
                std::string what = std::string(which == 0 ? "o18MUL16A_Iconst" : which <= 2 ? "o18DIV16A_Iconst"
                                                                                            : "o18MOD16A_Iconst") +
                                   (is_signed ? " signed" : "") + " dst " + kind_name(dk) + " by " + std::to_string(k);
                SCOPED_TRACE(what);
                // Unlike the builders that take two operands, these also receive dst.banked,
                // because they may work on the variable directly instead of copying it to the
                // library with movff.
                ocode* list = which == 0   ? o18MUL16A_Iconst(dst.s, dst.off, dst.banked, k, 1, "t.c")
                              : which <= 2 ? o18DIV16A_Iconst(is_signed, dst.s, dst.off, dst.banked, k, 1, "t.c")
                                           : o18MOD16A_Iconst(is_signed, dst.s, dst.off, dst.banked, k, 1, "t.c");
                keep(list);
                if (k == 0 && which > 0) {
                    EXPECT_EQ(list, nullptr);  // division by 0 leaves the value alone
                    continue;
                }
                for (int i = 0; i < 40; ++i) {
                    uint32_t x = value(i, 2), want;
                    // The same constant means different things by sign: 0xFFFF divides as 65535
                    // when unsigned but as -1 when signed, and only then is x = 0x8000 skipped
                    // here.
                    if (!c_result(op, is_signed, 2, x, k, want)) continue;
                    reset_machine();
                    put(dst, 2, x);
                    Q8xSim::Result r = sim_->run(list);
                    ASSERT_TRUE(r.ok) << r.error;
                    expect_ok(list, dst, want, 2, what + " x " + std::to_string(x));
                    if (dk == Kind::Indf0) {
                        ASSERT_EQ(sim_->fsr(0), kFsr0);
                    }
                    if (dk == Kind::Rom) {
                        ASSERT_EQ(sim_->tblptr(), kTblptr);
                    }
                }
            }
}

TEST_F(MlibTest, Sixteen_bit_constant_edge_forms) {
    symbol* x = near_[0];
    struct Case {
        const char* name;
        ocode* code;
        Lines text;
    };
    // The exact text shows which shortcut was taken. Times 0x0101 adds the low byte to the high
    // one: 0x1234 becomes 0x4634. An unsigned modulus by 16 keeps four bits, but the signed one
    // cannot use that mask: -1 % 16 is -1, while 0xFFFF & 15 is 15.
    const Case cases[] = {
        {"times 0", o18MUL16A_Iconst(x, 0, 0, 0, 1, ""), {"clrf near0, 0", "clrf near0 + 1, 0"}},
        {"times 0x0101", o18MUL16A_Iconst(x, 0, 0, 0x0101, 1, ""), {"movf near0, 0, 0", "addwf near0 + 1, 1, 0"}},
        {"unsigned mod 16", o18MOD16A_Iconst(0, x, 0, 0, 16, 1, ""), {"clrf near0 + 1, 0", "movlw 15",
                                                                        "andwf near0, 1, 0"}},
        {"signed mod 16 calls the library with mode 1", o18MOD16A_Iconst(1, x, 0, 0, 16, 1, ""),
         {"movlw 16", "movwf __BARGB1, 0", "clrf __BARGB1 + 1, 0", "movff near0",
          "word2 __AARGB1", "movff near0 + 1", "word2 __AARGB1 + 1", "call FXD1616S, 0", "word2 FXD1616S",
          "movff __REMB1", "word2 near0", "movff __REMB1 + 1", "word2 near0 + 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(keep(c.code)), c.text);
    }
    // A null list means that no code is emitted, so a caller has to accept null as a valid answer.
    EXPECT_EQ(o18DIV16A_Iconst(1, x, 0, 0, 0, 1, ""), nullptr);
    EXPECT_EQ(o18MOD16A_Iconst(0, x, 0, 0, 0, 1, ""), nullptr);
    // By -3: the remainder is negated after the call when the divisor's
    // saved top bit is set.
    Lines l = text(keep(o18MOD16A_Iconst(1, x, 0, 0, 0xFFFD, 1, "")));
    // The high byte of 0xFFFD is 0xFF. It is copied out of B so that the sign can still be read
    // once the call is over.
    EXPECT_NE(std::find(l.begin(), l.end(), "movff __BARGB1 + 1"), l.end());
    // TABLAT holds the saved byte, and bit 7 of it is the sign of the divisor.
    EXPECT_NE(std::find(l.begin(), l.end(), "OC_BTFBC TABLAT+0, 0, 7 --> 6"), l.end()) << testing::PrintToString(l);
}

// ---- 24 and 32 bits ----

TEST_F(MlibTest, Wide_library_operations_match_C) {
    // These builders do not copy the result back. The tests read it where the library leaves it,
    // so both operands may come from any of the five places.
    for (int n : {3, 4})
        for (int which = 0; which < 5; ++which)
            for (int ak = 0; ak < 5; ++ak)
                for (int bk = 0; bk < 5; ++bk) {
                    // Operands: access, banked, INDF0, or in the A or B area.
                    Op op = which == 0 ? Op::Mul : which <= 2 ? Op::Div : Op::Mod;
                    bool is_signed = which == 2 || which == 4;
                    // The area symbol depends on the width: it names the lowest byte of the
                    // operand, and the remaining bytes follow at rising addresses.
                    symbol* A = n == 3 ? AARGB2sym : AARGB3sym;
                    symbol* B = n == 3 ? BARGB2sym : BARGB3sym;
                    auto pick = [&](int k, int role) {
                        return k == 0 ? loc(Kind::Near, role) : k == 1 ? loc(Kind::Far, role)
                             : k == 2 ? loc(Kind::Indf0, role) : k == 3 ? area(A) : area(B);
                    };
                    // Equal choices would put both operands in one place or behind one pointer.
                    // The crossed pair, a in B and b in A, stays in the test: there a plain copy
                    // of one operand would destroy the other before it is read.
                    if (ak == bk) continue;
                    Loc a = pick(ak, 0), b = pick(bk, 1);
                    std::string what = std::to_string(n * 8) + "-bit " +
                                       (which == 0 ? "o18MULLong" : which <= 2 ? "o18DIVLong" : "o18MODLong") +
                                       (is_signed ? " signed" : "") + " a " + std::to_string(ak) + " b " +
                                       std::to_string(bk);
                    SCOPED_TRACE(what);
                    ocode* list = op == Op::Mul   ? o18MULLong(n, a.s, a.off, b.s, b.off, 1, "t.c")
                                  : op == Op::Div ? o18DIVLong(is_signed, n, a.s, a.off, b.s, b.off, 1, "t.c")
                                                  : o18MODLong(is_signed, n, a.s, a.off, b.s, b.off, 1, "t.c");
                    keep(list);
                    // The quotient replaces the dividend in A and the remainder has an area of its
                    // own. A product is twice as wide as its operands, so its low n bytes start at
                    // another symbol than the operand did.
                    Loc result = area(op == Op::Mul ? (n == 3 ? AARGB5sym : AARGB7sym)
                                                    : op == Op::Div ? A : (n == 3 ? REMB2sym : REMB3sym));
                    for (int i = 0; i < 40; ++i) {
                        // With step 5 over 40, y uses indexes 1, 6, 11 and so on up to 36. Of the
                        // edge values it therefore meets 1 and the largest positive number; the
                        // others are random, drawn anew on each call.
                        uint32_t x = value(i, n), y = value((i * 5 + 1) % 40, n), want;
                        if (!c_result(op, is_signed, n, x, y, want)) continue;
                        reset_machine();
                        put(a, n, x);
                        put(b, n, y);
                        Q8xSim::Result r = sim_->run(list);
                        ASSERT_TRUE(r.ok) << r.error;
                        expect_ok(list, result, want, n, what + " x " + std::to_string(x) + " y " + std::to_string(y));
                    }
                }
}

TEST_F(MlibTest, Wide_in_place_operations_match_C) {
    for (int n : {3, 4})
        for (int which = 0; which < 7; ++which)
            for (Kind dk : kDstKinds)
                for (int sk = 0; sk < 5; ++sk) {
                    // which: mul, udiv, sdiv, umod, smod modes 0, 1, 2
                    Op op = which == 0 ? Op::Mul : which <= 2 ? Op::Div : Op::Mod;
                    bool is_signed = which == 2 || which >= 4;
                    // Numbers 4, 5 and 6 become sign modes 0, 1 and 2; the other operations take
                    // no mode.
                    int mode = which >= 4 ? which - 4 : 0;
                    symbol* A = n == 3 ? AARGB2sym : AARGB3sym;
                    symbol* B = n == 3 ? BARGB2sym : BARGB3sym;
                    Loc dst = loc(dk, 0);
                    Loc src = sk == 0 ? loc(Kind::Near, 1) : sk == 1 ? loc(Kind::Far, 1) : sk == 2 ? loc(Kind::Rom, 1)
                            : sk == 3 ? area(A) : area(B);
                    // Both operands would need TBLPTR at the same time.
                    if (dk == Kind::Rom && sk == 2) continue;
                    if (sk == 3 && op != Op::Mul) continue;  // a divisor is never handed over in A
                    std::string what = std::to_string(n * 8) + "-bit in place " + std::to_string(which) + " dst " +
                                       kind_name(dk) + " src " + std::to_string(sk);
                    SCOPED_TRACE(what);
                    ocode* list = op == Op::Mul   ? o18MULLongA(n, dst.s, dst.off, src.s, src.off, 1, "t.c")
                                  : op == Op::Div ? o18DIVLongA(is_signed, n, dst.s, dst.off, src.s, src.off, 1, "t.c")
                                                  : o18MODLongA(is_signed, n, mode, dst.s, dst.off, src.s, src.off, 1,
                                                                "t.c");
                    keep(list);
                    note_words(what, list);
                    for (int i = 0; i < 40; ++i) {
                        // 3 and 40 share no factor, so y goes through every index once. It is 0 at
                        // i = 26, where 26 * 3 + 2 = 80.
                        uint32_t x = value(i, n), y = value((i * 3 + 2) % 40, n), want;
                        // The sign bit at this width, 0x800000 for n = 3. Below it, top - 1 masks
                        // a divisor to non-negative, and setting top makes it negative, as modes 1
                        // and 2 demand.
                        uint32_t top = 1u << (8 * n - 1);
                        if (mode == 1) y &= top - 1;
                        if (mode == 2) y |= top;
                        if (!c_result(op, is_signed, n, x, y, want)) continue;
                        reset_machine();
                        put(src, n, y);
                        put(dst, n, x);
                        Q8xSim::Result r = sim_->run(list);
                        ASSERT_TRUE(r.ok) << r.error;
                        expect_ok(list, dst, want, n, what + " x " + std::to_string(x) + " y " + std::to_string(y));
                        if (dk == Kind::Indf0) {
                        ASSERT_EQ(sim_->fsr(0), kFsr0);
                    }
                        if (dk == Kind::Rom) {
                        ASSERT_EQ(sim_->tblptr(), kTblptr);
                    }
                    }
                }
    // Per operand kind, for 32 bits: the copies in and out and the call.
    EXPECT_EQ(words_["32-bit in place 0 dst near src 0"], 8 + 8 + 2 + 8);
    EXPECT_EQ(words_["32-bit in place 0 dst INDF0 src 0"], 8 + 8 + 2 + 8);
    // Program memory costs 12 words each way, three per byte, while INDF0 costs no more than a
    // plain variable.
    EXPECT_EQ(words_["32-bit in place 0 dst ROM src 0"], 8 + 12 + 2 + 12);
    // Signed modulus in mode 0 again adds 2 words to save the sign and 1 to test it. The negation
    // grows with the width: 9 words for four bytes against 5 for two.
    EXPECT_EQ(words_["32-bit in place 4 dst near src 0"], 8 + 8 + 2 + 2 + 1 + 9 + 8);
}

TEST_F(MlibTest, Wide_constant_operations_match_C) {
    const uint32_t constants[] = {0, 1, 2, 3, 5, 16, 256, 0x10000, 0x123456, 0x800000, 0xFFFFFF, 0xFFFFFE,
                                  0x80000000, 0xFFFFFFFF, 0xFFFFFFF0, 0x7FFFFFFF, 0x12345678};
    for (int n : {3, 4})
        for (int which = 0; which < 5; ++which)
            for (Kind dk : kDstKinds)
                for (uint32_t k0 : constants) {
                    // Cutting the constant changes its role at 24 bits: 0x80000000 becomes 0,
                    // 0xFFFFFFFF becomes the 24-bit -1 and 0x12345678 becomes 0x345678.
                    uint32_t k = k0 & mask_of(n);
                    Op op = which == 0 ? Op::Mul : which <= 2 ? Op::Div : Op::Mod;
                    bool is_signed = which == 2 || which == 4;
                    Loc dst = loc(dk, 0);
                    std::string what = std::to_string(n * 8) + "-bit constant " + std::to_string(which) + " dst " +
                                       kind_name(dk) + " by " + std::to_string(k);
                    SCOPED_TRACE(what);
                    // A null destination for the modulus asks for the in-place result alone; the
                    // next test passes a real one.
                    ocode* list = op == Op::Mul ? o18MULLongA_Iconst(n, dst.s, dst.off, dst.banked, k, 1, "t.c")
                                  : op == Op::Div
                                      ? o18DIVLongA_Iconst(is_signed, n, dst.s, dst.off, dst.banked, k, 1, "t.c")
                                      : o18MODLongA_Iconst(is_signed, n, nullptr, 0, 0, dst.s, dst.off, dst.banked, k,
                                                           1, "t.c");
                    keep(list);
                    // Only division and modulus yield a null list for 0. Multiplying by 0 has to
                    // store a zero, so it goes on to the runs below.
                    if (k == 0 && op != Op::Mul) {
                        EXPECT_EQ(list, nullptr);
                        continue;
                    }
                    for (int i = 0; i < 30; ++i) {
                        uint32_t x = value(i, n), want;
                        if (!c_result(op, is_signed, n, x, k, want)) continue;
                        reset_machine();
                        put(dst, n, x);
                        Q8xSim::Result r = sim_->run(list);
                        ASSERT_TRUE(r.ok) << r.error;
                        expect_ok(list, dst, want, n, what + " x " + std::to_string(x));
                        // The product is read back at byte 0 through the pointer.
                        if (op == Op::Mul && dk == Kind::Indf0) {
                            ASSERT_EQ(sim_->fsr(0), kFsr0);
                        }
                        if (op == Op::Mul && dk == Kind::Rom) {
                            ASSERT_EQ(sim_->tblptr(), kTblptr);
                        }
                    }
                }
}

TEST_F(MlibTest, Wide_modulus_by_constant_also_stores_a_destination) {
    const uint32_t constants[] = {1, 2, 16, 0x100, 0x10000, 0x800000, 3, 0xFFFFFFFF, 0xFFFFFFFD};
    for (int n : {3, 4})
        for (int is_signed = 0; is_signed < 2; ++is_signed)
            for (Kind vk : kDstKinds)
                for (Kind dk : {Kind::Near, Kind::Far})
                    for (uint32_t k0 : constants) {
                        // At 24 bits 0xFFFFFFFD becomes 0xFFFFFD, which is -3 in the signed rounds
                        // and 16777213 in the unsigned ones.
                        uint32_t k = k0 & mask_of(n);
                        Loc v = loc(vk, 0), d = loc(dk, 1);
                        std::string what = std::to_string(n * 8) + "-bit value " + kind_name(vk) + " into " +
                                           kind_name(dk) + (is_signed ? " signed" : "") + " mod " + std::to_string(k);
                        SCOPED_TRACE(what);
                        ocode* list = keep(o18MODLongA_Iconst(is_signed, n, d.s, d.off, d.banked, v.s, v.off,
                                                              v.banked, k, 1, "t.c"));
                        for (int i = 0; i < 30; ++i) {
                            uint32_t x = value(i, n), want;
                            if (!c_result(Op::Mod, is_signed, n, x, k, want)) continue;
                            reset_machine();
                            put(v, n, x);
                            // Fills the destination with a pattern, so that a list which never
                            // writes it is noticed even where the remainder is 0, as with k = 1.
                            put(d, n, 0xA5A5A5A5);
                            Q8xSim::Result r = sim_->run(list);
                            ASSERT_TRUE(r.ok) << r.error;
                            // The value itself is reduced as well, so the remainder has to appear
                            // in both v and d.
                            expect_ok(list, v, want, n, what + " x " + std::to_string(x));
                            ASSERT_EQ(get(d, n), want) << what << " x " << x << "\n" << dump(list);
                        }
                    }
}

TEST_F(MlibTest, Twenty_four_bit_multiplication_keeps_a_left_operand_in_B) {
    // The left operand already in B: the right one goes to A, not over it.
    Lines l = text(keep(o18MULLong(3, BARGB2sym, 0, near_[1], 0, 1, "")));
    // Swapping the factors does not change the product, so three movff and the call are enough,
    // and B is not touched.
    EXPECT_EQ(l, (Lines{"movff near1", "word2 __AARGB2", "movff near1 + 1", "word2 __AARGB2 + 1", "movff near1 + 2",
                        "word2 __AARGB2 + 2", "call FXM2424U, 0", "word2 FXM2424U"}));
    // Each multiplication routine by width.
    EXPECT_EQ(text(keep(o18MULLong(4, AARGB3sym, 0, BARGB3sym, 0, 1, ""))),
              (Lines{"call FXM3232, 0", "word2 FXM3232"}));
}

// ---- Floats in program memory ----

TEST_F(MlibTest, Rom_float_steps) {
    const float values[] = {0.0f, 1.0f, -1.0f, 2.5f, -0.75f, 1e6f, -3e-5f};
    for (int which = 0; which < 4; ++which)
        for (Kind dk : {Kind::Near, Kind::Far}) {
            for (int as_a = 0; as_a < 2; ++as_a) {
                // The pre forms take no destination, so a single round covers them. The post forms
                // also run with the library's A area as the destination, which the call itself
                // uses.
                if (which < 2 && (as_a || dk == Kind::Far)) continue;
                Loc d = as_a ? area(AARGB2sym) : loc(dk, 1);
                std::string what = std::string(which == 0 ? "pre inc" : which == 1 ? "pre dec" : which == 2 ? "post inc"
                                                                                                     : "post dec") +
                                   " into " + (as_a ? "AARGB2" : kind_name(dk));
                SCOPED_TRACE(what);
                ocode* list = keep(which == 0   ? o18PreIncROMFloat(1, "t.c")
                                   : which == 1 ? o18PreDecROMFloat(1, "t.c")
                                   : which == 2 ? o18PstIncROMFloat(d.s, d.off, 1, "t.c")
                                                : o18PstDecROMFloat(d.s, d.off, 1, "t.c"));
                for (float f : values) {
                    reset_machine();
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    sim_->put_rom(kTblptr, 4, bits);
                    // Pushes go up from FSR1, so the bytes below it belong to whoever pushed them.
                    // They are marked 0xC1 to 0xD0 here and have to be unchanged after the run.
                    for (int i = 1; i <= 16; ++i) sim_->mem[kFsr1 - i] = static_cast<uint8_t>(0xC0 + i);
                    Q8xSim::Result r = sim_->run(list);
                    ASSERT_TRUE(r.ok) << r.error;
                    // Even numbers are the increments. The sum is rounded in float, which matters
                    // for -3e-5f, where the exact result has more digits than a float holds.
                    float want = (which % 2 == 0) ? f + 1.0f : f - 1.0f;
                    uint32_t got_bits = sim_->get_rom(kTblptr, 4);
                    float got;
                    std::memcpy(&got, &got_bits, 4);
                    EXPECT_EQ(got, want) << f;
                    if (which >= 2) {
                        // A post step hands over the value from before the change, compared bit
                        // for bit.
                        EXPECT_EQ(sim_->get(d.addr, 4), bits) << "the old value, " << f;
                    } else {
                        // A pre step leaves the new value in A, with the same bits that went back
                        // to program memory.
                        EXPECT_EQ(sim_->get(sim_->address_of(AARGB2sym), 4), got_bits);
                    }
                    EXPECT_EQ(sim_->tblptr(), kTblptr);
                    EXPECT_EQ(sim_->fsr(1), kFsr1);
                    for (int i = 1; i <= 16; ++i) EXPECT_EQ(sim_->mem[kFsr1 - i], 0xC0 + i) << "below FSR1";
                }
            }
        }
}

TEST_F(MlibTest, Rom_float_steps_keep_the_table_pointer_around_the_call) {
    // A library routine that moves TBLPTR must not misplace the write-back.
    sim_->bind(FPA32sym, [](Q8xSim& m) {
        // Stands in for the addition: it ignores its inputs, moves TBLPTR away and returns 2.0f.
        // The write-back can only succeed if the list has kept the old pointer somewhere else.
        m.set_tblptr(0x4444);
        m.put(m.address_of(AARGB2sym), 4, 0x40000000);
    });
    ocode* list = keep(o18PreIncROMFloat(1, "t.c"));
    reset_machine();
    sim_->put_rom(kTblptr, 4, 0x3F800000);
    Q8xSim::Result r = sim_->run(list);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(sim_->get_rom(kTblptr, 4), 0x40000000u);
    // These eight bytes, 0x4441 to 0x4448, cover a four-byte write that runs either down or up
    // from the moved pointer.
    EXPECT_EQ(sim_->get_rom(0x4444 - 3, 8), 0u);
}

// ---- Shifts by W ----

TEST_F(MlibTest, Byte_shifts_by_w_give_C_results_for_every_count) {
    for (uint32_t count = 0; count < 256; ++count)
        for (int left = 0; left < 2; ++left)
            for (Kind k : {Kind::Near, Kind::Far}) {
                Loc d = loc(k, 0);
                uint32_t v = rnd() & 0xFF;
                reset_machine();
                put(d, 1, v);
                // The count is in W before the list starts, so nothing ahead of the shift may
                // change W. The bank selection added below is a movlb, which leaves it alone.
                sim_->set_w(static_cast<uint8_t>(count));
                ocode* l = left ? o18SHL8InPlaceByW(d.s, d.off, d.banked, 1, "t.c")
                                : o18SHR8InPlaceByW(d.s, d.off, d.banked, 1, "t.c");
                // The builder expects the right bank to be selected already, so the caller puts
                // the selection in front.
                if (k == Kind::Far) l = objAppend(o18Banksel(d.s, d.off, 1, "t.c"), l);
                run(l);
                // C leaves a shift by 32 or more undefined, so counts from 8 on are answered with
                // 0 directly. Smaller left shifts are cut to a byte: 0x81 << 1 is 0x102, stored as
                // 0x02.
                uint32_t want = count >= 8 ? 0 : (left ? v << count : v >> count) & 0xFF;
                ASSERT_EQ(get(d, 1), want) << count << (left ? " left" : " right");
                // W serves as the counter and has to end at 0, whatever the count was.
                ASSERT_EQ(sim_->w(), 0);
            }
}

}  // namespace
