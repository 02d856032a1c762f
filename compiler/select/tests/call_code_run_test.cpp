// Argument pushes and returns run on the core model: what lands on the
// software stack, where the pointer registers end, and where an aggregate
// return leaves the value for the caller.
#include <memory>

#include "call_action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"

namespace {

using namespace calltest;

class CallCodeRunTest : public ActionFixture {
protected:
    static constexpr uint16_t kB = 0x2A0, kFsr1 = 0x1C0;
    void SetUp() override {
        ActionFixture::SetUp();
        sim_ = std::make_unique<Q8xSim>();
        sim_->place(sym("b"), kB);
        sim_->set_fsr(1, kFsr1);
        sim_->set_bsr(7);  // no operand lives in bank 7
    }
    // Runs an argument rule whose rest of the list and value bring no code.
    void push(int rule, Leaf value, int32_t valueSize = 0) {
        pcodell_t* p = owned(I_ARGX);
        p->data.value_size = valueSize;
        Q8xSim::Result r = sim_->run(run(2, rule, p, {{}, value}).ilist);
        ASSERT_TRUE(r.ok) << r.error;
    }
    std::unique_ptr<Q8xSim> sim_;
};

TEST_F(CallCodeRunTest, StackSlotAddressIsPushedWithItsCarry) {
    struct Case {
        uint16_t fsr2;
        int32_t slot;
        uint16_t expected;
    };
    const Case cases[] = {{0x180, 0, 0x180}, {0x180, 5, 0x185}, {0x1F0, 0x20, 0x210}, {0x180, -2, 0x17E}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(2, c.fsr2);
        push(3837, slot(c.slot));
        EXPECT_EQ(sim_->get(kFsr1, 2), c.expected);
        EXPECT_EQ(sim_->fsr(1), kFsr1 + 2);
        EXPECT_EQ(sim_->fsr(2), c.fsr2);
    }
}

// The program-memory aggregate loop counts the size's low byte, 0 standing
// for 256; it leaves W = 0 and TBLPTR past the aggregate.
TEST_F(CallCodeRunTest, ProgramMemoryAggregateIsCopiedWhole) {
    for (int32_t size : {1, 5, 256}) {
        SCOPED_TRACE("size " + std::to_string(size));
        for (int32_t i = 0; i < 257; ++i) sim_->rom[0x3000 + i] = static_cast<uint8_t>(i * 7 + 1);
        for (int32_t i = 0; i < 257; ++i) sim_->mem[kFsr1 + i] = 0;
        sim_->set_fsr(1, kFsr1);
        sim_->set_tblptr(0x3000);
        push(3856, aggregate(nullptr, size), size);
        EXPECT_EQ(sim_->fsr(1), kFsr1 + size);
        EXPECT_EQ(sim_->tblptr(), 0x3000u + size);
        EXPECT_EQ(sim_->w(), 0);
        for (int32_t i = 0; i < size; ++i) ASSERT_EQ(sim_->mem[kFsr1 + i], sim_->rom[0x3000 + i]) << "byte " << i;
        EXPECT_EQ(sim_->mem[kFsr1 + size], 0) << "one byte too many";
    }
}

// Values read through a pointer register are pushed low byte first; the
// register is left on the value's last byte, not past it.
TEST_F(CallCodeRunTest, PointerArgumentsLeaveTheRegisterOnTheLastByte) {
    struct Case {
        int rule;
        int width;
        bool rom;
    };
    const Case cases[] = {{3830, 1, false}, {3835, 2, false}, {3844, 3, false}, {3850, 4, false},
                          {3832, 1, true},  {3841, 2, true},  {3846, 3, true},  {3852, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        sim_->put(0x150, 4, 0x44332211);
        sim_->put_rom(0x2000, 4, 0x88776655);
        sim_->put(kFsr1, 4, 0);
        sim_->set_fsr(1, kFsr1);
        sim_->set_fsr(0, 0x150);
        sim_->set_tblptr(0x2000);
        push(c.rule, {});
        const uint32_t mask = 0xFFFFFFFFu >> (32 - 8 * c.width);
        EXPECT_EQ(sim_->get(kFsr1, 4), (c.rom ? 0x88776655u : 0x44332211u) & mask);
        EXPECT_EQ(sim_->fsr(1), kFsr1 + c.width);
        if (c.rom)
            EXPECT_EQ(sim_->tblptr(), 0x2000u + c.width - 1);
        else
            EXPECT_EQ(sim_->fsr(0), 0x150 + c.width - 1);
    }
}

TEST_F(CallCodeRunTest, ConstantArgumentsArePushedLittleEndian) {
    const uint32_t values[] = {0, 0xFF, 0x1234, 0xFF00FF00, 0x12345678};
    for (uint32_t v : values) {
        SCOPED_TRACE(v);
        sim_->put(kFsr1, 4, 0xA5A5A5A5);
        sim_->set_fsr(1, kFsr1);
        push(3851, konst(static_cast<int32_t>(v)));
        EXPECT_EQ(sim_->get(kFsr1, 4), v);
        EXPECT_EQ(sim_->fsr(1), kFsr1 + 4);
    }
}

// A 6-byte aggregate from a function with one parameter byte: the last byte
// goes at FSR2+0, the first at FSR2-5, the start of the caller's room.
TEST_F(CallCodeRunTest, AggregateReturnFillsTheCallersRoom) {
    sim_->put(kB, 4, 0x44332211);
    sim_->put(kB + 4, 2, 0x6655);
    sim_->set_fsr(2, 0x185);
    pcodell_t* p = owned(I_RETX, pcodell_create(I_NOP, nullptr, nullptr, 7, "t.c"));
    p->data.jmp.label = retLabelSym();
    p->data.jmp.size = 6;
    p->data.jmp.param_bytes = 1;
    Q8xSim::Result r = sim_->run(run(2, 3905, p, {aggregate("b", 6)}).ilist);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.exit, retLabelSym());
    EXPECT_EQ(sim_->get(0x180, 4), 0x44332211u);
    EXPECT_EQ(sim_->get(0x184, 2), 0x6655u);
    EXPECT_EQ(sim_->fsr(0), 0x180);  // the caller finds the value at FSR0
    EXPECT_EQ(sim_->fsr(2), 0x185);
}

}  // namespace
