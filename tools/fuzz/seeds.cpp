// Writes seed inputs for the fuzz targets into the folder given as argument:
// seed_cod_reader a debug file with every table, seed_hex_input executables
// in the structured and in the raw form of fuzz_hex_input.
#include "objfile/Coff.h"
#include "tools/cod/Cod.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes as given; text mode may translate line ends on some platforms.
void save(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void codSeeds(const std::string& dir) {
    using namespace codfile;
    Cod cod;
    // The four tables are indexed by the same segment number, so each pass adds one entry to all
    // of them; the [0] and [1] accesses below rely on it.
    for (int seg = 0; seg < 2; ++seg) {
        cod.directories.emplace_back();
        cod.directories.back().HighAddr = static_cast<std::uint16_t>(seg);
        cod.LineInfoTable.emplace_back();
        cod.MemoryMapList.emplace_back();
        cod.RawDataMap.emplace_back();
    }
    cod.directories[0].setVersion("seed");
    Block code;
    code.bytes[0] = 0x12;
    cod.RawDataMap[0][0] = code;
    // The same block is stored at index 0 of segment 0 and index 5 of segment 1, so the second
    // segment starts with a gap.
    cod.RawDataMap[1][5] = code;
    cod.symbols.emplace_back("main", address, 0x10);
    cod.sourceNames.emplace_back("main.c");
    cod.LineInfoTable[0].emplace_back(0, 0x80, 1, 0);
    cod.LineInfoTable[1].emplace_back(0, 0x90, 2, 0);
    cod.MemoryMapList[0].emplace_back(0, 0x1FF);
    cod.longSymbols.emplace_back("a_long_symbol_name", constant, 0x12345);
    cod.localGroups.emplace_back(0, 0x10, std::list<Symbol>{Symbol("i", local, 1)});
    cod.debugMsgs.emplace_back(0x20, 'a', 4, "text");
    cod.fileName = dir + "/seed.cod";
    cod.preWrite();
    cod.write();
}

void hexSeeds(const std::string& dir) {
    // Structured: format byte, range, then width choice and sections
    // (kind, 24-bit word address, length, bytes).
    const std::vector<std::uint8_t> structured = {
        0x02, 0, 0, 0, 0, 0, 0, 0,  // INHX32, no range
        2,                          // 14-bit words
        0, 0x10, 0, 0, 4, 1, 2, 3, 4,
        1, 0xF8, 0x7F, 0, 3, 5, 6, 7};
    // As the fuzz target reads it: 2 % 4 picks width 14, then kind 0 at 0x10 with 4 bytes, then
    // kind 1 at 0x7FF8 (F8 7F 00, low byte first) with 3 bytes, which uses up the input exactly.
    save(dir + "/structured", std::string(structured.begin(), structured.end()));
    std::vector<std::uint8_t> ranged = structured;
    // Bit 7 switches the range on; its bounds are read low byte first from bytes 1 to 3 and 5 to
    // 7, so setting bytes 1 and 5 is enough.
    ranged[0] = 0x81;  // INHX8S, range words 0x10-0x11
    ranged[1] = 0x10;
    ranged[5] = 0x11;
    save(dir + "/ranged", std::string(ranged.begin(), ranged.end()));

    Coff coff;
    coff.cName = "seed.o";
    coff.cFileHdr.f_magic = COFF_MAGIC;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cFileHdr.f_flags = F_EXEC;
    coff.cOptHdr.rom_width_bits = 14;
    scnhdr header;
    Coff::setName(header, coff.cStringTbl, "code");
    header.s_flags = STYP_TEXT;
    header.s_paddr = 8;
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56};
    coff.cScnNum[1] = "code";
    coff.cScnHdr["code"] = header;
    coff.cRawData["code"] = Data(3, bytes);
    // With no symbol the target would not read the sections in place. cSymbolKind gets one entry
    // for each entry of cSymbolTbl.
    syment symbol;
    Coff::setName(symbol, coff.cStringTbl, "main");
    symbol.n_scnum = 1;
    symbol.n_sclass = C_EXT;
    coff.cSymbolTbl.push_back(symbol);
    coff.cSymbolKind.push_back(AUX_NONE);
    coff.preWrite();
    std::stringstream image;
    coff.write(image, 0);
    // Bit 6 of 0x42 selects the raw form, and the image starts after the 8 header bytes. The
    // explicit length 8 is needed because the string would otherwise end at the first zero.
    save(dir + "/raw", std::string("\x42\0\0\0\0\0\0\0", 8) + image.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 1;
    }
    // One run writes the seeds of a single target, since the two expect different input layouts.
    if (SEED_COD) {
        codSeeds(argv[1]);
    } else {
        hexSeeds(argv[1]);
    }
    return 0;
}
