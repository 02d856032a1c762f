#include "interrupt_fixture.h"

namespace {

// On a multi-bank stack unless said otherwise.
class InterruptTest : public InterruptFixture {
protected:
    InterruptTest() : InterruptFixture(1) {}
};

TEST_F(InterruptTest, HighPriorityWithNothingToSave) {
    EXPECT_EQ(process(clear_global()),
              (Lines{"movf POSTINC1, 1, 0", "clrf g, 1", "movf POSTDEC1, 1, 0", "retfie 1"}));
}

TEST_F(InterruptTest, SingleBankStackKeepsFsr2HighEqualToFsr1High) {
    EXPECT_EQ(process(clear_global(), 0, 0),
              (Lines{"movff FSR2L + 1", "word2 PREINC1", "movff FSR1L + 1", "word2 FSR2L + 1", "movf POSTINC1, 1, 0",
                     "clrf g, 1", "movf POSTDEC1, 1, 0", "movff POSTDEC1", "word2 FSR2L + 1", "retfie 1"}));
}

TEST_F(InterruptTest, LowPrioritySavesMinimalContext) {
    info_.high_priority = 0;
    EXPECT_EQ(process(clear_global()),
              (Lines{"movff STATUS", "word2 PREINC1", "movff BSR", "word2 PREINC1", "movwf PREINC1, 0",
                     "movf POSTINC1, 1, 0", "clrf g, 1", "movf POSTDEC1, 1, 0", "movf POSTDEC1, 0, 0",
                     "movff POSTDEC1", "word2 BSR", "movff POSTDEC1", "word2 STATUS", "retfie 0"}));
}

TEST_F(InterruptTest, LowPriorityNosaveOfMinimalContextIsReported) {
    info_.high_priority = 0;
    info_.nosave[NOSAVE_WREG] = 1;
    std::string out;
    Lines l = process(clear_global(), 0, 1, &out);
    EXPECT_NE(out.find("[3003] nosave= location 'WREG' is part of the minimal automatic, but will not be saved"),
              std::string::npos)
        << out;
    EXPECT_FALSE(has(l, "movwf PREINC1, 0"));
    EXPECT_FALSE(has(l, "movf POSTDEC1, 0, 0"));
}

// A call to an ordinary function: everything the callee may use is saved,
// the temporaries section through a copy loop that walks FSR0 from one end
// of it to the other, so that sections of any size are copied whole.
TEST_F(InterruptTest, CallToOrdinaryFunctionSavesItsWorld) {
    Lines l = process(call(f_));
    const Lines expected = {
        "movff FSR0L", "word2 PREINC1", "movff FSR0L + 1", "word2 PREINC1",
        "movff FSR2L", "word2 PREINC1", "movff FSR2L + 1", "word2 PREINC1",
        "movff __RETVAL0", "word2 PREINC1", "movff __RETVAL0 + 1", "word2 PREINC1",
        "movff __RETVAL0 + 2", "word2 PREINC1", "movff __RETVAL0 + 3", "word2 PREINC1",
        "movff TBLPTR", "word2 PREINC1", "movff TBLPTR + 1", "word2 PREINC1",
        "movff TABLAT", "word2 PREINC1",
        "movff PRODL", "word2 PREINC1", "movff PRODL + 1", "word2 PREINC1",
        "movff PCLATH", "word2 PREINC1",
        "movlw ..tmpdata", "movwf FSR0L, 0", "movlw high( ..tmpdata )", "movwf FSR0L + 1, 0",
        "movlw ..tmpdata + 1", "xorwf FSR0L, 0, 0", "OC_BNZ 4", "movlw ..tmpdata + 1", "xorwf FSR0L + 1, 0, 0",
        "OC_BZ 4", "movff POSTINC0", "word2 PREINC1", "OC_BRANCH -8",
        "movf POSTINC1, 1, 0",
        "call f, 0", "word2 f",
        "movf POSTDEC1, 1, 0",
        "movlw ..tmpdata + 1", "movwf FSR0L, 0", "movlw ..tmpdata + 1", "movwf FSR0L + 1, 0",
        "movlw ..tmpdata", "xorwf FSR0L, 0, 0", "OC_BNZ 4", "movlw high( ..tmpdata )", "xorwf FSR0L + 1, 0, 0",
        "OC_BZ 5", "movf POSTDEC0, 0, 0", "movff POSTDEC1", "word2 INDF0", "OC_BRANCH -9",
        "movff POSTDEC1", "word2 PCLATH",
        "movff POSTDEC1", "word2 PRODL + 1", "movff POSTDEC1", "word2 PRODL",
        "movff POSTDEC1", "word2 TABLAT",
        "movff POSTDEC1", "word2 TBLPTR + 1", "movff POSTDEC1", "word2 TBLPTR",
        "movff POSTDEC1", "word2 __RETVAL0 + 3", "movff POSTDEC1", "word2 __RETVAL0 + 2",
        "movff POSTDEC1", "word2 __RETVAL0 + 1", "movff POSTDEC1", "word2 __RETVAL0",
        "movff POSTDEC1", "word2 FSR2L + 1", "movff POSTDEC1", "word2 FSR2L",
        "movff POSTDEC1", "word2 FSR0L + 1", "movff POSTDEC1", "word2 FSR0L",
        "retfie 1"};
    EXPECT_EQ(l, expected);
    ASSERT_NE(info_.save_list, nullptr);
    EXPECT_EQ(info_.save_list->kind, SAVE_SECTION);
    EXPECT_STREQ(info_.save_list->sym->name, "..tmpdata");
}

// The loops end where the section ends, whatever its size: the save at the
// address one past its last byte, the restore at its first byte.
TEST_F(InterruptTest, SectionLoopsRunBetweenTheSectionsEnds) {
    ocode* code = keep(s_process_interrupt(&info_, 0, 1, call(f_), 2, "t.c", 8, "t.c"));
    std::vector<std::pair<int, int32_t>> ends;  // relocation and offset of each address literal
    for (ocode* n = code; n; n = n->next) {
        if (n->type != OC_INST || n->data.inst.ins->opcode != MOVLW) continue;
        const inst_operand& op = n->data.inst.ins->operand[0];
        if (op.type == SYMBOL_OP && std::string(op.data.symbol.sym->name) == "..tmpdata")
            ends.emplace_back(op.reloc, op.data.symbol.offset);
    }
    EXPECT_EQ(ends, (std::vector<std::pair<int, int32_t>>{
                        {RELOCT_LOW, 0}, {RELOCT_HIGH, 0},                // FSR0 at the start
                        {RELOCT_SCNEND_LOW, 1}, {RELOCT_SCNEND_HIGH, 1},  // until one past the end
                        {RELOCT_SCNEND_LOW, 1}, {RELOCT_SCNEND_HIGH, 1},  // back from one past the end
                        {RELOCT_LOW, 0}, {RELOCT_HIGH, 0}}));             // until the start
}

TEST_F(InterruptTest, LargeModelAlsoSavesUpperBytes) {
    memory_model = 3;
    Lines l = process(call(f_));
    EXPECT_TRUE(has(l, "movff TBLPTRL + 2"));
    EXPECT_TRUE(has(l, "word2 TBLPTRL + 2"));
    EXPECT_TRUE(has(l, "movff PCLATU"));
    EXPECT_TRUE(has(l, "word2 PCLATU"));
}

TEST_F(InterruptTest, MathRoutineCallSavesOnlyWhatEveryCallTouches) {
    Lines l = process(call(__mul16sym));
    EXPECT_TRUE(has(l, "movff FSR0L"));
    EXPECT_TRUE(has(l, "movff PRODL"));
    EXPECT_TRUE(has(l, "movff FSR2L"));  // no locals
    EXPECT_FALSE(has(l, "movff __RETVAL0"));
    EXPECT_FALSE(has(l, "movff TBLPTR"));
    EXPECT_FALSE(has(l, "movlw ..tmpdata"));
    EXPECT_EQ(info_.save_list, nullptr);
}

TEST_F(InterruptTest, NosaveWarnsOnlyForTheBodysOwnChanges) {
    info_.nosave[NOSAVE_PROD] = 1;
    std::string out;
    Lines l = process(ins(i18_MULWF(g_, 0)), 0, 1, &out);
    EXPECT_NE(out.find("[2075] location PROD specified in the interrupt nosave list is changed by the interrupt"),
              std::string::npos)
        << out;
    EXPECT_FALSE(has(l, "movff PRODL"));

    process(call(f_), 0, 1, &out);
    EXPECT_EQ(out.find("[2075]"), std::string::npos) << out;
}

TEST_F(InterruptTest, Fsr2SavedOnlyWithoutLocals) {
    EXPECT_TRUE(has(process(ins(i18_opWF(INCF, FSR2Lsym, 0, 1, 0)), 0), "movff FSR2L"));
    Lines with_locals = process(ins(i18_opWF(INCF, FSR2Lsym, 0, 1, 0)), 2);
    EXPECT_FALSE(has(with_locals, "word2 PREINC1"));
    EXPECT_TRUE(has(with_locals, "addfsr 1, 2"));
    // Reading FSR2L into W changes nothing.
    EXPECT_FALSE(has(process(ins(i18_opWF(MOVF, FSR2Lsym, 0, 0, 0)), 0), "movff FSR2L"));
}

TEST_F(InterruptTest, SaveListItems) {
    symbol* v = var("v");
    symbol* scn = var("..mydata");
    save_item section_item{SAVE_SECTION, scn, 0, nullptr, nullptr};
    save_item var_item{SAVE_VARIABLE, v, 2, &section_item, nullptr};
    section_item.prev = &var_item;
    info_.save_list = &var_item;
    info_.section_in_save_list = 1;
    Lines l = process(clear_global());
    // Variable pushed byte 0 then 1 and popped 1 then 0; the section is
    // restored before the variable.
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    EXPECT_LT(at("movff v"), at("movff v + 1"));
    EXPECT_LT(at("word2 v + 1"), at("word2 v"));
    EXPECT_LT(at("word2 INDF0"), at("word2 v + 1"));
    EXPECT_TRUE(has(l, "movff FSR0L"));  // the copy loop uses FSR0
    info_.save_list = nullptr;
}

TEST_F(InterruptTest, Scans) {
    struct Case {
        const char* name;
        ocode* body;
        int (*scan)(const ocode*);
        int expected;
    };
    inst* asm_write = inst_create();
    asm_write->opcode = MOVWF;
    asm_write->from_asm = 1;
    asm_write->operand[0].type = LITERAL_OP;
    asm_write->operand[0].data.literal = 0xFEE;
    const Case cases[] = {
        {"POSTINC0 written by literal address", ins(asm_write), s_does_change_FSR0, 1},
        {"POSTINC0 read into W", ins(i18_opWF(MOVF, POSTINC0sym, 0, 0, 0)), s_does_change_FSR0, 1},
        {"FSR0 loaded", ins(i18_LFSR(g_, 0, 0)), s_does_change_FSR0, 1},
        {"FSR1 loaded", ins(i18_LFSR(g_, 0, 1)), s_does_change_FSR0, 0},
        {"math data any destination", ins(i18_opWF(MOVF, RETVALsym, 3, 0, 0)), s_does_change_MATH_DATA, 1},
        {"math data out of range", ins(i18_opWF(MOVF, RETVALsym, 4, 1, 0)), s_does_change_MATH_DATA, 0},
        {"table read", ins(i18_TBLRD()), s_does_change_TABLAT, 1},
        {"table read leaves the pointer", ins(i18_TBLRD()), s_does_change_TBLPTR, 0},
        {"pointer post-increment", ins(i18_TBLRDPOSTINC()), s_does_change_TBLPTR, 1},
        {"upper byte through TBLPTR + 2", ins(i18_CLRF(TBLPTRsym, 2, 0)), s_does_change_TBLPTRU, 1},
        {"PCLATH + 1 is PCLATU", ins(i18_SETF(PCLATHsym, 1, 0)), s_does_change_PCLATU, 1},
        {"PCLATH written", ins(i18_MOVWF(PCLATHsym, 0, 0)), s_does_change_PCLAT, 1},
        {"MOVFF into PRODH", o18MovFFX(1, g_, 0, PRODHsym, 0, 4, "t.c"), s_does_change_PROD, 1},
        {"PUSHL moves FSR2", ins(i18_PUSHL(1)), s_does_change_FSR2, 1},
        {"call counts as FSR2 change", call(f_), s_does_change_FSR2, 1},
        {"call may change PROD", call(f_), s_does_change_PROD, 2},
        {"math call leaves TABLAT", call(__mul16sym), s_does_change_TABLAT, 0},
        {"CALLW may change TABLAT", ins(i18_CALLW()), s_does_change_TABLAT, 2},
        {"a later own change wins over a call", objAppend(call(f_), ins(i18_MULLW(3))), s_does_change_PROD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keep(c.body);
        EXPECT_EQ(c.scan(c.body), c.expected);
    }
    EXPECT_EQ(s_does_make_function_call(keep(call(__mul16sym))), 0);
    EXPECT_EQ(s_does_make_function_call(keep(ins(i18_RCALLliteral(3)))), 1);

    ocode* broken = keep(ins(i18_MOVFF(g_, 0)));
    EXPECT_DEATH(s_does_change_PROD(broken), "Internal compiler error");
}

TEST_F(InterruptTest, ProcessFunctionHandsInterruptsOver) {
    ocode* code = keep(o18ProcessFunction(clear_global(), 0, 0, isr_, 0, 2, "t.c", 8, "t.c"));
    ocode* last = code;
    while (last->next) last = last->next;
    EXPECT_STREQ(inst_print(last->data.inst.ins), "retfie 1");
    EXPECT_DEATH(s_process_interrupt(&info_, 0, 1, nullptr, 2, "t.c", 8, "t.c"), "Internal compiler error");
}

}  // namespace
