// Argument pushes, loads into library arguments, calls and returns.
#include "call_action_fixture.h"
#include "compiler/front/driver.h"
#include "golden_file.h"

namespace {

using namespace calltest;

class CallActionTest : public ActionFixture {
protected:
    pcodell_t* returnNode(int op, int32_t size, int32_t params, pcodell_t* value = nullptr) {
        pcodell_t* n = owned(op, value ? value : pcodell_create(I_NOP, nullptr, nullptr, 7, "t.c"));
        n->data.jmp.label = retLabelSym();
        n->data.jmp.size = size;
        n->data.jmp.param_bytes = params;
        return n;
    }
};

// ---- Arguments ----

// The set-up of each hand-picked case; its code is the line of
// golden/call_argument_worked.txt keyed by the rule and the case's name.
struct ArgCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    int32_t valueSize;  // the argument node's size (aggregates at FSR0)
};

TEST_F(CallActionTest, ArgumentsArePushedLowByteFirstAfterTheLaterArguments) {
    const ArgCase cases[] = {
        // 8 bits
        {3824, "-", {{}, {}}, 1},
        {3825, "-", {{}}, 1},
        {3826, "-", {{}}, 1},
        {3827, "konst(0x34)", {{}, konst(0x34)}, 1},
        {3827, "address(c,2)", {{}, address("c", 2)}, 1},
        {3828, "-", {{}, slot(3)}, 1},
        {3829, "-", {{}, {}}, 1},
        {3830, "-", {{}, {}}, 1},
        {3831, "-", {{}, loc("b", 1)}, 1},
        {3832, "-", {{}, {}}, 1},
        // 16 bits
        {3833, "-", {{}, {}}, 2},
        {3834, "-", {{}, loc("b")}, 2},
        {3835, "-", {{}, {}}, 2},
        {3836, "-", {{}, slot(4)}, 2},
        {3837, "slot(0)", {{}, slot(0)}, 2},
        {3837, "slot(0x123)", {{}, slot(0x123)}, 2},
        {3838, "konst(0x1234)", {{}, konst(0x1234)}, 2},
        {3838, "konst(0xFF00)", {{}, konst(0xFF00)}, 2},
        {3838, "address(c,0)", {{}, address("c", 0)}, 2},
        {3839, "-", {{}, slot(5)}, 2},
        {3840, "-", {{}, {}}, 2},
        {3841, "-", {{}, {}}, 2},
        // 24 bits
        {3842, "-", {{}, {}}, 3},
        {3843, "-", {{}, loc("b", 2)}, 3},
        {3844, "-", {{}, {}}, 3},
        {3845, "-", {{}, address("c", 1)}, 3},
        {3846, "-", {{}, {}}, 3},
        {3847, "-", {{}, slot(1)}, 3},
        // 32 bits
        {3848, "-", {{}, {}}, 4},
        {3849, "-", {{}, loc("b")}, 4},
        {3850, "-", {{}, {}}, 4},
        {3851, "-", {{}, konst(0x120000FF)}, 4},
        {3852, "-", {{}, {}}, 4},
        // aggregates
        {3853, "-", {{}, {}}, 3},
        {3854, "-", {{}, aggregate("b", 3)}, 3},
        {3855, "-", {{}, aggregate("c", 2)}, 2},
        // the loop counts the size's low byte, 0 standing for 256
        {3856, "-", {{}, aggregate(nullptr, 256)}, 256},
        {3823, "-", {{}, {}}, 0},
    };
    std::vector<GoldenRun> runs;
    for (const ArgCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* p = owned(I_ARG8);
        p->data.value_size = c.valueSize;
        runs.push_back({c.rule, c.name, code(run(2, c.rule, p, c.leaves).ilist)});
    }
    GoldenFile("call_argument_worked").check(runs);
}

TEST_F(CallActionTest, EmptyArgumentListClearsItsWholeFrame) {
    AttribFrame dirty = frame(loc("b", 5));
    dirty.size = 9;
    dirty.ilist = keep(objPushTemps(1, "t.c"));
    AttribFrame out = run(2, 3822, owned(I_NOP), {}, dirty);
    EXPECT_EQ(out.sym, nullptr);
    EXPECT_EQ(out.offset, 0);
    EXPECT_EQ(out.size, 0);
    EXPECT_EQ(out.ilist, nullptr);
}

