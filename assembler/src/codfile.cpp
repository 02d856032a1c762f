#include "codfile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "lister.h"
#include "mapper.h"
#include "objwriter.h"
#include "platform/path.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "toolbox.h"

namespace harlune {

bool ConfigPlacement = false;

namespace {

using Block = std::array<uint8_t, 512>;

// Directory field offsets.
enum : size_t {
    DirSourceLen = 256, DirDateLen = 320, DirTime = 328, DirVersionLen = 330, DirCompilerLen = 350,
    DirSymTab = 426, DirSymEnd = 428, DirNamTab = 430, DirNamEnd = 432, DirLineTab = 434,
    DirLineEnd = 436, DirAddrSize = 438, DirHighAddr = 439, DirNextDir = 441, DirMemMapOfs = 443,
    DirMemMapEnd = 445, DirCodType = 451, DirProcessorLen = 453, DirLSymTab = 462, DirLSymEnd = 464,
    DirMessTab = 466, DirMessEnd = 468, DirIsExtended = 470,
};

constexpr size_t MaxPages = 64;

struct Page {
    uint16_t directory = 0;
    std::vector<uint8_t> used = std::vector<uint8_t>(8192, 0);
    uint16_t mapFirst = 0, mapLast = 0;
};

std::string codPath;
platform::OutputFile codFile;
std::vector<Block> blocks;
uint32_t NextFreeBlock = 1;
std::map<uint32_t, Page> pages;  // by page number, ascending
uint32_t currentPage = 0;
// The address last reported as overwritten by the word being placed: both
// bytes of a word share one word address, and one overwritten word is one
// error, not one per byte.
int64_t overwriteReported = -1;
std::string sourceName, processorName;
std::vector<std::array<uint8_t, 6>> lineRecords;
std::vector<uint8_t> debugMessages;  // packed records, with the block breaks
std::vector<Block> debugBlocks;
size_t debugUsed = 0;
// The file stores block numbers in 16 bits: block 65535 is the last one.
constexpr size_t MaxBlocks = 0x10000;
bool overfull = false;

void put16(Block& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const Block& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

void putText(Block& b, size_t at, const std::string& text, size_t max) {
    size_t n = std::min(text.size(), max);
    b[at] = static_cast<uint8_t>(n);
    std::fill(b.begin() + at + 1, b.begin() + at + 1 + max, 0);
    std::copy_n(text.begin(), n, b.begin() + at + 1);
}

Block& blockAt(uint32_t n) {
    if (blocks.size() <= n) blocks.resize(n + 1, Block{});
    return blocks[n];
}

uint32_t takeBlock() {
    uint32_t n = NextFreeBlock++;
    blockAt(n);
    return n;
}

// The names of the header: a name longer than 63 characters keeps its file
// name and extension only.
std::string storedSource() {
    if (sourceName.size() <= 63) return sourceName;
    FileNameParts parts = SplitFileName(sourceName);
    return (parts.base + parts.extension).substr(0, 63);
}

void fillHeader(Block& dir) {
    putText(dir, DirSourceLen, storedSource(), 63);
    std::string date = DateText();
    putText(dir, DirDateLen, date, 7);
    put16(dir, DirTime, static_cast<uint32_t>(TimeNumber()));
    putText(dir, DirVersionLen, VersionString(), 19);
    putText(dir, DirCompilerLen, "Harlune", 11);
    dir[DirAddrSize] = 4;
    putText(dir, DirProcessorLen, processorName, 8);
}

Page* enterPage(uint32_t page) {
    auto found = pages.find(page);
    if (found != pages.end()) return &found->second;
    if (pages.size() >= MaxPages) {
        ReportError(2);
        return nullptr;
    }
    Page& fresh = pages[page];
    fresh.directory = static_cast<uint16_t>(takeBlock());
    Block& dir = blockAt(fresh.directory);
    fillHeader(dir);
    put16(dir, DirHighAddr, page);
    return &fresh;
}

// Runs of used bytes of a page as the memory map stores them: ascending,
// closed by (0, 0) unless the last run reaches the page end.
std::vector<std::pair<uint16_t, uint16_t>> memoryMapEntries(const Page& page) {
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    auto used = [&](uint32_t a) { return (page.used[a >> 3] >> (a & 7)) & 1; };
    uint32_t a = 0;
    bool reachesEnd = false;
    while (a <= 0xFFFF) {
        if (!used(a)) {
            ++a;
            continue;
        }
        uint32_t start = a;
        while (a <= 0xFFFF && used(a)) ++a;
        entries.emplace_back(static_cast<uint16_t>(start), static_cast<uint16_t>(a - 1));
        reachesEnd = a > 0xFFFF;
    }
    if (!reachesEnd) entries.emplace_back(0, 0);
    return entries;
}

void writeMemoryMap(Page& page) {
    auto entries = memoryMapEntries(page);
    bool fresh = page.mapFirst == 0;
    uint32_t next = fresh ? NextFreeBlock : page.mapFirst;
    uint32_t first = next, last = next;
    for (size_t i = 0; i < entries.size(); i += 128) {
        if (!fresh && next > page.mapLast) {
            ReportError(19);
            break;
        }
        Block& b = blockAt(next);
        b.fill(0);
        for (size_t k = 0; k < 128 && i + k < entries.size(); ++k) {
            put16(b, k * 4, entries[i + k].first);
            put16(b, k * 4 + 2, entries[i + k].second);
        }
        last = next++;
    }
    if (fresh) NextFreeBlock = last + 1;
    page.mapFirst = static_cast<uint16_t>(first);
    page.mapLast = static_cast<uint16_t>(last);
    Block& dir = blockAt(page.directory);
    put16(dir, DirMemMapOfs, page.mapFirst);
    put16(dir, DirMemMapEnd, page.mapLast);
}

void markUsed(Page& page, uint32_t address) {
    uint32_t a = address & 0xFFFF;
    uint8_t bit = static_cast<uint8_t>(1u << (a & 7));
    if (page.used[a >> 3] & bit) {
        uint32_t shown = AddressUnit == 2 ? address : address / 2;
        if (overwriteReported != static_cast<int64_t>(shown)) ReportError(18, Hex4(shown));
        overwriteReported = shown;
    }
    page.used[a >> 3] |= bit;
}

void storeImageByte(uint32_t b) {
    CurrentListLine.LineFlags &= static_cast<uint8_t>(~0x10);
    uint32_t address = static_cast<uint32_t>(LocationCounter);
    uint32_t pageNumber = address >> 16;
    if (pageNumber != currentPage && pages.count(currentPage) != 0) writeMemoryMap(pages[currentPage]);
    Page* page = enterPage(pageNumber);
    if (page == nullptr) return;  // no directory for it: the byte cannot be kept
    currentPage = pageNumber;
    Block& dir = blockAt(page->directory);
    uint32_t index = (address & 0xFFFF) >> 9;
    uint16_t codeBlock = get16(dir, index * 2);
    if (codeBlock == 0) {
        codeBlock = static_cast<uint16_t>(takeBlock());
        put16(blockAt(page->directory), index * 2, codeBlock);
    }
    markUsed(*page, address);
    blockAt(codeBlock)[address & 0x1FF] = static_cast<uint8_t>(b);
}

void placeOne(uint32_t b) {
    if (!FirstPass) {
        if (ObjectMode) objw::WriteSectionByte(static_cast<uint8_t>(b));
        else storeImageByte(b);
    }
    // Wraps like the 32-bit counter it models instead of overflowing.
    LocationCounter = static_cast<int32_t>(static_cast<uint32_t>(LocationCounter) + 1u);
}

bool formatHolds(int32_t address) {
    if (address >= 0x20000) return HexFormat == 1 || HexFormat == 9;
    if (address >= 0x10000) return HexFormat == 1 || HexFormat == 3 || HexFormat == 4 || HexFormat == 5 || HexFormat == 9;
    return true;
}

// Table builders: each hands over whole blocks and records the first and
// last block in directory 0.
struct TableWriter {
    size_t firstField, lastField;
    bool any = false;
    explicit TableWriter(size_t first, size_t last, bool storeFirst) : firstField(first), lastField(last) {
        if (storeFirst) put16(blockAt(0), firstField, NextFreeBlock);
    }
    void hand(const Block& b) {
        uint32_t n = takeBlock();
        blockAt(n) = b;
        if (!any) put16(blockAt(0), firstField, n);
        put16(blockAt(0), lastField, n);
        any = true;
    }
};

}  // namespace

void PlaceWord(uint32_t word) {
    int32_t a = LocationCounter;
    if (!ObjectMode) {
        if (AddressUnit != 1 && a <= RomLast) {
            CheckRomAddress(a);
            CheckRomAddress(a + 1);
        } else if (AddressUnit == 1 && a / 2 <= RomLast) {
            CheckRomAddress(a / 2);
        }
    }
    int32_t address = AddressUnit == 1 ? a / 2 : a;
    if (address > RomLast && !(EepromLast > 0 && InEepromRange()) && !ConfigPlacement) ReportWarning(20);
    if (!formatHolds(a) && !ObjectMode) {
        ReportError(33);
        return;
    }
    if (a >= 0x20000 && !ConfigPlacement && CoreFamily != 7) {
        ReportError(17);
        LocationCounter = 0;
    }
    if (!FirstPass && ObjectMode) objw::WriteLineNumber();
    overwriteReported = -1;
    if (CoreFamily == 5) {
        placeOne(word & 0xFF);
    } else if (AddressUnit == 0) {
        placeOne((word >> 8) & 0xFF);
        placeOne(word & 0xFF);
    } else {
        placeOne(word & 0xFF);
        placeOne((word >> 8) & 0xFF);
    }
}

void PlaceByte(uint32_t byte) {
    int32_t a = LocationCounter;
    if (!ObjectMode && a <= RomLast) CheckRomAddress(a);
    if (FirstPass) return;
    if (ObjectMode) objw::WriteLineNumber();
    overwriteReported = -1;
    placeOne(byte & 0xFF);
}

bool InEepromRange() {
    int32_t address = CoreFamily == 7 ? LocationCounter : LocationCounter / 2;
    return address >= EepromBase && address <= EepromBase + EepromLast;
}

namespace cod {

void ResetStore() {
    blocks.assign(1, Block{});
    NextFreeBlock = 1;
    pages.clear();
    Page& zero = pages[0];
    zero.directory = 0;
    currentPage = 0;
    fillHeader(blocks[0]);
    lineRecords.clear();
    debugBlocks.clear();
    debugUsed = 0;
    debugMessages.clear();
    overfull = false;
    ConfigPlacement = false;
}

const std::string& Path() { return codPath; }

bool Create(const std::string& path) {
    codPath = path;
    ResetStore();
    return StartOutput(codFile, path, "COD file");
}

void Close() {
    if (!codFile.isOpen()) return;
    // In object mode the file only served the run: its temporary goes, and
    // nothing ever has the file's name, so a run ended at any moment leaves
    // no debug file behind. A file whose block numbers would wrap is never
    // written, and no earlier one stays to be taken for it.
    if (ObjectMode || overfull) {
        CloseAndDelete();
        return;
    }
    bool ok = true;
    for (const Block& b : blocks) ok = ok && std::fwrite(b.data(), 1, b.size(), codFile.stream()) == b.size();
    // The file holds everything now: the image, line records and debug
    // messages are given back before the hex writers read the file again.
    std::vector<Block>().swap(blocks);
    std::vector<std::array<uint8_t, 6>>().swap(lineRecords);
    std::vector<Block>().swap(debugBlocks);
    if (ok) {
        FinishOutput(codFile, "code file");
    } else {
        codFile.discard();
        ExitStatus = 1;
        ShowError("Couldn't write code file \"" + codPath + "\".");
    }
}

void CloseAndDelete() {
    codFile.discard();
    if (!codPath.empty()) platform::removeFile(codPath);
}

void SetProcessorName(const std::string& name) {
    processorName = name.substr(0, 8);
    for (auto& [number, page] : pages) putText(blockAt(page.directory), DirProcessorLen, processorName, 8);
}

void SetSourceName(const std::string& name) {
    sourceName = name;
    for (auto& [number, page] : pages) putText(blockAt(page.directory), DirSourceLen, storedSource(), 63);
}

void OpenLineStore() { lineRecords.clear(); }

void AddLineRecord() {
    if (FirstPass) return;
    const ListLine& line = CurrentListLine;
    uint16_t read = 0;
    for (const auto& file : SourceFiles) {
        if (file->index == line.FileIndex) read = file->linesRead;
    }
    lineRecords.push_back({line.FileIndex, line.LineFlags, static_cast<uint8_t>(read), static_cast<uint8_t>(read >> 8),
                           static_cast<uint8_t>(line.LineAddress), static_cast<uint8_t>(line.LineAddress >> 8)});
}

bool AnyUsed(uint32_t start, uint32_t count) {
    auto found = pages.find(start >> 16);
    if (found == pages.end()) return false;
    for (uint32_t a = start & 0xFFFF, end = a + count; a < end; ++a) {
        if ((found->second.used[a >> 3] >> (a & 7)) & 1) return true;
    }
    return false;
}

bool IsUsed(uint32_t byteAddress) {
    auto found = pages.find(byteAddress >> 16);
    if (found == pages.end()) return false;
    uint32_t a = byteAddress & 0xFFFF;
    return (found->second.used[a >> 3] >> (a & 7)) & 1;
}

void AddDebugMessage(char type, const std::string& text) {
    if (FirstPass) return;
    std::string message = text.substr(0, 127);
    if (debugBlocks.empty()) debugBlocks.emplace_back(Block{});
    if (debugUsed + message.size() + 6 > 511) {
        debugBlocks.emplace_back(Block{});
        debugUsed = 0;
    }
    Block& b = debugBlocks.back();
    uint32_t address = (static_cast<uint32_t>(LocationCounter) / 2) & 0xFFFF;
    b[debugUsed] = 0;
    b[debugUsed + 1] = 0;
    b[debugUsed + 2] = static_cast<uint8_t>(address >> 8);
    b[debugUsed + 3] = static_cast<uint8_t>(address);
    b[debugUsed + 4] = static_cast<uint8_t>(type);
    b[debugUsed + 5] = static_cast<uint8_t>(message.size());
    std::copy(message.begin(), message.end(), b.begin() + static_cast<long>(debugUsed) + 6);
    debugUsed += message.size() + 6;
}

void FinishImage() {
    if (!ObjectMode && pages.count(currentPage) != 0) writeMemoryMap(pages[currentPage]);
    // Directories chained in ascending page order.
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        auto next = std::next(it);
        put16(blockAt(it->second.directory), DirNextDir, next == pages.end() ? 0 : next->second.directory);
    }
}

void WriteTables() {
    blockAt(0)[DirIsExtended] = ExtendedMode == 1 ? 1 : 0;

    TableWriter shortSymbols(DirSymTab, DirSymEnd, true);
    Block b{};
    size_t count = 0;
    ForEachSymbol([&](const SymbolEntry& s) {
        if (s.kind == KindDefineWithParams || s.kind == KindMacro || s.kind == KindDefine) return;
        size_t at = count * 16;
        putText(b, at, s.name, 12);
        b[at + 13] = s.kind;
        put16(b, at + 14, static_cast<uint32_t>(s.value));
        if (++count == 32) {
            shortSymbols.hand(b);
            b.fill(0);
            count = 0;
        }
    });
    if (count > 0) shortSymbols.hand(b);

    TableWriter longSymbols(DirLSymTab, DirLSymEnd, true);
    b.fill(0);
    size_t used = 0;
    ForEachSymbol([&](const SymbolEntry& s) {
        if (s.kind >= KindDefineWithParams && s.kind <= 65) return;
        std::string name = s.name.substr(0, 127);
        if (used + name.size() + 7 > 512) {
            longSymbols.hand(b);
            b.fill(0);
            used = 0;
        }
        b[used] = static_cast<uint8_t>(name.size());
        std::copy(name.begin(), name.end(), b.begin() + static_cast<long>(used) + 1);
        size_t at = used + 1 + name.size();
        b[at] = s.kind;
        b[at + 1] = 0;
        uint32_t v = static_cast<uint32_t>(s.value);
        b[at + 2] = static_cast<uint8_t>(v >> 24);
        b[at + 3] = static_cast<uint8_t>(v >> 16);
        b[at + 4] = static_cast<uint8_t>(v >> 8);
        b[at + 5] = static_cast<uint8_t>(v);
        used += name.size() + 7;
    });
    if (used > 0) longSymbols.hand(b);

    if (!debugBlocks.empty()) {
        TableWriter messages(DirMessTab, DirMessEnd, false);
        for (const Block& m : debugBlocks) messages.hand(m);
    }

    TableWriter names(DirNamTab, DirNamEnd, true);
    b.fill(0);
    for (size_t i = 0; i < SourceFiles.size(); ++i) {
        // A path longer than the table's entries keeps its file name and
        // extension, as the header does: a project in a deep directory still
        // assembles, and a debugger still finds the file by its name.
        std::string name = SourceFiles[i]->path;
        if (name.size() > 62) {
            FileNameParts parts = SplitFileName(name);
            std::string kept = (parts.base + parts.extension).substr(0, 62);
            if (!ObjectMode) {
                ShowWarning("Warning: source file path \"" + name + "\" exceeds 62 characters; the COD file keeps \"" +
                            kept + "\".");
            }
            name = kept;
        }
        putText(b, (i % 8) * 64, name, 63);
        if (i % 8 == 7 || i + 1 == SourceFiles.size()) {
            names.hand(b);
            b.fill(0);
        }
    }

    TableWriter lines(DirLineTab, DirLineEnd, true);
    b.fill(0);
    for (size_t i = 0; i < lineRecords.size(); ++i) {
        std::copy(lineRecords[i].begin(), lineRecords[i].end(), b.begin() + static_cast<long>((i % 85) * 6));
        if (i % 85 == 84 || i + 1 == lineRecords.size()) {
            lines.hand(b);
            b.fill(0);
        }
    }

    // Every block is taken now. Past the last number the stored block
    // numbers would wrap and point into the directory and the code.
    if (!ObjectMode && blocks.size() > MaxBlocks) {
        overfull = true;
        ExitStatus = 1;
        ReportError(1, "COD file \"" + codPath + "\" has more than 65536 blocks.");
    }
}

}  // namespace cod

}  // namespace harlune
