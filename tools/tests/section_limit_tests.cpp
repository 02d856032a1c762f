// An executable holds at most 32,767 sections: symbols name their section
// by a signed 16-bit number. A link that would make more is refused with one
// message and no executable; one of exactly 32,767 is taken by every reader.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using fixtures::CoffBuilder;
using fixtures::run;
using fixtures::RunLimits;

namespace {

constexpr int Q8X = 4;

namespace fs = std::filesystem;

// An object of `count` code sections of one word each, named PREFIX0 on.
void writeObject(const fs::path& path, const std::string& prefix, int count, bool withMain) {
    CoffBuilder b(path.string(), Q8X, false);
    for (int k = 0; k < count; ++k) b.addSection(prefix + std::to_string(k), 0, STYP_TEXT, {0, 0});
    if (withMain) b.addSymbol("main", 0, 1, C_EXT);
    ASSERT_TRUE(b.write());
}

class SectionLimit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixtures::scratchDirectory();
        std::FILE* f = std::fopen((dir / "s.lkr").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("CODEPAGE NAME=page START=0x0 END=0x1FFFF\nDATABANK NAME=gpr START=0x100 END=0x1FF\n", f);
        std::fclose(f);
    }
    RunLimits limits() const {
        RunLimits l;
        l.seconds = 60;
        return l;
    }
    fs::path dir;
};

// 16,384 + 16,383 input sections and the linker's table make 32,768.
TEST_F(SectionLimit, OneSectionTooManyIsRefused) {
    writeObject(dir / "a.o", "a", 16384, true);
    writeObject(dir / "b.o", "b", 16383, false);
    const auto r = run("kavrin", {"s.lkr", "a.o", "b.o", "/o", "x.out", "/m", "x.map"}, dir, limits());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.substr(r.out.find("Error")),
              "Error - the executable would hold 32768 sections, more than the 32767 an executable can hold.\n"
              "Errors    : 1\n\n");
    EXPECT_FALSE(fs::exists(dir / "x.out"));
}

TEST_F(SectionLimit, ExactlyTheLimitIsTakenByEveryReader) {
    writeObject(dir / "a.o", "a", 16383, true);
    writeObject(dir / "b.o", "b", 16383, false);
    const auto link = run("kavrin", {"s.lkr", "a.o", "b.o", "/o", "x.out"}, dir, limits());
    ASSERT_EQ(link.exitCode, 0) << link.out;
    // Read as the linker reads its inputs.
    auto executable = Coff::make((dir / "x.out").string());
    ASSERT_TRUE(executable);
    EXPECT_TRUE(executable->verify());
    EXPECT_EQ(executable->cScnNum.size(), 32767u);
    EXPECT_EQ(executable->cScnNum.rbegin()->second, ".cinit");

    EXPECT_EQ(run("vintar", {"x.out"}, dir, limits()).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "x.hex"));
    const auto cod = run("quorra", {"x.out"}, dir, limits());
    EXPECT_EQ(cod.exitCode, 0) << cod.out;
    EXPECT_TRUE(fs::exists(dir / "x.cod"));
    // In a library: the librarian reads it as an object, and lists it.
    fs::copy_file(dir / "x.out", dir / "x.o");
    EXPECT_EQ(run("dresk", {"/c", "x.lib", "x.o"}, dir, limits()).exitCode, 0);
    const auto listing = run("dresk", {"/t", "x.lib"}, dir, limits());
    EXPECT_EQ(listing.exitCode, 0) << listing.out;
    EXPECT_NE(listing.out.find("x.o"), std::string::npos) << listing.out;
}

}  // namespace
