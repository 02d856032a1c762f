#include "tools/vintar/coff2hex.h"

#include "tools/common/OutputName.h"

bool coff2hex::isValidAddr(std::uint32_t address, const std::list<AddrRange>& ranges) {
    for (const AddrRange& r : ranges) {
        if (r.contains(address)) return true;
    }
    return false;
}

std::uint32_t coff2hex::bytesPerWord(const Coff& executable) {
    return (executable.cOptHdr.rom_width_bits + 7) / 8;
}

Hex* coff2hex::transform(Coff& executable, std::list<AddrRange>& ranges) {
    const std::uint32_t wordBytes = bytesPerWord(executable);
    bool selected = false;
    for (const auto& [name, header] : executable.cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        if (type != Coff::code && type != Coff::romdata) continue;
        Data bytes;
        auto raw = executable.cRawData.find(name);
        if (raw != executable.cRawData.end()) bytes = raw->second;
        // A section that ends inside a word is completed with a zero byte.
        if (wordBytes != 1 && bytes.size() % 2 != 0) {
            const std::uint8_t zero = 0;
            bytes.append(Data(1, &zero));
        }
        const std::uint32_t first = header.s_paddr * wordBytes;
        if (ranges.empty()) {
            if (bytes.size() != 0) cHex.cRanges.emplace_back(first, std::move(bytes));
            continue;
        }
        // Runs of selected bytes; a run never continues into the next section.
        std::uint32_t runStart = 0;
        bool inRun = false;
        for (std::uint32_t j = 0; j <= bytes.size(); ++j) {
            bool take = j < bytes.size() && isValidAddr((first + j) / wordBytes, ranges);
            if (take && !inRun) {
                runStart = j;
                inRun = true;
            } else if (!take && inRun) {
                cHex.cRanges.emplace_back(first + runStart,
                                          Data(j - runStart, bytes.bytes() + runStart));
                inRun = false;
                selected = true;
            }
        }
    }
    if (!ranges.empty() && !selected) return nullptr;
    cHex.cFileBaseName = tools::outputBase(executable.cName);
    return &cHex;
}
