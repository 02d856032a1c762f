// One row of the map file's section table.
#pragma once

#include <string>

#include "objfile/Coff.h"

namespace linker {

// Keeps a section's name, placement and attribute flags as plain values, with a comparison that
// orders such rows by start address.
class SectionInfo {
public:
    enum Location { progMem = 0, dataMem = 1 };

    SectionInfo() = default;
    SectionInfo(const std::string& name, unsigned long address, unsigned long size,
                Location location, Coff::ScnType type, bool abs, bool shared, bool access)
        : cName(name), cAddress(address), cSize(size), cLocation(location), cType(type),
          cAbs(abs), cShared(shared), cAccess(access) {}

    std::string cName;
    unsigned long cAddress = 0;
    unsigned long cSize = 0;
    Location cLocation = progMem;
    Coff::ScnType cType = Coff::unknown;
    bool cAbs = false;
    bool cShared = false;
    bool cAccess = false;
};

// Only the address counts: a progMem row and a dataMem row both at 0x100 are equivalent here, so
// an unstable sort may leave them in either order.
inline bool sectioninfo_address_less(const SectionInfo& a, const SectionInfo& b) {
    return a.cAddress < b.cAddress;
}

}  // namespace linker
