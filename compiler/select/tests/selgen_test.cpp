// The generator refuses a grammar that breaks one of its figures, naming
// the place, and accepts the project's grammar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A small complete grammar: every figure it states holds.
const char* kGood = R"(%family tiny
%rules 1-6
%nt 1 stmt 3 2
%nt 2 wreg 2 2
%nt 3 icnst 1 1
%total 6
%chains 2
%closures 2
%kids 0 2
%kids 1 3
%kids 2 1
%kidlists 4
%shape p 2
%shape - 2
%shape L 1
%shape L,R 1
%opcount I_NOP 1 1
%pass0 2 4-5
%pass1 1 6
%norule I_GOTO I_LEFT
%inneronly I_LEFT
1 stmt: I_NOP = 0
2 icnst: I_CNST8 = 0
3 wreg: icnst = 1
4 stmt: wreg = 0
5 wreg: I_COM8(wreg) = { 2 }
6 stmt: I_RIGHT(stmt,stmt) = 0
)";

struct GenResult {
  int status;
  std::string err;
};

GenResult runSelgen(const std::string& grammar) {
  fs::path dir = fs::temp_directory_path() / ("selgen_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "main.grm") << grammar;
  std::string cmd = std::string(SELGEN_PATH) + " " + (dir / "main.grm").string() + " " + (dir / "out").string() +
                    " >/dev/null 2>" + (dir / "err").string();
  int rc = std::system(cmd.c_str());
  std::stringstream err;
  err << std::ifstream(dir / "err").rdbuf();
  GenResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, err.str()};
  fs::remove_all(dir);
  return r;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Selgen, AcceptsAGrammarWhoseFiguresHold) {
  GenResult r = runSelgen(kGood);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Selgen, AcceptsTheProjectGrammar) {
  fs::path out = fs::temp_directory_path() / ("selgen_real_" + std::to_string(::getpid()));
  std::string cmd = std::string(SELGEN_PATH) + " " SELECT_GRAMMAR_DIR "/gen18-main.grm " + out.string() + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  fs::remove_all(out);
}

struct Broken {
  const char* what;
  const char* from;
  const char* to;
  const char* message;
};

