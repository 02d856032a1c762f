#include "settings.h"

#include <climits>

#include "platform/check.h"
#include "platform/profile.h"
#include "state.h"
#include "tables.h"
#include "toolbox.h"

namespace harlune {

const char* const kSettingsSection = "Harlunewin";
const char* const kApplicationTitle = "Harlune - Veldane Technology, Inc.";

namespace {

constexpr size_t kCommandLineLimit = 255;
// Values are read through a buffer of 250 characters, terminator included.
constexpr size_t kValueLimit = 249;

std::optional<std::string> readValue(const platform::Profile& profile, const char* key) {
    auto value = profile.get(kSettingsSection, key);
    if (value && value->size() > kValueLimit) value->resize(kValueLimit);
    return value;
}

std::optional<int> toNumber(const std::string& text) {
    std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        value = value * 10 + (t[i] - '0');
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

void readNumber(const platform::Profile& profile, const char* key, int& field, int low, int high) {
    auto value = readValue(profile, key);
    if (!value) return;
    auto number = toNumber(*value);
    // A radio group has no item outside its range; such a value is as
    // unreadable as text.
    if (number && *number >= low && *number <= high) field = *number;
}

void readFlag(const platform::Profile& profile, const char* key, bool& field) {
    auto value = readValue(profile, key);
    if (value) field = *value == "ON";
}

void cut(std::string& line) {
    if (line.size() > kCommandLineLimit) line.resize(kCommandLineLimit);
}

void addSwitch(std::string& line, bool flag, char letter) {
    line += " /";
    line += letter;
    line += flag ? '+' : '-';
    cut(line);
}

}  // namespace

std::string SettingsFileName(const std::string& programDirectory) {
    return programDirectory + "Corvel.INI";
}

Settings ReadSettings(const std::string& fileName) {
    platform::Profile profile;
    profile.load(fileName);
    Settings s;
    if (auto v = readValue(profile, "SourceFile")) s.sourceFile = *v;
    readNumber(profile, "Radix", s.radix, 0, 3);
    readNumber(profile, "WarningLevel", s.warningLevel, 0, 3);
    readNumber(profile, "HexOutput", s.hexOutput, 0, 3);
    readFlag(profile, "ErrorFile", s.errorFile);
    readFlag(profile, "ListFile", s.listFile);
    readFlag(profile, "XrefFile", s.xrefFile);
    readFlag(profile, "ObjectFile", s.objectFile);
    readFlag(profile, "CaseSensitive", s.caseSensitive);
    readFlag(profile, "EnhancedMode", s.enhancedMode);
    readNumber(profile, "MacroExpansion", s.macroExpansion, 0, 2);
    if (auto v = readValue(profile, "Processor")) s.processor = *v;
    if (auto v = readValue(profile, "TabSize")) {
        // The tab size box holds its value inside its own range.
        if (auto n = toNumber(*v)) s.tabSize = std::min(std::max(*n, kTabSizeMin), kTabSizeMax);
    }
    if (auto v = readValue(profile, "ExtraOptions")) s.extraOptions = *v;
    readNumber(profile, "Top", s.top, INT_MIN, INT_MAX);
    readNumber(profile, "Left", s.left, INT_MIN, INT_MAX);
    return s;
}

bool WriteSettings(const std::string& fileName, const Settings& s) {
    platform::Profile profile;
    profile.load(fileName);
    auto flag = [](bool on) { return std::string(on ? "ON" : "OFF"); };
    const char* section = kSettingsSection;
    profile.set(section, "SourceFile", s.sourceFile);
    profile.set(section, "Radix", std::to_string(s.radix));
    profile.set(section, "WarningLevel", std::to_string(s.warningLevel));
    profile.set(section, "HexOutput", std::to_string(s.hexOutput));
    profile.set(section, "ErrorFile", flag(s.errorFile));
    profile.set(section, "ListFile", flag(s.listFile));
    profile.set(section, "XrefFile", flag(s.xrefFile));
    profile.set(section, "ObjectFile", flag(s.objectFile));
    profile.set(section, "CaseSensitive", flag(s.caseSensitive));
    profile.set(section, "EnhancedMode", flag(s.enhancedMode));
    profile.set(section, "MacroExpansion", std::to_string(s.macroExpansion));
    profile.set(section, "Processor", s.processor);
    profile.set(section, "TabSize", std::to_string(s.tabSize));
    profile.set(section, "ExtraOptions", s.extraOptions);
    profile.set(section, "Top", std::to_string(s.top));
    profile.set(section, "Left", std::to_string(s.left));
    return profile.save(fileName);
}

std::string BuildCommandLine(const Settings& s) {
    std::string line = s.sourceFile;
    cut(line);
    addSwitch(line, s.caseSensitive, 'c');
    addSwitch(line, s.enhancedMode, 'y');
    addSwitch(line, s.errorFile, 'e');
    addSwitch(line, s.listFile, 'l');
    addSwitch(line, s.xrefFile, 'x');
    addSwitch(line, s.objectFile, 'o');
    static const char* const radix[] = {"", " /rHex", " /rDec", " /rOct"};
    static const char* const warning[] = {"", " /w0", " /w1", " /w2"};
    static const char* const hex[] = {"", " /aINHX8M", " /aINHX8S", " /aINHX32"};
    static const char* const macro[] = {"", " /m+", " /m-"};
    if (s.radix >= 0 && s.radix <= 3) line += radix[s.radix];
    cut(line);
    if (s.warningLevel >= 0 && s.warningLevel <= 3) line += warning[s.warningLevel];
    cut(line);
    if (s.hexOutput >= 0 && s.hexOutput <= 3) line += hex[s.hexOutput];
    cut(line);
    if (s.macroExpansion >= 0 && s.macroExpansion <= 2) line += macro[s.macroExpansion];
    cut(line);
    if (s.processor != "Default") line += " /p" + s.processor;
    cut(line);
    line += " /t" + std::to_string(s.tabSize);
    cut(line);
    // Extra options come last so that they override the switches above.
    line += " " + s.extraOptions;
    cut(line);
    return line;
}

AssembleRequest AssembleClick(const Settings& settings) {
    if (settings.sourceFile.empty()) return {"", "Must select file a name."};
    return {BuildCommandLine(settings), ""};
}

const std::vector<std::string>& ProcessorItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list{"Default"};
        for (const DeviceEntry& device : DeviceTable()) {
            if (device.listed) list.push_back(device.name);
        }
        return list;
    }();
    return items;
}

