#include "spawn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/cleanup.h"

extern char** environ;

namespace platform {

namespace {

// The signal that ends the child when this program dies: SIGTERM, so that it
// takes its own children and unfinished outputs along as on any SIGTERM,
// unless the child would inherit it ignored or blocked; then SIGKILL.
int deathSignal(const sigset_t& childMask) {
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_IGN || sigismember(&childMask, SIGTERM) == 1) return SIGKILL;
    return SIGTERM;
}

// The child between fork and exec, where only async-signal-safe calls may
// run. A failed exec sends its errno through `report` (closed on exec, so an
// exec that works sends nothing).
[[noreturn]] void execChild(const char* program, char* const* argv, const sigset_t& mask, pid_t parent,
                            int report) {
    // This program's handlers of the stop signals must not run in the child
    // once the mask opens: the exec would have replaced them anyway.
    for (int sig : kStopSignals) {
        struct sigaction current {};
        ::sigaction(sig, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(sig, &fallback, nullptr);
    }
    int error = 0;
#ifdef __linux__
    // The child ends with the thread that started it, which waits for it.
    // A parent that died before this took effect has left the child to
    // another process already: then it stops here.
    if (::prctl(PR_SET_PDEATHSIG, deathSignal(mask)) != 0) error = errno;
    else if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    if (error == 0) {
        ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        ::execve(program, argv, environ);
        error = errno;
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

SpawnResult spawnWait(const std::string& program, const std::vector<std::string>& args) {
    SpawnResult result;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::fflush(nullptr);
    // A SIGTERM, SIGINT or SIGHUP to this program reaches the child too, and this
    // program waits for it before it ends.
    watchSignals();
    pid_t pid = 0;
    int slot = -1;
    {
        SignalsHeld held;
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            result.error = errno;
            return result;
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) execChild(program.c_str(), argv.data(), held.previous(), parent, report[1]);
        int forkError = errno;
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            result.error = forkError;
            return result;
        }
        slot = registerChild(pid);
        // The child starts with the signal mask from before the hold; its
        // start is known once the exec has closed the pipe or reported.
        int error = 0;
        ssize_t got;
        while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        if (got == static_cast<ssize_t>(sizeof error)) {
            unregisterChild(slot);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            result.error = error;
            return result;
        }
    }
    result.started = true;
    // Wait for the end without collecting the child, so the handler never
    // signals a process number that is already free again.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    pid_t done;
    {
        SignalsHeld held;
        unregisterChild(slot);
        while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    if (done < 0) {
        result.signalled = true;  // lost the child: count as failure
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.signalled = true;
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    return result;
}

std::string abnormalEnd(const std::string& name, const SpawnResult& result) {
    if (!result.started || !result.signalled) return "";
    if (result.signal <= 0) return name + " ended abnormally";
    const char* text = ::strsignal(result.signal);
    return name + " ended by signal " + std::to_string(result.signal) +
           (text != nullptr ? std::string(" (") + text + ")" : std::string());
}

std::string quotedCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += '"';
        line += args[i];
        line += '"';
    }
    return line;
}

}  // namespace platform
