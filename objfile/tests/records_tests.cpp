/*
 * Checks the object-file records from three sides: the bytes they encode to, the kind or predicate
 * worked out from their fields, and the text print() gives. The tests build records with small
 * lambdas or symbol(), turn them into strings through encoded() or dump(), and compare the result
 * with literal values. Rows that share one check sit in tables run by a loop. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "fixtures.h"
#include "objfile/CoffRecords.h"

using fixtures::le16;
using fixtures::le32;
using fixtures::symbol;

namespace {

// The buffer starts uninitialized, so encode() has to write all SIZE bytes, unused ones too;
// otherwise the comparisons with zero bytes below would read garbage. The string is built with an
// explicit length because images contain zero bytes.
template <class Record>
std::string encoded(const Record& rec) {
    std::uint8_t image[Record::SIZE];
    rec.encode(image);
    return std::string(reinterpret_cast<char*>(image), Record::SIZE);
}

// The unqualified call to print() picks the overload by record type, so one helper serves all the
// record dumps.
template <class Record>
std::string dump(const Record& rec) {
    std::ostringstream out;
    print(rec, out);
    return out.str();
}

}  // namespace

// Each field lands at its documented offset with its documented width.
TEST(RecordImages, FieldsAtTheirOffsets) {
    // One field to check. The width is 2 or 4 bytes, and value is what those bytes read as without
    // a sign, so a 16-bit field set to -2 is expected as 0xFFFE.
    struct Case {
        const char* field;
        std::function<std::string()> image;
        std::size_t offset;
        int width;
        std::uint32_t value;
    };
    // A row sets a single field and relies on the default constructor leaving all other encoded
    // bytes zero. Values such as 0x11223344 have four different bytes, so a wrong byte order
    // shows: the image must hold 44 33 22 11. Array rows check the stride as well: x_dimen[3] at
    // 14 and x_dimen[5] at 18 both fit 8 + 2 * index. The two name-offset rows, at offset 4, also
    // require bytes 0 to 3 to stay zero.
    const std::vector<Case> cases = {
        {"f_nscns", [] { filehdr h; h.f_nscns = 0xA1B2; return encoded(h); }, 2, 2, 0xA1B2},
        {"f_timdat", [] { filehdr h; h.f_timdat = 0x01020304; return encoded(h); }, 4, 4, 0x01020304},
        {"f_symptr", [] { filehdr h; h.f_symptr = 0x11223344; return encoded(h); }, 8, 4, 0x11223344},
        {"f_nsyms", [] { filehdr h; h.f_nsyms = 0x55667788; return encoded(h); }, 12, 4, 0x55667788},
        {"f_opthdr", [] { filehdr h; h.f_opthdr = 18; return encoded(h); }, 16, 2, 18},
        {"f_flags", [] { filehdr h; h.f_flags = 0xC002; return encoded(h); }, 18, 2, 0xC002},
        {"vstamp", [] { opthdr h; h.vstamp = 40300; return encoded(h); }, 2, 4, 40300},
        {"proc_type", [] { opthdr h; h.proc_type = 0xBEEF; return encoded(h); }, 6, 4, 0xBEEF},
        {"ram_width_bits", [] { opthdr h; h.ram_width_bits = 8; return encoded(h); }, 14, 4, 8},
        {"s_paddr", [] { scnhdr h; h.s_paddr = 0x300000; return encoded(h); }, 8, 4, 0x300000},
        {"s_lnnoptr", [] { scnhdr h; h.s_lnnoptr = 0xABCD; return encoded(h); }, 28, 4, 0xABCD},
        {"s_nreloc", [] { scnhdr h; h.s_nreloc = 0x1234; return encoded(h); }, 32, 2, 0x1234},
        {"s_nlnno", [] { scnhdr h; h.s_nlnno = 0x4321; return encoded(h); }, 34, 2, 0x4321},
        {"s_flags", [] { scnhdr h; h.s_flags = STYP_ACTREC; return encoded(h); }, 36, 4, STYP_ACTREC},
        {"s_offset", [] { scnhdr h; h.set_s_offset(77); return encoded(h); }, 4, 4, 77},
        {"r_offset", [] { reloc r; r.r_offset = -2; return encoded(r); }, 8, 2, 0xFFFE},
        {"r_type", [] { reloc r; r.r_type = 33; return encoded(r); }, 10, 2, 33},
        {"l_lnno", [] { coff_lineno l; l.l_lnno = 999; return encoded(l); }, 4, 2, 999},
        {"l_paddr", [] { coff_lineno l; l.l_paddr = 0x8000; return encoded(l); }, 6, 4, 0x8000},
        {"l_flags", [] { coff_lineno l; l.l_flags = 1; return encoded(l); }, 10, 2, 1},
        {"l_fcnndx", [] { coff_lineno l; l.l_fcnndx = 42; return encoded(l); }, 12, 4, 42},
        {"n_value", [] { syment s; s.n_value = 0x12345678; return encoded(s); }, 8, 4, 0x12345678},
        {"n_scnum", [] { syment s; s.n_scnum = -2; return encoded(s); }, 12, 2, 0xFFFE},
        {"n_type", [] { syment s; s.n_type = 0x00012345; return encoded(s); }, 14, 4, 0x00012345},
        {"_n_offset", [] { syment s; s.set_n_offset(4); return encoded(s); }, 4, 4, 4},
        {"x_incline", [] { aux_file a; a.x_incline = 12; return encoded(a); }, 4, 4, 12},
        {"aux_scn x_nlinno", [] { aux_scn a; a.x_nlinno = 3; return encoded(a); }, 6, 2, 3},
        {"aux_tag x_size", [] { aux_tag a; a.x_size = 9; return encoded(a); }, 6, 2, 9},
        {"aux_tag x_endndx", [] { aux_tag a; a.x_endndx = 10; return encoded(a); }, 12, 4, 10},
        {"aux_eos x_size", [] { aux_eos a; a.x_size = 11; return encoded(a); }, 6, 2, 11},
        {"aux_fcn x_lnnoptr", [] { aux_fcn a; a.x_lnnoptr = 0x99; return encoded(a); }, 8, 4, 0x99},
        {"aux_fcn x_endndx", [] { aux_fcn a; a.x_endndx = 13; return encoded(a); }, 12, 4, 13},
        {"aux_fcn x_actscnum", [] { aux_fcn a; a.x_actscnum = 2; return encoded(a); }, 16, 2, 2},
        {"aux_arr x_size", [] { aux_arr a; a.x_size = 40; return encoded(a); }, 6, 2, 40},
        {"aux_arr x_dimen[3]", [] { aux_arr a; a.x_dimen[3] = 5; return encoded(a); }, 14, 2, 5},
        {"aux_arr x_dimen[5]", [] { aux_arr a; a.x_dimen[5] = 6; return encoded(a); }, 18, 2, 6},
        {"aux_eobf x_lnno", [] { aux_eobf a; a.x_lnno = 14; return encoded(a); }, 4, 2, 14},
        {"aux_bobf x_endndx", [] { aux_bobf a; a.x_endndx = 15; return encoded(a); }, 12, 4, 15},
        {"aux_var x_size", [] { aux_var a; a.x_size = 16; return encoded(a); }, 6, 2, 16},
        {"aux_field x_size", [] { aux_field a; a.x_size = 3; return encoded(a); }, 6, 2, 3},
        {"x_is_interrupt", [] { aux_fcn_calls a; a.x_is_interrupt = 2; return encoded(a); }, 4, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string image = c.image();
        // A width other than 4 is read as two bytes, so a one-byte field cannot be a row here; its
        // neighbour would be read with it.
        std::uint32_t got = c.width == 4 ? le32(image, c.offset) : le16(image, c.offset);
        EXPECT_EQ(got, c.value);
        std::string rest = image;
        // As many zeros go in as bytes come out, so the image keeps its length and the comparison
        // covers the whole record. This catches a field that is written too wide or in two places.
        rest.replace(c.offset, static_cast<std::size_t>(c.width), std::string(static_cast<std::size_t>(c.width), '\0'));
        EXPECT_EQ(rest, std::string(image.size(), '\0')) << "only the field's bytes are set";
    }
    // The storage class and auxiliary count are single bytes at 18 and 19, the end of the 20-byte
    // slot. The count of 255 must survive as an unsigned byte.
    syment s;
    s.n_sclass = static_cast<std::int8_t>(C_FILE);
    s.n_numaux = 255;
    std::string image = encoded(s);
    EXPECT_EQ(static_cast<unsigned char>(image[18]), 103);
    EXPECT_EQ(static_cast<unsigned char>(image[19]), 255);
}

// Viewing a slot as an auxiliary record and turning it back must lose nothing, not even bytes the
// view gives no meaning to. Otherwise reading and rewriting an object could change entries that
// nobody edited.
TEST(RecordImages, AuxiliarySlotsRoundTripEveryByte) {
    std::uint8_t raw[20];
    for (int i = 0; i < 20; ++i) {
        // The bytes run from 0xA0 to 0xB3, all different and none zero, so a dropped, cleared or
        // swapped byte changes the result.
        raw[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    const syment slot = syment::decode(raw);
    // Slots are compared by their encoded bytes, which covers the whole 20-byte image rather than
    // chosen members.
    auto same = [&](const syment& back) { return encoded(back) == encoded(slot); };
    EXPECT_TRUE(same(fromAux(toAux<aux_file>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_scn>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_tag>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_eos>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_fcn>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_arr>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_eobf>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_bobf>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_var>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_field>(slot))));
    EXPECT_TRUE(same(fromAux(toAux<aux_fcn_calls>(slot))));
    // Bytes 12 to 15 hold AC AD AE AF, which read low byte first give 0xAFAEADAC. This shows that
    // the views decode real fields and do not merely carry the bytes along.
    EXPECT_EQ(toAux<aux_fcn>(slot).x_endndx, 0xAFAEADACu);
}

// The rules overlap, so their order decides the kind: the class C_FILE beats an array type, and an
// array found in the type beats a function.
TEST(RecordKinds, AuxiliaryKindByFirstMatchingRule) {
    const std::uint32_t fcn = DT_FCN << N_BTSHFT;
    const std::uint32_t ptr = DT_PTR << N_BTSHFT;
    // The base type sits in the low bits and derivations follow in groups of three bits from bit
    // 5, outermost first. This value reads as array (bits 5 to 7), pointer (8 to 10), function (11
    // to 13), over base type 4.
    const std::uint32_t aryOfPtrToFcn = (DT_ARY << 5) | (DT_PTR << 8) | (DT_FCN << 11) | 4;
    const std::uint32_t ptrToFcn = (DT_PTR << 5) | (DT_FCN << 8) | 4;
    // Shift 29 is 5 + 8 * 3, the ninth and last group of a 32-bit type. It proves that the search
    // for an array goes through to the end, while a function counts only in the first group, as
    // the pointer-to-function row shows.
    const std::uint32_t deepArray = (DT_PTR << 5) | (static_cast<std::uint32_t>(DT_ARY) << 29);
    struct Case {
        const char* what;
        syment sym;
        int kind;
    };
    // The name has 18 characters and does not fit the 8-byte inline field, so symbol() needs a
    // table that holds it. Offset 4 is the first one possible, because a COFF string table begins
    // with its own 4-byte size.
    StringTable strings{{4, ".long_section_name"}};
    // The two dot-name rows differ only in where the name is stored. hasAux() receives the symbol
    // without a string table, so a static symbol is taken for a section only when the dot can be
    // seen in the inline name.
    const Case cases[] = {
        {"no auxiliary entries", symbol("f", 0, 1, fcn, C_EXT, 0), AUX_NONE},
        {"file", symbol(".file", 0, N_DEBUG, 0, C_FILE, 1), AUX_FILE},
        {"file wins over array type", symbol(".file", 0, N_DEBUG, DT_ARY << 5, C_FILE, 1), AUX_FILE},
        {"end of structure", symbol(".eos", 0, N_DEBUG, 8, C_EOS, 1), AUX_EOS},
        {"array of pointers to functions", symbol("a", 0, 1, aryOfPtrToFcn, C_EXT, 1), AUX_ARR},
        {"array in the ninth group", symbol("a", 0, 1, deepArray, C_EXT, 1), AUX_ARR},
        {"function", symbol("f", 0, 1, fcn, C_EXT, 1), AUX_FCN},
        {"pointer to function", symbol("p", 0, 1, ptrToFcn, C_EXT, 1), AUX_NONE},
        {"bit field", symbol("b", 0, 1, 4, C_FIELD, 1), AUX_FIELD},
        {".bf", symbol(".bf", 0, 1, 0, C_FCN, 1), AUX_BOBF},
        {".ef", symbol(".ef", 0, 1, 0, C_FCN, 1), AUX_EOBF},
        {".bb", symbol(".bb", 0, 1, 0, C_BLOCK, 1), AUX_BOBF},
        {".eb", symbol(".eb", 0, 1, 0, C_BLOCK, 1), AUX_EOBF},
        {"structure tag", symbol("_tag", 0, N_DEBUG, 8, C_STRTAG, 1), AUX_TAG},
        {"enumeration tag", symbol("_e", 0, N_DEBUG, 10, C_ENTAG, 1), AUX_TAG},
        {"pointer to structure", symbol("ps", 0, 1, ptr | 8, C_EXT, 1), AUX_VAR},
        {"section symbol class 109", symbol("text", 0, 1, 0, C_SECTION, 1), AUX_SCN},
        {"static with inline dot name", symbol(".idata", 0, 1, 0, C_STAT, 1), AUX_SCN},
        {"static with long dot name", symbol(".long_section_name", 0, 1, 0, C_STAT, 1, strings), AUX_NONE},
        {"plain int", symbol("i", 0, 1, 4, C_EXT, 1), AUX_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasAux(c.sym), c.kind) << c.what;
    }
}

TEST(RecordKinds, Predicates) {
    syment s = symbol("x", 0, 3, 0, C_LABEL, 0);
    EXPECT_TRUE(isRelocatable(s));
    for (int sclass : {C_EXT, C_STAT, C_LABEL, C_BLOCK, C_FCN}) {
        s.n_sclass = static_cast<std::int8_t>(sclass);
        EXPECT_TRUE(isRelocatable(s)) << sclass;
    }
    // The section number is still 3, so the class alone makes the answer false.
    s.n_sclass = C_AUTO;
    EXPECT_FALSE(isRelocatable(s));
    s.n_sclass = C_EXT;
    // The class is external again, so now the section number decides: an absolute symbol is
    // neither relocatable nor an external definition. Below, section 0 makes it a reference and
    // section 1 a definition.
    s.n_scnum = N_ABS;
    EXPECT_FALSE(isRelocatable(s));
    EXPECT_FALSE(Coff::isExtDefinition(s));
    s.n_scnum = 0;
    EXPECT_TRUE(Coff::isExtReference(s));
    s.n_scnum = 1;
    EXPECT_TRUE(Coff::isExtDefinition(s));

    filehdr h;
    // The relocation flag works in reverse: it is clear in 0x0086, so the file counts as having
    // relocations, and setting F_RELFLG turns the answer to false.
    h.f_flags = 0x0086;
    EXPECT_TRUE(hasRelocation(h));
    EXPECT_TRUE(isExecutable(h));
    EXPECT_FALSE(hasLineNumbers(h));
    EXPECT_FALSE(hasLocalSymbols(h));
    h.f_flags = F_RELFLG;
    EXPECT_FALSE(hasRelocation(h));

    scnhdr sh;
    // Two flags are set at once, so a predicate that compared the whole word instead of testing
    // its own bit would fail.
    sh.s_flags = STYP_BSS | STYP_ACTREC;
    EXPECT_TRUE(isBssScn(sh) && isActRecScn(sh));
    EXPECT_FALSE(isTextScn(sh) || isDataScn(sh) || isRomDataScn(sh));

    reloc a, b;
    a.r_vaddr = 1;
    // Addresses order as unsigned numbers; as a signed value 0x80000000 would be negative and sort
    // before 1.
    b.r_vaddr = 0x80000000;
    EXPECT_TRUE(a < b);
    b = a;
    // Relocation equality ignores r_offset but not r_type, as the next two checks show.
    b.r_offset = 5;
    EXPECT_TRUE(a == b);
    b.r_type = 2;
    EXPECT_FALSE(a == b);
    coff_lineno l1, l2;
    l1.l_lnno = 3;
    l2.l_lnno = 0xFFFF;
    EXPECT_TRUE(l1 < l2);
    l2 = l1;
    // Line entries still compare equal when only the flags and function index differ, so equality
    // does not mean identical records.
    l2.l_flags = 1;
    l2.l_fcnndx = 9;
    EXPECT_TRUE(l1 == l2);
    EXPECT_TRUE(hasFcnIndex(l2));
}

TEST(RecordDumps, Layouts) {
    filehdr fh;
    fh.f_magic = COFF_MAGIC;
    fh.f_symptr = 0x5E;
    fh.f_flags = F_EXTENDED;
    std::string text = dump(fh);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text in parentheses after f_timdat is left open, and the second search picks up behind
    // it. The magic prints in decimal: 4672 is 0x1240.
    EXPECT_EQ(text.rfind("File Header: \nf_magic=4672\nf_nscns=0\nf_timdat=0 (", 0), 0u) << text;
    EXPECT_NE(text.find(") \nf_symptr=0x0000005e\nf_nsyms=0\nf_opthdr=0\nf_flags=0x4000\n"), std::string::npos)
        << text;

    scnhdr sh;
    // With a string-table offset set, the dump shows _s_offset in place of a name.
    sh.set_s_offset(12);
    sh.s_nreloc = 2;
    EXPECT_EQ(dump(sh),
              "Section Header: \n_s_offset=12\ns_paddr=0x00000000\ns_vaddr=0x00000000\ns_size=0x00000000\n"
              "s_scnptr=0x00000000\ns_relptr=0x00000000\ns_lnnoptr=0x00000000\ns_nreloc=2\ns_nlnno=0\n"
              "s_flags=0x00000000\n");

    // The line number decides how the first field is read: at 0 it prints as a decimal symbol
    // index, otherwise as a hexadecimal address.
    gnu_lineno g;
    g.l_paddr = 7;
    EXPECT_EQ(dump(g), "Gnu Line Number: \nl_symndx=7\n");
    g.l_lnno = 3;
    EXPECT_EQ(dump(g), "Gnu Line Number: \nl_paddr=0x00000007\nl_lnno=3\n");

    coff_lineno l;
    l.l_flags = 1;
    EXPECT_EQ(dump(l), "Line Number: l_srcndx=0, l_lnno=0, l_paddr=0x00000000, l_flags=0x0001, l_fcnndx=0\n");
    syment s = symbol("neg", 0, N_DEBUG, 0, C_FILE, 0);
    // A class outside the named ones must print as a signed number, here -1 and not 255.
    s.n_sclass = -1;
    EXPECT_EQ(dump(s), "Symbol: _n_name=neg, n_value=0x00000000, n_scnum=-2, n_type=0x00000000, n_sclass=-1, "
                       "n_numaux=0\n");
    aux_file af;
    af.x_flags = 1;
    EXPECT_EQ(dump(af), "Aux File: x_offset=0, x_incline=0, x_flags=0x01\n");
    aux_arr ar;
    ar.x_dimen[0] = 4;
    EXPECT_EQ(dump(ar), "Aux Arr: x_tagndx=0 (unused?), x_lnno=0 (unused?), x_size=0, x_dimen[0]=4, "
                        "x_dimen[1]=0, x_dimen[2]=0, x_dimen[3]=0\n");
    aux_fcn_calls calls;
    // The index prints without a sign, so all bits set gives 4294967295 and not -1.
    calls.x_calleendx = 0xFFFFFFFF;
    EXPECT_EQ(dump(calls), "Aux Calls: x_calleendx=4294967295, x_is_interrupt=0\n");
}
