/*
 * Holds the assembler's run state as plain globals shared by the other modules, together with the
 * line reader and the registry of source files. SourceFiles owns the entries, while FileStack only
 * points at them by slot, so the two are emptied together. A SourceReader yields lines after a
 * successful open() and keeps one growing buffer until close(). resetStartup() puts the state back
 * to its start-up values and has the listing, macro and symbol modules drop theirs.
 */
#include "state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/infile.h"
#include "platform/path.h"

#include "seams.h"

#include "defines.h"
#include "lister.h"
#include "macros.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

bool FirstPass = true;
bool StopAssembly = false;
bool UserAbort = false;
int32_t ExitStatus = 0;
int32_t ErrorCount = 0;
int32_t WarningsReported = 0, WarningsSuppressed = 0;
int32_t MessagesReported = 0, MessagesSuppressed = 0;
int WarningLevel = 0;
int CmdWarningLevel = 0;
bool WarningLevelFixed = false;
bool QuietMode = false;
bool CommandLineMode = false;
bool EndSeen = false;
bool SourceEnded = false;
bool InMacroDefinition = false;
CmdDefinesRecord CmdDefines;

int HexFormat = 1;
bool HexFormatGiven = false;
bool CaseSensitive = true;
bool OptErrorFile = true, OptListFile = true, OptMacroExpansion = true, MacroExpansionFixed = false;
bool ObjectMode = false, OptXrefFile = false;
std::string ErrorFileName, ListFileName, ObjectFileName, XrefFileName;
bool ProcessorGiven = false;
int DefaultRadix = 1;
bool RadixGiven = false;
int TabSize = 8;
int ExtendedMode = 0;
bool ExtendedModeChanged = false;
bool ExtendedRefused = false, ExtendedOverridden = false;
std::string MainSourceName;
std::string SourceExtension = ".ASM";
std::string HexBaseName;

std::vector<std::unique_ptr<SourceFileEntry>> SourceFiles;
std::array<SourceFileEntry*, 6> FileStack{};
int FileDepth = 0;
int IncludeCounter = 0;

int32_t LocationCounter = 0;
int AddressUnit = 1;
int32_t AccessSplit = 127;
int32_t AccessHighStart = 0xF80;
int CoreFamily = 0;
int32_t RomLast = 0, BankLast = 0, BankCount = 0, EepromBase = 0, EepromLast = 0;
bool ExtendedAvailable = false, GenericQ8X = false, LfsrErrataDevice = false;
int SelectedDevice = 0;
int32_t MaxRam = -1, MaxRom = -1;
int32_t OrgSectionCounter = 0;

bool FixedFormat = true;
int IfDepth = 0;
std::array<bool, 17> IfStates{};
std::array<bool, 17> ElseAllowed{};
std::vector<uint8_t> SourceKindStack;
int Radix = 1;
bool OperandRelocatable = false;

bool SourceReader::open(const std::string& path) {
    // Closing first lets a reader be reused without leaking its old file. Clearing the refusal is
    // what leaves it empty for a directory, even after an earlier failure.
    close();
    refusal_.clear();
    // A directory opens for reading on Linux but yields no lines.
    if (platform::directoryExists(path)) return false;
    // Nor is anything else that is no regular file: a device never ends,
    // and a FIFO would hold the open until a writer comes.
    refusal_ = platform::inputRefusal(path);
    if (!refusal_.empty()) return false;
    file_ = std::fopen(path.c_str(), "r");
    if (file_ == nullptr) {
        // errno is read straight after the failed open, before another library call can change it.
        refusal_ = std::strerror(errno);
        return false;
    }
    // The buffer size has to be set before the first read from the stream.
    std::setvbuf(file_, nullptr, _IOFBF, 2048);
    platform::noteInput(path);
    return true;
}

// Safe to repeat, and the destructor relies on that. Pointer and capacity are reset together
// because getline takes a null buffer with size 0 as a request to allocate. The refusal text
// survives.
void SourceReader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
}

