// The linker program: banner, command line, one link, summary and exit code.
#include <iostream>
#include <string>

#include "linker/Linker.h"
#include "linker/Parser.h"
#include "objfile/Error.h"
#include "objfile/HeapPages.h"
#include "objfile/Version.h"
#include "platform/cleanup.h"
#include "platform/infile.h"

int main(int argc, char** argv) {
    platform::watchSignals();
    platform::guardInputs();
    linker::Linker link;
    linker::Parser parser;

    bool quiet = false;
    // The quiet switches are looked for ahead of parser.parse, since the banner is printed or held
    // back before parsing. Whole arguments are compared, so /quiet still gets the banner.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "-q" || arg == "/q" || arg == "-Q" || arg == "/Q") && linker::Parser::isSwitch(arg)) quiet = true;
    }
    if (quiet) Error::quiet(true);
    else std::cout << Version::linker() << '\n' << Version::notice() << '\n';

    parser.parse(argc, argv, link);
    objfile::useLargeHeapPages();

    return Error::guard(
        [&]() -> int {
            std::string msg;
            // Both outcomes leave through Error::terminate, with 0 for a good link and 1
            // otherwise, so the lambda needs no return. An empty msg adds no report.
            if (link.run(msg)) Error::terminate(0);
            if (!msg.empty()) Error::report(Error::error, "main()", msg, false);
            Error::terminate(1);
        },
        [&] { return "Could not link '" + link.outputFile() + "'"; });
}
