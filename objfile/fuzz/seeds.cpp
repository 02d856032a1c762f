// Writes a small seed corpus into the directory named on the command line:
// object images (or, built with SEED_ARCHIVE, libraries of them; built with
// SEED_IMAGE, executables) that cover every part of the format, so fuzzing
// starts from valid structure. SEED_LAYOUT adds the layout byte that the
// targets reading a file in place take.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "objfile/Archive.h"
#include "objfile/Coff.h"

namespace {

syment symbol(const StringTable& strings, const std::string& name, std::int16_t scnum,
              std::uint32_t type, int sclass, int numaux) {
    syment s;
    Coff::setName(s, strings, name);
    s.n_scnum = scnum;
    s.n_type = type;
    s.n_sclass = static_cast<std::int8_t>(sclass);
    s.n_numaux = static_cast<std::uint8_t>(numaux);
    return s;
}

void section(Coff& coff, int number, const std::string& name, Coff::ScnType type, std::uint32_t size) {
    scnhdr h;
    Coff::setName(h, coff.cStringTbl, name);
    Coff::setScnFlags(h, type, false, false, false);
    coff.cScnNum[number] = name;
    coff.cScnHdr[name] = h;
    Data data(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        data.bytes()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    coff.cRawData[name] = data;
}

void slot(Coff& coff, const syment& s, int kind) {
    coff.cSymbolTbl.push_back(s);
    coff.cSymbolKind.push_back(kind);
}

// An object using every part: long names, relocations, line numbers, an
// uninitialised section and several auxiliary kinds.
Coff fullObject(const std::string& name) {
    Coff coff;
    coff.cName = name;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cFileHdr.f_flags = F_EXTENDED;
    coff.cOptHdr.proc_type = 0x8452;
    coff.cOptHdr.rom_width_bits = 16;
    coff.cOptHdr.ram_width_bits = 8;
    coff.cStringTbl[4] = "main.c";
    coff.cStringTbl[11] = ".code_long_section";
    coff.cStringTbl[30] = "a_long_function";
    section(coff, 1, ".code_long_section", Coff::code, 8);
    section(coff, 2, ".udata", Coff::udata, 16);
    section(coff, 3, ".idata", Coff::idata, 3);

    slot(coff, symbol(coff.cStringTbl, ".file", N_DEBUG, 0, C_FILE, 1), AUX_NONE);
    aux_file file;
    file.x_offset = 4;
    slot(coff, fromAux(file), AUX_FILE);
    slot(coff, symbol(coff.cStringTbl, "a_long_function", 1, DT_FCN << N_BTSHFT, C_EXT, 2), AUX_NONE);
    aux_fcn fcn;
    fcn.x_endndx = 7;
    slot(coff, fromAux(fcn), AUX_FCN);
    aux_fcn_calls calls;
    calls.x_calleendx = aux_fcn_calls::CALL_THROUGH_POINTER;
    slot(coff, fromAux(calls), AUX_FCN_CALLS);
    slot(coff, symbol(coff.cStringTbl, ".udata", 2, 0, C_STAT, 1), AUX_NONE);
    slot(coff, fromAux(aux_scn{}), AUX_SCN);
    slot(coff, symbol(coff.cStringTbl, "_ext", 0, 4, C_EXT, 0), AUX_NONE);

    reloc r;
    r.r_vaddr = 2;
    r.r_symndx = 7;
    r.r_type = RELOCT_CALL;
    coff.cReloc[".code_long_section"].push_back(r);
    coff_lineno line;
    line.l_lnno = 12;
    line.l_flags = 1;
    line.l_fcnndx = 2;
    coff.cLineInfo[".code_long_section"].push_back(line);
    coff.preWrite();
    return coff;
}

// An object with a symbol of every auxiliary kind the reader tells apart,
// one whose auxiliary slot has no known layout, and a function with two.
[[maybe_unused]] Coff auxKindsObject(const std::string& name) {
    Coff coff;
    coff.cName = name;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cOptHdr.proc_type = 0x8452;
    coff.cOptHdr.rom_width_bits = 16;
    coff.cOptHdr.ram_width_bits = 8;
    section(coff, 1, ".code", Coff::code, 4);
    struct Entry {
        const char* name;
        std::uint32_t type;
        int sclass;
        int kind;
    };
    const Entry entries[] = {
        {".bf", 0, C_STAT, AUX_BOBF},
        {".ef", 0, C_STAT, AUX_EOBF},
        {"arr", DT_ARY << N_BTSHFT, C_STAT, AUX_ARR},
        {"tag", 0, C_STRTAG, AUX_TAG},
        {".eos", 0, C_EOS, AUX_EOS},
        {"fld", 0, C_FIELD, AUX_FIELD},
        {"var", 8, C_STAT, AUX_VAR},
        {".code", 0, C_STAT, AUX_SCN},
        {"plain", 4, C_STAT, AUX_UNKNOWN},
    };
    for (const Entry& e : entries) {
        slot(coff, symbol(coff.cStringTbl, e.name, 1, e.type, e.sclass, 1), AUX_NONE);
        slot(coff, syment{}, e.kind);
    }
    slot(coff, symbol(coff.cStringTbl, "fn", 1, DT_FCN << N_BTSHFT, C_EXT, 2), AUX_NONE);
    slot(coff, fromAux(aux_fcn{}), AUX_FCN);
    slot(coff, fromAux(aux_fcn_calls{}), AUX_FCN_CALLS);
    coff.preWrite();
    return coff;
}

Coff bareObject(const std::string& name) {
    Coff coff;
    coff.cName = name;
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cStringTbl[4] = ".config_300001_bare";
    section(coff, 1, ".config_300001_bare", Coff::romdata, 1);
    coff.preWrite();
    return coff;
}

// An executable of the linker's shape: code and program-memory data at
// their addresses (some following each other in the file, some not), data
// memory that is zero-filled or initialised, a long section name, symbols
// and line records.
[[maybe_unused]] Coff executable(int romWidth) {
    Coff coff;
    coff.cName = "app.cof";
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    coff.cFileHdr.f_flags = F_EXEC;
    coff.cOptHdr.proc_type = 0x8452;
    coff.cOptHdr.rom_width_bits = static_cast<std::uint16_t>(romWidth);
    coff.cOptHdr.ram_width_bits = 8;
    coff.cStringTbl[4] = "app.c";
    coff.cStringTbl[10] = ".code_with_a_long_name";
    section(coff, 1, ".reset", Coff::code, 4);
    section(coff, 2, ".code_with_a_long_name", Coff::code, 10);
    section(coff, 3, ".romdata", Coff::romdata, 3);
    section(coff, 4, ".udata", Coff::udata, 12);
    section(coff, 5, ".idata", Coff::idata, 2);
    section(coff, 6, ".config", Coff::romdata, 2);
    const std::uint32_t addresses[] = {0, 0x20, 0x80, 0x60, 0x70, 0x300000};
    for (const auto& [number, name] : coff.cScnNum) coff.cScnHdr[name].s_paddr = addresses[number - 1];

    slot(coff, symbol(coff.cStringTbl, ".file", N_DEBUG, 0, C_FILE, 1), AUX_NONE);
    aux_file file;
    file.x_offset = 4;
    slot(coff, fromAux(file), AUX_FILE);
    slot(coff, symbol(coff.cStringTbl, "main", 2, DT_FCN << N_BTSHFT, C_EXT, 0), AUX_NONE);
    slot(coff, symbol(coff.cStringTbl, ".udata", 4, 0, C_STAT, 1), AUX_NONE);
    slot(coff, fromAux(aux_scn{}), AUX_SCN);
    for (std::uint16_t n = 1; n <= 3; ++n) {
        coff_lineno line;
        line.l_lnno = n;
        line.l_paddr = 0x20 + n;
        coff.cLineInfo[".code_with_a_long_name"].push_back(line);
    }
    coff.preWrite();
    return coff;
}

// The targets that read a file in place take a last byte that chooses the
// file's layout around the bytes before it: each seed is kept in both.
[[maybe_unused]] bool inBothLayouts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    in.close();
    std::ofstream plain(path, std::ios::binary | std::ios::trunc);
    plain << bytes << '\0';
    std::ofstream spread(path + "-spread", std::ios::binary | std::ios::trunc);
    spread << bytes << '\1';
    return plain.good() && spread.good();
}

#if !SEED_ARCHIVE
bool writeObject(Coff coff, const std::string& path) {
    coff.cName = path;
    return coff.write();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
#if SEED_ARCHIVE
    Archive empty;
    empty.cName = dir + "empty.lib";
    ok = ok && empty.write();
    Archive two;
    two.cName = dir + "two.lib";
    two.cCoffs.push_back(std::make_unique<Coff>(fullObject("full.o")));
    two.cCoffs.push_back(std::make_unique<Coff>(bareObject("bare.o")));
    two.makeSymbols();
    ok = ok && two.write();
    // Members that are all read in place, two of them defining one name
    // (writing needs no symbol index, whose making would report that).
    Archive lean;
    lean.cName = dir + "lean.lib";
    lean.cCoffs.push_back(std::make_unique<Coff>(fullObject("full.o")));
    lean.cCoffs.push_back(std::make_unique<Coff>(auxKindsObject("aux.o")));
    lean.cCoffs.push_back(std::make_unique<Coff>(fullObject("again.o")));
    ok = ok && lean.write();
#if SEED_LAYOUT
    for (const char* name : {"empty.lib", "two.lib", "lean.lib"}) ok = ok && inBothLayouts(dir + name);
#endif
#elif SEED_IMAGE
    for (int width : {8, 12, 14, 16})
        ok = ok && writeObject(executable(width), dir + "app" + std::to_string(width) + ".cof");
    ok = ok && writeObject(fullObject("full.o"), dir + "full.o");
    ok = ok && writeObject(bareObject("bare.o"), dir + "bare.o");
    for (const char* name : {"app8.cof", "app12.cof", "app14.cof", "app16.cof", "full.o", "bare.o"})
        ok = ok && inBothLayouts(dir + name);
#else
    ok = ok && writeObject(fullObject("full.o"), dir + "full.o");
    ok = ok && writeObject(bareObject("bare.o"), dir + "bare.o");
    ok = ok && writeObject(auxKindsObject("aux.o"), dir + "aux.o");
    // The older layout: no optional header, the source name of a .file entry
    // inline in its auxiliary slot.
    {
        Coff old = auxKindsObject("old.o");
        slot(old, symbol(old.cStringTbl, ".file", N_DEBUG, 0, C_FILE, 1), AUX_NONE);
        syment name{};
        std::memcpy(name._n_name, "old.c", 5);
        slot(old, name, AUX_FILE);
        old.cName = dir + "old.o";
        old.preWrite();
        std::ostringstream image(std::ios::binary);
        ok = ok && old.write(image, 0);
        std::string bytes = image.str();
        // f_opthdr (bytes 16-17) set to 0; the optional header's bytes stay
        // and are read as the start of the section headers.
        if (bytes.size() > 18) bytes[16] = bytes[17] = 0;
        std::ofstream(dir + "old.o", std::ios::binary) << bytes;
    }
#endif
    return ok ? 0 : 1;
}
