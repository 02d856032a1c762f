// The statement loop over a unit: section statements, statements outside
// functions, and the temporaries scope of each function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simple_node.h"
#include "statement_loop.h"

// Drives sel::generate_code over hand-built statement lists and compares what it asked of its
// hooks with an expected log. The fixture replaces the loop's hooks with fakes that append a line
// to g_log, so the order of section appends, function placements and temporaries scopes can be
// checked as one list of strings. Rule actions supply named codes, whose names show up in the log
// once the loop passes them to a section. Both the hooks and the action table are global, so SetUp
// rebuilds them before a test adds its own.
struct ocode {
  std::string what;
  ocode* next = nullptr;
};

namespace {

struct Stmt {
  SimpleNode* tree;
  Stmt* next = nullptr;
};

struct Section {
  int kind;
  std::string name;
};

struct Function {
  bool isr = false;
  std::string isrTmpdata;
};

std::vector<std::string> g_log;
// The vector is never resized, so the pointers code() hands out stay valid; resetting g_used in
// SetUp reuses the cells, which gives one test 64 codes.
std::vector<ocode> g_codes(64);
int g_used = 0;

ocode* code(const std::string& what) {
  ocode* c = &g_codes[g_used++];
  c->what = what;
  c->next = nullptr;
  return c;
}

Section g_default{1, ".code"};

class StatementLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    sel::clearActions<SimpleNode>();
    sel::reduceHooks = sel::ReduceHooks{};
    g_log.clear();
    g_used = 0;
    // By default an I_NOP yields no code, so it may stand outside a function without tripping the
    // check that the stray-code test provokes.
    sel::registerAction<SimpleNode>(2, 5, [](SimpleNode*, int) { (sel::s_attrib_stack_tos - 1)->ilist = nullptr; });
    auto& h = sel::loopHooks;
    h = sel::StatementLoopHooks{};
    h.defaultCodeSection = [] { return static_cast<void*>(&g_default); };
    h.sectionKind = [](const void* s) { return static_cast<const Section*>(s)->kind; };
    h.sectionName = [](const void* s) { return static_cast<const Section*>(s)->name.c_str(); };
    // The data field holds a Section on I_SECTION nodes and a Function on the function nodes; the
    // casts here and in functionSymbol rely on the helpers below filling it that way.
    h.sectionOfStatement = [](const void* n) { return static_cast<const SimpleNode*>(n)->data; };
    // Walks the whole chain and logs one line per code, so a list of two codes appended at once
    // looks the same as two appends.
    h.appendToSection = [](void* s, ocode* c) {
      for (; c; c = c->next) g_log.push_back(static_cast<Section*>(s)->name + " <- " + c->what);
    };
    h.functionSymbol = [](const void* n) { return static_cast<const SimpleNode*>(n)->data; };
    h.placeFunction = [](void*, const char* name) { g_log.push_back(std::string("place in ") + name); };
    h.isInterrupt = [](const void* f) { return static_cast<const Function*>(f)->isr; };
    h.interruptTmpdataName = [](const void* f) { return static_cast<const Function*>(f)->isrTmpdata.c_str(); };
    h.tmpEnterMain = [] { g_log.push_back("enter main"); };
    h.tmpExitMain = [] { g_log.push_back("exit main"); };
    h.tmpEnterInt = [] { g_log.push_back("enter int"); };
    h.tmpExitInt = [](const char* n) { g_log.push_back(std::string("exit int ") + n); };
    h.tmpEnterPragmatmp = [] { g_log.push_back("enter pragma"); };
    h.tmpExitPragmatmp = [](const char* n) { g_log.push_back(std::string("exit pragma ") + n); };
    h.append = [](ocode* list, ocode* more) {
      if (!list) return more;
      ocode* last = list;
      while (last->next) last = last->next;
      last->next = more;
      return list;
    };
    // Puts a marker ahead of the body. The expected logs show "begin" before "prologue", so the
    // begin code is not part of the body passed in here.
    h.processFunction = [](ocode* body, const void*, const void*) {
      ocode* head = code("prologue");
      head->next = body;
      return head;
    };
  }
  void TearDown() override { sel::loopHooks = sel::StatementLoopHooks{}; }

  // Builds a statement list in order.
  Stmt* list(std::vector<SimpleNode*> trees) {
    // Clearing the vector invalidates the list from an earlier call, so a test can use only its
    // latest list.
    stmts_.clear();
    stmts_.reserve(trees.size());
    for (SimpleNode* t : trees) stmts_.push_back(Stmt{t});
    // Links are set only after all elements are in place, so no pointer is taken before the vector
    // has its final contents. Writing i + 1 < size() also keeps an empty list from wrapping
    // around.
    for (size_t i = 0; i + 1 < stmts_.size(); ++i) stmts_[i].next = &stmts_[i + 1];
    return stmts_.empty() ? nullptr : &stmts_[0];
  }
  SimpleNode* section(Section* s) {
    SimpleNode* n = forest_.op("I_SECTION");
    n->data = s;
    return n;
  }
  SimpleNode* function(const char* op, Function* f) {
    SimpleNode* n = forest_.op(op);
    n->data = f;
    return n;
  }

  Forest forest_;
  std::vector<Stmt> stmts_;
};

