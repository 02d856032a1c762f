// Code of the non-extended build's 24-bit, 32-bit and aggregate moves that
// touch a software-stack slot: byte loops, low byte first, between stack
// slots, RAM, the bytes at FSR0 or TBLPTR and general constants, stores of
// a zero-extended byte or word into a 32-bit slot, and aggregates computed
// into a temporary before they are stored through a pointer. A stack byte
// is reached through INDF2 at offset 0 and through PLUSW2 (W = offset)
// elsewhere; bytes between two slots travel through INDF1.
#include "actions/action_support.h"
#include "compiler/back/gen18seq.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/front/driver.h"
#include "stack_slot.h"
#include "actions.h"
#include "wide_move.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "trad-assign.grm";

enum class Move {
    SlotToRam,   // stack slot k1 into RAM k0
    RamToRam,    // special location k1 into RAM k0
    RamToSlot,   // RAM k1 into the slot k0
    Fsr0ToSlot,  // the bytes at FSR0 into the slot k0
    RomToSlot,   // the program-memory bytes at TBLPTR into the slot k0
    SlotToSlot,  // slot k1 into slot k0 through INDF1
    Fsr0Walk,    // the bytes at FSR0 into the slot k0, FSR2 itself walking
    SlotToFsr0,  // slot k1 out through FSR0
    SlotToRom,   // slot k1 out through TBLPTR
    RamToFsr0,   // temporary k1 out through FSR0
    RamToRom,    // temporary k1 out through TBLPTR
    RamToSlot0,  // special location k1 into the 32-bit slot at offset 0
    Zext8,       // zero-extended byte of RAM into a 32-bit slot
    Zext8Rom,    // zero-extended program-memory byte into a 32-bit slot
    Zext16,      // zero-extended word of RAM into a 32-bit slot
    ConstSlot,   // general constant into the slot k0
    ConstSlot0,  // general constant into the 32-bit slot at offset 0
};
enum class Result { None, SrcOffset, DstOffset, SrcLoc, Gcnst };
constexpr int kAggregate = 0;  // width: k1's size word

struct WideMove {
    int rule;
    int width;
    Move move;
    Result result;
};

constexpr WideMove kMoves[] = {
    {399, 3, Move::RamToRam, Result::SrcLoc},
    {402, 3, Move::SlotToRam, Result::SrcOffset},
    {405, 3, Move::RamToRam, Result::SrcLoc},
    {408, 3, Move::SlotToRam, Result::SrcOffset},
    {411, 3, Move::RamToSlot, Result::DstOffset},
    {412, 3, Move::RamToSlot, Result::SrcLoc},
    {413, 3, Move::RamToSlot, Result::DstOffset},
    {414, 3, Move::RamToSlot, Result::SrcLoc},
    {415, 3, Move::RamToSlot, Result::SrcLoc},
    {416, 3, Move::SlotToSlot, Result::SrcOffset},
    {417, 3, Move::Fsr0ToSlot, Result::DstOffset},
    {418, 3, Move::RomToSlot, Result::DstOffset},
    {419, 3, Move::ConstSlot, Result::Gcnst},
    {422, 3, Move::SlotToFsr0, Result::SrcOffset},
    {426, 3, Move::SlotToRom, Result::SrcOffset},
    {431, 4, Move::SlotToRam, Result::SrcOffset},
    {437, 4, Move::SlotToRam, Result::SrcOffset},
    {438, 4, Move::Zext8, Result::None},
    {439, 4, Move::Zext8Rom, Result::None},
    {440, 4, Move::Zext16, Result::None},
    {443, 4, Move::RamToSlot, Result::DstOffset},
    {444, 4, Move::RamToSlot0, Result::DstOffset},
    {445, 4, Move::RamToSlot, Result::SrcLoc},
    {446, 4, Move::RamToSlot, Result::DstOffset},
    {447, 4, Move::RamToSlot, Result::SrcLoc},
    {448, 4, Move::RamToSlot, Result::SrcLoc},
    {449, 4, Move::SlotToSlot, Result::SrcOffset},
    {450, 4, Move::Fsr0ToSlot, Result::DstOffset},
    {451, 4, Move::RomToSlot, Result::DstOffset},
    {452, 4, Move::ConstSlot, Result::Gcnst},
    {453, 4, Move::ConstSlot0, Result::Gcnst},
    {456, 4, Move::SlotToFsr0, Result::SrcOffset},
    {460, 4, Move::SlotToRom, Result::SrcOffset},
    {464, kAggregate, Move::SlotToRam, Result::SrcOffset},
    {468, kAggregate, Move::SlotToRam, Result::SrcOffset},
    {470, kAggregate, Move::RamToSlot, Result::DstOffset},
    {471, kAggregate, Move::RamToSlot, Result::SrcLoc},
    {472, kAggregate, Move::RamToSlot, Result::SrcLoc},
    {473, kAggregate, Move::RamToSlot, Result::SrcLoc},
    {474, kAggregate, Move::SlotToSlot, Result::SrcOffset},
    {475, kAggregate, Move::Fsr0Walk, Result::DstOffset},
    {476, kAggregate, Move::RomToSlot, Result::DstOffset},
    {478, kAggregate, Move::RamToFsr0, Result::SrcLoc},
    {480, kAggregate, Move::SlotToFsr0, Result::SrcOffset},
    {482, kAggregate, Move::RamToRom, Result::SrcLoc},
    {484, kAggregate, Move::SlotToRom, Result::SrcOffset},
};

