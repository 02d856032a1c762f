/*
 * Builds small compilation units by hand, from symbols, sections and linked instruction lists, has
 * them written as object files, and checks the result. The checks work at several levels: raw byte
 * offsets, the object library's view of the same file, the linker's output, the printed listing,
 * and the error paths where no file may remain. The fixture's helpers create types, symbols and
 * code lists, and its teardown frees the lists of the code sections they recorded. Two closing
 * tests leave out the symbol layer and feed in-memory images to the layout and fix-up functions.
 * Many expected numbers depend on each other, so one more instruction in the common unit moves
 * every later offset, index and pointer.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emit_test_util.h"
#include "compiler/back/coffutil.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/emitter.h"
#include "objfile/Coff.h"

// Translation-layer initializer records (front_init_items.cpp).
initializer_item* testAddressInitializer(symbol* sym, int32_t offset, int32_t byteIndex);
// Both builders return a record made with new. The tests hang it on a symbol's data.var.init and
// do not delete it themselves.
initializer_item* testValueInitializer(int32_t byte);

namespace fs = std::filesystem;

namespace {

// A hand-built unit: the five default sections, one file, a static char in
// the uninitialised data, and main, which stores into the variable and calls
// an external function.
class EmitterTest : public EmitUnitTest {
protected:
    void SetUp() override {
        EmitUnitTest::SetUp();
        prepare("emit_");
    }
    // The code lists are reached through their sections, so they are freed before the base class
    // tears down. Each pointer is cleared so that no section still refers to a freed list.
    void TearDown() override {
        for (section* s : code_sections_) {
            objFree(s->code);
            s->code = nullptr;
        }
        EmitUnitTest::TearDown();
    }

    // The defaults describe an ordinary far variable in RAM. Other cases pass their own place,
    // such as NO_LOC for a function's void result or NEAR_RANGE for an access variable.
    static type* basic(int32_t base, uint8_t flags, int32_t location = RAM_LOC, int32_t range = FAR_RANGE) {
        type* t = type_create();
        t->type = BASIC_TYPE;
        t->data.basic.base = base;
        t->data.basic.flags = flags;
        t->location = location;
        t->range = range;
        return t;
    }
    // Wraps `next` in one more derivation, so a type is built from the inside out: an array of
    // pointers to int is derived(ARRAY_TYPE, derived(POINTER_TYPE, int), 3). Only functions are
    // placed in ROM; the count matters for arrays alone.
    static type* derived(int32_t kind, type* next, uint32_t count = 0) {
        type* t = type_create();
        t->type = kind;
        t->next = next;
        t->location = kind == FUNCTION_TYPE ? ROM_LOC : RAM_LOC;
        t->range = FAR_RANGE;
        t->data.array.count = count;
        return t;
    }
    // Enters a section and remembers it if it holds code, so that TearDown frees its list. A code
    // section entered with sym_enter_section directly is not remembered. The last two arguments,
    // zero here, make a section absolute and give its address.
    section* enter(int32_t kind, const char* name, int access = 0) {
        symbol* e = sym_enter_section(kind, name, 0, 0, access, 0, 0);
        section* s = e->data.var.section;
        if (kind == SCN_CODE) code_sections_.push_back(s);
        return s;
    }
    // Declares an external function returning void. With SYM_FUNCTION_DEFINED it is one whose body
    // the test supplies; with flags 0 it stays undefined and appears in the symbol table with
    // section number 0, as "ext" does.
    symbol* fn(const char* name, uint8_t flags) {
        symbol* s = sym_create_symbol(name, derived(FUNCTION_TYPE, basic(BT_VOID, 0, NO_LOC, NO_RANGE)),
                                      EXTERNAL_LINKAGE, EXTERN);
        s->flags = flags;
        sym_declare_symbol(s, 1, 1, src_.c_str());
        return s;
    }
    ocode* at(int32_t line, inst* i) { return objInst(i, line, src_.c_str()); }

    // Builds the unit and returns its code section.
    section* build_unit(bool call_external = true) {
        // The file is entered before anything is declared in it. After that, a function is
        // described twice: sym_begin_function and sym_end_function record its extent on the symbol
        // side, while objBeginFunct and objEndFunct put the markers into the instruction list.
        // Both pairs must name the same lines, here 3 and 6.
        sym_enter_file(src_.c_str(), 0, src_.c_str(), 0);
        counter_ = sym_create_symbol("counter", basic(BT_CHAR, BF_SIGNED), INTERNAL_LINKAGE, STATIC);
        counter_->flags = SYM_TENTATIVE;
        sym_declare_symbol(counter_, 1, 2, src_.c_str());
        section* code = sym_get_default_code_section();
        code_sections_.push_back(code);
        symbol* main_fn = fn("main", SYM_FUNCTION_DEFINED);
        symbol* ext = fn("ext", 0);
        sym_begin_function(main_fn, 3, src_.c_str());
        sym_end_function(main_fn, 6, src_.c_str());
        ocode* l = objBeginFunct(main_fn, 3, src_.c_str());
        l = objAppend(l, at(4, i18_MOVLW(5)));
        l = objAppend(l, at(4, i18_MOVWF(counter_, 0, 0)));
        // A direct call adds two instructions to the list, one for each word. With call_external
        // false, main calls itself, so the object refers to no symbol from outside and can be
        // linked alone.
        l = objAppend(l, o18_call_direct(call_external ? ext : main_fn, 0, 0, 5, src_.c_str()));
        l = objAppend(l, at(6, i18_RETURN(0)));
        l = objAppend(l, objEndFunct(main_fn, 6, src_.c_str()));
        code->code = l;
        return code;
    }
    // Binary mode keeps the bytes as they are on disk. If the file cannot be opened the vector is
    // empty, so a caller must check the size before indexing into it.
    std::vector<uint8_t> file_bytes() {
        std::ifstream in(obj_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<uint8_t> bytes_of(const Coff& coff, const std::string& name) {
        const Data& d = coff.cRawData.at(name);
        return {d.bytes(), d.bytes() + d.size()};
    }
    // Reads a little-endian word without a bounds check: bytes 00 F1 53 65 give 0x6553F100, the
    // pinned time 1700000000. The top byte is widened to unsigned before the shift, since 0x80 or
    // more shifted by 24 would not fit a signed int.
    static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    static uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

    symbol* counter_ = nullptr;
    std::vector<section*> code_sections_;
};

// Checks the file byte by byte, without the object library, so that an error shared by writer and
// reader cannot hide. The parts follow one another: file header 20 bytes, optional header 18, five
// section headers of 40 up to 238, code 10, three relocations of 12, five line records of 16,
// eleven symbol slots of 20, and the string table at 584.
TEST_F(EmitterTest, HandBuiltUnitLayout) {
    build_unit();
    emit_write_object_file(obj_.c_str());
    EXPECT_EQ(get_error_count(), 0);
    std::vector<uint8_t> b = file_bytes();
    // Section names: .tmpdata (8 characters) and the longer default names
    // go to the string table, then the file name.
    const std::vector<std::string> names = {".tmpdata", ".udata_t.o", ".idata_t.o", ".romdata_t.o", ".code_t.o"};
    // Offsets count from the start of the string table, whose first 4 bytes hold its length. Each
    // name takes its characters and a closing zero: .tmpdata is at 4, .udata_t.o at 13, .idata_t.o
    // at 24, .romdata_t.o at 35, .code_t.o at 48 and the file name at 58.
    uint32_t offset = 4;
    std::vector<uint32_t> name_offsets;
    for (const std::string& n : names) {
        name_offsets.push_back(offset);
        offset += static_cast<uint32_t>(n.size() + 1);
    }
    const uint32_t file_name = offset;
    const uint32_t strings = offset + static_cast<uint32_t>(src_.size() + 1);
    // An assertion that stops the test, because everything below indexes the vector unchecked.
    ASSERT_EQ(b.size(), 584u + strings);
    // File header: magic, five sections, pinned time, symbols at 364, 11 slots.
    EXPECT_EQ(u16(b, 0), 0x1240);
    EXPECT_EQ(u16(b, 2), 5);
    EXPECT_EQ(u32(b, 4), 1700000000u);
    EXPECT_EQ(u32(b, 8), 364u);
    EXPECT_EQ(u32(b, 12), 11u);
    EXPECT_EQ(u16(b, 16), 18);
    EXPECT_EQ(u16(b, 18), 0x4000);
    // Optional header.
    EXPECT_EQ(u32(b, 22), 30200u);
    EXPECT_EQ(u32(b, 26), static_cast<uint32_t>(getDvsProcType(DVSPROC_FIRST_Q8X)));
    EXPECT_EQ(u32(b, 30), 8u);
    EXPECT_EQ(u32(b, 34), 8u);
    struct Header {
        uint32_t size, scnptr, relptr, lnnoptr;
        uint16_t nreloc, nlnno;
        uint32_t flags;
    };
    const Header headers[] = {
        {0, 0, 0, 0, 0, 0, 0x4080},  // temporary data: overlay, no bytes
        {1, 0, 0, 0, 0, 0, 0x80},    // the static char: size from the location counter
        {0, 0, 0, 0, 0, 0, 0x40},
        {0, 0, 0, 0, 0, 0, 0x100},
        {10, 238, 248, 284, 3, 5, 0x20},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[static_cast<size_t>(i)]);
        // The section headers start after the 20 and 18 bytes of the two leading headers. In each,
        // four zero bytes in place of a name say that the next word is an offset into the string
        // table.
        size_t h = 38 + 40 * static_cast<size_t>(i);
        EXPECT_EQ(u32(b, h), 0u);
        EXPECT_EQ(u32(b, h + 4), name_offsets[static_cast<size_t>(i)]);
        EXPECT_EQ(u32(b, h + 16), headers[i].size);
        EXPECT_EQ(u32(b, h + 20), headers[i].scnptr);
        EXPECT_EQ(u32(b, h + 24), headers[i].relptr);
        EXPECT_EQ(u32(b, h + 28), headers[i].lnnoptr);
        EXPECT_EQ(u16(b, h + 32), headers[i].nreloc);
        EXPECT_EQ(u16(b, h + 34), headers[i].nlnno);
        EXPECT_EQ(u32(b, h + 36), headers[i].flags);
    }
    // Code words: movlw 5; movwf counter,1; call ext,0 (two words); return 0.
    const uint16_t words[] = {0x0E05, 0x6F00, 0xEC00, 0xF000, 0x0012};
    // The operand bits of movwf and of both call words are still zero; the relocations below tell
    // the linker what to put there.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(u16(b, 238 + 2 * i), words[i]) << i;
    // Relocations: counter (index 2) at byte 2; ext (external, index 10) at 4 and 6.
    const uint32_t rel[][3] = {{2, 2, RELOCT_F}, {4, 10, RELOCT_CALL}, {6, 10, RELOCT_CALL2}};
    // In a 12-byte relocation the address is at 0, the symbol index at 4 and the type at 10. The
    // offset field at 8 is not checked here.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u32(b, 248 + 12 * i), rel[i][0]);
        EXPECT_EQ(u32(b, 252 + 12 * i), rel[i][1]);
        EXPECT_EQ(u16(b, 258 + 12 * i), rel[i][2]);
    }
    // Line numbers: lines 4 4 5 5 6 at addresses 0 2 4 6 8, function index 3.
    const uint32_t lines[][2] = {{4, 0}, {4, 2}, {5, 4}, {5, 6}, {6, 8}};
    // A line record is 16 bytes and packed: file index at 0, line at 4, address at 6 and function
    // index at 12. The 32-bit address is therefore not aligned.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u32(b, 284 + 16 * i), 0u);  // the .file record
        EXPECT_EQ(u16(b, 288 + 16 * i), lines[i][0]);
        EXPECT_EQ(u32(b, 290 + 16 * i), lines[i][1]);
        EXPECT_EQ(u32(b, 296 + 16 * i), 3u);
    }
    // The symbol table starts with ".file" and the file's auxiliary record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[364])), ".file");
    // The auxiliary record is the next 20-byte slot, 364 + 20, and begins with the name's offset
    // in the string table.
    EXPECT_EQ(u32(b, 384), file_name);
    // String table: its length, the names.
    EXPECT_EQ(u32(b, 584), strings);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[584 + name_offsets[4]])), ".code_t.o");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[584 + file_name])), src_);
}

TEST_F(EmitterTest, ReadsBackWithTheObjectLibrary) {
    build_unit();
    emit_write_object_file(obj_.c_str());
    std::unique_ptr<Coff> coff = Coff::make(obj_);
    ASSERT_NE(coff, nullptr);
    EXPECT_TRUE(coff->verify());
    ASSERT_EQ(coff->cSymbolTbl.size(), 11u);
    struct Expect {
        size_t index;
        const char* name;
        uint32_t value;
        int16_t scnum;
        uint32_t type;
        int sclass;
        int numaux;
    };
    // Indices count auxiliary slots too: main is at 3 with its auxiliary record at 4, so .bf comes
    // at 5. Section numbers start at 1, so 2 is the uninitialised data and 5 the code; 0 means
    // undefined and -2 marks debugging entries. Type 0x41 is a function (0x40) returning void (1).
    // The value 8 of .ef is the address of the return instruction.
    const Expect symbols[] = {
        {0, ".file", 0, -2, 0, 103, 1}, {2, "counter", 0, 2, 0x02, 3, 0}, {3, "main", 0, 5, 0x41, 2, 1},
        {5, ".bf", 0, 5, 0, 101, 1},    {7, ".ef", 8, 5, 0, 101, 1},      {9, ".eof", 0, -2, 0, 107, 0},
        {10, "ext", 0, 0, 0x41, 2, 0},
    };
    for (const Expect& e : symbols) {
        SCOPED_TRACE(e.name);
        const syment& s = coff->cSymbolTbl[e.index];
        EXPECT_EQ(Coff::getName(s, coff->cStringTbl), e.name);
        EXPECT_EQ(s.n_value, e.value);
        EXPECT_EQ(s.n_scnum, e.scnum);
        EXPECT_EQ(s.n_type, e.type);
        EXPECT_EQ(s.n_sclass, e.sclass);
        EXPECT_EQ(s.n_numaux, e.numaux);
    }
    // The function's line pointer points at its first line entry.
    auto fcn = coff->aux<aux_fcn>(4);
    EXPECT_EQ(fcn.x_lnnoptr, 284u);
    // The auxiliary records of .bf and .ef carry the lines given to sym_begin_function and
    // sym_end_function.
    EXPECT_EQ(coff->aux<aux_bobf>(6).x_lnno, 3);
    EXPECT_EQ(coff->aux<aux_eobf>(8).x_lnno, 6);
    EXPECT_EQ(coff->cStringTbl.at(coff->aux<aux_file>(1).x_offset), src_);
    EXPECT_EQ(coff->cScnNum.at(5), ".code_t.o");
}

// The linker places and patches what the compiler wrote.
// Code of one unit drawn from two files, back and forth: every line record
// names the file entry of its own instruction's file, however the files
// alternate between functions and within one.
TEST_F(EmitterTest, LineRecordsFollowTheirFileAcrossChanges) {
    // Only a name: the header is never created on disk and never entered with sym_enter_file. Its
    // file entry has to come from the functions and instructions that name it.
    const std::string hdr = (dir_ / "h.h").string();
    sym_enter_file(src_.c_str(), 0, src_.c_str(), 0);
    section* code = enter(SCN_CODE, ".code");
    const char* of_function[] = {src_.c_str(), hdr.c_str(), src_.c_str()};
    symbol* fns[] = {fn("fa", SYM_FUNCTION_DEFINED), fn("fb", SYM_FUNCTION_DEFINED), fn("fc", SYM_FUNCTION_DEFINED)};
    for (int i = 0; i < 3; ++i) {
        sym_begin_function(fns[i], 10 * i + 1, of_function[i]);
        sym_end_function(fns[i], 10 * i + 9, of_function[i]);
    }
    struct Line {
        int function;
        int32_t line;
        const char* file;
    };
    // Lines of one function must stand together, since the loop below opens a function whenever
    // the number changes. Function 1 goes header, source, header, so the file changes inside a
    // function as well as between two.
    const Line lines[] = {
        {0, 2, src_.c_str()}, {0, 3, src_.c_str()}, {1, 12, hdr.c_str()}, {1, 13, src_.c_str()},
        {1, 14, hdr.c_str()}, {2, 22, src_.c_str()}, {2, 23, hdr.c_str()}, {2, 24, src_.c_str()},
    };
    ocode* l = nullptr;
    int open = -1;
    // Before a new function is opened the previous one is closed; the last one is closed after the
    // loop. The first begin marker starts the list, as there is nothing yet to append to.
    for (const Line& line : lines) {
        if (line.function != open) {
            if (open >= 0) l = objAppend(l, objEndFunct(fns[open], 10 * open + 9, of_function[open]));
            open = line.function;
            ocode* begin = objBeginFunct(fns[open], 10 * open + 1, of_function[open]);
            l = l ? objAppend(l, begin) : begin;
        }
        l = objAppend(l, objInst(i18_NOP(), line.line, line.file));
    }
    l = objAppend(l, objEndFunct(fns[open], 10 * open + 9, of_function[open]));
    code->code = l;
    emit_write_object_file(obj_.c_str());
    ASSERT_EQ(get_error_count(), 0);

    std::unique_ptr<Coff> coff = Coff::make(obj_);
    ASSERT_NE(coff, nullptr);
    const std::vector<coff_lineno>& records = coff->cLineInfo.at(".code");
    // One record for each of the eight NOPs: the begin and end markers take no code and get no
    // line record.
    ASSERT_EQ(records.size(), std::size(lines));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].l_lnno, lines[i].line);
        const syment& entry = coff->cSymbolTbl.at(records[i].l_srcndx);
        ASSERT_EQ(Coff::getName(entry, coff->cStringTbl), ".file");
        // l_srcndx is the index of a .file symbol, and the slot after it holds the offset of the
        // file's name.
        EXPECT_EQ(coff->cStringTbl.at(coff->aux<aux_file>(records[i].l_srcndx + 1).x_offset), lines[i].file);
    }
}

TEST_F(EmitterTest, LinksWithKavrin) {
    build_unit(false);
    emit_write_object_file(obj_.c_str());
    ASSERT_TRUE(fs::exists(obj_));
    std::string kavrin = std::string(TOOLCHAIN_BIN_DIR) + "/kavrin";
    // The linker is a separate program, so a build tree without it skips the rest instead of
    // failing.
    if (!fs::exists(kavrin)) GTEST_SKIP() << "no linker built";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the linker reads it. The script names t.o without a directory, which is why the
    // command first changes into dir_.
    std::ofstream(dir_ / "t.lkr") << "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
                                     "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
                                     "FILES t.o\n";
    std::string cmd = "cd '" + dir_.string() + "' && '" + kavrin + "' t.lkr /o t.out > link.txt 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream log(dir_ / "link.txt");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << text;
    std::unique_ptr<Coff> out = Coff::make((dir_ / "t.out").string());
    ASSERT_NE(out, nullptr);
    const Data& code = out->cRawData.at(".code_t.o");
    ASSERT_EQ(code.size(), 10u);
    // movwf counter: the low byte of its placed address.
    uint32_t counter = 0;
    // Stepping by 1 + n_numaux passes over auxiliary slots, whose bytes would otherwise be read as
    // a symbol's name.
    for (size_t i = 0; i < out->cSymbolTbl.size(); i += 1 + out->cSymbolTbl[i].n_numaux)
        if (Coff::getName(out->cSymbolTbl[i], out->cStringTbl) == "counter") counter = out->cSymbolTbl[i].n_value;
    // The second instruction starts at byte 2 and is stored low byte first: the linker fills the
    // file register address into byte 2, while the opcode byte 0x6F stays at byte 3.
    EXPECT_EQ(code.bytes()[2], counter & 0xFF);
    EXPECT_EQ(code.bytes()[3], 0x6F);
}

TEST_F(EmitterTest, ListingUnderDashS) {
    build_unit();
    emit_assembly_flag = 1;
    testing::internal::CaptureStdout();
    emit_write_object_file(obj_.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // The first column counts words, not bytes: the call takes words 2 and 3, so the return is
    // word 4, which is byte 8 in the object file. The function markers take no word and show the
    // address of what follows.
    EXPECT_EQ(out,
              "   0(   3): OC_BFUNCT: main\n"
              "   0(   4): movlw 5                  \n"
              "   1(   4): movwf counter, 1         \n"
              "   2(   5): call ext, 0              \n"
              "   3(   5): word2 ext                \n"
              "   4(   6): return 0                 \n"
              "   5(   6): OC_EFUNCT: main\n");
}

// A type word holds the basic type in its low five bits and then one 3-bit code per derivation,
// outermost first: 1 pointer, 2 function, 3 array, 4 pointer to ROM. Array of pointer to int is 4
// + (3 << 5) + (1 << 8) = 0x164; a function returning char is 2 + (2 << 5) = 0x42; a pointer to
// char in ROM is 2 + (4 << 5) = 0x82.
TEST_F(EmitterTest, TypeWords) {
    type* int_t = basic(BT_INT, BF_SIGNED);
    type* arr = derived(ARRAY_TYPE, derived(POINTER_TYPE, int_t), 3);
    EXPECT_EQ(s_convert_type(arr), 0x164u);
    type* fn_sc = derived(FUNCTION_TYPE, basic(BT_CHAR, BF_SIGNED));
    EXPECT_EQ(s_convert_type(fn_sc), 0x42u);
    type* ptr_rom = derived(POINTER_TYPE, basic(BT_CHAR, BF_SIGNED, ROM_LOC, NEAR_RANGE));
    EXPECT_EQ(s_convert_type(ptr_rom), 0x82u);
    // Without BF_SIGNED an integer gets its unsigned code: short long is 17 when signed and 18
    // when not.
    const struct {
        int32_t base;
        uint8_t flags;
        uint32_t word;
    } bases[] = {{BT_VOID, 0, 1}, {BT_CHAR, 0, 12}, {BT_INT, BF_SHORT | BF_SIGNED, 3}, {BT_INT, BF_LONG, 15},
                 {BT_INT, BF_SHORT | BF_LONG, 18}, {BT_INT, BF_SHORT | BF_LONG | BF_SIGNED, 17},
                 {BT_FLOAT, 0, 6}, {BT_DOUBLE, 0, 7}};
    for (const auto& c : bases) {
        type* t = basic(c.base, c.flags);
        EXPECT_EQ(s_convert_type(t), c.word);
        type_free(t);
    }
    type_free(arr);
    type_free(fn_sc);
    type_free(ptr_rom);
}

TEST_F(EmitterTest, NearVariableInNonAccessSectionWritesNoFile) {
    sym_enter_file(src_.c_str(), 0, src_.c_str(), 0);
    enter(SCN_UDATA, ".udata");
    symbol* n = sym_create_symbol("n", basic(BT_CHAR, 0, RAM_LOC, NEAR_RANGE), INTERNAL_LINKAGE, STATIC);
    n->flags = SYM_TENTATIVE;
    sym_declare_symbol(n, 1, 9, src_.c_str());
    testing::internal::CaptureStdout();
    emit_write_object_file(obj_.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(":9:Error [1303]"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(obj_));
}

TEST_F(EmitterTest, FailedWriteIsAnErrorAndLeavesNoFile) {
    build_unit();
    // The directory "missing" is never created, so opening the file for writing must fail.
    std::string bad = (dir_ / "missing" / "t.o").string();
    testing::internal::CaptureStdout();
    emit_write_object_file(bad.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(get_error_count(), 1);
    EXPECT_NE(out.find("[1500] unable to open file"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(bad));
}

// A section header counts its line records in 16 bits, so 65535 is the most it can hold. The unit
// has 5 already, and 0x10000 more make 65541.
TEST_F(EmitterTest, TooManyLineNumbersWritesNoFile) {
    section* code = build_unit();
    // The walk stops at the last instruction but one, leaving tail at the return and tail->next at
    // the end marker. It relies on the list having at least two entries.
    ocode* tail = code->code;
    while (tail->next->next) tail = tail->next;  // before OC_EFUNCT
    // Linked by hand: appending one by one walks the list every time.
    ocode* more = at(5, i18_NOP());
    ocode* last = more;
    for (int i = 1; i < 0x10000; ++i) {
        // Both directions are linked, as the list is doubly linked and the chain is joined to it
        // as a whole afterwards.
        last->next = at(5, i18_NOP());
        last->next->prev = last;
        last = last->next;
    }
    // The end marker is cut off on both sides before the chain goes in, then put back last, so the
    // added instructions lie inside the function.
    ocode* efunct = tail->next;
    tail->next = nullptr;
    efunct->prev = nullptr;
    objAppend(code->code, more);
    objAppend(code->code, efunct);
    // A file left from an earlier run: the failed compilation must remove it, not merely refrain
    // from writing a new one.
    std::ofstream(obj_) << "stale";
    testing::internal::CaptureStdout();
    emit_write_object_file(obj_.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[1070] too many line numbers in section '.code_t.o'"), std::string::npos) << out;
    EXPECT_EQ(get_error_count(), 1);
    EXPECT_FALSE(fs::exists(obj_));
}

// Object names have no length limit of their own.
TEST_F(EmitterTest, LongObjectPath) {
    build_unit();
    // Two directories of 200 characters make the path long while each single name stays below the
    // 255 that common file systems allow.
    fs::path deep = dir_ / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(deep);
    std::string long_obj = (deep / "t.o").string();
    ASSERT_GT(long_obj.size(), 400u);
    emit_write_object_file(long_obj.c_str());
    EXPECT_EQ(get_error_count(), 0);
    EXPECT_NE(Coff::make(long_obj), nullptr);
}

TEST_F(EmitterTest, UnresolvedPseudoBranchIsInternalError) {
    section* code = build_unit();
    // A branch that still has a literal distance is no machine instruction and must have been
    // replaced before this stage. The death test runs its statement in a child process, so this
    // process goes on to TearDown with its own list intact.
    objAppend(code->code, objBranchLiteral(1, 7, src_.c_str()));
    EXPECT_DEATH(emit_write_object_file(obj_.c_str()), "Internal compiler error");
}

// Structure tags with their members, initialised data with an address in an
// absolute section, two functions with a block and a label, a dependent file.
TEST_F(EmitterTest, RecordsOfAFullerUnit) {
    // Declared last to first, because each member points at the next: x, unnamed, flag. The
    // bit-field lies in byte 3 from bit 2 and is 3 bits wide, so its record has the value 3 * 8 +
    // 2 = 26 and the size 3. The member without a name is written as __member_0.
    su_member flag{const_cast<char*>("flag"), basic(BT_INT, 0), 3, 1, 2, 3, nullptr};
    su_member unnamed{nullptr, basic(BT_CHAR, BF_SIGNED), 2, 0, 0, 0, &flag};
    su_member x{const_cast<char*>("x"), basic(BT_INT, BF_SIGNED), 0, 0, 0, 0, &unnamed};
    sue_def def{};
    def.kind = STRUCT_TAG;
    def.size = 5;
    def.su.members = &x;
    tag_entry point{const_cast<char*>("point"), STRUCT_TAG, &def};

    sym_enter_file(src_.c_str(), 0, src_.c_str(), 0);
    // A variable goes into the section entered last, so pt must be declared before .idata is
    // entered. Numbers 1 to 5 belong to the default sections; .udata, .idata and .code become 6, 7
    // and 8.
    enter(SCN_UDATA, ".udata");
    type* pt_type = type_create();
    pt_type->type = SUE_TYPE;
    pt_type->location = RAM_LOC;
    pt_type->range = FAR_RANGE;
    pt_type->data.sue.tag = &point;
    symbol* pt = sym_create_symbol("pt", pt_type, INTERNAL_LINKAGE, STATIC);
    pt->flags = SYM_TENTATIVE;
    sym_declare_symbol(pt, 1, 2, src_.c_str());

    // Absolute at 0x80, so its two one-byte variables get the values 0x80 and 0x81.
    sym_enter_section(SCN_IDATA, ".idata", 0, 0, 0, 1, 0x80);
    // Stands for the low byte of the address pt + 1.
    initializer_item* addr = testAddressInitializer(pt, 1, INIT_LOW);
    symbol* ptr8char = sym_create_symbol("ptr8char", basic(BT_CHAR, 0), INTERNAL_LINKAGE, STATIC);
    ptr8char->flags = SYM_INITIALIZED;
    ptr8char->data.var.init = addr;
    sym_declare_symbol(ptr8char, 1, 3, src_.c_str());
    initializer_item* lit = testValueInitializer(0x42);
    symbol* seven = sym_create_symbol("seven77", basic(BT_CHAR, 0), INTERNAL_LINKAGE, STATIC);
    seven->flags = SYM_INITIALIZED;
    seven->data.var.init = lit;
    sym_declare_symbol(seven, 1, 3, src_.c_str());
    // Declared but neither defined nor used: it must get no symbol record. The 35 slots expected
    // below leave no room for one.
    symbol* unused = sym_create_symbol("unused", basic(BT_CHAR, 0), EXTERNAL_LINKAGE, EXTERN);
    sym_declare_symbol(unused, 1, 3, src_.c_str());

    section* code = enter(SCN_CODE, ".code");
    symbol* f1 = fn("f1", SYM_FUNCTION_DEFINED);
    symbol* f2 = fn("f2", SYM_FUNCTION_DEFINED);
    sym_begin_function(f1, 3, src_.c_str());
    // The block inside f1 yields the .bb and .eb records, each with an auxiliary record, between
    // the function's .bf and .ef.
    sym_begin_block(4, src_.c_str());
    sym_end_block(5, src_.c_str());
    sym_end_function(f1, 6, src_.c_str());
    sym_begin_function(f2, 7, src_.c_str());
    sym_end_function(f2, 8, src_.c_str());
    sym_enter_section(SCN_CODE, ".code", 0, 0, 0, 0, 0);  // entered again: encoded once
    symbol* l1 = sym_temp_label(4, src_.c_str());
    ocode* l = objBeginFunct(f1, 3, src_.c_str());
    ocode* label = objLabel(l1, 4, src_.c_str());
    // Only a label that a relocation refers to needs a symbol record. The mark is set by hand
    // here, since the list is not produced by the code generator.
    label->data.label.used_in_relocation = 1;
    l = objAppend(l, label);
    l = objAppend(l, at(5, i18_GOTO(l1, 0)));
    l = objAppend(l, at(5, i18_GOTO2(l1, 0)));
    l = objAppend(l, at(6, i18_RETURN(0)));
    l = objAppend(l, objEndFunct(f1, 6, src_.c_str()));
    l = objAppend(l, objBeginFunct(f2, 7, src_.c_str()));
    l = objAppend(l, at(8, i18_RETURN(0)));
    l = objAppend(l, objEndFunct(f2, 8, src_.c_str()));
    code->code = l;

    // The list is a global, so it is replaced for this one write and put back before the ASSERT
    // below, which would leave the function early on failure. The entry points at a local array,
    // so the list must not outlive this test.
    list* saved = dependent_file_list;
    dependent_file_list = list_create(sizeof(char*));
    char inc[] = "inc.h";
    *static_cast<char**>(list_append(dependent_file_list)) = inc;
    emit_write_object_file(obj_.c_str());
    list_free(dependent_file_list, nullptr);
    dependent_file_list = saved;
    ASSERT_EQ(get_error_count(), 0);

    std::unique_ptr<Coff> coff = Coff::make(obj_);
    ASSERT_NE(coff, nullptr);
    struct Expect {
        size_t index;
        const char* name;
        int sclass;
        uint32_t value;
        int16_t scnum;
        uint32_t type;
        int numaux;
    };
    const std::string l1_name = l1->name;
    // A .file record's value is the index of the next .file record, 31 for the first and 0 for the
    // last. The label comes after all files, at 34. Addresses in f1 are 0 and 2 for the two words
    // of the goto and 4 for the return, so f2 starts at 6.
    const Expect symbols[] = {
        {0, ".file", 103, 31, -2, 0, 1},     {2, "point", 10, 0, -2, 8, 1},     {4, "x", 8, 0, -1, 4, 0},
        {5, "__member_0", 8, 2, -1, 2, 0},   {6, "flag", 18, 26, -1, 14, 1},    {8, ".eos", 102, 0, -2, 0, 1},
        {10, "pt", 3, 0, 6, 8, 1},           {12, "ptr8char", 3, 0x80, 7, 12, 0}, {13, "seven77", 3, 0x81, 7, 12, 0},
        {14, "f1", 2, 0, 8, 0x41, 1},        {16, ".bf", 101, 0, 8, 0, 1},      {18, ".bb", 100, 0, 8, 0, 1},
        {20, ".eb", 100, 2, 8, 0, 1},        {22, ".ef", 101, 4, 8, 0, 1},      {24, "f2", 2, 6, 8, 0x41, 1},
        {26, ".bf", 101, 6, 8, 0, 1},        {28, ".ef", 101, 6, 8, 0, 1},      {30, ".eof", 107, 0, -2, 0, 0},
        {31, ".file", 103, 0, -2, 0, 1},     {33, ".eof", 107, 0, -2, 0, 0},    {34, l1_name.c_str(), 6, 0, 8, 0, 0},
    };
    ASSERT_EQ(coff->cSymbolTbl.size(), 35u);
    for (const Expect& e : symbols) {
        SCOPED_TRACE(e.name);
        const syment& s = coff->cSymbolTbl[e.index];
        EXPECT_EQ(Coff::getName(s, coff->cStringTbl), e.name);
        EXPECT_EQ(s.n_sclass, e.sclass);
        EXPECT_EQ(s.n_value, e.value);
        EXPECT_EQ(s.n_scnum, e.scnum);
        EXPECT_EQ(s.n_type, e.type);
        EXPECT_EQ(s.n_numaux, e.numaux);
    }
    // Names up to 7 characters inline, 8 in the string table.
    EXPECT_EQ(std::string(coff->cSymbolTbl[13]._n_name, 7), "seven77");
    // Four zero bytes mark a name kept in the string table, which is where "ptr8char" goes with
    // its 8 characters.
    EXPECT_EQ(std::string(coff->cSymbolTbl[12]._n_name, 4), std::string(4, '\0'));
    EXPECT_EQ(coff->aux<aux_tag>(3).x_size, 5);
    // Both the end of the structure and the variable pt refer back to the tag "point" at index 2.
    EXPECT_EQ(coff->aux<aux_eos>(9).x_tagndx, 2u);
    EXPECT_EQ(coff->aux<aux_var>(11).x_tagndx, 2u);
    EXPECT_EQ(coff->aux<aux_var>(11).x_size, 5);
    EXPECT_EQ(coff->aux<aux_field>(7).x_size, 3);
    EXPECT_EQ(coff->aux<aux_bobf>(17).x_endndx, 26u);  // the next function's .bf
    EXPECT_EQ(coff->aux<aux_bobf>(27).x_endndx, 0u);
    EXPECT_EQ(coff->aux<aux_bobf>(19).x_endndx, 21u);  // the block's .eb auxiliary record
    EXPECT_EQ(coff->aux<aux_file>(32).x_flags, 1);
    // The address byte: a zero in the data and a low-byte relocation at
    // offset 0 of the section, not at its absolute address.
    EXPECT_EQ(bytes_of(*coff, ".idata"), (std::vector<uint8_t>{0x00, 0x42}));
    const auto& relocs = coff->cReloc.at(".idata");
    ASSERT_EQ(relocs.size(), 1u);
    EXPECT_EQ(relocs[0].r_vaddr, 0u);
    EXPECT_EQ(relocs[0].r_symndx, 10u);
    EXPECT_EQ(relocs[0].r_offset, 1);
    EXPECT_EQ(relocs[0].r_type, RELOCT_LOW);
    // The branch waited for its label and got the label's index.
    const auto& code_relocs = coff->cReloc.at(".code");
    ASSERT_EQ(code_relocs.size(), 2u);
    EXPECT_EQ(code_relocs[0].r_symndx, 34u);
    EXPECT_EQ(code_relocs[1].r_type, RELOCT_CALL2);
    // The members are locals and are not freed themselves; only their types were allocated.
    for (const su_member* m = &x; m; m = m->next) type_free(m->type);
}

// A function's auxiliary record points at the first of its line records
// among those its section's header counts; one with none keeps 0.
TEST(CoffImage, EachFunctionPointsAtItsFirstLineRecord) {
    ccoff::coff_image image;
    // Adds a section whose header counts `counted` line records starting at file offset `at`. The
    // list may hold more records than that, as section 1 does, to show that the count sets the
    // limit.
    auto section = [&](uint16_t counted, uint32_t at, std::vector<uint32_t> functions) {
        ccoff::coff_section s;
        s.header.s_nlnno = counted;
        s.header.s_lnnoptr = at;
        for (uint32_t f : functions) {
            ccoff::coff_lineno l;
            l.l_fcnndx = f;
            s.lines.push_back(l);
        }
        image.sections.push_back(s);
    };
    // Section 1: records of functions 2, 2, 0, 0, 2, 0 and one of 8 past the count.
    section(6, 1000, {2, 2, 0, 0, 2, 0, 8});
    section(2, 2000, {4, 4});
    struct Case {
        const char* what;
        int16_t scnum;
        uint32_t pointer;
    };
    const Case cases[] = {
        {"records after another function's", 1, 1000 + 16 * 2},  // index 0
        {"records again later", 1, 1000},                         // index 2
        {"second section", 2, 2000},                              // index 4
        {"no record", 1, 0},                                      // index 6
        {"records past the count only", 1, 0},                    // index 8
    };
    // Each function takes two slots, itself and its auxiliary record, so case i has symbol index
    // 2i. Those are the numbers the line records above use.
    for (const Case& c : cases) {
        ccoff::coff_slot fn;
        fn.set_n_scnum(c.scnum);
        fn.set_n_type(0x40);  // a function
        fn.set_n_sclass(2);
        fn.set_n_numaux(1);
        image.symbols.push_back(fn);
        image.symbols.push_back(ccoff::coff_slot{});
    }
    ccoff::coff_fixupAuxFcns(&image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The line pointer is the word at byte 8 of the auxiliary record. For index 0 the first
        // matching record is the third of section 1, hence 1000 + 2 * 16 = 1032.
        EXPECT_EQ(image.symbols[2 * static_cast<size_t>(&c - cases) + 1].u32(8), c.pointer);
    }
}

// Only the headers are filled in, as the layout is computed from their sizes and counts: 20 + 18 +
// 2 * 40 = 118 for the code, 8 bytes later the relocations at 126, 2 * 12 later the line records
// at 150, and 4 * 16 later the symbols at 214.
TEST(CoffImage, LayoutOffsetsAndFlags) {
    ccoff::coff_image image;
    ccoff::coff_section code;
    ccoff::set_scn_flags(&code.header, ccoff::CSCN_CODE, 0, 0, 0, 0);
    code.header.s_size = 8;
    code.header.s_nreloc = 2;
    code.header.s_nlnno = 4;
    image.sections.push_back(code);
    ccoff::coff_section bss;
    ccoff::set_scn_flags(&bss.header, ccoff::CSCN_TMPDATA, 0, 0, 1, 0);
    bss.header.s_size = 30;
    image.sections.push_back(bss);
    image.file.f_nsyms = 10;
    ccoff::coff_preWrite(&image);
    // Two headers end at 118; the temporary data carries no bytes.
    EXPECT_EQ(image.sections[0].header.s_scnptr, 118u);
    EXPECT_EQ(image.sections[1].header.s_scnptr, 0u);
    EXPECT_EQ(image.sections[0].header.s_relptr, 126u);
    EXPECT_EQ(image.sections[0].header.s_lnnoptr, 150u);
    EXPECT_EQ(image.sections[1].header.s_relptr, 0u);
    EXPECT_EQ(image.file.f_symptr, 214u);
    EXPECT_EQ(image.file.f_magic, 0x1240);
    EXPECT_EQ(ccoff::getScnType(&image.sections[1].header), 3);
    EXPECT_TRUE(ccoff::isScnOverlay(&image.sections[1].header));
    // The second argument is a width in bytes: higher bytes are cut off, and a width of 5, more
    // than a 32-bit value has, gives the text "<NaN>".
    EXPECT_EQ(ccoff::hexPrint(0x1234, 1), "0x34");
    EXPECT_EQ(ccoff::hexPrint(0x12345678, 3), "0x345678");
    EXPECT_EQ(ccoff::hexPrint(1, 5), "<NaN>");
}

}  // namespace
