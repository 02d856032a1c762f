// vintar: a linked executable to Intel HEX.
#include "objfile/Coff.h"
#include "objfile/Error.h"
#include "objfile/TextUtil.h"
#include "objfile/Version.h"
#include "tools/common/StartUp.h"
#include "tools/vintar/coff2hex.h"

#include <cctype>
#include <cstdio>
#include <list>
#include <string>

namespace {

const char* const USAGE =
    "Usage: vintar [/a <hexformat>] [/r 0xBBBB-0xEEEE]... [/q] <coffFile>\n"
    "   where, <hexformat> is {INHX32, INHX8S, INHX8M} \n"
    "          0xBBBB is the beginning program memory address of a range to include\n"
    "          0xEEEE is the ending program memory address of a range to include\n"
    "   If no /r option is present, all rom sections will be included.\n";

// Holds the result of tools::startUp, so stop() can tell whether to print; it stays false until
// convert() has made that call.
bool quiet = false;

// Command-line errors end the run without the error counts.
[[noreturn]] void stop(const char* text) {
    // Quiet mode drops only the text; the exit status is 1 either way, so scripts can still detect
    // the failure.
    if (!quiet) {
        std::fputs(text, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    std::exit(1);
}

}  // namespace

namespace {

// The executable named on the command line, once it is known.
std::string inputName;

// Parses the switches, loads the section data by one of two routes, then has a coff2hex select the
// bytes and writes the resulting Hex. Switches and the input name may come in any order. A
// repeated /a replaces the earlier format, while each /r adds another range.
int convert(int argc, char** argv) {
    quiet = tools::startUp(argc, argv, Version::coff2hex());

    int format = Hex::INHX32;
    std::list<AddrRange> ranges;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only the character after the dash or slash is lowered, so /R works like /r, but format
        // names stay case-sensitive: "inhx32" is rejected.
        if (arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/')) {
            arg[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
        }
        if (tools::isSwitch(arg, "a")) {
            if (i + 1 >= argc) stop("-a switch requires {INHX32, INHX8S, INHX8M}");
            std::string value = argv[++i];
            if (value == "INHX8M") {
                format = Hex::INHX8M;
            } else if (value == "INHX8S") {
                format = Hex::INHX8S;
            } else if (value == "INHX32") {
                format = Hex::INHX32;
            } else {
                stop("-a switch requires {INHX32, INHX8S, INHX8M}");
            }
        } else if (tools::isSwitch(arg, "r")) {
            if (i + 1 >= argc) stop(USAGE);
            // "0x100-0x1FF" splits into two fields; a further dash with text after it makes three
            // and is refused. Equal ends are accepted and select a single word address.
            std::vector<std::string> fields = split(argv[++i], '-');
            if (fields.size() != 2) stop("/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB");
            std::uint32_t begin = str2ul(fields[0]);
            std::uint32_t end = str2ul(fields[1]);
            if (end < begin) stop("/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB");
            ranges.emplace_back(begin, end);
        } else if (tools::isSwitch(arg, "q")) {
            // acted on by the pre-scan
        } else if (tools::isSwitch(arg, "v")) {
            Error::verbose(true);
        } else if (!haveInput) {
            // Taken from argv rather than arg, whose second character may have been lowered:
            // "/Tmp/a.cof" must keep its capital T.
            inputName = argv[i];
            haveInput = true;
        } else {
            stop(USAGE);
        }
    }
    if (!haveInput) stop(USAGE);

    // The sections are read in place; an executable with anything unusual in
    // it is read the full way, which reports what is wrong.
    objfile::LeanImage image(inputName);
    // Stays null when the in-place read succeeds; the header and transform choices below both test
    // it.
    std::unique_ptr<Coff> executable;
    if (!image.read()) {
        executable = Coff::makeSections(inputName);
        if (!executable) Error::terminate(1);
    }
    const opthdr& header = executable ? executable->cOptHdr : image.optHeader;

    const std::uint32_t wordBytes = coff2hex::bytesPerWord(header);
    if (wordBytes == 0) {
        // Without a program-memory width no byte address can be computed.
        Error::report(Error::error, "main()",
                      "Coff file '" + inputName + "' gives no program memory width.", true);
    }
    // This can't be checked while parsing /a, because the width is known only once the header has
    // been read.
    if (format == Hex::INHX8S && header.rom_width_bits == 8) {
        Error::report(Error::error, "main()", "split hex file format not supported for this family",
                      true);
    }

    // Owns the Hex that transform() returns, so it must outlive the write and hex must not be
    // deleted.
    coff2hex converter;
    Hex* hex = executable ? converter.transform(*executable, ranges) : converter.transform(image, inputName, ranges);
    if (hex == nullptr) Error::terminate(1);
    if (!hex->write(format)) Error::terminate(1);
    executable.reset();
    Error::terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The message is built from the namespace-scope inputName, since convert()'s locals are out of
    // reach here; the name is empty if failure comes before it is parsed.
    return Error::guard([&] { return convert(argc, argv); },
                        [] { return "Could not convert Coff file '" + inputName + "'"; });
}
