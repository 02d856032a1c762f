// Fixture of the shift and complement rule tests: the golden runs of the
// action fixture, and runs of one action on the core model with each
// operand placed in real memory (W operands come from kid code that loads
// them), so a rule can be checked against C over many values and counts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "matcher.h"

namespace shifttest {

// Where an operand or a destination lives for a run on the core model.
enum class At {
    W,       // computed into W by the kid's code (MOVLW)
    WZ,      // as W, with Z set from it (MOVLW; ANDLW 0xFF)
    Access,  // access RAM
    Banked,  // banked RAM
    Stack,   // a software-stack slot
    Fsr0,    // data memory at FSR0
    Tbl,     // program memory at TBLPTR
    Marg,    // pushed on the software stack, just below FSR1
    Icnst,   // an integer constant kid (K.icnst)
    Gcnst,   // a general constant kid
    Tree,    // the node's constant child; no frame
    Own,     // computed into the destination (in place)
};

struct Operand {
    At at;
    uint32_t value;
};

class ShiftTest : public ActionTest {
protected:
    static constexpr int32_t kOwnSlot = 16;

    // A node of `op` whose two children are constants `left` and `right`;
    // the rules with a constant operand read it from there.
    pcodell_t* tree(int op, int32_t left = 0, int32_t right = 0, int constOp = I_CNST8) {
        pcodell_t* l = node(constOp);
        pcodell_t* r = node(I_CNST8);
        l->data.expr.cnst.value.value.int32 = left;
        r->data.expr.cnst.value.value.int32 = right;
        return owned(node(op, l, r));
    }

    void resetMachine() {
        sim_ = standardMachine();
    }

    // The destination of a result of `n` bytes: access "a", banked "b" or
    // a stack slot; filled with a pattern the result must replace.
    AttribFrame destination(At where, int n) {
        switch (where) {
            case At::Access: sim_->put(kA, n, 0xA5A5A5A5u); return at(sym("a"));
            case At::Banked: sim_->put(kB, n, 0xA5A5A5A5u); return at(sym("b"));
            case At::Stack: sim_->put(kFsr2 + kOwnSlot, n, 0xA5A5A5A5u); return at(nullptr, kOwnSlot);
            default: return {};
        }
    }
    uint32_t destinationValue(At where, int n) const {
        switch (where) {
            case At::Access: return sim_->get(kA, n);
            case At::Banked: return sim_->get(kB, n);
            case At::Stack: return sim_->get(kFsr2 + kOwnSlot, n);
            default: return 0;
        }
    }
    uint32_t addressOf(At where, int index) const {
        switch (where) {
            case At::Access: return kA + 8 + 8 * static_cast<uint32_t>(index);
            case At::Banked: return index == 0 ? kC : kP;
            case At::Stack: return kFsr2 + 4 + 8 * static_cast<uint32_t>(index);
            case At::Fsr0: return kFsr0;
            case At::Marg: return kFsr1 - 2u;
            default: return 0;
        }
    }

