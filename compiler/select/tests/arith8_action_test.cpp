// Byte add, and, or, xor, subtract, increment and decrement: the exact code
// of each rule over hand-set leaf frames (leaf code shown as markers <k0>,
// <k1>), the same actions run on the core model against C arithmetic at the
// byte's edge values, and whole statements through matcher and reducer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "kid_markers.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/genlayer.h"
#include "compiler/back/tests/seq_test_util.h"
#include "golden_file.h"
#include "pcodell_access.h"
#include "reduce.h"

namespace {

using sel::AttribFrame;
using Lines = std::vector<std::string>;

// Where a leaf's byte is: access RAM, banked RAM, a stack slot, behind FSR0
// or TBLPTR, in W, or an integer constant (icnst).
enum class At { Near, Far, Slot, Fsr0, Rom, W, Const };

struct Leaf {
    At at = At::W;
    int32_t value = 0;  // At::Const: the constant
};

Leaf near() { return {At::Near}; }
Leaf far() { return {At::Far}; }
Leaf slot() { return {At::Slot}; }
Leaf fsr0() { return {At::Fsr0}; }
Leaf rom() { return {At::Rom}; }
Leaf w() { return {At::W}; }
Leaf icnst(int32_t v) { return {At::Const, v}; }

constexpr int32_t kSlot = 5;  // frame offset of the stack operand

class Arith8ActionTest : public SeqTest {
protected:
    void SetUp() override {
        SeqTest::SetUp();
        sel::act::registerBuiltActions();
        sel::act::wireCompilerHooks();
        tmp_enter_main();
    }
    void TearDown() override {
        tmp_exit_main();
        for (pcodell_t* n : nodes_) pcodellFreeTree(n);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        SeqTest::TearDown();
    }

    AttribFrame frame(const Leaf& l) {
        AttribFrame f{};
        switch (l.at) {
            case At::Near: f.sym = near_[0]; break;
            case At::Far: f.sym = far_[0]; break;
            case At::Slot: f.offset = kSlot; break;
            case At::Const: f.icnst = l.value; break;
            default: break;
        }
        return f;
    }

    // The node a rule matched: operator with two constant kids carrying
    // `constant` (only the left one is ever read, by 0xFF - x).
    pcodell_t* node(int op, int32_t cop, uint8_t constant) {
        pcodell_t* l = pcodell_create(I_CNST8, nullptr, nullptr, 7, "t.c");
        pcodell_t* r = pcodell_create(I_CNST8, nullptr, nullptr, 7, "t.c");
        l->data.expr.cnst.value.value.int32 = constant;
        r->data.expr.cnst.value.value.int32 = constant;
        pcodell_t* p = pcodell_create(op, l, r, 7, "t.c");
        p->data.expr.cop = cop;
        nodes_.push_back(p);
        return p;
    }

    // Runs the pass-2 action of `rule`; with markers every leaf brings one
    // marker as its code, otherwise none.
    AttribFrame act(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, bool markers = true) {
        sel::s_attrib_stack[0] = AttribFrame{};
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame f = frame(leaves[i]);
            if (markers) f.ilist = objLabel(var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str()), 1, "t.c");
            sel::s_attrib_stack[1 + i] = f;
        }
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, rule, p);
        AttribFrame out = sel::s_attrib_stack[0];
        keep(out.ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }

    static Lines code(const ocode* list) {
        return showKidMarkers(text(list));
    }

    // Address of an operand place in the model.
    uint32_t address(At at) const {
        switch (at) {
            case At::Near: return 0x20;
            case At::Far: return 0x2A0;
            case At::Slot: return kFsr2 + kSlot;
            case At::Fsr0: return kFsr0;
            case At::Rom: return kTblptr;
            default: return Q8xSim::A_WREG;
        }
    }
    void setByte(At at, uint8_t v) {
        if (at == At::Rom)
            sim_->rom[address(at)] = v;
        else
            sim_->mem[address(at)] = v;
    }
    uint8_t byte(At at) const { return at == At::Rom ? sim_->rom[address(at)] : sim_->mem[address(at)]; }

    // Runs a list on a fresh machine state; false when the model stopped.
    bool runOn(const ocode* list) {
        reset_machine();
        Q8xSim::Result r = sim_->run(list);
        EXPECT_TRUE(r.ok) << r.error << "\n" << dump(list);
        return r.ok;
    }

    std::vector<pcodell_t*> nodes_;
    int markers_ = 0;
};

constexpr uint8_t kEdges[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xFE, 0xFF};

// Every rule of the byte arithmetic, increment and compound-assignment
// families has its code, so no unit stops at one of them.
TEST_F(Arith8ActionTest, EveryRuleOfTheFamiliesHasItsCode) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>()) {
        const int rule = m - 20000;
        if ((rule >= 465 && rule <= 593) || (rule >= 717 && rule <= 756) || (rule >= 2456 && rule <= 2582))
            missing.push_back(rule);
    }
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

// ---- Exact code ----

// The set-up of each hand-picked case; its code is the line of
// golden/arith8_worked.txt keyed by the rule and the case's name.
struct CodeCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    int32_t cop;
};

