// The non-extended build's own rules of members, calls, arguments, returns,
// bit-fields, bit masks and the 24-bit switch: every own rule of the range
// has its actions; the emitted sequences against the leaves' code markers;
// and runs on the core model: arguments land on the software stack low byte
// first, a callee's aggregate return lands where its caller copies it from,
// bit-field reads, stores and steps give C's values for every shape of
// field, and FSR2 is where it started after every sequence that calls
// nothing.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "action_fixture.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/tests/q8x_sim.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "compiler/front/driver.h"
#include "compiler/front/symtbl.h"
#include "compiler/front/trnlayer.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

// The left list comes in by value, so a chain such as Lines{...} + copy + Lines{...} grows a
// temporary and leaves the named operands as they were.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A bit-field's shape as a location frame carries it.
struct Bits {
    // Here b is the number of the field's lowest bit and w its width. The tests keep b + w at most
    // 8, so a field never crosses its byte; {3, 2} covers bits 3 and 4.
    int32_t b = 0;
    int32_t w = 0;
    bool signd = false;
};

// Drives single rule actions without a parser or matcher: the tests build a small node tree by
// hand, put a frame for each leaf on the attribute stack, call the action by pass and rule number,
// and read the rule's own frame back, with the emitted code in its ilist. The node carries
// constants, offsets, sizes and labels; where a leaf's value lives comes from its Leaf, not from
// the node.
class TradCallTest : public ActionTest {
protected:
    // Both the function f and the label must exist before a test builds its nodes: loc("f") names
    // the callee of direct calls, and jump() puts label_ into the nodes it makes.
    void SetUp() override {
        ActionTest::SetUp();
        addSymbol("f", function("f", 0));
        label_ = sym_temp_label(1, "t.c");
    }
    void TearDown() override {
        // The flag is a global that some tests switch on. Without the reset, a later test in the
        // same process would get the longer frame layout.
        stack_multi_bank_flag = 0;
        ActionTest::TearDown();
    }

    symbol* label() const { return label_; }
    // The label's name is generated anew for each test, so the expected branch text is put
    // together at run time.
    std::string bra() const { return std::string("OC_BRANCH ") + label_->name; }

    // An I_NOP stands for a subtree whose result the test supplies as a Leaf frame, so its own
    // operator does not matter.
    pcodell_t* leaf() { return node(I_NOP); }
    pcodell_t* constant(int op, uint32_t v) {
        pcodell_t* k = node(op);
        // Constants of 8, 24 and 32 bits go through the same int32 member. A value such as
        // 0x80FF0001 becomes negative there but keeps its bit pattern, which is what the byte-wise
        // code is compared with.
        k->data.expr.cnst.value.value.int32 = static_cast<int32_t>(v);
        return k;
    }
    pcodell_t* member(int op, pcodell_t* below, int32_t offset) {
        pcodell_t* m = node(op, below);
        m->data.expr.member.offset = offset;
        return m;
    }
    pcodell_t* bitMember(int op, pcodell_t* below, int32_t offset, Bits f) {
        pcodell_t* m = member(op, below, offset);
        m->data.expr.member.bit_offset = f.b;
        m->data.expr.member.bit_size = f.w;
        m->data.expr.member.is_signed = f.signd;
        return m;
    }
    // Kid 0 is the callee and kid 1 the arguments' code. `args` is the number of argument bytes
    // pushed and `size` the number of bytes returned; the aggregate rules compare the two to
    // decide how much room to reserve.
    pcodell_t* call(int op, int32_t args, int32_t size) {
        pcodell_t* c = node(op, leaf(), leaf());
        c->data.arg_bytes = args;
        c->data.value_size = size;
        return c;
    }
    pcodell_t* jump(int op, pcodell_t* below) {
        pcodell_t* j = node(op, below);
        // Jumps built here share the fixture's label, so a run on the core model can compare its
        // exit with label().
        j->data.jmp.label = label_;
        return j;
    }

    // One pass of a rule whose kid 0 (and, with `fieldKid` 1, kid 1) is a
    // bit-field location of the given shape.
    AttribFrame runField(int pass, int rule, pcodell_t* p, std::vector<Leaf> leaves, Bits f, int fieldKid = 0,
                         AttribFrame start = {}) {
        // The shape and the kid's index travel to runShaped through members. They keep their
        // values after the call, but each runField sets both again before they are read.
        fieldShape_ = f;
        fieldKid_ = fieldKid;
        return runShaped(pass, rule, p, leaves, start);
    }
    // A call's two passes: the first leaves the save marker in the own frame.
    AttribFrame runCall(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        AttribFrame marked = run(0, rule, p, leaves, start);
        // Pass 2 has to start from the frame that pass 0 returned. With a blank start frame the
        // marker would be lost and the call's code would have nothing to restore from.
        return run(2, rule, p, leaves, marked);
    }

private:
    // As ActionTest::run, with the field's words set in the field kid.
    AttribFrame runShaped(int pass, int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start) {
        // Slot 0 is the rule's own frame and kid i sits in slot 1 + i. The action works in place
        // on these slots, so they have to be filled before it is called.
        sel::s_attrib_stack[0] = start;
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame fr = frame(leaves[i]);
            // Only the chosen kid gets the field's bits. The other frames stay as frame() made
            // them, as they would for an operand that is no bit-field.
            if (static_cast<int>(i) == fieldKid_) {
                fr.bit_offset = fieldShape_.b;
                fr.bit_size = fieldShape_.w;
                fr.bit_signed = fieldShape_.signd ? 1 : 0;
            }
            // The kid's index and a running number make the marker's name, so two runs in one test
            // never share a marker symbol.
            symbol* marker = var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str());
            // A marker is a label and emits no instruction. Where kidCode_ has a list for this
            // kid, that list takes the marker's place, so the finished sequence can really push
            // arguments.
            fr.ilist = i < kidCode_.size() && kidCode_[i] ? kidCode_[i] : objLabel(marker, 1, "t.c");
            sel::s_attrib_stack[1 + i] = fr;
        }
        // While the action runs, the top of the stack stands on the first kid with the own frame
        // just below it. It goes back to the base afterwards, so the next run starts from the same
        // state.
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(pass, rule, p);
        AttribFrame out = sel::s_attrib_stack[0];
        // Copied after the action because an action may write into its kids' frames. Rule 3866,
        // for one, leaves there the temporary that holds W, and the golden test needs its name and
        // offset.
        lastKids_.assign(sel::s_attrib_stack + 1, sel::s_attrib_stack + 1 + leaves.size());
        // Code from pass 0 is not registered, and with keepOut_ off neither is pass 2's: such a
        // list gets spliced into a longer one, which is then registered once as a whole.
        if (pass == 2 && keepOut_) keep(out.ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }

protected:
    // Off: the code is made part of a larger list that the test keeps.
    bool keepOut_ = true;
    // The leaves' frames after the last runField, as the action left them.
    std::vector<AttribFrame> lastKids_;
    // Real code for the leaves in place of their markers (null: a marker).
    std::vector<ocode*> kidCode_;

private:
    symbol* label_ = nullptr;
    Bits fieldShape_;
    int fieldKid_ = 0;
    // Counts up over the whole test and is never reset between runs, which is what keeps the
    // marker names unique.
    int markers_ = 0;
};

// ---- Every own rule of the range has its actions ----

