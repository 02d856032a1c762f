// Code of the 24-bit add, and, or, xor and subtract into a RAM destination,
// and of the 24-bit increments and decrements (integers and far pointers).
// Every sequence runs low byte first; between the bytes nothing but moves,
// table accesses and bank selections may stand, so the carry or borrow of
// one byte reaches the next.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "wide_operands.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-arithmetic32";
constexpr int kBytes = 3;

// Where an operand lives.
enum class Cls {
    Access,  // v24ram8: a fixed location in access RAM
    Banked,  // v24ram16: a fixed location in banked RAM
    Fsr0,    // rv24fsr0: the bytes at FSR0, read through POSTINC0
    Tbl,     // rv24tblptr: the program-memory bytes at TBLPTR, read with TBLRD*+
};

constexpr bool D8 = false;
constexpr bool D16 = true;
constexpr Cls Ac = Cls::Access, Bk = Cls::Banked, F0 = Cls::Fsr0, Tb = Cls::Tbl;

bool pointer(Cls c) { return c == Cls::Fsr0 || c == Cls::Tbl; }

// D = A op B (I_cop24) or D = A - B (I_SUB24); A is kid 0, B kid 1.
struct TwoOperands {
    int rule;
    bool sub;
    bool dstBanked;
    Cls a, b;
};

constexpr TwoOperands kTwo[] = {
    {1261, false, D8, Ac, Ac},  {1262, false, D8, Bk, Ac},  {1263, false, D8, Ac, Bk},  {1264, false, D8, Bk, Bk},
    {1265, false, D16, Ac, Ac}, {1266, false, D16, Bk, Ac}, {1267, false, D16, Ac, Bk}, {1268, false, D16, Bk, Bk},
    {1269, false, D8, Ac, F0},  {1270, false, D8, Bk, F0},  {1271, false, D8, F0, Ac},  {1272, false, D8, F0, Bk},
    {1273, false, D16, Ac, F0}, {1274, false, D16, Bk, F0}, {1275, false, D16, F0, Ac}, {1276, false, D16, F0, Bk},
    {1277, false, D8, Ac, Tb},  {1278, false, D8, Bk, Tb},  {1279, false, D8, Tb, Ac},  {1280, false, D8, Tb, Bk},
    {1281, false, D16, Ac, Tb}, {1282, false, D16, Bk, Tb}, {1283, false, D16, Tb, Ac}, {1284, false, D16, Tb, Bk},
    {1289, true, D8, Ac, Ac},   {1290, true, D8, Bk, Ac},   {1291, true, D8, Ac, Bk},   {1292, true, D8, Bk, Bk},
    {1293, true, D16, Ac, Ac},  {1294, true, D16, Bk, Ac},  {1295, true, D16, Ac, Bk},  {1296, true, D16, Bk, Bk},
    {1297, true, D8, Ac, F0},   {1298, true, D8, Bk, F0},   {1299, true, D8, F0, Ac},   {1300, true, D8, F0, Bk},
    {1301, true, D16, Ac, F0},  {1302, true, D16, Bk, F0},  {1303, true, D16, F0, Ac},  {1304, true, D16, F0, Bk},
    {1305, true, D8, Ac, Tb},   {1306, true, D8, Bk, Tb},   {1307, true, D8, Tb, Ac},   {1308, true, D8, Tb, Bk},
    {1309, true, D16, Ac, Tb},  {1310, true, D16, Bk, Tb},  {1311, true, D16, Tb, Ac},  {1312, true, D16, Tb, Bk},
};

WideOperand operand(Cls c, const Frame& f) {
    switch (c) {
        case Cls::Fsr0: return {INDF0sym, 0, 0};
        case Cls::Tbl: return {&TBLPTRDEREFsym, 0, 0};
        case Cls::Banked: return {f.sym, f.offset, 1};
        case Cls::Access: break;
    }
    return {f.sym, f.offset, 0};
}

