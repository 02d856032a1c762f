// Positions of names found by hash: a table with open addressing over views
// of strings that the caller keeps alive and unchanged while it is used.
// It allocates once, where a node-based map allocates for every name and a
// name-ordered map compares whole names at every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/check.h"

namespace objfile {

class NameIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Room for `expected` names without growing.
    explicit NameIndex(std::size_t expected = 0) { grow(expected); }

    // Records `position` for `name` unless an equal name is already in;
    // answers the position the name has now.
    // Positions and name lengths are below 2^32 - 1.
    std::size_t insert(std::string_view name, std::size_t position) {
        PLATFORM_CHECK(position < EMPTY && name.size() <= EMPTY);
        if (2 * (cCount + 1) > cSlots.size()) grow(cCount + 1);
        Slot& slot = cSlots[probe(name)];
        if (slot.position == EMPTY) {
            slot = {name.data(), static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(position)};
            ++cCount;
        }
        return slot.position;
    }

    // The position of `name`, or npos.
    std::size_t find(std::string_view name) const {
        if (cSlots.empty()) return npos;
        const std::uint32_t position = cSlots[probe(name)].position;
        return position == EMPTY ? npos : position;
    }

    std::size_t size() const { return cCount; }

private:
    // Sixteen bytes a slot: a table for a link's names spans megabytes, and
    // every page of it is touched when it is made.
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;
    struct Slot {
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t position = EMPTY;
        std::string_view name() const { return std::string_view(data, size); }
    };

    // Eight bytes at a time, the last word padded with zeros; the length
    // takes part, so names that differ only by trailing zero bytes differ.
    static std::uint64_t hash(std::string_view name) {
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ name.size();
        std::size_t k = 0;
        for (; k + 8 <= name.size(); k += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + k, 8);
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        if (k < name.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + k, name.size() - k);
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 29);
    }

    // The slot that holds `name`, or the empty slot where it would go.
    std::size_t probe(std::string_view name) const {
        const std::size_t mask = cSlots.size() - 1;
        std::size_t i = hash(name) & mask;
        while (cSlots[i].position != EMPTY) {
            const Slot& held = cSlots[i];
            if (held.size == name.size() && (name.empty() || std::memcmp(held.data, name.data(), name.size()) == 0)) break;
            i = (i + 1) & mask;
        }
        return i;
    }

    void grow(std::size_t names) {
        std::size_t n = 16;
        while (n < 2 * names) n *= 2;
        if (n <= cSlots.size()) return;
        std::vector<Slot> old;
        old.swap(cSlots);
        cSlots.assign(n, Slot{});
        for (const Slot& slot : old)
            if (slot.position != EMPTY) cSlots[probe(slot.name())] = slot;
    }

    std::vector<Slot> cSlots;
    std::size_t cCount = 0;
};

}  // namespace objfile
