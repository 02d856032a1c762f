// Byte compound division and modulus of the non-extended build (x /= y
// unsigned, x %= y signed and unsigned): the exact code of every own rule
// over hand-set leaves (leaf code shown as <k0>, <k1>), and the same actions
// run on the core model with the math library's fixed-byte routines bound
// natively, against C's results for every place of the object (RAM in and
// out of the access bank, stack slots at offset 0 and at positive and
// negative offsets, FSR0, TBLPTR, bit-fields) and of the divisor.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "library_action_fixture.h"
#include "actions/action_support.h"
#include "grammar_tables.h"

namespace {

using sel::act::Code;

constexpr int kFirst = 2468, kLast = 2587;

Lines mv(const std::string& from, const std::string& to) { return {"movff " + from, "word2 " + to}; }

// The pieces of the code the operand-list checks expect.
const Lines callU = {"call FXD0808U, 0", "word2 FXD0808U"};
const Lines callS = {"call FXD0808S, 0", "word2 FXD0808S"};
const Lines negate = {"negf __REMB0, 0"};
Lines movlw(int v) { return {"movlw " + std::to_string(v & 0xFF)}; }
Lines test(const std::string& where, int access = 0) {
    return {"OC_BTFBC " + where + ", " + std::to_string(access) + ", 7 --> 2"};
}
// The dividend through FSR0 into operand A and the result back.
const Lines fromFsr0 = mv("INDF0", "__AARGB0");
Lines toFsr0(const std::string& r) { return mv(r, "INDF0"); }
// The divisor into operand B.
Lines byRam(const std::string& y) { return mv(y, "__BARGB0"); }
Lines byStk(int k) { return concatLines({movlw(k), mv("PLUSW2", "__BARGB0")}); }

const std::string A = "__AARGB0", R = "__REMB0";

// The set-up of each hand-picked case; its code is the line of the test's
// golden/trad_compound8div_*_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint8_t constant;
};

Leaf none() { return Leaf{}; }

// The bytes at the ends of the signed and unsigned ranges, the powers of
// two, and a fixed random sample of others.
std::vector<uint8_t> sampleBytes() {
    std::vector<uint8_t> v = {0x00, 0x01, 0x02, 0x03, 0x07, 0x10, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0xC0, 0xFD, 0xFE, 0xFF};
    std::mt19937 gen(2468);
    for (int i = 0; i < 9; ++i) v.push_back(static_cast<uint8_t>(gen()));
    return v;
}

class TradCompound8Div : public LibraryActionTest {
protected:
    pcodell_t* opNode(int op, uint8_t c = 0) {
        pcodell_t* l = node(I_CNST8);
        pcodell_t* r = node(I_CNST8);
        l->data.expr.cnst.value.value.int32 = c;
        r->data.expr.cnst.value.value.int32 = c;
        return owned(node(op, l, r));
    }

    // The operator of a rule, read from its text.
    static int opOf(int rule) {
        const std::string text = sel::_string[rule];
        if (text.find("I_DIV8AU") != std::string::npos) return I_DIV8AU;
        if (text.find("I_MOD8AS") != std::string::npos) return I_MOD8AS;
        return I_MOD8AU;
    }

    void expectGoldens(const std::vector<Golden>& cases, const std::string& file) {
        std::vector<GoldenRun> runs;
        for (const Golden& g : cases) {
            SCOPED_TRACE("rule " + std::to_string(g.rule));
            AttribFrame out = run(2, g.rule, opNode(opOf(g.rule), g.constant), g.leaves);
            runs.push_back({g.rule, g.name, code(out.ilist)});
        }
        GoldenFile(file).check(runs);
    }

    // Runs the pass-2 action of `rule` over leaf frames that carry their
    // own code; returns the own frame (which starts with words that no rule
    // should keep).
    AttribFrame actOn(int rule, pcodell_t* p, const std::vector<AttribFrame>& leaves) {
        AttribFrame start{};
        start.sym = sym("p");
        start.offset = 99;
        start.icnst = 99;
        return runKept(2, rule, p, leaves, start);
    }

    uint8_t libByte(Q8xSim& sim, symbol* s) { return sim.mem[sim.address_of(s)]; }
};

