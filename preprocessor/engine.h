// One preprocessing run over the C preprocessing engine: the source and its
// headers in, the text the compiler's scanner reads and the numbered
// diagnostics out.
#pragma once

#include <string>
#include <vector>

#include "preprocessor/diagnostics.h"

namespace brastel {

// Limits of one run. Each is reported with a numbered message when reached;
// nothing is ever cut silently.
constexpr int kMaxIncludeDepth = 200;
// Macro expansions (nested ones included) that one token of the source may
// start before the run stops as a runaway expansion.
constexpr long kMaxExpansionsPerToken = 200000;
// Tokens one macro expansion may produce.
constexpr size_t kMaxExpansionTokens = 2000000;
// Diagnostics after which the run stops.
constexpr size_t kMaxErrors = 100;

struct EngineOptions {
    std::string source;                    // the source file as named on the command line
    std::vector<std::string> includeDirs;  // searched in order for <...> and, after the includer's directory, "..."
    std::vector<std::string> defines;      // NAME or NAME=TEXT, in order
    // The process ends right after this run (and ends without taking its
    // objects apart): the engine's tables are left to it.
    bool endsTheProcess = false;
};

struct EngineResult {
    std::string output;                    // valid only when diagnostics is empty
    std::vector<Diagnostic> diagnostics;
};

EngineResult preprocess(const EngineOptions& options);

}  // namespace brastel
