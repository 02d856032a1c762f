/*
 * Makes the platform calls first, then scans every argument for a quiet switch before deciding on
 * the banner.
 */
#include "tools/common/StartUp.h"

#include <cstdio>

#include "objfile/Error.h"
#include "objfile/Version.h"
#include "platform/path.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

namespace tools {

bool startUp(int argc, char** argv, const std::string& banner) {
    platform::watchSignals();
    platform::guardInputs();
    bool quiet = false;
    // The switch stays in argv, so the caller's own parsing meets it again.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-q" || a == "/q" || a == "-Q" || a == "/Q") && platform::isSwitchArgument(a)) {
            Error::quiet(true);
            quiet = true;
        }
    }
    if (!quiet) std::printf("%s\n%s\n", banner.c_str(), Version::notice().c_str());
    return quiet;
}

// The name is compared case-sensitively: "o" matches "-o" and "/o" but not "-O".
bool isSwitch(const std::string& arg, const char* name) {
    return (arg == std::string("-") + name || arg == std::string("/") + name) && platform::isSwitchArgument(arg);
}

}  // namespace tools
