#include "linker/MapFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

#include "LanguageToolShared/mgproc.h"
#include "linker/Columns.h"
#include "linker/SecInfo.h"
#include "linker/SymInfo.h"
#include "objfile/Error.h"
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

// The rows in name order, equal names in their order: the names are
// compared by their first eight bytes as one number first, and whole only
// where those agree.
std::vector<const SymbolInfo*> byName(const std::vector<SymbolInfo>& rows) {
    struct Keyed {
        std::uint64_t prefix;
        const SymbolInfo* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const SymbolInfo& row : rows) {
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < 8; ++k)
            prefix = (prefix << 8) | (k < row.cName.size() ? static_cast<unsigned char>(row.cName[k]) : 0u);
        keyed.push_back({prefix, &row});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return symbolinfo_name_less(*a.row, *b.row);
    });
    std::vector<const SymbolInfo*> order;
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

void writeSymbols(std::string& out, const char* title, const std::vector<const SymbolInfo*>& prog,
                  const std::vector<const SymbolInfo*>& data) {
    out += '\n';
    out.append(30, ' ');
    out += title;
    out += '\n';
    symbolLine(out, "Name", "Address", "Location", "Storage", "File");
    symbolLine(out, "---------", "---------", "---------", "---------", "---------");
    char text[8];
    for (const auto* list : {&prog, &data})
        for (const SymbolInfo* row : *list)
            symbolLine(out, row->cName, hex(row->cAddress, text), locationText(row->cLocation),
                       storageText(row->cStorageClass), row->cFile);
    out += "\n\n";
}

}  // namespace

bool MapFile::write(const std::string& name, Coff& output, unsigned long progMemSize) {
    // Built in memory and written whole under a temporary name: a failed
    // write leaves the earlier map as it was, never a half-written one.
    std::string out;
    char text[8], text2[8];
    DvsProc device = convertDvsProcType(static_cast<DvsProcType>(output.cOptHdr.proc_type));
    unsigned long bytesPerLoc = (getRomWidth(device) + 7) / 8;

    std::time_t now = platform::fileTimestamp();
    out += Version::linker();
    out += "\nLinker Map File - Created ";
    out += std::ctime(&now);

    std::vector<SectionInfo> progScns, dataScns;
    std::map<int, Coff::ScnType> typeOfNumber;  // for the symbols, which name sections by number
    for (const Coff::SectionParts& part : output.sectionParts()) {
        const int number = part.number;
        const std::string& scnName = *part.name;
        const scnhdr& hdr = part.header ? *part.header : output.cScnHdr[scnName];
        Coff::ScnType type = Coff::getScnType(hdr);
        typeOfNumber.emplace_hint(typeOfNumber.end(), number, type);
        SectionInfo row(scnName, hdr.s_paddr, hdr.s_size, locationOf(type), type,
                        Coff::isAbs(hdr), Coff::isShared(hdr), Coff::isAccess(hdr));
        (row.cLocation == SectionInfo::dataMem ? dataScns : progScns).push_back(std::move(row));
    }
    std::stable_sort(progScns.begin(), progScns.end(), sectioninfo_address_less);
    std::stable_sort(dataScns.begin(), dataScns.end(), sectioninfo_address_less);

    out += '\n';
    out.append(33, ' ');
    out += "Section Info\n";
    sectionLine(out, "Section", "Type", "Address", "Location", "Size(Bytes)");
    sectionLine(out, "---------", "---------", "---------", "---------", "---------");
    for (const auto* list : {&progScns, &dataScns})
        for (const SectionInfo& row : *list) {
            std::string shortName;
            std::string_view shown = row.cName;
            if (row.cLocation == SectionInfo::dataMem && row.cType == Coff::actrec)
                shown = shortName = shortActRecName(row.cName);
            sectionLine(out, shown, typeText(row.cType), hex(row.cAddress, text),
                        locationText(row.cLocation), hex(row.cSize, text2));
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
    for (const SectionInfo& row : progScns) {
        unsigned long locs = row.cSize / bytesPerLoc + (row.cSize % bytesPerLoc ? 1 : 0);
        total += locs;
        if (locs == 0) continue;
        if (open && row.cAddress == rangeEnd + 1) {
            rangeEnd += locs;
            continue;
        }
        if (open) usageLine(out, hex(rangeStart, text), hex(rangeEnd, text2));
        open = true;
        rangeStart = row.cAddress;
        rangeEnd = row.cAddress + locs - 1;
    }
    if (open) usageLine(out, hex(rangeStart, text), hex(rangeEnd, text2));
    unsigned utilization =
        progMemSize == 0 || total >= progMemSize ? 100 : static_cast<unsigned>(total * 100 / progMemSize);
    out.append(12, ' ');
    out += std::to_string(total) + " out of " + std::to_string(progMemSize) +
           " program addresses used, program memory utilization is " + std::to_string(utilization) + "%\n";
    out += "\n\n";

    std::vector<SymbolInfo> progSyms, dataSyms;
    progSyms.reserve(output.cSymbolTbl.size());
    std::vector<std::string> files;
    const auto& slots = output.cSymbolTbl;
    for (std::size_t i = 0; i < slots.size(); i += 1 + slots[i].n_numaux) {
        const syment& sym = slots[i];
        std::string symName = Coff::getName(sym, output.cStringTbl);
        if (symName == ".file" && sym.n_numaux > 0 && i + 1 < slots.size()) {
            files.push_back(Coff::getName(output.aux<aux_file>(i + 1), output.cStringTbl));
        } else if (symName == ".eof") {
            if (!files.empty()) files.pop_back();
        }
        if (sym.n_scnum <= 0) continue;
        if (sym.n_sclass != C_EXT && sym.n_sclass != C_STAT && sym.n_sclass != C_LABEL) continue;
        auto scn = typeOfNumber.find(sym.n_scnum);
        Coff::ScnType type = scn == typeOfNumber.end() ? Coff::unknown : scn->second;
        SectionInfo::Location location = locationOf(type);
        (location == SectionInfo::dataMem ? dataSyms : progSyms)
            .emplace_back(std::move(symName), sym.n_value, location,
                          sym.n_sclass == C_EXT ? SymbolInfo::external : SymbolInfo::statik,
                          isFcn(sym) ? SymbolInfo::function : SymbolInfo::variable,
                          files.empty() ? std::string() : files.back());
    }
    // Rows are sorted as pointers: the address order is taken, stably, from
    // the name order, so rows of one address stay in name order.
    std::vector<const SymbolInfo*> progOrder = byName(progSyms), dataOrder = byName(dataSyms);
    auto byAddress = [](const SymbolInfo* a, const SymbolInfo* b) { return symbolinfo_address_less(*a, *b); };
    out.reserve(out.size() + 2 * 110 * (progSyms.size() + dataSyms.size()));
    writeSymbols(out, "Symbols - Sorted by Name", progOrder, dataOrder);
    std::stable_sort(progOrder.begin(), progOrder.end(), byAddress);
    std::stable_sort(dataOrder.begin(), dataOrder.end(), byAddress);
    writeSymbols(out, "Symbols - Sorted by Address", progOrder, dataOrder);

    return objfile::writeOutputFile(name, out, "MapFile::write()", "map file");
}

}  // namespace linker
