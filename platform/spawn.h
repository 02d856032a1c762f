// Starting a program and waiting for it, in place of the original platform's
// waiting spawn. The program path is used as given (no search path, no
// shell) and every argument reaches the child as exactly one argv element.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SpawnResult {
    bool started = false;  // false: the program could not be started, see error
    int error = 0;         // errno of the failed start
    bool signalled = false;  // the child was killed by a signal
    int signal = 0;          // which signal, when known
    int exitCode = -1;     // the child's exit status when it ended normally

    // True only when the child started, ended normally and returned 0.
    bool succeeded() const { return started && !signalled && exitCode == 0; }
};

// args[0] is the child's argv[0]. While the child runs, a SIGTERM or SIGINT
// to this program is passed to it and waited for before this program ends;
// on Linux the child also ends when this program dies in any other way (a
// SIGKILL included), by SIGTERM (SIGKILL when it would ignore or block that).
SpawnResult spawnWait(const std::string& program, const std::vector<std::string>& args);

// "NAME ended by signal N (the system's name for it)" for a child that did
// not end normally; "" for one that did or never started.
std::string abnormalEnd(const std::string& name, const SpawnResult& result);

// The one-string form of a command line as the original platform showed it:
// every argument in double quotes, separated by blanks. For printouts only.
std::string quotedCommandLine(const std::vector<std::string>& args);

}  // namespace platform
