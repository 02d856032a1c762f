// The 16-, 24- and 32-bit compares: the text of the emitted sequences for
// hand-set leaf frames (markers <kN> stand for the leaves' code), every
// rule run on the core model against C over boundary operands of its width
// for each operand class its pattern takes, and if statements built by the
// matcher that branch like C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "actions/compare_code.h"
#include "arith_sim_fixture.h"
#include "compare_shape.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"

namespace {

class CompareActionTest : public PairedOperandTest {
protected:
    // The code as text, leaf markers as <kN>, the builders' fresh labels as T.
    Lines golden(const ocode* list) { return freshLabelsAsT(code(list)); }

    pcodell_t* constant(int op, uint32_t v, int32_t kind = CNST_U32) {
        pcodell_t* k = node(op);
        k->data.expr.cnst.value.type = kind;
        k->data.expr.cnst.value.value.int32 = v;
        return k;
    }


    int names_ = 0;
};

// ---- Golden sequences ----

// The leaves of each hand-picked case; its code is the line of
// golden/compare_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint32_t leftLeaf = 0, rightLeaf = 0;  // constant leaves of the pattern
};

const Golden kGoldens[] = {
    {1654, "-", {loc("a"), loc("a2")}},
    {1657, "-", {loc("b"), loc("b2")}},
    {1664, "-", {{}, slot(2)}},
    {1668, "-", {{}, slot(2)}},
    {1689, "-", {slot(2), {}}},
    {1709, "-", {slot(2), {}}},
    {1711, "-", {slot(2)}},
    {1712, "-", {slot(2)}},
    {1717, "-", {loc("b"), loc("b2")}},
    {1718, "konst(-1)", {loc("a"), konst(-1)}},
    {1718, "konst(0x17)", {loc("a"), konst(0x17)}},
    {1718, "address(k,2)", {loc("a"), address("k", 2)}},
    {1720, "-", {konst(0x8000), loc("a")}},
    {1728, "-", {slot(2), {}}},
    {1738, "-", {slot(2), {}}},
    {1749, "-", {{}, slot(2)}},
    {1756, "-", {slot(2), {}}},
    {1777, "-", {{}}, 0, 0x1234},
    {1835, "-", {loc("a"), konst(5)}},
    {1837, "-", {konst(-5), loc("a")}},
    {1852, "-", {slot(2), address("k", 0)}},
    {1887, "-", {loc("b"), loc("b2")}},
    {1894, "-", {loc("b")}, 0, 0x1200},
    {1895, "r=0x00FF", {loc("a")}, 0, 0x00FF},
    {1895, "r=0", {loc("a")}, 0, 0},
    {1896, "-", {{}}, 0, 0x0102},
    {1903, "-", {slot(2), {}}},
    {1929, "-", {slot(2), {}}},
    {1939, "-", {slot(2), {}}},
    {1943, "-", {slot(2)}, 0, 0xFFFF},
    {1949, "-", {loc("a")}, 0, 0x0100},
    {1957, "-", {{}}, 0, 0x8000},
    {1962, "-", {loc("b")}, 0x0012, 0},
    {1982, "-", {loc("b"), loc("b2")}},
    {2016, "-", {loc("a"), loc("a2")}},
    {1993, "-", {{}, byteValue(0x123456)}},
    {1998, "-", {byteValue(0x123456), {}}},
    {2024, "-", {{}, byteValue(-2)}},
    {2026, "-", {byteValue(7), loc("b")}},
    {2004, "-", {slot(2), {}}},
    {2029, "-", {slot(2), {}}},
    {2030, "-", {{}, slot(2)}},
    {2039, "-", {slot(2), address("k", 1)}},
    {2040, "-", {konst(-3), slot(2)}},
    {2042, "-", {slot(2), {}}},
    {2045, "-", {{}, slot(2)}},
    {2031, "-", {slot(2), {}}},
    {2032, "-", {{}, slot(2)}},
    {2027, "-", {loc("b")}},
    {2117, "-", {loc("b"), loc("b2")}},
    {2130, "-", {loc("a"), konst(0xFF00FF)}},
    {2139, "-", {slot(2), {}}},
    {2147, "-", {slot(2), {}}},
    {2153, "-", {{}}},
    {2211, "-", {loc("b"), loc("b2")}},
    {2200, "-", {loc("b"), byteValue(0x01020304)}},
    {2242, "-", {byteValue(-2), loc("b")}},
    {2186, "-", {slot(2), {}}},
    {2224, "-", {{}, slot(2)}},
    {2229, "-", {slot(2), address("k", 1)}},
    {2230, "-", {address("k", 1), slot(2)}},
    {2234, "-", {slot(2), {}}},
    {2318, "-", {{}, slot(2)}},
    {2320, "-", {{}, slot(2)}},
    {2225, "-", {slot(2), {}}},
    {2243, "-", {loc("b")}},
    {2343, "-", {loc("a"), address("k", 0)}},
    {2353, "-", {slot(2), {}}},
    {2361, "-", {slot(2), {}}},
    {2367, "-", {{}}},
};

