// The non-extended build's own float rules: golden sequences of each form,
// and every rule run on the core model with the fixed-memory math library
// against the host's float arithmetic. The library model used here also
// spoils FSR0, TBLPTR and TABLAT, which the float routines do not promise to
// keep: a sequence that relies on them across the call shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "float_bits.h"
#include "library_action_fixture.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "compiler/back/tests/q8x_sim.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

// Shared ground for the tests that emit a rule's code and run it on the core model. A case calls
// reset(), writes its operands into the machine's memory, emits code with run(), executes it with
// runOn() and then reads the operands or variables back. Memory is kept from one case to the next
// within a test, so each case must write the operands it relies on.
class TradFloatTest : public ActionTest {
protected:
    // The base set-up runs first, then a new machine is made for each test and the float routines
    // are bound to it.
    void SetUp() override {
        ActionTest::SetUp();
        sim_ = standardMachine();
        bindCarelessFloatRoutines(*sim_, true);
    }

    // The value goes in as a raw 32-bit pattern with no float conversion, so patterns such as
    // 0xFFC00000 keep their bits although the field is a signed integer.
    pcodell_t* constantNode(uint32_t bits) {
        pcodell_t* k = owned(node(I_CNSTF));
        k->data.expr.cnst.value.value.int32 = static_cast<int32_t>(bits);
        return k;
    }
    // Used where the rule's operands come from the leaves handed to run() and not from the node
    // itself.
    pcodell_t* plain() { return owned(node(I_NOP, node(I_NOP), node(I_NOP))); }

    // Operand A read as one 32-bit pattern from its lowest byte, so results are compared bit for
    // bit and 0.0 differs from -0.0.
    uint32_t a() const { return sim_->get(sim_->address_of(AARGB2sym), 4); }
    uint32_t b() const { return sim_->get(sim_->address_of(BARGB2sym), 4); }

    // FSR1 and FSR2 must come back with the values that reset() loads, so reset() has to run
    // first. An ASSERT here returns from this helper only; callers that loop or go on to read
    // results test HasFatalFailure() themselves.
    void runOn(const AttribFrame& out) {
        const Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error << "\n" << ::testing::PrintToString(code(out.ilist));
        ASSERT_EQ(r.exit, nullptr);
        ASSERT_EQ(sim_->fsr(1), kFsr1);
        ASSERT_EQ(sim_->fsr(2), kFsr2);
    }
    // Sets the pointers and the bank register alone, so that no case inherits what an earlier one
    // left in them; data and program memory are not cleared.
    void reset() {
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(7);
    }

    std::unique_ptr<Q8xSim> sim_;
};

const float kValues[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -0.5f, 1e10f, -3.25f, 16777216.0f, 0.375f};

// A null symbol gives a frame that names no destination.
AttribFrame destination(symbol* s) {
    AttribFrame f{};
    f.sym = s;
    return f;
}

// Rule 1557 loads the constant into operand A and rule 1558 into operand B, so the check picks the
// operand by rule. The second case expects 0 where the first left 0x3F800000, so a sequence that
// stores nothing fails.
TEST_F(TradFloatTest, ConstantsStoreTheirPatternByte) {
    // The code of each case is the line of golden/trad_float_constant_worked.txt
    // keyed by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        uint32_t bits;
    };
    const Case cases[] = {
        {1557, "bits=0x3F800000", 0x3F800000},
        {1557, "bits=0", 0},
        {1558, "-", 0xFFC00000},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        const AttribFrame out = run(2, c.rule, constantNode(c.bits), {});
        runs.push_back({c.rule, c.name, code(out.ilist)});
        reset();
        runOn(out);
        EXPECT_EQ(c.rule == 1557 ? a() : b(), c.bits) << c.rule;
    }
    // Checked once after the loop, with all the lines collected for this golden file.
    GoldenFile("trad_float_constant_worked").check(runs);
}

// ---- Golden sequences of every step, operation and compare rule ----

// The set-up of each hand-picked case; its code is the line of
// golden/trad_float_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    // One entry for each operand position; an empty leaf stands where the operand needs no symbol
    // or offset, as for one already in operand A or addressed by FSR0 or TBLPTR.
    std::vector<Leaf> leaves;
    const char* dest;  // the destination handed down: "c", "A" (operand A) or none
};

