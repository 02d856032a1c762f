// Intel HEX output of a program image given as byte ranges, in three
// variants: INHX8M (16-bit record addresses), INHX32 (with extended linear
// address records) and INHX8S (low and high bytes of 2-byte words in two
// files). Every record line ends in CR LF, as device programmers expect.
#pragma once

#include "objfile/Data.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// One contiguous stretch of the image.
struct HexRange {
    std::uint32_t cStart = 0;  // byte address of the first byte
    Data cData;

    HexRange() = default;
    HexRange(std::uint32_t start, const Data& data) : cStart(start), cData(data) {}
    HexRange(std::uint32_t start, Data&& data) : cStart(start), cData(std::move(data)) {}
};

// Orders ranges by start address, unsigned.
bool hexrange_less(const HexRange& a, const HexRange& b);

class Hex {
public:
    enum HexFormat { INHX8M = 0, INHX8S = 1, INHX32 = 2 };

    std::string cFileBaseName;     // output path without extension
    std::vector<HexRange> cRanges;  // in the order added; write() sorts them

    void sortRanges();
    // Writes "<base>.hex" (INHX8M, INHX32) or "<base>.hxl" and "<base>.hxh"
    // (INHX8S). False after reporting when a file cannot be created or
    // written; an unknown format gives false at once. An address beyond the
    // 16-bit variants' reach is a fatal error that ends the run.
    bool write(int format);

    // Before each data record: checks the address against the variant's
    // reach and, for INHX32, writes an extended linear address record when
    // the address lies in another 64 KB page than the last one.
    static void doLinearAddressRecord(FILE* file, std::uint32_t address, int format, bool first);

    // The address the last extended linear address record was made from;
    // shared by every file of the run.
    static std::uint32_t cLastExtendedAddress;

    // One record line: count, 16-bit address, type, data, checksum, CR LF.
    static void writeRecord(FILE* file, std::uint16_t address, std::uint8_t type,
                            const std::uint8_t* data, std::size_t count, std::size_t stride = 1);

private:
    bool writeSingle(int format);
    bool writeSplit();
};