TEST_F(TradCallTest, EveryOwnRuleOfTheRangeHasItsActions) {
    // The counts below belong to this range of rule numbers. Giving the range another own rule, or
    // another action in the early pass, means changing them too.
    const OwnRules r = expectOwnRulesBound(3501, 3980);
    EXPECT_EQ(r.own, 81 + 35);
    // The fifteen calls that save live temporaries, and the aggregate return
    // whose kid is computed into a fresh temporary.
    EXPECT_EQ(r.early, 16);
    // Bit 0 of the mask stands for pass 0. Without it, runCall's first pass would do nothing for a
    // call, and the kid of 3766 would get no temporary to be computed into.
    for (int n : {3669, 3671, 3674, 3733, 3737, 3739, 3743, 3766})
        EXPECT_TRUE(sel::_action_passes[n] & 1) << n;
}

// ---- Golden sequences ----

struct Golden {
    const char* what;
    int rule;
    std::function<pcodell_t*(TradCallTest&)> node;
    std::vector<Leaf> leaves;
    Lines code;
};

// Tests on this fixture compare emitted text or frames and run nothing on the core model.
// TradCallRun covers what the code does; a change of instruction choice alone shows up here.
class TradCallGolden : public TradCallTest {
public:
    using TradCallTest::constant;
    using TradCallTest::jump;
    using TradCallTest::leaf;
    using TradCallTest::member;
    using TradCallTest::node;
};

TEST_F(TradCallGolden, ArgumentsArePushedLowByteFirst) {
    // The argument's slot of each case; its code is the line of
    // golden/trad_call_argument_worked.txt keyed by the rule and the case's
    // name.
    struct Row {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf arg;
    };
    // The rules come in pairs, one for a slot at offset k and one for offset 0: 3684 and 3685 push
    // one byte, 3692 and 3693 two, 3697 and 3698 one byte widened to two, 3705 and 3706 three;
    // 3695 and 3694 push the slot's address. The general forms 3684 and 3695 are also run at
    // offset 0, which they must handle as well.
    const std::vector<Row> rows = {
        {3684, "slot(5)", slot(5)}, {3684, "slot(0)", slot(0)},
        {3685, "-", slot(0)},       {3692, "-", slot(4)},
        {3693, "-", slot(0)},       {3694, "-", slot(0)},
        {3695, "slot(0)", slot(0)}, {3695, "slot(0x0105)", slot(0x0105)},
        {3697, "-", slot(3)},       {3698, "-", slot(0)},
        {3705, "-", slot(6)},       {3706, "-", slot(0)},
    };
    std::vector<GoldenRun> runs;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rule);
        // One I_ARG16 node serves rows of every width, because the rule number passed to run picks
        // the action. Kid 0 is the code of the arguments pushed before, kid 1 the argument itself.
        AttribFrame out = run(2, r.rule, owned(node(I_ARG16, leaf(), leaf())), {{}, r.arg});
        runs.push_back({r.rule, r.name, code(out.ilist)});
    }
    GoldenFile("trad_call_argument_worked").check(runs);
}

TEST_F(TradCallGolden, CallsIntoTheLibraryAreaSaveTemporariesAroundTheCall) {
    // The callee of each case; its code is the line of
    // golden/trad_call_worked.txt keyed by the rule.
    struct Row {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf callee;
        int32_t args;
    };
    const std::vector<Row> rows = {
        {3733, "-", loc("f"), 0},
        {3739, "-", loc("f"), 3},
        {3734, "-", loc("a"), 0},
        {3741, "-", loc("a"), 1},
        {3736, "-", loc("b"), 0},
        {3743, "-", loc("b"), 0},
    };
    std::vector<GoldenRun> runs;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rule);
        // Rules below 3739 in this table return three bytes and the rest four: 3736 gets an
        // I_CALL24 of size 3, 3741 an I_CALL32 of size 4.
        pcodell_t* p = owned(call(r.rule < 3739 ? I_CALL24 : I_CALL32, r.args, r.rule < 3739 ? 3 : 4));
        AttribFrame out = runCall(r.rule, p, {r.callee, {}});
        runs.push_back({r.rule, r.name, code(out.ilist)});
    }
    GoldenFile("trad_call_worked").check(runs);
}

TEST_F(TradCallGolden, InAnInterruptsTemporariesNoMarkerIsEmitted) {
    // The switch to the interrupt's temporaries is global state. It has to be undone by
    // tmp_exit_int before the test ends, or later calls would lose their markers too.
    tmp_enter_int();
    pcodell_t* p = owned(call(I_CALL24, 0, 3));
    AttribFrame out = runCall(3733, p, {loc("f"), {}});
    EXPECT_EQ(code(out.ilist), (Lines{"<k0>", "<k1>", "call f, 0", "word2 f"}));
    pcodell_t* m = owned(member(I_MEMBERRAM8, call(I_CALLX, 2, 6), 1));
    out = runCall(3669, m, {loc("f"), {}});
    // Two lines are enough here: kid 0's code is followed directly by the reservation of 6 - 2 = 4
    // bytes, so no marker can stand between them.
    EXPECT_EQ(code(out.ilist).front(), "<k0>");
    EXPECT_EQ(code(out.ilist)[1], "movlw 4");
    tmp_exit_int("isr_tmp");
}

TEST_F(TradCallGolden, AMemberOfAReturnedAggregateReservesRoomAndCopiesFromFsr0) {
    // S = 6 > A = 2: four bytes reserved before the arguments, the
    // aggregate copied into its temporary while FSR1 still stands above
    // it, six popped (W kept in a temporary past the aggregate's while FSR1
    // comes down), the member 4 bytes into the temporary.
    pcodell_t* p = owned(member(I_MEMBERRAM8, call(I_CALLX, 2, 6), 4));
    AttribFrame out = runCall(3669, p, {loc("f"), {}});
    ASSERT_EQ(out.sym, tmp_get_sym());
    // The frame's offset already includes the member's 4 bytes. Taking them off gives the
    // temporary's first byte, to which the copy's lines refer.
    const int32_t base = out.offset - 4;
    // Byte i of the temporary as the listing prints it: the plain name at offset 0, otherwise the
    // name with " + n".
    auto t = [&](int i) {
        return std::string(out.sym->name) + (base + i ? " + " + std::to_string(base + i) : "");
    };
    Lines copy;
    // A movff takes two instruction words, and the listing shows the second, which holds the
    // target, on a line of its own. Hence two lines for each of the six bytes.
    for (int i = 0; i < 6; ++i) copy = copy + Lines{"movff POSTINC0", "word2 " + t(i)};
    // The pop is the larger of S and A: four reserved bytes and two argument bytes make six. W
    // must be put aside first because movlw 6 overwrites it, and t(6) is the first byte after the
    // aggregate's bytes 0 to 5.
    EXPECT_EQ(code(out.ilist), (Lines{"<k0>", "<push temps>", "movlw 4", "addwf FSR1L, 1, 0", "<k1>", "call f, 0",
                                      "word2 f"} +
                                copy +
                                Lines{"movwf " + t(6) + ", 0", "movlw 6", "subwf FSR1L, 1, 0",
                                      "movf " + t(6) + ", 0, 0", "<pop temps>"}));

    // S = 5 <= A = 5 through a pointer in access RAM: nothing reserved,
    // five bytes popped.
    pcodell_t* q = owned(member(I_MEMBERRAM8, call(I_CALLX, 5, 5), 0));
    AttribFrame small = runCall(3671, q, {loc("a"), {}});
    ASSERT_EQ(small.sym, tmp_get_sym());
    const Lines s = code(small.ilist);
    ASSERT_GE(s.size(), 4u);
    // With S equal to A the arguments' code follows the save marker directly, without a movlw and
    // addwf for a reservation in between.
    EXPECT_EQ(Lines(s.begin(), s.begin() + 4), (Lines{"<k0>", "<push temps>", "<k1>", "OC_BRANCH 5"}));
    // Counts stand in for a full listing of the call through a pointer: five bytes are copied, and
    // the literal 5 is loaded once, for the pop.
    EXPECT_EQ(std::count(s.begin(), s.end(), "movff POSTINC0"), 5);
    EXPECT_EQ(std::count(s.begin(), s.end(), "movlw 5"), 1);
}

