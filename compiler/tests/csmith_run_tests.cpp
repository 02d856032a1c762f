// Random programs from the Csmith generator compiled by both compilers, each
// at its default options and with -O-, linked and run on the core model;
// all four runs of a program must leave the same checksum. The programs are
// generated at test time from a fixed list of seeds, with options that fit
// the target and the project's own run-time header (compiler/tests/csmith),
// so a failure is reproduced by its seed alone.
//
// A fault both compilers share shows only against an outside reference: the
// same program is also built by both compilers with -Oi+ (integer
// promotion on, and constants written with C's types, so that the dialect
// computes what C does) and by the host's
// avr-gcc (Debian gcc-avr; int is 16 bits there as here), run on simavr
// (Debian simavr), and the three checksums must be the same.
//
// A program the dialect refuses is skipped with the listed reason, and a run
// that overflows the software stack or the instruction budget is skipped as
// such instead of being compared. An internal error, a crash or a compile
// past its time bound, an error not on the list, a run that stops anywhere
// else and a checksum that differs are failures.
//
// By hand, CSMITH_SEEDS=FIRST:COUNT runs another range of seeds (see
// scripts/csmith.sh); every seed's outcome is printed as one line starting
// with "csmith-seed".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Small programs for an 8-bit target: no 64-bit types and no floats, small
// arrays and structures, few functions and shallow blocks, few qualified
// pointers (the dialect's assignment rules for them are stricter than
// C's), plain structures (no packing pragma), and a main without arguments.
const std::vector<std::string> kGeneratorOptions = {
    "--no-longlong",           "--no-math64",          "--no-float",          "--no-packed-struct",
    "--no-argc",               "--concise",            "--no-volatile-pointers", "--no-const-pointers",
    "--max-array-dim",         "2",                    "--max-array-len-per-dim", "3",
    "--max-struct-fields",     "3",                    "--max-union-fields",  "3",
    "--max-funcs",             "3",                    "--max-block-depth",   "2",
    "--max-block-size",        "2",                    "--max-expr-complexity", "4",
};

// The seeds CI runs: the first 60 from 1000 on that all four builds
// compile and run to the end, seeds generated with an option of their own
// for code the usual options never make, and seeds that meet a known
// compiler fault, skipped with its description until the fault is mended.
struct CiSeed {
    unsigned seed;
    const char* fault = nullptr;
    const char* option = nullptr;  // one more generator option
    // A program written here in the generated programs' form, run through
    // the same harness instead of a generated one, and its name.
    const char* program = nullptr;
    const char* name = nullptr;
};
const std::vector<CiSeed> kCiSeeds = {
    {1000}, {1003}, {1004}, {1006}, {1007}, {1008}, {1010}, {1012}, {1013}, {1014}, {1015}, {1016},
    {1018}, {1019}, {1020}, {1021}, {1022}, {1026}, {1027}, {1028}, {1031}, {1033}, {1035}, {1036},
    {1038}, {1042}, {1045}, {1054}, {1055}, {1056}, {1058}, {1061}, {1062}, {1064}, {1065}, {1066},
    {1067}, {1068}, {1069}, {1072}, {1073}, {1074}, {1075}, {1080}, {1081}, {1083}, {1088}, {1089},
    {1090}, {1092}, {1093}, {1094}, {1097}, {1100}, {1101}, {1102}, {1104}, {1105}, {1106}, {1108},
    {1063},  // a local union initialised through a first member narrower than the union
    // A constant condition leaves a loop in the branch never taken: a ring
    // of blocks that nothing enters. Csmith puts no statement after a
    // return, break, continue or goto (they end their block, and the last
    // three are always conditional), so only a constant condition makes
    // code the optimiser cannot reach.
    {2439, nullptr, "--const-as-condition"},
    // Initial data after a structure whose unnamed zero-width bit-field
    // follows a whole byte: a slip in the initialiser's layout moves every
    // later byte, and both compilers would share it.
    {.seed = 0,
     .program = "#include \"csmith.h\"\n"
                "struct S { unsigned char a; unsigned : 0; unsigned char b; };\n"
                "static struct S x = {1, 2};\n"
                "static unsigned char y = 3;\n"
                "int main(void) {\n"
                "    transparent_crc(x.a, \"x.a\", 0);\n"
                "    transparent_crc(x.b, \"x.b\", 0);\n"
                "    transparent_crc(y, \"y\", 0);\n"
                "    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, 0);\n"
                "    return 0;\n"
                "}\n",
     .name = "zero_width_bitfield_initialiser"},
    // A negative int compared with an unsigned constant below 256: less
    // for the dialect, which types the constant unsigned char and promotes
    // it to int, not less for C, which converts the int to unsigned int
    // (the harness casts such constants to their C type). Seed 60313
    // met it (an int16_t product `< 1U`); the program holds one use of
    // every kind of constant whose dialect type differs from C's.
    {60313},
    {.seed = 0,
     .program = "#include \"csmith.h\"\n"
                "static int16_t g_1 = -336;\n"
                "static int16_t g_2 = 30000;\n"
                "static int32_t g_3 = -1;\n"
                "static int32_t g_4 = 0;\n"
                "static uint8_t g_5 = 3U;\n"
                "int main(void) {\n"
                "    g_5 &= (g_1 < 1U);\n"
                "    transparent_crc(g_5, \"g_5\", 0);\n"
                "    transparent_crc((g_1 >= 0xFFu), \"u8hex\", 0);\n"
                "    transparent_crc((g_1 + 1U), \"u8sum\", 0);\n"
                "    transparent_crc((g_3 < 70000U), \"u24\", 0);\n"
                "    transparent_crc((g_1 < 0x800000), \"hex24u\", 0);\n"
                "    transparent_crc((g_2 + 0x7FFFF0), \"hex24s\", 0);\n"
                "    transparent_crc((g_2 + 8388600), \"dec24\", 0);\n"
                "    transparent_crc((g_4 > 0x80000000L), \"hex32l\", 0);\n"
                "    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, 0);\n"
                "    return 0;\n"
                "}\n",
     .name = "constants_of_another_type_than_in_c"},
};

