#include "tools/common/Report.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

void reportError(const std::string&, const std::string& message, bool fatal) {
    std::printf("Error - %s\n", message.c_str());
    std::fflush(stdout);
    if (fatal) std::exit(1);
}

void reportWarning(const std::string&, const std::string&) {}

}  // namespace tools
