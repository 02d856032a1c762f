// Reading untrusted files: every reader of object, library and debug files
// goes through ByteReader, which knows the length of its input and refuses
// any read that would run past it. Callers check a count or an offset with
// fits() before they allocate anything for it, so a corrupt count can never
// turn into a huge allocation or a read beyond the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

namespace objfile {

// Little-endian field access on byte buffers.
inline std::uint16_t getLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A file's whole content, read in one go and then read as a stream:
// readers then work on memory instead of asking the system for every record
// of a large file, and a ByteReader over it reads the bytes in place. Unlike
// a string's, the buffer is not cleared before the file is read into it.
class HeldFile : public std::streambuf {
public:
    // Files larger than this are never held: the formats' offsets reach
    // past 4 GiB, but a reader needs only the parts its headers bound, and
    // reads those from the file.
    static constexpr std::uint64_t MOST_HELD = std::uint64_t{1} << 30;

    // Reads the content of the open file, whose length was `size` when it
    // was looked at; false when the file is too large to hold (or the
    // memory for it is not there) and it is to be read from the stream
    // instead, or when reading failed.
    bool read(std::istream& in, std::uint64_t size);
    const char* data() const { return cBytes.get(); }
    std::size_t size() const { return cSize; }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::unique_ptr<char[]> cBytes;
    std::size_t cSize = 0;
};

// An input file of a reader, opened once: the name is looked at (nothing
// but a regular file is opened, so a FIFO never holds the open), the file
// opened, and its content held where HeldFile can hold it.
class InputBytes {
public:
    // False after reporting "Could not open WHAT 'NAME' for reading:
    // REASON." with `where`, the reason the system's where it gives one.
    bool open(const std::string& name, const char* where, const char* what);
    // The held content, or the file itself where it is not held.
    std::istream& stream() { return cHeld ? cImage : cFile; }

private:
    std::ifstream cFile;
    HeldFile cBytes;
    std::istream cImage{&cBytes};
    bool cHeld = false;
};

void reportOutOfMemory(const std::string& name, const char* where, const char* what);

// Runs `read`, which reads the file `name`; when the memory for what the
// file holds runs out, reports "WHAT 'NAME' is too large to read: out of
// memory." with `where` and gives the empty result instead.
template <class Read>
auto readWithin(const std::string& name, const char* where, const char* what, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(name, where, what);
        return {};
    }
}

class ByteReader {
public:
    // Measures the stream's length once; positions are absolute stream offsets.
    explicit ByteReader(std::istream& in);

    std::uint64_t length() const { return cLength; }

    // True when count bytes starting at pos lie inside the input.
    bool fits(std::uint64_t pos, std::uint64_t count) const {
        return pos <= cLength && count <= cLength - pos;
    }

    // The count bytes at pos where they lie, when the input is held in
    // memory and they all lie inside it; null otherwise (read() copies them
    // out of any input).
    const std::uint8_t* view(std::uint64_t pos, std::size_t count) const {
        if (cMemory == nullptr || !fits(pos, count)) {
            return nullptr;
        }
        return reinterpret_cast<const std::uint8_t*>(cMemory) + pos;
    }

    // Reads exactly count bytes at pos; false (and nothing read) when they
    // do not all lie inside the input or the stream fails.
    bool read(std::uint64_t pos, std::size_t count, std::uint8_t* out);
    bool read(std::uint64_t pos, std::size_t count, std::vector<std::uint8_t>& out);

private:
    std::istream& cIn;
    std::uint64_t cLength = 0;
    // A stream over a string in memory is read from its buffer directly: a
    // seek and a read through the stream for every record cost more than
    // the records' decoding.
    const char* cMemory = nullptr;
};

}  // namespace objfile