TEST_F(TradCompound8Div, EveryOwnRuleOfTheSectionHasItsAction) {
    EXPECT_EQ(expectOwnRulesBound(kFirst, kLast).own, 104);
}

// ---- Exact code ----

TEST_F(TradCompound8Div, UnsignedDivisionThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {2468, "-", {loc("a"), none()}, 0},
        {2469, "-", {loc("b", 1), none()}, 0},
        {2470, "-", {slot(0), none()}, 0},
        {2471, "slot(5)", {slot(5), none()}, 0},
        // The general slot at offset 0 still loads its offset.
        {2471, "slot(0)", {slot(0), none()}, 0},
        {2472, "-", {none(), loc("c")}, 0},
        {2473, "-", {none(), slot(0)}, 0},
        {2474, "-", {none(), slot(-3)}, 0},
        {2477, "-", {none(), loc("c")}, 0},
        {2478, "-", {none(), slot(0)}, 0},
        {2479, "-", {none(), slot(5)}, 0},
        {2480, "-", {loc("a"), none()}, 0},
        {2481, "-", {loc("b"), none()}, 0},
        {2482, "-", {slot(0), none()}, 0},
        {2483, "-", {slot(-3), none()}, 0},
        {2484, "-", {none(), loc("b")}, 0},
        {2485, "-", {none(), slot(0)}, 0},
        {2486, "-", {none(), slot(5)}, 0},
        {2487, "-", {none(), loc("c")}, 0},
        {2488, "-", {none(), slot(0)}, 0},
        {2489, "-", {none(), slot(5)}, 0},
    };
    expectGoldens(cases, "trad_compound8div_udiv_worked");
}

TEST_F(TradCompound8Div, UnsignedModulusThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {2554, "-", {loc("a"), none()}, 0},
        {2555, "-", {loc("b"), none()}, 0},
        {2556, "-", {slot(0), none()}, 0},
        {2557, "-", {slot(5), none()}, 0},
        {2558, "-", {none(), loc("c")}, 0},
        {2559, "-", {none(), slot(0)}, 0},
        {2560, "-", {none(), slot(5)}, 0},
        {2563, "-", {none(), loc("c")}, 0},
        {2564, "-", {none(), slot(0)}, 0},
        {2565, "-", {none(), slot(-3)}, 0},
        {2566, "-", {loc("a"), none()}, 0},
        {2567, "-", {loc("b"), none()}, 0},
        {2568, "-", {slot(0), none()}, 0},
        {2569, "-", {slot(5), none()}, 0},
        {2570, "-", {none(), loc("c")}, 0},
        {2571, "-", {none(), slot(0)}, 0},
        {2572, "-", {none(), slot(5)}, 0},
        {2573, "-", {none(), loc("c")}, 0},
        {2574, "-", {none(), slot(0)}, 0},
        {2575, "-", {none(), slot(5)}, 0},
    };
    expectGoldens(cases, "trad_compound8div_umod_worked");
}

// The remainder is negated after the call when the divisor is negative;
// its sign bit is tested where the divisor still is: TABLAT for a divisor
// computed into operand B (copied before the call), the variable itself
// (bank-selected when banked), or the stack slot (its offset loaded again,
// the call having changed W).
TEST_F(TradCompound8Div, SignedModulusThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {2496, "-", {loc("a"), none()}, 0},
        {2497, "-", {loc("b"), none()}, 0},
        {2498, "-", {slot(0), none()}, 0},
        {2499, "-", {slot(5), none()}, 0},
        {2500, "-", {none(), loc("a")}, 0},
        {2501, "-", {none(), loc("c", 2)}, 0},
        {2502, "-", {none(), slot(0)}, 0},
        // Offset 3 is loaded twice: before the copy and again before the test.
        {2503, "-", {none(), slot(3)}, 0},
        {2508, "-", {none(), loc("a")}, 0},
        {2509, "-", {none(), loc("c")}, 0},
        {2510, "-", {none(), slot(0)}, 0},
        {2511, "-", {none(), slot(-3)}, 0},
        {2512, "-", {loc("a"), none()}, 0},
        {2513, "-", {loc("b"), none()}, 0},
        {2514, "-", {slot(0), none()}, 0},
        {2515, "-", {slot(5), none()}, 0},
        {2516, "-", {none(), loc("a")}, 0},
        {2517, "-", {none(), loc("c")}, 0},
        {2518, "-", {none(), slot(0)}, 0},
        {2519, "-", {none(), slot(5)}, 0},
        {2520, "-", {none(), loc("a")}, 0},
        {2521, "-", {none(), loc("c")}, 0},
        {2522, "-", {none(), slot(0)}, 0},
        {2523, "-", {none(), slot(5)}, 0},
    };
    expectGoldens(cases, "trad_compound8div_smod_worked");
}