TEST_F(StatementLoop, SectionStatementsAreNotSelected) {
  Section code2{1, ".code2"}, idata{2, ".idata"}, tmp{6, "mytmp"};
  sel::generate_code(list({section(&code2), forest_.op("I_NOP"), section(&idata), section(&tmp)}));
  std::vector<std::string> want = {"enter main", "exit main"};
  EXPECT_EQ(g_log, want);
}

TEST_F(StatementLoop, CodeOutsideAFunctionIsAnInternalError) {
  // Replaces the fixture's empty action for the same pass and rule.
  sel::registerAction<SimpleNode>(2, 5, [](SimpleNode*, int) { (sel::s_attrib_stack_tos - 1)->ilist = code("stray"); });
  EXPECT_DEATH(sel::generate_code(list({forest_.op("I_NOP")})), "s_attrib_stack\\[0\\].ilist == NULL");
}

// Functions need the rules of I_BFUNCT and I_EFUNCT, which come with the
// next labeler group; until then these cases are skipped.
class StatementLoopFunctions : public StatementLoop {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, as GTEST_SKIP returns from this function at once.
    if (!sel::_string[1] || !sel::_string[2]) GTEST_SKIP() << "no rules for I_BFUNCT / I_EFUNCT yet";
    StatementLoop::SetUp();
    // Must follow the base SetUp, which clears all registered actions.
    sel::registerAction<SimpleNode>(2, 1, [](SimpleNode*, int) { (sel::s_attrib_stack_tos - 1)->ilist = code("begin"); });
    sel::registerAction<SimpleNode>(2, 2, [](SimpleNode*, int) { (sel::s_attrib_stack_tos - 1)->ilist = code("end"); });
  }
};

TEST_F(StatementLoopFunctions, ScopesFollowInterruptAndTmpdataPragma) {
  Section code2{1, ".code2"}, idata{2, ".idata"}, tmp{6, "mytmp"}, back{6, ".tmpdata"};
  Function plain, isr{true, "isrtmp"}, pragma, again;
  sel::generate_code(list({
      section(&code2), function("I_BFUNCT", &plain), forest_.op("I_NOP"), function("I_EFUNCT", &plain),
      section(&tmp), section(&idata), function("I_BFUNCT", &isr), function("I_EFUNCT", &isr),
      function("I_BFUNCT", &pragma), function("I_EFUNCT", &pragma),
      section(&back), function("I_BFUNCT", &again), function("I_EFUNCT", &again),
  }));
  std::vector<std::string> want = {
      "enter main",
      "place in .code2", ".code2 <- begin", ".code2 <- prologue", ".code2 <- end",
      "place in .code2", "enter int", ".code2 <- begin", ".code2 <- prologue", ".code2 <- end", "exit int isrtmp",
      "place in .code2", "enter pragma", ".code2 <- begin", ".code2 <- prologue", ".code2 <- end", "exit pragma mytmp",
      "place in .code2", ".code2 <- begin", ".code2 <- prologue", ".code2 <- end",
      "exit main",
  };
  EXPECT_EQ(g_log, want);
}

// Each statement is handed back once its code is in its section: a
// function's statements only after the function's end code, since the
// function's processing reads its first and last trees; section statements
// never, as their records stay in use.
TEST_F(StatementLoopFunctions, StatementsAreDoneOnceTheirCodeIsAppended) {
  // Static so that the captureless lambda below can read it; it is set before generate_code runs,
  // and subtracting it turns a statement pointer into its index in the list.
  static Stmt* first = nullptr;
  Section code2{1, ".code2"};
  Function f;
  sel::loopHooks.statementDone = [](void* s) {
    g_log.push_back("done " + std::to_string(static_cast<Stmt*>(s) - first));
  };
  first = list({forest_.op("I_NOP"), section(&code2), function("I_BFUNCT", &f), forest_.op("I_NOP"),
                function("I_EFUNCT", &f), forest_.op("I_NOP")});
  sel::generate_code(first);
  // Index 1, the section statement, is absent. Statements 2 to 4 form the function and are
  // reported together after "end", while 0 and 5 stand outside it and are reported singly.
  std::vector<std::string> want = {
      "enter main", "done 0",
      "place in .code2", ".code2 <- begin", ".code2 <- prologue", ".code2 <- end", "done 2", "done 3", "done 4",
      "done 5", "exit main",
  };
  EXPECT_EQ(g_log, want);
}

TEST_F(StatementLoopFunctions, FunctionWithoutItsEndIsAnInternalError) {
  Function f;
  // The list runs out while the function is still open, and the message must name the missing
  // I_EFUNCT.
  EXPECT_DEATH(sel::generate_code(list({function("I_BFUNCT", &f), forest_.op("I_NOP")})), "I_EFUNCT");
}

}  // namespace
