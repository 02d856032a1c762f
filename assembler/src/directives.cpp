/*
 * Carries out a directive once its index is known: the dispatcher checks label and operand against
 * the directive's table entry, then calls one handler. The handlers work on globals shared with
 * the rest of the assembler, such as IfDepth, Radix and ListingOn, which ResetPass sets anew for
 * each pass. Conditionals and includes also push a kind onto SourceKindStack, so that ENDIF can
 * tell whether it closes the construct opened last. Kinds without a case in the dispatcher's
 * switch go on to DataDirectivePending.
 */
#include "directives.h"

#include "defines.h"
#include "expr.h"
#include "lex.h"
#include "lister.h"
#include "macros.h"
#include "platform/infile.h"
#include "platform/path.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

// END reads this to report a missing ENDC; ResetPass clears it, so an open block does not carry
// over into the next pass.
bool CblockOpen = false;
std::string ProgramDirectory = "./";

namespace {

// Removes one pair of quotes, and only when both ends carry the same mark. The size test keeps a
// lone quote character from counting as both ends.
std::string stripQuotes(const std::string& text) {
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Reports the surplus operand but does not stop the caller: ELSE, ENDIF and END still take effect.
void refuseOperand(const std::string& operand) {
    if (!operand.empty()) ReportError(27, operand);
}

void IfDirective(const std::string& operand) {
    if (IfDepth >= 16) {
        ReportError(42);
        return;
    }
    // The operand is evaluated only while lines are being assembled, so an IF inside a skipped
    // block cannot report errors from its expression. The level is opened all the same, because
    // its ENDIF has to find something to close.
    bool condition = Assembling() && EvaluateExpression(operand) != 0;
    ++IfDepth;
    IfStates[IfDepth] = condition;
    ElseAllowed[IfDepth] = true;
    SourceKindStack.push_back(KindIf);
}

// Serves IFDEF with wanted true and IFNDEF with wanted false: for an undefined name under IFNDEF,
// false == false makes the condition true. An invalid name is reported and opens no level.
void IfdefDirective(const std::string& operand, bool wanted) {
    if (!IsValidName(operand, 0)) {
        ReportError(21, operand);
        return;
    }
    if (IfDepth >= 16) {
        ReportError(42);
        return;
    }
    bool condition = false;
    if (Assembling()) condition = IsDefined(operand) == wanted;
    ++IfDepth;
    IfStates[IfDepth] = condition;
    ElseAllowed[IfDepth] = true;
    SourceKindStack.push_back(KindIf);
}

void ElseDirective(const std::string& operand) {
    refuseOperand(operand);
    if (IfDepth == 0 || !ElseAllowed[IfDepth]) {
        ReportError(25);
        return;
    }
    // Clearing the flag makes a second ELSE at this level report error 25. The flip concerns this
    // level's own state and does not look at the enclosing levels.
    ElseAllowed[IfDepth] = false;
    IfStates[IfDepth] = !IfStates[IfDepth];
}

void EndifDirective(const std::string& operand) {
    refuseOperand(operand);
    if (IfDepth == 0) {
        ReportError(25, "ENDIF");
        return;
    }
    --IfDepth;
    // The innermost open construct should be an IF. If another kind lies on top, such as an
    // include begun inside the IF, the error is reported and the stack is unwound towards the IF
    // before its entry is popped.
    if (SourceKindStack.empty() || SourceKindStack.back() != KindIf) {
        ReportError(43, "ENDIF");
        UnwindSourceStack(KindIf);
    }
    if (!SourceKindStack.empty() && SourceKindStack.back() == KindIf) SourceKindStack.pop_back();
}

// The include search: as written when a directory is named, else the
// current directory, the main source's directory and the assembler's own.
// A candidate that cannot be looked at (a link loop) ends the search, with
// the system's reason in `why`.
bool findInclude(std::string& name, std::string& why) {
    const bool given = name.find('/') != std::string::npos;
    std::string found = platform::findInput(
        name, {CurrentDirectory(), SplitFileName(MainSourceName).directory, ProgramDirectory}, why);
    // A reason in `why` counts as failure even if a path came back. `name` is rewritten only on
    // success: a bare name becomes a full path, while one with a directory keeps the path as
    // found.
    if (found.empty() || !why.empty()) return false;
    name = given ? found : platform::fullPath(found);
    return true;
}

void IncludeDirective(const std::string& operand) {
    // The main source sits at depth 0, so includes can nest five deep.
    if (FileDepth >= 5) {
        ReportError(38);
        return;
    }
    std::string name = operand;
    if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                             (name.front() == '<' && name.back() == '>'))) {
        name = name.substr(1, name.size() - 2);
    }
    if (HasNoExtension(name)) name += ".ASM";
    // Kept for the messages, since findInclude replaces `name` with the path it found.
    std::string written = name;
    if (std::string why; !findInclude(name, why)) {
        ReportError(5, "Include File \"" + written + "\"" + (why.empty() ? " not found" : ": " + why));
        return;
    }
    ++FileDepth;
    ++IncludeCounter;
    SourceFileEntry* entry = nullptr;
    // Entries are matched by include number alone, not by path. ResetPass sets the counter back to
    // 0, so an include that gets the same number again reuses the entry already in SourceFiles.
    // Both passes must therefore meet their includes in the same order.
    for (auto& file : SourceFiles) {
        if (file->index == IncludeCounter) entry = file.get();
    }
    if (entry == nullptr) entry = AddSourceFile(FileDepth, static_cast<uint16_t>(IncludeCounter), name);
    FileStack[FileDepth] = entry;
    entry->linesRead = 0;
    if (!entry->text.open(entry->path)) {
        // Takes back the stack slot and the depth; IncludeCounter stays advanced, so the number is
        // not handed out again in this pass. The source kind is pushed further down, after a
        // successful open, and needs no undoing.
        FileStack[FileDepth] = nullptr;
        --FileDepth;
        const std::string& why = entry->text.refusal();
        ReportError(5, "Include File \"" + written + "\"" + (why.empty() ? "" : ": " + why));
        return;
    }
    if (ObjectMode && FirstPass) obj::RecordIncludeFile(name);
    SourceKindStack.push_back(KindInclude);
}

