// The last line of every program: an exception that escapes its work
// (memory that ran out, or any other) becomes a message and exit status 1,
// never an abort.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Runs `work` and returns what it returns. When an exception escapes it,
// `report` gets the reason ("out of memory", or the exception's own text)
// and the program ends with exit(1), so that its temporaries go as at any
// other exit. `report` names the file the program was working on.
int guarded(const std::function<int()>& work, const std::function<void(const std::string& reason)>& report);

}  // namespace platform
