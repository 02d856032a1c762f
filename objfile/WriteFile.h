// Writes a whole output file of the tool chain: under a temporary name in
// its directory, renamed over the final name only when complete, so a failed
// write or a killed run leaves the earlier file as it was.
#pragma once

#include <string>

namespace objfile {

// Writes bytes to name. On failure reports "Could not open WHAT 'NAME' for
// writing." or "Could not write WHAT 'NAME': REASON." through Error::report
// with `where`, and returns false.
bool writeOutputFile(const std::string& name, const std::string& bytes, const char* where, const char* what);

}  // namespace objfile