TEST_F(Arith8ActionTest, ByteOperationsEmitTheirSequences) {
    const CodeCase cases[] = {
        // With W: the other operand's code first, W's last.
        {467, "-", {w(), near()}, B_ADD},
        {468, "-", {near(), w()}, B_XOR},
        {469, "-", {w(), far()}, B_AND},
        {470, "-", {far(), w()}, B_OR},
        {471, "-", {w(), slot()}, B_ADD},
        {472, "-", {slot(), w()}, B_AND},
        {473, "-", {w(), icnst(0x1F3)}, B_AND},
        {474, "-", {icnst(-1), w()}, B_XOR},
        // x ^ 0xFF, x + 1, x + 0xFF with the result in W
        {503, "-", {near()}, B_XOR},
        {508, "-", {far()}, B_XOR},
        {514, "-", {rom()}, B_XOR},
        {530, "-", {near()}, B_ADD},
        {534, "-", {slot()}, B_ADD},
        {535, "-", {fsr0()}, B_ADD},
        {544, "-", {far()}, B_ADD},
        {549, "-", {rom()}, B_ADD},
        // Constants that leave the operand as it is: no code of their own.
        {479, "-", {near()}, B_AND},
        {493, "-", {far()}, B_OR},
        {524, "-", {fsr0()}, B_XOR},
        {562, "-", {rom()}, B_ADD},
        {593, "-", {rom()}, B_ADD},
        // Subtraction
        {563, "-", {w(), near()}, 0},
        {564, "-", {near(), w()}, 0},
        {565, "-", {w(), far()}, 0},
        {566, "-", {far(), w()}, 0},
        {567, "-", {w(), slot()}, 0},
        {568, "-", {slot(), w()}, 0},
        {569, "icnst(5)", {w(), icnst(5)}, 0},
        {569, "icnst(0)", {w(), icnst(0)}, 0},
        {569, "icnst(0x180)", {w(), icnst(0x180)}, 0},
        {572, "-", {far()}, 0},
        {575, "-", {rom()}, 0},
        {576, "-", {near()}, 0},
        {581, "-", {far()}, 0},
        {583, "-", {slot()}, 0},
        {587, "-", {rom()}, 0},
        // Increments and decrements
        {717, "-", {near()}, 0},
        {718, "-", {near()}, 0},
        {719, "-", {far()}, 0},
        {739, "-", {far()}, 0},
        {722, "-", {slot()}, 0},
        {732, "-", {slot()}, 0},
        {724, "-", {fsr0()}, 0},
        {754, "-", {fsr0()}, 0},
        {725, "-", {rom()}, 0},
        {736, "-", {rom()}, 0},
        {756, "-", {rom()}, 0},
        {750, "-", {far()}, 0},
    };
    std::vector<GoldenRun> runs;
    for (const CodeCase& c : cases)
        runs.push_back({c.rule, c.name, code(act(c.rule, node(I_cop8, c.cop, 0xFF), c.leaves).ilist)});
    GoldenFile("arith8_worked").check(runs);
}

