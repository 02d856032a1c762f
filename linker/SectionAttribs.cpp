// The section attribute tables: same-named sections of all inputs merged into
// one entry each, with their attributes checked for agreement; and the
// checks of the SECTION statements against the sections' types.
#include <map>
#include <set>

#include "linker/Linker.h"

namespace linker {

bool Linker::buildSectionAttribs(std::string& msg) {
    for (const auto& coff : cCoff) {
        std::set<std::string> seenHere;
        for (const auto& [number, name] : coff->cScnNum) {
            // Two sections of one name in one object would share one header
            // and one piece of data; refusing them keeps neither lost.
            if (!seenHere.insert(name).second) {
                msg = "section '" + name + "' occurs more than once in file '" + coff->cName +
                      "'.";
                return false;
            }
            const scnhdr& hdr = coff->cScnHdr.at(name);
            Coff::ScnType type = Coff::getScnType(hdr);
            auto known = cScnSize.find(name);
            if (known == cScnSize.end()) {
                cScnSize[name] = hdr.s_size;
                if (type == Coff::unknown) {
                    msg = "unknown section type for '" + name + "' in file '" + coff->cName +
                          "'.";
                    return false;
                }
                cScnType[name] = type;
                cScnAbs[name] = Coff::isAbs(hdr);
                cScnShare[name] = Coff::isShared(hdr);
                cScnAccess[name] = Coff::isAccess(hdr);
                if (Coff::isAbs(hdr)) {
                    cScnAbsStart[name] = hdr.s_paddr;
                    cScnAbsSize[name] = hdr.s_size;
                }
                cScnOverlay[name] = Coff::isOverlay(hdr);
                continue;
            }

            bool overlay = Coff::isOverlay(hdr);
            if (overlay != cScnOverlay[name]) {
                msg = "section overlay types for '" + name + "' do not match across input files.";
                return false;
            }
            if (overlay) {
                if (hdr.s_size > known->second) known->second = hdr.s_size;
                if (Coff::isAbs(hdr) != cScnAbs[name]) {
                    msg = "section absolute types for '" + name +
                          "' do not match across input files.";
                    return false;
                }
                if (Coff::isAbs(hdr)) {
                    if (hdr.s_paddr != cScnAbsStart[name]) {
                        msg = "starting addresses for absolute overlay section '" + name +
                              "' do not match across all input files.";
                        return false;
                    }
                    cScnAbsSize[name] = known->second;
                }
            } else {
                known->second += hdr.s_size;
            }
            if (type != cScnType[name]) {
                msg = "section types for '" + name + "' do not match across input files.";
                return false;
            }
            if (Coff::isShared(hdr) != cScnShare[name]) {
                msg = "section share types for '" + name + "' do not match across input files.";
                return false;
            }
            if (Coff::isAccess(hdr) != cScnAccess[name]) {
                msg = "section access types for '" + name + "' do not match across input files.";
                return false;
            }
            if (!overlay && (Coff::isAbs(hdr) || cScnAbs[name])) {
                msg = "section '" + name +
                      "' type is non-overlay and absolute but occurs in more than one input "
                      "file.";
                return false;
            }
        }
    }

    // Pieces of a program-memory section follow one another a whole location
    // each: a piece of odd size on two-byte locations, with another piece
    // behind it, would leave its last byte sharing a word with the next.
    if ((cRomWidthBits + 7) / 8 == 2) {
        std::map<std::string, const Coff*> oddPiece;
        for (const auto& coff : cCoff)
            for (const auto& [number, name] : coff->cScnNum) {
                Coff::ScnType type = cScnType[name];
                if ((type != Coff::code && type != Coff::romdata) || cScnOverlay[name]) continue;
                auto odd = oddPiece.find(name);
                if (odd != oddPiece.end() && odd->second) {
                    msg = "section '" + name + "' in file '" + odd->second->cName +
                          "' has an odd size and can not be followed by the piece of file '" +
                          coff->cName + "' in program memory.";
                    return false;
                }
                oddPiece[name] = coff->cScnHdr.at(name).s_size % 2 ? coff.get() : nullptr;
            }
    }

    // The linker makes the table, the stack and the idata images itself; an
    // input section of such a name would be merged into the generated one.
    for (const auto& [name, type] : cScnType) {
        bool reserved = name == cInitTableName || (cHasStackDesc && name == cStackName);
        std::string ram = getInitRamName(name);
        auto owner = cScnType.find(ram);
        if (ram != name && owner != cScnType.end() && owner->second == Coff::idata)
            reserved = true;
        if (reserved) {
            msg = "section '" + name + "' has a name that the linker reserves for a section it "
                  "generates.";
            return false;
        }
    }
    return true;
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
