// Code of the non-extended build's 8- and 16-bit moves whose source or
// destination is a software-stack slot. A slot at offset 0 is reached
// through INDF2, or for two bytes through POSTINC2 then POSTDEC2, so FSR2
// ends where it started; a slot at offset k through PLUSW2 after `MOVLW k`.
// When both sides of a byte need W for their offsets, the byte travels
// through INDF1 or PRODL. Two bytes behind FSR0 or TBLPTR are walked up and
// back, so the pointer ends where it started.
#include <cstdint>

#include "actions/action_support.h"
#include "compiler/front/driver.h"
#include "stack_slot.h"
#include "value_actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-assign.grm";

enum class Dst {
    Ram,     // k0: an address in access or banked RAM (MOVFF needs no bank)
    Stk0,    // the slot at offset 0
    Stk,     // the slot at offset k0.off
    Fsr0,    // the bytes at FSR0
    Tblptr,  // the program-memory bytes at TBLPTR, written through TABLAT
};
enum class Src {
    Stk0,    // v8stk0, v16stk0
    Stk,     // v8stk, v16stk at k1.off
    Fsr0,    // rv8fsr0, rv16fsr0
    Tblptr,  // rv8tblptr, rv16tblptr
    Ram,     // s8ram8, v8ram8, v8ram16 and their 16-bit kin at k1
    W,       // wreg
    WregZE,  // low byte in W, high byte zero
    Gcnst,   // general constant, byte by byte with the CLRF/SETF shortcuts
    GcnstW,  // general constant whose byte goes through W, which keeps it
    Lit,     // operator leaf: the one literal the rule's condition takes
    LitW,    // operator leaf below 0x100: W keeps its low byte
    AnyLit,  // operator leaf of any value
    Same,    // the slot assigned to itself
};
enum class Result { None, Zero, SrcOff, DstOff, SrcLoc, Gcnst, Icnst };

struct Move {
    int rule;
    int bytes;
    Dst dst;
    Src src;
    Result result;
    uint16_t literal;  // Src::Lit: the constant the rule's condition takes
};

