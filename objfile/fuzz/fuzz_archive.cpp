// Feeds arbitrary bytes to the library reader and exercises what it accepts.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "objfile/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUp();
    using fuzzsupport::require;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
        std::unique_ptr<Archive> library = Archive::make(in, "fuzz.lib");
        if (!library) {
            return 0;
        }
        std::ostringstream dump;
        library->print(dump);
        for (const auto& [name, member] : library->cSymbols) {
            require(library->hasExtDefinition(name));
            std::unique_ptr<Coff> copy = library->getCoff(name);
            require(copy != nullptr && copy->cName == member->cName);
        }
        Archive copy(*library);
        require(copy.cCoffs.size() == library->cCoffs.size());
    } catch (const fuzzsupport::FatalReport&) {
    }
    return 0;
}
