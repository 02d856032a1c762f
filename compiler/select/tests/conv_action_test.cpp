// Conversion rules of the selector: the emitted sequences as text, run on
// the core model at every width edge, and the narrowings that only pass
// their kid's frame on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actions/action_support.h"
#include "actions/actions.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/tests/back_test_util.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"
#include "pcodell_access.h"
#include "reduce.h"

namespace {

using sel::AttribFrame;

constexpr uint16_t kNear = 0x20, kFar = 0x2A0, kFsr2 = 0x180;
constexpr uint8_t kJunkBank = 7;

class ConversionTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        sel::act::registerBuiltActions();
        sel::act::wireCompilerHooks();
        near_ = var("a", NEAR_RANGE);
        far_ = var("b");
        tmp_enter_main();
        node_ = pcodell_create(I_NOP, nullptr, nullptr, 7, "t.c");
    }
    void TearDown() override {
        tmp_exit_main();
        pcodellFreeTree(node_);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        BackTest::TearDown();
    }

    // Runs the pass-2 action of `rule` with `start` as the own frame (the
    // destination the parent handed down) and `leaf` as the kid's frame.
    AttribFrame run(int rule, AttribFrame start, AttribFrame leaf) {
        sel::s_attrib_stack[0] = start;
        sel::s_attrib_stack[1] = leaf;
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, rule, node_);
        AttribFrame out = sel::s_attrib_stack[0];
        if (kept_.insert(out.ilist).second) keep(out.ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }

    // A kid whose code is one marker, shown as <k0>.
    AttribFrame markedKid() {
        AttribFrame k{};
        k.ilist = objLabel(var(("K0_" + std::to_string(markers_++)).c_str()), 1, "t.c");
        return k;
    }
    static Lines code(const ocode* list) {
        Lines lines = text(list);
        for (std::string& l : lines)
            if (l.rfind("OC_LABEL: K0_", 0) == 0) l = "<k0>";
        return lines;
    }

    AttribFrame at(symbol* s, int32_t off) {
        AttribFrame f{};
        f.sym = s;
        f.offset = off;
        return f;
    }

    symbol* near_ = nullptr;
    symbol* far_ = nullptr;
    pcodell_t* node_ = nullptr;
    int markers_ = 0;
    std::set<const ocode*> kept_;
};

// The set-up of each hand-picked case; its code is the line of
// golden/conv_worked.txt keyed by the rule and the case's name.
struct GoldenCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    char dst;  // 'a' access byte, 'b' banked byte, 's' stack slot
    int32_t offset;
};

TEST_F(ConversionTest, WideningRulesEmitTheirSequences) {
    const GoldenCase cases[] = {
        // zero extension of a value the kid left in place
        {430, "-", 'a', 0},
        {431, "-", 'b', 2},
        {437, "-", 'b', 0},
        {438, "-", 'a', 0},
        {443, "-", 'b', 0},
        // sign extension of a byte in W
        {444, "-", 'a', 0},
        {445, "-", 'b', 0},
        {446, "offset=4", 's', 4},
        // the byte above a slot at offset 255 is slot 0 of the 8-bit literal
        {446, "offset=0xFF", 's', 0xFF},
        {454, "-", 'b', 1},
        // sign extension in place: the sign bit of the highest source byte
        {447, "-", 'a', 0},
        {452, "-", 'b', 0},
        {459, "-", 'a', 0},
        {462, "-", 'b', 0},
    };
    std::vector<GoldenRun> runs;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " " + c.name);
        AttribFrame dst = at(c.dst == 'a' ? near_ : c.dst == 'b' ? far_ : nullptr, c.offset);
        AttribFrame out = run(c.rule, dst, markedKid());
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // The destination stays the node's location.
        EXPECT_EQ(out.sym, dst.sym);
        EXPECT_EQ(out.offset, dst.offset);
    }
    GoldenFile("conv_worked").check(runs);
}

