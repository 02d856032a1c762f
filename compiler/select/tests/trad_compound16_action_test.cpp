// The non-extended build's own 16-bit compound assignments (x op= y with a
// stack operand or destination, x *= y, x /= y, x %= y) and float compound
// assignments: every own rule has its action, every rule's code against a
// sequence built here from its pieces, and every rule run on the core model
// over boundary and random operands in every place its pattern allows
// (access and banked RAM, slots at 0, k and a negative k, FSR0, TBLPTR, the
// library's areas through the fixed-memory routine model), against what C
// gives, with FSR1 and FSR2 back where they started and FSR0 or TBLPTR on
// the object's first byte.
//
// The float routine model used here also spoils FSR0, TBLPTR and TABLAT,
// which the float routines do not promise to keep: a sequence that relies
// on them across the call shows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "library_action_fixture.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "compiler/back/tests/q8x_sim.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

bool c16OwnRule(int n) { return sel::_paired[n] == 0 && (sel::_action_passes[n] & 4); }

// ---- Registration ----

TEST(TradCompound16Registry, EveryOwnRuleHasItsActions) {
    sel::act::registerBuiltActions();
    EXPECT_EQ(expectOwnRulesBound(2588, 2660).own, 35);
    EXPECT_EQ(expectOwnRulesBound(2661, 2709).own, 48);
    EXPECT_EQ(expectOwnRulesBound(3481, 3500).own, 20);
}

// ---- Pieces of the sequences, in the listing's words ----

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Byte i of a location written "x" or "x + n".
std::string byteAt(const std::string& s, int i) {
    const size_t plus = s.find(" + ");
    const std::string base = s.substr(0, plus);
    const int off = (plus == std::string::npos ? 0 : std::stoi(s.substr(plus + 3))) + i;
    return off ? base + " + " + std::to_string(off) : base;
}
Lines mv(const std::string& src, const std::string& dst) { return {"movff " + src, "word2 " + dst}; }
Lines mvN(int n, const std::string& src, const std::string& dst) {
    Lines l;
    for (int i = 0; i < n; ++i) l = l + mv(byteAt(src, i), byteAt(dst, i));
    return l;
}
Lines call(const std::string& r) { return {"call " + r + ", 0", "word2 " + r}; }
const Lines k0k1 = {"<k0>", "<k1>"}, k1k0 = {"<k1>", "<k0>"};

// A 16-bit copy as the back end makes it: "INDF0" and "ROM" stand for the
// value at FSR0 and in program memory at TBLPTR.
Lines mov16(const std::string& dst, const std::string& src) {
    if (dst == "INDF0") return mv(src, "POSTINC0") + mv(byteAt(src, 1), "POSTDEC0");
    if (dst == "ROM") return mv(src, "TABLAT") + Lines{"tblwtpostinc"} + mv(byteAt(src, 1), "TABLAT") + Lines{"tblwtpostdec"};
    if (src == "INDF0") return mv("POSTINC0", dst) + mv("POSTDEC0", byteAt(dst, 1));
    if (src == "ROM") return Lines{"tblrdpostinc"} + mv("TABLAT", dst) + Lines{"tblrdpostdec"} + mv("TABLAT", byteAt(dst, 1));
    return mvN(2, src, dst);
}

// ---- The shape of a rule, read from its text ----

struct Shape16 {
    std::string lhs, op, x, y;  // op: MUL, DIV, MOD; x: a, b, INDF0, ROM; y: B, A, c, K
    bool isSigned = false;
};

Shape16 shape16Of(int rule) {
    const std::string t = sel::_string[rule];
    Shape16 s;
    s.lhs = t.substr(0, t.find(':'));
    const size_t opAt = t.find("I_");
    s.op = t.substr(opAt + 2, 3);
    s.isSigned = t[opAt + 8] == 'S';
    s.x = t.find("pram8") != std::string::npos    ? "a"
          : t.find("pram16") != std::string::npos ? "b"
          : t.find("fsr0,") != std::string::npos  ? "INDF0"
                                                  : "ROM";
    const std::string y = t.substr(t.rfind(',') + 1);
    s.y = y.rfind("barg16", 0) == 0 ? "B" : y.rfind("aarg16", 0) == 0 ? "A" : y.rfind("v16ram16", 0) == 0 ? "c" : "K";
    return s;
}

