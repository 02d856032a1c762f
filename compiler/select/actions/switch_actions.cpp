// Code of the switch statement: one equality test and one conditional
// branch per case, in the order of the case list, then a branch to the
// default label (or past the body when there is none).
#include <vector>

#include "action_support.h"
#include "actions.h"
#include "compiler/back/gen18seq.h"
#include "compiler/front/trnlayer.h"

namespace sel {
namespace act {
namespace {

symbol* fallThrough(const switch_info* s) { return s->default_label ? s->default_label : s->exit_label; }

// 8 bits in W: each XORLW turns W from "value ^ previous case" into
// "value ^ this case", so Z tells a match without reloading the value.
void switch8(pcodell_t* p, int rule) {
    const switch_info* s = p->data.switch_data;
    Code c(p, kid(0).ilist);
    uint8_t prev = 0;
    bool first = true;
    for (const case_cell* k = s->cases; k; k = k->next) {
        const uint8_t v = static_cast<uint8_t>(k->value);
        // With Z already telling whether W is 0, a first case 0 needs no XORLW.
        if (!(first && rule == 4070 && v == 0)) c << i18_XORLW(static_cast<uint8_t>(prev ^ v));
        c << objBZSymbol(k->label, p->line, p->file);
        prev = v;
        first = false;
    }
    c << objBranchSymbol(fallThrough(s), p->line, p->file);
    own().ilist = c.head();
}

enum class Where { Access, Banked, Fsr0, Tblptr };

struct Wide {
    int rule;
    int width;
    Where where;
};

constexpr Wide kWide[] = {
    {4071, 2, Where::Access}, {4072, 2, Where::Access}, {4073, 2, Where::Banked}, {4074, 2, Where::Fsr0},
    {4075, 2, Where::Tblptr}, {4076, 3, Where::Access}, {4077, 3, Where::Banked}, {4078, 3, Where::Fsr0},
    {4079, 3, Where::Tblptr}, {4080, 4, Where::Access}, {4081, 4, Where::Access}, {4082, 4, Where::Banked},
    {4083, 4, Where::Fsr0},   {4084, 4, Where::Tblptr},
};

void switchWide(pcodell_t* p, int rule) {
    const Wide* w = nullptr;
    for (const Wide& x : kWide)
        if (x.rule == rule) w = &x;
    if (w == nullptr) ruleFailed("rule in the switch table", "gen18-bitfields", rule);
    const switch_info* s = p->data.switch_data;
    const Frame& k0 = kid(0);

    // The dispatch reads the front end's case list in its own order.
    std::vector<switch_case_view> cases;
    for (const case_cell* k = s->cases; k; k = k->next) cases.push_back({k->value, k->label, nullptr});
    for (size_t i = 0; i + 1 < cases.size(); ++i) cases[i].next = &cases[i + 1];
    const switch_case_view* list = cases.empty() ? nullptr : &cases[0];

    symbol* at = k0.sym;
    int32_t off = k0.offset;
    if (w->where == Where::Fsr0) at = INDF0sym, off = 0;
    if (w->where == Where::Tblptr) at = &TBLPTRDEREFsym, off = 0;
    const int32_t banked = w->where == Where::Banked ? 1 : 0;
    ocode* chain = nullptr;
    switch (w->width) {
        case 2: chain = o18Switch16(at, off, banked, list, s->default_label, s->exit_label, p->line, p->file); break;
        case 3: chain = o18Switch24(at, off, banked, list, s->default_label, s->exit_label, p->line, p->file); break;
        default: chain = o18Switch32(at, off, banked, list, s->default_label, s->exit_label, p->line, p->file); break;
    }
    own().ilist = objAppend(k0.ilist, chain);
}

}  // namespace

void registerSwitchActions() {
    bindRules(2, {{4069, 4070}}, switch8);
    bindRules(2, {{4071, 4084}}, switchWide);
}

}  // namespace act
}  // namespace sel
