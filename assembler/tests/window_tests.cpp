// The settings and progress windows driven under a virtual X server: the
// program is started without arguments, a scripted interaction fills in the
// window and presses its buttons, and the outputs and the settings file are
// checked. The windows' pictures are kept in the build tree.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Each test copies the program into its own temporary directory, hands it a script through the
// environment, then checks the exit status, the captured standard error and the files left behind.
// The display is passed the same way, so startDisplay must succeed before runScript is called; the
// test without a display calls runWithLimit directly. Pictures asked for by a script arrive as PPM
// files, which keepPicture turns into PNG before TearDown stops the X server and deletes the
// directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the tests.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- A minimal PNG writer (stored deflate blocks) for the window pictures ----

uint32_t crc32(const std::string& data) {
    // Built on the first call and kept: entry n is the remainder of byte n after eight shifts, low
    // bit first.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // PNG starts the CRC at all ones and inverts it at the end. The empty IEND chunk gives
    // AE426082, a handy check after a change.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG wants its numbers: 13 becomes 00 00 00 0D.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the body alone, while the CRC covers the type and the body.
void chunk(std::string& out, const char* type, const std::string& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type) + body;
    out += typed;
    put32(out, crc32(typed));
}

// Converts a binary PPM file into a PNG file; false when the PPM is not readable.
bool ppmToPng(const fs::path& ppm, const fs::path& png) {
    std::string data = slurp(ppm);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be 10 or 32.
    in.get();
    size_t start = static_cast<size_t>(in.tellg());
    // Three bytes per pixel must be present after the header, which keeps the row copies below
    // within the data; bytes beyond them are ignored.
    if (magic != "P6" || w <= 0 || h <= 0 || data.size() < start + size_t(w) * size_t(h) * 3) return false;
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // PNG rows begin with a filter byte, 0 for unfiltered. A 2x2 picture thus makes 2 * (1 +
        // 6) = 14 raw bytes.
        raw += '\0';
        raw.append(data, start + size_t(y) * size_t(w) * 3, size_t(w) * 3);
    }
    std::string z = "\x78\x01";
    // Adler-32 of the uncompressed bytes, which zlib expects after the last block. Reducing at
    // every step keeps both sums below 65521, so they fit the two 16-bit halves.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so longer data is split. A 1024x768 picture has 768 *
    // 3073 = 2360064 raw bytes: 36 full blocks and a last one of 804.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        // The low bit marks the last block; the zero bits above it select the stored type.
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        // The length is repeated with its bits inverted. Both copies go low byte first, unlike the
        // checksum after the blocks.
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
    }
    put32(z, (b << 16) | a);
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(w));
    put32(header, static_cast<uint32_t>(h));
    // The explicit length keeps the zero bytes, at which a plain C string would end. The bytes say
    // 8 bits per sample and RGB colour, with no interlacing.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    std::ofstream(png, std::ios::binary) << out;
    return true;
}

// ---- Processes ----------------------------------------------------------------

