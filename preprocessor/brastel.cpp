// brastel: the C preprocessor the compilers start. It takes the compiler's
// argument vector, preprocesses one source file with the preprocessing
// engine (engine.h), writes the ".i" file with "#line" and "#pragma" lines for the
// scanner, and appends its diagnostics to the compiler's error file as
// numbered messages. It exits 0 only when the source was preprocessed
// without error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/guard.h"
#include "platform/outfile.h"
#include "platform/path.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/engine.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

namespace {

struct Options {
    std::vector<std::string> includes;  // --include, then -i
    std::vector<std::string> defines;   // --define and -d, in order
    std::string output;
    std::string errorFile;
    std::vector<std::string> sources;
    int diagnosticLevel = 2;
    bool verbose = false;
    std::set<int> suppressed;
};

int usage(const std::string& problem) {
    std::fprintf(stderr, "brastel: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: brastel [--include DIR]... [--define MACRO[=TEXT]]... -o FILE.i -e FILE.err SOURCE\n"
                 "               [--diagnostic-level=N] [-dMACRO[=TEXT]]... [-i DIR] [--verbose]\n"
                 "               [--suppress-message=N]...\n");
    return 2;
}

bool parseNumber(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

// 0 on success, otherwise the exit code of a usage error (already reported).
int parseArguments(int argc, char** argv, Options& o) {
    const std::string levelPrefix = "--diagnostic-level=";
    const std::string suppressPrefix = "--suppress-message=";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--include" || a == "-i") {
            if (!value(v)) return usage("missing directory after " + a);
            o.includes.push_back(v);
        } else if (a == "--define") {
            if (!value(v)) return usage("missing macro after --define");
            o.defines.push_back(v);
        } else if (a.size() > 2 && a.rfind("-d", 0) == 0) {
            o.defines.push_back(a.substr(2));
        } else if (a == "-o") {
            if (!value(o.output)) return usage("missing file after -o");
        } else if (a == "-e") {
            if (!value(o.errorFile)) return usage("missing file after -e");
        } else if (a.rfind(levelPrefix, 0) == 0) {
            if (!parseNumber(a.substr(levelPrefix.size()), o.diagnosticLevel)) return usage("bad " + a);
        } else if (a.rfind(suppressPrefix, 0) == 0) {
            int n = 0;
            if (!parseNumber(a.substr(suppressPrefix.size()), n)) return usage("bad " + a);
            o.suppressed.insert(n);
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option '" + a + "'");
        } else {
            o.sources.push_back(a);
        }
    }
    if (o.output.empty()) return usage("no output file (-o)");
    if (o.errorFile.empty()) return usage("no error file (-e)");
    if (o.sources.empty()) return usage("no source file");
    return 0;
}

// Writes `text` under a temporary name beside `path` and renames it over
// `path` only when all of it is there, so that no run that fails or is
// ended midway leaves a cut file under the real name (a SIGTERM or SIGINT
// removes the temporary too). With `appended`, the earlier file's bytes come
// first. "" on success, otherwise why not.
std::string writeWhole(const std::string& path, const std::string& text, bool appended) {
    platform::OutputFile file;
    if (!file.open(path)) return file.error();
    std::FILE* stream = file.stream();
    if (stream == nullptr) return std::strerror(errno ? errno : EIO);  // the temporary goes with `file`
    if (appended) {
        // A name the output may not replace was refused by open(); an
        // earlier file that cannot be read is kept rather than replaced
        // without its bytes. A device or a FIFO is written into and has
        // nothing to keep.
        std::error_code ec;
        if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::regular) {
            std::ifstream earlier(path, std::ios::binary);
            if (!earlier) return "cannot read what it holds";
            std::ostringstream bytes;
            bytes << earlier.rdbuf();
            if (earlier.bad()) return "cannot read what it holds";
            const std::string& before = bytes.str();
            std::fwrite(before.data(), 1, before.size(), stream);
        }
    }
    // A short write leaves the stream's error flag, from which commit()
    // finds the reason (a full disk, say) and keeps the earlier file.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && !std::ferror(stream))
        return std::strerror(EIO);
    if (!file.commit()) return file.error();
    return "";
}

