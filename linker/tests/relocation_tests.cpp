// Relocations through whole links run by the real kavrin program: the patched
// words in the executable, the refusals with their file and section, the
// call-target check of the 12-bit core and the error map left behind.
#include <gtest/gtest.h>

#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

// The derived type "function", shifted above the basic type bits of n_type, which stay 0.
constexpr uint32_t FCN = DT_FCN << N_BTSHFT;

std::string banner() { return Version::linker() + "\n" + Version::notice() + "\n"; }

// The complete output of a run that fails with one error. The tests compare it for equality, so a
// second report or another count fails them as well.
std::string failure(const std::string& message) {
    return banner() + "Error - " + message + "\nErrors    : 1\n\n";
}

// Appends the relocation unchecked, so that the refusal test can pass positions outside the data
// and slots that hold no symbol. vaddr counts bytes even on cores whose code addresses count
// words.
void addReloc(ObjectBuilder& obj, const std::string& section, uint32_t vaddr, std::size_t symndx,
              int type, int16_t offset = 0) {
    reloc r;
    r.r_vaddr = vaddr;
    r.r_symndx = static_cast<uint32_t>(symndx);
    r.r_offset = offset;
    r.r_type = static_cast<uint16_t>(type);
    obj.coff().cReloc[section].push_back(r);
}

// Reads a section back as little-endian words: bytes 07 EC give 0xEC07. A missing section gives an
// empty vector, so the caller's comparison fails instead of the access; an odd last byte is left
// out.
std::vector<uint16_t> wordsOf(const Coff& coff, const std::string& section) {
    std::vector<uint16_t> words;
    auto it = coff.cRawData.find(section);
    if (it == coff.cRawData.end()) return words;
    const Data& d = it->second;
    for (uint32_t i = 0; i + 1 < d.size(); i += 2)
        words.push_back(static_cast<uint16_t>(d.bytes()[i] | d.bytes()[i + 1] << 8));
    return words;
}

std::vector<uint8_t> le(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

// The order in FILES puts a.o's .code before b.o's, on which the expected addresses rest. gpr
// starts above the access bank, so a variable placed there needs the access bit set.
const char* const q8xScript =
    "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
    "ACCESSBANK NAME=acs START=0x0 END=0x5F\n"
    "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
    "FILES a.o b.o\n";

}  // namespace

