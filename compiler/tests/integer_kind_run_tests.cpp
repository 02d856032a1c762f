// The integer kind a value is given, run as whole programs on the core
// model by both compilers with their default options and with integer
// promotion (-Oi+):
// - an object of an enumeration type holds the kind the enumeration's
//   values chose, unsigned where they chose unsigned (8, 16, 24 and 32
//   bits), in every place an object lives, read, widened, compared,
//   switched on, passed and returned; the signed kinds stay signed, and
//   making plain char unsigned (-k) changes neither;
// - a float or address constant cast to an integer type gives what the
//   same cast of a variable gives, signed types included;
// - the difference of two pointers to elements of any size is signed.
//
// Each program checks its own cases through one function that counts the
// good ones and records the first failures by case number, so that one
// compile and one run serve a whole table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_runner.h"
#include "compiler/tests/program_table.h"

namespace {

using progrun::Build;
using progrun::buildName;

const Build kBuilds[] = {
    {"Extended", false, {}},
    {"ExtendedPromoting", false, {"-Oi+"}},
    {"Traditional", true, {}},
    {"TraditionalPromoting", true, {"-Oi+"}},
};

// The same with plain char unsigned.
const Build kUnsignedCharBuilds[] = {
    {"ExtendedUnsignedChar", false, {"-k"}},
    {"TraditionalUnsignedCharPromoting", true, {"-k", "-Oi+"}},
};

// A C literal of type long with the low 32 bits of v.
std::string longLiteral(int64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "(long)0x%08XUL", static_cast<unsigned>(static_cast<uint32_t>(v)));
    return text;
}

// The cases of one program. check() writes a call of the program's checker
// and names the case; run() compiles and runs the program and reports each
// failing case by name with the value it got.
class Checks {
public:
    // The checker comes first in every program; `body` follows it.
    static constexpr const char* kChecker =
        "unsigned char nfail;\n"
        "unsigned int passed, bad[8];\n"
        "long got[8];\n"
        "void ck(long g, long w, unsigned int id) {\n"
        "    if (g == w) { ++passed; return; }\n"
        "    if (nfail < 8) { bad[nfail] = id; got[nfail] = g; }\n"
        "    ++nfail;\n"
        "}\n";

    // A call of the checker for `got` against `want` (C expressions).
    std::string check(const std::string& got, const std::string& want, std::string name) {
        const std::string call = "ck(" + got + ", " + want + ", " + std::to_string(names_.size()) + ");";
        names_.push_back(std::move(name));
        return call;
    }
    // Numbers for cases that the program checks itself, in a loop, with
    // the numbers first, first + 1, ...; returns first.
    unsigned reserve(const std::vector<std::string>& names) {
        const unsigned first = static_cast<unsigned>(names_.size());
        names_.insert(names_.end(), names.begin(), names.end());
        return first;
    }

    void run(const std::string& body, const Build& build, uint64_t budget) const {
        const progrun::Run r = progrun::runC(std::string(kChecker) + body, progrun::buildOptions(build, budget));
        ASSERT_TRUE(r.ok) << r.why;
        const unsigned nfail = r.get<uint8_t>("nfail");
        EXPECT_EQ(r.get<uint16_t>("passed") + nfail, names_.size()) << "not every case ran";
        const std::vector<uint8_t> bad = r.bytes("bad", 16);
        const std::vector<uint8_t> got = r.bytes("got", 32);
        for (unsigned i = 0; i < nfail && i < 8; ++i) {
            const unsigned id = bad[2 * i] | bad[2 * i + 1] << 8;
            int32_t value = 0;
            for (int j = 0; j < 4; ++j) value |= static_cast<int32_t>(got[4 * i + j]) << 8 * j;
            ADD_FAILURE() << (id < names_.size() ? names_[id] : "case " + std::to_string(id)) << ": got " << value;
        }
        EXPECT_EQ(nfail, 0u) << "failing cases (the first 8 are listed)";
    }

private:
    std::vector<std::string> names_;
};

// Text with every '@' replaced by `with`.
std::string fill(const char* text, const std::string& with) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '@')
            out += with;
        else
            out += *c;
    }
    return out;
}

// ---- Objects of enumeration types ---------------------------------------

// An enumeration `enum e { A = 0, B = b, C = c }`: the kind its values
// choose, and C's value (the one each place stores and reads).
struct EnumKind {
    const char* name;
    const char* b;
    const char* c;
    int64_t bValue;
    int64_t cValue;
};