// The code of a library rule of the multiplication, division and modulus.
Lines library16(const Shape16& s) {
    const std::string x = s.x == "a" ? "a + 2" : s.x;
    const std::string y = s.y == "B" ? "__BARGB1" : s.y == "A" ? "__AARGB1" : "c";
    const bool pointer = s.x == "INDF0" || s.x == "ROM";
    Lines l = pointer ? k1k0 : k0k1;
    if (s.op == "MUL") {
        if (s.y == "c") l = l + mov16("__BARGB1", y);
        return l + mov16(s.y == "A" ? "__BARGB1" : "__AARGB1", x) + call("FXM1616U") + mov16(x, "__AARGB3");
    }
    if (s.y != "B") l = l + mov16("__BARGB1", y);
    l = l + mov16("__AARGB1", x);
    const std::string routine = std::string("FXD1616") + (s.isSigned ? "S" : "U");
    if (s.op == "DIV") return l + call(routine) + mov16(x, "__AARGB1");
    if (s.isSigned) l = l + mv("__BARGB1 + 1", "TABLAT");
    l = l + call(routine);
    if (s.isSigned)
        l = l + Lines{"OC_BTFBC TABLAT+0, 0, 7 --> 6", "comf __REMB1, 1, 0", "comf __REMB1 + 1, 1, 0", "incf __REMB1, 1, 0",
                      "movlw 0", "addwfc __REMB1 + 1, 1, 0"};
    return l + mov16(x, "__REMB1");
}

class TradC16Test : public ActionTest {
protected:
    pcodell_t* nodeOf(int op, int cop = 0) {
        pcodell_t* p = owned(node(op, node(I_NOP), node(I_NOP)));
        p->data.expr.cop = cop;
        return p;
    }
    Leaf xLeaf(const Shape16& s) { return s.x == "a" ? loc("a", 2) : s.x == "b" ? loc("b") : Leaf{}; }
    Leaf yLeaf(const Shape16& s, int32_t k) { return s.y == "c" ? loc("c") : s.y == "K" ? byteValue(k) : Leaf{}; }
};

// ---- Golden sequences ----

TEST_F(TradC16Test, StackOperandAndDestinationRulesEmitTheirSequences) {
    // The set-up of each case; its code is the line of
    // golden/trad_compound16_stack_worked.txt keyed by the rule and the
    // case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int cop;
        std::vector<Leaf> leaves;
    };
    const Case cases[] = {
        // The operand at offset 0 through the general form still loads W.
        {2591, "B_ADD,slot(0)", B_ADD, {loc("a", 2), slot(0)}},
        {2591, "B_AND,slot(-3)", B_AND, {loc("a", 2), slot(-3)}},
        {2592, "B_ADD", B_ADD, {loc("a", 2), slot(0)}},
        {2592, "B_XOR", B_XOR, {loc("a", 2), slot(0)}},
        {2605, "B_ADD", B_ADD, {slot(0), {}}},
        {2605, "B_AND", B_AND, {slot(0), {}}},
        {2605, "B_OR", B_OR, {slot(0), {}}},
        {2605, "B_XOR", B_XOR, {slot(0), {}}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " cop " + std::to_string(c.cop));
        const AttribFrame out = run(2, c.rule, nodeOf(I_cop16A, c.cop), c.leaves);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        EXPECT_EQ(out.offset, 0);
    }
    GoldenFile("trad_compound16_stack_worked").check(runs);
}

TEST_F(TradC16Test, StackDestinationRuleStopsOnAnOperatorItDoesNotKnow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int cop : {4, -1}) {
        EXPECT_DEATH(run(2, 2605, nodeOf(I_cop16A, cop), {slot(0), {}}), "Internal compiler error") << cop;
    }
}