// Two rows depend on pointer arithmetic. Rule 3764 reads its slot through FSR2 itself: three
// POSTINC2 and three POSTDEC2 cancel out, so FSR2 ends where it began. Rule 3765 copies FSR2 to
// FSR0, steps down two bytes over the saved frame pointer and writes the aggregate from its last
// byte to its first. FSR0 is then left on the first byte, where the caller's POSTINC0 copy starts.
TEST_F(TradCallGolden, ReturnsLeaveTheValueWhereTheCallerLooks) {
    struct Row {
        int rule;
        // Rows hold a maker instead of a node, so a tree is built only when its row runs and is
        // handed to owned() there.
        std::function<pcodell_t*()> make;
        std::vector<Leaf> leaves;
        Lines code;
    };
    // Constants are stored byte by byte, low byte first, with the shortest form for each byte:
    // clrf for 0, setf for 0xFF, movlw and movwf otherwise. So 0x00FF12 gives 18, setf, clrf, and
    // 0x80FF0001 gives 1, clrf, setf, 128.
    const std::vector<Row> rows = {
        {3755, [&] { return jump(I_RET8, leaf()); }, {{}}, {"<k0>", "movf PRODL, 0, 0", bra()}},
        {3760, [&] { return jump(I_RET24, leaf()); }, {{}}, {"<k0>", bra()}},
        {3762, [&] { return jump(I_RET32, leaf()); }, {{}}, {"<k0>", bra()}},
        {3761,
         [&] { return jump(I_RET24, constant(I_CNST24, 0x00FF12)); },
         {},
         {"movlw 18", "movwf __AARGB2, 0", "setf __AARGB2 + 1, 0", "clrf __AARGB2 + 2, 0", bra()}},
        {3763,
         [&] { return jump(I_RET32, constant(I_CNST32, 0x80FF0001)); },
         {},
         {"movlw 1", "movwf __AARGB3, 0", "clrf __AARGB3 + 1, 0", "setf __AARGB3 + 2, 0", "movlw 128",
          "movwf __AARGB3 + 3, 0", bra()}},
        {3764,
         [&] { return jump(I_RET32, leaf()); },
         {slot(0)},
         {"<k0>", "movff POSTINC2", "word2 __AARGB3", "movff POSTINC2", "word2 __AARGB3 + 1", "movff POSTINC2",
          "word2 __AARGB3 + 2", "movff POSTDEC2", "word2 __AARGB3 + 3", "movf POSTDEC2, 1, 0",
          "movf POSTDEC2, 1, 0", bra()}},
        {3765,
         [&] { return jump(I_RETX, leaf()); },
         {aggregate("b", 3)},
         {"<k0>", "movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "movf POSTDEC0, 0, 0",
          "movf POSTDEC0, 0, 0", "movff b + 2", "word2 POSTDEC0", "movff b + 1", "word2 POSTDEC0", "movff b",
          "word2 INDF0", bra()}},
        {3766,
         [&] { return jump(I_RETX, leaf()); },
         {aggregate("b", 1)},
         {"<k0>", "movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1", "movf POSTDEC0, 0, 0",
          "movf POSTDEC0, 0, 0", "movff b", "word2 INDF0", bra()}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rule);
        AttribFrame out = run(2, r.rule, owned(r.make()), r.leaves);
        EXPECT_EQ(code(out.ilist), r.code);
    }
    // A stack that may span banks keeps one byte more of the saved frame
    // pointer below FSR2.
    stack_multi_bank_flag = 1;
    // Three reads of POSTDEC0 replace the two above, so the single byte lands at FSR2 - 3 instead
    // of FSR2 - 2. Caller and callee have to agree on this distance.
    AttribFrame out = run(2, 3765, owned(jump(I_RETX, leaf())), {aggregate("b", 1)});
    EXPECT_EQ(code(out.ilist), (Lines{"<k0>", "movff FSR2L", "word2 FSR0L", "movff FSR2L + 1", "word2 FSR0L + 1",
                                      "movf POSTDEC0, 0, 0", "movf POSTDEC0, 0, 0", "movf POSTDEC0, 0, 0",
                                      "movff b", "word2 INDF0", bra()}));
}

TEST_F(TradCallGolden, AggregateReturnHandsItsKidATemporaryOfTheReturnedSize) {
    pcodell_t* p = owned(jump(I_RETX, leaf()));
    // The temporary's size comes from the jump node, not from the kid, whose leaf says nothing
    // about it.
    p->data.jmp.size = 5;
    run(0, 3766, p, {{}});
    // run returns only the rule's own frame, so kid 0's is read from the attribute stack itself,
    // before another run overwrites it.
    const AttribFrame& k0 = sel::s_attrib_stack[1];
    EXPECT_EQ(k0.sym, tmp_get_sym());
    EXPECT_EQ(k0.size, 5);
}

TEST_F(TradCallGolden, MembersFoldIntoTheirPlaceOrMoveFsr0) {
    // Stack members: the slot's offset grows by the member's, no code.
    AttribFrame a = run(2, 3501, owned(member(I_MEMBERRAM16, node(I_IND8RAM16, leaf()), 3)), {slot(4)});
    EXPECT_EQ(a.offset, 7);
    EXPECT_EQ(code(a.ilist), Lines{"<k0>"});
    AttribFrame b = run(2, 3515, owned(member(I_MEMBERRAM8, node(I_INDXRAM8, leaf()), 9)), {slot(2)});
    EXPECT_EQ(b.offset, 11);
    AttribFrame c = run(2, 3610, owned(node(I_IND8RAM16, member(I_MEMBERRAM16, leaf(), 5))), {slot(1)});
    EXPECT_EQ(c.offset, 6);
    AttribFrame d = run(2, 3575, owned(leaf()), {aggregate(nullptr, 7)});
    EXPECT_EQ(d.size, 7);

    // Through FSR0: the pointer advances; the address is copied out unless
    // FSR0 is the destination.
    AttribFrame dest{};
    // A destination set in the start frame tells the action where the address has to end up: its
    // two bytes go to b + 2 and b + 3.
    dest.sym = sym("b");
    dest.offset = 2;
    AttribFrame e = run(2, 3531, owned(member(I_MEMBERRAM8, leaf(), 1)), {{}}, dest);
    EXPECT_EQ(code(e.ilist), (Lines{"<k0>", "movf POSTINC0, 1, 0", "movff FSR0L", "word2 b + 2", "movff FSR0L + 1",
                                    "word2 b + 3"}));
    // With FSR0 as the destination and a member at offset 0, the address is already in place, and
    // nothing may follow the kid's code.
    dest.sym = FSR0Lsym;
    dest.offset = 0;
    AttribFrame f = run(2, 3535, owned(member(I_MEMBERRAM8, leaf(), 0)), {{}}, dest);
    EXPECT_EQ(code(f.ilist), Lines{"<k0>"});
    // For 0x0104 the low byte 4 is added first and the high byte 1 with addwfc, so that a carry
    // out of FSR0L reaches the high byte.
    AttribFrame g = run(2, 3614, owned(node(I_IND16RAM8, member(I_MEMBERRAM8, leaf(), 0x0104))), {{}});
    EXPECT_EQ(code(g.ilist), (Lines{"<k0>", "movlw 4", "addwf FSR0L, 1, 0", "movlw 1", "addwfc FSR0L + 1, 1, 0"}));
    pcodell_t* x = owned(node(I_INDXRAM8, member(I_MEMBERRAM8, leaf(), 2)));
    // The size of the access, not the member's offset, has to come out in the frame.
    x->data.access_size = 9;
    AttribFrame h = run(2, 3617, x, {{}});
    EXPECT_EQ(h.size, 9);
}

