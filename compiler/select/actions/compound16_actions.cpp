// Code of the 16-bit compound assignments +=, &=, |=, ^= and -= on an int
// in RAM, on a stack slot pair, through FSR0 or through TBLPTR, and of the
// multiplications and divisions by 2, 4 and 256 that are shifts. The low
// byte goes first; between it and the high byte nothing touches the carry.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"

namespace sel {
namespace act {
namespace {

// Turns one matched compound assignment into a PIC18 instruction list. A rule number selects a
// table row that says where object and operand lives and whether the operator is -=. The main
// action joins the code of both kids, then hands over to one of three paths: a stack-slot object,
// a stack-slot operand, or a ready-made 16-bit sequence for the remaining pairs. Both stack paths
// emit their byte operations through one helper, which hides the difference between -= and the
// other operators. The shifts and the byte move bypass the table.
constexpr const char* kPart = "gen18-arith-assign16";

// Where the object or the operand is.
enum class P { Access, Banked, Stack, Fsr0, Tbl, Icnst, Gcnst, WregZE, WregC, WregS, Marg };

// With sub false, the operator comes from the node's cop at run time, so one row serves +=, &=, |=
// and ^=. With sub true, the row is for -= and cop plays no part in the byte operations.
struct Rule16 {
    int rule;
    bool sub;
    P dst;
    P src;
};

// Rows may repeat a pair of places. 2705/2706, 2707/2708 and 2709/2710 look identical here, but
// intoStack tells them apart by number: the first of each pair accepts only B_ADD, the second only
// the other operators.
constexpr Rule16 kRules[] = {
    {2677, false, P::Access, P::Access}, {2678, false, P::Access, P::Banked}, {2679, false, P::Access, P::Access},
    {2680, false, P::Access, P::Stack},  {2681, false, P::Access, P::Fsr0},   {2682, false, P::Access, P::Tbl},
    {2683, false, P::Access, P::Icnst},  {2684, false, P::Banked, P::Access}, {2685, false, P::Banked, P::Banked},
    {2686, false, P::Banked, P::Access}, {2687, false, P::Banked, P::Stack},  {2688, false, P::Banked, P::Fsr0},
    {2689, false, P::Banked, P::Tbl},    {2690, false, P::Banked, P::Icnst},  {2691, false, P::Fsr0, P::Access},
    {2692, false, P::Fsr0, P::Banked},   {2693, false, P::Fsr0, P::Icnst},    {2694, false, P::Fsr0, P::Stack},
    {2695, false, P::Tbl, P::Access},    {2696, false, P::Tbl, P::Banked},    {2697, false, P::Tbl, P::Icnst},
    {2698, false, P::Tbl, P::Stack},     {2699, false, P::Stack, P::Stack},   {2700, false, P::Stack, P::Access},
    {2701, false, P::Stack, P::Banked},  {2702, false, P::Stack, P::Access},  {2703, false, P::Stack, P::Gcnst},
    {2704, false, P::Stack, P::WregZE},  {2705, false, P::Stack, P::WregC},   {2706, false, P::Stack, P::WregC},
    {2707, false, P::Stack, P::WregS},   {2708, false, P::Stack, P::WregS},   {2709, false, P::Stack, P::Marg},
    {2710, false, P::Stack, P::Marg},    {2711, false, P::Stack, P::Fsr0},    {2712, false, P::Stack, P::Tbl},
    {2713, true, P::Access, P::Access},  {2714, true, P::Access, P::Banked},  {2715, true, P::Access, P::Access},
    {2716, true, P::Access, P::Fsr0},    {2717, true, P::Access, P::Tbl},     {2718, true, P::Access, P::Icnst},
    {2719, true, P::Banked, P::Access},  {2720, true, P::Banked, P::Banked},  {2721, true, P::Banked, P::Access},
    {2722, true, P::Banked, P::Fsr0},    {2723, true, P::Banked, P::Tbl},     {2724, true, P::Banked, P::Icnst},
    {2725, true, P::Fsr0, P::Access},    {2726, true, P::Fsr0, P::Banked},    {2727, true, P::Fsr0, P::Icnst},
    {2728, true, P::Tbl, P::Access},     {2729, true, P::Tbl, P::Banked},     {2730, true, P::Tbl, P::Icnst},
    {2731, true, P::Stack, P::Stack},    {2732, true, P::Stack, P::Access},   {2733, true, P::Stack, P::Banked},
    {2734, true, P::Stack, P::Access},   {2735, true, P::Stack, P::Marg},     {2736, true, P::Stack, P::Fsr0},
    {2737, true, P::Stack, P::Tbl},      {2738, true, P::Stack, P::Gcnst},    {2739, true, P::Stack, P::WregZE},
    {2740, true, P::Stack, P::WregC},    {2741, true, P::Stack, P::WregS},    {2742, true, P::Access, P::Stack},
    {2743, true, P::Banked, P::Stack},   {2744, true, P::Tbl, P::Stack},      {2745, true, P::Fsr0, P::Stack},
};

const Rule16& ruleOf(int rule) {
    for (const Rule16& r : kRules)
        if (r.rule == rule) return r;
    // Nothing is returned after this call, so it has to be one that does not come back.
    ruleFailed("rule in the 16-bit compound table", kPart, rule);
}

// The operand designation the sequence builders take.
symbol* placeSym(P at, const Frame& k) {
    // An object or operand behind a pointer has no symbol of its own. The indirect register stands
    // in for it, and placeOff gives offset 0 because the address is already in the pointer.
    if (at == P::Fsr0) return INDF0sym;
    if (at == P::Tbl) return &TBLPTRDEREFsym;
    return k.sym;
}
int32_t placeOff(P at, const Frame& k) { return at == P::Fsr0 || at == P::Tbl ? 0 : k.offset; }

// The low-byte and high-byte operations: op and opc of the operator, or
// SUBWF and SUBWFB.
struct Ops {
    bool sub;
    int32_t cop;
    Code& c;