// What a rule leaves for its consumer besides code.
TEST_F(Arith8ActionTest, ResultsNameTheirPlace) {
    struct Case {
        int rule;
        Leaf leaf;
        bool hasLoc;  // the own frame names the operand's symbol
        bool hasOffset;
    };
    const Case cases[] = {
        {477, near(), true, true},  {482, far(), true, true},   {484, slot(), false, true},
        {491, w(), true, true},     {519, far(), true, true},   {557, slot(), false, true},
        {589, near(), true, true},  {591, slot(), false, true}, {738, near(), true, true},
        {740, far(), true, true},   {742, slot(), false, true}, {748, near(), true, true},
        {752, slot(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame in = frame(c.leaf);
        in.offset += 2;
        sel::s_attrib_stack[0] = AttribFrame{};
        sel::s_attrib_stack[1] = in;
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, c.rule, node(I_cop8, B_ADD, 0));
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        const AttribFrame& out = sel::s_attrib_stack[0];
        if (c.hasLoc) {
            EXPECT_EQ(out.sym, in.sym);
        }
        if (c.hasOffset) {
            EXPECT_EQ(out.offset, in.offset);
        }
    }
    // x & 0 and x | 0xFF are known constants.
    EXPECT_EQ(act(475, node(I_cop8, B_AND, 0), {near()}).icnst, 0);
    EXPECT_EQ(act(490, node(I_cop8, B_OR, 0xFF), {near()}).icnst, 0xFF);
    // A test of a value that set Z is the value's frame itself.
    AttribFrame flag = act(466, node(I_TST8, 0, 0), {far()});
    EXPECT_EQ(code(flag.ilist), (Lines{"<k0>"}));
    EXPECT_EQ(flag.sym, far_[0]);
}

TEST_F(Arith8ActionTest, ComplementSubtractionRefusesOtherConstants) {
    EXPECT_DEATH(act(577, node(I_SUB8, 0, 0xFE), {near()}), "Internal compiler error");
    EXPECT_EQ(code(act(577, node(I_SUB8, 0, 0xFF), {near()}).ilist),
              (Lines{"<k0>", "incf near0, 0, 0", "negf WREG, 0"}));
}

// ---- On the core model ----

// The operand places of the constant forms, in rule order: s8ram8,
// v8ram8, v8ram16, v8stk_i, rv8fsr0, rv8tblptr.
constexpr At kSixPlaces[] = {At::Near, At::Near, At::Far, At::Slot, At::Fsr0, At::Rom};

// Every rule that leaves a byte in W: the result and Z agree with C for
// every pair of edge values, and the operand itself is untouched.
TEST_F(Arith8ActionTest, ResultsInWMatchCArithmetic) {
    struct Case {
        int rule;
        At place;   // the memory operand
        int wLeaf;  // -1: no W operand
        uint8_t (*fn)(uint8_t x, uint8_t w, int cop);
        bool allCops;
    };
    auto cop = [](uint8_t x, uint8_t wv, int c) { return static_cast<uint8_t>(apply(c, wv, x)); };
    auto wMinusX = [](uint8_t x, uint8_t wv, int) { return static_cast<uint8_t>(wv - x); };
    auto xMinusW = [](uint8_t x, uint8_t wv, int) { return static_cast<uint8_t>(x - wv); };
    auto comp = [](uint8_t x, uint8_t, int) { return static_cast<uint8_t>(x ^ 0xFF); };
    auto plus1 = [](uint8_t x, uint8_t, int) { return static_cast<uint8_t>(x + 1); };
    auto minus1 = [](uint8_t x, uint8_t, int) { return static_cast<uint8_t>(x - 1); };
    auto ffMinus = [](uint8_t x, uint8_t, int) { return static_cast<uint8_t>(0xFF - x); };
    std::vector<Case> cases = {
        {467, At::Near, 0, +cop, true},     {468, At::Near, 1, +cop, true},
        {469, At::Far, 0, +cop, true},      {470, At::Far, 1, +cop, true},
        {471, At::Slot, 0, +cop, true},     {472, At::Slot, 1, +cop, true},
        {563, At::Near, 0, +wMinusX, false}, {564, At::Near, 1, +xMinusW, false},
        {565, At::Far, 0, +wMinusX, false},  {566, At::Far, 1, +xMinusW, false},
        {567, At::Slot, 0, +wMinusX, false}, {568, At::Slot, 1, +xMinusW, false},
    };
    for (int i = 0; i < 6; ++i) {
        for (int side = 0; side < 2; ++side) {
            cases.push_back({503 + 2 * i + side, kSixPlaces[i], -1, +comp, false});
            cases.push_back({527 + 2 * i + side, kSixPlaces[i], -1, +plus1, false});
            cases.push_back({539 + 2 * i + side, kSixPlaces[i], -1, +minus1, false});
        }
        cases.push_back({570 + i, kSixPlaces[i], -1, +minus1, false});
        cases.push_back({576 + 2 * i, kSixPlaces[i], -1, +plus1, false});
        cases.push_back({577 + 2 * i, kSixPlaces[i], -1, +ffMinus, false});
    }
    for (const Case& c : cases) {
        for (int op = 0; op < (c.allCops ? 4 : 1); ++op) {
            std::vector<Leaf> leaves;
            if (c.wLeaf < 0)
                leaves = {Leaf{c.place}};
            else if (c.wLeaf == 0)
                leaves = {w(), Leaf{c.place}};
            else
                leaves = {Leaf{c.place}, w()};
            AttribFrame out = act(c.rule, node(I_cop8, op, 0xFF), leaves, false);
            for (uint8_t x : kEdges) {
                for (uint8_t wv : kEdges) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " op " + std::to_string(op) + " x " +
                                 std::to_string(x) + " w " + std::to_string(wv));
                    setByte(c.place, x);
                    sim_->set_w(wv);
                    // A stale carry must not leak into a subtraction.
                    sim_->set_flag(Q8xSim::C, false);
                    if (!runOn(out.ilist)) return;
                    const uint8_t want = c.fn(x, wv, op);
                    EXPECT_EQ(sim_->w(), want);
                    EXPECT_EQ(sim_->flag(Q8xSim::Z), want == 0);
                    EXPECT_EQ(byte(c.place), x);
                    EXPECT_EQ(sim_->tblptr(), kTblptr);
                    EXPECT_EQ(sim_->fsr(0), kFsr0);
                }
            }
        }
    }
}

TEST_F(Arith8ActionTest, ConstantOperandsWithWMatchCArithmetic) {
    for (int32_t k : {0, 1, 5, 0x7F, 0x80, 0xFF, -1, 0x1FE}) {
        for (int op = 0; op < 4; ++op) {
            AttribFrame right = act(473, node(I_cop8, op, 0), {w(), icnst(k)}, false);
            AttribFrame left = act(474, node(I_cop8, op, 0), {icnst(k), w()}, false);
            AttribFrame minus = act(569, node(I_SUB8, 0, 0), {w(), icnst(k)}, false);
            for (uint8_t wv : kEdges) {
                SCOPED_TRACE("k " + std::to_string(k) + " op " + std::to_string(op) + " w " + std::to_string(wv));
                const uint8_t want = static_cast<uint8_t>(apply(op, wv, static_cast<uint32_t>(k)));
                for (const AttribFrame* f : {&right, &left}) {
                    sim_->set_w(wv);
                    if (!runOn(f->ilist)) return;
                    EXPECT_EQ(sim_->w(), want);
                    EXPECT_EQ(sim_->flag(Q8xSim::Z), want == 0);
                }
                sim_->set_w(wv);
                if (!runOn(minus.ilist)) return;
                EXPECT_EQ(sim_->w(), static_cast<uint8_t>(wv - k));
                EXPECT_EQ(sim_->flag(Q8xSim::Z), static_cast<uint8_t>(wv - k) == 0);
            }
        }
    }
}