TEST_F(TradCallGolden, CallResultsAreReadWhereTheCallLeftThem) {
    // Three-byte results are found at __AARGB2 and four-byte ones at __AARGB3, the same places the
    // return rules write to. No copy is made; the frame just names the place.
    AttribFrame a = run(2, 3665, owned(leaf()), {{}});
    EXPECT_EQ(a.sym, AARGB2sym);
    AttribFrame b = run(2, 3666, owned(leaf()), {{}});
    EXPECT_EQ(b.sym, AARGB3sym);
    AttribFrame c = run(2, 3667, owned(member(I_MEMBERRAM8, leaf(), 2)), {loc("a", 1)});
    EXPECT_EQ(c.offset, 3);
    AttribFrame dest{};
    dest.sym = sym("a");
    dest.offset = 4;
    // A two-byte result arrives in PRODL and the byte after it. It is copied out at once, because
    // other sequences of these rules use PRODL as scratch.
    AttribFrame d = run(2, 3754, owned(leaf()), {{}}, dest);
    EXPECT_EQ(code(d.ilist), (Lines{"<k0>", "movff PRODL", "word2 a + 4", "movff PRODL + 1", "word2 a + 5"}));
}


TEST_F(TradCallGolden, BitFieldLocationsTakeTheMembersBits) {
    const Bits f{3, 2, true};
    // Behind FSR0: short steps up to three, an add with carry beyond.
    // Its code is the line of golden/trad_call_bitfield_worked.txt keyed by
    // rule 3817 and the step's name.
    struct Step {
        const char* name;
        int32_t offset;
    };
    const std::vector<Step> steps = {
        {"offset=0", 0},
        {"offset=3", 3},
        {"offset=0x0104", 0x0104},
    };
    std::vector<GoldenRun> runs;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        // The leaf is blank because the structure's address is taken to be in FSR0 already. Only
        // the step to the field's byte is emitted, while the bit numbers travel in the frame for
        // the rule that later reads or stores the field.
        AttribFrame out = run(2, 3817, owned(node(I_IND8RAM8, bitMember(I_BITFRAM8, leaf(), s.offset, f))), {{}});
        runs.push_back({3817, s.name, code(out.ilist)});
        EXPECT_EQ(out.bit_offset, 3);
        EXPECT_EQ(out.bit_size, 2);
        // Only the lowest bit of bit_signed is compared; the other bits of that word are not
        // checked here.
        EXPECT_EQ(out.bit_signed & 1, 1);
    }
    GoldenFile("trad_call_bitfield_worked").check(runs);
    // In a stack slot: the field's byte is the structure's slot plus the
    // member's offset; the 0 forms are at offset 0.
    AttribFrame a = run(2, 3812, owned(bitMember(I_BITFRAM16, leaf(), 2, f)), {slot(5)});
    EXPECT_EQ(a.offset, 7);
    EXPECT_EQ(code(a.ilist), Lines{"<k0>"});
    AttribFrame b = run(2, 3814, owned(bitMember(I_BITFRAM16, leaf(), 1, {6, 1, false})), {slot(5)});
    EXPECT_EQ(b.offset, 6);
    EXPECT_EQ(b.bit_offset, 6);
    EXPECT_EQ(b.bit_signed & 1, 0);
    // These rules add no offset and emit no index, so both the slot and the member have to be at
    // 0.
    for (int rule : {3813, 3815, 3816}) {
        AttribFrame z = run(2, rule, owned(bitMember(I_BITFRAM16, leaf(), 0, {2, 1, false})), {slot(0)});
        EXPECT_EQ(z.offset, 0) << rule;
        EXPECT_EQ(z.bit_size, 1) << rule;
    }
}

TEST_F(TradCallGolden, ConstantsGoIntoSlotFieldsBitByBit) {
    // The store rules take the location from the slot's frame, the bits from f, and the constant
    // from the node. The own frame's icnst then gives the value of the assignment expression.
    auto store = [&](int rule, int32_t k, Bits f, uint8_t c) {
        return runField(2, rule, owned(node(I_MOV8, node(I_IND8RAM16, leaf()), constant(I_CNST8, c))), {slot(k)}, f);
    };
    // 5 into an unsigned field of width 2 at bit 3 of the slot at offset 4.
    AttribFrame a = store(3853, 4, {3, 2, false}, 5);
    EXPECT_EQ(code(a.ilist), (Lines{"<k0>", "movlw 4", "bsf PLUSW2, 3, 0", "bcf PLUSW2, 4, 0"}));
    EXPECT_EQ(a.icnst, 1);
    // The only bit of a signed one-bit field is its sign bit, so storing 1 reads back as -1, which
    // is 0xFF as a byte.
    AttribFrame b = store(3854, 2, {7, 1, true}, 1);
    EXPECT_EQ(code(b.ilist), (Lines{"<k0>", "movlw 2", "bsf PLUSW2, 7, 0"}));
    EXPECT_EQ(b.icnst, 0xFF);
    // The low bit of 2 is 0, so the field is cleared and the value is 0. At offset 0, INDF2
    // reaches the byte without loading W.
    AttribFrame c = store(3855, 0, {0, 1, false}, 2);
    EXPECT_EQ(code(c.ilist), (Lines{"<k0>", "bcf INDF2, 0, 0"}));
    EXPECT_EQ(c.icnst, 0);
    // 0x0D is binary 1101 and its low three bits are 101: bits 1 and 3 are set and bit 2 is
    // cleared. Read as a signed three-bit value, 101 is -3, or 0xFD.
    AttribFrame d = store(3856, 0, {1, 3, true}, 0x0D);
    EXPECT_EQ(code(d.ilist), (Lines{"<k0>", "bsf INDF2, 1, 0", "bcf INDF2, 2, 0", "bsf INDF2, 3, 0"}));
    EXPECT_EQ(d.icnst, 0xFD);
}

TEST_F(TradCallGolden, WGoesIntoAFieldBehindAPointerThroughATemporary) {
    const Bits f{2, 3, false};
    // The value's code, kid 1, runs first and leaves its result in W. Kid 0 then computes the
    // pointer and may destroy W, so W is saved between the two. The masks follow from the shape: 7
    // for three bits, two rotations for bit 2, and 227 = 255 - (7 << 2) to keep the neighbours.
    AttribFrame a = runField(2, 3866, owned(node(I_MOV8, leaf(), leaf())), {{}, {}}, f);
    const std::string t = lastKids_[1].sym->name;
    const std::string at = t + (lastKids_[1].offset ? " + " + std::to_string(lastKids_[1].offset) : "");
    EXPECT_EQ(code(a.ilist), (Lines{"<k1>", "movwf " + at + ", 0", "<k0>", "movf " + at + ", 0, 0", "andlw 7",
                                    "movwf PRODL, 0", "rlncf PRODL, 1, 0", "rlncf PRODL, 1, 0", "movlw 227",
                                    "andwf INDF0, 0, 0", "iorwf PRODL, 0, 0", "movwf INDF0, 0"}));
    // A field of eight bits goes through the same merge with the masks 255 and 0, so nothing of
    // the old byte remains. In program memory, tblrd fetches the byte into TABLAT and tblwt writes
    // it back.
    AttribFrame b = runField(2, 3867, owned(node(I_MOV8, leaf(), leaf())), {{}, {}}, {0, 8, false});
    const std::string u = lastKids_[1].sym->name;
    const std::string bt = u + (lastKids_[1].offset ? " + " + std::to_string(lastKids_[1].offset) : "");
    EXPECT_EQ(code(b.ilist), (Lines{"<k1>", "movwf " + bt + ", 0", "<k0>", "movf " + bt + ", 0, 0", "andlw 255",
                                    "movwf PRODL, 0", "tblrd", "movlw 0", "andwf TABLAT, 0, 0", "iorwf PRODL, 0, 0",
                                    "movwf TABLAT, 0", "tblwt"}));
}

