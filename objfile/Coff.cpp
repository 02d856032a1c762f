/*
 * Holds the working parts of the object-file model: copying, names and flags of single records,
 * consistency checks, layout and the text dump. Sections are keyed by name in several maps and by
 * number in cScnNum; sectionParts() joins them into one list of pointers in number order, which
 * the layout pass then works through. preWrite() assigns the file positions first and only then
 * has fixupAuxFcns() derive the function line pointers from them. verify() and print() change
 * nothing in the model, and verify() carries on after a failed check so that one call reports all
 * it finds.
 */
#include "objfile/Coff.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "objfile/ByteReader.h"
#include "objfile/Error.h"
#include "objfile/NameIndex.h"
#include "platform/timestamp.h"

namespace {

// Only the first four bytes are tested, because the last four hold the string-table offset of a
// long name. The bytes 0 0 0 0 4 0 0 0 therefore mean offset 4, not an empty name.
bool nameBytesZero(const char (&name)[8]) {
    return name[0] == 0 && name[1] == 0 && name[2] == 0 && name[3] == 0;
}

// A name of exactly eight characters fills the field and has no NUL, so the scan is bounded by 8
// as well as by the terminator.
std::string inlineName(const char (&name)[8]) {
    std::size_t n = 0;
    while (n < 8 && name[n] != '\0') {
        ++n;
    }
    return std::string(name, n);
}

// Stores a name inline or as the offset of its string; `what` is "section"
// or "symbol" for the message when a long name is missing from the table.
void storeName(char (&field)[8], const StringTable& strings, const std::string& name,
               const char* what) {
    // inlineName() stops at the leading NUL and returns an empty string, while nameBytesZero()
    // sees the 1 and does not take the field for an offset.
    if (name.empty()) {
        // Eight zero bytes would read back as string-table offset 0; a NUL
        // followed by a non-zero byte is the empty inline name.
        std::memset(field, 0, 8);
        field[1] = 1;
        return;
    }
    // Up to eight characters fit inline. Clearing the field first pads a shorter name with NULs,
    // which is where inlineName() stops.
    if (name.size() <= 8) {
        std::memset(field, 0, 8);
        std::memcpy(field, name.data(), name.size());
        return;
    }
    // A long name has to be in the string table already, as nothing is added to it here. The table
    // is searched by text from its start, so each call costs time in proportion to its size; if a
    // text occurs twice, the first entry in table order is used.
    for (const auto& [offset, text] : strings) {
        if (text == name) {
            std::memset(field, 0, 8);
            // The offset is written little-endian into bytes 4 to 7, below four zero bytes. Offset
            // 260 gives 0 0 0 0 4 1 0 0.
            std::uint8_t image[4];
            objfile::putLe32(image, offset);
            std::memcpy(field + 4, image, 4);
            return;
        }
    }
    // The field has not been touched at this point, so a missing name leaves the record with the
    // name it had.
    Error::report(Error::error, "Coff::setName()",
                  std::string("Could not find ") + what + " name '" + name + "' in string table.",
                  true);
}

}  // namespace

Coff& Coff::operator=(const Coff& other) {
    if (this != &other) {
        init(other);
    }
    return *this;
}

// Copies field by field for both the copy constructor and the assignment. A field added to the
// class has to be added here too: the move operations are defaulted and would carry it, but copies
// would silently lack it.
void Coff::init(const Coff& other) {
    if (this == &other) {
        return;
    }
    cName = other.cName;
    cFileHdr = other.cFileHdr;
    cOptHdr = other.cOptHdr;
    cScnNum = other.cScnNum;
    cScnHdr = other.cScnHdr;
    cRawData = other.cRawData;
    cReloc = other.cReloc;
    cLineInfo = other.cLineInfo;
    cSymbolTbl = other.cSymbolTbl;
    cSymbolKind = other.cSymbolKind;
    cStringTbl = other.cStringTbl;
}

// ------------------------------------------------------- single records

bool Coff::needsString(const scnhdr& hdr) { return nameBytesZero(hdr.s_name); }
bool Coff::needsString(const syment& sym) { return nameBytesZero(sym._n_name); }

std::string Coff::getName(const scnhdr& hdr, const StringTable& strings) {
    if (!needsString(hdr)) {
        return inlineName(hdr.s_name);
    }
    auto it = strings.find(hdr.s_offset());
    if (it == strings.end()) {
        Error::report(Error::error, "Coff::getName()", "Unable to find section name in string table.",
                      true);
        return {};
    }
    return it->second;
}