void twoOperands(pcodell_t* p, int rule) {
    const TwoOperands* e = nullptr;
    for (const TwoOperands& t : kTwo)
        if (t.rule == rule) e = &t;
    if (!e) ruleFailed("rule has a 24-bit two-operand entry", kPart, rule);
    // The operand read through a pointer register has its kid's code last,
    // so nothing runs between loading the pointer and the reads.
    wideTwoOperands(p, kBytes, e->sub, e->dstBanked, operand(e->a, kid(0)), operand(e->b, kid(1)), pointer(e->a));
}

// The operand kid has been computed into D; the constant is applied in place.
void constantInPlace(pcodell_t* p, int rule) {
    const bool banked = rule == 1286 || rule == 1288 || rule == 1314;
    const bool leftConstant = rule == 1287 || rule == 1288;
    const uint32_t k = static_cast<uint32_t>(kid(leftConstant ? 0 : 1).icnst);
    Frame& o = own();
    Code c(p);
    c.add(kid(1).ilist).add(kid(0).ilist);
    if (rule == 1313 || rule == 1314)
        c << o18SUBLongA_Iconst(kBytes, nullptr, 0, o.sym, o.offset, banked ? 1 : 0, k, p->line, p->file);
    else
        c << o18copLongA_Iconst(p->data.expr.cop, kBytes, nullptr, 0, 0, o.sym, o.offset, banked ? 1 : 0, k,
                                p->line, p->file);
    o.ilist = c.head();
}

// ---- Increments and decrements ----

enum class Target { Ram, RamBanked, Fsr0, Tbl };
enum class Form { Stmt, Pre, Post };  // no value, the new value, the old value

struct Step {
    int rule;
    bool dec;
    Target target;
    Form form;
};

constexpr Step kSteps[] = {
    {1315, false, Target::Ram, Form::Pre},   {1316, false, Target::RamBanked, Form::Pre},
    {1317, false, Target::Fsr0, Form::Pre},  {1318, false, Target::Fsr0, Form::Stmt},
    {1319, false, Target::Tbl, Form::Pre},   {1320, false, Target::Tbl, Form::Stmt},
    {1321, true, Target::Ram, Form::Pre},    {1322, true, Target::RamBanked, Form::Pre},
    {1323, true, Target::Fsr0, Form::Pre},   {1324, true, Target::Fsr0, Form::Stmt},
    {1325, true, Target::Tbl, Form::Pre},    {1326, true, Target::Tbl, Form::Stmt},
    {1327, false, Target::Ram, Form::Stmt},  {1328, false, Target::Ram, Form::Post},
    {1329, false, Target::RamBanked, Form::Stmt}, {1330, false, Target::RamBanked, Form::Post},
    {1331, false, Target::Fsr0, Form::Post}, {1332, false, Target::Fsr0, Form::Stmt},
    {1333, false, Target::Tbl, Form::Post},  {1334, false, Target::Tbl, Form::Stmt},
    {1335, true, Target::Ram, Form::Stmt},   {1336, true, Target::Ram, Form::Post},
    {1337, true, Target::RamBanked, Form::Stmt}, {1338, true, Target::RamBanked, Form::Post},
    {1339, true, Target::Fsr0, Form::Post},  {1340, true, Target::Fsr0, Form::Stmt},
    {1341, true, Target::Tbl, Form::Post},   {1342, true, Target::Tbl, Form::Stmt},
};

// The value's bytes go to D, except when D is the table pointer that the
// sequence still walks: then they wait in PRODL, PRODH and the free byte at
// FSR1 and reach TBLPTR after the last table access.
class ValueCopy {
public:
    ValueCopy(const Frame& d, bool walksTblptr) : d_(d), staged_(walksTblptr && d.sym == TBLPTRLsym) {}

