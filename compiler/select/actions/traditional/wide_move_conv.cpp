// Conversions of the non-extended build: a narrowing of a value in a stack
// slot or in access-RAM special locations is the same place read with
// fewer bytes (the low bytes come first), so it emits nothing; a conversion
// between an integer and a float calls the math library on its fixed
// operand area, where the kid has left the operand.
#include "actions/action_support.h"
#include "wide_move.h"

namespace sel::act {
namespace {

void narrowInPlace(pcodell_t*, int) { own() = kid(0); }

struct FloatConversion {
    int rule;
    symbol** routine;
};

const FloatConversion kFloatConversions[] = {
    {570, &FLO0832Usym}, {571, &FLO0832Ssym}, {572, &FLO1632Usym}, {573, &FLO1632Ssym},
    {574, &FLO2432Usym}, {575, &FLO2432Ssym}, {576, &FLO3232Usym}, {577, &FLO3232Ssym},
    // Float to integer has one routine per width, whatever the signedness.
    {578, &INT3208sym},  {579, &INT3216sym},  {580, &INT3224sym},  {581, &INT3232sym},
};

void callConversion(pcodell_t* p, int rule) {
    symbol* routine = nullptr;
    for (const FloatConversion& f : kFloatConversions)
        if (f.rule == rule) routine = *f.routine;
    ruleCheck(routine != nullptr, "a float conversion of the table", "trad-conversions.grm", rule);
    Code c(p);
    c.add(kid(0).ilist).add(o18CallTORMATH(routine, c.line(), c.file()));
    own().ilist = c.head();
}

}  // namespace

void registerTradConversionActions() {
    bindOwnRules(2, {{491, 492}, {497, 497}, {500, 500}, {508, 508}, {513, 513}, {516, 516}, {524, 524},
                     {529, 529}, {532, 532}},
                 narrowInPlace);
    bindOwnRules(2, {{570, 581}}, callConversion);
}

}  // namespace sel::act
