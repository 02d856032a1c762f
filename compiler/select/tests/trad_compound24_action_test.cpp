// The non-extended build's own 24-bit compound assignments: every rule's
// code over standard leaves (kid code shown as markers), the sequences the
// rule tables spell out, and runs on the core model, with the math library
// bound natively at its fixed places, that give C's values for every
// operator, signed and unsigned, and every place of the assigned object
// (access and banked RAM, FSR0, TBLPTR) and of the operand (stack slots at
// 0, k and -k, special locations, banked RAM, the library areas,
// constants).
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

constexpr int kFirst = 2710, kLast = 2883;

enum class C24Op { Cop, Sub, Mul, Div, Mod };
enum class C24X { Access, Banked, Fsr0, Tbl };
enum class C24Y { Stack, Special, Banked, BArea, AArea, Const };

// What a rule is, read off its text (not off the action's own table).
struct C24Rule {
    int rule;
    std::string lhs;
    C24Op op;
    bool isSigned;
    C24X x;
    C24Y y;
};

C24Rule c24Rule(int rule) {
    const std::string text = sel::_string[rule];
    C24Rule r{rule, text.substr(0, text.find(':')), C24Op::Cop, false, C24X::Access, C24Y::Stack};
    r.op = text.find("I_cop24A") != std::string::npos   ? C24Op::Cop
           : text.find("I_SUB24A") != std::string::npos ? C24Op::Sub
           : text.find("I_MUL24A") != std::string::npos ? C24Op::Mul
           : text.find("I_DIV24A") != std::string::npos ? C24Op::Div
                                                        : C24Op::Mod;
    r.isSigned = text.find("24AS(") != std::string::npos;
    r.x = text.find("(I_IND24RAM8(") != std::string::npos    ? C24X::Access
          : text.find("(I_IND24RAM16(") != std::string::npos ? C24X::Banked
          : text.find("(rv24fsr0") != std::string::npos      ? C24X::Fsr0
                                                             : C24X::Tbl;
    const std::string second = text.substr(text.rfind(',') + 1);
    r.y = second.rfind("v24stk", 0) == 0    ? C24Y::Stack
          : second.rfind("s24ram8", 0) == 0 ? C24Y::Special
          : second.rfind("v24ram16", 0) == 0 ? C24Y::Banked
          : second.rfind("barg24", 0) == 0  ? C24Y::BArea
          : second.rfind("aarg24", 0) == 0  ? C24Y::AArea
                                            : C24Y::Const;
    return r;
}

bool ownRule(int n) { return sel::_paired[n] == 0 && (sel::_action_passes[n] & 4); }

std::vector<C24Rule> ownRules() {
    std::vector<C24Rule> out;
    for (int n = kFirst; n <= kLast; ++n)
        if (ownRule(n)) out.push_back(c24Rule(n));
    return out;
}

uint32_t m24(uint32_t v) { return v & 0xFFFFFF; }
int32_t s24(uint32_t v) { return static_cast<int32_t>(m24(v) << 8) >> 8; }

// C's value of x op y at 24 bits; false where C leaves it open (division
// by zero, the most negative value divided by -1).
bool c24Value(C24Op op, bool isSigned, int32_t cop, uint32_t x, uint32_t y, uint32_t& out) {
    x = m24(x);
    y = m24(y);
    switch (op) {
        case C24Op::Cop:
            out = m24(cop == B_ADD ? x + y : cop == B_AND ? x & y : cop == B_OR ? x | y : x ^ y);
            return true;
        case C24Op::Sub: out = m24(x - y); return true;
        case C24Op::Mul: out = m24(static_cast<uint32_t>(static_cast<uint64_t>(x) * y)); return true;
        default: break;
    }
    if (y == 0) return false;
    if (isSigned) {
        const int32_t a = s24(x), b = s24(y);
        if (b == -1 && a == -0x800000) return false;
        out = m24(static_cast<uint32_t>(op == C24Op::Div ? a / b : a % b));
    } else {
        out = op == C24Op::Div ? x / y : x % y;
    }
    return true;
}

