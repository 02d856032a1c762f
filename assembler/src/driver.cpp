/*
 * Runs one assembly from command line to result text. The source is read twice: the first pass
 * builds the symbol table, the second assembles, and BuildFiles then writes or discards the
 * output. ResetPass stands before each pass and relies on FirstPass being set already. The stages
 * pass nothing to each other directly but share global state, and each tests StopAssembly, so a
 * stopped run falls through to the cleanup in BuildFiles.
 */
#include "driver.h"

#include "codfile.h"
#include "data.h"
#include "hexdump.h"
#include "objwriter.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "cmdline.h"
#include "defines.h"
#include "directives.h"
#include "expr.h"
#include "lex.h"
#include "lister.h"
#include "macros.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"
#include "ui.h"

namespace harlune {

namespace {

void deselectProcessor() {
    CoreFamily = 0;
    SelectedDevice = 0;
    SelectInstructionTables(FamilyNone);
}

}  // namespace

// Gives both passes the same starting point, because directives in the source change most of these
// settings as they are met. FirstPass must be set before the call, since it decides what happens
// to defines, symbols and processor.
void ResetPass() {
    LocationCounter = 0;
    obj::ResetSection();
    ResetMacroPassState();
    ResetLinePassState();
    SourceEnded = EndSeen = false;
    ErrorCount = 0;
    CblockOpen = false;
    FixedFormat = true;
    IfDepth = 0;
    IncludeCounter = 0;
    FileDepth = 0;
    // Slot 0 holds the main source and is kept; its entry is reopened below. The higher slots
    // belong to includes and may still be open if the last pass ended inside one.
    for (size_t i = 1; i < FileStack.size(); ++i) {
        if (FileStack[i] != nullptr) FileStack[i]->text.close();
        FileStack[i] = nullptr;
    }

    CurrentListLine.SourceLine = 0;
    CurrentListLine.LineAddress = 0;
    WrapLines = true;
    ListingOn = OptListFile;
    MacroCallLine = false;

    ResetDataPass();
    MessagesReported = MessagesSuppressed = 0;
    LinesPerPage = 59;
    ListWidth = 132;
    Radix = DefaultRadix;
    SourceKindStack.clear();
    ListTitle.clear();
    ListSubtitle.clear();
    WarningsReported = WarningsSuppressed = 0;
    WarningLevel = CmdWarningLevel;

    SourceFileEntry* main = FileStack[0];
    if (main == nullptr || !main->text.open(main->path)) {
        CannotOpenBox(MainSourceName, "source file");
        return;
    }

    if (FirstPass) {
        // A processor fixed by the command line survives into the first pass; otherwise the source
        // has to select one.
        if (!ProcessorGiven) deselectProcessor();
    } else {
        ClearLineCounts();
        // Defines made by the source during the first pass must go, or the second would see them
        // from its first line, ahead of their #DEFINE. The command line's processor and defines
        // are lost with them and are put back below; its define list is counted from 1.
        ClearDefinesAndMacros();
        DropPassSymbols();
        deselectProcessor();
        if (!CmdDefines.processorName.empty()) {
            std::string name = CmdDefines.processorName;
            SelectProcessor(name);
        }
        for (int i = 1; i <= CmdDefines.count; ++i) {
            AddDefine(CmdDefines.defines[i].name, "", CmdDefines.defines[i].value, true, false);
        }
        cod::OpenLineStore();
    }
    // Undoes EXPAND and NOEXPAND from the previous pass unless the setting is fixed.
    if (!MacroExpansionFixed) OptMacroExpansion = true;
    if (!StopAssembly) EnableAllMessages();
}

// Works one line ahead: a line is prepared, the end conditions are tested, and only then is it
// processed. The line prepared after END is therefore dropped, and an empty source processes
// nothing.
void AssembleLines() {
    std::string line, code;
    PrepareLine(line, code);
    while (!StopAssembly && !SourceEnded && !EndSeen) {
        ProcessLine(line, code);
        ui().pumpMessages();
        PrepareLine(line, code);
    }
}

void BuildSymbolTable() {
    if (StopAssembly) return;
    ui().setOperation("Building symbol table...");
    FirstPass = true;
    ResetPass();
    if (StopAssembly) return;
    AssembleLines();
    // Records the main file's line count while linesRead still belongs to the first pass.
    if (FileStack[0] != nullptr) FileStack[0]->passOneLines = FileStack[0]->linesRead;
}

void AssemblePass() {
    if (StopAssembly) return;
    ui().setOperation("Assembling...");
    FirstPass = false;
    ResetPass();
    if (StopAssembly) return;
    // Comes after ResetPass, which sets the page length, width and titles.
    ListPageHeader(0);
    AssembleLines();
    // The kept preparations served the passes; the files are written without them.
    DropPreparedLines();
    // Checked after the second pass only, so a missing END or ENDM is reported once.
    if (!EndSeen) {
        if (InMacroDefinition) ReportError(29, "ENDM");
        ReportError(29, "END");
    }
}

// Finishes the output, or removes it if the run was stopped. The order matters: the cross
// reference is written before the local symbols are dropped, lines are counted before the source
// entries are freed, and errors found here still count because ErrorCount is tested afterwards.
void BuildFiles() {
    if (StopAssembly) {
        ExitStatus = 1;
        cod::CloseAndDelete();
        if (ObjectMode) objw::Delete();
        CloseErrorFile();
        CloseListFile();
    } else {
        if (CoreFamily == 0) ReportError(31);
        if (ObjectMode && objw::RefuseOverfullObject()) ExitStatus = 1;
        ui().setOperation("Building files...");
        cod::FinishImage();
        WriteCrossReference();
        DropLocalSymbols();
        uint16_t lines = TotalLines();
        if (OptListFile) {
            // NOLIST or a C= option may still be in force from the source, so the closing tables
            // set their own listing state and width.
            ListingOn = true;
            ListWidth = 132;
            ListSymbolTable();
            if (!ObjectMode) ListMemoryMap();
            ListSummary();
        }
        cod::WriteTables();
        CloseErrorFile();
        if (OptListFile) CloseListFile();
        cod::Close();
        ClearDefinesAndMacros();
        FreeSymbols();
        for (auto& file : SourceFiles) file->text.close();
        FreeSourceFiles();
        if (ErrorCount == 0) {
            FirstPass = true;
        } else {
            ExitStatus = 1;
        }
        // Hex files need absolute mode, no errors and a chosen format. A failed write changes the
        // exit status but not ErrorCount.
        if (!ObjectMode && ErrorCount == 0 && HexFormat != 0 && !WriteHexFiles()) ExitStatus = 1;
        if (ObjectMode) {
            // The object of a failed run is never written under its name,
            // not even for the moment before it would be removed again.
            if (ExitStatus == 0) objw::Finish();
            // Tested again instead of using an else, so that a status that turned non-zero during
            // Finish also deletes the object.
            if (ExitStatus != 0) objw::Delete();
            cod::CloseAndDelete();
        }
        ui().showCounts(ErrorCount, WarningsReported, WarningsSuppressed, MessagesReported,
                        MessagesSuppressed, lines);
    }
}

int32_t AssembleFile(const std::string& commandLine, const std::string& sourceName) {
    ParseParameters(commandLine, sourceName);
    BuildSymbolTable();
    AssemblePass();
    BuildFiles();
    // The complement keeps a stopped run negative: 0 errors give -1 and 3 give -4. Plain negation
    // would turn 0 into 0, which ResultText reads as success.
    return StopAssembly ? ~ErrorCount : ErrorCount;
}

// UserAbort is tested first and so wins over any count. After that, zero is success, a positive
// result means errors in the source, and a negative one a stopped or failed run.
std::string ResultText(int32_t result, bool& success) {
    success = false;
    if (UserAbort) return "User Abort.";
    if (result == 0) {
        success = true;
        return "Assembly Successful.";
    }
    return result > 0 ? "Errors Found." : "Assembler Error.";
}

void RunAssembly(const std::string& commandLine, const std::string& sourceName) {
    UserAbort = false;
    ui().clearFields();
    progressModel().reset();
    // Stays -1 if an exception skips the assignment, which leads to "Assembler Error." below.
    int32_t result = -1;
    try {
        result = AssembleFile(commandLine, sourceName);
    } catch (const std::bad_alloc&) {
        ShowError("Out of memory assembling \"" + MainSourceName + "\".");
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unknown Error");
    }
    // A run that ended in an exception is a failure, never a success.
    if (result < 0 && ExitStatus == 0) ExitStatus = 1;
    ui().setProgress(100);
    bool success = false;
    std::string text = ResultText(result, success);
    ui().showResult(text, success);
}

std::string RunErrorText(int code) {
    static const char* const dos[] = {
        "DOS Error: Invalid function number.", "DOS Error: File not found.", "DOS Error: Path not found.",
        "DOS Error: No handle available: all in use.", "DOS Error: Access denied.",
        "DOS Error: Invalid handle.", "DOS Error: Memory control blocks are invalid.",
        "DOS Error: Not enough memory.", "DOS Error: Invalid memory block address.",
        "DOS Error: Invalid SET command strings (environment).", "DOS Error: Invalid format.",
        "DOS Error: Invalid file access code.", "DOS Error: Invalid data.",
        "DOS Error: Reserved (no error?).", "DOS Error: Invalid drive name.",
        "DOS Error: Requested removing current directory.", "DOS Error: Files must be on same device.",
        "DOS Error: No more files."};
    static const char* const io[] = {
        "I/O Error: Disk read error.", "I/O Error: Disk write error.", "I/O Error: File not assigned.",
        "I/O Error: File not open.", "I/O Error: File not open for input.",
        "I/O Error: File not open for output.", "I/O Error: Invalid numeric format."};
    static const char* const critical[] = {
        "Critical Error: Disk is write-protected.", "Critical Error: Unknown unit.",
        "Critical Error: Drive not ready.", "Critical Error: Unknown command.",
        "Critical Error: CRC error in data.", "Critical Error: Bad drive request structure length.",
        "Critical Error: Disk seek error.", "Critical Error: Unknown media type.",
        "Critical Error: Sector not found.", "Critical Error: Printer out of paper.",
        "Critical Error: Device write fault.", "Critical Error: Device read fault.",
        "Critical Error: Hardware failure."};
    static const char* const fatal[] = {
        "*** FATAL ERROR: Division by zero.", "*** FATAL ERROR: Range check error.",
        "*** FATAL ERROR: Stack overflow error.", "*** FATAL ERROR: Heap overflow error.",
        "*** FATAL ERROR: Invalid pointer operation.", "*** FATAL ERROR: Floating point overflow.",
        "*** FATAL ERROR: Floating point underflow.", "*** FATAL ERROR: Invalid floating point operation.",
        "*** FATAL ERROR: Overlay manager not installed.", "*** FATAL ERROR: Overlay file read error.",
        "*** FATAL ERROR: Object not initialized.", "*** FATAL ERROR: Call to abstract method.",
        "*** FATAL ERROR: Stream registration error.", "*** FATAL ERROR: Collection index out of range.",
        "*** FATAL ERROR: Collection overflow error.", "*** FATAL ERROR: Arithmetic overflow error.",
        "*** FATAL ERROR: General Protection fault."};
    // Each table covers one unbroken range of codes, and a text's position fixes its code: 152
    // gives critical[2], "Drive not ready." A text added or removed shifts those after it and
    // needs its range test changed too. Code 0 gives an empty text, and codes between the ranges
    // are reported by number.
    if (code == 0) return "";
    if (code >= 1 && code <= 18) return dos[code - 1];
    if (code >= 100 && code <= 106) return io[code - 100];
    if (code >= 150 && code <= 162) return critical[code - 150];
    if (code >= 200 && code <= 216) return fatal[code - 200];
    return "Unrecognized error: " + std::to_string(code) + ".";
}

}  // namespace harlune
