// The byte multiply, divide and modulus: every rule's code against its
// golden sequence, the forms in W run on the core model for every byte
// against C (signed and unsigned), the hardware products on boundary and
// random operands, the pass-through and constant results, and the refused
// constants.
#include <string>
#include <vector>

#include "arith_sim_fixture.h"

namespace {

// Walks one contiguous block of rule numbers and decides from the number and the rule's shape what
// to run and what to expect. opOf and constantOf turn a number into an operator and a constant,
// opNode builds the tree from them, and cResult supplies the expected byte. The tests then split
// the block by the shape's left side: results in W, products in PRODL, destinations, constants and
// passed-through operands. Both helper tables depend on the numbering, so a rule inserted into the
// block shifts them all.
constexpr int kFirst = 594, kLast = 716;

// The limits are tested in rising order, each relying on the ones before it: rule 650 fails the
// first test and is an unsigned multiply. Meaningful only for kFirst to kLast, since anything
// higher falls through to I_MOD8U.
int opOf(int rule) {
    if (rule <= 647) return I_MUL8S;
    if (rule <= 687) return I_MUL8U;
    if (rule <= 694) return I_DIV8S;
    if (rule <= 707) return I_DIV8U;
    if (rule <= 711) return I_MOD8S;
    return I_MOD8U;
}

// The constant each constant rule serves (716: any power of two above 1).
int constantOf(int rule) {
    if ((rule >= 602 && rule <= 613) || (rule >= 654 && rule <= 665) || (rule >= 688 && rule <= 693) ||
        (rule >= 695 && rule <= 700) || (rule >= 708 && rule <= 715))
        return 1;
    // 0xFF is -1 here, as these rules belong to signed operators.
    if (rule == 614 || rule == 615 || rule == 694) return 0xFF;
    struct Pair {
        int first, c;
    };
    // An entry covers two neighbouring rules, so 629 finds {628, 0xFE}. The same byte can mean
    // different numbers: 0x80 is -128 for signed rule 640 and 128 for unsigned rule 680.
    static const Pair pairs[] = {{616, 2},    {618, 4},    {620, 8},    {622, 16},   {624, 32},   {626, 64},
                                 {628, 0xFE}, {630, 0xFC}, {632, 0xF8}, {634, 0xF0}, {636, 0xE0}, {638, 0xC0},
                                 {640, 0x80}, {642, 2},    {644, 4},    {646, 0},    {668, 2},    {670, 4},
                                 {672, 8},    {674, 16},   {676, 32},   {678, 64},   {680, 128},  {682, 2},
                                 {684, 4},    {686, 0}};
    for (const Pair& p : pairs)
        if (rule == p.first || rule == p.first + 1) return p.c;
    // Rule 701 gives 2 and rule 707 gives 128.
    if (rule >= 701 && rule <= 707) return 1 << (rule - 700);
    if (rule == 716) return 8;
    // A marker outside the byte range is needed because 0 is a real constant, for rules 646 and
    // 686.
    return -1;  // a general product
}

// C's byte result of the rule's operator on x and the constant c.
uint8_t cResult(int op, uint8_t x, uint8_t c) {
    // Sign extension to int keeps -128 / -1 defined: the quotient 128 fits an int and narrows to
    // 0x80. None of the divide and modulus rules is given the constant 0, so no division here has
    // a zero divisor.
    const int sx = static_cast<int8_t>(x), sc = static_cast<int8_t>(c);
    switch (op) {
        case I_MUL8S:
        // One expression serves both signs because the low byte of a product does not depend on
        // them: 0xFF * 2 is 0x1FE as unsigned and -2 as signed, and both end in 0xFE.
        case I_MUL8U: return static_cast<uint8_t>(x * c);
        case I_DIV8S: return static_cast<uint8_t>(sx / sc);
        case I_DIV8U: return static_cast<uint8_t>(x / c);
        case I_MOD8S: return static_cast<uint8_t>(sx % sc);
        default: return static_cast<uint8_t>(x % c);
    }
}

class Mul8Test : public ArithSimTest {
protected:
    // Both kids hold the constant, so a rule finds it whichever side it reads. The mask keeps
    // negative constants as a plain byte, -1 as 0xFF.
    pcodell_t* opNode(int rule, int c) {
        pcodell_t* l = node(I_CNST8);
        pcodell_t* r = node(I_CNST8);
        l->data.expr.cnst.value.value.int32 = c & 0xFF;
        r->data.expr.cnst.value.value.int32 = c & 0xFF;
        return owned(node(opOf(rule), l, r));
    }
    static std::vector<Leaf> leavesOf(const RuleShape& s, const Leaf& dest) {
        std::vector<Leaf> out;
        for (const std::string& cls : s.leaves) out.push_back(standardLeaf(cls, false, dest));
        return out;
    }
};

TEST_F(Mul8Test, EveryRuleHasItsCode) {
    std::vector<int> missing;
    // The list numbers these actions as 20000 plus the rule, so the offset is removed before
    // comparing with the block's limits.
    for (int m : sel::missingActions<pcodell_t>())
        if (m - 20000 >= kFirst && m - 20000 <= kLast) missing.push_back(m - 20000);
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

TEST_F(Mul8Test, RulesEmitTheirSequences) {
    std::vector<GoldenRun> runs;
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const RuleShape s = shapeOf(rule);
        const Leaf dest = standardDest(s.lhs);
        const int c = constantOf(rule);
        // General products have no constant, so the marker -1 is replaced by 0 before it reaches
        // the tree.
        AttribFrame out = run(2, rule, opNode(rule, c < 0 ? 0 : c), leavesOf(s, dest), frame(dest));
        runs.push_back({rule, "-", code(out.ilist)});
    }
    GoldenFile("mul8").check(runs);
}

// Every form computed in W, on every byte.
TEST_F(Mul8Test, FormsInWMatchCOnEveryByte) {
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const RuleShape s = shapeOf(rule);
        if (s.lhs != "wreg" && s.lhs != "wreg_Z") continue;
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        std::vector<int> constants = {constantOf(rule)};
        // Rule 716 takes a whole family of constants, so the single sample from constantOf is
        // widened to all powers of two from 2 to 128.
        if (rule == 716) constants = {2, 4, 8, 16, 32, 64, 128};
        for (int c : constants)
            for (int x = 0; x < 256; ++x) {
                resetMachine();
                AttribFrame out = run(2, rule, opNode(rule, c), {{}});
                // W is loaded after the code has been generated and before it runs; the operand is
                // W itself, which is why the leaf is empty.
                sim_->set_w(static_cast<uint8_t>(x));
                Q8xSim::Result r = sim_->run(out.ilist);
                ASSERT_TRUE(r.ok) << r.error;
                const uint8_t want = cResult(opOf(rule), static_cast<uint8_t>(x), static_cast<uint8_t>(c));
                ASSERT_EQ(sim_->w(), want) << "x " << x << " c " << c;
                // A wreg_Z result also promises that the Z flag agrees with the byte, so that a
                // consumer can branch without testing W again.
                if (s.lhs == "wreg_Z") {
                    ASSERT_EQ(sim_->flag(Q8xSim::Z), want == 0) << "x " << x << " c " << c;
                }
            }
    }
}

