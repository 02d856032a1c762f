#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LanguageToolShared/mgproc.h"
#include "compiler/front/diagnostics.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = TOOLCHAIN_BIN_DIR;
const std::string kBanner = "penwick-extended 1.0: C compiler for the Q8X family (extended mode), Zelk tool chain\n";

// Runs the real compilers (with the real brastel beside them) in a scratch
// directory holding t.c.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("driver_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        write("t.c", "int x;\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }
    std::string read(const std::string& name) { return testrun::slurp(dir / name); }
    bool exists(const std::string& name) { return fs::exists(dir / name); }

    testrun::Result compile(std::vector<std::string> args, const std::string& program = "penwick-extended",
                            std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), kBin + "/" + program);
        std::vector<std::string> unset;
        if (!env.count("VRX_INCLUDE")) unset.push_back("VRX_INCLUDE");
        return testrun::run(kBin + "/" + program, args, dir, env, unset);
    }

    fs::path dir;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names in the scratch directory, for runs that must leave nothing.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Driver, OptionChecksAndTheirExitCodes) {
    const std::string plain = getDvsProcName(DVSPROC_FIRST_NO_LFSR);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"--no-extended", "t.c"}, 1, "Fatal [102] --no-extended cannot be specified to the extended mode compiler\n"},
        {{"-p", lower(plain), "t.c"}, 1,
         "Fatal [104] a non-extended mode device cannot be specifed to the extended mode compiler\n"},
        {{"-p", " nosuch ", "t.c"}, 1, "Unknown processor 'nosuch'\n"},
        {{"-w", "4", "-pa", "-1", "t.c"}, 1, "Warning level must be 1, 2, or 3\n"},
        {{"-pa", "-1", "t.c"}, 1, "Procedural abstraction repeat count must be greater than 0\n"},
        {{"--help-message", "11x"}, 1, "11x:  invalid numeric value\n"},
        {{"--bogus", "t.c"}, 1, "--bogus:  unknown option\n"},
        {{"-v"}, 0, kBanner},
        {{"-pa", "0"}, 0, "-pa=0 specified; disabling procedural abstraction\n" + kBanner + "no file specified.\n"},
        {{"--help-message", "99"}, 0, ""},
    };
    for (const Case& c : cases) {
        testrun::Result r = compile(c.args);
        std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
    }
}

