// In-process tests of the assembler's engine: expressions, substitution,
// message control, range checks, tables and the command-line splitter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline.h"
#include "defines.h"
#include "driver.h"
#include "expr.h"
#include "lister.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "tables.h"
#include "toolbox.h"
#include "ui.h"

namespace harlune {
namespace {

// Filled by collect and shared by all tests in this namespace. A test that checks positions in it
// has to clear it before the step it looks at.
std::vector<std::string> reports;

// Joins number and text with one space, the form in which the expected reports below are written.
void collect(int number, const std::string& text) {
    reports.push_back(std::to_string(number) + " " + text);
}

// Pass 2 state with reporting on and no files: every report is collected.
class Engine : public ::testing::Test {
protected:
    // The settings follow resetStartup so that they hold whatever it leaves behind. FirstPass has
    // to be false because nothing is reported in pass 1.
    void SetUp() override {
        resetStartup();
        FirstPass = false;
        OptListFile = false;
        reports.clear();
        SetReportObserver(collect);
    }
    // Removes the observer so that tests without this fixture do not go on adding to the list.
    void TearDown() override { SetReportObserver(nullptr); }
};

struct ExprCase {
    const char* text;
    int radix;  // 0 decimal, 1 hexadecimal, 2 octal
    int32_t value;
    const char* report;  // first report, "" for none
};

// Precedence differs from C in one place: shifts bind tighter than addition. 1 | 2 << 3 + 4 is 2
// << 3 = 16, + 4 = 20, | 1 = 21, where C would give 257. HIGH takes just the operand next to it,
// so HIGH 0x1234 + 1 is 0x12 + 1 = 0x13. Right shifts fill with zeros: -16 >> 2 is 0xFFFFFFF0 >> 2
// = 0x3FFFFFFC.
TEST_F(Engine, ExpressionValuesPrecedenceAndNumberGrammar) {
    // A trailing B or D is a radix suffix only while it cannot be a digit: 10D is 10 in decimal
    // but 0x10D in hexadecimal. A minus sign must touch its number, so 5 * -3 works and 5 * - 3
    // lacks an argument. Failed expressions mostly give 0, but 19 in octal keeps the 1 read before
    // the bad digit.
    const ExprCase cases[] = {
        {"10", 1, 16, ""}, {"10", 0, 10, ""}, {"10D", 1, 0x10D, ""}, {"10D", 0, 10, ""},
        {"101B", 0, 5, ""}, {"101B", 1, 0x101B, ""}, {"12h", 0, 0x12, ""}, {"17o", 1, 15, ""},
        {"17q", 1, 15, ""}, {"0x1F", 0, 31, ""}, {"H'1F'", 0, 31, ""}, {"B'101'", 1, 5, ""},
        {"D'99'", 1, 99, ""}, {"O'17'", 1, 15, ""}, {".99", 1, 99, ""}, {"\\17", 0, 15, ""},
        {"'A'", 1, 65, ""}, {"A'A'", 1, 65, ""}, {"'\\n'", 1, 10, ""}, {"'\\101'", 1, 65, ""},
        {"'\\x41'", 1, 65, ""}, {"'AB'", 1, 65, "124 Illegal argument (expected single character)"},
        {"'A", 1, 65, "209 Missing quote"},
        {"1 + 2 * 3", 0, 7, ""}, {"2 * 3 + 1", 0, 7, ""}, {"8 - 2 - 1", 0, 5, ""},
        {"1 | 2 << 3 + 4", 0, 21, ""}, {"5 * -3", 0, -15, ""},
        {"5 * - 3", 0, 0, "128 Missing argument(s)"},
        {"HIGH 0x1234 + 1", 0, 0x13, ""},
        {"HIGH 0x12345", 0, 0x23, "311 Operand of HIGH operator was larger than H'FFFF'."},
        {"LOW -1", 0, 0xFF, ""}, {"UPPER 0x123456", 0, 0x12, ""},
        {"7 / 0", 0, 0, "114 Divide by zero"}, {"7 % 0", 0, 0, "114 Divide by zero"},
        {"-7 / 2", 0, -3, ""}, {"-7 % 2", 0, -1, ""}, {"-16 >> 2", 0, 0x3FFFFFFC, ""},
        {"1 << -1", 0, 0, ""}, {"3 && 4", 0, 1, ""}, {"0 || 0", 0, 0, ""}, {"!5", 0, 0, ""},
        {"~0", 0, -1, ""}, {"(1 + 2) * 3", 0, 9, ""}, {"2 * (3 + 4)", 0, 14, ""},
        {"-2147483648 / -1", 0, INT32_MIN, ""}, {"3 < 4", 0, 1, ""}, {"-1 < 0", 0, 1, ""},
        {"19", 2, 1, "107 Illegal digit (9 in octal)"}, {"(1 + 2", 0, 0, "109 Unmatched ("},
        {"1 + 2)", 0, 0, "110 Unmatched )"}, {"1 2", 0, 0, "112 Missing operator"},
        {"()", 0, 0, "124 Illegal argument"}, {"undefinedname", 0, 0, "113 Symbol not previously defined (undefinedname)"},
        {"1 = 2", 0, 0, "108 Illegal character (=)"}, {".loop", 0, 0, "107 Illegal digit"},
        {"", 0, 0, ""},
    };
    for (const ExprCase& c : cases) {
        reports.clear();
        // The radix is global state that decides how bare digits are read, so it is set anew for
        // each case.
        Radix = c.radix;
        EXPECT_EQ(EvaluateExpression(c.text), c.value) << c.text;
        // Just the first report is compared; one mistake may lead to further ones.
        std::string first = reports.empty() ? "" : reports.front();
        EXPECT_EQ(first, c.report) << c.text;
    }
}

TEST_F(Engine, SymbolsInOperandsAndRedefinitionRules) {
    DefineSymbol("k", KindConstant, 5);
    // Defining a constant again with the same value is accepted in silence; only a different value
    // is a duplicate.
    DefineSymbol("k", KindConstant, 5);
    EXPECT_TRUE(reports.empty());
    DefineSymbol("k", KindConstant, 6);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "115 Duplicate label (\"k\" or redefining symbol that cannot be redefined)");
    // The refused redefinition left the old value in place: 5 * 2 = 10, not 12.
    EXPECT_EQ(EvaluateExpression("k * 2"), 10);

