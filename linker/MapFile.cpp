#include "linker/MapFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

#include "LanguageToolShared/mgproc.h"
#include "linker/Columns.h"
#include "linker/NameOrder.h"
#include "linker/SecInfo.h"
#include "linker/SymInfo.h"
#include "objfile/Error.h"
#include "objfile/HeapPages.h"
#include "objfile/NameIndex.h"
#include "objfile/WriteFile.h"
#include "objfile/TextUtil.h"
#include "objfile/Version.h"
#include "platform/check.h"
#include "platform/timestamp.h"

namespace linker {

namespace {

std::string_view typeText(int type) {
    switch (type) {
    case Coff::unknown: return "unknown";
    case Coff::code: return "code";
    case Coff::idata: return "idata";
    case Coff::udata: return "udata";
    case Coff::romdata: return "romdata";
    case Coff::actrec: return "actrec";
    default: return "";
    }
}

std::string_view locationText(int location) {
    PLATFORM_CHECK(location == SectionInfo::progMem || location == SectionInfo::dataMem);
    return location == SectionInfo::progMem ? "program" : "data";
}

}  // namespace

std::string MapFile::strType(int type) { return std::string(typeText(type)); }

std::string MapFile::strLocation(int location) { return std::string(locationText(location)); }

std::string MapFile::strStorageClass(int storageClass) {
    switch (storageClass) {
    case SymbolInfo::external: return "extern";
    case SymbolInfo::statik: return "static";
    default: return "";
    }
}

std::string MapFile::strKind(int kind) {
    switch (kind) {
    case SymbolInfo::function: return "function";
    case SymbolInfo::variable: return "variable";
    default: return "";
    }
}

namespace {

SectionInfo::Location locationOf(Coff::ScnType type) {
    return type == Coff::idata || type == Coff::udata || type == Coff::actrec
               ? SectionInfo::dataMem
               : SectionInfo::progMem;
}

// The map of a large link holds hundreds of thousands of rows: they are
// appended to one buffer, field by field, with no string made per field.
void rjustTo(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

// "0x" and the low three bytes in six lower-case hex digits.
std::string_view hex(unsigned long value, char (&text)[8]) {
    static const char digits[] = "0123456789abcdef";
    const std::uint32_t masked = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    text[0] = '0';
    text[1] = 'x';
    for (int k = 0; k < 6; ++k) text[7 - k] = digits[(masked >> (4 * k)) & 0xF];
    return std::string_view(text, 8);
}

// A row of the section and symbol tables: a name and three columns right
// justified, then a fifth column, right justified in the section table and
// left justified (the file a symbol comes from) in the symbol table.
void tableLine(std::string& out, std::string_view a, std::string_view b, std::string_view c,
               std::string_view d, std::string_view e, bool lastLeft) {
    // The row's length is known before a byte is written: the buffer grows
    // once and the columns are copied into place, blanks first.
    auto width = [](std::string_view text, std::size_t column) { return std::max(text.size(), column); };
    const std::size_t lastWidth = lastLeft ? 25 : 10;
    const std::size_t length =
        width(a, 25) + width(b, 10) + width(c, 10) + width(d, 10) + width(e, lastWidth) + 5;
    const std::size_t at = out.size();
    out.resize(at + length, ' ');
    char* p = out.data() + at;
    auto right = [&](std::string_view text, std::size_t column) {
        if (text.size() < column) p += column - text.size();
        if (!text.empty()) std::memcpy(p, text.data(), text.size());
        p += text.size() + 1;
    };
    right(a, 25);
    right(b, 10);
    right(c, 10);
    right(d, 10);
    if (lastLeft) {
        if (!e.empty()) std::memcpy(p, e.data(), e.size());
        p += width(e, 25);
    } else {
        right(e, 10);
        --p;
    }
    *p = '\n';
}

void sectionLine(std::string& out, std::string_view a, std::string_view b, std::string_view c,
                 std::string_view d, std::string_view e) {
    tableLine(out, a, b, c, d, e, false);
}

void usageLine(std::string& out, std::string_view start, std::string_view end) {
    out.append(26, ' ');
    rjustTo(out, start, 10);
    out.append(2, ' ');
    rjustTo(out, end, 10);
    out.append(6, ' ');
    out += '\n';
}

void symbolLine(std::string& out, std::string_view a, std::string_view b, std::string_view c,
                std::string_view d, std::string_view e) {
    tableLine(out, a, b, c, d, e, true);
}

// One row of the symbol tables. Its texts are views of the output's own
// strings: the map of a large link holds a row for every symbol, and a copy
// of its name and file name for each would cost an allocation apiece.
struct SymbolRow {
    std::string_view name;
    unsigned long address = 0;
    SectionInfo::Location location = SectionInfo::progMem;
    SymbolInfo::StorageClass storageClass = SymbolInfo::external;
    std::string_view file;
};

// The rows in name order, equal names in their order: the names are
// compared by their first sixteen bytes as two numbers first, and whole
// only where those agree.
std::vector<const SymbolRow*> byName(const std::vector<SymbolRow>& rows) {
    struct Keyed {
        NameKey key;
        const SymbolRow* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const SymbolRow& row : rows) keyed.push_back({NameKey(row.name), &row});
    // Byte-wise, as the names' own comparison orders them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (!(a.key == b.key)) return a.key < b.key;
        return a.row->name < b.row->name;
    });
    std::vector<const SymbolRow*> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed) order.push_back(k.row);
    return order;
}

