// The costs of the move, constant, arithmetic, compare and conversion rules
// on hand-built trees: a rule's own cost as its condition reads the node, and
// which rule a node keeps for a class when several compete.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "grammar_tables.h"
#include "simple_node.h"

namespace {

// A failed condition does not remove a rule; it only prices it at 10000, which is still below
// COST_NONE. Such a rule can therefore be kept when nothing cheaper derives the class, as the 0x80
// store in kKeep shows. Some conditions answer with 1000 instead, for example rule 3947 on a
// three-bit member, and those rows spell out the number.
constexpr int NA = 10000;  // a rule whose condition fails

// Looks a class up by name, so the tables below do not depend on how the nonterminals are
// numbered. Indices run from 1 to NT_COUNT inclusive; 0 stands for no nonterminal.
int nt(const char* name) {
  for (int i = 1; i <= sel::NT_COUNT; ++i)
    if (std::string(sel::_ntname[i]) == name) return i;
  // ADD_FAILURE records the error and lets the caller go on. The 0 that follows is an index
  // sel::_rule refuses by ending the process, so this message is what points to the misspelled
  // name.
  ADD_FAILURE() << "no nonterminal " << name;
  return 0;
}

// Leaves whose classes derive at cost 0.
SimpleNode* accessByte(Forest& f) { return f.op("I_IND8RAM8", f.op("I_IDRAM8")); }     // v8ram8
SimpleNode* bankedByte(Forest& f) { return f.op("I_IND8RAM16", f.op("I_IDRAM16")); }   // v8ram16
// The operator is the same as for a banked byte. Only the I_IDSTK leaf below it makes this a stack
// slot, so the class comes from the kid and not from the indirection.
SimpleNode* stackByte(Forest& f) { return f.op("I_IND8RAM16", f.op("I_IDSTK")); }      // v8stk_i
SimpleNode* accessWord(Forest& f) { return f.op("I_IND16RAM8", f.op("I_IDRAM8")); }    // v16ram8
SimpleNode* bankedWord(Forest& f) { return f.op("I_IND16RAM16", f.op("I_IDRAM16")); }  // v16ram16
SimpleNode* stackWord(Forest& f) { return f.op("I_IND16RAM16", f.op("I_IDSTK")); }     // v16stk_i
SimpleNode* stackLong(Forest& f) { return f.op("I_IND32RAM16", f.op("I_IDSTK")); }     // v32stk_i
SimpleNode* stack24(Forest& f) { return f.op("I_IND24RAM16", f.op("I_IDSTK")); }       // v24stk_i

// I_cop8, I_cop16, I_cop32 and I_cop8A each stand for several operators, and the code in n->cop
// tells them apart. It has to be set before labelling because conditions read it: over the same
// two operands, rule 830 costs 3 for AND, 4 for OR or XOR and 5 for ADD.
SimpleNode* cop(Forest& f, const char* op, int code, SimpleNode* l, SimpleNode* r) {
  SimpleNode* n = f.op(op, l, r);
  n->cop = code;
  return n;
}

// The sum of the costs of the rule's leaves at their nodes, as the labeler
// adds them.
int leafSum(SimpleNode* root, int rule) {
  // The slots start as null, and _kids fills one for each leaf of the rule's pattern, in text
  // order. A rule with more than four leaves would need a larger array.
  SimpleNode* kids[4] = {};
  sel::_kids(root, rule, kids);
  int sum = 0;
  // _nts[rule] lists the leaf classes, ends with 0 and runs parallel to kids. For rule 178,
  // I_MOV8(I_IND8RAM8(pram8),v8stk_i), the sum is the pram8 cost of the address node plus the
  // v8stk_i cost of the right operand. Terminals in the pattern, such as a constant, add nothing
  // here. The tree must be labelled already, since the costs are read from the kids' states.
  for (int i = 0; sel::_nts[rule][i]; ++i) sum += stateOf(kids[i])->cost[sel::_nts[rule][i]];
  return sum;
}

// Prices a rule at a node without asking whether the node kept it, so rules that lose to a cheaper
// one can be tested too. With 0xffff, rule 1894 is priced at 6 although the node keeps rule 1893
// at 4. The caller must pair the rule with a tree its pattern matches.
int ownCost(int rule, const SimpleNode* p) {
  const sel::RuleInfo& info = sel::_rules[rule];
  // A negative costExpr means the rule has a fixed cost. Otherwise it is the index of an
  // expression evaluated at p, which may look at the nodes below p as well, such as the constant
  // operand.
  return info.costExpr < 0 ? info.cost : sel::evalCostExpr(info.costExpr, p);
}

// ---- own costs -----------------------------------------------------------

struct OwnCase {
  const char* what;
  // A builder and not a finished tree, because the table exists before any test has a Forest to
  // make nodes in. Each test calls it with its own Forest.
  std::function<SimpleNode*(Forest&)> tree;
  // Index into sel::_rules and sel::_string. It follows the numbering of the grammar, so
  // renumbering the rules means updating these tables.
  int rule;
  // The rule's cost without its leaves, or NA when the condition fails.
  int own;
};

// Many rows come in pairs on either side of a condition's limit, so keep both when changing one.
// How much of a constant counts differs by rule: an 8-bit compare takes 0x100 as 0, a 16-bit one
// takes 0x10000 as 0, but the 24-bit compare does not take 0x1000000 as 0. Byte counting differs
// as well. Rule 261 starts at 2 and charges nothing for 0 or 0xff, so 0xffff costs 2; rule 1894
// starts at 4 and spares only zero bytes, so 0xffff costs 6 and 0x1200 costs 5.
const OwnCase kOwn[] = {
    // Byte stores of the constants CLRF and SETF make; only the low byte counts.
    {"store 0 through an access-RAM pointer", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0)); }, 188, 1},
    {"store 0xff is not 0", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0xff)); }, 188, NA},
    {"store -1 sets the byte", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", -1)); }, 189, 1},
    {"store 0x1ff: low byte 0xff", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0x1ff)); }, 189, 1},
    // 16-bit constant into a stack slot: one more word per byte that is
    // neither 0 nor 0xff.
    {"slot store 0x00ff", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST16", 0x00ff)); }, 261, 2},
    {"slot store 0xffff", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST16", 0xffff)); }, 261, 2},
    {"slot store 0x1200", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST16", 0x1200)); }, 261, 3},
    {"slot store 0xff34", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST16", 0xff34)); }, 261, 3},
    {"slot store 0x1234", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM16", f.op("I_IDSTK")), f.cnst("I_CNST16", 0x1234)); }, 261, 4},
    // 16-bit stores compare all 16 bits; the W form needs the high byte clear.
    {"0xff00 is rule 243's", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 0xff00)); }, 243, 2},
    {"0xff00 is not rule 242's", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 0xff00)); }, 242, NA},
    {"0x00ff is rule 242's", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 0x00ff)); }, 242, 2},
    {"0x0012 fits the W form", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 0x0012)); }, 240, 3},
    {"0x0100 does not", [](Forest& f) { return f.op("I_MOV16", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 0x0100)); }, 240, NA},
    {"member at offset 0", [](Forest& f) { SimpleNode* m = f.op("I_MEMBERRAM16", f.op("I_INDXRAM16", bankedWord(f))); return f.op("I_MOV16", f.op("I_IND16RAM16", m), bankedWord(f)); }, 273, 8},
    {"member at offset 3", [](Forest& f) { SimpleNode* m = f.op("I_MEMBERRAM16", f.op("I_INDXRAM16", bankedWord(f))); m->memberOffset = 3; return f.op("I_MOV16", f.op("I_IND16RAM16", m), bankedWord(f)); }, 273, 10},
    // Constants and logical operators.
    {"0x00ff loads into W", [](Forest& f) { return f.cnst("I_CNST16", 0x00ff); }, 110, 1},
    {"0x0100 does not", [](Forest& f) { return f.cnst("I_CNST16", 0x0100); }, 110, NA},
    {"x & 0x0080 tests the low byte", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST16", 0x0080))); }, 1948, 2},
    {"x & 0x0080 is no high-byte test", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST16", 0x0080))); }, 1949, NA},
    {"x & 0x8000 tests the high byte", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST16", 0x8000))); }, 1949, 2},
    {"x & 0x0101 is neither", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST16", 0x0101))); }, 1948, NA},
    {"x | 0x0080 is no mask", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_OR, f.op("I_IDRAM8"), f.cnst("I_CNST16", 0x0080))); }, 1948, NA},
    {"constant on the left", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, f.cnst("I_CNST16", 0x0080), f.op("I_IDRAM8"))); }, 1958, 2},
    {"OR accumulation over a plain byte", [](Forest& f) { return f.op("I_LOR", f.op("I_IDRAM8"), f.op("I_TST8", f.op("I_IND8RAM16", f.op("I_IDRAM16")))); }, 1539, 2},
    {"OR accumulation over a volatile byte", [](Forest& f) { SimpleNode* id = f.op("I_IDRAM16"); id->isVolatile = true; return f.op("I_LOR", f.op("I_IDRAM8"), f.op("I_TST8", f.op("I_IND8RAM16", id))); }, 1539, NA},
    // Multiplication by powers of two and their negatives.
    {"product by 1 keeps the operand", [](Forest& f) { return f.op("I_MUL8S", accessByte(f), f.cnst("I_CNST8", 1)); }, 602, 0},
    {"product by 3 does not", [](Forest& f) { return f.op("I_MUL8S", accessByte(f), f.cnst("I_CNST8", 3)); }, 602, NA},
    {"unsigned W times 0x80", [](Forest& f) { return f.op("I_MUL8U", accessByte(f), f.cnst("I_CNST8", 0x80)); }, 680, 2},
    {"signed W times -128", [](Forest& f) { return f.op("I_MUL8S", accessByte(f), f.cnst("I_CNST8", 0x80)); }, 640, 3},
    {"signed W times -2", [](Forest& f) { return f.op("I_MUL8S", accessByte(f), f.cnst("I_CNST8", 0xfe)); }, 628, 3},
    {"signed W times -1 is no shift", [](Forest& f) { return f.op("I_MUL8S", accessByte(f), f.cnst("I_CNST8", 0xff)); }, 628, NA},
    {"compound times 1 shifts by 0", [](Forest& f) { return f.op("I_MUL8AS", accessByte(f), f.cnst("I_CNST8", 1)); }, 2605, 0},
    {"compound times -1 is the NEGF", [](Forest& f) { return f.op("I_MUL8AS", accessByte(f), f.cnst("I_CNST8", 0xff)); }, 2610, 1},
    {"compound signed times -4", [](Forest& f) { return f.op("I_MUL8AS", accessByte(f), f.cnst("I_CNST8", 0xfc)); }, 2610, 5},
    {"compound unsigned times -4", [](Forest& f) { return f.op("I_MUL8AU", accessByte(f), f.cnst("I_CNST8", 0xfc)); }, 2642, 5},
    {"compound unsigned times 0x80 exceeds the negative forms", [](Forest& f) { return f.op("I_MUL8AU", accessByte(f), f.cnst("I_CNST8", 0x80)); }, 2642, NA},
    {"32-bit times 0x100", [](Forest& f) { return f.op("I_MUL32U", f.op("I_IDRAM16"), f.cnst("I_CNST32", 0x100)); }, 1420, 7},
    {"32-bit times 0x10100: all 32 bits count", [](Forest& f) { return f.op("I_MUL32U", f.op("I_IDRAM16"), f.cnst("I_CNST32", 0x10100)); }, 1420, NA},
    {"byte-sized 16-bit factor into prod", [](Forest& f) { return f.op("I_MUL16S", f.cnst("I_CNST16", 3), f.cnst("I_CNST16", 0x00ff)); }, 1185, 1},
    {"0x0100 is no byte factor", [](Forest& f) { return f.op("I_MUL16S", f.cnst("I_CNST16", 3), f.cnst("I_CNST16", 0x0100)); }, 1185, NA},
    // Division and modulus.
    {"signed remainder by -1 is 0", [](Forest& f) { return f.op("I_MOD8S", bankedByte(f), f.cnst("I_CNST8", 0xff)); }, 708, 0},
    {"signed remainder by 2 is not", [](Forest& f) { return f.op("I_MOD8S", bankedByte(f), f.cnst("I_CNST8", 2)); }, 708, NA},
    {"unsigned W mod 8", [](Forest& f) { return f.op("I_MOD8U", accessByte(f), f.cnst("I_CNST8", 8)); }, 716, 1},
    {"unsigned W mod 1 is no mask", [](Forest& f) { return f.op("I_MOD8U", accessByte(f), f.cnst("I_CNST8", 1)); }, 716, NA},
    {"unsigned W / 128", [](Forest& f) { return f.op("I_DIV8U", accessByte(f), f.cnst("I_CNST8", 0x80)); }, 707, 2},
    {"compound unsigned quotient by 1 shifts by 0", [](Forest& f) { return f.op("I_DIV8AU", accessByte(f), f.cnst("I_CNST8", 1)); }, 2657, 0},
    {"compound unsigned quotient by 8", [](Forest& f) { return f.op("I_DIV8AU", accessByte(f), f.cnst("I_CNST8", 8)); }, 2657, 4},
    {"compound unsigned quotient by 6", [](Forest& f) { return f.op("I_DIV8AU", accessByte(f), f.cnst("I_CNST8", 6)); }, 2657, NA},
    {"compound unsigned remainder by 1 clears", [](Forest& f) { return f.op("I_MOD8AU", accessByte(f), f.cnst("I_CNST8", 1)); }, 2667, 1},
    {"compound unsigned remainder by 1 is no mask", [](Forest& f) { return f.op("I_MOD8AU", accessByte(f), f.cnst("I_CNST8", 1)); }, 2672, NA},
    {"compound 16-bit quotient by 0x100", [](Forest& f) { return f.op("I_DIV16AU", bankedWord(f), f.cnst("I_CNST16", 0x100)); }, 2748, 4},
    {"32-bit quotient by 0x10100", [](Forest& f) { return f.op("I_DIV32U", f.op("I_IDRAM16"), f.cnst("I_CNST32", 0x10100)); }, 1421, NA},
    // Compares against constants.
    {"8-bit below 0", [](Forest& f) { return f.op("I_LT8U", stackByte(f), f.cnst("I_CNST8", 0)); }, 1583, 1},
    {"8-bit below 5", [](Forest& f) { return f.op("I_LT8U", stackByte(f), f.cnst("I_CNST8", 5)); }, 1583, NA},
    {"8-bit below 0x100: low byte 0", [](Forest& f) { return f.op("I_LT8U", stackByte(f), f.cnst("I_CNST8", 0x100)); }, 1583, 1},
    {"equal to 1", [](Forest& f) { return f.op("I_EQ8", accessByte(f), f.cnst("I_CNST8", 1)); }, 1637, 1},
    {"16-bit equal to 0xffff", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0xffff)); }, 1893, 4},
    {"16-bit equal to 0xffff, byte form", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0xffff)); }, 1894, 6},
    {"16-bit equal to 0", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0)); }, 1894, 4},
    {"16-bit equal to 0x1200", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0x1200)); }, 1894, 5},
    {"16-bit equal to 0x0034", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0x0034)); }, 1894, 5},
    {"16-bit equal to 0x1234", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0x1234)); }, 1894, 6},
    {"16-bit below 0x10000: low 16 bits 0", [](Forest& f) { return f.op("I_LT16U", stackWord(f), f.cnst("I_CNST16", 0x10000)); }, 1711, 1},
    {"16-bit below 1", [](Forest& f) { return f.op("I_LT16U", stackWord(f), f.cnst("I_CNST16", 1)); }, 1711, NA},
    {"32-bit below 0", [](Forest& f) { return f.op("I_LT32U", stackLong(f), f.cnst("I_CNST32", 0)); }, 2196, 1},
    {"32-bit below 256", [](Forest& f) { return f.op("I_LT32U", stackLong(f), f.cnst("I_CNST32", 256)); }, 2196, NA},
    {"24-bit against 0x1000000: all 32 bits count", [](Forest& f) { return f.op("I_LT24S", stack24(f), f.cnst("I_CNST24", 0x1000000)); }, 2041, NA},
    // Commutative operators: the operation code selects the rules.
    {"and with -1 is the identity", [](Forest& f) { return cop(f, "I_cop8", sel::COP_AND, accessByte(f), f.cnst("I_CNST8", -1)); }, 477, 0},
    {"add of -1 is DECF", [](Forest& f) { return cop(f, "I_cop8", sel::COP_ADD, accessByte(f), f.cnst("I_CNST8", -1)); }, 539, 1},
    {"or of -1 is no DECF", [](Forest& f) { return cop(f, "I_cop8", sel::COP_OR, accessByte(f), f.cnst("I_CNST8", -1)); }, 539, NA},
    {"16-bit AND with a zero-extended byte", [](Forest& f) { return cop(f, "I_cop16", sel::COP_AND, stackWord(f), f.op("I_C8TO16U", accessByte(f))); }, 830, 3},
    {"16-bit OR with a zero-extended byte", [](Forest& f) { return cop(f, "I_cop16", sel::COP_OR, stackWord(f), f.op("I_C8TO16U", accessByte(f))); }, 830, 4},
    {"16-bit XOR with a zero-extended byte", [](Forest& f) { return cop(f, "I_cop16", sel::COP_XOR, stackWord(f), f.op("I_C8TO16U", accessByte(f))); }, 830, 4},
    {"16-bit ADD with a zero-extended byte", [](Forest& f) { return cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.op("I_C8TO16U", accessByte(f))); }, 830, 5},
    {"twin rule for OR", [](Forest& f) { return cop(f, "I_cop16", sel::COP_OR, stackWord(f), accessByte(f)); }, 953, 6},
    {"twin rule refuses AND", [](Forest& f) { return cop(f, "I_cop16", sel::COP_AND, stackWord(f), accessByte(f)); }, 953, NA},
    {"other twin takes AND", [](Forest& f) { return cop(f, "I_cop16", sel::COP_AND, stackWord(f), accessByte(f)); }, 954, 6},
    {"other twin refuses OR", [](Forest& f) { return cop(f, "I_cop16", sel::COP_OR, stackWord(f), accessByte(f)); }, 954, NA},
    // Compound operators on a byte: one BCF or BSF per bit.
    {"slot &= 0x0f clears four bits", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0x0f)); }, 2459, 4},
    {"slot &= 0 clears eight", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0)); }, 2459, 8},
    {"slot |= 0x0f sets four bits", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_OR, stackByte(f), f.cnst("I_CNST8", 0x0f)); }, 2460, 4},
    {"slot &= 0xfe: one clear bit", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0xfe)); }, 2510, 1},
    {"slot &= 0xfc: two clear bits", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0xfc)); }, 2510, NA},
    {"byte |= 0x10 is one BSF", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_OR, accessByte(f), f.cnst("I_CNST8", 0x10)); }, 2472, 1},
    {"byte |= 0x11 is not", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_OR, accessByte(f), f.cnst("I_CNST8", 0x11)); }, 2472, NA},
    // Bit-field members through FSR0: the member offset is the cost.
    {"one-bit member at offset 2", [](Forest& f) { SimpleNode* b = f.op("I_BITFRAM8", accessByte(f)); b->bitSize = 1; b->memberOffset = 2; return f.op("I_IND8RAM8", b); }, 3947, 2},
    {"three-bit member on the one-bit class", [](Forest& f) { SimpleNode* b = f.op("I_BITFRAM8", accessByte(f)); b->bitSize = 3; b->memberOffset = 2; return f.op("I_IND8RAM8", b); }, 3947, 1000},
    {"three-bit member", [](Forest& f) { SimpleNode* b = f.op("I_BITFRAM8", accessByte(f)); b->bitSize = 3; b->memberOffset = 2; return f.op("I_IND8RAM8", b); }, 3955, 2},
    {"member at offset 200", [](Forest& f) { SimpleNode* b = f.op("I_BITFRAM16", accessByte(f)); b->bitSize = 1; b->memberOffset = 200; return f.op("I_IND8RAM16", b); }, 3948, 200},
    // Conversions that read the node below.
    {"low byte of slot + 1", [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.cnst("I_CNST16", 1))); }, 828, 1},
    {"low byte of slot + 0x10001", [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.cnst("I_CNST16", 0x10001))); }, 828, 1},
    {"low byte of slot + 2", [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.cnst("I_CNST16", 2))); }, 828, NA},
    {"low byte of slot | 1", [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_OR, stackWord(f), f.cnst("I_CNST16", 1))); }, 828, NA},
    {"low byte of 1 + slot", [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, f.cnst("I_CNST16", 1), stackWord(f))); }, 829, 1},
    {"high byte by division by 256", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16U", bankedWord(f), f.cnst("I_CNST16", 256))); }, 1198, 0},
    {"division by 255 is no high byte", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16U", bankedWord(f), f.cnst("I_CNST16", 255))); }, 1198, NA},
    {"signed division by 512 neither", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16S", bankedWord(f), f.cnst("I_CNST16", 512))); }, 1193, NA},
    // The high byte of a negative dividend is rounded down, C's quotient towards zero.
    {"signed division by 256 is no high byte", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16S", bankedWord(f), f.cnst("I_CNST16", 256))); }, 1193, NA},
    {"signed access division by 256 neither", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16S", f.op("I_IND16RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST16", 256))); }, 1194, NA},
    {"signed slot division by 256 neither", [](Forest& f) { return f.op("I_C16TO8", f.op("I_DIV16S", stackWord(f), f.cnst("I_CNST16", 256))); }, 1195, NA},
    {"low byte of x & 0x1ff", [](Forest& f) { return f.op("I_C32TO8", cop(f, "I_cop32", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST32", 0x1ff))); }, 1354, 1},
    {"banked: the same test", [](Forest& f) { return f.op("I_C32TO8", cop(f, "I_cop32", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST32", 0xff))); }, 1355, 2},
    {"low byte of x & 0xfe", [](Forest& f) { return f.op("I_C32TO8", cop(f, "I_cop32", sel::COP_AND, f.op("I_IDRAM8"), f.cnst("I_CNST32", 0xfe))); }, 1354, 1000},
    {"low byte of x | 0xff", [](Forest& f) { return f.op("I_C32TO8", cop(f, "I_cop32", sel::COP_OR, f.op("I_IDRAM8"), f.cnst("I_CNST32", 0xff))); }, 1355, 1000},
};

class OwnCost : public ::testing::TestWithParam<OwnCase> {};

// Checks the price alone and not whether the rule wins at the node; the Keeps tests below cover
// the choice. The failure message adds the rule's text, because a bare number says little.
TEST_P(OwnCost, ConditionReadsTheNode) {
  const OwnCase& c = GetParam();
  Forest f;
  SimpleNode* root = c.tree(f);
  sel::_label(root);
  EXPECT_EQ(ownCost(c.rule, root), c.own) << c.what << " (" << sel::_string[c.rule] << ")";
}

// Cases are named by their position in the table, so a row added in the middle renames those after
// it. The row's own description appears only in the failure message.
INSTANTIATE_TEST_SUITE_P(Labelers, OwnCost, ::testing::ValuesIn(kOwn),
                         [](const ::testing::TestParamInfo<OwnCase>& i) { return "case" + std::to_string(i.index); });

// ---- the rule a node keeps -------------------------------------------------

struct KeepCase {
  const char* what;
  std::function<SimpleNode*(Forest&)> tree;
  // Kept as a name and turned into an index by nt() when the test runs, so that an unknown name is
  // reported as a test failure.
  const char* nt;
  int rule;  // the rule the node keeps for nt
  // Written out by hand and not taken from ownCost, so the test also notices when the labeler adds
  // up something other than the expected price. It is NA where the kept rule's own condition
  // fails.
  int own;   // its own cost: the node's cost is its leaves' costs plus this
};

// Each row pits rules for one class against each other. Clearing a slot shows both outcomes: with
// mask 0xfe rule 2459 pays 1 for the single clear bit, ties with rule 2510 and stays as the lower
// number; with mask 0 it would pay 8 and loses to rule 2511 at 1. The compares with a word work
// alike: 0x0034 brings the byte form to 5, below the general 6, while 0x1234 brings it to 6 and
// the lower rule 1892 stays.
const KeepCase kKeep[] = {
    // A banked byte stored from a banked byte: rule 193 (MOVFF) and rule 197
    // (the value computed into the destination at rv8ram16's 2) tie at 2.
    {"banked byte assignment tie", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM16", f.op("I_IDRAM16")), bankedByte(f)); }, "v8ram16", 193, 2},
    {"store 0 keeps rule 188", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0)); }, "icnst", 188, 1},
    {"store 0xff: rule 189 replaces 188's 10000", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0xff)); }, "icnst", 189, 1},
    {"store 0x80: rule 188's 10000 stays against 189's equal total", [](Forest& f) { return f.op("I_MOV8", f.op("I_IND8RAM8", f.op("I_IDRAM8")), f.cnst("I_CNST8", 0x80)); }, "icnst", 188, NA},
    {"0x0100 keeps icnst at 0", [](Forest& f) { return f.cnst("I_CNST16", 0x0100); }, "icnst", 103, 0},
    {"mask 0 fits both bytes: the lower rule stays", [](Forest& f) { return f.op("I_TST16", cop(f, "I_cop16", sel::COP_AND, accessWord(f), f.cnst("I_CNST16", 0))); }, "bnzero", 1948, 2},
    {"16-bit compare with 0xffff: the whole-word form wins", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0xffff)); }, "bzero", 1893, 4},
    {"16-bit compare with 0x0034: the byte form", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0x0034)); }, "bzero", 1894, 5},
    {"16-bit compare with 0x1234: the byte form ties the general one, which is lower", [](Forest& f) { return f.op("I_EQ16", bankedWord(f), f.cnst("I_CNST16", 0x1234)); }, "bzero", 1892, 6},
    {"slot &= 0xfe: rules 2459 and 2510 tie, the lower stays", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0xfe)); }, "v8stk_i", 2459, 1},
    {"slot &= 0: CLRF replaces the eight BCF", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_AND, stackByte(f), f.cnst("I_CNST8", 0)); }, "v8stk_i", 2511, 1},
    {"slot |= 0xff: SETF replaces the eight BSF", [](Forest& f) { return cop(f, "I_cop8A", sel::COP_OR, stackByte(f), f.cnst("I_CNST8", 0xff)); }, "v8stk_i", 2501, 1},
    {"unsigned compound times 0x80 on a slot: the positive shift", [](Forest& f) { return f.op("I_MUL8AU", stackByte(f), f.cnst("I_CNST8", 0x80)); }, "v8stk_i", 2639, 3},
    {"zero-extended W costs its kid alone", [](Forest& f) { return f.op("I_C8TO16U", accessByte(f)); }, "wregZE", 429, 0},
    {"signed remainder by 1", [](Forest& f) { return f.op("I_MOD8S", bankedByte(f), f.cnst("I_CNST8", 1)); }, "icnst", 708, 0},
};