    DefineSymbol("v", KindVariable, 1);
    DefineSymbol("v", KindVariable, 2);
    EXPECT_EQ(EvaluateExpression("v"), 2);

    reports.clear();
    DefineSymbol("m", KindMacro, 1);
    // A macro name in an operand draws a warning, yet its value is still used.
    EXPECT_EQ(EvaluateExpression("m"), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "225 Invalid label in operand (m)");

    reports.clear();
    DefineSymbol("3abc", KindVariable, 1);
    EXPECT_EQ(reports.at(0), "121 Illegal label (3abc)");

    // Names are kept to 32 characters: a longer one is the same symbol.
    std::string longName(40, 'n');
    DefineSymbol(longName, KindVariable, 9);
    // Lookup cuts the name as well: the three z after the 32nd character do not count, so this
    // finds the 40-character symbol.
    EXPECT_EQ(SymbolValueOf(std::string(32, 'n') + "zzz"), 9);
}

struct SubstCase {
    const char* text;
    const char* expected;
    const char* report;
};

TEST_F(Engine, DefineSubstitution) {
    // A define that names itself is replaced once and then left alone, while P and Q refer to each
    // other and must end in a report instead of an endless loop.
    AddDefine("A", "", "A", true, false);
    AddDefine("P", "", "Q", true, false);
    AddDefine("Q", "", "P", true, false);
    AddDefine("f", "x", "x+1", true, true);
    AddDefine("g", "a", "a+ab+a#v(1)", true, true);
    // Parameters are replaced as whole names: in g(5) both a's become 5, ab stays, and #v(1) turns
    // into 1, giving 5+ab+51. With a wrong number of arguments the body is inserted with its
    // parameter name untouched. Text in quotes is not substituted.
    const SubstCase cases[] = {
        {"A", "A", ""},
        {"P", "", "106 String substitution too complex"},
        {"f(2)", "2+1", ""},
        {"f 2", "2+1", ""},
        {"f(1,2)", "x+1", "127 Too many arguments"},
        {"f()", "x+1", "128 Missing argument(s)"},
        {"g(5)", "5+ab+51", ""},
        {"label#v(3+4)", "label7", ""},
        {"movlw 'f(2)'", "movlw 'f(2)'", ""},
    };
    for (const SubstCase& c : cases) {
        reports.clear();
        EXPECT_EQ(Substitute(c.text, kWholeText, true), c.expected) << c.text;
        std::string first = reports.empty() ? "" : reports.front();
        EXPECT_EQ(first, c.report) << c.text;
    }
    // Without evaluation #v( ) stays text.
    EXPECT_EQ(Substitute("n#v(1+1)", kWholeText, false), "n#v(1+1)");

    reports.clear();
    // The body x+1 grows to 199 + 2 = 201 characters, one more than allowed, so exactly the last
    // one is lost.
    std::string longText = "f(" + std::string(199, '9') + ")";
    std::string cut = Substitute(longText, kWholeText, true);
    EXPECT_EQ(cut.size(), 200u) << cut;
    EXPECT_EQ(reports.at(0), "148 Expanded source line exceeded 200 characters.");

    reports.clear();
    // The name alone decides: this define has no parameter, unlike the first f, and is still a
    // duplicate.
    AddDefine("f", "", "again", true, false);
    EXPECT_EQ(reports.at(0), "115 Duplicate label (\"f\" or redefining symbol that cannot be redefined)");
    RemoveDefine("never");
    EXPECT_EQ(reports.at(1), "201 Symbol not previously defined (never)");
    RemoveDefine("P");
    EXPECT_FALSE(IsDefined("P"));
}

TEST_F(Engine, ListingPiecesAndPaging) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hlXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/x.lst";
    // SetUp turned the list file off for the other tests.
    OptListFile = true;
    OpenListFile(path);
    ListingOn = true;
    MainSourceName = "/src/x.asm";
    LinesPerPage = 10;
    ListPageHeader(0);
    CurrentListLine.SourceLine = 1;
    // A location text longer than 22 characters goes on in pieces of 15.
    LocText = "0000   1234 5678 9ABC DEF0 1111 2222 3333 44";
    ListSourceLine("  data");
    CurrentListLine.SourceLine = 2;
    // Without this the next line would show the old location text again.
    LocText.clear();
    ListSourceLine("two");
    ListSourceLine("three");
    ListSourceLine("four");
    // Closed before the file is read back, so that all of its text has been written out.
    CloseListFile();
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // The columns are 22 characters of location, five for the line number, a space and the source
    // text. Continued location text is indented by seven, so that it stands under the first data
    // word.
    std::string body = "0000   1234 5678 9ABC     1   data\n"
                       "       DEF0 1111 2222 \n"
                       "       3333 44\n"
                       "                          2 two\n";
    size_t at = text.find(body);
    ASSERT_NE(at, std::string::npos) << text;
    // Ten lines per page: six for the heading, four listed, then a new page.
    std::string rest = text.substr(at + body.size());
    EXPECT_EQ(rest.substr(0, 1), "\f");
    EXPECT_NE(rest.find("PAGE  2\n"), std::string::npos);
    // SourceLine was not changed after "two", so this line carries the number 2 as well.
    EXPECT_NE(rest.find("                          2 three\n"), std::string::npos);
    // The file has to go first, because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(pattern);
}

