// The command-line half of the parser and the help screen.
#include <cctype>
#include <cstdlib>
#include <iostream>

#include "linker/Parser.h"
#include "objfile/FileInfo.h"
#include "objfile/Error.h"
#include "objfile/TextUtil.h"
#include "platform/path.h"

namespace linker {

namespace {

// Turns the argument vector into calls on a ParserClient. parse() walks the arguments twice: the
// first pass looks for a trailing switch that lacks its value, the second sorts inputs by
// extension and acts on switches in the order given. When the client answers false, its message
// goes to usage(), which ends the run. A command file is handed to parseCmdFile() at the point
// where it stands, so its items reach the client between those of its neighbours. The only member
// parse() itself changes is the list of command-file directories.
const char* const helpLines[] = {
    "Syntax:   kavrin { cmdfile | [objfile] | [libfile] | [option] } ...  ",
    "  'cmdfile' is the name of a linker command file.              ",
    "       All linker command files must have the extension '.lkr' ",
    "  'objfile' is the name of an assembler or compiler generated object file. ",
    "       All object files must have the extension '.o'.          ",
    "  'libfile' is the name of a librarian created library file.   ",
    "       All library files must have the extension '.lib'.       ",
    "  'option'  is a linker command line option described below.   ",
    "",
    "Linker command line options:                                   ",
    "   /o <filename>   : specify output file 'filename', default is 'a.out'  ",
    "   /m <filename>   : create map file 'filename'                          ",
    "   /l <pathlist>   : list of directories to search for library/object files",
    "   /k <pathlist>   : list of directories to search for linker command files",
    "   /n <length>     : number of lines per listing page (0 = no pagination)",
    "   /h, /?          : show this help screen                   ",
    "   /a <hexformat>  : specify format of hex programming file  ",
    "                     valid formats are INHX8M, INHX8S, INHX32",
    "   /d              : do not create listing file              ",
    "   /w              : do not invoke QUORRA (no .COD or .LST file)",
    "   /x              : do not invoke VINTAR (no .HEX, .HXL, or .HXH file)",
    "   /q              : quiet mode operation (display no warnings or errors)",
    "   /v              : verbose mode operation (display all warnings and errors)",
};

// Compares without regard to case, but lowers only the extension found in text, so ext must be
// given in lower case: 'MAIN.LKR' matches '.lkr'.
bool extensionIs(const std::string& text, const char* ext, std::size_t minName) {
    FileInfo info(text);
    std::string name = info.name();
    // Callers pass the length of the extension with its dot, 2 for '.o' and 4 for '.lib' and
    // '.lkr'; a name no longer than that is refused.
    if (name.size() <= minName) return false;
    std::string actual = info.ext();
    std::string wanted = ext;
    // Equal lengths are needed before the loop, which indexes wanted by positions of actual.
    if (actual.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(actual[i])) != wanted[i]) return false;
    return true;
}

// Splits a pathlist at ';'; false when it yields no piece or an empty one.
bool splitPathList(const std::string& value, std::vector<std::string>& pieces) {
    pieces = split(value, ';');
    if (pieces.empty()) return false;
    for (const std::string& piece : pieces)
        if (!Parser::isDir(piece)) return false;
    return true;
}

}  // namespace

// parse() goes straight on after a failed check without a return or an else, so this must not come
// back to its caller.
void Parser::usage(const std::string& message) {
    Error::report(Error::error, "Parser::usage()", message, false);
    Error::terminate(1);
}

// Leaves with status 1, the same as a refusal, so a calling script does not take a help request
// for a finished link.
void Parser::showHelp() {
    for (const char* line : helpLines) std::cout << line << '\n';
    std::cout.flush();
    std::exit(1);
}

// Asks only that the text is not empty. The disk is not consulted, so a directory that does not
// exist passes.
bool Parser::isDir(const std::string& text) { return !text.empty(); }

bool Parser::isFile(const std::string& text) { return !FileInfo(text).name().empty(); }

