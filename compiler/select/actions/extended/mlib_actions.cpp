// Code of the integer library arithmetic: 8-bit division and modulus, 16-,
// 24- and 32-bit multiplication, division and modulus, as values on the
// software stack and as assignments to a variable, a stack slot, the bytes
// at FSR0 or TBLPTR, or (8 bits) a bit-field; and the rules that drop a
// library result or pop it into its destination.
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "libcall.h"

namespace sel {
namespace act {

namespace lib {

void call(Code& c, symbol* routine) { c << o18CallTORMATH(routine, c.line(), c.file()); }

namespace {
void movff(Code& c, symbol* s, int32_t soff, symbol* d, int32_t doff) {
    c << o18MovFFX(1, s, soff, d, doff, c.line(), c.file());
}
int32_t slot(const Frame& x, int i) { return (x.offset + i) & 0xFF; }
}  // namespace

void pushTarget(Code& c, Target t, const Frame& x, int n) {
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        switch (t) {
            case Target::Ram: movff(c, x.sym, x.offset + i, POSTINC1sym, 0); break;
            case Target::Stack: c << o18MovSF(slot(x, i), POSTINC1sym, 0, c.line(), c.file()); break;
            case Target::Fsr0: movff(c, last ? INDF0sym : POSTINC0sym, 0, POSTINC1sym, 0); break;
            case Target::Tbl:
                c << (last ? i18_TBLRD() : i18_TBLRDPOSTINC());
                movff(c, TABLATsym, 0, POSTINC1sym, 0);
                break;
        }
    }
}

void popIntoTarget(Code& c, Target t, const Frame& x, int n) {
    // FSR1 first steps onto the result's top byte (or, for one byte, onto
    // the byte itself); the bytes below are read through POSTDEC1 and the
    // lowest through INDF1, so FSR1 ends where the result began.
    if (n == 1)
        c << i18_SUBFSR(1, 1);
    else
        c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    for (int i = n - 1; i >= 0; --i) {
        symbol* from = i == 0 ? INDF1sym : POSTDEC1sym;
        switch (t) {
            case Target::Ram: movff(c, from, 0, x.sym, x.offset + i); break;
            case Target::Stack: c << i18_opWF(MOVF, from, 0, 0, 0) << i18_MOVWF_idx(slot(x, i)); break;
            case Target::Fsr0: movff(c, from, 0, i == 0 ? INDF0sym : POSTDEC0sym, 0); break;
            case Target::Tbl:
                movff(c, from, 0, TABLATsym, 0);
                c << (i == 0 ? i18_TBLWT() : i18_TBLWTPOSTDEC());
                break;
        }
    }
}

void assign(pcodell_t* p, Target t, int n, symbol* routine) {
    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p);
    // The code that points FSR0 or TBLPTR at the target runs after the
    // right operand has been pushed.
    if (t == Target::Fsr0 || t == Target::Tbl)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    pushTarget(c, t, x, n);
    call(c, routine);
    popIntoTarget(c, t, x, n);
    if (t == Target::Ram) {
        o.sym = x.sym;
        o.offset = x.offset;
    } else if (t == Target::Stack) {
        o.offset = x.offset;
    }
    o.ilist = c.head();
}

}  // namespace lib

namespace {

using lib::Target;

// ---- Results out of a library argument ----

void drop(pcodell_t* p, int rule) {
    const int n = rule == 4110 ? 1 : rule == 4160 ? 2 : rule == 4208 ? 3 : 4;
    Code c(p, kid(0).ilist);
    c << i18_SUBFSR(1, n);
    own().ilist = c.head();
}

void popToW(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    c << i18_SUBFSR(1, 1) << i18_opWF(MOVF, INDF1sym, 0, 0, 0);
    own().ilist = c.head();
}

// Into the destination the consumer handed down: RAM, or a stack slot.
void popToDestination(pcodell_t* p, int rule) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    const int n = rule <= 4171 ? 2 : rule <= 4217 ? 3 : 4;
    lib::popIntoTarget(c, rule == 4171 ? Target::Stack : Target::Ram, o, n);
    o.ilist = c.head();
}

// ---- Library operations on two stacked operands ----

struct Operation {
    int rule;
    symbol* const* routine;
};

const Operation kOperations[] = {
    {4120, &__div08ssym}, {4121, &__div08usym}, {4122, &__mod08ssym}, {4123, &__mod08usym},
    {4172, &__mul16sym},  {4173, &__mul16sym},  {4174, &__div16ssym}, {4175, &__div16usym},
    {4176, &__mod16ssym}, {4177, &__mod16usym}, {4218, &__mul24sym},  {4219, &__mul24sym},
    {4220, &__div24ssym}, {4221, &__div24usym}, {4222, &__mod24ssym}, {4223, &__mod24usym},
    {4265, &__mul32sym},  {4266, &__mul32sym},  {4267, &__div32ssym}, {4268, &__div32usym},
    {4269, &__mod32ssym}, {4270, &__mod32usym},
};

// The right operand is pushed first, the left one on top of it.
void operation(pcodell_t* p, int rule) {
    const Operation* e = nullptr;
    for (const Operation& op : kOperations)
        if (op.rule == rule) e = &op;
    if (!e) ruleFailed("rule has a library routine", "gen18-mlib8", rule);
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    lib::call(c, *e->routine);
    own().ilist = c.head();
}

