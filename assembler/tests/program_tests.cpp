// End-to-end tests of the Harlunewin program: it runs in a short temporary
// directory and its output files are compared byte for byte.
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Starts the assembler as a child process with a set clock and time zone, and compares its exit
// status, captured output and written files with literal text. Program gives a test its own
// directory: write() puts sources there, run() goes through start(), waits and collects the
// output, and read() fetches the results. Tests of killed or parallel runs call start() themselves
// and have to wait for the child. Rules builds on Program and reduces a run to its error text,
// keeping the rest in last_. Expected texts contain source line numbers, so a line added to a
// source shifts them.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// status stays -1 when the child was not started or was ended by a signal. An exit code lies in 0
// to 255, so the two cannot be confused.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. A test that has
// to tell the two apart calls exists() as well.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unsigned char parameter keeps toupper defined for bytes above 127. The tests use this to
// build the source paths as the error file shows them.
std::string upper(std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
    return t;
}

// root_ holds the captured standard output and error, and dir_, the folder w inside it, is where
// the assembler works. With the two apart, a scan of dir_ meets no capture file.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X characters in place, so this has to be a writable array, and
        // it is read after the call.
        char pattern[] = "/tmp/hwXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        dir_ = root_ / "w";
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before a child can open it. An existing file is replaced.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) { return slurp(dir_ / name); }
    bool exists(const std::string& name) { return fs::exists(dir_ / name); }

    // Runs the assembler in the given subdirectory of the work directory.
    // run() with every write past `bytes` failing (SIGXFSZ ignored, so the
    // write fails with "File too large" as on a full disk).
    Result runUnderFileSizeLimit(const std::vector<std::string>& args, rlim_t bytes) {
        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        // The soft limit alone is lowered. The hard limit stays as it was, so an unprivileged
        // process may raise the soft one again afterwards. The child inherits the limit when
        // start() spawns it.
        limit.rlim_cur = bytes;
        // SIGXFSZ keeps its default action: the assembler itself must turn
        // a write past the limit into a failed write.
        setrlimit(RLIMIT_FSIZE, &limit);
        Result r = run(args);
        // The limit binds the test process too, so it is put back before the caller writes files
        // or starts another run.
        setrlimit(RLIMIT_FSIZE, &saved);
        return r;
    }
    // The child is waited for before the capture files are read, as they could be incomplete until
    // then. The tag is empty here, so a run's capture replaces that of the run before, and two
    // calls must not overlap.
    Result run(const std::vector<std::string>& args, const std::string& subdir = "") {
        Result r;
        pid_t pid = start(args, subdir);
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        }
        r.out = slurp(root_ / "stdout");
        r.err = slurp(root_ / "stderr");
        return r;
    }

    // Starts the assembler and returns its process id (or -1); standard
    // output and error go to files named after `tag` in the root.
    pid_t start(const std::vector<std::string>& args, const std::string& subdir = "",
                const std::string& tag = "") {
        fs::path cwd = dir_ / subdir;
        fs::path outFile = root_ / ("stdout" + tag), errFile = root_ / ("stderr" + tag);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries out the actions in the order they are added. root_ is an absolute
        // path, so the capture files open in the same place after the change of directory. O_TRUNC
        // clears the text of an earlier run.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            // Inherited values of these two variables are dropped before the test's own are
            // appended. With both in the list, a lookup in the child could find the inherited one
            // first.
            if (entry.rfind("TZ=", 0) != 0 && entry.rfind("SOURCE_DATE_EPOCH=", 0) != 0) env.push_back(entry);
        }
        env.push_back("TZ=UTC");
        // This count of seconds falls on 22:13:20 UTC, the time heading() expects, and TZ=UTC
        // keeps it from being shifted to local time.
        env.push_back("SOURCE_DATE_EPOCH=1700000000");
        std::vector<char*> envp, argv;
        // The pointers are taken once env is complete, since a further push_back could move the
        // strings and leave them dangling. The same holds for all and argv. Both pointer lists
        // have to end in a null.
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/Harlunewin";
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string& s : all) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid;
        // posix_spawn returns an error number and leaves pid unspecified on failure, hence the
        // explicit -1, which callers catch by testing for a value above 0.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The listing's page heading for a source named name.
    static std::string heading(const std::string& name, int page) {
        // The name is right-aligned in 32 columns: "T.ASM" gets 27 blanks. It must not have more
        // than 32 characters, because the unsigned difference would wrap to a huge count.
        std::string padded = std::string(32 - name.size(), ' ') + name;
        return "Harlune  5.02  " + padded + "   11-14-2023  22:13:20         PAGE  " + std::to_string(page);
    }

    fs::path root_, dir_;
};

