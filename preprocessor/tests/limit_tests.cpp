// Inputs that once ended brastel by a signal or by running out of memory:
// each now ends with exit 0 or with a numbered message, never a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preprocessor/diagnostics.h"
#include "preprocessor/tests/ended.h"

extern char** environ;

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_LIMIT_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_LIMIT_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

// The program started without waiting: the caller may act on the files
// while it runs.
pid_t start(const std::vector<std::string>& args) {
    const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/brastel";
    std::vector<char*> argv;
    std::string name = "brastel";
    argv.push_back(name.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Ended wait(pid_t pid) {
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return Ended{};
    Ended e = endedBy(status);
    e.peakBytes = usage.ru_maxrss * 1024L;
    return e;
}

class BrastelInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brastel_input_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string p(const std::string& name) { return (dir / name).string(); }
    // Preprocesses `name` into x.i, with its messages in x.err.
    Ended run(const std::string& name) {
        fs::remove(dir / "x.err");
        pid_t pid = start({"-o", p("x.i"), "-e", p("x.err"), p(name)});
        EXPECT_GT(pid, 0);
        return pid > 0 ? wait(pid) : Ended{};
    }

    // `program` of the tool chain run in the scratch directory with no more
    // than `space` bytes of address space, its standard output in "stdout",
    // started without waiting.
    pid_t startLimited(const std::string& program, const std::vector<std::string>& args, rlim_t space) {
        const std::string path = std::string(TOOLCHAIN_BIN_DIR) + "/" + program;
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string screen = p("stdout");
        const pid_t pid = ::fork();
        if (pid == 0) {
            struct rlimit limit {space, space};
            ::setrlimit(RLIMIT_AS, &limit);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            const int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::execve(path.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        return pid;
    }

    fs::path dir;
};

// `count` parameters p0, p1, ... in a list.
std::string parameterList(int count, const char* prefix) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? ", " : "") + (prefix + std::to_string(i));
    return s;
}

std::string nested(const std::string& open, int depth, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST_F(BrastelInput, EndsWithItsResultOrAMessageNeverASignal) {
    const std::string limit = "exceeds the preprocessor's limit (200000 nested expansions, 10000 nested calls or "
                              "4000000 tokens)";
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> source;
        int line;                 // of the message; 0 when the run succeeds
        std::string message;      // the error file's text after the line, or a line of the output
        int number = 1099;
        bool boundedMemory = false;  // the peak stays within ten times the input
    };
    const Case cases[] = {
        {"an include of a device that never ends",
         [](std::ostream& o) { o << "int a;\n#include \"/dev/zero\"\nint b;\n"; }, 2,
         "unable to read '/dev/zero': it exists and is not a regular file"},
        {"a variadic call with 10,000,000 arguments",
         [](std::ostream& o) {
             o << "#define V(...) __VA_ARGS__\nint x = V(";
             for (int i = 0; i < 10000000; ++i) o << "a,";
             o << "a);\n";
         },
         2, "expansion of macro 'V' " + limit, 1099, true},
        {"a variadic call with 20,000,000 empty arguments",
         [](std::ostream& o) {
             o << "#define V(...) __VA_ARGS__\nint x;\nint y = V(" << std::string(20000000, ',') << ");\n";
         },
         3, "expansion of macro 'V' " + limit, 1099, true},
        {"40,000 parameters, each found in the body",
         [](std::ostream& o) {
             o << "#define F(" << parameterList(40000, "p") << ") p39999 - p0 + p20000\n";
             o << "int x = F(" << parameterList(40000, "") << ");\n";
         },
         0, "39999 - 0 + 20000"},
        {"a parameter named twice among 40,000",
         [](std::ostream& o) { o << "int a;\n#define F(" << parameterList(40000, "p") << ", p123) p0\n"; }, 2,
         brastel::formatMessage(1037, {"p123", "F"}), 1037},
        {"#if with 256 nested parentheses",
         [](std::ostream& o) { o << "#if " << nested("(", 256, "1", ")") << "\nint deep;\n#endif\n"; }, 0,
         "int deep;"},
        {"#if with 257 nested parentheses",
         [](std::ostream& o) { o << "#if " << nested("(", 257, "1", ")") << "\nint deep;\n#endif\n"; }, 1,
         "#if expression nested more than 256 parentheses or unary operators deep"},
        {"#elif with 256 unary operators and parentheses",
         [](std::ostream& o) { o << "#if 0\n#elif " << nested("-(", 128, "1", ")") << "\nint deep;\n#endif\n"; }, 0,
         "int deep;"},
        {"#elif with 257 unary operators and parentheses",
         [](std::ostream& o) { o << "#if 0\n#elif !" << nested("-(", 128, "1", ")") << "\nint deep;\n#endif\n"; }, 2,
         "#elif expression nested more than 256 parentheses or unary operators deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(dir / "x.c", std::ios::binary);
            c.source(out);
        }
        const long input = static_cast<long>(fs::file_size(dir / "x.c"));
        Ended e = run("x.c");
        ASSERT_FALSE(e.signalled) << "signal " << e.signal;
        if (c.line == 0) {
            EXPECT_EQ(e.exitCode, 0) << read("x.err");
            EXPECT_NE(read("x.i").find(c.message), std::string::npos);
        } else {
            EXPECT_EQ(e.exitCode, 1);
            EXPECT_EQ(read("x.err"), "Error[" + std::to_string(c.number) + "] " + p("x.c") + " " + std::to_string(c.line) + " : " + c.message + "\n")
                << read("x.err");
        }
#ifndef BRASTEL_LIMIT_TEST_UNDER_ASAN
        if (c.boundedMemory) {
            EXPECT_LE(e.peakBytes, 10 * input);
        }
#else
        (void)input;
#endif
    }
}

// Another process cuts a large header (one that is mapped) while brastel
// reads it, at moments spread over a run's length and to lengths that end
// before the first page, inside a page and inside the last page: each run
// ends with exit 0 (the cut came before the header was opened or after it
// was read) or with the message naming the header.
TEST_F(BrastelInput, AHeaderCutWhileItIsReadGivesItsMessage) {
    std::string header;
    for (int i = 0; header.size() < (1u << 18); ++i) header += "int value_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const off_t cutTo[] = {0, 100, 100001, static_cast<off_t>(header.size()) - 10};
    std::ofstream(dir / "x.c") << "#include \"big.h\"\nint after;\n";
    auto writeHeader = [&] { std::ofstream(dir / "big.h", std::ios::binary) << header; };

    writeHeader();
    const auto before = std::chrono::steady_clock::now();
    Ended whole = run("x.c");
    const auto length = std::chrono::steady_clock::now() - before;
    ASSERT_EQ(whole.exitCode, 0);

    const std::string changed = "file '" + p("big.h") + "' changed while it was read\n";
    constexpr int kTrials = 100;
    int signals = 0, messages = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        writeHeader();
        fs::remove(dir / "x.err");
        pid_t pid = start({"-o", p("x.i"), "-e", p("x.err"), p("x.c")});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(length * (trial % 24) / 24);
        ASSERT_EQ(::truncate(p("big.h").c_str(), cutTo[trial % 4]), 0);
        Ended e = wait(pid);
        if (e.signalled) {
            ++signals;
            continue;
        }
        ASSERT_TRUE(e.exitCode == 0 || e.exitCode == 1) << e.exitCode;
        if (e.exitCode == 1) {
            const std::string err = read("x.err");
            EXPECT_NE(err.find(changed), std::string::npos) << err;
            ++messages;
        }
    }
    EXPECT_EQ(signals, 0) << messages << " messages";
    EXPECT_GT(messages, 0) << "no cut came while the header was read";
}