    void low(symbol* s, int32_t off, int32_t a) {
        if (sub)
            c << i18_opWF(SUBWF, s, off, 1, a);
        else
            c << o18copWF(cop, s, off, 1, a, c.line(), c.file());
    }
    // Must follow low() with the carry intact, since SUBWFB also takes off the borrow left by
    // SUBWF. For 0x0100 - 0x0001, the low byte gives 0xFF with a borrow, and the high byte gives
    // 0x01 - 0x00 - 1 = 0x00, so the result is 0x00FF.
    void high(symbol* s, int32_t off, int32_t a) {
        if (sub)
            c << i18_opWF(SUBWFB, s, off, 1, a);
        else
            c << o18copWFNext(cop, s, off, 1, a, c.line(), c.file());
    }
    // The mask turns a slot offset into the 8-bit literal of the instruction: with k = -2, the low
    // byte is at 0xFE and the high byte, passed as k + 1, at 0xFF.
    void lowIdx(int32_t k) {
        if (sub)
            c << i18_opWF_idx(SUBWF, k & 0xFF, 1);
        else
            c << o18copWF_idx(cop, k & 0xFF, 1, c.line(), c.file());
    }
    void highIdx(int32_t k) {
        if (sub)
            c << i18_opWF_idx(SUBWFB, k & 0xFF, 1);
        else
            c << o18copWFNext_idx(cop, k & 0xFF, 1, c.line(), c.file());
    }
};

// A stack-slot operand into an object in RAM, at FSR0 or at TBLPTR.
void stackIntoObject(Code& c, Ops& op, P dst, const Frame& k0, int32_t k1) {
    // One BANKSEL serves both bytes, so the pair has to lie within one bank.
    if (dst == P::Banked) c << o18Banksel(k0.sym, k0.offset, c.line(), c.file());
    const int32_t a = dst == P::Banked ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        // MOVF changes only the N and Z flags, so loading the second byte keeps the carry from the
        // first.
        c << i18_opWF_idx(MOVF, (k1 + i) & 0xFF, 0);
        auto apply = [&](symbol* s, int32_t off) { i == 0 ? op.low(s, off, a) : op.high(s, off, a); };
        switch (dst) {
            // Each operation reads and writes through the pointer in one instruction and steps it
            // once: up after the low byte, down after the high one. FSR0 therefore ends where it
            // began.
            case P::Fsr0: apply(i == 0 ? POSTINC0sym : POSTDEC0sym, 0); break;
            case P::Tbl:
                // Program memory is changed by way of TABLAT: read without moving, operate, write
                // back. Only the write steps TBLPTR, first up and then down, so it too ends at the
                // low byte.
                c << i18_TBLRD();
                apply(TABLATsym, 0);
                c << (i == 0 ? i18_TBLWTPOSTINC() : i18_TBLWTPOSTDEC());
                break;
            default: apply(k0.sym, k0.offset + i); break;
        }
    }
}

// Any operand into a stack-slot pair [k], [k+1].
void intoStack(Code& c, Ops& op, const Rule16& r, int32_t cop, int32_t k, const Frame& k1) {
    // Loads byte i of an operand that can be read in any order. The bank is selected for byte 0
    // only, so byte 0 has to be loaded first.
    auto loadByte = [&](int i) {
        switch (r.src) {
            case P::Stack: c << i18_opWF_idx(MOVF, (k1.offset + i) & 0xFF, 0); break;
            case P::Access: c << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 0); break;
            case P::Banked:
                if (i == 0) c << o18Banksel(k1.sym, k1.offset, c.line(), c.file());
                c << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 1);
                break;
            case P::Gcnst: c << loadConstW(k1, i, c); break;
            default: break;
        }
    };
    switch (r.src) {
        case P::Stack:
        case P::Access:
        case P::Banked:
        case P::Gcnst:
            if (r.src == P::Gcnst && !r.sub)
                ruleCheck(k1.gcnst.type != FLOAT_CONST, "R_GCNST.type != FLOAT_CONST", kPart, r.rule);
            loadByte(0);
            op.lowIdx(k);
            loadByte(1);
            op.highIdx(k + 1);
            break;
        case P::WregZE:
            // W already holds the low byte. The high operation is still needed with a zero
            // operand, to take in the carry: 0x00FF + 0x01 leaves 0x00 with carry, then 0x00 + 0 +
            // 1 = 0x01. MOVLW leaves the flags alone.
            op.lowIdx(k);
            c << i18_MOVLW(0);
            op.highIdx(k + 1);
            break;
        case P::WregC:
            // The operand has nine bits, W plus the carry as bit 8. SUBWF overwrites the carry, so
            // it is first rotated into the cleared byte after PRODL; CLRF does not disturb it.
            if (r.sub) {
                // The carry becomes the high byte of the operand.
                c << i18_CLRF(PRODLsym, 1, 0) << i18_opWF(RLCF, PRODLsym, 1, 1, 0);
                op.lowIdx(k);
                c << i18_opWF(MOVF, PRODLsym, 1, 0, 0);
                op.highIdx(k + 1);
            } else if (r.rule == 2705) {
                ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, r.rule);
                // The low addition would lose the incoming carry, so it is added to the high slot
                // beforehand; BNC steps over the INCF when it is clear. With slot 0x01F0, W = 0x34
                // and carry set, the high byte becomes 0x02, the low sum is 0x24 with carry, and
                // the high byte ends as 0x03: 0x0324.
                c << objBNCLiteral(2, c.line(), c.file()) << i18_opWF_idx(INCF, (k + 1) & 0xFF, 1);
                op.lowIdx(k);
                c << i18_MOVLW(0);
                op.highIdx(k + 1);
            } else {
                ruleCheck(cop != B_ADD, "p->data.expr.cop != B_ADD", kPart, r.rule);
                // AND, OR and XOR leave the carry alone, so it can wait until W has been used for
                // the low byte. W is then cleared and the carry rotated into its bit 0.
                op.lowIdx(k);
                c << i18_CLRF(WREGsym, 0, 0) << i18_opWF(RLCF, WREGsym, 0, 0, 0);
                op.highIdx(k + 1);
            }
            break;
        case P::WregS:
            if (r.sub || r.rule == 2707) {
                if (!r.sub) ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, r.rule);
                // Builds the sign extension in the byte after PRODL, while W keeps the low byte: W
                // = 0xF0 gives 0xFF, W = 0x70 gives 0x00. The later MOVF fetches it without
                // touching the carry.
                c << i18_CLRF(PRODLsym, 1, 0) << objBTFBCLiteral(WREGsym, 0, 0, 7, 2, c.line(), c.file())
                  << i18_SETF(PRODLsym, 1, 0);
                op.lowIdx(k);
                c << i18_opWF(MOVF, PRODLsym, 1, 0, 0);
                op.highIdx(k + 1);
            } else {
                // The result goes to the slot, so W still holds the operand and its bit 7 can be
                // tested afterwards.
                op.lowIdx(k);
                // The extension changes the high byte only when W is negative
                // (or, for and, only when it is not).
                const int32_t hi = (k + 1) & 0xFF;
                if (cop == B_AND)
                    c << objBTFBSLiteral(WREGsym, 0, 0, 7, 2, c.line(), c.file()) << i18_CLRF_idx(hi);
                else if (cop == B_OR)
                    c << objBTFBCLiteral(WREGsym, 0, 0, 7, 2, c.line(), c.file()) << i18_SETF_idx(hi);
                else if (cop == B_XOR)
                    c << objBTFBCLiteral(WREGsym, 0, 0, 7, 2, c.line(), c.file()) << i18_opWF_idx(COMF, hi, 1);
                else
                    ruleFailed("0", kPart, r.rule);
            }
            break;
        case P::Marg:
            if (r.sub || r.rule == 2709) {
                if (!r.sub) ruleCheck(cop == B_ADD, "p->data.expr.cop == B_ADD", kPart, r.rule);
                // The high byte is on top of the argument stack, but the carry needs the low byte
                // first. PLUSW1 with W = 0xFE reads at FSR1 - 2 without popping. The high byte is
                // then popped, and POSTDEC1 leaves FSR1 at the low byte, with both bytes released.
                c << i18_MOVLW(0xFE) << i18_opWF(MOVF, PLUSW1sym, 0, 0, 0);
                op.lowIdx(k);
                c << i18_SUBFSR(1, 1) << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0);
                op.highIdx(k + 1);
            } else {
                ruleCheck(cop != B_ADD, "p->data.expr.cop != B_ADD", kPart, r.rule);
                // No carry links the bytes of a bitwise operation, so they are taken in pop order,
                // high byte first. FSR1 ends at the low byte, as in the other branch.
                c << i18_SUBFSR(1, 1) << i18_opWF(MOVF, POSTDEC1sym, 0, 0, 0);
                op.highIdx(k + 1);
                c << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
                op.lowIdx(k);
            }
            break;
        case P::Fsr0:
            c << i18_opWF(MOVF, POSTINC0sym, 0, 0, 0);
            op.lowIdx(k);
            // For -= the pointer returns to the operand's low byte; for the other operators it
            // stays at the high byte. The TBLPTR case below does the same.
            c << i18_opWF(MOVF, r.sub ? POSTDEC0sym : INDF0sym, 0, 0, 0);
            op.highIdx(k + 1);
            break;
        case P::Tbl:
            c << i18_TBLRDPOSTINC() << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
            op.lowIdx(k);
            c << (r.sub ? i18_TBLRDPOSTDEC() : i18_TBLRD()) << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
            op.highIdx(k + 1);
            break;
        case P::Icnst: ruleFailed("operand class of a stack object", kPart, r.rule);
    }
}

