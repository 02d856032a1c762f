// Whole C programs compiled by the extended compiler, linked with the
// start-up code and the test run-time library, run on the core model, and
// their variables compared with what C says they hold.
#include "compiler/tests/program_table.h"

#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/back/tests/q8x_core.h"
#include "compiler/tests/listing_lines.h"
#include "shell/tests/run_capture.h"

namespace fs = std::filesystem;

namespace {

// Endless recursion that is no tail call (the optimiser turns CALL + RETURN
// into GOTO, which would make it a loop).
const char* const kDeepRecursion = "unsigned char d; void f(void) { f(); d++; } void main(void) { f(); }";
// Three nested frames of about 90 bytes each: more than the 192-byte stack.
const char* const kDeepFrames =
    "void h(void) { volatile char c[90]; c[0] = 1; }\n"
    "void g(void) { volatile char b[90]; b[0] = 1; h(); }\n"
    "void main(void) { volatile char a[90]; a[0] = 1; g(); }\n";

using progrun::expectValues;
using progrun::runTable;

// The non-extended run refuses what its core model cannot tell apart: an
// operand indexed from FSR2 is an access-bank operand to that core.
TEST(ProgramRunner, NonExtendedListingCheckFindsIndexedOperandsAndExtendedInstructions) {
    const std::string out =
        "   0(   1): OC_BFUNCT: f\n"
        "   1(   1): movf [2], 0, 0    \n"
        "   2(   1): addfsr 2, 3\n"
        "   3(   1): movlw 253\n"
        "   4(   1): movf PLUSW2, 0, 0\n"
        "   5(   1): MOVSS [1], [2]\n"
        "   6(   1): subwf movss_count, 1, 0\n";
    const std::vector<std::string> lines = listing::instructionLines(out);
    EXPECT_EQ(lines.size(), 6u);  // the marker line is not an instruction
    EXPECT_EQ(listing::extendedLines(lines),
              (std::vector<std::string>{"movf [2], 0, 0", "addfsr 2, 3", "MOVSS [1], [2]"}));
}

TEST(ProgramRunner, MovesExtensionsAndTruncations) {
    runTable({
        {"globals of 8 to 32 bits",
         "unsigned char a8 = 0x12, b8; unsigned int a16 = 0x3456, b16;\n"
         "unsigned short long a24 = 0x789ABC, b24; unsigned long a32 = 0xDEADBEEF, b32;\n"
         "void main(void) { b8 = a8; b16 = a16; b24 = a24; b32 = a32; }\n",
         {{"b8", 1, 0x12}, {"b16", 2, 0x3456}, {"b24", 3, 0x789ABC}, {"b32", 4, 0xDEADBEEF}}},
        {"through locals",
         "unsigned long g32 = 0x01020304, r32; unsigned int r16; unsigned char r8;\n"
         "void main(void) { unsigned long l; unsigned int m; unsigned char c;\n"
         "  l = g32; m = 0xBEEF; c = 0x5A; r32 = l; r16 = m; r8 = c; }\n",
         {{"r32", 4, 0x01020304}, {"r16", 2, 0xBEEF}, {"r8", 1, 0x5A}}},
        {"structures",
         "struct S { unsigned char a; int b; long c; };\n"
         "struct S s1 = {1, 0x2233, 0x44556677}, s2, s3;\n"
         "void main(void) { struct S t; t = s1; s2 = t; s3 = s2; s3.a = 9; }\n",
         {{"s2", 7, 0x44556677223301}, {"s3", 7, 0x44556677223309}}},
        {"a structure through a pointer",
         "struct Q { unsigned char a; unsigned long b; } q1 = {3, 0x11223344}, q2, *qp;\n"
         "void main(void) { qp = &q2; *qp = q1; qp->a = 7; }\n",
         {{"q2", 5, 0x1122334407}}},
        {"through pointers",
         "unsigned int x = 0x1234, y; unsigned int *p;\n"
         "void main(void) { p = &x; y = *p; *p = 0x5678; }\n",
         {{"y", 2, 0x1234}, {"x", 2, 0x5678}}},
        {"a pointer initialised with a byte's address",
         "unsigned char c; unsigned char *p = &c;\nvoid main(void) { *p = 5; }\n",
         {{"c", 1, 5}}},
        {"16 to 32 bits through parameters, pointers and program memory",
         "unsigned int g16 = 0x1234; unsigned short long g24 = 0x345678; unsigned long g32 = 0x89ABCDEF;\n"
         "unsigned int p16, r16, q16; unsigned short long p24; unsigned long p32, r32, q32, s32;\n"
         "rom const unsigned long t32 = 0xCAFEBABE; rom const unsigned int t16 = 0xBEEF;\n"
         "void take(unsigned int a, unsigned short long b, unsigned long c) { p16 = a; p24 = b; p32 = c; }\n"
         "void main(void) { unsigned int *ip; unsigned long *lp; unsigned long l;\n"
         "  take(g16, g24, g32); ip = &g16; r16 = *ip; lp = &g32; r32 = *lp;\n"
         "  q32 = t32; q16 = t16; l = 0x01020304; lp = &s32; *lp = l; }\n",
         {{"p16", 2, 0x1234}, {"p24", 3, 0x345678}, {"p32", 4, 0x89ABCDEF}, {"r16", 2, 0x1234}, {"r32", 4, 0x89ABCDEF},
          {"q32", 4, 0xCAFEBABE}, {"q16", 2, 0xBEEF}, {"s32", 4, 0x01020304}}},
        {"sign and zero extension, truncation",
         "signed char sc = -5; unsigned char uc = 0xFB; int i1, i2; long l1, l2; unsigned long ul;\n"
         "unsigned char t8; int t16; long big = 0x12345678;\n"
         "void main(void) { i1 = sc; i2 = uc; l1 = sc; l2 = i1; ul = uc; t8 = big; t16 = big; }\n",
         {{"i1", 2, -5}, {"i2", 2, 251}, {"l1", 4, -5}, {"l2", 4, -5}, {"ul", 4, 251}, {"t8", 1, 0x78},
          {"t16", 2, 0x5678}}},
    });
}

TEST(ProgramRunner, ArithmeticLogicAndConditions) {
    runTable({
        {"8-bit arithmetic and logic",
         "unsigned char a = 200, b = 100, sum, diff, an, orr, xr, inc, dec; signed char n = -3, m;\n"
         "void main(void) { sum = a + b; diff = b - a; an = a & b; orr = a | b; xr = a ^ b;\n"
         "  inc = a; inc++; dec = b; dec--; m = n + 1; }\n",
         {{"sum", 1, 44}, {"diff", 1, 156}, {"an", 1, 0x40}, {"orr", 1, 0xEC}, {"xr", 1, 0xAC}, {"inc", 1, 201},
          {"dec", 1, 99}, {"m", 1, -2}}},
        {"16-bit add, and, or and xor into globals",
         "unsigned int x = 0x12F4, y = 0x0FF0, s, a, o, e, s2, a2, o2, e2;\n"
         "void main(void) { s = x + y; a = x & y; o = x | y; e = x ^ y;\n"
         "  s2 = x; s2 += y; a2 = x; a2 &= y; o2 = x; o2 |= y; e2 = x; e2 ^= y; }\n",
         {{"s", 2, 0x22E4}, {"a", 2, 0x02F0}, {"o", 2, 0x1FF4}, {"e", 2, 0x1D04}, {"s2", 2, 0x22E4}, {"a2", 2, 0x02F0},
          {"o2", 2, 0x1FF4}, {"e2", 2, 0x1D04}}},
        {"&&, ||, ! and ?:",
         "unsigned char a = 3, b = 0, r1, r2, r3, r4, r5, r6;\n"
         "void main(void) {\n"
         "  if (a && b) r1 = 1; else r1 = 2;\n"
         "  if (a || b) r2 = 1; else r2 = 2;\n"
         "  if (!b) r3 = 1; else r3 = 2;\n"
         "  if (!a) r4 = 1; else r4 = 2;\n"
         "  r5 = a ? 10 : 20; r6 = b ? 10 : 20; }\n",
         {{"r1", 1, 2}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 2}, {"r5", 1, 10}, {"r6", 1, 20}}},
        {"loops with break",
         "unsigned char i, n, k, total;\n"
         "void main(void) {\n"
         "  total = 0;\n"
         "  for (i = 0; i < 10; i++) { if (i == 7) break; total += i; }\n"
         "  n = 0; while (1) { n++; if (n == 5) break; }\n"
         "  k = 0; do { k += 3; } while (k < 20); }\n",
         {{"total", 1, 21}, {"i", 1, 7}, {"n", 1, 5}, {"k", 1, 21}}},
    });
}

