// Code of the 24-bit, 32-bit and aggregate moves: byte loops, low byte
// first, between access RAM, banked RAM, stack slots, the bytes at FSR0 or
// TBLPTR and general constants, and three stores of a zero-extended byte
// or word into a 32-bit stack slot. Aggregates are copied in line, one
// byte at a time, with the byte count taken from the value's frame.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-assign.grm";

enum class Dst { Access, Banked, Stack, Fsr0, Tblptr };
enum class Src {
    Ram,        // k1.loc, by MOVFF, or through W into a stack slot
    RamBanked,  // k1.loc in banked RAM read through W: bank-selected first
    Stack,      // [k1]
    Fsr0,       // the bytes at FSR0
    Tblptr,     // the program-memory bytes at TBLPTR
    Computed,   // already computed into the destination
    Const,      // general constant, o18StoreLiteralF per byte
    ConstSlot,  // general constant into a stack slot, the choice made per byte
    Zext8,      // I_C8TO32U(v8ram16)
    Zext8Rom,   // I_C8TO32U(rv8tblptr)
    Zext16,     // I_C16TO32U(v16ram16)
};
enum class Result { None, SrcLoc, DstLoc, SrcOffset, DstOffset, Gcnst };
constexpr int kAggregate = 0;      // width: the value's size in bytes
constexpr int kPointedSize = -1;   // width: the size of the object the left kid reaches

struct MoveWide {
    int rule;
    int width;
    Dst dst;
    Src src;
    Result result;
};