// The stored offset has to be the exact key of a table entry; an offset into the middle of a text
// is not found. A failed lookup is reported and gives an empty name.
std::string Coff::getName(const syment& sym, const StringTable& strings) {
    if (!needsString(sym)) {
        return inlineName(sym._n_name);
    }
    auto it = strings.find(sym._n_offset());
    if (it == strings.end()) {
        Error::report(Error::error, "Coff::getName()", "Unable to find symbol name in string table.",
                      true);
        return {};
    }
    return it->second;
}

// Compares through views of the record or of the table's text, so no string is built for the usual
// symbol.
bool Coff::hasName(const syment& sym, const StringTable& strings, std::string_view name) {
    if (!needsString(sym)) {
        std::size_t n = 0;
        while (n < 8 && sym._n_name[n] != '\0') {
            ++n;
        }
        return std::string_view(sym._n_name, n) == name;
    }
    auto it = strings.find(sym._n_offset());
    if (it == strings.end()) {
        // getName() is called here for its report. It then returns an empty string, so a symbol
        // whose string is missing matches only an empty `name`.
        return getName(sym, strings) == name;
    }
    return it->second == name;
}

std::string Coff::getName(const aux_file& aux, const StringTable& strings) {
    auto it = strings.find(aux.x_offset);
    if (it == strings.end()) {
        Error::report(Error::error, "Coff::getName()",
                      "Unable to find aux_file name in string table.", true);
        return {};
    }
    return it->second;
}

void Coff::setName(scnhdr& hdr, const StringTable& strings, const std::string& name) {
    storeName(hdr.s_name, strings, name, "section");
}

void Coff::setName(syment& sym, const StringTable& strings, const std::string& name) {
    storeName(sym._n_name, strings, name, "symbol");
}

// The order of the tests decides when several type flags are set: a header with both STYP_TEXT and
// STYP_DATA is code. With none of the five flags the type is unknown.
Coff::ScnType Coff::getScnType(const scnhdr& hdr) {
    if (hdr.s_flags & STYP_TEXT) return code;
    if (hdr.s_flags & STYP_DATA) return idata;
    if (hdr.s_flags & STYP_BSS) return udata;
    if (hdr.s_flags & STYP_DATA_ROM) return romdata;
    if (hdr.s_flags & STYP_ACTREC) return actrec;
    return unknown;
}

// Goes by getScnType(), so its precedence counts here too: a header with STYP_TEXT and STYP_BSS is
// code and does hold bytes. rawDataLength() and preWrite() both ask this method, which keeps their
// totals and positions in step.
bool Coff::holdsNoBytes(const scnhdr& hdr) {
    ScnType type = getScnType(hdr);
    return type == udata || type == actrec;
}

bool Coff::isAbs(const scnhdr& hdr) { return (hdr.s_flags & STYP_ABS) != 0; }
bool Coff::isShared(const scnhdr& hdr) { return (hdr.s_flags & STYP_SHARED) != 0; }
bool Coff::isOverlay(const scnhdr& hdr) { return (hdr.s_flags & STYP_OVERLAY) != 0; }
bool Coff::isAccess(const scnhdr& hdr) { return (hdr.s_flags & STYP_ACCESS) != 0; }

// Replaces s_flags as a whole. Bits that have no parameter, STYP_OVERLAY among them, are lost, so
// a caller that wants to keep them has to set them again afterwards.
void Coff::setScnFlags(scnhdr& hdr, ScnType type, bool absolute, bool shared, bool access) {
    std::uint32_t flags = (absolute ? STYP_ABS : 0) | (shared ? STYP_SHARED : 0) |
                          (access ? STYP_ACCESS : 0);
    switch (type) {
    case code: flags |= STYP_TEXT; break;
    case idata: flags |= STYP_DATA; break;
    case udata: flags |= STYP_BSS; break;
    case romdata: flags |= STYP_DATA_ROM; break;
    case actrec: flags |= STYP_ACTREC; break;
    case unknown: break;
    }
    hdr.s_flags = flags;
}

// A section number above 0 places the external symbol in a section, and 0 leaves it to be defined
// elsewhere. Symbols of another storage class are neither definition nor reference.
bool Coff::isExtDefinition(const syment& sym) { return sym.n_sclass == C_EXT && sym.n_scnum > 0; }
bool Coff::isExtReference(const syment& sym) { return sym.n_sclass == C_EXT && sym.n_scnum == 0; }