TEST(ProgramRunner, CallsAndFunctionPointers) {
    runTable({
        {"parameters and results of 8 to 32 bits",
         "unsigned char add8(unsigned char a, unsigned char b) { return a + b; }\n"
         "int id16(int v) { return v; }\n"
         "short long id24(short long v) { return v; }\n"
         "long id32(long v) { return v; }\n"
         "unsigned char r8; int r16; short long r24; long r32;\n"
         "void main(void) { r8 = add8(3, 4); r16 = id16(-1234); r24 = id24(0x123456); r32 = id32(0x7EADBEEF); }\n",
         {{"r8", 1, 7}, {"r16", 2, -1234}, {"r24", 3, 0x123456}, {"r32", 4, 0x7EADBEEF}}},
        {"structure argument and result",
         "struct P { unsigned char x, y; int z; };\n"
         "struct P make(unsigned char x) { struct P p; p.x = x; p.y = x + 1; p.z = 0x1234; return p; }\n"
         "unsigned char sum(struct P p) { return p.x + p.y; }\n"
         "struct P got; unsigned char s;\n"
         "void main(void) { got = make(5); s = sum(got); }\n",
         {{"got", 4, 0x12340605}, {"s", 1, 11}}},
        {"function pointers",
         "unsigned char r, r1, r2; void set1(void) { r = 1; } void set2(void) { r = 2; }\n"
         "void (*fp)(void);\n"
         "void main(void) { fp = set1; fp(); r1 = r; fp = set2; fp(); r2 = r; }\n",
         {{"r1", 1, 1}, {"r2", 1, 2}}},
        {"recursion 20 deep",
         "unsigned char depth, deepest, r, sum;\n"
         "void down(unsigned char n) { depth++; if (depth > deepest) deepest = depth;\n"
         "  if (n != 0) down(n - 1); depth--; }\n"
         "unsigned char count(unsigned char n) { unsigned char m; if (n == 0) return 0; m = n - 1;\n"
         "  return count(m) + 1; }\n"
         "unsigned char tri(unsigned char n) { unsigned char t; if (n == 0) return 0; t = tri(n - 1); return t + n; }\n"
         "void main(void) { down(19); r = count(20); sum = tri(20); }\n",
         {{"deepest", 1, 20}, {"depth", 1, 0}, {"r", 1, 20}, {"sum", 1, 210}}},
        {"static locals and globals",
         "unsigned char r1, r2, r3; static unsigned char calls = 4;\n"
         "unsigned char count(void) { static unsigned char n = 5; n++; calls++; return n; }\n"
         "void main(void) { r1 = count(); r2 = count(); r3 = count(); }\n",
         {{"r1", 1, 6}, {"r2", 1, 7}, {"r3", 1, 8}, {"n", 1, 8}, {"calls", 1, 7}}},
    });
}

