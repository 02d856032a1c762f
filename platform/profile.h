// A small INI file ("profile") reader and writer. Section and key names
// compare without regard to letter case, blanks around keys and values are
// stripped, a written key replaces the first existing one in place, and every
// other line of the file (comments, other sections, unknown keys) is kept as
// it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Profile {
public:
    // Reads the file; a missing or unreadable file gives an empty profile.
    void load(const std::string& path);
    // The value of the first such key in the first such section.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // Replaces the key's value in place, adds the key at the end of its
    // section, or adds the section at the end of the file.
    void set(const std::string& section, const std::string& key, const std::string& value);
    // Writes the profile through a temporary file that replaces the old one,
    // so a failed write never leaves a truncated file. False on failure.
    bool save(const std::string& path) const;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    // Index of the section's header line, or -1.
    long findSection(const std::string& section) const;

    std::vector<std::string> lines_;
    bool crlf_ = false;  // the file's own line ends are kept
};

}  // namespace platform