TEST_F(Program, SourceWithoutEndFailsWithErrorFileAndListing) {
    write("t.asm", "; no end\nx = 1\n");
    Result r = run({"/q", "/pQ6X", "t.asm"});
    EXPECT_EQ(r.status, 1);
    std::string path = upper((dir_ / "t.asm").string());
    EXPECT_EQ(read("t.ERR"), "Error[129]   " + path + " 2 : Expected (END)\n");
    std::string expected =
        heading("t.asm", 1) + "\n\n\n"
        "LOC  OBJECT CODE     LINE SOURCE TEXT\n"
        "  VALUE\n"
        "\n"
        "                          1 ; no end\n"
        "  00000001                2 x = 1\n"
        "Error[129]  : Expected (END)\n"
        "\f" + heading("t.asm", 2) + "\n\n\n"
        "SYMBOL TABLE\n"
        "  LABEL                             VALUE \n"
        "\n"
        "__Q6X                             00000001\n"
        "x                                 00000001\n"
        "\n\n"
        "MEMORY USAGE MAP ('X' = Used,  '-' = Unused)\n"
        "\n\n"
        "All other memory blocks unused.\n"
        "\n"
        "Program Memory Words Used:     0\n"
        "Program Memory Words Free:  8192\n"
        "\n\n"
        "Errors   :     1\n"
        "Warnings :     0 reported,     0 suppressed\n"
        "Messages :     0 reported,     0 suppressed\n"
        "\n\f";
    // The whole text is compared, form feeds included, so one blank too many or a page break
    // elsewhere fails. The memory map has no row because no word was placed: 0 used, 8192 free.
    EXPECT_EQ(read("t.LST"), expected);
}

TEST_F(Program, LanguageEngineEndToEnd) {
    write("inc.asm", "incval = 7\n");
    write("t.asm",
          "; demo\n"
          "count = 0\n"
          "count += 2\n"
          "#define LIMIT 3\n"
          "setv macro v\n"
          "val = v + 1\n"
          "     endm\n"
          "     setv LIMIT\n"
          "     if val == 4\n"
          "ok = 1\n"
          "     else\n"
          "ok = 2\n"
          "     endif\n"
          "     while count < 5\n"
          "count ++\n"
          "     endw\n"
          "     include \"inc.asm\"\n"
          "here BAR\n"
          "     end\n");
    Result r = run({"/q", "/pQ6X", "/x", "t.asm"});
    EXPECT_EQ(r.status, 1);
    std::string path = upper((dir_ / "t.asm").string());
    EXPECT_EQ(read("t.ERR"), "Error[122]   " + path + " 18 : Illegal opcode (BAR)\n");
    std::string listing = read("t.LST");
    // An entry of several lines also pins the order of those lines. Separate entries may stand
    // anywhere in the listing.
    const char* lines[] = {
        "  00000002                3 count += 2\n",
        "                          8      setv LIMIT\n"
        "  00000004                M val = 3 + 1\n",
        "  00000001               10 ok = 1\n",
        "  00000003               15 count ++\n"
        "  00000004               15 count ++\n"
        "  00000005               15 count ++\n"
        "                         16      endw\n",
        "  00000007                1 incval = 7\n",
        "Error[122]  : Illegal opcode (BAR)\n"
        "                         18 here BAR\n",
        "LIMIT                             3\n"
        "__Q6X                             00000001\n"
        "count                             00000005\n"
        "incval                            00000007\n"
        "ok                                00000001\n"
        "setv                              \n"
        "val                               00000004\n",
    };
    for (const char* line : lines) EXPECT_NE(listing.find(line), std::string::npos) << line;
    // The false branch is listed but not assembled.
    EXPECT_NE(listing.find("                         12 ok = 2\n"), std::string::npos);

    std::string xref = read("t.XRF");
    EXPECT_EQ(xref.substr(0, xref.find('\n')), heading("T.ASM", 1));
    const char* refs[] = {
        "LIMIT                             M   T.ASM                                4*    8.\n",
        "count                             V   T.ASM                                2*    3.   14.   15.\n",
        "incval                            V   INC.ASM                              1*\n",
        "val                               V   T.ASM                                6*    9.\n",
        "\n\nLABEL TYPES\n-----------\nA  Address \nC  Constant\n",
    };
    for (const char* ref : refs) EXPECT_NE(xref.find(ref), std::string::npos) << ref;
}

TEST_F(Program, CleanSourceSucceeds) {
    write("src/x.asm", "  processor q6x\n  end\n");
    write("main.asm", "  list p=Q6X\n  end\n");
    EXPECT_EQ(run({"/q", "./main.asm"}).status, 0);
    EXPECT_EQ(read("main.ERR"), "");
    // The child works inside src and reaches the source through the parent directory, so the
    // listing has to appear as src/x.LST. This source also shows that a device name in lower case
    // is accepted.
    EXPECT_EQ(run({"/q", "../src/x.asm"}, "src").status, 0);
    EXPECT_TRUE(exists("src/x.LST"));
    // A source name without extension gets ".ASM".
    write("up.ASM", "  processor Q6X\n  end\n");
    EXPECT_EQ(run({"/q", "up"}).status, 0);
    EXPECT_TRUE(exists("up.LST"));
}

