// Addresses and pointer loads: each rule's action runs over hand-set leaf
// frames whose code lists are single markers (<k0>, <k1>, ...), so the order
// of the leaves' code, the rule's own code and the frame words it leaves for
// its consumer are all visible.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/genlayer.h"
#include "compiler/back/tests/back_test_util.h"
#include "compiler/front/driver.h"
#include "pcodell_access.h"
#include "reduce.h"

namespace {

using sel::AttribFrame;

// A leaf frame as a test names it: a location (symbol name and offset), a
// stack slot (offset only), or an integer constant (word 6).
struct Leaf {
    const char* sym = nullptr;
    int32_t offset = 0;
    int32_t icnst = 0;
    int32_t size = 0;
};

Leaf at(const char* s, int32_t off = 0) { return Leaf{s, off}; }
Leaf slot(int32_t k) { return Leaf{nullptr, k}; }
Leaf icnst(int32_t v) { return Leaf{nullptr, 0, v}; }

class PointerActionTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        sel::act::registerBuiltActions();
        sel::act::registerPointerActions();
        sel::act::wireCompilerHooks();
        for (const char* n : {"b", "c", "r"}) syms_[n] = var(n);
        syms_["a"] = var("a", NEAR_RANGE);
        syms_["FSR0L"] = FSR0Lsym;
        syms_["TBLPTRL"] = TBLPTRLsym;
        tmp_enter_main();
    }
    void TearDown() override {
        tmp_exit_main();
        for (pcodell_t* n : nodes_) pcodellFreeTree(n);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        stack_multi_bank_flag = 0;
        BackTest::TearDown();
    }

    symbol* sym(const char* name) { return name ? syms_.at(name) : nullptr; }

    AttribFrame frame(const Leaf& l) {
        AttribFrame f{};
        f.sym = sym(l.sym);
        f.offset = l.offset;
        f.icnst = l.icnst;
        f.size = l.size;
        return f;
    }

    pcodell_t* node(int op, pcodell_t* left = nullptr, pcodell_t* right = nullptr) {
        pcodell_t* n = pcodell_create(op, left, right, 7, "t.c");
        nodes_.push_back(n);
        return n;
    }

    // Runs the pass-2 action of `rule` over the leaves; the own frame starts
    // as `start`. Returns the own frame afterwards.
    AttribFrame run(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        sel::s_attrib_stack[0] = start;
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame f = frame(leaves[i]);
            symbol* marker = var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str());
            f.ilist = objLabel(marker, 1, "t.c");
            sel::s_attrib_stack[1 + i] = f;
        }
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::ActionTables<pcodell_t>::tbl[2][rule](p);
        AttribFrame out = sel::s_attrib_stack[0];
        keep(out.ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }

    // The code as text, with leaf markers shown as <kN>.
    static Lines code(const ocode* list) {
        Lines lines = text(list);
        for (std::string& l : lines)
            if (l.rfind("OC_LABEL: K", 0) == 0) l = "<k" + l.substr(11, l.find('_', 11) - 11) + ">";
        return lines;
    }

private:
    std::map<std::string, symbol*> syms_;
    std::vector<pcodell_t*> nodes_;
    int markers_ = 0;
};

// ---- Addresses known at assembly time ----

TEST_F(PointerActionTest, IdentifiersBecomeTheirSymbolsAddress) {
    for (auto [rule, op] : {std::pair{2369, I_IDRAM8}, {2373, I_IDRAM16}, {2380, I_IDROM16}, {2384, I_IDROM24}}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        pcodell_t* p = node(op);
        p->data.expr.var.sym = sym("c");
        // Whatever the frame held before is replaced: offset and code.
        AttribFrame start = frame(at("b", 9));
        start.ilist = nullptr;
        AttribFrame out = run(rule, p, {}, start);
        EXPECT_EQ(out.sym, sym("c"));
        EXPECT_EQ(out.offset, 0);
        EXPECT_EQ(out.ilist, nullptr);
    }
}

TEST_F(PointerActionTest, AutomaticVariableIsItsStackSlot) {
    struct Case {
        int32_t frameOffset, slot;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{95, 95}, Case{96, 0}, Case{101, 5}}) {
        pcodell_t* p = node(I_IDSTK);
        symbol* local = var(("l" + std::to_string(c.frameOffset)).c_str(), FAR_RANGE, AUTO);
        local->data.var.offset = c.frameOffset;
        p->data.expr.var.sym = local;
        AttribFrame out = run(2377, p, {}, frame(at("b", 50)));
        EXPECT_EQ(out.offset, c.slot) << c.frameOffset;
        EXPECT_EQ(out.sym, nullptr);
        EXPECT_EQ(out.ilist, nullptr);
    }
}

