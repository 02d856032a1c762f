// The byte shifts, shift assignments and complements: the exact code of each
// kind of rule against the leaves' code markers, and runs of every rule on
// the core model over counts 0 to 9 and sample bytes against C's result.
#include "golden_file.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

// Built on ShiftTest and not on RuleRunTest, whose opOf has no 8-bit operators: the runs below
// take each rule's operand places from the table kRuns instead of from its grammar text.
class Shift8Test : public ShiftTest {};

// The set-up of each hand-picked case; its code is the line of
// golden/shift8_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    int op;
    int32_t count;  // the node's constant child
    std::vector<Leaf> leaves;
    // The frame the action starts from. Only the complements 2980 and 2981 are handed a
    // destination here; every other row leaves it empty.
    AttribFrame own;
};

TEST_F(Shift8Test, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    // An empty leaf {} stands for an operand with no symbol or slot of its own: a value in W, or a
    // byte reached through FSR0 or TBLPTR.
    const Golden cases[] = {
        {2876, "-", I_SHL8, 0, {{}, loc("a", 2)}, {}},
        {2878, "-", I_SHL8, 0, {{}, slot(4)}, {}},
        {2884, "-", I_SHL8, 0, {loc("a", 2), {}}, {}},
        {2903, "-", I_SHR8, 0, {loc("c"), {}}, {}},
        {2886, "-", I_SHL8, 0, {{}, byteValue(9)}, {}},
        {2890, "-", I_SHL8, 1, {loc("c")}, {}},
        {2919, "-", I_SHR8, 1, {{}}, {}},
        {2924, "-", I_SHR8, 5, {loc("c")}, {}},
        {2933, "-", I_SHR8, 3, {slot(4)}, {}},
        {2901, "count=0", I_SHL8A, 0, {loc("c")}, {}},
        {2901, "count=3", I_SHL8A, 3, {loc("c")}, {}},
        {2942, "-", I_SHL8A, 0, {loc("c"), {}}, {}},
        {2939, "count=4", I_SHL8A, 4, {loc("a", 2)}, {}},
        {2939, "count=8", I_SHL8A, 8, {loc("a", 2)}, {}},
        {2947, "-", I_SHL8A, 0, {{}, slot(4)}, {}},
        {2969, "-", I_SHR8A, 0, {{}}, {}},
        {2954, "-", I_SHL8A, 0, {{}, loc("c")}, {}},
        {2960, "-", I_SHR8A, 7, {slot(4)}, {}},
        {2979, "-", I_COM8, 0, {{}}, {}},
        {2981, "-", I_COM8, 0, {loc("b")}, at(sym("b"))},
        {2980, "-", I_COM8, 0, {loc("a", 3)}, at(a, 3)},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases)
        runs.push_back({c.rule, c.name, code(run(2, c.rule, tree(c.op, 0, c.count), c.leaves, c.own).ilist)});
    GoldenFile("shift8_worked").check(runs);
}

// The result frame of a shift assignment must still describe the object that was shifted, here
// offset 1 in "c". A stack slot has no symbol, so for rule 2960 the offset alone is compared.
TEST_F(Shift8Test, ShiftAssignmentsNameTheObject) {
    AttribFrame out = run(2, 2941, tree(I_SHL8A, 0, 2), {loc("c", 1)});
    EXPECT_EQ(out.sym, sym("c"));
    EXPECT_EQ(out.offset, 1);
    out = run(2, 2960, tree(I_SHR8A, 0, 2), {slot(9)});
    EXPECT_EQ(out.offset, 9);
}

// Both operands are computed into W, so one would overwrite the other. The count's code <k1> has
// to run first and its result be saved before <k0> loads the value; out.sym names the temporary
// that holds it.
TEST_F(Shift8Test, TwoValuesInWParkTheCountInATemporary) {
    AttribFrame out = run(2, 2875, tree(I_SHL8), {{}, {}});
    ASSERT_NE(out.sym, nullptr);
    const Lines got = code(out.ilist);
    // Must stop the test here if the code is too short, since got[3] is read below.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "<k1>");
    EXPECT_EQ(got[3], "<k0>");
}

