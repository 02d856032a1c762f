// Instruction database: one numbering of instruction types across the four
// families and a word codec per family (decode a program word into type and
// operands, build one from them), with validity checks, disassembly and
// mnemonic lookup on top.
//
// A word is built from zero: setInstType first, then the operand setters,
// which decode the word's type again on every call. The word-taking functions
// need a word that decodes in the family (test outside words with
// isOpcodeValid first). Wrong arguments (an instruction set other than 1-4,
// a type the family does not encode, an undecodable word, an operand number
// other than 0-2) are internal errors that stop the program through
// PLATFORM_CHECK. The relocation and second-word queries answer -1 for none.
#pragma once

#include <cstdint>

#include "LanguageToolShared/mgproc.h"
#include "LanguageToolShared/reloc_types.h"

// 1-104: the mnemonics of all families and WORD2 (the second word of a
// two-word instruction) in alphabetical order; BANKSEL and PAGESEL are names
// only, encoded by no family.
enum InstType : int {
    ADDFSR = 1,
    ADDLW = 2,
    ADDULNK = 3,
    ADDWF = 4,
    ADDWFC = 5,
    ANDLW = 6,
    ANDWF = 7,
    BC = 8,
    BCF = 9,
    BN = 10,
    BNC = 11,
    BNN = 12,
    BNOV = 13,
    BNZ = 14,
    BOV = 15,
    BRA = 16,
    BSF = 17,
    BTFSC = 18,
    BTFSS = 19,
    BTG = 20,
    BZ = 21,
    CALL = 22,
    CALLW = 23,
    CLRF = 24,
    CLRW = 25,
    CLRWDT = 26,
    COMF = 27,
    CPFSEQ = 28,
    CPFSGT = 29,
    CPFSLT = 30,
    DAW = 31,
    DCFSNZ = 32,
    DECF = 33,
    DECFSZ = 34,
    GOTO = 35,
    HALT = 36,
    INCF = 37,
    INCFSZ = 38,
    INFSNZ = 39,
    IORLW = 40,
    IORWF = 41,
    LCALL = 42,
    LFSR = 43,
    LOG = 44,
    MOVF = 45,
    MOVFF = 46,
    MOVFP = 47,
    MOVLB = 48,
    MOVLR = 49,
    MOVLW = 50,
    MOVPF = 51,
    MOVSF = 52,
    MOVSS = 53,
    MOVWF = 54,
    MULLW = 55,
    MULWF = 56,
    NEGF = 57,
    NEGW = 58,
    NOP = 59,
    OPTION = 60,
    PAUSE = 61,
    POP = 62,
    PUSH = 63,
    PUSHL = 64,
    RCALL = 65,
    RESET = 66,
    RETFIE = 67,
    RETLW = 68,
    RETURN = 69,
    RLCF = 70,
    RLF = 71,
    RLNCF = 72,
    RRCF = 73,
    RRF = 74,
    RRNCF = 75,
    SETF = 76,
    SLEEP = 77,
    STOP = 78,
    SUBFSR = 79,
    SUBFWB = 80,
    SUBLW = 81,
    SUBULNK = 82,
    SUBWF = 83,
    SUBWFB = 84,
    SWAPF = 85,
    TABLRD = 86,
    TABLWT = 87,
    TBLRD = 88,
    TBLRDPOSTDEC = 89,
    TBLRDPOSTINC = 90,
    TBLRDPREINC = 91,
    TBLWT = 92,
    TBLWTPOSTDEC = 93,
    TBLWTPOSTINC = 94,
    TBLWTPREINC = 95,
    TLRD = 96,
    TLWT = 97,
    TRAP = 98,
    TRET = 99,
    TRIS = 100,
    TSTFSZ = 101,
    WORD2 = 102,
    XORLW = 103,
    XORWF = 104,
    BANKSEL = 105,
    PAGESEL = 106,
};

constexpr int INSTTYPE_FIRST = ADDFSR;
constexpr int INSTTYPE_LAST = PAGESEL;

