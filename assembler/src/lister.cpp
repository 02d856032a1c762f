/*
 * Produces the assembler's listing and its diagnostics: errors, warnings and messages are
 * numbered, filtered, counted, then sent to the error file and the listing. Listing text passes
 * through ListText, which wraps long lines, and WriteListLine, which starts a new page when the
 * current one is full, writes the line and adds a line record. Nothing is written while FirstPass
 * is set. The functions share CurrentListLine, whose flags are changed around some writes, and the
 * paging counters. resetListerStartup must run before the first report, because it fills the
 * message tables.
 */
#include "lister.h"

#include <array>
#include <set>
#include <tuple>
#include <cstdio>
#include <ctime>
#include <vector>

#include "lex.h"
#include "macros.h"
#include "platform/timestamp.h"
#include "seams.h"
#include "state.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

ListLine CurrentListLine;
bool ErrorFileOn = false;
bool ListToFile = true;
bool ListingOn = true;
int ListWidth = 132;
int LinesPerPage = 60;
// Includes the six heading lines, so with 60 lines per page a headed page holds 54 lines of text.
int LinesOnPage = 0;
int PageNumber = 0;
bool WrapLines = true;
bool MemoryMapOn = true;
bool SymbolTableOn = true;
std::string ListTitle, ListSubtitle;
std::string ColumnHeader1, ColumnHeader2;
// May be longer than the 22 columns it has on a source line; ListSourceLine puts the rest on lines
// of its own.
std::string LocText;
// Counts calls to report, including those that end up dropped or suppressed.
uint64_t ReportCalls = 0;
// Together with a MacroDepth of 1, makes ListSourceLine treat the line as the macro call itself:
// numbered, and shown even when expansions are not listed.
bool MacroCallLine = false;
bool ExitmLine = false;
RunDateRecord RunDate;