class Keeps : public ::testing::TestWithParam<KeepCase> {};

// The lowest number wins among rules that match the node's operator directly, which is what these
// rows test. Chain rules settle a tie by which one the closure reaches first, as the gcnst case of
// the data address leaf in matcher_test.cpp shows, so a row decided by chains need not follow this
// test's name.
TEST_P(Keeps, CheapestRuleLowestNumberOnATie) {
  const KeepCase& c = GetParam();
  Forest f;
  SimpleNode* root = c.tree(f);
  sel::_label(root);
  int k = nt(c.nt);
  // Fatal on purpose: the sum below is built from the leaves of c.rule, so comparing it with the
  // cost of some other kept rule would only add a misleading second failure.
  ASSERT_EQ(sel::_rule(stateOf(root), k), c.rule) << c.what;
  // The stored cost is a total, so the leaves are added back to the rule's own price. For rule
  // 429, whose own cost is 0, the node must cost exactly what its leaf costs.
  EXPECT_EQ(stateOf(root)->cost[k], leafSum(root, c.rule) + c.own) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Labelers, Keeps, ::testing::ValuesIn(kKeep),
                         [](const ::testing::TestParamInfo<KeepCase>& i) { return "case" + std::to_string(i.index); });

// A leaf that its kid cannot derive keeps every rule over it from being
// stored: an I_C8TO16U over a stack byte has no v8ram16 or v8ram8 cost for
// the unsigned compares that need one.
TEST(Labelers, UnderivableLeafStoresNothing) {
  Forest f;
  // The I_IDSTK leaf sits directly under the conversion with no indirection between them. The
  // right operand is an ordinary constant, so the missing classes come from the left side alone.
  SimpleNode* root = f.op("I_LT16U", f.op("I_C8TO16U", f.op("I_IDSTK")), f.cnst("I_CNST16", 0));
  sel::_label(root);
  for (int k = 1; k <= sel::NT_COUNT; ++k) {
    int r = sel::_rule(stateOf(root), k);
    // Rule 0 means that nothing derives this class. Rules without leaves are passed over because
    // they have no kid cost that could be missing.
    if (r == 0 || sel::_rules[r].leafCount == 0) continue;
    // A kept rule with leaves must have a real total. A sum that took in a COST_NONE leaf must not
    // be stored as if it were a derivation.
    EXPECT_LT(stateOf(root)->cost[k], sel::COST_NONE) << sel::_string[r];
  }
  // Looks for the four compare rules by number under all classes. The loop above would accept one
  // of them if its sum had somehow come out below COST_NONE; this one would not.
  for (int r = 1677; r <= 1680; ++r)
    for (int k = 1; k <= sel::NT_COUNT; ++k) EXPECT_NE(sel::_rule(stateOf(root), k), r) << sel::_string[r];
}

