// A library's members as a listing shows them, read from the member headers
// and the few parts of each member that its size and the checks need.
#pragma once

#include <string>
#include <vector>

#include "objfile/Archive.h"
#include "objfile/LeanRead.h"

namespace objfile {

// The same members, reports and answer as Archive::list(fileName, ...),
// with less reading: every member's headers, symbols and string table are
// looked at in place, and its contents, line records and relocations are
// only checked to lie inside the file. A library with anything unusual in
// it is read by Archive::list.
bool listLibrary(const std::string& fileName, std::vector<Archive::Listed>& members);

// The reading in place alone: false, with nothing reported, when the
// library needs the full reading (or the file changed while it was read).
bool listInPlace(const std::string& fileName, std::vector<Archive::Listed>& members);
// The same from a file already opened.
bool listInPlace(InputFile& file, std::vector<Archive::Listed>& members);

}  // namespace objfile
