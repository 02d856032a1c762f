/*
 * Converts the records of an object file between their byte images and structs, classifies
 * symbols, sections and headers by their flags and types, and prints records as text. Each encode
 * and decode pair moves fields one by one at fixed little-endian offsets, so host byte order and
 * struct padding do not affect the file. The two halves of a pair must stay in step, and both
 * expect the caller to supply a buffer of the full record size, since no length is checked here.
 * hasAux ties the parts together: it uses the predicates to tell which auxiliary layout follows a
 * symbol.
 */
#include "objfile/CoffRecords.h"

#include <ctime>
#include <string_view>

#include "objfile/ByteReader.h"
#include "objfile/TextUtil.h"

using objfile::getLe16;
using objfile::getLe32;
using objfile::putLe16;
using objfile::putLe32;

namespace {

// Goes through the unsigned value and reinterprets it, so the bytes FF FF read as -1.
std::int16_t getSigned16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(getLe16(p));
}

void putSigned16(std::uint8_t* p, std::int16_t v) {
    putLe16(p, static_cast<std::uint16_t>(v));
}

// A name of exactly eight characters has no terminating zero, so the length is found by a bounded
// scan instead of being left to a C string function.
std::string inlineName(const char (&name)[8]) {
    std::size_t n = 0;
    while (n < 8 && name[n] != '\0') {
        ++n;
    }
    return std::string(name, n);
}

// The eight name bytes hold either the text itself or, when the first four are zero, a string
// table offset in the last four. An entirely zero field therefore counts as a table name with
// offset 0.
bool nameInTable(const char (&name)[8]) {
    return name[0] == 0 && name[1] == 0 && name[2] == 0 && name[3] == 0;
}

std::uint32_t nameOffset(const char (&name)[8]) {
    return getLe32(reinterpret_cast<const std::uint8_t*>(name) + 4);
}

// Clearing the first four bytes is what makes nameInTable() answer true afterwards. Offset 300 is
// stored as 00 00 00 00 2C 01 00 00.
void setNameOffset(char (&name)[8], std::uint32_t offset) {
    std::memset(name, 0, 4);
    putLe32(reinterpret_cast<std::uint8_t*>(name) + 4, offset);
}

// Derived-type group g (1 = outermost) of a symbol type.
int derivedGroup(std::uint32_t type, int g) {
    // Skips the base type and the g - 1 groups outside the wanted one, then keeps three bits. g
    // must be at least 1, or the shift would reach into the base type.
    return static_cast<int>((type >> (N_BTSHFT + N_TSHIFT * (g - 1))) & 7);
}

}  // namespace

// ------------------------------------------------------------ encode/decode

void filehdr::encode(std::uint8_t* out) const {
    // Fills 20 bytes, the distance from the start of an object to its optional header.
    putLe16(out + 0, f_magic);
    putLe16(out + 2, f_nscns);
    putLe32(out + 4, f_timdat);
    putLe32(out + 8, f_symptr);
    putLe32(out + 12, f_nsyms);
    putLe16(out + 16, f_opthdr);
    putLe16(out + 18, f_flags);
}

filehdr filehdr::decode(const std::uint8_t* in) {
    filehdr h;
    h.f_magic = getLe16(in + 0);
    h.f_nscns = getLe16(in + 2);
    h.f_timdat = getLe32(in + 4);
    h.f_symptr = getLe32(in + 8);
    h.f_nsyms = getLe32(in + 12);
    h.f_opthdr = getLe16(in + 16);
    h.f_flags = getLe16(in + 18);
    return h;
}

// Fills 18 bytes. The 32-bit fields start at offset 2 and so are not aligned, which is why the
// struct cannot simply be copied as a block.
void opthdr::encode(std::uint8_t* out) const {
    putLe16(out + 0, magic);
    putLe32(out + 2, vstamp);
    putLe32(out + 6, proc_type);
    putLe32(out + 10, rom_width_bits);
    putLe32(out + 14, ram_width_bits);
}

opthdr opthdr::decode(const std::uint8_t* in) {
    opthdr h;
    h.magic = getLe16(in + 0);
    h.vstamp = getLe32(in + 2);
    h.proc_type = getLe32(in + 6);
    h.rom_width_bits = getLe32(in + 10);
    h.ram_width_bits = getLe32(in + 14);
    return h;
}

