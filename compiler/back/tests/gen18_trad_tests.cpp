// The non-extended build's frames, calls, stack blocks, temporaries and
// math-library symbols: the sequences as text, and runs on the core model.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/opt18.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "shell/tests/run_capture.h"

namespace {

// Enters the main-code temporary area before each test, because sequences that must preserve W
// allocate a save byte in __tmp_0. A derived fixture has to call this SetUp before it asks for
// tmp_get_sym().
class TradTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        tmp_enter_main();
    }
    void TearDown() override {
        // The flag is global and outlives the test that set it. Clearing it here, rather than at
        // the end of a test body, also covers a test that returns early on a failed ASSERT, so the
        // next test starts with small-stack code.
        stack_multi_bank_flag = 0;
        BackTest::TearDown();
    }
};

// ---- Library symbols ----

TEST_F(TradTest, LibraryDataBytesAreUnsignedAccessBytes) {
    struct Byte {
        const char* name;
        symbol* sym;
    };
    const Byte bytes[] = {
        {"__AEXP", AEXPsym},     {"__BEXP", BEXPsym},     {"__AARGB0", AARGB0sym}, {"__AARGB1", AARGB1sym},
        {"__AARGB2", AARGB2sym}, {"__AARGB3", AARGB3sym}, {"__AARGB4", AARGB4sym}, {"__AARGB5", AARGB5sym},
        {"__AARGB6", AARGB6sym}, {"__AARGB7", AARGB7sym}, {"__BARGB0", BARGB0sym}, {"__BARGB1", BARGB1sym},
        {"__BARGB2", BARGB2sym}, {"__BARGB3", BARGB3sym}, {"__REMB0", REMB0sym},   {"__REMB1", REMB1sym},
        {"__REMB2", REMB2sym},   {"__REMB3", REMB3sym},   {"__TEMP", TEMPsym},     {"__TEMPB0", TEMPB0sym},
        {"__TEMPB1", TEMPB1sym}, {"__TEMPB2", TEMPB2sym}, {"__TEMPB3", TEMPB3sym}, {"__FPFLAGS", FPFLAGSsym},
    };
    for (const Byte& b : bytes) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.sym, nullptr);
        EXPECT_STREQ(b.sym->name, b.name);
        // The name has to resolve to the very same symbol object, not to an equal copy, since the
        // compiler reaches these bytes both by pointer and through the symbol table.
        EXPECT_EQ(sym_lookup_sym(b.name, 0), b.sym);
        const type* t = b.sym->data.var.type;
        EXPECT_EQ(t->type, BASIC_TYPE);
        EXPECT_EQ(t->data.basic.base, BT_CHAR);
        EXPECT_EQ(t->location, RAM_LOC);
        EXPECT_EQ(t->range, NEAR_RANGE);
        EXPECT_EQ(t->qualifiers & TQ_VOLATILE, 0);
        EXPECT_EQ(b.sym->data.var.linkage, EXTERNAL_LINKAGE);
        EXPECT_EQ(b.sym->data.var.sclass, EXTERN);
        // Access bit 0 selects the access bank, so an instruction on one of these bytes needs no
        // bank select in front of it. Banked operands in the sequences below print a 1 there and
        // follow a movlb.
        EXPECT_EQ(inst_access_bit(b.sym), 0);
        EXPECT_EQ(s_is_math_symbol(b.sym), 1);
        EXPECT_EQ(s_is_math_function(b.sym), 0);
        // Only the flags byte follows plain char's sign.
        EXPECT_EQ(t->data.basic.flags & BF_SIGNED, b.sym == FPFLAGSsym && plain_char_signed_flag ? BF_SIGNED : 0);
    }
    // These bytes and helpers do not exist in this build: the pointer stays null and the two names
    // are not found in the symbol table either.
    EXPECT_EQ(RETVALsym, nullptr);
    EXPECT_EQ(sym_lookup_sym("__RETVAL0", 0), nullptr);
    EXPECT_EQ(sym_lookup_sym("__div08u", 0), nullptr);
}

TEST_F(TradTest, FloatingPointFlagsAreEightBitFields) {
    ASSERT_NE(FPFLAGSbitssym, nullptr);
    EXPECT_EQ(s_is_math_symbol(FPFLAGSbitssym), 1);
    const type* t = FPFLAGSbitssym->data.var.type;
    ASSERT_EQ(t->type, SUE_TYPE);
    EXPECT_NE(t->qualifiers & TQ_VOLATILE, 0);
    EXPECT_EQ(t->location, RAM_LOC);
    EXPECT_EQ(t->range, NEAR_RANGE);
    const sue_def* def = t->data.sue.tag->type;
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, STRUCT_TAG);
    // The recorded size is 0 although the structure has eight members, so code that needs the
    // width of the flags byte can't take it from this definition.
    EXPECT_EQ(def->size, 0u);
    const char* names[] = {"IOV", "FOV", "FUN", "FDZ", "NAN", "DOM", "RND", "SAT"};
    int i = 0;
    for (const su_member* m = def->su.members; m; m = m->next, ++i) {
        // Stops before names[8] is read if the member list ever grows. A list that is too short is
        // caught by the count after the loop.
        ASSERT_LT(i, 8);
        EXPECT_STREQ(m->name, names[i]);
        EXPECT_EQ(m->offset, 0);
        EXPECT_EQ(m->bit_offset, i);
        EXPECT_EQ(m->bit_width, 1);
        // The bit position is held twice, in the member and in the member's own type record, and
        // both must agree.
        EXPECT_EQ(m->type->data.basic.bit_offset, i);
        EXPECT_EQ(m->type->data.basic.flags & BF_SIGNED, 0);
    }
    EXPECT_EQ(i, 8);
}

