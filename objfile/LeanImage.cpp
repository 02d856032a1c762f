#include "objfile/LeanImage.h"

#include <new>

#include "objfile/ByteReader.h"
#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/NameIndex.h"

namespace objfile {

bool LeanImage::read() {
    sections.clear();
    const std::uint8_t* head = cFile.view(0, filehdr::SIZE);
    if (head == nullptr) return false;
    fileHeader = filehdr::decode(head);
    const filehdr& fh = fileHeader;
    if (fh.f_magic != COFF_MAGIC || fh.f_opthdr != OPTHDR_SIZE) return false;
    head = cFile.view(filehdr::SIZE, opthdr::SIZE);
    if (head == nullptr) return false;
    optHeader = opthdr::decode(head);
    const std::uint64_t firstHeader = filehdr::SIZE + OPTHDR_SIZE;
    if (!cFile.fits(firstHeader, 40ull * fh.f_nscns)) return false;
    // Without symbols the string table lies behind the section parts: rare
    // enough to leave to the full reading.
    if (fh.f_nsyms == 0 && fh.f_symptr == 0) return false;

    const std::uint64_t stringsAt = fh.f_symptr + 20ull * fh.f_nsyms;
    std::uint64_t stringsEnd = 0;
    if (!stringTableEnd(cFile, stringsAt, stringsEnd)) return false;

    // The symbols are not kept, but a symbol whose auxiliary entries run past
    // the table's end makes the full reader refuse the file.
    const std::uint32_t count = fh.f_nsyms;
    for (std::uint32_t i = 0; i < count;) {
        const std::uint8_t* sym = cFile.view(fh.f_symptr + 20ull * i, 20);
        if (sym == nullptr) return false;
        const std::uint32_t aux = sym[19];
        if (aux != 0 && std::uint64_t{i} + aux >= count) return false;
        i += aux + 1;
    }

    // The names and bytes of the sections point into buffers of this
    // object's: names of up to eight characters into one made large enough
    // for all at first (so that it never moves), longer ones into the
    // strings, which are read only when some name is found there.
    cNames.clear();
    cNames.reserve(8ull * fh.f_nscns);
    LeanStrings strings;
    bool haveStrings = false;
    auto name = [&](const std::uint8_t* field, std::string_view& text) {
        if (getLe32(field) != 0) {
            if (!leanName(field, strings, text)) return false;
            const std::size_t at = cNames.size();
            cNames.append(text);
            text = std::string_view(cNames).substr(at);
            return true;
        }
        if (!haveStrings) {
            const std::uint64_t length = stringsEnd - stringsAt - 4;
            // Memory that is not there leaves the file to the full reader,
            // which reports it.
            cStrings.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
            if (cStrings == nullptr || !cFile.read(stringsAt + 4, length, cStrings.get())) return false;
            strings.assign(cStrings.get(), static_cast<std::size_t>(length));
            haveStrings = true;
        }
        return leanName(field, strings, text);
    };

    sections.reserve(fh.f_nscns);
    NameIndex names(fh.f_nscns);
    std::uint64_t zeroFilled = 0, stored = 0;
    for (std::uint32_t j = 0; j < fh.f_nscns; ++j) {
        const std::uint8_t* raw = cFile.view(firstHeader + 40ull * j, 40);
        if (raw == nullptr) return false;
        ImageSection section;
        if (!name(raw, section.name)) return false;
        if (names.insert(section.name, j) != j) return false;
        section.header = scnhdr::decode(raw);
        const scnhdr& hdr = section.header;
        if (hdr.s_size != 0) {
            if (hdr.s_scnptr == 0) {
                zeroFilled += hdr.s_size;
                if (zeroFilled > MAX_ZERO_FILLED_OBJECT) return false;
            } else {
                if (!cFile.fits(hdr.s_scnptr, hdr.s_size)) return false;
                stored += hdr.s_size;
            }
            section.size = hdr.s_size;
            if (hdr.s_nlnno != 0 && !cFile.fits(hdr.s_lnnoptr, std::uint64_t{coff_lineno::SIZE} * hdr.s_nlnno))
                return false;
            if (hdr.s_nreloc != 0 && !cFile.fits(hdr.s_relptr, std::uint64_t{reloc::SIZE} * hdr.s_nreloc))
                return false;
        }
        sections.push_back(section);
    }

    // Sections that share bytes in the file are unusual: their copies could
    // take far more memory than the file.
    if (stored > cFile.length()) return false;
    cContents.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(stored)]);
    if (cContents == nullptr) return false;
    // Sections whose bytes follow each other in the file are read in one go.
    std::uint64_t runFrom = 0, runLength = 0, kept = 0;
    auto readRun = [&] { return cFile.read(runFrom, runLength, cContents.get() + kept - runLength); };
    for (ImageSection& section : sections) {
        const scnhdr& hdr = section.header;
        if (hdr.s_size == 0 || hdr.s_scnptr == 0) continue;
        if (hdr.s_scnptr != runFrom + runLength) {
            if (!readRun()) return false;
            runFrom = hdr.s_scnptr;
            runLength = 0;
        }
        section.bytes = cContents.get() + kept;
        runLength += hdr.s_size;
        kept += hdr.s_size;
    }
    return readRun();
}

}  // namespace objfile
