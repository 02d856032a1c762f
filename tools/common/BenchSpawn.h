// Shared by the benchmark programs (not tests): starts a measured program
// and returns its wall time, processor time and peak memory.
//
// The peak must be the program's own. Linux carries the high-water mark of
// the memory an exec replaces into the new program's ru_maxrss, and
// posix_spawn (like vfork) runs the child in the parent's memory up to its
// exec, so a program the benchmark started that way would show at least the
// benchmark's own peak. Every measured program is therefore forked from a
// small helper process, itself forked while the benchmark starts, before
// it has generated any input: a child's peak starts at the helper's few
// megabytes, as it would from a shell. The helper waits for the child with
// wait4, so the peak covers the program and the children it waited for
// (the compiler's preprocessor, gcc's compiler proper), the same way for
// the tool chain's programs and the host's.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

struct Measure {
    double seconds = 0;     // on the clock
    double cpuSeconds = 0;  // user and system, of the program and the children it waited for
    long peakKb = 0;        // the largest resident size among the same processes
    int status = -1;        // exit status; -1 when it did not start or ended by a signal
};

namespace detail {

inline bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool readAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool writeStrings(int fd, const std::vector<std::string>& strings) {
    uint32_t count = static_cast<uint32_t>(strings.size());
    if (!writeAll(fd, &count, sizeof count)) return false;
    for (const std::string& s : strings) {
        uint32_t size = static_cast<uint32_t>(s.size());
        if (!writeAll(fd, &size, sizeof size) || !writeAll(fd, s.data(), s.size())) return false;
    }
    return true;
}

inline bool readStrings(int fd, std::vector<std::string>& strings) {
    uint32_t count = 0;
    if (!readAll(fd, &count, sizeof count)) return false;
    strings.assign(count, std::string());
    for (std::string& s : strings) {
        uint32_t size = 0;
        if (!readAll(fd, &size, sizeof size)) return false;
        s.resize(size);
        if (size > 0 && !readAll(fd, s.data(), size)) return false;
    }
    return true;
}

struct Reply {
    int32_t status;  // -1: not started or ended by a signal
    int64_t peakKb;
    int64_t cpuMicroseconds;
    int64_t wallNanoseconds;
};

inline int64_t nowNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The helper: one request (directory, standard output, standard error, the
// arguments, the environment) at a time, until the benchmark closes its end.
[[noreturn]] inline void serve(int requests, int replies) {
    for (;;) {
        std::vector<std::string> files, args, env;
        if (!readStrings(requests, files) || files.size() != 3 || !readStrings(requests, args) || args.empty() ||
            !readStrings(requests, env))
            _exit(0);
        std::vector<char*> argv, envp;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        Reply reply{-1, 0, 0, 0};
        const int64_t start = nowNanoseconds();
        pid_t pid = fork();
        if (pid == 0) {
            // An empty name keeps what the helper has.
            if (!files[0].empty() && chdir(files[0].c_str()) != 0) _exit(127);
            for (int fd : {1, 2}) {
                const std::string& name = files[static_cast<size_t>(fd)];
                if (name.empty()) continue;
                int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out < 0 || dup2(out, fd) < 0) _exit(127);
                close(out);
            }
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid > 0) {
            int status = 0;
            struct rusage usage {};
            pid_t done;
            do done = wait4(pid, &status, 0, &usage);
            while (done < 0 && errno == EINTR);
            reply.wallNanoseconds = nowNanoseconds() - start;
            if (done == pid) {
                reply.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                reply.peakKb = usage.ru_maxrss;
                reply.cpuMicroseconds =
                    (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
            }
        }
        if (!writeAll(replies, &reply, sizeof reply)) _exit(0);
    }
}

class Spawner {
public:
    Spawner() {
        int toHelper[2], fromHelper[2];
        if (pipe2(toHelper, O_CLOEXEC) != 0) return;
        if (pipe2(fromHelper, O_CLOEXEC) != 0) {
            close(toHelper[0]);
            close(toHelper[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toHelper[1]);
            close(fromHelper[0]);
            serve(toHelper[0], fromHelper[1]);
        }
        close(toHelper[0]);
        close(fromHelper[1]);
        if (pid_ < 0) {
            close(toHelper[1]);
            close(fromHelper[0]);
            return;
        }
        requests_ = toHelper[1];
        replies_ = fromHelper[0];
    }
    ~Spawner() {
        if (pid_ <= 0) return;
        close(requests_);
        close(replies_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    Measure run(const std::vector<std::string>& files, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
        Reply reply{};
        if (pid_ <= 0 || !writeStrings(requests_, files) || !writeStrings(requests_, args) ||
            !writeStrings(requests_, env) || !readAll(replies_, &reply, sizeof reply)) {
            // Figures that include the benchmark's own size would mislead.
            std::fprintf(stderr, "benchmark: the helper that starts the measured programs is gone\n");
            std::exit(2);
        }
        Measure m;
        m.status = reply.status;
        m.peakKb = static_cast<long>(reply.peakKb);
        m.cpuSeconds = static_cast<double>(reply.cpuMicroseconds) / 1e6;
        m.seconds = static_cast<double>(reply.wallNanoseconds) / 1e9;
        return m;
    }

private:
    pid_t pid_ = -1;
    int requests_ = -1;
    int replies_ = -1;
};

// Started while the program's static objects are made, before main.
inline Spawner spawner;

}  // namespace detail

// Runs args[0] (a path, or a name looked up on the search path) with the
// arguments in `dir` (empty: the current directory) and the environment
// `env`; its standard output goes to `outFile` and its standard error to
// `errFile` (empty: the benchmark's own).
inline Measure measureOnce(const std::vector<std::string>& args, const std::string& dir,
                           const std::vector<std::string>& env, const std::string& outFile = "/dev/null",
                           const std::string& errFile = "/dev/null") {
    return detail::spawner.run({dir, outFile, errFile}, args, env);
}

}  // namespace bench