// Boundary values at every byte edge and the sign bit, then values from a
// fixed seed.
std::vector<uint32_t> c24Values(int randoms) {
    std::vector<uint32_t> v = {0,       1,        2,        3,        7,        0x7F,     0x80,     0xFF,    0x100,
                               0x7FFF,  0x8000,   0xFFFF,   0x10000,  0x7FFFFF, 0x800000, 0x800001, 0xFFFFFF, 0xFFFFFE,
                               0xFFFFF9, 0x123456, 0xFEDCBA};
    std::mt19937 gen(2424u);
    for (int i = 0; i < randoms; ++i) v.push_back(m24(gen()));
    return v;
}

class TradCompound24Test : public LibraryActionTest {
protected:
    void SetUp() override {
        LibraryActionTest::SetUp();
        addSymbol("A2", AARGB2sym);
    }

    pcodell_t* op(const std::string& name, int32_t cop = B_ADD) {
        pcodell_t* n = owned(node(sel::opCode(name)));
        n->data.expr.cop = cop;
        return n;
    }

    // The standard places: x in access "a" at 4 or at banked "b"; y in a
    // stack slot at `slotK`, the special location at the library's A area,
    // banked "c" or a library area; the destination access "a" at 12 or
    // banked "p".
    static constexpr uint32_t kXAccess = kA + 4, kDestAccess = kA + 12;
    std::vector<Leaf> leaves(const C24Rule& r, int32_t slotK, uint32_t constant) {
        std::vector<Leaf> l;
        switch (r.x) {
            case C24X::Access: l.push_back(loc("a", 4)); break;
            case C24X::Banked: l.push_back(loc("b")); break;
            default: l.push_back({}); break;
        }
        switch (r.y) {
            case C24Y::Stack: l.push_back(slot(slotK)); break;
            case C24Y::Special: l.push_back(loc("A2")); break;
            case C24Y::Banked: l.push_back(loc("c")); break;
            case C24Y::Const: l.push_back(byteValue(static_cast<int32_t>(constant))); break;
            default: l.push_back({}); break;
        }
        return l;
    }
    AttribFrame destination(const C24Rule& r) {
        if (r.lhs == "rv24ram16") return at(sym("p"));
        if (r.lhs == "rv24ram8") return at(sym("a"), 12);
        return {};
    }
    static std::string nodeName(const C24Rule& r) {
        const char* names[] = {"I_cop24A", "I_SUB24A", "I_MUL24A", "I_DIV24A", "I_MOD24A"};
        std::string n = names[static_cast<int>(r.op)];
        if (r.op >= C24Op::Mul) n += r.isSigned ? "S" : "U";
        return n;
    }
    AttribFrame runRule(const C24Rule& r, int32_t cop, int32_t slotK, uint32_t constant) {
        return run(2, r.rule, op(nodeName(r), cop), leaves(r, slotK, constant), destination(r));
    }
};

// ---- Every own rule has its actions ----

TEST_F(TradCompound24Test, EveryOwnRuleHasItsPassTwoActionAndNoOther) {
    const OwnRules r = expectOwnRulesBound(kFirst, kLast);
    EXPECT_EQ(r.own, 128);
    EXPECT_EQ(r.early, 0);
}

// ---- Golden sequences ----

// Every own rule over the standard leaves (see leaves()): stack slot at 3,
// constant 1000, for the add-and-bitwise rules each operator; variants:
// slot 0 where the operand is a slot, and on every rule with a constant the
// constants that choose another sequence (0, 1, -1, 8, -8, 16, 10, 256).
TEST_F(TradCompound24Test, EveryOwnRuleEmitsItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    auto add = [&](const C24Rule& r, const std::string& variant, int32_t cop, int32_t slotK, int32_t constant) {
        AttribFrame f = runRule(r, cop, slotK, static_cast<uint32_t>(constant));
        runs.push_back({r.rule, variant, code(f.ilist)});
    };
    const std::pair<int32_t, const char*> cops[] = {{B_ADD, "+"}, {B_AND, "&"}, {B_OR, "|"}, {B_XOR, "^"}};
    for (const C24Rule& r : ownRules()) {
        if (r.op == C24Op::Cop) {
            for (const auto& [cop, name] : cops) add(r, name, cop, 3, 0);
        } else {
            add(r, "-", B_ADD, 3, 1000);
        }
        if (r.y == C24Y::Stack && (r.op == C24Op::Cop || r.op == C24Op::Sub || r.lhs == "aarg48" ||
                                   r.lhs == "aarg24" || r.lhs == "rem24"))
            add(r, "slot 0", B_ADD, 0, 0);
        if (r.y == C24Y::Const)
            for (int32_t k : {0, 1, -1, 8, -8, 16, 10, 256}) add(r, std::to_string(k), B_ADD, 3, k);
    }
    GoldenFile("trad_compound24").check(runs);
}

