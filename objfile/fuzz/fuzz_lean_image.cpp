// Feeds arbitrary bytes, as an executable file, to the reading of its
// sections in place. Where it gives up it has reported nothing; where it
// answers, the full reader must take the file without a report and hold
// the same headers and the same sections, in file order, with the same
// bytes. With the layout that spreads it, the file is followed by zeros,
// so that offsets past the input lie inside it, in pieces beyond the first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "objfile/Coff.h"
#include "objfile/LeanImage.h"

namespace {

// A record as the file holds it.
template <class Record>
std::string encoded(const Record& record) {
    std::string image(Record::SIZE, '\0');
    record.encode(reinterpret_cast<std::uint8_t*>(image.data()));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUp();
    using fuzzsupport::require;
    static fuzzsupport::NamedInput input;
    const fuzzsupport::Layout layout = fuzzsupport::layoutOf(data, size);
    const std::string& name = input.hold({layout.bytes}, layout.spread ? fuzzsupport::BEYOND_A_PIECE : 0);
    const int before = Error::errors();
    objfile::LeanImage image(name);
    bool inPlace = false;
    try {
        inPlace = image.read();
    } catch (const fuzzsupport::FatalReport&) {
        require(false);
    }
    require(Error::errors() == before);
    if (!inPlace) return 0;

    std::unique_ptr<Coff> full;
    try {
        full = Coff::makeSections(name);
    } catch (const fuzzsupport::FatalReport&) {
    }
    require(full != nullptr && Error::errors() == before);
    require(encoded(image.fileHeader) == encoded(full->cFileHdr));
    require(encoded(image.optHeader) == encoded(full->cOptHdr));
    require(image.sections.size() == full->cScnNum.size() && image.sections.size() == full->cScnHdr.size());
    auto numbered = full->cScnNum.begin();
    for (const objfile::ImageSection& section : image.sections) {
        require(numbered->second == section.name);
        ++numbered;
        const std::string sectionName(section.name);
        auto header = full->cScnHdr.find(sectionName);
        require(header != full->cScnHdr.end() && encoded(header->second) == encoded(section.header));
        auto raw = full->cRawData.find(sectionName);
        const std::string_view held =
            raw == full->cRawData.end()
                ? std::string_view()
                : std::string_view(reinterpret_cast<const char*>(raw->second.bytes()), raw->second.size());
        const std::string read = section.bytes != nullptr
                                     ? std::string(reinterpret_cast<const char*>(section.bytes), section.size)
                                     : std::string(section.size, '\0');
        require(held == read);
    }
    return 0;
}