// ---- Assignments ----

// The rules of one width come in groups, one per operator, each taking the
// targets in the same order.
struct AssignGroups {
    int first, last;
    int width;
    int targets;  // rules per operator
    symbol* const* routines[6];
};

const AssignGroups kAssign[] = {
    {4124, 4159, 1, 9, {&__div08ssym, &__div08usym, &__mod08ssym, &__mod08usym}},
    {4178, 4207, 2, 5, {&__mul16sym, &__mul16sym, &__div16ssym, &__div16usym, &__mod16ssym, &__mod16usym}},
    {4224, 4253, 3, 5, {&__mul24sym, &__mul24sym, &__div24ssym, &__div24usym, &__mod24ssym, &__mod24usym}},
    {4271, 4300, 4, 5, {&__mul32sym, &__mul32sym, &__div32ssym, &__div32usym, &__mod32ssym, &__mod32usym}},
};

constexpr Target kTargetOrder[] = {Target::Ram, Target::Ram, Target::Stack, Target::Fsr0, Target::Tbl};

// Where the byte holding a bit-field is reached.
enum class BitfieldAt { Access, Banked, Fsr0, Tbl };

// x = x op r on a bit-field of width w at bit p within one byte: the field
// is pushed right-aligned (sign-extended for the signed operators), and the
// routine's byte result is put back in place of the field.
void bitfieldAssign(pcodell_t* p, BitfieldAt at, bool isSigned, symbol* routine) {
    const Frame& x = kid(0);
    Frame& o = own();
    const int32_t pos = x.bit_offset;
    const int32_t width = x.bit_size;
    const uint8_t m = static_cast<uint8_t>((1u << width) - 1);
    const uint8_t mask = static_cast<uint8_t>(m << pos);
    Code c(p);
    const bool pointer = at == BitfieldAt::Fsr0 || at == BitfieldAt::Tbl;
    if (pointer)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    if (!pointer) {
        o.sym = x.sym;
        o.offset = x.offset;
    }
    o.bit_offset = x.bit_offset;
    o.bit_size = x.bit_size;
    o.bit_signed = x.bit_signed;

    symbol* bs = at == BitfieldAt::Fsr0 ? INDF0sym : at == BitfieldAt::Tbl ? TABLATsym : x.sym;
    const int32_t boff = pointer ? 0 : x.offset;
    if (at == BitfieldAt::Banked) c << o18Banksel(x.sym, x.offset, p->line, p->file);
    if (at == BitfieldAt::Tbl) c << i18_TBLRD();
    c << i18_opWF(MOVF, bs, boff, 0, 0) << i18_ANDLW(mask);
    for (int i = 0; i < pos; ++i) c << i18_opWF(RRNCF, WREGsym, 0, 0, 0);
    if (isSigned)
        c << objBTFBCLiteral(WREGsym, 0, 0, width - 1, 2, p->line, p->file)
          << i18_IORLW(static_cast<uint8_t>(~m));
    c << i18_MOVWF(POSTINC1sym, 0, 0);
    lib::call(c, routine);
    c << i18_SUBFSR(1, 1);
    for (int i = 0; i < pos; ++i) c << i18_opWF(RLNCF, INDF1sym, 0, 1, 0);
    c << i18_MOVLW(mask) << i18_opWF(ANDWF, INDF1sym, 0, 1, 0);
    c << i18_MOVLW(static_cast<uint8_t>(~mask)) << i18_opWF(ANDWF, bs, boff, 1, 0);
    c << i18_opWF(MOVF, INDF1sym, 0, 0, 0) << i18_opWF(IORWF, bs, boff, 1, 0);
    if (at == BitfieldAt::Tbl) c << i18_TBLWT();
    o.ilist = c.head();
}

void assignment(pcodell_t* p, int rule) {
    for (const AssignGroups& g : kAssign) {
        if (rule < g.first || rule > g.last) continue;
        const int op = (rule - g.first) / g.targets;
        const int t = (rule - g.first) % g.targets;
        symbol* routine = *g.routines[op];
        if (t < 5) {
            lib::assign(p, kTargetOrder[t], g.width, routine);
        } else {
            // 8 bits: the signed operators are the first and third group.
            constexpr BitfieldAt kAt[] = {BitfieldAt::Access, BitfieldAt::Banked, BitfieldAt::Fsr0, BitfieldAt::Tbl};
            bitfieldAssign(p, kAt[t - 5], op == 0 || op == 2, routine);
        }
        return;
    }
    ruleFailed("rule has an assigning library entry", "gen18-mlib8", rule);
}

}  // namespace

void registerLibraryArithmetic() {
    bindRule(2, 4110, drop);
    bindRule(2, 4160, drop);
    bindRule(2, 4208, drop);
    bindRule(2, 4254, drop);
    bindRule(2, 4119, popToW);
    bindRules(2, {{4169, 4171}, {4216, 4217}, {4263, 4264}}, popToDestination);
    bindRules(2, {{4120, 4123}, {4172, 4177}, {4218, 4223}, {4265, 4270}}, operation);
    bindRules(2, {{4124, 4159}, {4178, 4207}, {4224, 4253}, {4271, 4300}}, assignment);
}

}  // namespace act
}  // namespace sel
