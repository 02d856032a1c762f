// The 16-bit add, and, or and xor with an operand in W, their low byte into
// W, and the same operations into a software-stack slot: every rule's code
// against its golden sequence for the kinds it serves, every rule run on
// the core model over boundary and random operands against C (for add the
// low byte's carry must reach the high byte, or bit 8 of W's carry), with
// the destination also one of the operands, and the refused kinds and
// constants.
#include <algorithm>
#include <string>
#include <vector>

#include "arith_sim_fixture.h"

namespace {

struct Range {
    int lo, hi;
};
const Range kRanges[] = {{807, 886}, {896, 897}, {917, 1013}};

bool in(int rule, std::initializer_list<Range> ranges) {
    for (Range r : ranges)
        if (rule >= r.lo && rule <= r.hi) return true;
    return false;
}

// The operation kinds a rule serves.
std::vector<int32_t> kindsOf(int rule) {
    if (in(rule, {{828, 829}, {834, 834}, {836, 836}, {838, 838}, {840, 858}, {875, 877}, {881, 883}, {896, 897},
                  {922, 922}, {928, 928}, {934, 934}, {940, 940}, {946, 946}, {951, 951}, {959, 959}, {964, 964},
                  {966, 966}, {968, 968}, {971, 971}, {977, 977}, {983, 983}, {989, 989}, {995, 995},
                  {1003, 1009}, {1012, 1013}}))
        return {B_ADD};
    if (in(rule, {{835, 835}, {837, 837}, {839, 839}, {859, 874}, {878, 880}, {884, 886}, {929, 929}, {941, 941},
                  {965, 965}, {967, 967}, {972, 972}, {978, 978}}))
        return {B_AND, B_OR, B_XOR};
    if (rule == 953 || rule == 969) return {B_OR};
    if (rule == 954 || rule == 970) return {B_AND, B_XOR};
    return {B_ADD, B_AND, B_OR, B_XOR};
}

uint32_t combine(int32_t cop, uint32_t x, uint32_t y) {
    switch (cop) {
        case B_ADD: return x + y;
        case B_AND: return x & y;
        case B_OR: return x | y;
        default: return x ^ y;
    }
}

const char* kindName(int32_t cop) {
    static const char* names[] = {"add", "and", "or", "xor"};
    return names[cop];
}

// Whether a leaf of class cls may be the destination of a rule with result
// lhs: the same storage.
bool mayAlias(const std::string& cls, const std::string& lhs) {
    return (lhs == "rv16stk_i" && cls == "v16stk_i") || (lhs == "rv16ram16" && cls == "v16ram16") ||
           (lhs == "rv16ram8" && cls == "v16ram8");
}

class Arith16CopTest : public ArithSimTest {
protected:
    // The node a rule matched: an I_cop16 over two 16-bit literals 1, or for
    // the low-byte rules the conversion above it.
    pcodell_t* opNode(int rule, int32_t cop, uint16_t literal = 1) {
        pcodell_t* l = node(I_CNST16);
        pcodell_t* r = node(I_CNST16);
        l->data.expr.cnst.value.value.int32 = literal;
        r->data.expr.cnst.value.value.int32 = literal;
        pcodell_t* c = node(I_cop16, l, r);
        c->data.expr.cop = cop;
        return owned(rule <= 829 ? node(I_C16TO8, c) : c);
    }

    static std::vector<Leaf> leavesOf(const RuleShape& s, const Leaf& dest, int same) {
        std::vector<Leaf> out;
        for (size_t i = 0; i < s.leaves.size(); ++i) {
            const int operand = s.constLeft ? 1 : static_cast<int>(i);
            const bool second = i == 1 && placeOf(s.leaves[i], false) == placeOf(s.leaves[0], false);
            out.push_back(operand == same ? dest : standardLeaf(s.leaves[i], second, dest));
        }
        return out;
    }

    // Runs the rule on x op y and returns the result where the rule leaves
    // it; want_ receives C's result.
    uint32_t result(int rule, int32_t cop, uint32_t x, uint32_t y, int same) {
        const RuleShape s = shapeOf(rule);
        resetMachine();
        const Dst d = destOf(s.lhs);
        sim_->put(destAddress(d), 2, 0x5A5A);
        uint32_t v[2] = {x, y};
        size_t leaf = 0;
        for (int operand = 0; operand < 2; ++operand) {
            if ((operand == 0 && s.constLeft) || (operand == 1 && s.constRight)) {
                v[operand] = 1;
                continue;
            }
            const std::string& cls = s.leaves[leaf++];
            const bool second = leaf == 2 && placeOf(cls, false) == placeOf(s.leaves[0], false);
            Put put = operand == same ? Put::Dest : placeOf(cls, second);
            const bool byte = cls[1] == '8' || cls == "wreg" || cls == "wregZE";
            if (byte) v[operand] &= 0xFF;
            if (put == Put::WC) v[operand] &= 0x1FF;
            place(put, v[operand], d, byte && put != Put::WZe ? 1 : 2);
        }
        runOnCore(rule, opNode(rule, cop), d);
        const uint32_t full = combine(cop, v[0], v[1]);
        if (s.lhs == "wregC") {
            want_ = full & 0x1FF;
            return sim_->w() | (sim_->flag(Q8xSim::C) ? 0x100 : 0);
        }
        if (s.lhs[0] == 'w') {  // wreg, wreg_Z, wregZE: one byte in W
            want_ = full & 0xFF;
            return sim_->w();
        }
        want_ = full & 0xFFFF;
        return sim_->get(destAddress(d), 2);
    }
    uint32_t want_ = 0;
};

TEST_F(Arith16CopTest, EveryRuleHasItsCode) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>())
        for (Range r : kRanges)
            if (m - 20000 >= r.lo && m - 20000 <= r.hi) missing.push_back(m - 20000);
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