constexpr MoveWide kMoves[] = {
    {301, 3, Dst::Access, Src::Ram, Result::SrcLoc},
    {302, 3, Dst::Access, Src::Ram, Result::SrcLoc},
    {303, 3, Dst::Access, Src::Stack, Result::SrcOffset},
    {304, 3, Dst::Access, Src::Computed, Result::DstLoc},
    {305, 3, Dst::Access, Src::Const, Result::Gcnst},
    {306, 3, Dst::Banked, Src::Ram, Result::SrcLoc},
    {307, 3, Dst::Banked, Src::Ram, Result::SrcLoc},
    {308, 3, Dst::Banked, Src::Stack, Result::SrcOffset},
    {309, 3, Dst::Banked, Src::Computed, Result::DstLoc},
    {310, 3, Dst::Banked, Src::Const, Result::Gcnst},
    {311, 3, Dst::Stack, Src::RamBanked, Result::DstOffset},
    {312, 3, Dst::Stack, Src::Ram, Result::SrcLoc},
    {313, 3, Dst::Stack, Src::RamBanked, Result::SrcLoc},
    {314, 3, Dst::Stack, Src::Stack, Result::SrcOffset},
    {315, 3, Dst::Stack, Src::Fsr0, Result::DstOffset},
    {316, 3, Dst::Stack, Src::Tblptr, Result::DstOffset},
    {317, 3, Dst::Stack, Src::ConstSlot, Result::Gcnst},
    {318, 3, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {319, 3, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {320, 3, Dst::Fsr0, Src::Stack, Result::SrcOffset},
    {321, 3, Dst::Fsr0, Src::Const, Result::Gcnst},
    {322, 3, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {323, 3, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {324, 3, Dst::Tblptr, Src::Stack, Result::SrcOffset},
    {325, 3, Dst::Tblptr, Src::Const, Result::Gcnst},
    {326, 4, Dst::Access, Src::Ram, Result::SrcLoc},
    {327, 4, Dst::Access, Src::Ram, Result::SrcLoc},
    {328, 4, Dst::Access, Src::Ram, Result::SrcLoc},
    {329, 4, Dst::Access, Src::Stack, Result::SrcOffset},
    {330, 4, Dst::Access, Src::Computed, Result::DstLoc},
    {331, 4, Dst::Access, Src::Const, Result::Gcnst},
    {332, 4, Dst::Banked, Src::Ram, Result::SrcLoc},
    {333, 4, Dst::Banked, Src::Ram, Result::SrcLoc},
    {334, 4, Dst::Banked, Src::Ram, Result::SrcLoc},
    {335, 4, Dst::Banked, Src::Stack, Result::SrcOffset},
    {336, 4, Dst::Stack, Src::Zext8, Result::None},
    {337, 4, Dst::Stack, Src::Zext8Rom, Result::None},
    {338, 4, Dst::Stack, Src::Zext16, Result::None},
    {339, 4, Dst::Banked, Src::Computed, Result::DstLoc},
    {340, 4, Dst::Banked, Src::Const, Result::Gcnst},
    {341, 4, Dst::Stack, Src::Ram, Result::DstOffset},
    {342, 4, Dst::Stack, Src::Ram, Result::SrcLoc},
    {343, 4, Dst::Stack, Src::RamBanked, Result::DstOffset},
    {344, 4, Dst::Stack, Src::Ram, Result::SrcLoc},
    {345, 4, Dst::Stack, Src::RamBanked, Result::SrcLoc},
    {346, 4, Dst::Stack, Src::Stack, Result::SrcOffset},
    {347, 4, Dst::Stack, Src::Fsr0, Result::DstOffset},
    {348, 4, Dst::Stack, Src::Tblptr, Result::DstOffset},
    {349, 4, Dst::Stack, Src::ConstSlot, Result::Gcnst},
    {350, 4, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {351, 4, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {352, 4, Dst::Fsr0, Src::Stack, Result::SrcOffset},
    {353, 4, Dst::Fsr0, Src::Const, Result::Gcnst},
    {354, 4, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {355, 4, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {356, 4, Dst::Tblptr, Src::Stack, Result::SrcOffset},
    {357, 4, Dst::Tblptr, Src::Const, Result::Gcnst},
    {358, kAggregate, Dst::Access, Src::Ram, Result::SrcLoc},
    {359, kAggregate, Dst::Access, Src::Ram, Result::SrcLoc},
    {360, kAggregate, Dst::Access, Src::Stack, Result::SrcOffset},
    {361, kPointedSize, Dst::Access, Src::Computed, Result::DstLoc},
    {362, kAggregate, Dst::Banked, Src::Ram, Result::SrcLoc},
    {363, kAggregate, Dst::Banked, Src::Ram, Result::SrcLoc},
    {364, kAggregate, Dst::Banked, Src::Stack, Result::SrcOffset},
    {365, kPointedSize, Dst::Banked, Src::Computed, Result::DstLoc},
    {366, kAggregate, Dst::Stack, Src::RamBanked, Result::DstOffset},
    {367, kAggregate, Dst::Stack, Src::Ram, Result::SrcLoc},
    {368, kAggregate, Dst::Stack, Src::RamBanked, Result::SrcLoc},
    {369, kAggregate, Dst::Stack, Src::RamBanked, Result::SrcLoc},
    {370, kAggregate, Dst::Stack, Src::Stack, Result::SrcOffset},
    {371, kAggregate, Dst::Stack, Src::Fsr0, Result::DstOffset},
    {372, kAggregate, Dst::Stack, Src::Tblptr, Result::DstOffset},
    {373, kAggregate, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {374, kAggregate, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {375, kAggregate, Dst::Fsr0, Src::Ram, Result::SrcLoc},
    {376, kAggregate, Dst::Fsr0, Src::Stack, Result::SrcOffset},
    {377, kAggregate, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {378, kAggregate, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {379, kAggregate, Dst::Tblptr, Src::Ram, Result::SrcLoc},
    {380, kAggregate, Dst::Tblptr, Src::Stack, Result::SrcOffset},
};
constexpr int kFirst = 301;
static_assert(sizeof kMoves / sizeof kMoves[0] == 380 - kFirst + 1);

// Byte i of a general constant into stack slot k. Zero and 0xFF bytes of a
// number (a float as its bit pattern) take CLRF/SETF, other bytes MOVLW; an
// address (three bytes) goes through W, and the byte above it is zero.
void constIntoSlot(Code& c, const Frame& k1, int i, int32_t k) {
    if (k1.gcnst.type == RELOC_CONST) {
        if (i == 3) {
            c << i18_CLRF_idx(k);
            return;
        }
        ocode* load = i == 2 ? o18LoadLiteralUpperW(RELOC_CONST, 0, k1.gcnst.sym, k1.gcnst.offset, c.line(), c.file())
                             : loadConstW(k1, i, c);
        c << load << i18_MOVWF_idx(k);
        return;
    }
    const uint8_t b = constByte(k1, i);
    if (b == 0)
        c << i18_CLRF_idx(k);
    else if (b == 0xFF)
        c << i18_SETF_idx(k);
    else
        c << i18_MOVLW(b) << i18_MOVWF_idx(k);
}

void moveWide(pcodell_t* p, int rule) {
    const MoveWide& m = kMoves[rule - kFirst];
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t line = p->line;
    const char* file = p->file;
    Frame& o = own();

    const bool aggregate = m.width == kAggregate || m.width == kPointedSize;
    const int32_t n = m.width == kAggregate ? k1.size : m.width == kPointedSize ? LEFT_CHILD(p)->data.value_size : m.width;
    ruleCheck(n >= 0, "n >= 0", kPart, rule);

    // The pointer's code must run right before the transfer, and a constant
    // brings its own code first: then the value's code leads.
    const bool valueFirst =
        m.dst == Dst::Fsr0 || m.dst == Dst::Tblptr || m.src == Src::Const || m.src == Src::ConstSlot;
    Code c(p);
    if (valueFirst)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    // A pointer walked for a fixed-width value read from or written to a
    // stack slot stays on the last byte; otherwise it steps past every byte.
    const bool stayOnLast =
        !aggregate && (((m.dst == Dst::Fsr0 || m.dst == Dst::Tblptr) && m.src == Src::Stack) ||
                       ((m.src == Src::Fsr0 || m.src == Src::Tblptr) && m.dst == Dst::Stack));

    const bool sameSlot = m.src == Src::Stack && m.dst == Dst::Stack && k0.offset == k1.offset;
    switch (m.src) {
        case Src::Computed: break;
        case Src::Zext8:
        case Src::Zext8Rom:
        case Src::Zext16: {
            const int bytes = m.src == Src::Zext16 ? 2 : 1;
            if (m.src == Src::Zext8Rom)
                c << i18_TBLRD();
            else
                c << o18Banksel(k1.sym, k1.offset, line, file);
            for (int i = 0; i < bytes; ++i) {
                if (m.src == Src::Zext8Rom)
                    c << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
                else
                    c << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 0);
                c << i18_MOVWF_idx(k0.offset + i);
            }
            for (int i = bytes; i < 4; ++i) c << i18_CLRF_idx(k0.offset + i);
            break;
        }
        default: {
            if (sameSlot || n == 0) break;
            if (m.src == Src::Ram && m.dst != Dst::Stack && m.dst != Dst::Tblptr && m.dst != Dst::Fsr0) {
                c << o18MovFFX(n, k1.sym, k1.offset, k0.sym, k0.offset, line, file);
                break;
            }
            if (m.src == Src::RamBanked) c << o18Banksel(k1.sym, k1.offset, line, file);
            if (m.src == Src::Const && m.dst == Dst::Banked) c << o18Banksel(k0.sym, k0.offset, line, file);
            for (int32_t i = 0; i < n; ++i) {
                const bool last = i == n - 1;
                const bool step = !(stayOnLast && last);
                // Where byte i goes.
                symbol* ds = nullptr;  // null: stack slot [k0+i]
                int32_t doff = 0;
                switch (m.dst) {
                    case Dst::Access:
                    case Dst::Banked: ds = k0.sym, doff = k0.offset + i; break;
                    case Dst::Stack: doff = k0.offset + i; break;
                    case Dst::Fsr0: ds = step ? POSTINC0sym : INDF0sym; break;
                    case Dst::Tblptr: ds = TABLATsym; break;
                }
                switch (m.src) {
                    case Src::Ram:
                    case Src::RamBanked:
                        if (ds)
                            c << o18MovFFX(1, k1.sym, k1.offset + i, ds, doff, line, file);
                        else
                            c << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 0) << i18_MOVWF_idx(doff);
                        break;
                    case Src::Stack:
                        if (ds)
                            c << o18MovSF(k1.offset + i, ds, doff, line, file);
                        else
                            c << o18MovSS(k1.offset + i, doff, line, file);
                        break;
                    case Src::Fsr0: c << i18_opWF(MOVF, step ? POSTINC0sym : INDF0sym, 0, 0, 0) << i18_MOVWF_idx(doff); break;
                    case Src::Tblptr:
                        c << (step ? i18_TBLRDPOSTINC() : i18_TBLRD()) << i18_opWF(MOVF, TABLATsym, 0, 0, 0)
                          << i18_MOVWF_idx(doff);
                        break;
                    case Src::Const: c << storeConstByte(ds, doff, k1, i, c); break;
                    case Src::ConstSlot: constIntoSlot(c, k1, i, doff); break;
                    default: break;
                }
                if (m.dst == Dst::Tblptr) c << (step ? i18_TBLWTPOSTINC() : i18_TBLWT());
            }
            break;
        }
    }

    switch (m.result) {
        case Result::None: break;
        case Result::SrcLoc: o.sym = k1.sym; o.offset = k1.offset; break;
        case Result::DstLoc: o.sym = k0.sym; o.offset = k0.offset; break;
        case Result::SrcOffset: o.offset = k1.offset; break;
        case Result::DstOffset: o.offset = k0.offset; break;
        case Result::Gcnst: o.gcnst = k1.gcnst; break;
    }
    if (aggregate) o.size = n;
    o.ilist = c.head();
}

}  // namespace

void registerMoveWideActions() { bindRules(2, {{301, 380}}, moveWide); }

}  // namespace act
}  // namespace sel
