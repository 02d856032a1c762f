// What the fuzz targets share: a fatal report ends the current input by an
// exception instead of ending the fuzzing run; an input handed to readers
// that take a file name.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "objfile/Archive.h"
#include "objfile/Error.h"

namespace fuzzsupport {

struct FatalReport {};

[[noreturn]] inline void throwInsteadOfExit(int) { throw FatalReport{}; }

inline void setUp() {
    static const bool done = [] {
        Error::quiet(true);
        Error::cExit = &throwInsteadOfExit;
        return true;
    }();
    (void)done;
}

// A property of the reader or writer that must hold for every input.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The input as a regular file with a name, for the readers that open a
// file themselves. It lives in memory, so no disk is touched, and the same
// file is filled again for every input.
class NamedInput {
public:
    NamedInput() : cFd(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        require(cFd >= 0);
        cName = "/proc/self/fd/" + std::to_string(cFd);
    }
    ~NamedInput() { ::close(cFd); }
    NamedInput(const NamedInput&) = delete;
    NamedInput& operator=(const NamedInput&) = delete;

    // The file's name once it holds the parts one after the other, then
    // `zeros` zero bytes.
    const std::string& hold(std::initializer_list<std::string_view> parts, std::size_t zeros = 0) {
        require(::ftruncate(cFd, 0) == 0);
        std::size_t at = 0;
        for (std::string_view part : parts) {
            std::size_t done = 0;
            while (done < part.size()) {
                const ssize_t n = ::pwrite(cFd, part.data() + done, part.size() - done, static_cast<off_t>(at + done));
                if (n < 0 && errno == EINTR) continue;
                require(n > 0);
                done += static_cast<std::size_t>(n);
            }
            at += part.size();
        }
        require(::ftruncate(cFd, static_cast<off_t>(at + zeros)) == 0);
        return cName;
    }

private:
    int cFd;
    std::string cName;
};

// The readers in place take a file in pieces of 64 KiB. An input holds far
// less, so its last byte chooses how the file is laid out around the bytes
// before it: when bit 0 is set, the file is made longer than a piece, so
// that the readers fetch pieces beyond the first.
struct Layout {
    std::string_view bytes;  // what the file is made of
    bool spread = false;     // the file is longer than a piece
};

inline Layout layoutOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    return {std::string_view(reinterpret_cast<const char*>(data), size - 1), (data[size - 1] & 1) != 0};
}

constexpr std::size_t BEYOND_A_PIECE = 80 << 10;

// What a read of a library gave: whether it answered or ended with a fatal
// report, its members' names, sizes and dates, and the reports it made.
struct ListingOutcome {
    bool read = false;
    bool fatal = false;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> members;
    int reports = 0;
    bool operator==(const ListingOutcome&) const = default;
};

// The outcome of `list`, a listing into a vector of Archive::Listed.
template <class List>
ListingOutcome listed(List list) {
    ListingOutcome outcome;
    const int before = Error::errors();
    try {
        std::vector<Archive::Listed> members;
        outcome.read = list(members);
        if (outcome.read)
            for (const Archive::Listed& m : members) outcome.members.emplace_back(m.name, m.size, m.date);
    } catch (const FatalReport&) {
        outcome.fatal = true;
    }
    outcome.reports = Error::errors() - before;
    return outcome;
}

}  // namespace fuzzsupport
