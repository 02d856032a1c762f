// Relocations of the 14-bit core (Q6X): bit fields of the relocated value,
// bank selection by the STATUS bank bits, page selection through PCLATH.
#include "linker/Linker.h"
#include "linker/PatchFields.h"

namespace linker {

namespace {

// Applies one relocation to the raw words of a section. doPatchQ6X forms the target V from symbol
// and offset, then takes one of two paths: bank and page selections are written as whole
// instruction words through writeWords, and the other supported types look up their bit field in
// the table and go to patchField. The selection types have no table entry, so a new one needs its
// own case.
constexpr PatchField q6xFields[] = {
    {RELOCT_CALL, 0, 0, 11}, {RELOCT_GOTO, 0, 0, 11}, {RELOCT_HIGH, 8, 0, 8},
    {RELOCT_LOW, 0, 0, 8},   {RELOCT_ALL, 0, 0, 16},  {RELOCT_F, 0, 0, 7},
};

// Data addresses of STATUS and PCLATH on this core.
constexpr uint16_t STATUS = 3, PCLATH = 10;

bool bit(uint32_t value, int n) { return (value >> n) & 1; }

}  // namespace

bool Linker::doPatchQ6X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                        std::string& msg) {
    // The casts let a negative offset wrap modulo 2^32: 0x100 with offset -1 gives 0xFF.
    uint32_t V = symbols.at(rel.r_symndx).n_value +
                 static_cast<uint32_t>(static_cast<int32_t>(rel.r_offset));
    switch (rel.r_type) {
    // With one bank there is nothing to select and the words stay as they are. With more than two,
    // V = 0x120 gives 0 for STATUS bit 5 and 1 for bit 6.
    case RELOCT_BANKSEL: {
        uint16_t banks = getNumberOfBanks(cProcessor);
        if (banks <= 1) return true;
        if (banks == 2) return writeWords(raw, rel, {bitWord(STATUS, 5, bit(V, 7))}, msg);
        return writeWords(raw, rel,
                          {bitWord(STATUS, 5, bit(V, 7)), bitWord(STATUS, 6, bit(V, 8))}, msg);
    }
    // Indirect access selects banks in pairs, hence the single bit taken from V bit 8.
    case RELOCT_IBANKSEL:
        if (getNumberOfBanks(cProcessor) <= 2) return true;
        return writeWords(raw, rel, {bitWord(STATUS, 7, bit(V, 8))}, msg);
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_WREG:
        return writeWords(raw, rel,
                          {makeWord(MOVLW, static_cast<uint16_t>((V >> 8) & 0xFF)),
                           makeWord(MOVWF, PCLATH)},
                          msg);
    case RELOCT_PAGESEL_BITS: {
        uint16_t pages = getNumberOfPages(cProcessor);
        if (pages <= 1) return true;
        if (pages == 2) return writeWords(raw, rel, {bitWord(PCLATH, 3, bit(V, 11))}, msg);
        return writeWords(raw, rel,
                          {bitWord(PCLATH, 3, bit(V, 11)), bitWord(PCLATH, 4, bit(V, 12))},
                          msg);
    }
    default: break;
    }
    const PatchField* field = findPatchField(q6xFields, rel.r_type);
    if (!field) {
        msg = "unsupported relocation type.";
        return false;
    }
    return patchField(raw, rel, V, *field, msg);
}

}  // namespace linker