TEST_F(Shift8Test, EveryRuleHasItsAction) {
    // The first index, 2, is the pass, the same one that run and runWith are given.
    for (int rule = 2875; rule <= 2981; ++rule)
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

TEST_F(Shift8Test, BrokenCountsAreInternalErrors) {
    // Each pair is a rule that shifts by one fixed count, with a neighbouring count it must
    // refuse: 2930 shifts by 2 and is given 3. The rule number alone selects the action, so the
    // I_SHR8 node also serves the left shift 2887.
    for (auto [rule, count] : {std::pair{2887, 2}, {2930, 3}, {2931, 2}, {2932, 1}, {2933, 4}, {2935, 6}, {2938, 8}})
        EXPECT_DEATH(run(2, rule, tree(I_SHR8, 0, count), {slot(4)}), "Internal compiler error") << rule;
}

// ---- On the core model ----

enum class Out { W, WZ, Prodl, Object, Tablat };

// One row tells runOne where to put the two operands and where to read the result, and tells the
// tests which counts are legal for the rule.
struct Run8 {
    int rule;
    int op;
    At value, count;  // count At::Tree: the node's constant
    int fixed;        // the rule's only count, or -1 for 0 to 9
    // WZ rather than W means that the rule also leaves Z telling whether W is 0; for W the flag is
    // not checked.
    Out out;
};

constexpr int SHL = I_SHL8, SHR = I_SHR8, SHLA = I_SHL8A, SHRA = I_SHR8A;
constexpr At W = At::W, WZ = At::WZ, Ac = At::Access, Bk = At::Banked, St = At::Stack, F0 = At::Fsr0,
             Tb = At::Tbl, Ic = At::Icnst, Tr = At::Tree;

// A rule added to this range needs a row here to be run on the model. Rules on bit-fields, such as
// 2901 and 2948, have none, because runOne puts no bit offset or width into its frames; they are
// run by tests of their own further down.
const Run8 kRuns[] = {
    {2875, SHL, W, W, -1, Out::W},     {2876, SHL, W, Ac, -1, Out::W},    {2877, SHL, W, Bk, -1, Out::W},
    {2878, SHL, W, St, -1, Out::W},    {2879, SHL, St, W, -1, Out::W},    {2880, SHL, Ac, Ac, -1, Out::W},
    {2881, SHL, Bk, Ac, -1, Out::W},   {2882, SHL, Ac, F0, -1, Out::W},   {2883, SHL, Bk, F0, -1, Out::W},
    {2884, SHL, Ac, Tb, -1, Out::W},   {2885, SHL, Bk, Tb, -1, Out::W},   {2886, SHL, W, Ic, -1, Out::Prodl},
    {2887, SHL, W, Tr, 1, Out::WZ},    {2888, SHL, Ac, Tr, 1, Out::WZ},   {2889, SHL, Ac, Tr, 1, Out::WZ},
    {2890, SHL, Bk, Tr, 1, Out::WZ},   {2891, SHL, St, Tr, 1, Out::WZ},   {2892, SHL, F0, Tr, 1, Out::WZ},
    {2893, SHL, Tb, Tr, 1, Out::WZ},   {2894, SHL, W, Tr, 4, Out::WZ},    {2895, SHL, Ac, Tr, 4, Out::WZ},
    {2896, SHL, Ac, Tr, 4, Out::WZ},   {2897, SHL, Bk, Tr, 4, Out::WZ},   {2898, SHL, St, Tr, 4, Out::WZ},
    {2899, SHL, F0, Tr, 4, Out::WZ},   {2900, SHL, Tb, Tr, 4, Out::WZ},   {2903, SHR, Bk, W, -1, Out::WZ},
    {2904, SHR, W, Ac, -1, Out::W},    {2905, SHR, W, Bk, -1, Out::W},    {2906, SHR, St, WZ, -1, Out::W},
    {2907, SHR, Ac, Ac, -1, Out::W},   {2908, SHR, Bk, Ac, -1, Out::W},   {2909, SHR, Ac, F0, -1, Out::W},
    {2910, SHR, Bk, F0, -1, Out::W},   {2911, SHR, Ac, Tb, -1, Out::W},   {2912, SHR, Bk, Tb, -1, Out::W},
    {2913, SHR, W, Tr, 1, Out::WZ},    {2914, SHR, Ac, Tr, 1, Out::WZ},   {2915, SHR, Ac, Tr, 1, Out::WZ},
    {2916, SHR, Bk, Tr, 1, Out::WZ},   {2917, SHR, St, Tr, 1, Out::WZ},   {2918, SHR, F0, Tr, 1, Out::WZ},
    {2919, SHR, Tb, Tr, 1, Out::WZ},   {2920, SHR, W, Tr, 4, Out::WZ},    {2921, SHR, Ac, Tr, 4, Out::WZ},
    {2922, SHR, Ac, Tr, 4, Out::WZ},   {2923, SHR, Bk, Tr, 4, Out::WZ},   {2924, SHR, Bk, Tr, 5, Out::WZ},
    {2925, SHR, W, Tr, 5, Out::W},     {2926, SHR, W, Tr, 4, Out::W},     {2927, SHR, St, Tr, 4, Out::WZ},
    {2928, SHR, F0, Tr, 4, Out::WZ},   {2929, SHR, Tb, Tr, 4, Out::WZ},   {2930, SHR, W, Tr, 2, Out::WZ},
    {2931, SHR, W, Tr, 3, Out::WZ},    {2932, SHR, St, Tr, 2, Out::WZ},   {2933, SHR, St, Tr, 3, Out::WZ},
    {2934, SHR, W, Tr, 5, Out::W},     {2935, SHR, W, Tr, 7, Out::WZ},    {2936, SHR, Ac, Tr, 7, Out::WZ},
    {2937, SHR, Bk, Tr, 7, Out::WZ},   {2938, SHR, St, Tr, 7, Out::WZ},   {2939, SHLA, Ac, Tr, -1, Out::Object},
    {2940, SHLA, Ac, W, -1, Out::Object},   {2941, SHLA, Bk, Tr, -1, Out::Object},
    {2942, SHLA, Bk, W, -1, Out::Object},   {2943, SHLA, St, Tr, -1, Out::Object},
    {2944, SHLA, F0, Tr, -1, Out::Object},  {2945, SHLA, F0, Ac, -1, Out::Object},
    {2946, SHLA, F0, Bk, -1, Out::Object},  {2947, SHLA, F0, St, -1, Out::Object},
    {2952, SHLA, Tb, Tr, -1, Out::Tablat},  {2953, SHLA, Tb, Ac, -1, Out::Tablat},
    {2954, SHLA, Tb, Bk, -1, Out::Tablat},  {2955, SHLA, Tb, St, -1, Out::Tablat},
    {2956, SHRA, Ac, Tr, -1, Out::Object},  {2957, SHRA, Ac, W, -1, Out::Object},
    {2958, SHRA, Bk, Tr, -1, Out::Object},  {2959, SHRA, Bk, W, -1, Out::Object},
    {2960, SHRA, St, Tr, -1, Out::Object},  {2961, SHRA, F0, Tr, -1, Out::Object},
    {2962, SHRA, F0, Ac, -1, Out::Object},  {2963, SHRA, F0, Bk, -1, Out::Object},
    {2964, SHRA, F0, St, -1, Out::Object},  {2969, SHRA, Tb, Tr, -1, Out::Tablat},
    {2970, SHRA, Tb, Ac, -1, Out::Tablat},  {2971, SHRA, Tb, Bk, -1, Out::Tablat},
    {2972, SHRA, Tb, St, -1, Out::Tablat},
};

class Shift8SimTest : public Shift8Test {
protected:
    // The run of one rule on value v and count n; false when the model
    // stopped early.
    struct Got {
        bool ok;
        std::string error;
        uint8_t result;
        // The Z flag as the rule's last instruction left it; it has a meaning only for rows marked
        // Out::WZ.
        bool z;
    };
    Got runOne(const Run8& r, uint8_t v, unsigned n, bool zBefore) {
        // Has to come before place(), which writes the operands into the new machine's memory.
        resetMachine();
        std::vector<Leaf> leaves;
        std::vector<ocode*> code;
        // The indices 0 and 1 keep the operands apart when both are in the same kind of memory: in
        // access RAM they land at kA + 8 and kA + 16. For At::Tree, place() adds no leaf, so the
        // rule then gets a single kid frame.
        place({r.value, v}, 1, 0, At::Access, leaves, code);
        place({r.count, n}, 1, 1, At::Access, leaves, code);
        // A flag the kid code does not set must not decide anything.
        sim_->set_flag(Q8xSim::Z, zBefore);
        // The count is also put into the node's constant child for every rule; those that take it
        // from a kid frame have it there as well.
        AttribFrame out = runWith(r.rule, tree(r.op, 0, static_cast<int32_t>(n)), leaves, code, {});
        // Rule 2875 saves its count in a temporary that the standard machine has no address for,
        // so one is assigned after the action has named the symbol and before the code runs.
        if (r.rule == 2875) sim_->place(out.sym, 0x500);  // the temporary area
        Q8xSim::Result res = sim_->run(out.ilist);
        Got g{res.ok, res.error, 0, sim_->flag(Q8xSim::Z)};
        switch (r.out) {
            case Out::W:
            case Out::WZ: g.result = sim_->w(); break;
            case Out::Prodl: g.result = sim_->mem[Q8xSim::A_PRODL]; break;
            case Out::Object:
                // A shift assignment works in place, so the result is read back from where operand
                // 0 was placed.
                g.result = static_cast<uint8_t>(r.value == At::Fsr0 ? sim_->get(kFsr0, 1)
                                                                    : sim_->get(addressOf(r.value, 0), 1));
                break;
            case Out::Tablat:
                g.result = sim_->mem[Q8xSim::A_TABLAT];
                // TABLAT holding the right byte is not enough: program memory at TBLPTR must have
                // received it too.
                EXPECT_EQ(sim_->get_rom(kTblptr, 1), g.result) << "written back";
                break;
        }
        // Whatever a rule does to the pointers on its way, it must end with FSR0, TBLPTR and the
        // software stack pointer FSR1 at their starting values, also when it only reads through
        // them.
        EXPECT_EQ(sim_->fsr(0), kFsr0);
        EXPECT_EQ(sim_->tblptr(), kTblptr);
        EXPECT_EQ(sim_->fsr(1), kFsr1);
        return g;
    }
};

TEST_F(Shift8SimTest, EveryRuleGivesCsResultForEveryCount) {
    for (const Run8& r : kRuns) {
        const bool left = r.op == SHL || r.op == SHLA;
        for (unsigned n = 0; n <= 9; ++n) {
            // A rule with a fixed count is run for that count alone; any other would make its
            // action end in an internal error.
            if (r.fixed >= 0 && n != static_cast<unsigned>(r.fixed)) continue;
            for (uint32_t v : samples(1, rnd_)) {
                for (bool z : {false, true}) {
                    SCOPED_TRACE("rule " + std::to_string(r.rule) + " value " + std::to_string(v) + " count " +
                                 std::to_string(n) + " Z before " + std::to_string(z));
                    Got g = runOne(r, static_cast<uint8_t>(v), n, z);
                    ASSERT_TRUE(g.ok) << g.error;
                    // The expected byte is cut to 8 bits: 0xA5 shifted left by 4 is 0xA50, which
                    // leaves 0x50. Counts 8 and 9 must give 0.
                    ASSERT_EQ(g.result, cShift(v, n, left, 1));
                    if (r.out == Out::WZ) {
                        EXPECT_EQ(g.z, g.result == 0);
                    }
                }
            }
        }
    }
}

TEST_F(Shift8SimTest, CountsUpTo255HeldAtRunTimeLeaveZero) {
    for (const Run8& r : kRuns) {
        // Counts known at compile time are left out, which also drops all rules with a fixed
        // count.
        if (r.count == At::Tree || r.count == At::Icnst) continue;
        const bool left = r.op == SHL || r.op == SHLA;
        // With all bits of the value set, a shift that used just the low three bits of the count
        // would show: 16 and 128 would leave 0xFF, and 255 would leave 0x80 or 0x01.
        for (unsigned n : {16u, 128u, 255u}) {
            SCOPED_TRACE("rule " + std::to_string(r.rule) + " count " + std::to_string(n));
            Got g = runOne(r, 0xFF, n, false);
            ASSERT_TRUE(g.ok) << g.error;
            EXPECT_EQ(g.result, cShift(0xFF, n, left, 1));
        }
    }
}

// The count computed into W says nothing about Z: the shift tests the
// count itself, whatever Z the kid's code left.
TEST_F(Shift8SimTest, LeftShiftByACountInWTestsTheCount) {
    for (const Run8& r : kRuns) {
        // These are the two left shift assignments in kRuns whose count arrives in W.
        if (r.rule != 2940 && r.rule != 2942) continue;
        for (bool z : {false, true})
            for (unsigned n : {0u, 3u}) {
                SCOPED_TRACE("rule " + std::to_string(r.rule) + " Z before " + std::to_string(z));
                Got g = runOne(r, 0x21, n, z);
                ASSERT_TRUE(g.ok) << g.error;
                // Count 0 must leave 0x21 even when Z was clear before, and count 3 must shift
                // even when Z was set: 0x21 << 3 is 0x108, cut to 0x08.
                EXPECT_EQ(g.result, static_cast<uint8_t>(0x21 << n));
            }
    }
}

// A byte shifted by a constant of 8 or more, or by a count of 8 or more in
// W, is 0, as C's promotion to int gives.
TEST_F(Shift8SimTest, CountsOfEightAndMoreLeaveZero) {
    for (const Run8& r : kRuns) {
        // None of the rows kept here has a fixed count, so 8, 9 and 200 are legal for all of them.
        if (r.op != SHLA && r.op != SHRA && r.rule != 2886 && r.rule != 2903) continue;
        for (unsigned n : {8u, 9u, 200u}) {
            SCOPED_TRACE("rule " + std::to_string(r.rule) + " count " + std::to_string(n));
            // 0x81 has both end bits set, so a count wrongly reduced modulo 8 leaves a nonzero
            // byte in either direction: 8 and 200 would return 0x81 itself.
            Got g = runOne(r, 0x81, n, false);
            ASSERT_TRUE(g.ok) << g.error;
            EXPECT_EQ(g.result, 0);
        }
    }
}

// A single-bit field shifted by a constant in banked RAM.
TEST_F(Shift8SimTest, SingleBitFields) {
    struct Case {
        int rule;
        int op;
        bool isSigned;
        unsigned count;
        bool bitAfter;
    };
    // A set signed one-bit field is -1, and -1 >> 5 is still -1, so the bit stays set. Unsigned,
    // it is 1 and any right shift clears it, as any left shift by 1 or more does for both kinds.
    const Case cases[] = {
        {2901, SHLA, false, 0, true}, {2901, SHLA, false, 1, false}, {2901, SHLA, true, 3, false},
        {2902, SHRA, false, 0, true}, {2902, SHRA, false, 2, false}, {2902, SHRA, true, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " count " + std::to_string(c.count));
        resetMachine();
        // The field and its neighbours all start as ones, so a damaged neighbour shows in the
        // final byte.
        sim_->put(kC, 1, 0xFF);
        Leaf field = loc("c");
        std::vector<Leaf> leaves{field};
        // runWith builds its frames from leaves alone, so the bit position, width and sign are
        // added to the frame here and the attribute stack is filled by hand.
        AttribFrame f = frame(field);
        f.bit_offset = 5;
        f.bit_size = 1;
        f.bit_signed = c.isSigned ? 1 : 0;
        // Entry 0 is the node's own frame, which receives the result, and the kids follow from
        // entry 1, where the top pointer has to stand while the action runs.
        sel::s_attrib_stack[0] = {};
        sel::s_attrib_stack[1] = f;
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, c.rule, tree(c.op, 0, static_cast<int32_t>(c.count)));
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        ASSERT_TRUE(sim_->run(list).ok);
        // The field is bit 5, so clearing it alone turns 0xFF into 0xDF.
        EXPECT_EQ(sim_->get(kC, 1), c.bitAfter ? 0xFFu : 0xDFu) << "the other bits stay";
    }
}

