/*
 * Builds the records that stand for PIC18 program words and turns them into text or into 16-bit
 * words. Each i18_ constructor picks an opcode, a relocation and a literal width, and leaves the
 * rest to a few helpers that take a record from the shared pool and fill operand slots by
 * position. Slot order is the contract: inst_word hands slots 0 to 2 to the setters for operands
 * one to three, and inst_print lists the slots in the same order. Constructors write just the
 * slots they use, so they depend on the pool for the state of the others.
 */
#include "compiler/back/inst.h"
#include "compiler/front/mode.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/back/front_records.h"
#include "compiler/back/record_pool.h"

// The record belongs to the pool, so it must go back through inst_free and not through delete or
// free. A null from the pool is reported before it is returned.
inst* inst_create() {
    inst* ins = record_pool_of<inst>().take();
    if (!ins) post_error(101);
    return ins;
}

// The copy is shallow: both records name the same symbols, which neither owns. Either record can
// then be freed or given new operands without touching the other.
inst* inst_copy(const inst* ins) {
    inst* c = inst_create();
    *c = *ins;
    return c;
}

// Null is ignored, which lets ocodeFree pass a node's instruction pointer on unchecked.
void inst_free(inst* ins) {
    if (ins) record_pool_of<inst>().give(ins);
}

// Starts from a zero word, sets the type bits, then adds each literal in slots 0 to 2 through the
// setter for its position. Slot 3 is not encoded.
uint16_t inst_word(const inst* ins, InstSet set) {
    uint16_t word = 0;
    setInstType(&word, static_cast<InstType>(ins->opcode), set);
    for (int i = 0; i < 3; ++i) {
        if (ins->operand[i].type != LITERAL_OP) continue;
        // The cast keeps the low 16 bits, so a branch displacement of -2 reaches the setter as
        // 0xFFFE.
        const uint16_t v = static_cast<uint16_t>(ins->operand[i].data.literal);
        if (i == 0) setOperandOne(&word, v, set);
        if (i == 1) setOperandTwo(&word, v, set);
        if (i == 2) setOperandThree(&word, v, set);
    }
    return word;
}

// A null symbol or one without a type gets 1, the banked form, because nothing shows that the
// access bank can reach it.
int inst_access_bit(const symbol* sym) {
    const type* t = sym ? sym->data.var.type : nullptr;
    return t && t->range == NEAR_RANGE ? 0 : 1;
}

