// dresk: the librarian.
#include "objfile/Error.h"
#include "objfile/Version.h"
#include "tools/dresk/ArParser.h"
#include "tools/dresk/Archiver.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    Archiver archiver;
    // Quiet must be known before the banner prints, but parse() runs after it; hence this separate
    // scan over all arguments.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-q" || a == "/q" || a == "-Q" || a == "/Q") Error::quiet(true);
    }
    if (!Error::isQuiet()) {
        std::printf("%s\n%s\n\n", Version::librarian().c_str(), Version::notice().c_str());
        std::fflush(stdout);
    }
    ArParser parser;
    parser.parse(argc, argv, archiver);
    // After a lone "/q" the archiver holds no command, so run() returns false and the exit status
    // is 1.
    return Error::guard([&]() -> int { Error::terminate(archiver.run() ? 0 : 1); },
                        [&] { return "Could not complete the command on library file '" + archiver.library() + "'"; });
}
