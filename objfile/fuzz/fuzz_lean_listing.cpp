// Feeds arbitrary bytes, as a library file, to the listing that reads each
// member in place. Where it gives up it has reported nothing; where it
// answers, the full listing must take the same bytes with the same outcome,
// members, sizes, dates and number of reports. With the layout that
// spreads it, a sound member of more than a piece goes before the members
// of a library, so that theirs are read from pieces beyond the first.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "FuzzSupport.h"
#include "objfile/Archive.h"
#include "objfile/LibraryListing.h"

namespace {

// "!<arch>\n" and a member defining one symbol, with a section of more
// than a piece.
const std::string& leadingMember() {
    static const std::string image = [] {
        Coff coff;
        coff.cName = "lead.o";
        coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
        coff.cOptHdr.rom_width_bits = 16;
        scnhdr header;
        Coff::setName(header, coff.cStringTbl, ".lead");
        Coff::setScnFlags(header, Coff::code, false, false, false);
        coff.cScnNum[1] = ".lead";
        coff.cScnHdr[".lead"] = header;
        coff.cRawData[".lead"] = Data(70000);
        syment symbol;
        Coff::setName(symbol, coff.cStringTbl, "lead");
        symbol.n_scnum = 1;
        symbol.n_sclass = C_EXT;
        coff.cSymbolTbl.push_back(symbol);
        coff.cSymbolKind.push_back(AUX_NONE);
        coff.preWrite();
        std::ostringstream out(std::ios::binary);
        out.write(ARMAG, SARMAG);
        ar_hdr member;
        Archive::setName(member, coff.cName);
        Archive::setDate(member, 0);
        Archive::setSize(member, coff.size());
        Archive::setMagic(member);
        std::uint8_t raw[ar_hdr::SIZE];
        member.encode(raw);
        out.write(reinterpret_cast<const char*>(raw), ar_hdr::SIZE);
        fuzzsupport::require(coff.write(out, SARMAG + ar_hdr::SIZE));
        return out.str();
    }();
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUp();
    using fuzzsupport::require;
    static fuzzsupport::NamedInput input;
    const fuzzsupport::Layout layout = fuzzsupport::layoutOf(data, size);
    const bool lead = layout.spread && layout.bytes.starts_with(std::string_view(ARMAG, SARMAG));
    const std::string& name =
        lead ? input.hold({leadingMember(), layout.bytes.substr(SARMAG)}) : input.hold({layout.bytes});
    const fuzzsupport::ListingOutcome lean =
        fuzzsupport::listed([&](std::vector<Archive::Listed>& members) { return objfile::listInPlace(name, members); });
    require(!lean.fatal);
    if (!lean.read) {
        require(lean.reports == 0);
        return 0;
    }
    const std::string bytes =
        lead ? leadingMember() + std::string(layout.bytes.substr(SARMAG)) : std::string(layout.bytes);
    const fuzzsupport::ListingOutcome full = fuzzsupport::listed([&](std::vector<Archive::Listed>& members) {
        std::istringstream in(bytes, std::ios::binary);
        return Archive::list(in, name, members);
    });
    require(full == lean);
    return 0;
}
