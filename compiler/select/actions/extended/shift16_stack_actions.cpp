// Code of the 16-bit shifts whose result goes into a software-stack slot
// chosen by the consumer: by a count in W, or by a constant from a value in
// a stack slot, on the argument stack, through FSR0 or TBLPTR, in RAM, in W
// or already in the slot. The right shifts are logical.
#include <string>

#include "actions.h"
#include "actions/shift16_engine.h"

namespace sel {
namespace act {
namespace {

using shift16::Byte16;
using shift16::Shift16;

constexpr const char* kPart = "gen18-shift16.grm";

// Own means the value already sits in the result slot. Access and Banked are both RAM; Banked code
// also selects the bank and sets the access bit.
enum class From { Own, Stack, Marg, Fsr0, Tbl, Access, Banked, Gcnst, WZE };

// The constant-count groups: sixteen rules each (counts 1 to 15, then 16
// and more), left and right.
struct Group {
    // Each number is the rule for a count of 1; the count is the distance from it plus 1.
    int left, right;
    From from;
};
// Lookup and registration both walk this table. The sixteen-rule ranges must not overlap, because
// the lookup runs to the end and a later match replaces an earlier one.
constexpr Group kGroups[] = {
    {3066, 3297, From::Own},    {3082, 3313, From::Stack},  {3098, 3329, From::Marg},
    {3114, 3345, From::Fsr0},   {3130, 3361, From::Tbl},    {3146, 3377, From::Access},
    {3162, 3393, From::Access}, {3178, 3409, From::Banked},
};

Byte16 reg(symbol* s) { return Byte16::reg(s); }

// The cast keeps the count unsigned: a stored byte 0xFF reads as 255 and so passes as 16 or more,
// not as -1.
uint8_t treeCount(const pcodell_t* p) {
    return static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
}

// The emitted code depends on the count derived from the rule number, so the tree's own count has
// to agree with it.
void checkCount(const pcodell_t* p, int n, bool orMore, int rule) {
    const uint8_t got = treeCount(p);
    const std::string text =
        "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 " + std::string(orMore ? ">= " : "== ") + std::to_string(n);
    ruleCheck(orMore ? got >= n : got == n, text.c_str(), kPart, rule);
}

// ---- Count in W ----

void byW(pcodell_t* p, int rule) {
    // Both ranges list the same six kinds in the same order: rules 3052 and 3285 are both kind 2.
    const bool left = rule <= 3055;
    const int kind = rule - (left ? 3050 : 3283);
    const Frame& k0 = kid(0);
    const Frame& o = own();
    Code c(p, k0.ilist);
    // The count's code comes last, so W holds the count when the shift code starts.
    c << kid(1).ilist;
    const Byte16 d0 = Byte16::at(o.offset), d1 = Byte16::at(o.offset + 1);
    auto stage = [&](const Byte16& s0, const Byte16& s1) { return Shift16(c, left, d0, d1, s0, s1); };
    switch (kind) {
        case 0:
        case 5: {
            Shift16 s = stage(Byte16::at(k0.offset), Byte16::at(k0.offset + 1));
            // The count is not saved here, so it has to survive the copy in W.
            if (o.offset != k0.offset) s.copy();
            if (kind == 0)
                s.loopFromDecrement(WREGsym);
            else
                s.loopW(true);
            break;
        }
        case 1: {
            // The count waits in PRODL while the argument is popped.
            Shift16 s = stage(reg(INDF1sym), reg(POSTDEC1sym));
            // FSR1 enters one past the argument. SUBFSR puts it on the high byte, POSTDEC1 reads
            // that and steps down, and INDF1 leaves it on the low byte, so both bytes are popped.
            // Since FSR1 moves, the byte under it could not hold the count.
            c << i18_MOVWF(PRODLsym, 0, 0) << i18_SUBFSR(1, 1) << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0)
              << d1.movwf() << i18_opWF(MOVF, INDF1sym, 0, 0, 0) << d0.movwf();
            s.loopFromDecrement(PRODLsym);
            break;
        }
        case 2:
        case 3: {
            // The count waits in the scratch byte while W carries the value.
            const int32_t a = kind == 3 ? 1 : 0;
            Shift16 s = stage(Byte16::ram(k0.sym, k0.offset, a), Byte16::ram(k0.sym, k0.offset + 1, a));
            if (kind == 3) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            // The byte at FSR1 is the first free one of the stack. It is written without moving
            // FSR1, so nothing has to be popped later, but nothing may be pushed until the loop is
            // done with it.
            c << i18_MOVWF(INDF1sym, 0, 0);
            s.copy();
            s.loopFromDecrement(INDF1sym);
            break;
        }
        case 4: {
            ruleCheck(k0.gcnst.type != FLOAT_CONST, "L_GCNST.type != FLOAT_CONST", kPart, rule);
            // The constant is loaded straight into the slot, so source and destination are the
            // same and the loop works in place.
            Shift16 s = stage(d0, d1);
            c << i18_MOVWF(INDF1sym, 0, 0) << loadConstW(k0, 0, c) << d0.movwf() << loadConstW(k0, 1, c)
              << d1.movwf();
            s.loopFromDecrement(INDF1sym);
            break;
        }
        default: ruleFailed("16-bit shift by W into a stack slot", kPart, rule);
    }
    own().ilist = c.head();
}

// ---- A byte in W, zero-extended, by a constant ----

void zeroExtended(pcodell_t* p, int rule) {
    const bool left = rule <= 3065;
    // Left rules 3056 to 3065 give 7 to 16, right rules 3289 to 3296 give 1 to 8. The last of each
    // run takes larger counts too, since the result stays zero from there on.
    const int n = left ? rule - 3049 : rule - 3288;
    const bool last = rule == 3065 || rule == 3296;
    checkCount(p, n, last, rule);
    const Frame& o = own();
    Code c(p, kid(0).ilist);
    const Byte16 lo = Byte16::at(o.offset), hi = Byte16::at(o.offset + 1);
    // Only the left shifts by 9 to 15 use this object, so its direction is left whatever the rule.
    Shift16 s(c, true, lo, hi, reg(WREGsym), reg(WREGsym));
    // The operand is WREG itself, so either value of d leaves the result in W.
    auto w = [&](int32_t op, int32_t d = 0) { c << i18_opWF(op, WREGsym, 0, d, 0); };
    if (last) {
        c << lo.clrf() << hi.clrf();
    } else if (left) {
        // Bit 0 drops into the carry and becomes bit 7 of the low byte: 0x03 gives high 0x01,
        // carry 1, low 0x80, which is 0x0180. MOVWF and CLRF leave the carry alone, so the branch
        // can still test it.
        if (n == 7) {
            c << i18_BCF(STATUSsym, 0, 0);
            w(RRCF);
            c << hi.movwf() << lo.clrf() << objBNCLiteral(2, p->line, p->file) << lo.bsf(7);
        } else if (n == 8) {
            c << lo.clrf() << hi.movwf();
        } else {
            s.prepare(n, reg(WREGsym));
            c << lo.clrf() << hi.movwf();
        }
    } else {
        // The rotations without carry bring the low bits round to the top,
        // so they are cleared first.
        switch (n) {
            case 1:
            case 2:
            case 3:
                // For 0xB5 by 2 the mask 0xFC leaves 0xB4, and two rotations give 0x2D.
                c << hi.clrf() << i18_ANDLW(static_cast<uint8_t>(0xFF << n)) << lo.movwf();
                for (int i = 0; i < n; ++i) c << lo.wf(RRNCF, 1);
                break;
            case 4: c << hi.clrf(); w(SWAPF); c << i18_ANDLW(0x0F) << lo.movwf(); break;
            case 5:
                c << hi.clrf();
                w(SWAPF);
                // The mask also drops bit 0, which the rotation would carry to the top: 0xB5 swaps
                // to 0x5B, masks to 0x0A and rotates to 0x05.
                c << i18_ANDLW(0x0E) << lo.movwf() << lo.wf(RRNCF, 1);
                break;
            case 6: c << hi.clrf(); w(RLNCF, 1); w(RLNCF, 1); c << i18_ANDLW(0x03) << lo.movwf(); break;
            // Bit 7 is all that survives. It passes through the carry into the low byte, which
            // must be zero before the rotation.
            default: c << lo.clrf() << hi.clrf(); w(RLCF, 1); c << lo.wf(RLCF, 1); break;
        }
    }
    own().ilist = c.head();
}

// ---- Constant counts ----

// Argument bytes on the software stack, popped as they are read.
void fromMarg(Code& c, bool left, int n, const Byte16& d0, const Byte16& d1) {
    // FSR1 enters one past the high byte and has to end on the low byte's address. A step of 2
    // gets there at once; a step of 1 needs exactly one read through POSTDEC1.
    const Byte16 indf1 = reg(INDF1sym), postdec1 = reg(POSTDEC1sym);
    Shift16 s(c, left, d0, d1, indf1, postdec1);
    auto sub = [&](int k) { c << i18_SUBFSR(1, k); };
    if (n >= 16) {
        sub(2);
        s.clearBoth();
        return;
    }
    if (n == 3 || n == 5 || n == 6) {
        sub(1);
        c << postdec1.wf(MOVF, 0) << d1.movwf() << indf1.wf(MOVF, 0) << d0.movwf();
        s.loop(static_cast<uint8_t>(n));
        return;
    }
    if (left) {
        switch (n) {
            case 1:
            case 2:
                // Popping yields the high byte first, but the carry must run from low to high. So
                // the high byte is stored unshifted and rotated after the low one: 0x0180 becomes
                // 0x0300.
                sub(1);
                c << postdec1.wf(MOVF, 0) << d1.movwf();
                s.clearCarry();
                c << indf1.wf(RLCF, 0) << d0.movwf() << d1.wf(RLCF, 1);
                if (n == 2) s.step();
                break;
            case 4:
                // 0x1234 goes through 0x20 and 0x03 to a high byte of 0x23, then a low byte of
                // 0x40.
                sub(1);
                c << postdec1.wf(SWAPF, 0) << i18_ANDLW(0xF0) << d1.movwf() << indf1.wf(SWAPF, 0) << i18_ANDLW(0x0F)
                  << d1.wf(IORWF, 1) << indf1.wf(SWAPF, 0) << i18_ANDLW(0xF0) << d0.movwf();
                break;
            case 7:
                sub(1);
                s.seven();
                break;
            case 8:
                sub(2);
                c << indf1.wf(MOVF, 0) << d1.movwf() << d0.clrf();
                break;
            default:
                // Only the low byte contributes from 8 up, so both bytes are popped at once and
                // INDF1 reads the low one in place.
                sub(2);
                s.prepare(n, indf1);
                c << d1.movwf() << d0.clrf();
                break;
        }
        return;
    }
    switch (n) {
        case 1:
        case 2:
            sub(1);
            s.copyStep();
            if (n == 2) s.step();
            break;
        case 4:
            sub(1);
            // The high byte is needed twice, so INDF1 reads it first and POSTDEC1 second. 0x1234
            // becomes 0x0123.
            c << indf1.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d1.movwf() << postdec1.wf(SWAPF, 0) << i18_ANDLW(0xF0)
              << d0.movwf() << indf1.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d0.wf(IORWF, 1);
            break;
        case 7:
            // W = -1 reaches the low byte below FSR1; the bit test pops.
            sub(1);
            // The first rotation serves only to put the low byte's bit 7 into the carry. For
            // 0x8180 the carry is 1, the high byte 0x81 rotates to 0x03, and its own bit 7 sets
            // the result's high byte to 0x01: 0x0103.
            c << i18_MOVLW(0xFF) << i18_opWF(RLCF, PLUSW1sym, 0, 0, 0) << indf1.wf(RLCF, 0) << d0.movwf()
              << d1.clrf() << objBTFBCLiteral(POSTDEC1sym, 0, 0, 7, 2, c.line(), c.file()) << d1.bsf(0);
            break;
        case 8:
            sub(1);
            c << postdec1.wf(MOVF, 0) << d0.movwf() << d1.clrf();
            break;
        default:
            sub(1);
            // The operand must be read just once, as each read through POSTDEC1 moves FSR1.
            s.prepare(n, postdec1);
            c << d0.movwf() << d1.clrf();
            break;
    }
}

// Data memory at FSR0, low byte first.
void fromFsr0(Code& c, bool left, int n, const Byte16& d0, const Byte16& d1) {
    // FSR0 enters on the low byte, but its final place varies: left by 4 leaves it there, right by
    // 8 on the high byte.
    const Byte16 indf0 = reg(INDF0sym), inc = reg(POSTINC0sym), dec = reg(POSTDEC0sym), pre = reg(PREINC0sym);
    if (n >= 16) {
        c << d0.clrf() << d1.clrf();
        return;
    }
    if (n == 3 || n == 5 || n == 6) {
        // POSTINC0 reads the low byte and POSTDEC0 the high one, which holds only if the low byte
        // is read first and each byte once.
        Shift16 s(c, left, d0, d1, inc, dec);
        s.copy();
        s.loop(static_cast<uint8_t>(n));
        return;
    }
    if (left) {
        Shift16 s(c, true, d0, d1, inc, dec);
        switch (n) {
            case 1:
            case 2:
                s.copyStep();
                if (n == 2) s.step();
                break;
            case 4:
                c << pre.wf(SWAPF, 0) << i18_ANDLW(0xF0) << d1.movwf() << i18_SUBFSR(0, 1) << indf0.wf(SWAPF, 0)
                  << i18_ANDLW(0x0F) << d1.wf(IORWF, 1) << indf0.wf(SWAPF, 0) << i18_ANDLW(0xF0) << d0.movwf();
                break;
            case 7: {
                // Starting on the high byte, a read through POSTDEC0 steps down to the low byte,
                // which INDF0 then names.
                c << i18_ADDFSR(0, 1);
                Shift16 t(c, true, d0, d1, indf0, dec);
                t.seven();
                break;
            }
            case 8: c << indf0.wf(MOVF, 0) << d1.movwf() << d0.clrf(); break;
            default:
                s.prepare(n, indf0);
                c << d1.movwf() << d0.clrf();
                break;
        }
        return;
    }
    switch (n) {
        case 1:
        case 2: {
            // A right shift carries from high to low, so FSR0 starts on the high byte.
            c << i18_ADDFSR(0, 1);
            Shift16 s(c, false, d0, d1, indf0, dec);
            s.copyStep();
            if (n == 2) s.step();
            break;
        }
        case 4:
            c << inc.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d0.movwf() << indf0.wf(SWAPF, 0) << i18_ANDLW(0xF0)
              << d0.wf(IORWF, 1) << dec.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d1.movwf();
            break;
        case 7: {
            Shift16 s(c, false, d0, d1, inc, dec);
            s.seven();
            break;
        }
        case 8: c << pre.wf(MOVF, 0) << d0.movwf() << d1.clrf(); break;
        default: {
            // Only the high byte matters here. A second read through PREINC0 would step past the
            // value.
            Shift16 s(c, false, d0, d1, pre, pre);
            s.prepare(n, pre);
            c << d0.movwf() << d1.clrf();
            break;
        }
    }
}

// Program memory at TBLPTR, low byte first, read into TABLAT.
void fromTbl(Code& c, bool left, int n, const Byte16& d0, const Byte16& d1) {
    // TABLAT stands for both bytes; the last table read decides which one it holds.
    const Byte16 t = reg(TABLATsym);
    Shift16 s(c, left, d0, d1, t, t);
    if (n >= 16) {
        s.clearBoth();
        return;
    }
    if (n == 3 || n == 5 || n == 6) {
        c << i18_TBLRDPOSTINC() << t.wf(MOVF, 0) << d0.movwf() << i18_TBLRDPOSTDEC() << t.wf(MOVF, 0) << d1.movwf();
        s.loop(static_cast<uint8_t>(n));
        return;
    }
    if (left) {
        switch (n) {
            case 1:
            case 2:
                s.clearCarry();
                c << i18_TBLRDPOSTINC() << t.wf(RLCF, 0) << d0.movwf() << i18_TBLRDPOSTDEC() << t.wf(RLCF, 0)
                  << d1.movwf();
                if (n == 2) s.step();
                break;
            case 4:
                c << i18_TBLRDPOSTINC() << t.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d1.movwf() << t.wf(SWAPF, 0)
                  << i18_ANDLW(0xF0) << d0.movwf() << i18_TBLRDPOSTDEC() << t.wf(SWAPF, 0) << i18_ANDLW(0xF0)
                  << d1.wf(IORWF, 1);
                break;
            case 7:
                // The second read of the high byte serves to step TBLPTR back. For 0x0103, the
                // high byte's bit 0 enters the carry, 0x03 rotates to 0x81 with carry 1, and the
                // low byte becomes 0x80: 0x8180.
                c << i18_TBLRDPREINC() << t.wf(RRCF, 0) << i18_TBLRDPOSTDEC() << i18_TBLRD() << t.wf(RRCF, 0)
                  << d1.movwf() << d0.clrf() << objBNCLiteral(2, c.line(), c.file()) << d0.bsf(7);
                break;
            case 8: c << i18_TBLRD() << t.wf(MOVF, 0) << d1.movwf() << d0.clrf(); break;
            default:
                c << i18_TBLRD();
                s.prepare(n, t);
                c << d1.movwf() << d0.clrf();
                break;
        }
        return;
    }
    switch (n) {
        case 1:
        case 2:
            s.clearCarry();
            // The first read only moves TBLPTR to the high byte, where a right shift has to begin;
            // the byte it fetches is overwritten.
            c << i18_TBLRDPOSTINC() << i18_TBLRDPOSTDEC() << t.wf(RRCF, 0) << d1.movwf() << i18_TBLRD()
              << t.wf(RRCF, 0) << d0.movwf();
            if (n == 2) s.step();
            break;
        case 4:
            c << i18_TBLRDPOSTINC() << t.wf(SWAPF, 0) << i18_ANDLW(0x0F) << d0.movwf() << i18_TBLRDPOSTDEC()
              << t.wf(SWAPF, 0) << i18_ANDLW(0xF0) << d0.wf(IORWF, 1) << t.wf(SWAPF, 0) << i18_ANDLW(0x0F)
              << d1.movwf();
            break;
        case 7:
            // The rotations write to W, so TABLAT still holds the high byte when its bit 7 is
            // tested.
            c << i18_TBLRDPOSTINC() << t.wf(RLCF, 0) << i18_TBLRDPOSTDEC() << t.wf(RLCF, 0) << d0.movwf()
              << d1.clrf() << objBTFBCLiteral(TABLATsym, 0, 0, 7, 2, c.line(), c.file()) << d1.bsf(0);
            break;
        case 8: c << i18_TBLRDPREINC() << t.wf(MOVF, 0) << d0.movwf() << d1.clrf(); break;
        default:
            c << i18_TBLRDPREINC();
            s.prepare(n, t);
            c << d0.movwf() << d1.clrf();
            break;
    }
}

void byConstant(pcodell_t* p, int rule) {
    const Group* g = nullptr;
    bool left = true;
    for (const Group& x : kGroups) {
        if (rule >= x.left && rule < x.left + 16) g = &x, left = true;
        if (rule >= x.right && rule < x.right + 16) g = &x, left = false;
    }
    if (g == nullptr) ruleFailed("16-bit shift by a constant into a stack slot", kPart, rule);
    // Rule 3085 lies in the left range from 3082, so its count is 4; rule 3344 ends the right
    // range from 3329 and stands for 16 or more.
    const int n = rule - (left ? g->left : g->right) + 1;
    checkCount(p, n, n == 16, rule);
    const Frame& k0 = kid(0);
    const Frame& o = own();
    Code c(p, k0.ilist);
    const Byte16 d0 = Byte16::at(o.offset), d1 = Byte16::at(o.offset + 1);
    switch (g->from) {
        case From::Own: {
            Shift16 s(c, left, d0, d1, d0, d1);
            shift16::plainConstant(s, n, true);
            break;
        }
        case From::Stack: {
            Shift16 s(c, left, d0, d1, Byte16::at(k0.offset), Byte16::at(k0.offset + 1));
            // Equal offsets mean the value is already in the result slot, the same situation as
            // From::Own.
            shift16::plainConstant(s, n, o.offset == k0.offset);
            break;
        }
        case From::Access:
        case From::Banked: {
            const int32_t a = g->from == From::Banked ? 1 : 0;
            // From 16 up the result is zero whatever the source holds, so no bank is selected.
            if (a && n < 16) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            Shift16 s(c, left, d0, d1, Byte16::ram(k0.sym, k0.offset, a), Byte16::ram(k0.sym, k0.offset + 1, a));
            shift16::plainConstant(s, n, false);
            break;
        }
        case From::Marg: fromMarg(c, left, n, d0, d1); break;
        case From::Fsr0: fromFsr0(c, left, n, d0, d1); break;
        case From::Tbl: fromTbl(c, left, n, d0, d1); break;
        default: ruleFailed("16-bit shift source", kPart, rule);
    }
    own().ilist = c.head();
}

}  // namespace

void registerShift16StackActions() {
    bindRules(2, {{3050, 3055}, {3283, 3288}}, byW);
    bindRules(2, {{3056, 3065}, {3289, 3296}}, zeroExtended);
    for (const Group& g : kGroups) {
        // These bounds match the lookup in byConstant, so a rule bound here finds its group there.
        bindRules(2, {{g.left, g.left + 15}}, byConstant);
        bindRules(2, {{g.right, g.right + 15}}, byConstant);
    }
}

}  // namespace act
}  // namespace sel
