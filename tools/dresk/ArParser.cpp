/*
 * Turns the argument vector into one command and hands it to an ArParserClient. Leading quiet
 * switches are consumed, the next argument must be a command switch, and the rest is the library
 * followed by its members. The name tests look at spelling only and never touch the disk. usage()
 * and showHelp() do not return, so parse() goes on after calling them as if the check had passed.
 */
#include "tools/dresk/ArParser.h"

#include "objfile/Error.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <list>

namespace {

// The name after its last '/', split into name part and extension.
struct NameParts {
    std::string name;
    std::string ext;
};

// The dot is searched in the last path component only, so a dotted folder gives no extension:
// "lib.d/a.b.o" yields "a.b.o" and ".o", while "lib.d/a" yields an empty extension.
NameParts nameParts(const std::string& fileName) {
    std::size_t slash = fileName.rfind('/');
    NameParts parts;
    parts.name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::size_t dot = parts.name.rfind('.');
    if (dot != std::string::npos) parts.ext = parts.name.substr(dot);
    return parts;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// minNameLength is the length of the extension itself, so a bare ".lib" (4 characters, not more
// than 4) is refused and "a.lib" passes.
bool hasExtension(const std::string& fileName, const char* ext, std::size_t minNameLength) {
    NameParts parts = nameParts(fileName);
    return parts.name.size() > minNameLength && equalsIgnoringCase(parts.ext, ext);
}

}  // namespace

bool ArParser::isArchiveFile(const std::string& name) { return hasExtension(name, ".lib", 4); }

bool ArParser::isObjectFile(const std::string& name) { return hasExtension(name, ".o", 2); }

bool ArParser::isFile(const std::string& name) { return !nameParts(name).name.empty(); }

bool ArParser::isNum(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        // The cast matters: isdigit is undefined for a negative char other than EOF.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

void ArParser::usage(const std::string& message) {
    std::string text = message.empty() ? "Usage:  dresk [/q] /{ctdrx} LIBRARY [MEMBER...] " : message;
    Error::report(Error::error, "ArParser::usage()", text);
    Error::terminate(1);
}

void ArParser::showHelp() {
    std::fputs("Syntax:   dresk [/q] /{ctdrxh} LIBRARY [MEMBER...]  \n"
               "  /q      : quiet mode                       \n"
               "  /c      : create library LIBRARY           \n"
               "  /t      : list library LIBRARY             \n"
               "  /d      : delete MEMBER from LIBRARY       \n"
               "  /r      : add or replace MEMBER in LIBRARY \n"
               "  /x      : extract MEMBER from LIBRARY      \n"
               "  /h, /?  : show this help screen            \n"
               "\n",
               stdout);
    std::fflush(stdout);
    std::exit(1);
}

void ArParser::parse(int argc, char** argv, ArParserClient& client) {
    std::string message;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/')) {
            // Only the letter after the dash or slash is folded, so "/C" matches "/c" but
            // "/create" still matches nothing.
            arg[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        }
        ArParserClient::Command cmd;
        if (arg == "-q" || arg == "/q") {
            Error::quiet(true);
            continue;
        } else if (arg == "-c" || arg == "/c") {
            cmd = ArParserClient::cmdCreate;
        } else if (arg == "-t" || arg == "/t") {
            cmd = ArParserClient::cmdList;
        } else if (arg == "-d" || arg == "/d") {
            cmd = ArParserClient::cmdDelete;
        } else if (arg == "-r" || arg == "/r") {
            cmd = ArParserClient::cmdReplace;
        } else if (arg == "-x" || arg == "/x") {
            cmd = ArParserClient::cmdExtract;
        } else {
            // Help switches and anything else before a command.
            showHelp();
        }
        if (i + 1 >= argc || !isArchiveFile(argv[i + 1])) usage("library filename is required");
        std::string archive = argv[i + 1];
        std::list<std::string> members;
        for (int m = i + 2; m < argc; ++m) {
            std::string member = argv[m];
            // Everything after the library must be an object name, so a quiet switch placed there
            // ends in usage().
            if (!isObjectFile(member)) usage("invalid object filename");
            members.push_back(member);
        }
        // A client that refuses without setting message gets the default usage line.
        if (!client.AddCommand(cmd, archive, members, message)) usage(message);
        return;
    }
    // Reached only when there were no arguments or just quiet switches.
    if (!Error::isQuiet()) showHelp();
}