// Digits alone pass: '60' does, while an empty text, '-1' and '6 0' do not. The cast matters
// because isdigit is undefined for negative char values.
bool Parser::isNum(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool Parser::isSwitch(const std::string& text) { return platform::isSwitchArgument(text); }

bool Parser::isObjectFile(const std::string& text) { return extensionIs(text, ".o", 2); }
bool Parser::isLibraryFile(const std::string& text) { return extensionIs(text, ".lib", 4); }
bool Parser::isCmdFile(const std::string& text) { return extensionIs(text, ".lkr", 4); }

void Parser::parse(int argc, const char* const* argv, ParserClient& client) {
    bool sawArgument = false, sawCmdFile = false;
    bool sawA = false, sawX = false, sawN = false, sawW = false;
    std::string msg;

    // A switch that needs a value and ends the command line is refused
    // before any file is read.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A switch longer than two characters carries its value attached, as in '-oout.cof', and
        // cannot lack one.
        if (!isSwitch(arg) || arg.size() != 2) continue;
        const char* wanted = nullptr;
        switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
        case 'a': wanted = "-a switch requires <hexformat>"; break;
        case 'k': wanted = "-k switch requires <pathlist>"; break;
        case 'l': wanted = "-l switch requires <pathlist>"; break;
        case 'm': wanted = "-m switch requires <filename>"; break;
        case 'n': wanted = "-n switch requires <length>"; break;
        case 'o': wanted = "-o switch requires <filename>"; break;
        // This continue belongs to the for loop, so a switch that takes no value does not reach
        // the test below with a null wanted.
        default: continue;
        }
        if (i + 1 >= argc) usage(wanted);
        // Steps over the value just as the second pass does. In '-o -m' the '-m' is the value of
        // '-o' and must not be judged as a switch lacking its own.
        ++i;
    }

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        sawArgument = true;
        if (!isSwitch(arg)) {
            if (isObjectFile(arg)) {
                if (!client.AddObjectFile(arg, msg)) usage(msg);
            } else if (isLibraryFile(arg)) {
                if (!client.AddLibraryFile(arg, msg)) usage(msg);
            } else if (isCmdFile(arg)) {
                parseCmdFile(arg, client);
                sawCmdFile = true;
            } else {
                usage("unrecognized input: " + arg);
            }
            continue;
        }

        // Lowers the letter alone and leaves an attached value as typed: '-OMain.cof' becomes
        // '-oMain.cof'.
        if (arg.size() > 1) arg[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        char letter = arg.size() > 1 ? arg[1] : '\0';
        // Takes the attached text if there is any, otherwise the next argument, whatever it looks
        // like. It captures i by reference so that a consumed argument is not read again as an
        // input. Call it once per switch, since a second call could swallow a further argument.
        auto value = [&]() {
            if (arg.size() > 2) return arg.substr(2);
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::string();
        };
        std::vector<std::string> pieces;
        switch (letter) {
        case '?':
        case 'h':
            // showHelp() does not return, so control cannot run on into case 'a'.
            showHelp();
        case 'a': {
            std::string format = value();
            // The format must match in upper case, unlike switch letters and file extensions.
            if (format != "INHX8M" && format != "INHX8S" && format != "INHX32")
                usage("-a switch requires <hexformat>");
            sawA = true;
            break;
        }
        case 'd':
            break;
        case 'k':
            if (!splitPathList(value(), pieces)) usage("-k switch requires <pathlist>");
            // Repeated switches add up: '-k a;b -k c' leaves a, b, c in that order.
            cLkrPaths.insert(cLkrPaths.end(), pieces.begin(), pieces.end());
            break;
        case 'l':
            if (!splitPathList(value(), pieces)) usage("-l switch requires <pathlist>");
            for (const std::string& piece : pieces)
                if (!client.AddLibPath(piece, msg)) usage(msg);
            break;
        case 'm': {
            std::string name = value();
            if (name.empty() || !isFile(name)) usage("-m switch requires <filename>");
            if (!client.AddMapFile(name, msg)) usage(msg);
            break;
        }
        case 'n':
            if (!isNum(value())) usage("-n switch requires <length>");
            sawN = true;
            break;
        case 'o': {
            std::string name = value();
            if (name.empty() || !isFile(name)) usage("-o switch requires <filename>");
            if (!client.AddOutputFile(name, msg)) usage(msg);
            break;
        }
        case 'q':
            Error::quiet(true);
            break;
        case 's':
            if (!client.AddStrip(true, msg)) usage(msg);
            break;
        case 'v':
            Error::verbose(true);
            break;
        case 'w':
            sawW = true;
            break;
        case 'x':
            sawX = true;
            break;
        default:
            usage("unknown switch: " + arg);
        }
    }

    // Tested before the missing command file, so a bare invocation prints the help rather than an
    // error.
    if (!sawArgument) showHelp();
    if (!sawCmdFile) usage("linker command file required.");
    // Checked after the loop so that the order of the two switches does not matter. These are
    // warnings, and parse() still returns normally.
    if (sawA && sawX)
        Error::report(Error::warning, "main()", "'/a' command line option ignored with '/x'", false);
    if (sawN && sawW)
        Error::report(Error::warning, "main()", "'/n' command line option ignored with '/w'", false);
}

}  // namespace linker