// Handles a comma-separated list in which a signed item switches one message and an unsigned item
// sets the warning level: "1,-5" sets level 1 and then disables message 5. Numbers are read with
// Radix at 0 instead of the source's radix, so the function must reach its last line to restore
// it.
void ErrorlevelItems(const std::string& operand) {
    int savedRadix = Radix;
    Radix = 0;
    std::string text = Trim(operand);
    if (!text.empty() && text.back() == ',') ReportWarning(10);
    size_t p = 0;
    while (p < text.size()) {
        std::string item = NextField(text, p, ",");
        if (item.empty()) continue;
        if (item[0] == '+' || item[0] == '-') {
            int32_t number = EvaluateExpression(item.substr(1));
            if (item[0] == '+') EnableMessage(number); else DisableMessage(number);
            continue;
        }
        int32_t level = EvaluateExpression(item);
        // A fixed level is left alone, and the message quotes the level that stays in force.
        if (WarningLevelFixed) {
            ReportMessage(8, DecimalText(WarningLevel));
        } else if (level < 0 || level > 2) {
            // An out-of-range level falls back to 0 instead of keeping the previous one.
            WarningLevel = 0;
            ReportError(24, "(expected 0, 1, 2, or +|-<message number>");
        } else {
            WarningLevel = level;
        }
    }
    Radix = savedRadix;
}

void RadixDirective(const std::string& name) {
    if (RadixGiven) {
        ReportWarning(16);
        return;
    }
    if (!SetRadix(name)) {
        ReportWarning(18);
        Radix = 1;
    }
}

void ExpandDirective(bool on) {
    if (MacroExpansionFixed) ReportMessage(9);
    else OptMacroExpansion = on;
}

// Lists the options that must have a value. ListOption rejects other names with error 24 before it
// reaches the chain that handles values, so a new valued option has to be added here as well as
// there.
bool needsValue(const std::string& option) {
    static const char* const names[] = {"MM", "ST", "PE", "P", "R", "W", "X", "M", "F", "B", "C",
                                        "COLUMNS", "N", "L", "LINES", "T", "TRUNC", "A", "D", "E"};
    for (const char* n : names) {
        if (option == n) return true;
    }
    return false;
}

