// Code of the in-line 32-bit arithmetic: add, and, or, xor and subtract of
// two operands or of an operand and a constant, the low byte of a masked
// value, the multiplications and divisions that need no library call
// (by -1 and by 256), and the increments and decrements by one. Bytes go
// low first; between them only moves, table accesses and bank selections
// stand, so the carry or borrow passes from byte to byte.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "wide_operands.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic32";
constexpr int kBytes = 4;

// Where an operand lives.
enum class Cls {
    Access,  // v32ram8: access RAM
    Special, // s32ram8: access RAM, but its code must run last
    Banked,  // v32ram16: banked RAM
    Fsr0,    // rv32fsr0: the bytes at FSR0, read through POSTINC0
    Tbl,     // rv32tblptr: the program-memory bytes at TBLPTR
};

constexpr bool D8 = false;
constexpr bool D16 = true;
constexpr Cls Ac = Cls::Access, Sp = Cls::Special, Bk = Cls::Banked, F0 = Cls::Fsr0, Tb = Cls::Tbl;

// D = L op R (I_cop32) or D = L - R (I_SUB32).
struct TwoOperands {
    int rule;
    bool sub;
    bool dstBanked;
    Cls l, r;
};

constexpr TwoOperands kTwo[] = {
    {1343, false, D8, Ac, Ac},  {1344, false, D8, Bk, Ac},  {1345, false, D8, Ac, Bk},  {1346, false, D8, Bk, Bk},
    {1347, false, D16, Ac, Ac}, {1348, false, D16, Bk, Ac}, {1349, false, D16, Ac, Bk}, {1350, false, D16, Bk, Bk},
    {1356, false, D8, Ac, Sp},  {1357, false, D8, Bk, Sp},  {1358, false, D8, Sp, Ac},  {1359, false, D8, Sp, Bk},
    {1360, false, D16, Ac, Sp}, {1361, false, D16, Bk, Sp}, {1362, false, D16, Sp, Ac}, {1363, false, D16, Sp, Bk},
    {1364, false, D8, Ac, F0},  {1365, false, D8, Bk, F0},  {1366, false, D8, F0, Ac},  {1367, false, D8, F0, Bk},
    {1368, false, D16, Ac, F0}, {1369, false, D16, Bk, F0}, {1370, false, D16, F0, Ac}, {1371, false, D16, F0, Bk},
    {1372, false, D8, Ac, Tb},  {1373, false, D8, Bk, Tb},  {1374, false, D8, Tb, Ac},  {1375, false, D8, Tb, Bk},
    {1376, false, D16, Ac, Tb}, {1377, false, D16, Bk, Tb}, {1378, false, D16, Tb, Ac}, {1379, false, D16, Tb, Bk},
    {1385, true, D8, Ac, Ac},   {1386, true, D8, Bk, Ac},   {1387, true, D8, Ac, Bk},   {1388, true, D8, Bk, Bk},
    {1389, true, D16, Ac, Ac},  {1390, true, D16, Bk, Ac},  {1391, true, D16, Ac, Bk},  {1392, true, D16, Bk, Bk},
    {1393, true, D8, Ac, Sp},   {1394, true, D8, Bk, Sp},   {1395, true, D8, Sp, Ac},   {1396, true, D8, Sp, Bk},
    {1397, true, D16, Ac, Sp},  {1398, true, D16, Bk, Sp},  {1399, true, D16, Sp, Ac},  {1400, true, D16, Sp, Bk},
    {1401, true, D8, Ac, F0},   {1402, true, D8, Bk, F0},   {1403, true, D8, F0, Ac},   {1404, true, D8, F0, Bk},
    {1405, true, D16, Ac, F0},  {1406, true, D16, Bk, F0},  {1407, true, D16, F0, Ac},  {1408, true, D16, F0, Bk},
    {1409, true, D8, Ac, Tb},   {1410, true, D8, Bk, Tb},   {1411, true, D8, Tb, Ac},   {1412, true, D8, Tb, Bk},
    {1413, true, D16, Ac, Tb},  {1414, true, D16, Bk, Tb},  {1415, true, D16, Tb, Ac},  {1416, true, D16, Tb, Bk},
};

WideOperand operand(Cls c, const Frame& f) {
    switch (c) {
        case Cls::Fsr0: return {INDF0sym, 0, 0};
        case Cls::Tbl: return {&TBLPTRDEREFsym, 0, 0};
        case Cls::Banked: return {f.sym, f.offset, 1};
        case Cls::Access:
        case Cls::Special: break;
    }
    return {f.sym, f.offset, 0};
}

// A pointer operand, or a value in a special location, has its kid's code
// joined last: nothing may run between that code and the operand's use.
bool joinedLast(Cls c) { return c == Cls::Special || c == Cls::Fsr0 || c == Cls::Tbl; }

