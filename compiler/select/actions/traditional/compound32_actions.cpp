// 32-bit compound assignments x op= y of the non-extended build where its
// code is its own: +=, &=, |=, ^= and -= with y in a stack slot, += and the
// bitwise operators on a slot at offset 0 itself, and *=, /= and %=, which
// go to the math library through its fixed operand areas.
//
// x is an access or banked variable (through a pointer kid that names it),
// the value at FSR0 or the value in program memory at TBLPTR. Each action
// orders the kids' lists (a pointer target's list comes last, so that the
// pointer load is the last code before the operation), calls one builder
// and records where the result lives. The width is a row field: the same
// handler serves any width the builders take.
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-arith-assign32";

enum class Op { Cop, Sub, Mul, Div, Mod };
// Where x lies: named by an access-RAM pointer kid (I_IND..RAM8(pram8)),
// by a banked one (I_IND..RAM16(pram16)), at FSR0 or at TBLPTR.
enum class X { Access, Banked, Fsr0, Tbl };
// Where y lies: a stack slot, a banked variable, the library's B or A area
// (kid 1's code put it there), or a constant.
enum class Y { Stack, Ram, BArg, AArg, Const };
// What the rule yields: x itself (f names it), a copy in the destination
// handed down in f (access or banked), or nothing beyond the side effect,
// a library area or the pointer kept at x.
enum class Yield { Object, CopyAccess, CopyBanked, Nothing };

struct Row {
    int rule;
    int bytes;
    Op op;
    bool isSigned;
    X x;
    Y y;
    Yield yield;
};

using O = Op;
using enum X;
using enum Y;
constexpr Yield Obj = Yield::Object, Acc = Yield::CopyAccess, Bnk = Yield::CopyBanked, Non = Yield::Nothing;