// A bit-field behind FSR0 or TBLPTR shifted by a count in RAM: the byte's
// other bits stay, and W ends with the new field value.
TEST_F(Shift8SimTest, BitFieldsBehindAPointer) {
    struct Case {
        int rule;
        int op;
        int offset, width;
        bool isSigned;
        // The raw bits of the field, not its signed value: 0x4 in a signed field of width 3 is -4.
        uint8_t field;
        unsigned count;
        uint8_t fieldAfter;
        // The new field extended to a whole byte. In a signed field of width 3, 0x6 is binary 110
        // and gives 0xFE, while 0x3 is 011 and gives 0x03.
        uint8_t w;
    };
    // On the left, bits that leave the field are dropped: for 2948, 0x9 << 1 is 0x12, and four
    // bits keep 0x2.
    const Case cases[] = {
        {2948, SHLA, 2, 4, false, 0x9, 1, 0x2, 0x02},
        {2950, SHLA, 0, 3, false, 0x5, 2, 0x4, 0x04},
        {2965, SHRA, 3, 3, true, 0x4, 1, 0x6, 0xFE},  // -4 >> 1 gives -2
        {2966, SHRA, 3, 3, true, 0x4, 6, 0x3, 0x03},  // the extended byte is shifted logically
        {2967, SHRA, 1, 5, false, 0x1F, 3, 0x03, 0x03},
        {2949, SHLA, 7, 1, false, 0x1, 9, 0x0, 0x00},
        {2968, SHRA, 0, 8, false, 0x80, 7, 0x01, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        resetMachine();
        const bool tbl = c.rule == 2950 || c.rule == 2951 || c.rule == 2967 || c.rule == 2968;
        // For offset 2 and width 4 the mask is 0x3C, the surrounding bits of 0xA5 are 0x81, and
        // field 0x9 makes the byte 0xA5. After a shift by 1 the field is 0x2 and the byte must
        // read 0x89.
        const uint8_t fieldMask = static_cast<uint8_t>(((1u << c.width) - 1) << c.offset);
        const uint8_t other = static_cast<uint8_t>(0xA5 & ~fieldMask);
        const uint8_t before = static_cast<uint8_t>(other | (c.field << c.offset));
        if (tbl)
            sim_->put_rom(kTblptr, 1, before);
        else
            sim_->put(kFsr0, 1, before);
        const bool banked = c.rule == 2949 || c.rule == 2951 || c.rule == 2966 || c.rule == 2968;
        // The address must agree with the count's frame below: "c" for banked rules, offset 8 in
        // "a" for the rest.
        sim_->put(banked ? kC : kA + 8, 1, c.count);
        AttribFrame f{};
        f.bit_offset = c.offset;
        f.bit_size = c.width;
        f.bit_signed = c.isSigned ? 1 : 0;
        sel::s_attrib_stack[0] = {};
        // The object's frame carries no symbol, since the rule reaches it through the pointer;
        // only the bit-field data is filled in.
        sel::s_attrib_stack[1] = f;
        sel::s_attrib_stack[2] = frame(banked ? loc("c") : loc("a", 8));
        // The top pointer stands at the first of the two kids, with the count's frame one entry
        // above it.
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, c.rule, tree(c.op));
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        Q8xSim::Result r = sim_->run(list);
        ASSERT_TRUE(r.ok) << r.error;
        const uint8_t after = static_cast<uint8_t>(tbl ? sim_->get_rom(kTblptr, 1) : sim_->get(kFsr0, 1));
        EXPECT_EQ(after, static_cast<uint8_t>(other | (c.fieldAfter << c.offset)));
        EXPECT_EQ(sim_->w(), c.w);
        EXPECT_EQ(sim_->fsr(0), kFsr0);
        EXPECT_EQ(sim_->tblptr(), kTblptr);
    }
}