TEST_F(TradTest, LibraryRoutinesAreExternalFunctions) {
    const char* names[] = {"FXD0808U", "FXD0808S", "FXD1616U", "FXD1616S", "FXD2424U", "FXD2424S", "FXD3232U",
                           "FXD3232S", "FXM0808U", "FXM0808S", "FXM1616U", "FXM1616S", "FXM2424U", "FXM2424S",
                           "FXM3232U", "FXM3232S", "FXM3232",  "FPA32",    "FPS32",    "FPM32",    "FPD32",
                           "INT3232",  "INT3224",  "INT3216",  "INT3208",  "FLO3232S", "FLO2432S", "FLO1632S",
                           "FLO0832S", "FLO3232U", "FLO2432U", "FLO1632U", "FLO0832U", "TALTB32",  "TALEB32",
                           "TAGTB32",  "TAGEB32",  "TAEQB32",  "pow2x16"};
    // Ties the name table to the routine count, which also bounds the loop below. Adding a routine
    // means extending both tables at the same index.
    static_assert(sizeof names / sizeof *names == MATH_ROUTINE_COUNT);
    // Same order as names, because the loop pairs them by index. The pointer names of the
    // comparison routines lack the B of the symbol names: TALT32sym is the symbol TALTB32.
    symbol* const ptrs[] = {FXD0808Usym, FXD0808Ssym, FXD1616Usym, FXD1616Ssym, FXD2424Usym, FXD2424Ssym,
                            FXD3232Usym, FXD3232Ssym, FXM0808Usym, FXM0808Ssym, FXM1616Usym, FXM1616Ssym,
                            FXM2424Usym, FXM2424Ssym, FXM3232Usym, FXM3232Ssym, FXM3232sym,  FPA32sym,
                            FPS32sym,    FPM32sym,    FPD32sym,    INT3232sym,  INT3224sym,  INT3216sym,
                            INT3208sym,  FLO3232Ssym, FLO2432Ssym, FLO1632Ssym, FLO0832Ssym, FLO3232Usym,
                            FLO2432Usym, FLO1632Usym, FLO0832Usym, TALT32sym,   TALE32sym,   TAGT32sym,
                            TAGE32sym,   TAEQ32sym,   pow2x16sym};
    const type* first = nullptr;
    for (int i = 0; i < MATH_ROUTINE_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(ptrs[i], nullptr);
        EXPECT_STREQ(ptrs[i]->name, names[i]);
        const type* t = ptrs[i]->data.var.type;
        EXPECT_EQ(t->type, FUNCTION_TYPE);
        EXPECT_EQ(t->location, ROM_LOC);
        EXPECT_EQ(t->next->data.basic.base, BT_VOID);
        EXPECT_EQ(t->next->location, RAM_LOC);
        EXPECT_EQ(s_is_math_function(ptrs[i]), 1);
        EXPECT_EQ(s_is_math_symbol(ptrs[i]), 0);
        // Each routine owns its type record.
        EXPECT_NE(t, first);
        // Only the first routine's record is remembered. It is still null in the first round, so
        // that round passes, and later rounds compare against routine 0.
        if (!first) first = t;
    }
    EXPECT_EQ(s_is_math_function(nullptr), 0);
    EXPECT_EQ(s_is_math_symbol(StackSym), 0);
}

// ---- The optimiser's single name of each library byte ----

