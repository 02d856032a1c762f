// Section attributes, placement order, the initialised-data table and fill
// sections, run in process on objects built in memory.
#include <gtest/gtest.h>

#include "linker/Linker.h"
#include "linker/NameOrder.h"
#include "linker/OrderedLookup.h"
#include "linker/tests/TestObjects.h"
#include "objfile/Error.h"

using namespace linker;
using namespace linkertest;

namespace {

// A non-empty fill string is what sets the flag passed just before it, so a caller turns filling
// on by giving a pattern and leaves it off with the default. The end address is inclusive: 0x000
// to 0x00F is a region of 16 units.
Memory region(const std::string& name, uint32_t start, uint32_t end, MemType type,
              bool isProtected = false, const std::string& fill = "") {
    return Memory(name, start, end, type, isProtected, !fill.empty(), fill);
}

// The builder is taken by value, so setting the file name here changes this copy and not the
// caller's object. The linker then owns its own Coff, and the order of the calls is the order of
// the inputs, which decides how the pieces of a section follow each other.
void add(Linker& l, ObjectBuilder obj, const std::string& name) {
    obj.coff().cName = name;
    l.cCoff.push_back(std::make_unique<Coff>(obj.coff()));
}

// Runs the steps up to and including placement; false with the message.
bool place(Linker& l, std::string& msg) {
    // The && chain stops at the first step that fails, so msg holds that step's text and later
    // steps do not run on half-built tables. mergeStringTbls takes no message and its result is
    // not used; the comma operator runs it at its place in the order, before the external
    // definitions are collected.
    return l.verifyProcessor(msg) && l.verifyConfigurationSettings(msg) &&
           l.buildSectionAttribs(msg) && l.verifySectionDesc(msg) &&
           (l.mergeStringTbls(), l.buildExtSymDef(msg)) && l.buildExtRefDef(msg) &&
           l.mapSections(msg);
}

// Runs the whole link in memory up to the finished output model.
bool link(Linker& l, std::string& msg) {
    // The steps rely on what the earlier ones left in the linker, so the order matters: placement
    // comes before symbols and lines are relocated, and raw data before the headers. The result of
    // buildOutputHoles is not tested, hence the comma and the literal true that ends the chain.
    return place(l, msg) && l.loadSections(msg) && l.buildInitTable(msg) &&
           l.relocateSymbols(msg) && l.relocateLineInfo(msg) && l.resolveExternals(msg) &&
           l.buildOutputScnNum(msg) && l.buildOutputSymbolTbl(msg) &&
           l.buildOutputRawData(msg) && l.buildOutputLineInfo(msg) && l.addInitScnNames(msg) &&
           l.buildOutputScnHdrs(msg) && l.buildOutputHdrs(msg) && (l.buildOutputHoles(), true);
}

// The linker is const here, so the lookup uses find and can not add an entry. ASSERT macros can
// not be used in a function that returns a value; ADD_FAILURE records the failure and the 0 lets
// the caller go on. Since 0 is also a valid start address, the recorded failure is what tells the
// two apart.
uint32_t startOf(const Linker& l, const std::string& section) {
    auto it = l.cScnMem.find(section);
    if (it == l.cScnMem.end()) {
        ADD_FAILURE() << section << " not placed";
        return 0;
    }
    return it->second->getAllocatedStart(section);
}

// The linker is not const because indexing the raw data by name may add an entry. A test that
// wants to know whether a section exists at all must therefore use count, as the fill tests do for
// '.fill_2'. The bytes are copied out so that they can be compared as a vector.
std::vector<uint8_t> rawOf(Linker& l, const std::string& section) {
    const Data& d = l.cOutput.cRawData[section];
    return std::vector<uint8_t>(d.bytes(), d.bytes() + d.size());
}

}  // namespace

