// Device table queries over the generated rows of device_data.h.
#include "LanguageToolShared/mgproc.h"

#include "LanguageToolShared/device_data.h"
#include "platform/check.h"

namespace {

// What every device of a family shares.
struct Family {
    uint16_t romWidth;
    uint32_t locationsPerPage;
    uint32_t locationsPerBank;
    unsigned bankShift;
    uint32_t offsetMask;
    uint32_t maxRomAddr;
    uint32_t maxRamAddr;
};

// Indexed by instruction-set code.
const Family kFamilies[] = {
    {0, 0, 0, 0, 0, 0, 0},                              // unused
    {14, 2048, 128, 7, 0x7F, 0x1FFF, 0x1FF},            // Q6X
    {16, 8192, 256, 8, 0xFF, 0xFFFF, 0xFFF},            // Q7X
    {12, 512, 32, 5, 0x1F, 0x7FF, 0x7F},                // Q5X
    {8, 0x200000, 256, 8, 0xFF, 0x1FFFFF, 0xFFF},       // Q8X
};

const DeviceRow& row(DvsProc proc) {
    PLATFORM_CHECK(proc >= 1 && proc <= DVSPROC_COUNT && proc <= compilerDeviceCount);
    return *compilerDevices[proc];
}

const Family& family(DvsProc proc) {
    int set = row(proc).instSet;
    PLATFORM_CHECK(set >= INSTSET_Q6X && set <= INSTSET_Q8X);
    return kFamilies[set];
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (upperAscii(*a) != upperAscii(*b)) return false;
    return *a == *b;
}

// Returns 0 when no device has the code.
DvsProc findCode(DvsProcType type) {
    for (DvsProc p = 1; p <= compilerDeviceCount; ++p)
        if (compilerDevices[p]->procType == type) return p;
    return 0;
}

}  // namespace

int convertDvsProcName(const char* name, DvsProc* proc) {
    if (name == nullptr || *name == '\0') return 0;
    for (DvsProc p = 1; p <= compilerDeviceCount; ++p) {
        if (sameName(name, compilerDevices[p]->name)) {
            *proc = p;
            return 1;
        }
    }
    return 0;
}

const char* getDvsProcName(DvsProc proc) { return row(proc).name; }

DvsProcType getDvsProcType(DvsProc proc) { return row(proc).procType; }

int isDvsProcTypeSupported(DvsProcType type) { return findCode(type) != 0 ? 1 : 0; }

DvsProc convertDvsProcType(DvsProcType type) {
    DvsProc p = findCode(type);
    PLATFORM_CHECK(p != 0);
    return p;
}

InstSet getInstSet(DvsProc proc) { return row(proc).instSet; }

uint16_t getRomWidth(DvsProc proc) { return family(proc).romWidth; }

uint16_t getRamWidth(DvsProc proc) {
    row(proc);
    return 8;
}

uint32_t getProgramLocations(DvsProc proc) { return row(proc).programLocations; }

uint32_t getLocationsPerPage(DvsProc proc) { return family(proc).locationsPerPage; }

uint16_t getNumberOfPages(DvsProc proc) {
    const Family& f = family(proc);
    uint32_t locations = row(proc).programLocations;
    return static_cast<uint16_t>((locations + f.locationsPerPage - 1) / f.locationsPerPage);
}

uint32_t getDataLocations(DvsProc proc) { return row(proc).dataLocations; }

uint32_t getLocationsPerBank(DvsProc proc) { return family(proc).locationsPerBank; }

uint16_t getNumberOfBanks(DvsProc proc) {
    const Family& f = family(proc);
    uint32_t locations = row(proc).dataLocations;
    return static_cast<uint16_t>((locations + f.locationsPerBank - 1) / f.locationsPerBank);
}

uint16_t getDataBankNumber(DvsProc proc, uint32_t address) {
    return static_cast<uint16_t>(address >> family(proc).bankShift);
}

uint32_t getDataBankOffset(DvsProc proc, uint32_t address) { return address & family(proc).offsetMask; }

int isGpr(DvsProc proc, uint32_t address) {
    const DeviceRow& r = row(proc);
    // Every Q8X data address is usable as a general-purpose register; the
    // other families reserve the low offsets of every bank for special
    // registers, whether or not the device has that bank.
    if (r.instSet == INSTSET_Q8X) return 1;
    return (address & family(proc).offsetMask) >= r.firstGpr ? 1 : 0;
}

uint32_t getMaxROMAddr(DvsProc proc) { return family(proc).maxRomAddr; }

uint32_t getMaxRAMAddr(DvsProc proc) { return family(proc).maxRamAddr; }

int supports_extended_mode(DvsProc proc) { return row(proc).extended ? 1 : 0; }
