#include "objfile/ByteReader.h"

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

namespace objfile {

bool readWhole(const std::string& fileName, std::istream& in, std::string& bytes) {
    bytes.clear();
    // A regular file is read straight into a buffer of its size; anything
    // else (or a file that changes meanwhile) piece by piece.
    std::error_code ec;
    if (std::filesystem::is_regular_file(fileName, ec)) {
        std::uintmax_t size = std::filesystem::file_size(fileName, ec);
        if (!ec && size > 0 && size < (std::uintmax_t(1) << 40)) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(bytes.data(), static_cast<std::streamsize>(size));
            std::size_t got = static_cast<std::size_t>(in.gcount());
            bytes.resize(got);
            if (got < size) return !in.bad();
        }
    }
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}

ByteReader::ByteReader(std::istream& in) : cIn(in) {
    if (auto* memory = dynamic_cast<std::stringbuf*>(in.rdbuf())) {
        std::string_view bytes = memory->view();
        cMemory = bytes.data();
        cLength = bytes.size();
        return;
    }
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
    cIn.clear();
    return ok;
}

bool ByteReader::read(std::uint64_t pos, std::size_t count, std::vector<std::uint8_t>& out) {
    if (!fits(pos, count)) {
        return false;
    }
    out.resize(count);
    return read(pos, count, out.data());
}

}  // namespace objfile
