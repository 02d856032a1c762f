/*
 * Checks how temporary bytes are handed out and how they survive function calls. The allocation
 * tests reserve bytes in a scope, close it, and look at the size of the array symbol and the
 * section it lands in. The others build an instruction list with push and pop markers around a
 * call, run tmp_save_and_restore over it and look at the printed result. A byte is saved there
 * when its old value is still read after the pop marker, and the markers themselves leave no text.
 */
#include "back_test_util.h"
#include "compiler/back/gen18tmp.h"

namespace {

class TempTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        tmp_enter_main();
        t_ = tmp_get_sym();
        f_ = function("f", 0);
        x_ = var("x");
    }
    // These are globals, so a test that leaves the pass by an exception would otherwise hand its
    // state to the next one.
    void TearDown() override {
        s_popped_temps_index = 0;
        s_in_int = s_in_pragmatmp = 0;
        BackTest::TearDown();
    }
    ocode* ins(inst* i) { return objInst(i, 4, "t.c"); }
    ocode* call() { return objAppend(ins(i18_CALL(f_, 0, 0)), ins(i18_CALL2(f_, 0, 0))); }
    ocode* list(std::initializer_list<ocode*> parts) {
        ocode* l = nullptr;
        for (ocode* p : parts) l = objAppend(l, p);
        return l;
    }
    const section* find_section(const char* name) {
        if (!section_set) return nullptr;
        for (auto* s = static_cast<section*>(list_first(section_set)); s; s = static_cast<section*>(list_next(s)))
            if (std::string(s->name) == name) return s;
        return nullptr;
    }
    symbol* t_ = nullptr;
    symbol* f_ = nullptr;
    symbol* x_ = nullptr;
};

// tmp_alloc returns the offset of the first byte it reserves: 2 bytes at 0, then 1 byte at 2, so 3
// in all. tmp_clear starts again at offset 0 but returns the largest total so far: 3, then 5, and
// still 5 after a round of 1. The array gets that maximum.
TEST_F(TempTest, HighWaterMarkSizesTheMainArray) {
    EXPECT_EQ(tmp_non_default(), 0);
    EXPECT_EQ(tmp_alloc(2), 0);
    EXPECT_EQ(tmp_alloc(1), 2);
    EXPECT_EQ(tmp_clear(), 3);
    EXPECT_EQ(tmp_alloc(5), 0);
    EXPECT_EQ(tmp_clear(), 5);
    EXPECT_EQ(tmp_alloc(1), 0);
    EXPECT_EQ(tmp_clear(), 5);
    tmp_exit_main();
    EXPECT_EQ(t_->data.var.type->data.array.count, 5u);
    const section* s = find_section(".tmpdata");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SCN_TMPDATA);
    EXPECT_EQ(s->attributes, SCN_OVERLAY);
    EXPECT_EQ(sym_lookup_sym(t_->name, 0), t_);
}

TEST_F(TempTest, UnitWithoutTemporariesDeclaresNoArray) {
    tmp_exit_main();
    EXPECT_EQ(sym_lookup_sym(t_->name, 0), nullptr);
    EXPECT_EQ(t_->data.var.type->data.array.count, 0u);
}

