// 24-bit compound assignments of the non-extended build where its code is
// its own: x op= y, x -= y with y in a stack slot or an access-RAM special
// location, and x *= y, x /= y, x %= y through the math library's fixed
// operand areas (or in place by a constant). x lies in access RAM, banked
// RAM, at FSR0 or in program memory at TBLPTR.
//
// Every rule only orders the kids' code, picks one builder and records
// where the result lives; the rules differ in operator, the places of x
// and y and what they yield, so one handler serves them all from a table
// of shapes. The width is a parameter of the groups: nothing here is
// special to three bytes but the rule numbers.
//
// A pointer target's load comes last before the operation (kid 1's code
// first), so nothing the operand's code does can move FSR0 or TBLPTR.
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "actions.h"

namespace sel::act {
namespace {

constexpr const char* kPart = "gen18-arith-assign24";

enum class Op { Cop, Sub, Mul, Div, Mod };
// Where x lies.
enum class X { Access, Banked, Fsr0, Tbl };
// Where y lies: a stack slot; an access-RAM special location or banked
// variable (k1 itself); already in the library's B or A area; a constant.
enum class Y { Stack, Ram, BArea, AArea, Const };
// What the rule records: x itself as its location; a copy of the result
// in the handed-down destination (access or banked); nothing (a statement,
// a library area, or the value left at FSR0 / TBLPTR).
enum class Out { Object, Copy, CopyBanked, None };

struct Shape {
    int at;  // rule number minus the group's first
    X x;
    Y y;
    Out out;
};

// Add, and, or, xor and subtract: same shapes, laid out a little apart.
constexpr Shape kCopShapes[] = {
    {0, X::Access, Y::Stack, Out::Object}, {1, X::Access, Y::Ram, Out::Object},
    {7, X::Banked, Y::Stack, Out::Object}, {8, X::Banked, Y::Ram, Out::Object},
    {16, X::Fsr0, Y::Stack, Out::Copy},    {17, X::Fsr0, Y::Stack, Out::None},
    {25, X::Tbl, Y::Stack, Out::Copy},     {26, X::Tbl, Y::Stack, Out::None},
};
constexpr Shape kSubShapes[] = {
    {0, X::Access, Y::Stack, Out::Object}, {1, X::Access, Y::Ram, Out::Object},
    {7, X::Banked, Y::Stack, Out::Object}, {8, X::Banked, Y::Ram, Out::Object},
    {16, X::Fsr0, Y::Stack, Out::Copy},    {17, X::Fsr0, Y::Stack, Out::None},
    {24, X::Tbl, Y::Stack, Out::Copy},     {25, X::Tbl, Y::Stack, Out::None},
};

// Products: a RAM x with y in either area or a constant, each as x or as
// the product in the library area; a pointer x with y in banked RAM, a
// stack slot or a constant.
constexpr Shape kMulShapes[] = {
    {0, X::Access, Y::BArea, Out::Object},  {1, X::Access, Y::BArea, Out::None},
    {2, X::Access, Y::AArea, Out::Object},  {3, X::Access, Y::AArea, Out::None},
    {4, X::Access, Y::Const, Out::Object},  {5, X::Banked, Y::BArea, Out::Object},
    {6, X::Banked, Y::BArea, Out::None},    {7, X::Banked, Y::AArea, Out::Object},
    {8, X::Banked, Y::AArea, Out::None},    {9, X::Banked, Y::Const, Out::Object},
    {10, X::Fsr0, Y::Ram, Out::None},       {11, X::Fsr0, Y::Ram, Out::None},
    {12, X::Fsr0, Y::Stack, Out::None},     {13, X::Fsr0, Y::Stack, Out::None},
    {14, X::Fsr0, Y::Const, Out::None},     {15, X::Tbl, Y::Ram, Out::None},
    {16, X::Tbl, Y::Ram, Out::None},        {17, X::Tbl, Y::Stack, Out::None},
    {18, X::Tbl, Y::Stack, Out::None},      {19, X::Tbl, Y::Const, Out::None},
};

// Quotients: as the products without the A-area divisor.
constexpr Shape kDivShapes[] = {
    {0, X::Access, Y::BArea, Out::Object}, {1, X::Access, Y::BArea, Out::None},
    {2, X::Access, Y::Const, Out::Object}, {3, X::Banked, Y::BArea, Out::Object},
    {4, X::Banked, Y::BArea, Out::None},   {5, X::Banked, Y::Const, Out::Object},
    {6, X::Fsr0, Y::Ram, Out::None},       {7, X::Fsr0, Y::Ram, Out::None},
    {8, X::Fsr0, Y::Stack, Out::None},     {9, X::Fsr0, Y::Stack, Out::None},
    {10, X::Fsr0, Y::Const, Out::None},    {11, X::Tbl, Y::Ram, Out::None},
    {12, X::Tbl, Y::Ram, Out::None},       {13, X::Tbl, Y::Stack, Out::None},
    {14, X::Tbl, Y::Stack, Out::None},     {15, X::Tbl, Y::Const, Out::None},
};

// Remainders: as the quotients, and a pointer x by a constant may also
// copy the result into a handed-down access or banked destination.
constexpr Shape kModShapes[] = {
    {0, X::Access, Y::BArea, Out::Object}, {1, X::Access, Y::BArea, Out::None},
    {2, X::Access, Y::Const, Out::Object}, {3, X::Banked, Y::BArea, Out::Object},
    {4, X::Banked, Y::BArea, Out::None},   {5, X::Banked, Y::Const, Out::Object},
    {6, X::Fsr0, Y::Ram, Out::None},       {7, X::Fsr0, Y::Ram, Out::None},
    {8, X::Fsr0, Y::Stack, Out::None},     {9, X::Fsr0, Y::Stack, Out::None},
    {10, X::Fsr0, Y::Const, Out::Copy},    {11, X::Fsr0, Y::Const, Out::CopyBanked},
    {12, X::Fsr0, Y::Const, Out::None},    {13, X::Tbl, Y::Ram, Out::None},
    {14, X::Tbl, Y::Ram, Out::None},       {15, X::Tbl, Y::Stack, Out::None},
    {16, X::Tbl, Y::Stack, Out::None},     {17, X::Tbl, Y::Const, Out::Copy},
    {18, X::Tbl, Y::Const, Out::CopyBanked}, {19, X::Tbl, Y::Const, Out::None},
};

struct Group {
    int first;
    Op op;
    bool isSigned;
    int bytes;
    const Shape* shapes;
    int count;
};

template <size_t N>
constexpr Group group(int first, Op op, bool isSigned, const Shape (&shapes)[N]) {
    return {first, op, isSigned, 3, shapes, static_cast<int>(N)};
}

constexpr Group kGroups[] = {
    group(2712, Op::Cop, false, kCopShapes), group(2744, Op::Sub, false, kSubShapes),
    group(2772, Op::Mul, true, kMulShapes),  group(2792, Op::Mul, false, kMulShapes),
    group(2812, Op::Div, true, kDivShapes),  group(2828, Op::Div, false, kDivShapes),
    group(2844, Op::Mod, true, kModShapes),  group(2864, Op::Mod, false, kModShapes),
};

struct Found {
    const Group* g;
    const Shape* s;
};

Found find(int rule) {
    for (const Group& g : kGroups)
        for (int i = 0; i < g.count; ++i)
            if (g.first + g.shapes[i].at == rule) return {&g, &g.shapes[i]};
    ruleFailed("rule in the 24-bit compound table", kPart, rule);
}

// x *= 0 stores 0 into x byte by byte and x *= 256 or -256 moves its bytes
// up: through FSR0 or TBLPTR both walk the pointer, and at three bytes the
// move does not come back to byte 0, where the consumer of the rule's
// result reads x. Such a product keeps the pointer on the software stack
// meanwhile, whatever the sequence does to it.
bool walksPointer(uint32_t k, int bytes) {
    const uint32_t mask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const uint32_t x = k & mask, neg = (0u - x) & mask;
    return x == 0 || x == 0x100 || neg == 0x100;
}

// The pointer's bytes: FSR0L, FSR0H or TBLPTRL, TBLPTRH, TBLPTRU.
void savePointer(Code& c, bool fsr0) {
    symbol* reg = fsr0 ? FSR0Lsym : TBLPTRLsym;
    for (int i = 0; i < (fsr0 ? 2 : 3); ++i) c << o18MovFFX(1, reg, i, POSTINC1sym, 0, c.line(), c.file());
}
void restorePointer(Code& c, bool fsr0) {
    symbol* reg = fsr0 ? FSR0Lsym : TBLPTRLsym;
    c << i18_opWF(MOVF, POSTDEC1sym, 0, 1, 0);
    for (int i = fsr0 ? 1 : 2; i > 0; --i) c << o18MovFFX(1, POSTDEC1sym, 0, reg, i, c.line(), c.file());
    c << o18MovFFX(1, INDF1sym, 0, reg, 0, c.line(), c.file());
}

symbol* areaA(int bytes) { return bytes == 3 ? AARGB2sym : AARGB3sym; }
symbol* areaB(int bytes) { return bytes == 3 ? BARGB2sym : BARGB3sym; }

void compound(pcodell_t* p, int rule) {
    const Found found = find(rule);
    const Group& g = *found.g;
    const Shape& s = *found.s;
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& f = own();
    const int32_t line = p->line;
    const char* file = p->file;
    const int n = g.bytes;

    const bool pointer = s.x == X::Fsr0 || s.x == X::Tbl;
    Code c(p);
    if (pointer)
        c.add(k1.ilist).add(k0.ilist);
    else
        c.add(k0.ilist).add(k1.ilist);

    symbol* x = s.x == X::Fsr0 ? INDF0sym : s.x == X::Tbl ? &TBLPTRDEREFsym : k0.sym;
    const int32_t xoff = pointer ? 0 : k0.offset;
    const int32_t xbanked = s.x == X::Banked ? 1 : 0;

    symbol* y = nullptr;
    int32_t yoff = 0;
    switch (s.y) {
        case Y::Stack: y = INDF2sym, yoff = k1.offset; break;
        case Y::Ram: y = k1.sym, yoff = k1.offset; break;
        case Y::BArea: y = areaB(n); break;
        case Y::AArea: y = areaA(n); break;
        case Y::Const: break;
    }
    const uint32_t k = static_cast<uint32_t>(k1.icnst);

    const bool copies = s.out == Out::Copy || s.out == Out::CopyBanked;
    symbol* dest = copies ? f.sym : nullptr;
    const int32_t doff = copies ? f.offset : 0;

    switch (g.op) {
        case Op::Cop:
            c << o18copLongA(p->data.expr.cop, n, dest, doff, x, xoff, xbanked, y, yoff, 0, line, file);
            break;
        case Op::Sub: c << o18SUBLongA(n, dest, doff, x, xoff, xbanked, y, yoff, 0, line, file); break;
        case Op::Mul:
            if (s.y != Y::Const) {
                c << o18MULLongA(n, x, xoff, y, yoff, line, file);
            } else if (pointer && walksPointer(k, n)) {
                savePointer(c, s.x == X::Fsr0);
                c << o18MULLongA_Iconst(n, x, xoff, xbanked, k, line, file);
                restorePointer(c, s.x == X::Fsr0);
            } else {
                c << o18MULLongA_Iconst(n, x, xoff, xbanked, k, line, file);
            }
            break;
        case Op::Div:
            c << (s.y == Y::Const ? o18DIVLongA_Iconst(g.isSigned, n, x, xoff, xbanked, k, line, file)
                                  : o18DIVLongA(g.isSigned, n, x, xoff, y, yoff, line, file));
            break;
        case Op::Mod:
            c << (s.y == Y::Const ? o18MODLongA_Iconst(g.isSigned, n, dest, doff, s.out == Out::CopyBanked ? 1 : 0,
                                                       x, xoff, xbanked, k, line, file)
                                  : o18MODLongA(g.isSigned, n, 0, x, xoff, y, yoff, line, file));
            break;
    }
    if (s.out == Out::Object) {
        f.sym = k0.sym;
        f.offset = k0.offset;
    }
    f.ilist = c.head();
}

}  // namespace

void registerTradCompound24Actions() {
    for (const Group& g : kGroups)
        for (int i = 0; i < g.count; ++i) bindOwnRule(2, g.first + g.shapes[i].at, compound);
}

}  // namespace sel::act
