// Test helper: runs a program with one argv element per argument, in a given
// directory and environment additions, and captures its standard output,
// standard error and exit status; optionally within a time bound, past
// which the program is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testrun {

struct Result {
    int status = -1;  // exit status, or -1 when it did not end normally
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;  // killed at the time bound
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This process's environment with `env` set over it and the names in
// `unset` taken out.
inline std::vector<std::string> environment(const std::map<std::string, std::string>& env,
                                            const std::vector<std::string>& unset = {}) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool drop = env.count(key) > 0;
        for (const std::string& u : unset) drop = drop || key == u;
        if (!drop) out.push_back(entry);
    }
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// Starts a program in `cwd` with its output thrown away and returns at once
// (the caller waits); -1 when it could not be started.
inline pid_t start(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd, const std::map<std::string, std::string>& env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> envStrings = environment(env);
    std::vector<char*> envp, argv;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (std::string& s : argCopy) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The process number a helper wrote into `path` once it is there (polling
// for up to ten seconds), or -1.
inline pid_t awaitPidFile(const std::filesystem::path& path) {
    for (int i = 0; i < 1000; ++i) {
        std::string text = slurp(path);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        ::usleep(10000);
    }
    return -1;
}

// True when no process `pid` exists any more (a zombie still counts as one).
inline bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// True once process `pid` has ended: gone, or a zombie that its parent (a
// process that took it over from a parent that died) has not collected yet.
inline bool ended(pid_t pid) {
    if (gone(pid)) return true;
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits up to `seconds` for process `pid` to end; true when it did.
inline bool awaitEnd(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (ended(pid)) return true;
        ::usleep(10000);
    }
    return ended(pid);
}

// A folder emptied for a run's files and removed, with all in it, when the
// object goes.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(std::filesystem::path p) : path(std::move(p)) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline Result run(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, const std::map<std::string, std::string>& env = {},
                  const std::vector<std::string>& unset = {}, int timeoutSeconds = 0) {
    std::filesystem::path outFile = cwd / ".stdout", errFile = cwd / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> envStrings = environment(env, unset);
    std::vector<char*> envp, argv;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (std::string& s : argCopy) argv.push_back(s.data());
    argv.push_back(nullptr);

    Result r;
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (timeoutSeconds > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    r.timedOut = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else {
            waitpid(pid, &status, 0);
        }
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status) && !r.timedOut) r.signal = WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return r;
}

}  // namespace testrun