// Meaningful only when the first four name bytes are zero; for an inline name this would return
// characters 5 to 8 as a number.
std::uint32_t scnhdr::s_offset() const { return nameOffset(s_name); }
void scnhdr::set_s_offset(std::uint32_t offset) { setNameOffset(s_name, offset); }

// Fills 40 bytes. The name is copied raw, so an inline text and a table offset both pass through
// unchanged.
void scnhdr::encode(std::uint8_t* out) const {
    std::memcpy(out, s_name, 8);
    putLe32(out + 8, s_paddr);
    putLe32(out + 12, s_vaddr);
    putLe32(out + 16, s_size);
    putLe32(out + 20, s_scnptr);
    putLe32(out + 24, s_relptr);
    putLe32(out + 28, s_lnnoptr);
    putLe16(out + 32, s_nreloc);
    putLe16(out + 34, s_nlnno);
    putLe32(out + 36, s_flags);
}

scnhdr scnhdr::decode(const std::uint8_t* in) {
    scnhdr h;
    std::memcpy(h.s_name, in, 8);
    h.s_paddr = getLe32(in + 8);
    h.s_vaddr = getLe32(in + 12);
    h.s_size = getLe32(in + 16);
    h.s_scnptr = getLe32(in + 20);
    h.s_relptr = getLe32(in + 24);
    h.s_lnnoptr = getLe32(in + 28);
    h.s_nreloc = getLe16(in + 32);
    h.s_nlnno = getLe16(in + 34);
    h.s_flags = getLe32(in + 36);
    return h;
}

// Fills 12 bytes. r_offset is the one signed field and needs the signed helper in both directions.
void reloc::encode(std::uint8_t* out) const {
    putLe32(out + 0, r_vaddr);
    putLe32(out + 4, r_symndx);
    putSigned16(out + 8, r_offset);
    putLe16(out + 10, r_type);
}

reloc reloc::decode(const std::uint8_t* in) {
    reloc r;
    r.r_vaddr = getLe32(in + 0);
    r.r_symndx = getLe32(in + 4);
    r.r_offset = getSigned16(in + 8);
    r.r_type = getLe16(in + 10);
    return r;
}

// Fills 16 bytes; l_paddr sits unaligned at offset 6, between two 16-bit fields.
void coff_lineno::encode(std::uint8_t* out) const {
    putLe32(out + 0, l_srcndx);
    putLe16(out + 4, l_lnno);
    putLe32(out + 6, l_paddr);
    putLe16(out + 10, l_flags);
    putLe32(out + 12, l_fcnndx);
}

coff_lineno coff_lineno::decode(const std::uint8_t* in) {
    coff_lineno l;
    l.l_srcndx = getLe32(in + 0);
    l.l_lnno = getLe16(in + 4);
    l.l_paddr = getLe32(in + 6);
    l.l_flags = getLe16(in + 10);
    l.l_fcnndx = getLe32(in + 12);
    return l;
}

// Fills 6 bytes. The first four hold an address, or a function's symbol index when l_lnno is 0.
void gnu_lineno::encode(std::uint8_t* out) const {
    putLe32(out + 0, l_paddr);
    putLe16(out + 4, l_lnno);
}

gnu_lineno gnu_lineno::decode(const std::uint8_t* in) {
    gnu_lineno l;
    l.l_paddr = getLe32(in + 0);
    l.l_lnno = getLe16(in + 4);
    return l;
}

std::uint32_t syment::_n_offset() const { return nameOffset(_n_name); }
void syment::set_n_offset(std::uint32_t offset) { setNameOffset(_n_name, offset); }

// Fills 20 bytes, the same size as an auxiliary entry. That is why both kinds can share one table
// and be counted by one index.
void syment::encode(std::uint8_t* out) const {
    std::memcpy(out, _n_name, 8);
    putLe32(out + 8, n_value);
    putSigned16(out + 12, n_scnum);
    putLe32(out + 14, n_type);
    out[18] = static_cast<std::uint8_t>(n_sclass);
    out[19] = n_numaux;
}

