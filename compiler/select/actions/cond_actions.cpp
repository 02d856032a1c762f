// Code of the rules that consume conditions: a condition held in one STATUS
// flag (the branch classes bcarry, bncarry, bzero, bnzero) or as control
// flow through a true and a false label (logic). They turn conditions into
// jumps, into the value 0 or 1, into the opposite condition, and choose the
// arm of a conditional value; they also join && and || and or tested bytes
// in W.
//
// A producer of a branch class leaves its condition in the flag at the very
// end of its code; the consumer reads it before anything else can change
// it. A logic value jumps to true_lbl when it holds (jump_false clear) or
// to false_lbl when it fails (jump_false set) and falls through otherwise;
// it never places the labels it was given.
#include "action_support.h"
#include "actions.h"

namespace sel {
namespace act {
namespace {

// The four branch classes, named by when their condition holds.
enum class Flag { Carry, NoCarry, Zero, NonZero };

constexpr int kCarryBit = 0;
constexpr int kZeroBit = 2;

// A pseudo branch to `label` taken when the flag's condition holds
// (`whenHolds`) or when it fails.
ocode* branchOn(Flag f, bool whenHolds, symbol* label, const pcodell_t* p) {
    bool carrySet = f == Flag::Carry || f == Flag::NoCarry;
    bool onSet = (f == Flag::Carry || f == Flag::Zero) == whenHolds;
    if (carrySet) return onSet ? objBCSymbol(label, p->line, p->file) : objBNCSymbol(label, p->line, p->file);
    return onSet ? objBZSymbol(label, p->line, p->file) : objBNZSymbol(label, p->line, p->file);
}

// The class of a rule whose only varying part is which branch class it
// reads; these rules come in runs of four in the order carry, no carry,
// zero, non-zero.
Flag flagOfRun(int rule, int first) { return static_cast<Flag>((rule - first) % 4); }

// ---- Conditional values: c ? a : b ----

// First rule of each run of four I_CONDw rules; the run's pair rule follows
// it directly.
constexpr int kConditionalRuns[] = {1455, 1460, 1465, 1470, 1647, 1969, 1974, 2155, 2160};

Flag conditionalFlag(int rule) {
    if (rule == 1652) return Flag::Zero;
    for (int first : kConditionalRuns)
        if (rule >= first && rule < first + 4) return flagOfRun(rule, first);
    ruleFailed("conditional value rule", "gen18-branch.grm", rule);
}

// The condition's code, a branch to the second arm when it fails, then the
// pair of arms and the end label.
void conditionalValue(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    c << branchOn(conditionalFlag(rule), false, p->data.cond.false_label, p);
    c.add(kid(1).ilist).add(kid(2).ilist);
    own().ilist = c.head();
}

// The first arm, a jump over the second, the else label, the second arm.
void conditionalArms(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    c << objBranchSymbol(p->data.cond.end_label, p->line, p->file);
    c.add(kid(1).ilist).add(kid(2).ilist);
    own().ilist = c.head();
}

// ---- Jumps and if statements ----

void jump(pcodell_t* p, int) { own().ilist = objBranchSymbol(p->data.jmp.label, p->line, p->file); }

void ifOnFlag(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    c << branchOn(flagOfRun(rule, 1476), true, p->data.jmp.label, p);
    own().ilist = c.head();
}

// The if's logic value jumps to the if's label when it holds; the fresh
// false label it was given goes right after its code.
void ifOnLogic(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    c << objLabel(kid(0).false_lbl, p->line, p->file);
    own().ilist = c.head();
}

// Tests of a condition, negations of a branch class (the opposite class
// over the same flag) and the chain rules that only rename the class: the
// code is the operand's.
void sameCode(pcodell_t*, int) { own().ilist = kid(0).ilist; }

// ---- Values from conditions ----

struct ValueForm {
    int first;  // the carry rule of the run; no carry, zero, non-zero, logic follow
    int bytes;
    bool banked;
};
constexpr ValueForm kValueForms[] = {
    {1494, 2, false}, {1499, 2, true}, {1504, 3, false}, {1509, 3, true}, {1514, 4, false}, {1519, 4, true},
};

const ValueForm& valueForm(int rule) {
    for (const ValueForm& f : kValueForms)
        if (rule >= f.first && rule < f.first + 5) return f;
    ruleFailed("condition value rule", "gen18-branch.grm", rule);
}

// A branch-class condition stored as 0 or 1 into the n bytes handed down.
void flagAsValue(pcodell_t* p, int rule) {
    const ValueForm& form = valueForm(rule);
    const Frame& d = own();
    const Flag f = static_cast<Flag>(rule - form.first);
    Code c(p, kid(0).ilist);
    if (form.banked) c << o18Banksel(d.sym, d.offset, p->line, p->file);
    if (f == Flag::Carry || f == Flag::NoCarry) {
        // CLRF leaves C alone, so the carry is rotated in after clearing.
        for (int i = 0; i < form.bytes; ++i) c << i18_CLRF(d.sym, d.offset + i, 0);
        if (f == Flag::NoCarry) c << i18_BTG(STATUSsym, 0, kCarryBit);
        c << i18_opWF(RLCF, d.sym, d.offset, 1, 0);
    } else {
        // CLRF sets Z, so the zero flag is read by a branch before any
        // byte is cleared: one path sets bit 0, the other clears the byte.
        c << (f == Flag::Zero ? objBNZLiteral(4, p->line, p->file) : objBZLiteral(4, p->line, p->file));
        c << i18_CLRF(d.sym, d.offset, 0) << i18_BSF(d.sym, d.offset, 0) << objBranchLiteral(2, p->line, p->file);
        for (int i = 0; i < form.bytes; ++i) c << i18_CLRF(d.sym, d.offset + i, 0);
    }
    own().ilist = c.head();
}

// A logic value as 0 or 1 in W, then stored when a destination is handed
// down. The bank selection follows the true label so that both outcomes
// pass it, whatever bank the condition's code left selected.
void logicAsValue(pcodell_t* p, int rule) {
    const Frame& k = kid(0);
    Code c(p, k.ilist);
    c << objLabel(k.false_lbl, p->line, p->file) << i18_MOVLW(0) << objBranchLiteral(2, p->line, p->file)
      << objLabel(k.true_lbl, p->line, p->file) << i18_MOVLW(1);
    if (rule != 1493) {
        const ValueForm& form = valueForm(rule);
        const Frame& d = own();
        if (form.banked) c << o18Banksel(d.sym, d.offset, p->line, p->file);
        c << i18_MOVWF(d.sym, d.offset, 0);
        for (int i = 1; i < form.bytes; ++i) c << i18_CLRF(d.sym, d.offset + i, 0);
    }
    own().ilist = c.head();
}

// ---- Conversions between conditions ----

void toggleFlag(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    c << i18_BTG(STATUSsym, 0, rule <= 1525 ? kZeroBit : kCarryBit);
    own().ilist = c.head();
}

// A branch class as control flow: jump to the consumer's true label when it
// holds, or to its false label when it fails, as jump_false asks.
void flagAsLogic(pcodell_t* p, int rule) {
    static constexpr Flag kByRule[] = {Flag::NonZero, Flag::Zero, Flag::NoCarry, Flag::Carry};
    const Flag f = kByRule[rule - 1530];
    const Frame& o = own();
    Code c(p, kid(0).ilist);
    if (o.branch_on_false & 1)
        c << branchOn(f, false, o.false_lbl, p);
    else
        c << branchOn(f, true, o.true_lbl, p);
    own().ilist = c.head();
}

// && and ||: the left operand's code and the label between the operands
// were joined when the left operand was done; the right operand follows.
void logicalPair(pcodell_t*, int) { own().ilist = objAppend(own().ilist, kid(1).ilist); }

// ---- Or of byte tests in W ----

// The first byte, read through an address known when the code is made.
void firstTestedByte(pcodell_t* p, int) {
    const Frame& k = kid(0);
    Code c(p, k.ilist);
    c << o18Banksel(k.sym, k.offset, p->line, p->file) << i18_opWF(MOVF, k.sym, k.offset, 0, 0);
    own().ilist = c.head();
}

// A further variable or-ed into W; Z then tells whether every byte is 0.
void furtherTestedByte(pcodell_t* p, int) {
    symbol* x = RIGHT_CHILD(p)->left->left->data.expr.var.sym;
    Code c(p, kid(0).ilist);
    c << o18Banksel(x, 0, p->line, p->file) << i18_opWF(IORWF, x, 0, 0, 0);
    own().ilist = c.head();
}

}  // namespace

void registerCompare8Actions();  // compare8_actions.cpp

void registerConditionActions() {
    registerCompare8Actions();
    bindRules(2, {{1455, 1458}, {1460, 1463}, {1465, 1468}, {1470, 1473}, {1647, 1650}, {1652, 1652},
                  {1969, 1972}, {1974, 1977}, {2155, 2158}, {2160, 2163}},
              conditionalValue);
    bindRules(2, {{1459, 1459}, {1464, 1464}, {1469, 1469}, {1474, 1474}, {1651, 1651}, {1653, 1653},
                  {1973, 1973}, {1978, 1978}, {2159, 2159}, {2164, 2164}},
              conditionalArms);
    bindRule(2, 1475, jump);
    bindRules(2, {{1476, 1479}}, ifOnFlag);
    bindRule(2, 1528, ifOnLogic);
    bindRules(2, {{1480, 1492}, {1529, 1529}, {1536, 1536}, {1538, 1538}}, sameCode);
    bindRules(2, {{1494, 1497}, {1499, 1502}, {1504, 1507}, {1509, 1512}, {1514, 1517}, {1519, 1522}}, flagAsValue);
    bindRules(2, {{1493, 1493}, {1498, 1498}, {1503, 1503}, {1508, 1508}, {1513, 1513}, {1518, 1518}, {1523, 1523}},
              logicAsValue);
    bindRules(2, {{1524, 1527}}, toggleFlag);
    bindRules(2, {{1530, 1533}}, flagAsLogic);
    bindRules(2, {{1534, 1535}}, logicalPair);
    bindRule(2, 1537, firstTestedByte);
    bindRule(2, 1539, furtherTestedByte);
}

}  // namespace act
}  // namespace sel
