// The matcher on the compiler's own tree nodes: operators, constants,
// increment amounts and frame offsets read through the node adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "pcodell_access.h"
#include "reduce.h"

namespace {

// Builds small trees of the compiler's own nodes, labels them with the matcher, and checks the
// rule and cost chosen for a nonterminal. Trees owns the nodes and the state that labelling
// attaches to them, so it must outlive every lookup.
class Trees {
 public:
  ~Trees() {
    // Nodes that were never labelled have a null state, which free accepts.
    for (pcodell_t& n : nodes_) std::free(n.state);
  }
  pcodell_t* op(int32_t code, pcodell_t* l = nullptr, pcodell_t* r = nullptr) {
    nodes_.emplace_back();
    pcodell_t* n = &nodes_.back();
    *n = pcodell_t{};
    n->opcode = code;
    n->left = l;
    n->right = r;
    return n;
  }
  pcodell_t* cnst(int32_t code, uint32_t value) {
    pcodell_t* n = op(code);
    n->data.expr.cnst.value.value.int32 = value;
    return n;
  }

 private:
  // A deque keeps earlier nodes at their addresses as it grows, so kid pointers stay valid.
  std::deque<pcodell_t> nodes_;
};

// Usable only after sel::_label has filled in the node's state.
int ruleAt(pcodell_t* n, int nt) { return sel::_rule(static_cast<const sel::NodeState*>(n->state), nt); }
int costAt(pcodell_t* n, int nt) { return static_cast<const sel::NodeState*>(n->state)->cost[nt]; }

TEST(PcodellSelect, LabelsTheCompilersNodes) {
  Trees t;
  pcodell_t* call = t.op(I_CALL, t.op(I_IDROM24), t.op(I_NOP));
  sel::_label(call);
  EXPECT_EQ(ruleAt(call, sel::NT_stmt), 3857);
  EXPECT_EQ(costAt(call, sel::NT_stmt), 2);

  pcodell_t* shift = t.op(I_SHR16, t.cnst(I_CNST16, 5), t.cnst(I_CNST8, 200));
  sel::_label(shift);
  EXPECT_EQ(ruleAt(shift, sel::NT_rv16stk_i), 3296);

  symbol local{};
  local.data.var.offset = -1;
  pcodell_t* id = t.op(I_IDSTK);
  id->data.expr.var.sym = &local;
  pcodell_t* inc = t.op(I_PSTINC16RAM, t.op(I_IND16RAM16, id));
  inc->data.incr = 2;
  sel::_label(inc);
  EXPECT_EQ(costAt(inc, sel::NT_stmt), 10004);
  EXPECT_EQ(ruleAt(inc, sel::NT_stmt), 1213);
}

}  // namespace
