/*
 * Cuts source text into tokens, moving one cursor `s` towards `end`. next() delivers a token at a
 * time, while restOfLine() and skipLine() use up the remainder of a line as text or unread. They
 * share the cursor, the flag lineStart, which tells that no token has been read on the line yet,
 * and openComment, which is set when a block comment runs to the end of the text and makes next()
 * return End. Tokens mark their place in the source by a start and a length.
 */
#include "preprocessor/lexer.h"

#include <cstdio>
#include <cstring>

namespace brastel {

namespace {

// A long comment is searched this much at a time, so that the memory of
// a mapped text's pieces can go back as each is passed.
constexpr size_t kCommentPiece = 1 << 20;

// Character classes, one table lookup per byte.
enum : uint8_t { kIdent = 1, kDigit = 2, kBlank = 4, kControl = 16 };
// Digits carry kIdent as well, so a name's loop needs a single test, and a name's first character
// must be checked against kDigit. The newline has no class because it is a token of its own.
struct Classes {
    uint8_t c[256] = {};
    Classes() {
        for (int i = 'a'; i <= 'z'; ++i) c[i] |= kIdent;
        for (int i = 'A'; i <= 'Z'; ++i) c[i] |= kIdent;
        c[static_cast<unsigned char>('_')] |= kIdent;
        for (int i = '0'; i <= '9'; ++i) c[i] |= kIdent | kDigit;
        for (char b : {' ', '\t', '\v', '\f', '\r'}) c[static_cast<unsigned char>(b)] |= kBlank;
        for (int i = 1; i < 32; ++i)
            if (i != '\t' && i != '\n' && i != '\v' && i != '\f' && i != '\r') c[i] |= kControl;
    }
};
const Classes kClass;

// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
inline bool ident(char ch) { return kClass.c[static_cast<unsigned char>(ch)] & kIdent; }
inline bool digit(char ch) { return kClass.c[static_cast<unsigned char>(ch)] & kDigit; }
inline bool blank(char ch) { return kClass.c[static_cast<unsigned char>(ch)] & kBlank; }
inline bool control(char ch) { return kClass.c[static_cast<unsigned char>(ch)] & kControl; }

// The punctuator at p (longest first): its length, 0 when none.
size_t punctuator(const char* p, const char* end, P& kind) {
    kind = P::Other;
    // Compares the length first, so nothing at or past `end` is read.
    auto has = [&](const char* t) {
        size_t n = std::strlen(t);
        return static_cast<size_t>(end - p) >= n && std::memcmp(p, t, n) == 0;
    };
    switch (*p) {
    case '(': kind = P::LParen; return 1;
    case ')': kind = P::RParen; return 1;
    case ',': kind = P::Comma; return 1;
    case '[': case ']': case '{': case '}': case '~': case '?': case ';': return 1;
    case '#':
        if (has("##")) { kind = P::HashHash; return 2; }
        kind = P::Hash;
        return 1;
    case '.':
        if (has("...")) { kind = P::Ellipsis; return 3; }
        return 1;
    case '-': return has("->") || has("--") || has("-=") ? 2 : 1;
    case '+': return has("++") || has("+=") ? 2 : 1;
    case '&': return has("&&") || has("&=") ? 2 : 1;
    case '|': return has("||") || has("|=") ? 2 : 1;
    case '*': case '/': case '!': case '=': case '^': return p + 1 < end && p[1] == '=' ? 2 : 1;
    case '%':
        // The four-character form must be tried first, or it would be read as two "%:".
        if (has("%:%:")) { kind = P::HashHash; return 4; }
        if (has("%:")) { kind = P::Hash; return 2; }
        return has("%>") || has("%=") ? 2 : 1;
    case '<':
        if (has("<<=")) return 3;
        return has("<<") || has("<=") || has("<:") || has("<%") ? 2 : 1;
    case '>':
        if (has(">>=")) return 3;
        return has(">>") || has(">=") ? 2 : 1;
    case ':': return has(":>") ? 2 : 1;
    default: kind = P::None; return 0;
    }
}

}  // namespace

const char* Lexer::comment(const char* p) {
    // What a comment holds does not matter: only its end is looked for.
    p += 2;
    if (static_cast<size_t>(end - p) > kCommentPiece) return longComment(p);
    while (p < end) {
        const char* star = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(end - p)));
        if (!star) break;
        if (star + 1 < end && star[1] == '/') return star + 2;
        p = star + 1;
    }
    openComment = true;
    return end;
}

const char* Lexer::longComment(const char* p) {
    // In pieces, the memory of each given back once it has been passed.
    while (p < end) {
        const char* stop = static_cast<size_t>(end - p) > kCommentPiece ? p + kCommentPiece : end;
        const char* star = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(stop - p)));
        if (!star) {
            src.passed(p, stop);
            p = stop;
            continue;
        }
        if (star + 1 < end && star[1] == '/') return star + 2;
        p = star + 1;
    }
    openComment = true;
    return end;
}

void Lexer::badCharacter(const char* p) {
    char text[64];
    // Three octal digits: byte 1 is shown as \001.
    std::snprintf(text, sizeof text, "invalid character '\\%03o' in input stream", static_cast<unsigned char>(*p));
    report(lineAt(p), 1099, text);
}

// Stops in front of a newline, also after a // comment. Newlines inside a block comment are passed
// as blanks and leave lineStart alone, so a # after a comment of several lines can still be the
// first token of its line.
bool Lexer::skipBlanks() {
    bool any = false;
    for (;;) {
        while (s < end && blank(*s)) {
            ++s;
            any = true;
        }
        if (s + 1 < end && s[0] == '/' && s[1] == '*') {
            s = comment(s);
            any = true;
            continue;
        }
        if (s + 1 < end && s[0] == '/' && s[1] == '/') {
            while (s < end && *s != '\n') ++s;
            any = true;
        }
        return any;
    }
}

