// Instruction codec of the four families: one table of encoding entries per
// family, and functions that decode, build, check, disassemble and look up
// words through it.
#include "LanguageToolShared/mginst.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/check.h"

namespace {

// One operand field: `width` bits starting at bit `shift`; width 0 = none.
struct Field {
    uint8_t shift;
    // Fields are at most 13 bits wide in these tables; a width of 0 makes the field mask 0, so the
    // operand reads as 0 and writes to it change nothing.
    uint8_t width;
};

constexpr Field NONE{0, 0};
// Both bit numbers are inclusive: bits(11, 9) gives shift 9 and width 3, and bits(8, 8) gives a
// single bit.
constexpr Field bits(int high, int low) { return Field{static_cast<uint8_t>(low), static_cast<uint8_t>(high - low + 1)}; }

// A word belongs to an entry when (word & mask) == value, so value must have no bit outside mask
// or the entry can never match. The operand fields lie in the bits that mask leaves free.
struct Entry {
    InstType type;
    uint16_t value;
    uint16_t mask;
    Field field[3];
    // Kept apart from the field widths because MOVFF, for example, has a second operand but no
    // field for it in the first word.
    bool has[3];      // operand flags; an operand may live in the second word only
    int reloct[3];    // relocation type of each operand, -1 for none
    bool word2;       // a second word follows
    // Counts operands from 1, while field, has and reloct are indexed from 0: GOTO gives 1, LFSR
    // and MOVFF give 2.
    int word2Arg;     // operand the second word continues; 0 or -1 where none
    // A value of -1 does not mean that there is no second word: MOVSS has one without a relocation
    // type. Test word2 for that.
    int word2Reloct;  // relocation type of the second word, -1 for none
};

// Builders for the common shapes, so that each table reads like a list of
// formats.
constexpr Entry op0(InstType t, uint16_t value, uint16_t mask, int word2Arg = -1) {
    return Entry{t, value, mask, {NONE, NONE, NONE}, {false, false, false}, {-1, -1, -1}, false, word2Arg, -1};
}
// word2Arg is a parameter here for the sake of rows such as RCALL, which report 0 instead of -1
// although no second word follows.
constexpr Entry op1(InstType t, uint16_t value, uint16_t mask, Field f1, int r1 = -1, int word2Arg = -1) {
    return Entry{t, value, mask, {f1, NONE, NONE}, {true, false, false}, {r1, -1, -1}, false, word2Arg, -1};
}
constexpr Entry op2(InstType t, uint16_t value, uint16_t mask, Field f1, Field f2, int r1 = -1, int r2 = -1) {
    return Entry{t, value, mask, {f1, f2, NONE}, {true, true, false}, {r1, r2, -1}, false, -1, -1};
}
// Only the first operand can carry a relocation type in this shape; the destination, bit number
// and access operands get -1.
constexpr Entry op3(InstType t, uint16_t value, uint16_t mask, Field f1, Field f2, Field f3, int r1 = -1) {
    return Entry{t, value, mask, {f1, f2, f3}, {true, true, true}, {r1, -1, -1}, false, -1, -1};
}
// Works on its own copy of the entry, so a builder call can be wrapped in place inside a table.
// With op2InWord2 the second operand is marked present while its field stays empty; hasOperandTwo
// then answers 1, but getOperandTwo on the first word yields 0, and the caller has to take the
// value from the second word.
constexpr Entry withWord2(Entry e, bool op2InWord2, int arg, int reloct) {
    if (op2InWord2) e.has[1] = true;
    e.word2 = true;
    e.word2Arg = arg;
    e.word2Reloct = reloct;
    return e;
}

// ---------------------------------------------------------------------------
// Q8X (18-series). ADDULNK and SUBULNK lie inside ADDFSR and SUBFSR (FSR 3)
// and are tested first.
constexpr Field Q8_F = bits(7, 0);
constexpr Field Q8_D = bits(9, 9);
constexpr Field Q8_A = bits(8, 8);
// Register, destination and access bit fill the ten bits below the opcode: 0x5212 masks to 0x5000
// (MOVF), with register 0x12, destination 1 and access 0.
#define Q8_FDA(t, v) op3(t, v, 0xFC00, Q8_F, Q8_D, Q8_A, RELOCT_F)
// Bit 9 is part of the opcode here, not a destination: it is what separates SETF (0x6800) from
// CLRF (0x6A00).
#define Q8_FA(t, v) op2(t, v, 0xFE00, Q8_F, Q8_A, RELOCT_F)
// The bit number is operand two and the access bit operand three: 0x8512 is BSF with register
// 0x12, bit 2 and access 1.
#define Q8_FBA(t, v) op3(t, v, 0xF000, Q8_F, bits(11, 9), Q8_A, RELOCT_F)
// Most literal rows pass RELOCT_F, the same type as the register rows, so the relocation type
// alone does not tell a register from a literal. fileAccessOperand therefore looks at the later
// operands as well.
#define Q8_LIT(t, v, r) op1(t, v, 0xFF00, bits(7, 0), r)
#define Q8_FIXED(t, v) op0(t, v, 0xFFFF)

// The first matching row wins, so order matters where patterns overlap: 0xE8C5 fits both ADDULNK
// and ADDFSR with operand one equal to 3, and must meet ADDULNK first. The WORD2 row lets a second
// word be decoded on its own. Some words, such as 0x0002, match no row.
const Entry kQ8X[] = {
    Q8_FDA(DECF, 0x0400), Q8_FDA(IORWF, 0x1000), Q8_FDA(ANDWF, 0x1400), Q8_FDA(XORWF, 0x1800),
    Q8_FDA(COMF, 0x1C00), Q8_FDA(ADDWFC, 0x2000), Q8_FDA(ADDWF, 0x2400), Q8_FDA(INCF, 0x2800),
    Q8_FDA(DECFSZ, 0x2C00), Q8_FDA(RRCF, 0x3000), Q8_FDA(RLCF, 0x3400), Q8_FDA(SWAPF, 0x3800),
    Q8_FDA(INCFSZ, 0x3C00), Q8_FDA(RRNCF, 0x4000), Q8_FDA(RLNCF, 0x4400), Q8_FDA(INFSNZ, 0x4800),
    Q8_FDA(DCFSNZ, 0x4C00), Q8_FDA(MOVF, 0x5000), Q8_FDA(SUBFWB, 0x5400), Q8_FDA(SUBWFB, 0x5800),
    Q8_FDA(SUBWF, 0x5C00),
    Q8_FA(MULWF, 0x0200), Q8_FA(CPFSLT, 0x6000), Q8_FA(CPFSEQ, 0x6200), Q8_FA(CPFSGT, 0x6400),
    Q8_FA(TSTFSZ, 0x6600), Q8_FA(SETF, 0x6800), Q8_FA(CLRF, 0x6A00), Q8_FA(NEGF, 0x6C00),
    Q8_FA(MOVWF, 0x6E00),
    Q8_FBA(BTG, 0x7000), Q8_FBA(BSF, 0x8000), Q8_FBA(BCF, 0x9000), Q8_FBA(BTFSS, 0xA000),
    Q8_FBA(BTFSC, 0xB000),
    Q8_LIT(SUBLW, 0x0800, RELOCT_F), Q8_LIT(IORLW, 0x0900, RELOCT_F), Q8_LIT(XORLW, 0x0A00, RELOCT_F),
    Q8_LIT(ANDLW, 0x0B00, RELOCT_F), Q8_LIT(RETLW, 0x0C00, RELOCT_F), Q8_LIT(MULLW, 0x0D00, RELOCT_F),
    Q8_LIT(MOVLW, 0x0E00, RELOCT_F), Q8_LIT(ADDLW, 0x0F00, RELOCT_F),
    Q8_LIT(MOVLB, 0x0100, RELOCT_MOVLB),
    Q8_LIT(PUSHL, 0xEA00, RELOCT_LOW),
    Q8_LIT(BZ, 0xE000, RELOCT_CONDBRA), Q8_LIT(BNZ, 0xE100, RELOCT_CONDBRA), Q8_LIT(BC, 0xE200, RELOCT_CONDBRA),
    Q8_LIT(BNC, 0xE300, RELOCT_CONDBRA), Q8_LIT(BOV, 0xE400, RELOCT_CONDBRA), Q8_LIT(BNOV, 0xE500, RELOCT_CONDBRA),
    Q8_LIT(BN, 0xE600, RELOCT_CONDBRA), Q8_LIT(BNN, 0xE700, RELOCT_CONDBRA),
    op1(BRA, 0xD000, 0xF800, bits(10, 0), RELOCT_BRA),
    op1(RCALL, 0xD800, 0xF800, bits(10, 0), RELOCT_BRA, 0),
    withWord2(op1(GOTO, 0xEF00, 0xFF00, bits(7, 0), RELOCT_GOTO), false, 1, RELOCT_CALL2),
    withWord2(op2(CALL, 0xEC00, 0xFE00, bits(7, 0), bits(8, 8), RELOCT_CALL), false, 1, RELOCT_CALL2),
    withWord2(op2(LFSR, 0xEE00, 0xFFC0, bits(5, 4), bits(3, 0), -1, RELOCT_LFSR1), false, 2, RELOCT_LFSR2),
    withWord2(op1(MOVFF, 0xC000, 0xF000, bits(11, 0), RELOCT_FF1), true, 2, RELOCT_FF2),
    withWord2(op1(MOVSF, 0xEB00, 0xFF80, bits(6, 0)), true, 2, RELOCT_FF2),
    withWord2(op1(MOVSS, 0xEB80, 0xFF80, bits(6, 0)), true, 2, -1),
    op1(ADDULNK, 0xE8C0, 0xFFC0, bits(5, 0)),
    op1(SUBULNK, 0xE9C0, 0xFFC0, bits(5, 0)),
    op2(ADDFSR, 0xE800, 0xFF00, bits(7, 6), bits(5, 0)),
    op2(SUBFSR, 0xE900, 0xFF00, bits(7, 6), bits(5, 0)),
    op1(RETFIE, 0x0010, 0xFFFE, bits(0, 0)),
    op1(RETURN, 0x0012, 0xFFFE, bits(0, 0)),
    op1(WORD2, 0xF000, 0xF000, bits(11, 0)),
    Q8_FIXED(NOP, 0x0000), Q8_FIXED(HALT, 0x0001), Q8_FIXED(SLEEP, 0x0003), Q8_FIXED(CLRWDT, 0x0004),
    Q8_FIXED(PUSH, 0x0005), Q8_FIXED(POP, 0x0006), Q8_FIXED(DAW, 0x0007), Q8_FIXED(TBLRD, 0x0008),
    Q8_FIXED(TBLRDPOSTINC, 0x0009), Q8_FIXED(TBLRDPOSTDEC, 0x000A), Q8_FIXED(TBLRDPREINC, 0x000B),
    Q8_FIXED(TBLWT, 0x000C), Q8_FIXED(TBLWTPOSTINC, 0x000D), Q8_FIXED(TBLWTPOSTDEC, 0x000E),
    Q8_FIXED(TBLWTPREINC, 0x000F), Q8_FIXED(CALLW, 0x0014), Q8_FIXED(STOP, 0x0020), Q8_FIXED(LOG, 0x0021),
    Q8_FIXED(PAUSE, 0x0022), op0(TRAP, 0x00E0, 0xFFFF, 0), op0(TRET, 0x00E1, 0xFFFF, 0),
    Q8_FIXED(RESET, 0x00FF),
};

// ---------------------------------------------------------------------------
// Q6X (14-bit core). NOP, CLRWDT, SLEEP and OPTION lie inside TRIS and are
// tested first.
#define Q6_FD(t, v) op2(t, v, 0x3F00, bits(6, 0), bits(7, 7))
#define Q6_FB(t, v) op2(t, v, 0x3C00, bits(6, 0), bits(9, 7))
// The mask is a parameter because some literal rows ignore bits between opcode and literal: with
// mask 0x3C00, both 0x3055 and 0x3355 decode as MOVLW 0x55.
#define Q6_LIT(t, v, m) op1(t, v, m, bits(7, 0))

// The masks leave out bits 15 and 14, so these never affect decoding. NOP ignores bits 6 and 5 and
// so also takes 0x0020, 0x0040 and 0x0060; the last of these fits TRIS too and goes to NOP because
// its row comes first.
const Entry kQ6X[] = {
    Q6_FD(SUBWF, 0x0200), Q6_FD(DECF, 0x0300), Q6_FD(IORWF, 0x0400), Q6_FD(ANDWF, 0x0500),
    Q6_FD(XORWF, 0x0600), Q6_FD(ADDWF, 0x0700), Q6_FD(MOVF, 0x0800), Q6_FD(COMF, 0x0900),
    Q6_FD(INCF, 0x0A00), Q6_FD(DECFSZ, 0x0B00), Q6_FD(RRF, 0x0C00), Q6_FD(RLF, 0x0D00),
    Q6_FD(SWAPF, 0x0E00), Q6_FD(INCFSZ, 0x0F00),
    op1(MOVWF, 0x0080, 0x3F80, bits(6, 0)), op1(CLRF, 0x0180, 0x3F80, bits(6, 0)),
    op0(CLRW, 0x0100, 0x3F80),
    Q6_FB(BCF, 0x1000), Q6_FB(BSF, 0x1400), Q6_FB(BTFSC, 0x1800), Q6_FB(BTFSS, 0x1C00),
    op1(CALL, 0x2000, 0x3800, bits(10, 0)), op1(GOTO, 0x2800, 0x3800, bits(10, 0)),
    Q6_LIT(MOVLW, 0x3000, 0x3C00), Q6_LIT(RETLW, 0x3400, 0x3C00),
    Q6_LIT(IORLW, 0x3800, 0x3F00), Q6_LIT(ANDLW, 0x3900, 0x3F00), Q6_LIT(XORLW, 0x3A00, 0x3F00),
    Q6_LIT(SUBLW, 0x3C00, 0x3E00), Q6_LIT(ADDLW, 0x3E00, 0x3E00),
    op0(NOP, 0x0000, 0x3F9F),
    op0(RETURN, 0x0008, 0x3FFF), op0(RETFIE, 0x0009, 0x3FFF), op0(OPTION, 0x0062, 0x3FFF),
    op0(SLEEP, 0x0063, 0x3FFF), op0(CLRWDT, 0x0064, 0x3FFF),
    op1(TRIS, 0x0060, 0x3FF8, bits(2, 0)),
};

// ---------------------------------------------------------------------------
// Q5X (12-bit core). NOP, OPTION, SLEEP and CLRWDT lie inside TRIS and are
// tested first.
#define Q5_FD(t, v) op2(t, v, 0x0FC0, bits(4, 0), bits(5, 5))
#define Q5_FB(t, v) op2(t, v, 0x0F00, bits(4, 0), bits(7, 5))
// Bits 15 to 12 are outside every mask of this family, so a word decodes the same whatever they
// hold.
#define Q5_LIT(t, v) op1(t, v, 0x0F00, bits(7, 0))

// TRIS matches 0x0000 to 0x000F, but the fixed rows before it take 0, 2, 3 and 4. Moving TRIS up
// would turn OPTION, SLEEP and CLRWDT into TRIS words.
const Entry kQ5X[] = {
    Q5_FD(SUBWF, 0x0080), Q5_FD(DECF, 0x00C0), Q5_FD(IORWF, 0x0100), Q5_FD(ANDWF, 0x0140),
    Q5_FD(XORWF, 0x0180), Q5_FD(ADDWF, 0x01C0), Q5_FD(MOVF, 0x0200), Q5_FD(COMF, 0x0240),
    Q5_FD(INCF, 0x0280), Q5_FD(DECFSZ, 0x02C0), Q5_FD(RRF, 0x0300), Q5_FD(RLF, 0x0340),
    Q5_FD(SWAPF, 0x0380), Q5_FD(INCFSZ, 0x03C0),
    op1(MOVWF, 0x0020, 0x0FE0, bits(4, 0)), op1(CLRF, 0x0060, 0x0FE0, bits(4, 0)),
    Q5_FB(BCF, 0x0400), Q5_FB(BSF, 0x0500), Q5_FB(BTFSC, 0x0600), Q5_FB(BTFSS, 0x0700),
    Q5_LIT(RETLW, 0x0800), Q5_LIT(CALL, 0x0900), Q5_LIT(MOVLW, 0x0C00), Q5_LIT(IORLW, 0x0D00),
    Q5_LIT(ANDLW, 0x0E00), Q5_LIT(XORLW, 0x0F00),
    op1(GOTO, 0x0A00, 0x0E00, bits(8, 0)),
    op0(NOP, 0x0000, 0x0FFF), op0(OPTION, 0x0002, 0x0FFF), op0(SLEEP, 0x0003, 0x0FFF),
    op0(CLRWDT, 0x0004, 0x0FFF), op0(CLRW, 0x0040, 0x0FFF),
    op1(TRIS, 0x0000, 0x0FF0, bits(3, 0)),
};

// ---------------------------------------------------------------------------
// Q7X (17-series); all patterns are disjoint.
#define Q7_FD(t, v) op2(t, v, 0xFE00, bits(7, 0), bits(8, 8))
#define Q7_F(t, v) op1(t, v, 0xFF00, bits(7, 0))
// Expands to the same entry as Q7_F; the two names only show in the table whether the low byte is
// a register or a constant.
#define Q7_LIT(t, v) op1(t, v, 0xFF00, bits(7, 0))
#define Q7_FB(t, v) op2(t, v, 0xF800, bits(7, 0), bits(10, 8))

// Operand order follows the row, not the bit position. MOVPF takes its first operand from bits 12
// to 8 and MOVFP from the low byte: 0x4512 reads as 0x05, 0x12 while 0x6512 reads as 0x12, 0x05.
// The MOVLR field starts at bit 4, so an operand of 3 is stored as 0x30.
const Entry kQ7X[] = {
    Q7_FD(SUBWFB, 0x0200), Q7_FD(SUBWF, 0x0400), Q7_FD(DECF, 0x0600), Q7_FD(IORWF, 0x0800),
    Q7_FD(ANDWF, 0x0A00), Q7_FD(XORWF, 0x0C00), Q7_FD(ADDWF, 0x0E00), Q7_FD(ADDWFC, 0x1000),
    Q7_FD(COMF, 0x1200), Q7_FD(INCF, 0x1400), Q7_FD(DECFSZ, 0x1600), Q7_FD(RRCF, 0x1800),
    Q7_FD(RLCF, 0x1A00), Q7_FD(SWAPF, 0x1C00), Q7_FD(INCFSZ, 0x1E00), Q7_FD(RRNCF, 0x2000),
    Q7_FD(RLNCF, 0x2200), Q7_FD(INFSNZ, 0x2400), Q7_FD(DCFSNZ, 0x2600), Q7_FD(CLRF, 0x2800),
    Q7_FD(SETF, 0x2A00), Q7_FD(NEGW, 0x2C00), Q7_FD(DAW, 0x2E00),
    Q7_F(MOVWF, 0x0100), Q7_F(CPFSLT, 0x3000), Q7_F(CPFSEQ, 0x3100), Q7_F(CPFSGT, 0x3200),
    Q7_F(TSTFSZ, 0x3300), Q7_F(MULWF, 0x3400),
    Q7_LIT(MOVLW, 0xB000), op1(ADDLW, 0xB100, 0xFF00, bits(7, 0), RELOCT_F), Q7_LIT(SUBLW, 0xB200),
    Q7_LIT(IORLW, 0xB300), Q7_LIT(XORLW, 0xB400), Q7_LIT(ANDLW, 0xB500), Q7_LIT(RETLW, 0xB600),
    Q7_LIT(LCALL, 0xB700), Q7_LIT(MULLW, 0xBC00),
    Q7_FB(BTG, 0x3800), Q7_FB(BSF, 0x8000), Q7_FB(BCF, 0x8800), Q7_FB(BTFSS, 0x9000), Q7_FB(BTFSC, 0x9800),
    op2(MOVPF, 0x4000, 0xE000, bits(12, 8), bits(7, 0)),
    op2(MOVFP, 0x6000, 0xE000, bits(7, 0), bits(12, 8)),
    op1(GOTO, 0xC000, 0xE000, bits(12, 0)), op1(CALL, 0xE000, 0xE000, bits(12, 0)),
    op2(TLRD, 0xA000, 0xFC00, bits(9, 9), bits(7, 0)), op2(TLWT, 0xA400, 0xFC00, bits(9, 9), bits(7, 0)),
    op3(TABLRD, 0xA800, 0xFC00, bits(9, 9), bits(8, 8), bits(7, 0)),
    op3(TABLWT, 0xAC00, 0xFC00, bits(9, 9), bits(8, 8), bits(7, 0)),
    op1(MOVLB, 0xB800, 0xFF00, bits(3, 0)),
    op1(MOVLR, 0xBA00, 0xFE00, bits(7, 4)),
    op0(NOP, 0x0000, 0xFFFF), op0(STOP, 0x0001, 0xFFFF), op0(RETURN, 0x0002, 0xFFFF),
    op0(SLEEP, 0x0003, 0xFFFF), op0(CLRWDT, 0x0004, 0xFFFF), op0(RETFIE, 0x0005, 0xFFFF),
    op0(LOG, 0x0008, 0xFFFF), op0(PAUSE, 0x000E, 0xFFFF),
};

// Relies on PAGESEL being the last enumerator; a type added after it would fall outside kNames and
// byType.
constexpr int kTypeCount = PAGESEL + 1;

// What a word or a type was found to be, filled in as words are first met:
// a program that decodes the same words again and again (the listing, the
// core model) searches the table once per word. The found entry is the first
// one that matches, as a search of the table gives.
struct Found {
    // One slot for each 16-bit value, so a uint16_t index needs no bounds check. Null means not
    // searched yet, while the address of kNoEntry means searched without a match. With 8-byte
    // pointers this takes 512 KB per family.
    std::atomic<const Entry*> byWord[0x10000];
    // Null means not looked up yet. A type without a row is never recorded here, because byType
    // fails its check before it stores.
    std::atomic<const Entry*> byType[kTypeCount];
};

// A small view that owns nothing. The cache is reached through a pointer, so it can be filled in
// even though the tables are constexpr and passed by const reference.
struct Table {
    const Entry* entries;
    int count;
    Found* found;
};

// Stands for "no entry" once a search has found none.
const Entry kNoEntry{};

// Takes the row count from the array type, so a row added to a table is counted without further
// edits.
template <size_t N>
constexpr Table table(const Entry (&e)[N], Found& found) {
    return Table{e, static_cast<int>(N), &found};
}

// Static storage starts zeroed, which gives the null "not searched" state in each slot without any
// set-up call.
Found s_q6x, s_q7x, s_q5x, s_q8x;
constexpr Table kQ6XTable = table(kQ6X, s_q6x);
constexpr Table kQ7XTable = table(kQ7X, s_q7x);
constexpr Table kQ5XTable = table(kQ5X, s_q5x);
constexpr Table kQ8XTable = table(kQ8X, s_q8x);

// Indexed by InstType, so the names must stand in the enumerators' order, with null for value 0.
// BANKSEL and PAGESEL have names but no row in any family's table.
const char* const kNames[] = {
    nullptr, "ADDFSR", "ADDLW", "ADDULNK", "ADDWF", "ADDWFC", "ANDLW", "ANDWF", "BC", "BCF", "BN", "BNC",
    "BNN", "BNOV", "BNZ", "BOV", "BRA", "BSF", "BTFSC", "BTFSS", "BTG", "BZ", "CALL", "CALLW", "CLRF",
    "CLRW", "CLRWDT", "COMF", "CPFSEQ", "CPFSGT", "CPFSLT", "DAW", "DCFSNZ", "DECF", "DECFSZ", "GOTO",
    "HALT", "INCF", "INCFSZ", "INFSNZ", "IORLW", "IORWF", "LCALL", "LFSR", "LOG", "MOVF", "MOVFF",
    "MOVFP", "MOVLB", "MOVLR", "MOVLW", "MOVPF", "MOVSF", "MOVSS", "MOVWF", "MULLW", "MULWF", "NEGF",
    "NEGW", "NOP", "OPTION", "PAUSE", "POP", "PUSH", "PUSHL", "RCALL", "RESET", "RETFIE", "RETLW",
    "RETURN", "RLCF", "RLF", "RLNCF", "RRCF", "RRF", "RRNCF", "SETF", "SLEEP", "STOP", "SUBFSR",
    "SUBFWB", "SUBLW", "SUBULNK", "SUBWF", "SUBWFB", "SWAPF", "TABLRD", "TABLWT", "TBLRD",
    "TBLRDPOSTDEC", "TBLRDPOSTINC", "TBLRDPREINC", "TBLWT", "TBLWTPOSTDEC", "TBLWTPOSTINC",
    "TBLWTPREINC", "TLRD", "TLWT", "TRAP", "TRET", "TRIS", "TSTFSZ", "WORD2", "XORLW", "XORWF",
    "BANKSEL", "PAGESEL",
};
// Catches a missing or surplus name, but not two names in the wrong order.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == PAGESEL + 1);

// Returns null when no entry matches.
const Entry* tryDecode(const Table& t, uint16_t word) {
    // Bound by reference, so the result of a search below goes straight back into the shared
    // cache.
    std::atomic<const Entry*>& slot = t.found->byWord[word];
    // Relaxed order is enough: the pointers lead to constant tables, so no other data has to
    // become visible with them. Two threads that both find null run the same search and store the
    // same address.
    const Entry* e = slot.load(std::memory_order_relaxed);
    if (e == nullptr) {
        // Set before the search so that a miss is cached as well; otherwise an invalid word would
        // cost a full table scan each time.
        e = &kNoEntry;
        for (int i = 0; i < t.count; ++i)
            if ((word & t.entries[i].mask) == t.entries[i].value) {
                e = &t.entries[i];
                // Stopping at the first match is what gives the row order its meaning for
                // overlapping patterns.
                break;
            }
        slot.store(e, std::memory_order_relaxed);
    }
    // Turns the marker back into null, so kNoEntry never leaves this function.
    return e == &kNoEntry ? nullptr : e;
}

// For words already known to have a row; a word without one fails the check. Code that handles
// arbitrary words goes through tryDecode, as the isOpcodeValid functions do.
const Entry& decode(const Table& t, uint16_t word) {
    const Entry* e = tryDecode(t, word);
    PLATFORM_CHECK(e != nullptr);
    return *e;
}

// Finds the row by type instead of by word. A type that the family lacks, such as MOVFF in the Q6X
// table, fails the check rather than giving null.
const Entry& byType(const Table& t, InstType type) {
    // Must come before the slot is taken, since type is used directly as an array index.
    PLATFORM_CHECK(type >= 0 && type < kTypeCount);
    std::atomic<const Entry*>& slot = t.found->byType[type];
    const Entry* found = slot.load(std::memory_order_relaxed);
    if (found == nullptr) {
        for (int i = 0; i < t.count && found == nullptr; ++i)
            if (t.entries[i].type == type) found = &t.entries[i];
        PLATFORM_CHECK(found != nullptr);
        slot.store(found, std::memory_order_relaxed);
    }
    return *found;
}

// For bits(11, 9) this gives ((1 << 3) - 1) << 9 = 0x0E00.
uint16_t fieldMask(Field f) { return static_cast<uint16_t>(((1u << f.width) - 1u) << f.shift); }

// The word itself selects the row and thereby the field, so it must be decodable. An operand the
// row lacks and an operand held only in the second word both come back as 0; has[] tells the two
// apart.
uint16_t readOperand(const Table& t, uint16_t word, int n) {
    Field f = decode(t, word).field[n];
    if (f.width == 0) return 0;
    return static_cast<uint16_t>((word & fieldMask(f)) >> f.shift);
}

// Value bits that do not fit the field are dropped without notice: 0x1FF written to an 8-bit field
// stores 0xFF. The other bits of the word stay as they are.
void writeOperand(const Table& t, uint16_t* word, uint16_t value, int n) {
    // The field is chosen by the type the word holds now, so setInstType has to come before the
    // operands are set. On the Q8X word 0x6E00 (MOVWF), writing 1 to operand index 1 sets bit 8
    // and gives 0x6F00.
    Field f = decode(t, *word).field[n];
    if (f.width == 0) return;
    uint16_t m = fieldMask(f);
    *word = static_cast<uint16_t>((*word & ~m) | ((static_cast<uint32_t>(value) << f.shift) & m));
}

// Replaces just the bits under the new type's mask and keeps the rest as they were: MOVLW written
// over the Q8X word 0x0012 gives 0x0E12. The old word is not decoded, so it may be any value, but
// leftover bits stay in the operands until they are overwritten.
void writeType(const Table& t, uint16_t* word, InstType type) {
    const Entry& e = byType(t, type);
    *word = static_cast<uint16_t>((*word & ~e.mask) | e.value);
}

const Table& tableOf(InstSet set) {
    switch (set) {
        case INSTSET_Q6X: return kQ6XTable;
        case INSTSET_Q7X: return kQ7XTable;
        case INSTSET_Q5X: return kQ5XTable;
        case INSTSET_Q8X: return kQ8XTable;
        default: break;
    }
    // Reached by a value that is none of the four families.
    PLATFORM_CHECK(set >= INSTSET_Q6X && set <= INSTSET_Q8X);
    return kQ8XTable;  // not reached
}

// Operands count from 0 here: 0 is the one getOperandOne reads. The check keeps the index inside
// the three-element arrays of Entry.
void checkOperandNumber(int operand) { PLATFORM_CHECK(operand >= 0 && operand <= 2); }

// The Q8X rows that name a file register: the register in the low byte and
// the access bit (bit 8) as their last operand. Answers that operand, or -1
// for any other row (CALL's fast bit sits at bit 8 too, beside an address).
int fileAccessOperand(const Entry& e) {
    // Literal rows such as MOVLW get past this test too; they end at the final -1 because they
    // have no second or third operand.
    if (e.reloct[0] != RELOCT_F || e.field[0].shift != Q8_F.shift || e.field[0].width != Q8_F.width) return -1;
    // Goes from the last operand down, and the first one present decides: index 2 for rows with a
    // destination or bit number, index 1 for rows such as MOVWF.
    for (int n = 2; n >= 1; --n)
        if (e.has[n]) return e.field[n].shift == Q8_A.shift && e.field[n].width == Q8_A.width ? n : -1;
    return -1;
}

// Looks at the word alone; whether extended mode is on is for the caller to test. A word with the
// access bit set, such as 0x6F10, never qualifies, whatever its register.
bool indexedLiteralOffset(const Entry& e, uint16_t word) {
    const int access = fileAccessOperand(e);
    // The test for -1 must stay first, because access is then used as an index into the fields.
    return access >= 0 && (word & fieldMask(e.field[access])) == 0 &&
           (word & fieldMask(e.field[0])) >> e.field[0].shift < Q8X_INDEXED_OFFSET_END;
}

// Decoding does not consult this list, so getInstType names these types in either mode. The
// validity check and the mnemonic lookup are what turn them away when extended mode is off.
bool isExtendedOnly(InstType type) {
    switch (type) {
        case ADDFSR: case ADDULNK: case CALLW: case MOVSF: case MOVSS: case PUSHL: case SUBFSR: case SUBULNK:
            return true;
        default:
            return false;
    }
}

// Only text is folded to upper case; name must already be upper case, as the entries of kNames
// are.
bool sameMnemonic(const char* text, const char* name) {
    for (; *text != '\0' && *name != '\0'; ++text, ++name) {
        char c = *text;
        // Folds ASCII letters by hand, so the current locale has no influence.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *name) return false;
    }
    // At least one string has ended here. They are equal only if both have, which keeps "ADD" from
    // matching "ADDWF".
    return *text == *name;
}

// Returns 1 and sets *type on a match; on 0, also for a null mnemonic, *type is left untouched.
// Searching the rows and not kNames means that a name is found only in a family that has the
// instruction.
int lookupMnemonic(const Table& t, const char* mnemonic, InstType* type, bool extendedAllowed) {
    if (mnemonic == nullptr) return 0;
    for (int i = 0; i < t.count; ++i) {
        const Entry& e = t.entries[i];
        if (!extendedAllowed && isExtendedOnly(e.type)) continue;
        if (sameMnemonic(mnemonic, kNames[e.type])) {
            *type = e.type;
            return 1;
        }
    }
    return 0;
}

// Appends printf-formatted text to a disassembly buffer through its scratch
// buffer; the texts stay far below the buffers' size, and snprintf bounds
// them anyway.
struct Text {
    char* buf;
    char* tmp;
    // Applies to both buffers, so they must be equally long.
    size_t size;

