/*
 * Turns the code and rom data sections of an executable into byte-addressed ranges in the
 * converter's own Hex. The two transforms start from the full Coff model or from an image read in
 * place, and both hand their sections to addSection, so padding, scaling and selection are the
 * same on either path. Selection ranges are in word addresses, the results in byte addresses.
 * Neither transform empties the Hex at its start, and the pointer returned is to that member, so a
 * converter serves one conversion and must outlive its result.
 */
#include "tools/vintar/coff2hex.h"

#include <algorithm>

#include "tools/common/OutputName.h"

bool coff2hex::isValidAddr(std::uint32_t address, const std::list<AddrRange>& ranges) {
    for (const AddrRange& r : ranges) {
        if (r.contains(address)) return true;
    }
    return false;
}

// Rounds up to whole bytes: 14 bits give 21 / 8 = 2, and 8 bits give 15 / 8 = 1.
std::uint32_t coff2hex::bytesPerWord(const opthdr& header) { return (header.rom_width_bits + 7) / 8; }

std::uint32_t coff2hex::bytesPerWord(const Coff& executable) { return bytesPerWord(executable.cOptHdr); }

// Only ever sets selected to true, so one flag can gather the answer over several sections.
// Without ranges it is left alone.
void coff2hex::addSection(const scnhdr& header, Data bytes, std::uint32_t wordBytes,
                          const std::list<AddrRange>& ranges, bool& selected) {
    Coff::ScnType type = Coff::getScnType(header);
    if (type != Coff::code && type != Coff::romdata) return;
    // A section that ends inside a word is completed with a zero byte.
    if (wordBytes != 1 && bytes.size() % 2 != 0) {
        const std::uint8_t zero = 0;
        bytes.append(Data(1, &zero));
    }
    const std::uint32_t first = header.s_paddr * wordBytes;
    if (ranges.empty()) {
        if (bytes.size() != 0) cHex.cRanges.emplace_back(first, std::move(bytes));
        return;
    }
    // Runs of selected bytes; a run never continues into the next section.
    std::uint32_t runStart = 0;
    bool inRun = false;
    // Goes one step past the last byte, where take is false, so that a run reaching the section's
    // end is closed as well.
    for (std::uint32_t j = 0; j <= bytes.size(); ++j) {
        // Dividing back to the word address makes both bytes of a word pass or fail together.
        bool take = j < bytes.size() && isValidAddr((first + j) / wordBytes, ranges);
        if (take && !inRun) {
            runStart = j;
            inRun = true;
        } else if (!take && inRun) {
            cHex.cRanges.emplace_back(first + runStart, Data(j - runStart, bytes.bytes() + runStart));
            inRun = false;
            selected = true;
        }
    }
}

Hex* coff2hex::transform(Coff& executable, std::list<AddrRange>& ranges) {
    const std::uint32_t wordBytes = bytesPerWord(executable);
    bool selected = false;
    for (const auto& [name, header] : executable.cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        if (type != Coff::code && type != Coff::romdata) continue;
        auto raw = executable.cRawData.find(name);
        addSection(header, raw != executable.cRawData.end() ? raw->second : Data(), wordBytes, ranges, selected);
    }
    // Without ranges an executable that has no program memory still gives an empty Hex, not null.
    if (!ranges.empty() && !selected) return nullptr;
    cHex.cFileBaseName = tools::outputBase(executable.cName);
    return &cHex;
}

Hex* coff2hex::transform(const objfile::LeanImage& executable, const std::string& fileName,
                         std::list<AddrRange>& ranges) {
    const std::uint32_t wordBytes = bytesPerWord(executable.optHeader);
    std::vector<const objfile::ImageSection*> taken;
    taken.reserve(executable.sections.size());
    for (const objfile::ImageSection& section : executable.sections) {
        Coff::ScnType type = Coff::getScnType(section.header);
        if (type == Coff::code || type == Coff::romdata) taken.push_back(&section);
    }
    // Taken by address, the ranges come out in the order the writer puts them in.
    std::sort(taken.begin(), taken.end(), [](const objfile::ImageSection* a, const objfile::ImageSection* b) {
        return a->header.s_paddr < b->header.s_paddr;
    });
    auto add = [&] {
        bool selected = false;
        for (const objfile::ImageSection* section : taken) {
            Data bytes = section->bytes != nullptr ? Data(section->size, section->bytes) : Data(section->size);
            addSection(section->header, std::move(bytes), wordBytes, ranges, selected);
        }
        return selected;
    };
    bool selected = add();
    // The writer orders the ranges by address alone. Where two start at one
    // address, their order is the one they were added in: the full model's,
    // by section name.
    auto tied = [this] {
        // True for a neighbour that does not come strictly after the one before. If there is none,
        // no start can occur twice, and the copy and sort below are spared.
        auto unordered = [](const HexRange& a, const HexRange& b) { return !hexrange_less(a, b); };
        if (std::adjacent_find(cHex.cRanges.begin(), cHex.cRanges.end(), unordered) == cHex.cRanges.end())
            return false;
        std::vector<std::uint32_t> starts;
        starts.reserve(cHex.cRanges.size());
        for (const HexRange& range : cHex.cRanges) starts.push_back(range.cStart);
        std::sort(starts.begin(), starts.end());
        return std::adjacent_find(starts.begin(), starts.end()) != starts.end();
    };
    if (tied()) {
        // The first pass has already filled the list; without this each range would appear twice.
        cHex.cRanges.clear();
        std::sort(taken.begin(), taken.end(),
                  [](const objfile::ImageSection* a, const objfile::ImageSection* b) { return a->name < b->name; });
        selected = add();
    }
    if (!ranges.empty() && !selected) return nullptr;
    cHex.cFileBaseName = tools::outputBase(fileName);
    return &cHex;
}
