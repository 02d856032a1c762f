// Code of ~ on 16-, 24- and 32-bit values: byte by byte with COMF, in the
// destination the consumer handed down (in place when the kid computed the
// value there), into a stack slot, or the low byte alone into W.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-shift16.grm";

void banksel(Code& c, const Frame& f) { c << o18Banksel(f.sym, f.offset, c.line(), c.file()); }

// The value computed into the destination, complemented there.
void inPlace(Code& c, const Frame& o, int n, bool banked) {
    if (banked) banksel(c, o);
    for (int i = 0; i < n; ++i) c << i18_opWF(COMF, o.sym, o.offset + i, 1, banked ? 1 : 0);
}

// Byte i of a RAM value complemented into W, then into the stack slot.
void ramIntoSlot(Code& c, const Frame& k, int32_t slot, int32_t a) {
    for (int i = 0; i < 2; ++i)
        c << i18_opWF(COMF, k.sym, k.offset + i, 0, a) << i18_MOVWF_idx((slot + i) & 0xFF);
}

void complement16(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& o = own();
    Code c(p, k0.ilist);
    const int32_t s = o.offset;
    const int32_t k = k0.offset;
    auto slot = [](int32_t base, int i) { return (base + i) & 0xFF; };
    switch (rule) {
        case 3520: inPlace(c, k0, 2, false); break;
        case 3521: inPlace(c, k0, 2, true); break;
        case 3522: c << i18_opWF(COMF, k0.sym, k0.offset, 0, 0); break;
        case 3523: banksel(c, k0); c << i18_opWF(COMF, k0.sym, k0.offset, 0, 1); break;
        case 3524: c << i18_opWF_idx(COMF, k, 1) << i18_opWF_idx(COMF, slot(k, 1), 1); break;
        case 3525:
            if (s == k)
                c << i18_opWF_idx(COMF, k, 1) << i18_opWF_idx(COMF, slot(k, 1), 1);
            else
                c << i18_opWF_idx(COMF, k, 0) << i18_MOVWF_idx(s) << i18_opWF_idx(COMF, slot(k, 1), 0)
                  << i18_MOVWF_idx(slot(s, 1));
            break;
        case 3526:
        case 3527: ramIntoSlot(c, k0, s, 0); break;
        case 3528: banksel(c, k0); ramIntoSlot(c, k0, s, 1); break;
        case 3529:
            // The argument's high byte first; the pops leave FSR1 at its low
            // byte, where it began.
            c << i18_SUBFSR(1, 1) << i18_opWF(COMF, POSTDEC1sym, 0, 0, 0) << i18_MOVWF_idx(slot(s, 1))
              << i18_opWF(COMF, INDF1sym, 0, 0, 0) << i18_MOVWF_idx(s);
            break;
        case 3530:
            c << i18_opWF(COMF, POSTINC0sym, 0, 0, 0) << i18_MOVWF_idx(s) << i18_opWF(COMF, POSTDEC0sym, 0, 0, 0)
              << i18_MOVWF_idx(slot(s, 1));
            break;
        case 3531:
            c << i18_TBLRDPOSTINC() << i18_opWF(COMF, TABLATsym, 0, 0, 0) << i18_MOVWF_idx(s) << i18_TBLRDPOSTDEC()
              << i18_opWF(COMF, TABLATsym, 0, 0, 0) << i18_MOVWF_idx(slot(s, 1));
            break;
        case 3532:
            c << i18_MOVWF_idx(s) << i18_opWF_idx(COMF, s, 1) << i18_SETF_idx(slot(s, 1));
            break;
        case 3533:
            // The carry is bit 8 of the value: ~ clears bit 0 of the high byte.
            c << i18_MOVWF_idx(s) << i18_opWF_idx(COMF, s, 1) << i18_SETF_idx(slot(s, 1))
              << objBTFBCLiteral(STATUSsym, 0, 0, 0, 2, p->line, p->file) << i18_BCF_idx(slot(s, 1), 0);
            break;
        case 3534:
            c << i18_MOVWF_idx(s) << i18_opWF_idx(COMF, s, 1) << i18_CLRF_idx(slot(s, 1))
              << objBTFBSLiteral(WREGsym, 0, 0, 7, 2, p->line, p->file) << i18_SETF_idx(slot(s, 1));
            break;
        case 3535:
        case 3536:
            if (rule == 3536) banksel(c, o);
            c << i18_opWF_idx(COMF, k, 0) << i18_MOVWF(o.sym, o.offset, rule == 3536 ? 1 : 0)
              << i18_opWF_idx(COMF, slot(k, 1), 0) << i18_MOVWF(o.sym, o.offset + 1, rule == 3536 ? 1 : 0);
            break;
        case 3537: c << i18_opWF_idx(COMF, k, 0); break;
        default: ruleFailed("16-bit complement", kPart, rule);
    }
    own().ilist = c.head();
}

void complementWide(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& o = own();
    Code c(p, k0.ilist);
    switch (rule) {
        case 3594: inPlace(c, o, 3, false); break;
        case 3595: inPlace(c, o, 3, true); break;
        case 3657: inPlace(c, o, 4, false); break;
        case 3658: inPlace(c, o, 4, true); break;
        case 3659: c << o18Com32(o.sym, o.offset, 1, k0.sym, k0.offset, 1, p->line, p->file); break;
        case 3660: c << o18Com32(o.sym, o.offset, 1, k0.sym, k0.offset, 0, p->line, p->file); break;
        case 3661: c << o18Com32(o.sym, o.offset, 0, k0.sym, k0.offset, 1, p->line, p->file); break;
        case 3662: c << o18Com32(o.sym, o.offset, 0, k0.sym, k0.offset, 0, p->line, p->file); break;
        case 3663:
        case 3664:
            // TBLPTR steps over bytes 0 to 2 and stays at byte 3.
            if (rule == 3664) banksel(c, o);
            for (int i = 0; i < 4; ++i)
                c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD()) << i18_opWF(COMF, TABLATsym, 0, 0, 0)
                  << i18_MOVWF(o.sym, o.offset + i, rule == 3664 ? 1 : 0);
            break;
        default: ruleFailed("wide complement", "gen18-shift32.grm", rule);
    }
    own().ilist = c.head();
}

}  // namespace

void registerComplementActions() {
    bindRules(2, {{3520, 3537}}, complement16);
    bindRules(2, {{3594, 3595}, {3657, 3664}}, complementWide);
}

}  // namespace act
}  // namespace sel