TEST_F(Engine, MessageTablesEndInTheirCatchAllEntries) {
    EXPECT_EQ(MessageText(179), "UNKNOWN ERROR");
    EXPECT_EQ(MessageText(231), "UNKNOWN WARNING");
    EXPECT_EQ(MessageText(319), "UNKNOWN MESSAGE");
    // A number just past a table's catch-all entry belongs to no table and gives an empty text.
    EXPECT_EQ(MessageText(180), "");
    EXPECT_EQ(MessageText(139), "Maximum of 100 lines inside WHILE-ENDW");
    EXPECT_EQ(MessageText(148), "Expanded source line exceeded 200 characters.");
    EXPECT_EQ(MessageText(210), "Extra \",\"");
    EXPECT_EQ(MessageText(176), "CONFIG Directive Error: ");
}

TEST_F(Engine, MessageDisableRules) {
    // Three kinds of number: an error, which can never be disabled; the catch-all entry of the
    // warnings, which is no valid number; and an ordinary message, which is disabled without a
    // report.
    DisableMessage(113);
    DisableMessage(231);
    DisableMessage(302);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "222 Error messages cannot be disabled.");
    EXPECT_EQ(reports[1], "221 Invalid message number (231)");

    reports.clear();
    // The argument is the number inside the message table, so 2 stands for message 302, which was
    // disabled above. It is not reported but is counted as suppressed.
    ReportMessage(2);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(MessagesSuppressed, 1);

    // A warning at level 2 is suppressed; message 308 passes at any level.
    WarningLevel = 2;
    ReportWarning(7);
    ReportMessage(8);
    EXPECT_EQ(WarningsSuppressed, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "308 Warning level superseded by command line value.");

    // Messages lose one pair of enclosing quotes; numbers past a table
    // fall back to its catch-all entry.
    WarningLevel = 0;
    reports.clear();
    ReportMessage(1, "\"hello\"");
    ReportError(99);
    EXPECT_EQ(reports.at(0), "301 MESSAGE: (hello)");
    EXPECT_EQ(reports.at(1), "179 UNKNOWN ERROR");

    // Nothing is reported in pass 1.
    reports.clear();
    FirstPass = true;
    ReportError(22, "x");
    EXPECT_TRUE(reports.empty());
    // The one error counted is ReportError(99) from pass 2; the call in pass 1 adds nothing.
    EXPECT_EQ(ErrorCount, 1);
}

