// A short temporary directory, the real Harlunewin program run in it with a
// pinned clock and time zone, and readers of its output files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Gives each test a fresh directory and runs the built programs inside it as child processes. A
// test writes source files, calls assemble or run, then reads back text, bytes or a decoded hex
// image, with file names resolved against dir_. The directory is made before the test body and
// removed with its contents afterwards, so no output carries over between tests.
extern char** environ;

namespace placing_test {

namespace fs = std::filesystem;

struct Run {
    int status = -1;
};

class Assembly : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/haXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the text is written out before a
    // program is started on it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
    // A file that can't be opened reads as an empty string, just like an empty file; exists tells
    // the two apart.
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::string t = read(name);
        return std::vector<uint8_t>(t.begin(), t.end());
    }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    int assemble(const std::vector<std::string>& args, const std::string& tz = "TZ=UTC") {
        std::vector<std::string> all = {"/q"};
        all.insert(all.end(), args.begin(), args.end());
        return run("Harlunewin", all, tz);
    }

    // Runs a program of the tool chain in the directory, standard error
    // and output discarded; its exit code, or -1 when it did not exit.
    int run(const std::string& program, const std::vector<std::string>& args, const std::string& tz = "TZ=UTC") {
        std::vector<std::string> env;
        // Inherited settings are dropped first, so the values added below are the only ones the
        // child can find.
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("TZ=", 0) != 0 && entry.rfind("SOURCE_DATE_EPOCH=", 0) != 0) env.push_back(entry);
        }
        // An empty tz leaves TZ unset in the child.
        if (!tz.empty()) env.push_back(tz);
        env.push_back("SOURCE_DATE_EPOCH=1700000000");
        std::vector<char*> envp, argv;
        // Pointers are taken only once env is complete: a later push_back could move the strings
        // and leave envp dangling. The same holds for all and argv.
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> all = {std::string(TOOLCHAIN_BIN_DIR) + "/" + program};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string& s : all) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int result = -1;
        pid_t pid;
        // posix_spawn returns 0 on success and an error number otherwise; a failed start leaves
        // the result at -1.
        if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }

    // Byte image of an Intel HEX file (type 00 and 04 records).
    std::map<uint32_t, uint8_t> hexImage(const std::string& name) const {
        std::map<uint32_t, uint8_t> image;
        std::istringstream in(read(name));
        std::string line;
        uint32_t upper = 0;
        while (std::getline(in, line)) {
            // The shortest record has 11 characters: the colon, then two digits of count, four of
            // address, two of type and two of checksum.
            if (line.size() < 11 || line[0] != ':') continue;
            auto at = [&](size_t p) { return static_cast<uint32_t>(std::stoul(line.substr(p, 2), nullptr, 16)); };
            uint32_t count = at(1), address = at(3) * 256 + at(5), type = at(7);
            // The upper half holds until the next type 04 record. Data 0030 makes it 0x30, so a
            // following data record at address 0005 starts at 0x300005.
            if (type == 4) upper = at(9) * 256 + at(11);
            if (type != 0) continue;
            for (uint32_t i = 0; i < count; ++i) image[(upper << 16) + address + i] = static_cast<uint8_t>(at(9 + 2 * i));
        }
        return image;
    }

    fs::path dir_;
};

}  // namespace placing_test
