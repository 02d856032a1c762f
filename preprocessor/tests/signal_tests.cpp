// Signals sent to a running brastel: each ends the run as it would any
// program (a SIGBUS from another process is not taken for a read of a
// file cut short), and a run ended while it writes its output never leaves
// a cut file under the output's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preprocessor/tests/ended.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The exit of a child that was to be traced and cannot be.
constexpr int kCannotBeTraced = 126;

class BrastelSignals : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brastel_signals_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The address checker's own SIGBUS handler would stand where the
        // system's action is expected; no core file is written.
        const char* asan = std::getenv("ASAN_OPTIONS");
        asanOptions = std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "handle_sigbus=0";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string p(const std::string& name) { return (dir / name).string(); }

    // brastel preprocessing `source` into `output` with its messages in
    // `errorFile`, started without waiting, its standard output in "stdout"
    // and its standard error in "stderr"; with `ignoreBus`, SIGBUS is
    // ignored when it starts; with `fileLimit`, no file it writes may grow
    // past that many bytes (a write past them fails); with `traced`, it
    // stops (by SIGSTOP) for this process to trace it before it starts.
    pid_t start(const std::string& source, const std::string& output, bool ignoreBus = false,
                rlim_t fileLimit = RLIM_INFINITY, const std::string& errorFile = "x.err", bool traced = false) {
        const std::string errors = p("stderr"), screen = p("stdout");
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/brastel";
        std::vector<std::string> args = {"brastel", "-o", p(output), "-e", p(errorFile), p(source)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envp.push_back(*e);
        // The leak checker cannot work in a process that is traced.
        std::string asan = asanOptions + (traced ? ":detect_leaks=0" : "");
        envp.push_back(asan.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            struct rlimit none {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            ::signal(SIGBUS, ignoreBus ? SIG_IGN : SIG_DFL);
            if (fileLimit != RLIM_INFINITY) {
                struct rlimit limit {fileLimit, fileLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_DFL);  // brastel ignores it itself
            }
            const int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            if (traced) {
                if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kCannotBeTraced);
                ::raise(SIGSTOP);
            }
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    fs::path dir;
    std::string asanOptions;
};

// Whether the process `pid` has `path` mapped.
bool hasMapped(pid_t pid, const std::string& path) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    return false;
}

// Whether the process `pid` waits in the open of a FIFO for its writer.
bool waitsForWriter(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where == "wait_for_partner";
}

// A source large enough to be mapped, then an #include of a pipe: brastel
// holds the mapping and waits for the pipe's writer, so it is certainly
// running when the signal comes. A SIGBUS sent from outside ends it by that
// signal; one ignored when it started stays ignored, and the run, given its
// header, ends well.
TEST_F(BrastelSignals, SigbusSentToARunWithAMappedFileTakesTheActionFromBefore) {
    std::string source;
    for (int i = 0; source.size() < (1u << 17); ++i) source += "int value_" + std::to_string(i) + ";\n";
    source += "#include \"pipe.h\"\n";
    write("big.c", source);
    ASSERT_EQ(::mkfifo(p("pipe.h").c_str(), 0600), 0);
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGBUS ignored at the start" : "SIGBUS with the system's action");
        const pid_t pid = start("big.c", "x.i", ignored);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!hasMapped(pid, p("big.c")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(hasMapped(pid, p("big.c")));
        // Ignored, it comes while the run waits in the open of the pipe,
        // which it must not fail (where the system says where a process
        // waits).
        const auto opening = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ignored && !waitsForWriter(pid) && std::chrono::steady_clock::now() < opening)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::kill(pid, SIGBUS), 0);
        // Once the signal has had its effect, the header is given (to a run
        // that went on), until the run ends.
        int status = 0;
        pid_t done = 0;
        for (auto given = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
             (done = ::waitpid(pid, &status, WNOHANG)) == 0;) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                continue;
            }
            if (std::chrono::steady_clock::now() > given) {
                const int fd = ::open(p("pipe.h").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    EXPECT_EQ(::write(fd, "int piped;\n", 11), 11);
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(done, pid);
        const Ended e = endedBy(status);
        if (ignored) {
            EXPECT_FALSE(e.signalled) << e.signal;
            EXPECT_EQ(e.exitCode, 0) << read("x.err");
            EXPECT_NE(read("x.i").find("int piped;"), std::string::npos);
        } else {
            EXPECT_TRUE(e.signalled) << "exit " << e.exitCode;
            EXPECT_EQ(e.signal, SIGBUS);
            EXPECT_FALSE(fs::exists(dir / "x.i"));
        }
    }
}

// Where a traced run is stopped: at the entry of its write into the
// temporary numbered `index` (from 0), of the temporary's close, or of the
// rename that puts it in place.
struct KillPoint {
    enum Kind { None, Write, Close, Rename } kind = None;
    int index = 0;
};

