// One preprocessing run: the source and its headers in, the text the
// compiler's scanner reads and the numbered diagnostics out.
#pragma once

#include <string>
#include <vector>

#include "preprocessor/diagnostics.h"

namespace brastel {

// Limits of one run. Each is reported with a numbered message when reached;
// nothing is ever cut silently. (The expander's own are in macros.h.)
constexpr int kMaxIncludeDepth = 200;
// The longest token the compiler's scanner takes (its input buffer,
// SCAN_TOKEN_LIMIT): a longer one ends the run here with the scanner's own
// text, before gigabytes of it are written.
constexpr size_t kScannerTokenLimit = 16384;
// Diagnostics after which the run stops.
constexpr size_t kMaxErrors = 100;

struct EngineOptions {
    std::string source;                    // the source file as named on the command line
    std::vector<std::string> includeDirs;  // searched in order for <...> and, after the includer's directory, "..."
    std::vector<std::string> defines;      // NAME or NAME=TEXT, in order
};

struct EngineResult {
    std::string output;                    // valid only when no diagnostic is an error
    std::vector<Diagnostic> diagnostics;
};

EngineResult preprocess(const EngineOptions& options);

}  // namespace brastel
