// Byte arithmetic of the non-extended build on software-stack bytes and
// through the math library's fixed operand bytes: the exact code of every
// own rule over hand-set leaves (leaf code shown as <k0>, <k1>), and the same
// actions run on the core model against C's results for stack bytes at
// offset 0, at a positive and at a negative offset, RAM in and out of the
// access bank, FSR0, TBLPTR and TABLAT, with the library run natively.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "library_action_fixture.h"
#include "actions/action_support.h"
#include "grammar_tables.h"

namespace {

using sel::act::Code;

// The set-up of each hand-picked case; its code is the line of the test's
// golden/trad_arith8_*_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    int32_t cop;
    uint8_t constant;
};

class TradArith8 : public LibraryActionTest {
protected:
    static AttribFrame stackLeaf(int32_t k, ocode* code = nullptr) {
        AttribFrame f{};
        f.offset = k;
        f.ilist = code;
        return f;
    }
    AttribFrame ramLeaf(const char* s, ocode* code = nullptr) {
        AttribFrame f{};
        f.sym = sym(s);
        f.ilist = code;
        return f;
    }
    static AttribFrame codeLeaf(ocode* code) {
        AttribFrame f{};
        f.ilist = code;
        return f;
    }

    // Each case's code over leaves that bring markers, under a node of
    // operator op.
    void expectGoldens(const std::vector<Golden>& cases, int op, const std::string& file) {
        std::vector<GoldenRun> runs;
        for (const Golden& g : cases) {
            SCOPED_TRACE("rule " + std::to_string(g.rule));
            AttribFrame out = run(2, g.rule, opNode(op, g.cop, g.constant), g.leaves);
            runs.push_back({g.rule, g.name, code(out.ilist)});
        }
        GoldenFile(file).check(runs);
    }

};

// The bytes at the ends of the signed and unsigned ranges, and a fixed
// random sample of others.
std::vector<uint8_t> sampleBytes() {
    std::vector<uint8_t> v = {0x00, 0x01, 0x02, 0x07, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    std::mt19937 gen(806);
    for (int i = 0; i < 10; ++i) v.push_back(static_cast<uint8_t>(gen()));
    return v;
}

// Frame offsets of a stack operand: 0 only for the offset-0 classes; for
// the general ones also 0 (through v8stk: v8stk0), above and below the
// frame pointer.
std::vector<int32_t> offsets(bool zeroOnly) {
    return zeroOnly ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 5, -3};
}

TEST_F(TradArith8, EveryOwnRuleOfTheSectionHasItsAction) {
    int own = 0;
    for (int n = 584; n <= 948; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++own;
        for (int pass = 0; pass < 3; ++pass) {
            const bool needed = pass == 2 || (sel::_action_passes[n] & (1 << pass));
            if (needed) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
        }
    }
    EXPECT_EQ(own, 121);
}

// ---- Exact code ----

Leaf w() { return Leaf{}; }
Leaf aarg() { return Leaf{}; }
Leaf barg() { return Leaf{}; }

TEST_F(TradArith8, WAgainstAStackByte) {
    const std::vector<Golden> cases = {
        {590, "-", {w(), slot(0)}, B_ADD, 0},
        {591, "-", {slot(0), w()}, B_XOR, 0},
        {592, "slot(5),B_ADD", {w(), slot(5)}, B_ADD, 0},
        // A slot at offset 0 reached through the general class still loads W.
        {592, "slot(0),B_AND", {w(), slot(0)}, B_AND, 0},
        {593, "-", {slot(5), w()}, B_OR, 0},
        {702, "-", {w(), slot(0)}, 0, 0},
        {703, "-", {slot(0), w()}, 0, 0},
        {704, "-", {w(), slot(5)}, 0, 0},
        {705, "-", {slot(-3), w()}, 0, 0},
        {739, "-", {w(), slot(0)}, 0, 0},
        {740, "-", {slot(0), w()}, 0, 0},
        {741, "-", {w(), slot(5)}, 0, 0},
        {742, "-", {slot(5), w()}, 0, 0},
        {797, "-", {w(), slot(0)}, 0, 0},
        {798, "-", {slot(0), w()}, 0, 0},
        {799, "-", {w(), slot(5)}, 0, 0},
        {800, "-", {slot(-3), w()}, 0, 0},
    };
    expectGoldens(cases, I_cop8, "trad_arith8_w_stack_worked");
}