// ---- kept outcomes -------------------------------------------------------

// Every labelled node of the tree at `root`, first operand first.
std::vector<const SimpleNode*> labelledNodes(const SimpleNode* root) {
  // Walks the tree with an explicit stack. The order depends only on the tree's shape, so two
  // builds of one tree give lists whose nodes correspond position by position, which the
  // comparison in KeptOutcomes relies on.
  std::vector<const SimpleNode*> out, work{root};
  while (!work.empty()) {
    const SimpleNode* n = work.back();
    work.pop_back();
    // Missing operands are pushed as null and dropped here. A node without a state is dropped
    // together with what lies below it, so callers can read the state of each node returned.
    if (!n || !n->state) continue;
    out.push_back(n);
    // The right operand goes on first so that the left one comes off first. A byte store
    // I_MOV8(I_IND8RAM8(I_IDRAM8),I_CNST8) is listed as the store, the indirection, the address
    // and then the constant.
    work.push_back(n->right);
    work.push_back(n->left);
  }
  return out;
}

// Trees whose nodes share shapes and differ in what a condition reads.
const std::function<SimpleNode*(Forest&)> kSharedShapes[] = {
    [](Forest& f) { return f.op("I_MOV8", accessByte(f), f.cnst("I_CNST8", 0xff)); },
    [](Forest& f) { return f.op("I_MOV8", accessByte(f), f.cnst("I_CNST8", 0x80)); },
    [](Forest& f) { return f.op("I_MOV8", bankedByte(f), f.cnst("I_CNST8", 0)); },
    [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.cnst("I_CNST16", 1))); },
    [](Forest& f) { return f.op("I_C16TO8", cop(f, "I_cop16", sel::COP_ADD, stackWord(f), f.cnst("I_CNST16", 0x10001))); },
    [](Forest& f) { return cop(f, "I_cop8", sel::COP_ADD, accessByte(f), f.cnst("I_CNST8", -1)); },
    [](Forest& f) { return f.op("I_LT16U", stackWord(f), f.cnst("I_CNST16", 0x10000)); },
    [](Forest& f) { return f.op("I_MOV16", bankedWord(f), cop(f, "I_cop16", sel::COP_ADD, accessWord(f), bankedWord(f))); },
};

