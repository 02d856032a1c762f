// Shift assignments by constant counts, run as whole programs on the core
// model: `<<=` and `>>=` of 1- to 4-byte values, signed and unsigned, in
// every place a value can live (an automatic local, a parameter, a static
// local, a global, through a pointer, a member through a pointer, an
// element at a variable index), by both compilers with their default
// options and with integer promotion (-Oi+). Each place reaches different
// rules, and in the non-extended build each must keep to the instructions
// of a core without the extended set: the core model runs a non-extended
// image in that mode and the compiler refuses to write such an instruction.
//
// One program per build, width and signedness holds all of its cases; each
// case checks its own value in the program and a failing case is recorded
// by number, so that a build costs one compile and one run.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using Build = progrun::PromotionBuild;

const int kCounts[] = {1, 4, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31};

// The places, each a function of the program that runs every count and
// both operators on its own object; T in a head stands for the type.
struct Place {
    const char* name;
    const char* head;
    const char* object;
    const char* call;
};
const Place kPlaces[] = {
    {"auto local", "void p0(void) {\n    T m;\n", "m", "p0();"},
    {"parameter", "void p1(T x) {\n", "x", "p1(0);"},
    {"static local", "void p2(void) {\n    static T s;\n", "s", "p2();"},
    {"global", "void p3(void) {\n", "g", "p3();"},
    {"through a pointer", "void p4(T *p) {\n", "*p", "p4(&gp);"},
    {"member through a pointer", "void p5(struct S *q) {\n", "q->m", "p5(&gs);"},
    {"element at a variable index", "void p6(unsigned char i) {\n", "arr[i]", "p6(1);"},
};

// A value with its top bit set, so that a right shift shows what it fills
// with, and with different bytes, so that a byte moved to the wrong place
// shows.
uint32_t startValue(int width) {
    const uint32_t v = 0xA5C3E781u;
    return width == 4 ? v : v >> (32 - 8 * width);
}

uint32_t mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The value the dialect gives `x <<= c` or `x >>= c` of a `width`-byte x,
// with or without -Oi+: the value is shifted in its own width, and a right
// shift is logical for signed values too (so a signed char is not widened
// with its sign first). A count as large as the width or larger empties a
// 1- or 2-byte value, as C's truncation of the promoted shift would; a
// constant count of 24 to 31 leaves a 3-byte value as it was, since the
// wide shifts emit nothing for a constant count past their width.
uint32_t expected(int width, bool left, int count) {
    const uint32_t v = startValue(width);
    const int bits = 8 * width;
    if (count >= bits) return width <= 2 ? 0 : v;
    return (left ? v << count : v >> count) & mask(bits);
}

struct Case {
    int place;
    bool left;
    int count;
};

const char* typeName(int width, bool isSigned) {
    static const char* const kUnsigned[] = {"unsigned char", "unsigned int", "unsigned short long", "unsigned long"};
    static const char* const kSigned[] = {"signed char", "int", "short long", "long"};
    return (isSigned ? kSigned : kUnsigned)[width - 1];
}

// The C literal of a value of the type: the bit pattern, cast.
std::string literal(uint32_t v, int width, bool isSigned) {
    std::ostringstream s;
    s << "((" << typeName(width, isSigned) << ")0x" << std::hex << v << (width > 2 ? "UL" : "U") << ")";
    return s.str();
}

// The program of one width and signedness; `cases` receives its cases in
// the order of their numbers.
std::string program(int width, bool isSigned, std::vector<Case>& cases) {
    const std::string t = typeName(width, isSigned);
    const std::string v = literal(startValue(width), width, isSigned);
    std::ostringstream s;
    s << "unsigned char nfail, bad[8];\n"
      << "unsigned int passed;\n"
      << t << " got[8];\n"
      << t << " g, gp, arr[3];\n"
      << "struct S { unsigned char pad; " << t << " m; } gs;\n"
      << "void ck(" << t << " x, " << t << " want, unsigned char id) {\n"
      << "    if (x == want) { ++passed; return; }\n"
      << "    if (nfail < 8) { bad[nfail] = id; got[nfail] = x; }\n"
      << "    ++nfail;\n"
      << "}\n";
    for (int place = 0; place < static_cast<int>(std::size(kPlaces)); ++place) {
        for (const char* c = kPlaces[place].head; *c; ++c) {
            if (*c == 'T')
                s << t;
            else
                s << *c;
        }
        const std::string object = kPlaces[place].object;
        for (bool left : {true, false}) {
            for (int count : kCounts) {
                const int id = static_cast<int>(cases.size());
                cases.push_back({place, left, count});
                const std::string want = literal(expected(width, left, count), width, isSigned);
                s << "    " << object << " = " << v << "; " << object << (left ? " <<= " : " >>= ") << count
                  << "; ck(" << object << ", " << want << ", " << id << ");\n";
            }
        }
        s << "}\n";
    }
    s << "void main(void) {\n   ";
    for (const Place& place : kPlaces) s << " " << place.call;
    s << "\n}\n";
    return s.str();
}

class ShiftAssignRun : public ::testing::TestWithParam<Build> {};

TEST_P(ShiftAssignRun, EveryPlaceWidthAndCountGivesTheDialectsValue) {
    const Build& b = GetParam();
    const progrun::Options options = b.options(4000000);
    for (int width = 1; width <= 4; ++width) {
        for (bool isSigned : {false, true}) {
            SCOPED_TRACE(std::string(typeName(width, isSigned)));
            std::vector<Case> cases;
            const std::string source = program(width, isSigned, cases);
            const progrun::Run r = progrun::runC(source, options);
            ASSERT_TRUE(r.ok) << r.why;
            const unsigned nfail = r.get<uint8_t>("nfail");
            EXPECT_EQ(r.get<uint16_t>("passed") + nfail, cases.size()) << "not every case ran";
            const std::vector<uint8_t> bad = r.bytes("bad", 8);
            const std::vector<uint8_t> got = r.bytes("got", 8 * static_cast<size_t>(width));
            for (unsigned i = 0; i < nfail && i < 8; ++i) {
                const Case& c = cases.at(bad[i]);
                uint32_t value = 0;
                for (int j = 0; j < width; ++j) value |= static_cast<uint32_t>(got[i * width + j]) << 8 * j;
                ADD_FAILURE() << kPlaces[c.place].name << (c.left ? " <<= " : " >>= ") << c.count << ": got 0x"
                              << std::hex << value << ", want 0x"
                              << expected(width, c.left, c.count);
            }
            EXPECT_EQ(nfail, 0u) << "failing cases (the first 8 are listed)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ShiftAssignRun, ::testing::ValuesIn(progrun::kPromotionBuilds),
                         [](const ::testing::TestParamInfo<Build>& i) { return i.param.name; });

}  // namespace
