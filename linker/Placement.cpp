// Section placement: absolute sections at their addresses; then the stack and
// the initialised-data table where the command file names their region; then
// the sections of SECTION statements; then the stack and the table if still
// unplaced; then the rest largest first, each by best fit; the activation
// records last.
#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "linker/Linker.h"
#include "linker/OrderedLookup.h"
#include "objfile/TextUtil.h"
#include "platform/check.h"

namespace linker {

namespace {

// Gives each section a region and an address, and records the result for the loading and patching
// that follow. mapSections drives the order; regionListFor turns a section's type and attributes
// into a list of regions, and the allocate functions search that list, by region name, by address
// or by best fit. Successful placements go through placed(), which keeps the name map cScnMem and
// the section index cSections in step. A failure sets msg and stops at once, leaving earlier
// placements in place. The bank boundary warnings read the finished placement and change nothing.
template <typename Map>
auto valueOr(const Map& map, const std::string& key, typename Map::mapped_type fallback) {
    // find() rather than operator[], which would add an entry for an absent key and does not work
    // on a const map.
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

// Input sections answer from the section index; generated ones, such as an initialisation image,
// have no entry there and fall back to cScnType.
Coff::ScnType Linker::sectionType(const std::string& secName) const {
    const LinkSection* section = linkSection(secName);
    return section ? section->type : valueOr(cScnType, secName, Coff::unknown);
}

// A section missing from the index, such as a generated one, counts as not overlaid.
bool Linker::isOverlay(const std::string& secName) const {
    const LinkSection* section = linkSection(secName);
    return section && section->overlay;
}

// The region list of an input section and the region its SECTION statement
// names for it (empty when none); null for a type that has no memory.
std::vector<Memory>* Linker::regionListFor(const std::string& secName, std::string& regionName,
                                           const char*& kind, const SectionDesc* desc, std::string& msg) {
    return regionListFor(secName, linkSection(secName), regionName, kind, desc, msg);
}

// Takes the index entry from the caller so that the name need not be looked up again; section may
// be null for a generated section. On success regionName is overwritten, with an empty text when
// desc is null, so a caller can reuse one string across sections.
std::vector<Memory>* Linker::regionListFor(const std::string& secName, const LinkSection* section,
                                           std::string& regionName, const char*& kind,
                                           const SectionDesc* desc, std::string& msg) {
    Coff::ScnType type = section ? section->type : valueOr(cScnType, secName, Coff::unknown);
    if (type == Coff::code || type == Coff::romdata) {
        // Code and ROM data take the load region of the SECTION statement, data in RAM its run
        // region.
        regionName = desc ? desc->getLoadMemory() : std::string();
        kind = "CODEPAGE";
        return &cCodePage;
    }
    if (type == Coff::idata || type == Coff::udata) {
        regionName = desc ? desc->getRunMemory() : std::string();
        // Share is tested before access, so a section with both attributes goes to the shared
        // banks.
        if (section && section->share) {
            kind = "SHAREBANK";
            return &cShareBanks;
        }
        if (section && section->access) {
            kind = "ACCESSBANK";
            return &cAccessBanks;
        }
        kind = "DATABANK";
        return &cDataBanks;
    }
    msg = "unknown section type for section '" + secName + "'.";
    return nullptr;
}

// The order of the steps is the priority: what has the least freedom goes first, while the holes
// are still there. Moving a step changes addresses and can make a link fail that fitted before.
bool Linker::mapSections(std::string& msg) {
    std::string regionName;
    const char* kind = nullptr;
    if (!verifyActRecSections(msg)) return false;

    // Absolute sections cannot move, so they claim their addresses before anything that can be
    // placed elsewhere.
    for (const auto& [name, isAbs] : cScnAbs) {
        if (!isAbs) continue;
        const SectionDesc* desc = sectionDesc(name);
        std::vector<Memory>* list = regionListFor(name, regionName, kind, desc, msg);
        if (!list) return false;
        uint32_t start = cScnAbsStart[name], length = cScnAbsSize[name];
        bool overlay = isOverlay(name);
        bool ok = desc ? allocateAbsAssigned(*list, regionName, name, start, length, overlay, msg)
                       : allocateAbsUnassigned(*list, name, start, length, overlay, msg);
        if (!ok) return false;
    }

    // Here and further down the tests are exact opposites, so the stack and the table are each
    // attempted once, either before or after the sections of SECTION statements.
    if (isStackAssigned() && !allocateStack(msg)) return false;
    if (isInitTableAssigned() && !allocateInitTable(msg)) return false;

    // The ROM images of initialised data are generated, not read from an object, so their names
    // are derived here; a SECTION statement may name an image as well as an input section.
    std::set<std::string> images;
    for (const auto& [name, type] : cScnType)
        if (type == Coff::idata) images.insert(getInitImageName(name));

    std::vector<std::string> assigned;
    std::set<std::string> described;
    for (const SectionDesc& desc : cSectionDescs) {
        std::string name = desc.getName();
        // Everything named in a statement is noted, even an absolute section or an unknown name,
        // while assigned takes only relocatable sections and images. The later pass uses described
        // to leave out what has been dealt with here.
        described.insert(name);
        auto abs = cScnAbs.find(name);
        if ((abs != cScnAbs.end() && !abs->second) || images.count(name)) assigned.push_back(name);
    }
    // Follows the order of the SECTION statements, not size.
    for (const std::string& name : assigned) {
        if (images.count(name)) {
            if (!allocateInitSection(name, msg)) return false;
            continue;
        }
        const SectionDesc* desc = sectionDesc(name);
        std::vector<Memory>* list = regionListFor(name, regionName, kind, desc, msg);
        if (!list ||
            !allocateRelAssigned(*list, regionName, name, cScnSize[name], isOverlay(name), msg))
            return false;
    }

    if (!isStackAssigned() && !allocateStack(msg)) return false;
    if (!isInitTableAssigned() && !allocateInitTable(msg)) return false;

    // The rest largest first; of equal sizes the one listed last first.
    // Each keeps its entry in the section index: the placement of thousands
    // of sections would otherwise look every name up again at every step.
    struct Unplaced {
        const std::string* name;
        uint32_t size;
        std::size_t section;  // its entry in cSections, npos for a generated section
    };
    std::vector<Unplaced> rest;
    // A deque because rest holds pointers to these strings: adding at its end does not move
    // existing elements, as a growing vector would.
    std::deque<std::string> imageNames;
    OrderedLookup types(cScnType);
    OrderedLookup sizes(cScnSize);
    for (const auto& [name, isAbs] : cScnAbs) {
        Coff::ScnType type = types[name];
        // Activation records are left for the last step, and described sections already have their
        // place.
        if (!isAbs && !described.count(name) && type != Coff::actrec)
            rest.push_back({&name, sizes[name], cSectionIndex.find(name)});
        // Independent of the test above: an absolute or described data section still needs its
        // image placed, unless the image has a statement of its own.
        if (type == Coff::idata && !described.count(getInitImageName(name))) {
            const std::string& image = imageNames.emplace_back(getInitImageName(name));
            // For an image the size only decides its turn; allocateInitSection works out the
            // length from the RAM section.
            rest.push_back({&image, valueOr(cScnSize, image, 0u), objfile::NameIndex::npos});
        }
    }
    // Sorting upwards and walking backwards puts the later of two equals first: A = 4, B = 8, C =
    // 8 are placed as C, B, A. A stable descending sort would give B, C, A and so other addresses.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Unplaced& a, const Unplaced& b) { return a.size < b.size; });
    cScnMem.reserve(cScnMem.size() + rest.size());
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        const std::string& name = *it->name;
        if (it->section == objfile::NameIndex::npos) {
            // An input section never has an image's name: the attribute
            // pass refuses one.
            if (images.count(name)) {
                if (!allocateInitSection(name, msg)) return false;
                continue;
            }
            std::vector<Memory>* list = regionListFor(name, regionName, kind, nullptr, msg);
            if (!list || !allocateRelUnassigned(*list, kind, name, it->size, isOverlay(name), msg)) return false;
            continue;
        }
        const LinkSection& section = cSections[it->section];
        std::vector<Memory>* list = regionListFor(name, &section, regionName, kind, nullptr, msg);
        if (!list || !allocateRelUnassigned(*list, kind, name, it->section, it->size, section.overlay, msg))
            return false;
    }

    NameSet actRecs;
    // Only records with an owning function are collected; the check at the end reports the others.
    for (const auto& [name, function] : cScnFunction) actRecs.insert({name, cScnSize[name]});
    if (!actRecs.empty() && !allocateActUnassigned(actRecs, cDataBanks, msg)) return false;

    // Every input section needs a place before it can be loaded.
    for (const auto& [name, type] : cScnType) {
        if (cScnMem.count(name)) continue;
        if (type == Coff::actrec)
            msg = "activation record section '" + name + "' has no function that owns it.";
        else
            msg = "section '" + name + "' could not be placed.";
        return false;
    }
    // Comes last because it requires a region for each section in the index.
    indexPlacement();
    return true;
}

std::vector<Linker::InputSection>& Linker::inputSections(InputId id) {
    // The id indexes cInputSections directly, so that list must run parallel to cCoff.
    PLATFORM_CHECK(cInputSections.size() == cCoff.size());
    return cInputSections[id];
}

// The start of one object's contribution to the section, unlike allocatedStart, which asks for the
// start of the section as a whole. It requires that this object's part has already been loaded
// into the range.
uint32_t Linker::loadedStart(InputId id, const InputSection& input) const {
    const Range* range = cSections[input.section].allocation;
    PLATFORM_CHECK(range != nullptr && range->isLoaded(id));
    return range->getStart(id, *input.name);
}

uint32_t Linker::allocatedStart(const LinkSection& section) const {
    PLATFORM_CHECK(section.allocation != nullptr);
    return section.allocation->getStart(*section.name);
}

void Linker::placed(const std::string& secName, Memory* region, Range* allocation) {
    placed(secName, cSectionIndex.find(secName), region, allocation);
}

// Stores plain pointers to a region inside one of the region vectors. Adding or removing regions
// after placement has begun could move them and leave these pointers dangling.
void Linker::placed(const std::string& secName, std::size_t section, Memory* region, Range* allocation) {
    cScnMem[secName] = region;
    // A generated section has no index entry and is found through cScnMem alone.
    if (section == objfile::NameIndex::npos) return;
    cSections[section].memory = region;
    cSections[section].allocation = allocation;
}

// Completes the index for sections whose allocation was not set through placed(), by looking their
// range up in the region that cScnMem names. Entries already filled are skipped, so running it
// again does no harm.
void Linker::indexPlacement() {
    for (LinkSection& section : cSections) {
        if (section.allocation != nullptr) continue;
        auto mem = cScnMem.find(*section.name);
        PLATFORM_CHECK(mem != cScnMem.end());
        section.memory = mem->second;
        section.allocation = mem->second->allocation(*section.name);
        PLATFORM_CHECK(section.allocation != nullptr);
    }
}

bool Linker::allocateRelUnassigned(std::vector<Memory>& regions, const char* kind, const std::string& secName,
                                   uint32_t length, bool overlay, std::string& msg) {
    return allocateRelUnassigned(regions, kind, secName, cSectionIndex.find(secName), length, overlay, msg);
}

// Best fit by largest hole: the candidates are tried from the smallest upwards and the first that
// can take the section wins, which keeps large holes for large sections. section may be npos; the
// type then comes from cScnType.
bool Linker::allocateRelUnassigned(std::vector<Memory>& regions, const char* kind, const std::string& secName,
                                   std::size_t section, uint32_t length, bool overlay, std::string& msg) {
    // The regions by their largest hole, equal ones in list order: a few
    // regions, ordered by insertion without a node for each.
    std::vector<std::pair<Memory*, uint32_t>> candidates;
    candidates.reserve(regions.size());
    for (Memory& region : regions) {
        uint32_t largest = region.largestHole();
        // A PROTECTED region takes only what is directed to it, and one without a hole cannot take
        // anything.
        if (region.isProtected() || largest == 0) continue;
        auto at = candidates.end();
        while (at != candidates.begin() && largest < std::prev(at)->second) --at;
        candidates.insert(at, {&region, largest});
    }
    const Coff::ScnType type = section != objfile::NameIndex::npos ? cSections[section].type
                                                                    : valueOr(cScnType, secName, Coff::unknown);
    // With 8-bit wide ROM an instruction word covers two addresses, so code needs an even start;
    // ROM data may start anywhere.
    uint16_t alignment = cRomWidthBits == 8 && type == Coff::code ? 2 : 1;
    for (const auto& [region, largest] : candidates) {
        // The largest hole alone does not settle it, since alignment can cost an address: a hole
        // of 4 starting at an odd address cannot take 4 aligned bytes.
        if (!region->canFit(length, alignment)) continue;
        placed(secName, section, region, region->allocateSection(secName, length, overlay, alignment));
        return true;
    }
    msg = "section '" + secName + "' can not fit the section. Section '" + secName +
          "' length=" + hexPrint(length, 4);
    // Where no region of the section's kind could take it at all, say why:
    // the length alone then points nowhere.
    if (candidates.empty()) {
        // Regions that are merely full, or a mix of full and protected ones, satisfy neither case
        // below and get the plain length message.
        const bool allProtected =
            !regions.empty() &&
            std::all_of(regions.begin(), regions.end(), [](const Memory& r) { return r.isProtected(); });
        const std::string article = kind[0] == 'A' ? "an " : "a ";
        if (regions.empty())
            msg += "; it goes only into " + article + kind + ", and the linker command file declares none.";
        else if (allProtected)
            msg += "; it goes only into " + article + kind + ", and every " + kind +
                   " is PROTECTED: name the section in a SECTION statement, or declare a region without "
                   "PROTECTED.";
    }
    return false;
}

// Places a section in the one region its statement names. There is no isProtected() test here, as
// naming the region is what opens a PROTECTED one, and no other region is tried when the section
// does not fit.
bool Linker::allocateRelAssigned(std::vector<Memory>& regions, const std::string& regionName,
                                 const std::string& secName, uint32_t length, bool overlay,
                                 std::string& msg) {
    std::vector<Memory>::iterator region;
    // hasName also sets region to the match, so the iterator may be used only after it returns
    // true.
    if (!hasName(regions, region, regionName)) {
        msg = "section '" + secName + "' has a memory '" + regionName +
              "' which is not defined in the linker command file.";
        return false;
    }
    uint16_t alignment =
        cRomWidthBits == 8 && sectionType(secName) == Coff::code ? 2 : 1;
    if (!region->canFit(length, alignment)) {
        msg = "section '" + secName + "' has a memory '" + regionName +
              "' which can not fit the section. Section '" + secName +
              "' length=" + hexPrint(length, 4) + ".";
        return false;
    }
    placed(secName, &*region, region->allocateSection(secName, length, overlay, alignment));
    return true;
}

// A relocatable section can be shifted to an even address, but an absolute one must stay where it
// is, so an odd start such as 0x1001 is refused for code on 8-bit wide ROM.
static bool oddCodeStart(const Linker& l, const std::string& secName, uint32_t start) {
    auto type = l.cScnType.find(secName);
    return l.cRomWidthBits == 8 && type != l.cScnType.end() && type->second == Coff::code &&
           start % 2 != 0;
}

bool Linker::allocateAbsAssigned(std::vector<Memory>& regions, const std::string& regionName,
                                 const std::string& secName, uint32_t start, uint32_t length,
                                 bool overlay, std::string& msg) {
    if (oddCodeStart(*this, secName, start)) {
        msg = "Absolute code section '" + secName + "' must start at a word-aligned address.";
        return false;
    }
    std::vector<Memory>::iterator region;
    if (!hasName(regions, region, regionName)) {
        msg = "section '" + secName + "' has a memory '" + regionName +
              "' which is not defined in the linker command file.";
        return false;
    }
    if (!region->canFitAt(start, length)) {
        msg = "section '" + secName + "' has a memory '" + regionName +
              "' which can not fit the absolute section. Section '" + secName +
              "' start=" + hexPrint(start, 4) + ", length=" + hexPrint(length, 4) + ".";
        return false;
    }
    placed(secName, &*region, region->allocateAbsSection(secName, start, length, overlay));
    return true;
}

// Takes the first region in list order that can hold the whole range. Best fit has no part in it
// because the address is given, and PROTECTED is not tested here.
bool Linker::allocateAbsUnassigned(std::vector<Memory>& regions, const std::string& secName,
                                   uint32_t start, uint32_t length, bool overlay,
                                   std::string& msg) {
    if (oddCodeStart(*this, secName, start)) {
        msg = "Absolute code section '" + secName + "' must start at a word-aligned address.";
        return false;
    }
    for (Memory& region : regions) {
        if (!region.canFitAt(start, length)) continue;
        placed(secName, &region, region.allocateAbsSection(secName, start, length, overlay));
        return true;
    }
    msg = "section '" + secName + "' can not fit the absolute section. Section '" + secName +
          "' start=" + hexPrint(start, 4) + ", length=" + hexPrint(length, 4);
    return false;
}

bool Linker::allocateInitSection(const std::string& imageName, std::string& msg) {
    std::string ramName = getInitRamName(imageName);
    // The length follows from the RAM section, since the image is generated from it;
    // getInitImageSize converts the RAM size to the space needed in ROM.
    uint32_t length = static_cast<uint32_t>(getInitImageSize(valueOr(cScnSize, ramName, 0u)));
    std::string image = getInitImageName(ramName);
    bool ok;
    if (const SectionDesc* desc = sectionDesc(image)) {
        // The image lives in ROM, so a statement for it may name a load region only.
        if (!desc->getRunMemory().empty()) {
            msg = "section '" + image +
                  "' can not have a 'RAM' memory attribute specified in the linker command file.";
            return false;
        }
        ok = allocateRelAssigned(cCodePage, desc->getLoadMemory(), image, length, false, msg);
    } else {
        ok = allocateRelUnassigned(cCodePage, "CODEPAGE", image, length, false, msg);
    }
    // From here on the image counts as ROM data in type lookups. It is entered only on success, so
    // a failed placement leaves no type behind.
    if (ok) cScnType[imageName] = Coff::romdata;
    return ok;
}

bool Linker::isInitTableAssigned() const {
    return sectionDesc(cInitTableName) != nullptr;
}

// One address beyond 16 bits, in ROM or RAM, is enough to make the fields of all table entries
// wide.
static bool wideTableFields(DvsProc device) {
    return getMaxROMAddr(device) > 0xFFFF || getMaxRAMAddr(device) > 0xFFFF;
}

// Counts initialised sections that are not empty, then adds 2 to the entries: three sections take
// 6 * 3 + 2 = 20, or 38 with wide fields. With none the result still covers those 2, so the table
// is not empty. The sum is then converted to ROM space like an image.
uint32_t Linker::getInitTableSize() const {
    uint32_t n = 0;
    for (const auto& [name, type] : cScnType)
        if (type == Coff::idata && valueOr(cScnSize, name, 0u) != 0) ++n;
    uint32_t length = (wideTableFields(cProcessor) ? 12 : 6) * n + 2;
    return static_cast<uint32_t>(getInitImageSize(length));
}

bool Linker::allocateInitTable(std::string& msg) {
    uint32_t length = getInitTableSize();
    bool ok;
    if (const SectionDesc* desc = sectionDesc(cInitTableName)) {
        if (!desc->getRunMemory().empty()) {
            msg = "section '" + desc->getName() +
                  "' contains initialized rom data and can not have a 'RAM' memory attribute "
                  "specified in the linker command file.";
            return false;
        }
        ok = allocateRelAssigned(cCodePage, desc->getLoadMemory(), cInitTableName, length, false,
                                 msg);
    } else {
        ok = allocateRelUnassigned(cCodePage, "CODEPAGE", cInitTableName, length, false, msg);
    }
    if (!ok) return false;
    // The symbol gets its value here because the address of the table is not known earlier; at()
    // relies on the successful allocation having entered the table in cScnMem.
    cCinitSym.n_value = cScnMem.at(cInitTableName)->getAllocatedStart(cInitTableName);
    return true;
}

// False also when there is no stack statement at all; allocateStack then succeeds without placing
// anything.
bool Linker::isStackAssigned() const {
    return cHasStackDesc && !cStackDesc.getRunMemory().empty();
}

bool Linker::allocateStack(std::string& msg) {
    if (!cHasStackDesc) return true;
    uint32_t size = static_cast<uint32_t>(cStackDesc.getSize());
    std::string ramName = cStackDesc.getRunMemory();
    // Without a named region the stack is placed by best fit among the data banks, leaving out
    // protected ones.
    if (ramName.empty()) return allocateRelUnassigned(cDataBanks, "DATABANK", cStackName, size, false, msg);
    // The statement gives just a name, so the three kinds of RAM region are searched in turn and
    // the first list that has it is used.
    for (auto* list : {&cDataBanks, &cShareBanks, &cAccessBanks}) {
        std::vector<Memory>::iterator it;
        if (hasName(*list, it, ramName))
            return allocateRelAssigned(*list, ramName, cStackName, size, false, msg);
    }
    // Reached when no list has the name. The call then fails in its own lookup and supplies the
    // message about an undefined memory.
    return allocateRelAssigned(cDataBanks, ramName, cStackName, size, false, msg);
}

// Compiled code that has selected the bank of one variable takes the other
// variables of its section to lie in the same bank. Best fit knows nothing
// of banks, so a DATABANK wider than a bank can receive a section across a
// boundary, and that code then reaches bytes of another bank without a word:
// the link says so. A section larger than a bank always lies across one,
// and is then right only where the code does not select one bank for it.
// Absolute, shared and access-bank sections are placed or reached otherwise.
//
// Code compiled for a stack of one bank moves its stack and frame pointers
// by their low bytes alone, so a stack across a boundary breaks it. The
// objects do not record which stack model their code was compiled for, so
// every such stack is named.
std::vector<std::string> Linker::bankBoundaryWarnings() const {
    std::vector<std::pair<std::string, std::string>> found;
    const uint32_t bank = cProcessor ? getLocationsPerBank(cProcessor) : 0;
    // Without a processor or a bank size there are no boundaries to check, and the divisions below
    // need a bank that is not zero.
    if (bank == 0) return {};
    // The first boundary inside [start, start + size), or 0 when none.
    auto boundaryIn = [bank](uint32_t start, uint32_t size) -> uint32_t {
        // Compares the banks of the first and last location. With banks of 0x100, start 0xF0 and
        // size 0x20 end at 0x10F, so the result is 0x100. The size test comes first because size -
        // 1 would wrap for an empty section. A real boundary is at least one bank up, which leaves
        // 0 free to mean none.
        if (size == 0 || start / bank == (start + size - 1) / bank) return 0;
        return (start / bank + 1) * bank;
    };
    auto warning = [](const std::string& name, const Memory& memory, uint32_t boundary, uint32_t start,
                      uint32_t size, const char* consequence) {
        return "section '" + name + "' in memory '" + memory.getName() + "' crosses the bank boundary at " +
               hexPrint(boundary, 4) + ". Section '" + name + "' start=" + hexPrint(start, 4) +
               ", length=" + hexPrint(size, 4) + "; " + consequence;
    };
    for (const LinkSection& section : cSections) {
        // A section without an allocation is passed over, so calling this before placement yields
        // no section warnings.
        if (section.abs || section.share || section.access || section.allocation == nullptr) continue;
        if (section.type != Coff::idata && section.type != Coff::udata && section.type != Coff::actrec) continue;
        const uint32_t size = valueOr(cScnSize, *section.name, 0u);
        const uint32_t start = section.allocation->getStart(*section.name);
        const uint32_t boundary = boundaryIn(start, size);
        if (boundary == 0) continue;
        const char* consequence =
            size <= bank ? "code that selects one bank for all of its variables will not reach those on the "
                           "other side."
                         : "it is larger than a bank, and code that selects one bank for all of its "
                           "variables reaches it correctly only through a pointer.";
        found.emplace_back(*section.name, warning(*section.name, *section.memory, boundary, start, size, consequence));
    }
    // The stack is generated rather than read from an object, so it is looked up by name in
    // cScnMem, and its size comes from the region.
    if (cHasStackDesc) {
        auto placed = cScnMem.find(cStackName);
        if (placed != cScnMem.end() && placed->second != nullptr) {
            const Memory& memory = *placed->second;
            const uint32_t start = memory.getAllocatedStart(cStackName);
            const uint32_t size = memory.getAllocatedSize(cStackName);
            if (const uint32_t boundary = boundaryIn(start, size))
                found.emplace_back(cStackName,
                                   warning(cStackName, memory, boundary, start, size,
                                           "code compiled without the large-stack option (-ls) moves its "
                                           "stack pointers within one bank and fails on the other side."));
        }
    }
    // Sorting by section name makes the output independent of the order in the index and puts the
    // stack among the rest.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> warnings;
    warnings.reserve(found.size());
    // The binding is a non-const reference so that the texts can be moved out; found is not used
    // afterwards.
    for (auto& [name, text] : found) warnings.push_back(std::move(text));
    return warnings;
}

}  // namespace linker
