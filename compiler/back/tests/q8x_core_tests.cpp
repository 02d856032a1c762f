// The core model that runs linked images: instruction words decoded through
// the shared codec, their effect on registers, memory and flags, the ends
// of a run, and the native math routines with their stack contract.
#include "compiler/back/tests/q8x_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "compiler/back/tests/q8x_alu.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "objfile/Coff.h"

namespace {

using q8x::Core;

std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

// Loads the words at 0 and stops after the last one.
void program(Core& core, const std::vector<uint16_t>& words) {
    core.loadRom(0, bytesOf(words));
    core.addStop(static_cast<uint32_t>(2 * words.size()));
}

struct InstCase {
    const char* name;
    std::vector<uint16_t> words;
    std::function<void(Core&)> setup;
    std::function<void(const Core&)> check;
};

TEST(Q8xCore, InstructionWordsActAsTheCoreDoes) {
    const InstCase cases[] = {
        {"MOVLW, ADDLW with carry out", {0x0EF0, 0x0F20},  // MOVLW 0xF0; ADDLW 0x20
         [](Core&) {},
         [](const Core& c) {
             EXPECT_EQ(c.w(), 0x10);
             EXPECT_EQ(c.mem[Core::STATUS] & (q8x::kC | q8x::kZ | q8x::kN), q8x::kC);
         }},
        {"indexed literal offset: access bit 0 below 0x60 is FSR2-relative", {0x2405},  // ADDWF [5],W
         [](Core& c) { c.setFsr(2, 0x200); c.mem[0x205] = 5; c.mem[0x005] = 100; c.setW(3); },
         [](const Core& c) { EXPECT_EQ(c.w(), 8); }},
        {"without extended mode the same word reads the access RAM", {0x2405},
         [](Core& c) { c.extended = false; c.setFsr(2, 0x200); c.mem[0x205] = 5; c.mem[0x005] = 100; c.setW(3); },
         [](const Core& c) { EXPECT_EQ(c.w(), 103); }},
        {"access bit 0 at 0x60 and above is a special register", {0x6EF5},  // MOVWF TABLAT
         [](Core& c) { c.setW(0x77); },
         [](const Core& c) { EXPECT_EQ(c.mem[Core::TABLAT], 0x77); }},
        {"banked through BSR", {0x0102, 0x0E44, 0x6F10},  // MOVLB 2; MOVLW 0x44; MOVWF 0x10,1
         [](Core&) {},
         [](const Core& c) { EXPECT_EQ(c.mem[0x210], 0x44); }},
        {"SUBWF borrows: C clear, N set", {0x5F10},  // SUBWF 0x10,F,1 (f - W)
         [](Core& c) { c.mem[0x010] = 3; c.setW(5); },
         [](const Core& c) {
             EXPECT_EQ(c.mem[0x010], 0xFE);
             EXPECT_EQ(c.mem[Core::STATUS] & (q8x::kC | q8x::kN), q8x::kN);
         }},
        {"SUBWFB takes the borrow", {0x5B10},  // SUBWFB 0x10,F,1 with C clear: f - W - 1
         [](Core& c) { c.mem[0x010] = 9; c.setW(4); },
         [](const Core& c) { EXPECT_EQ(c.mem[0x010], 4); }},
        {"RLCF through the carry", {0x3710},  // RLCF 0x10,F,1
         [](Core& c) { c.mem[0x010] = 0x81; c.mem[Core::STATUS] = q8x::kC; },
         [](const Core& c) {
             EXPECT_EQ(c.mem[0x010], 0x03);
             EXPECT_TRUE(c.mem[Core::STATUS] & q8x::kC);
         }},
        {"MOVFF between full addresses", {0xC123, 0xF456},
         [](Core& c) { c.mem[0x123] = 0x9A; },
         [](const Core& c) { EXPECT_EQ(c.mem[0x456], 0x9A); }},
        {"MOVSF from a frame slot", {0xEB02, 0xF300},  // MOVSF [2],0x300
         [](Core& c) { c.setFsr(2, 0x100); c.mem[0x102] = 0x3C; },
         [](const Core& c) { EXPECT_EQ(c.mem[0x300], 0x3C); }},
        {"MOVSS between frame slots", {0xEB81, 0xF003},  // MOVSS [1],[3]
         [](Core& c) { c.setFsr(2, 0x100); c.mem[0x101] = 0x5D; },
         [](const Core& c) { EXPECT_EQ(c.mem[0x103], 0x5D); }},
        {"PUSHL stores at FSR2 and moves it down", {0xEA5A},
         [](Core& c) { c.setFsr(2, 0x180); },
         [](const Core& c) {
             EXPECT_EQ(c.mem[0x180], 0x5A);
             EXPECT_EQ(c.fsr(2), 0x17F);
         }},
        {"ADDFSR and SUBFSR", {0xE845, 0xE983},  // ADDFSR 1,5; SUBFSR 2,3
         [](Core& c) { c.setFsr(1, 0x1FE); c.setFsr(2, 0x100); },
         [](const Core& c) {
             EXPECT_EQ(c.fsr(1), 0x203);
             EXPECT_EQ(c.fsr(2), 0x0FD);
         }},
        {"LFSR", {0xEE03, 0xF045},  // LFSR 0,0x345
         [](Core&) {},
         [](const Core& c) { EXPECT_EQ(c.fsr(0), 0x345); }},
        {"MOVWF POSTINC1 pushes", {0x6EE6, 0x6EE6},
         [](Core& c) { c.setFsr(1, 0x500); c.setW(7); },
         [](const Core& c) {
             EXPECT_EQ(c.mem[0x500], 7);
             EXPECT_EQ(c.mem[0x501], 7);
             EXPECT_EQ(c.fsr(1), 0x502);
         }},
        {"MOVF POSTDEC1,F moves FSR1 once", {0x52E5},
         [](Core& c) { c.setFsr(1, 0x502); },
         [](const Core& c) { EXPECT_EQ(c.fsr(1), 0x501); }},
        {"PLUSW0 with a negative W", {0x50EB},  // MOVF PLUSW0,W
         [](Core& c) { c.setFsr(0, 0x210); c.mem[0x20E] = 0x42; c.setW(0xFE); },
         [](const Core& c) { EXPECT_EQ(c.w(), 0x42); }},
        {"MULWF", {0x0310},  // MULWF 0x10,1
         [](Core& c) { c.mem[0x010] = 200; c.setW(100); },
         [](const Core& c) { EXPECT_EQ(c.mem[Core::PRODL] | c.mem[Core::PRODH] << 8, 20000); }},
        {"TBLRD*+ reads program memory and steps", {0x0009, 0x0009},
         [](Core& c) { c.loadRom(0x1000, {0x11, 0x22}); c.setTblptr(0x1000); },
         [](const Core& c) {
             EXPECT_EQ(c.mem[Core::TABLAT], 0x22);
             EXPECT_EQ(c.tblptr(), 0x1002u);
         }},
        {"TBLWT* writes program memory", {0x000C},
         [](Core& c) { c.setTblptr(0x2000); c.mem[Core::TABLAT] = 0xAB; },
         [](const Core& c) { EXPECT_EQ(c.rom(0x2000), 0xAB); }},
        {"CPFSEQ skips a whole two-word instruction", {0x6210, 0xC123, 0xF456, 0x0E01},  // CPFSEQ; MOVFF; MOVLW 1
         [](Core& c) { c.mem[0x010] = 9; c.setW(9); c.mem[0x123] = 0x55; },
         [](const Core& c) {
             EXPECT_EQ(c.mem[0x456], 0);
             EXPECT_EQ(c.w(), 1);
         }},
        {"BTFSS does not skip on a clear bit", {0xA710, 0x0E01},  // BTFSS 0x10,3,1; MOVLW 1
         [](Core& c) { c.mem[0x010] = 0xF7; },
         [](const Core& c) { EXPECT_EQ(c.w(), 1); }},
        {"DECFSZ skips at zero", {0x2F10, 0x0E01},  // DECFSZ 0x10,F,1; MOVLW 1
         [](Core& c) { c.mem[0x010] = 1; c.setW(0); },
         [](const Core& c) { EXPECT_EQ(c.w(), 0); }},
        {"RCALL and RETLW", {0xD801, 0xD001, 0x0C2A},  // RCALL +1; BRA +1; RETLW 0x2A
         [](Core&) {},
         [](const Core& c) {
             EXPECT_EQ(c.w(), 0x2A);
             EXPECT_TRUE(c.returnStack().empty());
         }},
        {"CALL with the fast stack restores W, STATUS and BSR", {0xED04, 0xF000, 0xD004, 0x0000, 0x0E99, 0x0105, 0x0013},
         // CALL 0x8,1; BRA to the stop; NOP; MOVLW 0x99; MOVLB 5; RETURN 1
         [](Core& c) { c.setW(0x11); c.mem[Core::BSR] = 2; },
         [](const Core& c) {
             EXPECT_EQ(c.w(), 0x11);
             EXPECT_EQ(c.bsr(), 2);
         }},
        {"CALLW goes to PCLATU:PCLATH:W", {0x0014, 0xD001, 0x0000},  // CALLW; BRA to the stop; NOP
         [](Core& c) {
             c.mem[Core::PCLATH] = 0x01;
             c.setW(0x00);
             c.loadRom(0x100, bytesOf({0x0E33, 0x0012}));  // MOVLW 0x33; RETURN
         },
         [](const Core& c) { EXPECT_EQ(c.w(), 0x33); }},
        {"ADDULNK moves FSR2 and returns", {0xD801, 0xD001, 0xE8C4},  // RCALL +1; BRA +1; ADDULNK 4
         [](Core& c) { c.setFsr(2, 0x100); },
         [](const Core& c) {
             EXPECT_EQ(c.fsr(2), 0x104);
             EXPECT_TRUE(c.returnStack().empty());
         }},
    };
    for (const InstCase& t : cases) {
        SCOPED_TRACE(t.name);
        Core core;
        t.setup(core);
        program(core, t.words);
        Core::Result r = core.run(100);
        ASSERT_EQ(r.end, Core::End::Stop) << r.describe();
        t.check(core);
    }
}

TEST(Q8xCore, ReturnStackLimitsAreStopsWithTheirReason) {
    Core deep;
    deep.loadRom(0, bytesOf({0xDFFF}));  // RCALL $: calls itself forever
    Core::Result r = deep.run(1000);
    EXPECT_EQ(r.end, Core::End::ReturnStack);
    EXPECT_NE(r.why.find("overflow"), std::string::npos) << r.why;
    EXPECT_EQ(deep.returnStack().size(), static_cast<size_t>(Core::kReturnStackDepth));
    EXPECT_EQ(r.steps, static_cast<uint64_t>(Core::kReturnStackDepth + 1));

    Core empty;
    empty.loadRom(0, bytesOf({0x0012}));  // RETURN with nothing stacked
    r = empty.run(10);
    EXPECT_EQ(r.end, Core::End::ReturnStack);
    EXPECT_NE(r.why.find("underflow"), std::string::npos) << r.why;
    EXPECT_EQ(r.pc, 0u);
    EXPECT_EQ(r.describe(), "return stack underflow at PC 0x000000 (RETURN    0x0)");
}

// A push loop on the software stack: filling it exactly is fine, the next
// byte past its end stops the run at the pushing instruction.
TEST(Q8xCore, SoftwareStackPastItsLimitStopsAtThePush) {
    // LFSR 1, 0x100; MOVWF POSTINC1; BRA back to the MOVWF
    const std::vector<uint16_t> pushForever = {0xEE11, 0xF000, 0x6EE6, 0xD7FE};
    Core core;
    core.loadRom(0, bytesOf(pushForever));
    core.limitStack(0x104);
    Core::Result r = core.run(1000);
    EXPECT_EQ(r.end, Core::End::SoftStack);
    EXPECT_EQ(r.pc, 4u);
    EXPECT_EQ(core.fsr(1), 0x105);
    EXPECT_EQ(r.steps, 1u + 2 * 5 - 1);  // LFSR, then five pushes and the four branches between them
    EXPECT_EQ(r.describe(), "software stack overflow: FSR1 at 0x105, past the stack's end 0x104 at PC 0x000004 (MOVWF     0xe6,0x0)")
        << r.describe();

    Core unchecked;
    unchecked.loadRom(0, bytesOf(pushForever));
    EXPECT_EQ(unchecked.run(1000).end, Core::End::Budget);
}

TEST(Q8xCore, BudgetAndUnknownCodeEndTheRunWithTheReasonAndPc) {
    Core loop;
    loop.loadRom(0, bytesOf({0x0000, 0xD7FF}));  // NOP; BRA $
    Core::Result r = loop.run(50);
    EXPECT_EQ(r.end, Core::End::Budget);
    EXPECT_EQ(r.steps, 50u);
    EXPECT_EQ(r.pc, 2u);
    EXPECT_NE(r.describe().find("budget"), std::string::npos);

    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        uint32_t pc;
        const char* why;
    };
    const Case cases[] = {
        {"past the loaded code", {0x0000}, 2, "no code"},
        {"an undecodable word", {0x0002}, 0, "unknown instruction word 0x0002"},
        {"a lone second word", {0xD000, 0xF123}, 2, "second word"},
        {"a two-word instruction cut short", {0x0000, 0xC123}, 2, "without its second word"},
        {"a table read of empty program memory", {0x0E30, 0x6EF7, 0x0008}, 4, "table read"},  // TBLPTR 0x3000
        {"SLEEP", {0x0003}, 0, "SLEEP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core core;
        core.loadRom(0, bytesOf(c.words));
        r = core.run(10);
        EXPECT_EQ(r.end, Core::End::Unknown);
        EXPECT_EQ(r.pc, c.pc);
        EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
    }
}

// The executable's mode bit sets the core's mode: SUBFSR 0, 3 runs in an
// extended image and, in a non-extended one, stops the run where it lies,
// named with its word, as the real core would stop.
TEST(Q8xCore, NonExtendedImageStopsAtAnExtendedOnlyWord) {
    const std::vector<uint8_t> code = bytesOf({0x0000, 0xE903, 0x0000});  // NOP; SUBFSR 0, 3; NOP
    for (bool extendedImage : {true, false}) {
        SCOPED_TRACE(extendedImage ? "extended image" : "non-extended image");
        Coff image;
        image.cFileHdr.f_flags = extendedImage ? F_EXTENDED : 0;
        image.cOptHdr.rom_width_bits = 8;
        scnhdr header{};
        header.s_flags = STYP_TEXT;
        header.s_paddr = 0x100;
        header.s_size = static_cast<uint32_t>(code.size());
        image.cScnHdr[".code"] = header;
        image.cRawData[".code"] = Data(static_cast<uint32_t>(code.size()), code.data());
        Core core;
        core.extended = !extendedImage;  // the image decides, not what was set before
        ASSERT_EQ(core.loadExecutable(image), "");
        EXPECT_EQ(core.extended, extendedImage);
        core.pc = 0x100;
        core.setFsr(0, 0x123);
        core.addStop(0x106);
        const Core::Result r = core.run(10);
        if (extendedImage) {
            EXPECT_EQ(r.end, Core::End::Stop) << r.describe();
            EXPECT_EQ(core.fsr(0), 0x120);
        } else {
            EXPECT_EQ(r.end, Core::End::Unknown);
            EXPECT_EQ(r.pc, 0x102u);
            EXPECT_EQ(r.describe(), "extended-only instruction SUBFSR (word 0xE903) in a non-extended image at PC 0x000102");
            EXPECT_EQ(core.fsr(0), 0x123);
        }
    }
}

TEST(Q8xCore, IntelHexLoadsIntoProgramMemory) {
    Core core;
    // Extended address 0, then MOVLW 0x12 at 0 and the end record.
    EXPECT_EQ(core.loadHex(":020000040000FA\n:02000000120EDE\n:00000001FF\n"), "");
    EXPECT_EQ(core.rom(0), 0x12);
    EXPECT_EQ(core.rom(1), 0x0E);
    EXPECT_FALSE(core.romLoaded(2));
    EXPECT_NE(core.loadHex(":02000000120EDF\n:00000001FF\n").find("checksum"), std::string::npos);
    EXPECT_NE(core.loadHex(":02000000120EDE\n").find("no end record"), std::string::npos);
}

// The math routine runs natively at its label, with the operands' bytes
// below FSR1 and the result left in their place.
TEST(Q8xCore, NativeMathRoutineKeepsTheStackContract) {
    const mathlib::Routine* mul = mathlib::findRoutine("__mul16");
    ASSERT_NE(mul, nullptr);
    auto setup = [&](Core& c, int pushed) {
        // CALL 0x100; then the stop. The routine's label is at 0x100.
        c.loadRom(0, bytesOf({0xEC80, 0xF000}));
        c.loadRom(0x100, bytesOf({0x0012}));
        c.addStop(4);
        c.bindNative(0x100, "__mul16", [mul](Core& core) { return q8x::callMathRoutine(core, *mul, 0x500); });
        const uint8_t operands[] = {0x03, 0x01, 0x05, 0x00};  // right 0x0103, then left 5
        for (int i = 0; i < pushed; ++i) c.mem[0x500 + i] = operands[i];
        c.setFsr(1, static_cast<uint16_t>(0x500 + pushed));
        c.setFsr(0, 0x123);
        c.setFsr(2, 0x510);
        c.mem[Core::BSR] = 3;
    };
    Core ok;
    setup(ok, 4);
    Core::Result r = ok.run(10);
    ASSERT_EQ(r.end, Core::End::Stop) << r.describe();
    EXPECT_EQ(ok.mem[0x500] | ok.mem[0x501] << 8, 5 * 0x0103);
    EXPECT_EQ(ok.fsr(1), 0x502);
    EXPECT_EQ(ok.fsr(0), 0x123);
    EXPECT_EQ(ok.fsr(2), 0x510);
    EXPECT_EQ(ok.bsr(), 3);
    EXPECT_TRUE(ok.returnStack().empty());

    Core shortStack;
    setup(shortStack, 2);
    r = shortStack.run(10);
    EXPECT_EQ(r.end, Core::End::Refused);
    EXPECT_EQ(r.pc, 0x100u);
    EXPECT_NE(r.why.find("__mul16: takes 4 bytes"), std::string::npos) << r.why;

    // A routine model that leaves the wrong number of bytes is refused too.
    mathlib::Routine broken = *mul;
    broken.compute = [](const std::vector<uint8_t>&, std::vector<uint8_t>& result, uint8_t&) { result = {1}; };
    Core bad;
    setup(bad, 4);
    bad.bindNative(0x100, "__mul16", [&broken](Core& core) { return q8x::callMathRoutine(core, broken, 0x500); });
    r = bad.run(10);
    EXPECT_EQ(r.end, Core::End::Refused);
    EXPECT_NE(r.why.find("left 1 bytes instead of 2"), std::string::npos) << r.why;
}

}  // namespace

