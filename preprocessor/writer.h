// The ".i" file the compiler's scanner reads: each token on the line and in
// the file it stands for, by newlines where the output is a few lines
// behind and by "#line N "file"" wherever else the token's line or file is
// not where the output stands; pragma lines on lines of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brastel {

class Writer {
public:
    // `names`: the display name of each file index; `tooLarge`: called
    // once when a line number passes 2147483647.
    Writer(const std::vector<std::string>& names, std::function<void(uint32_t file)> tooLarge)
        : names(names), tooLarge(std::move(tooLarge)) {}

    void start(uint32_t file) { directive(file, 1); }
    // `space`: a blank goes before it. A token written right after another
    // (a line splice between them at most) stays on its line, as the two
    // would make one for the scanner, unless `ownLine`. The first token
    // after a pragma line goes back to the line it stands on.
    void token(std::string_view text, uint32_t file, uint64_t line, bool space, bool ownLine) {
        if (space || ownLine || afterPragma || currentFile == UINT32_MAX) moveTo(file, line);
        afterPragma = false;
        if (space && !atLineStart) out += ' ';
        out += text;
        atLineStart = false;
    }
    void pragma(std::string_view text, uint32_t file, uint64_t line) {
        if (!atLineStart) newline();
        moveTo(file, line);
        out += text;
        newline();
        afterPragma = true;
    }
    bool atStartOfLine() const { return atLineStart; }
    std::string& result() {
        if (!atLineStart) out += '\n';
        atLineStart = true;
        return out;
    }

private:
    void newline() {
        out += '\n';
        ++current;
        atLineStart = true;
    }
    void moveTo(uint32_t file, uint64_t line);
    void directive(uint32_t file, uint64_t line);

    const std::vector<std::string>& names;
    std::function<void(uint32_t)> tooLarge;
    std::string out;
    uint32_t currentFile = UINT32_MAX;
    uint64_t current = 0;
    bool atLineStart = true;
    bool afterPragma = false;  // the output stands a line past the pragma's own
    bool warned = false;
};

// A file name as the scanner reads it back from a #line: between double
// quotes, bytes as they are, a quote written as \" and a line end as \n.
std::string quotedName(const std::string& name);

}  // namespace brastel
