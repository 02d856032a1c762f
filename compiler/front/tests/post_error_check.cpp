// Calls of post_error that must not compile (one per CASE_ macro), and one
// that must: the build test runs the compiler on this file once per case.
#include "compiler/front/diagnostics.h"

void calls(int number, char c, const unsigned char* bytes, long wide) {
    (void)number, (void)c, (void)bytes, (void)wide;
#if defined(CASE_GOOD)
    post_error(1224, "WDT");                // configuration setting '%s' not recognized
    post_error(1225, "X", "WDT");           // two strings
    post_error(1105, static_cast<const char*>(nullptr) ? "a" : "b");
    post_error(1101);
#elif defined(CASE_CHAR_FOR_STRING)
    post_error(1224, c);
#elif defined(CASE_MISSING_ARGUMENT)
    post_error(1225, "X");
#elif defined(CASE_EXTRA_ARGUMENT)
    post_error(1101, "x");
#elif defined(CASE_UNSIGNED_BYTES_FOR_STRING)
    post_error(1224, bytes);
#elif defined(CASE_LONG_FOR_STRING)
    post_error(1224, wide);
#elif defined(CASE_UNKNOWN_NUMBER)
    post_error(9999);
#elif defined(CASE_NUMBER_NOT_CONSTANT)
    post_error(number);
#endif
}
