// Whole programs run on the core model once without interrupts and once
// with an interrupt request before every instruction of main's computation
// (a seeded share of them where the computation is long): an interrupt
// routine that leaves the interrupted code's state intact gives the same
// results, and those are the values C gives. Each program is compiled once
// per build and options; both runs use the one image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using progrun::Expect;
using progrun::Interrupts;

// The special registers of the interrupt logic and the vectors, each a GOTO
// to the routine named (none where the name is null).
std::string vectors(const char* high, const char* low) {
    std::string s = "extern volatile near unsigned char INTCON, RCON;\n";
    if (high)
        s += std::string("void ") + high + "(void);\n#pragma code high_vector=0x08\nvoid high_vector(void)\n{\n_asm\n"
             "goto " + high + "\n_endasm\n}\n";
    if (low)
        s += std::string("void ") + low + "(void);\n#pragma code low_vector=0x18\nvoid low_vector(void)\n{\n_asm\n"
             "goto " + low + "\n_endasm\n}\n";
    return s + "#pragma code\n";
}

// Priorities on, both enables set: what main does first.
const char* const kEnable = "RCON = 0x80; INTCON = 0xC0;";

struct Case {
    const char* name;
    const char* high;  // the routine on the high vector, or null
    const char* low;   // the routine on the low vector, or null
    std::string source;
    std::vector<Expect> values;  // main's results, which no interrupt may change
    Interrupts plan;
    const char* ticks = nullptr;  // a 16-bit count each interrupt routine run adds one to
};

Interrupts high() { return Interrupts{}; }
Interrupts low(bool nest = false) {
    Interrupts p;
    p.high = false;
    p.nest = nest;
    return p;
}
Interrupts share(Interrupts p, unsigned percent) {
    p.percent = percent;
    return p;
}

// What main computes in the programs below: integer arithmetic of 8 to 32
// bits through the math library, floats, structure results, table reads
// and pointer walks through FSR0 and TBLPTR.
const char* const kArithmetic =
    "unsigned char c1 = 13, c2 = 7, cq, cm, cp;\n"
    "int i1 = -1234, i2 = 37, iq, im, ip;\n"
    "long l1 = 123456789, l2 = -9876, lq, lm, lp;\n"
    "short long s1 = 0x123456, s2 = 0x54, sp;\n";
const char* const kArithmeticMain =
    "  cp = c1 * c2; cq = c1 / c2; cm = c1 % c2;\n"
    "  ip = i1 * i2; iq = i1 / i2; im = i1 % i2;\n"
    "  lp = l1 * l2; lq = l1 / l2; lm = l1 % l2;\n"
    "  sp = s1 * s2;\n";
const std::vector<Expect> kArithmeticValues = {
    {"cp", 1, 91}, {"cq", 1, 1}, {"cm", 1, 6},
    {"ip", 2, -45658}, {"iq", 2, -33}, {"im", 2, -13},
    {"lp", 4, static_cast<int32_t>(123456789LL * -9876LL)}, {"lq", 4, -12500}, {"lm", 4, 6789},
    {"sp", 3, 0x123456 * 0x54},
};

const char* const kFloat =
    "float f1 = 1.5, f2 = -2.25, fs, fp, fq; long fl; int fi = -300; float ff;\n";
const char* const kFloatMain = "  fs = f1 + f2; fp = f1 * f2; fq = f2 / f1; fl = fp * 100; ff = fi;\n";

const char* const kStruct =
    "struct P { unsigned char x, y; int z; long w; };\n"
    "struct P make(unsigned char x) { struct P p; p.x = x; p.y = x + 1; p.z = 0x1234; p.w = 0x0BADCAFE; return p; }\n"
    "struct P got, got2; unsigned char my;\n";
const char* const kStructMain = "  got = make(5); got2 = make(got.y); my = make(9).y;\n";

const char* const kTables =
    "rom const unsigned char tab[8] = {3, 1, 4, 1, 5, 9, 2, 6};\n"
    "far rom const char str[] = \"interrupts\";\n"
    "unsigned char buf6[6] = {10, 20, 30, 40, 50, 60};\n"
    "unsigned char tsum, tlast, rsum, slen; rom const unsigned char *tp; unsigned char *rp;\n"
    "far rom const char *sp2;\n";
const char* const kTablesMain =
    "  for (tp = tab; tp != tab + 8; tp++) tsum += *tp;\n"
    "  tlast = tab[7];\n"
    "  for (rp = buf6; rp != buf6 + 6; rp++) rsum += *rp;\n"
    "  for (sp2 = str; *sp2; sp2++) slen++;\n";
const std::vector<Expect> kTablesValues = {{"tsum", 1, 31}, {"tlast", 1, 6}, {"rsum", 1, 210}, {"slen", 1, 10}};

// An interrupt routine's helper that uses temporaries and the math library.
const char* const kHelper =
    "volatile unsigned int ticks; unsigned long acc;\n"
    "unsigned int work(unsigned int v, unsigned char k) { unsigned long t = (unsigned long)v * k; acc += t / 3;\n"
    "  return (unsigned int)(t % 1000) + (v >> 3) * k; }\n";

