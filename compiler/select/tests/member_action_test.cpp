// Structure members, members of returned structures and the return area.
#include "call_action_fixture.h"
#include "golden_file.h"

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

// The set-up of each hand-picked case; its code is the line of
// golden/member_advance_worked.txt keyed by the rule and the case's name.
struct AdvanceCase {
    int rule;
    const char* name;  // "-" where the rule has one case
    int32_t offset;
};

// Through FSR0 or TBLPTR the register is advanced to the member, with the
// carry running through every byte above the lowest one that changes.
TEST_F(MemberActionTest, PointerRegistersAdvanceToTheMember) {
    const AdvanceCase cases[] = {
        {3755, "offset=0", 0},
        {3755, "offset=1", 1},
        {3756, "-", 2},
        {3757, "-", 0x100},
        {3758, "-", 0x180},
        {3770, "-", 0x200},
        {3773, "-", 1},
        {3775, "-", 0x10000},
        {3778, "-", 2},
    };
    std::vector<GoldenRun> runs;
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " offset " + std::to_string(c.offset));
        runs.push_back({c.rule, c.name, code(run(2, c.rule, memberRead(c.offset), {{}}).ilist)});
    }
    GoldenFile("member_advance_worked").check(runs);
    // An aggregate member at the register carries the size its read records.
    for (int rule : {3759, 3774, 3779}) EXPECT_EQ(run(2, rule, memberRead(0, 7), {{}}).size, 7) << rule;
}

// A member's address into the consumer's destination: the register is
// advanced and copied out, low byte first, unless the consumer wants it in
// the register itself.
TEST_F(MemberActionTest, MemberAddressGoesWhereTheConsumerWantsIt) {
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t offset;
        bool intoRegister;
    };
    const Case cases[] = {
        {3680, "-", 0, false},
        {3684, "-", 1, true},
        {3695, "-", 0, false},
        {3700, "-", 0x10000, false},
        {3704, "-", 0, true},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        AttribFrame destination = frame(loc("b"));
        if (c.intoRegister) destination.sym = c.rule <= 3684 ? FSR0Lsym : TBLPTRLsym;
        runs.push_back({c.rule, c.name, code(run(2, c.rule, member(c.offset), {{}}, destination).ilist)});
    }
    GoldenFile("member_address_worked").check(runs);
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
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        Leaf value;
    };
    const Case cases[] = {
        {3812, "-", slot(4)},
        {3813, "-", loc("b", 1)},
        // every byte read with post-increment: the pointer ends past the value
        {3814, "-", {}},
        {3815, "-", {}},
        {3819, "-", {}},
        {3820, "-", {}},
        {3817, "-", slot(0)},
        {3821, "konst(0x12345678)", konst(0x12345678)},
        {3816, "-", konst(0xFF0000)},
        // an address has three bytes; the fourth is cleared
        {3821, "address(c,1)", address("c", 1)},
        {3821, "floatBits(0x3F800000)", floatBits(0x3F800000)},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        runs.push_back({c.rule, c.name, code(run(2, c.rule, member(0), {c.value}).ilist)});
    }
    // Out of the return area into the consumer's destination.
    Lines out = code(run(2, 3811, member(0), {{}}, frame(loc("b", 2))).ilist);
    runs.push_back({3811, "-", out});
    GoldenFile("member_return_area_worked").check(runs);
    EXPECT_EQ(code(run(2, 3810, member(0), {{}}, frame(loc("b"))).ilist).size(), 7u);
}

TEST_F(MemberActionTest, UnknownConstantKindIntoTheReturnAreaIsAnInternalError) {
    Leaf odd = konst(1);
    odd.ctype = 7;
    EXPECT_DEATH(run(2, 3821, member(0), {odd}), "Internal compiler error");
}

}  // namespace
