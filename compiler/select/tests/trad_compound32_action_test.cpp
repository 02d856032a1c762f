// The non-extended build's own 32-bit compound assignments x op= y: every
// rule's code over standard leaves (kid code shown as markers), a few
// sequences spelled out by hand, and runs on the core model, with the math
// library bound natively at its fixed places, that give C's values, signed
// and unsigned, with x in access or banked RAM, at FSR0 or in program
// memory at TBLPTR, and y in a stack slot at offset 0, k or -k, in banked
// RAM, in a library area or a constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "library_action_fixture.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kFirstRule = 2884, kLastRule = 3064;

// What a rule's text says, read from the grammar itself.
enum class C32Op { Cop, Sub, Mul, Div, Mod };
enum class C32X { Access, Banked, Fsr0, Tbl, Slot0 };
enum class C32Y { Stack, Ram, Access, BArg, AArg, Const };

struct C32Rule {
    int rule = 0;
    std::string text, lhs, opName;
    C32Op op = C32Op::Cop;
    bool isSigned = false;
    C32X x = C32X::Access;
    C32Y y = C32Y::Stack;
};

C32Rule c32Parse(int rule) {
    C32Rule r;
    r.rule = rule;
    r.text = sel::_string[rule];
    r.lhs = r.text.substr(0, r.text.find(':'));
    const size_t sp = r.text.find(' ') + 1;
    r.opName = r.text.substr(sp, r.text.find('(') - sp);
    const std::string& o = r.opName;
    r.op = o == "I_cop32A"                     ? C32Op::Cop
           : o == "I_SUB32A"                   ? C32Op::Sub
           : o.rfind("I_MUL", 0) == 0          ? C32Op::Mul
           : o.rfind("I_DIV", 0) == 0          ? C32Op::Div
                                               : C32Op::Mod;
    r.isSigned = o.back() == 'S';
    const std::string args = r.text.substr(r.text.find('(') + 1);
    r.x = args.rfind("I_IND32RAM8(", 0) == 0    ? C32X::Access
          : args.rfind("I_IND32RAM16(", 0) == 0 ? C32X::Banked
          : args.rfind("rv32fsr0", 0) == 0      ? C32X::Fsr0
          : args.rfind("rv32tblptr", 0) == 0    ? C32X::Tbl
                                                : C32X::Slot0;
    const std::string second = args.substr(args.rfind(',') + 1);
    r.y = second.rfind("v32stk", 0) == 0     ? C32Y::Stack
          : second.rfind("v32ram16", 0) == 0 ? C32Y::Ram
          : second.rfind("v32ram8", 0) == 0  ? C32Y::Access
          : second.rfind("barg32", 0) == 0   ? C32Y::BArg
          : second.rfind("aarg32", 0) == 0   ? C32Y::AArg
                                             : C32Y::Const;
    return r;
}

bool c32Own(int rule) { return sel::_paired[rule] == 0 && (sel::_action_passes[rule] & 4) != 0; }

std::vector<C32Rule> c32OwnRules() {
    std::vector<C32Rule> out;
    for (int n = kFirstRule; n <= kLastRule; ++n)
        if (c32Own(n)) out.push_back(c32Parse(n));
    return out;
}

int64_t c32Signed(uint32_t v) { return static_cast<int32_t>(v); }

// C's value of x op y at 32 bits; false where C leaves it open (division
// by zero, the most negative value divided by -1).
bool c32C(C32Op op, int32_t cop, bool isSigned, uint32_t x, uint32_t y, uint32_t& out) {
    switch (op) {
        case C32Op::Cop: out = cop == B_ADD ? x + y : cop == B_AND ? x & y : cop == B_OR ? x | y : x ^ y; return true;
        case C32Op::Sub: out = x - y; return true;
        case C32Op::Mul: out = static_cast<uint32_t>(static_cast<uint64_t>(x) * y); return true;
        default: break;
    }
    if (y == 0) return false;
    if (isSigned) {
        const int64_t a = c32Signed(x), b = c32Signed(y);
        if (b == -1 && a == INT32_MIN) return false;
        out = static_cast<uint32_t>(op == C32Op::Div ? a / b : a % b);
    } else {
        out = op == C32Op::Div ? x / y : x % y;
    }
    return true;
}

