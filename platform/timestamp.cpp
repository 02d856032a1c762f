/*
 * Reads the time stamp from the environment, falling back to the clock when unusable.
 */
#include "timestamp.h"

#include <cstdlib>
#include <cerrno>

namespace platform {

std::time_t fileTimestamp() {
    const char* pinned = std::getenv("SOURCE_DATE_EPOCH");
    // An empty value would otherwise parse as 0.
    if (pinned != nullptr && *pinned != '\0') {
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it.
        errno = 0;
        long long value = std::strtoll(pinned, &end, 10);
        if (errno == 0 && end != nullptr && *end == '\0' && value >= 0) {
            return static_cast<std::time_t>(value);
        }
    }
    return std::time(nullptr);
}

}  // namespace platform
