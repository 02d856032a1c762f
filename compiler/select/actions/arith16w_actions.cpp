// Code of the 16-bit add, and, or and xor with an operand held in W: a
// zero-extended byte (wregZE, the high byte 0) or a byte with bit 8 in the
// carry (wregC), combined with RAM or stack operands into a RAM destination
// or into W; and of the low byte of such an operation, which depends on the
// operands' low bytes alone and is left in W.
//
// Adding two zero-extended bytes can carry into bit 8 (wregC), while and,
// or and xor keep the high byte 0 (wregZE); so most rules serve add alone
// or the other three kinds alone. The operand in W is always loaded last,
// and nothing between its code and the instruction that reads the carry
// changes the carry.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "rule_script.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic16";
constexpr Join LR = Join::LR, RL = Join::RL, L = Join::L;

// The kind a rule serves.
enum class Kind { Any, Add, NotAdd };

struct Row {
    ScriptRow s;
    Kind kind;
};

// With X the RAM or stack operand and D the destination.
#define STK_ZE(X) \
    "COP [" X ".0],W; MOVWF D.0 | @add: MOVLW 0; ADDWFC [" X ".1],W; MOVWF D.1 | @and: CLRF D.1 | @orx: MOVSF [" X ".1],D.1"
#define WC_ADD_BANKED_ACCESS(X) \
    "BANKSEL " X "; CLRF D.1; RLCF D.1,F; ADDWF " X ".0,W; MOVWF D.0; MOVF " X ".1,W; ADDWFC D.1,F"
#define WC_ADD_TO_BANKED(X) \
    "BANKSEL D; CLRF D.1; RLCF D.1,F; ADDWF " X ".0,W; MOVWF D.0; MOVF " X ".1,W; ADDWFC D.1,F"
#define WC_ADD_ACCESS(X)                                                                                   \
    "@" X ": CLRF INDF1; RLCF INDF1,F; ADDWF D.0,F; MOVF INDF1,W; ADDWFC D.1,F | "                       \
    "@!" X ": CLRF D.1; RLCF D.1,F; ADDWF " X ".0,W; MOVWF D.0; MOVF " X ".1,W; ADDWFC D.1,F"
#define WC_ADD_BANKED(X)                                                                                   \
    "@" X ": CLRF INDF1; RLCF INDF1,F; BANKSEL D; ADDWF D.0,F; MOVF INDF1,W; ADDWFC D.1,F | "             \
    "@!" X ": BANKSEL D; CLRF D.1; RLCF D.1,F; BANKSEL " X "; ADDWF " X ".0,W; BANKSEL D; MOVWF D.0; "     \
    "BANKSEL " X "; MOVF " X ".1,W; BANKSEL D; ADDWFC D.1,F"
#define WC_ADD_STK_TO_BANKED(X) \
    "BANKSEL D; CLRF D.1; RLCF D.1,F; ADDWF [" X ".0],W; MOVWF D.0; MOVF [" X ".1],W; ADDWFC D.1,F"
#define WC_ADD_STK(X) "CLRF D.1; RLCF D.1,F; ADDWF [" X ".0],W; MOVWF D.0; MOVF [" X ".1],W; ADDWFC D.1,F"
#define ZE_ADD_ACCESS_TO_BANKED(X) \
    "BANKSEL D; ADDWF " X ".0,W; MOVWF D.0; MOVLW 0; ADDWFC " X ".1,W; MOVWF D.1"
#define ZE_ADD_BANKED_TO_ACCESS(X) \
    "BANKSEL " X "; CLRF D.1; ADDWF " X ".0,W; MOVWF D.0; MOVF " X ".1,W; ADDWFC D.1,F"
#define WC_LOGIC_ACCESS_TO_BANKED(X) \
    "BANKSEL D; COP " X ".0,W; MOVWF D.0; CLRF WREG; RLCF WREG,W; COPC " X ".1,W; MOVWF D.1"
#define WC_LOGIC_STK_TO_BANKED(X) \
    "BANKSEL D; COP [" X ".0],W; MOVWF D.0; CLRF WREG; RLCF WREG,F; COPC [" X ".1],W; MOVWF D.1"