ProcessorChoice ProcessorExit(const std::string& typed, const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (item == typed) return {typed, ""};
    }
    if (UpperCase(typed) == "DEFAULT") return {"Default", ""};
    std::string upper = UpperCase(typed);
    // Only the items the box really holds are compared: the list has fewer
    // entries than the device table.
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i] == upper) return {items[i], ""};
    }
    return {"Default", "Illegal processor.  Select a processor from the list."};
}

std::string MainCaption() { return "Harlune v" + VersionText() + " - Veldane Technology, Inc."; }
std::string ProgressCaption() { return "Harlune v" + VersionText(); }

const char* const kRadixItems[4] = {"Default", "Hexadecimal", "Decimal", "Octal"};
const char* const kWarningItems[4] = {"Default", "All Messages", "Warnings and Errors", "Errors Only"};
const char* const kHexItems[4] = {"Default", "INHX8M", "INHX8S", "INHX32"};
const char* const kMacroItems[3] = {"Default", "On", "Off"};

const std::vector<ControlText>& MainControls() {
    static const std::vector<ControlText> controls = {
        {"SourceFile", "Source File Name:", "Enter your source file name."},
        {"Browse", "&Browse...", "Look for a source file name."},
        {"DefaultRadix", "Radix:", "Override source file radix."},
        {"WarningLevel", "Warning Level:", "Override source file warning level."},
        {"HexOutput", "Hex Output", "Override source file hex format."},
        {"ErrorFile", "Error File", "Generate error file."},
        {"ListFile", "List File", "Generate list file."},
        {"CrossReferenceFile", "Cross Reference File", "Generate cross reference file."},
        {"ObjectFile", "Object File", "Generate object file (for KAVRIN)."},
        {"CaseSensitive", "Case Sensitive", "Enable/disable case sensitivity on symbols."},
        {"MacroExpansion", "Macro Expansion:", "Override source file macro expansion."},
        {"Processor", "Processor:", "Override source file processor."},
        {"TabSize", "Tab Size:", "Set list file tab size."},
        {"EnhancedMode", "Extended Mode", "Enable enhanced mode for applicable processors."},
        {"ExtraOptions", "Extra Options:", "Additional assembly options."},
        {"SaveSettings", "Save Settings on Exit", "Save current settings to Corvel.INI after Assemble or Exit."},
        {"Exit", "&Exit", "Exit Harlune without assembling."},
        {"Assemble", "&Assemble", "Assemble source file and exit."},
        {"Help", "&Help", "Display help window."},
    };
    return controls;
}

