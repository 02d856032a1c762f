// Absolute assemblies end to end: hex files in every form, the debug file
// read back through the COD reader, and the listing's memory map.
#include "assembly_fixture.h"

#include "tools/cod/Cod.h"

namespace placing_test {
namespace {

// Assembles small sources and checks what is left behind against literal records, so that a
// changed byte, checksum or address shows at once. A test writes a source with write(), runs
// assemble() on it and then looks at the files in the same directory. Hex and error files are
// compared as text; the debug file is parsed by Cod::make() or, where its size matters, taken as
// raw bytes. Several tests assemble one name repeatedly, so the checks of a run have to come
// before the next run replaces its files.
const char* const ThreeWords = "\tMOVF 0x20,W\n\tMOVF 0x20\n\tGOTO 0\n\tEND\n";

TEST_F(Assembly, Q6xProgramGivesHexErrorLineListingAndDebugFile) {
    write("t.asm", ThreeWords);
    ASSERT_EQ(assemble({"/pQ6X", "t.asm"}), 0);
    // The three words are 0x0820, 0x08A0 and 0x2800, stored low byte first. The data record's
    // bytes 06, 20, 08, A0, 08, 00 and 28 add up to 0xFE, so its checksum is 02, which brings the
    // sum to zero in eight bits.
    EXPECT_EQ(read("t.HEX"), ":020000040000FA\r\n:060000002008A008002802\r\n:00000001FF\r\n");
    std::string full = path("t.asm");
    for (char& c : full) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(read("t.ERR"), "Message[305] " + full + " 2 : Using default destination of 1 (file).\n");
    std::string listing = read("t.LST");
    // One X stands for one word, so three words mark the first three of the row's 64 places.
    EXPECT_NE(listing.find("0000 : XXX------------- ---------------- ---------------- ----------------\n"),
              std::string::npos);
    EXPECT_NE(listing.find("Program Memory Words Used:     3\n"), std::string::npos);

    auto cod = codfile::Cod::make(path("t.COD"));
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->directories.size(), 1u);
    const codfile::Directory& d = cod->directories[0];
    EXPECT_EQ(d.source(), path("t.asm"));
    EXPECT_EQ(d.processor(), "Q6X");
    EXPECT_EQ(d.compiler(), "Harlune");
    EXPECT_EQ(d.version(), " 5.02");
    EXPECT_EQ(d.date(), "14Nov23");
    EXPECT_EQ(d.Time, 2213);
    EXPECT_EQ(d.AddrSize, 4);
    EXPECT_EQ(d.CodType, 0);
    EXPECT_EQ(d.Index[0], 1);  // the first code block is the first block taken
    ASSERT_EQ(cod->MemoryMapList.size(), 1u);
    ASSERT_EQ(cod->MemoryMapList[0].size(), 1u);
    EXPECT_EQ(cod->MemoryMapList[0].front().Start, 0);
    // Last is inclusive and counts bytes: three words take bytes 0 to 5. The size checks above
    // keep front() off an empty list.
    EXPECT_EQ(cod->MemoryMapList[0].front().Last, 5);
    ASSERT_EQ(cod->RawDataMap[0].count(0), 1u);
    const codfile::Block& code = cod->RawDataMap[0].at(0);
    EXPECT_EQ(std::vector<uint8_t>(code.bytes.begin(), code.bytes.begin() + 6), (std::vector<uint8_t>{0x20, 0x08, 0xA0, 0x08, 0x00, 0x28}));
    ASSERT_EQ(cod->sourceNames.size(), 1u);
    EXPECT_EQ(cod->sourceNames.front().name(), path("t.asm"));
    bool sawSymbol = false;
    for (const auto& s : cod->symbols) sawSymbol = sawSymbol || s.name() == "__Q6X";
    EXPECT_TRUE(sawSymbol);
    // Line records tie each source line to its word address.
    std::vector<std::pair<int, int>> lines;
    for (const auto& l : cod->LineInfoTable[0]) {
        if ((l.Flags & 0x02) == 0) lines.emplace_back(l.Line, l.CodeAddress);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
}

struct HexCase {
    const char* device;
    const char* source;
    const char* hex;
};

TEST_F(Assembly, WordsOfSmallProgramsReachTheHexFile) {
    // GOTO 0x1234 on Q8X halves the byte address to 0x091A; 1A goes into the first word and 09
    // into the second. On Q6X, DB puts the first byte high, so 1,2 is 0x0102 and is written 02 01,
    // while Q8X writes 01 02 and pads the odd third byte with 00. DA packs 7-bit characters: 0x41
    // shifted left by 7 plus 0x42 gives 0x20C2.
    const HexCase cases[] = {
        // This form has no address-extension records, not even the first.
        {"Q6X", ThreeWords, ":060000002008A008002802\r\n"},
        {"Q8X", "\tGOTO 0x1234\n\tEND\n", ":040000001AEF09F0FA\r\n"},
        {"Q6X", "\tDT 1,\"A\"\n\tEND\n", ":040000000134413452\r\n"},
        {"Q6X", "\t__CONFIG 0x3FF1\n\tEND\n", ":02400E00F13F80\r\n"},
        {"Q6X", "\tDB 1,2,3\n\tDA \"AB\"\n\tDE 1,2\n\tEND\n", ":0A00000002010003C220010002000B\r\n"},
        {"Q8X", "\tDB 1,2,3\n\tEND\n", ":0400000001020300F6\r\n"},
        // Q5X ID locations sit behind program memory, one hex digit per word.
        {"Q5X", "\t__IDLOCS 0x1234\n\tEND\n", ":081000000100020003000400DE\r\n"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.source);
        write("c.asm", c.source);
        ASSERT_EQ(assemble({std::string("/p") + c.device, "/aINHX8M", "c.asm"}), 0);
        EXPECT_EQ(read("c.HEX"), std::string(c.hex) + ":00000001FF\r\n");
    }
}

// In absolute mode the configuration bytes land at their own addresses and
// the code after the directive goes on at the word after the one before it.
TEST_F(Assembly, CodeAroundConfigurationGoesOnInPlace) {
    // In all three rows the NOPs fill bytes 0 to 3 in one record although the directive stands
    // between them. The second row sets 0x300001 before 0x300000, and the bytes still come out in
    // address order, 11 22. The first row leaves a gap at offset 4, which splits its configuration
    // bytes into two records.
    const HexCase cases[] = {
        {"Q8X5107", "\tNOP\n\tCONFIG OSC=HS\n\tNOP\n\tEND\n",
         ":020000040000FA\r\n:0400000000000000FC\r\n:020000040030CA\r\n"
         ":04000000FFE20F0FFD\r\n:020005000103F5\r\n"},
        {"Q8X5107", "\tNOP\n\t__CONFIG 0x300001, 0x22\n\t__CONFIG 0x300000, 0x11\n\tNOP\n\tEND\n",
         ":020000040000FA\r\n:0400000000000000FC\r\n:020000040030CA\r\n:020000001122CB\r\n"},
        {"Q6X", "\tNOP\n\t__CONFIG 0x3FF1\n\tNOP\n\tEND\n",
         ":020000040000FA\r\n:0400000000000000FC\r\n:02400E00F13F80\r\n"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.source);
        write("c.asm", c.source);
        ASSERT_EQ(assemble({std::string("/p") + c.device, "c.asm"}), 0) << read("c.ERR");
        EXPECT_EQ(read("c.HEX"), std::string(c.hex) + ":00000001FF\r\n");
    }
}

TEST_F(Assembly, EveryHexFormWritesItsOwnFile) {
    write("h.asm", "\tMOVF 0x20,W\n\tMOVF 0x20\n\tGOTO 0\n\tDB 1\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "/aINHX8S", "h.asm"}), 0);
    EXPECT_EQ(read("h.HXL"), ":0400000020A000003C\r\n:00000001FF\r\n");
    EXPECT_EQ(read("h.HXH"), ":0400000008082801C3\r\n:00000001FF\r\n");
    // This has to be checked before the next run, which does write h.HEX.
    EXPECT_FALSE(exists("h.HEX"));

    ASSERT_EQ(assemble({"/pQ6X", "/aINHX16", "h.asm"}), 0);
    // INHX16 counts words, so four words give the length 04, and it writes the high byte first:
    // 0x0820 is 0820 here but 2008 in the byte forms.
    EXPECT_EQ(read("h.HEX"), ":04000000082008A028000100" "03\r\n:00000001FF\r\n");

    ASSERT_EQ(assemble({"/pQ6X", "/aS1", "h.asm"}), 0);
    std::string source = path("h.asm");
    std::string s0 = read("h.HEX").substr(0, read("h.HEX").find("\r\n"));
    EXPECT_EQ(s0.substr(0, 8), "S0" + [&] {
        char t[3];
        // The S0 count covers two address bytes, the name and one checksum byte, hence the length
        // plus 3. Two digits and the terminator fill t, so the path has to stay within 252
        // characters.
        std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>(source.size() + 3));
        return std::string(t);
    }() + "0000");
    // The count 0B is 11: two address bytes, eight data bytes and the checksum. The checksum is
    // the one's complement of the sum, whose low byte is 04, giving FB.
    EXPECT_NE(read("h.HEX").find("\r\nS10B00002008A00800280001FB\r\nS9030000FC\r\n"), std::string::npos);

    ASSERT_EQ(assemble({"/pQ6X", "/aASCII", "h.asm"}), 0);
    std::string dump = read("h.ASC");
    EXPECT_EQ(dump.substr(0, 2), "\r\n");
    EXPECT_NE(dump.find("\r\nDate        : 14-Nov-23\r\nTime        : 10:13 p.m.\r\nVersion     :  5.02\r\n"
                        "Notice      : \r\nPage Number : 1\r\n\r\n"
                        "0000 0000  20 08 A0 08 00 28 00 01 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 "
                        "00 00 00 00 00 00        (                          \r\n\r\n"),
              std::string::npos);
}

TEST_F(Assembly, SplitHexFilesKeepOddBytes) {
    // Stretches of odd start or odd length still reach the 16-bit forms
    // whole, the partner byte of a lone byte filled as unprogrammed.
    struct Case {
        const char* source;
        const char* inhx16;
        const char* low;   // INHX8S, even addresses
        const char* high;  // INHX8S, odd addresses
    };
    // The third row puts 1, 2, 3 at bytes 0x11 to 0x13. Byte 0x10 is filled with FF, so the words
    // are 0x01FF and 0x0302 from word address 8 on; the low file gets FF 02 and the high file 01
    // 03.
    const Case cases[] = {
        {"\tORG 0x10\n\tDB 0x41\n", ":01000800FF41B7\r\n", ":0100080041B6\r\n", ":01000800FFF8\r\n"},
        {"\tORG 0x11\n\tDB 0x41\n", ":0100080041FFB7\r\n", ":01000800FFF8\r\n", ":0100080041B6\r\n"},
        {"\tORG 0x11\n\tDB 1,2,3\n", ":0200080001FF0302F1\r\n", ":02000800FF02F5\r\n", ":020008000103F2\r\n"},
        {"\tORG 0x10\n\tDB 1,2,3\n", ":020008000201FF03F1\r\n", ":020008000103F2\r\n", ":0200080002FFF5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write("b.asm", std::string(c.source) + "\tEND\n");
        ASSERT_EQ(assemble({"/pQE8W128", "/aINHX16", "b.asm"}), 0);
        EXPECT_EQ(read("b.HEX"), std::string(c.inhx16) + ":00000001FF\r\n");
        ASSERT_EQ(assemble({"/pQE8W128", "/aINHX8S", "b.asm"}), 0);
        EXPECT_EQ(read("b.HXL"), std::string(c.low) + ":00000001FF\r\n");
        EXPECT_EQ(read("b.HXH"), std::string(c.high) + ":00000001FF\r\n");
    }
}

// The byte at 0 is all that page 0 holds when ORG moves to 0x10000, and ORG 0x20 then comes back
// to that page. Both visits have to end in one image and one directory: three bytes, two
// directories.
TEST_F(Assembly, ByteZeroAloneSurvivesLeavingAndReenteringItsPage) {
    write("z.asm",
          "\tORG 0\n\tDB 0x11\n"
          "\tORG 0x10000\n\tDB 0x22\n"
          "\tORG 0x20\n\tDB 0x33\n\tEND\n");
    ASSERT_EQ(assemble({"/pQE8W128", "z.asm"}), 0);
    auto image = hexImage("z.HEX");
    EXPECT_EQ(image, (std::map<uint32_t, uint8_t>{{0, 0x11}, {0x20, 0x33}, {0x10000, 0x22}}));
    auto cod = codfile::Cod::make(path("z.COD"));
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->directories.size(), 2u);
    EXPECT_EQ(cod->directories[1].HighAddr, 1);
}

TEST_F(Assembly, PagesAreChainedInAddressOrder) {
    write("p.asm", "\tORG 0x20000\n\tNOP\n\tORG 0\n\tNOP\n\tORG 0x10000\n\tNOP\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ8X", "p.asm"}), 0);
    auto cod = codfile::Cod::make(path("p.COD"));
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->directories.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cod->directories[static_cast<size_t>(i)].HighAddr, i);
    EXPECT_EQ(read("p.HEX"),
              ":020000040000FA\r\n:020000000000FE\r\n:020000040001F9\r\n:020000000000FE\r\n"
              ":020000040002F8\r\n:020000000000FE\r\n:00000001FF\r\n");
    // The same code in a form that cannot hold it is refused word by word.
    ASSERT_EQ(assemble({"/pQ8X", "/aINHX8M", "p.asm"}), 1);
    EXPECT_NE(read("p.ERR").find("Error[133]"), std::string::npos);
}