const char* Coff::scnTypeName(ScnType type) {
    switch (type) {
    case code: return "code";
    case idata: return "idata";
    case udata: return "udata";
    case romdata: return "romdata";
    case actrec: return "actrec";
    case unknown: break;
    }
    return "unknown";
}

// -------------------------------------------------------- section parts

namespace {

// Serves both the const and the plain sectionParts(). The pointers lead into the model's own maps,
// so they hold until the entry they point to is erased or the model is replaced; adding other
// entries to a std::map does not move existing ones.
template <class Parts, class Model>
std::vector<Parts> partsOf(Model& coff) {
    std::vector<Parts> parts;
    parts.reserve(coff.cScnNum.size());
    objfile::NameIndex first(coff.cScnNum.size());
    for (const auto& [number, name] : coff.cScnNum) {
        Parts part;
        part.number = number;
        part.name = &name;
        // The index keeps the first position of a name. A name that was met before gives back its
        // earlier position, which differs from parts.size() and marks this part as a repeat.
        part.firstOfName = first.insert(name, parts.size()) == parts.size();
        parts.push_back(part);
    }
    // Walks one map and hangs each value on the part of its name. An entry whose name has no
    // section number is passed over, so it appears in no part.
    auto fill = [&](auto& map, auto member) {
        for (auto& [name, value] : map) {
            std::size_t at = first.find(name);
            if (at != objfile::NameIndex::npos) parts[at].*member = &value;
        }
    };
    fill(coff.cScnHdr, &Parts::header);
    fill(coff.cRawData, &Parts::data);
    fill(coff.cReloc, &Parts::relocs);
    fill(coff.cLineInfo, &Parts::lines);
    // Fewer names than parts means that some name has several numbers. fill() reached only the
    // first part of such a name, so the others take over its pointers and share the same header,
    // data and lists.
    if (first.size() != parts.size()) {
        for (Parts& part : parts) {
            if (part.firstOfName) continue;
            const Parts& owner = parts[first.find(*part.name)];
            part.header = owner.header;
            part.data = owner.data;
            part.relocs = owner.relocs;
            part.lines = owner.lines;
        }
    }
    return parts;
}

}  // namespace

std::vector<Coff::SectionParts> Coff::sectionParts() { return partsOf<SectionParts>(*this); }

std::vector<Coff::ConstSectionParts> Coff::sectionParts() const {
    return partsOf<ConstSectionParts>(*this);
}

// ---------------------------------------------------------------- checks

