/*
 * Holds the mnemonic and directive rows of the core families and turns words of source text into
 * 1-based row numbers, with 0 for no match. The rows are built and sorted once, on first use, and
 * stay fixed afterwards. SelectInstructionTables points two shared spans at the rows of one family
 * and sets the address unit; the Find functions then search those spans through hash indexes that
 * are rebuilt when a span moves to other rows. A row number for an instruction or special mnemonic
 * therefore holds only until the next selection. Device names take a separate route, a linear scan
 * of the device table.
 */
#include "tables.h"

#include <algorithm>
#include <array>
#include <vector>

#include "objfile/NameIndex.h"
#include "platform/check.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {
namespace {

using I = InstructionEntry;

// Tables are written grouped by encoding routine for review against the
// instruction sets, and sorted by mnemonic once for the binary searches.
template <typename T>
std::vector<T> sortedByName(std::vector<T> rows) {
    // The order must match the one binarySearch walks: plain byte comparison, in which '_' comes
    // after the upper-case letters. std::sort does not keep equal rows in their written order, so
    // a mnemonic must appear once per table for the lookup to have a definite answer.
    std::sort(rows.begin(), rows.end(),
              [](const T& a, const T& b) { return a.mnemonic < b.mnemonic; });
    return rows;
}

// A row that stops after its operand class takes the defaults of InstructionEntry: operandUse 0
// (operands required) and extendedOnly 0. The trailing 1 on CLRW, NOP and the like marks a
// mnemonic without operands.
std::vector<I> q5xRows() {
    return {
        {"ADDWF", 0x01C0, OpFileDest}, {"ANDWF", 0x0140, OpFileDest}, {"COMF", 0x0240, OpFileDest},
        {"DECF", 0x00C0, OpFileDest}, {"DECFSZ", 0x02C0, OpFileDest}, {"INCF", 0x0280, OpFileDest},
        {"INCFSZ", 0x03C0, OpFileDest}, {"IORWF", 0x0100, OpFileDest}, {"MOVF", 0x0200, OpFileDest},
        {"RLF", 0x0340, OpFileDest}, {"RRF", 0x0300, OpFileDest}, {"SUBWF", 0x0080, OpFileDest},
        {"SWAPF", 0x0380, OpFileDest}, {"XORWF", 0x0180, OpFileDest},
        {"ANDLW", 0x0E00, OpLiteral}, {"IORLW", 0x0D00, OpLiteral}, {"MOVLW", 0x0C00, OpLiteral},
        {"RETLW", 0x0800, OpLiteral}, {"XORLW", 0x0F00, OpLiteral},
        {"BCF", 0x0400, OpFileBit}, {"BSF", 0x0500, OpFileBit}, {"BTFSC", 0x0600, OpFileBit},
        {"BTFSS", 0x0700, OpFileBit},
        {"CALL", 0x0900, OpCall}, {"GOTO", 0x0A00, OpGoto},
        {"CLRF", 0x0060, OpFile}, {"MOVWF", 0x0020, OpFile}, {"TRIS", 0x0000, OpTris},
        {"CLRW", 0x0040, OpNoOperand, 1}, {"CLRWDT", 0x0004, OpNoOperand, 1},
        {"NOP", 0x0000, OpNoOperand, 1}, {"OPTION", 0x0002, OpNoOperand, 1},
        {"SLEEP", 0x0003, OpNoOperand, 1},
    };
}

// The operand class picks the encoding routine per family, so one mnemonic can differ between
// tables: CALL and GOTO share OpCallGoto here but have a class each in q5xRows, and the rows
// without operands use OpNoOperandQ6X. RETURN is a real instruction here, while the Q5X family
// gets it from its special mnemonics.
std::vector<I> q6xRows() {
    return {
        {"ADDLW", 0x3E00, OpLiteral}, {"ANDLW", 0x3900, OpLiteral}, {"IORLW", 0x3800, OpLiteral},
        {"MOVLW", 0x3000, OpLiteral}, {"RETLW", 0x3400, OpLiteral}, {"SUBLW", 0x3C00, OpLiteral},
        {"XORLW", 0x3A00, OpLiteral},
        {"ADDWF", 0x0700, OpFileDest}, {"ANDWF", 0x0500, OpFileDest}, {"COMF", 0x0900, OpFileDest},
        {"DECF", 0x0300, OpFileDest}, {"DECFSZ", 0x0B00, OpFileDest}, {"INCF", 0x0A00, OpFileDest},
        {"INCFSZ", 0x0F00, OpFileDest}, {"IORWF", 0x0400, OpFileDest}, {"MOVF", 0x0800, OpFileDest},
        {"RLF", 0x0D00, OpFileDest}, {"RRF", 0x0C00, OpFileDest}, {"SUBWF", 0x0200, OpFileDest},
        {"SWAPF", 0x0E00, OpFileDest}, {"XORWF", 0x0600, OpFileDest},
        {"BCF", 0x1000, OpFileBit}, {"BSF", 0x1400, OpFileBit}, {"BTFSC", 0x1800, OpFileBit},
        {"BTFSS", 0x1C00, OpFileBit},
        {"CALL", 0x2000, OpCallGoto}, {"GOTO", 0x2800, OpCallGoto},
        {"CLRF", 0x0180, OpFile}, {"MOVWF", 0x0080, OpFile}, {"TRIS", 0x0060, OpTris},
        {"CLRW", 0x0103, OpNoOperandQ6X, 1}, {"CLRWDT", 0x0064, OpNoOperandQ6X, 1},
        {"NOP", 0x0000, OpNoOperandQ6X, 1}, {"OPTION", 0x0062, OpNoOperandQ6X, 1},
        {"RETFIE", 0x0009, OpNoOperandQ6X, 1}, {"RETURN", 0x0008, OpNoOperandQ6X, 1},
        {"SLEEP", 0x0063, OpNoOperandQ6X, 1},
    };
}

// CLRF belongs to OpFileDest in this family, not to OpFile as in the two tables above, and MOVWF
// has the class OpFileHash to itself. Copying a row from another family means checking its class
// as well as its opcode.
std::vector<I> q7xaRows() {
    return {
        {"ADDLW", 0xB100, OpLiteral}, {"ANDLW", 0xB500, OpLiteral}, {"IORLW", 0xB300, OpLiteral},
        {"MOVLW", 0xB000, OpLiteral}, {"RETLW", 0xB600, OpLiteral}, {"SUBLW", 0xB200, OpLiteral},
        {"XORLW", 0xB400, OpLiteral},
        {"ADDWF", 0x0E00, OpFileDest}, {"ADDWFC", 0x1000, OpFileDest}, {"ANDWF", 0x0A00, OpFileDest},
        {"CLRF", 0x2800, OpFileDest}, {"COMF", 0x1200, OpFileDest}, {"DAW", 0x2E00, OpFileDest},
        {"DCFSNZ", 0x2600, OpFileDest}, {"DECF", 0x0600, OpFileDest}, {"DECFSZ", 0x1600, OpFileDest},
        {"INCF", 0x1400, OpFileDest}, {"INCFSZ", 0x1E00, OpFileDest}, {"INFSNZ", 0x2400, OpFileDest},
        {"IORWF", 0x0800, OpFileDest}, {"NEGW", 0x2C00, OpFileDest}, {"RLCF", 0x1A00, OpFileDest},
        {"RLNCF", 0x2200, OpFileDest}, {"RRCF", 0x1800, OpFileDest}, {"RRNCF", 0x2000, OpFileDest},
        {"SETF", 0x2A00, OpFileDest}, {"SUBWF", 0x0400, OpFileDest}, {"SUBWFB", 0x0200, OpFileDest},
        {"SWAPF", 0x1C00, OpFileDest}, {"XORWF", 0x0C00, OpFileDest},
        {"BCF", 0x8800, OpFileBit}, {"BSF", 0x8000, OpFileBit}, {"BTFSC", 0x9800, OpFileBit},
        {"BTFSS", 0x9000, OpFileBit}, {"BTG", 0x3800, OpFileBit},
        {"CALL", 0xE000, OpCallGoto}, {"GOTO", 0xC000, OpCallGoto},
        {"CPFSEQ", 0x3100, OpFile}, {"CPFSGT", 0x3200, OpFile}, {"CPFSLT", 0x3000, OpFile},
        {"TSTFSZ", 0x3300, OpFile},
        {"MOVWF", 0x0100, OpFileHash}, {"LCALL", 0xB700, OpLongCall}, {"MOVFP", 0x6000, OpMoveFP},
        {"MOVPF", 0x4000, OpMovePF}, {"MOVLB", 0xB800, OpBankLow},
        {"TABLRD", 0xA800, OpTableReadWrite}, {"TABLWT", 0xAC00, OpTableReadWrite},
        {"TLRD", 0xA000, OpTableLatch}, {"TLWT", 0xA400, OpTableLatch},
        {"CLRWDT", 0x0004, OpNoOperand, 1}, {"HALT", 0x0001, OpNoOperand, 1},
        {"NOP", 0x0000, OpNoOperand, 1}, {"RETFIE", 0x0005, OpNoOperand, 1},
        {"RETURN", 0x0002, OpNoOperand, 1}, {"SLEEP", 0x0003, OpNoOperand, 1},
    };
}

// Extends the Q7XA rows, so a change to q7xaRows changes this family too. The three additions go
// to the end, out of order, which does no harm because sortedByName runs on the finished list.
std::vector<I> q7xbRows() {
    std::vector<I> rows = q7xaRows();
    rows.push_back({"MULLW", 0xBC00, OpLiteral});
    rows.push_back({"MULWF", 0x3400, OpFile});
    rows.push_back({"MOVLR", 0xBA00, OpBankHigh});
    return rows;
}

// The fifth value marks rows that FindInstruction hides unless ExtendedMode is 1. It can only be
// given after an explicit operandUse, hence the 0 in {"PUSHL", 0xEA00, OpLiteral, 0, 1}. RETFIE
// and RETURN carry operandUse 2, an optional operand. LFSR, SCNSTART_LFSR and SCNEND_LFSR share
// opcode 0xEE00 and are told apart by their class alone.
std::vector<I> q8xRows() {
    return {
        {"ADDLW", 0x0F00, OpLiteral}, {"ANDLW", 0x0B00, OpLiteral}, {"IORLW", 0x0900, OpLiteral},
        {"MOVLW", 0x0E00, OpLiteral}, {"MULLW", 0x0D00, OpLiteral}, {"PUSHL", 0xEA00, OpLiteral, 0, 1},
        {"RETLW", 0x0C00, OpLiteral}, {"SUBLW", 0x0800, OpLiteral}, {"XORLW", 0x0A00, OpLiteral},
        {"ADDWF", 0x2400, OpFileDestAccess}, {"ADDWFC", 0x2000, OpFileDestAccess},
        {"ANDWF", 0x1400, OpFileDestAccess}, {"COMF", 0x1C00, OpFileDestAccess},
        {"DCFSNZ", 0x4C00, OpFileDestAccess}, {"DECF", 0x0400, OpFileDestAccess},
        {"DECFSZ", 0x2C00, OpFileDestAccess}, {"INCF", 0x2800, OpFileDestAccess},
        {"INCFSZ", 0x3C00, OpFileDestAccess}, {"INFSNZ", 0x4800, OpFileDestAccess},
        {"IORWF", 0x1000, OpFileDestAccess}, {"MOVF", 0x5000, OpFileDestAccess},
        {"RLCF", 0x3400, OpFileDestAccess}, {"RLNCF", 0x4400, OpFileDestAccess},
        {"RRCF", 0x3000, OpFileDestAccess}, {"RRNCF", 0x4000, OpFileDestAccess},
        {"SUBFWB", 0x5400, OpFileDestAccess}, {"SUBWF", 0x5C00, OpFileDestAccess},
        {"SUBWFB", 0x5800, OpFileDestAccess}, {"SWAPF", 0x3800, OpFileDestAccess},
        {"XORWF", 0x1800, OpFileDestAccess},
        {"CLRF", 0x6A00, OpFileAccess}, {"CPFSEQ", 0x6200, OpFileAccess},
        {"CPFSGT", 0x6400, OpFileAccess}, {"CPFSLT", 0x6000, OpFileAccess},
        {"MOVWF", 0x6E00, OpFileAccess}, {"MULWF", 0x0200, OpFileAccess},
        {"NEGF", 0x6C00, OpFileAccess}, {"SETF", 0x6800, OpFileAccess},
        {"TSTFSZ", 0x6600, OpFileAccess},
        {"BCF", 0x9000, OpFileBitAccess}, {"BSF", 0x8000, OpFileBitAccess},
        {"BTFSC", 0xB000, OpFileBitAccess}, {"BTFSS", 0xA000, OpFileBitAccess},
        {"BTG", 0x7000, OpFileBitAccess},
        {"BC", 0xE200, OpCondBranch}, {"BN", 0xE600, OpCondBranch}, {"BNC", 0xE300, OpCondBranch},
        {"BNN", 0xE700, OpCondBranch}, {"BNOV", 0xE500, OpCondBranch}, {"BNZ", 0xE100, OpCondBranch},
        {"BOV", 0xE400, OpCondBranch}, {"BZ", 0xE000, OpCondBranch},
        {"BRA", 0xD000, OpRelBranch}, {"RCALL", 0xD800, OpRelBranch},
        {"CALL", 0xEC00, OpCall}, {"GOTO", 0xEF00, OpGoto}, {"LFSR", 0xEE00, OpLfsr},
        {"SCNEND_LFSR", 0xEE00, OpScnEndLfsr}, {"SCNSTART_LFSR", 0xEE00, OpScnStartLfsr},
        {"MOVFF", 0xC000, OpMoveFF}, {"MOVLB", 0x0100, OpBankLow},
        {"TBLRD", 0x0008, OpTablePointer}, {"TBLWT", 0x000C, OpTablePointer},
        {"RETFIE", 0x0010, OpFastReturn, 2}, {"RETURN", 0x0012, OpFastReturn, 2},
        {"ADDFSR", 0xE800, OpFsrArith, 0, 1}, {"SUBFSR", 0xE900, OpFsrArith, 0, 1},
        {"ADDULNK", 0xE8C0, OpUlnkArith, 0, 1}, {"SUBULNK", 0xE9C0, OpUlnkArith, 0, 1},
        {"MOVSF", 0xEB00, OpMoveSF, 0, 1}, {"MOVSS", 0xEB80, OpMoveSS, 0, 1},
        {"MOVFX", 0xF000, OpMoveFX, 0, 1},
        {"CALLW", 0x0014, OpNoOperand, 1, 1}, {"CLRWDT", 0x0004, OpNoOperand, 1},
        {"DAW", 0x0007, OpNoOperand, 1}, {"EMULDIS", 0x0016, OpNoOperand, 1, 1},
        {"EMULEN", 0x0015, OpNoOperand, 1, 1}, {"HALT", 0x0001, OpNoOperand, 1},
        {"NOP", 0x0000, OpNoOperand, 1}, {"POP", 0x0006, OpNoOperand, 1},
        {"PUSH", 0x0005, OpNoOperand, 1}, {"RESET", 0x00FF, OpNoOperand, 1},
        {"SLEEP", 0x0003, OpNoOperand, 1}, {"TRAP", 0x00E0, OpNoOperand, 1},
        {"TRET", 0x00E1, OpNoOperand, 1},
    };
}

using S = SpecialMnemonicEntry;
// Marks an absent prefix word or opcode, and equals the default of both fields in
// SpecialMnemonicEntry. Zero could not serve as the mark, since it is the opcode of NOP.
constexpr uint32_t kNone = 0xFFFFFFFF;

// A row gives a prefix word, an opcode, a class and takesOperands. BZ shows the pairing: its
// prefix 0x0643 is the word SKPNZ stands for, and its opcode 0x0A00 is that of GOTO, so it is a
// skip followed by a jump. Note that takesOperands 1 means operands are taken, whereas operandUse
// 1 in the instruction rows means there are none.
std::vector<S> q5xSpecialRows() {
    return {
        {"ADDCF", 0x0603, 0x0280, OpFileDest, 1}, {"ADDDCF", 0x0623, 0x0280, OpFileDest, 1},
        {"B", kNone, 0x0A00, OpGoto, 1}, {"BC", 0x0603, 0x0A00, OpGoto, 1},
        {"BDC", 0x0623, 0x0A00, OpGoto, 1}, {"BNC", 0x0703, 0x0A00, OpGoto, 1},
        {"BNDC", 0x0723, 0x0A00, OpGoto, 1}, {"BNZ", 0x0743, 0x0A00, OpGoto, 1},
        {"BZ", 0x0643, 0x0A00, OpGoto, 1}, {"CLRC", kNone, 0x0403, OpNoOperand, 0},
        {"CLRDC", kNone, 0x0423, OpNoOperand, 0}, {"CLRZ", kNone, 0x0443, OpNoOperand, 0},
        {"HALT", kNone, 0x0001, OpNoOperand, 0}, {"LCALL", kNone, 0x0900, OpLongJump, 1},
        {"LGOTO", kNone, 0x0A00, OpLongJump, 1}, {"MOVFW", kNone, 0x0200, OpMoveFW, 1},
        {"NEGF", kNone, kNone, OpNegateF, 1}, {"RETURN", kNone, 0x0800, OpReturnAsRetlw, 0},
        {"SETC", kNone, 0x0503, OpNoOperand, 0}, {"SETDC", kNone, 0x0523, OpNoOperand, 0},
        {"SETZ", kNone, 0x0543, OpNoOperand, 0}, {"SKPC", kNone, 0x0703, OpNoOperand, 0},
        {"SKPDC", kNone, 0x0723, OpNoOperand, 0}, {"SKPNC", kNone, 0x0603, OpNoOperand, 0},
        {"SKPNDC", kNone, 0x0623, OpNoOperand, 0}, {"SKPNZ", kNone, 0x0643, OpNoOperand, 0},
        {"SKPZ", kNone, 0x0743, OpNoOperand, 0}, {"SUBCF", 0x0603, 0x00C0, OpFileDest, 1},
        {"SUBDCF", 0x0623, 0x00C0, OpFileDest, 1},
    };
}

// Same scheme with the words of this family: BNZ pairs 0x1D03, the word of SKPZ, with the GOTO
// opcode 0x2800. NEGF and SETLAT have neither prefix nor opcode, so only their operand class says
// how they are encoded.
std::vector<S> q6xSpecialRows() {
    return {
        {"ADDCF", 0x1803, 0x0A00, OpFileDest, 1}, {"ADDDCF", 0x1883, 0x0A00, OpFileDest, 1},
        {"B", kNone, 0x2800, OpCallGoto, 1}, {"BC", 0x1803, 0x2800, OpCallGoto, 1},
        {"BDC", 0x1883, 0x2800, OpCallGoto, 1}, {"BNC", 0x1C03, 0x2800, OpCallGoto, 1},
        {"BNDC", 0x1C83, 0x2800, OpCallGoto, 1}, {"BNZ", 0x1D03, 0x2800, OpCallGoto, 1},
        {"BZ", 0x1903, 0x2800, OpCallGoto, 1}, {"CLRC", kNone, 0x1003, OpNoOperandQ6X, 0},
        {"CLRDC", kNone, 0x1083, OpNoOperandQ6X, 0}, {"CLRZ", kNone, 0x1103, OpNoOperandQ6X, 0},
        {"HALT", kNone, 0x0061, OpNoOperandQ6X, 0}, {"LCALL", kNone, 0x2000, OpLongJump, 1},
        {"LGOTO", kNone, 0x2800, OpLongJump, 1}, {"MOVFW", kNone, 0x0800, OpMoveFW, 1},
        {"NEGF", kNone, kNone, OpNegateF, 1}, {"SETC", kNone, 0x1403, OpNoOperandQ6X, 0},
        {"SETDC", kNone, 0x1483, OpNoOperandQ6X, 0}, {"SETLAT", kNone, kNone, OpSetLat, 1},
        {"SETZ", kNone, 0x1503, OpNoOperandQ6X, 0}, {"SKPC", kNone, 0x1C03, OpNoOperandQ6X, 0},
        {"SKPDC", kNone, 0x1C83, OpNoOperandQ6X, 0}, {"SKPNC", kNone, 0x1803, OpNoOperandQ6X, 0},
        {"SKPNDC", kNone, 0x1883, OpNoOperandQ6X, 0}, {"SKPNZ", kNone, 0x1903, OpNoOperandQ6X, 0},
        {"SKPZ", kNone, 0x1D03, OpNoOperandQ6X, 0}, {"SUBCF", 0x1803, 0x0300, OpFileDest, 1},
        {"SUBDCF", 0x1883, 0x0300, OpFileDest, 1},
    };
}

using D = DirectiveEntry;
// The columns after the name are operandUse, labelAllowed, the handler and placesData. Alternative
// spellings are separate rows with one handler: ELSE, #ELSE and .ELSE lead to DirElse, DATA and DW
// to DirDw. Names must be written in upper case, because the lookup upper-cases the word from the
// source and then compares exactly.
std::vector<D> directiveRows() {
    return {
        {"#DEFINE", 0, 0, DirDefine, 0}, {"#ELSE", 1, 0, DirElse, 0}, {"#ENDIF", 1, 0, DirEndif, 0},
        {"#IF", 0, 0, DirIf, 0}, {"#IFDEF", 0, 0, DirIfdef, 0}, {"#IFNDEF", 0, 0, DirIfndef, 0},
        {"#INCLUDE", 0, 0, DirInclude, 0}, {"#UNDEFINE", 0, 0, DirUndefine, 0},
        {".ELSE", 1, 0, DirElse, 0}, {".ENDIF", 1, 0, DirEndif, 0}, {".ENDW", 1, 0, DirEndw, 0},
        {".FI", 1, 0, DirEndif, 0}, {".IF", 0, 0, DirIf, 0}, {".LOCAL", 0, 0, DirLocal, 0},
        {".SET", 0, 1, DirSet, 0}, {".WHILE", 0, 0, DirWhile, 0},
        {"ACCESS_OVR", 2, 1, DirAccessOvr, 1}, {"BANKISEL", 0, 0, DirBankisel, 1},
        {"BANKSEL", 0, 0, DirBanksel, 1}, {"BCDIRECT", 0, 0, DirBcdirect, 1},
        {"CBLOCK", 2, 0, DirCblock, 0}, {"CODE", 2, 1, DirCode, 1},
        {"CODE_PACK", 2, 1, DirCodePack, 1}, {"CONFIG", 0, 0, DirConfig, 1},
        {"CONSTANT", 0, 0, DirConstant, 0}, {"DA", 0, 1, DirDa, 1}, {"DATA", 0, 1, DirDw, 1},
        {"DB", 0, 1, DirDb, 1}, {"DE", 0, 1, DirDe, 1}, {"DT", 0, 1, DirDt, 1},
        {"DW", 0, 1, DirDw, 1}, {"ELSE", 1, 0, DirElse, 0}, {"END", 1, 0, DirEnd, 0},
        {"ENDC", 1, 0, DirEndc, 0}, {"ENDIF", 1, 0, DirEndif, 0}, {"ENDM", 1, 0, DirEndm, 0},
        {"ENDW", 1, 0, DirEndw, 0}, {"EQU", 0, 1, DirEqu, 0}, {"ERROR", 0, 0, DirError, 0},
        {"ERRORLEVEL", 0, 0, DirErrorlevel, 0}, {"EXITM", 1, 0, DirExitm, 0},
        {"EXPAND", 1, 0, DirExpand, 0}, {"EXTERN", 0, 0, DirExtern, 0},
        {"FILL", 0, 1, DirFill, 1}, {"GLOBAL", 0, 0, DirGlobal, 0}, {"IDATA", 2, 1, DirIdata, 1},
        {"IDATA_ACS", 2, 1, DirIdataAcs, 1}, {"IF", 0, 0, DirIf, 0}, {"IFDEF", 0, 0, DirIfdef, 0},
        {"IFNDEF", 0, 0, DirIfndef, 0}, {"INCLUDE", 0, 0, DirInclude, 0},
        {"LIST", 2, 0, DirList, 0}, {"LOCAL", 0, 0, DirLocal, 0}, {"MACRO", 2, 1, DirMacro, 0},
        {"MESSG", 0, 0, DirMessg, 0}, {"NOEXPAND", 1, 0, DirNoexpand, 0},
        {"NOLIST", 1, 0, DirNolist, 0}, {"ORG", 2, 1, DirOrg, 1}, {"PAGE", 1, 0, DirPage, 0},
        {"PAGESEL", 0, 0, DirPagesel, 1}, {"PAGESELW", 0, 0, DirPageselw, 1},
        {"PROCESSOR", 0, 0, DirProcessor, 0}, {"RADIX", 0, 0, DirRadix, 0},
        {"RES", 0, 1, DirRes, 1}, {"SET", 0, 1, DirSet, 0}, {"SPAC", 2, 0, DirSpace, 0},
        {"SPACE", 2, 0, DirSpace, 0}, {"STITLE", 0, 0, DirSubtitle, 0},
        {"SUBTITL", 0, 0, DirSubtitle, 0}, {"SUBTITLE", 0, 0, DirSubtitle, 0},
        {"TITLE", 0, 0, DirTitle, 0}, {"UDATA", 2, 1, DirUdata, 1},
        {"UDATA_ACS", 2, 1, DirUdataAcs, 1}, {"UDATA_OVR", 2, 1, DirUdataOvr, 1},
        {"UDATA_SHR", 2, 1, DirUdataShr, 1}, {"VARIABLE", 0, 0, DirVariable, 0},
        {"WHILE", 0, 0, DirWhile, 0}, {"__BADRAM", 0, 0, DirBadram, 0},
        {"__BADROM", 0, 0, DirBadrom, 0}, {"__CONFIG", 0, 0, DirConfigWord, 1},
        {"__FUSES", 0, 0, DirConfigWord, 1}, {"__IDLOCS", 0, 0, DirIdlocs, 1},
        {"__MAXRAM", 0, 0, DirMaxram, 0}, {"__MAXROM", 0, 0, DirMaxrom, 0},
    };
}

// The member initialisers do the sorting, so a constructed object is ready to search. Nothing
// changes the vectors afterwards; the spans handed out and the address test in indexedSearch both
// depend on their storage staying where it is.
struct Tables {
    std::vector<I> q5x = sortedByName(q5xRows());
    std::vector<I> q6x = sortedByName(q6xRows());
    std::vector<I> q7xa = sortedByName(q7xaRows());
    std::vector<I> q7xb = sortedByName(q7xbRows());
    std::vector<I> q8x = sortedByName(q8xRows());
    std::vector<S> q5xSpecial = sortedByName(q5xSpecialRows());
    std::vector<S> q6xSpecial = sortedByName(q6xSpecialRows());
    // Directive rows are keyed by name instead of mnemonic, so sortedByName does not fit them and
    // the same sort is spelled out here.
    std::vector<D> directives = [] {
        auto rows = directiveRows();
        std::sort(rows.begin(), rows.end(), [](const D& a, const D& b) { return a.name < b.name; });
        return rows;
    }();
};

// A function-local static is built on the first call, so a lookup made during the start-up of
// another source file still finds finished tables.
const Tables& tables() {
    static const Tables t;
    return t;
}

// Views into the static tables, so switching families copies no rows. Both are empty until
// SelectInstructionTables runs, which makes the lookups answer 0 before a processor is chosen.
std::span<const I> currentInstructions;
std::span<const S> currentSpecials;

// Binary search over 1..n by byte order; returns the 1-based index or 0.
template <typename Row, typename Name>
int binarySearch(std::span<const Row> rows, const std::string& word, Name name) {
    // Counting from 1 leaves 0 free to mean not found. For the 33 rows of the Q5X table the first
    // probe is row 17; a smaller word continues in 1..16 and a larger one in 18..33.
    int low = 1, high = static_cast<int>(rows.size());
    while (low <= high) {
        int middle = (low + high) / 2;
        const std::string& entry = name(rows[middle - 1]);
        // std::string::compare orders bytes as unsigned values, exactly as the operator< used for
        // sorting does. The word must already be in upper case.
        int order = word.compare(entry);
        if (order == 0) return middle;
        if (order < 0) high = middle - 1; else low = middle + 1;
    }
    return 0;
}

}  // namespace