// A conversion without code would stop any unit that reaches it.
TEST_F(ConversionTest, EveryConversionRuleHasItsCode) {
    for (int missing : sel::missingActions<pcodell_t>())
        EXPECT_FALSE(missing % 10000 >= 381 && missing % 10000 <= 464) << "pass " << missing / 10000 << " of rule "
                                                                        << missing % 10000;
}

// Narrowing, the W byte with zero upper bytes, and the chain rules of this
// range: the kid's whole frame becomes the node's, its code included.
TEST_F(ConversionTest, PassThroughRulesKeepTheKidsFrame) {
    AttribFrame kid = markedKid();
    kid.sym = far_;
    kid.offset = 3;
    kid.size = 4;
    kid.icnst = 0x12345678;
    kid.gcnst.type = sel::RELOC_CONST;
    kid.gcnst.sym = near_;
    kid.gcnst.offset = 9;
    kid.true_lbl = near_;
    kid.branch_on_false = 1;
    for (int rule : {381, 382, 388, 390, 391, 395, 397, 405, 410, 420, 428, 429, 432, 435, 463, 464}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        AttribFrame out = run(rule, at(near_, 0), kid);
        EXPECT_EQ(out.sym, far_);
        EXPECT_EQ(out.offset, 3);
        EXPECT_EQ(out.size, 4);
        // A narrowed constant keeps its whole value; the consumer reads the low bytes.
        EXPECT_EQ(out.icnst, 0x12345678);
        EXPECT_EQ(out.gcnst.type, sel::RELOC_CONST);
        EXPECT_EQ(out.gcnst.sym, near_);
        EXPECT_EQ(out.gcnst.offset, 9);
        EXPECT_EQ(out.true_lbl, near_);
        EXPECT_EQ(out.branch_on_false, 1);
        EXPECT_EQ(out.ilist, kid.ilist);
    }
}

// Every widening rule run on the core model: the result must be what C's
// conversion gives, and no byte outside the result may change.
struct Widening {
    int rule;
    int from, to;
    bool sign, inW;
    char dst;
};

constexpr Widening kWidenings[] = {
    {430, 1, 2, false, false, 'a'}, {431, 1, 2, false, false, 'b'}, {433, 1, 3, false, false, 'a'},
    {434, 1, 3, false, false, 'b'}, {436, 1, 4, false, false, 'a'}, {437, 1, 4, false, false, 'b'},
    {438, 2, 3, false, false, 'a'}, {439, 2, 3, false, false, 'b'}, {440, 2, 4, false, false, 'a'},
    {441, 2, 4, false, false, 'b'}, {442, 3, 4, false, false, 'a'}, {443, 3, 4, false, false, 'b'},
    {444, 1, 2, true, true, 'a'},   {445, 1, 2, true, true, 'b'},   {446, 1, 2, true, true, 's'},
    {447, 1, 2, true, false, 'a'},  {448, 1, 2, true, false, 'b'},  {449, 1, 3, true, true, 'a'},
    {450, 1, 3, true, true, 'b'},   {451, 1, 3, true, false, 'a'},  {452, 1, 3, true, false, 'b'},
    {453, 1, 4, true, true, 'a'},   {454, 1, 4, true, true, 'b'},   {455, 1, 4, true, false, 'a'},
    {456, 1, 4, true, false, 'b'},  {457, 2, 3, true, false, 'a'},  {458, 2, 3, true, false, 'b'},
    {459, 2, 4, true, false, 'a'},  {460, 2, 4, true, false, 'b'},  {461, 3, 4, true, false, 'a'},
    {462, 3, 4, true, false, 'b'},
};

uint32_t mask(int bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << 8 * bytes) - 1; }

uint32_t widened(const Widening& w, uint32_t v) {
    v &= mask(w.from);
    const uint32_t sign = 1u << (8 * w.from - 1);
    if (w.sign && (v & sign)) v |= ~mask(w.from);
    return v & mask(w.to);
}