    // Places operand `index` of `n` bytes; `own` is the destination for
    // At::Own. Returns the leaf (none for At::Tree) and its kid code.
    bool place(const Operand& o, int n, int index, At ownAt, std::vector<Leaf>& leaves, std::vector<ocode*>& code) {
        const uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1;
        const uint32_t v = o.value & mask;
        ocode* kidCode = nullptr;
        Leaf leaf;
        switch (o.at) {
            case At::W:
            case At::WZ:
                kidCode = objInst(i18_MOVLW(static_cast<uint8_t>(v)), 7, "t.c");
                if (o.at == At::WZ) kidCode = objAppend(kidCode, objInst(i18_ANDLW(0xFF), 7, "t.c"));
                break;
            case At::Access:
                sim_->put(addressOf(o.at, index), n, v);
                leaf = loc("a", 8 + 8 * index);
                break;
            case At::Banked:
                sim_->put(addressOf(o.at, index), n, v);
                leaf = loc(index == 0 ? "c" : "p");
                break;
            case At::Stack:
                sim_->put(addressOf(o.at, index), n, v);
                leaf = slot(4 + 8 * index);
                break;
            case At::Fsr0: sim_->put(kFsr0, n, v); break;
            case At::Tbl: sim_->put_rom(kTblptr, n, v); break;
            case At::Marg: sim_->put(kFsr1 - static_cast<uint32_t>(n), n, v); break;
            case At::Icnst: leaf = byteValue(static_cast<int32_t>(o.value)); break;
            case At::Gcnst: leaf = konst(static_cast<int32_t>(v)); break;
            case At::Tree: return false;
            case At::Own:
                switch (ownAt) {
                    case At::Access: sim_->put(kA, n, v); leaf = loc("a"); break;
                    case At::Banked: sim_->put(kB, n, v); leaf = loc("b"); break;
                    case At::Stack: sim_->put(kFsr2 + kOwnSlot, n, v); leaf = slot(kOwnSlot); break;
                    case At::Fsr0: sim_->put(kFsr0, n, v); break;
                    case At::Tbl: sim_->put_rom(kTblptr, n, v); break;
                    default: break;
                }
                break;
        }
        leaves.push_back(leaf);
        code.push_back(kidCode);
        return true;
    }

    // Runs the pass-2 action of `rule` with the leaves' frames and code;
    // returns the own frame afterwards.
    AttribFrame runWith(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, const std::vector<ocode*>& code,
                        AttribFrame start) {
        std::vector<AttribFrame> kids;
        for (size_t i = 0; i < leaves.size(); ++i) {
            kids.push_back(frame(leaves[i]));
            kids.back().ilist = code[i];
        }
        return runKept(2, rule, p, kids, start);
    }

    std::unique_ptr<Q8xSim> sim_;
    std::mt19937 rnd_{2024};
};

// Sample values of a width: zero, one, the top bit alone, all ones, the
// patterns with top bit set and clear, and a few random ones.
inline std::vector<uint32_t> samples(int n, std::mt19937& rnd) {
    const uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1;
    std::vector<uint32_t> v = {0, 1, (mask >> 1) + 1, mask, 0xA5A5A5A5u & mask, 0x5A5A5A5Au & mask, mask >> 1};
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint32_t>(rnd()) & mask);
    return v;
}

// C's result of a logical shift of an n-byte value: every count of the
// width and more leaves 0.
inline uint32_t cShift(uint32_t v, unsigned count, bool left, int n) {
    const uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1;
    if (count >= 8u * static_cast<unsigned>(n)) return 0;
    return (left ? v << count : (v & mask) >> count) & mask;
}


// A rule's shape read from its grammar text, e.g.
// "rv16stk_i: I_SHR16(v16stk_i,I_CNST8)": the result class, the operator and
// the innermost class of each operand (a terminal constant names itself).
struct Shape {
    std::string lhs, op;
    std::string arg[2];
    std::string wrap[2];  // the operator around an operand, e.g. I_IND16RAM16
    int width = 0;        // bytes
    bool left = false;
    bool assign = false;
};

inline Shape shapeOf(int rule) {
    Shape s;
    const std::string t = sel::_string[rule];
    const size_t colon = t.find(':');
    s.lhs = t.substr(0, colon);
    std::string rest = t.substr(colon + 2);
    const size_t open = rest.find('(');
    s.op = rest.substr(0, open);
    std::string inner = rest.substr(open + 1, rest.size() - open - 2);
    // Split at the top-level comma.
    int depth = 0;
    size_t cut = std::string::npos;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '(') ++depth;
        if (inner[i] == ')') --depth;
        if (inner[i] == ',' && depth == 0) cut = i;
    }
    const std::string parts[2] = {inner.substr(0, cut), cut == std::string::npos ? "" : inner.substr(cut + 1)};
    for (int i = 0; i < 2; ++i) {
        std::string a = parts[i];
        const size_t o = a.find('(');
        if (o != std::string::npos) {
            s.wrap[i] = a.substr(0, o);
            a = a.substr(a.rfind('(') + 1);
            a = a.substr(0, a.find(')'));
        }
        s.arg[i] = a;
    }
    s.left = s.op.find("SHL") != std::string::npos;
    s.assign = s.op.back() == 'A';
    const std::string digits = s.op.substr(5, 2);
    s.width = digits == "8" || digits == "8A" ? 1 : std::stoi(digits) / 8;
    return s;
}

