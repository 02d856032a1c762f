// What the compare tests of both builds read off a compare rule: its
// pattern from the grammar's own text (so that a row wired to the wrong
// operands shows), the compared width's mask and signed values, and code
// text with the builders' fresh labels shown as T.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "actions/compare_code.h"
#include "grammar_tables.h"

struct CompareShape {
    std::string result, op;         // "bncarry", "LT24S"
    int width = 0;                  // bytes compared
    std::vector<std::string> args;  // "v16stk_i", "I_C8TO16S(wreg)", "I_CNST16"
    bool isSigned() const { return op.back() == 'S'; }
};

inline CompareShape compareShapeOf(int rule) {
    const std::string t = sel::_string[rule];
    CompareShape s;
    s.result = t.substr(0, t.find(':'));
    const size_t at = t.find("I_") + 2, open = t.find('(');
    s.op = t.substr(at, open - at);
    s.width = std::stoi(s.op.substr(s.op.find_first_of("0123456789"))) / 8;
    s.args = sel::act::operandsOf(t);
    return s;
}

inline uint32_t maskOf(int bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

inline int64_t signedOf(uint32_t v, int bytes) {
    const uint64_t m = static_cast<uint64_t>(maskOf(bytes)), x = v & m;
    return (x >> (8 * bytes - 1)) ? static_cast<int64_t>(x) - static_cast<int64_t>(m + 1) : static_cast<int64_t>(x);
}

// Code lines with the builders' fresh labels (__tmplbl_N) shown as T.
inline std::vector<std::string> freshLabelsAsT(std::vector<std::string> lines) {
    static const std::regex tmp("__tmplbl_[0-9]+");
    for (std::string& l : lines) l = std::regex_replace(l, tmp, "T");
    return lines;
}
