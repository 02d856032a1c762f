// One link from the inputs to the written executable and map file. Every
// step returns false on failure, with a message or after reporting its error
// itself; the first failure ends the link.

#include "linker/Linker.h"
#include "linker/MapFile.h"
#include "objfile/Error.h"
#include "objfile/HeapPages.h"
#include "platform/check.h"
#include "platform/infile.h"

namespace linker {

Linker::Linker() { cOutput.preWrite(); }

Linker::~Linker() = default;

uint32_t Linker::calcProgMemSize() const {
    uint32_t total = 0;
    for (const Memory& page : cCodePage) total += page.size();
    return total;
}

uint16_t Linker::bytesPerLocation(MemType memType) const {
    PLATFORM_CHECK((memType == rom) || (memType == ram));
    if (memType == rom) {
        PLATFORM_CHECK(cRomWidthBits);
        return static_cast<uint16_t>((cRomWidthBits + 7) / 8);
    }
    PLATFORM_CHECK(cRamWidthBits);
    return static_cast<uint16_t>((cRamWidthBits + 7) / 8);
}

bool Linker::run(std::string& msg) {
    if (cOutputFile.empty()) cOutputFile = "a.out";

    if (!buildCoffs(msg) || !buildLibs(msg) || !outputsReplaceNoInput(msg) || !importLibraryMembers(msg))
        return false;
    // The heap grows most while the inputs are read, and again with the
    // tables over every symbol and section and with the output: each of
    // those is marked for large pages as it comes.
    objfile::adviseHeap();
    if (!verifyProcessor(msg) || !verifyConfigurationSettings(msg)) return false;
    if (!buildSectionAttribs(msg) || !verifySectionDesc(msg)) return false;
    mergeStringTbls();
    objfile::adviseHeap();
    if (!buildExtSymDef(msg) || !buildExtRefDef(msg)) {
        writeErrorMapFile();
        return false;
    }
    if (actRecScnExists()) {
        buildCallGraph();
        buildInterferenceGraph();
        buildScnActivationRecordMap();
    }
    objfile::adviseHeap();
    if (!mapSections(msg)) {
        writeErrorMapFile();
        return false;
    }
    objfile::adviseHeap();
    for (const std::string& warning : bankBoundaryWarnings()) Error::warnAlways("Linker::run()", warning);
    // From here on a failed step leaves the partial map of the placement;
    // a completed link writes the full map instead, so the partial one is
    // only made when it is the one that stays.
    if (!finishLink(msg)) {
        writeErrorMapFile();
        return false;
    }
    return true;
}

// Every input (command files, objects, libraries) has been read: neither the
// executable nor the map may be one of them, by whatever name.
bool Linker::outputsReplaceNoInput(std::string& msg) {
    for (const std::string* name : {&cOutputFile, &cMapFile}) {
        if (std::string why = platform::sameAsInputRefusal(*name); !why.empty()) {
            msg = "Could not open output file '" + *name + "' for writing: " + why + ".";
            return false;
        }
    }
    return true;
}

bool Linker::finishLink(std::string& msg) {
    if (!loadSections(msg) || !buildInitTable(msg)) return false;
    if (!relocateSymbols(msg) || !relocateLineInfo(msg) || !resolveExternals(msg)) return false;
    objfile::adviseHeap();
    if (!verifyRelocations(msg) || !patchSections(msg)) return false;
    objfile::adviseHeap();

    // Each step of the output grows the heap by a table over every input.
    for (auto step : {&Linker::buildOutputScnNum, &Linker::buildOutputSymbolTbl, &Linker::buildOutputRawData,
                      &Linker::buildOutputLineInfo, &Linker::addInitScnNames, &Linker::buildOutputScnHdrs,
                      &Linker::buildOutputHdrs}) {
        if (!(this->*step)(msg)) return false;
        objfile::adviseHeap();
    }
    buildOutputHoles();
    objfile::adviseHeap();

    cOutput.preWrite();
    objfile::adviseHeap();
    if (!cOutput.verify()) {
        msg = "Internal Coff output file is corrupt.";
        return false;
    }
    // The executable is written whole or not at all: a failed write leaves
    // any earlier file of the name as it was.
    if (!cOutput.write()) return false;
    objfile::adviseHeap();
    if (!cMapFile.empty() && !MapFile::write(cMapFile, cOutput, calcProgMemSize())) return false;
    return true;
}

}  // namespace linker
