// The traps the README names, each with the figure it gives, through both
// compilers: the values (on the core model, without and with -Oi+) and the
// limits (what compiles and links and what is refused, and with which
// message), so that a README figure that no longer holds fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/program_runner.h"

namespace {

// One trap's value: a block of statements that leaves it in R (a variable
// of `type`), and what R holds without and with -Oi+.
struct Value {
    // Printed when the row's value differs, so it should identify the row without its index.
    const char* trap;
    // The C type R is declared with. The name is written straight after it, so it must be a type
    // that takes a plain name there. sizeOf has to know its width.
    const char* type;
    // Each capital R in this text is replaced by the row's variable, wherever it stands, so no
    // other name in a block may contain that letter. A block may use R several times, as in "R =
    // -8; R >>= 1;".
    const char* block;
    // Only the low bytes of R's width are compared, so signed and unsigned results are both
    // written as ordinary numbers: -2 in an int means the bytes FE FF.
    int64_t plain;
    int64_t promoted;
};

// Declared once ahead of main for the blocks to share. The variable bits is a global that keeps
// its contents from one block to the next, so a block that uses it sets the field first.
const char* const kPrelude =
    "enum { E = 64 };\n"
    "enum Small { S0, S200 = 200 };\n"
    "enum Wide { W0, W40000 = 40000 };\n"
    "enum Long { L0, LTop = 0xFFFFFF };\n"
    "enum Signed { SMinus = -1, S2 = 200 };\n"
    "struct Bits { signed int b : 1; } bits;\n"
    "union Nan { unsigned long u; float f; };\n";

// Where the columns differ, the plain one often shows arithmetic held to 8 bits. 60*60*24 is
// 86400, or 0x15180: the low byte 0x80 is -128 as a signed char, and the low 16 bits 0x5180 are
// 20864. Likewise ~0x01u is 0xFE, which leaves 0x34 of 0x1234. The enum rows test size and value
// together: a wrong size makes R the negated sizeof instead of the constant.
const Value kValues[] = {
    // Types and constants.
    {"64*4", "int", "R = 64*4;", 0, 256},
    {"(long)(1<<14)", "long", "R = (long)(1<<14);", 0, 16384},
    {"60*60*24", "long", "R = 60*60*24;", -128, 20864},
    {"127*2", "int", "R = 127*2;", -2, 254},
    {"0xFF*2", "int", "R = 0xFF*2;", 254, 510},
    {"64*4u", "int", "R = 64*4u;", 0, 256},
    {"(unsigned int)64*4", "int", "R = (unsigned int)64*4;", 256, 256},
    {"(long)1<<14", "long", "R = (long)1<<14;", 16384, 16384},
    {"60L*60*24", "long", "R = 60L*60*24;", 86400, 86400},
    {"char a[64*4+10]", "int", "R = sizeof(char[64*4+10]);", 10, 266},
    {"8 * E with E = 64", "int", "R = 8 * E;", 0, 512},
    {"(int)E * 8", "int", "R = (int)E * 8;", 512, 512},
    {"enum { A, B = 200 } is an unsigned char", "long",
     "enum Small v = S200; R = sizeof v == 1 ? v : -(long)sizeof v;", 200, 200},
    {"enum {0, 40000} is an unsigned int", "long",
     "enum Wide v = W40000; R = sizeof v == 2 ? v : -(long)sizeof v;", 40000, 40000},
    {"enum {0, 0xFFFFFF} is an unsigned short long", "long",
     "enum Long v = LTop; R = sizeof v == 3 ? v : -(long)sizeof v;", 0xFFFFFF, 0xFFFFFF},
    {"enum {-1, 200} is an int", "long",
     "enum Signed v = SMinus; R = sizeof v == 2 ? v : -(long)sizeof v;", -1, -1},
    {"i < 1u for i = -1", "unsigned char", "int i = -1; R = i < 1u;", 1, 1},
    {"i < 0x800000 for i = -1", "unsigned char", "int i = -1; R = i < 0x800000;", 0, 0},
    {"i < (long)0x800000 for i = -1", "unsigned char", "int i = -1; R = i < (long)0x800000;", 1, 1},
    {"0x80000000L is signed", "unsigned char", "R = 0x80000000L < 0;", 1, 1},
    {"(0u - 1u) < 0", "unsigned char", "R = (0u - 1u) < 0;", 0, 1},
    {"(1u << 15) < 0", "unsigned char", "R = (1u << 15) < 0;", 0, 1},
    {"v & ~0x01u", "unsigned int", "unsigned int v = 0x1234; R = v & ~0x01u;", 0x34, 0x1234},
    {"v & ~(unsigned int)0x01", "unsigned int", "unsigned int v = 0x1234; R = v & ~(unsigned int)0x01;", 0x1234,
     0x1234},
    {"sizeof(long long)", "unsigned char", "R = sizeof(long long);", 4, 4},
    {"sizeof(double)", "unsigned char", "R = sizeof(double);", 4, 4},
    // Promotion and compound assignments.
    {"200 + 100 of unsigned char", "unsigned int", "unsigned char a = 200, b = 100; R = a + b;", 44, 300},
    {"(unsigned int)200 + 100", "unsigned int", "unsigned char a = 200, b = 100; R = (unsigned int)a + b;", 300,
     300},
    {"-128 /= (unsigned char)2", "signed char", "unsigned char two = 2; R = -128; R /= two;", 64, -64},
    {"-128 /= (signed char)d", "signed char", "unsigned char two = 2; R = -128; R /= (signed char)two;", -64,
     -64},
    {"-128 %= (unsigned char)3", "signed char", "unsigned char three = 3; R = -128; R %= three;", 2, -2},
    {"x /= 0x80 of -128", "signed char", "R = -128; R /= 0x80;", 1, 1},
    {"x = x / 0x80 of -128", "signed char", "R = -128; R = R / 0x80;", 1, -1},
    {"m >>= 1 of -8", "signed char", "R = -8; R >>= 1;", 124, 124},
    {"m = m >> 1 of -8", "signed char", "R = -8; R = R >> 1;", 124, -4},
    {"int -8 >> 1", "int", "R = -8; R = R >> 1;", 32764, 32764},
    {"long -8 >> 1", "long", "R = -8; R = R >> 1;", 0x7FFFFFFC, 0x7FFFFFFC},
    {"x *= 2.5 of 3", "int", "R = 3; R *= 2.5;", 6, 6},
    {"x = x * 2.5 of 3", "int", "R = 3; R = R * 2.5;", 7, 7},
    {"~(~m >> 1) of -8", "signed char", "signed char m = -8; R = ~(~m >> 1);", -4, -4},
    {"char <<= 8", "unsigned char", "R = 0xFF; R <<= 8;", 0, 0},
    {"int >>= 16", "unsigned int", "R = 0xFFFF; R >>= 16;", 0, 0},
    {"short long <<= 24", "unsigned short long", "R = 0x123456; R <<= 24;", 0x123456, 0x123456},
    {"++ of a signed 1-bit field of 0", "signed char", "bits.b = 0; R = ++bits.b;", 1, 1},
    {"the field after it", "signed char", "bits.b = 0; ++bits.b; R = bits.b;", -1, -1},
    {"-- of a signed 1-bit field of 0", "signed char", "bits.b = 0; R = --bits.b;", 1, 1},
    {"post ++ of a signed 1-bit field of -1", "signed char", "bits.b = -1; R = bits.b++;", 1, 1},
    // Float compares with a NaN.
    {"NaN <= 1", "unsigned char", "union Nan n; float one = 1; n.u = 0x7FC00000; R = n.f <= one;", 1, 1},
    {"NaN >= 1", "unsigned char", "union Nan n; float one = 1; n.u = 0x7FC00000; R = n.f >= one;", 1, 1},
    {"NaN != 1", "unsigned char", "union Nan n; float one = 1; n.u = 0x7FC00000; R = n.f != one;", 1, 1},
    {"NaN < 1", "unsigned char", "union Nan n; float one = 1; n.u = 0x7FC00000; R = n.f < one;", 0, 0},
    // A string literal read through a rom pointer.
    {"\"ab\"[1] through const rom char *", "unsigned char", "const rom char *s = \"ab\"; R = s[1];", 'b', 'b'},
};

// The whole table as one unit: one R variable and one block for each row.
std::string valueProgram() {
    // Declarations and statements are gathered separately, because the result variables must be
    // globals declared before main while the blocks go inside it.
    std::string decls = kPrelude, body;
    for (size_t i = 0; i < std::size(kValues); ++i) {
        // The name comes from the row's index, and the values test builds it the same way to read
        // the result, so the two must stay in step. Rows can be added or moved freely.
        const std::string r = "r" + std::to_string(i);
        decls += std::string(kValues[i].type) + " " + r + ";\n";
        std::string block = kValues[i].block;
        // The search starts again from the front after each replacement. It ends because the new
        // text has a small r and digits but no capital R: row 0 turns "R = 64*4;" into "r0 =
        // 64*4;".
        for (size_t at; (at = block.find('R')) != std::string::npos;) block.replace(at, 1, r);
        // The braces give each row a scope of its own, so rows can reuse names such as v and i.
        // They also put a block's declarations at the start of a scope, which these compilers
        // need: a declaration after a statement is refused.
        body += "    { " + block + " }\n";
    }
    return decls + "void main(void) {\n" + body + "}\n";
}

// Gives the width in bytes on the target, not on the host. The order of the tests matters: plain
// "long" must match whole, so that "unsigned short long" goes on to the 3-byte case. Any spelling
// not matched counts as 1 byte, which suits the char types, so a row with a new wider type needs a
// case here.
int sizeOf(const char* type) {
    const std::string t = type;
    if (t == "long") return 4;
    if (t.find("short long") != std::string::npos) return 3;
    if (t.find("int") != std::string::npos) return 2;
    return 1;
}

// The options of a run through one compiler with `args`, and the trace that
// names them.
using Args = std::vector<std::string>;

// Sets only the compiler and its arguments; the other options keep their defaults, and a caller
// that needs a linker script adds it afterwards.
progrun::Options optionsFor(bool traditional, Args args) {
    progrun::Options o;
    o.traditional = traditional;
    o.compilerArgs = std::move(args);
    return o;
}

// Lists the arguments in the order they are passed, for example "penwick-traditional -k -Oi+", so
// a failure shows which of the builds it came from.
std::string traceOf(const progrun::Options& o) {
    std::string t = o.traditional ? "penwick-traditional" : "penwick-extended";
    for (const std::string& a : o.compilerArgs) t += " " + a;
    return t;
}

// One source serves all four builds, so each build costs one compile and one run for the whole
// table. The price is that a single row the compiler refuses stops every value from being checked.
TEST(ReadmeTraps, ValuesAreWhatTheProgramsLeave) {
    const std::string source = valueProgram();
    for (bool traditional : {false, true}) {
        for (bool promoted : {false, true}) {
            const progrun::Options o = optionsFor(traditional, promoted ? Args{"-Oi+"} : Args{});
            SCOPED_TRACE(traceOf(o));
            const progrun::Run run = progrun::runC(source, o);
            // A failed run leaves nothing to compare, so the test ends here and the later builds
            // are not tried. A wrong value below is only noted, and the remaining rows are still
            // compared.
            ASSERT_TRUE(run.ok) << run.why;
            for (size_t i = 0; i < std::size(kValues); ++i) {
                const Value& v = kValues[i];
                const int size = sizeOf(v.type);
                // Made unsigned before shifting, so a negative expectation gives its two's
                // complement bytes: -128 in a long becomes 80 FF FF FF.
                const uint64_t want = static_cast<uint64_t>(promoted ? v.promoted : v.plain);
                std::vector<uint8_t> bytes;
                // The lowest byte goes first, matching the order in which the target's memory is
                // read back.
                for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(want >> 8 * k));
                EXPECT_EQ(run.bytes("r" + std::to_string(i), static_cast<size_t>(size)), bytes) << v.trap;
            }
        }
    }
}

// Under -k a comparison is an unsigned char, so the sign of a negative value
// taken by two comparisons is 255; with -Oi+, or each comparison cast to
// int, it is -1.
TEST(ReadmeTraps, UnsignedCharComparisonsUnderK) {
    // With v = -5 the comparisons give 0 and 1. As unsigned chars 0 - 1 wraps to 0xFF, and storing
    // that in the int sign gives 255. The casts in the second statement make the subtraction 16
    // bits wide, so cast is -1 in either mode.
    const char* const source =
        "int sign, cast;\n"
        "void main(void) { int v = -5; sign = (v > 0) - (v < 0); cast = (int)(v > 0) - (int)(v < 0); }\n";
    for (bool traditional : {false, true}) {
        for (bool promoted : {false, true}) {
            const progrun::Options o = optionsFor(traditional, promoted ? Args{"-k", "-Oi+"} : Args{"-k"});
            SCOPED_TRACE(traceOf(o));
            const progrun::Run run = progrun::runC(source, o);
            ASSERT_TRUE(run.ok) << run.why;
            // Both variables are read as 16-bit signed values, so 255 here is 0x00FF and cannot be
            // mistaken for -1, which is 0xFFFF.
            EXPECT_EQ(run.get<int16_t>("sign"), promoted ? -1 : 255);
            EXPECT_EQ(run.get<int16_t>("cast"), -1);
        }
    }
}

