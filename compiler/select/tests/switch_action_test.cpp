// Switch statements and single-bit mask tests: the exact chains, and runs
// on the core model that branch to the label C would reach.
#include <algorithm>
#include <random>
#include <string>

#include "compiler/front/trnlayer.h"
#include "compound_fixture.h"
#include "golden_file.h"

namespace {

class SwitchTest : public CompoundSimTest {
protected:
    // A switch node over the cases written in this order; the front end
    // keeps its list newest first.
    pcodell_t* switchOf(int op, const std::vector<uint32_t>& written, bool withDefault) {
        info_ = std::make_unique<switch_info>();
        cells_.clear();
        cells_.reserve(written.size());
        for (uint32_t v : written) {
            cells_.push_back({v, var(("case_" + std::to_string(v)).c_str()), nullptr});
        }
        case_cell* head = nullptr;
        for (case_cell& c : cells_) {
            c.next = head;
            head = &c;
        }
        info_->cases = head;
        info_->exit_label = var("switchexit");
        info_->default_label = withDefault ? var("default") : nullptr;
        pcodell_t* p = owned(node(op, node(I_NOP)));
        p->data.switch_data = info_.get();
        return p;
    }
    // The label a value reaches as C says.
    symbol* target(uint32_t value, uint32_t mask) const {
        for (const case_cell& c : cells_)
            if ((c.value & mask) == (value & mask)) return c.label;
        return info_->default_label ? info_->default_label : info_->exit_label;
    }
    std::unique_ptr<switch_info> info_;
    std::vector<case_cell> cells_;
};

TEST_F(SwitchTest, ChainsTestTheCasesNewestFirst) {
    struct Case {
        const char* what;
        int rule;
        const char* name;  // "-" where the rule has one case
        std::vector<uint32_t> cases;
        bool withDefault;
        std::vector<Leaf> leaves;
    };
    const Case cases[] = {
        {"cases 1, 2, 3 in W", 4069, "1,2,3", {1, 2, 3}, false, {{}}},
        {"W with Z: a first case 0 needs no XORLW", 4070, "-", {5, 0}, true, {{}}},
        {"W without Z: XORLW 0 all the same", 4069, "0,default", {0}, true, {{}}},
        {"no case at all", 4073, "none", {}, false, {loc("b")}},
        {"banked int: one BANKSEL per case", 4073, "0x12FF,default", {0x12FF}, true, {loc("b")}},
    };
    // The code of each case is the line of golden/switch_chain_worked.txt
    // keyed by the rule and the case's name.
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int op = c.rule <= 4070 ? I_SWITCH8 : I_SWITCH16;
        AttribFrame out = run(2, c.rule, switchOf(op, c.cases, c.withDefault), c.leaves);
        Lines got = code(out.ilist);
        // Temporary labels carry a running number: compare their shape.
        for (std::string& l : got) {
            const size_t t = l.find("__tmplbl_");
            if (t != std::string::npos) l = l.substr(0, t) + "T";
        }
        runs.push_back({c.rule, c.name, got});
    }
    GoldenFile("switch_chain_worked").check(runs);
}

// Every switch rule on the core model: each value reaches its case, the
// default, or the end of the switch, for one case and for several.
TEST_F(SwitchTest, EverySwitchBranchesLikeC) {
    std::mt19937 rng(4069);
    struct Rule {
        int rule;
        int n;
        char where;  // 'w' W, 'z' W with Z, 'a' access, 'b' banked, 'f' FSR0, 't' TBLPTR
    };
    const Rule rules[] = {
        {4069, 1, 'w'}, {4070, 1, 'z'}, {4071, 2, 'a'}, {4072, 2, 'a'}, {4073, 2, 'b'}, {4074, 2, 'f'},
        {4075, 2, 't'}, {4076, 3, 'a'}, {4077, 3, 'b'}, {4078, 3, 'f'}, {4079, 3, 't'}, {4080, 4, 'a'},
        {4081, 4, 'a'}, {4082, 4, 'b'}, {4083, 4, 'f'}, {4084, 4, 't'},
    };
    for (const Rule& r : rules) {
        const uint32_t mask = r.n == 4 ? 0xFFFFFFFFu : (1u << (8 * r.n)) - 1;
        // A value at a pointer is tested once: such a switch has one case.
        const bool onePass = r.where == 'f' || r.where == 't';
        std::vector<std::vector<uint32_t>> lists = {{0}, {0xFFFFFFFFu & mask}, {0x80u}};
        if (!onePass) {
            // Case values of one switch are distinct.
            std::vector<uint32_t> several;
            for (uint32_t v : {1u, 0u, 0xFFu, 0x100u, 0x12345678u, 0xFFFFFFFFu})
                if (std::find(several.begin(), several.end(), v & mask) == several.end()) several.push_back(v & mask);
            lists.push_back(several);
        }
        for (const auto& list : lists) {
            for (bool withDefault : {false, true}) {
                std::vector<uint32_t> values = list;
                for (uint32_t v : list) values.push_back((v ^ 0x100) & mask), values.push_back((v + 1) & mask);
                values.push_back(rng() & mask);
                for (uint32_t v : values) {
                    SCOPED_TRACE("rule " + std::to_string(r.rule) + " value " + std::to_string(v));
                    resetMachine();
                    const int op = r.n == 1 ? I_SWITCH8 : r.n == 2 ? I_SWITCH16 : r.n == 3 ? I_SWITCH24 : I_SWITCH32;
                    pcodell_t* p = switchOf(op, list, withDefault);
                    Leaf leaf{};
                    switch (r.where) {
                        case 'w': sim_->set_w(static_cast<uint8_t>(v)); break;
                        case 'z':
                            sim_->set_w(static_cast<uint8_t>(v));
                            sim_->set_flag(Q8xSim::Z, (v & 0xFF) == 0);
                            break;
                        case 'a': sim_->put(kA, r.n, v); leaf = loc("a"); break;
                        case 'b': sim_->put(kB, r.n, v); leaf = loc("b"); break;
                        case 'f': sim_->put(kFsr0, r.n, v); break;
                        default: sim_->put_rom(kTblptr, r.n, v); break;
                    }
                    AttribFrame out = run(2, r.rule, p, {leaf});
                    Q8xSim::Result res = sim_->run(out.ilist);
                    ASSERT_TRUE(res.ok) << res.error;
                    EXPECT_EQ(res.exit, target(v, mask)) << (res.exit ? res.exit->name : "fell through");
                }
            }
        }
    }
}

