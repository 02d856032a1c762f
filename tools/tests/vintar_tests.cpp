// vintar: selection of program-memory bytes, the hex record writer and the
// program's command line.
#include "fixtures.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include "objfile/Error.h"
#include "objfile/LeanImage.h"
#include "objfile/Version.h"
#include "tools/common/OutputName.h"
#include "tools/vintar/coff2hex.h"

#include <gtest/gtest.h>

using fixtures::CoffBuilder;
using fixtures::readText;
using fixtures::run;

namespace {

// Instruction-set argument for CoffBuilder. Executables built with Q6X convert with two bytes to a
// program word, those built with Q8X with one, so the same section address gives different byte
// addresses.
constexpr int Q6X = 1, Q8X = 4;

std::vector<std::uint8_t> bytesOf(const Data& d) {
    return std::vector<std::uint8_t>(d.bytes(), d.bytes() + d.size());
}

// The values wrap after 255, so a long run repeats every 256 bytes. With the default first value
// each byte equals its offset, which lets a test read a byte's address off its value.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

// A run without /q prints this first, so the expected outputs below start with it.
std::string banner() { return Version::coff2hex() + "\n" + Version::notice() + "\n"; }

// Compared character for character, including the space after the closing brace and the blank line
// at the end.
const std::string USAGE =
    "Usage: vintar [/a <hexformat>] [/r 0xBBBB-0xEEEE]... [/q] <coffFile>\n"
    "   where, <hexformat> is {INHX32, INHX8S, INHX8M} \n"
    "          0xBBBB is the beginning program memory address of a range to include\n"
    "          0xEEEE is the ending program memory address of a range to include\n"
    "   If no /r option is present, all rom sections will be included.\n\n";

// ---------------------------------------------------------------- selection

struct Expected {
    std::uint32_t start;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Expected&) const = default;
};

// Order counts: range i must match expected entry i, so a caller whose ranges may come in another
// order has to sort them first.
void expectRanges(const Hex& hex, const std::vector<Expected>& expected) {
    // A wrong count returns from this helper before the loop could index past the shorter list.
    // The calling test itself goes on.
    ASSERT_EQ(hex.cRanges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(hex.cRanges[i].cStart, expected[i].start) << "range " << i;
        EXPECT_EQ(bytesOf(hex.cRanges[i].cData), expected[i].bytes) << "range " << i;
    }
}

TEST(Coff2Hex, SectionsBecomeByteRanges) {
    // 14-bit words: byte address = 2 x word address, odd sections completed.
    CoffBuilder q6x("app.o", Q6X);
    q6x.addSection("code", 0x10, STYP_TEXT, {1, 2, 3, 4, 5});
    // Plain data is not program memory and must leave no range, and neither may the section
    // without bytes that follows.
    q6x.addSection("data", 0x40, STYP_DATA, {9, 9});
    q6x.addSection("empty", 0x50, STYP_TEXT, {});
    q6x.addSection("table", 0x30, STYP_DATA_ROM, {7, 8});
    coff2hex c;
    // An empty list means that no selection was asked for, so every code and rom data section is
    // taken whole.
    std::list<AddrRange> none;
    Hex* hex = c.transform(q6x.coff(), none);
    ASSERT_NE(hex, nullptr);
    // Word 0x10 becomes byte 0x20 and the five bytes gain a sixth, zero. Word 0x30 becomes byte
    // 0x60, and its two bytes need no completion.
    expectRanges(*hex, {{0x20, {1, 2, 3, 4, 5, 0}}, {0x60, {7, 8}}});

    // Byte-wide program memory: no scaling, no completion.
    CoffBuilder q8x("app.o", Q8X);
    q8x.addSection("code", 0x10, STYP_TEXT, {1, 2, 3, 4, 5});
    // A second converter is needed because ranges are appended to the converter's own Hex; reusing
    // the first would leave its two ranges in front of this one.
    coff2hex c8;
    hex = c8.transform(q8x.coff(), none);
    ASSERT_NE(hex, nullptr);
    expectRanges(*hex, {{0x10, {1, 2, 3, 4, 5}}});
}