namespace {

TEST(Q8xCore, FixedMemoryRoutinesWorkOnTheLibraryBytes) {
    Core core;
    const mathlib::FixedLayout layout;
    // -7 % 2 with the divisor positive: quotient -3, remainder -1 at REMB1,
    // which is the byte pair AARGB5, AARGB4.
    core.mem[layout.aargb(1)] = 0xF9;
    core.mem[layout.aargb(0)] = 0xFF;
    core.mem[layout.bargb(1)] = 2;
    core.mem[layout.bargb(0)] = 0;
    core.setFsr(0, 0x123);
    EXPECT_EQ(q8x::callFixedMathRoutine(core, "FXD1616S", layout), "");
    EXPECT_EQ(core.mem[layout.aargb(1)] | core.mem[layout.aargb(0)] << 8, 0xFFFD);
    EXPECT_EQ(core.mem[layout.remb(1)] | core.mem[layout.remb(1) + 1] << 8, 0xFFFF);
    EXPECT_EQ(layout.remb(1), layout.aargb(5));
    EXPECT_EQ(core.fsr(0), 0x123);
    // pow2x16 works on W and PROD.
    core.setW(9);
    EXPECT_EQ(q8x::callFixedMathRoutine(core, "pow2x16", layout), "");
    EXPECT_EQ(core.mem[Core::PRODL] | core.mem[Core::PRODH] << 8, 0x200);
    EXPECT_NE(q8x::callFixedMathRoutine(core, "FXD9999S", layout), "");
    mathlib::FixedLayout banked;
    banked.aargb7 = 0x100;
    EXPECT_NE(q8x::callFixedMathRoutine(core, "FXD1616U", banked).find("outside the access RAM"), std::string::npos);
}

}  // namespace