TEST(ProgramRunner, DataInProgramMemoryAndBanks) {
    runTable({
        {"rom and far rom tables and strings",
         "rom const unsigned char tab[4] = {10, 20, 30, 40}; far rom const char str[] = \"hey\";\n"
         "unsigned char t2, s1, s3;\n"
         "void main(void) { t2 = tab[2]; s1 = str[1]; s3 = str[3]; }\n",
         {{"t2", 1, 30}, {"s1", 1, 'e'}, {"s3", 1, 0}}},
        {"initialised data in several sections across banks",
         "#pragma idata first=0x100\n"
         "unsigned char a1 = 0x11; int a2 = 0x2233;\n"
         "#pragma idata second=0x200\n"
         "unsigned long b1 = 0x44556677;\n"
         "#pragma idata third=0x380\n"
         "unsigned char c1[3] = {7, 8, 9};\n"
         "#pragma idata\n"
         "unsigned char d1 = 0xD1;\n"
         "void main(void) { }\n",
         {{"a1", 1, 0x11}, {"a2", 2, 0x2233}, {"b1", 4, 0x44556677}, {"c1", 3, 0x090807}, {"d1", 1, 0xD1}}},
        {"arrays in four banks",
         "#pragma udata one=0x100\nunsigned char x1[8];\n"
         "#pragma udata two=0x200\nunsigned char x2[8];\n"
         "#pragma udata three=0x300\nunsigned char x3[8];\n"
         "#pragma udata four=0x400\nunsigned char x4[8];\n"
         "#pragma udata\nunsigned char s;\n"
         "void main(void) { x1[1] = 1; x2[2] = 2; x3[3] = 3; x4[7] = 4;\n"
         "  s = x1[1] + x2[2]; s += x3[3]; s += x4[7]; }\n",
         {{"s", 1, 10}, {"x4", 8, 0x0400000000000000}}},
        {"arrays in four banks, indexed by a variable",
         "#pragma udata one=0x100\nunsigned char y1[4];\n"
         "#pragma udata two=0x200\nunsigned char y2[4];\n"
         "#pragma udata three=0x300\nunsigned char y3[4];\n"
         "#pragma udata four=0x400\nunsigned char y4[4];\n"
         "#pragma udata\nunsigned char i, s;\n"
         "void main(void) { for (i = 0; i < 4; i++) { y1[i] = i; y2[i] = i + 10; y3[i] = i + 20; y4[i] = i + 30; }\n"
         "  for (i = 0; i < 4; i++) s += y1[i] + y2[i] + y3[i] + y4[i]; }\n",
         {{"s", 1, 4 * 60 + 4 * 6}, {"y2", 4, 0x0D0C0B0A}, {"y4", 4, 0x21201F1E}}},
        {"a far rom string walked by a pointer",
         "far rom const char str[] = \"walk\"; far rom const char *fp; unsigned char n, last;\n"
         "void main(void) { for (fp = str; *fp; fp++) { last = *fp; n++; } }\n",
         {{"n", 1, 4}, {"last", 1, 'k'}}},
    });
}

// The start-up code is what puts initial values into data memory: one that
// skips the copy leaves them unset, and the test sees it.
TEST(ProgramRunner, StartUpWithoutTheInitialDataCopyIsCaught) {
    const char* source = "unsigned char v = 0x5A; unsigned int w = 0x1234;\nvoid main(void) { }\n";
    progrun::Run right = progrun::runC(source);
    ASSERT_TRUE(right.ok) << right.why;
    EXPECT_EQ(right.get<uint8_t>("v"), 0x5A);
    EXPECT_EQ(right.get<uint16_t>("w"), 0x1234);

    progrun::Options noCopy;
    noCopy.startup =
        "        PROCESSOR Q8X4171\n"
        "        EXTERN  main, _stack\n"
        "        GLOBAL  __done\n"
        "RSTVEC  CODE    0x0000\n"
        "        GOTO    start\n"
        "        CODE\n"
        "start:  LFSR    1, _stack\n"
        "        LFSR    2, _stack\n"
        "        CALL    main\n"
        "__done: BRA     __done\n"
        "        END\n";
    progrun::Run skipped = progrun::runC(source, noCopy);
    ASSERT_TRUE(skipped.ok) << skipped.why;
    EXPECT_NE(skipped.get<uint8_t>("v"), 0x5A);
    EXPECT_NE(skipped.get<uint16_t>("w"), 0x1234);
}

// The run-time library's routine labels run natively: the stack routines
// with their operands on the software stack (a call with too few stacked
// bytes is refused), the power of two on W and PROD.
TEST(ProgramRunner, RunTimeLibraryRoutinesRunNatively) {
    auto startup = [](const std::string& body) {
        return "        PROCESSOR Q8X4171\n"
               "        EXTERN  main, _stack, __mul16, __pow2x16, POSTINC1, POSTDEC1, INDF1, PRODL, PRODH\n"
               "        GLOBAL  __done, product, power\n"
               "        UDATA\n"
               "product RES     2\n"
               "power   RES     2\n"
               "RSTVEC  CODE    0x0000\n"
               "        GOTO    start\n"
               "        CODE\n"
               "start:  LFSR    1, _stack\n"
               "        LFSR    2, _stack\n" +
               body +
               "        CALL    main\n"
               "__done: BRA     __done\n"
               "        END\n";
    };
    // Right operand 0x0103 pushed first, then the left operand 5.
    const std::string right = "        MOVLW   0x03\n        MOVWF   POSTINC1, 0\n"
                              "        MOVLW   0x01\n        MOVWF   POSTINC1, 0\n";
    const std::string left = "        MOVLW   0x05\n        MOVWF   POSTINC1, 0\n        CLRF    POSTINC1, 0\n";
    const std::string multiply = "        CALL    __mul16\n"
                                 "        MOVF    POSTDEC1, 1, 0\n"
                                 "        MOVFF   POSTDEC1, product+1\n"
                                 "        MOVFF   INDF1, product\n";
    const std::string pow2 = "        MOVLW   0x0B\n"
                             "        CALL    __pow2x16\n"
                             "        MOVFF   PRODL, power\n"
                             "        MOVFF   PRODH, power+1\n";
    progrun::Options options;
    options.startup = startup(right + left + multiply + pow2);
    progrun::Run r = progrun::runC("void main(void) { }", options);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint16_t>("product"), 5 * 0x0103);
    EXPECT_EQ(r.get<uint16_t>("power"), 1 << 11);

    options.startup = startup(left + multiply);
    r = progrun::runC("void main(void) { }", options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.why.find("__mul16: takes 4 bytes from the software stack"), std::string::npos) << r.why;
}