bool Coff::verify() const {
    bool ok = true;
    // Records the failure and returns, so the checks that follow still run.
    auto fail = [&](const std::string& message) {
        Error::report(Error::error, "Coff::verify()", message);
        ok = false;
    };
    const std::string file = "Coff file '" + cName + "'";
    // Indexes are compared unsigned; with no slots nothing is in range.
    const std::uint64_t slots = cSymbolTbl.size();
    auto outOfRange = [&](std::uint32_t index) { return index >= slots; };

    // Section numbers read from a file run from 1 without a gap, and are
    // then checked by range.
    const bool numberedInOrder =
        cScnNum.empty() || (cScnNum.begin()->first == 1 && cScnNum.rbegin()->first == static_cast<int>(cScnNum.size()));
    // Map keys are distinct, so a first key of 1 and a last key equal to the count leave no room
    // for a gap. Keys 1, 2, 3 are checked by range; keys 1, 2, 4 have last key 4 against a count
    // of 3 and are looked up one by one.
    auto numbered = [&](int scnum) {
        return numberedInOrder ? scnum >= 1 && scnum <= static_cast<int>(cScnNum.size()) : cScnNum.count(scnum) != 0;
    };
    // A large table whose texts lie one after the other has its offsets
    // marked in a bit per byte, for the hundreds of thousands of names of a
    // large image; any other table is searched.
    const bool dense = cStringTbl.size() > 16 &&
                       cStringTbl.rbegin()->first <= 256 * static_cast<std::uint64_t>(cStringTbl.size());
    // The density limit bounds this table: 1000 strings qualify with a last offset of up to
    // 256000, which takes 256001 bits, or about 32 KB.
    std::vector<bool> marked;
    if (dense) {
        marked.assign(static_cast<std::size_t>(cStringTbl.rbegin()->first) + 1, false);
        for (const auto& entry : cStringTbl) {
            marked[entry.first] = true;
        }
    }
    auto hasString = [&](std::uint32_t offset) {
        if (dense) return offset < marked.size() && marked[offset];
        return cStringTbl.count(offset) != 0;
    };
    // Auxiliary slots are skipped here and in the next loop, because their 20 bytes hold another
    // record and have neither a section number nor a name. A slot beyond the end of cSymbolKind is
    // checked as a primary symbol.
    for (std::size_t i = 0; i < cSymbolTbl.size(); ++i) {
        if (i < cSymbolKind.size() && cSymbolKind[i] != AUX_NONE) {
            continue;
        }
        int scnum = cSymbolTbl[i].n_scnum;
        if (scnum != N_DEBUG && scnum != N_ABS && scnum != N_UNDEF && !numbered(scnum)) {
            fail(file + " symbol[" + std::to_string(i) + "] has an invalid n_scnum.");
        }
    }
    for (std::size_t i = 0; i < cSymbolTbl.size(); ++i) {
        if (i < cSymbolKind.size() && cSymbolKind[i] != AUX_NONE) {
            continue;
        }
        if (needsString(cSymbolTbl[i]) && !hasString(cSymbolTbl[i]._n_offset())) {
            fail(file + " symbol[" + std::to_string(i) + "] has an invalid n_offset.");
        }
    }
    // Counts headers in name order from 0, so the index in the message is not the section number.
    std::size_t position = 0;
    for (const auto& [name, hdr] : cScnHdr) {
        if (needsString(hdr) && !hasString(hdr.s_offset())) {
            fail(file + " section[" + std::to_string(position) + "] has an invalid s_offset.");
        }
        ++position;
    }
    for (const auto& [name, relocs] : cReloc) {
        if (relocs.empty()) {
            continue;
        }
        // Without symbols every index would be out of range; one message for the section replaces
        // one for each relocation.
        if (cSymbolTbl.empty()) {
            fail(file + " has relocation entries but an empty symbol table.");
            continue;
        }
        for (std::size_t i = 0; i < relocs.size(); ++i) {
            if (outOfRange(relocs[i].r_symndx)) {
                fail("Coff file '" + cName + "', section '" + name + "' reloc[" +
                     std::to_string(i) + "] has an invalid r_symndx.");
            }
        }
    }
    for (std::size_t i = 0; i < cSymbolTbl.size() && i < cSymbolKind.size(); ++i) {
        const syment& slot = cSymbolTbl[i];
        bool bad = false;
        switch (cSymbolKind[i]) {
        case AUX_TAG: bad = outOfRange(toAux<aux_tag>(slot).x_endndx); break;
        case AUX_BOBF: bad = outOfRange(toAux<aux_bobf>(slot).x_endndx); break;
        case AUX_EOS: bad = outOfRange(toAux<aux_eos>(slot).x_tagndx); break;
        case AUX_ARR: bad = outOfRange(toAux<aux_arr>(slot).x_tagndx); break;
        case AUX_VAR: bad = outOfRange(toAux<aux_var>(slot).x_tagndx); break;
        case AUX_FCN: {
            aux_fcn fcn = toAux<aux_fcn>(slot);
            bad = outOfRange(fcn.x_tagndx) || outOfRange(fcn.x_endndx);
            break;
        }
        // CALL_THROUGH_POINTER is a marker in place of a symbol index, so it is accepted although
        // it may lie outside the table.
        case AUX_FCN_CALLS: {
            std::uint32_t callee = toAux<aux_fcn_calls>(slot).x_calleendx;
            bad = outOfRange(callee) && callee != aux_fcn_calls::CALL_THROUGH_POINTER;
            break;
        }
        default: break;
        }
        if (bad) {
            fail(file + " symbol[" + std::to_string(i) + "] has an invalid index.");
        }
    }
    for (const auto& entry : cLineInfo) {
        const std::string& name = entry.first;
        const std::vector<coff_lineno>& lines = entry.second;
        if (cSymbolTbl.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The place is spelt out only for a bad entry: a large image has
            // hundreds of thousands of good ones.
            auto where = [&] {
                return "Coff file '" + cName + "', section '" + name + "' line[" + std::to_string(i) + "]";
            };
            if (outOfRange(lines[i].l_srcndx)) {
                fail(where() + " has an invalid l_srcndx.");
            }
            if (outOfRange(lines[i].l_fcnndx)) {
                fail(where() + " has an invalid l_fcnndx.");
            }
        }
    }
    // Headers are keyed by name, so a name with two numbers has one header. Numbers 1 and 2 both
    // called ".text" give sizes 1 and 2, and the check fails.
    if (cScnHdr.size() != cScnNum.size()) {
        fail(file + ", cScnHdr.size() != cScnNum.size() . ");
    }
    return ok;
}