inline bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Where a class places its value for a run.
inline At placeOf(const std::string& cls) {
    if (cls == "wreg" || cls == "wregZE") return At::W;
    if (cls == "wreg_Z") return At::WZ;
    if (cls == "icnst") return At::Icnst;
    if (cls == "gcnst") return At::Gcnst;
    if (cls.rfind("I_CNST", 0) == 0) return At::Tree;
    if (cls == "marg16") return At::Marg;
    if (has(cls, "fsr0")) return At::Fsr0;
    if (has(cls, "tblptr")) return At::Tbl;
    if (cls.rfind("rv", 0) == 0) return At::Own;
    if (has(cls, "stk_i")) return At::Stack;
    if (has(cls, "ram16") || cls == "tmp32") return At::Banked;
    return At::Access;
}

// Where the result of a class lies: a destination handed down, or the
// object itself.
inline At resultOf(const Shape& s) {
    if (s.lhs == "prod") return At::Tree;
    if (s.lhs.rfind("rv", 0) == 0 && !has(s.lhs, "fsr0") && !has(s.lhs, "tblptr")) {
        if (has(s.lhs, "stk_i")) return At::Stack;
        return has(s.lhs, "ram16") ? At::Banked : At::Access;
    }
    return placeOf(s.arg[0]);  // in place: the object
}

struct RunResult {
    bool ok;
    std::string error;
    uint32_t value;
    uint16_t fsr0, fsr1;
    uint32_t tblptr;
};

class RuleRunTest : public ShiftTest {
protected:
    // The constant counts the matcher gives the rule, from its cost.
    std::vector<unsigned> acceptedCounts(int rule, int op, const std::vector<unsigned>& candidates) {
        std::vector<unsigned> out;
        const sel::RuleInfo& info = sel::_rules[rule];
        for (unsigned n : candidates) {
            pcodell_t* p = tree(op, 1, static_cast<int32_t>(n));
            if (info.costExpr < 0 || sel::evalCostExpr(info.costExpr, p) < 10000) out.push_back(n);
        }
        return out;
    }

    // Runs `rule` with operand value v and count n placed as its grammar text
    // says; the result as its class says.
    RunResult runRule(int rule, const Shape& s, int op, uint32_t v, unsigned n) {
        resetMachine();
        const At res = resultOf(s);
        const bool intoDest = s.lhs.rfind("rv", 0) == 0 && (res == At::Access || res == At::Banked || res == At::Stack) &&
                              !s.assign;
        AttribFrame own = intoDest ? destination(res, s.width) : AttribFrame{};
        std::vector<Leaf> leaves;
        std::vector<ocode*> code;
        At a0 = placeOf(s.arg[0]);
        const int n0 = s.wrap[0] == "I_C8TO16U" ? 1 : s.width;
        place({a0, v}, a0 == At::Own ? n0 : s.width, static_cast<int>(leaves.size()), res, leaves, code);
        place({placeOf(s.arg[1]), n}, 1, static_cast<int>(leaves.size()), res, leaves, code);
        AttribFrame out = runWith(rule, tree(op, 1, static_cast<int32_t>(n)), leaves, code, own);
        if (out.sym != nullptr && sim_->address_of(out.sym) == 0xFFFFFFFFu) sim_->place(out.sym, 0x500);
        Q8xSim::Result r = sim_->run(out.ilist);
        RunResult got{r.ok, r.error, 0, sim_->fsr(0), sim_->fsr(1), sim_->tblptr()};
        if (intoDest) {
            got.value = destinationValue(res, s.width);
        } else if (s.lhs == "prod") {
            got.value = sim_->get(Q8xSim::A_PRODL, 2);
        } else {
            switch (res) {
                case At::Fsr0: got.value = sim_->get(kFsr0, s.width); break;
                case At::Tbl: got.value = sim_->get_rom(kTblptr, s.width); break;
                default: got.value = sim_->get(addressOf(res, 0), s.width); break;
            }
        }
        return got;
    }

