// What the librarian's command line hands over: one command, the library
// name and the member names.
#pragma once

#include <list>
#include <string>

class ArParserClient {
public:
    enum Command { cmdCreate = 0, cmdList = 1, cmdDelete = 2, cmdReplace = 3, cmdExtract = 4 };

    virtual ~ArParserClient() = default;
    // Accepts the command; false when it cannot (the parser then reports
    // `message`, or its default usage line when the message is empty).
    virtual bool AddCommand(Command cmd, const std::string& archive,
                            const std::list<std::string>& members, std::string& message) = 0;
};