TEST_F(Driver, HelpOutcomes) {
    testrun::Result r = compile({});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: "), std::string::npos);
    EXPECT_NE(r.out.find("  Define a macro"), std::string::npos);
    EXPECT_EQ(r.out.find("no-extended"), std::string::npos) << "hidden rows stay hidden";

    // The last outcome wins; a popt error ends the loop before a later -h.
    EXPECT_EQ(compile({"-h", "--bogus"}).status, 1);
    EXPECT_EQ(compile({"--bogus", "-h"}).status, 1);
    r = compile({"-p", "nosuch", "-h", "t.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Unknown processor 'nosuch'\n", 0), 0u);

    r = compile({"--help-message", "1105"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("1105: symbol '%s' has not been defined\n") + find_message(1105)->help + "\n");

    r = compile({"--help-config"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Must specify a processor with -p to use --help-config\n");
    r = compile({"--help-config", "-p", "q8x"});
    EXPECT_EQ(r.err, "Must specify a non-generic processor with -p to use --help-config\n");
}

TEST_F(Driver, SourceFileNames) {
    testrun::Result r = compile({"missing.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: unable to locate 'missing.c'\n");

    // Without an extension the ".c" form is compiled; outputs take the base name.
    r = compile({"-E", "t"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists("t.i"));

    r = compile({"-fe", "no/such/dir/t.err", "t.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "unable to open file no/such/dir/t.err: cannot create a file in 'no/such/dir': "
                               "No such file or directory");

    // A compile without -E preprocesses into a file of its own, removed at
    // the end; the ".i" file that -E made is not its business.
    std::string kept = read("t.i");
    r = compile({"t.c"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("t.i"), kept);
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "t.i" || name.find(".i") == std::string::npos) << name;
    }
    EXPECT_FALSE(exists("t.err")) << "nothing was reported";
}

TEST_F(Driver, LongPathsAreNoProblem) {
    std::string deep;
    for (int i = 0; i < 12; ++i) deep += std::string(40, static_cast<char>('a' + i)) + "/";
    write(deep + "inc/h.h", "#define V 7\n");
    write(deep + "src/long.c", "#include \"h.h\"\nint v = V;\n");
    testrun::Result r = compile({"-E", "-I", deep + "inc", "-fe", deep + "long.err", deep + "src/long.c"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string out = read("long.i");
    std::erase(out, ' ');
    EXPECT_NE(out.find("intv=7;"), std::string::npos) << out;
}

TEST_F(Driver, PreprocessorCommandLine) {
    const std::string device = getDvsProcName(DVSPROC_DEFAULT_EXTENDED);
    testrun::Result r = compile({"-tp", "-I", "inc", "-D", "X=1", "-nw", "1200", "-p", "q8x", "-ml", "-verbose", "t"},
                                "penwick-extended", {{"VRX_INCLUDE", "/opt/vrx inc"}});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string cwd = dir.string();
    std::string expected = "\n\tPreprocessor command line\n\n\tExecutable:   " + kBin + "/brastel\n\n\tParameters:\n";
    for (const std::string& arg :
         {"\"" + kBin + "/brastel\"", std::string("--include"), std::string("\"inc\""), std::string("--define"),
          std::string("X=1"), std::string("-o"), std::string("\"<own .i file>\""), std::string("-e"),
          "\"" + cwd + "/t.err\"", std::string("\"t.c\""), std::string("--diagnostic-level=2"),
          std::string("-d__Q8X"), "-d__" + device, std::string("-d__LARGE__"), std::string("-d__EXTENDED18__"),
          std::string("-i"), std::string("\"/opt/vrx inc\""), std::string("--verbose"),
          std::string("--suppress-message=1200")})
        expected += "\t\t" + arg + "\n";
    expected += "\n\n";
    // Without -E the preprocessed file has a name of this run's own.
    std::smatch own;
    ASSERT_TRUE(std::regex_search(r.out, own, std::regex("\"(\\.t\\.i\\.[A-Za-z0-9]{6})\"\n"))) << r.out;
    std::string out = r.out;
    out.replace(static_cast<size_t>(own.position(1)), static_cast<size_t>(own.length(1)), "<own .i file>");
    EXPECT_NE(out.find(expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Errors:    0\nWarnings:  0\n"), std::string::npos) << "-verbose signs off";
    EXPECT_FALSE(exists(own.str(1))) << "removed at the end";
    EXPECT_FALSE(exists("t.i"));
}

TEST_F(Driver, PreprocessorSeesIncludesMacrosAndArgumentsWhole) {
    write("my inc/a.h", "#define FROM_A 1\n");
    write("env/b.h", "#define FROM_ENV 2\n");
    write("my file.c",
          "#include \"a.h\"\n#include <b.h>\nint v = FROM_A + FROM_ENV;\nchar* s = S;\nchar* t = T;\n"
          "#if defined(__Q8X) && defined(__DEVICE__) && defined(__SMALL__) && defined(__EXTENDED18__)\n"
          "int predefined;\n#endif\n");
    std::string device = getDvsProcName(DVSPROC_DEFAULT_EXTENDED);
    std::string source = read("my file.c");
    source.replace(source.find("__DEVICE__"), 10, "__" + device);
    write("my file.c", source);
    testrun::Result r = compile({"-E", "-I", "my inc", "-D", "S=\"a b\"", "-D", "T=\"x\\\\\"", "my file.c"},
                                "penwick-extended", {{"VRX_INCLUDE", (dir / "env").string()}});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string out = read("my file.i");
    std::erase(out, ' ');
    EXPECT_NE(out.find("intv=1+2;"), std::string::npos) << out;
    EXPECT_NE(out.find("char*s=\"ab\";"), std::string::npos) << out;
    EXPECT_NE(out.find("char*t=\"x\\\\\";"), std::string::npos) << out;
    EXPECT_NE(out.find("intpredefined;"), std::string::npos) << out;
}

TEST_F(Driver, PreprocessorFailuresEndTheRun) {
    const std::string path = (dir / "e.c").string();
    struct Case {
        std::string source;
        std::string fileLine;
        std::string screenLine;
    };
    const Case cases[] = {
        {"int a;\n#error no good\n", "Error[1099] " + path + " 2 : no good\n",
         path + ":2:Error [1099] no good\n"},
        {"int a;\n/* open\n", "Error[1021] " + path + " 2 : unterminated comment\n",
         path + ":2:Error [1021] unterminated comment\n"},
    };
    for (const Case& c : cases) {
        write("e.c", c.source);
        write("e.err", "from an earlier run\n");
        testrun::Result r = compile({"e.c"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read("e.err"), c.fileLine) << "the stale error file is gone first";
        EXPECT_NE(r.out.find(c.screenLine), std::string::npos) << r.out;
        EXPECT_FALSE(exists("e.i"));
    }
    // A stale error file goes even when the run reports nothing.
    write("t.err", "from an earlier run\n");
    EXPECT_EQ(compile({"t.c"}).status, 0);
    EXPECT_FALSE(exists("t.err"));
}

TEST_F(Driver, MissingPreprocessor) {
    fs::create_directories(dir / "bin");
    fs::copy_file(kBin + "/penwick-extended", dir / "bin/penwick-extended");
    std::vector<std::string> args = {(dir / "bin/penwick-extended").string(), "t.c"};
    testrun::Result r = testrun::run((dir / "bin/penwick-extended").string(), args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Error executing " + (dir / "bin").string() + "/brastel.  File or path is not found\n");
}

// A compiler copied into bin/ with a stand-in preprocessor (a shell script)
// beside it.
class StandInPreprocessor : public Driver {
protected:
    void SetUp() override {
        Driver::SetUp();
        fs::create_directories(dir / "bin");
        fs::copy_file(kBin + "/penwick-extended", dir / "bin/penwick-extended");
    }
    void preprocessor(const std::string& script) {
        write("bin/brastel", "#!/bin/sh\n" + script);
        fs::permissions(dir / "bin/brastel", fs::perms::owner_all);
    }
    std::string compiler() const { return (dir / "bin/penwick-extended").string(); }
};

TEST_F(StandInPreprocessor, PreprocessorEndedBySignalIsNamed) {
    for (int sig : {SIGSEGV, SIGKILL}) {
        preprocessor("kill -" + std::to_string(sig) + " $$\n");
        testrun::Result r = testrun::run(compiler(), {compiler(), "t.c"}, dir);
        EXPECT_EQ(r.status, 1) << sig;
        EXPECT_EQ(r.out, kBanner + "brastel ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")\n");
        EXPECT_FALSE(exists("t.o"));
    }
}

// A SIGTERM, SIGINT or SIGHUP to the compiler reaches the preprocessor it
// started; the compiler ends by the signal once the preprocessor has gone,
// and the preprocessed file of its own goes too.
TEST_F(StandInPreprocessor, SignalReachesThePreprocessorAndTheTemporariesGo) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // The stand-in writes into the file it was given, then waits.
        preprocessor("prev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && echo partial > \"$a\"; prev=$a; done\n"
                     "echo $$ > held.tmp\nmv held.tmp held\nexec sleep 60\n");
        pid_t pid = testrun::start(compiler(), {compiler(), "t.c"}, dir);
        ASSERT_GT(pid, 0);
        pid_t held = testrun::awaitPidFile(dir / "held");
        ASSERT_GT(held, 0);
        fs::remove(dir / "held");
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        bool gone = testrun::gone(held);
        EXPECT_TRUE(gone) << "the preprocessor still runs after the compiler ended";
        if (!gone) ::kill(held, SIGKILL);
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"bin", "bin/brastel", "bin/penwick-extended", "t.c"}));
    }
}

// Through a symbolic link, or found by the shell on PATH (argv[0] without a
// directory), the compiler still starts the brastel beside its own executable.
TEST_F(Driver, PreprocessorBesideTheRealExecutable) {
    fs::create_directories(dir / "links");
    fs::create_symlink(kBin + "/penwick-extended", dir / "links/cc");
    write("sub/src2.c", "#include \"e.h\"\nint s = E;\n");
    write("sub/e.h", "#define E 1\nint e = undefined_q;\n");
    testrun::Result r = testrun::run((dir / "links/cc").string(), {(dir / "links/cc").string(), "sub/src2.c"}, dir);
    EXPECT_EQ(r.out.find("Error executing"), std::string::npos) << r.out;
    // The header's fault is reported against the header beside the source.
    EXPECT_NE(r.out.find((dir / "sub/e.h").string() + ":2:Error"), std::string::npos) << r.out;
    r = testrun::run(kBin + "/penwick-extended", {"penwick-extended", "t.c"}, dir, {{"PATH", kBin}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists("t.o"));
}

// A source whose name holds a quote and a backslash: the compiler's messages
// name that file, not a name cut at the quote.
TEST_F(Driver, SourceNameWithQuoteAndBackslash) {
    write("q\"u\\te.c", "int a;\nint b = undefined_q;\n");
    testrun::Result r = testrun::run(kBin + "/penwick-extended", {"penwick-extended", "q\"u\\te.c"}, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find((dir / "q\"u\\te.c").string() + ":2:Error"), std::string::npos) << r.out;
}

TEST_F(Driver, TooManyIncludesOrDefinesAreRefused) {
    for (const char* option : {"-I", "-D"}) {
        std::vector<std::string> args;
        for (int i = 0; i < 129; ++i) {
            args.push_back(option);
            args.push_back("X" + std::to_string(i));
        }
        args.push_back("t.c");
        testrun::Result r = compile(args);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.out.find("more than 128"), std::string::npos) << r.out;
        args.erase(args.begin(), args.begin() + 2);  // 128 are fine
        EXPECT_EQ(compile(args).status, 0) << option;
    }
}

TEST_F(Driver, SuppressionWords) {
    testrun::Result r = compile({"-nw", "1100", "-nw", "2054", "-nw", "0x800", "-tp", "t.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("1100:  error messages cannot be suppressed\n\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t\t--suppress-message=2054\n\t\t--suppress-message=2048\n\n"), std::string::npos)
        << r.out;
}

TEST_F(Driver, ObjectNameThatIsNoRegularFileIsRefusedFirst) {
    fs::create_directories(dir / "outdir");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink(dir / "fifo", dir / "link");
    const std::vector<std::string> before = listing(dir);
    const std::string path = (dir / "outdir").string();
    testrun::Result r = compile({"-fo=" + path, "t.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: cannot write object file '" + path + "': it exists and is not a regular file\n"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(listing(dir), before) << "nothing is written, nothing replaced";
    EXPECT_TRUE(fs::is_directory(dir / "outdir"));
    // -E writes no object file, so the name does not matter (nothing waits
    // on the FIFO).
    EXPECT_EQ(compile({"-E", "-fo=" + (dir / "fifo").string(), "t.c"}).status, 0);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// The error file and the ".i" file follow the rules of every output: a pipe
// there, or a link to one, is written into and stays as it is.
TEST_F(Driver, ErrorAndPreprocessedNamesThatArePipesAreWrittenInto) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "t.i").c_str(), 0644), 0);
    fs::create_symlink(dir / "fifo", dir / "link");
    write("e.c", "int a = undefined_q;\n");
    int readers[] = {::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK),
                     ::open((dir / "t.i").c_str(), O_RDONLY | O_NONBLOCK)};
    ASSERT_GE(readers[0], 0);
    ASSERT_GE(readers[1], 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        int reader;
        const char* text;  // in what the reader gets
    };
    const Case cases[] = {
        {{"-fe=" + (dir / "fifo").string(), "e.c"}, 1, 0, "undefined_q"},
        {{"-fe=" + (dir / "link").string(), "e.c"}, 1, 0, "undefined_q"},
        {{"-E", "t.c"}, 0, 1, "int x;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        testrun::Result r = compile(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        char buffer[4096];
        const ssize_t got = ::read(readers[c.reader], buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        EXPECT_NE(std::string(buffer, static_cast<std::size_t>(got)).find(c.text), std::string::npos);
        EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
        EXPECT_TRUE(fs::is_fifo(dir / "t.i"));
        EXPECT_TRUE(fs::is_symlink(dir / "link"));
    }
    for (int fd : readers) ::close(fd);
}

// An error file named through a link replaces the link, not the file it
// names.
TEST_F(Driver, ErrorFileThroughALinkReplacesTheLink) {
    write("e.c", "int a = undefined_q;\n");
    write("kept.err", "kept\n");
    fs::create_symlink(dir / "kept.err", dir / "e.err");
    testrun::Result r = compile({"e.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "e.err")));
    EXPECT_NE(read("e.err").find("Error[1105]"), std::string::npos) << read("e.err");
    EXPECT_EQ(read("kept.err"), "kept\n");
}

// A write that fails (a file-size limit stands in for a full disk) names the
// object file and the system's reason, and leaves no object behind.
TEST_F(Driver, FailedObjectWriteNamesTheFileAndTheReason) {
    write("t.c", "rom const char table[4000] = {1};\n");
    const std::string compiler = kBin + "/penwick-extended";
    testrun::Result r = testrun::run(
        "/bin/sh", {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", compiler, "t.c"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("File '" + (dir / "t.o").string() + "' could not write COFF raw data: " +
                         std::strerror(EFBIG) + ".\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"t.c", "t.err"}));
}

// When the preprocessed file cannot be written (here a file-size limit stands
// in for a full disk), or its temporary cannot be created, the run fails
// with the system's reason and leaves no temporary behind.
TEST_F(Driver, PreprocessedFileThatCannotBeWrittenNamesTheReason) {
    std::string source;
    for (int i = 0; i < 4000; ++i) source += "int v" + std::to_string(i) + ";\n";
    write("big.c", source);
    const std::string compiler = kBin + "/penwick-extended";
    testrun::Result r = testrun::run(
        "/bin/sh", {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", compiler, "big.c"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("brastel: cannot write '\\.big\\.i\\.[^/']+': " +
                                                   std::string(std::strerror(EFBIG)) + "\n")))
        << r.err;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"big.c", "t.c"}));
}

TEST_F(Driver, TemporaryInAFolderWithoutWritePermissionNamesTheReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root's writes";
    const std::string compiler = kBin + "/penwick-extended";
    fs::create_directories(dir / "locked");
    write("locked/t.c", "int x;\n");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Started from the scratch folder, where the output is captured.
    testrun::Result r =
        testrun::run("/bin/sh", {"/bin/sh", "-c", "cd locked && exec \"$0\" \"$@\"", compiler, "t.c"}, dir);
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: cannot create a file for the preprocessed source: cannot create a file in '.': " +
                         std::string(std::strerror(EACCES)) + "\n");
    EXPECT_EQ(listing(dir / "locked"), std::vector<std::string>{"t.c"});
}

// Compiles as make -j runs them: sources with one base name in several
// folders, all started at once from one directory. Each object must hold
// its own unit's code, and no preprocessed file may stay behind.
TEST_F(Driver, ParallelCompilesOfOneBaseNameKeepTheirOwnCode) {
    constexpr int kUnits = 8;
    auto marker = [](int n) { return "marker_of_unit_" + std::to_string(n); };
    for (int n = 0; n < kUnits; ++n)
        write("s" + std::to_string(n) + "/prog.c",
              "unsigned char " + marker(n) + ";\nvoid f(void) { " + marker(n) + " = " + std::to_string(n) + "; }\n");
    const std::string program = kBin + "/penwick-extended";
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> pids;
        for (int n = 0; n < kUnits; ++n) {
            std::string folder = "s" + std::to_string(n);
            std::vector<std::string> args = {program, "-fo=" + folder + "/prog.o", "-fe=" + folder + "/prog.err",
                                             folder + "/prog.c"};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (int n = 0; n < kUnits; ++n) {
            std::string object = read("s" + std::to_string(n) + "/prog.o");
            for (int other = 0; other < kUnits; ++other)
                EXPECT_EQ(object.find(marker(other)) != std::string::npos, other == n)
                    << "round " << round << ": s" << n << "/prog.o and " << marker(other);
        }
    }
    for (const std::string& name : listing(dir)) EXPECT_EQ(name.find(".i"), std::string::npos) << name;
}

// A statement too big for the code generator is refused with 1518 at its own
// line, in both builds, and the statements after it are still checked. The
// sizes are ten times the limits: about 295 additions of ints reach the
// selector's largest cost, about 510 nested operators its deepest
// evaluation (a comma list is one that costs nearly nothing).
TEST_F(Driver, StatementTooBigForTheCodeGeneratorIsRefusedAtItsLine) {
    std::string sum, list = "c";
    for (int i = 0; i < 2950; ++i) sum += "y+";
    for (int i = 0; i < 5100; ++i) list += ",c";
    write("big.c", "int y; char c;\nvoid main(void)\n{\n  int x = " + sum + "y;\n  c = (" + list + ");\n  x = y + 1;\n}\n");
    const std::string path = (dir / "big.c").string();
    for (const char* program : {"penwick-extended", "penwick-traditional"}) {
        testrun::Result r = compile({"big.c"}, program);
        EXPECT_EQ(r.status, 2) << program << "\n" << r.out;
        EXPECT_EQ(read("big.err"), "Error[1518] " + path + " 4 : expression too complex\nError[1518] " + path +
                                       " 5 : expression too complex\n")
            << program;
        EXPECT_FALSE(exists("big.o")) << program;
    }
}

// Both compilers take C89 with the dialect's additions, and the
// preprocessor says so: __STDC__ is 1 and __STDC_VERSION__ is not defined,
// so that portable code that tests it for "inline" takes its C89 path.
TEST_F(Driver, PortableCodeTakesItsC89Path) {
    write("h.c",
          "#ifdef __STDC_VERSION__\n#error __STDC_VERSION__ is defined\n#endif\n"
          "#if __STDC__ != 1\n#error not a standard C implementation\n#endif\n"
          "#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L\n#define HASH_INLINE static inline\n"
          "#else\n#define HASH_INLINE static\n#endif\n"
          "HASH_INLINE unsigned step(unsigned h, unsigned char c) { return (h << 1) + c; }\n"
          "unsigned h;\nvoid main(void)\n{\n  h = step(5381u, 7);\n}\n");
    for (const char* program : {"penwick-extended", "penwick-traditional"}) {
        SCOPED_TRACE(program);
        fs::remove(dir / "h.o");
        testrun::Result r = compile({"h.c"}, program);
        EXPECT_EQ(r.status, 0) << r.out << read("h.err");
        EXPECT_TRUE(exists("h.o"));
        EXPECT_FALSE(exists("h.err"));
    }
}

TEST_F(Driver, TraditionalBuildDiffersByMode) {
    const std::string plain = getDvsProcName(DVSPROC_FIRST_NO_LFSR);
    testrun::Result r = compile({"--extended", "t.c"}, "penwick-traditional");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fatal [103] --extended cannot be specified to the non-extended mode compiler\n");
    EXPECT_EQ(compile({"--no-extended", "-p", plain, "t.c"}, "penwick-traditional").status, 0);

    // A device of another family: refused, and -ls with it fails instead of succeeding.
    DvsProc other = 1;
    ASSERT_NE(getInstSet(other), INSTSET_Q8X);
    r = compile({"-p", getDvsProcName(other), "t.c"}, "penwick-traditional");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(std::string("Error: unsupported processor ") + getDvsProcName(other) + "\n"),
              std::string::npos);
    r = compile({"-ls", "-p", getDvsProcName(other), "t.c"}, "penwick-traditional");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("multi-bank stack supported only on Q8X core"), std::string::npos);
}

}  // namespace