// The two data families, FamilyNone and unknown codes get an empty span. The others refer to
// storage that lives until the program ends, so a caller may keep the span.
std::span<const InstructionEntry> InstructionTable(int coreFamily) {
    const Tables& t = tables();
    switch (coreFamily) {
    case FamilyQ5X: return t.q5x;
    case FamilyQ6X: return t.q6x;
    case FamilyQ7XA: return t.q7xa;
    case FamilyQ7XB: return t.q7xb;
    case FamilyQ8X: return t.q8x;
    default: return {};
    }
}

// Only Q5X and Q6X have special mnemonics; for the remaining families the empty span makes each
// such lookup fail at once.
std::span<const SpecialMnemonicEntry> SpecialMnemonicTable(int coreFamily) {
    const Tables& t = tables();
    switch (coreFamily) {
    case FamilyQ5X: return t.q5xSpecial;
    case FamilyQ6X: return t.q6xSpecial;
    default: return {};
    }
}

std::span<const DirectiveEntry> DirectiveTable() { return tables().directives; }

// Every line looks its first words up in the tables, most of them in
// vain (labels): a hash index answers what the binary search over the
// table would, since each name's entry is the one that search finds. A
// mask of the name lengths under each first character turns most words
// that are no name away before they are upper-cased and hashed.
struct TableIndex {
    // Address of the rows the index was built from, null before the first build. It serves as the
    // identity of the table.
    const void* rows = nullptr;
    // Maps an upper-case name to its 1-based row number.
    objfile::NameIndex index;
    size_t longest = 0;
    std::array<uint64_t, 256> lengths{};  // bit n: a name of n characters starts with the byte
};

