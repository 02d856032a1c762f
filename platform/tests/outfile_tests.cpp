// Output files replace the earlier file only when complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/infile.h"
#include "platform/outfile.h"
#include "platform/path.h"

using platform::OutputFile;
namespace fs = std::filesystem;

namespace {

std::string OutFileReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OutFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/outfileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        name_ = (dir_ / "out.bin").string();
        std::ofstream(name_, std::ios::binary) << "earlier";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string contents() const {
        std::ifstream in(name_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Files in the directory other than the output itself.
    int leftovers() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path() != name_;
        return n;
    }

    fs::path dir_;
    std::string name_;
};

TEST_F(OutFile, EarlierFileStaysUntilCommit) {
    OutputFile out(name_);
    ASSERT_TRUE(out.isOpen()) << out.error();
    std::fputs("new contents", out.stream());
    std::fflush(out.stream());
    EXPECT_EQ(contents(), "earlier");
    EXPECT_EQ(fs::path(out.temporaryName()).parent_path(), dir_);
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(contents(), "new contents");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OutFile, DiscardOrDestructionKeepsEarlierFile) {
    {
        OutputFile out(name_);
        std::fputs("half", out.stream());
    }
    EXPECT_EQ(contents(), "earlier");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(OutFile, WriterWithItsOwnStreamOnTheTemporary) {
    OutputFile out(name_);
    {
        std::ofstream s(out.temporaryName(), std::ios::binary | std::ios::trunc);
        s << "streamed";
    }
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(contents(), "streamed");
}

// A directory, a link to one, and a kind that is neither a file nor a
// device to write into are refused and left as they are.
TEST_F(OutFile, NamesThatAreNotRegularFilesAreRefused) {
    fs::create_directory(dir_ / "sub");
    fs::create_directory_symlink(dir_ / "sub", dir_ / "to_sub");
    std::vector<std::string> names = {(dir_ / "sub").string(), (dir_ / "to_sub").string()};
    // A block device node of the test's own (never opened).
    if (::mknod((dir_ / "block").c_str(), S_IFBLK | 0600, ::makedev(7, 250)) == 0)
        names.push_back((dir_ / "block").string());
    for (const std::string& name : names) {
        OutputFile out;
        EXPECT_FALSE(out.open(name)) << name;
        EXPECT_EQ(out.error(), "it exists and is not a regular file") << name;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / "sub")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to_sub"));
    EXPECT_EQ(leftovers(), static_cast<int>(names.size()));
}

// A write never goes through a link to a file or to nothing: the link is
// replaced by the new file and whatever it named stays as it was.
TEST_F(OutFile, SymbolicLinkIsReplacedNotWrittenThrough) {
    struct Case {
        const char* link;
        fs::path target;
    };
    const Case cases[] = {{"to_file", name_}, {"dangling", dir_ / "none"}};
    for (const Case& c : cases) {
        fs::path link = dir_ / c.link;
        fs::create_symlink(c.target, link);
        EXPECT_EQ(OutputFile::refusal(link.string()), "") << c.link;
        OutputFile out;
        ASSERT_TRUE(out.open(link.string())) << c.link << ": " << out.error();
        EXPECT_FALSE(out.direct());
        std::fputs("new", out.stream());
        ASSERT_TRUE(out.commit()) << out.error();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << c.link;
        std::ifstream in(link);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "new");
    }
    EXPECT_EQ(contents(), "earlier");
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// A character device or a FIFO, named or linked to, is written straight
// into: no temporary, no rename, and a link to it stays a link.
TEST_F(OutFile, DevicesAndFifosAreWrittenInto) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_symlink(dir_ / "fifo", dir_ / "to_fifo");
    const bool device = ::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    if (device) fs::create_symlink(dir_ / "null", dir_ / "to_null");
    std::vector<std::string> names = {"fifo", "to_fifo"};
    if (device) names.insert(names.end(), {"null", "to_null"});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path path = dir_ / name;
        const bool fifo = name.find("fifo") != std::string::npos;
        std::string got;
        std::thread reader;
        if (fifo) reader = std::thread([&] { got = OutFileReadAll(dir_ / "fifo"); });
        OutputFile out;
        ASSERT_TRUE(out.open(path.string())) << out.error();
        EXPECT_TRUE(out.direct());
        std::fputs("through", out.stream());
        EXPECT_EQ(leftovers(), static_cast<int>(names.size())) << "no temporary beside it";
        EXPECT_TRUE(out.commit()) << out.error();
        if (reader.joinable()) reader.join();
        if (fifo) {
            EXPECT_EQ(got, "through");
        }
        EXPECT_EQ(fs::is_symlink(path), name.rfind("to_", 0) == 0);
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(contents(), "earlier");
}

// An output that is the same file as an input, by another spelling, a link
// or a second hard link, is refused; once the program has asked for the
// guard. A removal leaves the input too.
TEST_F(OutFile, AnInputIsNeverReplaced) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        platform::noteInput(name_);
        if (!OutputFile::refusal(name_).empty()) ::_exit(2);  // not guarded yet
        platform::guardInputs();
        platform::noteInput(name_);
        fs::create_symlink(name_, dir_ / "link");
        fs::create_hard_link(name_, dir_ / "hard");
        const std::string dot = (dir_ / "." / "out.bin").string();
        for (const std::string& name : {name_, dot, (dir_ / "link").string(), (dir_ / "hard").string()}) {
            OutputFile out;
            if (out.open(name) || out.error() != "it is the same file as the input '" + name_ + "'") ::_exit(3);
            if (platform::removeFile(name)) ::_exit(4);
        }
        // One read after the output was opened is caught when it would be
        // put in place.
        OutputFile late((dir_ / "late.bin").string());
        std::fputs("late", late.stream());
        std::ofstream((dir_ / "late.bin").string()) << "input";
        platform::noteInput((dir_ / "late.bin").string());
        if (late.commit()) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(), "earlier");
}

TEST_F(OutFile, MissingDirectoryIsAnError) {
    OutputFile out;
    EXPECT_FALSE(out.open((dir_ / "no" / "such.bin").string()));
    EXPECT_FALSE(out.error().empty());
}

// A write that fails (the file-size limit stands in for a full disk) is an
// error with the system's reason, whether the writer goes on to commit or
// abandons the file when it sees the write fail; the earlier file stays.
TEST_F(OutFile, WriteErrorKeepsEarlierFile) {
    for (bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "committed");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // SIGXFSZ at its default action: the output ignores it itself.
            ::signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            OutputFile out(name_);
            std::string block(10000, 'x');
            const bool written = std::fwrite(block.data(), 1, block.size(), out.stream()) == block.size();
            bool committed = false;
            if (abandon) {
                if (written) ::_exit(5);
                out.abandon();
            } else {
                committed = out.commit();
            }
            ::_exit(committed ? 0 : out.error() == "File too large" ? 3 : 4);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(contents(), "earlier");
        EXPECT_EQ(leftovers(), 0);
    }
}

// SIGTERM, SIGINT or SIGHUP while temporaries exist removes them and ends
// the program with the signal; the earlier file stays.
TEST_F(OutFile, SignalRemovesTemporariesAndFails) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            OutputFile first(name_), second((dir_ / "other.bin").string());
            std::fputs("partial", first.stream());
            std::fputs("partial", second.stream());
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(contents(), "earlier");
        EXPECT_EQ(leftovers(), 0);
    }
}

}  // namespace
