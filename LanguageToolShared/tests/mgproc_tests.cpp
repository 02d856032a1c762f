// Device queries: conversions between name, code and index, bank
// arithmetic, the general-purpose test, and the stop on arguments outside
// the table.
#include <gtest/gtest.h>

#include <string>

#include "LanguageToolShared/mgproc.h"

namespace {

// First device index of a family with the given first general-purpose
// offset (0 = any).
DvsProc findDevice(InstSet set, unsigned firstGprOffset = 0) {
    // Indexes start at 1, so the 0 returned after the loop can stand for a search that matched no
    // row.
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        if (getInstSet(p) != set) continue;
        if (firstGprOffset == 0) return p;
        // The first offset that isGpr accepts in bank 0.
        unsigned first = 0;
        while (first < getLocationsPerBank(p) && !isGpr(p, first)) ++first;
        // The search counts up from offset 0 and stops at the first one accepted: on a device that
        // refuses 0x00 to 0x07 and accepts 0x08, first ends at 8. A device that accepts none ends
        // at the bank size.
        if (first == firstGprOffset) return p;
    }
    return 0;
}

// Getting the same index back from both the name and the code also shows that no two rows share
// either of them.
TEST(DeviceConversions, NameCodeAndIndexRoundTripForEveryRow) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        const char* name = getDvsProcName(p);
        // No row has index -1, so a lookup that reports success without writing its result fails
        // the comparison below.
        DvsProc found = -1;
        ASSERT_EQ(convertDvsProcName(name, &found), 1) << name;
        EXPECT_EQ(found, p);
        DvsProcType code = getDvsProcType(p);
        EXPECT_EQ(isDvsProcTypeSupported(code), 1) << name;
        EXPECT_EQ(convertDvsProcType(code), p) << name;
    }
}

TEST(DeviceConversions, NameLookupIgnoresCaseAndReturnsStoredSpelling) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        std::string stored = getDvsProcName(p);
        std::string lower = stored, upper = stored;
        // std::tolower and std::toupper are undefined for negative values other than EOF, and
        // plain char may be signed, hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        DvsProc a = 0, b = 0;
        ASSERT_EQ(convertDvsProcName(lower.c_str(), &a), 1) << stored;
        ASSERT_EQ(convertDvsProcName(upper.c_str(), &b), 1) << stored;
        EXPECT_EQ(a, p);
        EXPECT_EQ(b, p);
        EXPECT_EQ(std::string(getDvsProcName(a)), stored);
    }
}

TEST(DeviceConversions, NearMissesAreNotFoundAndLeaveTheTargetAlone) {
    // The misses are built around a name that is in the table, so a lookup that trims blanks,
    // accepts a prefix or ignores extra characters would find it and fail here.
    std::string name = getDvsProcName(DVSPROC_DEFAULT_EXTENDED);
    const std::string misses[] = {
        "",
        " " + name,
        name + " ",
        name.substr(0, name.size() - 1),
        name + "0",
        "Zelk" + name,  // no brand prefix is removed
        "Q8X",          // the generic name is not a device
    };
    for (const std::string& miss : misses) {
        // The marker value shows whether a failed lookup wrote to its target; callers can keep a
        // default there.
        DvsProc target = 12345;
        EXPECT_EQ(convertDvsProcName(miss.c_str(), &target), 0) << "'" << miss << "'";
        EXPECT_EQ(target, 12345);
    }
}

TEST(DeviceConversions, UnknownCodes) {
    EXPECT_EQ(isDvsProcTypeSupported(0), 0);
    int unknown = 0;
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
    for (unsigned code = 0; code <= 0xFFFF; ++code) unknown += isDvsProcTypeSupported(static_cast<DvsProcType>(code)) == 0;
    // There are 65536 possible codes, and exactly one for each device may be known. Two rows with
    // the same code would leave one more code unknown and break the equality.
    EXPECT_EQ(unknown, 65536 - DVSPROC_COUNT);
}