TEST_F(TradCallGolden, FieldStepsReadAlignExtendStepAndMerge) {
    // A signed field of width 3 at bit 1 behind FSR0, post-incremented for
    // its value.
    AttribFrame a = runField(2, 3922, owned(node(I_PSTINC8RAM, leaf())), {{}}, {1, 3, true});
    EXPECT_EQ(code(a.ilist),
              (Lines{"<k0>", "movf INDF0, 0, 0", "andlw 14", "rrncf WREG, 1, 0", "OC_BTFBC WREG+0, 0, 2 --> 2", "iorlw 248",
                     "movwf __AARGB0, 0", "incf WREG, 1, 0", "movwf PRODL, 0", "movf PRODL, 0, 0", "andlw 7",
                     "movwf PRODL, 0", "movwf PRODL + 1, 0", "rlncf PRODL, 1, 0", "movlw 241", "andwf INDF0, 0, 0",
                     "iorwf PRODL, 0, 0", "movwf INDF0, 0"}));
    // An unsigned field at bit 0 in program memory, decremented for effect.
    AttribFrame b = runField(2, 3931, owned(node(I_PSTDEC8ROM, leaf())), {{}}, {0, 4, false});
    EXPECT_EQ(code(b.ilist),
              (Lines{"<k0>", "tblrd", "movf TABLAT, 0, 0", "andlw 15", "decf WREG, 1, 0", "movwf PRODL, 0",
                     "movf PRODL, 0, 0", "andlw 15", "movwf PRODL, 0", "movwf PRODL + 1, 0", "movlw 240",
                     "andwf TABLAT, 0, 0", "iorwf PRODL, 0, 0", "movwf TABLAT, 0", "tblwt"}));
}

TEST_F(TradCallGolden, MasksAndBitBranchesOnStackBytes) {
    // A byte masked with a single bit becomes a one-bit field: 0x10 is bit 4 of the byte, found in
    // the slot at offset 6 or, by rule 3954, at b + 3. No code is needed for the mask itself.
    pcodell_t* p = owned(node(I_cop8, node(I_IND8RAM16, leaf()), constant(I_CNST8, 0x10)));
    p->data.expr.cop = B_AND;
    AttribFrame m = run(2, 3955, p, {slot(6)});
    EXPECT_EQ(m.offset, 6);
    EXPECT_EQ(m.bit_offset, 4);
    EXPECT_EQ(code(m.ilist), Lines{"<k0>"});
    AttribFrame r = run(2, 3954, p, {loc("b", 3)});
    EXPECT_EQ(r.sym, sym("b"));
    EXPECT_EQ(r.offset, 3);

    const std::string l = label()->name;
    struct Row {
        int rule;
        Leaf at;
        Lines code;
    };
    // 3973 and 3975 branch when the bit is set, 3974 and 3976 when it is clear. The first two are
    // the general forms and load the offset into W even when it is 0; the last two promise offset
    // 0 and use INDF2.
    const std::vector<Row> rows = {
        {3973, slot(3), {"<k0>", "movlw 3", "OC_BTFBS PLUSW2+0, 0, 5 --> " + l}},
        {3974, slot(0), {"<k0>", "movlw 0", "OC_BTFBC PLUSW2+0, 0, 5 --> " + l}},
        {3975, slot(0), {"<k0>", "OC_BTFBS INDF2+0, 0, 5 --> " + l}},
        {3976, slot(0), {"<k0>", "OC_BTFBC INDF2+0, 0, 5 --> " + l}},
    };
    for (const Row& row : rows) {
        AttribFrame start{};
        Leaf at = row.at;
        pcodell_t* j = owned(jump(I_IF, leaf()));
        AttribFrame out = runField(2, row.rule, j, {at}, {5, 1, false});
        (void)start;
        EXPECT_EQ(code(out.ilist), row.code) << row.rule;
    }
}


TEST_F(TradCallGolden, RestatedConditionsStopWithAnInternalError) {
    // A mask of two bits, an OR, a wide field where one bit is promised, a
    // member off offset 0 where the 0 form is promised.
    pcodell_t* two = owned(node(I_cop8, node(I_IND8RAM16, leaf()), constant(I_CNST8, 0x18)));
    two->data.expr.cop = B_AND;
    // EXPECT_DEATH runs its statement in a child process, so an action that stops half way leaves
    // this test's attribute stack and lists untouched. The mask 0x18 has two bits set and so names
    // no single bit.
    EXPECT_DEATH(run(2, 3954, two, {loc("b")}), "Internal compiler error");
    pcodell_t* orMask = owned(node(I_cop8, node(I_IND8RAM16, leaf()), constant(I_CNST8, 0x10)));
    orMask->data.expr.cop = B_OR;
    EXPECT_DEATH(run(2, 3956, orMask, {slot(0)}), "Internal compiler error");
    EXPECT_DEATH(run(2, 3806, owned(node(I_IND8RAM8, bitMember(I_BITFRAM8, leaf(), 0, {0, 2, false}))), {{}}),
                 "Internal compiler error");
    EXPECT_DEATH(run(2, 3814, owned(bitMember(I_BITFRAM16, leaf(), 0, {0, 3, false})), {slot(0)}),
                 "Internal compiler error");
    // The slot is at 0 but the member is at offset 1, so the field's byte is not where INDF2 would
    // look.
    EXPECT_DEATH(run(2, 3813, owned(bitMember(I_BITFRAM16, leaf(), 1, {0, 3, false})), {slot(0)}),
                 "Internal compiler error");
}

// ---- Runs on the core model ----

class TradCallRun : public TradCallTest {
protected:
    static constexpr uint16_t kTmp = 0x08;  // the temporaries, in access RAM

    // Gives each case a machine of its own, so no register or memory byte left by one run can make
    // the next one pass. The temporaries get a fixed address here, which lets a test find them in
    // memory.
    std::unique_ptr<Q8xSim> machine() {
        auto sim = standardMachine();
        bindFixedMathLibrary(*sim);
        sim->place(tmp_get_sym(), kTmp);
        return sim;
    }
    void runOn(Q8xSim& sim, const ocode* list) {
        Q8xSim::Result r = sim.run(list);
        // A failed ASSERT in a helper returns from the helper only. The test goes on, and its own
        // checks will probably fail as well.
        ASSERT_TRUE(r.ok) << r.error;
    }
};

