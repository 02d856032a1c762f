// The byte order of a list of names, as positions into the list (equal
// names in list order). Names are compared sixteen bytes at a time as two
// numbers: most pairs differ early, and numbers compare without a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linker {

// Sixteen bytes of a name from `depth` on, big-endian, zero-padded: keys
// compare as those bytes of the names do, byte-wise and unsigned.
struct NameKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    explicit NameKey(std::string_view name, std::size_t depth = 0) {
        for (std::size_t b = depth; b < depth + 8; ++b)
            high = (high << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
        for (std::size_t b = depth + 8; b < depth + 16; ++b)
            low = (low << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    }
    bool operator==(const NameKey& other) const { return high == other.high && low == other.low; }
    bool operator<(const NameKey& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

namespace detail {

struct Keyed {
    NameKey key;
    std::size_t position;
};

// Sorts entries whose names agree in their first `depth` bytes. Names
// that also agree in the next sixteen are sorted again by the sixteen
// after those: names that share a long start (the paths of one
// directory) are told apart sixteen bytes at a time, never compared
// whole from the beginning. Where every name of a run ends within the
// bytes compared, the whole names decide, then the positions.
template <class NameOf>
void sortKeyed(typename std::vector<Keyed>::iterator first, typename std::vector<Keyed>::iterator last,
               std::size_t depth, NameOf& nameOf) {
    std::sort(first, last, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (auto run = first; run != last;) {
        auto end = run + 1;
        while (end != last && end->key == run->key) ++end;
        if (end - run > 1) {
            bool longer = false;
            for (auto k = run; k != end && !longer; ++k) longer = nameOf(k->position).size() > depth + 16;
            if (longer) {
                for (auto k = run; k != end; ++k) k->key = NameKey(nameOf(k->position), depth + 16);
                sortKeyed(run, end, depth + 16, nameOf);
            } else {
                std::sort(run, end, [&](const Keyed& a, const Keyed& b) {
                    const std::string& x = nameOf(a.position);
                    const std::string& y = nameOf(b.position);
                    return x < y || (x == y && a.position < b.position);
                });
            }
        }
        run = end;
    }
}

}  // namespace detail

template <class NameOf>
std::vector<std::size_t> nameOrder(std::size_t count, NameOf nameOf) {
    std::vector<detail::Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t k = 0; k < count; ++k) keyed.push_back({NameKey(nameOf(k)), k});
    detail::sortKeyed(keyed.begin(), keyed.end(), 0, nameOf);
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const detail::Keyed& k : keyed) order.push_back(k.position);
    return order;
}

}  // namespace linker
