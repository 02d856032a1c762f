// The selector's grammar tables, generated at build time from the grammar
// files by selgen. Index conventions: nonterminals 1..NT_COUNT (0 is none),
// rules 1..RULE_COUNT (0 is none); an absent rule has a null text.
#pragma once

#include "sel_generated.h"

namespace sel {

// A position under a node: depth steps from the node, step i going to the
// second operand when bit i of `bits` is set, else to the first.
struct PathRef {
  unsigned char depth;
  unsigned char bits;
};

// Kid positions of a rule, in the order the pattern text names them.
struct KidShape {
  unsigned char count;
  PathRef kid[3];
};

// One inner operator test (value = operator code) or leaf (value =
// nonterminal) of a pattern.
struct PatternStep {
  unsigned char depth;
  unsigned char bits;
  unsigned short value;
};

struct RuleInfo {
  unsigned short lhs;         // 0: no such rule
  unsigned short index;       // value of the lhs rule field for this rule
  unsigned short chainFrom;   // source nonterminal of a chain rule, else 0
  unsigned char shape;        // into _shapes
  unsigned short firstTest, testCount;
  unsigned short firstLeaf, leafCount;
  short cost;                 // the constant cost when costExpr < 0
  short costExpr;             // cost expression number, -1 for none
};

struct ChainRule {
  unsigned short rule;
  unsigned short target;
  unsigned short index;  // value of the target's rule field
  short cost;
};

extern const char* const _ntname[NT_COUNT + 2];
extern const char* const _string[RULE_COUNT + 2];
extern const unsigned short* const _nts[RULE_COUNT + 2];
extern const unsigned short* const _decode[NT_COUNT + 1];
extern const unsigned short _decode_size[NT_COUNT + 1];
extern const unsigned char _field_bits[NT_COUNT + 1];
extern const unsigned short _field_offset[NT_COUNT + 1];
extern const KidShape _shapes[SHAPE_COUNT];
extern const PatternStep _tests[];
extern const PatternStep _leaves[];
extern const RuleInfo _rules[RULE_COUNT + 2];
extern const unsigned short _op_rules[];
extern const unsigned short _op_rules_start[];   // by operator code - 100, one past the end last
extern const ChainRule _chains[];
extern const unsigned short _chains_start[];     // by source nonterminal, one past the end last
extern const char* const _family[RULE_COUNT + 2];  // grammar file of each rule
// Per rule: bit 2 the rule exists (it needs a pass-2 action), bit 0 it has a
// pass-0 action, bit 1 a pass-1 action.
extern const unsigned char _action_passes[RULE_COUNT + 2];
// Per rule: the rule of the extended grammar whose actions it runs, 0 for a
// rule with actions of its own (always 0 in the extended grammar).
extern const unsigned short _paired[RULE_COUNT + 2];
// The paired grammar's rule texts by its rule numbers (PAIRED_RULE_COUNT + 2
// entries, entry 0 null).
extern const char* const _extended_string[];

}  // namespace sel
