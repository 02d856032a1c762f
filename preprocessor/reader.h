// Translation phases 1 and 2 over one file's bytes: trigraphs replaced
// (everywhere, literals included), line splices removed, CRLF line ends made
// "\n". What is left is the text the lexer reads, with a table that gives
// each of its offsets the physical line it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brastel {

// A file's bytes mapped read-only, unmapped when dropped. Reading a large
// file where the system keeps it costs neither a zeroed buffer nor a copy.
//
// Another process may cut the file short while it is mapped: a read of a
// page past its new end would then end the program by SIGBUS. A handler
// puts zero-filled pages in their place instead and marks the mapping cut,
// so that the reads go on harmlessly and the run can stop with a message.
// Any other SIGBUS (a fault elsewhere, or one another process sends) takes
// the action that was there before the handler.
class FileMapping {
public:
    FileMapping() = default;
    // `size` bytes of the open file `fd` from its start; empty when the
    // system will not map them (the caller then reads the file).
    FileMapping(int fd, size_t size);
    FileMapping(FileMapping&& other) noexcept : bytes(other.bytes), length(other.length), region(other.region) {
        other.bytes = nullptr;
        other.length = 0;
        other.region = nullptr;
    }
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() { unmap(); }

    // The memory of the whole pages in [from, to) goes back to the system:
    // read again, they come back from the file as they were.
    void release(const char* from, const char* to) const;

    bool empty() const { return bytes == nullptr; }
    const char* data() const { return bytes; }
    size_t size() const { return length; }
    // The file was found shorter than when it was mapped: some of what
    // data() holds reads as zero bytes, not as the file's.
    bool cut() const;

private:
    void unmap();
    const char* bytes = nullptr;
    size_t length = 0;
    struct Region* region = nullptr;  // where the handler finds the mapping
};

// How many times, in the whole process, a mapping was found cut: a run
// compares it with the count it started with, one load per token.
unsigned long mappingsCut();

struct SourceText {
    std::string text;                  // phases 1-2 done; ends with "\n" unless empty
    std::vector<uint32_t> lineStarts;  // offset in the text where each physical line (from 1) begins
    bool missingFinalNewline = false;
    // A file whose bytes needed no change is its own text, where it lies
    // mapped; `text` is empty then.
    FileMapping mapped;

    // A mapped text whose file was cut short while it was read (its last
    // byte, a line end when it was mapped, reads otherwise then).
    bool changed() const { return !mapped.empty() && (mapped.cut() || mapped.data()[mapped.size() - 1] != '\n'); }

    const char* data() const { return mapped.empty() ? text.data() : mapped.data(); }
    size_t size() const { return mapped.empty() ? text.size() : mapped.size(); }
    // Bytes passed that are not read again (a comment's): a mapped text's
    // memory for them goes back to the system.
    void passed(const char* from, const char* to) const {
        if (!mapped.empty()) mapped.release(from, to);
    }
};

// `raw` is taken over (no copy when nothing needs changing).
SourceText readSource(std::string raw);

// The mapped file as its own text when its bytes need no change (no
// backslash, '?', carriage return or NUL, and a final newline): true, with
// the mapping taken over. Otherwise false, with `file` left as it was.
bool readMapped(FileMapping& file, SourceText& out);

// The physical line (from 1) of `offset` in `source`; `hint` is the index
// of the last answer (lines are asked about in order), updated.
inline uint32_t lineOf(const SourceText& source, size_t offset, size_t& hint) {
    const std::vector<uint32_t>& starts = source.lineStarts;
    if (hint >= starts.size()) hint = starts.empty() ? 0 : starts.size() - 1;
    while (hint > 0 && starts[hint] > offset) --hint;
    while (hint + 1 < starts.size() && starts[hint + 1] <= offset) ++hint;
    return static_cast<uint32_t>(hint + 1);
}

}  // namespace brastel