// ---- What the rule tables spell out ----

// Kid order, the location result and the first instructions of the
// builders as the tables give them.
TEST_F(TradCompound24Test, SequencesFollowTheRuleTables) {
    // The set-up of each case; its code is the line of
    // golden/trad_compound24_worked.txt keyed by the rule and the case's
    // name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int32_t cop;
        int32_t slotK;
        int32_t constant;
    };
    const Case cases[] = {
        // Slot at 0: byte 0 through INDF2 without an offset, the others
        // through PLUSW2; add then add-with-carry, into access x.
        {2712, "B_ADD", B_ADD, 0, 0},
        {2712, "B_AND", B_AND, 0, 0},
        // Through FSR0 with a destination: each byte combined on INDF0 and
        // copied on by POSTINC0; kid 1's code first.
        {2728, "-", B_ADD, 4, 0},
        // As a statement: combined through POSTINC0, no copy.
        {2729, "-", B_XOR, 4, 0},
        // x minus the slot: SUBWF, then SUBWFB.
        {2760, "-", B_ADD, 4, 0},
        // The multiplier already in A: x goes to B only; the product's low
        // 24 bits back into x.
        {2774, "-", B_ADD, 0, 0},
        // Division by a constant 0: the kids' code only.
        {2814, "-", B_ADD, 0, 0},
        {2856, "-", B_ADD, 0, 0},
        {2883, "-", B_ADD, 0, 0},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        const C24Rule r = c24Rule(c.rule);
        AttribFrame f = runRule(r, c.cop, c.slotK, static_cast<uint32_t>(c.constant));
        runs.push_back({c.rule, c.name, code(f.ilist)});
    }
    GoldenFile("trad_compound24_worked").check(runs);
}

TEST_F(TradCompound24Test, BankedTargetsSelectTheirBankAndAccessTargetsDoNot) {
    const auto has = [](const Lines& l, const std::string& what) {
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.find(what) != std::string::npos; });
    };
    for (int rule : {2719, 2720, 2751, 2752}) {
        EXPECT_TRUE(has(code(runRule(c24Rule(rule), B_ADD, 3, 0).ilist), "movlb high( b )")) << rule;
    }
    for (int rule : {2712, 2713, 2744, 2745}) {
        EXPECT_FALSE(has(code(runRule(c24Rule(rule), B_ADD, 3, 0).ilist), "movlb")) << rule;
    }
}

// One routine serves signed and unsigned products: every I_MUL24AS rule
// emits what the I_MUL24AU rule of its shape emits.
TEST_F(TradCompound24Test, SignedAndUnsignedProductsShareTheirCode) {
    for (int s = 2772; s <= 2791; ++s) {
        auto codeOf = [&](int rule) {
            Lines l = code(runRule(c24Rule(rule), B_ADD, 3, 10).ilist);
            for (std::string& x : l)
                if (x.rfind("<k", 0) == 0) x = x.substr(0, 4);
            return l;
        };
        const Lines a = codeOf(s), b = codeOf(s + 20);
        EXPECT_EQ(a, b) << s << " and " << s + 20;
        EXPECT_NE(std::find(a.begin(), a.end(), "call FXM2424U, 0"), a.end()) << s;
    }
}

