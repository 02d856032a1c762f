// An internal consistency check that stays on in every build: a failed
// condition is a fault of the program, not of its input, so it is reported
// with the condition, source file and line and the program stops at once.
#pragma once

namespace platform {

// Prints "Assertion failed: COND, file FILE, line LINE" on standard error and
// aborts. Programs with an internal-error report of their own install a hook
// that runs first (it may print its own text and must not return).
[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

using CheckHook = void (*)(const char* condition, const char* file, int line);
CheckHook setCheckHook(CheckHook hook);

}  // namespace platform

#define PLATFORM_CHECK(cond) \
    ((cond) ? static_cast<void>(0) : ::platform::checkFailed(#cond, __FILE__, __LINE__))