// Increments and decrements: the byte changes in place (program memory
// too), W holds the old byte where the old value is used, Z tells whether
// the byte became zero, and FSR0 and TBLPTR stay on the byte.
TEST_F(Arith8ActionTest, StepsUpdateTheByteInPlace) {
    constexpr At kPlaces[] = {At::Near, At::Far, At::Slot, At::Fsr0, At::Rom};
    struct Group {
        int first;  // two rules per place
        int delta;
        bool oldInW;
    };
    const Group groups[] = {{717, 1, true}, {727, -1, true}, {737, 1, false}, {747, -1, false}};
    for (const Group& g : groups) {
        for (int i = 0; i < 5; ++i) {
            for (int r = g.first + 2 * i; r <= g.first + 2 * i + 1; ++r) {
                AttribFrame out = act(r, node(I_PSTINC8RAM, 0, 0), {Leaf{kPlaces[i]}}, false);
                for (uint8_t x : kEdges) {
                    SCOPED_TRACE("rule " + std::to_string(r) + " x " + std::to_string(x));
                    setByte(kPlaces[i], x);
                    sim_->set_w(0x5A);
                    if (!runOn(out.ilist)) return;
                    const uint8_t now = static_cast<uint8_t>(x + g.delta);
                    EXPECT_EQ(byte(kPlaces[i]), now);
                    EXPECT_EQ(sim_->flag(Q8xSim::Z), now == 0);
                    const bool usesOld = g.oldInW && r % 2 == 0;
                    EXPECT_EQ(sim_->w(), usesOld ? x : 0x5A);
                    EXPECT_EQ(sim_->tblptr(), kTblptr);
                    EXPECT_EQ(sim_->fsr(0), kFsr0);
                }
            }
        }
    }
}

// ---- Whole statements ----

class Arith8StatementTest : public Arith8ActionTest {
protected:

    // The byte variable number r of the range, as an object in place.
    pcodell_t* object(bool isFar, int r) {
        pcodell_t* id = pcodell_create(isFar ? I_IDRAM16 : I_IDRAM8, nullptr, nullptr, 3, "t.c");
        id->data.expr.var.sym = isFar ? far_[r] : near_[r];
        return pcodell_create(isFar ? I_IND8RAM16 : I_IND8RAM8, id, nullptr, 3, "t.c");
    }
    pcodell_t* constant(uint8_t v) {
        pcodell_t* k = pcodell_create(I_CNST8, nullptr, nullptr, 3, "t.c");
        k->data.expr.cnst.value.type = CNST_U8;
        k->data.expr.cnst.value.value.int32 = v;
        return k;
    }
    pcodell_t* binary(int op, int32_t cop, pcodell_t* l, pcodell_t* r) {
        pcodell_t* n = pcodell_create(op, l, r, 3, "t.c");
        n->data.expr.cop = cop;
        return n;
    }
    ocode* select(pcodell_t* tree) {
        nodes_.push_back(tree);
        sel::selectStatement(tree);
        return keep(sel::s_attrib_stack[0].ilist);
    }
    uint8_t varByte(bool isFar, int r) const { return sim_->mem[(isFar ? 0x2A0u : 0x20u) + 8u * r]; }
    void setVar(bool isFar, int r, uint8_t v) { sim_->mem[(isFar ? 0x2A0u : 0x20u) + 8u * r] = v; }
};

// g = h OP k for every operator, with the variables in access or banked
// RAM and the second operand a variable or a constant.
TEST_F(Arith8StatementTest, AssignmentOfAnOperationComputesIt) {
    struct Op {
        int op;
        int32_t cop;
        uint8_t (*fn)(uint8_t, uint8_t);
    };
    const Op ops[] = {
        {I_cop8, B_ADD, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); }},
        {I_cop8, B_AND, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); }},
        {I_cop8, B_OR, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); }},
        {I_cop8, B_XOR, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); }},
        {I_SUB8, 0, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a - b); }},
    };
    for (bool isFar : {false, true}) {
        for (const Op& o : ops) {
            for (int form = 0; form < 3; ++form) {  // h OP k, h OP constant, constant OP h
                for (uint8_t kv : {0x00, 0x01, 0x80, 0xFF, 0x05}) {
                    pcodell_t* rhs = form == 0   ? binary(o.op, o.cop, object(isFar, 1), object(isFar, 2))
                                     : form == 1 ? binary(o.op, o.cop, object(isFar, 1), constant(kv))
                                                 : binary(o.op, o.cop, constant(kv), object(isFar, 1));
                    ocode* code = select(pcodell_create(I_MOV8, object(isFar, 0), rhs, 3, "t.c"));
                    for (uint8_t hv : kEdges) {
                        SCOPED_TRACE(std::string(isFar ? "banked" : "access") + " op " + std::to_string(o.op) +
                                     " cop " + std::to_string(o.cop) + " form " + std::to_string(form) + " h " +
                                     std::to_string(hv) + " k " + std::to_string(kv) + "\n" + dump(code));
                        setVar(isFar, 0, 0x33);
                        setVar(isFar, 1, hv);
                        setVar(isFar, 2, kv);
                        if (!runOn(code)) return;
                        const uint8_t want = form == 2 ? o.fn(kv, hv) : o.fn(hv, kv);
                        EXPECT_EQ(varByte(isFar, 0), want);
                        EXPECT_EQ(varByte(isFar, 1), hv);
                    }
                    if (form == 0) break;  // the constant does not matter
                }
            }
        }
    }
}

