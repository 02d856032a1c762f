// One contiguous run of locations inside a memory region: a free hole, the
// space of one section, or the shared block of overlaid activation records.
// Addresses and counts are in locations; lengths passed in and sizes handed
// back are in bytes.
#pragma once

#include <cstdint>
#include <map>

#include "linker/PairSets.h"
#include <string>
#include <vector>

namespace linker {

enum MemType { rom = 0, ram = 1 };

// An input of the link is identified by its position in the input list, not
// by its file name: two libraries may both hold a member "util.o".
using InputId = std::size_t;

class Range {
public:
    Range();
    Range(uint32_t start, uint32_t size, MemType type, uint16_t widthBits);

    uint32_t getStart() const { return cStart; }
    uint32_t getEnd() const;
    uint32_t getStart(const std::string& name) const;
    uint32_t getStart(InputId file, const std::string& name) const;

    uint16_t getWidth() const;
    void setWidth(uint16_t bits) { cWidthBits = bits; }
    uint16_t bytesPerLocation() const;
    uint32_t size() const;
    uint32_t size(InputId file) const;
    uint32_t locs(uint32_t bytes) const;
    MemType memType() const { return type; }
    uint32_t locations() const { return cSize; }

    bool isAllocated() const { return allocated; }
    bool isLoaded(InputId file) const { return loadOf(file) != nullptr; }
    bool loadComplete() const { return complete; }

    bool canFit(uint32_t length, uint16_t alignment) const;
    bool canFitAt(uint32_t start, uint32_t length) const;

    void allocate(const std::string& name, uint32_t start, uint32_t length,
                  std::vector<Range>& newHoles, bool isOverlay);
    void allocateActRecs(const NameSet& records, uint32_t start,
                         uint32_t length, std::vector<Range>& newHoles);

    void load(InputId file, uint32_t length);
    void load(InputId file, uint32_t start, uint32_t length);

    const std::string& getAllocName() const { return allocName; }
    const std::map<std::string, uint32_t>& getActRecs() const { return actRecs; }

private:
    void split(uint32_t start, uint32_t n, std::vector<Range>& newHoles);

    // A section may have the empty name, so allocation is a flag of its own.
    bool allocated = false;
    std::string allocName;
    std::map<std::string, uint32_t> actRecs;
    uint32_t cStart = 0;
    uint32_t cSize = 0;
    uint32_t pc = 0;
    MemType type = ram;
    uint16_t cWidthBits = 8;
    bool isOverlay = false;
    bool complete = false;
    // Where each input's piece lies, by input: a section has a piece or a
    // few, so a sorted list serves without a node for every piece.
    struct Load {
        InputId file;
        uint32_t start;
        uint32_t size;
    };
    std::vector<Load> loads;
    const Load* loadOf(InputId file) const;
    void addLoad(InputId file, uint32_t start, uint32_t size);
};

}  // namespace linker
