// The raw device rows, generated at build time from devices.txt (see that
// file for the meaning and the allowed values of every column). One row per
// device; a row belongs to the compilers' device table, to the assembler's
// device table, or to both. The compilers' queries live in mgproc.h; the
// assembler builds its own table from assemblerDevices below.
#pragma once

#include <cstdint>

// One value a configuration setting can take.
struct ConfigValueData {
    const char* name;         // as written in source: "ON", "HS", "128"
    const char* description;  // one line for help output
    uint8_t bits;             // the setting's bits for this value, in position
};

// One named setting inside a configuration byte.
struct ConfigSettingData {
    const char* name;         // "WDT", "OSC", ...
    const char* description;
    uint8_t mask;             // bits of the byte the setting controls
    const ConfigValueData* values;
    int valueCount;
};

// One configuration byte of a device.
struct ConfigByteData {
    uint32_t address;         // program-memory address of the byte
    uint8_t defaultValue;
    const ConfigSettingData* settings;
    int settingCount;         // 0 to 8
};

// Assembler core families (the assembler's own family codes).
enum AsmCoreFamily : uint8_t {
    ASMCORE_Q5X = 1,
    ASMCORE_Q6X = 2,
    ASMCORE_Q7X_A = 3,        // first 17-series core
    ASMCORE_Q7X_B = 4,        // 17-series with multiplier
    ASMCORE_DATA8 = 5,        // data-only memory, 8-bit words
    ASMCORE_DATA16 = 6,       // data-only memory, 16-bit words
    ASMCORE_Q8X = 7,
};

struct DeviceRow {
    const char* name;         // stored spelling; the assembler compares upper case
    // Membership.
    int compilerIndex;        // device index 1..346 in the compilers' table, 0 if absent
    int assemblerIndex;       // 1-based record number in the assembler's table, 0 if absent
    // Columns of the compilers' table (meaningful when compilerIndex != 0).
    uint16_t procType;        // processor type code
    int instSet;              // 1 Q6X, 2 Q7X, 3 Q5X, 4 Q8X; 0 for data-only rows
    uint32_t programLocations;
    uint32_t dataLocations;
    uint8_t firstGpr;         // first general-purpose offset in a bank (Q5X/Q6X/Q7X)
    uint8_t extended;         // 1 when the device supports extended mode
    // Columns of the assembler's table (meaningful when assemblerIndex != 0).
    uint8_t listed;           // offered in the settings window's processor list
    uint32_t asmProcType;     // processor type the assembler writes
    uint8_t coreFamily;       // AsmCoreFamily
    int32_t romLast;          // highest program address (words; bytes on Q8X)
    int32_t bankLast;         // highest register address inside one bank
    uint8_t bankCount;
    int32_t eepromLast;       // highest data-EEPROM offset, 0 for none
    uint8_t accessSplit;      // Q8X: last address of the low access area
    uint8_t extendedAvailable;
    uint8_t configTakesAddress;
    uint8_t configDirectiveOnly;
    uint8_t lfsrErrata;       // member of the LFSR-erratum group
    // Configuration descriptor (both tables), none when configByteCount is 0.
    const ConfigByteData* configBytes;
    int configByteCount;
};

// Every row of the data file, in file order.
extern const DeviceRow deviceRows[];
extern const int deviceRowCount;

// The compilers' table: compilerDevices[i] is the row of device index i
// (1..compilerDeviceCount); element 0 is null.
extern const DeviceRow* const compilerDevices[];
extern const int compilerDeviceCount;

// The assembler's table in its own order (the settings window's list order):
// assemblerDevices[0 .. assemblerDeviceCount-1].
extern const DeviceRow* const assemblerDevices[];
extern const int assemblerDeviceCount;