TEST_F(Engine, RangeChecksAndMasks) {
    EXPECT_EQ(MaskCovering(255), 255);
    // The mask is the smallest run of one bits that covers the value: 255 fits in eight bits, 256
    // needs nine and gives 511. Zero still gives one bit.
    EXPECT_EQ(MaskCovering(256), 511);
    EXPECT_EQ(MaskCovering(1), 1);
    EXPECT_EQ(MaskCovering(0), 1);
    // The bounds are printed in the current radix: four digits in hexadecimal, six in octal, no
    // padding in decimal.
    const struct {
        int radix;
        const char* text;
    } cases[] = {{1, "126 Argument out of range (012C not between 0000 and 00FF)"},
                 {0, "126 Argument out of range (300 not between 0 and 255)"},
                 {2, "126 Argument out of range (000454 not between 000000 and 000377)"}};
    for (const auto& c : cases) {
        reports.clear();
        Radix = c.radix;
        // Declared inside the loop because the check overwrites it.
        int32_t v = 300;
        EXPECT_FALSE(CheckRangeError(v, 0, 255));
        // The failed check also cuts the value to the mask that covers the upper bound: 300 & 255
        // = 44.
        EXPECT_EQ(v, 44);
        EXPECT_EQ(reports.at(0), c.text);
    }
    reports.clear();
    // A word that is neither ON nor OFF is reported and then taken as on.
    EXPECT_EQ(OnOff("YES"), 1);
    EXPECT_EQ(reports.at(0), "129 Expected (\"ON\" or \"OFF\", got \"YES\")");
    // The full abbreviation and its first letter are accepted in either case shown; a longer word
    // is not.
    EXPECT_TRUE(SetRadix("DEC"));
    EXPECT_TRUE(SetRadix("d"));
    EXPECT_FALSE(SetRadix("DECI"));
}

