// The settings window's model: every control's value and default, the
// settings file, the processor list and the command line an assembly is
// started with. Toolkit-free; the window port only shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harlune {

struct Settings {
    std::string sourceFile;
    int radix = 0;           // DefaultRadix item: Default, Hexadecimal, Decimal, Octal
    int warningLevel = 0;    // Default, All Messages, Warnings and Errors, Errors Only
    int hexOutput = 0;       // Default, INHX8M, INHX8S, INHX32
    bool errorFile = true;
    bool listFile = true;
    bool xrefFile = false;
    bool objectFile = false;
    bool caseSensitive = true;
    bool enhancedMode = false;
    int macroExpansion = 0;  // Default, On, Off
    std::string processor = "Default";
    int tabSize = 8;         // 1..20
    std::string extraOptions;
    int top = -1;            // -1: centre the window
    int left = -1;
    bool saveSettings = true;  // never stored; checked at every start

    bool operator==(const Settings&) const = default;
};

constexpr int kTabSizeMin = 1;
constexpr int kTabSizeMax = 20;
extern const char* const kSettingsSection;  // "Harlunewin"

// "Corvel.INI" in the given program directory (which ends in '/').
std::string SettingsFileName(const std::string& programDirectory);

// Reads the settings file; missing keys and values that do not convert
// keep their defaults. Nothing is reported.
Settings ReadSettings(const std::string& fileName);
// Writes the sixteen keys in their fixed order into the settings section,
// keeping every other line of the file. False when the file cannot be written.
bool WriteSettings(const std::string& fileName, const Settings& settings);

// The command line of a window-mode assembly (at most 255 characters).
std::string BuildCommandLine(const Settings& settings);

// What Assemble does with the current settings: the command line, or the
// error text when there is nothing to assemble.
struct AssembleRequest {
    std::string commandLine;
    std::string error;
};
AssembleRequest AssembleClick(const Settings& settings);

// The processor box's items: "Default", then every listed device in table order.
const std::vector<std::string>& ProcessorItems();

// Leaving the processor box: the text the box shows afterwards, and the
// error box text when the typed name was refused.
struct ProcessorChoice {
    std::string text;
    std::string error;
};
ProcessorChoice ProcessorExit(const std::string& typed, const std::vector<std::string>& items);

// An object-file assembly writes no hex file: the hex group is shown grey.
inline bool HexOutputGreyed(const Settings& settings) { return settings.objectFile; }

// Window captions.
std::string MainCaption();      // "Harlune v5.02 - Veldane Technology, Inc."
std::string ProgressCaption();  // "Harlune v5.02"
extern const char* const kApplicationTitle;

// Captions and hints of the settings window's controls.
struct ControlText {
    const char* name;
    const char* caption;
    const char* hint;
};
const std::vector<ControlText>& MainControls();
const ControlText& MainControl(const std::string& name);
extern const char* const kRadixItems[4];
extern const char* const kWarningItems[4];
extern const char* const kHexItems[4];
extern const char* const kMacroItems[3];

// Help window pages (caption and text) and the about box's texts.
struct HelpPage {
    const char* caption;
    const char* text;
};
const std::vector<HelpPage>& HelpPages();
constexpr int kFaqPage = 6;
extern const char* const kAboutProduct;  // "Harlune for Windows 9x"
std::string AboutVersion();              // "Version 5.02"
extern const char* const kAboutMaker[3];

}  // namespace harlune
