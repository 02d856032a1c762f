#include "linker/MapFile.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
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

std::string MapFile::strType(int type) {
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

std::string MapFile::strLocation(int location) {
    PLATFORM_CHECK(location == SectionInfo::progMem || location == SectionInfo::dataMem);
    return location == SectionInfo::progMem ? "program" : "data";
}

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

std::string hex(unsigned long value) { return hexPrint(static_cast<uint32_t>(value), 3); }

std::string sectionLine(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d, const std::string& e) {
    return rjust(a, 25) + " " + rjust(b, 10) + " " + rjust(c, 10) + " " + rjust(d, 10) + " " +
           rjust(e, 10) + "\n";
}

std::string usageLine(const std::string& start, const std::string& end) {
    return std::string(26, ' ') + rjust(start, 10) + "  " + rjust(end, 10) + std::string(6, ' ') +
           "\n";
}

std::string symbolLine(const std::string& a, const std::string& b, const std::string& c,
                       const std::string& d, const std::string& e) {
    return rjust(a, 25) + " " + rjust(b, 10) + " " + rjust(c, 10) + " " + rjust(d, 10) + " " +
           ljust(e, 25) + "\n";
}

std::string shortActRecName(const std::string& name) {
    std::size_t cut = name.rfind('\\');
    if (cut == std::string::npos) cut = name.rfind('/');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void writeSymbols(std::ostream& out, const char* title, const std::vector<SymbolInfo>& prog,
                  const std::vector<SymbolInfo>& data) {
    out << "\n" << std::string(30, ' ') << title << "\n";
    out << symbolLine("Name", "Address", "Location", "Storage", "File");
    out << symbolLine("---------", "---------", "---------", "---------", "---------");
    for (const auto* list : {&prog, &data})
        for (const SymbolInfo& row : *list)
            out << symbolLine(row.cName, hex(row.cAddress), MapFile::strLocation(row.cLocation),
                              MapFile::strStorageClass(row.cStorageClass), row.cFile);
    out << "\n\n";
}

}  // namespace

bool MapFile::write(const std::string& name, Coff& output, unsigned long progMemSize) {
    // Built in memory and written whole under a temporary name: a failed
    // write leaves the earlier map as it was, never a half-written one.
    std::ostringstream out;
    DvsProc device = convertDvsProcType(static_cast<DvsProcType>(output.cOptHdr.proc_type));
    unsigned long bytesPerLoc = (getRomWidth(device) + 7) / 8;

    std::time_t now = platform::fileTimestamp();
    out << Version::linker() << "\nLinker Map File - Created " << std::ctime(&now);

    std::vector<SectionInfo> progScns, dataScns;
    for (const auto& [number, scnName] : output.cScnNum) {
        const scnhdr& hdr = output.cScnHdr[scnName];
        Coff::ScnType type = Coff::getScnType(hdr);
        SectionInfo row(scnName, hdr.s_paddr, hdr.s_size, locationOf(type), type,
                        Coff::isAbs(hdr), Coff::isShared(hdr), Coff::isAccess(hdr));
        (row.cLocation == SectionInfo::dataMem ? dataScns : progScns).push_back(row);
    }
    std::stable_sort(progScns.begin(), progScns.end(), sectioninfo_address_less);
    std::stable_sort(dataScns.begin(), dataScns.end(), sectioninfo_address_less);

    out << "\n" << std::string(33, ' ') << "Section Info\n";
    out << sectionLine("Section", "Type", "Address", "Location", "Size(Bytes)");
    out << sectionLine("---------", "---------", "---------", "---------", "---------");
    for (const auto* list : {&progScns, &dataScns})
        for (const SectionInfo& row : *list) {
            std::string shown = row.cName;
            if (row.cLocation == SectionInfo::dataMem && row.cType == Coff::actrec)
                shown = shortActRecName(shown);
            out << sectionLine(shown, strType(row.cType), hex(row.cAddress),
                               strLocation(row.cLocation), hex(row.cSize));
        }
    out << "\n\n";

    out << "\n" << std::string(30, ' ') << "Program Memory Usage \n";
    out << usageLine("Start", "End");
    out << usageLine("---------", "---------");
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
        if (open) out << usageLine(hex(rangeStart), hex(rangeEnd));
        open = true;
        rangeStart = row.cAddress;
        rangeEnd = row.cAddress + locs - 1;
    }
    if (open) out << usageLine(hex(rangeStart), hex(rangeEnd));
    unsigned utilization =
        progMemSize == 0 || total >= progMemSize ? 100 : static_cast<unsigned>(total * 100 / progMemSize);
    out << std::string(12, ' ') << total << " out of " << progMemSize
        << " program addresses used, program memory utilization is " << utilization << "%\n";
    out << "\n\n";

    std::vector<SymbolInfo> progSyms, dataSyms;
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
        auto scn = output.cScnNum.find(sym.n_scnum);
        Coff::ScnType type =
            scn == output.cScnNum.end() ? Coff::unknown : Coff::getScnType(output.cScnHdr[scn->second]);
        SymbolInfo row(symName, sym.n_value, locationOf(type),
                       sym.n_sclass == C_EXT ? SymbolInfo::external : SymbolInfo::statik,
                       isFcn(sym) ? SymbolInfo::function : SymbolInfo::variable,
                       files.empty() ? std::string() : files.back());
        (row.cLocation == SectionInfo::dataMem ? dataSyms : progSyms).push_back(row);
    }
    std::stable_sort(progSyms.begin(), progSyms.end(), symbolinfo_name_less);
    std::stable_sort(dataSyms.begin(), dataSyms.end(), symbolinfo_name_less);
    writeSymbols(out, "Symbols - Sorted by Name", progSyms, dataSyms);
    std::stable_sort(progSyms.begin(), progSyms.end(), symbolinfo_address_less);
    std::stable_sort(dataSyms.begin(), dataSyms.end(), symbolinfo_address_less);
    writeSymbols(out, "Symbols - Sorted by Address", progSyms, dataSyms);

    return objfile::writeOutputFile(name, out.str(), "MapFile::write()", "map file");
}

}  // namespace linker
