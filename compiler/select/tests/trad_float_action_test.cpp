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

class TradFloatTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        sim_ = standardMachine();
        bindCarelessFloatRoutines(*sim_, true);
    }

    pcodell_t* constantNode(uint32_t bits) {
        pcodell_t* k = owned(node(I_CNSTF));
        k->data.expr.cnst.value.value.int32 = static_cast<int32_t>(bits);
        return k;
    }
    pcodell_t* plain() { return owned(node(I_NOP, node(I_NOP), node(I_NOP))); }

    uint32_t a() const { return sim_->get(sim_->address_of(AARGB2sym), 4); }
    uint32_t b() const { return sim_->get(sim_->address_of(BARGB2sym), 4); }

    void runOn(const AttribFrame& out) {
        const Q8xSim::Result r = sim_->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error << "\n" << ::testing::PrintToString(code(out.ilist));
        ASSERT_EQ(r.exit, nullptr);
        ASSERT_EQ(sim_->fsr(1), kFsr1);
        ASSERT_EQ(sim_->fsr(2), kFsr2);
    }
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

AttribFrame destination(symbol* s) {
    AttribFrame f{};
    f.sym = s;
    return f;
}

TEST_F(TradFloatTest, ConstantsStoreTheirPatternByte) {
    struct Case {
        int rule;
        uint32_t bits;
        Lines expected;
    };
    const Case cases[] = {
        {1557,
         0x3F800000,
         {"clrf __AARGB2, 0", "clrf __AARGB2 + 1, 0", "movlw 128", "movwf __AARGB2 + 2, 0", "movlw 63",
          "movwf __AARGB2 + 3, 0"}},
        {1557, 0, {"clrf __AARGB2, 0", "clrf __AARGB2 + 1, 0", "clrf __AARGB2 + 2, 0", "clrf __AARGB2 + 3, 0"}},
        {1558,
         0xFFC00000,
         {"clrf __BARGB2, 0", "clrf __BARGB2 + 1, 0", "movlw 192", "movwf __BARGB2 + 2, 0", "setf __BARGB2 + 3, 0"}},
    };
    for (const Case& c : cases) {
        const AttribFrame out = run(2, c.rule, constantNode(c.bits), {});
        EXPECT_EQ(code(out.ilist), c.expected) << c.rule;
        reset();
        runOn(out);
        EXPECT_EQ(c.rule == 1557 ? a() : b(), c.bits) << c.rule;
    }
}

// ---- Golden sequences of every step, operation and compare rule ----

// The pieces the sequences are made of, in the listing's words.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string at(const std::string& s, int i) { return i ? s + " + " + std::to_string(i) : s; }
Lines mv(const std::string& src, const std::string& dst) { return {"movff " + src, "word2 " + dst}; }
Lines mv4(const std::string& src, const std::string& dst) {
    Lines l;
    for (int i = 0; i < 4; ++i) l = l + mv(at(src, i), at(dst, i));
    return l;
}
const std::string A = "__AARGB2", B = "__BARGB2";
// Operand B := 1.0.
const Lines kOne = {"clrf __BARGB2, 0", "clrf __BARGB2 + 1, 0", "movlw 128", "movwf __BARGB2 + 2, 0",
                    "movlw 63",         "movwf __BARGB2 + 3, 0"};
