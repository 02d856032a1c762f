// Translation phases 1 and 2 over one file's bytes: trigraphs replaced
// (everywhere, literals included), line splices removed, CRLF line ends made
// "\n". What is left is the text the lexer reads, with a table that gives
// each of its offsets the physical line it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brastel {

struct SourceText {
    std::string text;                  // phases 1-2 done; ends with "\n" unless empty
    std::vector<uint32_t> lineStarts;  // offset in `text` where each physical line (from 1) begins
    bool missingFinalNewline = false;
};

// `raw` is taken over (no copy when nothing needs changing).
SourceText readSource(std::string raw);

// The physical line (from 1) of `offset` in `source`; `hint` is the index
// of the last answer (lines are asked about in order), updated.
inline uint32_t lineOf(const SourceText& source, size_t offset, size_t& hint) {
    const std::vector<uint32_t>& starts = source.lineStarts;
    if (hint >= starts.size()) hint = starts.empty() ? 0 : starts.size() - 1;
    while (hint > 0 && starts[hint] > offset) --hint;
    while (hint + 1 < starts.size() && starts[hint + 1] <= offset) ++hint;
    return static_cast<uint32_t>(hint + 1);
}

}  // namespace brastel