TEST_F(CallActionTest, FloatArgumentPushesItsBitPattern) {
    pcodell_t* p = owned(I_ARG32);
    Lines lines = code(run(2, 3851, p, {{}, floatBits(0x3F800000)}).ilist);  // 1.0
    EXPECT_EQ(lines, (Lines{"<k0>", "<k1>", "clrf POSTINC1, 0", "clrf POSTINC1, 0", "movlw 128", "movwf POSTINC1, 0",
                            "movlw 63", "movwf POSTINC1, 0"}));
}

TEST_F(CallActionTest, AddressHasNoFourthByteToPush) {
    pcodell_t* p = owned(I_ARG32);
    EXPECT_DEATH(run(2, 3851, p, {{}, address("c", 0)}), "Internal compiler error");
}

// Library arguments are what most argument rules take: a value pushed low
// byte first, with the pointer registers left as the next reader expects.
TEST_F(CallActionTest, ValuesLoadIntoLibraryArguments) {
    // The value of each case; its code is the line of
    // golden/call_library_argument_worked.txt keyed by the rule and the
    // case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf value;
    };
    const Case cases[] = {
        {4113, "-", loc("b", 1)},
        {4114, "-", slot(7)},
        // a single byte through a pointer leaves the pointer where it was
        {4115, "-", {}},
        {4116, "-", {}},
        {4117, "-", konst(0xFF)},
        {4118, "-", {}},
        {4163, "-", slot(255)},
        // wider values through a pointer step it past the value
        {4164, "-", {}},
        {4165, "-", {}},
        {4166, "konst(0x00FF)", konst(0x00FF)},
        {4166, "address(c,4)", address("c", 4)},
        {4167, "-", {}},
        {4168, "slot(0)", slot(0)},
        {4168, "slot(5)", slot(5)},
        {4213, "-", konst(0)},
        {4214, "-", {}},
        {4215, "-", {}},
        {4256, "-", slot(2)},
        {4259, "floatBits(0x3F800000)", floatBits(0x3F800000)},
        // an address has no fourth byte: a zero is pushed
        {4259, "address(c,0)", address("c", 0)},
        {4260, "-", {}},
    };
    pcodell_t* p = owned(I_NOP);
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        runs.push_back({c.rule, c.name, code(run(2, c.rule, p, {c.value}).ilist)});
    }
    GoldenFile("call_library_argument_worked").check(runs);
}

TEST_F(CallActionTest, StackSlotAddressCarriesIntoTheHighByteOnALargeStack) {
    stack_multi_bank_flag = 1;
    Lines lines = code(run(2, 4168, owned(I_NOP), {slot(5)}).ilist);
    stack_multi_bank_flag = 0;
    EXPECT_EQ(lines, (Lines{"<k0>", "movf FSR2L, 0, 0", "addlw 5", "movwf POSTINC1, 0", "movlw 0",
                            "addwfc FSR2L + 1, 0, 0", "movwf POSTINC1, 0"}));
}

TEST_F(CallActionTest, NarrowLibraryArgumentsRefuseFloatConstants) {
    EXPECT_DEATH(run(2, 4166, owned(I_NOP), {floatBits(0x3F800000)}), "Internal compiler error");
}

// ---- Calls ----

// The set-up of each hand-picked call; its code is the line of
// golden/call_worked.txt keyed by the rule and the case's name.
struct CallCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    Leaf callee;
    int32_t argBytes;
    int32_t valueSize;    // the call node's (the statement rules' aggregate)
    int32_t destination;  // the consumer's aggregate size, 0 for none
};

