// Runs one rule action over operands placed in a model Q8X core: each
// operand is put where its value class says (access or banked RAM, a stack
// slot, behind FSR0 or TBLPTR, a library argument on the software stack,
// W with or without the carry, a constant), the action's code is run, and
// the test reads the result where the rule leaves it.
#pragma once

#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"
#include "grammar_tables.h"

// Where an operand is.
enum class Put {
    Acc,     // access RAM "a" at an offset of its own
    Bank,    // banked "c"
    Bank2,   // banked "p"
    Slot,    // stack slot 4
    Slot2,   // stack slot 8
    Fsr0,    // the bytes at FSR0
    Rom,     // the program-memory bytes at TBLPTR
    Arg,     // the two bytes below FSR1
    WZe,     // W, the high byte 0
    WC,      // W and the carry (bit 8)
    Const,   // a general integer constant
    Icnst,   // an integer constant (int_value)
    Dest,    // the destination itself (already computed into it)
    None,    // a leaf without a frame
};

// The destination of a case: access "a" (offset 0), banked "b", or the
// stack slot 12.
enum class Dst { Acc, Bank, Slot };

class ArithSimTest : public ActionTest {
protected:

    void resetMachine() {
        sim_ = standardMachine();
        leaves_.clear();
        wValue_ = -1;
        argBytes_ = 0;
    }

    AttribFrame destFrame(Dst d) const {
        AttribFrame f{};
        if (d == Dst::Acc) f.sym = const_cast<ArithSimTest*>(this)->sym("a");
        if (d == Dst::Bank) f.sym = const_cast<ArithSimTest*>(this)->sym("b");
        if (d == Dst::Slot) f.offset = 12;
        return f;
    }
    uint32_t destAddress(Dst d) const { return d == Dst::Acc ? kA : d == Dst::Bank ? kB : kFsr2 + 12; }

    // Places an operand of `bytes` bytes; W-held values are set last by
    // run() so that nothing placed after them disturbs W or the carry.
    void place(Put where, uint32_t v, Dst dst, int bytes = 2) {
        switch (where) {
            case Put::Acc: {
                const int32_t off = 2 + 2 * static_cast<int32_t>(leaves_.size());
                sim_->put(kA + off, bytes, v);
                leaves_.push_back(loc("a", off));
                break;
            }
            case Put::Bank: sim_->put(kC, bytes, v); leaves_.push_back(loc("c")); break;
            case Put::Bank2: sim_->put(kP, bytes, v); leaves_.push_back(loc("p")); break;
            case Put::Slot: sim_->put(kFsr2 + 4, bytes, v); leaves_.push_back(slot(4)); break;
            case Put::Slot2: sim_->put(kFsr2 + 8, bytes, v); leaves_.push_back(slot(8)); break;
            case Put::Fsr0: sim_->put(kFsr0, bytes, v); leaves_.push_back({}); break;
            case Put::Rom: sim_->put_rom(kTblptr, bytes, v); leaves_.push_back({}); break;
            case Put::Arg:
                sim_->put(kFsr1 - 2, 2, v);
                argBytes_ = 2;
                leaves_.push_back({});
                break;
            case Put::WZe:
            case Put::WC:
                wValue_ = static_cast<int32_t>(v);
                leaves_.push_back({});
                break;
            case Put::Const: leaves_.push_back(konst(static_cast<int32_t>(v))); break;
            case Put::Icnst: leaves_.push_back(byteValue(static_cast<int32_t>(v))); break;
            case Put::Dest: {
                sim_->put(destAddress(dst), bytes, v);
                AttribFrame f = destFrame(dst);
                Leaf l;
                l.sym = dst == Dst::Acc ? "a" : dst == Dst::Bank ? "b" : nullptr;
                l.offset = f.offset;
                leaves_.push_back(l);
                break;
            }
            case Put::None: break;
        }
    }

    // Runs the rule's action over the placed leaves, then its code on the
    // core; the own frame afterwards.
    AttribFrame runOnCore(int rule, pcodell_t* p, Dst dst) {
        AttribFrame out = run(2, rule, p, leaves_, destFrame(dst));
        if (wValue_ >= 0) {
            sim_->set_w(static_cast<uint8_t>(wValue_));
            sim_->set_flag(Q8xSim::C, (wValue_ & 0x100) != 0);
        }
        Q8xSim::Result r = sim_->run(out.ilist);
        EXPECT_TRUE(r.ok) << r.error;
        return out;
    }

    uint32_t random16() { return static_cast<uint32_t>(rng_()) & 0xFFFF; }

    std::unique_ptr<Q8xSim> sim_;
    std::vector<Leaf> leaves_;
    int32_t wValue_ = -1;
    int argBytes_ = 0;
    std::mt19937 rng_{20261217};
};

// Boundary operands of 16-bit arithmetic: the byte edges and the word edges.
inline const std::vector<uint32_t>& edges16() {
    static const std::vector<uint32_t> v = {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFF00, 0xFFFF, 0x1234};
    return v;
}