// A check against a value C does not give fails: the runner's result is
// really compared.
TEST(ProgramRunner, WrongExpectedValueFails) {
    progrun::Run r = progrun::runC("int x = 7, y = 3, d; void main(void) { d = x + y; }");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<int16_t>("d"), 10);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(r.get<int16_t>("d"), 11), "11");
    EXPECT_NONFATAL_FAILURE(expectValues(r, {{"d", 2, 9}}), "d");
    EXPECT_THROW(r.get<uint8_t>("nowhere"), std::out_of_range);
}

TEST(ProgramRunner, FailuresSayWhy) {
    // A program that never returns uses up the budget.
    progrun::Options small;
    small.budget = 5000;
    progrun::Run hung = progrun::runC("unsigned char n; void main(void) { while (1) n++; }", small);
    EXPECT_FALSE(hung.ok);
    EXPECT_EQ(hung.failure, progrun::Run::Failure::Budget);
    EXPECT_NE(hung.why.find("instruction budget of 5000 used up"), std::string::npos) << hung.why;

    // Unbounded recursion runs out of return-stack entries.
    progrun::Run deep = progrun::runC(kDeepRecursion);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.failure, progrun::Run::Failure::Stopped);
    EXPECT_NE(deep.why.find("return stack overflow"), std::string::npos) << deep.why;

    // Frames past the software stack's end stop the run where they do.
    progrun::Run frames = progrun::runC(kDeepFrames);
    EXPECT_FALSE(frames.ok);
    EXPECT_EQ(frames.failure, progrun::Run::Failure::StackOverflow);
    EXPECT_NE(frames.why.find("software stack overflow"), std::string::npos) << frames.why;

    // A compile error reports the compiler's message.
    progrun::Run bad = progrun::runC("void main(void) { undeclared = 1; }");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.failure, progrun::Run::Failure::Compile);
    EXPECT_NE(bad.why.find("penwick-extended"), std::string::npos) << bad.why;
}

// A program that never returns may be expected to end at the budget; the
// values it has reached by then are read back, and any other stop still fails.
TEST(ProgramRunner, BudgetStopCanBeTheExpectedEnd) {
    progrun::Options endless;
    endless.budget = 5000;
    endless.budgetEnds = true;
    progrun::Run loop = progrun::runC("unsigned char n, m; void main(void) { m = 7; while (1) n++; }", endless);
    ASSERT_TRUE(loop.ok) << loop.why;
    EXPECT_EQ(loop.steps, 5000u);
    EXPECT_EQ(loop.get<uint8_t>("m"), 7);
    EXPECT_NE(loop.get<uint8_t>("n"), 0);

    progrun::Run returns = progrun::runC("unsigned char r; void main(void) { r = 3; }", endless);
    ASSERT_TRUE(returns.ok) << returns.why;
    EXPECT_EQ(returns.get<uint8_t>("r"), 3);

    endless.budget = 2000000;
    progrun::Run deep = progrun::runC(kDeepRecursion, endless);
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.why.find("return stack overflow"), std::string::npos) << deep.why;
}

