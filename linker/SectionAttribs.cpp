// The section attribute tables: same-named sections of all inputs merged into
// one entry each, with their attributes checked for agreement; and the
// checks of the SECTION statements against the sections' types.
#include <algorithm>
#include <map>
#include <set>

#include "linker/Linker.h"
#include "linker/NameOrder.h"
#include "objfile/NameIndex.h"

namespace linker {

namespace {

// The attributes of one section name merged over the inputs so far.
struct Merged {
    uint32_t size = 0;
    bool typed = false;  // false until a known type is recorded
    Coff::ScnType type = Coff::unknown;
    bool abs = false;
    bool share = false;
    bool access = false;
    bool overlay = false;
    bool hasAbsPlace = false;
    uint32_t absStart = 0;
    uint32_t absSize = 0;
};

}  // namespace

bool Linker::buildSectionAttribs(std::string& msg) {
    // Each name is found by hash while the inputs are walked; the tables by
    // name are filled from the merged entries at the end, in name order.
    objfile::NameIndex& index = cSectionIndex;
    index = objfile::NameIndex();
    std::vector<Merged> merged;
    cSections.clear();
    cInputSections.assign(cCoff.size(), {});

    auto publish = [&] {
        const std::vector<std::size_t> order =
            nameOrder(merged.size(), [&](std::size_t k) -> const std::string& { return *cSections[k].name; });
        for (std::size_t k : order) {
            const std::string& name = *cSections[k].name;
            const Merged& m = merged[k];
            cScnSize.insert_or_assign(cScnSize.end(), name, m.size);
            if (!m.typed) continue;
            auto type = cScnType.insert_or_assign(cScnType.end(), name, m.type);
            cScnAbs.insert_or_assign(cScnAbs.end(), name, m.abs);
            if (m.hasAbsPlace) {
                cScnAbsStart[name] = m.absStart;
                cScnAbsSize[name] = m.absSize;
            }
            cSections[k].name = &type->first;
            cSections[k].type = m.type;
            cSections[k].abs = m.abs;
            cSections[k].share = m.share;
            cSections[k].access = m.access;
            cSections[k].overlay = m.overlay;
        }
    };
    auto fail = [&](std::string text) {
        msg = std::move(text);
        publish();
        return false;
    };

    for (InputId id = 0; id < cCoff.size(); ++id) {
        Coff* coff = cCoff[id].get();
        std::vector<InputSection>& inputs = cInputSections[id];
        inputs.reserve(coff->cScnNum.size());
        for (const Coff::SectionParts& part : coff->sectionParts()) {
            const std::string& name = *part.name;
            // Two sections of one name in one object would share one header
            // and one piece of data; refusing them keeps neither lost.
            if (!part.firstOfName)
                return fail("section '" + name + "' occurs more than once in file '" + coff->cName + "'.");
            const scnhdr& hdr = part.header ? *part.header : coff->cScnHdr.at(name);
            Coff::ScnType type = Coff::getScnType(hdr);
            const std::size_t known = index.insert(name, merged.size());
            inputs.push_back({part.number, part.name, part.header, part.data, part.relocs, part.lines, known});
            if (known == merged.size()) {
                LinkSection section;
                section.name = part.name;
                cSections.push_back(section);
                Merged& m = merged.emplace_back();
                m.size = hdr.s_size;
                if (type == Coff::unknown)
                    return fail("unknown section type for '" + name + "' in file '" + coff->cName + "'.");
                m.typed = true;
                m.type = type;
                m.abs = Coff::isAbs(hdr);
                m.share = Coff::isShared(hdr);
                m.access = Coff::isAccess(hdr);
                if (m.abs) {
                    m.hasAbsPlace = true;
                    m.absStart = hdr.s_paddr;
                    m.absSize = hdr.s_size;
                }
                m.overlay = Coff::isOverlay(hdr);
                continue;
            }

            Merged& m = merged[known];
            bool overlay = Coff::isOverlay(hdr);
            if (overlay != m.overlay)
                return fail("section overlay types for '" + name + "' do not match across input files.");
            if (overlay) {
                if (hdr.s_size > m.size) m.size = hdr.s_size;
                if (Coff::isAbs(hdr) != m.abs)
                    return fail("section absolute types for '" + name + "' do not match across input files.");
                if (Coff::isAbs(hdr)) {
                    if (hdr.s_paddr != m.absStart)
                        return fail("starting addresses for absolute overlay section '" + name +
                                    "' do not match across all input files.");
                    m.absSize = m.size;
                }
            } else {
                m.size += hdr.s_size;
            }
            if (type != m.type)
                return fail("section types for '" + name + "' do not match across input files.");
            if (Coff::isShared(hdr) != m.share)
                return fail("section share types for '" + name + "' do not match across input files.");
            if (Coff::isAccess(hdr) != m.access)
                return fail("section access types for '" + name + "' do not match across input files.");
            if (!overlay && (Coff::isAbs(hdr) || m.abs))
                return fail("section '" + name +
                            "' type is non-overlay and absolute but occurs in more than one input "
                            "file.");
        }
    }
    publish();

    // Pieces of a program-memory section follow one another a whole location
    // each: a piece of odd size on two-byte locations, with another piece
    // behind it, would leave its last byte sharing a word with the next.
    if ((cRomWidthBits + 7) / 8 == 2) {
        // The input whose piece of each section came last, when its size was odd.
        std::vector<const Coff*> oddPiece(cSections.size(), nullptr);
        for (InputId id = 0; id < cCoff.size(); ++id)
            for (const InputSection& input : cInputSections[id]) {
                Coff::ScnType type = merged[input.section].type;
                if ((type != Coff::code && type != Coff::romdata) || merged[input.section].overlay) continue;
                const Coff*& odd = oddPiece[input.section];
                if (odd) {
                    msg = "section '" + *input.name + "' in file '" + odd->cName +
                          "' has an odd size and can not be followed by the piece of file '" +
                          cCoff[id]->cName + "' in program memory.";
                    return false;
                }
                const scnhdr& hdr = input.header ? *input.header : cCoff[id]->cScnHdr.at(*input.name);
                odd = hdr.s_size % 2 ? cCoff[id].get() : nullptr;
            }
    }

    // The linker makes the table, the stack and the idata images itself; an
    // input section of such a name would be merged into the generated one.
    for (const auto& [name, type] : cScnType) {
        bool reserved = name == cInitTableName || (cHasStackDesc && name == cStackName);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "_i") == 0) {
            auto owner = cScnType.find(getInitRamName(name));
            if (owner != cScnType.end() && owner->second == Coff::idata) reserved = true;
        }
        if (reserved) {
            msg = "section '" + name + "' has a name that the linker reserves for a section it "
                  "generates.";
            return false;
        }
    }
    return true;
}