// A node whose rule list was labelled before takes the kept outcome: it
// must hold the costs and rules that labelling it afresh gives, whatever
// was labelled in between.
TEST(KeptOutcomes, GiveTheStatesOfAFreshLabelling) {
  // fresh[t][i] is the state of node i of tree t, in the order of labelledNodes. The states are
  // copied by value because the Forest of each build is gone at the end of its loop pass.
  std::vector<std::vector<sel::NodeState>> fresh;
  for (const auto& build : kSharedShapes) {
    // Without this, a later tree could take outcomes kept from an earlier one, and the reference
    // would rest on the very mechanism under test.
    sel::detail::forgetLabelOutcomes();
    Forest f;
    SimpleNode* root = build(f);
    sel::_label(root);
    fresh.emplace_back();
    for (const SimpleNode* n : labelledNodes(root)) fresh.back().push_back(*stateOf(n));
  }
  // Starts the second phase with nothing kept. From here on nothing is cleared until the end, so
  // outcomes pile up across trees and rounds.
  sel::detail::forgetLabelOutcomes();
  Forest f;
  // In the first round a tree meets only the outcomes of the trees labelled before it; in the
  // second, all shapes have been seen. The trees are built anew each time, so it is new nodes that
  // have to find the kept outcomes.
  for (int round = 0; round < 2; ++round) {
    // Goes from the last tree to the first, the reverse of the order above. The store of 0x80 is
    // thus labelled before the store of 0xff, which has the same shape but must end up with rule
    // 189 and not rule 188. The test comes before the decrement, so the body sees 7 down to 0 and
    // the unsigned counter is never used after it wraps.
    for (size_t t = std::size(kSharedShapes); t-- > 0;) {
      SimpleNode* root = kSharedShapes[t](f);
      sel::_label(root);
      const std::vector<const SimpleNode*> nodes = labelledNodes(root);
      // Must be fatal, as the loop below uses the same index in both lists.
      ASSERT_EQ(nodes.size(), fresh[t].size()) << t;
      for (size_t i = 0; i < nodes.size(); ++i) {
        const sel::NodeState& s = *stateOf(nodes[i]);
        // Compares the whole array, including classes that have no derivation. sizeof gives the
        // full size only while cost and field are true arrays inside NodeState.
        EXPECT_EQ(0, std::memcmp(s.cost, fresh[t][i].cost, sizeof s.cost)) << "tree " << t << " node " << i;
        EXPECT_EQ(0, std::memcmp(s.field, fresh[t][i].field, sizeof s.field)) << "tree " << t << " node " << i;
      }
    }
  }
  // Kept outcomes outlive the Forest they came from, so they are dropped here to keep them from
  // reaching tests that run later in the same process.
  sel::detail::forgetLabelOutcomes();
}

