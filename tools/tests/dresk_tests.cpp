// dresk: the library commands and the command line, run through the program.
#include "fixtures.h"
#include "objfile/Archive.h"
#include "objfile/Version.h"
#include "tools/dresk/Archiver.h"

#include <gtest/gtest.h>

#include <fstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using fixtures::CoffBuilder;
using fixtures::readBytes;
using fixtures::run;

namespace {

constexpr int Q8X = 4;

// Comes before everything else a command prints, including errors. With /q it is left out, so
// those cases expect their text without it.
std::string banner() { return Version::librarian() + "\n" + Version::notice() + "\n\n"; }
// The closing lines of a command without errors. A failed one ends with the same line and its own
// count.
const std::string OK = "Errors    : 0\n\n";

// Compared byte for byte with the program's output, so the blanks at the ends of the lines count.
const std::string HELP =
    "Syntax:   dresk [/q] /{ctdrxh} LIBRARY [MEMBER...]  \n"
    "  /q      : quiet mode                       \n"
    "  /c      : create library LIBRARY           \n"
    "  /t      : list library LIBRARY             \n"
    "  /d      : delete MEMBER from LIBRARY       \n"
    "  /r      : add or replace MEMBER in LIBRARY \n"
    "  /x      : extract MEMBER from LIBRARY      \n"
    "  /h, /?  : show this help screen            \n"
    "\n";

// Runs the real program in a scratch directory that holds four small object files. Three of them
// define different symbols, while dup.o defines the same one as a.o, so that the two clash in one
// library.
class Dresk : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixtures::scratchDirectory();
        object("a.o", "alpha");
        object("b.o", "beta");
        object("c.o", "gamma");
        object("dup.o", "alpha");
    }

    // An object file defining one external symbol.
    void object(const std::string& name, const std::string& symbol) {
        // Lets a name such as "sub/x.o" be used without creating its folder first.
        std::filesystem::create_directories((dir / name).parent_path());
        CoffBuilder b((dir / name).string(), Q8X, false);
        int scn = b.addSection(".code_" + symbol, 0, STYP_TEXT, {1, 2, 3, 4});
        b.addSymbol(symbol, 0, static_cast<std::int16_t>(scn), C_EXT);
        // A failed ASSERT only returns from this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(b.write());
    }

    // The result of make is used directly, so the file has to be there and readable when the
    // expected listing is put together.
    std::uint32_t sizeOf(const std::string& name) {
        return Coff::make((dir / name).string())->size();
    }

    // The name in the library and the file that gives the size are separate because they can
    // differ, as with a member stored under its absolute path. The date is the text that dateText
    // gives for 1700000000.
    std::string listLine(const std::string& member, const std::string& file) {
        char line[200];
        // The quotes are added before the padding and so count towards the 25 columns: 'a.o' takes
        // 5 and is followed by 20 blanks. A longer name is not cut by the format but pushes the
        // rest of the line along.
        std::snprintf(line, sizeof line, "Member: %-25s  Size: %-6d Date: %s \n",
                      ("'" + member + "'").c_str(), static_cast<int>(sizeOf(file)),
                      "Tue Nov 14 22:13:20 2023");
        return line;
    }

    // The scratch directory is the working directory of the run, so the relative names in the
    // arguments and messages refer to it.
    fixtures::RunResult dresk(const std::vector<std::string>& args) { return run("dresk", args, dir); }

    std::filesystem::path dir;
};

