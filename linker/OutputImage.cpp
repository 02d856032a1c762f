// The executable built from the linked inputs: section numbering, symbol
// table, raw data with the idata images and the table, line numbers, section
// headers and the file headers.
#include <algorithm>
#include <cstring>
#include <set>

#include "LanguageToolShared/mginst.h"
#include "linker/Linker.h"
#include "objfile/Version.h"

namespace linker {

void Linker::appendOutputString(const std::string& text) {
    StringTable& table = cOutput.cStringTbl;
    uint32_t offset = 4;
    if (!table.empty()) {
        auto last = std::prev(table.end());
        offset = last->first + static_cast<uint32_t>(last->second.size()) + 1;
    }
    table[offset] = text;
    cOutputStringOffsets.emplace(text, offset);
}

void Linker::nameOutputSection(scnhdr& hdr, const std::string& name) const {
    auto known = cOutputStringOffsets.find(name);
    if (name.size() <= 8 || known == cOutputStringOffsets.end()) {
        Coff::setName(hdr, cOutput.cStringTbl, name);
        return;
    }
    hdr.set_s_offset(known->second);
}

bool Linker::buildOutputScnNum(std::string&) {
    std::set<std::string> numbered;
    auto number = [&](const std::string& name) {
        numbered.insert(name);
        cOutput.cScnNum[static_cast<int>(cOutput.cScnNum.size()) + 1] = name;
    };
    for (const auto& coff : cCoff)
        for (const auto& [n, name] : coff->cScnNum) {
            if (numbered.count(name)) continue;
            number(name);
            auto type = cScnType.find(name);
            if (type != cScnType.end() && type->second == Coff::idata)
                number(getInitImageName(name));
        }
    number(cInitTableName);
    if (cHasStackDesc) number(cStackName);
    return true;
}

bool Linker::buildOutputSymbolTbl(std::string&) {
    if (cStrip) return true;
    std::map<std::string, int> outNumber;
    for (const auto& [n, name] : cOutput.cScnNum) outNumber[name] = n;

    uint32_t base = 0;
    for (InputId id = 0; id < cCoff.size(); ++id) {
        const Coff& coff = *cCoff[id];
        cSymbolBase[id] = base;
        std::size_t slots = coff.cSymbolTbl.size();
        for (std::size_t i = 0; i < slots; i += 1 + coff.cSymbolTbl[i].n_numaux) {
            syment sym = coff.cSymbolTbl[i];
            if (sym.n_scnum > 0) {
                auto name = coff.cScnNum.find(sym.n_scnum);
                if (name != coff.cScnNum.end())
                    sym.n_scnum = static_cast<int16_t>(outNumber.at(name->second));
            }
            cOutput.cSymbolTbl.push_back(sym);
            cOutput.cSymbolKind.push_back(AUX_NONE);
            std::size_t numaux = std::min<std::size_t>(sym.n_numaux, slots - i - 1);
            for (std::size_t a = 1; a <= numaux; ++a) {
                syment slot = coff.cSymbolTbl[i + a];
                int kind = coff.cSymbolKind[i + a];
                if (a == 1) {
                    switch (kind) {
                    case AUX_TAG: {
                        aux_tag aux = toAux<aux_tag>(slot);
                        aux.x_endndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    case AUX_EOS: {
                        aux_eos aux = toAux<aux_eos>(slot);
                        aux.x_tagndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    case AUX_FCN: {
                        aux_fcn aux = toAux<aux_fcn>(slot);
                        aux.x_tagndx += base;
                        aux.x_endndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    case AUX_ARR: {
                        aux_arr aux = toAux<aux_arr>(slot);
                        aux.x_tagndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    case AUX_BOBF: {
                        aux_bobf aux = toAux<aux_bobf>(slot);
                        aux.x_endndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    case AUX_VAR: {
                        aux_var aux = toAux<aux_var>(slot);
                        aux.x_tagndx += base;
                        slot = fromAux(aux);
                        break;
                    }
                    default:
                        break;
                    }
                }
                cOutput.cSymbolTbl.push_back(slot);
                cOutput.cSymbolKind.push_back(kind);
            }
        }
        base += static_cast<uint32_t>(slots);
    }
    return true;
}

bool Linker::buildOutputRawData(std::string&) {
    for (const auto& [name, size] : cScnSize) cOutput.cRawData[name] = Data(size);

    for (InputId id = 0; id < cCoff.size(); ++id) {
        const Coff& coff = *cCoff[id];
        for (const auto& [n, name] : coff.cScnNum) {
            if (cScnType[name] == Coff::udata) continue;
            auto raw = coff.cRawData.find(name);
            if (raw == coff.cRawData.end() || raw->second.size() == 0) continue;
            const Memory* m = cScnMem.at(name);
            uint32_t offset = (m->getLoadedStart(id, name) - m->getAllocatedStart(name)) *
                              bytesPerLocation(m->type());
            Data& out = cOutput.cRawData[name];
            // Copy no more than the section holds; a piece never reaches past
            // the section's end in a consistent link.
            if (offset >= out.size()) continue;
            uint32_t length = std::min(raw->second.size(), out.size() - offset);
            std::memcpy(out.bytes() + offset, raw->second.bytes(), length);
        }
    }

    // Program words of 12 or 14 bits cannot hold data bytes as they are: each
    // byte becomes an instruction that returns it.
    auto image = [&](const Data& data) {
        if (getInitImageSize(data.size()) == data.size()) return Data(data);
        Data words(2 * data.size());
        for (uint32_t i = 0; i < data.size(); ++i) {
            uint16_t word = 0;
            setInstType(&word, RETLW, cInstSet);
            setOperandOne(&word, data.bytes()[i], cInstSet);
            words.bytes()[2 * i] = static_cast<uint8_t>(word);
            words.bytes()[2 * i + 1] = static_cast<uint8_t>(word >> 8);
        }
        return words;
    };
    for (const auto& [name, size] : cScnSize)
        if (cScnType[name] == Coff::idata)
            cOutput.cRawData[getInitImageName(name)] = image(cOutput.cRawData[name]);
    cOutput.cRawData[cInitTableName] = image(cInitTable);
    if (cHasStackDesc)
        cOutput.cRawData[cStackName] = Data(static_cast<uint32_t>(cStackDesc.getSize()));
    return true;
}

bool Linker::buildOutputLineInfo(std::string&) {
    if (cStrip) return true;
    for (InputId id = 0; id < cCoff.size(); ++id) {
        const Coff& coff = *cCoff[id];
        uint32_t base = cSymbolBase[id];
        for (const auto& [n, name] : coff.cScnNum) {
            if (cScnType[name] != Coff::code) continue;
            auto lines = coff.cLineInfo.find(name);
            if (lines == coff.cLineInfo.end()) continue;
            for (coff_lineno line : lines->second) {
                line.l_srcndx += base;
                line.l_fcnndx += base;
                cOutput.cLineInfo[name].push_back(line);
            }
        }
    }
    return true;
}

bool Linker::addInitScnNames(std::string&) {
    for (const auto& [name, type] : cScnType) {
        std::string image = getInitImageName(name);
        if (type == Coff::idata && image.size() > 8) appendOutputString(image);
    }
    return true;
}

bool Linker::buildOutputScnHdrs(std::string&) {
    auto header = [&](const std::string& name, Coff::ScnType type, bool abs, bool shared,
                      bool access) {
        scnhdr hdr;
        nameOutputSection(hdr, name);
        hdr.s_paddr = cScnMem.at(name)->getAllocatedStart(name);
        hdr.s_vaddr = 0;
        Coff::setScnFlags(hdr, type, abs, shared, access);
        cOutput.cScnHdr[name] = hdr;
    };
    auto flag = [](const auto& map, const std::string& name) {
        auto it = map.find(name);
        return it != map.end() && it->second;
    };
    for (const auto& [name, type] : cScnType) {
        header(name, type, flag(cScnAbs, name), flag(cScnShare, name), flag(cScnAccess, name));
        if (type == Coff::idata)
            header(getInitImageName(name), Coff::romdata, false, false, false);
    }
    header(cInitTableName, Coff::romdata, false, false, false);
    if (cHasStackDesc) header(cStackName, Coff::udata, false, false, false);
    return true;
}

bool Linker::buildOutputHdrs(std::string&) {
    const Coff& first = *cCoff.front();
    cOutput.cName = cOutputFile;
    cOutput.cFileHdr.f_magic = first.cFileHdr.f_magic;
    cOutput.cFileHdr.f_opthdr = OPTHDR_SIZE;
    cOutput.cFileHdr.f_flags = cStrip ? (F_EXEC | F_LNNO | F_LSYMS) : F_EXEC;
    if (cExtendedMode) cOutput.cFileHdr.f_flags |= F_EXTENDED;
    cOutput.cOptHdr.magic = first.cOptHdr.magic;
    cOutput.cOptHdr.vstamp = Version::linker_stamp();
    cOutput.cOptHdr.proc_type = getDvsProcType(cProcessor) & 0xFFFF;
    cOutput.cOptHdr.rom_width_bits = cRomWidthBits;
    cOutput.cOptHdr.ram_width_bits = cRamWidthBits;
    return true;
}

}  // namespace linker