// Two inputs each give a section 's', and the table states how the pair merges. Ordinary pieces
// are added, 10 + 6 = 16, while overlay pieces share their place and take the larger size, 10 for
// 6 and 10 in either order. Absolute overlays must also agree on the address. The refusals pin
// down which check speaks first when a pair differs in more than one way: shared BSS against
// overlay DATA is reported as an overlay mismatch.
TEST(SectionAttribs, MergeRules) {
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    struct Case {
        uint32_t flagsA, sizeA, paddrA, flagsB, sizeB, paddrB;
        std::string message;  // empty: accepted
        uint32_t size;
    } cases[] = {
        {STYP_TEXT, 10, 0, STYP_TEXT, 6, 0, "", 16},
        {STYP_BSS | STYP_OVERLAY, 6, 0, STYP_BSS | STYP_OVERLAY, 10, 0, "", 10},
        {STYP_BSS | STYP_OVERLAY, 10, 0, STYP_BSS | STYP_OVERLAY, 6, 0, "", 10},
        {STYP_BSS | STYP_OVERLAY | STYP_ABS, 4, 0x180, STYP_BSS | STYP_OVERLAY | STYP_ABS, 8,
         0x180, "", 8},
        {STYP_BSS | STYP_OVERLAY | STYP_ABS, 4, 0x180, STYP_BSS | STYP_OVERLAY | STYP_ABS, 8,
         0x190, "starting addresses for absolute overlay section 's' do not match across all "
                "input files.", 0},
        {STYP_TEXT | STYP_ABS, 4, 0x100, STYP_TEXT | STYP_ABS, 4, 0x100,
         "section 's' type is non-overlay and absolute but occurs in more than one input file.", 0},
        {STYP_BSS | STYP_SHARED, 2, 0, STYP_BSS, 2, 0,
         "section share types for 's' do not match across input files.", 0},
        {STYP_BSS | STYP_SHARED, 2, 0, STYP_DATA | STYP_OVERLAY, 2, 0,
         "section overlay types for 's' do not match across input files.", 0},
        {STYP_BSS, 2, 0, STYP_BSS | STYP_ACCESS, 2, 0,
         "section access types for 's' do not match across input files.", 0},
        {0, 2, 0, STYP_BSS, 2, 0, "unknown section type for 's' in file 'a.o'.", 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new linker, since the section tables are keyed by name and every case
        // uses the same name 's'.
        Linker l;
        ObjectBuilder a(q8x), b(q8x);
        a.section("s", c.flagsA, c.sizeA, c.paddrA);
        b.section("s", c.flagsB, c.sizeB, c.paddrB);
        add(l, a, "a.o");
        add(l, b, "b.o");
        std::string msg;
        ASSERT_TRUE(l.verifyProcessor(msg));
        bool ok = l.buildSectionAttribs(msg);
        EXPECT_EQ(ok, c.message.empty()) << c.message;
        if (ok) {
            EXPECT_EQ(l.cScnSize["s"], c.size);
            // For an absolute section the merged size is kept in a second table too, and both must
            // agree. The absolute overlay of 4 and 8 bytes at 0x180 has to give 8 in each.
            if (l.cScnAbs["s"]) {
                EXPECT_EQ(l.cScnAbsSize["s"], c.size);
            }
        } else {
            EXPECT_EQ(msg, c.message);
        }
    }
}

// On Q6X a program word takes two bytes, so a piece that follows one of 3 bytes would start in the
// middle of a word. The sizes 3 then 4 are therefore refused, while 4 then 3 pass because nothing
// follows the odd piece. Q8X program memory is addressed by the byte, and 3 then 3 is accepted.
TEST(SectionAttribs, OddPiecesOfProgramWordsAreRefusedNotCrashed) {
    struct Case {
        InstSet set;
        uint32_t first, second;
        bool accepted;
    } cases[] = {
        {INSTSET_Q6X, 3, 4, false}, {INSTSET_Q6X, 4, 3, true}, {INSTSET_Q8X, 3, 3, true},
    };
    for (const Case& c : cases) {
        Linker l;
        ObjectBuilder a(procTypeOf(c.set)), b(procTypeOf(c.set));
        a.section("c", STYP_TEXT, c.first);
        b.section("c", STYP_TEXT, c.second);
        add(l, a, "a.o");
        add(l, b, "b.o");
        std::string msg;
        // The processor has to be settled before the attributes are built: the same odd sizes are
        // refused or accepted according to the instruction set, which the linker learns from the
        // objects in this step.
        ASSERT_TRUE(l.verifyProcessor(msg));
        EXPECT_EQ(l.buildSectionAttribs(msg), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(msg, "section 'c' in file 'a.o' has an odd size and can not be followed by "
                           "the piece of file 'b.o' in program memory.");
        }
    }
}

TEST(SectionAttribs, ImageNamesAndSizes) {
    Linker l;
    // The suffix '_i' is removed only when a name remains in front of it: 'abc_i' gives 'abc', but
    // '_i' alone is returned unchanged, as is 'a', which is shorter than the suffix.
    EXPECT_EQ(l.getInitRamName("abc_i"), "abc");
    EXPECT_EQ(l.getInitRamName("_i"), "_i");
    EXPECT_EQ(l.getInitRamName("a"), "a");
    EXPECT_EQ(l.getInitImageName("abc"), "abc_i");
    // With 12-bit or 14-bit program words each data byte of an image takes a whole word, stored as
    // two bytes, so 5 bytes need 10. With widths of 8 and 16 the image is as long as the data. The
    // width is set by hand because no object has been read that would set it.
    for (uint16_t width : {12, 14}) {
        l.cRomWidthBits = width;
        EXPECT_EQ(l.getInitImageSize(5), 10u);
    }
    for (uint16_t width : {8, 16}) {
        l.cRomWidthBits = width;
        EXPECT_EQ(l.getInitImageSize(5), 5u);
    }
}

TEST(Placement, OrderOfTheRemainingSectionsAndRegions) {
    Linker l;
    std::string msg;
    // Three banks whose largest holes are 16, 64 and 32 bytes.
    ASSERT_TRUE(l.AddDataBank(region("b16", 0x000, 0x00F, ram), msg));
    ASSERT_TRUE(l.AddDataBank(region("b64", 0x100, 0x13F, ram), msg));
    ASSERT_TRUE(l.AddDataBank(region("b32", 0x200, 0x21F, ram), msg));
    ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
    // This page is as large as the other one but PROTECTED, and no SECTION statement names it, so
    // none of the sections below may end up there.
    ASSERT_TRUE(l.AddCodePage(region("guard", 0x100, 0x1FF, rom, true), msg));
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    // The smaller section is declared first on purpose of the check below: if input order counted,
    // d20 would find holes of 16, 64 and 32 bytes and go to b32. Placed after d40, it finds 24
    // bytes left in b64, which is a tighter fit than 32.
    a.section("d20", STYP_BSS, 20u);
    a.section("d40", STYP_BSS, 40u);
    a.section("c_a", STYP_TEXT, 4u);
    a.section("c_b", STYP_TEXT, 4u);
    // At 3 bytes this is placed after the two sections of 4. They end at 0x09, so it starts at
    // 0x0A, an even address as program code needs here.
    a.section("odd", STYP_TEXT, 3u);
    add(l, a, "a.o");
    ASSERT_TRUE(place(l, msg)) << msg;
    // Largest first: d40 into the 64-byte bank; d20 then goes to the region
    // with the smallest sufficient largest hole, the 24 bytes left there.
    EXPECT_EQ(l.cScnMem["d40"]->getName(), "b64");
    EXPECT_EQ(l.cScnMem["d20"]->getName(), "b64");
    // .cinit (2 bytes) first, then equal sizes in descending name order, and
    // code on the byte-wide program memory at even addresses.
    EXPECT_EQ(startOf(l, ".cinit"), 0x00u);
    EXPECT_EQ(startOf(l, "c_b"), 0x02u);
    EXPECT_EQ(startOf(l, "c_a"), 0x06u);
    EXPECT_EQ(startOf(l, "odd"), 0x0Au);
    EXPECT_EQ(l.cScnMem[".cinit"]->getName(), "page");
}

TEST(Placement, StatementsAndProtectedRegions) {
    Linker l;
    std::string msg;
    ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
    ASSERT_TRUE(l.AddCodePage(region("guard", 0x100, 0x1FF, rom, true), msg));
    ASSERT_TRUE(l.AddDataBank(region("gpr", 0x100, 0x1FF, ram), msg));
    // The share bank holds exactly 16 bytes, the size of the stack declared below, and would be
    // the tightest fit. The stack still has to go to 'gpr', which shows that best fit for a stack
    // without a named region passes over share banks.
    ASSERT_TRUE(l.AddShareBank(region("shr", 0x000, 0x00F, ram), msg));
    // The order of these three statements decides the addresses checked at the end. The table
    // takes 14 bytes from 0x100, the 4-byte image of 'tbl' follows at 0x10E, and 'named' follows
    // at 0x112. The length of the table is already fixed during placement, before buildInitTable
    // fills it in.
    ASSERT_TRUE(l.AddSectionDesc(SectionDesc(".cinit", "guard", ""), msg));
    ASSERT_TRUE(l.AddSectionDesc(SectionDesc("tbl_i", "guard", ""), msg));
    ASSERT_TRUE(l.AddSectionDesc(SectionDesc("named", "guard", ""), msg));
    ASSERT_TRUE(l.AddStackDesc(StackDesc(0x10, ""), msg));
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    a.section("named", STYP_TEXT, 8u);
    a.section("free", STYP_TEXT, 0x200u);  // larger than page: only guard could take it
    a.section("tbl", STYP_DATA, 4u);
    add(l, a, "a.o");
    // Placement as a whole fails on 'free', but what was placed before it stays in the linker's
    // tables. The address checks below rely on that.
    EXPECT_FALSE(place(l, msg));
    EXPECT_EQ(msg, "section 'free' can not fit the section. Section 'free' length=0x00000200");
    // The table, the named section and the image went to the protected page
    // in statement order; the stack went to a data bank, not the share bank.
    EXPECT_EQ(startOf(l, ".cinit"), 0x100u);
    EXPECT_EQ(startOf(l, "tbl_i"), 0x10Eu);
    EXPECT_EQ(startOf(l, "named"), 0x112u);
    EXPECT_EQ(l.cScnMem[".stack"]->getName(), "gpr");
}

// In these statements the second argument names a program region and the third a RAM region.
// Initialised data 's' has an image 's_i' in program memory, so a RAM region is refused for the
// image and for '.cinit' alike. In the last case the region is of the right kind but spans 0x200
// to 0x202, 3 bytes for a section of 4.
TEST(Placement, RefusedStatements) {
    struct Case {
        SectionDesc desc;
        uint32_t flags;
        std::string message;
    } cases[] = {
        {SectionDesc("s", "", "gpr"), STYP_DATA | STYP_SHARED,
         "section 's' has a memory 'gpr' which is not defined in the linker command file."},
        {SectionDesc("s_i", "", "gpr"), STYP_DATA,
         "section 's_i' can not have a 'RAM' memory attribute specified in the linker command "
         "file."},
        {SectionDesc(".cinit", "", "gpr"), STYP_DATA,
         "section '.cinit' contains initialized rom data and can not have a 'RAM' memory "
         "attribute specified in the linker command file."},
        {SectionDesc("s", "", "tiny"), STYP_BSS,
         "section 's' has a memory 'tiny' which can not fit the section. Section 's' "
         "length=0x00000004."},
    };
    for (const Case& c : cases) {
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
        ASSERT_TRUE(l.AddDataBank(region("gpr", 0x100, 0x1FF, ram), msg));
        ASSERT_TRUE(l.AddDataBank(region("tiny", 0x200, 0x202, ram), msg));
        // With a share bank present, the first case fails on the name alone: 'gpr' does exist, but
        // as a data bank, and for a shared section that counts as not defined.
        ASSERT_TRUE(l.AddShareBank(region("shr", 0x000, 0x00F, ram), msg));
        ASSERT_TRUE(l.AddSectionDesc(c.desc, msg));
        ObjectBuilder a(procTypeOf(INSTSET_Q8X));
        a.section("s", c.flags, 4u);
        add(l, a, "a.o");
        EXPECT_FALSE(place(l, msg));
        EXPECT_EQ(msg, c.message);
    }
}

// A section that no region of its kind can take at all is refused with the
// cause: every such region PROTECTED, or none declared (an empty section
// too, as the non-extended compilers' '.tmpdata' may be). Where regions were
// open but too small, the length alone is given.
TEST(Placement, UnplaceableSectionNamesTheCause) {
    // The message has a second half only when no region of the kind was open to the section. The
    // first case has size 0 and is still refused, so an empty section needs a region too. The
    // third asks for 0x80 bytes of an open access bank of 0x60, so there the length explains the
    // refusal and nothing is added.
    struct Case {
        const char* what;
        bool accessBank, isProtected;
        uint32_t flags, size;
        std::string message;
    } cases[] = {
        {"every access bank protected", true, true, STYP_BSS | STYP_ACCESS, 0,
         "section 's' can not fit the section. Section 's' length=0x00000000; it goes only into an "
         "ACCESSBANK, and every ACCESSBANK is PROTECTED: name the section in a SECTION statement, or "
         "declare a region without PROTECTED."},
        {"no access bank", false, false, STYP_BSS | STYP_ACCESS, 4,
         "section 's' can not fit the section. Section 's' length=0x00000004; it goes only into an "
         "ACCESSBANK, and the linker command file declares none."},
        {"open but too small", true, false, STYP_BSS | STYP_ACCESS, 0x80,
         "section 's' can not fit the section. Section 's' length=0x00000080"},
        {"larger than every data bank", false, false, STYP_BSS, 0x200,
         "section 's' can not fit the section. Section 's' length=0x00000200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
        // This bank is open and has 0x100 bytes, enough for each of the access sections in the
        // table. That they are refused all the same shows that a section marked for access is not
        // moved to an ordinary data bank.
        ASSERT_TRUE(l.AddDataBank(region("gpr", 0x100, 0x1FF, ram), msg));
        if (c.accessBank) ASSERT_TRUE(l.AddAccessBank(region("acc", 0x0, 0x5F, ram, c.isProtected), msg));
        ObjectBuilder a(procTypeOf(INSTSET_Q8X));
        a.section("s", c.flags, c.size);
        add(l, a, "a.o");
        EXPECT_FALSE(place(l, msg));
        EXPECT_EQ(msg, c.message);
    }
}

// A relocatable data section placed across a bank boundary is named, with
// the first boundary it crosses, whatever its length (one larger than a bank
// is told how it can be reached); one that lies inside a bank and one the
// command file fixed are not.
TEST(Placement, DataSectionsAcrossABankBoundary) {
    // The start of the region sets the start of the section, because it is the first thing placed
    // in the one data bank. A section crosses when its last byte lies past a boundary: 8 bytes
    // from 0x1FC end at 0x203 and cross 0x200, while 4 bytes end at 0x1FF and do not. From 0x0F0,
    // 0x180 bytes pass both 0x100 and 0x200, and the lower one is named. Q6X banks are 0x80 bytes
    // long, the Q8X ones 0x100.
    struct Case {
        const char* what;
        InstSet set;
        uint32_t regionStart, regionEnd;
        uint32_t flags, size, paddr;
        std::string warning;  // empty: none
    } cases[] = {
        {"across 0x200", INSTSET_Q8X, 0x1FC, 0x2FF, STYP_BSS, 8, 0,
         "section 's' in memory 'gpr' crosses the bank boundary at 0x00000200. Section 's' "
         "start=0x000001fc, length=0x00000008; code that selects one bank for all of its "
         "variables will not reach those on the other side."},
        {"initialised data", INSTSET_Q8X, 0x0FF, 0x2FF, STYP_DATA, 2, 0,
         "section 's' in memory 'gpr' crosses the bank boundary at 0x00000100. Section 's' "
         "start=0x000000ff, length=0x00000002; code that selects one bank for all of its "
         "variables will not reach those on the other side."},
        {"128-byte banks", INSTSET_Q6X, 0x7C, 0xFF, STYP_BSS, 8, 0,
         "section 's' in memory 'gpr' crosses the bank boundary at 0x00000080. Section 's' "
         "start=0x0000007c, length=0x00000008; code that selects one bank for all of its "
         "variables will not reach those on the other side."},
        {"ends at the boundary", INSTSET_Q8X, 0x1FC, 0x2FF, STYP_BSS, 4, 0, ""},
        {"a whole bank", INSTSET_Q8X, 0x100, 0x2FF, STYP_BSS, 0x100, 0, ""},
        {"larger than a bank", INSTSET_Q8X, 0x100, 0x3FF, STYP_BSS, 300, 0,
         "section 's' in memory 'gpr' crosses the bank boundary at 0x00000200. Section 's' "
         "start=0x00000100, length=0x0000012c; it is larger than a bank, and code that selects one "
         "bank for all of its variables reaches it correctly only through a pointer."},
        {"larger than a bank, first of two boundaries", INSTSET_Q8X, 0x0F0, 0x3FF, STYP_BSS, 0x180, 0,
         "section 's' in memory 'gpr' crosses the bank boundary at 0x00000100. Section 's' "
         "start=0x000000f0, length=0x00000180; it is larger than a bank, and code that selects one "
         "bank for all of its variables reaches it correctly only through a pointer."},
        {"absolute", INSTSET_Q8X, 0x1FC, 0x2FF, STYP_BSS | STYP_ABS, 8, 0x1FC, ""},
        {"empty", INSTSET_Q8X, 0x200, 0x2FF, STYP_BSS, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
        ASSERT_TRUE(l.AddDataBank(region("gpr", c.regionStart, c.regionEnd, ram), msg));
        ObjectBuilder a(procTypeOf(c.set));
        a.section("s", c.flags, c.size, c.paddr);
        add(l, a, "a.o");
        // Crossing a boundary does not make placement fail. The section keeps its address, and the
        // warning is asked for separately once the addresses are known.
        ASSERT_TRUE(place(l, msg)) << msg;
        std::vector<std::string> expected;
        // Comparing whole lists, with none or one entry expected, also catches a second warning,
        // for example one for each boundary that a long section crosses.
        if (!c.warning.empty()) expected.push_back(c.warning);
        EXPECT_EQ(l.bankBoundaryWarnings(), expected);
    }
}

// Several sections across boundaries are named in name order, whatever
// order the inputs gave them in; one in a share bank is reached in every
// bank and is not named.
TEST(Placement, BankBoundaryWarningsInNameOrder) {
    Linker l;
    std::string msg;
    ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
    // Each region starts a few bytes below a boundary, so a 4-byte section at its start must
    // cross: 0x0FE to 0x101 passes 0x100, and 0x2FD to 0x300 touches the bank at 0x300. The share
    // bank spans exactly 4 bytes around 0x500, so 'shared' crosses as well, and its absence from
    // the list is due to the kind of region.
    ASSERT_TRUE(l.AddDataBank(region("low", 0x0FE, 0x1FF, ram), msg));
    ASSERT_TRUE(l.AddDataBank(region("high", 0x2FD, 0x3FF, ram), msg));
    ASSERT_TRUE(l.AddShareBank(region("shr", 0x4FE, 0x501, ram), msg));
    ASSERT_TRUE(l.AddSectionDesc(SectionDesc("z", "", "low"), msg));
    ASSERT_TRUE(l.AddSectionDesc(SectionDesc("b", "", "high"), msg));
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    // 'z' comes first in the input, in the statements and by address. Only ordering by name puts
    // 'b' in front of it.
    a.section("z", STYP_BSS, 4u);
    a.section("b", STYP_BSS, 4u);
    a.section("shared", STYP_BSS | STYP_SHARED, 4u);
    add(l, a, "a.o");
    ASSERT_TRUE(place(l, msg)) << msg;
    std::vector<std::string> warnings = l.bankBoundaryWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    const std::string b = "section 'b' in memory 'high' crosses the bank boundary at 0x00000300.";
    const std::string z = "section 'z' in memory 'low' crosses the bank boundary at 0x00000100.";
    // Only the start of each message is compared, enough to fix the order, the region and the
    // boundary. The full wording is checked in the test before this one.
    EXPECT_EQ(warnings[0].substr(0, b.size()), b);
    EXPECT_EQ(warnings[1].substr(0, z.size()), z);
}

// The software stack placed across a bank boundary is named with the
// boundary, whether its statement names a region or best fit chose one and
// whatever region kind holds it; one that fills a bank, ends at the boundary
// or lies inside a bank is not.
TEST(Placement, StackAcrossABankBoundary) {
    // The same arithmetic as for data sections applies: 0x80 bytes from 0x1C0 reach 0x23F and
    // cross 0x200, while 0x40 bytes end at 0x1FF. The share bank case differs from data: a shared
    // data section across a boundary is not named, but a stack is, because the warning concerns
    // how the stack pointers move and not how a variable is reached.
    struct Case {
        const char* what;
        uint32_t regionStart, regionEnd;
        bool share;
        uint32_t size;
        const char* ram;  // the STACK statement's region; empty: best fit
        std::string warning;  // empty: none
    } cases[] = {
        {"named region", 0x1C0, 0x2FF, false, 0x80, "gpr",
         "section '.stack' in memory 'gpr' crosses the bank boundary at 0x00000200. Section '.stack' "
         "start=0x000001c0, length=0x00000080; code compiled without the large-stack option (-ls) moves "
         "its stack pointers within one bank and fails on the other side."},
        {"best fit", 0x0F0, 0x1FF, false, 0x20, "",
         "section '.stack' in memory 'gpr' crosses the bank boundary at 0x00000100. Section '.stack' "
         "start=0x000000f0, length=0x00000020; code compiled without the large-stack option (-ls) moves "
         "its stack pointers within one bank and fails on the other side."},
        {"share bank", 0x1F0, 0x20F, true, 0x20, "gpr",
         "section '.stack' in memory 'gpr' crosses the bank boundary at 0x00000200. Section '.stack' "
         "start=0x000001f0, length=0x00000020; code compiled without the large-stack option (-ls) moves "
         "its stack pointers within one bank and fails on the other side."},
        {"a whole bank", 0x200, 0x3FF, false, 0x100, "gpr", ""},
        {"ends at the boundary", 0x1C0, 0x2FF, false, 0x40, "gpr", ""},
        {"inside a bank", 0x210, 0x2FF, false, 0x40, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
        if (c.share) {
            // This data bank is open and large enough for the stack, so the stack reaches the
            // share bank only because its statement names it. The statement must win over best fit
            // here.
            ASSERT_TRUE(l.AddDataBank(region("other", 0x400, 0x4FF, ram), msg));
            ASSERT_TRUE(l.AddShareBank(region("gpr", c.regionStart, c.regionEnd, ram), msg));
        } else {
            ASSERT_TRUE(l.AddDataBank(region("gpr", c.regionStart, c.regionEnd, ram), msg));
        }
        ASSERT_TRUE(l.AddStackDesc(StackDesc(c.size, c.ram), msg));
        ObjectBuilder a(procTypeOf(INSTSET_Q8X));
        a.section("code", STYP_TEXT, 4u);
        add(l, a, "a.o");
        ASSERT_TRUE(place(l, msg)) << msg;
        std::vector<std::string> expected;
        if (!c.warning.empty()) expected.push_back(c.warning);
        EXPECT_EQ(l.bankBoundaryWarnings(), expected);
    }
}

// The table depends on the regions set up below: one section with data, its image at 0x100, its
// place in RAM at 0x20 and its length of 3. The layout differs by processor, which shows in the
// lengths of 16, 14 and 8 bytes. A change to a region or to the size of 'v' changes the expected
// bytes. The image takes 6 bytes on Q6X, a word for each of its 3 bytes, and 3 bytes on the
// others.
TEST(InitTable, Q6xAndQ8xLayouts) {
    struct Case {
        InstSet set;
        std::vector<uint8_t> table;
        uint32_t imageSize;
    } cases[] = {
        {INSTSET_Q6X,
         {0x01, 0x34, 0x00, 0x34, 0x00, 0x34, 0x01, 0x34, 0x20, 0x34, 0x00, 0x34, 0x03, 0x34,
          0x00, 0x34},
         6},
        {INSTSET_Q8X, {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x00,
                       0x00, 0x00},
         3},
        {INSTSET_Q7X, {0x01, 0x00, 0x00, 0x01, 0x20, 0x00, 0x03, 0x00}, 3},
    };
    for (const Case& c : cases) {
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("low", 0, 0xFF, rom), msg));
        ASSERT_TRUE(l.AddCodePage(region("high", 0x100, 0x1FF, rom), msg));
        ASSERT_TRUE(l.AddDataBank(region("gpr", 0x20, 0x7F, ram), msg));
        // Naming 'high' for the image fixes its address at 0x100, whatever best fit would choose.
        // An address above 0xFF makes the order of the address bytes in the table visible.
        ASSERT_TRUE(l.AddSectionDesc(SectionDesc("v_i", "high", ""), msg));
        ObjectBuilder a(procTypeOf(c.set));
        a.section("v", STYP_DATA, {0x0A, 0x0B, 0x0C});
        a.section("e", STYP_DATA, 0u);  // no entry, but an image
        add(l, a, "a.o");
        ASSERT_TRUE(link(l, msg)) << msg;
        EXPECT_EQ(rawOf(l, ".cinit"), c.table);
        EXPECT_EQ(l.cOutput.cScnHdr["v_i"].s_paddr, 0x100u);
        EXPECT_EQ(rawOf(l, "v_i").size(), c.imageSize);
        // The empty section gets a place for its image even though the table holds no entry for
        // it.
        EXPECT_TRUE(l.cScnMem.count("e_i"));
        // The symbol for the table takes its value from the placement, so it must equal the start
        // of '.cinit' wherever that landed.
        EXPECT_EQ(l.cCinitSym.n_value, startOf(l, ".cinit"));
    }
}

// The hole left for filling is the page less the code and '.cinit'. On Q6X, page 0 to 0x0C has 13
// words; 16 bytes of code are 8 words and '.cinit' 2, so 3 words or 6 bytes remain. On Q8X the
// same 13 are bytes, and 6 of code with 2 of '.cinit' leave 5. The pattern is laid out low byte
// first and repeated, and cut where the hole ends: 0x12345678 gives 34 12 78 56 and then 34 12.
TEST(FillSections, Patterns) {
    struct Case {
        InstSet set;
        std::string fill;
        uint32_t pageEnd, used;  // the code page is 0..pageEnd; `used` bytes of code
        std::vector<uint8_t> head;
        uint32_t size;
        std::vector<uint8_t> tail;
        int warnings;
    } cases[] = {
        {INSTSET_Q6X, "0x3FFF", 0x7FF, 0x200 - 4, {0xFF, 0x3F}, 0x700 * 2, {0xFF, 0x3F}, 0},
        {INSTSET_Q6X, "0x12345678", 0x0C, 16, {0x34, 0x12, 0x78, 0x56}, 6, {0x34, 0x12}, 1},
        {INSTSET_Q8X, "0xFFFF", 0x0C, 4 + 2, {0xFF, 0xFF}, 5, {0xFF}, 1},
        {INSTSET_Q6X, "255", 0x0C, 16, {0xFF, 0x00}, 6, {0xFF, 0x00}, 0},
        {INSTSET_Q6X, "0x0FFF", 0x0C, 16, {0xFF, 0x0F}, 6, {0xFF, 0x0F}, 0},
    };
    for (const Case& c : cases) {
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, c.pageEnd, rom, false, c.fill), msg));
        ASSERT_TRUE(l.AddDataBank(region("gpr", 0x20, 0x7F, ram), msg));
        ObjectBuilder a(procTypeOf(c.set));
        a.section("code", STYP_TEXT, c.used);
        add(l, a, "a.o");
        // The warning count is shared by the whole process and may already have been raised by
        // other tests, so only the difference over this link is compared.
        int before = Error::warnings();
        ASSERT_TRUE(link(l, msg)) << msg;
        EXPECT_EQ(Error::warnings() - before, c.warnings) << c.fill;
        std::vector<uint8_t> fill = rawOf(l, ".fill_1");
        // The size check must stop the test when it fails: the two comparisons below read as many
        // bytes from the section as the expected head and tail hold, and would run past the end of
        // a shorter one.
        ASSERT_EQ(fill.size(), c.size) << c.fill;
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), fill.begin())) << c.fill;
        // Reverse iterators line the tail up with the last byte, so that a pattern cut short at
        // the end of the hole is checked where it is cut.
        EXPECT_TRUE(std::equal(c.tail.rbegin(), c.tail.rend(), fill.rbegin())) << c.fill;
        EXPECT_FALSE(l.cOutput.cRawData.count(".fill_2")) << c.fill;
    }
}

