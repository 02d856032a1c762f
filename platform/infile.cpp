#include "platform/infile.h"

#include <sys/stat.h>

namespace platform {

std::string inputRefusal(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return "it exists and is not a regular file";
}

}  // namespace platform