// These values belong to the family, so each device in it must report the same ones whatever its
// own memory size. The address limits are therefore not the device's last location.
TEST(DeviceQueries, FamilyConstants) {
    struct Case {
        InstSet set;
        uint16_t romWidth;
        uint32_t perPage, perBank, maxRom, maxRam;
    };
    const Case cases[] = {
        {INSTSET_Q6X, 14, 2048, 128, 0x1FFF, 0x1FF},
        {INSTSET_Q7X, 16, 8192, 256, 0xFFFF, 0xFFF},
        {INSTSET_Q5X, 12, 512, 32, 0x7FF, 0x7F},
        {INSTSET_Q8X, 8, 0x200000, 256, 0x1FFFFF, 0xFFF},
    };
    for (const Case& c : cases) {
        for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
            if (getInstSet(p) != c.set) continue;
            EXPECT_EQ(getRomWidth(p), c.romWidth) << p;
            EXPECT_EQ(getLocationsPerPage(p), c.perPage) << p;
            EXPECT_EQ(getLocationsPerBank(p), c.perBank) << p;
            EXPECT_EQ(getMaxROMAddr(p), c.maxRom) << p;
            EXPECT_EQ(getMaxRAMAddr(p), c.maxRam) << p;
        }
    }
}

TEST(DeviceQueries, BankArithmeticAndGeneralPurposeTest) {
    struct Case {
        InstSet set;
        unsigned firstGpr;  // 0 = any device of the family
        uint32_t address;
        uint16_t bank;
        uint32_t offset;
        int gpr;
    };
    // The bank is the address divided by the bank size and the offset is the remainder. For Q6X
    // with 128 locations, 0x1A5 is 421, which gives bank 3 and offset 37 (0x25); that is at or
    // above 0x20, so it is general-purpose. For Q8X, 0x1000000 / 256 is 0x10000, which becomes 0
    // in 16 bits.
    const Case cases[] = {
        {INSTSET_Q6X, 0x20, 0x1A5, 3, 0x25, 1},
        {INSTSET_Q6X, 0x20, 0xA0, 1, 0x20, 1},
        {INSTSET_Q6X, 0x20, 0x9F, 1, 0x1F, 0},
        {INSTSET_Q6X, 0x20, 0x80, 1, 0x00, 0},
        {INSTSET_Q6X, 0x20, 0x7A0, 15, 0x20, 1},  // a bank the device lacks
        {INSTSET_Q5X, 0x08, 0x5F, 2, 0x1F, 1},
        {INSTSET_Q5X, 0x08, 0x27, 1, 0x07, 0},
        {INSTSET_Q5X, 0x08, 0x28, 1, 0x08, 1},
        {INSTSET_Q5X, 0x08, 0x200000, 0, 0x00, 0},  // bank number keeps 16 bits
        {INSTSET_Q7X, 0x20, 0x11F, 1, 0x1F, 0},
        {INSTSET_Q7X, 0x20, 0x120, 1, 0x20, 1},
        {INSTSET_Q7X, 0x20, 0x3FF, 3, 0xFF, 1},
        {INSTSET_Q8X, 0, 0xF60, 15, 0x60, 1},
        {INSTSET_Q8X, 0, 0x0, 0, 0x0, 1},
        {INSTSET_Q8X, 0, 0xFFF, 15, 0xFF, 1},
        {INSTSET_Q8X, 0, 0x12345, 0x123, 0x45, 1},
        {INSTSET_Q8X, 0, 0x1000000, 0, 0x00, 1},
        {INSTSET_Q8X, 0, 0xFFFFFFFF, 0xFFFF, 0xFF, 1},
    };
    for (const Case& c : cases) {
        DvsProc p = findDevice(c.set, c.firstGpr);
        // The check has to come before the trace message, because getDvsProcName stops the process
        // on index 0.
        ASSERT_NE(p, 0);
        SCOPED_TRACE(testing::Message() << getDvsProcName(p) << " address 0x" << std::hex << c.address);
        EXPECT_EQ(getDataBankNumber(p, c.address), c.bank);
        EXPECT_EQ(getDataBankOffset(p, c.address), c.offset);
        EXPECT_EQ(isGpr(p, c.address), c.gpr);
    }
}

TEST(DeviceQueries, FirstGeneralPurposeOffsetFollowsTheDevice) {
    // Every offset the profiles use must be reachable, so each device's own
    // offset (not a family default) decides.
    const unsigned q5[] = {0x07, 0x08, 0x09, 0x0A, 0x0D, 0x10};
    const unsigned q6[] = {0x0C, 0x20, 0x40};
    // A query that used one offset for the whole family could match at most one entry of each
    // list, and findDevice would return 0 for the rest.
    for (unsigned off : q5) EXPECT_NE(findDevice(INSTSET_Q5X, off), 0) << off;
    for (unsigned off : q6) EXPECT_NE(findDevice(INSTSET_Q6X, off), 0) << off;
}

