#include "preprocessor/mcpp_diagnostics.h"

#include <cctype>
#include <regex>
#include <sstream>

#include "compiler/front/diagnostics.h"
#include "platform/path.h"

namespace brastel {

namespace {

struct LibraryMessage {
    std::string file;
    int line = 0;
    bool error = false;  // error or fatal error; otherwise a warning
    std::string text;
};

// "file:line: error: text" / "file:line: warning: text" / "file:line: fatal error: text".
bool parseLine(const std::string& line, LibraryMessage& out) {
    static const std::regex form(R"(^(.*):(\d+): (error|fatal error|warning): (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return false;
    out.file = m[1];
    out.line = std::stoi(m[2]);
    out.error = m[3] != "warning";
    out.text = m[4];
    return true;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The directive word of a source line ("#endif" for "  #  endif x"), or "".
std::string directiveOf(const std::string& line) {
    std::string s = trim(line);
    if (s.empty() || s[0] != '#') return "";
    size_t i = 1;
    while (i < s.size() && std::isblank(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    return "#" + s.substr(start, i - start);
}

// The identifier that follows the directive word ("A" for "#define A(x) x").
std::string directiveName(const std::string& line) {
    std::string s = trim(line);
    std::smatch m;
    static const std::regex form(R"(^#\s*[A-Za-z]+\s+([A-Za-z_][A-Za-z0-9_]*))");
    if (std::regex_search(s, m, form)) return m[1];
    return "";
}

// The last identifier directly followed by '(' on a line: the macro whose
// call was left open.
std::string lastCalledName(const std::string& line) {
    static const std::regex call(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    std::string name;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), call); it != std::sregex_iterator(); ++it)
        name = (*it)[1];
    return name;
}

// Arguments of a call text "M(a, (b, c))": the top-level comma count plus one.
int countArguments(const std::string& inner) {
    if (trim(inner).empty()) return 0;
    int depth = 0, count = 1;
    for (char c : inner) {
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (c == ',' && depth == 0) ++count;
    }
    return count;
}

bool isIfLike(const std::string& directive) {
    return directive == "#if" || directive == "#elif";
}

// The number and arguments for one library message; number 0 drops it.
std::pair<int, std::vector<std::string>> classify(const LibraryMessage& msg, const SourceLineReader& readLine) {
    const std::string& t = msg.text;
    std::smatch m;
    std::string source = readLine(msg.file, msg.line);
    std::string directive = directiveOf(source);

    if (t == "#error" || t.rfind("#error ", 0) == 0) return {1099, {trim(t.substr(6))}};
    if (t.rfind("End of input with unterminated comment", 0) == 0) return {1021, {}};
    static const std::regex openCall(R"(^End of input within macro call started at line (\d+))");
    if (std::regex_search(t, m, openCall)) {
        std::string name = lastCalledName(readLine(msg.file, std::stoi(m[1])));
        if (!name.empty()) return {1032, {name}};
    }
    static const std::regex fewArgs(R"re(^Less than necessary (\d+) argument\(s\) in macro call "([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)"$)re");
    if (std::regex_match(t, m, fewArgs))
        return {1024, {m[2], m[1], std::to_string(countArguments(m[3]))}};
    static const std::regex header(R"(^Unterminated header name ([<"]))");
    if (std::regex_search(t, m, header)) return {1025, {m[1] == "<" ? ">" : "\""}};
    if (t.rfind("Not a header name", 0) == 0 || t == "No header name") return {1026, {}};
    static const std::regex noFile(R"re(^Can't open include file "(.*)"$)re");
    if (std::regex_match(t, m, noFile)) return {1027, {m[1]}};
    if (t.rfind("Not in a #if (#ifdef) section", 0) == 0)
        return {1028, {directive.empty() ? std::string("#endif") : directive}};
    if (isIfLike(directive)) {
        if (t.rfind("Bad defined syntax", 0) == 0) return {1031, {")"}};
        return {1029, {directive}};
    }
    if (t == "No argument" || t == "No identifier") return {1030, {directive.empty() ? "directive" : directive}};
    static const std::regex notIdent(R"re(^Not an identifier "(.*)"$)re");
    if (std::regex_match(t, m, notIdent)) return {1035, {m[1]}};
    static const std::regex duplicate(R"re(^Duplicate parameter name "(.*)"$)re");
    if (std::regex_match(t, m, duplicate)) return {1037, {m[1], directiveName(source)}};
    if (t.rfind("Missing \",\" or \")\" in parameter list", 0) == 0) return {1036, {}};
    if (t.rfind("Not a formal parameter", 0) == 0) return {1041, {}};
    if (t.rfind("The macro is redefined", 0) == 0) return {1034, {directiveName(source)}};
    if (msg.error) return {1000, {t}};
    return {0, {}};
}

}  // namespace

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
        if (next < args.size()) out += args[next++];
    }
    return out;
}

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
