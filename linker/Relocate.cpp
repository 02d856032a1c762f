// Relocation patching: every relocation of every input is applied to that
// input's raw data of its section, once the symbol values are final. The walk
// and the bit-field insert live here; the family patchers decide what value
// goes into which bits.
#include "linker/Linker.h"
#include "linker/PatchFields.h"
#include "objfile/TextUtil.h"
#include "platform/check.h"

namespace linker {

namespace {

// The word at rawOffset must lie wholly inside the raw data: a malformed
// object must never make the linker write past its buffer.
bool wordInside(const Data& raw, uint64_t rawOffset) { return rawOffset + 2 <= raw.size(); }

// A relocation needs only the bytes its field touches: a byte-wide field on
// the last byte of initialised data is sound, a word there is not.
bool fieldInside(const Data& raw, uint64_t rawOffset, const PatchField& field) {
    return 8 * rawOffset + field.dstBegin + field.width <= 8 * uint64_t{raw.size()};
}

std::string outsideMessage(uint64_t rawOffset) {
    return "relocation at " + hexPrint(static_cast<uint32_t>(rawOffset), 4) +
           " patches a word outside the section's raw data.";
}

}  // namespace

const syment* Linker::relocSymbol(const Coff& coff, const reloc& rel) {
    if (rel.r_symndx >= coff.cSymbolTbl.size()) return nullptr;
    if (rel.r_symndx < coff.cSymbolKind.size() && coff.cSymbolKind[rel.r_symndx] != AUX_NONE)
        return nullptr;
    return &coff.cSymbolTbl[rel.r_symndx];
}

bool Linker::patchSections(std::string& msg) {
    for (InputId id = 0; id < cCoff.size(); ++id) {
        Coff& coff = *cCoff[id];
        for (InputSection& input : inputSections(id)) {
            if (input.relocs == nullptr || input.relocs->empty()) continue;
            const std::string& name = *input.name;
            unsigned long base = loadedStart(id, input);
            if (input.data == nullptr) input.data = &coff.cRawData[name];
            Data& raw = *input.data;
            for (const reloc& rel : *input.relocs) {
                std::string why;
                if (!relocSymbol(coff, rel))
                    why = "relocation at " + hexPrint(rel.r_vaddr, 4) + " names symbol index " +
                          std::to_string(rel.r_symndx) + ", which is not a symbol of the file.";
                else if (rel.r_vaddr >= raw.size())
                    why = outsideMessage(rel.r_vaddr);
                else if (doPatch(base, raw, rel, coff.cSymbolTbl, coff.cStringTbl, why))
                    continue;
                msg = "file '" + coff.cName + "', section '" + name + "', " + why;
                return false;
            }
        }
    }
    return true;
}

bool Linker::doPatch(unsigned long base, Data& raw, const reloc& rel,
                     const std::vector<syment>& symbols, const StringTable& strings,
                     std::string& msg) {
    switch (cInstSet) {
    case INSTSET_Q8X: return doPatchQ8X(base, raw, rel, symbols, strings, msg);
    case INSTSET_Q7X: return doPatchQ7X(raw, rel, symbols, msg);
    case INSTSET_Q5X: return doPatchQ5X(raw, rel, symbols, msg);
    case INSTSET_Q6X: return doPatchQ6X(raw, rel, symbols, msg);
    default: PLATFORM_CHECK(!"instruction set of the link");
    }
    return false;
}

void Linker::patch(Data& raw, unsigned long rawOffset, unsigned long value,
                   unsigned short srcBegin, unsigned short dstBegin, unsigned short width) {
    PLATFORM_CHECK(width <= 16);
    PLATFORM_CHECK(srcBegin < 32);
    PLATFORM_CHECK(dstBegin < 16);
    PLATFORM_CHECK(srcBegin + width < 32);
    PLATFORM_CHECK(rawOffset <= raw.size());
    if (width == 0) return;
    // The field spans at most four bytes: they are read as one little-endian
    // number, the field's bits replaced, and written back.
    const unsigned long lastBit = 8 * rawOffset + dstBegin + width - 1;
    PLATFORM_CHECK(lastBit < 8ul * raw.size());
    const std::size_t count = (dstBegin + width + 7) / 8;
    uint8_t* bytes = raw.bytes() + rawOffset;
    uint64_t word = 0;
    for (std::size_t b = 0; b < count; ++b) word |= uint64_t{bytes[b]} << (8 * b);
    const uint64_t mask = ((uint64_t{1} << width) - 1) << dstBegin;
    word = (word & ~mask) | (((uint64_t{value} >> srcBegin) << dstBegin) & mask);
    for (std::size_t b = 0; b < count; ++b) bytes[b] = static_cast<uint8_t>(word >> (8 * b));
}

bool Linker::patchField(Data& raw, const reloc& rel, unsigned long value,
                        const PatchField& field, std::string& msg) {
    if (!fieldInside(raw, rel.r_vaddr, field)) {
        msg = outsideMessage(rel.r_vaddr);
        return false;
    }
    patch(raw, rel.r_vaddr, value, field.srcBegin, field.dstBegin, field.width);
    return true;
}

void Linker::bitToggle(Data& raw, unsigned long bitPos, bool on) {
    PLATFORM_CHECK(bitPos < 8ul * raw.size());
    uint8_t mask = static_cast<uint8_t>(1u << (bitPos % 8));
    uint8_t& byte = raw.bytes()[bitPos / 8];
    byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
}

uint16_t Linker::makeWord(InstType type, uint16_t operand) const {
    uint16_t word = 0;
    setInstType(&word, type, cInstSet);
    setOperandOne(&word, operand, cInstSet);
    return word;
}

uint16_t Linker::bitWord(uint16_t f, uint16_t b, bool set) const {
    uint16_t word = makeWord(set ? BSF : BCF, f);
    setOperandTwo(&word, b, cInstSet);
    return word;
}

bool Linker::writeWords(Data& raw, const reloc& rel, std::initializer_list<uint16_t> words,
                        std::string& msg) {
    uint64_t offset = rel.r_vaddr;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!wordInside(raw, offset + 2 * i)) {
            msg = outsideMessage(rel.r_vaddr);
            return false;
        }
    for (uint16_t word : words) {
        patch(raw, static_cast<unsigned long>(offset), word, 0, 0, 16);
        offset += 2;
    }
    return true;
}

}  // namespace linker
