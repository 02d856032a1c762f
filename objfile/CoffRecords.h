// The records of the object-file format, each with its exact byte image
// (little-endian, packed) and the free functions that classify and print a
// single record. Records are plain values: encode() writes the record's
// image into a buffer of SIZE bytes, decode() reads one back. Nothing here
// depends on the in-memory layout of a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "LanguageToolShared/reloc_types.h"

// ---------------------------------------------------------------- constants

constexpr std::uint16_t COFF_MAGIC = 0x1240;      // current format
constexpr std::uint16_t COFF_MAGIC_OLD = 0x1234;  // previous format, refused as out of date
constexpr std::uint16_t OPTHDR_SIZE = 18;         // f_opthdr of the current layout

// f_flags
constexpr std::uint16_t F_RELFLG = 0x0001;    // relocation entries removed
constexpr std::uint16_t F_EXEC = 0x0002;      // executable
constexpr std::uint16_t F_LNNO = 0x0004;      // line numbers removed
constexpr std::uint16_t F_LSYMS = 0x0080;     // local symbols removed
constexpr std::uint16_t F_EXTENDED = 0x4000;  // extended-mode code
constexpr std::uint16_t F_GENERIC = 0x8000;   // built for no particular device

// s_flags
constexpr std::uint32_t STYP_TEXT = 0x00020;
constexpr std::uint32_t STYP_DATA = 0x00040;
constexpr std::uint32_t STYP_BSS = 0x00080;
constexpr std::uint32_t STYP_DATA_ROM = 0x00100;
constexpr std::uint32_t STYP_ABS = 0x01000;
constexpr std::uint32_t STYP_SHARED = 0x02000;
constexpr std::uint32_t STYP_OVERLAY = 0x04000;
constexpr std::uint32_t STYP_ACCESS = 0x08000;
constexpr std::uint32_t STYP_ACTREC = 0x10000;

// n_scnum special values
constexpr std::int16_t N_UNDEF = 0;
constexpr std::int16_t N_ABS = -1;
constexpr std::int16_t N_DEBUG = -2;

// n_sclass
constexpr int C_AUTO = 1;
constexpr int C_EXT = 2;
constexpr int C_STAT = 3;
constexpr int C_LABEL = 6;
constexpr int C_MOS = 8;
constexpr int C_STRTAG = 10;
constexpr int C_MOU = 11;
constexpr int C_UNTAG = 12;
constexpr int C_ENTAG = 15;
constexpr int C_FIELD = 18;
constexpr int C_BLOCK = 100;
constexpr int C_FCN = 101;
constexpr int C_EOS = 102;
constexpr int C_FILE = 103;
constexpr int C_EOF = 107;
constexpr int C_LIST = 108;
constexpr int C_SECTION = 109;

// n_type: base type in bits 0-4, then up to nine 3-bit derived-type groups.
constexpr std::uint32_t N_BTMASK = 0x1F;
constexpr int N_BTSHFT = 5;
constexpr int N_TSHIFT = 3;
constexpr int DT_NON = 0;
constexpr int DT_PTR = 1;
constexpr int DT_FCN = 2;
constexpr int DT_ARY = 3;
constexpr int DT_ROMPTR = 4;
constexpr int DT_FARROMPTR = 5;

// Kinds of auxiliary slots: the values of hasAux() and of Coff::cSymbolKind.
enum AuxKind : int {
    AUX_NONE = 0,       // primary entry, or no auxiliary entry
    AUX_FILE = 1,
    AUX_SCN = 2,
    AUX_TAG = 3,
    AUX_EOS = 4,
    AUX_FCN = 5,
    AUX_ARR = 6,
    AUX_EOBF = 7,
    AUX_BOBF = 8,
    AUX_VAR = 9,
    AUX_FCN_CALLS = 10,  // second and later auxiliary slots of a primary entry
    AUX_FIELD = 11,
    // Auxiliary slots of a primary entry whose kind no rule gives: carried
    // unchanged, never interpreted, never taken for primary entries.
    AUX_UNKNOWN = 12,
};

// ------------------------------------------------------------------ records

struct filehdr {
    static constexpr std::size_t SIZE = 20;
    std::uint16_t f_magic = 0;
    std::uint16_t f_nscns = 0;
    std::uint32_t f_timdat = 0;
    std::uint32_t f_symptr = 0;
    std::uint32_t f_nsyms = 0;
    std::uint16_t f_opthdr = 0;
    std::uint16_t f_flags = 0;

    void encode(std::uint8_t* out) const;
    static filehdr decode(const std::uint8_t* in);
};

struct opthdr {
    static constexpr std::size_t SIZE = 18;
    std::uint16_t magic = 0;
    std::uint32_t vstamp = 0;
    std::uint32_t proc_type = 0;
    std::uint32_t rom_width_bits = 0;
    std::uint32_t ram_width_bits = 0;