void compound16(pcodell_t* p, int rule) {
    const Rule16& r = ruleOf(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t cop = p->data.expr.cop;
    // Starts empty because the order of the kids' code depends on the row. When the operand is in
    // W or the carry, its code comes last, so nothing overwrites it before the operation.
    Code c(p);
    // A pointer to the object is loaded last, right before it is used.
    if (r.dst == P::Fsr0 || r.dst == P::Tbl)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);
    Ops op{r.sub, cop, c};

    if (r.dst == P::Stack) {
        intoStack(c, op, r, cop, k0.offset, k1);
    } else if (r.src == P::Stack) {
        stackIntoObject(c, op, r.dst, k0, k1.offset);
    } else {
        // Neither side is a stack slot here, and no row pairs a pointer object with a pointer
        // operand, so FSR0 or TBLPTR never has to serve both.
        symbol* d = placeSym(r.dst, k0);
        const int32_t doff = placeOff(r.dst, k0);
        const int32_t dbanked = r.dst == P::Banked ? 1 : 0;
        if (r.src == P::Icnst) {
            // Keeps the low 16 bits, so a negative constant becomes its two's complement pattern:
            // -2 is passed as 0xFFFE.
            const uint32_t v = static_cast<uint16_t>(k1.icnst);
            c << (r.sub ? o18SUB16A_Iconst(d, doff, dbanked, v, p->line, p->file)
                        : o18cop16A_Iconst(cop, d, doff, dbanked, v, p->line, p->file));
        } else {
            symbol* s = placeSym(r.src, k1);
            const int32_t soff = placeOff(r.src, k1);
            const int32_t sbanked = r.src == P::Banked ? 1 : 0;
            c << (r.sub ? o18SUB16A(d, doff, dbanked, s, soff, sbanked, p->line, p->file)
                        : o18cop16A(cop, d, doff, dbanked, s, soff, sbanked, p->line, p->file));
        }
    }
    // Tells the consumer where the object now is. Objects behind FSR0 or TBLPTR set neither symbol
    // nor offset; a stack object sets the offset alone.
    if (r.dst == P::Access || r.dst == P::Banked) {
        o.sym = k0.sym;
        o.offset = k0.offset;
    } else if (r.dst == P::Stack) {
        o.offset = k0.offset;
    }
    o.ilist = c.head();
}

