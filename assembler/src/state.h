// Process-wide run state of the assembler. One assembly runs per process;
// the values below are set at start-up (resetStartup) and partly reset at the
// start of each pass (ResetPass in driver.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace harlune {

// ---- Run state -------------------------------------------------------------
extern bool FirstPass;
extern bool StopAssembly;
extern bool UserAbort;
extern int32_t ExitStatus;
extern int32_t ErrorCount;
extern int32_t WarningsReported, WarningsSuppressed;
extern int32_t MessagesReported, MessagesSuppressed;
extern int WarningLevel;
extern int CmdWarningLevel;
extern bool WarningLevelFixed;
extern bool QuietMode;
extern bool CommandLineMode;
extern bool EndSeen;
extern bool SourceEnded;
extern bool InMacroDefinition;

struct CmdDefine {
    std::string name;
    std::string value;
};
struct CmdDefinesRecord {
    int32_t count = 0;
    std::string processorName;
    std::array<CmdDefine, 6> defines;  // 1..5 used
};
extern CmdDefinesRecord CmdDefines;

// ---- Options (command line) -----------------------------------------------
extern int HexFormat;
extern bool HexFormatGiven;
extern bool CaseSensitive;
extern bool OptErrorFile, OptListFile, OptMacroExpansion, MacroExpansionFixed;
extern bool ObjectMode, OptXrefFile;
extern std::string ErrorFileName, ListFileName, ObjectFileName, XrefFileName;
extern bool ProcessorGiven;
extern int DefaultRadix;
extern bool RadixGiven;
extern int TabSize;
extern int ExtendedMode;  // 0 not requested, 1 on, 2 off
extern bool ExtendedModeChanged;
extern bool ExtendedRefused, ExtendedOverridden;
extern std::string MainSourceName;
extern std::string SourceExtension;
extern std::string HexBaseName;

// ---- Source files ------------------------------------------------------------
// A line-oriented reader over one open source file.
class SourceReader {
public:
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Why the last open() failed ("it exists and is not a regular file",
    // or the system's reason); "" for a directory, which callers name so.
    const std::string& refusal() const { return refusal_; }
    // The next physical line without its line end; false at the end of file.
    bool readLine(std::string& line);
    SourceReader() = default;
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    ~SourceReader() { close(); }

private:
    std::FILE* file_ = nullptr;
    std::string refusal_;
    char* buffer_ = nullptr;  // the line buffer getline grows
    size_t capacity_ = 0;
};

struct SourceFileEntry {
    uint16_t index = 0;
    std::string name;  // upper-cased, for display and comparison
    std::string path;  // as opened (the file system may be case sensitive)
    SourceReader text;
    uint16_t linesRead = 0;
    uint16_t passOneLines = 0;
    int32_t objectFileSymbol = 0;
};

extern std::vector<std::unique_ptr<SourceFileEntry>> SourceFiles;
extern std::array<SourceFileEntry*, 6> FileStack;
extern int FileDepth;
extern int IncludeCounter;  // INCLUDE directives executed in the pass

SourceFileEntry* AddSourceFile(int slot, uint16_t index, const std::string& path);
std::string SourceFileName(int index);
SourceFileEntry* FindSourceFile(const std::string& name);
void ClearLineCounts();
uint16_t TotalLines();
void FreeSourceFiles();

// ---- Version ---------------------------------------------------------------
const std::string& VersionString();  // " 5.02", leading blank included
std::string VersionText();           // "5.02"

// ---- Location and device-dependent state -------------------------------------
extern int32_t LocationCounter;
extern int AddressUnit;  // 0 data-only, 1 word-addressed, 2 byte-addressed
extern int32_t AccessSplit;
extern int32_t AccessHighStart;
extern int CoreFamily;  // 0 none selected
extern int32_t RomLast, BankLast, BankCount, EepromBase, EepromLast;
extern bool ExtendedAvailable, GenericQ8X, LfsrErrataDevice;
extern int SelectedDevice;  // 1-based device record, 0 none
extern int32_t MaxRam, MaxRom;
extern int32_t OrgSectionCounter;

// ---- Conditionals, line sources ------------------------------------------------
extern bool FixedFormat;
extern int IfDepth;
extern std::array<bool, 17> IfStates;
extern std::array<bool, 17> ElseAllowed;
extern std::vector<uint8_t> SourceKindStack;  // 0 include, 1 macro, 2 WHILE, 3 IF
enum SourceKind : uint8_t { KindInclude = 0, KindMacroExpansion = 1, KindWhile = 2, KindIf = 3 };
extern int Radix;  // 0 decimal, 1 hexadecimal, 2 octal
extern bool OperandRelocatable;

// Sets every value above (and those of the other modules) to its start-up value.
void resetStartup();

}  // namespace harlune