// The hardware products: the low byte in PRODL, signed or not.
TEST_F(Mul8Test, ProductsMatchC) {
    // Values around zero and around the sign change, paired in both orders to give 64 pairs; the
    // loop below adds 16 random ones.
    const uint8_t edges[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (uint8_t x : edges)
        for (uint8_t y : edges) pairs.push_back({x, y});
    for (int i = 0; i < 16; ++i) pairs.push_back({static_cast<uint8_t>(random16()), static_cast<uint8_t>(random16())});
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const RuleShape s = shapeOf(rule);
        if (s.lhs != "prodl") continue;
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        for (auto [x, y] : pairs) {
            resetMachine();
            uint8_t v[2] = {x, y};
            for (int i = 0; i < 2; ++i) place(placeOf(s.leaves[i], false), v[i], Dst::Acc, 1);
            runOnCore(rule, opNode(rule, 0), Dst::Acc);
            // Only the low byte is compared: 0xFF * 0xFF is 0xFE01, so PRODL must hold 0x01.
            ASSERT_EQ(sim_->mem[Q8xSim::A_PRODL], static_cast<uint8_t>(x * y)) << int(x) << " * " << int(y);
        }
    }
}

// By -1 into a destination; by 1 and divided by 1 the operand itself; the
// remainder by 1 the constant 0, the operand's code kept.
TEST_F(Mul8Test, ResultsThatAreLocationsOrConstants) {
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        if (s.lhs == "rv8ram8" || s.lhs == "rv8ram16") {
            // 0x80 is the edge case, as its negation does not fit a signed byte and comes back as
            // 0x80; 0x01 becomes 0xFF.
            for (int x : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                resetMachine();
                place(placeOf(s.leaves[0], false), static_cast<uint32_t>(x), Dst::Acc, 1);
                const Dst d = s.lhs == "rv8ram16" ? Dst::Bank : Dst::Acc;
                runOnCore(rule, opNode(rule, 0xFF), d);
                EXPECT_EQ(sim_->mem[destAddress(d)], static_cast<uint8_t>(-x)) << x;
            }
        } else if (s.lhs == "icnst") {
            AttribFrame start{};
            // A start value other than 0 proves that the rule writes the constant and does not
            // just inherit it.
            start.icnst = 7;
            AttribFrame out = run(2, rule, opNode(rule, 1), {slot(4)}, start);
            EXPECT_EQ(out.icnst, 0);
            EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
        } else if (s.lhs != "prodl" && s.lhs[0] != 'w') {
            const Leaf l = standardLeaf(s.leaves[0], false, {});
            // The frame starts at b + 9, unlike the kid's place, to show which words are taken
            // over. Pointer results keep both words of b + 9, v8stk_i takes the kid's offset but
            // keeps the symbol, and the others take both from the kid.
            AttribFrame start = frame(loc("b", 9));
            AttribFrame out = run(2, rule, opNode(rule, 1), {l}, start);
            EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
            const bool pointer = s.lhs == "rv8fsr0" || s.lhs == "rv8tblptr";
            EXPECT_EQ(out.offset, pointer ? 9 : l.offset);
            EXPECT_EQ(out.sym, pointer || s.lhs == "v8stk_i" ? sym("b") : sym(l.sym));
        }
    }
}

TEST_F(Mul8Test, BrokenConstantsAreInternalErrors) {
    // These rules stand for the constants 2, 4 and 0, so 3 suits none of them. The death test runs
    // the action in a child process, leaving this one's state intact for the next rule.
    for (int rule : {642, 643, 644, 645, 646, 647, 682, 683, 684, 685, 686, 687})
        EXPECT_DEATH(run(2, rule, opNode(rule, 3), {{}}), "Internal compiler error") << "rule " << rule;
}

}  // namespace
