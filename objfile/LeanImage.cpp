#include "objfile/LeanImage.h"

#include "objfile/ByteReader.h"
#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/NameIndex.h"

namespace objfile {

bool LeanImage::read() {
    if (!cFile.ok() || !cFile.fits(0, filehdr::SIZE)) return false;
    const std::uint8_t* base = cFile.bytes();
    fileHeader = filehdr::decode(base);
    const filehdr& fh = fileHeader;
    if (fh.f_magic != COFF_MAGIC || fh.f_opthdr != OPTHDR_SIZE || !cFile.fits(filehdr::SIZE, opthdr::SIZE))
        return false;
    optHeader = opthdr::decode(base + filehdr::SIZE);
    const std::uint64_t firstHeader = filehdr::SIZE + OPTHDR_SIZE;
    if (!cFile.fits(firstHeader, 40ull * fh.f_nscns)) return false;
    // Without symbols the string table lies behind the section parts: rare
    // enough to leave to the full reading.
    if (fh.f_nsyms == 0 && fh.f_symptr == 0) return false;

    LeanStrings strings;
    if (!strings.read(cFile, fh.f_symptr + 20ull * fh.f_nsyms)) return false;

    // The symbols are not kept, but a symbol whose auxiliary entries run past
    // the table's end makes the full reader refuse the file.
    const std::uint32_t count = fh.f_nsyms;
    if (count != 0) {
        if (!cFile.fits(fh.f_symptr, 20ull * count)) return false;
        const std::uint8_t* table = base + fh.f_symptr;
        for (std::uint32_t i = 0; i < count;) {
            const std::uint32_t aux = table[20ull * i + 19];
            if (aux != 0 && std::uint64_t{i} + aux >= count) return false;
            i += aux + 1;
        }
    }

    sections.clear();
    sections.reserve(fh.f_nscns);
    NameIndex names(fh.f_nscns);
    std::uint64_t zeroFilled = 0;
    for (std::uint32_t j = 0; j < fh.f_nscns; ++j) {
        const std::uint8_t* raw = base + firstHeader + 40ull * j;
        ImageSection section;
        if (!leanName(raw, strings, section.name)) return false;
        if (names.insert(section.name, j) != j) return false;
        section.header = scnhdr::decode(raw);
        const scnhdr& hdr = section.header;
        if (hdr.s_size != 0) {
            if (hdr.s_scnptr == 0) {
                zeroFilled += hdr.s_size;
                if (zeroFilled > MAX_ZERO_FILLED_OBJECT) return false;
            } else {
                if (!cFile.fits(hdr.s_scnptr, hdr.s_size)) return false;
                section.bytes = base + hdr.s_scnptr;
            }
            section.size = hdr.s_size;
            if (hdr.s_nlnno != 0 && !cFile.fits(hdr.s_lnnoptr, std::uint64_t{coff_lineno::SIZE} * hdr.s_nlnno))
                return false;
            if (hdr.s_nreloc != 0 && !cFile.fits(hdr.s_relptr, std::uint64_t{reloc::SIZE} * hdr.s_nreloc))
                return false;
        }
        sections.push_back(section);
    }
    return true;
}

}  // namespace objfile
