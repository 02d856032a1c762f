#include "objfile/LeanRead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "objfile/ByteReader.h"

namespace objfile {

MappedFile::MappedFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            cBytes = static_cast<const std::uint8_t*>(p);
            cLength = static_cast<std::uint64_t>(info.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (cBytes != nullptr) ::munmap(const_cast<std::uint8_t*>(cBytes), static_cast<std::size_t>(cLength));
}

bool LeanStrings::read(const MappedFile& file, std::uint64_t at) {
    if (!file.fits(at, 4)) return false;
    const std::uint32_t length = getLe32(file.bytes() + at);
    cBlock = nullptr;
    cLength = 0;
    cKept = 0;
    cMeasured = true;
    if (length <= 4) return true;
    if (!file.fits(at + 4, length - 4)) return false;
    cBlock = reinterpret_cast<const char*>(file.bytes() + at + 4);
    cLength = length - 4;
    cMeasured = false;
    return true;
}

std::size_t LeanStrings::keptLength() const {
    if (!cMeasured) {
        // The table ends at an empty string or at a string without its end.
        std::size_t k = 0;
        while (k < cLength && cBlock[k] != 0) {
            const void* end = std::memchr(cBlock + k, 0, cLength - k);
            if (end == nullptr) break;
            k = static_cast<std::size_t>(static_cast<const char*>(end) - cBlock) + 1;
        }
        cKept = k;
        cMeasured = true;
    }
    return cKept;
}

bool LeanStrings::find(std::uint32_t offset, std::string_view& text) const {
    if (offset < 4) return false;
    const std::size_t k = offset - 4;
    // A kept string starts at the table's start or right after another's end.
    if (k >= keptLength() || (k != 0 && cBlock[k - 1] != 0)) return false;
    text = std::string_view(cBlock + k);
    return true;
}

bool leanName(const std::uint8_t* field, const LeanStrings& strings, std::string_view& name) {
    if (field[0] == 0 && field[1] == 0 && field[2] == 0 && field[3] == 0) {
        return strings.find(getLe32(field + 4), name);
    }
    std::size_t n = 0;
    while (n < 8 && field[n] != 0) ++n;
    name = std::string_view(reinterpret_cast<const char*>(field), n);
    return true;
}

}  // namespace objfile