// The sample project, built as scripts/sample.sh builds it, run from its
// Intel HEX file over data memory that holds a non-zero pattern, as a device
// may after power-up: the start-up clears it, so in main the variables
// without initial values read zero and table.c's hold their initial data;
// main.c's calls and condition then leave the values their C says (the
// counter that add_to_counter adds to started at zero).
TEST(ProgramRunner, SampleHexLeavesTheValuesItsCSays) {
    const fs::path dir = fs::temp_directory_path() / ("sample" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample")) fs::copy_file(entry.path(), dir / entry.path().filename());
    auto step = [&](const std::string& program, std::vector<std::string> args) {
        const std::string path = std::string(TOOLCHAIN_BIN_DIR) + "/" + program;
        args.insert(args.begin(), path);
        testrun::Result r = testrun::run(path, args, dir);
        ASSERT_EQ(r.status, 0) << program << "\n" << r.out << r.err;
    };
    step("penwick", {"--extended", "-p", "Q8X4171", "main.c"});
    step("penwick", {"--extended", "-p", "Q8X4171", "table.c"});
    for (const char* f : {"start.asm", "sfr.asm", "util.asm", "math.asm"}) step("Harlunewin", {"/q", "/y", "/o", f});
    step("dresk", {"/c", "libutil.lib", "util.O", "sfr.O", "math.O"});
    step("kavrin", {"sample.lkr", "start.O", "main.o", "table.o", "libutil.lib", "/m", "sample.map", "/o", "sample.out"});
    step("vintar", {"sample.out"});
    if (HasFatalFailure()) return;

    q8x::Core core;
    ASSERT_EQ(core.loadHex(testrun::slurp(dir / "sample.hex")), "");
    // Addresses from the map file: rows of name, address, memory, storage.
    std::map<std::string, uint32_t> at;
    std::istringstream map(testrun::slurp(dir / "sample.map"));
    for (std::string line; std::getline(map, line);) {
        std::istringstream row(line);
        std::string name, address, memory;
        if (row >> name >> address >> memory && address.rfind("0x", 0) == 0 && (memory == "program" || memory == "data"))
            at[name] = static_cast<uint32_t>(std::stoul(address.substr(2), nullptr, 16));
    }
    for (const char* name : {"__done", "main", "mode", "level", "counter", "greeting", "steps", "state", "distance", "ratio"}) ASSERT_TRUE(at.count(name)) << name;
    std::fill(core.mem, core.mem + 0xF60, uint8_t{0xA5});
    const uint8_t steps[] = {1, 0, 2, 0, 4, 0, 8, 0};
    {
        q8x::Core atMain = core;
        atMain.addStop(at["main"]);
        q8x::Core::Result r = atMain.run(100000);
        ASSERT_EQ(r.end, q8x::Core::End::Stop) << r.describe();
        ASSERT_EQ(r.pc, at["main"]);
        const std::pair<const char*, int> uninitialised[] = {
            {"mode", 1}, {"level", 1}, {"state", 1}, {"distance", 4}, {"ratio", 4}, {"counter", 1}};
        for (const auto& [name, size] : uninitialised)
            EXPECT_EQ(std::vector<uint8_t>(atMain.mem + at[name], atMain.mem + at[name] + size), std::vector<uint8_t>(size, 0)) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(atMain.mem + at["greeting"])), "hello");
        EXPECT_EQ(std::vector<uint8_t>(atMain.mem + at["steps"], atMain.mem + at["steps"] + 8), std::vector<uint8_t>(steps, steps + 8));
    }
    core.addStop(at["__done"]);
    q8x::Core::Result r = core.run(100000);
    ASSERT_EQ(r.end, q8x::Core::End::Stop) << r.describe();
    EXPECT_EQ(core.mem[at["level"]], 3);
    EXPECT_EQ(core.mem[at["mode"]], 1);
    EXPECT_EQ(core.mem[at["counter"]], 5);
    EXPECT_EQ(core.mem[at["state"]], 10);
    auto word32 = [&](uint32_t a) { return core.mem[a] | core.mem[a + 1] << 8 | core.mem[a + 2] << 16 | uint32_t(core.mem[a + 3]) << 24; };
    EXPECT_EQ(word32(at["distance"]), 70000000u);  // through the sample's own __mul32
    EXPECT_EQ(word32(at["ratio"]), 0x40200000u);   // 2.5
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(core.mem + at["greeting"])), "hello");
    EXPECT_EQ(std::vector<uint8_t>(core.mem + at["steps"], core.mem + at["steps"] + 8), std::vector<uint8_t>(steps, steps + 8));
    fs::remove_all(dir);
}

// A recursion ten calls deep whose frames hold 12 bytes of locals each, far
// more than 64 bytes of stack at once; `total` ends at 200.
const char* const kTwelveByteFrames =
    "unsigned int walk(unsigned char n)\n"
    "{\n"
    "    unsigned char pad[12];\n"
    "    unsigned char i;\n"
    "    for (i = 0; i < 12; i++) pad[i] = n + i;\n"
    "    if (n == 0) return pad[11];\n"
    "    return walk(n - 1) + pad[0] + pad[11];\n"
    "}\n"
    "unsigned int total;\n"
    "void main(void) { total = walk(9); }\n";