// ---------------------------------------------------------------- layout

namespace {

// Has to leave out the same sections as the layout loop in preWrite(), since the relocations are
// placed right after this many bytes. Data without a header is counted.
std::uint64_t rawDataLength(const Coff& coff) {
    // Both maps are in name order: each header is met by one walk along them.
    std::uint64_t total = 0;
    auto hdr = coff.cScnHdr.begin();
    for (const auto& [name, data] : coff.cRawData) {
        while (hdr != coff.cScnHdr.end() && hdr->first < name) {
            ++hdr;
        }
        if (hdr != coff.cScnHdr.end() && hdr->first == name && Coff::holdsNoBytes(hdr->second)) {
            continue;
        }
        total += data.size();
    }
    return total;
}

std::uint64_t relocCount(const Coff& coff) {
    std::uint64_t n = 0;
    for (const auto& [name, list] : coff.cReloc) {
        n += list.size();
    }
    return n;
}

std::uint64_t lineCount(const Coff& coff) {
    std::uint64_t n = 0;
    for (const auto& [name, list] : coff.cLineInfo) {
        n += list.size();
    }
    return n;
}

// Each text takes one byte more than its length, and the count starts at 4, so an empty table
// still takes four bytes.
std::uint64_t stringTableLength(const StringTable& strings) {
    std::uint64_t n = 4;
    for (const auto& [offset, text] : strings) {
        n += text.size() + 1;
    }
    return n;
}

}  // namespace

// The areas follow each other: section headers, raw data, relocations, line entries, symbols. Two
// sections with 100 and 50 bytes of data, 3 relocations and 2 line entries in all give raw data at
// 38 + 80 = 118, relocations at 268, line entries at 304 and symbols at 336.
void Coff::preWrite() {
    const std::uint64_t rawStart = 38 + 40 * static_cast<std::uint64_t>(cScnHdr.size());
    std::uint64_t rawPos = rawStart;
    std::uint64_t relPos = rawStart + rawDataLength(*this);
    std::uint64_t linePos = relPos + 12 * relocCount(*this);
    const std::uint64_t symStart = linePos + 16 * lineCount(*this);

    cFileHdr.f_nscns = static_cast<std::uint16_t>(cScnHdr.size());
    cFileHdr.f_timdat = static_cast<std::uint32_t>(platform::fileTimestamp());
    cFileHdr.f_nsyms = static_cast<std::uint32_t>(cSymbolTbl.size());
    cFileHdr.f_symptr = cSymbolTbl.empty() ? 0 : static_cast<std::uint32_t>(symStart);

    // A numbered section without some part gets an empty one, as write()
    // then finds every part of every numbered section. A missing header is
    // made at once; the other missing parts are laid out as empty and made
    // after the layout, in name order.
    std::vector<SectionParts> parts = sectionParts();
    bool missingData = false, missingRelocs = false, missingLines = false;
    static const Data noData;
    static const std::vector<reloc> noRelocs;
    static const std::vector<coff_lineno> noLines;
    for (SectionParts& part : parts) {
        // Adding a header does not move the others in the map, so the pointers already held in
        // `parts` stay good.
        if (!part.header) part.header = &cScnHdr[*part.name];
        missingData = missingData || !part.data;
        missingRelocs = missingRelocs || !part.relocs;
        missingLines = missingLines || !part.lines;
        scnhdr& hdr = *part.header;
        const Data& data = part.data ? *part.data : noData;
        const std::vector<reloc>& relocs = part.relocs ? *part.relocs : noRelocs;
        const std::vector<coff_lineno>& lines = part.lines ? *part.lines : noLines;

        // The size is set even for a section that holds no bytes in the file. Such a section gets
        // file pointer 0 and rawPos stays where it is, so the next section's data follows without
        // a hole.
        hdr.s_size = data.size();
        if (data.size() == 0 || holdsNoBytes(hdr)) {
            hdr.s_scnptr = 0;
        } else {
            hdr.s_scnptr = static_cast<std::uint32_t>(rawPos);
            rawPos += data.size();
        }
        // Relocations and line entries advance their positions by 12 and 16 bytes each, whatever
        // the section type. An empty list gets pointer 0 instead of the position where the next
        // list starts.
        hdr.s_nreloc = static_cast<std::uint16_t>(relocs.size());
        hdr.s_relptr = relocs.empty() ? 0 : static_cast<std::uint32_t>(relPos);
        relPos += 12 * relocs.size();
        hdr.s_nlnno = static_cast<std::uint16_t>(lines.size());
        hdr.s_lnnoptr = lines.empty() ? 0 : static_cast<std::uint32_t>(linePos);
        linePos += 16 * lines.size();
    }
    if (missingData || missingRelocs || missingLines) {
        // The headers of numbered sections, walked in name order beside each
        // map: a missing entry is made where the walk stands.
        std::vector<const scnhdr*> numbered;
        numbered.reserve(parts.size());
        for (const SectionParts& part : parts) numbered.push_back(part.header);
        // Sorted by address, so that complete() can tell by binary search whether a header belongs
        // to a numbered section.
        std::sort(numbered.begin(), numbered.end());
        // Map and headers are both in name order, so one walk along them is enough. Entries for
        // headers without a number are not made.
        auto complete = [&](auto& map) {
            auto at = map.begin();
            for (const auto& [name, hdr] : cScnHdr) {
                if (!std::binary_search(numbered.begin(), numbered.end(), &hdr)) continue;
                while (at != map.end() && at->first < name) ++at;
                if (at != map.end() && at->first == name) continue;
                // `at` is the first entry after the missing name and so the exact hint for the
                // insertion. Stepping past the new entry brings the walk back to that place for
                // the next header.
                at = std::next(map.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(name),
                                                std::forward_as_tuple()));
            }
        };
        if (missingData) complete(cRawData);
        if (missingRelocs) complete(cReloc);
        if (missingLines) complete(cLineInfo);
    }
    // Needs the s_lnnoptr values set above. `parts` still has null where a line list was missing,
    // and such a section is skipped, which is right for the empty list it has by now.
    fixupAuxFcns(parts);
    cFileHdr.f_magic = COFF_MAGIC;
}