// The rules whose class is x itself name it; the others name nothing.
TEST_F(TradCompound24Test, ObjectRulesNameTheAssignedObject) {
    for (const C24Rule& r : ownRules()) {
        AttribFrame start = destination(r);
        AttribFrame f = runRule(r, B_ADD, 3, 10);
        if (r.lhs == "v24ram8") {
            EXPECT_EQ(f.sym, sym("a")) << r.rule;
            EXPECT_EQ(f.offset, 4) << r.rule;
        } else if (r.lhs == "v24ram16") {
            EXPECT_EQ(f.sym, sym("b")) << r.rule;
            EXPECT_EQ(f.offset, 0) << r.rule;
        } else {
            EXPECT_EQ(f.sym, start.sym) << r.rule;
            EXPECT_EQ(f.offset, start.offset) << r.rule;
        }
    }
}

// ---- Core-model runs ----

// Runs one rule on x and y and checks x, the result the rule's class
// names, where FSR0 and TBLPTR end, and FSR2.
class TradCompound24Run : public TradCompound24Test {
protected:
    void check(const C24Rule& r, int32_t cop, int32_t slotK, uint32_t x, uint32_t y, uint32_t constant,
               const AttribFrame& f) {
        uint32_t want = 0;
        const bool defined = c24Value(r.op, r.isSigned, cop, x, r.y == C24Y::Const ? constant : y, want);
        const bool byZero = r.y == C24Y::Const && m24(constant) == 0 && (r.op == C24Op::Div || r.op == C24Op::Mod);
        if (!defined && !byZero) return;
        auto sim = machine();
        const uint32_t xAt = r.x == C24X::Access ? kXAccess : r.x == C24X::Banked ? kB : kFsr0;
        if (r.x == C24X::Tbl)
            sim->put_rom(kTblptr, 3, x);
        else
            sim->put(xAt, 3, x);
        switch (r.y) {
            case C24Y::Stack: sim->put(kFsr2 + slotK, 3, y); break;
            case C24Y::Special:
            case C24Y::AArea: sim->put(sim->address_of(AARGB2sym), 3, y); break;
            case C24Y::Banked: sim->put(kC, 3, y); break;
            case C24Y::BArea: sim->put(sim->address_of(BARGB2sym), 3, y); break;
            case C24Y::Const: break;
        }
        // A destination that must show whether it was written.
        const uint32_t destAt = r.lhs == "rv24ram16" ? kP : kDestAccess;
        sim->put(destAt, 3, 0x5A5A5A);
        const std::string what = std::to_string(r.rule) + " " + sel::_string[r.rule] + " cop " +
                                 std::to_string(cop) + " slot " + std::to_string(slotK) + ": " + std::to_string(x) +
                                 ", " + std::to_string(r.y == C24Y::Const ? constant : y);
        runChecked(*sim, f.ilist, what);
        if (byZero) want = m24(x);
        const uint32_t got = r.x == C24X::Tbl ? sim->get_rom(kTblptr, 3) : sim->get(xAt, 3);
        EXPECT_EQ(got, want) << what << "\n" << joinCode(code(f.ilist));
        if (r.lhs == "rv24ram16" || r.lhs == "rv24ram8") {
            EXPECT_EQ(sim->get(destAt, 3), byZero ? 0x5A5A5Au : want) << what;
        }
        if (r.lhs == "aarg48") {
            EXPECT_EQ(sim->get(sim->address_of(AARGB5sym), 3), want) << what;
        }
        if (r.lhs == "aarg24") {
            EXPECT_EQ(sim->get(sim->address_of(AARGB2sym), 3), want) << what;
        }
        if (r.lhs == "rem24") {
            EXPECT_EQ(sim->get(sim->address_of(REMB2sym), 3), want) << what;
        }
        // The consumer of rv24fsr0 / rv24tblptr reads x from byte 0; the
        // add and subtract rules leave the pointer past x.
        const bool walked = r.op == C24Op::Cop || r.op == C24Op::Sub;
        if (r.lhs == "rv24fsr0") {
            EXPECT_EQ(sim->fsr(0), kFsr0) << what;
        }
        if (r.x == C24X::Fsr0 && walked) {
            EXPECT_EQ(sim->fsr(0), kFsr0 + 3) << what;
        }
        if (r.lhs == "rv24tblptr") {
            EXPECT_EQ(sim->tblptr(), kTblptr) << what;
        }
        if (r.x == C24X::Tbl && walked) {
            EXPECT_EQ(sim->tblptr(), kTblptr + 3) << what;
        }
    }
};