    // Overwrites whatever the buffer held. Padding to ten columns lines up the operands, and it
    // leaves trailing spaces after a short mnemonic without operands, such as NOP.
    void start(const char* mnemonic) { std::snprintf(buf, size, "%-10s", mnemonic); }
    template <typename... Args>
    void add(const char* format, Args... args) {
        // A text without arguments is copied through "%s", so it is never read as a format itself.
        if constexpr (sizeof...(Args) == 0) {
            std::snprintf(tmp, size, "%s", format);
        } else {
            std::snprintf(tmp, size, format, args...);
        }
        // snprintf always terminates the text within size, so used is below size and size - used
        // cannot wrap round.
        size_t used = std::strlen(buf);
        std::snprintf(buf + used, size - used, "%s", tmp);
    }
};

// Q5X, Q6X and Q7X print every operand the type has, as the field holds it.
const char* disasmPlain(const Table& t, uint16_t word, uint8_t* count, Text text) {
    // Fails the check for a word without a row, so validity has to be tested before disassembling.
    // On Q6X, 0x0792 is ADDWF with register 0x12 and destination 1, and its operands print as
    // 0x12,0x1.
    const Entry& e = decode(t, word);
    text.start(kNames[e.type]);
    bool first = true;
    for (int n = 0; n < 3; ++n) {
        if (!e.has[n]) continue;
        unsigned long v = readOperand(t, word, n);
        // The first operand follows the padding directly; later ones bring their own comma.
        text.add(first ? "0x%lx" : ",0x%lx", v);
        first = false;
    }
    *count = 1;
    return text.buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and dispatchers

const char* getInstName(InstType type) {
    PLATFORM_CHECK(type >= INSTTYPE_FIRST && type <= INSTTYPE_LAST);
    return kNames[type];
}

InstType getInstType(uint16_t word, InstSet set) { return decode(tableOf(set), word).type; }
// Changes the opcode bits and leaves the operand bits, so the usual order is type first, then
// operands.
void setInstType(uint16_t* word, InstType type, InstSet set) { writeType(tableOf(set), word, type); }
uint16_t getOperandOne(uint16_t word, InstSet set) { return readOperand(tableOf(set), word, 0); }
uint16_t getOperandTwo(uint16_t word, InstSet set) { return readOperand(tableOf(set), word, 1); }
uint16_t getOperandThree(uint16_t word, InstSet set) { return readOperand(tableOf(set), word, 2); }

uint16_t getOperand(uint16_t word, InstSet set, int operand) {
    const Table& t = tableOf(set);
    checkOperandNumber(operand);
    return readOperand(t, word, operand);
}

void setOperandOne(uint16_t* word, uint16_t value, InstSet set) { writeOperand(tableOf(set), word, value, 0); }
void setOperandTwo(uint16_t* word, uint16_t value, InstSet set) { writeOperand(tableOf(set), word, value, 1); }
void setOperandThree(uint16_t* word, uint16_t value, InstSet set) { writeOperand(tableOf(set), word, value, 2); }

int hasOperandOne(InstType type, InstSet set) { return byType(tableOf(set), type).has[0] ? 1 : 0; }
int hasOperandTwo(InstType type, InstSet set) { return byType(tableOf(set), type).has[1] ? 1 : 0; }
int hasOperandThree(InstType type, InstSet set) { return byType(tableOf(set), type).has[2] ? 1 : 0; }

int hasOperand(InstType type, InstSet set, int operand) {
    const Table& t = tableOf(set);
    checkOperandNumber(operand);
    return byType(t, type).has[operand] ? 1 : 0;
}

// Only the Q8X table has rows built by withWord2, so the answer is 0 for the types of the other
// families.
int hasWord2(InstType type, InstSet set) { return byType(tableOf(set), type).word2 ? 1 : 0; }
int getOperandOneReloct(InstType type, InstSet set) { return byType(tableOf(set), type).reloct[0]; }
int getOperandTwoReloct(InstType type, InstSet set) { return byType(tableOf(set), type).reloct[1]; }
int getOperandThreeReloct(InstType type, InstSet set) { return byType(tableOf(set), type).reloct[2]; }

int getOperandReloct(InstType type, InstSet set, int operand) {
    const Table& t = tableOf(set);
    checkOperandNumber(operand);
    return byType(t, type).reloct[operand];
}

int getWord2Reloct(InstType type, InstSet set) { return byType(tableOf(set), type).word2Reloct; }
int getWord2Arg(InstType type, InstSet set) { return byType(tableOf(set), type).word2Arg; }

// Goes through the family variants, because the extended flag matters for Q8X and is ignored by
// the other three.
int isOpcodeValid(uint16_t word, InstSet set, int extended) {
    switch (set) {
        case INSTSET_Q6X: return isOpcodeValid_Q6X(word, extended);
        case INSTSET_Q7X: return isOpcodeValid_Q7X(word, extended);
        case INSTSET_Q5X: return isOpcodeValid_Q5X(word, extended);
        case INSTSET_Q8X: return isOpcodeValid_Q8X(word, extended);
        default: break;
    }
    PLATFORM_CHECK(set >= INSTSET_Q6X && set <= INSTSET_Q8X);
    return 0;
}

// The returned text lies in a static buffer of the family and lasts until that family's next
// disassembly. count receives the number of words used, 1 or 2, by which the caller moves on.
const char* disasm(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, InstSet set, int extended) {
    switch (set) {
        case INSTSET_Q6X: return disasm_Q6X(address, word, next, count, extended);
        case INSTSET_Q7X: return disasm_Q7X(address, word, next, count, extended);
        case INSTSET_Q5X: return disasm_Q5X(address, word, next, count, extended);
        case INSTSET_Q8X: return disasm_Q8X(address, word, next, count, extended);
        default: break;
    }
    PLATFORM_CHECK(set >= INSTSET_Q6X && set <= INSTSET_Q8X);
    return nullptr;
}

int mnemonic2type(const char* mnemonic, InstType* type, InstSet set, int extended) {
    switch (set) {
        case INSTSET_Q6X: return mnemonic2type_Q6X(mnemonic, type, extended);
        case INSTSET_Q7X: return mnemonic2type_Q7X(mnemonic, type, extended);
        case INSTSET_Q5X: return mnemonic2type_Q5X(mnemonic, type, extended);
        case INSTSET_Q8X: return mnemonic2type_Q8X(mnemonic, type, extended);
        default: break;
    }
    PLATFORM_CHECK(set >= INSTSET_Q6X && set <= INSTSET_Q8X);
    return 0;
}

// ---------------------------------------------------------------------------
// Family variants of the codec

#define FAMILY_CODEC(SUFFIX, TABLE)                                                                           \
    InstType getInstType_##SUFFIX(uint16_t word) { return decode(TABLE, word).type; }                         \
    void setInstType_##SUFFIX(uint16_t* word, InstType type) { writeType(TABLE, word, type); }                \
    uint16_t getOperandOne_##SUFFIX(uint16_t word) { return readOperand(TABLE, word, 0); }                    \
    uint16_t getOperandTwo_##SUFFIX(uint16_t word) { return readOperand(TABLE, word, 1); }                    \
    uint16_t getOperandThree_##SUFFIX(uint16_t word) { return readOperand(TABLE, word, 2); }                  \
    void setOperandOne_##SUFFIX(uint16_t* word, uint16_t value) { writeOperand(TABLE, word, value, 0); }      \
    void setOperandTwo_##SUFFIX(uint16_t* word, uint16_t value) { writeOperand(TABLE, word, value, 1); }      \
    void setOperandThree_##SUFFIX(uint16_t* word, uint16_t value) { writeOperand(TABLE, word, value, 2); }    \
    int hasOperandOne_##SUFFIX(InstType type) { return byType(TABLE, type).has[0] ? 1 : 0; }                  \
    int hasOperandTwo_##SUFFIX(InstType type) { return byType(TABLE, type).has[1] ? 1 : 0; }                  \
    int hasOperandThree_##SUFFIX(InstType type) { return byType(TABLE, type).has[2] ? 1 : 0; }                \
    int hasWord2_##SUFFIX(InstType type) { return byType(TABLE, type).word2 ? 1 : 0; }                        \
    int getOperandOneReloct_##SUFFIX(InstType type) { return byType(TABLE, type).reloct[0]; }                 \
    int getOperandTwoReloct_##SUFFIX(InstType type) { return byType(TABLE, type).reloct[1]; }                 \
    int getOperandThreeReloct_##SUFFIX(InstType type) { return byType(TABLE, type).reloct[2]; }               \
    int getWord2Reloct_##SUFFIX(InstType type) { return byType(TABLE, type).word2Reloct; }                    \
    int getWord2Arg_##SUFFIX(InstType type) { return byType(TABLE, type).word2Arg; }

// Each line defines the full set of functions for one family with its table fixed. They share the
// helpers used by the dispatchers above, so both routes give the same results.
FAMILY_CODEC(Q6X, kQ6XTable)
FAMILY_CODEC(Q7X, kQ7XTable)
FAMILY_CODEC(Q5X, kQ5XTable)
FAMILY_CODEC(Q8X, kQ8XTable)

// ---------------------------------------------------------------------------
// Validity, disassembly and mnemonic lookup

int isOpcodeValid_Q6X(uint16_t word, int) { return tryDecode(kQ6XTable, word) != nullptr ? 1 : 0; }
int isOpcodeValid_Q7X(uint16_t word, int) { return tryDecode(kQ7XTable, word) != nullptr ? 1 : 0; }
int isOpcodeValid_Q5X(uint16_t word, int) { return tryDecode(kQ5XTable, word) != nullptr ? 1 : 0; }

// Having a row is not enough: PUSHL words such as 0xEA10 are valid only when extended is nonzero.
int isOpcodeValid_Q8X(uint16_t word, int extended) {
    const Entry* e = tryDecode(kQ8XTable, word);
    if (e == nullptr) return 0;
    if (!extended && isExtendedOnly(e->type)) return 0;
    return 1;
}

// Accepts any word, as tryDecode gives null for one without a row and the answer is then 0.
int isIndexedLiteralOffset(uint16_t word) {
    const Entry* e = tryDecode(kQ8XTable, word);
    return e != nullptr && indexedLiteralOffset(*e, word) ? 1 : 0;
}

namespace {
// One pair per family, so a text from one family survives a disassembly in another. Within a
// family each call overwrites the last text, and calls from several threads would share these
// buffers.
char gQ6XBuf[80], gQ6XTmp[80];
char gQ7XBuf[80], gQ7XTmp[80];
char gQ5XBuf[80], gQ5XTmp[80];
char gQ8XBuf[80], gQ8XTmp[80];
}  // namespace

// The address, the next word and the extended flag are unused: operands print as stored, branch
// targets included.
const char* disasm_Q6X(uint32_t, uint16_t word, uint16_t, uint8_t* count, int) {
    return disasmPlain(kQ6XTable, word, count, Text{gQ6XBuf, gQ6XTmp, sizeof gQ6XBuf});
}
const char* disasm_Q7X(uint32_t, uint16_t word, uint16_t, uint8_t* count, int) {
    return disasmPlain(kQ7XTable, word, count, Text{gQ7XBuf, gQ7XTmp, sizeof gQ7XBuf});
}
const char* disasm_Q5X(uint32_t, uint16_t word, uint16_t, uint8_t* count, int) {
    return disasmPlain(kQ5XTable, word, count, Text{gQ5XBuf, gQ5XTmp, sizeof gQ5XBuf});
}

// The word must have a row, but extended-only instructions are printed even with extended at 0;
// the flag just changes how file registers are shown.
const char* disasm_Q8X(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, int extended) {
    const Table& t = kQ8XTable;
    const Entry& e = decode(t, word);
    Text text{gQ8XBuf, gQ8XTmp, sizeof gQ8XBuf};
    text.start(kNames[e.type]);
    *count = 1;
    // All three are read up front, which is harmless for rows with fewer operands because a
    // missing one reads as 0.
    unsigned long one = readOperand(t, word, 0);
    unsigned long two = readOperand(t, word, 1);
    unsigned long three = readOperand(t, word, 2);
    // The second word belongs to the instruction only when it is a WORD2
    // word; otherwise the caller lists it as an instruction of its own.
    bool secondValid = isOpcodeValid_Q8X(next, extended) && (next & 0xF000) == 0xF000;
    // In extended mode these are offsets into the stack frame.
    const bool indexed = extended && indexedLiteralOffset(e, word);

    switch (e.type) {
        case BC: case BN: case BNC: case BNN: case BNOV: case BNZ: case BOV: case BZ: {
            // The cast to int8_t sign-extends the 8-bit offset: 0xFE becomes -2.
            int32_t n = static_cast<int8_t>(one & 0xFF);
            // The offset counts words from the following instruction, hence the 2 and the
            // doubling. BZ with 0xFE at 0x100 goes to 0x100 + 2 - 4 = 0xFE. Unsigned arithmetic
            // wraps, so negative offsets come out right.
            text.add("0x%lx", static_cast<unsigned long>(address + 2u + 2u * static_cast<uint32_t>(n)));
            break;
        }
        case BRA: case RCALL: {
            int32_t n = static_cast<int32_t>(one & 0x7FF);
            // Sign extension by hand for 11 bits, as no integer type has that width. 0x7FF becomes
            // -1, so BRA 0xD7FF at 0x100 targets 0x100 itself.
            if (n >= 0x400) n -= 0x800;
            text.add("0x%lx", static_cast<unsigned long>(address + 2u + 2u * static_cast<uint32_t>(n)));
            break;
        }
        case CALL: case GOTO:
            if (secondValid) {
                // The first word holds the low 8 bits of a word address and the second the upper
                // 12; doubling makes it a byte address. 0xEF34 followed by 0xF012 gives 0x1234 and
                // prints 0x2468.
                uint32_t target = ((static_cast<uint32_t>(next & 0xFFF) << 8) | static_cast<uint32_t>(one)) * 2u;
                text.add("0x%lx", static_cast<unsigned long>(target));
                *count = 2;
            } else {
                // count stays 1 here, so the next word is not swallowed.
                text.add("???");
            }
            // The flag sits in the first word, so it can be printed even when the target is
            // unknown.
            if (e.type == CALL) text.add(",0x%lx", two);
            break;
        case LFSR:
            text.add("0x%lx", one);
            if (secondValid) {
                // The first word holds the top four bits of the value and the second the low
                // eight: 0xEE21 followed by 0xF034 prints 0x2,0x134.
                text.add(",0x%lx", (two << 8) | static_cast<unsigned long>(next & 0xFF));
                *count = 2;
            } else {
                text.add(",???");
            }
            break;
        case MOVFF: case MOVSF:
            // Brackets mark an operand that is an offset instead of a register address; MOVSF has
            // one as its source, MOVFF does not.
            text.add(e.type == MOVFF ? "0x%lx" : "[0x%lx]", one);
            if (secondValid) {
                text.add(",0x%lx", static_cast<unsigned long>(next & 0xFFF));
                *count = 2;
            } else {
                text.add(",???");
            }
            break;
        case MOVSS:
            text.add("[0x%lx]", one);
            if (secondValid) {
                // This second operand is a 7-bit offset like the first, so the mask is narrower
                // than the 0xFFF of MOVFF.
                text.add(",[0x%lx]", static_cast<unsigned long>(next & 0x7F));
                *count = 2;
            } else {
                text.add(",???");
            }
            break;
        // Needs its own case: the default branch prints just one operand for rows without a third.
        case ADDFSR: case SUBFSR:
            text.add("0x%lx", one);
            text.add(",0x%lx", two);
            break;
        // These rows also have two operands, which the default branch would cut to one.
        case MULWF: case CPFSLT: case CPFSEQ: case CPFSGT: case TSTFSZ: case SETF: case CLRF: case NEGF:
        case MOVWF:
            // Register and access bit (operand two of this row).
            if (indexed) {
                // The access bit is left out because the indexed form implies that it is 0.
                text.add("[0x%lx]", one);
            } else {
                text.add("0x%lx", one);
                text.add(",0x%lx", two);
            }
            break;
        default:
            // Must come before the branches below, which would print a meaningless 0x0 after the
            // mnemonic.
            if (e.mask == 0xFFFF) break;  // fixed words: the mnemonic alone
            if (e.has[2]) {
                // Register, destination or bit number, access bit.
                if (indexed) {
                    text.add("[0x%lx]", one);
                    text.add(",0x%lx", two);
                } else {
                    text.add("0x%lx", one);
                    text.add(",0x%lx", two);
                    text.add(",0x%lx", three);
                }
            } else {
                text.add("0x%lx", one);  // literal rows, RETFIE/RETURN, WORD2
            }
            break;
    }
    return text.buf;
}

// Passing true filters nothing out, because this table has no extended-only types; the same holds
// for Q7X and Q5X.
int mnemonic2type_Q6X(const char* mnemonic, InstType* type, int) {
    return lookupMnemonic(kQ6XTable, mnemonic, type, true);
}
int mnemonic2type_Q7X(const char* mnemonic, InstType* type, int) {
    return lookupMnemonic(kQ7XTable, mnemonic, type, true);
}
int mnemonic2type_Q5X(const char* mnemonic, InstType* type, int) {
    return lookupMnemonic(kQ5XTable, mnemonic, type, true);
}
// With extended at 0, a mnemonic such as "addfsr" is reported as not found, in line with
// isOpcodeValid_Q8X.
int mnemonic2type_Q8X(const char* mnemonic, InstType* type, int extended) {
    return lookupMnemonic(kQ8XTable, mnemonic, type, extended != 0);
}