// a.o calls helper in b.o and branches inside its own code; one word gets
// two relocations, each on its own bits. b.o's piece of .code lies behind
// a.o's, so its branch distance counts from its own loaded start.
TEST(Relocate, Q8xLinkPatchesEveryInputsRawData) {
    ScratchDir dir;
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    ObjectBuilder a(q8x);
    // Operand fields are left 0, so what appears in them afterwards comes from a relocation. Six
    // words make 12 bytes: loaded at 2, this piece ends where b.o's begins, at 14.
    int code = a.section(".code", STYP_TEXT,
                         le({0xEC00, 0xF000, 0xD000, 0x6E00, 0x0000, 0xE000}));
    int vars = a.section(".udata", STYP_BSS, 4u);
    std::size_t main = a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    std::size_t helper = a.symbol("helper", 0, N_UNDEF, C_EXT, FCN);
    std::size_t count = a.symbol("count", 2, static_cast<int16_t>(vars), C_STAT);
    addReloc(a, ".code", 0, helper, RELOCT_CALL);
    addReloc(a, ".code", 2, helper, RELOCT_CALL2);
    addReloc(a, ".code", 4, main, RELOCT_BRA);
    // RELOCT_F puts the low byte of 0x102 into the word and RELOCT_ACCESS sets bit 8: 0x6E00
    // becomes 0x6F02. Each must keep the bits the other wrote.
    addReloc(a, ".code", 6, count, RELOCT_F);
    addReloc(a, ".code", 6, count, RELOCT_ACCESS);
    addReloc(a, ".code", 8, helper, RELOCT_ALL, 1);
    addReloc(a, ".code", 10, main, RELOCT_CONDBRA, 2);
    a.write(dir.file("a.o"));

    ObjectBuilder b(q8x);
    int code2 = b.section(".code", STYP_TEXT, le({0x0000, 0xD000}));
    std::size_t h = b.symbol("helper", 0, static_cast<int16_t>(code2), C_EXT, FCN);
    // The word is loaded at 14 + 2 = 16, so the distance is (14 - 16 - 2) / 2 = -2, or 0x7FE in 11
    // bits. Counting from a.o's start would place it at 4 and give +4.
    addReloc(b, ".code", 2, h, RELOCT_BRA);
    b.write(dir.file("b.o"));

    dir.write("a.lkr", q8xScript);
    RunResult r = runKavrin(dir.path(), {"a.lkr", "/q"});
    ASSERT_EQ(r.out, "");
    ASSERT_EQ(r.status, 0);
    auto out = Coff::make(dir.file("a.out"));
    ASSERT_TRUE(out);
    // .code behind the 2-byte table: main at 2, helper at 14 (word 7); count
    // at 0x102 in banked RAM.
    EXPECT_EQ(out->cScnHdr[".code"].s_paddr, 2u);
    EXPECT_EQ(out->cScnHdr[".udata"].s_paddr, 0x100u);
    // Negative distances are cut to their field: -3 is 0x7FD in the 11 bits of bra, -5 is 0xFB in
    // the 8 bits of bc.
    EXPECT_EQ(wordsOf(*out, ".code"), (std::vector<uint16_t>{
                                          0xEC07,  // call helper: word address 7
                                          0xF000,  // its second word: bits 9-20 are 0
                                          0xD7FD,  // bra main from 6: (2 - 6 - 2) / 2
                                          0x6F02,  // movwf count, banked
                                          0x000F,  // helper + 1
                                          0xE0FB,  // bc main+2 from 12: (4 - 12 - 2) / 2
                                          0x0000,
                                          0xD7FE,  // b.o's bra to helper from 16
                                      }));
}

