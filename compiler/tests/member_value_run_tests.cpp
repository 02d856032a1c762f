// Members of structure and union values that are no lvalues (a call's
// result, a call through a function pointer, a conditional, an assignment,
// a comma expression), over objects in data memory and in program memory,
// run as whole programs on the core model by both compilers with their
// default options and with integer promotion (-Oi+). Every member form (a
// scalar, an element of an array member at a constant and at a variable
// index, a bit-field, a member of a nested structure, an element and a
// bit-field of one, members of the structure elements of an array member)
// of values of 1 to 12 and 40 bytes reads the bytes of the object the value
// came from; and a conditional over such values whose value is discarded (a
// statement, a cast to void, either side of a comma, the third clause of a
// for) evaluates its condition and the side effects of the arm it chooses,
// and nothing else.
//
// Each program holds many cases; each case checks its value in the program
// and a failing case is recorded by number, so that a build costs one
// compile and one run per program.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/program_table.h"

namespace {

using Build = progrun::PromotionBuild;

const int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40};

// Bits of an object: `bits` bits from bit `bit` of byte `byte` on (the
// first member's low bit is bit 0 of byte 0).
struct Bits {
    int byte;
    int bit;
    int bits;
};

// A member read: its access text ($c stands for the constant index of the
// last element of an array member, $v for a variable holding it) and the
// bits it reads.
struct Read {
    std::string access;
    Bits at;
};

// A structure or union type of exactly `size` bytes: its tag, its members,
// its initialiser ('#' marks each item, whose bits are given in order) and
// the members read from it.
struct Aggregate {
    std::string tag;
    std::string members;
    std::string initialiser;
    std::vector<Bits> items;
    std::vector<Read> reads;
};

// `count` leading bytes as an array member, or nothing.
std::string pad(int count) { return count > 0 ? "unsigned char p[" + std::to_string(count) + "]; " : ""; }

// The initialiser of such a pad and the bits of its items.
std::string padItems(int count, std::vector<Bits>& items) {
    if (count == 0) return "";
    std::string s = "{";
    for (int k = 0; k < count; ++k) {
        s += k ? ",#" : "#";
        items.push_back({k, 0, 8});
    }
    return s + "},";
}

