// The partial map file a failed link leaves under the map file's name:
// written when external symbols cannot be bound, placement fails or a later
// step fails, with the regions as placement left them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "linker/tests/TestObjects.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

// COFF symbol type with "function" in the first derived-type field, just above the base type bits,
// which stay zero.
constexpr uint32_t FCN = DT_FCN << N_BTSHFT;

// Cuts the creation time out, from the end of the stamp up to the newline, which stays, so that
// the text can be compared whole whatever the clock says. Text without the stamp comes back
// unchanged and then differs from `top`.
std::string masked(std::string text) {
    const std::string stamp = "Map File - Created ";
    std::size_t at = text.find(stamp);
    if (at != std::string::npos) {
        std::size_t end = text.find('\n', at);
        text.replace(at + stamp.size(), end - at - stamp.size(), "<time>");
    }
    return text;
}

// Right-aligns the fields in fixed columns. An empty string still takes its full width, so the row
// of an empty region ends in blanks that the comparison counts. A row is 75 characters and the
// newline, well inside the buffer, as long as no field outgrows its column.
std::string row(const char* a, const char* b, const char* c, const char* d, const char* e,
                const char* f) {
    char line[200];
    std::snprintf(line, sizeof line, "%10s %10s %10s %20s %10s %10s\n", a, b, c, d, e, f);
    return line;
}

std::string heading() {
    return row("Memory", "Start", "End", "Section", "Address", "Size(Bytes)") +
           row("---------", "---------", "---------", "---------", "---------", "---------");
}

// Compared with the output of masked(), hence the literal <time>.
const std::string top = "KAVRIN 4.03, Linker\n"
                        "Linker Error Map File - Created <time>\n"
                        "\n"
                        "*Warning* - This is only a partial map file due to a link time error.\n"
                        "   Only sections which were allocated prior to the error are shown "
                        "below.\n"
                        "\n";

// The expected rows repeat these names and bounds, so both change together. END is inclusive: gpr
// runs from 0x100 to 0x17F and holds 0x80 bytes.
const char* const script =
    "CODEPAGE NAME=page START=0x0 END=0x3F\n"
    "CODEPAGE NAME=high START=0x40 END=0x7F PROTECTED\n"
    "ACCESSBANK NAME=acs START=0x0 END=0x1F\n"
    "DATABANK NAME=gpr START=0x100 END=0x17F\n"
    "DATABANK NAME=gpr2 START=0x200 END=0x27F\n"
    "FILES a.o\n";

}  // namespace

TEST(ErrorMap, UndefinedSymbolLeavesEveryRegionEmpty) {
    ScratchDir dir;
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    int code = a.section(".code", STYP_TEXT, 4u);
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    // Nothing defines this name, so the link stops before placement and even .code, which would
    // fit, is absent from the map.
    a.symbol("missing", 0, N_UNDEF, C_EXT, FCN);
    a.write(dir.file("a.o"));
    dir.write("a.lkr", script);
    RunResult r = runKavrin(dir.path(), {"/q", "a.lkr", "/m", "a.map"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("a.out"));
    // Regions are grouped by kind. A blank line follows each region and another closes the group.
    // The script has no share bank, so that group is a bare title without column headings.
    EXPECT_EQ(masked(dir.read("a.map")),
              top + "CODEPAGES:\n" + heading() + row("page", "0x000000", "0x00003f", "", "", "") +
                  "\n" + row("high", "0x000040", "0x00007f", "", "", "") + "\n\n" +
                  "SHAREBANKS:\n\n" +
                  "DATABANKS:\n" + heading() + row("gpr", "0x000100", "0x00017f", "", "", "") +
                  "\n" + row("gpr2", "0x000200", "0x00027f", "", "", "") + "\n\n" +
                  "ACCESSBANKS:\n" + heading() + row("acs", "0x000000", "0x00001f", "", "", "") +
                  "\n\n");

    // Without a map file nothing is written.
    std::filesystem::remove(dir.file("a.map"));
    // The same failing link without /m. The first run's map had to go before it, or the check
    // below would find that one.
    RunResult none = runKavrin(dir.path(), {"/q", "a.lkr"});
    EXPECT_EQ(none.status, 1);
    EXPECT_FALSE(dir.exists("a.map"));
}

// Placement goes absolute sections first, then the table, then the rest
// largest first: the section too large for every bank fails after those.
TEST(ErrorMap, FailedPlacementShowsWhatWasPlaced) {
    ScratchDir dir;
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    int code = a.section(".code", STYP_TEXT, 4u);
    a.section("vectors", STYP_TEXT | STYP_ABS, 2u, 0x10);
    // 0x90 bytes against banks of 0x80. As the largest relocatable section it is tried before
    // .code and small, so neither of those is placed although both would fit.
    a.section("huge", STYP_BSS, 0x90u);
    a.section("small", STYP_BSS, 2u);
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    a.write(dir.file("a.o"));
    dir.write("a.lkr", script);
    RunResult r = runKavrin(dir.path(), {"/q", "a.lkr", "/m", "a.map"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("a.out"));
    // Rows follow the address, not the order of placement: .cinit at 0 precedes vectors at 0x10,
    // which was placed first. Only a region's first row carries its name and bounds.
    EXPECT_EQ(masked(dir.read("a.map")),
              top + "CODEPAGES:\n" + heading() +
                  row("page", "0x000000", "0x00003f", ".cinit", "0x000000", "0x000002") +
                  row("", "", "", "vectors", "0x000010", "0x000002") + "\n" +
                  row("high", "0x000040", "0x00007f", "", "", "") + "\n\n" + "SHAREBANKS:\n\n" +
                  "DATABANKS:\n" + heading() + row("gpr", "0x000100", "0x00017f", "", "", "") +
                  "\n" + row("gpr2", "0x000200", "0x00027f", "", "", "") + "\n\n" +
                  "ACCESSBANKS:\n" + heading() + row("acs", "0x000000", "0x00001f", "", "", "") +
                  "\n\n");
}

// A step after placement that fails still leaves the partial map: here the
// executable cannot be written, and the map shows every placed section.
TEST(ErrorMap, FailureAfterPlacementLeavesThePartialMap) {
    ScratchDir dir;
    ObjectBuilder a(procTypeOf(INSTSET_Q8X));
    int code = a.section(".code", STYP_TEXT, 4u);
    a.section("small", STYP_BSS, 2u);
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    a.write(dir.file("a.o"));
    dir.write("a.lkr", script);
    // The folder `missing` does not exist, so only the executable fails; the map goes to the
    // scratch directory itself.
    RunResult r = runKavrin(dir.path(), {"/q", "a.lkr", "/m", "a.map", "/o", "missing/a.out"});
    EXPECT_EQ(r.status, 1);
    // .cinit takes bytes 0 and 1, so .code starts at 2. The heading still calls the map partial,
    // though every section has its address.
    EXPECT_EQ(masked(dir.read("a.map")),
              top + "CODEPAGES:\n" + heading() +
                  row("page", "0x000000", "0x00003f", ".cinit", "0x000000", "0x000002") +
                  row("", "", "", ".code", "0x000002", "0x000004") + "\n" +
                  row("high", "0x000040", "0x00007f", "", "", "") + "\n\n" + "SHAREBANKS:\n\n" +
                  "DATABANKS:\n" + heading() + row("gpr", "0x000100", "0x00017f", "small", "0x000100", "0x000002") +
                  "\n" + row("gpr2", "0x000200", "0x00027f", "", "", "") + "\n\n" +
                  "ACCESSBANKS:\n" + heading() + row("acs", "0x000000", "0x00001f", "", "", "") +
                  "\n\n");
}
