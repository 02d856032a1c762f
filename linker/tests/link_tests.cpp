// Whole links run through the real kavrin program on objects built with the
// object model: placement, the initialised-data table, fill sections, the
// executable's headers, library members and the checks that refuse a link.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "linker/tests/TestObjects.h"
#include "objfile/Archive.h"
#include "objfile/Version.h"

using namespace linkertest;

namespace {

// Why an output in a folder that does not exist cannot be made.
const std::string kNoDir = ": cannot create a file in 'nodir': No such file or directory.";

std::string banner() { return Version::linker() + "\n" + Version::notice() + "\n"; }

std::string failure(const std::string& message) {
    return banner() + "Error - " + message + "\nErrors    : 1\n\n";
}

const std::string success = "Errors    : 0\n\n";

std::unique_ptr<Coff> readOutput(const ScratchDir& dir, const std::string& name) {
    return Coff::make(dir.file(name));
}

std::vector<uint8_t> bytesOf(const Coff& coff, const std::string& section) {
    auto it = coff.cRawData.find(section);
    if (it == coff.cRawData.end()) return {};
    return std::vector<uint8_t>(it->second.bytes(), it->second.bytes() + it->second.size());
}

std::vector<std::string> sectionOrder(const Coff& coff) {
    std::vector<std::string> names;
    for (const auto& [n, name] : coff.cScnNum) names.push_back(name);
    return names;
}

uint32_t symbolValue(const Coff& coff, const std::string& name, int occurrence = 0) {
    for (std::size_t i = 0; i < coff.cSymbolTbl.size(); i += 1 + coff.cSymbolTbl[i].n_numaux)
        if (Coff::getName(coff.cSymbolTbl[i], coff.cStringTbl) == name && occurrence-- == 0)
            return coff.cSymbolTbl[i].n_value;
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

constexpr uint32_t FCN = DT_FCN << N_BTSHFT;

// Two Q6X objects: a.o with code, an idata section and a call to helper;
// b.o with more of the same code section, helper and a udata section.
void writeQ6xObjects(const ScratchDir& dir) {
    uint16_t q6x = procTypeOf(INSTSET_Q6X);
    ObjectBuilder a(q6x);
    a.fileSymbol("a.c");
    int code = a.section(".code", STYP_TEXT, {0x01, 0x30, 0x02, 0x30, 0x03, 0x30, 0x04, 0x30});
    int idata = a.section(".idata", STYP_DATA, {0x01, 0x80, 0xFF});
    a.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    a.symbol("counter", 1, static_cast<int16_t>(idata), C_STAT);
    a.symbol("helper", 0, N_UNDEF, C_EXT, FCN);
    a.eofSymbol();
    a.line(".code", 10, 2);
    a.write(dir.file("a.o"));

    ObjectBuilder b(q6x);
    int code2 = b.section(".code", STYP_TEXT, {0x05, 0x30, 0x06, 0x30});
    int udata = b.section(".udata", STYP_BSS, 2u);
    b.symbol("helper", 0, static_cast<int16_t>(code2), C_EXT, FCN);
    b.symbol("buffer", 0, static_cast<int16_t>(udata), C_EXT);
    b.write(dir.file("b.o"));
}

}  // namespace

TEST(Link, Q6xObjectsUnderOneCodePageAndOneDataBank) {
    ScratchDir dir;
    writeQ6xObjects(dir);
    dir.write("q6x.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x3F FILL=0x3FFF\n"
              "DATABANK NAME=gpr START=0x20 END=0x6F\n"
              "FILES a.o b.o\n");
    RunResult r = runKavrin(dir.path(), {"q6x.lkr", "/o", "q6x.out"});
    ASSERT_EQ(r.out, banner() + success);
    ASSERT_EQ(r.status, 0);

    auto out = readOutput(dir, "q6x.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cFileHdr.f_flags, F_EXEC);
    EXPECT_EQ(out->cOptHdr.vstamp, 40300u);
    EXPECT_EQ(out->cOptHdr.proc_type, procTypeOf(INSTSET_Q6X));
    EXPECT_EQ(out->cOptHdr.rom_width_bits, 14u);
    EXPECT_EQ(out->cOptHdr.ram_width_bits, 8u);

    // Numbered in order of first appearance, each idata section followed by
    // its image, then the table, then the fill sections.
    EXPECT_EQ(sectionOrder(*out), (std::vector<std::string>{".code", ".idata", ".idata_i",
                                                            ".udata", ".cinit", ".fill_1"}));
    // The table first, then the rest largest first, the image after them.
    struct Placed {
        const char* name;
        uint32_t paddr, size, flags;
    } placed[] = {
        {".cinit", 0x00, 16, STYP_DATA_ROM}, {".code", 0x08, 12, STYP_TEXT},
        {".idata", 0x20, 3, STYP_DATA},      {".udata", 0x23, 2, STYP_BSS},
        {".idata_i", 0x0E, 6, STYP_DATA_ROM}, {".fill_1", 0x11, 94, STYP_TEXT},
    };
    for (const Placed& p : placed) {
        const scnhdr& hdr = out->cScnHdr[p.name];
        EXPECT_EQ(hdr.s_paddr, p.paddr) << p.name;
        EXPECT_EQ(hdr.s_size, p.size) << p.name;
        EXPECT_EQ(hdr.s_flags, p.flags) << p.name;
    }

    // One table entry: image at word 0x0E, data at 0x20, 3 bytes; every byte
    // a RETLW word on the 14-bit core.
    EXPECT_EQ(bytesOf(*out, ".cinit"),
              (std::vector<uint8_t>{0x01, 0x34, 0x00, 0x34, 0x0E, 0x34, 0x00, 0x34, 0x20, 0x34,
                                    0x00, 0x34, 0x03, 0x34, 0x00, 0x34}));
    EXPECT_EQ(bytesOf(*out, ".idata_i"),
              (std::vector<uint8_t>{0x01, 0x34, 0x80, 0x34, 0xFF, 0x34}));
    EXPECT_EQ(bytesOf(*out, ".code"), (std::vector<uint8_t>{0x01, 0x30, 0x02, 0x30, 0x03, 0x30,
                                                            0x04, 0x30, 0x05, 0x30, 0x06, 0x30}));
    std::vector<uint8_t> fill = bytesOf(*out, ".fill_1");
    ASSERT_EQ(fill.size(), 94u);
    for (std::size_t i = 0; i < fill.size(); i += 2) {
        EXPECT_EQ(fill[i], 0xFF);
        EXPECT_EQ(fill[i + 1], 0x3F);
    }

    // Symbols carry their final addresses; the reference takes its definition's.
    EXPECT_EQ(symbolValue(*out, "main"), 0x08u);
    EXPECT_EQ(symbolValue(*out, "helper", 0), 0x0Cu);
    EXPECT_EQ(symbolValue(*out, "helper", 1), 0x0Cu);
    EXPECT_EQ(symbolValue(*out, "counter"), 0x21u);
    EXPECT_EQ(symbolValue(*out, "buffer"), 0x23u);
    ASSERT_EQ(out->cLineInfo[".code"].size(), 1u);
    EXPECT_EQ(out->cLineInfo[".code"][0].l_paddr, 0x0Au);
}

namespace {

const char* const q8xScript =
    "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
    "CODEPAGE NAME=config START=0x300000 END=0x30000D PROTECTED\n"
    "DATABANK NAME=gpr START=0x100 END=0x1FF\n";

// A Q8X object with one code section of `size` bytes defining `defines` and
// referring to every name of `refs`.
ObjectBuilder q8xObject(const std::string& defines, std::vector<std::string> refs = {},
                        uint16_t flags = 0, const std::string& section = ".code") {
    ObjectBuilder obj(procTypeOf(INSTSET_Q8X), flags);
    int code = obj.section(section, STYP_TEXT, 4u);
    if (!defines.empty()) obj.symbol(defines, 0, static_cast<int16_t>(code), C_EXT, FCN);
    for (const std::string& ref : refs) obj.symbol(ref, 0, N_UNDEF, C_EXT, FCN);
    return obj;
}

void writeLibrary(const ScratchDir& dir, const std::string& name,
                  std::vector<std::pair<std::string, ObjectBuilder>> members) {
    Archive lib;
    lib.cName = dir.file(name);
    for (auto& [member, obj] : members) {
        obj.coff().cName = member;
        obj.coff().preWrite();
        lib.cCoffs.push_back(std::make_unique<Coff>(obj.coff()));
    }
    ASSERT_TRUE(lib.makeSymbols());
    ASSERT_TRUE(lib.write());
}

// The definitions of the executable in symbol-table order: the inputs are
// concatenated in link order, imported members last in import order.
std::vector<std::string> definitions(const Coff& coff) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < coff.cSymbolTbl.size(); i += 1 + coff.cSymbolTbl[i].n_numaux)
        if (Coff::isExtDefinition(coff.cSymbolTbl[i]))
            names.push_back(Coff::getName(coff.cSymbolTbl[i], coff.cStringTbl));
    return names;
}

}  // namespace