// Returns the 1-based row of a word in either letter case, or 0. It first brings the index up to
// date with the rows, then rejects by length and first character, and only then folds the word and
// looks it up.
template <typename Row, typename Name>
int indexedSearch(std::span<const Row> rows, std::string_view given, Name name, TableIndex& table) {
    // Leaving before the rebuild test also keeps the present index, so passing through a family
    // without rows and back costs nothing.
    if (rows.empty()) return 0;
    // Comparing addresses is enough because the tables never change or move: the same address
    // means the same rows. Alternating between two families does rebuild the index at each switch.
    if (table.rows != rows.data()) {
        // The new index is assembled in locals and stored at the end, so an exception on the way
        // leaves the old index and its address still matching.
        objfile::NameIndex fresh(rows.size());
        size_t longest = 0;
        std::array<uint64_t, 256> lengths{};
        for (const Row& row : rows) {
            const std::string& entry = name(row);
            // With distinct, sorted names this is the loop position plus one. A row out of order
            // could get 0 here, which reads as not found, just as the plain search would miss it.
            fresh.insert(entry, static_cast<size_t>(binarySearch(rows, entry, name)));
            longest = std::max(longest, entry.size());
            // Shifting a 64-bit value by 64 or more is undefined, and an empty name has no first
            // character to file it under.
            if (!entry.empty() && entry.size() < 64) {
                lengths[static_cast<unsigned char>(entry[0])] |= uint64_t{1} << entry.size();
            }
        }
        // Both the buffer of 64 characters and the shift by the word's length below rely on this
        // limit.
        PLATFORM_CHECK(longest < 64);
        table.rows = rows.data();
        table.index = std::move(fresh);
        table.longest = longest;
        table.lengths = lengths;
    }
    // A word longer than every name finds nothing whatever its case; the
    // others are upper-cased in a short buffer.
    if (given.empty() || given.size() > table.longest) return 0;
    // Folds ASCII letters only, independent of the locale. The cast to unsigned char in the next
    // line keeps bytes from 0x80 up from becoming negative subscripts.
    char lead = given[0] >= 'a' && given[0] <= 'z' ? static_cast<char>(given[0] - 'a' + 'A') : given[0];
    // In the Q5X table the names under 'B' are BCF, BSF, BTFSC and BTFSS, so bits 3 and 5 are set
    // and the mask is 0x28. BUFFER has 6 characters and is dropped here; BEGIN has 5, passes, and
    // is rejected by the hash lookup.
    if (((table.lengths[static_cast<unsigned char>(lead)] >> given.size()) & 1) == 0) return 0;
    char upper[64];
    for (size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The view carries the length, so the buffer needs no terminator. The value found is the
    // stored row number.
    size_t found = table.index.find(std::string_view(upper, given.size()));
    return found == objfile::NameIndex::npos ? 0 : static_cast<int>(found);
}

int FindInstruction(std::string_view word) {
    static TableIndex table;
    int index = indexedSearch(currentInstructions, word,
                              [](const I& row) -> const std::string& { return row.mnemonic; }, table);
    // Extended rows are in the index regardless and are hidden only here, so ExtendedMode can
    // change without a rebuild. With Q8X selected, PUSHL gives 0 until ExtendedMode is 1.
    if (index != 0 && currentInstructions[index - 1].extendedOnly && ExtendedMode != 1) return 0;
    return index;
}

int FindSpecialMnemonic(std::string_view word) {
    static TableIndex table;
    return indexedSearch(currentSpecials, word,
                         [](const S& row) -> const std::string& { return row.mnemonic; }, table);
}

int FindDirective(std::string_view word) {
    static TableIndex table;
    // The longest directive name has 10 characters, so a word cut to 32 is still too long to match
    // and the cut cannot turn a longer word into a directive.
    return indexedSearch(DirectiveTable(), word.substr(0, 32),
                         [](const D& row) -> const std::string& { return row.name; }, table);
}

// The index must be a nonzero result of FindInstruction obtained since the last selection; it is
// not checked. The reference itself stays valid after a later selection, since the row lives in
// the static tables.
const InstructionEntry& CurrentInstruction(int index) { return currentInstructions[index - 1]; }
const SpecialMnemonicEntry& CurrentSpecialMnemonic(int index) { return currentSpecials[index - 1]; }
// Directives do not depend on the family, so these row numbers stay good for the whole run. Zero
// is not a valid index here either.
const DirectiveEntry& Directive(int index) { return DirectiveTable()[index - 1]; }

// A caller that keeps row numbers can compare this value to learn that they are stale, since the
// same number may name another row after a selection. A change of ExtendedMode does not alter it,
// although it can change what FindInstruction returns.
uint64_t InstructionTablesGeneration = 0;

// For Q8X, AccessSplit must hold the new device's value before the call, because AccessHighStart
// is derived from it here.
void SelectInstructionTables(int coreFamily) {
    // Counts selections, not changes: choosing the same family again also raises it.
    ++InstructionTablesGeneration;
    currentInstructions = InstructionTable(coreFamily);
    currentSpecials = SpecialMnemonicTable(coreFamily);
    switch (coreFamily) {
    case FamilyData8:
    case FamilyData16: AddressUnit = 0; break;
    case FamilyQ8X:
        AddressUnit = 2;
        // With an AccessSplit of 0x5F this gives 0xF60.
        AccessHighStart = AccessSplit + 0xF01;
        break;
    // Clearing the family empties both spans but leaves AddressUnit at its previous value.
    case FamilyNone: break;
    default: AddressUnit = 1; break;
    }
}

std::string DeviceNameOf(const std::string& userName) {
    std::string name = UpperCase(userName);
    static const std::string brand = "ZELK";
    // The length test is strict, so a name consisting of the brand word alone is kept instead of
    // becoming empty. The prefix is removed once at most.
    if (name.size() > brand.size() && name.compare(0, brand.size(), brand) == 0) {
        name = name.substr(brand.size());
    }
    return name;
}

// Compares exactly with the folded name, so device names must be stored in upper case and without
// the brand word. The table is in display order, not name order, hence the scan from the top; the
// first match wins.
int FindDevice(const std::string& userName) {
    std::string name = DeviceNameOf(userName);
    auto rows = DeviceTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace harlune