// Boundary values at every byte edge and both sign bits, then values from
// a fixed seed.
std::vector<uint32_t> c32Values(int randoms) {
    std::vector<uint32_t> v = {0,       1,          2,          3,          0x7F,       0x80,       0xFF,
                               0x100,   0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFF,   0x800000,
                               0xFFFFFF, 0x1000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF9,
                               0x123456, 0xFEDCBA98, 0x00FFFFFD};
    std::mt19937 gen(3232u);
    for (int i = 0; i < randoms; ++i) v.push_back(gen());
    return v;
}

// The constants that choose another sequence in the builders: 0, 1, -1,
// powers of two and their negatives, byte-aligned ones, and plain values.
const uint32_t kC32Constants[] = {0,          1,          2,          3,          8,          0x100,
                                  0x10000,    0x1000000,  0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFC,
                                  0xFFFFFF00, 0xFFFFFFFD, 0x7FFFFFFF, 1000,       0x12345678, 0xFFFF0000};

class TradCompound32Test : public LibraryActionTest {
protected:
    pcodell_t* op(const std::string& name, int32_t cop = B_ADD) {
        pcodell_t* n = owned(node(sel::opCode(name)));
        n->data.expr.cop = cop;
        return n;
    }

    // The destination a rule of an rv class finds handed down: access "a"
    // at 12, or banked "b".
    AttribFrame destination(const C32Rule& r) {
        if (r.lhs.rfind("rv32ram", 0) != 0) return AttribFrame{};
        return r.lhs == "rv32ram16" ? at(sym("b")) : at(sym("a"), 12);
    }
    uint32_t destinationAddress(const C32Rule& r) const { return r.lhs == "rv32ram16" ? kB : kA + 12; }

    // The standard leaves: x access "a" at 4 or banked "p"; FSR0 and TBLPTR
    // kids as empty frames; y in a stack slot at `slotAt`, banked "c",
    // access "a" at 8, a library area, or the constant.
    std::vector<Leaf> leaves(const C32Rule& r, int32_t slotAt, uint32_t constant) {
        Leaf x{};
        if (r.x == C32X::Access) x = loc("a", 4);
        if (r.x == C32X::Banked) x = loc("p");
        if (r.x == C32X::Slot0) x = slot(0);
        Leaf y{};
        if (r.y == C32Y::Stack) y = slot(slotAt);
        if (r.y == C32Y::Ram) y = loc("c");
        if (r.y == C32Y::Access) y = loc("a", 8);
        if (r.y == C32Y::Const) y = byteValue(static_cast<int32_t>(constant));
        return {x, y};
    }
};

// ---- Every own rule has its actions ----

TEST_F(TradCompound32Test, EveryOwnRuleOfTheCompoundAssignmentsHasItsActions) {
    const OwnRules r = expectOwnRulesBound(kFirstRule, kLastRule);
    EXPECT_EQ(r.own, 125);
    EXPECT_EQ(r.early, 0);
}

// ---- Golden sequences ----

