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

void Linker::RegionIndex::catchUp(const std::vector<Memory>& list) {
    if (list.size() < indexed_) {  // the list was cut back: start again
        indexed_ = 0;
        firstByName_.clear();
        byStart_.clear();
        hint_ = byStart_.end();
    }
    for (; indexed_ < list.size(); ++indexed_) {
        firstByName_.emplace(list[indexed_].getName(), indexed_);
        byStart_.emplace_hint(hint_, list[indexed_].getPhysicalStart(),
                              Span{list[indexed_].getPhysicalEnd(), indexed_});
    }
}

const Memory* Linker::RegionIndex::named(const std::vector<Memory>& list, const std::string& name) {
    catchUp(list);
    auto it = firstByName_.find(name);
    return it == firstByName_.end() ? nullptr : &list[it->second];
}

// The regions that start at or below the new one's end, from the highest
// start down, overlap it for as long as their ends reach its start. Of
// those, the message names the one declared first.
const Memory* Linker::RegionIndex::firstOverlap(const std::vector<Memory>& list, const Memory& region) {
    catchUp(list);
    std::size_t first = list.size();
    hint_ = byStart_.upper_bound(region.getPhysicalEnd());
    for (auto it = hint_; it != byStart_.begin();) {
        --it;
        if (it->second.end < region.getPhysicalStart()) break;
        first = std::min(first, it->second.position);
    }
    return first == list.size() ? nullptr : &list[first];
}

bool Linker::verifyUnique(const Memory& region, bool shared, std::string& msg) const {
    const std::string& name = region.getName();
    if (cCodePageIndex.named(cCodePage, name) || cDataBankIndex.named(cDataBanks, name) ||
        cAccessBankIndex.named(cAccessBanks, name) || (!shared && cShareBankIndex.named(cShareBanks, name))) {
        msg = "duplicate definition of memory '" + name + "' ";
        return false;
    }
    return true;
}

// True when the new region overlaps nothing; else the message names the
// region it overlaps.
static bool noOverlap(const Memory& region, const Memory* other, std::string& msg) {
    if (!other) return true;
    msg = "memory '" + region.getName() + "' overlaps memory '" + other->getName() + "' ";
    return false;
}

bool Linker::verifyCodeNonoverlap(const Memory& region, std::string& msg) const {
    return noOverlap(region, cCodePageIndex.firstOverlap(cCodePage, region), msg);
}

// The data banks first, then the share banks, then the access banks.
bool Linker::verifyDataNonoverlap(const Memory& region, std::string& msg) const {
    return noOverlap(region, cDataBankIndex.firstOverlap(cDataBanks, region), msg) &&
           noOverlap(region, cShareBankIndex.firstOverlap(cShareBanks, region), msg) &&
           noOverlap(region, cAccessBankIndex.firstOverlap(cAccessBanks, region), msg);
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
// at several addresses, each time with the same number of locations; the
// first of them stands for all, which were checked against it.
bool Linker::AddShareBank(const Memory& region, std::string& msg) {
    if (!verifyUnique(region, true, msg) || !verifyDataNonoverlap(region, msg)) return false;
    const Memory* first = cShareBankIndex.named(cShareBanks, region.getName());
    if (first && first->size() != region.size()) {
        msg = "inconsistent length definitions of SHAREBANK '" + region.getName() + "' ";
        return false;
    }
    cShareBanks.push_back(region);
    return true;
}

bool Linker::namesDataRegion(const std::string& name) const {
    return cDataBankIndex.named(cDataBanks, name) || cShareBankIndex.named(cShareBanks, name) ||
           cAccessBankIndex.named(cAccessBanks, name);
}

bool Linker::AddSectionDesc(const SectionDesc& record, std::string& msg) {
    if (cSectionDescIndex.count(record.getName())) {
        msg = "duplicate definitions of SECTION '" + record.getName() + "' ";
        return false;
    }
    if (!record.getLoadMemory().empty() && !cCodePageIndex.named(cCodePage, record.getLoadMemory())) {
        msg = "undefined CODEPAGE '" + record.getLoadMemory() + "' for SECTION '" +
              record.getName() + "' ";
        return false;
    }
    if (!record.getRunMemory().empty() && !namesDataRegion(record.getRunMemory())) {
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
    if (!record.getRunMemory().empty() && !namesDataRegion(record.getRunMemory())) {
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
