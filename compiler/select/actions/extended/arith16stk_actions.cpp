// Code of the 16-bit add, and, or and xor into a software-stack slot: the
// low byte first, then the high byte, which for add takes the low byte's
// carry. A stack operand that is the destination slot itself is combined
// in place (X>Y in the scripts). A library argument is popped by the rule
// (FSR1 ends two lower); an operand read through FSR0 or TBLPTR leaves the
// pointer where it was.
#include "actions/action_support.h"
#include "actions.h"
#include "actions/rule_script.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic16";
// Rows whose script finds an operand in W, or in W and C, use the join order that runs that
// operand's kid last, so the other kid's code can't overwrite it. Rule 927 reads L from RAM and
// joins LR; rule 960 reads R from RAM and joins RL.
constexpr Join LR = Join::LR, RL = Join::RL, L = Join::L;

// X is the operand read with W's help, Y the one combined into it.
#define RAM_RAM(X, Y) \
    "MOVF " X ".0,W; COP " Y ".0,W; MOVWF [D.0]; MOVF " X ".1,W; COPC " Y ".1,W; MOVWF [D.1]"
// COPC needs the carry COP left, so only instructions that keep C may stand between them. MOVF,
// MOVWF, MOVLW, SUBFSR and TBLRD do; an INCF or a rotate there would break add.
#define RAM_SLOT(X, S) "MOVF " X ".0,W; COP [" S ".0]>[D.0]; MOVF " X ".1,W; COPC [" S ".1]>[D.1]"
// The argument's high byte lies on top, but add needs the low byte first. W = 0xFE is -2 to
// PLUSW1, which reads the low byte without moving FSR1. With FSR1 at 0x122 that is 0x120; SUBFSR
// then gives 0x121, and POSTDEC1 reads the high byte there and ends at 0x120.
#define ARG_RAM(X) \
    "MOVLW 0xFE; MOVF PLUSW1,W; COP " X ".0,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; COPC " X ".1,W; MOVWF [D.1]"
#define ARG_SLOT(S) \
    "MOVLW 0xFE; MOVF PLUSW1,W; COP [" S ".0]>[D.0]; SUBFSR 1; MOVF POSTDEC1,W; COPC [" S ".1]>[D.1]"
#define ROM_RAM(X) \
    "TBLRD*+; MOVF TABLAT,W; COP " X ".0,W; MOVWF [D.0]; TBLRD*-; MOVF TABLAT,W; COPC " X ".1,W; MOVWF [D.1]"
#define FSR0_RAM(X) \
    "MOVF POSTINC0,W; COP " X ".0,W; MOVWF [D.0]; MOVF POSTDEC0,W; COPC " X ".1,W; MOVWF [D.1]"
#define ROM_SLOT(S) "TBLRD*+; MOVF TABLAT,W; COP [" S ".0]>[D.0]; TBLRD*-; MOVF TABLAT,W; COPC [" S ".1]>[D.1]"
#define FSR0_SLOT(S) "MOVF POSTINC0,W; COP [" S ".0]>[D.0]; MOVF POSTDEC0,W; COPC [" S ".1]>[D.1]"
#define ARG_ROM                                                                                           \
    "MOVLW 0xFE; MOVF PLUSW1,W; TBLRD*+; COP TABLAT,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; TBLRD*-; " \
    "COPC TABLAT,W; MOVWF [D.1]"
#define ARG_FSR0 \
    "MOVLW 0xFE; MOVF PLUSW1,W; COP POSTINC0,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; COPC POSTDEC0,W; MOVWF [D.1]"
#define RAM_ROM(X) \
    "TBLRD*+; MOVF " X ".0,W; COP TABLAT,W; MOVWF [D.0]; TBLRD*-; MOVF " X ".1,W; COPC TABLAT,W; MOVWF [D.1]"
#define RAM_FSR0(X) \
    "MOVF " X ".0,W; COP POSTINC0,W; MOVWF [D.0]; MOVF " X ".1,W; COPC POSTDEC0,W; MOVWF [D.1]"
#define CONST_RAM(K, X) \
    "MOVLW lo(" K "); COP " X ".0,W; MOVWF [D.0]; MOVLW hi(" K "); COPC " X ".1,W; MOVWF [D.1]"
