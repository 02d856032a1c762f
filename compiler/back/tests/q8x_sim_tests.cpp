// The core model itself: flags of the carry chain, the access bank and
// BSR, the indirect registers and literal branch distances.
#include "compiler/back/tests/seq_test_util.h"

namespace {

class SimTest : public SeqTest {
protected:
    // Chains the instructions in argument order and runs them on the current machine, so
    // successive calls within a test build on each other's registers and memory.
    Q8xSim::Result exec(std::initializer_list<inst*> code) {
        ocode* l = nullptr;
        for (inst* i : code) l = objAppend(l, objInst(i, 1, "t.c"));
        return run(l);
    }
    // Masks STATUS to the five flag bits, C through N.
    uint8_t flags() const { return sim_->status() & 0x1F; }
};

TEST_F(SimTest, ArithmeticFlags) {
    using F = Q8xSim;
    struct Case {
        int32_t opcode;
        uint8_t w, f;
        bool carry_in;
        uint8_t result;  // into W
        uint8_t flags;
    } cases[] = {
        {ADDWF, 0xFF, 0x01, false, 0x00, F::C | F::DC | F::Z},
        {ADDWF, 0x7F, 0x01, false, 0x80, F::DC | F::OV | F::N},
        {ADDWFC, 0x00, 0x00, true, 0x01, 0},
        {SUBWF, 0x01, 0x01, false, 0x00, F::C | F::DC | F::Z},      // f - W, no borrow
        {SUBWF, 0x02, 0x01, false, 0xFF, F::N},                     // borrow clears C
        {SUBWFB, 0x00, 0x00, false, 0xFF, F::N},                    // borrow in
        {SUBFWB, 0x05, 0x03, true, 0x02, F::C | F::DC},             // W - f
        {RLCF, 0x00, 0x80, true, 0x01, F::C},
        {RRCF, 0x00, 0x01, false, 0x00, F::C | F::Z},
        {XORWF, 0x0F, 0x0F, true, 0x00, F::C | F::Z},               // logic keeps C
    };
    for (const Case& c : cases) {
        // Each case starts afresh, and STATUS is then overwritten whole so that only the carry in
        // can be set beforehand.
        reset_machine();
        sim_->mem[Q8xSim::A_STATUS] = c.carry_in ? Q8xSim::C : 0;
        sim_->set_w(c.w);
        sim_->put(0x20, 1, c.f);
        exec({i18_opWF(c.opcode, near_[0], 0, 0, 0)});
        EXPECT_EQ(sim_->w(), c.result) << getInstName(static_cast<InstType>(c.opcode));
        EXPECT_EQ(flags(), c.flags) << getInstName(static_cast<InstType>(c.opcode));
    }
}

TEST_F(SimTest, BankedAccessFollowsBsrAndAccessBankDoesNot) {
    sim_->set_w(0x11);
    sim_->set_bsr(2);
    // The same W goes through both routes: BSR = 2 takes the far symbol to 0x2A0, while the near
    // one lands at 0x20 whatever BSR holds.
    exec({i18_MOVWF(far_[0], 0, 0), i18_MOVWF(near_[0], 0, 0)});
    EXPECT_EQ(sim_->mem[0x2A0], 0x11);
    EXPECT_EQ(sim_->mem[0x20], 0x11);
    sim_->set_bsr(3);
    exec({i18_opWF(INCF, far_[0], 0, 1, 0)});
    EXPECT_EQ(sim_->mem[0x3A0], 0x01);  // the wrong bank: what a missing BANKSEL does
    exec({i18_BANKSEL(far_[0], 0), i18_opWF(INCF, far_[0], 0, 1, 0)});
    EXPECT_EQ(sim_->mem[0x2A0], 0x12);
}

TEST_F(SimTest, IndirectRegisters) {
    // Puts 0x11, 0x22 and 0x33 just below, at and just above the pointer, so the value read tells
    // which address was used.
    sim_->put(kFsr0 - 1, 3, 0x332211);
    sim_->set_w(0xFF);  // PLUSW takes W as a signed offset
    exec({i18_opWF(MOVF, PLUSW0sym, 0, 0, 0)});
    EXPECT_EQ(sim_->w(), 0x11);
    exec({i18_opWF(MOVF, PREINC0sym, 0, 0, 0)});
    EXPECT_EQ(sim_->w(), 0x33);
    EXPECT_EQ(sim_->fsr(0), kFsr0 + 1);
    // 0x33 becomes 0x34 at the old pointer, then FSR0 drops back to its start.
    exec({i18_opWF(INCF, POSTDEC0sym, 0, 1, 0)});  // one step per instruction, read-modify-write
    EXPECT_EQ(sim_->get(kFsr0 + 1, 1), 0x34u);
    EXPECT_EQ(sim_->fsr(0), kFsr0);
    sim_->put(kFsr2 + 4, 1, 0x44);
    exec({i18_opWF_idx(MOVF, 4, 0)});
    EXPECT_EQ(sim_->w(), 0x44);
}

TEST_F(SimTest, FsrStepsByLiteral) {
    const uint16_t start = sim_->fsr(1);
    // SUBFSR takes 2 and the post-decrement 1 more, hence start - 3. Adding 63, the largest step,
    // then gives start + 60.
    exec({i18_SUBFSR(1, 2), i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0)});
    EXPECT_EQ(sim_->fsr(1), start - 3);
    exec({i18_ADDFSR(1, 63), i18_ADDFSR(2, 1)});
    EXPECT_EQ(sim_->fsr(1), start + 60);
}