TEST_F(Shift8SimTest, ComplementsOfEveryPlace) {
    struct Case {
        int rule;
        At value;
        Out out;
    };
    const Case cases[] = {
        {2973, W, Out::WZ},  {2974, Ac, Out::WZ}, {2975, Ac, Out::WZ},       {2976, Bk, Out::WZ},
        {2977, St, Out::WZ}, {2978, F0, Out::WZ}, {2979, Tb, Out::WZ},       {2980, At::Own, Out::Object},
        {2981, At::Own, Out::Object},
    };
    for (const Case& c : cases)
        for (uint32_t v : samples(1, rnd_)) {
            SCOPED_TRACE("rule " + std::to_string(c.rule) + " value " + std::to_string(v));
            resetMachine();
            const At dst = c.rule == 2981 ? At::Banked : At::Access;
            // Must run before place(): destination() fills the object with a pattern, and for
            // At::Own place() then writes the operand over it. In the other order the operand
            // would be lost.
            AttribFrame own = c.value == At::Own ? destination(dst, 1) : AttribFrame{};
            std::vector<Leaf> leaves;
            std::vector<ocode*> code;
            place({c.value, v}, 1, 0, dst, leaves, code);
            AttribFrame out = runWith(c.rule, tree(I_COM8), leaves, code, own);
            ASSERT_TRUE(sim_->run(out.ilist).ok);
            // The cast drops the upper bits that ~ sets in the 32-bit sample. The sample 0xFF
            // gives 0, the case in which Z must end up set.
            const uint8_t want = static_cast<uint8_t>(~v);
            if (c.out == Out::WZ) {
                EXPECT_EQ(sim_->w(), want);
                EXPECT_EQ(sim_->flag(Q8xSim::Z), want == 0);
            } else {
                EXPECT_EQ(destinationValue(dst, 1), want);
            }
        }
}

}  // namespace