// Compiler errors by which the dialect refuses a valid C program, each known
// by its number and its text; any other error fails the test. 1131 and 1128
// are general errors: the dialect raises them for its stricter rules on
// qualified pointers and on pointers into different memory spaces, but a
// fault that gave an operand a wrong type would raise them too. They count
// as refusals only on a line where a pointer takes part, so the same error
// on a line of integers, structures or unions fails the test.
struct Refusal {
    int number;
    const char* text;
    bool onPointers;  // only on a line where a pointer takes part
    const char* reason;
};
const Refusal kRefusals[] = {
    {1300, "stack frame too large", false, "a function's frame is over the 96-byte limit"},
    {1171, "bitfield width greater than 8 detected", false, "a bit-field is wider than 8 bits"},
    {1131, "type mismatch in assignment", true, "a pointer assignment the dialect's qualifier rules refuse"},
    {1128, "compatible scalar operands required for comparison", true, "a comparison of pointers to different types"},
};

const int kCompileSeconds = 60;   // far above any compile; only a hang reaches it
const uint64_t kBudget = 1000000;  // instructions of one run; the programs that end need a few thousand

struct Build {
    const char* name;
    bool traditional;
    const char* option;  // or null
    bool promoted;       // compared with the outside reference, not the others
};
const Build kBuilds[] = {
    {"penwick-extended", false, nullptr, false},
    {"penwick-extended -O-", false, "-O-", false},
    {"penwick-traditional", true, nullptr, false},
    {"penwick-traditional -O-", true, "-O-", false},
    {"penwick-extended -Oi+", false, "-Oi+", true},
    {"penwick-traditional -Oi+", true, "-Oi+", true},
};

// The outside reference. The simulated device has 16 KB of data memory,
// far more than any of these programs takes.
const char* const kReferenceDevice = "atmega1284p";
const int kReferenceSeconds = 30;  // a run takes milliseconds; only a hang reaches it

// Where the dialect's own rules give another value than C for the same
// program, the reference comparison must not count it as a fault. Each
// such rule is kept out by construction, never recognised by a checksum:
// - integer promotion, which the dialect leaves off by default: the
//   compared builds turn it on with -Oi+;
// - bit-fields wider than 8 bits, floats and 64-bit integers, which the
//   dialect does not have: the generator options above leave them out (and
//   a wide bit-field is a listed refusal);
// - the types of integer constants, which the dialect gives by the value
//   even with promotion on (`1U` is an unsigned char, and so an int once
//   promoted): the compared builds and the reference compile the program
//   with each constant whose type differs cast to its C type
//   (withCTypedConstants).

