// Every program's outputs under the rules they share: an output that is one
// of the run's inputs is refused with the input intact; a device, a FIFO or
// a link to one is written into and stays; a dangling link or a link to a
// file is replaced; a write past the file-size limit, or a hang-up while an
// output is being put in place, leaves no temporary and no cut file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/chain_sources.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;


namespace {

const std::string kBin = TOOLCHAIN_BIN_DIR;
const char* const kDevice = "Q8X4171";

using testrun::slurp;

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Outcome {
    int status = -1;  // exit status, or -1 when a signal ended the run
    int signal = 0;
    std::string out;  // standard output and error together
};

// How a run is started: a file-size limit (0 for none), and for a traced run
// the number of the output put in place (counting from 1) at which the run
// gets SIGHUP instead.
struct Start {
    rlim_t fileLimit = 0;
    int hangUpAtRename = 0;
};

#if defined(__x86_64__)
bool isRename(long call) { return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2; }
#endif

// Runs `program` of the tool chain in `dir` with standard output and error
// in a pipe (never a file, which a file-size limit would cut), SIGXFSZ at
// its default action and a time bound of the child's own.
Outcome run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args, Start how = {}) {
    const std::string path = kBin + "/" + program;
    std::vector<std::string> words{path}, settings = testrun::environment({{"SOURCE_DATE_EPOCH", "1700000000"}});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto [from, into] : {std::pair{&words, &argv}, {&settings, &envp}}) {
        for (std::string& w : *from) into->push_back(w.data());
        into->push_back(nullptr);
    }

    Outcome result;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        if (how.fileLimit != 0) {
            const struct rlimit limit = {how.fileLimit, how.fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::alarm(60);
        if (how.hangUpAtRename != 0) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe[0], buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
    });
    int status = 0;
#if defined(__x86_64__)
    if (how.hangUpAtRename != 0) {
        // Stopped at every system call: the chosen rename is made a call that
        // does nothing, and SIGHUP arrives as it returns, so the signal comes
        // exactly while the output's temporary is complete but not in place.
        ::waitpid(pid, &status, 0);
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        int renames = 0;
        bool entering = true, skipped = false;
        int deliver = 0;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
            deliver = 0;
            if (::waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
            if (!WIFSTOPPED(status)) continue;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
                continue;
            }
            struct user_regs_struct regs {};
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            if (entering && isRename(static_cast<long>(regs.orig_rax)) && ++renames == how.hangUpAtRename) {
                regs.orig_rax = static_cast<unsigned long long>(-1);
                ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                skipped = true;
            } else if (!entering && skipped) {
                skipped = false;
                deliver = SIGHUP;
            }
            entering = !entering;
        }
    } else {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
#else
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
#endif
    reader.join();
    ::close(pipe[0]);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Hidden files in a folder: the programs' temporaries.
std::vector<std::string> hiddenFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// Names in a folder with their kinds and contents, to see that a refused run
// touched nothing.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const fs::path& p = e.path();
        if (fs::is_symlink(fs::symlink_status(p))) files[p.filename().string()] = "-> " + fs::read_symlink(p).string();
        else if (fs::is_regular_file(fs::symlink_status(p)))
            files[p.filename().string()] = std::to_string(fs::file_size(p)) + " bytes, hash " +
                                           std::to_string(std::hash<std::string>{}(slurp(p)));
        else files[p.filename().string()] = "(special)";
    }
    return files;
}