TEST_F(TempTest, InterruptAndPragmaScopesUseTheirOwnSections) {
    tmp_enter_int();
    EXPECT_EQ(tmp_non_default(), 1);
    symbol* it = tmp_get_sym();
    EXPECT_NE(it, t_);
    tmp_alloc(4);
    tmp_clear();
    tmp_exit_int("isr_tmp");
    EXPECT_EQ(it->data.var.type->data.array.count, 4u);
    const section* s = find_section("isr_tmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->attributes, 0);  // not overlaid with other modules
    EXPECT_EQ(tmp_get_sym(), t_);

    tmp_enter_int();
    tmp_exit_int("quiet_tmp");  // nothing used: no section
    EXPECT_EQ(find_section("quiet_tmp"), nullptr);
    EXPECT_EQ(s_int_tmp_sym, nullptr);

    tmp_enter_pragmatmp();
    EXPECT_EQ(tmp_non_default(), 1);
    tmp_alloc(1);
    tmp_clear();
    tmp_exit_pragmatmp("mytmp");
    EXPECT_NE(find_section("mytmp"), nullptr);
    EXPECT_EQ(tmp_non_default(), 0);
    EXPECT_DEATH(tmp_exit_pragmatmp(nullptr), "Internal compiler error");
}

// x = a*b + f(): the product waits in a temporary across the call.
TEST_F(TempTest, LiveTemporarySavedAroundCall) {
    // Byte 0 is written before the push and read by ADDWF after the pop, so it is live. FSR1
    // points one past the last pushed byte: MOVF POSTDEC1 steps it back, and INDF1 then reads the
    // saved byte. That MOVF has destination 1, the file register, so WREG keeps the result of the
    // call for the ADDWF.
    ocode* code = list({ins(i18_MOVWF(t_, 0, 0)), objPushTemps(4, "t.c"), call(), objPopTemps(4, "t.c"),
                        ins(i18_opWF(ADDWF, t_, 0, 0, 0)), ins(i18_MOVWF(x_, 0, 0))});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(text(code), (Lines{"movwf __tmp_0, 1", "movff __tmp_0", "word2 POSTINC1", "call f, 0", "word2 f",
                                 "movf POSTDEC1, 1, 0", "movff INDF1", "word2 __tmp_0", "addwf __tmp_0, 0, 1",
                                 "movwf x, 1"}));
    EXPECT_EQ(s_popped_temps_index, 0);
}

TEST_F(TempTest, ByteRewrittenAfterCallIsNotSaved) {
    // The first use of byte 0 after the call is CLRF, which writes without reading. The MOVF then
    // sees that 0, so the old value is dead.
    ocode* code = list({ins(i18_MOVWF(t_, 0, 0)), objPushTemps(4, "t.c"), call(), objPopTemps(4, "t.c"),
                        ins(i18_CLRF(t_, 0, 0)), ins(i18_opWF(MOVF, t_, 0, 0, 0))});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(text(code), (Lines{"movwf __tmp_0, 1", "call f, 0", "word2 f", "clrf __tmp_0, 1", "movf __tmp_0, 0, 1"}));
}

// A call's result copied into a temporary before the stack comes down: the
// byte is new after the call, so it is neither saved nor restored over.
TEST_F(TempTest, ByteWrittenBetweenTheMarkersIsNotSaved) {
    ocode* code = list({ins(i18_MOVWF(t_, 0, 0)), objPushTemps(4, "t.c"), call(), ins(i18_MOVWF(t_, 0, 0)),
                        objPopTemps(4, "t.c"), ins(i18_opWF(MOVF, t_, 0, 0, 0))});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(text(code), (Lines{"movwf __tmp_0, 1", "call f, 0", "word2 f", "movwf __tmp_0, 1", "movf __tmp_0, 0, 1"}));
    EXPECT_EQ(s_popped_temps_index, 0);
}

// Bytes 0 and 40 are saved, not the gap between them. The stack hands back the last byte first, so
// 40 must come off before 0.
TEST_F(TempTest, SavesInByteOrderAndRestoresInReverse) {
    // Byte 40 is written by a MOVFF (destination in the WORD2 record) and
    // read again after the call.
    ocode* code = list({ins(i18_MOVWF(t_, 0, 0)), o18MovFFX(1, x_, 0, t_, 40, 4, "t.c"), objPushTemps(4, "t.c"),
                        call(), objPopTemps(4, "t.c"), o18MovFFX(1, t_, 40, x_, 0, 4, "t.c"),
                        ins(i18_opWF(MOVF, t_, 0, 0, 0))});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(text(code), (Lines{"movwf __tmp_0, 1", "movff x", "word2 __tmp_0 + 40", "movff __tmp_0",
                                 "word2 POSTINC1", "movff __tmp_0 + 40", "word2 POSTINC1", "call f, 0", "word2 f",
                                 "movf POSTDEC1, 1, 0", "movff INDF1", "word2 __tmp_0 + 40", "movf POSTDEC1, 1, 0",
                                 "movff INDF1", "word2 __tmp_0", "movff __tmp_0 + 40", "word2 x",
                                 "movf __tmp_0, 0, 1"}));
}

// Bytes at both ends of the map and on both sides of its word boundaries:
// saved lowest first and restored highest first.
TEST_F(TempTest, SavesAndRestoresBytesAcrossTheWholeMap) {
    const std::vector<int> bytes{3, 30, 31, 32, 63, 64, TMP_MAX_BYTES - 1};
    // Byte 0 is written but not read after the call, so it must not turn up among the saves and is
    // not in the list, which has to stay in ascending order for the comparison below.
    ocode* code = ins(i18_MOVWF(t_, 0, 0));
    for (int b : bytes) code = objAppend(code, o18MovFFX(1, x_, 0, t_, b, 4, "t.c"));
    code = objAppend(code, objPushTemps(4, "t.c"));
    code = objAppend(code, call());
    code = objAppend(code, objPopTemps(4, "t.c"));
    for (int b : bytes) code = objAppend(code, o18MovFFX(1, t_, b, x_, 0, 4, "t.c"));
    code = keep(tmp_save_and_restore(code));
    // A save is "movff __tmp_0 + N" then "word2 POSTINC1"; a restore
    // "movff INDF1" then "word2 __tmp_0 + N".
    const Lines lines = text(code);
    std::vector<int> saved, restored;
    // Skips the name and the three characters " + ", so "__tmp_0 + 40" gives 40; the bare name
    // stands for byte 0.
    auto offset = [](const std::string& operand) {
        const std::string base = "__tmp_0";
        return operand == base ? 0 : std::stoi(operand.substr(base.size() + 3));
    };
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // Both lines of a pair are checked, since the program's own moves name the temporary too:
        // "movff __tmp_0 + 3", "word2 x" is a read, not a save.
        if (lines[i + 1] == "word2 POSTINC1" && lines[i].rfind("movff __tmp_0", 0) == 0)
            saved.push_back(offset(lines[i].substr(6)));
        if (lines[i] == "movff INDF1" && lines[i + 1].rfind("word2 __tmp_0", 0) == 0)
            restored.push_back(offset(lines[i + 1].substr(6)));
    }
    EXPECT_EQ(saved, bytes);
    EXPECT_EQ(restored, std::vector<int>(bytes.rbegin(), bytes.rend()));
}