    void encode(std::uint8_t* out) const;
    static opthdr decode(const std::uint8_t* in);
};

struct scnhdr {
    static constexpr std::size_t SIZE = 40;
    // Inline name (up to 8 bytes, NUL-padded), or four zero bytes followed by
    // the string-table offset s_offset (little-endian).
    char s_name[8] = {};
    std::uint32_t s_paddr = 0;
    std::uint32_t s_vaddr = 0;
    std::uint32_t s_size = 0;
    std::uint32_t s_scnptr = 0;
    std::uint32_t s_relptr = 0;
    std::uint32_t s_lnnoptr = 0;
    std::uint16_t s_nreloc = 0;
    std::uint16_t s_nlnno = 0;
    std::uint32_t s_flags = 0;

    std::uint32_t s_offset() const;
    void set_s_offset(std::uint32_t offset);  // also clears the first four name bytes

    void encode(std::uint8_t* out) const;
    static scnhdr decode(const std::uint8_t* in);
};

struct reloc {
    static constexpr std::size_t SIZE = 12;
    static constexpr std::size_t OLD_SIZE = 10;  // older layout: no offset, no type
    std::uint32_t r_vaddr = 0;
    std::uint32_t r_symndx = 0;
    std::int16_t r_offset = 0;
    std::uint16_t r_type = 0;

    void encode(std::uint8_t* out) const;
    static reloc decode(const std::uint8_t* in);
};

struct coff_lineno {
    static constexpr std::size_t SIZE = 16;
    std::uint32_t l_srcndx = 0;
    std::uint16_t l_lnno = 0;
    std::uint32_t l_paddr = 0;
    std::uint16_t l_flags = 0;
    std::uint32_t l_fcnndx = 0;

    void encode(std::uint8_t* out) const;
    static coff_lineno decode(const std::uint8_t* in);
};

// Line-number entry of the older layout. Its first word is l_symndx (the
// function index) when l_lnno is 0, and l_paddr otherwise.
struct gnu_lineno {
    static constexpr std::size_t SIZE = 6;
    std::uint32_t l_paddr = 0;
    std::uint16_t l_lnno = 0;

    std::uint32_t l_symndx() const { return l_paddr; }

    void encode(std::uint8_t* out) const;
    static gnu_lineno decode(const std::uint8_t* in);
};

// One 20-byte slot of the symbol table. Auxiliary entries occupy the same
// slots; toAux<aux_xxx>() and fromAux() convert a slot to and from its
// auxiliary record without losing a byte.
struct syment {
    static constexpr std::size_t SIZE = 20;
    // Inline name (up to 8 bytes, NUL-padded), or four zero bytes followed by
    // the string-table offset _n_offset (little-endian).
    char _n_name[8] = {};
    std::uint32_t n_value = 0;
    std::int16_t n_scnum = 0;
    std::uint32_t n_type = 0;
    std::int8_t n_sclass = 0;
    std::uint8_t n_numaux = 0;

    std::uint32_t _n_offset() const;
    void set_n_offset(std::uint32_t offset);  // also clears the first four name bytes

    void encode(std::uint8_t* out) const;
    static syment decode(const std::uint8_t* in);
};

// Auxiliary records. Bytes that no named field covers are kept in _pad
// members so that a slot read from a file is written back unchanged.

struct aux_file {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_offset = 0;
    std::uint32_t x_incline = 0;
    std::uint8_t x_flags = 0;
    std::uint8_t _pad[11] = {};

    void encode(std::uint8_t* out) const;
    static aux_file decode(const std::uint8_t* in);
};

struct aux_scn {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_scnlen = 0;
    std::uint16_t x_nreloc = 0;
    std::uint16_t x_nlinno = 0;
    std::uint8_t _pad[12] = {};

    void encode(std::uint8_t* out) const;
    static aux_scn decode(const std::uint8_t* in);
};

struct aux_tag {
    static constexpr std::size_t SIZE = 20;
    std::uint8_t _pad0[6] = {};
    std::uint16_t x_size = 0;
    std::uint8_t _pad1[4] = {};
    std::uint32_t x_endndx = 0;
    std::uint8_t _pad2[4] = {};

    void encode(std::uint8_t* out) const;
    static aux_tag decode(const std::uint8_t* in);
};

struct aux_eos {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_tagndx = 0;
    std::uint8_t _pad0[2] = {};
    std::uint16_t x_size = 0;
    std::uint8_t _pad1[12] = {};

    void encode(std::uint8_t* out) const;
    static aux_eos decode(const std::uint8_t* in);
};

struct aux_fcn {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_tagndx = 0;
    std::uint32_t x_size = 0;
    std::uint32_t x_lnnoptr = 0;
    std::uint32_t x_endndx = 0;
    std::int16_t x_actscnum = 0;
    std::uint8_t _pad[2] = {};

    void encode(std::uint8_t* out) const;
    static aux_fcn decode(const std::uint8_t* in);
};

