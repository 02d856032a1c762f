// Pass order, frame positions, trace lines and statement-root handling of
// the reduce driver, with stub actions that record what they see.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "reduce.h"
#include "simple_node.h"

// The driver treats code lists as opaque; these tests need just enough of a
// code node to see stamping and the temporaries hook.
struct ocode {
  int rule = 0;
  bool fromAsm = false;
  ocode* next = nullptr;
};

namespace {

struct Seen {
  int rule;
  int pass;
  long ownFrame;  // index of the node's own frame
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{rule " << s.rule << ", pass " << s.pass << ", frame " << s.ownFrame << "}";
}

std::vector<Seen> g_seen;
std::vector<ocode> g_code(4096);
int g_nextCode = 0;
int g_saveRestoreCalls = 0;
int g_clearCalls = 0;


// Each registered action records the rule it was called for.
template <int Pass>
void act(SimpleNode*, int rule) {
  g_seen.push_back({rule, Pass, long(sel::s_attrib_stack_tos - sel::s_attrib_stack) - 1});
  if (Pass == 2) {
    // Every reduction makes one code node that follows its kids' code.
    ocode* mine = &g_code[g_nextCode++];
    sel::AttribFrame* own = sel::s_attrib_stack_tos - 1;
    own->ilist = mine;
  }
}

// Registers recording actions for every pass the rule has.
template <int Rule>
void registerAll() {
  if (sel::_action_passes[Rule] & 1) sel::registerAction<SimpleNode>(0, Rule, act<0>);
  if (sel::_action_passes[Rule] & 2) sel::registerAction<SimpleNode>(1, Rule, act<1>);
  sel::registerAction<SimpleNode>(2, Rule, act<2>);
}

class Reduce : public ::testing::Test {
 protected:
  void SetUp() override {
    sel::clearActions<SimpleNode>();
    registerAll<3857>();  // stmt: I_CALL(prom24,args)
    registerAll<2384>();  // prom24: I_IDROM24
    registerAll<3822>();  // args: I_NOP
    registerAll<99>();    // stmt: gcnst
    registerAll<107>();   // gcnst: icnst
    registerAll<102>();   // icnst: I_CNST8
    registerAll<62>();    // stmt: I_RIGHT(stmt,stmt)
    registerAll<5>();     // stmt: I_NOP
    registerAll<3855>();  // args: I_ARGX(args,rvXram16), pass 1
    registerAll<3884>();  // rvXram16: I_CALLX(prom24,args), pass 0
    g_seen.clear();
    g_nextCode = 0;
    for (ocode& c : g_code) c = ocode{};
    g_saveRestoreCalls = g_clearCalls = 0;
    sel::reduceHooks = sel::ReduceHooks{};
    sel::reduceHooks.stamp = [](ocode* list, int rule) {
      for (ocode* c = list; c; c = c->next)
        if (c->rule == 0) c->rule = rule;
    };
    sel::reduceHooks.saveAndRestore = [](ocode* list, const void*) {
      ++g_saveRestoreCalls;
      return list;
    };
    sel::reduceHooks.startsWithAsm = [](const ocode* list) { return list && list->fromAsm; };
    sel::reduceHooks.tmpClear = [] { ++g_clearCalls; };
  }
  void TearDown() override { sel::reduceHooks = sel::ReduceHooks{}; }
};

TEST_F(Reduce, PassesRunInOrderOnTheirFrames) {
  // f(g(...)) where the argument is an aggregate result: rule 3855 has a
  // pass-1 action, rules 3857 and 3884 pass-0 actions.
  Forest f;
  SimpleNode* inner = f.op("I_CALLX", f.op("I_IDROM24"), f.op("I_NOP"));
  SimpleNode* call = f.op("I_CALL", f.op("I_IDROM24"), f.op("I_ARGX", f.op("I_NOP"), inner));
  sel::selectStatement(call);
  std::vector<Seen> want = {
      {3857, 0, 0},  // own frame pushed, no kid yet
      {2384, 2, 1},  // kid 0 of the call, left on the stack
      {3822, 2, 3},  // kid 0 of the argument node
      {3855, 1, 2},  // between its kids: kid 0's frame just above its own
      {3884, 0, 4},  {2384, 2, 5}, {3822, 2, 6}, {3884, 2, 4},
      {3855, 2, 2},
      {3857, 2, 0},
  };
  EXPECT_EQ(g_seen, want);
  EXPECT_EQ(sel::s_attrib_stack_tos, sel::s_attrib_stack);
  EXPECT_EQ(sel::level, 1);
  EXPECT_EQ(g_saveRestoreCalls, 1);
  EXPECT_EQ(g_clearCalls, 1);
  EXPECT_EQ(sel::s_attrib_stack[0].ilist->rule, 3857);
}

TEST_F(Reduce, TraceShowsLineRuleAndDepth) {
  Forest f;
  SimpleNode* c = f.cnst("I_CNST8", 3);
  c->line = 12;
  sel::reduceHooks.trace = true;
  testing::internal::CaptureStdout();
  sel::selectStatement(c);
  std::string out = testing::internal::GetCapturedStdout();
  // A chain rule's reduction of the same node is printed one level deeper.
  EXPECT_EQ(out,
            "  12: <   99>    stmt: gcnst\n"
            "  12: <  107>        gcnst: icnst\n"
            "  12: <  102>            icnst: I_CNST8\n");
  std::vector<Seen> want = {{102, 2, 2}, {107, 2, 1}, {99, 2, 0}};
  EXPECT_EQ(g_seen, want);
}

TEST_F(Reduce, SingleLeafStatementUsesFrameZeroOnly) {
  Forest f;
  sel::selectStatement(f.op("I_NOP"));
  std::vector<Seen> want = {{5, 2, 0}};
  EXPECT_EQ(g_seen, want);
  EXPECT_EQ(sel::s_attrib_stack_tos, sel::s_attrib_stack);
}

TEST_F(Reduce, CodeFromAnAsmBlockSkipsTheTemporariesPass) {
  sel::registerAction<SimpleNode>(2, 5, [](SimpleNode*, int) {
    g_code[0].fromAsm = true;
    (sel::s_attrib_stack_tos - 1)->ilist = &g_code[0];
  });
  Forest f;
  sel::selectStatement(f.op("I_NOP"));
  EXPECT_EQ(g_saveRestoreCalls, 0);
  EXPECT_EQ(g_clearCalls, 1);
}

TEST_F(Reduce, KidCodeKeepsTheInnermostRuleNumber) {
  // Rule 62's action links its kids' code in front of its own node.
  sel::registerAction<SimpleNode>(2, 62, [](SimpleNode*, int) {
    sel::AttribFrame* own = sel::s_attrib_stack_tos - 1;
    ocode* mine = &g_code[g_nextCode++];
    own[1].ilist->next = own[2].ilist;
    own[2].ilist->next = mine;
    own->ilist = own[1].ilist;
  });
  Forest f;
  sel::selectStatement(f.op("I_RIGHT", f.op("I_NOP"), f.op("I_NOP")));
  ocode* c = sel::s_attrib_stack[0].ilist;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rule, 5);
  EXPECT_EQ(c->next->rule, 5);
  EXPECT_EQ(c->next->next->rule, 62);
}

