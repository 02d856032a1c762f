// Structure members, members of returned structures and the return area.
#include "call_action_fixture.h"

namespace {

using namespace calltest;

class MemberActionTest : public ActionFixture {
protected:
    // A member node at `offset`, alone or read by an indirection of `size`.
    pcodell_t* member(int32_t offset) {
        pcodell_t* m = owned(I_MEMBERRAM16);
        m->data.expr.member.offset = offset;
        return m;
    }
    pcodell_t* memberRead(int32_t offset, int32_t size = 1) {
        pcodell_t* m = pcodell_create(I_MEMBERRAM16, nullptr, nullptr, 7, "t.c");
        m->data.expr.member.offset = offset;
        pcodell_t* ind = owned(I_IND8RAM16, m);
        ind->data.access_size = size;
        return ind;
    }
};

// A member of a structure whose place is known costs no code: its offset
// joins the location, and everything else of the frame is kept.
TEST_F(MemberActionTest, KnownPlacesFoldTheMemberOffset) {
    struct Case {
        int rule;
        Leaf structure;
        bool readThroughIndirection;
        int32_t expectedOffset;
    };
    const Case cases[] = {
        {3665, slot(10), false, 13},     // a stack structure's member is a slot
        {3672, loc("a", 1), false, 4},   // access RAM
        {3679, loc("b", 2), false, 5},   // banked RAM
        {3687, loc("c", 0), false, 3},   // program memory, 16-bit address
        {3694, loc("c", 0x100), false, 0x103},
        {3742, loc("a", 1), true, 4},
        {3749, loc("b", 0), true, 3},
        {3750, slot(10), true, 13},
        {3763, loc("c", 0), true, 3},
        {3768, loc("c", 0), true, 3},
        {3784, loc("a", 0), true, 3},
        {3789, loc("a", 0), true, 3},
        {3794, loc("b", 0), true, 3},
        {3799, loc("b", 0), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        pcodell_t* p = c.readThroughIndirection ? memberRead(3) : member(3);
        Leaf structure = c.structure;
        structure.size = 12;
        AttribFrame out = run(2, c.rule, p, {structure});
        EXPECT_EQ(out.sym, sym(c.structure.sym));
        EXPECT_EQ(out.offset, c.expectedOffset);
        EXPECT_EQ(out.size, 12);
        EXPECT_EQ(code(out.ilist), Lines{"<k0>"});
    }
    // The structure classes pass their value on unchanged.
    for (int rule : {3705, 3714, 3719, 3724, 3729, 3734, 3739}) {
        AttribFrame out = run(2, rule, member(0), {loc("b", 7)});
        EXPECT_EQ(out.sym, sym("b")) << rule;
        EXPECT_EQ(out.offset, 7) << rule;
    }
}

struct AdvanceCase {
    int rule;
    int32_t offset;
    Lines advance;
};

// Through FSR0 or TBLPTR the register is advanced to the member, with the
// carry running through every byte above the lowest one that changes.
TEST_F(MemberActionTest, PointerRegistersAdvanceToTheMember) {
    const AdvanceCase cases[] = {
        {3755, 0, {}},
        {3755, 1, {"movf POSTINC0, 1, 0"}},
        {3756, 2, {"movlw 2", "addwf FSR0L, 1, 0", "movlw 0", "addwfc FSR0L + 1, 1, 0"}},
        {3757, 0x100, {"incf FSR0L + 1, 1, 0"}},
        {3758, 0x180, {"movlw 128", "addwf FSR0L, 1, 0", "movlw 1", "addwfc FSR0L + 1, 1, 0"}},
        {3770, 0x200, {"movlw 2", "addwf TBLPTRL + 1, 1, 0"}},
        {3773, 1, {"incf TBLPTRL, 1, 0", "movlw 0", "addwfc TBLPTRL + 1, 1, 0"}},
        {3775, 0x10000, {"incf TBLPTRL + 2, 1, 0"}},
        {3778, 2,
         {"movlw 2", "addwf TBLPTRL, 1, 0", "movlw 0", "addwfc TBLPTRL + 1, 1, 0", "movlw 0", "addwfc TBLPTRL + 2, 1, 0"}},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " offset " + std::to_string(c.offset));
        EXPECT_EQ(code(run(2, c.rule, memberRead(c.offset), {{}}).ilist), Lines{"<k0>"} + c.advance);
    }
    // An aggregate member at the register carries the size its read records.
    for (int rule : {3759, 3774, 3779}) EXPECT_EQ(run(2, rule, memberRead(0, 7), {{}}).size, 7) << rule;
}

// A member's address into the consumer's destination: the register is
// advanced and copied out, low byte first, unless the consumer wants it in
// the register itself.
TEST_F(MemberActionTest, MemberAddressGoesWhereTheConsumerWantsIt) {
    struct Case {
        int rule;
        int32_t offset;
        bool intoRegister;
        Lines expected;
    };
    const Case cases[] = {
        {3680, 0, false, {"<k0>", "movff FSR0L", "word2 b", "movff FSR0L + 1", "word2 b + 1"}},
        {3684, 1, true, {"<k0>", "movf POSTINC0, 1, 0"}},
        {3695, 0, false, {"<k0>", "movff TBLPTRL", "word2 b", "movff TBLPTRL + 1", "word2 b + 1"}},
        {3700, 0x10000, false,
         {"<k0>", "incf TBLPTRL + 2, 1, 0", "movff TBLPTRL", "word2 b", "movff TBLPTRL + 1", "word2 b + 1",
          "movff TBLPTRL + 2", "word2 b + 2"}},
        {3704, 0, true, {"<k0>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame destination = frame(loc("b"));
        if (c.intoRegister) destination.sym = c.rule <= 3684 ? FSR0Lsym : TBLPTRLsym;
        EXPECT_EQ(code(run(2, c.rule, member(c.offset), {{}}, destination).ilist), c.expected);
    }
}

TEST_F(MemberActionTest, SmallCallResultsBecomeLocations) {
    struct Case {
        int rule;
        symbol* where;
    };
    const Case cases[] = {{3801, PRODLsym}, {3802, RETVALsym}, {3803, RETVALsym}};
    for (const Case& c : cases) {
        AttribFrame out = run(2, c.rule, member(0), {loc("b", 9)});
        EXPECT_EQ(out.sym, c.where) << c.rule;
        EXPECT_EQ(out.offset, 0) << c.rule;
        EXPECT_EQ(code(out.ilist), Lines{"<k0>"}) << c.rule;
    }
    // A byte of the return area is read with its bank selected; PRODL is
    // in the access bank.
    AttribFrame prod = run(2, 3804, member(1), {Leaf{}});
    EXPECT_EQ(prod.offset, 1);
    EXPECT_EQ(code(prod.ilist), Lines{"<k0>"});
    AttribFrame byte = run(2, 3804, member(2), {loc("rv")});
    EXPECT_EQ(byte.sym, RETVALsym);
    EXPECT_EQ(byte.offset, 2);
    EXPECT_EQ(code(byte.ilist), (Lines{"<k0>", "movlb high( __RETVAL0 + 2 )"}));
}

// f().m for f returning 10 bytes with 2 argument bytes: room for 8 more
// below the arguments, 10 removed, the aggregate copied into a temporary,
// and the member addressed there.
TEST_F(MemberActionTest, MemberOfReturnedAggregateIsReadFromATemporary) {
    for (int rule : {3805, 3809}) {
        SCOPED_TRACE(rule);
        pcodell_t* callNode = pcodell_create(I_CALLX, nullptr, nullptr, 7, "t.c");
        callNode->data.arg_bytes = 2;
        callNode->data.value_size = 10;
        pcodell_t* p = owned(I_MEMBERRAM16, callNode);
        p->data.expr.member.offset = 3;
        AttribFrame marked = run(0, rule, p, {loc(rule == 3805 ? "f" : "b"), {}});
        AttribFrame out = run(2, rule, p, {loc(rule == 3805 ? "f" : "b"), {}}, marked);
        ASSERT_EQ(out.sym, tmp_get_sym());
        const int32_t base = out.offset - 3;
        Lines transfer = rule == 3805 ? Lines{"call f, 0", "word2 f"}
                                      : Lines{"movff b + 2", "word2 PCLATU", "movff b + 1", "word2 PCLATH",
                                              "movlb high( b )", "movf b, 0, 1", "callw"};
        Lines copy;
        const std::string t = tmp_get_sym()->name;
        for (int i = 0; i < 10; ++i)
            copy = copy + Lines{"movff POSTINC0", "word2 " + t + (base + i ? " + " + std::to_string(base + i) : "")};
        // Copied out before FSR1 comes down below the aggregate.
        const Lines expected = Lines{"<k0>", "<push temps>", "addfsr 1, 8", "<k1>"} + transfer + copy +
                               Lines{"subfsr 1, 10", "<pop temps>"};
        EXPECT_EQ(code(out.ilist), expected);
        tmp_clear();
    }
}

// ---- The return area ----

TEST_F(MemberActionTest, ValuesMoveIntoAndOutOfTheReturnArea) {
    auto bytes = [](int n, const Lines& each, const std::string& tail) {
        Lines out;
        for (int i = 0; i < n; ++i) {
            out = out + each;
            out.push_back("word2 __RETVAL0" + (i ? " + " + std::to_string(i) : std::string()) + tail);
        }
        return out;
    };
    struct Case {
        int rule;
        Leaf value;
        Lines expected;
    };
    const Case cases[] = {
        {3812, slot(4), Lines{"<k0>", "movsf 4"} + Lines{"word2 __RETVAL0", "movsf 5", "word2 __RETVAL0 + 1", "movsf 6",
                                                          "word2 __RETVAL0 + 2"}},
        {3813, loc("b", 1),
         {"<k0>", "movff b + 1", "word2 __RETVAL0", "movff b + 2", "word2 __RETVAL0 + 1", "movff b + 3", "word2 __RETVAL0 + 2"}},
        // every byte read with post-increment: the pointer ends past the value
        {3814, {}, Lines{"<k0>"} + bytes(3, {"movff POSTINC0"}, "")},
        {3815, {}, Lines{"<k0>"} + bytes(3, {"tblrdpostinc", "movff TABLAT"}, "")},
        {3819, {}, Lines{"<k0>"} + bytes(4, {"movff POSTINC0"}, "")},
        {3820, {}, Lines{"<k0>"} + bytes(4, {"tblrdpostinc", "movff TABLAT"}, "")},
        {3817, slot(0), Lines{"<k0>", "movsf 0", "word2 __RETVAL0", "movsf 1", "word2 __RETVAL0 + 1", "movsf 2",
                              "word2 __RETVAL0 + 2", "movsf 3", "word2 __RETVAL0 + 3"}},
        {3821, konst(0x12345678),
         {"<k0>", "movlb high( __RETVAL0 )", "movlw 120", "movwf __RETVAL0, 1", "movlw 86", "movwf __RETVAL0 + 1, 1",
          "movlw 52", "movwf __RETVAL0 + 2, 1", "movlw 18", "movwf __RETVAL0 + 3, 1"}},
        {3816, konst(0xFF0000),
         {"<k0>", "movlb high( __RETVAL0 )", "clrf __RETVAL0, 1", "clrf __RETVAL0 + 1, 1", "setf __RETVAL0 + 2, 1"}},
        // an address has three bytes; the fourth is cleared
        {3821, address("c", 1),
         {"<k0>", "movlb high( __RETVAL0 )", "movlw c + 1", "movwf __RETVAL0, 1", "movlw high( c + 1 )",
          "movwf __RETVAL0 + 1, 1", "movlw upper( c + 1 )", "movwf __RETVAL0 + 2, 1", "clrf __RETVAL0 + 3, 1"}},
        {3821, floatBits(0x3F800000),
         {"<k0>", "movlb high( __RETVAL0 )", "clrf __RETVAL0, 1", "clrf __RETVAL0 + 1, 1", "movlw 128",
          "movwf __RETVAL0 + 2, 1", "movlw 63", "movwf __RETVAL0 + 3, 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        EXPECT_EQ(code(run(2, c.rule, member(0), {c.value}).ilist), c.expected);
    }
    Lines out = code(run(2, 3811, member(0), {{}}, frame(loc("b", 2))).ilist);
    EXPECT_EQ(out, (Lines{"<k0>", "movff __RETVAL0", "word2 b + 2", "movff __RETVAL0 + 1", "word2 b + 3",
                          "movff __RETVAL0 + 2", "word2 b + 4", "movff __RETVAL0 + 3", "word2 b + 5"}));
    EXPECT_EQ(code(run(2, 3810, member(0), {{}}, frame(loc("b"))).ilist).size(), 7u);
}

TEST_F(MemberActionTest, UnknownConstantKindIntoTheReturnAreaIsAnInternalError) {
    Leaf odd = konst(1);
    odd.ctype = 7;
    EXPECT_DEATH(run(2, 3821, member(0), {odd}), "Internal compiler error");
}

}  // namespace
