// Size-ordered sets that placement keeps: sections and activation records by
// length, regions by their largest free hole. Pairs compare by their second
// member alone, so equal sizes keep their insertion order (the standard
// multiset inserts at the upper end of a run of equal keys); placement takes
// elements from the end: greatest first, and among equals the last inserted.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace linker {

class Memory;

struct pair_less {
    template <typename T>
    bool operator()(const std::pair<T, uint32_t>& a, const std::pair<T, uint32_t>& b) const {
        return a.second < b.second;
    }
};

using NameSet = std::multiset<std::pair<std::string, uint32_t>, pair_less>;
using RegionSet = std::multiset<std::pair<Memory*, uint32_t>, pair_less>;

}  // namespace linker