const EnumKind kEnumKinds[] = {
    {"unsigned 8-bit", "100", "200", 100, 200},
    {"unsigned 16-bit", "100", "40000", 100, 40000},
    {"unsigned 24-bit", "100", "0xFFFFFF", 100, 0xFFFFFF},
    {"unsigned 32-bit", "100", "0x80000000", 100, 0x80000000LL},
    {"signed 8-bit", "100", "-100", 100, -100},
    {"signed 8-bit without negative values", "1", "100", 1, 100},
    {"signed 16-bit", "200", "-1", 200, -1},
    {"signed 24-bit", "40000", "-1", 40000, -1},
    {"signed 32-bit", "0xFFFFFF", "-1", 0xFFFFFF, -1},
};

// The places an object of the enumeration lives in, each a function of the
// program; `store` says whether the place is written with C first (the
// others hold C already or are values). '@' stands for C's literal. Near
// data lives in access RAM, which the extended build leaves to indexed
// addressing.
struct EnumPlace {
    const char* name;
    const char* head;
    const char* object;
    const char* call;
    bool store;
    bool traditionalOnly = false;
};
const EnumPlace kEnumPlaces[] = {
    {"auto local", "void p0(void) {\n    enum e m;\n", "m", "p0();", true},
    {"parameter", "void p1(enum e x) {\n", "x", "p1(C);", false},
    {"static local", "void p2(void) {\n    static enum e s;\n", "s", "p2();", true},
    {"global", "void p3(void) {\n", "g", "p3();", true},
    {"near global", "void p4(void) {\n", "ng", "p4();", true, true},
    {"through a pointer", "void p5(enum e *p) {\n", "*p", "p5(&gq);", true},
    {"member", "void p6(void) {\n", "gs.m", "p6();", true},
    {"member through a pointer", "void p7(struct S *q) {\n", "q->m", "p7(&gs);", true},
    {"element at a variable index", "void p8(unsigned char i) {\n", "arr[i]", "p8(1);", true},
    {"typedef'd local", "void p9(void) {\n    E t;\n", "t", "p9();", true},
    {"return value", "void p10(void) {\n", "give(C)", "p10();", false},
    {"program-memory element", "void p11(unsigned char i) {\n", "rt[i]", "p11(1);", false},
    {"cast of a constant", "void p12(void) {\n", "((enum e)@)", "p12();", false},
    {"cast of a variable", "void p13(void) {\n", "((enum e)lvC)", "p13();", false},
};

std::string enumProgram(const EnumKind& k, bool traditional, Checks& checks) {
    const int64_t c = k.cValue;
    const int64_t b = k.bValue;
    std::ostringstream s;
    s << "enum e { A = 0, B = " << k.b << ", C = " << k.c << " };\n"
      << "typedef enum e E;\n"
      << "struct S { unsigned char pad; enum e m; } gs;\n"
      << "enum e g, gq, arr[3];\n"
      << "const rom enum e rt[2] = {A, C};\n"
      << "long lvB = B, lvC = C, lw;\n"
      << "int iw;\n"
      << "long take(enum e v) { return v; }\n"
      << "enum e give(enum e v) { return v; }\n";
    if (traditional) s << "#pragma udata access acs\nnear enum e ng;\n#pragma udata\n";
    for (const EnumPlace& place : kEnumPlaces) {
        if (place.traditionalOnly && !traditional) continue;
        s << place.head;
        const std::string o = fill(place.object, k.c);
        const std::string at = std::string(" (") + place.name + ")";
        if (place.store) s << "    " << o << " = C;\n";
        const auto line = [&](const std::string& got, int64_t want, const std::string& what) {
            s << "    " << checks.check(got, longLiteral(want), what + at) << "\n";
        };
        line("(long)" + o, c, "widened to long");
        line("(" + o + ") - 1", c - 1, "minus 1");
        line(o + " > B", c > b, "> B");
        line(o + " < B", c < b, "< B");
        line(o + " == C", 1, "== C");
        line(o + " > lvB", c > b, "> a long B");
        line("take(" + o + ")", c, "passed");
        s << "    lw = " << o << ";\n";
        line("lw", c, "assigned to a long");
        s << "    iw = " << o << ";\n";
        line("iw", static_cast<int16_t>(c), "assigned to an int");
        s << "    { unsigned char r;\n"
          << "      switch (" << o << ") { case A: r = 1; break; case B: r = 2; break; case C: r = 3; break; "
          << "default: r = 4; }\n"
          << "      " << checks.check("r", "3", "switched on" + at) << " }\n";
        s << "}\n";
    }
    s << "void main(void) {\n";
    for (const EnumPlace& place : kEnumPlaces)
        if (traditional || !place.traditionalOnly) s << "    " << place.call << "\n";
    s << "}\n";
    return s.str();
}