const WideMove& lookup(int rule) {
    for (const WideMove& m : kMoves)
        if (m.rule == rule) return m;
    ruleFailed("a wide move of the table", kPart, rule);
}

// The value leads where it is written out through a pointer or is a
// constant; otherwise the destination's code comes first.
bool valueFirst(Move m) {
    return m == Move::SlotToFsr0 || m == Move::SlotToRom || m == Move::RamToFsr0 || m == Move::RamToRom ||
           m == Move::ConstSlot || m == Move::ConstSlot0;
}

// Byte i of a general constant when it is known at compile time: any byte
// of a number (a float as its bit pattern), and the byte above an address's
// three, which is zero. False for an address's own bytes.
bool knownByte(const Frame& k, int i, uint8_t& b) {
    if (k.gcnst.type == RELOC_CONST) {
        b = 0;
        return i > 2;
    }
    b = constByte(k, i);
    return true;
}

// Byte i of a general constant into dst+off: a known byte as CLRF, SETF or
// MOVLW/MOVWF, an address byte as LOW, HIGH or UPPER through W.
void storeConst(Code& c, symbol* dst, int32_t off, const Frame& k, int i) {
    uint8_t b = 0;
    if (knownByte(k, i, b)) {
        slot::storeLiteral(c, dst, off, b);
        return;
    }
    c << o18StoreLiteralF(dst, off, 0, k.gcnst.type, static_cast<uint32_t>(k.gcnst.value), k.gcnst.sym,
                          k.gcnst.offset, i, c.line(), c.file());
}

// The slot's bytes from FSR0, walking FSR2 itself: FSR2 is moved to the
// slot, the bytes go through POSTINC0 and POSTINC2, and FSR2 is moved back
// by the offset and the size together. With a stack that may span banks the
// high byte takes part; it adds and subtracts the offset's own high byte
// (0xFF for a negative offset, such as an aggregate parameter's), so that a
// move across a 256-byte boundary lands in the right bank and FSR2 comes
// back whole.
void fsr0Walk(Code& c, int32_t k, int32_t n) {
    const bool wide = stack_multi_bank_flag != 0;
    c << i18_MOVLW(k & 0xFF) << i18_opWF(ADDWF, FSR2Lsym, 0, 1, 0);
    if (wide) c << i18_MOVLW((k >> 8) & 0xFF) << i18_opWF(ADDWFC, FSR2Lsym, 1, 1, 0);
    for (int32_t i = 0; i < n; ++i) slot::movff(c, POSTINC0sym, 0, POSTINC2sym, 0);
    const int32_t back = k + n;
    c << i18_MOVLW(back & 0xFF) << i18_opWF(SUBWF, FSR2Lsym, 0, 1, 0);
    if (wide) c << i18_MOVLW((back >> 8) & 0xFF) << i18_opWF(SUBWFB, FSR2Lsym, 1, 1, 0);
}

