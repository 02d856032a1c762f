// One named region of target memory as a CODEPAGE, DATABANK, SHAREBANK or
// ACCESSBANK statement declares it. The region keeps its free holes and its
// allocations and performs every placement inside it; which region a section
// goes to is decided by the placement steps, never here.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "linker/PairSets.h"
#include "linker/Range.h"

namespace linker {

class Memory {
public:
    using FillCallback = void (*)(void* context, const std::string& region, uint32_t start,
                                  uint32_t end, const std::string& fill);

    Memory();
    Memory(const std::string& name, uint32_t start, uint32_t end, MemType type, bool isProtected,
           bool hasFill, const std::string& fill);

    const std::string& getName() const { return cName; }
    uint32_t getPhysicalStart() const { return cStart; }
    uint32_t getPhysicalEnd() const { return cEnd; }
    uint32_t size() const { return cEnd - cStart + 1; }
    MemType type() const { return cType; }
    bool isProtected() const { return cProtected; }
    bool hasFill() const { return cHasFill; }
    const std::string& getFill() const { return cFill; }

    bool overlap(const Memory& other) const;
    void setRangeWidths(uint16_t bits);

    bool canFit(uint32_t length, uint16_t alignment) const;
    bool canFitAt(uint32_t start, uint32_t length) const;
    uint32_t largestHole() const;

    // Both answer the new allocation.
    Range* allocateSection(const std::string& secName, uint32_t length, bool isOverlay,
                           uint16_t alignment);
    Range* allocateAbsSection(const std::string& secName, uint32_t start, uint32_t length,
                              bool isOverlay);
    void allocateActRecs(const NameSet& records, uint32_t length);
    bool isAllocated(const std::string& secName) const { return cAllocations.count(secName) != 0; }
    // The allocation of a placed section, null for one placed elsewhere; it
    // stays where it is while the region lives.
    Range* allocation(const std::string& secName) {
        auto it = cAllocations.find(secName);
        return it == cAllocations.end() ? nullptr : &it->second;
    }

    void loadSection(InputId file, const std::string& secName, uint32_t length);
    void loadAbsSection(InputId file, const std::string& secName, uint32_t start, uint32_t length);
    bool isLoaded(InputId file, const std::string& secName) const;
    uint32_t getAllocatedStart(const std::string& secName) const;
    uint32_t getAllocatedSize(const std::string& secName) const;
    uint32_t getLoadedStart(InputId file, const std::string& secName) const;
    uint32_t getLoadedSize(InputId file, const std::string& secName) const;
    bool loadComplete() const;

    void fillHoles(FillCallback callback, void* context) const;
    // Writes the region's rows of the memory table of the error map file.
    void display(std::ostream& out, bool withHeader) const;
    void display(std::string& out, bool withHeader) const;

    const std::vector<Range>& holes() const { return cHoles; }

private:
    void orderHoles();
    using Allocations = std::map<std::string, Range>;
    Range* place(std::size_t hole, const std::string& secName, uint32_t start, uint32_t length,
                 bool isOverlay, Allocations::iterator at);

    std::string cName;
    MemType cType = ram;
    bool cProtected = false;
    bool cHasFill = false;
    std::string cFill;
    uint32_t cStart = 0;
    uint32_t cEnd = 0;
    std::vector<Range> cHoles;
    std::map<std::string, Range> cAllocations;
};

bool memsize_less(const std::pair<Memory*, uint32_t>& a, const std::pair<Memory*, uint32_t>& b);

}  // namespace linker