Lines call(const std::string& r) { return {"call " + r + ", 0", "word2 " + r}; }
// The call with FSR0 kept on the software stack.
Lines keepingFsr0(const std::string& r) {
    return mv("FSR0L", "POSTINC1") + mv("FSR0L + 1", "POSTINC1") + call(r) + Lines{"movf POSTDEC1, 1, 0"} +
           mv("POSTDEC1", "FSR0L + 1") + mv("INDF1", "FSR0L");
}
// The float at FSR0 into operand A, FSR0 ending on byte 3.
Lines read0() {
    return mv("POSTINC0", A) + mv("POSTINC0", at(A, 1)) + mv("POSTINC0", at(A, 2)) + mv("INDF0", at(A, 3));
}
Lines writeDown0(const std::string& src, const std::string& last) {
    return mv(at(src, 3), "POSTDEC0") + mv(at(src, 2), "POSTDEC0") + mv(at(src, 1), "POSTDEC0") + mv(src, last);
}
// A slot's bytes through PLUSW2: W loaded per byte, or stepped.
Lines slotPerByte(int k, const std::string& dst) {
    Lines l;
    for (int i = 0; i < 4; ++i) l = l + Lines{"movlw " + std::to_string(k + i)} + mv("PLUSW2", at(dst, i));
    return l;
}
Lines stepping(const std::string& w, const std::function<Lines(int)>& byte, bool up) {
    Lines l;
    for (int n = 0; n < 4; ++n) l = l + (n ? Lines{w} : Lines{}) + byte(up ? n : 3 - n);
    return l;
}
const std::string kInc = "incf WREG, 0, 0", kDec = "decf WREG, 0, 0";
Lines slotIn(int k) {
    return Lines{"movlw " + std::to_string(k)} + stepping(
                                                     kInc, [](int i) { return mv("PLUSW2", at(A, i)); }, true);
}
Lines slotOutUp() {
    return stepping(
        kInc, [](int i) { return mv(at(A, i), "PLUSW2"); }, true);
}
Lines slotOutDown() {
    return stepping(
        kDec, [](int i) { return mv(at(A, i), "PLUSW2"); }, false);
}
// The old value out of the slot (W at byte 3) and the new one in.
Lines slotOld(const std::string& dest) {
    if (dest == A)
        return stepping(
                   kDec, [](int i) { return mv("PLUSW2", at(B, i)) + mv(at(A, i), "PLUSW2"); }, false) +
               mv4(B, A);
    return stepping(
               kDec, [&](int i) { return mv("PLUSW2", at(dest, i)); }, false) +
           slotOutUp();
}
// The program-memory forms, TBLPTR kept around the call.
Lines rom(const std::string& r, const std::string& dest) {
    Lines l;
    for (int i = 0; i < 4; ++i) {
        l = l + Lines{i < 3 ? "tblrdpostinc" : "tblrd"} + mv("TABLAT", at(A, i));
        if (!dest.empty()) l = l + mv("TABLAT", at(dest, i));
    }
    if (!dest.empty())
        for (int i = 0; i < 4; ++i) l = l + mv(at(A, i), "POSTINC1");
    l = l + kOne + mv("TBLPTRL", "POSTINC1") + mv("TBLPTRL + 1", "POSTINC1") + mv("TBLPTRL + 2", "POSTINC1") + call(r) +
        Lines{"movf POSTDEC1, 1, 0"} + mv("POSTDEC1", "TBLPTRL + 2") + mv("POSTDEC1", "TBLPTRL + 1") +
        mv("INDF1", "TBLPTRL");
    for (int i = 3; i >= 0; --i) l = l + mv(at(A, i), "TABLAT") + Lines{i ? "tblwtpostdec" : "tblwt"};
    if (!dest.empty())
        for (int i = 3; i >= 0; --i) l = l + Lines{"movf POSTDEC1, 1, 0"} + mv("INDF1", at(dest, i));
    return l;
}
const Lines k0 = {"<k0>"}, k0k1 = {"<k0>", "<k1>"}, k1k0 = {"<k1>", "<k0>"};

struct Golden {
    int rule;
    std::vector<Leaf> leaves;
    const char* dest;  // the destination handed down: "c", "A" (operand A) or none
    Lines expected;
};