    static int opOf(const std::string& name) {
        static const std::map<std::string, int> ops = {
            {"I_SHL16", I_SHL16}, {"I_SHR16", I_SHR16}, {"I_SHL16A", I_SHL16A}, {"I_SHR16A", I_SHR16A},
            {"I_SHL24", I_SHL24}, {"I_SHR24", I_SHR24}, {"I_SHL24A", I_SHL24A}, {"I_SHR24A", I_SHR24A},
            {"I_SHL32", I_SHL32}, {"I_SHR32", I_SHR32}, {"I_SHL32A", I_SHL32A}, {"I_SHR32A", I_SHR32A}};
        return ops.at(name);
    }

    // Runs every rule of [lo, hi] (those in `skip` aside) over counts 0 to
    // width + 1 that the rule takes and sample values, against C's logical
    // shift of the width. `beyond` gives what a count of the width or more
    // does where the design differs from "all bits out": the count it
    // actually shifts by, or -1 for "unchanged".
    void verifyRules(int lo, int hi, const std::set<int>& skip = {},
                     std::function<int(int rule, unsigned n)> beyond = nullptr) {
        for (int rule = lo; rule <= hi; ++rule) {
            if (skip.count(rule)) continue;
            const Shape s = shapeOf(rule);
            const int op = opOf(s.op);
            const unsigned top = 8u * static_cast<unsigned>(s.width) + 1;
            std::vector<unsigned> counts;
            for (unsigned n = 0; n <= top; ++n) counts.push_back(n);
            if (placeOf(s.arg[1]) == At::Tree) {
                counts.push_back(255);
                counts = acceptedCounts(rule, op, counts);
            }
            ASSERT_FALSE(counts.empty()) << "rule " << rule << " takes no count";
            const At a0 = placeOf(s.arg[0]);
            for (unsigned n : counts)
                for (uint32_t v : samples(s.width, rnd_)) {
                    SCOPED_TRACE("rule " + std::to_string(rule) + " \"" + sel::_string[rule] + "\" value " +
                                 std::to_string(v) + " count " + std::to_string(n));
                    uint32_t x = v & (s.width == 4 ? 0xFFFFFFFFu : (1u << (8 * s.width)) - 1);
                    if (s.wrap[0] == "I_C8TO16U" || s.arg[0] == "wregZE") x &= 0xFF;
                    if (a0 == At::Tree) x = 1;  // the constant 1 shifted
                    RunResult r = runRule(rule, s, op, v, n);
                    ASSERT_TRUE(r.ok) << r.error;
                    int eff = static_cast<int>(n);
                    if (n >= 8u * static_cast<unsigned>(s.width) && beyond) eff = beyond(rule, n);
                    const uint32_t want = eff < 0 ? x : cShift(x, static_cast<unsigned>(eff), s.left, s.width);
                    ASSERT_EQ(r.value, want);
                    ASSERT_EQ(r.fsr1, a0 == At::Marg ? kFsr1 - 2 : kFsr1) << "FSR1";
                    if (has(s.lhs, "fsr0")) {
                        ASSERT_EQ(r.fsr0, kFsr0) << "FSR0 back at the object";
                    }
                    if (has(s.lhs, "tblptr")) {
                        ASSERT_EQ(r.tblptr, kTblptr) << "TBLPTR back at the object";
                    }
                }
        }
    }
};

}  // namespace shifttest