// Byte 1 is written after the outer push and read before the outer pop, so the outer pair saves
// byte 0 alone. The inner pair saves 0 and 1, as 0 is still needed later. The stack therefore
// holds 0, 0, 1 at the first call and 0 at the second.
TEST_F(TempTest, NestedCallsEachSaveTheirOwnBytes) {
    // g(h(), t1) with t0 live across both calls and t1 only across the inner one.
    ocode* code = list({ins(i18_MOVWF(t_, 0, 0)), objPushTemps(4, "t.c"), ins(i18_MOVWF(t_, 1, 0)),
                        objPushTemps(4, "t.c"), call(), objPopTemps(4, "t.c"), ins(i18_opWF(MOVF, t_, 1, 0, 0)),
                        call(), objPopTemps(4, "t.c"), ins(i18_opWF(MOVF, t_, 0, 0, 0))});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(text(code),
              (Lines{"movwf __tmp_0, 1", "movff __tmp_0", "word2 POSTINC1", "movwf __tmp_0 + 1, 1", "movff __tmp_0",
                     "word2 POSTINC1", "movff __tmp_0 + 1", "word2 POSTINC1", "call f, 0", "word2 f",
                     "movf POSTDEC1, 1, 0", "movff INDF1", "word2 __tmp_0 + 1", "movf POSTDEC1, 1, 0", "movff INDF1",
                     "word2 __tmp_0", "movf __tmp_0 + 1, 0, 1", "call f, 0", "word2 f", "movf POSTDEC1, 1, 0",
                     "movff INDF1", "word2 __tmp_0", "movf __tmp_0, 0, 1"}));
    EXPECT_EQ(s_popped_temps_index, 0);
}

// With no live byte the markers leave nothing behind. The head itself is a marker here, so a
// caller must go on with the returned head, not the pointer it passed in. An empty list gives
// null.
TEST_F(TempTest, MarkerAtTheHeadIsReplaced) {
    ocode* code = list({objPushTemps(4, "t.c"), call(), objPopTemps(4, "t.c")});
    code = keep(tmp_save_and_restore(code));
    EXPECT_EQ(code->prev, nullptr);
    EXPECT_EQ(text(code), (Lines{"call f, 0", "word2 f"}));
    EXPECT_EQ(tmp_save_and_restore(nullptr), nullptr);
}

TEST_F(TempTest, UnmatchedMarkersAreInternalErrors) {
    ocode* push_only = keep(list({objPushTemps(4, "t.c"), call()}));
    EXPECT_DEATH(tmp_save_and_restore(push_only), "Internal compiler error");
}

// Running out of temporaries is reported and ends the compilation as a
// failure, not as a success.
TEST_F(TempTest, TooManyTemporariesStopWithAnError) {
    // Offsets run from 0 to TMP_MAX_BYTES - 1, so this is the first one past the end.
    ocode* code = keep(list({ins(i18_opWF(MOVF, t_, TMP_MAX_BYTES, 0, 0))}));
    testing::internal::CaptureStdout();
    EXPECT_THROW(tmp_save_and_restore(code), compile_abort);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[1511] ran out of internal memory for temps"), std::string::npos) << out;
    EXPECT_EQ(get_error_count(), 1);

    ocode* last_byte = keep(list({ins(i18_opWF(MOVF, t_, TMP_MAX_BYTES - 1, 0, 0))}));
    EXPECT_NO_THROW(tmp_save_and_restore(last_byte));
}

TEST_F(TempTest, InlineAssemblySecondWordStandsAlone) {
    inst* stray = i18_MOVLW(3);
    stray->opcode = WORD2;
    // The flag lets this WORD2 stand without a two-word instruction before it. The one named bad
    // lacks it and follows a MOVLW, which is an internal error.
    stray->from_asm = 1;
    ocode* code = keep(list({ins(i18_MOVWF(t_, 0, 0)), ins(stray), objPushTemps(4, "t.c"), call(),
                             objPopTemps(4, "t.c"), ins(i18_opWF(MOVF, t_, 0, 0, 0))}));
    code = tmp_save_and_restore(code);
    // MOVWF 1, the stray word 1, save 2, call 2, restore 3, MOVF 1: 10 lines, so byte 0 is still
    // saved across the call.
    EXPECT_EQ(text(code).size(), 10u);

    inst* bad = i18_MOVLW(3);
    bad->opcode = WORD2;
    ocode* broken = keep(list({ins(i18_MOVLW(1)), ins(bad), ins(i18_MOVLW(2))}));
    EXPECT_DEATH(tmp_save_and_restore(broken), "Internal compiler error");
}

}  // namespace
