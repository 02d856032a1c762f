// One row of the map file's symbol tables.
#pragma once

#include <string>
#include <utility>

#include "linker/SecInfo.h"

namespace linker {

// Keeps a symbol's name, address and origin as plain values, with two comparisons so that the same
// rows can be ordered by address or by name.
class SymbolInfo {
public:
    // `static` is a keyword and can not name an enumerator.
    enum StorageClass { external = 0, statik = 1 };
    enum Kind { function = 0, variable = 1 };

    SymbolInfo() = default;
    SymbolInfo(std::string name, unsigned long address, SectionInfo::Location location,
               StorageClass storageClass, Kind kind, std::string file)
        : cName(std::move(name)), cAddress(address), cLocation(location), cStorageClass(storageClass),
          cKind(kind), cFile(std::move(file)) {}

    std::string cName;
    unsigned long cAddress = 0;
    SectionInfo::Location cLocation = SectionInfo::progMem;
    StorageClass cStorageClass = external;
    Kind cKind = function;
    std::string cFile;
};

// Symbols at one address are equivalent whatever their cLocation or name.
inline bool symbolinfo_address_less(const SymbolInfo& a, const SymbolInfo& b) {
    return a.cAddress < b.cAddress;
}

// Byte-wise order: std::string compares its characters as unsigned bytes.
inline bool symbolinfo_name_less(const SymbolInfo& a, const SymbolInfo& b) {
    // Upper case therefore sorts before lower case: "Zeta" (0x5A) precedes "alpha" (0x61).
    return a.cName < b.cName;
}

}  // namespace linker