// ---- Limits: what builds and what is refused -----------------------------------

enum Compilers { Both, ExtendedOnly, TraditionalOnly };

// One program and the outcome expected of it. Rows are built but not run, so a program here need
// not compute anything meaningful.
struct Limit {
    const char* trap;
    // The compilers the row applies to. Limits that differ between the two have separate rows,
    // such as 508 nested long additions, which one compiles and the other refuses.
    Compilers compilers;
    std::vector<std::string> args;
    std::string source;
    // The text is looked for anywhere in the build's message, so an error number alone or part of
    // a linker line is enough.
    const char* refusal;  // null: builds; kCompiles: compiles; else a text of the refusal
    // The default lets rows that need no script leave this out.
    std::string script = {};  // a linker script of its own, when not empty
};

// The unit compiles (whether it links is not the point).
const char* const kCompiles = "compiles";

// `n` nested additions of v: v+(v+(...+v)).
std::string nested(const char* type, int n) {
    // The brackets nest to the right, so no addition can be finished before the innermost one. For
    // n = 2 the result is v+(v+(v)), which has two additions and three uses of v.
    std::string e = "v";
    for (int i = 0; i < n; ++i) e = "v+(" + e + ")";
    return std::string(type) + " v, r;\nvoid main(void) { r = " + e + "; }\n";
}