Lines ramStep(const std::string& x, const std::string& r) { return k0 + mv4(x, A) + kOne + call(r); }
Lines ramOld(const std::string& x, const std::string& r, const std::string& dest) {
    if (dest == A) return ramStep(x, r) + mv4(x, B) + mv4(A, x) + mv4(B, A);
    return ramStep(x, r) + mv4(x, dest) + mv4(A, x);
}
Lines fsr0Old(const std::string& r, const std::string& dest) {
    const Lines head = k0 + Lines{"movlb high( " + dest + " )"} + read0() + kOne + keepingFsr0(r);
    const std::string fresh = dest == A ? B : A;
    Lines back = mv("POSTDEC0", at(dest, 3)) + mv("POSTDEC0", at(dest, 2)) + mv("POSTDEC0", at(dest, 1)) +
                 mv("INDF0", dest) + mv(fresh, "POSTINC0") + mv(at(fresh, 1), "POSTINC0") +
                 mv(at(fresh, 2), "POSTINC0") + mv(at(fresh, 3), "INDF0");
    return head + (dest == A ? mv4(A, B) : Lines{}) + back;
}
Lines slot0In() {
    return mv("POSTINC2", A) + mv("POSTDEC2", at(A, 1)) + Lines{"movlw 2"} + mv("PLUSW2", at(A, 2)) + Lines{kInc} +
           mv("PLUSW2", at(A, 3));
}
Lines binary(const Lines& kids, const std::string& x, const Lines& right, const std::string& r, const char* dest) {
    return kids + (x.empty() ? Lines{} : mv4(x, A)) + right + call(r) + (dest ? mv4(A, dest) : Lines{});
}
const Lines kStkB = slotPerByte(5, B);
const Lines kWalkB = mv("POSTINC2", B) + mv("POSTINC2", at(B, 1)) + mv("POSTINC2", at(B, 2)) +
                     mv("POSTDEC2", at(B, 3)) + Lines{"movf POSTDEC2, 1, 0", "movf POSTDEC2, 1, 0"};

