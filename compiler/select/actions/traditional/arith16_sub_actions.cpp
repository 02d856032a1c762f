// The non-extended build's 16-bit subtraction, minuend (kid 0) minus
// subtrahend (kid 1), into the destination the consumer handed down: byte 0
// with SUBWF, byte 1 with SUBWFB, the borrow in the carry; MOVF, MOVLW,
// MOVFF, TBLRD and BANKSEL between them leave it alone. A kid whose value
// sits where the other kid's code could disturb it (a special location, the
// object at FSR0, the slot at offset 0, program memory) has its code last.
#include "actions/action_support.h"
#include "arith16.h"

namespace sel::act::a16 {
namespace {

// What the destination may be besides a plain location.
enum Dest : unsigned {
    Plain = 0,
    Minuend = 1,  // the minuend itself: the subtraction works in place
    Fsr0 = 2,     // FSR0, through which an operand is read
    Tblptr = 4,   // TBLPTR, through which an operand is read
};

struct Row {
    int rule;
    unsigned dest;
    const char* script;
};

constexpr Row kRows[] = {
    // Both operands in RAM.
    {1046, Plain,
     "k0; k1; BANKSEL k1; MOVF k1,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; "
     "BANKSEL k0; SUBWFB k0+1,W; BANKSEL f; MOVWF f+1"},
    {1047, Plain,
     "k0; k1; BANKSEL k1; MOVF k1,W; SUBWF k0,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; SUBWFB k0+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1048, Plain,
     "k0; k1; MOVF k1,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; MOVF k1+1,W; BANKSEL k0; SUBWFB k0+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1049, Plain,
     "k0; k1; BANKSEL f; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    // The minuend's high byte is read while its bank is still selected.
    {1050, Plain,
     "k0; k1; BANKSEL k1; MOVF k1,W; BANKSEL k0; SUBWF k0,W; MOVWF f; MOVF k0+1,W; BANKSEL k1; SUBFWB k1+1,W; "
     "MOVWF f+1"},
    {1052, Plain,
     "k0; k1; BANKSEL k0; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1053, Plain, "k0; k1; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    // A special access-RAM location on one side.
    {1054, Minuend,
     "k0; k1; BANKSEL k0; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1055, Minuend, "k0; k1; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1056, Minuend,
     "k0; k1; MOVF k1,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; MOVF k1+1,W; BANKSEL k0; SUBWFB k0+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1057, Minuend,
     "k0; k1; BANKSEL f; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1060, Plain,
     "k1; k0; BANKSEL k1; MOVF k1,W; SUBWF k0,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; SUBWFB k0+1,W; "
     "BANKSEL f; MOVWF f+1"},
    {1061, Plain,
     "k1; k0; BANKSEL f; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1063, Plain, "k1; k0; MOVF k1,W; SUBWF k0,W; MOVWF f; MOVF k1+1,W; SUBWFB k0+1,W; MOVWF f+1"},
    // A stack slot at a general offset as the subtrahend.
    {1058, Minuend,
     "k0; k1; MOVLW k1.off; MOVF PLUSW2,W; SUBWF k0,W; MOVWF f; MOVLW k1.off+1; MOVF PLUSW2,W; SUBWFB k0+1,W; "
     "MOVWF f+1"},
    {1059, Minuend,
     "k0; k1; MOVLW k1.off; MOVF PLUSW2,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; MOVLW k1.off+1; "
     "MOVF PLUSW2,W; BANKSEL k0+1; SUBWFB k0+1,W; BANKSEL f; MOVWF f+1"},
    // The object at FSR0 on one side; FSR0 ends two bytes further.
    {1064, Fsr0,
     "k0; k1; BANKSEL k0; MOVF POSTINC0,W; SUBWF k0,W; MOVWF f; MOVF POSTINC0,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1065, Fsr0, "k0; k1; MOVF POSTINC0,W; SUBWF k0,W; MOVWF f; MOVF POSTINC0,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1066, Fsr0,
     "k0; k1; MOVF POSTINC0,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; MOVF POSTINC0,W; BANKSEL k0; "
     "SUBWFB k0+1,W; BANKSEL f; MOVWF f+1"},
    {1067, Fsr0,
     "k0; k1; BANKSEL f; MOVF POSTINC0,W; SUBWF k0,W; MOVWF f; MOVF POSTINC0,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1068, Fsr0,
     "k1; k0; BANKSEL k1; MOVF k1,W; SUBWF POSTINC0,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; "
     "SUBWFB POSTINC0,W; BANKSEL f; MOVWF f+1"},
    {1069, Fsr0,
     "k1; k0; BANKSEL f; MOVF k1,W; SUBWF POSTINC0,W; MOVWF f; MOVF k1+1,W; SUBWFB POSTINC0,W; MOVWF f+1"},
    {1071, Fsr0, "k1; k0; MOVF k1,W; SUBWF POSTINC0,W; MOVWF f; MOVF k1+1,W; SUBWFB POSTINC0,W; MOVWF f+1"},
    // The slot at offset 0 on one side, walked up and back down.
    {1072, Plain,
     "k0; k1; BANKSEL k0; MOVF POSTINC2,W; SUBWF k0,W; MOVWF f; MOVF POSTDEC2,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1073, Minuend, "k0; k1; MOVF POSTINC2,W; SUBWF k0,W; MOVWF f; MOVF POSTDEC2,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1074, Minuend,
     "k0; k1; MOVF POSTINC2,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; MOVF POSTDEC2,W; BANKSEL k0; "
     "SUBWFB k0+1,W; BANKSEL f; MOVWF f+1"},
    {1075, Minuend,
     "k0; k1; BANKSEL f; MOVF POSTINC2,W; SUBWF k0,W; MOVWF f; MOVF POSTDEC2,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1076, Plain,
     "k1; k0; BANKSEL k1; MOVF k1,W; SUBWF POSTINC2,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; "
     "SUBWFB POSTDEC2,W; BANKSEL f; MOVWF f+1"},
    {1077, Plain,
     "k1; k0; BANKSEL f; MOVF k1,W; SUBWF POSTINC2,W; MOVWF f; MOVF k1+1,W; SUBWFB POSTDEC2,W; MOVWF f+1"},
    {1078, Plain,
     "k1; k0; BANKSEL k1; MOVF k1,W; SUBWF POSTINC2,W; MOVWF f; MOVF k1+1,W; SUBWFB POSTDEC2,W; MOVWF f+1"},
    {1079, Plain,
     "k1; k0; MOVF k1,W; SUBWF POSTINC2,W; MOVWF f; MOVF k1+1,W; SUBWFB POSTDEC2,W; MOVWF f+1"},
    // A value in program memory on one side; TBLPTR ends two bytes further.
    // A destination TBLPTR is written only after both reads.
    {1080, Tblptr,
     "k0; k1; BANKSEL k0; TBLRD*+; MOVF TABLAT,W; SUBWF k0,W; MOVWF f; TBLRD*+; MOVF TABLAT,W; SUBWFB k0+1,W; "
     "MOVWF f+1"},
    {1081, Tblptr,
     "k0; k1; TBLRD*+; MOVF TABLAT,W; SUBWF k0,W; MOVWF f; TBLRD*+; MOVF TABLAT,W; SUBWFB k0+1,W; MOVWF f+1"},
    {1082, Tblptr,
     "k0; k1; TBLRD*+; MOVF TABLAT,W; BANKSEL k0; SUBWF k0,W; BANKSEL f; MOVWF f; TBLRD*+; MOVF TABLAT,W; "
     "BANKSEL k0; SUBWFB k0+1,W; BANKSEL f; MOVWF f+1"},
    {1083, Tblptr,
     "k0; k1; BANKSEL f; TBLRD*+; MOVF TABLAT,W; SUBWF k0,W; MOVWF f; TBLRD*+; MOVF TABLAT,W; SUBWFB k0+1,W; "
     "MOVWF f+1"},
    {1084, Tblptr,
     "k1; k0; BANKSEL k1; MOVF k1,W; TBLRD*+; SUBWF TABLAT,W; BANKSEL f; MOVWF f; BANKSEL k1; MOVF k1+1,W; "
     "TBLRD*+; SUBWFB TABLAT,W; BANKSEL f; MOVWF f+1"},
    {1085, Tblptr,
     "k1; k0; BANKSEL f; MOVF k1,W; TBLRD*+; SUBWF TABLAT,W; MOVWF f; MOVF k1+1,W; TBLRD*+; SUBWFB TABLAT,W; "
     "MOVWF f+1"},
    {1086, Tblptr,
     "k1; k0; BANKSEL k1; MOVF k1,W; TBLRD*+; SUBWF TABLAT,W; MOVWF f; MOVF k1+1,W; TBLRD*+; SUBWFB TABLAT,W; "
     "MOVWF f+1"},
    {1087, Tblptr,
     "k1; k0; MOVF k1,W; TBLRD*+; SUBWF TABLAT,W; MOVWF f; MOVF k1+1,W; TBLRD*+; SUBWFB TABLAT,W; MOVWF f+1"},
};

const Row& rowOf(int rule) {
    for (const Row& r : kRows)
        if (r.rule == rule) return r;
    ruleFailed("rule has a row in its family's table", kPart, rule);
}

void sub(pcodell_t* p, int rule) {
    const Row& r = rowOf(rule);
    Env e{p, rule};
    e.inPlaceKid = r.dest & Minuend ? 0 : -1;
    e.fsr0Dest = r.dest & Fsr0;
    e.tblDest = r.dest & Tblptr;
    emit(e, r.script);
}

}  // namespace

void registerSub() {
    for (const Row& r : kRows) bindOwnRule(2, r.rule, sub);
}

}  // namespace sel::act::a16