TEST_F(TradC16Test, LibraryRulesEmitTheirSequences) {
    int ran = 0;
    for (int rule = 2627; rule <= 2709; ++rule) {
        if (!c16OwnRule(rule)) continue;
        const Shape16 s = shape16Of(rule);
        if (s.y == "K") continue;
        SCOPED_TRACE("rule " + std::to_string(rule) + " " + sel::_string[rule]);
        const AttribFrame out = run(2, rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, 0)});
        EXPECT_EQ(code(out.ilist), library16(s));
        // The rule's class names x itself only for the variable classes.
        const bool namesX = s.lhs == "v16ram8" || s.lhs == "v16ram16";
        EXPECT_EQ(out.sym, namesX ? sym(s.x.c_str()) : nullptr);
        if (namesX) {
            EXPECT_EQ(out.offset, s.x == "a" ? 2 : 0);
        }
        ++ran;
    }
    EXPECT_EQ(ran, 24 + 32);
}

TEST_F(TradC16Test, ConstantRulesEmitTheirSequences) {
    // The constant of each case; its code is the line of
    // golden/trad_compound16_constant_worked.txt keyed by the rule and the
    // case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t k;
    };
    const Case cases[] = {
        // Unsigned division by 8: a logical shift right by 3 (a counted
        // loop), no call.
        {2675, "k=8", 8},
        // Signed division by 8 goes through the library.
        {2663, "k=8", 8},
        // Signed division by -1 negates in place.
        {2663, "k=-1", -1},
        // Unsigned division by 0xFFF0 calls the routine.
        {2675, "k=0xFFF0", 0xFFF0},
        // Unsigned modulus by 16 masks; by 1 clears.
        {2700, "k=16", 16},
        {2700, "k=1", 1},
        // Signed modulus by 10: no sign test; by -10 the test and negation.
        {2688, "k=10", 10},
        {2688, "k=-10", -10},
        // A constant 0 divisor: only the kids' code.
        {2663, "k=0", 0}, {2700, "k=0", 0}, {2691, "-", 0},
        // A factor 0 clears; the banked rule selects the bank.
        {2631, "-", 0},
        {2638, "-", 0},
        // Pointer destinations: kid 1's code first.
        {2657, "-", 0},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " c = " + std::to_string(c.k));
        const Shape16 s = shape16Of(c.rule);
        runs.push_back({c.rule, c.name, code(run(2, c.rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, c.k)}).ilist)});
    }
    GoldenFile("trad_compound16_constant_worked").check(runs);
}

// x cleared in its place, as the back end stores a constant 0.
Lines cleared(const std::string& x) {
    if (x == "a") return {"clrf a + 2, 0", "clrf a + 3, 0"};
    if (x == "b") return {"movlb high( b )", "clrf b, 1", "clrf b + 1, 1"};
    if (x == "INDF0") return {"clrf POSTINC0, 0", "clrf POSTDEC0, 0"};
    return {"clrf TABLAT, 0", "tblwtpostinc", "clrf TABLAT, 0", "tblwtpostdec"};
}

// Every constant rule with the constants whose code needs no library: the
// kid order, the place of x and its bank selection show.
TEST_F(TradC16Test, EveryConstantRulePlacesItsDestination) {
    int ran = 0;
    for (int rule = 2627; rule <= 2709; ++rule) {
        if (!c16OwnRule(rule)) continue;
        const Shape16 s = shape16Of(rule);
        if (s.y != "K") continue;
        SCOPED_TRACE("rule " + std::to_string(rule) + " " + sel::_string[rule]);
        const bool pointer = s.x == "INDF0" || s.x == "ROM";
        const Lines kids = pointer ? k1k0 : k0k1;
        // A factor 0 and a modulus by 1 clear x; a divisor 0 leaves it.
        const int32_t k = s.op == "MOD" ? 1 : 0;
        const AttribFrame out = run(2, rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, k)});
        EXPECT_EQ(code(out.ilist), s.op == "DIV" ? kids : kids + cleared(s.x));
        if (s.op != "MUL") {
            EXPECT_EQ(code(run(2, rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, 0)}).ilist), kids);
        }
        EXPECT_EQ(out.sym, pointer ? nullptr : sym(s.x.c_str()));
        ++ran;
    }
    EXPECT_EQ(ran, 8 + 16);
}

