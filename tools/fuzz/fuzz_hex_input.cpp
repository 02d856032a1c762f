// Feeds arbitrary bytes as an executable to the hex converter's input path:
// the object reader, the section and word selection and the record writer.
// Where the sections can be read in place, as vintar reads them, their
// conversion must give the ranges the model's gives.
#include "objfile/Coff.h"
#include "objfile/Error.h"
#include "objfile/LeanImage.h"
#include "objfile/fuzz/FuzzSupport.h"
#include "tools/vintar/coff2hex.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct FatalReport {};

void throwInsteadOfExit(int) { throw FatalReport(); }

const std::string& outputBase() {
    static const std::string base = [] {
        auto dir = std::filesystem::temp_directory_path() / ("fuzz_hex_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("fuzz_hex_" + std::to_string(::getpid())),
                                        ignored);
        });
        return (dir / "out").string();
    }();
    return base;
}

// An executable image built from the input: program-memory width and a few
// sections, so that most inputs get past the object reader's checks.
std::string structuredExecutable(const std::uint8_t* p, std::size_t n) {
    static const std::uint32_t widths[] = {8, 12, 14, 16};
    static const std::uint32_t kinds[] = {STYP_TEXT, STYP_DATA_ROM, STYP_DATA, STYP_BSS};
    Coff coff;
    coff.cName = "fuzz.o";
    coff.cFileHdr.f_magic = COFF_MAGIC;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cFileHdr.f_flags = F_EXEC;
    coff.cOptHdr.rom_width_bits = n > 0 ? widths[p[0] % 4] : 14;
    std::size_t i = 1;
    for (int number = 1; i + 5 <= n && number < 8; ++number) {
        std::string name = "s" + std::to_string(number);
        scnhdr header;
        Coff::setName(header, coff.cStringTbl, name);
        header.s_flags = kinds[p[i] % 4];
        header.s_paddr = p[i + 1] | (p[i + 2] << 8) | (p[i + 3] << 16);
        std::size_t length = std::min<std::size_t>(p[i + 4], n - (i + 5));
        i += 5;
        coff.cScnNum[number] = name;
        coff.cScnHdr[name] = header;
        coff.cRawData[name] = Data(static_cast<std::uint32_t>(length), p + i);
        i += length;
    }
    // A symbol, as the linker always writes some: without any, the sections
    // are never read in place.
    syment symbol;
    Coff::setName(symbol, coff.cStringTbl, "abs");
    symbol.n_scnum = N_ABS;
    symbol.n_sclass = C_STAT;
    coff.cSymbolTbl.push_back(symbol);
    coff.cSymbolKind.push_back(AUX_NONE);
    coff.preWrite();
    std::stringstream image;
    coff.write(image, 0);
    return image.str();
}

// The ranges as the writer takes them: in its order, with their bytes.
std::vector<std::pair<std::uint32_t, std::string>> written(Hex& hex) {
    hex.sortRanges();
    std::vector<std::pair<std::uint32_t, std::string>> ranges;
    for (const HexRange& range : hex.cRanges)
        ranges.emplace_back(range.cStart,
                            std::string(reinterpret_cast<const char*>(range.cData.bytes()), range.cData.size()));
    return ranges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Error::quiet(true);
    Error::cExit = throwInsteadOfExit;
    // The first bytes choose the format and an optional word range.
    if (size < 9) return 0;
    const int format = data[0] % 3;
    std::list<AddrRange> ranges;
    if (data[0] & 0x80) {
        std::uint32_t a = data[1] | (data[2] << 8) | (data[3] << 16);
        std::uint32_t b = data[5] | (data[6] << 8) | (data[7] << 16);
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    // Bit 6 of the first byte: the rest is an object image as it stands.
    const std::string image = (data[0] & 0x40) != 0
                                  ? std::string(reinterpret_cast<const char*>(data + 8), size - 8)
                                  : structuredExecutable(data + 8, size - 8);
    std::istringstream in(image);
    try {
        auto executable = Coff::make(in, 0, "fuzz.o");
        if (!executable || coff2hex::bytesPerWord(*executable) == 0) return 0;
        if (format == Hex::INHX8S && executable->cOptHdr.rom_width_bits == 8) return 0;
        coff2hex converter;
        std::list<AddrRange> selection = ranges;
        Hex* hex = converter.transform(*executable, ranges);
        static fuzzsupport::NamedInput file;
        objfile::LeanImage inPlace(file.hold({image}));
        if (inPlace.read()) {
            coff2hex fromInPlace;
            Hex* other = fromInPlace.transform(inPlace, "fuzz.o", selection);
            fuzzsupport::require((hex == nullptr) == (other == nullptr));
            if (hex != nullptr) fuzzsupport::require(written(*hex) == written(*other));
        }
        if (hex == nullptr) return 0;
        hex->cFileBaseName = outputBase();
        hex->write(format);
    } catch (const FatalReport&) {
    }
    return 0;
}