TEST(Toolbox, NamesFieldsAndDates) {
    const struct {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    } names[] = {{"/src/main.part.asm", "/src/", "main", ".asm"},
                 {"main", "", "main", ""},
                 {"../src/x.asm", "../src/", "x", ".asm"},
                 {"./main.", "./", "main", "."}};
    // The base ends at the first dot of the name, while the extension starts at the last:
    // main.part.asm gives main and .asm, and the middle is in neither. Dots in the directory do
    // not count. A final dot is kept as the extension ".", which sets "main." apart from "main".
    for (const auto& n : names) {
        FileNameParts parts = SplitFileName(n.path);
        EXPECT_EQ(parts.directory, n.dir) << n.path;
        EXPECT_EQ(parts.base, n.base) << n.path;
        EXPECT_EQ(parts.extension, n.ext) << n.path;
    }
    EXPECT_TRUE(HasNoExtension("main"));
    EXPECT_FALSE(HasNoExtension("main."));

    OperandPair pair = SplitOperands(" 0x20 ,  f, 1 ");
    EXPECT_EQ(pair.first, "0x20");
    // The split is at the first comma only. Spaces before the rest are dropped, but its trailing
    // space stays.
    EXPECT_EQ(pair.rest, "f, 1 ");
    size_t p = 0;
    // The position is moved past the separator, so the second call goes on from there. The comma
    // inside the parentheses does not end the field.
    EXPECT_EQ(NextFieldParens("HIGH(a, b), c", p, ","), "HIGH(a, b)");
    EXPECT_EQ(NextFieldParens("HIGH(a, b), c", p, ","), "c");
    // Back to the start, since the position belongs to the string read before.
    p = 0;
    EXPECT_EQ(NextFieldQuotes("'a,b', c", p, ","), "'a,b'");

    RunDate.year = 2023;
    RunDate.month = 11;
    RunDate.day = 4;
    RunDate.hour = 9;
    // The minute is held as text with its leading zero, unlike the other fields. Hour 9 and "07"
    // combine to 907.
    RunDate.minute = "07";
    EXPECT_EQ(DateText(), "04Nov23");
    EXPECT_EQ(TimeNumber(), 907);

    std::string name = "engine_tests.cpp";
    // The list is separated by semicolons and searched past directories that do not exist. On
    // success the name is replaced by the full path; on failure, checked below, it stays as it
    // was.
    EXPECT_TRUE(SearchFile("/nonexistent;" TOOLCHAIN_SOURCE_DIR "/assembler/tests", name));
    EXPECT_EQ(name, TOOLCHAIN_SOURCE_DIR "/assembler/tests/engine_tests.cpp");
    std::string missing = "no-such-file.inc";
    EXPECT_FALSE(SearchFile(TOOLCHAIN_SOURCE_DIR, missing));
    EXPECT_EQ(missing, "no-such-file.inc");
}

