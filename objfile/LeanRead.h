// Pieces for readers that take only a few things from an object image (a
// library listing, a hex converter): the file's bytes mapped instead of
// copied, and the image's string table looked at in place. Such a reader
// makes the checks the full reader makes on the parts it skips; where an
// image holds anything unusual, or anything the full reader would report,
// it answers that it cannot tell, and its caller reads the file the full
// way, which reports exactly as always. So the lean readers never report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace objfile {

// A whole regular file, mapped for reading; empty when the file cannot be
// mapped (not a regular file, empty, unreadable).
class MappedFile {
public:
    explicit MappedFile(const std::string& fileName);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return cBytes != nullptr; }
    const std::uint8_t* bytes() const { return cBytes; }
    std::uint64_t length() const { return cLength; }

    // True when count bytes at pos lie inside the file.
    bool fits(std::uint64_t pos, std::uint64_t count) const {
        return pos <= cLength && count <= cLength - pos;
    }

private:
    const std::uint8_t* cBytes = nullptr;
    std::uint64_t cLength = 0;
};

// An image's string table as the full reader takes it in: the strings from
// the table's start up to the first empty one or the first that runs past
// the table's end, each found by its offset (counted from the length field).
class LeanStrings {
public:
    // The table whose length field lies at `at`; false where the full
    // reader would fail to read it.
    bool read(const MappedFile& file, std::uint64_t at);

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
