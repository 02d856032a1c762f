// Instruction records: one per program word of generated code, holding the
// instruction type and up to three operands in symbolic form, and the
// constructors that make them. A two-word instruction is two records, the
// second of type WORD2.
#pragma once

#include <cstdint>

#include "LanguageToolShared/mginst.h"

struct symbol;

enum operand_type_t : int32_t { NO_OP = 0, SYMBOL_OP = 1, LITERAL_OP = 2 };

// The operand's value comes first: its pointer sets the alignment, and the
// kind and relocation then share one word after it. Kind first left a gap
// before the value and another after the relocation, a third of every
// instruction record, and a large unit holds millions of them.
struct inst_operand {
    struct {
        union {
            int32_t literal;
            struct {
                symbol* sym;  // not owned
                int32_t offset;
            } symbol;
        };
    } data;
    int32_t type;    // operand_type_t
    uint16_t reloc;  // RELOCT_* of a symbol; 0xFFFF: the operand carries no relocation
};
static_assert(sizeof(void*) != 8 || sizeof(inst_operand) == 24, "an operand outgrew its 24 bytes");

struct inst {
    int32_t opcode;  // InstType
    uint8_t from_asm;
    inst_operand operand[4];
};

constexpr uint16_t NO_RELOC = 0xFFFF;

inst* inst_create();
inst* inst_copy(const inst* ins);
void inst_free(inst* ins);
// Text of the record; valid until the next call.
const char* inst_print(const inst* ins);

// The program word of the record in the instruction set: its type with its
// literal operands; a symbolic operand's field stays 0 for its relocation.
uint16_t inst_word(const inst* ins, InstSet set);

// The access bit a symbolic register operand takes: 0 for a near symbol.
int inst_access_bit(const symbol* sym);

