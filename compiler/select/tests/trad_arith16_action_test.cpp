// The non-extended build's 16-bit add, bitwise operations, subtraction,
// multiplication, division and modulus: every own rule has its actions,
// every rule's code against its reviewed golden sequence (and the worked
// sequences written out here), and every rule run on the core model, over
// boundary and random operands in every place its classes allow (access
// and banked RAM, slots at 0, at k and at a negative k, FSR0, TBLPTR, W and
// the carry, the library's areas through the fixed-memory routine model),
// against what C gives, with FSR2 back where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "arith_sim_fixture.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kFirstRule = 947, kLastRule = 1183;

bool ownRule(int n) { return sel::_paired[n] == 0 && (sel::_action_passes[n] & 4); }

// Where a leaf of the rule's pattern lies.
enum class At { Acc, Acc2, Bank, Bank2, Slot, Slot0, Fsr0, Rom, WZe, WC, Gconst, Icnst, AArg, BArg, None };

At atOf(const std::string& cls, bool second) {
    if (cls == "v16ram8" || cls == "s16ram8" || cls == "v8ram8") return second ? At::Acc2 : At::Acc;
    if (cls == "v16ram16" || cls == "v8ram16") return second ? At::Bank2 : At::Bank;
    if (cls == "v16stk" || cls == "v8stk") return At::Slot;
    if (cls == "v16stk0" || cls == "v8stk0") return At::Slot0;
    if (cls == "rv16fsr0" || cls == "rv8fsr0") return At::Fsr0;
    if (cls == "rv16tblptr") return At::Rom;
    if (cls == "wregZE") return At::WZe;
    if (cls == "wregC") return At::WC;
    if (cls == "gcnst") return At::Gconst;
    if (cls == "icnst") return At::Icnst;
    if (cls == "aarg16") return At::AArg;
    if (cls == "barg16") return At::BArg;
    return At::None;
}

bool byteClass(const std::string& cls) {
    return cls == "v8ram8" || cls == "v8ram16" || cls == "v8stk" || cls == "v8stk0" || cls == "rv8fsr0" ||
           cls == "wregZE";
}

int opOf(const std::string& text) {
    const std::string op = text.substr(text.find(": ") + 2, text.find('(') - text.find(": ") - 2);
    static const std::map<std::string, int> ops = {
        {"I_cop16", I_cop16},   {"I_SUB16", I_SUB16},   {"I_MUL16S", I_MUL16S}, {"I_MUL16U", I_MUL16U},
        {"I_DIV16S", I_DIV16S}, {"I_DIV16U", I_DIV16U}, {"I_MOD16S", I_MOD16S}, {"I_MOD16U", I_MOD16U},
        {"I_C16TO8", I_C16TO8},
    };
    return ops.at(op);
}

// The operators a rule of the add-and-bitwise family accepts.
std::vector<int> copsOf(int rule) {
    const std::string text = sel::_string[rule];
    if (text.find("I_cop16") == std::string::npos) return {B_ADD};
    const bool add = (rule >= 1001 && rule <= 1011) || rule == 1024 || rule == 1025 || rule == 1028 ||
                     rule == 1029 || rule == 1037;
    const bool notAdd = (rule >= 1012 && rule <= 1023) || rule == 1026 || rule == 1027 || rule == 1030 ||
                        rule == 1031;
    if (add) return {B_ADD};
    if (notAdd) return {B_AND, B_OR, B_XOR};
    return {B_ADD, B_AND, B_OR, B_XOR};
}

// The 16-bit constant leaf a rule reads from the tree, or -1.
int32_t treeConstantOf(int rule) {
    switch (rule) {
        case 1114: case 1115: return 0xFFFF;
        case 1116: case 1117: case 1118: case 1119: case 1120: case 1136: case 1137:
        case 1149: case 1150: case 1162: case 1163: return 2;
        case 1153: case 1166: return 256;
        case 1121: case 1138: return 0xA7;
        default: return -1;
    }
}

