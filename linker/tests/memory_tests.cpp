// Address ranges, memory regions with their holes, and the size-ordered sets.
#include <gtest/gtest.h>

#include <sstream>

#include "linker/Memory.h"
#include "linker/PairSets.h"
#include "linker/Range.h"

using namespace linker;

namespace {

// The second argument is a count of locations, not an end address as in region(). Width 8 stands
// for data memory, any other width for program memory.
Range hole(uint32_t start, uint32_t size, uint16_t width = 8) {
    return Range(start, size, width == 8 ? ram : rom, width);
}

// The end address is inclusive, so 0 to 0x1F is 32 locations. The width is set before any
// allocation, because byte lengths are turned into locations with it.
Memory region(const std::string& name, uint32_t start, uint32_t end, uint16_t width = 8,
              bool hasFill = false) {
    Memory m(name, start, end, width == 8 ? ram : rom, false, hasFill, hasFill ? "0xFFFF" : "");
    m.setRangeWidths(width);
    return m;
}

}  // namespace

TEST(Range, BytesPerLocationAndLocations) {
    EXPECT_EQ(hole(0, 4, 8).bytesPerLocation(), 1);
    // Words of 12, 14 and 16 bits all occupy two bytes. locs() therefore rounds 3 bytes up to 2
    // locations, and size() reports 4 locations as 8 bytes.
    for (uint16_t width : {12, 14, 16}) EXPECT_EQ(hole(0, 4, width).bytesPerLocation(), 2);
    EXPECT_EQ(hole(0, 4, 14).locs(3), 2u);
    EXPECT_EQ(hole(0, 4, 14).size(), 8u);
}

// canFit() first moves the start up to the alignment: from 0x101 to 0x102 leaves 9 of 10
// locations, so 9 bytes fit and 10 do not. Length 0 fits as well.
TEST(Range, FittingRelocatableAndAbsoluteBlocks) {
    struct Case {
        uint32_t start, size, length;
        uint16_t alignment;
        bool fits;
    } cases[] = {
        {0x101, 10, 9, 2, true},   // one location lost to alignment
        {0x101, 10, 10, 2, false},
        {0x100, 10, 10, 2, true},
        {0x100, 10, 0, 1, true},
        {0x100, 1, 2, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hole(c.start, c.size).canFit(c.length, c.alignment), c.fits)
            << std::hex << c.start << " " << c.length;

    Range r = hole(0x101, 0xF);  // ends at 0x10F
    // A block of length 0 fits at any address, even one outside the range.
    EXPECT_TRUE(r.canFitAt(0x120, 0));
    EXPECT_FALSE(r.canFitAt(0x100, 1));
    EXPECT_TRUE(r.canFitAt(0x10F, 1));
    EXPECT_FALSE(r.canFitAt(0x10F, 2));
    // The start lies above 0x101 and a 32-bit end would wrap to 0x0F, below 0x10F, so comparing
    // the wrapped end alone would accept this block.
    EXPECT_FALSE(r.canFitAt(0xFFFFFFF0, 0x20));  // would wrap past 2^32
}

// allocate() shrinks the range itself to the block and appends what is left over to holes, the
// part below the block before the part above it. A block that fills the range leaves nothing.
TEST(Range, AllocationSplitsTheHoleLowerPartFirst) {
    std::vector<Range> holes;
    Range whole = hole(0x10, 0x10);
    whole.allocate("a", 0x10, 0x10, holes, false);
    EXPECT_TRUE(holes.empty());

    Range middle = hole(0x10, 0x10);
    middle.allocate("b", 0x14, 4, holes, false);
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_EQ(holes[0].getStart(), 0x10u);
    EXPECT_EQ(holes[0].getEnd(), 0x13u);
    EXPECT_EQ(holes[1].getStart(), 0x18u);
    EXPECT_EQ(holes[1].getEnd(), 0x1Fu);
    EXPECT_EQ(middle.getStart(), 0x14u);
    EXPECT_EQ(middle.size(), 4u);

    // allocate() appends, so the holes of the previous step have to go first.
    holes.clear();
    Range empty = hole(0x10, 0x10);
    // A block of length 0 does not split the hole: all 0x10 locations come back as one hole, while
    // the range keeps address 0x12 with size 0.
    empty.allocate("c", 0x12, 0, holes, false);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0].size(), 0x10u);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.getStart(), 0x12u);
}