TEST_F(SimTest, LiteralBranchesCountInstructionWords) {
    // MOVFF is two words: BZ +4 skips it and the INCF.
    ocode* l = objBZLiteral(4, 1, "t.c");
    l = objAppend(l, o18MovFFX(1, near_[1], 0, near_[0], 0, 1, "t.c"));
    l = objAppend(l, objInst(i18_opWF(INCF, near_[0], 0, 1, 0), 1, "t.c"));
    l = objAppend(l, objInst(i18_opWF(INCF, near_[2], 0, 1, 0), 1, "t.c"));
    // Z makes the branch taken. It is node 0, MOVFF is nodes 1 and 2, and the first INCF is node
    // 3, so +4 lands on the second INCF.
    sim_->set_flag(Q8xSim::Z, true);
    sim_->put(0x28, 1, 9);
    run(l);
    EXPECT_EQ(sim_->get(0x20, 1), 0u);
    EXPECT_EQ(sim_->get(0x30, 1), 1u);
}

TEST_F(SimTest, TableReadsAndWrites) {
    sim_->put_rom(kTblptr, 2, 0xBBAA);
    exec({i18_TBLRDPOSTINC(), i18_opWF(MOVF, TABLATsym, 0, 0, 0), i18_TBLRD()});
    EXPECT_EQ(sim_->w(), 0xAA);
    EXPECT_EQ(sim_->mem[Q8xSim::A_TABLAT], 0xBB);
    // TABLAT still holds 0xBB and the pointer is one past the start. The first write fills the
    // upper byte and steps back, the second fills the lower, hence 0xBBBB.
    exec({i18_TBLWTPOSTDEC(), i18_TBLWT()});
    EXPECT_EQ(sim_->get_rom(kTblptr, 2), 0xBBBBu);
    EXPECT_EQ(sim_->tblptr(), kTblptr);
}

TEST_F(SimTest, StopsOnWhatItCannotRun) {
    symbol* unplaced = var("unplaced");
    ocode* l = keep(objInst(i18_MOVWF(unplaced, 0, 0), 1, "t.c"));
    Q8xSim::Result r = sim_->run(l);
    EXPECT_FALSE(r.ok);
    // Distance 0 branches to itself, so only the step limit can end this run.
    ocode* loop = keep(objBranchLiteral(0, 1, "t.c"));
    r = sim_->run(loop, 100);
    EXPECT_FALSE(r.ok);
}

}  // namespace
