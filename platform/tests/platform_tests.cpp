#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/check.h"
#include "platform/guard.h"
#include "platform/infile.h"
#include "platform/path.h"
#include "platform/spawn.h"
#include "platform/timestamp.h"
#include "shell/tests/run_capture.h"

using namespace platform;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempName(const char* tag) {
    return (std::filesystem::temp_directory_path() /
            (std::string("platform_") + tag + std::to_string(::getpid())))
        .string();
}

}  // namespace

TEST(Path, PathdirTakesTextUpToLastSlash) {
    struct Case { const char* argv0; const char* dir; };
    const Case cases[] = {
        {"/usr/bin/penwick", "/usr/bin/"},
        {"bin/penwick", "bin/"},
        {"penwick", "./"},
        {"/penwick", "/"},
        {"a/b/", "a/b/"},
    };
    for (const auto& c : cases) EXPECT_EQ(pathdir(c.argv0), c.dir) << c.argv0;
}

TEST(Path, SplitAndMake) {
    struct Case { const char* path; const char* dir; const char* name; const char* ext; };
    const Case cases[] = {
        {"/a/b/file.c", "/a/b/", "file", ".c"},
        {"file", "", "file", ""},
        {"dir.d/file", "dir.d/", "file", ""},
        {"x.tar.gz", "", "x.tar", ".gz"},
        {".hidden", "", ".hidden", ""},
    };
    for (const auto& c : cases) {
        PathParts p = splitPath(c.path);
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
        EXPECT_EQ(makePath(p.dir, p.name, p.ext), c.path);
    }
    EXPECT_EQ(replaceExtension("/a/b.c", ".o"), "/a/b.o");
    EXPECT_EQ(baseName("/a/b.c"), "b.c");
}

TEST(Path, FullPathIsAbsoluteAndNormal) {
    EXPECT_EQ(fullPath("/a/./b/../c.o"), "/a/c.o");
    std::string rel = fullPath("x/y.o");
    EXPECT_EQ(rel.front(), '/');
    EXPECT_NE(rel.find("x/y.o"), std::string::npos);
    // No length limit: a path far longer than the original buffers survives.
    std::string longName(1000, 'n');
    EXPECT_NE(fullPath("/tmp/" + longName).find(longName), std::string::npos);
}

TEST(Path, RemoveFileTouchesOnlyPlainFiles) {
    std::string f = tempName("remove");
    std::ofstream(f) << "x";
    EXPECT_TRUE(removeFile(f));
    EXPECT_FALSE(fileExists(f));
    EXPECT_TRUE(removeFile(f));  // already gone
    // Clean-up after a failed write to a device must not delete the device.
    EXPECT_FALSE(removeFile("/dev/null"));
    EXPECT_TRUE(fileExists("/dev/null"));
    std::string d = tempName("dir");
    std::filesystem::create_directory(d);
    EXPECT_FALSE(removeFile(d));
    EXPECT_TRUE(directoryExists(d));
    std::filesystem::remove(d);
}