// Every rule from 1561 to 1607 has at least one row. Rules that hand back the old value may have
// two, one for a variable and one for operand A, since the copy of the old value then competes
// with the new value for the same bytes. The numbers also index sel::_string, so they must follow
// the grammar's numbering.
const Golden kGoldens[] = {
    {1561, "-", {loc("b")}, nullptr},
    {1563, "-", {loc("b")}, nullptr},
    {1570, "-", {loc("b")}, nullptr},
    {1571, "-", {loc("a")}, nullptr},
    {1579, "-", {loc("b")}, nullptr},
    {1580, "-", {loc("a")}, nullptr},
    {1565, "dest=c", {loc("b")}, "c"},
    {1565, "dest=A", {loc("b")}, "A"},
    {1566, "-", {loc("a")}, "c"},
    {1577, "-", {loc("b")}, "A"},
    {1578, "-", {loc("a")}, "c"},
    {1562, "-", {{}}, nullptr},
    {1564, "-", {{}}, nullptr},
    {1576, "-", {{}}, nullptr},
    {1587, "-", {{}}, nullptr},
    {1569, "dest=c", {{}}, "c"},
    {1569, "dest=A", {{}}, "A"},
    {1588, "-", {{}}, "c"},
    {1572, "-", {slot(5)}, nullptr},
    {1573, "-", {slot(5)}, nullptr},
    {1581, "-", {slot(5)}, nullptr},
    {1584, "-", {slot(5)}, nullptr},
    {1567, "dest=c", {slot(5)}, "c"},
    {1567, "dest=A", {slot(5)}, "A"},
    {1568, "-", {slot(5)}, "c"},
    {1582, "-", {slot(5)}, "c"},
    {1583, "-", {slot(5)}, "A"},
    {1574, "-", {{}}, nullptr},
    {1575, "-", {{}}, nullptr},
    {1585, "-", {{}}, nullptr},
    {1586, "dest=c", {{}}, "c"},
    {1586, "dest=A", {{}}, "A"},
    {1589, "-", {{}}, nullptr},
    {1590, "-", {{}}, nullptr},
    {1591, "dest=c", {{}}, "c"},
    {1591, "dest=A", {{}}, "A"},
    {1592, "-", {{}}, "c"},
    {1593, "-", {loc("b"), {}}, nullptr},
    {1594, "-", {loc("b"), {}}, nullptr},
    {1595, "-", {loc("b"), {}}, nullptr},
    {1596, "-", {{}, slot(5)}, nullptr},
    {1597, "-", {loc("b"), {}}, nullptr},
    {1598, "-", {loc("a"), {}}, "c"},
    {1599, "-", {loc("a"), slot(5)}, "c"},
    {1600, "-", {loc("b"), slot(5)}, "c"},
    {1601, "-", {{}, slot(5)}, "c"},
    {1602, "-", {{}, {}}, "c"},
    {1603, "-", {loc("b"), {}}, nullptr},
    {1604, "-", {loc("b"), {}}, nullptr},
    {1605, "-", {loc("b"), {}}, nullptr},
    {1606, "-", {{}}, nullptr},
    {1607, "-", {loc("b")}, nullptr},
};

TEST_F(TradFloatTest, RulesEmitTheirSequences) {
    std::vector<GoldenRun> runs;
    for (const Golden& g : kGoldens) {
        // No name means no destination, "A" means operand A, and other names are looked up as
        // symbols.
        symbol* dest = g.dest == nullptr ? nullptr : std::string(g.dest) == "A" ? AARGB2sym : sym(g.dest);
        // Only the emitted text is compared here; nothing is executed, so no machine state has to
        // be prepared.
        runs.push_back({g.rule, g.name, code(run(2, g.rule, plain(), g.leaves, destination(dest)).ilist)});
    }
    GoldenFile("trad_float_worked").check(runs);
}

// ---- Increments and decrements by 1.0 on the core model ----

// Where the variable of a step rule lies, read from the rule's pattern.
enum class Place { Ram8, Ram16, Fsr0, Slot, Slot0, Rom };

struct StepShape {
    Place place;
    bool dec, post;
    std::string result;  // stmt, aargF, rv32ram16, rv32ram8
};

// The shape is read from the text of the rule, so the checks follow the grammar and need no second
// table. What stands before the first colon is the result.
StepShape stepShapeOf(int rule) {
    const std::string t = sel::_string[rule];
    StepShape s;
    s.result = t.substr(0, t.find(':'));
    s.dec = t.find("DECF") != std::string::npos;
    s.post = t.find("I_PST") != std::string::npos;
    // Order matters: "pstk0" also contains "pstk", so the slot at offset 0 must be tested before
    // the general slot. A rule that matches none of the names counts as Ram16.
    s.place = t.find("tblptr") != std::string::npos  ? Place::Rom
              : t.find("fsr0") != std::string::npos  ? Place::Fsr0
              : t.find("pstk0") != std::string::npos ? Place::Slot0
              : t.find("pstk") != std::string::npos  ? Place::Slot
              : t.find("pram8") != std::string::npos ? Place::Ram8
                                                     : Place::Ram16;
    return s;
}