// A rule's kid that the destination may be (-1: none).
std::vector<int> inPlaceKidsOf(int rule) {
    if (rule == 977 || rule == 978 || rule == 981 || rule == 982 || rule == 1002 || rule == 1005 ||
        rule == 1011)
        return {1};
    if (rule == 979 || rule == 980 || rule == 983 || rule == 984 || rule == 1001 || rule == 1008) return {0};
    if ((rule >= 1054 && rule <= 1059) || (rule >= 1073 && rule <= 1075)) return {0};
    return {};
}
bool fsr0DestRule(int rule) { return (rule >= 1064 && rule <= 1069) || rule == 1071; }
bool tblDestRule(int rule) { return rule == 973 || rule == 975 || (rule >= 1080 && rule <= 1087); }

class TradArith16 : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSymbol("tblptrl", TBLPTRLsym);
        addSymbol("fsr0l", FSR0Lsym);
    }

    // The node of a rule: the operator over constant leaves; the leaves
    // that are frames are not read from the tree.
    pcodell_t* nodeOf(int rule, int cop, int32_t constant) {
        const int op = opOf(sel::_string[rule]);
        auto leaf = [&] {
            pcodell_t* n = node(I_CNST16);
            n->data.expr.cnst.value.value.int32 = constant;
            return n;
        };
        if (op == I_C16TO8) {
            const int inner = std::string(sel::_string[rule]).find("I_DIV16S") != std::string::npos ? I_DIV16S : I_DIV16U;
            return owned(node(I_C16TO8, node(inner, leaf(), leaf())));
        }
        pcodell_t* p = owned(node(op, leaf(), leaf()));
        p->data.expr.cop = cop;
        return p;
    }

    // The standard leaves: access "a" at 2 and 4, banked "c" and "p",
    // slots at 4 (or k), the constant 0x1234, the library's areas.
    Leaf leafAt(At at, int32_t k, int32_t icnst) {
        switch (at) {
            case At::Acc: return loc("a", 2);
            case At::Acc2: return loc("a", 4);
            case At::Bank: return loc("c");
            case At::Bank2: return loc("p");
            case At::Slot: return slot(k);
            case At::Slot0: return slot(0);
            case At::Gconst: return konst(0x1234);
            case At::Icnst: return byteValue(icnst);
            default: return {};
        }
    }

    static Leaf destOf(const std::string& lhs) {
        if (lhs == "rv16ram16") return loc("b");
        if (lhs == "rv16ram8") return loc("a", 6);
        return {};
    }
};

// ---- Registration ----

TEST_F(TradArith16, EveryOwnRuleHasItsActions) {
    int own = 0;
    for (int n = kFirstRule; n <= kLastRule; ++n) {
        if (!ownRule(n)) continue;
        ++own;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2 || (sel::_action_passes[n] & (1 << pass))) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
        }
    }
    EXPECT_EQ(own, 42 + 39 + 77);
}

// ---- Golden sequences ----

