// Runs penwick-extended over whole units: the -x dump of the low-level
// trees, translation errors in the error file, and the corpus of embedded
// C units that every compiler stage must accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a scratch directory of its own, named after the process id and the test. The
// compiler runs with that directory as its working directory, so tests pass it bare file names and
// then look there for what it left behind.
class CompilerTranslate : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("translate_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first matters when a directory of the same name was left behind: a stale t.i or
        // t.err in it would upset the checks on which files exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before compile() starts another process that reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    bool exists(const std::string& name) { return fs::exists(dir / name); }
    // A file that cannot be opened reads as an empty string, so a missing error file shows up as a
    // failed search in the test.
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    testrun::Result compile(std::vector<std::string> args) {
        const std::string program = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
        args.insert(args.begin(), program);
        return testrun::run(program, args, dir, {}, {"VRX_INCLUDE"});
    }

    fs::path dir;
};

TEST_F(CompilerTranslate, DumpOptionPrintsTheLowLevelTrees) {
    write("t.c", "void main(void){int x; x=5;}\n");
    testrun::Result r = compile({"-x", "t.c"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t pos = 0;
    for (const char* line : {"I_BFUNCT", "I_MOV16", "    I_IND16RAM16", "        I_IDSTK(x)", "    I_CNST16(5)",
                             "I_LABEL(___return_lbl00000)", "I_EFUNCT"}) {
        // The search resumes at the previous hit, so the lines must come in this order, though
        // others may stand between them.
        size_t hit = r.out.find(std::string(line) + "\n", pos);
        ASSERT_NE(hit, std::string::npos) << line << "\n" << r.out;
        pos = hit;
    }
    EXPECT_FALSE(exists("t.i"));
    EXPECT_FALSE(exists("t.err"));
}

TEST_F(CompilerTranslate, TranslationErrorsGoToTheErrorFileAndStopTheDump) {
    // The unit holds two independent errors, a repeated case value and a goto without a label.
    // Both must reach t.err, so translation has to carry on after the first.
    write("t.c", "void main(void)\n{\n    char c;\n    switch (c) { case 1: case 1: ; }\n    goto nowhere;\n}\n");
    testrun::Result r = compile({"-x", "t.c"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out.find("I_BFUNCT"), std::string::npos) << r.out;
    std::string err = read("t.err");
    EXPECT_NE(err.find("[1515]"), std::string::npos) << err;
    EXPECT_NE(err.find("undefined label 'nowhere' in 'main'"), std::string::npos) << err;
}

TEST_F(CompilerTranslate, CorpusTranslatesWithoutDiagnostics) {
    const fs::path corpus = fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler" / "tests" / "corpus";
    std::vector<fs::path> units;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".c") units.push_back(entry.path());
    std::sort(units.begin(), units.end());
    // The lower bound keeps a nearly empty corpus directory from passing with hardly anything
    // compiled.
    EXPECT_GE(units.size(), 30u);
    for (const fs::path& unit : units) {
        fs::copy_file(unit, dir / unit.filename(), fs::copy_options::overwrite_existing);
        testrun::Result r = compile({"-x", unit.filename().string()});
        EXPECT_EQ(r.status, 0) << unit.filename() << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("Error ["), std::string::npos) << unit.filename() << "\n" << r.out;
        EXPECT_NE(r.out.find("I_EFUNCT"), std::string::npos) << unit.filename();
        EXPECT_EQ(r.out.find("Warning"), std::string::npos) << unit.filename() << "\n" << r.out;
    }
}

}  // namespace
