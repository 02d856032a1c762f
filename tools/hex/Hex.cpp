#include "tools/hex/Hex.h"

#include "platform/outfile.h"
#include "tools/common/OutputName.h"
#include "tools/common/Report.h"

#include <algorithm>
#include <cstring>
#include <memory>

std::uint32_t Hex::cLastExtendedAddress = 0;

namespace {

// Hex files are written under a temporary name and replace an earlier file
// only when complete.
using FilePtr = std::unique_ptr<platform::OutputFile>;

FilePtr create(const std::string& name) {
    auto file = std::make_unique<platform::OutputFile>();
    if (!file->open(name) || file->stream() == nullptr) {
        tools::reportError("Hex::write()", "Could not open hex file '" + name + "' for writing: " + file->error() + ".");
        return nullptr;
    }
    return file;
}

// Completes the file and reports when any of its writes failed, so a full
// disk is not taken for a complete hex file.
bool finish(FilePtr file, const std::string& name) {
    if (file->commit()) return true;
    tools::reportError("Hex::write()", "Could not write hex file '" + name + "': " + file->error() + ".");
    return false;
}

const char* const END_RECORD = ":00000001FF\r\n";

}  // namespace

bool hexrange_less(const HexRange& a, const HexRange& b) { return a.cStart < b.cStart; }

void Hex::sortRanges() {
    // Ranges already in strictly ascending order have that order only; a
    // converter that adds them by address then spends nothing here.
    auto unordered = [](const HexRange& a, const HexRange& b) { return !hexrange_less(a, b); };
    if (std::adjacent_find(cRanges.begin(), cRanges.end(), unordered) == cRanges.end()) return;
    std::sort(cRanges.begin(), cRanges.end(), hexrange_less);
}

namespace {

// Two upper-case hexadecimal digits for every byte value.
struct HexDigits {
    char pair[256][2];
    HexDigits() {
        static const char digits[] = "0123456789ABCDEF";
        for (unsigned b = 0; b < 256; ++b) {
            pair[b][0] = digits[b >> 4];
            pair[b][1] = digits[b & 0xF];
        }
    }
};
const HexDigits hexDigits;

// The longest record line: ':', count, address, type, 255 data bytes,
// checksum, CR LF.
constexpr std::size_t MAX_RECORD = 1 + 2 * (4 + 255 + 1) + 2;

// One record line into `text`; its length.
std::size_t formatRecord(char* text, std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                         std::size_t count, std::size_t stride) {
    if (count > 255) count = 255;
    char* at = text;
    auto put = [&at](unsigned byte) {
        std::memcpy(at, hexDigits.pair[byte & 0xFF], 2);
        at += 2;
    };
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
    *at++ = ':';
    put(static_cast<unsigned>(count));
    put(address >> 8);
    put(address & 0xFF);
    put(type);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = data[i * stride];
        sum += byte;
        put(byte);
    }
    put((0x100 - (sum & 0xFF)) & 0xFF);
    *at++ = '\r';
    *at++ = '\n';
    return static_cast<std::size_t>(at - text);
}

// Record lines gathered and handed to the file in large pieces: an image
// of megabytes has hundreds of thousands of records.
class RecordBuffer {
public:
    explicit RecordBuffer(FILE* file) : cFile(file) {}
    ~RecordBuffer() { flush(); }
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    void data(std::uint16_t address, const std::uint8_t* bytes, std::size_t count, std::size_t stride = 1) {
        if (sizeof cText - cUsed < MAX_RECORD) flush();
        cUsed += formatRecord(cText + cUsed, address, 0, bytes, count, stride);
    }
    void flush() {
        if (cUsed != 0) std::fwrite(cText, 1, cUsed, cFile);
        cUsed = 0;
    }

private:
    FILE* cFile;
    char cText[1 << 16];
    std::size_t cUsed = 0;
};

// True when doLinearAddressRecord has something to do before the data
// record at `address`: a type-04 record to write, or an address to refuse.
bool addressNeedsRecord(std::uint32_t address, int format, bool first) {
    if (first) return true;
    if (format == Hex::INHX32) return (address >> 16) != (Hex::cLastExtendedAddress >> 16);
    return address >= 0x10000;
}

}  // namespace

