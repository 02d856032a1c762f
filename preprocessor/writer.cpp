/*
 * Keeps the output's position in step with its text, so that each move can choose between newlines
 * and a directive.
 */
#include "preprocessor/writer.h"

namespace brastel {

std::string quotedName(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '\n') {  // a line end would end the directive
            q += "\\n";
            continue;
        }
        if (c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

void Writer::moveTo(uint32_t file, uint64_t line) {
    if (line > 2147483647u) {
        if (!warned) {
            warned = true;
            tooLarge(file);
        }
        line = 2147483647u;
    }
    if (file == currentFile && line >= current && line - current <= 8) {
        while (current < line) newline();
        return;
    }
    if (!atLineStart) newline();
    directive(file, line);
}

void Writer::directive(uint32_t file, uint64_t line) {
    out += "#line ";
    out += std::to_string(line);
    out += ' ';
    out += quotedName(names[file]);
    out += '\n';
    currentFile = file;
    // The directive numbers the line after it, hence no increment.
    current = line;
    atLineStart = true;
}

}  // namespace brastel
