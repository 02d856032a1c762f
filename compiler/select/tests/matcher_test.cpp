// Labelling of hand-built trees: costs and rules per nonterminal, the
// tie-breaking order, and the engine's fatal exits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "simple_node.h"

namespace {

int nt(const char* name) {
  for (int i = 1; i <= sel::NT_COUNT; ++i)
    if (std::string(sel::_ntname[i]) == name) return i;
  ADD_FAILURE() << "no nonterminal " << name;
  return 0;
}

struct Expect {
  const char* nt;
  int cost;
  int rule;
};

void expectDerivations(const SimpleNode* n, std::initializer_list<Expect> rows) {
  for (const Expect& e : rows) {
    int k = nt(e.nt);
    EXPECT_EQ(stateOf(n)->cost[k], e.cost) << e.nt;
    EXPECT_EQ(sel::_rule(stateOf(n), k), e.rule) << e.nt;
  }
}

TEST(MatcherChains, ByteConstantDerivesThroughItsClosure) {
  Forest f;
  SimpleNode* c = f.cnst("I_CNST8", 7);
  sel::_label(c);
  expectDerivations(c, {{"icnst", 0, 102},
                        {"gcnst", 0, 107},
                        {"stmt", 0, 99},
                        {"wreg", 1, 127},
                        {"rv8ram8", 1, 169},
                        {"rv8ram16", 2, 170},
                        // gcnst reaches marg8 (4117) before wreg exists; wreg's
                        // own chain ties at 2 later and must not replace it.
                        {"marg8", 2, 4117},
                        {"rv16ram8", 3, 171},
                        {"bcarry", sel::COST_NONE, 0}});
}

TEST(MatcherChains, DataAddressLeafDerivesThroughBothPointerClasses) {
  Forest f;
  SimpleNode* id = f.op("I_IDRAM8");
  sel::_label(id);
  // pram8's closure runs its higher chain (to pram16) first, so gcnst is
  // reached through pram16 and the direct pram8 chain only ties.
  expectDerivations(id, {{"pram8", 0, 2369},
                         {"pram16", 0, 2388},
                         {"gcnst", 0, 2374},
                         {"stmt", 0, 99},
                         {"wreg", 1, 127},
                         {"rv16ram8", 3, 171},
                         {"rv16ram16", 4, 172}});
}

TEST(MatcherChains, CycleBetweenBranchKindsStopsAfterOneRound) {
  sel::NodeState s{};
  for (int i = 1; i <= sel::NT_COUNT; ++i) s.cost[i] = sel::COST_NONE;
  s.cost[nt("bcarry")] = 0;
  sel::detail::closure(&s, nt("bcarry"), 0);
  EXPECT_EQ(s.cost[nt("bcarry")], 0);
  EXPECT_EQ(s.cost[nt("bncarry")], 1);
  EXPECT_EQ(sel::_rule(&s, nt("bncarry")), 1527);
  EXPECT_EQ(s.cost[nt("logic")], 1);
  EXPECT_EQ(sel::_rule(&s, nt("logic")), 1533);
  EXPECT_EQ(s.cost[nt("wreg")], 4);  // logic -> wreg at 3
}

TEST(MatcherChains, LoneReturnAndLeftDeriveNothing) {
  for (const char* op : {"I_RET", "I_LEFT"}) {
    Forest f;
    SimpleNode* n = f.op(op);
    sel::_label(n);
    for (int k = 1; k <= sel::NT_COUNT; ++k) {
      EXPECT_EQ(stateOf(n)->cost[k], sel::COST_NONE) << op;
      EXPECT_EQ(sel::_rule(stateOf(n), k), 0) << op;
    }
  }
}

TEST(MatcherRule, NullStateGivesNoRule) { EXPECT_EQ(sel::_rule(nullptr, 1), 0); }

// One labelled tree and the expected cost and rule of some nonterminals at
// its root.
struct Case {
  const char* what;
  std::function<SimpleNode*(Forest&)> tree;
  const char* nt;
  int cost;
  int rule;
};

SimpleNode* byteInAccessRam(Forest& f, const char* ind = "I_IND8RAM8") { return f.op(ind, f.op("I_IDRAM8")); }

// A bit-field of a structure whose location derives at cost 0: the byte
// object of a subtract-assignment of 0 derives v8ram8 and v8ram16 at 0, and
// through them the structure classes.
SimpleNode* bitField(Forest& f, const char* op, int width) {
  SimpleNode* object = f.op("I_SUB8A", byteInAccessRam(f), f.cnst("I_CNST8", 0));
  SimpleNode* n = f.op(op, object);
  n->bitSize = width;
  return n;
}

// A 16-bit object in access RAM after an in-place subtraction: v16ram8 at 3.
SimpleNode* word(Forest& f) {
  return f.op("I_SUB16A", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 7));
}

