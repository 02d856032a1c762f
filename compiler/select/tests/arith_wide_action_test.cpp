// The in-line 24- and 32-bit arithmetic: the exact code of each kind of
// rule against the leaves' code markers, and runs of every rule on the core
// model against C over boundary and random operands, where carries and
// borrows must cross every byte and increments must cross 0xFFFF and
// 0xFFFFFF. The operands are placed by reading each rule's own text, so the
// runs do not lean on the actions' tables.
#include <cctype>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

#include "action_fixture.h"
#include "arith_sim_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "matcher.h"

namespace {

// A rule's text taken apart: its result class, its operator and its kids'
// classes, left to right.
struct RuleShape {
    std::string result;
    std::string op;
    std::vector<std::string> kids;
};

RuleShape shapeOf(int rule) {
    const std::string text = sel::dbg_brg_rule_string(rule);
    RuleShape s;
    std::string word;
    bool lhs = true;
    auto flush = [&] {
        if (word.empty()) return;
        if (lhs)
            s.result = word;
        else if (word.rfind("I_", 0) == 0)
            s.op = s.op.empty() ? word : s.op;
        else
            s.kids.push_back(word);
        word.clear();
    };
    for (char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
        } else {
            flush();
            if (ch == ':') lhs = false;
        }
    }
    flush();
    return s;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::vector<int> rulesIn(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> out;
    for (auto [lo, hi] : ranges)
        for (int r = lo; r <= hi; ++r) out.push_back(r);
    return out;
}

uint32_t mask(int n) { return n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }

uint32_t apply(int32_t cop, bool sub, uint32_t x, uint32_t y) {
    if (sub) return x - y;
    switch (cop) {
        case B_ADD: return x + y;
        case B_AND: return x & y;
        case B_OR: return x | y;
        default: return x ^ y;
    }
}

// Operands that carry or borrow through every byte, and some at random.
std::vector<uint32_t> operandsOf(int n) {
    std::vector<uint32_t> v = {0, 1, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFF, 0x800000, 0xFFFFFF, 0xFF00FF};
    if (n == 4) {
        for (uint32_t x : {0x1000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFF0000u}) v.push_back(x);
    }
    std::mt19937 rng(0x5EED + n);
    for (int i = 0; i < 6; ++i) v.push_back(rng() & mask(n));
    for (uint32_t& x : v) x &= mask(n);
    return v;
}

class ArithWideTest : public ActionTest {
public:

protected:
    // A node as translation makes it: increments and decrements carry their
    // step, the other operators their kind, in storage the two share.
    pcodell_t* op(int opcode, int32_t cop = B_ADD, int32_t incr = 1) {
        pcodell_t* p = owned(node(opcode));
        if (opcode >= I_PREINC8RAM && opcode <= I_PSTDECFROM) p->data.incr = incr;
        else p->data.expr.cop = cop;
        return p;
    }
    // The low byte of (x op constant), x in RAM.
    pcodell_t* masked(int32_t cop, int32_t constant) {
        pcodell_t* k = node(I_CNST32);
        k->data.expr.cnst.value.value.int32 = constant;
        pcodell_t* inner = node(I_cop32, node(I_IND32RAM8), k);
        inner->data.expr.cop = cop;
        return owned(node(I_C32TO8, inner));
    }
    void resetMachine() {
        sim_ = standardMachine();
    }
    bool runSim(const ocode* list) {
        Q8xSim::Result r = sim_->run(list);
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok;
    }
    std::unique_ptr<Q8xSim> sim_;
};

// Where a kid of class `cls` (kid number k) is placed for a run.
struct Placed {
    Leaf leaf;
    uint32_t address;  // data memory, or program memory for `rom`
    bool rom = false;
    bool fsr0 = false;
};

Placed placeFor(const std::string& cls, int k) {
    if (has(cls, "fsr0")) return {{}, ArithWideTest::kFsr0, false, true};
    if (has(cls, "tblptr")) return {{}, ArithWideTest::kTblptr, true, false};
    if (has(cls, "ram16")) return {loc(k == 0 ? "c" : "p"), k == 0 ? ArithWideTest::kC : ArithWideTest::kP};
    return {loc("a", 4 + 4 * k), ArithWideTest::kA + 4 + 4 * k};  // access RAM
}

// ---- Golden sequences ----

// The set-up of each hand-picked case; its code is the line of
// golden/wide_worked.txt keyed by the rule and the case's name.
struct Golden {
    const char* what;
    int rule;
    const char* name;  // "-" where the rule has one case
    int opcode;
    int32_t cop;
    std::vector<Leaf> leaves;
    AttribFrame own;
    int32_t incr;
};

TEST_F(ArithWideTest, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    symbol* b = sym("b");
    const Golden cases[] = {
        // 24 bits, two operands.
        {"access + access into access", 1261, "-", I_cop24, B_ADD, {loc("a", 4), loc("a", 8)}, at(a), 1},
        {"banked & banked into banked", 1268, "-", I_cop24, B_AND, {loc("c"), loc("p")}, at(b), 1},
        {"FSR0 on the left: its code last", 1271, "-", I_cop24, B_OR, {{}, loc("a", 8)}, at(a), 1},
        {"program memory into TBLPTR: PROD holds the low bytes", 1277, "-", I_cop24, B_ADD, {loc("a", 4), {}},
         at(TBLPTRLsym), 1},
        {"subtraction reads the subtrahend first", 1289, "-", I_SUB24, B_ADD, {loc("a", 4), loc("a", 8)}, at(a), 1},
        {"program memory minus access into TBLPTR", 1307, "-", I_SUB24, B_ADD, {{}, loc("a", 8)}, at(TBLPTRLsym), 1},
        // 24 bits, a constant applied in place.
        {"D + 1", 1285, "cop=B_ADD byteValue(1)", I_cop24, B_ADD, {loc("a"), byteValue(1)}, at(a), 1},
        {"D + 0x10000", 1285, "cop=B_ADD byteValue(0x10000)", I_cop24, B_ADD, {loc("a"), byteValue(0x10000)}, at(a), 1},
        {"D + 0", 1285, "cop=B_ADD byteValue(0)", I_cop24, B_ADD, {loc("a"), byteValue(0)}, at(a), 1},
        {"constant & D: one byte cleared", 1287, "-", I_cop24, B_AND, {byteValue(0xFFFF00), loc("a")}, at(a), 1},
        {"D | 0x80 into banked", 1286, "-", I_cop24, B_OR, {loc("b"), byteValue(0x80)}, at(b), 1},
        {"D ^ 0xFFFFFF", 1285, "cop=B_XOR byteValue(0xFFFFFF)", I_cop24, B_XOR, {loc("a"), byteValue(0xFFFFFF)}, at(a),
         1},
        {"D - 0x100 into banked", 1314, "-", I_SUB24, B_ADD, {loc("b"), byteValue(0x100)}, at(b), 1},
        // 24-bit increments and decrements.
        {"pre-decrement of an access variable by 255", 1321, "-", I_PREDEC24RAM, B_ADD, {loc("a", 4)}, {}, 255},
        {"pre-decrement by 256 in banked RAM", 1322, "-", I_PREDEC24RAM, B_ADD, {loc("c")}, {}, 256},
        {"post-increment of a variable, with its value", 1328, "-", I_PSTINC24RAM, B_ADD, {loc("a", 4)}, at(b), 256},
        {"FSR0 statement by 256", 1318, "-", I_PREINC24RAM, B_ADD, {{}}, {}, 256},
        {"FSR0 pre-increment with its value", 1317, "-", I_PREINC24RAM, B_ADD, {{}}, at(b), 2},
        {"FSR0 post-decrement with its value", 1339, "-", I_PSTDEC24RAM, B_ADD, {{}}, at(b), 0x10000},
        {"program memory statement", 1320, "-", I_PREINC24ROM, B_ADD, {{}}, {}, 256},
        {"program memory post-increment with its value", 1333, "-", I_PSTINC24ROM, B_ADD, {{}}, at(b), 1},
        {"program memory pre-increment into TBLPTR itself", 1319, "-", I_PREINC24ROM, B_ADD, {{}}, at(TBLPTRLsym), 1},
        // 32 bits.
        {"banked - access into banked", 1390, "-", I_SUB32, B_ADD, {loc("c"), loc("a", 8)}, at(b), 1},
        {"special location on the left: its code last", 1358, "-", I_cop32, B_XOR, {loc("a", 4), loc("a", 8)}, at(a),
         1},
        {"program memory on the right", 1376, "-", I_cop32, B_ADD, {loc("a", 4), {}}, at(b), 1},
        {"FSR0 into a temporary", 1353, "-", I_cop32, B_AND, {{}, loc("c")}, {}, 1},
        {"x + 1", 1380, "cop=B_ADD byteValue(1)", I_cop32, B_ADD, {loc("a"), byteValue(1)}, at(a), 1},
        {"x + 0x10000", 1380, "cop=B_ADD byteValue(0x10000)", I_cop32, B_ADD, {loc("a"), byteValue(0x10000)}, at(a), 1},
        {"OR with 0xFF000000", 1382, "-", I_cop32, B_OR, {byteValue(static_cast<int32_t>(0xFF000000)), loc("a")},
         at(a), 1},
        {"XOR with bit 31 into banked", 1381, "-", I_cop32, B_XOR,
         {loc("b"), byteValue(static_cast<int32_t>(0x80000000))}, at(b), 1},
        {"AND with all bits but bit 0", 1380, "cop=B_AND byteValue(0xFFFFFFFE)", I_cop32, B_AND,
         {loc("a"), byteValue(static_cast<int32_t>(0xFFFFFFFE))}, at(a), 1},
        {"program memory with a constant", 1384, "-", I_cop32, B_ADD, {{}, byteValue(0x12345678)}, at(b), 1},
        {"x - 0x100", 1417, "-", I_SUB32, B_ADD, {loc("a"), byteValue(0x100)}, at(a), 1},
        {"-1 times x", 1419, "-", I_MUL32S, B_ADD, {loc("c")}, at(b), 1},
        {"times 256 in place", 1420, "-", I_MUL32U, B_ADD, {loc("b")}, at(b), 1},
        {"by 256 into access", 1422, "-", I_DIV32U, B_ADD, {loc("a", 4)}, at(a), 1},
        {"RAM post-increment with its value, banked", 1434, "-", I_PSTINC32RAM, B_ADD, {loc("c")}, at(b), 1},
        {"FSR0 pre-decrement with its value", 1444, "-", I_PREDEC32RAM, B_ADD, {{}}, at(b), 1},
        {"FSR0 post-increment with its value", 1442, "-", I_PSTINC32RAM, B_ADD, {{}}, at(b), 1},
        {"program memory post-decrement with its value", 1454, "-", I_PSTDEC32ROM, B_ADD, {{}}, at(b), 1},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        AttribFrame out = run(2, c.rule, op(c.opcode, c.cop, c.incr), c.leaves, c.own);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("wide_worked").check(runs);
}

// The low byte of x & c where c's low byte is all ones is x's low byte; the
// rule refuses any other tree.
TEST_F(ArithWideTest, MaskedLowByte) {
    EXPECT_EQ(code(run(2, 1354, masked(B_AND, 0x12FF), {loc("a", 4)}).ilist),
              (Lines{"<k0>", "movf a + 4, 0, 0"}));
    EXPECT_EQ(code(run(2, 1355, masked(B_AND, 0xFF), {loc("c")}).ilist),
              (Lines{"<k0>", "movlb high( c )", "movf c, 0, 1"}));
    EXPECT_DEATH(run(2, 1354, masked(B_AND, 0x1200), {loc("a")}), "Internal compiler error");
    EXPECT_DEATH(run(2, 1355, masked(B_OR, 0xFF), {loc("c")}), "Internal compiler error");
}

// Pre-forms on a variable give the variable itself as the value; a
// temporary computed in place is the result.
TEST_F(ArithWideTest, ResultLocations) {
    const struct {
        int rule;
        int opcode;
        std::vector<Leaf> leaves;
        const char* sym;
        int32_t off;
    } cases[] = {
        {1315, I_PREINC24RAM, {loc("a", 4)}, "a", 4},
        {1322, I_PREDEC24RAM, {loc("c", 1)}, "c", 1},
        {1424, I_PREINC32RAM, {loc("a", 8)}, "a", 8},
        {1436, I_PREDEC32RAM, {loc("c")}, "c", 0},
        {1351, I_cop32, {loc("c", 4), loc("a")}, "c", 4},
        {1353, I_cop32, {{}, loc("p", 2)}, "p", 2},
    };
    for (const auto& c : cases) {
        AttribFrame out = run(2, c.rule, op(c.opcode), c.leaves, at(sym("b")));
        EXPECT_EQ(out.sym, sym(c.sym)) << c.rule;
        EXPECT_EQ(out.offset, c.off) << c.rule;
    }
}

TEST_F(ArithWideTest, EveryRuleHasItsCode) {
    for (int rule = 1261; rule <= 1454; ++rule)
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

// Every rule of 1261-1454 over the standard leaves of its text (placed as
// the core-model runs place them), with the variants that change the
// code's shape: each operation, the destination also an operand, the
// table pointer as the destination, each kind of constant and step.
TEST_F(ArithWideTest, EveryRuleEmitsItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    auto add = [&](int rule, const std::string& variant, pcodell_t* p, const std::vector<Leaf>& leaves,
                   AttribFrame own) {
        AttribFrame out = run(2, rule, p, leaves, own);
        runs.push_back({rule, variant, code(out.ilist)});
    };
    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", v);
        return std::string(text);
    };
    const std::pair<int32_t, std::string> cops[] = {{B_ADD, "+"}, {B_AND, "&"}, {B_OR, "|"}, {B_XOR, "^"}};
    for (int rule = 1261; rule <= 1454; ++rule) {
        const RuleShape s = shapeOf(rule);
        const int n = has(s.op, "32") ? 4 : 3;
        const bool sub = has(s.op, "SUB");
        const bool banked = has(s.result, "ram16");
        const Leaf destLeaf = loc(banked ? "b" : "a");
        const AttribFrame dest = at(sym(banked ? "b" : "a"));
        std::vector<std::pair<int32_t, std::string>> ops;
        if (sub)
            ops.push_back({B_ADD, "-"});
        else
            ops.assign(std::begin(cops), std::end(cops));
        if (rule == 1354 || rule == 1355) {
            const Leaf x = rule == 1354 ? loc("a", 4) : loc("c");
            for (int32_t c : {0xFF, 0x12FF}) add(rule, "&" + hex(c), masked(B_AND, c), {x}, {});
        } else if (rule >= 1351 && rule <= 1353) {
            const std::vector<Leaf> leaves = rule == 1351   ? std::vector<Leaf>{loc("c"), loc("a", 8)}
                                             : rule == 1352 ? std::vector<Leaf>{loc("c"), loc("p")}
                                                            : std::vector<Leaf>{{}, loc("c")};
            for (const auto& [cop, name] : ops) add(rule, name, op(I_cop32, cop), leaves, {});
        } else if (rule >= 1419 && rule <= 1422) {
            const Leaf x = rule == 1420 ? loc("b") : rule == 1422 ? loc("a", 4) : loc("c");
            add(rule, "-", op(I_MUL32S), {x}, dest);
            if (rule == 1421) add(rule, "D=L", op(I_DIV32U), {loc("b")}, dest);
        } else if (s.kids.size() == 2 && (s.kids[0] == "icnst" || s.kids[1] == "icnst")) {
            // The operand kid has been computed into D (or sits in program
            // memory); the constant's bytes choose the instructions.
            const bool constLeft = s.kids[0] == "icnst";
            const Leaf d = has(s.kids[constLeft ? 1 : 0], "tblptr") ? Leaf{} : destLeaf;
            const uint32_t ones = mask(n);
            for (const auto& [cop, name] : ops)
                for (uint32_t k : {0u, 1u, 0xFFu, 0x100u, 0x10000u, ones, ones - 1, ones & 0xFFFF00u, 0x80u << (8 * n - 8),
                                   0x12345678u & ones}) {
                    const Leaf c = byteValue(static_cast<int32_t>(k));
                    add(rule, name + " " + hex(k), op(I_cop32, cop),
                        constLeft ? std::vector<Leaf>{c, d} : std::vector<Leaf>{d, c}, dest);
                }
        } else if (s.kids.size() == 2) {
            const Placed left = placeFor(s.kids[0], 0), right = placeFor(s.kids[1], 1);
            for (const auto& [cop, name] : ops) add(rule, name, op(I_cop32, cop), {left.leaf, right.leaf}, dest);
            // The destination also an operand of the same storage.
            const bool leftLike = s.kids[0].find(banked ? "ram16" : "ram8") != std::string::npos;
            const bool rightLike = s.kids[1].find(banked ? "ram16" : "ram8") != std::string::npos;
            const int32_t cop = ops.front().first;
            const std::string& name = ops.front().second;
            if (leftLike) add(rule, name + " D=L", op(I_cop32, cop), {destLeaf, right.leaf}, dest);
            if (rightLike) add(rule, name + " D=R", op(I_cop32, cop), {left.leaf, destLeaf}, dest);
            if (leftLike && rightLike) add(rule, name + " D=L=R", op(I_cop32, cop), {destLeaf, destLeaf}, dest);
            if (n == 3 && (left.rom || right.rom))
                add(rule, name + " D=TBLPTR", op(I_cop32, cop), {left.leaf, right.leaf}, at(TBLPTRLsym));
        } else {
            // Increments and decrements: by the node's step (one for 32
            // bits), the value into D where the rule delivers it.
            const Placed target = placeFor(s.kids[0], 0);
            const std::vector<uint32_t> steps =
                n == 4 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{1, 2, 255, 256, 0x101, 0x10000, 0x12345};
            for (uint32_t step : steps)
                add(rule, "step=" + hex(step), op(I_PREINC24RAM, B_ADD, static_cast<int32_t>(step)), {target.leaf},
                    at(sym("b")));
            if (n == 3 && target.rom && s.result != "stmt")
                add(rule, "step=0x1 D=TBLPTR", op(I_PREINC24RAM, B_ADD, 1), {target.leaf}, at(TBLPTRLsym));
        }
    }
    GoldenFile("wide").check(runs);
}

// ---- Core-model runs ----

TEST_F(ArithWideTest, TwoOperandsMatchC) {
    for (int rule : rulesIn({{1261, 1284}, {1289, 1312}, {1343, 1350}, {1356, 1379}, {1385, 1416}})) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule));
        ASSERT_EQ(s.kids.size(), 2u);
        const int n = has(s.op, "32") ? 4 : 3;
        const bool sub = has(s.op, "SUB");
        const bool banked = has(s.result, "ram16");
        const uint32_t dst = banked ? kB : kA;
        const Placed left = placeFor(s.kids[0], 0), right = placeFor(s.kids[1], 1);
        const std::vector<uint32_t> values = operandsOf(n);
        for (int32_t cop : sub ? std::vector<int32_t>{B_ADD} : std::vector<int32_t>{B_ADD, B_AND, B_OR, B_XOR}) {
            AttribFrame out = run(2, rule, op(sub ? I_SUB32 : I_cop32, cop), {left.leaf, right.leaf},
                                  at(sym(banked ? "b" : "a")));
            for (uint32_t x : values)
                for (uint32_t y : values) {
                    resetMachine();
                    for (const auto& [pl, v] : {std::pair{left, x}, std::pair{right, y}}) {
                        if (pl.rom)
                            sim_->put_rom(pl.address, n, v);
                        else
                            sim_->put(pl.address, n, v);
                    }
                    if (!runSim(out.ilist)) return;
                    ASSERT_EQ(sim_->get(dst, n), apply(cop, sub, x, y) & mask(n))
                        << "cop " << cop << ", " << std::hex << x << " and " << y;
                    // A pointer operand is walked past its last byte.
                    EXPECT_EQ(sim_->fsr(0), kFsr0 + (left.fsr0 || right.fsr0 ? n : 0));
                    EXPECT_EQ(sim_->tblptr(), kTblptr + (left.rom || right.rom ? n : 0));
                }
        }
    }
}