    // Byte i of the value, read from `from` (+ `off`).
    void copy(Code& c, symbol* from, int i, int32_t off = 0) const {
        if (!staged_)
            c << o18MovFFX(1, from, off, d_.sym, d_.offset + i, c.line(), c.file());
        else
            c << o18MovFFX(1, from, off, stage(i).s, stage(i).off, c.line(), c.file());
    }
    void finish(Code& c) const {
        if (!staged_) return;
        for (int i = kBytes - 1; i >= 0; --i)
            c << o18MovFFX(1, stage(i).s, stage(i).off, TBLPTRLsym, i, c.line(), c.file());
    }

private:
    struct Where {
        symbol* s;
        int32_t off;
    };
    static Where stage(int i) { return i < 2 ? Where{PRODLsym, i} : Where{INDF1sym, 0}; }

    const Frame& d_;
    bool staged_;
};

void stepBytes(pcodell_t* p, int rule) {
    const Step* e = nullptr;
    for (const Step& s : kSteps)
        if (s.rule == rule) e = &s;
    if (!e) ruleFailed("rule has a 24-bit step entry", kPart, rule);
    const uint32_t step = static_cast<uint32_t>(p->data.incr);
    const Frame& m = kid(0);
    Frame& o = own();
    Code c(p, m.ilist);
    const ValueCopy copy(o, e->target == Target::Tbl && e->form != Form::Stmt);
    if (e->target == Target::RamBanked) c << o18Banksel(m.sym, m.offset, p->line, p->file);

    bool pending = false;  // a carry or borrow waits for the next byte
    auto change = [&](symbol* s, int32_t off, uint32_t x) {
        if (x == 1 && !pending)
            c << i18_opWF(e->dec ? DECF : INCF, s, off, 1, 0);
        else
            c << i18_MOVLW(static_cast<int32_t>(x))
              << i18_opWF(e->dec ? (pending ? SUBWFB : SUBWF) : (pending ? ADDWFC : ADDWF), s, off, 1, 0);
        pending = true;
    };

    for (int i = 0; i < kBytes; ++i) {
        const uint32_t x = (step >> (8 * i)) & 0xFF;
        const bool skip = x == 0 && !pending;
        switch (e->target) {
            case Target::Ram:
            case Target::RamBanked:
                if (e->form == Form::Post) copy.copy(c, m.sym, i, m.offset + i);
                if (!skip) change(m.sym, m.offset + i, x);
                break;
            case Target::Fsr0:
                if (e->form == Form::Stmt) {
                    if (skip)
                        c << i18_opWF(MOVF, POSTINC0sym, 0, 1, 0);
                    else
                        change(POSTINC0sym, 0, x);
                } else if (e->form == Form::Pre) {
                    if (!skip) change(INDF0sym, 0, x);
                    copy.copy(c, POSTINC0sym, i);
                } else if (skip) {
                    copy.copy(c, POSTINC0sym, i);
                } else {
                    copy.copy(c, INDF0sym, i);
                    change(POSTINC0sym, 0, x);
                }
                break;
            case Target::Tbl:
                if (skip) {
                    c << i18_TBLRDPOSTINC();
                    if (e->form != Form::Stmt) copy.copy(c, TABLATsym, i);
                } else {
                    c << i18_TBLRD();
                    if (e->form == Form::Post) copy.copy(c, TABLATsym, i);
                    change(TABLATsym, 0, x);
                    if (e->form == Form::Pre) copy.copy(c, TABLATsym, i);
                    c << i18_TBLWTPOSTINC();
                }
                break;
        }
    }
    copy.finish(c);
    if (e->form == Form::Pre && (e->target == Target::Ram || e->target == Target::RamBanked)) {
        o.sym = m.sym;
        o.offset = m.offset;
    }
    o.ilist = c.head();
}

}  // namespace

void registerArith24Actions() {
    bindRules(2, {{1261, 1284}, {1289, 1312}}, twoOperands);
    bindRules(2, {{1285, 1288}, {1313, 1314}}, constantInPlace);
    bindRules(2, {{1315, 1342}}, stepBytes);
}

}  // namespace act
}  // namespace sel
