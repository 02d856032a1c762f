// Small routines shared by the whole assembler: number texts, character
// classes, field splitting, names, files and boxes, settings from names,
// processor selection and range checks. Positions are 0-based.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outfile.h"

namespace harlune {

std::string RepeatChar(char c, int n);
std::string Hex2(uint32_t b);
std::string Hex4(uint32_t v);
std::string Hex8(uint32_t v);
// Appends the low `digits` nibbles of v in upper-case hexadecimal.
void AppendHex(std::string& text, uint32_t v, int digits);
std::string DecimalText(int32_t v);
std::string OctalText(int32_t v);
std::string RadixText(int32_t v);
std::string UpperCase(std::string t);
// Whether the text, upper-cased, equals the upper-case name.
inline bool EqualsUpperCase(std::string_view text, std::string_view upperName) {
    if (text.size() != upperName.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperName[i]) return false;
    }
    return true;
}
std::string Trim(const std::string& t);
std::string TrimRight(const std::string& t);
// Right-aligns text in a field of the given width (no cut).
std::string PadLeft(const std::string& t, size_t width);
std::string PadRight(const std::string& t, size_t width);

// Every scanner asks these of each character: inline, from a table.
namespace detail {
struct IdentClasses {
    bool start[256]{}, part[256]{};
    constexpr IdentClasses() {
        for (int c = 0; c < 256; ++c) {
            start[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '?' || c == '@' ||
                       c == '#' || c == '.' || (c >= 0x80 && c <= 0xFE);
            part[c] = start[c] || (c >= '0' && c <= '9');
        }
    }
};
inline constexpr IdentClasses kIdentClasses{};
}  // namespace detail

inline bool IsIdentStart(unsigned char c) { return detail::kIdentClasses.start[c]; }
inline bool IsIdentChar(unsigned char c) { return detail::kIdentClasses.part[c]; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Position of the quote closing the one at p; t.size() when none. A quote
// preceded by a single backslash does not close.
size_t ClosingQuote(const std::string& t, size_t p);
// Position of the ")" closing the "(" at p; t.size() when none.
size_t MatchingParen(const std::string& t, size_t p);
// Upper-cases the characters before p that are outside quoted strings.
std::string UpcaseOutsideQuotes(std::string t, size_t p);

// Parameter names of a #define or MACRO header: comma-separated, trimmed,
// each cut to 32 characters; an empty name ends the list.
std::vector<std::string> SplitParameterNames(const std::string& text);
// Number of comma-separated arguments, commas inside quotes not counting.
int CountArguments(const std::string& text);

// Fields of operands: skips spaces, takes the text up to a separator, trims
// it and moves p past the separator.
std::string NextField(const std::string& t, size_t& p, const std::string& separators);
std::string NextFieldQuotes(const std::string& t, size_t& p, const std::string& separators);
std::string NextFieldParens(const std::string& t, size_t& p, const std::string& separators);
// The first field up to a comma and the text after the comma and its
// following spaces (not trimmed at its end).
struct OperandPair {
    std::string first, rest;
};
OperandPair SplitOperands(const std::string& t);
bool IsAssignmentOperator(const std::string& t);

bool IsValidName(const std::string& name, int mode);  // mode 1 strict

struct FileNameParts {
    std::string directory, base, extension;
};
FileNameParts SplitFileName(const std::string& path);
bool HasNoExtension(const std::string& path);
std::string NextOrgSectionName();
std::string CurrentDirectory();
// Today as "ddmmmyy" and the time as the number hhnn, from the run's clock.
std::string DateText();
int32_t TimeNumber();
// Tries the name as given, then in each directory of a semicolon-separated
// list; on success the name becomes the path found.
bool SearchFile(const std::string& directories, std::string& name);
// Opens a file for reading, or creates it (replacing it) when create is set;
// error 105 naming what and the file when that fails.
std::FILE* OpenTextFile(const std::string& name, const std::string& what, bool create);
std::FILE* OpenBinaryFile(const std::string& name, const std::string& what, bool create);

void CannotOpenBox(const std::string& name, const std::string& what);
// Starts an output file (written under a temporary name until FinishOutput);
// a refused name or a failed start stops the assembly with the reason shown.
bool StartOutput(platform::OutputFile& file, const std::string& name, const std::string& what);
// With a reason `why`, reports that the output `name` cannot be made, stops
// the assembly and gives true; with none, does nothing and gives false.
bool RefuseOutput(const std::string& name, const std::string& what, const std::string& why);
// Completes an output file; a failed write is shown with the system's
// reason and fails the run, and the earlier file stays. `written` false says
// the writer saw a write fail already.
bool FinishOutput(platform::OutputFile& file, const std::string& what, bool written = true);
void ShowError(const std::string& text);
void ShowWarning(const std::string& text);

int OnOff(const std::string& text);
bool SetRadix(const std::string& name);
bool SetHexFormatByName(const std::string& name);
// 1 selected, 0 no such device, -1 a device of another core family.
int SelectProcessor(std::string& name);

int32_t MaskCovering(int32_t n);
bool FitRange(int32_t& v, int32_t lo, int32_t hi);
bool CheckRangeError(int32_t& v, int32_t lo, int32_t hi);
bool CheckRangeMessage(int32_t& v, int32_t lo, int32_t hi);
bool CheckRangeWarning(int32_t& v, int32_t lo, int32_t hi);

}  // namespace harlune