constexpr Row kRows[] = {
    // add, and, or, xor and subtract with y in a stack slot
    {2886, 4, O::Cop, false, Access, Stack, Obj},
    {2893, 4, O::Cop, false, Banked, Stack, Obj},
    {2905, 4, O::Cop, false, Fsr0, Stack, Bnk},
    {2906, 4, O::Cop, false, Fsr0, Stack, Non},
    {2914, 4, O::Cop, false, Tbl, Stack, Bnk},
    {2915, 4, O::Cop, false, Tbl, Stack, Non},
    {2921, 4, O::Sub, false, Access, Stack, Obj},
    {2928, 4, O::Sub, false, Banked, Stack, Obj},
    {2937, 4, O::Sub, false, Fsr0, Stack, Bnk},
    {2938, 4, O::Sub, false, Fsr0, Stack, Non},
    {2945, 4, O::Sub, false, Tbl, Stack, Bnk},
    {2946, 4, O::Sub, false, Tbl, Stack, Non},
    // multiplication, signed
    {2949, 4, O::Mul, true, Access, BArg, Obj},
    {2950, 4, O::Mul, true, Access, BArg, Non},
    {2951, 4, O::Mul, true, Access, AArg, Obj},
    {2952, 4, O::Mul, true, Access, AArg, Non},
    {2953, 4, O::Mul, true, Access, Const, Obj},
    {2954, 4, O::Mul, true, Banked, BArg, Obj},
    {2955, 4, O::Mul, true, Banked, BArg, Non},
    {2956, 4, O::Mul, true, Banked, AArg, Obj},
    {2957, 4, O::Mul, true, Banked, AArg, Non},
    {2959, 4, O::Mul, true, Banked, Const, Obj},
    {2960, 4, O::Mul, true, Fsr0, Ram, Non},
    {2961, 4, O::Mul, true, Fsr0, Ram, Non},
    {2962, 4, O::Mul, true, Fsr0, Stack, Non},
    {2963, 4, O::Mul, true, Fsr0, Stack, Non},
    {2964, 4, O::Mul, true, Fsr0, Const, Non},
    {2965, 4, O::Mul, true, Tbl, Ram, Non},
    {2966, 4, O::Mul, true, Tbl, Ram, Non},
    {2967, 4, O::Mul, true, Tbl, Stack, Non},
    {2968, 4, O::Mul, true, Tbl, Stack, Non},
    {2969, 4, O::Mul, true, Tbl, Const, Non},
    // multiplication, unsigned (the same routine)
    {2970, 4, O::Mul, false, Access, BArg, Obj},
    {2971, 4, O::Mul, false, Access, BArg, Non},
    {2972, 4, O::Mul, false, Access, AArg, Obj},
    {2973, 4, O::Mul, false, Access, AArg, Non},
    {2974, 4, O::Mul, false, Access, Const, Obj},
    {2975, 4, O::Mul, false, Banked, BArg, Obj},
    {2976, 4, O::Mul, false, Banked, BArg, Non},
    {2977, 4, O::Mul, false, Banked, AArg, Obj},
    {2978, 4, O::Mul, false, Banked, AArg, Non},
    {2980, 4, O::Mul, false, Banked, Const, Obj},
    {2981, 4, O::Mul, false, Fsr0, Ram, Non},
    {2982, 4, O::Mul, false, Fsr0, Ram, Non},
    {2983, 4, O::Mul, false, Fsr0, Stack, Non},
    {2984, 4, O::Mul, false, Fsr0, Stack, Non},
    {2985, 4, O::Mul, false, Fsr0, Const, Non},
    {2986, 4, O::Mul, false, Tbl, Ram, Non},
    {2987, 4, O::Mul, false, Tbl, Ram, Non},
    {2988, 4, O::Mul, false, Tbl, Stack, Non},
    {2989, 4, O::Mul, false, Tbl, Stack, Non},
    {2990, 4, O::Mul, false, Tbl, Const, Non},
    // division, signed
    {2991, 4, O::Div, true, Access, BArg, Obj},
    {2992, 4, O::Div, true, Access, BArg, Non},
    {2993, 4, O::Div, true, Access, Const, Obj},
    {2994, 4, O::Div, true, Banked, BArg, Obj},
    {2995, 4, O::Div, true, Banked, BArg, Non},
    {2996, 4, O::Div, true, Banked, Const, Obj},
    {2997, 4, O::Div, true, Fsr0, Ram, Non},
    {2998, 4, O::Div, true, Fsr0, Ram, Non},
    {2999, 4, O::Div, true, Fsr0, Stack, Non},
    {3000, 4, O::Div, true, Fsr0, Stack, Non},
    {3001, 4, O::Div, true, Fsr0, Const, Non},
    {3002, 4, O::Div, true, Tbl, Ram, Non},
    {3003, 4, O::Div, true, Tbl, Ram, Non},
    {3004, 4, O::Div, true, Tbl, Stack, Non},
    {3005, 4, O::Div, true, Tbl, Stack, Non},
    {3006, 4, O::Div, true, Tbl, Const, Non},
    // division, unsigned
    {3007, 4, O::Div, false, Access, BArg, Obj},
    {3008, 4, O::Div, false, Access, BArg, Non},
    {3009, 4, O::Div, false, Access, Const, Obj},
    {3010, 4, O::Div, false, Banked, BArg, Obj},
    {3011, 4, O::Div, false, Banked, BArg, Non},
    {3012, 4, O::Div, false, Banked, Const, Obj},
    {3015, 4, O::Div, false, Fsr0, Ram, Non},
    {3016, 4, O::Div, false, Fsr0, Ram, Non},
    {3017, 4, O::Div, false, Fsr0, Stack, Non},
    {3018, 4, O::Div, false, Fsr0, Stack, Non},
    {3019, 4, O::Div, false, Fsr0, Const, Non},
    {3020, 4, O::Div, false, Tbl, Ram, Non},
    {3021, 4, O::Div, false, Tbl, Ram, Non},
    {3022, 4, O::Div, false, Tbl, Stack, Non},
    {3023, 4, O::Div, false, Tbl, Stack, Non},
    {3024, 4, O::Div, false, Tbl, Const, Non},
    // modulus, signed
    {3025, 4, O::Mod, true, Access, BArg, Obj},
    {3026, 4, O::Mod, true, Access, BArg, Non},
    {3027, 4, O::Mod, true, Access, Const, Obj},
    {3028, 4, O::Mod, true, Banked, BArg, Obj},
    {3029, 4, O::Mod, true, Banked, BArg, Non},
    {3030, 4, O::Mod, true, Banked, Const, Obj},
    {3031, 4, O::Mod, true, Fsr0, Ram, Non},
    {3032, 4, O::Mod, true, Fsr0, Ram, Non},
    {3033, 4, O::Mod, true, Fsr0, Stack, Non},
    {3034, 4, O::Mod, true, Fsr0, Stack, Non},
    {3035, 4, O::Mod, true, Fsr0, Const, Acc},
    {3036, 4, O::Mod, true, Fsr0, Const, Bnk},
    {3037, 4, O::Mod, true, Fsr0, Const, Non},
    {3038, 4, O::Mod, true, Tbl, Ram, Non},
    {3039, 4, O::Mod, true, Tbl, Ram, Non},
    {3040, 4, O::Mod, true, Tbl, Stack, Non},
    {3041, 4, O::Mod, true, Tbl, Stack, Non},
    {3042, 4, O::Mod, true, Tbl, Const, Acc},
    {3043, 4, O::Mod, true, Tbl, Const, Bnk},
    {3044, 4, O::Mod, true, Tbl, Const, Non},
    // modulus, unsigned
    {3045, 4, O::Mod, false, Access, BArg, Obj},
    {3046, 4, O::Mod, false, Access, BArg, Non},
    {3047, 4, O::Mod, false, Access, Const, Obj},
    {3048, 4, O::Mod, false, Banked, BArg, Obj},
    {3049, 4, O::Mod, false, Banked, BArg, Non},
    {3050, 4, O::Mod, false, Banked, Const, Obj},
    {3051, 4, O::Mod, false, Fsr0, Ram, Non},
    {3052, 4, O::Mod, false, Fsr0, Ram, Non},
    {3053, 4, O::Mod, false, Fsr0, Stack, Non},
    {3054, 4, O::Mod, false, Fsr0, Stack, Non},
    {3055, 4, O::Mod, false, Fsr0, Const, Acc},
    {3056, 4, O::Mod, false, Fsr0, Const, Bnk},
    {3057, 4, O::Mod, false, Fsr0, Const, Non},
    {3058, 4, O::Mod, false, Tbl, Ram, Non},
    {3059, 4, O::Mod, false, Tbl, Ram, Non},
    {3060, 4, O::Mod, false, Tbl, Stack, Non},
    {3061, 4, O::Mod, false, Tbl, Stack, Non},
    {3062, 4, O::Mod, false, Tbl, Const, Acc},
    {3063, 4, O::Mod, false, Tbl, Const, Bnk},
    {3064, 4, O::Mod, false, Tbl, Const, Non},
};

