// The time stamp written into output files: time() normally, or the value of
// SOURCE_DATE_EPOCH when it is set, so that outputs can be reproduced byte
// for byte.
#pragma once

#include <ctime>

namespace platform {

std::time_t fileTimestamp();

}  // namespace platform
