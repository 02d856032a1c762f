/*
 * Checks the helpers beneath the object model: text parsing, byte buffers, file names, address
 * ordering, banners, error reporting, trace switches, the name index and the string table. Many
 * tests loop over rows of input and expected results and add the input to the failure message.
 * Error and Debug hold process-wide state, so the tests that touch them run in a child process,
 * compare against counts taken at the start, or reset the switches afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "fixtures.h"
#include "objfile/Data.h"
#include "objfile/Error.h"
#include "objfile/FileInfo.h"
#include "objfile/NameIndex.h"
#include "objfile/ScnAddr.h"
#include "objfile/StringTable.h"
#include "objfile/TextUtil.h"
#include "objfile/Version.h"

using fixtures::captureOutput;

TEST(TextUtil, Str2ul) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Parsing stops at the first character that is no digit and gives what it has so far, so
    // "12abc" is 12 and "abc" is 0. An x in second place selects hexadecimal whatever stands
    // before it: "1x10" is 16. Values beyond 32 bits stick at 0xFFFFFFFF instead of wrapping.
    for (Case c : {Case{"0x1F", 31}, Case{"0X10", 16}, Case{"100", 100}, Case{"12abc", 12}, Case{"0x", 0},
                   Case{"1x10", 16}, Case{"", 0}, Case{"  42", 42}, Case{"abc", 0},
                   Case{"4294967295", 0xFFFFFFFF}, Case{"99999999999", 0xFFFFFFFF},
                   Case{"0x123456789", 0xFFFFFFFF}, Case{"0xffffffff", 0xFFFFFFFF}}) {
        EXPECT_EQ(str2ul(c.text), c.value) << c.text;
    }
}

TEST(TextUtil, QuoteUnquoteSplit) {
    // Inner quotes are not escaped, and unquote() drops inner quotes as well as outer ones, so the
    // pair does not bring back a text that contained quotes.
    EXPECT_EQ(quote("a \"b\""), "\"a \"b\"\"");
    EXPECT_EQ(unquote("\"a\" b\"\""), "a b");

    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the front and in the middle but not after a last separator: ","
    // gives one empty piece and an empty text gives none.
    for (const Case& c : {Case{"a,,b,", {"a", "", "b"}}, Case{",a", {"", "a"}}, Case{"", {}},
                          Case{"abc", {"abc"}}, Case{",", {""}}}) {
        EXPECT_EQ(split(c.text, ','), c.pieces) << c.text;
    }
}

TEST(TextUtil, ExtractToken) {
    struct Case {
        const char* input;
        const char* token;
        bool result;
        const char* rest;
    };
    // A closing quote does not end the token, so "a b"c reads as a bc. The blank or newline that
    // ends a token is consumed, which is why the rest starts at d. An unclosed quote still
    // delivers its text but returns false, so the result and the token must be looked at
    // separately.
    for (Case c : {Case{"  \"a b\"c d", "a bc", true, "d"}, Case{"\"\"", "", false, ""},
                   Case{"\"ab", "ab", false, ""}, Case{"", "", false, ""},
                   Case{"\tone\ntwo", "one", true, "two"}, Case{"x\"y z\"", "xy z", true, ""}}) {
        std::istringstream in(c.input);
        // The old content must be gone even when nothing is read.
        std::string token = "junk";
        EXPECT_EQ(extractToken(in, token), c.result) << c.input;
        EXPECT_EQ(token, c.token) << c.input;
        // These iterators read the stream buffer directly, so they keep blanks and work even after
        // the stream has reached its end state.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

TEST(TextUtil, HexPrintAndSwapBytes) {
    struct Case {
        std::uint32_t value;
        int width;
        const char* text;
    };
    // The width counts bytes and must be 1 to 4; anything else gives <NaN>. Higher bytes are cut
    // off: 0xABCDEF12 at width 3 prints as 0xcdef12.
    for (Case c : {Case{0x1234, 1, "0x34"}, Case{5, 4, "0x00000005"}, Case{5, 0, "<NaN>"},
                   Case{5, 5, "<NaN>"}, Case{0xABCDEF12, 3, "0xcdef12"}, Case{0xABCDEF12, 2, "0xef12"},
                   Case{0xFFFFFFFF, 4, "0xffffffff"}}) {
        EXPECT_EQ(hexPrint(c.value, c.width), c.text);
    }
    EXPECT_EQ(swapBytes(0x12345678), 0x78563412);
    // The signed form must not spread the sign bit: bytes 80 00 00 01 become 01 00 00 80, a
    // positive number.
    EXPECT_EQ(swapBytes(static_cast<std::int32_t>(0x80000001u)), 0x01000080);
}

TEST(DataBuffer, OwnsAndCopiesItsBytes) {
    Data empty;
    EXPECT_EQ(empty.size(), 0u);
    // An empty buffer has a null pointer, whether built by default or with size 0, so callers must
    // go by size().
    EXPECT_EQ(empty.bytes(), nullptr);
    EXPECT_EQ(Data(0).bytes(), nullptr);

    Data zeros(3);
    EXPECT_EQ(std::count(zeros.bytes(), zeros.bytes() + 3, 0), 3);

    const char text[] = "abcd";
    Data a(4, text);
    Data b(a);
    // Writing to the copy must leave the source alone, which proves that the two do not share
    // storage.
    b.bytes()[0] = 'z';
    EXPECT_EQ(a.bytes()[0], 'a');
    Data c;
    c = a;
    // Self-assignment must keep the content; freeing the old bytes before copying would lose them.
    Data& same = c;
    c = same;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.bytes()), c.size()), "abcd");

    c.append(Data(2, "ef"));
    // Appending an empty buffer, whose pointer is null, changes nothing. Appending to an empty
    // one, below, gives a plain copy.
    c.append(Data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.bytes()), c.size()), "abcdef");
    empty.append(a);
    EXPECT_EQ(empty.size(), 4u);
}

TEST(DataBuffer, HexDumpLayout) {
    std::string bytes;
    // 33 bytes are one more than a full row of 32, so the dump has to wrap and then end with a
    // partial group.
    for (int i = 0; i < 33; ++i) {
        bytes += static_cast<char>(i);
    }
    std::ostringstream out;
    Data(33, bytes.data()).print(out);
    EXPECT_EQ(out.str(),
              "00010203 04050607 08090a0b 0c0d0e0f 10111213 14151617 18191a1b 1c1d1e1f \n20\n");
    std::ostringstream none;
    Data().print(none);
    EXPECT_EQ(none.str(), "\n");
}

TEST(FileNames, Split) {
    struct Case {
        const char* name;
        const char* path;
        const char* base;
        const char* ext;
        const char* full;
    };
    // The path ends at the last slash and a backslash is an ordinary character. The extension
    // starts at the last dot of the final part only, so the dot in lib.old is ignored. fullName()
    // joins with a slash even if the path is empty, giving "/prog.o".
    for (Case c : {Case{"/work/prog.o", "/work", "prog", ".o", "/work/prog.o"},
                   Case{"lib.old/util", "lib.old", "util", "", "lib.old/util"},
                   Case{"a\\b.o", "", "a\\b", ".o", "/a\\b.o"},
                   Case{".o", "", "", ".o", "/.o"},
                   Case{"prog.o", "", "prog", ".o", "/prog.o"},
                   Case{"x.tar.gz", "", "x.tar", ".gz", "/x.tar.gz"},
                   Case{"/root.o", "/", "root", ".o", "//root.o"}}) {
        FileInfo f(c.name);
        EXPECT_EQ(f.path(), c.path) << c.name;
        EXPECT_EQ(f.basename(), c.base) << c.name;
        EXPECT_EQ(f.ext(), c.ext) << c.name;
        EXPECT_EQ(f.fullName(), c.full) << c.name;
        EXPECT_EQ(f.name(), std::string(c.base) + c.ext);
    }
}

TEST(FileNames, ExistenceTests) {
    const std::string dir = testing::TempDir() + "objfile_fileinfo";
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string file = dir + "/present.o";
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the checks below look for it.
    std::ofstream(file) << "x";

    EXPECT_TRUE(FileInfo(file).fileExists());
    EXPECT_TRUE(FileInfo(file).pathExists());
    EXPECT_FALSE(FileInfo(dir + "/absent.o").fileExists());
    EXPECT_FALSE(FileInfo(dir + "/.o").fileExists());  // no base name
    EXPECT_FALSE(FileInfo("nodir_here/x.o").pathExists());
    // Without a directory part pathExists() is false, although fileExists() does look in the
    // current directory.
    EXPECT_FALSE(FileInfo("x.o").pathExists());
    EXPECT_TRUE(DirInfo(dir).dirExists());
    EXPECT_FALSE(DirInfo(file).dirExists());
    EXPECT_EQ(DirInfo("d").name(), "d");

    // A name without a directory part is looked for in the current directory.
    char cwd[4096];
    // The working directory belongs to the whole process, so it is saved first and restored before
    // the result is checked. Otherwise later tests would resolve relative names in the wrong
    // place.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    bool found = FileInfo("present.o").fileExists();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(found);

    std::ostringstream out;
    FileInfo(file).print(out);
    EXPECT_EQ(out.str(), "path()='" + dir + "' \nname()='present.o' \next()='.o' \nfullName()='" + file +
                             "' \nhasName()=1\nhasPath()=1\npathExists()=1\nfileExists()=1\n");
    std::ostringstream dirOut;
    DirInfo("no_such_dir_x").print(dirOut);
    EXPECT_EQ(dirOut.str(), "name()='no_such_dir_x' \ndirExists()=0\n");
}

TEST(SectionAddresses, OrderByAddressOnly) {
    // The entry built by default has an empty name and must sort ahead of 0x10, and 0xFFFFFFFF
    // must come last, which needs an unsigned comparison.
    std::vector<ScnAddr> v{{"c", 0x300}, {"a", 0x10}, {"b", 0xFFFFFFFF}, {}};
    std::sort(v.begin(), v.end(), scnaddr_less);
    EXPECT_EQ(v[0].cName, "");
    EXPECT_EQ(v[1].cName, "a");
    EXPECT_EQ(v[3].cName, "b");
    EXPECT_TRUE(scnaddr_greater(v[3], v[2]));
    // Equal addresses are not less in either direction, whatever the names; std::sort requires
    // this of its comparison.
    EXPECT_FALSE(scnaddr_less(ScnAddr("z", 1), ScnAddr("a", 1)));
}

TEST(Banners, Texts) {
    EXPECT_EQ(Version::linker(), "KAVRIN 4.03, Linker");
    EXPECT_EQ(Version::linker_stamp(), 40300u);
    EXPECT_EQ(Version::librarian(), "DRESK 4.03, Librarian");
    EXPECT_EQ(Version::coff2cod_short(), "QUORRA 4.03");
    EXPECT_EQ(Version::coff2cod(), "QUORRA 4.03, COFF to COD File Converter");
    EXPECT_EQ(Version::coff2hex(), "VINTAR 4.03, COFF to HEX File Converter");
    // The wording of the notice is left open; it only has to be a single line that is not empty.
    EXPECT_FALSE(Version::notice().empty());
    EXPECT_EQ(Version::notice().find('\n'), std::string::npos);
}

// The error facility is process-wide; each case runs in a child process.
TEST(ErrorFacilityDeathTest, ReportsCountsAndSummary) {
    auto run = [](auto body) {
        // Text still buffered from before must go to the old target. After dup2 it would land in
        // the stream the death test matches, and the patterns are anchored at both ends.
        std::fflush(stdout);
        dup2(2, 1);  // the facility writes to standard output; death tests read stderr
        body();
    };
    // Without verbose mode a warning is not printed and the summary has no line for warnings. The
    // exit code is the one given to terminate().
    EXPECT_EXIT(run([] {
                    Error::report(Error::warning, "t", "hidden");
                    Error::report(Error::error, "t", "shown");
                    Error::terminate(3);
                }),
                testing::ExitedWithCode(3), "^Error - shown\nErrors    : 1\n\n$");
    EXPECT_EXIT(run([] {
                    // Verbose mode prints warnings and adds their total. A severity of 5 matches
                    // neither kind, so it leaves both counts alone.
                    Error::verbose(true);
                    std::ostringstream message;
                    message << "careful " << 7;
                    Error::report(Error::warning, "t", message);
                    Error::report(5, "t", "neither counted nor printed");
                    Error::terminate(0);
                }),
                testing::ExitedWithCode(0), "^Warning - careful 7\nErrors    : 0\nWarnings  : 1\n\n$");
    EXPECT_EXIT(run([] {
                    // Quiet mode silences the summary too, but a fatal report still ends the
                    // process with code 1.
                    Error::quiet(true);
                    Error::report(Error::error, "t", "silent", true);
                }),
                testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(run([] {
                    // The last argument makes report() itself print the summary and exit with code
                    // 1, so the second report cannot run.
                    Error::report(Error::error, "t", "fatal one", true);
                    Error::report(Error::error, "t", "never reached");
                }),
                testing::ExitedWithCode(1), "^Error - fatal one\nErrors    : 1\n\n$");
}

TEST(ErrorFacility, CountsWhileQuiet) {
    // Earlier tests in the same process may have raised the counters, so only the increase is
    // compared.
    int errors = Error::errors();
    int warnings = Error::warnings();
    Error::quiet(true);
    std::string out = captureOutput([] {
        Error::report(Error::error, "t", "e");
        Error::report(Error::warning, "t", "w");
    });
    // Quiet has to be switched off again, or the captures below would come back empty.
    Error::quiet(false);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Error::errors(), errors + 1);
    EXPECT_EQ(Error::warnings(), warnings + 1);
    EXPECT_FALSE(Error::isQuiet());

    std::ostringstream message;
    message << "text";
    out = captureOutput([&] { Error::report(Error::error, "t", message); });
    EXPECT_EQ(out, "Error - text\n");
    // Reporting from a stream empties it, so a caller can build the next message in the same one.
    EXPECT_EQ(message.str(), "");
    std::stringstream both;
    both << "more";
    out = captureOutput([&] { Error::report(Error::error, "t", both); });
    EXPECT_EQ(out, "Error - more\n");
    EXPECT_EQ(both.str(), "");
}

TEST(TraceSwitches, ValuesPersistAcrossNames) {
    EXPECT_FALSE(Debug("channel_x"));
    // The temporary object is gone after this line, but its value stays in the static map, where
    // the next lookup by name finds it.
    Debug("channel_x", 5);
    EXPECT_TRUE(Debug("channel_x"));
    EXPECT_EQ(Debug::cSwitch["channel_x"], 5);
    EXPECT_FALSE(Debug("channel_y"));
    // Merely asking for a name adds an entry for it, with a value that reads as false.
    EXPECT_EQ(Debug::cSwitch.count("channel_y"), 1u);
    Debug::cleanup();
    EXPECT_TRUE(Debug::cSwitch.empty());
}

// Names that share a hash word, differ only in length or in a trailing zero
// byte, and enough of them to make the table grow several times.
TEST(NameIndex, FindsEveryNameItHoldsAndKeepsTheFirstPosition) {
    std::vector<std::string> names = {"", std::string(1, '\0'), std::string(2, '\0'), "a", "ab",
                                      "abcdefgh", "abcdefgh" + std::string(1, '\0'), "abcdefghi"};
    for (int k = 0; k < 300; ++k) names.push_back("code_" + std::to_string(k) + "_0");
    objfile::NameIndex index;
    // insert() returns the position stored for the name: the new one here, and in the second loop
    // the old one, since k + 1000 must not replace it.
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(index.insert(names[k], k), k) << k;
    EXPECT_EQ(index.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(index.find(names[k]), k) << k;
        EXPECT_EQ(index.insert(names[k], k + 1000), k) << k;
    }
    EXPECT_EQ(index.size(), names.size());
    // The numbered names stop at 299, and "abcdefg" is only the beginning of held names; neither
    // may match.
    EXPECT_EQ(index.find("code_300_0"), objfile::NameIndex::npos);
    EXPECT_EQ(index.find("abcdefg"), objfile::NameIndex::npos);
    // A lookup must also work on an index that has never held a name.
    EXPECT_EQ(objfile::NameIndex().find("a"), objfile::NameIndex::npos);
}

// Entries given out of order and twice at one offset, as builders and the
// old layout's file names add them; then every offset changed at once, as
// the linker moves an input's names to the merged table.
TEST(StringTable, KeepsOffsetOrderAndTheFirstTextOfAnOffset) {
    // Offset 20 appears twice and the later text is dropped, just as emplace() refuses a taken
    // offset below.
    StringTable table{{20, "c_text"}, {4, "a_text"}, {20, "other"}};
    table[12] = "b_text";
    EXPECT_FALSE(table.emplace(4, "again").second);
    table.emplace(30, "d_text");
    const std::vector<StringTable::value_type> expected = {{4, "a_text"}, {12, "b_text"}, {20, "c_text"}, {30, "d_text"}};
    EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin(), expected.end()));
    EXPECT_EQ(table.at(12), "b_text");
    EXPECT_EQ(table.find(13), table.end());
    EXPECT_EQ(table.count(30), 1u);
    // Unlike operator[], at() adds nothing for an unknown offset and throws instead.
    EXPECT_THROW(static_cast<void>(table.at(5)), std::out_of_range);

    // a and c land on one offset: the first of them keeps it.
    table.rekey({40, 8, 40, 4});
    // The new offsets go by position in the sorted table: a moves from 4 to 40, b from 12 to 8, c
    // from 20 to 40 and d from 30 to 4. Afterwards the entries are in order again, and c is gone
    // because a came first.
    EXPECT_EQ(table, (StringTable{{4, "d_text"}, {8, "b_text"}, {40, "a_text"}}));
}
