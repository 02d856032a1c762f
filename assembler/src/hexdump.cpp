#include "hexdump.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "codfile.h"
#include "platform/infile.h"
#include "lister.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {

namespace {

struct Directory {
    uint16_t index[128] = {};
    uint16_t highAddr = 0;
    uint16_t nextDir = 0;
    uint16_t mapFirst = 0, mapLast = 0;
    uint8_t addrSize = 0;
    std::string source, date, version;
    uint16_t time = 0;
};

// The debug file as read back, every access bounded by its length.
class CodImage {
public:
    bool load(const std::string& path) {
        if (!platform::inputRefusal(path).empty()) return false;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return false;
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data_.insert(data_.end(), buffer, buffer + n);
        std::fclose(f);
        return true;
    }
    bool hasBlock(uint32_t n) const { return (static_cast<size_t>(n) + 1) * 512 <= data_.size(); }
    uint8_t byte(uint32_t block, uint32_t offset) const {
        size_t at = static_cast<size_t>(block) * 512 + offset;
        return at < data_.size() ? data_[at] : 0;
    }
    uint16_t word(uint32_t block, uint32_t offset) const {
        return static_cast<uint16_t>(byte(block, offset) | (byte(block, offset + 1) << 8));
    }
    std::string text(uint32_t block, uint32_t offset, uint32_t max) const {
        uint32_t len = std::min<uint32_t>(byte(block, offset), max);
        std::string t;
        for (uint32_t i = 0; i < len; ++i) t += static_cast<char>(byte(block, offset + 1 + i));
        return t;
    }
    Directory directory(uint32_t block) const {
        Directory d;
        for (uint32_t k = 0; k < 128; ++k) d.index[k] = word(block, k * 2);
        d.source = text(block, 256, 63);
        d.date = text(block, 320, 7);
        d.time = word(block, 328);
        d.version = text(block, 330, 19);
        d.addrSize = byte(block, 438);
        d.highAddr = word(block, 439);
        d.nextDir = word(block, 441);
        d.mapFirst = word(block, 443);
        d.mapLast = word(block, 445);
        return d;
    }

private:
    std::vector<uint8_t> data_;
};

// Used bytes of one page: the memory-map runs, or every byte of every
// present block when the page has no map.
std::vector<bool> usedBytes(const CodImage& cod, const Directory& d) {
    std::vector<bool> used(65536, false);
    if (d.mapFirst == 0) {
        for (uint32_t k = 0; k < 128; ++k) {
            if (d.index[k] != 0) for (uint32_t i = 0; i < 512; ++i) used[k * 512 + i] = true;
        }
        return used;
    }
    bool firstEntry = true;
    for (uint32_t b = d.mapFirst; b <= d.mapLast && cod.hasBlock(b); ++b) {
        for (uint32_t e = 0; e < 128; ++e) {
            uint16_t start = cod.word(b, e * 4), last = cod.word(b, e * 4 + 2);
            // (0, 0) closes a list, except as the very first entry, where it
            // is the run of byte 0 alone.
            bool terminator = start == 0 && last == 0 && !firstEntry;
            firstEntry = false;
            if (terminator || last < start) continue;
            for (uint32_t a = start; a <= last; ++a) used[a] = true;
        }
    }
    return used;
}

class HexFile {
public:
    explicit HexFile(std::FILE* f) : f_(f) {}
    void line(const std::string& text) { std::fprintf(f_, "%s\r\n", text.c_str()); }
    // The count field is the byte count, or the word count of the 16-bit form.
    void intel(uint32_t address, uint8_t type, const std::vector<uint8_t>& data, uint32_t count) {
        uint32_t sum = count + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
        std::string t(1, ':');
        t += Hex2(count);
        t += Hex4(address & 0xFFFF);
        t += Hex2(type);
        for (uint8_t b : data) {
            t += Hex2(b);
            sum += b;
        }
        line(t + Hex2((0x100 - (sum & 0xFF)) & 0xFF));
    }
    void intel(uint32_t address, uint8_t type, const std::vector<uint8_t>& data) {
        intel(address, type, data, static_cast<uint32_t>(data.size()));
    }
    void motorola(const std::string& kind, uint32_t address, const std::vector<uint8_t>& data) {
        uint32_t count = static_cast<uint32_t>(data.size()) + 3;
        uint32_t sum = count + ((address >> 8) & 0xFF) + (address & 0xFF);
        std::string t = kind + Hex2(count) + Hex4(address & 0xFFFF);
        for (uint8_t b : data) {
            t += Hex2(b);
            sum += b;
        }
        line(t + Hex2(~sum & 0xFF));
    }

private:
    std::FILE* f_;
};

std::string timeText(uint16_t time) {
    int hours = time / 100, minutes = time % 100;
    std::string suffix = hours <= 12 ? " a.m." : " p.m.";
    if (hours > 12) hours -= 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", hours, minutes);
    return text + suffix;
}

struct AsciiPage {
    int number = 1;
    int lines = 0;
};

void asciiHeader(HexFile& out, const Directory& first, AsciiPage& page) {
    out.line("");
    out.line(("Source File : " + first.source).substr(0, 77));
    std::string d = first.date + std::string(7, ' ');
    out.line("Date        : " + d.substr(0, 2) + "-" + d.substr(2, 3) + "-" + d.substr(5, 2));
    out.line("Time        : " + timeText(first.time));
    out.line(("Version     : " + first.version).substr(0, 33));
    out.line("Notice      : ");
    out.line("Page Number : " + std::to_string(page.number));
    out.line("");
    page.lines = 7;
}

bool writeOne(const CodImage& cod, const std::string& name) {
    platform::OutputFile file;
    if (!StartOutput(file, name, "hex file")) {
        ReportError(5, "hex dump file \"" + name + "\"");
        StopAssembly = true;
        return false;
    }
    HexFile out(file.stream());
    int format = HexFormat;
    uint32_t rowLength = (format == 3 || format == 4 || format == 9) ? 32 : 16;
    Directory first = cod.directory(0);
    AsciiPage page;
    if (format == 6) {
        std::vector<uint8_t> name(first.source.begin(), first.source.end());
        out.motorola("S0", 0, name);
    }
    if (format == 9) asciiHeader(out, first, page);

    std::set<uint32_t> seen;
    uint32_t block = 0;
    bool firstPage = true;
    while (cod.hasBlock(block) && seen.insert(block).second) {
        Directory d = cod.directory(block);
        if (format == 1) out.intel(0, 4, {static_cast<uint8_t>(d.highAddr >> 8), static_cast<uint8_t>(d.highAddr)});
        firstPage = false;
        std::vector<bool> used = usedBytes(cod, d);
        for (uint32_t k = 0; k < 128; ++k) {
            uint32_t codeBlock = d.index[k];
            if (codeBlock == 0 || !cod.hasBlock(codeBlock)) continue;
            for (uint32_t row = 0; row < 512 / rowLength; ++row) {
                uint32_t rowStart = k * 512 + row * rowLength;
                auto byteAt = [&](uint32_t offset) { return cod.byte(codeBlock, offset - k * 512); };
                if (format == 9) {
                    bool any = false;
                    for (uint32_t i = 0; i < rowLength; ++i) any = any || used[rowStart + i];
                    if (!any) continue;
                    if (page.lines > 55) {
                        out.line("\f");
                        ++page.number;
                        asciiHeader(out, first, page);
                    }
                    std::string t;
                    if (d.addrSize > 2) t += Hex4(d.highAddr) + " ";
                    t += Hex4(rowStart) + "  ";
                    std::string chars;
                    for (uint32_t i = 0; i < rowLength; ++i) {
                        uint8_t b = byteAt(rowStart + i);
                        t += Hex2(b) + (i == 15 ? "  " : " ");
                        uint8_t c = b & 0x7F;
                        chars += c < 0x20 ? ' ' : static_cast<char>(c);
                    }
                    out.line(t + "  " + chars);
                    ++page.lines;
                    continue;
                }
                uint32_t i = 0;
                while (i < rowLength) {
                    if (!used[rowStart + i]) {
                        ++i;
                        continue;
                    }
                    uint32_t s = rowStart + i;
                    while (i < rowLength && used[rowStart + i]) ++i;
                    uint32_t e = rowStart + i - 1;
                    if (format == 3 || format == 4 || format == 5) {
                        // Whole words only: an odd edge takes its partner byte,
                        // so no program byte is dropped.
                        uint32_t ws = s & ~1u, we = e | 1u;
                        std::vector<uint8_t> data;
                        for (uint32_t a = ws; a <= we; a += 2) {
                            uint8_t lo = used[a] ? byteAt(a) : 0xFF;
                            uint8_t hi = used[a + 1] ? byteAt(a + 1) : 0xFF;
                            if (format == 3) data.push_back(lo);
                            else if (format == 4) data.push_back(hi);
                            else {
                                data.push_back(hi);
                                data.push_back(lo);
                            }
                        }
                        out.intel(((static_cast<uint32_t>(d.highAddr) << 16) + ws) / 2, 0, data, (we - ws + 1) / 2);
                    } else {
                        std::vector<uint8_t> data;
                        for (uint32_t a = s; a <= e; ++a) data.push_back(byteAt(a));
                        if (format == 6) out.motorola("S1", s, data);
                        else out.intel(s, 0, data);
                    }
                }
            }
        }
        if (d.nextDir == 0) break;
        block = d.nextDir;
    }
    (void)firstPage;
    if (format == 6) out.line("S9030000FC");
    else if (format == 9) out.line("");
    else out.line(":00000001FF");
    bool ok = FinishOutput(file, "hex file");
    if (!ok) StopAssembly = true;
    return ok;
}

}  // namespace

bool WriteHexFiles() {
    if (HexFormat == 0) return true;
    std::string name = HexBaseName;
    if (HasNoExtension(name)) {
        switch (HexFormat) {
        case 3: name += ".HXL"; break;
        case 4: name += ".HXH"; break;
        case 9: name += ".ASC"; break;
        default: name += ".HEX"; break;
        }
    }
    CodImage cod;
    if (!cod.load(cod::Path())) {
        CannotOpenBox(cod::Path(), "code file");
        StopAssembly = true;
        return false;
    }
    bool ok = writeOne(cod, name);
    if (HexFormat == 3 && name.size() >= 3 && UpperCase(name.substr(name.size() - 3)) == "HXL") {
        HexFormat = 4;
        name.back() = 'H';
        ok = writeOne(cod, name);
    }
    return ok;
}

}  // namespace harlune