TEST_F(ConversionTest, WideningMatchesCAtEveryEdge) {
    Q8xSim sim;
    sim.place(near_, kNear);
    sim.place(far_, kFar);
    const uint32_t values[] = {0,      1,      0x7F,     0x80,     0xFF,     0x100,    0x17F,     0x180,
                               0x7FFF, 0x8000, 0x80FF,   0xFFFF,   0x7FFFFF, 0x800000, 0xFFFFFF,  0x7F80FF,
                               0x12345678, 0xFFFFFFFF};
    const int32_t slot = 5;
    for (const Widening& w : kWidenings) {
        for (uint32_t v : values) {
            SCOPED_TRACE("rule " + std::to_string(w.rule) + " value " + std::to_string(v));
            uint32_t base = w.dst == 'a' ? kNear : w.dst == 'b' ? kFar : kFsr2 + slot;
            // Junk in the result's upper bytes, guards around it.
            for (uint32_t i = 0; i < 8; ++i) sim.mem[base - 2 + i] = 0xA5;
            sim.set_fsr(2, kFsr2);
            sim.set_bsr(kJunkBank);
            if (w.inW)
                sim.set_w(static_cast<uint8_t>(v));
            else
                sim.put(base, w.from, v);
            AttribFrame dst = at(w.dst == 'a' ? near_ : w.dst == 'b' ? far_ : nullptr, w.dst == 's' ? slot : 0);
            AttribFrame out = run(w.rule, dst, AttribFrame{});
            Q8xSim::Result r = sim.run(out.ilist);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(sim.get(base, w.to), widened(w, v));
            EXPECT_EQ(sim.mem[base - 1], 0xA5);
            EXPECT_EQ(sim.mem[base + w.to], 0xA5);
        }
    }
}

// The cost the grammar gives each rule of the moves' and conversions' part.
std::map<int, int> grammarCosts() {
    std::map<int, int> costs;
    std::ifstream in(SELECT_GRAMMAR_DIR "/gen18-assign.grm");
    for (std::string line; std::getline(in, line);) {
        // "<number> <lhs>: <pattern> = <cost>"; other lines have no number
        // first or a computed cost.
        int number = 0, cost = 0;
        size_t eq = line.rfind(" = ");
        if (eq == std::string::npos || std::sscanf(line.c_str(), "%d", &number) != 1) continue;
        std::string tail = line.substr(eq + 3);
        while (!tail.empty() && tail.back() == ' ') tail.pop_back();
        if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos) continue;
        cost = std::stoi(tail);
        costs[number] = cost;
    }
    return costs;
}

// The labeler charges each widening rule the words its code takes (the
// bank selection and the pseudo branch one each): the code must agree, or
// the matcher picks forms by wrong prices.
TEST_F(ConversionTest, EmittedLengthMatchesTheRuleCost) {
    const std::map<int, int> costs = grammarCosts();
    for (const Widening& w : kWidenings) {
        ASSERT_TRUE(costs.count(w.rule)) << "rule " << w.rule << " not in the grammar";
        AttribFrame dst = at(w.dst == 'a' ? near_ : w.dst == 'b' ? far_ : nullptr, 0);
        AttribFrame out = run(w.rule, dst, AttribFrame{});
        EXPECT_EQ(static_cast<int>(text(out.ilist).size()), costs.at(w.rule)) << "rule " << w.rule;
    }
}

struct Statement {
    int from, to;
    bool sign;
    int32_t range;
};

