// The map file of a complete link, compared line by line with its creation
// time masked.
#include <gtest/gtest.h>

#include "linker/MapFile.h"
#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

// Replaces what stands between the creation stamp and the end of its line with "<time>", so that
// the map of any run compares equal. Text without the stamp comes back unchanged, and the
// comparison then shows the difference.
std::string masked(std::string text) {
    const std::string stamp = "Linker Map File - Created ";
    std::size_t at = text.find(stamp);
    if (at != std::string::npos) {
        std::size_t end = text.find('\n', at);
        // The count stops short of the newline, so the following lines stay as they are. With no
        // newline, end would be npos and replace would cut at the end of the string.
        text.replace(at + stamp.size(), end - at - stamp.size(), "<time>");
    }
    return text;
}

}  // namespace

TEST(MapFile, FourTablesOfAQ6xLink) {
    ScratchDir dir;
    uint16_t q6x = procTypeOf(INSTSET_Q6X);
    constexpr uint32_t FCN = DT_FCN << N_BTSHFT;
    ObjectBuilder a(q6x);
    a.fileSymbol("a.c");
    // section() returns the number by which symbols name their section, so a section has to be
    // added before the symbols that lie in it.
    int code = a.section(".code", STYP_TEXT, 8u);
    // Each data byte takes a whole program word in the initial-value image: these 3 bytes become
    // the 6 bytes of .idata_i.
    int idata = a.section(".idata", STYP_DATA, {0x01, 0x80, 0xFF});
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    a.symbol("counter", 1, static_cast<int16_t>(idata), C_STAT);
    a.symbol("loop", 2, static_cast<int16_t>(code), C_LABEL);
    a.eofSymbol();
    // Added after the end of the .file pair, so its File column is empty, while main, loop and
    // counter show a.c.
    a.symbol("outside", 0, static_cast<int16_t>(idata), C_EXT);
    a.symbol("undefined_ref", 0, N_UNDEF, C_EXT);
    // An absolute symbol gets no row in either symbol table.
    a.symbol("absolute", 5, N_ABS, C_EXT);
    a.write(dir.file("a.o"));
    ObjectBuilder b(q6x);
    b.section(".code", STYP_TEXT, 4u);
    // Takes 0x30-0x31 first and splits the page into 0x00-0x2F and 0x32-0x3F. The 8 words of
    // .cinit go into the smaller upper hole, the 4 + 2 words of both .code pieces exactly fill
    // 0x3A-0x3F, and the 3-word image goes to 0x00.
    int vec = b.section("vectors", STYP_TEXT | STYP_ABS, 4u, 0x30);
    b.section(".empty", STYP_TEXT, 0u);
    // Defines the name a.o only refers to, so each table has one row for it. Its value 1 is
    // printed as it stands, without the 0x30 of its absolute section, whereas loop's 2 is added to
    // .code at 0x3A and gives 0x3C.
    b.symbol("undefined_ref", 1, static_cast<int16_t>(vec), C_EXT);
    b.write(dir.file("b.o"));
    // Both code pages count as program memory, the protected one too: 0x40 + 0x40 = 128 addresses.
    // Used are 3 + 16 = 19, and 14.8% is printed as 14%.
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x3F\n"
              "CODEPAGE NAME=boot START=0x40 END=0x7F PROTECTED\n"
              "DATABANK NAME=gpr START=0x20 END=0x6F\n"
              "FILES a.o b.o\n");
    RunResult r = runKavrin(dir.path(), {"/q", "a.lkr", "/m", "a.map"});
    // /q suppresses the banner, so any output is a message; comparing it before the status puts
    // that message into the test report.
    ASSERT_EQ(r.out, "");
    ASSERT_EQ(r.status, 0);
    // The absolute section first, then the table, the rest largest first, and
    // the image and the empty section last; a label listed as static; symbols
    // outside a .file pair, undefined and absolute ones as the rules say.
    EXPECT_EQ(masked(dir.read("a.map")),
        "KAVRIN 4.03, Linker\n"
        "Linker Map File - Created <time>\n"
        "\n"
        "                                 Section Info\n"
        "                  Section       Type    Address   Location Size(Bytes)\n"
        "                ---------  ---------  ---------  ---------  ---------\n"
        "                 .idata_i    romdata   0x000000    program   0x000006\n"
        "                   .empty       code   0x000003    program   0x000000\n"
        "                  vectors       code   0x000030    program   0x000004\n"
        "                   .cinit    romdata   0x000032    program   0x000010\n"
        "                    .code       code   0x00003a    program   0x00000c\n"
        "                   .idata      idata   0x000020       data   0x000003\n"
        "\n"
        "\n"
        "\n"
        "                              Program Memory Usage \n"
        "                               Start         End      \n"
        "                           ---------   ---------      \n"
        "                            0x000000    0x000002      \n"
        "                            0x000030    0x00003f      \n"
        "            19 out of 128 program addresses used, program memory utilization is 14%\n"
        "\n"
        "\n"
        "\n"
        "                              Symbols - Sorted by Name\n"
        "                     Name    Address   Location    Storage File                     \n"
        "                ---------  ---------  ---------  --------- ---------                \n"
        "                     loop   0x00003c    program     static a.c                      \n"
        "                     main   0x00003a    program     extern a.c                      \n"
        "            undefined_ref   0x000001    program     extern                          \n"
        "                  counter   0x000021       data     static a.c                      \n"
        "                  outside   0x000020       data     extern                          \n"
        "\n"
        "\n"
        "\n"
        "                              Symbols - Sorted by Address\n"
        "                     Name    Address   Location    Storage File                     \n"
        "                ---------  ---------  ---------  --------- ---------                \n"
        "            undefined_ref   0x000001    program     extern                          \n"
        "                     main   0x00003a    program     extern a.c                      \n"
        "                     loop   0x00003c    program     static a.c                      \n"
        "                  outside   0x000020       data     extern                          \n"
        "                  counter   0x000021       data     static a.c                      \n"
        "\n"
        "\n");
}