// How a traced run went: how it ended, how many writes into the temporary
// it made, and whether it reached the kill point.
struct Traced {
    Ended ended;
    int writes = 0;
    bool reached = false;
};

// Whether the descriptor `fd` of the process `pid` is open on a temporary
// beside `output`.
bool onTemporary(pid_t pid, int fd, const fs::path& output) {
    std::error_code ec;
    const fs::path open = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return !ec && open.parent_path() == output.parent_path() &&
           open.filename().string().rfind("." + output.filename().string() + ".", 0) == 0;
}

// Follows the run `pid`, started traced, system call by system call. At
// the kill point, where the run is held at the entry of that call, it is
// sent `sig` and let go: the signal is the first thing the run meets after
// that call, so where it ends is exact, whatever the load of the machine.
Traced follow(pid_t pid, const fs::path& output, KillPoint at, int sig) {
    Traced t;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        t.ended = endedBy(status);
        return t;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    int deliver = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
        deliver = 0;
        if (::waitpid(pid, &status, 0) != pid) return t;
        if (!WIFSTOPPED(status)) {
            t.ended = endedBy(status);
            return t;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // The stop after the exec is the tracing's own; any other
            // signal is the run's, passed on.
            if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) deliver = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const long nr = static_cast<long>(info.entry.nr);
        const int fd = static_cast<int>(info.entry.args[0]);
        KillPoint seen;
        if ((nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64) && onTemporary(pid, fd, output)) {
            seen = {KillPoint::Write, t.writes++};
        } else if (nr == SYS_close && onTemporary(pid, fd, output)) {
            seen.kind = KillPoint::Close;
        } else if (nr == SYS_renameat || nr == SYS_renameat2
#ifdef SYS_rename
                   || nr == SYS_rename
#endif
        ) {
            seen.kind = KillPoint::Rename;
        }
        if (seen.kind == KillPoint::None || seen.kind != at.kind || seen.index != at.index) continue;
        t.reached = true;
        ::kill(pid, sig);
        ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        if (::waitpid(pid, &status, 0) == pid) t.ended = endedBy(status);
        return t;
    }
}

// A run killed while it writes its output (SIGKILL, which nothing can
// catch, and SIGTERM) leaves the earlier file under the output's name,
// never a part of the new one; after a SIGTERM no temporary is left
// either. The run is traced and held at each write into its temporary, at
// the temporary's close and at the rename, and the signal is sent there.
TEST_F(BrastelSignals, ARunKilledWhileItWritesLeavesNoCutOutput) {
    // About 1 MB of output from a few lines, more than one write's worth.
    std::string source = "#define A0 " + std::string(4000, 'x') + "\n";
    for (int i = 1; i <= 8; ++i)
        source += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    source += "A8\n";
    write("big.c", source);
    const fs::path output = dir / "x.i";
    const Traced whole = follow(start("big.c", "x.i", false, RLIM_INFINITY, "x.err", true), output, {}, 0);
    if (whole.ended.exitCode == kCannotBeTraced) GTEST_SKIP() << "this system lets no process trace its child";
    ASSERT_EQ(whole.ended.exitCode, 0);
    ASSERT_GE(whole.writes, 2) << "the output comes in one write: no write stops midway";
    const std::string wholeOutput = read("x.i");
    ASSERT_GT(wholeOutput.size(), 1000000u);

    const std::string earlier = "int earlier;\n";
    struct Case {
        int sig;
        KillPoint at;
    };
    std::vector<Case> cases;
    for (int sig : {SIGKILL, SIGTERM}) {
        for (int i = 0; i < whole.writes; ++i) cases.push_back({sig, {KillPoint::Write, i}});
        cases.push_back({sig, {KillPoint::Close, 0}});
        cases.push_back({sig, {KillPoint::Rename, 0}});
    }
    for (const Case& c : cases) {
        const char* where[] = {"", "write", "close", "rename"};
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " at the " + where[c.at.kind] + " " + std::to_string(c.at.index));
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".x.i.", 0) == 0) fs::remove(e.path());
        write("x.i", earlier);
        const Traced t = follow(start("big.c", "x.i", false, RLIM_INFINITY, "x.err", true), output, c.at, c.sig);
        ASSERT_TRUE(t.reached) << "exit " << t.ended.exitCode;
        EXPECT_TRUE(t.ended.signalled);
        EXPECT_EQ(t.ended.signal, c.sig);
        std::vector<fs::path> temporaries;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".x.i.", 0) == 0) temporaries.push_back(e.path());
        // The earlier file or none (a stale output is no result of this
        // run), or, for a SIGTERM that came with the rename under way, the
        // whole new one: never a part of it.
        const bool replaced = c.sig == SIGTERM && c.at.kind == KillPoint::Rename;
        const bool present = fs::exists(output);
        const std::string now = present ? read("x.i") : "";
        EXPECT_TRUE(!present || now == earlier || (replaced && now == wholeOutput))
            << "an output of " << now.size() << " bytes, of " << wholeOutput.size();
        if (c.sig == SIGTERM) {
            EXPECT_TRUE(temporaries.empty()) << "left " << temporaries.front();
        } else if (c.at.kind == KillPoint::Write) {
            // The kill came midway: the temporary holds a part of the output.
            ASSERT_EQ(temporaries.size(), 1u);
            EXPECT_LT(fs::file_size(temporaries[0]), wholeOutput.size());
        }
    }
}

