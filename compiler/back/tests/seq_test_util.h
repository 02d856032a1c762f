// Fixture of the sequence-builder tests: operands of every kind a builder
// accepts, placed in the core model, and runs of built lists on it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compiler/back/gen18seq.h"
#include "compiler/back/tests/back_test_util.h"
#include "compiler/back/tests/q8x_sim.h"

enum class Kind { W, Near, Far, Indf0, Rom8, Rom, Stack0, StackK, Slot };

inline const char* kind_name(Kind k) {
    switch (k) {
        case Kind::W: return "W";
        case Kind::Near: return "near";
        case Kind::Far: return "banked";
        case Kind::Indf0: return "INDF0";
        case Kind::Rom8: return "TBLPTRL";
        case Kind::Rom: return "ROM";
        case Kind::Stack0: return "INDF2+0";
        case Kind::StackK: return "INDF2+k";
        case Kind::Slot: return "[k]";
    }
    return "?";
}

// One operand: how a builder names it and where its bytes live.
struct Loc {
    Kind kind;
    symbol* s;
    int32_t off;
    int32_t banked;
    uint32_t addr;  // data address, or program address for ROM kinds
    bool rom;
};

class SeqTest : public BackTest {
protected:
    static constexpr uint16_t kFsr0 = 0x150, kFsr1 = 0x1C0, kFsr2 = 0x180;
    static constexpr uint32_t kTblptr = 0x1234;
    static constexpr uint8_t kJunkBank = 7;

    void SetUp() override {
        BackTest::SetUp();
        sim_ = new Q8xSim();
        for (int r = 0; r < 4; ++r) {
            std::string nn = "near" + std::to_string(r), fn = "far" + std::to_string(r);
            near_[r] = var(nn.c_str(), NEAR_RANGE);
            far_[r] = var(fn.c_str(), FAR_RANGE);
            sim_->place(near_[r], 0x20u + 8u * r);
            sim_->place(far_[r], 0x2A0u + 8u * r);
        }
        reset_machine();
    }
    void TearDown() override {
        delete sim_;
        BackTest::TearDown();
    }

    // Pointers at their fixed places, BSR at a bank no operand lives in.
    void reset_machine() {
        sim_->set_fsr(0, kFsr0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, kFsr2);
        sim_->set_tblptr(kTblptr);
        sim_->set_bsr(kJunkBank);
    }

    // Operand of kind `k` for role r (roles keep distinct variables apart).
    Loc loc(Kind k, int r = 0) {
        switch (k) {
            case Kind::W: return {k, WREGsym, 0, 0, Q8xSim::A_WREG, false};
            case Kind::Near: return {k, near_[r], 0, 0, 0x20u + 8u * r, false};
            case Kind::Far: return {k, far_[r], 0, 1, 0x2A0u + 8u * r, false};
            case Kind::Indf0: return {k, INDF0sym, 0, 0, kFsr0, false};
            case Kind::Rom8: return {k, TBLPTRLsym, 0, 0, kTblptr, true};
            case Kind::Rom: return {k, &TBLPTRDEREFsym, 0, 0, kTblptr, true};
            case Kind::Stack0: return {k, INDF2sym, 0, 0, kFsr2, false};
            case Kind::StackK: return {k, INDF2sym, 5 + 6 * r, 0, kFsr2 + 5u + 6u * r, false};
            case Kind::Slot: return {k, nullptr, 5 + 6 * r, 0, kFsr2 + 5u + 6u * r, false};
        }
        return {};
    }

    void put(const Loc& l, int n, uint32_t v) {
        if (l.rom)
            sim_->put_rom(l.addr, n, v);
        else
            sim_->put(l.addr, n, v);
    }
    uint32_t get(const Loc& l, int n) const { return l.rom ? sim_->get_rom(l.addr, n) : sim_->get(l.addr, n); }

    // Runs the list (kept for release) and fails the test when the model
    // stops on something it cannot run.
    Q8xSim::Result run(ocode* list) {
        keep(list);
        Q8xSim::Result r = sim_->run(list);
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    }

    static std::string dump(const ocode* list) {
        std::string s;
        for (const std::string& l : text(list)) s += "  " + l + "\n";
        return s;
    }

    Q8xSim* sim_ = nullptr;
    symbol* near_[4] = {};
    symbol* far_[4] = {};
    std::mt19937 rng_{12345};
    uint32_t rnd() { return rng_(); }
};

// The value of an operation at a width, as C computes it.
inline uint32_t apply(int32_t cop, uint32_t a, uint32_t b) {
    switch (cop) {
        case B_ADD: return a + b;
        case B_AND: return a & b;
        case B_OR: return a | b;
        default: return a ^ b;
    }
}
// Program words of a list: every instruction node and pseudo branch.
inline int32_t words(const ocode* list) {
    int32_t n = 0;
    for (; list; list = list->next)
        if (list->type == OC_INST || (list->type >= OC_BRANCH && list->type <= OC_BNN)) ++n;
    return n;
}
inline uint32_t mask_of(int n) { return n >= 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }
