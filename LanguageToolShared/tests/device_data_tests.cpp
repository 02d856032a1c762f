// Checks the device rows as a whole: the compilers' table against its fixed
// counts, profiles and fixed-role rows, the assembler's table against its
// distribution, and the configuration descriptors against their shape.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "LanguageToolShared/device_data.h"
#include "LanguageToolShared/mgproc.h"

namespace {

// Folds a name to upper case so that names can be compared without regard to case. The cast
// matters because std::toupper is undefined for a negative char value other than EOF.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Device indices run from 1 to DVSPROC_COUNT inclusive and subscript the compilers' table without
// an offset. The count is asserted first because the loop bound relies on it. The family totals
// 138, 11, 50 and 147 add up to 346, so a device that is added, dropped or moved to another family
// breaks at least one of them.
TEST(CompilerTable, CountsPerFamilyAndExtendedMode) {
    ASSERT_EQ(compilerDeviceCount, DVSPROC_COUNT);
    std::map<int, int> perFamily;
    int extended = 0;
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        const DeviceRow* r = compilerDevices[p];
        ASSERT_NE(r, nullptr) << p;
        EXPECT_EQ(r->compilerIndex, p);
        ++perFamily[r->instSet];
        extended += r->extended;
        // Extended mode implies Q8X but not the reverse: 101 of the 147 Q8X rows have it.
        if (r->extended) {
            EXPECT_EQ(r->instSet, INSTSET_Q8X) << r->name;
        }
        // Q8X devices fill one unbroken index range. Comparing the two booleans for equality
        // checks both directions: no Q8X row outside the range and no other family inside it.
        bool q8Block = p >= DVSPROC_FIRST_Q8X && p <= DVSPROC_LAST_Q8X;
        EXPECT_EQ(r->instSet == INSTSET_Q8X, q8Block) << p;
    }
    EXPECT_EQ(perFamily[INSTSET_Q6X], 138);
    EXPECT_EQ(perFamily[INSTSET_Q7X], 11);
    EXPECT_EQ(perFamily[INSTSET_Q5X], 50);
    EXPECT_EQ(perFamily[INSTSET_Q8X], 147);
    EXPECT_EQ(extended, 101);
}

TEST(CompilerTable, NamesAndCodesAreUniqueAndWellFormed) {
    std::set<std::string> names;
    std::set<unsigned> codes;
    int withLowerCase = 0;
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        const DeviceRow* r = compilerDevices[p];
        std::string name = r->name;
        EXPECT_GE(name.size(), 5u) << name;
        EXPECT_LE(name.size(), 8u) << name;
        bool lower = false;
        for (char c : name) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
            lower = lower || std::islower(static_cast<unsigned char>(c));
        }
        withLowerCase += lower;
        // A trailing X would mark the assembler's object file as generic.
        EXPECT_NE(upper(name).back(), 'X') << name;
        EXPECT_TRUE(names.insert(upper(name)).second) << name;
        EXPECT_NE(r->procType, 0) << name;
        // Codes are unique within this table only; in the assembler's table two records may share
        // one.
        EXPECT_TRUE(codes.insert(r->procType).second) << name;
    }
    // At least one stored name holds a lower-case letter. That is why uniqueness is tested on the
    // upper-cased form: two names that differ only in case would otherwise both be accepted.
    EXPECT_GT(withLowerCase, 0);
}

// Profile key: family, program locations, data locations, first
// general-purpose offset (0 on Q8X), extended mode.
using Profile = std::tuple<int, uint32_t, uint32_t, int, int>;