// A function whose frame holds a parameter byte and `locals` bytes.
std::string frame(int locals) {
    // The parameter adds one byte to the frame, so frame(94) is the 95-byte case in the extended
    // rows. The traditional rows count the locals alone, so there frame(120) is the 120-byte case.
    // The volatile array keeps the store and the read back from being optimised away.
    return "unsigned char r;\nvoid f(unsigned char p) { volatile unsigned char b[" + std::to_string(locals) +
           "]; b[0] = p; r = b[0]; }\nvoid main(void) { f(5); }\n";
}

// A function with `n` bytes of parameters.
std::string parameters(int n) {
    // The structure is passed by value, so its whole size counts as parameters, although only the
    // first byte is set and read. The function has no locals that could reach a limit of their own
    // first.
    return "struct P { unsigned char b[" + std::to_string(n) +
           "]; } g;\nunsigned char r;\nvoid f(struct P p) { r = p.b[0]; }\n"
           "void main(void) { g.b[0] = 5; f(g); }\n";
}

// A structure of `n` bytes copied through two pointers, the two objects in
// `section`s of their own; `math` adds a long product, which brings in the
// math library's operand bytes.
std::string copy(int n, bool math, const char* sections = "#pragma udata one\nstruct S a;\n#pragma udata other\n") {
    return "struct S { unsigned char b[" + std::to_string(n) + "]; };\n" + sections +
           "struct S c;\n#pragma udata\nlong p, q = 3;\n"
           "void copy(struct S *d, struct S *s) { *d = *s; }\n"
           "void main(void) { copy(&c, &a);" +
           (math ? " p = q * q;" : "") + " }\n";
}

// `base` inside `n` levels of (v*...)+v, each of which holds a temporary.
std::string longNest(const std::string& base, int n) {
    // For base v and n = 2 the text is (v*(v*v)+v)+v. A level's trailing +v is not bracketed
    // before the next product is put in front, so the product covers only the inner brackets. With
    // v = 1 this makes no difference: each level adds 1 and the result is base + n.
    std::string e = base;
    for (int i = 0; i < n; ++i) e = "(v*" + e + ")+v";
    return e;
}

// A long expression whose temporaries nest `n` deep.
std::string deepLong(int n) { return "long v = 1, r;\nvoid main(void) { r = " + longNest("v", n) + "; }\n"; }

// The runner's script with the banks from 0x300 to 0x5FF as one DATABANK
// for the section bigdata, and program memory from 0x10000 on (the access
// RAM left open to the non-extended code's temporaries).
std::string bigScript(bool traditional) {
    // The two forms differ only in whether accessram is PROTECTED. The 768 bytes from 0x300 form
    // one region, so an object larger than a 256-byte bank can be placed there. The page at
    // 0x10000 is where the rom data test puts its table.
    return std::string(
               "CODEPAGE   NAME=vectors   START=0x0      END=0x29   PROTECTED\n"
               "CODEPAGE   NAME=page      START=0x2A     END=0x7FFF\n"
               "CODEPAGE   NAME=high      START=0x10000  END=0x1FFFF\n"
               "ACCESSBANK NAME=accessram START=0x0      END=0x5F") +
           (traditional ? "\n" : "   PROTECTED\n") +
           "DATABANK   NAME=gpr0      START=0x60     END=0xFF\n"
           "DATABANK   NAME=gpr1      START=0x100    END=0x1FF\n"
           "DATABANK   NAME=gpr2      START=0x200    END=0x2FF\n"
           "DATABANK   NAME=big       START=0x300    END=0x5FF\n"
           "ACCESSBANK NAME=accesssfr START=0xF60    END=0xFFF  PROTECTED\n"
           "SECTION    NAME=RSTVEC    ROM=vectors\n"
           "SECTION    NAME=bigdata   RAM=big\n"
           "STACK      SIZE=0xC0      RAM=gpr2\n";
}

// The section is left open, so copy places c in bigdata as well. Two objects of 257 bytes take 514
// of its 768 bytes, so the data fits and the refusal expected at that size comes from .tmpdata.
const char* const kBigSections = "#pragma udata bigdata\nstruct S a;\n";