std::vector<Aggregate> aggregates(int n) {
    std::vector<Aggregate> all;
    const std::string size = std::to_string(n);
    auto add = [&](const char* name, const std::string& members, int padding, const std::string& rest,
                   std::vector<Bits> restItems, std::vector<Read> reads) {
        Aggregate a{std::string("struct ") + name + size, members, {}, {}, std::move(reads)};
        a.initialiser = "{" + padItems(padding, a.items) + rest + "}";
        a.items.insert(a.items.end(), restItems.begin(), restItems.end());
        all.push_back(std::move(a));
    };
    {
        Aggregate a{"struct a" + size, "unsigned char b[" + size + "];", {}, {}, {}};
        a.initialiser = "{" + padItems(n, a.items) + "}";
        a.initialiser.erase(a.initialiser.size() - 2, 1);  // the pad's trailing comma
        a.reads = {{"b[$c]", {n - 1, 0, 8}}, {"b[$v]", {n - 1, 0, 8}}, {"b[0]", {0, 0, 8}}};
        all.push_back(std::move(a));
    }
    add("x", pad(n - 1) + "unsigned char x;", n - 1, "#", {{n - 1, 0, 8}}, {{"x", {n - 1, 0, 8}}});
    add("f", pad(n - 1) + "unsigned char f:3; unsigned char g:5;", n - 1, "#,#", {{n - 1, 0, 3}, {n - 1, 3, 5}},
        {{"f", {n - 1, 0, 3}}, {"g", {n - 1, 3, 5}}});
    if (n == 1) {
        add("n", "struct { unsigned char z; } n;", 0, "{#}", {{0, 0, 8}}, {{"n.z", {0, 0, 8}}});
    } else {
        const int w = n / 2;
        std::string words = "{";
        std::vector<Bits> wordItems;
        for (int k = 0; k < w; ++k) {
            words += k ? ",#" : "#";
            wordItems.push_back({n % 2 + 2 * k, 0, 16});
        }
        add("w", pad(n % 2) + "int w[" + std::to_string(w) + "];", n % 2, words + "}", wordItems,
            {{"w[$c]", {n % 2 + 2 * (w - 1), 0, 16}}, {"w[$v]", {n % 2 + 2 * (w - 1), 0, 16}}});
        add("i", pad(n - 2) + "int x;", n - 2, "#", {{n - 2, 0, 16}}, {{"x", {n - 2, 0, 16}}});
        add("h", pad(n - 2) + "unsigned f:5; unsigned g:6;", n - 2, "#,#", {{n - 2, 0, 5}, {n - 1, 0, 6}},
            {{"f", {n - 2, 0, 5}}, {"g", {n - 1, 0, 6}}});
        add("n", pad(n - 2) + "struct { unsigned char y; unsigned char z; } n;", n - 2, "{#,#}",
            {{n - 2, 0, 8}, {n - 1, 0, 8}}, {{"n.y", {n - 2, 0, 8}}, {"n.z", {n - 1, 0, 8}}});
        std::string elements = "{";
        std::vector<Bits> elementItems;
        for (int k = 0; k < w; ++k) {
            elements += k ? ",{#,#,#}" : "{#,#,#}";
            const int at = n % 2 + 2 * k;
            elementItems.insert(elementItems.end(), {{at, 0, 8}, {at + 1, 0, 3}, {at + 1, 3, 5}});
        }
        const int last = n % 2 + 2 * (w - 1);
        add("e", pad(n % 2) + "struct { unsigned char x; unsigned char f:3; unsigned char g:5; } a[" +
                     std::to_string(w) + "];",
            n % 2, elements + "}", elementItems,
            {{"a[$c].x", {last, 0, 8}}, {"a[$v].g", {last + 1, 3, 5}}, {"a[0].f", {n % 2 + 1, 0, 3}}});
        if (n >= 3)
            add("m", pad(n - 3) + "struct { unsigned char b[2]; unsigned char f:3; unsigned char g:5; } n;", n - 3,
                "{{#,#},#,#}", {{n - 3, 0, 8}, {n - 2, 0, 8}, {n - 1, 0, 3}, {n - 1, 3, 5}},
                {{"n.b[1]", {n - 2, 0, 8}}, {"n.b[one]", {n - 2, 0, 8}}, {"n.b[0]", {n - 3, 0, 8}},
                 {"n.g", {n - 1, 3, 5}}});
    }
    // A union starts every member at its first byte; it is initialised
    // through its first member, the array of all its bytes.
    Aggregate u{"union u" + size, "unsigned char b[" + size + "]; unsigned char x; unsigned char f:3; struct { " +
                                      pad(n - 1) + "unsigned char z; } n;",
                {}, {}, {}};
    u.initialiser = "{" + padItems(n, u.items) + "}";
    u.initialiser.erase(u.initialiser.size() - 2, 1);
    u.reads = {{"b[$c]", {n - 1, 0, 8}}, {"b[$v]", {n - 1, 0, 8}}, {"x", {0, 0, 8}}, {"f", {0, 0, 3}},
               {"n.z", {n - 1, 0, 8}}};
    if (n >= 2) {
        u.members += " int i; unsigned g:7; int w[" + std::to_string(n / 2) + "];";
        const Bits last{2 * (n / 2 - 1), 0, 16};
        u.reads.insert(u.reads.end(), {{"i", {0, 0, 16}}, {"g", {0, 0, 7}}, {"w[$c]", last}, {"w[$v]", last}});
    }
    all.push_back(std::move(u));
    return all;
}

// The object values: item k of object `seed` holds a pattern that differs
// from item to item and from object to object, with bits set at both ends
// of most fields.
uint32_t itemValue(int seed, int k, int bits) {
    const uint32_t v = static_cast<uint32_t>(seed * 0x9E37 + k * 0x3B1D + 0xA5C3);
    return v & ((1u << bits) - 1);
}

std::vector<uint8_t> objectBytes(const Aggregate& a, int size, int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t k = 0; k < a.items.size(); ++k) {
        const Bits& b = a.items[k];
        const uint32_t v = itemValue(seed, static_cast<int>(k), b.bits) << b.bit;
        for (int j = 0; j < 3 && b.byte + j < size; ++j) bytes[b.byte + j] |= static_cast<uint8_t>(v >> 8 * j);
    }
    return bytes;
}

std::string initialiser(const Aggregate& a, int seed) {
    std::string s;
    size_t k = 0;
    for (char c : a.initialiser) {
        if (c != '#') {
            s += c;
            continue;
        }
        s += std::to_string(itemValue(seed, static_cast<int>(k), a.items[k].bits));
        ++k;
    }
    return s;
}

uint32_t readBits(const std::vector<uint8_t>& bytes, const Bits& b) {
    uint32_t v = 0;
    for (int j = 0; j < 3 && b.byte + j < static_cast<int>(bytes.size()); ++j)
        v |= static_cast<uint32_t>(bytes[b.byte + j]) << 8 * j;
    return (v >> b.bit) & ((1u << b.bits) - 1);
}

