// The 16-bit subtraction into RAM and into stack slots: every rule's code
// against its golden sequence, every rule run on the core model over
// boundary and random operands against C's difference modulo 2^16 (the
// borrow must cross the byte boundary), in place and into the pointer it
// reads through, and the refused constants.
#include <algorithm>
#include <string>
#include <vector>

#include "arith_sim_fixture.h"

namespace {

constexpr int kFirst = 1014, kLast = 1169;

bool rulesFsr0Moves(int rule) { return rule >= 1032 && rule <= 1039; }
bool rulesTblptrMoves(int rule) { return rule >= 1040 && rule <= 1047; }
bool hasInPlaceForm(int rule) {
    static const std::vector<int> v = {1022, 1023, 1024, 1025, 1026, 1027, 1054, 1055, 1057, 1059, 1061,
                                       1063, 1065, 1067, 1069, 1070, 1072, 1140, 1162};
    return std::find(v.begin(), v.end(), rule) != v.end();
}
bool readsFsr0(int rule) {
    return (rule >= 1032 && rule <= 1039) || rule == 1135 || rule == 1136 || rule == 1155 || rule == 1156;
}
bool readsRom(int rule) {
    return (rule >= 1040 && rule <= 1047) || rule == 1137 || rule == 1138 || rule == 1157 || rule == 1158;
}

class Sub16Test : public ArithSimTest {
protected:
    // The subtraction node; both kids are 16-bit literals of `literal`,
    // read only by the rules that subtract the constant 1.
    pcodell_t* sub16(uint16_t literal = 1) {
        pcodell_t* l = node(I_CNST16);
        pcodell_t* r = node(I_CNST16);
        l->data.expr.cnst.value.value.int32 = literal;
        r->data.expr.cnst.value.value.int32 = literal;
        return owned(node(I_SUB16, l, r));
    }

    // The standard leaves of a rule; `same` names the operand (0 left, 1
    // right) that is the destination itself, -1 none.
    static std::vector<Leaf> leavesOf(const RuleShape& s, const Leaf& dest, int same) {
        std::vector<Leaf> out;
        for (size_t i = 0; i < s.leaves.size(); ++i) {
            const int operand = s.constLeft ? 1 : static_cast<int>(i);
            const std::string& cls = s.leaves[i];
            const bool second = i == 1 && placeOf(cls, false) == placeOf(s.leaves[0], false);
            out.push_back(operand == same ? dest : standardLeaf(cls, second, dest));
        }
        return out;
    }

    // Runs rule on x - y; `same` as for leavesOf; returns the difference
    // read back from the destination.
    uint32_t difference(int rule, uint32_t x, uint32_t y, int same) {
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
            Put put = placeOf(cls, second);
            if (operand == same) put = Put::Dest;
            if (put == Put::WZe) v[operand] &= 0xFF;
            if (put == Put::WC) v[operand] &= 0x1FF;
            place(put, v[operand], d);
        }
        runOnCore(rule, sub16(), d);
        want_ = (v[0] - v[1]) & 0xFFFF;
        return sim_->get(destAddress(d), 2);
    }
    uint32_t want_ = 0;
};

TEST_F(Sub16Test, EveryRuleHasItsCode) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>())
        if (m - 20000 >= kFirst && m - 20000 <= kLast) missing.push_back(m - 20000);
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

TEST_F(Sub16Test, RulesEmitTheirSequences) {
    addSymbol("fsr0l", FSR0Lsym);
    addSymbol("tblptrl", TBLPTRLsym);
    std::vector<GoldenRun> runs;
    auto add = [&](int rule, const std::string& variant, const Leaf& dest, int same) {
        const RuleShape s = shapeOf(rule);
        AttribFrame own = frame(dest);
        AttribFrame out = run(2, rule, sub16(), leavesOf(s, dest, same), own);
        runs.push_back({rule, variant, code(out.ilist)});
    };
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const RuleShape s = shapeOf(rule);
        const Leaf dest = standardDest(s.lhs);
        add(rule, "-", dest, -1);
        if (hasInPlaceForm(rule)) add(rule, "D=L", dest, 0);
        if (rule == 1073) add(rule, "D=R", dest, 1);
        if (readsFsr0(rule)) add(rule, "FSR0L", Leaf{"fsr0l"}, -1);
        if (readsRom(rule)) add(rule, "TBLPTRL", Leaf{"tblptrl"}, -1);
    }
    GoldenFile("sub16").check(runs);
}