#define CONST_SLOT(K, S) "MOVLW lo(" K "); COP [" S ".0]>[D.0]; MOVLW hi(" K "); COPC [" S ".1]>[D.1]"
// The argument's low byte is already in W, so the constant's low byte is applied with the literal
// form. The high half turns round: the constant goes into W and the popped byte is combined with
// it.
#define CONST_ARG(K)                                                                                    \
    "MOVLW 0xFE; MOVF PLUSW1,W; LIT lo(" K "); MOVWF [D.0]; SUBFSR 1; MOVLW hi(" K "); COPC POSTDEC1,W; " \
    "MOVWF [D.1]"
#define CONST_ROM(K)                                                                                    \
    "MOVLW lo(" K "); TBLRD*+; COP TABLAT,W; MOVWF [D.0]; MOVLW hi(" K "); TBLRD*-; COPC TABLAT,W; " \
    "MOVWF [D.1]"
#define CONST_FSR0(K) \
    "MOVLW lo(" K "); COP POSTINC0,W; MOVWF [D.0]; MOVLW hi(" K "); COPC POSTDEC0,W; MOVWF [D.1]"
#define CONST_IN_PLACE(K, S) "MOVLW lo(" K "); COP [" S ".0],F; MOVLW hi(" K "); COPC [" S ".1],F"
// INCF sets C only when the byte wraps from 0xFF to 0, and MOVWF and MOVLW keep it for ADDWFC.
// 0x12FF gives low byte 0x00 with C set, then 0x12 + 0 + 1 = 0x13.
#define INC_RAM "INCF L.0,W; MOVWF [D.0]; MOVLW 0; ADDWFC L.1,W; MOVWF [D.1]"
#define INC_SLOT "INCF [L.0]>[D.0]; MOVLW 0; ADDWFC [L.1]>[D.1]"
#define INC_ARG "MOVLW 0xFE; INCF PLUSW1,W; MOVWF [D.0]; SUBFSR 1; MOVLW 0; ADDWFC POSTDEC1,W; MOVWF [D.1]"
#define INC_ROM "TBLRD*+; INCF TABLAT,W; MOVWF [D.0]; MOVLW 0; TBLRD*-; ADDWFC TABLAT,W; MOVWF [D.1]"
#define INC_FSR0 "INCF POSTINC0,W; MOVWF [D.0]; MOVLW 0; ADDWFC POSTDEC0,W; MOVWF [D.1]"
#define INC_IN_PLACE "INCF [L.0],F; MOVLW 0; ADDWFC [L.1],F"
// W holds one operand's low byte, and its high byte counts as 0. Add therefore passes on only the
// carry, and gives a zero high byte, and or and xor copy X's high byte. For add, W = 0xF0 and X =
// 0x1234 give 0x24 with C set, then 0x13.
#define ZE_RAM(X)                                                                                        \
    "COP " X ".0,W; MOVWF [D.0] | @add: MOVLW 0; ADDWFC " X ".1,W; MOVWF [D.1] | @and: CLRF [D.1] | " \
    "@orx: MOVF " X ".1,W; MOVWF [D.1]"
// For or and xor the high byte is copied only when S is not the destination; in place it already
// holds the right value.
#define ZE_SLOT(S)                                                                                        \
    "COP [" S ".0]>[D.0] | @add: MOVLW 0; ADDWFC [" S ".1]>[D.1] | @and: CLRF [D.1] | @orx !" S ": MOVSS [" S \
    ".1],[D.1]"
// Reaching the argument needs W, so the byte in W is saved in D first, except for and, which can
// move FSR1 down by 2 and use INDF1 directly. All three variants leave FSR1 two lower.
#define ZE_ARG                                                                                                 \
    "@add: MOVWF [D.0]; CLRF [D.1]; MOVLW 0xFE; MOVF PLUSW1,W; ADDWF [D.0],F; SUBFSR 1; MOVF POSTDEC1,W; "      \
    "ADDWFC [D.1],F | @and: SUBFSR 2; ANDWF INDF1,W; MOVWF [D.0]; CLRF [D.1] | "                               \
    "@orx: MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; MOVWF [D.1]; MOVF INDF1,W; COP [D.0],F"