// Expects one option with its blanks already removed. The name is compared in upper case while the
// value keeps its case: "b=4" gives name "B" and value "4", and sets TabSize to 4.
void ListOption(const std::string& option) {
    size_t eq = option.find('=');
    std::string name = UpperCase(option.substr(0, eq));
    bool hasValue = eq != std::string::npos;
    std::string value = hasValue ? option.substr(eq + 1) : std::string();
    if (name == "WRAP" || name == "NOWRAP") {
        if (hasValue) ReportError(27, value);
        else WrapLines = name == "WRAP";
        return;
    }
    if (name == "FIXED") { FixedFormat = true; return; }
    if (name == "FREE") { FixedFormat = false; return; }
    if (name == "XREF") return;
    if (!needsValue(name)) {
        ReportError(24, option);
        return;
    }
    if (!hasValue) {
        ReportError(28);
        return;
    }
    std::string upperValue = UpperCase(value);
    if (name == "MM") MemoryMapOn = OnOff(upperValue) != 0;
    else if (name == "ST") SymbolTableOn = OnOff(upperValue) != 0;
    else if (name == "PE") {
        // The device is selected first because CoreFamily and ExtendedAvailable, tested next,
        // describe the selected device.
        ProcessorDirective(value);
        if (CoreFamily != 0) {
            if (ExtendedAvailable) {
                if (ExtendedMode == 2 || ExtendedOverridden) {
                    ExtendedOverridden = true;
                    ReportWarning(29);
                } else {
                    ExtendedMode = 1;
                }
            } else {
                ReportError(65);
                ExtendedMode = 0;
            }
        }
    } else if (name == "P") {
        ProcessorDirective(value);
        // Switching to a device without the extended set cancels a mode turned on earlier.
        // ExtendedRefused remembers this, so a later P option that again leaves such a device
        // selected is reported too, although ExtendedMode is 0 by then.
        if ((ExtendedRefused || ExtendedMode == 1) && CoreFamily != 0 && !ExtendedAvailable) {
            ExtendedRefused = true;
            ReportError(65);
            ExtendedMode = 0;
        }
    } else if (name == "R") RadixDirective(value);
    else if (name == "W") ErrorlevelItems(value);
    else if (name == "X") ExpandDirective(OnOff(upperValue) != 0);
    else if (name == "M") MaxRomPending(value);
    else if (name == "F") {
        if (HexFormatGiven) ReportWarning(17);
        else if (!SetHexFormatByName(value)) ReportError(34, value);
    } else if (name == "B") {
        int32_t n = EvaluateExpression(value);
        if (n < 1 || n > 20) ReportError(26, DecimalText(n)); else TabSize = n;
    } else if (name == "C" || name == "COLUMNS") {
        int32_t n = EvaluateExpression(value);
        if (n < 28 || n > 255) ReportError(26, DecimalText(n)); else ListWidth = n;
    } else if (name == "N" || name == "L" || name == "LINES") {
        int32_t n = EvaluateExpression(value);
        // 0 is accepted, and SpaceDirective then prints nothing; 1 to 5 and negative counts are
        // refused. The low eight bits are kept, so 300 becomes 44.
        if (n < 0 || (n >= 1 && n <= 5)) ReportError(26, DecimalText(n));
        else LinesPerPage = n & 0xFF;
    } else if (name == "T" || name == "TRUNC") WrapLines = OnOff(upperValue) == 0;
    else if (name == "A") OnOff(upperValue);
    // D and E are accepted without effect.
}

void ListDirective(const std::string& operand) {
    // LIST cannot turn the listing on when no list file was asked for.
    ListingOn = OptListFile;
    if (ObjectMode && FirstPass) obj::RecordListMarker(true);
    size_t p = 0;
    while (p < operand.size()) {
        std::string option = NextFieldQuotes(operand, p, ",");
        std::string compact;
        for (char c : option) {
            if (!IsBlank(c)) compact += c;
        }
        if (compact.empty()) continue;
        // Each option is evaluated with Radix at 0, and the old radix is then put back. The
        // exception is "R=" while RadixGiven is false, whose purpose is to change it. With
        // RadixGiven true, RadixDirective merely warns, so Radix would stay 0 without the restore.
        int savedRadix = Radix;
        Radix = 0;
        ListOption(compact);
        bool radixOption = UpperCase(compact.substr(0, 2)) == "R=";
        if (!(radixOption && !RadixGiven)) Radix = savedRadix;
    }
}

