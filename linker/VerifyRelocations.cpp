// On the 12-bit core a CALL reaches only the lower half of a program-memory
// page; a call relocation into an upper half is refused before anything is
// patched. The other families accept every link here.
#include "linker/Linker.h"
#include "objfile/TextUtil.h"

namespace linker {

bool Linker::verifyRelocations(std::string& msg) {
    if (cInstSet != INSTSET_Q5X) return true;
    uint32_t pageSize = getLocationsPerPage(cProcessor);
    uint32_t half = pageSize / 2;
    if (pageSize == 0) return true;
    for (const auto& coff : cCoff)
        for (const auto& [number, name] : coff->cScnNum) {
            auto relocs = coff->cReloc.find(name);
            if (relocs == coff->cReloc.end()) continue;
            for (const reloc& rel : relocs->second) {
                if (rel.r_type != RELOCT_CALL) continue;
                const syment* sym = relocSymbol(*coff, rel);
                // A bad symbol index is refused by the patching step.
                if (!sym) continue;
                uint32_t target =
                    sym->n_value + static_cast<uint32_t>(static_cast<int32_t>(rel.r_offset));
                if (target % pageSize < half) continue;
                msg = "file '" + coff->cName + "', section '" + name +
                      "', performs a call to \n symbol '" +
                      Coff::getName(*sym, coff->cStringTbl) +
                      "' which is not in the lower half of a page.";
                return false;
            }
        }
    return true;
}

}  // namespace linker