struct FoldCase {
    int rule;
    std::vector<Leaf> leaves;
    Leaf expected;  // symbol and offset of the folded address
    Lines code;
};

TEST_F(PointerActionTest, ConstantOffsetsFoldIntoTheAddress) {
    const FoldCase cases[] = {
        {2371, {at("a", 1), icnst(3)}, at("a", 4), {"<k1>", "<k0>"}},
        {2372, {icnst(3), at("a", 1)}, at("a", 4), {"<k0>", "<k1>"}},
        {2375, {at("b"), icnst(3)}, at("b", 3), {"<k1>", "<k0>"}},
        {2376, {icnst(-2), at("b", 5)}, at("b", 3), {"<k0>", "<k1>"}},
        {2382, {at("r", 2), icnst(0x100)}, at("r", 0x102), {"<k1>", "<k0>"}},
        {2383, {icnst(7), at("r")}, at("r", 7), {"<k0>", "<k1>"}},
        {2386, {at("r", 0x10000), icnst(-1)}, at("r", 0xFFFF), {"<k1>", "<k0>"}},
        {2387, {icnst(0x20000), at("r", 1)}, at("r", 0x20001), {"<k0>", "<k1>"}},
        // A stack slot keeps to the reach of FSR2: 90 + 10 is slot 4, a
        // negative sum keeps its sign.
        {2378, {slot(2), icnst(3)}, slot(5), {"<k1>", "<k0>"}},
        {2378, {slot(90), icnst(10)}, slot(4), {"<k1>", "<k0>"}},
        {2379, {icnst(10), slot(90)}, slot(4), {"<k0>", "<k1>"}},
        {2378, {slot(3), icnst(-5)}, slot(-2), {"<k1>", "<k0>"}},
        {2379, {icnst(96), slot(0)}, slot(0), {"<k0>", "<k1>"}},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* p = node(c.rule == 2386 || c.rule == 2387 ? I_cop24 : I_cop16);
        p->data.expr.cop = B_ADD;
        // The own frame's symbol word shows whether the rule writes it.
        AttribFrame out = run(c.rule, p, c.leaves, frame(at("c", 77)));
        const bool stack = c.rule == 2378 || c.rule == 2379;
        EXPECT_EQ(out.sym, stack ? sym("c") : sym(c.expected.sym));
        EXPECT_EQ(out.offset, c.expected.offset);
        EXPECT_EQ(code(out.ilist), c.code);
    }
}

TEST_F(PointerActionTest, AddressServesAsRelocatableConstant) {
    for (int rule : {2370, 2374, 2381, 2385}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        AttribFrame out = run(rule, node(I_IDRAM16), {at("b", 3)});
        EXPECT_EQ(out.gcnst.type, sel::RELOC_CONST);
        EXPECT_EQ(out.gcnst.sym, sym("b"));
        EXPECT_EQ(out.gcnst.offset, 3);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
    }
}

TEST_F(PointerActionTest, WideningKeepsTheWholeFrame) {
    for (int rule : {2388, 2389}) {
        Leaf l = at("b", 6);
        l.size = 11;
        l.icnst = 42;
        AttribFrame out = run(rule, node(I_IDRAM8), {l}, frame(at("c", 1)));
        EXPECT_EQ(out.sym, sym("b"));
        EXPECT_EQ(out.offset, 6);
        EXPECT_EQ(out.size, 11);
        EXPECT_EQ(out.icnst, 42);
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"}));
    }
}

TEST_F(PointerActionTest, OnlySumsFoldAndOnlyNonNegativeFrameOffsets) {
    const int32_t others[] = {B_AND, B_OR, B_XOR};
    int i = 0;
    for (int rule : {2371, 2372, 2375, 2376, 2378, 2379, 2382, 2383, 2386, 2387}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        pcodell_t* p = node(I_cop16);
        p->data.expr.cop = others[i++ % 3];
        EXPECT_DEATH(run(rule, p, {at("b"), icnst(1)}), "Internal compiler error");
    }
    pcodell_t* p = node(I_IDSTK);
    symbol* local = var("neg", FAR_RANGE, AUTO);
    local->data.var.offset = -1;
    p->data.expr.var.sym = local;
    EXPECT_DEATH(run(2377, p, {}), "Internal compiler error");
}

}  // namespace