// The value C reads from a field of the byte, as an 8-bit value.
uint8_t fieldValue(uint8_t byte, Bits f) {
    // Worked out with plain shifts, independently of the emitted code. For the byte 0x0A and a
    // signed field of width 3 at bit 1, the bits are 5, the sign bit is set, and the result is
    // 0xFD.
    uint8_t v = static_cast<uint8_t>((byte >> f.b) & ((1u << f.w) - 1));
    if (f.signd && ((v >> (f.w - 1)) & 1)) v = static_cast<uint8_t>(v | ~((1u << f.w) - 1));
    return v;
}
uint8_t withField(uint8_t byte, Bits f, uint8_t v) {
    // Bits of v beyond the width are cut off by the mask, as C does on assignment: 5 into two bits
    // at bit 3 has the mask 0x18 and adds only 0x08.
    const uint8_t m = static_cast<uint8_t>(((1u << f.w) - 1) << f.b);
    return static_cast<uint8_t>((byte & ~m) | ((v << f.b) & m));
}
// A width w has 9 - w positions, which makes 36 places, and with signed and unsigned 72 shapes.
// The whole byte and signed one-bit fields are among them.
std::vector<Bits> everyShape() {
    std::vector<Bits> out;
    for (int w = 1; w <= 8; ++w)
        for (int b = 0; b + w <= 8; ++b)
            for (bool s : {false, true}) out.push_back({b, w, s});
    return out;
}

TEST_F(TradCallRun, ArgumentsLandLowByteFirstAndFsr2StaysPut) {
    struct Row {
        int rule;
        int32_t k;
        int bytes;
        bool zeroExtended;
    };
    const std::vector<Row> rows = {
        {3684, 0, 1, false}, {3684, 9, 1, false}, {3685, 0, 1, false}, {3692, 0, 2, false}, {3692, 7, 2, false},
        {3693, 0, 2, false}, {3697, 5, 1, true},  {3698, 0, 1, true},  {3705, 0, 3, false}, {3705, 11, 3, false},
        {3706, 0, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rule) + " at " + std::to_string(r.k));
        AttribFrame out = run(2, r.rule, owned(node(I_ARG16, leaf(), leaf())), {{}, slot(r.k)});
        auto sim = machine();
        // The four bytes differ from each other, so a wrong order or a byte read from next to the
        // slot shows up in the result.
        sim->put(kFsr2 + r.k, 4, 0xA4C3B2E1);
        runOn(*sim, out.ilist);
        // A widened argument must push a zero high byte, not the slot's second byte 0xB2: two
        // bytes are pushed and they read 0x00E1. The other rows expect the low 1, 2 or 3 bytes,
        // for instance 0xC3B2E1.
        const uint32_t want = r.zeroExtended ? 0xE1 : 0xA4C3B2E1 & ((1ull << (8 * r.bytes)) - 1);
        const int pushed = r.zeroExtended ? 2 : r.bytes;
        // FSR1 points at the first free byte and moves up, so the first byte pushed is at kFsr1.
        // Reading it as the lowest byte checks the order as well as the values.
        EXPECT_EQ(sim->get(kFsr1, pushed), want);
        EXPECT_EQ(sim->fsr(1), kFsr1 + pushed);
        EXPECT_EQ(sim->fsr(2), kFsr2);
    }
    // A slot's address: FSR2 + k with the carry into the high byte.
    for (int32_t k : {0, 5, 0x0105, 0x90}) {
        AttribFrame out = run(2, k == 0 ? 3694 : 3695, owned(node(I_ARG16, leaf(), leaf())), {{}, slot(k)});
        auto sim = machine();
        // This start makes the low byte overflow: for k = 0x90, 0xF0 + 0x90 leaves 0x80 and a
        // carry, giving 0x280. For 0x0105 the high byte grows without a carry, giving 0x2F5.
        sim->set_fsr(2, 0x1F0);
        runOn(*sim, out.ilist);
        EXPECT_EQ(sim->get(kFsr1, 2), static_cast<uint32_t>(0x1F0 + k)) << k;
        EXPECT_EQ(sim->fsr(2), 0x1F0) << k;
    }
}

TEST_F(TradCallRun, ReturnedValuesLandInTheLibraryArea) {
    // These values mix the bytes 0, 0xFF and others in different places, so the clrf, setf and
    // movlw forms are each executed.
    for (uint32_t v : {0u, 0x00FF12u, 0xFFFFFFu, 0x800001u}) {
        auto sim = machine();
        Q8xSim::Result r = sim->run(run(2, 3761, owned(jump(I_RET24, constant(I_CNST24, v))), {}).ilist);
        EXPECT_EQ(r.exit, label());
        EXPECT_EQ(sim->get(sim->address_of(AARGB2sym), 3), v);
    }
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x80FF0001u, 0x12345678u}) {
        auto sim = machine();
        sim->run(run(2, 3763, owned(jump(I_RET32, constant(I_CNST32, v))), {}).ilist);
        EXPECT_EQ(sim->get(sim->address_of(AARGB3sym), 4), v);
        // The same value also goes through rule 3764, which copies it from the stack and moves
        // FSR2 while it does so. A wrong last step would return to a caller with its frame pointer
        // off.
        auto walk = machine();
        walk->put(kFsr2, 4, v);
        Q8xSim::Result r = walk->run(run(2, 3764, owned(jump(I_RET32, leaf())), {slot(0)}).ilist);
        EXPECT_EQ(r.exit, label());
        EXPECT_EQ(walk->get(walk->address_of(AARGB3sym), 4), v);
        EXPECT_EQ(walk->fsr(2), kFsr2);
    }
}

TEST_F(TradCallRun, BitFieldStepsGiveCsValuesForEveryShape) {
    // Tells where the byte is (program memory or behind FSR0), how much the step adds, and whether
    // the old value has to be left in __AARGB0.
    struct Step {
        int rule;
        int op;
        bool rom;
        int delta;
        bool value;
    };
    const std::vector<Step> steps = {
        {3922, I_PSTINC8RAM, false, 1, true},  {3924, I_PSTDEC8RAM, false, -1, true},
        {3925, I_PSTDEC8RAM, false, -1, false}, {3928, I_PSTINC8ROM, true, 1, true},
        {3930, I_PSTDEC8ROM, true, -1, true},  {3931, I_PSTDEC8ROM, true, -1, false},
    };
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(35);
    for (const Step& s : steps)
        for (const Bits& f : everyShape()) {
            // The code depends on the rule and the shape but not on the byte, so it is made once
            // and run on twelve different bytes.
            AttribFrame out = runField(2, s.rule, owned(node(s.op, leaf())), {{}}, f);
            for (int n = 0; n < 12; ++n) {
                // The field's extreme values and random neighbours.
                uint8_t byte = static_cast<uint8_t>(rng());
                // The first four bytes set the field to 0, all ones, the sign bit alone and the
                // largest positive value: 0, 7, 4 and 3 for width 3. There a step wraps around or
                // changes sign; the bits around the field stay random.
                if (n < 4) byte = withField(byte, f, static_cast<uint8_t>(n == 0 ? 0 : n == 1 ? 0xFF : n == 2 ? (1u << (f.w - 1)) : (1u << (f.w - 1)) - 1));
                SCOPED_TRACE(::testing::Message() << s.rule << " b=" << f.b << " w=" << f.w << " signed=" << f.signd
                                                  << " byte=" << int(byte));
                auto sim = machine();
                if (s.rom)
                    sim->put_rom(kTblptr, 1, byte);
                else
                    sim->put(kFsr0, 1, byte);
                runOn(*sim, out.ilist);
                const uint8_t old = fieldValue(byte, f);
                const uint8_t now = s.rom ? static_cast<uint8_t>(sim->get_rom(kTblptr, 1)) : sim->get(kFsr0, 1);
                // The sum is cut back to the field's width, so an unsigned three-bit 7 plus 1
                // becomes 0 and no carry may reach the neighbouring bits.
                EXPECT_EQ(now, withField(byte, f, static_cast<uint8_t>(old + s.delta)));
                // Rules for effect only promise no value, so __AARGB0 is not looked at for them.
                if (s.value) {
                    EXPECT_EQ(sim->get(sim->address_of(AARGB0sym), 1), old);
                }
                EXPECT_EQ(sim->fsr(0), kFsr0);
                EXPECT_EQ(sim->tblptr(), kTblptr);
                EXPECT_EQ(sim->fsr(2), kFsr2);
                // The loops make 5184 runs. Stopping at the first failure keeps one wrong shape
                // from filling the log.
                if (HasFailure()) return;
            }
        }
}