// One seed's outcome, as the summary of scripts/csmith.sh counts it; of
// the builds' outcomes the later in this list decides.
enum class Outcome { Agreed, Budget, StackOverflow, Refused, Disagreed, CompileError, RunFault, Hung, Crashed, NoProgram };

std::string toolPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0) return (fs::path(dir) / tool).string();
    return "";
}

const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::Agreed: return "agreed";
        case Outcome::Refused: return "refused";
        case Outcome::StackOverflow: return "stack-overflow";
        case Outcome::Budget: return "budget";
        case Outcome::Disagreed: return "disagreed";
        case Outcome::Crashed: return "crashed";
        case Outcome::Hung: return "hung";
        case Outcome::CompileError: return "compile-error";
        case Outcome::RunFault: return "run-fault";
        case Outcome::NoProgram: return "no-program";
    }
    return "?";
}

struct SeedResult {
    Outcome outcome = Outcome::RunFault;
    std::string detail;  // the reason, or what went wrong and where
    bool unreferenced = false;  // agreed, but avr-gcc or simavr is missing
};

std::string csmithPath() { return toolPath("csmith"); }

bool referenceInstalled() { return !toolPath("avr-gcc").empty() && !toolPath("simavr").empty(); }

// The program of a seed with the header's definitions of the safe
// arithmetic it names put ahead of it; empty when the generator failed
// (`why` says how).
std::string generate(unsigned seed, const char* option, std::string& why) {
    const fs::path dir = fs::temp_directory_path() / ("csmith" + std::to_string(::getpid()) + "_" + std::to_string(seed));
    fs::create_directories(dir);
    std::vector<std::string> args = {csmithPath(), "--seed", std::to_string(seed)};
    args.insert(args.end(), kGeneratorOptions.begin(), kGeneratorOptions.end());
    if (option) args.push_back(option);
    args.insert(args.end(), {"-o", "p.c"});
    const testrun::Result r = testrun::run(args[0], args, dir, {}, {}, 60);
    const std::string program = testrun::slurp(dir / "p.c");
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (r.status != 0 || program.empty()) {
        why = "csmith --seed " + std::to_string(seed) + (r.timedOut ? " ran past 60 s" : " failed") + "\n" + r.err;
        return "";
    }
    std::set<std::string> wrappers;
    static const std::regex safe(R"(\bsafe_(\w+)_func_(u?int(?:8|16|32)_t)_([su](?:_[su])?)\b)");
    for (auto it = std::sregex_iterator(program.begin(), program.end(), safe); it != std::sregex_iterator(); ++it)
        wrappers.insert("CSMITH_" + (*it)[1].str() + "_" + (*it)[3].str() + "(" + (*it)[2].str() + ")");
    std::string prelude = "#include \"csmith.h\"\n";
    for (const std::string& w : wrappers) prelude += w + "\n";
    return prelude + program;
}

