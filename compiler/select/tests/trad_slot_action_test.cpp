// The stack-slot idioms of the non-extended build's rule actions: the code
// each one emits, and runs on the core model that show the bytes land where
// they belong and that FSR2 is back where it started.
#include <gtest/gtest.h>

#include "action_fixture.h"
#include "actions/traditional/stack_slot.h"

namespace {

using namespace sel::act;
using Lines = std::vector<std::string>;

class StackSlotIdioms : public ActionTest {
protected:
    Lines lines(const Code& c) {
        keep(c.head());
        return text(c.head());
    }
};

TEST_F(StackSlotIdioms, OffsetZeroUsesInd2AndOthersLoadTheOffset) {
    Code c(7, "t.c");
    slot::movff(c, slot::byteForm(c, 0), 0, sym("a"), 0);
    slot::movff(c, slot::byteForm(c, 1), 0, sym("a"), 1);
    slot::movff(c, slot::plusW2Form(c, 0), 0, sym("a"), 2);
    slot::storeW(c, 0);
    slot::storeW(c, 3);
    EXPECT_EQ(lines(c), (Lines{"movff INDF2", "word2 a", "movlw 1",
                               "movff PLUSW2", "word2 a + 1", "movlw 0", "movff PLUSW2", "word2 a + 2",
                               "movwf INDF2, 0", "movwf INDF1, 0", "movlw 3", "movff INDF1", "word2 PLUSW2"}));
}

TEST_F(StackSlotIdioms, StoresAndCopiesReachTheirSlotsThroughTheFreeByte) {
    // W parked at offsets 0 and 5, then byte 5 copied to 9 and byte 0 to 2.
    Code c(7, "t.c");
    c << i18_MOVLW(0x5A);
    slot::storeW(c, 0);
    c << i18_MOVLW(0xA5);
    slot::storeW(c, 5);
    slot::copyByte(c, 5, 9);
    slot::copyByte(c, 0, 2, slot::Form::PlusW2);
    slot::storeLiteral(c, sym("a"), 0, 0x00FF12u, 3);
    keep(c.head());
    auto sim = standardMachine();
    sim->run(c.head());
    EXPECT_EQ(sim->fsr(2), kFsr2);
    EXPECT_EQ(sim->get(kFsr2, 1), 0x5Au);
    EXPECT_EQ(sim->get(kFsr2 + 5, 1), 0xA5u);
    EXPECT_EQ(sim->get(kFsr2 + 9, 1), 0xA5u);
    EXPECT_EQ(sim->get(kFsr2 + 2, 1), 0x5Au);
    EXPECT_EQ(sim->get(kA, 3), 0x00FF12u);
}

TEST_F(StackSlotIdioms, WalksReadAndWriteEveryByteAndLeaveFsr2) {
    for (int n = 1; n <= 4; ++n) {
        Code c(7, "t.c");
        slot::walkRead(c, n, sym("b"), 0);
        slot::walkWrite(c, n, sym("c"), 0);
        keep(c.head());
        auto sim = standardMachine();
        sim->put(kFsr2, 4, 0x44332211);
        sim->put(kC, 4, 0x88776655);
        sim->run(c.head());
        EXPECT_EQ(sim->fsr(2), kFsr2) << n;
        const uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1;
        EXPECT_EQ(sim->get(kB, n), 0x44332211u & mask) << n;
        EXPECT_EQ(sim->get(kFsr2, n), 0x88776655u & mask) << n;
    }
}

}  // namespace