const ControlText& MainControl(const std::string& name) {
    for (const auto& control : MainControls()) {
        if (name == control.name) return control;
    }
    PLATFORM_CHECK(!"unknown control name");
    return MainControls().front();
}

const std::vector<HelpPage>& HelpPages() {
    static const std::vector<HelpPage> pages = {
        {"Introduction",
         "Harlune assembles one source file for the Q5X, Q6X, Q7X and Q8X families.\n\n"
         "This help covers the settings window. Choose a tab below to read about:\n\n"
         "  Selecting a File: naming the source file to assemble\n"
         "  Setting Options: overriding the settings of the source file\n"
         "  Extra Options: options that have no control of their own\n"
         "  Assemble: running the assembly and what it makes\n"
         "  Exit: leaving without assembling\n"
         "  FAQ: answers to common questions\n"},
        {"Selecting a File",
         "Type the name of the source file into the Source File Name box, or press "
         "Browse to pick it in a file dialog.\n\n"
         "A full path is recommended: a bare name is looked for in the current "
         "directory.\n\n"
         "A file dropped on the program starts the assembly at once, without the "
         "options of this window.\n"},
        {"Setting Options",
         "Clicking a setting overrides the corresponding setting made in the source "
         "file itself.\n\n"
         "Radix, Warning Level, Hex Output, Macro Expansion and Processor each have a "
         "Default entry. With Default chosen the source file stays in control of that "
         "setting (through its LIST, ERRORLEVEL and PROCESSOR directives, for "
         "example).\n\n"
         "Error File, List File, Cross Reference File and Object File choose the files "
         "that are made. Case Sensitive makes symbol names case sensitive. Extended "
         "Mode enables the extended instruction set of the devices that have one. Tab "
         "Size sets the tab width of the list file.\n"},
        {"Extra Options",
         "The Extra Options box takes further command-line options, separated by "
         "blanks. They are added after the options of the window, so they override "
         "them.\n\n"
         "Examples:\n"
         "  /dDEBUG=1 defines the symbol DEBUG as 1 (up to five /d options)\n"
         "  /lother.lst writes the list file under another name\n"
         "  /q ends the program by itself after the assembly\n"},
        {"Assemble",
         "Assemble starts the assembly of the source file with the settings of this "
         "window. The error, list, cross-reference, hex and object files are made in "
         "the directory of the source file.\n\n"
         "The progress window shows the phase, the file being read and, at the end, the "
         "counts and the result. After the result is closed the program ends, so check "
         "Save Settings on Exit before pressing Assemble if the settings should be "
         "kept.\n"},
        {"Exit",
         "Exit ends the program without assembling. When Save Settings on Exit is "
         "checked, the settings of the window are saved to Corvel.INI first, and "
         "they are shown again at the next start.\n"},
        {"FAQ",
         "Q: The result reads \"Assembler Error.\" What happened?\n"
         "A: The assembly was stopped before it could finish: a bad option, a file "
         "that could not be opened or a fatal condition. The message box shown before "
         "tells which.\n\n"
         "Q: What does an \"Illegal Parameter\" error mean?\n"
         "A: An option in Extra Options (or on the command line) is not known or has a "
         "bad value.\n\n"
         "Q: Why do the settings have a Default entry?\n"
         "A: With Default the source file's own directives decide; any other entry "
         "overrides them.\n\n"
         "Q: Why is no hex file made?\n"
         "A: No hex file is written when errors were found, and none when an object "
         "file is made: the linker makes the hex file then.\n\n"
         "Q: Why is there an old hex file in the directory?\n"
         "A: A run that writes no hex file does not remove the files of earlier runs.\n\n"
         "Q: Why does a newer version report more errors?\n"
         "A: Newer versions check more: operands out of range and misplaced "
         "directives that were accepted before are reported now.\n\n"
         "Q: Why do I get \"Undefined Symbol (EQU)\"?\n"
         "A: A label or #define has the name of a directive; choose another name.\n\n"
         "Q: Why does message 302 appear for register addresses?\n"
         "A: A full register address was given where only the bank offset fits. Check "
         "that the right bank is selected; the message can be masked with "
         "ERRORLEVEL -302.\n"},
    };
    return pages;
}

const char* const kAboutProduct = "Harlune for Windows 9x";
std::string AboutVersion() { return "Version " + VersionText(); }
const char* const kAboutMaker[3] = {"Veldane Technology, Inc.",
                                    "1200 Quarry Road, Halden Falls", "All rights reserved."};

}  // namespace harlune
