// Translation of the preprocessing library's diagnostics into the compiler's
// numbered messages, and the two output forms they take.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brastel {

struct Diagnostic {
    std::string file;  // as the preprocessing library names it
    int line = 0;
    int number = 0;    // of the compiler's message table
    std::string text;  // the table's text with its arguments filled in
};

// Reads line `line` (from 1) of `file`, or "" when there is none; used to
// recover the directive or macro a library message does not name.
using SourceLineReader = std::function<std::string(const std::string& file, int line)>;

// Every error of the library's diagnostic text ("file:line: error: text"
// lines), and those warnings that the compiler's table counts as errors,
// mapped to a message number. Other warnings are dropped.
std::vector<Diagnostic> translateDiagnostics(const std::string& buffer, const SourceLineReader& readLine);

// The message table's text of `number` with each conversion replaced, in
// order, by the next argument.
std::string formatMessage(int number, const std::vector<std::string>& args);

// "<full path>:<line>:Error [N] text" for the screen.
std::string screenLine(const Diagnostic& d);
// "Error[N] <full path> <line> : text" for the error file.
std::string errorFileLine(const Diagnostic& d);

}  // namespace brastel