// A constant divisor's sign is known: the rule for a negative one negates
// right after the call, the other not at all; 0 reaches the library.
TEST_F(TradCompound8Div, SignedModulusByAConstantThroughTheLibrary) {
    const std::vector<Golden> cases = {
        {2524, "by=3", {loc("a")}, 3},
        {2524, "by=0", {loc("a")}, 0},
        {2525, "-", {loc("a")}, 0xFD},
        {2526, "-", {loc("b")}, 3},
        {2527, "-", {loc("b")}, 0x80},
        {2528, "-", {slot(0)}, 3},
        {2529, "-", {slot(0)}, 0xFD},
        {2530, "-", {slot(5)}, 3},
        {2531, "-", {slot(5)}, 0xFF},
        {2532, "-", {none()}, 3},
        {2533, "-", {none()}, 0xFD},
        {2534, "-", {none()}, 3},
        {2535, "-", {none()}, 0xFD},
        {2536, "-", {loc("a")}, 3},
        {2537, "-", {loc("a")}, 0xFD},
        {2538, "-", {loc("b")}, 3},
        {2539, "-", {loc("b")}, 0xFD},
        {2540, "-", {slot(0)}, 3},
        {2541, "-", {slot(0)}, 0xFD},
        {2542, "-", {slot(-3)}, 3},
        {2543, "-", {slot(5)}, 0xFD},
        {2544, "-", {none()}, 3},
        {2545, "-", {none()}, 0xFD},
        {2546, "-", {none()}, 3},
        {2547, "-", {none()}, 0xFD},
    };
    expectGoldens(cases, "trad_compound8div_smod_constant_worked");
}

// Bit-field objects over a hand-set field (offset, width, signedness).
struct FieldGolden {
    int rule;
    const char* name;  // "-" where the rule has one case
    int32_t offset, width;
    bool isSigned;
    const char* divisor;
};

TEST_F(TradCompound8Div, BitFieldObjects) {
    const std::vector<FieldGolden> cases = {
        // The worked example: offset 2, width 3, signed.
        {2475, "-", 2, 3, true, "c"},
        // Program memory: read first, written right after the merge.
        {2476, "-", 1, 4, false, "c"},
        // A whole byte: no rotation, the merge keeps nothing, the sign
        // extension ORs 0.
        {2504, "-", 0, 8, true, "a"},
        {2505, "-", 3, 5, true, "c"},
        {2506, "-", 7, 1, false, "a"},
        {2507, "-", 0, 4, true, "c"},
        {2561, "-", 4, 4, false, "c"},
        {2562, "-", 2, 2, false, "c"},
    };
    std::vector<GoldenRun> runs;
    for (const FieldGolden& g : cases) {
        SCOPED_TRACE("rule " + std::to_string(g.rule));
        AttribFrame f{};
        f.bit_offset = g.offset;
        f.bit_size = g.width;
        f.bit_signed = g.isSigned ? 1 : 0;
        f.ilist = objLabel(var("K0_field"), 1, "t.c");
        AttribFrame d{};
        d.sym = sym(g.divisor);
        d.ilist = objLabel(var("K1_divisor"), 1, "t.c");
        AttribFrame out = actOn(g.rule, opNode(opOf(g.rule)), {f, d});
        runs.push_back({g.rule, g.name, code(out.ilist)});
    }
    GoldenFile("trad_compound8div_field_worked").check(runs);
}

