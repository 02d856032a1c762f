// Chooses the bytes of a linked executable that go into hex output: every
// code and romdata section, at byte addresses, optionally limited to ranges
// of program-memory word addresses.
#pragma once

#include "objfile/Coff.h"
#include "objfile/LeanImage.h"
#include "tools/hex/Hex.h"

#include <cstdint>
#include <list>
#include <string>

// An inclusive range of program-memory word addresses.
struct AddrRange {
    std::uint32_t cStart = 0;
    std::uint32_t cEnd = 0;

    AddrRange() = default;
    AddrRange(std::uint32_t start, std::uint32_t end) : cStart(start), cEnd(end) {}
    bool contains(std::uint32_t address) const { return cStart <= address && address <= cEnd; }
};

class coff2hex {
public:
    // True when some range holds the word address; false for no ranges.
    static bool isValidAddr(std::uint32_t address, const std::list<AddrRange>& ranges);

    // Fills the Hex owned by this object and returns it. With ranges given
    // and nothing selected, returns nullptr. The caller has checked that
    // the executable's program-memory width is not 0.
    Hex* transform(Coff& executable, std::list<AddrRange>& ranges);
    // The same from the sections read in place from the file `fileName`.
    Hex* transform(const objfile::LeanImage& executable, const std::string& fileName,
                   std::list<AddrRange>& ranges);

    // Bytes per program-memory location of an executable: 1 for byte-wide
    // program memory, 2 for the 12-, 14- and 16-bit cores.
    static std::uint32_t bytesPerWord(const Coff& executable);
    static std::uint32_t bytesPerWord(const opthdr& header);

private:
    // Adds the ranges of one section with its bytes as the model holds them.
    void addSection(const scnhdr& header, Data bytes, std::uint32_t wordBytes, const std::list<AddrRange>& ranges,
                    bool& selected);

    Hex cHex;
};