TEST_F(TradArith16, RulesEmitTheirReviewedSequences) {
    std::vector<GoldenRun> runs;
    const char* copNames[] = {"add", "and", "or", "xor"};
    for (int rule = kFirstRule; rule <= kLastRule; ++rule) {
        if (!ownRule(rule)) continue;
        const RuleShape s = shapeOf(rule);
        auto go = [&](const std::string& variant, int cop, const Leaf& dest, int sameKid, int32_t icnst,
                      const Leaf* constant = nullptr) {
            std::vector<Leaf> leaves;
            for (size_t i = 0; i < s.leaves.size(); ++i) {
                const bool second = i == 1 && atOf(s.leaves[0], false) == atOf(s.leaves[1], false);
                leaves.push_back(static_cast<int>(i) == sameKid ? dest
                                 : constant && atOf(s.leaves[i], false) == At::Gconst
                                     ? *constant
                                     : leafAt(atOf(s.leaves[i], second), 4, icnst));
            }
            const int32_t tc = treeConstantOf(rule);
            pcodell_t* p = nodeOf(rule, cop, tc < 0 ? 1 : tc);
            for (int pass = 0; pass < 2; ++pass)
                if (sel::_action_passes[rule] & (1 << pass)) run(pass, rule, p, leaves, frame(dest));
            AttribFrame out = run(2, rule, p, leaves, frame(dest));
            Lines lines = code(out.ilist);
            if (s.lhs == "v8stk") {
                if (lines.empty()) lines.emplace_back();
                lines.back() += " => off " + std::to_string(out.offset);
            }
            runs.push_back({rule, variant, lines});
        };
        const Leaf dest = destOf(s.lhs);
        const bool icnstRule = std::find(s.leaves.begin(), s.leaves.end(), "icnst") != s.leaves.end();
        for (int cop : copsOf(rule)) {
            const std::string c = copNames[cop];
            go(c, cop, dest, -1, 10);
            for (int k : inPlaceKidsOf(rule)) go(c + " D=k" + std::to_string(k), cop, dest, k, 10);
            if (fsr0DestRule(rule)) go(c + " D=FSR0", cop, loc("fsr0l"), -1, 10);
            if (tblDestRule(rule)) go(c + " D=TBLPTR", cop, loc("tblptrl"), -1, 10);
        }
        if (rule == 1037) {
            const Leaf reloc = address("c", 3);
            go("add reloc", B_ADD, dest, -1, 10, &reloc);
        }
        if (icnstRule)
            for (int32_t k : {-1, 1, 8, 0})
                go("add c=" + std::to_string(k), B_ADD, dest, -1, k);
    }
    GoldenFile("trad_arith16").check(runs);
}

}  // namespace

// The worked sequences, their code in golden/trad_arith16_worked.txt: the
// kid markers show where each kid's code goes.
TEST_F(TradArith16, WorkedSequences) {
    // The set-up of each hand-picked case; its code is the line of
    // golden/trad_arith16_worked.txt keyed by the rule and the case's name.
    struct Case {
        int rule;
        const char* name;  // "-" where the rule has one case
        int cop;
        std::vector<Leaf> leaves;
        Leaf dest;
    };
    const Case cases[] = {
        // Program memory plus access RAM into access RAM.
        {973, "-", B_ADD, {{}, loc("a", 2)}, loc("a", 6)},
        // Into TBLPTR itself: both bytes wait in PRODL and PRODH.
        {975, "-", B_ADD, {loc("a", 2), {}}, loc("tblptrl")},
        // A slot at offset 4 xor access RAM.
        {981, "-", B_XOR, {slot(4), loc("a", 2)}, loc("a", 6)},
        // The slot at offset 0 added into the RAM kid itself.
        {977, "-", B_ADD, {slot(0), loc("a", 6)}, loc("a", 6)},
        // Banked in place: one bank selection before each operator.
        {982, "-", B_ADD, {slot(4), loc("b")}, loc("b")},
        {1046, "-", B_ADD, {loc("c"), loc("p")}, loc("b")},
        // In place when the destination is the minuend ...
        {1055, "loc(a,6)", B_ADD, {loc("a", 6), loc("a", 4)}, loc("a", 6)},
        // ... and not when only the symbol is the same.
        {1055, "loc(a,2)", B_ADD, {loc("a", 2), loc("a", 4)}, loc("a", 6)},
        // A general slot at offset 0 still loads W.
        {1058, "-", B_ADD, {loc("a", 2), slot(0)}, loc("a", 6)},
        // Into FSR0 while FSR0 walks the subtrahend.
        {1065, "-", B_ADD, {loc("a", 2), {}}, loc("fsr0l")},
        {1095, "-", B_ADD, {{}, slot(4)}, {}},
        {1114, "-", B_ADD, {slot(0)}, loc("a", 6)},
        // FSR2 stays one byte up over the call; the test brings it back.
        {1169, "-", B_ADD, {{}, slot(0)}, {}},
        // W is loaded with the offset of byte 1 again after the call.
        {1170, "-", B_ADD, {{}, slot(6)}, {}},
    };
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        const int32_t tc = treeConstantOf(c.rule);
        AttribFrame out = run(2, c.rule, nodeOf(c.rule, c.cop, tc < 0 ? 1 : tc), c.leaves, frame(c.dest));
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("trad_arith16_worked").check(runs);
}