class TradFloatStep : public TradFloatTest {
protected:
    // Runs the rule on x at its place (slot offset k), with the old value
    // handed to `dest` where the rule gives it; checks the variable, operand A
    // and the destination.
    void check(int rule, float x, int32_t k, symbol* dest) {
        const StepShape s = stepShapeOf(rule);
        reset();
        // The host computes the expected value in float: x = 2.5 gives 3.5 for an increment and
        // 1.5 for a decrement.
        const uint32_t old = floatPattern(x), fresh = floatPattern(s.dec ? x - 1.0f : x + 1.0f);
        Leaf leaf{};
        uint32_t at = 0;
        // Finds both the leaf that the rule is given and the address where the test puts the
        // variable. FSR0 and slot 0 need no leaf because reset() has loaded the pointers; a slot
        // lies k bytes from FSR2, on either side. Rom leaves the address at 0, since it is reached
        // through kTblptr instead.
        switch (s.place) {
            case Place::Ram8:
                leaf = loc("a");
                at = kA;
                break;
            case Place::Ram16:
                leaf = loc("b");
                at = kB;
                break;
            case Place::Fsr0: at = kFsr0; break;
            case Place::Slot:
                leaf = slot(k);
                at = kFsr2 + k;
                break;
            case Place::Slot0: at = kFsr2; break;
            case Place::Rom: break;
        }
        if (s.place == Place::Rom)
            sim_->put_rom(kTblptr, 4, old);
        else
            sim_->put(at, 4, old);
        // A marker in the destination, so that a sequence that never stores the old value cannot
        // pass on leftover bytes.
        sim_->put(kC, 4, 0xDEADBEEF);
        const AttribFrame out = run(2, rule, plain(), {leaf}, destination(dest));
        runOn(out);
        if (HasFatalFailure()) return;
        const uint32_t now = s.place == Place::Rom ? sim_->get_rom(kTblptr, 4) : sim_->get(at, 4);
        ASSERT_EQ(now, fresh) << "variable after x = " << x << " k = " << k;
        if (s.result == "aargF") {
            ASSERT_EQ(a(), fresh) << "operand A after x = " << x;
        }
        // The rfind call with position 0 tests for a leading "rv32", the mark of rules that hand
        // back the old value.
        if (s.result.rfind("rv32", 0) == 0) {
            ASSERT_EQ(dest == AARGB2sym ? a() : sim_->get(kC, 4), old) << "old value after x = " << x;
            // The new value stays in operand A unless the old one went there.
            if (dest != AARGB2sym) {
                ASSERT_EQ(a(), fresh) << "operand A after x = " << x;
            }
        }
        // The library model spoils TBLPTR, so a program-memory rule must bring it back to the
        // start of the variable after the call and its table accesses.
        if (s.place == Place::Rom) {
            ASSERT_EQ(sim_->tblptr(), kTblptr);
        }
    }
};

TEST_F(TradFloatStep, EveryStepRuleChangesTheVariableByOne) {
    int ran = 0;
    for (int rule = 1561; rule <= 1592; ++rule) {
        // Rules marked as paired are passed over; the count after the loop shows whether any were.
        if (sel::_paired[rule] != 0) continue;
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        const StepShape s = stepShapeOf(rule);
        const bool old = s.result.rfind("rv32", 0) == 0;
        // Slot rules run at one offset above FSR2 and one below it, and rules that return the old
        // value run with both destinations. A slot rule that returns the old value thus makes 10 x
        // 2 x 2 = 40 checks.
        for (float x : kValues)
            for (int32_t k : s.place == Place::Slot ? std::vector<int32_t>{5, -7} : std::vector<int32_t>{0})
                for (symbol* dest : old ? std::vector<symbol*>{sym("c"), AARGB2sym} : std::vector<symbol*>{nullptr}) {
                    check(rule, x, k, dest);
                    if (HasFatalFailure()) return;
                }
        ++ran;
    }
    // The range 1561 to 1592 holds 32 rules, so this fails if one of them was skipped.
    EXPECT_EQ(ran, 32);
}

// ---- The four operations ----