TEST(Tables, CountsOrderAndLookups) {
    const struct {
        int family;
        size_t count;
    } families[] = {{FamilyQ5X, 33}, {FamilyQ6X, 37}, {FamilyQ7XA, 56}, {FamilyQ7XB, 59}, {FamilyQ8X, 85}};
    for (const auto& f : families) {
        auto rows = InstructionTable(f.family);
        EXPECT_EQ(rows.size(), f.count) << f.family;
        // Strictly less, so a duplicate mnemonic fails as well as a wrong order.
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].mnemonic, rows[i].mnemonic);
    }
    EXPECT_EQ(DirectiveTable().size(), 84u);
    EXPECT_EQ(DirectiveTable().front().name, "#DEFINE");
    EXPECT_EQ(DirectiveTable().back().name, "__MAXROM");

    auto devices = DeviceTable();
    ASSERT_EQ(devices.size(), 362u);
    int perFamily[8] = {};
    int listed = 0;
    for (const DeviceEntry& d : devices) {
        // The core family is used directly as an index, so its numbers must stay below 8.
        ++perFamily[d.coreFamily];
        listed += d.listed;
    }
    // The five families checked here add up to 360 of the 362 devices; the other two fall under
    // numbers that are not checked.
    EXPECT_EQ(perFamily[1], 51);
    EXPECT_EQ(perFamily[2], 139);
    EXPECT_EQ(perFamily[3], 1);
    EXPECT_EQ(perFamily[4], 11);
    EXPECT_EQ(perFamily[7], 158);
    EXPECT_EQ(listed, 349);

    // The generic record of each instruction-set family.
    const struct {
        const char* name;
        int family;
    } generics[] = {{"Q5X", FamilyQ5X}, {"Q6X", FamilyQ6X}, {"Q7X", FamilyQ7XB}, {"Q8X", FamilyQ8X}};
    for (const auto& g : generics) {
        int record = FindDevice(g.name);
        ASSERT_NE(record, 0) << g.name;
        // FindDevice numbers its records from 1 so that 0 can mean not found, hence the - 1 when
        // indexing.
        EXPECT_EQ(devices[record - 1].coreFamily, g.family) << g.name;
    }
    int q8x = FindDevice("Q8X");
    const DeviceEntry& generic = devices[q8x - 1];
    EXPECT_EQ(generic.romLast, 0x1FFFFF);
    EXPECT_EQ(generic.bankCount, 16);
    EXPECT_EQ(generic.accessSplit, 0x5F);
    EXPECT_EQ(generic.extendedAvailable, 1);
    EXPECT_TRUE(IsLfsrErrataType(generic.processorType));
    int errata = 0;
    for (const DeviceEntry& d : devices) {
        // The generic record is left out by name, so that only real devices are counted.
        if (d.coreFamily == FamilyQ8X && d.name != "Q8X" && IsLfsrErrataType(d.processorType)) ++errata;
    }
    // Four processor types, the generic record's shared with one device.
    EXPECT_EQ(errata, 4);
    // Case is ignored and this leading prefix is accepted, but one character too many at the end,
    // as on the next line, finds nothing.
    EXPECT_EQ(FindDevice("zelkq8x"), q8x);
    EXPECT_EQ(FindDevice(devices[q8x - 1].name + "1"), 0);
}

TEST_F(Engine, ProcessorSelectionAndExtendedOnlyMnemonics) {
    std::string q8x = "q8x";
    ASSERT_EQ(SelectProcessor(q8x), 1);
    // A program word spans two addresses on this family, as the byte addresses of its jumps
    // require.
    EXPECT_EQ(AddressUnit, 2);
    // The lookup depends on ExtendedMode at the time of the call: the same name is unknown here
    // and found after the switch.
    EXPECT_EQ(FindInstruction("addfsr"), 0);
    ExtendedMode = 1;
    EXPECT_NE(FindInstruction("addfsr"), 0);
    std::string q6x = "Q6X";
    // A second selection returns -1 and warns, where the first returned 1.
    EXPECT_EQ(SelectProcessor(q6x), -1);
    EXPECT_EQ(reports.at(0), "223 Redefining processor.");
    EXPECT_EQ(FindSpecialMnemonic("RETURN"), 0);
    EXPECT_TRUE(IsValidName("LOW", 0));
    EXPECT_FALSE(IsValidName("LOW", 1));
    EXPECT_FALSE(IsValidName("MOVLW", 1));
}