TEST_F(CallActionTest, CallsTransferControlAndRemoveTheArguments) {
    const CallCase cases[] = {
        {3857, "args=0", loc("f"), 0, 0, 0},
        {3857, "args=100", loc("f"), 100, 0, 0},
        {3858, "-", loc("a"), 1, 0, 0},
        {3859, "-", loc("a"), 0, 0, 0},
        // a 16-bit pointer leaves PCLATU alone
        {3860, "-", loc("p"), 2, 0, 0},
        {3861, "-", loc("p"), 0, 0, 0},
        {3863, "-", loc("f"), 1, 1, 0},
        {3867, "-", loc("p"), 0, 1, 0},
        {3869, "-", loc("f"), 2, 2, 0},
        {3876, "-", loc("a"), 0, 3, 0},
        {3883, "-", loc("p"), 4, 4, 0},
        // an aggregate larger than the arguments: room below them, the copy
        // into the destination while FSR1 still stands above the
        // aggregate, then all of it removed
        {3884, "-", loc("f"), 2, 6, 6},
        {3885, "args=2", loc("f"), 2, 6, 0},
        // arguments larger than the aggregate: no room to make
        {3885, "args=8", loc("f"), 8, 6, 0},
        {3888, "-", loc("p"), 0, 2, 2},
        {3891, "-", loc("a"), 0, 70, 0},
        {3893, "-", loc("p"), 5, 9, 0},
    };
    std::vector<GoldenRun> runs;
    for (const CallCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " with " + std::to_string(c.argBytes) + " argument bytes");
        pcodell_t* p = owned(I_CALL);
        p->data.arg_bytes = c.argBytes;
        p->data.value_size = c.valueSize;
        AttribFrame destination = frame(loc("c"));
        destination.size = c.destination;
        AttribFrame out = runCall(c.rule, p, {c.callee, {}}, destination);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("call_worked").check(runs);
}

// The aggregate's size for the value rules is the destination's, which the
// consumer sets; the statement rules read the call node's.
TEST_F(CallActionTest, AggregateValueReservesForTheDestinationSize) {
    pcodell_t* p = owned(I_CALLX);
    p->data.arg_bytes = 0;
    p->data.value_size = 99;
    AttribFrame destination = frame(loc("c"));
    destination.size = 1;
    Lines lines = code(runCall(3884, p, {loc("f"), {}}, destination).ilist);
    EXPECT_EQ(lines, (Lines{"<k0>", "<push temps>", "addfsr 1, 1", "<k1>", "call f, 0", "word2 f", "movff POSTINC0",
                            "word2 c", "subfsr 1, 1", "<pop temps>"}));
}

TEST_F(CallActionTest, InterruptTemporariesNeedNoSaveMarkers) {
    tmp_enter_int();
    pcodell_t* p = owned(I_CALL);
    p->data.arg_bytes = 1;
    Lines lines = code(runCall(3857, p, {loc("f"), {}}).ilist);
    tmp_exit_int("isr_tmp");
    EXPECT_EQ(lines, (Lines{"<k0>", "<k1>", "call f, 0", "word2 f", "subfsr 1, 1"}));
}

TEST_F(CallActionTest, ProductResultsMoveIntoTheDestination) {
    pcodell_t* p = owned(I_NOP);
    for (int rule : {3894, 3895}) {
        SCOPED_TRACE(rule);
        Lines lines = code(run(2, rule, p, {{}}, frame(loc("b", 2))).ilist);
        EXPECT_EQ(lines, (Lines{"<k0>", "movff PRODL", "word2 b + 2", "movff PRODH", "word2 b + 3"}));
    }
    AttribFrame inProd = run(2, 3868, p, {loc("b", 4)});
    EXPECT_EQ(inProd.sym, sym("b"));
    EXPECT_EQ(inProd.offset, 4);
    EXPECT_EQ(code(inProd.ilist), Lines{"<k0>"});
}

// ---- Returns ----