// The operand kid has been computed into D; the constant changes D in place.
TEST_F(ArithWideTest, ConstantsMatchC) {
    for (int rule : rulesIn({{1285, 1288}, {1313, 1314}, {1380, 1384}, {1417, 1418}})) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule));
        const int n = has(s.op, "32") ? 4 : 3;
        const bool sub = has(s.op, "SUB");
        const bool banked = has(s.result, "ram16");
        const bool constLeft = s.kids[0] == "icnst";
        const bool fromRom = has(s.kids[0], "tblptr");
        const uint32_t dst = banked ? kB : kA;
        const std::vector<uint32_t> values = operandsOf(n);
        for (int32_t cop : sub ? std::vector<int32_t>{B_ADD} : std::vector<int32_t>{B_ADD, B_AND, B_OR, B_XOR})
            for (uint32_t k : values) {
                const Leaf d = fromRom ? Leaf{} : loc(banked ? "b" : "a");
                const Leaf konstLeaf = byteValue(static_cast<int32_t>(k));
                AttribFrame out = run(2, rule, op(sub ? I_SUB32 : I_cop32, cop),
                                      constLeft ? std::vector<Leaf>{konstLeaf, d} : std::vector<Leaf>{d, konstLeaf},
                                      at(sym(banked ? "b" : "a")));
                for (uint32_t x : values) {
                    resetMachine();
                    if (fromRom)
                        sim_->put_rom(kTblptr, n, x);
                    else
                        sim_->put(dst, n, x);
                    if (!runSim(out.ilist)) return;
                    const uint32_t want = constLeft ? apply(cop, sub, k, x) : apply(cop, sub, x, k);
                    ASSERT_EQ(sim_->get(dst, n), want & mask(n)) << "cop " << cop << ", " << std::hex << x << ", " << k;
                }
            }
    }
}