TEST_F(TradArith8, OneInstructionIntoW) {
    const std::vector<Golden> cases = {
        {634, "-", {slot(0)}, B_XOR, 0xFF},
        {635, "-", {slot(0)}, B_XOR, 0xFF},
        {636, "-", {slot(5)}, B_XOR, 0xFF},
        {637, "-", {slot(-3)}, B_XOR, 0xFF},
        {662, "-", {slot(0)}, B_ADD, 1},
        {663, "-", {slot(0)}, B_ADD, 1},
        {664, "-", {slot(5)}, B_ADD, 1},
        {665, "-", {slot(0)}, B_ADD, 1},
        {676, "-", {slot(0)}, B_ADD, 0xFF},
        {677, "-", {slot(0)}, B_ADD, 0xFF},
        {678, "-", {slot(5)}, B_ADD, 0xFF},
        {679, "-", {slot(5)}, B_ADD, 0xFF},
        {710, "-", {slot(0)}, 0, 1},
        {711, "-", {slot(5)}, 0, 1},
        {720, "-", {slot(0)}, 0, 0xFF},
        {721, "-", {slot(0)}, 0, 0xFF},
        {722, "-", {slot(5)}, 0, 0xFF},
        {723, "-", {slot(5)}, 0, 0xFF},
    };
    expectGoldens(cases, I_cop8, "trad_arith8_one_instruction_worked");
}

TEST_F(TradArith8, UnsignedDivisionOfWByAPowerOfTwo) {
    const std::vector<Golden> cases = {
        {865, "-", {w()}, 0, 4},
        {866, "-", {w()}, 0, 8},
        {867, "-", {w()}, 0, 16},
        {868, "-", {w()}, 0, 32},
        {869, "-", {w()}, 0, 64},
        {870, "-", {w()}, 0, 128},
    };
    expectGoldens(cases, I_DIV8U, "trad_arith8_div_power_worked");
}

TEST_F(TradArith8, DivisionThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {837, "-", {loc("b"), barg()}, 0, 0},
        {838, "-", {aarg(), loc("b")}, 0, 0},
        {839, "-", {slot(0), barg()}, 0, 0},
        {840, "-", {aarg(), slot(0)}, 0, 0},
        {841, "-", {slot(5), barg()}, 0, 0},
        {842, "-", {aarg(), slot(-3)}, 0, 0},
        {851, "-", {loc("a"), barg()}, 0, 0},
        {852, "-", {aarg(), loc("b")}, 0, 0},
        {853, "-", {slot(0), barg()}, 0, 0},
        {854, "-", {aarg(), slot(0)}, 0, 0},
        {855, "-", {slot(5), barg()}, 0, 0},
        {856, "-", {aarg(), slot(5)}, 0, 0},
    };
    expectGoldens(cases, I_DIV8S, "trad_arith8_div_worked");
}