TEST_F(TradTest, LibraryBytesNormaliseToOneName) {
    struct Case {
        symbol* sym;
        int32_t off;
        symbol* want;
        int32_t want_off;
    };
    // The offsets show the layout: a higher digit lies at a lower address, so AARGB7 + 7 is AARGB0
    // and AARGB7 + 8 is AEXP. AARGB7 + 9 is past the end and keeps its name. REMB0 to REMB3 share
    // the bytes of AARGB4 to AARGB7, so REMB1 + 1 is REMB0 and becomes AARGB4. BARGB runs the same
    // way, with BEXP after BARGB0.
    const Case cases[] = {
        {AARGB1sym, 1, AARGB0sym, 0}, {AARGB3sym, 4, AEXPsym, 0},   {AARGB0sym, 1, AEXPsym, 0},
        {AARGB0sym, 2, AARGB0sym, 2}, {AARGB7sym, 7, AARGB0sym, 0}, {AARGB7sym, 3, AARGB4sym, 0},
        {AARGB7sym, 0, AARGB7sym, 0}, {AARGB7sym, 8, AEXPsym, 0},   {AARGB7sym, 9, AARGB7sym, 9},
        {REMB0sym, 0, AARGB4sym, 0},  {REMB1sym, 0, AARGB5sym, 0},  {REMB1sym, 1, AARGB4sym, 0},
        {REMB3sym, 3, AARGB4sym, 0},  {REMB3sym, 0, AARGB7sym, 0},  {REMB3sym, 4, REMB3sym, 4},
        {BARGB1sym, 1, BARGB0sym, 0}, {BARGB3sym, 4, BEXPsym, 0},   {BARGB2sym, 2, BARGB0sym, 0},
        {BARGB0sym, 0, BARGB0sym, 0}, {BARGB3sym, 5, BARGB3sym, 5}, {FSR0Hsym, 0, FSR0Lsym, 1},
        {PRODsym, 1, PRODLsym, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sym->name) + "+" + std::to_string(c.off));
        ocode* l = keep(objInst(i18_opWF(MOVF, c.sym, c.off, 0, 0), 1, "t.c"));
        // Rewrites the operand in place, so the result is read back from the same instruction
        // rather than from a returned one.
        s_normalize_all_symrefs(l);
        const inst_operand& op = l->data.inst.ins->operand[0];
        EXPECT_EQ(op.data.symbol.sym, c.want) << op.data.symbol.sym->name;
        EXPECT_EQ(op.data.symbol.offset, c.want_off);
    }
}

