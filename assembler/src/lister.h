// Numbered diagnostics, the error file and the listing file.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

struct MessageEntry {
    bool enabled = true;
    std::string text;
};

// Description of the line being assembled, shared by the listing and the
// debug file's line records.
struct ListLine {
    uint16_t SourceLine = 0;
    uint16_t LineAddress = 0;
    uint8_t LineFlags = 0;
    uint8_t FileIndex = 0;
    int32_t FileSymbol = 0;
};
extern ListLine CurrentListLine;
// Counts every call to report an error, warning or message, shown or not:
// a step that saw it unchanged reported nothing.
extern uint64_t ReportCalls;

extern bool ErrorFileOn;
extern bool ListToFile;
extern bool ListingOn;
extern int ListWidth;
extern int LinesPerPage;
extern int LinesOnPage;
extern int PageNumber;
extern bool WrapLines;
extern bool MemoryMapOn;
extern bool SymbolTableOn;
extern std::string ListTitle, ListSubtitle;
extern std::string ColumnHeader1, ColumnHeader2;
extern std::string LocText;
extern bool MacroCallLine;  // the line being listed started a macro expansion
extern bool ExitmLine;      // the line being listed ended an expansion (EXITM)

struct RunDateRecord {
    int year = 1970, month = 1, day = 1, hour = 0;
    std::string minute = "00", second = "00";
};
extern RunDateRecord RunDate;

void resetListerStartup();

// k is the number less 100, 200 or 300.
void ReportError(int k, const std::string& argument = "");
// While one lives, an error or warning whose text was already reported is
// not reported again: a directive that places many words (FILL, RES) reports
// each of its faults once for the line, not once per word.
struct OneReportPerText {
    OneReportPerText();
    ~OneReportPerText();
    OneReportPerText(const OneReportPerText&) = delete;
    OneReportPerText& operator=(const OneReportPerText&) = delete;
};
void ReportWarning(int k, const std::string& argument = "");
void ReportMessage(int k, const std::string& argument = "");
// Sees every report that passes the filters: its full number and text.
using ReportObserver = void (*)(int number, const std::string& text);
void SetReportObserver(ReportObserver observer);
// The table text of a full message number ("Illegal opcode" for 122).
std::string MessageText(int number);

void DisableMessage(int number);
void EnableMessage(int number);
void EnableAllMessages();

void OpenErrorFile(const std::string& name);
void CloseErrorFile();
void OpenListFile(const std::string& name);
void CloseListFile();

void SetListHeader(const std::string& line1, const std::string& line2);
void FormatLocation();
bool ListPageHeader(int n);
void ListText(const std::string& text);
void ListBlankLine();
void ListRaw(const std::string& text);
void ListSourceLine(const std::string& sourceText);
void ListSummary();
void ListMemoryMap();

// The page heading's first line, shared with the cross-reference file.
std::string HeadingLine(int pageNumber);

}  // namespace harlune