TEST(CommandLine, ArgumentsSplitAndJoinBack) {
    std::string line = "prog /e=\"my errors.err\"  \"a b.asm\"\t/q";
    size_t p = 0;
    std::vector<std::string> args;
    while (p < line.size()) {
        // Each call moves p past what it has read. The empty check keeps a run of separators from
        // adding an argument.
        std::string a = NextArgument(line, p);
        if (!a.empty()) args.push_back(a);
    }
    // The splitter leaves the quotes in the arguments; a space inside them does not split.
    EXPECT_EQ(args, (std::vector<std::string>{"prog", "/e=\"my errors.err\"", "\"a b.asm\"", "/q"}));

    std::string joined, bad;
    ASSERT_TRUE(JoinArguments({"prog", "/e=my errors.err", "a b.asm"}, joined, bad));
    // Quotes are added where an argument contains a space. For a switch they go around the value
    // after the equals sign, not around the whole switch.
    EXPECT_EQ(joined, "prog /e=\"my errors.err\" \"a b.asm\"");
    EXPECT_FALSE(JoinArguments({"prog", std::string(250, 'x') + ".asm"}, joined, bad));
    // "prog" and the first long argument take 155 characters and still fit; the second would bring
    // the line to 306. The argument that did not fit is returned in bad.
    EXPECT_FALSE(JoinArguments({"prog", std::string(150, 'x'), std::string(150, 'y')}, joined, bad));
    EXPECT_EQ(bad, std::string(150, 'y'));
}

// An object writer that numbers symbols and records relocations.
class RecordingObject : public ObjectPort {
public:
    // Numbers start at 1 in the order of definition, and the expected relocations below rely on
    // that.
    int32_t writeSymbol(const std::string&, int, int32_t) override { return ++symbols; }
    // Pass 1 is refused so that each operand is recorded once. The type is read from the global
    // RelocType at the moment of the call, after the expression's operators have had their effect
    // on it.
    bool writeRelocation(int32_t symbol, int16_t offset) override {
        if (FirstPass) return false;
        relocations.push_back(std::to_string(symbol) + " " + std::to_string(offset) + " type " +
                              std::to_string(RelocType));
        return true;
    }
    bool hasCurrentSection() override { return true; }
    int32_t currentSectionId() override { return 1; }
    std::string currentSectionName() override { return "code"; }
    int32_t symbols = 0;
    std::vector<std::string> relocations;
};

TEST_F(Engine, ObjectModeFoldsConstantsAndRecordsOneRelocation) {
    RecordingObject object;
    SetObjectPort(&object);
    ObjectMode = true;
    // Symbols receive their object numbers in pass 1, so everything is defined before the switch
    // to pass 2, and in this order.
    FirstPass = true;
    DefineSymbol("lab", KindAddress, 0x10);   // object symbol 1
    DefineSymbol("lab2", KindAddress, 0x14);  // object symbol 2
    DefineSymbol("ext", KindExternal, 0);     // object symbol 3
    EvaluateExpression("SCNSZ_LOW mysec", true);  // enters .mysec, object symbol 4
    FirstPass = false;
    // A relocatable operand evaluates to 0 and its constant part moves into the relocation: lab -
    // 2 becomes symbol 1 with offset -2. The difference of two labels is a plain number, 0x14 -
    // 0x10 = 4, and needs none. The sum of two labels cannot be expressed by one relocation and is
    // refused, as is a label where allow is false.
    const struct {
        const char* text;
        bool allow;
        int32_t value;
        const char* relocation;  // "" for none
        const char* report;
    } cases[] = {
        {"lab + 3", true, 0, "1 3 type 2", ""},
        {"3 + lab", true, 0, "1 3 type 2", ""},
        {"lab - 2", true, 0, "1 -2 type 2", ""},
        {"HIGH(lab + 1)", true, 0, "1 1 type 3", ""},
        {"LOW ext", true, 0, "3 0 type 4", ""},
        {"lab2 - lab", true, 4, "", ""},
        {"2 * 3 + 1", true, 7, "", ""},
        {"lab + lab2", true, 0, "", "151 Operand contains unresolvable labels or is too complex"},
        {"PAGE lab", true, 0, "", "151 Operand contains unresolvable labels or is too complex"},
        {"lab", false, 0, "", "151 Operand contains unresolvable labels or is too complex"},
        {"SCNSZ_LOW mysec", true, 0, "4 0 type 25", ""},
        {"SCNEND_UPPER mysec", true, 0, "4 0 type 30", ""},
        // Checked as a whole and refused, then used as usual.
        {"SCNSZ_LOW (mysec)", true, 0, "4 0 type 25", "162 Expected a section name ((mysec))"},
    };
    for (const auto& c : cases) {
        reports.clear();
        object.relocations.clear();
        // Operators such as HIGH and LOW change the type, so the default has to be restored before
        // each case.
        RelocType = 2;
        EXPECT_EQ(EvaluateExpression(c.text, c.allow), c.value) << c.text;
        EXPECT_EQ(object.relocations.empty() ? "" : object.relocations.front(), std::string(c.relocation)) << c.text;
        // The flag must agree with the record: set exactly when a relocation is expected.
        EXPECT_EQ(OperandRelocatable, c.relocation[0] != '\0') << c.text;
        EXPECT_EQ(reports.empty() ? "" : reports.front(), std::string(c.report)) << c.text;
    }
    // The port is a local object, so the engine must let go of its address before the test ends.
    SetObjectPort(nullptr);

    // Section operators exist for object files only.
    ObjectMode = false;
    reports.clear();
    EXPECT_EQ(EvaluateExpression("SCNSZ_LOW mysec"), 0);
    EXPECT_EQ(reports.at(0), "147 Instruction/operation not allowed when generating an object file (SCNSZ_LOW)");
}

