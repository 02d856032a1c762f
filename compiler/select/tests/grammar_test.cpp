// The generated tables as the reduce driver and the trace read them.
#include <gtest/gtest.h>

#include <string>

#include "grammar_tables.h"
#include "matcher.h"
#include "opcodes.h"

namespace {

// Spot-checks the generated grammar tables, the packed rule fields of a node state and the opcode
// table against known entries. Rule and nonterminal numbers start at 1, which leaves slot 0 empty
// in the text, name and kid tables. The tests share no state, and each reads the tables directly
// or through small accessors.
TEST(GrammarTables, RuleTextsAsTheTracePrintsThem) {
  struct Row {
    int rule;
    const char* text;
  } rows[] = {
      {7, "stmt: I_COND(bcarry,I_LEFT(condstmt,label))"},
      {12, "stmt: label"},
      {14, "wreg: I_RIGHT(stmt,wreg)"},
      {1474, "condXram8: I_CONDSEP(rvXram8,I_RIGHT(label,rvXram8))"},
      {3008, "rv16ram8: I_SHL16(rv16ram16,I_CNST8)"},
      {3534, "rv16stk_i: I_COM16(I_C8TO16S(wreg))"},
      {4345, "v32ram16: I_PREINCFRAM(I_IND32RAM8(pram16))"},
  };
  for (const Row& r : rows) {
    ASSERT_NE(sel::_string[r.rule], nullptr) << r.rule;
    EXPECT_STREQ(sel::_string[r.rule], r.text);
    EXPECT_STREQ(sel::dbg_brg_rule_string(r.rule), r.text);
  }
  EXPECT_EQ(sel::_string[0], nullptr);
  // The text table has an empty slot past the last rule as well as at 0, so both ends are pinned.
  EXPECT_EQ(sel::_string[sel::RULE_COUNT + 1], nullptr);
  EXPECT_EQ(sel::_ntname[0], nullptr);
  EXPECT_STREQ(sel::_ntname[1], "stmt");
  EXPECT_STREQ(sel::_ntname[134], "nbitmaskstk_i");
  EXPECT_EQ(sel::_ntname[135], nullptr);
}

TEST(GrammarTables, KidListsAndDecodeTables) {
  const unsigned short* chain = sel::_nts[12];  // stmt: label
  EXPECT_EQ(chain[0], sel::NT_label);
  EXPECT_EQ(chain[1], 0);
  // Kid lists name the nonterminals from left to right and end in 0. Operators such as I_COND and
  // I_LEFT in the rule's text get no entry.
  const unsigned short* cond = sel::_nts[7];
  EXPECT_EQ(cond[0], sel::NT_bcarry);
  EXPECT_EQ(cond[1], sel::NT_condstmt);
  EXPECT_EQ(cond[2], sel::NT_label);
  EXPECT_EQ(cond[3], 0);
  EXPECT_EQ(sel::_nts[3][0], 0);  // stmt: I_ASM has no kids
  EXPECT_EQ(sel::_nts[0], nullptr);
  // Equal lists are shared.
  EXPECT_EQ(sel::_nts[3], sel::_nts[5]);

  // A label field is one bit wide, so it holds 0 or 1 and needs two decode entries; the value 1
  // stands for rule 13.
  EXPECT_EQ(sel::_decode_size[sel::NT_label], 2);
  EXPECT_EQ(sel::_decode[sel::NT_label][1], 13);
  EXPECT_EQ(sel::_decode_size[sel::NT_dontcare8], 1);
  EXPECT_EQ(sel::_decode_size[sel::NT_retprodl], 1);
  EXPECT_EQ(sel::_decode[sel::NT_stmt][0], 0);
}

TEST(GrammarTables, RuleFieldsHaveTheirWidthsAndDoNotOverlap) {
  EXPECT_EQ(sel::_field_bits[sel::NT_stmt], 8);
  EXPECT_EQ(sel::_field_bits[sel::NT_bncarry], 10);
  EXPECT_EQ(sel::_field_bits[sel::NT_pstk_i], 4);
  EXPECT_EQ(sel::_field_bits[sel::NT_label], 1);
  sel::NodeState s{};
  // Fills each field with its largest value, for example 255 for the 8 bits of stmt and 15 for the
  // 4 bits of pstk_i.
  for (int nt = 1; nt <= sel::NT_COUNT; ++nt) sel::setRuleField(&s, nt, (1 << sel::_field_bits[nt]) - 1);
  for (int nt = 1; nt <= sel::NT_COUNT; ++nt) {
    // Clears the fields in ascending order and rereads them all each time. Those up to nt must be
    // 0 and the later ones still full, so two fields sharing a bit would show up here.
    sel::setRuleField(&s, nt, 0);
    for (int other = 1; other <= sel::NT_COUNT; ++other)
      EXPECT_EQ(sel::ruleField(&s, other), other <= nt ? 0 : (1 << sel::_field_bits[other]) - 1);
  }
}

TEST(Opcodes, NamesAndOperandCounts) {
  EXPECT_EQ(sel::opName(141), "I_cop8");
  EXPECT_EQ(sel::opName(367), "I_GOTO");
  // Numbers just outside the named range give an empty name.
  EXPECT_EQ(sel::opName(99), "");
  EXPECT_EQ(sel::opName(378), "");
  EXPECT_EQ(sel::opCode("I_SECTION"), 377);
  int count[3] = {};
  // The range holds 277 opcodes; leaving out OP_GOTO gives 276, which is 18 + 119 + 139. The arity
  // indexes count directly, so it must lie between 0 and 2.
  for (int op = 100; op <= 376; ++op)
    if (op != sel::OP_GOTO) count[sel::opArity(op)]++;
  EXPECT_EQ(count[0], 18);
  EXPECT_EQ(count[1], 119);
  EXPECT_EQ(count[2], 139);
}

}  // namespace
