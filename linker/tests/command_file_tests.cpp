// Linker command files: finding them, their statements and their refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "linker/Parser.h"
#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

std::string failure(const std::string& message) {
    return Version::linker() + "\n" + Version::notice() + "\nError - " + message +
           "\nErrors    : 1\n\n";
}

// Runs one command file named a.lkr and returns what kavrin printed.
RunResult runFile(ScratchDir& dir, const std::string& text,
                  std::vector<std::string> extra = {}) {
    dir.write("a.lkr", text);
    extra.push_back("a.lkr");
    return runKavrin(dir.path(), extra);
}

}  // namespace

TEST(CommandFile, Refusals) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"// memory\n\nfiles a.o\n", "Unrecognized input in './a.lkr:3': files"},
        {"LIBPATH\n", "Illegal <libpath> for LIBPATH in './a.lkr:1'"},
        {"LIBPATH a b\n", "Unrecognized input in './a.lkr:1': b"},
        {"LIBPATH a;;b\n", "Illegal <libpath> for LIBPATH in './a.lkr:1'"},
        {"LKRPATH ;x\n", "Illegal <lkrpath> for LKRPATH in './a.lkr:1'"},
        {"FILES\n", "Illegal <filename> for FILES in './a.lkr:1'"},
        {"FILES b.lkr\n", "Illegal <filename> for FILES in './a.lkr:1'"},
        {"INCLUDE a.o\n", "Illegal <filename> for INCLUDE in './a.lkr:1'"},
        {"INCLUDE\n", "Illegal <filename> for INCLUDE in './a.lkr:1'"},
        {"INCLUDE a.lkr\n", "Multliple inclusion of linker command file './a.lkr' "},
        {"INCLUDE nothere.lkr\n", "Could not find linker command file 'nothere.lkr'."},
        {"DATABANK NAME=b START=0 END=0x7F FILL=0xFF\n",
         "Invalid attributes for DATABANK in './a.lkr:1'"},
        {"CODEPAGE NAME=p NAME=q START=0 END=1\n", "Invalid attributes for CODEPAGE in './a.lkr:1'"},
        {"SHAREBANK NAME=s START=0 END=1 PROTECTED PROTECTED\n",
         "Invalid attributes for SHAREBANK in './a.lkr:1'"},
        {"ACCESSBANK NAME=a START=0 END=1 SIZE=2\n",
         "Invalid attributes for ACCESSBANK in './a.lkr:1'"},
        {"CODEPAGE NAME= START=0 END=1\n", "Invalid attributes for CODEPAGE in './a.lkr:1'"},
        {"CODEPAGE NAME=p START=0\n", "Invalid attributes for CODEPAGE in './a.lkr:1'"},
        {"CODEPAGE NAME=\"my page\" START=0 END=1\n",
         "Invalid attributes for CODEPAGE in './a.lkr:1'"},
        {"CODEPAGE NAME=p START=0x10 END=0xF\n", "region 'p' starting location > ending location"},
        {"CODEPAGE NAME=all START=0 END=0x1FFFFFFFF\n",
         "region 'all' is larger than the address space"},
        {"SECTION NAME=.code\n", "Invalid attributes for SECTION in './a.lkr:1'"},
        {"STACK RAM=gpr\n", "Invalid attributes for STACK in './a.lkr:1'"},
        {"HEAP\n", "Invalid attributes for HEAP in './a.lkr:1'"},
        {"HEAP MINSIZE=0x40\nHEAP MINSIZE=100\n", "multiple min heap sizes declared: '64', '100'"},
        {"CODEPAGE NAME=p START=0 END=0x7FF\nSECTION NAME=.c ROM=p RAM=q\n",
         "undefined DATABANK/SHAREBANK 'q' for SECTION '.c' "},
        // CR LF line ends read like LF ones.
        {"CODEPAGE NAME=p START=0x10 END=0x10\r\nCODEPAGE NAME=q START=0x10 END=0x11\r\n",
         "memory 'q' overlaps memory 'p' "},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = runFile(dir, c.text);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.out, failure(c.message)) << c.text;
    }
}