// Lists how many compiler devices share each memory profile. The counts add up to the family
// totals checked above, 50 for Q5X, 138 for Q6X, 11 for Q7X and 147 for Q8X, so a new device needs
// its count changed here as well as there.
std::map<Profile, int> expectedProfiles() {
    std::map<Profile, int> m;
    struct Small {
        uint32_t prog, data;
        int gpr, count;
    };
    const Small q5[] = {{256, 32, 0x10, 3},   {384, 32, 0x08, 1},   {512, 32, 0x07, 4},  {512, 32, 0x08, 14},
                        {512, 32, 0x09, 1},   {1024, 32, 0x08, 3},  {1024, 64, 0x07, 7}, {1024, 64, 0x0A, 1},
                        {1024, 80, 0x08, 1},  {1024, 128, 0x08, 2}, {1024, 128, 0x0D, 1}, {1024, 128, 0x10, 1},
                        {2048, 128, 0x07, 4}, {2048, 128, 0x08, 6}, {2048, 256, 0x0A, 1}};
    const Small q6[] = {{512, 256, 0x0C, 2},   {512, 256, 0x20, 6},   {1024, 256, 0x0C, 4}, {1024, 256, 0x20, 14},
                        {1024, 512, 0x20, 6},  {1024, 512, 0x40, 2},  {2048, 128, 0x20, 1}, {2048, 256, 0x20, 25},
                        {2048, 512, 0x20, 15}, {2048, 512, 0x40, 2},  {4096, 256, 0x20, 16}, {4096, 512, 0x20, 25},
                        {6144, 512, 0x20, 2},  {8192, 512, 0x20, 18}};
    const Small q7[] = {{2048, 1024, 0x20, 3}, {4096, 1024, 0x20, 2}, {8192, 1024, 0x20, 1},
                        {8192, 2048, 0x20, 1}, {16384, 2048, 0x20, 4}};
    for (const Small& s : q5) m[{INSTSET_Q5X, s.prog, s.data, s.gpr, 0}] = s.count;
    for (const Small& s : q6) m[{INSTSET_Q6X, s.prog, s.data, s.gpr, 0}] = s.count;
    for (const Small& s : q7) m[{INSTSET_Q7X, s.prog, s.data, s.gpr, 0}] = s.count;
    // One row covers two profiles that differ only in extended mode: plain counts the devices
    // without it, ext those with it.
    struct Big {
        uint32_t prog, data;
        int plain, ext;
    };
    const Big q8[] = {
        {0, 1536, 2, 0},       {4096, 256, 1, 2},     {4096, 512, 2, 2},     {8184, 1024, 0, 2},
        {8192, 256, 2, 2},     {8192, 512, 2, 2},     {8192, 768, 2, 3},     {12288, 640, 2, 0},
        {16376, 1024, 0, 4},   {16384, 512, 5, 0},    {16384, 768, 4, 13},   {16384, 1024, 0, 2},
        {24576, 1408, 2, 0},   {32760, 1024, 0, 2},   {32760, 2048, 0, 2},   {32768, 1024, 0, 2},
        {32768, 1536, 8, 10},  {32768, 2048, 1, 4},   {32768, 3936, 0, 2},   {49152, 3328, 1, 2},
        {49152, 3840, 1, 0},   {49152, 3936, 0, 3},   {49152, 3968, 0, 4},   {65528, 2048, 0, 2},
        {65528, 3936, 0, 3},   {65536, 3328, 1, 4},   {65536, 3840, 3, 0},   {65536, 3936, 0, 3},
        {65536, 3968, 0, 4},   {81920, 3328, 0, 2},   {98296, 3936, 0, 3},   {98304, 3328, 0, 2},
        {98304, 3936, 0, 3},   {131064, 3936, 0, 3},  {131072, 3840, 2, 0},  {131072, 3936, 0, 3},
        {2097152, 768, 0, 2},  {2097152, 2048, 1, 0}, {2097152, 3328, 2, 0}, {2097152, 3840, 2, 0},
        {2097152, 3936, 0, 4},
    };
    for (const Big& b : q8) {
        // The row {4096, 256, 1, 2} yields two entries, {8184, 1024, 0, 2} only one. A count of 0
        // must not be stored: the comparison would then look for a key that no device produces,
        // and the number of profiles would rise above 85.
        if (b.plain) m[{INSTSET_Q8X, b.prog, b.data, 0, 0}] = b.plain;
        if (b.ext) m[{INSTSET_Q8X, b.prog, b.data, 0, 1}] = b.ext;
    }
    return m;
}

