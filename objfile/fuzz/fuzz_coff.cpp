// Feeds arbitrary bytes to the object reader. Whatever it accepts must check,
// dump, have a symbol table that walks entry by entry with every auxiliary
// slot inside it, and, when its headers describe a writable image, write back
// to an image of exactly size() bytes that reads again and writes identically.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "objfile/Coff.h"

namespace {

// Walks the symbol table as the linker and the converters do: primary entry
// by primary entry, each followed by its auxiliary slots, which are read as
// the layout their kind names. An accepted table never has auxiliary slots
// running past its end, and never a primary entry among them.
void walkSymbols(const Coff& coff) {
    using fuzzsupport::require;
    const auto& slots = coff.cSymbolTbl;
    require(coff.cSymbolKind.size() == slots.size());
    std::size_t i = 0;
    while (i < slots.size()) {
        const syment& sym = slots[i];
        require(coff.cSymbolKind[i] == AUX_NONE);
        (void)Coff::getName(sym, coff.cStringTbl);
        (void)Coff::isExtDefinition(sym);
        (void)Coff::isExtReference(sym);
        (void)isRelocatable(sym);
        require(i + sym.n_numaux < slots.size());
        for (std::size_t a = 1; a <= sym.n_numaux; ++a) {
            const int kind = coff.cSymbolKind[i + a];
            require(kind != AUX_NONE);
            switch (kind) {
            case AUX_FILE: (void)Coff::getName(coff.aux<aux_file>(i + a), coff.cStringTbl); break;
            case AUX_SCN: (void)coff.aux<aux_scn>(i + a); break;
            case AUX_FCN: (void)coff.aux<aux_fcn>(i + a); break;
            case AUX_FCN_CALLS: (void)coff.aux<aux_fcn_calls>(i + a); break;
            case AUX_TAG: (void)coff.aux<aux_tag>(i + a); break;
            case AUX_EOS: (void)coff.aux<aux_eos>(i + a); break;
            case AUX_ARR: (void)coff.aux<aux_arr>(i + a); break;
            case AUX_EOBF: (void)coff.aux<aux_eobf>(i + a); break;
            case AUX_BOBF: (void)coff.aux<aux_bobf>(i + a); break;
            case AUX_VAR: (void)coff.aux<aux_var>(i + a); break;
            case AUX_FIELD: (void)coff.aux<aux_field>(i + a); break;
            default: break;
            }
        }
        i += 1 + sym.n_numaux;
    }
}

}  // namespace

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
        walkSymbols(*coff);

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
