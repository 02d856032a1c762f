#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/profile.h"

using platform::Profile;

namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("profile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "t.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::string path_;
};

const char* const kSample =
    "; settings\n"
    "[First]\n"
    "Key=one\n"
    "\n"
    "  [ tools ]  \n"
    "  Name  =  spaced value  \n"
    "; Name=commented\n"
    "name=second\n"
    "Empty=\n"
    "NoEquals\n"
    "\n"
    "[TOOLS]\n"
    "Other=in a later section of the same name\n";

TEST_F(ProfileFile, ReadsSectionsAndKeysWithoutRegardToCase) {
    write(kSample);
    Profile p;
    p.load(path_);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"first", "KEY", "one"},
        {"Tools", "name", "spaced value"},  // blanks stripped, first of two keys
        {"tools", "Empty", ""},
        {"tools", "NoEquals", std::nullopt},
        {"tools", "Key", std::nullopt},      // keys belong to their section
        {"tools", "Other", std::nullopt},    // only the first section of a name counts
        {"missing", "Key", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.get(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileFile, WritesInPlaceAndKeepsEveryOtherLine) {
    write(kSample);
    Profile p;
    p.load(path_);
    p.set("TOOLS", "NAME", "new");     // replaces the first key where it stands
    p.set("first", "Added", "1");      // goes after the section's last line, before the blank
    p.set("Fresh", "A", "b");          // a new section at the end
    ASSERT_TRUE(p.save(path_));
    EXPECT_EQ(read(),
              "; settings\n"
              "[First]\n"
              "Key=one\n"
              "Added=1\n"
              "\n"
              "  [ tools ]  \n"
              "NAME=new\n"
              "; Name=commented\n"
              "name=second\n"
              "Empty=\n"
              "NoEquals\n"
              "\n"
              "[TOOLS]\n"
              "Other=in a later section of the same name\n"
              "[Fresh]\n"
              "A=b\n");
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "t.ini");  // no temporary file left
}

TEST_F(ProfileFile, KeepsCarriageReturnLineEnds) {
    write("[S]\r\nA=1\r\n");
    Profile p;
    p.load(path_);
    EXPECT_EQ(p.get("S", "A"), "1");
    p.set("S", "B", "2");
    ASSERT_TRUE(p.save(path_));
    EXPECT_EQ(read(), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(ProfileFile, MissingFileReadsEmptyAndUnwritablePlaceFails) {
    Profile p;
    p.load((dir_ / "none.ini").string());
    EXPECT_TRUE(p.lines().empty());
    EXPECT_EQ(p.get("S", "A"), std::nullopt);
    p.set("S", "A", "1");
    EXPECT_FALSE(p.save((dir_ / "no" / "such" / "dir.ini").string()));
}

// A settings name that leads to no regular file reads as a missing file: a
// device would never end, and a FIFO without a writer would hold the load.
TEST_F(ProfileFile, WhatIsNoRegularFileReadsEmpty) {
    fs::create_symlink("/dev/zero", dir_ / "zero.ini");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    for (const char* name : {"zero.ini", "fifo.ini"}) {
        Profile p;
        p.load((dir_ / name).string());
        EXPECT_TRUE(p.lines().empty()) << name;
    }
}

}  // namespace
