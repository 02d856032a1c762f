// Pieces for readers that take only a few things from an object image (a
// library listing, a hex converter): the file's bytes read in large pieces
// into a buffer that is reused, and the image's string table looked at in
// place. Such a reader makes the checks the full reader makes on the parts
// it skips; where an image holds anything unusual, or anything the full
// reader would report, it answers that it cannot tell, and its caller reads
// the file the full way, which reports exactly as always. So the lean
// readers never report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace objfile {

// A regular file, read on request. Nothing of it is mapped: a file that
// another process cuts short while it is read gives a failed read, never a
// signal. Empty (not ok) when the file is not a regular file, is empty or
// cannot be opened.
class InputFile {
public:
    explicit InputFile(const std::string& fileName);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return cFd >= 0; }
    // The length the file had when it was opened.
    std::uint64_t length() const { return cLength; }

    // True when count bytes at pos lie inside the file.
    bool fits(std::uint64_t pos, std::uint64_t count) const {
        return pos <= cLength && count <= cLength - pos;
    }

    // Reads exactly count bytes at pos into out; false when they do not all
    // lie inside the file or the file gives fewer (it has changed).
    bool read(std::uint64_t pos, std::uint64_t count, std::uint8_t* out) const;

    // The count bytes at pos, in a buffer of this object's that holds them
    // until the next call; null where read() would fail. The buffer is
    // filled a large piece at a time, so that a reader walking the file from
    // front to back asks the system for its bytes rarely.
    const std::uint8_t* view(std::uint64_t pos, std::uint64_t count) {
        if (pos >= cPiecePos && pos - cPiecePos < cPieceLength && count <= cPieceLength - (pos - cPiecePos))
            return cPiece.get() + (pos - cPiecePos);
        return fill(pos, count);
    }

private:
    // view() where the piece held does not cover the bytes: reads the piece
    // that starts at pos.
    const std::uint8_t* fill(std::uint64_t pos, std::uint64_t count);

    int cFd = -1;
    std::uint64_t cLength = 0;
    std::unique_ptr<std::uint8_t[]> cPiece;
    std::uint64_t cCapacity = 0;
    std::uint64_t cPiecePos = 0;
    std::uint64_t cPieceLength = 0;
};

// The end of the string table whose length field lies at `at`: the field's
// end when the table holds no strings. False where the full reader would
// fail to read the table, or the file cannot be read.
bool stringTableEnd(InputFile& file, std::uint64_t at, std::uint64_t& end);

// An image's string table as the full reader takes it in: the strings from
// the table's start up to the first empty one or the first that runs past
// the table's end, each found by its offset (counted from the length field).
class LeanStrings {
public:
    // The table whose bytes after the length field are `length` bytes at
    // `block` (which stay in place while the table is used).
    void assign(const std::uint8_t* block, std::size_t length);

    // The bytes the kept strings take, their ends included.
    std::size_t keptLength() const;

    // The kept string at `offset`; false when no kept string starts there.
    bool find(std::uint32_t offset, std::string_view& text) const;

private:
    const char* cBlock = nullptr;  // the byte after the length field
    std::size_t cLength = 0;       // bytes after the length field
    mutable std::size_t cKept = 0;
    mutable bool cMeasured = false;
};

// The name in an 8-byte name field of a section header or symbol: inline,
// or the string its offset names; false when the table holds no such string
// (the full reader reports that as fatal).
bool leanName(const std::uint8_t* field, const LeanStrings& strings, std::string_view& name);

}  // namespace objfile
