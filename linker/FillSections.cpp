// Fill sections: every unused range of a code page with a FILL value becomes
// a section of its own that repeats the value, so the whole page is defined.
#include <cstdlib>

#include "linker/Linker.h"
#include "objfile/Error.h"
#include "platform/check.h"

namespace linker {

// Asks each code page for its ranges to fill and adds one output section for each range reported.
// fillCB leads from the page back to the Linker, and buildOutputHole makes the section's name and
// bytes and enters its number, data and header in cOutput under that name.
void Linker::buildOutputHoles() {
    for (const Memory& page : cCodePage) page.fillHoles(&Linker::fillCB, this);
}

void Linker::fillCB(void* context, const std::string& region, uint32_t start, uint32_t end,
                    const std::string& fill) {
    // context is the this pointer that buildOutputHoles handed to fillHoles.
    static_cast<Linker*>(context)->buildOutputHole(region, start, end, fill);
}

void Linker::buildOutputHole(const std::string& region, uint32_t start, uint32_t end,
                             const std::string& fill) {
    ++cFillCount;
    std::string name = ".fill_" + std::to_string(cFillCount);
    cOutput.cScnNum[static_cast<int>(cOutput.cScnNum.size()) + 1] = name;

    // end is the last location of the range: 0x10 to 0x13 is four locations, eight bytes at two
    // bytes each.
    uint32_t size = (end - start + 1) * bytesPerLocation(rom);
    Data data(size);
    uint8_t* bytes = data.bytes();
    bool truncated = false;
    uint32_t pos = 0;
    // Words are stored low byte first: 0x1234 becomes 0x34, 0x12.
    auto store = [&](uint16_t word) {
        bytes[pos++] = static_cast<uint8_t>(word);
        bytes[pos++] = static_cast<uint8_t>(word >> 8);
    };

    if (fill.size() >= 3 && (fill[1] == 'x' || fill[1] == 'X')) {
        PLATFORM_CHECK(((fill.length() - 2) % 4) == 0);
        std::vector<uint16_t> words;
        for (std::size_t i = 2; i < fill.size(); i += 4)
            words.push_back(
                static_cast<uint16_t>(std::strtoul(fill.substr(i, 4).c_str(), nullptr, 16)));
        std::size_t next = 0;
        while (size - pos >= 2) {
            store(words[next]);
            next = (next + 1) % words.size();
        }
        // next is back at 0 only after whole repeats: a pattern of two words in six bytes is
        // stored as first, second, first, which leaves next at 1.
        if (next != 0) truncated = true;
        if (size - pos == 1) {
            truncated = true;
            bytes[pos] = static_cast<uint8_t>(words[next]);
        }
    } else {
        uint16_t word = static_cast<uint16_t>(std::strtoul(fill.c_str(), nullptr, 10));
        while (size - pos >= 2) store(word);
        if (size - pos == 1) {
            truncated = true;
            bytes[pos] = static_cast<uint8_t>(word);
        }
    }
    if (truncated)
        Error::report(Error::warning, "Linker::buildOutputHole()",
                      "Fill pattern for memory '" + region +
                          "' doesn't divide evenly into\n"
                          "          unused program locations.  Last value was truncated.",
                      false);

    cOutput.cRawData[name] = data;
    // The text must be in the string table before nameOutputSection looks up its offset.
    // ".fill_99" has eight characters and stays inline; ".fill_100" is the first to need this.
    if (name.size() > 8) appendOutputString(name);
    scnhdr hdr;
    nameOutputSection(hdr, name);
    hdr.s_paddr = start;
    hdr.s_vaddr = 0;
    Coff::setScnFlags(hdr, Coff::code, false, false, false);
    cOutput.cScnHdr[name] = hdr;
}

}  // namespace linker