// Increments and decrements, by the step of the node: the variable, the
// value delivered (old or new), and where the pointer is left.
TEST_F(ArithWideTest, StepsMatchC) {
    for (int rule : rulesIn({{1315, 1342}, {1423, 1454}})) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule));
        const int n = has(s.op, "32") ? 4 : 3;
        const bool dec = has(s.op, "DEC");
        const bool pre = has(s.op, "PRE");
        const bool stmt = s.result == "stmt";
        const bool copies = has(s.result, "rv");  // the value goes to D
        const Placed target = placeFor(s.kids[0], 0);
        const std::vector<uint32_t> steps =
            n == 4 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{1, 2, 3, 255, 256, 0x101, 0x10000, 0x12345};
        for (uint32_t step : steps) {
            AttribFrame out = run(2, rule, op(I_PREINC24RAM, B_ADD, static_cast<int32_t>(step)), {target.leaf},
                                  at(sym("b")));
            for (uint32_t x : operandsOf(n)) {
                resetMachine();
                if (target.rom)
                    sim_->put_rom(target.address, n, x);
                else
                    sim_->put(target.address, n, x);
                if (!runSim(out.ilist)) return;
                const uint32_t now = (dec ? x - step : x + step) & mask(n);
                const uint32_t got = target.rom ? sim_->get_rom(target.address, n) : sim_->get(target.address, n);
                ASSERT_EQ(got, now) << std::hex << x << " step " << step;
                if (copies) { EXPECT_EQ(sim_->get(kB, n), pre ? now : x) << std::hex << x << " step " << step; }
                if (!stmt && !copies) { EXPECT_EQ(out.sym, sym(target.leaf.sym)); }
                // A pointer ends past the value, except where the last byte
                // is reached without a post-increment.
                const bool atLastByte = n == 4 && (target.rom || !stmt);
                const uint32_t walked = atLastByte ? n - 1 : n;
                EXPECT_EQ(sim_->fsr(0), kFsr0 + (target.fsr0 ? walked : 0));
                EXPECT_EQ(sim_->tblptr(), kTblptr + (target.rom ? walked : 0));
            }
        }
    }
}