#define WC_LOGIC_BANKED_TO_ACCESS(X) \
    "BANKSEL " X "; COP " X ".0,W; MOVWF D.0; CLRF WREG; RLCF WREG,W; COPC " X ".1,W; MOVWF D.1"
#define WC_LOGIC_STK(X) "COP [" X ".0],W; MOVWF D.0; CLRF WREG; RLCF WREG,F; COPC [" X ".1],W; MOVWF D.1"
#define WC_LOGIC_BANKED_TO_BANKED(X)                                                                   \
    "BANKSEL " X "; COP " X ".0,W; BANKSEL D; MOVWF D.0; CLRF WREG; RLCF WREG,W; BANKSEL " X "; COPC " X \
    ".1,W; BANKSEL D; MOVWF D.1"
#define ZE_HIGH(X) " | @and: CLRF D.1 | @orx: MOVFF " X ".1,D.1"

constexpr Row kArith16W[] = {
    // A stack operand and a zero-extended W into RAM (every kind).
    {{830, LR, STK_ZE("L")}, Kind::Any},
    {{831, RL, STK_ZE("R")}, Kind::Any},
    {{832, LR, "BANKSEL D; " STK_ZE("L")}, Kind::Any},
    {{833, RL, "BANKSEL D; " STK_ZE("R")}, Kind::Any},
    // Two zero-extended bytes into W.
    {{834, LR, "MOVF [R.0],W; ADDWF [L.0],W"}, Kind::Add},
    {{835, LR, "MOVF [R.0],W; COP [L.0],W"}, Kind::NotAdd},
    {{836, LR, "BANKSEL L; ADDWF L.0,W"}, Kind::Add},
    {{837, LR, "BANKSEL L; COP L.0,W"}, Kind::NotAdd},
    {{838, RL, "BANKSEL R; ADDWF R.0,W"}, Kind::Add},
    {{839, RL, "BANKSEL R; COP R.0,W"}, Kind::NotAdd},
    // Add of W with carry: the carry goes into D's high byte first, or
    // into the free byte at FSR1 when D is the other operand.
    {{840, LR, WC_ADD_BANKED_ACCESS("L")}, Kind::Add},
    {{841, LR, WC_ADD_TO_BANKED("L")}, Kind::Add},
    {{842, LR, WC_ADD_ACCESS("L")}, Kind::Add},
    {{843, LR, WC_ADD_BANKED("L")}, Kind::Add},
    {{844, LR, WC_ADD_STK_TO_BANKED("L")}, Kind::Add},
    {{845, LR, WC_ADD_BANKED_ACCESS("L")}, Kind::Add},
    {{846, LR, WC_ADD_STK("L")}, Kind::Add},
    {{847, RL, WC_ADD_BANKED_ACCESS("R")}, Kind::Add},
    {{848, RL, WC_ADD_TO_BANKED("R")}, Kind::Add},
    {{849, RL, WC_ADD_ACCESS("R")}, Kind::Add},
    {{850, RL, WC_ADD_BANKED("R")}, Kind::Add},
    {{851, RL, WC_ADD_STK_TO_BANKED("R")}, Kind::Add},
    {{852, RL, WC_ADD_STK("R")}, Kind::Add},
    // Add of a zero-extended W to RAM.
    {{853, LR, ZE_ADD_ACCESS_TO_BANKED("L")}, Kind::Add},
    {{854, LR, "BANKSEL L; ADDWF L.0,W; BANKSEL D; MOVWF D.0; MOVLW 0; BANKSEL L; ADDWFC L.1,W; BANKSEL D.1; "
               "MOVWF D.1"},
     Kind::Add},
    {{855, LR, ZE_ADD_BANKED_TO_ACCESS("L")}, Kind::Add},
    {{856, RL, ZE_ADD_ACCESS_TO_BANKED("R")}, Kind::Add},
    {{857, RL, "BANKSEL R; ADDWF R.0,W; BANKSEL D; MOVWF D.0; MOVLW 0; BANKSEL R.1; ADDWFC R.1,W; BANKSEL D.1; "
               "MOVWF D.1"},
     Kind::Add},
    {{858, RL, ZE_ADD_BANKED_TO_ACCESS("R")}, Kind::Add},
    // And, or and xor of W with carry: the carry becomes W for the high
    // byte.
    {{859, LR, WC_LOGIC_ACCESS_TO_BANKED("L")}, Kind::NotAdd},
    {{860, LR, "@L: CLRF INDF1; RLCF INDF1,F; BANKSEL L; COP L.0,F; MOVF INDF1,W; COPC L.1,F | "
               "@!L: " WC_LOGIC_BANKED_TO_BANKED("L")},
     Kind::NotAdd},
    {{861, LR, WC_LOGIC_STK_TO_BANKED("L")}, Kind::NotAdd},
    {{862, LR, WC_LOGIC_BANKED_TO_ACCESS("L")}, Kind::NotAdd},
    {{863, LR, WC_LOGIC_STK("L")}, Kind::NotAdd},
    {{864, RL, WC_LOGIC_ACCESS_TO_BANKED("R")}, Kind::NotAdd},
    // Each byte is read before it is written, so D = R needs no form of
    // its own.
    {{865, RL, WC_LOGIC_BANKED_TO_BANKED("R")}, Kind::NotAdd},
    {{866, RL, WC_LOGIC_STK_TO_BANKED("R")}, Kind::NotAdd},
    {{867, RL, WC_LOGIC_BANKED_TO_ACCESS("R")}, Kind::NotAdd},
    {{868, RL, WC_LOGIC_STK("R")}, Kind::NotAdd},
    // And, or and xor of a zero-extended W with RAM: and clears the high
    // byte, or and xor copy the RAM operand's.
    {{869, LR, "BANKSEL D; COP L.0,W; MOVWF D.0" ZE_HIGH("L")}, Kind::NotAdd},
    {{870, LR, "BANKSEL L; COP L.0,W; BANKSEL D; MOVWF D.0" ZE_HIGH("L")}, Kind::NotAdd},
    {{871, LR, "BANKSEL L; COP L.0,W; MOVWF D.0" ZE_HIGH("L")}, Kind::NotAdd},
    {{872, RL, "BANKSEL D; COP R.0,W; MOVWF D.0" ZE_HIGH("R")}, Kind::NotAdd},
    {{873, RL, "BANKSEL R; COP R.0,W; BANKSEL D; MOVWF D.0" ZE_HIGH("R")}, Kind::NotAdd},
    {{874, RL, "BANKSEL R; COP R.0,W; MOVWF D.0" ZE_HIGH("R")}, Kind::NotAdd},
    // A zero-extended byte with a zero-extended W, into W.
    {{875, LR, "ADDWF L.0,W"}, Kind::Add},
    {{876, LR, "BANKSEL L; ADDWF L.0,W"}, Kind::Add},
    {{877, LR, "ADDWF [L.0],W"}, Kind::Add},
    {{878, LR, "COP L.0,W"}, Kind::NotAdd},
    {{879, LR, "BANKSEL L; COP L.0,W"}, Kind::NotAdd},
    {{880, LR, "COP [L.0],W"}, Kind::NotAdd},
    {{881, RL, "ADDWF R.0,W"}, Kind::Add},
    {{882, RL, "BANKSEL R; ADDWF R.0,W"}, Kind::Add},
    {{883, RL, "ADDWF [R.0],W"}, Kind::Add},
    {{884, RL, "COP R.0,W"}, Kind::NotAdd},
    {{885, RL, "BANKSEL R; COP R.0,W"}, Kind::NotAdd},
    {{886, RL, "COP [R.0],W"}, Kind::NotAdd},
    // A general constant added to a zero-extended W.
    {{896, LR, "CLRF D.1; ADDLW lo(L); MOVWF D.0; MOVLW hi(L); ADDWFC D.1,F"}, Kind::Any},
    {{897, LR, "BANKSEL D; CLRF D.1; ADDLW lo(L); MOVWF D.0; MOVLW hi(L); ADDWFC D.1,F"}, Kind::Add},
};

