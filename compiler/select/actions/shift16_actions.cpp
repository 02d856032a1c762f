// Code of the 16-bit shifts into a two-byte RAM destination chosen by the
// consumer (access or banked): by a count in W, by a constant count from a
// value in RAM, in a stack slot, in W or already in the destination. The
// right shifts are logical.
#include <string>
#include <vector>

#include "actions.h"
#include "shift16_engine.h"

namespace sel {
namespace act {
namespace {

using shift16::Byte16;
using shift16::Shift16;

// Passed with the rule number to ruleCheck and ruleFailed, so that an internal error raised here
// names the grammar part as well as the rule.
constexpr const char* kPart = "gen18-shift16.grm";

// Where the value is read from. Access and Banked differ only in the access bit given to the
// operands (0 or 1), but a banked operand needs the bank selected first. Own makes source and
// destination the same two bytes, so the order of reads and clears matters.
enum class From {
    Own,     // computed into the destination (in place)
    Access,  // v16ram8
    Banked,  // v16ram16
    Stack,   // v16stk_i
};

// Where the count comes from. The difference between W and WZ is whether Z already tells if the
// count is zero; for W the emitted code has to find that out itself.
enum class Count {
    Const,  // the node's 8-bit constant
    W,      // wreg: no flag
    WZ,     // wreg_Z: Z from the count
};

// One rule's variant of the shift. The field n has a meaning only with Count::Const; the rows
// counted in W carry 0 there.
struct Ram16 {
    int rule;
    bool left;
    bool dstBanked;
    From from;
    Count count;
    int n;             // the constant count; 16 for "16 or more" from a stack slot
    bool check = true;  // the action tests the count again
};

// Lists the variants by rule number. The short names keep rows readable: L and R are the
// direction, A and B an access or banked destination. Where numbers follow a pattern a loop
// computes them, so a changed base or stride moves a whole block of rules.
std::vector<Ram16> buildTable() {
    std::vector<Ram16> t;
    const bool L = true, R = false, A = false, B = true;
    auto add = [&](int rule, bool left, bool dst, From f, Count c, int n, bool check = true) {
        t.push_back({rule, left, dst, f, c, n, check});
    };
    // Left shifts (I_SHL16).
    add(2982, L, A, From::Banked, Count::W, 0);
    add(2983, L, A, From::Banked, Count::WZ, 0);
    add(2984, L, B, From::Banked, Count::W, 0);
    add(2985, L, B, From::Banked, Count::WZ, 0);
    add(2988, L, A, From::Own, Count::Const, 0);
    add(2989, L, B, From::Own, Count::Const, 0);
    for (int n = 1; n <= 3; ++n) {
        // Counts 1 to 3 take rules 2990 to 2995, an access and a banked row each: n = 2 gives 2992
        // and 2993.
        add(2988 + 2 * n, L, A, From::Own, Count::Const, n);
        add(2989 + 2 * n, L, B, From::Own, Count::Const, n);
    }
    add(2996, L, A, From::Own, Count::Const, 7);
    add(2997, L, B, From::Own, Count::Const, 7);
    add(2998, L, A, From::Own, Count::Const, 8);
    add(2999, L, B, From::Own, Count::Const, 8);
    add(3002, L, A, From::Banked, Count::Const, 8);
    add(3003, L, B, From::Banked, Count::Const, 8);
    add(3004, L, A, From::Own, Count::Const, 9);
    add(3005, L, B, From::Own, Count::Const, 9);
    add(3006, L, A, From::Banked, Count::Const, 9);
    add(3007, L, B, From::Banked, Count::Const, 9);
    add(3008, L, A, From::Own, Count::Const, 10);
    add(3009, L, B, From::Own, Count::Const, 10);
    add(3010, L, A, From::Banked, Count::Const, 10);
    add(3011, L, B, From::Banked, Count::Const, 10);
    for (int i = 0; i < 5; ++i) {
        // Six rows per count, in the order own, access source, banked source for the two
        // destinations. With i = 2 the count is 13 and the rules are 3024 to 3029.
        add(3012 + 6 * i, L, A, From::Own, Count::Const, 11 + i);
        add(3013 + 6 * i, L, B, From::Own, Count::Const, 11 + i);
        add(3014 + 6 * i, L, A, From::Access, Count::Const, 11 + i);
        add(3015 + 6 * i, L, A, From::Banked, Count::Const, 11 + i);
        add(3016 + 6 * i, L, B, From::Access, Count::Const, 11 + i);
        add(3017 + 6 * i, L, B, From::Banked, Count::Const, 11 + i);
    }
    add(3042, L, A, From::Own, Count::Const, 16);
    add(3043, L, B, From::Own, Count::Const, 16);
    add(3044, L, A, From::Access, Count::Const, 16);
    add(3045, L, A, From::Banked, Count::Const, 16);
    for (int s = 0; s < 2; ++s) {
        const int base = s == 0 ? 3194 : 3212;
        const bool dst = s == 1;
        add(base, L, dst, From::Stack, Count::W, 0);
        add(base + 1, L, dst, From::Stack, Count::WZ, 0);
        // The constant counts follow the two W rows: with base 3194, count 5 is rule 3200 and
        // count 16 is rule 3211, just below the next base, 3212.
        for (int n = 1; n <= 16; ++n) add(base + 1 + n, L, dst, From::Stack, Count::Const, n);
    }
    // Right shifts (I_SHR16).
    add(3230, R, A, From::Banked, Count::WZ, 0);
    add(3231, R, B, From::Banked, Count::WZ, 0);
    add(3233, R, A, From::Own, Count::Const, 0);
    add(3234, R, B, From::Own, Count::Const, 0);
    add(3235, R, A, From::Own, Count::Const, 1);
    add(3236, R, B, From::Own, Count::Const, 1);
    add(3237, R, A, From::Own, Count::Const, 2);
    add(3238, R, B, From::Own, Count::Const, 2);
    add(3239, R, A, From::Own, Count::Const, 7);
    add(3240, R, B, From::Own, Count::Const, 7);
    for (int i = 0; i < 3; ++i) {
        // Four rows per count, without an access source: i = 2 is count 10, rules 3249 to 3252.
        add(3241 + 4 * i, R, A, From::Own, Count::Const, 8 + i);
        add(3242 + 4 * i, R, B, From::Own, Count::Const, 8 + i);
        add(3243 + 4 * i, R, A, From::Banked, Count::Const, 8 + i);
        add(3244 + 4 * i, R, B, From::Banked, Count::Const, 8 + i);
    }
    for (int i = 0; i < 5; ++i) {
        add(3253 + 6 * i, R, A, From::Own, Count::Const, 11 + i);
        add(3254 + 6 * i, R, B, From::Own, Count::Const, 11 + i);
        add(3255 + 6 * i, R, A, From::Access, Count::Const, 11 + i);
        add(3256 + 6 * i, R, A, From::Banked, Count::Const, 11 + i);
        add(3257 + 6 * i, R, B, From::Access, Count::Const, 11 + i);
        add(3258 + 6 * i, R, B, From::Banked, Count::Const, 11 + i);
    }
    for (int s = 0; s < 2; ++s) {
        const int base = s == 0 ? 3425 : 3443;
        const bool dst = s == 1;
        add(base, R, dst, From::Stack, Count::W, 0);
        add(base + 1, R, dst, From::Stack, Count::WZ, 0);
        for (int n = 1; n <= 16; ++n) add(base + 1 + n, R, dst, From::Stack, Count::Const, n);
    }
    return t;
}

// Built on first use and never changed afterwards, so the references that entry returns stay
// valid.
const std::vector<Ram16>& table() {
    static const std::vector<Ram16> t = buildTable();
    return t;
}

// A linear search by rule number. Nothing is returned after ruleFailed, so this relies on that
// call not coming back.
const Ram16& entry(int rule) {
    for (const Ram16& e : table())
        if (e.rule == rule) return e;
    ruleFailed("16-bit shift into RAM", kPart, rule);
}

// Confirms that the node's constant is the count the row was written for, since the emitted code
// is fixed by the row. The byte is taken as unsigned, so a stored -1 counts as 255.
void checkCount(const pcodell_t* p, const Ram16& e) {
    const uint8_t n = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    // The stack rows for 16 stand for every larger count too, as all of them give zero. The RAM
    // rows for 16 accept exactly 16.
    if (e.from == From::Stack && e.n == 16) {
        ruleCheck(n >= 16, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 >= 16", kPart, e.rule);
        return;
    }
    const std::string text = "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8 == " + std::to_string(e.n);
    ruleCheck(n == e.n, text.c_str(), kPart, e.rule);
}

// A constant count from RAM (in place or copied) into RAM: the bytes move
// across and the destination's low byte (in the shift's direction) is
// cleared just after its last read.
void ramConstant(Shift16& s, const Ram16& e, const Frame& o, const Frame& k0) {
    Code& c = s.code();
    const bool inPlace = e.from == From::Own;
    auto bankOwn = [&] { c << o18Banksel(o.sym, o.offset, c.line(), c.file()); };
    const int n = e.n;
    // From 11 on just one source byte still matters. It is brought into place in W by the shortest
    // mix of swaps and rotates, and a mask then drops the bits that wrapped round or came in from
    // the carry.
    if (n >= 11 && n <= 15) {
        if (e.from == From::Banked || (inPlace && e.dstBanked)) c << o18Banksel(k0.sym, k0.offset, c.line(), c.file());
        const Byte16& from = s.S(0);
        // Runs only after the source byte is in W, because in place that byte is the one being
        // cleared. A banked destination that differs from the source gets its bank selected here,
        // which also serves the final store into D(1).
        auto clear = [&] {
            if (e.dstBanked && !inPlace) bankOwn();
            c << s.D(0).clrf();
        };
        switch (n) {
            case 11:
                // Three rotates leave stray bits in three places. Shifting left, a source byte of
                // 0xB5 becomes 0xA8 once the mask has removed them, the low byte of 0xB5 << 3.
                c << from.wf(MOVF, 0);
                clear();
                s.w(s.rot());
                s.w(s.rot());
                s.w(s.rot());
                c << i18_ANDLW(s.m(0xF8));
                break;
            case 12:
                c << from.wf(SWAPF, 0);
                clear();
                c << i18_ANDLW(s.m(0xF0));
                break;
            case 13:
                // The swap does four places and one rotate the fifth: shifting left, 0xB5 becomes
                // 0x5B, then 0xB6 or 0xB7 depending on the carry, and the mask leaves 0xA0.
                c << from.wf(SWAPF, 0);
                clear();
                s.w(s.rot());
                c << i18_ANDLW(s.m(0xE0));
                break;
            case 14:
                // Six places one way equal two places the other way round the byte: shifting left,
                // 0xB5 rotated right twice is 0x6D, and the mask leaves 0x40.
                c << from.wf(s.antiN(), 0);
                s.w(s.antiN());
                clear();
                c << i18_ANDLW(s.m(0xC0));
                break;
            default:
                c << from.wf(s.antiN(), 0);
                clear();
                c << i18_ANDLW(s.m(0x80));
                break;
        }
        c << s.D(1).movwf();
        return;
    }
    // Only in-place rows have the constant count 0, so the value is already where it belongs and
    // no code is added.
    if (n == 0) return;
    if (e.dstBanked || e.rule == 3045) bankOwn();
    switch (n) {
        case 1:
        case 2:
        case 3:
            for (int i = 0; i < n; ++i) s.step();
            break;
        case 7: s.seven(); break;
        case 8:
        case 9:
        case 10:
            // The move must precede the clear, since in place S(0) is D(0). Counts 9 and 10 then
            // rotate the moved byte, clearing the carry each time so that a zero enters: 0x1234
            // shifted left by 10 has 0x34 moved up, then 0x68, then 0xD0, giving 0xD000.
            s.move(s.S(0), s.D(1));
            c << s.D(0).clrf();
            for (int i = 8; i < n; ++i) {
                s.clearCarry();
                c << s.D(1).wf(s.rot(), 1);
            }
            break;
        default: s.clearBoth(); break;
    }
}

// Turns a table row into operands and picks the code sequence for it. The checks come first, then
// the kids' code, then the shift, and the finished list becomes the node's own.
void shift16IntoRam(pcodell_t* p, int rule) {
    const Ram16& e = entry(rule);
    if (e.count == Count::Const && e.check) checkCount(p, e);
    const Frame& k0 = kid(0);
    Frame& o = own();
    const int32_t oa = e.dstBanked ? 1 : 0;
    // Values are stored low byte first, so the high byte is at offset + 1.
    const Byte16 d0 = Byte16::ram(o.sym, o.offset, oa), d1 = Byte16::ram(o.sym, o.offset + 1, oa);
    Byte16 s0, s1;
    switch (e.from) {
        case From::Own: s0 = d0, s1 = d1; break;
        case From::Access: s0 = Byte16::ram(k0.sym, k0.offset, 0), s1 = Byte16::ram(k0.sym, k0.offset + 1, 0); break;
        case From::Banked: s0 = Byte16::ram(k0.sym, k0.offset, 1), s1 = Byte16::ram(k0.sym, k0.offset + 1, 1); break;
        case From::Stack: s0 = Byte16::at(k0.offset), s1 = Byte16::at(k0.offset + 1); break;
    }
    Code c(p, k0.ilist);
    // The count's code goes last because it leaves the count in W, which the code computing the
    // value could overwrite.
    if (e.count != Count::Const) c << kid(1).ilist;
    Shift16 s(c, e.left, d0, d1, s0, s1);
    auto bankOwn = [&] { c << o18Banksel(o.sym, o.offset, p->line, p->file); };

    if (e.from == From::Stack) {
        if (e.dstBanked) bankOwn();
        if (e.count == Count::W) {
            s.copy();
            // This count arrives without a usable Z flag, so the loop is entered at its decrement;
            // the WZ form below can use the flag.
            s.loopFromDecrement(WREGsym);
        } else if (e.count == Count::WZ) {
            s.copy();
            s.loopW(true);
        } else if (e.n >= 16) {
            s.clearBoth();
        } else {
            // One step copies; counts 3, 5 and 6 copy, then loop.
            shift16::plainConstant(s, e.n, false);
        }
    } else if (e.count != Count::Const) {
        // A RAM value copied, then shifted by the count in W.
        s.copy();
        // Leaves W as it is and sets Z from it, for the branch that follows. With WZ the flag
        // comes from the count's own code, so the copy in between must not disturb it.
        if (e.count == Count::W) c << i18_XORLW(0);
        // A zero count jumps over the loop and keeps the plain copy. The literal is a distance in
        // instruction words: six for the loop body, one more for the bank select. It has to change
        // with the length of either.
        c << objBZLiteral(e.dstBanked ? 7 : 6, p->line, p->file);
        if (e.dstBanked) bankOwn();
        s.loopBody();
    } else {
        ramConstant(s, e, o, k0);
    }
    o.ilist = c.head();
}

// 1 << W: into the destination by a loop, or by the library routine into
// PROD.
void oneShifted(pcodell_t* p, int rule) {
    ruleCheck(LEFT_CHILD(p)->data.expr.cnst.value.value.int16 == 1,
              "LEFT_CHILD(p)->data.expr.cnst.value.value.int16 == 1", kPart, rule);
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    // The library routine leaves the result in PROD, so this rule writes no destination bytes.
    if (rule == 2987) {
        c << o18CallTORMATH(pow2x16sym, p->line, p->file);
    } else {
        const Byte16 d0 = Byte16::ram(o.sym, o.offset, 0), d1 = Byte16::ram(o.sym, o.offset + 1, 0);
        Shift16 s(c, true, d0, d1, d0, d1);
        // The destination becomes 1, but the increment leaves Z clear whatever the count is.
        // Moving W to itself sets Z from the count again, so that a count of zero skips the loop
        // and the result stays 1.
        c << d0.clrf() << d1.clrf() << d0.wf(INCF, 1) << i18_opWF(MOVF, WREGsym, 0, 0, 0);
        s.loopW(true);
    }
    o.ilist = c.head();
}

// A byte computed into the destination's low byte, or a byte in W, shifted
// by 8 or 12 as a 16-bit value.
void byteShifted(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    const bool banked = rule == 3001 || rule == 3047 || rule == 3049;
    const int32_t a = banked ? 1 : 0;
    Code c(p, k0.ilist);
    auto bankOwn = [&] { c << o18Banksel(o.sym, o.offset, p->line, p->file); };
    if (rule == 3000 || rule == 3001) {
        // The high byte is copied before the low one is cleared, as the low byte is the only copy
        // of the value. The bank select can wait until the clear, because a MOVFF carries full
        // addresses.
        c << o18MovFFX(1, k0.sym, k0.offset, o.sym, o.offset + 1, p->line, p->file);
        if (banked) bankOwn();
        c << i18_CLRF(o.sym, o.offset, a);
    } else {
        if (banked) bankOwn();
        // Clearing the low byte leaves W alone, so the value waits there until it is stored in the
        // high byte.
        c << i18_CLRF(o.sym, o.offset, a);
        // Shifting by 12 needs only the low nibble, moved up: 0x5A is swapped to 0xA5 and masked
        // to 0xA0, and the result is 0xA000.
        if (rule >= 3048) c << i18_opWF(SWAPF, WREGsym, 0, 0, 0) << i18_ANDLW(0xF0);
        c << i18_MOVWF(o.sym, o.offset + 1, a);
    }
    o.ilist = c.head();
}

// Right shift in access RAM by any integer constant, counted in W.
void byIntegerConstant(pcodell_t* p, int) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    Code c(p, k1.ilist);
    c << k0.ilist;
    // A zero constant adds no loop, and the value computed by kid 0 stays in the destination
    // unchanged.
    if (k1.icnst != 0) {
        const Byte16 d0 = Byte16::ram(o.sym, o.offset, 0), d1 = Byte16::ram(o.sym, o.offset + 1, 0);
        Shift16 s(c, false, d0, d1, d0, d1);
        s.loop(static_cast<uint8_t>(k1.icnst));
    }
    o.ilist = c.head();
}

}  // namespace

void registerShift16Actions() {
    // Binding from the same table that entry searches means a new row is bound without further
    // work, and no rule bound here can be missing from the table. The rules below have no row and
    // are told apart by number inside their actions.
    for (const Ram16& e : table()) bindRule(2, e.rule, shift16IntoRam);
    bindRules(2, {{2986, 2987}}, oneShifted);
    bindRules(2, {{3000, 3001}, {3046, 3049}}, byteShifted);
    bindRule(2, 3232, byIntegerConstant);
}

}  // namespace act
}  // namespace sel
