// Dead-code removal and procedural abstraction on whole programs: programs
// compute what C says with each pass on and off, the corpus units leave the
// same variables behind either way, and the procedures the abstraction makes
// reach the object file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"
#include "objfile/Coff.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Each pass off, both off, and one call of the abstraction only.
const std::vector<Args>& passSettings() {
    static const std::vector<Args> settings = {{}, {"-Od-"}, {"-Opa-"}, {"-Od-", "-Opa-"}, {"-pa=1"}, {"-O-"}};
    return settings;
}

std::string joined(const Args& a) {
    std::string s;
    for (const std::string& x : a) s += (s.empty() ? "" : " ") + x;
    return s.empty() ? "(defaults)" : s;
}

// A switch of many cases whose arms end alike: tail merging pairs each arm
// with the later arms of the same successor, and dead-code removal runs over
// hundreds of blocks. Only even values below 240 have a case.
const std::string& bigSwitchSource() {
    static const std::string source = [] {
        std::ostringstream o;
        o << "unsigned int sum; unsigned char hits;\n"
             "void pick(unsigned char v) {\n  switch (v) {\n";
        for (int i = 0; i < 120; ++i) o << "  case " << 2 * i << ": sum += " << i % 7 + 1 << "; hits++; break;\n";
        o << "  default: sum += 1000; break;\n  }\n}\n"
             "void main(void) { unsigned char v; for (v = 0; v < 250; v += 3) pick(v); }\n";
        return o.str();
    }();
    return source;
}

std::vector<progrun::Expect> bigSwitchValues() {
    int64_t sum = 0, hits = 0;
    for (int v = 0; v < 250; v += 3) {
        if (v % 2 == 0 && v < 240) {
            sum += v / 2 % 7 + 1;
            ++hits;
        } else {
            sum += 1000;
        }
    }
    return {{"sum", 2, sum & 0xFFFF}, {"hits", 1, hits}};
}

// Programs whose code has what the passes work on: repeated statement
// sequences in several functions, values that die, loops, stores through
// pointers, char results in W, a big switch.
const std::vector<progrun::Program>& programs() {
    static const std::vector<progrun::Program> table = {
        {"repeated sequences in several functions",
         "unsigned char a, b, c, d, e, r1, r2, r3;\n"
         "void f1(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r1 = a + e; }\n"
         "void f2(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r2 = b + d; }\n"
         "void f3(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r3 = c + c; }\n"
         "void main(void) { f1(); f2(); f3(); }\n",
         {{"r1", 1, 6}, {"r2", 1, 6}, {"r3", 1, 6}, {"e", 1, 5}}},
        {"values that die and a char result in W",
         "unsigned char x = 7, y;\n"
         "unsigned char twice(unsigned char v) { unsigned char unused = v + 3; return v + v; }\n"
         "void main(void) { unsigned char t = x; t = 9; y = twice(t) + twice(x); }\n",
         "y", 1, 32},
        {"a loop counting through the back edge",
         "unsigned int sum; unsigned char n = 10;\n"
         "void main(void) { unsigned char i; sum = 0; for (i = 0; i < n; i++) sum += i; }\n",
         "sum", 2, 45},
        {"stores through pointers",
         "unsigned char buf[4]; unsigned char *p;\n"
         "void fill(unsigned char *q, unsigned char v) { q[0] = v; q[1] = v + 1; q[2] = v + 2; }\n"
         "void main(void) { p = buf; fill(p, 5); *(p + 3) = 9; }\n",
         "buf", 4, 0x09070605},
        {"equal code in both arms of branches",
         "int s; unsigned char k = 3;\n"
         "void main(void) { if (k > 2) { s = s + 10; s = s * 3; } else { s = s + 10; s = s * 3; s--; }\n"
         "  if (k == 3) { s = s + 10; s = s * 3; } }\n",
         "s", 2, 120},
        {"a switch of many cases with equal tails", bigSwitchSource().c_str(), bigSwitchValues()},
    };
    return table;
}

TEST(OptGlobalRun, ProgramsComputeTheSameWithEachPassOnAndOff) {
    for (const progrun::Program& p : programs()) {
        for (const Args& args : passSettings()) {
            SCOPED_TRACE(std::string(p.name) + " with " + joined(args));
            progrun::Options o;
            o.compilerArgs = args;
            const progrun::Run r = progrun::runC(p.source, o);
            ASSERT_TRUE(r.ok) << r.why;
            progrun::expectValues(r, p.values);
        }
    }
}