TEST_F(TradCallRun, WStoredIntoAFieldKeepsTheOtherBits) {
    std::mt19937 rng(3866);
    for (int rule : {3866, 3867})
        for (const Bits& f : everyShape()) {
            tmp_clear();  // a statement's temporaries end with it
            AttribFrame out = runField(2, rule, owned(node(I_MOV8, leaf(), leaf())), {{}, {}}, f);
            for (int n = 0; n < 6; ++n) {
                const uint8_t byte = static_cast<uint8_t>(rng()), w = static_cast<uint8_t>(rng());
                SCOPED_TRACE(::testing::Message() << rule << " b=" << f.b << " w=" << f.w << " byte=" << int(byte)
                                                  << " W=" << int(w));
                auto sim = machine();
                // Kid 1 is only a marker here, so its result has to be in W before the sequence
                // starts. The expected byte takes just the low bits of W.
                sim->set_w(w);
                if (rule == 3867)
                    sim->put_rom(kTblptr, 1, byte);
                else
                    sim->put(kFsr0, 1, byte);
                runOn(*sim, out.ilist);
                const uint8_t now = rule == 3867 ? static_cast<uint8_t>(sim->get_rom(kTblptr, 1)) : sim->get(kFsr0, 1);
                EXPECT_EQ(now, withField(byte, f, w));
                EXPECT_EQ(sim->fsr(2), kFsr2);
                if (HasFailure()) return;
            }
        }
}

TEST_F(TradCallRun, ConstantsStoredIntoSlotFieldsReadBackAsTheirValue) {
    std::mt19937 rng(3853);
    for (const Bits& f : everyShape())
        for (int rule : {3853, 3856, 3854, 3855}) {
            const bool oneBit = rule == 3854 || rule == 3855;
            // One-bit fields have rules of their own. 3854 and 3855 run with width 1 only, and
            // 3853 and 3856 with the wider shapes only.
            if (oneBit != (f.w == 1)) continue;
            // 3853 and 3854 take an offset, here 6; 3856 and 3855 are the forms for offset 0.
            const int32_t k = rule == 3853 || rule == 3854 ? 6 : 0;
            for (int n = 0; n < 8; ++n) {
                const uint8_t c = static_cast<uint8_t>(rng()), byte = static_cast<uint8_t>(rng());
                SCOPED_TRACE(::testing::Message() << rule << " b=" << f.b << " w=" << f.w << " signed=" << f.signd
                                                  << " c=" << int(c));
                // The constant is part of the instructions, so the code has to be made again for
                // each value, unlike in the tests above.
                AttribFrame out = runField(
                    2, rule, owned(node(I_MOV8, node(I_IND8RAM16, leaf()), constant(I_CNST8, c))), {slot(k)}, f);
                auto sim = machine();
                sim->put(kFsr2 + k, 1, byte);
                runOn(*sim, out.ilist);
                const uint8_t now = sim->get(kFsr2 + k, 1);
                EXPECT_EQ(now, withField(byte, f, c));
                // The assignment's value is what the field now reads.
                EXPECT_EQ(static_cast<uint8_t>(out.icnst), fieldValue(now, f));
                EXPECT_EQ(sim->fsr(2), kFsr2);
                if (HasFailure()) return;
            }
        }
}

TEST_F(TradCallRun, Fsr0MovesOnToTheFieldsByte) {
    // Offsets 0 to 3 take the short steps and 4 is the first beyond them. From 0x1F0, an offset of
    // 0xFF carries out of the low byte and gives 0x2EF; 0x100 and 0x104 change the high byte.
    for (int32_t off : {0, 1, 2, 3, 4, 0xFF, 0x100, 0x104}) {
        AttribFrame out =
            run(2, 3817, owned(node(I_IND8RAM8, bitMember(I_BITFRAM8, leaf(), off, {1, 2, false}))), {{}});
        auto sim = machine();
        sim->set_fsr(0, 0x1F0);
        runOn(*sim, out.ilist);
        EXPECT_EQ(sim->fsr(0), (0x1F0 + off) & 0xFFF) << off;
    }
}

TEST_F(TradCallRun, SwitchOn24BitsBranchesToTheMatchingCase) {
    const uint32_t values[] = {0, 0xFFFFFF, 0x010000, 0x0000FF, 0x123456};
    // The cells point to one another, so they are held by pointer: the vector may move its
    // elements as it grows, but the cells stay where they are.
    std::vector<std::unique_ptr<case_cell>> cells;
    std::vector<symbol*> labels;
    case_cell* list = nullptr;
    // Built from the last case back, because a cell needs the address of the one after it. Putting
    // labels in at the front keeps labels[i] beside values[i].
    for (int i = 4; i >= 0; --i) {
        labels.insert(labels.begin(), sym_temp_label(1, "t.c"));
        cells.push_back(std::make_unique<case_cell>(case_cell{values[i], labels.front(), list}));
        list = cells.back().get();
    }
    switch_info sw{};
    sw.cases = list;
    sw.exit_label = sym_temp_label(1, "t.c");
    for (bool withDefault : {false, true}) {
        // Without a default label, a value that matches no case has to leave the switch at
        // exit_label.
        sw.default_label = withDefault ? sym_temp_label(1, "t.c") : nullptr;
        pcodell_t* p = owned(node(I_SWITCH24, leaf()));
        p->data.switch_data = &sw;
        AttribFrame out = run(2, 3940, p, {loc("a", 2)});
        for (int i = 0; i < 5; ++i) {
            auto sim = machine();
            sim->put(kA + 2, 3, values[i]);
            EXPECT_EQ(sim->run(out.ilist).exit, labels[i]) << i;
        }
        // Three of these differ from a case in only part of their bytes: 0xFFFFFE shares the upper
        // two with 0xFFFFFF, 0x120000 the top one with 0x123456, and 0x003456 the lower two. A
        // comparison that skipped a byte would take the wrong label.
        for (uint32_t miss : {1u, 0xFFFFFEu, 0x120000u, 0x003456u}) {
            auto sim = machine();
            sim->put(kA + 2, 3, miss);
            EXPECT_EQ(sim->run(out.ilist).exit, withDefault ? sw.default_label : sw.exit_label) << miss;
        }
    }
}

TEST_F(TradCallRun, BitBranchesTakeTheLabelByTheBit) {
    for (int rule : {3973, 3974, 3975, 3976}) {
        const int32_t k = rule <= 3974 ? 4 : 0;
        AttribFrame out = runField(2, rule, owned(jump(I_IF, leaf())), {slot(k)}, {6, 1, false});
        // 0x40 has only the tested bit set and 0xBF has all but that one, so a test of a
        // neighbouring bit would give the opposite answer.
        for (uint8_t byte : {0x40, 0xBF, 0xFF, 0x00}) {
            auto sim = machine();
            sim->put(kFsr2 + k, 1, byte);
            const bool set = (byte >> 6) & 1;
            const bool jumps = (rule == 3973 || rule == 3975) ? set : !set;
            Q8xSim::Result r = sim->run(out.ilist);
            // Without a jump the run goes off the end of the list, and its exit is null.
            EXPECT_EQ(r.exit, jumps ? label() : nullptr) << rule << " " << int(byte);
            EXPECT_EQ(sim->fsr(2), kFsr2);
        }
    }
}