// Upper-case mnemonic of a type 1-106; constant text.
const char* getInstName(InstType type);

InstType getInstType(uint16_t word, InstSet set);
// Replaces the type's fixed bits of the word; operand bits and bits above the
// family's width stay.
void setInstType(uint16_t* word, InstType type, InstSet set);
// Right-aligned unsigned field value; 0 when the type has no such field.
uint16_t getOperandOne(uint16_t word, InstSet set);
uint16_t getOperandTwo(uint16_t word, InstSet set);
uint16_t getOperandThree(uint16_t word, InstSet set);
uint16_t getOperand(uint16_t word, InstSet set, int operand);  // operand 0-2
// Writes the value's low bits into the field; no change without a field.
void setOperandOne(uint16_t* word, uint16_t value, InstSet set);
void setOperandTwo(uint16_t* word, uint16_t value, InstSet set);
void setOperandThree(uint16_t* word, uint16_t value, InstSet set);
int hasOperandOne(InstType type, InstSet set);
int hasOperandTwo(InstType type, InstSet set);
int hasOperandThree(InstType type, InstSet set);
int hasOperand(InstType type, InstSet set, int operand);  // operand 0-2
int hasWord2(InstType type, InstSet set);
// Relocation type (RELOCT_*) a symbolic value of the operand carries, or -1.
int getOperandOneReloct(InstType type, InstSet set);
int getOperandTwoReloct(InstType type, InstSet set);
int getOperandThreeReloct(InstType type, InstSet set);
int getOperandReloct(InstType type, InstSet set, int operand);  // operand 0-2
int getWord2Reloct(InstType type, InstSet set);
// Operand (1-3) the second word continues; -1 without a second word (0 for
// the Q8X types RCALL, TRAP and TRET).
int getWord2Arg(InstType type, InstSet set);

// 1 when the word is an instruction of the family; in Q8X the extended-only
// types count only when extended is set.
int isOpcodeValid(uint16_t word, InstSet set, int extended);
// The extended Q8X core's indexed literal-offset form: a file-register
// instruction (a register operand with an access bit) whose access bit is
// clear and whose register lies below Q8X_INDEXED_OFFSET_END addresses
// [FSR2 + register], a slot of the stack frame, rather than the lower access
// bank. 1 when the Q8X word has that shape; whether the core reads it so
// depends on the mode alone. 0 for any other word, undecodable ones too.
constexpr uint16_t Q8X_INDEXED_OFFSET_END = 0x60;
int isIndexedLiteralOffset(uint16_t word);
// Text of the instruction at a valid word (Q8X also reads the next word and
// uses the byte address for branch targets). *count gets 1 or 2, the words
// the instruction occupies. The text lives in a per-family buffer that the
// family's next call overwrites.
const char* disasm(uint32_t address, uint16_t word, uint16_t next, uint8_t* count,
                   InstSet set, int extended);
// 1 and *type set when the text (any letter case, untrimmed) is a mnemonic of
// the family; 0 with *type untouched otherwise.
int mnemonic2type(const char* mnemonic, InstType* type, InstSet set, int extended);

// The family variants behind the dispatchers. They take the dispatcher's
// arguments without the instruction set; only the Q8X variants use the
// extended flag, the address and the next word.
InstType getInstType_Q6X(uint16_t word);
void setInstType_Q6X(uint16_t* word, InstType type);
uint16_t getOperandOne_Q6X(uint16_t word);
uint16_t getOperandTwo_Q6X(uint16_t word);
uint16_t getOperandThree_Q6X(uint16_t word);
void setOperandOne_Q6X(uint16_t* word, uint16_t value);
void setOperandTwo_Q6X(uint16_t* word, uint16_t value);
void setOperandThree_Q6X(uint16_t* word, uint16_t value);
int hasOperandOne_Q6X(InstType type);
int hasOperandTwo_Q6X(InstType type);
int hasOperandThree_Q6X(InstType type);
int hasWord2_Q6X(InstType type);
int getOperandOneReloct_Q6X(InstType type);
int getOperandTwoReloct_Q6X(InstType type);
int getOperandThreeReloct_Q6X(InstType type);
int getWord2Reloct_Q6X(InstType type);
int getWord2Arg_Q6X(InstType type);
int isOpcodeValid_Q6X(uint16_t word, int extended);
const char* disasm_Q6X(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, int extended);
int mnemonic2type_Q6X(const char* mnemonic, InstType* type, int extended);

