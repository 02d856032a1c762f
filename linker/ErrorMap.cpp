// The partial map file written when a link stops at or after placement: it
// shows which sections had been placed in which regions. A completed link
// writes the full map file instead.
#include <ctime>
#include <string>

#include "linker/Linker.h"
#include "objfile/Error.h"
#include "objfile/WriteFile.h"
#include "objfile/Version.h"
#include "platform/timestamp.h"

namespace linker {

void Linker::writeErrorMapFile() {
    if (cMapFile.empty()) return;
    std::string out;
    std::time_t now = platform::fileTimestamp();
    out += Version::linker();
    out += "\nLinker Error Map File - Created ";
    out += std::ctime(&now);
    out += "\n*Warning* - This is only a partial map file due to a link time error.\n"
           "   Only sections which were allocated prior to the error are shown below.\n\n";
    const std::pair<const char*, const std::vector<Memory>*> groups[] = {
        {"CODEPAGES:", &cCodePage},
        {"SHAREBANKS:", &cShareBanks},
        {"DATABANKS:", &cDataBanks},
        {"ACCESSBANKS:", &cAccessBanks},
    };
    for (const auto& [title, regions] : groups) {
        out += title;
        out += '\n';
        bool first = true;
        for (const Memory& region : *regions) {
            region.display(out, first);
            first = false;
        }
        out += '\n';
    }
    // A partial map the user cannot rely on is reported, as the full map's
    // writer does; the link itself goes on.
    objfile::writeOutputFile(cMapFile, out, "Linker::writeErrorMapFile()", "map file");
}

}  // namespace linker
