// Files named for reading. A reader takes its input whole, so the name must
// lead to something with an end: a device such as /dev/zero never ends, and
// a FIFO keeps the open waiting for a writer that may never come, then gives
// as much as the writer sends.
#pragma once

#include <string>

namespace platform {

// Why `path` may not be read, or "" when it may. A link is judged by what it
// leads to; anything but a regular file is refused ("it exists and is not a
// regular file"). Only the name is looked at, never opened, so the check
// cannot wait on a FIFO. A name that leads nowhere (or cannot be looked at)
// gives "": the open that follows reports it as it always has.
std::string inputRefusal(const std::string& path);

}  // namespace platform