TEST(Range, LoadingPieces) {
    std::vector<Range> holes;
    Range ordinary = hole(0, 0x10, 14);
    ordinary.allocate("code", 0, 10, holes, false);
    ordinary.load(0, 4);
    ordinary.load(1, 6);
    // Lengths are bytes and starts are locations: piece 0 has 4 bytes, which is 2 words, so piece
    // 1 begins at 2. Together 4 + 6 bytes fill the 10 allocated.
    EXPECT_EQ(ordinary.getStart(1, "code"), 2u);
    EXPECT_TRUE(ordinary.loadComplete());

    Range overlay = hole(0x20, 0x10);
    overlay.allocate("ov", 0x20, 8, holes, true);
    overlay.load(0, 8);
    overlay.load(1, 4);
    EXPECT_EQ(overlay.getStart(0, "ov"), 0x20u);
    // Overlaid pieces do not follow each other; each starts at the beginning of the range.
    // loadComplete() stays false here although the first piece is as long as the whole block.
    EXPECT_EQ(overlay.getStart(1, "ov"), 0x20u);
    EXPECT_FALSE(overlay.loadComplete());

    // An absolute piece records the whole range, in bytes.
    Range absolute = hole(0x40, 0x10, 14);
    absolute.allocate("abs", 0x40, 3, holes, false);
    absolute.load(0, 0x40, 3);
    // 3 bytes need 2 words, so the recorded size is 4 bytes.
    EXPECT_EQ(absolute.size(0), 4u);
}

TEST(Memory, BestFitTakesSmallestHoleOlderFirst) {
    // Holes of 8, 4 and 4 bytes, the first 4-byte hole older.
    Memory m = region("bank", 0, 0x1F);
    m.allocateAbsSection("x", 0x08, 4, false);   // holes 0-7, 0xC-0x1F
    m.allocateAbsSection("y", 0x10, 4, false);   // holes 0-7, 0xC-0xF, 0x14-0x1F
    m.allocateAbsSection("z", 0x18, 4, false);   // ..., 0x14-0x17, 0x1C-0x1F
    m.allocateAbsSection("w", 0x1C, 4, false);
    // Free now: 0x00-0x07 (8), 0x0C-0x0F (4, older), 0x14-0x17 (4).
    m.allocateSection("four", 4, false, 1);
    EXPECT_EQ(m.getAllocatedStart("four"), 0x0Cu);
    m.allocateSection("five", 5, false, 1);
    // Only the 8-byte hole can take 5 bytes. That leaves 0x05-0x07, so the untouched 0x14-0x17 is
    // now the largest hole.
    EXPECT_EQ(m.getAllocatedStart("five"), 0x00u);
    EXPECT_EQ(m.largestHole(), 4u);
}

TEST(Memory, AlignmentMayChooseALargerHole) {
    Memory m = region("page", 0, 0x1F);
    m.allocateAbsSection("a", 0x00, 1, false);   // hole 0x01-0x1F
    m.allocateAbsSection("b", 0x05, 0x0B, false); // holes 0x01-0x04 (4, odd), 0x10-0x1F
    m.allocateAbsSection("c", 0x15, 0x0B, false); // 0x10-0x14 (5, even start)
    m.allocateSection("s", 4, false, 2);
    // The 4-byte hole at 0x01 is the smaller one, but aligned to 0x02 it has only 3 bytes left, so
    // the 5-byte hole at 0x10 is taken.
    EXPECT_EQ(m.getAllocatedStart("s"), 0x10u);
}

TEST(Memory, ExactFillAndZeroLength) {
    Memory m = region("bank", 0x20, 0x2F);
    m.allocateSection("all", 16, false, 1);
    EXPECT_TRUE(m.holes().empty());
    EXPECT_EQ(m.largestHole(), 0u);
    // An empty section still gets a place when nothing is free.
    m.allocateSection("empty", 0, false, 1);
    EXPECT_TRUE(m.isAllocated("empty"));
    EXPECT_EQ(m.getAllocatedSize("empty"), 0u);
}

