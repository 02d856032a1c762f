#include "platform/outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The temporaries that exist right now, for the signal handler. Only
// lock-free atomics are touched inside the handler.
constexpr int kSlots = 64;
std::atomic<char*> temporaries[kSlots];

void removeTemporaries();

extern "C" void removeTemporariesAndStop(int sig) {
    removeTemporaries();
    // The default action ends the program with the signal once this handler
    // returns (SA_RESETHAND restored it), so the caller sees a failed run.
    ::raise(sig);
}

void removeTemporaries() {
    for (std::atomic<char*>& slot : temporaries) {
        if (char* name = slot.load()) ::unlink(name);
    }
}

extern "C" void removeTemporariesAtExit() { removeTemporaries(); }

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A program that ends through exit() with an output unfinished (a
        // fatal error in the middle of a write) leaves no temporary behind.
        std::atexit(removeTemporariesAtExit);
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            // A program started with the signal ignored (in the background
            // of a shell without job control) keeps it ignored.
            if (old.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = removeTemporariesAndStop;
            sigemptyset(&action.sa_mask);
            sigaddset(&action.sa_mask, SIGINT);
            sigaddset(&action.sa_mask, SIGTERM);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &action, nullptr);
        }
    });
}

int registerTemporary(const std::string& name) {
    char* copy = ::strdup(name.c_str());
    if (copy == nullptr) return -1;
    for (int i = 0; i < kSlots; ++i) {
        char* expected = nullptr;
        if (temporaries[i].compare_exchange_strong(expected, copy)) return i;
    }
    std::free(copy);
    return -1;
}

void unregisterTemporary(int slot) {
    if (slot < 0) return;
    std::free(temporaries[slot].exchange(nullptr));
}

mode_t creationMode() {
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Blocks SIGINT and SIGTERM for the lifetime of the object, so that a
// temporary is never created without being known to the handler.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

}  // namespace

bool OutputFile::fail(const std::string& text) {
    error_ = text;
    discard();
    return false;
}

std::string OutputFile::refusal(const std::string& path) {
    if (path.empty()) return "no file name";
    std::error_code ec;
    fs::file_status own = fs::symlink_status(path, ec);
    if (ec || own.type() == fs::file_type::not_found) return "";
    fs::file_status followed = fs::status(path, ec);
    if (ec || followed.type() != fs::file_type::regular) return "it exists and is not a regular file";
    return "";
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    target_ = path;
    error_.clear();
    if (path.empty()) return fail("no file name");

    std::error_code ec;
    fs::file_status own = fs::symlink_status(path, ec);
    mode_t mode = creationMode();
    if (!ec && own.type() != fs::file_type::not_found) {
        fs::file_status followed = fs::status(path, ec);
        if (ec || followed.type() != fs::file_type::regular) {
            error_ = "it exists and is not a regular file";
            return false;
        }
        // Writing through a symbolic link replaces the file it names.
        if (own.type() == fs::file_type::symlink) {
            fs::path resolved = fs::canonical(path, ec);
            if (ec) {
                error_ = ec.message();
                return false;
            }
            target_ = resolved.string();
        }
        struct stat st {};
        if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;
    }

    fs::path target(target_);
    std::string dir = target.parent_path().string();
    std::string base = target.filename().string();
    // The name must stay within the file system's limit for one component.
    if (base.size() > 200) base.resize(200);
    temp_ = (dir.empty() ? std::string() : dir + "/") + "." + base + ".XXXXXX";

    installHandlers();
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

bool OutputFile::commit() {
    if (!isOpen()) {
        if (error_.empty()) error_ = "not open";
        return false;
    }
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
    if (err != 0) return fail(std::strerror(err));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
        return fail(std::string("cannot replace it: ") + std::strerror(err));
    }
    temp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
    return true;
}

void OutputFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
}

}  // namespace platform
