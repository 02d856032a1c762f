// penwick-traditional run as a program: its options and their messages, the
// preprocessor command, in-line assembly without the extended mnemonics, and
// its object files read back through the object-file model: header flags,
// storage classes, frame offsets, parameter aliases, the callee entries the
// linker overlays activation records by, and a link of such a unit.
//
// The instructions these tests compile are not looked at: only what the
// front end and the object writer decide.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objfile/Coff.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Runs the compiler, and for the link tests the assembler, librarian and linker too, as child
// processes in a directory made for the test, then judges them by exit status, printed text, the
// t.err file and the object files parsed through Coff. compile() writes t.c and runs the compiler
// on it; object() and read() then pick up what that run left in the directory, so they come after
// it, and object() follows a check of the status where an object is expected. The free helpers
// turn symbol names into table entries, section types and callee lists. The parameterized suites
// derive from this fixture and run one body over a table of option or source rows.
class Traditional : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart. For a parameterized test, name() has the form
        // "ChooseTheClassOfLocals/Default", so the path gains one more level.
        dir = fs::temp_directory_path() /
              ("traditional_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, since a stale t.o would
        // spoil the tests that expect no object file.
        fs::remove_all(dir);
        // The plural form is needed: with a slash in the test's name the parent directory does not
        // exist yet either.
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a tool is started on the file.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::string read(const std::string& name) { return testrun::slurp(dir / name); }

    testrun::Result tool(const std::string& name, std::vector<std::string> args,
                         const std::map<std::string, std::string>& env = {}) {
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/" + name;
        // The full path doubles as the program's own argv[0]. The list was taken by value, so the
        // caller's vector stays as it was.
        args.insert(args.begin(), program);
        return testrun::run(program, args, dir, env, {"VRX_INCLUDE"});
    }

    // Compiles t.c (written from `source`) with the options before it.
    testrun::Result compile(const std::string& source, std::vector<std::string> options = {}) {
        write("t.c", source);
        // The source name goes last, so that each option is read before it. Messages then carry
        // the name as "t.c:4:", which several tests search for.
        options.push_back("t.c");
        return tool("penwick-traditional", options);
    }

    // A failed load is recorded here but does not stop the test, because a fatal assertion cannot
    // be used in a function that returns a value. Callers therefore assert that the pointer is not
    // null before using it.
    std::unique_ptr<Coff> object(const std::string& name = "t.o") {
        std::unique_ptr<Coff> coff = Coff::make((dir / name).string());
        EXPECT_NE(coff, nullptr) << name;
        return coff;
    }

    fs::path dir;
};

// Index of the primary symbol entry of that name, or -1.
int symbolIndex(const Coff& c, const std::string& name) {
    // Auxiliary entries share the index space of the symbol table, so the kind is checked first;
    // otherwise an auxiliary entry's bytes could be read as a name. The first match wins where a
    // name occurs twice.
    for (size_t i = 0; i < c.cSymbolTbl.size(); ++i)
        if (c.cSymbolKind[i] == 0 && Coff::getName(c.cSymbolTbl[i], c.cStringTbl) == name) return static_cast<int>(i);
    return -1;
}

// The result refers into the table of `c`, so the Coff object must outlive it. A missing name
// throws, which GoogleTest reports as a failure of the running test, instead of indexing with -1.
const syment& symbolNamed(const Coff& c, const std::string& name) {
    int i = symbolIndex(c, name);
    if (i < 0) throw std::runtime_error("no symbol " + name);
    return c.cSymbolTbl[static_cast<size_t>(i)];
}

// The function's callee entries and interrupt marker (every auxiliary entry
// after its first).
std::vector<aux_fcn_calls> calls(const Coff& c, const std::string& function) {
    int i = symbolIndex(c, function);
    if (i < 0) throw std::runtime_error("no function " + function);
    std::vector<aux_fcn_calls> out;
    // Auxiliary entry k of symbol i stands at index i + k. With n_numaux of 3 the loop takes i + 2
    // and i + 3; with 0 or 1 it takes none, which is how a function without calls gives an empty
    // list.
    for (int k = 2; k <= c.cSymbolTbl[static_cast<size_t>(i)].n_numaux; ++k)
        out.push_back(c.aux<aux_fcn_calls>(static_cast<size_t>(i + k)));
    return out;
}

std::string nameAt(const Coff& c, uint32_t index) {
    // A wrong index yields a text that no expected name equals, so the comparison fails with a
    // readable message and nothing is read past the table.
    if (index >= c.cSymbolTbl.size()) return "<bad index>";
    return Coff::getName(c.cSymbolTbl[index], c.cStringTbl);
}

