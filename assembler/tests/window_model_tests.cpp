// The settings and progress models behind the assembler's windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "progress.h"
#include "settings.h"
#include "state.h"

namespace harlune {
namespace {

namespace fs = std::filesystem;

// Pins how assembler settings travel from an INI file into a Settings value and from there into
// the command line, then how the progress form shows a run. The SettingsFile fixture gives each
// test a scratch directory with no settings file in it, so a test either writes raw text and reads
// it back as Settings, or writes Settings and compares the raw bytes. The command line, processor
// box and progress tests need no files and build their objects afresh. The cancel test alone
// touches state outside its own objects, the two abort flags.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory; within one process the tests run in turn and TearDown empties the place
        // between them.
        dir_ = fs::temp_directory_path() / ("hwset_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The trailing slash is needed: SettingsFileName joins its file name straight onto the
        // directory text, as NameIsBesideTheProgram shows.
        path_ = SettingsFileName(dir_.string() + "/");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
    // test calls ReadSettings. Binary mode keeps line ends exactly as given.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SettingsFile, NameIsBesideTheProgram) {
    EXPECT_EQ(SettingsFileName("/opt/tools/"), "/opt/tools/Corvel.INI");
    EXPECT_EQ(SettingsFileName("./"), "./Corvel.INI");
}

TEST_F(SettingsFile, DefaultsWithoutAFile) {
    Settings s = ReadSettings(path_);
    // Comparing with Settings{} only shows that the reader and the struct agree; the literals
    // below fix the values themselves, so changing a default in the struct still fails here.
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(s.sourceFile, "");
    EXPECT_EQ(s.radix, 0);
    EXPECT_EQ(s.warningLevel, 0);
    EXPECT_EQ(s.hexOutput, 0);
    EXPECT_TRUE(s.errorFile);
    EXPECT_TRUE(s.listFile);
    EXPECT_FALSE(s.xrefFile);
    EXPECT_FALSE(s.objectFile);
    EXPECT_TRUE(s.caseSensitive);
    EXPECT_FALSE(s.enhancedMode);
    EXPECT_EQ(s.macroExpansion, 0);
    EXPECT_EQ(s.processor, "Default");
    EXPECT_EQ(s.tabSize, 8);
    EXPECT_EQ(s.extraOptions, "");
    EXPECT_EQ(s.top, -1);  // the window opens centred
    EXPECT_EQ(s.left, -1);
    EXPECT_TRUE(s.saveSettings);
    EXPECT_FALSE(fs::exists(path_));  // reading makes no file
}

// Bad values are not all treated alike. Text that is no number, or a choice out of range, gives
// the default (HexOutput=7 becomes 0), an oversized tab size is clamped, and a switch with any
// text other than the exact word turns off, even where its default is on.
TEST_F(SettingsFile, UnreadableValuesKeepTheirDefaults) {
    // The section name and the radix key are in another letter case than WriteSettings uses, so
    // this also requires lookups that ignore case.
    write("[harlunewin]\n"
          "radix=2\n"
          "WarningLevel=x1\n"
          "HexOutput=7\n"
          "ErrorFile=on\n"        // only "ON" exactly is on
          "XrefFile=ON\n"
          "MacroExpansion=-1\n"
          "TabSize=99\n"          // the tab size box holds 1..20
          "Top=12\n"
          "Left=abc\n"
          "Processor=Q6X\n"
          "ExtraOptions=/q /dA=1\n"
          "SourceFile=" + std::string(300, 'a') + "\n");
    Settings s = ReadSettings(path_);
    EXPECT_EQ(s.radix, 2);
    EXPECT_EQ(s.warningLevel, 0);
    EXPECT_EQ(s.hexOutput, 0);
    EXPECT_FALSE(s.errorFile);
    EXPECT_TRUE(s.xrefFile);
    EXPECT_EQ(s.macroExpansion, 0);
    // 99 is pulled down to the upper limit of 20; it does not fall back to the default of 8.
    EXPECT_EQ(s.tabSize, 20);
    EXPECT_EQ(s.top, 12);
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.processor, "Q6X");
    EXPECT_EQ(s.extraOptions, "/q /dA=1");
    // One of the 250 characters goes to the terminating null, so 249 of the 300 survive.
    EXPECT_EQ(s.sourceFile, std::string(249, 'a'));  // read through a 250-character buffer
}

// Starts from a file that already has the section, with one known key in lower case and one
// unknown key. The known key is rewritten where it stands and takes the standard spelling; the
// missing keys follow in their fixed order, ahead of the blank line that closes the section. The
// SourceFile under [Other] must stay untouched, so the key search has to stop at section bounds.
TEST_F(SettingsFile, WritesTheSixteenKeysInOrderAndKeepsTheRest) {
    write("; kept comment\n"
          "[Other]\n"
          "SourceFile=not ours\n"
          "\n"
          "[Harlunewin]\n"
          "Unknown=kept\n"
          "tabsize=3\n"
          "\n"
          "[Last]\n"
          "X=1\n");
    Settings s;
    s.sourceFile = "/src/t.asm";
    s.radix = 1;
    s.warningLevel = 2;
    s.hexOutput = 3;
    s.xrefFile = true;
    s.objectFile = true;
    s.caseSensitive = false;
    s.enhancedMode = true;
    s.macroExpansion = 2;
    s.processor = "Q6X";
    s.tabSize = 4;
    s.extraOptions = "/q";
    s.top = 10;
    s.left = 20;
    ASSERT_TRUE(WriteSettings(path_, s));
    EXPECT_EQ(read(),
              "; kept comment\n"
              "[Other]\n"
              "SourceFile=not ours\n"
              "\n"
              "[Harlunewin]\n"
              "Unknown=kept\n"
              "TabSize=4\n"
              "SourceFile=/src/t.asm\n"
              "Radix=1\n"
              "WarningLevel=2\n"
              "HexOutput=3\n"
              "ErrorFile=ON\n"
              "ListFile=ON\n"
              "XrefFile=ON\n"
              "ObjectFile=ON\n"
              "CaseSensitive=OFF\n"
              "EnhancedMode=ON\n"
              "MacroExpansion=2\n"
              "Processor=Q6X\n"
              "ExtraOptions=/q\n"
              "Top=10\n"
              "Left=20\n"
              "\n"
              "[Last]\n"
              "X=1\n");
    Settings back = ReadSettings(path_);
    // saveSettings has no key in the file; the round trip can compare equal because s leaves it at
    // its default.
    EXPECT_EQ(back, s);
}

// Here TabSize falls between Processor and ExtraOptions, its place in the fixed order, unlike in
// the test above where an existing line held it further up. Empty texts and -1 are written out
// too.
TEST_F(SettingsFile, FreshFileHoldsTheKeysInTheirOrder) {
    ASSERT_TRUE(WriteSettings(path_, Settings{}));
    EXPECT_EQ(read(),
              "[Harlunewin]\nSourceFile=\nRadix=0\nWarningLevel=0\nHexOutput=0\nErrorFile=ON\n"
              "ListFile=ON\nXrefFile=OFF\nObjectFile=OFF\nCaseSensitive=ON\nEnhancedMode=OFF\n"
              "MacroExpansion=0\nProcessor=Default\nTabSize=8\nExtraOptions=\nTop=-1\nLeft=-1\n");
}

// On/off settings always appear, with + or -, while choices left at 0 and the processor "Default"
// add nothing. The line ends in a space so that extra options can follow directly.
TEST(BuildCommandLine, DefaultSettings) {
    Settings s;
    s.sourceFile = "t.asm";
    EXPECT_EQ(BuildCommandLine(s), "t.asm /c+ /y- /e+ /l+ /x- /o- /t8 ");
}

// Each case changes a fresh Settings, so a difference from the default line comes from that change
// alone. The warning choice is one above its switch, since 0 means no switch: 3 gives /w2.
// "Default" is matched by exact case, so "default" is passed on as /pdefault.
TEST(BuildCommandLine, EveryControl) {
    struct Case {
        void (*change)(Settings&);
        const char* expected;
    } cases[] = {
        {[](Settings& s) { s.radix = 1; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /rHex /t8 "},
        {[](Settings& s) { s.radix = 3; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /rOct /t8 "},
        {[](Settings& s) { s.warningLevel = 3; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /w2 /t8 "},
        {[](Settings& s) { s.hexOutput = 1; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /aINHX8M /t8 "},
        // An object-file run still names the hex format; the parser ignores it.
        {[](Settings& s) { s.objectFile = true, s.hexOutput = 3; }, "t.asm /c+ /y- /e+ /l+ /x- /o+ /aINHX32 /t8 "},
        {[](Settings& s) { s.macroExpansion = 2; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /m- /t8 "},
        {[](Settings& s) { s.processor = "Q6X"; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /pQ6X /t8 "},
        {[](Settings& s) { s.processor = "default"; }, "t.asm /c+ /y- /e+ /l+ /x- /o- /pdefault /t8 "},
        {[](Settings& s) {
             s.caseSensitive = false, s.enhancedMode = true, s.errorFile = false, s.listFile = false;
             s.xrefFile = true, s.tabSize = 12, s.extraOptions = "/q /dX=1";
         },
         "t.asm /c- /y+ /e- /l- /x+ /o- /t12 /q /dX=1"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.sourceFile = "t.asm";
        c.change(s);
        EXPECT_EQ(BuildCommandLine(s), c.expected);
    }
}

TEST(BuildCommandLine, IsCutTo255Characters) {
    Settings s;
    s.sourceFile = std::string(250, 'a');
    // 250 characters plus the five of " /c+ " make exactly 255, so the later switches drop off the
    // end.
    EXPECT_EQ(BuildCommandLine(s), std::string(250, 'a') + " /c+ ");
    s.sourceFile = "t.asm";
    s.extraOptions = std::string(300, 'x');
    std::string line = BuildCommandLine(s);
    EXPECT_EQ(line.size(), 255u);
    // The fixed part takes 34 characters, which leaves room for 221 of the 300 extra ones.
    EXPECT_EQ(line.substr(0, 34), "t.asm /c+ /y- /e+ /l+ /x- /o- /t8 ");
}

// A request carries either an error or a command line, and the other text stays empty.
TEST(BuildCommandLine, AssembleNeedsASourceName) {
    Settings s;
    AssembleRequest empty = AssembleClick(s);
    EXPECT_EQ(empty.error, "Must select file a name.");
    EXPECT_EQ(empty.commandLine, "");
    s.sourceFile = "t.asm";
    AssembleRequest named = AssembleClick(s);
    EXPECT_EQ(named.error, "");
    EXPECT_EQ(named.commandLine, BuildCommandLine(s));
}

TEST(ProcessorBox, ListsDefaultThenTheListedDevices) {
    const auto& items = ProcessorItems();
    // Must stop the test on failure, because items[0] below would be out of range in an empty
    // list.
    ASSERT_GT(items.size(), 1u);
    EXPECT_EQ(items[0], "Default");
    EXPECT_NE(std::find(items.begin(), items.end(), "Q6X"), items.end());
}

// Matching ignores case but the box takes the list's own spelling, so "q6x" turns into "Q6X".
// Unknown or empty text puts "Default" back and returns the message.
TEST(ProcessorBox, LeavingTheBox) {
    const auto& items = ProcessorItems();
    const std::string refused = "Illegal processor.  Select a processor from the list.";
    struct Case {
        const char* typed;
        const char* text;
        bool error;
    } cases[] = {
        {"Default", "Default", false},
        {"dEfAuLt", "Default", false},
        {"Q6X", "Q6X", false},
        {"q6x", "Q6X", false},
        {"Q9Z99", "Default", true},
        {"", "Default", true},
    };
    for (const auto& c : cases) {
        ProcessorChoice choice = ProcessorExit(c.typed, items);
        EXPECT_EQ(choice.text, c.text) << c.typed;
        EXPECT_EQ(choice.error, c.error ? refused : "") << c.typed;
    }
    // A list shorter than the device table is searched only as far as it goes.
    std::vector<std::string> shortList{"Default", "Q6X"};
    EXPECT_EQ(ProcessorExit("q6x", shortList).text, "Q6X");
    EXPECT_EQ(ProcessorExit("q7x", shortList).error, refused);
}

TEST(SettingsWindow, TextsOfTheWindows) {
    EXPECT_EQ(MainCaption(), "Harlune v5.02 - Veldane Technology, Inc.");
    EXPECT_EQ(ProgressCaption(), "Harlune v5.02");
    EXPECT_EQ(AboutVersion(), "Version 5.02");
    EXPECT_STREQ(MainControl("ObjectFile").hint, "Generate object file (for KAVRIN).");
    EXPECT_STREQ(MainControl("SaveSettings").caption, "Save Settings on Exit");
    Settings s;
    // Greying follows objectFile alone here; the hex choice keeps its value and, as EveryControl
    // shows, still reaches the command line.
    EXPECT_FALSE(HexOutputGreyed(s));
    s.objectFile = true;
    EXPECT_TRUE(HexOutputGreyed(s));
    const auto& pages = HelpPages();
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_STREQ(pages[kFaqPage].caption, "FAQ");
}

// The setters return whether the shown value changed. File names are compared after conversion to
// upper case, so "T.asm" following "t.asm" counts as no change.
TEST(ProgressWindow, RepaintsOnlyOnChange) {
    ProgressForm form;
    EXPECT_EQ(form.caption(), "Harlune v5.02");
    EXPECT_TRUE(form.setFileName("t.asm"));
    EXPECT_EQ(form.fileName(), "T.ASM");
    EXPECT_FALSE(form.setFileName("T.asm"));
    EXPECT_TRUE(form.setProgress(0));  // the remembered value starts at -1
    EXPECT_FALSE(form.setProgress(0));
    EXPECT_TRUE(form.setProgress(40));
    form.showCounts(1, 2, 3, 4, 5, 600);
    EXPECT_EQ(form.counts(), (std::array<std::string, 6>{"1", "2", "3", "4", "5", "600"}));
    form.clearFields();
    EXPECT_EQ(form.bar(), 0);
    EXPECT_EQ(form.fileName(), "");
    EXPECT_EQ(form.counts()[5], "");
}

// Colour follows success and the buttons follow quiet. OK and Help replace Cancel when a run waits
// for the user; a quiet run keeps Cancel and never shows them.
TEST(ProgressWindow, ResultAndButtons) {
    struct Case {
        bool success, quiet;
        BarColor color;
        bool buttons;
    } cases[] = {
        {true, false, BarColor::Lime, true},
        {false, false, BarColor::Red, true},
        {false, true, BarColor::Red, false},  // a quiet run ends by itself
    };
    for (const auto& c : cases) {
        ProgressForm form;
        EXPECT_TRUE(form.cancelVisible());
        EXPECT_FALSE(form.okVisible());
        form.showResult("Errors Found.", c.success, c.quiet);
        EXPECT_EQ(form.operation(), "Errors Found.");
        EXPECT_EQ(form.barColor(), c.color);
        EXPECT_EQ(form.okVisible(), c.buttons);
        EXPECT_EQ(form.helpVisible(), c.buttons);
        EXPECT_EQ(form.cancelVisible(), !c.buttons);
    }
}

TEST(ProgressWindow, CancelStopsTheRun) {
    // The flags outlive the form, so they are reset first to make sure the click is what sets
    // them, and again at the end so that later tests in this process do not start with a stopped
    // run.
    resetStartup();
    ProgressForm form;
    form.cancelClick();
    EXPECT_TRUE(UserAbort);
    EXPECT_TRUE(StopAssembly);
    resetStartup();
}

}  // namespace
}  // namespace harlune