TEST(Link, LibraryMembersImportedSmallestNameFirstEarliestLibraryWins) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("libs"));
    q8xObject("main", {"zeta", "alpha"}).write(dir.file("main.o"));
    writeLibrary(dir, "libs/one.lib",
                 {{"m_zeta.o", q8xObject("zeta", {"beta"})},
                  {"m_alpha1.o", q8xObject("alpha", {}, 0, ".one")},
                  {"unused.o", q8xObject("unused")}});
    writeLibrary(dir, "libs/two.lib",
                 {{"m_alpha2.o", q8xObject("alpha", {}, 0, ".two")},
                  {"m_beta.o", q8xObject("beta")}});
    dir.write("a.lkr", std::string(q8xScript) + "LIBPATH libs\nFILES main.o one.lib two.lib\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr"});
    ASSERT_EQ(r.out, banner() + success);
    auto out = readOutput(dir, "a.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(definitions(*out), (std::vector<std::string>{"main", "alpha", "zeta", "beta"}));
    EXPECT_TRUE(out->cScnHdr.count(".one"));
    EXPECT_FALSE(out->cScnHdr.count(".two"));

    // A library is searched for in the library paths only.
    dir.write("b.lkr", std::string(q8xScript) + "FILES main.o libs/one.lib two.lib\n");
    RunResult missing = runKavrin(dir.path(), {"b.lkr"});
    EXPECT_EQ(missing.out, failure("could not find file 'two.lib'."));
}