void SpaceDirective(const std::string& operand) {
    int32_t n = EvaluateExpression(operand);
    if (n < 0) {
        ReportError(26, DecimalText(n));
        return;
    }
    if (!ListingOn || LinesPerPage == 0) return;
    // Blank lines stop at the end of the page: with 59 lines per page and 57 used, SPACE 5 prints
    // 2.
    int32_t lines = std::min<int32_t>(n, LinesPerPage - LinesOnPage);
    for (int32_t i = 0; i < lines; ++i) ListBlankLine();
}

void EndDirective(const std::string& operand) {
    refuseOperand(operand);
    // Ends the loop in AssembleLines. An open CBLOCK or WHILE is an error, an open IF just a
    // warning.
    EndSeen = true;
    if (CblockOpen) ReportError(29, "ENDC");
    if (WhileDepth > 0) ReportError(29, "ENDW");
    if (IfDepth > 0) ReportWarning(12, "ENDIF");
}

}  // namespace

void ProcessorDirective(const std::string& givenName) {
    std::string name = givenName;
    if (ProcessorGiven) {
        // SelectedDevice is 1-based, with 0 for no device, hence the subtraction. A processor that
        // is already fixed stays, and the warning appears only if the directive names a different
        // one.
        std::string selected = SelectedDevice != 0 ? DeviceTable()[SelectedDevice - 1].name : std::string();
        if (DeviceNameOf(name) != selected) ReportWarning(15);
        return;
    }
    int result = SelectProcessor(name);
    if (result == 0) ReportError(32, givenName);
    else if (result < 0) ReportError(30);
}

void DispatchDirective(const std::string& label, const std::string& /*opcode*/, int index,
                       const std::string& operand) {
    const DirectiveEntry& entry = Directive(index);
    // A label that is not allowed is reported, but the directive still runs; a missing required
    // operand, tested next, ends it.
    if (!label.empty() && !entry.labelAllowed) ReportError(21, label);
    if (entry.operandUse == 0 && operand.empty()) {
        ReportError(28);
        return;
    }
    switch (entry.handler) {
    case DirIf: IfDirective(operand); break;
    case DirIfdef: IfdefDirective(operand, true); break;
    case DirIfndef: IfdefDirective(operand, false); break;
    case DirElse: ElseDirective(operand); break;
    case DirEndif: EndifDirective(operand); break;
    case DirWhile: WhileDirective(operand); break;
    case DirEndw: EndwDirective(operand); break;
    case DirInclude: IncludeDirective(operand); break;
    case DirMacro:
        if (label.empty()) ReportError(35);
        else BeginMacroDefinition(label, operand);
        break;
    case DirEndm: EndmDirective(operand); break;
    case DirExitm: ExitmDirective(operand); break;
    case DirExpand: ExpandDirective(true); break;
    case DirNoexpand: ExpandDirective(false); break;
    case DirLocal: LocalDirective(operand); break;
    case DirDefine: DefineDirective(operand); break;
    case DirUndefine: RemoveDefine(Trim(operand)); break;
    case DirList: ListDirective(operand); break;
    case DirNolist:
        if (!operand.empty()) ReportWarning(11);
        ListingOn = false;
        if (ObjectMode && FirstPass) obj::RecordListMarker(false);
        break;
    case DirPage:
        if (!operand.empty()) ReportWarning(11);
        if (ListingOn) ListPageHeader(0);
        break;
    case DirSpace: SpaceDirective(operand); break;
    case DirTitle: ListTitle = stripQuotes(operand); break;
    case DirSubtitle: ListSubtitle = stripQuotes(operand); break;
    case DirError: ReportError(1, stripQuotes(operand)); break;
    case DirMessg: ReportMessage(1, operand); break;
    case DirErrorlevel: ErrorlevelItems(operand); break;
    case DirProcessor: ProcessorDirective(operand); break;
    case DirRadix: RadixDirective(operand); break;
    case DirEnd: EndDirective(operand); break;
    default: DataDirectivePending(entry.handler, label, operand); break;
    }
}

}  // namespace harlune