namespace {

inst* make(int32_t opcode) {
    inst* ins = inst_create();
    ins->opcode = opcode;
    return ins;
}

void lit(inst* ins, int slot, int32_t value) {
    ins->operand[slot].type = LITERAL_OP;
    ins->operand[slot].data.literal = value;
    ins->operand[slot].reloc = 0;
}

// Masks to a byte before storing, so -1 is kept, encoded and printed as 255. Use lit where the
// sign or the higher bits matter.
void lit8(inst* ins, int slot, int32_t value) { lit(ins, slot, value & 0xFF); }

// The offset stays apart from the symbol, and no address is computed here; the relocation kind
// records which part of the address the field needs.
void sym(inst* ins, int slot, symbol* s, int32_t off, int reloc) {
    ins->operand[slot].type = SYMBOL_OP;
    ins->operand[slot].data.symbol.sym = s;
    ins->operand[slot].data.symbol.offset = off;
    ins->operand[slot].reloc = static_cast<uint16_t>(reloc);
}

// Section-size and section-end relocations name a section through its
// section symbol; anything else would make the linker patch garbage.
void require_section_symbol(const symbol* s) {
    // The order of the tests matters: a null symbol or null name stops the check before the first
    // character is read. An empty name fails on the missing dot.
    COMPILER_ASSERT(s != nullptr && s->name != nullptr && s->name[0] == '.');
}

// Register at slot 0, access bit from the symbol at `access_slot`.
inst* reg(int32_t opcode, symbol* s, int32_t off, int reloc, int access_slot) {
    inst* ins = make(opcode);
    sym(ins, 0, s, off, reloc);
    lit(ins, access_slot, inst_access_bit(s));
    return ins;
}

// Slots are register, bit number, access bit. The relocation is a parameter because the set, clear
// and toggle forms pass RELOCT_LOW while the two skip tests pass RELOCT_F.
inst* bitop(int32_t opcode, symbol* s, int32_t off, int32_t bit, int reloc) {
    inst* ins = make(opcode);
    sym(ins, 0, s, off, reloc);
    lit(ins, 1, bit);
    lit(ins, 2, inst_access_bit(s));
    return ins;
}

// Indexed form: k is a literal in the register field and the access bit is forced to 0. With the
// extended instruction set enabled, PIC18 reads such an operand up to 0x5F as an offset from FSR2,
// so a 1 here would address a banked register instead.
inst* idx1(int32_t opcode, int32_t k) {
    inst* ins = make(opcode);
    lit8(ins, 0, k);
    lit(ins, 1, 0);
    return ins;
}

// As idx1, with the bit number between the offset and the access bit, which moves the access bit
// to slot 2.
inst* idxbit(int32_t opcode, int32_t k, int32_t bit) {
    inst* ins = make(opcode);
    lit8(ins, 0, k);
    lit(ins, 1, bit);
    lit(ins, 2, 0);
    return ins;
}

// Stores k unmasked, so negative branch displacements keep their sign in the record and in the
// printed text.
inst* one_lit(int32_t opcode, int32_t k) {
    inst* ins = make(opcode);
    lit(ins, 0, k);
    return ins;
}

inst* one_lit8(int32_t opcode, int32_t k) {
    inst* ins = make(opcode);
    lit8(ins, 0, k);
    return ins;
}

inst* one_sym(int32_t opcode, symbol* s, int32_t off, int reloc) {
    inst* ins = make(opcode);
    sym(ins, 0, s, off, reloc);
    return ins;
}

// Checks the symbol before a record is taken, so a bad symbol is caught at the constructor and not
// when the relocation is applied.
inst* section_sym(int32_t opcode, symbol* s, int32_t off, int reloc) {
    require_section_symbol(s);
    return one_sym(opcode, s, off, reloc);
}

// Appends one operand. A symbol gets its offset unless that is 0, and the high and upper
// relocations wrap the whole sum: symbol buf with offset 2 and RELOCT_HIGH gives "high( buf + 2
// )". Other relocations leave no mark in the text, and a null symbol or name adds an empty name.
void append_operand(std::string& out, const inst_operand& op, bool doubled) {
    if (op.type == SYMBOL_OP) {
        const char* close = "";
        if (op.reloc == RELOCT_HIGH) {
            out += "high( ";
            close = " )";
        } else if (op.reloc == RELOCT_UPPER) {
            out += "upper( ";
            close = " )";
        }
        const symbol* s = op.data.symbol.sym;
        out += s && s->name ? s->name : "";
        if (op.data.symbol.offset != 0) out += " + " + std::to_string(op.data.symbol.offset);
        out += close;
    } else {
        // Widened to 64 bits first, so doubling a large word address cannot overflow.
        int64_t v = op.data.literal;
        out += std::to_string(doubled ? 2 * v : v);
    }
}

}  // namespace

// Writes the mnemonic in lower case, then the operands. The text lives in one static string, so
// two calls within a single printf would both show the later record; copy the first result if both
// are needed.
const char* inst_print(const inst* ins) {
    // No fixed-size buffer: symbol names can be of any length.
    static std::string text;
    text.clear();
    const char* name = "";
    // The range test guards the name lookup. An opcode outside it prints with no mnemonic, just
    // its operands.
    if (ins->opcode >= INSTTYPE_FIRST && ins->opcode <= INSTTYPE_LAST)
        name = getInstName(static_cast<InstType>(ins->opcode));
    // The cast through unsigned char is needed because tolower is undefined for negative char
    // values.
    for (const char* p = name; *p; ++p) text += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (int i = 0; i < 4; ++i) {
        const inst_operand& op = ins->operand[i];
        if (op.type != SYMBOL_OP && op.type != LITERAL_OP) continue;
        text += i == 0 ? " " : ", ";
        // A missing symbol in the first slot is spelled out only outside extended mode; in
        // extended mode the operand goes through append_operand and comes out with an empty name.
        if (!compiler_extended_mode && i == 0 && op.type == SYMBOL_OP && op.data.symbol.sym == nullptr) {
            text += "(--null--)";
            continue;
        }
        // CALL and GOTO literals hold word addresses; the text shows bytes.
        bool doubled = i == 0 && op.type == LITERAL_OP && (ins->opcode == CALL || ins->opcode == GOTO);
        append_operand(text, op, doubled);
    }
    return text.c_str();
}

