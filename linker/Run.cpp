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

    // What a failed step leaves beside its message. From the symbol tables
    // on, the partial map of the placement so far; the full map, written
    // last, replaces it, so a failed write of the full map is reported once
    // and leaves no partial one.
    enum Leaves : bool { nothing, partialMap };
    struct Step {
        bool (Linker::*run)(std::string&);
        Leaves failure;
    };
    static constexpr Step steps[] = {
        {&Linker::buildCoffs, nothing},
        {&Linker::buildLibs, nothing},
        {&Linker::outputsReplaceNoInput, nothing},
        {&Linker::importLibraryMembers, nothing},
        {&Linker::verifyProcessor, nothing},
        {&Linker::verifyConfigurationSettings, nothing},
        {&Linker::buildSectionAttribs, nothing},
        {&Linker::verifySectionDesc, nothing},
        {&Linker::mergeNames, nothing},
        {&Linker::buildExtSymDef, partialMap},
        {&Linker::buildExtRefDef, partialMap},
        {&Linker::overlayActivationRecords, partialMap},
        {&Linker::mapSections, partialMap},
        {&Linker::warnOfBankBoundaries, partialMap},
        {&Linker::loadSections, partialMap},
        {&Linker::buildInitTable, partialMap},
        {&Linker::relocateSymbols, partialMap},
        {&Linker::relocateLineInfo, partialMap},
        {&Linker::resolveExternals, partialMap},
        {&Linker::verifyRelocations, partialMap},
        {&Linker::patchSections, partialMap},
        {&Linker::buildOutputScnNum, partialMap},
        {&Linker::buildOutputSymbolTbl, partialMap},
        {&Linker::buildOutputRawData, partialMap},
        {&Linker::buildOutputLineInfo, partialMap},
        {&Linker::addInitScnNames, partialMap},
        {&Linker::buildOutputScnHdrs, partialMap},
        {&Linker::buildOutputHdrs, partialMap},
        {&Linker::fillOutputHoles, partialMap},
        {&Linker::layOutOutput, partialMap},
        {&Linker::writeExecutable, partialMap},
        {&Linker::writeMapFile, nothing},
    };
    for (const Step& step : steps) {
        if (!(this->*step.run)(msg)) {
            if (step.failure == partialMap) writeErrorMapFile();
            return false;
        }
        // The heap grows most while the inputs are read, with the tables
        // over every symbol and section, and with the output: what each
        // step has added is marked for large pages as it comes.
        objfile::adviseHeap();
    }
    return true;
}

bool Linker::mergeNames(std::string&) {
    mergeStringTbls();
    return true;
}

bool Linker::overlayActivationRecords(std::string&) {
    if (actRecScnExists()) {
        buildCallGraph();
        buildInterferenceGraph();
        buildScnActivationRecordMap();
    }
    return true;
}

bool Linker::warnOfBankBoundaries(std::string&) {
    for (const std::string& warning : bankBoundaryWarnings()) Error::warnAlways("Linker::run()", warning);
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

bool Linker::fillOutputHoles(std::string&) {
    buildOutputHoles();
    return true;
}

bool Linker::layOutOutput(std::string& msg) {
    cOutput.preWrite();
    if (!cOutput.verify()) {
        msg = "Internal Coff output file is corrupt.";
        return false;
    }
    return true;
}

// The executable is written whole or not at all: a failed write leaves any
// earlier file of the name as it was.
bool Linker::writeExecutable(std::string&) { return cOutput.write(); }

bool Linker::writeMapFile(std::string&) {
    return cMapFile.empty() || MapFile::write(cMapFile, cOutput, calcProgMemSize());
}

}  // namespace linker
