// Files named for reading. A reader takes its input whole, so the name must
// lead to something with an end: a device such as /dev/zero never ends, and
// a FIFO keeps the open waiting for a writer that may never come, then gives
// as much as the writer sends.
//
// The run's inputs are noted as they are read, so that no output of the run
// replaces or removes one of them: an output that is the same file as an
// input (by any spelling, a link or a second hard link) is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why `path` may not be read, or "" when it may. A link is judged by what it
// leads to; anything but a regular file is refused ("it exists and is not a
// regular file"). Only the name is looked at, never opened, so the check
// cannot wait on a FIFO. A name that leads nowhere (or cannot be looked at)
// gives "": the open that follows reports it as it always has.
std::string inputRefusal(const std::string& path);

// The same look for a reader that reports every failure itself: a name that
// cannot be looked at gives the system's reason ("No such file or
// directory", "Too many levels of symbolic links"). When the name may be
// read, `size` is the file's length, so the reader need not ask again.
std::string readerRefusal(const std::string& path, std::uint64_t& size);

// Where the input `name` is: a name with a directory part as it is, any
// other in each of `dirs` in order. "" when it is nowhere. A candidate that
// cannot be looked at for a reason other than its absence (a link loop, a
// name too long) ends the search: it is returned with the system's reason
// in `why`, which is "" otherwise.
std::string findInput(const std::string& name, const std::vector<std::string>& dirs, std::string& why);
// From this call on, noteInput() keeps what it is given: every program calls
// it at its start. Before it (a library used by a test in its own process,
// say) nothing is noted and no output is refused as an input.
void guardInputs();
// Notes `path` as one of the run's inputs. Only the name is kept; the file
// is looked at when an output name is checked against the inputs, so that a
// run whose outputs do not exist yet costs nothing more.
void noteInput(const std::string& path);
// Notes `path` as a file the run reads and then writes again on purpose (a
// library updated in place): under exactly this name it counts as no input.
void noteUpdatedFile(const std::string& path);
// The input noted so far (as it was named) that is the same file as `path`,
// followed through links, or "" when none is.
std::string inputSameAs(const std::string& path);
// "it is the same file as the input 'NAME'" when `path` is one of the
// inputs noted so far, otherwise "".
std::string sameAsInputRefusal(const std::string& path);

}  // namespace platform