TEST_F(TradCompound8Div, ConstantDivisorsOfAStackSlotWithoutACall) {
    const std::vector<Golden> cases = {
        // By 1 the slot at offset 0 is left alone; a general slot still goes
        // through the free byte and back.
        {2492, "by=1", {slot(0)}, 1},
        {2492, "by=16", {slot(0)}, 16},
        {2492, "by=2", {slot(0)}, 2},
        {2493, "slot(5),by=1", {slot(5)}, 1},
        {2493, "slot(-3),by=128", {slot(-3)}, 128},
        {2550, "by=1", {slot(0)}, 1},
        {2550, "by=0xFF", {slot(0)}, 0xFF},
        {2551, "-", {slot(5)}, 0xFF},
        {2578, "-", {slot(0)}, 1},
        {2579, "-", {slot(5)}, 1},
        {2584, "-", {slot(0)}, 8},
        {2585, "-", {slot(2)}, 128},
    };
    expectGoldens(cases, "trad_compound8div_constant_worked");
}

// Empty kid lists: the own list starts with the rule's first instruction,
// or with the one kid list there is.
TEST_F(TradCompound8Div, EmptyKidLists) {
    AttribFrame object{};
    AttribFrame divisor{};
    divisor.offset = 3;
    AttribFrame out = actOn(2503, opNode(I_MOD8AS), {object, divisor});
    EXPECT_EQ(code(out.ilist), concatLines({fromFsr0, byStk(3), callS, movlw(3), test("PLUSW2+0"), negate, toFsr0(R)}));
    divisor.sym = sym("c");
    divisor.offset = 0;
    divisor.ilist = objLabel(var("K1_only"), 1, "t.c");
    out = actOn(2472, opNode(I_DIV8AU), {object, divisor});
    EXPECT_EQ(code(out.ilist), concatLines({{"<k1>"}, fromFsr0, byRam("c"), callU, toFsr0(A)}));
}

// What the own frame names afterwards: the object for the RAM and slot
// classes, the constant 0 for a modulus by 1 or -1, nothing otherwise.
TEST_F(TradCompound8Div, TheOwnFrameNamesWhereTheValueIs) {
    for (int n = kFirst; n <= kLast; ++n) {
        if (sel::_paired[n] != 0) continue;
        const std::string text = sel::_string[n];
        const std::string lhs = text.substr(0, text.find(':'));
        SCOPED_TRACE(text);
        const bool constant = text.find("I_CNST8") != std::string::npos;
        const bool field = text.find("rvbitf") != std::string::npos;
        const bool stackObject = text.find("pstk") != std::string::npos;
        const bool atZero = text.find("pstk0") != std::string::npos;
        const uint8_t c = lhs == "icnst" ? 1 : n >= 2524 && n <= 2547 ? static_cast<uint8_t>(n % 2 ? 0xFD : 3) : 4;
        std::vector<AttribFrame> leaves(constant ? 1 : 2);
        AttribFrame& object = leaves[0];
        if (stackObject) {
            object.offset = atZero ? 0 : 6;
        } else if (!field && text.find("pram") != std::string::npos) {
            object.sym = sym("b");
            object.offset = 2;
        }
        if (field) object.bit_size = 3;
        if (!constant) leaves[1].sym = sym("c");
        AttribFrame out = actOn(n, opNode(opOf(n), c), leaves);
        if (lhs == "v8ram8" || lhs == "v8ram16") {
            EXPECT_EQ(out.sym, sym("b"));
            EXPECT_EQ(out.offset, 2);
        } else if (lhs == "v8stk0" || lhs == "v8stk") {
            EXPECT_EQ(out.sym, sym("p"));
            EXPECT_EQ(out.offset, atZero ? 0 : 6);
        } else {
            EXPECT_EQ(out.sym, sym("p"));
            EXPECT_EQ(out.offset, 99);
        }
        EXPECT_EQ(out.icnst, lhs == "icnst" ? 0 : 99);
    }
}

// ---- On the core model ----

// How a rule's operands look, read from its text.
struct C8DivShape {
    int op;
    std::string lhs;
    std::string object;   // "pram8", "pram16", "pstk0", "pstk", "rv8fsr0", "rv8tblptr", "rvbitffsr0", "rvbitftblptr"
    std::string divisor;  // "barg8", "v8ram8", "v8ram16", "v8stk0", "v8stk", "I_CNST8"
};

C8DivShape shapeOf(int rule, int op) {
    const std::string text = sel::_string[rule];
    C8DivShape s{op, text.substr(0, text.find(':')), "", ""};
    const size_t open = text.find('(');
    const size_t comma = text.rfind(',');
    std::string object = text.substr(open + 1, comma - open - 1);
    if (object.find('(') != std::string::npos) {
        object = object.substr(object.find('(') + 1);
        object.pop_back();
    }
    s.object = object;
    s.divisor = text.substr(comma + 1, text.size() - comma - 2);
    return s;
}

