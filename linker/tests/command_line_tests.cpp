// The kavrin program's command line, run as the real program.
#include <gtest/gtest.h>

#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

std::string banner() { return Version::linker() + "\n" + Version::notice() + "\n"; }

// Text of a run refused with one error and no warning. Tests compare the whole output with it, so
// a second message or a Warnings line would fail them.
std::string failure(const std::string& message) {
    return banner() + "Error - " + message + "\nErrors    : 1\n\n";
}

// The trailing blanks belong to the expected text, as the comparison is exact.
const char* const helpScreen =
    "Syntax:   kavrin { cmdfile | [objfile] | [libfile] | [option] } ...  \n"
    "  'cmdfile' is the name of a linker command file.              \n"
    "       All linker command files must have the extension '.lkr' \n"
    "  'objfile' is the name of an assembler or compiler generated object file. \n"
    "       All object files must have the extension '.o'.          \n"
    "  'libfile' is the name of a librarian created library file.   \n"
    "       All library files must have the extension '.lib'.       \n"
    "  'option'  is a linker command line option described below.   \n"
    "\n"
    "Linker command line options:                                   \n"
    "   /o <filename>   : specify output file 'filename', default is 'a.out'  \n"
    "   /m <filename>   : create map file 'filename'                          \n"
    "   /l <pathlist>   : list of directories to search for library/object files\n"
    "   /k <pathlist>   : list of directories to search for linker command files\n"
    "   /n <length>     : number of lines per listing page (0 = no pagination)\n"
    "   /h, /?          : show this help screen                   \n"
    "   /a <hexformat>  : specify format of hex programming file  \n"
    "                     valid formats are INHX8M, INHX8S, INHX32\n"
    "   /d              : do not create listing file              \n"
    "   /w              : do not invoke QUORRA (no .COD or .LST file)\n"
    "   /x              : do not invoke VINTAR (no .HEX, .HXL, or .HXH file)\n"
    "   /q              : quiet mode operation (display no warnings or errors)\n"
    "   /v              : verbose mode operation (display all warnings and errors)\n";

}  // namespace

TEST(CommandLine, HelpScreen) {
    ScratchDir dir;
    // No arguments, /? and an upper-case -H lead to the same screen, and showing it still ends
    // with status 1.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/?"}, {"-H"}}) {
        RunResult r = runKavrin(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner() + helpScreen);
    }
}

TEST(CommandLine, Refusals) {
    // Several rows pin down how arguments are split. A switch takes the next argument as its value
    // even if that looks like a switch, so in /o /m /o b the first output file is '/m'. An unknown
    // switch is reported in lower case, while file names keep their case: A.O and a.O are two
    // files, and that row fails for want of a command file instead. A path list may end in a
    // semicolon, as in 'a;', but an empty entry inside it, as in 'a;;b', is refused.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"/Z"}, "unknown switch: /z"},
        {{"-"}, "unknown switch: -"},
        {{"a.o", "/s"}, "linker command file required."},
        {{"notes.txt"}, "unrecognized input: notes.txt"},
        {{".o"}, "unrecognized input: .o"},
        {{".lkr"}, "unrecognized input: .lkr"},
        {{"/o"}, "-o switch requires <filename>"},
        {{"/o", "dir/"}, "-o switch requires <filename>"},
        {{"/m"}, "-m switch requires <filename>"},
        {{"/a", "inhx32"}, "-a switch requires <hexformat>"},
        {{"/n", "1a"}, "-n switch requires <length>"},
        {{"/n"}, "-n switch requires <length>"},
        {{"/l", "a;;b"}, "-l switch requires <pathlist>"},
        {{"/l;a"}, "-l switch requires <pathlist>"},
        {{"/k", ""}, "-k switch requires <pathlist>"},
        {{"/oa.out", "/o", "b.out"}, "multiple output files declared: 'a.out', 'b.out'"},
        {{"/o", "/m", "/o", "b"}, "multiple output files declared: '/m', 'b'"},
        {{"/mx.map", "-M", "y.map"}, "multiple map files declared: 'x.map', 'y.map'"},
        {{"A.O", "a.O"}, "linker command file required."},
        {{"a.o", "a.o"}, "mutliple inclusion of object file 'a.o' "},
        {{"missing.LKR"}, "Could not find linker command file 'missing.LKR'."},
        {{"/aINHX32", "/n", "0", "/l", "a;", "/d", "/w", "/x"}, "linker command file required."},
    };
    // Nothing is written to this directory, so the missing.LKR row cannot find its file.
    ScratchDir dir;
    for (const Case& c : cases) {
        RunResult r = runKavrin(dir.path(), c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.out, failure(c.message));
    }
}

TEST(CommandLine, QuietAndVerbose) {
    ScratchDir dir;
    // The exact quiet switches suppress the banner; /quiet only quiets the rest.
    for (const char* quiet : {"-q", "/Q"}) {
        // /Z is an unknown switch, so there is an error to print; the empty output shows banner
        // and error both held back, while status 1 still reports the failure.
        RunResult r = runKavrin(dir.path(), {quiet, "/Z"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    }
    // main looks for the exact short switches only, so /quiet leaves the banner, but it has taken
    // effect by the time /Z fails and the error is not shown.
    RunResult late = runKavrin(dir.path(), {"/quiet", "/Z"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.out, banner());

    // Warnings show only in verbose mode, and are counted.
    dir.write("empty.lkr", "");
    // /x turns off the hex file, which leaves /a without effect and raises the warning; the empty
    // command file then brings the error. The summary counts the two apart.
    RunResult verbose = runKavrin(dir.path(), {"/v", "/a", "INHX8M", "/x", "empty.lkr"});
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.out, banner() +
                               "Warning - '/a' command line option ignored with '/x'\n"
                               "Error - no input object files specified.\n"
                               "Errors    : 1\n"
                               "Warnings  : 1\n\n");
    // Without /v the summary has no Warnings line. /n5 shows a value joined to its switch.
    RunResult plain = runKavrin(dir.path(), {"/n5", "/w", "empty.lkr"});
    EXPECT_EQ(plain.out, failure("no input object files specified."));
}