TEST_F(TradArith16, EdgeCases) {
    // The high byte of a slot at offset 6 is the slot at 7, with the kid's
    // code and no more.
    AttribFrame out = run(2, 1166, nodeOf(1166, B_ADD, 256), {slot(6)});
    EXPECT_EQ(out.offset, 7);
    EXPECT_EQ(code(out.ilist), Lines{"<k0>"});
    // A byte constant of 0xFF is one MULLW.
    out = run(2, 1121, nodeOf(1121, B_ADD, 0xFF), {{}});
    EXPECT_EQ(code(out.ilist), (Lines{"<k0>", "mullw 255"}));
    // Unsigned division and unsigned modulus of the same operands emit the
    // same code.
    for (int i = 0; i < 6; ++i) {
        const RuleShape s = shapeOf(1154 + i);
        std::vector<Leaf> leaves;
        for (const std::string& cls : s.leaves) leaves.push_back(leafAt(atOf(cls, false), 4, 0));
        const Lines quotient = code(run(2, 1154 + i, nodeOf(1154 + i, B_ADD, 1), leaves).ilist);
        const Lines remainder = code(run(2, 1176 + i, nodeOf(1176 + i, B_ADD, 1), leaves).ilist);
        EXPECT_EQ(quotient, remainder) << 1154 + i;
    }
    // The early actions hand the destination down: to kid 0 before it is
    // reduced, to the RAM kid before it is.
    for (int rule : {1114, 1115, 1147, 1148, 1160, 1161, 1174, 1175, 1182, 1183}) {
        run(0, rule, nodeOf(rule, B_ADD, 0xFFFF), {{}, byteValue(3)}, frame(loc("b", 4)));
        EXPECT_EQ(sel::s_attrib_stack[1].sym, sym("b")) << rule;
        EXPECT_EQ(sel::s_attrib_stack[1].offset, 4) << rule;
    }
    for (int rule : {978, 980}) {
        run(1, rule, nodeOf(rule, B_ADD, 1), {slot(0), loc("c")}, frame(loc("b", 4)));
        EXPECT_EQ(sel::s_attrib_stack[2].sym, sym("b")) << rule;
        EXPECT_EQ(sel::s_attrib_stack[2].offset, 4) << rule;
    }
}

// The labeler keeps these trees away; an action that meets one stops.
TEST_F(TradArith16, BrokenConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        int cop;
        int32_t constant;
    };
    const Bad cases[] = {
        {1001, B_AND, 1}, {1011, B_XOR, 1}, {1024, B_OR, 1}, {1029, B_AND, 1},  // add only
        {1012, B_ADD, 1}, {1023, B_ADD, 1}, {1026, B_ADD, 1}, {1031, B_ADD, 1},  // all but add
        {1121, B_ADD, 0x100}, {1138, B_ADD, 0x1FF},                              // a byte constant
        {1153, B_ADD, 255}, {1166, B_ADD, 512},                                  // 256
    };
    for (const Bad& c : cases) {
        const RuleShape s = shapeOf(c.rule);
        std::vector<Leaf> leaves;
        for (const std::string& cls : s.leaves) leaves.push_back(leafAt(atOf(cls, false), 4, 0));
        EXPECT_DEATH(run(2, c.rule, nodeOf(c.rule, c.cop, c.constant), leaves, frame(loc("a", 6))),
                     "Internal compiler error")
            << "rule " << c.rule;
    }
}

// ---- Runs on the core model ----

namespace {

struct Variant {
    int cop = B_ADD;
    int sameKid = -1;    // the kid that is the destination itself
    int32_t slotK = 4;   // offset of a general stack slot
    bool fsr0Dest = false, tblDest = false;
};

struct Outcome {
    bool ran = true;
    uint32_t got = 0, want = 0;
    std::string pointers;  // empty when FSR2, FSR0 and TBLPTR end where they should
};

class TradArith16Run : public TradArith16 {
protected:
    std::mt19937 rng_{20261218};
    uint32_t random16() { return static_cast<uint32_t>(rng_()) & 0xFFFF; }

    static uint32_t addressOf(Q8xSim& sim, symbol* s) { return sim.address_of(s); }

