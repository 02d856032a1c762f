/*
 * Exercises the Coff model by building tables in memory, laying them out, writing an image and
 * reading it back. The order matters: a test fills the section, symbol, relocation and line
 * tables, calls preWrite so that the headers get their counts and file offsets, and then writes;
 * non-empty parts added after preWrite make the write fail. Reading goes through readImage for
 * bytes in memory and through Coff::make for files. Malformed input is made by patching or cutting
 * a good image at fixed byte offsets, and a refusal shows as null or false plus text taken by
 * captureOutput.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "fixtures.h"
#include "objfile/Coff.h"
#include "objfile/Error.h"

using namespace fixtures;

namespace {

// Binary mode keeps the bytes as they stand in the file, which the comparisons with an image rely
// on. A file that cannot be opened gives an empty string rather than an error, so callers must
// compare the size or the content to notice it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test passes its own name, because all of them share one temporary directory. The name may
// hold a subdirectory that does not exist, which is how the failing open is provoked.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "objfile_" + name;
}

}  // namespace

// The offsets add up from the record sizes: 20 bytes of file header, 18 of optional header and 40
// of section header put the raw data at 78. Four data bytes lead to 82, one 12-byte relocation to
// 94, three 20-byte symbol slots to 154, and the 4-byte string table length ends the image at 158.
// Other tests patch images at these same offsets, so a change of the sample object moves them too.
TEST(CoffLayout, WorkedExamplePlacesEveryPart) {
    Coff coff = sampleObject();
    coff.preWrite();
    const scnhdr& h = coff.cScnHdr[".code"];
    EXPECT_EQ(h.s_scnptr, 78u);
    EXPECT_EQ(h.s_relptr, 82u);
    EXPECT_EQ(h.s_nreloc, 1u);
    // Without line entries the pointer stays 0 instead of naming the place where they would have
    // stood.
    EXPECT_EQ(h.s_lnnoptr, 0u);
    EXPECT_EQ(h.s_size, 4u);
    EXPECT_EQ(coff.cFileHdr.f_symptr, 94u);
    EXPECT_EQ(coff.cFileHdr.f_nsyms, 3u);
    EXPECT_EQ(coff.cFileHdr.f_nscns, 1u);
    EXPECT_EQ(coff.cFileHdr.f_magic, COFF_MAGIC);
    EXPECT_EQ(coff.cFileHdr.f_timdat, 1700000000u);  // pinned by SOURCE_DATE_EPOCH
    EXPECT_EQ(coff.size(), 158u);

    std::string image = imageOf(coff);
    ASSERT_EQ(image.size(), 158u);
    EXPECT_EQ(le16(image, 0), 0x1240);
    EXPECT_EQ(le16(image, 16), 18);
    // Offset 20 is the start of the optional header and 6 the place of the field in it. The later
    // reads use the same form, start of the record plus offset of the field.
    EXPECT_EQ(le32(image, 20 + 6), 0x1234u);          // proc_type
    EXPECT_EQ(image.substr(38, 5), std::string(".code"));
    // The explicit length keeps the comparison to exactly four bytes, whatever their values are.
    EXPECT_EQ(image.substr(78, 4), std::string("\x12\x34\x56\x78", 4));
    EXPECT_EQ(le32(image, 82 + 4), 2u);               // r_symndx
    // le16 gives an unsigned value, so the cast is needed to see the stored 0xFFFD as -3.
    EXPECT_EQ(static_cast<std::int16_t>(le16(image, 82 + 8)), -3);
    EXPECT_EQ(image.substr(94, 5), std::string("_main"));
    // The length field counts its own four bytes, so an empty table holds 4, not 0.
    EXPECT_EQ(le32(image, 154), 4u);                  // empty string table
}

TEST(CoffLayout, RoundTripIsByteIdenticalAndSizeMatchesFile) {
    Coff coff = sampleObject();
    // A long section name, a long symbol name, line numbers and a udata section
    // exercise every part of the layout.
    coff.cStringTbl[4] = ".code_long_name";
    // String keys are file offsets from the start of the table, and the first string stands at 4,
    // behind the length. The section name has 15 characters and a NUL, so the next string must
    // start at 4 + 16 = 20. A wrong key here would make the table read back differ from this one.
    coff.cStringTbl[4 + 16] = "a_long_symbol_name";
    addSection(coff, 2, ".code_long_name", Coff::code, "\x01\x02");
    scnhdr bss;
    Coff::setName(bss, coff.cStringTbl, ".udata");
    Coff::setScnFlags(bss, Coff::udata, false, false, true);
    // This section is assembled by hand, and its three entries belong together: the number, the
    // header and the data, all under one name. s_size is not set here; preWrite takes the 100 from
    // the data.
    coff.cScnNum[3] = ".udata";
    coff.cScnHdr[".udata"] = bss;
    coff.cRawData[".udata"] = Data(100);
    coff_lineno line;
    line.l_lnno = 7;
    line.l_flags = 1;
    coff.cLineInfo[".code_long_name"].push_back(line);
    addSlot(coff, symbol("a_long_symbol_name", 1, 2, 0, C_STAT, 0, coff.cStringTbl), AUX_NONE);
    coff.preWrite();

    // Uninitialised data takes no bytes in the file, so the section keeps its size but has no file
    // pointer, and the 100 bytes do not count towards size().
    EXPECT_EQ(coff.cScnHdr[".udata"].s_scnptr, 0u);
    EXPECT_EQ(coff.cScnHdr[".udata"].s_size, 100u);
    std::string first = imageOf(coff);
    EXPECT_EQ(first.size(), coff.size());

    auto back = readImage(first);
    ASSERT_TRUE(back);
    // verify runs on the model that was read, so the indices and string offsets must hold after
    // the trip and not just before it.
    EXPECT_TRUE(back->verify());
    EXPECT_EQ(back->cScnNum, coff.cScnNum);
    EXPECT_EQ(back->cStringTbl, coff.cStringTbl);
    EXPECT_EQ(back->cSymbolKind, coff.cSymbolKind);
    EXPECT_EQ(back->cRawData[".udata"].size(), 100u);
    EXPECT_EQ(Coff::getName(back->cScnHdr[".code_long_name"], back->cStringTbl), ".code_long_name");
    EXPECT_EQ(back->size(), first.size());
    // Writing the model again without another preWrite works because the headers that were read
    // already describe the tables. Comparing the two images catches losses that the single field
    // checks above would miss.
    std::string second = imageOf(*back);
    EXPECT_EQ(first, second);
}

TEST(CoffLayout, ObjectWithoutSymbolsKeepsItsStringTable) {
    // No symbols: the string table stands behind the last section part, and
    // the reader must find it there (a long section name depends on it).
    Coff coff;
    // A Coff made from nothing needs this field set before writing, since write refuses an
    // optional header size other than 18. The sample object needs no such line.
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cStringTbl[4] = ".config_300001_main";
    addSection(coff, 1, ".config_300001_main", Coff::romdata, "\xFF");
    coff.preWrite();
    EXPECT_EQ(coff.cFileHdr.f_symptr, 0u);
    EXPECT_EQ(coff.cFileHdr.f_nsyms, 0u);
    std::string image = imageOf(coff);
    EXPECT_EQ(image.size(), coff.size());

    auto back = readImage(image);
    ASSERT_TRUE(back);
    // The name is longer than the eight bytes of the header field, so getting it back proves that
    // the reader located the string table although f_symptr is 0.
    EXPECT_EQ(back->cScnNum[1], ".config_300001_main");
    EXPECT_EQ(back->size(), image.size());
    EXPECT_EQ(imageOf(*back), image);

    Coff empty;
    empty.cFileHdr.f_opthdr = OPTHDR_SIZE;
    empty.preWrite();
    std::string bare = imageOf(empty);
    // The smallest image is 20 bytes of file header, 18 of optional header and the 4-byte string
    // table length: 42 bytes, with the length at offset 38.
    ASSERT_EQ(bare.size(), 42u);
    EXPECT_EQ(le32(bare, 38), 4u);
    auto bareBack = readImage(bare);
    ASSERT_TRUE(bareBack);
    EXPECT_TRUE(bareBack->cStringTbl.empty());
}

TEST(CoffLayout, FunctionLinePointerFindsFirstEntryOfItsFunction) {
    Coff coff = sampleObject();
    // Entries 0 to 2 carry no flag and index 2, entries 3 to 9 carry the flag and index 0, the
    // slot of the function. The first match is therefore entry 3.
    for (int k = 0; k < 10; ++k) {
        coff_lineno line;
        line.l_lnno = static_cast<std::uint16_t>(k + 1);
        bool mine = k >= 3;
        line.l_flags = mine ? 1 : 0;
        line.l_fcnndx = mine ? 0 : 2;
        coff.cLineInfo[".code"].push_back(line);
    }
    // An entry that names the function without the flag bit does not count.
    coff.cLineInfo[".code"][1].l_fcnndx = 0;
    coff.preWrite();
    const scnhdr& h = coff.cScnHdr[".code"];
    // The auxiliary slot 1 belongs to the function in slot 0. Line entries take 16 bytes, so entry
    // 3 lies 3 * 16 = 48 bytes behind the start of the section's lines. Had entry 1 counted, the
    // result would be 16.
    EXPECT_EQ(coff.aux<aux_fcn>(1).x_lnnoptr, h.s_lnnoptr + 48);
}

// The section header keeps both counts in 16 bits. 0x10000 entries are one more than 65535 and
// would be stored as 0, so write has to refuse them instead of producing a file that silently
// lacks them.
TEST(CoffLayout, MoreEntriesThanTheCountsHoldAreRefused) {
    struct Case {
        const char* what;
        bool relocs;
    };
    for (Case c : {Case{"relocation", true}, Case{"line-number", false}}) {
        SCOPED_TRACE(c.what);
        Coff coff = sampleObject();
        coff.cName = tempPath("too_many.o");
        if (c.relocs) {
            coff.cReloc[".code"].resize(0x10000);
        } else {
            coff.cLineInfo[".code"].resize(0x10000);
        }
        coff.preWrite();
        // A file left by an earlier run would make the last check fail for the wrong reason, so it
        // is removed before the write.
        std::remove(coff.cName.c_str());
        std::string out = captureOutput([&] { EXPECT_FALSE(coff.write()); });
        EXPECT_NE(out.find(std::string("has more than 65535 ") + c.what + " entries."),
                  std::string::npos)
            << out;
        EXPECT_FALSE(std::ifstream(coff.cName).good()) << "no file may be left behind";
    }
}

TEST(CoffLayout, ModelsWhoseHeadersDoNotDescribeTheImageAreRefused) {
    struct Case {
        const char* what;
        // Each change runs after preWrite, so the headers still describe the state before it. For
        // example, the sample has one relocation and s_nreloc says 1; after the push_back the
        // table holds two, and the header no longer matches.
        std::function<void(Coff&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"never laid out", [](Coff& c) { c.cFileHdr = filehdr{}; }, "is not laid out for writing."},
        {"relocation added after layout", [](Coff& c) { c.cReloc[".code"].push_back(reloc{}); },
         "is not laid out for writing."},
        {"data of an unnumbered section", [](Coff& c) { c.cRawData[".lost"] = Data(2); },
         "section '.lost' has no section number."},
        {"relocations of an unnumbered section", [](Coff& c) { c.cReloc[".lost"].push_back(reloc{}); },
         "section '.lost' has no section number."},
        {"line numbers of an unnumbered section", [](Coff& c) { c.cLineInfo[".lost"].push_back(coff_lineno{}); },
         "section '.lost' has no section number."},
        {"optional header size not 18", [](Coff& c) { c.cFileHdr.f_opthdr = 4; },
         "is not laid out for writing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is built anew for each case, so that one spoiled table cannot cause the
        // message expected of the next.
        Coff coff = sampleObject();
        coff.preWrite();
        c.spoil(coff);
        std::ostringstream sink;
        std::string out = captureOutput([&] { EXPECT_FALSE(coff.write(sink, 0)); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The refusal must come before the first byte goes out: a caller's stream cannot be rolled
        // back the way a file can be removed.
        EXPECT_TRUE(sink.str().empty());
    }
}

// Parts that hold nothing are no obstacle even without a section number:
// the image is the one without them.
TEST(CoffLayout, EmptyPartsOfUnnumberedSectionsAreNotWritten) {
    Coff plain = sampleObject();
    plain.preWrite();
    const std::string expected = imageOf(plain);
    Coff coff = sampleObject();
    coff.preWrite();
    coff.cRawData[".empty"] = Data(0);
    // operator[] alone creates the entry, so the name is present in the table with an empty
    // vector.
    coff.cReloc[".empty"];
    coff.cLineInfo[".empty"];
    EXPECT_EQ(imageOf(coff), expected);
}

// A name numbered twice shares one set of parts; a missing part is null.
TEST(CoffParts, InSectionNumberOrderWithEveryPartOfTheName) {
    Coff coff = sampleObject();
    addSection(coff, 2, "zeta", Coff::idata, "ab");
    addSection(coff, 3, "alpha", Coff::udata, "");
    coff.cScnNum[4] = "zeta";
    // The const reference selects the overload that returns ConstSectionParts; the next test uses
    // the other one.
    const Coff& model = coff;
    const std::vector<Coff::ConstSectionParts> parts = model.sectionParts();
    ASSERT_EQ(parts.size(), 4u);
    const char* names[] = {".code", "zeta", "alpha", "zeta"};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(parts[k].number, static_cast<int>(k + 1));
        EXPECT_EQ(*parts[k].name, names[k]);
        // The pointers are compared, not the contents: the parts must refer to the model's own
        // entries and not to copies.
        EXPECT_EQ(parts[k].header, &coff.cScnHdr.at(names[k]));
        EXPECT_EQ(parts[k].data, &coff.cRawData.at(names[k]));
        EXPECT_EQ(parts[k].firstOfName, k != 3);
    }
    EXPECT_EQ(parts[0].relocs, &coff.cReloc.at(".code"));
    EXPECT_EQ(parts[1].relocs, nullptr);
    EXPECT_EQ(parts[3].lines, nullptr);
}

// The parts of a name are found however the tables differ from the
// headers: data of a numbered section without a header, relocations of a
// name behind every header's name, and entries of no numbered section.
TEST(CoffParts, TablesHoldingNamesTheHeadersLack) {
    Coff coff;
    coff.cScnNum = {{1, "mid"}, {2, "alpha"}, {3, "beta"}, {4, "zzz"}};
    coff.cScnHdr["alpha"] = scnhdr{};
    coff.cScnHdr["mid"] = scnhdr{};
    coff.cRawData["aaa"] = Data(1);  // numbered by nothing
    coff.cRawData["alpha"] = Data(2);
    coff.cRawData["beta"] = Data(3);
    coff.cRawData["mid"] = Data(4);
    coff.cReloc["beta"].resize(1);
    coff.cReloc["mid"].resize(2);
    coff.cReloc["zzz"].resize(3);
    coff.cLineInfo["zzz"].resize(1);
    coff.cLineInfo["zzzz"].resize(1);  // numbered by nothing
    const std::vector<Coff::SectionParts> parts = coff.sectionParts();
    ASSERT_EQ(parts.size(), 4u);
    struct Expected {
        const char* name;
        bool header, data, relocs, lines;
    };
    const Expected expected[] = {
        {"mid", true, true, true, false},
        {"alpha", true, true, false, false},
        {"beta", false, true, true, false},
        {"zzz", false, false, true, true},
    };
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Expected& e = expected[k];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(*parts[k].name, e.name);
        // A part that the tables lack must come back as null. The lookup may not add an empty
        // entry to the table instead.
        EXPECT_EQ(parts[k].header, e.header ? &coff.cScnHdr.at(e.name) : nullptr);
        EXPECT_EQ(parts[k].data, e.data ? &coff.cRawData.at(e.name) : nullptr);
        EXPECT_EQ(parts[k].relocs, e.relocs ? &coff.cReloc.at(e.name) : nullptr);
        EXPECT_EQ(parts[k].lines, e.lines ? &coff.cLineInfo.at(e.name) : nullptr);
    }
}

TEST(CoffFiles, WriteAndMakeThroughTheFileSystem) {
    Coff coff = sampleObject();
    coff.cName = tempPath("sample.o");
    coff.preWrite();
    ASSERT_TRUE(coff.write());
    EXPECT_EQ(readFile(coff.cName).size(), 158u);
    // make takes the model's name from the path, which is why cName can be compared although the
    // image holds no file name.
    auto back = Coff::make(coff.cName);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cName, coff.cName);

    // The path names a directory that does not exist, so it serves for both the failing read here
    // and the failing write below.
    std::string missing = tempPath("no_such_dir/x.o");
    std::string out = captureOutput([&] { EXPECT_FALSE(Coff::make(missing)); });
    EXPECT_EQ(out, "Error - Could not open Coff file '" + missing + "' for reading: No such file or directory.\n");
    // A directory opens but yields no bytes.
    std::string dir = testing::TempDir();
    out = captureOutput([&] { EXPECT_FALSE(Coff::make(dir)); });
    EXPECT_NE(out.find("Error - "), std::string::npos) << out;

    Coff unwritable;
    unwritable.cName = missing;
    unwritable.cFileHdr.f_opthdr = OPTHDR_SIZE;
    unwritable.preWrite();
    // The message differs from that of reading: it names the parent directory in which no file
    // could be created, followed by the system's reason.
    out = captureOutput([&] { EXPECT_FALSE(unwritable.write()); });
    EXPECT_EQ(out, "Error - Could not open Coff file '" + missing + "' for writing: cannot create a file in '" +
                       std::filesystem::path(missing).parent_path().string() + "': No such file or directory.\n");
}

// A file is written a piece at a time and read back whole: an image of
// several pieces, with a section larger than a piece between small ones and
// records that straddle the pieces' ends, goes to the file byte for byte as
// the stream writer makes it, and is read back to the same image.
TEST(CoffFiles, ImagesOfManyPiecesGoOutAndComeBackWhole) {
    Coff coff;
    coff.cName = tempPath("pieces.o");
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    // Tracks the offset for the next string by hand. It starts at 4 behind the length field and
    // grows by the string's length plus one for the NUL: a_long_section_name has 19 characters, so
    // the string after it goes to 24.
    std::uint32_t nextString = 4;
    auto longName = [&](const std::string& name) {
        coff.cStringTbl[nextString] = name;
        nextString += static_cast<std::uint32_t>(name.size()) + 1;
        return name;
    };
    addSection(coff, 1, ".code", Coff::code, std::string(3, '\x12'));
    // The 70001 bytes are more than 65536, and the odd length, with 3-byte sections on both sides,
    // keeps the later records off round offsets.
    std::string large(70001, '\0');
    // k * 7 alone would repeat every 256 bytes. Adding k / 256 makes neighbouring blocks differ,
    // so a block written twice or moved by 256 bytes shows up in the comparison.
    for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>(k * 7 + k / 256);
    addSection(coff, 2, longName("a_long_section_name"), Coff::romdata, large);
    addSection(coff, 3, ".idata", Coff::idata, "xyz");
    // Names such as a_symbol_0 have ten characters, so each symbol adds a string as well. The 9001
    // slots alone make 180020 bytes, and the 5000 line entries below another 80000, which puts the
    // image over the size asserted later.
    for (int i = 0; coff.cSymbolTbl.size() < 9001; ++i)
        addSlot(coff, symbol(longName("a_symbol_" + std::to_string(i)), i, 1 + i % 3, 0, C_EXT, 0, coff.cStringTbl),
                AUX_NONE);
    for (std::uint32_t k = 0; k < 5000; ++k) {
        coff_lineno line;
        line.l_lnno = static_cast<std::uint16_t>(k + 1);
        line.l_paddr = k;
        coff.cLineInfo[".code"].push_back(line);
    }
    coff.preWrite();
    const std::string image = imageOf(coff);
    // Guards the test itself: were the image to shrink below four times 65536 bytes, the
    // comparisons would still pass without covering what they are meant for.
    ASSERT_GT(image.size(), 4u * 65536);
    ASSERT_TRUE(coff.write());
    // imageOf serves as the reference, so the path through the file and the path through a stream
    // are held to the same bytes.
    EXPECT_EQ(readFile(coff.cName), image);
    auto back = Coff::make(coff.cName);
    ASSERT_TRUE(back);
    EXPECT_EQ(imageOf(*back), image);
}

// File pointers in the headers count from the start of the member, so .code still says 78 although
// its data lies at 1078 in the file. The filler before and after it is not zero, so a read from
// the wrong base gives bytes that do not match.
TEST(CoffRead, MemberInsideALibraryReadsRelativeToItsStart) {
    Coff coff = sampleObject();
    coff.preWrite();
    std::string image = imageOf(coff);
    std::string file = std::string(1000, '\x55') + image + std::string(7, '\x66');
    auto back = readImage(file, "member.o", 1000);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cName, "member.o");
    EXPECT_EQ(imageOf(*back), image);
}

TEST(CoffRead, MagicNumbersAreChecked) {
    Coff coff = sampleObject();
    coff.preWrite();
    std::string image = imageOf(coff);
    struct Case {
        std::uint16_t magic;
        const char* message;
    };
    for (Case c : {Case{0x1234, "Error - Coff file format for 'x.o' is out of date.\n"},
                   Case{0x1241, "Error - Coff file 'x.o' does not appear to be a valid COFF file.\n"}}) {
        std::string bad = image;
        // The magic number is stored low byte first, as in the rest of the image: 0x1234 becomes
        // 0x34, 0x12.
        bad[0] = static_cast<char>(c.magic & 0xFF);
        bad[1] = static_cast<char>(c.magic >> 8);
        std::string out = captureOutput([&] { EXPECT_FALSE(readImage(bad, "x.o")); });
        EXPECT_EQ(out, c.message);
    }
}

// The object has a relocation, a line entry and a long name, so the cuts fall into each kind of
// record. Even losing just the last byte must fail, since that byte is the NUL of the string and
// counts in the table's length.
TEST(CoffRead, EveryTruncationIsReportedNotCrashed) {
    Coff coff = sampleObject();
    coff.cStringTbl[4] = "a_long_symbol_name";
    addSlot(coff, symbol("a_long_symbol_name", 1, 1, 0, C_STAT, 0, coff.cStringTbl), AUX_NONE);
    coff_lineno line;
    line.l_lnno = 3;
    coff.cLineInfo[".code"].push_back(line);
    coff.preWrite();
    std::string image = imageOf(coff);
    for (std::size_t n = 0; n < image.size(); ++n) {
        SCOPED_TRACE(n);
        int before = Error::errors();
        std::string out = captureOutput([&] { EXPECT_FALSE(readImage(image.substr(0, n))); });
        // Returning null is not enough: the error count must rise too, since a caller may decide
        // on success by that count.
        EXPECT_GT(Error::errors(), before);
        EXPECT_NE(out.find("could not read"), std::string::npos) << out;
    }
    // The uncut image must read, or the loop could pass for a reason that has nothing to do with
    // truncation.
    EXPECT_TRUE(readImage(image));
}

TEST(CoffRead, CorruptCountsAndPointersAreBoundedByTheFile) {
    Coff coff = sampleObject();
    coff.preWrite();
    const std::string image = imageOf(coff);
    // Works on a copy of the good image, so a case carries just its own damage. The value is
    // spread low byte first over the four bytes from at.
    auto patch32 = [&](std::size_t at, std::uint32_t v) {
        std::string bad = image;
        for (int i = 0; i < 4; ++i) {
            bad[at + i] = static_cast<char>(v >> (8 * i));
        }
        return bad;
    };
    struct Case {
        const char* what;
        std::string image;
        const char* message;
    };
    // The first section header starts at 20 + 18 = 38. In it the size is at 16, the raw data
    // pointer at 20 and the relocation pointer at 24. In the file header the symbol pointer is at
    // 8 and the symbol count at 12.
    const std::size_t scn = 38;
    Case cases[] = {
        {"huge symbol count", patch32(12, 0x7FFFFFFF), "could not read string table length."},
        {"symbol pointer past the end", patch32(8, 0xFFFFFF00), "could not read string table length."},
        {"huge string table length", patch32(154, 0xFFFFFFF0), "could not read string table."},
        {"raw data past the end", patch32(scn + 16, 0x40000000), "could not read raw data."},
        {"huge zero-filled section", patch32(scn + 20, 0) .replace(scn + 16, 4, std::string("\0\0\0\x7f", 4)),
         "could not read raw data."},
        {"relocations past the end", patch32(scn + 24, 0xFFFFFFF0), "could not read relocation info."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = captureOutput([&] { EXPECT_FALSE(readImage(c.image)); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(CoffRead, UnterminatedLastStringStaysInsideTheTable) {
    Coff coff = sampleObject();
    coff.cStringTbl[4] = "first_long_name";
    // The first name takes 15 characters and a NUL, so the second starts at 20. It has 16
    // characters and a NUL, which makes the length field 4 + 16 + 17 = 37.
    coff.cStringTbl[20] = "second_long_name";
    coff.preWrite();
    std::string image = imageOf(coff);
    image.pop_back();  // the last NUL
    // Byte 154 is the low byte of the length, which goes from 37 to 36 so that length and file
    // still agree. Otherwise the read would fail as a truncation, and the missing NUL would not be
    // reached.
    image[154] = static_cast<char>(image[154] - 1);  // the length no longer counts it
    auto back = readImage(image);
    ASSERT_TRUE(back);
    // The string without its NUL is left out of the table; the one before it is kept, and the read
    // still succeeds.
    EXPECT_EQ(back->cStringTbl.size(), 1u);
    EXPECT_EQ(back->cStringTbl[4], "first_long_name");
}

TEST(CoffRead, AuxiliarySlotsWithoutAKnownKindAreNeverSymbols) {
    Coff coff;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    addSection(coff, 1, ".code", Coff::code, "\0\0");
    // A plain int variable carrying two auxiliary slots that no rule describes;
    // the slots hold what would read as an external definition.
    addSlot(coff, symbol("plain", 0, 1, 4, C_STAT, 2), AUX_NONE);
    // These two slots are written as full symbol records. A reader that did not skip the two slots
    // announced by the symbol before them would see external definitions of fake and fake2.
    addSlot(coff, symbol("fake", 0, 1, 0, C_EXT, 0), AUX_UNKNOWN);
    addSlot(coff, symbol("fake2", 0, 1, 0, C_EXT, 0), AUX_UNKNOWN);
    addSlot(coff, symbol("real", 0, 1, 0, C_EXT, 0), AUX_NONE);
    coff.preWrite();
    std::string image = imageOf(coff);
    auto back = readImage(image);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cSymbolKind, (std::vector<int>{AUX_NONE, AUX_UNKNOWN, AUX_UNKNOWN, AUX_NONE}));
    // The bytes of slots of unknown kind are carried through unchanged, even though the reader
    // cannot say what they hold.
    EXPECT_EQ(imageOf(*back), image);
}

// A symbol whose auxiliary entries run past the end of the table is refused:
// kept, it would take the next object's symbols for its auxiliary entries
// once the linker merges the tables.
TEST(CoffRead, AuxiliaryEntriesRunningPastTheTableAreRefused) {
    struct Case {
        std::size_t slot;
        std::uint8_t numaux;
    };
    // A symbol fits if slot + 1 + numaux is at most the slot count, here 3. The cases give 2 + 1 +
    // 5 = 8, 2 + 1 + 1 = 4 and 0 + 1 + 3 = 4, so two of them miss by a single slot.
    for (const Case c : {Case{2, 5}, Case{2, 1}, Case{0, 3}}) {
        Coff coff = sampleObject();
        ASSERT_EQ(coff.cSymbolTbl.size(), 3u);
        coff.cSymbolTbl[c.slot].n_numaux = c.numaux;
        coff.preWrite();
        std::string image = imageOf(coff);
        std::string out = captureOutput([&] { EXPECT_FALSE(readImage(image, "x.o")); });
        EXPECT_EQ(out, "Error - Coff file 'x.o' symbol[" + std::to_string(c.slot) +
                           "] has auxiliary entries past the end of the symbol table.\n")
            << c.slot << " " << int{c.numaux};
    }
}

TEST(CoffRead, SizeZeroSectionIgnoresItsCountsAndUdataReadsZeroFilled) {
    Coff coff = sampleObject();
    scnhdr bss;
    Coff::setName(bss, coff.cStringTbl, ".bss");
    Coff::setScnFlags(bss, Coff::udata, false, false, false);
    coff.cScnNum[2] = ".bss";
    coff.cScnHdr[".bss"] = bss;
    coff.cRawData[".bss"] = Data(16);
    coff.preWrite();
    std::string image = imageOf(coff);
    // Make .code claim size 0 while keeping its relocation count.
    std::string bad = image;
    // Offset 38 + 16 is s_size of the first section header. The relocation count and pointer stay
    // as they were, which sets a size of 0 against a count of 1.
    bad.replace(38 + 16, 4, std::string(4, '\0'));
    auto back = readImage(bad);
    ASSERT_TRUE(back);
    // count is used because operator[] would create the entry whose absence is being checked.
    EXPECT_EQ(back->cRawData.count(".code"), 0u);
    EXPECT_EQ(back->cReloc.count(".code"), 0u);
    ASSERT_EQ(back->cRawData[".bss"].size(), 16u);
    // The last of the 16 bytes is read, which shows that the whole range is filled with zeros
    // although the file has no bytes for it.
    EXPECT_EQ(back->cRawData[".bss"].bytes()[15], 0);

    auto good = readImage(image);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->cScnHdr[".bss"].s_scnptr, 0u);
    EXPECT_EQ(imageOf(*good), image);
}

// Uninitialised data and activation records reserve memory without bytes in
// the file: an object read back writes again as it was (a librarian copies
// every member so).
TEST(CoffRead, SectionsWithoutBytesWriteBackAsRead) {
    // Both types follow the same rule: preWrite records the size from the data but leaves the file
    // pointer at 0, and the reader rebuilds data of that size.
    for (Coff::ScnType type : {Coff::udata, Coff::actrec}) {
        SCOPED_TRACE(Coff::scnTypeName(type));
        Coff coff = sampleObject();
        scnhdr h;
        Coff::setName(h, coff.cStringTbl, ".frame");
        Coff::setScnFlags(h, type, false, false, false);
        coff.cScnNum[2] = ".frame";
        coff.cScnHdr[".frame"] = h;
        coff.cRawData[".frame"] = Data(6);
        coff.preWrite();
        EXPECT_EQ(coff.cScnHdr[".frame"].s_scnptr, 0u);
        EXPECT_EQ(coff.cScnHdr[".frame"].s_size, 6u);
        std::string image = imageOf(coff);
        auto back = readImage(image);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->cRawData[".frame"].size(), 6u);
        EXPECT_EQ(imageOf(*back), image);
    }
}

// Hand-made image in the older layout: a 4-byte optional header, 10-byte
// relocations, 6-byte line entries and a ".file" auxiliary entry holding its
// name inline.
TEST(CoffRead, OlderLayoutIsConverted) {
    std::string img;
    // The helpers append fields low byte first, and putName pads with NULs to a fixed width. No
    // name passed in may be longer than its width, or the subtraction would wrap round.
    auto put16 = [&](std::uint16_t v) { img += static_cast<char>(v); img += static_cast<char>(v >> 8); };
    auto put32 = [&](std::uint32_t v) { put16(static_cast<std::uint16_t>(v)); put16(static_cast<std::uint16_t>(v >> 16)); };
    auto putName = [&](const std::string& n, std::size_t width) { img += n; img += std::string(width - n.size(), '\0'); };
    // file header: 1 section, symbols at 94, 4 slots, 4-byte optional header
    const std::uint32_t hdrEnd = 20 + 4 + 40;          // 64
    // The offsets come out as 64 for the code, 68 for the relocations, 88 for the line entries and
    // 112 for the symbols. They have to match the order in which the bytes are appended below,
    // because nothing else ties the two together.
    const std::uint32_t raw = hdrEnd;                  // 4 bytes of code
    const std::uint32_t rel = raw + 4;                 // 2 relocations x 10
    const std::uint32_t lines = rel + 20;              // 4 line entries x 6
    const std::uint32_t syms = lines + 24;             // 4 slots x 20
    put16(COFF_MAGIC); put16(1); put32(0); put32(syms); put32(4); put16(4); put16(0);
    put32(0xDEADBEEF);                                 // uninterpreted optional header
    putName(".code", 8); put32(0); put32(0); put32(4); put32(raw); put32(rel); put32(lines);
    put16(2); put16(4); put32(STYP_TEXT);
    img += std::string("\x01\x02\x03\x04", 4);
    // An older relocation is an address, a symbol index and a 16-bit type. The odd type value lets
    // the checks below see that it is replaced and not copied.
    put32(0); put32(2); put16(0x7777);
    put32(2); put32(3); put16(0x7777);
    // The second field of an entry is the line number. With 0 there, the first field is a symbol
    // index instead of an address and sets the function for the entries that follow it.
    put32(1); put16(10);     // a line before any function
    put32(3); put16(0);      // function at index 3 starts
    put32(0); put16(11);
    put32(2); put16(12);
    // .file with its name inline in the auxiliary slot, then a function
    putName(".file", 8); put32(0); put16(static_cast<std::uint16_t>(N_DEBUG)); put32(0); img += static_cast<char>(C_FILE); img += '\x01';
    putName("prog.c", 20);
    putName("_f", 8); put32(0); put16(1); put32(DT_FCN << N_BTSHFT); img += static_cast<char>(C_EXT); img += '\x00';
    putName("_g", 8); put32(0); put16(1); put32(0); img += static_cast<char>(C_LABEL); img += '\x00';
    put32(4);                // empty string table

    std::unique_ptr<Coff> coff;
    int before = Error::errors();
    std::string out = captureOutput([&] { coff = readImage(img, "old.o"); });
    ASSERT_TRUE(coff);
    // The missing optional header is reported and counted as an error, yet the object is still
    // returned. Null and the error count therefore tell a caller different things.
    EXPECT_EQ(Error::errors(), before + 1);
    EXPECT_EQ(out, "Error - Coff file 'old.o' missing optional file header.\n");

    // The inline name moves into the string table at offset 4, and the auxiliary entry then refers
    // to it by offset, as in the current layout.
    EXPECT_EQ(coff->cStringTbl, (StringTable{{4, "prog.c"}}));
    aux_file file = coff->aux<aux_file>(1);
    EXPECT_EQ(file.x_offset, 4u);
    EXPECT_EQ(file.x_incline, 0u);
    EXPECT_EQ(Coff::getName(file, coff->cStringTbl), "prog.c");

    const auto& relocs = coff->cReloc[".code"];
    ASSERT_EQ(relocs.size(), 2u);
    EXPECT_EQ(relocs[1].r_vaddr, 2u);
    EXPECT_EQ(relocs[1].r_symndx, 3u);
    // The older records have no offset field, so conversion gives 0, and the type becomes
    // RELOCT_LOW whatever was stored.
    EXPECT_EQ(relocs[1].r_offset, 0);
    EXPECT_EQ(relocs[1].r_type, RELOCT_LOW);

    const auto& lineInfo = coff->cLineInfo[".code"];
    // Four entries go in and three come out, because the marker with line number 0 is used up. The
    // entry before it gets function index 0, the two behind it get 3.
    ASSERT_EQ(lineInfo.size(), 3u);
    EXPECT_EQ(lineInfo[0].l_fcnndx, 0u);
    EXPECT_EQ(lineInfo[0].l_paddr, 1u);
    EXPECT_EQ(lineInfo[1].l_lnno, 11);
    EXPECT_EQ(lineInfo[1].l_fcnndx, 3u);
    EXPECT_EQ(lineInfo[2].l_paddr, 2u);
    for (const coff_lineno& l : lineInfo) {
        EXPECT_EQ(l.l_flags, 1);
        EXPECT_EQ(l.l_srcndx, 0u);
    }
    // The four bytes of the short optional header are skipped, so the field keeps 0 and shows
    // nothing of 0xDEADBEEF.
    EXPECT_EQ(coff->cOptHdr.proc_type, 0u);
}

TEST(CoffVerify, ReportsEveryBrokenIndex) {
    Coff coff = sampleObject();
    coff.preWrite();
    EXPECT_TRUE(coff.verify());

    coff.cName = "v.o";
    coff.cSymbolTbl[0].n_scnum = 7;
    coff.cSymbolTbl[2].set_n_offset(99);
    coff.cScnHdr[".code"].set_s_offset(55);
    // The sound relocation is copied to index 1 before index 0 is broken, so the report has to
    // name reloc[0] alone.
    coff.cReloc[".code"].push_back(coff.cReloc[".code"][0]);
    coff.cReloc[".code"][0].r_symndx = 3;  // equal to the slot count
    aux_fcn fcn;
    // The object has three slots, so 3 is the first index out of range. The tests of relocation
    // and line indices use the same value to catch a check that allows one too many.
    fcn.x_endndx = 3;
    coff.setAux(1, fcn);
    coff_lineno line;
    line.l_srcndx = 3;
    line.l_fcnndx = 3;
    // No section has the name .data. Line entries are still checked under their own key, not just
    // those of numbered sections.
    coff.cLineInfo[".data"].push_back(line);
    scnhdr extra;
    Coff::setName(extra, coff.cStringTbl, ".extra");
    coff.cScnHdr[".extra"] = extra;

    std::string out = captureOutput([&] { EXPECT_FALSE(coff.verify()); });
    // The whole text is compared, so the order of the checks is fixed as well: symbols, section
    // headers, relocations, auxiliary entries, line entries and last the two section counts.
    // verify goes on after a finding instead of stopping at the first.
    EXPECT_EQ(out,
              "Error - Coff file 'v.o' symbol[0] has an invalid n_scnum.\n"
              "Error - Coff file 'v.o' symbol[2] has an invalid n_offset.\n"
              "Error - Coff file 'v.o' section[0] has an invalid s_offset.\n"
              "Error - Coff file 'v.o', section '.code' reloc[0] has an invalid r_symndx.\n"
              "Error - Coff file 'v.o' symbol[1] has an invalid index.\n"
              "Error - Coff file 'v.o', section '.data' line[0] has an invalid l_srcndx.\n"
              "Error - Coff file 'v.o', section '.data' line[0] has an invalid l_fcnndx.\n"
              "Error - Coff file 'v.o', cScnHdr.size() != cScnNum.size() . \n");
}

TEST(CoffVerify, EdgesOfTheIndexChecks) {
    Coff coff = sampleObject();
    aux_fcn_calls call;
    // The marker stands for a call without a known callee. It is not a slot index, so the range
    // check must let it pass.
    call.x_calleendx = aux_fcn_calls::CALL_THROUGH_POINTER;
    coff.cSymbolTbl[0].n_numaux = 2;
    // cSymbolTbl and cSymbolKind run in parallel, so a slot has to be inserted into both at the
    // same position, and n_numaux of the owner must grow with it.
    coff.cSymbolTbl.insert(coff.cSymbolTbl.begin() + 2, fromAux(call));
    coff.cSymbolKind.insert(coff.cSymbolKind.begin() + 2, AUX_FCN_CALLS);
    // The insertion pushes the relocation's target from slot 2 to slot 3. With four slots, 3 is
    // now the highest valid index; the same value was out of range with three.
    coff.cReloc[".code"][0].r_symndx = 3;
    EXPECT_TRUE(coff.verify());

    Coff noSymbols;
    noSymbols.cName = "n.o";
    addSection(noSymbols, 1, ".code", Coff::code, "ab");
    noSymbols.cReloc[".code"].push_back(reloc{});
    noSymbols.cLineInfo[".code"].push_back(coff_lineno{});
    std::string out = captureOutput([&] { EXPECT_FALSE(noSymbols.verify()); });
    // Relocations without symbols give one report for the object, not one per entry, and the line
    // entry with its zero indices adds none.
    EXPECT_EQ(out, "Error - Coff file 'n.o' has relocation entries but an empty symbol table.\n");
}

TEST(CoffRead, DuplicateSectionNamesAreKeptApartByNumber) {
    Coff coff;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    addSection(coff, 1, ".data", Coff::idata, "a");
    addSection(coff, 2, ".datb", Coff::idata, "bb");
    coff.preWrite();
    std::string image = imageOf(coff);
    // The second section header starts at 38 + 40 = 78, and byte 4 of its name is the last letter
    // of .datb.
    image[38 + 40 + 4] = 'a';  // second header now also ".data"
    auto back = readImage(image, "d.o");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cScnNum.size(), 2u);
    // Headers are keyed by name, so the second replaces the first and its size of 2 remains, while
    // cScnNum keeps both numbers. This difference in size is what verify reports.
    EXPECT_EQ(back->cScnHdr.size(), 1u);
    EXPECT_EQ(back->cScnHdr[".data"].s_size, 2u);
    std::string out = captureOutput([&] { EXPECT_FALSE(back->verify()); });
    EXPECT_NE(out.find("cScnHdr.size() != cScnNum.size()"), std::string::npos);
    std::ostringstream sink;
    // Only one header is left for two numbers, so the model no longer describes the image it came
    // from, and write refuses it.
    captureOutput([&] { EXPECT_FALSE(back->write(sink, 0)); });
}

TEST(CoffNames, InlineStringTableAndEmptyNames) {
    // The keys follow from the lengths: nine characters and a NUL lead from 4 to 14, five and a
    // NUL from 14 to 20. The same string appears at 4 and at 20 to show which one setName picks.
    StringTable strings{{4, "nine_char"}, {14, "other"}, {20, "nine_char"}};
    struct Case {
        std::string name;
        bool inTable;
        std::uint32_t offset;
    };
    // Eight characters just fill the inline field and leave no room for a NUL, so getName may not
    // look for one beyond the eighth byte. The ninth character is what sends a name to the string
    // table.
    for (const Case& c : {Case{"eight_ch", false, 0}, Case{"nine_char", true, 4}, Case{"", false, 0},
                          Case{"a", false, 0}}) {
        SCOPED_TRACE(c.name);
        syment s;
        Coff::setName(s, strings, c.name);
        EXPECT_EQ(Coff::needsString(s), c.inTable);
        if (c.inTable) {
            EXPECT_EQ(s._n_offset(), c.offset);  // the lowest matching key
        }
        EXPECT_EQ(Coff::getName(s, strings), c.name);
        scnhdr h;
        Coff::setName(h, strings, c.name);
        EXPECT_EQ(Coff::getName(h, strings), c.name);
    }
    syment empty;
    Coff::setName(empty, strings, "");
    // Four zero bytes at the start of the field mark a name held in the string table. An empty
    // name therefore needs a nonzero byte behind its NUL, or it would be taken for an offset.
    EXPECT_EQ(empty._n_name[0], 0);
    EXPECT_EQ(empty._n_name[1], 1);
}

TEST(CoffNamesDeathTest, FatalMessagesNameTheRecord) {
    StringTable strings;
    syment s;
    s.set_n_offset(8);
    scnhdr h;
    h.set_s_offset(8);
    aux_file f;
    f.x_offset = 9;
    // The message goes to standard output; the death test checks the status,
    // and the text is checked through a child that routes stdout to stderr.
    auto run = [](auto body) {
        std::fflush(stdout);
        // EXPECT_EXIT matches its pattern against the child's standard error, while the messages
        // go to standard output. The redirection happens in the child, so the output of the test
        // process itself is not changed. Flushing first sends text already buffered to its old
        // target.
        dup2(2, 1);
        body();
    };
    EXPECT_EXIT(run([&] { Coff::getName(s, strings); }), testing::ExitedWithCode(1),
                "Error - Unable to find symbol name in string table.\nErrors    : ");
    EXPECT_EXIT(run([&] { Coff::getName(h, strings); }), testing::ExitedWithCode(1),
                "Unable to find section name in string table.");
    EXPECT_EXIT(run([&] { Coff::getName(f, strings); }), testing::ExitedWithCode(1),
                "Unable to find aux_file name in string table.");
    EXPECT_EXIT(run([&] { Coff::setName(s, strings, "nine_char"); }), testing::ExitedWithCode(1),
                "Could not find symbol name 'nine_char' in string table.");
    EXPECT_EXIT(run([&] { Coff::setName(h, strings, "nine_char"); }), testing::ExitedWithCode(1),
                "Could not find section name 'nine_char' in string table.");
}

TEST(CoffSections, FlagsAndTypes) {
    scnhdr h;
    // Starts with bits that must disappear: setScnFlags replaces the old type and the overlay bit
    // instead of adding to them.
    h.s_flags = STYP_OVERLAY | STYP_DATA;
    Coff::setScnFlags(h, Coff::actrec, true, true, true);
    EXPECT_EQ(h.s_flags, STYP_ACTREC | STYP_ABS | STYP_SHARED | STYP_ACCESS);
    EXPECT_FALSE(Coff::isOverlay(h));
    EXPECT_TRUE(Coff::isAbs(h) && Coff::isShared(h) && Coff::isAccess(h));

    struct Case {
        std::uint32_t flags;
        Coff::ScnType type;
    };
    // Several type bits may be set at once, and the order of the tests in getScnType decides: text
    // wins over data, data over bss, and bss over an activation record. STYP_ABS is not a type
    // bit, so alone it gives unknown.
    for (Case c : {Case{0, Coff::unknown}, Case{STYP_ABS, Coff::unknown}, Case{STYP_TEXT | STYP_DATA, Coff::code},
                   Case{STYP_BSS | STYP_DATA, Coff::idata}, Case{STYP_BSS | STYP_ACTREC, Coff::udata},
                   Case{STYP_DATA_ROM, Coff::romdata}, Case{STYP_ACTREC, Coff::actrec}}) {
        h.s_flags = c.flags;
        EXPECT_EQ(Coff::getScnType(h), c.type) << std::hex << c.flags;
    }
}

TEST(CoffModel, CopiesAreIndependent) {
    Coff coff = sampleObject();
    Coff copy(coff);
    // Raw data is the part where a shallow copy would show: writing a byte through the copy must
    // not reach the original's buffer.
    copy.cRawData[".code"].bytes()[0] = 0;
    copy.cSymbolTbl[0].n_value = 9;
    EXPECT_EQ(coff.cRawData[".code"].bytes()[0], 0x12);
    EXPECT_EQ(coff.cSymbolTbl[0].n_value, 0u);
    Coff& same = copy;
    // The reference makes this an assignment of the object to itself, which must keep the
    // contents. An assignment that clears its target first would lose them.
    copy = same;
    EXPECT_EQ(copy.cSymbolTbl[0].n_value, 9u);
}

TEST(CoffModel, DumpShowsEveryPart) {
    Coff coff = sampleObject();
    coff.cStringTbl[4] = "long_string";
    coff.preWrite();
    std::ostringstream out;
    coff.print(out);
    std::string text = out.str();
    // The values are those of the worked layout: 4672 is 0x1240 and 0x5e is 94, the symbol
    // pointer. The string added above does not move it, because strings stand behind the symbols.
    // Only excerpts are searched, so text between them may change freely.
    for (const char* expected :
         {"CoffFile: \nFile Header: \nf_magic=4672\n", "f_symptr=0x0000005e\n", "f_flags=0x0000\n",
          "Optional Header: \n", "proc_type=0x00001234\n", "Section Header: \n_s_name=.code\n",
          "Relocation: r_vaddr=0x00000002, r_symndx=2, r_offset=-3, r_type=1\n",
          "Raw Data: \n12345678\n", "Symbol Table: \nIndex[0]= Symbol: _n_name=_main, n_value=0x00000000, "
                                "n_scnum=1, n_type=0x00000040, n_sclass=2, n_numaux=1\n",
          "Index[1]= Aux Fcn: x_tagndx=0 (unused?), x_size=0 (unused?), x_lnnoptr=0x00000000, "
          "x_endndx=0, x_actscnum=0\n",
          "String Table: \nOffset[4]= long_string\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n--- in ---\n" << text;
    }
}

TEST(CoffRead, UninitialisedSectionsAreBoundedByTheLargestMemory) {
    struct Case {
        std::uint32_t size;
        bool reads;
    };
    // The limit is 2 MiB inclusive: 2097152 bytes are read and one more is refused. The file is no
    // help here, since its size is the same in all three cases.
    for (Case c : {Case{4096, true}, Case{2u * 1024 * 1024, true}, Case{2u * 1024 * 1024 + 1, false}}) {
        SCOPED_TRACE(c.size);
        Coff coff;
        coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
        addSection(coff, 1, ".bss", Coff::udata, "");
        coff.cRawData[".bss"] = Data(c.size);
        coff.preWrite();
        std::string image = imageOf(coff);
        // The size is 20 + 18 + 40 + 4: three headers and the string table length, with nothing
        // for the section's data.
        EXPECT_EQ(image.size(), 82u);
        std::unique_ptr<Coff> back;
        std::string out = captureOutput([&] { back = readImage(image); });
        EXPECT_EQ(back != nullptr, c.reads) << out;
    }
}

// The symbol table is read a window at a time: symbols whose auxiliary
// entries straddle a window's end must keep their slots and kinds.
TEST(CoffRead, LargeSymbolTablesReadAcrossWindows) {
    Coff coff;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    addSection(coff, 1, ".code", Coff::code, "\0\0");
    // Functions with one auxiliary entry and plain symbols, shifted by one
    // slot now and then so that pairs cross every window boundary in turn.
    for (int i = 0; coff.cSymbolTbl.size() < 9000; ++i) {
        // A round of seven steps gives six pairs and one single slot, 13 slots in all. As 13 is
        // odd, pairs start on even slots in one round and on odd slots in the next, so a window of
        // any even length is met both ways.
        if (i % 7 == 3) {
            addSlot(coff, symbol("v" + std::to_string(i), i, 1, 4, C_STAT, 0, coff.cStringTbl), AUX_NONE);
            continue;
        }
        addSlot(coff, symbol("f" + std::to_string(i), i, 1, DT_FCN << N_BTSHFT, C_EXT, 1, coff.cStringTbl),
                AUX_NONE);
        addSlot(coff, fromAux(aux_fcn{}), AUX_FCN);
    }
    coff.preWrite();
    std::string image = imageOf(coff);
    auto back = readImage(image);
    ASSERT_TRUE(back);
    // The kinds are derived while reading, so an auxiliary slot taken for a symbol after a
    // window's end changes this vector. The image comparison alone would not show it if the bytes
    // were copied unchanged.
    EXPECT_EQ(back->cSymbolKind, coff.cSymbolKind);
    EXPECT_EQ(imageOf(*back), image);
}

// makeSections keeps only what a converter of the image needs, and refuses
// exactly the files make refuses, with the same reports.
TEST(CoffRead, SectionsOnlyReadKeepsTheImageAndTheChecks) {
    Coff coff = sampleObject();
    coff.cStringTbl[4] = "a_long_symbol_name";
    addSlot(coff, symbol("a_long_symbol_name", 1, 1, 0, C_STAT, 0, coff.cStringTbl), AUX_NONE);
    addSection(coff, 2, ".romd", Coff::romdata, "xyz");
    coff_lineno line;
    line.l_lnno = 3;
    coff.cLineInfo[".code"].push_back(line);
    coff.preWrite();
    const std::string image = imageOf(coff);
    const std::string path = tempPath("sections.o");
    // Puts the same bytes through both readers and requires the same reports and the same verdict.
    // Callers then need to check just one of the two results.
    auto both = [&](const std::string& bytes) {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before make opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        std::unique_ptr<Coff> whole, sections;
        std::string wholeOut = captureOutput([&] { whole = Coff::make(path); });
        std::string sectionsOut = captureOutput([&] { sections = Coff::makeSections(path); });
        EXPECT_EQ(sectionsOut, wholeOut);
        EXPECT_EQ(sections == nullptr, whole == nullptr);
        return std::make_pair(std::move(whole), std::move(sections));
    };

    auto [whole, sections] = both(image);
    ASSERT_TRUE(whole && sections);
    EXPECT_TRUE(sections->cSymbolTbl.empty());
    // The image does hold symbols, a relocation and a line entry, so empty tables here mean that
    // they were dropped and not that they were missing.
    EXPECT_TRUE(sections->cLineInfo.empty());
    EXPECT_TRUE(sections->cReloc.empty());
    EXPECT_EQ(sections->cScnNum, whole->cScnNum);
    EXPECT_EQ(sections->cOptHdr.rom_width_bits, 16u);
    ASSERT_EQ(sections->cRawData.size(), 2u);
    for (const auto& [name, data] : whole->cRawData) {
        ASSERT_EQ(sections->cRawData.count(name), 1u) << name;
        const Data& kept = sections->cRawData.at(name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.bytes()), kept.size()),
                  std::string(reinterpret_cast<const char*>(data.bytes()), data.size()));
    }

    for (std::size_t n = 0; n < image.size(); ++n) {
        SCOPED_TRACE(n);
        auto [w, s] = both(image.substr(0, n));
        // Checking one result is enough, since the helper has already required both readers to
        // agree on null.
        EXPECT_FALSE(s);
    }
    // Counts and pointers of the parts it does not keep still bound by the file.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        std::string bad = image;
        for (int i = 0; i < 4; ++i) bad[at + i] = static_cast<char>(v >> (8 * i));
        return bad;
    };
    const std::size_t scn = 38;
    // The patched fields are the relocation pointer, the line pointer and the symbol count.
    // makeSections keeps none of these tables but must still refuse the file as make does.
    for (const std::string& bad : {patched(scn + 24, 0xFFFFFFF0), patched(scn + 28, 0xFFFFFFF0),
                                   patched(12, 0x7FFFFFFF)}) {
        auto [w, s] = both(bad);
        EXPECT_FALSE(s);
    }
    Coff tooMany = coff;
    // The last slot is the symbol added above, and it now announces two auxiliary entries although
    // no slot follows it. The reader that drops the symbols has to find this as well.
    tooMany.cSymbolTbl.back().n_numaux = 2;
    tooMany.preWrite();
    auto [w, s] = both(imageOf(tooMany));
    EXPECT_FALSE(s);
    std::remove(path.c_str());
}
