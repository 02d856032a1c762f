// Relocations of the byte-addressed Q8X family (18-series): bit fields of the
// relocated value, with the checks of call targets, relative branches and
// MOVFF destinations.
#include "linker/Linker.h"
#include "linker/PatchFields.h"
#include "objfile/TextUtil.h"

namespace linker {

namespace {

// Checks and applies one relocation for the byte-addressed core. doPatchQ8X finds the bit field by
// type, computes the value that goes into it, and leaves the insertion to patchField. The switch
// either refuses a target or replaces the value, as for relative branches, the access bit and
// section sizes; types without a case of their own use symbol plus offset unchanged. Section sizes
// and access banks come from the Linker, so both must be known before this runs.
constexpr PatchField q8xFields[] = {
    {RELOCT_CALL, 1, 0, 8},          {RELOCT_GOTO, 1, 0, 8},
    {RELOCT_HIGH, 8, 0, 8},          {RELOCT_LOW, 0, 0, 8},
    {RELOCT_BANKSEL, 8, 0, 8},       {RELOCT_ALL, 0, 0, 16},
    {RELOCT_IBANKSEL, 8, 0, 8},      {RELOCT_F, 0, 0, 8},
    {RELOCT_MOVLB, 8, 0, 8},         {RELOCT_CALL2, 9, 0, 12},
    {RELOCT_FF1, 0, 0, 12},          {RELOCT_FF2, 0, 0, 12},
    {RELOCT_LFSR1, 8, 0, 4},         {RELOCT_LFSR2, 0, 0, 8},
    {RELOCT_BRA, 1, 0, 11},          {RELOCT_CONDBRA, 1, 0, 8},
    {RELOCT_UPPER, 16, 0, 8},        {RELOCT_ACCESS, 0, 8, 1},
    {RELOCT_SCNSZ_LOW, 0, 0, 8},     {RELOCT_SCNSZ_HIGH, 8, 0, 8},
    {RELOCT_SCNSZ_UPPER, 16, 0, 8},  {RELOCT_SCNEND_LOW, 0, 0, 8},
    {RELOCT_SCNEND_HIGH, 8, 0, 8},   {RELOCT_SCNEND_UPPER, 16, 0, 8},
    {RELOCT_SCNEND_LFSR1, 8, 0, 4},  {RELOCT_SCNEND_LFSR2, 0, 0, 8},
};

std::string notAligned(const std::string& name, const char* cannot) {
    return "Symbol '" + name + "' is not word-aligned.\nIt " + cannot +
           " be used as the target of a call or goto instruction.";
}

// The registers a MOVFF or MOVSF may not write.
const char* forbiddenDestination(uint32_t value) {
    switch (value) {
    case 0xFFF: return "TOSU";
    case 0xFFE: return "TOSH";
    case 0xFFD: return "TOSL";
    case 0xFF9: return "PCL";
    default: return nullptr;
    }
}

}  // namespace

bool Linker::doPatchQ8X(unsigned long base, Data& raw, const reloc& rel,
                        const std::vector<syment>& symbols, const StringTable& strings,
                        std::string& msg) {
    // at() throws on a symbol index outside the table instead of reading past it.
    const syment& sym = symbols.at(rel.r_symndx);
    // The name is made only for a message or a section size: every name
    // resolves once the string tables are merged, and most relocations
    // need neither.
    auto symbolName = [&] {
        std::string name = Coff::getName(sym, strings);
        // Section symbols carry a leading dot, which messages leave out.
        if (!name.empty() && name[0] == '.') name.erase(0, 1);
        return name;
    };

    const PatchField* field = findPatchField(q8xFields, rel.r_type);
    if (!field) {
        msg = "unsupported relocation type.";
        return false;
    }
    uint32_t S = sym.n_value;
    uint32_t A = static_cast<uint32_t>(static_cast<int32_t>(rel.r_offset));
    uint32_t V = S + A;
    uint32_t value = V;

    switch (rel.r_type) {
    case RELOCT_CALL:
    case RELOCT_GOTO:
        // The field starts at bit 1, so an odd target would lose its lowest bit without notice:
        // 0x1235 would be encoded like 0x1234.
        if (V % 2 != 0) {
            msg = notAligned(symbolName(), "can not");
            return false;
        }
        break;
    case RELOCT_FF2:
        if (const char* reg = forbiddenDestination(V)) {
            msg = std::string(reg) +
                  " cannot be used as the destination of a MOVFF or MOVSF instruction.";
            return false;
        }
        break;
    case RELOCT_BRA:
    case RELOCT_CONDBRA: {
        bool bra = rel.r_type == RELOCT_BRA;
        // The address of the branch itself, from which the distance is measured.
        uint32_t P = static_cast<uint32_t>(base) + rel.r_vaddr;
        int32_t d = static_cast<int32_t>(V - P);
        // The limits are those of a signed word count taken from the following instruction: 11
        // bits reach -1024 to 1023 words, which is -2046 to 2048 bytes from the branch; 8 bits
        // reach -254 to 256.
        if (bra ? (d < -2046 || d > 2048) : (d < -254 || d > 256)) {
            msg = "Symbol '" + symbolName() + "' out of range of relative branch instruction.";
            return false;
        }
        // The reduction keeps the two's complement bits of a negative distance. A BRA to itself
        // has d = 0, so w = 4094, and the field from bit 1 becomes 0x7FF, which is -1 word.
        uint32_t w = static_cast<uint32_t>(d - 2) % (bra ? 4096u : 512u);
        if (w % 2 != 0) {
            msg = notAligned(symbolName(), "cannot");
            return false;
        }
        value = w;
        break;
    }
    case RELOCT_ACCESS:
        // The bit stays 1 unless V lies in one of the access banks, whose end addresses are
        // inclusive.
        value = 1;
        for (const Memory& bank : cAccessBanks)
            if (V >= bank.getPhysicalStart() && V <= bank.getPhysicalEnd()) {
                value = 0;
                break;
            }
        break;
    default:
        // These range tests depend on the numeric order of the relocation codes, sizes before
        // ends.
        if (rel.r_type >= RELOCT_SCNSZ_LOW && rel.r_type <= RELOCT_SCNEND_LFSR2) {
            const std::string full = Coff::getName(sym, strings);
            const bool sectionRef = !full.empty() && full[0] == '.';
            // cScnSize is keyed by the section name without its dot.
            auto size = sectionRef ? cScnSize.find(full.substr(1)) : cScnSize.end();
            if (size == cScnSize.end()) {
                msg = "symbol '" + full +
                      "' is not a section reference; a section size or end relocation needs "
                      "one.";
                return false;
            }
            uint32_t Z = size->second;
            // An end is the address of the last byte: S = 0x200, Z = 0x10 and A = 0 give 0x20F.
            value = rel.r_type <= RELOCT_SCNSZ_UPPER ? Z + A : S + Z + A - 1;
        }
        break;
    }
    return patchField(raw, rel, value, *field, msg);
}

}  // namespace linker
