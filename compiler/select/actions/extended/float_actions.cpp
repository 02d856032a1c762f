// Code of the floating-point operations. The target has no float
// instructions: every conversion, operation, comparison and increment is a
// call of a library routine that takes its operands from the software stack
// (32-bit single-precision patterns, low byte first) and leaves its result
// there, or for comparisons 1 or 0 in W.
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "libcall.h"

namespace sel {
namespace act {
namespace {

using lib::Target;

constexpr int kBytes = 4;
constexpr uint32_t kOne = 0x3F800000;  // 1.0

// Kid 0 has pushed the argument.
struct Conversion {
    int rule;
    symbol* const* routine;
};

const Conversion kConversions[] = {
    {4301, &__cast08sFPsym}, {4302, &__cast08uFPsym}, {4303, &__cast16sFPsym}, {4304, &__cast16uFPsym},
    {4305, &__cast24sFPsym}, {4306, &__cast24uFPsym}, {4307, &__cast32sFPsym}, {4308, &__cast32uFPsym},
    {4309, &__castFP08sym},  {4310, &__castFP16sym},  {4311, &__castFP24sym},  {4312, &__castFP32sym},
};

void conversion(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    lib::call(c, *kConversions[rule - 4301].routine);
    own().ilist = c.head();
}

// Two floats: the right one pushed first, the left one on top. The
// comparisons answer in W, as a byte or as a zero-extended word alike.
symbol* const* const kBinary[] = {&__addFPsym, &__subFPsym, &__mulFPsym, &__divFPsym, &__ltFPsym,
                                  &__gtFPsym,  &__eqFPsym,  &__ltFPsym,  &__gtFPsym,  &__eqFPsym};

void binary(pcodell_t* p, int rule) {
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    lib::call(c, *kBinary[rule - 4313]);
    own().ilist = c.head();
}

// Every byte of a pushed float constant gets its own MOVLW, zeros included.
void pushLiteral(Code& c, uint32_t bits) {
    for (int i = 0; i < kBytes; ++i)
        c << i18_MOVLW(static_cast<int32_t>((bits >> (8 * i)) & 0xFF)) << i18_MOVWF(POSTINC1sym, 0, 0);
}

// The operand is not 0.0 when the equality routine answers 0: W ^ 1 leaves
// Z clear exactly then.
void notZero(pcodell_t* p, int) {
    Code c(p, kid(0).ilist);
    pushLiteral(c, 0);
    lib::call(c, __eqFPsym);
    c << i18_XORLW(1);
    own().ilist = c.head();
}

constexpr Target kTargetOrder[] = {Target::Ram, Target::Ram, Target::Stack, Target::Fsr0, Target::Tbl};

void assignment(pcodell_t* p, int rule) {
    symbol* const* const kRoutines[] = {&__addFPsym, &__subFPsym, &__mulFPsym, &__divFPsym};
    const int idx = rule - 4324;
    lib::assign(p, kTargetOrder[idx % 5], kBytes, *kRoutines[idx / 5]);
}

// x = x + 1.0 or x - 1.0: 1.0 is the right operand, x the left.
void stepWithoutOldValue(pcodell_t* p, Target t, bool dec, bool pre) {
    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p, x.ilist);
    pushLiteral(c, kOne);
    lib::pushTarget(c, t, x, kBytes);
    lib::call(c, dec ? __subFPsym : __addFPsym);
    lib::popIntoTarget(c, t, x, kBytes);
    if (pre && t == Target::Ram) {
        o.sym = x.sym;
        o.offset = x.offset;
    } else if (pre && t == Target::Stack) {
        o.offset = x.offset;
    }
    o.ilist = c.head();
}

// The old value goes to the destination D while the target is pushed.
void stepKeepingOldValue(pcodell_t* p, int rule, Target t, bool dec) {
    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p, x.ilist);
    const bool banked = rule == 4355 || rule == 4365;  // pram16: MOVFF both ways
    auto toStackAndD = [&](int i) { c << i18_MOVWF(POSTINC1sym, 0, 0) << i18_MOVWF(o.sym, o.offset + i, 0); };
    if (banked) {
        c << o18MovFFX(kBytes, x.sym, x.offset, o.sym, o.offset, p->line, p->file);
        pushLiteral(c, kOne);
        lib::pushTarget(c, t, x, kBytes);
    } else {
        // One bank selection serves the four stores into D.
        c << o18Banksel(o.sym, o.offset, p->line, p->file);
        pushLiteral(c, kOne);
        for (int i = 0; i < kBytes; ++i) {
            const bool last = i == kBytes - 1;
            switch (t) {
                case Target::Ram: c << i18_opWF(MOVF, x.sym, x.offset + i, 0, 0); break;
                case Target::Stack: c << i18_opWF_idx(MOVF, (x.offset + i) & 0xFF, 0); break;
                case Target::Fsr0: c << i18_opWF(MOVF, last ? INDF0sym : POSTINC0sym, 0, 0, 0); break;
                case Target::Tbl:
                    c << (last ? i18_TBLRD() : i18_TBLRDPOSTINC()) << i18_opWF(MOVF, TABLATsym, 0, 0, 0);
                    break;
            }
            toStackAndD(i);
        }
    }
    lib::call(c, dec ? __subFPsym : __addFPsym);
    lib::popIntoTarget(c, t, x, kBytes);
    o.ilist = c.head();
}

// Rules 4344 to 4373: six groups of five targets: pre-increment,
// pre-decrement, post-increment with and without its value, post-decrement
// with and without its value.
void step(pcodell_t* p, int rule) {
    const int group = (rule - 4344) / 5;
    const Target t = kTargetOrder[(rule - 4344) % 5];
    const bool dec = group == 1 || group == 4 || group == 5;
    if (group == 2 || group == 4)
        stepKeepingOldValue(p, rule, t, dec);
    else
        stepWithoutOldValue(p, t, dec, group <= 1);
}

}  // namespace

void registerFloatActions() {
    bindRules(2, {{4301, 4312}}, conversion);
    bindRules(2, {{4313, 4322}}, binary);
    bindRule(2, 4323, notZero);
    bindRules(2, {{4324, 4343}}, assignment);
    bindRules(2, {{4344, 4373}}, step);
}

}  // namespace act
}  // namespace sel
