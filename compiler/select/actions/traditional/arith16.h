// The non-extended build's 16-bit arithmetic: each family's rows are short
// instruction scripts read here into code, so a row reads like the sequence
// it emits.
//
// Steps are separated by ';'. Operands: f, f+1 (the handed-down
// destination), k0, k0+1, k1, k1+1 (the kids' locations) and the registers
// and library bytes INDF0 POSTINC0 INDF1 INDF2 PLUSW2 POSTINC2 POSTDEC2
// TABLAT WREG PRODL PRODL+1 TBLPTRL TBLPTRL+1 FSR0L AARGB1 AARGB1+1 BARGB1
// BARGB1+1 REMB1 REMB1+1. Literals: numbers, k0.off, k1.off+1 ... (a slot's
// byte offset) and c (the low byte of the node's right constant).
// Steps: k0 and k1 (that kid's code list), `op x,d` and `opc x,d` (the
// node's operator on the low and the high byte), the byte instructions,
// MOVFF a,b, BANKSEL x, CALL routine (FXM1616S ...; RT is the row's own),
// BTFBC x,bit,k[,a], ADDLO k0 and MOVHI k0 (the low byte added to W and the
// high byte loaded into W of the kid's general constant) and LOADW x.
#pragma once

#include "actions/action_support.h"

namespace sel::act::a16 {

constexpr const char* kPart = "gen18-arithmetic16";

struct Env {
    pcodell_t* p;
    int rule;
    symbol* routine = nullptr;  // CALL RT
    // The kid whose location the destination may be (-1: none): a
    // combination with W into that kid followed by the store into f becomes
    // the in-place form, destination F and no store.
    int inPlaceKid = -1;
    // The operand walked through FSR0 may also be the destination: the low
    // result byte waits in TABLAT until the second byte has been read.
    bool fsr0Dest = false;
    // The operand in program memory may also be the destination TBLPTR:
    // both result bytes wait in PRODL and PRODH.
    bool tblDest = false;
};

// Appends the script's code to the own frame's code list.
void emit(const Env& e, const char* script);

// Whether the destination is the kid's location.
bool sameAsKid(int k);

void registerAddBitwise();
void registerSub();
void registerMulDiv();

}  // namespace sel::act::a16
