// What the fuzz targets share: a fatal report ends the current input by an
// exception instead of ending the fuzzing run.
#pragma once

#include <cstdlib>

#include "objfile/Error.h"

namespace fuzzsupport {

struct FatalReport {};

[[noreturn]] inline void throwInsteadOfExit(int) { throw FatalReport{}; }

inline void setUp() {
    static const bool done = [] {
        Error::quiet(true);
        Error::cExit = &throwInsteadOfExit;
        return true;
    }();
    (void)done;
}

// A property of the reader or writer that must hold for every input.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace fuzzsupport