// The low byte of an operation into W; the node is the conversion, the
// operation its left kid.
constexpr ScriptRow kLowByte[] = {
    {815, RL, "MOVF [R.0],W; COP [L.0],W"},
    {816, LR, "MOVF R.0,W; COP [L.0],W"},
    {817, RL, "MOVF L.0,W; COP [R.0],W"},
    {818, RL, "MOVF R.0,W; COP [L.0],W"},
    {819, LR, "MOVF L.0,W; COP [R.0],W"},
    {820, RL, "BANKSEL R; MOVF R.0,W; COP [L.0],W"},
    {821, LR, "BANKSEL L; MOVF L.0,W; COP [R.0],W"},
    // Only the byte at the pointer is read; the pointer does not move.
    {822, LR, "TBLRD*; MOVF TABLAT,W; COP [L.0],W"},
    {823, RL, "TBLRD*; MOVF TABLAT,W; COP [R.0],W"},
    {824, LR, "MOVF INDF0,W; COP [L.0],W"},
    {825, RL, "MOVF INDF0,W; COP [R.0],W"},
    {826, RL, "MOVLW lo(R); COP [L.0],W"},
    {827, LR, "MOVLW lo(L); COP [R.0],W"},
    {828, L, "INCF [L.0],W"},
    {829, L, "INCF [L.0],W"},
};