syment syment::decode(const std::uint8_t* in) {
    syment s;
    std::memcpy(s._n_name, in, 8);
    s.n_value = getLe32(in + 8);
    s.n_scnum = getSigned16(in + 12);
    s.n_type = getLe32(in + 14);
    // The storage class is signed, so a byte of FF becomes -1 and compares correctly with negative
    // class constants.
    s.n_sclass = static_cast<std::int8_t>(in[18]);
    s.n_numaux = in[19];
    return s;
}

// The padding is written back as it was read, here and in the other auxiliary records. An entry
// thus survives decode and encode byte for byte; readSymbols() relies on an unchanged image to
// recover inline file names.
void aux_file::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_offset);
    putLe32(out + 4, x_incline);
    out[8] = x_flags;
    std::memcpy(out + 9, _pad, sizeof _pad);
}

aux_file aux_file::decode(const std::uint8_t* in) {
    aux_file a;
    a.x_offset = getLe32(in + 0);
    a.x_incline = getLe32(in + 4);
    a.x_flags = in[8];
    std::memcpy(a._pad, in + 9, sizeof a._pad);
    return a;
}

void aux_scn::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_scnlen);
    putLe16(out + 4, x_nreloc);
    putLe16(out + 6, x_nlinno);
    std::memcpy(out + 8, _pad, sizeof _pad);
}

aux_scn aux_scn::decode(const std::uint8_t* in) {
    aux_scn a;
    a.x_scnlen = getLe32(in + 0);
    a.x_nreloc = getLe16(in + 4);
    a.x_nlinno = getLe16(in + 6);
    std::memcpy(a._pad, in + 8, sizeof a._pad);
    return a;
}

// Padding surrounds both fields: x_size sits at byte 6 and x_endndx at byte 12. Both positions are
// shared with other auxiliary layouts, for example x_size with aux_eos and x_endndx with aux_fcn.
void aux_tag::encode(std::uint8_t* out) const {
    std::memcpy(out + 0, _pad0, sizeof _pad0);
    putLe16(out + 6, x_size);
    std::memcpy(out + 8, _pad1, sizeof _pad1);
    putLe32(out + 12, x_endndx);
    std::memcpy(out + 16, _pad2, sizeof _pad2);
}

aux_tag aux_tag::decode(const std::uint8_t* in) {
    aux_tag a;
    std::memcpy(a._pad0, in + 0, sizeof a._pad0);
    a.x_size = getLe16(in + 6);
    std::memcpy(a._pad1, in + 8, sizeof a._pad1);
    a.x_endndx = getLe32(in + 12);
    std::memcpy(a._pad2, in + 16, sizeof a._pad2);
    return a;
}

// Same byte layout as aux_var, so the entry's bytes do not tell the two apart; the kind from
// hasAux() does.
void aux_eos::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_tagndx);
    std::memcpy(out + 4, _pad0, sizeof _pad0);
    putLe16(out + 6, x_size);
    std::memcpy(out + 8, _pad1, sizeof _pad1);
}

aux_eos aux_eos::decode(const std::uint8_t* in) {
    aux_eos a;
    a.x_tagndx = getLe32(in + 0);
    std::memcpy(a._pad0, in + 4, sizeof a._pad0);
    a.x_size = getLe16(in + 6);
    std::memcpy(a._pad1, in + 8, sizeof a._pad1);
    return a;
}

// Here x_size takes four bytes at offset 4, unlike the two bytes at offset 6 in most other
// layouts. Reading a function entry through another layout would therefore give a wrong size.
void aux_fcn::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_tagndx);
    putLe32(out + 4, x_size);
    putLe32(out + 8, x_lnnoptr);
    putLe32(out + 12, x_endndx);
    putSigned16(out + 16, x_actscnum);
    std::memcpy(out + 18, _pad, sizeof _pad);
}

aux_fcn aux_fcn::decode(const std::uint8_t* in) {
    aux_fcn a;
    a.x_tagndx = getLe32(in + 0);
    a.x_size = getLe32(in + 4);
    a.x_lnnoptr = getLe32(in + 8);
    a.x_endndx = getLe32(in + 12);
    a.x_actscnum = getSigned16(in + 16);
    std::memcpy(a._pad, in + 18, sizeof a._pad);
    return a;
}