TEST(DeviceQueries, SpecialRows) {
    int withoutProgram = 0, wholeSpace = 0;
    for (DvsProc p = DVSPROC_FIRST_Q8X; p <= DVSPROC_LAST_Q8X; ++p) {
        // No program memory must mean zero pages, not one page rounded up.
        if (getProgramLocations(p) == 0) {
            ++withoutProgram;
            EXPECT_EQ(getNumberOfPages(p), 0);
            EXPECT_EQ(getNumberOfBanks(p), 6);
        }
        // 2097152 is 0x200000, exactly one Q8X page.
        if (getProgramLocations(p) == 2097152) {
            ++wholeSpace;
            EXPECT_EQ(getNumberOfPages(p), 1);
        }
        // 4088 is 4096 - 8, so this picks sizes that end 8 locations short of a 4096 boundary,
        // such as 16376. The check goes one way only: other rows may support extended mode too.
        if (getProgramLocations(p) % 4096 == 4088) {
            EXPECT_EQ(supports_extended_mode(p), 1) << p;
        }
    }
    // The fixed totals keep the checks in the loop from passing because no row met their
    // condition. They have to change along with the table.
    EXPECT_EQ(withoutProgram, 2);
    EXPECT_EQ(wholeSpace, 11);

    int eightBanks = 0;
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        if (getInstSet(p) == INSTSET_Q5X && getNumberOfBanks(p) == 8) {
            ++eightBanks;
            // Eight banks of 32 make 256 locations, yet the highest address stays at the family's
            // 0x7F.
            EXPECT_EQ(getDataLocations(p), 256u);
            EXPECT_EQ(getMaxRAMAddr(p), 0x7Fu);
        }
        // 80 locations are two and a half banks of 32, so the bank count must round up.
        if (getInstSet(p) == INSTSET_Q5X && getDataLocations(p) == 80) {
            EXPECT_EQ(getNumberOfBanks(p), 3);
        }
    }
    EXPECT_EQ(eightBanks, 1);
}

// EXPECT_DEATH runs its statement in a child process, so one test can go through many stops and
// still continue.
TEST(DeviceQueriesDeathTest, IndexesOutsideTheTableStop) {
    const DvsProc bad[] = {0, DVSPROC_COUNT + 1, -1};
    for (DvsProc p : bad) {
        SCOPED_TRACE(p);
        // The pattern has to appear in what the child writes to stderr, so a crash that does not
        // mention mgproc does not count as the expected stop.
        EXPECT_DEATH(getDvsProcName(p), "Assertion failed: .*mgproc");
        EXPECT_DEATH(getDvsProcType(p), "mgproc");
        EXPECT_DEATH(getInstSet(p), "mgproc");
        EXPECT_DEATH(getRomWidth(p), "mgproc");
        EXPECT_DEATH(getRamWidth(p), "mgproc");
        EXPECT_DEATH(getProgramLocations(p), "mgproc");
        EXPECT_DEATH(getLocationsPerPage(p), "mgproc");
        EXPECT_DEATH(getNumberOfPages(p), "mgproc");
        EXPECT_DEATH(getDataLocations(p), "mgproc");
        EXPECT_DEATH(getLocationsPerBank(p), "mgproc");
        EXPECT_DEATH(getNumberOfBanks(p), "mgproc");
        // Address 0 is valid for the calls that take one, which leaves the index as the only
        // reason to stop.
        EXPECT_DEATH(getDataBankNumber(p, 0), "mgproc");
        EXPECT_DEATH(getDataBankOffset(p, 0), "mgproc");
        EXPECT_DEATH(isGpr(p, 0), "mgproc");
        EXPECT_DEATH(getMaxROMAddr(p), "mgproc");
        EXPECT_DEATH(getMaxRAMAddr(p), "mgproc");
        EXPECT_DEATH(supports_extended_mode(p), "mgproc");
    }
    // The edges of the table answer normally.
    EXPECT_NE(getDvsProcName(1), nullptr);
    EXPECT_NE(getDvsProcName(DVSPROC_COUNT), nullptr);
}

// isDvsProcTypeSupported answers 0 for the same code, so a caller with a code of unknown origin
// has to ask it before converting.
TEST(DeviceQueriesDeathTest, UnknownCodeStopsConversion) {
    EXPECT_DEATH(convertDvsProcType(0), "Assertion failed: .*, file .*mgproc.*, line [0-9]+");
}

}  // namespace