const Linker::LinkSection* Linker::linkSection(const std::string& name) const {
    std::size_t k = cSectionIndex.find(name);
    return k == objfile::NameIndex::npos ? nullptr : &cSections[k];
}

bool Linker::verifySectionDesc(std::string& msg) {
    for (const SectionDesc& desc : cSectionDescs) {
        auto it = cScnType.find(desc.getName());
        if (it == cScnType.end()) continue;
        const std::string name = desc.getName();
        bool hasRam = !desc.getRunMemory().empty(), hasRom = !desc.getLoadMemory().empty();
        switch (it->second) {
        case Coff::code:
            if (hasRam) {
                msg = "section '" + name + "' contains code and can not have a 'RAM' memory "
                      "attribute specified in the linker command file.";
                return false;
            }
            break;
        case Coff::idata:
            if (hasRom) {
                msg = "section '" + name + "' contains initialized data and can not have a "
                      "'ROM' memory attribute specified in the linker command file.";
                return false;
            }
            break;
        case Coff::udata:
            if (hasRom) {
                msg = "section '" + name + "' contains uninitialized data and can not have a "
                      "'ROM' memory attribute specified in the linker command file.";
                return false;
            }
            break;
        case Coff::romdata:
            if (hasRam) {
                msg = "section '" + name + "' contains initialized rom data and can not have a "
                      "'RAM' memory attribute specified in the linker command file.";
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

std::string Linker::getInitImageName(const std::string& name) const { return name + "_i"; }

std::string Linker::getInitRamName(const std::string& name) const {
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "_i") == 0)
        return name.substr(0, name.size() - 2);
    return name;
}

unsigned long Linker::getInitImageSize(unsigned long n) const {
    return cRomWidthBits % 8 != 0 ? 2 * n : n;
}

}  // namespace linker
