#include "tools/quorra/Coff2Cod.h"

#include "LanguageToolShared/mginst.h"
#include "LanguageToolShared/mgproc.h"
#include "objfile/Error.h"
#include "objfile/ScnAddr.h"
#include "objfile/Version.h"
#include "platform/timestamp.h"
#include "platform/infile.h"
#include "platform/outfile.h"
#include "tools/common/OutputName.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

using codfile::Block;
using codfile::Cod;
using codfile::Directory;
using codfile::LineInfo;

namespace {

constexpr int SCLASS_EXTERNAL = 2, SCLASS_STATIC = 3, SCLASS_LABEL = 6, SCLASS_FILE = 103;
constexpr std::size_t MAX_SOURCE_NAME = 62;
constexpr std::uint8_t FLAG_FIRST = 0x80, FLAG_NO_CODE = 0x90, FLAG_BANNER = 2;

bool isSymbolSlot(const Coff& exe, std::size_t i) {
    return i < exe.cSymbolKind.size() ? exe.cSymbolKind[i] == 0 : true;
}

std::string symbolName(const Coff& exe, std::size_t i) {
    return Coff::getName(exe.cSymbolTbl[i], exe.cStringTbl);
}

// The auxiliary entry of a ".file" symbol; false when the symbol has none.
bool fileAux(const Coff& exe, std::size_t i, aux_file& aux) {
    if (exe.cSymbolTbl[i].n_numaux == 0 || i + 1 >= exe.cSymbolTbl.size()) return false;
    aux = exe.aux<aux_file>(i + 1);
    return true;
}

// The bytes of a section from `offset` on: a 16-bit little-endian word, with
// the missing high byte 0 at the very end; false when nothing is there.
bool wordAt(const Data* data, std::uint64_t offset, std::uint16_t& word) {
    if (data == nullptr || offset >= data->size()) return false;
    word = data->bytes()[offset];
    if (offset + 1 < data->size()) word |= static_cast<std::uint16_t>(data->bytes()[offset + 1] << 8);
    return true;
}

// A text left-aligned in a column of at least `width` characters.
std::string pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The columns address, value, disassembly, source and file name.
std::string listingLine(const std::string& address, const std::string& value,
                        const std::string& disassembly, const std::string& source,
                        const std::string& file) {
    return pad(address, 6) + "   " + pad(value, 6) + "   " + pad(disassembly, 24) + " " +
           pad(source, 80) + " " + file + "\n";
}

std::string hexText(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lx", width, static_cast<unsigned long>(value));
    return text;
}

}  // namespace

Coff2Cod::~Coff2Cod() {
    if (listing != nullptr) std::fclose(listing);
}

codfile::Cod* Coff2Cod::transform(Coff& executable, int length, bool noListing) {
    pageLength = length;
    listedLines = 0;

    // The device decides the word size and the disassembler; an executable
    // for a device the database does not know cannot be converted.
    const DvsProcType procType = static_cast<DvsProcType>(executable.cOptHdr.proc_type & 0xFFFF);
    if (!isDvsProcTypeSupported(procType)) {
        char code[8];
        std::snprintf(code, sizeof code, "%04x", procType);
        Error::report(Error::error, "Coff2Cod::transform()",
                      "Coff file '" + executable.cName + "' is built for an unknown processor type 0x" +
                          code + ".");
        return nullptr;
    }
    device = convertDvsProcType(procType);
    wordBytes = static_cast<std::uint16_t>((getRomWidth(device) + 7) / 8);
    instSet = getInstSet(device);
    extended = (executable.cFileHdr.f_flags & 0x4000) != 0 ? 1 : 0;

    buildLineMap(executable);
    createDirectory(executable);
    if (!createRawDataAndMemoryMap(executable)) return nullptr;
    if (!createSourceFileInfo(executable)) return nullptr;
    createSymbolTables(executable);
    if (!noListing && !createListFile(executable)) return nullptr;
    return &cCod;
}