std::string program(const char* high, const char* low, const std::string& body) { return vectors(high, low) + body; }

std::vector<Case> cases() {
    std::vector<Case> t;
    const std::string arithmetic = std::string(kArithmetic) + kHelper;
    // High priority, the routine calling a function that uses the math library.
    t.push_back({"high routine with calls, main on the math library", "isr", nullptr,
                 program("isr", nullptr,
                         arithmetic + "#pragma interrupt isr\nvoid isr(void) { ticks++; acc = work(ticks, 7); }\n"
                                      "void main(void) {" + kEnable + "\n" + kArithmeticMain + "}\n"),
                 kArithmeticValues, high(), "ticks"});
    // The low-priority form, nested under a high routine at every boundary
    // of a share of its instructions.
    t.push_back({"low routine with calls under a nested high one, floats", "hi", "lo",
                 program("hi", "lo",
                         std::string(kFloat) + kHelper +
                             "unsigned int hticks; unsigned char hm;\n"
                             "#pragma interrupt hi\nvoid hi(void) { hticks++; hm = (unsigned char)hticks * 3; }\n"
                             "#pragma interruptlow lo\nvoid lo(void) { ticks++; acc += work(ticks, 5); }\n"
                             "void main(void) {" + kEnable + "\n" + kFloatMain + "}\n"),
                 {{"fs", 4, 0xBF400000}, {"fp", 4, 0xC0580000}, {"fq", 4, 0xBFC00000}, {"fl", 4, -337},
                  {"ff", 4, 0xC3960000}},
                 share(low(true), 50), "ticks"});
    // Structure results copied out of the stack while interrupts come.
    t.push_back({"structure results under a high routine", "isr", nullptr,
                 program("isr", nullptr,
                         std::string(kStruct) + kHelper +
                             "#pragma interrupt isr\nvoid isr(void) { ticks++; acc += work(ticks, 3); }\n"
                             "void main(void) {" + kEnable + "\n" + kStructMain + "}\n"),
                 {{"got", 8, 0x0BADCAFE12340605}, {"got2", 8, 0x0BADCAFE12340706}, {"my", 1, 10}}, high(), "ticks"});
    // Table reads and pointer walks; the routine reads a table too.
    t.push_back({"table reads and pointer walks under a low routine that reads a table", nullptr, "lo",
                 program(nullptr, "lo",
                         std::string(kTables) +
                             "volatile unsigned int ticks; rom const unsigned char itab[4] = {1, 2, 3, 4};\n"
                             "unsigned char isum; rom const unsigned char *ip2; unsigned char ibuf[4], *bp;\n"
                             "#pragma interruptlow lo\nvoid lo(void) { ticks++;\n"
                             "  for (ip2 = itab, bp = ibuf; ip2 != itab + 4; ip2++) *bp++ = *ip2 + isum;\n"
                             "  isum = ibuf[3]; }\n"
                             "void main(void) {" + kEnable + "\n" + kTablesMain + "}\n"),
                 kTablesValues, low(), "ticks"});
    // save= of a variable main works in and of a section holding main's
    // data: the routine writes both.
    t.push_back({"save= of a variable and of a section the routine writes", "isr", nullptr,
                 program("isr", nullptr,
                         "#pragma udata shared_scn\nunsigned char sbuf[4]; unsigned int stotal;\n#pragma udata\n"
                         "unsigned char scratch; unsigned char out1, out2; volatile unsigned int ticks;\n"
                         "#pragma interrupt isr save=scratch,section(\"shared_scn\")\n"
                         "void isr(void) { ticks++; scratch = 0xEE; sbuf[ticks & 3] = 0x55; stotal = 0xFFFF; }\n"
                         "void main(void) { unsigned char i;" + std::string(kEnable) + "\n"
                         "  for (i = 0; i < 4; i++) { scratch = i * 5; sbuf[i] = scratch + 1; }\n"
                         "  stotal = 0; for (i = 0; i < 4; i++) stotal += sbuf[i];\n"
                         "  scratch = 9; out1 = scratch + sbuf[2]; out2 = sbuf[3]; }\n"),
                 {{"out1", 1, 20}, {"out2", 1, 16}, {"stotal", 2, 34}, {"sbuf", 4, 0x100B0601}}, high(), "ticks"});
    // nosave= of registers the routine's call leaves alone; PROD among
    // them, which main's 8-bit multiplications keep live.
    t.push_back({"nosave= of registers the routine's code leaves alone", "isr", nullptr,
                 program("isr", nullptr,
                         "volatile unsigned int ticks; unsigned char g1, g2;\n"
                         "void g(void) { g1++; g2 = g1 + 3; }\n"
                         "unsigned char a = 17, b = 13, m1, m2; unsigned int prod16;\n"
                         "#pragma interrupt isr nosave=PROD,TBLPTR,TABLAT\nvoid isr(void) { ticks++; g(); }\n"
                         "void main(void) { unsigned char i;" + std::string(kEnable) + "\n"
                         "  for (i = 0; i < 6; i++) { m1 = a * b; m2 = m1 * i; prod16 += (unsigned int)a * b; } }\n"),
                 {{"m1", 1, 221}, {"m2", 1, (221 * 5) & 0xFF}, {"prod16", 2, 6 * 221}}, high(), "ticks"});
    return t;
}

