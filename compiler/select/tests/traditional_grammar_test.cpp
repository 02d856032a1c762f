// The non-extended build's grammar tables and matcher: rule texts, the
// fatal checks of _rule and _kids, the closures' tie order on leaves, and
// costs that read the node, on hand-built trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "grammar_tables.h"
#include "simple_node.h"

namespace {

constexpr int NA = 10000;  // a rule whose condition fails

int nt(const char* name) {
  for (int i = 1; i <= sel::NT_COUNT; ++i)
    if (std::string(sel::_ntname[i]) == name) return i;
  ADD_FAILURE() << "no nonterminal " << name;
  return 0;
}

TEST(TraditionalTables, SizesAndTexts) {
  EXPECT_EQ(sel::NT_COUNT, 155);
  EXPECT_EQ(sel::RULE_COUNT, 3982);
  EXPECT_EQ(sel::RULES_PRESENT, 3982);
  EXPECT_STREQ(sel::_string[3980], "stmt: I_IF(nbitmaskram16)");
  EXPECT_STREQ(sel::_string[3345], "rv16ram8: I_COM16(I_IND16RAM16(pstk))");
  EXPECT_STREQ(sel::_string[143], "tmp8: rv8ram8");
  EXPECT_STREQ(sel::_string[538], "rv24ram8: I_C8TO16U(rv8ram8)");
  // Codes 145 and 150 bear this grammar's names in its texts.
  EXPECT_STREQ(sel::_string[1594], "aargF: I_copF(v32ram16,bargF)");
  EXPECT_EQ(sel::_string[0], nullptr);
  EXPECT_STREQ(sel::_string[3981], "rvXram16: I_RIGHT(stmt,rvXram16)");
  EXPECT_STREQ(sel::_string[3982], "pram16: I_MEMBERRAM16(rvXram16)");
  EXPECT_EQ(sel::_string[3983], nullptr);
  EXPECT_STREQ(sel::_ntname[155], "nbitmaskstk0");
  EXPECT_EQ(sel::_ntname[156], nullptr);
  // Decode tables: one entry more than the left side has rules.
  EXPECT_EQ(sel::_decode_size[nt("stmt")], 262);
  EXPECT_EQ(sel::_decode_size[nt("tmp8")], 2);
  EXPECT_EQ(sel::_decode[nt("tmp8")][1], 143);
  EXPECT_EQ(sel::_decode_size[nt("dontcare8")], 1);
  // Kid lists: rule 9 stores three kids, a leaf rule none.
  const unsigned short* k9 = sel::_nts[9];
  EXPECT_EQ(k9[0], nt("bcarry"));
  EXPECT_EQ(k9[1], nt("condstmt"));
  EXPECT_EQ(k9[2], nt("label"));
  EXPECT_EQ(k9[3], 0);
  EXPECT_EQ(sel::_nts[1][0], 0);
}

TEST(TraditionalTables, SharedRulesNameTheirExtendedRule) {
  EXPECT_EQ(sel::PAIRED_RULE_COUNT, 4375);
  int shared = 0;
  for (int n = 1; n <= sel::RULE_COUNT; ++n)
    if (sel::_paired[n]) {
      ++shared;
      if (n != 538 && n != 539) {
        EXPECT_STREQ(sel::_string[n], sel::_extended_string[sel::_paired[n]]) << n;
      }
    }
  EXPECT_EQ(shared, 2328);
  // The two 24-bit results of a byte conversion run the extended actions that
  // clear both upper bytes.
  EXPECT_EQ(sel::_paired[538], 433);
  EXPECT_EQ(sel::_paired[539], 434);
  EXPECT_EQ(sel::_paired[6], 0);  // an own rule: I_INITX into a stack slot
  // A text that stands in 13 rules here and 14 there: each rule pairs with
  // the extended rule of the same count (8 and 9), not the next in order.
  EXPECT_EQ(sel::_paired[3215], 2998);
  EXPECT_EQ(sel::_paired[3221], 3004);
}

TEST(TraditionalMatcher, FatalChecks) {
  Forest f;
  SimpleNode* n = f.op("I_NOP");
  SimpleNode* kids[3] = {};
  EXPECT_EXIT((dup2(2, 1), sel::_rule(nullptr, 0)), ::testing::ExitedWithCode(1), "^Bad goal nonterminal 0\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_rule(nullptr, 156)), ::testing::ExitedWithCode(1), "^Bad goal nonterminal 156\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_kids(n, 0, kids)), ::testing::ExitedWithCode(1), "^Bad rule number 0\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_kids(n, 3983, kids)), ::testing::ExitedWithCode(1), "^Bad rule number 3983\n\n$");
  EXPECT_EXIT((dup2(2, 1), sel::_label(f.op("I_GOTO"))), ::testing::ExitedWithCode(1), "^Bad terminal I_GOTO\n$");
  EXPECT_EQ(sel::_rule(nullptr, 1), 0);
  EXPECT_EQ(sel::_rule(nullptr, 155), 0);
}

// An access-RAM address: pram8 at 0, and every class its closures reach,
// with the rule that the tie order leaves for each.
TEST(TraditionalMatcher, AccessRamAddressClosure) {
  Forest f;
  SimpleNode* id = f.op("I_IDRAM8");
  sel::_label(id);
  const sel::NodeState* s = stateOf(id);
  struct Want {
    const char* nt;
    int cost, rule;
  } want[] = {
      {"pram8", 0, 2055},    {"pram16", 0, 2075},     {"gcnst", 0, 2060},     {"stmt", 0, 109},
      {"wreg", 1, 138},      {"rv8ram8", 1, 204},     {"rv8ram16", 2, 205},   {"rv16ram8", 3, 206},
      {"rv16ram16", 4, 207}, {"rv24ram8", 6, 208},    {"rv24ram16", 7, 209},  {"rv32ram8", 8, 210},
      {"rv32ram16", 9, 211}, {"tmp8", 101, 143},      {"v8ram8", 101, 139},   {"v8ram16", 101, 119},
      {"wreg_Z", 102, 131},  {"s8ram8", 103, 170},    {"s32ram8", 116, 181},
  };
  for (const Want& w : want) {
    EXPECT_EQ(s->cost[nt(w.nt)], w.cost) << w.nt;
    EXPECT_EQ(sel::_rule(s, nt(w.nt)), w.rule) << w.nt;
  }
  // No rule derives dontcare8: its goal never has a rule.
  EXPECT_EQ(sel::_rule(s, nt("dontcare8")), 0);
  EXPECT_EQ(s->cost[nt("dontcare8")], 32767);
}

TEST(TraditionalMatcher, StackAddressByFrameOffset) {
  Forest f;
  SimpleNode* at0 = f.op("I_IDSTK");
  SimpleNode* at5 = f.op("I_IDSTK");
  at5->offset = 5;
  sel::_label(at0);
  sel::_label(at5);
  EXPECT_EQ(stateOf(at0)->cost[nt("pstk0")], 0);
  EXPECT_EQ(sel::_rule(stateOf(at0), nt("pstk0")), 2063);
  EXPECT_EQ(stateOf(at0)->cost[nt("pstk")], 0);
  EXPECT_EQ(sel::_rule(stateOf(at0), nt("pstk")), 2077);  // through pstk0, stored first
  EXPECT_EQ(stateOf(at5)->cost[nt("pstk0")], NA);
  EXPECT_EQ(stateOf(at5)->cost[nt("pstk")], 0);
  EXPECT_EQ(sel::_rule(stateOf(at5), nt("pstk")), 2064);
}

// ---- own costs that read the node ------------------------------------------

SimpleNode* accessByteAt(Forest& f) { return f.op("I_IND8RAM8", f.op("I_IDRAM8")); }
SimpleNode* bankedWordAt(Forest& f) { return f.op("I_IND16RAM16", f.op("I_IDRAM16")); }

int ownCost(int rule, const SimpleNode* p) {
  const sel::RuleInfo& info = sel::_rules[rule];
  return info.costExpr < 0 ? info.cost : sel::evalCostExpr(info.costExpr, p);
}

struct OwnCase {
  const char* what;
  std::function<SimpleNode*(Forest&)> tree;
  int rule;
  int own;
};

SimpleNode* mul8a(Forest& f, const char* op, int k) { return f.op(op, accessByteAt(f), f.cnst("I_CNST8", k)); }
SimpleNode* eq16(Forest& f, int k) { return f.op("I_EQ16", bankedWordAt(f), f.cnst("I_CNST16", k)); }
SimpleNode* arg8(Forest& f, int k) { return f.op("I_ARG8", f.op("I_NOP"), f.cnst("I_CNST8", k)); }

const OwnCase kOwn[] = {
    // Multiplication assignment by a power of two or its negation: the
    // in-place shift cost (0 for the byte 1).
    {"x *= 1", [](Forest& f) { return mul8a(f, "I_MUL8AS", 1); }, 2374, 0},
    {"x *= 8", [](Forest& f) { return mul8a(f, "I_MUL8AS", 8); }, 2374, 4},
    {"x *= 3 is no power of two", [](Forest& f) { return mul8a(f, "I_MUL8AS", 3); }, 2374, NA},
    {"x *= -2", [](Forest& f) { return mul8a(f, "I_MUL8AS", 254); }, 2380, 3},
    {"x *= -4", [](Forest& f) { return mul8a(f, "I_MUL8AS", 252); }, 2380, 5},
    {"signed x *= -128", [](Forest& f) { return mul8a(f, "I_MUL8AS", 128); }, 2380, 4},
    {"unsigned x *= 128 is no negation", [](Forest& f) { return mul8a(f, "I_MUL8AU", 128); }, 2428, NA},
    {"unsigned x *= 255", [](Forest& f) { return mul8a(f, "I_MUL8AU", 255); }, 2428, 1},
    // In-place right shift of a banked byte: one bank selection plus the shift.
    {"x >>= 0", [](Forest& f) { return f.op("I_SHR8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 0)); }, 3170, 1},
    {"x >>= 1", [](Forest& f) { return f.op("I_SHR8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 1)); }, 3170, 3},
    {"x >>= 4", [](Forest& f) { return f.op("I_SHR8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 4)); }, 3170, 4},
    {"x >>= 8", [](Forest& f) { return f.op("I_SHR8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 8)); }, 3170, 1},
    // 16-bit equality with a constant: 4 plus one per non-zero byte, and the
    // all-ones rule.
    {"== 0xffff by rule 1767", [](Forest& f) { return eq16(f, 0xffff); }, 1767, 4},
    {"== 0xffff by rule 1768", [](Forest& f) { return eq16(f, 0xffff); }, 1768, 6},
    {"== 0", [](Forest& f) { return eq16(f, 0); }, 1768, 4},
    {"== 0x0100", [](Forest& f) { return eq16(f, 0x0100); }, 1768, 5},
    {"== 0 is not all ones", [](Forest& f) { return eq16(f, 0); }, 1767, NA},
    // Byte arguments: only the low byte of the value word counts.
    {"argument 0x100 clears", [](Forest& f) { return arg8(f, 0x100); }, 3681, 1},
    {"argument 0x1ff sets", [](Forest& f) { return arg8(f, 0x1ff); }, 3682, 1},
    {"argument 1 does not clear", [](Forest& f) { return arg8(f, 1); }, 3681, NA},
    {"argument 1 does not set", [](Forest& f) { return arg8(f, 1); }, 3682, NA},
    // Whole-value tests of wide constants.
    {"32-bit * 256", [](Forest& f) { return f.op("I_MUL32U", f.op("I_IDRAM16"), f.cnst("I_CNST32", 256)); }, 1469, 7},
    {"32-bit * 0x10100", [](Forest& f) { return f.op("I_MUL32U", f.op("I_IDRAM16"), f.cnst("I_CNST32", 0x10100)); }, 1469, NA},
    {"16-bit * 255 into prod", [](Forest& f) { return f.op("I_MUL16S", f.op("I_IDRAM8"), f.cnst("I_CNST16", 255)); }, 1121, 1},
    {"16-bit * 256 into prod", [](Forest& f) { return f.op("I_MUL16S", f.op("I_IDRAM8"), f.cnst("I_CNST16", 256)); }, 1121, NA},
    // Subtracting an odd constant from a one-bit field flips it.
    {"bit -= 3", [](Forest& f) { return f.op("I_SUB8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 3)); }, 2250, 2},
    {"bit -= 2", [](Forest& f) { return f.op("I_SUB8A", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 2)); }, 2250, NA},
    {"W / 16", [](Forest& f) { return f.op("I_DIV8U", f.op("I_IDRAM8"), f.cnst("I_CNST8", 16)); }, 867, 2},
    {"x * 255 into access RAM", [](Forest& f) { return f.op("I_MUL8S", accessByteAt(f), f.cnst("I_CNST8", 255)); }, 760, 3},
    {"x * 254 is no -1", [](Forest& f) { return f.op("I_MUL8S", accessByteAt(f), f.cnst("I_CNST8", 254)); }, 760, NA},
    {"unsigned x % 255 is no -1", [](Forest& f) { return f.op("I_MOD8U", accessByteAt(f), f.cnst("I_CNST8", 255)); }, 896, NA},
    {"W / 8 is rule 866's", [](Forest& f) { return f.op("I_DIV8U", f.op("I_IDRAM8"), f.cnst("I_CNST8", 8)); }, 867, NA},
};

class TraditionalOwnCost : public ::testing::TestWithParam<OwnCase> {};

TEST_P(TraditionalOwnCost, ReadsTheNode) {
  const OwnCase& c = GetParam();
  Forest f;
  EXPECT_EQ(ownCost(c.rule, c.tree(f)), c.own) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TraditionalOwnCost, ::testing::ValuesIn(kOwn),
                         [](const ::testing::TestParamInfo<OwnCase>& i) { return "case" + std::to_string(i.index); });

// Which rule a labelled node keeps.
struct Chosen {
  const char* what;
  std::function<SimpleNode*(Forest&)> tree;
  const char* goal;
  int rule;
  int cost;  // the node's total for the goal
};

const Chosen kChosen[] = {
    // The hardware multiply beats the negated shift for -4 (3 + W's 1 < 5).
    {"x *= -4", [](Forest& f) { return mul8a(f, "I_MUL8AS", 252); }, "v8ram8", 2338, 4},
    {"x *= -2", [](Forest& f) { return mul8a(f, "I_MUL8AS", 254); }, "v8ram8", 2380, 3},
    {"x *= 1 leaves the object", [](Forest& f) { return mul8a(f, "I_MUL8AS", 1); }, "v8ram8", 2374, 0},
    // All ones: rule 1767 at 4 beats rule 1768 at 6.
    {"== 0xffff", [](Forest& f) { return eq16(f, 0xffff); }, "bzero", 1767, 4},
    {"== 0", [](Forest& f) { return eq16(f, 0); }, "bzero", 1768, 4},
    // A statement and a value in sequence give the value's class.
    {"sequence", [](Forest& f) { return f.op("I_RIGHT", f.op("I_NOP"), accessByteAt(f)); }, "v8ram8", 21, 0},
    {"sequence of statements", [](Forest& f) { return f.op("I_RIGHT", f.op("I_NOP"), f.op("I_NOP")); }, "stmt", 68, 0},
    {"I_ASM", [](Forest& f) { return f.op("I_ASM"); }, "stmt", 3, 0},
    // Byte subtraction of 1 and of 0 from an access-RAM byte.
    {"x - 1", [](Forest& f) { return f.op("I_SUB8", accessByteAt(f), f.cnst("I_CNST8", 1)); }, "wreg_Z", 708, 1},
    {"x - 0", [](Forest& f) { return f.op("I_SUB8", accessByteAt(f), f.cnst("I_CNST8", 0)); }, "v8ram8", 729, 0},
    // W / 16 by rotation: wreg, not wreg_Z (W from the byte costs 1).
    {"W / 16", [](Forest& f) { return f.op("I_DIV8U", accessByteAt(f), f.cnst("I_CNST8", 16)); }, "wreg", 867, 3},
    // Multiplying W by 2 adds it to itself; by 4 it takes the hardware
    // multiplier and the chain rules, one more.
    {"W * 2", [](Forest& f) { return f.op("I_MUL8S", accessByteAt(f), f.cnst("I_CNST8", 2)); }, "wreg_Z", 787, 2},
    {"W * 4", [](Forest& f) { return f.op("I_MUL8S", accessByteAt(f), f.cnst("I_CNST8", 4)); }, "wreg_Z", -1, 3},
    // A signed remainder by -1 is the constant 0.
    {"x % -1", [](Forest& f) { return f.op("I_MOD8S", f.op("I_IND8RAM16", f.op("I_IDRAM16")), f.cnst("I_CNST8", 255)); }, "icnst", 886, 0},
    {"x++ as a statement", [](Forest& f) { return f.op("I_PSTINC8RAM", accessByteAt(f)); }, "stmt", 901, 1},
    // A switch on a byte takes the value with the zero flag at no cost.
    {"switch (x)", [](Forest& f) { return f.op("I_SWITCH8", accessByteAt(f)); }, "stmt", 3933, 1},
    // Jumps: a branch kind costs 1 more than itself.
    {"if (x == 0)", [](Forest& f) { return f.op("I_IF", eq16(f, 0)); }, "stmt", -1, 5},
};

class TraditionalChosen : public ::testing::TestWithParam<Chosen> {};

TEST_P(TraditionalChosen, KeepsTheCheapestEarliestRule) {
  const Chosen& c = GetParam();
  Forest f;
  SimpleNode* t = c.tree(f);
  sel::_label(t);
  if (c.rule >= 0) {
    EXPECT_EQ(sel::_rule(stateOf(t), nt(c.goal)), c.rule) << c.what;
  }
  EXPECT_EQ(stateOf(t)->cost[nt(c.goal)], c.cost) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TraditionalChosen, ::testing::ValuesIn(kChosen),
                         [](const ::testing::TestParamInfo<Chosen>& i) { return "case" + std::to_string(i.index); });

}  // namespace