namespace {

// Entry k - 1 holds the text for number k of its class; the printed number is 100, 200 or 300 plus
// k.
std::vector<MessageEntry> errorTable, warningTable, messageTable;
std::string errorFileName, listFileName;
std::FILE* errorFile = nullptr;
// Borrowed from listOutput, which does the opening and finishing; null means that file output is
// dropped.
std::FILE* listFile = nullptr;
platform::OutputFile errorOutput, listOutput;
// When set, standard output is used and the matching file pointer is ignored.
bool errorToConsole = false, listToConsole = false;

// Position fixes the number: the first entry is 101, and "Symbol not previously defined" in
// thirteenth place is 113. Inserting in the middle renumbers everything after it. The last entry
// is the fallback for numbers out of range, so it must stay last, and the upper limit of 78 in
// EnableMessage has to follow the table's length.
const char* const kErrors[] = {
    "ERROR:", "Out of memory", "Symbol table full", "Temp file creation error", "Cannot open file",
    "String substitution too complex", "Illegal digit", "Illegal character", "Unmatched (",
    "Unmatched )", "Missing symbol", "Missing operator", "Symbol not previously defined",
    "Divide by zero", "Duplicate label", "Address label duplicated or different in second pass",
    "Address wrapped around 0", "Overwriting previous address contents", "Code too fragmented",
    "Call or jump not allowed at this address", "Illegal label", "Illegal opcode",
    "Illegal directive", "Illegal argument", "Illegal condition", "Argument out of range",
    "Too many arguments", "Missing argument(s)", "Expected", "Processor type previously defined",
    "Processor type is undefined", "Unknown processor", "Hex file format INHX32 required",
    "Illegal hex file format", "Macro name missing", "Duplicate macro name",
    "Macros nested too deep", "Include files nested too deep",
    "Maximum of 100 lines inside WHILE-ENDW", "WHILE must terminate within 256 iterations",
    "WHILEs nested too deep", "IFs nested too deep", "Illegal nesting", "Unmatched ENDC",
    "Unmatched ENDM", "Unmatched EXITM",
    "Instruction/operation not allowed when generating an object file",
    "Expanded source line exceeded 200 characters.",
    "Directive only allowed when generating an object file",
    "Labels must be defined in a code or data section when making an object file",
    "Operand contains unresolvable labels or is too complex",
    "Executable code and data must be defined in an appropriate section",
    "Page or Bank bits cannot be evaluated for the operand",
    "Each object file section must be contiguous",
    "All overlayed sections of the same name must have the same starting address",
    "Operand must be an address label", "ORG at odd address",
    "Cannot use RES directive with odd number of bytes",
    "Cannot use FILL directive with odd number of bytes",
    "CODE_PACK directive not available for this part; substituting CODE",
    "Non-negative value required in this context", "Expected a section name",
    "__CONFIG directives must be contiguous", "__IDLOC directives must be contiguous",
    "Extended mode not available for this device", "Left bracket missing from offset operand",
    "Right bracket missing from offset operand", "Square brackets required around offset operand",
    "Access bit cannot be specified with indexed mode", "Expression within brackets must be constant",
    "Address specified is not in access ram range of [0x60, 0xFF]",
    "PCL, TOSL, TOSH, or TOSU cannot be a destination of MOVFF or MOVSF",
    "Source file path exceeds 62 characters", "__CONFIG directives must be listed in ascending order",
    "__IDLOCS directives must be listed in ascending order", "CONFIG Directive Error: ",
    "__CONFIG directives cannot be used with CONFIG directives", "__CONFIG Directive Error: ",
    "UNKNOWN ERROR"};

// Numbers 201 to 230, then the fallback 231. DisableMessage and EnableMessage repeat the limit of
// 30, which leaves the fallback out of reach of both.
const char* const kWarnings[] = {
    "Symbol not previously defined", "Argument out of range.  Least significant bits used.",
    "Found opcode in column 1.", "Found pseudo-op in column 1.", "Found directive in column 1.",
    "Found call to macro in column 1.", "Found label after column 1.",
    "Label truncated at 32 characters.", "Missing quote", "Extra \",\"",
    "Extraneous arguments on the line.", "Expected",
    "The EXTERN directive should only be used when making a .O file.", "Unmatched (",
    "Processor superseded by command line.  Verify processor symbol.",
    "Radix superseded by command line.", "Hex file format specified on command line.",
    "Expected DEC, OCT, HEX.  Will use HEX", "Invalid RAM location specified.",
    "Address exceeds maximum range for this processor.", "Invalid message number",
    "Error messages cannot be disabled.", "Redefining processor.",
    "Use of this instruction is not recommended.", "Invalid label in operand",
    "Destination address must be word aligned", "Substituting RETLW 0 for RETURN pseudo-op",
    "Invalid ROM location specified.", "Extended mode is not in effect -- overriden by command line",
    "__CONFIG has been deprecated for Zelk18 devices.  Use directive CONFIG.", "UNKNOWN WARNING"};

// Numbers 301 to 318, then the fallback 319. The limit of 18 is repeated in DisableMessage and
// EnableMessage, and report singles out entry 8 by its position.
const char* const kMessages[] = {
    "MESSAGE:", "Register in operand not in bank 0.  Ensure that bank bits are correct.",
    "Program word too large.  Truncated to core size.",
    "ID Locations value too large.  Last four hex digits used.",
    "Using default destination of 1 (file).", "Crossing page boundary -- ensure page bits are set.",
    "Setting page bits.", "Warning level superseded by command line value.",
    "Macro expansion superseded by command line.", "Superseding current maximum RAM and RAM map.",
    "Operand of HIGH operator was larger than H'FFFF'.",
    "Page or Bank selection not needed for this device.  No code generated.",
    "CBLOCK constants will start with a value of 0.",
    "LFSR instruction is not supported on some versions of the ZelkQ8X2 devices",
    "Please refer to the ZelkQ8X2 Errata (RN31927) for more details.", "W Register modified. ",
    "W Register not modified. BSF/BCF STATUS instructions used instead.",
    "Superseding current maximum ROM and ROM map.", "UNKNOWN MESSAGE"};

// Takes the array by reference so that its length is deduced. Each entry starts enabled and is cut
// to 75 characters, a length that report relies on when it appends an argument.
template <size_t N>
std::vector<MessageEntry> buildTable(const char* const (&texts)[N]) {
    std::vector<MessageEntry> table;
    for (const char* text : texts) table.push_back({true, std::string(text).substr(0, 75)});
    return table;
}

// Ignores case, so "con" and "Con:" both select standard output.
bool isConsoleName(const std::string& name) {
    std::string upper = UpperCase(name);
    return upper == "CON" || upper == "CON:";
}

void writeErrorFileLine(const std::string& line) {
    std::FILE* out = errorToConsole ? stdout : errorFile;
    if (out == nullptr) return;
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
}

std::FILE* listOut() { return listToConsole ? stdout : listFile; }

// Does no paging, counting or line records; callers that need those go through WriteListLine. The
// unlocked write skips the stdio lock, so listing output has to stay on one thread.
void writeRaw(const std::string& text) {
    std::FILE* out = listOut();
    if (out != nullptr) fputs_unlocked(text.c_str(), out);
}

// The page check comes first, so that a line which no longer fits lands below the new heading. One
// line record is added per line written. A LinesPerPage of 0 turns off automatic page breaks, and
// the count then stands still.
void WriteListLine(const std::string& text) {
    ListPageHeader(1);
    writeRaw(text);
    writeRaw("\n");
    cod::AddLineRecord();
    if (LinesPerPage != 0) ++LinesOnPage;
}

ReportObserver observer = nullptr;

enum class Class { Error, Warning, Message };

// Nesting depth of live OneReportPerText objects; repeats are filtered while it is above zero.
int oncePerTextDepth = 0;
std::set<std::tuple<int, int, std::string>> reportedTexts;

// Common path for the three report classes. The order matters: dropped calls leave first, then
// repeats, then suppressed entries, and what remains is counted, shown to the observer, and
// written to the error file and the listing.
void report(Class cls, int k, std::string argument) {
    ++ReportCalls;
    // Error 42, "IFs nested too deep", gets through even while Assembling() is false; everything
    // else is dropped.
    if (!Assembling() && !(cls == Class::Error && k == 42)) return;
    std::vector<MessageEntry>& table = cls == Class::Error ? errorTable
                                     : cls == Class::Warning ? warningTable : messageTable;
    int size = static_cast<int>(table.size());
    // A number outside the table becomes the last entry: error 500 turns into 79 and prints as
    // 179, "UNKNOWN ERROR". An empty table would give k = 0 and an index before its start, hence
    // the need for resetListerStartup.
    if (k > size || k < 1) k = size;
    // The first pass is left out so that it cannot fill the set and hide the second pass's
    // reports. The key is stored before the suppression tests, so a repeated warning does not
    // raise the suppressed count either.
    if (oncePerTextDepth > 0 && cls != Class::Message && !FirstPass &&
        !reportedTexts.emplace(static_cast<int>(cls), k, argument).second) {
        return;
    }
    if (cls == Class::Warning) {
        if (FirstPass) return;
        // Warnings show at levels 0 and 1, messages at level 0 only. Errors look at neither the
        // level nor their enabled flag.
        if (!table[k - 1].enabled || WarningLevel > 1) {
            ++WarningsSuppressed;
            return;
        }
        ++WarningsReported;
    } else if (cls == Class::Message) {
        if (FirstPass) return;
        // Message 8, "Warning level superseded by command line value.", is shown whatever the
        // level or its flag.
        if (!((table[k - 1].enabled && WarningLevel == 0) || k == 8)) {
            ++MessagesSuppressed;
            return;
        }
        ++MessagesReported;
    } else {
        if (FirstPass) return;
        ++ErrorCount;
    }
    // Messages print a quoted argument without its quotes, provided both ends carry the same quote
    // character.
    if (cls == Class::Message && argument.size() >= 2 && (argument[0] == '"' || argument[0] == '\'') &&
        argument.back() == argument[0]) {
        argument = argument.substr(1, argument.size() - 2);
    }
    std::string text = table[k - 1].text;
    // A table text of at most 75 characters plus " (" makes at most 77, so this cut spares the
    // text and the argument follows whole. The 255 limit below can cut a long argument and its
    // closing bracket.
    if (!argument.empty()) text = (text + " (").substr(0, 77) + argument + ")";
    text = text.substr(0, 255);
    int base = cls == Class::Error ? 100 : cls == Class::Warning ? 200 : 300;
    std::string number = std::to_string(base + k);
    // Called only for reports that passed the filters, with the full number, such as 207, and the
    // finished text.
    if (observer != nullptr) observer(base + k, text);
    if (ErrorFileOn) {
        std::string where = SourceFileName(CurrentListLine.FileIndex) + " " +
                            std::to_string(CurrentListLine.SourceLine) + " : " + text;
        // The padding differs so that the file name starts in the same column for all classes:
        // "Error[113]   " and "Warning[207] " are both 13 characters.
        if (cls == Class::Error) writeErrorFileLine("Error[" + number + "]   " + where);
        else if (cls == Class::Warning) writeErrorFileLine("Warning[" + number + "] " + where);
        else writeErrorFileLine("Message[" + number + "] " + where);
    }
    // The flags are swapped for the records added with this report and then restored, so that the
    // source line being processed keeps its own. ListText may also clear bit 0x80 when it wraps,
    // and the restore undoes that too.
    uint8_t saved = CurrentListLine.LineFlags;
    CurrentListLine.LineFlags = 0x12;
    // ListText does not test ListingOn, so diagnostics reach the listing even while source lines
    // are switched off.
    if (cls == Class::Error) ListText("Error[" + number + "]  : " + text);
    else if (cls == Class::Warning) ListText("Warning[" + number + "]: " + text);
    else ListText("Message[" + number + "]: " + text);
    CurrentListLine.LineFlags = saved;
}

}  // namespace

