// The link configuration: what each ParserClient operation records and what
// it refuses, with the refusal leaving the link as it was.
#include <gtest/gtest.h>

#include <tuple>

#include "linker/Linker.h"

using namespace linker;

namespace {

// Start and end both belong to the region, so 0 to 0x7FF is 2048 addresses.
Memory codePage(const std::string& name, uint32_t start, uint32_t end) {
    return Memory(name, start, end, linker::rom, false, false, "");
}
Memory dataBank(const std::string& name, uint32_t start, uint32_t end) {
    return Memory(name, start, end, linker::ram, false, false, "");
}

}  // namespace

TEST(LinkConfig, SecondHeapMapOutputAndRepeatedFilesAreRefused) {
    Linker l;
    std::string msg;
    // The default of 32 does not count as a declaration: the first AddMinHeapSize replaces it, and
    // the second is refused and leaves 64. The message gives sizes in decimal, so 0x40 appears as
    // '64'.
    EXPECT_EQ(l.cMinHeapSize, 32u);
    ASSERT_TRUE(l.AddMinHeapSize(0x40, msg));
    EXPECT_FALSE(l.AddMinHeapSize(100, msg));
    EXPECT_EQ(msg, "multiple min heap sizes declared: '64', '100'");
    EXPECT_EQ(l.cMinHeapSize, 64u);

    ASSERT_TRUE(l.AddMapFile("a.map", msg));
    EXPECT_FALSE(l.AddMapFile("b.map", msg));
    EXPECT_EQ(msg, "multiple map files declared: 'a.map', 'b.map'");
    ASSERT_TRUE(l.AddOutputFile("a.out", msg));
    EXPECT_FALSE(l.AddOutputFile("b.out", msg));
    EXPECT_EQ(msg, "multiple output files declared: 'a.out', 'b.out'");

    ASSERT_TRUE(l.AddObjectFile("a.o", msg));
    ASSERT_TRUE(l.AddObjectFile("./a.o", msg));  // names are compared as written
    EXPECT_FALSE(l.AddObjectFile("a.o", msg));
    EXPECT_EQ(msg, "mutliple inclusion of object file 'a.o' ");
    ASSERT_TRUE(l.AddLibraryFile("m.lib", msg));
    EXPECT_FALSE(l.AddLibraryFile("m.lib", msg));
    EXPECT_EQ(msg, "mutliple inclusion of library file 'm.lib' ");
    // The two entries are a.o and ./a.o; the refused repeat was not stored.
    EXPECT_EQ(l.cObjectFile.size(), 2u);
}