TEST_F(TradC16Test, SignedAndUnsignedMultiplicationsEmitTheSameCode) {
    for (int rule = 2627; rule <= 2644; ++rule) {
        if (!c16OwnRule(rule)) continue;
        const int twin = rule < 2636 ? rule + 18 : rule + 16;
        SCOPED_TRACE(std::to_string(rule) + " and " + std::to_string(twin));
        const Shape16 s = shape16Of(rule), t = shape16Of(twin);
        ASSERT_EQ(s.lhs + s.x + s.y, t.lhs + t.x + t.y);
        for (int32_t k : {3, -4, 0x1234}) {
            const Lines a = code(run(2, rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, k)}).ilist);
            const Lines b = code(run(2, twin, nodeOf(I_NOP), {xLeaf(t), yLeaf(t, k)}).ilist);
            EXPECT_EQ(a, b);
        }
    }
}

// ---- x op= y with a stack operand or destination on the core model ----

class TradC16Sim : public TradC16Test {
protected:
    void SetUp() override {
        TradC16Test::SetUp();
        sim_ = standardMachine();
        bindFixedMathLibrary(*sim_);
    }
    void reset() {
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(7);
    }
    void runOn(const AttribFrame& out) {
        const Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error << "\n" << ::testing::PrintToString(code(out.ilist));
        ASSERT_EQ(r.exit, nullptr);
        ASSERT_EQ(sim_->fsr(1), kFsr1);
        ASSERT_EQ(sim_->fsr(2), kFsr2);
    }
    std::unique_ptr<Q8xSim> sim_;
};

const uint16_t kWords[] = {0, 1, 2, 3, 7, 10, 0x7F, 0x80, 0xFF, 0x100, 0x1234, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};

uint16_t applyCop(int cop, uint16_t x, uint16_t y) {
    switch (cop) {
        case B_ADD: return static_cast<uint16_t>(x + y);
        case B_AND: return x & y;
        case B_OR: return x | y;
        default: return x ^ y;
    }
}

TEST_F(TradC16Sim, StackOperandAndDestinationRulesGiveCsValue) {
    std::mt19937 rng(1604);
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (uint16_t x : kWords)
        for (uint16_t y : {uint16_t{0}, uint16_t{1}, uint16_t{0xFF}, uint16_t{0x8000}, uint16_t{0xFFFF}, uint16_t{0x1234}})
            pairs.push_back({x, y});
    for (int i = 0; i < 40; ++i) pairs.push_back({static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())});
    for (int rule : {2591, 2592, 2605})
        for (int cop = B_ADD; cop <= B_XOR; ++cop)
            for (int32_t k : rule == 2591 ? std::vector<int32_t>{0, 4, -6} : std::vector<int32_t>{0})
                for (auto [x, y] : pairs) {
                    SCOPED_TRACE("rule " + std::to_string(rule) + " cop " + std::to_string(cop) + " k " +
                                 std::to_string(k));
                    reset();
                    std::vector<Leaf> leaves;
                    uint32_t xAt = 0;
                    if (rule == 2605) {
                        y &= 0xFF;  // an unsigned byte in W, zero-extended
                        xAt = kFsr2;
                        sim_->put(kFsr2, 2, x);
                        sim_->put(kFsr2 + 2, 2, 0xA5A5);
                        sim_->set_w(static_cast<uint8_t>(y));
                        leaves = {slot(0), {}};
                    } else {
                        xAt = kA + 2;
                        sim_->put(xAt, 2, x);
                        sim_->put(kFsr2 + k, 2, y);
                        leaves = {loc("a", 2), slot(k)};
                    }
                    const AttribFrame out = run(2, rule, nodeOf(I_cop16A, cop), leaves);
                    runOn(out);
                    if (HasFatalFailure()) return;
                    ASSERT_EQ(sim_->get(xAt, 2), applyCop(cop, x, y)) << std::hex << x << " op " << y;
                    if (rule == 2605) {
                        ASSERT_EQ(sim_->get(kFsr2 + 2, 2), 0xA5A5u);
                    } else {
                        ASSERT_EQ(sim_->get(kFsr2 + k, 2), y);
                    }
                }
}

// ---- Multiplication, division and modulus on the core model ----