TEST(ReadmeTraps, LimitsAreWhereTheProgramsDrawThem) {
    // Many rows come in pairs, the last size accepted and the next one up, so a limit that moves
    // in either direction fails one of them. The args and script of a row are passed on unchanged
    // to each compiler it applies to.
    const std::vector<Limit> limits = {
        {"main returning int", Both, {}, "int main(void) { return 0; }\n", "[1157]"},
        {"function pointer == (void *)0", Both, {},
         "void f(void) {}\nvoid (*fp)(void) = f;\nunsigned char r;\n"
         "void main(void) { if (fp == (void *)0) r = 1; }\n",
         "[1128]"},
        {"rom pointer == (void *)0", Both, {},
         "rom const char t[] = \"ab\";\nrom const char *rp = t;\nunsigned char r;\n"
         "void main(void) { if (rp == (void *)0) r = 1; }\n",
         "[1128]"},
        {"both compared with 0", Both, {},
         "rom const char t[] = \"ab\";\nrom const char *rp = t;\nvoid f(void) {}\nvoid (*fp)(void) = f;\n"
         "unsigned char r;\nvoid main(void) { if (rp == 0 || fp == 0) r = 1; }\n",
         nullptr},
        {"inline", Both, {}, "inline void f(void) {}\nvoid main(void) { f(); }\n", "[1100]"},
        {"a declaration after a statement", Both, {},
         "unsigned char r;\nvoid main(void) { r = 1; unsigned char x; x = 2; r = x; }\n", "[1100]"},
        {"trailing comma without a tag", Both, {}, "enum { A, B, } e;\nvoid main(void) { }\n", "[1100]"},
        {"trailing comma with a tag", Both, {}, "enum t { A, B, } e;\nvoid main(void) { }\n", nullptr},
        {"standard header", Both, {}, "#include <string.h>\nvoid main(void) { }\n", "[1027]"},
        {"extended frame of 95 bytes", ExtendedOnly, {}, frame(94), nullptr},
        {"extended frame of 96 bytes", ExtendedOnly, {}, frame(95), "[1300] stack frame too large"},
        {"extended frame of 94 bytes under -ls", ExtendedOnly, {"-ls"}, frame(93), nullptr},
        {"extended frame of 95 bytes under -ls", ExtendedOnly, {"-ls"}, frame(94), "[1300] stack frame too large"},
        {"traditional locals of 120 bytes", TraditionalOnly, {}, frame(120), nullptr},
        {"traditional locals of 121 bytes", TraditionalOnly, {}, frame(121), "[1300] stack frame too large"},
        {"traditional parameters of 120 bytes", TraditionalOnly, {}, parameters(120), nullptr},
        {"traditional parameters of 121 bytes", TraditionalOnly, {}, parameters(121),
         "[1301] parameter frame too large"},
        {"255 nested int additions", Both, {}, nested("int", 255), kCompiles},
        {"256 nested int additions", Both, {}, nested("int", 256), "[1518] expression too complex"},
        {"339 nested char additions", Both, {}, nested("char", 339), kCompiles},
        {"340 nested char additions", Both, {}, nested("char", 340), "[1518] expression too complex"},
        {"508 nested long additions", ExtendedOnly, {}, nested("long", 508), kCompiles},
        {"509 nested long additions", ExtendedOnly, {}, nested("long", 509), "[1518] expression too complex"},
        {"507 nested long additions", TraditionalOnly, {}, nested("long", 507), kCompiles},
        {"508 nested long additions", TraditionalOnly, {}, nested("long", 508), "[1518] expression too complex"},
        {"129 nested int additions' temporaries", ExtendedOnly, {}, nested("int", 129), nullptr},
        {"130 nested int additions' temporaries", ExtendedOnly, {}, nested("int", 130),
         "section '.tmpdata' can not fit the section"},
        {"49 nested int additions' temporaries", TraditionalOnly, {}, nested("int", 49), nullptr},
        {"50 nested int additions' temporaries", TraditionalOnly, {}, nested("int", 50),
         "section '.tmpdata' can not fit the section"},
        {"one file's data past a bank", Both, {},
         "unsigned char a[150], b[150];\nvoid main(void) { a[1] = b[1]; }\n", "can not fit the section"},
        {"the second array in a section of its own", Both, {},
         "unsigned char a[150];\n#pragma udata second\nunsigned char b[150];\n#pragma udata\n"
         "void main(void) { a[1] = b[1]; }\n",
         nullptr},
        {"copy of 96 bytes", TraditionalOnly, {}, copy(96, false), nullptr},
        {"copy of 97 bytes", TraditionalOnly, {}, copy(97, false), "section '.tmpdata' can not fit the section"},
        {"copy of 76 bytes beside the math bytes", TraditionalOnly, {}, copy(76, true), nullptr},
        {"copy of 77 bytes beside the math bytes", TraditionalOnly, {}, copy(77, true), "can not fit the section"},
        {"copy of 256 bytes", ExtendedOnly, {}, copy(256, false, kBigSections), nullptr, bigScript(false)},
        {"copy of 257 bytes", ExtendedOnly, {}, copy(257, false, kBigSections),
         "section '.tmpdata' can not fit the section", bigScript(false)},
        {"long temporaries 19 deep", TraditionalOnly, {}, deepLong(19), nullptr},
        {"long temporaries 20 deep", TraditionalOnly, {}, deepLong(20), "can not fit the section"},
        {"long temporaries 25 deep", ExtendedOnly, {}, deepLong(25), nullptr},
    };
    for (const Limit& l : limits) {
        for (bool traditional : {false, true}) {
            // Skips a row meant for the other compiler: the traditional pass drops ExtendedOnly
            // and the extended pass drops TraditionalOnly. Both equals neither, so such a row goes
            // through the two passes.
            if (l.compilers == (traditional ? ExtendedOnly : TraditionalOnly)) continue;
            progrun::Options o = optionsFor(traditional, l.args);
            o.linkerScript = l.script;
            SCOPED_TRACE(std::string(l.trap) + " (" + traceOf(o) + ")");
            const progrun::Built built = progrun::build(l.source, o);
            // The null case has to come first, since the last branch searches for the refusal as a
            // string.
            if (!l.refusal) {
                EXPECT_TRUE(built.image) << built.why;
            } else if (l.refusal == kCompiles) {
                // The pointer is compared, not the text, so a row must name kCompiles itself. A
                // link failure is accepted here because the temporaries run out long before the
                // expression limit: 255 nested int additions compile, yet 130 already fail to link
                // in the extended compiler.
                EXPECT_NE(built.failure, progrun::Run::Failure::Compile) << built.why;
            } else {
                // Having no image is not enough, as any unrelated error would give that too. The
                // message must also contain the row's text, which ties the failure to the limit
                // being tested.
                EXPECT_FALSE(built.image);
                EXPECT_NE(built.why.find(l.refusal), std::string::npos) << built.why;
            }
        }
    }
}