TEST(FillSections, NumberedOverAllPagesSmallerHoleFirst) {
    Linker l;
    std::string msg;
    ASSERT_TRUE(l.AddCodePage(region("one", 0, 0x3F, rom, false, "0x3FFF"), msg));
    ASSERT_TRUE(l.AddCodePage(region("plain", 0x40, 0x7F, rom), msg));
    ASSERT_TRUE(l.AddCodePage(region("two", 0x80, 0xBF, rom, false, "0x3FFF"), msg));
    ASSERT_TRUE(l.AddDataBank(region("gpr", 0x20, 0x7F, ram), msg));
    ObjectBuilder a(procTypeOf(INSTSET_Q6X));
    // Sizes are in bytes and addresses in words: these 4 bytes take words 0x10 and 0x11 and split
    // page one into two holes. The 0x80 bytes of 'full' are 0x40 words and cover page two
    // completely. '.cinit' then goes to page one, whose largest remaining hole of 46 words is a
    // tighter fit than the 64 of 'plain'.
    a.section("abs", STYP_TEXT | STYP_ABS, 4u, 0x10);
    a.section("full", STYP_TEXT | STYP_ABS, 0x80u, 0x80);
    add(l, a, "a.o");
    ASSERT_TRUE(link(l, msg)) << msg;
    // .cinit (2 words) took 0x00-0x01 of page one, leaving 0x02-0x0F and 0x12-0x3F.
    EXPECT_EQ(l.cOutput.cScnHdr[".fill_1"].s_paddr, 0x02u);
    EXPECT_EQ(l.cOutput.cScnHdr[".fill_2"].s_paddr, 0x12u);
    // No third fill section may appear: 'plain' has no pattern and page two has no hole left, so
    // neither takes a number.
    EXPECT_FALSE(l.cOutput.cScnHdr.count(".fill_3"));
    EXPECT_EQ(l.cOutput.cScnHdr[".fill_1"].s_flags, STYP_TEXT);
}