// Puts tables, options and paging back to their defaults, which also re-enables every message. The
// observer, ReportCalls and the output streams are left as they are.
void resetListerStartup() {
    errorTable = buildTable(kErrors);
    warningTable = buildTable(kWarnings);
    messageTable = buildTable(kMessages);
    CurrentListLine = ListLine{};
    ErrorFileOn = false;
    ListToFile = true;
    ListingOn = true;
    ListWidth = 132;
    LinesPerPage = 60;
    LinesOnPage = 0;
    PageNumber = 0;
    WrapLines = true;
    MemoryMapOn = true;
    SymbolTableOn = true;
    ListTitle.clear();
    ListSubtitle.clear();
    ColumnHeader1 = "LOC  OBJECT CODE     LINE SOURCE TEXT";
    ColumnHeader2 = "  VALUE";
    LocText.clear();
    MacroCallLine = ExitmLine = false;
    errorFileName.clear();
    listFileName.clear();
    errorToConsole = listToConsole = false;
    // Taken once, so that each page heading carries the same time. Minute and second are stored as
    // two-digit text, while the other parts stay numbers and print without padding.
    std::time_t now = platform::fileTimestamp();
    std::tm local{};
    localtime_r(&now, &local);
    char two[4];
    RunDate.year = local.tm_year + 1900;
    RunDate.month = local.tm_mon + 1;
    RunDate.day = local.tm_mday;
    RunDate.hour = local.tm_hour;
    std::snprintf(two, sizeof two, "%02d", local.tm_min);
    RunDate.minute = two;
    std::snprintf(two, sizeof two, "%02d", local.tm_sec);
    RunDate.second = two;
}