void aux_arr::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_tagndx);
    putLe16(out + 4, x_lnno);
    putLe16(out + 6, x_size);
    // Six 16-bit dimensions fill bytes 8 to 19, the last one at 8 + 2 * 5 = 18, so this layout has
    // no padding to carry along.
    for (int i = 0; i < 6; ++i) {
        putLe16(out + 8 + 2 * i, x_dimen[i]);
    }
}

aux_arr aux_arr::decode(const std::uint8_t* in) {
    aux_arr a;
    a.x_tagndx = getLe32(in + 0);
    a.x_lnno = getLe16(in + 4);
    a.x_size = getLe16(in + 6);
    for (int i = 0; i < 6; ++i) {
        a.x_dimen[i] = getLe16(in + 8 + 2 * i);
    }
    return a;
}

void aux_eobf::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_srcndx);
    putLe16(out + 4, x_lnno);
    std::memcpy(out + 6, _pad, sizeof _pad);
}

aux_eobf aux_eobf::decode(const std::uint8_t* in) {
    aux_eobf a;
    a.x_srcndx = getLe32(in + 0);
    a.x_lnno = getLe16(in + 4);
    std::memcpy(a._pad, in + 6, sizeof a._pad);
    return a;
}

// Begins like aux_eobf, with x_srcndx and x_lnno in the first six bytes, and adds x_endndx at byte
// 12.
void aux_bobf::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_srcndx);
    putLe16(out + 4, x_lnno);
    std::memcpy(out + 6, _pad0, sizeof _pad0);
    putLe32(out + 12, x_endndx);
    std::memcpy(out + 16, _pad1, sizeof _pad1);
}

aux_bobf aux_bobf::decode(const std::uint8_t* in) {
    aux_bobf a;
    a.x_srcndx = getLe32(in + 0);
    a.x_lnno = getLe16(in + 4);
    std::memcpy(a._pad0, in + 6, sizeof a._pad0);
    a.x_endndx = getLe32(in + 12);
    std::memcpy(a._pad1, in + 16, sizeof a._pad1);
    return a;
}

void aux_var::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_tagndx);
    std::memcpy(out + 4, _pad0, sizeof _pad0);
    putLe16(out + 6, x_size);
    std::memcpy(out + 8, _pad1, sizeof _pad1);
}

aux_var aux_var::decode(const std::uint8_t* in) {
    aux_var a;
    a.x_tagndx = getLe32(in + 0);
    std::memcpy(a._pad0, in + 4, sizeof a._pad0);
    a.x_size = getLe16(in + 6);
    std::memcpy(a._pad1, in + 8, sizeof a._pad1);
    return a;
}

// x_size is the only field with a meaning here; the bytes on both sides are carried as padding.
void aux_field::encode(std::uint8_t* out) const {
    std::memcpy(out + 0, _pad0, sizeof _pad0);
    putLe16(out + 6, x_size);
    std::memcpy(out + 8, _pad1, sizeof _pad1);
}

aux_field aux_field::decode(const std::uint8_t* in) {
    aux_field a;
    std::memcpy(a._pad0, in + 0, sizeof a._pad0);
    a.x_size = getLe16(in + 6);
    std::memcpy(a._pad1, in + 8, sizeof a._pad1);
    return a;
}

// Layout of every auxiliary entry after the first when readSymbols() knows the symbol's kind.
void aux_fcn_calls::encode(std::uint8_t* out) const {
    putLe32(out + 0, x_calleendx);
    putLe32(out + 4, x_is_interrupt);
    std::memcpy(out + 8, _pad, sizeof _pad);
}

aux_fcn_calls aux_fcn_calls::decode(const std::uint8_t* in) {
    aux_fcn_calls a;
    a.x_calleendx = getLe32(in + 0);
    a.x_is_interrupt = getLe32(in + 4);
    std::memcpy(a._pad, in + 8, sizeof a._pad);
    return a;
}

// ---------------------------------------------------------------- predicates

bool isAry(const syment& sym) {
    // Looks at all nine groups, so an array at any depth counts, such as a pointer to an array.
    for (int g = 1; g <= 9; ++g) {
        if (derivedGroup(sym.n_type, g) == DT_ARY) {
            return true;
        }
    }
    return false;
}

// Looks at the outermost group alone: a function counts, a pointer to a function does not.
bool isFcn(const syment& sym) { return derivedGroup(sym.n_type, 1) == DT_FCN; }