// A caller's sequence runs on the core model with the callee's whole
// function (frame set-up, return, frame removal) bound to the call: an
// aggregate returned into the caller's room reaches the caller's temporary,
// FSR1 and FSR2 come back, and no byte of the caller's frame changes.
class TradCallAgreement : public TradCallRun {
protected:
    // The callee: `locals` bytes of its own, `params` of parameters, and
    // the return of `returnCode` (a return rule's code ending at `label()`).
    ocode* callee(symbol* g, int32_t locals, int32_t params, int32_t size, ocode* returnCode) {
        // The return's code ends with a branch to label(), so the label has to follow it in the
        // body; o18ProcessFunction then builds the frame's set-up and removal around both.
        ocode* body = objAppend(returnCode, objLabel(label(), 1, "t.c"));
        return keep(o18ProcessFunction(body, locals, params, g, size, 1, "t.c", 2, "t.c"));
    }
    // The arguments' code: `n` bytes 0xA0, 0xA1, ... pushed.
    ocode* pushes(int32_t n) {
        // With n = 0 this returns null, and runShaped then puts a plain marker in place of the
        // arguments. The bytes from 0xA0 up differ from both the 0xEE filling and the aggregate's
        // bytes.
        ocode* l = nullptr;
        for (int32_t i = 0; i < n; ++i) {
            l = objAppend(l, objInst(i18_MOVLW(0xA0 + i), 1, "t.c"));
            l = objAppend(l, objInst(i18_MOVWF(POSTINC1sym, 0, 0), 1, "t.c"));
        }
        return l;
    }
};

TEST_F(TradCallAgreement, AReturnedAggregateReachesTheCallerWhateverItsSize) {
    struct Case {
        int32_t args, size, locals, member;
    };
    // Aggregates of up to four bytes come back as values: these are wider.
    const std::vector<Case> cases = {{2, 6, 1, 4}, {6, 5, 0, 1}, {9, 5, 3, 0}, {0, 5, 2, 2},
                                     {0, 7, 0, 3}, {5, 9, 7, 8}, {12, 6, 0, 5}};
    symbol* g = function("g", 6);
    addSymbol("g", g);
    for (int multi = 0; multi <= 1; ++multi)
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << "args " << k.args << " size " << k.size << " locals " << k.locals
                                              << " multi-bank " << multi);
            stack_multi_bank_flag = multi;
            tmp_clear();
            // The callee returns the aggregate held in b.
            keepOut_ = false;
            // runField is used with an empty shape because keepOut_ and kidCode_ are read by this
            // fixture's own runner.
            AttribFrame ret = runField(2, 3765, owned(jump(I_RETX, leaf())), {aggregate("b", k.size)}, {});
            keepOut_ = true;
            // The callee's parameter frame is at least as large as the
            // aggregate it returns.
            ocode* calleeCode = callee(g, k.locals, std::max(k.args, k.size), k.size, ret.ilist);
            // The caller takes a member of it.
            kidCode_ = {nullptr, pushes(k.args)};
            pcodell_t* p = owned(member(I_MEMBERRAM8, call(I_CALLX, k.args, k.size), k.member));
            AttribFrame marked = runField(0, 3669, p, {loc("g"), {}}, {});
            AttribFrame out = runField(2, 3669, p, {loc("g"), {}}, {}, 0, marked);
            // Has to be emptied before the next round, or the return rule's kid lookup would still
            // see the lists of this case.
            kidCode_.clear();
            ASSERT_EQ(out.sym, tmp_get_sym());
            ocode* callerCode = tmp_save_and_restore(out.ilist);

            auto sim = machine();
            // The filling makes any stray write visible: the bytes from 0x100 up to the start of
            // FSR1 belong to the caller's frame and must still read 0xEE at the end.
            for (uint32_t a = 0x100; a < 0x200; ++a) sim->mem[a] = 0xEE;
            for (int32_t i = 0; i < k.size; ++i) sim->mem[kB + i] = static_cast<uint8_t>(0x11 * (i + 1));
            bool called = false;
            // The call enters the callee's code on the same machine, so the callee sees the
            // caller's real FSR1, FSR2 and stack. `returned` shows that it left through a return
            // and did not just run off its end.
            sim->bind(g, [&](Q8xSim& s) {
                called = true;
                Q8xSim::Result r = s.run(calleeCode);
                EXPECT_TRUE(r.ok) << r.error;
                EXPECT_TRUE(s.returned);
            });
            Q8xSim::Result r = sim->run(callerCode);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(called);
            // Taking the member's offset off again gives the start of the copied aggregate, so the
            // test can compare all of its bytes and not only the member.
            const uint32_t tmp = kTmp + static_cast<uint32_t>(out.offset - k.member);
            for (int32_t i = 0; i < k.size; ++i) EXPECT_EQ(sim->mem[tmp + i], 0x11 * (i + 1)) << "byte " << i;
            EXPECT_EQ(sim->fsr(1), kFsr1);
            EXPECT_EQ(sim->fsr(2), kFsr2);
            bool frameKept = true;
            for (uint32_t a = 0x100; a < kFsr1; ++a) frameKept = frameKept && sim->mem[a] == 0xEE;
            EXPECT_TRUE(frameKept) << "the caller's stack below FSR1 changed";
        }
}

TEST_F(TradCallAgreement, WideResultsComeBackInTheLibraryArea) {
    symbol* g = function("g", 4);
    addSymbol("g", g);
    for (int32_t args : {0, 2, 7})
        for (int width : {3, 4}) {
            SCOPED_TRACE(::testing::Message() << "args " << args << " width " << width);
            const uint32_t v = width == 3 ? 0x00C0FFEEu : 0x89ABCDEFu;
            tmp_clear();
            const int ret = width == 3 ? 3761 : 3763;
            // Off while the return's code is made, since callee() registers the whole function
            // that this code becomes a part of.
            keepOut_ = false;
            AttribFrame r0 = runField(2, ret, owned(jump(width == 3 ? I_RET24 : I_RET32,
                                                         constant(width == 3 ? I_CNST24 : I_CNST32, v))), {}, {});
            keepOut_ = true;
            // The callee has three bytes of locals, so its frame really has to be set up and
            // removed around the return.
            ocode* calleeCode = callee(g, 3, args, width, r0.ilist);
            kidCode_ = {nullptr, pushes(args)};
            const int rule = width == 3 ? 3733 : 3739;
            pcodell_t* p = owned(call(width == 3 ? I_CALL24 : I_CALL32, args, width));
            AttribFrame marked = runField(0, rule, p, {loc("g"), {}}, {});
            AttribFrame out = runField(2, rule, p, {loc("g"), {}}, {}, 0, marked);
            kidCode_.clear();
            ocode* callerCode = tmp_save_and_restore(out.ilist);
            auto sim = machine();
            sim->bind(g, [&](Q8xSim& s) { EXPECT_TRUE(s.run(calleeCode).ok); });
            Q8xSim::Result r = sim->run(callerCode);
            ASSERT_TRUE(r.ok) << r.error;
            // The result must survive the callee's frame removal and the caller's restoring of its
            // temporaries, both of which run after the value was stored.
            EXPECT_EQ(sim->get(sim->address_of(width == 3 ? AARGB2sym : AARGB3sym), width), v);
            // FSR1 back at its start shows that the arguments are gone from the stack, whether 0,
            // 2 or 7 bytes were pushed.
            EXPECT_EQ(sim->fsr(1), kFsr1);
            EXPECT_EQ(sim->fsr(2), kFsr2);
        }
}

}  // namespace
