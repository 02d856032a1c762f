#include "preprocessor/reader.h"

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
