// The 16-bit products and quotients by constants and the 16-bit increments
// and decrements: every rule's code against its golden sequence, and every
// rule run on the core model against C over boundary and random values and
// several constants and steps, signed and unsigned, with the products and
// the results that become the pointer they were reached through.
#include <string>
#include <vector>

#include "arith_sim_fixture.h"

namespace {

// Maps a rule from 1170 to 1200 to its operator by range: signed products up to 1185, unsigned
// ones up to 1190, signed quotients up to 1195, then unsigned ones. The range is not checked, so a
// number below 1170 also yields I_MUL16S.
int mulDivOp(int rule) {
    if (rule <= 1185) return I_MUL16S;
    if (rule <= 1190) return I_MUL16U;
    if (rule <= 1195) return I_DIV16S;
    return I_DIV16U;
}

// The constant a rule with an I_CNST16 leaf serves.
uint16_t mulDivConstant(int rule) {
    // 0xFFFF is -1 in 16 bits, so multiplying by it negates: 5 * 0xFFFF leaves 0xFFFB. In the
    // default case rules 1193 to 1195 and 1198 to 1200 get 256, the other rules 2.
    switch (rule) {
        case 1171: case 1172: case 1174: case 1175: return 0xFFFF;
        case 1178: case 1179: return 4;
        case 1185: case 1190: return 200;
        default: return rule >= 1193 && rule != 1196 && rule != 1197 ? 256 : 2;
    }
}

// Looks up the operator of a step rule from 1201 to 1260. The tables are indexed by distance from
// the first rule of each block, without a bounds check, so their order must follow the grammar's
// rule numbers.
int stepOp(int rule) {
    static const int kRam[] = {I_PREINC16RAM, I_PREINC16RAM, I_PREINC16RAM, I_PREINC16RAM, I_PSTINC16RAM,
                               I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM,
                               I_PREINC16RAM, I_PREINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM,
                               I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM, I_PSTINC16RAM, I_PREINC16RAM,
                               I_PREINC16RAM, I_PREINC16RAM, I_PREINC16RAM, I_PREINC16RAM};
    if (rule <= 1224) return kRam[rule - 1201];
    if (rule <= 1248) {
        // The decrement rules repeat the layout of the increment rules 24 numbers later, so one
        // table serves both: rule 1234 reads entry 9, I_PSTINC16RAM, and becomes I_PSTDEC16RAM.
        const int inc = kRam[rule - 1225];
        return inc == I_PREINC16RAM ? I_PREDEC16RAM : I_PSTDEC16RAM;
    }
    // The last four entries do not repeat the order of the first eight: rules 1257 to 1260 are
    // pre-increment, pre-decrement, post-decrement and post-increment.
    static const int kRom[] = {I_PREINC16ROM, I_PREINC16ROM, I_PSTINC16ROM, I_PSTINC16ROM, I_PREDEC16ROM, I_PREDEC16ROM,
                               I_PSTDEC16ROM, I_PSTDEC16ROM, I_PREINC16ROM, I_PREDEC16ROM, I_PSTDEC16ROM, I_PSTINC16ROM};
    return kRom[rule - 1249];
}
bool decrements(int op) { return op == I_PREDEC16RAM || op == I_PSTDEC16RAM || op == I_PREDEC16ROM || op == I_PSTDEC16ROM; }
// The post forms hand on the operand's value from before the step; the pre forms hand on the
// stepped value.
bool delivers_old(int op) { return op == I_PSTINC16RAM || op == I_PSTDEC16RAM || op == I_PSTINC16ROM || op == I_PSTDEC16ROM; }

// Builds the tree a rule matches and the leaf attributes that go with it. The tree carries the
// operator and its constant or step, while the leaves say where the operands live; a test passes
// both to run or runOnCore.
class Word16Test : public ArithSimTest {
protected:
    // Both children hold the constant, so a rule finds it whichever side it reads.
    pcodell_t* mulDivNode(int rule, uint16_t c) {
        pcodell_t* l = node(I_CNST16);
        pcodell_t* r = node(I_CNST16);
        l->data.expr.cnst.value.value.int32 = c;
        r->data.expr.cnst.value.value.int32 = c;
        pcodell_t* op = node(mulDivOp(rule), l, r);
        // For rules 1193 to 1195 and 1198 to 1200 the root is the narrowing I_C16TO8 with the
        // quotient below it, so those need one more node.
        return owned(rule >= 1193 && rule != 1196 && rule != 1197 ? node(I_C16TO8, op) : op);
    }
    // The step travels in data.incr of the operator node, not in its child; the child merely fills
    // the operand's position.
    pcodell_t* stepNode(int rule, uint32_t step) {
        pcodell_t* p = owned(node(stepOp(rule), node(I_CNST16)));
        p->data.incr = static_cast<int32_t>(step);
        return p;
    }
    // Gives one standard leaf for each leaf of the rule, in order.
    static std::vector<Leaf> leavesOf(const RuleShape& s, const Leaf& dest, bool firstIsDest) {
        std::vector<Leaf> out;
        for (size_t i = 0; i < s.leaves.size(); ++i) {
            // When both operands live in the same kind of place, the second must ask for a
            // different location, or the two would share one variable.
            const bool second = i == 1 && placeOf(s.leaves[i], false) == placeOf(s.leaves[0], false);
            out.push_back(i == 0 && firstIsDest ? dest : standardLeaf(s.leaves[i], second, dest));
        }
        return out;
    }
};

TEST_F(Word16Test, EveryRuleHasItsCode) {
    std::vector<int> missing;
    // missingActions encodes pass * 10000 + rule, so 21170 means pass 2 of rule 1170. Subtracting
    // 20000 keeps the pass-2 entries of this family.
    for (int m : sel::missingActions<pcodell_t>())
        if (m - 20000 >= 1170 && m - 20000 <= 1260) missing.push_back(m - 20000);
    // The message is evaluated on failure alone, so front() is not reached when the vector is
    // empty.
    EXPECT_TRUE(missing.empty()) << "first missing: " << missing.front();
}

TEST_F(Word16Test, RulesEmitTheirSequences) {
    // Gives the two pointer registers names, so that a Leaf can select them as a destination in
    // the FSR0L and TBLPTRL variants below.
    addSymbol("fsr0l", FSR0Lsym);
    addSymbol("tblptrl", TBLPTRLsym);
    std::vector<GoldenRun> runs;
    for (int rule = 1170; rule <= 1200; ++rule) {
        const RuleShape s = shapeOf(rule);
        const Leaf dest = standardDest(s.lhs);
        auto add = [&](const std::string& variant, uint16_t c, const std::vector<Leaf>& leaves) {
            AttribFrame out = run(2, rule, mulDivNode(rule, c), leaves, frame(dest));
            runs.push_back({rule, variant, code(out.ilist)});
        };
        add("-", mulDivConstant(rule), leavesOf(s, dest, false));
        // When the destination is also an operand, storing a result byte too early would destroy
        // input still to be read, so each overlap has its own golden sequence.
        if (rule == 1170) {
            add("D=L", 0, {dest, loc("p")});
            add("D=R", 0, {loc("c"), dest});
            add("D=L=R", 0, {dest, dest});
        }
        // These two rules take their constant from the second leaf, so the node's own constant is
        // left at 0.
        if (rule == 1173 || rule == 1180) {
            // The constant's forms: 0, 1, 2^n, -2^n, low byte 0, 0x0101, 1 + 256k, other.
            for (uint16_t c : {0x0000, 0x0001, 0x0100, 0x0200, 0xFFFE, 0xFFFF, 0x1200, 0x0101, 0x0301, 0x0003, 0x1234}) {
                std::vector<Leaf> leaves = {dest, byteValue(c)};
                char name[16];
                std::snprintf(name, sizeof name, "c=%04X", c);
                add(name, 0, leaves);
            }
        }
    }
    for (int rule = 1201; rule <= 1260; ++rule) {
        const RuleShape s = shapeOf(rule);
        const Leaf dest = standardDest(s.lhs);
        // 0x101 changes both bytes of the word, while 1 and 2 reach the high byte by carry or
        // borrow alone.
        for (uint32_t step : {1u, 2u, 0x101u}) {
            AttribFrame out = run(2, rule, stepNode(rule, step), leavesOf(s, dest, false), frame(dest));
            runs.push_back({rule, "step=" + std::to_string(step), code(out.ilist)});
        }
        // The pointer that addresses the operand is also the destination here, which needs a
        // different order of accesses than an ordinary variable.
        if (s.lhs == "rv16ram16" && s.leaves[0] == "rv16fsr0") {
            AttribFrame out = run(2, rule, stepNode(rule, 1), {{}}, frame(Leaf{"fsr0l"}));
            runs.push_back({rule, "FSR0L", code(out.ilist)});
        }
        if (s.lhs == "rv16ram16" && s.leaves[0] == "rv16tblptr") {
            AttribFrame out = run(2, rule, stepNode(rule, 1), {{}}, frame(Leaf{"tblptrl"}));
            runs.push_back({rule, "TBLPTRL", code(out.ilist)});
        }
    }
    GoldenFile("word16").check(runs);
}

// Products of two banked words, also into either operand and into both.
TEST_F(Word16Test, ProductOfTwoVariablesMatchesC) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t x : edges16())
        for (uint32_t y : edges16()) pairs.push_back({x, y});
    for (int i = 0; i < 16; ++i) pairs.push_back({random16(), random16()});
    for (int alias = 0; alias < 4; ++alias)  // none, D is L, D is R, D is L and R
        for (auto [x, y] : pairs) {
            resetMachine();
            // One variable cannot hold two values, so with D, L and R all the same the case
            // becomes a square. The loop variables are copies, so pairs keeps its y.
            if (alias == 3) y = x;
            std::vector<Leaf> leaves = {loc("c"), loc("p")};
            sim_->put(kC, 2, x);
            sim_->put(kP, 2, y);
            // The aliased operand moves to b, which is also the destination given to run.
            if (alias == 1 || alias == 3) sim_->put(kB, 2, x), leaves[0] = loc("b");
            if (alias == 2 || alias == 3) sim_->put(kB, 2, y), leaves[1] = loc("b");
            AttribFrame out = run(2, 1170, mulDivNode(1170, 0), leaves, frame(loc("b")));
            Q8xSim::Result r = sim_->run(out.ilist);
            ASSERT_TRUE(r.ok) << r.error;
            // A 16-bit product keeps the low word: 0xFFFF * 0xFFFF is 0xFFFE0001 and leaves
            // 0x0001.
            ASSERT_EQ(sim_->get(kB, 2), (x * y) & 0xFFFF) << std::hex << x << " * " << y << " alias " << alias;
        }
}