void Hex::writeRecord(FILE* file, std::uint16_t address, std::uint8_t type,
                      const std::uint8_t* data, std::size_t count, std::size_t stride) {
    char text[MAX_RECORD];
    std::fwrite(text, 1, formatRecord(text, address, type, data, count, stride), file);
}

void Hex::doLinearAddressRecord(FILE* file, std::uint32_t address, int format, bool first) {
    if (first) cLastExtendedAddress = address;
    if ((format == INHX8M || format == INHX8S) && address >= 0x10000) {
        (void)file;
        tools::reportError("Hex::doLinearAddressRecord()",
                           "Selected hex format does not support byte addresses above 64kb; use "
                           "INHX32 format!",
                           true);
        return;
    }
    if (format == INHX32 && (first || (address >> 16) != (cLastExtendedAddress >> 16))) {
        cLastExtendedAddress = address;
        const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                       static_cast<std::uint8_t>(address >> 16)};
        writeRecord(file, 0, 4, upper, 2);
    }
}

bool Hex::write(int format) {
    switch (format) {
    case INHX8M:
    case INHX32:
        return writeSingle(format);
    case INHX8S:
        return writeSplit();
    default:
        return false;
    }
}

bool Hex::writeSingle(int format) {
    const std::string name = cFileBaseName + ".hex";
    FilePtr file = create(name);
    if (!file) return false;
    sortRanges();
    FILE* stream = file->stream();
    {
        RecordBuffer records(stream);
        bool first = true;
        for (const HexRange& range : cRanges) {
            std::uint32_t p = range.cStart;
            std::uint32_t i = 0;
            const std::uint32_t count = range.cData.size();
            while (i < count) {
                // What is gathered goes out first, so that the records stay in
                // order and a refused address finds every record before it written.
                if (addressNeedsRecord(p, format, first)) {
                    records.flush();
                    doLinearAddressRecord(stream, p, format, first);
                }
                first = false;
                std::uint32_t n = std::min<std::uint32_t>(16 - (p % 16), count - i);
                records.data(static_cast<std::uint16_t>(p), range.cData.bytes() + i, n);
                p += n;
                i += n;
            }
        }
    }
    std::fputs(END_RECORD, stream);
    return finish(std::move(file), name);
}

bool Hex::writeSplit() {
    const std::string lowName = cFileBaseName + ".hxl";
    const std::string highName = cFileBaseName + ".hxh";
    FilePtr low = create(lowName);
    if (!low) return false;
    FilePtr high = create(highName);
    if (!high) return false;
    sortRanges();
    {
        RecordBuffer lowRecords(low->stream()), highRecords(high->stream());
        bool first = true;
        for (const HexRange& range : cRanges) {
            std::uint32_t w = range.cStart / 2;
            std::uint32_t i = 0;
            const std::uint32_t count = range.cData.size();
            while (i < count) {
                if (addressNeedsRecord(w, INHX8S, first)) {
                    lowRecords.flush();
                    highRecords.flush();
                    doLinearAddressRecord(low->stream(), w, INHX8S, first);
                    doLinearAddressRecord(high->stream(), w, INHX8S, first);
                }
                first = false;
                std::uint32_t n = std::min<std::uint32_t>(16 - (w % 16), (count - i) / 2);
                // A lone trailing byte has no partner word; it cannot be split.
                if (n == 0) break;
                lowRecords.data(static_cast<std::uint16_t>(w), range.cData.bytes() + i, n, 2);
                highRecords.data(static_cast<std::uint16_t>(w), range.cData.bytes() + i + 1, n, 2);
                w += n;
                i += 2 * n;
            }
        }
    }
    std::fputs(END_RECORD, low->stream());
    std::fputs(END_RECORD, high->stream());
    bool lowOk = finish(std::move(low), lowName);
    bool highOk = finish(std::move(high), highName);
    return lowOk && highOk;
}
