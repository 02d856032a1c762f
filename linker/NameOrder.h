// The byte order of a list of distinct names, as positions into the list.
// The first eight bytes of each name are compared as one number first, and
// the whole names only where those agree: most pairs differ early, and a
// number compares without a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linker {

template <class NameOf>
std::vector<std::size_t> nameOrder(std::size_t count, NameOf nameOf) {
    struct Keyed {
        std::uint64_t prefix;
        std::size_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& name = nameOf(k);
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
        keyed.push_back({prefix, k});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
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