// The names the program uses as pointers: those it declares with a `*` or
// reads through one (Csmith multiplies only through its safe_mul wrappers,
// so a `*` before a name is never a multiplication).
std::set<std::string> pointerNames(const std::string& program) {
    static const std::regex star(R"(\*\s*(?:(?:const|volatile)\b\s*)*([A-Za-z_]\w*))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(program.begin(), program.end(), star); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// Whether a pointer takes part in a line: a null pointer constant, an
// address taken or a name used as a pointer.
bool lineHasPointer(const std::string& line, const std::set<std::string>& pointers) {
    static const std::regex direct(R"(\(void\s*\*\)|(?:^|[^&])&(?![&=]))");
    if (std::regex_search(line, direct)) return true;
    static const std::regex name(R"([A-Za-z_]\w*)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it)
        if (pointers.count((*it)[0].str())) return true;
    return false;
}

// Line `n` (from 1) of a text; empty past its end.
std::string lineOf(const std::string& text, int n) {
    std::stringstream lines(text);
    std::string line;
    for (int i = 0; i < n && std::getline(lines, line); ++i) {
    }
    return lines ? line : "";
}

// Why the dialect refuses a program, from a compiler's output on it; null
// when the output holds an error that is not a refusal, which then lands in
// `unlisted`. An error on the line of a listed one follows from it (the
// refused comparison leaves an operand the next operator cannot take) and
// is not counted against the list. The header's lines are not the
// program's, so an error there is never one on pointers.
const char* refusalReason(const std::string& output, const std::string& program, std::string* unlisted = nullptr) {
    static const std::regex error(R"(([^\s:]*):(\d+):(?:Error|Fatal) \[(\d+)\] ([^\n]*))");
    const char* reason = nullptr;
    std::set<std::string> refusedLines;
    std::set<std::string> pointers;
    bool pointersKnown = false;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), error); it != std::sregex_iterator(); ++it) {
        const std::string file = (*it)[1].str(), line = (*it)[2].str(), text = (*it)[4].str();
        const int number = std::stoi((*it)[3].str());
        const Refusal* found = nullptr;
        for (const Refusal& r : kRefusals)
            if (r.number == number && text == r.text) found = &r;
        if (found && found->onPointers) {
            if (file.size() >= 2 && file.compare(file.size() - 2, 2, ".h") == 0) found = nullptr;
            if (!pointersKnown) {
                pointers = pointerNames(program);
                pointersKnown = true;
            }
            if (found && !lineHasPointer(lineOf(program, std::stoi(line)), pointers)) found = nullptr;
        }
        if (found) {
            refusedLines.insert(file + ":" + line);
            if (!reason) reason = found->reason;
        } else if (!refusedLines.count(file + ":" + line)) {
            if (unlisted) *unlisted = (*it)[0].str();
            return nullptr;
        }
    }
    return reason;
}

// The first line of a tool's output that says what went wrong.
std::string firstError(const std::string& why) {
    std::stringstream lines(why);
    std::string line, first;
    while (std::getline(lines, line)) {
        if (first.empty()) first = line;
        if (line.find("Error [") != std::string::npos || line.find("Fatal [") != std::string::npos ||
            line.rfind("Error - ", 0) == 0 ||
            line.find("nternal") != std::string::npos)
            return line;
    }
    return first;
}

// The type C gives an integer constant (int of 16 bits, long of 32) and the
// one the dialect gives it after promotion, when they differ: the C type to
// cast it to; null when they agree or C's type is wider than 32 bits.
const char* cTypeWhereTheDialectDiffers(uint32_t value, bool decimal, bool isUnsigned, bool isLong) {
    const char* c;
    if (isUnsigned && isLong) c = "unsigned long";
    else if (isUnsigned) c = value <= 0xFFFF ? "unsigned int" : "unsigned long";
    else if (isLong) c = value <= 0x7FFFFFFF ? "long" : decimal ? nullptr : "unsigned long";
    else if (value <= 0x7FFF) c = "int";
    else if (!decimal && value <= 0xFFFF) c = "unsigned int";
    else if (value <= 0x7FFFFFFF) c = "long";
    else c = decimal ? nullptr : "unsigned long";
    // The dialect's type by the value, with the char types promoted to int.
    const char* dialect;
    if (isLong) dialect = isUnsigned ? "unsigned long" : "long";
    else if (isUnsigned) dialect = value <= 0xFF     ? "int"
                                   : value <= 0xFFFF ? "unsigned int"
                                   : value <= 0xFFFFFF ? "unsigned short long"
                                                       : "unsigned long";
    else if (decimal) dialect = value <= 0x7FFF ? "int" : value <= 0x7FFFFF ? "short long" : "long";
    else dialect = value <= 0x7FFF       ? "int"
                   : value <= 0xFFFF     ? "unsigned int"
                   : value <= 0x7FFFFF   ? "short long"
                   : value <= 0xFFFFFF   ? "unsigned short long"
                   : value <= 0x7FFFFFFF ? "long"
                                         : "unsigned long";
    return c && std::string(c) != dialect ? c : nullptr;
}

