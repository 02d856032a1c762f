// Code of the 16-bit subtraction, left operand minus right operand, into a
// RAM destination or a software-stack slot. The low bytes are subtracted
// first and their borrow (carry clear) reaches the high bytes' SUBWFB or
// SUBFWB; every instruction between the two leaves the carry alone.
#include "action_support.h"
#include "actions.h"
#include "rule_script.h"

namespace sel {
namespace act {
namespace {

// Turns a rule number into the instructions of one 16-bit subtraction by looking up a text script
// and expanding it against the rule's operands. A row of kSub16 names the order in which the kids'
// code is joined and the script that follows that code. sub16 checks the constants some rules
// depend on, joins the kids, fills a ScriptEnv with L, R and D, runs the script and stores the
// finished list in the rule's own frame. The macros hold bodies that several rows share, and a row
// puts a BANKSEL in front where an operand is banked. Rows are reached by position, so the table
// must stay gapless and in rule order.
constexpr const char* kPart = "gen18-arithmetic16";

// Shared bodies: a RAM minuend and subtrahend, a stack slot for the result.
#define RAM_RAM_TO_SLOT "MOVF R.0,W; SUBWF L.0,W; MOVWF [D.0]; MOVF R.1,W; SUBWFB L.1,W; MOVWF [D.1]"
// The subtrahend is the top two bytes of the software stack, with FSR1 at the free byte above
// them. 0xFE is -2 as a PLUSW1 offset, which reaches the low byte without moving FSR1. SUBFSR 1
// then steps down to the high byte, and POSTDEC1 reads it and steps down again, so exactly two
// bytes are popped. Neither SUBFSR nor the moves touch the carry, so the low byte's borrow is
// still there for SUBWFB.
#define RAM_MINUS_ARG_TO_SLOT \
    "MOVLW 0xFE; MOVF PLUSW1,W; SUBWF L.0,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; SUBWFB L.1,W; MOVWF [D.1]"
// The low half has its minuend in W, so it needs SUBFWB, which also takes a borrow; BSF STATUS,C
// makes that borrow zero, and without it the result could be one too small. The high half turns
// the roles round: R.1 goes into W and SUBWFB subtracts it from the argument's high byte, read and
// popped by POSTDEC1 in the same instruction.
#define ARG_MINUS_RAM_TO_SLOT                                                                                   \
    "MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB R.0,W; MOVWF [D.0]; MOVF R.1,W; SUBFSR 1; SUBWFB POSTDEC1,W; " \
    "MOVWF [D.1]"
// POSTINC0 reads the low byte and moves to the high one; POSTDEC0 reads that and moves back, so
// FSR0 ends where it started. Each of the two registers may be named only once per byte, since
// every access moves the pointer.
#define RAM_MINUS_FSR0_TO_SLOT \
    "MOVF POSTINC0,W; SUBWF L.0,W; MOVWF [D.0]; MOVF POSTDEC0,W; SUBWFB L.1,W; MOVWF [D.1]"
// The value behind FSR0 is the minuend here, so it can be the file operand of SUBWF and SUBWFB
// directly and only R passes through W.
#define FSR0_MINUS_RAM_TO_SLOT \
    "MOVF R.0,W; SUBWF POSTINC0,W; MOVWF [D.0]; MOVF R.1,W; SUBWFB POSTDEC0,W; MOVWF [D.1]"
// TBLRD*+ and TBLRD*- bring the low and the high byte into TABLAT and leave TBLPTR at its starting
// value. Table reads change neither W nor the carry, so the second one may stand between the two
// subtractions.
#define RAM_MINUS_ROM_TO_SLOT \
    "TBLRD*+; MOVF TABLAT,W; SUBWF L.0,W; MOVWF [D.0]; TBLRD*-; MOVF TABLAT,W; SUBWFB L.1,W; MOVWF [D.1]"
// W is loaded with R's byte before the table read, which is possible because TBLRD only fills
// TABLAT; the subtraction then takes TABLAT as its minuend.
#define ROM_MINUS_RAM_TO_SLOT \
    "MOVF R.0,W; TBLRD*+; SUBWF TABLAT,W; MOVWF [D.0]; MOVF R.1,W; TBLRD*-; SUBWFB TABLAT,W; MOVWF [D.1]"
// For L = 0x0200 and R = 0x0001 the low half gives 0x00 - 0x01 = 0xFF with a borrow, and the high
// half 0x02 - 0x00 - 1 = 0x01, together 0x01FF.
#define RAM_MINUS_CONST_TO_SLOT "MOVLW lo(R); SUBWF L.0,W; MOVWF [D.0]; MOVLW hi(R); SUBWFB L.1,W; MOVWF [D.1]"
// SUBLW computes literal minus W but takes no borrow, so it serves the low byte alone. For the
// high byte the literal goes into W and SUBFWB subtracts R.1 and the borrow: 0x0300 - 0x0001 gives
// 0xFF with a borrow, then 0x03 - 0x00 - 1 = 0x02.
#define CONST_MINUS_RAM_TO_SLOT "MOVF R.0,W; SUBLW lo(L); MOVWF [D.0]; MOVLW hi(L); SUBFWB R.1,W; MOVWF [D.1]"
// On this core DECF sets the carry as a subtraction of 1 would, clearing it only when 0x00 wraps
// to 0xFF. The high byte then loses 0 plus that borrow: 0x1200 becomes 0xFF, then 0x12 - 0 - 1 =
// 0x11. The constant itself never appears in the code, so the body is right only when it is 1.
#define RAM_MINUS_ONE_TO_SLOT "DECF L.0,W; MOVWF [D.0]; MOVLW 0; SUBWFB L.1,W; MOVWF [D.1]"
// The subtrahend is a single byte already in W, taken as unsigned because the high half subtracts
// 0. W must arrive untouched, so a row may put BANKSEL in front of this body but nothing that
// loads W.
#define RAM_MINUS_W_TO_SLOT "SUBWF L.0,W; MOVWF [D.0]; MOVLW 0; SUBWFB L.1,W; MOVWF [D.1]"
// The byte in W is the minuend, extended with a zero high byte. The carry is set first because
// SUBFWB would otherwise take a stale borrow. With W = 5 and R = 7 the low half gives 0xFE with a
// borrow and the high half 0 - 0 - 1 = 0xFF, which is -2.
#define W_MINUS_RAM_TO_SLOT "BSF STATUS,C; SUBFWB R.0,W; MOVWF [D.0]; MOVLW 0; SUBFWB R.1,W; MOVWF [D.1]"
// The subtrahend has nine bits, eight in W and the top one in the carry. CLRF keeps the carry and
// RLCF moves it into bit 0 of D.1; both must come before SUBWF, which overwrites the carry. For L
// = 0x0200 minus 0x110, the low half is 0x00 - 0x10 = 0xF0 with a borrow and the high half 0x02 -
// 0x01 - 1 = 0. D.1 is written before L is read, so D must not share bytes with L.
#define RAM_MINUS_WC_TO_SLOT "CLRF [D.1]; RLCF [D.1],F; SUBWF L.0,W; MOVWF [D.0]; MOVF L.1,W; SUBFWB [D.1],F"
// Here the nine-bit value is the minuend. RLCF saves its top bit in D.1 but shifts a 0 into the
// carry, which SUBFWB would count as a borrow, hence the BSF after it. For 0x105 - 0x0006 the low
// half is 0x05 - 0x06 = 0xFF with a borrow, and the high half 0x01 - 0x00 - 1 = 0, giving 0x00FF.
#define WC_MINUS_RAM_TO_SLOT \
    "CLRF [D.1]; RLCF [D.1],F; BSF STATUS,C; SUBFWB R.0,W; MOVWF [D.0]; MOVF R.1,W; SUBWFB [D.1],F"
// The same with the stack on one side and a RAM destination.
#define SLOT_SLOT_TO_RAM "MOVF [R.0],W; SUBWF [L.0],W; MOVWF D.0; MOVF [R.1],W; SUBWFB [L.1],W; MOVWF D.1"
// The minuend is the file operand of SUBWF and SUBWFB, so the slot is subtracted from without
// being loaded into W first.
#define SLOT_MINUS_RAM_TO_RAM "MOVF R.0,W; SUBWF [L.0],W; MOVWF D.0; MOVF R.1,W; SUBWFB [L.1],W; MOVWF D.1"
// D.0 is stored before the high bytes are read. D may therefore be L itself, but D.0 must not fall
// on L.1 or R.1.
#define RAM_MINUS_SLOT_TO_RAM "MOVF [R.0],W; SUBWF L.0,W; MOVWF D.0; MOVF [R.1],W; SUBWFB L.1,W; MOVWF D.1"
// There is no BANKSEL inside, so one prefix can select just one bank for all six instructions.
// Where operands may lie in different banks, as in 1014 or 1018, the row spells the sequence out
// with its own switches. BANKSEL does not change W or the carry, so it may stand anywhere in such
// a sequence.
#define RAM_RAM_TO_RAM "MOVF R.0,W; SUBWF L.0,W; MOVWF D.0; MOVF R.1,W; SUBWFB L.1,W; MOVWF D.1"
// For a D that is the same variable as L: the F destination writes each difference straight back,
// which saves both MOVWF instructions. R is only read, and each of its bytes is loaded before the
// L byte of the same half changes, so even L minus L comes out as 0.
#define RAM_RAM_IN_PLACE "MOVF R.0,W; SUBWF L.0,F; MOVF R.1,W; SUBWFB L.1,F"
// The in-place form with a stack slot as subtrahend, used in the @L branch of rows whose @!L
// branch stores into a separate D.
#define RAM_MINUS_SLOT_IN_PLACE "MOVF [R.0],W; SUBWF L.0,F; MOVF [R.1],W; SUBWFB L.1,F"

// The letters name the kids in the order their code is joined. An operand that waits in W, FSR0 or
// TBLPTR belongs to the kid named last, since the other kid's code could overwrite it: 1104 has
// the byte in W on the right and uses LR, 1105 has it on the left and uses RL. Rows with L alone
// are the ones that subtract the constant 1 and refer to no R.
constexpr Join LR = Join::LR, RL = Join::RL, L = Join::L;

// Row i belongs to rule 1014 + i. In a script, .0 and .1 are the low and high byte, square
// brackets mark a stack slot, and the parts divided by a bar are alternatives, @L for a D that is
// L and @!L for one that is not. Results go to RAM in 1014 to 1053 and from 1130 on, and to a slot
// in 1054 to 1129; sub16 repeats that range by number. Only 1032 to 1047 leave FSR0 or TBLPTR two
// higher; other rows that read through these pointers step back. Rows that read the argument below
// FSR1 must pop exactly two bytes.
constexpr ScriptRow kSub16[] = {
    // Into RAM: operands in RAM, special locations and stack slots.
    {1014, LR, "BANKSEL R; MOVF R.0,W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; "
               "BANKSEL L; SUBWFB L.1,W; BANKSEL D; MOVWF D.1"},
    {1015, LR, "BANKSEL R; MOVF R.0,W; SUBWF L.0,W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; SUBWFB L.1,W; "
               "BANKSEL D; MOVWF D.1"},
    {1016, LR, "MOVF R.0,W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; MOVF R.1,W; BANKSEL L; SUBWFB L.1,W; "
               "BANKSEL D; MOVWF D.1"},
    {1017, LR, "BANKSEL D; " RAM_RAM_TO_RAM},
    // Both banked into access: L's bank serves both of L's bytes.
    {1018, LR, "BANKSEL R; MOVF R.0,W; BANKSEL L; SUBWF L.0,W; MOVWF D.0; MOVF L.1,W; BANKSEL R; SUBFWB R.1,W; "
               "MOVWF D.1"},
    {1019, LR, "BANKSEL R; " RAM_RAM_TO_RAM},
    {1020, LR, "BANKSEL L; " RAM_RAM_TO_RAM},
    {1021, LR, RAM_RAM_TO_RAM},
    {1022, LR, "@!L: BANKSEL L; " RAM_RAM_TO_RAM " | @L: BANKSEL L; " RAM_RAM_IN_PLACE},
    {1023, LR, "@!L: " RAM_RAM_TO_RAM " | @L: " RAM_RAM_IN_PLACE},
    {1024, LR, "@!L: MOVF R.0,W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; MOVF R.1,W; BANKSEL L; "
               "SUBWFB L.1,W; BANKSEL D; MOVWF D.1 | "
               "@L: MOVF R.0,W; BANKSEL L; SUBWF L.0,F; MOVF R.1,W; BANKSEL L; SUBWFB L.1,F"},
    {1025, LR, "@!L: BANKSEL D; " RAM_RAM_TO_RAM " | @L: BANKSEL D; " RAM_RAM_IN_PLACE},
    {1026, LR, "@!L: " RAM_MINUS_SLOT_TO_RAM " | @L: " RAM_MINUS_SLOT_IN_PLACE},
    {1027, LR, "@!L: MOVF [R.0],W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; MOVF [R.1],W; BANKSEL L.1; "
               "SUBWFB L.1,W; BANKSEL D; MOVWF D.1 | "
               "@L: MOVF [R.0],W; BANKSEL L; SUBWF L.0,F; MOVF [R.1],W; SUBWFB L.1,F"},
    {1028, RL, "BANKSEL R; MOVF R.0,W; SUBWF L.0,W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; SUBWFB L.1,W; "
               "BANKSEL D; MOVWF D.1"},
    {1029, RL, "BANKSEL D; " RAM_RAM_TO_RAM},
    {1030, RL, "BANKSEL R; " RAM_RAM_TO_RAM},
    {1031, RL, RAM_RAM_TO_RAM},
    // Into RAM: an operand read through FSR0, which ends two higher.
    {1032, LR, "BANKSEL L; MOVF POSTINC0,W; SUBWF L.0,W; MOVWF D.0; MOVF POSTINC0,W; SUBWFB L.1,W; MOVWF D.1"},
    {1033, LR, "MOVF POSTINC0,W; SUBWF L.0,W; MOVWF D.0; MOVF POSTINC0,W; SUBWFB L.1,W; MOVWF D.1"},
    {1034, LR, "MOVF POSTINC0,W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; MOVF POSTINC0,W; BANKSEL L; "
               "SUBWFB L.1,W; BANKSEL D; MOVWF D.1"},
    {1035, LR, "BANKSEL D; MOVF POSTINC0,W; SUBWF L.0,W; MOVWF D.0; MOVF POSTINC0,W; SUBWFB L.1,W; MOVWF D.1"},
    {1036, RL, "BANKSEL R; MOVF R.0,W; SUBWF POSTINC0,W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; "
               "SUBWFB POSTINC0,W; BANKSEL D; MOVWF D.1"},
    {1037, RL, "BANKSEL D; MOVF R.0,W; SUBWF POSTINC0,W; MOVWF D.0; MOVF R.1,W; SUBWFB POSTINC0,W; MOVWF D.1"},
    {1038, RL, "BANKSEL R; MOVF R.0,W; SUBWF POSTINC0,W; MOVWF D.0; MOVF R.1,W; SUBWFB POSTINC0,W; MOVWF D.1"},
    {1039, RL, "MOVF R.0,W; SUBWF POSTINC0,W; MOVWF D.0; MOVF R.1,W; SUBWFB POSTINC0,W; MOVWF D.1"},
    // Into RAM: an operand in program memory, TBLPTR ends two higher.
    {1040, LR, "BANKSEL L; TBLRD*+; MOVF TABLAT,W; SUBWF L.0,W; MOVWF D.0; TBLRD*+; MOVF TABLAT,W; SUBWFB L.1,W; "
               "MOVWF D.1"},
    {1041, LR, "TBLRD*+; MOVF TABLAT,W; SUBWF L.0,W; MOVWF D.0; TBLRD*+; MOVF TABLAT,W; SUBWFB L.1,W; MOVWF D.1"},
    {1042, LR, "TBLRD*+; MOVF TABLAT,W; BANKSEL L; SUBWF L.0,W; BANKSEL D; MOVWF D.0; TBLRD*+; MOVF TABLAT,W; "
               "BANKSEL L; SUBWFB L.1,W; BANKSEL D; MOVWF D.1"},
    {1043, LR, "BANKSEL D; TBLRD*+; MOVF TABLAT,W; SUBWF L.0,W; MOVWF D.0; TBLRD*+; MOVF TABLAT,W; SUBWFB L.1,W; "
               "MOVWF D.1"},
    {1044, RL, "BANKSEL R; MOVF R.0,W; TBLRD*+; SUBWF TABLAT,W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; "
               "TBLRD*+; SUBWFB TABLAT,W; BANKSEL D; MOVWF D.1"},
    {1045, RL, "BANKSEL D; MOVF R.0,W; TBLRD*+; SUBWF TABLAT,W; MOVWF D.0; MOVF R.1,W; TBLRD*+; SUBWFB TABLAT,W; "
               "MOVWF D.1"},
    {1046, RL, "BANKSEL R; MOVF R.0,W; TBLRD*+; SUBWF TABLAT,W; MOVWF D.0; MOVF R.1,W; TBLRD*+; SUBWFB TABLAT,W; "
               "MOVWF D.1"},
    {1047, RL, "MOVF R.0,W; TBLRD*+; SUBWF TABLAT,W; MOVWF D.0; MOVF R.1,W; TBLRD*+; SUBWFB TABLAT,W; MOVWF D.1"},
    // Into RAM: a kid already computed into D, and a constant.
    {1048, RL, "MOVLW lo(R); SUBWF D.0,F; MOVLW hi(R); SUBWFB D.1,F"},
    {1049, L, "DECF D.0,F; MOVLW 0; SUBWFB D.1,F"},
    {1050, L, "BANKSEL D; DECF D.0,F; MOVLW 0; SUBWFB D.1,F"},
    {1051, RL, "BANKSEL D; MOVLW lo(R); SUBWF D.0,F; MOVLW hi(R); SUBWFB D.1,F"},
    {1052, RL, "MOVLW lo(L); BSF STATUS,C; SUBFWB D.0,F; MOVLW hi(L); SUBFWB D.1,F"},
    {1053, RL, "BANKSEL D; MOVLW lo(L); BSF STATUS,C; SUBFWB D.0,F; MOVLW hi(L); SUBFWB D.1,F"},

    // Into a stack slot: a stack variable on one side or both.
    {1054, LR, "@!L: MOVF [R.0],W; SUBWF [L.0],W; MOVWF [D.0]; MOVF [R.1],W; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVF [R.0],W; SUBWF [L.0],F; MOVF [R.1],W; SUBWFB [L.1],F"},
    {1055, LR, "@!L: MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [L.0],W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; "
               "SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [L.0],F; SUBFSR 1; MOVF POSTDEC1,W; SUBWFB [L.1],F"},
    {1056, LR, "MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB [R.0],W; MOVWF [D.0]; MOVF [R.1],W; SUBFSR 1; "
               "SUBWFB POSTDEC1,W; MOVWF [D.1]"},
    {1057, LR, "@!L: MOVF R.0,W; SUBWF [L.0],W; MOVWF [D.0]; MOVF R.1,W; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVF R.0,W; SUBWF [L.0],F; MOVF R.1,W; SUBWFB [L.1],F"},
    {1058, RL, "MOVF [R.0],W; SUBWF L.0,W; MOVWF [D.0]; MOVF [R.1],W; SUBWFB L.1,W; MOVWF [D.1]"},
    {1059, LR, "@!L: MOVF POSTINC0,W; SUBWF [L.0],W; MOVWF [D.0]; MOVF POSTDEC0,W; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVF POSTINC0,W; SUBWF [L.0],F; MOVF POSTDEC0,W; SUBWFB [L.1],F"},
    {1060, RL, "MOVF [R.0],W; SUBWF POSTINC0,W; MOVWF [D.0]; MOVF [R.1],W; SUBWFB POSTDEC0,W; MOVWF [D.1]"},
    {1061, LR, "@!L: TBLRD*+; MOVF TABLAT,W; SUBWF [L.0],W; MOVWF [D.0]; TBLRD*-; MOVF TABLAT,W; SUBWFB [L.1],W; "
               "MOVWF [D.1] | "
               "@L: TBLRD*+; MOVF TABLAT,W; SUBWF [L.0],F; TBLRD*-; MOVF TABLAT,W; SUBWFB [L.1],F"},
    {1062, RL, "MOVF [R.0],W; TBLRD*+; SUBWF TABLAT,W; MOVWF [D.0]; MOVF [R.1],W; TBLRD*-; SUBWFB TABLAT,W; "
               "MOVWF [D.1]"},
    {1063, LR, "@!L: MOVF R.0,W; SUBWF [L.0],W; MOVWF [D.0]; MOVF R.1,W; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVF R.0,W; SUBWF [L.0],F; MOVF R.1,W; SUBWFB [L.1],F"},
    {1064, LR, "MOVF [R.0],W; SUBWF L.0,W; MOVWF [D.0]; MOVF [R.1],W; SUBWFB L.1,W; MOVWF [D.1]"},
    {1065, LR, "@!L: BANKSEL R; MOVF R.0,W; SUBWF [L.0],W; MOVWF [D.0]; MOVF R.1,W; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: BANKSEL R; MOVF R.0,W; SUBWF [L.0],F; MOVF R.1,W; SUBWFB [L.1],F"},
    {1066, LR, "BANKSEL L; MOVF [R.0],W; SUBWF L.0,W; MOVWF [D.0]; MOVF [R.1],W; SUBWFB L.1,W; MOVWF [D.1]"},
    {1067, LR, "@!L: MOVLW lo(R); SUBWF [L.0],W; MOVWF [D.0]; MOVLW hi(R); SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: MOVLW lo(R); SUBWF [L.0],F; MOVLW hi(R); SUBWFB [L.1],F"},
    {1068, LR, "MOVF [R.0],W; SUBLW lo(L); MOVWF [D.0]; MOVLW hi(L); SUBFWB [R.1],W; MOVWF [D.1]"},
    {1069, L, "@!L: DECF [L.0],W; MOVWF [D.0]; MOVLW 0; SUBWFB [L.1],W; MOVWF [D.1] | "
              "@L: DECF [L.0],F; MOVLW 0; SUBWFB [L.1],F"},
    {1070, LR, "@!L: SUBWF [L.0],W; MOVWF [D.0]; MOVLW 0; SUBWFB [L.1],W; MOVWF [D.1] | "
               "@L: SUBWF [L.0],F; MOVLW 0; SUBWFB [L.1],F"},
    {1071, RL, "BSF STATUS,C; SUBFWB [R.0],W; MOVWF [D.0]; MOVLW 0; SUBFWB [R.1],W; MOVWF [D.1]"},
    // In place the carry waits in the free byte at FSR1.
    {1072, LR, "@!L: CLRF [D.1]; RLCF [D.1],F; SUBWF [L.0],W; MOVWF [D.0]; MOVF [L.1],W; SUBFWB [D.1],F | "
               "@L: CLRF INDF1; RLCF INDF1,F; SUBWF [L.0],F; MOVF INDF1,W; SUBWFB [L.1],F"},
    {1073, RL, "@!R: CLRF [D.1]; RLCF [D.1],F; BSF STATUS,C; SUBFWB [R.0],W; MOVWF [D.0]; MOVF [R.1],W; "
               "SUBWFB [D.1],F | "
               "@R: CLRF INDF1; RLCF INDF1,F; BSF STATUS,C; SUBFWB [R.0],F; MOVF INDF1,W; SUBFWB [R.1],F"},
    // Into a stack slot: a variable in access or banked RAM.
    {1074, LR, RAM_RAM_TO_SLOT},
    {1075, LR, RAM_MINUS_ARG_TO_SLOT},
    {1076, LR, ARG_MINUS_RAM_TO_SLOT},
    {1077, LR, RAM_RAM_TO_SLOT},
    {1078, RL, RAM_RAM_TO_SLOT},
    {1079, LR, RAM_MINUS_FSR0_TO_SLOT},
    {1080, RL, FSR0_MINUS_RAM_TO_SLOT},
    {1081, LR, RAM_MINUS_ROM_TO_SLOT},
    {1082, RL, ROM_MINUS_RAM_TO_SLOT},
    {1083, LR, "BANKSEL R; " RAM_RAM_TO_SLOT},
    {1084, LR, "BANKSEL L; " RAM_RAM_TO_SLOT},
    {1085, LR, RAM_MINUS_CONST_TO_SLOT},
    {1086, LR, CONST_MINUS_RAM_TO_SLOT},
    {1087, L, RAM_MINUS_ONE_TO_SLOT},
    {1088, LR, RAM_MINUS_W_TO_SLOT},
    {1089, RL, W_MINUS_RAM_TO_SLOT},
    {1090, LR, RAM_MINUS_WC_TO_SLOT},
    {1091, RL, WC_MINUS_RAM_TO_SLOT},
    {1092, LR, "BANKSEL R; MOVF R.0,W; BANKSEL L; SUBWF L.0,W; MOVWF [D.0]; MOVF L.1,W; BANKSEL R.1; "
               "SUBFWB R.1,W; MOVWF [D.1]"},
    {1093, LR, "BANKSEL L; " RAM_MINUS_ARG_TO_SLOT},
    {1094, LR, "BANKSEL R; " ARG_MINUS_RAM_TO_SLOT},
    {1095, LR, "BANKSEL L; " RAM_RAM_TO_SLOT},
    {1096, RL, "BANKSEL R; " RAM_RAM_TO_SLOT},
    {1097, LR, "BANKSEL L; " RAM_MINUS_FSR0_TO_SLOT},
    {1098, RL, "BANKSEL R; " FSR0_MINUS_RAM_TO_SLOT},
    {1099, LR, "BANKSEL L; " RAM_MINUS_ROM_TO_SLOT},
    {1100, RL, "BANKSEL R; " ROM_MINUS_RAM_TO_SLOT},
    {1101, LR, "BANKSEL L; " RAM_MINUS_CONST_TO_SLOT},
    {1102, LR, "BANKSEL R; " CONST_MINUS_RAM_TO_SLOT},
    {1103, L, "BANKSEL L; " RAM_MINUS_ONE_TO_SLOT},
    {1104, LR, "BANKSEL L; " RAM_MINUS_W_TO_SLOT},
    {1105, RL, "BANKSEL R; " W_MINUS_RAM_TO_SLOT},
    {1106, LR, "BANKSEL L; " RAM_MINUS_WC_TO_SLOT},
    {1107, RL, "BANKSEL R; " WC_MINUS_RAM_TO_SLOT},
    // Into a stack slot: a library argument on top of the software stack,
    // popped by the rule.
    {1108, RL, ARG_MINUS_RAM_TO_SLOT},
    {1109, RL, RAM_MINUS_ARG_TO_SLOT},
    {1110, LR, "MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB POSTINC0,W; MOVWF [D.0]; MOVF POSTDEC0,W; "
               "SUBFSR 1; SUBWFB POSTDEC1,W; MOVWF [D.1]"},
    {1111, RL, "MOVLW 0xFE; MOVF PLUSW1,W; SUBWF POSTINC0,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; "
               "SUBWFB POSTDEC0,W; MOVWF [D.1]"},
    {1112, LR, "MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; TBLRD*+; SUBFWB TABLAT,W; MOVWF [D.0]; TBLRD*-; "
               "MOVF TABLAT,W; SUBFSR 1; SUBWFB POSTDEC1,W; MOVWF [D.1]"},
    {1113, RL, "MOVLW 0xFE; MOVF PLUSW1,W; TBLRD*+; SUBWF TABLAT,W; MOVWF [D.0]; SUBFSR 1; MOVF POSTDEC1,W; "
               "TBLRD*-; SUBWFB TABLAT,W; MOVWF [D.1]"},
    // High byte first; the low byte's borrow then decrements it.
    {1114, RL, "MOVLW hi(R); SUBFSR 1; SUBWF POSTDEC1,W; MOVWF [D.1]; MOVLW lo(R); SUBWF INDF1,W; MOVWF [D.0]; "
               "BTFBS STATUS,C,+2; DECF [D.1],F"},
    {1115, LR, "MOVLW 0xFE; MOVF PLUSW1,W; SUBLW lo(L); MOVWF [D.0]; MOVLW hi(L); SUBFSR 1; SUBFWB POSTDEC1,W; "
               "MOVWF [D.1]"},
    {1116, L, "MOVLW 0xFE; DECF PLUSW1,W; MOVWF [D.0]; MOVLW 0; SUBFSR 1; SUBWFB POSTDEC1,W; MOVWF [D.1]"},
    {1117, LR, "MOVWF [D.0]; CLRF [D.1]; MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB [D.0],F; SUBFSR 1; "
               "MOVF POSTDEC1,W; SUBFWB [D.1],F"},
    {1118, RL, "MOVWF [D.0]; CLRF [D.1]; MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [D.0],F; SUBFSR 1; MOVF POSTDEC1,W; "
               "SUBWFB [D.1],F"},
    {1119, LR, "MOVWF [D.0]; CLRF [D.1]; RLCF [D.1],F; MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB [D.0],F; "
               "SUBFSR 1; MOVF POSTDEC1,W; SUBFWB [D.1],F"},
    {1120, RL, "MOVWF [D.0]; CLRF [D.1]; RLCF [D.1],F; MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [D.0],F; SUBFSR 1; "
               "MOVF POSTDEC1,W; SUBWFB [D.1],F"},
    // Into a stack slot: special locations, program memory and FSR0 with
    // constants; the pointers end where they started.
    {1121, RL, RAM_MINUS_CONST_TO_SLOT},
    {1122, LR, CONST_MINUS_RAM_TO_SLOT},
    {1123, L, RAM_MINUS_ONE_TO_SLOT},
    {1124, RL, "MOVLW lo(R); TBLRD*+; SUBWF TABLAT,W; MOVWF [D.0]; MOVLW hi(R); TBLRD*-; SUBWFB TABLAT,W; "
               "MOVWF [D.1]"},
    {1125, LR, "TBLRD*+; MOVF TABLAT,W; SUBLW lo(L); MOVWF [D.0]; MOVLW hi(L); TBLRD*-; SUBFWB TABLAT,W; "
               "MOVWF [D.1]"},
    {1126, L, "TBLRD*+; DECF TABLAT,W; MOVWF [D.0]; MOVLW 0; TBLRD*-; SUBWFB TABLAT,W; MOVWF [D.1]"},
    {1127, RL, "MOVLW lo(R); SUBWF POSTINC0,W; MOVWF [D.0]; MOVLW hi(R); SUBWFB POSTDEC0,W; MOVWF [D.1]"},
    {1128, LR, "MOVF POSTINC0,W; SUBLW lo(L); MOVWF [D.0]; MOVLW hi(L); SUBFWB POSTDEC0,W; MOVWF [D.1]"},
    {1129, L, "DECF POSTINC0,W; MOVWF [D.0]; MOVLW 0; SUBWFB POSTDEC0,W; MOVWF [D.1]"},

    // Into RAM: a stack variable on one side, D in access RAM.
    {1130, LR, SLOT_SLOT_TO_RAM},
    {1131, LR, "MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [L.0],W; MOVWF D.0; SUBFSR 1; MOVF POSTDEC1,W; SUBWFB [L.1],W; "
               "MOVWF D.1"},
    {1132, LR, "MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVF [R.1],W; SUBFSR 1; "
               "SUBWFB POSTDEC1,W; MOVWF D.1"},
    {1133, LR, SLOT_MINUS_RAM_TO_RAM},
    {1134, RL, RAM_MINUS_SLOT_TO_RAM},
    {1135, LR, "MOVF POSTINC0,W; SUBWF [L.0],W; MOVWF D.0; MOVF POSTDEC0,W; SUBWFB [L.1],W; MOVWF D.1"},
    {1136, RL, "MOVF [R.0],W; SUBWF POSTINC0,W; MOVWF D.0; MOVF [R.1],W; SUBWFB POSTDEC0,W; MOVWF D.1"},
    {1137, LR, "TBLRD*+; MOVF TABLAT,W; SUBWF [L.0],W; MOVWF D.0; TBLRD*-; MOVF TABLAT,W; SUBWFB [L.1],W; "
               "MOVWF D.1"},
    {1138, RL, "MOVF [R.0],W; TBLRD*+; SUBWF TABLAT,W; MOVWF D.0; MOVF [R.1],W; TBLRD*-; SUBWFB TABLAT,W; "
               "MOVWF D.1"},
    {1139, LR, SLOT_MINUS_RAM_TO_RAM},
    {1140, LR, "@!L: " RAM_MINUS_SLOT_TO_RAM " | @L: " RAM_MINUS_SLOT_IN_PLACE},
    {1141, LR, "BANKSEL R; " SLOT_MINUS_RAM_TO_RAM},
    {1142, LR, "BANKSEL L; " RAM_MINUS_SLOT_TO_RAM},
    {1143, LR, "MOVLW lo(R); SUBWF [L.0],W; MOVWF D.0; MOVLW hi(R); SUBWFB [L.1],W; MOVWF D.1"},
    {1144, LR, "MOVF [R.0],W; SUBLW lo(L); MOVWF D.0; MOVLW hi(L); SUBFWB [R.1],W; MOVWF D.1"},
    {1145, L, "DECF [L.0],W; MOVWF D.0; MOVLW 0; SUBWFB [L.1],W; MOVWF D.1"},
    {1146, LR, "SUBWF [L.0],W; MOVWF D.0; MOVLW 0; SUBWFB [L.1],W; MOVWF D.1"},
    {1147, RL, "BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVLW 0; SUBFWB [R.1],W; MOVWF D.1"},
    {1148, LR, "CLRF D.1; RLCF D.1,F; SUBWF [L.0],W; MOVWF D.0; MOVF [L.1],W; SUBFWB D.1,F"},
    {1149, RL, "CLRF D.1; RLCF D.1,F; BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVF [R.1],W; SUBWFB D.1,F"},
    // Into RAM: a stack variable on one side, D in banked RAM.
    {1150, LR, "BANKSEL D; " SLOT_SLOT_TO_RAM},
    {1151, LR, "BANKSEL D; MOVLW 0xFE; MOVF PLUSW1,W; SUBWF [L.0],W; MOVWF D.0; SUBFSR 1; MOVF POSTDEC1,W; "
               "SUBWFB [L.1],W; MOVWF D.1"},
    {1152, LR, "BANKSEL D; MOVLW 0xFE; MOVF PLUSW1,W; BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVF [R.1],W; "
               "SUBFSR 1; SUBWFB POSTDEC1,W; MOVWF D.1"},
    {1153, LR, "BANKSEL D; " SLOT_MINUS_RAM_TO_RAM},
    {1154, RL, "BANKSEL D; " RAM_MINUS_SLOT_TO_RAM},
    {1155, LR, "BANKSEL D; MOVF POSTINC0,W; SUBWF [L.0],W; MOVWF D.0; MOVF POSTDEC0,W; SUBWFB [L.1],W; MOVWF D.1"},
    {1156, RL, "BANKSEL D; MOVF [R.0],W; SUBWF POSTINC0,W; MOVWF D.0; MOVF [R.1],W; SUBWFB POSTDEC0,W; MOVWF D.1"},
    {1157, LR, "BANKSEL D; TBLRD*+; MOVF TABLAT,W; SUBWF [L.0],W; MOVWF D.0; TBLRD*-; MOVF TABLAT,W; "
               "SUBWFB [L.1],W; MOVWF D.1"},
    {1158, RL, "BANKSEL D; MOVF [R.0],W; TBLRD*+; SUBWF TABLAT,W; MOVWF D.0; MOVF [R.1],W; TBLRD*-; "
               "SUBWFB TABLAT,W; MOVWF D.1"},
    {1159, LR, "BANKSEL D; " SLOT_MINUS_RAM_TO_RAM},
    {1160, LR, "BANKSEL D; " RAM_MINUS_SLOT_TO_RAM},
    {1161, LR, "BANKSEL R; MOVF R.0,W; SUBWF [L.0],W; BANKSEL D; MOVWF D.0; BANKSEL R; MOVF R.1,W; SUBWFB [L.1],W; "
               "BANKSEL D; MOVWF D.1"},
    {1162, LR, "@!L: BANKSEL L; MOVF [R.0],W; SUBWF L.0,W; BANKSEL D; MOVWF D.0; BANKSEL L; MOVF [R.1],W; "
               "SUBWFB L.1,W; BANKSEL D; MOVWF D.1 | "
               "@L: BANKSEL L; " RAM_MINUS_SLOT_IN_PLACE},
    {1163, LR, "BANKSEL D; MOVLW lo(R); SUBWF [L.0],W; MOVWF D.0; MOVLW hi(R); SUBWFB [L.1],W; MOVWF D.1"},
    {1164, LR, "BANKSEL D; MOVF [R.0],W; SUBLW lo(L); MOVWF D.0; MOVLW hi(L); SUBFWB [R.1],W; MOVWF D.1"},
    {1165, L, "BANKSEL D; DECF [L.0],W; MOVWF D.0; MOVLW 0; SUBWFB [L.1],W; MOVWF D.1"},
    {1166, LR, "BANKSEL D; SUBWF [L.0],W; MOVWF D.0; MOVLW 0; SUBWFB [L.1],W; MOVWF D.1"},
    {1167, RL, "BANKSEL D; BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVLW 0; SUBFWB [R.1],W; MOVWF D.1"},
    {1168, LR, "BANKSEL D; CLRF D.1; RLCF D.1,F; SUBWF [L.0],W; MOVWF D.0; MOVF [L.1],W; SUBFWB D.1,F"},
    {1169, RL, "BANKSEL D; CLRF D.1; RLCF D.1,F; BSF STATUS,C; SUBFWB [R.0],W; MOVWF D.0; MOVF [R.1],W; "
               "SUBWFB D.1,F"},
};
// The expected count is 156 rows. This catches a row added or dropped, but not two rows that have
// changed places or a rule number typed twice.
static_assert(sizeof kSub16 / sizeof kSub16[0] == 1169 - 1014 + 1);
// Compares each row's rule number with its position at compile time, because sub16 never looks at
// the number itself: index 40, for example, has to be rule 1054.
constexpr bool rowsInOrder() {
    // The bound is inclusive, so i ends at 155, the last row; the size assertion above it
    // guarantees that this row exists.
    for (int i = 0; i <= 1169 - 1014; ++i)
        if (kSub16[i].rule != 1014 + i) return false;
    return true;
}
// Without this, a misplaced row would compile and silently give a rule the code of its neighbour.
static_assert(rowsInOrder());

// True for the rules whose scripts use DECF in place of a literal. They are exactly the rows
// joined with L alone, so a new row of that kind has to be listed here as well, or its constant
// would go unchecked.
bool subtractsOne(int rule) {
    switch (rule) {
        case 1049: case 1050: case 1069: case 1087: case 1103: case 1116: case 1123: case 1126: case 1129:
        case 1145: case 1165:
            return true;
        default: return false;
    }
}

// The rules that check their general constant before anything else; the
// others leave a float constant to the literal builders.
int checkedConstantKid(int rule) {
    // In these rules the constant is the subtrahend, written lo(R) and hi(R) in the script, so kid
    // 1 is the one to check.
    switch (rule) {
        case 1067: case 1085: case 1101: case 1114: case 1121: case 1124: case 1127: case 1143: case 1163:
            return 1;
        // Here the constant is the minuend and appears as lo(L) and hi(L).
        case 1068: case 1086: case 1102: case 1115: case 1122: case 1125: case 1128: case 1144: case 1164:
            return 0;
        // Means no check. Besides the rules without a general constant, 1048 and 1051 to 1053 end
        // up here, although their scripts use lo() and hi() too.
        default: return -1;
    }
}

// Handles every rule from 1014 to 1169; what differs between them lies in the table row and in the
// few tests by number below. The rule must be in that range, as the index is not tested.
void sub16(pcodell_t* p, int rule) {
    const ScriptRow& row = kSub16[rule - 1014];
    // The script decrements whatever the constant is, so a value other than 1 would give a wrong
    // difference without any other sign. The test reads the right child of the node because env.r
    // stays empty for these rows.
    if (subtractsOne(rule))
        ruleCheck(cnst16(RIGHT_CHILD(p)) == 1, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 1", kPart, rule);
    // The index serves twice, to pick the kid and to pick the message that names the same side.
    const int k = checkedConstantKid(rule);
    if (k >= 0)
        ruleCheck(kid(k).gcnst.type != FLOAT_CONST, k == 1 ? "R_GCNST.type != FLOAT_CONST" : "L_GCNST.type != FLOAT_CONST",
                  kPart, rule);
    Frame& o = own();
    Code c(p);
    // The kids' code has to come first, since the script expects its operands already in W, behind
    // a pointer, on the stack or in D.
    joinKids(c, row.join);
    ScriptEnv env{p, rule, kPart};
    env.l = &kid(0);
    // Rows joined with L alone have no R in their scripts, so the pointer stays null; a script
    // that names R needs LR or RL.
    env.r = row.join == Join::L ? nullptr : &kid(1);
    env.d = &o;
    // Must cover exactly the rows that write [D.0] and [D.1]. It cannot be left on for all of
    // them, as RAM rows such as 1022 and 1140 also choose their code by whether D is L.
    env.dStack = rule >= 1054 && rule <= 1129;
    // On for RAM destinations only. There D can be a pointer register: if D were FSR0 in 1033,
    // storing D.0 would change FSR0L before the high byte is read through it. A stack slot cannot
    // be such a register.
    env.guardPointerDest = !env.dStack;
    runScript(c, env, row.script);
    // Taken after the script has run, so the list handed on holds the kids' code followed by the
    // subtraction.
    o.ilist = c.head();
}

}  // namespace

// The range is inclusive at both ends and has to match the first and last row of kSub16, because
// sub16 uses the rule number as an index.
void registerSub16Actions() { bindRules(2, {{1014, 1169}}, sub16); }

}  // namespace act
}  // namespace sel
