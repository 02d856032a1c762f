// A preprocessing token: its exact spelling, the file and physical line it
// stands on, and the flags the expander and the output need.
#pragma once

#include <cstdint>
#include <string_view>

namespace brastel {

enum class Kind : uint8_t {
    Name,
    Number,
    CharLit,
    StrLit,
    Punct,
    Other,      // a character no other kind takes
    Newline,    // end of a logical line (lexer only)
    End,        // end of the file (lexer only)
    Placemarker, // an empty argument operand of ##, never written
    Pragma      // a whole "#pragma" line as written
};

// Punctuators the directives and the expander look for.
enum class P : uint8_t { None, Hash, HashHash, LParen, RParen, Comma, Ellipsis, Other };

struct Token {
    const char* text = nullptr;  // kept for the run: a file's text or the run's arena
    uint32_t length = 0;
    // The physical line; of a replacement's token gathered into a call's
    // arguments, where that replacement stands (so is `file`).
    uint32_t line = 0;
    uint32_t file = 0;           // index in the run's file table
    Kind kind = Kind::End;
    P punct = P::None;
    bool space = false;          // blanks (or a comment) before it
    bool painted = false;        // a macro name that must never be replaced again

    std::string_view view() const { return {text, length}; }
    bool is(P p) const { return kind == Kind::Punct && punct == p; }
};

}  // namespace brastel