// The sample's linker script, as a user copies it, gives real code room: a
// recursion whose frames need far more than 64 bytes of stack runs to the
// right result on it, where the same script with a 64-byte stack lets FSR1
// run past the stack's end (the device would go on silently, over
// whatever lies there).
TEST(ProgramRunner, SampleScriptStackHoldsRealCode) {
    const std::string sample = testrun::slurp(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample" / "sample.lkr");
    const char* const source = kTwelveByteFrames;
    const std::string stackLine = "STACK      SIZE=0x100    RAM=gpr2";
    const std::size_t at = sample.find(stackLine);
    ASSERT_NE(at, std::string::npos) << "sample.lkr's STACK statement changed";
    std::string small = sample;
    small.replace(at, stackLine.size(), "STACK      SIZE=0x40     RAM=gpr2");

    progrun::Options options;
    options.linkerScript = sample;
    progrun::Run run = progrun::runC(source, options);
    ASSERT_TRUE(run.ok) << run.why;
    // walk(n) = 2n + 11 + walk(n - 1), walk(0) = 11.
    EXPECT_EQ(run.get<uint16_t>("total"), 200u);

    options.linkerScript = small;
    progrun::Run overflowed = progrun::runC(source, options);
    EXPECT_FALSE(overflowed.ok);
    EXPECT_NE(overflowed.why.find("software stack overflow"), std::string::npos) << overflowed.why;
}

// The non-extended path of the README on the sample's script: the link
// names why '.tmpdata' finds no place (the access RAM is PROTECTED for
// extended code), and with PROTECTED taken off that line the program runs.
TEST(ProgramRunner, SampleScriptForNonExtendedCode) {
    const std::string sample = testrun::slurp(fs::path(TOOLCHAIN_SOURCE_DIR) / "sample" / "sample.lkr");
    const std::string accessLine = "ACCESSBANK NAME=accessram  START=0x0    END=0x5F       PROTECTED";
    const std::size_t at = sample.find(accessLine);
    ASSERT_NE(at, std::string::npos) << "sample.lkr's accessram line changed";
    std::string open = sample;
    open.replace(at, accessLine.size(), "ACCESSBANK NAME=accessram  START=0x0    END=0x5F");
    const char* const source =
        "unsigned char count;\n"
        "int total;\n"
        "void add(unsigned char n) { total += n * 3; }\n"
        "void main(void) { for (count = 0; count < 5; count++) add(count); }\n";

    progrun::Options options;
    options.traditional = true;
    options.linkerScript = sample;
    const progrun::Built refused = progrun::build(source, options);
    EXPECT_FALSE(refused.image);
    EXPECT_NE(refused.why.find("section '.tmpdata' can not fit the section. Section '.tmpdata' length=0x"),
              std::string::npos)
        << refused.why;
    EXPECT_NE(refused.why.find("it goes only into an ACCESSBANK, and every ACCESSBANK is PROTECTED"),
              std::string::npos)
        << refused.why;

    options.linkerScript = open;
    progrun::Run run = progrun::runC(source, options);
    ASSERT_TRUE(run.ok) << run.why;
    EXPECT_EQ(run.get<int16_t>("total"), 30);
}

// ---- Data sections across a bank boundary ----

// One DATABANK that runs across the boundary at 0x200, where the unit's
// variables go; the stack fills the last bank.
const char* const kWideBankScript =
    "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
    "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
    "ACCESSBANK NAME=accessram START=0x0    END=0x5F   PROTECTED\n"
    "DATABANK   NAME=wide      START=0x1FC  END=0x2FF\n"
    "DATABANK   NAME=gpr5      START=0x500  END=0x5FF\n"
    "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
    "SECTION    NAME=RSTVEC    ROM=vectors\n"
    "STACK      SIZE=0x100     RAM=gpr5\n";

// A decimal parser whose first variables fill the last bytes of bank 1 and
// whose result lies in bank 2. The optimised code selects bank 1 for all of
// them, so under one DATABANK across the boundary it builds the result in
// another byte (it reads 0 there); the link says so, naming the section and
// the boundary, and with the banking optimisation off the result is right.
// With one DATABANK per bank the section stays in one bank, unwarned.
TEST(BankBoundary, SectionAcrossTheBoundaryIsWarnedOf) {
    const char* const source =
        "const char digits[] = \"15345\";\n"
        "unsigned char pos, pad1, pad2, pad3;\n"
        "unsigned int result;\n"
        "void main(void)\n"
        "{\n"
        "    result = 0;\n"
        "    for (pos = 0; digits[pos]; pos++)\n"
        "        result = result * 10 + (digits[pos] - '0');\n"
        "}\n";
    const std::string warning =
        "Warning - section '.udata_u.o' in memory 'wide' crosses the bank boundary at 0x00000200. "
        "Section '.udata_u.o' start=0x000001fc, length=0x00000006; ";
    struct Case {
        const char* what;
        bool wide;
        std::vector<std::string> compilerArgs;
    } cases[] = {
        {"one DATABANK per bank", false, {}},
        {"across the boundary", true, {}},
        {"across the boundary, banking optimisation off", true, {"-On-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progrun::Options options;
        if (c.wide) options.linkerScript = kWideBankScript;
        options.compilerArgs = c.compilerArgs;
        const progrun::Built built = progrun::build(source, options);
        ASSERT_TRUE(built.image) << built.why;
        const bool warned = built.linked.find(warning) != std::string::npos;
        EXPECT_EQ(warned, c.wide) << built.linked;
        const progrun::Run r = progrun::run(built, options);
        ASSERT_TRUE(r.ok) << r.why;
        if (c.wide) {
            EXPECT_EQ(r.symbols.at("result"), 0x200u);
        }
        // A wrong result never goes unwarned.
        if (!warned || !c.compilerArgs.empty()) {
            EXPECT_EQ(r.get<uint16_t>("result"), 15345);
        }
    }
}

// One object larger than a bank, given a section of its own and a DATABANK
// across banks as the README tells: the link warns of it, naming the
// section and the first boundary. Read directly under the banking
// optimisation, an element past the boundary is taken from the bank of the
// array's start; through a pointer, or with that optimisation off, it is
// right.
TEST(BankBoundary, ObjectLargerThanABank) {
    const char* const source =
        "#pragma udata bigdata\n"
        "unsigned char big[300];\n"
        "#pragma udata\n"
        "unsigned char *p;\n"
        "unsigned int direct, pointed;\n"
        "void main(void)\n"
        "{\n"
        "    unsigned int i;\n"
        "    for (i = 0; i < 300; i++) big[i] = i < 256 ? i : 200;\n"
        "    p = big;\n"
        "    direct = big[290] + big[10];\n"
        "    pointed = p[290] + p[10];\n"
        "}\n";
    const std::string script =
        "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
        "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
        "ACCESSBANK NAME=accessram START=0x0    END=0x5F   PROTECTED\n"
        "DATABANK   NAME=gpr0      START=0x60   END=0xFF\n"
        "DATABANK   NAME=wide      START=0x100  END=0x3FF\n"
        "DATABANK   NAME=gpr5      START=0x500  END=0x5FF\n"
        "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
        "SECTION    NAME=RSTVEC    ROM=vectors\n"
        "SECTION    NAME=bigdata   RAM=wide\n"
        "STACK      SIZE=0x100     RAM=gpr5\n";
    const std::string warning =
        "Warning - section 'bigdata' in memory 'wide' crosses the bank boundary at 0x00000200. "
        "Section 'bigdata' start=0x00000100, length=0x0000012c; it is larger than a bank";
    // big[290] + big[10]; the optimised direct read takes big[10] from
    // 0x20A, the bank of big[290], where big[266] lies: 200 + 200, added
    // in unsigned char (no -Oi+), is 144.
    const uint16_t right = 210;
    for (bool banking : {true, false}) {
        SCOPED_TRACE(banking ? "banking optimisation" : "-On-");
        progrun::Options options;
        options.linkerScript = script;
        if (!banking) options.compilerArgs = {"-On-"};
        const progrun::Built built = progrun::build(source, options);
        ASSERT_TRUE(built.image) << built.why;
        EXPECT_NE(built.linked.find(warning), std::string::npos) << built.linked;
        const progrun::Run run = progrun::run(built, options);
        ASSERT_TRUE(run.ok) << run.why;
        EXPECT_EQ(run.get<uint16_t>("pointed"), right);
        EXPECT_EQ(run.get<uint16_t>("direct"), banking ? 144 : right);
    }
}

// The software stack placed across the boundary at 0x200: the link warns
// of it with and without -ls (the objects do not say which they were
// compiled with). Code compiled without -ls moves the stack and frame
// pointers by their low bytes, so the recursion's frames past the boundary
// wrap back into bank 1 and the result is wrong; with -ls it is right.
TEST(BankBoundary, StackAcrossTheBoundary) {
    const char* const source = kTwelveByteFrames;
    const std::string script =
        "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
        "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
        "ACCESSBANK NAME=accessram START=0x0    END=0x5F   PROTECTED\n"
        "DATABANK   NAME=gpr0      START=0x60   END=0xFF\n"
        "DATABANK   NAME=wide      START=0x1C0  END=0x2FF\n"
        "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
        "SECTION    NAME=RSTVEC    ROM=vectors\n"
        "STACK      SIZE=0x100     RAM=wide\n";
    const std::string warning =
        "Warning - section '.stack' in memory 'wide' crosses the bank boundary at 0x00000200. "
        "Section '.stack' start=0x000001c0, length=0x00000100; code compiled without the large-stack "
        "option (-ls)";
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "-ls" : "one-bank stack");
        progrun::Options options;
        options.linkerScript = script;
        if (large) options.compilerArgs = {"-ls"};
        const progrun::Built built = progrun::build(source, options);
        ASSERT_TRUE(built.image) << built.why;
        EXPECT_NE(built.linked.find(warning), std::string::npos) << built.linked;
        const progrun::Run run = progrun::run(built, options);
        if (large) {
            ASSERT_TRUE(run.ok) << run.why;
            EXPECT_EQ(run.get<uint16_t>("total"), 200u);
        } else {
            ASSERT_TRUE(run.ok) << run.why;
            EXPECT_NE(run.get<uint16_t>("total"), 200u);
        }
    }
}

// The start-up's own variables placed across the boundary at 0x200 (the
// link warns of them too): it reaches them by their full addresses, so
// every initial value is still copied.
TEST(BankBoundary, StartUpVariablesAcrossTheBoundary) {
    progrun::Options options;
    options.linkerScript =
        "CODEPAGE   NAME=vectors   START=0x0    END=0x29   PROTECTED\n"
        "CODEPAGE   NAME=page      START=0x2A   END=0x7FFF\n"
        "ACCESSBANK NAME=accessram START=0x0    END=0x5F   PROTECTED\n"
        "DATABANK   NAME=gpr0      START=0x60   END=0xFF\n"
        "DATABANK   NAME=edge      START=0x1FE  END=0x2FF\n"
        "DATABANK   NAME=gpr5      START=0x500  END=0x5FF\n"
        "ACCESSBANK NAME=accesssfr START=0xF60  END=0xFFF  PROTECTED\n"
        "SECTION    NAME=RSTVEC    ROM=vectors\n"
        "SECTION    NAME=STARTUP   RAM=edge\n"
        "STACK      SIZE=0xC0      RAM=gpr5\n";
    const progrun::Built built = progrun::build(
        "int values[3] = {1000, -2, 7};\n"
        "char name[] = \"bank\";\n"
        "long sum;\n"
        "void main(void) { sum = values[0] + values[1] + values[2] + name[3]; }\n",
        options);
    ASSERT_TRUE(built.image) << built.why;
    EXPECT_NE(built.linked.find("Warning - section 'STARTUP' in memory 'edge' crosses the bank boundary at 0x00000200."),
              std::string::npos)
        << built.linked;
    const progrun::Run r = progrun::run(built, options);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<int32_t>("sum"), 1000 - 2 + 7 + 'k');
    EXPECT_EQ(r.get<int16_t>("values"), 1000);
}