// Every own rule over the standard leaves of TradCompound32Test::leaves:
// a stack operand at 3 (variant "slot 0": at 0), the constant 1000 or the
// variant's; each operator of the add family.
TEST_F(TradCompound32Test, EveryOwnRuleEmitsItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    auto add = [&](const C32Rule& r, const std::string& variant, int32_t cop, int32_t slotAt, uint32_t k) {
        AttribFrame f = run(2, r.rule, op(r.opName, cop), leaves(r, slotAt, k), destination(r));
        runs.push_back({r.rule, variant, code(f.ilist)});
    };
    const std::pair<int32_t, const char*> cops[] = {{B_ADD, "+"}, {B_AND, "&"}, {B_OR, "|"}, {B_XOR, "^"}};
    for (const C32Rule& r : c32OwnRules()) {
        if (r.op == C32Op::Cop) {
            for (const auto& [cop, name] : cops) add(r, name, cop, 3, 0);
            continue;
        }
        add(r, "-", B_ADD, 3, 1000);
        if (r.y == C32Y::Stack) add(r, "slot 0", B_ADD, 0, 0);
    }
    // The constants that choose another sequence, once per operation,
    // signedness and target.
    for (int rule : {2953, 2964, 2969, 2974, 2993, 3001, 3006, 3009, 3019, 3024, 3027, 3035, 3042, 3047, 3055, 3062})
        for (uint32_t k : {0u, 1u, 0xFFFFFFFFu, 0x10000u, 0xFFFFFF00u, 0x100u})
            add(c32Parse(rule), std::to_string(k), B_ADD, 3, k);

    GoldenFile("trad_compound32").check(runs);
}