TEST(Relocate, RefusalsNameTheFileAndSection) {
    uint16_t q8x = procTypeOf(INSTSET_Q8X);
    struct Case {
        const char* what;
        int type;
        uint32_t vaddr;
        uint32_t symndx;  // of the object: 0 main, 1 main's auxiliary slot, 2 far
        std::string message;
    } cases[] = {
        {"branch out of range", RELOCT_BRA, 0, 2,
         "file './a.o', section '.code', Symbol 'far' out of range of relative branch "
         "instruction."},
        {"type of another family", RELOCT_PAGESEL, 0, 2,
         "file './a.o', section '.code', unsupported relocation type."},
        {"word past the end of the data", RELOCT_LOW, 4, 2,
         "file './a.o', section '.code', relocation at 0x00000004 patches a word outside the "
         "section's raw data."},
        {"word across the end of the data", RELOCT_ALL, 3, 2,
         "file './a.o', section '.code', relocation at 0x00000003 patches a word outside the "
         "section's raw data."},
        {"auxiliary slot for a symbol", RELOCT_LOW, 0, 1,
         "file './a.o', section '.code', relocation at 0x00000000 names symbol index 1, which "
         "is not a symbol of the file."},
        {"plain symbol for a section size", RELOCT_SCNSZ_LOW, 0, 2,
         "file './a.o', section '.code', symbol 'far' is not a section reference; a section "
         "size or end relocation needs one."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ObjectBuilder a(q8x);
        // Four bytes of data: a word at 4 begins past the end, while a word at 3 has its low byte
        // inside and its high byte outside.
        int code = a.section(".code", STYP_TEXT, 4u);
        // An 11-bit signed distance reaches 1023 words forward. From .code near the start of the
        // page, 0x4000 is some 8190 words away, so the branch case cannot fit.
        int farCode = a.section("far", STYP_TEXT | STYP_ABS, 2u, 0x4000);
        a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
        // The auxiliary slot is added by hand: main announces it in n_numaux, and the table and
        // the kind list grow together so that their indexes stay in step. This puts 'far' at index
        // 2, as the cases expect.
        a.coff().cSymbolTbl[0].n_numaux = 1;
        a.coff().cSymbolTbl.push_back(fromAux(aux_fcn{}));
        a.coff().cSymbolKind.push_back(AUX_FCN);
        a.symbol("far", 0, static_cast<int16_t>(farCode), C_STAT);
        addReloc(a, ".code", c.vaddr, c.symndx, c.type);
        a.write(dir.file("a.o"));
        dir.write("a.lkr",
                  "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
                  "DATABANK NAME=gpr START=0x100 END=0x1FF\n"
                  "FILES a.o\n");
        RunResult r = runKavrin(dir.path(), {"a.lkr", "/m", "a.map"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, failure(c.message)) << c.what;
        EXPECT_FALSE(dir.exists("a.out")) << c.what;
        // The placement reached before the failure is on disk.
        EXPECT_NE(dir.read("a.map").find("Linker Error Map File"), std::string::npos) << c.what;
        EXPECT_NE(dir.read("a.map").find("      .code "), std::string::npos) << c.what;
    }
}

// The 12-bit core calls only into the lower half of a page; the check runs
// before patching and only for that family and only for calls.
TEST(Relocate, CallsIntoTheUpperHalfOfAPageOnTheTwelveBitCore) {
    // A page has 0x200 words, so an address lies in the upper half when bit 8 is set: 0x0280
    // passes, 0x0300 does not. The addend counts too: 0x00FE + 2 = 0x0100 is refused.
    struct Case {
        const char* what;
        InstSet set;
        int type;
        uint32_t target;
        int16_t addend;
        bool refused;
    } cases[] = {
        {"page start", INSTSET_Q5X, RELOCT_CALL, 0x0000, 0, false},
        {"last of the lower half", INSTSET_Q5X, RELOCT_CALL, 0x00FF, 0, false},
        {"lower half of the second page", INSTSET_Q5X, RELOCT_CALL, 0x0280, 0, false},
        {"first of the upper half", INSTSET_Q5X, RELOCT_CALL, 0x0100, 0, true},
        {"end of the page", INSTSET_Q5X, RELOCT_CALL, 0x01FF, 0, true},
        {"upper half of the second page", INSTSET_Q5X, RELOCT_CALL, 0x0300, 0, true},
        {"addend into the upper half", INSTSET_Q5X, RELOCT_CALL, 0x00FE, 2, true},
        {"goto into the upper half", INSTSET_Q5X, RELOCT_GOTO, 0x0100, 0, false},
        {"another family", INSTSET_Q6X, RELOCT_CALL, 0x0100, 0, false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ObjectBuilder a(procTypeOf(c.set));
        int code = a.section(".code", STYP_TEXT, le({0x0900}));
        // The absolute section fixes the target at exactly c.target, and the symbol's value is
        // that same address, not an offset into the section.
        int farCode = a.section("sub", STYP_TEXT | STYP_ABS, le({0x0800}), c.target);
        a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
        std::size_t sub =
            a.symbol("subroutine", c.target, static_cast<int16_t>(farCode), C_EXT, FCN);
        addReloc(a, ".code", 0, sub, c.type, c.addend);
        a.write(dir.file("a.o"));
        dir.write("a.lkr",
                  "CODEPAGE NAME=page START=0x0 END=0x3FF\n"
                  "DATABANK NAME=gpr START=0x10 END=0x1F\n"
                  "FILES a.o\n");
        RunResult r = runKavrin(dir.path(), {"a.lkr"});
        if (c.refused) {
            EXPECT_EQ(r.out, failure("file './a.o', section '.code', performs a call to \n "
                                     "symbol 'subroutine' which is not in the lower half of "
                                     "a page."))
                << c.what;
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_FALSE(dir.exists("a.out")) << c.what;
        } else {
            EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
        }
    }
}

TEST(Relocate, OnlyTheFirstOffendingCallIsReported) {
    ScratchDir dir;
    uint16_t q5x = procTypeOf(INSTSET_Q5X);
    for (const char* name : {"a", "b"}) {
        ObjectBuilder obj(q5x);
        int code = obj.section(std::string(".") + name, STYP_TEXT, le({0x0900}));
        // An absolute symbol needs no section to hold it. 0x180 has bit 8 set, so it lies in the
        // upper half of the first page.
        std::size_t target = obj.symbol(std::string("up_") + name, 0x180, N_ABS, C_EXT);
        obj.symbol(name, 0, static_cast<int16_t>(code), C_EXT, FCN);
        addReloc(obj, std::string(".") + name, 0, target, RELOCT_CALL);
        obj.write(dir.file(std::string(name) + ".o"));
    }
    // b.o is listed first though it was written second, so the expected message shows that the
    // order of FILES decides which call is found first.
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x3FF\n"
              "DATABANK NAME=gpr START=0x10 END=0x1F\n"
              "FILES b.o a.o\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr"});
    EXPECT_EQ(r.out, failure("file './b.o', section '.b', performs a call to \n symbol 'up_b' "
                             "which is not in the lower half of a page."));
}

// Bank and page selection words generated for the link device of a 14-bit
// core link, into the executable.
TEST(Relocate, Q6xBankSelectionWordsReachTheExecutable) {
    // Takes the first 14-bit device with four banks instead of naming one; device stays 0 when
    // there is none, and the assertion then stops the test.
    DvsProc device = 0;
    for (DvsProc p = 1; p <= DVSPROC_COUNT && !device; ++p)
        if (getInstSet(p) == INSTSET_Q6X && getNumberOfBanks(p) == 4) device = p;
    ASSERT_NE(device, 0);
    ScratchDir dir;
    ObjectBuilder a(getDvsProcType(device));
    // Words 0 and 1 are room for the bank selection pair, words 3 and 4 for the page selection
    // pair: one relocation fills both words of its pair.
    int code = a.section(".code", STYP_TEXT, le({0, 0, 0x0080, 0, 0}));
    int vars = a.section("bank3", STYP_BSS | STYP_ABS, 4u, 0x1A0);
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    std::size_t v = a.symbol("v", 0x1A0, static_cast<int16_t>(vars), C_STAT);
    addReloc(a, ".code", 0, v, RELOCT_BANKSEL);
    addReloc(a, ".code", 4, v, RELOCT_F, 2);
    addReloc(a, ".code", 6, v, RELOCT_PAGESEL);
    a.write(dir.file("a.o"));
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x7FF\n"
              "DATABANK NAME=gpr0 START=0x20 END=0x7F\n"
              "DATABANK NAME=gpr3 START=0x1A0 END=0x1EF\n"
              "FILES a.o\n");
    RunResult r = runKavrin(dir.path(), {"/q", "a.lkr"});
    ASSERT_EQ(r.out, "");
    auto out = Coff::make(dir.file("a.out"));
    ASSERT_TRUE(out);
    // v lies in bank 3, 0x180 to 0x1FF, so bits 5 and 6 of register 3 are both set: 0x1683,
    // 0x1703. v + 2 = 0x1A2 leaves 0x22 in the 7-bit file field, giving 0x00A2. 0x3001 loads 1,
    // the high byte of 0x1A0, and 0x008A stores it in register 0x0A.
    EXPECT_EQ(wordsOf(*out, ".code"),
              (std::vector<uint16_t>{0x1683, 0x1703, 0x00A2, 0x3001, 0x008A}));
}