class TradFloatBinary : public TradFloatTest {
protected:
    void check(int rule, float x, float y, int32_t k) {
        const std::string t = sel::_string[rule];
        // Takes the text between the first opening and the last closing bracket and splits it at
        // the last comma, so "(aargF,bargF)" gives "aargF" and "bargF".
        const std::vector<std::string> args = [&] {
            const size_t open = t.find('(');
            const std::string inner = t.substr(open + 1, t.rfind(')') - open - 1);
            const size_t comma = inner.rfind(',');
            return std::vector<std::string>{inner.substr(0, comma), inner.substr(comma + 1)};
        }();
        reset();
        std::vector<Leaf> leaves(2);
        // An operand named aargF is expected in operand A already, so the test puts it there and
        // leaves its leaf empty; otherwise the rule itself must load it from the variable.
        if (args[0] == "aargF") {
            sim_->put(sim_->address_of(AARGB2sym), 4, floatPattern(x));
        } else {
            const bool access = args[0].find("pram8") != std::string::npos;
            leaves[0] = loc(access ? "a" : "b");
            sim_->put(access ? kA : kB, 4, floatPattern(x));
        }
        if (args[1] == "bargF") {
            sim_->put(sim_->address_of(BARGB2sym), 4, floatPattern(y));
        } else if (args[1] == "v32stk0") {
            sim_->put(kFsr2, 4, floatPattern(y));
        } else {
            leaves[1] = slot(k);
            sim_->put(kFsr2 + k, 4, floatPattern(y));
        }
        // I_copF stands for the sum here, and a rule with none of the three names is taken as
        // division.
        const float want = t.find("I_SUBF") != std::string::npos   ? x - y
                           : t.find("I_copF") != std::string::npos ? x + y
                           : t.find("I_MULF") != std::string::npos ? x * y
                                                                   : x / y;
        const AttribFrame out = run(2, rule, plain(), leaves, destination(sym("c")));
        runOn(out);
        if (HasFatalFailure()) return;
        // Operand A must hold the result for every rule, also where the rule stores it to c as
        // well.
        ASSERT_EQ(a(), floatPattern(want)) << x << " op " << y;
        if (t.rfind("rv32", 0) == 0) {
            ASSERT_EQ(sim_->get(kC, 4), floatPattern(want)) << x << " op " << y;
        }
    }
};

TEST_F(TradFloatBinary, OperationsGiveTheHostsResult) {
    for (int rule = 1593; rule <= 1602; ++rule) {
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        // The second operand is never zero, so each division is defined. Quotients such as -3.25 /
        // -2.5 are inexact and bring rounding into the comparison.
        for (float x : kValues)
            for (float y : {1.0f, -2.5f, 0.375f, 3e-5f})
                for (int32_t k : {4, -5}) {
                    check(rule, x, y, k);
                    if (HasFatalFailure()) return;
                }
    }
}

// ---- Compares and tests ----

TEST_F(TradFloatTest, ComparesSetZeroExactlyWhenTheRelationHolds) {
    for (int rule = 1603; rule <= 1607; ++rule) {
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        for (float x : kValues)
            for (float y : {0.0f, 1.0f, -1.0f, 2.5f, -0.0f}) {
                reset();
                std::vector<Leaf> leaves;
                // Rule 1606 finds its value in operand A, so y plays no part. Rule 1607 tests a
                // variable, and the y left in operand B must be replaced by zero: with x and y
                // both 2.5, a sequence that kept y would report equality.
                if (rule == 1606) {
                    sim_->put(sim_->address_of(AARGB2sym), 4, floatPattern(x));
                    leaves = {Leaf{}};
                } else {
                    sim_->put(kB, 4, floatPattern(x));
                    sim_->put(sim_->address_of(BARGB2sym), 4, floatPattern(y));
                    leaves = {loc("b"), Leaf{}};
                }
                const AttribFrame out = run(2, rule, plain(), leaves);
                runOn(out);
                if (HasFatalFailure()) return;
                const bool z = sim_->flag(Q8xSim::Z);
                // For the relations, Z set means true, and the comparison is by value: 0.0 equals
                // -0.0 although their patterns differ. The truth tests are the other way round,
                // with Z set when x is zero of either sign.
                switch (rule) {
                    case 1603: ASSERT_EQ(z, x < y) << x << " < " << y; break;
                    case 1604: ASSERT_EQ(z, x > y) << x << " > " << y; break;
                    case 1605: ASSERT_EQ(z, x == y) << x << " == " << y; break;
                    default: ASSERT_EQ(!z, x != 0.0f) << x; break;
                }
            }
    }
}

}  // namespace