// The program that the builds with integer promotion and the reference
// compile. The dialect types an integer constant by its value, with
// promotion on too: an unsigned one below 256 is an unsigned char, which
// promotion makes an int (so `i < 1U` of a negative int is true, where C
// converts i to unsigned int); one from 0x8000 (decimal) or 0x10000 (hex,
// or with U) up to 0xFFFFFF is a 24-bit short long, signed or unsigned,
// where C has a long or an unsigned long; and a hex one with L above
// 0x7FFFFFFF is a long, where C has an unsigned long. Each such constant
// is written as a cast to its C type, which changes nothing for C and gives
// the dialect C's type. The text keeps its lines, and comments, strings,
// character constants and preprocessor lines are left as written.
std::string withCTypedConstants(const std::string& program) {
    std::string out;
    out.reserve(program.size() + program.size() / 8);
    const size_t n = program.size();
    auto word = [&](size_t i) { return i < n && (std::isalnum(static_cast<unsigned char>(program[i])) || program[i] == '_'); };
    bool lineStart = true;
    size_t i = 0;
    while (i < n) {
        const char ch = program[i];
        size_t end = i + 1;
        if (lineStart && ch == '#') {
            while (end < n && (program[end] != '\n' || program[end - 1] == '\\')) ++end;
        } else if (program.compare(i, 2, "//") == 0) {
            while (end < n && program[end] != '\n') ++end;
        } else if (program.compare(i, 2, "/*") == 0) {
            const size_t close = program.find("*/", i + 2);
            end = close == std::string::npos ? n : close + 2;
        } else if (ch == '"' || ch == '\'') {
            while (end < n && program[end] != ch && program[end] != '\n') end += program[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, n);
        } else if (std::isdigit(static_cast<unsigned char>(ch))) {
            while (end < n && (word(end) || program[end] == '.')) ++end;
            const std::string token = program.substr(i, end - i);
            const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
            const bool binary = token.size() > 2 && token[0] == '0' && (token[1] == 'b' || token[1] == 'B');
            const int base = hex ? 16 : binary ? 2 : token[0] == '0' ? 8 : 10;
            size_t k = hex || binary ? 2 : 0;
            uint64_t value = 0;
            bool fits = true, digits = false;
            for (; k < token.size(); ++k) {
                const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(token[k])));
                const int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : 99;
                if (v >= base) break;
                value = value * base + v;
                fits = fits && value <= 0xFFFFFFFF;
                digits = true;
            }
            int us = 0, ls = 0;
            for (; k < token.size(); ++k)
                if (token[k] == 'u' || token[k] == 'U') ++us;
                else if (token[k] == 'l' || token[k] == 'L') ++ls;
                else us = 99;  // a floating constant or a malformed one
            const char* cast = fits && digits && us <= 1 && ls <= 1
                                   ? cTypeWhereTheDialectDiffers(static_cast<uint32_t>(value), base == 10, us == 1, ls == 1)
                                   : nullptr;
            out += cast ? "((" + std::string(cast) + ")" + token + ")" : token;
            lineStart = false;
            i = end;
            continue;
        } else if (word(i)) {
            while (word(end)) ++end;
        }
        out.append(program, i, end - i);
        if (ch == '\n') lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(ch))) lineStart = false;
        i = end;
    }
    return out;
}

// The program built by avr-gcc and run on simavr: its checksum, or what
// went wrong in `why`.
bool runReference(const std::string& program, uint32_t& sum, std::string& why) {
    const testrun::ScratchDir scratch(fs::temp_directory_path() / ("csmith_ref" + std::to_string(::getpid())));
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "p.c") << program;
    const std::string include = (fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/csmith").string();
    const std::string mcu = std::string("-mmcu=") + kReferenceDevice;
    const testrun::Result built = testrun::run(
        toolPath("avr-gcc"), {"avr-gcc", mcu, "-O1", "-w", "-I" + include, "-o", "p.elf", "p.c"}, dir, {}, {},
        kCompileSeconds);
    if (built.status != 0) {
        why = "avr-gcc failed: " + firstError(built.out + built.err);
        return false;
    }
    // simavr prints what the serial port sends on its standard error.
    const testrun::Result ran =
        testrun::run(toolPath("simavr"), {"simavr", "-m", kReferenceDevice, "p.elf"}, dir, {}, {}, kReferenceSeconds);
    static const std::regex line(R"(csmith-checksum ([0-9a-f]{8}))");
    std::smatch m;
    const std::string out = ran.out + ran.err;
    if (ran.timedOut || !std::regex_search(out, m, line)) {
        why = ran.timedOut ? "simavr ran past " + std::to_string(kReferenceSeconds) + " s"
                           : "simavr printed no checksum: " + firstError(out);
        return false;
    }
    sum = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    return true;
}