TEST_F(TradArith8, ModulusThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {871, "-", {loc("b"), Leaf{}}, 0, 0},
        {872, "-", {slot(0), Leaf{}}, 0, 0},
        {873, "-", {slot(5), Leaf{}}, 0, 0},
        {874, "-", {aarg(), loc("a")}, 0, 0},
        // The banked divisor is bank-selected for the test only; MOVFF
        // needs none.
        {875, "-", {aarg(), loc("b", 1)}, 0, 0},
        {876, "-", {aarg(), slot(0)}, 0, 0},
        {877, "-", {aarg(), slot(5)}, 0, 0},
        {878, "-", {loc("b"), Leaf{}}, 0, 0},
        {879, "-", {slot(0), Leaf{}}, 0, 0},
        {880, "-", {slot(-3), Leaf{}}, 0, 0},
        {881, "-", {loc("a"), Leaf{}}, 0, 0},
        {882, "-", {slot(0), Leaf{}}, 0, 0},
        {883, "-", {slot(5), Leaf{}}, 0, 0},
        // A constant divisor: its sign is known, so is the negation.
        {884, "by=0x7F", {aarg()}, 0, 0x7F},
        {884, "by=0x00", {aarg()}, 0, 0x00},
        {885, "by=0x80", {aarg()}, 0, 0x80},
        {885, "by=0xFF", {aarg()}, 0, 0xFF},
        {890, "-", {loc("b"), barg()}, 0, 0},
        {891, "-", {aarg(), loc("a")}, 0, 0},
        {892, "-", {slot(0), barg()}, 0, 0},
        {893, "-", {aarg(), slot(0)}, 0, 0},
        {894, "-", {slot(5), barg()}, 0, 0},
        {895, "-", {aarg(), slot(5)}, 0, 0},
    };
    expectGoldens(cases, I_MOD8S, "trad_arith8_mod_worked");
}

TEST_F(TradArith8, StepsOfAStackByteInPlace) {
    const std::vector<Golden> cases = {
        {905, "-", {slot(0)}, 0, 0},
        {906, "-", {slot(0)}, 0, 0},
        {907, "-", {slot(5)}, 0, 0},
        {908, "-", {slot(5)}, 0, 0},
        {917, "-", {slot(0)}, 0, 0},
        {918, "-", {slot(0)}, 0, 0},
        {919, "-", {slot(-3)}, 0, 0},
        {920, "-", {slot(5)}, 0, 0},
        {929, "-", {slot(0)}, 0, 0},
        {930, "-", {slot(0)}, 0, 0},
        {931, "-", {slot(5)}, 0, 0},
        {932, "-", {slot(5)}, 0, 0},
        {941, "-", {slot(0)}, 0, 0},
        {942, "-", {slot(0)}, 0, 0},
        {943, "-", {slot(5)}, 0, 0},
        {944, "-", {slot(5)}, 0, 0},
    };
    expectGoldens(cases, I_PSTINC8RAM, "trad_arith8_step_worked");
}