void Coff2Cod::createDirectory(Coff& executable) {
    cCod.directories.emplace_back();
    Directory& dir = cCod.directories.back();
    // The file is written under its whole name; the directory keeps what fits.
    cCod.fileName = tools::outputBase(executable.cName) + ".cod";
    dir.setSource(cCod.fileName);
    dir.setVersion(Version::coff2cod_short());
    dir.setNotice(Version::notice());
    dir.setProcessor(getDvsProcName(device));
    dir.IsExtended = static_cast<std::uint8_t>(extended);
}

bool Coff2Cod::createRawDataAndMemoryMap(Coff& executable) {
    cCod.MemoryMapList.emplace_back();
    cCod.RawDataMap.emplace_back();
    cCod.LineInfoTable.emplace_back();

    std::vector<ScnAddr> sections;
    for (const auto& [name, header] : executable.cScnHdr) {
        Coff::ScnType type = Coff::getScnType(header);
        if (type != Coff::code && type != Coff::romdata) continue;
        auto raw = executable.cRawData.find(name);
        if (raw == executable.cRawData.end() || raw->second.size() == 0) continue;
        sections.emplace_back(name, header.s_paddr);
    }
    std::stable_sort(sections.begin(), sections.end(), scnaddr_less);
    if (sections.empty()) {
        Error::report(Error::error, "Coff2Cod::createRawDataAndMemoryMap()",
                      "Coff file '" + executable.cName +
                          "' must contain at least one 'code' or 'romdata' section.");
        return false;
    }

    for (const ScnAddr& section : sections) {
        const Data& data = executable.cRawData.find(section.cName)->second;
        const std::uint64_t first = std::uint64_t(wordBytes) * section.cAddr;
        const std::uint64_t last = first + data.size() - 1;
        // Byte addresses are 32 bits wide in the debug file's directories.
        if (last > 0xFFFFFFFFu) {
            Error::report(Error::error, "Coff2Cod::createRawDataAndMemoryMap()",
                          "Section '" + section.cName + "' of Coff file '" + executable.cName +
                              "' lies beyond the addressable program memory.");
            return false;
        }
        const std::uint32_t firstSegment = static_cast<std::uint32_t>(first >> 16);
        const std::uint32_t lastSegment = static_cast<std::uint32_t>(last >> 16);
        while (lastSegment >= cCod.directories.size()) {
            cCod.directories.emplace_back();
            cCod.directories.back().HighAddr = static_cast<std::uint16_t>(cCod.directories.size() - 1);
            cCod.MemoryMapList.emplace_back();
            cCod.RawDataMap.emplace_back();
            cCod.LineInfoTable.emplace_back();
        }
        std::uint32_t copied = 0;
        for (std::uint32_t seg = firstSegment; seg <= lastSegment; ++seg) {
            const std::uint32_t lo = seg == firstSegment ? static_cast<std::uint32_t>(first & 0xFFFF) : 0;
            const std::uint32_t hi = seg == lastSegment ? static_cast<std::uint32_t>(last & 0xFFFF) : 0xFFFF;
            // With two-byte locations a range ends on the last byte of a location.
            cCod.MemoryMapList[seg].emplace_back(static_cast<std::uint16_t>(lo),
                                                 static_cast<std::uint16_t>(hi + (hi + 1) % wordBytes));
            auto& blocks = cCod.RawDataMap[seg];
            for (std::uint32_t off = lo; off <= hi; ++off) {
                blocks[static_cast<int>(off >> 9)].bytes[off & 0x1FF] = data.bytes()[copied++];
            }
        }
    }
    return true;
}

bool Coff2Cod::createSourceFileInfo(Coff& executable) {
    const auto& symbols = executable.cSymbolTbl;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (!isSymbolSlot(executable, i) || symbols[i].n_sclass != SCLASS_FILE) continue;
        aux_file aux;
        if (!fileAux(executable, i, aux) || (aux.x_flags & 1) != 0) continue;
        std::string name = Coff::getName(aux, executable.cStringTbl);
        if (name.size() > MAX_SOURCE_NAME) {
            Error::report(Error::error, "Coff2Cod::createSourceFileInfo()",
                          "Source file '" + name + "' name exceeds file format maximum of " +
                              std::to_string(MAX_SOURCE_NAME) + " characters.");
            return false;
        }
        fileNumbers[static_cast<std::int32_t>(i)] = static_cast<std::int32_t>(cCod.sourceNames.size());
        cCod.sourceNames.emplace_back(name);
    }
    return true;
}

