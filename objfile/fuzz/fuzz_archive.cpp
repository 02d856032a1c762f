// Feeds arbitrary bytes to the library reader and exercises what it accepts.
// The listing, which builds no member models, must show what the full read
// shows: the same outcome, members, sizes, dates and number of reports.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzSupport.h"
#include "objfile/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUp();
    using fuzzsupport::require;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzsupport::ListingOutcome full;
    int before = Error::errors();
    try {
        std::istringstream in(bytes, std::ios::binary);
        std::unique_ptr<Archive> library = Archive::make(in, "fuzz.lib");
        full.reports = Error::errors() - before;
        if (library) {
            full.read = true;
            for (const auto& member : library->cCoffs)
                full.members.emplace_back(member->cName, member->size(), member->cFileHdr.f_timdat);
            std::ostringstream dump;
            library->print(dump);
            for (const auto& [name, member] : library->cSymbols) {
                require(library->hasExtDefinition(name));
                std::unique_ptr<Coff> copy = library->getCoff(name);
                require(copy != nullptr && copy->cName == member->cName);
            }
            Archive copy(*library);
            require(copy.cCoffs.size() == library->cCoffs.size());
        }
    } catch (const fuzzsupport::FatalReport&) {
        // Counted only when the read itself ended: the copies and lookups
        // after it report again what the read reported.
        if (!full.read) {
            full.fatal = true;
            full.reports = Error::errors() - before;
        }
    }

    const fuzzsupport::ListingOutcome listing = fuzzsupport::listed([&](std::vector<Archive::Listed>& members) {
        std::istringstream in(bytes, std::ios::binary);
        return Archive::list(in, "fuzz.lib", members);
    });
    require(listing == full);
    return 0;
}
