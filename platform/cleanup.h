// What a SIGTERM, SIGINT or SIGHUP must take along before the program ends:
// the children it started (they get the same signal, and the program waits
// for them, so none keeps writing after it) and its unfinished output files.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace platform {

// The signals that end a run after its clean-up.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers of the stop signals (once) and the clean-up at
// exit(). A signal that was ignored when the program started stays ignored.
// SIGXFSZ is ignored from then on, so that a write past the file-size limit
// fails ("File too large") and is reported as any failed write is, instead
// of ending the program with its temporaries left behind. Every program
// calls it first.
void watchSignals();

// A slot for the handler, or -1 when all are taken. Callers block the stop
// signals around the start of a child or the creation of a temporary and its
// registration, so the handler never misses one.
int registerTemporary(const std::string& name);
void unregisterTemporary(int slot);
int registerChild(pid_t pid);
void unregisterChild(int slot);

// Blocks the stop signals for the lifetime of the object.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // The mask from before, for a child that must start with it.
    const sigset_t& previous() const { return old_; }

private:
    sigset_t old_;
};

}  // namespace platform
