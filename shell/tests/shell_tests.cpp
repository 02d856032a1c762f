/*
 * Runs the shell program and checks which of two compilers it starts, which arguments it hands
 * over and how the compiler's end becomes its own status. Most tests use a fixture that puts the
 * shell in a directory of its own with one fake compiler copied under both compiler names.
 * Environment variables steer the fake, and the log it leaves says what ran, so a test calls
 * shell() and then started(), which reads the log and removes it. The signal tests start the shell
 * without waiting and learn the compiler's process number from a file. The last two tests run the
 * programs of the build folder instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "LanguageToolShared/mgproc.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A scratch directory with a copy of the shell and stand-in compilers beside
// it; the shell finds its compilers beside its own executable, whatever
// argv[0] says.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("shell_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process number can come round again, so a directory of this name may be left from an
        // earlier run; copy_file below would fail on files already there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both names get the same binary, so only the name recorded in the log tells which
        // compiler the shell chose.
        for (const char* name : {"penwick-extended", "penwick-traditional"})
            fs::copy_file(FAKE_COMPILER, dir / name);
        fs::copy_file(std::string(TOOLCHAIN_BIN_DIR) + "/penwick", dir / "penwick");
    }
    void TearDown() override { fs::remove_all(dir); }

    // `argv0` is only what the program is told it is called, while `program` is the file really
    // executed; tests set them apart to show which one the shell goes by. Left empty, both are the
    // copied shell's full path.
    testrun::Result shell(std::vector<std::string> args, const std::string& argv0 = "",
                          const std::string& status = "0", const std::string& signal = "",
                          const fs::path& program = {}) {
        args.insert(args.begin(), argv0.empty() ? (dir / "penwick").string() : argv0);
        std::map<std::string, std::string> env = {{"FAKE_COMPILER_LOG", (dir / "log").string()},
                                                  {"FAKE_COMPILER_STATUS", status}};
        // An empty `signal` adds no variable at all, rather than one with an empty value.
        if (!signal.empty()) env["FAKE_COMPILER_SIGNAL"] = signal;
        return testrun::run(program.empty() ? (dir / "penwick").string() : program.string(), args, dir, env);
    }
    // The compiler that ran and its argument vector, or empty.
    std::vector<std::string> started() {
        // The first line is the compiler's name, and each argument follows on a line of its own in
        // brackets, starting with argv[0]. A log that was never written reads as empty text and
        // gives no lines.
        std::vector<std::string> lines;
        std::istringstream in(testrun::slurp(dir / "log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Without this, a run that starts no compiler would be judged by the log of the run before
        // it.
        fs::remove(dir / "log");
        return lines;
    }

    fs::path dir;
};

TEST_F(Shell, ChoosesTheCompilerOrRefuses) {
    const std::string ext = getDvsProcName(DVSPROC_DEFAULT_EXTENDED);
    const std::string plain = getDvsProcName(DVSPROC_FIRST_NO_LFSR);  // Q8X without extended mode
    struct Case {
        std::vector<std::string> args;
        std::string compiler;  // "" none
        int status;
        std::string out;
    };
    // Wrong options give status 1, a device without extended mode gives 2, and neither starts a
    // compiler. Device names match in any case and with blanks around them, yet messages use the
    // table's spelling. The conflict message comes once for each --extended after --no-extended,
    // so two of them print it twice. The repeated -p message comes once however many follow: with
    // nosuch1, nosuch2 and a known device, the second -p prints it and the third prints nothing.
    const Case cases[] = {
        {{"t.c"}, "penwick-traditional", 0, ""},
        {{"-p", plain, "t.c"}, "penwick-traditional", 0, ""},
        {{"--no-extended", "-p", ext, "t.c"}, "penwick-traditional", 0, ""},
        {{"--extended", "t.c"}, "penwick-extended", 0, ""},
        {{"--extended", "--extended", "-p", "q8x", "t.c"}, "penwick-extended", 0, ""},
        {{"--extended", "-p", lower(ext), "t.c"}, "penwick-extended", 0, ""},
        {{"--extended", "-p", " " + lower(plain) + " ", "t.c"}, "", 2,
         "Device '" + plain + "' does not support extended mode\n"},
        {{"--no-extended", "--extended", "--extended", "t.c"}, "", 1,
         "Cannot specify both the --extended and --no-extended command-line options\n"
         "Cannot specify both the --extended and --no-extended command-line options\n"},
        {{"-p", "nosuch1", "-p", "nosuch2", "-p", ext, "t.c"}, "", 1,
         "Unknown processor 'nosuch1'\nThe -p option may only be specified once\nUnknown processor 'nosuch2'\n"},
        {{"-p", "   ", "t.c"}, "", 1, "Unknown processor ''\n"},
    };
    for (const Case& c : cases) {
        std::string what = ::testing::PrintToString(c.args);
        testrun::Result r = shell(c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        std::vector<std::string> log = started();
        if (c.compiler.empty()) {
            EXPECT_TRUE(log.empty()) << what;
        } else {
            // This has to stop the test, since log[0] of an empty vector is undefined.
            ASSERT_FALSE(log.empty()) << what;
            EXPECT_EQ(log[0], c.compiler) << what;
        }
    }
}

TEST_F(Shell, PassesEveryArgumentUnchanged) {
    // These are arguments that quoting or splitting would damage: a space, embedded quotes and a
    // trailing backslash. --help must go through to the compiler, and -pa must not be mistaken for
    // -p.
    std::vector<std::string> args = {"--help", "-O", "-I", "my dir", "-D", "S=\"a b\"", "trail\\", "t e.c", "-pa", "3"};
    testrun::Result r = shell(args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> expected = {"penwick-traditional", "[" + (dir / "penwick").string() + "]"};
    for (const std::string& a : args) expected.push_back("[" + a + "]");
    EXPECT_EQ(started(), expected);
}

TEST_F(Shell, CompilerOutcomeBecomesTheStatus) {
    // The compiler's own number is not passed on: its 5 comes back as 3.
    EXPECT_EQ(shell({"t.c"}, "", "5").status, 3);
    EXPECT_EQ(shell({"t.c"}, "", "0").status, 0);
    // argv[0] without a directory (found on PATH): the compiler still comes
    // from the shell's own directory, and argv[0] reaches it unchanged.
    testrun::Result r = shell({"t.c"}, "penwick");
    EXPECT_EQ(r.status, 0);
    // Index 0 is the compiler's name, so argv[0] is at index 1; at() throws, and so fails the
    // test, if the log is too short.
    EXPECT_EQ(started().at(1), "[penwick]");
}

TEST_F(Shell, FindsItsCompilersThroughASymbolicLink) {
    fs::create_directories(dir / "links");
    // The links folder holds no compilers and "pw" names no directory, so the run succeeds only if
    // the shell follows the link to its real location.
    fs::create_symlink(dir / "penwick", dir / "links/pw");
    testrun::Result r = shell({"t.c"}, "pw", "0", "", dir / "links/pw");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(started().at(0), "penwick-traditional");
}

TEST_F(Shell, CompilerEndedBySignalIsReportedAsSuch) {
    for (int sig : {SIGSEGV, SIGABRT, SIGKILL}) {
        testrun::Result r = shell({"t.c"}, "", "0", std::to_string(sig));
        // The fake is also given status 0, so the 3 comes from the signal alone. It also shows
        // that the shell itself exited normally, as a shell ended by a signal would give -1 here.
        EXPECT_EQ(r.status, 3) << sig;
        EXPECT_EQ(r.out, "\n" + (dir / "penwick-traditional").string() + " ended by signal " + std::to_string(sig) +
                             " (" + strsignal(sig) + ")\n");
    }
}

// A SIGTERM, SIGINT or SIGHUP to the shell reaches the compiler it started,
// and the shell ends by that signal only when the compiler has gone.
TEST_F(Shell, SignalReachesTheCompiler) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Each round needs its own file: with a shared one, awaitPidFile would return at once with
        // the previous round's compiler.
        fs::path held = dir / ("held" + std::to_string(sig));
        pid_t shellPid = testrun::start((dir / "penwick").string(), {(dir / "penwick").string(), "t.c"}, dir,
                                        {{"FAKE_COMPILER_HOLD", held.string()}});
        ASSERT_GT(shellPid, 0);
        // The signal must not be sent before this returns, or it could hit the shell before there
        // is a compiler to pass it on to.
        pid_t compilerPid = testrun::awaitPidFile(held);
        ASSERT_GT(compilerPid, 0);
        ASSERT_EQ(::kill(shellPid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(shellPid, &status, 0), shellPid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // Checked once, without waiting, because the compiler must be gone before the shell ends.
        // A zombie still counts as present, so the shell has to have collected it too.
        bool compilerGone = testrun::gone(compilerPid);
        EXPECT_TRUE(compilerGone) << "the compiler still runs after the shell ended";
        if (!compilerGone) ::kill(compilerPid, SIGKILL);
    }
}

// A shell killed outright takes its compiler along: the compiler ends at
// once and writes no object after the shell has gone.
TEST_F(Shell, KilledShellTakesItsCompilerAlong) {
    fs::path held = dir / "held", object = dir / "t.o";
    pid_t shellPid = testrun::start((dir / "penwick").string(), {(dir / "penwick").string(), "t.c"}, dir,
                                    {{"FAKE_COMPILER_HOLD", held.string()}, {"FAKE_COMPILER_OBJECT", object.string()}});
    ASSERT_GT(shellPid, 0);
    pid_t compilerPid = testrun::awaitPidFile(held);
    ASSERT_GT(compilerPid, 0);
    // SIGKILL cannot be caught, so the shell gets no chance to pass anything on.
    ASSERT_EQ(::kill(shellPid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(shellPid, &status, 0), shellPid);
    // The compiler would write its object two seconds after it started;
    // wait for its end at most five.
    bool compilerEnded = testrun::awaitEnd(compilerPid, 5);
    // The compiler is not this process's child and cannot be waited for with waitpid, hence the
    // polling, which accepts a zombie as ended.
    EXPECT_TRUE(compilerEnded) << "the compiler still runs after the shell was killed";
    if (!compilerEnded) ::kill(compilerPid, SIGKILL);
    // A compiler that lived on, wrote its object and then ended within the five seconds would pass
    // the check above; only the file gives it away.
    EXPECT_FALSE(fs::exists(object));
}

TEST_F(Shell, MissingCompilerIsReported) {
    fs::remove(dir / "penwick-extended");
    testrun::Result r = shell({"--extended", "t.c"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Error executing " + (dir / "penwick-extended").string() + ".  File or path is not found\n");
    // A bare argv[0] must not change the message: the path in it comes from where the shell lies.
    r = shell({"--extended", "t.c"}, "penwick");
    EXPECT_EQ(r.out, "Error executing " + (dir / "penwick-extended").string() + ".  File or path is not found\n");
}

}  // namespace

namespace {

// The real shell over the real compilers in the build folder.
TEST(ShellWithRealCompilers, RunsTheCompilerAndMapsItsOutcome) {
    fs::path dir = fs::temp_directory_path() / ("shell_real_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // compiler reads it.
    std::ofstream(dir / "t.c") << "int x;\n";
    std::ofstream(dir / "e.c") << "#error stop\n";
    const std::string penwick = std::string(TOOLCHAIN_BIN_DIR) + "/penwick";

    testrun::Result r = testrun::run(penwick, {penwick, "-E", "t.c"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("penwick-traditional"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "t.i"));

    r = testrun::run(penwick, {penwick, "--extended", "e.c"}, dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("penwick-extended"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(":1:Error [1099] stop"), std::string::npos) << r.out;

    // A configuration pragma without a setting is an error of the source,
    // not a crash of the compiler.
    for (const char* line : {"#pragma config\n", "#pragma config ;\n", "#pragma config WDT = ;\n"}) {
        // Opening truncates the file, so each round compiles its one line only.
        std::ofstream(dir / "c.c") << line;
        r = testrun::run(penwick, {penwick, "-p", "Q8X4171", "c.c"}, dir);
        EXPECT_EQ(r.status, 3) << line << r.out;
        EXPECT_NE(r.out.find("not recognized"), std::string::npos) << line << r.out;
        // A compiler ended by a signal also gives status 3, so only the absence of the shell's
        // "ended by signal" text tells a reported error from a crash.
        EXPECT_EQ(r.out.find("signal"), std::string::npos) << line << r.out;
    }
    fs::remove_all(dir);
}

// A shell killed outright in the middle of a real compile takes the
// compiler along, and the compiler's own clean-up runs: no object appears
// afterwards and no temporary stays behind.
TEST(ShellWithRealCompilers, KilledShellLeavesNoObject) {
    fs::path dir = fs::temp_directory_path() / ("shell_killed_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block closes the stream before the shell starts. The 4000 functions keep the
        // compiler busy long enough for the kill to land in the middle of its work.
        std::ofstream big(dir / "big.c");
        big << "unsigned char g[8];\n";
        for (int i = 0; i < 4000; ++i)
            big << "void f" << i << "(unsigned char x) { g[x & 7] += x; g[(x + 1) & 7] ^= x; if (g[0] > x) g[1]++; }\n";
    }
    const std::string penwick = std::string(TOOLCHAIN_BIN_DIR) + "/penwick";
    pid_t shellPid = testrun::start(penwick, {penwick, "--extended", "big.c"}, dir);
    ASSERT_GT(shellPid, 0);
    // The compiler, once the shell has started it.
    const std::string children = "/proc/" + std::to_string(shellPid) + "/task/" + std::to_string(shellPid) + "/children";
    pid_t compilerPid = -1;
    // Polls for about ten seconds at a millisecond a round. The file lists the shell's children by
    // process number, and std::stol takes the first.
    for (int i = 0; i < 10000 && compilerPid < 0; ++i) {
        std::string text = testrun::slurp(children);
        if (!text.empty()) compilerPid = static_cast<pid_t>(std::stol(text));
        else ::usleep(1000);
    }
    ::usleep(100000);  // into the compile
    ASSERT_EQ(::kill(shellPid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(shellPid, &status, 0), shellPid);
    // Checked only after the shell has been killed and collected, so that a failure here leaves no
    // shell running.
    ASSERT_GT(compilerPid, 0) << "no compiler seen";
    bool compilerEnded = testrun::awaitEnd(compilerPid, 10);
    EXPECT_TRUE(compilerEnded) << "the compiler still runs after the shell was killed";
    if (!compilerEnded) ::kill(compilerPid, SIGKILL);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // Comparing the whole directory catches an object or a temporary under whatever name it was
    // written.
    EXPECT_EQ(left, std::vector<std::string>{"big.c"});
    fs::remove_all(dir);
}

}  // namespace
