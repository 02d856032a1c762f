/*
 * Turns the text a preprocessor library leaves in a buffer into numbered messages with this
 * program's own wording. translateDiagnostics splits the buffer into lines; parseLine takes each
 * apart and classify matches its text against the phrases known here, giving a number and
 * arguments that formatMessage puts into the catalogue's text. Where the library's text lacks a
 * name or directive, classify reads the source line back through the SourceLineReader and scans it
 * with the small helpers. No state is kept between lines, so results come out in buffer order.
 * screenLine and errorFileLine are two layouts of the same result.
 */
#include "preprocessor/mcpp_diagnostics.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "compiler/front/diagnostics.h"
#include "platform/path.h"

namespace brastel {

namespace {

// One line of the buffer taken apart. Its fields mean something only after parseLine has returned
// true.
struct LibraryMessage {
    std::string file;
    int line = 0;
    bool error = false;  // error or fatal error; otherwise a warning
    std::string text;
};

bool startsWith(const std::string& s, const std::string& prefix) {
    // With position 0, rfind tests the start alone and does not scan the rest of the string.
    return s.rfind(prefix, 0) == 0;
}

bool isIdentStart(char c) {
    // The cast matters: a negative char, as in non-ASCII text, is undefined behaviour for the
    // <cctype> functions.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool allDigits(const std::string& s) {
    // An empty string must fail here, or "file:: error: x" would reach std::stoi with nothing to
    // convert.
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "file:line: error: text" / "file:line: warning: text" / "file:line: fatal error: text".
bool parseLine(const std::string& line, LibraryMessage& out) {
    static const struct {
        const char* marker;
        bool error;
    } kinds[] = {{": error: ", true}, {": fatal error: ", true}, {": warning: ", false}};
    for (const auto& kind : kinds) {
        size_t at = line.find(kind.marker);
        if (at == std::string::npos) continue;
        size_t colon = line.rfind(':', at == 0 ? 0 : at - 1);
        if (colon == std::string::npos || colon == 0) continue;
        std::string number = line.substr(colon + 1, at - colon - 1);
        // Nine digits at most keep the value within a 32-bit int, so std::stoi cannot throw.
        if (!allDigits(number) || number.size() > 9) continue;
        out.file = line.substr(0, colon);
        out.line = std::stoi(number);
        out.error = kind.error;
        out.text = line.substr(at + std::strlen(kind.marker));
        return true;
    }
    return false;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The text between the first and the last double quote after `prefix`.
bool quotedAfter(const std::string& t, const std::string& prefix, std::string& quoted) {
    // The size test needs room for two quotes, so that a lone one is not taken as both the opening
    // and the closing quote. Quotes further inside stay part of the result.
    if (!startsWith(t, prefix + "\"") || t.size() < prefix.size() + 2 || t.back() != '"') return false;
    quoted = t.substr(prefix.size() + 1, t.size() - prefix.size() - 2);
    return true;
}

// The leading decimal number after `prefix`, or -1.
long numberAfter(const std::string& t, const std::string& prefix, size_t& end) {
    // `end` is left untouched when the prefix does not match; otherwise it is the index just past
    // the digits, from which the caller goes on reading.
    if (!startsWith(t, prefix)) return -1;
    end = prefix.size();
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
    if (end == prefix.size() || end - prefix.size() > 9) return -1;
    return std::stol(t.substr(prefix.size(), end - prefix.size()));
}

// The directive word of a source line ("#endif" for "  #  endif x"), or "".
std::string directiveOf(const std::string& line) {
    std::string s = trim(line);
    if (s.empty() || s[0] != '#') return "";
    size_t i = 1;
    while (i < s.size() && std::isblank(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    // A '#' with no word after it gives "#", not "", so callers testing for empty see a directive
    // there.
    return "#" + s.substr(start, i - start);
}

// The identifier that follows the directive word ("A" for "#define A(x) x").
std::string directiveName(const std::string& line) {
    std::string s = trim(line);
    if (s.empty() || s[0] != '#') return "";
    size_t i = 1;
    while (i < s.size() && std::isblank(static_cast<unsigned char>(s[i]))) ++i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    size_t blanks = i;
    while (i < s.size() && std::isblank(static_cast<unsigned char>(s[i]))) ++i;
    // At least one blank must separate the word from the name, and the name cannot start with a
    // digit: "#define 9x" gives "".
    if (i == blanks || i >= s.size() || !isIdentStart(s[i])) return "";
    size_t start = i;
    while (i < s.size() && isIdentChar(s[i])) ++i;
    return s.substr(start, i - start);
}

// The last identifier directly followed by '(' on a line: the macro whose
// call was left open.
std::string lastCalledName(const std::string& line) {
    std::string name;
    size_t i = 0;
    while (i < line.size()) {
        // An identifier may not start in the middle of a word, so the "x" of "2x(" is not taken
        // for a name.
        if (!isIdentStart(line[i]) || (i > 0 && isIdentChar(line[i - 1]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && isIdentChar(line[i])) ++i;
        size_t j = i;
        while (j < line.size() && std::isblank(static_cast<unsigned char>(line[j]))) ++j;
        if (j < line.size() && line[j] == '(') name = line.substr(start, i - start);
    }
    return name;
}

// Arguments of a call's inner text "a, (b, c)": the top-level comma count plus one.
int countArguments(const std::string& inner) {
    // Blank text counts as no argument, where the comma count alone would give 1.
    if (trim(inner).empty()) return 0;
    int depth = 0, count = 1;
    for (char c : inner) {
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (c == ',' && depth == 0) ++count;
    }
    return count;
}

// #ifdef and #ifndef are left out: they take a name, not an expression, and their messages go on
// to the later tests in classify.
bool isIfLike(const std::string& directive) {
    return directive == "#if" || directive == "#elif";
}

// The number and arguments for one library message; number 0 drops it.
std::pair<int, std::vector<std::string>> classify(const LibraryMessage& msg, const SourceLineReader& readLine) {
    // The order of the tests matters: the #if/#elif test takes every message that reaches it, so
    // texts with a number of their own on such lines must be matched before it.
    const std::string& t = msg.text;
    std::string source = readLine(msg.file, msg.line);
    std::string directive = directiveOf(source);
    std::string quoted;
    size_t end = 0;

    if (t == "#error" || startsWith(t, "#error ")) return {1099, {trim(t.substr(6))}};
    if (startsWith(t, "End of input with unterminated comment")) return {1021, {}};
    long started = numberAfter(t, "End of input within macro call started at line ", end);
    // When no called name is found on the starting line, control falls through, and an error ends
    // up as 1000 with the library's text.
    if (started > 0) {
        std::string name = lastCalledName(readLine(msg.file, static_cast<int>(started)));
        if (!name.empty()) return {1032, {name}};
    }
    long expected = numberAfter(t, "Less than necessary ", end);
    // For `Less than necessary 2 argument(s) in macro call "F(1)"`, `expected` is 2 and `end` is
    // 21; the quoted call gives name F and inner text "1", so the arguments are F, 2, 1.
    if (expected >= 0 && quotedAfter(t.substr(end), " argument(s) in macro call ", quoted)) {
        size_t open = quoted.find('(');
        if (open != std::string::npos && quoted.back() == ')') {
            std::string name = trim(quoted.substr(0, open));
            std::string inner = quoted.substr(open + 1, quoted.size() - open - 2);
            return {1024, {name, std::to_string(expected), std::to_string(countArguments(inner))}};
        }
    }
    // The prefix is 25 characters long, so t[25] is the delimiter that opened the header name, and
    // the argument is the one that would close it.
    if (startsWith(t, "Unterminated header name ") && t.size() > 25)
        return {1025, {t[25] == '<' ? ">" : "\""}};
    if (startsWith(t, "Not a header name") || t == "No header name") return {1026, {}};
    if (quotedAfter(t, "Can't open include file ", quoted)) return {1027, {quoted}};
    if (startsWith(t, "Not in a #if (#ifdef) section"))
        return {1028, {directive.empty() ? std::string("#endif") : directive}};
    if (isIfLike(directive)) {
        if (startsWith(t, "Bad defined syntax")) return {1031, {")"}};
        return {1029, {directive}};
    }
    if (t == "No argument" || t == "No identifier") return {1030, {directive.empty() ? "directive" : directive}};
    if (quotedAfter(t, "Not an identifier ", quoted)) return {1035, {quoted}};
    if (quotedAfter(t, "Duplicate parameter name ", quoted)) return {1037, {quoted, directiveName(source)}};
    if (startsWith(t, "Missing \",\" or \")\" in parameter list")) return {1036, {}};
    if (startsWith(t, "Not a formal parameter")) return {1041, {}};
    if (startsWith(t, "The macro is redefined")) return {1034, {directiveName(source)}};
    // An unrecognised error still gets through with its own text, while an unrecognised warning is
    // dropped.
    if (msg.error) return {1000, {t}};
    return {0, {}};
}

}  // namespace

// Each conversion in the catalogue's text takes the next argument, already a string, whatever its
// letter: "%ld" and "%s" act alike. An argument that is missing adds nothing, and an unknown
// number gives an empty text.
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
        // A text ending in '%' must stop here, before the loop's ++p steps past the terminator.
        if (!*p) break;
        if (next < args.size()) out += args[next++];
    }
    return out;
}

// Messages come back in the order of the buffer, with file names as the library wrote them; they
// are made full paths when printed.
std::vector<Diagnostic> translateDiagnostics(const std::string& buffer, const SourceLineReader& readLine) {
    std::vector<Diagnostic> result;
    std::istringstream lines(buffer);
    std::string line;
    while (std::getline(lines, line)) {
        LibraryMessage msg;
        if (!parseLine(line, msg)) continue;  // context lines and summaries
        auto [number, args] = classify(msg, readLine);
        if (number == 0) continue;
        result.push_back({msg.file, msg.line, number, formatMessage(number, args)});
    }
    return result;
}

std::string screenLine(const Diagnostic& d) {
    return platform::fullPath(d.file) + ":" + std::to_string(d.line) + ":Error [" + std::to_string(d.number) + "] " +
           d.text;
}

std::string errorFileLine(const Diagnostic& d) {
    return "Error[" + std::to_string(d.number) + "] " + platform::fullPath(d.file) + " " + std::to_string(d.line) +
           " : " + d.text;
}

}  // namespace brastel
