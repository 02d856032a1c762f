// brastel's diagnostics: the compiler's numbered preprocessor messages
// (1021-1042 and 1099) and the two output forms they take.
#pragma once

#include <string>
#include <vector>

namespace brastel {

struct Diagnostic {
    std::string file;  // as the preprocessor names it
    int line = 0;
    int number = 0;    // of the compiler's message table
    std::string text;  // the table's text with its arguments filled in
    bool warning = false;  // reported, but the run still succeeds
};

// Whether any of `diagnostics` fails the run.
bool anyError(const std::vector<Diagnostic>& diagnostics);

// The preprocessor's numbers. 1099 carries a text of its own: the message of
// an #error directive, and every fault the table has no more specific number
// for (limits, bad input bytes, unreadable files).
constexpr int kFreeText = 1099;

// The message table's text of `number` with each conversion replaced, in
// order, by the next argument.
std::string formatMessage(int number, const std::vector<std::string>& args);

// "<full path>:<line>:Error [N] text" for the screen ("Warning" for a
// warning).
std::string screenLine(const Diagnostic& d);
// "Error[N] <full path> <line> : text" for the error file ("Warning[N]"
// for a warning).
std::string errorFileLine(const Diagnostic& d);

}  // namespace brastel
