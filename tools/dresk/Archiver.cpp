#include "tools/dresk/Archiver.h"

#include "objfile/Archive.h"
#include "objfile/Coff.h"
#include "objfile/Error.h"
#include "objfile/WriteFile.h"
#include "objfile/LibraryListing.h"
#include "platform/infile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

using Members = std::vector<std::unique_ptr<Coff>>;

Members::iterator findMember(Members& members, const std::string& name) {
    return std::find_if(members.begin(), members.end(),
                        [&name](const std::unique_ptr<Coff>& c) { return c->cName == name; });
}

void notAMember(const std::string& name, const std::string& archive) {
    Error::report(Error::error, "Archiver",
                  "'" + name + "' is not a member of library '" + archive + "'.");
}

// A member is written to the path its name gives, relative to the current
// directory. A name from a library file must not reach outside it.
bool safeMemberPath(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// A folder on the way to the member's file that is a symbolic link could lead
// anywhere: the extraction would write outside the current directory.
bool throughLink(const std::string& name) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(name.substr(0, slash), ec))) return true;
    }
    return false;
}

bool extractMember(Coff& member) {
    if (throughLink(member.cName)) {
        Error::report(Error::error, "Archiver::cmdExtract()",
                      "Member name '" + member.cName + "' leads through a symbolic link; not extracted.");
        return false;
    }
    if (!safeMemberPath(member.cName)) {
        Error::report(Error::error, "Archiver::cmdExtract()",
                      "Member name '" + member.cName +
                          "' is not a relative path inside the current directory; not extracted.");
        return false;
    }
    if (!Error::isQuiet()) {
        std::printf("Extracting member '%s'.\n", member.cName.c_str());
        std::fflush(stdout);
    }
    return member.write();
}

// Every command but /c reads the library first, and a read of a FIFO (or
// of a link to one) would wait for a writer for ever: such a name is
// refused before anything opens it. /r and /d write the library again, so
// they refuse a name the written library could not replace, with the
// message of a refused output.
bool readableLibrary(const std::string& name, ArParserClient::Command cmd) {
    if (cmd == ArParserClient::cmdDelete || cmd == ArParserClient::cmdReplace)
        return objfile::updatableFile(name, "Archive::write()", "library file");
    return objfile::readableFile(name, "Archive::make()", "library file");
}

}  // namespace

bool Archiver::AddCommand(Command cmd, const std::string& archive,
                          const std::list<std::string>& members, std::string&) {
    if (cHasCmd) return false;
    cCmd = cmd;
    cArchive = archive;
    cMembers = members;
    cHasCmd = true;
    return true;
}

bool Archiver::run() {
    if (!cHasCmd) return false;
    // A library made of itself would lose its members: refused before the
    // library is read or written.
    if (cCmd == ArParserClient::cmdCreate || cCmd == ArParserClient::cmdReplace) {
        for (const std::string& name : cMembers) platform::noteInput(name);
        if (std::string why = platform::sameAsInputRefusal(cArchive); !why.empty()) {
            Error::report(Error::error, "Archive::write()",
                          "Could not open library file '" + cArchive + "' for writing: " + why + ".");
            return false;
        }
    }
    if (cCmd != ArParserClient::cmdCreate && !readableLibrary(cArchive, cCmd)) return false;
    switch (cCmd) {
    case ArParserClient::cmdCreate:
        return cmdCreate();
    case ArParserClient::cmdList:
        return cmdList();
    case ArParserClient::cmdDelete:
        return cmdDelete();
    case ArParserClient::cmdReplace:
        return cmdReplace();
    case ArParserClient::cmdExtract:
        return cmdExtract();
    }
    return false;
}

bool Archiver::cmdCreate() {
    Archive library;
    library.cName = cArchive;
    for (const std::string& name : cMembers) {
        std::unique_ptr<Coff> object = Coff::make(name);
        if (!object) return false;
        library.cCoffs.push_back(std::move(object));
    }
    if (!library.makeSymbols()) return false;
    return library.write();
}

std::string Archiver::dateText(std::uint32_t timestamp) {
    std::time_t t = static_cast<std::time_t>(timestamp);
    std::tm local{};
    char text[64];
    // asctime's layout, without its line end.
    if (localtime_r(&t, &local) == nullptr ||
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) == 0) {
        return "(unknown date)";
    }
    return text;
}

bool Archiver::cmdList() {
    // A listing needs each member's name, size and date only: the members
    // are checked as a full read checks them, but no model is built.
    std::vector<Archive::Listed> members;
    if (!objfile::listLibrary(cArchive, members)) return false;
    if (Error::isQuiet()) return true;
    // Members made together share their time stamps: each text is made once.
    std::uint32_t shownDate = 0;
    std::string date;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const Archive::Listed& member = members[k];
        if (k == 0 || member.date != shownDate) {
            shownDate = member.date;
            date = dateText(member.date);
        }
        std::string quoted = "'" + member.name + "'";
        std::printf("Member: %-25s  Size: %-6d Date: %s \n", quoted.c_str(), static_cast<int>(member.size),
                    date.c_str());
    }
    std::fflush(stdout);
    return true;
}

bool Archiver::cmdDelete() {
    std::unique_ptr<Archive> library = Archive::make(cArchive);
    if (!library) return false;
    bool allFound = true;
    for (const std::string& name : cMembers) {
        auto it = findMember(library->cCoffs, name);
        if (it == library->cCoffs.end()) {
            notAMember(name, cArchive);
            allFound = false;
        } else {
            library->cCoffs.erase(it);
        }
    }
    if (!allFound) return false;
    if (!library->makeSymbols()) return false;
    return library->write();
}

bool Archiver::cmdReplace() {
    std::unique_ptr<Archive> library = Archive::make(cArchive);
    if (!library) return false;
    for (const std::string& name : cMembers) {
        std::unique_ptr<Coff> object = Coff::make(name);
        if (!object) return false;
        auto it = findMember(library->cCoffs, name);
        if (it != library->cCoffs.end()) {
            *it = std::move(object);
        } else {
            library->cCoffs.push_back(std::move(object));
        }
    }
    if (!library->makeSymbols()) return false;
    return library->write();
}

bool Archiver::cmdExtract() {
    std::unique_ptr<Archive> library = Archive::make(cArchive);
    if (!library) return false;
    if (cMembers.empty()) {
        for (const auto& member : library->cCoffs) {
            if (!extractMember(*member)) return false;
        }
        return true;
    }
    bool allFound = true;
    for (const std::string& name : cMembers) {
        if (findMember(library->cCoffs, name) == library->cCoffs.end()) {
            notAMember(name, cArchive);
            allFound = false;
        }
    }
    if (!allFound) return false;
    for (const std::string& name : cMembers) {
        if (!extractMember(**findMember(library->cCoffs, name))) return false;
    }
    return true;
}