// The sequences the rule tables spell out, written here by hand.
TEST_F(TradCompound32Test, SpelledOutSequences) {
    struct Case {
        int rule;
        int32_t cop;
        int32_t slotAt;
        uint32_t k;
        const char* code;
    };
    const Case cases[] = {
        // The slot at offset 0 walked by FSR2 itself, the carry through MOVF.
        {2900, B_ADD, 0, 0,
         "<k0> ; <k1> ; movf a + 8, 0, 0 ; addwf POSTINC2, 1, 0 ; movf a + 9, 0, 0 ; addwfc POSTINC2, 1, 0 ; "
         "movf a + 10, 0, 0 ; addwfc POSTINC2, 1, 0 ; movf a + 11, 0, 0 ; addwfc POSTDEC2, 1, 0 ; "
         "movf POSTDEC2, 1, 0 ; movf POSTDEC2, 1, 0"},
        {2900, B_XOR, 0, 0,
         "<k0> ; <k1> ; movf a + 8, 0, 0 ; xorwf POSTINC2, 1, 0 ; movf a + 9, 0, 0 ; xorwf POSTINC2, 1, 0 ; "
         "movf a + 10, 0, 0 ; xorwf POSTINC2, 1, 0 ; movf a + 11, 0, 0 ; xorwf POSTDEC2, 1, 0 ; "
         "movf POSTDEC2, 1, 0 ; movf POSTDEC2, 1, 0"},
        // A stack operand at offset 0: INDF2 for byte 0, PLUSW2 for the rest.
        {2886, B_ADD, 0, 0,
         "<k0> ; <k1> ; movf INDF2, 0, 0 ; addwf a + 4, 1, 0 ; movlw 1 ; movf PLUSW2, 0, 0 ; addwfc a + 5, 1, 0 ; "
         "movlw 2 ; movf PLUSW2, 0, 0 ; addwfc a + 6, 1, 0 ; movlw 3 ; movf PLUSW2, 0, 0 ; addwfc a + 7, 1, 0"},
        // Through FSR0 with a copy: combined on INDF0, copied by POSTINC0.
        {2905, B_ADD, 4, 0,
         "<k1> ; <k0> ; movlw 4 ; movf PLUSW2, 0, 0 ; addwf INDF0, 1, 0 ; movff POSTINC0 ; word2 b ; "
         "movlw 5 ; movf PLUSW2, 0, 0 ; addwfc INDF0, 1, 0 ; movff POSTINC0 ; word2 b + 1 ; "
         "movlw 6 ; movf PLUSW2, 0, 0 ; addwfc INDF0, 1, 0 ; movff POSTINC0 ; word2 b + 2 ; "
         "movlw 7 ; movf PLUSW2, 0, 0 ; addwfc INDF0, 1, 0 ; movff POSTINC0 ; word2 b + 3"},
        // The multiplier already in the A area: x goes into the B area.
        {2951, B_ADD, 0, 0,
         "<k0> ; <k1> ; movff a + 4 ; word2 __BARGB3 ; movff a + 5 ; word2 __BARGB3 + 1 ; movff a + 6 ; "
         "word2 __BARGB3 + 2 ; movff a + 7 ; word2 __BARGB3 + 3 ; call FXM3232, 0 ; word2 FXM3232 ; "
         "movff __AARGB7 ; word2 a + 4 ; movff __AARGB7 + 1 ; word2 a + 5 ; movff __AARGB7 + 2 ; word2 a + 6 ; "
         "movff __AARGB7 + 3 ; word2 a + 7"},
        // x read up through FSR0 and written back down, so FSR0 ends at byte 0.
        {2960, B_ADD, 0, 0,
         "<k1> ; <k0> ; movff c ; word2 __BARGB3 ; movff c + 1 ; word2 __BARGB3 + 1 ; movff c + 2 ; "
         "word2 __BARGB3 + 2 ; movff c + 3 ; word2 __BARGB3 + 3 ; movff POSTINC0 ; word2 __AARGB3 ; "
         "movff POSTINC0 ; word2 __AARGB3 + 1 ; movff POSTINC0 ; word2 __AARGB3 + 2 ; movff INDF0 ; "
         "word2 __AARGB3 + 3 ; call FXM3232, 0 ; word2 FXM3232 ; movff __AARGB7 + 3 ; word2 POSTDEC0 ; "
         "movff __AARGB7 + 2 ; word2 POSTDEC0 ; movff __AARGB7 + 1 ; word2 POSTDEC0 ; movff __AARGB7 ; "
         "word2 INDF0"},
        // The divisor's sign kept in TABLAT; the branch skips the nine-word
        // negation of the remainder when it is clear.
        {3025, B_ADD, 0, 0,
         "<k0> ; <k1> ; movff a + 4 ; word2 __AARGB3 ; movff a + 5 ; word2 __AARGB3 + 1 ; movff a + 6 ; "
         "word2 __AARGB3 + 2 ; movff a + 7 ; word2 __AARGB3 + 3 ; movff __BARGB3 + 3 ; word2 TABLAT ; "
         "call FXD3232S, 0 ; word2 FXD3232S ; OC_BTFBC TABLAT+0, 0, 7 --> 10 ; comf __REMB3, 1, 0 ; "
         "comf __REMB3 + 1, 1, 0 ; comf __REMB3 + 2, 1, 0 ; comf __REMB3 + 3, 1, 0 ; incf __REMB3, 1, 0 ; "
         "movlw 0 ; addwfc __REMB3 + 1, 1, 0 ; addwfc __REMB3 + 2, 1, 0 ; addwfc __REMB3 + 3, 1, 0 ; "
         "movff __REMB3 ; word2 a + 4 ; movff __REMB3 + 1 ; word2 a + 5 ; movff __REMB3 + 2 ; word2 a + 6 ; "
         "movff __REMB3 + 3 ; word2 a + 7"},
        // Unsigned remainder by 0x100: byte 0 stays, the others are
        // cleared, and the copy gets all four.
        {3055, B_ADD, 0, 0x100,
         "<k1> ; <k0> ; movff POSTINC0 ; word2 a + 12 ; clrf INDF0, 0 ; movff POSTINC0 ; word2 a + 13 ; "
         "clrf INDF0, 0 ; movff POSTINC0 ; word2 a + 14 ; clrf INDF0, 0 ; movff POSTINC0 ; word2 a + 15"},
    };
    for (const Case& c : cases) {
        const C32Rule r = c32Parse(c.rule);
        AttribFrame f = run(2, c.rule, op(r.opName, c.cop), leaves(r, c.slotAt, c.k), destination(r));
        EXPECT_EQ(joinCode(code(f.ilist)), c.code) << c.rule;
    }
}

