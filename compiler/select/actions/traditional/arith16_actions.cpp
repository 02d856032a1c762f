// The non-extended build's 16-bit add, and, or and xor that the extended
// grammar has no code for: an operand in program memory or in a stack slot
// against a RAM operand, and the zero-extended byte in W (wregZE) or the
// 9-bit value in W and the carry (wregC) against RAM, a stack slot, another
// byte or a constant. For add the high byte takes the low byte's carry
// through ADDWFC, so only instructions that leave the carry alone (MOVWF,
// MOVLW, MOVF, BANKSEL, TBLRD) stand between the two bytes.
#include "actions/action_support.h"
#include "actions.h"
#include "arith16.h"

namespace sel::act {
namespace a16 {
namespace {

// Which operator a row accepts; the labeler keeps the others away, so a
// mismatch is an internal error.
enum class Cop { Any, Add, NotAdd };

struct Row {
    int rule;
    Cop cop;
    int inPlaceKid;  // the RAM kid the destination may be (-1: none)
    bool tblDest;    // the destination may be TBLPTR itself
    const char* script;
};

// One 9-bit or zero-extended W row: the carry turned into a byte of W
// (`CLRF WREG; RLCF WREG,W`) or the zero high byte of W decides the high
// byte.
#define HI_AND_ORX(K) "@and: CLRF f+1 | @orx: MOVFF " K "+1,f+1"
// W and the carry added into the RAM operand itself: the carry waits in the
// free byte, because the operand's high byte is still to be read.
#define CARRY_IN_PLACE "CLRF INDF1; RLCF INDF1,F; BANKSEL f; ADDWF f,F; MOVF INDF1,W; ADDWFC f+1,F"
// A RAM operand that is also the destination keeps its high byte until it
// is added; clearing the destination's high byte first would lose it.

constexpr Row kRows[] = {
    // Program memory with RAM: each byte read at TBLPTR as it is needed.
    {973, Cop::Any, -1, true,
     "k1; k0; TBLRD*+; MOVF TABLAT,W; op k1,W; MOVWF f; TBLRD*+; MOVF TABLAT,W; opc k1+1,W; MOVWF f+1"},
    {974, Cop::Any, -1, false,
     "k1; k0; TBLRD*+; MOVF TABLAT,W; BANKSEL k1; op k1,W; BANKSEL f; MOVWF f; TBLRD*+; MOVF TABLAT,W; "
     "BANKSEL k1; opc k1+1,W; BANKSEL f; MOVWF f+1"},
    {975, Cop::Any, -1, true,
     "k0; k1; TBLRD*+; MOVF TABLAT,W; op k0,W; MOVWF f; TBLRD*+; MOVF TABLAT,W; opc k0+1,W; MOVWF f+1"},
    {976, Cop::Any, -1, false,
     "k0; k1; TBLRD*+; MOVF TABLAT,W; BANKSEL k0; op k0,W; BANKSEL f; MOVWF f; TBLRD*+; MOVF TABLAT,W; "
     "BANKSEL k0; opc k0+1,W; BANKSEL f; MOVWF f+1"},
    // A stack slot with RAM, in place when the destination is the RAM kid.
    {977, Cop::Any, 1, false,
     "k1; k0; MOVF POSTINC2,W; op k1,W; MOVWF f; MOVF POSTDEC2,W; opc k1+1,W; MOVWF f+1"},
    {978, Cop::Any, 1, false,
     "k1; k0; MOVF POSTINC2,W; BANKSEL k1; op k1,W; BANKSEL f; MOVWF f; MOVF POSTDEC2,W; BANKSEL k1; "
     "opc k1+1,W; BANKSEL f; MOVWF f+1"},
    {979, Cop::Any, 0, false,
     "k0; k1; MOVF POSTINC2,W; op k0,W; MOVWF f; MOVF POSTDEC2,W; opc k0+1,W; MOVWF f+1"},
    {980, Cop::Any, 0, false,
     "k0; k1; MOVF POSTINC2,W; BANKSEL k0; op k0,W; BANKSEL f; MOVWF f; MOVF POSTDEC2,W; BANKSEL k0; "
     "opc k0+1,W; BANKSEL f; MOVWF f+1"},
    {981, Cop::Any, 1, false,
     "k1; k0; MOVLW k0.off; MOVF PLUSW2,W; op k1,W; MOVWF f; MOVLW k0.off+1; MOVF PLUSW2,W; opc k1+1,W; "
     "MOVWF f+1"},
    {982, Cop::Any, 1, false,
     "k1; k0; MOVLW k0.off; MOVF PLUSW2,W; BANKSEL k1; op k1,W; BANKSEL f; MOVWF f; MOVLW k0.off+1; "
     "MOVF PLUSW2,W; BANKSEL k1; opc k1+1,W; BANKSEL f; MOVWF f+1"},
    {983, Cop::Any, 0, false,
     "k0; k1; MOVLW k1.off; MOVF PLUSW2,W; op k0,W; MOVWF f; MOVLW k1.off+1; MOVF PLUSW2,W; opc k0+1,W; "
     "MOVWF f+1"},
    {984, Cop::Any, 0, false,
     "k0; k1; MOVLW k1.off; MOVF PLUSW2,W; BANKSEL k0; op k0,W; BANKSEL f; MOVWF f; MOVLW k1.off+1; "
     "MOVF PLUSW2,W; BANKSEL k0; opc k0+1,W; BANKSEL f; MOVWF f+1"},
    // A stack slot with a zero-extended W: W waits in the free byte.
    {993, Cop::Any, -1, false,
     "k0; k1; MOVWF INDF1; MOVLW k0.off; MOVFF PLUSW2,f; MOVLW k0.off+1; MOVFF PLUSW2,f+1; LOADW INDF1; "
     "op f,F | @add: MOVLW 0; ADDWFC f+1,F | @and: CLRF f+1"},
    // Addition of RAM to W and the carry, or to a zero-extended W.
    {1001, Cop::Add, -1, false,
     "k0; k1 | @!in0: BANKSEL f; CLRF f+1; RLCF f+1,F; ADDWF k0,W; MOVWF f; MOVF k0+1,W; ADDWFC f+1,F | "
     "@in0: " CARRY_IN_PLACE},
    {1002, Cop::Add, -1, false,
     "k1; k0 | @in1: " CARRY_IN_PLACE " | "
     "@!in1: BANKSEL f; CLRF f+1; RLCF f+1,F; BANKSEL k1; ADDWF k1,W; BANKSEL f; MOVWF f; BANKSEL k1; "
     "MOVF k1+1,W; BANKSEL f; ADDWFC f+1,F"},
    {1005, Cop::Add, -1, false,
     "k1; k0 | @!in1: BANKSEL f; CLRF f+1; RLCF f+1,F; ADDWF k1,W; MOVWF f; MOVF k1+1,W; ADDWFC f+1,F | "
     "@in1: " CARRY_IN_PLACE},
    {1006, Cop::Add, -1, false, "k0; k1; BANKSEL f; ADDWF k0,W; MOVWF f; MOVLW 0; ADDWFC k0+1,W; MOVWF f+1"},
    {1008, Cop::Add, -1, false,
     "k0; k1 | @!in0: BANKSEL k0; CLRF f+1; ADDWF k0,W; MOVWF f; MOVF k0+1,W; ADDWFC f+1,F | "
     "@in0: BANKSEL k0; ADDWF k0,F; MOVLW 0; ADDWFC k0+1,F"},
    {1009, Cop::Add, -1, false, "k1; k0; BANKSEL f; ADDWF k1,W; MOVWF f; MOVLW 0; ADDWFC k1+1,W; MOVWF f+1"},
    {1010, Cop::Add, -1, false,
     "k1; k0; BANKSEL k1; ADDWF k1,W; BANKSEL f; MOVWF f; MOVLW 0; BANKSEL k1+1; ADDWFC k1+1,W; BANKSEL f+1; "
     "MOVWF f+1"},
    {1011, Cop::Add, -1, false,
     "k1; k0 | @!in1: BANKSEL k1; CLRF f+1; ADDWF k1,W; MOVWF f; MOVF k1+1,W; ADDWFC f+1,F | "
     "@in1: BANKSEL k1; ADDWF k1,F; MOVLW 0; ADDWFC k1+1,F"},
    // And, or, xor of RAM with W and the carry.
    {1012, Cop::NotAdd, -1, false,
     "k0; k1; BANKSEL f; op k0,W; MOVWF f; CLRF WREG; RLCF WREG,W; opc k0+1,W; MOVWF f+1"},
    {1013, Cop::NotAdd, -1, false,
     "k0; k1; BANKSEL k0; op k0,W; BANKSEL f; MOVWF f; CLRF WREG; RLCF WREG,W; BANKSEL k0; opc k0+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1014, Cop::NotAdd, -1, false,
     "k0; k1; BANKSEL k0; op k0,W; MOVWF f; CLRF WREG; RLCF WREG,W; opc k0+1,W; MOVWF f+1"},
    {1015, Cop::NotAdd, -1, false,
     "k1; k0; BANKSEL f; op k1,W; MOVWF f; CLRF WREG; RLCF WREG,W; opc k1+1,W; MOVWF f+1"},
    {1016, Cop::NotAdd, -1, false,
     "k1; k0; BANKSEL k1; op k1,W; BANKSEL f; MOVWF f; CLRF WREG; RLCF WREG,W; BANKSEL k1; opc k1+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1017, Cop::NotAdd, -1, false,
     "k1; k0; BANKSEL k1; op k1,W; MOVWF f; CLRF WREG; RLCF WREG,W; opc k1+1,W; MOVWF f+1"},
    // And, or, xor of RAM with a zero-extended W.
    {1018, Cop::NotAdd, -1, false, "k0; k1; BANKSEL f; op k0,W; MOVWF f | " HI_AND_ORX("k0")},
    {1019, Cop::NotAdd, -1, false, "k0; k1; BANKSEL k0; op k0,W; BANKSEL f; MOVWF f | " HI_AND_ORX("k0")},
    {1020, Cop::NotAdd, -1, false, "k0; k1; BANKSEL k0; op k0,W; MOVWF f | " HI_AND_ORX("k0")},
    {1021, Cop::NotAdd, -1, false, "k1; k0; BANKSEL f; op k1,W; MOVWF f | " HI_AND_ORX("k1")},
    {1022, Cop::NotAdd, -1, false, "k1; k0; BANKSEL k1; op k1,W; BANKSEL f; MOVWF f | " HI_AND_ORX("k1")},
    {1023, Cop::NotAdd, -1, false, "k1; k0; BANKSEL k1; op k1,W; MOVWF f | " HI_AND_ORX("k1")},
    // Two zero-extended bytes combined in W.
    {1024, Cop::Add, -1, false, "k0; k1; op k0,W"},
    {1025, Cop::Add, -1, false, "k0; k1; BANKSEL k0; op k0,W"},
    {1026, Cop::NotAdd, -1, false, "k0; k1; op k0,W"},
    {1027, Cop::NotAdd, -1, false, "k0; k1; BANKSEL k0; op k0,W"},
    {1028, Cop::Add, -1, false, "k1; k0; op k1,W"},
    {1029, Cop::Add, -1, false, "k1; k0; BANKSEL k1; op k1,W"},
    {1030, Cop::NotAdd, -1, false, "k1; k0; op k1,W"},
    {1031, Cop::NotAdd, -1, false, "k1; k0; BANKSEL k1; op k1,W"},
    // A constant added to a zero-extended W (the labeler admits add only).
    {1037, Cop::Any, -1, false, "k0; k1; CLRF f+1; ADDLO k0; MOVWF f; MOVHI k0; ADDWFC f+1,F"},
};
#undef HI_AND_ORX
#undef CARRY_IN_PLACE

const Row& rowOf(int rule) {
    for (const Row& r : kRows)
        if (r.rule == rule) return r;
    ruleFailed("rule has a row in its family's table", kPart, rule);
}

void addBitwise(pcodell_t* p, int rule) {
    const Row& r = rowOf(rule);
    const int32_t cop = p->data.expr.cop;
    if (r.cop == Cop::Add) ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, rule);
    if (r.cop == Cop::NotAdd) ruleCheck(cop != B_ADD, "p->data.expr.cop != B_ADD", kPart, rule);
    Env e{p, rule};
    e.inPlaceKid = r.inPlaceKid;
    e.tblDest = r.tblDest;
    emit(e, r.script);
}

// The RAM operand takes the destination the consumer handed down, so a
// kid that keeps it computes straight into it.
void destinationToRamKid(pcodell_t*, int) {
    kid(1).sym = own().sym;
    kid(1).offset = own().offset;
}

}  // namespace

void registerAddBitwise() {
    for (const Row& r : kRows) bindOwnRule(2, r.rule, addBitwise);
    bindOwnRule(1, 978, destinationToRamKid);
    bindOwnRule(1, 980, destinationToRamKid);
}

}  // namespace a16

void registerTradArith16Actions() {
    a16::registerAddBitwise();
    a16::registerSub();
    a16::registerMulDiv();
}

}  // namespace sel::act