// Adds up the same areas as preWrite(), then the symbols and strings. In the example there, 5
// symbols and one string of 9 characters give 336 + 100 + 14 = 450. The sum depends on the model's
// contents alone, not on the stored file pointers.
std::uint32_t Coff::size() const {
    std::uint64_t n = 38 + 40 * static_cast<std::uint64_t>(cScnHdr.size()) + rawDataLength(*this) +
                      12 * relocCount(*this) + 16 * lineCount(*this) +
                      20 * static_cast<std::uint64_t>(cSymbolTbl.size()) +
                      stringTableLength(cStringTbl);
    return static_cast<std::uint32_t>(n);
}

// For use after line entries or symbols were changed without a new layout; the section headers
// have to hold valid s_lnnoptr values already.
void Coff::fixupAuxFcns() { fixupAuxFcns(sectionParts()); }

void Coff::fixupAuxFcns(const std::vector<SectionParts>& parts) {
    // Per section (its line list), the position of the first flagged line
    // entry of each function index, built when a function of that section
    // first asks: the first entry of each run of one index, in index order
    // with the earliest position first. An executable holds tens of
    // thousands of sections, and a table of its own for each would cost
    // allocations and hashing for every line.
    using Firsts = std::vector<std::pair<std::uint32_t, std::size_t>>;
    std::unordered_map<const std::vector<coff_lineno>*, Firsts> firstLine;
    std::size_t i = 0;
    while (i < cSymbolTbl.size()) {
        const syment& sym = cSymbolTbl[i];
        // Steps over the symbol's auxiliary slots, so that `i` stands on primary symbols only and
        // an auxiliary record is not read as a symbol.
        const std::size_t next = i + 1 + sym.n_numaux;
        if (hasAux(sym) == AUX_FCN && i + 1 < cSymbolTbl.size()) {
            // The parts are in section-number order.
            auto scn = std::lower_bound(parts.begin(), parts.end(), static_cast<int>(sym.n_scnum),
                                        [](const SectionParts& part, int number) { return part.number < number; });
            if (scn != parts.end() && scn->number == sym.n_scnum && scn->header && scn->lines) {
                const std::vector<coff_lineno>& lines = *scn->lines;
                // The list's address is the key, so two section numbers that share one name also
                // share one index.
                auto [index, fresh] = firstLine.try_emplace(&lines);
                Firsts& firsts = index->second;
                if (fresh) {
                    bool inRun = false;
                    std::uint32_t run = 0;
                    for (std::size_t k = 0; k < lines.size(); ++k) {
                        // Entries without a function index are passed over and do not end a run.
                        if (!hasFcnIndex(lines[k])) {
                            continue;
                        }
                        if (!inRun || lines[k].l_fcnndx != run) {
                            firsts.emplace_back(lines[k].l_fcnndx, k);
                        }
                        inRun = true;
                        run = lines[k].l_fcnndx;
                    }
                    // Indexes 5, 5, 9, 5 at positions 0 to 3 are collected as (5,0), (9,2), (5,3)
                    // and sorted to (5,0), (5,3), (9,2).
                    std::sort(firsts.begin(), firsts.end());
                }
                const std::uint32_t wanted = static_cast<std::uint32_t>(i);
                // Searching for the pair with position 0 lands on the earliest entry of the wanted
                // index. In that example index 9 gives position 2; with the section's lines at 304
                // the pointer becomes 304 + 2 * 16 = 336.
                auto found = std::lower_bound(firsts.begin(), firsts.end(), std::make_pair(wanted, std::size_t{0}));
                if (found != firsts.end() && found->first == wanted) {
                    // The record is read, changed in one field and put back, so its other fields
                    // survive. A function without a line entry keeps the x_lnnoptr it had.
                    aux_fcn fcn = aux<aux_fcn>(i + 1);
                    fcn.x_lnnoptr = static_cast<std::uint32_t>(scn->header->s_lnnoptr + 16 * found->second);
                    setAux(i + 1, fcn);
                }
            }
        }
        i = next;
    }
}

