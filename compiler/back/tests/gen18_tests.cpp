/*
 * Checks the instruction lists that the back end's builders return, without running them. Most
 * tests call a builder, turn the list into text and compare it with the expected assembly; a null
 * list stands for no code, and arguments a builder must reject are checked as deaths with an
 * internal error. Two global switches, lfsr_valid and stack_multi_bank_flag, change the forms that
 * are chosen, so the fixture clears them after a test. The last two tests do without the fixture:
 * one starts and stops the generator itself, the other calls plain arithmetic helpers.
 */
#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/genlayer.h"

namespace {

class Gen18Test : public BackTest {
protected:
    // Clears the switches even when a test stops early at a failed assertion, so its setting
    // cannot change the code expected by the next one.
    void TearDown() override {
        stack_multi_bank_flag = 0;
        lfsr_valid = 0;
        BackTest::TearDown();
    }
    // A function body that holds only its return label.
    ocode* body() { return objLabel(sym_temp_label(1, "t.c"), 1, "t.c"); }
};

TEST_F(Gen18Test, BackEndSymbols) {
    EXPECT_EQ(inst_access_bit(WREGsym), 0);
    EXPECT_EQ(inst_access_bit(StackSym), 1);
    EXPECT_EQ(inst_access_bit(RETVALsym), 1);
    EXPECT_EQ(sym_lookup_sym("POSTINC0", 0), POSTINC0sym);
    // Reading POSTINC0 moves FSR0, so an access may not be dropped or repeated. INDF0 reads
    // through the same pointer without moving it and needs no such mark.
    EXPECT_TRUE(POSTINC0sym->data.var.type->qualifiers & TQ_VOLATILE);
    EXPECT_FALSE(INDF0sym->data.var.type->qualifiers & TQ_VOLATILE);
    EXPECT_FALSE(STATUSsym->data.var.type->qualifiers & TQ_VOLATILE);
    EXPECT_FALSE(WREGsym->data.var.type->data.basic.flags & BF_SIGNED);
    EXPECT_EQ(ll_sizeof_type(FSR0sym->data.var.type), 2);
    EXPECT_EQ(ll_sizeof_type(TBLPTRsym->data.var.type), 3);
    EXPECT_EQ(__mul16sym->data.var.type->type, FUNCTION_TYPE);
    EXPECT_EQ(__mul16sym->data.var.type->location, ROM_LOC);
    EXPECT_STREQ(pow2x16sym->name, "__pow2x16");
    // Adds up the answers, so the sum reaches 6 only if the six symbols together report it. The
    // stack symbol and null have to answer 0.
    int math = 0;
    for (symbol* s : {__div08usym, __mod32ssym, __castFP08sym, __cast16uFPsym, __eqFPsym, pow2x16sym})
        math += s_is_math_symbol(s);
    EXPECT_EQ(math, 6);
    EXPECT_EQ(s_is_math_symbol(StackSym), 0);
    EXPECT_EQ(s_is_math_symbol(nullptr), 0);
}

// One set of frame arguments with the text expected on entry and on exit. Both texts come from the
// same numbers, so they have to balance.
struct FrameCase {
    const char* name;
    int32_t n, p, r, multi_bank;
    Lines prologue;
    Lines epilogue;
};

TEST_F(Gen18Test, FramePrologueAndEpilogue) {
    // ADDFSR and SUBFSR take at most 63, so larger steps are split. With 100 locals the entry adds
    // 63 + 37 and the exit subtracts 63 + 38 = 101, one more to reach the saved FSR2L. With 70
    // parameters and two saved bytes FSR2 goes back by 72, as 63 + 9. A return value of 4 bytes
    // needs no frame, one of 5 does.
    const FrameCase cases[] = {
        {"nothing to do", 0, 0, 4, 0, {}, {}},
        {"5-byte return value", 0, 0, 5, 0,
         {"movff FSR2L", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L", "subfsr 2, 1"},
         {"subfsr 1, 1", "movff INDF1", "word2 FSR2L"}},
        {"100 bytes of locals", 100, 0, 0, 0,
         {"movff FSR2L", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L", "subfsr 2, 1", "addfsr 1, 63",
          "addfsr 1, 37"},
         {"subfsr 1, 63", "subfsr 1, 38", "movff INDF1", "word2 FSR2L"}},
        {"63 locals", 63, 0, 0, 0,
         {"movff FSR2L", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L", "subfsr 2, 1", "addfsr 1, 63"},
         {"subfsr 1, 63", "subfsr 1, 1", "movff INDF1", "word2 FSR2L"}},
        {"70 parameters, multi-bank stack", 0, 70, 0, 1,
         {"movff FSR2L", "word2 POSTINC1", "movff FSR2L + 1", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L",
          "movff FSR1L + 1", "word2 FSR2L + 1", "subfsr 2, 63", "subfsr 2, 9"},
         {"subfsr 1, 1", "movff POSTDEC1", "word2 FSR2L + 1", "movff INDF1", "word2 FSR2L"}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(keep(s_allocate_frame(c.n, c.p, c.r, c.multi_bank, 1, "t.c"))), c.prologue);
        EXPECT_EQ(text(keep(s_deallocate_frame(c.n, c.p, c.r, c.multi_bank, 9, "t.c"))), c.epilogue);
    }
}

TEST_F(Gen18Test, ProcessFunctionWrapsBodyAndReturns) {
    symbol* leaf = function("leaf", 2);
    ocode* code = keep(o18ProcessFunction(body(), 0, 0, leaf, 0, 1, "t.c", 9, "e.c"));
    EXPECT_EQ(text(code), (Lines{"OC_LABEL: __tmplbl_0", "return 0"}));
    // The return carries the line and file of the end of the function, not those of its start.
    EXPECT_EQ(code->next->line, 9);
    EXPECT_STREQ(code->next->file, "e.c");

    symbol* big = function("big", 5);
    // The wrapper puts the frame code around the body: 2 bytes are added to FSR1 on entry, and 3
    // are taken off on exit to include the saved FSR2L. The return comes last, after FSR2 has been
    // restored.
    ocode* framed = keep(o18ProcessFunction(body(), 2, 1, big, 8, 1, "t.c", 9, "t.c"));
    EXPECT_EQ(text(framed), (Lines{"movff FSR2L", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L", "subfsr 2, 2",
                                   "addfsr 1, 2", "OC_LABEL: __tmplbl_1", "subfsr 1, 3", "movff INDF1",
                                   "word2 FSR2L", "return 0"}));
    EXPECT_DEATH(o18ProcessFunction(nullptr, 0, 0, nullptr, 0, 1, "t.c", 1, "t.c"), "Internal compiler error");
    EXPECT_DEATH(obj_pragma(), "Internal compiler error");
}

TEST_F(Gen18Test, MovesAndLoads) {
    symbol* x = var("x");
    symbol* n = var("n", NEAR_RANGE);
    // Copying zero bytes produces no list at all.
    EXPECT_EQ(o18MovFFX(0, x, 0, n, 0, 1, "t.c"), nullptr);
    EXPECT_EQ(text(keep(o18MovFFX(3, x, 1, n, 0, 1, "t.c"))),
              (Lines{"movff x + 1", "word2 n", "movff x + 2", "word2 n + 1", "movff x + 3", "word2 n + 2"}));
    struct Case {
        const char* name;
        ocode* code;
        Lines text;
    };
    // PLUSW2 takes its offset from W, so a slot other than 0 costs a movlw first. Storing W itself
    // to slot 3 needs W twice, so the value is parked at INDF1 while W holds the 3. Reading two
    // bytes from slot 0 steps FSR2 up and down again, which leaves it unchanged; three bytes are
    // indexed instead. A banked variable gets a movlb, an access one does not.
    const Case cases[] = {
        {"W from INDF0", o18LoadW(INDF0sym, 3, 1, 1, ""), {"movf INDF0, 0, 0"}},
        {"W from program memory", o18LoadW(TBLPTRLsym, 0, 1, 1, ""), {"tblrd", "movf TABLAT, 0, 0"}},
        {"W from stack slot 0", o18LoadW(INDF2sym, 0, 1, 1, ""), {"movf INDF2, 0, 0"}},
        {"W from stack slot 5", o18LoadW(INDF2sym, 5, 1, 1, ""), {"movlw 5", "movf PLUSW2, 0, 0"}},
        {"W from banked variable", o18LoadW(x, 1, 1, 1, ""), {"movlb high( x + 1 )", "movf x + 1, 0, 1"}},
        {"W from access variable", o18LoadW(n, 0, 0, 1, ""), {"movf n, 0, 0"}},
        {"W from slot", o18LoadStackW(2, 1, ""), {"movlw 2", "movf PLUSW2, 0, 0"}},
        {"W to slot 0", o18MoveWToStack(0, 1, ""), {"movwf INDF2, 0"}},
        {"W to slot 3", o18MoveWToStack(3, 1, ""), {"movwf INDF1, 0", "movlw 3", "movff INDF1", "word2 PLUSW2"}},
        {"F to slot 0", o18MoveFToStack(x, 1, 0, 1, ""), {"movff x + 1", "word2 INDF2"}},
        {"F to slot 4", o18MoveFToStack(x, 0, 4, 1, ""), {"movlw 4", "movff x", "word2 PLUSW2"}},
        {"two bytes from slot 0", o18LoadStack(0, x, 0, 2, 1, ""),
         {"movff POSTINC2", "word2 x", "movff POSTDEC2", "word2 x + 1"}},
        {"three bytes from slot 0", o18LoadStack(0, x, 0, 3, 1, ""),
         {"movff INDF2", "word2 x", "movlw 1", "movff PLUSW2", "word2 x + 1", "movlw 2", "movff PLUSW2",
          "word2 x + 2"}},
        {"MOVSS", o18MovSS(1, 2, 1, ""), {"movss 1", "word2 2"}},
        {"MOVSF", o18MovSF(1, x, 2, 1, ""), {"movsf 1", "word2 x + 2"}},
        {"MOVWF", o18MovWF(n, 1, 1, 1, ""), {"movwf n + 1, 0"}},
        {"BANKSEL", o18Banksel(x, 0, 1, ""), {"movlb high( x )"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(keep(c.code)), c.text);
    }
}

TEST_F(Gen18Test, StackPointerPushesAndPops) {
    symbol* x = var("x");
    EXPECT_EQ(o18StackAlloc(0, 1, ""), nullptr);
    // The step is split at 63 here too: 63 + 63 + 1 = 127.
    EXPECT_EQ(text(keep(o18StackAlloc(127, 1, ""))), (Lines{"addfsr 1, 63", "addfsr 1, 63", "addfsr 1, 1"}));
    // FSR1 points at the next free byte, so a push stores and then moves up. A pop has to step
    // down first, which is the purpose of the movf on POSTDEC1 before each read below.
    EXPECT_EQ(text(keep(o18Push(x, 1, 2, 1, ""))), (Lines{"movff x + 1", "word2 POSTINC1", "movff x + 2", "word2 POSTINC1"}));
    // The reversed push stores the high byte first, so only the reversed pop puts the bytes back
    // in their places; mixing the two kinds would swap them.
    EXPECT_EQ(text(keep(o18PushRev(x, 0, 2, 1, ""))), (Lines{"movff x + 1", "word2 POSTINC1", "movff x", "word2 POSTINC1"}));
    // Pops undo pushes: the last byte pushed comes back first.
    EXPECT_EQ(text(keep(o18Pop(x, 0, 2, 1, ""))),
              (Lines{"movf POSTDEC1, 1, 0", "movff INDF1", "word2 x + 1", "movf POSTDEC1, 1, 0", "movff INDF1",
                     "word2 x"}));
    EXPECT_EQ(text(keep(o18PopRev(x, 0, 2, 1, ""))),
              (Lines{"movf POSTDEC1, 1, 0", "movff INDF1", "word2 x", "movf POSTDEC1, 1, 0", "movff INDF1",
                     "word2 x + 1"}));
}

TEST_F(Gen18Test, StackBlockInitialisation) {
    symbol* s = var("s");
    // A linked list with one entry per byte. It covers the three ways to store a constant, clrf
    // for 0, setf for 0xFF and movlw with movwf for the rest, and then an address byte.
    init_byte_item items[4] = {};
    items[0] = {INIT_LITERAL, 0, nullptr, 0, 0, &items[1]};
    items[1] = {INIT_LITERAL, 0xFF, nullptr, 0, 0, &items[2]};
    items[2] = {INIT_LITERAL, 0x12, nullptr, 0, 0, &items[3]};
    items[3] = {INIT_ADDRESS, 0, s, 2, INIT_HIGH, nullptr};
    // The start index is a one-byte offset and wraps: the four bytes go to 254, 255, 0 and 1.
    EXPECT_EQ(text(keep(o18_initialize_stack_block_idx(0xFE, items, 1, ""))),
              (Lines{"clrf 254, 0", "setf 255, 0", "movlw 18", "movwf 0, 0", "movlw high( s + 2 )", "movwf 1, 0"}));
    // A longer block is written through FSR0, so that FSR2 stays in place and W is free for the
    // values.
    EXPECT_EQ(text(keep(o18_initialize_stack_block(0, items, 1, ""))),
              (Lines{"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "clrf POSTINC0, 0",
                     "setf POSTINC0, 0", "movlw 18", "movwf POSTINC0, 0", "movlw high( s + 2 )",
                     "movwf POSTINC0, 0"}));

    // Two address bytes go through FSR0 like constants.
    init_byte_item addr[2] = {{INIT_ADDRESS, 0, s, 0, INIT_LOW, &addr[1]}, {INIT_ADDRESS, 0, s, 0, INIT_HIGH, nullptr}};
    EXPECT_EQ(text(keep(o18_initialize_stack_block(3, addr, 1, ""))),
              (Lines{"movf FSR2L, 0, 0", "addlw 3", "movwf FSR0L, 0", "movff FSR2L + 1", "word2 FSR0L + 1",
                     "movlw s", "movwf POSTINC0, 0", "movlw high( s )", "movwf POSTINC0, 0"}));

    // A single byte is not worth loading FSR0. setf does not need W, so W can hold the slot
    // number.
    init_byte_item one = {INIT_LITERAL, 0xFF, nullptr, 0, 0, nullptr};
    EXPECT_EQ(text(keep(o18_initialize_stack_block(2, &one, 1, ""))), (Lines{"movlw 2", "setf PLUSW2, 0"}));
    // The value 7 has to pass through W, and at slot 0 that is possible because INDF2 needs no
    // index.
    one.value = 7;
    EXPECT_EQ(text(keep(o18_initialize_stack_block(0, &one, 1, ""))), (Lines{"movlw 7", "movwf INDF2, 0"}));
    EXPECT_EQ(o18_initialize_stack_block(0, nullptr, 1, ""), nullptr);

    // Selector 3 is not a part that the builder accepts for an address byte, and it stops with an
    // internal error instead of emitting something.
    init_byte_item bad = {INIT_ADDRESS, 0, s, 0, 3, nullptr};
    EXPECT_DEATH(o18_initialize_stack_block_idx(0, &bad, 1, ""), "Internal compiler error");
}

TEST_F(Gen18Test, AddressLoads) {
    symbol* x = var("x");
    symbol* p = var("p");
    symbol* scn = var("..tmpdata");
    // With lfsr_valid at 0 the address goes through W one byte at a time, in four instructions;
    // once the switch is set, a two-word lfsr replaces them.
    EXPECT_EQ(text(keep(o18LoadFSR(0, x, 1, 1, ""))),
              (Lines{"movlw x + 1", "movwf FSR0L, 0", "movlw high( x + 1 )", "movwf FSR0L + 1, 0"}));
    // The low and the high half print alike, because the text does not show the relocation that
    // tells them apart.
    EXPECT_EQ(text(keep(o18LoadScnEndFSR(scn, 0, 2, 1, ""))),
              (Lines{"movlw ..tmpdata", "movwf FSR2L, 0", "movlw ..tmpdata", "movwf FSR2L + 1, 0"}));
    lfsr_valid = 1;
    ocode* lfsr = keep(o18LoadFSR(1, x, 0, 1, ""));
    EXPECT_EQ(text(lfsr), (Lines{"lfsr 1, x", "word2 x"}));
    // The second word of lfsr needs a relocation type of its own, which the text cannot show
    // either.
    EXPECT_EQ(lfsr->next->data.inst.ins->operand[0].reloc, RELOCT_LFSR2);
    ocode* end = keep(o18LoadScnEndFSR(scn, 0, 0, 1, ""));
    EXPECT_EQ(end->data.inst.ins->operand[1].reloc, RELOCT_SCNEND_LFSR1);
    // A two-byte load whose target is an FSR is recognised and turned into lfsr.
    EXPECT_EQ(text(keep(o18LoadAddressF(2, FSR1Lsym, 0, 0, x, 0, 1, ""))), (Lines{"lfsr 1, x", "word2 x"}));
    lfsr_valid = 0;
    EXPECT_EQ(text(keep(o18LoadAddressF(3, p, 0, 1, x, 2, 1, ""))),
              (Lines{"movlw x + 2", "movwf p, 1", "movlw high( x + 2 )", "movwf p + 1, 1", "movlw upper( x + 2 )",
                     "movwf p + 2, 1"}));
    // Three address bytes do not fit in a two-byte FSR.
    EXPECT_DEATH(o18LoadAddressF(3, FSR0sym, 0, 0, x, 0, 1, ""), "Internal compiler error");
    // The pointer registers are numbered 0 to 2.
    EXPECT_DEATH(o18LoadFSR(3, x, 0, 1, ""), "Internal compiler error");
    EXPECT_DEATH(o18LoadScnEndFSR(x, 0, 0, 1, ""), "Internal compiler error");

    // At offset 0 the address is FSR2 itself. movff carries full addresses, so no bank is selected
    // although the caller asked for it.
    EXPECT_EQ(text(keep(o18LoadStackSymAddress(0, p, 0, 1, 1, ""))),
              (Lines{"movff FSR2L", "word2 p", "movff FSR2L + 1", "word2 p + 1"}));
    EXPECT_EQ(text(keep(o18LoadStackSymAddress(300, p, 0, 1, 1, ""))),
              (Lines{"movlb high( p )", "movf FSR2L, 0, 0", "addlw 300", "movwf p, 1", "movff FSR2L + 1",
                     "word2 p + 1"}));
    // With a stack that spans banks, the carry out of the low byte matters: 300 is 1 * 256 + 44,
    // so addwfc adds 1 and the carry to the high byte. In the form above, the high byte is copied
    // unchanged.
    stack_multi_bank_flag = 1;
    EXPECT_EQ(text(keep(o18LoadStackSymAddress(300, p, 0, 0, 1, ""))),
              (Lines{"movf FSR2L, 0, 0", "addlw 300", "movwf p, 1", "movlw 1", "addwfc FSR2L + 1, 0, 0",
                     "movwf p + 1, 1"}));
}

TEST_F(Gen18Test, Calls) {
    symbol* f = function("f", 0);
    symbol* fp = var("fp");
    EXPECT_EQ(text(keep(o18_call_direct(f, 0, 0, 1, ""))), (Lines{"call f, 0", "word2 f"}));
    // The caller removes the 70 argument bytes after the call, again split, as 63 + 7.
    EXPECT_EQ(text(keep(o18_call_direct(f, 0, 70, 1, ""))),
              (Lines{"call f, 0", "word2 f", "subfsr 1, 63", "subfsr 1, 7"}));
    // callw takes the low byte of the target from W and the rest from the PCLATH and PCLATU
    // latches, so the latches are loaded first and W last. Offset 1 makes fp + 1 the low byte
    // here.
    EXPECT_EQ(text(keep(o18_call_indirect(fp, 1, 1, 2, 0x100, 1, ""))),
              (Lines{"movff fp + 2", "word2 PCLATH", "movlb high( fp + 1 )", "movf fp + 1, 0, 1", "callw",
                     "subfsr 1, 2"}));
    EXPECT_EQ(text(keep(o18_call_indirect(fp, 0, 0, 0, 1, 1, ""))),
              (Lines{"movff fp + 2", "word2 PCLATU", "movff fp + 1", "word2 PCLATH", "movf fp, 0, 1", "callw"}));
    EXPECT_EQ(text(keep(o18CallTORMATH(__mul16sym, 1, ""))), (Lines{"call __mul16, 0", "word2 __mul16"}));
    EXPECT_EQ(s_call_pop_argframe(0, 1, ""), nullptr);
}

TEST_F(Gen18Test, TrailingRemoval) {
    symbol* x = var("x");
    // Appends the instructions in the order given, starting from a null list.
    auto build = [&](std::initializer_list<inst*> insts) {
        ocode* l = nullptr;
        for (inst* i : insts) l = objAppend(l, objInst(i, 1, ""));
        return l;
    };
    int32_t count = -1;
    ocode* l = build({i18_opWF(MOVF, x, 0, 0, 0), i18_opWF(MOVF, POSTINC0sym, 0, 1, 0),
                      i18_opWF(MOVF, POSTINC0sym, 0, 1, 0)});
    l = keep(o18RemoveTrailingPOSTINCs(l, &count));
    EXPECT_EQ(text(l), (Lines{"movf x, 0, 1"}));
    // The count is what is left in the list, not what was removed: three went in, two were
    // dropped, one remains.
    EXPECT_EQ(count, 1);

    // Reading into W is kept: only the pointer bumps go.
    ocode* w = keep(o18RemoveTrailingPOSTINCs(build({i18_opWF(MOVF, POSTINC0sym, 0, 0, 0)}), nullptr));
    EXPECT_EQ(text(w), (Lines{"movf POSTINC0, 0, 0"}));

    EXPECT_EQ(o18RemoveTrailingPOSTDECs(build({i18_opWF(MOVF, POSTDEC0sym, 0, 1, 0)}), &count), nullptr);
    EXPECT_EQ(count, 0);
    // If nothing remains, the result is null. The count pointer may be null when the caller does
    // not need it.
    EXPECT_EQ(o18RemoveTrailingTBLRDPOSTINCs(build({i18_TBLRDPOSTINC(), i18_TBLRDPOSTINC()}), nullptr), nullptr);
    // Only the unbroken run at the end goes. The first tblrdpostdec stays, because the plain read
    // after it depends on the pointer it moved.
    ocode* t = keep(o18RemoveTrailingTBLRDPOSTDECs(build({i18_TBLRDPOSTDEC(), i18_TBLRD(), i18_TBLRDPOSTDEC()}), &count));
    EXPECT_EQ(text(t), (Lines{"tblrdpostdec", "tblrd"}));
    EXPECT_EQ(count, 2);
}

TEST(GenLayer, StartsOnlyForThe18Series) {
    SetProcessor(1);  // a device of another family
    // Makes sure that the number really belongs to another instruction set; otherwise the expected
    // death would prove nothing.
    ASSERT_NE(getInstSet(1), INSTSET_Q8X);
    EXPECT_DEATH(genInit(), "Internal compiler error");
    SetProcessor(DVSPROC_FIRST_Q8X);
    // genInit enters its symbols in the symbol table, so the table is reset and a module begun
    // before it runs. Afterwards genFree comes before the table is reset again.
    symtbl_reset();
    sym_object_file_name = "t.o";
    sym_begin_module();
    genInit();
    EXPECT_EQ(sym_lookup_sym("WREG", 0), WREGsym);
    genFree();
    symtbl_reset();
    sym_object_file_name = nullptr;
}

TEST(CostHelpers, Log2AndBitCount) {
    const struct {
        // log2 answers -1 for anything that is not a power of two, 0 included, so 6 gives -1 but
        // 0x10000 gives 16. A result of 0 belongs to the value 1.
        uint32_t v;
        int log, bits;
    } cases[] = {{0, -1, 0}, {1, 0, 1}, {2, 1, 1}, {6, -1, 2}, {0x80000000u, 31, 1}, {0xFFFFFFFFu, -1, 32}, {0x10000, 16, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(log2(c.v), c.log) << c.v;
        EXPECT_EQ(count_set_bits(c.v), c.bits) << c.v;
    }
}

}  // namespace