bool isTag(const syment& sym) {
    return sym.n_sclass == C_STRTAG || sym.n_sclass == C_UNTAG || sym.n_sclass == C_ENTAG;
}

bool isField(const syment& sym) { return sym.n_sclass == C_FIELD; }

bool isVar(const syment& sym) {
    // The derived groups are masked off, so a pointer to one of these base types counts as well.
    std::uint32_t base = sym.n_type & N_BTMASK;
    return base == 8 || base == 9 || base == 10;
}

bool isScn(const syment& sym) {
    // The dot is found only in an inline name. A name kept in the string table starts with a zero
    // byte, so such a static symbol does not match.
    return sym.n_sclass == C_SECTION || (sym.n_sclass == C_STAT && sym._n_name[0] == '.');
}

bool isRelocatable(const syment& sym) {
    // Zero and negative section numbers do not refer to a section of the object, so there is
    // nothing to move with. This depends on n_scnum being decoded as signed.
    if (sym.n_scnum <= 0) {
        return false;
    }
    switch (sym.n_sclass) {
    case C_EXT:
    case C_STAT:
    case C_LABEL:
    case C_BLOCK:
    case C_FCN:
        return true;
    default:
        return false;
    }
}

// The tests overlap, so their order decides the layout. Storage classes for files and ends of
// structures come first, then the derived type, then special names, and last the broader tests for
// tags, base types and sections.
int hasAux(const syment& sym) {
    if (sym.n_numaux == 0) {
        return AUX_NONE;
    }
    if (sym.n_sclass == C_FILE) {
        return AUX_FILE;
    }
    if (sym.n_sclass == C_EOS) {
        return AUX_EOS;
    }
    // Must precede the function test: a function whose type also contains an array group satisfies
    // both, and is given the array layout.
    if (isAry(sym)) {
        return AUX_ARR;
    }
    if (isFcn(sym)) {
        return AUX_FCN;
    }
    if (isField(sym)) {
        return AUX_FIELD;
    }
    // Only inline names can be compared here: the entry alone has no string table.
    if (!nameInTable(sym._n_name)) {
        std::size_t n = 0;
        while (n < 8 && sym._n_name[n] != '\0') {
            ++n;
        }
        // The view carries its own length because an eight-character name has no terminator.
        const std::string_view name(sym._n_name, n);
        if (name == ".bf" || name == ".bb") {
            return AUX_BOBF;
        }
        if (name == ".ef" || name == ".eb") {
            return AUX_EOBF;
        }
    }
    if (isTag(sym)) {
        return AUX_TAG;
    }
    if (isVar(sym)) {
        return AUX_VAR;
    }
    if (isScn(sym)) {
        return AUX_SCN;
    }
    // Auxiliary entries exist but no rule names their layout. This is the same answer as for no
    // entries at all, so a caller must look at n_numaux to tell the cases apart, as readSymbols()
    // does.
    return AUX_NONE;
}

// The flag means that relocations were removed, hence the test for zero. Line numbers and local
// symbols below work the same way, while F_EXEC is a plain positive flag.
bool hasRelocation(const filehdr& hdr) { return (hdr.f_flags & F_RELFLG) == 0; }
bool isExecutable(const filehdr& hdr) { return (hdr.f_flags & F_EXEC) != 0; }
bool hasLineNumbers(const filehdr& hdr) { return (hdr.f_flags & F_LNNO) == 0; }
bool hasLocalSymbols(const filehdr& hdr) { return (hdr.f_flags & F_LSYMS) == 0; }

bool hasFcnIndex(const coff_lineno& line) { return (line.l_flags & 1) != 0; }

// Each section test looks at its own flag bits, so the answers are independent and a header may
// satisfy several of them.
bool isTextScn(const scnhdr& hdr) { return (hdr.s_flags & STYP_TEXT) != 0; }
bool isDataScn(const scnhdr& hdr) { return (hdr.s_flags & STYP_DATA) != 0; }
bool isBssScn(const scnhdr& hdr) { return (hdr.s_flags & STYP_BSS) != 0; }
bool isRomDataScn(const scnhdr& hdr) { return (hdr.s_flags & STYP_DATA_ROM) != 0; }
bool isActRecScn(const scnhdr& hdr) { return (hdr.s_flags & STYP_ACTREC) != 0; }