// The local passes see the normalised names: a library byte reached under
// two names is one byte to them.
TEST_F(TradTest, LocalPassesSeeOneByteUnderBothNames) {
    symbol* f = function("f", 0);
    symbol* a = var("a", NEAR_RANGE);
    symbol* b = var("b", NEAR_RANGE);
    auto I = [](inst* i) { return ocodeInst(i, 1, "t.c"); };
    // MOVFF takes two program words, built as two instructions. The second one repeats the source
    // next to the destination, and the two must stay adjacent.
    auto movff = [&I](symbol* s, int32_t so, symbol* d, int32_t doff) {
        return objAppend(I(i18_MOVFF(s, so)), I(i18_MOVFF2(s, so, d, doff)));
    };
    auto movf = [&I](symbol* s, int32_t off) { return I(i18_opWF(MOVF, s, off, 0, 0)); };
    using Pass = int (*)(block*);
    struct Case {
        const char* what;
        std::vector<ocode*> body;
        Pass pass;
        Lines expected;
    };
    // In the first case REMB0 is AARGB4, so the later read of AARGB4 can read a instead. In the
    // second, AARGB1 + 1 is AARGB0, so the copy of b replaces the copy of a and the read must
    // yield b. The store cases write the same W twice: one store is enough for one byte, while
    // AARGB0 + 2 is a different byte and both stores stay.
    const Case cases[] = {
        {"a copy into REMB0 is read back as AARGB4", {movff(a, 0, REMB0sym, 0), movf(AARGB4sym, 0)},
         opt_copy_propagation, {"movff a", "word2 __AARGB4", "movf a, 0, 0"}},
        {"a write to AARGB1+1 ends the copy in AARGB0",
         {movff(a, 0, AARGB0sym, 0), movff(b, 0, AARGB1sym, 1), movf(AARGB0sym, 0)}, opt_copy_propagation,
         {"movff a", "word2 __AARGB0", "movff b", "word2 __AARGB0", "movf b, 0, 0"}},
        {"a store to AARGB4 repeats the one to REMB0",
         {I(i18_MOVWF(REMB0sym, 0, 0)), I(i18_MOVWF(AARGB4sym, 0, 0))}, opt_redundant_store_elimination,
         {"movwf __AARGB4, 0"}},
        {"BARGB2+2 and BARGB0 are one byte", {I(i18_MOVWF(BARGB2sym, 2, 0)), I(i18_MOVWF(BARGB0sym, 0, 0))},
         opt_redundant_store_elimination, {"movwf __BARGB0, 0"}},
        {"AARGB0+2 is another byte and stays", {I(i18_MOVWF(AARGB0sym, 2, 0)), I(i18_MOVWF(AARGB0sym, 0, 0))},
         opt_redundant_store_elimination, {"movwf __AARGB0 + 2, 0", "movwf __AARGB0, 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ocode* list = ocodeBFunct(f, 1, "t.c");
        for (ocode* n : c.body) list = objAppend(list, n);
        keep(objAppend(list, ocodeEFunct(f, 9, "t.c")));
        // Has to run before the pass. The passes see only the symbol and offset in each operand,
        // and without this step REMB0 and AARGB4 would look like two bytes.
        s_normalize_all_symrefs(list);
        int32_t counter = 1;
        block* blocks = s_calculate_basic_blocks(list, &counter);
        c.pass(blocks);
        // Turns block links back into branches in the list and therefore needs the blocks alive.
        // Only then can they be freed; the instruction list itself survives and is read
        // afterwards.
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
        Lines t = text(list);
        // The first and last lines are the function's begin and end markers, not instructions, so
        // they are cut off before comparing.
        EXPECT_EQ(Lines(t.begin() + 1, t.end() - 1), c.expected);
    }
}

// ---- Frames ----

struct FrameCase {
    const char* name;
    // n is the number of local bytes, p the parameter bytes and r the return size; large selects
    // code for a stack that may cross banks. With n and p both 0 there is no frame at all.
    int32_t n, p, r, large;
    Lines prologue, epilogue;
};

TEST_F(TradTest, PrologueAndEpilogueBySizeAndStack) {
    // Pushes the caller's FSR2L and then makes FSR2L equal to the advanced FSR1L. With FSR1 at
    // 0x180 the old value lands in 0x180 and the frame starts at 0x181. Copying the pointer before
    // the push would make the frame start on the saved byte. The large form saves both halves and
    // starts two bytes up.
    const Lines save2 = {"movff FSR2L", "word2 POSTINC1", "movff FSR1L", "word2 FSR2L"};
    const Lines save2l = {"movff FSR2L", "word2 POSTINC1", "movff FSR2H", "word2 POSTINC1",
                          "movff FSR1L", "word2 FSR2L",    "movff FSR1H", "word2 FSR2H"};
    // The first movf is there for its side effect: it steps FSR1 back onto the saved byte and
    // writes the byte it read back to itself, so W is untouched. FSR1 then stays on that slot,
    // which is where it stood before the prologue.
    const Lines restore2 = {"movf POSTDEC1, 1, 0", "movff INDF1", "word2 FSR2L"};
    const Lines restore2l = {"movf POSTDEC1, 1, 0", "movff POSTDEC1", "word2 FSR2H", "movff INDF1", "word2 FSR2L"};
    auto cat = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Subtracts in W first, so FSR1L changes only once the borrow is known. The branch offset
    // counts from the branch itself, so OC_BC 3 lands on the final movwf. On a borrow, clearing
    // FSR1L and stepping down once carries into FSR1H: from 0x201, W becomes 0xFE, FSR1 goes to
    // 0x200, then 0x1FF, and the last store makes it 0x1FE.
    const Lines drop3 = {"movlw 3", "subwf FSR1L, 0, 0", "OC_BC 3", "clrf FSR1L, 0", "movf POSTDEC1, 1, 0",
                         "movwf FSR1L, 0"};
    // A char result is in W, and movlw would destroy it, so the arithmetic form parks it in
    // __tmp_0. The form made of single POSTDEC1 steps leaves W alone and needs no save, nor does
    // an int result. The large reservation handles the carry: from 0x1FE plus 10, W is 0x08, setf
    // gives 0x1FF, POSTINC1 moves on to 0x200, and the store makes it 0x208.
    const FrameCase cases[] = {
        {"nothing", 0, 0, 0, 0, {}, {}},
        {"nothing, large stack", 0, 0, 2, 1, {}, {}},
        {"parameters only", 0, 1, 0, 0, save2, restore2},
        {"parameters only, large stack", 0, 1, 0, 1, save2l, restore2l},
        {"1 byte", 1, 0, 0, 0, cat(save2, {"movf POSTINC1, 1, 0"}), cat({"movf POSTDEC1, 1, 0"}, restore2)},
        {"2 bytes", 2, 0, 2, 0, cat(save2, {"movlw 2", "addwf FSR1L, 1, 0"}),
         cat({"movlw 2", "subwf FSR1L, 0, 0", "OC_BC 3", "clrf FSR1L, 0", "movf POSTDEC1, 1, 0", "movwf FSR1L, 0"},
             restore2)},
        {"3 bytes returning int", 3, 0, 2, 0, cat(save2, {"movlw 3", "addwf FSR1L, 1, 0"}), cat(drop3, restore2)},
        {"3 bytes returning char", 3, 0, 1, 0, cat(save2, {"movlw 3", "addwf FSR1L, 1, 0"}),
         cat(cat({"movwf __tmp_0, 0"}, drop3), cat({"movf __tmp_0, 0, 0"}, restore2))},
        {"3 bytes returning char, large stack", 3, 0, 1, 1,
         cat(save2l, {"movf POSTINC1, 1, 0", "movf POSTINC1, 1, 0", "movf POSTINC1, 1, 0"}),
         cat({"movf POSTDEC1, 1, 0", "movf POSTDEC1, 1, 0", "movf POSTDEC1, 1, 0"}, restore2l)},
        {"5 bytes, large stack", 5, 0, 0, 1, cat(save2l, Lines(5, "movf POSTINC1, 1, 0")),
         cat({"movlw 5", "subwf FSR1L, 0, 0", "OC_BC 3", "clrf FSR1L, 0", "movf POSTDEC1, 1, 0", "movwf FSR1L, 0"},
             restore2l)},
        {"10 bytes, large stack", 10, 0, 0, 1,
         cat(save2l, {"movlw 10", "addwf FSR1L, 0, 0", "OC_BNC 3", "setf FSR1L, 0", "movf POSTINC1, 1, 0",
                      "movwf FSR1L, 0"}),
         cat({"movlw 10", "subwf FSR1L, 0, 0", "OC_BC 3", "clrf FSR1L, 0", "movf POSTDEC1, 1, 0", "movwf FSR1L, 0"},
             restore2l)},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(keep(s_allocate_frame(c.n, c.p, c.r, c.large, 1, "t.c"))), c.prologue);
        EXPECT_EQ(text(keep(s_deallocate_frame(c.n, c.p, c.r, c.large, 9, "t.c"))), c.epilogue);
    }
}

TEST_F(TradTest, ProcessFunctionTakesTheGivenReturnSize) {
    symbol* f = function("f", 2);
    ocode* code = keep(o18ProcessFunction(nullptr, 0, 0, f, 2, 1, "t.c", 9, "e.c"));
    EXPECT_EQ(text(code), (Lines{"return 0"}));
    EXPECT_EQ(code->line, 9);
    // The W save follows the caller's return size, not the symbol's type.
    Lines l = text(keep(o18ProcessFunction(nullptr, 3, 2, f, 1, 1, "t.c", 9, "t.c")));
    // Indexes 0 to 3 save and set FSR2, 4 and 5 reserve three bytes, so index 6 is the first
    // instruction of the epilogue.
    EXPECT_EQ(l.at(6), "movwf __tmp_0, 0");
    EXPECT_DEATH(o18ProcessFunction(nullptr, 0, 0, nullptr, 0, 1, "t.c", 1, "t.c"), "Internal compiler error");
}

TEST_F(TradTest, ArgumentPopsAndStackReservations) {
    struct Case {
        const char* name;
        ocode* code;
        Lines text;
    };
    // A pop runs after the call, when W may hold the callee's char result, so W is saved around
    // the subtraction. Up to four bytes go by single steps that don't touch W.
    const Lines sub5 = {"movwf __tmp_0, 0", "movlw 5", "subwf FSR1L, 1, 0", "movf __tmp_0, 0, 0"};
    // The sequences are generated while this array is initialised, so the flag's value at this
    // point decides their form, not its value when the loop compares them.
    const Case small[] = {
        {"pop 0", s_call_pop_argframe(0, 1, ""), {}},
        {"pop 4", s_call_pop_argframe(4, 1, ""), Lines(4, "movf POSTDEC1, 1, 0")},
        {"pop 5", s_call_pop_argframe(5, 1, ""), sub5},
        {"reserve 0", o18StackAlloc(0, 1, ""), {}},
        {"reserve 2", o18StackAlloc(2, 1, ""), Lines(2, "movf POSTINC1, 1, 0")},
        {"reserve 3", o18StackAlloc(3, 1, ""), {"movlw 3", "addwf FSR1L, 1, 0"}},
        {"reserve 9", o18StackAlloc(9, 1, ""), {"movlw 9", "addwf FSR1L, 1, 0"}},
    };
    for (const Case& c : small) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(keep(c.code)), c.text);
    }
    // Must come before the large array is initialised, since the generators in its initialiser
    // read the flag.
    stack_multi_bank_flag = 1;
    const Case large[] = {
        {"pop 4", s_call_pop_argframe(4, 1, ""), Lines(4, "movf POSTDEC1, 1, 0")},
        {"pop 5", s_call_pop_argframe(5, 1, ""),
         {"movwf __tmp_0 + 1, 0", "movlw 5", "subwf FSR1L, 0, 0", "OC_BC 3", "clrf FSR1L, 0",
          "movf POSTDEC1, 1, 0", "movwf FSR1L, 0", "movf __tmp_0 + 1, 0, 0"}},
        {"reserve 4", o18StackAlloc(4, 1, ""), Lines(4, "movf POSTINC1, 1, 0")},
        {"reserve 5", o18StackAlloc(5, 1, ""),
         {"movlw 5", "addwf FSR1L, 0, 0", "OC_BNC 3", "setf FSR1L, 0", "movf POSTINC1, 1, 0", "movwf FSR1L, 0"}},
    };
    for (const Case& c : large) {
        SCOPED_TRACE(std::string("large stack, ") + c.name);
        EXPECT_EQ(text(keep(c.code)), c.text);
    }
}