// Only the outermost object clears the remembered texts; nested ones share the set, so a report
// already made in the outer scope stays silent in the inner one.
OneReportPerText::OneReportPerText() {
    if (oncePerTextDepth++ == 0) reportedTexts.clear();
}

OneReportPerText::~OneReportPerText() { --oncePerTextDepth; }

void SetReportObserver(ReportObserver o) { observer = o; }

void ReportError(int k, const std::string& argument) { report(Class::Error, k, argument); }
void ReportWarning(int k, const std::string& argument) { report(Class::Warning, k, argument); }
void ReportMessage(int k, const std::string& argument) { report(Class::Message, k, argument); }

// Splits the number into class and position: 113 gives the thirteenth error text. A position
// outside the table gives an empty string. The text comes back even if the entry is disabled.
std::string MessageText(int number) {
    int cls = number / 100, k = number % 100;
    const std::vector<MessageEntry>& table = cls == 1 ? errorTable : cls == 2 ? warningTable : messageTable;
    if (k < 1 || k > static_cast<int>(table.size())) return "";
    return table[k - 1].text;
}

// Errors cannot be disabled: 150 produces warning 22 instead. Numbers that name no entry, such as
// 50 or 231, produce warning 21 with the number as its argument.
void DisableMessage(int number) {
    int cls = number / 100, index = number % 100;
    if (number >= 100 && cls == 1) {
        ReportWarning(22);
    } else if (cls == 2 && index >= 1 && index <= 30) {
        warningTable[index - 1].enabled = false;
    } else if (cls == 3 && index >= 1 && index <= 18) {
        messageTable[index - 1].enabled = false;
    } else {
        ReportWarning(21, DecimalText(number));
    }
}

