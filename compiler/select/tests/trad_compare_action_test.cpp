// The non-extended build's own compares and tests: every own rule of the
// float, branch and compare sections has its code, a golden sequence per
// form, and every compare rule run on the core model against C for boundary
// and random operands in each place its pattern takes (access and banked
// RAM, stack slots at offset 0, k and -k, program memory, W, the library's
// operand A), signed and unsigned.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "actions/compare_code.h"
#include "action_fixture.h"
#include "compare_shape.h"
#include "compiler/back/tests/q8x_sim.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

// The own rules of the float, branch and compare sections.
constexpr int kFirstOwn = 1557, kLastOwn = 2054;

TEST(TradCompareRegistry, EveryOwnRuleOfTheSectionsHasItsCode) {
    sel::act::registerBuiltActions();
    int own = 0;
    for (int n = kFirstOwn; n <= kLastOwn; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++own;
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][n], nullptr) << "rule " << n << " " << sel::_string[n];
        for (int pass = 0; pass < 2; ++pass) {
            if (sel::_action_passes[n] & (1 << pass)) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
        }
    }
    EXPECT_EQ(own, 49 + 89);
}

class TradCompareTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSecondOperands();
    }

    pcodell_t* constant(uint32_t v) {
        pcodell_t* k = node(I_NOP);
        k->data.expr.cnst.value.type = CNST_U32;
        k->data.expr.cnst.value.value.int32 = v;
        return k;
    }
    // A node whose pattern has the constant leaf (left or right) or the
    // tested AND of a constant mask.
    pcodell_t* nodeFor(const std::string& text, uint32_t leftLeaf, uint32_t rightLeaf) {
        if (text.find("I_cop16") != std::string::npos) {
            const bool constLeft = text.find("I_cop16(I_CNST") != std::string::npos;
            pcodell_t* m = constant(constLeft ? leftLeaf : rightLeaf);
            pcodell_t* cop = constLeft ? node(I_cop16, m, node(I_NOP)) : node(I_cop16, node(I_NOP), m);
            cop->data.expr.cop = B_AND;
            return owned(node(I_NOP, cop));
        }
        return owned(node(I_NOP, constant(leftLeaf), constant(rightLeaf)));
    }

    Lines golden(const ocode* list) { return freshLabelsAsT(code(list)); }
};

// ---- Golden sequences ----

// The leaves of each hand-picked case; its code is the line of
// golden/trad_compare_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint32_t leftLeaf = 0, rightLeaf = 0;  // constant leaves of the pattern
};

