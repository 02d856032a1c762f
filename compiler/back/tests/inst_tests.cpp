/*
 * Checks the functions that build single machine instructions, and the printing and copying of
 * them. Most of it is one table: a row builds an instruction from the fixture's symbols or from
 * plain numbers, and a loop compares opcode, printed text and relocations, then frees it.
 * Relocations are checked apart from the text because different ones can print alike. Smaller
 * tests cover the two halves of a move, the refusal of ordinary symbols where a section is needed,
 * operands set by hand for the printer, and the copy.
 */
#include <functional>

#include "back_test_util.h"

namespace {

// near_ and far_ differ in range, which decides the access bit in the expected text. scn_ stands
// for a section: the constructors for section ends and sizes accept it and refuse far_. The names
// n, f and .data appear in the expected strings, so a rename here means changing those too.
class InstTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        near_ = var("n", NEAR_RANGE);
        far_ = var("f", FAR_RANGE);
        scn_ = var(".data", FAR_RANGE);
    }
    symbol* near_ = nullptr;
    symbol* far_ = nullptr;
    symbol* scn_ = nullptr;
};

// One row of the table. make gets the three symbols as arguments, so the lambdas capture nothing,
// and the instruction is built when the loop reaches the row, which also frees it.
struct Case {
    const char* name;
    std::function<inst*(symbol* near, symbol* far, symbol* scn)> make;
    int opcode;
    const char* text;                // printed form: operands, masking, access bits
    // Index i is operand slot i, so a symbol in slot 1 needs a 0 in front: LFSR has the number of
    // the FSR in slot 0 and uses {0, RELOCT_LFSR1}. Slots past the end of the list get no
    // relocation check, and an empty list checks none.
    std::vector<int> relocs;         // relocation of each operand slot that holds a symbol
};

