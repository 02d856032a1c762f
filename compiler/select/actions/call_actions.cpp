// Code of argument lists, calls and returns: the calling convention of the
// generated functions. Arguments go on the software stack through POSTINC1,
// the last argument first and each one low byte first; the caller removes
// them after the call. Results come back in W, PRODH:PRODL, the return area
// or, for aggregates, in stack bytes the caller reserves below the arguments.
#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18tmp.h"

namespace sel {
namespace act {
namespace {

constexpr const char* kPart = "gen18-call.grm";

// ---- Argument pushes ----

enum class Arg {
    None,       // nothing to push: the math-library classes and I_ARGNOP
    Zero,       // CLRF POSTINC1
    Ones,       // SETF POSTINC1
    Const,      // a general constant, byte by byte
    Ram,        // MOVFF K1+i,POSTINC1
    Stack,      // MOVSF [k+i],POSTINC1
    W,          // MOVWF POSTINC1
    WZeroExt,   // W, then a zero high byte
    StackZeroExt,  // a stack byte, then a zero high byte
    Fsr0,       // through FSR0, which ends at the last byte
    Tblptr,     // through TBLPTR, which ends at the last byte
    StackAddr,  // the address FSR2+k of a stack slot
    AggFsr0,    // an aggregate through FSR0, which ends past it
    AggRam,     // an aggregate in RAM, K1.size bytes
    AggTblptr,  // an aggregate in program memory: a counted loop
};

struct ArgRule {
    int rule;
    int width;  // bytes; 0 for the aggregates (their size comes with the frame or node)
    Arg arg;
};

constexpr ArgRule kArgs[] = {
    {3823, 0, Arg::None},     {3824, 1, Arg::None},      {3825, 1, Arg::Zero},
    {3826, 1, Arg::Ones},     {3827, 1, Arg::Const},     {3828, 1, Arg::Stack},
    {3829, 1, Arg::W},        {3830, 1, Arg::Fsr0},      {3831, 1, Arg::Ram},
    {3832, 1, Arg::Tblptr},   {3833, 2, Arg::None},      {3834, 2, Arg::Ram},
    {3835, 2, Arg::Fsr0},     {3836, 2, Arg::Stack},     {3837, 2, Arg::StackAddr},
    {3838, 2, Arg::Const},    {3839, 2, Arg::StackZeroExt}, {3840, 2, Arg::WZeroExt},
    {3841, 2, Arg::Tblptr},   {3842, 3, Arg::None},      {3843, 3, Arg::Ram},
    {3844, 3, Arg::Fsr0},     {3845, 3, Arg::Const},     {3846, 3, Arg::Tblptr},
    {3847, 3, Arg::Stack},    {3848, 4, Arg::None},      {3849, 4, Arg::Ram},
    {3850, 4, Arg::Fsr0},     {3851, 4, Arg::Const},     {3852, 4, Arg::Tblptr},
    {3853, 0, Arg::AggFsr0},  {3854, 0, Arg::AggRam},    {3855, 0, Arg::AggRam},
    {3856, 0, Arg::AggTblptr},
};
constexpr int kFirstArg = 3823;
static_assert(sizeof kArgs / sizeof kArgs[0] == 3856 - kFirstArg + 1);

void emptyList(pcodell_t*, int) { own() = Frame{}; }

void argument(pcodell_t* p, int rule) {
    const ArgRule& a = kArgs[rule - kFirstArg];
    ruleCheck(a.rule == rule, "argument table in rule order", kPart, rule);
    const Frame& k0 = kid(0);
    // The byte-constant rules have a terminal for their value: no K1 frame.
    const bool hasValueKid = a.arg != Arg::Zero && a.arg != Arg::Ones;
    const Frame& k1 = kid(1);
    const int32_t line = p->line;
    const char* file = p->file;

    Code c(p, k0.ilist);
    if (hasValueKid) c.add(k1.ilist);
    auto push = [&](symbol* s, int32_t off) { c << o18MovFFX(1, s, off, POSTINC1sym, 0, line, file); };
    switch (a.arg) {
        case Arg::None: break;
        case Arg::Zero: c << i18_CLRF(POSTINC1sym, 0, 0); break;
        case Arg::Ones: c << i18_SETF(POSTINC1sym, 0, 0); break;
        case Arg::Const:
            for (int i = 0; i < a.width; ++i) c << storeConstByte(POSTINC1sym, 0, k1, i, c);
            break;
        case Arg::Ram:
            for (int i = 0; i < a.width; ++i) push(k1.sym, k1.offset + i);
            break;
        case Arg::Stack:
            for (int i = 0; i < a.width; ++i) c << o18MovSF(k1.offset + i, POSTINC1sym, 0, line, file);
            break;
        case Arg::W: c << i18_MOVWF(POSTINC1sym, 0, 0); break;
        case Arg::WZeroExt: c << i18_MOVWF(POSTINC1sym, 0, 0) << i18_CLRF(POSTINC1sym, 0, 0); break;
        case Arg::StackZeroExt:
            c << o18MovSF(k1.offset, POSTINC1sym, 0, line, file) << i18_CLRF(POSTINC1sym, 0, 0);
            break;
        case Arg::Fsr0:
            for (int i = 0; i + 1 < a.width; ++i) push(POSTINC0sym, 0);
            push(INDF0sym, 0);
            break;
        case Arg::Tblptr:
            for (int i = 0; i < a.width; ++i) {
                c << (i + 1 < a.width ? i18_TBLRDPOSTINC() : i18_TBLRD());
                push(TABLATsym, 0);
            }
            break;
        case Arg::StackAddr:
            if (k1.offset == 0) {
                push(FSR2Lsym, 0);
                push(FSR2Hsym, 0);
            } else {
                c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k1.offset & 0xFF) << i18_MOVWF(POSTINC1sym, 0, 0)
                  << i18_MOVLW((k1.offset >> 8) & 0xFF) << i18_opWF(ADDWFC, FSR2Hsym, 0, 0, 0)
                  << i18_MOVWF(POSTINC1sym, 0, 0);
            }
            break;
        case Arg::AggFsr0:
            for (int32_t i = 0; i < p->data.value_size; ++i) push(POSTINC0sym, 0);
            break;
        case Arg::AggRam:
            for (int32_t i = 0; i < k1.size; ++i) push(k1.sym, k1.offset + i);
            break;
        case Arg::AggTblptr:
            // The count is the size's low byte, 0 standing for 256.
            c << i18_MOVLW(k1.size & 0xFF) << i18_TBLRDPOSTINC();
            push(TABLATsym, 0);
            c << i18_opWF(DECF, WREGsym, 0, 0, 0) << objBNZLiteral(-4, line, file);
            break;
    }
    own().ilist = c.head();
}

// ---- Calls ----

enum class Callee { Rom, Ram8x16, Ram8x24, Ram16x16, Ram16x24 };
// What becomes of the result: nothing, a value left where the callee put
// it, or an aggregate copied out into the consumer's destination.
enum class Result { Stmt, InPlace, AggValue, AggStmt };

struct CallRule {
    int rule;
    Callee callee;
    Result result;
};

constexpr CallRule kCalls[] = {
    {3857, Callee::Rom, Result::Stmt},         {3858, Callee::Ram8x16, Result::Stmt},
    {3859, Callee::Ram8x24, Result::Stmt},     {3860, Callee::Ram16x16, Result::Stmt},
    {3861, Callee::Ram16x24, Result::Stmt},    {3863, Callee::Rom, Result::InPlace},
    {3864, Callee::Ram8x16, Result::InPlace},  {3865, Callee::Ram8x24, Result::InPlace},
    {3866, Callee::Ram16x16, Result::InPlace}, {3867, Callee::Ram16x24, Result::InPlace},
    {3869, Callee::Rom, Result::InPlace},      {3870, Callee::Ram8x16, Result::InPlace},
    {3871, Callee::Ram8x24, Result::InPlace},  {3872, Callee::Ram16x16, Result::InPlace},
    {3873, Callee::Ram16x24, Result::InPlace}, {3874, Callee::Rom, Result::InPlace},
    {3875, Callee::Ram8x16, Result::InPlace},  {3876, Callee::Ram8x24, Result::InPlace},
    {3877, Callee::Ram16x16, Result::InPlace}, {3878, Callee::Ram16x24, Result::InPlace},
    {3879, Callee::Rom, Result::InPlace},      {3880, Callee::Ram8x16, Result::InPlace},
    {3881, Callee::Ram8x24, Result::InPlace},  {3882, Callee::Ram16x16, Result::InPlace},
    {3883, Callee::Ram16x24, Result::InPlace}, {3884, Callee::Rom, Result::AggValue},
    {3885, Callee::Rom, Result::AggStmt},      {3886, Callee::Ram8x16, Result::AggValue},
    {3887, Callee::Ram8x16, Result::AggStmt},  {3888, Callee::Ram16x16, Result::AggValue},
    {3889, Callee::Ram16x16, Result::AggStmt}, {3890, Callee::Ram8x24, Result::AggValue},
    {3891, Callee::Ram8x24, Result::AggStmt},  {3892, Callee::Ram16x24, Result::AggValue},
    {3893, Callee::Ram16x24, Result::AggStmt},
};

const CallRule& callRule(int rule) {
    for (const CallRule& c : kCalls)
        if (c.rule == rule) return c;
    ruleFailed("call rule in the call table", kPart, rule);
}

void call(pcodell_t* p, int rule) {
    const CallRule& r = callRule(rule);
    const Frame& k0 = kid(0);
    const Frame& k1 = kid(1);
    Frame& o = own();
    const int32_t line = p->line;
    const char* file = p->file;

    int32_t removed = p->data.arg_bytes;
    int32_t reserve = 0;
    if (r.result == Result::AggValue || r.result == Result::AggStmt) {
        // The callee writes the aggregate into the m bytes from where FSR1
        // stood before the reservation; the arguments are their top bytes.
        const int32_t size = r.result == Result::AggValue ? o.size : p->data.value_size;
        if (size > removed) {
            reserve = size - removed;
            removed = size;
        }
    }

    Code c(p, k0.ilist);
    c.add(o.ilist);  // the push marker of the first pass, or nothing
    c << o18StackAlloc(reserve, line, file);
    c.add(k1.ilist);
    // A returned aggregate lies above FSR1 once the stack bytes are
    // removed, where an interrupt's pushes would overwrite it: it is copied
    // out first.
    const bool copyFirst = r.result == Result::AggValue;
    const int32_t popped = copyFirst ? 0 : removed;
    if (r.callee == Callee::Rom) {
        c << o18_call_direct(k0.sym, k0.offset, popped, line, file);
    } else {
        const bool banked = r.callee == Callee::Ram16x16 || r.callee == Callee::Ram16x24;
        const bool wide = r.callee == Callee::Ram8x24 || r.callee == Callee::Ram16x24;
        c << o18_call_indirect(k0.sym, k0.offset, banked, popped, wide, line, file);
    }
    if (copyFirst) {
        for (int32_t i = 0; i < o.size; ++i) c << o18MovFFX(1, POSTINC0sym, 0, o.sym, o.offset + i, line, file);
        c << s_call_pop_argframe(removed, line, file);
    }
    if (!tmp_non_default()) c << objPopTemps(line, file);
    o.ilist = c.head();
}

void frameCopy(pcodell_t*, int) { own() = kid(0); }

// A 16-bit result out of PRODH:PRODL into the consumer's destination; MOVFF
// reaches every bank, so access and banked destinations are alike.
void productOut(pcodell_t* p, int) {
    Frame& o = own();
    Code c(p, kid(0).ilist);
    c << o18MovFFX(1, PRODLsym, 0, o.sym, o.offset, p->line, p->file)
      << o18MovFFX(1, PRODHsym, 0, o.sym, o.offset + 1, p->line, p->file);
    o.ilist = c.head();
}

// ---- Returns ----

// One byte of a literal into a register: CLRF, SETF or MOVLW then MOVWF.
void storeByte(Code& c, symbol* s, int32_t off, uint8_t b) {
    if (b == 0)
        c << i18_CLRF(s, off, 0);
    else if (b == 0xFF)
        c << i18_SETF(s, off, 0);
    else
        c << i18_MOVLW(b) << i18_MOVWF(s, off, 0);
}

void jumpToReturn(Code& c, const pcodell_t* p) { c << objBranchSymbol(p->data.jmp.label, p->line, p->file); }

void returnValue(pcodell_t* p, int rule) {
    Code c(p, kid(0).ilist);
    if (rule == 3896) c << i18_opWF(MOVF, PRODLsym, 0, 0, 0);
    if (rule == 3898) c << i18_MOVLW(kid(0).icnst & 0xFF);
    jumpToReturn(c, p);
    own().ilist = c.head();
}

void returnConstant(pcodell_t* p, int rule) {
    const uint32_t value = static_cast<uint32_t>(LEFT_CHILD(p)->data.expr.cnst.value.value.int32);
    Code c(p);
    if (rule == 3900) {
        for (int i = 0; i < 2; ++i) storeByte(c, PRODLsym, i, static_cast<uint8_t>(value >> (8 * i)));
    } else {
        const int bytes = rule == 3902 ? 3 : 4;
        c << o18Banksel(RETVALsym, 0, p->line, p->file);
        for (int i = 0; i < bytes; ++i) storeByte(c, RETVALsym, i, static_cast<uint8_t>(value >> (8 * i)));
    }
    jumpToReturn(c, p);
    own().ilist = c.head();
}

void stepFsr0(Code& c, int32_t amount) {
    for (; amount > 0; amount -= 63) c << i18_ADDFSR(0, amount < 63 ? amount : 63);
}

// The aggregate goes where the caller finds it at FSR0: it ends at the top
// of the parameter block when it is larger than the block, and starts at
// the block's bottom when it fits.
void returnAggregate(pcodell_t* p, int rule) {
    const Frame& k0 = kid(0);
    const int32_t s = p->data.jmp.size;
    const int32_t params = p->data.jmp.param_bytes;
    ruleCheck(k0.size == s, "L_SIZE == p->data.jmp.size", kPart, rule);
    const int32_t line = p->line;
    const char* file = p->file;

    Code c(p, k0.ilist);
    c << o18MovFFX(1, FSR2Lsym, 0, FSR0Lsym, 0, line, file) << o18MovFFX(1, FSR2Hsym, 0, FSR0Hsym, 0, line, file);
    const int32_t last = s <= params ? s - 1 : params - 1;
    if (last > 0)
        stepFsr0(c, last);
    else if (last < 0)
        c << i18_SUBFSR(0, 1);
    for (int32_t i = s - 1; i >= 1; --i) c << o18MovFFX(1, k0.sym, k0.offset + i, POSTDEC0sym, 0, line, file);
    c << o18MovFFX(1, k0.sym, k0.offset, INDF0sym, 0, line, file);
    jumpToReturn(c, p);
    own().ilist = c.head();
}

}  // namespace

void registerCallActions() {
    bindRule(2, 3822, emptyList);
    bindRules(2, {{3823, 3856}}, argument);
    bindRules(2, {{3857, 3861}, {3863, 3867}, {3869, 3893}}, call);
    bindRules(2, {{3862, 3862}, {3868, 3868}}, frameCopy);
    bindRules(2, {{3894, 3895}}, productOut);
    bindRules(2, {{3896, 3899}, {3901, 3901}, {3903, 3903}}, returnValue);
    bindRules(2, {{3900, 3900}, {3902, 3902}, {3904, 3904}}, returnConstant);
    bindRules(2, {{3905, 3906}}, returnAggregate);
}

}  // namespace act
}  // namespace sel