// The operand is W with C as bit 8. CLRF keeps C and RLCF moves it into D.1 before ADDWF replaces
// it; W stays untouched meanwhile. W = 0x80 with C set (0x180) plus 0x1290 gives low byte 0x10
// with carry, then 1 + 0x12 + 1 = 0x14.
#define WC_ADD_RAM(X) "CLRF [D.1]; RLCF [D.1],F; ADDWF " X ".0,W; MOVWF [D.0]; MOVF " X ".1,W; ADDWFC [D.1],F"
// And, or and xor leave C alone, so the low byte can be finished before C is turned into a high
// byte of 0 or 1 in W. An add would overwrite C in its first step.
#define WC_LOGIC_RAM(X) "COP " X ".0,W; MOVWF [D.0]; CLRF WREG; RLCF WREG,F; COPC " X ".1,W; MOVWF [D.1]"
// In place, D.1 is the operand's own high byte and can't be cleared to take C. Instead one INCF
// adds the incoming C and a second adds the carry of the low bytes; each BNC passes over one INCF.
// INCF changes C too, but ADDWF sets it afresh before the second test.
#define WC_ADD_SLOT(S)                                                                                      \
    "@" S ": BNC +2; INCF [D.1],F; ADDWF [" S ".0],F; BNC +2; INCF [D.1],F | "                           \
    "@!" S ": CLRF [D.1]; RLCF [D.1],F; ADDWF [" S ".0],W; MOVWF [D.0]; MOVF [" S ".1],W; ADDWFC [D.1],F"
// Or-ing a high byte of 0 or 1 can only set bit 0, so BSF replaces the or when C is set. IORWF,
// MOVWF and MOVSS all keep C until the BNC reads it.
#define WC_OR_SLOT(S) \
    "@" S ": IORWF [" S ".0],F | @!" S ": IORWF [" S ".0],W; MOVWF [D.0]; MOVSS [" S ".1],[D.1] | BNC +2; BSF [D.1],0"
#define WC_LOGIC_SLOT(S) "COP [" S ".0]>[D.0]; CLRF WREG; RLCF WREG,F; COPC [" S ".1]>[D.1]"
// W is needed for the 0xFE offset, so both parts of the operand go to D first, and the argument is
// then added to them there.
#define WC_ADD_ARG                                                                                           \
    "MOVWF [D.0]; CLRF [D.1]; RLCF [D.1],F; MOVLW 0xFE; MOVF PLUSW1,W; ADDWF [D.0],F; SUBFSR 1; "            \
    "MOVF POSTDEC1,W; ADDWFC [D.1],F"
// No carry links the bytes of a logic operation, so the high byte can be popped first; INDF1 then
// points at the low byte.
#define WC_LOGIC_ARG \
    "MOVWF [D.0]; CLRF [D.1]; RLCF [D.1],F; SUBFSR 1; MOVF POSTDEC1,W; COPC [D.1],F; MOVF INDF1,W; COP [D.0],F"

