// The ParserClient operations: each checks its item against what the link
// already holds and records it, or refuses it with a message and changes
// nothing. Names compare exactly, letter case included.
#include <algorithm>

#include "linker/Linker.h"

namespace linker {

bool Linker::AddMinHeapSize(unsigned long size, std::string& msg) {
    if (cHasMinHeapSize) {
        msg = "multiple min heap sizes declared: '" + std::to_string(cMinHeapSize) + "', '" +
              std::to_string(size) + "'";
        return false;
    }
    cMinHeapSize = size;
    cHasMinHeapSize = true;
    return true;
}

bool Linker::AddMapFile(const std::string& name, std::string& msg) {
    if (!cMapFile.empty()) {
        msg = "multiple map files declared: '" + cMapFile + "', '" + name + "'";
        return false;
    }
    cMapFile = name;
    return true;
}

bool Linker::AddOutputFile(const std::string& name, std::string& msg) {
    if (!cOutputFile.empty()) {
        msg = "multiple output files declared: '" + cOutputFile + "', '" + name + "'";
        return false;
    }
    cOutputFile = name;
    return true;
}

bool Linker::AddObjectFile(const std::string& name, std::string& msg) {
    // A set beside the list: a command file may name thousands of objects.
    if (!cObjectFileNames.insert(name).second) {
        msg = "mutliple inclusion of object file '" + name + "' ";
        return false;
    }
    cObjectFile.push_back(name);
    return true;
}

bool Linker::AddLibraryFile(const std::string& name, std::string& msg) {
    if (!cLibraryFileNames.insert(name).second) {
        msg = "mutliple inclusion of library file '" + name + "' ";
        return false;
    }
    cLibraryFile.push_back(name);
    return true;
}

bool Linker::verifyUnique(const Memory& region, bool shared, std::string& msg) const {
    std::vector<const std::vector<Memory>*> lists = {&cCodePage, &cDataBanks, &cAccessBanks};
    if (!shared) lists.push_back(&cShareBanks);
    for (const auto* list : lists)
        for (const Memory& other : *list)
            if (other.getName() == region.getName()) {
                msg = "duplicate definition of memory '" + region.getName() + "' ";
                return false;
            }
    return true;
}

static bool checkOverlap(const std::vector<Memory>& list, const Memory& region,
                         std::string& msg) {
    for (const Memory& other : list)
        if (region.overlap(other)) {
            msg = "memory '" + region.getName() + "' overlaps memory '" + other.getName() + "' ";
            return false;
        }
    return true;
}

bool Linker::verifyCodeNonoverlap(const Memory& region, std::string& msg) const {
    return checkOverlap(cCodePage, region, msg);
}

bool Linker::verifyDataNonoverlap(const Memory& region, std::string& msg) const {
    return checkOverlap(cDataBanks, region, msg) && checkOverlap(cShareBanks, region, msg) &&
           checkOverlap(cAccessBanks, region, msg);
}

bool Linker::AddCodePage(const Memory& region, std::string& msg) {
    if (!verifyUnique(region, false, msg) || !verifyCodeNonoverlap(region, msg)) return false;
    cCodePage.push_back(region);
    return true;
}

bool Linker::AddDataBank(const Memory& region, std::string& msg) {
    if (!verifyUnique(region, false, msg) || !verifyDataNonoverlap(region, msg)) return false;
    cDataBanks.push_back(region);
    return true;
}

bool Linker::AddAccessBank(const Memory& region, std::string& msg) {
    if (!verifyUnique(region, false, msg) || !verifyDataNonoverlap(region, msg)) return false;
    cAccessBanks.push_back(region);
    return true;
}

// Several SHAREBANK statements of one name describe one shared memory mapped
// at several addresses, each time with the same number of locations.
bool Linker::AddShareBank(const Memory& region, std::string& msg) {
    if (!verifyUnique(region, true, msg) || !verifyDataNonoverlap(region, msg)) return false;
    for (const Memory& other : cShareBanks)
        if (other.getName() == region.getName() && other.size() != region.size()) {
            msg = "inconsistent length definitions of SHAREBANK '" + region.getName() + "' ";
            return false;
        }
    cShareBanks.push_back(region);
    return true;
}

static bool namesDataRegion(const Linker& l, const std::string& name) {
    for (const auto* list : {&l.cDataBanks, &l.cShareBanks, &l.cAccessBanks})
        for (const Memory& region : *list)
            if (region.getName() == name) return true;
    return false;
}

bool Linker::AddSectionDesc(const SectionDesc& record, std::string& msg) {
    if (cSectionDescIndex.count(record.getName())) {
        msg = "duplicate definitions of SECTION '" + record.getName() + "' ";
        return false;
    }
    std::vector<Memory>::iterator it;
    if (!record.getLoadMemory().empty() && !hasName(cCodePage, it, record.getLoadMemory())) {
        msg = "undefined CODEPAGE '" + record.getLoadMemory() + "' for SECTION '" +
              record.getName() + "' ";
        return false;
    }
    if (!record.getRunMemory().empty() && !namesDataRegion(*this, record.getRunMemory())) {
        msg = "undefined DATABANK/SHAREBANK '" + record.getRunMemory() + "' for SECTION '" +
              record.getName() + "' ";
        return false;
    }
    cSectionDescIndex.emplace(record.getName(), cSectionDescs.size());
    cSectionDescs.push_back(record);
    return true;
}

const SectionDesc* Linker::sectionDesc(const std::string& name) const {
    auto it = cSectionDescIndex.find(name);
    return it == cSectionDescIndex.end() ? nullptr : &cSectionDescs[it->second];
}

bool Linker::AddStackDesc(const StackDesc& record, std::string& msg) {
    if (cHasStackDesc) {
        msg = "multiple STACK definitions ";
        return false;
    }
    if (!record.getRunMemory().empty() && !namesDataRegion(*this, record.getRunMemory())) {
        msg = "undefined DATABANK/SHAREBANK '" + record.getRunMemory() + "' for STACK. ";
        return false;
    }
    cStackDesc = record;
    cHasStackDesc = true;
    return true;
}

bool Linker::AddLibPath(const std::string& directory, std::string&) {
    cLibPath.push_back(directory);
    return true;
}

bool Linker::AddStrip(bool flag, std::string&) {
    cStrip = flag;
    return true;
}

}  // namespace linker