TEST(Memory, OverlapIsInclusive) {
    // The two regions share the single address 0x7FF; the next pair merely touches, 0x7FF against
    // 0x800.
    EXPECT_TRUE(region("a", 0, 0x7FF).overlap(region("b", 0x7FF, 0x800)));
    EXPECT_FALSE(region("a", 0, 0x7FF).overlap(region("b", 0x800, 0x900)));
}

TEST(Memory, FillHolesOnlyWithFillInHoleOrder) {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // The lambda captures nothing and reaches the vector through the context pointer that
    // fillHoles() hands back to it.
    auto cb = [](void* ctx, const std::string&, uint32_t s, uint32_t e, const std::string&) {
        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(ctx)->push_back({s, e});
    };
    Memory plain = region("plain", 0, 0xFF, 16);
    plain.fillHoles(cb, &calls);
    EXPECT_TRUE(calls.empty());

    Memory filled = region("filled", 0, 0xFF, 16, true);
    filled.allocateAbsSection("mid", 0x10, 2, false);  // holes 0-0xF, 0x11-0xFF
    filled.allocateSection("x", 2, false, 1);          // into the 16-location hole
    // Filling comes after all placement, since it reports the holes as they are then. Each section
    // of 2 bytes takes one 16-bit word: "mid" the word at 0x10 and "x" the word at 0x00, which
    // leaves 0x01-0x0F and 0x11-0xFF.
    filled.fillHoles(cb, &calls);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<uint32_t, uint32_t>{0x01, 0x0F}));
    EXPECT_EQ(calls[1], (std::pair<uint32_t, uint32_t>{0x11, 0xFF}));
}

TEST(Memory, DisplayRows) {
    std::ostringstream out;
    Memory empty = region("gpr0", 0x300000, 0x3000FF);
    // The flag asks for the two heading lines. A region without sections still gets its own row,
    // padded to full width.
    empty.display(out, true);
    EXPECT_EQ(out.str(),
              "    Memory      Start        End              Section    Address Size(Bytes)\n"
              " ---------  ---------  ---------            ---------  ---------  ---------\n"
              "      gpr0   0x300000   0x3000ff                                           \n"
              "\n");

    std::ostringstream rows;
    Memory used = region("gpr1", 0x20, 0x7F);
    used.allocateAbsSection("late", 0x40, 4, false);
    used.allocateAbsSection("early", 0x20, 2, false);
    // Rows are ordered by address, not by allocation, and only the first one names the region. A
    // blank line ends each region.
    used.display(rows, false);
    EXPECT_EQ(rows.str(),
              "      gpr1   0x000020   0x00007f                early   0x000020   0x000002\n"
              "                                                 late   0x000040   0x000004\n"
              "\n");
}

TEST(Memory, ActivationRecordBlock) {
    Memory m = region("bank", 0x80, 0xFF);
    // The numbers in this set are offsets within the block, not sizes. One block of 8 bytes is
    // placed at 0x80, so "g" at offset 4 starts at 0x84, and the size reported for it is that of
    // the whole block.
    NameSet records;
    records.insert({"f", 0});
    records.insert({"g", 4});
    m.allocateActRecs(records, 8);
    EXPECT_EQ(m.getAllocatedStart("g"), 0x84u);
    EXPECT_EQ(m.getAllocatedSize("g"), 8u);
    EXPECT_EQ(m.getAllocatedStart("f"), 0x80u);
}

TEST(PairSets, EqualSizesKeepInsertionOrder) {
    NameSet set;
    // 0x80000000 would be negative as a signed number; it has to sort as the largest size. Walking
    // backwards reverses equal sizes too, so "c" comes before "a".
    for (auto [name, size] : {std::pair<const char*, uint32_t>{"a", 4}, {"b", 2}, {"c", 4},
                              {"d", 2}, {"big", 0x80000000u}})
        set.insert({name, size});
    std::string ascending, descending;
    for (const auto& p : set) ascending += p.first + " ";
    for (auto it = set.rbegin(); it != set.rend(); ++it) descending += it->first + " ";
    EXPECT_EQ(ascending, "b d a c big ");
    EXPECT_EQ(descending, "big c a d b ");
}