// The seeds of the objects of each type: s and t in data memory, rs and rt
// in program memory.
enum Object { S, T, RS, RT };

// The non-lvalue forms; $ stands for the type's suffix, and c is 0.
struct Form {
    const char* code;
    Object object;  // the object whose value it gives
};
const Form kForms[] = {
    {"mk$(0)", T},
    {"fp$(1)", S},
    {"(c ? s$ : t$)", T},
    {"(!c ? *ps$ : *pt$)", S},
    {"(w$ = s$)", S},
    {"(k++, t$)", T},
    {"(k++, mk$(0))", T},
    {"(!c ? rs$ : rt$)", RS},
    {"(c ? *rp$ : *rq$)", RT},
    {"(k++, rs$)", RS},
};

// Discarded conditionals (a statement, a cast to void, the left and the
// right of a comma, the third clause of a for), one counter pair each: $q
// counts the condition's runs, $n the arms' (the true arm adds 16, the
// false arm 1); $s and $t are the arms' values. For each: what $q and $n
// hold after it.
struct Discarded {
    const char* code;
    int q, n;
};
const Discarded kDiscarded[] = {
    {"$q[$i]++ ? ($n[$i] += 16, $s) : ($n[$i]++, $t);", 1, 1},
    {"(void)($q[$i]++ ? ($n[$i] += 16, $s) : ($n[$i]++, $t));", 1, 1},
    {"k = ($q[$i]++ ? ($n[$i] += 16, $s) : ($n[$i]++, $t), k + 1);", 1, 1},
    {"i = 0, $q[$i]++ ? ($n[$i] += 16, $s) : ($n[$i]++, $t);", 1, 1},
    {"for (i = 0; i < 3; $q[$i]++ ? ($n[$i] += 16, $s) : ($n[$i]++, $t)) ++i;", 3, 33},
};

// The arms of the discarded conditionals.
const std::pair<const char*, const char*> kArms[] = {
    {"s$", "t$"},
    {"mk$(1)", "fp$(0)"},
    {"rs$", "*rq$"},
};

// One program: some of the types of one size, each with its objects and
// counters in sections of its own, so that no section outgrows a bank.
struct Program {
    std::string source;
    std::vector<std::string> cases;  // by number, for the failure report
    int commas = 0;                  // how many times k goes up by one
    struct Counters {
        std::string q, n;                // the arrays' names
        std::vector<Discarded> cases;    // what each discarded conditional leaves
    };
    std::vector<Counters> counters;
};

// `text` with each mark replaced, in the order given.
std::string substitute(std::string text, const std::vector<std::pair<std::string, std::string>>& marks) {
    for (const auto& [mark, by] : marks)
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
            text.replace(at, mark.size(), by);
    return text;
}