// Orders by address alone, while equality also compares symbol and type. Two relocations at one
// address can thus be unequal with neither less than the other; a stable sort is needed to keep
// their order. r_offset takes no part in either.
bool operator<(const reloc& a, const reloc& b) { return a.r_vaddr < b.r_vaddr; }
bool operator==(const reloc& a, const reloc& b) {
    return a.r_vaddr == b.r_vaddr && a.r_symndx == b.r_symndx && a.r_type == b.r_type;
}
// Orders by line number alone, without regard to the source file. Equality adds file and address
// but ignores the flags and the function index.
bool operator<(const coff_lineno& a, const coff_lineno& b) { return a.l_lnno < b.l_lnno; }
bool operator==(const coff_lineno& a, const coff_lineno& b) {
    return a.l_srcndx == b.l_srcndx && a.l_lnno == b.l_lnno && a.l_paddr == b.l_paddr;
}

// --------------------------------------------------------------------- dumps

void print(const filehdr& rec, std::ostream& out) {
    std::time_t when = static_cast<std::time_t>(rec.f_timdat);
    // ctime gives local time, so the text depends on the machine's time zone. It may return null,
    // and its result lies in a shared buffer that ends in a newline, hence the copy and the
    // trimming below.
    const char* text = std::ctime(&when);
    std::string calendar = text != nullptr ? text : "";
    if (!calendar.empty() && calendar.back() == '\n') {
        calendar.pop_back();
    }
    out << "File Header: \n"
        << "f_magic=" << rec.f_magic << "\n"
        << "f_nscns=" << rec.f_nscns << "\n"
        << "f_timdat=" << rec.f_timdat << " (" << calendar << ") \n"
        << "f_symptr=" << hexPrint(rec.f_symptr, 4) << "\n"
        << "f_nsyms=" << rec.f_nsyms << "\n"
        << "f_opthdr=" << rec.f_opthdr << "\n"
        << "f_flags=" << hexPrint(rec.f_flags, 2) << "\n";
}

void print(const opthdr& rec, std::ostream& out) {
    out << "Optional Header: \n"
        << "magic=" << rec.magic << "\n"
        << "vstamp=" << rec.vstamp << "\n"
        << "proc_type=" << hexPrint(rec.proc_type, 4) << "\n"
        << "rom_width_bits=" << rec.rom_width_bits << "\n"
        << "ram_width_bits=" << rec.ram_width_bits << "\n";
}

void print(const scnhdr& rec, std::ostream& out) {
    out << "Section Header: \n";
    // The label tells the two name forms apart. No string table is at hand here, so a long name
    // appears as its offset.
    if (nameInTable(rec.s_name)) {
        out << "_s_offset=" << rec.s_offset() << "\n";
    } else {
        out << "_s_name=" << inlineName(rec.s_name) << "\n";
    }
    out << "s_paddr=" << hexPrint(rec.s_paddr, 4) << "\n"
        << "s_vaddr=" << hexPrint(rec.s_vaddr, 4) << "\n"
        << "s_size=" << hexPrint(rec.s_size, 4) << "\n"
        << "s_scnptr=" << hexPrint(rec.s_scnptr, 4) << "\n"
        << "s_relptr=" << hexPrint(rec.s_relptr, 4) << "\n"
        << "s_lnnoptr=" << hexPrint(rec.s_lnnoptr, 4) << "\n"
        << "s_nreloc=" << rec.s_nreloc << "\n"
        << "s_nlnno=" << rec.s_nlnno << "\n"
        << "s_flags=" << hexPrint(rec.s_flags, 4) << "\n";
}

void print(const reloc& rec, std::ostream& out) {
    out << "Relocation: r_vaddr=" << hexPrint(rec.r_vaddr, 4) << ", r_symndx=" << rec.r_symndx
        << ", r_offset=" << rec.r_offset << ", r_type=" << rec.r_type << "\n";
}

void print(const gnu_lineno& rec, std::ostream& out) {
    out << "Gnu Line Number: \n";
    // The same four bytes are shown as an address or a symbol index, depending on whether the line
    // number is zero.
    if (rec.l_lnno != 0) {
        out << "l_paddr=" << hexPrint(rec.l_paddr, 4) << "\n"
            << "l_lnno=" << rec.l_lnno << "\n";
    } else {
        out << "l_symndx=" << rec.l_symndx() << "\n";
    }
}