// Each case's program built once, then run without and with interrupts.
void runCases(progrun::Options options) {
    options.budget = 20000000;
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + "\n" + c.source);
        const progrun::Built built = progrun::build(c.source, options);
        ASSERT_TRUE(built.image) << built.why;
        const progrun::Run plain = progrun::run(built, options);
        ASSERT_TRUE(plain.ok) << plain.why;
        EXPECT_EQ(plain.interrupts, 0u);
        progrun::expectValues(plain, c.values);
        const progrun::Run interrupted = progrun::run(built, options, &c.plan);
        ASSERT_TRUE(interrupted.ok) << interrupted.why;
        EXPECT_GE(interrupted.interrupts, 20u);
        for (const Expect& v : c.values)
            EXPECT_EQ(interrupted.bytes(v.name, static_cast<size_t>(v.size)), plain.bytes(v.name, static_cast<size_t>(v.size)))
                << v.name;
        if (c.ticks) {
            EXPECT_GE(interrupted.get<uint16_t>(c.ticks), 20);
        }
    }
}

// The harness catches a routine that leaves out a save the interrupted code
// needs: without it main's results change under interrupts.
TEST(InterruptRun, MissingSaveIsCaught) {
    struct Missing {
        const char* name;
        std::string source;
        std::vector<Expect> values;
    };
    const std::vector<Missing> missing = {
        {"save= of the variable and section the routine writes left out",
         program("isr", nullptr,
                 "#pragma udata shared_scn\nunsigned char sbuf[4];\n#pragma udata\n"
                 "unsigned char scratch, out1; volatile unsigned int ticks;\n"
                 "#pragma interrupt isr\nvoid isr(void) { ticks++; scratch = 0xEE; sbuf[ticks & 3] = 0x55; }\n"
                 "void main(void) { unsigned char i;" + std::string(kEnable) + "\n"
                 "  for (i = 0; i < 4; i++) { scratch = i * 5; sbuf[i] = scratch + 1; }\n"
                 "  scratch = 9; out1 = scratch + sbuf[2]; }\n"),
         {{"out1", 1, 20}, {"sbuf", 4, 0x100B0601}}},
        {"nosave=PROD on a routine that multiplies",
         program("isr", nullptr,
                 "volatile unsigned char ticks, t3; unsigned char a = 17, b = 13, m1; unsigned int prod16;\n"
                 "#pragma interrupt isr nosave=PROD\nvoid isr(void) { ticks++; t3 = ticks * 3; }\n"
                 "void main(void) { unsigned char i;" + std::string(kEnable) + "\n"
                 "  for (i = 0; i < 6; i++) { m1 = a * b; prod16 += (unsigned int)a * b; } }\n"),
         {{"m1", 1, 221}, {"prod16", 2, 6 * 221}}},
    };
    for (const progrun::Options& options : {progrun::Options{}, progrun::traditionalOptions()}) {
        for (const Missing& m : missing) {
            SCOPED_TRACE(std::string(m.name) + (options.traditional ? " (non-extended)" : "") + "\n" + m.source);
            const progrun::Built built = progrun::build(m.source, options);
            ASSERT_TRUE(built.image) << built.why;
            const progrun::Run plain = progrun::run(built, options);
            ASSERT_TRUE(plain.ok) << plain.why;
            progrun::expectValues(plain, m.values);
            const Interrupts every = high();
            const progrun::Run interrupted = progrun::run(built, options, &every);
            ASSERT_TRUE(interrupted.ok) << interrupted.why;
            bool differs = false;
            for (const Expect& v : m.values)
                differs |= interrupted.bytes(v.name, static_cast<size_t>(v.size)) !=
                           plain.bytes(v.name, static_cast<size_t>(v.size));
            EXPECT_TRUE(differs);
        }
    }
}

progrun::Options withArgs(progrun::Options o, std::vector<std::string> args) {
    o.compilerArgs = std::move(args);
    return o;
}

TEST(InterruptRun, ExtendedProgramsKeepTheirResults) { runCases({}); }
TEST(InterruptRun, ExtendedProgramsKeepTheirResultsUnoptimised) { runCases(withArgs({}, {"-O-"})); }
TEST(InterruptRun, NonExtendedProgramsKeepTheirResults) { runCases(progrun::traditionalOptions()); }
TEST(InterruptRun, NonExtendedProgramsKeepTheirResultsUnoptimised) {
    runCases(withArgs(progrun::traditionalOptions(), {"-O-"}));
}

}  // namespace
