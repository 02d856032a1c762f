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

// A small table is searched as it is, and the array made only when a large
// one is first searched: most inputs of a large link hold a few names.
class StringsByOffset {
public:
    explicit StringsByOffset(const StringTable& strings) : cStrings(strings) {}

    // The text at `offset`, or null when the table holds none there.
    const std::string* find(std::uint32_t offset) const {
        if (cStrings.size() <= SMALL) {
            auto it = cStrings.find(offset);
            return it != cStrings.end() ? &it->second : nullptr;
        }
        if (cEntries.empty()) {
            cEntries.reserve(cStrings.size());
            for (const auto& [at, text] : cStrings) cEntries.emplace_back(at, &text);
        }
        auto it = std::lower_bound(cEntries.begin(), cEntries.end(), offset,
                                   [](const std::pair<std::uint32_t, const std::string*>& e, std::uint32_t at) {
                                       return e.first < at;
                                   });
        return it != cEntries.end() && it->first == offset ? it->second : nullptr;
    }

    // Whether any text of the table equals `text`.
    bool holds(const std::string& text) const {
        return std::any_of(cStrings.begin(), cStrings.end(),
                           [&](const StringTable::value_type& e) { return e.second == text; });
    }

private:
    static constexpr std::size_t SMALL = 16;
    const StringTable& cStrings;
    mutable std::vector<std::pair<std::uint32_t, const std::string*>> cEntries;
};

}  // namespace linker