TEST_F(TradTest, IndirectCallStub) {
    symbol* p = var("p", NEAR_RANGE);
    symbol* fp = var("fp");
    // The branch jumps over the stub's body to the rcall, which calls back to the first movff.
    // That pushes the return address, and the write to PCL then jumps to the target, so the callee
    // returns to the instruction after the rcall. PCLATH is loaded first because writing PCL moves
    // the latches into the program counter. The branch offset counts from the branch itself, the
    // rcall offset from the word after it.
    ocode* code = keep(o18_call_indirect(p, 0, 0, 0, 0, 1, ""));
    EXPECT_EQ(text(code), (Lines{"OC_BRANCH 5", "movff p + 1", "word2 PCLATH", "movf p, 0, 0", "movwf PCL, 0",
                                 "rcall -5"}));
    // The offsets are fixed word counts, so removing or inserting an instruction inside the stub
    // would send the branch or the rcall to the wrong place.
    for (const ocode* n = code; n; n = n->next) EXPECT_TRUE(n->immutable);
    // A banked three-byte pointer: BANKSEL and PCLATU widen the stub.
    ocode* wide = keep(o18_call_indirect(fp, 2, 1, 2, 1, 1, ""));
    EXPECT_EQ(text(wide), (Lines{"OC_BRANCH 8", "movff fp + 4", "word2 PCLATU", "movff fp + 3", "word2 PCLATH",
                                 "movlb high( fp + 2 )", "movf fp + 2, 0, 1", "movwf PCL, 0", "rcall -8",
                                 "movf POSTDEC1, 1, 0", "movf POSTDEC1, 1, 0"}));
    // The argument pop after the stub may go.
    const ocode* last = wide;
    while (last->next) last = last->next;
    EXPECT_FALSE(last->immutable);
}