TEST(OutputImage, SymbolTablesConcatenatedWithIndexesRebased) {
    Linker l;
    std::string msg;
    ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
    ASSERT_TRUE(l.AddDataBank(region("gpr", 0x20, 0x7F, ram), msg));
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    ObjectBuilder a(q8x), b(q8x);
    a.section("code", STYP_TEXT, 2u);
    for (int i = 0; i < 10; ++i) a.symbol("a" + std::to_string(i), 0, 1, C_STAT);
    a.line("code", 3, 0, 2);
    b.section("code", STYP_TEXT, 2u);
    std::size_t fn = b.symbol("f", 0, 1, C_EXT, DT_FCN << N_BTSHFT);
    // Auxiliary entries sit in the symbol table itself, directly behind their symbol, which must
    // state how many there are. Each pushed slot also needs an entry in cSymbolKind, because the
    // two vectors run in parallel and the kind tells how a slot is to be read. They must be added
    // before the symbols b0 to b3, or they would no longer follow 'f'.
    b.coff().cSymbolTbl[fn].n_numaux = 2;
    aux_fcn aux;
    aux.x_endndx = 5;
    b.coff().cSymbolTbl.push_back(fromAux(aux));
    b.coff().cSymbolKind.push_back(AUX_FCN);
    aux_fcn_calls call;
    call.x_calleendx = 4;
    b.coff().cSymbolTbl.push_back(fromAux(call));
    b.coff().cSymbolKind.push_back(AUX_FCN_CALLS);
    for (int i = 0; i < 4; ++i) b.symbol("b" + std::to_string(i), 0, 1, C_STAT);
    b.line("code", 7, 0, 0);
    add(l, a, "same.o");
    add(l, b, "same.o");  // two inputs of one name stay two inputs
    ASSERT_TRUE(link(l, msg)) << msg;
    const auto& slots = l.cOutput.cSymbolTbl;
    // The first input gives 10 slots and the second 7, that is 'f', its two auxiliary entries and
    // four more symbols. Slot numbers of the second input therefore move up by 10, and 'f' lands
    // in slot 10.
    ASSERT_EQ(slots.size(), 17u);
    // The end index 5 of the second input becomes 15, but the callee index in the next slot stays
    // 4: the two kinds of auxiliary entry are treated differently, which is why the kind has to
    // survive into the output.
    EXPECT_EQ(toAux<aux_fcn>(slots[11]).x_endndx, 15u);
    EXPECT_EQ(toAux<aux_fcn_calls>(slots[12]).x_calleendx, 4u);
    EXPECT_EQ(l.cOutput.cSymbolKind[12], AUX_FCN_CALLS);
    // .cinit takes 0-1, the code section 2-5: b's piece follows a's.
    EXPECT_EQ(slots[10].n_value, 4u);
    // Each piece's lines in input order, each renumbered by its own input's
    // symbols and moved by its own piece's place.
    const std::vector<coff_lineno>& lines = l.cOutput.cLineInfo["code"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].l_lnno, 3u);
    EXPECT_EQ(lines[0].l_srcndx, 2u);
    EXPECT_EQ(lines[0].l_paddr, 2u);
    EXPECT_EQ(lines[1].l_lnno, 7u);
    EXPECT_EQ(lines[1].l_srcndx, 10u);
    EXPECT_EQ(lines[1].l_fcnndx, 10u);
    EXPECT_EQ(lines[1].l_paddr, 4u);
}

