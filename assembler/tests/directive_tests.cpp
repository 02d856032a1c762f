// Data, section, symbol, bank and page, configuration and memory-map
// directives, assembled by the real program.
#include "assembly_fixture.h"

namespace placing_test {
namespace {

// Checks directives from the outside: small sources are assembled by the real program, and its
// exit status, error file and hex or object output are compared with expected values. Most groups
// are tables of Case entries passed to check, which adds the END line, names the device on the
// command line and decodes the result. Expected images are built by words from 16-bit values.
// Tests that need the order of reports, several runs or an object file call the fixture directly.
struct Case {
    const char* device;
    const char* source;
    std::map<uint32_t, uint8_t> image;  // expected hex image when report is ""
    const char* report;                 // a diagnostic the run must give
    bool fails = false;
};

class Directives : public Assembly {
protected:
    // Cases share the file name d.asm, so each run writes over the source of the one before. The
    // checks are EXPECTs, so one failing case doesn't stop the rest, and the trace names the
    // device and source concerned.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.device) + ":\n" + c.source);
            write("d.asm", std::string(c.source) + "\tEND\n");
            int status = assemble({std::string("/p") + c.device, "d.asm"});
            std::string errors = read("d.ERR");
            EXPECT_EQ(status, c.fails ? 1 : 0) << errors;
            // The report needs to appear only somewhere in the error file; other diagnostics
            // beside it don't fail the case.
            if (*c.report != '\0') {
                EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
            }
            // The image is compared for every case that should succeed, including those that
            // expect a warning or message. An empty map there means that no data bytes may be
            // written.
            if (!c.fails) {
                EXPECT_EQ(hexImage("d.HEX"), c.image);
            }
        }
    }
};

// Lays the words out low byte first from a byte address, not a word address: ORG 0x10 on Q6X is
// expected at 0x20, and words(0, {0x3023}) gives 0x23 at 0 and 0x30 at 1.
std::map<uint32_t, uint8_t> words(uint32_t byteAddress, std::vector<uint16_t> ws) {
    std::map<uint32_t, uint8_t> m;
    for (uint16_t w : ws) {
        m[byteAddress++] = static_cast<uint8_t>(w);
        m[byteAddress++] = static_cast<uint8_t>(w >> 8);
    }
    return m;
}

// On Q6X the first character goes in the high byte and the word is cut to 14 bits: "AB" is 0x4142,
// expected as 0x0142. DE on Q8X packs the other way, so 1,2 gives 0x0201. DB 300 doesn't fit a
// byte and is expected as a zero word, not as its low byte 0x2C. RES 2 leaves bytes 0 to 3 out of
// the image, so the NOP lands at 4.
TEST_F(Directives, DataDirectivesPackBytesAndStrings) {
    check({
        {"Q6X", "\tDW \"ABC\"\n", words(0, {0x0142, 0x0300}), "Message[303]"},
        {"Q6X", "\tDW \"A\\x41\\101\\n\"\n", words(0, {0x0141, 0x010A}), "Message[303]"},
        {"Q6X", "\tDT \"ab\",3\n", words(0, {0x3461, 0x3462, 0x3403}), ""},
        {"Q6X", "\tDB 1,\n", words(0, {0x0100}), "Warning[210]"},
        {"Q6X", "\tDB \"\\q\"\n", {}, "Error[107]", true},
        {"Q6X", "\tDB 300\n", words(0, {0x0000}), "Warning[202]"},
        {"Q8X", "\tDE 1,2,3\n", words(0, {0x0201, 0x0003}), ""},
        {"Q6X", "\tFILL 0x1234,3\n", words(0, {0x1234, 0x1234, 0x1234}), ""},
        {"Q6X", "\tFILL (NOP),2\n\tFILL (CLRW),1\n", words(0, {0, 0, 0x0103}), ""},
        {"Q6X", "\tFILL (XYZ),3\n", {}, "Error[122]", true},
        {"Q8X", "\tFILL 0x1234,5\n", {}, "Error[159]", true},
        {"Q6X", "\tRES 2\n\tNOP\n", words(4, {0}), ""},
        {"Q6X", "\tRES -1\n", {}, "Error[161]", true},
        {"Q6X", "\tORG 0x10\n\tNOP\n", words(0x20, {0}), ""},
        {"Q8X", "\tORG 0x11\n", {}, "Error[157]", true},
        {"QE8W128", "\tDB 1,2,\"AB\"\n", {{0, 1}, {1, 2}, {2, 0x41}, {3, 0x42}}, ""},
    });
}

