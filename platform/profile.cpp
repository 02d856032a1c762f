/*
 * Holds a settings file as a list of raw lines and searches that list afresh on each get and set,
 * so there is no parsed copy to keep in step. load fills the list, get and set scan from a
 * section's header to the next header, and save writes the list out. A change made by set stays in
 * memory until save is called.
 */
#include "platform/profile.h"

#include "platform/infile.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which bytes above 127 would
        // give where char is signed.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// The name of a "[name]" line, or nothing when the line is no header.
std::optional<std::string> headerName(const std::string& line) {
    std::string t = trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the first ']' is ignored, so "[ main ] x" names "main". "[]" yields an empty
    // name, which still counts as a header and ends the section before it.
    return trim(t.substr(1, close - 1));
}

// Splits a "key=value" line; comment lines and lines without '=' are no keys.
bool keyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';') return false;
    // The first '=' splits the line, so "opt=a=b" has the value "a=b".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

}  // namespace

void Profile::load(const std::string& path) {
    // Cleared ahead of the early returns, so a failed load leaves nothing from an earlier one.
    lines_.clear();
    crlf_ = false;
    // A settings file that is no regular file is no settings file: read as
    // one that is missing.
    if (!inputRefusal(path).empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        // The first line decides the line end for the whole file; save writes it after each line,
        // the last included.
        if (first) crlf_ = cr;
        first = false;
        lines_.push_back(line);
    }
}

long Profile::findSection(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = headerName(lines_[i]);
        if (name && sameName(*name, section)) return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> Profile::get(const std::string& section, const std::string& key) const {
    long header = findSection(section);
    if (header < 0) return std::nullopt;
    std::string k, v;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
        if (headerName(lines_[i])) break;
        // "key=" gives an empty string, which callers can tell from the nullopt of an absent key.
        if (keyLine(lines_[i], k, v) && sameName(k, key)) return v;
    }
    return std::nullopt;
}

void Profile::set(const std::string& section, const std::string& key, const std::string& value) {
    std::string entry = key + "=" + value;
    long header = findSection(section);
    if (header < 0) {
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
        return;
    }
    // Starting at the header puts the first key of an empty section right below it. With the
    // header at 4, a key at 5, a blank at 6 and the next header at 7, this ends as 5 and the new
    // entry goes in at 6.
    size_t lastContent = static_cast<size_t>(header);
    std::string k, v;
    size_t i = static_cast<size_t>(header) + 1;
    for (; i < lines_.size(); ++i) {
        if (headerName(lines_[i])) break;
        if (keyLine(lines_[i], k, v) && sameName(k, key)) {
            lines_[i] = entry;
            return;
        }
        if (!trim(lines_[i]).empty()) lastContent = i;
    }
    // New keys go after the section's last line, ahead of the blank lines
    // that separate it from the next section.
    lines_.insert(lines_.begin() + static_cast<long>(lastContent) + 1, entry);
}

bool Profile::save(const std::string& path) const {
    // Same directory as the target, because rename cannot cross file systems; the process number
    // keeps concurrent programs from sharing a temporary.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const char* end = crlf_ ? "\r\n" : "\n";
        for (const auto& line : lines_) out << line << end;
        // Buffered data may fail only when written out, so flush comes before the check.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