// Every constructor: opcode, operand values with masking and the access bit
// taken from the symbol (near -> 0, anything else -> 1, whatever the caller
// passed), and the relocation of each symbolic operand.
TEST_F(InstTest, EveryConstructor) {
    using S = symbol*;
    // Inputs above 255 show which operands are cut to a byte: 0x1FF gives 255 in i18_MOVLW but
    // stays 511 in i18_ADDLW and i18_opLW. The second word of a two-word instruction has the
    // opcode WORD2, not that of its first word. The MOVLW rows for section ends and sizes print
    // the same "movlw .data", so the relocation column is what tells them apart. BCF, BSF and BTG
    // carry RELOCT_LOW where BTFSC and BTFSS carry RELOCT_F.
    const std::vector<Case> cases = {
        {"opWF far", [](S, S f, S) { return i18_opWF(ADDWF, f, 3, 1, 0); }, ADDWF, "addwf f + 3, 1, 1", {RELOCT_F}},
        {"opWF near", [](S n, S, S) { return i18_opWF(XORWF, n, 0, 0, 1); }, XORWF, "xorwf n, 0, 0", {RELOCT_F}},
        {"opWF_idx", [](S, S, S) { return i18_opWF_idx(COMF, 0x105, 0x101); }, COMF, "comf 5, 1, 0", {}},
        {"SETF_idx", [](S, S, S) { return i18_SETF_idx(0x1FE); }, SETF, "setf 254, 0", {}},
        {"CLRF_idx", [](S, S, S) { return i18_CLRF_idx(7); }, CLRF, "clrf 7, 0", {}},
        {"NEGF_idx", [](S, S, S) { return i18_NEGF_idx(7); }, NEGF, "negf 7, 0", {}},
        {"MOVWF_idx", [](S, S, S) { return i18_MOVWF_idx(7); }, MOVWF, "movwf 7, 0", {}},
        {"MULWF_idx", [](S, S, S) { return i18_MULWF_idx(7); }, MULWF, "mulwf 7, 0", {}},
        {"TSTFSZ_idx", [](S, S, S) { return i18_TSTFSZ_idx(7); }, TSTFSZ, "tstfsz 7, 0", {}},
        {"CPFSLT_idx", [](S, S, S) { return i18_CPFSLT_idx(7); }, CPFSLT, "cpfslt 7, 0", {}},
        {"CPFSGT_idx", [](S, S, S) { return i18_CPFSGT_idx(7); }, CPFSGT, "cpfsgt 7, 0", {}},
        {"CPFSEQ_idx", [](S, S, S) { return i18_CPFSEQ_idx(7); }, CPFSEQ, "cpfseq 7, 0", {}},
        {"BCF_idx", [](S, S, S) { return i18_BCF_idx(0x102, 3); }, BCF, "bcf 2, 3, 0", {}},
        {"BSF_idx", [](S, S, S) { return i18_BSF_idx(2, 3); }, BSF, "bsf 2, 3, 0", {}},
        {"BTG_idx", [](S, S, S) { return i18_BTG_idx(2, 3); }, BTG, "btg 2, 3, 0", {}},
        {"BTFSS_idx", [](S, S, S) { return i18_BTFSS_idx(2, 3); }, BTFSS, "btfss 2, 3, 0", {}},
        {"BTFSC_idx", [](S, S, S) { return i18_BTFSC_idx(2, 3); }, BTFSC, "btfsc 2, 3, 0", {}},
        {"opLW", [](S, S, S) { return i18_opLW(SUBLW, 0x1FF); }, SUBLW, "sublw 511", {}},
        {"CALLW", [](S, S, S) { return i18_CALLW(); }, CALLW, "callw", {}},
        {"MOVSS", [](S, S, S) { return i18_MOVSS(0x181); }, MOVSS, "movss 129", {}},
        {"MOVSS2", [](S, S, S) { return i18_MOVSS2(1, 0x102); }, WORD2, "word2 2", {}},
        {"MOVSF", [](S, S, S) { return i18_MOVSF(0x104); }, MOVSF, "movsf 4", {}},
        {"MOVSF2", [](S, S f, S) { return i18_MOVSF2(4, f, 1); }, WORD2, "word2 f + 1", {RELOCT_FF2}},
        {"PUSHL", [](S, S, S) { return i18_PUSHL(0x1AB); }, PUSHL, "pushl 171", {}},
        {"PUSHLADDRL", [](S, S f, S) { return i18_PUSHLADDRL(f, 0); }, PUSHL, "pushl f", {RELOCT_LOW}},
        {"PUSHLADDRH", [](S, S f, S) { return i18_PUSHLADDRH(f, 2); }, PUSHL, "pushl high( f + 2 )", {RELOCT_HIGH}},
        {"PUSHLADDRU", [](S, S f, S) { return i18_PUSHLADDRU(f, 0); }, PUSHL, "pushl upper( f )", {RELOCT_UPPER}},
        {"ADDFSR", [](S, S, S) { return i18_ADDFSR(0x101, 63); }, ADDFSR, "addfsr 1, 63", {}},
        {"SUBFSR", [](S, S, S) { return i18_SUBFSR(2, 0x13F); }, SUBFSR, "subfsr 2, 63", {}},
        {"ADDULNK", [](S, S, S) { return i18_ADDULNK(0x104); }, ADDULNK, "addulnk 4", {}},
        {"SUBULNK", [](S, S, S) { return i18_SUBULNK(4); }, SUBULNK, "subulnk 4", {}},
        {"RCALLliteral", [](S, S, S) { return i18_RCALLliteral(-300); }, RCALL, "rcall -300", {}},
        {"TBLRD", [](S, S, S) { return i18_TBLRD(); }, TBLRD, "tblrd", {}},
        {"TBLRDPOSTINC", [](S, S, S) { return i18_TBLRDPOSTINC(); }, TBLRDPOSTINC, "tblrdpostinc", {}},
        {"TBLRDPOSTDEC", [](S, S, S) { return i18_TBLRDPOSTDEC(); }, TBLRDPOSTDEC, "tblrdpostdec", {}},
        {"TBLRDPREINC", [](S, S, S) { return i18_TBLRDPREINC(); }, TBLRDPREINC, "tblrdpreinc", {}},
        {"TBLWT", [](S, S, S) { return i18_TBLWT(); }, TBLWT, "tblwt", {}},
        {"TBLWTPOSTINC", [](S, S, S) { return i18_TBLWTPOSTINC(); }, TBLWTPOSTINC, "tblwtpostinc", {}},
        {"TBLWTPOSTDEC", [](S, S, S) { return i18_TBLWTPOSTDEC(); }, TBLWTPOSTDEC, "tblwtpostdec", {}},
        {"TBLWTPREINC", [](S, S, S) { return i18_TBLWTPREINC(); }, TBLWTPREINC, "tblwtpreinc", {}},
        {"SETF far", [](S, S f, S) { return i18_SETF(f, 0, 0); }, SETF, "setf f, 1", {RELOCT_LOW}},
        {"CLRF near", [](S n, S, S) { return i18_CLRF(n, 0, 1); }, CLRF, "clrf n, 0", {RELOCT_LOW}},
        {"NEGF", [](S, S f, S) { return i18_NEGF(f, 1); }, NEGF, "negf f + 1, 1", {RELOCT_LOW}},
        {"BCF", [](S n, S, S) { return i18_BCF(n, 0, 7); }, BCF, "bcf n, 7, 0", {RELOCT_LOW}},
        {"BSF", [](S, S f, S) { return i18_BSF(f, 0, 0); }, BSF, "bsf f, 0, 1", {RELOCT_LOW}},
        {"BTG", [](S, S f, S) { return i18_BTG(f, 0, 1); }, BTG, "btg f, 1, 1", {RELOCT_LOW}},
        {"BTFSC", [](S n, S, S) { return i18_BTFSC(n, 2, 4); }, BTFSC, "btfsc n + 2, 4, 0", {RELOCT_F}},
        {"BTFSS", [](S, S f, S) { return i18_BTFSS(f, 0, 4); }, BTFSS, "btfss f, 4, 1", {RELOCT_F}},
        {"MOVWF near a=1", [](S n, S, S) { return i18_MOVWF(n, 0, 1); }, MOVWF, "movwf n, 0", {RELOCT_F}},
        {"MOVWF far a=0", [](S, S f, S) { return i18_MOVWF(f, 2, 0); }, MOVWF, "movwf f + 2, 1", {RELOCT_F}},
        {"MULWF", [](S, S f, S) { return i18_MULWF(f, 0); }, MULWF, "mulwf f, 1", {RELOCT_F}},
        {"TSTFSZ", [](S n, S, S) { return i18_TSTFSZ(n, 0); }, TSTFSZ, "tstfsz n, 0", {RELOCT_F}},
        {"CPFSLT", [](S, S f, S) { return i18_CPFSLT(f, 0); }, CPFSLT, "cpfslt f, 1", {RELOCT_F}},
        {"CPFSGT", [](S, S f, S) { return i18_CPFSGT(f, 0); }, CPFSGT, "cpfsgt f, 1", {RELOCT_F}},
        {"CPFSEQ", [](S, S f, S) { return i18_CPFSEQ(f, 0); }, CPFSEQ, "cpfseq f, 1", {RELOCT_F}},
        {"LFSR", [](S, S f, S) { return i18_LFSR(f, 1, 2); }, LFSR, "lfsr 2, f + 1", {0, RELOCT_LFSR1}},
        {"LFSR2", [](S, S f, S) { return i18_LFSR2(f, 1); }, WORD2, "word2 f + 1", {RELOCT_LFSR2}},
        {"LFSRSCNEND", [](S, S, S s) { return i18_LFSRSCNEND(s, 0, 0); }, LFSR, "lfsr 0, .data",
         {0, RELOCT_SCNEND_LFSR1}},
        {"LFSRSCNEND2", [](S, S, S s) { return i18_LFSRSCNEND2(s, 0); }, WORD2, "word2 .data", {RELOCT_SCNEND_LFSR2}},
        {"MOVFF", [](S n, S, S) { return i18_MOVFF(n, 0); }, MOVFF, "movff n", {RELOCT_FF1}},
        {"MOVFF2", [](S n, S f, S) { return i18_MOVFF2(n, 0, f, 3); }, WORD2, "word2 f + 3", {RELOCT_FF2}},
        {"RETURN", [](S, S, S) { return i18_RETURN(0); }, RETURN, "return 0", {}},
        {"RETFIE", [](S, S, S) { return i18_RETFIE(1); }, RETFIE, "retfie 1", {}},
        {"BRA", [](S, S, S) { return i18_BRA(-4); }, BRA, "bra -4", {}},
        {"BZ", [](S, S, S) { return i18_BZ(3); }, BZ, "bz 3", {}},
        {"BNZ", [](S, S, S) { return i18_BNZ(3); }, BNZ, "bnz 3", {}},
        {"BC", [](S, S, S) { return i18_BC(3); }, BC, "bc 3", {}},
        {"BNC", [](S, S, S) { return i18_BNC(3); }, BNC, "bnc 3", {}},
        {"BOV", [](S, S, S) { return i18_BOV(3); }, BOV, "bov 3", {}},
        {"BNOV", [](S, S, S) { return i18_BNOV(3); }, BNOV, "bnov 3", {}},
        {"BN", [](S, S, S) { return i18_BN(3); }, BN, "bn 3", {}},
        {"BNN", [](S, S, S) { return i18_BNN(3); }, BNN, "bnn 3", {}},
        {"GOTO", [](S, S f, S) { return i18_GOTO(f, 0); }, GOTO, "goto f", {RELOCT_GOTO}},
        {"GOTO2", [](S, S f, S) { return i18_GOTO2(f, 0); }, WORD2, "word2 f", {RELOCT_CALL2}},
        {"CALL", [](S, S f, S) { return i18_CALL(f, 0, 1); }, CALL, "call f, 1", {RELOCT_CALL}},
        {"CALL2", [](S, S f, S) { return i18_CALL2(f, 0, 1); }, WORD2, "word2 f", {RELOCT_CALL2}},
        {"LADDRL", [](S, S f, S) { return i18_LADDRL(f, 4); }, MOVLW, "movlw f + 4", {RELOCT_LOW}},
        {"LADDRH", [](S, S f, S) { return i18_LADDRH(f, 0); }, MOVLW, "movlw high( f )", {RELOCT_HIGH}},
        {"LADDRU", [](S, S f, S) { return i18_LADDRU(f, 0); }, MOVLW, "movlw upper( f )", {RELOCT_UPPER}},
        {"LSCNENDL", [](S, S, S s) { return i18_LSCNENDL(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNEND_LOW}},
        {"LSCNENDH", [](S, S, S s) { return i18_LSCNENDH(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNEND_HIGH}},
        {"LSCNENDU", [](S, S, S s) { return i18_LSCNENDU(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNEND_UPPER}},
        {"LSCNSIZEL", [](S, S, S s) { return i18_LSCNSIZEL(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNSZ_LOW}},
        {"LSCNSIZEH", [](S, S, S s) { return i18_LSCNSIZEH(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNSZ_HIGH}},
        {"LSCNSIZEU", [](S, S, S s) { return i18_LSCNSIZEU(s, 0); }, MOVLW, "movlw .data", {RELOCT_SCNSZ_UPPER}},
        {"MOVLW masks", [](S, S, S) { return i18_MOVLW(0x1FF); }, MOVLW, "movlw 255", {}},
        {"ADDLW keeps", [](S, S, S) { return i18_ADDLW(0x1FF); }, ADDLW, "addlw 511", {}},
        {"ADDLWADDRL", [](S, S f, S) { return i18_ADDLWADDRL(f, 0); }, ADDLW, "addlw f", {RELOCT_LOW}},
        {"ADDLWADDRH", [](S, S f, S) { return i18_ADDLWADDRH(f, 0); }, ADDLW, "addlw high( f )", {RELOCT_HIGH}},
        {"ADDLWADDRU", [](S, S f, S) { return i18_ADDLWADDRU(f, 0); }, ADDLW, "addlw upper( f )", {RELOCT_UPPER}},
        {"SUBLW", [](S, S, S) { return i18_SUBLW(-1); }, SUBLW, "sublw -1", {}},
        {"SUBADDRL", [](S, S f, S) { return i18_SUBADDRL(f, 0); }, SUBLW, "sublw f", {RELOCT_LOW}},
        {"ANDLW", [](S, S, S) { return i18_ANDLW(0x0F); }, ANDLW, "andlw 15", {}},
        {"ANDLWADDRL", [](S, S f, S) { return i18_ANDLWADDRL(f, 0); }, ANDLW, "andlw f", {RELOCT_LOW}},
        {"IORLW", [](S, S, S) { return i18_IORLW(0x80); }, IORLW, "iorlw 128", {}},
        {"IORLWADDRL", [](S, S f, S) { return i18_IORLWADDRL(f, 0); }, IORLW, "iorlw f", {RELOCT_LOW}},
        {"XORLW", [](S, S, S) { return i18_XORLW(0x80); }, XORLW, "xorlw 128", {}},
        {"XORLWADDRL", [](S, S f, S) { return i18_XORLWADDRL(f, 0); }, XORLW, "xorlw f", {RELOCT_LOW}},
        {"MULLW", [](S, S, S) { return i18_MULLW(10); }, MULLW, "mullw 10", {}},
        {"RETLW", [](S, S, S) { return i18_RETLW(10); }, RETLW, "retlw 10", {}},
        {"MOVLB", [](S, S, S) { return i18_MOVLB(15); }, MOVLB, "movlb 15", {}},
        {"BANKSEL", [](S, S f, S) { return i18_BANKSEL(f, 0); }, MOVLB, "movlb high( f )", {RELOCT_HIGH}},
        {"NOP", [](S, S, S) { return i18_NOP(); }, NOP, "nop", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst* ins = c.make(near_, far_, scn_);
        EXPECT_EQ(ins->opcode, c.opcode);
        // Constructors must leave this at 0. A 1 marks inline assembly, and tmp_save_and_restore
        // accepts a lone WORD2 on the strength of it.
        EXPECT_EQ(ins->from_asm, 0);
        EXPECT_STREQ(inst_print(ins), c.text);
        for (size_t i = 0; i < c.relocs.size(); ++i) {
            // The slot holds a number, not a symbol, and the text has already checked it, like the
            // 2 in "lfsr 2, f + 1".
            if (c.relocs[i] == 0) continue;
            EXPECT_EQ(ins->operand[i].type, SYMBOL_OP) << "slot " << i;
            EXPECT_EQ(ins->operand[i].reloc, c.relocs[i]) << "slot " << i;
        }
        // The widest rows, such as "bcf 2, 3, 0", fill slots 0 to 2, so slot 3 must stay empty.
        EXPECT_EQ(ins->operand[3].type, NO_OP);
        inst_free(ins);
    }
}

TEST_F(InstTest, TwoWordMoveNamesSourceThenDestination) {
    inst* first = i18_MOVFF(near_, 0);
    // This call is handed both addresses, but its record keeps the destination, in slot 0 with
    // offset 3. The source stays in the first record.
    inst* second = i18_MOVFF2(near_, 0, far_, 3);
    EXPECT_EQ(first->operand[0].data.symbol.sym, near_);
    EXPECT_EQ(first->operand[0].reloc, RELOCT_FF1);
    // The destination must not appear here as well, or the printer would show it as a second
    // operand of the first word.
    EXPECT_EQ(first->operand[1].type, NO_OP);
    EXPECT_EQ(second->operand[0].data.symbol.sym, far_);
    EXPECT_EQ(second->operand[0].data.symbol.offset, 3);
    EXPECT_EQ(second->operand[0].reloc, RELOCT_FF2);
    inst_free(first);
    inst_free(second);
}

// One constructor from each group: section size, FSR load of a section end, and one byte of a
// section end. The end or size of a section means nothing for a plain variable, so a wrong or null
// symbol stops the compiler at once. The death tests run in a child process, so there is no
// instruction to free here.
TEST_F(InstTest, SectionRelocationsRefuseOrdinarySymbols) {
    EXPECT_DEATH(i18_LSCNSIZEL(far_, 0), "Internal compiler error");
    EXPECT_DEATH(i18_LFSRSCNEND(far_, 0, 0), "Internal compiler error");
    EXPECT_DEATH(i18_LSCNENDH(nullptr, 0), "Internal compiler error");
}

TEST_F(InstTest, PrintedForms) {
    // CALL and GOTO literals are word addresses; the text shows bytes.
    inst* call = inst_create();
    // Filled in by hand, because i18_CALL takes a symbol and the target here has to be a literal.
    call->opcode = CALL;
    call->operand[0].type = LITERAL_OP;
    call->operand[0].data.literal = 0x400;
    call->operand[1].type = LITERAL_OP;
    // The same value as in slot 0: there 1024 words double to 2048 bytes, while slot 1 must print
    // the plain 1024.
    call->operand[1].data.literal = 0x400;
    EXPECT_STREQ(inst_print(call), "call 2048, 1024");
    // An empty slot prints nothing, later slots still print.
    call->operand[0].type = NO_OP;
    // Slot 1 still prints 1024 although it is now the first operand shown, so the doubling goes by
    // slot and not by place in the text.
    EXPECT_STREQ(inst_print(call), "call, 1024");
    inst_free(call);

    // Each operand closes its own high( or upper(.
    inst* two = inst_create();
    two->opcode = MOVFF;
    inst* high = i18_LADDRH(far_, 1);
    inst* upper = i18_LADDRU(near_, 0);
    // The operands are copied by value and point to the fixture's symbols, so both donors can be
    // freed before the print.
    two->operand[0] = high->operand[0];
    two->operand[1] = upper->operand[0];
    inst_free(high);
    inst_free(upper);
    // The offset belongs inside the brackets, since it is added before the byte is taken. With f
    // at 0x100, high( f + 1 ) is 1, while high( f ) + 1 would be 2.
    EXPECT_STREQ(inst_print(two), "movff high( f + 1 ), upper( n )");
    inst_free(two);
}

TEST_F(InstTest, PrintHasNoLengthLimit) {
    std::string name(2000, 'v');
    symbol* s = var(name.c_str());
    // With a name of 2000 characters and the offset, a printer with a small fixed buffer would cut
    // the text or write past its end. The offset prints in full, without masking. The access bit
    // prints as 1 although 0 is passed, because it follows the symbol's range.
    inst* ins = i18_opWF(MOVF, s, 123456, 0, 0);
    EXPECT_EQ(std::string(inst_print(ins)), "movf " + name + " + 123456, 0, 1");
    inst_free(ins);
}

TEST_F(InstTest, CopyKeepsEveryField) {
    inst* ins = i18_CALL(far_, 2, 1);
    // The constructor leaves from_asm at 0, so it is set to 1 here; with 0, a copy that lost the
    // field could still pass.
    ins->from_asm = 1;
    inst* c = inst_copy(ins);
    EXPECT_EQ(c->from_asm, 1);
    // The copy points to the same symbol, not to a duplicate, yet it is a record of its own, so
    // each of the two is freed once.
    EXPECT_EQ(c->operand[0].data.symbol.sym, far_);
    EXPECT_STREQ(inst_print(c), "call f + 2, 1");
    inst_free(ins);
    inst_free(c);
}

}  // namespace
