// The compiler's own image of one relocatable object file: headers, section
// entries with relocations, line numbers and raw data, the symbol table as
// 20-byte slots and the string table; its layout step and its writer. Every
// record is written field by field, little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Apart from the object-file library, whose records share these names.
namespace ccoff {

struct filehdr {
    uint16_t f_magic = 0;
    uint16_t f_nscns = 0;
    uint32_t f_timdat = 0;
    uint32_t f_symptr = 0;
    uint32_t f_nsyms = 0;
    uint16_t f_opthdr = 0;
    uint16_t f_flags = 0;
};

struct opthdr {
    uint16_t magic = 0;
    uint32_t vstamp = 0;
    uint32_t proc_type = 0;
    uint32_t rom_width_bits = 0;
    uint32_t ram_width_bits = 0;
};

struct scnhdr {
    uint8_t s_name[8] = {};
    uint32_t s_paddr = 0;
    uint32_t s_vaddr = 0;
    uint32_t s_size = 0;
    uint32_t s_scnptr = 0;
    uint32_t s_relptr = 0;
    uint32_t s_lnnoptr = 0;
    uint16_t s_nreloc = 0;
    uint16_t s_nlnno = 0;
    uint32_t s_flags = 0;
};

struct coff_reloc {
    uint32_t r_vaddr = 0;
    uint32_t r_symndx = 0;
    int16_t r_offset = 0;
    uint16_t r_type = 0;
};

// Fields in the order that leaves no gap (the file's order is the
// writer's business): a large unit holds one record for every line.
struct coff_lineno {
    uint32_t l_srcndx = 0;
    uint32_t l_paddr = 0;
    uint32_t l_fcnndx = 0;
    uint16_t l_lnno = 0;
    uint16_t l_flags = 0;
};

constexpr int FILHSZ = 20, OPTHSZ = 18, SCNHSZ = 40, RELSZ = 12, LINESZ = 16, SYMESZ = 20;
constexpr uint16_t COFF_MAGIC_VALUE = 0x1240;

// One symbol-table slot: a symbol or an auxiliary record, as its 20 bytes.
struct coff_slot {
    uint8_t b[SYMESZ] = {};

    uint32_t u32(int at) const;
    uint16_t u16(int at) const;
    void set_u32(int at, uint32_t v);
    void set_u16(int at, uint16_t v);

    // syment fields.
    uint32_t n_value() const { return u32(8); }
    void set_n_value(uint32_t v) { set_u32(8, v); }
    int16_t n_scnum() const { return static_cast<int16_t>(u16(12)); }
    void set_n_scnum(int16_t v) { set_u16(12, static_cast<uint16_t>(v)); }
    uint32_t n_type() const { return u32(14); }
    void set_n_type(uint32_t v) { set_u32(14, v); }
    uint8_t n_sclass() const { return b[18]; }
    void set_n_sclass(uint8_t v) { b[18] = v; }
    uint8_t n_numaux() const { return b[19]; }
    void set_n_numaux(uint8_t v) { b[19] = v; }
};

struct coff_section {
    scnhdr header;
    std::vector<coff_reloc> relocations;
    std::vector<coff_lineno> lines;
    std::vector<uint8_t> data;
};

struct coff_image {
    std::string path;
    filehdr file;
    opthdr opt;
    std::vector<coff_section> sections;
    std::vector<coff_slot> symbols;
    std::vector<uint8_t> strings;  // starts with its own 32-bit length
};

// Section kinds of the compiler.
enum coff_scn_kind_t : int32_t { CSCN_CODE = 1, CSCN_IDATA = 2, CSCN_UDATA = 3, CSCN_ROMDATA = 4, CSCN_ACTREC = 5, CSCN_TMPDATA = 6 };

coff_image* coff_create();
void coff_free(coff_image* image);
void coff_preWrite(coff_image* image);
void coff_fixupAuxFcns(coff_image* image);
// The whole file or nothing: on any failure the file is not left behind.
int coff_write(coff_image* image);
// The bytes coff_write puts into the file.
std::vector<uint8_t> coff_image_bytes(const coff_image* image);

void set_scn_flags(scnhdr* header, int32_t kind, int absolute, int shared, int overlay, int access);
int getScnType(const scnhdr* header);
int isScnActRec(const scnhdr* header);
int isScnAbs(const scnhdr* header);
int isScnShared(const scnhdr* header);
int isScnOverlay(const scnhdr* header);

// Symbol-slot classification.
int coff_has_aux(const coff_slot& s);
int coff_is_array(const coff_slot& s);
int coff_is_function(const coff_slot& s);
int coff_is_sue_var(const coff_slot& s);
int coff_is_tag(const coff_slot& s);
int coff_isScn(const coff_slot& s);
int coff_isRelocatable(const coff_slot& s);
int coff_hasRelocation(const filehdr& h);
int coff_isExecutable(const filehdr& h);
int coff_hasLineNumbers(const filehdr& h);
int coff_hasLocalSymbols(const filehdr& h);
// "0x" and 2*width lower-case hex digits; "<NaN>" outside widths 1-4.
std::string hexPrint(uint32_t value, int width);

}  // namespace ccoff