void print(const coff_lineno& rec, std::ostream& out) {
    out << "Line Number: l_srcndx=" << rec.l_srcndx << ", l_lnno=" << rec.l_lnno
        << ", l_paddr=" << hexPrint(rec.l_paddr, 4) << ", l_flags=" << hexPrint(rec.l_flags, 2)
        << ", l_fcnndx=" << rec.l_fcnndx << "\n";
}

void print(const syment& rec, std::ostream& out) {
    out << "Symbol: ";
    if (nameInTable(rec._n_name)) {
        out << "_n_offset=" << rec._n_offset();
    } else {
        out << "_n_name=" << inlineName(rec._n_name);
    }
    // The class and the auxiliary count are one-byte integers, which a stream would print as
    // characters; the casts to int make them appear as numbers.
    out << ", n_value=" << hexPrint(rec.n_value, 4) << ", n_scnum=" << rec.n_scnum
        << ", n_type=" << hexPrint(rec.n_type, 4) << ", n_sclass=" << static_cast<int>(rec.n_sclass)
        << ", n_numaux=" << static_cast<int>(rec.n_numaux) << "\n";
}

void print(const aux_file& rec, std::ostream& out) {
    out << "Aux File: x_offset=" << rec.x_offset << ", x_incline=" << rec.x_incline
        << ", x_flags=" << hexPrint(rec.x_flags, 1) << "\n";
}

void print(const aux_scn& rec, std::ostream& out) {
    out << "Aux Scn: x_scnlen=" << rec.x_scnlen << ", x_nreloc=" << rec.x_nreloc
        << ", x_nlinno=" << rec.x_nlinno << "\n";
}

void print(const aux_tag& rec, std::ostream& out) {
    out << "Aux Tag: x_size=" << rec.x_size << ", x_endndx=" << rec.x_endndx << "\n";
}

void print(const aux_eos& rec, std::ostream& out) {
    out << "Aux Eos: x_tagndx=" << rec.x_tagndx << ", x_size=" << rec.x_size << "\n";
}

void print(const aux_fcn& rec, std::ostream& out) {
    out << "Aux Fcn: x_tagndx=" << rec.x_tagndx << " (unused?), x_size=" << rec.x_size
        << " (unused?), x_lnnoptr=" << hexPrint(rec.x_lnnoptr, 4) << ", x_endndx=" << rec.x_endndx
        << ", x_actscnum=" << rec.x_actscnum << "\n";
}

void print(const aux_arr& rec, std::ostream& out) {
    out << "Aux Arr: x_tagndx=" << rec.x_tagndx << " (unused?), x_lnno=" << rec.x_lnno
        << " (unused?), x_size=" << rec.x_size;
    // Prints the first four of the six dimensions the record holds.
    for (int i = 0; i < 4; ++i) {
        out << ", x_dimen[" << i << "]=" << rec.x_dimen[i];
    }
    out << "\n";
}

void print(const aux_eobf& rec, std::ostream& out) {
    out << "Aux Eobf: x_srcndx=" << rec.x_srcndx << ", x_lnno=" << rec.x_lnno << "\n";
}

// Shows x_endndx in addition to the two fields it shares with the aux_eobf dump. Padding is left
// out, as in the other dumps.
void print(const aux_bobf& rec, std::ostream& out) {
    out << "Aux Bobf: x_srcndx=" << rec.x_srcndx << ", x_lnno=" << rec.x_lnno
        << ", x_endndx=" << rec.x_endndx << "\n";
}

void print(const aux_var& rec, std::ostream& out) {
    out << "Aux Var: x_tagndx=" << rec.x_tagndx << ", x_size=" << rec.x_size << "\n";
}

void print(const aux_field& rec, std::ostream& out) {
    out << "Aux Field: x_size=" << rec.x_size << "\n";
}

void print(const aux_fcn_calls& rec, std::ostream& out) {
    out << "Aux Calls: x_calleendx=" << rec.x_calleendx << ", x_is_interrupt=" << rec.x_is_interrupt
        << "\n";
}