// A row is found by its position, so a new rule must go in at its number. A BANKSEL placed before
// a ZE_ or WC_ script is harmless to the operand, as it changes neither W nor C.
constexpr ScriptRow kArith16Stk[] = {
    {917, RL, RAM_RAM("R", "L")},
    {918, RL, "BANKSEL R; " RAM_RAM("R", "L")},
    {919, RL, RAM_SLOT("L", "R")},
    {920, RL, ARG_RAM("L")},
    {921, RL, CONST_RAM("R", "L")},
    {922, L, INC_RAM},
    {923, LR, RAM_RAM("R", "L")},
    {924, LR, RAM_RAM("R", "L")},
    {925, LR, "BANKSEL R; " RAM_RAM("R", "L")},
    {926, LR, RAM_SLOT("L", "R")},
    {927, LR, ZE_RAM("L")},
    {928, LR, WC_ADD_RAM("L")},
    {929, LR, WC_LOGIC_RAM("L")},
    {930, LR, ARG_RAM("L")},
    {931, LR, ROM_RAM("L")},
    {932, LR, FSR0_RAM("L")},
    {933, LR, CONST_RAM("R", "L")},
    {934, L, INC_RAM},
    {935, LR, "BANKSEL L; " RAM_RAM("R", "L")},
    {936, LR, "BANKSEL L; " RAM_RAM("R", "L")},
    // The high byte swaps the roles, so L's bank still serves MOVF L.1.
    {937, LR, "BANKSEL R; MOVF R.0,W; BANKSEL L; COP L.0,W; MOVWF [D.0]; MOVF L.1,W; BANKSEL R; COPC R.1,W; "
              "MOVWF [D.1]"},
    {938, LR, "BANKSEL L; " RAM_SLOT("L", "R")},
    {939, LR, "BANKSEL L; " ZE_RAM("L")},
    {940, LR, "BANKSEL L; " WC_ADD_RAM("L")},
    {941, LR, "BANKSEL L; " WC_LOGIC_RAM("L")},
    {942, LR, "BANKSEL L; " ARG_RAM("L")},
    {943, LR, "BANKSEL L; " ROM_RAM("L")},
    {944, LR, "BANKSEL L; " FSR0_RAM("L")},
    {945, LR, "BANKSEL L; " CONST_RAM("R", "L")},
    {946, L, "BANKSEL L; " INC_RAM},
    {947, LR, RAM_SLOT("R", "L")},
    {948, LR, RAM_SLOT("R", "L")},
    {949, LR, "BANKSEL R; " RAM_SLOT("R", "L")},
    // Into the left slot, else into the right one, else elsewhere.
    {950, LR, "@L: MOVF [R.0],W; COP [L.0],F; MOVF [R.1],W; COPC [L.1],F | "
              "@!L R: MOVF [L.0],W; COP [R.0],F; MOVF [L.1],W; COPC [R.1],F | "
              "@!L !R: MOVF [R.0],W; COP [L.0],W; MOVWF [D.0]; MOVF [R.1],W; COPC [L.1],W; MOVWF [D.1]"},
    {951, LR, WC_ADD_SLOT("L")},
    {952, LR, ZE_SLOT("L")},
    {953, LR, WC_OR_SLOT("L")},
    {954, LR, WC_LOGIC_SLOT("L")},
    {955, LR, ARG_SLOT("L")},
    {956, LR, ROM_SLOT("L")},
    {957, LR, FSR0_SLOT("L")},
    {958, LR, CONST_SLOT("R", "L")},
    {959, L, INC_SLOT},
    {960, RL, ZE_RAM("R")},
    {961, RL, "BANKSEL R; " ZE_RAM("R")},
    {962, RL, ZE_SLOT("R")},
    {963, RL, ZE_ARG},
    {964, RL, WC_ADD_RAM("R")},
    {965, RL, WC_LOGIC_RAM("R")},
    {966, RL, "BANKSEL R; " WC_ADD_RAM("R")},
    {967, RL, "BANKSEL R; " WC_LOGIC_RAM("R")},
    {968, RL, WC_ADD_SLOT("R")},
    {969, RL, WC_OR_SLOT("R")},
    {970, RL, WC_LOGIC_SLOT("R")},
    {971, RL, WC_ADD_ARG},
    {972, RL, WC_LOGIC_ARG},
    {973, RL, ARG_RAM("R")},
    {974, RL, ARG_RAM("R")},
    {975, RL, "BANKSEL R; " ARG_RAM("R")},
    {976, RL, ARG_SLOT("R")},
    {977, LR, WC_ADD_ARG},
    {978, LR, WC_LOGIC_ARG},
    {979, LR, ZE_ARG},
    {980, LR, ARG_ROM},
    {981, LR, ARG_FSR0},
    {982, LR, CONST_ARG("R")},
    {983, L, INC_ARG},
    {984, RL, RAM_ROM("R")},
    {985, RL, "BANKSEL R; " RAM_ROM("R")},
    {986, RL, ROM_SLOT("R")},
    {987, RL, ARG_ROM},
    {988, RL, CONST_ROM("R")},
    {989, L, INC_ROM},
    {990, RL, RAM_FSR0("R")},
    {991, RL, "BANKSEL R; " RAM_FSR0("R")},
    {992, RL, FSR0_SLOT("R")},
    {993, RL, ARG_FSR0},
    {994, RL, CONST_FSR0("R")},
    {995, L, INC_FSR0},
    {996, LR, CONST_SLOT("L", "R")},
    {997, LR, CONST_RAM("L", "R")},
    {998, LR, CONST_RAM("L", "R")},
    {999, LR, "BANKSEL R; " CONST_RAM("L", "R")},
    {1000, LR, CONST_ARG("L")},
    {1001, LR, CONST_ROM("L")},
    {1002, LR, CONST_FSR0("L")},
    {1003, L, INC_RAM},
    {1004, L, INC_RAM},
    {1005, L, "BANKSEL L; " INC_RAM},
    {1006, L, INC_SLOT},
    {1007, L, INC_ARG},
    {1008, L, INC_ROM},
    {1009, L, INC_FSR0},
    // Already computed into the destination slot.
    {1010, RL, CONST_IN_PLACE("R", "L")},
    {1011, LR, CONST_IN_PLACE("L", "R")},
    {1012, L, INC_IN_PLACE},
    {1013, L, INC_IN_PLACE},
};
constexpr int kFirst = 917, kLast = 1013;
static_assert(sizeof kArith16Stk / sizeof kArith16Stk[0] == kLast - kFirst + 1);
// With the size check above, this proves at compile time that indexing by rule - kFirst finds the
// rule's own row; a swapped or repeated row stops the build.
constexpr bool rowsInOrder() {
    for (int i = 0; i <= kLast - kFirst; ++i)
        if (kArith16Stk[i].rule != kFirst + i) return false;
    return true;
}
static_assert(rowsInOrder());