// One or more rows of every table and form: the rule's own code after
// the kids' code in the row's order, with constants of both signs and
// addresses where the sequence depends on them.
TEST_F(CompareActionTest, ComparesEmitTheirSequences) {
    std::vector<GoldenRun> runs;
    for (const Golden& c : kGoldens) {
        pcodell_t *l = constant(I_NOP, c.leftLeaf), *r = constant(I_NOP, c.rightLeaf);
        pcodell_t* p = owned(c.rule >= 1948 && c.rule <= 1967 ? node(I_NOP, node(I_cop16, l, r)) : node(I_NOP, l, r));
        runs.push_back({c.rule, c.name, golden(run(2, c.rule, p, c.leaves).ilist)});
    }
    GoldenFile("compare_worked").check(runs);
}

// A constant leaf of another value than the rule is for, or a float where
// an ordered compare takes a general constant, stops the compilation.
TEST_F(CompareActionTest, ComparesRefuseConstantsTheyCannotHandle) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        uint32_t leftLeaf, rightLeaf;
    };
    const Case cases[] = {
        {1711, {slot(1)}, 0, 1},
        {1712, {slot(1)}, 0x100, 0},
        {1943, {slot(1)}, 0, 0x1234},
        {1886, {slot(1)}, 2, 0},
        {2041, {slot(1)}, 0, 0x800000},
        {2321, {slot(1)}, 5, 0},
        {1718, {loc("a"), floatBits(0x3F800000)}, 0, 0},
        {1853, {floatBits(0), slot(1)}, 0, 0},
        {2039, {slot(1), floatBits(0x40000000)}, 0, 0},
        {2316, {floatBits(0xBF800000), slot(1)}, 0, 0},
    };
    for (const Case& c : cases) {
        pcodell_t* p = owned(node(I_NOP, constant(I_NOP, c.leftLeaf), constant(I_NOP, c.rightLeaf)));
        EXPECT_DEATH(run(2, c.rule, p, c.leaves), "Internal compiler error") << "rule " << c.rule;
    }
}

// ---- Every rule on the core model ----

std::string inner(const std::string& a) { return sel::act::operandsOf(a)[0]; }

// Boundary values of a width: 0, 1, the largest positive, the smallest
// negative, -1, their neighbours, and values whose bytes differ in one place.
std::vector<uint32_t> boundaries(int bytes) {
    const uint32_t m = maskOf(bytes), top = 1u << (8 * bytes - 1);
    std::vector<uint32_t> v = {0, 1, 2, top - 2, top - 1, top, top + 1, m - 1, m, 0xFF, 0x100};
    if (bytes > 2) v.push_back(0x10000);
    if (bytes > 3) v.push_back(0x1000000);
    for (uint32_t& x : v) x &= m;
    return v;
}