// Unlike DisableMessage it accepts error numbers, 101 to 178, without a warning.
void EnableMessage(int number) {
    int cls = number / 100, index = number % 100;
    if (cls == 1 && index >= 1 && index <= 78) errorTable[index - 1].enabled = true;
    else if (cls == 2 && index >= 1 && index <= 30) warningTable[index - 1].enabled = true;
    else if (cls == 3 && index >= 1 && index <= 18) messageTable[index - 1].enabled = true;
    else ReportWarning(21, DecimalText(number));
}

void EnableAllMessages() {
    for (auto* table : {&errorTable, &warningTable, &messageTable}) {
        for (MessageEntry& entry : *table) entry.enabled = true;
    }
}

// An empty name turns error output off. If the file cannot be started, ErrorFileOn goes back to
// false and report skips the file part, while the listing still receives the errors.
void OpenErrorFile(const std::string& name) {
    errorFileName = name;
    ErrorFileOn = !name.empty();
    // The console names write the error lines to standard output.
    errorToConsole = ErrorFileOn && isConsoleName(name);
    if (ErrorFileOn && !errorToConsole) {
        if (StartOutput(errorOutput, name, "error file")) {
            errorFile = errorOutput.stream();
        } else {
            ErrorFileOn = false;
        }
    }
}

void CloseErrorFile() {
    // Cleared before the output is finished, so that a report made from here on finds no stream
    // and its file line is dropped instead of reaching a closed file.
    errorFile = nullptr;
    FinishOutput(errorOutput, "error file");
    if (errorToConsole) std::fflush(stdout);
}

// A console name sends the listing to standard output and no file is started.
void OpenListFile(const std::string& name) {
    listFileName = name;
    ListToFile = !isConsoleName(name);
    listToConsole = !ListToFile;
    if (ListToFile) {
        if (StartOutput(listOutput, name, "list file")) listFile = listOutput.stream();
    }
}

void CloseListFile() {
    // As in CloseErrorFile, the pointer goes first, so later file writes are ignored.
    listFile = nullptr;
    FinishOutput(listOutput, "list file");
    if (listToConsole) std::fflush(stdout);
}

void SetListHeader(const std::string& line1, const std::string& line2) {
    ColumnHeader1 = line1;
    ColumnHeader2 = line2;
}

// Starts LocText afresh with the location counter. Unit 0 prints four hex digits, unit 2 six, and
// otherwise the counter is halved into a word address: 0x20 becomes "0010" and three blanks. The
// last two forms are 7 columns wide, the indent ListSourceLine uses for overflow lines.
void FormatLocation() {
    uint32_t lc = static_cast<uint32_t>(LocationCounter);
    LocText.clear();
    // Only the listing shows the location text, and the first pass lists nothing.
    if (FirstPass) return;
    if (AddressUnit == 0) {
        AppendHex(LocText, lc & 0xFFFF, 4);
        LocText += ' ';
    } else if (AddressUnit == 2) {
        AppendHex(LocText, (lc >> 16) & 0xFF, 2);
        AppendHex(LocText, lc & 0xFFFF, 4);
        LocText += ' ';
    } else {
        AppendHex(LocText, (lc / 2) & 0xFFFF, 4);
        LocText += "   ";
    }
}

// Uses the file name without its directories, cut to 32 characters so that the columns after it
// keep their place.
std::string HeadingLine(int pageNumber) {
    std::string name = MainSourceName;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = name.substr(0, 32);
    char page[8];
    std::snprintf(page, sizeof page, "%2d", pageNumber);
    return "Harlune " + VersionString() + "  " + PadLeft(name, 32) + "   " + std::to_string(RunDate.month) +
           "-" + std::to_string(RunDate.day) + "-" + std::to_string(RunDate.year) + "  " +
           std::to_string(RunDate.hour) + ":" + RunDate.minute + ":" + RunDate.second +
           std::string(9, ' ') + "PAGE " + page;
}