void Coff2Cod::createSymbolTables(Coff& executable) {
    const auto& symbols = executable.cSymbolTbl;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (!isSymbolSlot(executable, i)) continue;
        const syment& sym = symbols[i];
        if (sym.n_sclass != SCLASS_EXTERNAL && sym.n_sclass != SCLASS_STATIC &&
            sym.n_sclass != SCLASS_LABEL) {
            continue;
        }
        if (sym.n_scnum < 1) continue;
        codfile::SymbolTypes type = codfile::constant;
        auto number = executable.cScnNum.find(sym.n_scnum);
        if (number != executable.cScnNum.end()) {
            auto header = executable.cScnHdr.find(number->second);
            if (header != executable.cScnHdr.end()) {
                Coff::ScnType kind = Coff::getScnType(header->second);
                if (kind == Coff::code || kind == Coff::romdata) type = codfile::address;
            }
        }
        std::string name = symbolName(executable, i);
        cCod.symbols.emplace_back(name.substr(0, codfile::Symbol::MAX_LENGTH), type,
                                  static_cast<std::uint16_t>(sym.n_value));
        cCod.longSymbols.emplace_back(name, type, sym.n_value);
    }
}

// ---------------------------------------------------------------- listing

void Coff2Cod::buildLineMap(Coff& executable) {
    for (const auto& [name, header] : executable.cScnHdr) {
        if (Coff::getScnType(header) != Coff::code) continue;
        auto lines = executable.cLineInfo.find(name);
        if (lines == executable.cLineInfo.end()) continue;
        for (const coff_lineno& entry : lines->second) {
            cLine[entry.l_srcndx][entry.l_lnno].push_back(LstLine{name, entry});
        }
    }
}

void Coff2Cod::writeLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), listing);
}

void Coff2Cod::addLineRecord(std::uint32_t segment, const LineInfo& record) {
    if (segment >= cCod.LineInfoTable.size()) segment = 0;
    cCod.LineInfoTable[segment].push_back(record);
}

void Coff2Cod::lstBanner(bool first) {
    const LineInfo record(0, FLAG_BANNER, 1, 0);
    if (first) {
        bannerTime = platform::fileTimestamp();
        addLineRecord(0, record);
    } else {
        writeLine("\f\n");
        addLineRecord(0, record);
    }
    char when[64] = "\n";
    std::tm local{};
    if (localtime_r(&bannerTime, &local) != nullptr) {
        std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &local);
    }
    writeLine(Version::coff2cod() + "\n");
    addLineRecord(0, record);
    writeLine(Version::notice() + "\n");
    addLineRecord(0, record);
    writeLine(std::string("Listing File Generated: ") + when + "\n");
    addLineRecord(0, record);
    addLineRecord(0, record);  // the empty line the time text ends with
    writeLine("\n");
    addLineRecord(0, record);
    writeLine("Address  Value    Disassembly              Source                                    "
              "                                       File\n");
    addLineRecord(0, record);
    writeLine("-------  -------  -----------------------  ------------------------------------------"
              "-------------------------------------  -----\n");
    addLineRecord(0, record);
}

void Coff2Cod::doBanner() {
    ++listedLines;
    if (pageLength != 0 && listedLines % pageLength == 0) lstBanner(false);
}