// Signed and unsigned products emit the same code and call one routine.
TEST_F(TradCompound32Test, SignedAndUnsignedProductsShareTheirCode) {
    int pairs = 0;
    for (int s = 2949; s <= 2969; ++s) {
        const int u = s + 21;
        if (!c32Own(s) || !c32Own(u)) continue;
        ++pairs;
        auto codeOf = [&](int rule) {
            const C32Rule r = c32Parse(rule);
            Lines l = code(run(2, rule, op(r.opName), leaves(r, 3, 1000), destination(r)).ilist);
            for (std::string& x : l)
                if (x.rfind("<k", 0) == 0) x = x.substr(0, 4);
            return l;
        };
        const Lines a = codeOf(s);
        EXPECT_EQ(a, codeOf(u)) << s << " and " << u;
        if (c32Parse(s).y != C32Y::Const) {
            EXPECT_NE(std::find(a.begin(), a.end(), "call FXM3232, 0"), a.end()) << s << "\n" << joinCode(a);
        }
    }
    EXPECT_EQ(pairs, 20);
}

// ---- Core-model runs ----

// Every rule, every operator, y in every place its class allows (stack
// slots at 0, k and -k), x in access or banked RAM, at FSR0 or at TBLPTR:
// x gets C's value, and so do the rule's result place (a handed-down
// destination, the library's product, quotient or remainder area), FSR2
// comes back, and a pointer that stands for the result points at x.
TEST_F(TradCompound32Test, EveryRuleGivesCsValueInEveryPlace) {
    const std::vector<uint32_t> values = c32Values(8);
    for (const C32Rule& r : c32OwnRules()) {
        if (r.x == C32X::Slot0) continue;  // its own test below
        std::vector<int32_t> slots = {0};
        if (r.y == C32Y::Stack) slots = {0, 5, -7};
        std::vector<int32_t> cops = {B_ADD};
        if (r.op == C32Op::Cop) cops = {B_ADD, B_AND, B_OR, B_XOR};
        const bool constant = r.y == C32Y::Const;
        for (int32_t k : slots)
            for (int32_t cop : cops)
                for (size_t i = 0; i < (constant ? std::size(kC32Constants) : values.size()); ++i) {
                    const uint32_t y = constant ? kC32Constants[i] : values[(i * 7 + 3) % values.size()];
                    AttribFrame f = run(2, r.rule, op(r.opName, cop), leaves(r, k, y), destination(r));
                    for (size_t j = 0; j < values.size(); j += constant ? 3 : 5) {
                        const uint32_t x = values[(i + j) % values.size()];
                        uint32_t want = 0;
                        const bool defined = c32C(r.op, cop, r.isSigned, x, y, want);
                        if (!defined && !(constant && y == 0)) continue;
                        // By a constant 0 nothing is emitted: x keeps its value.
                        if (!defined) want = x;
                        auto sim = machine();
                        uint32_t xAt = 0;
                        switch (r.x) {
                            case C32X::Access: xAt = kA + 4; break;
                            case C32X::Banked: xAt = kP; break;
                            case C32X::Fsr0: xAt = kFsr0; break;
                            default: break;
                        }
                        if (r.x == C32X::Tbl)
                            sim->put_rom(kTblptr, 4, x);
                        else
                            sim->put(xAt, 4, x);
                        switch (r.y) {
                            case C32Y::Stack: sim->put(kFsr2 + k, 4, y); break;
                            case C32Y::Ram: sim->put(kC, 4, y); break;
                            case C32Y::BArg: sim->put(sim->address_of(BARGB3sym), 4, y); break;
                            case C32Y::AArg: sim->put(sim->address_of(AARGB3sym), 4, y); break;
                            default: break;
                        }
                        const std::string what = std::to_string(r.rule) + " " + r.text + " cop " +
                                                 std::to_string(cop) + " slot " + std::to_string(k) + ": " +
                                                 std::to_string(x) + ", " + std::to_string(y);
                        runChecked(*sim, f.ilist, what);
                        if (HasFatalFailure()) return;
                        const uint32_t now = r.x == C32X::Tbl ? sim->get_rom(kTblptr, 4) : sim->get(xAt, 4);
                        EXPECT_EQ(now, want) << what;
                        if (r.lhs == "v32ram8" || r.lhs == "v32ram16") {
                            EXPECT_EQ(f.sym, sym(r.x == C32X::Access ? "a" : "p")) << what;
                            EXPECT_EQ(f.offset, r.x == C32X::Access ? 4 : 0) << what;
                        }
                        if (r.lhs.rfind("rv32ram", 0) == 0 && defined) {
                            EXPECT_EQ(sim->get(destinationAddress(r), 4), want) << what;
                        }
                        if (r.lhs == "aarg64") {
                            EXPECT_EQ(sim->get(sim->address_of(AARGB7sym), 4), want) << what;
                        }
                        if (r.lhs == "aarg32") {
                            EXPECT_EQ(sim->get(sim->address_of(AARGB3sym), 4), want) << what;
                        }
                        if (r.lhs == "rem32") {
                            EXPECT_EQ(sim->get(sim->address_of(REMB3sym), 4), want) << what;
                        }
                        if (r.lhs == "rv32fsr0") {
                            EXPECT_EQ(sim->fsr(0), kFsr0) << what;
                        }
                        if (r.lhs == "rv32tblptr") {
                            EXPECT_EQ(sim->tblptr(), kTblptr) << what;
                        }
                        // The add family walks a pointer target to its end.
                        if ((r.op == C32Op::Cop || r.op == C32Op::Sub) && r.x == C32X::Fsr0) {
                            EXPECT_EQ(sim->fsr(0), kFsr0 + 4) << what;
                        }
                    }
                }
    }
}