void twoOperands(pcodell_t* p, int rule) {
    const TwoOperands* e = nullptr;
    for (const TwoOperands& t : kTwo)
        if (t.rule == rule) e = &t;
    if (!e) ruleFailed("rule has a 32-bit two-operand entry", kPart, rule);
    wideTwoOperands(p, kBytes, e->sub, e->dstBanked, operand(e->l, kid(0)), operand(e->r, kid(1)), joinedLast(e->l));
}

// T op= S on a compiler temporary, which becomes the result.
void intoTemporary(pcodell_t* p, int rule) {
    const bool fsr0 = rule == 1353;
    const Frame& t = kid(fsr0 ? 1 : 0);
    const Frame& s = kid(fsr0 ? 0 : 1);
    Frame& o = own();
    Code c(p);
    if (fsr0)
        c.add(kid(1).ilist).add(kid(0).ilist);
    else
        c.add(kid(0).ilist).add(kid(1).ilist);
    symbol* ssym = fsr0 ? INDF0sym : s.sym;
    const int32_t soff = fsr0 ? 0 : s.offset;
    c << o18copLongA(p->data.expr.cop, kBytes, nullptr, 0, t.sym, t.offset, 1, ssym, soff, rule == 1352 ? 1 : 0,
                     p->line, p->file);
    o.sym = t.sym;
    o.offset = t.offset;
    o.ilist = c.head();
}

// (char)(x & c) with the low byte of c all ones is x's low byte.
void maskedLowByte(pcodell_t* p, int rule) {
    const pcodell_t* inner = LEFT_CHILD(p);
    ruleCheck(inner->data.expr.cop == B_AND, "LEFT_CHILD (p)->data.expr.cop == B_AND", kPart, rule);
    ruleCheck((RIGHT_CHILD(inner)->data.expr.cnst.value.value.int32 & 0xFF) == 0xFF,
              "(RIGHT_CHILD (LEFT_CHILD (p))->data.expr.cnst.value.value.int32 & 0xff) == 0xff", kPart, rule);
    const Frame& x = kid(0);
    Code c(p, x.ilist);
    if (rule == 1355) c << o18Banksel(x.sym, x.offset, p->line, p->file);
    c << i18_opWF(MOVF, x.sym, x.offset, 0, 0);
    own().ilist = c.head();
}

// The operand kid has been computed into D; the constant is applied in place.
void constantInPlace(pcodell_t* p, int rule) {
    const bool banked = rule == 1381 || rule == 1383 || rule == 1418;
    const bool leftConstant = rule == 1382 || rule == 1383;
    const uint32_t k = static_cast<uint32_t>(kid(leftConstant ? 0 : 1).icnst);
    Frame& o = own();
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    if (rule == 1417 || rule == 1418)
        c << o18SUBLongA_Iconst(kBytes, nullptr, 0, o.sym, o.offset, banked ? 1 : 0, k, p->line, p->file);
    else
        c << o18copLongA_Iconst(p->data.expr.cop, kBytes, nullptr, 0, 0, o.sym, o.offset, banked ? 1 : 0, k,
                                p->line, p->file);
    o.ilist = c.head();
}

// D = (program-memory value) op constant; every byte is computed, none
// is left out as neutral. TBLPTR stops at the last byte.
void tableWithConstant(pcodell_t* p, int) {
    const uint32_t k = static_cast<uint32_t>(kid(1).icnst);
    const int32_t cop = p->data.expr.cop;
    Frame& o = own();
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    c << o18Banksel(o.sym, o.offset, p->line, p->file);
    for (int i = 0; i < kBytes; ++i) {
        c << (i < kBytes - 1 ? i18_TBLRDPOSTINC() : i18_TBLRD());
        c << i18_MOVLW(static_cast<int32_t>((k >> (8 * i)) & 0xFF));
        c << (i == 0 ? o18copWF(cop, TABLATsym, 0, 0, 0, p->line, p->file)
                     : o18copWFNext(cop, TABLATsym, 0, 0, 0, p->line, p->file));
        c << i18_MOVWF(o.sym, o.offset + i, 0);
    }
    o.ilist = c.head();
}

void movff(Code& c, symbol* s, int32_t soff, symbol* d, int32_t doff) {
    c << o18MovFFX(1, s, soff, d, doff, c.line(), c.file());
}

// D = -X: the complement plus one, the carry of the low byte's NEGF added
// up through the others.
void negate(pcodell_t* p, int) {
    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p, x.ilist);
    for (int i = 0; i < kBytes; ++i) movff(c, x.sym, x.offset + i, o.sym, o.offset + i);
    c << o18Banksel(o.sym, o.offset, p->line, p->file) << i18_NEGF(o.sym, o.offset);
    for (int i = 1; i < kBytes; ++i) c << i18_opWF(COMF, o.sym, o.offset + i, 1, 0);
    c << i18_MOVLW(0);
    for (int i = 1; i < kBytes; ++i) c << i18_opWF(ADDWFC, o.sym, o.offset + i, 1, 0);
    o.ilist = c.head();
}

