// Reads the command line and every linker command file, handing each item at
// once to a ParserClient. Every refusal ends the program through usage().
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "linker/Memory.h"
#include "linker/ParserClient.h"
#include "linker/SecDesc.h"
#include "linker/StkDesc.h"

namespace linker {

class Parser {
public:
    void parse(int argc, const char* const* argv, ParserClient& client);
    void parseCmdFile(const std::string& name, ParserClient& client);

    [[noreturn]] static void usage(const std::string& message);
    [[noreturn]] static void showHelp();

    static bool isDir(const std::string& text);
    static bool isFile(const std::string& text);
    // "-x" and "/x" are switches, except a "/..." that names an existing file.
    static bool isSwitch(const std::string& text);
    static bool isNum(const std::string& text);
    static bool isObjectFile(const std::string& text);
    static bool isLibraryFile(const std::string& text);
    static bool isCmdFile(const std::string& text);

    static Memory parseMemory(std::istream& in, const std::string& keyword,
                              const std::string& file, int line, MemType type);
    static StackDesc parseStack(std::istream& in, const std::string& file, int line);
    static unsigned long parseHeap(std::istream& in, const std::string& file, int line);
    static SectionDesc parseSection(std::istream& in, const std::string& file, int line);
    static void eatComments(std::string& text);

    // Command files nest no deeper than this through INCLUDE.
    static constexpr int kMaxIncludeDepth = 100;

    const std::vector<std::string>& cmdFiles() const { return cCmdFiles; }
    const std::vector<std::string>& lkrPaths() const { return cLkrPaths; }

private:
    std::string findCmdFile(const std::string& name, std::string& why) const;
    void parseLine(const std::string& text, const std::string& file, int line,
                   ParserClient& client, std::string& msg);

    std::vector<std::string> cCmdFiles;
    std::vector<std::string> cLkrPaths;
    // How many command files are being read at once, one inside the other.
    int cIncludeDepth = 0;
};

}  // namespace linker
