// Code of the 16-bit moves: every pairing of a two-byte destination (access
// RAM, banked RAM, the object behind a pointer variable, a stack slot, the
// bytes at FSR0 or TBLPTR) with the place of the value, and the member
// stores and loads through a 16-bit structure pointer. Bytes go low first;
// two bytes behind FSR0 or TBLPTR are walked up and back, so the pointer
// ends where it started.
#include "action_support.h"
#include "actions.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-assign.grm";

enum class Dst { Access, Banked, PointerVar, Stack, Fsr0, Tblptr };
enum class Src {
    Ram,        // v16ram8, v16ram16, s16ram8 at k1.loc
    RamBanked,  // v16ram16 read with single-word instructions: bank-selected first
    Stack,      // [k1]
    WregZE,     // low byte in W, high byte zero
    Fsr0,       // the two bytes at FSR0
    Tblptr,     // the two program-memory bytes at TBLPTR
    Computed,   // already computed into the destination
    Const,      // general constant, stored byte by byte with CLRF/SETF shortcuts
    ConstW,     // general constant, every byte through W
    LitW,       // 16-bit literal below 0x100: W keeps the low byte
    Lit,        // 16-bit literal of the given value, bytes 0 and 0xFF only
    AnyLit,     // any 16-bit literal, byte by byte
};
enum class Result { None, SrcLoc, DstLoc, SrcOffset, DstOffset, Gcnst, Icnst };

struct Move16 {
    int rule;
    Dst dst;
    Src src;
    Result result;
    uint16_t literal;  // Src::Lit: the only literal the rule takes
};

constexpr Move16 kMoves[] = {
    {231, Dst::Access, Src::WregZE, Result::None, 0},
    {232, Dst::Access, Src::Ram, Result::SrcLoc, 0},
    {233, Dst::Access, Src::Ram, Result::SrcLoc, 0},
    {234, Dst::Access, Src::Ram, Result::SrcLoc, 0},
    {235, Dst::Access, Src::Stack, Result::SrcOffset, 0},
    {236, Dst::Access, Src::Fsr0, Result::None, 0},
    {237, Dst::Access, Src::Tblptr, Result::None, 0},
    {238, Dst::Access, Src::Computed, Result::DstLoc, 0},
    {239, Dst::Access, Src::Const, Result::Gcnst, 0},
    {240, Dst::Access, Src::LitW, Result::None, 0},
    {241, Dst::Access, Src::Lit, Result::Icnst, 0x0000},
    {242, Dst::Access, Src::Lit, Result::Icnst, 0x00FF},
    {243, Dst::Access, Src::Lit, Result::Icnst, 0xFF00},
    {244, Dst::Access, Src::Lit, Result::Icnst, 0xFFFF},
    {245, Dst::Banked, Src::WregZE, Result::None, 0},
    {246, Dst::Banked, Src::Ram, Result::SrcLoc, 0},
    {247, Dst::Banked, Src::Ram, Result::SrcLoc, 0},
    {248, Dst::Banked, Src::Ram, Result::SrcLoc, 0},
    {249, Dst::Banked, Src::Stack, Result::SrcOffset, 0},
    {250, Dst::Banked, Src::Fsr0, Result::None, 0},
    {251, Dst::Banked, Src::Tblptr, Result::None, 0},
    {252, Dst::Banked, Src::Computed, Result::DstLoc, 0},
    {253, Dst::PointerVar, Src::WregZE, Result::None, 0},
    {254, Dst::Banked, Src::Const, Result::Gcnst, 0},
    {255, Dst::Banked, Src::LitW, Result::None, 0},
    {256, Dst::Banked, Src::Lit, Result::Icnst, 0x0000},
    {257, Dst::Banked, Src::Lit, Result::Icnst, 0x00FF},
    {258, Dst::Banked, Src::Lit, Result::Icnst, 0xFF00},
    {259, Dst::Banked, Src::Lit, Result::Icnst, 0xFFFF},
    {260, Dst::Stack, Src::Ram, Result::DstOffset, 0},
    {261, Dst::Stack, Src::AnyLit, Result::DstOffset, 0},
    {262, Dst::Stack, Src::Ram, Result::SrcLoc, 0},
    {263, Dst::Stack, Src::RamBanked, Result::DstOffset, 0},
    {264, Dst::Stack, Src::Ram, Result::SrcLoc, 0},
    {265, Dst::Stack, Src::RamBanked, Result::SrcLoc, 0},
    {266, Dst::Stack, Src::Stack, Result::SrcOffset, 0},
    {267, Dst::Stack, Src::Fsr0, Result::DstOffset, 0},
    {268, Dst::Stack, Src::Fsr0, Result::None, 0},
    {269, Dst::Stack, Src::Tblptr, Result::DstOffset, 0},
    {270, Dst::Stack, Src::Tblptr, Result::None, 0},
    // 271-275: members through a structure pointer, see memberAccess.
    {276, Dst::Stack, Src::Computed, Result::DstOffset, 0},
    {277, Dst::Stack, Src::ConstW, Result::Gcnst, 0},
    {278, Dst::Fsr0, Src::Ram, Result::None, 0},
    {279, Dst::Fsr0, Src::Ram, Result::SrcLoc, 0},
    {280, Dst::Fsr0, Src::Ram, Result::SrcLoc, 0},
    {281, Dst::Fsr0, Src::Stack, Result::None, 0},
    {282, Dst::Fsr0, Src::Stack, Result::SrcOffset, 0},
    {283, Dst::Fsr0, Src::WregZE, Result::None, 0},
    {284, Dst::Fsr0, Src::Const, Result::Gcnst, 0},
    {285, Dst::Fsr0, Src::LitW, Result::None, 0},
    {286, Dst::Fsr0, Src::Lit, Result::Icnst, 0x0000},
    {287, Dst::Fsr0, Src::Lit, Result::Icnst, 0x00FF},
    {288, Dst::Fsr0, Src::Lit, Result::Icnst, 0xFF00},
    {289, Dst::Fsr0, Src::Lit, Result::Icnst, 0xFFFF},
    {290, Dst::Tblptr, Src::Ram, Result::None, 0},
    {291, Dst::Tblptr, Src::Ram, Result::SrcLoc, 0},
    {292, Dst::Tblptr, Src::Ram, Result::SrcLoc, 0},
    {293, Dst::Tblptr, Src::Stack, Result::None, 0},
    {294, Dst::Tblptr, Src::Stack, Result::SrcOffset, 0},
    {295, Dst::Tblptr, Src::Const, Result::Gcnst, 0},
    {296, Dst::Tblptr, Src::LitW, Result::None, 0},
    {297, Dst::Tblptr, Src::Lit, Result::Icnst, 0x0000},
    {298, Dst::Tblptr, Src::Lit, Result::Icnst, 0x00FF},
    {299, Dst::Tblptr, Src::Lit, Result::Icnst, 0xFF00},
    {300, Dst::Tblptr, Src::Lit, Result::Icnst, 0xFFFF},
};