bool Coff2Cod::createListFile(Coff& executable) {
    const std::string name = tools::outputBase(executable.cName) + ".lst";
    // Written under a temporary name: an earlier listing stays until this one
    // is complete.
    platform::OutputFile output;
    listing = output.open(name) ? output.stream() : nullptr;
    if (listing == nullptr) {
        Error::report(Error::error, "Coff2Cod::createListFile()",
                      "Could not open list file '" + name + "' for writing: " + output.error() + ".");
        return false;
    }
    indexListingSymbols(executable);
    std::uint32_t index = 0;
    lstBanner(true);
    while (getNextFileIndex(executable, index)) {
        listOn = true;
        doNextFile(executable, index);
    }
    listing = nullptr;
    if (!output.commit()) {
        Error::report(Error::error, "Coff2Cod::createListFile()",
                      "Could not write list file '" + name + "': " + output.error() + ".");
        return false;
    }
    return true;
}

void Coff2Cod::listSourceLine(Coff& executable, std::uint32_t fileIndex, std::uint8_t fileNumber,
                              const std::string& fileName, std::uint32_t lineNumber,
                              const std::string& text, std::uint8_t& instCounter) {
    bool wroteCode = false;
    auto file = cLine.find(fileIndex);
    if (file != cLine.end() && lineNumber <= 0xFFFF) {
        auto line = file->second.find(lineNumber);
        if (line != file->second.end()) {
            for (const LstLine& code : line->second) {
                auto header = executable.cScnHdr.find(code.section);
                const std::uint32_t start = header != executable.cScnHdr.end() ? header->second.s_paddr : 0;
                auto raw = executable.cRawData.find(code.section);
                const Data* data = raw != executable.cRawData.end() ? &raw->second : nullptr;
                const std::uint32_t paddr = code.line.l_paddr;
                const std::uint64_t offset = std::uint64_t(std::uint32_t(paddr - start)) * wordBytes;

                addLineRecord(paddr / (0x10000u / wordBytes),
                              LineInfo(fileNumber, wroteCode ? 0 : FLAG_FIRST,
                                       static_cast<std::uint16_t>(lineNumber),
                                       static_cast<std::uint16_t>(paddr)));
                std::string value, disassembly;
                std::uint16_t word = 0;
                // A line entry outside its section's data has no word to show.
                if (wordAt(data, offset, word)) {
                    std::uint16_t next = 0;
                    if (offset + 2 < data->size()) wordAt(data, offset + 2, next);
                    value = hexText(word, 4);
                    if (instCounter > 0) --instCounter;
                    if (instCounter == 0) {
                        if (isOpcodeValid(word, instSet, extended)) {
                            disassembly = disasm(paddr, word, next, &instCounter, instSet, extended);
                        } else {
                            disassembly = "??? Illegal Opcode";
                        }
                    }
                }
                // Source and file name only on the first code line of a source line.
                writeLine(listingLine(hexText(paddr, 6), value, disassembly,
                                      wroteCode ? "" : text, wroteCode ? "" : fileName));
                wroteCode = true;
                doBanner();
            }
        }
    }
    if (!wroteCode) {
        addLineRecord(0, LineInfo(fileNumber, FLAG_NO_CODE, static_cast<std::uint16_t>(lineNumber), 0));
        writeLine(listingLine("", "", "", text, fileName));
        doBanner();
    }
}

void Coff2Cod::doNextFile(Coff& executable, std::uint32_t& index) {
    if (!getNextFileIndex(executable, index)) return;
    const std::uint32_t fileIndex = index;
    auto number = fileNumbers.find(static_cast<std::int32_t>(fileIndex));
    const std::uint8_t fileNumber =
        static_cast<std::uint8_t>(number != fileNumbers.end() ? number->second : 0);
    aux_file aux;
    fileAux(executable, fileIndex, aux);
    const std::string fileName = Coff::getName(aux, executable.cStringTbl);

    // A source that is no regular file is left out as one that cannot be
    // opened: a device would never end.
    const std::string why = platform::inputRefusal(fileName);
    std::ifstream source;
    if (why.empty()) source.open(fileName);
    if (source.is_open()) platform::noteInput(fileName);
    if (!source.is_open()) {
        index += 1;
        Error::report(Error::warning, "Coff2Cod::doNextFile()",
                      "Could not open source file '" + fileName + (why.empty() ? "'." : "': " + why + ".") +
                          "\nThis file will not be present in the list file.");
        return;
    }
    index += 2;
    std::uint32_t lineNumber = 0;
    std::uint8_t instCounter = 1;
    std::string text;
    // Lines of any length count as one line each, so the numbers keep
    // matching the executable's line entries.
    while (std::getline(source, text)) {
        ++lineNumber;
        updateListOn(executable, index, lineNumber);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (listOn) {
            listSourceLine(executable, fileIndex, fileNumber, fileName, lineNumber, text, instCounter);
        }
        if (hasInclude(executable, index, lineNumber)) doNextFile(executable, index);
    }
    source.close();
    getEofIndex(executable, index);
}

