// quorra: conversion of an executable to debug-file tables, the listing with
// its line records, and the program's command line.
#include "LanguageToolShared/mginst.h"
#include "LanguageToolShared/mgproc.h"
#include "fixtures.h"
#include "objfile/Version.h"
#include "tools/quorra/Coff2Cod.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

using codfile::Cod;
using codfile::LineInfo;
using fixtures::CoffBuilder;
using fixtures::readText;
using fixtures::run;

namespace {

// Both values serve twice: CoffBuilder takes them to choose a device, and disasm and isOpcodeValid
// take them as the instruction set. Q6X sections are placed by word, so address 0x10 is byte 0x20
// in the tables; Q8X sections are placed by byte, so 0xFFF0 stays 0xFFF0.
constexpr int Q6X = 1, Q8X = 4;

// Runs without -q are expected to start their standard output with these lines, and the listing
// repeats them in each banner block.
std::string banner() { return Version::coff2cod() + "\n" + Version::notice() + "\n"; }

// The listing's banner block; SOURCE_DATE_EPOCH pins its time.
std::string listingBanner(bool first) {
    // A banner after the first starts with a form feed on a line of its own. The spacing has to
    // agree with row(): "Source" and 75 blanks take 81 columns, the same as an 80-wide source
    // field and its separating blank.
    return std::string(first ? "" : "\f\n") + Version::coff2cod() + "\n" + Version::notice() +
           "\n"
           "Listing File Generated: Tue Nov 14 22:13:20 2023\n"
           "\n"
           "\n"
           "Address  Value    Disassembly              Source" +
           std::string(75, ' ') + "File\n" +
           "-------  -------  -----------------------  " + std::string(79, '-') + "  -----\n";
}

// Text that is already wide enough comes back whole, never cut. The size test also keeps the
// unsigned subtraction from wrapping round to a huge count.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A listing line: address, value, disassembly, source, file.
std::string row(const std::string& address, const std::string& value, const std::string& dis,
                const std::string& source, const std::string& file) {
    // The widths are minimums, so a 3000-character source line pushes the file name to the right
    // instead of losing its end.
    return padded(address, 6) + "   " + padded(value, 6) + "   " + padded(dis, 24) + " " +
           padded(source, 80) + " " + file + "\n";
}

// Expected text comes from the same disassembler library, so the tests check where quorra puts an
// instruction and not how it is spelled. `next` is the word that follows in memory, needed when an
// instruction takes two words; the word count is dropped here.
std::string disassembly(std::uint32_t address, std::uint16_t word, std::uint16_t next, int set) {
    std::uint8_t count = 0;
    return disasm(address, word, next, &count, set, 0);
}

// A word the instruction set does not define.
std::uint16_t illegalWord(int set) {
    // The search runs down from 0xFFFF and stops before 0, so a result of 0 can only mean that
    // nothing was found.
    for (std::uint32_t w = 0xFFFF; w > 0; --w) {
        if (!isOpcodeValid(static_cast<std::uint16_t>(w), set, 0)) return static_cast<std::uint16_t>(w);
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still
    // be returned.
    ADD_FAILURE() << "every word is valid";
    return 0;
}

// Binary mode keeps line ends as given on every platform, which matters for the source that mixes
// "\r\n" with "\n".
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// ---------------------------------------------------------------- tables

TEST(Coff2CodTables, CodeBlocksAndMemoryMapPerSegment) {
    // Addresses are those given to the section, while ranges are byte offsets within a 64 KB
    // segment with the last byte included. A segment that has no entry in `ranges` is expected to
    // be present but empty.
    struct Case {
        const char* what;
        int set;
        std::vector<std::pair<std::uint32_t, std::size_t>> sections;  // paddr, byte count
        std::size_t directories;
        // segment -> ranges (start, last)
        std::map<std::size_t, std::vector<std::pair<int, int>>> ranges;
    };
    // In the odd case, word 0x10 is byte 0x20 and five bytes would end at 0x24, so the range is
    // rounded up to 0x25. In the crossing case, 0xFFF0 + 0x20 runs to 0x1000F and is split at
    // 0x10000. Data at 0x30000 needs four directories, because segments 0 to 2 are kept as empty
    // places before segment 3.
    const std::vector<Case> cases = {
        {"ten words at 0", Q6X, {{0, 20}}, 1, {{0, {{0, 19}}}}},
        {"odd byte count ends on a whole word", Q6X, {{0x10, 5}}, 1, {{0, {{0x20, 0x25}}}}},
        {"section crossing a segment", Q8X, {{0xFFF0, 0x20}}, 2,
         {{0, {{0xFFF0, 0xFFFF}}}, {1, {{0, 0xF}}}}},
        {"section only in segment 3", Q8X, {{0x30000, 4}}, 4, {{3, {{0, 3}}}}},
        {"sorted by address, not merged", Q6X, {{0x100, 2}, {0x10, 2}}, 1,
         {{0, {{0x20, 0x21}, {0x200, 0x201}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoffBuilder b("app.o", c.set);
        int n = 0;
        for (auto [paddr, size] : c.sections) {
            std::vector<std::uint8_t> bytes(size);
            // Counting from 1 keeps the data non-zero in these short sections, so it differs from
            // untouched block bytes.
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
            b.addSection("code" + std::to_string(n++), paddr, STYP_TEXT, bytes);
        }
        Coff2Cod converter;
        Cod* cod = converter.transform(b.coff(), 0, true);
        // A failed ASSERT leaves the whole test, not just this case, which is what makes the
        // dereferences below possible.
        ASSERT_NE(cod, nullptr);
        ASSERT_EQ(cod->directories.size(), c.directories);
        for (std::size_t seg = 0; seg < c.directories; ++seg) {
            // A directory's position in the list and its high address word must agree; other
            // tables are indexed by the same number.
            EXPECT_EQ(cod->directories[seg].HighAddr, seg);
            std::vector<std::pair<int, int>> got;
            for (const auto& m : cod->MemoryMapList[seg]) {
                // The cast makes an offset such as 0xFFF0 compare as 65520 whether or not the
                // field is signed.
                got.emplace_back(static_cast<std::uint16_t>(m.Start), static_cast<std::uint16_t>(m.Last));
            }
            const std::vector<std::pair<int, int>> want =
                c.ranges.count(seg) ? c.ranges.at(seg) : std::vector<std::pair<int, int>>();
            EXPECT_EQ(got, want) << "segment " << seg;
            // Raw data blocks must exist exactly for the segments that have ranges, so an empty
            // segment may not carry a block of zeros.
            EXPECT_EQ(cod->RawDataMap[seg].empty(), c.ranges.count(seg) == 0) << "segment " << seg;
        }
    }
}

// "Later" means higher in address, not added later. The sections are copied in the order c (0xFF),
// a (0x100), b (0x101), so each one overwrites the tail of the one before where they overlap.
TEST(Coff2CodTables, BytesLandInTheirBlocksAndLaterSectionsWin) {
    CoffBuilder b("app.o", Q6X);
    b.addSection("a", 0x100, STYP_TEXT, {1, 2, 3, 4});     // bytes 0x200-0x203: block 1
    b.addSection("b", 0x101, STYP_DATA_ROM, {9, 9});       // same place as bytes 2-3
    b.addSection("c", 0xFF, STYP_TEXT, {5, 6, 7});         // bytes 0x1FE-0x200, odd size
    Coff2Cod converter;
    Cod* cod = converter.transform(b.coff(), 0, true);
    ASSERT_NE(cod, nullptr);
    const auto& blocks = cod->RawDataMap[0];
    // Blocks hold 512 bytes and are keyed by block number: byte 0x1FF is the end of block 0 and
    // byte 0x200 is offset 0 of block 1. Section "c" therefore touches both.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks.at(0).bytes[0x1FE], 5);
    EXPECT_EQ(blocks.at(0).bytes[0x1FF], 6);
    EXPECT_EQ(blocks.at(1).bytes[0], 1);  // "a" is copied after "c"
    EXPECT_EQ(blocks.at(1).bytes[2], 9);
    EXPECT_EQ(blocks.at(1).bytes[3], 9);
    // The first byte after the data was written by no section and must read as zero.
    EXPECT_EQ(blocks.at(1).bytes[4], 0);
}

TEST(Coff2CodTables, SymbolsAndSourceNames) {
    CoffBuilder b("dir/app.o", Q6X);
    // The section numbers are kept because a symbol's type in the tables depends on the kind of
    // section it belongs to.
    int code = b.addSection("code", 0, STYP_TEXT, {0, 0});
    int vars = b.addSection("vars", 0x20, STYP_BSS, {});
    b.addFile("main.c");
    // This entry differs from its neighbours by the third argument, 1, and its name must not reach
    // the source name table.
    b.addFile("hidden.inc", 0, 1);
    // 62 characters is the longest name accepted; the error test below uses 63.
    b.addFile(std::string(62, 'f'));
    b.addSymbol("a_twenty_char_name_x", 0x12345, static_cast<std::int16_t>(code), C_EXT);
    b.addSymbol("counter", 0x21, static_cast<std::int16_t>(vars), C_STAT);
    b.addSymbol("lbl", 3, static_cast<std::int16_t>(code), C_LABEL);
    // This symbol and the next two must be dropped: one is absolute, one undefined, and one is an
    // automatic variable although its section is a real one.
    b.addSymbol("absolute", 5, N_ABS, C_EXT);
    b.addSymbol("undefined", 0, N_UNDEF, C_EXT);
    b.addSymbol("auto", 0, static_cast<std::int16_t>(code), C_AUTO);
    b.coff().cFileHdr.f_flags |= F_EXTENDED;

    Coff2Cod converter;
    Cod* cod = converter.transform(b.coff(), 0, true);
    ASSERT_NE(cod, nullptr);
    const auto& dir0 = cod->directories[0];
    EXPECT_EQ(dir0.source(), "dir/app.cod");
    EXPECT_EQ(cod->fileName, "dir/app.cod");
    EXPECT_EQ(dir0.version(), "QUORRA 4.03");
    // The name is cut to 8 characters, the room the directory gives it, so longer device names
    // still compare equal.
    EXPECT_EQ(dir0.processor(),
              std::string(getDvsProcName(convertDvsProcType(fixtures::procTypeOf(Q6X)))).substr(0, 8));
    EXPECT_EQ(dir0.IsExtended, 1);
    EXPECT_EQ(dir0.compiler(), "");

    std::vector<std::string> names;
    for (const auto& s : cod->sourceNames) names.push_back(s.name());
    EXPECT_EQ(names, (std::vector<std::string>{"main.c", std::string(62, 'f')}));

    struct Sym {
        std::string shortName;
        int type;
        int shortValue;
        std::string longName;
        std::uint32_t value;
    };
    // Each symbol goes into both tables in the same order. The short form keeps 12 characters of
    // the name and the low 16 bits of the value, so 0x12345 becomes 0x2345; the long form keeps
    // both whole. Type 46 goes with the code section and 47 with the variables.
    const std::vector<Sym> expected = {
        {"a_twenty_cha", 46, 0x2345, "a_twenty_char_name_x", 0x12345},
        {"counter", 47, 0x21, "counter", 0x21},
        {"lbl", 46, 3, "lbl", 3},
    };
    // The sizes are asserted first because the loop steps two iterators along with the expected
    // list and has no end test for them.
    ASSERT_EQ(cod->symbols.size(), expected.size());
    ASSERT_EQ(cod->longSymbols.size(), expected.size());
    auto s = cod->symbols.begin();
    auto l = cod->longSymbols.begin();
    for (const Sym& e : expected) {
        EXPECT_EQ(s->name(), e.shortName);
        EXPECT_EQ(s->SymbolType, e.type);
        EXPECT_EQ(static_cast<std::uint16_t>(s->SymbolValue), e.shortValue);
        EXPECT_EQ(l->Name, e.longName);
        EXPECT_EQ(l->Type, e.type);
        EXPECT_EQ(l->Value, e.value);
        ++s, ++l;
    }
}

TEST(Coff2CodTables, ConversionErrors) {
    struct Case {
        const char* what;
        std::function<void(CoffBuilder&)> build;
        std::string message;
    };
    // In the first case the code section exists but has no bytes, and the section with bytes is
    // plain data; neither counts as code or romdata. An empty message marks the case whose output
    // is only searched for a phrase.
    const std::vector<Case> cases = {
        {"no code or romdata with data",
         [](CoffBuilder& b) {
             b.addSection("vars", 0, STYP_DATA, {1, 2});
             b.addSection("code", 0, STYP_TEXT, {});
         },
         "Error - Coff file 'app.o' must contain at least one 'code' or 'romdata' section.\n"},
        {"source name over 62 characters",
         [](CoffBuilder& b) {
             b.addSection("code", 0, STYP_TEXT, {1, 2});
             b.addFile(std::string(63, 'f'));
         },
         "Error - Source file '" + std::string(63, 'f') +
             "' name exceeds file format maximum of 62 characters.\n"},
        {"unknown device",
         [](CoffBuilder& b) {
             b.addSection("code", 0, STYP_TEXT, {1, 2});
             // The code is searched for rather than fixed, so the case still works when the device
             // library learns new processors.
             std::uint16_t code = 0xFFFF;
             while (isDvsProcTypeSupported(code)) --code;
             b.coff().cOptHdr.proc_type = code;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoffBuilder b("app.o", Q6X);
        c.build(b);
        Coff2Cod converter;
        // transform reports errors on standard output, so the capture must begin before the call
        // and end before the text is compared.
        testing::internal::CaptureStdout();
        EXPECT_EQ(converter.transform(b.coff(), 0, true), nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        if (!c.message.empty()) {
            EXPECT_EQ(out, c.message);
        } else {
            EXPECT_NE(out.find("unknown processor type"), std::string::npos) << out;
        }
    }
}

// ---------------------------------------------------------------- listing

class QuorraProgram : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object and calls SetUp for every test, so `dir` is set
    // before each body runs.
    void SetUp() override { dir = fixtures::scratchDirectory(); }
    std::filesystem::path dir;
};

// Covers the five kinds of row in one run: a line without code, a line with its first word, a
// further word of the same line, an entry with no data behind it, and a last line after all code.
// The first source line ends in "\r\n", and its row must not show the carriage return.
TEST_F(QuorraProgram, ListingAndLineRecordsFollowTheSource) {
    writeFile(dir / "main.c", "int x;\r\nvoid main(void) {\n  x = 1;\n}\n");
    const std::uint16_t nop = 0x0000;
    // The word is stored low byte first in the section, and the listing must show it again as a
    // four-digit value.
    const std::uint16_t bad = illegalWord(Q6X);
    CoffBuilder b((dir / "app.o").string(), Q6X);
    // Words at 0x10-0x12; the third line entry lies beyond the data.
    b.addSection("code", 0x10, STYP_TEXT, {0x00, 0x00, static_cast<std::uint8_t>(bad),
                                           static_cast<std::uint8_t>(bad >> 8)});
    std::uint32_t file = b.addFile("main.c");
    b.addLine("code", file, 2, 0x10);
    b.addLine("code", file, 2, 0x11);
    b.addLine("code", file, 3, 0x12);
    b.addSymbol("main", 0x10, 1, C_EXT);
    b.addEof();
    // An absolute symbol is left out of the table, so only "main" is expected there.
    b.addSymbol("_end", 0, N_ABS, C_EXT);
    ASSERT_TRUE(b.write());

    auto result = run("quorra", {"app.o"}, dir);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, banner() + "Errors    : 0\n\n");

    const std::string hexBad = [&] {
        char t[8];
        std::snprintf(t, sizeof t, "%04x", bad);
        return std::string(t);
    }();
    EXPECT_EQ(readText(dir / "app.lst"),
              listingBanner(true) +
                  row("", "", "", "int x;", "main.c") +
                  row("000010", "0000", disassembly(0x10, nop, bad, Q6X), "void main(void) {", "main.c") +
                  row("000011", hexBad, "??? Illegal Opcode", "", "") +
                  row("000012", "", "", "  x = 1;", "main.c") +
                  row("", "", "", "}", "main.c"));

    auto cod = Cod::make((dir / "app.cod").string());
    ASSERT_TRUE(cod);
    const auto& dir0 = cod->directories[0];
    EXPECT_EQ(dir0.source(), "app.cod");
    EXPECT_EQ(dir0.version(), "QUORRA 4.03");
    EXPECT_EQ(dir0.date(), "14Nov23");
    // The time is hours times 100 plus minutes, so 22:13:20 gives 2213 and the seconds are lost.
    EXPECT_EQ(dir0.Time, 2213);
    ASSERT_EQ(cod->RawDataMap[0].size(), 1u);
    // Word 0x11 is byte 0x22, which is offset 0x20 + 2 in block 0, and the low byte comes first.
    EXPECT_EQ(cod->RawDataMap[0].at(0).bytes[0x20 + 2], static_cast<std::uint8_t>(bad));
    ASSERT_EQ(cod->MemoryMapList[0].size(), 1u);
    EXPECT_EQ(cod->MemoryMapList[0].front().Start, 0x20);
    EXPECT_EQ(cod->MemoryMapList[0].front().Last, 0x23);
    ASSERT_EQ(cod->symbols.size(), 1u);
    EXPECT_EQ(cod->symbols.front().name(), "main");

    std::vector<std::tuple<int, int, int, int>> lines;
    for (const LineInfo& l : cod->LineInfoTable[0]) {
        lines.emplace_back(l.FileNum, l.Flags, l.Line, static_cast<std::uint16_t>(l.CodeAddress));
    }
    // The banner contributes eight identical records with flag 2. After them, 0x90 marks a source
    // line without code and has address 0, 0x80 the first address of a line, and 0x00 a further
    // address of that line. Address 0x12 still gets a 0x80 record although no data lies there.
    std::vector<std::tuple<int, int, int, int>> expected(8, {0, 2, 1, 0});
    expected.insert(expected.end(), {{0, 0x90, 1, 0},
                                     {0, 0x80, 2, 0x10},
                                     {0, 0x00, 2, 0x11},
                                     {0, 0x80, 3, 0x12},
                                     {0, 0x90, 4, 0}});
    EXPECT_EQ(lines, expected);
}

// The segment follows from the byte address while the record keeps the word address: word 0x8001
// is byte 0x10002, so the record sits in segment 1 with 0x8001 in it, and the memory map there
// starts at byte 2.
TEST_F(QuorraProgram, LineRecordsGoToTheSegmentOfTheirCode) {
    writeFile(dir / "main.c", "a\nb\n");
    CoffBuilder b((dir / "app.o").string(), Q6X);
    b.addSection("low", 0, STYP_TEXT, {0, 0});
    b.addSection("high", 0x8001, STYP_TEXT, {0, 0});  // byte address 0x10002: segment 1
    std::uint32_t file = b.addFile("main.c");
    b.addLine("high", file, 2, 0x8001);
    b.addEof();
    b.addSymbol("main", 0, 1, C_EXT);
    ASSERT_TRUE(b.write());
    ASSERT_EQ(run("quorra", {"app.o"}, dir).exitCode, 0);
    auto cod = Cod::make((dir / "app.cod").string());
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->directories.size(), 2u);
    ASSERT_EQ(cod->LineInfoTable[1].size(), 1u);
    const LineInfo& rec = cod->LineInfoTable[1].front();
    EXPECT_EQ(rec.Flags, 0x80);
    EXPECT_EQ(rec.Line, 2);
    EXPECT_EQ(static_cast<std::uint16_t>(rec.CodeAddress), 0x8001);
    // The banner and the line without code stay in segment 0.
    EXPECT_EQ(cod->LineInfoTable[0].size(), 9u);
    EXPECT_EQ(cod->MemoryMapList[1].front().Start, 2);
    EXPECT_EQ(cod->MemoryMapList[1].front().Last, 3);
}

TEST_F(QuorraProgram, IncludedFilesAndListingSwitches) {
    writeFile(dir / "main.c", "m1\nm2\nm3\nm4\nm5\n");
    writeFile(dir / "inc.h", "i1\ni2\n");
    CoffBuilder b((dir / "app.o").string(), Q6X);
    b.addSection("code", 0, STYP_TEXT, {0, 0});
    b.addFile("main.c");
    b.addFile("inc.h", 2);
    b.addEof();
    b.addSymbol(".nolist", 3, N_DEBUG, C_LIST);
    b.addSymbol(".list", 4, N_DEBUG, C_LIST);
    b.addEof();
    b.addSymbol("main", 0, 1, C_EXT);
    ASSERT_TRUE(b.write());

    auto result = run("quorra", {"-n", "2", "app.o"}, dir);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readText(dir / "app.lst"),
              listingBanner(true) + row("", "", "", "m1", "main.c") + row("", "", "", "m2", "main.c") +
                  listingBanner(false) + row("", "", "", "i1", "inc.h") +
                  row("", "", "", "i2", "inc.h") + listingBanner(false) +
                  row("", "", "", "m4", "main.c") + row("", "", "", "m5", "main.c") +
                  listingBanner(false));
    auto cod = Cod::make((dir / "app.cod").string());
    ASSERT_TRUE(cod);
    // Four banner blocks of eight records and six listed lines.
    EXPECT_EQ(cod->LineInfoTable[0].size(), 4u * 8 + 6);
    std::vector<int> files;
    for (const LineInfo& l : cod->LineInfoTable[0]) {
        if (l.Flags == 0x90) files.push_back(l.FileNum * 100 + l.Line);
    }
    EXPECT_EQ(files, (std::vector<int>{1, 2, 101, 102, 4, 5}));
}

TEST_F(QuorraProgram, LongSourceLinesCountAsOneLine) {
    writeFile(dir / "main.c", std::string(3000, 'x') + "\nline2\n");
    CoffBuilder b((dir / "app.o").string(), Q6X);
    b.addSection("code", 0, STYP_TEXT, {0, 0});
    std::uint32_t file = b.addFile("main.c");
    b.addLine("code", file, 2, 0);
    b.addEof();
    b.addSymbol("main", 0, 1, C_EXT);
    ASSERT_TRUE(b.write());
    ASSERT_EQ(run("quorra", {"app.o"}, dir).exitCode, 0);
    std::string listing = readText(dir / "app.lst");
    EXPECT_NE(listing.find(row("", "", "", std::string(3000, 'x'), "main.c")), std::string::npos);
    EXPECT_NE(listing.find(row("000000", "0000", disassembly(0, 0, 0, Q6X), "line2", "main.c")),
              std::string::npos);
}

TEST_F(QuorraProgram, TwoWordInstructionShowsItsSecondWordUndecoded) {
    // Find a two-word instruction of the byte-addressed family.
    std::uint16_t first = 0;
    // Undefined words are skipped, and disasm reports through `count` how many words it used. Zero
    // stands for "not found yet", which the assertion after the loop checks.
    for (std::uint32_t w = 0; w <= 0xFFFF && first == 0; ++w) {
        std::uint8_t count = 0;
        if (isOpcodeValid(static_cast<std::uint16_t>(w), Q8X, 0)) {
            disasm(0, static_cast<std::uint16_t>(w), 0xF000, &count, Q8X, 0);
            if (count == 2) first = static_cast<std::uint16_t>(w);
        }
    }
    ASSERT_NE(first, 0);
    writeFile(dir / "main.c", "a\nb\nc\n");
    CoffBuilder b((dir / "app.o").string(), Q8X);
    b.addSection("code", 0, STYP_TEXT,
                 {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8), 0x00, 0xF0,
                  0x00, 0x00});
    std::uint32_t file = b.addFile("main.c");
    // Addresses are in bytes for this set, so the entries are 2 apart. The second one points into
    // the middle of the instruction: its row shows the value f000 with no disassembly, and
    // decoding starts again at address 4.
    b.addLine("code", file, 1, 0);
    b.addLine("code", file, 2, 2);
    b.addLine("code", file, 3, 4);
    b.addEof();
    b.addSymbol("main", 0, 1, C_EXT);
    ASSERT_TRUE(b.write());
    ASSERT_EQ(run("quorra", {"app.o"}, dir).exitCode, 0);
    std::string listing = readText(dir / "app.lst");
    char firstHex[8];
    std::snprintf(firstHex, sizeof firstHex, "%04x", first);
    EXPECT_NE(listing.find(row("000002", "f000", "", "b", "main.c")), std::string::npos) << listing;
    EXPECT_NE(listing.find(row("000004", "0000", disassembly(4, 0, 0, Q8X), "c", "main.c")),
              std::string::npos)
        << listing;
}

// A source that cannot be listed is left out with a warning: one that is
// missing, and one that is no regular file (a device never ends, a FIFO
// waits for a writer), which is never opened. A time limit ends a run that
// waits.
TEST_F(QuorraProgram, MissingSourceIsAWarningOnly) {
    // The link itself is an ordinary directory entry; the refusal must depend on what it leads to.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.c");
    ASSERT_EQ(::mkfifo((dir / "fifo.c").c_str(), 0600), 0);
    const std::string refused = "': it exists and is not a regular file.\n";
    struct Case {
        std::string source;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"gone.c", "Could not open source file 'gone.c'.\n"},
        {"zero.c", "Could not open source file 'zero.c" + refused},
        {"fifo.c", "Could not open source file 'fifo.c" + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CoffBuilder b((dir / "app.o").string(), Q6X);
        b.addSection("code", 0, STYP_TEXT, {0, 0});
        b.addFile(c.source);
        b.addEof();
        b.addSymbol("main", 0, 1, C_EXT);
        ASSERT_TRUE(b.write());
        // The last argument is the limit in seconds, so a run that hangs on the device or the FIFO
        // fails instead of blocking the suite.
        auto result = run("quorra", {"app.o", "-v"}, dir, 10);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, banner() + "Warning - " + c.warning +
                                  "This file will not be present in the list file.\n"
                                  "Errors    : 0\nWarnings  : 1\n\n");
        // With its only source left out, the listing is just the first banner, although the
        // executable does hold code.
        EXPECT_EQ(readText(dir / "app.lst"), listingBanner(true));
    }
}

// The input has no extension of its own, so a dot in a directory name must not be taken for one.
// "build.v2/app" has to give "build.v2/app.cod", and "./app" must not shrink to ".cod".
TEST_F(QuorraProgram, OutputsLieBesideTheInput) {
    // A path longer than the directory's name field still gets its files.
    const std::string deep = std::string(70, 'd') + "/v1.2";
    for (const std::string& sub : {std::string("build.v2"), std::string("."), deep}) {
        SCOPED_TRACE(sub);
        std::filesystem::create_directories(dir / sub);
        CoffBuilder b((dir / sub / "app").string(), Q6X);
        b.addSection("code", 0, STYP_TEXT, {0, 0});
        ASSERT_TRUE(b.write());
        std::string input = sub + "/app";
        ASSERT_EQ(run("quorra", {input}, dir).exitCode, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / sub / "app.cod"));
        EXPECT_TRUE(std::filesystem::exists(dir / sub / "app.lst"));
        auto cod = Cod::make((dir / sub / "app.cod").string());
        ASSERT_TRUE(cod);
        // The deep path and file name make 83 characters, of which the directory entry keeps the
        // first 63; the file itself is still written under its full path. Shorter names pass
        // through substr unchanged.
        EXPECT_EQ(cod->directories[0].source(), (sub + "/app.cod").substr(0, 63));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".cod"));
}

// An absolute path is the input, never a switch; the outputs lie beside it.
TEST_F(QuorraProgram, AbsoluteInputPath) {
    // The argument starts with "/", the character that also introduces switches.
    CoffBuilder b((dir / "app.o").string(), Q6X);
    b.addSection("code", 0, STYP_TEXT, {0, 0});
    ASSERT_TRUE(b.write());
    auto r = run("quorra", {(dir / "app.o").string()}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "app.cod"));
    EXPECT_TRUE(std::filesystem::exists(dir / "app.lst"));
}