TEST_F(Reduce, DeepTreeWithinTheStackWorks) {
  Forest f;
  SimpleNode* t = f.op("I_NOP");
  for (int i = 0; i < 500; ++i) t = f.op("I_RIGHT", f.op("I_NOP"), t);  // two frames a level
  sel::selectStatement(t);
  EXPECT_EQ(sel::s_attrib_stack_tos, sel::s_attrib_stack);
  EXPECT_EQ(sel::level, 1);
}

// A statement whose reduction would need more frames than the stack holds
// goes to the tooComplex hook before any action runs and makes no code. Two
// frames a level: 511 levels need 1,023 frames and still fit. The labelling
// and the count keep their own stacks, so a tree far deeper than the
// thread's stack is labelled and refused too.
TEST_F(Reduce, StatementDeeperThanTheStackGoesToTheHook) {
  static std::vector<const void*> reported;
  reported.clear();
  sel::reduceHooks.tooComplex = [](const void* node) { reported.push_back(node); };
  auto chain = [](Forest& f, int levels) {
    const int nop = sel::opCode("I_NOP"), right = sel::opCode("I_RIGHT");
    SimpleNode* t = f.op(nop);
    for (int i = 0; i < levels; ++i) t = f.op(right, f.op(nop), t);
    return t;
  };
  {
    Forest f;
    sel::selectStatement(chain(f, 511));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(g_seen.size(), 1023u);  // every node reduced
  }
  for (int levels : {512, 30000}) {
    Forest f;
    g_seen.clear();
    sel::s_attrib_stack[0].ilist = &g_code[0];
    SimpleNode* t = chain(f, levels);
    // On a stack far smaller than a walk by recursion would need.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto select = [](void* tree) -> void* {
      sel::selectStatement(static_cast<SimpleNode*>(tree));
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, select, t), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(reported.size(), 1u) << levels;
    EXPECT_EQ(reported[0], t);
    EXPECT_TRUE(g_seen.empty()) << levels;
    EXPECT_EQ(sel::s_attrib_stack[0].ilist, nullptr);
    EXPECT_EQ(sel::s_attrib_stack_tos, sel::s_attrib_stack);
    EXPECT_EQ(sel::level, 1);
    reported.clear();
  }
}