class EnumKindRun : public ::testing::TestWithParam<Build> {};

TEST_P(EnumKindRun, EveryKindHoldsItsValuesInEveryPlace) {
    for (const EnumKind& k : kEnumKinds) {
        SCOPED_TRACE(k.name);
        Checks checks;
        const std::string body = enumProgram(k, GetParam().traditional, checks);
        checks.run(body, GetParam(), 4000000);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, EnumKindRun, ::testing::ValuesIn(kBuilds), buildName);
INSTANTIATE_TEST_SUITE_P(UnsignedCharBuilds, EnumKindRun, ::testing::ValuesIn(kUnsignedCharBuilds), buildName);

// ---- Float and address constants cast to integer types ------------------

struct IntType {
    const char* name;
    int size;
    bool isSigned;
};
const IntType kIntTypes[] = {
    {"signed char", 1, true},   {"unsigned char", 1, false},       {"int", 2, true},
    {"unsigned int", 2, false}, {"short long", 3, true},           {"unsigned short long", 3, false},
    {"long", 4, true},          {"unsigned long", 4, false},
};

// Constants of one type cast to the integer types; the same values are
// cast from a variable of the type at run time.
struct CastSource {
    const char* name;
    const char* type;
    bool isFloat;
    std::vector<const char*> values;
};
const CastSource kCastSources[] = {
    {"float",
     "float",
     true,
     {"-1.0", "-0.5", "0.5", "-1.5", "1.5", "-128.0", "127.0", "128.0", "255.0", "256.0", "-129.0", "-32768.0",
      "32767.0", "40000.0", "65535.0", "-8388608.0", "8388607.0", "16777215.0", "-2147483648.0"}},
    {"data address", "char *", false, {"0x0001", "0x007F", "0x0080", "0x00FF", "0x7FFF", "0x8000", "0xFFFF"}},
    {"far program-memory address",
     "const far rom char *",
     false,
     {"0x000080", "0x008000", "0x018000", "0x7FFFFF", "0x800000", "0xFFFFFF"}},
};

// C's value of (t)v as a long: a float truncated toward zero, false when it
// does not fit t (C leaves that undefined); an address taken unsigned and
// cut to t's size.
bool cValue(const IntType& t, const CastSource& source, const char* v, int64_t& out) {
    const int bits = 8 * t.size;
    if (source.isFloat) {
        const double w = std::trunc(std::stod(v));
        const double lo = t.isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double hi = t.isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
        if (w < lo || w > hi) return false;
        out = static_cast<int64_t>(w);
        return true;
    }
    const uint64_t address = std::stoul(v, nullptr, 16) & ((uint64_t{1} << bits) - 1);
    const bool negative = t.isSigned && (address >> (bits - 1)) != 0;
    out = static_cast<int64_t>(address) - (negative ? int64_t{1} << bits : 0);
    return true;
}

class ConstantCastRun : public ::testing::TestWithParam<Build> {};

// One program for each source and size (a signed and an unsigned type), so
// that the static initialisers fit a bank of data memory.
TEST_P(ConstantCastRun, GivesWhatTheCastOfAVariableGives) {
    for (const CastSource& source : kCastSources) {
        for (int size = 1; size <= 4; ++size) {
            SCOPED_TRACE(std::string(source.name) + " to " + std::to_string(size) + "-byte types");
            Checks checks;
            std::ostringstream globals, body;
            globals << source.type << " volatile sv;\n";
            int n = 0;
            for (const IntType& t : kIntTypes) {
                if (t.size != size) continue;
                for (const char* v : source.values) {
                    const std::string value = source.isFloat ? std::string(v) : "(" + std::string(source.type) + ")" + v;
                    const std::string cast = std::string("(") + t.name + ")";
                    const std::string constant = "(" + cast + "(" + value + "))";
                    const std::string variable = "(" + cast + "sv)";
                    const std::string what = cast + "(" + value + ")";
                    const std::string init = "k" + std::to_string(n++);
                    globals << "long " << init << " = " << constant << ";\n";
                    body << "    sv = " << value << ";\n"
                         << "    " << checks.check("(long)" + constant, "(long)" + variable, what + " against the variable")
                         << "\n    " << checks.check(constant + " < 0", variable + " < 0", what + " < 0")
                         << "\n    " << checks.check(init, "(long)" + variable, what + " as a static initialiser")
                         << "\n";
                    int64_t want;
                    if (cValue(t, source, v, want))
                        body << "    " << checks.check("(long)" + constant, longLiteral(want), what + " against C") << "\n";
                }
            }
            checks.run(globals.str() + "void main(void) {\n" + body.str() + "}\n", GetParam(), 4000000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ConstantCastRun, ::testing::ValuesIn(kBuilds), buildName);

// ---- Pointer differences ------------------------------------------------

// Element sizes whose arrays in program memory are also subtracted, with
// C's `&a[0] - &a[2]`.
bool hasRomArray(int size) {
    for (int s : {1, 2, 3, 127, 128, 254, 255, 256, 300})
        if (s == size) return true;
    return false;
}

const int kDistances[] = {1, 2, 100};

// The program of the element sizes first .. last: pointers to data and to
// far program memory, k elements apart for each distance k, subtracted
// both ways; constant addresses; and elements of a real array in program
// memory.
std::string differenceProgram(int first, int last, Checks& checks) {
    std::ostringstream s;
    s << "unsigned char *base = (unsigned char *)0x100;\n"
      << "const far rom unsigned char *rbase = (const far rom unsigned char *)0x1000;\n"
      << "const rom int ks[" << std::size(kDistances) << "] = {";
    for (int k : kDistances) s << k << (k == kDistances[std::size(kDistances) - 1] ? "};\n" : ", ");
    for (int size = first; size <= last; ++size) {
        const std::string z = std::to_string(size);
        const std::string t = "struct s" + z;
        s << t << " { unsigned char b[" << size << "]; };\n";
        if (hasRomArray(size)) s << "const rom " << t << " a" << z << "[3] = {{1}};\n";
        std::vector<std::string> names;
        for (int k : kDistances) {
            const std::string what = "size " + z + ", " + std::to_string(k) + " apart: ";
            for (const char* c : {"q - p in data", "p - q in data", "q - p in program memory", "p - q in program memory"})
                names.push_back(what + c);
        }
        s << "void d" << z << "(void) {\n"
          << "    unsigned int id = " << checks.reserve(names) << ";\n"
          << "    unsigned char i;\n"
          << "    for (i = 0; i < " << std::size(kDistances) << "; ++i, id += 4) {\n"
          << "        int k = ks[i];\n"
          << "        " << t << " *p = (" << t << " *)base, *q = p + k;\n"
          << "        const far rom " << t << " *rp = (const far rom " << t << " *)rbase, *rq = rp + k;\n"
          << "        ck(q - p, k, id);\n"
          << "        ck(p - q, -k, id + 1);\n"
          << "        ck(rq - rp, k, id + 2);\n"
          << "        ck(rp - rq, -k, id + 3);\n"
          << "    }\n";
        const std::string name = "size " + z + ": ";
        const std::string low = "(" + t + " *)0x200";
        const std::string high = "(" + t + " *)" + std::to_string(0x200 + 2 * size);
        s << "    " << checks.check(low + " - " + high, "-2", name + "constant addresses, negative") << "\n"
          << "    " << checks.check(high + " - " + low, "2", name + "constant addresses, positive") << "\n";
        if (hasRomArray(size)) {
            const std::string a = "a" + z;
            s << "    " << checks.check("&" + a + "[0] - &" + a + "[2]", "-2", name + "&a[0] - &a[2]") << "\n"
              << "    " << checks.check("&" + a + "[2] - &" + a + "[0]", "2", name + "&a[2] - &a[0]") << "\n";
        }
        s << "}\n";
    }
    s << "void main(void) {\n";
    for (int size = first; size <= last; ++size) s << "    d" << size << "();\n";
    s << "}\n";
    return s.str();
}

class PointerDifferenceRun : public ::testing::TestWithParam<Build> {};

TEST_P(PointerDifferenceRun, IsSignedForEveryElementSize) {
    // Sixty sizes a program, so that each fits program memory.
    for (int first = 1; first <= 300; first += 60) {
        SCOPED_TRACE("sizes from " + std::to_string(first));
        Checks checks;
        const std::string body = differenceProgram(first, first + 59, checks);
        checks.run(body, GetParam(), 4000000);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PointerDifferenceRun, ::testing::ValuesIn(kBuilds), buildName);

}  // namespace
