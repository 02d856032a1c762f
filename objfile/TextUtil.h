// Small text helpers shared by the tools' command-line and command-file
// readers and by their dumps.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// "0x1F"/"0X1F" (three characters or more, 'x' second) read in base 16,
// anything else in base 10; stops at the first non-digit; 0 without digits;
// 0xFFFFFFFF beyond 32 bits.
std::uint32_t str2ul(const std::string& text);

// The text between two added double quotes; nothing inside is escaped.
std::string quote(const std::string& text);
// The text with every double quote removed.
std::string unquote(const std::string& text);

// Pieces between separators; an empty piece before a separator is kept, an
// empty last piece is not.
std::vector<std::string> split(const std::string& text, char separator);

// Reads one white-space separated token; double quotes group and are
// dropped. True when a character was read and no quote is left open.
bool extractToken(std::istream& in, std::string& token);

// The four bytes of the value in reverse order.
std::int32_t swapBytes(std::int32_t value);

// "0x" and exactly 2 x width lower-case hex digits of the value masked to
// width bytes; "<NaN>" for a width outside 1..4.
std::string hexPrint(std::uint32_t value, int width);
