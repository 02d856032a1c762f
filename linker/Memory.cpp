#include "linker/Memory.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/check.h"

namespace linker {

Memory::Memory() : Memory("", 0, 0, ram, false, false, "") {}

Memory::Memory(const std::string& name, uint32_t start, uint32_t end, MemType type,
               bool isProtected, bool hasFill, const std::string& fill)
    : cName(name), cType(type), cProtected(isProtected), cHasFill(hasFill), cFill(fill),
      cStart(start), cEnd(end) {
    // The width is not known before the link device is; it is set later.
    cHoles.emplace_back(start, end - start + 1, type, 0);
}

bool Memory::overlap(const Memory& other) const {
    return std::max(cStart, other.cStart) <= std::min(cEnd, other.cEnd);
}

void Memory::setRangeWidths(uint16_t bits) {
    for (Range& hole : cHoles) hole.setWidth(bits);
}

bool Memory::canFit(uint32_t length, uint16_t alignment) const {
    if (length == 0) return true;
    for (const Range& hole : cHoles)
        if (hole.canFit(length, alignment)) return true;
    return false;
}

bool Memory::canFitAt(uint32_t start, uint32_t length) const {
    if (length == 0) return true;
    for (const Range& hole : cHoles)
        if (hole.canFitAt(start, length)) return true;
    return false;
}

uint32_t Memory::largestHole() const {
    uint32_t largest = 0;
    for (const Range& hole : cHoles) largest = std::max(largest, hole.size());
    return largest;
}

// Ascending size; holes of equal size keep their order, so older holes come
// before the remainders of later splits.
void Memory::orderHoles() {
    // An insertion sort, stable as the order requires: a region holds a few
    // holes, and the list is nearly in order after each placement, so this
    // is cheaper than a general stable sort with its buffer.
    for (std::size_t i = 1; i < cHoles.size(); ++i) {
        if (!(cHoles[i].size() < cHoles[i - 1].size())) continue;
        Range moving = std::move(cHoles[i]);
        std::size_t j = i;
        for (; j > 0 && moving.size() < cHoles[j - 1].size(); --j) cHoles[j] = std::move(cHoles[j - 1]);
        cHoles[j] = std::move(moving);
    }
}

Range* Memory::place(std::size_t hole, const std::string& secName, uint32_t start,
                     uint32_t length, bool isOverlay, Allocations::iterator at) {
    // The remainders go to the end of the list, behind the holes that stay.
    Range allocation = std::move(cHoles[hole]);
    allocation.allocate(secName, start, length, cHoles, isOverlay);
    auto placed = cAllocations.emplace_hint(at, secName, std::move(allocation));
    cHoles.erase(cHoles.begin() + static_cast<std::ptrdiff_t>(hole));
    return &placed->second;
}

static uint32_t alignUp(uint32_t value, uint16_t alignment) {
    if (alignment <= 1 || value % alignment == 0) return value;
    return value + (alignment - value % alignment);
}

Range* Memory::allocateSection(const std::string& secName, uint32_t length, bool isOverlay,
                               uint16_t alignment) {
    // Where the allocation goes among the others, found once for the check
    // and the insertion.
    auto at = cAllocations.lower_bound(secName);
    PLATFORM_CHECK(at == cAllocations.end() || at->first != secName);
    PLATFORM_CHECK(canFit(length, alignment));
    orderHoles();
    for (std::size_t i = 0; i < cHoles.size(); ++i) {
        if (!cHoles[i].canFit(length, alignment)) continue;
        return place(i, secName, alignUp(cHoles[i].getStart(), alignment), length, isOverlay, at);
    }
    // Only an empty section gets here: a region without a free hole left.
    PLATFORM_CHECK(length == 0);
    Range empty(cStart, 0, cType, 8);
    std::vector<Range> ignored;
    empty.allocate(secName, cStart, 0, ignored, isOverlay);
    return &cAllocations.emplace_hint(at, secName, std::move(empty))->second;
}

Range* Memory::allocateAbsSection(const std::string& secName, uint32_t start, uint32_t length,
                                  bool isOverlay) {
    auto at = cAllocations.lower_bound(secName);
    PLATFORM_CHECK(at == cAllocations.end() || at->first != secName);
    PLATFORM_CHECK(canFitAt(start, length));
    orderHoles();
    for (std::size_t i = 0; i < cHoles.size(); ++i) {
        if (!cHoles[i].canFitAt(start, length)) continue;
        return place(i, secName, start, length, isOverlay, at);
    }
    PLATFORM_CHECK(length == 0);
    Range empty(start, 0, cType, 8);
    std::vector<Range> ignored;
    empty.allocate(secName, start, 0, ignored, isOverlay);
    return &cAllocations.emplace_hint(at, secName, std::move(empty))->second;
}

void Memory::allocateActRecs(const NameSet& records, uint32_t length) {
    PLATFORM_CHECK(canFit(length, (unsigned short)1));
    orderHoles();
    bool found = false;
    for (std::size_t i = 0; i < cHoles.size() && !found; ++i) {
        if (!cHoles[i].canFit(length, 1)) continue;
        std::vector<Range> remainders;
        Range block = cHoles[i];
        block.allocateActRecs(records, block.getStart(), length, remainders);
        for (const auto& record : records) cAllocations.emplace(record.first, block);
        cHoles.erase(cHoles.begin() + static_cast<std::ptrdiff_t>(i));
        cHoles.insert(cHoles.end(), remainders.begin(), remainders.end());
        found = true;
    }
    PLATFORM_CHECK(found);
}

// Every section is looked up by name several times in each pass of a link:
// the allocation is found once per question.
namespace {

template <class Allocations>
auto& allocationOf(Allocations& allocations, const std::string& secName) {
    auto it = allocations.find(secName);
    PLATFORM_CHECK(it != allocations.end());
    return it->second;
}

}  // namespace

void Memory::loadSection(InputId file, const std::string& secName, uint32_t length) {
    Range& range = allocationOf(cAllocations, secName);
    PLATFORM_CHECK(!range.isLoaded(file));
    range.load(file, length);
}

void Memory::loadAbsSection(InputId file, const std::string& secName, uint32_t start,
                            uint32_t length) {
    Range& range = allocationOf(cAllocations, secName);
    PLATFORM_CHECK(!range.isLoaded(file));
    range.load(file, start, length);
}

bool Memory::isLoaded(InputId file, const std::string& secName) const {
    auto it = cAllocations.find(secName);
    return it != cAllocations.end() && it->second.isLoaded(file);
}

uint32_t Memory::getAllocatedStart(const std::string& secName) const {
    return allocationOf(cAllocations, secName).getStart(secName);
}

uint32_t Memory::getAllocatedSize(const std::string& secName) const {
    return allocationOf(cAllocations, secName).size();
}

uint32_t Memory::getLoadedStart(InputId file, const std::string& secName) const {
    const Range& range = allocationOf(cAllocations, secName);
    PLATFORM_CHECK(range.isLoaded(file));
    return range.getStart(file, secName);
}

uint32_t Memory::getLoadedSize(InputId file, const std::string& secName) const {
    const Range& range = allocationOf(cAllocations, secName);
    PLATFORM_CHECK(range.isLoaded(file));
    return range.size(file);
}

bool Memory::loadComplete() const {
    for (const auto& [name, range] : cAllocations)
        if (!range.loadComplete()) return false;
    return true;
}

void Memory::fillHoles(FillCallback callback, void* context) const {
    if (!cHasFill) return;
    // Smallest hole first, as placement orders them; the remainders of the
    // last split stand at the end of the list until the next placement.
    std::vector<Range> ordered = cHoles;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Range& a, const Range& b) { return a.size() < b.size(); });
    for (const Range& hole : ordered)
        callback(context, cName, hole.getStart(), hole.getEnd(), cFill);
}