const Broken kBroken[] = {
    {"number twice", "6 stmt: I_RIGHT", "5 stmt: I_RIGHT", "main.grm:27: rule 5 given twice"},
    {"number outside the families", "%rules 1-6", "%rules 1-5", "rule 6 belongs to no family"},
    {"count of a left side", "%nt 2 wreg 2 2", "%nt 2 wreg 3 2", "rules with left side wreg: the grammar has 2, expected 3"},
    {"field width", "%nt 1 stmt 3 2", "%nt 1 stmt 3 3", "rule field of stmt must be 2 bits"},
    {"chain count", "%chains 2", "%chains 3", "chain rules: the grammar has 2, expected 3"},
    {"conditional chain cost", "3 wreg: icnst = 1", "3 wreg: icnst = { 1 }", "chain rule 3 must have a constant cost"},
    {"kid count", "%kids 2 1", "%kids 2 2", "rules with 2 kid(s): the grammar has 1, expected 2"},
    {"distinct kid lists", "%kidlists 4", "%kidlists 5", "distinct kid lists: the grammar has 4, expected 5"},
    {"unlisted kid shape", "%shape L,R 1\n", "", "has kid paths L,R, which no %shape lists"},
    {"operator count", "%opcount I_NOP 1 1", "%opcount I_NOP 1 2", "rule 1 of I_NOP lies outside"},
    {"inner-only operator at the root", "6 stmt: I_RIGHT(stmt,stmt)", "6 stmt: I_LEFT(stmt,stmt)", "I_LEFT may only occur inside a pattern"},
    {"operator that roots no rule", "1 stmt: I_NOP", "1 stmt: I_GOTO", "I_GOTO must root no rule"},
    {"operand count", "I_COM8(wreg)", "I_COM8(wreg,wreg)", "I_COM8 takes 1 operand(s), not 2"},
    {"unknown name", "I_COM8(wreg)", "I_COM8(wregs)", "unknown name wregs"},
    {"missing cost", "2 icnst: I_CNST8 = 0", "2 icnst: I_CNST8", "rule 2 has no ' = COST'"},
    {"pass list length", "%pass0 2 4-5", "%pass0 3 4-5", "the list names 2 rules, expected 3"},
    {"pass lists split over lines add up", "%pass0 2 4-5", "%pass0 1 4\n%pass0 2 5", "the list names 2 rules, expected 3"},
    {"pass-1 action without a second kid", "%pass1 1 6", "%pass1 1 5", "rule 5 has a pass-1 action but 1 kid(s)"},
    {"cost reads a constant the pattern lacks", "6 stmt: I_RIGHT(stmt,stmt) = 0", "6 stmt: I_RIGHT(stmt,stmt) = { rcnst8(p) == 1 ? 0 : 10000 }", "the cost reads rcnst..., which needs a constant second operand"},
    {"cost reads a constant below the kids where the pattern has none", "6 stmt: I_RIGHT(stmt,stmt) = 0", "6 stmt: I_RIGHT(stmt,stmt) = { cnst16_at(lkid(rkid(p))) == 1 ? 0 : 10000 }", "cnst16_at reads a node that the pattern does not make a constant"},
    {"operation code of a node that is no operator", "6 stmt: I_RIGHT(stmt,stmt) = 0", "6 stmt: I_RIGHT(stmt,stmt) = { cop(p) == COP_ADD ? 0 : 10000 }", "cop reads a node that the pattern does not make a commutative operator"},
    {"blank in a pattern", "I_RIGHT(stmt,stmt)", "I_RIGHT(stmt, stmt)", "blanks inside the pattern"},
};

class SelgenBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(SelgenBroken, FailsNamingTheFault) {
  const Broken& b = GetParam();
  GenResult r = runSelgen(replaced(kGood, b.from, b.to));
  EXPECT_EQ(r.status, 1) << b.what;
  EXPECT_NE(r.err.find(b.message), std::string::npos) << b.what << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Figures, SelgenBroken, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& i) { return "case" + std::to_string(i.index); });

TEST(Selgen, PassListsMayBeSplitOverSeveralLines) {
  // Each family file may list its own rules; the counts add up.
  EXPECT_EQ(runSelgen(replaced(kGood, "%pass0 2 4-5", "%pass0 1 4\n%pass0 1 5")).status, 0);
}

TEST(Selgen, IncompleteGrammarComparesWholeGrammarFiguresAsBounds) {
  // Without rule 6 the grammar is incomplete: the counts may fall short of the
  // figures but not exceed them, while per-operator figures stay exact.
  std::string partial = replaced(kGood, "6 stmt: I_RIGHT(stmt,stmt) = 0\n", "");
  EXPECT_EQ(runSelgen(partial).status, 0);
  GenResult over = runSelgen(replaced(partial, "%chains 2", "%chains 1"));
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("chain rules: the grammar has 2, expected at most 1"), std::string::npos) << over.err;
  EXPECT_EQ(runSelgen(replaced(partial, "%opcount I_NOP 1 1", "%opcount I_NOP 2 1")).status, 1);
  // A figure marked "now" is exact although the grammar is incomplete.
  GenResult now = runSelgen(replaced(partial, "%chains 2", "%chains 3 now"));
  EXPECT_EQ(now.status, 1);
  EXPECT_NE(now.err.find("chain rules: the grammar has 2, expected 3"), std::string::npos) << now.err;
}

// The non-extended grammar: accepted as it stands; a copy broken in one
// place fails, naming the fault. The copy keeps the extended grammar beside
// it, since the pairings are checked against that grammar's texts.
struct TradBroken {
  const char* what;
  const char* file;
  const char* from;
  const char* to;
  const char* message;
};