// In the first case second takes two addresses from 0x21, so third is 0x23 and MOVLW third is
// 0x3023. A CBLOCK without a start carries on from the previous block, which makes one equal to 1.
// VARIABLE without a value reads as 0, while CONSTANT without one is an error.
TEST_F(Directives, SymbolsAndBlocks) {
    check({
        {"Q6X", "\tCBLOCK 0x20\n\tfirst, second:2, third\n\tENDC\n\tMOVLW third\n", words(0, {0x3023}), ""},
        {"Q6X", "\tCBLOCK\n\tzero\n\tENDC\n\tCBLOCK\n\tone\n\tENDC\n\tMOVLW one\n", words(0, {0x3001}), "Message[313]"},
        {"Q6X", "\tENDC\n", {}, "Error[144]", true},
        {"Q6X", "\tCONSTANT X\n\tMOVLW X\n", {}, "Error[128]", true},
        {"Q6X", "\tVARIABLE Y\n\tMOVLW Y\n", words(0, {0x3000}), ""},
        {"Q6X", "\tCONSTANT A=1, B2=A+1\n\tMOVLW B2\n", words(0, {0x3002}), ""},
        {"Q6X", "v SET 1\nv SET v+1\n\tMOVLW v\n", words(0, {0x3002}), ""},
        {"Q6X", "\tEQU 5\n", {}, "Error[111]", true},
        {"Q6X", "\tEXTERN x\n", {}, "Error[149]", true},
        {"Q6X", "\tCODE\n", {}, "Error[149]", true},
    });
}

// The expected words follow from the bank or page number. On Q6X, 0x1A0 / 0x80 is bank 3, so both
// selection bits are set; on Q5X, 0x50 / 0x20 is bank 2, so one bit is cleared and the other set.
// The Message[312] cases expect no code from the directive itself: on Q5X101 only the NOP's word
// remains.
TEST_F(Directives, BankAndPageSelection) {
    check({
        {"Q6X", "\tBANKSEL 0x1A0\n", words(0, {0x1683, 0x1703}), ""},
        {"Q6X", "\tBANKISEL 0x120\n", words(0, {0x1783}), ""},
        {"Q6X", "\tPAGESEL 0x1800\n", words(0, {0x158A, 0x160A}), ""},
        {"Q6X", "\tPAGESELW 0x1800\n", words(0, {0x3018, 0x008A}), ""},
        {"Q5X", "\tBANKSEL 0x50\n", words(0, {0x04A4, 0x05C4}), ""},
        {"Q5X", "\tPAGESEL 0x600\n", words(0, {0x05A3, 0x05C3}), ""},
        {"Q8X", "\tBANKSEL 0x345\n", words(0, {0x0103}), ""},
        {"Q8X", "\tPAGESEL 0x100\n\tPAGESELW 0x100\n", {}, "Message[312]"},
        {"Q7X", "\tBANKSEL 0x345\n", words(0, {0xBA30}), ""},
        {"Q5X101", "\tBANKSEL 0x10\n\tNOP\n", words(0, {0}), "Message[312]"},
    });
}

// RAM addresses are checked only after __MAXRAM: MOVWF 0x85 passes silently without it, but warns
// once 0x80-0x9F is marked bad. The warning doesn't suppress the instruction, so its word is still
// expected. The spaces after Error[118] in the last case also pin the layout of the report line.
TEST_F(Directives, MemoryMapsCheckRamAndRomAddresses) {
    check({
        {"Q6X", "\tMOVWF 0x85\n", words(0, {0x0085}), ""},
        {"Q6X", "\t__MAXRAM 0x1FF\n\t__BADRAM 0x07, 0x80-0x9F\n\tMOVWF 0x20\n", words(0, {0x00A0}), ""},
        {"Q6X", "\t__MAXRAM 0x1FF\n\t__BADRAM 0x07, 0x80-0x9F\n\tMOVWF 0x85\n", words(0, {0x0085}), "Warning[219]"},
        {"Q6X", "\t__MAXRAM 0x1FF\n\tMOVWF -1\n", words(0, {0x00FF}), "Warning[219]"},
        {"Q6X", "\t__BADRAM 5\n", {}, "__MAXRAM must be used first", true},
        {"Q6X", "\t__MAXRAM 0x1FF\n\t__BADRAM 0x30-0x20\n", {}, "first address greater than last", true},
        {"Q6X", "\t__MAXRAM 0x1FF\n\t__BADRAM 0x10-0x5000\n", {}, "greater than maximum RAM", true},
        {"Q6X", "\t__MAXRAM 0x1000\n", {}, "must be less than 4096", true},
        {"Q6X", "\t__MAXRAM 0x1FF\n\t__MAXRAM 0x1FF\n", {}, "Message[310]"},
        {"Q6X", "\t__MAXROM 0x3FF\n", {}, "must be greater than or equal to 8191", true},
        {"Q6X", "\t__MAXROM 0x3FFF\n\tGOTO 0x2A00\n", words(0, {0x2A00}), "Message[306]"},
        {"Q6X", "\t__MAXROM 0x2FFF\n\tGOTO 0x3100\n", {}, "Warning[228]", true},
        {"Q6X", "\t__MAXROM 0x1FFF\n\t__BADROM 0x10-0x1F\n\tORG 0x10\n\tNOP\n", words(0x20, {0}), "Warning[228]"},
        {"Q6X", "\tNOP\n\tORG 0\n\tNOP\n", {}, "Error[118]   ", true},
    });
}