// The rows' own code after the kids' code in the row's order; constants of
// both signs and addresses where the sequence depends on them.
const Golden kGoldens[] = {
    {1675, "-", {loc("a"), {}}},  // bncarry: I_LT8S(v8ram8,wreg)
    {1676, "-", {loc("b"), {}}},  // bncarry: I_LT8S(v8ram16,wreg)
    {1680, "-", {slot(0), {}}},  // bncarry: I_LT8U(v8stk0,wreg)
    {1681, "-", {slot(5), {}}},  // bncarry: I_LT8U(v8stk,wreg)
    {1682, "-", {loc("a"), {}}},  // bncarry: I_GT8S(v8ram8,wreg)
    {1683, "-", {loc("b"), {}}},  // bncarry: I_GT8S(v8ram16,wreg)
    {1686, "-", {slot(0), {}}},  // bncarry: I_GT8U(v8stk0,wreg)
    {1690, "-", {slot(0), {}}},  // bzero: I_EQ8(v8stk0,wreg)
    {1691, "-", {slot(5), {}}},  // bzero: I_EQ8(v8stk,wreg)
    {1695, "-", {slot(5)}, 0, 1},  // bzero: I_EQ8(v8stk,I_CNST8)
    {1696, "-", {slot(-6)}, 1, 0},  // bzero: I_EQ8(I_CNST8,v8stk)
    {1697, "-", {slot(0)}, 0, 1},  // bzero: I_EQ8(v8stk0,I_CNST8)
    {1698, "-", {slot(0)}, 1, 0},  // bzero: I_EQ8(I_CNST8,v8stk0)
    {1721, "konst(0x1234)", {konst(0x1234), loc("a2")}},  // bncarry: I_LT16U(gcnst,v16ram8)
    {1721, "konst(-5)", {konst(-5), loc("a2")}},  // bncarry: I_LT16U(gcnst,v16ram8)
    {1721, "address(k,2)", {address("k", 2), loc("a2")}},  // bncarry: I_LT16U(gcnst,v16ram8)
    {1722, "konst(0x1234)", {konst(0x1234), loc("b2")}},  // bncarry: I_LT16U(gcnst,v16ram16)
    {1722, "konst(-5)", {konst(-5), loc("b2")}},  // bncarry: I_LT16U(gcnst,v16ram16)
    {1722, "address(k,2)", {address("k", 2), loc("b2")}},  // bncarry: I_LT16U(gcnst,v16ram16)
    {1727, "-", {loc("a"), loc("a2")}},  // bncarry: I_LT16S(v16ram8,v16ram8)
    {1728, "-", {loc("b"), loc("a2")}},  // bncarry: I_LT16S(v16ram16,v16ram8)
    {1729, "-", {loc("b"), {}}},  // bncarry: I_LT16S(v16ram16,wregZE)
    {1730, "-", {loc("a"), loc("b2")}},  // bncarry: I_LT16S(v16ram8,v16ram16)
    {1731, "-", {loc("b"), loc("b2")}},  // bncarry: I_LT16S(v16ram16,v16ram16)
    {1732, "konst(0x1234)", {loc("a"), konst(0x1234)}},  // bncarry: I_LT16S(v16ram8,gcnst)
    {1732, "konst(-5)", {loc("a"), konst(-5)}},  // bncarry: I_LT16S(v16ram8,gcnst)
    {1732, "address(k,2)", {loc("a"), address("k", 2)}},  // bncarry: I_LT16S(v16ram8,gcnst)
    {1733, "konst(0x1234)", {loc("b"), konst(0x1234)}},  // bncarry: I_LT16S(v16ram16,gcnst)
    {1733, "konst(-5)", {loc("b"), konst(-5)}},  // bncarry: I_LT16S(v16ram16,gcnst)
    {1733, "address(k,2)", {loc("b"), address("k", 2)}},  // bncarry: I_LT16S(v16ram16,gcnst)
    {1734, "konst(0x1234)", {konst(0x1234), loc("a2")}},  // bncarry: I_LT16S(gcnst,v16ram8)
    {1734, "konst(-5)", {konst(-5), loc("a2")}},  // bncarry: I_LT16S(gcnst,v16ram8)
    {1734, "address(k,2)", {address("k", 2), loc("a2")}},  // bncarry: I_LT16S(gcnst,v16ram8)
    {1736, "-", {loc("b")}},  // bnzero: I_LT16S(v16ram16,I_CNST16)
    {1741, "konst(0x1234)", {loc("a"), konst(0x1234)}},  // bncarry: I_GT16U(v16ram8,gcnst)
    {1741, "konst(-5)", {loc("a"), konst(-5)}},  // bncarry: I_GT16U(v16ram8,gcnst)
    {1741, "address(k,2)", {loc("a"), address("k", 2)}},  // bncarry: I_GT16U(v16ram8,gcnst)
    {1742, "konst(0x1234)", {loc("b"), konst(0x1234)}},  // bncarry: I_GT16U(v16ram16,gcnst)
    {1742, "konst(-5)", {loc("b"), konst(-5)}},  // bncarry: I_GT16U(v16ram16,gcnst)
    {1742, "address(k,2)", {loc("b"), address("k", 2)}},  // bncarry: I_GT16U(v16ram16,gcnst)
    {1750, "-", {loc("a"), loc("a2")}},  // bncarry: I_GT16S(v16ram8,v16ram8)
    {1751, "-", {loc("b"), loc("a2")}},  // bncarry: I_GT16S(v16ram16,v16ram8)
    {1752, "-", {loc("a"), loc("b2")}},  // bncarry: I_GT16S(v16ram8,v16ram16)
    {1753, "-", {loc("b"), loc("b2")}},  // bncarry: I_GT16S(v16ram16,v16ram16)
    {1755, "konst(0x1234)", {loc("b"), konst(0x1234)}},  // bncarry: I_GT16S(v16ram16,gcnst)
    {1755, "konst(-5)", {loc("b"), konst(-5)}},  // bncarry: I_GT16S(v16ram16,gcnst)
    {1755, "address(k,2)", {loc("b"), address("k", 2)}},  // bncarry: I_GT16S(v16ram16,gcnst)
    {1756, "konst(0x1234)", {konst(0x1234), loc("a2")}},  // bncarry: I_GT16S(gcnst,v16ram8)
    {1756, "konst(-5)", {konst(-5), loc("a2")}},  // bncarry: I_GT16S(gcnst,v16ram8)
    {1756, "address(k,2)", {address("k", 2), loc("a2")}},  // bncarry: I_GT16S(gcnst,v16ram8)
    {1757, "konst(0x1234)", {konst(0x1234), loc("b2")}},  // bncarry: I_GT16S(gcnst,v16ram16)
    {1757, "konst(-5)", {konst(-5), loc("b2")}},  // bncarry: I_GT16S(gcnst,v16ram16)
    {1757, "address(k,2)", {address("k", 2), loc("b2")}},  // bncarry: I_GT16S(gcnst,v16ram16)
    {1762, "-", {slot(0), loc("a2")}},  // bzero: I_EQ16(v16stk0,v16ram8)
    {1763, "-", {loc("a"), slot(-6)}},  // bzero: I_EQ16(v16ram8,v16stk)
    {1764, "-", {slot(0), slot(-6)}},  // bzero: I_EQ16(v16stk0,v16stk)
    {1765, "-", {loc("a"), slot(0)}},  // bzero: I_EQ16(v16ram8,v16stk0)
    {1783, "-", {slot(0)}, 0, 18},  // bnzero: I_TST16(I_cop16(v16stk0,I_CNST16))
    {1784, "-", {slot(0)}, 0, 4608},  // bnzero: I_TST16(I_cop16(v16stk0,I_CNST16))
    {1785, "-", {slot(5)}, 0, 18},  // bnzero: I_TST16(I_cop16(v16stk,I_CNST16))
    {1786, "-", {slot(5)}, 0, 4608},  // bnzero: I_TST16(I_cop16(v16stk,I_CNST16))
    {1787, "-", {{}}, 0, 18},  // bnzero: I_TST16(I_cop16(rv16tblptr,I_CNST16))
    {1788, "-", {{}}, 0, 4608},  // bnzero: I_TST16(I_cop16(rv16tblptr,I_CNST16))
    {1789, "-", {loc("a")}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16ram8))
    {1790, "-", {loc("a")}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16ram8))
    {1791, "-", {loc("a")}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,s16ram8))
    {1792, "-", {loc("a")}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,s16ram8))
    {1793, "-", {loc("b")}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16ram16))
    {1794, "-", {loc("b")}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16ram16))
    {1795, "-", {slot(0)}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16stk0))
    {1796, "-", {slot(0)}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16stk0))
    {1797, "-", {slot(5)}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16stk))
    {1798, "-", {slot(5)}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,v16stk))
    {1799, "-", {{}}, 18, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,rv16tblptr))
    {1800, "-", {{}}, 4608, 0},  // bnzero: I_TST16(I_cop16(I_CNST16,rv16tblptr))
    {1815, "-", {loc("a"), loc("a2")}},  // bncarry: I_LT24U(s24ram8,v24ram8)
    {1816, "-", {loc("a"), loc("a2")}},  // bncarry: I_LT24U(v24ram8,s24ram8)
    {1817, "-", {loc("b"), loc("a2")}},  // bncarry: I_LT24U(v24ram16,s24ram8)
    {1818, "-", {loc("a"), loc("b2")}},  // bncarry: I_LT24U(s24ram8,v24ram16)
    {1827, "byteValue(0x123456)", {loc("a"), byteValue(0x123456)}},  // bncarry: I_LT24U(s24ram8,icnst)
    {1827, "byteValue(-2)", {loc("a"), byteValue(-2)}},  // bncarry: I_LT24U(s24ram8,icnst)
    {1832, "byteValue(0x123456)", {byteValue(0x123456), loc("a2")}},  // bncarry: I_LT24U(icnst,s24ram8)
    {1832, "byteValue(-2)", {byteValue(-2), loc("a2")}},  // bncarry: I_LT24U(icnst,s24ram8)
    {1841, "-", {loc("a"), loc("a2")}},  // bncarry: I_LT24S(s24ram8,v24ram8)
    {1842, "-", {loc("a"), loc("a2")}},  // bncarry: I_LT24S(v24ram8,s24ram8)
    {1843, "-", {loc("b"), loc("a2")}},  // bncarry: I_LT24S(v24ram16,s24ram8)
    {1844, "-", {loc("a"), loc("b2")}},  // bncarry: I_LT24S(s24ram8,v24ram16)
    {1847, "byteValue(0x123456)", {loc("a"), byteValue(0x123456)}},  // bncarry: I_LT24S(s24ram8,icnst)
    {1847, "byteValue(-2)", {loc("a"), byteValue(-2)}},  // bncarry: I_LT24S(s24ram8,icnst)
    {1848, "byteValue(0x123456)", {loc("a"), byteValue(0x123456)}},  // bncarry: I_LT24S(v24ram8,icnst)
    {1848, "byteValue(-2)", {loc("a"), byteValue(-2)}},  // bncarry: I_LT24S(v24ram8,icnst)
    {1851, "byteValue(0x123456)", {byteValue(0x123456), loc("a2")}},  // bncarry: I_LT24S(icnst,s24ram8)
    {1851, "byteValue(-2)", {byteValue(-2), loc("a2")}},  // bncarry: I_LT24S(icnst,s24ram8)
    {1859, "-", {loc("a"), loc("a2")}},  // bncarry: I_GT24U(s24ram8,v24ram8)
    {1860, "-", {loc("a"), loc("a2")}},  // bncarry: I_GT24U(v24ram8,s24ram8)
    {1861, "-", {loc("b"), loc("a2")}},  // bncarry: I_GT24U(v24ram16,s24ram8)
    {1862, "-", {loc("a"), loc("b2")}},  // bncarry: I_GT24U(s24ram8,v24ram16)
    {1871, "byteValue(0x123456)", {byteValue(0x123456), loc("a2")}},  // bncarry: I_GT24U(icnst,s24ram8)
    {1871, "byteValue(-2)", {byteValue(-2), loc("a2")}},  // bncarry: I_GT24U(icnst,s24ram8)
    {1876, "byteValue(0x123456)", {loc("a"), byteValue(0x123456)}},  // bncarry: I_GT24U(s24ram8,icnst)
    {1876, "byteValue(-2)", {loc("a"), byteValue(-2)}},  // bncarry: I_GT24U(s24ram8,icnst)
    {1885, "-", {loc("a"), loc("a2")}},  // bncarry: I_GT24S(s24ram8,v24ram8)
    {1886, "-", {loc("a"), loc("a2")}},  // bncarry: I_GT24S(v24ram8,s24ram8)
    {1887, "-", {loc("b"), loc("a2")}},  // bncarry: I_GT24S(v24ram16,s24ram8)
    {1888, "-", {loc("a"), loc("b2")}},  // bncarry: I_GT24S(s24ram8,v24ram16)
    {1891, "byteValue(0x123456)", {byteValue(0x123456), loc("a2")}},  // bncarry: I_GT24S(icnst,s24ram8)
    {1891, "byteValue(-2)", {byteValue(-2), loc("a2")}},  // bncarry: I_GT24S(icnst,s24ram8)
    {1893, "byteValue(0x123456)", {byteValue(0x123456), loc("b2")}},  // bncarry: I_GT24S(icnst,v24ram16)
    {1893, "byteValue(-2)", {byteValue(-2), loc("b2")}},  // bncarry: I_GT24S(icnst,v24ram16)
    {1895, "byteValue(0x123456)", {loc("a"), byteValue(0x123456)}},  // bncarry: I_GT24S(s24ram8,icnst)
    {1895, "byteValue(-2)", {loc("a"), byteValue(-2)}},  // bncarry: I_GT24S(s24ram8,icnst)
    {1902, "-", {loc("a"), loc("a2")}},  // bzero: I_EQ24(v24ram8,s24ram8)
    {1903, "-", {loc("a"), loc("a2")}},  // bzero: I_EQ24(s24ram8,v24ram8)
    {1904, "-", {loc("a"), loc("b2")}},  // bzero: I_EQ24(s24ram8,v24ram16)
    {1905, "-", {loc("b"), loc("a2")}},  // bzero: I_EQ24(v24ram16,s24ram8)
    {1915, "konst(0x123456)", {konst(0x123456), loc("a2")}},  // bzero: I_EQ24(gcnst,s24ram8)
    {1915, "konst(-5)", {konst(-5), loc("a2")}},  // bzero: I_EQ24(gcnst,s24ram8)
    {1915, "address(k,2)", {address("k", 2), loc("a2")}},  // bzero: I_EQ24(gcnst,s24ram8)
    {1920, "konst(0x123456)", {loc("a"), konst(0x123456)}},  // bzero: I_EQ24(s24ram8,gcnst)
    {1920, "konst(-5)", {loc("a"), konst(-5)}},  // bzero: I_EQ24(s24ram8,gcnst)
    {1920, "address(k,2)", {loc("a"), address("k", 2)}},  // bzero: I_EQ24(s24ram8,gcnst)
    {1927, "-", {{}}},  // bnzero: I_TST24(aarg24)
    {2054, "-", {{}}},  // bnzero: I_TST32(aarg32)
};