const Golden kGoldens[] = {
    {1561, {loc("b")}, nullptr, ramStep("b", "FPA32") + mv4(A, "b")},
    {1563, {loc("b")}, nullptr, ramStep("b", "FPS32") + mv4(A, "b")},
    {1570, {loc("b")}, nullptr, ramStep("b", "FPA32") + mv4(A, "b")},
    {1571, {loc("a")}, nullptr, ramStep("a", "FPA32") + mv4(A, "a")},
    {1579, {loc("b")}, nullptr, ramStep("b", "FPS32") + mv4(A, "b")},
    {1580, {loc("a")}, nullptr, ramStep("a", "FPS32") + mv4(A, "a")},
    {1565, {loc("b")}, "c", ramOld("b", "FPA32", "c")},
    {1565, {loc("b")}, "A", ramOld("b", "FPA32", A)},
    {1566, {loc("a")}, "c", ramOld("a", "FPA32", "c")},
    {1577, {loc("b")}, "A", ramOld("b", "FPS32", A)},
    {1578, {loc("a")}, "c", ramOld("a", "FPS32", "c")},
    {1562, {{}}, nullptr, k0 + read0() + kOne + keepingFsr0("FPA32") + writeDown0(A, "POSTDEC0")},
    {1564, {{}}, nullptr, k0 + read0() + kOne + keepingFsr0("FPS32") + writeDown0(A, "POSTDEC0")},
    {1576, {{}}, nullptr, k0 + read0() + kOne + keepingFsr0("FPA32") + writeDown0(A, "INDF0")},
    {1587, {{}}, nullptr, k0 + read0() + kOne + keepingFsr0("FPS32") + writeDown0(A, "INDF0")},
    {1569, {{}}, "c", fsr0Old("FPA32", "c")},
    {1569, {{}}, "A", fsr0Old("FPA32", A)},
    {1588, {{}}, "c", fsr0Old("FPS32", "c")},
    {1572, {slot(5)}, nullptr, k0 + slotPerByte(5, A) + kOne + call("FPA32") + Lines{"movlw 8"} + slotOutDown()},
    {1573, {slot(5)}, nullptr, k0 + slotPerByte(5, A) + kOne + call("FPA32") + Lines{"movlw 8"} + slotOutDown()},
    {1581, {slot(5)}, nullptr, k0 + slotIn(5) + kOne + call("FPS32") + Lines{"movlw 5"} + slotOutUp()},
    {1584, {slot(5)}, nullptr, k0 + slotIn(5) + kOne + call("FPS32") + Lines{"movlw 5"} + slotOutUp()},
    {1567, {slot(5)}, "c", k0 + slotIn(5) + kOne + call("FPA32") + Lines{"movlw 8"} + slotOld("c")},
    {1567, {slot(5)}, "A", k0 + slotIn(5) + kOne + call("FPA32") + Lines{"movlw 8"} + slotOld(A)},
    {1568, {slot(5)}, "c", k0 + slotIn(5) + kOne + call("FPA32") + Lines{"movlw 8"} + slotOld("c")},
    {1582, {slot(5)}, "c", k0 + slotIn(5) + kOne + call("FPS32") + Lines{"movlw 8"} + slotOld("c")},
    {1583, {slot(5)}, "A", k0 + slotIn(5) + kOne + call("FPS32") + Lines{"movlw 8"} + slotOld(A)},
    {1574,
     {{}},
     nullptr,
     k0 + mv("FSR2L", "FSR0L") + mv("FSR2L + 1", "FSR0L + 1") + read0() + kOne + keepingFsr0("FPA32") +
         writeDown0(A, "INDF0")},
    {1575,
     {{}},
     nullptr,
     k0 + mv("FSR2L", "FSR0L") + mv("FSR2L + 1", "FSR0L + 1") + read0() + kOne + keepingFsr0("FPA32") +
         writeDown0(A, "INDF0")},
    {1585,
     {{}},
     nullptr,
     k0 + slot0In() + kOne + call("FPS32") + mv(A, "POSTINC2") + mv(at(A, 1), "POSTDEC2") + Lines{"movlw 2"} +
         mv(at(A, 2), "PLUSW2") + Lines{kInc} + mv(at(A, 3), "PLUSW2")},
    {1586, {{}}, "c", k0 + slot0In() + kOne + call("FPS32") + Lines{"movlw 3"} + slotOld("c")},
    {1586, {{}}, "A", k0 + slot0In() + kOne + call("FPS32") + Lines{"movlw 3"} + slotOld(A)},
    {1589, {{}}, nullptr, k0 + rom("FPA32", "")},
    {1590, {{}}, nullptr, k0 + rom("FPS32", "")},
    {1591, {{}}, "c", k0 + rom("FPA32", "c")},
    {1591, {{}}, "A", k0 + rom("FPA32", A)},
    {1592, {{}}, "c", k0 + rom("FPS32", "c")},
    {1593, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "FPS32", nullptr)},
    {1594, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "FPA32", nullptr)},
    {1595, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "FPM32", nullptr)},
    {1596, {{}, slot(5)}, nullptr, binary(k1k0, "", kStkB, "FPM32", nullptr)},
    {1597, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "FPD32", nullptr)},
    {1598, {loc("a"), {}}, "c", binary(k0k1, "a", {}, "FPD32", "c")},
    {1599, {loc("a"), slot(5)}, "c", binary(k0k1, "a", kStkB, "FPD32", "c")},
    {1600, {loc("b"), slot(5)}, "c", binary(k0k1, "b", kStkB, "FPD32", "c")},
    {1601, {{}, slot(5)}, "c", binary(k1k0, "", kStkB, "FPD32", "c")},
    {1602, {{}, {}}, "c", binary(k1k0, "", kWalkB, "FPD32", "c")},
    {1603, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "TALTB32", nullptr) + Lines{"xorlw 1"}},
    {1604, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "TAGTB32", nullptr) + Lines{"xorlw 1"}},
    {1605, {loc("b"), {}}, nullptr, binary(k0k1, "b", {}, "TAEQB32", nullptr) + Lines{"xorlw 1"}},
    {1606,
     {{}},
     nullptr,
     k0 + Lines{"clrf __BARGB2, 0", "clrf __BARGB2 + 1, 0", "clrf __BARGB2 + 2, 0", "clrf __BARGB2 + 3, 0"} +
         call("TAEQB32") + Lines{"xorlw 1"}},
    {1607,
     {loc("b")},
     nullptr,
     k0 + Lines{"clrf __BARGB2, 0", "clrf __BARGB2 + 1, 0", "clrf __BARGB2 + 2, 0", "clrf __BARGB2 + 3, 0"} +
         mv4("b", A) + call("TAEQB32") + Lines{"xorlw 1"}},
};

TEST_F(TradFloatTest, RulesEmitTheirSequences) {
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE("rule " + std::to_string(g.rule) + " " + sel::_string[g.rule]);
        symbol* dest = g.dest == nullptr ? nullptr : std::string(g.dest) == "A" ? AARGB2sym : sym(g.dest);
        EXPECT_EQ(code(run(2, g.rule, plain(), g.leaves, destination(dest)).ilist), g.expected);
    }
}