TEST_F(TradTest, StackBlockStoresAddressItems) {
    symbol* s = var("s");
    // The items form a linked list through their last field, one item for each byte stored. The
    // array only provides the storage, and a null link ends the block.
    init_byte_item items[3] = {};
    items[0] = {INIT_LITERAL, 0, nullptr, 0, 0, &items[1]};
    items[1] = {INIT_LITERAL, 0xFF, nullptr, 0, 0, &items[2]};
    items[2] = {INIT_LITERAL, 7, nullptr, 0, 0, nullptr};
    // Several bytes are written through FSR0, which is pointed at FSR2 plus the block's offset and
    // steps on after each store. The values 0 and 0xFF need no load of W, as clrf and setf write
    // them directly.
    EXPECT_EQ(text(keep(o18InitializeStackBlock(2, items, 1, ""))),
              (Lines{"movf FSR2L, 0, 0", "addlw 2", "movwf FSR0L, 0", "movff FSR2L + 1", "word2 FSR0L + 1",
                     "clrf POSTINC0, 0", "setf POSTINC0, 0", "movlw 7", "movwf POSTINC0, 0"}));
    init_byte_item seven = {INIT_LITERAL, 7, nullptr, 0, 0, nullptr};
    // A single byte goes without FSR0. PLUSW2 needs the offset in W, so the value can't stay
    // there; it is parked in the byte FSR1 points at and copied from there to FSR2 + 4.
    EXPECT_EQ(text(keep(o18InitializeStackBlock(4, &seven, 1, ""))),
              (Lines{"movlw 7", "movwf INDF1, 0", "movlw 4", "movff INDF1", "word2 PLUSW2"}));
    // An address byte is stored like a constant, not only loaded into W.
    init_byte_item addr[2] = {{INIT_ADDRESS, 0, s, 1, INIT_LOW, &addr[1]}, {INIT_ADDRESS, 0, s, 1, INIT_UPPER, nullptr}};
    // At offset 0 there is nothing to add, so both halves of FSR2 are copied and W isn't used for
    // the pointer.
    EXPECT_EQ(text(keep(o18InitializeStackBlock(0, addr, 1, ""))),
              (Lines{"movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "movlw s + 1",
                     "movwf POSTINC0, 0", "movlw upper( s + 1 )", "movwf POSTINC0, 0"}));
    init_byte_item high = {INIT_ADDRESS, 0, s, 0, INIT_HIGH, nullptr};
    EXPECT_EQ(text(keep(o18InitializeStackBlock(3, &high, 1, ""))),
              (Lines{"movlw high( s )", "movwf INDF1, 0", "movlw 3", "movff INDF1", "word2 PLUSW2"}));
}

// ---- Temporaries in access RAM ----

