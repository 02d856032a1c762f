// Runs one rule action over operands placed in a model Q8X core: each
// operand is put where its value class says (access or banked RAM, a stack
// slot, behind FSR0 or TBLPTR, a library argument on the software stack,
// W with or without the carry, a constant), the action's code is run, and
// the test reads the result where the rule leaves it.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"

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

class ArithSimTest : public ActionTest {
protected:
    static constexpr uint16_t kFsr0 = 0x150, kFsr1 = 0x1C0, kFsr2 = 0x180;
    static constexpr uint32_t kTblptr = 0x1234;
    static constexpr uint32_t kA = 0x20, kB = 0x2A0, kC = 0x3B0, kP = 0x4C0;

    void resetMachine() {
        sim_ = std::make_unique<Q8xSim>();
        sim_->place(sym("a"), kA);
        sim_->place(sym("b"), kB);
        sim_->place(sym("c"), kC);
        sim_->place(sym("p"), kP);
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(7);  // no operand lives in bank 7
        leaves_.clear();
        wValue_ = -1;
        argBytes_ = 0;
    }

    // The destination of a case: access "a" (offset 0), banked "b", or the
    // stack slot 12.
    enum class Dst { Acc, Bank, Slot };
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