TEST_F(Assembly, DebugMessagesAndNoHexAfterErrors) {
    // The second message follows one NOP, so its address is 1: a message takes the word address of
    // its place in the source.
    write("m.asm", "\tBCDIRECT a,\"first\"\n\tNOP\n\tBCDIRECT b,\"second\"\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "m.asm"}), 0);
    auto cod = codfile::Cod::make(path("m.COD"));
    ASSERT_TRUE(cod);
    ASSERT_EQ(cod->debugMsgs.size(), 2u);
    EXPECT_EQ(cod->debugMsgs.back().Msg, "second");
    EXPECT_EQ(cod->debugMsgs.back().Type, 'b');
    EXPECT_EQ(cod->debugMsgs.back().Address, 1u);

    write("e.asm", "\tNOP\n\tGOTO nowhere\n\tEND\n");
    EXPECT_EQ(assemble({"/pQ6X", "e.asm"}), 1);
    EXPECT_FALSE(exists("e.HEX"));
}

TEST_F(Assembly, TwoAssembliesInOneDirectoryLeaveNoScratchFiles) {
    write("a.asm", ThreeWords);
    write("b.asm", "\tCODE\n\tNOP\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ6X", "a.asm"}), 0);
    ASSERT_EQ(assemble({"/pQ6X", "/o", "b.asm"}), 0);
    for (const auto& entry : fs::directory_iterator(dir_)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("___"), std::string::npos) << name;
        EXPECT_EQ(name.find("__file"), std::string::npos) << name;
    }
    EXPECT_FALSE(exists("b.COD"));
    EXPECT_TRUE(exists("b.O"));
}