// dst = (wider) src through the matcher and the reducer: the destinations
// the move and the conversion hand down, and the code that the cheapest
// rules leave, run on the core model.
TEST_F(ConversionTest, WideningAssignmentsComputeTheCValue) {
    const int movOp[] = {0, I_MOV8, I_MOV16, I_MOV24, I_MOV32};
    const int indNear[] = {0, I_IND8RAM8, I_IND16RAM8, I_IND24RAM8, I_IND32RAM8};
    const int indFar[] = {0, I_IND8RAM16, I_IND16RAM16, I_IND24RAM16, I_IND32RAM16};
    // conversion operator by [from][to], unsigned then signed
    auto convOp = [](int from, int to, bool sign) {
        if (from == 1 && to == 2) return sign ? I_C8TO16S : I_C8TO16U;
        if (from == 1 && to == 3) return sign ? I_C8TO24S : I_C8TO24U;
        if (from == 1 && to == 4) return sign ? I_C8TO32S : I_C8TO32U;
        if (from == 2 && to == 3) return sign ? I_C16TO24S : I_C16TO24U;
        if (from == 2 && to == 4) return sign ? I_C16TO32S : I_C16TO32U;
        return sign ? I_C24TO32S : I_C24TO32U;
    };
    const Statement statements[] = {
        {1, 2, true, NEAR_RANGE}, {1, 2, true, FAR_RANGE},  {1, 2, false, NEAR_RANGE}, {1, 2, false, FAR_RANGE},
        {1, 3, true, NEAR_RANGE}, {1, 4, true, FAR_RANGE},  {1, 4, false, NEAR_RANGE}, {2, 3, true, FAR_RANGE},
        {2, 4, true, NEAR_RANGE}, {2, 4, false, FAR_RANGE}, {3, 4, true, NEAR_RANGE},  {3, 4, false, FAR_RANGE},
    };
    const uint32_t values[] = {0, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFF, 0x800000, 0xFFFFFF};
    int n = 0;
    for (const Statement& st : statements) {
        const bool near = st.range == NEAR_RANGE;
        symbol* x = var(("x" + std::to_string(n)).c_str(), st.range);
        symbol* y = var(("y" + std::to_string(n++)).c_str(), st.range);
        const uint16_t xa = near ? 0x40 : 0x3C0, ya = near ? 0x50 : 0x3D0;
        const int id = near ? I_IDRAM8 : I_IDRAM16;
        pcodell_t* dst = pcodell_create(id, nullptr, nullptr, 7, "t.c");
        dst->data.expr.var.sym = x;
        pcodell_t* src = pcodell_create(id, nullptr, nullptr, 7, "t.c");
        src->data.expr.var.sym = y;
        const int* ind = near ? indNear : indFar;
        pcodell_t* tree = pcodell_create(
            movOp[st.to], pcodell_create(ind[st.to], dst, nullptr, 7, "t.c"),
            pcodell_create(convOp(st.from, st.to, st.sign), pcodell_create(ind[st.from], src, nullptr, 7, "t.c"),
                           nullptr, 7, "t.c"),
            7, "t.c");
        sel::selectStatement(tree);
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        pcodellFreeTree(tree);
        const Widening w{0, st.from, st.to, st.sign, false, 'a'};
        for (uint32_t v : values) {
            SCOPED_TRACE(std::to_string(st.from) + " to " + std::to_string(st.to) + (st.sign ? " signed" : " unsigned") +
                         (near ? " access" : " banked") + " value " + std::to_string(v));
            Q8xSim sim;
            sim.place(x, xa);
            sim.place(y, ya);
            sim.set_bsr(kJunkBank);
            sim.put(xa, 4, 0xA5A5A5A5);
            sim.put(xa + 4, 1, 0x5A);
            sim.put(ya, 4, v | (0xC3C3C3C3u & ~mask(st.from)));
            Q8xSim::Result r = sim.run(list);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(sim.get(xa, st.to), widened(w, v));
            EXPECT_EQ(sim.get(xa + st.to, 1), st.to == 4 ? 0x5Au : 0xA5u);
            EXPECT_EQ(sim.get(ya, st.from), v & mask(st.from));
        }
    }
}

}  // namespace