constexpr Move kMoves[] = {
    // 8 bits from a slot into RAM
    {216, 1, Dst::Ram, Src::Stk0, Result::Zero, 0},
    {217, 1, Dst::Ram, Src::Stk, Result::SrcOff, 0},
    {229, 1, Dst::Ram, Src::Stk0, Result::Zero, 0},
    {230, 1, Dst::Ram, Src::Stk, Result::SrcOff, 0},
    // 8 bits into the slot at offset 0
    {239, 1, Dst::Stk0, Src::Fsr0, Result::Zero, 0},
    {240, 1, Dst::Stk0, Src::W, Result::Zero, 0},
    {241, 1, Dst::Stk0, Src::W, Result::None, 0},
    {242, 1, Dst::Stk0, Src::Ram, Result::Zero, 0},
    {243, 1, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {244, 1, Dst::Stk0, Src::Ram, Result::Zero, 0},
    {245, 1, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {246, 1, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {247, 1, Dst::Stk0, Src::Same, Result::Zero, 0},
    {248, 1, Dst::Stk0, Src::Stk, Result::Zero, 0},
    {249, 1, Dst::Stk0, Src::Stk, Result::SrcOff, 0},
    {250, 1, Dst::Stk0, Src::Fsr0, Result::Zero, 0},
    {251, 1, Dst::Stk0, Src::Fsr0, Result::None, 0},
    {252, 1, Dst::Stk0, Src::Tblptr, Result::Zero, 0},
    {253, 1, Dst::Stk0, Src::Tblptr, Result::None, 0},
    {254, 1, Dst::Stk0, Src::GcnstW, Result::None, 0},
    {255, 1, Dst::Stk0, Src::Gcnst, Result::Gcnst, 0},
    {256, 1, Dst::Stk0, Src::Lit, Result::Icnst, 0x00},
    {257, 1, Dst::Stk0, Src::Lit, Result::Icnst, 0xFF},
    // 8 bits into the slot at offset k
    {258, 1, Dst::Stk, Src::W, Result::DstOff, 0},
    {259, 1, Dst::Stk, Src::Ram, Result::DstOff, 0},
    {260, 1, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {261, 1, Dst::Stk, Src::Ram, Result::DstOff, 0},
    {262, 1, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {263, 1, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {264, 1, Dst::Stk, Src::Stk0, Result::DstOff, 0},
    {265, 1, Dst::Stk, Src::Stk0, Result::Zero, 0},
    {266, 1, Dst::Stk, Src::Stk, Result::SrcOff, 0},
    {267, 1, Dst::Stk, Src::Fsr0, Result::DstOff, 0},
    {268, 1, Dst::Stk, Src::Fsr0, Result::None, 0},
    {269, 1, Dst::Stk, Src::Tblptr, Result::DstOff, 0},
    {270, 1, Dst::Stk, Src::Tblptr, Result::None, 0},
    {271, 1, Dst::Stk, Src::Gcnst, Result::Gcnst, 0},
    {272, 1, Dst::Stk, Src::Lit, Result::Icnst, 0x00},
    {273, 1, Dst::Stk, Src::Lit, Result::Icnst, 0xFF},
    // 8 bits through FSR0 and TBLPTR
    {277, 1, Dst::Fsr0, Src::Stk0, Result::None, 0},
    {278, 1, Dst::Fsr0, Src::Stk0, Result::Zero, 0},
    {279, 1, Dst::Fsr0, Src::Stk, Result::None, 0},
    {280, 1, Dst::Fsr0, Src::Stk, Result::SrcOff, 0},
    {281, 1, Dst::Fsr0, Src::W, Result::None, 0},
    {289, 1, Dst::Tblptr, Src::Stk0, Result::None, 0},
    {290, 1, Dst::Tblptr, Src::Stk0, Result::Zero, 0},
    {291, 1, Dst::Tblptr, Src::Stk, Result::None, 0},
    {292, 1, Dst::Tblptr, Src::Stk, Result::SrcOff, 0},
    // 16 bits from a slot into RAM
    {303, 2, Dst::Ram, Src::Stk0, Result::Zero, 0},
    {304, 2, Dst::Ram, Src::Stk, Result::SrcOff, 0},
    {318, 2, Dst::Ram, Src::Stk0, Result::Zero, 0},
    {319, 2, Dst::Ram, Src::Stk, Result::SrcOff, 0},
    // 16 bits into the slot at offset 0
    {330, 2, Dst::Stk0, Src::WregZE, Result::Zero, 0},
    {331, 2, Dst::Stk0, Src::WregZE, Result::None, 0},
    {332, 2, Dst::Stk0, Src::Ram, Result::Zero, 0},
    {333, 2, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {334, 2, Dst::Stk0, Src::Ram, Result::Zero, 0},
    {335, 2, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {336, 2, Dst::Stk0, Src::Ram, Result::SrcLoc, 0},
    {337, 2, Dst::Stk0, Src::Same, Result::Zero, 0},
    {338, 2, Dst::Stk0, Src::Stk, Result::Zero, 0},
    {339, 2, Dst::Stk0, Src::Stk, Result::SrcOff, 0},
    {340, 2, Dst::Stk0, Src::Fsr0, Result::Zero, 0},
    {341, 2, Dst::Stk0, Src::Fsr0, Result::None, 0},
    {342, 2, Dst::Stk0, Src::Tblptr, Result::Zero, 0},
    {343, 2, Dst::Stk0, Src::Tblptr, Result::None, 0},
    {344, 2, Dst::Stk0, Src::Gcnst, Result::Gcnst, 0},
    {345, 2, Dst::Stk0, Src::LitW, Result::None, 0},
    {346, 2, Dst::Stk0, Src::Lit, Result::Icnst, 0x0000},
    {347, 2, Dst::Stk0, Src::Lit, Result::Icnst, 0x00FF},
    {348, 2, Dst::Stk0, Src::Lit, Result::Icnst, 0xFF00},
    {349, 2, Dst::Stk0, Src::Lit, Result::Icnst, 0xFFFF},
    // 16 bits into the slot at offset k
    {350, 2, Dst::Stk, Src::Ram, Result::DstOff, 0},
    {351, 2, Dst::Stk, Src::AnyLit, Result::DstOff, 0},
    {352, 2, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {353, 2, Dst::Stk, Src::Ram, Result::DstOff, 0},
    {354, 2, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {355, 2, Dst::Stk, Src::Ram, Result::SrcLoc, 0},
    {356, 2, Dst::Stk, Src::Stk, Result::SrcOff, 0},
    {357, 2, Dst::Stk, Src::Fsr0, Result::DstOff, 0},
    {358, 2, Dst::Stk, Src::Fsr0, Result::None, 0},
    {359, 2, Dst::Stk, Src::Tblptr, Result::DstOff, 0},
    {360, 2, Dst::Stk, Src::Tblptr, Result::None, 0},
    {367, 2, Dst::Stk, Src::Gcnst, Result::Gcnst, 0},
    {368, 2, Dst::Stk, Src::Lit, Result::Icnst, 0x0000},
    {369, 2, Dst::Stk, Src::Lit, Result::Icnst, 0x00FF},
    {370, 2, Dst::Stk, Src::Lit, Result::Icnst, 0xFF00},
    {371, 2, Dst::Stk, Src::Lit, Result::Icnst, 0xFFFF},
    // 16 bits through FSR0 and TBLPTR
    {375, 2, Dst::Fsr0, Src::Stk0, Result::None, 0},
    {376, 2, Dst::Fsr0, Src::Stk0, Result::Zero, 0},
    {377, 2, Dst::Fsr0, Src::Stk, Result::None, 0},
    {378, 2, Dst::Fsr0, Src::Stk, Result::SrcOff, 0},
    {389, 2, Dst::Tblptr, Src::Stk0, Result::None, 0},
    {390, 2, Dst::Tblptr, Src::Stk0, Result::Zero, 0},
    {391, 2, Dst::Tblptr, Src::Stk, Result::None, 0},
    {392, 2, Dst::Tblptr, Src::Stk, Result::SrcOff, 0},
};

const Move& entry(int rule) {
    for (const Move& m : kMoves)
        if (m.rule == rule) return m;
    ruleFailed("rule has a slot move entry", kPart, rule);
}

// Byte i of an n-byte walk through an FSR's views: the plain register for
// one byte, else up then back.
symbol* walk(int n, int i, symbol* indf, symbol* postinc, symbol* postdec) {
    return n == 1 ? indf : i == 0 ? postinc : postdec;
}
symbol* stackWalk(int n, int i) { return walk(n, i, INDF2sym, POSTINC2sym, POSTDEC2sym); }
symbol* fsr0Walk(int n, int i) { return walk(n, i, INDF0sym, POSTINC0sym, POSTDEC0sym); }

// One byte's place: what must come before the transfer, then the register
// or RAM byte to name.
struct Place {
    symbol* sym;
    int32_t off;
};

class Mover {
public:
    Mover(const Move& m, Code& c, const Frame& k0, const Frame& k1) : m_(m), c_(c), k0_(k0), k1_(k1) {}

    // A MOVFF per byte between two places that do not both need W.
    void copy() {
        for (int i = 0; i < m_.bytes; ++i) {
            Place s = source(i);
            Place d = destination(i);
            slot::movff(c_, s.sym, s.off, d.sym, d.off);
            afterStore(i);
        }
    }

    // A literal byte into the destination: only 0 and 0xFF need no W.
    void literal(int i, uint8_t b) {
        if (b == 0 || b == 0xFF) {
            Place d = destination(i);
            c_ << (b == 0 ? i18_CLRF(d.sym, d.off, 0) : i18_SETF(d.sym, d.off, 0));
            return;
        }
        if (m_.dst == Dst::Stk) {
            // W must hold the offset: the byte waits in PRODL.
            slot::storeLiteral(c_, PRODLsym, 0, b);
            Place d = destination(i);
            slot::movff(c_, PRODLsym, 0, d.sym, d.off);
            return;
        }
        c_ << i18_MOVLW(b);
        Place d = destination(i);
        c_ << i18_MOVWF(d.sym, d.off, 0);
    }

    Place destination(int i) {
        const int n = m_.bytes;
        switch (m_.dst) {
            case Dst::Ram: return {k0_.sym, k0_.offset + i};
            case Dst::Stk0: return {stackWalk(n, i), 0};
            case Dst::Stk: return {slot::plusW2Form(c_, k0_.offset + i), 0};
            case Dst::Fsr0: return {fsr0Walk(n, i), 0};
            case Dst::Tblptr: return {TABLATsym, 0};
        }
        return {};
    }

private:
    Place source(int i) {
        const int n = m_.bytes;
        switch (m_.src) {
            case Src::Stk0: return {stackWalk(n, i), 0};
            case Src::Stk: return {slot::plusW2Form(c_, k1_.offset + i), 0};
            case Src::Fsr0: return {fsr0Walk(n, i), 0};
            case Src::Tblptr:
                c_ << (n == 1 ? i18_TBLRD() : i == 0 ? i18_TBLRDPOSTINC() : i18_TBLRDPOSTDEC());
                return {TABLATsym, 0};
            case Src::Ram: return {k1_.sym, k1_.offset + i};
            default: ruleFailed("source a MOVFF can read", kPart, m_.rule);
        }
    }
    void afterStore(int i) {
        if (m_.dst == Dst::Tblptr)
            c_ << (m_.bytes == 1 ? i18_TBLWT() : i == 0 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
    }

    const Move& m_;
    Code& c_;
    const Frame& k0_;
    const Frame& k1_;
};

uint16_t literal16(const pcodell_t* p, int bytes) {
    const auto& v = RIGHT_CHILD(p)->data.expr.cnst.value.value;
    return bytes == 1 ? v.int8 : v.int16;
}

const char* literalCondition(int bytes, uint16_t want) {
    if (bytes == 1) return want == 0 ? "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0"
                                     : "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == 0xff";
    switch (want) {
        case 0x0000: return "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0";
        case 0x00FF: return "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0x00ff";
        case 0xFF00: return "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0xff00";
        default: return "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0xffff";
    }
}

// Byte 0 of a general constant into the slot at k (rule 271): 0 and 0xFF
// straight; at offset 1 FSR2 steps onto the slot so W can carry the byte;
// elsewhere the byte waits in PRODL while W holds the offset.
void constantIntoSlotByte(Code& c, const Frame& k, int32_t at) {
    const bool known = k.gcnst.type == INT_CONST || k.gcnst.type == FLOAT_CONST;
    const uint8_t b = known ? constByte(k, 0) : 0;
    if (known && (b == 0 || b == 0xFF)) {
        symbol* r = slot::plusW2Form(c, at);
        c << (b == 0 ? i18_CLRF(r, 0, 0) : i18_SETF(r, 0, 0));
    } else if (at == 1) {
        c << i18_opWF(MOVF, POSTINC2sym, 0, 1, 0);
        if (k.gcnst.type == FLOAT_CONST)
            c << i18_MOVLW(b);
        else
            c << loadConstW(k, 0, c);
        c << i18_MOVWF(POSTDEC2sym, 0, 0);
    } else {
        c << storeConstByte(PRODLsym, 0, k, 0, c);
        symbol* r = slot::plusW2Form(c, at);
        slot::movff(c, PRODLsym, 0, r, 0);
    }
}

// Two bytes of a general constant into the slot at k (rule 367): FSR0 is
// pointed at the slot, since W carries the bytes.
void constantIntoSlotWord(Code& c, const Frame& k, int32_t at) {
    c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(at & 0xFF) << i18_MOVWF(FSR0Lsym, 0, 0);
    slot::movff(c, FSR2Lsym, 1, FSR0Lsym, 1);
    if (stack_multi_bank_flag) c << i18_MOVLW((at >> 8) & 0xFF) << i18_opWF(ADDWFC, FSR0Hsym, 0, 1, 0);
    c << storeConstByte(POSTINC0sym, 0, k, 0, c) << storeConstByte(POSTDEC0sym, 0, k, 1, c);
}

void move(pcodell_t* p, int rule) {
    const Move& m = entry(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();

    const bool literal = m.src == Src::Lit || m.src == Src::LitW || m.src == Src::AnyLit;
    uint16_t value = 0;
    if (literal) {
        value = literal16(p, m.bytes);
        if (m.src == Src::Lit)
            ruleCheck(value == m.literal, literalCondition(m.bytes, m.literal), kPart, rule);
        else if (m.src == Src::LitW)
            ruleCheck((value & 0xFF00) == 0, "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & 0xff00) == 0",
                      kPart, rule);
    }

    Code c(p);
    if (literal) {
        c.add(k0.ilist);
    } else if (rule == 281) {
        // The pointer's code may need W: W waits on the software stack and
        // comes back with Z set from it.
        c.add(k1.ilist) << i18_MOVWF(POSTINC1sym, 0, 0);
        c.add(k0.ilist);
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
    } else if (m.dst == Dst::Fsr0 || m.dst == Dst::Tblptr || m.src == Src::Gcnst || m.src == Src::GcnstW) {
        c.add(k1.ilist).add(k0.ilist);
    } else {
        c.add(k0.ilist).add(k1.ilist);
    }

    Mover mv(m, c, k0, k1);
    switch (m.src) {
        case Src::Same: break;
        case Src::W:
            if (m.dst == Dst::Stk) {
                c << i18_MOVWF(INDF1sym, 0, 0);
                slot::movff(c, INDF1sym, 0, slot::plusW2Form(c, k0.offset), 0);
            } else {
                c << i18_MOVWF(m.dst == Dst::Fsr0 ? INDF0sym : INDF2sym, 0, 0);
            }
            break;
        case Src::WregZE:
            c << i18_MOVWF(POSTINC2sym, 0, 0) << i18_CLRF(POSTDEC2sym, 0, 0);
            break;
        case Src::Gcnst:
            if (m.dst == Dst::Stk && m.bytes == 1) {
                constantIntoSlotByte(c, k1, k0.offset);
            } else if (m.dst == Dst::Stk) {
                constantIntoSlotWord(c, k1, k0.offset);
            } else {
                for (int i = 0; i < m.bytes; ++i) c << storeConstByte(stackWalk(m.bytes, i), 0, k1, i, c);
            }
            break;
        case Src::GcnstW: c << loadConstW(k1, 0, c) << i18_MOVWF(INDF2sym, 0, 0); break;
        case Src::LitW:
            c << i18_MOVLW(value & 0xFF) << i18_MOVWF(POSTINC2sym, 0, 0) << i18_CLRF(POSTDEC2sym, 0, 0);
            break;
        case Src::Lit:
        case Src::AnyLit:
            for (int i = 0; i < m.bytes; ++i) mv.literal(i, static_cast<uint8_t>(value >> (8 * i)));
            break;
        default:
            if (m.dst == Dst::Stk && m.src == Src::Stk && m.bytes == 1) {
                // Both offsets need W: the byte waits in INDF1.
                slot::copyByte(c, k1.offset, k0.offset, slot::Form::PlusW2);
            } else if (m.dst == Dst::Stk && m.src == Src::Stk) {
                // Both bytes are read before either is written, so
                // overlapping slots copy correctly.
                slot::readSlot(c, k1.offset, 2, PRODLsym, 0, slot::Form::PlusW2);
                slot::writeSlot(c, PRODLsym, 0, k0.offset, 2, slot::Form::PlusW2);
            } else if (m.dst == Dst::Stk0 && m.src == Src::Stk && m.bytes == 2) {
                // W keeps k1.off: once FSR2 has stepped up, PLUSW2 reads the
                // source's second byte.
                c << i18_MOVLW(k1.offset & 0xFF);
                slot::movff(c, PLUSW2sym, 0, POSTINC2sym, 0);
                slot::movff(c, PLUSW2sym, 0, POSTDEC2sym, 0);
            } else if (rule == 350 && k0.offset == 1) {
                c << i18_opWF(MOVF, POSTINC2sym, 0, 1, 0);
                slot::movff(c, k1.sym, k1.offset, POSTINC2sym, 0);
                slot::movff(c, k1.sym, k1.offset + 1, POSTDEC2sym, 0);
                c << i18_opWF(MOVF, POSTDEC2sym, 0, 1, 0);
            } else {
                mv.copy();
            }
            break;
    }

    switch (m.result) {
        case Result::None: break;
        case Result::Zero: o.offset = 0; break;
        case Result::SrcOff: o.offset = k1.offset; break;
        case Result::DstOff: o.offset = k0.offset; break;
        case Result::SrcLoc:
            o.sym = k1.sym;
            o.offset = k1.offset;
            break;
        case Result::Gcnst: o.gcnst = k1.gcnst; break;
        case Result::Icnst: o.icnst = m.literal; break;
    }
    o.ilist = c.head();
}

// The constant 0 into a 16-bit member of the structure that a pointer held
// in a slot addresses. PLUSW0 takes W as a signed offset, so a member
// beyond FSR0+127 is reached by adding its offset to FSR0 instead.
void clearMemberThroughSlotPointer(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    ruleCheck(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0,
              "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0", kPart, rule);
    const int32_t m = LEFT_CHILD(LEFT_CHILD(p))->data.expr.member.offset;
    Code c(p, k0.ilist);
    if (rule == 361)
        slot::readSlot(c, k0.offset, 2, FSR0Lsym, 0, slot::Form::PlusW2);
    else
        slot::walkRead(c, 2, FSR0Lsym, 0);
    if (m + 1 > 127) {
        c << i18_MOVLW(m & 0xFF) << i18_opWF(ADDWF, FSR0Lsym, 0, 1, 0) << i18_MOVLW((m >> 8) & 0xFF)
          << i18_opWF(ADDWFC, FSR0Hsym, 0, 1, 0);
        c << i18_CLRF(POSTINC0sym, 0, 0) << i18_CLRF(POSTDEC0sym, 0, 0);
    } else if (m == 0 && rule == 361) {
        c << i18_CLRF(POSTINC0sym, 0, 0) << i18_CLRF(POSTDEC0sym, 0, 0);
    } else {
        for (int i = 0; i < 2; ++i) c << i18_MOVLW(m + i) << i18_CLRF(PLUSW0sym, 0, 0);
    }
    own().ilist = c.head();
}

}  // namespace

void registerTradValueMoveActions() {
    for (const Move& m : kMoves) bindOwnRule(2, m.rule, move);
    bindOwnRules(2, {{361, 362}}, clearMemberThroughSlotPointer);
}

}  // namespace sel::act