// Byte-oriented file-register instructions and their indexed forms.
inst* i18_opWF(int32_t opcode, symbol* sym, int32_t off, int32_t d, int32_t a);
inst* i18_opWF_idx(int32_t opcode, int32_t k, int32_t d);
inst* i18_SETF_idx(int32_t k);
inst* i18_CLRF_idx(int32_t k);
inst* i18_NEGF_idx(int32_t k);
inst* i18_MOVWF_idx(int32_t k);
inst* i18_MULWF_idx(int32_t k);
inst* i18_TSTFSZ_idx(int32_t k);
inst* i18_CPFSLT_idx(int32_t k);
inst* i18_CPFSGT_idx(int32_t k);
inst* i18_CPFSEQ_idx(int32_t k);
inst* i18_BCF_idx(int32_t k, int32_t bit);
inst* i18_BSF_idx(int32_t k, int32_t bit);
inst* i18_BTG_idx(int32_t k, int32_t bit);
inst* i18_BTFSS_idx(int32_t k, int32_t bit);
inst* i18_BTFSC_idx(int32_t k, int32_t bit);
inst* i18_opLW(int32_t opcode, int32_t k);
inst* i18_CALLW();
inst* i18_MOVSS(int32_t k1);
inst* i18_MOVSS2(int32_t k1, int32_t k2);
inst* i18_MOVSF(int32_t k);
inst* i18_MOVSF2(int32_t k, symbol* dst, int32_t doff);
inst* i18_PUSHL(int32_t k);
inst* i18_PUSHLADDRL(symbol* sym, int32_t off);
inst* i18_PUSHLADDRH(symbol* sym, int32_t off);
inst* i18_PUSHLADDRU(symbol* sym, int32_t off);
inst* i18_ADDFSR(int32_t fsr, int32_t k);
inst* i18_SUBFSR(int32_t fsr, int32_t k);
inst* i18_ADDULNK(int32_t k);
inst* i18_SUBULNK(int32_t k);
inst* i18_RCALLliteral(int32_t k);
inst* i18_TBLRD();
inst* i18_TBLRDPOSTINC();
inst* i18_TBLRDPOSTDEC();
inst* i18_TBLRDPREINC();
inst* i18_TBLWT();
inst* i18_TBLWTPOSTINC();
inst* i18_TBLWTPOSTDEC();
inst* i18_TBLWTPREINC();
inst* i18_SETF(symbol* sym, int32_t off, int32_t a);
inst* i18_CLRF(symbol* sym, int32_t off, int32_t a);
inst* i18_NEGF(symbol* sym, int32_t off);
inst* i18_BCF(symbol* sym, int32_t off, int32_t bit);
inst* i18_BSF(symbol* sym, int32_t off, int32_t bit);
inst* i18_BTG(symbol* sym, int32_t off, int32_t bit);
inst* i18_BTFSC(symbol* sym, int32_t off, int32_t bit);
inst* i18_BTFSS(symbol* sym, int32_t off, int32_t bit);
inst* i18_MOVWF(symbol* sym, int32_t off, int32_t a);
inst* i18_MULWF(symbol* sym, int32_t off);
inst* i18_TSTFSZ(symbol* sym, int32_t off);
inst* i18_CPFSLT(symbol* sym, int32_t off);
inst* i18_CPFSGT(symbol* sym, int32_t off);
inst* i18_CPFSEQ(symbol* sym, int32_t off);
inst* i18_LFSR(symbol* sym, int32_t off, int32_t fsr);
inst* i18_LFSR2(symbol* sym, int32_t off);
inst* i18_LFSRSCNEND(symbol* sym, int32_t off, int32_t fsr);
inst* i18_LFSRSCNEND2(symbol* sym, int32_t off);
inst* i18_MOVFF(symbol* src, int32_t soff);
inst* i18_MOVFF2(symbol* src, int32_t soff, symbol* dst, int32_t doff);
inst* i18_RETURN(int32_t s);
inst* i18_RETFIE(int32_t s);
inst* i18_BRA(int32_t k);
inst* i18_BZ(int32_t k);
inst* i18_BNZ(int32_t k);
inst* i18_BC(int32_t k);
inst* i18_BNC(int32_t k);
inst* i18_BOV(int32_t k);
inst* i18_BNOV(int32_t k);
inst* i18_BN(int32_t k);
inst* i18_BNN(int32_t k);
inst* i18_GOTO(symbol* sym, int32_t off);
inst* i18_GOTO2(symbol* sym, int32_t off);
inst* i18_CALL(symbol* sym, int32_t off, int32_t s);
inst* i18_CALL2(symbol* sym, int32_t off, int32_t s);
inst* i18_LADDRL(symbol* sym, int32_t off);
inst* i18_LADDRH(symbol* sym, int32_t off);
inst* i18_LADDRU(symbol* sym, int32_t off);
inst* i18_LSCNENDL(symbol* sym, int32_t off);
inst* i18_LSCNENDH(symbol* sym, int32_t off);
inst* i18_LSCNENDU(symbol* sym, int32_t off);
inst* i18_LSCNSIZEL(symbol* sym, int32_t off);
inst* i18_LSCNSIZEH(symbol* sym, int32_t off);
inst* i18_LSCNSIZEU(symbol* sym, int32_t off);
inst* i18_MOVLW(int32_t k);
inst* i18_ADDLW(int32_t k);
inst* i18_ADDLWADDRL(symbol* sym, int32_t off);
inst* i18_ADDLWADDRH(symbol* sym, int32_t off);
inst* i18_ADDLWADDRU(symbol* sym, int32_t off);
inst* i18_SUBLW(int32_t k);
inst* i18_SUBADDRL(symbol* sym, int32_t off);
inst* i18_ANDLW(int32_t k);
inst* i18_ANDLWADDRL(symbol* sym, int32_t off);
inst* i18_IORLW(int32_t k);
inst* i18_IORLWADDRL(symbol* sym, int32_t off);
inst* i18_XORLW(int32_t k);
inst* i18_XORLWADDRL(symbol* sym, int32_t off);
inst* i18_MULLW(int32_t k);
inst* i18_RETLW(int32_t k);
inst* i18_MOVLB(int32_t k);
inst* i18_BANKSEL(symbol* sym, int32_t off);
inst* i18_NOP();
