/*
 * Takes path names apart, joins them and tests or removes the files they name. The splitting and
 * joining functions work on the text alone, while those that ask the file system pass an
 * error_code, so a failed query throws no filesystem error. removeFile also consults the run's
 * inputs before it deletes.
 */
#include "path.h"

#include "platform/infile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::string fullPath(const std::string& path) {
    std::error_code ec;
    // An empty path stands for the current directory.
    fs::path p = fs::absolute(fs::path(path.empty() ? "." : path), ec);
    if (ec) p = fs::path(path);
    // Works on the text without resolving links: from /home/me, "a/../b.asm" gives
    // "/home/me/b.asm" even if a is a link to elsewhere.
    return p.lexically_normal().string();
}

std::string pathdir(const std::string& argv0) {
    auto pos = argv0.rfind('/');
    if (pos == std::string::npos) return "./";
    return argv0.substr(0, pos + 1);
}

std::string executableDirectory(const std::string& argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !self.is_absolute()) return pathdir(argv0);
    return pathdir(self.string());
}

PathParts splitPath(const std::string& path) {
    PathParts parts;
    auto slash = path.rfind('/');
    std::string file = path;
    if (slash != std::string::npos) {
        parts.dir = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    auto dot = file.rfind('.');
    // A leading dot starts no extension: ".rc" is all name, while "a.tar.gz" splits into "a.tar"
    // and ".gz". Dots in the directory don't count, as only the last component is searched.
    if (dot != std::string::npos && dot != 0) {
        parts.name = file.substr(0, dot);
        parts.ext = file.substr(dot);
    } else {
        parts.name = file;
    }
    return parts;
}

std::string makePath(const std::string& dir, const std::string& name, const std::string& ext) {
    std::string result = dir;
    // An empty directory stays empty; adding '/' would turn a relative name into one under the
    // root.
    if (!result.empty() && result.back() != '/') result += '/';
    result += name;
    if (!ext.empty()) {
        if (ext.front() != '.') result += '.';
        result += ext;
    }
    return result;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string replaceExtension(const std::string& path, const std::string& ext) {
    PathParts p = splitPath(path);
    // Unlike makePath, this adds no '.' of its own: "out/a.asm" with "lst" would give "out/alst".
    return p.dir + p.name + ext;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

bool isSwitchArgument(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    // "/" alone is never meant as a file.
    return arg[0] == '/' && (arg.size() == 1 || !fileExists(arg));
}

bool directoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool removeFile(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts as present and can be removed.
    auto status = fs::symlink_status(fs::path(path), ec);
    if (ec || status.type() == fs::file_type::not_found) return true;
    // Outputs are plain files; a device node or directory given as an output
    // name (say /dev/null) must survive the clean-up of a failed write.
    if (status.type() != fs::file_type::regular && status.type() != fs::file_type::symlink) {
        return false;
    }
    // Nor is a link to a device or FIFO, which outputs are written into, nor
    // any input of the run, whatever name the output gave it.
    std::error_code targetError;
    // This second look follows the link to learn what it leads to.
    auto target = fs::status(fs::path(path), targetError);
    if (!targetError && (target.type() == fs::file_type::character || target.type() == fs::file_type::fifo))
        return false;
    if (!inputSameAs(path).empty()) return false;
    fs::remove(fs::path(path), ec);
    return !fileExists(path);
}

std::string currentDirectory() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    return ec ? std::string(".") : p.string();
}

}  // namespace platform