// The debug file numbers its 512-byte blocks in 16 bits. A debug message of
// 127 characters takes 133 bytes of a message block, so three fill one;
// without a listing there are no line records, and a small run tells how
// many messages fill block 65535 exactly. One message more is refused with
// an error, and no debug file is left, not even the one the run before wrote.
TEST_F(Assembly, DebugFileBlocksPastSixteenBitsAreRefused) {
    auto source = [](size_t messages) {
        std::string text = "\tLIST P=Q6X\n";
        std::string line = "\tBCDIRECT a,\"" + std::string(127, 'm') + "\"\n";
        text.reserve(text.size() + messages * line.size() + 8);
        for (size_t i = 0; i < messages; ++i) text += line;
        return text + "\tEND\n";
    };
    // The count has to be a multiple of three: 300 messages fill 100 blocks exactly. With 301 the
    // last block would have room left, and one message more than filling could still fit.
    const size_t small = 300;
    write("c.asm", source(small));
    ASSERT_EQ(assemble({"/l-", "c.asm"}), 0);
    size_t smallBlocks = bytes("c.COD").size() / 512;
    ASSERT_GT(smallBlocks, small / 3);
    // Each block still to come takes three messages. If the small file had 110 blocks, filling
    // would be 300 + 3 * 65426 = 196578.
    size_t filling = small + 3 * (65536 - smallBlocks);

    struct Case {
        size_t messages;
        bool refused;
    };
    // The accepted case comes first, so that big.COD exists when the refused run has to remove it.
    const Case cases[] = {{filling, false}, {filling + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages);
        write("big.asm", source(c.messages));
        int status = assemble({"/l-", "big.asm"});
        std::string errors = read("big.ERR");
        if (!c.refused) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(errors, "");
            std::vector<uint8_t> cod = bytes("big.COD");
            ASSERT_EQ(cod.size(), 65536u * 512u);
            EXPECT_EQ(cod[432] | (cod[433] << 8), 65535);  // the name table's block, the last
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_FALSE(exists("big.COD"));
            EXPECT_EQ(errors.rfind("Error[101]", 0), 0u) << errors;
            EXPECT_NE(errors.find("ERROR: (COD file \"" + path("big.COD") + "\" has more than 65536 blocks.)\n"),
                      std::string::npos)
                << errors;
        }
    }
}

}  // namespace
}  // namespace placing_test