    // C's value of the rule's operation on x and y (y the constant where
    // the rule has one), cut to the result's width.
    static uint32_t cValue(int rule, const RuleShape& s, int cop, uint32_t x, uint32_t y) {
        const std::string text = sel::_string[rule];
        const int op = opOf(text);
        const int16_t sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
        uint32_t r = 0;
        switch (op) {
            case I_cop16:
                r = cop == B_ADD ? x + y : cop == B_AND ? x & y : cop == B_OR ? x | y : x ^ y;
                break;
            case I_SUB16: r = x - y; break;
            case I_MUL16S: r = static_cast<uint32_t>(static_cast<int32_t>(sx) * sy); break;
            case I_MUL16U: r = x * y; break;
            case I_DIV16S: r = static_cast<uint32_t>(sx / sy); break;
            case I_DIV16U: r = x / y; break;
            case I_MOD16S: r = static_cast<uint32_t>(sx % sy); break;
            case I_MOD16U: r = x % y; break;
            case I_C16TO8:
                r = text.find("I_DIV16S") != std::string::npos ? static_cast<uint32_t>(sx / 256) : x / 256;
                break;
        }
        if (s.lhs == "aarg32") return r;
        if (s.lhs == "wregC") return r & 0x1FF;
        if (s.lhs == "wregZE" || s.lhs == "v8stk") return r & 0xFF;
        return r & 0xFFFF;
    }

    Outcome evaluate(int rule, const Variant& v, uint32_t x, uint32_t y) {
        const RuleShape s = shapeOf(rule);
        auto sim = standardMachine();
        bindFixedMathLibrary(*sim);
        Leaf dest = destOf(s.lhs);
        uint32_t destAddr = s.lhs == "rv16ram16" ? kB : kA + 6;
        if (v.fsr0Dest) dest = loc("fsr0l");
        if (v.tblDest) dest = loc("tblptrl");
        uint32_t vals[2] = {x, y};
        std::vector<Leaf> leaves;
        int wValue = -1;
        bool carry = true;
        bool fsr0Walked = false, romWalked = false;
        const int32_t treeConst = treeConstantOf(rule);
        int32_t icnst = 0;
        for (size_t i = 0; i < s.leaves.size(); ++i) {
            const std::string& cls = s.leaves[i];
            const int n = byteClass(cls) ? 1 : 2;
            uint32_t& val = vals[i];
            val &= n == 1 ? 0xFF : cls == "wregC" ? 0x1FF : 0xFFFF;
            const bool second = i == 1 && atOf(s.leaves[0], false) == atOf(cls, false);
            const At at = atOf(cls, second);
            if (static_cast<int>(i) == v.sameKid || cls == "rv16ram8" || cls == "rv16ram16") {
                sim->put(destAddr, 2, val);
                leaves.push_back(dest);
                continue;
            }
            leaves.push_back(leafAt(at, v.slotK, 0));
            switch (at) {
                case At::Acc: sim->put(kA + 2, n, val); break;
                case At::Acc2: sim->put(kA + 4, n, val); break;
                case At::Bank: sim->put(kC, n, val); break;
                case At::Bank2: sim->put(kP, n, val); break;
                case At::Slot: sim->put(kFsr2 + v.slotK, n, val); break;
                case At::Slot0: sim->put(kFsr2, n, val); break;
                case At::Fsr0: sim->put(kFsr0, n, val); fsr0Walked = n == 2; break;
                case At::Rom: sim->put_rom(kTblptr, 2, val); romWalked = true; break;
                case At::WZe: wValue = static_cast<int>(val); carry = (rng_() & 1) != 0; break;
                case At::WC: wValue = static_cast<int>(val & 0xFF); carry = (val & 0x100) != 0; break;
                case At::Gconst: leaves.back() = konst(static_cast<int32_t>(val)); break;
                case At::Icnst:
                    icnst = static_cast<int32_t>(val);
                    leaves.back() = byteValue(icnst);
                    break;
                case At::AArg: sim->put(addressOf(*sim, AARGB1sym), 2, val); break;
                case At::BArg: sim->put(addressOf(*sim, BARGB1sym), 2, val); break;
                case At::None: break;
            }
        }
        if (s.leaves.size() == 1) vals[1] = static_cast<uint32_t>(treeConst) & 0xFFFF;
        pcodell_t* p = nodeOf(rule, v.cop, treeConst < 0 ? 1 : treeConst);
        AttribFrame out = run(2, rule, p, leaves, frame(dest));
        if (wValue >= 0) {
            sim->set_w(static_cast<uint8_t>(wValue));
            sim->set_flag(Q8xSim::C, carry);
        }
        Outcome o;
        Q8xSim::Result r = sim->run(out.ilist);
        if (!r.ok) {
            o.ran = false;
            o.pointers = r.error;
            return o;
        }
        o.want = cValue(rule, s, v.cop, vals[0], vals[1]);
        if (s.lhs == "aarg32") o.got = sim->get(addressOf(*sim, AARGB3sym), 4);
        else if (s.lhs == "aarg16") o.got = sim->get(addressOf(*sim, AARGB1sym), 2);
        else if (s.lhs == "rem16") o.got = sim->get(addressOf(*sim, REMB1sym), 2);
        else if (s.lhs == "wregC") o.got = sim->w() | (sim->flag(Q8xSim::C) ? 0x100u : 0u);
        else if (s.lhs == "wregZE") o.got = sim->w();
        else if (s.lhs == "prod") o.got = sim->mem[Q8xSim::A_PRODL] | sim->mem[Q8xSim::A_PRODH] << 8;
        else if (s.lhs == "v8stk") o.got = sim->get(kFsr2 + static_cast<uint32_t>(out.offset), 1);
        else if (v.fsr0Dest) o.got = sim->fsr(0);
        else if (v.tblDest) o.got = sim->tblptr() & 0xFFFF;
        else o.got = sim->get(destAddr, 2);
        if (v.fsr0Dest) o.want &= 0xFFF;  // FSR0 holds 12 bits
        std::ostringstream why;
        if (sim->fsr(2) != kFsr2) why << " FSR2 " << std::hex << sim->fsr(2);
        if (!v.fsr0Dest && sim->fsr(0) != kFsr0 + (fsr0Walked ? 2 : 0)) why << " FSR0 " << std::hex << sim->fsr(0);
        if (!v.tblDest && sim->tblptr() != kTblptr + (romWalked ? 2 : 0)) why << " TBLPTR " << std::hex << sim->tblptr();
        o.pointers = why.str();
        return o;
    }