// x * -1, x * 256 and x / 256 without a library call, the low byte of a
// masked value, and the temporary changed in place.
TEST_F(ArithWideTest, SpecialCasesMatchC) {
    for (uint32_t x : operandsOf(4)) {
        SCOPED_TRACE(std::to_string(x));
        struct Case {
            int rule;
            int opcode;
            std::vector<Leaf> leaves;
            uint32_t address;  // of the one operand
            uint32_t dst;
            uint32_t want;
        };
        const Case cases[] = {
            {1419, I_MUL32S, {loc("c")}, kC, kB, 0u - x},
            {1420, I_MUL32U, {loc("b")}, kB, kB, x << 8},
            {1421, I_DIV32U, {loc("c")}, kC, kB, x >> 8},
            {1421, I_DIV32U, {loc("b")}, kB, kB, x >> 8},  // in place
            {1422, I_DIV32U, {loc("a", 4)}, kA + 4, kA, x >> 8},
        };
        for (const Case& c : cases) {
            AttribFrame out = run(2, c.rule, op(c.opcode), c.leaves, at(c.dst == kB ? sym("b") : sym("a")));
            resetMachine();
            sim_->put(c.address, 4, x);
            if (!runSim(out.ilist)) return;
            EXPECT_EQ(sim_->get(c.dst, 4), c.want) << "rule " << c.rule;
        }
        for (uint32_t y : {0u, 1u, 0xFFu, 0x80000000u, 0xFFFFFFFFu, 0x00FF00FFu}) {
            for (int rule : {1351, 1352, 1353})
                for (int32_t cop : {B_ADD, B_AND, B_OR, B_XOR}) {
                    // T in banked RAM at c; S in access RAM, banked RAM or at FSR0.
                    const Leaf t = loc("c");
                    const Leaf s = rule == 1351 ? loc("a", 8) : rule == 1352 ? loc("p") : Leaf{};
                    const uint32_t saddr = rule == 1351 ? kA + 8 : rule == 1352 ? kP : kFsr0;
                    const std::vector<Leaf> leaves = rule == 1353 ? std::vector<Leaf>{s, t} : std::vector<Leaf>{t, s};
                    AttribFrame out = run(2, rule, op(I_cop32, cop), leaves);
                    resetMachine();
                    sim_->put(kC, 4, x);
                    sim_->put(saddr, 4, y);
                    if (!runSim(out.ilist)) return;
                    EXPECT_EQ(sim_->get(kC, 4), apply(cop, false, x, y)) << rule << " cop " << cop << " " << y;
                }
        }
    }
}