// In the first case two generic objects come before the particular device, so the choice can not
// simply be the first input. In the second the device object also carries F_GENERIC and is still
// chosen, which shows that the device in the type decides and not that flag. Extended mode follows
// the inputs' F_EXTENDED flag.
TEST(ProcessorChecks, LinkDeviceIsTheFirstParticularOne) {
    uint16_t generic = procTypeOf(INSTSET_Q8X, 0), device = procTypeOf(INSTSET_Q8X, 2);
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> objects;  // type, flags
        uint16_t linkDevice;
        bool extended;
    } cases[] = {
        {{{generic, F_GENERIC}, {generic, F_GENERIC}, {device, 0}}, device, false},
        {{{device, F_GENERIC | F_EXTENDED}, {generic, F_GENERIC | F_EXTENDED}}, device, true},
    };
    for (const Case& c : cases) {
        Linker l;
        std::string msg;
        ASSERT_TRUE(l.AddCodePage(region("page", 0, 0xFF, rom), msg));
        for (auto [type, flags] : c.objects) add(l, ObjectBuilder(type, flags), "x.o");
        ASSERT_TRUE(l.verifyProcessor(msg)) << msg;
        EXPECT_EQ(getDvsProcType(l.cProcessor), c.linkDevice);
        EXPECT_EQ(l.cExtendedMode, c.extended);
        EXPECT_EQ(l.cRomWidthBits, 8);
        // The page was added before the processor was known. verifyProcessor must therefore pass
        // the program word width on to the holes of pages that already exist, as well as to
        // cRomWidthBits.
        EXPECT_EQ(l.cCodePage[0].holes()[0].getWidth(), 8);
    }
}

