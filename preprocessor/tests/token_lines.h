// Test helper: a preprocessed file as the compiler's scanner reads it, a
// stream of C tokens each with the file and line it stands on, following
// "#line N "f"" lines (and the "# N "f" flags" lines GNU cpp writes). A
// pragma line is one token of its words.
#pragma once

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tokenlines {

struct Token {
    std::string file;
    long line;
    std::string text;
    bool operator==(const Token&) const = default;
};

inline std::string show(const Token& t) { return t.file + ":" + std::to_string(t.line) + " " + t.text; }

inline bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The C tokens of one output line. A comment opener is read as one token,
// so that two slashes written together never pass for two written apart.
inline std::vector<std::string> lexLine(const std::string& s) {
    static const char* const punctuators[] = {"%:%:", "...", "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=",
                                              "==",   "!=",  "&&",  "||",  "*=", "/=", "%=", "+=", "-=", "&=", "^=",
                                              "|=",   "##",  "<:",  ":>",  "<%", "%>", "%:", "//", "/*"};
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t k = i + 1;
        if (c == '"' || c == '\'') {
            while (k < s.size() && s[k] != c) k += s[k] == '\\' ? 2 : 1;
            k = std::min(k + 1, s.size());
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (k < s.size() &&
                   (identChar(s[k]) || s[k] == '.' || ((s[k] == '+' || s[k] == '-') && std::strchr("eEpP", s[k - 1]))))
                ++k;
        } else if (identChar(c)) {
            while (k < s.size() && identChar(s[k])) ++k;
        } else {
            for (const char* p : punctuators)
                if (s.compare(i, std::strlen(p), p) == 0) {
                    k = i + std::strlen(p);
                    break;
                }
        }
        out.push_back(s.substr(i, k - i));
        i = k;
    }
    return out;
}

// The tokens of a preprocessed file, following "#line N "f"" (brastel) and
// "# N "f" flags" (GNU) lines; a pragma line is one token of its words.
inline std::vector<Token> tokens(const std::string& text) {
    std::vector<Token> out;
    std::istringstream in(text);
    std::string line, file;
    long number = 1;
    while (std::getline(in, line)) {
        std::vector<std::string> words = lexLine(line);
        if (!words.empty() && words[0] == "#") {
            size_t at = words.size() > 1 && words[1] == "line" ? 2 : 1;
            if (at < words.size() && std::isdigit(static_cast<unsigned char>(words[at][0]))) {
                number = std::atol(words[at].c_str());
                if (at + 1 < words.size()) {
                    std::string name = words[at + 1].substr(1, words[at + 1].size() - 2);
                    file.clear();
                    for (size_t i = 0; i < name.size(); ++i) {
                        if (name[i] == '\\' && i + 1 < name.size()) ++i;
                        file += name[i];
                    }
                    file = std::filesystem::path(file).lexically_normal().string();
                }
                continue;
            }
            if (at < words.size() && words[at] == "pragma") {
                std::string joined = "#pragma";
                for (size_t i = 2; i < words.size(); ++i) joined += " " + words[i];
                out.push_back({file, number++, joined});
                continue;
            }
        }
        for (const std::string& w : words) out.push_back({file, number, w});
        ++number;
    }
    return out;
}

}  // namespace tokenlines