TEST(Coff2Hex, RangesSelectWholeWordsPerSection) {
    struct Case {
        const char* what;
        std::list<AddrRange> ranges;
        std::vector<Expected> expected;
    };
    // The bounds are word addresses and both ends are included: {2, 3} takes bytes 4 to 7 of a
    // section starting at 0. There each byte's value is its address, hence counting(4, 4) at 0x4.
    const std::vector<Case> cases = {
        {"two separate ranges", {{2, 3}, {8, 9}},
         {{0x4, counting(4, 4)}, {0x10, counting(4, 16)}}},
        {"overlapping ranges select once", {{2, 5}, {4, 6}}, {{0x4, counting(10, 4)}}},
        {"last word of the odd section with its padding", {{0x11, 0x30}}, {{0x22, {0xA2, 0x00}}}},
        {"adjacent sections stay apart", {{0x0F, 0x11}},
         {{0x1E, {30, 31}}, {0x20, {0xA0, 0xA1, 0xA2, 0x00}}}},
        {"one-word range", {{7, 7}}, {{0xE, {14, 15}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoffBuilder b("app.o", Q6X);
        b.addSection("code", 0, STYP_TEXT, counting(32));               // words 0x00-0x0F
        b.addSection("more", 0x10, STYP_TEXT, {0xA0, 0xA1, 0xA2});  // words 0x10-0x11
        b.addSection("vars", 0, STYP_DATA, counting(8));                 // never taken
        coff2hex conv;
        // The case is const and transform takes the list by non-const reference, so it gets a
        // copy.
        std::list<AddrRange> ranges = c.ranges;
        Hex* hex = conv.transform(b.coff(), ranges);
        ASSERT_NE(hex, nullptr);
        // The expected lists are written in address order, so the result is put in that order
        // before it is compared.
        hex->sortRanges();
        expectRanges(*hex, c.expected);
    }
}

TEST(Coff2Hex, RangesThatSelectNothingGiveNoHex) {
    CoffBuilder b("app.o", Q6X);
    b.addSection("code", 0, STYP_TEXT, counting(4));
    coff2hex conv;
    // The section fills words 0 and 1 only, far below this range. With a range given and nothing
    // taken, the answer is a null pointer and not an empty Hex.
    std::list<AddrRange> ranges{{0x100, 0x200}};
    EXPECT_EQ(conv.transform(b.coff(), ranges), nullptr);
}

namespace {

// Thrown in place of ending the process, so that a fatal report from the full reader unwinds to
// the test that provoked it.
struct Fatal {};
[[noreturn]] void throwFatal(int) { throw Fatal{}; }

// The ranges a conversion gives, in the order the writer writes them.
std::vector<Expected> writtenRanges(Hex* hex) {
    std::vector<Expected> ranges;
    if (hex == nullptr) return ranges;
    hex->sortRanges();
    for (const HexRange& range : hex->cRanges) ranges.push_back({range.cStart, bytesOf(range.cData)});
    return ranges;
}

}  // namespace

// The converter reads sections in place and leaves any file it is not sure
// of to the full reader. Wherever it reads a file itself, the full reader
// must take that file without a report and give the same ranges in the
// same written order: on a sound executable (long section names, two
// sections at one address, symbols and line records) and on every cut and
// many corruptions of it.
TEST(Coff2Hex, SectionsReadInPlaceConvertAsTheFullReadConverts) {
    const std::filesystem::path dir = fixtures::scratchDirectory();
    const std::string file = (dir / "app.out").string();
    CoffBuilder b(file, Q6X);
    b.addFile("app.c");
    b.addSection("code", 0x10, STYP_TEXT, counting(5, 1));
    // The name is longer than the eight characters a COFF section header has room for.
    b.addSection("a_long_code_section_name", 0x40, STYP_TEXT, counting(6, 0x40));
    // The two sections at word 0x80 are added in the reverse of their name order, so a conversion
    // that kept file order would differ from the full model, which goes by name.
    b.addSection("same_b", 0x80, STYP_TEXT, counting(4, 0x80));
    b.addSection("same_a", 0x80, STYP_DATA_ROM, counting(2, 0x90));
    b.addSection("vars", 0x20, STYP_DATA, counting(4));
    b.addSymbol("main", 0x10, 1, C_EXT);
    b.addLine("code", 0, 3, 0x10);
    ASSERT_TRUE(b.write());
    // Each cut or changed file below is made from this copy in memory, so damage never adds up
    // from one round to the next.
    const std::vector<std::uint8_t> sound = fixtures::readBytes(file);

    // The member initializer saves the old exit function before the constructor body replaces it.
    // The destructor puts it back even when a failed ASSERT leaves the test early.
    struct ExitGuard {
        Error::ExitFunction saved = Error::cExit;
        ExitGuard() { Error::cExit = &throwFatal; }
        ~ExitGuard() { Error::cExit = saved; }
    } guard;
    // The second selection cuts into two sections: words 0x11 to 0x41 take bytes 3, 4, 5, 0 at
    // 0x22 and 0x40 to 0x43 at 0x80. The third takes the first word of both sections that share
    // address 0x80.
    const std::vector<std::list<AddrRange>> selections = {{}, {{0x11, 0x41}}, {{0x80, 0x80}}};
    // Counts the files accepted for reading in place. Since check passes quietly over refused
    // files, this is what shows that the sound one was really compared.
    int readInPlace = 0;
    // Writes the bytes as the executable and, if the lean reader accepts them, requires the full
    // reader to agree. An ASSERT in here leaves only the lambda, so the loops below carry on.
    auto check = [&](const std::vector<std::uint8_t>& bytes) {
        // A new file each time: rewriting one in place makes some file
        // systems flush it at every close.
        std::filesystem::remove(file);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the image opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        objfile::LeanImage image(file);
        // Refusing is a permitted answer for any damaged file, since the full reader then takes
        // over; only an acceptance has something to prove.
        if (!image.read()) return;
        ++readInPlace;
        std::ostringstream reports;
        // The full reader's reports are collected so that they can be required to be empty. The
        // old buffer must be back before the first ASSERT, which could otherwise return with cout
        // still pointing at a local stream.
        std::streambuf* saved = std::cout.rdbuf(reports.rdbuf());
        std::unique_ptr<Coff> full;
        // A fatal report ends up in the empty handler and leaves full null, which the check after
        // it turns into a failure showing the collected text.
        try {
            full = Coff::makeSections(file);
        } catch (const Fatal&) {
        }
        std::cout.rdbuf(saved);
        ASSERT_NE(full, nullptr) << reports.str();
        ASSERT_EQ(reports.str(), "");
        EXPECT_EQ(coff2hex::bytesPerWord(image.optHeader), coff2hex::bytesPerWord(*full));
        // Taken by value because transform wants a list it may change. Both converters are new in
        // each pass, so no ranges carry over from the selection before.
        for (std::list<AddrRange> ranges : selections) {
            coff2hex inPlace, fromModel;
            EXPECT_EQ(writtenRanges(inPlace.transform(image, file, ranges)),
                      writtenRanges(fromModel.transform(*full, ranges)));
        }
    };
    check(sound);
    ASSERT_EQ(readInPlace, 1) << "the sound executable is read in place";
    {
        objfile::LeanImage image(file);
        ASSERT_TRUE(image.read());
        coff2hex conv;
        std::list<AddrRange> none;
        // At byte 0x100 the two bytes of same_a must come before the four of same_b, although
        // same_b was added to the file first.
        EXPECT_EQ(writtenRanges(conv.transform(image, file, none)),
                  (std::vector<Expected>{{0x20, {1, 2, 3, 4, 5, 0}}, {0x80, counting(6, 0x40)},
                                         {0x100, {0x90, 0x91}}, {0x100, counting(4, 0x80)}}));
    }
    // Covers each length from the empty file to one byte short of the whole.
    for (std::size_t n = 0; n < sound.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        check(std::vector<std::uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (std::size_t at = 0; at < sound.size(); ++at) {
        // These change the lowest bit, the highest bit and all eight bits of the byte, so a count
        // or an offset is altered by a little as well as by a lot.
        for (unsigned flip : {0x01u, 0x80u, 0xFFu}) {
            std::vector<std::uint8_t> damaged = sound;
            damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ flip);
            SCOPED_TRACE("byte " + std::to_string(at) + " changed");
            check(damaged);
        }
    }
}

// Another program may cut the executable short while the converter reads
// it. The reading in place must then answer that it cannot tell, so that
// the full reading reports the file as it has become; it must never die
// touching bytes that are gone. A section of several pages puts the cuts
// on other pages than the parts still to be read.
TEST(Coff2Hex, ExecutableCutShortAfterOpeningIsLeftToTheFullReading) {
    const std::filesystem::path dir = fixtures::scratchDirectory();
    const std::string file = (dir / "app.out").string();
    CoffBuilder b(file, Q6X);
    // With pages of 4096 bytes, 20000 bytes span nearly five.
    b.addSection("a_long_code_section_name", 0x40, STYP_TEXT, counting(20000));
    b.addSymbol("main", 0x40, 1, C_EXT);
    ASSERT_TRUE(b.write());
    const std::vector<std::uint8_t> sound = fixtures::readBytes(file);
    {
        // Shows that the whole file is accepted, so that the refusals below can only come from the
        // cut.
        objfile::LeanImage image(file);
        ASSERT_TRUE(image.read()) << "the sound executable is read in place";
    }
    // From nothing left to a single byte missing: the last cut demands that even the smallest loss
    // is noticed.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}, sound.size() / 2, sound.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        // The round before left the file shortened, so it is written out in full again.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size()));
        // The order matters: the image is created while the file is whole, and read only after the
        // file has shrunk.
        objfile::LeanImage image(file);
        std::filesystem::resize_file(file, cut);
        EXPECT_FALSE(image.read());
    }
}

TEST(OutputNames, StayBesideTheInput) {
    // Only the last extension of the file name goes: app.out.o keeps its .out, the dot in build.v2
    // belongs to a directory, and the leading dot of .hidden starts a name and not an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"app.cof", "app"},
        {"app", "app"},
        {"app.out.o", "app.out"},
        {"./app", "./app"},
        {"build.v2/app", "build.v2/app"},
        {"/abs/dir/app.o", "/abs/dir/app"},
        {"/app", "/app"},
        {"dir/.hidden", "dir/.hidden"},
    };
    for (const auto& [input, base] : cases) EXPECT_EQ(tools::outputBase(input), base) << input;
}

// ---------------------------------------------------------------- records

class HexWriter : public ::testing::Test {
protected:
    void SetUp() override { dir = fixtures::scratchDirectory(); }
    Hex image(std::initializer_list<HexRange> ranges) {
        Hex hex;
        hex.cFileBaseName = (dir / "out").string();
        hex.cRanges = ranges;
        return hex;
    }
    static HexRange range(std::uint32_t start, const std::vector<std::uint8_t>& bytes) {
        return HexRange(start, Data(static_cast<std::uint32_t>(bytes.size()), bytes.data()));
    }
    std::filesystem::path dir;
};

TEST_F(HexWriter, RecordsStopAtSixteenByteLines) {
    // Address 0x5 leaves 11 bytes up to the 16-byte boundary at 0x10, and the other 9 go in a
    // second record. The first checksum is the two's complement of the byte sum: 0x0B + 0x05 +
    // 0x37 = 0x47 gives 0xB9.
    Hex hex = image({range(0x5, counting(20))});
    ASSERT_TRUE(hex.write(Hex::INHX8M));
    EXPECT_EQ(readText(dir / "out.hex"),
              ":0B000500000102030405060708090AB9\r\n"
              ":090010000B0C0D0E0F1011121360\r\n"
              ":00000001FF\r\n");
}

TEST_F(HexWriter, ExtendedAddressRecordsFollowThe64KbPages) {
    // Given in descending order: written ascending.
    Hex hex = image({range(0x20010, {0xAA}), range(0xFFF8, counting(16))});
    ASSERT_TRUE(hex.write(Hex::INHX32));
    EXPECT_EQ(readText(dir / "out.hex"),
              ":020000040000FA\r\n"
              ":08FFF8000001020304050607E5\r\n"
              ":020000040001F9\r\n"
              ":0800000008090A0B0C0D0E0F9C\r\n"
              ":020000040002F8\r\n"
              ":01001000AA45\r\n"
              ":00000001FF\r\n");
}

TEST_F(HexWriter, SixteenBitFormatsStopBeyond64Kb) {
    // The run ends in the middle of the file: no cut hex file replaces the
    // earlier one, and no temporary is left beside it.
    for (const char* name : {"out.hex", "out.hxl", "out.hxh"}) std::ofstream(dir / name) << "earlier";
    // The run reaches byte 0x10007, beyond what a 16-bit record address can hold.
    Hex hex = image({range(0xFFF8, counting(16))});
    // The statement runs in a child process, which is the one that exits. Its work on the files
    // remains and is inspected here.
    EXPECT_EXIT(hex.write(Hex::INHX8M), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readText(dir / "out.hex"), "earlier");

    // The split format counts words: byte 0x1FFFE is word 0xFFFF, the last that fits, and byte
    // 0x20000 is word 0x10000, the first that does not.
    Hex words = image({range(0x1FFFE, {1, 2}), range(0x20000, {3, 4})});
    EXPECT_EXIT(words.write(Hex::INHX8S), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readText(dir / "out.hxl"), "earlier");
    EXPECT_EQ(readText(dir / "out.hxh"), "earlier");
    // The iterator leaves out the entries for the directory itself and its parent, so a name with
    // a leading dot is a temporary that stayed behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(HexWriter, SplitFilesHoldLowAndHighBytes) {
    // Byte address 4 is word 2, which both files carry as their record address. Of each pair the
    // first byte goes to the low file and the second to the high one.
    Hex hex = image({range(0x4, {0x01, 0xAB, 0x02, 0xCD})});
    ASSERT_TRUE(hex.write(Hex::INHX8S));
    EXPECT_EQ(readText(dir / "out.hxl"), ":020002000102F9\r\n:00000001FF\r\n");
    EXPECT_EQ(readText(dir / "out.hxh"), ":02000200ABCD84\r\n:00000001FF\r\n");
}

TEST_F(HexWriter, EmptyImageHasOnlyTheEndRecord) {
    // INHX32 writes its extended address record only when there is data, so both formats give the
    // same text here.
    for (int format : {Hex::INHX8M, Hex::INHX32}) {
        Hex hex = image({});
        ASSERT_TRUE(hex.write(format));
        EXPECT_EQ(readText(dir / "out.hex"), ":00000001FF\r\n");
    }
    Hex hex = image({});
    // A number that is none of the formats is answered with false and does not end the process.
    EXPECT_FALSE(hex.write(7));
}

TEST_F(HexWriter, UncreatableFileIsReported) {
    Hex hex = image({});
    // The directory "missing" is never created, so no file can be made in it. Unlike an address
    // out of range, this returns false to the caller.
    hex.cFileBaseName = (dir / "missing" / "out").string();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(hex.write(Hex::INHX32));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - Could not open hex file '" + hex.cFileBaseName + ".hex' for writing: cannot create a file in '" +
                  (dir / "missing").string() + "': No such file or directory.\n");
}

// ---------------------------------------------------------------- program

class VintarProgram : public ::testing::Test {
protected:
    void SetUp() override { dir = fixtures::scratchDirectory(); }
    // Writes an executable with one code section of two bytes at word 8. That is byte address 0x10
    // for Q6X and 0x8 for Q8X.
    void executable(const std::string& name, int instSet) {
        CoffBuilder b((dir / name).string(), instSet);
        b.addSection("code", 8, STYP_TEXT, {0x12, 0x34});
        ASSERT_TRUE(b.write());
    }
    std::filesystem::path dir;
};

TEST_F(VintarProgram, WritesEachFormatBesideTheExecutable) {
    // The dot in the directory name checks that an extension is looked for in the file name alone.
    std::filesystem::create_directories(dir / "build.v2");
    executable("build.v2/app", Q6X);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> files;
    };
    // Switches are taken with a dash or a slash, in upper case, and after the file name. With no
    // format given the output is INHX32, recognisable by its extended address record.
    const std::vector<Case> cases = {
        {{"-a", "INHX8M", "build.v2/app"}, {{"build.v2/app.hex", ":020010001234A8\r\n:00000001FF\r\n"}}},
        {{"build.v2/app"},
         {{"build.v2/app.hex", ":020000040000FA\r\n:020010001234A8\r\n:00000001FF\r\n"}}},
        {{"/A", "INHX8S", "build.v2/app", "-v"},
         {{"build.v2/app.hxl", ":0100080012E5\r\n:00000001FF\r\n"},
          {"build.v2/app.hxh", ":0100080034C3\r\n:00000001FF\r\n"}}},
        {{"-r", "8-8", "./build.v2/app"},
         {{"build.v2/app.hex", ":020000040000FA\r\n:020010001234A8\r\n:00000001FF\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto result = run("vintar", c.args, dir);
        EXPECT_EQ(result.exitCode, 0);
        // The -v switch adds the line with the count of warnings.
        std::string counts = c.args.back() == "-v" ? "Errors    : 0\nWarnings  : 0\n\n"
                                                   : "Errors    : 0\n\n";
        EXPECT_EQ(result.out, banner() + counts);
        for (const auto& [file, text] : c.files) {
            EXPECT_EQ(readText(dir / file), text) << file;
            // Removed so that a later case expecting the same file cannot pass on this one.
            std::filesystem::remove(dir / file);
        }
    }
}

TEST_F(VintarProgram, RefusesSplitFormatForByteWideProgramMemory) {
    executable("app.o", Q8X);
    // With one byte to a word there are no low and high halves to split. The refusal counts as an
    // error and comes before either file exists.
    auto result = run("vintar", {"/a", "INHX8S", "app.o"}, dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, banner() +
                              "Error - split hex file format not supported for this family\n"
                              "Errors    : 1\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "app.hxl"));
    EXPECT_FALSE(std::filesystem::exists(dir / "app.hxh"));
}

// An absolute path is the input, never a switch; the hex file lies beside it.
TEST_F(VintarProgram, AbsoluteInputPath) {
    executable("app.o", Q8X);
    // The path begins with the same slash that opens switches such as /a.
    auto result = run("vintar", {(dir / "app.o").string()}, dir);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "app.hex"));
}

TEST_F(VintarProgram, SixteenBitFormatBeyond64KbEndsTheRun) {
    CoffBuilder b((dir / "big.o").string(), Q6X);
    b.addSection("low", 0, STYP_TEXT, {1, 2});
    b.addSection("high", 0x8000, STYP_TEXT, {3, 4});  // byte address 0x10000
    ASSERT_TRUE(b.write());
    std::ofstream(dir / "big.hex", std::ios::binary) << "earlier";
    auto result = run("vintar", {"-a", "INHX8M", "big.o"}, dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, banner() +
                              "Error - Selected hex format does not support byte addresses above "
                              "64kb; use INHX32 format!\nErrors    : 1\n\n");
    // The run ends in the middle of the file: the earlier file stays and no
    // temporary is left beside it.
    EXPECT_EQ(readText(dir / "big.hex"), "earlier");
    int files = 0;
    // Each comparison adds 0 or 1, so the sum is the number of names that start with a dot.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0);
    // The split format counts word addresses: word 0x8000 still fits.
    result = run("vintar", {"-a", "INHX8S", "big.o"}, dir);
    EXPECT_EQ(result.exitCode, 0);
    // The high bytes are 2 at word 0 and 4 at word 0x8000, each in a record of its own because the
    // addresses are not adjacent.
    EXPECT_EQ(readText(dir / "big.hxh"), ":0100000002FD\r\n:01800000047B\r\n:00000001FF\r\n");
}

TEST_F(VintarProgram, CommandLineErrors) {
    executable("app.o", Q6X);
    const std::string rangeError = "/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB\n";
    const std::string formatError = "-a switch requires {INHX32, INHX8S, INHX8M}\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int exitCode;
    };
    // The word after -a or -r is taken as its value even if it looks like a switch, as in "-a -v".
    // Format names must be in upper case, and -aINHX32 in one word is read as a file name. With -q
    // even the usage text is held back, and the exit code alone tells of the failure.
    const std::vector<Case> cases = {
        {{}, banner() + USAGE, 1},
        {{"-q"}, "", 1},
        {{"/a", "inhx8m", "app.o"}, banner() + formatError, 1},
        {{"app.o", "-a"}, banner() + formatError, 1},
        {{"-a", "-v", "app.o"}, banner() + formatError, 1},
        {{"app.o", "-r"}, banner() + USAGE, 1},
        {{"-r", "5", "app.o"}, banner() + rangeError, 1},
        {{"-r", "5-", "app.o"}, banner() + rangeError, 1},
        {{"-r", "9-5", "app.o"}, banner() + rangeError, 1},
        {{"-x", "app.o"}, banner() + USAGE, 1},
        {{"-aINHX32"}, banner() + "Error - Could not open Coff file '-aINHX32' for reading: No such file or directory.\n"
                                  "Errors    : 1\n\n", 1},
        // Nothing in the range: no message of its own, no file.
        {{"-r", "100-0x1FF", "app.o"}, banner() + "Errors    : 0\n\n", 1},
        {{"-q", "-r", "0x100-0x1FF", "app.o"}, "", 1},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto result = run("vintar", c.args, dir);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        // The executable itself is sound and lies in the directory, so a hex file here would mean
        // that the command line was accepted after all.
        EXPECT_FALSE(std::filesystem::exists(dir / "app.hex"));
    }
}

}  // namespace
