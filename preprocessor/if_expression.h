// The value of a #if or #elif expression after macro expansion, by C's
// rules: signed arithmetic in intmax_t, unsigned in uintmax_t with
// wrap-around, the usual arithmetic conversions (also between the two arms of
// ?:), short-circuit && || and ?: (an operand that is not evaluated cannot
// fail), and identifiers that are left standing for 0.
#pragma once

#include <string>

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

// `text`: the expanded expression, tokens separated by blanks (the
// preprocessing engine has already replaced "defined NAME").
IfValue evaluateIfExpression(const std::string& text);

}  // namespace brastel