std::vector<std::string> environment(const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // An inherited display or script is dropped, so a child sees just those given in `set`; an
        // empty set means no display at all.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("HARLUNEWIN_SCRIPT=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// args[0] must be a path, as PATH is not searched. The pointer arrays borrow the strings of args
// and env, which need to live only until the spawn returns. Gives -1 on failure; otherwise the
// caller has to wait for the child.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// A program that could not be started also leaves the status at -1, with err empty.
struct Finished {
    int status = -1;  // exit code; -1 when killed or timed out
    std::string err;
};

// Runs a program with standard error captured; kills it after the time limit.
Finished runWithLimit(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const fs::path& errFile, int seconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating matters when one test runs the program several times: each run then reports its
    // own messages only.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = start(args, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    Finished result;
    if (pid < 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child, so it can write nothing more when the file
            // is read. The status stays -1.
            waitpid(pid, &status, 0);
            result.err = slurp(errFile);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Death by a signal is no exit, so it too leaves -1 and cannot pass for an exit code.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.err = slurp(errFile);
    return result;
}

// The first executable match in PATH order wins; an empty path means there is none, which
// startDisplay turns into a skip.
fs::path findXvfb() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / "Xvfb";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// GoogleTest makes a new fixture object for every test, so directory, X server and settings file
// are not shared between tests.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/hwwXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        program_ = dir_ / "Harlunewin";
        fs::copy_file(fs::path(TOOLCHAIN_BIN_DIR) / "Harlunewin", program_);
        // The windows are a module the program loads from its own directory.
        fs::copy_file(fs::path(TOOLCHAIN_BIN_DIR) / "libharlunewin_windows.so", dir_ / "libharlunewin_windows.so");
        ini_ = dir_ / "Corvel.INI";
    }
    void TearDown() override {
        // The guard is essential: kill with -1 would signal every process the user may signal.
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // Starts a virtual X server on a free display; skips the test without one.
    void startDisplay() {
        fs::path xvfb = findXvfb();
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child keeps only the write end, whose number it gets on its command line.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        xvfb_ = start({xvfb.string(), "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                       "1024x768x24"},
                      environment({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy closed, a server that dies early ends the read below at once
        // instead of after the poll timeout.
        close(fds[1]);
        ASSERT_GT(xvfb_, 0);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The server writes its display number and a newline once it is ready: "99" and a newline
        // become ":99". The ten seconds apply to each byte, not to the whole wait.
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }

    Finished runScript(const std::string& script) {
        return runWithLimit({program_.string()},
                            environment({"DISPLAY=" + display_, "HARLUNEWIN_SCRIPT=" + script}),
                            dir_ / "stderr.txt", 60);
    }

    // Keeps a window picture in the build tree for a look by eye.
    void keepPicture(const std::string& name) {
        fs::path ppm = dir_ / (name + ".ppm");
        ASSERT_TRUE(fs::exists(ppm)) << name;
        // The PPM disappears with the temporary directory; the PNG stays.
        EXPECT_TRUE(ppmToPng(ppm, fs::path(WINDOW_PICTURE_DIR) / (name + ".png")));
    }

    // The temporary stream is closed at the end of the statement, so the text is on file before a
    // program starts.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    fs::path dir_, program_, ini_;
    pid_t xvfb_ = -1;
    std::string display_;
};

TEST_F(Windows, AssembleFromTheSettingsWindow) {
    startDisplay();
    // A skip or failed assertion inside startDisplay returns from that function only, so the test
    // has to stop itself.
    if (IsSkipped() || HasFatalFailure()) return;
    write("t.asm", "  list\n  nop\n  end\n");
    // A section of another program, which must come through the rewrite unchanged.
    write("Corvel.INI", "[Editor]\nTabs=4\n");
    std::string source = (dir_ / "t.asm").string();
    Finished run = runScript("text SourceFile " + source + "\n" +
                             "text Processor q6x\n"
                             "click CrossReferenceFile\n"
                             "shot settings " + (dir_ / "settings.ppm").string() + "\n" +
                             "click Assemble\n"
                             "shot progress " + (dir_ / "progress.ppm").string() + "\n" +
                             "click Help\n"  // opens on the FAQ page
                             "shot modal " + (dir_ / "faq.ppm").string() + "\n" +
                             "dismiss\n"
                             "click OK\n");
    ASSERT_EQ(run.status, 0) << run.err;
    keepPicture("settings");
    keepPicture("progress");
    keepPicture("faq");
    for (const char* output : {"t.LST", "t.ERR", "t.XRF", "t.COD"}) {
        EXPECT_TRUE(fs::exists(dir_ / output)) << output;
    }
    EXPECT_NE(slurp(dir_ / "t.LST").find("Q6X"), std::string::npos);
    // Top and Left imply a window of about 560 by 452 (1024 - 2 * 232, 768 - 2 * 158), so a layout
    // change that alters its size changes these numbers.
    EXPECT_EQ(slurp(ini_),
              "[Editor]\nTabs=4\n"
              "[Harlunewin]\nSourceFile=" + source + "\nRadix=0\nWarningLevel=0\nHexOutput=0\n"
              "ErrorFile=ON\nListFile=ON\nXrefFile=ON\nObjectFile=OFF\nCaseSensitive=ON\n"
              "EnhancedMode=OFF\nMacroExpansion=0\nProcessor=Q6X\nTabSize=8\nExtraOptions=\n"
              "Top=158\nLeft=232\n");  // centred on the 1024x768 screen
}

TEST_F(Windows, QuietRunEndsByItselfWithTheRunsStatus) {
    startDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    write("t.asm", "  processor Q6X\n  error \"stop\"\n  end\n");
    auto begin = std::chrono::steady_clock::now();
    // The script presses no OK: with /q the program has to close its windows itself, or the time
    // limit turns the status into -1.
    Finished run = runScript("text SourceFile " + (dir_ / "t.asm").string() + "\n" +
                             "text ExtraOptions /q\n"
                             "click Assemble\n");
    EXPECT_EQ(run.status, 1) << run.err;  // errors were found
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_NE(slurp(dir_ / "t.ERR").find("stop"), std::string::npos);
    EXPECT_NE(slurp(ini_).find("ExtraOptions=/q\n"), std::string::npos);
}

TEST_F(Windows, ExitKeepsOrLeavesTheSettingsFile) {
    startDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    // The values differ from the defaults, so a setting that was not loaded would show. Saved keys
    // keep their places and the absent ones follow them.
    const std::string saved =
        "[Harlunewin]\nSourceFile=old.asm\nObjectFile=ON\nTabSize=5\nTop=40\nLeft=30\n";
    struct Case {
        const char* script;
        const char* expected;  // nullptr: the file is left as it was
    } cases[] = {
        // The saved values come back into the window and go out again.
        {"click Exit\n",
         "[Harlunewin]\nSourceFile=old.asm\nObjectFile=ON\nTabSize=5\nTop=40\nLeft=30\nRadix=0\n"
         "WarningLevel=0\nHexOutput=0\nErrorFile=ON\nListFile=ON\nXrefFile=OFF\nCaseSensitive=ON\n"
         "EnhancedMode=OFF\nMacroExpansion=0\nProcessor=Default\nExtraOptions=\n"},
        {"text SourceFile new.asm\nclick SaveSettings\nclick Exit\n", nullptr},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because the first one changes the file.
        write("Corvel.INI", saved);
        Finished run = runScript(c.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(slurp(ini_), c.expected != nullptr ? c.expected : saved) << c.script;
    }
}

TEST_F(Windows, RefusalsShowBoxesAndLeaveTheWindowUsable) {
    startDisplay();
    if (IsSkipped() || HasFatalFailure()) return;
    Finished run = runScript("click Assemble\n"            // no source file named
                             "dismiss\n"
                             "text Processor nosuch\n"     // not in the list
                             "dismiss\n"
                             "click ObjectFile\n"
                             "click Browse\n"              // closed without a choice
                             "dismiss\n"
                             "click Help\n"
                             "shot modal " + (dir_ / "help.ppm").string() + "\n" +
                             "click About\n"
                             "shot modal " + (dir_ / "about.ppm").string() + "\n" +
                             "dismiss\n"
                             "dismiss\n"
                             "shot settings " + (dir_ / "greyed.ppm").string() + "\n" +
                             "click Exit\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // An exact match: the Browse, Help and About boxes must leave nothing on standard error.
    EXPECT_EQ(run.err,
              "Must select file a name.\n"
              "Illegal processor.  Select a processor from the list.\n");
    keepPicture("help");
    keepPicture("about");
    keepPicture("greyed");
    std::string ini = slurp(ini_);
    // The refused processor is not kept, while the ObjectFile click made after both refusals is.
    EXPECT_NE(ini.find("Processor=Default\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ObjectFile=ON\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SourceFile=\n"), std::string::npos) << ini;
}

TEST_F(Windows, NoDisplayGivesANoticeAndFails) {
    // Without startDisplay this test needs no Xvfb and is not skipped where that is absent.
    Finished run = runWithLimit({program_.string()}, environment({}), dir_ / "stderr.txt", 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Harlunewin:"), std::string::npos);
    // One newline in all: the notice is a single line, with no toolkit messages around it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(ini_));
}

}  // namespace