TEST_F(Reduce, FailuresAreReported) {
  Forest f;
  SimpleNode* deep = f.op("I_NOP");
  for (int i = 0; i < 1100; ++i) deep = f.op("I_RIGHT", f.op("I_NOP"), deep);
  EXPECT_DEATH(sel::selectStatement(deep), "s_attrib_stack_tos - s_attrib_stack < sATTRIBSTACKSIZE");

  sel::clearActions<SimpleNode>();
  EXPECT_DEATH(sel::selectStatement(f.op("I_NOP")), "no pass-2 action for rule 5 \"stmt: I_NOP\"");

  EXPECT_EXIT(sel::selectStatement(f.op("I_RET")), ::testing::ExitedWithCode(1), "unable to reduce tree");
}

// A rule without code names the line of the node that needs it, not
// wherever the parser has got to by the time the function is reduced.
TEST_F(Reduce, MissingCodeNamesTheNodesLine) {
  Forest f;
  SimpleNode* n = f.op("I_NOP");
  n->line = 17;
  sel::clearActions<SimpleNode>();
  EXPECT_DEATH(sel::selectStatement(n), "no pass-2 action for rule 5 \"stmt: I_NOP\" \\(line 17\\)");
}

TEST_F(Reduce, TemporaryStorageGoesIntoTheGivenFrame) {
  static int marker;
  sel::reduceHooks.tmpGetSym = [] { return reinterpret_cast<symbol*>(&marker); };
  sel::reduceHooks.tmpAlloc = [](int32_t size) { return 40 + size; };
  sel::AttribFrame frame{};
  sel::sAllocTempStorage(&frame, 3);
  EXPECT_EQ(frame.sym, reinterpret_cast<symbol*>(&marker));
  EXPECT_EQ(frame.offset, 43);
}

TEST_F(Reduce, ActionsOnlyWhereTheGrammarHasThem) {
  EXPECT_DEATH(sel::registerAction<SimpleNode>(1, 5, act<1>), "rule has no action in this pass");
  EXPECT_DEATH(sel::registerAction<SimpleNode>(2, 4376, act<2>), "does not have");
  sel::clearActions<SimpleNode>();
  registerAll<3855>();
  std::vector<int> missing = sel::missingActions<SimpleNode>();
  EXPECT_EQ(std::count(missing.begin(), missing.end(), 2 * 10000 + 3855), 0);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), 2 * 10000 + 5), 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), 0 * 10000 + 3857), 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), 1 * 10000 + 3857), 0);
}

}  // namespace