// A pipe has no end a size gives: the source is read from one as before.
TEST_F(BrastelInput, ASourceFromAPipeIsRead) {
    ASSERT_EQ(::mkfifo(p("x.c").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(dir / "x.c") << "#define P piped\nint P;\n"; });
    Ended e = run("x.c");
    writer.join();
    ASSERT_FALSE(e.signalled);
    EXPECT_EQ(e.exitCode, 0) << read("x.err");
    EXPECT_NE(read("x.i").find("int piped;"), std::string::npos) << read("x.i");
}

#ifndef BRASTEL_LIMIT_TEST_UNDER_ASAN
// A FIFO fed without end, read under a limit of the address space (the
// address checker's build needs more of it than any limit leaves): memory
// runs out before the pipe's bound, and the run ends with error 1099 naming
// the input and the bound, never by a signal; a compiler that runs brastel
// on it fails with that message.
TEST_F(BrastelInput, AFifoFedWithoutEndUnderAMemoryLimitEndsWithItsMessage) {
    struct Case {
        const char* program;
        std::vector<std::string> args;  // after the program's name, in the scratch directory
        std::string errorFile;
    };
    const Case cases[] = {
        {"brastel", {"-o", "f.i", "-e", "f.err", "f.c"}, "f.err"},
        {"penwick-extended", {"-p", "Q8X8234", "f.c"}, "f.err"},
    };
    auto* previous = ::signal(SIGPIPE, SIG_IGN);  // the feeding ends when the run does
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        fs::remove(dir / "f.c");
        fs::remove(dir / c.errorFile);
        ASSERT_EQ(::mkfifo(p("f.c").c_str(), 0600), 0);
        const pid_t pid = startLimited(c.program, c.args, 256u << 20);
        ASSERT_GT(pid, 0);
        // Zeros for as long as the run reads them: the open waits for the
        // run to open its end (or to end without opening it).
        int fd = -1;
        siginfo_t info {};
        while ((fd = ::open(p("f.c").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
            info.si_pid = 0;
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            const std::vector<char> zeros(1 << 16, 0);
            while (::write(fd, zeros.data(), zeros.size()) > 0) {
            }
            ::close(fd);
        }
        const Ended e = wait(pid);
        ASSERT_FALSE(e.signalled) << "signal " << e.signal;
        EXPECT_EQ(e.exitCode, 1);
        const std::string head = "Error[1099] " + p("f.c") + " 0 : unable to read 'f.c': out of memory after ";
        const std::string tail = " bytes from a pipe (at most 1073741824 are read)\n";
        const std::string filed = read(c.errorFile);
        EXPECT_EQ(filed.rfind(head, 0), 0u) << filed;
        EXPECT_TRUE(filed.size() > tail.size() && filed.compare(filed.size() - tail.size(), tail.size(), tail) == 0)
            << filed;
        EXPECT_NE(read("stdout").find(":0:Error [1099] unable to read 'f.c': out of memory after "), std::string::npos)
            << read("stdout");
    }
    ::signal(SIGPIPE, previous);
}

// A file larger than the memory left to read it in (a file of holes: no
// disk is written): refused with error 1099 naming it and its size, whether
// it cannot be read at all or the copy of its bytes that need work does not
// fit.
TEST_F(BrastelInput, AFileLargerThanTheMemoryLeftEndsWithItsMessage) {
    struct Case {
        const char* what;
        off_t size;
        std::string source;  // what brastel is given; it includes big.c unless it is big.c
        int line;
    };
    const Case cases[] = {
        {"a source too large to map or read", 100 << 20, "big.c", 0},
        {"a mapped source whose copy does not fit", 40 << 20, "big.c", 0},
        {"a header whose copy does not fit", 40 << 20, "x.c", 1},
    };
    std::ofstream(dir / "x.c") << "#include \"big.c\"\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "big.c");
        std::ofstream(dir / "big.c").close();
        ASSERT_EQ(::truncate(p("big.c").c_str(), c.size), 0);
        fs::remove(dir / "x.err");
        const Ended e = wait(startLimited("brastel", {"-o", "x.i", "-e", "x.err", c.source}, 64u << 20));
        ASSERT_FALSE(e.signalled) << "signal " << e.signal;
        EXPECT_EQ(e.exitCode, 1);
        EXPECT_EQ(read("x.err"), "Error[1099] " + p(c.source) + " " + std::to_string(c.line) +
                                     " : unable to read 'big.c': out of memory for its " + std::to_string(c.size) +
                                     " bytes\n");
        EXPECT_FALSE(fs::exists(dir / "x.i"));
    }
}
#endif

}  // namespace
