#include "preprocessor/reader.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace brastel {

// One mapping as the SIGBUS handler sees it. The list is changed under a
// lock by the code that maps and unmaps; the handler only walks it, and a
// fault comes from a read of a mapping, never from inside those changes.
struct Region {
    const char* begin = nullptr;
    size_t length = 0;
    std::atomic<Region*> next{nullptr};
    std::atomic<bool> cut{false};
};

namespace {

std::atomic<Region*> regions{nullptr};
std::mutex regionsLock;
std::atomic<unsigned long> cuts{0};
uintptr_t pageSize = 4096;     // set before the handler is installed
struct sigaction previousBus;  // the handler there before ours, for faults not ours

// Any SIGBUS that is not a read of a cut mapping takes the action that was
// there before ours: a handler of the program's is called; otherwise that
// action is put back and the signal raised again, so that one sent by
// another process (which returning would swallow) ends the run by itself,
// as does a fault (the signal stays blocked until this handler returns,
// and the system's action then ends the program before the read is made
// again). Only a signal sent is ever ignored: a fault the program caused
// never is.
void passOn(int signal, siginfo_t* info, void* context) {
    if (previousBus.sa_flags & SA_SIGINFO) {
        previousBus.sa_sigaction(signal, info, context);
        return;
    }
    const bool sent = info->si_code <= 0;  // kill(), sigqueue(), tgkill(): never the system's own
    if (previousBus.sa_handler == SIG_IGN && sent) return;
    if (previousBus.sa_handler != SIG_DFL && previousBus.sa_handler != SIG_IGN) {
        previousBus.sa_handler(signal);
        return;
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

// A read past the end of a mapped file that was cut short: the rest of the
// mapping from that page on becomes zero pages (which hold no memory of
// their own) and the read is made again. Only system calls and atomics.
void onBus(int signal, siginfo_t* info, void* context) {
    const char* at = static_cast<const char*>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (Region* r = regions.load(std::memory_order_acquire); r; r = r->next.load(std::memory_order_acquire)) {
            if (at < r->begin || at >= r->begin + r->length) continue;
            const uintptr_t from = reinterpret_cast<uintptr_t>(at) & ~(pageSize - 1);
            const uintptr_t to = (reinterpret_cast<uintptr_t>(r->begin + r->length) + pageSize - 1) & ~(pageSize - 1);
            void* p = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                             -1, 0);
            if (p == MAP_FAILED) break;
            r->cut.store(true, std::memory_order_relaxed);
            cuts.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    passOn(signal, info, context);
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBus;
        // Restarted: a signal the handler lets pass (one sent while SIGBUS
        // was ignored) must not fail the call it came in, such as the open
        // of a FIFO waiting for its writer.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBus);
    });
}

void addRegion(Region* r) {
    std::lock_guard<std::mutex> hold(regionsLock);
    r->next.store(regions.load(std::memory_order_relaxed), std::memory_order_relaxed);
    regions.store(r, std::memory_order_release);
}

void removeRegion(Region* r) {
    std::lock_guard<std::mutex> hold(regionsLock);
    std::atomic<Region*>* link = &regions;
    while (Region* at = link->load(std::memory_order_relaxed)) {
        if (at == r) {
            link->store(r->next.load(std::memory_order_relaxed), std::memory_order_release);
            break;
        }
        link = &at->next;
    }
}

// The character a trigraph "??x" stands for, or 0.
char trigraph(char x) {
    switch (x) {
    case '=': return '#';
    case '(': return '[';
    case '/': return '\\';
    case ')': return ']';
    case '\'': return '^';
    case '<': return '{';
    case '!': return '|';
    case '>': return '}';
    case '-': return '~';
    default: return 0;
    }
}

bool needsWork(const std::string& raw) {
    // A backslash may start a splice, a '?' a trigraph, a '\r' a CRLF end.
    const size_t n = raw.size();
    return std::memchr(raw.data(), '\\', n) || std::memchr(raw.data(), '?', n) || std::memchr(raw.data(), '\r', n);
}

void plainLineStarts(const std::string& text, std::vector<uint32_t>& starts) {
    starts.push_back(0);
    const char* base = text.data();
    const char* end = base + text.size();
    for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));) {
        ++p;
        if (p < end) starts.push_back(static_cast<uint32_t>(p - base));
    }
}

}  // namespace