// A rule's pattern as the grammar's rule text gives it: the result class,
// the leaves' classes left to right, and which operand of the root (if
// either) is a frameless 16-bit constant.
struct RuleShape {
    std::string lhs;
    std::vector<std::string> leaves;
    bool constLeft = false, constRight = false;
};

inline RuleShape shapeOf(int rule) {
    const std::string text = sel::_string[rule];
    RuleShape s;
    const size_t colon = text.find(':');
    s.lhs = text.substr(0, colon);
    std::string pattern = text.substr(colon + 2);
    // The operation's operands: the text between its first '(' and the
    // comma at depth 1; a conversion around it is looked through.
    size_t open = pattern.find('(');
    size_t comma = std::string::npos;
    for (;;) {
        int depth = 0;
        for (size_t i = open; i < pattern.size(); ++i) {
            if (pattern[i] == '(') ++depth;
            if (pattern[i] == ')') --depth;
            if (pattern[i] == ',' && depth == 1) comma = i;
        }
        if (comma != std::string::npos || open == std::string::npos || pattern.compare(open + 1, 2, "I_") != 0 ||
            pattern.find('(', open + 1) == std::string::npos)
            break;
        open = pattern.find('(', open + 1);
    }
    if (comma != std::string::npos) {
        s.constLeft = pattern.compare(open + 1, 8, "I_CNST16") == 0;
        s.constRight = pattern.compare(comma + 1, 8, "I_CNST16") == 0;
    }
    std::string word;
    for (size_t i = open; i <= pattern.size(); ++i) {
        const char ch = i < pattern.size() ? pattern[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
            continue;
        }
        if (!word.empty() && std::islower(static_cast<unsigned char>(word[0]))) s.leaves.push_back(word);
        word.clear();
    }
    return s;
}

// Where a 16-bit leaf class is placed; the second operand of the same
// storage gets the second place.
inline Put placeOf(const std::string& cls, bool second) {
    if (cls == "v16ram8" || cls == "s16ram8") return Put::Acc;
    if (cls == "v16ram16") return second ? Put::Bank2 : Put::Bank;
    if (cls == "v16stk_i") return second ? Put::Slot2 : Put::Slot;
    if (cls == "rv16fsr0") return Put::Fsr0;
    if (cls == "rv16tblptr") return Put::Rom;
    if (cls == "marg16") return Put::Arg;
    if (cls == "wregZE") return Put::WZe;
    if (cls == "wregC") return Put::WC;
    if (cls == "gcnst") return Put::Const;
    if (cls == "icnst") return Put::Icnst;
    if (cls == "rv16ram8" || cls == "rv16ram16" || cls == "rv16stk_i") return Put::Dest;
    // Bytes, as the operands of a conversion or of a byte operation.
    if (cls == "v8ram8" || cls == "s8ram8") return Put::Acc;
    if (cls == "v8ram16") return second ? Put::Bank2 : Put::Bank;
    if (cls == "v8stk_i") return second ? Put::Slot2 : Put::Slot;
    if (cls == "rv8fsr0") return Put::Fsr0;
    if (cls == "rv8tblptr") return Put::Rom;
    if (cls == "wreg") return Put::WZe;
    // A variable at a fixed address, or a stack slot, named by its address.
    if (cls == "pram8") return Put::Acc;
    if (cls == "pram16") return Put::Bank;
    if (cls == "pstk_i") return Put::Slot;
    return Put::None;
}

inline Dst destOf(const std::string& lhs) {
    if (lhs == "rv16ram16") return Dst::Bank;
    if (lhs == "rv16stk_i") return Dst::Slot;
    return Dst::Acc;
}

// ---- Golden sequences (golden_file.h) ----

// The standard leaf of a class: access "a" at 2 (then 4), banked "c"
// (then "p"), slots 4 (then 8), the constant 0x1234, the destination.
// The standard destinations: access "a" at 6, banked "b", slot 12.
inline Leaf standardDest(const std::string& lhs) {
    if (lhs == "rv16ram16" || lhs == "rv8ram16") return loc("b");
    if (lhs == "rv16stk_i") return slot(12);
    return loc("a", 6);
}
inline Leaf standardLeaf(const std::string& cls, bool second, const Leaf& dest) {
    const Put put = placeOf(cls, second);
    if (cls == "v8ram8" || cls == "s8ram8" || cls == "pram8") return loc("a", second ? 4 : 2);
    if (cls == "v8ram16" || cls == "pram16") return loc(second ? "p" : "c");
    if (cls == "v8stk_i" || cls == "pstk_i") return slot(second ? 8 : 4);
    switch (put) {
        case Put::Acc: return loc("a", second ? 4 : 2);
        case Put::Bank: return loc("c");
        case Put::Bank2: return loc("p");
        case Put::Slot: return slot(4);
        case Put::Slot2: return slot(8);
        case Put::Const: return konst(0x1234);
        case Put::Icnst: return byteValue(0x1234);
        case Put::Dest: return dest;
        default: return {};
    }
}