// The slot at offset 0 combined with access RAM: the bytes around the slot
// stay, and FSR2 comes back.
TEST_F(TradCompound32Test, SlotAtOffsetZeroGivesCsValue) {
    const std::vector<uint32_t> values = c32Values(12);
    for (int32_t cop : {B_ADD, B_AND, B_OR, B_XOR})
        for (size_t i = 0; i < values.size(); ++i) {
            const uint32_t x = values[i], y = values[(i * 5 + 2) % values.size()];
            const C32Rule r = c32Parse(2900);
            AttribFrame f = run(2, 2900, op(r.opName, cop), leaves(r, 0, 0));
            auto sim = machine();
            sim->put(kFsr2 - 1, 1, 0x5A);
            sim->put(kFsr2, 4, x);
            sim->put(kFsr2 + 4, 1, 0xA5);
            sim->put(kA + 8, 4, y);
            const std::string what = "cop " + std::to_string(cop) + ": " + std::to_string(x) + ", " + std::to_string(y);
            runChecked(*sim, f.ilist, what);
            uint32_t want = 0;
            c32C(C32Op::Cop, cop, false, x, y, want);
            EXPECT_EQ(sim->get(kFsr2, 4), want) << what;
            EXPECT_EQ(sim->get(kFsr2 - 1, 1), 0x5Au) << what;
            EXPECT_EQ(sim->get(kFsr2 + 4, 1), 0xA5u) << what;
            EXPECT_EQ(sim->get(kA + 8, 4), y) << what;
        }
}

// A constant divisor of 0: only the kids' lists, x and a destination are
// left alone.
TEST_F(TradCompound32Test, ConstantDivisorZeroEmitsOnlyTheKids) {
    for (int rule : {2993, 2996, 3001, 3006, 3009, 3012, 3019, 3024, 3027, 3030, 3035, 3036, 3037, 3042, 3043, 3044,
                     3047, 3050, 3055, 3056, 3057, 3062, 3063, 3064}) {
        const C32Rule r = c32Parse(rule);
        AttribFrame f = run(2, rule, op(r.opName), leaves(r, 0, 0), destination(r));
        const Lines l = code(f.ilist);
        const bool pointer = r.x == C32X::Fsr0 || r.x == C32X::Tbl;
        EXPECT_EQ(l, (pointer ? Lines{"<k1>", "<k0>"} : Lines{"<k0>", "<k1>"})) << rule;
    }
}

}  // namespace
