/*
 * Turns the command line into the assembler's global settings and opens the files of a run.
 * JoinArguments builds one line from separate arguments, and NextArgument splits such a line
 * again. ParseParameters drives the rest: it reads the options and the source name, derives the
 * output names, then checks the source and creates the outputs. The steps share global variables,
 * and StopAssembly carries a refusal from one step to the next. The order matters, because default
 * names depend on the final options and the source must be checked before an output could
 * overwrite it.
 */
#include "cmdline.h"

#include "objwriter.h"

#include <cstdlib>

#include "defines.h"
#include "lister.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "toolbox.h"
#include "platform/infile.h"
#include "platform/path.h"

namespace harlune {

// Does not end the parsing, so later bad parameters are reported in the same run. OpenOutputFiles
// sees StopAssembly and makes no files.
void ParamError(const std::string& argument) {
    ShowError("Error in parameter \"" + argument + "\".");
    StopAssembly = true;
}

// Returns the next argument with its quotes still in place and moves p past it. An empty result
// means that only blanks were left.
std::string NextArgument(const std::string& line, size_t& p) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    size_t start = p;
    bool quoted = false;
    while (p < line.size()) {
        char c = line[p];
        if (quoted) {
            ++p;
            // A closing quote ends the argument even when no blank follows, so /e="a b"/q gives
            // /e="a b" and then /q. Without a closing quote the argument runs to the end of the
            // line.
            if (c == '"') break;
            continue;
        }
        if (IsBlank(c)) break;
        if (c == '"') quoted = true;
        ++p;
    }
    return line.substr(start, p - start);
}

// On failure, offending receives the argument that was too long or that made the line too long,
// and line keeps only what was joined before it.
bool JoinArguments(const std::vector<std::string>& args, std::string& line, std::string& offending) {
    line.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg.empty() && i > 0) continue;  // empty arguments are skipped anyway
        if (arg.size() > kMaxArgument) {
            offending = arg;
            return false;
        }
        bool hasBlank = arg.find_first_of(" \t") != std::string::npos;
        if (hasBlank && arg.find('"') == std::string::npos) {
            // Quote from where the value starts so that option letters stay
            // in front: /e="my errors.err", "my source.asm".
            size_t at = 0;
            if (!arg.empty() && arg[0] == '/' && platform::isSwitchArgument(arg)) {
                size_t eq = arg.find('=');
                // Without an equals sign the value starts after the option letter: /emy file.err
                // becomes /e"my file.err", which fileOption reads as well.
                at = eq != std::string::npos ? eq + 1 : std::min<size_t>(2, arg.size());
            }
            arg = arg.substr(0, at) + "\"" + arg.substr(at) + "\"";
        }
        std::string next = line.empty() ? arg : line + " " + arg;
        // The limit applies to the joined line, so added quotes and separating blanks count too,
        // while offending gets the argument as it was passed in.
        if (next.size() > kMaxCommandLine) {
            offending = args[i];
            return false;
        }
        line = next;
    }
    return true;
}