// A result that replaces the table pointer it is read through: TBLPTR
// keeps pointing at the operand until the last table access, then takes
// the whole result, and the bytes in program memory end up right.
TEST_F(ArithWideTest, ResultIntoTheTablePointerItself) {
    const uint32_t operand = 0x00FFFF, other = 0x000101;
    for (int rule : rulesIn({{1277, 1284}, {1305, 1312}, {1319, 1319}, {1325, 1325}, {1333, 1333}, {1341, 1341}})) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule));
        const bool sub = has(s.op, "SUB");
        const bool step = s.kids.size() == 1;
        std::vector<Leaf> leaves;
        std::vector<Placed> placed;
        for (size_t k = 0; k < s.kids.size(); ++k) {
            placed.push_back(placeFor(s.kids[k], static_cast<int>(k)));
            leaves.push_back(placed.back().leaf);
        }
        AttribFrame out = run(2, rule, op(step ? I_PREINC24RAM : I_cop24, B_ADD, 0x101), leaves, at(TBLPTRLsym));
        resetMachine();
        for (const Placed& pl : placed) {
            if (pl.rom)
                sim_->put_rom(pl.address, 3, operand);
            else
                sim_->put(pl.address, 3, other);
        }
        if (!runSim(out.ilist)) return;
        uint32_t want;
        if (step) {
            const bool dec = has(s.op, "DEC"), pre = has(s.op, "PRE");
            const uint32_t now = (dec ? operand - 0x101 : operand + 0x101) & 0xFFFFFF;
            EXPECT_EQ(sim_->get_rom(kTblptr, 3), now) << "the value in program memory";
            want = pre ? now : operand;
        } else {
            const bool romLeft = placed[0].rom;
            want = romLeft ? apply(B_ADD, sub, operand, other) : apply(B_ADD, sub, other, operand);
        }
        EXPECT_EQ(sim_->tblptr(), want & 0x3FFFFF) << "TBLPTR holds the result";
        EXPECT_EQ(sim_->fsr(1), kFsr1) << "the stack pointer is left alone";
    }
}

}  // namespace