// Starts a new page if fewer than n lines are left, and returns whether it did. Callers pass the
// size of a block that must stay together. An n of 0 or less forces a page, even when LinesPerPage
// is 0. With 60 lines per page and 57 used, n = 3 still fits and n = 4 breaks.
bool ListPageHeader(int n) {
    if (FirstPass || !ListingOn) return false;
    if (n > 0 && (LinesPerPage == 0 || n <= LinesPerPage - LinesOnPage)) return false;
    ++PageNumber;
    if (PageNumber >= 2) writeRaw("\f");
    // Written with writeRaw because WriteListLine would call back into this function while the
    // page still counts as full, and never return. An empty title still takes its line, which
    // keeps the heading at six.
    for (const std::string& line : {HeadingLine(PageNumber), ListTitle, ListSubtitle, ColumnHeader1,
                                    ColumnHeader2, std::string()}) {
        writeRaw(line);
        writeRaw("\n");
    }
    LinesOnPage = 6;
    uint8_t saved = CurrentListLine.LineFlags;
    uint16_t savedAddress = CurrentListLine.LineAddress;
    // The first page adds a single record with flags 0xFF and address 6; later pages add one
    // record for each of the six heading lines. Address and flags are restored afterwards for the
    // line that caused the break.
    if (PageNumber == 1) {
        CurrentListLine.LineFlags = 0xFF;
        CurrentListLine.LineAddress = 6;
        cod::AddLineRecord();
        CurrentListLine.LineAddress = savedAddress;
    } else {
        CurrentListLine.LineFlags = 0x02;
        for (int i = 0; i < 6; ++i) cod::AddLineRecord();
    }
    CurrentListLine.LineFlags = saved;
    return true;
}

// Wraps at ListWidth, where 0 or less means no limit. At 132 columns, continuation lines carry a
// 28-column indent and 104 characters, so 300 characters become 132, 104 and 64. With WrapLines
// off, the rest is dropped.
void ListText(const std::string& text) {
    if (FirstPass || !OptListFile) return;
    if (ListWidth > 0 && static_cast<int>(text.size()) > ListWidth) {
        WriteListLine(text.substr(0, ListWidth));
        if (!WrapLines) return;
        // Continuation lines are recorded without bit 0x80. It stays cleared on return, so a
        // caller that needs it must save the flags.
        CurrentListLine.LineFlags &= static_cast<uint8_t>(~0x80);
        // The minimum of 1 keeps the loop moving when ListWidth is 28 or less.
        size_t piece = static_cast<size_t>(std::max(1, ListWidth - 28));
        for (size_t p = static_cast<size_t>(ListWidth); p < text.size(); p += piece) {
            WriteListLine(std::string(28, ' ') + text.substr(p, piece));
        }
        return;
    }
    WriteListLine(text);
}

void ListBlankLine() { ListText(""); }

// Adds no line break, page count or line record, and flushes at once.
void ListRaw(const std::string& text) {
    if (FirstPass || !OptListFile) return;
    writeRaw(text);
    if (std::FILE* out = listOut()) std::fflush(out);
}

