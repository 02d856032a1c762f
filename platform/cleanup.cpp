#include "platform/cleanup.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// What exists right now, for the signal handler. Only lock-free atomics are
// touched inside the handler.
constexpr int kSlots = 64;
std::atomic<char*> temporaries[kSlots];
std::atomic<pid_t> children[kSlots];

void removeTemporaries() {
    for (std::atomic<char*>& slot : temporaries) {
        if (char* name = slot.load()) ::unlink(name);
    }
}

// Waits for a child that was sent the signal; one that has not ended after a
// few seconds is killed outright, so an interrupted run always ends.
void awaitChild(pid_t pid) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (int tries = 0; tries < 500; ++tries) {
        pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

extern "C" void stopOnSignal(int sig) {
    int saved = errno;
    // The children go first: a child still running could write a temporary
    // of ours again after it was removed.
    for (std::atomic<pid_t>& slot : children) {
        if (pid_t pid = slot.load(); pid > 0) ::kill(pid, sig);
    }
    for (std::atomic<pid_t>& slot : children) {
        if (pid_t pid = slot.load(); pid > 0) awaitChild(pid);
    }
    removeTemporaries();
    errno = saved;
    // The default action ends the program with the signal once this handler
    // returns (SA_RESETHAND restored it), so the caller sees a failed run.
    ::raise(sig);
}

extern "C" void removeTemporariesAtExit() { removeTemporaries(); }

}  // namespace

void watchSignals() {
    // Again at every call (every output opened): a write past the limit
    // must fail, whatever was done to the signal since.
    ::signal(SIGXFSZ, SIG_IGN);
    static std::once_flag once;
    std::call_once(once, [] {
        // A program that ends through exit() with an output unfinished (a
        // fatal error in the middle of a write) leaves no temporary behind.
        std::atexit(removeTemporariesAtExit);
        for (int sig : kStopSignals) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            // A program started with the signal ignored (in the background
            // of a shell without job control) keeps it ignored.
            if (old.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = stopOnSignal;
            sigemptyset(&action.sa_mask);
            for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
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

int registerChild(pid_t pid) {
    for (int i = 0; i < kSlots; ++i) {
        pid_t expected = 0;
        if (children[i].compare_exchange_strong(expected, pid)) return i;
    }
    return -1;
}

void unregisterChild(int slot) {
    if (slot >= 0) children[slot].store(0);
}

SignalsHeld::SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace platform