SeedResult runSeed(const CiSeed& seed) {
    std::string why;
    const std::string program = seed.program ? seed.program : generate(seed.seed, seed.option, why);
    if (program.empty()) return {Outcome::NoProgram, why};
    const std::string cProgram = withCTypedConstants(program);

    // The worst outcome of the builds decides; checksums are compared only
    // when all of them ran to the end.
    Outcome worst = Outcome::Agreed;
    std::string detail;
    auto note = [&](Outcome o, const std::string& text) {
        if (static_cast<int>(o) > static_cast<int>(worst)) {
            worst = o;
            detail = text;
        }
    };
    struct Sum {
        const char* name;
        bool promoted;
        uint32_t sum;
    };
    std::vector<Sum> sums;
    std::vector<const char*> unfit;  // promoted builds whose data did not fit
    uint64_t steps = 0;  // of the longest run
    for (const Build& b : kBuilds) {
        progrun::Options options;
        options.traditional = b.traditional;
        options.compileSeconds = kCompileSeconds;
        options.budget = kBudget;
        options.compilerArgs = {"-I=" + (fs::path(TOOLCHAIN_SOURCE_DIR) / "compiler/tests/csmith").string()};
        if (b.option) options.compilerArgs.push_back(b.option);
        const std::string& source = b.promoted ? cProgram : program;
        const progrun::Run run = progrun::runC(source, options);
        const std::string where = std::string(b.name) + ": ";
        using F = progrun::Run::Failure;
        switch (run.failure) {
            case F::None: {
                if (run.get<uint8_t>("csmith_done") != 1) {
                    note(Outcome::RunFault, where + "main returned without storing the checksum");
                    break;
                }
                sums.push_back({b.name, b.promoted, run.get<uint32_t>("csmith_checksum")});
                steps = std::max(steps, run.steps);
                break;
            }
            case F::Compile: {
                if (run.why.find("-internal-") != std::string::npos || run.why.find("Internal compiler error") != std::string::npos) {
                    note(Outcome::Crashed, where + "internal error: " + firstError(run.why));
                } else if (std::string unlisted; const char* reason = refusalReason(run.why, source, &unlisted)) {
                    note(Outcome::Refused, where + reason);
                } else {
                    note(Outcome::CompileError, where + "an error not on the list of refusals: " +
                                                    (unlisted.empty() ? firstError(run.why) : unlisted));
                }
                break;
            }
            case F::CompileSignal: note(Outcome::Crashed, where + firstError(run.why)); break;
            case F::CompileTimeout: note(Outcome::Hung, where + "compile past " + std::to_string(kCompileSeconds) + " s"); break;
            case F::StackOverflow: note(Outcome::StackOverflow, where + run.why); break;
            case F::Budget: note(Outcome::Budget, where + run.why); break;
            case F::Build:
                // Promotion widens temporaries, which penwick-traditional
                // keeps in the 96 bytes of access RAM: a program whose data
                // then no longer fits the memory is left out of the
                // comparison with the reference, not counted as a fault.
                if (b.promoted && run.why.find("can not fit the section") != std::string::npos) {
                    unfit.push_back(b.name);
                    break;
                }
                [[fallthrough]];
            case F::Stopped: note(Outcome::RunFault, where + firstError(run.why)); break;
        }
    }
    if (worst == Outcome::Agreed && sums.size() + unfit.size() == std::size(kBuilds)) {
        // The builds of the dialect's own semantics agree among themselves,
        // those with C's integer promotion with the reference.
        std::ostringstream text;
        bool same = true;
        const Sum* first[2] = {nullptr, nullptr};
        for (const Sum& s : sums) {
            text << (text.tellp() ? ", " : "") << s.name << " " << std::hex << s.sum;
            const Sum*& f = first[s.promoted];
            if (!f) f = &s;
            same = same && s.sum == f->sum;
        }
        if (!same) return {Outcome::Disagreed, "checksums " + text.str()};
        std::ostringstream checksum;
        checksum << "checksum " << std::hex << first[0]->sum;
        if (first[1]) checksum << ", with -Oi+ " << first[1]->sum;
        checksum << std::dec << " in up to " << steps << " instructions";
        for (const char* name : unfit) checksum << "; " << name << ": its data does not fit access RAM";
        if (!first[1]) return {Outcome::Agreed, checksum.str()};
        if (!referenceInstalled()) return {Outcome::Agreed, checksum.str(), true};
        uint32_t reference = 0;
        if (!runReference(cProgram, reference, why)) return {Outcome::RunFault, "the reference: " + why};
        if (reference != first[1]->sum) {
            std::ostringstream differ;
            differ << "checksums with -Oi+ " << std::hex << first[1]->sum << ", the reference (avr-gcc on simavr) "
                   << reference;
            return {Outcome::Disagreed, differ.str()};
        }
        return {Outcome::Agreed, checksum.str() + "; -Oi+ as the reference's"};
    }
    // A program that ends well inside the budget in one build and runs past
    // it in another: the builds disagree on whether it ends at all.
    if (worst == Outcome::Budget && !sums.empty() && steps < kBudget / 8)
        return {Outcome::Disagreed, std::string(sums.front().name) + " ends in " + std::to_string(steps) +
                                        " instructions, " + detail};
    return {worst, detail};
}