TEST(CompilerTable, EveryProfileHasItsDeviceCount) {
    std::map<Profile, int> actual;
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        const DeviceRow* r = compilerDevices[p];
        // Q8X offsets are replaced by 0 to match the expected keys; otherwise rows that differ
        // only in firstGpr would split into separate profiles.
        int gpr = r->instSet == INSTSET_Q8X ? 0 : r->firstGpr;
        ++actual[{r->instSet, r->programLocations, r->dataLocations, gpr, r->extended}];
    }
    std::map<Profile, int> expected = expectedProfiles();
    // The small tables give 15 + 14 + 5 keys and the nonzero Q8X counts 51, which makes 85.
    // Assignment by key overwrites, so a profile entered twice shows up here as a smaller size.
    // The map comparison after it catches missing, extra and miscounted profiles alike.
    ASSERT_EQ(expected.size(), 85u);
    EXPECT_EQ(actual, expected);
}

TEST(CompilerTable, InvariantsHoldForEveryRow) {
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        SCOPED_TRACE(getDvsProcName(p));
        uint32_t prog = getProgramLocations(p), data = getDataLocations(p);
        // Adding the divisor less one rounds the division up, so a partly filled page counts as a
        // whole one: 384 locations in pages of 512 give (384 + 511) / 512 = 1. Banks follow the
        // same formula.
        EXPECT_EQ(getNumberOfPages(p), (prog + getLocationsPerPage(p) - 1) / getLocationsPerPage(p));
        EXPECT_EQ(getNumberOfBanks(p), (data + getLocationsPerBank(p) - 1) / getLocationsPerBank(p));
        // Pages have no lower limit here because the profile with 0 program locations yields 0
        // pages.
        EXPECT_LE(getNumberOfPages(p), 4);
        EXPECT_GE(getNumberOfBanks(p), 1);
        EXPECT_LE(getNumberOfBanks(p), 16);
        // The address limits are inclusive, so one is added to compare them with a number of
        // locations.
        EXPECT_LE(prog, getMaxROMAddr(p) + 1);
        // The one 8-bank Q5X profile is the known exception to the data limit.
        bool exception = getInstSet(p) == INSTSET_Q5X && getNumberOfBanks(p) == 8;
        if (exception) {
            EXPECT_EQ(data, 256u);
        } else {
            EXPECT_LE(data, getMaxRAMAddr(p) + 1);
        }
        EXPECT_EQ(getRamWidth(p), 8);
        if (getInstSet(p) == INSTSET_Q7X) {
            EXPECT_EQ(compilerDevices[p]->firstGpr, 0x20);
        }
    }
}

TEST(CompilerTable, RowsWithFixedRoles) {
    // These indices are fixed, so their rows must not move. 198 and 274 are also the two default
    // devices, and the flags agree with that: row 198 is not extended, row 274 is. Renumbering the
    // table means changing these rows and the constants together.
    struct Role {
        DvsProc index;
        uint32_t prog, data;
        int extended;
    };
    const Role roles[] = {{195, 16384, 512, 0}, {196, 32768, 1536, 0}, {197, 16384, 512, 0},
                          {198, 32768, 1536, 0}, {274, 65536, 3968, 1}};
    for (const Role& r : roles) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(getInstSet(r.index), INSTSET_Q8X);
        EXPECT_EQ(getProgramLocations(r.index), r.prog);
        EXPECT_EQ(getDataLocations(r.index), r.data);
        EXPECT_EQ(supports_extended_mode(r.index), r.extended);
    }
    EXPECT_EQ(DVSPROC_DEFAULT_TRADITIONAL, 198);
    EXPECT_EQ(DVSPROC_DEFAULT_EXTENDED, 274);
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        bool group = p >= DVSPROC_FIRST_NO_LFSR && p <= DVSPROC_LAST_NO_LFSR;
        EXPECT_EQ(compilerDevices[p]->lfsrErrata != 0, group) << p;
    }
}

