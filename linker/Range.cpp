/*
 * Carves one free run of locations into an allocated block plus leftover holes, then records where
 * each input's piece lands in that block. A Range begins as a hole: it can be claimed once, by
 * allocate or allocateActRecs, and only then do the load overloads accept pieces. pc is the cursor
 * between these steps, set to the block's start on allocation and moved on as pieces arrive. Calls
 * made out of order trip a PLATFORM_CHECK.
 */
#include "linker/Range.h"

#include <algorithm>

#include "platform/check.h"

namespace linker {

Range::Range() : Range(0, 0, ram, 8) {}

Range::Range(uint32_t start, uint32_t size, MemType memType, uint16_t widthBits)
    : cStart(start), cSize(size), pc(start), type(memType), cWidthBits(widthBits) {}

// An empty range has no last location, and the subtraction would give the one before its start, so
// callers rule out a zero size first.
uint32_t Range::getEnd() const {
    PLATFORM_CHECK(cSize > 0);
    return cStart + cSize - 1;
}

uint32_t Range::getStart(const std::string& name) const {
    auto it = actRecs.find(name);
    // A name without an activation record counts as offset 0, giving the start of the block.
    return cStart + (it == actRecs.end() ? 0 : it->second);
}

uint32_t Range::getStart(InputId file, const std::string& name) const {
    PLATFORM_CHECK(isLoaded(file));
    auto it = actRecs.find(name);
    return loadOf(file)->start + (it == actRecs.end() ? 0 : it->second);
}

// The pointer goes into the sorted vector, so a later addLoad may invalidate it.
const Range::Load* Range::loadOf(InputId file) const {
    auto it = std::lower_bound(loads.begin(), loads.end(), file,
                               [](const Load& load, InputId id) { return load.file < id; });
    return it != loads.end() && it->file == file ? &*it : nullptr;
}

void Range::addLoad(InputId file, uint32_t start, uint32_t size) {
    auto it = std::lower_bound(loads.begin(), loads.end(), file,
                               [](const Load& load, InputId id) { return load.file < id; });
    loads.insert(it, {file, start, size});
}

uint16_t Range::getWidth() const {
    PLATFORM_CHECK(cWidthBits);
    return cWidthBits;
}

uint16_t Range::bytesPerLocation() const {
    PLATFORM_CHECK(cWidthBits);
    // Rounds up to whole bytes: a 12-bit location takes (12 + 7) / 8 = 2.
    return static_cast<uint16_t>((cWidthBits + 7) / 8);
}

uint32_t Range::size() const { return bytesPerLocation() * cSize; }

uint32_t Range::size(InputId file) const {
    PLATFORM_CHECK(isLoaded(file));
    return loadOf(file)->size;
}

uint32_t Range::locs(uint32_t bytes) const {
    uint32_t bpl = bytesPerLocation();
    // A partly used location counts in full: 5 bytes at 2 per location need 3.
    return bytes / bpl + (bytes % bpl ? 1 : 0);
}

bool Range::canFit(uint32_t length, uint16_t alignment) const {
    if (length == 0) return true;
    if (size() == 0) return false;
    uint32_t usable = size();
    if (alignment != 0 && cStart % alignment != 0) {
        uint32_t skipped = alignment - cStart % alignment;
        usable = usable > skipped ? usable - skipped : 0;
    }
    return usable >= length;
}

bool Range::canFitAt(uint32_t start, uint32_t length) const {
    if (length == 0) return true;
    if (size() == 0) return false;
    // In 64 bits: a block near the top of the address space must not wrap.
    return start >= cStart && uint64_t(start) + locs(length) - 1 <= getEnd();
}

// Requires n > 0. Claiming 0x10 locations at 0x110 from a hole covering 0x100 to 0x13F leaves
// holes 0x100 (0x10 long) and 0x120 (0x20 long). newHoles must not be the vector that holds this
// Range, since growing it could move the object in mid-call.
void Range::split(uint32_t start, uint32_t n, std::vector<Range>& newHoles) {
    uint32_t oldEnd = getEnd();
    uint32_t last = start + n - 1;
    if (start != cStart) newHoles.emplace_back(cStart, start - cStart, type, cWidthBits);
    if (last != oldEnd) newHoles.emplace_back(last + 1, oldEnd - last, type, cWidthBits);
    cStart = pc = start;
    cSize = n;
}

void Range::allocate(const std::string& name, uint32_t start, uint32_t length,
                     std::vector<Range>& newHoles, bool overlay) {
    PLATFORM_CHECK(!isAllocated());
    PLATFORM_CHECK(canFitAt(start, length));
    allocated = true;
    allocName = name;
    isOverlay = overlay;
    // An empty block uses nothing, so the entire hole is handed back before its start and size are
    // overwritten.
    if (length == 0) {
        newHoles.emplace_back(cStart, cSize, type, cWidthBits);
        cSize = 0;
        cStart = pc = start;
        return;
    }
    split(start, locs(length), newHoles);
}

void Range::allocateActRecs(const NameSet& records, uint32_t start, uint32_t length,
                            std::vector<Range>& newHoles) {
    PLATFORM_CHECK(!isAllocated());
    PLATFORM_CHECK(canFitAt(start, length));
    allocated = true;
    // These offsets are what getStart later adds for a record's name.
    for (const auto& [name, offset] : records) actRecs[name] = offset;
    isOverlay = false;
    if (length == 0) {
        newHoles.emplace_back(cStart, cSize, type, cWidthBits);
        cSize = 0;
        cStart = pc = start;
        return;
    }
    split(start, locs(length), newHoles);
}

void Range::load(InputId file, uint32_t length) {
    PLATFORM_CHECK(isAllocated());
    PLATFORM_CHECK(!isLoaded(file));
    // An empty piece may still arrive after the block is full.
    if (length != 0) PLATFORM_CHECK(!loadComplete());
    addLoad(file, pc, length);
    if (cSize == 0) {
        if (!isOverlay) complete = true;
        return;
    }
    uint32_t newPc = pc + locs(length);
    PLATFORM_CHECK(newPc <= (getEnd() + 1));
    // Overlay pieces share the same start, so pc stays put and the block never becomes complete.
    if (!isOverlay) {
        pc = newPc;
        if (pc > getEnd()) complete = true;
    }
}

void Range::load(InputId file, uint32_t start, uint32_t length) {
    PLATFORM_CHECK(isAllocated());
    PLATFORM_CHECK(!isLoaded(file));
    PLATFORM_CHECK(!loadComplete());
    PLATFORM_CHECK(start == cStart);
    if (!isOverlay) PLATFORM_CHECK(locs(length) == cSize);
    addLoad(file, cStart, size());
    if (!isOverlay) {
        complete = true;
        // An empty block is skipped because getEnd would fail its check.
        if (cSize != 0) pc = getEnd() + 1;
    }
}

}  // namespace linker