TEST_F(TradCompareTest, ComparesEmitTheirSequences) {
    std::vector<GoldenRun> runs;
    for (const Golden& g : kGoldens) {
        pcodell_t* p = nodeFor(sel::_string[g.rule], g.leftLeaf, g.rightLeaf);
        runs.push_back({g.rule, g.name, golden(run(2, g.rule, p, g.leaves).ilist)});
    }
    GoldenFile("trad_compare_worked").check(runs);
}

TEST_F(TradCompareTest, SignedComparesWithAFloatConstantStop) {
    for (int rule : {1732, 1733, 1734, 1755, 1756, 1757}) {
        const std::string text = sel::_string[rule];
        const bool constLeft = text.find("(gcnst") != std::string::npos;
        std::vector<Leaf> leaves = {loc("a"), floatBits(0x3F800000)};
        if (constLeft) std::swap(leaves[0], leaves[1]);
        pcodell_t* p = nodeFor(text, 0, 0);
        EXPECT_DEATH(run(2, rule, p, leaves), "Internal compiler error") << "rule " << rule;
    }
}

// ---- Every compare rule on the core model ----

std::vector<uint32_t> boundaries(int bytes) {
    const uint32_t m = maskOf(bytes), top = 1u << (8 * bytes - 1);
    std::vector<uint32_t> v = {0, 1, 2, top - 2, top - 1, top, top + 1, m - 1, m, 0x7F, 0x80, 0xFF, 0x100};
    if (bytes > 2) v.push_back(0x10000);
    for (uint32_t& x : v) x &= m;
    return v;
}