// The input search: the first directory that holds the name wins, a name
// with a directory part is taken as it is, and a candidate the system
// cannot look at ends the search with its reason instead of passing for
// one that is absent.
TEST(Inputs, SearchStopsAtANameTheSystemCannotLookAt) {
    namespace fs = std::filesystem;
    const fs::path root = tempName("search");
    fs::remove_all(root);
    for (const char* sub : {"one", "two", "three"}) fs::create_directories(root / sub);
    std::ofstream(root / "two" / "x.o") << "12345";
    std::ofstream(root / "three" / "y.o") << "y";
    fs::create_symlink("y.o", root / "two" / "y.o");
    const std::vector<std::string> dirs = {(root / "one").string(), (root / "two").string() + "/",
                                           (root / "three").string()};
    struct Case {
        std::string name;
        std::string found;
        std::string why;
    } cases[] = {
        {"x.o", (root / "two" / "x.o").string(), ""},
        {"y.o", (root / "two" / "y.o").string(), "Too many levels of symbolic links"},
        {"none.o", "", ""},
        {(root / "three" / "y.o").string(), (root / "three" / "y.o").string(), ""},
        {"one/x.o", "", ""},
        {std::string(300, 'n') + ".o", (root / "one").string() + "/" + std::string(300, 'n') + ".o",
         "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = "stale";
        EXPECT_EQ(findInput(c.name, dirs, why), c.found);
        EXPECT_EQ(why, c.why);
    }

    // One look gives the reason a reader reports, or the size it reads.
    std::uint64_t size = 1;
    EXPECT_EQ(readerRefusal((root / "two" / "x.o").string(), size), "");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(readerRefusal((root / "two" / "y.o").string(), size), "Too many levels of symbolic links");
    EXPECT_EQ(readerRefusal((root / "one").string(), size), "it exists and is not a regular file");
    EXPECT_EQ(readerRefusal((root / "none").string(), size), "No such file or directory");
    EXPECT_EQ(size, 0u);
    fs::remove_all(root);
}

// What escapes a program's work becomes the report and exit status 1; work
// that returns gives its own status.
TEST(GuardDeathTest, EscapedExceptionsEndInAReport) {
    auto report = [](const std::string& reason) { std::fprintf(stderr, "report: %s\n", reason.c_str()); };
    EXPECT_EQ(guarded([] { return 7; }, report), 7);
    EXPECT_EXIT(guarded([]() -> int { throw std::bad_alloc(); }, report), ::testing::ExitedWithCode(1),
                "report: out of memory");
    EXPECT_EXIT(guarded([]() -> int { throw std::runtime_error("no such thing"); }, report),
                ::testing::ExitedWithCode(1), "report: no such thing");
    EXPECT_EXIT(guarded([]() -> int { throw 3; }, report), ::testing::ExitedWithCode(1), "report: unexpected failure");
}

TEST(Spawn, PassesArgumentsUnquotedAndReturnsExitCode) {
    std::string out = tempName("spawn");
    SpawnResult r = spawnWait(TEST_CHILD, {"child", out, "7", "two words", "\"q\""});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(readFile(out), "child\n" + out + "\n7\ntwo words\n\"q\"\n");
    std::remove(out.c_str());

    r = spawnWait(TEST_CHILD, {"child", out, "0"});
    EXPECT_TRUE(r.succeeded());
    std::remove(out.c_str());
}

TEST(Spawn, SignalAndMissingProgramAreFailures) {
    SpawnResult r = spawnWait(TEST_CHILD, {"child", "/dev/null", "signal"});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.signalled);
    EXPECT_FALSE(r.succeeded());

    r = spawnWait("/nonexistent/program", {"program"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_FALSE(r.succeeded());
}

TEST(Spawn, AbnormalEndNamesTheProgramAndTheSignal) {
    SpawnResult r = spawnWait(TEST_CHILD, {"child", "/dev/null", "signal"});
    EXPECT_EQ(abnormalEnd("child", r), std::string("child ended by signal 9 (") + strsignal(SIGKILL) + ")");
    r = spawnWait(TEST_CHILD, {"child", "/dev/null", "0"});
    EXPECT_EQ(abnormalEnd("child", r), "");
}

// A SIGTERM or SIGINT to a program waiting for a child reaches the child;
// the program ends by the signal once the child has gone, and the child's
// unfinished output went with it. A program killed outright takes its child
// along too: the child ends by SIGTERM, so its own clean-up runs.
TEST(Spawn, SignalReachesTheChild) {
    char pattern[] = "/tmp/spawnsigXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string out = (dir / "out").string();
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            spawnWait(TEST_CHILD, {"child", out, "hold"});
            ::_exit(0);
        }
        pid_t child = -1;
        for (int i = 0; i < 1000 && child < 0; ++i) {
            std::string text = readFile(out + ".pid");
            if (!text.empty() && text.back() == '\n') child = static_cast<pid_t>(std::stol(text));
            else ::usleep(10000);
        }
        ASSERT_GT(child, 0);
        std::filesystem::remove(out + ".pid");
        ASSERT_EQ(::kill(parent, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // Without a parent to wait for it, the child may take a moment.
        bool gone = testrun::awaitEnd(child, 5);
        EXPECT_TRUE(gone) << "the child still runs after signal " << sig;
        if (!gone) ::kill(child, SIGKILL);
        for (int i = 0; i < 500 && !std::filesystem::is_empty(dir); ++i) ::usleep(10000);
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the child's temporary is gone, signal " << sig;
    }
    std::filesystem::remove_all(dir);
}

TEST(Spawn, QuotedCommandLineForPrintouts) {
    EXPECT_EQ(quotedCommandLine({"a", "b c"}), "\"a\" \"b c\"");
}

TEST(Timestamp, PinnedBySourceDateEpoch) {
    ::setenv("SOURCE_DATE_EPOCH", "12345", 1);
    EXPECT_EQ(fileTimestamp(), 12345);
    ::setenv("SOURCE_DATE_EPOCH", "junk", 1);
    EXPECT_GT(fileTimestamp(), 1600000000);
    ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST(CheckDeathTest, FailedCheckNamesConditionFileAndLine) {
    EXPECT_DEATH(PLATFORM_CHECK(1 + 1 == 3), "Assertion failed: 1 \\+ 1 == 3, file .*platform_tests.cpp, line [0-9]+");
}