// Rules whose result is the stack slot itself hand its offset on: the kid's
// for the general class, 0 for the offset-0 class whatever the frame held.
TEST_F(TradArith8, SlotResultsNameTheirOffset) {
    struct Case {
        int rule;
        int op;
        uint8_t constant;
        int32_t k;
        int32_t offset;  // the own frame's afterwards
    };
    const Case cases[] = {
        {604, I_cop8, 0xFF, 0, 0},   {605, I_cop8, 0xFF, 0, 0},  {606, I_cop8, 0xFF, 7, 7},
        {607, I_cop8, 0xFF, -3, -3}, {620, I_cop8, 0, 0, 0},     {621, I_cop8, 0, 0, 0},
        {622, I_cop8, 0, 7, 7},      {623, I_cop8, 0, 7, 7},     {648, I_cop8, 0, 0, 0},
        {649, I_cop8, 0, 0, 0},      {650, I_cop8, 0, 7, 7},     {651, I_cop8, 0, -3, -3},
        {690, I_cop8, 0, 0, 0},      {691, I_cop8, 0, 0, 0},     {692, I_cop8, 0, 7, 7},
        {693, I_cop8, 0, 7, 7},      {731, I_SUB8, 0, 0, 0},     {732, I_SUB8, 0, 7, 7},
        {751, I_MUL8S, 1, 0, 0},     {752, I_MUL8S, 1, 0, 0},    {753, I_MUL8S, 1, 7, 7},
        {754, I_MUL8S, 1, -3, -3},   {807, I_MUL8U, 1, 0, 0},    {808, I_MUL8U, 1, 0, 0},
        {809, I_MUL8U, 1, 7, 7},     {810, I_MUL8U, 1, 7, 7},    {846, I_DIV8S, 1, 0, 0},
        {847, I_DIV8S, 1, 7, 7},     {860, I_DIV8U, 1, 0, 0},    {861, I_DIV8U, 1, -3, -3},
        {930, I_PREINC8RAM, 0, 0, 0}, {932, I_PREINC8RAM, 0, 7, 7}, {942, I_PREDEC8RAM, 0, 0, 0},
        {944, I_PREDEC8RAM, 0, -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame start{};
        start.offset = 99;
        AttribFrame out = run(2, c.rule, opNode(c.op, B_ADD, c.constant), {slot(c.k)}, start);
        EXPECT_EQ(out.offset, c.offset);
        // An identity emits nothing of its own.
        if (c.rule < 900) {
            EXPECT_EQ(code(out.ilist), Lines{"<k0>"});
        }
    }
}

TEST_F(TradArith8, ModulusByOneIsTheConstantZeroAfterTheOperandsCode) {
    for (int rule : {887, 897}) {
        for (uint8_t c : {uint8_t{1}, uint8_t{0xFF}}) {
            if (rule == 897 && c == 0xFF) continue;
            AttribFrame start{};
            start.icnst = 99;
            AttribFrame out = run(2, rule, opNode(I_MOD8S, 0, c), {slot(5)}, start);
            EXPECT_EQ(out.icnst, 0) << rule;
            EXPECT_EQ(code(out.ilist), Lines{"<k0>"}) << rule;
        }
    }
}

// ---- On the core model ----

uint8_t copResult(int cop, uint8_t a, uint8_t b) {
    switch (cop) {
        case B_ADD: return static_cast<uint8_t>(a + b);
        case B_AND: return a & b;
        case B_OR: return a | b;
        default: return a ^ b;
    }
}

// W with a stack byte: C's result in W (or the product's low byte in
// PRODL), Z on W's value, the byte itself untouched, FSR1 and FSR2 back
// where they were, although W's own code overwrites the free byte at the
// stack top (as a push would) and leaves a borrow in the carry.
TEST_F(TradArith8, WAgainstAStackByteGivesCsResult) {
    enum Kind { Cop, WMinusX, XMinusW, MulS, MulU };
    struct Case {
        int rule;
        Kind kind;
        int wLeaf;
        bool atZero;
    };
    const Case cases[] = {
        {590, Cop, 0, true},      {591, Cop, 1, true},      {592, Cop, 0, false},     {593, Cop, 1, false},
        {702, WMinusX, 0, true},  {703, XMinusW, 1, true},  {704, WMinusX, 0, false}, {705, XMinusW, 1, false},
        {739, MulS, 0, true},     {740, MulS, 1, true},     {741, MulS, 0, false},    {742, MulS, 1, false},
        {797, MulU, 0, true},     {798, MulU, 1, true},     {799, MulU, 0, false},    {800, MulU, 1, false},
    };
    const std::vector<uint8_t> values = sampleBytes();
    for (const Case& c : cases) {
        for (int32_t k : offsets(c.atZero)) {
            for (int cop = 0; cop < (c.kind == Cop ? 4 : 1); ++cop) {
                Code wCode(7, "t.c");
                wCode << i18_SETF(INDF1sym, 0, 0) << i18_opWF(MOVF, sym("a"), 0, 0, 0) << i18_BCF(STATUSsym, 0, 0);
                std::vector<AttribFrame> leaves = {stackLeaf(k), codeLeaf(wCode.head())};
                if (c.wLeaf == 0) std::swap(leaves[0], leaves[1]);
                AttribFrame out = runKept(2, c.rule, opNode(I_cop8, cop), leaves);
                auto sim = machine();
                for (uint8_t x : values) {
                    for (uint8_t wv : values) {
                        SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " cop " +
                                     std::to_string(cop) + " x " + std::to_string(x) + " w " + std::to_string(wv));
                        sim->mem[kFsr2 + k] = x;
                        sim->mem[kA] = wv;
                        if (!runChecked(*sim, out.ilist)) return;
                        EXPECT_EQ(sim->mem[kFsr2 + k], x);
                        if (c.kind == MulS || c.kind == MulU) {
                            const int product =
                                c.kind == MulS ? static_cast<int8_t>(x) * static_cast<int8_t>(wv) : x * wv;
                            EXPECT_EQ(sim->mem[Q8xSim::A_PRODL], static_cast<uint8_t>(product));
                            continue;
                        }
                        const uint8_t want = c.kind == Cop       ? copResult(cop, wv, x)
                                             : c.kind == WMinusX ? static_cast<uint8_t>(wv - x)
                                                                 : static_cast<uint8_t>(x - wv);
                        EXPECT_EQ(sim->w(), want);
                        EXPECT_EQ(sim->flag(Q8xSim::Z), want == 0);
                    }
                }
            }
        }
    }
}