// ---- The non-extended build ----

progrun::Options traditional() {
    progrun::Options o;
    o.traditional = true;
    return o;
}

// A start-up for the non-extended build with `body` run before main; it
// names the library bytes and routines it uses and defines `result` (4 bytes).
std::string traditionalStartup(const std::string& names, const std::string& body) {
    return "        PROCESSOR Q8X4171\n"
           "        EXTERN  main, _stack, " + names + "\n"
           "        GLOBAL  __done, result\n"
           "        UDATA\n"
           "result  RES     4\n"
           "RSTVEC  CODE    0x0000\n"
           "        GOTO    start\n"
           "        CODE\n"
           "start:  LFSR    1, _stack\n"
           "        LFSR    2, _stack\n" + body +
           "        CALL    main\n"
           "__done: BRA     __done\n"
           "        END\n";
}

// Programs of the non-extended compiler: initial values come from the
// start-up's copy, and the core model runs without the extended set (the
// compiler's access temporaries below 0x60 are plain RAM there).
TEST(TraditionalProgramRunner, ProgramsLeaveTheValuesCGives) {
    runTable({
        {"a byte moved in a called function",
         "unsigned char a, b = 5, c; void f(void) { a = b; } void main(void) { f(); c = a; }\n",
         {{"a", 1, 5}, {"c", 1, 5}}},
        {"8-bit arithmetic and logic",
         "unsigned char a = 200, b = 100, sum, diff, an, orr, xr, inc;\n"
         "void main(void) { sum = a + b; diff = b - a; an = a & b; orr = a | b; xr = a ^ b; inc = a; inc++; }\n",
         {{"sum", 1, 44}, {"diff", 1, 156}, {"an", 1, 0x40}, {"orr", 1, 0xEC}, {"xr", 1, 0xAC}, {"inc", 1, 201}}},
        {"a loop and a condition",
         "unsigned char a, b = 5, c = 7, d, e;\n"
         "void main(void) { while (b) { b--; a++; } if (a == c) d = a; else d = c; e = d; }\n",
         {{"a", 1, 5}, {"b", 1, 0}, {"d", 1, 7}, {"e", 1, 7}}},
        // These two keep a byte in the access temporaries.
        {"a shift by a variable count",
         "unsigned char a, b = 5, c = 3; void main(void) { a = b << c; }\n", "a", 1, 40},
        {"a byte result of a call",
         "unsigned char a, b = 0x5A; unsigned char g(void) { return b; } void main(void) { a = g(); }\n", "a", 1,
         0x5A},
    }, traditional());
}