InstType getInstType_Q7X(uint16_t word);
void setInstType_Q7X(uint16_t* word, InstType type);
uint16_t getOperandOne_Q7X(uint16_t word);
uint16_t getOperandTwo_Q7X(uint16_t word);
uint16_t getOperandThree_Q7X(uint16_t word);
void setOperandOne_Q7X(uint16_t* word, uint16_t value);
void setOperandTwo_Q7X(uint16_t* word, uint16_t value);
void setOperandThree_Q7X(uint16_t* word, uint16_t value);
int hasOperandOne_Q7X(InstType type);
int hasOperandTwo_Q7X(InstType type);
int hasOperandThree_Q7X(InstType type);
int hasWord2_Q7X(InstType type);
int getOperandOneReloct_Q7X(InstType type);
int getOperandTwoReloct_Q7X(InstType type);
int getOperandThreeReloct_Q7X(InstType type);
int getWord2Reloct_Q7X(InstType type);
int getWord2Arg_Q7X(InstType type);
int isOpcodeValid_Q7X(uint16_t word, int extended);
const char* disasm_Q7X(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, int extended);
int mnemonic2type_Q7X(const char* mnemonic, InstType* type, int extended);

InstType getInstType_Q5X(uint16_t word);
void setInstType_Q5X(uint16_t* word, InstType type);
uint16_t getOperandOne_Q5X(uint16_t word);
uint16_t getOperandTwo_Q5X(uint16_t word);
uint16_t getOperandThree_Q5X(uint16_t word);
void setOperandOne_Q5X(uint16_t* word, uint16_t value);
void setOperandTwo_Q5X(uint16_t* word, uint16_t value);
void setOperandThree_Q5X(uint16_t* word, uint16_t value);
int hasOperandOne_Q5X(InstType type);
int hasOperandTwo_Q5X(InstType type);
int hasOperandThree_Q5X(InstType type);
int hasWord2_Q5X(InstType type);
int getOperandOneReloct_Q5X(InstType type);
int getOperandTwoReloct_Q5X(InstType type);
int getOperandThreeReloct_Q5X(InstType type);
int getWord2Reloct_Q5X(InstType type);
int getWord2Arg_Q5X(InstType type);
int isOpcodeValid_Q5X(uint16_t word, int extended);
const char* disasm_Q5X(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, int extended);
int mnemonic2type_Q5X(const char* mnemonic, InstType* type, int extended);

InstType getInstType_Q8X(uint16_t word);
void setInstType_Q8X(uint16_t* word, InstType type);
uint16_t getOperandOne_Q8X(uint16_t word);
uint16_t getOperandTwo_Q8X(uint16_t word);
uint16_t getOperandThree_Q8X(uint16_t word);
void setOperandOne_Q8X(uint16_t* word, uint16_t value);
void setOperandTwo_Q8X(uint16_t* word, uint16_t value);
void setOperandThree_Q8X(uint16_t* word, uint16_t value);
int hasOperandOne_Q8X(InstType type);
int hasOperandTwo_Q8X(InstType type);
int hasOperandThree_Q8X(InstType type);
int hasWord2_Q8X(InstType type);
int getOperandOneReloct_Q8X(InstType type);
int getOperandTwoReloct_Q8X(InstType type);
int getOperandThreeReloct_Q8X(InstType type);
int getWord2Reloct_Q8X(InstType type);
int getWord2Arg_Q8X(InstType type);
int isOpcodeValid_Q8X(uint16_t word, int extended);
const char* disasm_Q8X(uint32_t address, uint16_t word, uint16_t next, uint8_t* count, int extended);
int mnemonic2type_Q8X(const char* mnemonic, InstType* type, int extended);
