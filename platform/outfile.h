// Output files that replace their earlier version only when complete.
//
// Every output is written under a temporary name in the output's own
// directory and renamed over the final name only by commit(), so a failed
// write, a full disk or a killed run leaves the earlier file as it was. While
// any temporary exists, SIGTERM and SIGINT remove it before the program ends
// (with the signal, so the caller sees a failure), and so does exit(). A
// final name that exists and is neither a regular file nor a symbolic link
// (a directory, a device such as /dev/full, a pipe) is refused, never
// replaced. A symbolic link is never written through: the new file replaces
// the link and the link's target stays as it was.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    explicit OutputFile(const std::string& path) { open(path); }
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Why open() would refuse the final name `path` before creating
    // anything ("it exists and is not a regular file"), or "" when it would
    // not: lets a program refuse a bad output name before it starts work.
    static std::string refusal(const std::string& path);

    // Creates the temporary for the final name `path`. False (with error()
    // saying why) when the name is refused or the temporary cannot be made.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0 || stream_ != nullptr; }

    // The temporary as a stdio stream ("wb"); null when not open.
    std::FILE* stream();
    // The temporary's name, for writers that open a stream of their own on
    // it (they must close it before commit()).
    const std::string& temporaryName() const { return temp_; }
    // The final name as given to open().
    const std::string& path() const { return path_; }

    // Flushes and closes the temporary and renames it over the final name.
    // False (with error() set, the temporary removed, the earlier file kept)
    // when any write failed or the rename did.
    bool commit();
    // For a writer that saw a write to stream() fail: removes the temporary
    // (the earlier file stays), with error() saying why the write failed
    // where the system can still tell ("No space left on device").
    void abandon();
    // Removes the temporary; the earlier file stays. Harmless when not open.
    void discard();

    // Why the last open() or commit() failed, without the file's name (say
    // "it exists and is not a regular file" or "No space left on device"):
    // callers put it after their own message naming the file.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& text);
    // Flushes and closes the temporary; the first error met, or 0.
    int closeTemporary();

    std::string path_;    // final name as given
    std::string target_;  // the name renamed over (the final name itself)
    std::string temp_;
    std::string error_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;
};

}  // namespace platform
