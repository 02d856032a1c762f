// 24- and 32-bit arithmetic of the non-extended build where its code is its
// own: add, and, or, xor and subtract with one operand in an access-RAM
// special location (a library result area, say); 32-bit accumulation into
// a temporary and a program-memory value combined with a constant; and
// multiplication, division and modulus, which this build hands to the math
// library through its fixed operand areas, or does in place by a constant.
//
// Whichever kid's value sits where the other kid's code could disturb it (a
// special location, a library area, FSR0 or TBLPTR) has its code appended
// last.
#include "actions/action_support.h"
#include "compiler/back/gen18mlib.h"
#include "compiler/back/gen18seq.h"
#include "actions.h"

namespace sel::act {
namespace {

enum class Op { Mul, Div, Mod };

// The library's operand areas of a width: A holds the left operand (the
// dividend) and later the quotient, B the right operand (the divisor).
symbol* areaA(int bytes) { return bytes == 3 ? AARGB2sym : AARGB3sym; }
symbol* areaB(int bytes) { return bytes == 3 ? BARGB2sym : BARGB3sym; }

template <class Row, size_t N>
const Row& rowOf(const Row (&rows)[N], int rule, const char* what) {
    for (const Row& r : rows)
        if (r.rule == rule) return r;
    ruleFailed(what, "gen18-arithmetic32", rule);
}

// ---- Add, bitwise operations and subtraction with a special location ----

// dst = x op y, or dst = x - y; x is kid 0, y kid 1. One of them is the
// s24ram8 kid, whose code comes last. Access flags: 1 bank-selects each
// byte before it is reached.
struct SpecialRow {
    int rule;
    bool sub;
    int dst, x, y;
    bool specialFirst;  // kid 0 is the special location
};

constexpr SpecialRow kSpecial[] = {
    {1232, false, 0, 0, 0, false}, {1233, false, 0, 1, 0, false}, {1234, false, 0, 0, 1, true},
    {1235, false, 0, 0, 1, true},  {1236, false, 1, 0, 0, false}, {1237, false, 1, 1, 0, false},
    {1238, false, 1, 0, 1, true},  {1239, false, 1, 0, 1, true},  {1268, true, 0, 0, 0, false},
    {1269, true, 0, 1, 0, false},  {1270, true, 0, 0, 1, true},   {1271, true, 0, 0, 1, true},
    {1272, true, 1, 0, 0, false},  {1273, true, 1, 1, 0, false},  {1274, true, 1, 0, 1, true},
    {1275, true, 1, 0, 1, true},
};

void withSpecialLocation(pcodell_t* p, int rule) {
    const SpecialRow& r = rowOf(kSpecial, rule, "rule has a special-location entry");
    const Frame &x = kid(0), &y = kid(1);
    Frame& f = own();
    Code c(p);
    if (r.specialFirst)
        c.add(y.ilist).add(x.ilist);
    else
        c.add(x.ilist).add(y.ilist);
    if (r.sub)
        c << o18SUBLong(3, f.sym, f.offset, r.dst, x.sym, x.offset, r.x, y.sym, y.offset, r.y, p->line, p->file);
    else
        c << o18copLong(p->data.expr.cop, 3, f.sym, f.offset, r.dst, x.sym, x.offset, r.x, y.sym, y.offset, r.y,
                        p->line, p->file);
    f.ilist = c.head();
}

// ---- Library operations on two operands ----

// One operand already lies in a library area; the other is a banked
// variable or a stack slot, which the builder copies into the other area.
struct LibraryGroup {
    int first;  // rule of the first shape
    int bytes;
    Op op;
    bool isSigned;
};

constexpr LibraryGroup kLibraryGroups[] = {
    {1294, 3, Op::Mul, true}, {1306, 3, Op::Mul, false}, {1318, 3, Op::Div, true},  {1324, 3, Op::Div, false},
    {1330, 3, Op::Mod, true}, {1336, 3, Op::Mod, false}, {1446, 4, Op::Mul, true},  {1460, 4, Op::Mul, false},
    {1474, 4, Op::Div, true}, {1481, 4, Op::Div, false}, {1490, 4, Op::Mod, true}, {1497, 4, Op::Mod, false},
};

// Which kid is the library area, which area it is, and whether the other
// kid is a stack slot (else a banked variable), by position in the group.
struct LibraryShape {
    int areaKid;
    bool inB;
    bool stack;
};

// A product takes either operand in either area; a quotient or remainder
// has its dividend in A or its divisor in B.
constexpr LibraryShape kMulShapes[] = {{0, false, false}, {0, false, true}, {1, false, false}, {1, false, true},
                                       {0, true, false},  {0, true, true},  {1, true, false},  {1, true, true}};
constexpr LibraryShape kDivShapes[] = {{0, false, false}, {0, false, true}, {1, true, false}, {1, true, true}};

struct Place {
    symbol* sym;
    int32_t off;
};

void libraryOperation(pcodell_t* p, int rule) {
    const LibraryGroup* g = nullptr;
    LibraryShape s{};
    for (const LibraryGroup& e : kLibraryGroups) {
        const int at = rule - e.first, shapes = e.op == Op::Mul ? 8 : 4;
        if (at >= 0 && at < shapes) {
            g = &e;
            s = e.op == Op::Mul ? kMulShapes[at] : kDivShapes[at];
        }
    }
    if (!g) ruleFailed("rule has a library entry", "gen18-arithmetic32", rule);
    const int other = 1 - s.areaKid;
    const Frame& o = kid(other);
    Place kids[2];
    kids[s.areaKid] = {s.inB ? areaB(g->bytes) : areaA(g->bytes), 0};
    kids[other] = s.stack ? Place{INDF2sym, o.offset} : Place{o.sym, o.offset};
    Frame& f = own();
    Code c(p);
    c.add(o.ilist).add(kid(s.areaKid).ilist);
    switch (g->op) {
        case Op::Mul:
            c << o18MULLong(g->bytes, kids[s.areaKid].sym, 0, kids[other].sym, kids[other].off, p->line, p->file);
            break;
        case Op::Div:
            c << o18DIVLong(g->isSigned, g->bytes, kids[0].sym, kids[0].off, kids[1].sym, kids[1].off, p->line,
                            p->file);
            break;
        case Op::Mod:
            c << o18MODLong(g->isSigned, g->bytes, kids[0].sym, kids[0].off, kids[1].sym, kids[1].off, p->line,
                            p->file);
            break;
    }
    f.ilist = c.head();
}

// ---- In place by a constant ----

// The operand kid computes into the rule's own destination, which the
// builder then changes in place.
struct InPlaceRow {
    int rule;
    int bytes;
    Op op;
    bool isSigned;
    int banked;
    int constKid;
};

constexpr InPlaceRow kInPlace[] = {
    {1302, 3, Op::Mul, true, 0, 1},  {1303, 3, Op::Mul, true, 1, 1},  {1304, 3, Op::Mul, true, 0, 0},
    {1305, 3, Op::Mul, true, 1, 0},  {1314, 3, Op::Mul, false, 0, 1}, {1315, 3, Op::Mul, false, 1, 1},
    {1316, 3, Op::Mul, false, 0, 0}, {1317, 3, Op::Mul, false, 1, 0}, {1322, 3, Op::Div, true, 0, 1},
    {1323, 3, Op::Div, true, 1, 1},  {1328, 3, Op::Div, false, 0, 1}, {1329, 3, Op::Div, false, 1, 1},
    {1334, 3, Op::Mod, true, 0, 1},  {1335, 3, Op::Mod, true, 1, 1},  {1340, 3, Op::Mod, false, 0, 1},
    {1341, 3, Op::Mod, false, 1, 1}, {1454, 4, Op::Mul, true, 0, 1},  {1455, 4, Op::Mul, true, 1, 1},
    {1456, 4, Op::Mul, true, 0, 0},  {1457, 4, Op::Mul, true, 1, 0},  {1468, 4, Op::Mul, false, 0, 1},
    {1470, 4, Op::Mul, false, 1, 1}, {1471, 4, Op::Mul, false, 0, 0}, {1472, 4, Op::Mul, false, 1, 0},
    {1478, 4, Op::Div, true, 0, 1},  {1479, 4, Op::Div, true, 1, 1},  {1485, 4, Op::Div, false, 0, 1},
    {1486, 4, Op::Div, false, 1, 1}, {1494, 4, Op::Mod, true, 0, 1},  {1495, 4, Op::Mod, true, 1, 1},
    {1501, 4, Op::Mod, false, 0, 1}, {1502, 4, Op::Mod, false, 1, 1},
};

// Pass 0 (operand kid 0) or pass 1 (operand kid 1): the destination.
void handDestinationDown(pcodell_t*, int rule) {
    const InPlaceRow& r = rowOf(kInPlace, rule, "rule has an in-place entry");
    Frame& k = kid(1 - r.constKid);
    k.sym = own().sym;
    k.offset = own().offset;
}

void inPlaceByConstant(pcodell_t* p, int rule) {
    const InPlaceRow& r = rowOf(kInPlace, rule, "rule has an in-place entry");
    Frame& f = own();
    const uint32_t k = static_cast<uint32_t>(kid(r.constKid).icnst);
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    switch (r.op) {
        case Op::Mul: c << o18MULLongA_Iconst(r.bytes, f.sym, f.offset, r.banked, k, p->line, p->file); break;
        case Op::Div:
            c << o18DIVLongA_Iconst(r.isSigned, r.bytes, f.sym, f.offset, r.banked, k, p->line, p->file);
            break;
        case Op::Mod:
            c << o18MODLongA_Iconst(r.isSigned, r.bytes, nullptr, 0, 0, f.sym, f.offset, r.banked, k, p->line,
                                    p->file);
            break;
    }
    f.ilist = c.head();
}

// ---- 32 bits: accumulation into a temporary ----

// tmp op= v (1378, 1379) or tmp op= the value at FSR0 (1380); the
// temporary lies in access RAM and is the result.
void intoTemporary(pcodell_t* p, int rule) {
    const bool fsr0 = rule == 1380;
    const Frame& t = kid(fsr0 ? 1 : 0);
    const Frame& v = kid(fsr0 ? 0 : 1);
    Frame& f = own();
    f.sym = t.sym;
    f.offset = t.offset;
    // The temporary's code first: with 1380 that keeps FSR0's kid last.
    Code c(p);
    c.add(t.ilist).add(v.ilist);
    symbol* src = fsr0 ? INDF0sym : v.sym;
    const int32_t soff = fsr0 ? 0 : v.offset;
    c << o18copLongA(p->data.expr.cop, 4, nullptr, 0, t.sym, t.offset, 0, src, soff, rule == 1379 ? 1 : 0, p->line,
                     p->file);
    f.ilist = c.head();
}

// ---- 32 bits: a program-memory value with a constant ----

// dst = (value at TBLPTR) op constant; TBLPTR ends on the value's top byte.
void tablePointerWithConstant(pcodell_t* p, int) {
    Frame& f = own();
    const uint32_t k = static_cast<uint32_t>(kid(1).icnst);
    const int32_t cop = p->data.expr.cop;
    Code c(p);
    c.add(kid(0).ilist);
    for (int i = 0; i < 4; ++i) {
        c << (i < 3 ? i18_TBLRDPOSTINC() : i18_TBLRD()) << i18_MOVLW(static_cast<int32_t>((k >> (8 * i)) & 0xFF));
        c << (i == 0 ? o18copWF(cop, TABLATsym, 0, 0, 0, p->line, p->file)
                     : o18copWFNext(cop, TABLATsym, 0, 0, 0, p->line, p->file));
        c << i18_MOVWF(f.sym, f.offset + i, 0);
    }
    f.ilist = c.head();
}

// ---- 32 bits: library operations with a constant operand ----

// The operand kid computes straight into one library area, the constant
// goes into the other, and the routine runs.
struct ConstantOperandRow {
    int rule;
    symbol** routine;
    int operandKid;
};

const ConstantOperandRow kConstantOperand[] = {
    {1459, &FXM3232sym, 0},  {1473, &FXM3232sym, 0},  {1480, &FXD3232Ssym, 0}, {1489, &FXD3232Usym, 0},
    {1496, &FXD3232Ssym, 0}, {1503, &FXD3232Usym, 0}, {1504, &FXD3232Usym, 1},
};

// The operand kid of 1504 is kid 1, whose frame can only be written once
// kid 0 is reduced: kid 0's own kids use that slot of the attribute stack
// until then.
void handAreaDown(pcodell_t*, int rule) {
    const ConstantOperandRow& r = rowOf(kConstantOperand, rule, "rule has a constant-operand entry");
    Frame& k = kid(r.operandKid);
    k.sym = r.operandKid == 0 ? AARGB3sym : BARGB3sym;
    k.offset = 0;
}

void libraryWithConstant(pcodell_t* p, int rule) {
    const ConstantOperandRow& r = rowOf(kConstantOperand, rule, "rule has a constant-operand entry");
    const Frame& k = kid(1 - r.operandKid);
    symbol* into = r.operandKid == 0 ? BARGB3sym : AARGB3sym;
    Code c(p);
    if (r.operandKid == 0)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    if (rule == 1496)
        c << o18LoadLiteral32(into, 0, 0, INT_CONST, static_cast<uint32_t>(k.icnst), 0, p->line, p->file);
    else
        c << o18LoadLiteral32(into, 0, 0, k.gcnst.type, static_cast<uint32_t>(k.gcnst.value), k.gcnst.offset,
                              p->line, p->file);
    c << o18CallTORMATH(*r.routine, p->line, p->file);
    // The library gives the remainder the sign of dividend times divisor;
    // by a negative divisor it is negated into C's remainder.
    if (rule == 1496 && k.icnst < 0) {
        c << i18_NEGF(REMB3sym, 0);
        for (int i = 1; i < 4; ++i) c << i18_opWF(COMF, REMB3sym, i, 1, 0);
        c << i18_MOVLW(0);
        for (int i = 1; i < 4; ++i) c << i18_opWF(ADDWFC, REMB3sym, i, 1, 0);
    }
    own().ilist = c.head();
}

}  // namespace

void registerTradArithWideActions() {
    bindOwnRules(2, {{1232, 1239}, {1268, 1275}}, withSpecialLocation);
    bindOwnRules(2, {{1294, 1301}, {1306, 1313}, {1318, 1321}, {1324, 1327}, {1330, 1333}, {1336, 1339}},
                 libraryOperation);
    bindOwnRules(2, {{1446, 1453}, {1460, 1467}, {1474, 1477}, {1481, 1484}, {1490, 1493}, {1497, 1500}},
                 libraryOperation);
    for (const InPlaceRow& r : kInPlace) {
        bindOwnRule(r.constKid == 1 ? 0 : 1, r.rule, handDestinationDown);
        bindOwnRule(2, r.rule, inPlaceByConstant);
    }
    bindOwnRules(2, {{1378, 1380}}, intoTemporary);
    bindOwnRule(2, 1411, tablePointerWithConstant);
    for (const ConstantOperandRow& r : kConstantOperand) {
        bindOwnRule(r.operandKid == 0 ? 0 : 1, r.rule, handAreaDown);
        bindOwnRule(2, r.rule, libraryWithConstant);
    }
}

}  // namespace sel::act