namespace {

// /q and /q+ turn the flag on and /q- turns it off. Any other form returns false and leaves the
// flag unchanged.
bool flagOption(const std::string& arg, bool& flag) {
    if (arg.size() == 2) {
        flag = true;
        return true;
    }
    if (arg.size() == 3 && (arg[2] == '+' || arg[2] == '-')) {
        flag = arg[2] == '+';
        return true;
    }
    return false;
}

// /e and /e+ ask for the file but keep any name given earlier; if there is none, MakeFileNames
// supplies the default. Three characters are read as letter and sign, so a one-character name
// needs the equals sign: /e=x works, /ex is refused.
bool fileOption(const std::string& arg, bool& wanted, std::string& name) {
    if (arg.size() == 2) {
        wanted = true;
        return true;
    }
    if (arg.size() == 3) {
        if (arg[2] == '+') wanted = true;
        else if (arg[2] == '-') {
            wanted = false;
            name.clear();
        } else {
            return false;
        }
        return true;
    }
    wanted = true;
    std::string rest = arg;
    // Both erasures work at position 2, so the equals sign has to go before the quote. /e="my
    // errors.err" loses the sign, then the opening quote, and at the end the closing quote, which
    // leaves my errors.err.
    if (rest[2] == '=') rest.erase(2, 1);
    if (rest.size() > 2 && rest[2] == '"') rest.erase(2, 1);
    name = rest.substr(2);
    if (!name.empty() && name.back() == '"') name.pop_back();
    return true;
}

bool numberOption(const std::string& arg, int& value) {
    std::string text = arg.substr(2);
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    // Nine digits reach at most 999999999, which fits a 32-bit int, so std::stoi below cannot go
    // out of range.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::stoi(text);
    return true;
}

void defineOption(std::string arg) {
    // Room is limited to five definitions; a sixth adds nothing and stops the assembly.
    if (CmdDefines.count >= 5) {
        StopAssembly = true;
        return;
    }
    // Options take effect from left to right, so /c must stand before /d to keep the case of the
    // definition. Otherwise both name and value are put in upper case.
    if (!CaseSensitive) arg = UpperCase(arg);
    size_t eq = arg.find('=', 2);
    // /dSIZE=10 has its equals sign at position 6, which gives the name SIZE and the value 10.
    // /dDEBUG defines DEBUG with an empty value, while /dSIZE= is refused because nothing follows
    // the sign.
    std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (!IsValidName(name, 0) || (eq != std::string::npos && eq + 1 >= arg.size())) {
        ParamError(arg);
        return;
    }
    std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    // The count goes up before the entry is stored, so entries occupy indexes 1 to 5.
    ++CmdDefines.count;
    CmdDefines.defines[CmdDefines.count] = {name.substr(0, 32), value.substr(0, 200)};
    AddDefine(name, "", value.substr(0, 200), true, false);
}

void ParseOption(const std::string& arg) {
    // The option code below takes arg.substr(2), which would throw on a lone slash.
    if (arg.size() < 2) {
        ParamError(arg);
        return;
    }
    char letter = static_cast<char>(UpperCase(std::string(1, arg[1]))[0]);
    bool ok = true;
    switch (letter) {
    case 'A': {
        std::string format = arg.substr(2);
        if (!format.empty() && format[0] == '=') format.erase(0, 1);
        ok = SetHexFormatByName(UpperCase(Trim(format)));
        if (ok) {
            HexFormatGiven = true;
            HexBaseName.clear();
        }
        break;
    }
    case 'C': ok = flagOption(arg, CaseSensitive); break;
    // defineOption reports its own errors, so ok stays true and no second message appears.
    case 'D': defineOption(arg); break;
    case 'E': ok = fileOption(arg, OptErrorFile, ErrorFileName); break;
    case 'L': ok = fileOption(arg, OptListFile, ListFileName); break;
    case 'M':
        ok = flagOption(arg, OptMacroExpansion);
        if (ok) MacroExpansionFixed = true;
        break;
    case 'O': ok = fileOption(arg, ObjectMode, ObjectFileName); break;
    case 'P': {
        std::string name = arg.substr(2);
        if (!name.empty() && name[0] == '=') name.erase(0, 1);
        // SelectProcessor works on a copy, so the spelling typed on the command line is what gets
        // stored as processorName.
        std::string selected = name;
        ok = !name.empty() && SelectProcessor(selected) == 1;
        if (ok) {
            ProcessorGiven = true;
            CmdDefines.processorName = name.substr(0, 32);
        }
        break;
    }
    case 'Q': ok = flagOption(arg, QuietMode); break;
    case 'R':
        // Unlike the other options that take a value, this one refuses an equals sign: the radix
        // has to follow the letter directly.
        ok = arg.find('=') == std::string::npos && SetRadix(arg.substr(2));
        if (ok) {
            DefaultRadix = Radix;
            RadixGiven = true;
        }
        break;
    case 'T': {
        int n = 0;
        ok = numberOption(arg, n) && n > 0;
        if (ok) TabSize = n;
        break;
    }
    case 'W': {
        int n = 0;
        // numberOption accepts digits only, so n cannot be negative and the upper limit is the
        // only one to test.
        ok = numberOption(arg, n) && n <= 2;
        if (ok) {
            WarningLevel = CmdWarningLevel = n;
            WarningLevelFixed = true;
        }
        break;
    }
    case 'X': ok = fileOption(arg, OptXrefFile, XrefFileName); break;
    case 'Y': {
        bool on = false;
        ok = flagOption(arg, on);
        if (ok) {
            int mode = on ? 1 : 2;
            // Mode 1 is on and 2 is off. Only a switch to the opposite counts as a change: /y+ /y-
            // sets the mark and ends with mode 2, while /y+ /y+ does not.
            if ((ExtendedMode == 2 && mode == 1) || (ExtendedMode == 1 && mode == 2)) ExtendedModeChanged = true;
            ExtendedMode = mode;
        }
        break;
    }
    default: ok = false; break;
    }
    if (!ok) ParamError(arg);
}

void ParseCommandLine(const std::string& commandLine, const std::string& windowSourceName) {
    MainSourceName.clear();
    size_t p = 0;
    // The first argument on the line is the program itself and is dropped.
    NextArgument(commandLine, p);
    // A name from the window takes precedence: plain arguments are used only while MainSourceName
    // is empty. Without one, the first plain argument is the source and later ones are ignored.
    MainSourceName = windowSourceName;
    while (p < commandLine.size()) {
        std::string arg = NextArgument(commandLine, p);
        if (arg.empty()) continue;
        if (UpperCase(arg.substr(0, 4)) == "ENV:") continue;
        // An absolute path such as /home/me/prog.asm names a file, not a switch.
        if (arg[0] == '/' && platform::isSwitchArgument(arg)) ParseOption(arg);
        else if (MainSourceName.empty()) MainSourceName = arg;
    }
    // ObjectMode can be set by an option, so this limit can be tested only after the whole line
    // has been read.
    if (!CommandLineMode && windowSourceName.size() > 62 && !ObjectMode) {
        ShowError("Source file path may not exceed 62 characters");
        ExitStatus = 1;
        std::exit(1);
    }
    if (!MainSourceName.empty() && MainSourceName.front() == '"') MainSourceName.erase(0, 1);
    if (!MainSourceName.empty() && MainSourceName.back() == '"') MainSourceName.pop_back();
    // Reported after the loop, so there is one warning however often the mode changed, and it
    // names the setting that finally holds.
    if (ExtendedModeChanged) {
        ShowWarning(ExtendedMode == 1 ? "Warning: extended mode is in effect -- previous setting overriden"
                                      : "Warning: extended mode is not in effect -- previous setting overriden");
    }
    // /p and /y may come in either order, so whether the device has extended mode is checked once
    // both have been read.
    if (ExtendedMode == 1 && CoreFamily != 0 && !ExtendedAvailable) {
        ShowError("Error: extended mode not available for this device");
        StopAssembly = true;
        ExtendedMode = 0;
    }
}

// Fills in only names that are still empty, so a name given with an option is kept. The defaults
// put the output's extension after the directory and base name of the source.
void MakeFileNames() {
    FileNameParts parts = SplitFileName(MainSourceName);
    if (!parts.extension.empty()) SourceExtension = parts.extension;
    static const char* const illegal[] = {".ERR", ".XRF", ".LST", ".HEX", ".O", ".HXH", ".HXL", ".COD"};
    std::string upper = UpperCase(parts.extension);
    // The comparison ignores case, so prog.lst is refused like prog.LST; a source with such an
    // extension could coincide with one of the output files.
    for (const char* ext : illegal) {
        if (upper == ext) {
            ShowError("Illegal source file name \"" + MainSourceName + "\".");
            StopAssembly = true;
        }
    }
    std::string stem = parts.directory + parts.base;
    if (OptErrorFile && ErrorFileName.empty()) ErrorFileName = stem + ".ERR";
    if (OptXrefFile && XrefFileName.empty()) XrefFileName = stem + ".XRF";
    if (OptListFile && ListFileName.empty()) ListFileName = stem + ".LST";
    if (HexFormat != 0) HexBaseName = stem;
    if (ObjectMode && ObjectFileName.empty()) ObjectFileName = stem + ".O";
    // OpenOutputFiles goes by the name, not the option, when it opens the error and list files, so
    // a name must be empty if its option is off.
    if (!OptErrorFile) ErrorFileName.clear();
    if (!OptXrefFile) XrefFileName.clear();
    if (!OptListFile) ListFileName.clear();
}

void OpenOutputFiles() {
    // A refused command line makes no files: a source named like an output
    // file would otherwise be overwritten by its own listing.
    if (StopAssembly) return;
    FileNameParts parts = SplitFileName(MainSourceName);
    // A source named without an extension gets the default one; MakeFileNames has already replaced
    // that default if the name brought its own.
    if (parts.extension.empty()) parts.extension = SourceExtension;
    if (parts.directory.empty() && parts.base.empty()) {
        // Nothing names a file: no output is made under an empty name.
        StopAssembly = true;
        return;
    }
    if (parts.directory.empty()) parts.directory = CurrentDirectory();
    // The source keeps every part of its name up to the extension, so
    // "a.b.asm" is read as itself.
    std::string name = MainSourceName.substr(MainSourceName.find_last_of('/') + 1);
    size_t lastDot = name.rfind('.');
    std::string stemName = lastDot == std::string::npos ? name : name.substr(0, lastDot);
    // A name whose only dot is its first character would leave an empty stem, so the whole name
    // serves as the stem.
    if (stemName.empty() && lastDot != std::string::npos) stemName = name;
    MainSourceName = parts.directory + stemName + parts.extension;

    SourceFileEntry* main = AddSourceFile(0, 0, MainSourceName);
    // Tested before the open because a directory can be opened for reading on some systems, and
    // the failure would then show up only later.
    if (platform::directoryExists(MainSourceName)) {
        ShowError("Source file \"" + MainSourceName + "\" is a directory.");
        StopAssembly = true;
        return;
    }
    if (!main->text.open(main->path)) {
        // Nothing can be assembled: stop before any output file is made.
        CannotOpenBox(MainSourceName, "source file");
        if (const std::string& why = main->text.refusal(); !why.empty())
            ShowError("\"" + MainSourceName + "\": " + why + ".");
        return;
    }
    // The open only proved that the source can be read; nothing has been read from it yet.
    main->text.close();
    // No output may be the source itself: each is refused before any is made.
    const std::string codName = parts.directory + parts.base + ".COD";
    const std::pair<const std::string*, const char*> outputs[] = {
        {&codName, "COD file"},     {&ObjectFileName, "object file"}, {&ErrorFileName, "error file"},
        {&XrefFileName, "cross reference file"}, {&ListFileName, "list file"}};
    for (const auto& [name, what] : outputs)
        if (RefuseOutput(*name, what, platform::sameAsInputRefusal(*name))) return;
    // The COD file comes first, and if it cannot be created, no object, error or list file is
    // opened.
    if (!cod::Create(codName)) return;
    if (ObjectMode) {
        if (!objw::Open(ObjectFileName)) return;
        objw::WriteFileSymbol(MainSourceName);
    }
    if (!ErrorFileName.empty()) OpenErrorFile(ErrorFileName);
    SetXrefFileName(XrefFileName);
    if (!ListFileName.empty()) OpenListFile(ListFileName);
    else OptListFile = false;
}

}  // namespace

// Without a source name MakeFileNames is skipped. OpenOutputFiles still runs, finds neither
// directory nor base name, and sets StopAssembly.
void ParseParameters(const std::string& commandLine, const std::string& windowSourceName) {
    ParseCommandLine(commandLine, windowSourceName);
    if (MainSourceName.empty()) {
        ShowError("Parameter Error.  No source file specified.");
    } else {
        MakeFileNames();
    }
    size_t hxh = HexBaseName.find("/HXH");
    // Cuts the name at /HXH and drops what follows, so prog/HXH becomes prog.
    if (hxh != std::string::npos) HexBaseName.resize(hxh);
    OpenOutputFiles();
    // Has to follow OpenOutputFiles, which rewrites MainSourceName with its directory and
    // extension.
    cod::SetSourceName(MainSourceName);
}

}  // namespace harlune
