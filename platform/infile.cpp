#include "platform/infile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr const char* NOT_REGULAR = "it exists and is not a regular file";

// A look at the name, following links: 0, or the errno of the failure.
int look(const std::string& path, struct stat& st) {
    if (path.empty()) return ENOENT;
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace

std::string inputRefusal(const std::string& path) {
    struct stat st {};
    if (look(path, st) != 0 || S_ISREG(st.st_mode)) return "";
    return NOT_REGULAR;
}

std::string readerRefusal(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    size = 0;
    if (const int error = look(path, st); error != 0) return std::strerror(error);
    if (!S_ISREG(st.st_mode)) return NOT_REGULAR;
    size = static_cast<std::uint64_t>(st.st_size);
    return "";
}

std::string findInput(const std::string& name, const std::vector<std::string>& dirs, std::string& why) {
    why.clear();
    // True when `path` exists; a failure other than absence stops the search.
    auto present = [&](const std::string& path) {
        struct stat st {};
        const int error = look(path, st);
        if (error != 0 && error != ENOENT && error != ENOTDIR) why = std::strerror(error);
        return error == 0 || !why.empty();
    };
    if (name.find('/') != std::string::npos) return present(name) ? name : std::string();
    for (const std::string& dir : dirs) {
        std::string candidate = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
        if (present(candidate)) return candidate;
    }
    return std::string();
}

}  // namespace platform