// g++, --g and y = g-- as statements on access and banked bytes.
TEST_F(Arith8StatementTest, IncrementsAndDecrementsAsStatements) {
    for (bool isFar : {false, true}) {
        for (int op : {I_PSTINC8RAM, I_PREINC8RAM, I_PSTDEC8RAM, I_PREDEC8RAM}) {
            const int delta = op == I_PSTINC8RAM || op == I_PREINC8RAM ? 1 : -1;
            const bool post = op == I_PSTINC8RAM || op == I_PSTDEC8RAM;
            ocode* alone = select(pcodell_create(op, object(isFar, 1), nullptr, 3, "t.c"));
            ocode* used = select(pcodell_create(I_MOV8, object(isFar, 0), pcodell_create(op, object(isFar, 1), nullptr, 3, "t.c"), 3, "t.c"));
            for (uint8_t gv : kEdges) {
                SCOPED_TRACE(std::string(isFar ? "banked" : "access") + " op " + std::to_string(op) + " g " +
                             std::to_string(gv));
                const uint8_t after = static_cast<uint8_t>(gv + delta);
                setVar(isFar, 1, gv);
                if (!runOn(alone)) return;
                EXPECT_EQ(varByte(isFar, 1), after) << dump(alone);
                setVar(isFar, 0, 0x33);
                setVar(isFar, 1, gv);
                if (!runOn(used)) return;
                EXPECT_EQ(varByte(isFar, 1), after) << dump(used);
                EXPECT_EQ(varByte(isFar, 0), post ? gv : after) << dump(used);
            }
        }
    }
}


// g op= h and g op= constant as statements: every operator, access and
// banked bytes, the constants with a one-instruction form and some without.
TEST_F(Arith8StatementTest, CompoundAssignmentsAsStatements) {
    const uint8_t constants[] = {0x00, 0x01, 0x03, 0x10, 0x7F, 0xEF, 0xFE, 0xFF};
    for (bool isFar : {false, true}) {
        for (int cop = -1; cop < 4; ++cop) {
            const int op = cop < 0 ? I_SUB8A : I_cop8A;
            const int32_t kind = cop < 0 ? 0 : cop;
            auto fn = [&](uint8_t a, uint8_t b) {
                return static_cast<uint8_t>(cop < 0 ? a - b : apply(cop, a, b));
            };
            // with a variable
            ocode* withVar = select(binary(op, kind, object(isFar, 0), object(isFar, 1)));
            for (uint8_t gv : kEdges) {
                for (uint8_t hv : kEdges) {
                    SCOPED_TRACE(std::string(isFar ? "banked" : "access") + " cop " + std::to_string(cop) + " g " +
                                 std::to_string(gv) + " h " + std::to_string(hv) + "\n" + dump(withVar));
                    setVar(isFar, 0, gv);
                    setVar(isFar, 1, hv);
                    if (!runOn(withVar)) return;
                    EXPECT_EQ(varByte(isFar, 0), fn(gv, hv));
                    EXPECT_EQ(varByte(isFar, 1), hv);
                }
            }
            for (uint8_t k : constants) {
                ocode* withConst = select(binary(op, kind, object(isFar, 0), constant(k)));
                for (uint8_t gv : kEdges) {
                    SCOPED_TRACE(std::string(isFar ? "banked" : "access") + " cop " + std::to_string(cop) + " g " +
                                 std::to_string(gv) + " k " + std::to_string(k) + "\n" + dump(withConst));
                    setVar(isFar, 0, gv);
                    if (!runOn(withConst)) return;
                    EXPECT_EQ(varByte(isFar, 0), fn(gv, k));
                }
            }
        }
    }
}

// ---- Compound assignments ----

// The set-up of each hand-picked case; its code is the line of
// golden/arith8_compound_worked.txt keyed by the rule and the case's name.
struct CompoundCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    int32_t cop;
    uint8_t constant;
};

TEST_F(Arith8ActionTest, CompoundAssignmentsEmitTheirSequences) {
    const CompoundCase cases[] = {
        {2456, "-", {near(), w()}, B_ADD, 0},
        {2457, "-", {far(), w()}, B_OR, 0},
        {2458, "-", {far(), w()}, B_XOR, 0},
        {2555, "-", {far(), w()}, 0, 0},
        {2461, "-", {slot(), w()}, B_AND, 0},
        // Through a pointer: the operand's code first, the pointer's last.
        {2462, "-", {fsr0(), near()}, B_ADD, 0},
        {2463, "-", {fsr0(), far()}, B_AND, 0},
        {2559, "-", {fsr0(), slot()}, 0, 0},
        {2469, "-", {rom(), near()}, B_XOR, 0},
        {2553, "-", {near(), w()}, 0, 0},
        // One instruction for a special constant.
        {2472, "-", {near()}, B_OR, 0x80},
        {2496, "-", {far()}, B_AND, 0xFE},
        {2507, "-", {slot()}, B_XOR, 0x10},
        {2573, "-", {slot()}, 0, 0xFF},
        {2577, "-", {fsr0()}, 0, 0x01},
        {2494, "-", {far()}, B_XOR, 0xFF},
        {2532, "-", {fsr0()}, B_AND, 0},
        // Constants that change nothing: not even a BANKSEL.
        {2489, "-", {far()}, B_OR, 0},
        {2492, "-", {far()}, B_ADD, 0},
        {2499, "-", {far()}, B_AND, 0xFF},
        {2572, "-", {far()}, 0, 0},
        // Program memory: read, change, write back; no read when the new
        // byte does not depend on the old one.
        {2540, "-", {rom()}, B_OR, 0xFF},
        {2550, "-", {rom()}, B_AND, 0},
        {2543, "-", {rom()}, B_ADD, 1},
        {2549, "-", {rom()}, B_AND, 0xBF},
        {2548, "-", {rom()}, B_XOR, 0},
        {2537, "-", {rom()}, B_XOR, 0},
        {2582, "-", {rom()}, 0, 0},
        {2581, "-", {rom()}, 0, 0},
        // Stack masks, lowest bit first.
        {2459, "-", {slot()}, B_AND, 0x5A},
        {2460, "constant=0", {slot()}, B_OR, 0},
        {2460, "constant=0x81", {slot()}, B_OR, 0x81},
    };
    std::vector<GoldenRun> runs;
    for (const CompoundCase& c : cases)
        runs.push_back({c.rule, c.name, code(act(c.rule, node(I_cop8A, c.cop, c.constant), c.leaves).ilist)});
    GoldenFile("arith8_compound_worked").check(runs);
}

