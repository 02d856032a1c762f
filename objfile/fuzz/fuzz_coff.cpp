// Feeds arbitrary bytes to the object reader. Whatever it accepts must check,
// dump and, when its headers describe a writable image, write back to an
// image of exactly size() bytes that reads again and writes identically.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "objfile/Coff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUp();
    using fuzzsupport::require;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
        std::unique_ptr<Coff> coff = Coff::make(in, 0, "fuzz.o");
        if (!coff) {
            return 0;
        }
        coff->verify();
        std::ostringstream dump;
        coff->print(dump);

        std::ostringstream first(std::ios::binary);
        if (!coff->write(first, 0)) {
            return 0;
        }
        const std::string image = first.str();
        require(image.size() == coff->size());
        std::istringstream again(image, std::ios::binary);
        std::unique_ptr<Coff> back = Coff::make(again, 0, "fuzz.o");
        require(back != nullptr);
        std::ostringstream second(std::ios::binary);
        require(back->write(second, 0));
        require(second.str() == image);
    } catch (const fuzzsupport::FatalReport&) {
    }
    return 0;
}