// d selects the destination: 0 for WREG, 1 for the register. The last parameter is ignored, since
// the access bit comes from the symbol's range.
inst* i18_opWF(int32_t opcode, symbol* s, int32_t off, int32_t d, int32_t) {
    inst* ins = make(opcode);
    sym(ins, 0, s, off, RELOCT_F);
    lit(ins, 1, d);
    lit(ins, 2, inst_access_bit(s));
    return ins;
}

// Same slots as i18_opWF, but with a literal offset in place of the symbol and access bit 0, as in
// idx1.
inst* i18_opWF_idx(int32_t opcode, int32_t k, int32_t d) {
    inst* ins = make(opcode);
    lit8(ins, 0, k);
    lit8(ins, 1, d);
    lit(ins, 2, 0);
    return ins;
}

inst* i18_SETF_idx(int32_t k) { return idx1(SETF, k); }
inst* i18_CLRF_idx(int32_t k) { return idx1(CLRF, k); }
inst* i18_NEGF_idx(int32_t k) { return idx1(NEGF, k); }
inst* i18_MOVWF_idx(int32_t k) { return idx1(MOVWF, k); }
inst* i18_MULWF_idx(int32_t k) { return idx1(MULWF, k); }
inst* i18_TSTFSZ_idx(int32_t k) { return idx1(TSTFSZ, k); }
inst* i18_CPFSLT_idx(int32_t k) { return idx1(CPFSLT, k); }
inst* i18_CPFSGT_idx(int32_t k) { return idx1(CPFSGT, k); }
inst* i18_CPFSEQ_idx(int32_t k) { return idx1(CPFSEQ, k); }
inst* i18_BCF_idx(int32_t k, int32_t bit) { return idxbit(BCF, k, bit); }
inst* i18_BSF_idx(int32_t k, int32_t bit) { return idxbit(BSF, k, bit); }
inst* i18_BTG_idx(int32_t k, int32_t bit) { return idxbit(BTG, k, bit); }
inst* i18_BTFSS_idx(int32_t k, int32_t bit) { return idxbit(BTFSS, k, bit); }
inst* i18_BTFSC_idx(int32_t k, int32_t bit) { return idxbit(BTFSC, k, bit); }
inst* i18_opLW(int32_t opcode, int32_t k) { return one_lit(opcode, k); }
inst* i18_CALLW() { return make(CALLW); }
inst* i18_MOVSS(int32_t k1) { return one_lit8(MOVSS, k1); }
// The second word carries just the destination offset, so k1 is ignored; it was stored by
// i18_MOVSS. The two records must be emitted next to each other.
inst* i18_MOVSS2(int32_t, int32_t k2) { return one_lit8(WORD2, k2); }
inst* i18_MOVSF(int32_t k) { return one_lit8(MOVSF, k); }
inst* i18_MOVSF2(int32_t, symbol* dst, int32_t doff) { return one_sym(WORD2, dst, doff, RELOCT_FF2); }
inst* i18_PUSHL(int32_t k) { return one_lit8(PUSHL, k); }
// This and the next two push one address byte each, so a full 24-bit address takes three records.
inst* i18_PUSHLADDRL(symbol* s, int32_t off) { return one_sym(PUSHL, s, off, RELOCT_LOW); }
inst* i18_PUSHLADDRH(symbol* s, int32_t off) { return one_sym(PUSHL, s, off, RELOCT_HIGH); }
inst* i18_PUSHLADDRU(symbol* s, int32_t off) { return one_sym(PUSHL, s, off, RELOCT_UPPER); }

// k must fit the instruction's six-bit field, 0 to 63; lit8 trims to a byte and does not check
// that.
inst* i18_ADDFSR(int32_t fsr, int32_t k) {
    inst* ins = make(ADDFSR);
    lit8(ins, 0, fsr);
    lit8(ins, 1, k);
    return ins;
}

inst* i18_SUBFSR(int32_t fsr, int32_t k) {
    inst* ins = make(SUBFSR);
    lit8(ins, 0, fsr);
    lit8(ins, 1, k);
    return ins;
}