// An operand as a rule sees it: the C value of the compared width and how
// it is set up on the model.
struct Operand {
    std::string cls;  // the kid's class, or the pattern text of a leaf
    bool widenedS = false, widenedU = false;
    int bytes = 0;  // bytes the kid itself holds
};

Operand operandOf(const std::string& arg, int width) {
    Operand o;
    if (arg.rfind("I_C8TO", 0) == 0) {
        o.cls = inner(arg);
        o.widenedS = arg.find("S(") != std::string::npos;
        o.widenedU = !o.widenedS;
        o.bytes = 1;
    } else {
        o.cls = arg;
        o.bytes = o.cls == "wregZE" || o.cls == "wregC" ? 1 : width;
    }
    return o;
}

std::vector<uint32_t> valuesFor(const Operand& o, int width) {
    if (o.cls == "wregC") return {0, 1, 0x7F, 0xFF, 0x100, 0x101, 0x17F, 0x1FF};
    if (o.bytes == 1) return {0, 1, 2, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    return boundaries(width);
}

// The operand's value at the compared width.
uint32_t widened(const Operand& o, uint32_t v, int width) {
    if (o.widenedS) return static_cast<uint32_t>(static_cast<int8_t>(v)) & maskOf(width);
    if (o.cls == "wregC") return v & 0x1FF;
    return v & maskOf(o.bytes);
}

bool holds(const CompareShape& s, uint32_t l, uint32_t r) {
    const int w = s.width;
    const std::string kind = s.op.substr(0, 2);
    if (kind == "EQ") return l == r;
    if (kind == "TS") return l != 0;
    const bool lt = kind == "LT";
    if (s.isSigned()) return lt ? signedOf(l, w) < signedOf(r, w) : signedOf(l, w) > signedOf(r, w);
    return lt ? l < r : l > r;
}

// The one value a frameless constant operand must have for the rule to
// apply (its cost is prohibitive for any other), or -1 when the rule takes
// any constant.
int64_t onlyConstant(int rule) {
    if (rule == 1893 || rule == 1943) return 0xFFFF;
    if (rule == 1777 || rule == 1894 || rule == 1895 || rule == 1896 || rule == 1944) return -1;
    return 0;
}

class CompareRun : public CompareActionTest {
protected:
    // Runs one rule with the operand values (left, right at the compared
    // width, or the tested value and mask of a test) and checks the flag.
    void check(int rule, const CompareShape& s, uint32_t lv, uint32_t rv, bool address) {
        std::vector<AttribFrame> leaves;
        std::vector<std::pair<uint32_t, uint8_t>> kept;
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(7);
        // Reading a flag the compare did not set must not pass.
        sim_->mem[Q8xSim::A_STATUS] = (lv ^ rv ^ rule) & 1 ? 0x1F : 0x00;
        sim_->mem[Q8xSim::A_PRODL] = 0x5A;
        sim_->mem[Q8xSim::A_PRODL + 1] = 0xA5;
        int popped = 0;
        uint32_t cl = 0, cr = 0;  // the C operands
        pcodell_t* children[2] = {nullptr, nullptr};
        bool test = s.op.rfind("TST", 0) == 0;
        for (size_t i = 0; i < s.args.size(); ++i) {
            const std::string& arg = s.args[i];
            uint32_t v = i == 0 ? lv : rv;
            if (arg.rfind("I_cop", 0) == 0) {
                // x & mask tested against zero: the mask is the right value.
                std::vector<std::string> parts =
                    sel::act::operandsOf(arg);
                pcodell_t* x = node(I_NOP);
                pcodell_t* m = constant(I_CNST16, rv);
                pcodell_t* cop = parts[0].rfind("I_CNST", 0) == 0 ? node(I_cop16, m, x) : node(I_cop16, x, m);
                cop->data.expr.cop = B_AND;
                children[0] = cop;
                const std::string cls = parts[0].rfind("I_CNST", 0) == 0 ? parts[1] : parts[0];
                leaves.push_back(setUp(Operand{cls, false, false, 2}, lv, 0, address, kept, popped));
                cl = lv & rv;
                continue;
            }
            if (arg.rfind("I_CNST", 0) == 0) {
                children[i] = constant(I_NOP, v);
                (i == 0 ? cl : cr) = v & maskOf(s.width);
                continue;
            }
            const Operand o = operandOf(arg, s.width);
            leaves.push_back(setUp(o, v, static_cast<int>(i), address, kept, popped));
            (i == 0 ? cl : cr) = widened(o, v, s.width);
            children[i] = node(I_NOP);
        }
        if (test && s.args[0].rfind("I_cop", 0) != 0) cr = 0;
        pcodell_t* p = owned(node(I_NOP, children[0], children[1]));
        ocode* list = runOwned(2, rule, p, leaves).ilist;
        Q8xSim::Result r = sim_->run(list);
        const Lines text = r.ok && r.exit == nullptr ? Lines{} : code(list);
        objFree(list);
        ASSERT_TRUE(r.ok) << r.error << "\n" << ::testing::PrintToString(text);
        ASSERT_EQ(r.exit, nullptr);
        const bool want = test ? cl != 0 : holds(s, cl, cr);
        bool got = false;
        if (s.result == "bcarry") got = sim_->flag(Q8xSim::C);
        if (s.result == "bncarry") got = !sim_->flag(Q8xSim::C);
        if (s.result == "bzero") got = sim_->flag(Q8xSim::Z);
        if (s.result == "bnzero") got = !sim_->flag(Q8xSim::Z);
        ASSERT_EQ(got, want) << std::hex << "L=" << lv << " R=" << rv << (address ? " (address)" : "");
        // The compare reads its operands and leaves them as they were, and
        // takes a library argument off the stack on every path.
        for (const auto& [at, byte] : kept) ASSERT_EQ(sim_->mem[at], byte) << "byte at " << at;
        ASSERT_EQ(sim_->fsr(1), kFsr1 - popped);
        ASSERT_EQ(sim_->fsr(2), kFsr2);
    }

    AttribFrame setUp(const Operand& o, uint32_t v, int side, bool address,
                      std::vector<std::pair<uint32_t, uint8_t>>& kept, int& popped) {
        AttribFrame f{};
        const int n = o.bytes;
        auto putData = [&](uint32_t at) {
            for (int b = 0; b < n; ++b) {
                sim_->mem[at + b] = static_cast<uint8_t>(v >> (8 * b));
                kept.emplace_back(at + b, static_cast<uint8_t>(v >> (8 * b)));
            }
        };
        const std::string& c = o.cls;
        if (c.find("ram8") != std::string::npos) {
            f.sym = sym(side == 0 ? "a" : "a2");
            putData(sim_->address_of(f.sym));
        } else if (c.find("ram16") != std::string::npos) {
            f.sym = sym(side == 0 ? "b" : "b2");
            putData(sim_->address_of(f.sym));
        } else if (c.find("stk_i") != std::string::npos) {
            f.offset = side == 0 ? 2 : 8;
            putData(kFsr2 + f.offset);
        } else if (c.find("fsr0") != std::string::npos) {
            putData(kFsr0);
        } else if (c.find("tblptr") != std::string::npos) {
            for (int b = 0; b < n; ++b) sim_->rom[kTblptr + b] = static_cast<uint8_t>(v >> (8 * b));
        } else if (c.rfind("marg", 0) == 0) {
            for (int b = 0; b < n; ++b) sim_->mem[kFsr1 - n + b] = static_cast<uint8_t>(v >> (8 * b));
            popped = n;
        } else if (c == "wreg" || c == "wregZE") {
            sim_->set_w(static_cast<uint8_t>(v));
        } else if (c == "wregC") {
            sim_->set_w(static_cast<uint8_t>(v));
            sim_->set_flag(Q8xSim::C, (v & 0x100) != 0);
        } else if (c == "icnst") {
            f.icnst = static_cast<int32_t>(v);
        } else if (c == "gcnst") {
            setGeneralConstant(f, v, address, *sim_);
        } else {
            ADD_FAILURE() << "unknown operand class " << c;
        }
        return f;
    }

    void runRules(int lo, int hi) {
        std::mt19937 rng(static_cast<unsigned>(lo));
        for (int rule = lo; rule <= hi; ++rule) {
            if (sel::ActionTables<pcodell_t>::tbl[2][rule] == nullptr) continue;
            const CompareShape s = compareShapeOf(rule);
            if (s.op.find("COND") != std::string::npos) continue;  // conditional values
            SCOPED_TRACE(sel::_string[rule]);
            std::vector<uint32_t> lvals, rvals;
            const bool hasGcnst = std::find(s.args.begin(), s.args.end(), "gcnst") != s.args.end();
            for (size_t i = 0; i < 2; ++i) {
                std::vector<uint32_t>& vals = i == 0 ? lvals : rvals;
                if (i >= s.args.size()) {
                    vals = {0};
                    continue;
                }
                const std::string& arg = s.args[i];
                if (arg.rfind("I_cop", 0) == 0) {
                    vals = boundaries(2);
                    // The mask lies within the byte the rule tests.
                    const bool high = (rule - 1948) % 2 == 1;
                    rvals = high ? std::vector<uint32_t>{0x0100, 0x8000, 0xFF00, 0x0000}
                                 : std::vector<uint32_t>{0x0001, 0x0080, 0x00FF, 0x0000};
                    break;
                }
                if (arg.rfind("I_CNST", 0) == 0) {
                    // Rules for one constant get it; the others any value.
                    const int64_t only = onlyConstant(rule);
                    vals = only < 0 ? boundaries(s.width) : std::vector<uint32_t>{static_cast<uint32_t>(only)};
                    continue;
                }
                vals = valuesFor(operandOf(arg, s.width), s.width);
            }
            // A few random pairs of equal sign catch a wrong borrow chain.
            const bool masked = s.args[0].rfind("I_cop", 0) == 0;
            for (int i = 0; i < 6 && !masked && lvals.size() > 1 && rvals.size() > 1; ++i) {
                const uint32_t x = rng() & maskOf(s.width);
                lvals.push_back(x);
                rvals.push_back(x ^ (1u << (rng() % (8 * s.width - 1))));
            }
            for (int address = 0; address < (hasGcnst ? 2 : 1); ++address)
                for (uint32_t lv : lvals)
                    for (uint32_t rv : rvals) {
                        if (address && s.width == 4 && ((s.args[0] == "gcnst" ? lv : rv) >> 24)) continue;
                        check(rule, s, lv, rv, address);
                        if (HasFatalFailure()) return;
                    }
        }
    }
};

// ---- Every rule's sequence, kept in a golden file ----

// The standard leaf of an operand: access "a" (then "a2"), banked "b"
// (then "b2"), slot 2 (then 8), frameless for W, FSR0, TBLPTR and a library
// argument; a constant leaf gets the value (or the address "k" + 2).
Leaf standardLeafOf(const Operand& o, int side, uint32_t v, bool address) {
    const std::string& c = o.cls;
    if (c.find("ram8") != std::string::npos) return loc(side == 0 ? "a" : "a2");
    if (c.find("ram16") != std::string::npos) return loc(side == 0 ? "b" : "b2");
    if (c.find("stk_i") != std::string::npos) return slot(side == 0 ? 2 : 8);
    if (c == "icnst") return byteValue(static_cast<int32_t>(v));
    if (c == "gcnst") return address ? ::address("k", 2) : konst(static_cast<int32_t>(v));
    return {};
}

// A constant of the compared width with distinct bytes.
uint32_t mixedOf(int width) { return 0x12345678u & maskOf(width); }

class CompareGolden : public CompareActionTest {
protected:
    // The runs of one rule: one per constant that changes the sequence (a
    // positive and a negative value and an address for a general constant,
    // the two signs for a byte-wise one, a few values where a frameless
    // constant may be any), else one plain run.
    void runsOf(int rule, std::vector<GoldenRun>& runs) {
        const CompareShape s = compareShapeOf(rule);
        struct Variant {
            std::string tag;
            uint32_t value;
            bool address;
        };
        std::vector<Variant> variants = {{"-", 0, false}};
        for (size_t i = 0; i < s.args.size(); ++i) {
            const std::string& arg = s.args[i];
            if (arg == "gcnst") {
                variants = {{"c=0x" + hex(mixedOf(s.width)), mixedOf(s.width), false},
                            {"c=-5", static_cast<uint32_t>(-5) & maskOf(s.width), false},
                            {"c=k+2", 0, true}};
            } else if (arg == "icnst") {
                variants = {{"c=0x" + hex(mixedOf(s.width)), mixedOf(s.width), false},
                            {"c=-2", static_cast<uint32_t>(-2) & maskOf(s.width), false}};
            } else if (arg.rfind("I_CNST", 0) == 0) {
                const int64_t only = onlyConstant(rule);
                if (only >= 0) {
                    variants = {{"-", static_cast<uint32_t>(only), false}};
                } else {
                    variants.clear();
                    for (uint32_t v : {mixedOf(s.width), 0u, 0x00FFu, 0xFF00u})
                        variants.push_back({"c=0x" + hex(v), v, false});
                }
            } else if (arg.rfind("I_cop", 0) == 0) {
                // The mask lies within the byte the rule tests.
                const uint32_t mask = (rule - 1948) % 2 == 1 ? 0x1200 : 0x0012;
                variants = {{"m=0x" + hex(mask), mask, false}};
            }
        }
        for (const Variant& v : variants) {
            std::vector<Leaf> leaves;
            pcodell_t* children[2] = {nullptr, nullptr};
            for (size_t i = 0; i < s.args.size(); ++i) {
                const std::string& arg = s.args[i];
                if (arg.rfind("I_cop", 0) == 0) {
                    const std::vector<std::string> parts =
                        sel::act::operandsOf(arg);
                    const bool constLeft = parts[0].rfind("I_CNST", 0) == 0;
                    pcodell_t* x = node(I_NOP);
                    pcodell_t* m = constant(I_CNST16, v.value);
                    pcodell_t* cop = constLeft ? node(I_cop16, m, x) : node(I_cop16, x, m);
                    cop->data.expr.cop = B_AND;
                    children[0] = cop;
                    leaves.push_back(standardLeafOf(Operand{constLeft ? parts[1] : parts[0], false, false, 2}, 0, 0,
                                                    false));
                    continue;
                }
                if (arg.rfind("I_CNST", 0) == 0) {
                    children[i] = constant(I_NOP, v.value);
                    continue;
                }
                leaves.push_back(standardLeafOf(operandOf(arg, s.width), static_cast<int>(i), v.value, v.address));
                children[i] = node(I_NOP);
            }
            pcodell_t* p = owned(node(I_NOP, children[0], children[1]));
            runs.push_back({rule, v.tag, golden(run(2, rule, p, leaves).ilist)});
        }
    }

    static std::string hex(uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", v);
        return buf;
    }
};

// Every compare rule's code over its standard leaves, kid code as markers,
// against the reviewed sequences of the golden file (GOLDEN_UPDATE=1
// rewrites it).
TEST_F(CompareGolden, EveryCompareRuleEmitsItsSequence) {
    std::vector<GoldenRun> runs;
    for (const auto& [lo, hi] : {std::pair{1654, 1968}, std::pair{1979, 2154}, std::pair{2165, 2368}})
        for (int rule = lo; rule <= hi; ++rule) runsOf(rule, runs);
    GoldenFile("compare").check(runs);
}

// An address constant has three bytes and nothing above them: a 32-bit
// compare or equality against one compiles (it is not an internal error)
// and reads the missing byte as 0, also against values whose top byte is
// set.
TEST_F(CompareRun, ThirtyTwoBitComparesWithAnAddressCompileAndAnswer) {
    const int rules[] = {2192, 2193, 2229, 2230, 2281, 2282, 2315, 2316, 2338, 2339,
                         2340, 2341, 2342, 2343, 2344, 2345, 2346, 2347, 2359, 2360};
    const uint32_t address = 0x012345;
    for (int rule : rules) {
        const CompareShape s = compareShapeOf(rule);
        SCOPED_TRACE(sel::_string[rule]);
        for (uint32_t v : {address, address - 1, address + 1, address | 0x01000000u, address | 0x80000000u, 0u}) {
            if (s.args[0] == "gcnst")
                check(rule, s, address, v, true);
            else
                check(rule, s, v, address, true);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(CompareRun, SixteenBitLessThanAnswersLikeC) { runRules(1654, 1770); }
TEST_F(CompareRun, SixteenBitGreaterThanAnswersLikeC) { runRules(1771, 1886); }
TEST_F(CompareRun, SixteenBitEqualityAndTestsAnswerLikeC) { runRules(1887, 1968); }
TEST_F(CompareRun, TwentyFourBitOrderedComparesAnswerLikeC) { runRules(1979, 2113); }
TEST_F(CompareRun, TwentyFourBitEqualityAndTestsAnswerLikeC) { runRules(2114, 2154); }
TEST_F(CompareRun, ThirtyTwoBitOrderedComparesAnswerLikeC) { runRules(2165, 2321); }
TEST_F(CompareRun, ThirtyTwoBitEqualityAndTestsAnswerLikeC) { runRules(2322, 2368); }

// if (c) s as the front end builds it, selected by the matcher and the
// reducer, with the operands in stack slots: run on the core model, the
// jump over s is taken exactly when c fails.
TEST_F(CompareActionTest, IfStatementsOnWideValuesBranchLikeC) {
    auto slotValue = [&](int k, int width) {
        symbol* v = var(("slot" + std::to_string(k) + "_" + std::to_string(names_++)).c_str(), FAR_RANGE, AUTO);
        v->data.var.offset = k;
        pcodell_t* id = node(I_IDSTK);
        id->data.expr.var.sym = v;
        return node(width == 2 ? I_IND16RAM16 : width == 3 ? I_IND24RAM16 : I_IND32RAM16, id);
    };
    auto leaf = [&](int width, uint32_t k) {
        return width == 2 ? constant(I_CNST16, k, CNST_U16)
                          : constant(width == 3 ? I_CNST24 : I_CNST32, k, width == 3 ? CNST_U24 : CNST_U32);
    };
    auto test = [&](pcodell_t* c) { return node(I_TST8, c); };
    auto notOf = [&](pcodell_t* c) { return node(I_TST8, node(I_LNOT, c)); };

    using Holds = std::function<bool(int64_t, int64_t, uint32_t, uint32_t)>;
    struct Case {
        const char* text;
        int width;
        std::function<pcodell_t*(int)> build;
        Holds holds;  // over the signed and the unsigned values of p and q
    };
    auto cmp = [&](int op) { return [&, op](int w) { return test(node(op, slotValue(0, w), slotValue(w, w))); }; };
    auto cmpK = [&](int op, uint32_t k, bool left) {
        return [&, op, k, left](int w) {
            return test(left ? node(op, leaf(w, k), slotValue(0, w)) : node(op, slotValue(0, w), leaf(w, k)));
        };
    };
    const Case cases[] = {
        {"p < q signed", 2, cmp(I_LT16S), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p < q; }},
        {"p < q unsigned", 2, cmp(I_LT16U), [](int64_t, int64_t, uint32_t p, uint32_t q) { return p < q; }},
        {"p > q signed", 2, cmp(I_GT16S), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p > q; }},
        {"p > q unsigned", 2, cmp(I_GT16U), [](int64_t, int64_t, uint32_t p, uint32_t q) { return p > q; }},
        {"p == q", 2, cmp(I_EQ16), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p == q; }},
        {"p != q", 2, [&](int w) { return notOf(cmp(I_EQ16)(w)); },
         [](int64_t p, int64_t q, uint32_t, uint32_t) { return p != q; }},
        {"p < 0 signed", 2, cmpK(I_LT16S, 0, false), [](int64_t p, int64_t, uint32_t, uint32_t) { return p < 0; }},
        {"p >= 10 signed", 2, [&](int w) { return notOf(cmpK(I_LT16S, 10, false)(w)); },
         [](int64_t p, int64_t, uint32_t, uint32_t) { return p >= 10; }},
        {"p == 0x1200", 2, cmpK(I_EQ16, 0x1200, false),
         [](int64_t, int64_t, uint32_t p, uint32_t) { return p == 0x1200; }},
        {"p < q signed", 3, cmp(I_LT24S), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p < q; }},
        {"p > q unsigned", 3, cmp(I_GT24U), [](int64_t, int64_t, uint32_t p, uint32_t q) { return p > q; }},
        {"p != q", 3, [&](int w) { return notOf(cmp(I_EQ24)(w)); },
         [](int64_t p, int64_t q, uint32_t, uint32_t) { return p != q; }},
        {"-5 < p signed", 3, cmpK(I_LT24S, 0xFFFFFB, true),
         [](int64_t p, int64_t, uint32_t, uint32_t) { return -5 < p; }},
        {"p > q signed", 4, cmp(I_GT32S), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p > q; }},
        {"p < q unsigned", 4, cmp(I_LT32U), [](int64_t, int64_t, uint32_t p, uint32_t q) { return p < q; }},
        {"p == q", 4, cmp(I_EQ32), [](int64_t p, int64_t q, uint32_t, uint32_t) { return p == q; }},
        {"p > 100000 signed", 4, cmpK(I_GT32S, 100000, false),
         [](int64_t p, int64_t, uint32_t, uint32_t) { return p > 100000; }},
        {"p < q && p != 0 signed", 4,
         [&](int w) { return test(node(I_LAND, cmp(I_LT32S)(w), notOf(cmpK(I_EQ32, 0, false)(w)))); },
         [](int64_t p, int64_t q, uint32_t, uint32_t) { return p < q && p != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width));
        symbol* after = sym_temp_label(1, "t.c");
        pcodell_t* tree = owned(node(I_IF, node(I_TST8, node(I_LNOT, c.build(c.width)))));
        tree->data.jmp.label = after;
        sel::selectStatement(tree);
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        sel::s_attrib_stack[0].ilist = nullptr;
        std::vector<uint32_t> values = boundaries(c.width);
        values.push_back(10);
        values.push_back(maskOf(c.width) - 4);
        values.push_back(100000 & maskOf(c.width));
        values.push_back(0x1200);
        for (uint32_t p : values)
            for (uint32_t q : values) {
                sim_->set_fsr(1, kFsr1);
                sim_->set_fsr(2, kFsr2);
                sim_->put(kFsr2, c.width, p);
                sim_->put(kFsr2 + c.width, c.width, q);
                sim_->mem[Q8xSim::A_STATUS] = (p ^ q) & 1 ? 0x1F : 0;
                Q8xSim::Result run = sim_->run(list);
                ASSERT_TRUE(run.ok) << run.error;
                const bool want = c.holds(signedOf(p, c.width), signedOf(q, c.width), p, q);
                ASSERT_EQ(run.exit == after, !want) << std::hex << "p=" << p << " q=" << q << "\n"
                                                    << ::testing::PrintToString(code(list));
            }
    }
}

// Every rule of these families has its code: none may stop a unit as not
// available in this build.
TEST_F(CompareActionTest, EveryCompareRuleHasCode) {
    const std::pair<int, int> ranges[] = {{1654, 1968}, {1979, 2154}, {2165, 2368}};
    for (const auto& [lo, hi] : ranges)
        for (int rule = lo; rule <= hi; ++rule)
            EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << sel::_string[rule];
}

}  // namespace
