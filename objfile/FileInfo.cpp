/*
 * Splits a file name into directory, base and extension by its text alone, once, in the
 * constructor. The existence checks ask the file system anew at each call, so their answers can
 * change.
 */
#include "objfile/FileInfo.h"

#include <dirent.h>
#include <unistd.h>

bool DirInfo::dirExists() const {
    DIR* dir = opendir(cName.c_str());
    if (dir == nullptr) {
        return false;
    }
    closedir(dir);
    return true;
}

void DirInfo::print(std::ostream& out) const {
    out << "name()='" << cName << "' \n";
    out << "dirExists()=" << (dirExists() ? 1 : 0) << "\n";
}

FileInfo::FileInfo(const std::string& fileName) {
    std::string rest = fileName;
    std::string::size_type slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        cPath = fileName.substr(0, slash);
        // A file in the root directory keeps "/" as its directory part, so
        // that it is not mistaken for a file of the current directory.
        if (cPath.empty()) {
            cPath = "/";
        }
        rest = fileName.substr(slash + 1);
    }
    // Searching only behind the slash keeps dots in directory names out: "v1.2/tool" has no
    // extension, while "lib/a.tar.gz" gives "a.tar" and ".gz".
    std::string::size_type dot = rest.rfind('.');
    if (dot != std::string::npos) {
        cBase = rest.substr(0, dot);
        cExt = rest.substr(dot);
    } else {
        cBase = rest;
    }
}

std::string FileInfo::fullName() const {
    return cPath + "/" + name();
}

bool FileInfo::pathExists() const {
    return hasPath() && DirInfo(cPath).dirExists();
}

bool FileInfo::fileExists() const {
    if (!hasName()) {
        return false;
    }
    // Without a directory part fullName() would give "/name", a file in the root directory, so the
    // bare name is looked up in the current directory.
    std::string target = hasPath() ? fullName() : name();
    // F_OK asks only for existence: a directory passes, and so does an unreadable file.
    return access(target.c_str(), F_OK) == 0;
}

void FileInfo::print(std::ostream& out) const {
    out << "path()='" << cPath << "' \n";
    out << "name()='" << name() << "' \n";
    out << "ext()='" << cExt << "' \n";
    out << "fullName()='" << fullName() << "' \n";
    out << "hasName()=" << (hasName() ? 1 : 0) << "\n";
    out << "hasPath()=" << (hasPath() ? 1 : 0) << "\n";
    out << "pathExists()=" << (pathExists() ? 1 : 0) << "\n";
    out << "fileExists()=" << (fileExists() ? 1 : 0) << "\n";
}