// A function that never returns: its stores through a pointer and to a
// volatile byte must survive dead-code removal.
TEST(OptGlobalRun, StoresSurviveInAFunctionThatNeverReturns) {
    const char* source =
        "volatile unsigned char port; unsigned char cells[3]; unsigned char *w;\n"
        "void main(void) { w = cells; *w = 4; w[1] = 5; port = 6; w[2] = port + 1; for (;;) { } }\n";
    for (const Args& args : passSettings()) {
        SCOPED_TRACE(joined(args));
        progrun::Options o;
        o.compilerArgs = args;
        o.budgetEnds = true;
        o.budget = 20000;
        const progrun::Run r = progrun::runC(source, o);
        ASSERT_TRUE(r.ok) << r.why;
        progrun::expectValues(r, {{"cells", 3, 0x070504}, {"port", 1, 6}});
    }
}

// ---- The corpus ------------------------------------------------------------

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's own variables: data symbols of C names below the special
// function registers, each up to the next symbol's address.
std::map<std::string, std::vector<uint8_t>> variables(const progrun::Run& r) {
    std::vector<std::pair<uint32_t, std::string>> byAddress;
    for (const auto& [name, address] : r.symbols) byAddress.emplace_back(address, name);
    std::sort(byAddress.begin(), byAddress.end());
    std::map<std::string, std::vector<uint8_t>> out;
    for (size_t i = 0; i < byAddress.size(); ++i) {
        const auto& [address, name] = byAddress[i];
        if (name.empty() || name[0] == '_' || name[0] == '.' || address >= 0xF00) continue;
        uint32_t end = i + 1 < byAddress.size() ? byAddress[i + 1].first : address + 1;
        end = std::min<uint32_t>({end, address + 64, static_cast<uint32_t>(r.data.size())});
        out[name] = std::vector<uint8_t>(r.data.begin() + address, r.data.begin() + end);
    }
    return out;
}

// Units that never return from main (as the corpus table marks them) end at
// an instruction budget, where code of another size has got elsewhere; they
// are compared by running only.
bool endless(const fs::path& unit) {
    static const std::vector<std::string> names = {"01_traffic_light.c", "04_interrupt_counter.c", "08_pwm_ramp.c",
                                                   "14_bcd_display.c",   "18_sine_table.c",        "19_watchdog_asm.c",
                                                   "26_low_priority_isr.c"};
    return std::find(names.begin(), names.end(), unit.filename().string()) != names.end();
}