std::vector<CiSeed> seeds() {
    const char* range = std::getenv("CSMITH_SEEDS");
    if (!range) return kCiSeeds;
    unsigned first = 0, count = 0;
    char colon = 0;
    std::istringstream in(range);
    if (!(in >> first >> colon >> count) || colon != ':') {
        std::cerr << "CSMITH_SEEDS must be FIRST:COUNT, not \"" << range << "\"\n";
        std::exit(2);
    }
    std::vector<CiSeed> list;
    for (unsigned i = 0; i < count; ++i) list.push_back({first + i});
    return list;
}

// A seed as the test names it: "seed2439", with its own option after it; a
// program written here by its name.
std::string seedName(const CiSeed& s) {
    if (s.program) return s.name;
    std::string name = "seed" + std::to_string(s.seed);
    if (s.option) {
        name += "_";
        for (const char* c = s.option; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
            else if (name.back() != '_') name += '_';
    }
    return name;
}

void PrintTo(const CiSeed& s, std::ostream* os) { *os << seedName(s); }

// Which compiler outputs count as the dialect refusing a program; anything
// else must fail the seed rather than be skipped.
TEST(CsmithRefusals, OnlyListedErrorsAndTheirFollowersRefuse) {
    const char* const frame = "a function's frame is over the 96-byte limit";
    const char* const assign = "a pointer assignment the dialect's qualifier rules refuse";
    const char* const compare = "a comparison of pointers to different types";
    const std::string program =
        "union U g_5; union U l_6;\n"
        "static int32_t *g_2 = &g_1;\n"
        "volatile int32_t *l_3 = (void*)0;\n"
        "g_1 = (g_2 == l_3);\n"
        "g_1 = ((g_1 == 7U) && (g_1 &= 1));\n"
        "l_6 = g_5;\n"
        "g_4 = l_3;\n";
    const struct {
        const char* output;
        const char* reason;  // null: not a refusal
    } cases[] = {
        {"u.c:12:Error [1300] stack frame too large\n", frame},
        {"u.c:3:Warning [2065] static function 'f' never referenced\nu.c:12:Error [1300] stack frame too large\n", frame},
        {"u.c:4:Error [1128] compatible scalar operands required for comparison\n"
         "u.c:4:Error [1138] integer types required for bitwise OR operator\n"
         "u.c:12:Error [1300] stack frame too large\n",
         compare},
        {"u.c:3:Error [1131] type mismatch in assignment\n", assign},
        {"u.c:7:Error [1131] type mismatch in assignment\n", assign},
        // The general errors on a line without pointers, or with another
        // text, are faults.
        {"u.c:6:Error [1131] type mismatch in assignment\n", nullptr},
        {"u.c:5:Error [1128] compatible scalar operands required for comparison\n", nullptr},
        {"u.c:4:Error [1128] operands of different spaces\n", nullptr},
        {"csmith.h:3:Error [1131] type mismatch in assignment\n", nullptr},
        // An error that follows a refusal on another line is a fault of its own.
        {"u.c:4:Error [1128] compatible scalar operands required for comparison\n"
         "u.c:5:Error [1138] integer types required for bitwise OR operator\n",
         nullptr},
        {"u.c:4:Error [1138] integer types required for bitwise OR operator\n"
         "u.c:4:Error [1128] compatible scalar operands required for comparison\n",
         nullptr},
        {"u.c:5:Error [1101] lvalue required\n", nullptr},
        {"u.c:5:Fatal [100] -internal- unable to reduce tree:\n", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = refusalReason(c.output, program);
        EXPECT_STREQ(got ? got : "(none)", c.reason ? c.reason : "(none)") << c.output;
    }
}

// Which constants the promoted builds and the reference get cast to their
// C type: exactly those whose dialect type differs, and nothing outside the
// code.
TEST(CsmithConstants, EachConstantOfAnotherTypeIsCastToItsCType) {
    const struct {
        const char* text;
        const char* expected;  // null: unchanged
    } cases[] = {
        {"i < 1U", "i < ((unsigned int)1U)"},
        {"255u", "((unsigned int)255u)"},
        {"0xFFU", "((unsigned int)0xFFU)"},
        {"0377U", "((unsigned int)0377U)"},
        {"256U", nullptr},
        {"65535U", nullptr},
        {"65536U", "((unsigned long)65536U)"},
        {"0xFFFFFFU", "((unsigned long)0xFFFFFFU)"},
        {"16777216U", nullptr},
        {"4294967295UL", nullptr},
        {"127", nullptr},
        {"0xFF", nullptr},
        {"32767", nullptr},
        {"32768", "((long)32768)"},
        {"8388607", "((long)8388607)"},
        {"8388608", nullptr},
        {"0xFFFF", nullptr},
        {"0x10000", "((long)0x10000)"},
        {"0x800000", "((long)0x800000)"},
        {"0xFFFFFF", "((long)0xFFFFFF)"},
        {"0x1000000", nullptr},
        {"0xADE19D29", nullptr},
        {"0x7FFFFFFFL", nullptr},
        {"0x80000000L", "((unsigned long)0x80000000L)"},
        {"0x80000000LU", nullptr},
        {"-1U", "-((unsigned int)1U)"},
        {"l_55[1][2] = g_2 + int16_t", nullptr},
        {"x = 0x12u; // 1U\n", "x = ((unsigned int)0x12u); // 1U\n"},
        {"/* 70000U */ \"1U\" '1'", nullptr},
        {"#define N 1U\n  # if 2U\nN", nullptr},
        {"1.5 08 0x 1LL", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withCTypedConstants(c.text), c.expected ? c.expected : c.text) << c.text;
}

class CsmithSeed : public ::testing::TestWithParam<CiSeed> {};

TEST_P(CsmithSeed, BothCompilersAgreeAtBothOptimisationLevelsAndWithTheReference) {
    const CiSeed& seed = GetParam();
    if (!seed.program && csmithPath().empty())
        GTEST_SKIP() << "csmith is not installed (Debian package csmith; scripts/install-deps.sh installs it)";
    if (seed.fault) GTEST_SKIP() << "known compiler fault: " << seed.fault;
    const SeedResult r = runSeed(seed);
    std::cout << "csmith-seed " << (seed.program ? seed.name : std::to_string(seed.seed)) << " "
              << outcomeName(r.outcome) << " " << r.detail
              << (seed.option ? std::string(" (generated with ") + seed.option + ")" : "") << std::endl;
    switch (r.outcome) {
        case Outcome::Agreed:
            if (r.unreferenced)
                GTEST_SKIP() << "not compared with the reference: avr-gcc or simavr is not installed (Debian gcc-avr, "
                                "simavr; scripts/install-deps.sh installs them)";
            return;
        case Outcome::Refused: GTEST_SKIP() << "refused: " << r.detail;
        case Outcome::StackOverflow: GTEST_SKIP() << "not compared: software stack overflow: " << r.detail;
        case Outcome::Budget: GTEST_SKIP() << "not compared: ran past the budget: " << r.detail;
        default: FAIL() << seedName(seed) << " " << outcomeName(r.outcome) << ": " << r.detail;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CsmithSeed, ::testing::ValuesIn(seeds()),
                         [](const ::testing::TestParamInfo<CiSeed>& info) { return seedName(info.param); });

}  // namespace