    // Every variant of a rule the core model runs it in.
    std::vector<Variant> variantsOf(int rule) {
        const RuleShape s = shapeOf(rule);
        const bool generalSlot = std::find(s.leaves.begin(), s.leaves.end(), "v16stk") != s.leaves.end() ||
                                 std::find(s.leaves.begin(), s.leaves.end(), "v8stk") != s.leaves.end();
        std::vector<Variant> out;
        for (int cop : copsOf(rule)) {
            for (int32_t k : generalSlot ? std::vector<int32_t>{4, 0, -6} : std::vector<int32_t>{4}) {
                Variant v;
                v.cop = cop;
                v.slotK = k;
                out.push_back(v);
            }
            for (int kid : inPlaceKidsOf(rule)) {
                Variant v;
                v.cop = cop;
                v.sameKid = kid;
                out.push_back(v);
            }
        }
        if (fsr0DestRule(rule)) {
            Variant v;
            v.fsr0Dest = true;
            out.push_back(v);
        }
        if (tblDestRule(rule)) {
            Variant v;
            v.tblDest = true;
            out.push_back(v);
        }
        return out;
    }

    // Operand pairs: the 16-bit edges against each other, then random ones.
    std::vector<std::pair<uint32_t, uint32_t>> pairs() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t x : edges16())
            for (uint32_t y : edges16()) out.push_back({x, y});
        for (int i = 0; i < 24; ++i) out.push_back({random16(), random16()});
        out.push_back({0x1FF, 0x0001});  // 9-bit W and carry with a low byte that carries
        out.push_back({0x0080, 0x00FF});
        return out;
    }

    // Runs the rule over every variant and pair; the first wrong result of
    // each variant is reported.
    void check(int rule) {
        SCOPED_TRACE(std::string("rule ") + std::to_string(rule) + " " + sel::_string[rule]);
        const std::string text = sel::_string[rule];
        const bool divides = text.find("I_DIV") != std::string::npos || text.find("I_MOD") != std::string::npos;
        const bool isSigned = text.find("16S(") != std::string::npos;
        const RuleShape s = shapeOf(rule);
        const bool hasIcnst = std::find(s.leaves.begin(), s.leaves.end(), "icnst") != s.leaves.end();
        for (const Variant& v : variantsOf(rule)) {
            for (auto [x, y] : pairs()) {
                if (hasIcnst) y = static_cast<uint32_t>(kConstants[(x ^ y) % std::size(kConstants)]) & 0xFFFF;
                const uint32_t y16 = y & (s.leaves.size() > 1 && byteClass(s.leaves[1]) ? 0xFF : 0xFFFF);
                if (divides && s.leaves.size() > 1 && y16 == 0) continue;
                if (divides && isSigned && (x & 0xFFFF) == 0x8000 && y16 == 0xFFFF) continue;  // overflows in C
                const Outcome o = evaluate(rule, v, x, y);
                if (!o.ran || o.got != o.want || !o.pointers.empty()) {
                    ADD_FAILURE() << std::hex << "x " << x << " y " << y << " cop " << v.cop << " same "
                                  << v.sameKid << " k " << std::dec << v.slotK << (v.fsr0Dest ? " D=FSR0" : "")
                                  << (v.tblDest ? " D=TBLPTR" : "") << std::hex << ": got " << o.got << ", C gives "
                                  << o.want << o.pointers;
                    break;
                }
            }
        }
    }

    // Constants of the in-place division and modulus: powers of two, -1,
    // 1, and ones that need the library.
    static constexpr int32_t kConstants[] = {1, 2, 3, 7, 8, 10, 256, 1000, 0x4000, 0x7FFF, -1, -2, -3, -16, -1000,
                                             -32768};
};