namespace {

// The program-memory usage part of the map of an output with the given code
// sections (address, size in bytes).
std::string usageOf(const std::vector<std::pair<uint32_t, uint32_t>>& sections,
                    unsigned long progMemSize, InstSet set) {
    // Fills the output object by hand instead of linking, so a case can choose addresses, odd
    // sizes and a memory size of 0 freely.
    ScratchDir dir;
    Coff out;
    out.cOptHdr.proc_type = procTypeOf(set);
    int n = 0;
    for (auto [address, size] : sections) {
        // Numbers start at 1, since 0 is N_UNDEF in COFF. The same name has to key both the number
        // table and the header table.
        std::string name = "s" + std::to_string(++n);
        out.cScnNum[n] = name;
        scnhdr& hdr = out.cScnHdr[name];
        hdr.s_paddr = address;
        hdr.s_size = size;
        hdr.s_flags = STYP_TEXT;
    }
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(linker::MapFile::write(dir.file("m.map"), out, progMemSize));
    std::string map = dir.read("m.map");
    std::size_t from = map.find("Program Memory Usage");
    // The pattern is 16 characters long, so this lands on the first row after the dashes.
    // Searching from the heading skips the dashed lines of the section table.
    from = map.find("---------      \n", from) + 16;
    return map.substr(from, map.find("\n\n", from) - from);
}

}  // namespace

// Adjacent sections share one row: 8 bytes at 0x0 are words 0-3 and 6 bytes at 0x4 are words 4-6.
// A gap of one address gives two rows, an empty section gives none, and a memory size of 0 reports
// 100% instead of dividing by zero. On Q6X 3 bytes round up to 2 addresses; on Q8X they are 3.
TEST(MapFile, ProgramMemoryUsage) {
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> sections;
        unsigned long size;
        InstSet set;
        std::string usage;
    } cases[] = {
        {{{0x0, 8}, {0x4, 6}}, 100, INSTSET_Q6X,
         "                            0x000000    0x000006      \n"
         "            7 out of 100 program addresses used, program memory utilization is 7%"},
        {{{0x0, 8}, {0x5, 6}}, 0, INSTSET_Q6X,
         "                            0x000000    0x000003      \n"
         "                            0x000005    0x000007      \n"
         "            7 out of 0 program addresses used, program memory utilization is 100%"},
        {{{0x10, 3}, {0x20, 0}}, 6, INSTSET_Q8X,
         "                            0x000010    0x000012      \n"
         "            3 out of 6 program addresses used, program memory utilization is 50%"},
        {{{0x10, 3}}, 100, INSTSET_Q6X,
         "                            0x000010    0x000011      \n"
         "            2 out of 100 program addresses used, program memory utilization is 2%"},
        {{}, 100, INSTSET_Q6X,
         "            0 out of 100 program addresses used, program memory utilization is 0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(usageOf(c.sections, c.size, c.set), c.usage);
}
