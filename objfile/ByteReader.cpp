/*
 * Gives input files to the readers as positioned reads with checked bounds. Opening a file tries
 * to hold all its bytes in memory; if that cannot be done, the open file itself remains usable.
 * The reader recognises a stream whose buffer is already in memory and copies straight from it,
 * and otherwise seeks and reads.
 */
#include "objfile/ByteReader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>

#include "objfile/Error.h"
#include "objfile/HeapPages.h"
#include "platform/infile.h"

namespace objfile {

bool HeldFile::read(std::istream& in, std::uint64_t size) {
    cBytes.reset();
    cSize = 0;
    // Refused before anything is read, as is a failed allocation below, so the caller can still
    // read the stream from its start.
    if (size > MOST_HELD) return false;
    if (size > 0) {
        cBytes.reset(new (std::nothrow) char[static_cast<std::size_t>(size)]);
        if (cBytes == nullptr) return false;
        // Marked before the read fills it: a library of many members is
        // the largest single block a link holds.
        adviseHeap();
        in.read(cBytes.get(), static_cast<std::streamsize>(size));
        cSize = static_cast<std::size_t>(in.gcount());
    }
    // Whatever the size did not cover (a file that grew meanwhile) follows
    // piece by piece.
    if (cSize == 0 || in) {
        std::string rest;
        char buffer[1 << 16];
        // The last, partial block sets the fail state but still counts through gcount; the next
        // round gets 0 and ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            rest.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (!rest.empty()) {
            auto bytes = std::make_unique_for_overwrite<char[]>(cSize + rest.size());
            if (cSize != 0) std::memcpy(bytes.get(), cBytes.get(), cSize);
            std::memcpy(bytes.get() + cSize, rest.data(), rest.size());
            cBytes = std::move(bytes);
            cSize += rest.size();
        }
    }
    setg(cBytes.get(), cBytes.get(), cBytes.get() + cSize);
    return !in.bad();
}

bool InputBytes::open(const std::string& name, const char* where, const char* what) {
    auto refuse = [&](const std::string& why) {
        Error::report(Error::error, where, std::string("Could not open ") + what + " '" + name + "' for reading: " + why + ".");
        return false;
    };
    std::uint64_t size = 0;
    if (std::string why = platform::readerRefusal(name, size); !why.empty()) return refuse(why);
    cFile.open(name, std::ios::binary);
    if (!cFile) return refuse(std::strerror(errno));
    platform::noteInput(name);
    cHeld = cBytes.read(cFile, size);
    // Not holding the bytes is no failure: the error state is cleared so that the file can be read
    // directly.
    if (!cHeld) cFile.clear();
    return true;
}

void reportOutOfMemory(const std::string& name, const char* where, const char* what) {
    std::string text = std::string(what) + " '" + name + "' is too large to read: out of memory.";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    Error::report(Error::error, where, text);
}

HeldFile::pos_type HeldFile::seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) {
    off_type base = static_cast<off_type>(cSize);
    if (way == std::ios_base::beg) base = 0;
    if (way == std::ios_base::cur) base = gptr() - eback();
    return seekpos(pos_type(base + offset), which);
}

HeldFile::pos_type HeldFile::seekpos(pos_type position, std::ios_base::openmode which) {
    const off_type at = off_type(position);
    // The position just behind the last byte is allowed, so seeking to the end to learn the length
    // works.
    if (!(which & std::ios_base::in) || at < 0 || static_cast<std::size_t>(at) > cSize) return pos_type(off_type(-1));
    setg(cBytes.get(), cBytes.get() + at, cBytes.get() + cSize);
    return position;
}

ByteReader::ByteReader(std::istream& in) : cIn(in) {
    if (auto* held = dynamic_cast<HeldFile*>(in.rdbuf())) {
        cMemory = held->data();
        cLength = held->size();
        return;
    }
    if (auto* memory = dynamic_cast<std::stringbuf*>(in.rdbuf())) {
        std::string_view bytes = memory->view();
        cMemory = bytes.data();
        cLength = bytes.size();
        return;
    }
    // A stream left at its end would refuse to seek. If no position can be told, the length is 0
    // and reads of one byte or more fail.
    cIn.clear();
    cIn.seekg(0, std::ios::end);
    std::streamoff end = cIn.tellg();
    cLength = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    cIn.clear();
}

bool ByteReader::read(std::uint64_t pos, std::size_t count, std::uint8_t* out) {
    if (!fits(pos, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (cMemory != nullptr) {
        std::memcpy(out, cMemory + pos, count);
        return true;
    }
    cIn.clear();
    cIn.seekg(static_cast<std::streamoff>(pos));
    if (!cIn) {
        return false;
    }
    cIn.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    bool ok = cIn.gcount() == static_cast<std::streamsize>(count);
    // A short read must not block the next one, which may ask for another position.
    cIn.clear();
    return ok;
}

bool ByteReader::read(std::uint64_t pos, std::size_t count, std::vector<std::uint8_t>& out) {
    // Checked before the resize, so an impossible count from a damaged file allocates nothing and
    // leaves out unchanged.
    if (!fits(pos, count)) {
        return false;
    }
    out.resize(count);
    return read(pos, count, out.data());
}

}  // namespace objfile