namespace {

// Main at 0x30 (MOVLW 0x42 and NOPs), a high routine at 0x08 that sets W,
// counts in 0x21 and returns fast, a low one at 0x18 that counts in 0x20,
// sets W and returns plainly.
Core interruptCore(uint8_t rcon, uint8_t intcon) {
    std::vector<uint16_t> words(0x30 / 2, 0x0000);
    words[0x08 / 2] = 0x0E99;      // MOVLW 0x99
    words[0x08 / 2 + 1] = 0x2A21;  // INCF 0x21,F
    words[0x08 / 2 + 2] = 0x0011;  // RETFIE FAST
    words[0x18 / 2] = 0x2A20;      // INCF 0x20,F
    words[0x18 / 2 + 1] = 0x0E55;  // MOVLW 0x55
    words[0x18 / 2 + 2] = 0x0010;  // RETFIE
    for (uint16_t w : {0x0E42, 0x0000, 0x0000, 0x0000, 0x0000}) words.push_back(w);
    Core core;
    program(core, words);
    core.pc = 0x30;
    core.mem[Core::RCON] = rcon;
    core.mem[Core::INTCON] = intcon;
    return core;
}

}  // namespace

TEST(Q8xCore, InterruptsFollowTheEnableAndPriorityBits) {
    struct Case {
        const char* name;
        uint8_t rcon, intcon;
        bool high;  // the request raised before main's third instruction
        int highRuns, lowRuns;
        uint8_t w;  // W when main ends
    };
    const Case cases[] = {
        {"nothing enabled: the request waits", 0x00, 0x00, true, 0, 0, 0x42},
        {"high with priorities: 0x08, and the fast return restores W", 0x80, 0x80, true, 1, 0, 0x42},
        {"low without GIEL waits", 0x80, 0x80, false, 0, 0, 0x42},
        {"low with both enables: 0x18, and the plain return keeps the routine's W", 0x80, 0xC0, false, 0, 1, 0x55},
        {"without priorities a low request needs PEIE", 0x00, 0x80, false, 0, 0, 0x42},
        {"without priorities every request goes to 0x08", 0x00, 0xC0, false, 1, 0, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core core = interruptCore(c.rcon, c.intcon);
        int boundary = 0;
        core.onBoundary = [&](Core& k) {
            if (k.serving().empty() && boundary++ == 2) k.raiseInterrupt(c.high);
        };
        Core::Result r = core.run(100);
        ASSERT_EQ(r.end, Core::End::Stop) << r.describe();
        EXPECT_EQ(core.mem[0x21], c.highRuns);
        EXPECT_EQ(core.mem[0x20], c.lowRuns);
        EXPECT_EQ(core.w(), c.w);
        EXPECT_EQ(core.interruptPending(c.high), c.highRuns + c.lowRuns == 0);
        // RETFIE gives back the enable the interrupt took.
        EXPECT_EQ(core.mem[Core::INTCON], c.intcon);
        EXPECT_TRUE(core.returnStack().empty());
        EXPECT_TRUE(core.serving().empty());
    }
}

TEST(Q8xCore, HighInterruptNestsInsideALowOne) {
    Core core = interruptCore(0x80, 0xC0);
    size_t deepest = 0;
    bool raised = false, nested = false;
    core.onBoundary = [&](Core& k) {
        deepest = std::max(deepest, k.serving().size());
        if (k.serving().empty() && k.pc == 0x32 && !raised) {
            k.raiseInterrupt(false);
            raised = true;
        }
        // Inside the low routine, after its count: a high request.
        if (k.serving() == std::vector<bool>{false} && k.pc == 0x1A && !nested) {
            k.raiseInterrupt(true);
            nested = true;
        }
        // A low request inside the high routine waits for the low one to end.
        if (k.serving() == std::vector<bool>{false, true}) k.raiseInterrupt(false);
    };
    Core::Result r = core.run(100);
    ASSERT_EQ(r.end, Core::End::Stop) << r.describe();
    EXPECT_EQ(deepest, 2u);
    EXPECT_EQ(core.mem[0x21], 1);  // the high routine ran once, inside the low one
    EXPECT_EQ(core.mem[0x20], 2);  // the low one ran, then once more for the request that waited
    EXPECT_EQ(core.interruptsTaken(), 3u);
    EXPECT_EQ(core.mem[Core::INTCON], 0xC0);
    EXPECT_TRUE(core.returnStack().empty());

    // The fast register stack holds one level: the nested interrupt replaced
    // what the low one stored there with the low routine's own W.
    Core fast = interruptCore(0x80, 0xC0);
    std::vector<uint8_t> words = {0x11, 0x00};  // the low routine returns fast too
    fast.loadRom(0x18 + 4, words);
    int raisedLow = 0, raisedHigh = 0;
    fast.onBoundary = [&](Core& k) {
        if (k.serving().empty() && k.pc == 0x32 && raisedLow++ == 0) k.raiseInterrupt(false);
        if (k.serving() == std::vector<bool>{false} && k.pc == 0x1C && raisedHigh++ == 0) k.raiseInterrupt(true);
    };
    r = fast.run(100);
    ASSERT_EQ(r.end, Core::End::Stop) << r.describe();
    EXPECT_EQ(fast.w(), 0x55);  // main's 0x42 is lost
}