const section* find_section(const char* name) {
    // The set can be null, and that case is reported like a name that isn't found.
    if (!section_set) return nullptr;
    for (auto* s = static_cast<section*>(list_first(section_set)); s; s = static_cast<section*>(list_next(s)))
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

TEST_F(TradTest, TemporarySectionsAreAccessRam) {
    // The interrupt area is opened while the main area is still open. Leaving it makes the main
    // area current again, so the two bytes allocated further down count for .tmpdata.
    tmp_enter_int();
    tmp_alloc(3);
    tmp_clear();
    // Taken before the area is left, because tmp_get_sym() answers for the current area. The array
    // count of 3 is checked after the exit, so it also shows that tmp_clear() doesn't shrink the
    // recorded size.
    symbol* isr_tmp = tmp_get_sym();
    tmp_exit_int("isr_tmp");
    const section* s = find_section("isr_tmp");
    ASSERT_NE(s, nullptr);
    // Masking with the three flags and comparing with one also proves the other two absent.
    // Interrupt temporaries must not be overlaid, since a handler can run while main code has live
    // values in its own.
    EXPECT_EQ(s->attributes & (SCN_ACCESS | SCN_OVERLAY | SCN_SHARE), SCN_ACCESS);
    EXPECT_EQ(isr_tmp->data.var.type->data.array.count, 3u);

    tmp_alloc(2);
    tmp_clear();
    tmp_exit_main();
    const section* m = find_section(".tmpdata");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->attributes & (SCN_ACCESS | SCN_OVERLAY | SCN_SHARE), SCN_ACCESS | SCN_OVERLAY);
}

TEST_F(TradTest, MainCodeWithoutTemporariesDeclaresNone) {
    symbol* main_tmp = tmp_get_sym();
    ASSERT_NE(main_tmp, nullptr);
    tmp_exit_main();
    // The symbol exists as soon as the area is entered, but without an allocation it isn't entered
    // in the symbol table.
    EXPECT_EQ(sym_lookup_sym(main_tmp->name, 0), nullptr);
}

// ---- Runs on the core model ----

class TradSimTest : public TradTest {
protected:
    void SetUp() override {
        TradTest::SetUp();
        sim_ = new Q8xSim();
        bindFixedMathLibrary(*sim_);
        // Generated code may save W in the temporary, so it needs an address before a list runs.
        // TradTest::SetUp has to come first, as it opens the area this symbol belongs to.
        sim_->place(tmp_get_sym(), 0x10);
    }
    void TearDown() override {
        delete sim_;
        TradTest::TearDown();
    }
    Q8xSim::Result run(ocode* list) {
        keep(list);
        Q8xSim::Result r = sim_->run(list);
        // An ASSERT can't be used in a function that returns a value, so a failed run is recorded
        // and the caller goes on with the result.
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    }
    Q8xSim* sim_ = nullptr;
};

TEST_F(TradSimTest, FramesLeaveTheStackPointersAsBefore) {
    struct Case {
        int32_t n, p, r, large;
        uint16_t fsr1;
    };
    std::vector<Case> cases;
    for (int32_t large = 0; large < 2; ++large)
        for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 10, 120})
            for (int32_t p : {0, 2})
                for (int32_t r : {0, 1, 2}) {
                    // From 0x180 the largest small-stack frame, 120 bytes, ends at 0x1F9 and stays
                    // inside the bank, as code that adds to FSR1L alone requires.
                    cases.push_back({n, p, r, large, 0x180});
                    // With -ls the frame may cross into the next bank.
                    if (large) cases.push_back({n, p, r, large, 0x1FC});
                }
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " p " + std::to_string(c.p) + " r " + std::to_string(c.r) +
                     (c.large ? " large" : "") + " fsr1 " + std::to_string(c.fsr1));
        sim_->set_fsr(1, c.fsr1);
        // Stands for the caller's frame pointer. It lies in the same bank as FSR1 because the
        // small prologue replaces only FSR2L and relies on FSR2H being right already.
        sim_->set_fsr(2, 0x1A7);
        run(s_allocate_frame(c.n, c.p, c.r, c.large, 1, ""));
        if (c.n > 0 || c.p > 0) {
            // The frame begins after the saved FSR2, which takes two bytes with the large stack
            // and one without.
            uint16_t frame = static_cast<uint16_t>(c.fsr1 + (c.large ? 2 : 1));
            EXPECT_EQ(sim_->fsr(2), frame);
            EXPECT_EQ(sim_->fsr(1), frame + c.n);
        } else {
            EXPECT_EQ(sim_->fsr(1), c.fsr1);
        }
        // The body leaves a char result in W.
        sim_->set_w(0xA5);
        run(s_deallocate_frame(c.n, c.p, c.r, c.large, 1, ""));
        EXPECT_EQ(sim_->fsr(1), c.fsr1);
        EXPECT_EQ(sim_->fsr(2), 0x1A7);
        // W is only promised to survive when the result is one byte; for other sizes the epilogue
        // may use it freely.
        if (c.r == 1) {
            EXPECT_EQ(sim_->w(), 0xA5);
        }
    }
}