void ListSourceLine(const std::string& sourceText) {
    if (FirstPass || !ListingOn) return;
    bool callLine = MacroDepth == 1 && MacroCallLine;
    bool shown = MacroDepth == 0 || OptMacroExpansion || callLine;
    // At depth 0 a line is numbered unless ExitmLine is set, which marks it "M" as well.
    bool expansionLine = (MacroDepth > 0 && !callLine) || ExitmLine;
    if (shown) {
        // Location text in 22 columns, the line number in five (or "M"),
        // the source: built in one buffer, since every line is listed.
        static std::string text;
        text.assign(LocText, 0, 22);
        text.resize(22, ' ');
        if (expansionLine) {
            text += "    M ";
        } else {
            char digits[8];
            int n = 0;
            // Collects the digits from the last to the first, and the loop below writes them in
            // reverse. The n == 0 test makes a line number of 0 print one digit. Number and blank
            // take 6 columns, so the source starts after column 28, in line with ListText's
            // continuation indent.
            for (unsigned v = CurrentListLine.SourceLine; n == 0 || v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
            if (n < 5) text.append(static_cast<size_t>(5 - n), ' ');
            while (n > 0) text += digits[--n];
            text += ' ';
        }
        text += sourceText;
        ListText(text);
    }
    CurrentListLine.LineFlags &= static_cast<uint8_t>(~0x80);
    // Location text beyond column 22 continues in pieces of 15 behind 7 blanks, which again ends
    // at column 22: 40 characters give 22, 15 and 3. The flag is cleared even when the lines are
    // not shown.
    for (size_t p = 22; p < LocText.size(); p += 15) {
        if (shown) ListText(std::string(7, ' ') + LocText.substr(p, 15));
        CurrentListLine.LineFlags &= static_cast<uint8_t>(~0x80);
    }
}

void ListSummary() {
    SetListHeader("", "");
    ListBlankLine();
    // Keeps the three totals and the blank line after them on one page.
    ListPageHeader(4);
    char line[96];
    std::snprintf(line, sizeof line, "Errors   : %5d", ErrorCount);
    ListText(line);
    std::snprintf(line, sizeof line, "Warnings : %5d reported, %5d suppressed", WarningsReported,
                  WarningsSuppressed);
    ListText(line);
    std::snprintf(line, sizeof line, "Messages : %5d reported, %5d suppressed", MessagesReported,
                  MessagesSuppressed);
    ListText(line);
    ListBlankLine();
    ListRaw("\f");
}

// Draws one character per address, 64 to a row, and skips rows with nothing used. Leaves the flags
// at 0x02 and the map title as column heading.
void ListMemoryMap() {
    if (!MemoryMapOn) return;
    int32_t used = 0;
    CurrentListLine.LineFlags = 0x02;
    uint32_t rowSize = AddressUnit == 1 ? 128 : 64;
    SetListHeader("MEMORY USAGE MAP ('X' = Used,  '-' = Unused)", "");
    // A new page already shows the map title as its column heading; without one, the title is
    // listed here as ordinary text.
    if (!ListPageHeader(13)) {
        ListBlankLine();
        ListBlankLine();
        ListText(ColumnHeader1);
        ListBlankLine();
    }
    // In word units the last address becomes a byte offset: 2047 gives 2048 * 2 - 1 = 4095. The
    // 64-bit sum avoids overflow, and the loop below then walks 64K-byte pages.
    int64_t lastByte = AddressUnit == 1 ? (static_cast<int64_t>(RomLast) + 1) * 2 - 1 : RomLast;
    if (lastByte < 0) lastByte = 0;
    uint32_t step = AddressUnit == 1 ? 2 : 1;
    for (uint32_t page = 0; static_cast<int64_t>(page) * 65536 <= lastByte; ++page) {
        for (uint32_t row = 0; row < 65536 / rowSize; ++row) {
            uint32_t start = page * 65536 + row * rowSize;
            if (!cod::AnyUsed(start, rowSize)) continue;
            // Rows are found by byte offset but labelled by address: in word units row 3 starts at
            // byte 384 and is labelled 00C0, which is 192.
            uint32_t label = AddressUnit == 1 ? page * 32768 + (row * rowSize) / 2 : start;
            std::string line = Hex4(label) + " :";
            for (int group = 0; group < 4; ++group) {
                line += ' ';
                for (int cell = 0; cell < 16; ++cell) {
                    uint32_t a = start + (group * 16 + cell) * step;
                    // A word counts as used if either of its two bytes is.
                    bool isUsed = cod::IsUsed(a) || (step == 2 && cod::IsUsed(a + 1));
                    line += isUsed ? 'X' : '-';
                    uint32_t address = AddressUnit == 1 ? a / 2 : a;
                    // Cells past RomLast are still drawn but not counted, so they cannot lower the
                    // free total below.
                    if (isUsed && static_cast<int64_t>(address) <= RomLast) ++used;
                }
            }
            // Asks for 8 lines, enough for this row and the six closing lines, so the totals never
            // stand apart from the last row.
            ListPageHeader(8);
            ListText(line);
        }
    }
    ListBlankLine();
    ListText("All other memory blocks unused.");
    ListBlankLine();
    char count[16];
    std::snprintf(count, sizeof count, "%5d", used);
    const char* usedLabel = AddressUnit == 0 ? "Memory Bytes Used: "
                          : AddressUnit == 2 ? "Program Memory Bytes Used: " : "Program Memory Words Used: ";
    ListText(std::string(usedLabel) + count);
    if (CoreFamily != 3 && CoreFamily != 4) {
        std::snprintf(count, sizeof count, "%5d", RomLast + 1 - used);
        const char* freeLabel = AddressUnit == 0 ? "Memory Bytes Free: "
                              : AddressUnit == 2 ? "Program Memory Bytes Free: " : "Program Memory Words Free: ";
        ListText(std::string(freeLabel) + count);
    }
    ListBlankLine();
    // Counts two lines that are not written, so the next page break comes two lines sooner.
    LinesOnPage += 2;
}

}  // namespace harlune
