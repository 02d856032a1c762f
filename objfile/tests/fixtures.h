// Small object models and image helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "objfile/Coff.h"
#include "objfile/Error.h"

namespace fixtures {

// The table is const here, so a long name cannot be added to it; a caller using one passes a table
// that already holds the text.
inline syment symbol(const std::string& name, std::uint32_t value, std::int16_t scnum,
                     std::uint32_t type, int sclass, int numaux, const StringTable& strings = {}) {
    syment s;
    Coff::setName(s, strings, name);
    s.n_value = value;
    s.n_scnum = scnum;
    s.n_type = type;
    s.n_sclass = static_cast<std::int8_t>(sclass);
    s.n_numaux = static_cast<std::uint8_t>(numaux);
    return s;
}

inline void addSection(Coff& coff, int number, const std::string& name, Coff::ScnType type,
                       const std::string& bytes) {
    // No size or file pointer is assigned here.
    scnhdr h;
    Coff::setName(h, coff.cStringTbl, name);
    Coff::setScnFlags(h, type, false, false, false);
    // The number leads to a name, and the name is the key for both header and raw bytes, so the
    // three entries must use the same spelling.
    coff.cScnNum[number] = name;
    coff.cScnHdr[name] = h;
    // The length is passed explicitly, so zero bytes inside the section survive.
    coff.cRawData[name] = Data(static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

inline void addSlot(Coff& coff, const syment& slot, int kind) {
    // Both vectors grow together: the kind at index i describes the slot at index i.
    coff.cSymbolTbl.push_back(slot);
    coff.cSymbolKind.push_back(kind);
}

// One 4-byte code section with one relocation and three symbol slots: a
// function with its auxiliary entry and an external reference.
inline Coff sampleObject() {
    Coff coff;
    coff.cName = "sample.o";
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cOptHdr.proc_type = 0x1234;
    coff.cOptHdr.rom_width_bits = 16;
    coff.cOptHdr.ram_width_bits = 8;
    addSection(coff, 1, ".code", Coff::code, std::string("\x12\x34\x56\x78", 4));
    reloc r;
    r.r_vaddr = 2;
    // Indexes count slots, auxiliary ones included: _main is 0, its auxiliary entry 1, _ext 2.
    r.r_symndx = 2;
    r.r_offset = -3;
    r.r_type = RELOCT_CALL;
    coff.cReloc[".code"].push_back(r);
    addSlot(coff, symbol("_main", 0, 1, DT_FCN << N_BTSHFT, C_EXT, 1), AUX_NONE);
    addSlot(coff, fromAux(aux_fcn{}), AUX_FCN);
    addSlot(coff, symbol("_ext", 0, 0, 4, C_EXT, 0), AUX_NONE);
    return coff;
}

// The image write() produces for a model.
inline std::string imageOf(Coff& coff) {
    std::ostringstream out(std::ios::binary);
    // An ASSERT cannot be used in a function that returns a value, so after a failed write the
    // caller still gets whatever bytes came out.
    EXPECT_TRUE(coff.write(out, 0));
    return out.str();
}

inline std::unique_ptr<Coff> readImage(const std::string& image, const std::string& name = "t.o",
                                       std::uint64_t start = 0) {
    std::istringstream in(image, std::ios::binary);
    return Coff::make(in, start, name);
}

// Runs `body` and gives back what it printed on standard output.
template <class Body>
std::string captureOutput(Body body) {
    // Only one capture of standard output can be active, so body must not start another.
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

inline std::uint32_t le32(const std::string& image, std::size_t at) {
    // Going through unsigned char stops sign extension: a byte 0xBB would otherwise widen to
    // 0xFFFFFFBB and spoil the OR.
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(image[at + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

inline std::uint16_t le16(const std::string& image, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(image[at + i])); };
    return static_cast<std::uint16_t>(b(0) | (b(1) << 8));
}

}  // namespace fixtures
