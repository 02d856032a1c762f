// Every program's inputs named by something that is not a regular file: a
// link to a device that never ends, a FIFO that no one writes, a FIFO with a
// writer. Each is refused by name, before anything opens it, so a run ends at
// once with its message and within a small address space; the same runs on
// regular files work as ever.
// Besides: names the system cannot look at, files larger than the memory
// there is, and the executable's limit of sections, each across the programs
// that read such a file.
#include "fixtures.h"
#include "objfile/Archive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using fixtures::CoffBuilder;
using fixtures::run;
using fixtures::RunLimits;

namespace {

constexpr int Q8X = 4;

namespace fs = std::filesystem;

// The kinds of file that are no regular file, each made under a name.
enum class Kind { deviceLink, idleFifo, fedFifo };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::deviceLink: return "link to /dev/zero";
    case Kind::idleFifo: return "FIFO without a writer";
    case Kind::fedFifo: return "FIFO with a writer";
    }
    return "";
}

class Inputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixtures::scratchDirectory();
        // An object defining main, an executable, a library of the object,
        // a command file that places the code, and an assembler source with
        // an include file: the regular inputs.
        {
            CoffBuilder b((dir / "a.o").string(), Q8X, false);
            int scn = b.addSection(".code", 0, STYP_TEXT, {1, 2, 3, 4});
            b.addSymbol("main", 0, static_cast<std::int16_t>(scn), C_EXT);
            ASSERT_TRUE(b.write());
        }
        {
            CoffBuilder b((dir / "a.out").string(), Q8X);
            b.addSection(".code", 0, STYP_TEXT, {1, 2, 3, 4});
            ASSERT_TRUE(b.write());
        }
        write("s.lkr", "LIBPATH .\nCODEPAGE NAME=page START=0x0 END=0x7FFF\nDATABANK NAME=gpr START=0x100 END=0x1FF\n");
        write("ok.asm", "\tprocessor q6x\n\tinclude \"ok.inc\"\n\tend\n");
        write("ok.inc", "; nothing\n");
        write("inc.asm", "\tprocessor q6x\n\tinclude \"bad.inc\"\n\tend\n");
        ASSERT_EQ(run("dresk", {"/c", "a.lib", "a.o"}, dir, 10).exitCode, 0);
    }

    void TearDown() override {
        if (writerEnd >= 0) ::close(writerEnd);
    }

    void write(const std::string& name, const std::string& text) {
        FILE* f = std::fopen((dir / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // Makes `name` a file of the kind. A fed FIFO holds as many zeros as it
    // takes, and its writer (this test) stays: a program that read it would
    // wait for more.
    void make(const std::string& name, Kind kind) {
        const fs::path path = dir / name;
        fs::remove(path);
        if (kind == Kind::deviceLink) {
            fs::create_symlink("/dev/zero", path);
            return;
        }
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        if (kind == Kind::fedFifo) {
            if (writerEnd >= 0) ::close(writerEnd);
            // Read and write at once: the open does not wait for a reader.
            writerEnd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writerEnd, 0);
            const std::vector<char> zeros(4096, 0);
            while (::write(writerEnd, zeros.data(), zeros.size()) > 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
        }
    }

    fs::path dir;
    int writerEnd = -1;
};

const std::string refused = "' for reading: it exists and is not a regular file.";

struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string bad;       // the argument made a file of each kind
    std::string expected;  // in what the program prints
    std::string report;    // the file that holds the message, when the program writes one
};

TEST_F(Inputs, WhatIsNoRegularFileIsRefusedByName) {
    const std::vector<Case> cases = {
        {"vintar", {"bad.out"}, "bad.out", "Error - Could not open Coff file 'bad.out" + refused, ""},
        {"quorra", {"bad.out"}, "bad.out", "Error - Could not open Coff file 'bad.out" + refused, ""},
        {"kavrin", {"s.lkr", "bad.o"}, "bad.o", "Error - Could not open Coff file './bad.o" + refused, ""},
        {"kavrin", {"s.lkr", "a.o", "bad.lib"}, "bad.lib",
         "Error - Could not open library file './bad.lib" + refused, ""},
        {"kavrin", {"bad.lkr", "a.o"}, "bad.lkr",
         "Error - Could not open './bad.lkr': it exists and is not a regular file.", ""},
        {"dresk", {"/c", "n.lib", "a.o", "bad.o"}, "bad.o", "Error - Could not open Coff file 'bad.o" + refused, ""},
        {"dresk", {"/r", "a.lib", "bad.o"}, "bad.o", "Error - Could not open Coff file 'bad.o" + refused, ""},
        {"dresk", {"/t", "bad.lib"}, "bad.lib", "Error - Could not open library file 'bad.lib" + refused, ""},
        {"Harlunewin", {"/q", "bad.asm"}, "bad.asm", "bad.asm\": it exists and is not a regular file.", ""},
        {"Harlunewin", {"/q", "inc.asm"}, "bad.inc",
         "Cannot open file (Include File \"bad.inc\": it exists and is not a regular file)", "inc.ERR"},
    };
    const auto libraryBefore = fixtures::readBytes(dir / "a.lib");
    for (Kind kind : {Kind::deviceLink, Kind::idleFifo, Kind::fedFifo}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.program + " " + c.args.back() + ", " + c.bad + " a " + kindName(kind));
            make(c.bad, kind);
            RunLimits limits;
            limits.seconds = 5;
            limits.memory = 256u << 20;
            limits.errorsToo = true;
            const auto r = run(c.program, c.args, dir, limits);
            // -1: ended by a signal (the time limit, or an abort when the
            // memory ran out).
            EXPECT_EQ(r.exitCode, 1) << r.out;
            const std::string shown = c.report.empty() ? r.out : fixtures::readText(dir / c.report);
            EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
            EXPECT_EQ(kind == Kind::deviceLink ? fs::is_symlink(dir / c.bad) : fs::is_fifo(dir / c.bad), true);
        }
    }
    // Nothing was made or changed by a refused run.
    EXPECT_FALSE(fs::exists(dir / "n.lib"));
    EXPECT_EQ(fixtures::readBytes(dir / "a.lib"), libraryBefore);
}