// A name the system cannot look at (a link loop, a name longer than a file
// name may be) as the command file, through INCLUDE or as an input: a
// message with the system's reason, never an abort.
TEST(CommandFile, NamesTheSystemCannotLookAtAreRefused) {
    const std::string tooLong(300, 'n');
    const std::string loop = "Too many levels of symbolic links.";
    const std::string length = "File name too long.";
    struct Case {
        std::vector<std::string> args;
        std::string text;  // of a.lkr
        std::string message;
    } cases[] = {
        {{"loop.lkr"}, "", "Could not open './loop.lkr': " + loop},
        {{tooLong + ".lkr"}, "", "Could not open './" + tooLong + ".lkr': " + length},
        {{"sub/" + tooLong + ".lkr"}, "", "Could not open 'sub/" + tooLong + ".lkr': " + length},
        {{"a.lkr"}, "INCLUDE loop.lkr\n", "Could not open './loop.lkr': " + loop},
        {{"a.lkr"}, "INCLUDE " + tooLong + ".lkr\n", "Could not open './" + tooLong + ".lkr': " + length},
        {{"a.lkr"}, "FILES loop.o\n", "could not open file './loop.o': " + loop},
        {{"a.lkr", "loop.lib"}, "FILES b.o\n", "could not open file './loop.lib': " + loop},
        {{"a.lkr", tooLong + ".o"}, "", "could not open file './" + tooLong + ".o': " + length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        for (const char* name : {"loop.lkr", "loop.o", "loop.lib"})
            std::filesystem::create_symlink(name, dir.file(name));
        std::filesystem::create_directory(dir.file("sub"));
        ObjectBuilder(procTypeOf(INSTSET_Q8X)).write(dir.file("b.o"));
        dir.write("a.lkr", c.text);
        std::vector<std::string> args = c.args;
        args.push_back("/l.");
        RunResult r = runKavrin(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, failure(c.message));
    }
}

TEST(CommandFile, StatementsReachTheLink) {
    ScratchDir dir;
    // Reaching the input search shows that FILES, LIBPATH and the rest of the
    // file were taken: an over-long line, CR LF line ends and a comment inside
    // a quoted name included.
    std::string longComment(3000, 'x');
    RunResult r = runFile(dir, "LIBPATH lib1;\"lib 2\" LKRPATH cmd\r\n"
                               "CODEPAGE NAME=page START=0 END=0x7FF FILL=0xFF // " +
                                   longComment + "\r\n"
                                   "FILES first.o \"x//y.o\"\r\n"
                                   "FILES second.o // " +
                                   longComment + "\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, failure("could not find file 'first.o'."));
}

TEST(CommandFile, IncludesAndSearchDirectories) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    std::filesystem::create_directories(dir.file("more"));
    dir.write("sub/inner.lkr", "FILES inner.o\n");
    dir.write("more/extra.lkr", "FILES extra.o\n");
    // INCLUDE searches "." and the LKRPATH directories, not the including
    // file's own directory; a name with a directory part is taken as it is.
    dir.write("b.lkr", "LKRPATH sub\nINCLUDE inner.lkr\n");
    RunResult r = runKavrin(dir.path(), {"b.lkr"});
    EXPECT_EQ(r.out, failure("could not find file 'inner.o'."));

    RunResult direct = runKavrin(dir.path(), {"more/extra.lkr"});
    EXPECT_EQ(direct.out, failure("could not find file 'extra.o'."));

    // /k takes effect for command files named after it only.
    RunResult before = runKavrin(dir.path(), {"extra.lkr", "/k", "more"});
    EXPECT_EQ(before.out, failure("Could not find linker command file 'extra.lkr'."));
    RunResult after = runKavrin(dir.path(), {"/k", "more/", "extra.lkr"});
    EXPECT_EQ(after.out, failure("could not find file 'extra.o'."));
}

// Includes nest through nested calls; a chain far deeper than the limit is
// refused with a message, not a crash.
TEST(CommandFile, IncludeChainDeeperThanTheLimitIsRefused) {
    ScratchDir dir;
    const int files = 10 * linker::Parser::kMaxIncludeDepth;
    for (int i = 0; i < files; ++i)
        dir.write("f" + std::to_string(i) + ".lkr", "INCLUDE f" + std::to_string(i + 1) + ".lkr\n");
    dir.write("f" + std::to_string(files) + ".lkr", "FILES x.o\n");
    RunResult r = runKavrin(dir.path(), {"f0.lkr"});
    EXPECT_EQ(r.status, 1);
    const std::string last = "./f" + std::to_string(linker::Parser::kMaxIncludeDepth) + ".lkr:1";
    EXPECT_EQ(r.out, failure("INCLUDE nests command files more than " +
                             std::to_string(linker::Parser::kMaxIncludeDepth) + " deep in '" + last + "'"));
    // Up to the limit the chain is read through.
    dir.write("f" + std::to_string(linker::Parser::kMaxIncludeDepth) + ".lkr", "FILES x.o\n");
    r = runKavrin(dir.path(), {"f0.lkr"});
    EXPECT_EQ(r.out, failure("could not find file 'x.o'."));
}

// Very many SECTION statements: each is checked against the others by name,
// so the reading stays quick (a list compared with every earlier statement
// took minutes for a million).
TEST(CommandFile, ManySectionStatements) {
    ScratchDir dir;
    std::string text = "CODEPAGE NAME=p START=0 END=0x7FFF\n";
    const int count = 100000;
    for (int i = 0; i < count; ++i) text += "SECTION NAME=s" + std::to_string(i) + " ROM=p\n";
    text += "SECTION NAME=s" + std::to_string(count / 2) + " ROM=p\n";
    RunResult r = runFile(dir, text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, failure("duplicate definitions of SECTION 's" + std::to_string(count / 2) + "' "));
}

TEST(CommandFile, MemoryStatementFillValues) {
    struct Case {
        const char* fill;
        const char* stored;
    } cases[] = {
        {"0xFF", "0x00FF"}, {"0X12", "0x0012"},         {"0X1234", "0X1234"},
        {"255", "255"},     {"0x12345", "0x00012345"},
    };
    for (const Case& c : cases) {
        std::istringstream in(std::string("NAME=page START=0 END=0x7FFF PROTECTED FILL=") + c.fill);
        linker::Memory m = linker::Parser::parseMemory(in, "CODEPAGE", "a.lkr", 1, linker::rom);
        EXPECT_EQ(m.getFill(), c.stored);
        EXPECT_TRUE(m.hasFill());
        EXPECT_TRUE(m.isProtected());
        EXPECT_EQ(m.getPhysicalEnd(), 0x7FFFu);
    }
}
