// Output files that replace their earlier version only when complete.
//
// Every output is written under a temporary name in the output's own
// directory and renamed over the final name only by commit(), so a failed
// write, a full disk or a killed run leaves the earlier file as it was. While
// any temporary exists, SIGTERM, SIGINT and SIGHUP remove it before the
// program ends (with the signal, so the caller sees a failure), and so does
// exit(). A final name that is, or links to, a character device or a FIFO
// (/dev/null, a terminal, a pipe) is written straight into, with no
// temporary and no rename, and the link stays. A symbolic link that is
// dangling or names a regular file is never written through: the new file
// replaces the link and the link's target stays as it was. Any other kind of
// name (a directory, a link to one, a block device) is refused, and so is a
// name that is the same file as one of the run's inputs (platform/infile.h).
#pragma once

#include <sys/types.h>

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
    // anything ("it exists and is not a regular file", "it is the same file
    // as the input 'x.c'"), or "" when it would not: lets a program refuse a
    // bad output name before it starts work.
    static std::string refusal(const std::string& path);

    // Creates the temporary for the final name `path`, or opens the device
    // or FIFO it names. False (with error() saying why) when the name is
    // refused or the file cannot be made or opened.
    bool open(const std::string& path);
    // Creates a temporary beside `path` for the program's own use, whatever
    // `path` is; it is never put in place (commit() is not for it) and is
    // removed with discard(), the object, a signal or exit().
    bool openScratch(const std::string& path);
    bool isOpen() const { return fd_ >= 0 || stream_ != nullptr; }
    // True when the output goes straight into a device or FIFO.
    bool direct() const { return direct_; }

    // The temporary as a stdio stream ("wb"); null when not open.
    std::FILE* stream();
    // The temporary's name, for writers that open a stream of their own on
    // it (they must close it before commit()).
    const std::string& temporaryName() const { return temp_; }
    // The final name as given to open().
    const std::string& path() const { return path_; }

    // Flushes and closes the temporary and renames it over the final name.
    // False (with error() set, the temporary removed, the earlier file kept)
    // when any write failed or the rename did, or when the final name has
    // become the same file as an input read since open().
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
    bool createTemporary(const std::string& near, mode_t mode);
    // Flushes and closes the temporary; the first error met, or 0.
    int closeTemporary();

    std::string path_;    // final name as given
    std::string target_;  // the name renamed over (the final name itself)
    std::string temp_;
    std::string error_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;
    bool direct_ = false;
};

}  // namespace platform