TEST(LinkConfig, RegionChecks) {
    struct Step {
        const char* kind;
        Memory region;
        const char* refusal;  // empty: accepted
    };
    // The rows build on one another, since accepted regions stay in the one Linker. page ends at
    // 0x7FF, so vectors, starting there, shares one address with it, while high at 0x800 just
    // fits. Share banks may repeat a name if their lengths agree: 0x370 to 0x37F holds 16
    // addresses, 0x470 to 0x47E only 15. Otherwise a used name is refused even across code and
    // data.
    const Step steps[] = {
        {"code", codePage("page", 0, 0x7FF), ""},
        {"code", codePage("vectors", 0x7FF, 0x800), "memory 'vectors' overlaps memory 'page' "},
        {"code", codePage("high", 0x800, 0xFFF), ""},
        {"data", dataBank("gpr0", 0x20, 0x7F), ""},
        {"data", dataBank("over", 0, 0x7FF), "memory 'over' overlaps memory 'gpr0' "},
        {"data", dataBank("bank", 0x100, 0x17F), ""},  // data may cover code addresses
        {"data", dataBank("page", 0x200, 0x27F), "duplicate definition of memory 'page' "},
        {"data", dataBank("Page", 0x200, 0x27F), ""},  // letter case makes another name
        {"share", dataBank("gpr_share", 0x370, 0x37F), ""},
        {"share", dataBank("gpr_share", 0x3F0, 0x3FF), ""},
        {"share", dataBank("gpr_share", 0x470, 0x47E),
         "inconsistent length definitions of SHAREBANK 'gpr_share' "},
        {"share", dataBank("gpr_share", 0x370, 0x37F),
         "memory 'gpr_share' overlaps memory 'gpr_share' "},
        {"code", codePage("gpr_share", 0x1000, 0x10FF), "duplicate definition of memory 'gpr_share' "},
        {"access", dataBank("acc", 0x0, 0x1F), ""},
        {"access", dataBank("acc2", 0x1F, 0x1F), "memory 'acc2' overlaps memory 'acc' "},
    };
    Linker l;
    for (const Step& s : steps) {
        std::string msg;
        std::string kind = s.kind;
        bool ok = kind == "code"    ? l.AddCodePage(s.region, msg)
                  : kind == "data"  ? l.AddDataBank(s.region, msg)
                  : kind == "share" ? l.AddShareBank(s.region, msg)
                                    : l.AddAccessBank(s.region, msg);
        EXPECT_EQ(ok, std::string(s.refusal).empty()) << s.region.getName();
        if (!ok) {
            EXPECT_EQ(msg, s.refusal);
        }
    }
    // Refused regions leave no entry: page and high remain as code, gpr0, bank and Page as data.
    EXPECT_EQ(l.cCodePage.size(), 2u);
    EXPECT_EQ(l.cDataBanks.size(), 3u);
    EXPECT_EQ(l.cShareBanks.size(), 2u);
    EXPECT_EQ(l.cAccessBanks.size(), 1u);
}