// Every other product and quotient rule against C, on values in place, on
// the stack, in W or behind FSR0.
TEST_F(Word16Test, ProductsAndQuotientsByConstantsMatchC) {
    const std::vector<uint16_t> constants = {0x0000, 0x0001, 0x0002, 0x0003, 0x0100, 0x0101, 0x0200, 0x0301,
                                             0x1234, 0x8000, 0xFFFE, 0xFFFF, 0x00FF, 0x1200};
    std::vector<uint32_t> values = edges16();
    for (int i = 0; i < 8; ++i) values.push_back(random16());
    for (int rule = 1171; rule <= 1192; ++rule) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        // A rule with left side prod leaves its result in the product registers, read from A_PRODL
        // below; Dst::Acc just fills the parameter there.
        const Dst d = s.lhs == "prod" ? Dst::Acc : destOf(s.lhs);
        const bool general = s.leaves.size() == 2;  // times an icnst
        // A rule with a second leaf is run with the whole list of constants. The others have the
        // constant in their pattern and are run with the one they serve.
        const std::vector<uint16_t> cs = general ? constants : std::vector<uint16_t>{mulDivConstant(rule)};
        for (uint16_t c : cs)
            for (uint32_t v : values) {
                resetMachine();
                const Put put = placeOf(s.leaves[0], false);
                // An operand in W, or one whose leaf name lacks 16, is a single byte, so the
                // expected value must use the low byte too: 0x1234 counts as 0x34.
                const bool byte = put == Put::WZe || s.leaves[0].find("16") == std::string::npos;
                const uint32_t x = byte ? v & 0xFF : v;
                place(put, x, d, byte && put != Put::WZe ? 1 : 2);
                if (general) place(Put::Icnst, c, d);
                runOnCore(rule, mulDivNode(rule, c), d);
                const bool quotient = mulDivOp(rule) == I_DIV16S || mulDivOp(rule) == I_DIV16U;
                // x is uint32_t, so both quotient operators are computed unsigned here, and the
                // largest product, 0xFFFE0001, still fits before the mask.
                const uint32_t want = (quotient ? x / c : x * c) & 0xFFFF;
                const uint32_t got = s.lhs == "prod" ? sim_->get(Q8xSim::A_PRODL, 2) : sim_->get(destAddress(d), 2);
                ASSERT_EQ(got, want) << std::hex << x << " by " << c;
            }
    }
}

