#include "preprocessor/reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace brastel {

namespace {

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
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    bytes = static_cast<const char*>(p);
    length = size;
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        unmap();
        bytes = other.bytes;
        length = other.length;
        other.bytes = nullptr;
        other.length = 0;
    }
    return *this;
}

void FileMapping::unmap() {
    if (bytes) ::munmap(const_cast<char*>(bytes), length);
    bytes = nullptr;
    length = 0;
}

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