// ---- Bit masks ----

TEST_F(SwitchTest, BitMaskTestsAreOneBitBranch) {
    pcodell_t* andNode = assign(I_cop8, B_AND, 0x10);
    AttribFrame mask = run(2, 4089, andNode, {loc("a", 2)});
    EXPECT_EQ(code(mask.ilist), Lines{"<k0>"});
    EXPECT_EQ(mask.sym, sym("a"));
    EXPECT_EQ(mask.offset, 2);
    EXPECT_EQ(mask.bit_offset, 4);
    EXPECT_EQ(run(2, 4090, assign(I_cop8, B_AND, 0x80), {loc("b")}).bit_offset, 7);
    EXPECT_EQ(run(2, 4091, assign(I_cop8, B_AND, 0x01), {slot(6)}).bit_offset, 0);

    // The set-up of each hand-picked case; its code is the line of
    // golden/switch_bit_jump_worked.txt keyed by the rule and the case's name.
    struct Jump {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf byte;
    };
    const Jump jumps[] = {
        {4104, "-", slot(6)},
        {4105, "-", slot(6)},
        {4106, "-", loc("a", 2)},
        {4107, "-", loc("a", 2)},
        {4108, "-", loc("b")},
        {4109, "-", loc("b")},
    };
    std::vector<GoldenRun> runs;
    for (const Jump& j : jumps) {
        pcodell_t* p = owned(node(I_IF, node(I_NOP)));
        p->data.jmp.label = var("L");
        runs.push_back({j.rule, j.name, code(runBits(j.rule, p, {j.byte}, {2, 1, false}).ilist)});
    }
    GoldenFile("switch_bit_jump_worked").check(runs);
    // Tests and logical nots carry the mask on without code.
    for (int rule = 4092; rule <= 4103; ++rule) {
        AttribFrame out = runBits(rule, owned(node(I_TST8, node(I_NOP))), {loc("a", 3)}, {5, 1, false});
        EXPECT_EQ(out.bit_offset, 5) << rule;
        EXPECT_EQ(out.offset, 3) << rule;
    }
}

TEST_F(SwitchTest, BitMaskBranchesOnTheRightBit) {
    for (int rule = 4104; rule <= 4109; ++rule) {
        for (int bit = 0; bit < 8; ++bit) {
            for (uint8_t byte : {uint8_t(0), uint8_t(0xFF), uint8_t(1u << bit), uint8_t(~(1u << bit))}) {
                SCOPED_TRACE("rule " + std::to_string(rule) + " bit " + std::to_string(bit));
                resetMachine();
                const Leaf where = rule <= 4105 ? slot(6) : rule <= 4107 ? loc("a", 2) : loc("b");
                const uint32_t addr = rule <= 4105 ? kFsr2 + 6 : rule <= 4107 ? kA + 2 : kB;
                sim_->put(addr, 1, byte);
                pcodell_t* p = owned(node(I_IF, node(I_NOP)));
                symbol* label = var("L");
                p->data.jmp.label = label;
                AttribFrame out = runBits(rule, p, {where}, {bit, 1, false});
                Q8xSim::Result res = sim_->run(out.ilist);
                ASSERT_TRUE(res.ok) << res.error;
                const bool set = (byte >> bit & 1) != 0;
                const bool jumpsWhenSet = rule % 2 == 0;
                EXPECT_EQ(res.exit == label, set == jumpsWhenSet);
            }
        }
    }
}

}  // namespace