// The low byte of a quotient by 256 is the dividend's high byte, in place.
TEST_F(Word16Test, LowByteOfAQuotientBy256IsTheHighByte) {
    for (int rule : {1193, 1194, 1195, 1198, 1199, 1200}) {
        const RuleShape s = shapeOf(rule);
        const Leaf l = standardLeaf(s.leaves[0], false, {});
        // Words are stored low byte first, so x / 256 of a word at offset n is the byte at n + 1:
        // 0x1234 gives 0x12. The rule reports that location and moves no data.
        AttribFrame out = run(2, rule, mulDivNode(rule, 256), {l});
        EXPECT_EQ(out.sym, sym(l.sym)) << rule;
        EXPECT_EQ(out.offset, l.offset + 1) << rule;
        EXPECT_EQ(code(out.ilist), (Lines{"<k0>"})) << rule;
    }
}

// Increments and decrements wrap at the byte and word edges; the value
// handed on is the new one before, the old one after the operand.
TEST_F(Word16Test, IncrementsAndDecrementsMatchC) {
    const std::vector<uint32_t> values = {0x0000, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFEFF, 0xFF00, 0xFFFF, 0x1234};
    for (int rule = 1201; rule <= 1260; ++rule) {
        const RuleShape s = shapeOf(rule);
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        const int op = stepOp(rule);
        for (uint32_t step : {1u, 2u, 0x100u, 0x101u, 0x1234u})
            for (uint32_t x : values) {
                resetMachine();
                const Dst d = destOf(s.lhs);
                const Put put = placeOf(s.leaves[0], false);
                place(put, x, d);
                // Must name the address that place() used for this kind of operand, since the
                // stepped value is read back from there.
                const uint32_t at = put == Put::Acc ? kA + 2 : put == Put::Bank ? kC : put == Put::Slot ? kFsr2 + 4
                                  : put == Put::Fsr0 ? kFsr0 : kTblptr;
                AttribFrame out = runOnCore(rule, stepNode(rule, step), d);
                // The mask gives the 16-bit wrap: 0xFFFF + 1 becomes 0x0000, and 0x0000 - 1
                // becomes 0xFFFF.
                const uint32_t now = (decrements(op) ? x - step : x + step) & 0xFFFF;
                const uint32_t stored = put == Put::Rom ? sim_->get_rom(at, 2) : sim_->get(at, 2);
                ASSERT_EQ(stored, now) << std::hex << x << " step " << step;
                const uint32_t value = delivers_old(op) ? x : now;
                // These left sides deliver the value to a separate destination, so the result is
                // checked there as well as in the operand.
                if (s.lhs == "rv16ram8" || s.lhs == "rv16ram16" || s.lhs == "rv16stk_i") {
                    ASSERT_EQ(sim_->get(destAddress(d), 2), value) << std::hex << x << " step " << step;
                }
                // Here the result is the operand's own location, so the attributes must name the
                // same symbol and offset.
                if (s.lhs == "v16ram8" || s.lhs == "v16ram16") {
                    EXPECT_EQ(out.sym, sym(leaves_[0].sym));
                    EXPECT_EQ(out.offset, leaves_[0].offset);
                }
                if (put == Put::Rom) {
                    // Reading or writing the two bytes moves TBLPTR from the low byte to the high
                    // one, and the rule leaves it there.
                    EXPECT_EQ(sim_->tblptr(), kTblptr + 1) << "TBLPTR ends one above the value";
                }
            }
    }
}