GenResult runTraditional(const TradBroken* b) {
  fs::path dir = fs::temp_directory_path() / ("selgen_trad_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(SELECT_GRAMMAR_DIR, dir / "grammar");
  fs::copy(SELECT_TRADITIONAL_GRAMMAR_DIR, dir / "grammar_traditional");
  if (b) {
    fs::path f = dir / "grammar_traditional" / b->file;
    std::stringstream in;
    in << std::ifstream(f).rdbuf();
    std::ofstream(f) << replaced(in.str(), b->from, b->to);
  }
  std::string cmd = std::string(SELGEN_PATH) + " " + (dir / "grammar_traditional" / "trad-main.grm").string() + " " +
                    (dir / "out").string() + " >/dev/null 2>" + (dir / "err").string();
  int rc = std::system(cmd.c_str());
  std::stringstream err;
  err << std::ifstream(dir / "err").rdbuf();
  GenResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, err.str()};
  fs::remove_all(dir);
  return r;
}

TEST(SelgenTraditional, AcceptsTheNonExtendedGrammar) {
  GenResult r = runTraditional(nullptr);
  EXPECT_EQ(r.status, 0) << r.err;
}

const TradBroken kTradBroken[] = {
    {"pairing with a rule of another text", "trad-main.grm", "5     stmt: I_NOP = 0 @ 5", "5     stmt: I_NOP = 0 @ 4",
     "runs the actions of extended rule 4 \"stmt: I_PRAGMA\", whose text differs"},
    {"pairing with no such rule", "trad-main.grm", "5     stmt: I_NOP = 0 @ 5", "5     stmt: I_NOP = 0 @ 4400",
     "names extended rule 4400, which that grammar does not have"},
    {"declared exception with equal texts", "trad-main.grm", "5     stmt: I_NOP = 0 @ 5", "5     stmt: I_NOP = 0 @! 5",
     "'@!' pairs rules whose texts differ"},
    {"shared rule lost", "trad-main.grm", "5     stmt: I_NOP = 0 @ 5", "5     stmt: I_NOP = 0",
     "rules that run extended actions: the grammar has 2327, expected 2328"},
    {"repeated texts", "trad-stats.grm", "%repeats 169", "%repeats 168",
     "rule texts that occur more than once: the grammar has 169, expected 168"},
    {"the grammar's name of code 145", "trad-main.grm", "%opalias I_copF I_ADDF\n", "", "unknown name I_copF"},
    {"pass-0 action the extended rule has", "trad-stats.grm", "%pass0 227 126-130 143-146", "%pass0 226 127-130 143-146",
     "rule 126 lacks the pass-0 action that extended rule"},
    {"closures", "trad-stats.grm", "%closures 112", "%closures 113", "sources of chain rules: the grammar has 112"},
    {"kid paths", "trad-stats.grm", "%shape LLLL 3", "%shape LLLL 4", "rules with kid paths LLLL: the grammar has 3"},
    {"rule count of a left side", "trad-main.grm", "%nt 12 s8ram8 27 5", "%nt 12 s8ram8 28 5",
     "rules with left side s8ram8: the grammar has 27, expected 28"},
    {"operator's rule list", "trad-stats.grm", "%opcount I_copF 1 1594", "%opcount I_copF 1 1595",
     "rule 1594 of I_copF lies outside"},
};

class SelgenTraditionalBroken : public ::testing::TestWithParam<TradBroken> {};

TEST_P(SelgenTraditionalBroken, FailsNamingTheFault) {
  const TradBroken& b = GetParam();
  GenResult r = runTraditional(&b);
  EXPECT_EQ(r.status, 1) << b.what;
  EXPECT_NE(r.err.find(b.message), std::string::npos) << b.what << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Figures, SelgenTraditionalBroken, ::testing::ValuesIn(kTradBroken),
                         [](const ::testing::TestParamInfo<TradBroken>& i) { return "case" + std::to_string(i.index); });

}  // namespace
