// The librarian's commands: create, list, delete, add or replace, extract.
// Every command works on the whole library in memory and writes the file
// only after all of its checks passed.
#pragma once

#include "tools/dresk/ArParserClient.h"

#include <list>
#include <string>

class Archiver : public ArParserClient {
public:
    bool AddCommand(Command cmd, const std::string& archive, const std::list<std::string>& members,
                    std::string& message) override;
    // Runs the accepted command; false when there is none or it failed.
    bool run();
    // The library the command works on.
    const std::string& library() const { return cArchive; }

    bool cmdCreate();
    bool cmdList();
    bool cmdDelete();
    bool cmdReplace();
    bool cmdExtract();

    // The date text of a member list line for a file-header time stamp.
    static std::string dateText(std::uint32_t timestamp);

private:
    Command cCmd = ArParserClient::cmdCreate;
    std::string cArchive;
    std::list<std::string> cMembers;
    bool cHasCmd = false;
};
