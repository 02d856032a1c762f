// Reduce driver: walks a labelled statement tree top-down along the chosen
// rules and runs up to three actions per rule over the attribute stack.
//
// Pass 0 runs once the node's own frame is pushed, before any kid; pass 1
// after the first kid is reduced (only for rules with kids); pass 2 after all
// kids. During every pass the node's own frame is the one just below
// s_attrib_stack_tos and kid i's frame is s_attrib_stack_tos[i].
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "matcher.h"

struct symbol;  // the compiler's symbol record
struct ocode;   // a node of a generated-code list

namespace sel {

inline constexpr int sATTRIBSTACKSIZE = 1024;

// Kinds of general constant (frame words 7 to 9).
enum : int32_t { INT_CONST = 0, FLOAT_CONST = 1, RELOC_CONST = 2 };

// One attribute frame: fifteen words with fixed meanings shared by all rule
// actions. Pointer words are typed pointers, so the frame is sound on a
// 64-bit host; word 8 is an integer or a symbol by the constant's kind.
struct AttribFrame {
  ::symbol* sym;            // 0  location: symbol, or null for a stack slot
  int32_t offset;           // 1  byte offset within it / from the frame pointer
  int32_t size;             // 2  size of an aggregate
  int32_t bit_offset;       // 3  bit-field: first bit
  int32_t bit_size;         // 4  bit-field: width
  int32_t bit_signed;       // 5  bit-field: bit 0 set when signed
  int32_t icnst;            // 6  integer constant
  struct {
    int32_t type;           // 7  INT_CONST, FLOAT_CONST or RELOC_CONST
    int32_t value;          // 8  integer or float bits
    ::symbol* sym;          // 8  symbol of a RELOC_CONST
    int32_t offset;         // 9  offset added to that symbol
  } gcnst;
  int32_t word10;           // 10 carries nothing
  ::ocode* ilist;           // 11 generated code so far
  ::symbol* true_lbl;       // 12 logical value: label when true
  ::symbol* false_lbl;      // 13 logical value: label when false
  int32_t branch_on_false;  // 14 bit 0: the code branches when false
};

extern AttribFrame s_attrib_stack[sATTRIBSTACKSIZE];
extern AttribFrame* s_attrib_stack_tos;
extern int level;  // reduction depth for the trace, 1 between statements

// What the reduce driver needs from the rest of the compiler. The compiler
// fills these in before selection; the defaults suit a driver without a
// back end (tests): no temporaries, no stamping, failures end the program.
struct ReduceHooks {
  bool trace = false;  // -x: one line per reduction on standard output
  // Expands the markers of temporaries live across calls in a statement.
  ::ocode* (*saveAndRestore)(::ocode* list, const void* node) = nullptr;
  // True when the list begins with an instruction from an in-line assembly block.
  bool (*startsWithAsm)(const ::ocode* list) = nullptr;
  // Gives every node of the list whose rule is still 0 this rule number.
  void (*stamp)(::ocode* list, int rule) = nullptr;
  void (*tmpClear)() = nullptr;
  // A tree no rule covers: dump it and post the fatal diagnostic.
  void (*uncovered)(const void* node) = nullptr;
  // A broken internal consistency condition.
  void (*internalError)(const char* condition) = nullptr;
  // A statement too big for the selector: its cheapest code would cost more
  // than the 16-bit costs hold, or its derivation is deeper than the
  // attribute stack. Reports it to the user; the statement then makes no
  // code. Without it such a statement fails in the reduction, as a tree no
  // rule covers or a broken frame check.
  void (*tooComplex)(const void* node) = nullptr;
  // The current temporaries symbol, and the offset of a fresh block of
  // temporaries of the given size in it.
  ::symbol* (*tmpGetSym)() = nullptr;
  int32_t (*tmpAlloc)(int32_t size) = nullptr;
};
extern ReduceHooks reduceHooks;

[[noreturn]] void reduceInternalError(const char* condition);

// Gives a frame (a kid's, from a pass-0 or pass-1 action) a fresh temporary
// of `size` bytes to compute into: word 0 the temporaries symbol, word 1
// the block's offset.
void sAllocTempStorage(AttribFrame* frame, int32_t size);
[[noreturn]] void reduceUncovered(const void* node);

// An action learns the number of the rule it runs for, so one function can
// serve a whole family of rules.
template <class N>
using Action = void (*)(N* node, int rule);

// Rule actions by pass and rule number, for one node type.
template <class N>
struct ActionTables {
  static inline Action<N> tbl[3][RULE_COUNT + 1] = {};
};

// Registers the action of a rule for one pass. Only rules of the grammar
// take actions, and only the rules listed for pass 0 or pass 1 take those.
template <class N>
void registerAction(int pass, int rule, Action<N> fn) {
  if (pass < 0 || pass > 2 || rule < 1 || rule > RULE_COUNT || !(_action_passes[rule] & 4))
    reduceInternalError("action registered for a rule the grammar does not have");
  if (pass < 2 && !(_action_passes[rule] & (1 << pass))) reduceInternalError("rule has no action in this pass");
  ActionTables<N>::tbl[pass][rule] = fn;
}

// Rules of the grammar that lack an action they must have, as pass * 10000
// + rule; empty once every family has registered its actions.
template <class N>
std::vector<int> missingActions() {
  std::vector<int> out;
  for (int pass = 0; pass < 3; ++pass)
    for (int rule = 1; rule <= RULE_COUNT; ++rule) {
      int need = pass == 2 ? 4 : 1 << pass;
      if ((_action_passes[rule] & 4) && (_action_passes[rule] & need) && !ActionTables<N>::tbl[pass][rule])
        out.push_back(pass * 10000 + rule);
    }
  return out;
}

template <class N>
void clearActions() {
  for (auto& pass : ActionTables<N>::tbl)
    for (auto& fn : pass) fn = nullptr;
}

template <class N>
void _action_0(int rule, N* p) {
  if (Action<N> fn = ActionTables<N>::tbl[0][rule]) fn(p, rule);
}

template <class N>
void _action_1(int rule, N* p) {
  if (Action<N> fn = ActionTables<N>::tbl[1][rule]) fn(p, rule);
}

// Runs the action registered for a rule in a pass (tests call rules directly).
template <class N>
void runAction(int pass, int rule, N* p) {
  ActionTables<N>::tbl[pass][rule](p, rule);
}

// Every rule has a pass-2 action; a missing one is an internal error that
// names the rule.
template <class N>
void _action_2(int rule, N* p) {
  Action<N> fn = ActionTables<N>::tbl[2][rule];
  if (!fn) {
    char text[200];
    std::snprintf(text, sizeof text, "no pass-2 action for rule %d \"%s\" (line %ld)", rule,
                  _string[rule] ? _string[rule] : "", NodeAccess<N>::line(p));
    reduceInternalError(text);
  }
  fn(p, rule);
}

inline void reduceCheck(bool ok, const char* condition) {
  if (!ok) reduceInternalError(condition);
}

// Reduces a labelled node with the goal nonterminal (1 = stmt at a
// statement root).
template <class N>
void sReduce(N* p, int goal) {
  int rule = _rule(static_cast<const NodeState*>(NodeAccess<N>::state(p)), goal);
  if (rule == 0) reduceUncovered(p);
  const unsigned short* nts = _nts[rule];
  if (reduceHooks.trace) {
    std::printf("%4ld: <%5d>", NodeAccess<N>::line(p), rule);
    std::printf("%*s", 4 * level, "");
    std::puts(_string[rule]);
  }
  ++s_attrib_stack_tos;
  ++level;
  reduceCheck(s_attrib_stack_tos - s_attrib_stack < sATTRIBSTACKSIZE,
              "s_attrib_stack_tos - s_attrib_stack < sATTRIBSTACKSIZE");
  AttribFrame* own = s_attrib_stack_tos - 1;
  N* kids[3] = {nullptr, nullptr, nullptr};
  _kids(p, rule, kids);
  _action_0(rule, p);
  int nkids = 0;
  while (nts[nkids]) ++nkids;
  if (nkids > 0) {
    sReduce(kids[0], nts[0]);
    AttribFrame* after = s_attrib_stack_tos;
    s_attrib_stack_tos = own + 1;
    _action_1(rule, p);
    s_attrib_stack_tos = after;
    for (int i = 1; i < nkids; ++i) sReduce(kids[i], nts[i]);
  }
  s_attrib_stack_tos -= nkids;
  reduceCheck(s_attrib_stack_tos > s_attrib_stack, "s_attrib_stack_tos > s_attrib_stack");
  _action_2(rule, p);
  bool root = s_attrib_stack_tos - s_attrib_stack == 1;
  if (root && goal == 1) {
    bool asmFirst = reduceHooks.startsWithAsm && reduceHooks.startsWithAsm(s_attrib_stack[0].ilist);
    if (!asmFirst && reduceHooks.saveAndRestore)
      s_attrib_stack[0].ilist = reduceHooks.saveAndRestore(s_attrib_stack[0].ilist, p);
  }
  if (reduceHooks.stamp) reduceHooks.stamp(own->ilist, rule);
  --level;
  if (root) {
    if (goal == 1 && reduceHooks.tmpClear) reduceHooks.tmpClear();
    --s_attrib_stack_tos;
  }
}

// Most attribute frames that reducing `tree` with `goal` has in use at once
// (sReduce's own count: a node's frame, chain rules included, sits above its
// parent's frame and above the frames of its earlier siblings). Stops
// counting once `limit` is passed; a missing rule or operand ends the count
// there, for sReduce to report.
template <class N>
long derivationFrames(N* tree, int goal, long limit) {
  struct Pending {
    N* node;
    int goal;
    long inUse;  // frames in use once this node's frame is pushed
  };
  detail::WalkStack<Pending> stack;
  std::vector<Pending>& work = stack.items();
  work.push_back({tree, goal, 1});
  long most = 0;
  while (!work.empty()) {
    Pending d = work.back();
    work.pop_back();
    if (d.inUse > most) most = d.inUse;
    if (most > limit || !d.node) break;
    int rule = _rule(static_cast<const NodeState*>(NodeAccess<N>::state(d.node)), d.goal);
    if (rule == 0) break;
    const unsigned short* nts = _nts[rule];
    N* kids[3] = {nullptr, nullptr, nullptr};
    _kids(d.node, rule, kids);
    for (int i = 0; nts[i]; ++i) work.push_back({kids[i], nts[i], d.inUse + 1 + i});
  }
  return most;
}

// True when the selector cannot make code for a labelled statement tree: the
// statement's cost reached COST_NONE, or its reduction needs more frames than
// the attribute stack holds (one is kept back for a prefill by the deepest
// node).
template <class N>
bool tooComplex(N* tree) {
  if (_rule(static_cast<const NodeState*>(NodeAccess<N>::state(tree)), 1) == 0) return detail::costSaturated;
  return derivationFrames(tree, 1, sATTRIBSTACKSIZE - 1) > sATTRIBSTACKSIZE - 1;
}

// Labels and reduces one statement tree; its code is then in
// s_attrib_stack[0].ilist.
template <class N>
void selectStatement(N* tree) {
  _label(tree);
  if (reduceHooks.tooComplex && tooComplex(tree)) {
    reduceHooks.tooComplex(tree);
    s_attrib_stack[0].ilist = nullptr;
    return;
  }
  sReduce(tree, 1);
}

}  // namespace sel
