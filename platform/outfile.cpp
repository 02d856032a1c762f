#include "platform/outfile.h"

#include "platform/cleanup.h"
#include "platform/infile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

namespace fs = std::filesystem;

mode_t creationMode() {
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

bool OutputFile::fail(const std::string& text) {
    error_ = text;
    discard();
    return false;
}

namespace {

// Written into as they are: what a terminal, /dev/null or a pipe stands for
// would be lost if a file took their place.
bool writtenInto(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); }

}  // namespace

// A symbolic link to a regular file, or to nothing, is never written
// through: the finished file is renamed over the link itself, so the link's
// target stays as it was.
std::string OutputFile::refusal(const std::string& path) {
    if (path.empty()) return "no file name";
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) return "";
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && ::stat(path.c_str(), &target) != 0) return "";  // dangling
    if (!S_ISREG(target.st_mode) && !writtenInto(target)) return "it exists and is not a regular file";
    return sameAsInputRefusal(path);
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    target_ = path;
    error_.clear();
    if (path.empty()) return fail("no file name");

    std::string why = refusal(path);
    if (!why.empty()) {
        error_ = why;
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && writtenInto(st)) {
        // Opening a FIFO waits for its reader, as any writer of one does.
        while ((fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR) {
        }
        if (fd_ < 0) return fail(std::strerror(errno));
        direct_ = true;
        watchSignals();
        return true;
    }
    // A file replaced keeps its permissions; a new one (a replaced link
    // included) gets the usual ones.
    mode_t mode = creationMode();
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    return createTemporary(path, mode);
}

bool OutputFile::openScratch(const std::string& path) {
    discard();
    path_ = path;
    target_.clear();
    error_.clear();
    if (path.empty()) return fail("no file name");
    return createTemporary(path, creationMode());
}

bool OutputFile::createTemporary(const std::string& near, mode_t mode) {
    fs::path target(near);
    std::string dir = target.parent_path().string();
    std::string base = target.filename().string();
    // The name must stay within the file system's limit for one component.
    if (base.size() > 200) base.resize(200);
    temp_ = (dir.empty() ? std::string() : dir + "/") + "." + base + ".XXXXXX";

    watchSignals();
    {
        SignalsHeld held;
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            int err = errno;
            temp_.clear();
            error_ = "cannot create a file in '" + (dir.empty() ? std::string(".") : dir) +
                     "': " + std::strerror(err);
            return false;
        }
        slot_ = registerTemporary(temp_);
    }
    if (slot_ < 0) return fail("too many output files at once");
    ::fchmod(fd_, mode);
    return true;
}

std::FILE* OutputFile::stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (stream_ != nullptr) fd_ = -1;
    }
    return stream_;
}

int OutputFile::closeTemporary() {
    int err = 0;
    if (stream_ != nullptr) {
        if (std::fflush(stream_) != 0) err = errno;
        if (err == 0 && std::ferror(stream_)) {
            // An earlier write failed and its errno is long gone. The
            // temporary is dropped anyway, so one more byte at its end
            // finds the reason again (a full disk, the file-size limit).
            err = EIO;
            int fd = ::fileno(stream_);
            if (::lseek(fd, 0, SEEK_END) >= 0 && ::write(fd, "", 1) < 0) err = errno;
        }
        if (std::fclose(stream_) != 0 && err == 0) err = errno;
        stream_ = nullptr;
    } else {
        if (::close(fd_) != 0) err = errno;
        fd_ = -1;
    }
    return err;
}

bool OutputFile::commit() {
    if (!isOpen()) {
        if (error_.empty()) error_ = "not open";
        return false;
    }
    int err = closeTemporary();
    if (err != 0) return fail(std::strerror(err));
    if (direct_) {
        direct_ = false;
        return true;
    }
    if (target_.empty()) return fail("a scratch file is never put in place");
    // An input read since open() (an included file, say) may be the file
    // the output would replace.
    if (std::string why = sameAsInputRefusal(target_); !why.empty()) return fail(why);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
        return fail(std::string("cannot replace it: ") + std::strerror(err));
    }
    temp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
    return true;
}

void OutputFile::abandon() {
    if (!isOpen()) {
        if (error_.empty()) error_ = "write failed";
        return;
    }
    const int err = closeTemporary();
    fail(err != 0 ? std::strerror(err) : "write failed");
}

void OutputFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    direct_ = false;
    unregisterTemporary(slot_);
    slot_ = -1;
}

}  // namespace platform