TEST(Progress, PercentAndRepaintOnChangeOnly) {
    EXPECT_EQ(ProgressModel::percent(5, 10), 50);
    // A total of 0 counts as finished instead of causing a division by zero.
    EXPECT_EQ(ProgressModel::percent(3, 0), 100);  // file read only in pass 2
    ProgressModel model;
    EXPECT_TRUE(model.setFileName("inc.asm"));
    // The return value says whether to repaint. Names that differ only in case need no repaint,
    // yet the new spelling is stored.
    EXPECT_FALSE(model.setFileName("INC.ASM"));
    EXPECT_EQ(model.fileName(), "INC.ASM");
    // The first 0 already counts as a change, so a new model must start from some other value.
    EXPECT_TRUE(model.setProgress(0));
    EXPECT_FALSE(model.setProgress(0));
}

TEST(Result, TextsOfOutcomes) {
    // The sign of the result separates the outcomes: 3 is positive and means errors in the source,
    // ~3 is -4 and means a failure of the assembler. An abort by the user takes priority over the
    // result.
    const struct {
        bool abort;
        int32_t result;
        const char* text;
        bool success;
    } cases[] = {{false, 0, "Assembly Successful.", true}, {false, 3, "Errors Found.", false},
                 {false, ~3, "Assembler Error.", false}, {true, ~0, "User Abort.", false}};
    for (const auto& c : cases) {
        UserAbort = c.abort;
        // Starts as the opposite of the expected value, so the test fails if ResultText does not
        // set it.
        bool success = !c.success;
        EXPECT_EQ(ResultText(c.result, success), c.text);
        EXPECT_EQ(success, c.success);
    }
    // The flag is global and would otherwise stay set for later tests.
    UserAbort = false;
    // The number selects the prefix as well as the text, and 0 means no error and gives an empty
    // string. A number without an entry is named in the fallback text.
    EXPECT_EQ(RunErrorText(0), "");
    EXPECT_EQ(RunErrorText(2), "DOS Error: File not found.");
    EXPECT_EQ(RunErrorText(106), "I/O Error: Invalid numeric format.");
    EXPECT_EQ(RunErrorText(162), "Critical Error: Hardware failure.");
    EXPECT_EQ(RunErrorText(216), "*** FATAL ERROR: General Protection fault.");
    EXPECT_EQ(RunErrorText(99), "Unrecognized error: 99.");
}

}  // namespace
}  // namespace harlune