// One instruction from a stack byte into W: C's value and Z; the byte stays.
TEST_F(TradArith8, OneInstructionIntoWGivesCsResult) {
    struct Case {
        int rule;
        bool atZero;
        uint8_t (*fn)(uint8_t);
    };
    auto comp = [](uint8_t x) { return static_cast<uint8_t>(x ^ 0xFF); };
    auto plus1 = [](uint8_t x) { return static_cast<uint8_t>(x + 1); };
    auto minus1 = [](uint8_t x) { return static_cast<uint8_t>(x - 1); };
    auto ffMinus = [](uint8_t x) { return static_cast<uint8_t>(0xFF - x); };
    const Case cases[] = {
        {634, true, +comp},    {635, true, +comp},    {636, false, +comp},    {637, false, +comp},
        {662, true, +plus1},   {663, true, +plus1},   {664, false, +plus1},   {665, false, +plus1},
        {676, true, +minus1},  {677, true, +minus1},  {678, false, +minus1},  {679, false, +minus1},
        {710, true, +minus1},  {711, false, +minus1}, {720, true, +plus1},    {721, true, +ffMinus},
        {722, false, +plus1},  {723, false, +ffMinus},
    };
    for (const Case& c : cases) {
        for (int32_t k : offsets(c.atZero)) {
            AttribFrame out = runKept(2, c.rule, opNode(I_cop8, B_ADD, 0xFF), {stackLeaf(k)});
            auto sim = machine();
            for (int x = 0; x < 256; ++x) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " + std::to_string(x));
                sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                if (!runChecked(*sim, out.ilist)) return;
                const uint8_t want = c.fn(static_cast<uint8_t>(x));
                EXPECT_EQ(sim->w(), want);
                EXPECT_EQ(sim->flag(Q8xSim::Z), want == 0);
                EXPECT_EQ(sim->mem[kFsr2 + k], x);
            }
        }
    }
}

TEST_F(TradArith8, DivisionOfWByAPowerOfTwoGivesCsQuotient) {
    for (int rule = 865; rule <= 870; ++rule) {
        const int divisor = 4 << (rule - 865);
        AttribFrame out = runKept(2, rule, opNode(I_DIV8U, 0, static_cast<uint8_t>(divisor)), {codeLeaf(nullptr)});
        auto sim = machine();
        for (int x = 0; x < 256; ++x) {
            SCOPED_TRACE("rule " + std::to_string(rule) + " x " + std::to_string(x));
            sim->set_w(static_cast<uint8_t>(x));
            sim->set_flag(Q8xSim::Z, x / divisor != 0);
            if (!runChecked(*sim, out.ilist)) return;
            EXPECT_EQ(sim->w(), x / divisor);
            // The nibble swap sets no flag: only the rotations give Z.
            if (rule != 867) {
                EXPECT_EQ(sim->flag(Q8xSim::Z), x / divisor == 0);
            }
        }
    }
}