// What C gives for x op= y on 16 bits.
uint16_t c16(const Shape16& s, uint16_t x, uint16_t y) {
    if (s.op == "MUL") return static_cast<uint16_t>(uint32_t{x} * y);
    if (s.isSigned) {
        const int32_t a = static_cast<int16_t>(x), b = static_cast<int16_t>(y);
        return static_cast<uint16_t>(s.op == "DIV" ? a / b : a % b);
    }
    return static_cast<uint16_t>(s.op == "DIV" ? x / y : x % y);
}

class TradC16Library : public TradC16Sim {
protected:
    // Runs the rule on x at its place and y at its, checks x, the library
    // area the rule's class names, and where FSR0 and TBLPTR end.
    void check(int rule, uint16_t x, uint16_t y) {
        const Shape16 s = shape16Of(rule);
        if (s.op != "MUL" && s.isSigned && x == 0x8000 && y == 0xFFFF) return;  // overflows in C
        const bool zero = y == 0 && s.op != "MUL";
        if (zero && s.y != "K") return;  // the library's choice
        reset();
        uint32_t xAt = 0;
        if (s.x == "ROM") {
            sim_->put_rom(kTblptr, 2, x);
        } else {
            xAt = s.x == "a" ? kA + 2 : s.x == "b" ? kB : kFsr0;
            sim_->put(xAt, 2, x);
        }
        if (s.y == "B") sim_->put(sim_->address_of(BARGB1sym), 2, y);
        if (s.y == "A") sim_->put(sim_->address_of(AARGB1sym), 2, y);
        if (s.y == "c") sim_->put(kC, 2, y);
        const AttribFrame out = run(2, rule, nodeOf(I_NOP), {xLeaf(s), yLeaf(s, static_cast<int16_t>(y))});
        runOn(out);
        if (HasFatalFailure()) return;
        const uint16_t want = zero ? x : c16(s, x, y);
        const uint32_t now = s.x == "ROM" ? sim_->get_rom(kTblptr, 2) : sim_->get(xAt, 2);
        ASSERT_EQ(now, want) << std::hex << x << " " << s.op << " " << y;
        if (s.lhs == "aarg32") {
            ASSERT_EQ(sim_->get(sim_->address_of(AARGB3sym), 2), want) << std::hex << x << " * " << y;
        }
        if (s.lhs == "aarg16") {
            ASSERT_EQ(sim_->get(sim_->address_of(AARGB1sym), 2), want) << std::hex << x << " / " << y;
        }
        if (s.lhs == "rem16") {
            ASSERT_EQ(sim_->get(sim_->address_of(REMB1sym), 2), want) << std::hex << x << " % " << y;
        }
        if (s.x == "INDF0") {
            ASSERT_EQ(sim_->fsr(0), kFsr0);
        }
        if (s.x == "ROM") {
            ASSERT_EQ(sim_->tblptr(), kTblptr);
        }
    }
};

TEST_F(TradC16Library, EveryRuleGivesCsValueInEveryPlace) {
    std::mt19937 rng(1605);
    const uint16_t ys[] = {0, 1, 2, 3, 8, 10, 16, 0x100, 0x7FFF, 0x8000, 0xFFF0, 0xFFF6, 0xFFFC, 0xFFFF, 0x00A7, 0x1234};
    int ran = 0;
    for (int rule = 2627; rule <= 2709; ++rule) {
        if (!c16OwnRule(rule)) continue;
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        for (uint16_t x : kWords)
            for (uint16_t y : ys) {
                check(rule, x, y);
                if (HasFatalFailure()) return;
            }
        for (int i = 0; i < 40; ++i) {
            check(rule, static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng() >> (rng() % 16)));
            if (HasFatalFailure()) return;
        }
        ++ran;
    }
    EXPECT_EQ(ran, 32 + 48);
}

// ---- Float compound assignment ----

struct FloatShape {
    std::string x;  // a, b, INDF0, ROM
    std::string y;  // B, c, K
    std::string routine;
};

