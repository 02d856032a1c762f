// Writes a whole output file of the tool chain: under a temporary name in
// its directory, renamed over the final name only when complete, so a failed
// write or a killed run leaves the earlier file as it was.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace objfile {

// Writes to name what `build` puts into the stream it is given. The name is
// checked (and its temporary made) before `build` runs. On failure reports
// "Could not open WHAT 'NAME' for writing." or "Could not write WHAT 'NAME':
// REASON." through Error::report with `where` and returns false; so does a
// `build` that returns false (after reporting its own error).
bool writeOutputFile(const std::string& name, const std::function<bool(std::ostream&)>& build,
                     const char* where, const char* what);
bool writeOutputFile(const std::string& name, const std::string& bytes, const char* where, const char* what);

// For a file that is read before it is written again: true when
// writeOutputFile would accept the name and reading it cannot block (it is
// no pipe, nor a link to one); otherwise reports the refusal as a failed
// open does and returns false.
bool updatableFile(const std::string& name, const char* where, const char* what);

// For a file that is only read: true when reading it cannot block (it is a
// regular file, a link to one, or nothing at all, which the read itself
// reports); otherwise reports "Could not open WHAT 'NAME' for reading:
// REASON." and returns false.
bool readableFile(const std::string& name, const char* where, const char* what);

}  // namespace objfile