// Division and modulus through the library: every operand place, signed
// and unsigned, against C's quotient and remainder (C promotes the bytes to
// int, so -128 / -1 gives 128, cut to a byte -128). The operand places and
// the pointer registers are left as they were.
TEST_F(TradArith8, LibraryDivisionAndModulusGiveCsResults) {
    enum Place { Aarg, Barg, Near, Far, Stk0, Stk, Tablat, Fsr0, Tblptr, Const };
    struct Case {
        int rule;
        bool sign;
        bool mod;
        Place dividend;
        Place divisor;
    };
    const Case cases[] = {
        {837, true, false, Far, Barg},    {838, true, false, Aarg, Far},    {839, true, false, Stk0, Barg},
        {840, true, false, Aarg, Stk0},   {841, true, false, Stk, Barg},    {842, true, false, Aarg, Stk},
        {851, false, false, Near, Barg},  {852, false, false, Aarg, Far},   {853, false, false, Stk0, Barg},
        {854, false, false, Aarg, Stk0},  {855, false, false, Stk, Barg},   {856, false, false, Aarg, Stk},
        {871, true, true, Far, Tablat},   {872, true, true, Stk0, Tablat},  {873, true, true, Stk, Tablat},
        {874, true, true, Aarg, Near},    {875, true, true, Aarg, Far},     {876, true, true, Aarg, Stk0},
        {877, true, true, Aarg, Stk},     {878, true, true, Near, Fsr0},    {879, true, true, Stk0, Fsr0},
        {880, true, true, Stk, Fsr0},     {881, true, true, Far, Tblptr},   {882, true, true, Stk0, Tblptr},
        {883, true, true, Stk, Tblptr},   {884, true, true, Aarg, Const},   {885, true, true, Aarg, Const},
        {890, false, true, Far, Barg},    {891, false, true, Aarg, Near},   {892, false, true, Stk0, Barg},
        {893, false, true, Aarg, Stk0},   {894, false, true, Stk, Barg},    {895, false, true, Aarg, Stk},
    };
    // A kid whose value the rule copies may run any code first, so it
    // spoils the library bytes and TABLAT; a kid already in its library
    // byte or in TABLAT brings the code that puts it there (from "p").
    auto leafFor = [&](Place at, int32_t k) {
        Code c(7, "t.c");
        switch (at) {
            case Aarg: c << o18MovFFX(1, sym("p"), 0, AARGB0sym, 0, 7, "t.c"); break;
            case Barg: c << o18MovFFX(1, sym("p"), 1, BARGB0sym, 0, 7, "t.c"); break;
            case Tablat: c << i18_TBLRD(); break;
            case Fsr0:
            case Tblptr:
            case Const: break;
            default:
                c << i18_SETF(AARGB0sym, 0, 0) << i18_SETF(BARGB0sym, 0, 0) << i18_SETF(TABLATsym, 0, 0);
                break;
        }
        if (at == Near) return ramLeaf("a", c.head());
        if (at == Far) return ramLeaf("b", c.head());
        if (at == Stk0) return stackLeaf(0, c.head());
        if (at == Stk) return stackLeaf(k, c.head());
        return codeLeaf(c.head());
    };
    auto place = [&](Q8xSim& sim, Place at, int32_t k, uint8_t v) {
        switch (at) {
            case Aarg: sim.mem[kP] = v; break;
            case Barg: sim.mem[kP + 1] = v; break;
            case Near: sim.mem[kA] = v; break;
            case Far: sim.mem[kB] = v; break;
            case Stk0: sim.mem[kFsr2] = v; break;
            case Stk: sim.mem[kFsr2 + k] = v; break;
            case Fsr0: sim.mem[kFsr0] = v; break;
            case Tablat:
            case Tblptr: sim.rom[kTblptr] = v; break;
            case Const: break;
        }
    };
    const std::vector<uint8_t> values = sampleBytes();
    for (const Case& c : cases) {
        const bool general = c.dividend == Stk || c.divisor == Stk;
        for (int32_t k : offsets(!general)) {
            for (uint8_t constant : c.divisor == Const ? values : std::vector<uint8_t>{0}) {
                if (c.divisor == Const && (constant == 0 || (constant >> 7) != (c.rule == 885 ? 1 : 0))) continue;
                std::vector<AttribFrame> leaves = {leafFor(c.dividend, k)};
                if (c.divisor != Const) leaves.push_back(leafFor(c.divisor, k));
                AttribFrame out = runKept(2, c.rule, opNode(I_MOD8S, 0, constant), leaves);
                auto sim = machine();
                for (uint8_t x : values) {
                    for (uint8_t y : c.divisor == Const ? std::vector<uint8_t>{constant} : values) {
                        if (y == 0) continue;
                        SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " +
                                     std::to_string(x) + " y " + std::to_string(y));
                        place(*sim, c.dividend, k, x);
                        place(*sim, c.divisor, k, y);
                        if (!runChecked(*sim, out.ilist)) return;
                        int want;
                        if (c.sign) {
                            const int sx = static_cast<int8_t>(x), sy = static_cast<int8_t>(y);
                            want = c.mod ? sx % sy : sx / sy;
                        } else {
                            want = c.mod ? x % y : x / y;
                        }
                        EXPECT_EQ(sim->get(sim->address_of(c.mod ? REMB0sym : AARGB0sym), 1),
                                  static_cast<uint8_t>(want));
                        EXPECT_EQ(sim->fsr(0), kFsr0);
                        EXPECT_EQ(sim->tblptr(), kTblptr);
                        if (c.dividend == Stk || c.dividend == Stk0) {
                            EXPECT_EQ(sim->mem[kFsr2 + (c.dividend == Stk ? k : 0)], x);
                        }
                    }
                }
            }
        }
    }
}

