// Relocations of the 12-bit core (Q5X): bit fields of the relocated value,
// bank selection by the two FSR bank bits, page selection by the STATUS page
// bits.
#include "linker/Linker.h"
#include "linker/PatchFields.h"
#include "objfile/TextUtil.h"

namespace linker {

namespace {

constexpr PatchField q5xFields[] = {
    {RELOCT_CALL, 0, 0, 8}, {RELOCT_GOTO, 0, 0, 9}, {RELOCT_HIGH, 8, 0, 8},
    {RELOCT_LOW, 0, 0, 8},  {RELOCT_ALL, 0, 0, 16}, {RELOCT_F, 0, 0, 5},
    {RELOCT_TRIS, 0, 0, 3}, {RELOCT_TRIS_4BIT, 0, 0, 4},
};

// Data addresses of STATUS and FSR on this core.
constexpr uint16_t STATUS = 3, FSR = 4;

bool bit(uint32_t value, int n) { return (value >> n) & 1; }

}  // namespace

bool Linker::doPatchQ5X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                        std::string& msg) {
    uint32_t V = symbols.at(rel.r_symndx).n_value +
                 static_cast<uint32_t>(static_cast<int32_t>(rel.r_offset));
    switch (rel.r_type) {
    case RELOCT_BANKSEL:
    case RELOCT_IBANKSEL:
        // Both bank bits, whatever the device's number of banks.
        return writeWords(raw, rel, {bitWord(FSR, 5, bit(V, 5)), bitWord(FSR, 6, bit(V, 6))},
                          msg);
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_BITS: {
        uint16_t pages = getNumberOfPages(cProcessor);
        if (pages <= 1) return true;
        if (pages == 2) return writeWords(raw, rel, {bitWord(STATUS, 5, bit(V, 9))}, msg);
        return writeWords(raw, rel,
                          {bitWord(STATUS, 5, bit(V, 9)), bitWord(STATUS, 6, bit(V, 10))}, msg);
    }
    default: break;
    }
    const PatchField* field = findPatchField(q5xFields, rel.r_type);
    if (!field) {
        msg = "unsupported relocation type.";
        return false;
    }
    if (rel.r_type == RELOCT_TRIS_4BIT && (V < 5 || V > 9)) {
        msg = "TRIS argument is out of range (" + hexPrint(V, 4) + " not between " +
              hexPrint(5, 1) + " and " + hexPrint(9, 1) + ")";
        return false;
    }
    return patchField(raw, rel, V, *field, msg);
}

}  // namespace linker