// An input counts as using the macro when it has the symbol '_configuration', even as an undefined
// reference, as the second object of the first case does. The conflicts are found in either order
// of inputs, and the message names each input by its role and not by its position. Several
// sections of the '.config_' form may stand together.
TEST(ProcessorChecks, ConfigurationSources) {
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    auto withSymbol = [&](const std::string& name, int16_t scnum) {
        ObjectBuilder obj(q8x);
        obj.section(".code", STYP_TEXT, 2u);
        obj.symbol(name, 0, scnum, C_EXT);
        return obj;
    };
    // Flags and address are the same for both forms of configuration section. Which of the two
    // messages appears depends on the name alone: '.config' as it stands, or '.config_' followed
    // by more.
    auto withSection = [&](const std::string& name, uint32_t address) {
        ObjectBuilder obj(q8x);
        obj.section(name, STYP_DATA_ROM | STYP_ABS, 1u, address);
        return obj;
    };
    struct Case {
        std::vector<ObjectBuilder> objects;
        std::string message;
    } cases[] = {
        {{withSymbol("_configuration", 1), withSymbol("_configuration", N_UNDEF)},
         "The _CONFIG_DECL macro can only be specified in one module.  Found in 'in1', "
         "previously found in 'in0'"},
        {{withSymbol("_configuration", 1), withSection(".config", 0x300000)},
         "The _CONFIG_DECL macro (found in 'in0') cannot be used with Harlune's __CONFIG "
         "directive (found in 'in1')"},
        {{withSection(".config_300000_x", 0x300000), withSymbol("_configuration", 1)},
         "The _CONFIG_DECL macro (found in 'in1') cannot be used with either Corvel Ostrum's "
         "#pragma config directive or Harlune's CONFIG directive (found in 'in0')"},
        {{withSection(".config_300000_x", 0x300000), withSection(".config_300001_y", 0x300001)},
         ""},
        {{withSymbol("main", 1), withSymbol("other", 1)}, ""},
    };
    for (Case& c : cases) {
        Linker l;
        for (std::size_t i = 0; i < c.objects.size(); ++i)
            add(l, c.objects[i], "in" + std::to_string(i));
        std::string msg;
        // The check is run directly on the inputs, without verifyProcessor before it. On success
        // msg must still be empty, which the next line compares for the accepted cases as well.
        EXPECT_EQ(l.verifyConfigurationSettings(msg), c.message.empty());
        EXPECT_EQ(msg, c.message);
    }
}

