// Code of the 24- and 32-bit shifts: a value copied into the consumer's
// destination and shifted there, or shifted in place, by a count in W, in
// a RAM byte, in a stack slot or constant. The right shifts are logical.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "compiler/front/mode.h"

namespace sel {
namespace act {
namespace {

// Emits the shifts of three- and four-byte values. Most rules are rows of one table: wideShift
// finds the row and sends it either to intoDestination, which writes to the place already held in
// own(), or to inPlace, which shifts the object where it lies. Both call the back end's helpers
// for most rows and write out their own loops for a few, above all for counts in a stack slot.
// Right shifts by whole bytes bypass the table and become plain byte moves. Every path ends by
// storing the finished chain in own().ilist.
constexpr const char* kPart = "gen18-shift32.grm";

// Tmp occurs only in the in-place rules 3612 and 3631, where it is addressed as banked RAM.
enum class Place { Access, Banked, Fsr0, Tbl, Tmp };
enum class Cnt { W, Access, Banked, Stack, Icnst };

// A shift into the destination (copy and shift) or in place.
struct Wide {
    int rule;
    int n;       // bytes
    bool left;
    bool into;   // into the consumer's destination
    // Read only on the way into a destination. In-place rows hold A here, and their bank flag
    // comes from src instead.
    bool dstBanked;
    Place src;   // the value (in place: the object)
    // Icnst belongs to in-place rows only: intoDestination has no branch for it and would take kid
    // 1's symbol as the count's address.
    Cnt cnt;
};

constexpr bool L = true, R = false, INTO = true, IN = false, A = false, B = true;
constexpr Place PA = Place::Access, PB = Place::Banked, F0 = Place::Fsr0, TB = Place::Tbl, TM = Place::Tmp;
constexpr Cnt CW = Cnt::W, CA = Cnt::Access, CB = Cnt::Banked, CS = Cnt::Stack, CI = Cnt::Icnst;

// Row order does not matter to the lookup, but each rule number may appear once. As an example,
// row 3601 is a 32-bit left shift of a value behind FSR0 into a banked destination, by a count in
// access RAM. Numbers 3615, 3616, 3646 and 3647 are left out because rightByBytes handles them.
constexpr Wide kWide[] = {
    // 24 bits into a destination.
    {3538, 3, L, INTO, A, PA, CW}, {3539, 3, L, INTO, B, PA, CW}, {3540, 3, L, INTO, A, PB, CW},
    {3541, 3, L, INTO, B, PB, CW}, {3542, 3, L, INTO, A, F0, CA}, {3543, 3, L, INTO, B, F0, CA},
    {3544, 3, L, INTO, A, F0, CB}, {3545, 3, L, INTO, B, F0, CB}, {3546, 3, L, INTO, A, F0, CS},
    {3547, 3, L, INTO, B, F0, CS}, {3548, 3, L, INTO, A, TB, CA}, {3549, 3, L, INTO, B, TB, CA},
    {3550, 3, L, INTO, A, TB, CB}, {3551, 3, L, INTO, B, TB, CB}, {3552, 3, L, INTO, A, TB, CS},
    {3553, 3, L, INTO, B, TB, CS},
    {3554, 3, R, INTO, A, PA, CW}, {3555, 3, R, INTO, B, PA, CW}, {3556, 3, R, INTO, A, PB, CW},
    {3557, 3, R, INTO, B, PB, CW}, {3558, 3, R, INTO, A, F0, CA}, {3559, 3, R, INTO, B, F0, CA},
    {3560, 3, R, INTO, A, F0, CB}, {3561, 3, R, INTO, B, F0, CB}, {3562, 3, R, INTO, A, F0, CS},
    {3563, 3, R, INTO, B, F0, CS}, {3564, 3, R, INTO, A, TB, CA}, {3565, 3, R, INTO, B, TB, CA},
    {3566, 3, R, INTO, A, TB, CB}, {3567, 3, R, INTO, B, TB, CB}, {3568, 3, R, INTO, A, TB, CS},
    {3569, 3, R, INTO, B, TB, CS},
    // 24 bits in place.
    {3570, 3, L, IN, A, PA, CW}, {3571, 3, L, IN, A, PA, CI}, {3572, 3, L, IN, A, PB, CW},
    {3573, 3, L, IN, A, PB, CI}, {3574, 3, L, IN, A, F0, CA}, {3575, 3, L, IN, A, F0, CB},
    {3576, 3, L, IN, A, F0, CS}, {3577, 3, L, IN, A, F0, CI}, {3578, 3, L, IN, A, TB, CA},
    {3579, 3, L, IN, A, TB, CB}, {3580, 3, L, IN, A, TB, CS}, {3581, 3, L, IN, A, TB, CI},
    {3582, 3, R, IN, A, PA, CW}, {3583, 3, R, IN, A, PA, CI}, {3584, 3, R, IN, A, PB, CW},
    {3585, 3, R, IN, A, PB, CI}, {3586, 3, R, IN, A, F0, CA}, {3587, 3, R, IN, A, F0, CB},
    {3588, 3, R, IN, A, F0, CS}, {3589, 3, R, IN, A, F0, CI}, {3590, 3, R, IN, A, TB, CA},
    {3591, 3, R, IN, A, TB, CB}, {3592, 3, R, IN, A, TB, CS}, {3593, 3, R, IN, A, TB, CI},
    // 32 bits into a destination.
    {3596, 4, L, INTO, A, PA, CW}, {3597, 4, L, INTO, B, PA, CW}, {3598, 4, L, INTO, A, PB, CW},
    {3599, 4, L, INTO, B, PB, CW}, {3600, 4, L, INTO, A, F0, CA}, {3601, 4, L, INTO, B, F0, CA},
    {3602, 4, L, INTO, A, F0, CB}, {3603, 4, L, INTO, B, F0, CB}, {3604, 4, L, INTO, A, F0, CS},
    {3605, 4, L, INTO, B, F0, CS}, {3606, 4, L, INTO, A, TB, CA}, {3607, 4, L, INTO, B, TB, CA},
    {3608, 4, L, INTO, A, TB, CB}, {3609, 4, L, INTO, B, TB, CB}, {3610, 4, L, INTO, A, TB, CS},
    {3611, 4, L, INTO, B, TB, CS}, {3612, 4, L, IN, A, TM, CW},
    {3613, 4, R, INTO, A, PA, CW}, {3614, 4, R, INTO, B, PA, CW}, {3617, 4, R, INTO, A, PB, CW},
    {3618, 4, R, INTO, B, PB, CW}, {3619, 4, R, INTO, A, F0, CA}, {3620, 4, R, INTO, B, F0, CA},
    {3621, 4, R, INTO, A, F0, CB}, {3622, 4, R, INTO, B, F0, CB}, {3623, 4, R, INTO, A, F0, CS},
    {3624, 4, R, INTO, B, F0, CS}, {3625, 4, R, INTO, A, TB, CA}, {3626, 4, R, INTO, B, TB, CA},
    {3627, 4, R, INTO, A, TB, CB}, {3628, 4, R, INTO, B, TB, CB}, {3629, 4, R, INTO, A, TB, CS},
    {3630, 4, R, INTO, B, TB, CS}, {3631, 4, R, IN, A, TM, CI},
    // 32 bits in place.
    {3632, 4, L, IN, A, PA, CW}, {3633, 4, L, IN, A, PA, CI}, {3634, 4, L, IN, A, PB, CW},
    {3635, 4, L, IN, A, PB, CI}, {3636, 4, L, IN, A, F0, CA}, {3637, 4, L, IN, A, F0, CB},
    {3638, 4, L, IN, A, F0, CI}, {3639, 4, L, IN, A, TB, CA}, {3640, 4, L, IN, A, TB, CB},
    {3641, 4, L, IN, A, TB, CS}, {3642, 4, L, IN, A, TB, CI},
    {3643, 4, R, IN, A, PA, CW}, {3644, 4, R, IN, A, PA, CI}, {3645, 4, R, IN, A, PB, CW},
    {3648, 4, R, IN, A, PB, CI}, {3649, 4, R, IN, A, F0, CA}, {3650, 4, R, IN, A, F0, CB},
    {3651, 4, R, IN, A, F0, CS}, {3652, 4, R, IN, A, F0, CI}, {3653, 4, R, IN, A, TB, CA},
    {3654, 4, R, IN, A, TB, CB}, {3655, 4, R, IN, A, TB, CS}, {3656, 4, R, IN, A, TB, CI},
};

const Wide& entry(int rule) {
    for (const Wide& w : kWide)
        if (w.rule == rule) return w;
    // There is no return after this call, so ruleFailed must not come back.
    ruleFailed("wide shift", kPart, rule);
}

// The count into W: MOVF sets Z from it.
void loadCount(Code& c, Cnt cnt, const Frame& k1) {
    switch (cnt) {
        case Cnt::Access: c << i18_opWF(MOVF, k1.sym, k1.offset, 0, 0); break;
        case Cnt::Banked:
            // This moves the bank select to the count's bank, so a banked object or destination
            // has to be selected again afterwards.
            c << o18Banksel(k1.sym, k1.offset, c.line(), c.file()) << i18_opWF(MOVF, k1.sym, k1.offset, 0, 1);
            break;
        case Cnt::Stack: c << i18_opWF_idx(MOVF, k1.offset, 0); break;
        default: break;
    }
}

// A value copied into the destination, then shifted there by the count in
// a stack slot, count times (1 to 255).
void copyByStackCount(Code& c, const Wide& e, const Frame& o, const Frame& k1) {
    const int n = e.n;
    const int32_t a = e.dstBanked ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        if (e.src == Place::Fsr0) {
            // Each read advances FSR0, so byte 0 is copied first and the pointer ends n bytes
            // further on. The table branch moves TBLPTR in the same way.
            c << o18MovFFX(1, POSTINC0sym, 0, o.sym, o.offset + i, c.line(), c.file());
        } else {
            c << i18_TBLRDPOSTINC() << o18MovFFX(1, TABLATsym, 0, o.sym, o.offset + i, c.line(), c.file());
        }
    }
    loadCount(c, Cnt::Stack, k1);
    // The bank select comes after the count's load, and it changes no flag, so the BZ below still
    // sees Z from the count.
    if (e.dstBanked) c << o18Banksel(o.sym, o.offset, c.line(), c.file());
    // Branch distances count instructions from the branch itself. For three bytes BZ is 7, past
    // BCF, three rotates, DECF and BNZ, and BNZ is -5, back to BCF. A count of 0 thus leaves a
    // plain copy. Each pass must clear carry anew, or the bit that left the last byte would enter
    // the first.
    c << objBZLiteral(n + 4, c.line(), c.file()) << i18_BCF(STATUSsym, 0, 0);
    for (int i = 0; i < n; ++i) {
        // Bits travel between bytes through carry, so a left shift starts at the low byte and a
        // right shift at the high one. Shifting 0x000081 left by 1 turns byte 0 into 0x02 with
        // carry 1, and byte 1 into 0x01, giving 0x000102.
        const int b = e.left ? i : n - 1 - i;
        c << i18_opWF(e.left ? RLCF : RRCF, o.sym, o.offset + b, 1, a);
    }
    c << i18_opWF(DECF, WREGsym, 0, 0, 0) << objBNZLiteral(-(n + 2), c.line(), c.file());
}

void intoDestination(pcodell_t* p, const Wide& e) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const Frame& o = own();
    const bool pointer = e.src == Place::Fsr0 || e.src == Place::Tbl;
    // With a pointer the count's code goes first, so that it cannot disturb FSR0 or TBLPTR once
    // loaded. Otherwise the count's code goes last, which keeps a count in W intact up to the
    // shift.
    Code c(p, pointer ? k1.ilist : k0.ilist);
    c << (pointer ? k0.ilist : k1.ilist);
    if (e.cnt == Cnt::Stack) {
        copyByStackCount(c, e, o, k1);
        own().ilist = c.head();
        return;
    }
    if (e.rule == 3606) {
        // The count first: the table reads keep its Z.
        loadCount(c, Cnt::Access, k1);
        // MOVFF and the table reads touch neither W nor the flags, so the count and its Z survive
        // the copy. The last read does not advance, which leaves TBLPTR on byte 3.
        for (int i = 0; i < 4; ++i)
            c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD())
              << o18MovFFX(1, TABLATsym, 0, o.sym, o.offset + i, p->line, p->file);
        c << objBZLiteral(8, p->line, p->file) << i18_BCF(STATUSsym, 0, 0);
        for (int i = 0; i < 4; ++i) c << i18_opWF(RLCF, o.sym, o.offset + i, 1, 0);
        c << i18_opWF(DECF, WREGsym, 0, 1, 0) << objBNZLiteral(-6, p->line, p->file);
        own().ilist = c.head();
        return;
    }
    symbol* s = k0.sym;
    int32_t soff = k0.offset;
    // The pseudo-symbol stands for the byte under the pointer, so the kid's own offset no longer
    // applies.
    if (e.src == Place::Fsr0) s = INDF0sym, soff = 0;
    if (e.src == Place::Tbl) s = &TBLPTRDEREFsym, soff = 0;
    symbol* cs = e.cnt == Cnt::W ? WREGsym : k1.sym;
    const int32_t coff = e.cnt == Cnt::W ? 0 : k1.offset;
    const int32_t cb = e.cnt == Cnt::Banked ? 1 : 0;
    const int32_t sb = e.src == Place::Banked ? 1 : 0;
    const int32_t db = e.dstBanked ? 1 : 0;
    // The right shift takes an extra 0 after the byte count, whereas the in-place right shifts
    // further down take it before the byte count.
    c << (e.left ? o18SHLLong(e.n, o.sym, o.offset, db, s, soff, sb, cs, coff, cb, p->line, p->file)
                 : o18SHRLong(e.n, 0, o.sym, o.offset, db, s, soff, sb, cs, coff, cb, p->line, p->file));
    own().ilist = c.head();
}