// The inputs every case starts from: a C unit, assembly sources, their
// objects, a library, a linker script and a linked executable.
class Outputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = fs::temp_directory_path() / ("outputs_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
        put(base_ / "u.c", "unsigned char counter;\nvoid main(void) {\n    counter = 7;\n    for (;;) {\n"
                           "        counter++;\n    }\n}\n");
        put(base_ / "crt.asm", testrun::startupSource(kDevice));
        put(base_ / "prog.lkr", std::string("LIBPATH .\n") + testrun::kLinkerScript);
        fs::copy_file(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample" / "sfr.asm", base_ / "sfr.asm");
        // Sources whose outputs are each the largest of their runs: a listing
        // or cross reference (abs), an object (rel), a HEX file (big), error
        // files (bad, e.c).
        std::string abs = std::string("        PROCESSOR ") + kDevice + "\n        ORG 0\n", rel, big = abs, bad = abs;
        rel = std::string("        PROCESSOR ") + kDevice + "\n        CODE\n";
        std::string errors;
        for (int i = 1; i <= 300; ++i) {
            const std::string n = std::to_string(i);
            const std::string lines = "label" + n + ":\n        MOVLW " + std::to_string(i % 256) + "\n        GOTO label" + n + "\n";
            abs += lines;
            rel += lines;
            if (i <= 100) bad += "        MOVLW undefined_" + n + "\n";
            if (i <= 20) errors += "int a" + n + " = undefined_" + n + ";\n";
        }
        for (int i = 0; i < 3000; ++i) big += "        MOVLW " + std::to_string(i % 256) + "\n";
        for (auto [name, text] : {std::pair{"abs.asm", &abs}, {"rel.asm", &rel}, {"big.asm", &big}, {"bad.asm", &bad}})
            put(base_ / name, *text + "        END\n");
        put(base_ / "e.c", errors);
        for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"penwick-extended", {"-p", kDevice, "u.c"}},
                 {"Harlunewin", {"/q", "/y", "/o", "crt.asm"}},
                 {"Harlunewin", {"/q", "/y", "/o", "sfr.asm"}},
                 {"dresk", {"/q", "/c", "lib.lib", "sfr.O"}},
                 {"kavrin", {"/q", "prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "prog.out"}}}) {
            Outcome r = run(base_, program, args);
            ASSERT_EQ(r.status, 0) << program << "\n" << r.out;
        }
        for (const char* name : {".stdout", ".stderr"}) fs::remove(base_ / name);
    }
    static void TearDownTestSuite() { fs::remove_all(base_); }

    void SetUp() override { fresh(); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // A new copy of the inputs for the next case.
    void fresh() {
        static int cases = 0;
        if (!dir_.empty()) fs::remove_all(dir_);
        dir_ = base_.string() + "_" + std::to_string(cases++);
        fs::remove_all(dir_);
        fs::copy(base_, dir_, fs::copy_options::recursive);
    }
    fs::path p(const std::string& name) const { return dir_ / name; }

    static fs::path base_;
    fs::path dir_;
};

fs::path Outputs::base_;

// The program and arguments that write one output under `name`, with the
// files it needs made beside it. The converters name their outputs after
// the executable, which is copied under the name's stem.
struct Writer {
    std::string label;
    std::function<std::vector<std::string>(const fs::path& dir, const std::string& name)> args;
    std::string program;
};

std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"brastel -o", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"-o", n, "-e", "u.err", "u.c"};
         }, "brastel"},
        {"penwick-extended -fo", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"-p", kDevice, "-fo=" + n, "u.c"};
         }, "penwick-extended"},
        {"penwick-traditional -fo", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"-p", kDevice, "-fo=" + n, "u.c"};
         }, "penwick-traditional"},
        {"Harlunewin /o", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"/q", "/o=" + n, "sfr.asm"};
         }, "Harlunewin"},
        {"dresk /c", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"/q", "/c", n, "sfr.O"};
         }, "dresk"},
        {"kavrin /o", [](const fs::path&, const std::string& n) {
             return std::vector<std::string>{"/q", "prog.lkr", "crt.O", "u.o", "lib.lib", "/o", n};
         }, "kavrin"},
        {"vintar", [](const fs::path& dir, const std::string& n) {
             fs::copy_file(dir / "prog.out", dir / (stem(n) + ".out"), fs::copy_options::overwrite_existing);
             return std::vector<std::string>{"/q", stem(n) + ".out"};
         }, "vintar"},
        {"quorra /d", [](const fs::path& dir, const std::string& n) {
             fs::copy_file(dir / "prog.out", dir / (stem(n) + ".out"), fs::copy_options::overwrite_existing);
             return std::vector<std::string>{"/q", "/d", stem(n) + ".out"};
         }, "quorra"},
    };
    return all;
}

// The extension each writer's output takes (the converters' is fixed).
std::string extensionOf(const Writer& w) {
    if (w.program == "vintar") return ".hex";
    if (w.program == "quorra") return ".cod";
    if (w.program == "brastel") return ".i";
    if (w.program == "dresk") return ".lib";
    return ".o";
}

