// What every rule action uses: the attribute frames of the rule being
// reduced, a code-list builder that stamps the node's source position, the
// general-constant byte helpers, and the binding of a per-rule handler to the
// reducer's action tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "compiler/back/gen18.h"
#include "compiler/back/inst.h"
#include "compiler/back/ocode.h"
#include "compiler/front/pcodell.h"
#include "reduce.h"

namespace sel::act {

using Frame = AttribFrame;

// During an action the rule's own frame lies just below the stack top and
// the leaves' frames from the top upward, left to right.
inline Frame& own() { return s_attrib_stack_tos[-1]; }
inline Frame& kid(int i) { return s_attrib_stack_tos[i]; }

// A code list under construction; every piece carries the node's position.
class Code {
public:
    explicit Code(const pcodell_t* p, ocode* start = nullptr) : line_(p->line), file_(p->file), head_(start) {}
    Code(int32_t line, const char* file) : line_(line), file_(file), head_(nullptr) {}
    Code& add(ocode* more) {
        if (more) head_ = objAppendAfter(head_, &last_, more);
        return *this;
    }
    Code& operator<<(inst* ins) { return add(objInst(ins, line_, file_)); }
    Code& operator<<(ocode* more) { return add(more); }
    ocode* head() const { return head_; }
    int32_t line() const { return line_; }
    const char* file() const { return file_; }

private:
    int32_t line_;
    const char* file_;
    ocode* head_;
    ocode* last_ = nullptr;  // end of head_'s list, so appends stay cheap
};

// A rule's broken condition: an internal compiler error naming the grammar
// part that holds the rule; it does not return.
[[noreturn]] void ruleFailed(const char* condition, const char* grammarPart, int rule);
inline void ruleCheck(bool ok, const char* condition, const char* grammarPart, int rule) {
    if (!ok) ruleFailed(condition, grammarPart, rule);
}

// Byte `index` of a general constant (0 = low byte) as the number it stands
// for; a float counts as its single-precision bit pattern. Not for addresses.
uint8_t constByte(const Frame& c, int index);
// MOVLW of byte 0 or 1 of an integer constant, or of LOW / HIGH of an
// address constant; any other kind is an internal error.
ocode* loadConstW(const Frame& c, int index, const Code& at);
// Stores byte `index` of a general constant into sym+off: CLRF for 0, SETF
// for 0xFF, otherwise MOVLW then MOVWF (no MOVWF when the destination is W
// itself); an address stores LOW, HIGH or UPPER by index.
ocode* storeConstByte(symbol* sym, int32_t off, const Frame& c, int index, const Code& at);

// An action that learns which rule it runs for: families share one handler
// over a parameter table keyed by rule number.
using RuleHandler = void (*)(pcodell_t* p, int rule);

struct RuleRange {
    int lo, hi;
};
// Binds the handler as the pass's action of every rule in the ranges. Rule
// numbers are the extended grammar's: in the non-extended build the handler
// is kept under that number and reaches the rules paired with it once
// bindPairedRules runs, still called with the extended number.
void bindRules(int pass, std::initializer_list<RuleRange> ranges, RuleHandler fn);
void bindRule(int pass, int rule, RuleHandler fn);

// Non-extended build: binds the handler as the pass's action of rules of
// its own grammar, by their own numbers (rules whose code is not the
// extended grammar's); the handler is called with that number. Any other
// use is an internal error.
void bindOwnRules(int pass, std::initializer_list<RuleRange> ranges, RuleHandler fn);
void bindOwnRule(int pass, int rule, RuleHandler fn);

// The row of `rule` in a family's table keyed by rule number; an internal
// error when the table has none.
template <typename Row, std::size_t N>
const Row& tableRow(const Row (&table)[N], int rule, const char* grammarPart) {
    for (const Row& r : table)
        if (r.rule == rule) return r;
    ruleFailed("rule has a row in its family's table", grammarPart, rule);
}

// Binds `fn` as the code of every own rule of a family's table.
template <typename Row, std::size_t N>
void bindOwnTable(const Row (&table)[N], RuleHandler fn) {
    for (const Row& r : table) bindOwnRule(2, r.rule, fn);
}

// Non-extended build: gives every rule that runs an extended rule's actions
// the handlers bound to that rule; returns how many rules got a pass-2
// action. The extended build binds directly and returns 0.
int bindPairedRules();
// Non-extended build: the handler bound under an extended rule number, null
// when none (always null in the extended build).
RuleHandler extendedHandler(int pass, int rule);

// The text of a rule by the number its handler was called with (the
// extended grammar's texts are those of the paired rules).
const char* ruleText(int rule);

}  // namespace sel::act