Program program(int n, const std::vector<Aggregate>& types) {
    Program p;
    std::ostringstream s, body;
    s << "unsigned char c, i, k, one = 1, v = " << n - 1 << ", vw = " << (n >= 2 ? n / 2 - 1 : 0) << ";\n"
      << "unsigned int nfail, passed, bad[8], got[8];\n"
      << "void ck(unsigned int x, unsigned int want, unsigned int id) {\n"
      << "    if (x == want) { ++passed; return; }\n"
      << "    if (nfail < 8) { bad[nfail] = id; got[nfail] = x; }\n"
      << "    ++nfail;\n"
      << "}\n";
    for (size_t t = 0; t < types.size(); ++t) {
        const Aggregate& a = types[t];
        const std::string x = std::to_string(t);
        const std::string& tag = a.tag;
        Program::Counters counters{"q" + x, "n" + x, {}};
        s << "#pragma udata u" << x << "\n#pragma idata i" << x << "\n"
          << tag << " { " << a.members << " };\n"
          << "typedef char size" << x << "[sizeof(" << tag << ") == " << n << " ? 1 : -1];\n"
          << tag << " s" << x << " = " << initialiser(a, S) << ", t" << x << " = " << initialiser(a, T) << ", w" << x
          << ";\n"
          << tag << " *ps" << x << " = &s" << x << ", *pt" << x << " = &t" << x << ";\n"
          << "const rom " << tag << " rs" << x << " = " << initialiser(a, RS) << ", rt" << x << " = "
          << initialiser(a, RT) << ";\n"
          << "const rom " << tag << " *rp" << x << " = &rs" << x << ", *rq" << x << " = &rt" << x << ";\n"
          << tag << " mk" << x << "(unsigned char a) { if (a) return s" << x << "; return t" << x << "; }\n"
          << tag << " (*fp" << x << ")(unsigned char) = mk" << x << ";\n";
        const std::vector<uint8_t> bytes[] = {objectBytes(a, n, S), objectBytes(a, n, T), objectBytes(a, n, RS),
                                              objectBytes(a, n, RT)};
        for (const Form& f : kForms) {
            const std::string value = substitute(f.code, {{"$", x}});
            for (const Read& r : a.reads) {
                const bool words = r.access[0] == 'w' || r.access[0] == 'a';
                const std::string expr =
                    value + "." +
                    substitute(r.access, {{"$c", std::to_string(words ? n / 2 - 1 : n - 1)}, {"$v", words ? "vw" : "v"}});
                body << "    ck(" << expr << ", " << readBits(bytes[f.object], r.at) << "u, " << p.cases.size()
                     << ");\n";
                p.cases.push_back(tag + ": " + expr);
                if (std::string(f.code).find("k++") != std::string::npos) ++p.commas;
            }
        }
        for (const Discarded& d : kDiscarded) {
            for (const auto& [yes, no] : kArms) {
                body << "    "
                     << substitute(d.code, {{"$q", counters.q}, {"$n", counters.n},
                                            {"$i", std::to_string(counters.cases.size())},
                                            {"$s", substitute(yes, {{"$", x}})},
                                            {"$t", substitute(no, {{"$", x}})}})
                     << "\n";
                counters.cases.push_back(d);
                if (std::string(d.code).find("k + 1") != std::string::npos) ++p.commas;
            }
        }
        s << "unsigned char " << counters.q << "[" << counters.cases.size() << "], " << counters.n << "["
          << counters.cases.size() << "];\n";
        p.counters.push_back(std::move(counters));
    }
    s << "void main(void) {\n" << body.str() << "}\n";
    p.source = s.str();
    return p;
}

// The programs of one size: as many types in each as the banks hold.
std::vector<Program> programs(int n) {
    std::vector<Program> all;
    std::vector<Aggregate> group;
    int bytes = 0;
    for (Aggregate& a : aggregates(n)) {
        const int need = 3 * n + 48;
        if (bytes + need > 640 && !group.empty()) {
            all.push_back(program(n, group));
            group.clear();
            bytes = 0;
        }
        group.push_back(std::move(a));
        bytes += need;
    }
    all.push_back(program(n, group));
    return all;
}

class MemberValueRun : public ::testing::TestWithParam<Build> {};

TEST_P(MemberValueRun, EveryMemberOfEveryNonLvalueReadsItsObjectsBytes) {
    const Build& b = GetParam();
    const progrun::Options options = b.options(4000000);
    for (int n : kSizes) {
        SCOPED_TRACE(std::to_string(n) + "-byte values");
        for (const Program& p : programs(n)) {
            const progrun::Run r = progrun::runC(p.source, options);
            ASSERT_TRUE(r.ok) << r.why << "\n" << p.source;
            const unsigned nfail = r.get<uint16_t>("nfail");
            EXPECT_EQ(r.get<uint16_t>("passed") + nfail, p.cases.size()) << "not every case ran";
            const std::vector<uint8_t> bad = r.bytes("bad", 16);
            const std::vector<uint8_t> got = r.bytes("got", 16);
            for (unsigned i = 0; i < nfail && i < 8; ++i) {
                const unsigned id = bad[2 * i] | bad[2 * i + 1] << 8;
                ADD_FAILURE() << p.cases.at(id) << " gave " << (got[2 * i] | got[2 * i + 1] << 8);
            }
            EXPECT_EQ(nfail, 0u) << "failing cases (the first 8 are listed)";
            EXPECT_EQ(r.get<uint8_t>("k"), p.commas & 0xFF) << "the comma expressions' left operands";
            for (const Program::Counters& c : p.counters) {
                const std::vector<uint8_t> q = r.bytes(c.q, c.cases.size());
                const std::vector<uint8_t> arms = r.bytes(c.n, c.cases.size());
                for (size_t j = 0; j < c.cases.size(); ++j) {
                    EXPECT_EQ(q[j], c.cases[j].q) << "condition of " << c.cases[j].code << " (" << c.q << "[" << j << "])";
                    EXPECT_EQ(arms[j], c.cases[j].n) << "arms of " << c.cases[j].code << " (" << c.n << "[" << j << "])";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, MemberValueRun, ::testing::ValuesIn(progrun::kPromotionBuilds),
                         [](const ::testing::TestParamInfo<Build>& i) { return i.param.name; });

}  // namespace