// The seven core counts add up to 362, so a record with an unlisted core value leaves at least one
// of them short.
TEST(AssemblerTable, DistributionAndFlagCounts) {
    ASSERT_EQ(assemblerDeviceCount, 362);
    std::map<int, int> perCore;
    int listed = 0, extended = 0, split5F = 0, split7F = 0, takesAddress = 0, directiveOnly = 0, errata = 0;
    std::set<std::string> names;
    for (int i = 0; i < assemblerDeviceCount; ++i) {
        const DeviceRow* r = assemblerDevices[i];
        SCOPED_TRACE(r->name);
        // The stored index is one higher than the array position here, unlike in the compilers'
        // table, which is subscripted with the index itself.
        EXPECT_EQ(r->assemblerIndex, i + 1);
        ++perCore[r->coreFamily];
        listed += r->listed;
        extended += r->extendedAvailable;
        takesAddress += r->configTakesAddress;
        directiveOnly += r->configDirectiveOnly;
        errata += r->lfsrErrata;
        EXPECT_LE(std::string(r->name).size(), 8u);
        EXPECT_TRUE(names.insert(upper(r->name)).second);
        if (r->coreFamily == ASMCORE_Q8X) {
            EXPECT_EQ(r->bankCount, 16);
            EXPECT_EQ(r->bankLast, 0xFF);
            // Adds a comparison result of 0 or 1. The totals 104 and 54 make up all 158 Q8X
            // records, so each record has one of these two values.
            split5F += r->accessSplit == 0x5F;
            split7F += r->accessSplit == 0x7F;
            EXPECT_EQ(r->configTakesAddress, 1);
        } else {
            EXPECT_EQ(r->accessSplit, 0);
            EXPECT_EQ(r->extendedAvailable, 0);
            EXPECT_EQ(r->configDirectiveOnly, 0);
        }
        if (r->coreFamily == ASMCORE_Q5X) {
            EXPECT_EQ(r->bankLast, 0x1F);
        }
        if (r->coreFamily == ASMCORE_DATA8 || r->coreFamily == ASMCORE_DATA16) {
            EXPECT_EQ(r->bankCount, 0);
        }
    }
    EXPECT_EQ(perCore[ASMCORE_Q5X], 51);
    EXPECT_EQ(perCore[ASMCORE_Q6X], 139);
    EXPECT_EQ(perCore[ASMCORE_Q7X_A], 1);
    EXPECT_EQ(perCore[ASMCORE_Q7X_B], 11);
    EXPECT_EQ(perCore[ASMCORE_DATA8], 1);
    EXPECT_EQ(perCore[ASMCORE_DATA16], 1);
    EXPECT_EQ(perCore[ASMCORE_Q8X], 158);
    EXPECT_EQ(listed, 349);
    EXPECT_EQ(extended, 112);
    EXPECT_EQ(split5F, 104);
    EXPECT_EQ(split7F, 54);
    EXPECT_EQ(takesAddress, 158 + 10);
    EXPECT_EQ(directiveOnly, 37);
    EXPECT_EQ(errata, 4 + 1);  // the four devices and the generic Q8X record
}