// A stack result into the operand's own slot copies nothing.
TEST_F(Word16Test, PostIncrementIntoItsOwnSlot) {
    // By stepOp, 1218 and 1242 are post forms, 1223 and 1247 pre forms. In either case the slot
    // must end stepped: 0x12FF becomes 0x1300 or 0x12FE. Copying a post form's old value back
    // would undo the step.
    for (int rule : {1218, 1223, 1242, 1247}) {
        resetMachine();
        sim_->put(kFsr2 + 12, 2, 0x12FF);
        leaves_ = {slot(12)};
        AttribFrame out = runOnCore(rule, stepNode(rule, 1), Dst::Slot);
        const bool dec = rule >= 1242;
        EXPECT_EQ(sim_->get(kFsr2 + 12, 2), dec ? 0x12FEu : 0x1300u) << rule;
        for (const std::string& l : code(out.ilist)) EXPECT_EQ(l.find("movss"), std::string::npos) << rule;
    }
}

// A result that is to become FSR0 or TBLPTR: the pointer keeps addressing
// the value until its last access and holds the result afterwards.
TEST_F(Word16Test, ResultIntoThePointerItself) {
    // With x = 0x00FF, rule 1210 is a post-increment: memory ends as 0x0100 and FSR0 as 0x00FF.
    // Rule 1212 is a pre-increment, and both end as 0x0100.
    for (int rule : {1210, 1212, 1234, 1236, 1250, 1252, 1254, 1256}) {
        const bool rom = rule >= 1250;
        const int op = stepOp(rule);
        for (uint32_t x : {0x00FFu, 0x0100u, 0x0A00u}) {
            resetMachine();
            if (rom)
                sim_->put_rom(kTblptr, 2, x);
            else
                sim_->put(kFsr0, 2, x);
            AttribFrame d{};
            d.sym = rom ? TBLPTRLsym : FSR0Lsym;
            AttribFrame out = run(2, rule, stepNode(rule, 1), {{}}, d);
            Q8xSim::Result r = sim_->run(out.ilist);
            ASSERT_TRUE(r.ok) << r.error;
            const uint32_t now = (decrements(op) ? x - 1 : x + 1) & 0xFFFF;
            const uint32_t value = delivers_old(op) ? x : now;
            EXPECT_EQ(rom ? sim_->get_rom(kTblptr, 2) : sim_->get(kFsr0, 2), now) << rule;
            // TBLPTR is wider than the 16-bit result, so just its low word is compared.
            EXPECT_EQ(rom ? sim_->tblptr() & 0xFFFF : sim_->fsr(0), value) << rule;
        }
    }
}

// Each row pairs a rule with a constant its condition excludes, such as 1193, a division by 256,
// with 255. EXPECT_DEATH runs the statement in a child process, so one abort does not stop the
// remaining rows.
TEST_F(Word16Test, BrokenConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        uint16_t c;
        std::vector<Leaf> leaves;
    };
    const Bad cases[] = {
        {1185, 0x0100, {{}}}, {1190, 0xFF00, {{}}}, {1193, 255, {loc("c")}}, {1199, 512, {loc("a", 2)}},
        {1200, 0, {slot(4)}},
    };
    for (const Bad& c : cases)
        EXPECT_DEATH(run(2, c.rule, mulDivNode(c.rule, c.c), c.leaves, frame(loc("b"))), "Internal compiler error")
            << "rule " << c.rule;
}

}  // namespace