// x *= 2, x *= 4 (shifts left through the carry) and x /= 256 (a byte move).
void byConstant(pcodell_t* p, int rule) {
    // The constant operand is not read: the rule number alone decides between one shift, two
    // shifts and the byte move.
    const Frame& k0 = kid(0);
    Code c(p, k0.ilist);
    // The high byte replaces the low one and is then cleared, so 0xAB12 becomes 0x00AB. The move
    // has to come before the CLRF, which would otherwise destroy its source.
    if (rule == 2748) {
        c << o18MovFFX(1, k0.sym, k0.offset + 1, k0.sym, k0.offset, p->line, p->file)
          << o18Banksel(k0.sym, k0.offset + 1, p->line, p->file) << i18_CLRF(k0.sym, k0.offset + 1, 1);
    } else {
        c << o18Banksel(k0.sym, k0.offset, p->line, p->file);
        // Each pass must clear the carry, because RLCF shifts it into bit 0 and leaves the old bit
        // 15 in it. For 0xC081 * 4 the first pass gives 0x8102 with carry set; without the second
        // BCF the result would be 0x0205 instead of 0x0204.
        for (int n = rule == 2746 ? 1 : 2; n > 0; --n)
            c << i18_BCF(STATUSsym, 0, 0) << i18_opWF(RLCF, k0.sym, k0.offset, 1, 1)
              << i18_opWF(RLCF, k0.sym, k0.offset + 1, 1, 1);
    }
    own().sym = k0.sym;
    own().offset = k0.offset;
    own().ilist = c.head();
}

}  // namespace

void registerCompound16Actions() {
    // Binding follows the table, so a new row is registered by itself, but its pair of places must
    // also be handled by the path compound16 picks.
    for (const Rule16& r : kRules) bindRule(2, r.rule, compound16);
    bindRules(2, {{2746, 2748}}, byConstant);
}

}  // namespace act
}  // namespace sel
