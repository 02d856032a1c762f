// The executable built from the linked inputs: section numbering, symbol
// table, raw data with the idata images and the table, line numbers, section
// headers and the file headers.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <set>
#include <string>

#include "LanguageToolShared/mginst.h"
#include "linker/Linker.h"
#include "linker/OrderedLookup.h"
#include "objfile/NameIndex.h"
#include "objfile/Version.h"
#include "platform/check.h"

namespace linker {

void Linker::appendOutputString(const std::string& text) {
    StringTable& table = cOutput.cStringTbl;
    uint32_t offset = 4;
    if (!table.empty()) {
        auto last = std::prev(table.end());
        offset = last->first + static_cast<uint32_t>(last->second.size()) + 1;
    }
    if (table.size() == table.capacity()) {
        // The texts move as the table grows: the index is made again over
        // them, each text keeping the offset it had first.
        table.reserve(2 * table.size() + 16);
        objfile::NameIndex offsets(table.size() + 1);
        for (const auto& [at, held] : table) offsets.insert(held, at);
        cOutputStringOffsets = std::move(offsets);
    }
    table[offset] = text;
    cOutputStringOffsets.insert(table.at(offset), offset);
}

void Linker::nameOutputSection(scnhdr& hdr, const std::string& name) const {
    if (name.size() <= 8) {
        Coff::setName(hdr, cOutput.cStringTbl, name);
        return;
    }
    std::size_t known = cOutputStringOffsets.find(name);
    if (known == objfile::NameIndex::npos) {
        Coff::setName(hdr, cOutput.cStringTbl, name);
        return;
    }
    hdr.set_s_offset(static_cast<uint32_t>(known));
}

bool Linker::buildOutputScnNum(std::string& msg) {
    auto number = [&](const std::string& name) {
        cOutput.cScnNum.insert_or_assign(cOutput.cScnNum.end(), static_cast<int>(cOutput.cScnNum.size()) + 1,
                                         name);
    };
    // The names the linker generates (images, the table, the stack) are
    // reserved: no input section has one, so the input names alone are
    // checked for a second numbering.
    std::vector<bool> numbered(cSections.size(), false);
    for (InputId id = 0; id < cCoff.size(); ++id)
        for (const InputSection& input : inputSections(id)) {
            if (numbered[input.section]) continue;
            numbered[input.section] = true;
            number(*input.name);
            if (cSections[input.section].type == Coff::idata) number(getInitImageName(*input.name));
        }
    number(cInitTableName);
    if (cHasStackDesc) number(cStackName);
    // Symbols name their section by a signed 16-bit number: a section
    // past the largest could not be named, and no reader takes the file.
    if (cOutput.cScnNum.size() > INT16_MAX) {
        msg = "the executable would hold " + std::to_string(cOutput.cScnNum.size()) +
              " sections, more than the " + std::to_string(INT16_MAX) + " an executable can hold.";
        return false;
    }
    return true;
}

bool Linker::buildOutputSymbolTbl(std::string&) {
    if (cStrip) return true;
    // The output number of each section name, and per input the output
    // number of each of its own section numbers.
    objfile::NameIndex outNumber(cOutput.cScnNum.size());
    for (const auto& [n, name] : cOutput.cScnNum) outNumber.insert(name, static_cast<std::size_t>(n));
    // By input section number; 0 where the input has no such number.
    std::vector<int> renumber;

    std::size_t total = 0;
    for (const auto& coff : cCoff) total += coff->cSymbolTbl.size();
    cOutput.cSymbolTbl.reserve(cOutput.cSymbolTbl.size() + total);
    cOutput.cSymbolKind.reserve(cOutput.cSymbolKind.size() + total);
    uint32_t base = 0;
    cSymbolBase.assign(cCoff.size(), 0);
    for (InputId id = 0; id < cCoff.size(); ++id) {
        const Coff& coff = *cCoff[id];
        cSymbolBase[id] = base;
        renumber.clear();
        for (const auto& [n, name] : coff.cScnNum) {
            std::size_t out = outNumber.find(name);
            PLATFORM_CHECK(out != objfile::NameIndex::npos);
            // Only positive 16-bit numbers can be a symbol's section.
            if (n <= 0 || n > INT16_MAX) continue;
            if (static_cast<std::size_t>(n) >= renumber.size()) renumber.resize(static_cast<std::size_t>(n) + 1, 0);
            renumber[static_cast<std::size_t>(n)] = static_cast<int>(out);
        }
        std::size_t slots = coff.cSymbolTbl.size();
        for (std::size_t i = 0; i < slots; i += 1 + coff.cSymbolTbl[i].n_numaux) {
            syment sym = coff.cSymbolTbl[i];
            if (sym.n_scnum > 0 && static_cast<std::size_t>(sym.n_scnum) < renumber.size()) {
                const int out = renumber[static_cast<std::size_t>(sym.n_scnum)];
                if (out != 0) sym.n_scnum = static_cast<int16_t>(out);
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
    // Each input section's bytes in the output, noted as they are made.
    std::vector<Data*> outData(cSections.size(), nullptr);
    for (const auto& [name, size] : cScnSize) {
        auto made = cOutput.cRawData.insert_or_assign(cOutput.cRawData.end(), name, Data(size));
        std::size_t k = cSectionIndex.find(name);
        if (k != objfile::NameIndex::npos) outData[k] = &made->second;
    }
    for (InputId id = 0; id < cCoff.size(); ++id) {
        for (const InputSection& input : inputSections(id)) {
            const LinkSection& section = cSections[input.section];
            if (section.type == Coff::udata) continue;
            if (input.data == nullptr || input.data->size() == 0) continue;
            const Memory* m = section.memory;
            PLATFORM_CHECK(m != nullptr);
            uint32_t offset = (loadedStart(id, input) - allocatedStart(section)) * bytesPerLocation(m->type());
            Data*& outPtr = outData[input.section];
            if (outPtr == nullptr) outPtr = &cOutput.cRawData[*input.name];
            Data& out = *outPtr;
            // Copy no more than the section holds; a piece never reaches past
            // the section's end in a consistent link.
            if (offset >= out.size()) continue;
            uint32_t length = std::min(input.data->size(), out.size() - offset);
            std::memcpy(out.bytes() + offset, input.data->bytes(), length);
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
    OrderedLookup types(cScnType);
    OrderedLookup raws(cOutput.cRawData);
    for (const auto& [name, size] : cScnSize)
        if (types[name] == Coff::idata) cOutput.cRawData[getInitImageName(name)] = image(raws[name]);
    cOutput.cRawData[cInitTableName] = image(cInitTable);
    if (cHasStackDesc)
        cOutput.cRawData[cStackName] = Data(static_cast<uint32_t>(cStackDesc.getSize()));
    return true;
}

bool Linker::buildOutputLineInfo(std::string&) {
    if (cStrip) return true;
    // Each code section's lines in the output, made when its first line
    // comes, with room for all of them: a line record per instruction makes
    // these the largest tables of a link.
    auto codeLines = [&](const InputSection& input) {
        return cSections[input.section].type == Coff::code && input.lines != nullptr && !input.lines->empty();
    };
    std::vector<std::size_t> count(cSections.size(), 0);
    for (InputId id = 0; id < cCoff.size(); ++id)
        for (const InputSection& input : inputSections(id))
            if (codeLines(input)) count[input.section] += input.lines->size();
    std::vector<std::vector<coff_lineno>*> outLines(cSections.size(), nullptr);
    for (InputId id = 0; id < cCoff.size(); ++id) {
        const uint32_t base = id < cSymbolBase.size() ? cSymbolBase[id] : 0;
        for (const InputSection& input : inputSections(id)) {
            if (!codeLines(input)) continue;
            std::vector<coff_lineno>*& out = outLines[input.section];
            if (out == nullptr) {
                out = &cOutput.cLineInfo[*input.name];
                if (out->empty()) {
                    // No step after this one reads an input's lines: the
                    // first piece's list becomes the output's, renumbered
                    // where it lies, and is neither copied nor held twice.
                    *out = std::move(*input.lines);
                    input.lines->clear();
                    for (coff_lineno& line : *out) {
                        line.l_srcndx += base;
                        line.l_fcnndx += base;
                    }
                    if (count[input.section] > out->size()) out->reserve(count[input.section]);
                    continue;
                }
                out->reserve(out->size() + count[input.section]);
            }
            for (coff_lineno line : *input.lines) {
                line.l_srcndx += base;
                line.l_fcnndx += base;
                out->push_back(line);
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
    // The input sections' allocations from the index; the generated ones
    // are looked up by name.
    auto start = [&](const std::string& name) {
        const LinkSection* section = linkSection(name);
        if (section && section->allocation) return allocatedStart(*section);
        return cScnMem.at(name)->getAllocatedStart(name);
    };
    OrderedLookup headers(cOutput.cScnHdr);
    auto header = [&](const std::string& name, Coff::ScnType type, bool abs, bool shared, bool access,
                      bool inOrder) {
        scnhdr hdr;
        nameOutputSection(hdr, name);
        hdr.s_paddr = start(name);
        hdr.s_vaddr = 0;
        Coff::setScnFlags(hdr, type, abs, shared, access);
        (inOrder ? headers[name] : cOutput.cScnHdr[name]) = hdr;
    };
    const std::map<std::string, bool>& absolute = cScnAbs;
    OrderedLookup absFlags(absolute);
    for (const auto& [name, type] : cScnType) {
        auto abs = absFlags.find(name);
        const LinkSection* section = linkSection(name);
        header(name, type, abs != absolute.end() && abs->second, section && section->share,
               section && section->access, true);
        if (type == Coff::idata)
            header(getInitImageName(name), Coff::romdata, false, false, false, false);
    }
    header(cInitTableName, Coff::romdata, false, false, false, false);
    if (cHasStackDesc) header(cStackName, Coff::udata, false, false, false, false);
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