// The same runs on regular files, under the same limits.
TEST_F(Inputs, RegularFilesAreReadAsEver) {
    const std::vector<Case> cases = {
        {"vintar", {"a.out"}, "", "", ""},
        {"quorra", {"a.out"}, "", "", ""},
        {"kavrin", {"s.lkr", "a.o", "a.lib", "/o", "x.out"}, "", "", ""},
        {"dresk", {"/c", "n.lib", "a.o"}, "", "", ""},
        {"dresk", {"/t", "a.lib"}, "", "a.o", ""},
        {"Harlunewin", {"/q", "ok.asm"}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        RunLimits limits;
        limits.seconds = 10;
        limits.memory = 256u << 20;
        const auto r = run(c.program, c.args, dir, limits);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "a.hex"));
    EXPECT_TRUE(fs::is_regular_file(dir / "a.cod"));
    EXPECT_TRUE(fs::is_regular_file(dir / "x.out"));
    EXPECT_TRUE(fs::is_regular_file(dir / "n.lib"));
    EXPECT_TRUE(fs::is_regular_file(dir / "ok.HEX"));
}

// A name that is a link loop: every reader names the system's reason, exit
// 1 (kavrin's search said so before it aborted).
TEST_F(Inputs, LinkLoopsNameTheReason) {
    const std::string loop = "Too many levels of symbolic links";
    const std::vector<Case> cases = {
        {"vintar", {"bad.out"}, "bad.out", "Error - Could not open Coff file 'bad.out' for reading: " + loop + ".", ""},
        {"quorra", {"bad.out"}, "bad.out", "Error - Could not open Coff file 'bad.out' for reading: " + loop + ".", ""},
        {"kavrin", {"s.lkr", "bad.o"}, "bad.o", "Error - could not open file './bad.o': " + loop + ".", ""},
        {"kavrin", {"s.lkr", "a.o", "bad.lib"}, "bad.lib", "Error - could not open file './bad.lib': " + loop + ".", ""},
        {"kavrin", {"bad.lkr", "a.o"}, "bad.lkr", "Error - Could not open './bad.lkr': " + loop + ".", ""},
        {"dresk", {"/c", "n.lib", "a.o", "bad.o"}, "bad.o",
         "Error - Could not open Coff file 'bad.o' for reading: " + loop + ".", ""},
        {"dresk", {"/t", "bad.lib"}, "bad.lib", "Error - Could not open library file 'bad.lib' for reading: " + loop + ".",
         ""},
        {"Harlunewin", {"/q", "bad.asm"}, "bad.asm", "bad.asm\": " + loop + ".", ""},
        {"Harlunewin", {"/q", "inc.asm"}, "bad.inc", "Cannot open file (Include File \"bad.inc\": " + loop + ")",
         "inc.ERR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        fs::remove(dir / c.bad);
        fs::create_symlink(c.bad, dir / c.bad);
        RunLimits limits;
        limits.seconds = 10;
        limits.errorsToo = true;
        const auto r = run(c.program, c.args, dir, limits);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        const std::string shown = c.report.empty() ? r.out : fixtures::readText(dir / c.report);
        EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
    }
    EXPECT_FALSE(fs::exists(dir / "n.lib"));
}

// Files of 8 GiB (sparse) under a 4 GiB address space: one whose header is
// not the format's is refused after its header is read, and one whose
// header asks for a section larger than the memory there is ends in a
// message naming the file. Never an abort; the generous time limit stands
// for "at once" (the reader used to read all the gigabytes first).
TEST_F(Inputs, HugeFilesEndInAMessage) {
    constexpr std::uint64_t huge = std::uint64_t{8} << 30;
    auto sparse = [&](const std::string& name, const std::vector<std::uint8_t>& head) {
        const fs::path path = dir / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
        std::fclose(f);
        fs::resize_file(path, huge);
    };
    // The section header of a one-section image at `at` claims almost 4 GiB,
    // which the file's length covers.
    auto swollen = [](std::vector<std::uint8_t> image, std::size_t at) {
        const std::size_t size = at + filehdr::SIZE + OPTHDR_SIZE + 16;
        for (int k = 0; k < 4; ++k) image[size + k] = static_cast<std::uint8_t>(0xFFFFFF00u >> (8 * k));
        return image;
    };
    const std::string text = "!<arch>\n";
    sparse("zero.out", {});
    sparse("zero.o", {});
    sparse("zero.lib", std::vector<std::uint8_t>(text.begin(), text.end()));
    sparse("big.out", swollen(fixtures::readBytes(dir / "a.out"), 0));
    sparse("big.o", swollen(fixtures::readBytes(dir / "a.o"), 0));
    sparse("big.lib", swollen(fixtures::readBytes(dir / "a.lib"), SARMAG + ar_hdr::SIZE));

    const std::string invalid = "' does not appear to be a valid COFF file.";
    const std::string memory = "' is too large to read: out of memory.";
    struct Huge {
        std::string program;
        std::vector<std::string> args;
        std::string expected;
        bool needsLimit;  // the message comes only where the address space is limited
    };
    const std::vector<Huge> cases = {
        {"vintar", {"zero.out"}, "Error - Coff file 'zero.out" + invalid, false},
        {"quorra", {"zero.out"}, "Error - Coff file 'zero.out" + invalid, false},
        {"kavrin", {"s.lkr", "zero.o"}, "Error - Coff file './zero.o" + invalid, false},
        {"kavrin", {"s.lkr", "a.o", "zero.lib"}, "Error - Could not build member '' in library file './zero.lib'.",
         false},
        {"dresk", {"/t", "zero.lib"}, "Error - Could not build member '' in library file 'zero.lib'.", false},
        {"vintar", {"big.out"}, "Error - Coff file 'big.out" + memory, true},
        {"quorra", {"big.out"}, "Error - Coff file 'big.out" + memory, true},
        {"kavrin", {"s.lkr", "big.o"}, "Error - Coff file './big.o" + memory, true},
        {"kavrin", {"s.lkr", "a.o", "big.lib"}, "Error - Library file './big.lib" + memory, true},
    };
    for (const Huge& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        if (c.needsLimit && !fixtures::limitsAddressSpace()) continue;
        RunLimits limits;
        limits.seconds = 20;
        limits.memory = std::uint64_t{4} << 30;
        const auto r = run(c.program, c.args, dir, limits);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
    for (const char* name : {"zero.out", "zero.o", "zero.lib", "big.out", "big.o", "big.lib"}) fs::remove(dir / name);
}

// An executable holds at most 32,767 sections: symbols name their section
// by a signed 16-bit number. A link that would make more is refused with one
// message and no executable; one of exactly 32,767 is taken by every reader.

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
