// The family patchers run in process on one relocation at a time: the words
// they leave behind, or the refusal they give, for every relocation type of
// each family's table.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "linker/Linker.h"
#include "linker/tests/TestObjects.h"

using namespace linker;

namespace {

// The first device of the family with the given numbers of banks and pages
// (0: any).
DvsProc deviceWith(InstSet set, uint16_t banks = 0, uint16_t pages = 0) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p)
        if (getInstSet(p) == set && (!banks || getNumberOfBanks(p) == banks) &&
            (!pages || getNumberOfPages(p) == pages))
            return p;
    ADD_FAILURE() << "no device of set " << set << " with " << banks << " banks, " << pages
                  << " pages";
    return 1;
}

struct Case {
    const char* what;
    int type;
    uint32_t S;
    int16_t A;
    std::vector<uint16_t> before;
    std::vector<uint16_t> after;  // unused when the patch is refused
    std::string error;            // empty: the patch succeeds
    std::string symbol = "target";
    uint32_t base = 0x1000;       // loaded start of the section piece (Q8X)
};

Data wordsToData(const std::vector<uint16_t>& words) {
    Data raw(static_cast<uint32_t>(2 * words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        raw.bytes()[2 * i] = static_cast<uint8_t>(words[i]);
        raw.bytes()[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return raw;
}

std::vector<uint16_t> dataToWords(const Data& raw) {
    std::vector<uint16_t> words;
    for (uint32_t i = 0; i + 1 < raw.size(); i += 2)
        words.push_back(static_cast<uint16_t>(raw.bytes()[i] | raw.bytes()[i + 1] << 8));
    return words;
}

void check(Linker& l, const Case& c) {
    StringTable strings;
    std::vector<syment> symbols(2);
    std::memcpy(symbols[1]._n_name, c.symbol.data(), std::min<std::size_t>(8, c.symbol.size()));
    symbols[1].n_value = c.S;
    symbols[1].n_sclass = C_EXT;
    reloc rel;
    rel.r_vaddr = 0;
    rel.r_symndx = 1;
    rel.r_offset = c.A;
    rel.r_type = static_cast<uint16_t>(c.type);
    Data raw = wordsToData(c.before);
    std::string msg;
    bool ok = l.doPatch(c.base, raw, rel, symbols, strings, msg);
    if (c.error.empty()) {
        EXPECT_TRUE(ok) << c.what << ": " << msg;
        EXPECT_EQ(dataToWords(raw), c.after) << c.what;
    } else {
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(msg, c.error) << c.what;
        // A refused relocation writes nothing.
        EXPECT_EQ(dataToWords(raw), c.before) << c.what;
    }
}

Linker& linkFor(Linker& l, DvsProc device) {
    l.cProcessor = device;
    l.cInstSet = getInstSet(device);
    return l;
}

const std::string unsupported = "unsupported relocation type.";

std::string notAligned(const std::string& cannot) {
    return "Symbol 'target' is not word-aligned.\nIt " + cannot +
           " be used as the target of a call or goto instruction.";
}

const std::string outOfRange = "Symbol 'target' out of range of relative branch instruction.";

}  // namespace

TEST(PatchQ8X, FieldsChecksAndRefusals) {
    Linker l;
    linkFor(l, deviceWith(INSTSET_Q8X));
    l.cAccessBanks.emplace_back("low", 0x000, 0x05F, ram, false, false, "");
    l.cAccessBanks.emplace_back("sfr", 0xF60, 0xFFF, ram, false, false, "");
    l.cScnSize["data"] = 0x40;
    // The patched word lies at base 0x1000, so P = 0x1000 for the branches.
    const Case cases[] = {
        {"call to 2k puts k's low byte", RELOCT_CALL, 0x1234, 0, {0xEC00}, {0xEC1A}, ""},
        {"call to an odd address", RELOCT_CALL, 0x1235, 0, {0xEC00}, {}, notAligned("can not")},
        {"goto with a negative addend", RELOCT_GOTO, 0x100, -2, {0xEFFF}, {0xEF7F}, ""},
        {"goto to an odd sum", RELOCT_GOTO, 0x100, -1, {0xEF00}, {}, notAligned("can not")},
        {"second call word takes bits 9-20", RELOCT_CALL2, 0x12346, 0, {0xF000}, {0xF091}, ""},
        {"high byte", RELOCT_HIGH, 0x1234, 0, {0x0EFF}, {0x0E12}, ""},
        {"low byte keeps the opcode", RELOCT_LOW, 0x1234, 0, {0x0E00}, {0x0E34}, ""},
        {"low byte of a wrapped sum", RELOCT_LOW, 0, -2, {0x0E00}, {0x0EFE}, ""},
        {"upper byte", RELOCT_UPPER, 0x12345, 0, {0xABFF}, {0xAB01}, ""},
        {"bank select", RELOCT_BANKSEL, 0x2A5, 0, {0x0100}, {0x0102}, ""},
        {"indirect bank select", RELOCT_IBANKSEL, 0x3A5, 0, {0x0100}, {0x0103}, ""},
        {"movlb", RELOCT_MOVLB, 0x5FF, 0, {0x0100}, {0x0105}, ""},
        {"whole word", RELOCT_ALL, 0xBEEF, 0, {0x0000}, {0xBEEF}, ""},
        {"file register", RELOCT_F, 0x1A5, 0, {0x6E00}, {0x6EA5}, ""},
        {"movff source", RELOCT_FF1, 0x123, 0, {0xC000}, {0xC123}, ""},
        {"movff destination", RELOCT_FF2, 0xFFC, 0, {0xF000}, {0xFFFC}, ""},
        {"movff to TOSU", RELOCT_FF2, 0xFFF, 0, {0xF000}, {},
         "TOSU cannot be used as the destination of a MOVFF or MOVSF instruction."},
        {"movff to TOSH", RELOCT_FF2, 0xFFE, 0, {0xF000}, {},
         "TOSH cannot be used as the destination of a MOVFF or MOVSF instruction."},
        {"movff to TOSL", RELOCT_FF2, 0xFFD, 0, {0xF000}, {},
         "TOSL cannot be used as the destination of a MOVFF or MOVSF instruction."},
        {"movff to PCL", RELOCT_FF2, 0xFF9, 0, {0xF000}, {},
         "PCL cannot be used as the destination of a MOVFF or MOVSF instruction."},
        {"lfsr high nibble", RELOCT_LFSR1, 0x345, 0, {0xEE10}, {0xEE13}, ""},
        {"lfsr low byte", RELOCT_LFSR2, 0x345, 0, {0xF000}, {0xF045}, ""},
        {"bra forward limit", RELOCT_BRA, 0x1000 + 2048, 0, {0xD000}, {0xD3FF}, ""},
        {"bra past the forward limit", RELOCT_BRA, 0x1000 + 2050, 0, {0xD000}, {}, outOfRange},
        {"bra backward limit", RELOCT_BRA, 0x1000 - 2046, 0, {0xD000}, {0xD400}, ""},
        {"bra past the backward limit", RELOCT_BRA, 0x1000 - 2048, 0, {0xD000}, {}, outOfRange},
        {"bra to the next instruction", RELOCT_BRA, 0x1002, 0, {0xD7FF}, {0xD000}, ""},
        {"bra to an odd distance", RELOCT_BRA, 0x1003, 0, {0xD000}, {}, notAligned("cannot")},
        {"bra through the addend", RELOCT_BRA, 0x1000, 4, {0xD000}, {0xD001}, ""},
        {"bra backwards to address 0", RELOCT_BRA, 0, 0, {0xD000}, {0xD7F7}, "", "target", 0x10},
        {"conditional forward limit", RELOCT_CONDBRA, 0x1000 + 256, 0, {0xE000}, {0xE07F}, ""},
        {"conditional backward limit", RELOCT_CONDBRA, 0x1000 - 254, 0, {0xE300}, {0xE380}, ""},
        {"conditional past the backward limit", RELOCT_CONDBRA, 0x1000 - 256, 0, {0xE000}, {},
         outOfRange},
        {"conditional past the forward limit", RELOCT_CONDBRA, 0x1000 + 258, 0, {0xE000}, {},
         outOfRange},
        {"access bank start", RELOCT_ACCESS, 0x000, 0, {0x6F55}, {0x6E55}, ""},
        {"access bank end", RELOCT_ACCESS, 0x05F, 0, {0xFFFF}, {0xFEFF}, ""},
        {"second access bank", RELOCT_ACCESS, 0xF60, 0, {0x6F55}, {0x6E55}, ""},
        {"outside the access banks", RELOCT_ACCESS, 0x060, 0, {0x6E55}, {0x6F55}, ""},
        {"section size", RELOCT_SCNSZ_LOW, 0x100, 0, {0x0E00}, {0x0E40}, "", ".data"},
        {"section size with addend", RELOCT_SCNSZ_LOW, 0x100, 2, {0x0E00}, {0x0E42}, "", ".data"},
        {"section size high", RELOCT_SCNSZ_HIGH, 0x100, 0x300, {0x0E00}, {0x0E03}, "", ".data"},
        {"section size upper", RELOCT_SCNSZ_UPPER, 0x100, 0, {0x0E55}, {0x0E00}, "", ".data"},
        {"section end", RELOCT_SCNEND_LOW, 0x100, 0, {0x0E00}, {0x0E3F}, "", ".data"},
        {"section end high", RELOCT_SCNEND_HIGH, 0x1F0, 0, {0x0E00}, {0x0E02}, "", ".data"},
        {"section end upper", RELOCT_SCNEND_UPPER, 0x1FFF0, 0, {0x0E00}, {0x0E02}, "", ".data"},
        {"section end lfsr", RELOCT_SCNEND_LFSR1, 0x1F0, 0, {0xEE00}, {0xEE02}, "", ".data"},
        {"section end lfsr low", RELOCT_SCNEND_LFSR2, 0x1F0, 0, {0xF000}, {0xF02F}, "", ".data"},
        {"section size of a plain symbol", RELOCT_SCNSZ_LOW, 0x100, 0, {0x0E00}, {},
         "symbol 'target' is not a section reference; a section size or end relocation "
         "needs one."},
        {"section end of an unknown section", RELOCT_SCNEND_LOW, 0x100, 0, {0x0E00}, {},
         "symbol '.nosuch' is not a section reference; a section size or end relocation "
         "needs one.",
         ".nosuch"},
        {"page select", RELOCT_PAGESEL, 0x100, 0, {0x0000}, {}, unsupported},
        {"P field", RELOCT_P, 0x100, 0, {0x0000}, {}, unsupported},
        {"tris", RELOCT_TRIS, 0x100, 0, {0x0000}, {}, unsupported},
        {"movlr", RELOCT_MOVLR, 0x100, 0, {0x0000}, {}, unsupported},
        {"page select through W", RELOCT_PAGESEL_WREG, 0x100, 0, {0x0000}, {}, unsupported},
        {"page select bits", RELOCT_PAGESEL_BITS, 0x100, 0, {0x0000}, {}, unsupported},
        {"4-bit tris", RELOCT_TRIS_4BIT, 0x100, 0, {0x0000}, {}, unsupported},
        {"unknown code", 99, 0x100, 0, {0x0000}, {}, unsupported},
    };
    for (const Case& c : cases) check(l, c);
}

TEST(PatchQ8X, MessagesShowASectionReferenceWithoutItsDot) {
    Linker l;
    linkFor(l, deviceWith(INSTSET_Q8X));
    l.cScnSize["code"] = 4;
    check(l, {"call to an odd section start", RELOCT_CALL, 0x101, 0, {0xEC00}, {},
              "Symbol 'code' is not word-aligned.\nIt can not be used as the target of a "
              "call or goto instruction.",
              ".code"});
}

TEST(PatchQ6X, BankAndPageSelectionFollowTheDevice) {
    struct Device {
        uint16_t banks, pages;
        std::vector<Case> cases;
    };
    const Device devices[] = {
        {1, 1,
         {{"one bank: no bank select", RELOCT_BANKSEL, 0x1A0, 0, {0xAAAA, 0xBBBB},
           {0xAAAA, 0xBBBB}, ""},
          {"one page: no page bits", RELOCT_PAGESEL_BITS, 0x1800, 0, {0xAAAA, 0xBBBB},
           {0xAAAA, 0xBBBB}, ""}}},
        {2, 2,
         {{"two banks: first bit only", RELOCT_BANKSEL, 0x0A0, 0, {0xAAAA, 0xBBBB},
           {0x1683, 0xBBBB}, ""},
          {"two banks: no indirect bank select", RELOCT_IBANKSEL, 0x120, 0, {0xAAAA},
           {0xAAAA}, ""},
          {"two pages: first page bit only", RELOCT_PAGESEL_BITS, 0x0800, 0, {0xAAAA, 0xBBBB},
           {0x158A, 0xBBBB}, ""}}},
        {4, 4,
         {{"four banks, bank 3", RELOCT_BANKSEL, 0x1A0, 0, {0, 0}, {0x1683, 0x1703}, ""},
          {"four banks, bank 1", RELOCT_BANKSEL, 0x0A0, 0, {0, 0}, {0x1683, 0x1303}, ""},
          {"four banks, bank 0", RELOCT_BANKSEL, 0x020, 0, {0, 0}, {0x1283, 0x1303}, ""},
          {"indirect bank select, upper half", RELOCT_IBANKSEL, 0x120, 0, {0, 0xBBBB},
           {0x1783, 0xBBBB}, ""},
          {"indirect bank select, lower half", RELOCT_IBANKSEL, 0x020, 0, {0}, {0x1383}, ""},
          {"page 3 bits", RELOCT_PAGESEL_BITS, 0x1800, 0, {0, 0}, {0x158A, 0x160A}, ""},
          {"page 0 bits", RELOCT_PAGESEL_BITS, 0x07FF, 0, {0, 0}, {0x118A, 0x120A}, ""},
          {"page select through PCLATH", RELOCT_PAGESEL, 0x1234, 0, {0, 0}, {0x3012, 0x008A},
           ""},
          {"page select through W", RELOCT_PAGESEL_WREG, 0x1234, 0, {0, 0}, {0x3012, 0x008A},
           ""},
          {"call", RELOCT_CALL, 0xABC, 0, {0x2000}, {0x22BC}, ""},
          {"goto keeps the opcode", RELOCT_GOTO, 0x7FF, 1, {0x2800}, {0x2800}, ""},
          {"high", RELOCT_HIGH, 0x1234, 0, {0x3000}, {0x3012}, ""},
          {"low", RELOCT_LOW, 0x1234, 0, {0x30FF}, {0x3034}, ""},
          {"whole word", RELOCT_ALL, 0x3FFF, 0, {0x0000}, {0x3FFF}, ""},
          {"file register: 7 bits", RELOCT_F, 0x1A5, 0, {0x0080}, {0x00A5}, ""},
          {"tris", RELOCT_TRIS, 0x5, 0, {0}, {}, unsupported},
          {"P field", RELOCT_P, 0x5, 0, {0}, {}, unsupported},
          {"branch", RELOCT_BRA, 0x5, 0, {0}, {}, unsupported},
          {"section size", RELOCT_SCNSZ_LOW, 0x5, 0, {0}, {}, unsupported},
          {"4-bit tris", RELOCT_TRIS_4BIT, 0x5, 0, {0}, {}, unsupported}}},
    };
    for (const Device& d : devices) {
        Linker l;
        linkFor(l, deviceWith(INSTSET_Q6X, d.banks, d.pages));
        for (const Case& c : d.cases) check(l, c);
    }
}

TEST(PatchQ5X, BankAndPageSelectionFollowTheDevice) {
    struct Device {
        uint16_t pages;
        std::vector<Case> cases;
    };
    const Device devices[] = {
        {1,
         {{"bank bits whatever the banks", RELOCT_BANKSEL, 0x45, 0, {0, 0}, {0x04A4, 0x05C4},
           ""},
          {"indirect bank bits", RELOCT_IBANKSEL, 0x20, 0, {0, 0}, {0x05A4, 0x04C4}, ""},
          {"one page: nothing", RELOCT_PAGESEL, 0x2FF, 0, {0xAAA, 0xBBB}, {0xAAA, 0xBBB}, ""}}},
        {2,
         {{"two pages: one bit", RELOCT_PAGESEL, 0x2FF, 0, {0xAAA, 0xBBB}, {0x05A3, 0xBBB}, ""},
          {"page select bits", RELOCT_PAGESEL_BITS, 0x0FF, 0, {0xAAA}, {0x04A3}, ""}}},
        {4,
         {{"four pages", RELOCT_PAGESEL, 0x2FF, 0, {0, 0}, {0x05A3, 0x04C3}, ""},
          {"four pages, page 3", RELOCT_PAGESEL_BITS, 0x600, 0, {0, 0}, {0x05A3, 0x05C3}, ""},
          {"call: 8 bits", RELOCT_CALL, 0x1AB, 0, {0x0900}, {0x09AB}, ""},
          {"goto: 9 bits", RELOCT_GOTO, 0x1AB, 0, {0x0A00}, {0x0BAB}, ""},
          {"high", RELOCT_HIGH, 0x1234, 0, {0x0C00}, {0x0C12}, ""},
          {"low", RELOCT_LOW, 0x1234, 0, {0x0C00}, {0x0C34}, ""},
          {"whole word", RELOCT_ALL, 0x0FFF, 0, {0}, {0x0FFF}, ""},
          {"file register: 5 bits", RELOCT_F, 0x3F, 0, {0x0020}, {0x003F}, ""},
          {"tris: 3 bits", RELOCT_TRIS, 0xE, 0, {0x0000}, {0x0006}, ""},
          {"4-bit tris, lowest", RELOCT_TRIS_4BIT, 5, 0, {0x0000}, {0x0005}, ""},
          {"4-bit tris, highest", RELOCT_TRIS_4BIT, 9, 0, {0x0000}, {0x0009}, ""},
          {"4-bit tris below", RELOCT_TRIS_4BIT, 4, 0, {0}, {},
           "TRIS argument is out of range (0x00000004 not between 0x05 and 0x09)"},
          {"4-bit tris above", RELOCT_TRIS_4BIT, 10, 0, {0}, {},
           "TRIS argument is out of range (0x0000000a not between 0x05 and 0x09)"},
          {"4-bit tris wrapped below zero", RELOCT_TRIS_4BIT, 0, -1, {0}, {},
           "TRIS argument is out of range (0xffffffff not between 0x05 and 0x09)"},
          {"P field", RELOCT_P, 0x5, 0, {0}, {}, unsupported},
          {"movlr", RELOCT_MOVLR, 0x5, 0, {0}, {}, unsupported},
          {"page select through W", RELOCT_PAGESEL_WREG, 0x5, 0, {0}, {}, unsupported},
          {"section end", RELOCT_SCNEND_LOW, 0x5, 0, {0}, {}, unsupported}}},
    };
    for (const Device& d : devices) {
        Linker l;
        linkFor(l, deviceWith(INSTSET_Q5X, 0, d.pages));
        for (const Case& c : d.cases) check(l, c);
    }
}

TEST(PatchQ7X, FieldsBankAndPageSelection) {
    Linker l;
    DvsProc device = deviceWith(INSTSET_Q7X);
    linkFor(l, device);
    ASSERT_TRUE(isGpr(device, 0x120));
    ASSERT_FALSE(isGpr(device, 0x110));
    const Case cases[] = {
        {"page select", RELOCT_PAGESEL, 0x1234, 0, {0, 0}, {0xB012, 0x0103}, ""},
        {"page select through W", RELOCT_PAGESEL_WREG, 0xAB00, 0, {0, 0}, {0xB0AB, 0x0103},
         ""},
        {"bank of a general-purpose register", RELOCT_BANKSEL, 0x320, 0, {0, 0xBBBB},
         {0xBA30, 0xBBBB}, ""},
        {"bank of a special-function register", RELOCT_BANKSEL, 0x110, 0, {0}, {0xB801}, ""},
        {"indirect bank select", RELOCT_IBANKSEL, 0x120, 0, {0}, {0xBA10}, ""},
        {"movlr", RELOCT_MOVLR, 0x345, 0, {0xBA00}, {0xBA30}, ""},
        {"movlb", RELOCT_MOVLB, 0x345, 0, {0xB800}, {0xB803}, ""},
        {"call: 13 bits", RELOCT_CALL, 0x1ABCD, 0, {0xE000}, {0xEBCD}, ""},
        {"goto: 13 bits", RELOCT_GOTO, 0x0123, 0, {0xC000}, {0xC123}, ""},
        {"P field", RELOCT_P, 0x15, 0, {0x6000}, {0x7500}, ""},
        {"high", RELOCT_HIGH, 0x1234, 0, {0xB000}, {0xB012}, ""},
        {"low", RELOCT_LOW, 0x1234, 0, {0xB000}, {0xB034}, ""},
        {"whole word", RELOCT_ALL, 0xBEEF, 0, {0}, {0xBEEF}, ""},
        {"file register", RELOCT_F, 0x1A5, 0, {0x0100}, {0x01A5}, ""},
        {"tris", RELOCT_TRIS, 0x5, 0, {0}, {}, unsupported},
        {"second call word", RELOCT_CALL2, 0x5, 0, {0}, {}, unsupported},
        {"branch", RELOCT_BRA, 0x5, 0, {0}, {}, unsupported},
        {"page select bits", RELOCT_PAGESEL_BITS, 0x5, 0, {0}, {}, unsupported},
        {"4-bit tris", RELOCT_TRIS_4BIT, 0x5, 0, {0}, {}, unsupported},
    };
    for (const Case& c : cases) check(l, c);
}

// A generated second word past the end of the raw data is refused; nothing
// is written, not even the first word.
TEST(PatchWords, SecondWordOutsideTheDataIsRefused) {
    struct Family {
        InstSet set;
        uint16_t banks, pages;
        int type;
    } families[] = {
        {INSTSET_Q6X, 4, 0, RELOCT_BANKSEL},
        {INSTSET_Q6X, 0, 0, RELOCT_PAGESEL},
        {INSTSET_Q6X, 0, 4, RELOCT_PAGESEL_BITS},
        {INSTSET_Q5X, 0, 0, RELOCT_BANKSEL},
        {INSTSET_Q5X, 0, 4, RELOCT_PAGESEL},
        {INSTSET_Q7X, 0, 0, RELOCT_PAGESEL},
    };
    for (const Family& f : families) {
        Linker l;
        linkFor(l, deviceWith(f.set, f.banks, f.pages));
        check(l, {"second word", f.type, 0x1FFF, 0, {0xAAAA}, {},
                  "relocation at 0x00000000 patches a word outside the section's raw data."});
    }
}

TEST(PatchBits, FieldInsertKeepsEveryOtherBit) {
    Data raw = wordsToData({0xFFFF, 0x0000});
    Linker::patch(raw, 2, 0xABCD, 4, 3, 8);
    // Value bits 4-11 (0xBC) go to word bits 3-10 of the second word.
    EXPECT_EQ(dataToWords(raw), (std::vector<uint16_t>{0xFFFF, 0xBC << 3}));
    Linker::patch(raw, 0, 0, 0, 8, 1);
    EXPECT_EQ(dataToWords(raw), (std::vector<uint16_t>{0xFEFF, 0xBC << 3}));
}

// Initialised data is byte-granular: a byte field on the last byte of a
// section's data is patched, a whole word there is refused untouched.
TEST(PatchBits, ByteFieldOnTheLastByteOfTheData) {
    Linker l;
    linkFor(l, deviceWith(INSTSET_Q8X));
    StringTable strings;
    std::vector<syment> symbols(2);
    std::memcpy(symbols[1]._n_name, "c", 1);
    symbols[1].n_value = 0x1A5;
    symbols[1].n_sclass = C_EXT;
    struct {
        int type;
        bool ok;
        uint8_t last;
    } cases[] = {{RELOCT_HIGH, true, 0x01}, {RELOCT_LOW, true, 0xA5}, {RELOCT_ALL, false, 0x77}};
    for (const auto& c : cases) {
        reloc rel;
        rel.r_vaddr = 1;
        rel.r_symndx = 1;
        rel.r_offset = 0;
        rel.r_type = static_cast<uint16_t>(c.type);
        Data raw(2);
        raw.bytes()[0] = 0x66;
        raw.bytes()[1] = 0x77;
        std::string msg;
        EXPECT_EQ(l.doPatch(0, raw, rel, symbols, strings, msg), c.ok) << c.type << ": " << msg;
        EXPECT_EQ(raw.bytes()[0], 0x66) << c.type;
        EXPECT_EQ(raw.bytes()[1], c.last) << c.type;
        if (!c.ok) {
            EXPECT_EQ(msg, "relocation at 0x00000001 patches a word outside the section's raw data.");
        }
    }
}