bool SourceReader::readLine(std::string& line) {
    line.clear();
    if (file_ == nullptr) return false;
    // A whole line at a time (NUL bytes included) into the reader's buffer.
    ssize_t n = getline(&buffer_, &capacity_, file_);
    // getline gives -1 at end of file and on a read error, so both end the source alike.
    if (n <= 0) return false;
    size_t size = static_cast<size_t>(n);
    // The last line may lack a newline and is still returned whole. "NOP\r\n" has n = 5, drops to
    // 4 here and loses its '\r' below, leaving "NOP"; a bare "\n" gives an empty line and true.
    if (buffer_[size - 1] == '\n') --size;
    line.assign(buffer_, size);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Registers the file without opening it. The slot is not checked and must be 0 to 5. Each entry
// has its own heap allocation, so the returned pointer stays valid while SourceFiles grows, until
// FreeSourceFiles().
SourceFileEntry* AddSourceFile(int slot, uint16_t index, const std::string& path) {
    auto entry = std::make_unique<SourceFileEntry>();
    entry->index = index;
    entry->name = UpperCase(path);
    entry->path = path;
    SourceFileEntry* raw = entry.get();
    FileStack[slot] = raw;
    SourceFiles.push_back(std::move(entry));
    return raw;
}

std::string SourceFileName(int index) {
    for (const auto& entry : SourceFiles) {
        if (entry->index == index) return entry->name;
    }
    return "";
}

// Both sides are upper-cased, so "inc/Regs.inc" finds "INC/REGS.INC". Of paths that differ only in
// case, the first one added is found.
SourceFileEntry* FindSourceFile(const std::string& name) {
    std::string upper = UpperCase(name);
    for (const auto& entry : SourceFiles) {
        if (entry->name == upper) return entry.get();
    }
    return nullptr;
}

// passOneLines is left alone, so TotalLines() is unaffected.
void ClearLineCounts() {
    for (auto& entry : SourceFiles) entry->linesRead = 0;
}

// The sum wraps at 16 bits: 40000 + 30000 lines give 4464.
uint16_t TotalLines() {
    uint16_t total = 0;
    for (const auto& entry : SourceFiles) total = static_cast<uint16_t>(total + entry->passOneLines);
    return total;
}

// Destroying the entries also closes their readers. The stack is cleared because its pointers
// would otherwise dangle; FileDepth is left to the caller.
void FreeSourceFiles() {
    SourceFiles.clear();
    FileStack.fill(nullptr);
}

const std::string& VersionString() {
    static const std::string version = " 5.02";
    return version;
}

std::string VersionText() {
    std::string text = Trim(VersionString());
    // With no blank left after trimming, find gives npos and substr keeps the whole text, "5.02".
    return text.substr(0, text.find(' '));
}

void resetStartup() {
    FirstPass = true;
    StopAssembly = false;
    UserAbort = false;
    ExitStatus = 0;
    ErrorCount = WarningsReported = WarningsSuppressed = MessagesReported = MessagesSuppressed = 0;
    WarningLevel = CmdWarningLevel = 0;
    WarningLevelFixed = QuietMode = false;
    EndSeen = SourceEnded = InMacroDefinition = false;
    CmdDefines = CmdDefinesRecord{};
    HexFormat = 1;
    HexFormatGiven = false;
    CaseSensitive = true;
    OptErrorFile = OptListFile = OptMacroExpansion = true;
    MacroExpansionFixed = ObjectMode = OptXrefFile = false;
    ErrorFileName.clear();
    ListFileName.clear();
    ObjectFileName.clear();
    XrefFileName.clear();
    ProcessorGiven = false;
    DefaultRadix = Radix = 1;
    RadixGiven = false;
    TabSize = 8;
    ExtendedMode = 0;
    ExtendedModeChanged = ExtendedRefused = ExtendedOverridden = false;
    MainSourceName.clear();
    SourceExtension = ".ASM";
    HexBaseName.clear();
    FreeSourceFiles();
    FileDepth = IncludeCounter = 0;
    LocationCounter = 0;
    AddressUnit = 1;
    AccessSplit = 127;
    AccessHighStart = 0xF80;
    CoreFamily = 0;
    RomLast = BankLast = BankCount = EepromBase = EepromLast = 0;
    ExtendedAvailable = GenericQ8X = LfsrErrataDevice = false;
    SelectedDevice = 0;
    SelectInstructionTables(FamilyNone);
    MaxRam = MaxRom = -1;
    FixedFormat = true;
    IfDepth = 0;
    SourceKindStack.clear();
    OperandRelocatable = false;
    resetListerStartup();
    ClearDefinesAndMacros();
    ResetMacroPassState();
    FreeSymbols();
    // An empty name turns cross-referencing off: RecordReference() then returns at once.
    SetXrefFileName("");
    ResetPlacingParts();
}

}  // namespace harlune