// ----------------------------------------------------------------- dump

void Coff::print(std::ostream& out) const {
    out << "CoffFile: \n";
    ::print(cFileHdr, out);
    ::print(cOptHdr, out);
    for (const auto& [number, name] : cScnNum) {
        auto hdr = cScnHdr.find(name);
        if (hdr != cScnHdr.end()) {
            ::print(hdr->second, out);
        }
        auto lines = cLineInfo.find(name);
        if (lines != cLineInfo.end()) {
            for (const coff_lineno& line : lines->second) {
                ::print(line, out);
            }
        }
        auto relocs = cReloc.find(name);
        if (relocs != cReloc.end()) {
            for (const reloc& r : relocs->second) {
                ::print(r, out);
            }
        }
        auto data = cRawData.find(name);
        if (data != cRawData.end() && data->second.size() != 0) {
            out << "Raw Data: \n";
            data->second.print(out);
        }
    }
    out << "Symbol Table: \n";
    for (std::size_t i = 0; i < cSymbolTbl.size(); ++i) {
        out << "Index[" << i << "]= ";
        const syment& slot = cSymbolTbl[i];
        // A slot without a recorded kind, or with one not listed below, is printed as a primary
        // symbol.
        int kind = i < cSymbolKind.size() ? cSymbolKind[i] : AUX_NONE;
        switch (kind) {
        case AUX_FILE: ::print(toAux<aux_file>(slot), out); break;
        case AUX_SCN: ::print(toAux<aux_scn>(slot), out); break;
        case AUX_TAG: ::print(toAux<aux_tag>(slot), out); break;
        case AUX_EOS: ::print(toAux<aux_eos>(slot), out); break;
        case AUX_FCN: ::print(toAux<aux_fcn>(slot), out); break;
        case AUX_ARR: ::print(toAux<aux_arr>(slot), out); break;
        case AUX_EOBF: ::print(toAux<aux_eobf>(slot), out); break;
        case AUX_BOBF: ::print(toAux<aux_bobf>(slot), out); break;
        case AUX_VAR: ::print(toAux<aux_var>(slot), out); break;
        case AUX_FCN_CALLS: ::print(toAux<aux_fcn_calls>(slot), out); break;
        case AUX_FIELD: ::print(toAux<aux_field>(slot), out); break;
        default: ::print(slot, out); break;
        }
    }
    out << "String Table: \n";
    for (const auto& [offset, text] : cStringTbl) {
        out << "Offset[" << offset << "]= " << text << "\n";
    }
}