inst* i18_ADDULNK(int32_t k) { return one_lit8(ADDULNK, k); }
inst* i18_SUBULNK(int32_t k) { return one_lit8(SUBULNK, k); }
inst* i18_RCALLliteral(int32_t k) { return one_lit(RCALL, k); }
inst* i18_TBLRD() { return make(TBLRD); }
inst* i18_TBLRDPOSTINC() { return make(TBLRDPOSTINC); }
inst* i18_TBLRDPOSTDEC() { return make(TBLRDPOSTDEC); }
inst* i18_TBLRDPREINC() { return make(TBLRDPREINC); }
inst* i18_TBLWT() { return make(TBLWT); }
inst* i18_TBLWTPOSTINC() { return make(TBLWTPOSTINC); }
inst* i18_TBLWTPOSTDEC() { return make(TBLWTPOSTDEC); }
inst* i18_TBLWTPREINC() { return make(TBLWTPREINC); }
// The third parameter is ignored here and in i18_CLRF and i18_MOVWF; reg works out the access bit
// from the symbol.
inst* i18_SETF(symbol* s, int32_t off, int32_t) { return reg(SETF, s, off, RELOCT_LOW, 1); }
inst* i18_CLRF(symbol* s, int32_t off, int32_t) { return reg(CLRF, s, off, RELOCT_LOW, 1); }
inst* i18_NEGF(symbol* s, int32_t off) { return reg(NEGF, s, off, RELOCT_LOW, 1); }
inst* i18_BCF(symbol* s, int32_t off, int32_t bit) { return bitop(BCF, s, off, bit, RELOCT_LOW); }
inst* i18_BSF(symbol* s, int32_t off, int32_t bit) { return bitop(BSF, s, off, bit, RELOCT_LOW); }
inst* i18_BTG(symbol* s, int32_t off, int32_t bit) { return bitop(BTG, s, off, bit, RELOCT_LOW); }
inst* i18_BTFSC(symbol* s, int32_t off, int32_t bit) { return bitop(BTFSC, s, off, bit, RELOCT_F); }
inst* i18_BTFSS(symbol* s, int32_t off, int32_t bit) { return bitop(BTFSS, s, off, bit, RELOCT_F); }
inst* i18_MOVWF(symbol* s, int32_t off, int32_t) { return reg(MOVWF, s, off, RELOCT_F, 1); }
inst* i18_MULWF(symbol* s, int32_t off) { return reg(MULWF, s, off, RELOCT_F, 1); }
inst* i18_TSTFSZ(symbol* s, int32_t off) { return reg(TSTFSZ, s, off, RELOCT_F, 1); }
inst* i18_CPFSLT(symbol* s, int32_t off) { return reg(CPFSLT, s, off, RELOCT_F, 1); }
inst* i18_CPFSGT(symbol* s, int32_t off) { return reg(CPFSGT, s, off, RELOCT_F, 1); }
inst* i18_CPFSEQ(symbol* s, int32_t off) { return reg(CPFSEQ, s, off, RELOCT_F, 1); }

// The FSR number takes slot 0, so the symbol sits in slot 1, unlike in the other symbolic
// constructors. The address is split over two words: this one carries RELOCT_LFSR1, and i18_LFSR2
// must follow with the same symbol and offset.
inst* i18_LFSR(symbol* s, int32_t off, int32_t fsr) {
    inst* ins = make(LFSR);
    lit(ins, 0, fsr);
    sym(ins, 1, s, off, RELOCT_LFSR1);
    return ins;
}

inst* i18_LFSR2(symbol* s, int32_t off) { return one_sym(WORD2, s, off, RELOCT_LFSR2); }

inst* i18_LFSRSCNEND(symbol* s, int32_t off, int32_t fsr) {
    require_section_symbol(s);
    inst* ins = make(LFSR);
    lit(ins, 0, fsr);
    sym(ins, 1, s, off, RELOCT_SCNEND_LFSR1);
    return ins;
}

inst* i18_LFSRSCNEND2(symbol* s, int32_t off) { return section_sym(WORD2, s, off, RELOCT_SCNEND_LFSR2); }
inst* i18_MOVFF(symbol* src, int32_t soff) { return one_sym(MOVFF, src, soff, RELOCT_FF1); }
// The source pair is ignored because the first word holds it.
inst* i18_MOVFF2(symbol*, int32_t, symbol* dst, int32_t doff) { return one_sym(WORD2, dst, doff, RELOCT_FF2); }
inst* i18_RETURN(int32_t s) { return one_lit(RETURN, s); }
inst* i18_RETFIE(int32_t s) { return one_lit(RETFIE, s); }
inst* i18_BRA(int32_t k) { return one_lit(BRA, k); }
inst* i18_BZ(int32_t k) { return one_lit(BZ, k); }
inst* i18_BNZ(int32_t k) { return one_lit(BNZ, k); }
inst* i18_BC(int32_t k) { return one_lit(BC, k); }
inst* i18_BNC(int32_t k) { return one_lit(BNC, k); }
inst* i18_BOV(int32_t k) { return one_lit(BOV, k); }
inst* i18_BNOV(int32_t k) { return one_lit(BNOV, k); }
inst* i18_BN(int32_t k) { return one_lit(BN, k); }
inst* i18_BNN(int32_t k) { return one_lit(BNN, k); }
inst* i18_GOTO(symbol* s, int32_t off) { return one_sym(GOTO, s, off, RELOCT_GOTO); }
// Shares RELOCT_CALL2 with i18_CALL2, since the second words of GOTO and CALL have the same
// layout.
inst* i18_GOTO2(symbol* s, int32_t off) { return one_sym(WORD2, s, off, RELOCT_CALL2); }

