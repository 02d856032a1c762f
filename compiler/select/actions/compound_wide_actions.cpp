// Code of the 24- and 32-bit compound assignments +=, &=, |=, ^= and -=:
// byte 0 first, the carry or borrow running through every byte. An object
// reached through FSR0 or TBLPTR either yields nothing (a statement) or
// leaves a copy of its new value in the RAM place its consumer handed down.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arith-assign16";

enum class P { Access, Banked, Stack, Fsr0, Tbl, Icnst };
// What the rule yields: the object in RAM, a copy in a handed-down banked
// or access location, or nothing.
enum class Yield { Object, CopyBanked, CopyAccess, Nothing };

// The column carries meaning: the first two are 3 bytes wide, the last two 4, and odd columns
// subtract. In the first row 2779 is therefore a 24-bit subtraction and 2807 a 32-bit operation
// taken from the node.
struct Shape {
    Yield yield;
    P dst;
    P src;
    int rules[4];  // 24-bit op, 24-bit sub, 32-bit op, 32-bit sub; 0: none
};

// A destination behind a pointer is paired only with sources in RAM, on the stack or constant, so
// no rule needs two pointers at once. CopyAccess occurs only with constants and never with a
// subtraction.
constexpr Shape kShapes[] = {
    {Yield::Object, P::Access, P::Access, {2749, 2779, 2807, 2841}},
    {Yield::Object, P::Access, P::Banked, {2750, 2780, 2808, 2842}},
    {Yield::Object, P::Access, P::Access, {0, 0, 2810, 2844}},
    {Yield::Object, P::Access, P::Stack, {2751, 2781, 2809, 2843}},
    {Yield::Object, P::Access, P::Fsr0, {2752, 2782, 2811, 2845}},
    {Yield::Object, P::Access, P::Tbl, {2753, 2783, 2812, 2846}},
    {Yield::Object, P::Access, P::Icnst, {2754, 2784, 2813, 2847}},
    {Yield::Object, P::Banked, P::Access, {2755, 2785, 2814, 2848}},
    {Yield::Object, P::Banked, P::Banked, {2756, 2786, 2815, 2849}},
    {Yield::Object, P::Banked, P::Access, {0, 0, 2819, 2851}},
    {Yield::Object, P::Banked, P::Stack, {2757, 2787, 2816, 2850}},
    {Yield::Object, P::Banked, P::Fsr0, {2758, 2788, 2820, 2852}},
    {Yield::Object, P::Banked, P::Tbl, {2759, 2789, 2821, 2853}},
    {Yield::Object, P::Banked, P::Icnst, {2760, 2790, 2822, 2854}},
    {Yield::CopyBanked, P::Fsr0, P::Access, {2761, 2791, 2823, 2855}},
    {Yield::Nothing, P::Fsr0, P::Access, {2762, 2792, 2824, 2856}},
    {Yield::CopyBanked, P::Fsr0, P::Banked, {2763, 2793, 2825, 2857}},
    {Yield::Nothing, P::Fsr0, P::Banked, {2764, 2794, 2826, 2858}},
    {Yield::CopyBanked, P::Fsr0, P::Stack, {2765, 2795, 2827, 2859}},
    {Yield::Nothing, P::Fsr0, P::Stack, {2766, 2796, 2828, 2860}},
    {Yield::CopyAccess, P::Fsr0, P::Icnst, {2767, 0, 2829, 0}},
    {Yield::CopyBanked, P::Fsr0, P::Icnst, {2768, 2797, 2830, 2861}},
    {Yield::Nothing, P::Fsr0, P::Icnst, {2769, 2798, 2831, 2862}},
    {Yield::CopyBanked, P::Tbl, P::Access, {2770, 2799, 2832, 2863}},
    {Yield::Nothing, P::Tbl, P::Access, {2771, 2800, 2833, 2864}},
    {Yield::CopyBanked, P::Tbl, P::Banked, {2772, 2801, 2834, 2865}},
    {Yield::Nothing, P::Tbl, P::Banked, {2773, 2802, 2835, 2866}},
    {Yield::CopyBanked, P::Tbl, P::Stack, {2774, 2803, 2836, 2867}},
    {Yield::Nothing, P::Tbl, P::Stack, {2775, 2804, 2837, 2868}},
    {Yield::CopyAccess, P::Tbl, P::Icnst, {2776, 0, 2838, 0}},
    {Yield::CopyBanked, P::Tbl, P::Icnst, {2777, 2805, 2839, 2869}},
    {Yield::Nothing, P::Tbl, P::Icnst, {2778, 2806, 2840, 2870}},
};

