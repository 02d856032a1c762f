// quorra: a linked executable to a debug file and a listing.
#include "objfile/Coff.h"
#include "objfile/Error.h"
#include "objfile/Version.h"
#include "tools/common/OutputName.h"
#include "tools/common/StartUp.h"
#include "tools/quorra/Coff2Cod.h"
#include "platform/infile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const USAGE = "Usage: quorra [-n, /n <listingPageLength>] [-d, /d] [-q, /q] <coffFile>\n";

bool quiet = false;

// Command-line errors end the run without the error counts.
[[noreturn]] void usage() {
    if (!quiet) {
        std::fputs(USAGE, stdout);
        std::fflush(stdout);
    }
    std::exit(1);
}

}  // namespace

namespace {

// The executable named on the command line, once it is known.
std::string inputName;

int convert(int argc, char** argv) {
    quiet = tools::startUp(argc, argv, Version::coff2cod());

    int pageLength = 0;
    bool pageLengthGiven = false;
    bool noListing = false;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/')) {
            arg[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        }
        if (tools::isSwitch(arg, "n")) {
            if (i + 1 >= argc) usage();
            // Leading digits as atoi reads them; out-of-range values are clamped.
            long value = std::strtol(argv[++i], nullptr, 10);
            pageLength = static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
            pageLengthGiven = true;
        } else if (tools::isSwitch(arg, "d")) {
            noListing = true;
        } else if (tools::isSwitch(arg, "q")) {
            // acted on by the pre-scan
        } else if (tools::isSwitch(arg, "v")) {
            Error::verbose(true);
        } else if (!haveInput) {
            inputName = argv[i];
            haveInput = true;
        } else {
            usage();
        }
    }
    if (!haveInput) usage();
    if (noListing && pageLengthGiven) {
        Error::report(Error::warning, "main()", "no listing file generated: /n switch ignored");
    }

    std::unique_ptr<Coff> executable = Coff::make(inputName);
    if (!executable) Error::terminate(1);
    // Neither output may replace the executable: both are refused before
    // either is written.
    for (const char* extension : {".cod", ".lst"}) {
        if (noListing && std::string(extension) == ".lst") continue;
        const std::string name = tools::outputBase(inputName) + extension;
        if (std::string why = platform::sameAsInputRefusal(name); !why.empty())
            Error::report(Error::error, "main()", "Could not open '" + name + "' for writing: " + why + ".", true);
    }

    Coff2Cod converter;
    codfile::Cod* cod = converter.transform(*executable, pageLength, noListing);
    if (cod == nullptr) Error::terminate(1);
    cod->preWrite();
    if (!cod->write()) Error::terminate(1);
    executable.reset();
    Error::terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
    return Error::guard([&] { return convert(argc, argv); },
                        [] { return "Could not convert Coff file '" + inputName + "'"; });
}