// fast goes into slot 1 as the bit that makes the call use the shadow registers. It belongs to the
// first word, so i18_CALL2 takes it but ignores it.
inst* i18_CALL(symbol* s, int32_t off, int32_t fast) {
    inst* ins = make(CALL);
    sym(ins, 0, s, off, RELOCT_CALL);
    lit(ins, 1, fast);
    return ins;
}

inst* i18_CALL2(symbol* s, int32_t off, int32_t) { return one_sym(WORD2, s, off, RELOCT_CALL2); }
inst* i18_LADDRL(symbol* s, int32_t off) { return one_sym(MOVLW, s, off, RELOCT_LOW); }
inst* i18_LADDRH(symbol* s, int32_t off) { return one_sym(MOVLW, s, off, RELOCT_HIGH); }
inst* i18_LADDRU(symbol* s, int32_t off) { return one_sym(MOVLW, s, off, RELOCT_UPPER); }
inst* i18_LSCNENDL(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNEND_LOW); }
inst* i18_LSCNENDH(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNEND_HIGH); }
inst* i18_LSCNENDU(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNEND_UPPER); }
inst* i18_LSCNSIZEL(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNSZ_LOW); }
inst* i18_LSCNSIZEH(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNSZ_HIGH); }
inst* i18_LSCNSIZEU(symbol* s, int32_t off) { return section_sym(MOVLW, s, off, RELOCT_SCNSZ_UPPER); }
// Masked to a byte, unlike i18_ADDLW and the other arithmetic and logic literals below: -1 prints
// as 255 here and as -1 there.
inst* i18_MOVLW(int32_t k) { return one_lit8(MOVLW, k); }
inst* i18_ADDLW(int32_t k) { return one_lit(ADDLW, k); }
inst* i18_ADDLWADDRL(symbol* s, int32_t off) { return one_sym(ADDLW, s, off, RELOCT_LOW); }
inst* i18_ADDLWADDRH(symbol* s, int32_t off) { return one_sym(ADDLW, s, off, RELOCT_HIGH); }
inst* i18_ADDLWADDRU(symbol* s, int32_t off) { return one_sym(ADDLW, s, off, RELOCT_UPPER); }
inst* i18_SUBLW(int32_t k) { return one_lit(SUBLW, k); }
inst* i18_SUBADDRL(symbol* s, int32_t off) { return one_sym(SUBLW, s, off, RELOCT_LOW); }
inst* i18_ANDLW(int32_t k) { return one_lit(ANDLW, k); }
inst* i18_ANDLWADDRL(symbol* s, int32_t off) { return one_sym(ANDLW, s, off, RELOCT_LOW); }
inst* i18_IORLW(int32_t k) { return one_lit(IORLW, k); }
inst* i18_IORLWADDRL(symbol* s, int32_t off) { return one_sym(IORLW, s, off, RELOCT_LOW); }
inst* i18_XORLW(int32_t k) { return one_lit(XORLW, k); }
inst* i18_XORLWADDRL(symbol* s, int32_t off) { return one_sym(XORLW, s, off, RELOCT_LOW); }
inst* i18_MULLW(int32_t k) { return one_lit(MULLW, k); }
inst* i18_RETLW(int32_t k) { return one_lit(RETLW, k); }
inst* i18_MOVLB(int32_t k) { return one_lit(MOVLB, k); }
// The bank number is the high byte of the address, hence RELOCT_HIGH: address 0x0312 selects bank
// 3.
inst* i18_BANKSEL(symbol* s, int32_t off) { return one_sym(MOVLB, s, off, RELOCT_HIGH); }
inst* i18_NOP() { return make(NOP); }
