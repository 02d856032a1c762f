// The byte order of a list of distinct names, as positions into the list.
// The first sixteen bytes of each name are compared as two numbers first,
// and the whole names only where those agree: most pairs differ early, even
// names that share a long common start, and numbers compare without a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linker {

// The first sixteen bytes of a name, big-endian, zero-padded: keys compare
// as the names' first sixteen bytes do, byte-wise and unsigned.
struct NameKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    explicit NameKey(std::string_view name) {
        for (std::size_t b = 0; b < 8; ++b)
            high = (high << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
        for (std::size_t b = 8; b < 16; ++b)
            low = (low << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    }
    bool operator==(const NameKey& other) const { return high == other.high && low == other.low; }
    bool operator<(const NameKey& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

template <class NameOf>
std::vector<std::size_t> nameOrder(std::size_t count, NameOf nameOf) {
    struct Keyed {
        NameKey key;
        std::size_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t k = 0; k < count; ++k) keyed.push_back({NameKey(nameOf(k)), k});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (!(a.key == b.key)) return a.key < b.key;
        const std::string& x = nameOf(a.position);
        const std::string& y = nameOf(b.position);
        return x < y || (x == y && a.position < b.position);
    });
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const Keyed& k : keyed) order.push_back(k.position);
    return order;
}

}  // namespace linker