void cannotWrite(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "brastel: cannot write '%s': %s\n", path.c_str(), why.c_str());
}

// Shows the diagnostics and adds them to the error file. False when the
// error file cannot be written: that is said on standard error (the
// messages are on the screen all the same), and the earlier file stays as
// it was.
bool report(const std::vector<brastel::Diagnostic>& diagnostics, const Options& o) {
    std::string filed;
    for (const brastel::Diagnostic& d : diagnostics) {
        if (o.suppressed.count(d.number)) continue;
        // Errors show from level 1, warnings from level 2, as the compiler's own.
        if (o.diagnosticLevel < (d.warning ? 2 : 1)) continue;
        std::printf("%s\n", brastel::screenLine(d).c_str());
        filed += brastel::errorFileLine(d) + "\n";
    }
    std::fflush(stdout);
    if (filed.empty()) return true;
    if (std::string why = writeWhole(o.errorFile, filed, true); !why.empty()) {
        cannotWrite(o.errorFile, why);
        return false;
    }
    return true;
}

}  // namespace

// Ends the process without taking the run's objects apart; every output
// is complete (the .i file is closed, the error file too). Under the
// address checker the process ends the ordinary way, so that its leak check
// still runs: the kept tables are reachable and are not reported.
#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_LEAK_CHECKED 1
#endif
#endif
[[noreturn]] static void endProcess(int status) {
    std::fflush(nullptr);
#ifdef BRASTEL_LEAK_CHECKED
    std::exit(status);
#else
    std::_Exit(status);
#endif
}

namespace {

// The source named on the command line, once it is known.
std::string sourceName;

int preprocess(int argc, char** argv) {
    Options o;
    if (int rc = parseArguments(argc, argv, o)) return rc;
    if (!o.sources.empty()) sourceName = o.sources[0];

    // A name that cannot be replaced, or that is the source itself, is
    // refused before anything is read, written or removed.
    for (const std::string& source : o.sources) platform::noteInput(source);
    for (const std::string* name : {&o.output, &o.errorFile}) {
        if (std::string why = platform::OutputFile::refusal(*name); !why.empty()) {
            cannotWrite(*name, why);
            return 1;
        }
    }

    // The earlier output stays until this run's replaces it; a run that
    // fails removes it, so that no stale output passes for this run's.
    auto fail = [&o]() {
        platform::removeFile(o.output);
        endProcess(1);
    };
    if (o.sources.size() > 1) {
        brastel::Diagnostic d{o.sources[1], 0, 1033, brastel::formatMessage(1033, {})};
        report({d}, o);
        fail();
    }

    // No host headers and no host macros: this preprocesses for the target.
    brastel::EngineOptions engine;
    engine.source = o.sources[0];
    if (!engine.source.empty() && engine.source[0] == '-') engine.source = "./" + engine.source;  // never read as an option
    for (const std::string& dir : o.includes)
        if (!dir.empty()) engine.includeDirs.push_back(dir);
    for (const std::string& def : o.defines)
        if (!def.empty()) engine.defines.push_back(def);
    if (o.verbose) {
        std::printf("brastel: preprocessing %s into %s\n", o.sources[0].c_str(), o.output.c_str());
        for (const std::string& dir : o.includes) std::printf("brastel: include directory %s\n", dir.c_str());
        std::fflush(stdout);
    }

    brastel::EngineResult result = brastel::preprocess(engine);
    // A suppressed number still fails the run, and so do messages that
    // could not be filed.
    if (!report(result.diagnostics, o) || brastel::anyError(result.diagnostics)) fail();

    if (std::string why = writeWhole(o.output, result.output, false); !why.empty()) {
        cannotWrite(o.output, why);
        fail();
    }
    endProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    return platform::guarded([&] { return preprocess(argc, argv); }, [](const std::string& reason) {
        std::fprintf(stderr, "brastel: cannot preprocess '%s': %s\n", sourceName.c_str(), reason.c_str());
    });
}