uint8_t cResult(int op, uint8_t x, uint8_t y) {
    if (op == I_DIV8AU) return static_cast<uint8_t>(x / y);
    if (op == I_MOD8AU) return static_cast<uint8_t>(x % y);
    return static_cast<uint8_t>(static_cast<int8_t>(x) % static_cast<int8_t>(y));
}

// Every library rule on every value pair: the object ends with C's result,
// the place the rule's class names holds it too, the divisor is left alone,
// FSR0 and TBLPTR end at an object they reach. The leaves' code is made so that a kid
// list in the wrong order, or an operand loaded before another kid's code
// ran, shows: the divisor's code spoils the library bytes, TABLAT, FSR0
// and TBLPTR, and the object's code points FSR0 and TBLPTR at the object.
TEST_F(TradCompound8Div, LibraryDivisionAndModulusGiveCsResults) {
    const std::vector<uint8_t> values = sampleBytes();
    int checked = 0;
    for (int n = kFirst; n <= kLast; ++n) {
        if (sel::_paired[n] != 0) continue;
        const C8DivShape s = shapeOf(n, opOf(n));
        if (s.object.rfind("rvbitf", 0) == 0) continue;
        if (s.divisor == "I_CNST8" && s.op != I_MOD8AS) continue;  // no call: below
        if (s.lhs == "icnst") continue;
        ++checked;
        const bool constant = s.divisor == "I_CNST8";
        const bool general = s.object == "pstk" || s.divisor == "v8stk";
        for (int32_t k : general ? std::vector<int32_t>{0, 5, -3} : std::vector<int32_t>{0}) {
            // The leaves, made afresh for every action (an action appends to
            // its kids' lists).
            uint32_t objectAt = 0, divisorAt = 0;
            auto objectLeaf = [&] {
                Code objCode(7, "t.c");
                objCode << i18_SETF(AARGB0sym, 0, 0) << i18_SETF(BARGB0sym, 0, 0) << i18_SETF(TABLATsym, 0, 0);
                objCode << i18_MOVLW(kFsr0 & 0xFF) << i18_MOVWF(FSR0Lsym, 0, 0) << i18_MOVLW(kFsr0 >> 8)
                        << i18_MOVWF(FSR0Lsym, 1, 0);
                objCode << i18_MOVLW(kTblptr & 0xFF) << i18_MOVWF(TBLPTRLsym, 0, 0) << i18_MOVLW(kTblptr >> 8)
                        << i18_MOVWF(TBLPTRLsym, 1, 0);
                AttribFrame object{};
                object.ilist = objCode.head();
                if (s.object == "pram8") object.sym = sym("a"), object.offset = 1, objectAt = kA + 1;
                if (s.object == "pram16") object.sym = sym("b"), object.offset = 2, objectAt = kB + 2;
                if (s.object == "pstk0") objectAt = kFsr2;
                if (s.object == "pstk") object.offset = k, objectAt = kFsr2 + k;
                if (s.object == "rv8fsr0") objectAt = kFsr0;
                return object;
            };
            auto divisorLeaf = [&] {
                Code divCode(7, "t.c");
                divCode << i18_SETF(AARGB0sym, 0, 0) << i18_SETF(TABLATsym, 0, 0) << i18_SETF(FSR0Lsym, 0, 0)
                        << i18_SETF(TBLPTRLsym, 0, 0);
                AttribFrame divisor{};
                if (s.divisor == "barg8") {
                    divCode << o18MovFFX(1, sym("p"), 1, BARGB0sym, 0, 7, "t.c");
                    divisorAt = kP + 1;
                } else {
                    divCode << i18_SETF(BARGB0sym, 0, 0);
                }
                if (s.divisor == "v8ram8") divisor.sym = sym("a"), divisorAt = kA;
                if (s.divisor == "v8ram16") divisor.sym = sym("c"), divisor.offset = 3, divisorAt = kC + 3;
                if (s.divisor == "v8stk0") divisorAt = kFsr2;
                if (s.divisor == "v8stk") divisor.offset = k, divisorAt = kFsr2 + k;
                divisor.ilist = divCode.head();
                return divisor;
            };

            for (uint8_t constantValue : constant ? values : std::vector<uint8_t>{0}) {
                // The two constant rules of a pair split the constants by sign.
                if (constant && (constantValue == 0 || (constantValue >> 7) != (n % 2))) continue;
                std::vector<AttribFrame> leaves = {objectLeaf()};
                if (!constant) leaves.push_back(divisorLeaf());
                AttribFrame out = actOn(n, opNode(s.op, constantValue), leaves);
                auto sim = machine();
                for (uint8_t x : values) {
                    for (uint8_t y : constant ? std::vector<uint8_t>{constantValue} : values) {
                        if (y == 0) continue;
                        SCOPED_TRACE("rule " + std::to_string(n) + " k " + std::to_string(k) + " x " +
                                     std::to_string(x) + " y " + std::to_string(y));
                        if (s.object == "rv8tblptr")
                            sim->rom[kTblptr] = x;
                        else
                            sim->mem[objectAt] = x;
                        if (!constant) sim->mem[divisorAt] = y;
                        if (!runChecked(*sim, out.ilist)) return;
                        const uint8_t want = cResult(s.op, x, y);
                        if (s.object == "rv8tblptr")
                            EXPECT_EQ(sim->rom[kTblptr], want);
                        else
                            EXPECT_EQ(sim->mem[objectAt], want);
                        if (!constant) {
                            EXPECT_EQ(sim->mem[divisorAt], y);
                        }
                        if (s.object == "rv8fsr0") {
                            EXPECT_EQ(sim->fsr(0), kFsr0);
                        }
                        if (s.object == "rv8tblptr") {
                            EXPECT_EQ(sim->tblptr(), kTblptr);
                        }
                        if (s.lhs == "aarg8") {
                            EXPECT_EQ(libByte(*sim, AARGB0sym), want);
                        }
                        if (s.lhs == "rem8") {
                            EXPECT_EQ(libByte(*sim, REMB0sym), want);
                        }
                        if (s.lhs == "tablat") {
                            EXPECT_EQ(sim->mem[Q8xSim::A_TABLAT], want);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 88);
}

// Bit-field objects: every offset and width, signed and unsigned fields,
// in data memory through FSR0 and in program memory through TBLPTR. The
// field takes C's result cut to its width, the other bits of its byte stay,
// and W holds the new field value (sign-extended when signed).
TEST_F(TradCompound8Div, BitFieldObjectsGiveCsResults) {
    const std::vector<uint8_t> divisors = {0x01, 0x02, 0x03, 0x05, 0x7F, 0x80, 0xFD, 0xFF};
    std::mt19937 gen(2475);
    int checked = 0;
    for (int n = kFirst; n <= kLast; ++n) {
        if (sel::_paired[n] != 0) continue;
        const C8DivShape s = shapeOf(n, opOf(n));
        if (s.object.rfind("rvbitf", 0) != 0) continue;
        ++checked;
        const bool rom = s.object == "rvbitftblptr";
        for (int b = 0; b < 8; ++b) {
            for (int w = 1; b + w <= 8; ++w) {
                for (bool isSigned : {false, true}) {
                    // An unsigned division of a signed field is not C's; a
                    // signed modulus of an unsigned whole byte neither.
                    if (isSigned && s.op != I_MOD8AS) continue;
                    if (!isSigned && s.op == I_MOD8AS && w == 8) continue;
                    Code objCode(7, "t.c");
                    objCode << i18_MOVLW(kFsr0 & 0xFF) << i18_MOVWF(FSR0Lsym, 0, 0) << i18_MOVLW(kFsr0 >> 8)
                            << i18_MOVWF(FSR0Lsym, 1, 0) << i18_MOVLW(kTblptr & 0xFF)
                            << i18_MOVWF(TBLPTRLsym, 0, 0) << i18_MOVLW(kTblptr >> 8) << i18_MOVWF(TBLPTRLsym, 1, 0);
                    AttribFrame field{};
                    field.bit_offset = b;
                    field.bit_size = w;
                    field.bit_signed = isSigned ? 1 : 0;
                    field.ilist = objCode.head();
                    Code divCode(7, "t.c");
                    divCode << i18_SETF(FSR0Lsym, 0, 0) << i18_SETF(TBLPTRLsym, 0, 0) << i18_SETF(TABLATsym, 0, 0);
                    AttribFrame divisor{};
                    const bool banked = s.divisor == "v8ram16";
                    divisor.sym = sym(banked ? "c" : "a");
                    divisor.ilist = divCode.head();
                    AttribFrame out = actOn(n, opNode(s.op), {field, divisor});
                    auto sim = machine();
                    const uint8_t m = static_cast<uint8_t>((1u << w) - 1);
                    for (int i = 0; i < 12; ++i) {
                        const uint8_t byte = static_cast<uint8_t>(gen());
                        for (uint8_t y : divisors) {
                            SCOPED_TRACE("rule " + std::to_string(n) + " b " + std::to_string(b) + " w " +
                                         std::to_string(w) + " signed " + std::to_string(isSigned) + " byte " +
                                         std::to_string(byte) + " y " + std::to_string(y));
                            if (rom)
                                sim->rom[kTblptr] = byte;
                            else
                                sim->mem[kFsr0] = byte;
                            sim->mem[banked ? kC : kA] = y;
                            if (!runChecked(*sim, out.ilist)) return;
                            int value = (byte >> b) & m;
                            if (isSigned && (value >> (w - 1)) & 1) value -= 1 << w;
                            int result;
                            if (s.op == I_MOD8AS)
                                result = value % static_cast<int8_t>(y);
                            else
                                result = s.op == I_DIV8AU ? value / y : value % y;
                            int now = result & m;
                            const uint8_t wantByte = static_cast<uint8_t>((byte & ~(m << b)) | (now << b));
                            EXPECT_EQ(rom ? sim->rom[kTblptr] : sim->mem[kFsr0], wantByte);
                            if (isSigned && (now >> (w - 1)) & 1) now -= 1 << w;
                            EXPECT_EQ(sim->w(), static_cast<uint8_t>(now));
                            EXPECT_EQ(sim->fsr(0), kFsr0);
                            EXPECT_EQ(sim->tblptr(), kTblptr);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 8);
}

// Constant divisors without a call, on slots at offset 0 and at positive
// and negative offsets: every byte against C's quotient or remainder.
TEST_F(TradCompound8Div, ConstantDivisorsOfAStackSlotGiveCsResults) {
    int checked = 0;
    for (int n = kFirst; n <= kLast; ++n) {
        if (sel::_paired[n] != 0) continue;
        const C8DivShape s = shapeOf(n, opOf(n));
        if (s.divisor != "I_CNST8" || (s.op == I_MOD8AS && s.lhs != "icnst")) continue;
        ++checked;
        std::vector<uint8_t> constants;
        if (s.lhs == "icnst")
            constants = s.op == I_MOD8AS ? std::vector<uint8_t>{1, 0xFF} : std::vector<uint8_t>{1};
        else
            for (int e = s.op == I_DIV8AU ? 0 : 1; e < 8; ++e) constants.push_back(static_cast<uint8_t>(1 << e));
        const bool atZero = s.object == "pstk0";
        for (int32_t k : atZero ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 5, -3}) {
            for (uint8_t c : constants) {
                AttribFrame slotLeaf{};
                slotLeaf.offset = k;
                AttribFrame out = actOn(n, opNode(s.op, c), {slotLeaf});
                EXPECT_EQ(out.icnst, s.lhs == "icnst" ? 0 : 99);
                auto sim = machine();
                for (int x = 0; x < 256; ++x) {
                    SCOPED_TRACE("rule " + std::to_string(n) + " k " + std::to_string(k) + " c " +
                                 std::to_string(c) + " x " + std::to_string(x));
                    sim->mem[kFsr2 + k] = static_cast<uint8_t>(x);
                    sim->mem[kFsr2 + k + 1] = 0x5A;
                    if (!runChecked(*sim, out.ilist)) return;
                    EXPECT_EQ(sim->mem[kFsr2 + k], cResult(s.op, static_cast<uint8_t>(x), c));
                    EXPECT_EQ(sim->mem[kFsr2 + k + 1], 0x5A);
                }
            }
        }
    }
    EXPECT_EQ(checked, 8);
}

}  // namespace
