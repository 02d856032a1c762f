#include "spawn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cleanup.h"

extern char** environ;

namespace platform {

SpawnResult spawnWait(const std::string& program, const std::vector<std::string>& args) {
    SpawnResult result;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::fflush(nullptr);
    // A SIGTERM or SIGINT to this program reaches the child too, and this
    // program waits for it before it ends.
    watchSignals();
    pid_t pid = 0;
    int slot = -1;
    {
        SignalsHeld held;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The child starts with the signal mask from before the hold.
        posix_spawnattr_setsigmask(&attr, &held.previous());
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            result.error = rc;
            return result;
        }
        slot = registerChild(pid);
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