// An overwritten word is one error naming its address: the word address on
// the word-addressed families, each byte address on Q8X.
TEST_F(Directives, OverwritingReportsEachAddressOnce) {
    // This local type hides the outer Case, because here the full sequence of reports matters and
    // not just the presence of one.
    struct Case {
        const char* device;
        const char* source;
        std::vector<std::string> addresses;  // of the 118 reports, in order
    };
    // Repeats count: overwriting address 0 twice must give 0000 twice. On Q8X a NOP covers two
    // byte addresses, and so does a single DB 5, which fills a whole word.
    const Case cases[] = {
        {"Q6X", "\tNOP\n\tORG 0\n\tNOP\n", {"0000"}},
        {"Q6X", "\tDW 1,2\n\tORG 0\n\tDW 3,4\n", {"0000", "0001"}},
        {"Q6X", "\tNOP\n\tORG 0\n\tNOP\n\tORG 0\n\tNOP\n", {"0000", "0000"}},
        {"Q5X", "\tORG 5\n\tNOP\n\tORG 5\n\tCLRW\n", {"0005"}},
        {"Q8X", "\tNOP\n\tORG 0\n\tNOP\n", {"0000", "0001"}},
        {"Q8X", "\tDB 1,2,3,4\n\tORG 2\n\tDB 5\n", {"0002", "0003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + ":\n" + c.source);
        write("d.asm", std::string(c.source) + "\tEND\n");
        EXPECT_EQ(assemble({std::string("/p") + c.device, "d.asm"}), 1);
        std::istringstream errors(read("d.ERR"));
        std::vector<std::string> reported;
        for (std::string line; std::getline(errors, line);) {
            // The address is the four characters before the last one on the line. The prefix test
            // comes first and also guarantees that the line is long enough for the subtraction.
            if (line.rfind("Error[118]", 0) == 0) reported.push_back(line.substr(line.size() - 5, 4));
        }
        EXPECT_EQ(reported, c.addresses);
    }
}

TEST_F(Directives, ConfigurationWords) {
    // The six configuration bytes of the device with OSC set to HS.
    std::map<uint32_t, uint8_t> hs;
    uint8_t defaults[] = {0xFF, 0xE2, 0x0F, 0x0F};
    for (uint32_t i = 0; i < 4; ++i) hs[0x300000 + i] = defaults[i];
    // 0x300004 gets no entry, so a byte written there would fail the comparison.
    hs[0x300005] = 0x01;
    hs[0x300006] = 0x03;
    std::map<uint32_t, uint8_t> hsAndNop = hs;
    hsAndNop[0] = 0;
    hsAndNop[1] = 0;
    // Bytes given singly are paired into words: 0x11 at 0x300000 and 0x22 at 0x300001 make 0x2211,
    // whichever comes first, and a byte whose partner isn't given is paired with 0xFF. __IDLOCS
    // 0x12345 keeps only the last four hex digits, one to a word, and reports the loss.
    check({
        {"Q6X", "\t__CONFIG 0x3FF1\n\tNOP\n", [] {
             // One call to words covers a single contiguous run, so images with separate ranges
             // are put together in a lambda.
             auto m = words(0x400E, {0x3FF1});
             m[0] = 0;
             m[1] = 0;
             return m;
         }(), ""},
        {"Q5X", "\t__IDLOCS 0x12345\n", words(0x1000, {2, 3, 4, 5}), "Message[304]"},
        {"Q8X5107", "\tCONFIG OSC=HS\n\tNOP\n", hsAndNop, ""},
        {"Q8X5107", "\tCONFIG osc = hs\n", hs, ""},
        {"Q8X5107", "\tCONFIG OSC=HS, OSC=XT\n", {}, "multiple definitions found for setting \"OSC\"", true},
        {"Q8X5107", "\tCONFIG OSC=FAST\n", {}, "value \"FAST\" not valid for setting \"OSC\"", true},
        {"Q8X5107", "\tCONFIG WDT\n", {}, "missing \"=\" in parameter \"WDT\"", true},
        {"Q8X5107", "\tCONFIG OSC=HS,\n", {}, "missing setting=value pair in parameter list", true},
        {"Q8X5107", "\tCONFIG NOPE=ON\n", {}, "setting \"NOPE\" not found for the processor Q8X5107", true},
        {"Q8X", "\tCONFIG OSC=HS\n", {}, "directives must be used for a specific device", true},
        {"Q8X5107", "\t__CONFIG 0x300000, 0x11\n\tCONFIG OSC=HS\n", {}, "Error[177]", true},
        {"Q8X5107", "\t__CONFIG 0x300001, 0x22\n\t__CONFIG 0x300000, 0x11\n", words(0x300000, {0x2211}), "Warning[230]"},
        {"Q8X5107", "\t__CONFIG 0x300002, 0x22\n\t__CONFIG 0x300000, 0x11\n", [] {
             auto m = words(0x300000, {0xFF11});
             // merge moves over only keys that m lacks; the two ranges don't overlap, so all of
             // the bytes arrive.
             m.merge(words(0x300002, {0xFF22}));
             return m;
         }(), ""},
        {"Q8X5107", "\t__CONFIG 0x200000, 0x11\n", {}, "not a valid config register address", true},
        {"Q8X5107", "\t__CONFIG 0x300000, 0x11\n\t__CONFIG 0x300010, 0x22\n", {}, "not a valid config register address", true},
        {"Q8X5107", "\t__IDLOCS 0x200001, 0x1FF\n", words(0x200000, {0xFFFF}), "Message[304]"},
        {"Q7X", "\t__IDLOCS 1\n", {}, "Not valid for this processor", true},
    });
    // Code after CONFIG continues where it was.
    write("d.asm", "\tNOP\n\tCONFIG OSC=HS\n\tNOP\n\tEND\n");
    // ASSERT stops here on failure, since the image read next would mean nothing.
    ASSERT_EQ(assemble({"/pQ8X5107", "d.asm"}), 0);
    auto image = hexImage("d.HEX");
    // The two NOPs fill bytes 0 to 3. A byte at 2 shows that the second follows the first
    // directly, and none at 4 shows that CONFIG took no program space.
    EXPECT_EQ(image.count(2), 1u);
    EXPECT_EQ(image.count(4), 0u);
}

// The descending __CONFIG addresses that the hex case above accepts are an error with /o, and no
// object file may be left behind. The second source uses another name, so its output can't be
// confused with the first.
TEST_F(Directives, ObjectSectionsOfConfiguration) {
    write("k.asm", "\tCODE\n\tNOP\n\t__CONFIG 0x300002, 0x22\n\t__CONFIG 0x300000, 0x11\n\tEND\n");
    EXPECT_EQ(assemble({"/pQ8X5107", "/o", "k.asm"}), 1);
    EXPECT_NE(read("k.ERR").find("Error[174]"), std::string::npos);
    EXPECT_FALSE(exists("k.O"));
    write("c.asm", "\tCONFIG OSC=HS\n\tCODE\n\tNOP\n\tEND\n");
    ASSERT_EQ(assemble({"/pQ8X5107", "/o", "c.asm"}), 0);
    std::string object = read("c.O");
    EXPECT_NE(object.find(".config_300001_C.O"), std::string::npos);
    // The configuration section holds its one byte.
    uint32_t size = static_cast<uint8_t>(object[38 + 16]) | static_cast<uint8_t>(object[38 + 17]) << 8;
    // The size is joined from two bytes, low one first. Each goes through uint8_t because a plain
    // char may be signed, and a value such as 0x80 would otherwise spread its sign over the upper
    // bits.
    EXPECT_EQ(size, 1u);
}

}  // namespace
}  // namespace placing_test