struct Found {
    // Points into the static table, so it stays valid after the lookup.
    const Shape* shape = nullptr;
    int n = 0;
    bool sub = false;
};

// Must not be called with 0, which would match an empty slot; registration skips those.
Found shapeOf(int rule) {
    for (const Shape& s : kShapes)
        for (int i = 0; i < 4; ++i)
            if (s.rules[i] == rule) return {&s, i < 2 ? 3 : 4, i % 2 == 1};
    ruleFailed("rule in the wide compound table", kPart, rule);
}

// The table pointer is represented by a marker symbol for the long-operation helpers. The
// byte-by-byte code in stackOperand names TABLAT directly and issues its own table reads and
// writes.
symbol* placeSym(P at, const Frame& k) {
    if (at == P::Fsr0) return INDF0sym;
    if (at == P::Tbl) return &TBLPTRDEREFsym;
    return k.sym;
}
int32_t placeOff(P at, const Frame& k) { return at == P::Fsr0 || at == P::Tbl ? 0 : k.offset; }

// op on byte 0, opc on the others (SUBWF and SUBWFB for -=), into d.
void emitOp(Code& c, bool sub, int32_t cop, int i, symbol* s, int32_t off, int32_t d, int32_t a) {
    // The operand byte must be in W: SUBWF computes register minus W. With d = 0 the result goes
    // to W, with d = 1 to the register. Bytes must be emitted from 0 upward, and nothing between
    // two calls may change the carry; the loads, stores, bank selects and table accesses used here
    // leave it alone.
    if (sub)
        c << i18_opWF(i == 0 ? SUBWF : SUBWFB, s, off, d, a);
    else
        c << (i == 0 ? o18copWF(cop, s, off, d, a, c.line(), c.file())
                     : o18copWFNext(cop, s, off, d, a, c.line(), c.file()));
}