TEST_F(CallActionTest, ReturnsLeaveTheValueWhereTheCallerLooks) {
    const std::string bra = "OC_BRANCH " + retLabel();
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        uint32_t constant;  // the value of a constant leaf without a frame
        Lines expected;
    };
    const Case cases[] = {
        {3896, {{}}, 0, {"<k0>", "movf PRODL, 0, 0", bra}},
        {3897, {{}}, 0, {"<k0>", bra}},
        {3898, {byteValue(5)}, 0, {"<k0>", "movlw 5", bra}},
        {3898, {byteValue(-1)}, 0, {"<k0>", "movlw 255", bra}},
        {3899, {{}}, 0, {"<k0>", bra}},
        {3900, {}, 0x00FF, {"setf PRODL, 0", "clrf PRODL + 1, 0", bra}},
        {3900, {}, 0x1234, {"movlw 52", "movwf PRODL, 0", "movlw 18", "movwf PRODL + 1, 0", bra}},
        {3901, {{}}, 0, {"<k0>", bra}},
        {3902, {}, 0x00FF00,
         {"movlb high( __RETVAL0 )", "clrf __RETVAL0, 1", "setf __RETVAL0 + 1, 1", "clrf __RETVAL0 + 2, 1", bra}},
        {3903, {{}}, 0, {"<k0>", bra}},
        {3904, {}, 0x12345678,
         {"movlb high( __RETVAL0 )", "movlw 120", "movwf __RETVAL0, 1", "movlw 86", "movwf __RETVAL0 + 1, 1", "movlw 52",
          "movwf __RETVAL0 + 2, 1", "movlw 18", "movwf __RETVAL0 + 3, 1", bra}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* value = pcodell_create(I_CNST32, nullptr, nullptr, 7, "t.c");
        value->data.expr.cnst.value.value.int32 = c.constant;
        pcodell_t* p = returnNode(I_RET8, 1, 0, value);
        EXPECT_EQ(code(run(2, c.rule, p, c.leaves).ilist), c.expected);
    }
}

// The callee writes the aggregate downward from the byte that takes its
// last byte, so its first byte lands where the caller's reserved block
// begins: below the parameters when it is larger than them, at FSR2+0
// when it fits.
TEST_F(CallActionTest, AggregateReturnLandsAtTheCallersBlock) {
    struct Case {
        int32_t size, params;
        Lines step;  // FSR0 from FSR2 to the last byte's place
    };
    const Case cases[] = {
        {6, 2, {"addfsr 0, 1"}},  // first byte at FSR2-4
        {6, 1, {}},               // first byte at FSR2-5
        {6, 0, {"subfsr 0, 1"}},  // first byte at FSR2-6
        {6, 8, {"addfsr 0, 5"}},  // first byte at FSR2+0
        {80, 96, {"addfsr 0, 63", "addfsr 0, 16"}},
    };
    const std::string bra = "OC_BRANCH " + retLabel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes over " + std::to_string(c.params) + " parameter bytes");
        Lines copy;
        for (int32_t i = c.size - 1; i >= 1; --i) copy = copy + Lines{"movff c + " + std::to_string(i), "word2 POSTDEC0"};
        const Lines expected = Lines{"<k0>", "movff FSR2L", "word2 FSR0L", "movff FSR2H", "word2 FSR0H"} + c.step + copy +
                               Lines{"movff c", "word2 INDF0", bra};
        for (int rule : {3905, 3906}) {
            pcodell_t* p = returnNode(I_RETX, c.size, c.params);
            EXPECT_EQ(code(run(2, rule, p, {aggregate("c", c.size)}).ilist), expected) << "rule " << rule;
        }
    }
}

TEST_F(CallActionTest, AggregateReturnOfTheWrongSizeIsAnInternalError) {
    pcodell_t* p = returnNode(I_RETX, 6, 2);
    EXPECT_DEATH(run(2, 3905, p, {aggregate("c", 5)}), "Internal compiler error");
}

// The first pass of an aggregate return gives the value a temporary of the
// returned size; the second reads it from there.
TEST_F(CallActionTest, ComputedAggregateIsReturnedFromItsTemporary) {
    pcodell_t* p = returnNode(I_RETX, 5, 0);
    sel::s_attrib_stack[0] = AttribFrame{};
    sel::s_attrib_stack[1] = AttribFrame{};
    sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
    sel::runAction<pcodell_t>(0, 3906, p);
    sel::runAction<pcodell_t>(2, 3906, p);
    const AttribFrame value = sel::s_attrib_stack[1];
    Lines lines = code(keep(sel::s_attrib_stack[0].ilist));
    sel::s_attrib_stack_tos = sel::s_attrib_stack;
    ASSERT_EQ(value.size, 5);
    ASSERT_EQ(value.sym, tmp_get_sym());
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[5], "movff " + std::string(tmp_get_sym()->name) + " + " + std::to_string(value.offset + 4));
    EXPECT_EQ(lines[6], "word2 POSTDEC0");
}

}  // namespace