// Goes from the section number to the section's name, and from there to its header. Numbers
// without a section, as for undefined symbols, give `unknown`.
Coff::ScnType sectionType(const Coff& c, const syment& s) {
    auto name = c.cScnNum.find(s.n_scnum);
    if (name == c.cScnNum.end()) return Coff::unknown;
    return Coff::getScnType(c.cScnHdr.at(name->second));
}

int countOf(const std::string& text, const std::string& key) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping occurrences count too.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
    return n;
}

// Storage class numbers of the COFF format, compared with n_sclass. The external class, 2, is
// written as a plain number in the alias tests.
constexpr int C_AUTO = 1;
constexpr int C_STAT = 3;

// ---- Options ----

struct ClassCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> warnings;  // each exactly once, and no other
    const char* local;                  // "auto", "static" or "overlay"
};

// Traditional already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LocalStorageOptions : public Traditional, public ::testing::WithParamInterface<ClassCase> {};

// The text names the two classes in a fixed order, whichever option came first: both "-sco -scs"
// and "-scs -sco" must print this line.
const char* const kStaticOverlay =
    "Warning: conflicting local storage classes of 'static' and 'overlay' specified; will use 'overlay'";
const char* const kStaticAuto =
    "Warning: conflicting local storage classes of 'static' and 'auto' specified; will use 'static'";
const char* const kOverlayAuto =
    "Warning: conflicting local storage classes of 'overlay' and 'auto' specified; will use 'overlay'";

TEST_P(LocalStorageOptions, ChooseTheClassOfLocals) {
    const ClassCase& c = GetParam();
    testrun::Result r = compile("char g;\nvoid main(void) { char x; }\n", c.options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The total is compared as well as each text, so that an additional, unexpected warning fails
    // the row. Each expected text holds the capitalized word once, which keeps the two counts
    // comparable.
    EXPECT_EQ(countOf(r.out, "Warning"), static_cast<int>(c.warnings.size())) << r.out;
    for (const std::string& w : c.warnings) EXPECT_EQ(countOf(r.out, w + "\n"), 1) << r.out;
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    const syment& x = symbolNamed(*o, "x");
    const std::string local = c.local;
    if (local == "auto") {
        EXPECT_EQ(x.n_sclass, C_AUTO);
        // An automatic local belongs to no section, so its number is -1 and its value is an offset
        // in the frame. x is the first local, hence 0.
        EXPECT_EQ(x.n_scnum, -1);
        EXPECT_EQ(x.n_value, 0u);
    } else {
        EXPECT_EQ(x.n_sclass, C_STAT);
        // Static and overlay locals share one storage class; only the type of their section tells
        // them apart.
        EXPECT_EQ(sectionType(*o, x), local == "overlay" ? Coff::actrec : Coff::udata);
    }
}

// The rows fix the precedence overlay, then static, then auto, whatever the order on the command
// line. Asking for auto after static keeps static and warns, while static after auto takes over
// silently. -Ol- takes back static but leaves overlay alone. The row names become test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LocalStorageOptions,
    ::testing::Values(ClassCase{"Default", {}, {}, "auto"},
                      ClassCase{"NoExtendedChangesNothing", {"--no-extended"}, {}, "auto"},
                      ClassCase{"Sca", {"-sca"}, {}, "auto"},
                      ClassCase{"Scs", {"-scs"}, {}, "static"},
                      ClassCase{"OlIsScs", {"-Ol"}, {}, "static"},
                      ClassCase{"OlPlusIsScs", {"-Ol+"}, {}, "static"},
                      ClassCase{"Sco", {"-sco"}, {}, "overlay"},
                      ClassCase{"OverlayStaysAfterScs", {"-sco", "-scs"}, {kStaticOverlay}, "overlay"},
                      ClassCase{"ScoAfterScs", {"-scs", "-sco"}, {kStaticOverlay}, "overlay"},
                      ClassCase{"OlMinusUndoesStatic", {"-scs", "-Ol-"}, {}, "auto"},
                      ClassCase{"OlMinusLeavesOverlay", {"-sco", "-Ol-"}, {}, "overlay"},
                      ClassCase{"ScaKeepsStatic", {"-scs", "-sca"}, {kStaticAuto}, "static"},
                      ClassCase{"ScaKeepsOverlay", {"-sco", "-sca"}, {kOverlayAuto}, "overlay"},
                      ClassCase{"AutoThenStatic", {"-sca", "-scs"}, {}, "static"}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> lines;  // printed, in this order
};

class ExtendedRefused : public Traditional, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ExtendedRefused, AfterEveryOptionsMessage) {
    const RefusalCase& c = GetParam();
    testrun::Result r = compile("void main(void) { }\n", c.options);
    EXPECT_EQ(r.status, 1) << r.out;
    size_t at = 0;
    for (const std::string& line : c.lines) {
        // Each search starts behind the previous hit, so the lines must appear in the listed order
        // and one printed line cannot satisfy two entries.
        size_t hit = r.out.find(line + "\n", at);
        ASSERT_NE(hit, std::string::npos) << line << "\n" << r.out;
        at = hit + line.size();
    }
    EXPECT_FALSE(fs::exists(dir / "t.o"));
}