FileMapping::FileMapping(int fd, size_t size) {
    if (size == 0) return;
    installHandler();
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    bytes = static_cast<const char*>(p);
    length = size;
    region = new Region;
    region->begin = bytes;
    region->length = length;
    addRegion(region);
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        unmap();
        bytes = other.bytes;
        length = other.length;
        region = other.region;
        other.bytes = nullptr;
        other.length = 0;
        other.region = nullptr;
    }
    return *this;
}

void FileMapping::unmap() {
    if (region) {
        removeRegion(region);
        delete region;
    }
    // The zero pages put in for a cut go with the rest.
    if (bytes) ::munmap(const_cast<char*>(bytes), length);
    bytes = nullptr;
    length = 0;
    region = nullptr;
}

bool FileMapping::cut() const { return region && region->cut.load(std::memory_order_relaxed); }

unsigned long mappingsCut() { return cuts.load(std::memory_order_relaxed); }

void FileMapping::release(const char* from, const char* to) const {
    // Never a byte outside the mapping: the pages beyond are other memory.
    from = std::max(from, bytes);
    to = std::min(to, bytes + length);
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool readMapped(FileMapping& file, SourceText& out) {
    const char* base = file.data();
    const size_t n = file.size();
    if (n == 0 || base[n - 1] != '\n') return false;
    std::vector<uint32_t> starts{0};
    // One pass, in pieces small enough to stay in the nearest cache while
    // each byte that would need work and each line end is looked for: the
    // file comes from memory once here, not once for each. The memory of
    // every megabyte looked through goes back to the system at once (the
    // lexer reads the text again from its start), so that a file's pages
    // are not all held before the lexer has read any.
    constexpr size_t kPiece = 16384;
    constexpr size_t kReleaseEvery = 1 << 20;
    for (size_t at = 0; at < n; at += kPiece) {
        if (at % kReleaseEvery == 0 && at > 0) file.release(base + at - kReleaseEvery, base + at);
        const char* piece = base + at;
        const size_t length = std::min(kPiece, n - at);
        if (std::memchr(piece, '\\', length) || std::memchr(piece, '?', length) || std::memchr(piece, '\r', length) ||
            std::memchr(piece, '\0', length))
            return false;
        const char* end = piece + length;
        for (const char* p = piece; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));) {
            ++p;
            if (p < base + n) starts.push_back(static_cast<uint32_t>(p - base));
        }
    }
    out.text.clear();
    out.lineStarts = std::move(starts);
    out.missingFinalNewline = false;
    out.mapped = std::move(file);
    return true;
}

SourceText readSource(std::string raw) {
    SourceText out;
    if (!raw.empty() && raw.back() != '\n' && !(raw.back() == '\r')) out.missingFinalNewline = true;
    if (!needsWork(raw)) {
        out.text = std::move(raw);
        if (!out.text.empty() && out.text.back() != '\n') out.text += '\n';
        plainLineStarts(out.text, out.lineStarts);
        return out;
    }
    std::string& t = out.text;
    t.reserve(raw.size() + 1);
    out.lineStarts.push_back(0);
    const size_t n = raw.size();
    // One character of phase 1 at i: its value and the bytes it takes.
    auto at = [&](size_t i, size_t& width) -> char {
        if (raw[i] == '?' && i + 2 < n && raw[i + 1] == '?') {
            if (char c = trigraph(raw[i + 2])) {
                width = 3;
                return c;
            }
        }
        if (raw[i] == '\r' && i + 1 < n && raw[i + 1] == '\n') {
            width = 2;
            return '\n';
        }
        width = 1;
        return raw[i];
    };
    size_t i = 0;
    while (i < n) {
        size_t w = 0;
        char c = at(i, w);
        if (c == '\\' && i + w < n) {
            size_t w2 = 0;
            char d = at(i + w, w2);
            if (d == '\n') {  // a splice: the next physical line goes on here
                i += w + w2;
                out.lineStarts.push_back(static_cast<uint32_t>(t.size()));
                continue;
            }
        }
        t += c;
        i += w;
        if (c == '\n' && i < n) out.lineStarts.push_back(static_cast<uint32_t>(t.size()));
    }
    if (!t.empty() && t.back() != '\n') t += '\n';
    return out;
}

}  // namespace brastel