// A region that overlaps several earlier ones is refused naming the one
// declared first, not the one lowest in memory; among data regions the data
// banks come before the share banks and those before the access banks.
TEST(LinkConfig, OverlapNamesTheFirstDeclaredRegion) {
    Linker l;
    std::string msg;
    // mid is declared first though low lies lowest, so that declaration order and address order
    // give different answers.
    for (auto [name, start, end] : {std::tuple{"mid", 0x400u, 0x4FFu}, {"high", 0x800u, 0x8FFu},
                                    {"low", 0x0u, 0xFFu}, {"top", 0xF00u, 0xFFFu}})
        ASSERT_TRUE(l.AddCodePage(codePage(name, start, end), msg)) << name;
    struct Case {
        uint32_t start, end;
        const char* named;  // empty: accepted
    };
    // 0x80 to 0x87F touches low, mid and high, and mid is named as the first declared. 0x4FF to
    // 0x800 takes just the last address of mid and the first of high, while 0x500 to 0x7FF fills
    // the gap between them exactly.
    const Case cases[] = {
        {0x0, 0xFFF, "mid"},   {0x80, 0x87F, "mid"}, {0x0, 0x3FF, "low"}, {0x4FF, 0x800, "mid"},
        {0x500, 0x7FF, ""},    {0x8FF, 0xF00, "high"}, {0xFFF, 0xFFFF, "top"}, {0x100, 0x3FF, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "new" + std::to_string(n++);
        // A fresh Linker per case keeps an accepted region from overlapping later cases. The pages
        // are copied in their declared order, which the expected names depend on.
        Linker probe;
        for (const Memory& page : l.cCodePage) ASSERT_TRUE(probe.AddCodePage(page, msg));
        bool ok = probe.AddCodePage(codePage(name, c.start, c.end), msg);
        EXPECT_EQ(ok, !*c.named) << name;
        if (!ok) {
            EXPECT_EQ(msg, "memory '" + name + "' overlaps memory '" + c.named + "' ") << name;
        }
    }

    // The banks are added in the reverse of the order in which overlaps are looked up, access
    // before share before data, so declaration order across the kinds cannot yield the expected
    // names.
    ASSERT_TRUE(l.AddAccessBank(dataBank("acc", 0x0, 0x5F), msg));
    ASSERT_TRUE(l.AddShareBank(dataBank("shr", 0x70, 0x7F), msg));
    ASSERT_TRUE(l.AddDataBank(dataBank("gpr1", 0x100, 0x1FF), msg));
    ASSERT_TRUE(l.AddDataBank(dataBank("gpr0", 0x80, 0xFF), msg));
    EXPECT_FALSE(l.AddDataBank(dataBank("all", 0x0, 0xFFF), msg));
    EXPECT_EQ(msg, "memory 'all' overlaps memory 'gpr1' ");
    EXPECT_FALSE(l.AddAccessBank(dataBank("acc2", 0x50, 0x7F), msg));
    EXPECT_EQ(msg, "memory 'acc2' overlaps memory 'shr' ");
    // This shr has 16 addresses like the first, so it meets the length rule and is refused for its
    // overlap with acc.
    EXPECT_FALSE(l.AddShareBank(dataBank("shr", 0x50, 0x5F), msg));
    EXPECT_EQ(msg, "memory 'shr' overlaps memory 'acc' ");
    EXPECT_FALSE(l.AddDataBank(dataBank("edge", 0x1FF, 0x1FF), msg));
    EXPECT_EQ(msg, "memory 'edge' overlaps memory 'gpr1' ");
    EXPECT_TRUE(l.AddDataBank(dataBank("gap", 0x60, 0x6F), msg));
}

TEST(LinkConfig, SectionAndStackStatementsNeedDeclaredRegions) {
    Linker l;
    std::string msg;
    EXPECT_FALSE(l.AddSectionDesc(SectionDesc("a", "page", ""), msg));
    EXPECT_EQ(msg, "undefined CODEPAGE 'page' for SECTION 'a' ");
    ASSERT_TRUE(l.AddCodePage(codePage("page", 0, 0x7FF), msg));
    ASSERT_TRUE(l.AddDataBank(dataBank("gpr", 0x20, 0x7F), msg));
    // The statement refused above now passes, so the refusal had not recorded the name.
    EXPECT_TRUE(l.AddSectionDesc(SectionDesc("a", "page", ""), msg));
    // The name alone decides a duplicate, even though this statement asks for a data bank instead
    // of a code page.
    EXPECT_FALSE(l.AddSectionDesc(SectionDesc("a", "", "gpr"), msg));
    EXPECT_EQ(msg, "duplicate definitions of SECTION 'a' ");
    EXPECT_FALSE(l.AddSectionDesc(SectionDesc("b", "", "page"), msg));
    EXPECT_EQ(msg, "undefined DATABANK/SHAREBANK 'page' for SECTION 'b' ");
    EXPECT_TRUE(l.AddSectionDesc(SectionDesc("c", "page", "gpr"), msg));

    EXPECT_FALSE(l.AddStackDesc(StackDesc(0x40, "page"), msg));
    EXPECT_EQ(msg, "undefined DATABANK/SHAREBANK 'page' for STACK. ");
    // The refused STACK left no trace, so the next one counts as the first. An empty region name
    // needs no declared bank.
    EXPECT_FALSE(l.cHasStackDesc);
    EXPECT_TRUE(l.AddStackDesc(StackDesc(0x40, ""), msg));
    EXPECT_FALSE(l.AddStackDesc(StackDesc(0x20, "gpr"), msg));
    EXPECT_EQ(msg, "multiple STACK definitions ");
    EXPECT_EQ(l.cStackDesc.getSize(), 0x40u);
}

TEST(LinkConfig, ProgramMemorySizeCountsEveryCodePage) {
    Linker l;
    std::string msg;
    EXPECT_EQ(l.calcProgMemSize(), 0u);
    Memory guarded("boot", 0x800, 0xFFF, linker::rom, true, false, "");
    ASSERT_TRUE(l.AddCodePage(codePage("page", 0, 0x7FF), msg));
    ASSERT_TRUE(l.AddCodePage(guarded, msg));
    // Both pages hold 0x800 addresses, and 2048 + 2048 = 4096; the region built with a true flag
    // counts too.
    EXPECT_EQ(l.calcProgMemSize(), 4096u);
}
