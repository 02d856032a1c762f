/*
 * Builds the instructions that load or store one byte of a constant, and routes the reducer's
 * actions to rule handlers. Handlers sit in tables indexed by pass and rule, and one dispatch
 * function per pass looks them up when the reducer calls it. In the extended build bindRule
 * registers a handler at once. In the other build it only parks the handler under its extended
 * number, and bindPairedRules must run afterwards to attach it to the paired rules.
 */
#include "action_support.h"

#include <array>
#include <utility>

#include "compiler/front/diagnostics.h"
#include "compiler/front/textutil.h"

namespace sel::act {

// The grammar part and rule number go where other callers of _assert pass the source file and
// line.
void ruleFailed(const char* condition, const char* grammarPart, int rule) {
    ::_assert(condition, grammarPart, static_cast<unsigned>(rule));
}

// Shifts the wanted byte down and truncates: 0x1234 with index 1 gives 0x12. The index must be 0
// to 3 to stay inside the word.
uint8_t constByte(const Frame& c, int index) {
    uint32_t v = static_cast<uint32_t>(c.gcnst.value);
    if (c.gcnst.type == FLOAT_CONST) v = get_float_representation(v);
    return static_cast<uint8_t>(v >> (8 * index));
}

// Takes only the source position from at and appends nothing to it; the caller must add the
// returned code to its list.
ocode* loadConstW(const Frame& c, int index, const Code& at) {
    inst* ins = nullptr;
    if (c.gcnst.type == INT_CONST)
        ins = i18_MOVLW(constByte(c, index));
    else if (c.gcnst.type == RELOC_CONST && index == 0)
        ins = i18_LADDRL(c.gcnst.sym, c.gcnst.offset);
    else if (c.gcnst.type == RELOC_CONST && index == 1)
        ins = i18_LADDRH(c.gcnst.sym, c.gcnst.offset);
    else
        ruleFailed("constant kind loadable into W", "gen18-main.grm", 0);
    return objInst(ins, at.line(), at.file());
}

ocode* storeConstByte(symbol* sym, int32_t off, const Frame& c, int index, const Code& at) {
    // A fresh list with the same position, so the code already collected in at is not part of the
    // result.
    Code out(at.line(), at.file());
    if (c.gcnst.type == RELOC_CONST) {
        if (index == 0)
            out << i18_LADDRL(c.gcnst.sym, c.gcnst.offset);
        else if (index == 1)
            out << i18_LADDRH(c.gcnst.sym, c.gcnst.offset);
        else if (index == 2)
            out << i18_LADDRU(c.gcnst.sym, c.gcnst.offset);
        else
            ruleFailed("an address has three bytes", "gen18-main.grm", 0);
    } else if (c.gcnst.type == INT_CONST || c.gcnst.type == FLOAT_CONST) {
        // A float constant's value word already holds its bit pattern.
        uint8_t b = constByte(c, index);
        // One instruction replaces two, and W keeps its contents unless it is the destination.
        // Storing 0x00FF takes SETF for byte 0 and CLRF for byte 1.
        if (b == 0) return (out << i18_CLRF(sym, off, 0)).head();
        if (b == 0xFF) return (out << i18_SETF(sym, off, 0)).head();
        out << i18_MOVLW(b);
    } else {
        ruleFailed("known constant kind", "gen18-main.grm", 0);
    }
    // The byte is already in W at this point, so a W destination needs no move.
    if (sym != WREGsym) out << i18_MOVWF(sym, off, 0);
    return out.head();
}

namespace {

// Indexed by pass, then by this build's own rule number; rules count from 1, so slot 0 stays
// empty.
std::array<std::array<RuleHandler, RULE_COUNT + 1>, 3> s_handlers{};

// The number a handler learns: its own in the extended build, the paired
// extended rule's in the other.
inline int handlerRule(int rule) {
    // A zero entry in _paired marks a rule with code of its own, which keeps its own number.
    if constexpr (PAIRED_RULE_COUNT > 0) return _paired[rule] ? _paired[rule] : rule;
    return rule;
}

// The entry the reducer calls: the rule's handler by pass and number.
template <int Pass>
void dispatch(pcodell_t* p, int rule) {
    // The slot is found by the own number but the handler is told the paired one: if rule 5 is
    // paired with 9, slot 5 runs with 9. No null test is needed, as bindOwn fills the slot before
    // registering.
    s_handlers[Pass][rule](p, handlerRule(rule));
}

// The action receives only the node and rule, so the pass is fixed by choosing a dispatch
// instance. Callers must have checked both numbers, and binding a slot again replaces its handler.
void bindOwn(int pass, int rule, RuleHandler fn) {
    s_handlers[pass][rule] = fn;
    registerAction<pcodell_t>(pass, rule, pass == 0 ? dispatch<0> : pass == 1 ? dispatch<1> : dispatch<2>);
}

// Non-extended build: the extended families' handlers by extended number.
constexpr int kExtendedRules = PAIRED_RULE_COUNT > 0 ? PAIRED_RULE_COUNT : 1;
// Exists in both builds because the functions below name it even in branches the extended build
// discards.
[[maybe_unused]] std::array<std::array<RuleHandler, kExtendedRules + 1>, 3> s_extended{};

}  // namespace

void bindRule(int pass, int rule, RuleHandler fn) {
    if constexpr (PAIRED_RULE_COUNT > 0) {
        reduceCheck(pass >= 0 && pass <= 2 && rule >= 1 && rule <= PAIRED_RULE_COUNT,
                    "rule number within the extended grammar");
        s_extended[pass][rule] = fn;
    } else {
        reduceCheck(pass >= 0 && pass <= 2 && rule >= 1 && rule <= RULE_COUNT, "rule number within the grammar");
        bindOwn(pass, rule, fn);
    }
}

// Both ends of a range are included, and a range with lo above hi binds nothing.
void bindRules(int pass, std::initializer_list<RuleRange> ranges, RuleHandler fn) {
    for (const RuleRange& r : ranges)
        for (int n = r.lo; n <= r.hi; ++n) bindRule(pass, n, fn);
}

void bindOwnRule(int pass, int rule, RuleHandler fn) {
    reduceCheck(PAIRED_RULE_COUNT > 0, "own rules only in the non-extended build");
    // Must come before the next check, which uses rule as an index into _paired.
    reduceCheck(pass >= 0 && pass <= 2 && rule >= 1 && rule <= RULE_COUNT, "rule number within the grammar");
    // A paired rule gets its handlers from bindPairedRules, which would overwrite one bound here.
    if constexpr (PAIRED_RULE_COUNT > 0) reduceCheck(_paired[rule] == 0, "a rule with code of its own");
    bindOwn(pass, rule, fn);
}

void bindOwnRules(int pass, std::initializer_list<RuleRange> ranges, RuleHandler fn) {
    for (const RuleRange& r : ranges)
        for (int n = r.lo; n <= r.hi; ++n) bindOwnRule(pass, n, fn);
}

// Run it after the bindRule calls, since it copies what s_extended holds at that moment. Several
// rules may share one extended number, and each gets its own slot.
int bindPairedRules() {
    int bound = 0;
    if constexpr (PAIRED_RULE_COUNT > 0) {
        for (int rule = 1; rule <= RULE_COUNT; ++rule) {
            int ext = _paired[rule];
            if (ext == 0) continue;
            for (int pass = 0; pass < 3; ++pass)
                if (RuleHandler fn = s_extended[pass][ext]) {
                    bindOwn(pass, rule, fn);
                    // Counts pass 2 only, so a rule with handlers in all three passes adds one.
                    bound += pass == 2;
                }
        }
    }
    return bound;
}

// Numbers out of range give null rather than an error, so callers can probe freely.
RuleHandler extendedHandler(int pass, int rule) {
    if constexpr (PAIRED_RULE_COUNT > 0)
        if (pass >= 0 && pass <= 2 && rule >= 1 && rule <= PAIRED_RULE_COUNT) return s_extended[pass][rule];
    return nullptr;
}

// Yields an empty string, never null, for a number out of range or a rule without text.
const char* ruleText(int rule) {
    if constexpr (PAIRED_RULE_COUNT > 0)
        return rule >= 1 && rule <= PAIRED_RULE_COUNT && _extended_string[rule] ? _extended_string[rule] : "";
    return rule >= 1 && rule <= RULE_COUNT && _string[rule] ? _string[rule] : "";
}

}  // namespace sel::act
