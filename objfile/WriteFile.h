// Writes a whole output file of the tool chain: under a temporary name in
// its directory, renamed over the final name only when complete, so a failed
// write or a killed run leaves the earlier file as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "platform/outfile.h"

namespace objfile {

// Writes to name what `build` puts into the stream it is given. The name is
// checked (and its temporary made) before `build` runs. On failure reports
// "Could not open WHAT 'NAME' for writing." or "Could not write WHAT 'NAME':
// REASON." through Error::report with `where` and returns false; so does a
// `build` that returns false (after reporting its own error).
bool writeOutputFile(const std::string& name, const std::function<bool(std::ostream&)>& build,
                     const char* where, const char* what);
bool writeOutputFile(const std::string& name, const std::string& bytes, const char* where, const char* what);

// An output file written a piece at a time, for a writer whose text is too
// large to hold whole: it appends to a buffer of its own and hands it over
// whenever it holds a piece or more. The file goes in place only at commit,
// under the same rules and with the same reports as writeOutputFile.
class OutputPieces {
public:
    static constexpr std::size_t PIECE = std::size_t{1} << 16;

    // Creates the temporary for `name`; false after reporting "Could not
    // open WHAT 'NAME' for writing: REASON." with `where`.
    bool open(const std::string& name, const char* where, const char* what);
    // Writes the text when it holds a piece or more, and empties it then.
    void put(std::string& text) {
        if (text.size() >= PIECE) {
            write(text.data(), text.size());
            text.clear();
        }
    }
    void write(const char* bytes, std::size_t count);
    // Writes the rest of the text and puts the file in place; false after
    // reporting "Could not write WHAT 'NAME': REASON.".
    bool commit(const std::string& rest);

private:
    platform::OutputFile cFile;
    std::string cName;
    const char* cWhere = "";
    const char* cWhat = "";
    bool cWritten = true;
};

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