const Move16& entry(int rule) {
    for (const Move16& m : kMoves)
        if (m.rule == rule) return m;
    ruleFailed("rule has a 16-bit move entry", kPart, rule);
}

uint16_t literal16(const pcodell_t* p) { return RIGHT_CHILD(p)->data.expr.cnst.value.value.int16; }

const char* literalCondition(uint16_t want) {
    switch (want) {
        case 0x0000: return "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0";
        case 0x00FF: return "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & (unsigned short)0xffff) == 0x00ff";
        case 0xFF00: return "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & (unsigned short)0xffff) == 0xff00";
        default: return "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & (unsigned short)0xffff) == 0xffff";
    }
}

// One byte of the destination: a file register (symbol + offset; INDF and
// POSTINC/POSTDEC registers included, TABLAT before a table write) or a
// stack slot.
struct Place {
    symbol* sym;  // null: the stack slot [offset]
    int32_t off;
};

class Mover {
public:
    Mover(pcodell_t* p, const Move16& m, Code& c, const Frame& k0, const Frame& k1)
        : m_(m), c_(c), k0_(k0), k1_(k1), line_(p->line), file_(p->file) {}

    // Where byte i of the destination is written.
    Place dst(int i) const {
        switch (m_.dst) {
            case Dst::Access:
            case Dst::Banked: return {k0_.sym, k0_.offset + i};
            case Dst::Stack: return {nullptr, k0_.offset + i};
            case Dst::Fsr0:
            case Dst::PointerVar: return {i == 0 ? POSTINC0sym : POSTDEC0sym, 0};
            case Dst::Tblptr: return {TABLATsym, 0};
        }
        return {};
    }

