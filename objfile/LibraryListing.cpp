#include "objfile/LibraryListing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objfile/ByteReader.h"
#include "objfile/Coff.h"
#include "objfile/CoffInternal.h"
#include "objfile/Error.h"
#include "objfile/LeanRead.h"
#include "objfile/NameIndex.h"

namespace objfile {

namespace {

// Members with more sections than this are left to the full reading; below
// it, telling whether two sections share a name is cheaper pair by pair.
constexpr std::uint32_t MOST_SECTIONS = 256;

// The names of the external symbols the members define, copied out of the
// file's pieces one after the other.
struct Definitions {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, length

    std::size_t size() const { return spans.size(); }
    void add(std::string_view name) {
        spans.emplace_back(text.size(), name.size());
        text.append(name);
    }
    void truncate(std::size_t count) {
        if (count < spans.size()) text.resize(spans[count].first);
        spans.resize(count);
    }
    std::string_view operator[](std::size_t k) const {
        return std::string_view(text).substr(spans[k].first, spans[k].second);
    }
};

// The figures of the member image at `start`, as the full reader's summary
// gives them, and the names of the external symbols it defines (appended to
// `definitions`). False when the member holds anything the full reader
// would report or handle in an unusual way; nothing is then kept.
bool leanMember(InputFile& file, std::uint64_t start, std::uint64_t& budget, Definitions& definitions,
                Archive::Listed& listed) {
    const std::uint8_t* head = file.view(start, filehdr::SIZE);
    if (head == nullptr) return false;
    const filehdr fh = filehdr::decode(head);
    if (fh.f_magic != COFF_MAGIC || fh.f_opthdr != OPTHDR_SIZE || !file.fits(start + filehdr::SIZE, opthdr::SIZE))
        return false;
    // Offsets below are counted from the member's start.
    const std::uint64_t firstHeader = filehdr::SIZE + OPTHDR_SIZE;
    const std::uint64_t headersEnd = firstHeader + 40ull * fh.f_nscns;
    if (fh.f_nscns > MOST_SECTIONS || !file.fits(start + firstHeader, 40ull * fh.f_nscns)) return false;
    // Without symbols the table lies behind the section parts: rare enough
    // to leave to the full reading.
    if (fh.f_nsyms == 0 && fh.f_symptr == 0) return false;

    const std::uint64_t stringsAt = fh.f_symptr + 20ull * fh.f_nsyms;
    std::uint64_t stringsEnd = 0;
    if (!stringTableEnd(file, start + stringsAt, stringsEnd)) return false;
    stringsEnd -= start;
    // The headers, the symbols and the strings, in one piece: the section
    // contents, line records and relocations between them are only checked.
    const std::uint8_t* base = file.view(start, std::max(headersEnd, stringsEnd));
    if (base == nullptr) return false;
    LeanStrings strings;
    strings.assign(base + stringsAt + 4, stringsEnd - stringsAt - 4);

    const std::size_t firstDefinition = definitions.size();
    auto refuse = [&] {
        definitions.truncate(firstDefinition);
        return false;
    };
    const std::uint32_t count = fh.f_nsyms;
    for (std::uint32_t i = 0; i < count;) {
        const std::uint8_t* sym = base + fh.f_symptr + 20ull * i;
        const std::int16_t scnum = static_cast<std::int16_t>(getLe16(sym + 12));
        const std::int8_t sclass = static_cast<std::int8_t>(sym[18]);
        const std::uint32_t aux = sym[19];
        if (sclass == C_EXT && scnum > 0) {
            std::string_view name;
            if (!leanName(sym, strings, name)) return refuse();
            definitions.add(name);
        }
        if (aux != 0 && std::uint64_t{i} + aux >= count) return refuse();
        i += aux + 1;
    }

    std::uint64_t left = budget;
    std::uint64_t zeroFilled = 0, stored = 0, lines = 0, relocs = 0;
    std::string_view names[MOST_SECTIONS];
    for (std::uint32_t j = 0; j < fh.f_nscns; ++j) {
        const std::uint8_t* raw = base + firstHeader + 40ull * j;
        if (!leanName(raw, strings, names[j])) return refuse();
        for (std::uint32_t k = 0; k < j; ++k)
            if (names[k] == names[j]) return refuse();
        const scnhdr hdr = scnhdr::decode(raw);
        if (hdr.s_size == 0) continue;
        if (hdr.s_scnptr == 0) {
            zeroFilled += hdr.s_size;
            if (zeroFilled > MAX_ZERO_FILLED_OBJECT || hdr.s_size > left) return refuse();
            left -= hdr.s_size;
        } else if (!file.fits(start + hdr.s_scnptr, hdr.s_size)) {
            return refuse();
        }
        if (!Coff::holdsNoBytes(hdr)) stored += hdr.s_size;
        if (hdr.s_nlnno != 0) {
            if (!file.fits(start + hdr.s_lnnoptr, std::uint64_t{coff_lineno::SIZE} * hdr.s_nlnno)) return refuse();
            lines += hdr.s_nlnno;
        }
        if (hdr.s_nreloc != 0) {
            if (!file.fits(start + hdr.s_relptr, std::uint64_t{reloc::SIZE} * hdr.s_nreloc)) return refuse();
            relocs += hdr.s_nreloc;
        }
    }
    budget = left;
    // What Coff::size() counts for the model the full reader builds.
    const std::uint64_t size = filehdr::SIZE + OPTHDR_SIZE + 40ull * fh.f_nscns + stored + 12 * relocs +
                               16 * lines + 20ull * count + 4 + strings.keptLength();
    listed.size = static_cast<std::uint32_t>(size);
    listed.date = fh.f_timdat;
    return true;
}

// The lean listing; false when some member needs the full reading (nothing
// has been reported then).
bool leanList(InputFile& file, std::vector<Archive::Listed>& members) {
    const std::uint8_t* magic = file.view(0, SARMAG);
    if (magic == nullptr || std::memcmp(magic, ARMAG, SARMAG) != 0) return false;
    Definitions definitions;
    std::uint64_t budget = MAX_ZERO_FILLED_LIBRARY;
    for (std::uint64_t pos = SARMAG; file.fits(pos, ar_hdr::SIZE);) {
        const std::uint8_t* raw = file.view(pos, ar_hdr::SIZE);
        if (raw == nullptr) return false;
        const ar_hdr hdr = ar_hdr::decode(raw);
        pos += ar_hdr::SIZE;
        if (pos >= file.length()) return false;
        Archive::Listed listed;
        if (!leanMember(file, pos, budget, definitions, listed)) return false;
        listed.name = Archive::getName(hdr);
        pos += listed.size;
        members.push_back(std::move(listed));
    }
    // A name defined by two members is reported as a full read reports it.
    NameIndex defined(definitions.size());
    for (std::size_t k = 0; k < definitions.size(); ++k) {
        if (defined.insert(definitions[k], k) != k) {
            Error::report(Error::error, "Archive::makeSymbols()",
                          "Symbol '" + std::string(definitions[k]) + "' has multiple external definitions.");
        }
    }
    return true;
}

}  // namespace

bool listInPlace(InputFile& file, std::vector<Archive::Listed>& members) {
    members.clear();
    return file.ok() && leanList(file, members);
}

bool listInPlace(const std::string& fileName, std::vector<Archive::Listed>& members) {
    InputFile file(fileName);
    return listInPlace(file, members);
}

bool listLibrary(const std::string& fileName, std::vector<Archive::Listed>& members) {
    return listInPlace(fileName, members) || Archive::list(fileName, members);
}

}  // namespace objfile