// The in-place sequences that walk FSR0 or TBLPTR over the bytes within
// each pass, counting every count 1 to 255 (the count byte is kid 1).
void walkInPlace(Code& c, int rule, const Frame& k1) {
    // Destination 1 writes the result back to the register. With MOVF on POSTINC0 or POSTDEC0 the
    // byte stays as it was and only the pointer moves; MOVF changes Z and N but not carry, so it
    // may stand between two rotates.
    auto op = [&](int32_t o, symbol* s) { c << i18_opWF(o, s, 0, 1, 0); };
    auto bz = [&](int k) { c << objBZLiteral(k, c.line(), c.file()); };
    auto bnz = [&](int k) { c << objBNZLiteral(k, c.line(), c.file()); };
    auto clc = [&] { c << i18_BCF(STATUSsym, 0, 0); };
    auto dec = [&](symbol* s) { c << i18_opWF(DECF, s, 0, 1, 0); };
    // This repeats the count column of the table for the rules handled here, and the two must
    // agree.
    const Cnt cnt = rule == 3637 ? Cnt::Banked : (rule == 3636 || rule == 3639) ? Cnt::Access : Cnt::Stack;
    // Each sequence leaves its pointer on byte 0, whether the loop runs or BZ skips it. Adding or
    // removing an instruction in a loop means recounting both branch distances.
    switch (rule) {
        case 3576:
            loadCount(c, cnt, k1);
            bz(8);
            clc();
            // Within a pass FSR0 goes 0, 1, 2, then back to 1 with the third rotate and to 0 with
            // the MOVF, ready for the next pass.
            op(RLCF, POSTINC0sym);
            op(RLCF, POSTINC0sym);
            op(RLCF, POSTDEC0sym);
            op(MOVF, POSTDEC0sym);
            dec(WREGsym);
            bnz(-6);
            break;
        case 3588:
            // The loop expects FSR0 on byte 1. This step has to precede the count's load because
            // MOVF would overwrite the count's Z.
            op(MOVF, POSTINC0sym);
            loadCount(c, cnt, k1);
            bz(8);
            clc();
            // The pointer steps up to byte 2 for the first rotate, back over byte 1 to byte 0, and
            // ends the pass on byte 1. The MOVF after the loop takes it to byte 0, also when the
            // count is 0.
            op(RRCF, PREINC0sym);
            op(MOVF, POSTDEC0sym);
            op(RRCF, POSTDEC0sym);
            op(RRCF, POSTINC0sym);
            dec(WREGsym);
            bnz(-6);
            op(MOVF, POSTDEC0sym);
            break;
        case 3580:
            loadCount(c, cnt, k1);
            bz(14);
            clc();
            for (int i = 0; i < 3; ++i)
                c << i18_TBLRD() << i18_opWF(RLCF, TABLATsym, 0, 1, 0) << (i < 2 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
            // The third write has already stepped back to byte 1, so one more read brings TBLPTR
            // to byte 0.
            c << i18_TBLRDPOSTDEC();
            dec(WREGsym);
            bnz(-12);
            break;
        case 3592:
            loadCount(c, cnt, k1);
            // TBLPTR moves to byte 1, where each pass begins and ends. The table read changes no
            // flag, so it may follow the count's load, unlike the MOVF used with FSR0 above.
            c << i18_TBLRDPOSTINC();
            bz(13);
            clc();
            c << i18_TBLRDPREINC() << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTDEC() << i18_TBLRD()
              << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTDEC() << i18_TBLRD()
              << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTINC();
            dec(WREGsym);
            bnz(-11);
            c << i18_TBLRDPOSTDEC();
            break;
        case 3636:
        case 3637:
            loadCount(c, cnt, k1);
            // W is needed as the index for PLUSW0, so the count moves to the byte behind FSR1.
            // MOVWF leaves Z alone for the BZ that follows.
            c << i18_MOVWF(INDF1sym, 0, 0);
            bz(11);
            clc();
            op(RLCF, INDF0sym);
            // PLUSW0 reaches FSR0 + W without moving FSR0, so nothing has to be stepped back.
            // MOVLW leaves carry alone, which keeps the chain between bytes whole.
            for (int i = 1; i < 4; ++i) c << i18_MOVLW(i) << i18_opWF(RLCF, PLUSW0sym, 0, 1, 0);
            dec(INDF1sym);
            bnz(-9);
            break;
        case 3651:
            loadCount(c, cnt, k1);
            // As above, W becomes the index, and here PRODL holds the count. The rotates run from
            // byte 3 down to byte 0.
            c << i18_MOVWF(PRODLsym, 0, 0);
            bz(11);
            clc();
            for (int i = 3; i >= 1; --i) c << i18_MOVLW(i) << i18_opWF(RRCF, PLUSW0sym, 0, 1, 0);
            op(RRCF, INDF0sym);
            dec(PRODLsym);
            bnz(-9);
            break;
        case 3639:
        case 3641:
            loadCount(c, cnt, k1);
            bz(18);
            clc();
            for (int i = 0; i < 4; ++i)
                c << i18_TBLRD() << i18_opWF(RLCF, TABLATsym, 0, 1, 0) << (i < 3 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
            // The fourth write leaves TBLPTR on byte 2, and two reads take it down to byte 0.
            c << i18_TBLRDPOSTDEC() << i18_TBLRDPOSTDEC();
            dec(WREGsym);
            bnz(-16);
            break;
        case 3655:
            // Each pass begins and ends on byte 2: the pre-incrementing read reaches byte 3, the
            // writes walk down to byte 0, and the last write and read climb back up two. The two
            // reads after the loop return to byte 0.
            c << i18_TBLRDPOSTINC() << i18_TBLRDPOSTINC();
            loadCount(c, cnt, k1);
            bz(17);
            clc();
            c << i18_TBLRDPREINC() << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTDEC();
            for (int i = 0; i < 2; ++i)
                c << i18_TBLRD() << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTDEC();
            c << i18_TBLRD() << i18_opWF(RRCF, TABLATsym, 0, 1, 0) << i18_TBLWTPOSTINC() << i18_TBLRDPOSTINC();
            dec(WREGsym);
            bnz(-15);
            c << i18_TBLRDPOSTDEC() << i18_TBLRDPOSTDEC();
            break;
        default: ruleFailed("wide shift in place through a pointer", kPart, rule);
    }
}

void inPlace(pcodell_t* p, const Wide& e) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const bool pointer = e.src == Place::Fsr0 || e.src == Place::Tbl;
    Code c(p, pointer ? k1.ilist : k0.ilist);
    c << (pointer ? k0.ilist : k1.ilist);
    switch (e.rule) {
        // This list has to match the cases of walkInPlace. It holds every in-place row with a
        // stack-slot count, because the helper call below would treat kid 1 as a RAM byte.
        case 3576: case 3588: case 3580: case 3592: case 3636: case 3637: case 3651: case 3639: case 3641:
        case 3655:
            walkInPlace(c, e.rule, k1);
            o.ilist = c.head();
            return;
        default: break;
    }
    symbol* d = k0.sym;
    int32_t doff = k0.offset;
    if (e.src == Place::Fsr0) d = INDF0sym, doff = 0;
    if (e.src == Place::Tbl) d = &TBLPTRDEREFsym, doff = 0;
    const int32_t db = e.src == Place::Banked || e.src == Place::Tmp ? 1 : 0;
    if (e.cnt == Cnt::Icnst) {
        // Unlike the 16-bit assignments, the count keeps all 32 bits, so -1 becomes 4294967295.
        const uint32_t k = static_cast<uint32_t>(k1.icnst);
        c << (e.left ? o18SHLLongA_Iconst(e.n, d, doff, db, k, p->line, p->file)
                     : o18SHRLongA_Iconst(0, e.n, d, doff, db, k, p->line, p->file));
        // The byte moves of a left shift by 8 walk the pointer three bytes
        // up the object; the result class promises it at byte 0 again. A
        // core without the extended instruction set has no SUBFSR: three
        // post-decrementing reads step it back, carrying into FSR0H, and
        // leave W alone as SUBFSR does.
        if (e.left && k == 8 && e.src == Place::Fsr0) {
            if (compiler_extended_mode)
                c << i18_SUBFSR(0, 3);
            else
                for (int i = 0; i < 3; ++i) c << i18_opWF(MOVF, POSTDEC0sym, 0, 1, 0);
        }
        // The step back is one less than the byte count: two reads for 24 bits, three for 32.
        if (e.left && k == 8 && e.src == Place::Tbl)
            for (int i = 1; i < e.n; ++i) c << i18_TBLRDPOSTDEC();
    } else {
        symbol* cs = e.cnt == Cnt::W ? WREGsym : k1.sym;
        const int32_t coff = e.cnt == Cnt::W ? 0 : k1.offset;
        const int32_t cb = e.cnt == Cnt::Banked ? 1 : 0;
        c << (e.left ? o18SHLLongA(e.n, 1, d, doff, db, cs, coff, cb, p->line, p->file)
                     : o18SHRLongA(0, e.n, 1, d, doff, db, cs, coff, cb, p->line, p->file));
    }
    // A RAM result is named by the object's own symbol and offset. Behind a pointer there is no
    // such name, and the result is reached through the pointer again.
    if (!pointer) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

void wideShift(pcodell_t* p, int rule) {
    const Wide& e = entry(rule);
    if (e.into)
        intoDestination(p, e);
    else
        inPlace(p, e);
}

// The 32-bit right shifts by whole bytes.
void rightByBytes(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    Frame& o = own();
    Code c(p, k0.ilist);
    const uint8_t n = static_cast<uint8_t>(RIGHT_CHILD(p)->data.expr.cnst.value.value.int8);
    // MOVFF holds full addresses, so these moves need no bank select.
    auto movff = [&](int from, symbol* to, int32_t toOff) {
        c << o18MovFFX(1, k0.sym, k0.offset + from, to, toOff, p->line, p->file);
    };
    switch (rule) {
        case 3615:
            ruleCheck(n == 16, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8== 16", kPart, rule);
            // Bytes 2 and 3 become 0 and 1 and the upper two clear: 0x12345678 gives 0x00001234.
            movff(2, o.sym, o.offset);
            movff(3, o.sym, o.offset + 1);
            c << o18Banksel(o.sym, o.offset, p->line, p->file) << i18_CLRF(o.sym, o.offset + 2, 0)
              << i18_CLRF(o.sym, o.offset + 3, 0);
            break;
        case 3616:
            ruleCheck(n == 8, "RIGHT_CHILD(p)->data.expr.cnst.value.value.int8== 8", kPart, rule);
            for (int i = 0; i < 3; ++i) movff(i + 1, o.sym, o.offset + i);
            c << o18Banksel(o.sym, o.offset, p->line, p->file) << i18_CLRF(o.sym, o.offset + 3, 0);
            break;
        default:
            // In place: each byte moves down one place, the top one clears.
            if (rule == 3646) c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
            // The moves must run upwards, so that each byte is read before it is overwritten:
            // bytes 78 56 34 12, low first, become 56 34 12 00. Running downwards would spread the
            // top byte over the lower ones.
            for (int i = 0; i < 3; ++i) movff(i + 1, k0.sym, k0.offset + i);
            c << i18_CLRF(k0.sym, k0.offset + 3, rule == 3646 ? 1 : 0);
            o.sym = k0.sym;
            o.offset = k0.offset;
            break;
    }
    o.ilist = c.head();
}

}  // namespace

void registerShiftWideActions() {
    // Binding straight from the table means that a new row is registered without further change
    // here.
    for (const Wide& e : kWide) bindRule(2, e.rule, wideShift);
    bindRules(2, {{3615, 3616}, {3646, 3647}}, rightByBytes);
}

}  // namespace act
}  // namespace sel