const char* const kFatal103 = "Fatal [103] --extended cannot be specified to the non-extended mode compiler";

// The refusal does not end the reading of options: in "First" the message about -On0 still follows
// it, and in "BetweenStorageClasses" so does the conflict raised by the later -sco.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExtendedRefused,
    ::testing::Values(
        RefusalCase{"First", {"--extended", "-On0"}, {kFatal103, "-On0:  Option has been deprecated.  Please use -On-."}},
        RefusalCase{"Last", {"-On1", "--extended"}, {"-On1:  Option has been deprecated.  Please use -On+.", kFatal103}},
        RefusalCase{"BetweenStorageClasses", {"-scs", "--extended", "-sco"}, {kFatal103, kStaticOverlay}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(Traditional, DeviceWithoutExtendedModeCompiles) {
    testrun::Result r = compile("char g, h;\nvoid main(void) { g = h; }\n", {"-p", "Q8X3101"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->cFileHdr.f_flags & 0x4000, 0);
    // Naming a device leaves this bit clear; a compile without -p sets it, as
    // ObjectsCarryNoExtendedModeFlag expects.
    EXPECT_EQ(o->cFileHdr.f_flags & 0x8000, 0);
}

TEST_F(Traditional, HelpShowsThisBuildsOptionsInItsOrder) {
    testrun::Result r = tool("penwick-traditional", {"--help"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> order = {"-sca", "-scs", "-sco", "-Oa+", "-Oa-", "-p", "--extended", "--no-extended", "-D"};
    size_t at = 0;
    for (const std::string& option : order) {
        size_t hit = r.out.find("  " + option + " ", at);
        // An option that takes a value is followed by "=" and not by a space. The two leading
        // spaces and the closing character keep a short option such as -p from matching inside a
        // longer one.
        if (hit == std::string::npos) hit = r.out.find("  " + option + "=", at);
        ASSERT_NE(hit, std::string::npos) << option << "\n" << r.out;
        at = hit;
    }
    for (const char* text : {"generate extended mode code", "generate non-extended mode code",
                             "Enable default overlay locals (statically",
                             "Enable default data in access memory", "Disable default data in access memory (default)"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    // The compiler accepts -Ol, as the storage class rows show, but the help must not list it.
    EXPECT_EQ(r.out.find("-Ol"), std::string::npos) << "hidden rows stay hidden";
}

struct MacroCase {
    const char* name;
    std::vector<std::string> options;
    const char* model;
};

class PreprocessorMacros : public Traditional, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(PreprocessorMacros, ModeMacroFollowsTheMemoryModel) {
    const MacroCase& c = GetParam();
    write("t.c", "void main(void) { }\n");
    // The command line is put together here instead of through compile(), because this run needs
    // its own environment.
    std::vector<std::string> args = c.options;
    args.push_back("-tp");
    args.push_back("t.c");
    testrun::Result r = tool("penwick-traditional", args, {{"VRX_INCLUDE", "/inc"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t model = r.out.find(std::string("\t\t") + c.model + "\n");
    size_t mode = r.out.find("\t\t-d__TRADITIONAL18__\n");
    size_t include = r.out.find("\t\t-i\n");
    ASSERT_NE(model, std::string::npos) << r.out;
    ASSERT_NE(mode, std::string::npos) << r.out;
    ASSERT_NE(include, std::string::npos) << r.out;
    // The offsets are compared, not just the presence of the texts: the memory model macro comes
    // first, then the mode macro, then the -i line.
    EXPECT_LT(model, mode);
    EXPECT_LT(mode, include);
    // Searched without its underscores or the -d, so that the extended macro is found in whatever
    // form it might be printed.
    EXPECT_EQ(r.out.find("EXTENDED18"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Models, PreprocessorMacros,
                         ::testing::Values(MacroCase{"Small", {}, "-d__SMALL__"}, MacroCase{"Large", {"-ml"}, "-d__LARGE__"}),
                         [](const ::testing::TestParamInfo<MacroCase>& info) { return info.param.name; });

// ---- Default ranges seen in the object ----

struct RangeCase {
    const char* name;
    std::vector<std::string> options;
    bool data_access;  // the default data sections
    int rom_pointer;   // derived-type code of a pointer to rom data: 4 near, 5 far
};

class DefaultRanges : public Traditional, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DefaultRanges, InSectionFlagsAndSymbolTypes) {
    const RangeCase& c = GetParam();
    testrun::Result r = compile("char g;\nchar h = 3;\nrom char* rp;\nvoid main(void) { g = h; }\n", c.options);
    ASSERT_EQ(r.status, 0) << r.out << r.err << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    int data_sections = 0;
    for (const auto& [name, header] : o->cScnHdr) {
        // rfind with position 0 can match only at the start of the name, so this skips sections
        // that do not begin with one of the two prefixes.
        if (name.rfind(".udata_", 0) != 0 && name.rfind(".idata_", 0) != 0) continue;
        ++data_sections;
        EXPECT_EQ(Coff::isAccess(header), c.data_access) << name;
    }
    // One section for the uninitialized g and one for the initialized h. Without this count the
    // loop could find no section at all and the test would still pass.
    EXPECT_EQ(data_sections, 2);
    EXPECT_EQ(sectionType(*o, symbolNamed(*o, "g")), Coff::udata);
    EXPECT_EQ(sectionType(*o, symbolNamed(*o, "h")), Coff::idata);
    // The low five bits of n_type hold the base type and the next three the first derived type.
    // With 4 in that field the type is 0x80 plus the base, and shifting by 5 gives 4 again; a far
    // pointer gives 0xA0 plus the base, thus 5.
    EXPECT_EQ((symbolNamed(*o, "rp").n_type >> 5) & 7, static_cast<uint32_t>(c.rom_pointer));
}

// The access option and the memory model act separately: -Oa+ changes the section flag but not the
// pointer, -ml the pointer but not the flag. The later of -Oa+ and -Oa- wins, and a bare -Oa
// counts as -Oa+.
INSTANTIATE_TEST_SUITE_P(
    Options, DefaultRanges,
    ::testing::Values(RangeCase{"Default", {}, false, 4}, RangeCase{"SmallAccessRam", {"-ms", "-Oa+"}, true, 4},
                      RangeCase{"LargeModel", {"-ml"}, false, 5}, RangeCase{"AccessRamThenOff", {"-Oa+", "-Oa-"}, false, 4},
                      RangeCase{"HiddenOa", {"-Oa"}, true, 4}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

struct PlacementCase {
    const char* name;
    std::vector<std::string> options;
    const char* source;
    const char* message;
    bool error;
};

class DataPlacement : public Traditional, public ::testing::WithParamInterface<PlacementCase> {};

// Data must agree with the access flag of its section: far data in an access
// section is a warning, near data outside one an error.
TEST_P(DataPlacement, IsCheckedAgainstTheSection) {
    const PlacementCase& c = GetParam();
    testrun::Result r = compile(c.source, c.options);
    EXPECT_EQ(r.status, c.error ? 1 : 0) << r.out;
    EXPECT_EQ(countOf(r.out, c.message), 1) << r.out;
    // The warning still leaves an object file, the error leaves none.
    EXPECT_EQ(fs::exists(dir / "t.o"), !c.error);
}

// Neither source names a section, so the variables land in the default ones. -Oa+ makes those
// access sections, which clashes with `far`; without it they are banked, which clashes with
// `near`.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DataPlacement,
    ::testing::Values(PlacementCase{"FarInAccessRam", {"-Oa+"}, "far char f;\nchar g;\nvoid main(void) { f = g; }\n",
                                    "non-near symbol 'f' declared in access section", false},
                      PlacementCase{"NearInBankedRam", {}, "near char n;\nchar g;\nvoid main(void) { n = g; }\n",
                                    "'near' symbol defined in non-access qualified section", true}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// ---- In-line assembly ----

struct AsmCase {
    const char* name;
    const char* body;
    bool accepted;
};

class InlineAssembly : public Traditional, public ::testing::WithParamInterface<AsmCase> {};

TEST_P(InlineAssembly, KnowsOnlyTheStandardInstructions) {
    const AsmCase& c = GetParam();
    testrun::Result r = compile(std::string("char g;\nvoid main(void) {\n_asm\n") + c.body + "\n_endasm\n}\n");
    if (c.accepted) {
        EXPECT_EQ(r.status, 0) << r.out << read("t.err");
    } else {
        // A mnemonic of the extended set is not known here at all, so it surfaces as a syntax
        // error in t.err and has no message of its own.
        EXPECT_NE(r.status, 0);
        EXPECT_NE(read("t.err").find("syntax error"), std::string::npos) << read("t.err");
    }
}

// Upper, lower and mixed case appear among the rows, since case must not decide whether a mnemonic
// is known. The last row also names the C global g from within the assembly.
INSTANTIATE_TEST_SUITE_P(Mnemonics, InlineAssembly,
                         ::testing::Values(AsmCase{"Movsf", " movsf 0x10, 0x20", false},
                                           AsmCase{"Addfsr", " ADDFSR 2, 1", false},
                                           AsmCase{"Subulnk", " subulnk 2", false},
                                           AsmCase{"Movff", " MOVFF 0x10, 0x20", true},
                                           AsmCase{"Lfsr", " lfsr 0, 0x100", true},
                                           AsmCase{"MixedCase", " MovLw 5\n movwf g, 1", true}),
                         [](const ::testing::TestParamInfo<AsmCase>& info) { return info.param.name; });

// ---- The object file ----

TEST_F(Traditional, ObjectsCarryNoExtendedModeFlag) {
    testrun::Result r = compile("void main(void) { }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->cFileHdr.f_flags & 0x4000, 0);
    EXPECT_EQ(o->cFileHdr.f_flags & 0x8000, 0x8000) << "no device: generic";
}

TEST_F(Traditional, AutomaticLocalsAreDescribedByFrameOffset) {
    testrun::Result r = compile("void main(void) { char a[100]; char b; int c; }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(symbolNamed(*o, "a").n_value, 0u);
    EXPECT_EQ(symbolNamed(*o, "b").n_value, 100u);
    // Offsets add up without alignment: a takes bytes 0 to 99, b byte 100, and the two-byte c
    // starts at the odd offset 101. None of the locals is used, yet each must be described.
    EXPECT_EQ(symbolNamed(*o, "c").n_value, 101u);
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(symbolNamed(*o, name).n_sclass, C_AUTO) << name;
}

TEST_F(Traditional, LocalsBeyond120BytesAreRefusedOnce) {
    // 100 and 30 bytes make 130, over the limit, although each array alone would fit.
    testrun::Result r = compile("void main(void) { char a[100]; char b[30]; b[0] = 1; }\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(countOf(read("t.err"), "stack frame too large"), 1) << read("t.err");
    EXPECT_FALSE(fs::exists(dir / "t.o"));
}

TEST_F(Traditional, CalleeEntriesNameEachCalleeOnce) {
    testrun::Result r = compile(
        "void ext(void);\nvoid later(void);\nvoid (*p)(void);\n"
        "void f(void) { }\n"
        "void main(void) { f(); p(); later(); f(); p(); ext(); p(); }\n"
        "void later(void) { }\n"
        "void leaf(void) { }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    std::vector<aux_fcn_calls> entries = calls(*o, "main");
    // main makes seven calls: f twice, p three times, later and ext once each. Three names and one
    // shared entry for the calls through the pointer remain.
    ASSERT_EQ(entries.size(), 4u);
    std::map<std::string, int> named;
    int indirect = 0;
    for (const aux_fcn_calls& e : entries) {
        EXPECT_EQ(e.x_is_interrupt, 0u);
        // The marker stands where a symbol index would, so it has to be recognized before the
        // value is used to look up a name.
        if (e.x_calleendx == aux_fcn_calls::CALL_THROUGH_POINTER) ++indirect;
        else ++named[nameAt(*o, e.x_calleendx)];
    }
    EXPECT_EQ(indirect, 1);
    EXPECT_EQ(named, (std::map<std::string, int>{{"ext", 1}, {"f", 1}, {"later", 1}}));
    // The later function's entry and the external reference were patched.
    const syment& ext = symbolNamed(*o, "ext");
    // Section number 0 marks a symbol that this unit only refers to. `later` is called before its
    // definition, but must end up with a real section.
    EXPECT_EQ(ext.n_scnum, 0);
    EXPECT_NE(symbolNamed(*o, "later").n_scnum, 0);
    EXPECT_TRUE(calls(*o, "leaf").empty());
    EXPECT_TRUE(calls(*o, "f").empty());
}

TEST_F(Traditional, InterruptFunctionsEndWithTheirPriority) {
    testrun::Result r = compile(
        "void work(void) { }\n"
        "#pragma interrupt high\nvoid high(void) { }\n"
        "#pragma interruptlow low\nvoid low(void) { work(); }\n"
        "void main(void) { }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    std::vector<aux_fcn_calls> high = calls(*o, "high");
    // An interrupt function without calls still has one entry, the marker: callee index 0 and a
    // priority of 2 for high or 1 for low. Ordinary callee entries carry 0 there.
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].x_calleendx, 0u);
    EXPECT_EQ(high[0].x_is_interrupt, 2u);
    std::vector<aux_fcn_calls> low = calls(*o, "low");
    ASSERT_EQ(low.size(), 2u);
    EXPECT_EQ(nameAt(*o, low[0].x_calleendx), "work");
    EXPECT_EQ(low[0].x_is_interrupt, 0u);
    // The marker comes after the callees, so reading the last entry is enough to find the
    // priority.
    EXPECT_EQ(low[1].x_calleendx, 0u);
    EXPECT_EQ(low[1].x_is_interrupt, 1u);
}

// The context save's messages point at the interrupt pragma, where nosave=
// is written, not at the function's first declaration above it.
TEST_F(Traditional, InterruptSaveMessagesStandAtThePragma) {
    testrun::Result r = compile(
        "void low(void);\n"
        "unsigned char a, b;\n"
        "\n"
        "#pragma interruptlow low nosave=WREG,PROD\n"
        "void low(void) { a = a * b; }\n"
        "void main(void) { }\n",
        {"-w=3"});
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    EXPECT_NE(r.out.find("t.c:4:Warning [2075] location PROD specified"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("t.c:4:Message [3003] nosave= location 'WREG'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("t.c:1:"), std::string::npos) << r.out;
}

struct LimitCase {
    const char* name;
    bool interrupt;
    int callees;
    const char* message;  // nullptr: compiles
};

class CalleeLimits : public Traditional, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CalleeLimits, OfTheAuxiliaryEntryCount) {
    const LimitCase& c = GetParam();
    std::ostringstream source;
    for (int i = 0; i < c.callees; ++i) source << "void c" << i << "(void);\n";
    if (c.interrupt) source << "#pragma interrupt f\n";
    source << "void f(void) {\n";
    for (int i = 0; i < c.callees; ++i) source << "    c" << i << "();\n";
    source << "}\nvoid main(void) { }\n";
    testrun::Result r = compile(source.str());
    if (c.message == nullptr) {
        ASSERT_EQ(r.status, 0) << r.out << read("t.err");
        std::unique_ptr<Coff> o = object();
        ASSERT_NE(o, nullptr);
        // The count field is one byte, so 255 is the most it can hold. A plain function uses 1
        // first entry and 254 callees; an interrupt function gives up one callee for its marker, 1
        // + 253 + 1.
        EXPECT_EQ(symbolNamed(*o, "f").n_numaux, 255);
        std::vector<aux_fcn_calls> entries = calls(*o, "f");
        EXPECT_EQ(nameAt(*o, entries.front().x_calleendx).substr(0, 1), "c");
        if (c.interrupt) {
            EXPECT_EQ(entries.back().x_is_interrupt, 2u);
        }
    } else {
        EXPECT_EQ(r.status, 1) << r.out;
        std::string err = read("t.err");
        EXPECT_EQ(countOf(err, c.message), 1) << err;
        // At the function's line, not at the end of the unit.
        const int line = c.callees + 1;
        EXPECT_NE(r.out.find("t.c:" + std::to_string(line) + ":Error ["), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir / "t.o"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CalleeLimits,
    ::testing::Values(LimitCase{"Function254", false, 254, nullptr},
                      LimitCase{"Function255", false, 255, "too many function calls for 'f'"},
                      LimitCase{"Interrupt253", true, 253, nullptr},
                      LimitCase{"Interrupt254", true, 254, "too many function calls for ISR 'f'"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(Traditional, AliasStandsRightBeforeItsParameter) {
    testrun::Result r = compile(
        "char r, g1, g2;\nvoid f(char a, static char b);\n"
        "void main(void) { f(g1, g2); }\n"
        "void f(char a, static char b) { r = b; }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    // The alias is built from the function's name and the parameter's position counted from 0, so
    // b, the second parameter, is number 1.
    int alias = symbolIndex(*o, "__f:1");
    ASSERT_GE(alias, 0);
    const syment& a = o->cSymbolTbl[static_cast<size_t>(alias)];
    // Steps over the alias and its auxiliary entries to the next primary entry, which has to be
    // the parameter itself.
    int b = alias + 1 + a.n_numaux;
    ASSERT_LT(b, static_cast<int>(o->cSymbolTbl.size()));
    const syment& param = o->cSymbolTbl[static_cast<size_t>(b)];
    EXPECT_EQ(Coff::getName(param, o->cStringTbl), "b");
    EXPECT_EQ(a.n_value, param.n_value);
    EXPECT_EQ(a.n_scnum, param.n_scnum);
    EXPECT_EQ(sectionType(*o, param), Coff::udata);
    EXPECT_EQ(a.n_sclass, 2) << "other units reach the parameter by name";
    // The first parameter is not static, so it has no fixed address and gets no alias.
    EXPECT_EQ(symbolIndex(*o, "__f:0"), -1);
}

TEST_F(Traditional, AliasOfAnotherUnitsParameterIsAnExternalReference) {
    testrun::Result r = compile("char g;\nvoid e(static char a);\nvoid main(void) { e(g); }\n");
    ASSERT_EQ(r.status, 0) << r.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    const syment& alias = symbolNamed(*o, "__e:0");
    // e is declared but not defined in this unit, so its alias stays undefined, with section
    // number 0, for the linker to resolve.
    EXPECT_EQ(alias.n_scnum, 0);
    EXPECT_EQ(alias.n_sclass, 2);
}

// ---- A link ----

// Start-up in non-extended mode: objects of the two modes do not link together.
const char* const kStartup =
    "        PROCESSOR Q8X4171\n"
    "        EXTERN  main\n"
    "RSTVEC  CODE    0x0000\n"
    "        GOTO    main\n"
    "        END\n";

// The SECTION line ties RSTVEC, the section named in kStartup, to the page at address 0; the two
// names must stay the same.
const char* const kScript =
    "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
    "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
    "ACCESSBANK NAME=accessram START=0x0    END=0x5F\n"
    "DATABANK   NAME=gpr0      START=0x60   END=0xFF\n"
    "DATABANK   NAME=gpr1      START=0x100  END=0x1FF\n"
    "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
    "SECTION    NAME=RSTVEC    ROM=vectors\n"
    "STACK      SIZE=0x40      RAM=gpr1\n";

// The address of the map row that names the section and has the kind.
std::string mapAddress(const std::string& map, const std::string& section, const std::string& kind) {
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, type, address;
        words >> name >> type >> address;
        // The section is matched as the end of the map's name, so "t.o:f" fits whatever stands
        // before it. The length is checked first because the subtraction would wrap for a shorter
        // name, and compare would then throw. The first fitting row wins, and an empty string
        // means there was none.
        if (name.size() >= section.size() && name.compare(name.size() - section.size(), section.size(), section) == 0 &&
            type == kind)
            return address;
    }
    return "";
}

// The start-up code and the core registers assembled, beside a linker script.
void assembleStartup(const fs::path& dir, const std::string& script) {
    std::ofstream(dir / "start.asm") << kStartup;
    std::ofstream(dir / "run.lkr") << script;
    // copy_file refuses to overwrite, so this may run only once in a test's directory.
    fs::copy_file(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample" / "sfr.asm", dir / "sfr.asm");
    for (const char* source : {"start.asm", "sfr.asm"}) {
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/Harlunewin";
        testrun::Result as = testrun::run(program, {program, "/q", "/o", source}, dir, {}, {"VRX_INCLUDE"});
        // A fatal assertion leaves only this function, not the test. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that they stop as well.
        ASSERT_EQ(as.status, 0) << source << as.out;
    }
}

TEST_F(Traditional, OverlayLocalsAndStaticParametersLink) {
    ASSERT_NO_FATAL_FAILURE(assembleStartup(dir, kScript));
    testrun::Result cc = compile(
        "char r, r1, r2;\n"
        "void f(char a) { char x[4]; char x1; x1 = a; r = x1; }\n"
        "void g(char b) { char y[2]; char y1; y1 = b; r = y1; }\n"
        "void h(void) { char z[3]; char z1; z1 = r; r = z1; }\n"
        // The test links no math library and its temporaries need no saving.
        "#pragma interruptlow isr nosave=section(\"MATH_DATA\"), section(\".tmpdata\")\n"
        "void isr(void) { h(); }\n"
        "void main(void) { f(r1); g(r2); }\n",
        {"-sco"});
    ASSERT_EQ(cc.status, 0) << cc.out << read("t.err");
    std::unique_ptr<Coff> o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(sectionType(*o, symbolNamed(*o, "x")), Coff::actrec);
    // With -sco a plain parameter gets an alias too, whereas in the default mode only one declared
    // static does.
    EXPECT_EQ(symbolNamed(*o, "__f:0").n_value, symbolNamed(*o, "a").n_value);
    testrun::Result ld = tool("kavrin", {"run.lkr", "start.O", "sfr.O", "t.o", "/m", "run.map", "/o", "run.out"});
    ASSERT_EQ(ld.status, 0) << ld.out << ld.err;
    std::string map = read("run.map");
    // f and g are never active together: their activation records overlap.
    // The interrupt (read from its marker) may stop either while h runs.
    std::string fa = mapAddress(map, "t.o:f", "actrec");
    std::string ga = mapAddress(map, "t.o:g", "actrec");
    std::string ha = mapAddress(map, "t.o:h", "actrec");
    // fa and ha are checked for being found, since two empty strings would compare equal; ga is
    // covered by its comparison with fa.
    ASSERT_FALSE(fa.empty()) << map;
    ASSERT_FALSE(ha.empty()) << map;
    EXPECT_EQ(fa, ga) << map;
    EXPECT_NE(ha, fa) << map;
    std::unique_ptr<Coff> linked = object("run.out");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->cFileHdr.f_flags & 0x4000, 0);
    // Checked again after linking: relocation must have moved the alias and the parameter to the
    // same final address.
    EXPECT_EQ(symbolNamed(*linked, "__g:0").n_value, symbolNamed(*linked, "b").n_value);
}

// An object with activation records goes into a library and links from it:
// the records' size reserves memory, their bytes are not in the file.
TEST_F(Traditional, ObjectsWithActivationRecordsLinkFromALibrary) {
    // The added line lets the linker search the current directory, where t.lib is created.
    ASSERT_NO_FATAL_FAILURE(assembleStartup(dir, std::string("LIBPATH .\n") + kScript));
    testrun::Result cc = compile(
        "char r;\n"
        "void f(char a) { char x[4]; x[1] = a; r = x[1]; }\n"
        "void main(void) { f(r); }\n",
        {"-sco"});
    ASSERT_EQ(cc.status, 0) << cc.out << read("t.err");
    testrun::Result lib = tool("dresk", {"/c", "t.lib", "t.o"});
    ASSERT_EQ(lib.status, 0) << lib.out << lib.err;
    testrun::Result ld = tool("kavrin", {"run.lkr", "start.O", "sfr.O", "t.lib", "/m", "run.map", "/o", "run.out"});
    ASSERT_EQ(ld.status, 0) << ld.out << ld.err;
    const std::string map = read("run.map");
    // Only ":f" is searched for, so the test does not depend on how the map names a member that
    // came from a library.
    EXPECT_FALSE(mapAddress(map, ":f", "actrec").empty()) << map;
    std::unique_ptr<Coff> linked = object("run.out");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(symbolNamed(*linked, "__f:0").n_value, symbolNamed(*linked, "a").n_value);
}

TEST_F(Traditional, ExtendedStartupDoesNotLinkWithThisBuildsObjects) {
    write("start.asm", kStartup);
    write("run.lkr", kScript);
    // /y is the switch that differs from assembleStartup(): the same source is assembled in
    // extended mode, so the mode alone sets the two objects apart.
    testrun::Result as = tool("Harlunewin", {"/q", "/y", "/o", "start.asm"});
    ASSERT_EQ(as.status, 0) << as.out << read("start.ERR");
    ASSERT_EQ(compile("void main(void) { }\n").status, 0);
    testrun::Result ld = tool("kavrin", {"run.lkr", "start.O", "t.o", "/o", "run.out"});
    EXPECT_NE(ld.status, 0);
    // The text is checked besides the status, because a link can fail for other reasons and those
    // must not pass for this refusal.
    EXPECT_NE(ld.out.find("mixing extended and non-extended mode modules not allowed."), std::string::npos) << ld.out;
}

}  // namespace
