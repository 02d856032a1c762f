// The tools report through the shared error facility; these two calls keep
// the where-text / message order in one place.
#pragma once

#include <string>

namespace tools {

// An error: counted, printed after "Error - " unless quiet. A fatal one ends
// the run with exit code 1 after the counts.
void reportError(const std::string& where, const std::string& message, bool fatal = false);
// A warning: counted, printed after "Warning - " in verbose mode only.
void reportWarning(const std::string& where, const std::string& message);

}  // namespace tools
