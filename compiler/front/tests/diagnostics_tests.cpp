/*
 * Posts diagnostics at a fixed source position and checks both places they go, standard output and
 * the error file, whose line formats differ. The fixture's run opens the error file, captures the
 * output, turns an aborted compilation into a flag and closes the file again, so each test can
 * look at the text, the counts and the file after the run. The remaining tests need no error file:
 * they check the message table, the help output and the internal error report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/front/diagnostics.h"
#include "compiler/front/position.h"
#include "platform/path.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so tests that care whether it exists ask
// for that separately.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh diagnostics state with an error file in a scratch directory and a
// source position inside it.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics_reset();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's directories.
        dir = fs::temp_directory_path() /
              ("diag_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        errFile = dir / "t.err";
        // Diagnostics take their position from these two globals; the 12 in the expected lines
        // comes from here.
        yyfilename = (dir / "t.c").string();
        yylineno = 12;
    }
    void TearDown() override {
        diagnostics_reset();
        fs::remove_all(dir);
    }
    // Posts inside a run and returns what reached standard output.
    template <typename F>
    std::string run(F&& body) {
        EXPECT_EQ(error_init(errFile.c_str()), 0);
        ::testing::internal::CaptureStdout();
        // An abort must not leave this function: the capture still has to be ended and the error
        // file closed, both for the checks that follow and for the next run.
        try {
            body();
        } catch (const compile_abort&) {
            aborted = true;
        }
        std::string out = ::testing::internal::GetCapturedStdout();
        error_uninit();
        return out;
    }
    fs::path dir;
    fs::path errFile;
    // Set by run when the compilation was aborted. Run never clears it, so a test with a second
    // run has to do that itself.
    bool aborted = false;
};

TEST_F(Diagnostics, ErrorLineOnScreenAndInFile) {
    std::string out = run([] { post_error(1105, "counter"); });
    // Both outputs name the source by its full path. The screen has path, line, then kind and
    // number; the file has kind and number first.
    std::string path = platform::fullPath(yyfilename);
    EXPECT_EQ(out, path + ":12:Error [1105] symbol 'counter' has not been defined\n");
    EXPECT_EQ(readFile(errFile), "Error[1105] " + path + " 12 : symbol 'counter' has not been defined\n");
    EXPECT_EQ(get_error_count(), 1);
    EXPECT_FALSE(aborted);
}

// Level 1 shows errors only, level 2 adds warnings and level 3 adds messages. The error file stays
// after a run only if something was shown, so warning 2054 at level 1 leaves no file.
TEST_F(Diagnostics, LevelDecidesWhatShowsAndWhetherTheFileStays) {
    struct Case {
        int level;
        int number;
        bool shown;
        bool fileKept;
    };
    const Case cases[] = {
        {1, 2054, false, false}, {2, 2054, true, true}, {2, 3002, false, false},
        {3, 3002, true, true},   {1, 1101, true, true},
    };
    for (const Case& c : cases) {
        diagnostics_reset();
        // An earlier case may have kept its file, and a leftover would be taken for this case's
        // result.
        fs::remove(errFile);
        error_level = c.level;
        std::string out = run([&] { diagnostics_detail::post_numbered(c.number); });
        EXPECT_EQ(!out.empty(), c.shown) << c.level << " " << c.number << ": " << out;
        EXPECT_EQ(fs::exists(errFile), c.fileKept) << c.level << " " << c.number;
        // Counted even when hidden.
        EXPECT_EQ(get_error_count() + get_warning_count() + get_message_count(), 1);
    }
    // No level is set after this reset, so the warning shows that the default level includes
    // warnings, whatever level the last case used.
    diagnostics_reset();
    fs::remove(errFile);
    std::string out = run([] { post_error(2054); });
    EXPECT_NE(out.find(":12:Warning [2054] suspicious pointer conversion\n"), std::string::npos) << out;
}

// Text already in the error file when the run begins must survive it, even when the run itself
// posts nothing and would otherwise leave no file.
TEST_F(Diagnostics, PreprocessorDiagnosticsKeepTheErrorFile) {
    {
        std::ofstream pre(errFile);
        pre << "Warning[2002] x.c 1 : from the preprocessor\n";
    }
    run([] {});
    ASSERT_TRUE(fs::exists(errFile));
    EXPECT_EQ(readFile(errFile), "Warning[2002] x.c 1 : from the preprocessor\n");
}

// Suppressing differs from hiding by level: a numbered diagnostic hidden by its level is still
// counted, a suppressed one is not.
TEST_F(Diagnostics, SuppressedNumberIsNeitherCountedNorShown) {
    suppress_message(2054);
    std::string out = run([] { post_error(2054); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(get_warning_count(), 0);
    EXPECT_FALSE(fs::exists(errFile));
}

TEST_F(Diagnostics, TwentyFifthErrorAndFatalEndTheCompilation) {
    int posted = 0;
    std::string out = run([&] {
        // The loop would post 30 errors, but the 25th throws before the increment, so posted stops
        // at 24 while the error count already includes it.
        for (int i = 0; i < 30; ++i) {
            post_error(1101);
            ++posted;
        }
    });
    EXPECT_TRUE(aborted);
    EXPECT_EQ(posted, 24) << "the 25th error does not return";
    EXPECT_EQ(get_error_count(), 25);

    diagnostics_reset();
    aborted = false;
    // Even level 0, below the level for errors, must let a fatal error through, and a single one
    // ends the compilation.
    error_level = 0;
    out = run([] { post_error(101); });
    EXPECT_TRUE(aborted);
    EXPECT_NE(out.find(":12:Fatal [101] -internal- Out of memory"), std::string::npos) << out;
}

// The parser's "syntax error" is given the number 1100. Other parser text has no number: the
// screen shows plain "Error:" and the file puts "yy" in the brackets. Both count as errors.
TEST_F(Diagnostics, ParserReports) {
    std::string path;
    std::string out = run([&] {
        path = platform::fullPath(yyfilename);
        yyerror("syntax error");
        yyerror("yacc stack overflow");
    });
    EXPECT_EQ(out, path + ":12:Error [1100] syntax error\n" + path + ":12:Error: yacc stack overflow\n");
    EXPECT_EQ(readFile(errFile), "Error[1100] " + path + " 12 : syntax error\nError[yy] " + path +
                                     " 12 : yacc stack overflow\n");
    EXPECT_EQ(get_error_count(), 2);
}

TEST_F(Diagnostics, FreeTextWarningAndMessage) {
    // Level 3 is needed for the message; the warning alone would show from level 2.
    error_level = 3;
    std::string path;
    std::string out = run([&] {
        path = platform::fullPath(yyfilename);
        yywarning("symbol '%s' unknown in varlocate", "buf");
        yymessage("note %d", 3);
    });
    EXPECT_EQ(out, path + ":12:Warning: symbol 'buf' unknown in varlocate\n" + yyfilename + ":12:Message: note 3\n");
    EXPECT_EQ(readFile(errFile), "Warning[yy] " + path + " 12 : symbol 'buf' unknown in varlocate\nMessage[yy] " +
                                     path + " 12 : note 3\n");

    diagnostics_reset();
    error_level = 1;
    out = run([] { yywarning("quiet"); });
    EXPECT_EQ(out, "");
    // Unlike a numbered warning, a free-text warning hidden by the level is not counted.
    EXPECT_EQ(get_warning_count(), 0);
}

TEST(MessageTable, NumbersAreUniqueAndOrdered) {
    int previous = 0;
    for (int i = 0; i < MESSAGE_TABLE_SZ; ++i) {
        const message_entry& e = message_table[i];
        // Looking up each number must lead back to the same entry. If two entries shared a number,
        // the lookup could return only one of them and the other would fail here.
        EXPECT_EQ(find_message(e.number), &e) << e.number;
        EXPECT_NE(e.help[0], '\0') << e.number;
        // Entry 1159 stands out of order, between 1114 and 1115. It is skipped without updating
        // previous, so 1115 is compared with 1114 and the rest of the table must still ascend.
        if (e.number == 1159) {
            EXPECT_EQ(message_table[i - 1].number, 1114);
            EXPECT_EQ(message_table[i + 1].number, 1115);
            continue;
        }
        EXPECT_GT(e.number, previous);
        previous = e.number;
    }
}

TEST(MessageHelp, Outputs) {
    ::testing::internal::CaptureStdout();
    show_message_help(1105);
    std::string one = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(one, std::string("1105: symbol '%s' has not been defined\n") + find_message(1105)->help + "\n");

    ::testing::internal::CaptureStdout();
    // An unknown number prints nothing at all.
    show_message_help(99);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    ::testing::internal::CaptureStdout();
    show_message_list();
    std::string listed = ::testing::internal::GetCapturedStdout();
    // The leading newline ties the number to the start of a line, so the digits cannot match
    // inside another entry.
    EXPECT_EQ(listed.find("\n102: "), std::string::npos) << "entries below 500 are not listed";
    // rfind with position 0 can match only at the very start, so this requires the list to begin
    // with entry 1000.
    EXPECT_EQ(listed.rfind("1000: %s\n", 0), 0u);
    EXPECT_NE(listed.find("\n1208: \"#pragma interrupt\" detected inside function body\n"), std::string::npos);
    EXPECT_NE(listed.find("\n3003: nosave="), std::string::npos);

    ::testing::internal::CaptureStdout();
    // Number 0 asks for all entries with their help texts, each followed by an empty line; entries
    // below 500 may be among them.
    show_message_help(0);
    std::string all = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(all.find("1099: %s\nsource code '#error' directive message\n\n"), std::string::npos);
}

TEST(InternalError, NamesThePositionOnlyWhileAsked) {
    yyfilename = "unit.c";
    yylineno = 40;
    show_assert_lineno = 1;
    // The death test runs the statement in a child process and matches what it wrote to standard
    // error, so this process goes on. The leading ^ rejects any output before the message.
    EXPECT_DEATH(COMPILER_ASSERT(1 == 2), "^Internal compiler error processing unit.c: 40\n");
    show_assert_lineno = 0;
    EXPECT_DEATH(COMPILER_ASSERT(1 == 2), "^Internal compiler error\n");
    // Restores the setting, a global that later tests in the same process would otherwise see as
    // 0.
    show_assert_lineno = 1;
}

}  // namespace