TEST(Link, MembersOfTheSameNameStayApart) {
    ScratchDir dir;
    q8xObject("main", {"u1", "u2"}).write(dir.file("main.o"));
    writeLibrary(dir, "one.lib", {{"util.o", q8xObject("u1")}});
    writeLibrary(dir, "two.lib", {{"util.o", q8xObject("u2")}});
    dir.write("a.lkr", std::string(q8xScript) + "FILES main.o one.lib two.lib\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr", "/l", "."});
    ASSERT_EQ(r.out, banner() + success);
    auto out = readOutput(dir, "a.out");
    ASSERT_TRUE(out);
    // Each member's piece of .code lies behind the previous one.
    uint32_t main = symbolValue(*out, "main");
    EXPECT_EQ(symbolValue(*out, "u1"), main + 4);
    EXPECT_EQ(symbolValue(*out, "u2"), main + 8);
    EXPECT_EQ(out->cScnHdr[".code"].s_size, 12u);
}

TEST(Link, RefusedLinks) {
    uint16_t q8x = procTypeOf(INSTSET_Q8X), otherQ8x = procTypeOf(INSTSET_Q8X, 1);
    uint16_t q6x = procTypeOf(INSTSET_Q6X);
    auto object = [](uint16_t type, uint16_t flags = 0) {
        ObjectBuilder obj(type, flags);
        obj.section(".code", STYP_TEXT, 4u);
        return obj;
    };
    auto config = [&](const std::string& owner, const std::string& name, uint32_t address) {
        ObjectBuilder obj = object(q8x);
        obj.section(name, STYP_DATA_ROM, 2u, address);
        obj.coff().cScnHdr[name].s_flags |= STYP_ABS;
        obj.symbol(owner, 0, 1, C_EXT);
        return obj;
    };
    struct Case {
        const char* what;
        std::function<std::vector<ObjectBuilder>()> objects;
        std::string extra;
        std::string message;
    } cases[] = {
        {"two devices", [&] { return std::vector{object(q8x), object(otherQ8x)}; }, "",
         "processor types do not agree across all input files."},
        {"generic of another family", [&] { return std::vector{object(q8x), object(q6x, F_GENERIC)}; },
         "", "processor types do not agree across all input files."},
        {"mixed modes", [&] { return std::vector{object(q8x, F_GENERIC), object(q8x, F_EXTENDED)}; },
         "", "mixing extended and non-extended mode modules not allowed."},
        {"unknown device", [&] { return std::vector{object(q8x), object(0xFFFF)}; }, "",
         "Unsupported processor type in file './b.o'"},
        {"one address twice",
         [&] { return std::vector{config("x", ".config_300000_a", 0x300000),
                                  config("y", ".config_300000_b", 0x300000)}; },
         "", "Configuration settings have been specified for address 0x00300000 in more than "
             "one object module.  Found in './b.o', previously found in './a.o'"},
        {"two configuration sources",
         [&] { return std::vector{config("x", ".config", 0x300000),
                                  config("y", ".config_300001_b", 0x300001)}; },
         "", "Harlune's __CONFIG directive (found in './a.o') cannot be used with either Corvel "
             "Ostrum's #pragma config directive or Harlune's CONFIG directive (found in './b.o')"},
        {"double definition", [&] {
             auto a = object(q8x), b = object(q8x);
             a.symbol("twice", 0, 1, C_EXT);
             b.symbol("twice", 2, 1, C_EXT);
             return std::vector{a, b};
         }, "", "symbol 'twice' has multiple definitions."},
        {"defines _cinit", [&] {
             auto a = object(q8x);
             a.symbol("_cinit", 0, 1, C_EXT);
             return std::vector{a, object(q8x)};
         }, "", "symbol '_cinit' has multiple definitions."},
        {"undefined", [&] {
             auto a = object(q8x);
             a.symbol("_stksize", 0, N_UNDEF, C_EXT);
             return std::vector{a, object(q8x)};
         }, "", "could not find definition of symbol '_stksize' in file './a.o'."},
        {"section reference", [&] {
             auto a = object(q8x);
             a.symbol(".nowhere", 0, N_UNDEF, C_EXT);
             return std::vector{a, object(q8x)};
         }, "", "could not resolve section reference 'nowhere' in file './a.o'."},
        {"generated name", [&] {
             auto a = object(q8x);
             a.section(".cinit", STYP_DATA_ROM, 2u);
             return std::vector{a, object(q8x)};
         }, "", "section '.cinit' has a name that the linker reserves for a section it generates."},
        {"image name", [&] {
             auto a = object(q8x);
             a.section("tbl", STYP_DATA, 2u);
             a.section("tbl_i", STYP_DATA_ROM, 2u);
             return std::vector{a, object(q8x)};
         }, "", "section 'tbl_i' has a name that the linker reserves for a section it generates."},
        {"code in a data bank", [&] { return std::vector{object(q8x), object(q8x)}; },
         "SECTION NAME=.code RAM=gpr\n",
         "section '.code' contains code and can not have a 'RAM' memory attribute specified in "
         "the linker command file."},
        {"too big", [&] {
             auto a = object(q8x);
             a.section(".big", STYP_BSS, 0x101u);
             return std::vector{a, object(q8x)};
         }, "", "section '.big' can not fit the section. Section '.big' length=0x00000101"},
        {"odd absolute code", [&] {
             auto a = object(q8x);
             a.section(".abs", STYP_TEXT | STYP_ABS, 2u, 0x101);
             return std::vector{a, object(q8x)};
         }, "", "Absolute code section '.abs' must start at a word-aligned address."},
        {"section type", [&] {
             auto a = object(q8x), b = object(q8x);
             b.coff().cScnHdr[".code"].s_flags = STYP_DATA_ROM;
             return std::vector{a, b};
         }, "", "section types for '.code' do not match across input files."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<ObjectBuilder> objects = c.objects();
        objects[0].write(dir.file("a.o"));
        objects[1].write(dir.file("b.o"));
        dir.write("a.lkr", std::string(q8xScript) + c.extra + "FILES a.o b.o\n");
        RunResult r = runKavrin(dir.path(), {"a.lkr", "/m", "a.map"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, failure(c.message)) << c.what;
        EXPECT_FALSE(dir.exists("a.out")) << c.what;
    }
}

TEST(Link, StackStripAndOutputFailures) {
    ScratchDir dir;
    auto a = q8xObject("main", {"_stack", "_stksize"});
    a.line(".code", 1, 0);
    a.write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "STACK SIZE=0x20 RAM=gpr\nFILES a.o\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr", "/s", "/o", "s.out"});
    ASSERT_EQ(r.out, banner() + success);
    auto out = readOutput(dir, "s.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cFileHdr.f_flags, F_EXEC | F_LNNO | F_LSYMS);
    EXPECT_TRUE(out->cSymbolTbl.empty());
    EXPECT_TRUE(out->cLineInfo[".code"].empty());
    EXPECT_EQ(out->cScnHdr[".stack"].s_paddr, 0x100u);
    EXPECT_EQ(out->cScnHdr[".stack"].s_size, 0x20u);
    EXPECT_EQ(out->cScnHdr[".stack"].s_flags, STYP_BSS);

    // The executable cannot be written: an error and no half-written file.
    RunResult exe = runKavrin(dir.path(), {"a.lkr", "/o", "nodir/x.out"});
    EXPECT_EQ(exe.status, 1);
    EXPECT_EQ(exe.out, failure("Could not open Coff file 'nodir/x.out' for writing" + kNoDir));

    // The map file cannot be written: reported once, and the link fails
    // after the executable.
    RunResult map = runKavrin(dir.path(), {"a.lkr", "/o", "m.out", "/m", "nodir/m.map"});
    EXPECT_EQ(map.status, 1);
    EXPECT_EQ(map.out, failure("Could not open map file 'nodir/m.map' for writing" + kNoDir));
    EXPECT_TRUE(dir.exists("m.out"));
}

TEST(Link, FailedMapWriteIsAnError) {
    ScratchDir dir;
    q8xObject("main").write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o\n");
    // A device is written into, and one that takes nothing (a node like
    // /dev/full, made here) fails the write with its reason, once; it stays.
    const std::string node = dir.file("full");
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
        RunResult map = runKavrin(dir.path(), {"a.lkr", "/m", node});
        EXPECT_EQ(map.status, 1);
        EXPECT_EQ(map.out, failure("Could not write map file '" + node + "': No space left on device."));
        EXPECT_TRUE(std::filesystem::is_character_file(node));
    }

    ASSERT_EQ(runKavrin(dir.path(), {"a.lkr", "/o", "a.out", "/m", "a.map"}).status, 0);
    const std::string full = dir.read("a.map");
    const std::string executable = dir.read("a.out");
    ASSERT_LT(executable.size(), full.size());

    // The full map fails half-way (a file-size limit stands in for a full
    // disk), with a limit the partial map would pass and one it would not:
    // either way one error, the new executable in place, and the earlier
    // map as it was, never a cut one nor a partial one of a link that was
    // placed in full.
    for (long limit : {static_cast<long>(full.size()) - 1, static_cast<long>(executable.size())}) {
        SCOPED_TRACE(limit);
        dir.write("a.map", full);
        std::filesystem::remove(dir.file("a.out"));
        RunResult cut = runKavrin(dir.path(), {"a.lkr", "/o", "a.out", "/m", "a.map"}, limit);
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(cut.out, failure("Could not write map file 'a.map': File too large."));
        EXPECT_EQ(dir.read("a.map"), full);
        EXPECT_EQ(dir.read("a.out"), executable);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// An executable whose write the system cuts short (the file-size limit
// stands in for a full disk) names the system's reason; no executable and
// no temporary is left. Its code is larger than the stream's buffer, so the
// write fails on its way to the system, not only when the buffer is flushed.
TEST(Link, FailedExecutableWriteNamesTheReason) {
    ScratchDir dir;
    ObjectBuilder obj(procTypeOf(INSTSET_Q8X));
    int code = obj.section(".code", STYP_TEXT, 0x4000u);
    obj.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FCN);
    obj.write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o\n");
    RunResult cut = runKavrin(dir.path(), {"a.lkr", "/o", "a.out"}, 0x1000);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, banner() + "Error - Could not write Coff file 'a.out': File too large.\n"
                                  "Errors    : 1\n\n");
    EXPECT_FALSE(dir.exists("a.out"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    EXPECT_EQ(runKavrin(dir.path(), {"a.lkr", "/o", "a.out"}).status, 0);
}

namespace {

// Links a.lkr in `dir` with no option, /v and /q: the warnings show in the
// first two (counted under /v), /q silences them, and every section named in
// `placed` starts where the placement put it.
void expectWarnedUnlessQuiet(ScratchDir& dir, const std::string& warnings, int count,
                             const std::vector<std::pair<std::string, uint32_t>>& placed) {
    struct Case {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, banner() + warnings + success},
        {{"/v"}, banner() + warnings + "Errors    : 0\nWarnings  : " + std::to_string(count) + "\n\n"},
        {{"/q"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args{"a.lkr", "/o", "a.out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = runKavrin(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        auto out = readOutput(dir, "a.out");
        ASSERT_TRUE(out);
        for (const auto& [name, start] : placed) EXPECT_EQ(out->cScnHdr[name].s_paddr, start) << name;
    }
}

}  // namespace

// A data section placed across a bank boundary is named in a warning that
// shows without /v (the link still succeeds, its output as placed); /q
// silences it, /v counts it in the summary.
TEST(Link, DataSectionAcrossABankBoundaryIsWarnedOf) {
    ScratchDir dir;
    ObjectBuilder obj = q8xObject("main");
    obj.section(".udata", STYP_BSS, 8u);
    obj.write(dir.file("a.o"));
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
              "DATABANK NAME=wide START=0x1FC END=0x2FF\n"
              "FILES a.o\n");
    const std::string warning =
        "Warning - section '.udata' in memory 'wide' crosses the bank boundary at 0x00000200. "
        "Section '.udata' start=0x000001fc, length=0x00000008; code that selects one bank for "
        "all of its variables will not reach those on the other side.\n";
    expectWarnedUnlessQuiet(dir, warning, 1, {{".udata", 0x1FCu}});
}

// A section larger than a bank and a stack, each placed across a bank
// boundary, are named the same way, in name order, without /v; /q silences
// them. The placement stays as it was.
TEST(Link, LargeSectionAndStackAcrossBankBoundariesAreWarnedOf) {
    ScratchDir dir;
    ObjectBuilder obj = q8xObject("main");
    obj.section(".udata", STYP_BSS, 300u);
    obj.write(dir.file("a.o"));
    dir.write("a.lkr",
              "CODEPAGE NAME=page START=0x0 END=0x7FFF\n"
              "DATABANK NAME=wide START=0x100 END=0x3FF\n"
              "DATABANK NAME=edge START=0x4C0 END=0x5FF\n"
              "STACK SIZE=0x80 RAM=edge\n"
              "FILES a.o\n");
    const std::string warnings =
        "Warning - section '.stack' in memory 'edge' crosses the bank boundary at 0x00000500. "
        "Section '.stack' start=0x000004c0, length=0x00000080; code compiled without the large-stack "
        "option (-ls) moves its stack pointers within one bank and fails on the other side.\n"
        "Warning - section '.udata' in memory 'wide' crosses the bank boundary at 0x00000200. "
        "Section '.udata' start=0x00000100, length=0x0000012c; it is larger than a bank, and code "
        "that selects one bank for all of its variables reaches it correctly only through a pointer.\n";
    expectWarnedUnlessQuiet(dir, warnings, 2, {{".udata", 0x100u}, {".stack", 0x4C0u}});
}

// ---- Bad input and faults --------------------------------------------------

namespace {

// The files of the directory whose names start with `prefix` (".": the
// temporaries of unfinished outputs).
int filesStarting(const ScratchDir& dir, const std::string& prefix = ".") {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// Starts kavrin in `dir` without waiting; its output goes to /dev/null.
pid_t startKavrin(const std::string& dir, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/kavrin";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// A Q8X object with `count` static symbols in one code section: a link
// whose output takes a while to build and write.
void writeLargeObject(const std::string& path, int count) {
    ObjectBuilder obj(procTypeOf(INSTSET_Q8X));
    int code = obj.section(".code", STYP_TEXT, 0x4000u);
    for (int i = 0; i < count; ++i)
        obj.symbol("f" + std::to_string(i), static_cast<uint32_t>(i % 0x4000),
                   static_cast<int16_t>(code), C_STAT);
    obj.write(path);
}

}  // namespace

// A section may have the empty name: it is placed like any other (the link
// stopped on an internal check that took it for an unallocated range).
TEST(LinkFaults, SectionWithTheEmptyNameIsPlaced) {
    ScratchDir dir;
    // An inline name whose first byte is NUL (and whose first four bytes are
    // not all zero, which would make it a string-table offset) reads as "".
    ObjectBuilder a = q8xObject("main", {}, 0, "");
    a.coff().cScnHdr[""].s_name[1] = 'x';
    a.write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr", "/o", "a.out"});
    EXPECT_EQ(r.status, 0) << r.out;
    auto out = readOutput(dir, "a.out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cScnHdr.count(""), 1u);
}

// A symbol whose auxiliary entries run past the end of its object's table is
// refused; merged, it would swallow the next object's definitions.
TEST(LinkFaults, AuxiliaryEntriesPastTheSymbolTableAreRefused) {
    ScratchDir dir;
    ObjectBuilder a = q8xObject("main");
    a.coff().cSymbolTbl.back().n_numaux = 1;
    a.write(dir.file("a.o"));
    q8xObject("helper").write(dir.file("b.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o b.o\n");
    RunResult r = runKavrin(dir.path(), {"a.lkr", "/o", "a.out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, failure("Coff file './a.o' symbol[0] has auxiliary entries past the end of the symbol table."));
    EXPECT_FALSE(dir.exists("a.out"));
}

// A switch that needs a value and ends the command line is refused before
// any command file is read.
TEST(LinkFaults, ValueSwitchAtTheEndIsRefusedFirst) {
    ScratchDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"/o", "-o switch requires <filename>"}, {"-m", "-m switch requires <filename>"},
        {"/a", "-a switch requires <hexformat>"}, {"/k", "-k switch requires <pathlist>"},
        {"/L", "-l switch requires <pathlist>"},  {"/n", "-n switch requires <length>"},
    };
    for (const auto& [option, message] : cases) {
        RunResult r = runKavrin(dir.path(), {"missing.lkr", option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out, failure(message)) << option;
    }
}

// Absolute paths are files, not switches: the command file, an object, the
// output and the map.
TEST(LinkFaults, AbsolutePathsAreFiles) {
    ScratchDir dir;
    q8xObject("main").write(dir.file("a.o"));
    q8xObject("helper").write(dir.file("b.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o\n");
    RunResult r = runKavrin(dir.path(), {dir.file("a.lkr"), dir.file("b.o"), "/o", dir.file("x.out"),
                                         "/m", dir.file("x.map")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(readOutput(dir, "x.out"));
    EXPECT_TRUE(dir.exists("x.map"));
}

// A killed link leaves the earlier executable and map byte for byte, and no
// temporary beside them.
TEST(LinkFaults, KilledLinkKeepsTheEarlierOutputs) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // time stamps, so that two links compare
    ScratchDir dir;
    q8xObject("main").write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o\n");
    ASSERT_EQ(runKavrin(dir.path(), {"a.lkr", "/o", "a.out", "/m", "a.map"}).status, 0);
    const std::string exe = dir.read("a.out"), map = dir.read("a.map");

    writeLargeObject(dir.file("big.o"), 150000);
    dir.write("big.lkr", std::string(q8xScript) + "FILES a.o big.o\n");
    // What the link leaves when it is not disturbed.
    ASSERT_EQ(runKavrin(dir.path(), {"big.lkr", "/o", "a.out", "/m", "a.map"}).status, 0);
    const std::string freshExe = dir.read("a.out"), freshMap = dir.read("a.map");

    // Killed once the executable is being written: its temporary is there
    // (or, without one, the earlier file is already cut). The write is
    // quick, so a link may finish it before the signal lands; then it has
    // left its whole new outputs, and it runs again on the earlier ones until
    // one is caught in the act. A cut file under the name is never right.
    bool caught = false;
    for (int attempt = 0; attempt < 50 && !caught; ++attempt) {
        dir.write("a.out", exe);
        dir.write("a.map", map);
        pid_t pid = startKavrin(dir.path(), {"big.lkr", "/o", "a.out", "/m", "a.map"});
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200000 && !ended && filesStarting(dir, ".a.out.") == 0; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(100);
        }
        if (!ended) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        const std::string nowExe = dir.read("a.out"), nowMap = dir.read("a.map");
        ASSERT_TRUE(nowExe == exe || nowExe == freshExe) << "a cut executable after attempt " << attempt;
        // The partial map written after placement may already have replaced
        // the earlier map; it says what it is. A cut full map it never is.
        if (nowMap != map && nowMap != freshMap) {
            EXPECT_NE(nowMap.find("This is only a partial map file"), std::string::npos);
        }
        caught = WIFSIGNALED(status) && nowExe == exe;
        EXPECT_EQ(filesStarting(dir), 0);
    }
    EXPECT_TRUE(caught) << "no link was killed while it wrote the executable";
}

// Ten links at once into one directory and one output name all succeed and
// leave what a single link leaves.
TEST(LinkFaults, ParallelLinksIntoOneOutput) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the map's time stamp
    ScratchDir dir;
    writeLargeObject(dir.file("big.o"), 1000);
    q8xObject("main").write(dir.file("a.o"));
    dir.write("a.lkr", std::string(q8xScript) + "FILES a.o big.o\n");
    const std::vector<std::string> args = {"a.lkr", "/o", "a.out", "/m", "a.map"};
    ASSERT_EQ(runKavrin(dir.path(), args).status, 0);
    const std::string exe = dir.read("a.out"), map = dir.read("a.map");
    std::vector<pid_t> pids;
    for (int i = 0; i < 10; ++i) pids.push_back(startKavrin(dir.path(), args));
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(dir.read("a.out") == exe);
    EXPECT_TRUE(dir.read("a.map") == map);
    EXPECT_EQ(filesStarting(dir), 0);
}
