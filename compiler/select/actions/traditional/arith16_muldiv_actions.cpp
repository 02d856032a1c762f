// The non-extended build's 16-bit multiplication, division and modulus.
// The library routines take their operands in the fixed areas: one kid has
// left its value there already (aarg16 operand A, barg16 operand B; its
// code comes last so the other kid's code cannot disturb it), the rule
// copies the other one in and calls the routine; the product, quotient or
// remainder stays in the library's area. Besides: the hardware 16 x 16
// product, in-place division and modulus by a constant, and the constants
// that need no call.
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "arith16.h"

namespace sel::act::a16 {
namespace {

struct Row {
    int rule;
    const char* script;
};

// The other operand into operand B (operand A already loaded) or into
// operand A, from RAM, the slot at offset 0 or a slot at a general offset.
#define B_FROM_RAM(K) "MOVFF " K "," "BARGB1; MOVFF " K "+1,BARGB1+1"
#define B_FROM_STK0 "MOVFF POSTINC2,BARGB1; MOVFF POSTDEC2,BARGB1+1"
#define B_FROM_STK(K) "MOVLW " K ".off; MOVFF PLUSW2,BARGB1; MOVLW " K ".off+1; MOVFF PLUSW2,BARGB1+1"
#define A_FROM_RAM(K) "MOVFF " K "," "AARGB1; MOVFF " K "+1,AARGB1+1"
#define A_FROM_STK0 "MOVFF POSTINC2,AARGB1; MOVFF POSTDEC2,AARGB1+1"
#define A_FROM_STK(K) "MOVLW " K ".off; MOVFF PLUSW2,AARGB1; MOVLW " K ".off+1; MOVFF PLUSW2,AARGB1+1"
// A remainder of the signed routine takes the sign of the divisor too; it
// is negated when bit 7 of the divisor's high byte (at X) is set.
#define NEG_REM_IF(X) "BTFBC " X ",7,5; NEGF REMB1; COMF REMB1+1,F; MOVLW 0; ADDWFC REMB1+1,F"

// The library rows of signed multiplication and division; the unsigned
// rules run them with the unsigned routine (RT).
constexpr Row kLibrary[] = {
    {1093, "k1; k0; " B_FROM_RAM("k1") "; CALL RT"},
    {1094, "k1; k0; " B_FROM_STK0 "; CALL RT"},
    {1095, "k1; k0; " B_FROM_STK("k1") "; CALL RT"},
    {1096, "k0; k1; " B_FROM_RAM("k0") "; CALL RT"},
    {1097, "k0; k1; " B_FROM_STK0 "; CALL RT"},
    {1098, "k0; k1; " B_FROM_STK("k0") "; CALL RT"},
    {1099, "k1; k0; " A_FROM_RAM("k1") "; CALL RT"},
    {1100, "k1; k0; " A_FROM_STK0 "; CALL RT"},
    {1101, "k1; k0; " A_FROM_STK("k1") "; CALL RT"},
    {1102, "k0; k1; " A_FROM_RAM("k0") "; CALL RT"},
    {1103, "k0; k1; " A_FROM_STK0 "; CALL RT"},
    {1104, "k0; k1; " A_FROM_STK("k0") "; CALL RT"},
    // Division: operand A is the dividend, B the divisor.
    {1139, "k1; k0; " B_FROM_RAM("k1") "; CALL RT"},
    {1140, "k1; k0; " B_FROM_STK0 "; CALL RT"},
    {1141, "k1; k0; " B_FROM_STK("k1") "; CALL RT"},
    {1142, "k0; k1; " A_FROM_RAM("k0") "; CALL RT"},
    {1143, "k0; k1; " A_FROM_STK0 "; CALL RT"},
    {1144, "k0; k1; " A_FROM_STK("k0") "; CALL RT"},
};

// A rule of the unsigned library families: the signed row it runs, and its
// routine.
struct Alias {
    int first, last;  // the rules
    int row;          // the row of `first`
    symbol** routine;
};
const Alias kAliases[] = {
    {1093, 1104, 1093, &FXM1616Ssym}, {1122, 1133, 1093, &FXM1616Usym}, {1139, 1144, 1139, &FXD1616Ssym},
    {1154, 1159, 1139, &FXD1616Usym}, {1176, 1181, 1139, &FXD1616Usym},
};

void library(pcodell_t* p, int rule) {
    for (const Alias& a : kAliases) {
        if (rule < a.first || rule > a.last) continue;
        const int row = a.row + (rule - a.first);
        for (const Row& r : kLibrary) {
            if (r.rule != row) continue;
            Env e{p, rule};
            e.routine = *a.routine;
            emit(e, r.script);
            return;
        }
    }
    ruleFailed("rule has a row in its family's table", kPart, rule);
}

constexpr Row kOwn[] = {
    // A signed quotient copied into the destination.
    {1145, "k0; k1; " B_FROM_STK("k1") "; CALL FXD1616S; MOVFF AARGB1,f; MOVFF AARGB1+1,f+1"},
    {1146, "k0; k1; " B_FROM_STK0 "; CALL FXD1616S; MOVFF AARGB1,f; MOVFF AARGB1+1,f+1"},
    // Signed modulus: the divisor's sign tested where it lies. At offset 0
    // FSR2 stays one byte up over the call, and the test's POSTDEC2 brings
    // it back.
    {1167, "k1; k0; " B_FROM_RAM("k1") "; CALL FXD1616S; " NEG_REM_IF("k1+1")},
    {1168, "k1; k0; " B_FROM_RAM("k1") "; CALL FXD1616S; BANKSEL k1; BTFBC k1+1,7,5,1; NEGF REMB1; "
           "COMF REMB1+1,F; MOVLW 0; ADDWFC REMB1+1,F"},
    {1169, "k1; k0; MOVFF POSTINC2,BARGB1; MOVFF INDF2,BARGB1+1; CALL FXD1616S; " NEG_REM_IF("POSTDEC2")},
    {1170, "k1; k0; " B_FROM_STK("k1") "; CALL FXD1616S; MOVLW k1.off+1; " NEG_REM_IF("PLUSW2")},
    {1171, "k0; k1; " A_FROM_RAM("k0") "; MOVFF BARGB1+1,TABLAT; CALL FXD1616S; " NEG_REM_IF("TABLAT")},
    {1172, "k0; k1; " A_FROM_STK0 "; MOVFF BARGB1+1,TABLAT; CALL FXD1616S; " NEG_REM_IF("TABLAT")},
    {1173, "k0; k1; " A_FROM_STK("k0") "; MOVFF BARGB1+1,TABLAT; CALL FXD1616S; " NEG_REM_IF("TABLAT")},
    // Multiplication by -1: the stack value negated in the destination.
    {1114, "k0; MOVFF POSTINC2,f; MOVFF POSTDEC2,f+1; MOVLW 0; NEGF f; COMF f+1,F; ADDWFC f+1,F"},
    {1115, "k0; MOVLW k0.off; MOVFF PLUSW2,f; MOVLW k0.off+1; MOVFF PLUSW2,f+1; NEGF f; COMF f+1,F; MOVLW 0; "
           "ADDWFC f+1,F"},
    // A zero-extended byte times 2: the byte's bit 7 rotates into byte 1,
    // the old carry that the rotate brought into bit 0 is masked off.
    {1116, "k0; BANKSEL f; CLRF f+1; RLCF WREG,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1117, "k0; MOVLW k0.off; CLRF f+1; RLCF PLUSW2,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1118, "k0; CLRF f+1; RLCF INDF2,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1119, "k0; RLCF INDF0,W; CLRF f+1; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1120, "k0; CLRF f+1; RLCF WREG,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1136, "k0; BANKSEL f; CLRF f+1; RLCF WREG,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    {1137, "k0; CLRF f+1; RLCF WREG,W; ANDLW 0xfe; RLCF f+1,F; MOVWF f"},
    // A zero-extended byte divided by 2.
    {1149, "k0; BANKSEL f; CLRF f+1; RRCF WREG,W; ANDLW 0x7f; MOVWF f"},
    {1150, "k0; CLRF f+1; RRCF WREG,W; ANDLW 0x7f; MOVWF f"},
    {1162, "k0; BANKSEL f; CLRF f+1; RRCF WREG,W; ANDLW 0x7f; MOVWF f"},
    {1163, "k0; CLRF f+1; RRCF WREG,W; ANDLW 0x7f; MOVWF f"},
};

void own16(pcodell_t* p, int rule) {
    for (const Row& r : kOwn) {
        if (r.rule != rule) continue;
        Env e{p, rule};
        emit(e, r.script);
        return;
    }
    ruleFailed("rule has a row in its family's table", kPart, rule);
}

// A zero-extended byte times a byte constant: one MULLW, the product in
// PRODH:PRODL.
void byteProduct(pcodell_t* p, int rule) {
    ruleCheck((RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & 0xff00) == 0,
              "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & 0xff00) == 0", kPart, rule);
    emit(Env{p, rule}, "k0; MULLW c");
}

void hardwareProduct(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p);
    c.add(kid(0).ilist).add(kid(1).ilist);
    c << o18Banksel(kid(0).sym, kid(0).offset, p->line, p->file)
      << o18Mul16(o.sym, o.offset, 1, kid(0).sym, kid(0).offset, kid(1).sym, kid(1).offset, p->line, p->file);
    o.ilist = c.head();
}

// Kid 0 is computed straight into the destination.
void destinationToFirstKid(pcodell_t*, int) {
    kid(0).sym = own().sym;
    kid(0).offset = own().offset;
}

// The destination divided or reduced in place by the constant, taken as a
// signed 16-bit value.
struct InPlace {
    int rule;
    bool modulus, isSigned, banked;
};
constexpr InPlace kInPlace[] = {
    {1147, false, true, true},  {1148, false, true, false},  {1160, false, false, true},
    {1161, false, false, false}, {1174, true, true, true},   {1175, true, true, false},
    {1182, true, false, true},  {1183, true, false, false},
};

void byConstant(pcodell_t* p, int rule) {
    for (const InPlace& r : kInPlace) {
        if (r.rule != rule) continue;
        Frame& o = own();
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(kid(1).icnst)));
        Code code(p);
        code.add(kid(1).ilist).add(kid(0).ilist);
        code << (r.modulus ? o18MOD16A_Iconst(r.isSigned, o.sym, o.offset, r.banked, c, p->line, p->file)
                           : o18DIV16A_Iconst(r.isSigned, o.sym, o.offset, r.banked, c, p->line, p->file));
        o.ilist = code.head();
        return;
    }
    ruleFailed("rule has a row in its family's table", kPart, rule);
}