// D = D * 256: the bytes move up, top first, so D may be the operand.
void times256(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    for (int i = kBytes - 1; i > 0; --i) movff(c, o.sym, o.offset + i - 1, o.sym, o.offset + i);
    c << o18Banksel(o.sym, o.offset, p->line, p->file) << i18_CLRF(o.sym, o.offset, 0);
    o.ilist = c.head();
}

// D = X / 256 (unsigned): the bytes move down, bottom first.
void by256(pcodell_t* p, int rule) {
    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p, x.ilist);
    for (int i = 0; i < kBytes - 1; ++i) movff(c, x.sym, x.offset + i + 1, o.sym, o.offset + i);
    if (rule == 1421) c << o18Banksel(o.sym, o.offset + kBytes - 1, p->line, p->file);
    c << i18_CLRF(o.sym, o.offset + kBytes - 1, 0);
    o.ilist = c.head();
}

// ---- Increments and decrements by one ----

enum class Target { Ram, RamBanked, Fsr0, Tbl };
enum class Form { Stmt, Pre, Post };  // no value, the new value, the old value

// Rules 1423 to 1454 come in groups of eight per target (access RAM,
// banked RAM, FSR0, TBLPTR): increments, then decrements, each as
// statement, pre-form value, statement, post-form value.
void stepByOne(pcodell_t* p, int rule) {
    const int idx = rule - 1423;
    const Target target = static_cast<Target>(idx / 8);
    const bool dec = (idx % 8) >= 4;
    constexpr Form kForms[] = {Form::Stmt, Form::Pre, Form::Stmt, Form::Post};
    const Form form = kForms[idx % 4];
    const int32_t first = dec ? DECF : INCF;
    const int32_t next = dec ? SUBWFB : ADDWFC;
    auto op = [&](int i) { return i == 0 ? first : next; };

    const Frame& x = kid(0);
    Frame& o = own();
    Code c(p, x.ilist);
    auto toD = [&](symbol* s, int32_t soff, int i) { movff(c, s, soff, o.sym, o.offset + i); };

    switch (target) {
        case Target::Ram:
        case Target::RamBanked:
            if (target == Target::RamBanked) c << o18Banksel(x.sym, x.offset, p->line, p->file);
            if (form == Form::Post)
                for (int i = 0; i < kBytes; ++i) toD(x.sym, x.offset + i, i);
            for (int i = 0; i < kBytes; ++i) {
                if (i == 1) c << i18_MOVLW(0);
                c << i18_opWF(op(i), x.sym, x.offset + i, 1, 0);
            }
            if (form == Form::Pre) {
                o.sym = x.sym;
                o.offset = x.offset;
            }
            break;
        case Target::Fsr0:
            for (int i = 0; i < kBytes; ++i) {
                const bool last = i == kBytes - 1;
                if (i == 1) c << i18_MOVLW(0);
                if (form == Form::Stmt) {
                    c << i18_opWF(op(i), POSTINC0sym, 0, 1, 0);
                } else if (form == Form::Pre) {
                    c << i18_opWF(op(i), INDF0sym, 0, 1, 0);
                    toD(last ? INDF0sym : POSTINC0sym, 0, i);
                } else {
                    toD(INDF0sym, 0, i);
                    c << i18_opWF(op(i), last ? INDF0sym : POSTINC0sym, 0, 1, 0);
                }
            }
            break;
        case Target::Tbl:
            for (int i = 0; i < kBytes; ++i) {
                c << i18_TBLRD();
                if (form == Form::Post) toD(TABLATsym, 0, i);
                if (i == 1) c << i18_MOVLW(0);
                c << i18_opWF(op(i), TABLATsym, 0, 1, 0);
                c << (i == kBytes - 1 ? i18_TBLWT() : i18_TBLWTPOSTINC());
                if (form == Form::Pre) toD(TABLATsym, 0, i);
            }
            break;
    }
    o.ilist = c.head();
}

}  // namespace

void registerArith32Actions() {
    bindRules(2, {{1343, 1350}, {1356, 1379}, {1385, 1416}}, twoOperands);
    bindRules(2, {{1351, 1353}}, intoTemporary);
    bindRules(2, {{1354, 1355}}, maskedLowByte);
    bindRules(2, {{1380, 1383}, {1417, 1418}}, constantInPlace);
    bindRule(2, 1384, tableWithConstant);
    bindRule(2, 1419, negate);
    bindRule(2, 1420, times256);
    bindRules(2, {{1421, 1422}}, by256);
    bindRules(2, {{1423, 1454}}, stepByOne);
}

}  // namespace act
}  // namespace sel