// The placement passes walk the name-ordered tables alongside names in
// ascending order; a name asked out of that order, or one not yet there,
// must still come out as the table's own operator[] gives it.
TEST(OrderedLookup, AnswersAsTheTableDoesInAndOutOfOrder) {
    std::map<std::string, uint32_t> table = {{"b", 1}, {"d", 2}, {"f", 3}};
    std::map<std::string, uint32_t> expected = table;
    OrderedLookup lookup(table);
    // The names cover each way of moving through the table: missing ones before, between and after
    // the entries ('a', 'c', 'e', 'g'), steps back to 'b' and 'f', and a return to 'a', which
    // exists by then because indexing has added it.
    const char* asked[] = {"a", "b", "c", "d", "b", "e", "a", "f", "g", "f"};
    for (const char* name : asked) {
        SCOPED_TRACE(name);
        // The find comparison has to come before the indexing, since operator[] adds a missing
        // name and would hide a wrong answer.
        EXPECT_EQ(lookup.find(name) == table.end(), expected.find(name) == expected.end());
        EXPECT_EQ(lookup[name], expected[name]);
        // The increment goes through a further lookup of the same name, so it checks that the
        // result refers to the table's own entry and not to a copy. 'a' is added as 0, goes to 1
        // here and to 2 when it is asked for again; the final comparison of both tables would show
        // a lost write.
        ++lookup[name];
        ++expected[name];
    }
    EXPECT_EQ(table, expected);
}