std::string shortActRecName(const std::string& name) {
    std::size_t cut = name.rfind('\\');
    if (cut == std::string::npos) cut = name.rfind('/');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string_view storageText(int storageClass) {
    switch (storageClass) {
    case SymbolInfo::external: return "extern";
    case SymbolInfo::statik: return "static";
    default: return "";
    }
}

void writeSymbols(std::string& out, objfile::OutputPieces& file, const char* title,
                  const std::vector<const SymbolRow*>& prog, const std::vector<const SymbolRow*>& data) {
    out += '\n';
    out.append(30, ' ');
    out += title;
    out += '\n';
    symbolLine(out, "Name", "Address", "Location", "Storage", "File");
    symbolLine(out, "---------", "---------", "---------", "---------", "---------");
    char text[8];
    for (const auto* list : {&prog, &data})
        for (const SymbolRow* row : *list) {
            symbolLine(out, row->name, hex(row->address, text), locationText(row->location),
                       storageText(row->storageClass), row->file);
            file.put(out);
        }
    out += "\n\n";
}

// A section's row of the section table; the name is the output's own.
struct SectionRow {
    const std::string* name;
    unsigned long address;
    unsigned long size;
    SectionInfo::Location location;
    Coff::ScnType type;
};

}  // namespace

bool MapFile::write(const std::string& name, Coff& output, unsigned long progMemSize) {
    // Written a piece at a time under a temporary name, which becomes the
    // map only when the whole text is out: a failed write leaves the earlier
    // map as it was, never a half-written one. The map of a large link has a
    // row for every symbol, twice; the text is not held whole.
    objfile::OutputPieces file;
    if (!file.open(name, "MapFile::write()", "map file")) return false;
    std::string out;
    out.reserve(2 * objfile::OutputPieces::PIECE);
    char text[8], text2[8];
    DvsProc device = convertDvsProcType(static_cast<DvsProcType>(output.cOptHdr.proc_type));
    unsigned long bytesPerLoc = (getRomWidth(device) + 7) / 8;

    std::time_t now = platform::fileTimestamp();
    out += Version::linker();
    out += "\nLinker Map File - Created ";
    out += std::ctime(&now);

    // The rows in section-number order, each header found by one look-up
    // of its name; a number's type is kept for the symbols, which name
    // their sections by number.
    std::vector<SectionRow> progScns, dataScns;
    std::vector<std::pair<int, Coff::ScnType>> typeOfNumber;
    typeOfNumber.reserve(output.cScnNum.size());
    {
        std::vector<scnhdr*> headers;
        headers.reserve(output.cScnHdr.size());
        objfile::NameIndex headerOf(output.cScnHdr.size());
        for (auto& [scnName, hdr] : output.cScnHdr) {
            headerOf.insert(scnName, headers.size());
            headers.push_back(&hdr);
        }
        for (const auto& [number, scnName] : output.cScnNum) {
            const std::size_t at = headerOf.find(scnName);
            const scnhdr& hdr = at != objfile::NameIndex::npos ? *headers[at] : output.cScnHdr[scnName];
            Coff::ScnType type = Coff::getScnType(hdr);
            if (typeOfNumber.empty() || typeOfNumber.back().first < number) typeOfNumber.emplace_back(number, type);
            SectionRow row{&scnName, hdr.s_paddr, hdr.s_size, locationOf(type), type};
            (row.location == SectionInfo::dataMem ? dataScns : progScns).push_back(row);
        }
    }
    auto byScnAddress = [](const SectionRow& a, const SectionRow& b) { return a.address < b.address; };
    std::stable_sort(progScns.begin(), progScns.end(), byScnAddress);
    std::stable_sort(dataScns.begin(), dataScns.end(), byScnAddress);

    out += '\n';
    out.append(33, ' ');
    out += "Section Info\n";
    sectionLine(out, "Section", "Type", "Address", "Location", "Size(Bytes)");
    sectionLine(out, "---------", "---------", "---------", "---------", "---------");
    for (const auto* list : {&progScns, &dataScns})
        for (const SectionRow& row : *list) {
            std::string shortName;
            std::string_view shown = *row.name;
            if (row.location == SectionInfo::dataMem && row.type == Coff::actrec)
                shown = shortName = shortActRecName(*row.name);
            sectionLine(out, shown, typeText(row.type), hex(row.address, text), locationText(row.location),
                        hex(row.size, text2));
            file.put(out);
        }
    out += "\n\n";

    out += '\n';
    out.append(30, ' ');
    out += "Program Memory Usage \n";
    usageLine(out, "Start", "End");
    usageLine(out, "---------", "---------");
    unsigned long total = 0;
    bool open = false;
    unsigned long rangeStart = 0, rangeEnd = 0;
    for (const SectionRow& row : progScns) {
        unsigned long locs = row.size / bytesPerLoc + (row.size % bytesPerLoc ? 1 : 0);
        total += locs;
        if (locs == 0) continue;
        if (open && row.address == rangeEnd + 1) {
            rangeEnd += locs;
            continue;
        }
        if (open) usageLine(out, hex(rangeStart, text), hex(rangeEnd, text2));
        open = true;
        rangeStart = row.address;
        rangeEnd = row.address + locs - 1;
    }
    if (open) usageLine(out, hex(rangeStart, text), hex(rangeEnd, text2));
    unsigned utilization =
        progMemSize == 0 || total >= progMemSize ? 100 : static_cast<unsigned>(total * 100 / progMemSize);
    out.append(12, ' ');
    out += std::to_string(total) + " out of " + std::to_string(progMemSize) +
           " program addresses used, program memory utilization is " + std::to_string(utilization) + "%\n";
    out += "\n\n";

    // Inline names are kept beside the rows, one slot of eight bytes a row;
    // the other texts are the output string table's own.
    const auto& slots = output.cSymbolTbl;
    std::vector<std::array<char, 8>> inlineNames;
    inlineNames.reserve(slots.size());
    auto nameOf = [&](const syment& sym) -> std::string_view {
        if (Coff::needsString(sym)) {
            auto text = output.cStringTbl.find(sym._n_offset());
            if (text != output.cStringTbl.end()) return text->second;
            Coff::getName(sym, output.cStringTbl);  // reports the missing name and ends the link
            return {};
        }
        std::array<char, 8>& held = inlineNames.emplace_back();
        std::memcpy(held.data(), sym._n_name, 8);
        std::size_t n = 0;
        while (n < 8 && held[n] != '\0') ++n;
        return std::string_view(held.data(), n);
    };
    std::vector<SymbolRow> progSyms, dataSyms;
    progSyms.reserve(slots.size());
    // The lists above take room for every symbol before any row is written.
    objfile::adviseHeap();
    std::vector<std::string_view> files;
    for (std::size_t i = 0; i < slots.size(); i += 1 + slots[i].n_numaux) {
        const syment& sym = slots[i];
        const std::string_view symName = nameOf(sym);
        if (symName == ".file" && sym.n_numaux > 0 && i + 1 < slots.size()) {
            const aux_file aux = output.aux<aux_file>(i + 1);
            auto text = output.cStringTbl.find(aux.x_offset);
            if (text != output.cStringTbl.end()) files.push_back(text->second);
            else {
                Coff::getName(aux, output.cStringTbl);  // reports the missing name and ends the link
                files.emplace_back();
            }
        } else if (symName == ".eof") {
            if (!files.empty()) files.pop_back();
        }
        if (sym.n_scnum <= 0) continue;
        if (sym.n_sclass != C_EXT && sym.n_sclass != C_STAT && sym.n_sclass != C_LABEL) continue;
        auto scn = std::lower_bound(typeOfNumber.begin(), typeOfNumber.end(), sym.n_scnum,
                                    [](const std::pair<int, Coff::ScnType>& e, int n) { return e.first < n; });
        Coff::ScnType type = scn == typeOfNumber.end() || scn->first != sym.n_scnum ? Coff::unknown : scn->second;
        SectionInfo::Location location = locationOf(type);
        (location == SectionInfo::dataMem ? dataSyms : progSyms)
            .push_back({symName, sym.n_value, location,
                        sym.n_sclass == C_EXT ? SymbolInfo::external : SymbolInfo::statik,
                        files.empty() ? std::string_view() : files.back()});
    }
    // Rows are sorted as pointers: the address order is taken, stably, from
    // the name order, so rows of one address stay in name order.
    std::vector<const SymbolRow*> progOrder = byName(progSyms), dataOrder = byName(dataSyms);
    auto byAddress = [](const SymbolRow* a, const SymbolRow* b) { return a->address < b->address; };
    writeSymbols(out, file, "Symbols - Sorted by Name", progOrder, dataOrder);
    std::stable_sort(progOrder.begin(), progOrder.end(), byAddress);
    std::stable_sort(dataOrder.begin(), dataOrder.end(), byAddress);
    writeSymbols(out, file, "Symbols - Sorted by Address", progOrder, dataOrder);

    return file.commit(out);
}

}  // namespace linker
