// Preprocessing tokens of one file's text (after phases 1-2): names,
// numbers (the dialect's 0b101 and 08 whole, as every pp-number), character
// and string literals with their escapes as written, punctuators and single
// other characters; comments become the blank before the next token. Every
// token keeps its exact spelling, its file and its physical line.
#pragma once

#include <functional>
#include <string>

#include "preprocessor/reader.h"
#include "preprocessor/token.h"

namespace brastel {

// Where the lexer reports: line, number, text.
using LexReport = std::function<void(uint32_t line, int number, const std::string& text)>;

class Lexer {
public:
    Lexer(const SourceText& source, uint32_t file, LexReport report)
        : src(source), base(source.data()), s(base), end(base + source.size()), file(file), report(std::move(report)) {}

    // The next token; Kind::Newline at the end of each logical line and
    // Kind::End at the end of the text. `bol` is set when the token is the
    // first of its line.
    Token next(bool& bol);

    // Skips the rest of the current logical line in a group left out:
    // comments and literals only as far as C needs to find the line's end.
    void skipLine();
    // The rest of the current logical line as written, each comment a
    // blank, up to and past its end.
    void restOfLine(std::string& text);
    // The text from the cursor on (a header name is read as written).
    const char* cursor() const { return s; }
    const char* textEnd() const { return end; }
    void moveTo(const char* p) { s = p; }

    // True when an open comment ended the text (reported as 1021 at the
    // file's last line).
    bool unclosedComment() const { return openComment; }

    uint32_t lineAt(const char* p) { return lineOf(src, static_cast<size_t>(p - base), hint); }
    uint32_t lastLine() const { return src.lineStarts.empty() ? 1 : static_cast<uint32_t>(src.lineStarts.size()); }

private:
    // Past blanks and comments on the logical line; true when any.
    bool skipBlanks();
    const char* comment(const char* p);  // p at "/*": past its end
    const char* longComment(const char* p);  // the same for more than a piece left, p past the "/*"
    void badCharacter(const char* p);

    const SourceText& src;
    const char* base;  // of the text
    const char* s;     // cursor
    const char* end;
    uint32_t file;
    LexReport report;
    size_t hint = 0;
    bool lineStart = true;
    bool openComment = false;
};

}  // namespace brastel