// A file system of 64 KiB mounted over `at` for a test (read-only when
// asked), taken away with the test; not mounted where the system does not
// let the test mount.
struct SmallFileSystem {
    SmallFileSystem(const fs::path& at, bool readOnly) : at(at) {
        fs::create_directories(at);
        mounted = ::mount("none", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
    fs::path at;
    bool mounted = false;
};

// Messages that cannot be filed (the error file's folder full, read-only
// or not a folder, or a file-size limit) are said on the terminal as well
// as shown, and fail the run even when they are only warnings; the error
// file's name keeps what it held, with no part of the new file and no
// temporary beside it.
TEST_F(BrastelSignals, MessagesThatCannotBeFiledFailTheRunOnTheTerminal) {
    write("w.c", "int a;\n#line 5 \"w.c\" junk\nint b;\n");
    const std::string shown = p("w.c") + ":2:Warning [1099] unexpected text after #line\n";
    const pid_t plain = start("w.c", "w.i", false, RLIM_INFINITY, "w.err");
    int status = 0;
    ASSERT_EQ(::waitpid(plain, &status, 0), plain);
    ASSERT_EQ(endedBy(status).exitCode, 0) << "a warning alone fails no run";
    ASSERT_EQ(read("w.err"), "Warning[1099] " + p("w.c") + " 2 : unexpected text after #line\n");

    const std::string earlier = std::string(200, 'e') + "\n";
    write("plain", "a file, not a folder\n");
    SmallFileSystem full(dir / "full", false), readOnly(dir / "ro", true);
    if (full.mounted) {
        std::ofstream fill(dir / "full" / "fill", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 32 && fill; ++i) fill << block << std::flush;
    }
    struct Case {
        const char* what;
        std::string errorFile;  // from the scratch directory
        bool possible;          // the system lets the test make the case
        rlim_t fileLimit;
        std::string reason;
    };
    const Case cases[] = {
        {"a file-size limit", "x.err", true, 256, "File too large"},
        {"a folder that is a plain file", "plain/x.err", true, RLIM_INFINITY,
         "cannot create a file in '" + p("plain") + "': Not a directory"},
        {"a full folder", "full/x.err", full.mounted, RLIM_INFINITY, "No space left on device"},
        {"a read-only folder", "ro/x.err", readOnly.mounted, RLIM_INFINITY,
         "cannot create a file in '" + p("ro") + "': Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.possible) {
            std::printf("not tried (the system lets no test mount a file system): %s\n", c.what);
            continue;
        }
        const fs::path errorFile = dir / c.errorFile;
        const bool hadEarlier = c.fileLimit != RLIM_INFINITY;
        if (hadEarlier) write(c.errorFile, earlier);
        const pid_t pid = start("w.c", "w.i", false, c.fileLimit, c.errorFile);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const Ended e = endedBy(status);
        EXPECT_FALSE(e.signalled) << e.signal;
        EXPECT_EQ(e.exitCode, 1);
        EXPECT_EQ(read("stderr"), "brastel: cannot write '" + errorFile.string() + "': " + c.reason + "\n");
        EXPECT_EQ(read("stdout"), shown);
        if (hadEarlier)
            EXPECT_EQ(read(c.errorFile), earlier);
        else
            EXPECT_FALSE(fs::exists(errorFile));
        EXPECT_FALSE(fs::exists(dir / "w.i")) << "no output of a failed run";
        std::error_code ec;
        for (const fs::directory_entry& f : fs::directory_iterator(errorFile.parent_path(), ec))
            EXPECT_NE(f.path().filename().string().rfind(".x.err.", 0), 0u) << "left " << f.path();
    }
}

// An output that cannot be written whole (the file-size limit stands in
// for a full disk) fails the run with the system's reason and leaves
// neither a part of it under its name nor a temporary.
TEST_F(BrastelSignals, AnOutputThatCannotBeWrittenWholeIsNotLeft) {
    std::string source;
    for (int i = 0; source.size() < 40000; ++i) source += "int value_" + std::to_string(i) + ";\n";
    write("x.c", source);
    write("x.i", "int earlier;\n");
    const pid_t pid = start("x.c", "x.i", false, 8192);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(endedBy(status).exitCode, 1);
    EXPECT_EQ(read("stderr"), "brastel: cannot write '" + p("x.i") + "': File too large\n");
    EXPECT_FALSE(fs::exists(dir / "x.i"));
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind(".x.i.", 0), 0u) << "left " << e.path();
}

}  // namespace