namespace {

// One row of six columns, each right justified as printf's "%Ns" writes
// it: the buffer grows once and the texts are copied into place.
void row(std::string& out, std::string_view a, std::string_view b, std::string_view c, std::string_view d,
         std::string_view e, std::string_view f) {
    const std::string_view texts[] = {a, b, c, d, e, f};
    const std::size_t widths[] = {10, 10, 10, 20, 10, 10};
    std::size_t length = 0;
    for (int k = 0; k < 6; ++k) length += std::max(texts[k].size(), widths[k]) + 1;
    const std::size_t at = out.size();
    out.resize(at + length, ' ');
    char* p = out.data() + at;
    for (int k = 0; k < 6; ++k) {
        if (texts[k].size() < widths[k]) p += widths[k] - texts[k].size();
        if (!texts[k].empty()) std::memcpy(p, texts[k].data(), texts[k].size());
        p += texts[k].size() + 1;
    }
    p[-1] = '\n';
}

// "0x" and the low three bytes in six lower-case hex digits.
std::string_view hex(uint32_t value, char (&text)[8]) {
    static const char digits[] = "0123456789abcdef";
    text[0] = '0';
    text[1] = 'x';
    for (int k = 0; k < 6; ++k) text[7 - k] = digits[(value >> (4 * k)) & 0xF];
    return std::string_view(text, 8);
}

}  // namespace

void Memory::display(std::ostream& out, bool withHeader) const {
    std::string text;
    display(text, withHeader);
    out << text;
}

void Memory::display(std::string& out, bool withHeader) const {
    if (withHeader) {
        row(out, "Memory", "Start", "End", "Section", "Address", "Size(Bytes)");
        row(out, "---------", "---------", "---------", "---------", "---------", "---------");
    }
    // By address, sections of one address in name order; each row keeps its
    // allocation, so that no name is looked up again.
    struct Row {
        const std::string* name;
        uint32_t addr;
        const Range* range;
    };
    std::vector<Row> rows;
    rows.reserve(cAllocations.size());
    for (const auto& [name, range] : cAllocations) rows.push_back({&name, range.getStart(name), &range});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.addr < b.addr; });
    char startText[8], endText[8], addrText[8], sizeText[8];
    std::string_view start = hex(cStart, startText), end = hex(cEnd, endText);
    if (rows.empty()) row(out, cName, start, end, "", "", "");
    bool first = true;
    for (const Row& r : rows) {
        row(out, first ? std::string_view(cName) : std::string_view(), first ? start : std::string_view(),
            first ? end : std::string_view(), *r.name, hex(r.addr, addrText), hex(r.range->size(), sizeText));
        first = false;
    }
    out += '\n';
}

bool memsize_less(const std::pair<Memory*, uint32_t>& a, const std::pair<Memory*, uint32_t>& b) {
    return a.second < b.second;
}

}  // namespace linker
