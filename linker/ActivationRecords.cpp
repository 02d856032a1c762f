// Overlaid activation records: the sections that hold the static frames of
// functions whose locals have the overlay storage class. Each is owned by one
// function; records of functions that never interfere share bytes. They are
// placed last, into the data banks, block by block.
#include <algorithm>

#include "linker/Linker.h"
#include "objfile/TextUtil.h"

namespace linker {

bool Linker::actRecScnExists() const {
    for (const auto& coff : cCoff)
        for (std::size_t i = 0; i < coff->cSymbolTbl.size();
             i += 1 + coff->cSymbolTbl[i].n_numaux) {
            const syment& sym = coff->cSymbolTbl[i];
            // The slot tests come first: most symbols have no auxiliary entry.
            if (sym.n_numaux == 0 || i + 1 >= coff->cSymbolTbl.size() || coff->cSymbolKind[i + 1] != AUX_FCN ||
                !isFcn(sym) || Coff::isExtReference(sym))
                continue;
            if (coff->aux<aux_fcn>(i + 1).x_actscnum != 0) return true;
        }
    return false;
}

void Linker::buildScnActivationRecordMap() {
    for (const auto& coff : cCoff)
        for (std::size_t i = 0; i < coff->cSymbolTbl.size();
             i += 1 + coff->cSymbolTbl[i].n_numaux) {
            const syment& sym = coff->cSymbolTbl[i];
            if (!isFcn(sym) || Coff::isExtReference(sym) || sym.n_numaux == 0 ||
                i + 1 >= coff->cSymbolTbl.size() || coff->cSymbolKind[i + 1] != AUX_FCN)
                continue;
            int16_t section = coff->aux<aux_fcn>(i + 1).x_actscnum;
            auto name = coff->cScnNum.find(section);
            if (section != 0 && name != coff->cScnNum.end()) cScnFunction[name->second] = &sym;
        }
}

// Activation records are placed by the call graph alone: one that no
// function owns, one a SECTION statement names, or a section a function
// claims that holds no activation record cannot be placed soundly.
bool Linker::verifyActRecSections(std::string& msg) const {
    for (const auto& [name, type] : cScnType) {
        if (type != Coff::actrec) continue;
        if (sectionDesc(name) != nullptr) {
            msg = "activation record section '" + name +
                  "' can not be assigned memory in the linker command file.";
            return false;
        }
        if (!cScnFunction.count(name)) {
            msg = "activation record section '" + name + "' has no function that owns it.";
            return false;
        }
    }
    for (const auto& [name, function] : cScnFunction) {
        auto type = cScnType.find(name);
        if (type == cScnType.end() || type->second != Coff::actrec) {
            msg = "section '" + name +
                  "' is named as the activation record of a function but is no activation "
                  "record section.";
            return false;
        }
    }
    return true;
}

bool Linker::allocateActUnassigned(NameSet records, std::vector<Memory>& regions,
                                   std::string& msg) {
    auto sizeOf = [&](const std::string& name) {
        auto it = cScnSize.find(name);
        return it == cScnSize.end() ? 0u : it->second;
    };
    auto interferes = [&](const std::string& a, const std::string& b) {
        const syment* fa = cScnFunction.at(a);
        const syment* fb = cScnFunction.at(b);
        auto reaches = [&](const syment* from, const syment* to) {
            auto it = cInterferenceGraph.find(from);
            return it != cInterferenceGraph.end() && it->second.count(to) != 0;
        };
        return reaches(fa, fb) || reaches(fb, fa);
    };

    RegionSet candidates;
    for (Memory& region : regions)
        if (!region.isProtected() && region.largestHole() != 0)
            candidates.insert({&region, region.largestHole()});

    while (!records.empty() && !candidates.empty()) {
        auto candidate = std::prev(candidates.end());
        Memory* region = candidate->first;
        uint64_t hole = candidate->second;
        NameSet block;
        uint32_t blockLength = 0;

        while (!records.empty()) {
            auto record = std::prev(records.end());
            const std::string name = record->first;
            uint32_t s = record->second;
            uint32_t o = 0;
            // Move behind every placed record it collides with, rescanning
            // from the start after each move; each move raises the offset, so
            // the scan ends.
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [placed, p] : block) {
                    uint32_t q = sizeOf(placed);
                    if (q == 0 || s == 0) continue;
                    uint64_t last = uint64_t(p) + q - 1;
                    uint64_t newLast = uint64_t(o) + s - 1;
                    bool overlap = (o >= p && o <= last) || (newLast >= p && newLast <= last);
                    if (!overlap || !interferes(name, placed)) continue;
                    o = p + q;
                    moved = true;
                    break;
                }
            }
            if (uint64_t(o) + s <= hole) {
                block.insert({name, o});
                blockLength = std::max(blockLength, o + s);
                records.erase(record);
                cScnMem[name] = region;
                continue;
            }
            if (blockLength == 0) {
                msg = "section '" + name + "' can not fit the section. Section '" + name +
                      "' length=" + hexPrint(s, 4);
                return false;
            }
            break;
        }

        region->allocateActRecs(block, blockLength);
        candidates.erase(candidate);
        if (region->largestHole() != 0) candidates.insert({region, region->largestHole()});
    }

    if (records.empty()) return true;
    const auto& [name, s] = *records.begin();
    msg = "section '" + name + "' can not fit the section. Section '" + name +
          "' length=" + hexPrint(s, 4);
    return false;
}

}  // namespace linker