FloatShape floatShapeOf(int rule) {
    const std::string t = sel::_string[rule];
    FloatShape s;
    s.x = t.find("pram8") != std::string::npos    ? "a"
          : t.find("pram16") != std::string::npos ? "b"
          : t.find("fsr0,") != std::string::npos  ? "INDF0"
                                                  : "ROM";
    s.y = t.find("bargF") != std::string::npos ? "B" : t.find("I_CNSTF") != std::string::npos ? "K" : "c";
    s.routine = t.find("I_copFA") != std::string::npos   ? "FPA32"
                : t.find("I_SUBFA") != std::string::npos ? "FPS32"
                : t.find("I_MULFA") != std::string::npos ? "FPM32"
                                                         : "FPD32";
    return s;
}

const std::string FA = "__AARGB2", FB = "__BARGB2";
// The call with the pointer's bytes kept on the software stack.
Lines keepingFsr0(const std::string& r) {
    return mv("FSR0L", "POSTINC1") + mv("FSR0L + 1", "POSTINC1") + call(r) + Lines{"movf POSTDEC1, 1, 0"} +
           mv("POSTDEC1", "FSR0L + 1") + mv("INDF1", "FSR0L");
}
Lines keepingTblptr(const std::string& r) {
    return mv("TBLPTRL", "POSTINC1") + mv("TBLPTRL + 1", "POSTINC1") + mv("TBLPTRL + 2", "POSTINC1") + call(r) +
           Lines{"movf POSTDEC1, 1, 0"} + mv("POSTDEC1", "TBLPTRL + 2") + mv("POSTDEC1", "TBLPTRL + 1") +
           mv("INDF1", "TBLPTRL");
}
Lines tblRead(int i) { return Lines{i < 3 ? "tblrdpostinc" : "tblrd"} + mv("TABLAT", byteAt(FA, i)); }
Lines storeTbl() {
    Lines l;
    for (int i = 3; i >= 0; --i) l = l + mv(byteAt(FA, i), "TABLAT") + Lines{i ? "tblwtpostdec" : "tblwt"};
    return l;
}
// MOVLW/MOVWF of the constant's bytes into operand B, W kept when a byte
// equals the one before.
Lines constByte(uint32_t bits, int i) {
    const uint32_t b = bits >> (8 * i) & 0xFF;
    Lines l;
    if (i == 0 || b != (bits >> (8 * (i - 1)) & 0xFF)) l.push_back("movlw " + std::to_string(b));
    l.push_back("movwf " + byteAt(FB, i) + ", 0");
    return l;
}

Lines floatExpected(const FloatShape& s, uint32_t bits) {
    const bool divide = s.routine == "FPD32";
    if (s.x == "a" || s.x == "b")
        return k0k1 + mvN(4, s.x, FA) + call(s.routine) + mvN(4, FA, s.x);
    if (s.x == "INDF0")
        return k1k0 + mv("POSTINC0", FA) + mv("POSTINC0", byteAt(FA, 1)) + mv("POSTINC0", byteAt(FA, 2)) +
               mv("INDF0", byteAt(FA, 3)) + mvN(4, "c", FB) + keepingFsr0(s.routine) + mv(byteAt(FA, 3), "POSTDEC0") +
               mv(byteAt(FA, 2), "POSTDEC0") + mv(byteAt(FA, 1), "POSTDEC0") + mv(FA, "INDF0");
    Lines l = s.y == "K" ? Lines{"<k0>"} : k1k0;
    if (s.y == "K") {
        if (divide) {
            for (int i = 0; i < 4; ++i) l = l + constByte(bits, i);
            for (int i = 0; i < 4; ++i) l = l + tblRead(i);
        } else {
            for (int i = 0; i < 4; ++i) l = l + constByte(bits, i) + tblRead(i);
        }
    } else if (divide) {
        for (int i = 0; i < 4; ++i) l = l + tblRead(i);
        l = l + mvN(4, "c", FB);
    } else {
        for (int i = 0; i < 4; ++i) l = l + tblRead(i) + mv(byteAt("c", i), byteAt(FB, i));
    }
    return l + keepingTblptr(s.routine) + storeTbl();
}

class TradC16Float : public TradC16Sim {
protected:
    void SetUp() override {
        TradC16Sim::SetUp();
        bindCarelessFloatRoutines(*sim_, false);
    }
    pcodell_t* floatNode(int rule, uint32_t bits) {
        (void)rule;
        pcodell_t* k = node(I_CNSTF);
        k->data.expr.cnst.value.value.int32 = static_cast<int32_t>(bits);
        return owned(node(I_NOP, node(I_NOP), k));
    }
    std::vector<Leaf> leavesOf(const FloatShape& s) {
        const Leaf x = s.x == "a" ? loc("a", 0) : s.x == "b" ? loc("b") : Leaf{};
        if (s.y == "K") return {x};
        return {x, s.y == "c" ? loc("c") : Leaf{}};
    }
};