    // Emits byte i of the move: the read set-up, the store, the table write.
    void byte(int i, uint8_t literal) {
        const Place d = dst(i);
        switch (m_.src) {
            case Src::Ram:
            case Src::RamBanked: fromFile(k1_.sym, k1_.offset + i, d); break;
            case Src::Stack:
                if (d.sym == nullptr)
                    c_ << o18MovSS(k1_.offset + i, d.off, line_, file_);
                else
                    c_ << o18MovSF(k1_.offset + i, d.sym, d.off, line_, file_);
                break;
            case Src::Fsr0: fromFile(i == 0 ? POSTINC0sym : POSTDEC0sym, 0, d); break;
            case Src::Tblptr:
                c_ << (i == 0 ? i18_TBLRDPOSTINC() : i18_TBLRDPOSTDEC());
                fromFile(TABLATsym, 0, d);
                break;
            case Src::WregZE:
                if (i == 0)
                    storeW(d);
                else
                    storeLiteral(d, 0);
                break;
            case Src::Const: c_ << storeConstByte(d.sym, d.off, k1_, i, c_); break;
            case Src::ConstW:
                c_ << loadConstW(k1_, i, c_);
                storeW(d);
                break;
            case Src::LitW:
                if (i == 0) {
                    c_ << i18_MOVLW(literal);
                    storeW(d);
                } else {
                    storeLiteral(d, 0);
                }
                break;
            case Src::Lit:
            case Src::AnyLit: storeLiteral(d, literal); break;
            case Src::Computed: break;
        }
        if (m_.dst == Dst::Tblptr) c_ << (i == 0 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
    }

private:
    void fromFile(symbol* s, int32_t off, const Place& d) {
        if (d.sym == nullptr)
            c_ << i18_opWF(MOVF, s, off, 0, 0) << i18_MOVWF_idx(d.off);
        else
            c_ << o18MovFFX(1, s, off, d.sym, d.off, line_, file_);
    }
    void storeW(const Place& d) { c_ << (d.sym ? i18_MOVWF(d.sym, d.off, 0) : i18_MOVWF_idx(d.off)); }
    void storeLiteral(const Place& d, uint8_t b) {
        if (b == 0) {
            c_ << (d.sym ? i18_CLRF(d.sym, d.off, 0) : i18_CLRF_idx(d.off));
        } else if (b == 0xFF) {
            c_ << (d.sym ? i18_SETF(d.sym, d.off, 0) : i18_SETF_idx(d.off));
        } else {
            c_ << i18_MOVLW(b);
            storeW(d);
        }
    }

    const Move16& m_;
    Code& c_;
    const Frame& k0_;
    const Frame& k1_;
    int32_t line_;
    const char* file_;
};

void move16(pcodell_t* p, int rule) {
    const Move16& m = entry(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t line = p->line;
    const char* file = p->file;
    Frame& o = own();

    const bool literal = m.src == Src::LitW || m.src == Src::Lit || m.src == Src::AnyLit;
    uint16_t value = 0;
    if (literal) {
        value = literal16(p);
        if (m.src == Src::LitW)
            ruleCheck((value & 0xFF00) == 0,
                      "(RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 & (unsigned short)0xff00) == 0", kPart, rule);
        else if (m.src == Src::Lit)
            ruleCheck(value == m.literal, literalCondition(m.literal), kPart, rule);
    }

    // The pointer's code must run right before the transfer, and a constant
    // brings its own code first: then the value's code leads.
    const bool valueFirst = m.dst == Dst::Fsr0 || m.dst == Dst::Tblptr || m.src == Src::Const || m.src == Src::ConstW;
    Code c(p);
    if (literal) {
        c.add(k0.ilist);
    } else if (rule == 283) {
        // The pointer's code may need W: park the low byte on the software
        // stack meanwhile.
        c.add(k1.ilist) << i18_MOVWF(POSTINC1sym, 0, 0);
        c.add(k0.ilist);
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0) << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
    } else if (valueFirst) {
        c.add(k1.ilist).add(k0.ilist);
    } else {
        c.add(k0.ilist).add(k1.ilist);
    }

    const bool skip = m.src == Src::Computed || (m.src == Src::Stack && m.dst == Dst::Stack && k0.offset == k1.offset);
    if (!skip) {
        // A banked operand touched by single-word instructions is selected
        // once, by its first byte; both bytes lie in that bank.
        const bool singleWordStores = m.src == Src::WregZE || m.src == Src::Const || m.src == Src::LitW ||
                                      m.src == Src::Lit;
        if (m.dst == Dst::Banked && singleWordStores) c << o18Banksel(k0.sym, k0.offset, line, file);
        if (m.src == Src::RamBanked) c << o18Banksel(k1.sym, k1.offset, line, file);
        if (m.dst == Dst::PointerVar)
            c << o18MovFFX(1, k0.sym, k0.offset, FSR0Lsym, 0, line, file)
              << o18MovFFX(1, k0.sym, k0.offset + 1, FSR0Lsym, 1, line, file);
        Mover mv(p, m, c, k0, k1);
        mv.byte(0, static_cast<uint8_t>(value));
        mv.byte(1, static_cast<uint8_t>(value >> 8));
    }

    switch (m.result) {
        case Result::None: break;
        case Result::SrcLoc: o.sym = k1.sym; o.offset = k1.offset; break;
        case Result::DstLoc: o.sym = k0.sym; o.offset = k0.offset; break;
        case Result::SrcOffset: o.offset = k1.offset; break;
        case Result::DstOffset: o.offset = k0.offset; break;
        case Result::Gcnst: o.gcnst = k1.gcnst; break;
        case Result::Icnst: o.icnst = m.literal; break;
    }
    o.ilist = c.head();
}

// Members of a structure reached through a 16-bit pointer held in a stack
// slot (271) or in RAM (272-275): the pointer goes into FSR0, then each
// member byte i is PLUSW0 after MOVLW m+i, or for the first member the
// bytes at FSR0 itself. PLUSW0 takes W as a signed offset, so a member
// beyond FSR0+127 is reached by adding its offset to FSR0 instead.
enum class Member { Clear16, Store16, Store8, Load8 };

void memberAccess(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t line = p->line;
    const char* file = p->file;
    const Member what = rule <= 272 ? Member::Clear16 : rule == 273 ? Member::Store16 : rule == 274 ? Member::Store8
                                                                                                     : Member::Load8;
    const pcodell_t* member = what == Member::Load8 ? LEFT_CHILD(p) : LEFT_CHILD(LEFT_CHILD(p));
    const int32_t m = member->data.expr.member.offset;
    const int bytes = what == Member::Store16 || what == Member::Clear16 ? 2 : 1;
    if (what == Member::Clear16)
        ruleCheck(literal16(p) == 0, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int16 == 0", kPart, rule);

    Code c(p);
    c.add(k0.ilist);
    if (what == Member::Store16 || what == Member::Store8) c.add(k1.ilist);
    if (rule == 271)
        c << o18MovSF(k0.offset, FSR0Lsym, 0, line, file) << o18MovSF(k0.offset + 1, FSR0Lsym, 1, line, file);
    else
        c << o18MovFFX(1, k0.sym, k0.offset, FSR0Lsym, 0, line, file)
          << o18MovFFX(1, k0.sym, k0.offset + 1, FSR0Lsym, 1, line, file);

    const bool indexed = m > 0 && m + bytes - 1 <= 127;
    if (m != 0 && !indexed) {
        c << i18_MOVLW(m & 0xFF) << i18_opWF(ADDWF, FSR0Lsym, 0, 1, 0) << i18_MOVLW((m >> 8) & 0xFF)
          << i18_opWF(ADDWFC, FSR0Lsym, 1, 1, 0);
    }
    for (int i = 0; i < bytes; ++i) {
        symbol* at;
        if (indexed) {
            c << i18_MOVLW(m + i);
            at = PLUSW0sym;
        } else {
            at = bytes == 1 ? INDF0sym : i == 0 ? POSTINC0sym : POSTDEC0sym;
        }
        switch (what) {
            case Member::Clear16: c << i18_CLRF(at, 0, 0); break;
            case Member::Store16:
            case Member::Store8: c << o18MovFFX(1, k1.sym, k1.offset + i, at, 0, line, file); break;
            case Member::Load8: c << i18_opWF(MOVF, at, 0, 0, 0); break;
        }
    }
    own().ilist = c.head();
}

}  // namespace

void registerMove16Actions() {
    bindRules(2, {{231, 270}, {276, 300}}, move16);
    bindRules(2, {{271, 275}}, memberAccess);
}

}  // namespace act
}  // namespace sel