// A tree whose costs outgrow the 16-bit costs is reported as such each time
// it is labelled, also when its nodes' outcomes were kept (and, for more
// levels than are kept, dropped and made again); a small tree after it is not.
TEST(KeptOutcomes, KeepTheReportOfASaturatedCost) {
  sel::detail::forgetLabelOutcomes();
  Forest f;
  SimpleNode* sum = stackWord(f);
  // Each pass puts the previous sum on the left, so the tree gets one level deeper and the cost at
  // the top keeps growing. At 4 per level, 20000 levels would come to 80000, beyond the 65535 that
  // 16 bits can hold. A smaller count, or cheaper add rules, could leave the total within range
  // and the test without its subject.
  for (int i = 0; i < 20000; ++i) sum = cop(f, "I_cop16", sel::COP_ADD, sum, stackWord(f));
  SimpleNode* root = f.op("I_MOV16", bankedWord(f), sum);
  for (int round = 0; round < 2; ++round) {
    sel::_label(root);
    // The flag has to be raised in the second round too, where a node may take a kept outcome and
    // skip the additions that overflowed the first time.
    EXPECT_TRUE(sel::detail::costSaturated) << round;
  }
  // The flag describes the latest labelling only. It is read after another _label call with no
  // reset in between, so that call itself has to clear it.
  sel::_label(kSharedShapes[0](f));
  EXPECT_FALSE(sel::detail::costSaturated);
  sel::detail::forgetLabelOutcomes();
}