void wideMove(pcodell_t* p, int rule) {
    const WideMove& m = lookup(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t n = m.width == kAggregate ? k1.size : m.width;
    ruleCheck(n >= 0, "n >= 0", kPart, rule);

    Code c(p);
    if (valueFirst(m.move))
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    switch (m.move) {
        case Move::SlotToRam: slot::readSlot(c, k1.offset, n, k0.sym, k0.offset); break;
        case Move::RamToRam: c << o18MovFFX(n, k1.sym, k1.offset, k0.sym, k0.offset, c.line(), c.file()); break;
        case Move::RamToSlot: slot::writeSlot(c, k1.sym, k1.offset, k0.offset, n); break;
        case Move::Fsr0ToSlot:
            for (int32_t i = 0; i < n; ++i) slot::movff(c, POSTINC0sym, 0, slot::byteForm(c, k0.offset + i), 0);
            break;
        case Move::RomToSlot:
            for (int32_t i = 0; i < n; ++i) {
                symbol* r = slot::byteForm(c, k0.offset + i);
                c << i18_TBLRDPOSTINC();
                slot::movff(c, TABLATsym, 0, r, 0);
            }
            break;
        case Move::SlotToSlot:
            for (int32_t i = 0; i < n; ++i) slot::copyByte(c, k1.offset + i, k0.offset + i);
            break;
        case Move::Fsr0Walk:
            if (n > 0) fsr0Walk(c, k0.offset, n);
            break;
        case Move::SlotToFsr0:
            for (int32_t i = 0; i < n; ++i) slot::movff(c, slot::byteForm(c, k1.offset + i), 0, POSTINC0sym, 0);
            break;
        case Move::SlotToRom:
            for (int32_t i = 0; i < n; ++i) {
                slot::movff(c, slot::byteForm(c, k1.offset + i), 0, TABLATsym, 0);
                c << i18_TBLWTPOSTINC();
            }
            break;
        case Move::RamToFsr0:
            for (int32_t i = 0; i < n; ++i) slot::movff(c, k1.sym, k1.offset + i, POSTINC0sym, 0);
            break;
        case Move::RamToRom:
            for (int32_t i = 0; i < n; ++i) {
                slot::movff(c, k1.sym, k1.offset + i, TABLATsym, 0);
                c << i18_TBLWTPOSTINC();
            }
            break;
        case Move::RamToSlot0: slot::walkWrite(c, n, k1.sym, k1.offset); break;
        case Move::Zext8:
        case Move::Zext8Rom:
        case Move::Zext16: {
            const int bytes = m.move == Move::Zext16 ? 2 : 1;
            if (m.move == Move::Zext8Rom) c << i18_TBLRD();
            for (int i = 0; i < 4; ++i) {
                symbol* r = slot::plusW2Form(c, k0.offset + i);
                if (i >= bytes)
                    c << i18_CLRF(r, 0, 0);
                else if (m.move == Move::Zext8Rom)
                    slot::movff(c, TABLATsym, 0, r, 0);
                else
                    slot::movff(c, k1.sym, k1.offset + i, r, 0);
            }
            break;
        }
        case Move::ConstSlot:
            for (int32_t i = 0; i < n; ++i) {
                const int32_t j = k0.offset + i;
                uint8_t b = 0;
                if (j == 0) {
                    storeConst(c, INDF2sym, 0, k1, i);
                } else if (knownByte(k1, i, b) && (b == 0 || b == 0xFF)) {
                    symbol* r = slot::plusW2Form(c, j);
                    c << (b == 0 ? i18_CLRF(r, 0, 0) : i18_SETF(r, 0, 0));
                } else {
                    storeConst(c, PRODLsym, 0, k1, i);
                    slot::movff(c, PRODLsym, 0, slot::plusW2Form(c, j), 0);
                }
            }
            break;
        case Move::ConstSlot0:
            for (int32_t i = 0; i < n; ++i) storeConst(c, i < n - 1 ? POSTINC2sym : POSTDEC2sym, 0, k1, i);
            slot::walkBack(c, n);
            break;
    }
    o.ilist = c.head();

    const bool aggregate = m.width == kAggregate;
    switch (m.result) {
        case Result::None: break;
        case Result::SrcOffset: o.offset = k1.offset; break;
        case Result::DstOffset: o.offset = k0.offset; break;
        case Result::SrcLoc:
            o.sym = k1.sym;
            o.offset = k1.offset;
            break;
        case Result::Gcnst: o.gcnst = k1.gcnst; break;
    }
    if (aggregate) o.size = k1.size;
}

// An aggregate that is computed before it is stored through a pointer gets
// a fresh temporary to be computed into: of the byte count the indirection
// reaches (rule 472), or of the pointer's size word (478, 482).
void aggregateIntoTempBySize(pcodell_t* p, int) {
    sAllocTempStorage(&kid(1), LEFT_CHILD(p)->data.value_size);
    kid(1).size = LEFT_CHILD(p)->data.value_size;
}
void aggregateIntoTempLikeTarget(pcodell_t*, int) {
    const int32_t size = kid(0).size;
    sAllocTempStorage(&kid(1), size);
    kid(1).size = size;
}

}  // namespace

void registerTradWideMoveActions() {
    for (const WideMove& m : kMoves) bindOwnRule(2, m.rule, wideMove);
    bindOwnRule(1, 472, aggregateIntoTempBySize);
    bindOwnRules(1, {{478, 478}, {482, 482}}, aggregateIntoTempLikeTarget);
    registerTradConversionActions();
    registerTradStep16Actions();
    registerTradPointerActions();
}

}  // namespace sel::act
