// Path helpers in place of the original platform's path calls. '/' is the
// directory separator; no length limits apply.
#pragma once

#include <string>

namespace platform {

// Absolute, lexically normal form of a path; the file need not exist.
std::string fullPath(const std::string& path);

// The directory part of a program's own argv[0]: the text up to and including
// the last '/', or "./" when there is none.
std::string pathdir(const std::string& argv0);

// The directory of the running program's own executable as the system
// resolves it (/proc/self/exe: symbolic links followed, found through PATH or
// not), with '/' appended; pathdir(argv0) when the system cannot tell.
std::string executableDirectory(const std::string& argv0);

// A path split into its directory (with trailing '/', or empty), base name
// without extension, and extension (with its '.', or empty).
struct PathParts {
    std::string dir;
    std::string name;
    std::string ext;
};
PathParts splitPath(const std::string& path);
std::string makePath(const std::string& dir, const std::string& name, const std::string& ext);

// The last component of a path (name and extension).
std::string baseName(const std::string& path);

// The path with its extension replaced (ext includes the '.', or is empty to drop it).
std::string replaceExtension(const std::string& path, const std::string& ext);

bool fileExists(const std::string& path);

// True for a command-line switch: an argument starting with '-', or with '/'
// unless it names an existing file or directory (an absolute path such as
// /home/me/prog.asm is a file, not a switch).
bool isSwitchArgument(const std::string& arg);
bool directoryExists(const std::string& path);
// Removes a regular file (or a symbolic link); true when it is gone afterwards
// (also when it never existed). Device nodes, directories, links to a device
// or FIFO and the run's inputs (platform/infile.h) are left alone and give
// false.
bool removeFile(const std::string& path);
std::string currentDirectory();

}  // namespace platform
