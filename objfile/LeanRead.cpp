#include "objfile/LeanRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "objfile/ByteReader.h"
#include "platform/infile.h"

namespace objfile {

namespace {

// How much of the file view() reads at a time: large enough that the calls
// cost little beside the copying, small enough to stay in the caches and to
// take few pages of fresh memory (each costs a fault when first touched).
constexpr std::uint64_t PIECE = 64 << 10;

}  // namespace

InputFile::InputFile(const std::string& fileName) {
    // Opened without waiting: a FIFO would hold a plain open until a writer
    // comes. Nothing but a regular file is kept, and for one the flag
    // changes nothing.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    platform::noteInput(fileName);
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        cFd = fd;
        cLength = static_cast<std::uint64_t>(info.st_size);
    } else {
        ::close(fd);
    }
}

InputFile::~InputFile() {
    if (cFd >= 0) ::close(cFd);
}

bool InputFile::read(std::uint64_t pos, std::uint64_t count, std::uint8_t* out) const {
    if (cFd < 0 || !fits(pos, count)) return false;
    while (count != 0) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
        const ssize_t got = ::pread(cFd, out, ask, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        // Nothing more where the file had bytes when it was opened: it has
        // been cut short since.
        if (got <= 0) return false;
        out += got;
        pos += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
}

const std::uint8_t* InputFile::fill(std::uint64_t pos, std::uint64_t count) {
    if (!fits(pos, count)) return nullptr;
    const std::uint64_t length = std::min(std::max(count, PIECE), cLength - pos);
    if (cPiece == nullptr || length > cCapacity) {
        // Memory that is not there makes the view fail, as a read would.
        cCapacity = 0;
        cPieceLength = 0;
        cPiece.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max<std::uint64_t>(length, 1))]);
        if (cPiece == nullptr) return nullptr;
        cCapacity = std::max<std::uint64_t>(length, 1);
    }
    cPiecePos = pos;
    cPieceLength = 0;
    if (!read(pos, length, cPiece.get())) return nullptr;
    cPieceLength = length;
    return cPiece.get();
}

bool stringTableEnd(InputFile& file, std::uint64_t at, std::uint64_t& end) {
    const std::uint8_t* field = file.view(at, 4);
    if (field == nullptr) return false;
    const std::uint32_t length = getLe32(field);
    if (length <= 4) {
        end = at + 4;
        return true;
    }
    if (!file.fits(at + 4, length - 4)) return false;
    end = at + length;
    return true;
}

void LeanStrings::assign(const std::uint8_t* block, std::size_t length) {
    cBlock = reinterpret_cast<const char*>(block);
    cLength = length;
    cKept = 0;
    cMeasured = length == 0;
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