// Holds each script to the operators and constants it is written for. The INC scripts, for
// example, never read the constant, so they are right only for adding 1.
void checkConditions(const pcodell_t* p, int rule) {
    const int32_t cop = p->data.expr.cop;
    switch (rule) {
        case 922: case 934: case 946: case 959: case 983: case 989: case 995: case 1012:
            ruleCheck(cnst16(RIGHT_CHILD(p)) == 1, "RIGHT_CHILD (p)->data.expr.cnst.value.value.int16 == 1", kPart,
                      rule);
            ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            break;
        // The constant is the left child here, yet the scripts call the other operand L, because L
        // means kid 0 and not the tree's left child.
        case 1003: case 1004: case 1005: case 1006: case 1007: case 1008: case 1009: case 1013:
            ruleCheck(cnst16(LEFT_CHILD(p)) == 1, "LEFT_CHILD (p)->data.expr.cnst.value.value.int16 == 1", kPart,
                      rule);
            ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            break;
        case 928: case 940: case 951: case 964: case 966: case 968: case 971: case 977:
            ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
            break;
        // The logic scripts read C after the low byte is combined, or combine the high byte first;
        // both orders would give a wrong sum.
        case 929: case 941: case 965: case 967: case 972: case 978:
            ruleCheck(cop != B_ADD, "p->data.expr.cop != B_ADD", kPart, rule);
            break;
        case 953: case 969: ruleCheck(cop == B_OR, "p->data.expr.cop == B_OR", kPart, rule); break;
        case 954: case 970:
            ruleCheck(cop != B_ADD && cop != B_OR, "(p->data.expr.cop != B_ADD) && (p->data.expr.cop != B_OR)", kPart,
                      rule);
            break;
        // lo() and hi() split an integer constant into two bytes, so a float constant is ruled
        // out.
        case 921: case 933: case 945: case 958: case 982: case 988: case 994: case 1010:
            ruleCheck(kid(1).gcnst.type != FLOAT_CONST, "R_GCNST.type != FLOAT_CONST", kPart, rule);
            break;
        case 996: case 997: case 998: case 999: case 1000: case 1001: case 1002: case 1011:
            ruleCheck(kid(0).gcnst.type != FLOAT_CONST, "L_GCNST.type != FLOAT_CONST", kPart, rule);
            break;
        default: break;
    }
}

// Checks the rule's conditions, joins the kids' code so that the operands are ready, then appends
// the script's instructions for this node's operator. The result becomes the node's code only at
// the end.
void arith16Stack(pcodell_t* p, int rule) {
    const ScriptRow& row = kArith16Stk[rule - kFirst];
    checkConditions(p, rule);
    Frame& o = own();
    Code c(p);
    joinKids(c, row.join);
    ScriptEnv env{p, rule, kPart, p->data.expr.cop};
    env.l = &kid(0);
    // With Join::L the script has no second operand, so a script that names R must not be used in
    // such a row.
    env.r = row.join == Join::L ? nullptr : &kid(1);
    env.d = &o;
    env.dStack = true;
    runScript(c, env, row.script);
    o.ilist = c.head();
}

}  // namespace

// The bound range must match the table exactly, since the action indexes it without a bounds
// check.
void registerArith16StackActions() { bindRules(2, {{kFirst, kLast}}, arith16Stack); }

}  // namespace act
}  // namespace sel
