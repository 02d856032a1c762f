// The value of a #if or #elif expression after macro expansion, by C's
// rules: signed arithmetic in intmax_t, unsigned in uintmax_t with
// wrap-around, the usual arithmetic conversions (also between the two arms of
// ?:), short-circuit && || and ?: (an operand that is not evaluated cannot
// fail), and identifiers that are left standing for 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brastel {

// The deepest an expression nests: parentheses, unary operators and ?:
// arms, each one level.
constexpr int kMaxIfDepth = 256;

struct IfValue {
    bool ok = false;     // false: the expression is malformed or cannot be evaluated
    bool value = false;  // the branch choice when ok
    bool tooDeep = false;  // not ok because it nests deeper than kMaxIfDepth
    std::string problem; // what is wrong when not ok
};

// One escape sequence of a character constant or string literal: the
// character it stands for, read from `text` at `i` (just past the
// backslash), with `i` moved past it. A character that starts no escape C
// knows stands for itself (`known` false); a \x without a hex digit is
// `malformed`; `over` tells a value past 32 bits, of which the low ones are
// kept.
struct Escape {
    uint32_t value = 0;
    bool known = true;
    bool malformed = false;
    bool over = false;
};
Escape readEscape(std::string_view text, size_t& i);

// `text`: the expanded expression, tokens separated by blanks (the
// preprocessing engine has already replaced "defined NAME").
IfValue evaluateIfExpression(const std::string& text);

}  // namespace brastel
