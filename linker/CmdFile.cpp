// The command-file half of the parser: finding, reading and interpreting one
// linker command file, statement by statement.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "linker/Parser.h"
#include "objfile/Error.h"
#include "objfile/TextUtil.h"
#include "platform/infile.h"

namespace linker {

namespace {

// Turns command files into calls on a ParserClient, made in the order the statements stand.
// parseCmdFile finds, opens and records a file, then hands each line to parseLine, which branches
// on the keyword; INCLUDE calls parseCmdFile again, so the two recurse and share cCmdFiles,
// cLkrPaths and cIncludeDepth. The helpers check a statement's form and build its record, while
// the client judges it against what it already holds. Refusals go to usage() or Error::report, and
// the code after such a call counts on not being reached.
std::string place(const std::string& file, int line) {
    return "'" + file + ":" + std::to_string(line) + "'";
}

// Reads key=value attributes to the end of the line. A token without '=',
// with nothing after it, with a key not in allowed or given twice refuses
// the statement; so does PROTECTED where it is not allowed or given twice.
bool readAttributes(std::istream& in, const std::vector<std::string>& allowed,
                    bool allowProtected, std::map<std::string, std::string>& values,
                    bool& isProtected) {
    // Takes all that is left of the line, so no statement can follow one with attributes: in
    // "STACK SIZE=0x10 HEAP MINSIZE=0x20" the token HEAP has no '=' and is refused. Callers pass
    // values empty and isProtected false, since anything already set would count as given twice.
    std::string token;
    while (in >> token) {
        if (allowProtected && token == "PROTECTED") {
            if (isProtected) return false;
            isProtected = true;
            continue;
        }
        // Only the first '=' divides the token: NAME=a=b gives the value a=b.
        std::size_t eq = token.find('=');
        if (eq == std::string::npos || eq + 1 == token.size()) return false;
        std::string key = token.substr(0, eq);
        bool known = false;
        for (const std::string& k : allowed) known = known || k == key;
        if (!known || values.count(key)) return false;
        values[key] = token.substr(eq + 1);
    }
    return true;
}

uint32_t number(const std::string& text) { return static_cast<uint32_t>(str2ul(text)); }

// A hexadecimal fill value gets leading zeros until it has whole 16-bit words.
std::string padFill(std::string value) {
    // "0x123" has three digits and becomes "0x0123"; "0x12345" becomes "0x00012345". Decimal text
    // and a bare "0x" pass unchanged. Linker::buildOutputHole cuts the digits into groups of four
    // and checks that none is left short.
    if (value.size() > 2 && (value[1] == 'x' || value[1] == 'X'))
        while ((value.size() - 2) % 4 != 0) value = "0x0" + value.substr(2);
    return value;
}

}  // namespace

void Parser::eatComments(std::string& text) {
    // The cut is made even inside a token: "FILES lib//a.o" leaves "FILES lib".
    std::size_t pos = text.find("//");
    if (pos != std::string::npos) text.erase(pos);
}

Memory Parser::parseMemory(std::istream& in, const std::string& keyword,
                           const std::string& file, int line, MemType type) {
    std::vector<std::string> keys = {"NAME", "START", "END"};
    // In any other region statement FILL is refused as an unknown key.
    if (keyword == "CODEPAGE") keys.push_back("FILL");
    std::map<std::string, std::string> values;
    bool isProtected = false;
    if (!readAttributes(in, keys, true, values, isProtected) || !values.count("NAME") ||
        !values.count("START") || !values.count("END"))
        usage("Invalid attributes for " + keyword + " in " + place(file, line));
    uint32_t start = number(values["START"]);
    uint32_t end = number(values["END"]);
    // end is the last location of the region, so equal values describe a region of one location.
    if (end < start)
        Error::report(Error::error, "Parser::parseMemory",
                      "region '" + values["NAME"] + "' starting location > ending location", true);
    // A region's size in locations must be a 32-bit number.
    if (start == 0 && end == 0xFFFFFFFF)
        usage("region '" + values["NAME"] + "' is larger than the address space");
    bool hasFill = values.count("FILL") != 0;
    return Memory(values["NAME"], start, end, type, isProtected, hasFill,
                  hasFill ? padFill(values["FILL"]) : std::string());
}

StackDesc Parser::parseStack(std::istream& in, const std::string& file, int line) {
    std::map<std::string, std::string> values;
    bool unused = false;
    if (!readAttributes(in, {"SIZE", "RAM"}, false, values, unused) || !values.count("SIZE"))
        usage("Invalid attributes for STACK in " + place(file, line));
    // Without RAM= the lookup yields an empty string, which Linker::AddStackDesc takes as no
    // region named.
    return StackDesc(number(values["SIZE"]), values["RAM"]);
}

unsigned long Parser::parseHeap(std::istream& in, const std::string& file, int line) {
    std::map<std::string, std::string> values;
    bool unused = false;
    if (!readAttributes(in, {"MINSIZE"}, false, values, unused) || !values.count("MINSIZE"))
        usage("Invalid attributes for HEAP in " + place(file, line));
    return number(values["MINSIZE"]);
}

SectionDesc Parser::parseSection(std::istream& in, const std::string& file, int line) {
    std::map<std::string, std::string> values;
    bool unused = false;
    if (!readAttributes(in, {"NAME", "ROM", "RAM"}, false, values, unused) ||
        !values.count("NAME") || (!values.count("ROM") && !values.count("RAM")))
        usage("Invalid attributes for SECTION in " + place(file, line));
    // The one of ROM and RAM left out becomes an empty string, which Linker::AddSectionDesc does
    // not look up. It looks up the other at once, so a region must be declared before the SECTION
    // that uses it.
    return SectionDesc(values["NAME"], values["ROM"], values["RAM"]);
}

// A name with a directory part is taken as it is; any other is looked for in
// the current directory, then in the command-file search directories.
std::string Parser::findCmdFile(const std::string& name, std::string& why) const {
    std::vector<std::string> dirs = {"."};
    // cLkrPaths grows as LKRPATH statements are read, so a directory serves only the INCLUDEs
    // after it.
    dirs.insert(dirs.end(), cLkrPaths.begin(), cLkrPaths.end());
    return platform::findInput(name, dirs, why);
}

void Parser::parseCmdFile(const std::string& given, ParserClient& client) {
    std::string why;
    std::string name = findCmdFile(given, why);
    if (name.empty()) usage("Could not find linker command file '" + given + "'.");
    // Nothing but a regular file is opened: a device never ends, and a FIFO
    // would hold the open until a writer comes.
    if (why.empty()) why = platform::inputRefusal(name);
    if (!why.empty()) usage("Could not open '" + name + "': " + why + ".");
    // Binary mode keeps the '\r' of a CRLF line end on every platform, so the reading loop takes
    // it off.
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) usage("Could not open '" + name + "': " + std::strerror(errno) + ".");
    platform::noteInput(name);
    for (const std::string& seen : cCmdFiles)
        if (seen == name) usage("Multliple inclusion of linker command file '" + name + "' ");
    // Recorded before the first line is read, so a file that includes itself under the same name
    // is refused. The name stays after the file is done, so a second INCLUDE of it is refused too.
    cCmdFiles.push_back(name);

