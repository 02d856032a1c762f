// How a run of a program that a test started ended, from its wait status.
#pragma once

#include <sys/wait.h>

struct Ended {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    long peakBytes = 0;  // filled in by a caller that asked for the usage
};

inline Ended endedBy(int status) {
    Ended e;
    e.signalled = WIFSIGNALED(status);
    e.signal = e.signalled ? WTERMSIG(status) : 0;
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return e;
}
