// File and directory names as the tools take them apart: a file name is a
// directory part (before the last '/'), a base name and an extension (from
// the last '.' of the part after the directory, the '.' included).
#pragma once

#include <ostream>
#include <string>

class DirInfo {
public:
    explicit DirInfo(const std::string& name) : cName(name) {}

    const std::string& name() const { return cName; }
    // True when the directory can be opened for listing.
    bool dirExists() const;
    void print(std::ostream& out) const;

private:
    std::string cName;
};

class FileInfo {
public:
    explicit FileInfo(const std::string& fileName);

    const std::string& path() const { return cPath; }
    const std::string& basename() const { return cBase; }
    const std::string& ext() const { return cExt; }
    // Base name and extension: the name without its directory part.
    std::string name() const { return cBase + cExt; }
    // The directory part, "/", and name().
    std::string fullName() const;
    bool hasPath() const { return !cPath.empty(); }
    // True when the base name is not empty (an extension alone does not count).
    bool hasName() const { return !cBase.empty(); }
    bool pathExists() const;
    bool fileExists() const;
    void print(std::ostream& out) const;

private:
    std::string cPath;
    std::string cBase;
    std::string cExt;
};