TEST_F(Arith16CopTest, RulesEmitTheirSequences) {
    std::vector<GoldenRun> runs;
    for (Range range : kRanges)
        for (int rule = range.lo; rule <= range.hi; ++rule) {
            const RuleShape s = shapeOf(rule);
            const Leaf dest = standardDest(s.lhs);
            for (int32_t cop : kindsOf(rule)) {
                if (cop == B_XOR && kindsOf(rule).size() > 1) continue;  // as or
                std::vector<int> sames = {-1};
                for (size_t i = 0; i < s.leaves.size(); ++i)
                    if (mayAlias(s.leaves[i], s.lhs)) sames.push_back(s.constLeft ? 1 : static_cast<int>(i));
                for (int same : sames) {
                    AttribFrame out = run(2, rule, opNode(rule, cop), leavesOf(s, dest, same), frame(dest));
                    runs.push_back({rule, std::string(kindName(cop)) + (same < 0 ? "" : same ? ",D=R" : ",D=L"),
                                    code(out.ilist)});
                }
            }
        }
    GoldenFile("arith16cop").check(runs);
}

TEST_F(Arith16CopTest, ResultsMatchC) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t x : edges16())
        for (uint32_t y : edges16()) pairs.push_back({x, y});
    for (int i = 0; i < 16; ++i) pairs.push_back({random16(), random16()});
    auto check = [&](int rule) {
        const RuleShape s = shapeOf(rule);
        std::vector<int> sames = {-1};
        for (size_t i = 0; i < s.leaves.size(); ++i)
            if (mayAlias(s.leaves[i], s.lhs)) sames.push_back(s.constLeft ? 1 : static_cast<int>(i));
        for (int32_t cop : kindsOf(rule))
            for (int same : sames)
                for (auto [x, y] : pairs) {
                    const uint32_t got = result(rule, cop, x, y, same);
                    if (got != want_ || sim_->fsr(0) != kFsr0 || sim_->tblptr() != kTblptr ||
                        sim_->fsr(1) != kFsr1 - argBytes_) {
                        ADD_FAILURE() << kindName(cop) << " of " << std::hex << x << ", " << y
                                      << (same >= 0 ? " in place" : "") << " gives " << got << ", not " << want_
                                      << "; FSR0 " << sim_->fsr(0) << " TBLPTR " << sim_->tblptr() << " FSR1 "
                                      << sim_->fsr(1);
                        return;
                    }
                }
    };
    for (Range range : kRanges)
        for (int rule = range.lo; rule <= range.hi; ++rule) {
            SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
            check(rule);
        }
}

// Constants whose bytes pick a form: and with exactly 255 reads the operand
// alone, a zero byte is still loaded, an address gives its low and high
// relocations.
TEST_F(Arith16CopTest, ConstantForms) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/arith16cop_worked.txt keyed by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t cop;
        std::vector<Leaf> leaves;
    };
    const Case cases[] = {
        {811, "-", B_AND, {loc("a", 2), byteValue(255)}},
        {814, "-", B_AND, {byteValue(255), loc("c")}},
        {813, "-", B_OR, {byteValue(0x100), loc("a", 2)}},
        {826, "-", B_XOR, {slot(4), address("r", 3)}},
        {896, "-", B_ADD, {address("r", 3), {}}},
        {1000, "-", B_AND, {address("r", 3), {}}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        const RuleShape s = shapeOf(c.rule);
        AttribFrame out = run(2, c.rule, opNode(c.rule, c.cop), c.leaves, frame(standardDest(s.lhs)));
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("arith16cop_worked").check(runs);
}

TEST_F(Arith16CopTest, BrokenConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        int32_t cop;
        std::vector<Leaf> leaves;
        uint16_t literal;
    };
    const Bad cases[] = {
        {834, B_OR, {slot(4), slot(8)}, 1},                  // add only
        {835, B_ADD, {slot(4), slot(8)}, 1},                 // never add
        {842, B_XOR, {loc("a", 2), {}}, 1},
        {869, B_ADD, {loc("a", 2), {}}, 1},
        {828, B_OR, {slot(4)}, 1},                           // add of 1 only
        {829, B_ADD, {slot(4)}, 2},
        {922, B_ADD, {loc("a", 2)}, 0x0101},
        {1013, B_AND, {slot(12)}, 1},
        {953, B_XOR, {slot(4), {}}, 1},
        {954, B_OR, {slot(4), {}}, 1},
        {921, B_ADD, {loc("a", 2), floatBits(0x3F800000)}, 1},
        {1011, B_ADD, {floatBits(0x3F800000), slot(12)}, 1},
        {982, 7, {{}, konst(5)}, 1},                         // no literal instruction for the kind
    };
    for (const Bad& c : cases)
        EXPECT_DEATH(run(2, c.rule, opNode(c.rule, c.cop, c.literal), c.leaves, frame(slot(12))),
                     "Internal compiler error")
            << "rule " << c.rule;
}

}  // namespace