TEST_F(TradSimTest, PopsAndReservationsMoveFsr1Only) {
    for (int32_t large = 0; large < 2; ++large) {
        // Set before the sequences are generated, since they are built inside the loop and choose
        // their form from it.
        stack_multi_bank_flag = large;
        for (int32_t n = 0; n <= 20; ++n)
            for (uint16_t start : {0x140, 0x1FE, 0x201}) {
                // Small-stack code changes FSR1L only, so moves that would leave the bank are
                // skipped: from 0x1FE just 0 and 1 bytes are tried. The next check does the same
                // for pops, where 0x201 allows at most one byte.
                if (!large && (start & 0xFF) + n > 0xFF) continue;
                if (!large && (start & 0xFF) < n) continue;
                SCOPED_TRACE(std::to_string(n) + " bytes from " + std::to_string(start) + (large ? " large" : ""));
                sim_->set_fsr(1, start);
                run(o18StackAlloc(n, 1, ""));
                EXPECT_EQ(sim_->fsr(1), start + n);
                // Starts again from the same address, so the pop is checked by itself and could
                // not hide an error in the reservation that cancels out.
                sim_->set_fsr(1, start);
                sim_->set_w(0x3C);
                run(s_call_pop_argframe(n, 1, ""));
                EXPECT_EQ(sim_->fsr(1), start - n);
                EXPECT_EQ(sim_->w(), 0x3C);
            }
    }
}

TEST_F(TradSimTest, IndirectCallReachesTheTargetAndPopsArguments) {
    symbol* p = var("p", NEAR_RANGE);
    symbol* fp = var("fp");
    sim_->place(p, 0x30);
    sim_->place(fp, 0x230);
    int called = 0;
    // Stands in for the called function. It leaves 0x77 in W, which shows whether the argument pop
    // after the call keeps a char result.
    sim_->bind_address(0x12345, [&](Q8xSim& m) {
        ++called;
        m.set_w(0x77);
    });
    sim_->put(0x30, 3, 0x12345);
    // The call reads the pointer at fp + 2, so the value goes to 0x230 + 2.
    sim_->put(0x232, 3, 0x12345);
    for (int32_t args : {0, 3, 6}) {
        sim_->set_fsr(1, 0x150);
        // The wrong bank for fp, which lies in bank 2: the second call succeeds only if the stub
        // selects the bank itself.
        sim_->set_bsr(0);
        run(o18_call_indirect(p, 0, 0, args, 1, 1, ""));
        EXPECT_EQ(sim_->fsr(1), 0x150 - args);
        EXPECT_EQ(sim_->w(), 0x77);
        run(o18_call_indirect(fp, 2, 1, args, 1, 1, ""));
        // FSR1 isn't reset between the two calls, so both pops add up; with 6 argument bytes it
        // ends at 0x150 - 12.
        EXPECT_EQ(sim_->fsr(1), 0x150 - 2 * args);
    }
    // Three argument sizes through two pointers.
    EXPECT_EQ(called, 6);
}

}  // namespace

// ---- The real compiler ----

namespace {

// The library's symbols are declared for every unit but only referenced ones
// reach the object file: a unit of byte moves, additions, logic, a shift and
// a call names none of them, and one that reads a library byte by name
// names just that one.
TEST(TradObject, UnitWithoutLibraryOperationsNamesNoLibrarySymbol) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs apart, and the directory is emptied first in case an
    // earlier process with the same id left files behind.
    const fs::path dir = fs::temp_directory_path() / ("tradobj_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto compile = [&dir](const std::string& source) {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the compiler reads it.
        std::ofstream(dir / "t.c") << source;
        // Without this a failed second compilation would leave the first object file to be read as
        // its result.
        fs::remove(dir / "t.o");
        const std::string bin = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-traditional";
        testrun::Result r = testrun::run(bin, {bin, "t.c"}, dir, {}, {"VRX_INCLUDE"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return testrun::slurp(dir / "t.o");
    };
    // Searched as substrings of the object file, so a prefix covers a whole family: __AARGB stands
    // for __AARGB0 to __AARGB7, and __TEMP also matches __TEMPB0.
    const char* const names[] = {"__AARGB", "__BARGB", "__REMB", "__AEXP", "__BEXP", "__TEMP", "__FPFLAGS", "FXD",
                                 "FXM", "FPA32", "FPS32", "FPM32", "FPD32", "INT32", "FLO", "TALTB32", "TALEB32",
                                 "TAGTB32", "TAGEB32", "TAEQB32", "pow2x16", "MATH_DATA"};
    const std::string plain = compile(
        "unsigned char x, y = 3, z = 2;\n"
        "void f(void) { x = y; }\n"
        "void main(void) { f(); x = y + z; y = x & z; z = x << y; x = y ^ z; }\n");
    // Guards the searches that follow: an empty or missing object file contains no library name
    // either and would pass them.
    ASSERT_NE(plain.find("main"), std::string::npos);
    for (const char* name : names) EXPECT_EQ(plain.find(name), std::string::npos) << name;

    const std::string reads = compile("unsigned char x; void main(void) { x = __AARGB0; }\n");
    // Both object files are already held in strings, so the directory can go before the checks.
    fs::remove_all(dir);
    EXPECT_NE(reads.find("__AARGB0"), std::string::npos);
    for (const char* name : names) {
        if (std::string(name) != "__AARGB") {
            EXPECT_EQ(reads.find(name), std::string::npos) << name;
        }
    }
}

}  // namespace
