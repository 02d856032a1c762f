// The converter of quorra: fills a debug-file model from a linked
// executable (directory, code blocks and memory map per 64 KB segment,
// source names, short and long symbols) and writes the listing, whose lines
// also become the debug file's line records.
#pragma once

#include "objfile/Coff.h"
#include "tools/cod/Cod.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One code location of a source line: the section holding the code and the
// executable's line-number entry for it.
struct LstLine {
    std::string section;
    coff_lineno line;
};

class Coff2Cod {
public:
    Coff2Cod() = default;
    Coff2Cod(const Coff2Cod&) = delete;
    Coff2Cod& operator=(const Coff2Cod&) = delete;
    ~Coff2Cod();

    // Fills the model (and writes the listing unless noListing). Returns the
    // model, owned by the converter, or nullptr after a reported error.
    codfile::Cod* transform(Coff& executable, int pageLength, bool noListing);

    void buildLineMap(Coff& executable);
    bool createListFile(Coff& executable);
    void createDirectory(Coff& executable);
    bool createRawDataAndMemoryMap(Coff& executable);
    bool createSourceFileInfo(Coff& executable);
    void createSymbolTables(Coff& executable);

private:
    void lstBanner(bool first);
    void doBanner();
    void doNextFile(Coff& executable, std::uint32_t& index);
    bool getNextFileIndex(Coff& executable, std::uint32_t& index);
    bool getEofIndex(Coff& executable, std::uint32_t& index);
    bool hasInclude(Coff& executable, std::uint32_t index, std::uint32_t line);
    void updateListOn(Coff& executable, std::uint32_t index, std::uint32_t line);
    void indexListingSymbols(Coff& executable);

    void writeLine(const std::string& text);
    void addLineRecord(std::uint32_t segment, const codfile::LineInfo& record);
    void listSourceLine(Coff& executable, std::uint32_t fileIndex, std::uint8_t fileNumber,
                        const std::string& fileName, std::uint32_t lineNumber,
                        const std::string& text, std::uint8_t& instCounter);

    codfile::Cod cCod;
    bool listOn = true;
    std::int32_t pageLength = 0;
    std::int32_t listedLines = 0;
    FILE* listing = nullptr;
    std::map<std::int32_t, std::int32_t> fileNumbers;
    std::map<std::uint32_t, std::map<std::uint32_t, std::list<LstLine>>> cLine;
    std::time_t bannerTime = 0;

    // For each symbol slot, the first ".file" or ".eof" slot at or after it
    // (NO_SLOT when none) and whether it is a ".file"; the listing switches
    // keyed by that boundary and their line, in slot order.
    static constexpr std::uint32_t NO_SLOT = 0xFFFFFFFFu;
    struct ListSwitch {
        std::uint32_t slot;
        bool on;
    };
    std::vector<std::uint32_t> nextBoundary;
    std::vector<bool> boundaryIsFile;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<ListSwitch>> listSwitches;

    // The executable's device.
    int device = 0;
    std::uint16_t wordBytes = 2;
    int instSet = 0;
    int extended = 0;
};