bool holds(const CompareShape& s, uint32_t l, uint32_t r) {
    const std::string kind = s.op.substr(0, 2);
    if (kind == "EQ") return l == r;
    if (kind == "TS") return l != 0;
    const bool lt = kind == "LT";
    if (s.isSigned())
        return lt ? signedOf(l, s.width) < signedOf(r, s.width) : signedOf(l, s.width) > signedOf(r, s.width);
    return lt ? l < r : l > r;
}

class TradCompareRun : public TradCompareTest {
protected:
    void SetUp() override {
        TradCompareTest::SetUp();
        sim_ = standardMachine();
        sim_->place(sym("a2"), 0x28);
        sim_->place(sym("b2"), 0x3B0);
        bindFixedMathLibrary(*sim_);
    }

    // A kid of class `cls` holding v (its own width), on side 0 or 1; slot
    // classes other than the 0 forms sit at `k`.
    AttribFrame setUp(const std::string& cls, uint32_t v, int n, int side, int32_t k, bool address) {
        AttribFrame f{};
        auto put = [&](uint32_t at) {
            sim_->put(at, n, v);
            for (int b = 0; b < n; ++b) kept_.emplace_back(at + b, static_cast<uint8_t>(v >> (8 * b)));
        };
        if (cls == "aarg24" || cls == "aarg32") {
            put(sim_->address_of(cls == "aarg24" ? AARGB2sym : AARGB3sym));
        } else if (cls.find("ram8") != std::string::npos) {
            f.sym = sym(side == 0 ? "a" : "a2");
            put(sim_->address_of(f.sym));
        } else if (cls.find("ram16") != std::string::npos) {
            f.sym = sym(side == 0 ? "b" : "b2");
            put(sim_->address_of(f.sym));
        } else if (cls.find("stk0") != std::string::npos) {
            put(kFsr2);
        } else if (cls.find("stk") != std::string::npos) {
            f.offset = k;
            put(kFsr2 + k);
        } else if (cls.find("tblptr") != std::string::npos) {
            sim_->put_rom(kTblptr, n, v);
        } else if (cls == "wreg" || cls == "wregZE") {
            sim_->set_w(static_cast<uint8_t>(v));
        } else if (cls == "icnst") {
            f.icnst = static_cast<int32_t>(v);
        } else if (cls == "gcnst") {
            setGeneralConstant(f, v, address, *sim_);
        } else {
            ADD_FAILURE() << "unknown operand class " << cls;
        }
        return f;
    }