// The low byte of a stack value divided by 256 is the value's byte 1.
void highByte(pcodell_t* p, int rule) {
    ruleCheck(RIGHT_CHILD(LEFT_CHILD(p))->data.expr.cnst.value.value.int16 == 256,
              "RIGHT_CHILD(LEFT_CHILD(p))->data.expr.cnst.value.value.int16 == 256", kPart, rule);
    own() = kid(0);
    own().offset = kid(0).offset + 1;
}

}  // namespace

void registerMulDiv() {
    bindOwnRules(2, {{1093, 1104}, {1122, 1133}, {1139, 1144}, {1154, 1159}, {1176, 1181}}, library);
    for (const Row& r : kOwn) bindOwnRule(2, r.rule, own16);
    bindOwnRule(2, 1121, byteProduct);
    bindOwnRule(2, 1138, byteProduct);
    bindOwnRule(2, 1105, hardwareProduct);
    for (const InPlace& r : kInPlace) {
        bindOwnRule(0, r.rule, destinationToFirstKid);
        bindOwnRule(2, r.rule, byConstant);
    }
    bindOwnRule(0, 1114, destinationToFirstKid);
    bindOwnRule(0, 1115, destinationToFirstKid);
    bindOwnRule(2, 1153, highByte);
    bindOwnRule(2, 1166, highByte);
}

}  // namespace sel::act::a16
