// Output files replace the earlier file only when complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/outfile.h"

using platform::OutputFile;
namespace fs = std::filesystem;

namespace {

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

TEST_F(OutFile, NamesThatAreNotRegularFilesAreRefused) {
    fs::create_directory(dir_ / "sub");
    for (const std::string& name : {(dir_ / "sub").string(), std::string("/dev/full"), std::string("/dev/null")}) {
        OutputFile out;
        EXPECT_FALSE(out.open(name)) << name;
        EXPECT_NE(out.error().find("not a regular file"), std::string::npos) << out.error();
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
}

// A write never goes through a link: the link is replaced by the new file
// and whatever it named (a file, a pipe, nothing) stays as it was.
TEST_F(OutFile, SymbolicLinkIsReplacedNotWrittenThrough) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* link;
        fs::path target;
    };
    const Case cases[] = {{"to_file", name_}, {"dangling", dir_ / "none"}, {"to_fifo", dir_ / "fifo"}};
    for (const Case& c : cases) {
        fs::path link = dir_ / c.link;
        fs::create_symlink(c.target, link);
        EXPECT_EQ(OutputFile::refusal(link.string()), "") << c.link;
        OutputFile out;
        ASSERT_TRUE(out.open(link.string())) << c.link << ": " << out.error();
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
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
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
            ::signal(SIGXFSZ, SIG_IGN);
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

// SIGTERM or SIGINT while temporaries exist removes them and ends the
// program with the signal; the earlier file stays.
TEST_F(OutFile, SignalRemovesTemporariesAndFails) {
    for (int sig : {SIGTERM, SIGINT}) {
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
