// Bottom-up tree-pattern matcher driven by the generated grammar tables.
//
// The engine works on any node type N for which NodeAccess<N> is
// specialised (see cost_helpers.h): the compiler's low-level tree node, and
// small hand-built nodes in the tests. Every labelled node carries a
// NodeState with the cheapest known cost and the rule achieving it for every
// nonterminal.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "cost_helpers.h"
#include "grammar_tables.h"
#include "opcodes.h"

namespace sel {

inline constexpr int COST_NONE = 0x7fff;  // nothing derives the nonterminal here

struct NodeState {
  int16_t cost[NT_COUNT + 1];            // index 0 unused and 0
  uint32_t field[STATE_FIELD_WORDS];     // rule fields, packed by nonterminal
};

inline int ruleField(const NodeState* s, int nt) {
  unsigned off = _field_offset[nt];
  unsigned bits = _field_bits[nt];
  return int((s->field[off / 32] >> (off % 32)) & ((1u << bits) - 1u));
}

inline void setRuleField(NodeState* s, int nt, int value) {
  unsigned off = _field_offset[nt];
  uint32_t mask = ((1u << _field_bits[nt]) - 1u) << (off % 32);
  s->field[off / 32] = (s->field[off / 32] & ~mask) | ((uint32_t(value) << (off % 32)) & mask);
}

// Ends the program after an engine failure: the message goes to standard
// output, the exit status is 1. `fn` names the reporting function and is not
// printed. A format that begins with "Bad terminal" takes an operator code
// and prints its name when it has one.
[[noreturn]] void fatal(const char* fn, const char* fmt, ...);

// Rule that derives `goal` at a labelled node: 0 when none does or when the
// state is null. A goal outside the nonterminals is fatal.
int _rule(const NodeState* state, int goal);

// Text of a rule as the trace prints it.
const char* dbg_brg_rule_string(int rule);

namespace detail {

template <class N>
N* walk(N* p, unsigned depth, unsigned bits) {
  using A = NodeAccess<N>;
  for (unsigned i = 0; i < depth && p; ++i) p = (bits >> i) & 1u ? A::right(p) : A::left(p);
  return p;
}

template <class N>
NodeState* stateOf(N* p) {
  return static_cast<NodeState*>(NodeAccess<N>::state(p));
}

// The stack of a tree walk, whose storage goes on to the next walk of the
// same kind instead of back to the heap: the selector walks every statement
// tree several times, and a vector of its own for each walk was a pair of
// heap calls per walk. A walk that starts while another of its kind runs
// finds no storage kept and makes its own.
template <class T>
class WalkStack {
public:
  WalkStack() { items_.swap(kept()); }
  ~WalkStack() {
    items_.clear();
    kept().swap(items_);
  }
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;
  std::vector<T>& items() { return items_; }

private:
  static std::vector<T>& kept() {
    static auto* storage = new std::vector<T>;
    return *storage;
  }
  std::vector<T> items_;
};

// A released state waits here for the next labelling instead of going back
// to the heap. Each statement's states are released as soon as its code is
// made, and handing a few hundred thousand blocks back one by one among the
// freed tree nodes of a large unit keeps the allocator merging free memory
// that is long out of the cache. The spares never outnumber the states of
// the largest statement. Every state is still a block of its own from the
// heap, which whoever holds it may free. The address sanitizer build frees
// at once, so that a use after release is still reported.
inline std::vector<void*>& spareStates() {
  static auto* spare = new std::vector<void*>;
  return *spare;
}

// A state for labelling to fill, or null when memory is exhausted. A spare
// keeps what it held: the labelling of its node writes all of it.
inline NodeState* takeState() {
#if !defined(__SANITIZE_ADDRESS__)
  std::vector<void*>& spare = spareStates();
  if (!spare.empty()) {
    void* s = spare.back();
    spare.pop_back();
    return static_cast<NodeState*>(s);
  }
#endif
  return static_cast<NodeState*>(std::calloc(1, sizeof(NodeState)));
}

// The state of a node that nothing derives yet: every cost COST_NONE, every
// rule field 0.
inline const NodeState& freshState() {
  static const NodeState fresh = [] {
    NodeState s{};
    for (int nt = 1; nt <= NT_COUNT; ++nt) s.cost[nt] = COST_NONE;
    return s;
  }();
  return fresh;
}

// Releases the state in `slot`, if any, and clears the slot.
inline void releaseState(void*& slot) {
  if (!slot) return;
#if !defined(__SANITIZE_ADDRESS__)
  spareStates().push_back(slot);
#else
  std::free(slot);
#endif
  slot = nullptr;
}

// Set while labelling when a derivation was dropped only because its cost
// reached COST_NONE: a tree too big for the 16-bit costs, not a tree the
// grammar lacks rules for.
inline bool costSaturated = false;

// Chain rules of `nt`, tried from the highest rule number down; every store
// runs the target's closure at once.
inline void closure(NodeState* s, int nt, int c) {
  for (int i = _chains_start[nt]; i < _chains_start[nt + 1]; ++i) {
    const ChainRule& ch = _chains[i];
    int total = c + ch.cost;
    if (total >= COST_NONE && s->cost[ch.target] == COST_NONE) costSaturated = true;
    if (total < s->cost[ch.target]) {
      s->cost[ch.target] = int16_t(total);
      setRuleField(s, ch.target, ch.index);
      closure(s, ch.target, total);
    }
  }
}

// A rule that can match a node, as a list of candidate rules keeps it: its
// number, and in CandidateRules::steps its tests below the operands
// (indices into _tests) followed by its leaves. A leaf at most two steps
// down is its position there (0 the node, 1 + bits one step, 3 + bits two)
// times 256 plus its nonterminal; a deeper one is kFarLeaf followed by its
// index into _leaves.
struct Candidate {
  unsigned short rule;
  unsigned short firstStep;
  unsigned char deepTests;
  unsigned char leaves;
};

inline constexpr unsigned short kFarLeaf = 0xffff;
static_assert(NT_COUNT < 256, "a near leaf keeps its nonterminal in one byte");

struct CandidateRules {
  std::vector<Candidate> rules;
  std::vector<unsigned short> steps;
};

// The rules rooted at `op` whose tests of the node's own operands accept
// operands of operators `leftOp` and `rightOp` (0: no operand), in ascending
// number. An operator has up to a few hundred rules and nearly all of them
// name their operands' operators, so a node tries only the few that can
// match; the deeper tests still run for each of these. Made on first use of
// the combination and kept: a unit has few of them.
inline const CandidateRules& candidateRules(int op, int leftOp, int rightOp) {
  static auto* lists = new std::unordered_map<uint64_t, CandidateRules>;
  const uint64_t key = uint64_t(uint32_t(op)) << 42 | uint64_t(uint32_t(leftOp)) << 21 | uint32_t(rightOp);
  auto found = lists->find(key);
  if (found != lists->end()) return found->second;
  CandidateRules list;
  for (int i = _op_rules_start[op - OP_FIRST]; i < _op_rules_start[op - OP_FIRST + 1]; ++i) {
    const RuleInfo& info = _rules[_op_rules[i]];
    bool possible = true;
    for (int t = info.firstTest; t < info.firstTest + info.testCount && possible; ++t)
      if (_tests[t].depth == 1) possible = _tests[t].value == (_tests[t].bits & 1u ? rightOp : leftOp);
    if (!possible) continue;
    Candidate c{_op_rules[i], static_cast<unsigned short>(list.steps.size()), 0, 0};
    for (int t = info.firstTest; t < info.firstTest + info.testCount; ++t) {
      if (_tests[t].depth == 1) continue;
      list.steps.push_back(static_cast<unsigned short>(t));
      ++c.deepTests;
    }
    for (int l = info.firstLeaf; l < info.firstLeaf + info.leafCount; ++l) {
      const PatternStep& leaf = _leaves[l];
      if (leaf.depth <= 2) {
        const unsigned position = (1u << leaf.depth) - 1 + (leaf.bits & ((1u << leaf.depth) - 1));
        list.steps.push_back(static_cast<unsigned short>(position << 8 | leaf.value));
      } else {
        list.steps.push_back(kFarLeaf);
        list.steps.push_back(static_cast<unsigned short>(l));
      }
      ++c.leaves;
    }
    list.rules.push_back(c);
  }
  return lists->emplace(key, std::move(list)).first->second;
}

// What labelling a node does is fixed by the rules that can apply there and
// the totals they reach: on a fresh state, the stores and the closures that
// follow them depend on nothing else. A unit labels the same few shapes of
// node again and again, so the outcome of each such list is kept and copied
// instead of running the closures again. The list holds, in rule order, the
// rule and its total for every rule that can change the state or report a
// saturated cost.
struct LabelOutcome {
  NodeState state;
  bool saturated;  // the labelling set costSaturated
};

struct OutcomeKeyHash {
  size_t operator()(const std::vector<int32_t>& key) const {
    uint64_t h = 0x9e3779b97f4a7c15u ^ key.size();
    for (int32_t v : key) h = (h ^ uint32_t(v)) * 0x100000001b3u;
    return size_t(h ^ (h >> 29));
  }
};

using LabelOutcomes = std::unordered_map<std::vector<int32_t>, LabelOutcome, OutcomeKeyHash>;

inline LabelOutcomes*& labelOutcomes() {
  static LabelOutcomes* outcomes = nullptr;
  return outcomes;
}

// Drops the kept outcomes and their memory: the statement loop calls it when
// a unit's code is made.
inline void forgetLabelOutcomes() {
  delete labelOutcomes();
  labelOutcomes() = nullptr;
}

// At most this many outcomes are kept; a unit that makes more starts afresh,
// so that trees whose costs keep growing cannot fill the memory.
inline constexpr size_t kMaxLabelOutcomes = 4096;

// One rule's derivation of its nonterminal at `total`.
inline void applyRule(NodeState* s, const RuleInfo& info, int32_t total) {
  if (total >= COST_NONE) {
    if (s->cost[info.lhs] == COST_NONE) costSaturated = true;
    return;
  }
  if (total < s->cost[info.lhs]) {
    s->cost[info.lhs] = int16_t(total);
    setRuleField(s, info.lhs, info.index);
    closure(s, info.lhs, total);
  }
}

// The rules rooted at the node's operator, in ascending number. Every byte
// of the node's state `s` is written.
template <class N>
void labelNode(N* p, NodeState* s) {
  using A = NodeAccess<N>;
  const int op = A::op(p);
  N* const left = A::left(p);
  N* const right = A::right(p);
  static auto* key = new std::vector<int32_t>;
  key->clear();
  // The nodes two steps down, where nearly every leaf lies, by position:
  // 1 + bits for one step, 3 + bits for two.
  N* const at[7] = {p,
                    left,
                    right,
                    left ? A::left(left) : nullptr,
                    right ? A::left(right) : nullptr,
                    left ? A::right(left) : nullptr,
                    right ? A::right(right) : nullptr};
  // The node's own state is written last; until then it reads as fresh.
  const NodeState* atState[7];
  atState[0] = &freshState();
  for (int k = 1; k < 7; ++k) atState[k] = at[k] ? stateOf(at[k]) : nullptr;
  const CandidateRules& list = candidateRules(op, left ? A::op(left) : 0, right ? A::op(right) : 0);
  for (const Candidate& c : list.rules) {
    const RuleInfo& info = _rules[c.rule];
    const unsigned short* step = list.steps.data() + c.firstStep;
    bool match = true;
    for (const unsigned short* end = step + c.deepTests; step != end && match; ++step) {
      const PatternStep& t = _tests[*step];
      N* q = walk(p, t.depth, t.bits);
      match = q && A::op(q) == t.value;
    }
    if (!match) continue;
    // Full integer width: a sum that reaches COST_NONE is never stored.
    long total = 0;
    bool leavesDerived = true;
    for (int n = 0; n < c.leaves; ++n, ++step) {
      const NodeState* qs;
      int nt;
      if (*step != kFarLeaf) {
        qs = atState[*step >> 8];
        nt = *step & 0xff;
      } else {
        const PatternStep& l = _leaves[*++step];
        N* q = walk(p, l.depth, l.bits);
        qs = q ? stateOf(q) : nullptr;
        nt = l.value;
      }
      int leaf = qs ? qs->cost[nt] : COST_NONE;
      if (leaf >= COST_NONE) leavesDerived = false;
      total += leaf;
    }
    total += info.costExpr < 0 ? info.cost : evalCostExpr(info.costExpr, static_cast<const N*>(p));
    // A sum at COST_NONE or above only reports saturation, and only when
    // every leaf is derived.
    if (total >= COST_NONE && !leavesDerived) continue;
    key->push_back(c.rule);
    key->push_back(int32_t(total >= COST_NONE ? COST_NONE : total));
  }
  if (key->empty()) {
    std::memcpy(static_cast<void*>(s), &freshState(), sizeof(NodeState));
    return;
  }
  LabelOutcomes*& outcomes = labelOutcomes();
  if (!outcomes) outcomes = new LabelOutcomes;
  auto found = outcomes->find(*key);
  if (found != outcomes->end()) {
    std::memcpy(static_cast<void*>(s), &found->second.state, sizeof(NodeState));
    if (found->second.saturated) costSaturated = true;
    return;
  }
  std::memcpy(static_cast<void*>(s), &freshState(), sizeof(NodeState));
  const bool saturatedBefore = costSaturated;
  costSaturated = false;
  for (size_t i = 0; i < key->size(); i += 2) applyRule(s, _rules[(*key)[i]], (*key)[i + 1]);
  const bool saturated = costSaturated;
  costSaturated = saturatedBefore || saturated;
  if (outcomes->size() >= kMaxLabelOutcomes) outcomes->clear();
  LabelOutcome& kept = (*outcomes)[*key];
  std::memcpy(static_cast<void*>(&kept.state), s, sizeof(NodeState));
  kept.saturated = saturated;
}

}  // namespace detail

// Labels a whole tree bottom-up: operands first (first, then second), then
// the node's own rules. Each node gets a fresh state in its state slot; a
// state left from an earlier labelling is released. The walk keeps its own
// stack, so a tree of any depth is labelled.
template <class N>
void _label(N* root) {
  using A = NodeAccess<N>;
  if (!root) fatal("_label", "Null tree\n");
  detail::costSaturated = false;
  struct Pending {
    N* node;
    bool operandsQueued;
  };
  detail::WalkStack<Pending> stack;
  std::vector<Pending>& work = stack.items();
  work.push_back({root, false});
  while (!work.empty()) {
    Pending& top = work.back();
    N* p = top.node;
    if (top.operandsQueued) {
      work.pop_back();
      detail::labelNode(p, detail::stateOf(p));
      continue;
    }
    top.operandsQueued = true;
    int op = A::op(p);
    if (op < OP_FIRST || op >= OP_SECTION || op == OP_GOTO) fatal("_label", "Bad terminal %d\n", op);
    void*& slot = A::state(p);
    detail::releaseState(slot);
    NodeState* s = detail::takeState();
    if (!s) fatal("_label", "Out of memory\n");
    slot = s;
    int arity = opArity(op);
    // An absent operand is not labelled; the rules that need it find no
    // state there and do not match. The second operand goes below the
    // first, so the first one's whole subtree is labelled before it.
    if (arity == 2 && A::right(p)) work.push_back({A::right(p), false});
    if (arity >= 1 && A::left(p)) work.push_back({A::left(p), false});
  }
}

// Fills `kids` with the subtrees left to reduce under `rule` at `p`, in the
// order of the rule's kid nonterminals (_nts[rule]); a chain rule's kid is
// the node itself.
template <class N>
void _kids(N* p, int rule, N** kids) {
  if (!p) fatal("_kids", "Null tree\n");
  if (!kids) fatal("_kids", "Null kids\n");
  if (rule < 1 || rule > RULE_COUNT || !_rules[rule].lhs) fatal("_kids", "Bad rule number %d\n", rule);
  const KidShape& sh = _shapes[_rules[rule].shape];
  for (int i = 0; i < sh.count; ++i) kids[i] = detail::walk(p, sh.kid[i].depth, sh.kid[i].bits);
}

}  // namespace sel