TEST(OptGlobalRun, CorpusUnitsLeaveTheSameVariablesWithEachPassOnAndOff) {
    std::vector<fs::path> units;
    for (const auto& e : fs::directory_iterator(fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/corpus"))
        if (e.path().extension() == ".c") units.push_back(e.path());
    std::sort(units.begin(), units.end());
    ASSERT_FALSE(units.empty());
    for (const fs::path& unit : units) {
        const std::string source = readFile(unit);
        const bool loops = endless(unit);
        std::map<std::string, std::vector<uint8_t>> reference;
        for (const Args& args : passSettings()) {
            SCOPED_TRACE(unit.filename().string() + " with " + joined(args));
            progrun::Options o;
            o.compilerArgs = args;
            o.budgetEnds = loops;
            if (loops) o.budget = 100000;
            const progrun::Run r = progrun::runC(source, o);
            ASSERT_TRUE(r.ok) << r.why;
            if (loops) continue;
            if (args.empty()) {
                reference = variables(r);
                continue;
            }
            const auto got = variables(r);
            EXPECT_EQ(got.size(), reference.size());
            for (const auto& [name, bytes] : reference) {
                // A function pointer holds a code address, which moves with the code's size.
                if (unit.filename() == "28_power_states.c" && name == "current") continue;
                auto it = got.find(name);
                ASSERT_NE(it, got.end()) << name;
                EXPECT_EQ(it->second, bytes) << name;
            }
        }
    }
}

// ---- The object file and the dump ------------------------------------------

struct Compiled {
    int status = -1;
    std::string out;
    std::vector<std::string> procedures;  // the "__pa_" symbols of the object file
};

const char* const kRepeated =
    "unsigned char a, b, c, d, e, r1, r2, r3;\n"
    "void f1(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r1 = 1; }\n"
    "void f2(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r2 = 2; }\n"
    "void f3(void) { a = 1; b = 2; c = 3; d = 4; e = 5; r3 = 3; }\n"
    "void main(void) { f1(); f2(); f3(); }\n";

// The eight stores of f1 and f2 make the first procedure; a second call
// finds the first three of them there and in f3 and f4.
const char* const kNested =
    "unsigned char a, b, c, d, e, f, g, h, x1, x2, x3, x4;\n"
    "void f1(void) { a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7; h = 8; x1 = 1; }\n"
    "void f2(void) { a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7; h = 8; x2 = 2; }\n"
    "void f3(void) { a = 1; b = 2; c = 3; x3 = 3; }\n"
    "void f4(void) { a = 1; b = 2; c = 3; x4 = 4; }\n"
    "void main(void) { f1(); f2(); f3(); f4(); }\n";

Compiled compile(const std::string& source, const Args& args) {
    const fs::path dir = fs::temp_directory_path() / ("optglobal" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "u.c") << source;
    const std::string compiler = std::string(TOOLCHAIN_BIN_DIR) + "/penwick-extended";
    Args argv{compiler, "-p", "Q8X4171"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("u.c");
    testrun::Result r = testrun::run(compiler, argv, dir);
    Compiled c;
    c.status = r.status;
    c.out = r.out;
    if (std::unique_ptr<Coff> obj = Coff::make((dir / "u.o").string())) {
        // Auxiliary entries follow their symbol and have no name.
        for (size_t i = 0; i < obj->cSymbolTbl.size(); i += 1 + obj->cSymbolTbl[i].n_numaux) {
            const std::string name = Coff::getName(obj->cSymbolTbl[i], obj->cStringTbl);
            if (name.rfind("__pa_", 0) == 0) c.procedures.push_back(name);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return c;
}

TEST(OptGlobalObject, ProceduresReachTheObjectFile) {
    const Compiled on = compile(kNested, {});
    ASSERT_EQ(on.status, 0) << on.out;
    EXPECT_EQ(on.procedures, (std::vector<std::string>{"__pa_0", "__pa_1"}));
    const Compiled once = compile(kNested, {"-pa=1"});
    ASSERT_EQ(once.status, 0) << once.out;
    EXPECT_EQ(once.procedures, (std::vector<std::string>{"__pa_0"}));
    for (const Args& off : {Args{"-Opa-"}, Args{"-pa=0"}, Args{"-O-"}}) {
        SCOPED_TRACE(joined(off));
        const Compiled c = compile(kNested, off);
        ASSERT_EQ(c.status, 0) << c.out;
        EXPECT_TRUE(c.procedures.empty());
    }
}

TEST(OptGlobalObject, NestedProceduresComputeWhatCSays) {
    for (const Args& args : passSettings()) {
        SCOPED_TRACE(joined(args));
        progrun::Options o;
        o.compilerArgs = args;
        const progrun::Run r = progrun::runC(kNested, o);
        ASSERT_TRUE(r.ok) << r.why;
        progrun::expectValues(r, {{"a", 1, 1}, {"c", 1, 3}, {"h", 1, 8}, {"x1", 1, 1}, {"x2", 1, 2}, {"x3", 1, 3},
                                  {"x4", 1, 4}});
    }
}

TEST(OptGlobalObject, TopaPrintsTheAbstraction) {
    const Compiled c = compile(kRepeated, {"-topa"});
    ASSERT_EQ(c.status, 0) << c.out;
    for (const char* want : {"BEFORE PROCEDURAL ABSTRACTION", "Matching instructions (Blocks", "********** MATCH 0",
                             "AFTER PROCEDURAL ABSTRACTION", "OC_BFUNCT: __pa_0"})
        EXPECT_NE(c.out.find(want), std::string::npos) << want << "\n" << c.out;
    EXPECT_EQ(compile(kRepeated, {}).out.find("PROCEDURAL ABSTRACTION"), std::string::npos);
}

}  // namespace