// A deep long expression split into two statements links where the whole
// one did not, and gives the same value.
TEST(ReadmeTraps, SplitLongExpressionLinksInTheTraditionalCompiler) {
    // Each statement nests 10 deep, within the 19 that the limits table shows linking, while 20 in
    // one expression is refused. The variable t is a long, so the half-way value is carried over
    // at full width.
    const progrun::Run run = progrun::runC(
        "long v = 1, t, r;\nvoid main(void) { t = " + longNest("v", 10) + ";\n r = " + longNest("t", 10) + "; }\n",
        optionsFor(true, {}));
    ASSERT_TRUE(run.ok) << run.why;
    // Starting from v = 1, the first statement adds 10 and leaves t = 11, and the second adds 10
    // more. The unsplit expression of 20 levels would be 1 + 20, the same 21.
    EXPECT_EQ(run.get<int32_t>("r"), 21);
}

// Rom data above 0x10000 is reached only in the large model: the small
// model's 16-bit pointer reads the first 64 KB instead, and nothing warns.
TEST(ReadmeTraps, RomDataAbove64KNeedsTheLargeModel) {
    // The element read, t[1], lies at 0x10001. A 16-bit pointer keeps only 0x0000 of the table's
    // address, so p[1] reads program memory at 0x0001 instead. Going through the variable p makes
    // the pointer's width matter.
    const char* const source =
        "#pragma romdata high = 0x10000\n"
        "rom const unsigned char t[] = {0x5A, 0x6B};\n"
        "#pragma romdata\n"
        "rom const unsigned char *p;\n"
        "unsigned char r;\n"
        "void main(void) { p = t; r = p[1]; }\n";
    for (bool traditional : {false, true}) {
        for (bool large : {false, true}) {
            progrun::Options o = optionsFor(traditional, large ? Args{"-ml"} : Args{});
            // Needed in both models, because the table's section at 0x10000 must have a code page
            // to go into.
            o.linkerScript = bigScript(traditional);
            SCOPED_TRACE(traceOf(o));
            // Building and running are separate steps here so that the linker's output can be
            // examined before the program is run with the same options.
            const progrun::Built built = progrun::build(source, o);
            ASSERT_TRUE(built.image) << built.why;
            // This holds for the small model too: the build succeeds without a warning even though
            // the pointer cannot reach the table.
            EXPECT_EQ(built.linked.find("Warning"), std::string::npos) << built.linked;
            const progrun::Run run = progrun::run(built, o);
            ASSERT_TRUE(run.ok) << run.why;
            // The small model's result depends on whatever byte lies at the truncated address, so
            // that case checks only that it is not the table's 0x6B.
            if (large)
                EXPECT_EQ(run.get<uint8_t>("r"), 0x6B);
            else
                EXPECT_NE(run.get<uint8_t>("r"), 0x6B);
        }
    }
}

}  // namespace