Token Lexer::next(bool& bol) {
    Token t;
    t.file = file;
    t.space = skipBlanks();
    // Taken before the token below changes lineStart; the blanks already skipped do not count
    // against it.
    bol = lineStart;
    if (s >= end || openComment) {
        t.kind = Kind::End;
        t.text = end;
        // One step back from the end gives the line of the last character, so a closing newline
        // does not add a line. Empty text has nothing to step back over.
        t.line = openComment ? lastLine() : lineAt(end - (end > base ? 1 : 0));
        s = end;
        return t;
    }
    const char* start = s;
    t.text = start;
    t.line = lineAt(start);
    char c = *s;
    if (c == '\n') {
        ++s;
        t.kind = Kind::Newline;
        t.length = 1;
        lineStart = true;
        return t;
    }
    lineStart = false;
    if (ident(c) && !digit(c)) {
        // The cursor moves to the quote while `start` stays on the L, so the literal read below
        // includes its prefix.
        if (c == 'L' && s + 1 < end && (s[1] == '\'' || s[1] == '"')) {
            ++s;
            c = *s;
        } else {
            while (s < end && ident(*s)) ++s;
            t.kind = Kind::Name;
            t.length = static_cast<uint32_t>(s - start);
            return t;
        }
    }
    if (digit(c) || (c == '.' && s + 1 < end && digit(s[1]))) {
        ++s;
        while (s < end) {
            char d = *s;
            // s[-1] lies within the token because its first character has been passed. "1e+5" is
            // one number, while "1+5" is split at the sign.
            if ((d == '+' || d == '-') && (s[-1] == 'e' || s[-1] == 'E' || s[-1] == 'p' || s[-1] == 'P')) ++s;
            else if (ident(d) || d == '.') ++s;
            else break;
        }
        t.kind = Kind::Number;
        t.length = static_cast<uint32_t>(s - start);
        return t;
    }
    if (c == '"' || c == '\'') {
        // Looks ahead without moving the cursor, as the literal may turn out not to be closed. A
        // backslash takes the next character with it, so \" does not end a string, but it does not
        // carry the search over a newline.
        const char* p = s + 1;
        while (p < end && *p != c && *p != '\n') p += (*p == '\\' && p + 1 < end && p[1] != '\n') ? 2 : 1;
        if (p < end && *p == c) {
            s = p + 1;
            t.kind = c == '"' ? Kind::StrLit : Kind::CharLit;
            t.length = static_cast<uint32_t>(s - start);
            return t;
        }
        // Not closed on its line: the quote alone, the rest read as tokens.
        if (start != s) {  // the L before it is a name
            t.kind = Kind::Name;
            t.length = 1;
            // Puts the cursor back on the quote, which the following call returns as a token by
            // itself.
            s = start + 1;
            return t;
        }
        ++s;
        t.kind = Kind::Other;
        t.length = 1;
        return t;
    }
    P kind = P::None;
    if (size_t n = punctuator(s, end, kind)) {
        s += n;
        t.kind = Kind::Punct;
        t.punct = kind;
        t.length = static_cast<uint32_t>(n);
        return t;
    }
    // A control character is reported and still becomes a token; other characters that start no
    // token pass as Other without a message.
    if (control(c)) badCharacter(s);
    ++s;
    t.kind = Kind::Other;
    t.length = 1;
    return t;
}

void Lexer::restOfLine(std::string& text) {
    while (s < end && *s != '\n') {
        char c = *s;
        if (c == '/' && s + 1 < end && (s[1] == '*' || s[1] == '/')) {
            if (s[1] == '*') {
                // A block comment may cross newlines, and the line then goes on after its end.
                s = comment(s);
            } else {
                while (s < end && *s != '\n') ++s;
            }
            text += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            const char* p = s + 1;
            while (p < end && *p != c && *p != '\n') p += (*p == '\\' && p + 1 < end && p[1] != '\n') ? 2 : 1;
            // A literal that is not closed is copied up to the newline or the end of the text.
            if (p < end && *p == c) ++p;
            text.append(s, static_cast<size_t>(p - s));
            s = p;
            continue;
        }
        text += c == '\r' ? ' ' : c;
        ++s;
    }
    // The newline is used up but not appended, so the next token is the first of its line.
    if (s < end) ++s;
    lineStart = true;
}

void Lexer::skipLine() {
    while (s < end) {
        char c = *s;
        if (c == '\n') {
            ++s;
            lineStart = true;
            return;
        }
        if (c == '/' && s + 1 < end && s[1] == '*') {
            s = comment(s);
            // The cursor is at the end of the text here, and next() will answer with End.
            if (openComment) return;
            continue;
        }
        if (c == '/' && s + 1 < end && s[1] == '/') {
            while (s < end && *s != '\n') ++s;
            continue;
        }
        if (c == '"' || c == '\'') {
            const char* p = s + 1;
            while (p < end && *p != c && *p != '\n') p += (*p == '\\' && p + 1 < end && p[1] != '\n') ? 2 : 1;
            s = (p < end && *p == c) ? p + 1 : p;
            continue;
        }
        // Up to the next character that matters.
        ++s;
        while (s < end && *s != '\n' && *s != '/' && *s != '"' && *s != '\'') ++s;
    }
}

}  // namespace brastel
