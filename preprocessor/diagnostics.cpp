/*
 * Fills the message table's texts with arguments and lays finished diagnostics out as one line
 * each for the screen and for the error file. The two line forms share the full path but differ in
 * order and punctuation, and a single diagnostic that is not a warning fails the run.
 */
#include "preprocessor/diagnostics.h"

#include "compiler/front/diagnostics.h"
#include "platform/path.h"

namespace brastel {

std::string formatMessage(int number, const std::vector<std::string>& args) {
    const message_entry* entry = find_message(number);
    if (!entry) return "";
    std::string out;
    size_t next = 0;
    for (const char* p = entry->text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (*p == 'l') ++p;  // length modifiers
        if (!*p) break;
        // Conversions beyond the last argument vanish. One letter is skipped after the l's, so
        // "%lu" takes one argument.
        if (next < args.size()) out += args[next++];
    }
    return out;
}

bool anyError(const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics)
        if (!d.warning) return true;
    return false;
}

std::string screenLine(const Diagnostic& d) {
    return platform::fullPath(d.file) + ":" + std::to_string(d.line) + (d.warning ? ":Warning [" : ":Error [") +
           std::to_string(d.number) + "] " + d.text;
}

std::string errorFileLine(const Diagnostic& d) {
    return (d.warning ? "Warning[" : "Error[") + std::to_string(d.number) + "] " + platform::fullPath(d.file) + " " +
           std::to_string(d.line) + " : " + d.text;
}

}  // namespace brastel
