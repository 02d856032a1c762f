// The librarian's command line: "[/q] /{ctdrx} LIBRARY [MEMBER...]".
#pragma once

#include "tools/dresk/ArParserClient.h"

#include <string>

class ArParser {
public:
    // Parses argv[1..]; returns only when the client accepted a command or
    // when no command was given in quiet mode. Every error ends the program.
    void parse(int argc, char** argv, ArParserClient& client);

    [[noreturn]] static void usage(const std::string& message);
    [[noreturn]] static void showHelp();
    static bool isArchiveFile(const std::string& name);
    static bool isObjectFile(const std::string& name);
    static bool isFile(const std::string& name);
    static bool isNum(const std::string& text);
};