TEST_F(Dresk, CommandsKeepMemberOrder) {
    auto r = dresk({"/c", "l.lib", "a.o", "b.o"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + OK);

    r = dresk({"/t", "l.lib"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + listLine("a.o", "a.o") + listLine("b.o", "b.o") + OK);

    // Replacing keeps the position; a new name goes to the end.
    object("a.o", "alpha2");
    // The new member is named before the one to be replaced. The list still has to show a.o first
    // and c.o last, so the order of the arguments does not move existing members. The switch also
    // checks the dash and the upper-case letter.
    r = dresk({"-R", "l.lib", "c.o", "a.o"});
    EXPECT_EQ(r.exitCode, 0);
    r = dresk({"/t", "l.lib"});
    EXPECT_EQ(r.out, banner() + listLine("a.o", "a.o") + listLine("b.o", "b.o") +
                         listLine("c.o", "c.o") + OK);

    // Extraction writes an identical object file.
    auto original = readBytes(dir / "b.o");
    // With the file gone, the bytes compared below can only come from the library.
    std::filesystem::remove(dir / "b.o");
    r = dresk({"/x", "l.lib", "b.o"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + "Extracting member 'b.o'.\n" + OK);
    EXPECT_EQ(readBytes(dir / "b.o"), original);

    r = dresk({"/d", "l.lib", "a.o"});
    EXPECT_EQ(r.exitCode, 0);
    r = dresk({"/q", "/t", "l.lib"});
    EXPECT_EQ(r.exitCode, 0);
    // Quiet mode drops the listing itself along with the banner and the count, which leaves the
    // exit code as the only result.
    EXPECT_EQ(r.out, "");
    r = dresk({"/t", "l.lib"});
    EXPECT_EQ(r.out, banner() + listLine("b.o", "b.o") + listLine("c.o", "c.o") + OK);

    // Without names, everything is extracted in library order.
    std::filesystem::remove(dir / "b.o");
    std::filesystem::remove(dir / "c.o");
    r = dresk({"/x", "l.lib"});
    EXPECT_EQ(r.out, banner() + "Extracting member 'b.o'.\nExtracting member 'c.o'.\n" + OK);
    EXPECT_TRUE(std::filesystem::exists(dir / "c.o"));
}

// Extraction never writes through a link: a folder on a member's path that
// is a link is refused (it could lead out of the current directory), and a
// link under a member's own name is replaced, its target kept.
TEST_F(Dresk, ExtractionNeverWritesThroughALink) {
    // The member is stored while sub is a real folder. Only afterwards is sub replaced by a link,
    // so the library itself is an ordinary one.
    object("sub/a.o", "alpha");
    ASSERT_EQ(dresk({"/c", "l.lib", "sub/a.o", "b.o"}).exitCode, 0);
    std::filesystem::remove_all(dir / "sub");
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "sub");
    // Has the name of the other member, so writing through the b.o link made below would overwrite
    // this text.
    std::ofstream(dir / "outside" / "b.o") << "kept\n";
    std::filesystem::remove(dir / "b.o");
    std::filesystem::create_symlink(dir / "outside" / "b.o", dir / "b.o");
    auto r = dresk({"/x", "l.lib"});
    EXPECT_EQ(r.exitCode, 1);
    // The output has no "Extracting" line for b.o: one refused name stops the whole command, not
    // just that member.
    EXPECT_EQ(r.out, banner() + "Error - Member name 'sub/a.o' leads through a symbolic link; not extracted.\n" +
                         "Errors    : 1\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "outside" / "a.o"));
    // Naming b.o alone avoids the refused member, so this run gets as far as replacing the link.
    r = dresk({"/x", "l.lib", "b.o"});
    EXPECT_EQ(r.exitCode, 0);
    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow a
    // link and pass even if it had not been replaced.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "b.o")));
    // The text written at the start, "kept" and a line end, is 5 bytes long.
    EXPECT_EQ(readBytes(dir / "outside" / "b.o").size(), 5u);
}

TEST_F(Dresk, FailedCommandsLeaveTheLibraryAlone) {
    ASSERT_EQ(dresk({"/c", "l.lib", "a.o", "b.o"}).exitCode, 0);
    const auto before = readBytes(dir / "l.lib");
    struct Case {
        std::vector<std::string> args;
        std::string messages;
    };
    // In several cases a valid name comes before the bad one, so a command that worked name by
    // name would leave a changed library or an extracted b.o behind. Naming a.o twice in one
    // deletion fails because the second mention finds no member left. Every missing name is
    // reported, not just the first.
    const std::vector<Case> cases = {
        {{"/d", "l.lib", "a.o", "zz.o"}, "Error - 'zz.o' is not a member of library 'l.lib'.\n"},
        {{"/d", "l.lib", "a.o", "a.o"}, "Error - 'a.o' is not a member of library 'l.lib'.\n"},
        {{"/r", "l.lib", "dup.o"}, "Error - Symbol 'alpha' has multiple external definitions.\n"},
        {{"/r", "l.lib", "c.o", "none.o"}, "Error - Could not open Coff file 'none.o' for reading: No such file or directory.\n"},
        {{"/c", "l.lib", "a.o", "dup.o"}, "Error - Symbol 'alpha' has multiple external definitions.\n"},
        {{"/c", "l.lib", "none.o"}, "Error - Could not open Coff file 'none.o' for reading: No such file or directory.\n"},
        {{"/x", "l.lib", "b.o", "zz.o", "yy.o"},
         "Error - 'zz.o' is not a member of library 'l.lib'.\n"
         "Error - 'yy.o' is not a member of library 'l.lib'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        // Removed before each run so that the check at the end of the loop can tell whether the
        // command extracted it.
        std::filesystem::remove(dir / "b.o");
        auto r = dresk(c.args);
        EXPECT_EQ(r.exitCode, 1);
        int errors = 0;
        // Counts the messages the case expects, as the closing line has to give that number: 2 for
        // the extraction with two unknown names, 1 for the others. Each search starts one past the
        // last hit so that it moves on.
        for (std::size_t p = c.messages.find("Error - "); p != std::string::npos;
             p = c.messages.find("Error - ", p + 1)) {
            ++errors;
        }
        EXPECT_EQ(r.out, banner() + c.messages + "Errors    : " + std::to_string(errors) + "\n\n");
        EXPECT_EQ(readBytes(dir / "l.lib"), before);
        EXPECT_FALSE(std::filesystem::exists(dir / "b.o"));
    }
    // /r does not create a library that is not there.
    auto r = dresk({"/r", "new.lib", "a.o"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.lib"));
}

// A library whose rewrite fails half-way (the file-size limit stands in for
// a full disk) stays as it was, and the message names the library.
TEST_F(Dresk, FailedWriteKeepsTheLibraryAndNamesIt) {
    ASSERT_EQ(dresk({"/c", "l.lib", "a.o", "b.o"}).exitCode, 0);
    const auto before = readBytes(dir / "l.lib");
    object("c.o", "gamma");
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so the old value can be set again afterwards. The library
    // with a third member is larger than the present one, so its rewrite must run into the limit,
    // which the started program inherits.
    limit.rlim_cur = before.size();
    setrlimit(RLIMIT_FSIZE, &limit);
    auto r = dresk({"/r", "l.lib", "c.o"});
    // Put back right after the run, since the limit also holds for this process and the tests that
    // follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, banner() + "Error - Could not write library file 'l.lib': File too large.\nErrors    : 1\n\n");
    EXPECT_EQ(readBytes(dir / "l.lib"), before);
    // A leftover temporary would show as an entry whose name starts with a dot. The iterator does
    // not return "." and "..", so they cannot fail the check.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A write that the system cuts short names the system's reason, whether
// it failed in the stream's buffer or, for a member larger than the buffer,
// on its way past it; the library or member stays as it was and no
// temporary is left. The file-size limit stands in for a full disk.
TEST_F(Dresk, FailedWriteNamesTheSystemsReason) {
    {
        CoffBuilder b((dir / "big.o").string(), Q8X, false);
        // The section alone is 64 * 1024 = 65536 bytes, four times the limit of 16384 set for the
        // runs below.
        int scn = b.addSection(".code_big", 0, STYP_TEXT, std::vector<std::uint8_t>(64 * 1024, 0x5A));
        b.addSymbol("big", 0, static_cast<std::int16_t>(scn), C_EXT);
        ASSERT_TRUE(b.write());
    }
    ASSERT_EQ(dresk({"/c", "l.lib", "a.o"}).exitCode, 0);
    // This library is made before any limit applies, so that the extraction case has a complete
    // member to read.
    ASSERT_EQ(dresk({"/c", "b.lib", "big.o"}).exitCode, 0);
    const auto library = readBytes(dir / "l.lib");
    const auto member = readBytes(dir / "big.o");
    std::filesystem::rename(dir / "big.o", dir / "big.keep");
    // The commands work on the copy, which the extraction case deletes, while big.keep holds the
    // original for the comparison at the end.
    std::filesystem::copy_file(dir / "big.keep", dir / "big.o");
    struct Case {
        std::vector<std::string> args;
        std::string messages;
    };
    const std::vector<Case> cases = {
        {{"/c", "n.lib", "big.o"}, "Error - Could not write library file 'n.lib': File too large.\n"},
        {{"/r", "l.lib", "big.o"}, "Error - Could not write library file 'l.lib': File too large.\n"},
        {{"/x", "b.lib", "big.o"},
         "Extracting member 'big.o'.\nError - Could not write Coff file 'big.o': File too large.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Without the old file, the extraction would have to create big.o, and a partly written
        // one would be found after the loop.
        if (c.args[0] == "/x") std::filesystem::remove(dir / "big.o");
        fixtures::RunLimits limits;
        limits.seconds = 10;
        // The limits are handed to the started program only, so nothing has to be restored in this
        // process.
        limits.fileSize = 16 * 1024;
        auto r = run("dresk", c.args, dir, limits);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, banner() + c.messages + "Errors    : 1\n\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "n.lib"));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.o"));
    EXPECT_EQ(readBytes(dir / "l.lib"), library);
    EXPECT_EQ(readBytes(dir / "big.keep"), member);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A library named by a FIFO, or by a link to one, is refused by every
// command that reads the library before anything opens it: a read of it
// would wait for a writer for ever. (Only /c, which reads no library, writes
// into a FIFO, as into any FIFO named as an output.) Each run has a time
// limit, so that a command that waits on the FIFO fails the test instead of
// hanging it.
TEST_F(Dresk, LibraryThatIsAFifoIsRefused) {
    ASSERT_EQ(::mkfifo((dir / "f.lib").c_str(), 0600), 0);
    // The target is relative to the folder of the link, so it means the FIFO next to it.
    std::filesystem::create_symlink("f.lib", dir / "link.lib");
    const std::string reading = "' for reading: it exists and is not a regular file.\n";
    const std::string writing = "' for writing: it exists and is not a regular file.\n";
    struct Case {
        std::vector<std::string> args;
        // Refers to one of the two strings above, which live longer than the list of cases.
        const std::string& refusal;
    };
    // Listing and extracting report a failed read. Replacing and deleting report a failed write
    // for the same FIFO, because they put the library back under its name.
    const std::vector<Case> cases = {
        {{"/t", "f.lib"}, reading},         {{"/x", "f.lib"}, reading},
        {{"/x", "f.lib", "a.o"}, reading},  {{"/r", "f.lib", "a.o"}, writing},
        {{"/d", "f.lib", "a.o"}, writing},
        {{"/t", "link.lib"}, reading},      {{"/x", "link.lib", "a.o"}, reading},
        {{"/r", "link.lib", "a.o"}, writing}, {{"/d", "link.lib", "a.o"}, writing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = run("dresk", c.args, dir, 10);
        // An exit code of -1 stands for a run that did not end within its 10 seconds. The ASSERT
        // stops here, so the other cases do not each use up the limit as well.
        ASSERT_NE(r.exitCode, -1) << "dresk did not end";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, banner() + "Error - Could not open library file '" + c.args[1] + c.refusal +
                             "Errors    : 1\n\n");
    }
    // The refused commands must not have put a regular file in place of the FIFO or the link.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "f.lib"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.lib"));
}

// Absolute paths are files, never switches.
TEST_F(Dresk, AbsolutePaths) {
    const std::string lib = (dir / "abs.lib").string();
    auto r = dresk({"/c", lib, (dir / "a.o").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = dresk({"/t", lib});
    // The member is listed under the full path it was given on the command line, not under its
    // last part.
    EXPECT_EQ(r.out, banner() + listLine((dir / "a.o").string(), "a.o") + OK);
}

TEST_F(Dresk, EmptyLibraryIsJustTheMagic) {
    // Creating a library without naming any member is valid and no error.
    ASSERT_EQ(dresk({"/c", "e.lib"}).exitCode, 0);
    auto bytes = readBytes(dir / "e.lib");
    // The file is exactly these 8 bytes: no symbol table or other header is written for an empty
    // library.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "!<arch>\n");
    auto r = dresk({"/t", "e.lib"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + OK);
}

TEST_F(Dresk, MemberNamesWithDirectoriesRoundTrip) {
    object("sub/x.o", "xray");
    ASSERT_EQ(dresk({"/c", "l.lib", "sub/x.o", "a.o"}).exitCode, 0);
    auto r = dresk({"/t", "l.lib"});
    EXPECT_EQ(r.out, banner() + listLine("sub/x.o", "sub/x.o") + listLine("a.o", "a.o") + OK);
    auto original = readBytes(dir / "sub/x.o");
    // Only the file is removed. Its folder stays, so this checks the member's path and not the
    // creation of folders.
    std::filesystem::remove(dir / "sub/x.o");
    r = dresk({"/x", "l.lib", "sub/x.o"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readBytes(dir / "sub/x.o"), original);
    // Members are looked up by their whole stored name, so "x.o" does not find "sub/x.o", and the
    // library keeps the member for the next command.
    r = dresk({"/d", "l.lib", "x.o"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(dresk({"/d", "l.lib", "sub/x.o"}).exitCode, 0);
}

TEST_F(Dresk, ExtractionStaysInsideTheCurrentDirectory) {
    std::filesystem::create_directories(dir / "work");
    // The program runs in the work folder. "../evil.o" leads straight to its parent, and
    // "sub/../../evil.o" goes down one level and up two, which ends at the same place. The third
    // name is absolute.
    for (const std::string& evil :
         std::vector<std::string>{"../evil.o", (dir / "abs.o").string(), "sub/../../evil.o"}) {
        SCOPED_TRACE(evil);
        Archive library;
        library.cName = (dir / "work" / "bad.lib").string();
        auto member = Coff::make((dir / "a.o").string());
        ASSERT_TRUE(member);
        // The name is set directly on the member and the library is written by the Archive class,
        // so no file with such a path has to exist.
        member->cName = evil;
        library.cCoffs.push_back(std::move(member));
        ASSERT_TRUE(library.write());
        std::filesystem::remove(dir / "abs.o");

        auto r = run("dresk", {"/x", "bad.lib"}, dir / "work");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("Error - "), std::string::npos) << r.out;
        // The name has to be refused before the extraction is announced, not when the file is
        // about to be written.
        EXPECT_EQ(r.out.find("Extracting member"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "evil.o"));
        EXPECT_FALSE(std::filesystem::exists(dir / "abs.o"));
    }
}

TEST(DreskDates, ListDatesHaveTheCalendarTextLayout) {
    // This test does not use the fixture, so it sets the zone itself; the expected texts are in
    // UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    // Single-digit days are padded with a blank, as the C library's calendar text does.
    EXPECT_EQ(Archiver::dateText(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(Archiver::dateText(1700000000), "Tue Nov 14 22:13:20 2023");
    // The largest 32-bit time has to be taken as unsigned. Read as signed it would be -1, one
    // second before 1970.
    EXPECT_EQ(Archiver::dateText(0xFFFFFFFFu), "Sun Feb  7 06:28:15 2106");
}

TEST_F(Dresk, CommandLine) {
    const std::string usageError = "Errors    : 1\n\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Every case ends with exit code 1, even a plain request for help. A library name needs both a
    // stem and its extension, so "l" and ".lib" are refused alike. After the library name a switch
    // is no longer a switch: "/t" is taken as an object name. "/c l.lib" alone would succeed, so
    // it is the trailing /q that makes the third case fail, silently because of the leading -Q.
    const std::vector<Case> cases = {
        {{}, banner() + HELP},
        {{"/q"}, ""},
        {{"-Q", "/c", "l.lib", "/q"}, ""},
        {{"/h"}, banner() + HELP},
        {{"/H"}, banner() + HELP},
        {{"/?"}, banner() + HELP},
        {{"-?"}, banner() + HELP},
        {{"word", "/c", "l.lib"}, banner() + HELP},
        {{"/q", "word", "/c", "l.lib"}, HELP},
        {{"/c"}, banner() + "Error - library filename is required\n" + usageError},
        {{"/c", "l"}, banner() + "Error - library filename is required\n" + usageError},
        {{"/c", ".lib"}, banner() + "Error - library filename is required\n" + usageError},
        {{"/c", "l.lib", "x.obj"}, banner() + "Error - invalid object filename\n" + usageError},
        {{"/c", "l.lib", ".o"}, banner() + "Error - invalid object filename\n" + usageError},
        {{"/c", "l.lib", "a.o", "/t"}, banner() + "Error - invalid object filename\n" + usageError},
        {{"/t", "l.lib", "x.obj"}, banner() + "Error - invalid object filename\n" + usageError},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = dresk(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.out);
        // Many cases name l.lib with a create command, so this shows that the arguments are
        // checked before anything is written.
        EXPECT_FALSE(std::filesystem::exists(dir / "l.lib"));
    }
    // Upper-case switch, upper-case extension.
    std::filesystem::copy_file(dir / "a.o", dir / "A.O");
    EXPECT_EQ(dresk({"-C", "L.LIB", "A.O"}).exitCode, 0);
    EXPECT_EQ(dresk({"/T", "L.LIB"}).exitCode, 0);
}

}  // namespace