// The tables by name and the map's symbol lists are ordered by keys of
// sixteen bytes of the names at a time: the order must stay the byte order
// of whole names where names share a start of eight, sixteen or more than
// thirty-two bytes, are prefixes of each other, hold bytes above 0x7F or
// zero bytes, or repeat (equal names keep their order).
TEST(NameOrder, OrdersAsWholeNamesCompare) {
    // The strings with a zero byte are built with an explicit length, 27 for 26 letters and the
    // zero, because a plain literal would be cut at that byte. They must sort after the same name
    // without it.
    const std::vector<std::vector<std::string>> cases = {
        {"function_10", "function_1", "function_2", "function_", "function"},
        {"helper_1000_0123456", "helper_1000_01234", "helper_1000_0123457", "helper_1000_0123"},
        {"abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnoq", "abcdefghijklmno"},
        {"b\x80", "b\x7f", "b", "\xff", "a\xff\xff", ""},
        {"same_start_16byt_b", "same_start_16byt_a", "same_start_16byt_", "same_start_16byt"},
        // Paths that share more than thirty-two bytes, equal names, and a
        // name that differs from another only by a trailing zero byte.
        {"/work/source/directory/sub/unit_10.c", "/work/source/directory/sub/unit_1.c",
         "/work/source/directory/sub/unit_10.c", "/work/source/directory/sub/", "/work/source/directory/sub/unit_2.c",
         "/work/source/directory/sub/unit_10.c_with_a_long_tail_past_forty_eight", "/work/source/directory/sub/unit_10"},
        {std::string("abcdefghijklmnopqrstuvwxyz\0", 27), "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz",
         std::string("abcdefghijklmnop\0", 17), "abcdefghijklmnop"},
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names.front());
        std::vector<std::size_t> expected(names.size());
        for (std::size_t k = 0; k < names.size(); ++k) expected[k] = k;
        // The reference order comes from std::string's own comparison, which treats bytes as
        // unsigned, so 0x80 sorts after 0x7F. The sort must be stable, or equal names could change
        // places and the expected indexes would not be fixed.
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        // The result is a list of indexes into the names, not the names themselves. For the first
        // case it is 4, 3, 1, 0, 2: 'function', 'function_', 'function_1', 'function_10',
        // 'function_2'. The explicit return type makes the callback hand out a reference to the
        // stored string instead of a temporary copy.
        EXPECT_EQ(nameOrder(names.size(), [&](std::size_t k) -> const std::string& { return names[k]; }), expected);
    }
}