// Every rule with a run-time operand, every operator, over boundary and
// random values; stack operands at offsets 0, 5 and -7.
TEST_F(TradCompound24Run, RunTimeOperandsGiveCsValues) {
    const std::vector<uint32_t> values = c24Values(10);
    const int32_t cops[] = {B_ADD, B_AND, B_OR, B_XOR};
    for (const C24Rule& r : ownRules()) {
        if (r.y == C24Y::Const) continue;
        const std::vector<int32_t> slots = r.y == C24Y::Stack ? std::vector<int32_t>{0, 5, -7} : std::vector<int32_t>{0};
        const std::vector<int32_t> ops =
            r.op == C24Op::Cop ? std::vector<int32_t>(std::begin(cops), std::end(cops)) : std::vector<int32_t>{B_ADD};
        for (int32_t cop : ops)
            for (int32_t k : slots) {
                AttribFrame f = runRule(r, cop, k, 0);
                for (size_t i = 0; i < values.size(); ++i) {
                    check(r, cop, k, values[i], values[(i * 7 + 3) % values.size()], 0, f);
                    if (HasFatalFailure()) return;
                }
            }
    }
}

// Every rule by a constant, the constant as the builders see every kind of
// it: 0, 1, -1, powers of two and their negatives, values that need the
// library, and constants whose sign shows only in bit 23.
TEST_F(TradCompound24Run, ConstantOperandsGiveCsValues) {
    const uint32_t constants[] = {0,        1,        2,        3,        8,        10,       16,       0x100,
                                  0x8000,   0x10000,  0x800000, 0xFFFFFF, 0xFFFFFE, 0xFFFFF8, 0xFFFFFD, 0x7FFFFF,
                                  0x123456, 0xFFFFFFFF, 0xFFFFFFF8, 0xFFFFFFFD, 1000, 0xFFFF0000,
                                  0xFFFF00, 0xFFFFFF00, 0xFF0000, 0x400000, 0xC00000};
    const std::vector<uint32_t> values = c24Values(4);
    for (const C24Rule& r : ownRules()) {
        if (r.y != C24Y::Const) continue;
        for (uint32_t k : constants) {
            AttribFrame f = runRule(r, B_ADD, 0, k);
            for (uint32_t x : values) {
                check(r, B_ADD, 0, x, 0, k, f);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// x *= 0 and x *= 256 through FSR0 or TBLPTR store or move x's bytes by
// walking the pointer; the rule's consumer then reads x through it, so the
// pointer must be back on byte 0 and x must hold the product.
TEST_F(TradCompound24Run, ProductsThatWalkThePointerLeaveItOnByteZero) {
    for (int rule : {2786, 2791, 2806, 2811})
        for (uint32_t k : {0u, 0x100u, 0xFFFF00u}) {
            const C24Rule r = c24Rule(rule);
            AttribFrame f = runRule(r, B_ADD, 0, k);
            auto sim = machine();
            const bool fsr0 = r.x == C24X::Fsr0;
            if (fsr0)
                sim->put(kFsr0, 3, 0x123456);
            else
                sim->put_rom(kTblptr, 3, 0x123456);
            runChecked(*sim, f.ilist, std::to_string(rule));
            const uint32_t want = m24(0x123456u * k);
            EXPECT_EQ(fsr0 ? sim->get(kFsr0, 3) : sim->get_rom(kTblptr, 3), want) << rule << " by " << k;
            EXPECT_EQ(fsr0 ? uint32_t{sim->fsr(0)} : sim->tblptr(), fsr0 ? uint32_t{kFsr0} : kTblptr) << rule << " by " << k;
            EXPECT_EQ(sim->fsr(1), kFsr1) << rule << " by " << k;
        }
}

}  // namespace