TEST(AssemblerTable, GenericRecordsAndSharedCodes) {
    std::map<std::string, const DeviceRow*> generic;
    std::map<uint32_t, int> codeUse;
    for (int i = 0; i < assemblerDeviceCount; ++i) {
        const DeviceRow* r = assemblerDevices[i];
        ++codeUse[r->asmProcType];
        std::string n = r->name;
        if (n == "Q5X" || n == "Q6X" || n == "Q7X" || n == "Q8X") generic[n] = r;
        EXPECT_NE(r->asmProcType, 0u) << n;
        EXPECT_LE(r->asmProcType, 0xFFFFu) << n;
    }
    // This has to be an assertion: operator[] on a missing name would insert a null pointer, and
    // the lines below dereference the result.
    ASSERT_EQ(generic.size(), 4u);
    EXPECT_EQ(generic["Q5X"]->coreFamily, ASMCORE_Q5X);
    EXPECT_EQ(generic["Q6X"]->coreFamily, ASMCORE_Q6X);
    EXPECT_EQ(generic["Q7X"]->coreFamily, ASMCORE_Q7X_B);
    const DeviceRow* g8 = generic["Q8X"];
    EXPECT_EQ(g8->coreFamily, ASMCORE_Q8X);
    EXPECT_EQ(g8->romLast, 0x1FFFFF);
    EXPECT_EQ(g8->bankCount, 16);
    EXPECT_EQ(g8->accessSplit, 0x5F);
    EXPECT_EQ(g8->extendedAvailable, 1);
    EXPECT_EQ(g8->lfsrErrata, 1);
    // Compiler indices start at 1, so 0 marks a record without a row in the compilers' table.
    for (const auto& [name, row] : generic) EXPECT_EQ(row->compilerIndex, 0) << name;
    // The generic Q8X record belongs to the LFSR-erratum group through its
    // code, which is one of the group's four.
    bool errataCode = false;
    for (DvsProc p = DVSPROC_FIRST_NO_LFSR; p <= DVSPROC_LAST_NO_LFSR; ++p)
        errataCode = errataCode || compilerDevices[p]->procType == g8->asmProcType;
    EXPECT_TRUE(errataCode);

    int shared = 0;
    for (const auto& [code, uses] : codeUse) {
        // With six shared pairs, 362 records use 356 distinct codes, so a code alone does not
        // always identify a record.
        EXPECT_LE(uses, 2) << code;
        shared += uses == 2;
    }
    EXPECT_EQ(shared, 6);

    // Every device of both tables has the same code in both, but one 12-bit
    // device.
    int differing = 0;
    for (DvsProc p = 1; p <= DVSPROC_COUNT; ++p) {
        const DeviceRow* r = compilerDevices[p];
        ASSERT_NE(r->assemblerIndex, 0) << r->name;
        if (r->asmProcType != r->procType) {
            ++differing;
            EXPECT_EQ(r->instSet, INSTSET_Q5X) << r->name;
        }
    }
    EXPECT_EQ(differing, 1);
}

