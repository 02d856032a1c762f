/*
 * Checks reading, writing, indexing, copying and listing of libraries against literal bytes, exact
 * messages and each other. Tests build small members in memory, lay them out, write them to a
 * temporary file, then read that file or an altered copy of its bytes back. The later part runs
 * the same bytes through the full read and through the listings, reduces each run to one
 * comparable record of outcome, members and reports, and requires equal records. Two pieces of
 * process-wide state, the output buffer of std::cout and the exit function of Error, are swapped
 * during those runs and must be put back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "objfile/Archive.h"
#include "objfile/Error.h"
#include "objfile/LibraryListing.h"

using namespace fixtures;

namespace {

// Tests share one temporary directory and leave their files there, so each test needs a file name
// of its own.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "objfile_lib_" + name;
}

// A file that cannot be opened and an empty one both give an empty string, so a caller that needs
// to tell them apart must check the write first, as the tests do with ASSERT_TRUE.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A laid-out member defining the external symbol `defines`.
std::unique_ptr<Coff> member(const std::string& name, const std::string& defines,
                             const std::string& code = "\x01\x02") {
    // Three symbols probe the index: `defines` is external and in section 1, `_local` is in
    // section 1 but static, and `_ref` is external but in section 0. Only the first may be found
    // as a definition.
    auto coff = std::make_unique<Coff>();
    coff->cName = name;
    coff->cFileHdr.f_opthdr = OPTHDR_SIZE;
    addSection(*coff, 1, ".code", Coff::code, code);
    addSlot(*coff, symbol(defines, 0, 1, 0, C_EXT, 0), AUX_NONE);
    addSlot(*coff, symbol("_local", 0, 1, 0, C_STAT, 0), AUX_NONE);
    addSlot(*coff, symbol("_ref", 0, 0, 0, C_EXT, 0), AUX_NONE);
    // Layout comes last because it has to cover the sections and symbols added above; a member
    // changed after it is refused when the library is written.
    coff->preWrite();
    return coff;
}

// The name reaches no file: it only appears in reports, which is why expected messages speak of
// 't.lib'.
std::unique_ptr<Archive> readBytes(const std::string& bytes, const std::string& name = "t.lib") {
    std::istringstream in(bytes, std::ios::binary);
    return Archive::make(in, name);
}

}  // namespace

TEST(ArchiveFormat, TwoMembersHaveTheDocumentedHeaders) {
    Archive lib;
    lib.cName = tempPath("two.lib");
    lib.cCoffs.push_back(member("a.o", "_a"));
    lib.cCoffs.push_back(member("b.o", "_b", "\x03\x04\x05\x06"));
    ASSERT_TRUE(lib.makeSymbols());
    ASSERT_TRUE(lib.write());

    std::string bytes = readFile(lib.cName);
    const std::uint32_t sizeA = lib.cCoffs[0]->size();
    // The magic takes 8 bytes and each member header 280: 256 for the name, 12 for the date, 10
    // for the size and 2 for the closing mark. The first image therefore starts at 8 + 280 = 288.
    ASSERT_EQ(bytes.size(), 8 + 280 + sizeA + 280 + lib.cCoffs[1]->size());
    EXPECT_EQ(bytes.substr(0, 8), "!<arch>\n");
    EXPECT_EQ(bytes.substr(8, 256), "a.o/" + std::string(252, ' '));
    // Ten digits, the letter l and one NUL fill the 12-byte date field exactly; the shorter size
    // below is padded with NULs up to 10 bytes.
    EXPECT_EQ(bytes.substr(8 + 256, 12), "1700000000l" + std::string(1, '\0'));
    std::string size = std::to_string(sizeA) + "l";
    EXPECT_EQ(bytes.substr(8 + 268, 10), size + std::string(10 - size.size(), '\0'));
    EXPECT_EQ(bytes.substr(8 + 278, 2), "\x60\x0A");
    EXPECT_EQ(bytes.substr(288, sizeA), imageOf(*lib.cCoffs[0]));
    // The second header starts directly where the first image ends, with no byte between them.
    EXPECT_EQ(bytes.substr(288 + sizeA, 4), "b.o/");

    auto back = Archive::make(lib.cName);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->cCoffs.size(), 2u);
    EXPECT_EQ(back->cCoffs[0]->cName, "a.o");
    EXPECT_EQ(back->cCoffs[1]->cName, "b.o");
    // Nothing here calls makeSymbols on the library read back, so these lookups also show that
    // reading builds the index.
    EXPECT_TRUE(back->hasExtDefinition("_a"));
    EXPECT_TRUE(back->hasExtDefinition("_b"));
    EXPECT_FALSE(back->hasExtDefinition("_local"));
    EXPECT_FALSE(back->hasExtDefinition("_ref"));
    auto copy = back->getCoff("_b");
    ASSERT_TRUE(copy);
    // getCoff hands out a separate object that the caller owns; the library keeps its own member.
    EXPECT_NE(copy.get(), back->cCoffs[1].get());
    EXPECT_EQ(copy->cName, "b.o");
    EXPECT_FALSE(back->getCoff("_nowhere"));

    // Written again unchanged, the library is byte-identical.
    back->cName = tempPath("two_again.lib");
    ASSERT_TRUE(back->write());
    EXPECT_EQ(readFile(back->cName), bytes);
}

TEST(ArchiveFormat, EmptyLibraryIsTheMagicAlone) {
    Archive lib;
    // No member and no call to makeSymbols: writing needs neither.
    lib.cName = tempPath("empty.lib");
    ASSERT_TRUE(lib.write());
    EXPECT_EQ(readFile(lib.cName), "!<arch>\n");
    auto back = Archive::make(lib.cName);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->cCoffs.empty());
    EXPECT_TRUE(back->cSymbols.empty());
}

TEST(ArchiveFormat, HeaderFields) {
    struct NameCase {
        std::string given;
        std::string readBack;
    };
    const std::string longName(300, 'n');
    // The stored name ends at a slash and the field holds 256 bytes, so 255 characters are the
    // most that fit: the 300-character name comes back cut to 255. An empty name is stored as a
    // slash at position 0.
    for (const NameCase& c : {NameCase{"x.o", "x.o"}, NameCase{longName, longName.substr(0, 255)},
                              NameCase{"sub/dir/x.o", "sub/dir/x.o"}, NameCase{"", ""}}) {
        ar_hdr h;
        Archive::setName(h, c.given);
        EXPECT_EQ(Archive::getName(h), c.readBack);
        std::string field(h.ar_name, 256);
        // The first slash in the field must be the terminator, even for a name with slashes of its
        // own. For sub/dir/x.o it is found at 11, the length of the name, so the inner slashes are
        // stored in another form and turned back by getName.
        EXPECT_EQ(field.find('/'), std::min<std::size_t>(c.given.size(), 255));
        EXPECT_EQ(field.find('\0'), std::string::npos);
    }

    // Headers without the closing slash. With a NUL at index 10 the name is the 10 bytes before
    // it, so the five spaces after odd.o stay part of it. With neither slash nor NUL the name is
    // all 256 bytes, and reading must stop at the end of the field.
    ar_hdr foreign;
    std::memset(foreign.ar_name, ' ', 256);
    std::memcpy(foreign.ar_name, "odd.o", 5);
    foreign.ar_name[10] = '\0';
    EXPECT_EQ(Archive::getName(foreign), "odd.o     ");
    std::memset(foreign.ar_name, 'z', 256);
    EXPECT_EQ(Archive::getName(foreign), std::string(256, 'z'));

    ar_hdr h;
    Archive::setDate(h, 0);
    EXPECT_EQ(std::string(h.ar_date, 12), "0l" + std::string(10, '\0'));
    EXPECT_EQ(Archive::getDate(h), 0u);
    Archive::setDate(h, -1);  // written unsigned: ten digits, 'l', NUL
    EXPECT_EQ(std::string(h.ar_date, 12), "4294967295l" + std::string(1, '\0'));
    Archive::setSize(h, 5678);
    EXPECT_EQ(std::string(h.ar_size, 10), "5678l" + std::string(5, '\0'));
    EXPECT_EQ(Archive::getSize(h), 5678u);
    Archive::setSize(h, 1234567890);  // cut to nine characters, last byte NUL
    EXPECT_EQ(std::string(h.ar_size, 10), "123456789" + std::string(1, '\0'));
    Archive::setMagic(h);
    EXPECT_EQ(std::string(h.ar_fmag, 2), "\x60\x0A");
}

TEST(ArchiveRead, BadFilesAreReported) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Each case gets one step further than the one before: 5 bytes are fewer than the 8 of the
    // magic, then 8 bytes are present but the last is wrong, then the magic and a complete
    // 280-byte header are followed by no image.
    const Case cases[] = {
        {"too short", "!<arc", "Error - Could not read archive magic string in library file 't.lib'.\n"},
        {"wrong magic", "!<arch>x", "Error - File 't.lib' is not a valid library file.\n"},
        {"header without image", "!<arch>\n" + std::string(280, ' '),
         "Error - Library file 't.lib' has a missing member object file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = captureOutput([&] { EXPECT_FALSE(readBytes(c.bytes)); });
        EXPECT_EQ(out, c.message);
    }
    // Opening a directory fails at different points on different platforms, so only the start of
    // the report is compared.
    std::string dir = testing::TempDir();
    std::string dirOut = captureOutput([&] { EXPECT_FALSE(Archive::make(dir)); });
    EXPECT_NE(dirOut.find("Error - "), std::string::npos) << dirOut;

    std::string missing = tempPath("missing/none.lib");
    std::string out = captureOutput([&] { EXPECT_FALSE(Archive::make(missing)); });
    EXPECT_EQ(out, "Error - Could not open library file '" + missing + "' for reading: No such file or directory.\n");
}

TEST(ArchiveRead, PartialTrailingHeaderEndsTheLibrary) {
    Archive lib;
    lib.cName = tempPath("partial.lib");
    lib.cCoffs.push_back(member("a.o", "_a"));
    ASSERT_TRUE(lib.write());
    // 100 bytes are fewer than the 280 of a header, so they are taken as the end of the library
    // and the member before them is kept.
    std::string bytes = readFile(lib.cName) + std::string(100, 'h');
    auto back = readBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cCoffs.size(), 1u);
}

TEST(ArchiveRead, EveryTruncationIsReportedNotCrashed) {
    Archive lib;
    lib.cName = tempPath("trunc.lib");
    lib.cCoffs.push_back(member("a.o", "_a"));
    lib.cCoffs.push_back(member("b.o", "_b"));
    ASSERT_TRUE(lib.write());
    const std::string bytes = readFile(lib.cName);
    // The same sum as in the format test: magic, first header, first image. A cut exactly here
    // leaves a complete library of one member.
    const std::size_t secondHeader = 8 + 280 + lib.cCoffs[0]->size();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<Archive> back;
        std::string out = captureOutput([&] { back = readBytes(bytes.substr(0, n)); });
        // A cut inside a header leaves the members before it; any other cut is an error.
        bool headerCut = (n >= 8 && n < 8 + 280) || (n >= secondHeader && n < secondHeader + 280);
        // Cuts from 8 to 287 bytes give an empty library and cuts within the second header give
        // one member. At 288 the first header is complete but its image is missing, which is
        // already an error.
        if (headerCut) {
            ASSERT_TRUE(back);
            EXPECT_EQ(back->cCoffs.size(), n < secondHeader ? 0u : 1u);
        } else if (n < 8) {
            EXPECT_FALSE(back);
        } else {
            EXPECT_FALSE(back);
            EXPECT_NE(out.find("Error - "), std::string::npos) << out;
        }
    }
}

TEST(ArchiveSymbols, DuplicateDefinitionIsReportedOnceAndFirstWins) {
    Archive lib;
    lib.cName = tempPath("dup.lib");
    lib.cCoffs.push_back(member("first.o", "_same"));
    lib.cCoffs.push_back(member("second.o", "_same", "\x09\x09\x09\x09"));
    // makeSymbols returns false for the duplicate, yet the library can still be written, because
    // the file holds the members and not the index.
    std::string out = captureOutput([&] { EXPECT_FALSE(lib.makeSymbols()); });
    EXPECT_EQ(out, "Error - Symbol '_same' has multiple external definitions.\n");
    ASSERT_TRUE(lib.write());

    std::unique_ptr<Archive> back;
    int before = Error::errors();
    out = captureOutput([&] { back = Archive::make(lib.cName); });
    // Reading the duplicate back counts one error but still returns a library, so callers cannot
    // take a non-null result to mean that nothing was reported.
    ASSERT_TRUE(back);
    EXPECT_EQ(Error::errors(), before + 1);
    EXPECT_EQ(out, "Error - Symbol '_same' has multiple external definitions.\n");
    auto coff = back->getCoff("_same");
    ASSERT_TRUE(coff);
    EXPECT_EQ(coff->cName, "first.o");
}

TEST(ArchiveSymbols, TraceListsTheIndex) {
    Archive lib;
    lib.cCoffs.push_back(member("a.o", "_alpha"));
    Debug("Archive::makeSymbols", 1);
    std::string out = captureOutput([&] { lib.makeSymbols(); });
    // The trace setting outlives the call above, so it is switched off again; otherwise trace text
    // would mix into output that later tests compare exactly.
    Debug("Archive::makeSymbols", 0);
    EXPECT_EQ(out, "  Symbols: \n           '_alpha' -> a.o\n\n");
}

TEST(ArchiveModel, CopiesOwnTheirMembers) {
    Archive lib;
    lib.cName = "orig.lib";
    lib.cCoffs.push_back(member("a.o", "_a"));
    lib.makeSymbols();
    Archive copy(lib);
    ASSERT_EQ(copy.cCoffs.size(), 1u);
    EXPECT_NE(copy.cCoffs[0].get(), lib.cCoffs[0].get());
    // The index holds plain pointers to members, so a copy has to point at its own members;
    // pointers taken over from `lib` would dangle once `lib` is gone.
    EXPECT_EQ(copy.cSymbols["_a"], copy.cCoffs[0].get());
    Archive& same = copy;
    // This assigns the archive to itself. The index must still point at a live member afterwards,
    // which would fail if assignment released the old members before copying.
    copy = same;
    EXPECT_EQ(copy.cSymbols["_a"], copy.cCoffs[0].get());

    std::ostringstream dump;
    lib.print(dump);
    std::string text = dump.str();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the dump is left open.
    EXPECT_EQ(text.rfind("Archive: \n  Symbols: \n    '_a' -> a.o\n\n  Members: \n    Member[0] = CoffFile: \n", 0), 0u)
        << text;
}

TEST(ArchiveWrite, RefusedMemberLeavesTheOldLibraryIntact) {
    Archive lib;
    lib.cName = tempPath("keep.lib");
    lib.cCoffs.push_back(member("a.o", "_a"));
    ASSERT_TRUE(lib.write());
    const std::string before = readFile(lib.cName);

    lib.cCoffs.push_back(member("b.o", "_b"));
    // The extra relocation makes `b.o` differ from its layout. The refusal concerns the second
    // member, so the file must stay untouched even though the first one could be written.
    lib.cCoffs[1]->cReloc[".code"].push_back(reloc{});  // changed after layout
    std::string out = captureOutput([&] { EXPECT_FALSE(lib.write()); });
    EXPECT_NE(out.find("Coff file 'b.o' is not laid out for writing."), std::string::npos) << out;
    EXPECT_EQ(readFile(lib.cName), before);

    Archive unwritable;
    unwritable.cName = tempPath("no_such_dir/x.lib");
    out = captureOutput([&] { EXPECT_FALSE(unwritable.write()); });
    EXPECT_EQ(out, "Error - Could not open library file '" + unwritable.cName + "' for writing: cannot create a file in '" +
                       std::filesystem::path(unwritable.cName).parent_path().string() +
                       "': No such file or directory.\n");
}

namespace {

// Stands in for the end of the process: the exit function must not return, so it throws, and the
// two functions that build a Shown catch it and record a fatal outcome.
struct Fatal {};
[[noreturn]] void throwFatal(int) { throw Fatal{}; }

// What a listing shows of a library, and everything reported on the way:
// once from full models, once from Archive::list.
struct Shown {
    bool ok = false;
    bool fatal = false;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> members;
    std::string reports;
    // Equality covers every field, including the order of members and the exact text of the
    // reports.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to print both sides of a failed
// comparison.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << (shown.ok ? "read" : "refused") << (shown.fatal ? ", fatal" : "") << "; ";
    for (const auto& [name, size, date] : shown.members) *out << name << " " << size << " " << date << "; ";
    *out << "reports: " << shown.reports;
}

// The count a fatal report prints is the process's running total.
std::string withoutCount(std::string reports) {
    std::size_t at = reports.find("Errors    : ");
    return at == std::string::npos ? reports : reports.substr(0, at);
}

// Reports go to std::cout; a run of thousands of reads takes them from its
// buffer, which costs far less than capturing the descriptor each time.
template <class Body>
std::string reportsOf(Body body) {
    std::ostringstream text;
    // The saved buffer is put back only after `body` returns, so a body has to catch what it
    // expects to be thrown. Both callers catch Fatal inside their lambda for this reason.
    std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
    body();
    std::cout.rdbuf(saved);
    return text.str();
}

Shown shownByModels(const std::string& bytes) {
    Shown shown;
    shown.reports = reportsOf([&] {
        try {
            std::unique_ptr<Archive> lib = readBytes(bytes);
            // Set only once the read has returned, so a fatal report during the read leaves `ok`
            // false and the member list empty, as in the listing.
            shown.ok = lib != nullptr;
            if (lib)
                for (const auto& m : lib->cCoffs) shown.members.emplace_back(m->cName, m->size(), m->cFileHdr.f_timdat);
        } catch (const Fatal&) {
            shown.fatal = true;
        }
    });
    shown.reports = withoutCount(shown.reports);
    return shown;
}

// How a listing is read: from a stream, or from the file, in place where
// it can be.
enum class Listing { stream, file, inPlace };

Shown shownByListing(const std::string& bytes, Listing how = Listing::stream) {
    Shown shown;
    const std::string file = tempPath("t.lib");
    if (how != Listing::stream) {
        // A new file each time: rewriting one in place makes some file
        // systems flush it at every close.
        std::filesystem::remove(file);
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before the listing opens it.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    shown.reports = reportsOf([&] {
        try {
            std::istringstream in(bytes, std::ios::binary);
            std::vector<Archive::Listed> listed;
            if (how == Listing::stream) shown.ok = Archive::list(in, "t.lib", listed);
            else if (how == Listing::file) shown.ok = objfile::listLibrary(file, listed);
            else shown.ok = objfile::listInPlace(file, listed);
            // Members are taken over only on success, since a refused full read has none to
            // compare with.
            if (shown.ok)
                for (const Archive::Listed& m : listed) shown.members.emplace_back(m.name, m.size, m.date);
        } catch (const Fatal&) {
            shown.fatal = true;
        }
    });
    shown.reports = withoutCount(shown.reports);
    // Reports name the library as it was given.
    for (std::size_t at; (at = shown.reports.find(file)) != std::string::npos;)
        shown.reports.replace(at, file.size(), "t.lib");
    return shown;
}

}  // namespace

// The listing reads no models, so it must find what a full read finds: the
// same members, sizes and dates, and the same reports, on sound libraries
// and on every cut and many corruptions of one.
TEST(ArchiveList, ShowsWhatAFullReadShowsOnSoundAndDamagedLibraries) {
    Archive lib;
    lib.cName = tempPath("list.lib");
    Coff unit = sampleObject();
    unit.cName = "unit_with_a_long_name.o";
    // The name is longer than the 8 bytes a COFF header keeps inline, so it needs the string
    // table. Together with the line record, this gives the cuts and changed bytes below more kinds
    // of structure to hit.
    unit.cStringTbl[4] = "a_long_section_name";
    addSection(unit, 2, "a_long_section_name", Coff::udata, std::string(6, '\0'));
    coff_lineno line;
    line.l_lnno = 7;
    unit.cLineInfo[".code"].push_back(line);
    unit.preWrite();
    unit.cFileHdr.f_timdat = 1700000000;
    lib.cCoffs.push_back(std::make_unique<Coff>(unit));
    lib.cCoffs.push_back(member("b.o", "_b"));
    // Defines `_b` a second time, so even the undamaged library produces one report and the
    // comparison of reports is never between empty texts alone.
    lib.cCoffs.push_back(member("dup.o", "_b", "\x05\x06\x07\x08"));
    ASSERT_TRUE(lib.write());
    const std::string bytes = readFile(lib.cName);

    // A fatal report (a name missing from a string table) ends a run: here
    // it ends the read, in both, so that the reports still compare.
    struct ExitGuard {
        Error::ExitFunction saved = Error::cExit;
        ExitGuard() { Error::cExit = &throwFatal; }
        // Restoring in a destructor matters because a failed ASSERT returns from the test early.
        ~ExitGuard() { Error::cExit = saved; }
    } guard;
    Shown sound = shownByListing(bytes);
    EXPECT_TRUE(sound.ok);
    ASSERT_EQ(sound.members.size(), 3u);
    EXPECT_EQ(std::get<1>(sound.members[0]), lib.cCoffs[0]->size());
    EXPECT_EQ(std::get<2>(sound.members[0]), 1700000000u);
    EXPECT_EQ(sound.reports, "Error - Symbol '_b' has multiple external definitions.\n");
    EXPECT_EQ(sound, shownByModels(bytes));
    // The sound library is read in place; what is not is read in full.
    EXPECT_EQ(shownByListing(bytes, Listing::inPlace), sound);
    EXPECT_EQ(shownByListing(bytes, Listing::file), sound);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        // The full read sets the expected result for each cut. The in-place listing is not
        // compared on its own here, since it may decline a damaged file; listLibrary must then
        // give the full answer.
        const Shown models = shownByModels(bytes.substr(0, n));
        ASSERT_EQ(shownByListing(bytes.substr(0, n)), models);
        ASSERT_EQ(shownByListing(bytes.substr(0, n), Listing::file), models);
    }
    // Starts after the 8 bytes of the magic, so damage falls on headers and images.
    for (std::size_t at = 8; at < bytes.size(); ++at) {
        // Two kinds of damage per byte: flipping the lowest bit often leaves a plausible value, as
        // the digit 1 (0x31) becomes 0 (0x30), while inverting all bits gives 0xCE, which is no
        // digit.
        for (unsigned flip : {0x01u, 0xFFu}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ flip);
            SCOPED_TRACE("byte " + std::to_string(at) + " changed");
            const Shown models = shownByModels(damaged);
            ASSERT_EQ(shownByListing(damaged), models);
            ASSERT_EQ(shownByListing(damaged, Listing::file), models);
        }
    }
}

// Another program may cut a library short while the listing reads it. The
// reading in place must then answer that it cannot tell, so that the full
// reading reports the file as it has become; it must never die touching
// bytes that are gone. The member of several pages puts the cuts on other
// pages than the parts still to be read.
TEST(ArchiveList, LibraryCutShortAfterOpeningIsLeftToTheFullReading) {
    Archive lib;
    lib.cName = tempPath("cut.lib");
    lib.cCoffs.push_back(member("big.o", "_big", std::string(20000, '\x5a')));
    lib.cCoffs.push_back(member("b.o", "_b"));
    ASSERT_TRUE(lib.write());
    const std::string bytes = readFile(lib.cName);
    {
        // The uncut file must be accepted first; without this, the refusals below could come from
        // something other than the cut. The block also closes the file before it is rewritten.
        objfile::InputFile file(lib.cName);
        std::vector<Archive::Listed> listed;
        ASSERT_TRUE(objfile::listInPlace(file, listed)) << "the sound library is read in place";
    }
    // The cuts leave nothing, part of the first header, about half of the file, which ends inside
    // `big.o`, and all but the last byte of `b.o`.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        // Each round starts from the complete file again, because the previous round left it cut.
        std::ofstream(lib.cName, std::ios::binary | std::ios::trunc) << bytes;
        // The order is the point of the test: the file is opened at full length and shortened only
        // afterwards, so what was learned on opening no longer holds when the listing reads.
        objfile::InputFile file(lib.cName);
        std::filesystem::resize_file(lib.cName, cut);
        std::vector<Archive::Listed> listed;
        EXPECT_FALSE(objfile::listInPlace(file, listed));
    }
}