const Case kCases[] = {
    // Right shifts of a byte held in W (an I_CNST8 operand derives wreg at 1).
    {"shr8 count 1", [](Forest& f) { return f.op("I_SHR8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 1)); }, "wreg_Z", 3, 2913},
    // Count 6 fails every count condition; a run-time count form over the
    // operand's temporary (v8ram16 at 102) then beats the 10000 of rule 2913.
    {"shr8 count 6 matches no count", [](Forest& f) { return f.op("I_SHR8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 6)); }, "wreg_Z", 112, 2903},
    {"shr8 count 4 reaches wreg first through wreg_Z", [](Forest& f) { return f.op("I_SHR8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 4)); }, "wreg", 3, 464},
    {"shr8 count 5: the cheaper twin wins", [](Forest& f) { return f.op("I_SHR8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 5)); }, "wreg", 4, 2925},
    {"shr8 count 7", [](Forest& f) { return f.op("I_SHR8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 7)); }, "wreg_Z", 4, 2935},
    // In-place byte shifts cost what the in-place cost function gives.
    {"shr8a count 0 costs nothing", [](Forest& f) { return f.op("I_SHR8A", byteInAccessRam(f), f.cnst("I_CNST8", 0)); }, "v8ram8", 0, 2956},
    {"shr8a count 200 costs nothing", [](Forest& f) { return f.op("I_SHR8A", byteInAccessRam(f), f.cnst("I_CNST8", 200)); }, "v8ram8", 0, 2956},
    {"shr8a count 3", [](Forest& f) { return f.op("I_SHR8A", byteInAccessRam(f), f.cnst("I_CNST8", 3)); }, "v8ram8", 4, 2956},
    {"shl8a count 1", [](Forest& f) { return f.op("I_SHL8A", byteInAccessRam(f), f.cnst("I_CNST8", 1)); }, "v8ram8", 2, 2939},
    // 16-bit shifts.
    {"shr16 count 0 keeps rv16ram8", [](Forest& f) { return f.op("I_SHR16", f.op("I_IDRAM8"), f.cnst("I_CNST8", 0)); }, "rv16ram8", 3, 3233},
    {"shr16 count 0 keeps rv16ram16", [](Forest& f) { return f.op("I_SHR16", f.op("I_IDRAM8"), f.cnst("I_CNST8", 0)); }, "rv16ram16", 4, 3234},
    {"shr16 large count (bit 7 set) from wregZE", [](Forest& f) { return f.op("I_SHR16", f.cnst("I_CNST16", 5), f.cnst("I_CNST8", 200)); }, "rv16stk_i", 3, 3296},
    {"shr16 large count has no RAM count row", [](Forest& f) { return f.op("I_SHR16", f.op("I_IDRAM8"), f.cnst("I_CNST8", 200)); }, "rv16ram8", 13, 3232},
    {"shr16a by 8: the count rule ties the icnst rule and stays", [](Forest& f) { return f.op("I_SHR16A", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 8)); }, "v16ram8", 3, 3490},
    {"shr16a by 5 goes to the icnst rule", [](Forest& f) { return f.op("I_SHR16A", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 5)); }, "v16ram8", 3, 3491},
    {"shl16 of constant 1 by W into prod", [](Forest& f) { return f.op("I_SHL16", f.cnst("I_CNST16", 1), f.cnst("I_CNST8", 3)); }, "prod", 3, 2987},
    // 0x0101 fails rule 2987's condition: prod then comes from the constant
    // count path through a temporary (rule 138), not from the 10000 rule.
    {"shl16 of 0x0101 by W fails its condition", [](Forest& f) { return f.op("I_SHL16", f.cnst("I_CNST16", 0x101), f.cnst("I_CNST8", 3)); }, "prod", 118, 138},
    {"shl16 count in a 16-bit constant: low byte only", [](Forest& f) { return f.op("I_SHL16", f.cnst("I_CNST16", 5), f.cnst("I_CNST16", 0x108)); }, "rv16ram8", 3, 3046},
    {"shl8 of W by any constant into prodl", [](Forest& f) { return f.op("I_SHL8", f.cnst("I_CNST8", 9), f.cnst("I_CNST8", 0)); }, "prodl", 2, 2886},
    // Complements and switches.
    {"com8 of W", [](Forest& f) { return f.op("I_COM8", f.cnst("I_CNST8", 9)); }, "wreg_Z", 2, 2973},
    {"switch8 prefers the wreg_Z rule", [](Forest& f) { return f.op("I_SWITCH8", f.op("I_COM8", f.cnst("I_CNST8", 9))); }, "stmt", 2, 4070},
    {"com16 reads W through the sign extension", [](Forest& f) { return f.op("I_COM16", f.op("I_C8TO16S", f.cnst("I_CNST8", 9))); }, "rv16stk_i", 6, 3534},
    // Bit-field selectors: width 1 reaches bitfram8 through the chain first
    // and the direct rule only ties; any other width pays 1000 on the one-bit
    // class and the direct rule replaces the chained bitfram8.
    {"one-bit field", [](Forest& f) { return bitField(f, "I_BITFRAM8", 1); }, "bitfoneram8", 0, 3943},
    {"one-bit field keeps the chained bitfram8", [](Forest& f) { return bitField(f, "I_BITFRAM8", 1); }, "bitfram8", 0, 3929},
    {"wider field on the one-bit class", [](Forest& f) { return bitField(f, "I_BITFRAM8", 3); }, "bitfoneram8", 1000, 3943},
    {"wider field takes the direct rule", [](Forest& f) { return bitField(f, "I_BITFRAM8", 3); }, "bitfram8", 0, 3951},
    {"subtracting an odd constant toggles a one-bit field", [](Forest& f) { return f.op("I_SUB8A", f.op("I_IND8RAM16", bitField(f, "I_BITFRAM16", 1)), f.cnst("I_CNST8", 3)); }, "stmt", 2, 2517},
    // An even constant fails the toggle's test; with the whole grammar a
    // general form through a temporary then beats its 10000.
    {"subtracting an even constant fails the test", [](Forest& f) { return f.op("I_SUB8A", f.op("I_IND8RAM16", bitField(f, "I_BITFRAM16", 1)), f.cnst("I_CNST8", 2)); }, "stmt", 120, 63},
    // Subtract-assignment special constants, in the order 0xFF, 1, 0.
    {"sub8a 0xff", [](Forest& f) { return f.op("I_SUB8A", byteInAccessRam(f), f.cnst("I_CNST8", 0xff)); }, "v8ram8", 1, 2567},
    {"sub8a 1", [](Forest& f) { return f.op("I_SUB8A", byteInAccessRam(f), f.cnst("I_CNST8", 1)); }, "v8ram8", 1, 2568},
    {"sub8a 0", [](Forest& f) { return f.op("I_SUB8A", byteInAccessRam(f), f.cnst("I_CNST8", 0)); }, "v8ram8", 0, 2569},
    {"sub8a 2 takes the W form", [](Forest& f) { return f.op("I_SUB8A", byteInAccessRam(f), f.cnst("I_CNST8", 2)); }, "v8ram8", 2, 2553},
    {"sub8a wrong inner operator skips the rules", [](Forest& f) { return f.op("I_SUB8A", byteInAccessRam(f, "I_IND16RAM8"), f.cnst("I_CNST8", 0)); }, "v8ram8", sel::COST_NONE, 0},
    // 16-bit subtraction into a stack slot: only the right constant 1 has
    // rules of its own; other constants are gcnst operands (rule 1085 ties
    // the wregZE rule 1088 and, lower, stays).
    {"sub16 minus 1", [](Forest& f) { return f.op("I_SUB16", word(f), f.cnst("I_CNST16", 1)); }, "rv16stk_i", 8, 1087},
    {"sub16 minus 2", [](Forest& f) { return f.op("I_SUB16", word(f), f.cnst("I_CNST16", 2)); }, "rv16stk_i", 9, 1085},
    {"sub16 compares 16 bits", [](Forest& f) { return f.op("I_SUB16", word(f), f.cnst("I_CNST16", 0x10001)); }, "rv16stk_i", 8, 1087},
    {"sub16 minus 0x101", [](Forest& f) { return f.op("I_SUB16", word(f), f.cnst("I_CNST16", 0x101)); }, "rv16stk_i", 9, 1085},
    // Increments.
    {"post-increment statement", [](Forest& f) { return f.op("I_PSTINC8RAM", byteInAccessRam(f)); }, "stmt", 1, 717},
    {"post-increment old value", [](Forest& f) { return f.op("I_PSTINC8RAM", byteInAccessRam(f)); }, "wreg", 2, 718},
    {"pre-increment leaves Z", [](Forest& f) { return f.op("I_PREINC8RAM", byteInAccessRam(f)); }, "stmt_Z", 1, 737},
    {"pre-increment object class", [](Forest& f) { return f.op("I_PREINC8RAM", byteInAccessRam(f)); }, "v8ram8", 1, 738},
    {"pre-decrement mirrors it", [](Forest& f) { return f.op("I_PREDEC8RAM", byteInAccessRam(f)); }, "v8ram8", 1, 748},
    {"16-bit stack increment by 1", [](Forest& f) { return f.op("I_PSTINC16RAM", f.op("I_IND16RAM16", f.op("I_IDSTK"))); }, "stmt", 3, 1213},
    {"16-bit stack increment by 2", [](Forest& f) { SimpleNode* n = f.op("I_PSTINC16RAM", f.op("I_IND16RAM16", f.op("I_IDSTK"))); n->amount = 2; return n; }, "stmt", 4, 1213},
    {"negative frame offset flows on at 10000", [](Forest& f) { SimpleNode* id = f.op("I_IDSTK"); id->offset = -1; return f.op("I_PSTINC16RAM", f.op("I_IND16RAM16", id)); }, "stmt", 10003, 1213},
    // Calls, arguments and returns.
    {"call without arguments", [](Forest& f) { return f.op("I_CALL", f.op("I_IDROM24"), f.op("I_NOP")); }, "stmt", 2, 3857},
    {"argument byte 0", [](Forest& f) { return f.op("I_ARG8", f.op("I_NOP"), f.cnst("I_CNST8", 0)); }, "args", 1, 3825},
    {"argument byte 0xff", [](Forest& f) { return f.op("I_ARG8", f.op("I_NOP"), f.cnst("I_CNST8", 0xff)); }, "args", 1, 3826},
    {"other argument bytes go through marg8", [](Forest& f) { return f.op("I_ARG8", f.op("I_NOP"), f.cnst("I_CNST8", 5)); }, "args", 2, 3824},
    {"return of a small 16-bit constant", [](Forest& f) { return f.op("I_RET16", f.cnst("I_CNST16", 5)); }, "stmt", 4, 3899},
    {"return of another 16-bit constant", [](Forest& f) { return f.op("I_RET16", f.cnst("I_CNST16", 0x1234)); }, "stmt", 5, 3900},
    {"return of a 24-bit constant", [](Forest& f) { return f.op("I_RET24", f.cnst("I_CNST24", 7)); }, "stmt", 7, 3901},
    {"return of a 32-bit constant", [](Forest& f) { return f.op("I_RET32", f.cnst("I_CNST32", 7)); }, "stmt", 8, 3904},
    {"return of a byte constant", [](Forest& f) { return f.op("I_RET8", f.cnst("I_CNST8", 7)); }, "stmt", 2, 3897},
    {"statements in sequence", [](Forest& f) { return f.op("I_RIGHT", f.op("I_NOP"), f.op("I_ASM")); }, "stmt", 0, 62},
    {"conditional statement", [](Forest& f) { return f.op("I_COND", f.op("I_NOP"), f.op("I_LEFT", f.op("I_NOP"), f.op("I_LABEL"))); }, "stmt", sel::COST_NONE, 0},
};

class MatcherCase : public ::testing::TestWithParam<Case> {};

TEST_P(MatcherCase, RootDerivation) {
  const Case& c = GetParam();
  Forest f;
  SimpleNode* root = c.tree(f);
  sel::_label(root);
  int k = nt(c.nt);
  EXPECT_EQ(stateOf(root)->cost[k], c.cost) << c.what;
  EXPECT_EQ(sel::_rule(stateOf(root), k), c.rule) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Labelers, MatcherCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

// The engine's failures print on standard output; the death-test statements
// send it to standard error where the test can see it.
TEST(MatcherFatal, ReportsAndExitsWithStatusOne) {
  Forest f;
  SimpleNode* go = f.op("I_GOTO");
  SimpleNode* bad = f.op(99);
  SimpleNode* n = f.op("I_NOP");
  SimpleNode* kids[3];
  EXPECT_EXIT((dup2(2, 1), sel::_label(go)), ::testing::ExitedWithCode(1), "^Bad terminal I_GOTO\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_label(bad)), ::testing::ExitedWithCode(1), "^Bad terminal 99\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_label(static_cast<SimpleNode*>(nullptr))), ::testing::ExitedWithCode(1),
              "^Null tree\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_rule(nullptr, 0)), ::testing::ExitedWithCode(1), "^Bad goal nonterminal 0\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_rule(nullptr, 135)), ::testing::ExitedWithCode(1), "^Bad goal nonterminal 135\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_kids(n, 0, kids)), ::testing::ExitedWithCode(1), "^Bad rule number 0\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_kids(n, 4376, kids)), ::testing::ExitedWithCode(1), "^Bad rule number 4376\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_kids(n, 5, static_cast<SimpleNode**>(nullptr))), ::testing::ExitedWithCode(1),
              "^Null kids\n\n$");
}

TEST(MatcherKids, FollowThePatternLeavesInTextOrder) {
  Forest f;
  SimpleNode* arms = f.op("I_NOP");
  SimpleNode* label = f.op("I_LABEL");
  SimpleNode* test = f.op("I_NOP");
  SimpleNode* cond = f.op("I_COND", test, f.op("I_LEFT", arms, label));
  SimpleNode* kids[3] = {};
  sel::_kids(cond, 7, kids);
  EXPECT_EQ(kids[0], test);
  EXPECT_EQ(kids[1], arms);
  EXPECT_EQ(kids[2], label);

  sel::_kids(label, 12, kids);  // chain rule: the node itself
  EXPECT_EQ(kids[0], label);

  SimpleNode* addr = f.op("I_IDRAM8");
  SimpleNode* sub = f.op("I_SUB8A", f.op("I_IND8RAM8", addr), f.cnst("I_CNST8", 1));
  sel::_kids(sub, 2553, kids);  // v8ram8: I_SUB8A(I_IND8RAM8(pram8),wreg)
  EXPECT_EQ(kids[0], addr);
  EXPECT_EQ(kids[1], sub->right);
}

}  // namespace
