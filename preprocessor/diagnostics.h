// brastel's diagnostics: the engine's messages mapped to the compiler's
// numbered preprocessor messages (1021-1042 and 1099), and the two output
// forms they take.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brastel {

struct Diagnostic {
    std::string file;  // as the preprocessor names it
    int line = 0;
    int number = 0;    // of the compiler's message table
    std::string text;  // the table's text with its arguments filled in
};

// The preprocessor's numbers. 1099 carries a text of its own: the message of
// an #error directive, and every fault the table has no more specific number
// for (engine limits, bad input bytes, unreadable files).
constexpr int kFreeText = 1099;

// One message of the preprocessing engine, as it reported it.
struct EngineMessage {
    enum Kind { Preprocess, Lexer };
    Kind kind = Preprocess;
    int code = 0;             // the engine's error code of that kind
    std::string detail;       // what the engine names after its own text
    std::string related;      // the macro it names, if any
    std::string file;
    int line = 0;
    int column = 0;
};

// What the mapping may look up besides the message itself.
struct MessageContext {
    // Line `line` (from 1) of `file`, or "" when there is none.
    std::function<std::string(const std::string& file, int line)> readLine;
    // The number of parameters of a function-like macro, or -1.
    std::function<int(const std::string& name)> parameterCount;
    // The number of arguments of the call of `name` that starts at or after
    // `column` (from 1) of line `line` of `file`, or -1 when it cannot be told.
    std::function<int(const std::string& file, int line, int column, const std::string& name)> argumentCount;
};

// The number a message of the engine's code is reported under: one of
// 1021-1042 or 1099, or 0 for the few the engine raises where C gives a
// defined result and a conforming preprocessor stays silent.
int numberFor(EngineMessage::Kind kind, int code);

// The numbered diagnostic for one engine message; none when numberFor is 0.
std::optional<Diagnostic> translate(const EngineMessage& message, const MessageContext& context);

// The message table's text of `number` with each conversion replaced, in
// order, by the next argument.
std::string formatMessage(int number, const std::vector<std::string>& args);

// "<full path>:<line>:Error [N] text" for the screen.
std::string screenLine(const Diagnostic& d);
// "Error[N] <full path> <line> : text" for the error file.
std::string errorFileLine(const Diagnostic& d);

}  // namespace brastel