// An output named as one of the run's inputs, directly, by another spelling
// or through a link, is refused before anything is written or removed: the
// run fails, names both, and the folder is as it was.
TEST_F(Outputs, AnOutputThatIsAnInputIsRefused) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string input;  // the input named as an output
        int status;
    };
    const std::string d = kDevice;
    const std::vector<Case> cases = {
        {"brastel", {"-o", "u.c", "-e", "u.err", "u.c"}, "u.c", 1},
        {"brastel", {"-o", "./u.c", "-e", "u.err", "u.c"}, "u.c", 1},
        {"brastel", {"-o", "to_u.c", "-e", "u.err", "u.c"}, "u.c", 1},
        {"brastel", {"-o", "u.i", "-e", "u.c", "u.c"}, "u.c", 1},
        {"penwick-extended", {"-p", d, "-fo=u.c", "u.c"}, "u.c", 1},
        {"penwick-extended", {"-p", d, "-fe=./u.c", "u.c"}, "u.c", 1},
        {"penwick-extended", {"-p", d, "-fo=to_u.c", "u.c"}, "u.c", 1},
        {"penwick-extended", {"-p", d, "-E", "pre.i"}, "pre.i", 1},
        {"penwick-traditional", {"-p", d, "-fo=u.c", "u.c"}, "u.c", 1},
        {"penwick", {"--extended", "-p", d, "-E", "pre.i"}, "pre.i", 3},
        {"Harlunewin", {"/q", "/o=crt.asm", "crt.asm"}, "crt.asm", 1},
        {"Harlunewin", {"/q", "/l=./crt.asm", "crt.asm"}, "crt.asm", 1},
        {"Harlunewin", {"/q", "/e=to_crt.asm", "crt.asm"}, "crt.asm", 1},
        {"Harlunewin", {"/q", "/x=crt.asm", "crt.asm"}, "crt.asm", 1},
        {"dresk", {"/c", "to_sfr.lib", "sfr.O"}, "sfr.O", 1},
        {"dresk", {"/c", "./to_sfr.lib", "./sfr.O"}, "sfr.O", 1},
        {"dresk", {"/r", "lib.lib", "to_lib.o"}, "to_lib.o", 1},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "u.o"}, "u.o", 1},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "./crt.O"}, "crt.O", 1},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "lib.lib"}, "lib.lib", 1},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "prog.lkr"}, "prog.lkr", 1},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "x.out", "/m", "to_u.o"}, "u.o", 1},
        {"vintar", {"v.hex"}, "v.hex", 1},
        {"vintar", {"w.out"}, "w.out", 1},
        {"quorra", {"q.cod"}, "q.cod", 1},
        {"quorra", {"q.lst"}, "q.lst", 1},
        {"quorra", {"r.out"}, "r.out", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        fresh();
        fs::copy_file(p("u.c"), p("pre.i"));
        for (const char* name : {"v.hex", "w.out", "q.cod", "q.lst", "r.out"}) fs::copy_file(p("prog.out"), p(name));
        fs::create_symlink("w.out", p("w.hex"));
        fs::create_symlink("r.out", p("r.lst"));
        for (const char* name : {"u.c", "crt.asm", "sfr.O", "u.o"}) fs::create_symlink(name, p(std::string("to_") + name));
        fs::create_symlink("sfr.O", p("to_sfr.lib"));
        fs::create_symlink("lib.lib", p("to_lib.o"));
        const std::map<std::string, std::string> before = snapshot(dir_);
        Outcome r = run(dir_, c.program, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find("same file as the input"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.input), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(dir_), before) << "nothing written, replaced or removed";
    }
}