    void check(int rule, const CompareShape& s, uint32_t lv, uint32_t rv, int32_t k, bool address) {
        kept_.clear();
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(7);
        // A flag the compare did not set must not pass for its answer.
        sim_->mem[Q8xSim::A_STATUS] = (lv ^ rv ^ rule) & 1 ? 0x1F : 0x00;
        std::vector<AttribFrame> leaves;
        uint32_t cl = 0, cr = 0, leftLeaf = 0, rightLeaf = 0;
        const bool test = s.op.rfind("TST", 0) == 0;
        for (size_t i = 0; i < s.args.size(); ++i) {
            const std::string& arg = s.args[i];
            const uint32_t v = i == 0 ? lv : rv;
            if (arg.rfind("I_cop", 0) == 0) {
                const std::vector<std::string> parts = sel::act::operandsOf(arg);
                const bool constLeft = parts[0].rfind("I_CNST", 0) == 0;
                (constLeft ? leftLeaf : rightLeaf) = rv;
                leaves.push_back(setUp(constLeft ? parts[1] : parts[0], lv, 2, 0, k, false));
                cl = lv & rv;
                break;
            }
            if (arg.rfind("I_CNST", 0) == 0) {
                (i == 0 ? leftLeaf : rightLeaf) = v;
                (i == 0 ? cl : cr) = v & maskOf(s.width);
                continue;
            }
            const int n = arg == "wreg" ? s.width : arg == "wregZE" ? 1 : s.width;
            leaves.push_back(setUp(arg, v, n, static_cast<int>(i), i == 0 ? k : -k, address));
            (i == 0 ? cl : cr) = v & maskOf(arg == "wregZE" ? 1 : s.width);
        }
        if (test && s.args[0].rfind("I_cop", 0) != 0) cr = 0;
        pcodell_t* p = nodeFor(sel::_string[rule], leftLeaf, rightLeaf);
        ocode* list = runOwned(2, rule, p, leaves).ilist;
        const Q8xSim::Result r = sim_->run(list);
        const Lines text = r.ok && r.exit == nullptr ? Lines{} : code(list);
        objFree(list);
        ASSERT_TRUE(r.ok) << r.error << "\n" << ::testing::PrintToString(text);
        ASSERT_EQ(r.exit, nullptr) << ::testing::PrintToString(text);
        const bool want = test ? cl != 0 : holds(s, cl, cr);
        bool got = false;
        if (s.result == "bncarry") got = !sim_->flag(Q8xSim::C);
        if (s.result == "bzero") got = sim_->flag(Q8xSim::Z);
        if (s.result == "bnzero") got = !sim_->flag(Q8xSim::Z);
        ASSERT_EQ(got, want) << std::hex << "L=" << lv << " R=" << rv << " k=" << std::dec << k
                             << (address ? " (address)" : "");
        for (const auto& [at, byte] : kept_) ASSERT_EQ(sim_->mem[at], byte) << "byte at " << at;
        ASSERT_EQ(sim_->fsr(1), kFsr1);
        ASSERT_EQ(sim_->fsr(2), kFsr2);
    }

