// Looks names up in a name-ordered table while the caller walks names in
// ascending order: each look-up moves on from the last one, so a whole walk
// costs one pass over the table instead of a search from the root per name.
// A name below the last one asked is searched for from the root.
#pragma once

#include <iterator>
#include <string>
#include <utility>

namespace linker {

template <class Map>
class OrderedLookup {
public:
    using iterator = decltype(std::declval<Map&>().begin());

    explicit OrderedLookup(Map& map) : cMap(map), cAt(map.begin()) {}

    // The entry of `name`, or the table's end.
    iterator find(const std::string& name) {
        // Every entry before cAt is below the names asked so far.
        if (cAt != cMap.begin() && !(std::prev(cAt)->first < name)) return cMap.find(name);
        while (cAt != cMap.end() && cAt->first < name) ++cAt;
        return cAt != cMap.end() && cAt->first == name ? cAt : cMap.end();
    }

    // As the table's operator[]: a missing name gets a value-initialised entry.
    auto& operator[](const std::string& name) {
        auto it = find(name);
        if (it == cMap.end()) it = cMap.emplace_hint(cAt, name, typename Map::mapped_type{});
        return it->second;
    }

private:
    Map& cMap;
    iterator cAt;
};

}  // namespace linker
