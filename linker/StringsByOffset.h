// An input's string table as an array in offset order: a name is found by a
// binary search that reads a few cache lines, where the table's tree visits
// a node in a different place at every level. The texts stay the table's
// own; the table must not change while this is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "objfile/Coff.h"

namespace linker {

class StringsByOffset {
public:
    explicit StringsByOffset(const StringTable& strings) {
        cEntries.reserve(strings.size());
        for (const auto& [offset, text] : strings) cEntries.emplace_back(offset, &text);
    }

    // The text at `offset`, or null when the table holds none there.
    const std::string* find(std::uint32_t offset) const {
        auto it = std::lower_bound(cEntries.begin(), cEntries.end(), offset,
                                   [](const std::pair<std::uint32_t, const std::string*>& e, std::uint32_t at) {
                                       return e.first < at;
                                   });
        return it != cEntries.end() && it->first == offset ? it->second : nullptr;
    }

    // Whether any text of the table equals `text`.
    bool holds(const std::string& text) const {
        return std::any_of(cEntries.begin(), cEntries.end(),
                           [&](const std::pair<std::uint32_t, const std::string*>& e) { return *e.second == text; });
    }

private:
    std::vector<std::pair<std::uint32_t, const std::string*>> cEntries;
};

}  // namespace linker