bool Coff2Cod::getNextFileIndex(Coff& executable, std::uint32_t& index) {
    const std::size_t slots = executable.cSymbolTbl.size();
    for (; index + 1 < slots; ++index) {
        if (!isSymbolSlot(executable, index)) continue;
        aux_file aux;
        if (symbolName(executable, index) == ".file" && fileAux(executable, index, aux) &&
            (aux.x_flags & 1) == 0) {
            return true;
        }
    }
    return false;
}

bool Coff2Cod::getEofIndex(Coff& executable, std::uint32_t& index) {
    const std::size_t slots = executable.cSymbolTbl.size();
    for (; index + 1 < slots; ++index) {
        if (isSymbolSlot(executable, index) && symbolName(executable, index) == ".eof") {
            ++index;
            return true;
        }
    }
    return false;
}

// The listing asks, for every source line, what lies between the file's
// current symbol slot and the next ".file" or ".eof": an include at this
// line, or a listing switch for it. One pass over the symbols answers both
// for every slot.
void Coff2Cod::indexListingSymbols(Coff& executable) {
    const std::size_t slots = executable.cSymbolTbl.size();
    nextBoundary.assign(slots + 1, NO_SLOT);
    boundaryIsFile.assign(slots + 1, false);
    listSwitches.clear();
    for (std::size_t i = slots; i-- > 0;) {
        nextBoundary[i] = nextBoundary[i + 1];
        if (i + 1 >= slots || !isSymbolSlot(executable, i)) continue;
        const std::string name = symbolName(executable, i);
        if (name == ".file" || name == ".eof") {
            nextBoundary[i] = static_cast<std::uint32_t>(i);
            boundaryIsFile[i] = name == ".file";
        }
    }
    for (std::size_t i = 0; i + 1 < slots; ++i) {
        if (!isSymbolSlot(executable, i)) continue;
        const std::string name = symbolName(executable, i);
        if (name != ".list" && name != ".nolist") continue;
        const std::uint32_t line = static_cast<std::uint32_t>(executable.cSymbolTbl[i].n_value);
        listSwitches[{nextBoundary[i], line}].push_back({static_cast<std::uint32_t>(i), name == ".list"});
    }
}

bool Coff2Cod::hasInclude(Coff& executable, std::uint32_t index, std::uint32_t line) {
    if (index >= nextBoundary.size()) return false;
    const std::uint32_t i = nextBoundary[index];
    if (i == NO_SLOT || !boundaryIsFile[i]) return false;
    aux_file aux;
    if (!fileAux(executable, i, aux) || (aux.x_flags & 1) != 0) return false;
    return aux.x_incline == line || (aux.x_incline == 0 && i == index);
}

void Coff2Cod::updateListOn(Coff&, std::uint32_t index, std::uint32_t line) {
    if (index >= nextBoundary.size()) return;
    auto found = listSwitches.find({nextBoundary[index], line});
    if (found == listSwitches.end()) return;
    // The first switch for this line at or after the current slot.
    const auto& switches = found->second;
    auto first = std::lower_bound(switches.begin(), switches.end(), index,
                                  [](const ListSwitch& s, std::uint32_t at) { return s.slot < at; });
    if (first != switches.end()) listOn = first->on;
}