TEST(AssemblerTable, ProgramMemoryEnds) {
    // The values are last addresses, not sizes: 0x17F is 383 and belongs to 384 locations, 0x7FF
    // to 2048.
    const std::set<int32_t> q5 = {0xFF, 0x17F, 0x1FF, 0x3FF, 0x7FF};
    const std::set<int32_t> q6 = {0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    const std::set<int32_t> q6BankLast = {0x2F, 0x4F, 0x6F, 0x7F};
    const std::set<int32_t> eeprom = {0, 0x3F, 0x7F, 0xFF, 0x3FF, 0xFFF};
    for (int i = 0; i < assemblerDeviceCount; ++i) {
        const DeviceRow* r = assemblerDevices[i];
        SCOPED_TRACE(r->name);
        EXPECT_TRUE(eeprom.count(r->eepromLast));
        switch (r->coreFamily) {
            case ASMCORE_Q5X: EXPECT_TRUE(q5.count(r->romLast)); break;
            case ASMCORE_Q6X:
                EXPECT_TRUE(q6.count(r->romLast));
                EXPECT_TRUE(q6BankLast.count(r->bankLast));
                break;
            case ASMCORE_Q7X_A:
            case ASMCORE_Q7X_B: EXPECT_EQ(r->romLast, 0xFFFF); break;
            case ASMCORE_Q8X:
                // The generic record is left out because its end, 0x1FFFFF, lies above the 0x1FFFF
                // limit that holds for the named Q8X devices.
                if (std::string(r->name) != "Q8X") {
                    EXPECT_GE(r->romLast, 0xFFF);
                    EXPECT_LE(r->romLast, 0x1FFFF);
                }
                break;
            default: EXPECT_EQ(r->romLast, 0x7F); break;
        }
    }
}

TEST(ConfigDescriptors, ShapeOfEveryDescriptor) {
    int devices = 0;
    std::set<std::string> settingNames, lookupKeys;
    for (int i = 0; i < deviceRowCount; ++i) {
        const DeviceRow& r = deviceRows[i];
        if (r.configByteCount == 0) {
            EXPECT_EQ(r.configDirectiveOnly, 0) << r.name;
            continue;
        }
        SCOPED_TRACE(r.name);
        ++devices;
        // The assembler finds a descriptor by the brand word and the name cut
        // to 11 characters in all, so the first 7 characters must tell the
        // devices apart.
        lookupKeys.insert(upper(r.name).substr(0, 7));
        EXPECT_EQ(r.instSet, INSTSET_Q8X);
        EXPECT_NE(r.compilerIndex, 0);
        EXPECT_NE(r.assemblerIndex, 0);
        EXPECT_GE(r.configByteCount, 4);
        EXPECT_LE(r.configByteCount, 12);
        uint32_t base = r.configBytes[0].address;
        bool top = base < 0x300000;
        if (top) {
            // Configuration at the top of program memory: six bytes whose
            // last address ends in FFD, inside the device's memory.
            EXPECT_EQ(r.configByteCount, 6);
            EXPECT_EQ(r.configBytes[5].address & 0xFFF, 0xFFDu);
            // The allowance of 8 admits bytes that sit just past programLocations. For a device of
            // 16376 (0x3FF8) locations the limit is 0x4000, so a last byte at 0x3FFD passes.
            EXPECT_LT(r.configBytes[5].address, r.programLocations + 8);
            EXPECT_LT(r.configBytes[5].address, 0x20000u);
        }
        uint32_t previous = 0;
        for (int b = 0; b < r.configByteCount; ++b) {
            const ConfigByteData& byte = r.configBytes[b];
            if (b > 0) {
                EXPECT_GT(byte.address, previous);
            }
            previous = byte.address;
            // The subtraction is unsigned, so an address below base would wrap to a huge value and
            // fail too.
            EXPECT_LE(byte.address - base, 15u);
            if (!top) {
                EXPECT_GE(byte.address, 0x300000u);
                EXPECT_LE(byte.address, 0x30000Du);
            }
            EXPECT_LE(byte.settingCount, 8);
            unsigned used = 0;
            for (int s = 0; s < byte.settingCount; ++s) {
                const ConfigSettingData& st = byte.settings[s];
                settingNames.insert(st.name);
                // The bits claimed so far in this byte are collected in used, so each bit belongs
                // to at most one setting. With masks 0x0F and then 0x18, bit 0x08 is shared and
                // the check fails.
                EXPECT_EQ(used & st.mask, 0u) << st.name;
                used |= st.mask;
                EXPECT_GT(st.valueCount, 0);
                EXPECT_LE(st.valueCount, 16);
                // A value may set bits only under its own mask, or choosing it would alter a
                // neighbouring setting: with mask 0x06, bits 0x02 pass and bits 0x08 fail.
                for (int v = 0; v < st.valueCount; ++v) EXPECT_EQ(st.values[v].bits & ~st.mask, 0) << st.name;
            }
        }
    }
    EXPECT_EQ(devices, 135);
    // As many keys as devices means that no two names share their first seven characters. Setting
    // names, in contrast, count once however many devices use them.
    EXPECT_EQ(lookupKeys.size(), 135u);
    EXPECT_EQ(settingNames.size(), 88u);
}

}  // namespace
