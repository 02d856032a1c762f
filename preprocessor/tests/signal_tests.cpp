// Signals sent to a running brastel: each ends the run as it would any
// program (a SIGBUS from another process is not taken for a read of a
// file cut short), and a run ended while it writes its output never leaves
// a cut file under the output's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

    // brastel preprocessing `source` into `output`, started without
    // waiting, its standard error in "stderr"; with `ignoreBus`, SIGBUS is
    // ignored when it starts; with `fileLimit`, no file it writes may grow
    // past that many bytes (a write past them fails).
    pid_t start(const std::string& source, const std::string& output, bool ignoreBus = false,
                rlim_t fileLimit = RLIM_INFINITY) {
        const std::string errors = p("stderr");
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/brastel";
        std::vector<std::string> args = {"brastel", "-o", p(output), "-e", p("x.err"), p(source)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envp.push_back(*e);
        envp.push_back(asanOptions.data());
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
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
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

// The output's name, or the temporary brastel writes beside it, holds
// bytes of this run.
bool writing(const fs::path& dir, const std::string& name, const struct stat& earlier) {
    struct stat st {};
    if (::stat((dir / name).c_str(), &st) == 0 && (st.st_ino != earlier.st_ino || st.st_size != earlier.st_size))
        return true;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("." + name + ".", 0) == 0) return true;
    return false;
}

// A run killed while it writes a large output (SIGKILL, which nothing can
// catch, and SIGTERM) leaves the output's name with the earlier file, with
// none, or with the whole new output, never a part of it; after a SIGTERM
// no temporary is left either. Each kill comes when the writing is seen to
// have started, at once or after a pause short beside the write's length.
TEST_F(BrastelSignals, ARunKilledWhileItWritesLeavesNoCutOutput) {
    // 16 MB of output from a few lines, in long names: little work for
    // each byte, so that the write is a good part of the run.
    std::string source = "#define A0 " + std::string(4000, 'x') + "\n";
    for (int i = 1; i <= 12; ++i)
        source += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    source += "A12\n";
    write("big.c", source);
    pid_t pid = start("big.c", "whole.i");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(endedBy(status).exitCode, 0);
    const std::string whole = read("whole.i");
    ASSERT_GT(whole.size(), 15u << 20);

    const std::string earlier = "int earlier;\n";
    constexpr int kTrials = 14;  // for each signal
    int cutShort = 0;            // runs the kill ended before their output was in place
    for (int sig : {SIGKILL, SIGTERM}) {
        for (int trial = 0; trial < kTrials; ++trial) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", trial " + std::to_string(trial));
            for (const fs::directory_entry& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind(".x.i.", 0) == 0) fs::remove(e.path());
            write("x.i", earlier);
            struct stat st {};
            ASSERT_EQ(::stat(p("x.i").c_str(), &st), 0);
            pid = start("big.c", "x.i");
            ASSERT_GT(pid, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!writing(dir, "x.i", st) && ::waitpid(pid, &status, WNOHANG) == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (trial % 4)));
            ::kill(pid, sig);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const Ended e = endedBy(status);
            const bool present = fs::exists(dir / "x.i");
            const std::string now = present ? read("x.i") : "";
            EXPECT_TRUE(!present || now == earlier || now == whole)
                << "a cut output of " << now.size() << " bytes, of " << whole.size();
            if (e.signalled && now != whole) ++cutShort;
            if (sig == SIGTERM && e.signalled) {
                EXPECT_EQ(e.signal, SIGTERM);
                for (const fs::directory_entry& f : fs::directory_iterator(dir))
                    EXPECT_NE(f.path().filename().string().rfind(".x.i.", 0), 0u) << "left " << f.path();
            }
        }
    }
    EXPECT_GE(cutShort, 20) << "too few kills came during the write";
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