// The non-extended library's routines run natively over its operand bytes
// in access RAM, wherever the linker put them: 7 * 9 through FXM0808U, and
// -7 / 2 through FXD1616S with its remainder at REMB1 (AARGB5, AARGB4).
TEST(TraditionalProgramRunner, FixedMemoryLibraryRoutinesRunNatively) {
    const std::string names = "__AARGB0, __AARGB1, __BARGB0, __BARGB1, __REMB1, FXM0808U, FXD1616S";
    const std::string multiply = "        MOVLW   7\n        MOVWF   __AARGB0, 0\n"
                                 "        MOVLW   9\n        MOVWF   __BARGB0, 0\n"
                                 "        CALL    FXM0808U\n"
                                 "        MOVFF   __AARGB1, result\n        MOVFF   __AARGB0, result+1\n";
    const std::string divide = "        MOVLW   0xF9\n        MOVWF   __AARGB1, 0\n        SETF    __AARGB0, 0\n"
                               "        MOVLW   2\n        MOVWF   __BARGB1, 0\n        CLRF    __BARGB0, 0\n"
                               "        CALL    FXD1616S\n"
                               "        MOVFF   __AARGB1, result+2\n"
                               "        MOVFF   __REMB1, result+3\n";
    progrun::Options options = traditional();
    options.startup = traditionalStartup(names, multiply + divide);
    progrun::Run r = progrun::runC("void main(void) { }", options);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint16_t>("result"), 63);
    EXPECT_EQ(r.bytes("result", 4)[2], 0xFD);  // -3
    EXPECT_EQ(r.bytes("result", 4)[3], 0xFF);  // -1
    // The library bytes lie in access RAM, A block then B block.
    EXPECT_LT(r.symbols.at("__AARGB7"), 0x60u);
    EXPECT_EQ(r.symbols.at("__REMB0"), r.symbols.at("__AARGB4"));
    EXPECT_EQ(r.symbols.at("__AEXP"), r.symbols.at("__AARGB7") + 8);
    EXPECT_EQ(r.symbols.at("__BEXP"), r.symbols.at("__BARGB3") + 4);
}

// C code names the library's bytes directly: the flag SAT is bit 7 of
// __FPFLAGSbits, and the bytes are reached in access RAM with no bank
// selection, so the bank the start-up leaves selected does not matter.
TEST(TraditionalProgramRunner, CCodeReadsTheLibraryBytesByName) {
    const char* source = "unsigned char x, y = 1;\n"
                         "void main(void) { if (__FPFLAGSbits.SAT) x = __AARGB0; y = __FPFLAGS; }\n";
    auto set = [](int flags) {
        std::ostringstream s;
        s << "        MOVLW   0x" << std::hex << flags << "\n        MOVWF   __FPFLAGS, 0\n"
          << "        MOVLW   0x33\n        MOVWF   __AARGB0, 0\n        MOVLB   5\n";
        return s.str();
    };
    progrun::Options options = traditional();
    for (int flags : {0x80, 0x77}) {
        SCOPED_TRACE(flags);
        options.startup = traditionalStartup("__FPFLAGS, __AARGB0", set(flags));
        progrun::Run r = progrun::runC(source, options);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.get<uint8_t>("x"), flags & 0x80 ? 0x33 : 0);
        EXPECT_EQ(r.get<uint8_t>("y"), flags);
    }
}

// A non-extended image (its mode bit clear) runs without the extended set:
// an extended instruction word (ADDFSR 2, 1 here, which the assembler in
// this mode does not know, put in as a data word) stops the run there, named
// with its address, as the real core would; the same program with the plain
// start-up runs to the end.
TEST(TraditionalProgramRunner, ExtendedInstructionFailsInNonExtendedMode) {
    progrun::Options options = traditional();
    options.startup = traditionalStartup("__AARGB0", "        DW      0xE881\n");
    progrun::Built built = progrun::build("unsigned char a, b = 5; void main(void) { a = b; }", options);
    ASSERT_TRUE(built.image) << built.why;
    progrun::Run r = progrun::run(built, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, progrun::Run::Failure::Stopped);
    EXPECT_NE(r.why.find("extended-only instruction ADDFSR (word 0xE881) in a non-extended image at PC 0x"),
              std::string::npos)
        << r.why;

    options.startup.clear();
    r = progrun::runC("unsigned char a, b = 5; void main(void) { a = b; }", options);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.get<uint8_t>("a"), 5);
}

// A compile error names the non-extended compiler.
TEST(TraditionalProgramRunner, FailuresNameTheNonExtendedCompiler) {
    progrun::Run bad = progrun::runC("void main(void) { undeclared = 1; }", traditional());
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.why.find("penwick-traditional"), std::string::npos) << bad.why;
}

}  // namespace
