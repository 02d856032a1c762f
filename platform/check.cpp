/*
 * Ends the program on a failed check: the installed hook runs first, and if it returns, the
 * standard message and abort() follow.
 */
#include "check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
CheckHook gHook = nullptr;
}

CheckHook setCheckHook(CheckHook hook) {
    CheckHook old = gHook;
    gHook = hook;
    return old;
}

void checkFailed(const char* condition, const char* file, int line) {
    if (gHook != nullptr) {
        CheckHook hook = gHook;
        gHook = nullptr;  // a failing hook must not recurse
        hook(condition, file, line);
    }
    // abort() need not flush stdio, so pending output is written out here.
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
