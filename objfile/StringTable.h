// The string table of one object image: offset (counted from the start of
// the length field, so the first string is at 4) -> text, in ascending order
// of the offsets. The entries lie in one sequence, not a tree: a table is
// read, written and searched in offset order, and a link walks the tables
// of thousands of inputs, where a tree visits a node in a different place
// for every entry.
//
// Like a vector's elements, the texts move when the table grows past what
// it has room for, when an entry goes in before the last offset, and in
// rekey(): a caller that keeps views of them makes room first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class StringTable {
public:
    using value_type = std::pair<std::uint32_t, std::string>;
    using Entries = std::vector<value_type>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;
    using const_reverse_iterator = Entries::const_reverse_iterator;

private:
    template <class Sequence>
    static auto lowerBound(Sequence& entries, std::uint32_t offset) {
        return std::lower_bound(entries.begin(), entries.end(), offset,
                                [](const value_type& e, std::uint32_t at) { return e.first < at; });
    }

public:
    StringTable() = default;
    // As a map is made from a list: in offset order, the first entry of an
    // offset given twice kept.
    StringTable(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) emplace(entry.first, entry.second);
    }

    iterator begin() { return cEntries.begin(); }
    iterator end() { return cEntries.end(); }
    const_iterator begin() const { return cEntries.begin(); }
    const_iterator end() const { return cEntries.end(); }
    const_reverse_iterator rbegin() const { return cEntries.rbegin(); }
    const_reverse_iterator rend() const { return cEntries.rend(); }
    std::size_t size() const { return cEntries.size(); }
    bool empty() const { return cEntries.empty(); }
    void clear() { cEntries.clear(); }
    void reserve(std::size_t n) { cEntries.reserve(n); }
    std::size_t capacity() const { return cEntries.capacity(); }

    iterator find(std::uint32_t offset) {
        auto it = lowerBound(cEntries, offset);
        return it != cEntries.end() && it->first == offset ? it : cEntries.end();
    }
    const_iterator find(std::uint32_t offset) const {
        auto it = lowerBound(cEntries, offset);
        return it != cEntries.end() && it->first == offset ? it : cEntries.end();
    }
    std::size_t count(std::uint32_t offset) const { return find(offset) != end() ? 1 : 0; }

    std::string& at(std::uint32_t offset) {
        auto it = find(offset);
        if (it == end()) throw std::out_of_range("string table offset");
        return it->second;
    }
    const std::string& at(std::uint32_t offset) const {
        auto it = find(offset);
        if (it == end()) throw std::out_of_range("string table offset");
        return it->second;
    }
    // The text at `offset`, made empty where the table has none.
    std::string& operator[](std::uint32_t offset) { return emplace(offset, std::string()).first->second; }

    // Adds the text at `offset` unless the table has one there; answers the
    // entry at the offset and whether it is the new one.
    std::pair<iterator, bool> emplace(std::uint32_t offset, std::string text) {
        if (cEntries.empty() || cEntries.back().first < offset) {
            cEntries.emplace_back(offset, std::move(text));
            return {std::prev(cEntries.end()), true};
        }
        auto it = lowerBound(cEntries, offset);
        if (it != cEntries.end() && it->first == offset) return {it, false};
        return {cEntries.emplace(it, offset, std::move(text)), true};
    }

    // Gives entry k (in the table's order) the offset `offsets[k]`, then puts
    // the entries in order of their new offsets; of two entries given one
    // offset, the one that came first keeps it and the other goes.
    void rekey(const std::vector<std::uint32_t>& offsets) {
        for (std::size_t k = 0; k < cEntries.size() && k < offsets.size(); ++k) cEntries[k].first = offsets[k];
        auto byOffset = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        if (!std::is_sorted(cEntries.begin(), cEntries.end(), byOffset))
            std::stable_sort(cEntries.begin(), cEntries.end(), byOffset);
        cEntries.erase(std::unique(cEntries.begin(), cEntries.end(),
                                   [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                       cEntries.end());
    }

    bool operator==(const StringTable& other) const { return cEntries == other.cEntries; }

private:
    Entries cEntries;
};