const Row& rowOf(int rule) {
    for (const Row& r : kRows)
        if (r.rule == rule) return r;
    ruleFailed("rule has a compound entry", kPart, rule);
}

// The library's argument areas of a width.
symbol* areaA(int bytes) { return bytes == 3 ? AARGB2sym : AARGB3sym; }
symbol* areaB(int bytes) { return bytes == 3 ? BARGB2sym : BARGB3sym; }

struct Place {
    symbol* sym;
    int32_t off;
};

Place xPlace(const Row& r, const Frame& k0) {
    switch (r.x) {
        case Fsr0: return {INDF0sym, 0};
        case Tbl: return {&TBLPTRDEREFsym, 0};
        default: return {k0.sym, k0.offset};
    }
}

// y for the builders: a stack slot as INDF2 at the slot's offset (they read
// it in the stack-byte form), a library area by its symbol.
Place yPlace(const Row& r, const Frame& k1) {
    switch (r.y) {
        case Stack: return {INDF2sym, k1.offset};
        case BArg: return {areaB(r.bytes), 0};
        case AArg: return {areaA(r.bytes), 0};
        default: return {k1.sym, k1.offset};
    }
}

void compoundLong(pcodell_t* p, int rule) {
    const Row& r = rowOf(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    const bool pointer = r.x == Fsr0 || r.x == Tbl;
    Code c(p);
    if (pointer)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    const Place x = xPlace(r, k0);
    const Place y = yPlace(r, k1);
    const int32_t xBanked = r.x == Banked ? 1 : 0;
    const bool copies = r.yield == Yield::CopyAccess || r.yield == Yield::CopyBanked;
    symbol* dest = copies ? f.sym : nullptr;
    const int32_t destOff = copies ? f.offset : 0;
    const uint32_t k = static_cast<uint32_t>(k1.icnst);
    const int32_t line = p->line;
    const char* file = p->file;
    switch (r.op) {
        case Op::Cop:
            c << o18copLongA(p->data.expr.cop, r.bytes, dest, destOff, x.sym, x.off, xBanked, y.sym, y.off, 0, line,
                             file);
            break;
        case Op::Sub:
            c << o18SUBLongA(r.bytes, dest, destOff, x.sym, x.off, xBanked, y.sym, y.off, 0, line, file);
            break;
        case Op::Mul:
            c << (r.y == Const ? o18MULLongA_Iconst(r.bytes, x.sym, x.off, xBanked, k, line, file)
                               : o18MULLongA(r.bytes, x.sym, x.off, y.sym, y.off, line, file));
            break;
        case Op::Div:
            c << (r.y == Const ? o18DIVLongA_Iconst(r.isSigned, r.bytes, x.sym, x.off, xBanked, k, line, file)
                               : o18DIVLongA(r.isSigned, r.bytes, x.sym, x.off, y.sym, y.off, line, file));
            break;
        case Op::Mod:
            c << (r.y == Const ? o18MODLongA_Iconst(r.isSigned, r.bytes, dest, destOff,
                                                    r.yield == Yield::CopyBanked ? 1 : 0, x.sym, x.off, xBanked, k,
                                                    line, file)
                               : o18MODLongA(r.isSigned, r.bytes, 0, x.sym, x.off, y.sym, y.off, line, file));
            break;
    }
    if (r.yield == Yield::Object) {
        f.sym = k0.sym;
        f.offset = k0.offset;
    }
    f.ilist = c.head();
}

// x op= y with x the slot at offset 0 and y in access RAM: FSR2 itself
// walks the slot's bytes and comes back. MOVF leaves the carry alone, so
// the add's carry runs from byte to byte.
void onSlotAtZero(pcodell_t* p, int) {
    const Frame& k1 = kid(1);
    Frame& f = own();
    const int32_t cop = p->data.expr.cop;
    const int bytes = 4;
    Code c(p);
    c.add(kid(0).ilist).add(k1.ilist);
    for (int i = 0; i < bytes; ++i) {
        c << i18_opWF(MOVF, k1.sym, k1.offset + i, 0, 0);
        symbol* at = i < bytes - 1 ? POSTINC2sym : POSTDEC2sym;
        c << (i == 0 ? o18copWF(cop, at, 0, 1, 0, p->line, p->file) : o18copWFNext(cop, at, 0, 1, 0, p->line, p->file));
    }
    for (int i = 0; i < bytes - 2; ++i) c << i18_opWF(MOVF, POSTDEC2sym, 0, 1, 0);
    f.ilist = c.head();
}

}  // namespace

void registerTradCompound32Actions() {
    for (const Row& r : kRows) bindOwnRule(2, r.rule, compoundLong);
    bindOwnRule(2, 2900, onSlotAtZero);
}

}  // namespace sel::act
