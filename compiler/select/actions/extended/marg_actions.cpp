// Code of the loads into library arguments: a value of any class pushed onto
// the software stack through POSTINC1, low byte first, where a call's
// argument list or a math-library routine takes it.
#include "actions/action_support.h"
#include "actions.h"
#include "compiler/front/driver.h"

namespace sel {
namespace act {
namespace {

enum class Src {
    Ram,        // MOVFF v+i
    Stack,      // MOVSF [k+i], the slot offset taken modulo 256
    Fsr0,       // one byte at FSR0, which stays put
    Fsr0Step,   // bytes through POSTINC0, which ends past the value
    Tblptr,     // one byte at TBLPTR, which stays put
    TblptrStep, // bytes through TBLRD*+, which ends past the value
    Const,      // a general constant, byte by byte
    W,          // MOVWF POSTINC1
    WZeroExt,   // W and a zero high byte
    StackAddr,  // the address FSR2+k of a stack slot
    ZeroExt,    // the narrower value is pushed already: zero bytes above it
};

struct Load {
    int rule;
    int width;  // bytes pushed by the rule itself (ZeroExt: zeros only)
    Src src;
    const char* part;
};

constexpr const char* k8 = "gen18-mlib8.grm";
constexpr const char* k16 = "gen18-mlib16.grm";
constexpr const char* k24 = "gen18-mlib24.grm";
constexpr const char* k32 = "gen18-mlib32.grm";

constexpr Load kLoads[] = {
    {4111, 1, Src::Ram, k8},         {4112, 1, Src::Ram, k8},        {4113, 1, Src::Ram, k8},
    {4114, 1, Src::Stack, k8},       {4115, 1, Src::Fsr0, k8},       {4116, 1, Src::Tblptr, k8},
    {4117, 1, Src::Const, k8},       {4118, 1, Src::W, k8},          {4161, 2, Src::Ram, k16},
    {4162, 2, Src::Ram, k16},        {4163, 2, Src::Stack, k16},     {4164, 2, Src::Fsr0Step, k16},
    {4165, 2, Src::TblptrStep, k16}, {4166, 2, Src::Const, k16},     {4167, 2, Src::WZeroExt, k16},
    {4168, 2, Src::StackAddr, k16},  {4209, 3, Src::Ram, k24},       {4210, 3, Src::Stack, k24},
    {4211, 3, Src::Fsr0Step, k24},   {4212, 3, Src::TblptrStep, k24}, {4213, 3, Src::Const, k24},
    {4214, 2, Src::ZeroExt, k24},    {4215, 1, Src::ZeroExt, k24},   {4255, 4, Src::Ram, k32},
    {4256, 4, Src::Stack, k32},      {4257, 4, Src::Fsr0Step, k32},  {4258, 4, Src::TblptrStep, k32},
    {4259, 4, Src::Const, k32},      {4260, 3, Src::ZeroExt, k32},   {4261, 2, Src::ZeroExt, k32},
    {4262, 1, Src::ZeroExt, k32},
};

const Load& loadRule(int rule) {
    for (const Load& l : kLoads)
        if (l.rule == rule) return l;
    ruleFailed("library-argument load in the load table", k8, rule);
}

// A constant's bytes. Up to 24 bits only integers and addresses occur; the
// 32-bit push also carries floats (as their bit pattern), and an address
// there gets a zero fourth byte.
void pushConstant(Code& c, const Frame& k, const Load& l) {
    const int32_t type = k.gcnst.type;
    const bool known = type == INT_CONST || type == RELOC_CONST || (l.width == 4 && type == FLOAT_CONST);
    ruleCheck(known, l.width == 4 ? "L_GCNST.type == RELOC_CONST" : "L_GCNST.type != FLOAT_CONST", l.part, l.rule);
    const int stored = type == RELOC_CONST && l.width == 4 ? 3 : l.width;
    for (int i = 0; i < stored; ++i) c << storeConstByte(POSTINC1sym, 0, k, i, c);
    if (stored < l.width) c << i18_CLRF(POSTINC1sym, 0, 0);
}

void loadArgument(pcodell_t* p, int rule) {
    const Load& l = loadRule(rule);
    const Frame& k = kid(0);
    const int32_t line = p->line;
    const char* file = p->file;
    Code c(p, k.ilist);
    auto push = [&](symbol* s, int32_t off) { c << o18MovFFX(1, s, off, POSTINC1sym, 0, line, file); };
    switch (l.src) {
        case Src::Ram:
            for (int i = 0; i < l.width; ++i) push(k.sym, k.offset + i);
            break;
        case Src::Stack:
            for (int i = 0; i < l.width; ++i) c << o18MovSF((k.offset + i) & 0xFF, POSTINC1sym, 0, line, file);
            break;
        case Src::Fsr0: push(INDF0sym, 0); break;
        case Src::Fsr0Step:
            for (int i = 0; i < l.width; ++i) push(POSTINC0sym, 0);
            break;
        case Src::Tblptr:
            c << i18_TBLRD();
            push(TABLATsym, 0);
            break;
        case Src::TblptrStep:
            for (int i = 0; i < l.width; ++i) {
                c << i18_TBLRDPOSTINC();
                push(TABLATsym, 0);
            }
            break;
        case Src::Const: pushConstant(c, k, l); break;
        case Src::W: c << i18_MOVWF(POSTINC1sym, 0, 0); break;
        case Src::WZeroExt: c << i18_MOVWF(POSTINC1sym, 0, 0) << i18_CLRF(POSTINC1sym, 0, 0); break;
        case Src::StackAddr:
            if (k.offset == 0) {
                push(FSR2Lsym, 0);
                push(FSR2Lsym, 1);
            } else {
                c << i18_opWF(MOVF, FSR2Lsym, 0, 0, 0) << i18_ADDLW(k.offset & 0xFF) << i18_MOVWF(POSTINC1sym, 0, 0);
                // A stack within one bank never carries into the high byte.
                if (stack_multi_bank_flag)
                    c << i18_MOVLW(0) << i18_opWF(ADDWFC, FSR2Lsym, 1, 0, 0) << i18_MOVWF(POSTINC1sym, 0, 0);
                else
                    push(FSR2Lsym, 1);
            }
            break;
        case Src::ZeroExt:
            for (int i = 0; i < l.width; ++i) c << i18_CLRF(POSTINC1sym, 0, 0);
            break;
    }
    own().ilist = c.head();
}

}  // namespace

void registerLibraryArgumentLoads() {
    bindRules(2, {{4111, 4118}, {4161, 4168}, {4209, 4215}, {4255, 4262}}, loadArgument);
}

}  // namespace act
}  // namespace sel