// A device node of the test's own (as /dev/null is), a link to it, a FIFO
// with a reader and a link to that are written into and stay as they are;
// a dangling link and a link to a file are replaced by the output, and the
// file the link named stays.
TEST_F(Outputs, DevicesAndFifosAreWrittenIntoAndLinksReplaced) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.label);
        const std::string ext = extensionOf(w);
        fresh();
        // What the output is under a name of the same length (some outputs
        // hold their own name): the size a device or FIFO must receive.
        auto wholeSize = [&](const std::string& name) -> std::size_t {
            const std::string ref = std::string(stem(name).size(), 'r') + ext;
            Outcome r = run(dir_, w.program, w.args(dir_, ref));
            EXPECT_EQ(r.status, 0) << r.out;
            return slurp(p(ref)).size();
        };
        const bool device = ::mknod(p("null" + ext).c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
        ASSERT_EQ(::mkfifo(p("fifo" + ext).c_str(), 0644), 0);
        struct Target {
            std::string name;
            std::string link;  // what a link of the name points to, or ""
            bool fifo;
        };
        std::vector<Target> targets = {{"fifo" + ext, "", true}, {"tofifo" + ext, "fifo" + ext, true}};
        if (device) targets.insert(targets.end(), {{"null" + ext, "", false}, {"tonull" + ext, "null" + ext, false}});
        for (const Target& t : targets) {
            SCOPED_TRACE(t.name);
            if (!t.link.empty()) fs::create_symlink(t.link, p(t.name));
            std::string got;
            std::thread reader;
            if (t.fifo) reader = std::thread([&] { got = slurp(p("fifo" + ext)); });
            Outcome r = run(dir_, w.program, w.args(dir_, t.name));
            if (reader.joinable()) reader.join();
            EXPECT_EQ(r.status, 0) << r.out;
            if (t.fifo) {
                EXPECT_EQ(got.size(), wholeSize(t.name));
            }
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(p(t.name))), !t.link.empty());
            EXPECT_TRUE(t.fifo ? fs::is_fifo(p(t.name)) : fs::is_character_file(p(t.name)));
            EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
        }
        // Links to nothing and to a file are replaced by the output.
        put(p("kept.txt"), "kept");
        fs::create_symlink("nothing", p("dangling" + ext));
        fs::create_symlink("kept.txt", p("tofile" + ext));
        for (const std::string& name : {"dangling" + ext, "tofile" + ext}) {
            SCOPED_TRACE(name);
            Outcome r = run(dir_, w.program, w.args(dir_, name));
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p(name))));
            EXPECT_EQ(slurp(p(name)).size(), wholeSize(name));
        }
        EXPECT_EQ(slurp(p("kept.txt")), "kept");
        EXPECT_FALSE(fs::exists(p("nothing")));
    }
}