TEST_F(Arith8ActionTest, BitFieldUpdateSequence) {
    // An unsigned field of 3 bits at bit 2 behind FSR0, += a byte in access RAM.
    AttribFrame field{};
    field.bit_offset = 2;
    field.bit_size = 3;
    sel::s_attrib_stack[0] = AttribFrame{};
    sel::s_attrib_stack[1] = field;
    sel::s_attrib_stack[2] = frame(near());
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    pcodell_t* p = node(I_cop8A, B_ADD, 0);
    sel::runAction<pcodell_t>(2, 2465, p);
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
    EXPECT_EQ(code(keep(sel::s_attrib_stack[0].ilist)),
              (Lines{"movf INDF0, 0, 0", "andlw 28", "rrncf WREG, 1, 0", "rrncf WREG, 1, 0", "addwf near0, 0, 0",
                     "movwf PRODL, 0", "movf PRODL, 0, 0", "andlw 7", "movwf PRODL, 0", "movwf PRODH, 0",
                     "rlncf PRODL, 1, 0", "rlncf PRODL, 1, 0", "movlw 227", "andwf INDF0, 0, 0",
                     "iorwf PRODL, 0, 0", "movwf INDF0, 0", "movf PRODH, 0, 0"}));
}

TEST_F(Arith8ActionTest, CompoundRulesRefuseConstantsTheyDoNotServe) {
    struct Case {
        int rule;
        int32_t cop;
        uint8_t constant;
    };
    const Case cases[] = {
        {2472, B_OR, 0x03},   // not one bit
        {2472, B_XOR, 0x80},  // wrong operator
        {2482, B_AND, 0xFC},  // two zero bits
        {2476, B_ADD, 2},     {2569, 0, 1}, {2517, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        EXPECT_DEATH(act(c.rule, node(I_cop8A, c.cop, c.constant), {far()}), "Internal compiler error");
    }
    // A field frame that does not fit in a byte.
    AttribFrame field{};
    field.bit_size = 0;
    sel::s_attrib_stack[1] = field;
    sel::s_attrib_stack[2] = frame(near());
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    EXPECT_DEATH(sel::runAction<pcodell_t>(2, 2465, node(I_cop8A, B_ADD, 0)), "Internal compiler error");
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
}

// Every compound rule with an operand in W or memory, on the model: the
// object ends as C computes it, the operand stays.
TEST_F(Arith8ActionTest, CompoundWithOperandMatchesCArithmetic) {
    struct Case {
        int rule;
        At object, operand;
        bool sub;
    };
    const Case cases[] = {
        {2456, At::Near, At::W, false},    {2457, At::Far, At::W, false},     {2458, At::Far, At::W, false},
        {2461, At::Slot, At::W, false},    {2462, At::Fsr0, At::Near, false}, {2463, At::Fsr0, At::Far, false},
        {2464, At::Fsr0, At::Slot, false}, {2469, At::Rom, At::Near, false},  {2470, At::Rom, At::Far, false},
        {2471, At::Rom, At::Slot, false},  {2553, At::Near, At::W, true},     {2554, At::Far, At::W, true},
        {2555, At::Far, At::W, true},      {2556, At::Slot, At::W, true},     {2557, At::Fsr0, At::Near, true},
        {2558, At::Fsr0, At::Far, true},   {2559, At::Fsr0, At::Slot, true},  {2564, At::Rom, At::Near, true},
        {2565, At::Rom, At::Far, true},    {2566, At::Rom, At::Slot, true},
    };
    for (const Case& c : cases) {
        for (int op = 0; op < (c.sub ? 1 : 4); ++op) {
            AttribFrame out =
                act(c.rule, node(c.sub ? I_SUB8A : I_cop8A, op, 0), {Leaf{c.object}, Leaf{c.operand}}, false);
            for (uint8_t x : kEdges) {
                for (uint8_t v : kEdges) {
                    SCOPED_TRACE("rule " + std::to_string(c.rule) + " op " + std::to_string(op) + " x " +
                                 std::to_string(x) + " v " + std::to_string(v));
                    setByte(c.object, x);
                    if (c.operand == At::W)
                        sim_->set_w(v);
                    else
                        setByte(c.operand, v);
                    if (!runOn(out.ilist)) return;
                    const uint8_t want = static_cast<uint8_t>(c.sub ? x - v : apply(op, x, v));
                    EXPECT_EQ(byte(c.object), want);
                    if (c.operand != At::W) {
                        EXPECT_EQ(byte(c.operand), v);
                    }
                    // W keeps the operand, except where it is to hold the result.
                    if (c.rule == 2458 || c.rule == 2555) {
                        EXPECT_EQ(sim_->w(), want);
                        EXPECT_EQ(sim_->flag(Q8xSim::Z), want == 0);
                    } else {
                        EXPECT_EQ(sim_->w(), v);
                    }
                    EXPECT_EQ(sim_->tblptr(), kTblptr);
                    EXPECT_EQ(sim_->fsr(0), kFsr0);
                }
            }
        }
    }
}


// The constant forms on the model: every object place, every constant a
// rule serves, the object's edge values.
TEST_F(Arith8ActionTest, CompoundWithConstantMatchesCArithmetic) {
    const std::vector<uint8_t> oneBits = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const std::vector<uint8_t> oneZeroBits = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
    using Rules = std::vector<std::pair<int, At>>;
    auto five = [&](int a, int b, int c, int d, int e, Rules more = {}) {
        Rules r = {{a, At::Near}, {b, At::Far}, {c, At::Slot}, {d, At::Fsr0}, {e, At::Rom}};
        r.insert(r.end(), more.begin(), more.end());
        return r;
    };
    struct Row {
        int32_t cop;  // -1: subtraction
        std::vector<uint8_t> constants;
        Rules rules;
    };
    const Row rows[] = {
        {B_OR, oneBits, five(2472, 2486, 2500, 2521, 2539)},
        {B_OR, {0xFF}, five(2473, 2487, 2501, 2522, 2540)},
        {B_OR, {0xFF}, five(2474, 2488, 2502, 2523, 2541)},
        {B_OR, {0}, five(2475, 2489, 2503, 2524, 2542, {{2535, At::Rom}})},
        {B_ADD, {1}, five(2476, 2490, 2504, 2525, 2543)},
        {B_ADD, {0xFF}, five(2477, 2491, 2505, 2526, 2544)},
        {B_ADD, {0}, five(2478, 2492, 2506, 2527, 2545, {{2536, At::Rom}})},
        {B_XOR, oneBits, five(2479, 2493, 2507, 2528, 2546)},
        {B_XOR, {0xFF}, five(2480, 2494, 2508, 2529, 2547)},
        {B_XOR, {0}, five(2481, 2495, 2509, 2530, 2548, {{2537, At::Rom}})},
        {B_AND, oneZeroBits, five(2482, 2496, 2510, 2531, 2549)},
        {B_AND, {0}, five(2483, 2497, 2511, 2532, 2550)},
        {B_AND, {0}, five(2484, 2498, 2519, 2533, 2551)},
        {B_AND, {0xFF}, five(2485, 2499, 2520, 2534, 2552, {{2538, At::Rom}})},
        {-1, {0xFF}, five(2567, 2570, 2573, 2576, 2579)},
        {-1, {1}, five(2568, 2571, 2574, 2577, 2580)},
        {-1, {0}, five(2569, 2572, 2575, 2578, 2582, {{2581, At::Rom}})},
        // Stack masks take any constant.
        {B_AND, {0x00, 0x5A, 0xA5, 0xFF}, {{2459, At::Slot}}},
        {B_OR, {0x00, 0x5A, 0xA5, 0xFF}, {{2460, At::Slot}}},
    };
    // Rules that report the result as a known constant, and the program-
    // memory rules that hand on the pointer without reading the byte.
    const std::vector<int> known = {2474, 2488, 2502, 2523, 2541, 2484, 2498, 2519, 2533, 2551};
    const std::vector<int> pointerOnly = {2535, 2536, 2537, 2538, 2581};
    auto in = [](const std::vector<int>& v, int r) { return std::find(v.begin(), v.end(), r) != v.end(); };
    for (const Row& row : rows) {
        for (const auto& [rule, at] : row.rules) {
            for (uint8_t k : row.constants) {
                const int op = row.cop < 0 ? I_SUB8A : I_cop8A;
                AttribFrame out = act(rule, node(op, row.cop < 0 ? 0 : row.cop, k), {Leaf{at}}, false);
                for (uint8_t x : kEdges) {
                    SCOPED_TRACE("rule " + std::to_string(rule) + " k " + std::to_string(k) + " x " +
                                 std::to_string(x));
                    setByte(at, x);
                    sim_->mem[Q8xSim::A_TABLAT] = 0x3C;
                    if (!runOn(out.ilist)) return;
                    const uint8_t want = static_cast<uint8_t>(row.cop < 0 ? x - k : apply(row.cop, x, k));
                    EXPECT_EQ(byte(at), want);
                    // A result in TABLAT holds the new byte.
                    if (at == At::Rom && !in(pointerOnly, rule)) {
                        EXPECT_EQ(sim_->mem[Q8xSim::A_TABLAT], want);
                    }
                    if (in(known, rule)) {
                        EXPECT_EQ(out.icnst, want);
                    }
                    EXPECT_EQ(sim_->tblptr(), kTblptr);
                }
            }
        }
    }
}

// Bit-fields behind FSR0 or TBLPTR, every width and position, signed and
// unsigned: the field gets (field op v) cut to its width, the other bits of
// the byte stay, and W holds the new field value, sign-extended when the
// field is signed.
TEST_F(Arith8ActionTest, BitFieldCompoundMatchesCArithmetic) {
    struct Case {
        int rule;
        At object, operand;
        bool sub;
    };
    const Case cases[] = {
        {2465, At::Fsr0, At::Near, false}, {2466, At::Fsr0, At::Far, false}, {2467, At::Rom, At::Near, false},
        {2468, At::Rom, At::Far, false},   {2560, At::Fsr0, At::Near, true}, {2561, At::Fsr0, At::Far, true},
        {2562, At::Rom, At::Near, true},   {2563, At::Rom, At::Far, true},
    };
    const uint8_t bytes[] = {0x00, 0xFF, 0xA5, 0x5A};
    for (const Case& c : cases) {
        for (int op = 0; op < (c.sub ? 1 : 4); ++op) {
            for (int width = 1; width <= 8; ++width) {
                for (int at = 0; at + width <= 8; ++at) {
                    for (int isSigned = 0; isSigned < 2; ++isSigned) {
                        sel::s_attrib_stack[0] = AttribFrame{};
                        AttribFrame field{};
                        field.bit_offset = at;
                        field.bit_size = width;
                        field.bit_signed = isSigned;
                        sel::s_attrib_stack[1] = field;
                        sel::s_attrib_stack[2] = frame(Leaf{c.operand});
                        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
                        sel::runAction<pcodell_t>(2, c.rule, node(c.sub ? I_SUB8A : I_cop8A, op, 0));
                        sel::s_attrib_stack_tos = sel::s_attrib_stack;
                        const ocode* list = keep(sel::s_attrib_stack[0].ilist);
                        const uint8_t m = static_cast<uint8_t>((1u << width) - 1);
                        for (uint8_t b : bytes) {
                            for (uint8_t v : kEdges) {
                                SCOPED_TRACE("rule " + std::to_string(c.rule) + " op " + std::to_string(op) +
                                             " width " + std::to_string(width) + " at " + std::to_string(at) +
                                             (isSigned ? " signed" : "") + " byte " + std::to_string(b) + " v " +
                                             std::to_string(v));
                                setByte(c.object, b);
                                setByte(c.operand, v);
                                if (!runOn(list)) return;
                                uint8_t f = static_cast<uint8_t>(b >> at & m);
                                if (isSigned && (f >> (width - 1) & 1)) f |= static_cast<uint8_t>(~m);
                                const uint8_t now = static_cast<uint8_t>((c.sub ? f - v : apply(op, f, v)) & m);
                                const uint8_t keepMask = static_cast<uint8_t>(~(m << at));
                                EXPECT_EQ(byte(c.object), static_cast<uint8_t>((b & keepMask) | now << at));
                                uint8_t wv = now;
                                if (isSigned && (now >> (width - 1) & 1)) wv |= static_cast<uint8_t>(~m);
                                EXPECT_EQ(sim_->w(), wv);
                                EXPECT_EQ(sim_->tblptr(), kTblptr);
                                EXPECT_EQ(sim_->fsr(0), kFsr0);
                            }
                        }
                    }
                }
            }
        }
    }
}

// One-bit fields: the bit becomes (bit op c) & 1, the others stay.
TEST_F(Arith8ActionTest, OneBitFieldsMatchCArithmetic) {
    struct Case {
        int rule;
        At object;
        bool sub;
    };
    const Case cases[] = {{2512, At::Slot, false}, {2513, At::Far, false}, {2514, At::Far, false},
                          {2515, At::Near, false}, {2516, At::Near, false}, {2517, At::Far, true},
                          {2518, At::Slot, true}};
    for (const Case& c : cases) {
        for (int op = 0; op < (c.sub ? 1 : 4); ++op) {
            for (uint8_t k : {0, 1, 2, 3, 0xFF}) {
                if (c.sub && (k & 1) == 0) continue;
                for (int bit : {0, 3, 7}) {
                    sel::s_attrib_stack[0] = AttribFrame{};
                    AttribFrame field = frame(Leaf{c.object});
                    field.bit_offset = bit;
                    field.bit_size = 1;
                    sel::s_attrib_stack[1] = field;
                    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
                    sel::runAction<pcodell_t>(2, c.rule, node(c.sub ? I_SUB8A : I_cop8A, op, k));
                    sel::s_attrib_stack_tos = sel::s_attrib_stack;
                    const ocode* list = keep(sel::s_attrib_stack[0].ilist);
                    for (uint8_t b : {0x00, 0xFF, 0x5A}) {
                        SCOPED_TRACE("rule " + std::to_string(c.rule) + " op " + std::to_string(op) + " k " +
                                     std::to_string(k) + " bit " + std::to_string(bit) + " byte " +
                                     std::to_string(b));
                        setByte(c.object, b);
                        if (!runOn(list)) return;
                        const int old = b >> bit & 1;
                        const int now = (c.sub ? old - k : static_cast<int>(apply(op, old, k))) & 1;
                        EXPECT_EQ(byte(c.object), static_cast<uint8_t>((b & ~(1 << bit)) | now << bit));
                    }
                }
            }
        }
    }
}

}  // namespace
