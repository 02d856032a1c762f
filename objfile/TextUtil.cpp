/*
 * Turns text into numbers and tokens and back, without state kept between calls. str2ul picks the
 * base and the starting position, and readUnsigned does the conversion, with digitValue deciding
 * where the number ends. extractToken takes its input from a stream and leaves it just behind the
 * token, so repeated calls walk through a command file.
 */
#include "objfile/TextUtil.h"

#include <cctype>
#include <cstdio>

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c, int base) {
    int v;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else {
        return -1;
    }
    // A digit too large for the base ends the number like any other character: "12ab" in base 10
    // gives 12.
    return v < base ? v : -1;
}

// The C library's unsigned conversion, with a 32-bit unsigned long: blanks
// and a sign are accepted, a hexadecimal text may carry its own "0x", and a
// magnitude beyond 32 bits saturates.
std::uint32_t readUnsigned(const std::string& text, std::size_t pos, int base) {
    while (pos < text.size() && isBlank(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The prefix is skipped only when a hex digit follows; otherwise the '0' is read as the number
    // and the 'x' stops it.
    if (base == 16 && pos + 2 < text.size() && text[pos] == '0' &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X') && digitValue(text[pos + 2], 16) >= 0) {
        pos += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size(); ++pos) {
        int d = digitValue(text[pos], base);
        if (d < 0) {
            break;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Clamping on every round keeps the next multiplication well within 64 bits, however many
        // digits follow.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Tested before the sign is applied, so "-4294967296" also gives 0xFFFFFFFF.
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    auto result = static_cast<std::uint32_t>(value);
    // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

}  // namespace

std::uint32_t str2ul(const std::string& text) {
    if (text.size() >= 3 && (text[1] == 'x' || text[1] == 'X')) {
        return readUnsigned(text, 2, 16);
    }
    return readUnsigned(text, 0, 10);
}

std::string quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string unquote(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '"') {
            result += c;
        }
    }
    return result;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // "a,,b," split at ',' gives "a", "" and "b"; an empty text gives no pieces.
    if (!current.empty()) {
        pieces.push_back(current);
    }
    return pieces;
}

bool extractToken(std::istream& in, std::string& token) {
    token.clear();
    while (in && isBlank(in.peek())) {
        in.get();
    }
    bool quoted = false;
    bool appended = false;
    // An int, so that end of input stays distinct from every character value.
    int c;
    while ((c = in.get()) != std::char_traits<char>::eof()) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) {
            // The blank that ends the token has been consumed by now.
            break;
        }
        token += static_cast<char>(c);
        appended = true;
    }
    return appended && !quoted;
}

std::int32_t swapBytes(std::int32_t value) {
    // Unsigned, so the right shifts bring in zeros, not copies of the sign bit: 0x12345678 becomes
    // 0x78563412.
    auto v = static_cast<std::uint32_t>(value);
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return static_cast<std::int32_t>(v);
}

std::string hexPrint(std::uint32_t value, int width) {
    if (width < 1 || width > 4) {
        return "<NaN>";
    }
    // Width 4 skips the mask because shifting a 32-bit 1 by 32 is undefined. For width 1, 0x1234
    // is masked to 0x34 and printed as "0x34".
    std::uint32_t masked = width == 4 ? value : (value & ((1u << (8 * width)) - 1));
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*lx", 2 * width, static_cast<unsigned long>(masked));
    return text;
}
