// Loading records where each input's piece of every section lies; the
// initialised-data table tells the start-up code where each idata section's
// image lies in program memory, where its data go and how many bytes.
#include <iostream>

#include "linker/Linker.h"
#include "platform/check.h"

namespace linker {

bool Linker::loadSections(std::string&) {
    for (InputId id = 0; id < cCoff.size(); ++id) {
        const Coff& coff = *cCoff[id];
        for (const InputSection& input : inputSections(id)) {
            const LinkSection& section = cSections[input.section];
            if (section.allocation == nullptr) std::cout << *input.name << " not allocated???" << std::endl;
            PLATFORM_CHECK(section.allocation != nullptr);
            const scnhdr& hdr = input.header ? *input.header : coff.cScnHdr.at(*input.name);
            Range& range = *section.allocation;
            PLATFORM_CHECK(!range.isLoaded(id));
            if (section.abs)
                range.load(id, hdr.s_paddr, hdr.s_size);
            else
                range.load(id, hdr.s_size);
        }
    }
    return true;
}

static void appendField(Data& table, uint32_t value, int width) {
    uint8_t bytes[4];
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    table.append(Data(static_cast<uint32_t>(width), bytes));
}

bool Linker::buildInitTable(std::string&) {
    bool wide = getMaxROMAddr(cProcessor) > 0xFFFF || getMaxRAMAddr(cProcessor) > 0xFFFF;
    int width = wide ? 4 : 2;
    uint16_t count = 0;
    Data entries;
    for (const auto& [name, type] : cScnType) {
        if (type != Coff::idata) continue;
        std::string image = getInitImageName(name);
        const Memory* dataMem = cScnMem.at(name);
        uint32_t size = dataMem->getAllocatedSize(name);
        if ((wide ? size : (size & 0xFFFF)) == 0) continue;
        appendField(entries, cScnMem.at(image)->getAllocatedStart(image), width);
        appendField(entries, dataMem->getAllocatedStart(name), width);
        appendField(entries, size, width);
        ++count;
    }
    cInitTable = Data();
    appendField(cInitTable, count, 2);
    cInitTable.append(entries);
    return true;
}

}  // namespace linker