// The operand in stack slots [k1+i], emitted byte by byte.
void stackOperand(Code& c, const Found& f, int rule, int32_t cop, const Frame& k0, int32_t k1, const Frame& r) {
    const Shape& s = *f.shape;
    auto load = [&](int i) { c << i18_opWF_idx(MOVF, (k1 + i) & 0xFF, 0); };
    if (s.dst == P::Access || s.dst == P::Banked) {
        const int32_t a = s.dst == P::Banked ? 1 : 0;
        // One bank select, made for the first byte, serves the whole loop; the indexed loads do
        // not disturb it.
        if (a) c << o18Banksel(k0.sym, k0.offset, c.line(), c.file());
        for (int i = 0; i < f.n; ++i) {
            load(i);
            emitOp(c, f.sub, cop, i, k0.sym, k0.offset + i, 1, a);
        }
        return;
    }
    const bool copy = s.yield == Yield::CopyBanked;
    if (copy && f.n == 3) {
        // The new byte is formed in W and stored twice.
        c << o18Banksel(r.sym, r.offset, c.line(), c.file());
        // INDF0 is read without moving the pointer, and the store through POSTINC0 then advances
        // it. Reading through POSTINC0 would make the store hit the next byte.
        for (int i = 0; i < f.n; ++i) {
            load(i);
            if (s.dst == P::Fsr0) {
                emitOp(c, f.sub, cop, i, INDF0sym, 0, 0, 0);
                c << i18_MOVWF(POSTINC0sym, 0, 0) << i18_MOVWF(r.sym, r.offset + i, 1);
            } else {
                c << i18_TBLRD();
                emitOp(c, f.sub, cop, i, TABLATsym, 0, 0, 0);
                // MOVWF keeps W, so both orders of the two stores leave the same contents in
                // TABLAT and in the copy.
                if (rule == 2774 && i == 0)
                    c << i18_MOVWF(TABLATsym, 0, 0) << i18_MOVWF(r.sym, r.offset, 1);
                else
                    c << i18_MOVWF(r.sym, r.offset + i, 1) << i18_MOVWF(TABLATsym, 0, 0);
                // The table pointer moves only here, after the byte has been read and replaced, so
                // read and write address the same location.
                c << i18_TBLWTPOSTINC();
            }
        }
        return;
    }
    for (int i = 0; i < f.n; ++i) {
        load(i);
        if (s.dst == P::Fsr0) {
            // With a copy, the result is first written in place and the MOVFF then reads it back
            // through POSTINC0, which also moves to the next byte. Without one, the operation
            // itself goes through POSTINC0 and its single access advances the pointer.
            if (copy) {
                emitOp(c, f.sub, cop, i, INDF0sym, 0, 1, 0);
                c << o18MovFFX(1, POSTINC0sym, 0, r.sym, r.offset + i, c.line(), c.file());
            } else {
                emitOp(c, f.sub, cop, i, POSTINC0sym, 0, 1, 0);
            }
        } else {
            c << i18_TBLRD();
            emitOp(c, f.sub, cop, i, TABLATsym, 0, 1, 0);
            // The copy is taken before the write, while TABLAT still holds the new byte.
            if (copy) c << o18MovFFX(1, TABLATsym, 0, r.sym, r.offset + i, c.line(), c.file());
            c << i18_TBLWTPOSTINC();
        }
    }
}

// Joins the operands' code and hands the work to a long-operation helper, except for stack
// operands, which stackOperand expands itself.
void compoundWide(pcodell_t* p, int rule) {
    const Found f = shapeOf(rule);
    const Shape& s = *f.shape;
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t cop = p->data.expr.cop;
    Code c(p);
    // Whichever side may use a pointer has its code placed last, so that evaluating the other side
    // cannot overwrite FSR0 or TBLPTR.
    if (s.dst == P::Fsr0 || s.dst == P::Tbl)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    // The handed-down copy place, when the rule yields one.
    const bool copies = s.yield == Yield::CopyBanked || s.yield == Yield::CopyAccess;
    // Here the node's own frame is an input: the consumer has already stored the copy place in it.
    // It is left unchanged, so it still names the result afterwards. A null r means that no copy
    // is wanted.
    symbol* r = copies ? o.sym : nullptr;
    const int32_t roff = copies ? o.offset : 0;
    // Only the constant form of the non-subtracting helper receives this flag, which is enough
    // because access copies occur in no other rows.
    const int32_t rbanked = s.yield == Yield::CopyBanked ? 1 : 0;

    symbol* d = placeSym(s.dst, k0);
    const int32_t doff = placeOff(s.dst, k0);
    const int32_t dbanked = s.dst == P::Banked ? 1 : 0;
    if (s.src == P::Stack) {
        stackOperand(c, f, rule, cop, k0, k1.offset, o);
    } else if (s.src == P::Icnst) {
        const uint32_t v = static_cast<uint32_t>(k1.icnst);
        c << (f.sub ? o18SUBLongA_Iconst(f.n, r, roff, d, doff, dbanked, v, p->line, p->file)
                    : o18copLongA_Iconst(cop, f.n, r, roff, rbanked, d, doff, dbanked, v, p->line, p->file));
    } else {
        symbol* src = placeSym(s.src, k1);
        const int32_t soff = placeOff(s.src, k1);
        const int32_t sbanked = s.src == P::Banked ? 1 : 0;
        c << (f.sub ? o18SUBLongA(f.n, r, roff, d, doff, dbanked, src, soff, sbanked, p->line, p->file)
                    : o18copLongA(cop, f.n, r, roff, d, doff, dbanked, src, soff, sbanked, p->line, p->file));
    }
    // Only now may the frame be overwritten, as the object itself is the result.
    if (s.yield == Yield::Object) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

// A long combined with a zero-extended banked int or byte: the operand's
// bytes, then 0 into the carry chain of the upper bytes.
void zeroExtended(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    const int32_t cop = p->data.expr.cop;
    Code c(p);
    c.add(k0.ilist).add(k1.ilist);
    // Rule 2817 has a two-byte operand, 2818 a single byte.
    const int bytes = rule == 2817 ? 2 : 1;
    for (int i = 0; i < bytes; ++i) {
        // Operand and object may lie in different banks, so the bank is switched for the load and
        // back for the operation. The object's bank then stays selected for the upper bytes.
        c << o18Banksel(k1.sym, k1.offset + i, p->line, p->file) << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 1)
          << o18Banksel(k0.sym, k0.offset, p->line, p->file);
        emitOp(c, false, cop, i, k0.sym, k0.offset + i, 1, 1);
    }
    // MOVLW keeps the carry, and W stays 0 because each result goes to the register. For
    // 0x0001FFFF + 1 the two low bytes become 0 with a carry, and byte 2 becomes 1 + 0 + 1 = 2,
    // giving 0x00020000. With &= the zero clears the upper bytes.
    c << i18_MOVLW(0);
    for (int i = bytes; i < 4; ++i) emitOp(c, false, cop, i, k0.sym, k0.offset + i, 1, 1);
    own().sym = k0.sym;
    own().offset = k0.offset;
    own().ilist = c.head();
}