// Increments and decrements in place: the byte changes, W holds the old
// byte where the old value is used, and Z tells whether the new byte is 0.
TEST_F(TradArith8, StepsChangeTheStackByte) {
    enum Use { Stmt, Old, New };
    struct Case {
        int rule;
        int delta;
        bool atZero;
        Use use;
    };
    const Case cases[] = {
        {905, 1, true, Stmt},   {906, 1, true, Old},    {907, 1, false, Stmt},  {908, 1, false, Old},
        {917, -1, true, Stmt},  {918, -1, true, Old},   {919, -1, false, Stmt}, {920, -1, false, Old},
        {929, 1, true, New},    {930, 1, true, New},    {931, 1, false, New},   {932, 1, false, New},
        {941, -1, true, New},   {942, -1, true, New},   {943, -1, false, New},  {944, -1, false, New},
    };
    for (const Case& c : cases) {
        for (int32_t k : offsets(c.atZero)) {
            AttribFrame out = runKept(2, c.rule, opNode(I_PSTINC8RAM), {stackLeaf(k)});
            auto sim = machine();
            for (int x = 0; x < 256; ++x) {
                SCOPED_TRACE("rule " + std::to_string(c.rule) + " k " + std::to_string(k) + " x " + std::to_string(x));
                sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                sim->set_w(0x5A);
                if (!runChecked(*sim, out.ilist)) return;
                const uint8_t now = static_cast<uint8_t>(x + c.delta);
                EXPECT_EQ(sim->mem[kFsr2 + k], now);
                if (c.use == Old) {
                    EXPECT_EQ(sim->w(), x);
                }
                if (c.use == New) {
                    EXPECT_EQ(sim->flag(Q8xSim::Z), now == 0);
                }
            }
        }
    }
}

}  // namespace