struct aux_arr {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_tagndx = 0;
    std::uint16_t x_lnno = 0;
    std::uint16_t x_size = 0;
    // Element counts of the first four dimensions at 8..15; the compilers
    // keep a fifth and sixth at 16 and 18.
    std::uint16_t x_dimen[6] = {};

    void encode(std::uint8_t* out) const;
    static aux_arr decode(const std::uint8_t* in);
};

struct aux_eobf {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_srcndx = 0;
    std::uint16_t x_lnno = 0;
    std::uint8_t _pad[14] = {};

    void encode(std::uint8_t* out) const;
    static aux_eobf decode(const std::uint8_t* in);
};

struct aux_bobf {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_srcndx = 0;
    std::uint16_t x_lnno = 0;
    std::uint8_t _pad0[6] = {};
    std::uint32_t x_endndx = 0;
    std::uint8_t _pad1[4] = {};

    void encode(std::uint8_t* out) const;
    static aux_bobf decode(const std::uint8_t* in);
};

struct aux_var {
    static constexpr std::size_t SIZE = 20;
    std::uint32_t x_tagndx = 0;
    std::uint8_t _pad0[2] = {};
    std::uint16_t x_size = 0;
    std::uint8_t _pad1[12] = {};

    void encode(std::uint8_t* out) const;
    static aux_var decode(const std::uint8_t* in);
};

struct aux_field {
    static constexpr std::size_t SIZE = 20;
    std::uint8_t _pad0[6] = {};
    std::uint16_t x_size = 0;
    std::uint8_t _pad1[12] = {};

    void encode(std::uint8_t* out) const;
    static aux_field decode(const std::uint8_t* in);
};

struct aux_fcn_calls {
    static constexpr std::size_t SIZE = 20;
    static constexpr std::uint32_t CALL_THROUGH_POINTER = 0xFFFFFFFF;
    std::uint32_t x_calleendx = 0;
    std::uint32_t x_is_interrupt = 0;  // 0 callee entry; in the marker: 2 high, 1 low priority
    std::uint8_t _pad[12] = {};

    void encode(std::uint8_t* out) const;
    static aux_fcn_calls decode(const std::uint8_t* in);
};

// Reinterprets a symbol-table slot as an auxiliary record, and back.
template <class Aux>
Aux toAux(const syment& slot) {
    std::uint8_t image[syment::SIZE];
    slot.encode(image);
    return Aux::decode(image);
}

template <class Aux>
syment fromAux(const Aux& aux) {
    static_assert(Aux::SIZE == syment::SIZE, "auxiliary records fill one symbol slot");
    std::uint8_t image[syment::SIZE];
    aux.encode(image);
    return syment::decode(image);
}

// ------------------------------------------------------ record predicates

bool isAry(const syment& sym);
bool isFcn(const syment& sym);
bool isTag(const syment& sym);
bool isField(const syment& sym);
bool isVar(const syment& sym);
bool isScn(const syment& sym);
bool isRelocatable(const syment& sym);
// The kind of the entry's first auxiliary slot (AuxKind values 0-9, 11).
int hasAux(const syment& sym);

bool hasRelocation(const filehdr& hdr);
bool isExecutable(const filehdr& hdr);
bool hasLineNumbers(const filehdr& hdr);
bool hasLocalSymbols(const filehdr& hdr);

bool hasFcnIndex(const coff_lineno& line);

bool isTextScn(const scnhdr& hdr);
bool isDataScn(const scnhdr& hdr);
bool isBssScn(const scnhdr& hdr);
bool isRomDataScn(const scnhdr& hdr);
bool isActRecScn(const scnhdr& hdr);

bool operator<(const reloc& a, const reloc& b);
bool operator==(const reloc& a, const reloc& b);
bool operator<(const coff_lineno& a, const coff_lineno& b);
bool operator==(const coff_lineno& a, const coff_lineno& b);

// ---------------------------------------------------------------- dumps

void print(const filehdr& rec, std::ostream& out);
void print(const opthdr& rec, std::ostream& out);
void print(const scnhdr& rec, std::ostream& out);
void print(const reloc& rec, std::ostream& out);
void print(const gnu_lineno& rec, std::ostream& out);
void print(const coff_lineno& rec, std::ostream& out);
void print(const syment& rec, std::ostream& out);
void print(const aux_file& rec, std::ostream& out);
void print(const aux_scn& rec, std::ostream& out);
void print(const aux_tag& rec, std::ostream& out);
void print(const aux_eos& rec, std::ostream& out);
void print(const aux_fcn& rec, std::ostream& out);
void print(const aux_arr& rec, std::ostream& out);
void print(const aux_eobf& rec, std::ostream& out);
void print(const aux_bobf& rec, std::ostream& out);
void print(const aux_var& rec, std::ostream& out);
void print(const aux_field& rec, std::ostream& out);
void print(const aux_fcn_calls& rec, std::ostream& out);