// Values that straddle a bank boundary: the rows that select the bank of
// byte 1 apart reach it (the other rows select the base location's bank).
TEST_F(TradArith16Run, HighBytesAcrossABankBoundary) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        uint32_t dest;  // where b lies
        uint32_t want;
    };
    const Case cases[] = {
        {1010, {{}, loc("p")}, 0x4FF, (0x12F0 + 0x80) & 0xFFFF},        // W + p into b, both straddling
        {1059, {loc("p"), slot(4)}, kB, (0x12F0 - 0x0345) & 0xFFFF},  // p - a slot into b
    };
    for (const Case& c : cases) {
        auto sim = standardMachine();
        sim->place(sym("p"), 0x2FF);
        sim->place(sym("b"), c.dest);
        sim->put(0x2FF, 2, 0x12F0);
        sim->put(kFsr2 + 4, 2, 0x0345);
        AttribFrame out = run(2, c.rule, nodeOf(c.rule, B_ADD, 1), c.leaves, frame(loc("b")));
        sim->set_w(0x80);
        Q8xSim::Result r = sim->run(out.ilist);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim->get(c.dest, 2), c.want) << "rule " << c.rule;
    }
}

TEST_F(TradArith16Run, AddAndBitwiseGiveCsValues) {
    for (int rule = 947; rule <= 1045; ++rule)
        if (ownRule(rule)) check(rule);
}

TEST_F(TradArith16Run, SubtractionGivesCsValues) {
    for (int rule = 1046; rule <= 1092; ++rule)
        if (ownRule(rule)) check(rule);
}

TEST_F(TradArith16Run, MultiplicationDivisionAndModulusGiveCsValues) {
    // Rule 1153 names the high byte of a signed dividend, which is not the
    // quotient by 256 of a negative one; the labeler never chooses it.
    for (int rule = 1093; rule <= 1183; ++rule)
        if (ownRule(rule) && rule != 1153) check(rule);
}

}  // namespace
