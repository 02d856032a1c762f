// Device table and its queries: every supported device of the four families
// with its memory geometry. Tools turn a name (command line) or a processor
// type code (object file) into a device index at their edges and ask
// everything else by index.
//
// Arguments outside the table (an index other than 1..DVSPROC_COUNT, a code
// no device has) are internal errors: the query stops the program through
// PLATFORM_CHECK. The two lookups meant for outside input,
// convertDvsProcName and isDvsProcTypeSupported, answer 0 instead.
#pragma once

#include <cstdint>

typedef int DvsProc;            // device index, 1..DVSPROC_COUNT, never written to a file
typedef uint16_t DvsProcType;   // processor type code as object files carry it
typedef int InstSet;            // instruction-set code, see INSTSET_*

constexpr InstSet INSTSET_Q6X = 1;  // 14-bit core
constexpr InstSet INSTSET_Q7X = 2;  // 17-series
constexpr InstSet INSTSET_Q5X = 3;  // 12-bit core
constexpr InstSet INSTSET_Q8X = 4;  // 18-series

constexpr DvsProc DVSPROC_COUNT = 346;
// The Q8X devices occupy one block of indexes.
constexpr DvsProc DVSPROC_FIRST_Q8X = 195;
constexpr DvsProc DVSPROC_LAST_Q8X = 341;
// The four devices without a usable LFSR instruction (the compilers never
// emit LFSR for them).
constexpr DvsProc DVSPROC_FIRST_NO_LFSR = 195;
constexpr DvsProc DVSPROC_LAST_NO_LFSR = 198;
// Devices the compilers fall back on when none (or the generic one) is named.
constexpr DvsProc DVSPROC_DEFAULT_TRADITIONAL = 198;
constexpr DvsProc DVSPROC_DEFAULT_EXTENDED = 274;

// 1 and the index stored through proc when a device has this name (compared
// over the whole text, ignoring the letter case of A-Z); 0 otherwise, with
// *proc left as it was.
int convertDvsProcName(const char* name, DvsProc* proc);
// The stored spelling of the device's name; constant data, never freed.
const char* getDvsProcName(DvsProc proc);
DvsProcType getDvsProcType(DvsProc proc);
// 1 when a device has this code, else 0.
int isDvsProcTypeSupported(DvsProcType type);
// The index of the device with this code; the code must exist.
DvsProc convertDvsProcType(DvsProcType type);

InstSet getInstSet(DvsProc proc);
uint16_t getRomWidth(DvsProc proc);  // bits per program location: 14, 16, 12 or 8
uint16_t getRamWidth(DvsProc proc);  // bits per data location: 8
uint32_t getProgramLocations(DvsProc proc);
uint32_t getLocationsPerPage(DvsProc proc);
uint16_t getNumberOfPages(DvsProc proc);
uint32_t getDataLocations(DvsProc proc);
uint32_t getLocationsPerBank(DvsProc proc);
uint16_t getNumberOfBanks(DvsProc proc);
// Bank arithmetic on a data address; neither checks the address against the
// device's memory.
uint16_t getDataBankNumber(DvsProc proc, uint32_t address);
uint32_t getDataBankOffset(DvsProc proc, uint32_t address);
// 1 when the address is a general-purpose register of the device.
int isGpr(DvsProc proc, uint32_t address);
uint32_t getMaxROMAddr(DvsProc proc);
uint32_t getMaxRAMAddr(DvsProc proc);
int supports_extended_mode(DvsProc proc);
