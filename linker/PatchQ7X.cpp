// Relocations of the 17-series (Q7X): bit fields of the relocated value, bank
// selection by MOVLR or MOVLB, page selection by loading PCLATH through W.
#include "linker/Linker.h"
#include "linker/PatchFields.h"

namespace linker {

namespace {

constexpr PatchField q7xFields[] = {
    {RELOCT_CALL, 0, 0, 13}, {RELOCT_GOTO, 0, 0, 13}, {RELOCT_HIGH, 8, 0, 8},
    {RELOCT_LOW, 0, 0, 8},   {RELOCT_P, 0, 8, 5},     {RELOCT_ALL, 0, 0, 16},
    {RELOCT_F, 0, 0, 8},     {RELOCT_MOVLR, 0, 4, 4}, {RELOCT_MOVLB, 0, 0, 4},
};

// The data address of PCLATH on this core.
constexpr uint16_t PCLATH = 3;

}  // namespace

bool Linker::doPatchQ7X(Data& raw, const reloc& rel, const std::vector<syment>& symbols,
                        std::string& msg) {
    uint32_t V = symbols.at(rel.r_symndx).n_value +
                 static_cast<uint32_t>(static_cast<int32_t>(rel.r_offset));
    switch (rel.r_type) {
    case RELOCT_BANKSEL:
    case RELOCT_IBANKSEL: {
        uint16_t bank = getDataBankNumber(cProcessor, V);
        return writeWords(raw, rel, {makeWord(isGpr(cProcessor, V) ? MOVLR : MOVLB, bank)}, msg);
    }
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_WREG:
        return writeWords(raw, rel,
                          {makeWord(MOVLW, static_cast<uint16_t>((V >> 8) & 0xFF)),
                           makeWord(MOVWF, PCLATH)},
                          msg);
    default: break;
    }
    const PatchField* field = findPatchField(q7xFields, rel.r_type);
    if (!field) {
        msg = "unsupported relocation type.";
        return false;
    }
    uint32_t value = V;
    if (rel.r_type == RELOCT_MOVLR || rel.r_type == RELOCT_MOVLB)
        value = getDataBankNumber(cProcessor, V);
    return patchField(raw, rel, value, *field, msg);
}

}  // namespace linker