TEST_F(QuorraProgram, CommandLine) {
    CoffBuilder b((dir / "app.o").string(), Q6X);
    b.addSection("code", 0, STYP_TEXT, {0, 0});
    ASSERT_TRUE(b.write());
    CoffBuilder nocode((dir / "data.o").string(), Q6X);
    nocode.addSection("vars", 0, STYP_DATA, {1});
    ASSERT_TRUE(nocode.write());

    const std::string usage =
        "Usage: quorra [-n, /n <listingPageLength>] [-d, /d] [-q, /q] <coffFile>\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int exitCode;
        bool listing;
    };
    // A trailing -n without a value is a usage error, while -n followed by -q is accepted and
    // still writes the listing. -q silences even the usage text, so only the exit code tells of
    // the error. Switches work in either letter case, and a page length given together with /D
    // costs a warning but not the exit code.
    const std::vector<Case> cases = {
        {{}, banner() + usage, 1, false},
        {{"-q"}, "", 1, false},
        {{"app.o", "-n"}, banner() + usage, 1, false},
        {{"-x", "app.o"}, banner() + usage, 1, false},
        {{"-d", "-n", "5", "app.o"}, banner() + "Errors    : 0\n\n", 0, false},
        {{"/D", "/N", "5", "-v", "app.o"},
         banner() + "Warning - no listing file generated: /n switch ignored\n"
                    "Errors    : 0\nWarnings  : 1\n\n",
         0, false},
        {{"-n", "-q", "app.o"}, "", 0, true},
        {{"/N", "60", "app.o"}, banner() + "Errors    : 0\n\n", 0, true},
        {{"data.o"},
         banner() + "Error - Coff file 'data.o' must contain at least one 'code' or 'romdata' section.\n"
                    "Errors    : 1\n\n",
         1, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto result = run("quorra", c.args, dir);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(std::filesystem::exists(dir / "app.lst"), c.listing);
        // The debug file must exist exactly when the run succeeds, even if -d leaves out the
        // listing.
        EXPECT_EQ(std::filesystem::exists(dir / "app.cod"), c.exitCode == 0);
        // Outputs are removed after each case so that the next one cannot find files left by this
        // one. Removing a file that does not exist is not an error here.
        std::filesystem::remove(dir / "app.lst");
        std::filesystem::remove(dir / "app.cod");
        EXPECT_FALSE(std::filesystem::exists(dir / "data.cod"));
        EXPECT_FALSE(std::filesystem::exists(dir / "data.lst"));
    }
}

}  // namespace