// Each output of each program past the file-size limit, with SIGXFSZ at its
// default action: the run fails with "File too large" and the file's name,
// leaves no temporary, and the name holds the earlier file (or, where a
// failed run removes its stale output, nothing), never a cut one.
TEST_F(Outputs, AWritePastTheFileSizeLimitFailsAndLeavesNoDebris) {
    // What the name holds after the failed run: the earlier file; that or
    // nothing, where a failed run removes its stale outputs; or a file of
    // the failure's own (the linker's partial map of a failed link).
    enum Earlier { kept, removed, replaced };
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string output;
        Earlier earlier;
        int status = 1;     // of the run past the limit
        int refStatus = 0;  // of the run without a limit
    };
    const std::string d = kDevice;
    const std::vector<Case> cases = {
        {"brastel", {"-o", "u.i", "-e", "u.err", "u.c"}, "u.i", removed},
        {"penwick-extended", {"-p", d, "u.c"}, "u.o", removed},
        {"penwick-extended", {"-p", d, "-E", "u.c"}, "u.i", removed},
        {"penwick-extended", {"-p", d, "e.c"}, "e.err", removed, 20, 20},  // the error count
        {"penwick-traditional", {"-p", d, "u.c"}, "u.o", removed},
        {"penwick", {"--extended", "-p", d, "u.c"}, "u.o", removed, 3},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x-", "/o", "rel.asm"}, "rel.O", removed},
        {"Harlunewin", {"/q", "/e-", "/x-", "/l", "abs.asm"}, "abs.LST", kept},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x", "abs.asm"}, "abs.XRF", kept},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x-", "abs.asm"}, "abs.COD", removed},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x-", "big.asm"}, "big.HEX", removed},
        {"Harlunewin", {"/q", "/l-", "/x-", "/e", "bad.asm"}, "bad.ERR", removed, 1, 1},
        {"dresk", {"/c", "new.lib", "sfr.O", "crt.O"}, "new.lib", kept},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "x.out"}, "x.out", kept},
        {"kavrin", {"prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "y.out", "/m", "x.map"}, "x.map", replaced},
        {"vintar", {"prog.out"}, "prog.hex", kept},
        {"quorra", {"/d", "prog.out"}, "prog.cod", kept},
        {"quorra", {"prog.out"}, "prog.lst", kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        fresh();
        Outcome ref = run(dir_, c.program, c.args);
        ASSERT_EQ(ref.status, c.refStatus) << ref.out;
        const std::uintmax_t size = fs::file_size(p(c.output));
        ASSERT_GT(size, 2u);
        // Every other output of the run stays within the limit.
        rlim_t limit = static_cast<rlim_t>(size - 1);
        fresh();
        put(p(c.output), "earlier");
        Outcome r = run(dir_, c.program, c.args, Start{limit});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
        EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
        if (c.earlier == kept) {
            EXPECT_EQ(slurp(p(c.output)), "earlier");
        } else if (c.earlier == removed) {
            EXPECT_FALSE(fs::exists(p(c.output)) && slurp(p(c.output)) != "earlier") << "a cut output";
        }
    }
}

// brastel, run alone or by a compiler's -E, leaves an earlier output in
// place until its own replaces it, and the replaced file keeps its mode; a
// run that fails removes it, so that no stale output passes for the run's.
TEST_F(Outputs, PreprocessedOutputKeepsItsModeAndGoesWhenTheRunFails) {
    put(p("bad.c"), "#error stop\n");
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        std::string program;
        std::vector<std::string> good, bad;
        std::string goodOutput, badOutput;
    };
    const std::vector<Case> cases = {
        {"brastel", {"-o", "u.i", "-e", "u.err", "u.c"}, {"-o", "u.i", "-e", "u.err", "bad.c"}, "u.i", "u.i"},
        {"penwick-extended", {"-p", kDevice, "-E", "u.c"}, {"-p", kDevice, "-E", "bad.c"}, "u.i", "bad.i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        put(p(c.goodOutput), "earlier");
        fs::permissions(p(c.goodOutput), owner);
        Outcome good = run(dir_, c.program, c.good);
        EXPECT_EQ(good.status, 0) << good.out;
        EXPECT_NE(slurp(p(c.goodOutput)).find("counter"), std::string::npos);
        EXPECT_EQ(fs::status(p(c.goodOutput)).permissions() & fs::perms::all, owner);
        put(p(c.badOutput), "earlier");
        Outcome bad = run(dir_, c.program, c.bad);
        EXPECT_NE(bad.status, 0) << bad.out;
        EXPECT_FALSE(fs::exists(p(c.badOutput))) << "a stale output";
    }
}

// SIGHUP while an output is complete under its temporary name but not yet
// in place (the run is stopped at that rename, which does not happen): the
// run ends by the signal, no temporary is left, and the name holds the
// earlier file.
TEST_F(Outputs, AHangUpWhileAnOutputIsPutInPlaceLeavesNoDebris) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracing that stops the run at its rename is written for x86-64";
#else
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string output;
        int rename;  // which of the run's renames puts this output in place
    };
    const std::string d = kDevice;
    const std::vector<Case> cases = {
        {"brastel", {"-o", "u.i", "-e", "u.err", "u.c"}, "u.i", 1},
        {"penwick-extended", {"-p", d, "-fe=u.err", "u.c"}, "u.o", 1},
        {"penwick-traditional", {"-p", d, "u.c"}, "u.o", 1},
        {"Harlunewin", {"/q", "/e-", "/l", "/o", "crt.asm"}, "crt.O", 2},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x-", "abs.asm"}, "abs.COD", 1},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x-", "abs.asm"}, "abs.HEX", 2},
        {"Harlunewin", {"/q", "/l-", "/e-", "/x", "abs.asm"}, "abs.XRF", 1},
        {"Harlunewin", {"/q", "/l-", "/x-", "/e", "bad.asm"}, "bad.ERR", 1},
        {"Harlunewin", {"/q", "/e-", "/l", "/o", "crt.asm"}, "crt.LST", 1},
        {"dresk", {"/q", "/c", "new.lib", "sfr.O", "crt.O"}, "new.lib", 1},
        {"kavrin", {"/q", "prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "x.out", "/m", "x.map"}, "x.out", 1},
        {"kavrin", {"/q", "prog.lkr", "crt.O", "u.o", "lib.lib", "/o", "x.out", "/m", "x.map"}, "x.map", 2},
        {"vintar", {"/q", "prog.out"}, "prog.hex", 1},
        {"quorra", {"/q", "prog.out"}, "prog.lst", 1},
        {"quorra", {"/q", "prog.out"}, "prog.cod", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args) + " " + c.output);
        fresh();
        put(p(c.output), "earlier");
        Outcome r = run(dir_, c.program, c.args, Start{0, c.rename});
        EXPECT_EQ(r.signal, SIGHUP) << r.status << "\n" << r.out;
        EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
        EXPECT_EQ(slurp(p(c.output)), "earlier");
    }
#endif
}

}  // namespace