    // Lines of any length are read whole: cutting a long line would drop its
    // statements and everything after it without a word.
    std::string msg;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        parseLine(text, name, line, client, msg);
    }
}

void Parser::parseLine(const std::string& raw, const std::string& file, int line,
                       ParserClient& client, std::string& msg) {
    std::string text = raw;
    eatComments(text);
    std::istringstream in(text);
    std::string keyword;
    // One round for each statement. LIBPATH and LKRPATH take a single token, so another statement
    // may follow on the line; FILES and INCLUDE read on until extractToken fails. A blank or
    // comment-only line gives no keyword and does nothing.
    while (in >> keyword) {
        std::string token;
        std::vector<std::string> pieces;
        if (keyword == "LIBPATH" || keyword == "LKRPATH") {
            bool lib = keyword == "LIBPATH";
            std::string refusal = lib ? "Illegal <libpath> for LIBPATH in " + place(file, line)
                                      : "Illegal <lkrpath> for LKRPATH in " + place(file, line);
            if (!extractToken(in, token)) usage(refusal);
            pieces = split(token, ';');
            if (pieces.empty()) usage(refusal);
            for (const std::string& piece : pieces) {
                if (!isDir(piece)) usage(refusal);
                // LIBPATH directories go to the client for the link's own inputs; LKRPATH ones
                // stay in the parser for findCmdFile.
                if (lib) {
                    if (!client.AddLibPath(piece, msg)) usage(msg);
                } else {
                    cLkrPaths.push_back(piece);
                }
            }
        } else if (keyword == "FILES") {
            bool any = false;
            // The loop ends the same way for a finished list and for a bare FILES; any tells them
            // apart, so that the bare one is refused.
            while (extractToken(in, token)) {
                any = true;
                if (isObjectFile(token)) {
                    if (!client.AddObjectFile(token, msg)) usage(msg);
                } else if (isLibraryFile(token)) {
                    if (!client.AddLibraryFile(token, msg)) usage(msg);
                } else {
                    usage("Illegal <filename> for FILES in " + place(file, line));
                }
            }
            if (!any) usage("Illegal <filename> for FILES in " + place(file, line));
        } else if (keyword == "INCLUDE") {
            bool any = false;
            while (extractToken(in, token)) {
                any = true;
                if (!isCmdFile(token))
                    usage("Illegal <filename> for INCLUDE in " + place(file, line));
                // Each nested file is read by a nested call: a chain of
                // thousands would exhaust the stack.
                if (cIncludeDepth >= kMaxIncludeDepth)
                    usage("INCLUDE nests command files more than " + std::to_string(kMaxIncludeDepth) +
                          " deep in " + place(file, line));
                // Raised only around the nested call, so files included one after another do not
                // add up; only a chain of files does.
                ++cIncludeDepth;
                parseCmdFile(token, client);
                --cIncludeDepth;
            }
            if (!any) usage("Illegal <filename> for INCLUDE in " + place(file, line));
        } else if (keyword == "DATABANK") {
            // The keyword goes along for the messages and the FILL rule. The three data region
            // statements differ only in the client operation they reach.
            if (!client.AddDataBank(parseMemory(in, keyword, file, line, ram), msg)) usage(msg);
        } else if (keyword == "CODEPAGE") {
            if (!client.AddCodePage(parseMemory(in, keyword, file, line, rom), msg)) usage(msg);
        } else if (keyword == "SHAREBANK") {
            if (!client.AddShareBank(parseMemory(in, keyword, file, line, ram), msg)) usage(msg);
        } else if (keyword == "ACCESSBANK") {
            if (!client.AddAccessBank(parseMemory(in, keyword, file, line, ram), msg)) usage(msg);
        } else if (keyword == "SECTION") {
            if (!client.AddSectionDesc(parseSection(in, file, line), msg)) usage(msg);
        } else if (keyword == "STACK") {
            if (!client.AddStackDesc(parseStack(in, file, line), msg)) usage(msg);
        } else if (keyword == "HEAP") {
            if (!client.AddMinHeapSize(parseHeap(in, file, line), msg)) usage(msg);
        } else {
            // Keywords match exactly, so "files" in small letters ends here.
            usage("Unrecognized input in " + place(file, line) + ": " + keyword);
        }
    }
}

}  // namespace linker