TEST_F(Program, BadParametersAreRefused) {
    write("t.asm", "  end\n");
    for (const char* option : {"/zz", "/w3", "/w-1", "/wx", "/r=HEX", "/t0", "/", "/c*", "/pNOSUCH"}) {
        Result r = run({option, "t.asm"});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, std::string("Error in parameter \"") + option + "\".\n") << option;
    }
    // None of the runs may get as far as making an output, so one check after the loop covers all
    // nine options.
    EXPECT_FALSE(exists("t.ERR"));
    EXPECT_FALSE(exists("t.COD"));

    Result none = run({"/q"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Parameter Error.  No source file specified.\n");
}

TEST_F(Program, SourceNamedLikeAnOutputFileIsRefusedAndKept) {
    // The ending is compared without regard to case: t.lst is refused just as t.LST is.
    for (const std::string name : {"t.lst", "t.LST", "t.Err", "t.o"}) {
        write(name, "  end\n");
        Result r = run({"/q", "/pQ6X", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "Illegal source file name \"" + name + "\".\n");
        EXPECT_EQ(read(name), "  end\n");
        // In the round where the source itself is t.LST the file is there by right, so that round
        // is left out of the check.
        EXPECT_FALSE(exists("t.LST") && name != "t.LST") << name;
        // Without this, the source t.LST would still exist in the round after its own and fail the
        // check above.
        fs::remove(dir_ / name);
    }
}

// A source or an included file that cannot be opened is named with the
// system's reason; no output file is made for a source that cannot.
TEST_F(Program, UnopenableSourcesNameTheReason) {
    // A link to itself cannot be resolved, so opening it fails even for a privileged user, whom a
    // lack of read permission would not stop.
    fs::create_symlink("loop.asm", dir_ / "loop.asm");
    struct Case {
        std::string name;
        const char* reason;
    } cases[] = {
        {"gone", "No such file or directory"},
        {"loop", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Result r = run({"/q", "/pQ6X", c.name + ".asm"});
        const std::string path = (dir_ / (c.name + ".asm")).string();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Couldn't open source file \"" + path + "\".\n\"" + path + "\": " + c.reason + ".\n");
        for (const char* ext : {".ERR", ".LST", ".COD"}) EXPECT_FALSE(exists(c.name + ext)) << ext;

        write("inc.asm", "  processor Q6X\n  include \"" + c.name + ".asm\"\n  end\n");
        Result inc = run({"/q", "inc.asm"});
        EXPECT_EQ(inc.status, 1);
        // For an included file, an absent one reads "not found" without the system's text; another
        // failure gets a colon and the reason. The round for "gone" therefore expects "gone.asm"
        // followed by not found.
        const std::string why = c.name == "gone" ? " not found" : std::string(": ") + c.reason;
        EXPECT_NE(read("inc.ERR").find("Cannot open file (Include File \"" + c.name + ".asm\"" + why + ")"),
                  std::string::npos)
            << read("inc.ERR");
    }
}

TEST_F(Program, ConsoleNamesWriteToStandardOutput) {
    write("t.asm", "  processor Q6X\n  error \"stop\"\n  end\n");
    // /e=con sends the error lines to standard output. The full output is compared, so nothing
    // else may be printed there. The error directive is enough to make the status 1.
    Result r = run({"/q", "/e=con", "/l-", "t.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error[101]   " + upper((dir_ / "t.asm").string()) + " 2 : ERROR: (stop)\n");
    EXPECT_FALSE(exists("t.LST"));
}

TEST_F(Program, OverlongCommandLineIsRefused) {
    write("t.asm", "  end\n");
    // Each of the two options has 127 characters, 3 for the switch and 124 for the name. The
    // message names the second, so the first passes by itself and it is the length of both
    // together that is refused.
    std::string longName = std::string(120, 'd') + ".err";
    Result r = run({"/q", "/e=" + longName, "/l=" + longName, "t.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in parameter \"/l=" + longName + "\".\n");
}

TEST_F(Program, MessageControlAndListingOptions) {
    std::string filler;
    for (int i = 0; i < 70; ++i) filler += "y = 1\n";
    write("t.asm",
          "  processor Q6X\n"
          "  errorlevel -302, 3\n"
          "  messg \"note\"\n"
          "  list c=27, n=0\n"
          "  radix quad\n"
          "x = 10\n" + filler +
          "  end\n");
    Result r = run({"/q", "t.asm"});
    EXPECT_EQ(r.status, 1);
    std::string path = upper((dir_ / "t.asm").string());
    EXPECT_EQ(read("t.ERR"),
              "Error[124]   " + path + " 2 : Illegal argument ((expected 0, 1, 2, or +|-<message number>)\n"
              "Message[301] " + path + " 3 : MESSAGE: (note)\n"
              "Error[126]   " + path + " 4 : Argument out of range (27)\n"
              "Warning[218] " + path + " 5 : Expected DEC, OCT, HEX.  Will use HEX\n");
    std::string listing = read("t.LST");
    EXPECT_NE(listing.find("  00000010                6 x = 10\n"), std::string::npos);
    // Without paging 70 more lines stay on page 1; the symbol table starts
    // page 2 and the summary follows on it.
    size_t second = listing.find("PAGE  2");
    ASSERT_NE(second, std::string::npos);
    EXPECT_GT(second, listing.find("  00000001               76 y = 1\n"));
    EXPECT_EQ(listing.find("PAGE  3"), std::string::npos);
}

}  // namespace

namespace {

// The tests on this class compare the complete error text, so a message too many fails them just
// as a lost one does. last_ holds the result of the latest errors() call and has no meaning before
// the first.
class Rules : public Program {
protected:
    // Assembles t.asm and returns its error file with the directory part
    // of the file names taken out.
    std::string errors(const std::string& source, const std::vector<std::string>& options = {"/q"}) {
        // Options passed by a caller replace the default list instead of adding to it, so /q has
        // to be given again.
        write("t.asm", source);
        std::vector<std::string> args = options;
        args.push_back("t.asm");
        last_ = run(args);
        std::string text = read("t.ERR");
        std::string prefix = upper(dir_.string()) + "/";
        // The search starts at the front again after each erasure and ends when no occurrence is
        // left. "/TMP/HWAB12CD/W/T.ASM 3" becomes "T.ASM 3", so the expected text does not depend
        // on the random directory name.
        for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
        return text;
    }
    Result last_;
};

TEST_F(Rules, LineScannerAndAssignments) {
    std::string err = errors(
        "  processor Q6X\n"
        "lab: nop\n"
        "lab2 : nop\n"
        " indented\n"
        "nop\n"
        "  list free\n"
        " indented2\n"
        "nop\n"
        "  list fixed\n"
        "#define ZZ 1\n"
        ".set x, 1\n"
        "cnt ++\n"
        "cnt += \n"
        " += 3\n"
        "  nolist junk\n"
        "  list\n"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
        "  if 0\n"
        "  mymacro\n"
        "lbl\n"
        "  movlw 1\n"
        "  endif\n"
        "q = 5\n"
        "q %= 0\n"
        "r = 7\n"
        "r /= 0\n"
        "\tnop\n"
        "  NOP\n"
        "  end\n");
    EXPECT_EQ(last_.status, 1);
    EXPECT_EQ(err,
              "Error[108]   T.ASM 3 : Illegal character (:)\n"
              "Warning[207] T.ASM 4 : Found label after column 1.\n"
              "Warning[203] T.ASM 5 : Found opcode in column 1.\n"
              "Warning[205] T.ASM 11 : Found directive in column 1.\n"
              "Error[111]   T.ASM 11 : Missing symbol\n"
              "Error[113]   T.ASM 12 : Symbol not previously defined (cnt)\n"
              "Error[128]   T.ASM 13 : Missing argument(s)\n"
              "Error[111]   T.ASM 14 : Missing symbol\n"
              "Warning[211] T.ASM 15 : Extraneous arguments on the line.\n"
              "Warning[208] T.ASM 17 : Label truncated at 32 characters.\n"
              "Error[114]   T.ASM 24 : Divide by zero\n"
              "Error[114]   T.ASM 26 : Divide by zero\n");
    std::string listing = read("t.LST");
    EXPECT_NE(listing.find("  00000001               12 cnt ++\n"), std::string::npos);
    EXPECT_NE(listing.find("  00000000               24 q %= 0\n"), std::string::npos);
    EXPECT_NE(listing.find("0003   0000              27         nop\n"), std::string::npos);
    // The line after NOLIST is not listed, its warning is.
    EXPECT_EQ(listing.find("nolist junk"), std::string::npos);
    EXPECT_NE(listing.find("\n" + std::string(32, 'a') + "  00000003\n"), std::string::npos);
}

TEST_F(Rules, Macros) {
    std::string err = errors(
        "  processor Q6X\n"
        "two macro a, b\n"
        "v = a + b\n"
        "  endm\n"
        "one macro a\n"
        "w = a\n"
        "  endm\n"
        "  two 1, 2, 3\n"
        "  one 'a,b'\n"
        "  endm\n"
        "  exitm\n"
        "deep macro\n"
        "  deep\n"
        "  endm\n"
        "  deep\n"
        "loc macro\n"
        "  local x\n"
        "x = 4\n"
        "  one x\n"
        "  endm\n"
        "  loc\n"
        "openif macro\n"
        "  if 1\n"
        "  endm\n"
        "  openif\n"
        "two macro\n"
        "rec macro\n"
        "lbl endm\n"
        "  endm\n"
        "  end\n",
        {"/q", "/x"});
    EXPECT_EQ(last_.status, 1);
    EXPECT_EQ(err,
              "Error[127]   T.ASM 8 : Too many arguments\n"
              "Error[113]   T.ASM 3 : Symbol not previously defined (a)\n"
              "Error[113]   T.ASM 3 : Symbol not previously defined (b)\n"
              "Error[124]   T.ASM 6 : Illegal argument (expected single character)\n"
              "Error[145]   T.ASM 10 : Unmatched ENDM\n"
              "Error[146]   T.ASM 11 : Unmatched EXITM\n"
              "Error[137]   T.ASM 13 : Macros nested too deep\n"
              "Error[143]   T.ASM 23 : Illegal nesting\n"
              "Warning[206] T.ASM 26 : Found call to macro in column 1.\n"
              "Error[136]   T.ASM 26 : Duplicate macro name (two)\n");
    std::string listing = read("t.LST");
    EXPECT_NE(listing.find("                          8   two 1, 2, 3\n"
                           "Error[113]  : Symbol not previously defined (a)\n"),
              std::string::npos);
    EXPECT_NE(listing.find("  00000061                M w = 'a,b'\n"), std::string::npos);
    // The sixteenth nested call expands, the seventeenth is refused.
    size_t first = listing.find("                          M   deep\n");
    size_t refused = listing.find("Error[137]");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(refused, std::string::npos);
    std::string calls = listing.substr(first, refused - first);
    size_t count = 0;
    // Stepping at forward by one keeps find from returning the same match again.
    for (size_t at = 0; (at = calls.find("M   deep", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 15u);
    // A LOCAL of the caller reaches the inner macro under its stored name.
    EXPECT_NE(listing.find("  00000004                M w = _19x\n"), std::string::npos);
    // The cross reference keeps the local under its stored name, with type L, even though the
    // symbol table no longer has it.
    EXPECT_NE(read("t.XRF").find("_19x                              L   T.ASM"), std::string::npos);
    // After the output phase the locals are gone from the symbol table.
    EXPECT_EQ(listing.find("_19x                              00000004"), std::string::npos);
}

TEST_F(Rules, ConditionalsRepetitionAndInclusion) {
    std::string source = "  processor Q6X\n";
    for (int i = 0; i < 17; ++i) source += "  if 1\n";
    for (int i = 0; i < 17; ++i) source += "  endif\n";
    source += "  if 0\n  else\n  else\n  endif\n";
    source += "  while 1\n  endw\n";
    source += "n = 0\n  while n < 2\nn ++\n";
    // Together with n ++ the 99 lines make a body of 100, which is still accepted, and the loop
    // runs twice.
    for (int i = 0; i < 99; ++i) source += "z = 1\n";
    source += "  endw\n";
    source += "  while 1\n";
    for (int i = 0; i < 101; ++i) source += "z = 2\n";
    source += "  endw\n";
    source += "  while 0\nnever = 1\n  endw\n";
    source += "  include nothere\n  include \"i1\"\n";
    source += "  endw\n  endif\n  ifdef never\n  error bad\n  endif\n  ifndef n\n  error bad2\n  endif\n";
    source += "  end\n";
    for (int i = 1; i <= 6; ++i) {
        write("i" + std::to_string(i) + ".ASM",
              i < 6 ? "  include i" + std::to_string(i + 1) + "\n" : "deepest = 1\n");
    }
    std::string err = errors(source);
    EXPECT_EQ(last_.status, 1);
    EXPECT_EQ(err,
              "Error[142]   T.ASM 18 : IFs nested too deep\n"
              "Error[125]   T.ASM 35 : Illegal condition (ENDIF)\n"
              "Error[125]   T.ASM 38 : Illegal condition\n"
              "Error[140]   T.ASM 40 : WHILE must terminate within 256 iterations\n"
              "Error[139]   T.ASM 246 : Maximum of 100 lines inside WHILE-ENDW\n"
              "Error[105]   T.ASM 251 : Cannot open file (Include File \"nothere.ASM\" not found)\n"
              "Error[138]   I5.ASM 1 : Include files nested too deep\n"
              "Error[125]   T.ASM 253 : Illegal condition (ENDW)\n"
              "Error[125]   T.ASM 254 : Illegal condition (ENDIF)\n");
    // A loop that never runs lists its body without assembling it.
    std::string listing = read("t.LST");
    EXPECT_NE(listing.find("                        248   while 0\n"
                           "                        249 never = 1\n"
                           "                        250   endw\n"),
              std::string::npos);
    EXPECT_NE(listing.find("  00000002               44 n ++\n"), std::string::npos);
    // The refused loop of 101 lines never runs its body.
    EXPECT_EQ(listing.find("  00000002              146 z = 2\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Program, OptionsAndFileNames) {
    write("my src.asm", "  processor Q6X\nv = NAME\n  ifdef LOWER\nw = 1\n  endif\n  end\n");
    // This line would give an error if it were assembled, so status 0 shows that the second source
    // name is left alone.
    write("other.asm", "  bad line here\n");
    // Case folding stores /d names and values upper-cased; env: arguments
    // and a second source name are ignored; a quoted name keeps its blank.
    Result r = run({"/q", "/c-", "/dlower=3", "/dname=0x10", "/e=errs.txt", "/l", "/x-", "\"my src.asm\"",
                    "env:foo", "other.asm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("errs.txt"), "");
    EXPECT_FALSE(exists("my src.ERR"));
    EXPECT_FALSE(exists("my src.XRF"));
    std::string listing = read("my src.LST");
    EXPECT_NE(listing.find("\nLOWER                             3\n"), std::string::npos);
    EXPECT_NE(listing.find("\nNAME                              0X10\n"), std::string::npos);
    // NAME comes from /dname=0x10, which gives v the value 0x10. With /c- the symbols v and w are
    // listed in upper case, and W exists because ifdef LOWER finds the definition made by
    // /dlower=3.
    EXPECT_NE(listing.find("\nV                                 00000010\n"), std::string::npos);
    EXPECT_NE(listing.find("\nW                                 00000001\n"), std::string::npos);

    // /e- makes no error file, /x alone makes the cross-reference file.
    write("t.asm", "  processor Q6X\n  end\n");
    EXPECT_EQ(run({"/q", "/e-", "/x", "t.asm"}).status, 0);
    EXPECT_FALSE(exists("t.ERR"));
    EXPECT_TRUE(exists("t.XRF"));
}

TEST_F(Program, DefineLimitsAndExtendedModeChecks) {
    write("t.asm", "  end\n");
    // Six definitions end the run with status 1, with nothing on standard error and no error file,
    // so the status is the one sign of the refusal.
    Result six = run({"/q", "/da", "/db", "/dc", "/dd", "/de", "/df", "t.asm"});
    EXPECT_EQ(six.status, 1);
    EXPECT_EQ(six.err, "");
    EXPECT_FALSE(exists("t.ERR"));

    // The later switch replaces the earlier one with a warning, and the setting that remains is
    // then refused for the device. Both messages have to appear, in this order.
    Result extended = run({"/q", "/y-", "/y+", "/pQ6X", "t.asm"});
    EXPECT_EQ(extended.status, 1);
    EXPECT_EQ(extended.err,
              "Warning: extended mode is in effect -- previous setting overriden\n"
              "Error: extended mode not available for this device\n");
}

TEST_F(Program, ListingLayoutOptions) {
    std::string longComment(150, 'c');
    write("t.asm",
          "  processor Q6X\n"
          "  title \"The Title\"\n"
          "  subtitle 'Sub'\n"
          "  page\n"
          "; " + longComment + "\n"
          "  list nowrap\n"
          "; " + longComment + "\n"
          "  end\n");
    EXPECT_EQ(run({"/q", "t.asm"}).status, 0);
    std::string listing = read("t.LST");
    // PAGE starts page 2 with the title and subtitle under the heading.
    EXPECT_NE(listing.find("PAGE  2\nThe Title\nSub\nLOC  OBJECT CODE     LINE SOURCE TEXT\n  VALUE\n\n"),
              std::string::npos);
    // 28 characters stand before the source text and the comment has 152, so the line has 180. The
    // cut at 132 leaves 48 characters, and the 28 blanks put them under the source text.
    std::string full = "                          5 ; " + longComment;
    // Wrapped: the first 132 characters, then the rest behind 28 blanks.
    EXPECT_NE(listing.find(full.substr(0, 132) + "\n" + std::string(28, ' ') + full.substr(132) + "\n"),
              std::string::npos);
    std::string cut = "                          7 ; " + longComment;
    EXPECT_NE(listing.find(cut.substr(0, 132) + "\n                          8   end\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Program, CrossReferenceWrapsReferencesAndFiles) {
    write("inc.ASM", "x = 1\n");
    std::string source = "  processor Q6X\n  include inc\n";
    for (int i = 0; i < 12; ++i) source += "y = x\n";
    source += "  end\n";
    write("t.asm", source);
    ASSERT_EQ(run({"/q", "/x", "t.asm"}).status, 0);
    std::string expected =
        heading("T.ASM", 1) + "\n"
        "\n"
        "                          Harlune Cross Reference File\n"
        "\n"
        "LABEL                            TYPE FILE NAME                  SOURCE FILE REFERENCES\n"
        "-----                            ---- ---------                  ----------------------\n"
        "\n"
        "__Q6X                             V   T.ASM                                1*\n"
        "x                                 V   T.ASM                                3.    4.    5.    6.    7."
        "    8.    9.   10.   11.   12.\n" +
        std::string(71, ' ') + "   13.   14.\n" +
        std::string(38, ' ') + "INC.ASM                              1*\n"
        "y                                 V   T.ASM                                3*    4*    5*    6*    7*"
        "    8*    9*   10*   11*   12*\n" +
        std::string(71, ' ') + "   13*   14*\n"
        "\n\n"
        "LABEL TYPES\n"
        "-----------\n"
        "A  Address \n"
        "C  Constant\n"
        "E  External\n"
        "M  Macro   \n"
        "S  Segment \n"
        "U  Unknown \n"
        "V  Variable\n"
        "X  Other   \n";
    EXPECT_EQ(read("t.XRF"), expected);
}

// ---- Bad input and faults --------------------------------------------------

// The files of a directory whose names start with '.' (the temporaries of
// unfinished outputs).
int hiddenFiles(const fs::path& dir) {
    int n = 0;
    // The comparison yields 0 or 1, which is added to the count. The name of a directory entry is
    // not empty, so its first character can be read.
    for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().filename().string()[0] == '.';
    return n;
}

// A killed assembly leaves every earlier output as it was, byte for byte,
// and no temporary beside it.
TEST_F(Program, KilledAssemblyKeepsTheEarlierOutputs) {
    // The first name in outputs has a second use: the polling loop compares that file with its
    // earlier content to see whether the run is underway. It has to be a file the mode does write.
    struct Mode {
        std::vector<std::string> args;
        std::vector<std::string> outputs;
        const char* source;
    };
    const Mode modes[] = {
        {{"/q", "/pQ6X", "/x+", "t.asm"}, {"t.COD", "t.HEX", "t.LST", "t.ERR", "t.XRF"}, "  nop\n  end\n"},
        {{"/q", "/pQ6X", "/o", "t.asm"}, {"t.O", "t.LST", "t.ERR"}, "prog code\n  nop\n  end\n"},
    };
    for (const Mode& mode : modes) {
        write("t.asm", std::string("  processor Q6X\n") + mode.source);
        Result first = run(mode.args);
        ASSERT_EQ(first.status, 0) << first.err << first.out;
        std::map<std::string, std::string> earlier;
        for (const std::string& name : mode.outputs) earlier[name] = read(name);

        // A long run: every line a variable assignment that the listing
        // shows, about a second of work.
        std::string big = "  processor Q6X\nv set 0\n";
        for (int i = 0; i < 200000; ++i) big += "v set v+1\n";
        write("t.asm", big + "  end\n");
        pid_t pid = start(mode.args);
        ASSERT_GT(pid, 0);
        // Kill it once it is underway: its outputs are open (or, without
        // temporaries, the earlier ones already cut).
        for (int i = 0; i < 5000 && hiddenFiles(dir_) == 0 && read(mode.outputs[0]) == earlier[mode.outputs[0]]; ++i) {
            // At most 5000 waits of a millisecond, so a child that opens nothing holds the test up
            // for some seconds and not for good.
            usleep(1000);
        }
        // The child has not been waited for yet, so its process id cannot belong to another
        // process, even if it has already ended.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that got through with status 0 before the signal fails here, since the run would
        // then prove nothing about a kill. Death by the signal and a nonzero exit are both
        // accepted.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode.args[3];
        for (const std::string& name : mode.outputs) EXPECT_EQ(read(name), earlier[name]) << name;
        EXPECT_EQ(hiddenFiles(dir_), 0);
        // The outputs are cleared so that the next mode is compared with the files of its own
        // first run.
        for (const std::string& name : mode.outputs) fs::remove(dir_ / name);
    }
}

// Outputs that cannot be written: a name that is not a regular file is
// refused and left alone; a write that fails half-way (a file-size limit
// stands in for a full disk) is a message and a failed run, and the earlier
// file stays.
TEST_F(Program, OutputWriteFailuresFailTheRun) {
    write("t.asm", "  processor Q6X\n  nop\n  end\n");
    fs::create_directory(dir_ / "t.LST");
    Result dir = run({"/q", "t.asm"});
    EXPECT_EQ(dir.status, 1);
    EXPECT_NE(dir.err.find("exists and is not a regular file"), std::string::npos) << dir.err;
    EXPECT_TRUE(fs::is_directory(dir_ / "t.LST"));
    // The directory has to go before the later steps, which need t.LST as an ordinary file.
    fs::remove(dir_ / "t.LST");

    // A device is written into; one that takes nothing (a node like
    // /dev/full, made here) fails the write with its reason, and stays.
    if (::mknod((dir_ / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
        // Making the device node needs privilege, so for an ordinary user these rounds are skipped
        // and the test goes on. The listing and the cross reference are sent to it in turn, and
        // the node must still be a device after each.
        for (const char* option : {"/l=full", "/x=full"}) {
            Result full = run({"/q", "/x+", option, "t.asm"});
            EXPECT_EQ(full.status, 1) << option;
            EXPECT_NE(full.err.find("\"full\": No space left on device."), std::string::npos) << option << full.err;
            EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
        }
    }

    std::string big = "  processor Q6X\n";
    // A listed nop takes more than 30 characters, so 2000 of them exceed the 32768 bytes allowed
    // below by far.
    for (int i = 0; i < 2000; ++i) big += "  nop\n";
    write("t.asm", big + "  end\n");
    // This text cannot come from a listing, so if the cut run touched the file, the comparison
    // after it shows that.
    write("t.LST", "earlier listing");
    Result cut = runUnderFileSizeLimit({"/q", "t.asm"}, 32768);
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("Couldn't write list file \"t.LST\": File too large."), std::string::npos) << cut.err;
    EXPECT_EQ(read("t.LST"), "earlier listing");
    EXPECT_EQ(hiddenFiles(dir_), 0);
}

// An object whose write the system cuts short (a file-size limit stands in
// for a full disk) is named with the reason, and no object is left.
TEST_F(Program, FailedObjectWriteNamesTheReason) {
    std::string big = "  processor Q6X\ncode\n";
    for (int i = 0; i < 4000; ++i) big += "  nop\n";
    write("t.asm", big + "  end\n");
    // /l- and /e- leave out the listing and the error file, so the failure is that of the object.
    // The exact match on standard error also rules out a second message.
    Result cut = runUnderFileSizeLimit({"/q", "/o", "/l-", "/e-", "t.asm"}, 32768);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "Couldn't write object file \"t.O\": File too large.\n");
    EXPECT_FALSE(exists("t.O"));
    EXPECT_EQ(hiddenFiles(dir_), 0);
    // The same command succeeds without the limit, and the size shows that the object does need
    // more than 32768 bytes. Otherwise the failure above could have had another cause.
    EXPECT_EQ(run({"/q", "/o", "/l-", "/e-", "t.asm"}).status, 0);
    EXPECT_GT(read("t.O").size(), 32768u);
}

// Counts and addresses beyond the device's memory are one error at once
// (they hung, wrote gigabytes of errors or overflowed the location counter);
// a fault repeated for every word a directive places is reported once.
TEST_F(Program, CountsAndAddressesBeyondMemory) {
    // firstReport is the first line of the error file with the source path taken out and runs of
    // blanks reduced to one. reports is the number of lines the whole file may have. object adds
    // /o, which the rows with a section use.
    struct Case {
        const char* source;
        bool object;
        const char* firstReport;
        int reports;
    };
    // The cblock row expects two reports because two names are out of range, one report for each.
    // The last row gives a warning, so its run succeeds, and filling 0x200 places from 0x1FFF00 on
    // may still add just one line.
    const Case cases[] = {
        {"  processor Q6X\n  FILL 0x1234,0x7FFFFFFE\n", false, "Error[126] 2 : Argument out of range (0x7FFFFFFE)", 1},
        {"  processor Q6X\n  RES 0x7FFFFFFE\n", false, "Error[126] 2 : Argument out of range (0x7FFFFFFE)", 1},
        {"  processor Q6X\nprog code\n  RES 0x4000000\n", true, "Error[126] 3 : Argument out of range (0x4000000)", 1},
        {"  processor Q8X\n  FILL 0x1234,0x500000\n", false, "Error[126] 2 : Argument out of range (0x500000)", 1},
        {"  processor Q6X\n  ORG 999999999999\n  nop\n", false, "Error[126] 2 : Argument out of range (999999999999)", 1},
        {"  processor Q6X\n  ORG 0x7FFFFFFF\n  nop\n", false, "Error[126] 2 : Argument out of range (0x7FFFFFFF)", 1},
        {"  processor Q6X\n  ORG -2\n  nop\n", false, "Error[126] 2 : Argument out of range (-2)", 1},
        {"  processor Q6X\n  udata\nbufa RES 8\nbufb RES 0x7FFFFFFF\n", true,
         "Error[126] 4 : Argument out of range (0x7FFFFFFF)", 1},
        {"  processor Q6X\n  cblock 0x7FFFFFFF\n first\n second\n endc\n", false,
         "Error[126] 3 : Argument out of range (first)", 2},
        {"  processor Q8X\n  ORG 0x1FFF00\n  FILL 0x1234,0x200\n", false,
         "Warning[220] 3 : Address exceeds maximum range for this processor.", 1},
    };
    for (const Case& c : cases) {
        write("t.asm", std::string(c.source) + "  end\n");
        std::vector<std::string> args = {"/q", "/w0", "t.asm"};
        if (c.object) args.insert(args.begin(), "/o");
        Result r = run(args);
        // The expected status follows from the text: a report that starts with "Error" means 1,
        // the warning means 0.
        bool error = std::string(c.firstReport).rfind("Error", 0) == 0;
        EXPECT_EQ(r.status, error ? 1 : 0) << c.source;
        std::string errors = read("t.ERR");
        std::string where = " " + upper((dir_ / "t.asm").string());
        std::string first = errors.substr(0, errors.find('\n'));
        // where starts with a blank, so one blank goes with the path. From "Error[126]
        // /TMP/HWAB12CD/W/T.ASM 2" three blanks are left before the 2, and the loop below reduces
        // them to one.
        if (first.find(where) != std::string::npos) first.erase(first.find(where), where.size());
        while (first.find("  ") != std::string::npos) first.erase(first.find("  "), 1);
        EXPECT_EQ(first, c.firstReport) << c.source;
        // Each report ends in a newline, so counting newlines counts reports. The failure text is
        // cut to 400 characters because a failing row could leave a very large file.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.reports) << c.source << errors.substr(0, 400);
    }
}

TEST_F(Program, DirectoryAsSourceIsNamedAsOne) {
    fs::create_directory(dir_ / "proj.asm");
    // The relative and the absolute form have to give the same message, with the full path in
    // both.
    for (const std::string& name : {std::string("proj.asm"), (dir_ / "proj.asm").string()}) {
        Result r = run({"/q", "/pQ6X", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "Source file \"" + (dir_ / "proj.asm").string() + "\" is a directory.\n") << name;
        EXPECT_FALSE(exists("proj.ERR"));
    }
}

// A source named by its absolute path (also one with a blank) is a file, not
// a switch; its outputs lie beside it.
TEST_F(Program, AbsoluteSourcePath) {
    for (const std::string name : {"abs.asm", "my dir/abs.asm"}) {
        write(name, "  processor Q6X\n  nop\n  end\n");
        Result r = run({"/q", (dir_ / name).string()});
        EXPECT_EQ(r.status, 0) << name << r.err;
        // base is the path without its extension, in the source's own directory, so for "my
        // dir/abs.asm" the outputs are looked for in "my dir". The blank needs no quotes here
        // because no shell splits the arguments.
        fs::path base = (dir_ / name).parent_path() / "abs";
        EXPECT_TRUE(fs::exists(base.string() + ".HEX")) << name;
        EXPECT_TRUE(fs::exists(base.string() + ".COD")) << name;
    }
}

// A project in a deep directory assembles in absolute mode: the debug file
// keeps the source's file name, with a warning, and every output is written.
TEST_F(Program, LongSourcePathInAbsoluteMode) {
    std::string deep = "a-rather-long-directory-name/another-long-directory-name/src";
    write(deep + "/prog.asm", "  processor Q6X\n  nop\n  end\n");
    std::string full = (dir_ / deep / "prog.asm").string();
    // deep has 60 characters, which makes a path of about 85 with the temporary directory and the
    // file name. The check stops the test if a shorter name would no longer reach the limit.
    ASSERT_GT(full.size(), 62u);
    Result r = run({"/q", full});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("exceeds 62 characters"), std::string::npos) << r.err;
    EXPECT_TRUE(exists(deep + "/prog.HEX"));
    std::string cod = read(deep + "/prog.COD");
    // The name is stored behind a byte with its length, 8 for prog.asm. Finding both together
    // shows that the file name stands there alone and is not the tail of a longer path.
    EXPECT_NE(cod.find(std::string(1, '\x08') + "prog.asm"), std::string::npos);
    // The warning goes to standard error, so the error file exists for the source's own messages
    // and stays empty.
    EXPECT_EQ(read(deep + "/prog.ERR"), "");
}

// Ten assemblies at once into one directory and one output name all succeed
// and leave what a single run leaves.
TEST_F(Program, ParallelAssembliesIntoOneOutput) {
    std::string source = "  processor Q6X\n";
    for (int i = 0; i < 3000; ++i) source += "  nop\n";
    write("t.asm", source + "  end\n");
    const std::vector<std::string> args = {"/q", "/x+", "t.asm"};
    const std::vector<std::string> outputs = {"t.COD", "t.HEX", "t.LST", "t.ERR", "t.XRF"};
    ASSERT_EQ(run(args).status, 0);
    // The single run supplies the reference. Page headings carry the time of the run, and the
    // comparison holds because start() gives every child the same clock.
    std::map<std::string, std::string> serial;
    for (const std::string& name : outputs) serial[name] = read(name);
    std::vector<pid_t> pids;
    // The tags 0 to 9 give each child capture files of its own. All ten are started before the
    // first wait, so that they can overlap; waiting within this loop would run them one by one.
    for (int i = 0; i < 10; ++i) pids.push_back(start(args, "", std::to_string(i)));
    for (pid_t pid : pids) {
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const std::string& name : outputs) EXPECT_EQ(read(name), serial[name]) << name;
    EXPECT_EQ(hiddenFiles(dir_), 0);
}

}  // namespace