// l *= -1 (negation in place), l *= 256 and l /= 256 (byte moves).
void byConstant(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    symbol* x = k0.sym;
    const int32_t off = k0.offset;
    Code c(p, k0.ilist);
    switch (rule) {
        case 2871:
            // NEGF sets the carry only if byte 0 was zero. COMF and MOVLW preserve it, so ADDWFC
            // can add it to the complemented upper bytes. For 0x00000100, byte 0 stays 0 with a
            // carry and byte 1 goes from 0xFE to 0xFF, giving 0xFFFFFF00.
            c << o18Banksel(x, off, p->line, p->file) << i18_NEGF(x, off);
            for (int i = 1; i < 4; ++i) c << i18_opWF(COMF, x, off + i, 1, 1);
            c << i18_MOVLW(0);
            for (int i = 1; i < 4; ++i) c << i18_opWF(ADDWFC, x, off + i, 1, 1);
            break;
        case 2872:
            // Copying starts at the top so that no byte is overwritten before it has been moved:
            // 0x11223344 becomes 0x22334400 once byte 0 is cleared.
            for (int i = 2; i >= 0; --i) c << o18MovFFX(1, x, off + i, x, off + i + 1, p->line, p->file);
            c << o18Banksel(x, off, p->line, p->file) << i18_CLRF(x, off, 1);
            break;
        default:
            // The opposite direction needs the opposite order, from the bottom up: 0x11223344
            // becomes 0x00112233. Rule 2873 has a banked object and needs a bank select for the
            // clear, while 2874 uses the access bank.
            for (int i = 0; i < 3; ++i) c << o18MovFFX(1, x, off + i + 1, x, off + i, p->line, p->file);
            if (rule == 2873) c << o18Banksel(x, off + 3, p->line, p->file);
            c << i18_CLRF(x, off + 3, rule == 2873 ? 1 : 0);
            break;
    }
    own().sym = x;
    own().offset = off;
    own().ilist = c.head();
}

}  // namespace

// Zero marks a width or operation without a rule and must not be bound.
void registerCompoundWideActions() {
    for (const Shape& s : kShapes)
        for (int rule : s.rules)
            if (rule) bindRule(2, rule, compoundWide);
    bindRules(2, {{2817, 2818}}, zeroExtended);
    bindRules(2, {{2871, 2874}}, byConstant);
}

}  // namespace act
}  // namespace sel