void arith16w(pcodell_t* p, int rule) {
    const Row* row = nullptr;
    for (const Row& r : kArith16W)
        if (r.s.rule == rule) row = &r;
    if (!row) ruleFailed("rule has a row in its family's table", kPart, rule);
    const int32_t cop = p->data.expr.cop;
    if (row->kind == Kind::Add) ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
    if (row->kind == Kind::NotAdd) ruleCheck(cop != B_ADD, "p->data.expr.cop != B_ADD", kPart, rule);
    Frame& o = own();
    Code c(p);
    joinKids(c, row->s.join);
    ScriptEnv env{p, rule, kPart, cop};
    env.l = &kid(0);
    env.r = &kid(1);
    env.d = &o;
    runScript(c, env, row->s.script);
    o.ilist = c.head();
}

bool banked(int rule, int leaf) {
    // 807 both, 808 the right, 809 the left; 812 and 814 the RAM operand.
    switch (rule) {
        case 807: return true;
        case 808: return leaf == 1;
        case 809: return leaf == 0;
        case 812: return leaf == 0;
        case 814: return leaf == 1;
        default: return false;
    }
}

void lowByte(pcodell_t* p, int rule) {
    pcodell_t* op = LEFT_CHILD(p);
    const int32_t cop = op->data.expr.cop;
    if (rule == 828 || rule == 829) {
        ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
        if (rule == 828)
            ruleCheck(cnst16(RIGHT_CHILD(op)) == 1, "RIGHT_CHILD (LEFT_CHILD (p))->data.expr.cnst.value.value.int16 == 1",
                      kPart, rule);
        else
            ruleCheck(cnst16(LEFT_CHILD(op)) == 1, "LEFT_CHILD (LEFT_CHILD (p))->data.expr.cnst.value.value.int16 == 1",
                      kPart, rule);
    }
    Frame& o = own();
    Code c(p);
    if (rule <= 810) {
        const Frame& a = kid(0);
        const Frame& b = kid(1);
        c.add(a.ilist).add(b.ilist);
        c << o18opF16(cop, 1, nullptr, 0, 0, a.sym, a.offset, banked(rule, 0), b.sym, b.offset, banked(rule, 1),
                      p->line, p->file);
    } else if (rule <= 814) {
        // The constant's code comes first.
        const int k = rule <= 812 ? 1 : 0;
        const Frame& konst = kid(k);
        const Frame& src = kid(1 - k);
        c.add(konst.ilist).add(src.ilist);
        c << o18opLiteral16(cop, 1, nullptr, 0, 0, static_cast<uint32_t>(konst.icnst), src.sym, src.offset,
                            banked(rule, 1 - k), p->line, p->file);
    } else {
        const ScriptRow& row = rowOf(kLowByte, rule, kPart);
        joinKids(c, row.join);
        ScriptEnv env{p, rule, kPart, cop};
        env.l = &kid(0);
        env.r = row.join == Join::L ? nullptr : &kid(1);
        env.d = &o;
        runScript(c, env, row.script);
    }
    o.ilist = c.head();
}

}  // namespace

void registerArith16WActions() {
    bindRules(2, {{807, 829}}, lowByte);
    bindRules(2, {{830, 886}, {896, 897}}, arith16w);
}

}  // namespace act
}  // namespace sel