TEST_F(Sub16Test, DifferencesMatchCAcrossTheByteBoundary) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t x : edges16())
        for (uint32_t y : edges16()) pairs.push_back({x, y});
    for (int i = 0; i < 20; ++i) pairs.push_back({random16(), random16()});
    // The first wrong result of a rule is reported, then the next rule runs.
    auto check = [&](int rule) {
        std::vector<int> sames = {-1};
        if (hasInPlaceForm(rule)) sames.push_back(0);
        if (rule == 1073) sames.push_back(1);
        for (int same : sames)
            for (auto [x, y] : pairs) {
                const uint32_t got = difference(rule, x, y, same);
                if (got != want_ || sim_->fsr(0) != kFsr0 + (rulesFsr0Moves(rule) ? 2 : 0) ||
                    sim_->tblptr() != kTblptr + (rulesTblptrMoves(rule) ? 2 : 0) || sim_->fsr(1) != kFsr1 - argBytes_) {
                    ADD_FAILURE() << std::hex << x << " - " << y << (same >= 0 ? " in place" : "") << " gives " << got
                                  << ", not " << want_ << "; FSR0 " << sim_->fsr(0) << " TBLPTR " << sim_->tblptr()
                                  << " FSR1 " << sim_->fsr(1);
                    return;
                }
            }
    };
    for (int rule = kFirst; rule <= kLast; ++rule) {
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        check(rule);
    }
}

// A difference that becomes the pointer it is read through: the low byte
// waits until the high byte has been read.
TEST_F(Sub16Test, DifferenceIntoThePointerItself) {
    for (int rule = kFirst; rule <= kLast; ++rule) {
        const bool fsr0 = readsFsr0(rule);
        if (!fsr0 && !readsRom(rule)) continue;
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        const RuleShape s = shapeOf(rule);
        resetMachine();
        const uint16_t target = 0x0301, other = 0x0102;  // FSR0 holds 12 bits
        uint32_t v[2];
        for (int operand = 0; operand < 2; ++operand) {
            const bool pointer = placeOf(s.leaves[operand], false) == (fsr0 ? Put::Fsr0 : Put::Rom);
            v[operand] = pointer ? target : other;
            place(placeOf(s.leaves[operand], false), v[operand], Dst::Acc);
        }
        AttribFrame d{};
        d.sym = fsr0 ? FSR0Lsym : TBLPTRLsym;
        AttribFrame out = run(2, rule, sub16(), leaves_, d);
        Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        const uint32_t got = fsr0 ? sim_->fsr(0) : sim_->tblptr() & 0xFFFF;
        EXPECT_EQ(got, (v[0] - v[1]) & (fsr0 ? 0xFFF : 0xFFFF));  // FSR0 holds 12 bits
    }
}

TEST_F(Sub16Test, BrokenConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        std::vector<Leaf> leaves;
        uint16_t literal;
    };
    const Bad cases[] = {
        {1049, {loc("a")}, 2},
        {1069, {slot(4)}, 0xFFFF},
        {1145, {slot(4)}, 0x0101},
        {1129, {{}}, 0},
        {1143, {slot(4), floatBits(0x3F800000)}, 1},
        {1068, {floatBits(0x3F800000), slot(4)}, 1},
        {1114, {{}, floatBits(0x3F800000)}, 1},
        {1048, {loc("a"), floatBits(0x3F800000)}, 1},  // refused by the constant loader
    };
    for (const Bad& c : cases)
        EXPECT_DEATH(run(2, c.rule, sub16(c.literal), c.leaves, frame(loc("a", 6))), "Internal compiler error")
            << "rule " << c.rule;
}

}  // namespace