// ---- Increments and decrements by 1.0 on the core model ----

// Where the variable of a step rule lies, read from the rule's pattern.
enum class Place { Ram8, Ram16, Fsr0, Slot, Slot0, Rom };

struct StepShape {
    Place place;
    bool dec, post;
    std::string result;  // stmt, aargF, rv32ram16, rv32ram8
};

StepShape stepShapeOf(int rule) {
    const std::string t = sel::_string[rule];
    StepShape s;
    s.result = t.substr(0, t.find(':'));
    s.dec = t.find("DECF") != std::string::npos;
    s.post = t.find("I_PST") != std::string::npos;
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
        const uint32_t old = floatPattern(x), fresh = floatPattern(s.dec ? x - 1.0f : x + 1.0f);
        Leaf leaf{};
        uint32_t at = 0;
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
        sim_->put(kC, 4, 0xDEADBEEF);
        const AttribFrame out = run(2, rule, plain(), {leaf}, destination(dest));
        runOn(out);
        if (HasFatalFailure()) return;
        const uint32_t now = s.place == Place::Rom ? sim_->get_rom(kTblptr, 4) : sim_->get(at, 4);
        ASSERT_EQ(now, fresh) << "variable after x = " << x << " k = " << k;
        if (s.result == "aargF") {
            ASSERT_EQ(a(), fresh) << "operand A after x = " << x;
        }
        if (s.result.rfind("rv32", 0) == 0) {
            ASSERT_EQ(dest == AARGB2sym ? a() : sim_->get(kC, 4), old) << "old value after x = " << x;
            // The new value stays in operand A unless the old one went there.
            if (dest != AARGB2sym) {
                ASSERT_EQ(a(), fresh) << "operand A after x = " << x;
            }
        }
        if (s.place == Place::Rom) {
            ASSERT_EQ(sim_->tblptr(), kTblptr);
        }
    }
};

TEST_F(TradFloatStep, EveryStepRuleChangesTheVariableByOne) {
    int ran = 0;
    for (int rule = 1561; rule <= 1592; ++rule) {
        if (sel::_paired[rule] != 0) continue;
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
        const StepShape s = stepShapeOf(rule);
        const bool old = s.result.rfind("rv32", 0) == 0;
        for (float x : kValues)
            for (int32_t k : s.place == Place::Slot ? std::vector<int32_t>{5, -7} : std::vector<int32_t>{0})
                for (symbol* dest : old ? std::vector<symbol*>{sym("c"), AARGB2sym} : std::vector<symbol*>{nullptr}) {
                    check(rule, x, k, dest);
                    if (HasFatalFailure()) return;
                }
        ++ran;
    }
    EXPECT_EQ(ran, 32);
}

// ---- The four operations ----

class TradFloatBinary : public TradFloatTest {
protected:
    void check(int rule, float x, float y, int32_t k) {
        const std::string t = sel::_string[rule];
        const std::vector<std::string> args = [&] {
            const size_t open = t.find('(');
            const std::string inner = t.substr(open + 1, t.rfind(')') - open - 1);
            const size_t comma = inner.rfind(',');
            return std::vector<std::string>{inner.substr(0, comma), inner.substr(comma + 1)};
        }();
        reset();
        std::vector<Leaf> leaves(2);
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
        const float want = t.find("I_SUBF") != std::string::npos   ? x - y
                           : t.find("I_copF") != std::string::npos ? x + y
                           : t.find("I_MULF") != std::string::npos ? x * y
                                                                   : x / y;
        const AttribFrame out = run(2, rule, plain(), leaves, destination(sym("c")));
        runOn(out);
        if (HasFatalFailure()) return;
        ASSERT_EQ(a(), floatPattern(want)) << x << " op " << y;
        if (t.rfind("rv32", 0) == 0) {
            ASSERT_EQ(sim_->get(kC, 4), floatPattern(want)) << x << " op " << y;
        }
    }
};

TEST_F(TradFloatBinary, OperationsGiveTheHostsResult) {
    for (int rule = 1593; rule <= 1602; ++rule) {
        SCOPED_TRACE(std::to_string(rule) + " " + sel::_string[rule]);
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