// Rule texts as the trace prints them, across the families of these rules.
TEST(Labelers, RuleTexts) {
  // Ties rule numbers to readable patterns. Rules 273, 829, 1539, 2459 and 3947 are also used in
  // kOwn, so if the grammar is renumbered this test shows which pattern now sits at a number. In
  // the texts, names starting with I_ are operators to match, and the others are classes whose
  // cost is added as a leaf.
  struct Row {
    int rule;
    const char* text;
  } rows[] = {
      {178, "v8stk_i: I_MOV8(I_IND8RAM8(pram8),v8stk_i)"},
      {273, "stmt: I_MOV16(I_IND16RAM16(I_MEMBERRAM16(I_INDXRAM16(v16ram16))),v16ram16)"},
      {829, "wreg_Z: I_C16TO8(I_cop16(I_CNST16,v16stk_i))"},
      {1539, "lor_wreg: I_LOR(lor_wreg,I_TST8(I_IND8RAM16(I_IDRAM16)))"},
      {2459, "v8stk_i: I_cop8A(I_IND8RAM16(pstk_i),I_CNST8)"},
      {3947, "rvbitfonefsr0: I_IND8RAM8(I_BITFRAM8(rvstructfsr0))"},
      {4004, "stmt: I_MOV8(rvbitftblptr,wreg)"},
  };
  // STREQ compares the characters; a plain EXPECT_EQ on two C strings would compare their
  // addresses.
  for (const Row& r : rows) EXPECT_STREQ(sel::_string[r.rule], r.text);
}

}  // namespace