    std::vector<uint32_t> valuesOf(const CompareShape& s, size_t i, int rule) {
        if (i >= s.args.size()) return {0};
        const std::string& arg = s.args[i];
        if (arg.rfind("I_CNST", 0) == 0) return {rule == 1736 ? 0u : 1u};  // the one constant each rule takes
        if (arg == "wregZE" || s.width == 1) return {0, 1, 2, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
        return boundaries(s.width);
    }

    void runRule(int rule) {
        const CompareShape s = compareShapeOf(rule);
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        std::mt19937 rng(static_cast<unsigned>(rule));
        std::vector<uint32_t> lvals = valuesOf(s, 0, rule), rvals = valuesOf(s, 1, rule);
        const bool masked = s.args[0].rfind("I_cop", 0) == 0;
        if (masked) {
            // The mask lies within the byte the rule tests: odd rules test
            // the low byte, even ones the high byte.
            rvals = rule % 2 ? std::vector<uint32_t>{0x0001, 0x0080, 0x00FF, 0x0000}
                             : std::vector<uint32_t>{0x0100, 0x8000, 0xFF00, 0x0000};
        }
        // Random pairs of equal sign and close value catch a wrong borrow chain.
        for (int i = 0; i < 6 && !masked && lvals.size() > 1 && rvals.size() > 1; ++i) {
            const uint32_t x = rng() & maskOf(s.width);
            lvals.push_back(x);
            rvals.push_back(x ^ (1u << (rng() % (8 * s.width - 1))));
        }
        const bool hasGcnst = s.args.size() > 1 && (s.args[0] == "gcnst" || s.args[1] == "gcnst");
        // A slot away from the frame pointer sits above it and below it.
        bool slots = false;
        for (const std::string& a : s.args)
            slots = slots || a.find("stk,") != std::string::npos ||
                    (a.find("stk") != std::string::npos && a.find("stk0") == std::string::npos);
        for (int32_t k : slots ? std::vector<int32_t>{3, -6} : std::vector<int32_t>{3})
            for (int address = 0; address < (hasGcnst ? 2 : 1); ++address)
                for (uint32_t lv : lvals)
                    for (uint32_t rv : rvals) {
                        check(rule, s, lv, rv, k, address);
                        if (HasFatalFailure()) return;
                    }
    }

    std::unique_ptr<Q8xSim> sim_;
    std::vector<std::pair<uint32_t, uint8_t>> kept_;
};

TEST_F(TradCompareRun, EveryCompareAnswersAsC) {
    int ran = 0;
    for (int n = 1608; n <= kLastOwn; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        runRule(n);
        if (HasFatalFailure()) return;
        ++ran;
    }
    EXPECT_EQ(ran, 89);
}

}  // namespace