TEST_F(TradC16Float, RulesEmitTheirSequences) {
    for (int rule = 3481; rule <= 3500; ++rule) {
        const FloatShape s = floatShapeOf(rule);
        for (uint32_t bits : {0x3F800000u, 0u, 0xC1200000u, 0x40490FDBu}) {
            SCOPED_TRACE("rule " + std::to_string(rule) + " " + sel::_string[rule] + " constant " + std::to_string(bits));
            const AttribFrame out = run(2, rule, floatNode(rule, bits), leavesOf(s));
            EXPECT_EQ(code(out.ilist), floatExpected(s, bits));
            const bool ram = s.x == "a" || s.x == "b";
            EXPECT_EQ(out.sym, ram ? sym(s.x.c_str()) : nullptr);
            if (s.y != "K") break;
        }
    }
}

TEST_F(TradC16Float, WorkedRowAddsOneToAFloatInProgramMemory) {
    const AttribFrame out = run(2, 3484, floatNode(3484, 0x3F800000), {Leaf{}});
    const Lines want = Lines{"<k0>", "movlw 0", "movwf __BARGB2, 0", "tblrdpostinc"} + mv("TABLAT", FA) +
                       Lines{"movwf __BARGB2 + 1, 0", "tblrdpostinc"} + mv("TABLAT", byteAt(FA, 1)) +
                       Lines{"movlw 128", "movwf __BARGB2 + 2, 0", "tblrdpostinc"} + mv("TABLAT", byteAt(FA, 2)) +
                       Lines{"movlw 63", "movwf __BARGB2 + 3, 0", "tblrd"} + mv("TABLAT", byteAt(FA, 3)) +
                       keepingTblptr("FPA32") + storeTbl();
    EXPECT_EQ(code(out.ilist), want);
}

const float kFloats[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -0.5f, 1e10f, -3.25f, 16777216.0f, 0.375f};

TEST_F(TradC16Float, EveryRuleGivesCsValueAndKeepsThePointers) {
    for (int rule = 3481; rule <= 3500; ++rule) {
        const FloatShape s = floatShapeOf(rule);
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        for (float x : kFloats)
            for (float y : {1.0f, -2.5f, 0.375f, 3e-5f, 1e10f}) {
                reset();
                uint32_t xAt = 0;
                if (s.x == "ROM") {
                    sim_->put_rom(kTblptr, 4, floatPattern(x));
                } else {
                    xAt = s.x == "a" ? kA : s.x == "b" ? kB : kFsr0;
                    sim_->put(xAt, 4, floatPattern(x));
                }
                if (s.y == "B") sim_->put(sim_->address_of(BARGB2sym), 4, floatPattern(y));
                if (s.y == "c") sim_->put(kC, 4, floatPattern(y));
                const float want = s.routine == "FPA32"   ? x + y
                                   : s.routine == "FPS32" ? x - y
                                   : s.routine == "FPM32" ? x * y
                                                          : x / y;
                const AttribFrame out = run(2, rule, floatNode(rule, floatPattern(y)), leavesOf(s));
                runOn(out);
                if (HasFatalFailure()) return;
                const uint32_t now = s.x == "ROM" ? sim_->get_rom(kTblptr, 4) : sim_->get(xAt, 4);
                ASSERT_EQ(now, floatPattern(want)) << x << " op " << y;
                if (s.x == "INDF0") {
                    ASSERT_EQ(sim_->fsr(0), kFsr0);
                }
                if (s.x == "ROM") {
                    ASSERT_EQ(sim_->tblptr(), kTblptr);
                }
                // Nothing written where the routine left the pointers.
                ASSERT_EQ(sim_->get(0x0E0, 4), 0u);
                ASSERT_EQ(sim_->get_rom(0x7777, 4), 0u);
            }
    }
}

}  // namespace
