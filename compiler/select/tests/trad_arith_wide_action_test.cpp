// The non-extended build's own 24- and 32-bit arithmetic: every rule's code
// over standard leaves (kid code shown as markers), the destinations handed
// down before the kids are reduced, and runs on the core model, with the
// math library bound natively at its fixed places, that give C's values at
// 24 and 32 bits, signed and unsigned, for every operand place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library_action_fixture.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

using Lines = std::vector<std::string>;

enum class WideOp { Mul, Div, Mod };

uint32_t wideMask(int n) { return n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }
int64_t wideSigned(uint32_t v, int n) {
    v &= wideMask(n);
    return (v >> (8 * n - 1)) & 1 ? static_cast<int64_t>(v) - (int64_t{1} << (8 * n)) : static_cast<int64_t>(v);
}

// C's value of x op y at n bytes; false where C leaves it open (division
// by zero, the most negative value divided by -1).
bool wideC(WideOp op, bool isSigned, int n, uint32_t x, uint32_t y, uint32_t& out) {
    const uint32_t m = wideMask(n);
    x &= m;
    y &= m;
    if (op == WideOp::Mul) {
        out = static_cast<uint32_t>(static_cast<uint64_t>(x) * y) & m;
        return true;
    }
    if (y == 0) return false;
    if (isSigned) {
        const int64_t a = wideSigned(x, n), b = wideSigned(y, n);
        if (b == -1 && a == -(int64_t{1} << (8 * n - 1))) return false;
        out = static_cast<uint32_t>(op == WideOp::Div ? a / b : a % b) & m;
    } else {
        out = (op == WideOp::Div ? x / y : x % y) & m;
    }
    return true;
}

uint32_t wideCop(int32_t cop, int n, uint32_t x, uint32_t y) {
    const uint32_t r = cop == B_ADD ? x + y : cop == B_AND ? x & y : cop == B_OR ? x | y : x ^ y;
    return r & wideMask(n);
}

// Boundary values at every byte edge and the sign bits of both widths,
// then values from a fixed seed.
std::vector<uint32_t> wideValues(int n, int randoms) {
    std::vector<uint32_t> v = {0,      1,          2,          3,          0x7F,       0x80,      0xFF,
                               0x100,  0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFF,  0x800000,
                               0xFFFFFF, 0x1000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x123456,
                               0xFEDCBA98, 0x00FFFFFD};
    std::mt19937 gen(1234u + static_cast<unsigned>(n));
    for (int i = 0; i < randoms; ++i) v.push_back(gen());
    for (uint32_t& x : v) x &= wideMask(n);
    return v;
}

class TradWideTest : public LibraryActionTest {
protected:
    void SetUp() override {
        LibraryActionTest::SetUp();
        addSymbol("A2", AARGB2sym);
        addSymbol("R2", REMB2sym);
    }

    pcodell_t* op(int code, int32_t cop = B_ADD) {
        pcodell_t* n = owned(node(code));
        n->data.expr.cop = cop;
        return n;
    }

};

// ---- Every own rule has its actions ----

TEST_F(TradWideTest, EveryOwnRuleOfTheWideArithmeticHasItsActions) {
    int own = 0;
    for (int n = 1218; n <= 1556; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++own;
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][n], nullptr) << n;
        for (int pass = 0; pass < 2; ++pass)
            if (sel::_action_passes[n] & (1 << pass)) {
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "pass " << pass << " rule " << n;
            }
    }
    EXPECT_EQ(own, 64 + 59);
}


// ---- Golden sequences ----

// The kid classes of a rule's text, left to right.
std::vector<std::string> kidClasses(int rule) {
    const std::string text = sel::_string[rule];
    std::vector<std::string> out;
    std::string word;
    for (size_t i = text.find('(') + 1; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == ',' || ch == ')') {
            if (!word.empty() && word.rfind("I_", 0) != 0) out.push_back(word);
            word.clear();
        } else if (ch == '(') {
            word.clear();
        } else {
            word += ch;
        }
    }
    return out;
}

// Every own rule over its standard leaves: access operands "a" at 4 (then
// 8), banked "c" (then "p"), a special location at the library's A area,
// stack slots at 3 (then 0), library areas and FSR0 or TBLPTR values as
// plain markers; the destination access "a" at 12 or banked "b"; the
// constant 1000 or the variant's. Variants: each operator, and the
// constants that choose another sequence (0, 1, -1, powers of two and
// their negatives, a 24-bit constant negative only in bit 23).
TEST_F(TradWideTest, EveryOwnRuleEmitsItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    auto add = [&](int rule, const std::string& variant, int32_t cop, int32_t constant) {
        const std::string text = sel::_string[rule];
        const std::string lhs = text.substr(0, text.find(':'));
        const bool bankedDest = lhs.find("ram16") != std::string::npos;
        const AttribFrame dest = lhs.rfind("rv", 0) == 0 ? at(sym(bankedDest ? "b" : "a"), bankedDest ? 0 : 12)
                                                          : AttribFrame{};
        const std::vector<std::string> kids = kidClasses(rule);
        std::vector<Leaf> leaves;
        for (size_t i = 0; i < kids.size(); ++i) {
            const std::string& k = kids[i];
            const bool second = i == 1 && kids[0].substr(1) == k.substr(1);
            if (k == "icnst") leaves.push_back(byteValue(constant));
            else if (k == "gcnst") leaves.push_back(konst(constant));
            else if (k.rfind("rv", 0) == 0 && k.find("ram") != std::string::npos) leaves.push_back(bankedDest ? loc("b") : loc("a", 12));
            else if (k == "tmp32") leaves.push_back(loc("a", 16));
            else if (k == "s24ram8") leaves.push_back(loc("A2"));
            else if (k.find("ram8") != std::string::npos) leaves.push_back(loc("a", second ? 8 : 4));
            else if (k.find("ram16") != std::string::npos) leaves.push_back(loc(second ? "p" : "c"));
            else if (k.find("stk") != std::string::npos) leaves.push_back(slot(variant == "slot 0" ? 0 : 3));
            else leaves.push_back({});
        }
        pcodell_t* node = op(sel::opCode(text.substr(text.find(' ') + 1, text.find('(') - text.find(' ') - 1)), cop);
        AttribFrame f = run(2, rule, node, leaves, dest);
        runs.push_back({rule, variant, code(f.ilist)});
    };
    const std::pair<int32_t, const char*> cops[] = {{B_ADD, "+"}, {B_AND, "&"}, {B_OR, "|"}, {B_XOR, "^"}};
    for (int rule = 1218; rule <= 1556; ++rule) {
        if (sel::_paired[rule] != 0 || !(sel::_action_passes[rule] & 4)) continue;
        const std::string text = sel::_string[rule];
        const std::vector<std::string> kids = kidClasses(rule);
        const bool constant = std::find(kids.begin(), kids.end(), "icnst") != kids.end() ||
                              std::find(kids.begin(), kids.end(), "gcnst") != kids.end();
        if (text.find("I_cop") != std::string::npos) {
            for (const auto& [cop, name] : cops) add(rule, name, cop, 0x12345678);
            continue;
        }
        add(rule, "-", B_ADD, constant ? 1000 : 0);
        if (rule == 1295 || rule == 1447) add(rule, "slot 0", B_ADD, 0);
        // The constants that choose another sequence, once per operation,
        // signedness and width (and once into banked RAM).
        static const int kVaried[] = {1302, 1303, 1314, 1322, 1328, 1334, 1340,
                                      1454, 1468, 1478, 1485, 1494, 1501};
        if (std::find(std::begin(kVaried), std::end(kVaried), rule) == std::end(kVaried)) continue;
        for (int32_t k : {0, 1, -1, 16, -16}) add(rule, std::to_string(k), B_ADD, k);
        if (text.find("24") != std::string::npos) add(rule, "0xFFFFFD", B_ADD, 0xFFFFFD);
    }
    // 1496 negates the remainder only for a negative divisor.
    add(1496, "-3", B_ADD, -3);
    add(1496, "0", B_ADD, 0);

    GoldenFile("trad_arith_wide").check(runs);
}

// What the rule tables spell out: the signed and the unsigned products
// emit the same code, and a stack operand at offset 0 is reached through
// INDF2 for byte 0 and PLUSW2 for the others.
TEST_F(TradWideTest, SignedAndUnsignedProductsShareTheirCode) {
    for (int first : {1294, 1446})
        for (int i = 0; i < 8; ++i) {
            const int s = first + i, u = first + (first == 1294 ? 12 : 14) + i;
            auto codeOf = [&](int rule) {
                const bool areaFirst = i % 4 < 2;
                const Leaf other = i % 2 ? slot(2) : loc("c");
                Lines l = code(run(2, rule, op(sel::opCode("I_MUL24S")),
                                   areaFirst ? std::vector<Leaf>{{}, other} : std::vector<Leaf>{other, {}})
                                   .ilist);
                for (std::string& x : l)
                    if (x.rfind("<k", 0) == 0) x = x.substr(0, 4);
                return l;
            };
            EXPECT_EQ(codeOf(s), codeOf(u)) << s << " and " << u;
        }
}

// ---- Passes 0 and 1: where the operand kid computes ----

TEST_F(TradWideTest, OperandKidsComputeIntoTheDestinationOrTheLibraryArea) {
    struct Case {
        int rule;
        int pass;
        int kidIndex;
        symbol* sym;  // null: the own destination
    };
    const Case cases[] = {
        {1302, 0, 0, nullptr},   {1305, 1, 1, nullptr},   {1335, 0, 0, nullptr},   {1341, 0, 0, nullptr},
        {1457, 1, 1, nullptr},   {1472, 1, 1, nullptr},   {1495, 0, 0, nullptr},   {1502, 0, 0, nullptr},
        {1459, 0, 0, AARGB3sym}, {1496, 0, 0, AARGB3sym}, {1503, 0, 0, AARGB3sym}, {1504, 1, 1, BARGB3sym},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sel::_action_passes[c.rule] & (1 << c.pass)) << c.rule;
        sel::s_attrib_stack[1 + c.kidIndex] = AttribFrame{};
        run(c.pass, c.rule, op(sel::opCode("I_MUL24S")), {loc("a", 2), loc("a", 4)}, at(sym("b"), 5));
        const AttribFrame& k = sel::s_attrib_stack[1 + c.kidIndex];
        EXPECT_EQ(k.sym, c.sym ? c.sym : sym("b")) << c.rule;
        EXPECT_EQ(k.offset, c.sym ? 0 : 5) << c.rule;
    }
    // The constant-operand rule whose operand is kid 1 fills it only once
    // kid 0 is reduced: not in pass 0.
    EXPECT_FALSE(sel::_action_passes[1504] & 1);
}

// ---- Core-model runs ----

// x op y and x - y with one operand in a special location (a library
// result area): every rule, every operator, access and banked operands
// and destinations.
TEST_F(TradWideTest, SpecialLocationOperandsMatchC) {
    const int32_t cops[] = {B_ADD, B_AND, B_OR, B_XOR};
    const std::vector<uint32_t> values = wideValues(3, 12);
    for (int rule = 1232; rule <= 1275; ++rule) {
        if (rule == 1240) rule = 1268;
        const std::string text = sel::_string[rule];
        const bool sub = text.find("I_SUB24") != std::string::npos;
        const bool dstBanked = text.rfind("rv24ram16", 0) == 0;
        const bool specialFirst = text.find("(s24ram8") != std::string::npos;
        const std::vector<std::string> kids = kidClasses(rule);
        const std::string other = kids[specialFirst ? 1 : 0] == "v24ram16" ? "c" : "a";
        const uint32_t otherAt = other == "c" ? kC : kA + 4;
        for (int32_t cop : sub ? std::vector<int32_t>{B_ADD} : std::vector<int32_t>(std::begin(cops), std::end(cops)))
            for (size_t i = 0; i < values.size(); ++i) {
                const uint32_t x = values[i], y = values[(i * 7 + 3) % values.size()];
                const Leaf special = loc("A2"), plain = loc(other.c_str(), other == "a" ? 4 : 0);
                AttribFrame f = run(2, rule, op(sel::opCode(sub ? "I_SUB24" : "I_cop24"), cop),
                                    specialFirst ? std::vector<Leaf>{special, plain} : std::vector<Leaf>{plain, special},
                                    at(sym(dstBanked ? "b" : "a"), dstBanked ? 0 : 12));
                auto sim = machine();
                const uint32_t a2 = sim->address_of(AARGB2sym);
                sim->put(specialFirst ? a2 : otherAt, 3, x);
                sim->put(specialFirst ? otherAt : a2, 3, y);
                const std::string what = std::to_string(rule) + " cop " + std::to_string(cop) + " " +
                                         std::to_string(x) + ", " + std::to_string(y);
                runChecked(*sim, f.ilist, what);
                const uint32_t want = sub ? (x - y) & 0xFFFFFF : wideCop(cop, 3, x, y);
                EXPECT_EQ(sim->get(dstBanked ? kB : kA + 12, 3), want) << what;
            }
    }
}

// The library operations on two operands: one already in its area, the
// other in banked RAM or a stack slot at offset 0, k or -k. Products,
// quotients and remainders, signed and unsigned, at 24 and 32 bits.
TEST_F(TradWideTest, LibraryOperationsMatchC) {
    const int32_t slots[] = {0, 5, -7};
    for (int rule : {1294, 1295, 1296, 1297, 1298, 1299, 1300, 1301, 1306, 1307, 1308, 1309, 1310, 1311, 1312, 1313,
                     1318, 1319, 1320, 1321, 1324, 1325, 1326, 1327, 1330, 1331, 1332, 1333, 1336, 1337, 1338, 1339,
                     1446, 1447, 1448, 1449, 1450, 1451, 1452, 1453, 1460, 1461, 1462, 1463, 1464, 1465, 1466, 1467,
                     1474, 1475, 1476, 1477, 1481, 1482, 1483, 1484, 1490, 1491, 1492, 1493, 1497, 1498, 1499, 1500}) {
        const std::string text = sel::_string[rule];
        const int n = text.find("32") != std::string::npos ? 4 : 3;
        const WideOp wop = text.find("MUL") != std::string::npos   ? WideOp::Mul
                           : text.find("DIV") != std::string::npos ? WideOp::Div
                                                                   : WideOp::Mod;
        const bool isSigned = text.find(n == 3 ? "24S(" : "32S(") != std::string::npos;
        const size_t open = text.find('(');
        const bool areaFirst = text.compare(open + 1, 4, "aarg") == 0 || text.compare(open + 1, 4, "barg") == 0;
        const bool inB = text.find("barg") != std::string::npos;
        const bool stack = text.find("stk") != std::string::npos;
        const std::vector<uint32_t> values = wideValues(n, 10);
        for (int32_t k : stack ? std::vector<int32_t>(std::begin(slots), std::end(slots)) : std::vector<int32_t>{0})
            for (size_t i = 0; i < values.size(); ++i) {
                const uint32_t x = values[i], y = values[(i * 5 + 2) % values.size()];
                uint32_t want = 0;
                if (!wideC(wop, isSigned, n, x, y, want)) continue;
                const Leaf other = stack ? slot(k) : loc("c");
                AttribFrame f = run(2, rule, op(sel::opCode("I_MUL24S")),
                                    areaFirst ? std::vector<Leaf>{{}, other} : std::vector<Leaf>{other, {}});
                auto sim = machine();
                symbol* area = inB ? (n == 3 ? BARGB2sym : BARGB3sym) : (n == 3 ? AARGB2sym : AARGB3sym);
                const uint32_t otherAt = stack ? kFsr2 + k : kC;
                sim->put(areaFirst ? sim->address_of(area) : otherAt, n, x);
                sim->put(areaFirst ? otherAt : sim->address_of(area), n, y);
                const std::string what = std::to_string(rule) + " slot " + std::to_string(k) + ": " +
                                         std::to_string(x) + ", " + std::to_string(y);
                runChecked(*sim, f.ilist, what);
                symbol* result = wop == WideOp::Mul   ? (n == 3 ? AARGB5sym : AARGB7sym)
                                 : wop == WideOp::Div ? (n == 3 ? AARGB2sym : AARGB3sym)
                                                      : (n == 3 ? REMB2sym : REMB3sym);
                EXPECT_EQ(sim->get(sim->address_of(result), n), want) << what;
            }
    }
}

struct InPlaceCase {
    int rule;
    int bytes;
    WideOp op;
    bool isSigned;
    bool banked;
    bool constFirst;
};

std::vector<InPlaceCase> inPlaceCases() {
    std::vector<InPlaceCase> out;
    for (int rule : {1302, 1303, 1304, 1305, 1314, 1315, 1316, 1317, 1322, 1323, 1328, 1329, 1334, 1335, 1340, 1341,
                     1454, 1455, 1456, 1457, 1468, 1470, 1471, 1472, 1478, 1479, 1485, 1486, 1494, 1495, 1501, 1502}) {
        const std::string text = sel::_string[rule];
        const int n = text.find("32") != std::string::npos ? 4 : 3;
        const WideOp wop = text.find("MUL") != std::string::npos   ? WideOp::Mul
                           : text.find("DIV") != std::string::npos ? WideOp::Div
                                                                   : WideOp::Mod;
        out.push_back({rule, n, wop, text.find(n == 3 ? "24S(" : "32S(") != std::string::npos,
                       text.rfind(n == 3 ? "rv24ram16" : "rv32ram16", 0) == 0, text.find("(icnst") != std::string::npos});
    }
    return out;
}

// x op= constant in place, the constant as the builders see every kind of
// it: 0, 1, -1, powers of two and their negatives, values that need the
// library, and at 24 bits constants whose sign shows only in bit 23.
TEST_F(TradWideTest, InPlaceByAConstantMatchesC) {
    const uint32_t constants[] = {0,        1,          2,          3,          8,          0x100,      0x8000,
                                  0x10000,  0x800000,   0xFFFFFF,   0xFFFFFE,   0xFFFFFC,   0xFFFFFD,   0x7FFFFF,
                                  0x123456, 0xFFFFFFFF, 0xFFFFFFFC, 0xFFFFFFFD, 0x80000000, 0x7FFFFFFF, 0x12345678,
                                  1000,     0xFFFF0000};
    for (const InPlaceCase& c : inPlaceCases()) {
        const std::vector<uint32_t> values = wideValues(c.bytes, 6);
        for (uint32_t k : constants) {
            const uint32_t kn = k & wideMask(c.bytes);
            const AttribFrame dest = at(sym(c.banked ? "b" : "a"), c.banked ? 0 : 12);
            const Leaf operand = c.banked ? loc("b") : loc("a", 12);
            AttribFrame f = run(2, c.rule, op(sel::opCode("I_MUL24S")),
                                c.constFirst ? std::vector<Leaf>{byteValue(static_cast<int32_t>(k)), operand}
                                             : std::vector<Leaf>{operand, byteValue(static_cast<int32_t>(k))},
                                dest);
            for (uint32_t x : values) {
                uint32_t want = x;
                const bool defined = wideC(c.op, c.isSigned, c.bytes, x, kn, want);
                // By 0 nothing is emitted: the value stays.
                if (!defined && kn != 0) continue;
                auto sim = machine();
                const uint32_t at = c.banked ? kB : kA + 12;
                sim->put(at, c.bytes, x);
                const std::string what = std::to_string(c.rule) + " x " + std::to_string(x) + " by " + std::to_string(k);
                runChecked(*sim, f.ilist, what);
                EXPECT_EQ(sim->get(at, c.bytes), want) << what << "\n" << joinCode(code(f.ilist));
            }
        }
    }
}

// A 24-bit constant that is negative only at 24 bits (bit 23 set, the
// stored word's upper byte clear): the signed remainder still takes C's
// sign, the divisor's sign being read from bit 23. The same constant
// stored sign-extended gives the same code.
TEST_F(TradWideTest, TwentyFourBitSignedModulusTakesTheDivisorsSignFromBit23) {
    for (int rule : {1334, 1335})
        for (uint32_t k : {0x00FFFFFDu, 0x00FFFFF9u, 0x00800001u, 0x00FFFFFFu}) {
            const bool banked = rule == 1335;
            const AttribFrame dest = at(sym(banked ? "b" : "a"), banked ? 0 : 12);
            const Leaf operand = banked ? loc("b") : loc("a", 12);
            AttribFrame narrow = run(2, rule, op(sel::opCode("I_MOD24S")),
                                     {operand, byteValue(static_cast<int32_t>(k))}, dest);
            AttribFrame wide = run(2, rule, op(sel::opCode("I_MOD24S")),
                                   {operand, byteValue(static_cast<int32_t>(k | 0xFF000000u))}, dest);
            Lines a = code(narrow.ilist), b = code(wide.ilist);
            for (Lines* l : {&a, &b})
                for (std::string& s : *l)
                    if (s.rfind("<k", 0) == 0) s = "<k>";
            EXPECT_EQ(a, b) << rule << " by " << k;
            for (uint32_t x : {7u, 0xFFFFF9u, 0x7FFFFFu, 0x800000u, 0x123456u, 0xEDCBAAu, 0u}) {
                uint32_t want = 0;
                if (!wideC(WideOp::Mod, true, 3, x, k, want)) continue;
                auto sim = machine();
                const uint32_t where = banked ? kB : kA + 12;
                sim->put(where, 3, x);
                runChecked(*sim, narrow.ilist, std::to_string(rule));
                EXPECT_EQ(sim->get(where, 3), want) << rule << ": " << x << " % " << k;
            }
        }
}

// Accumulation into a 32-bit temporary, from access RAM, banked RAM or
// the bytes at FSR0 (which ends four bytes on).
TEST_F(TradWideTest, AccumulationIntoATemporaryMatchesC) {
    const std::vector<uint32_t> values = wideValues(4, 8);
    for (int rule : {1378, 1379, 1380})
        for (int32_t cop : {B_ADD, B_AND, B_OR, B_XOR})
            for (size_t i = 0; i < values.size(); ++i) {
                const uint32_t t = values[i], v = values[(i * 3 + 1) % values.size()];
                const Leaf tmp = loc("a", 4);
                const std::vector<Leaf> leaves = rule == 1378   ? std::vector<Leaf>{tmp, loc("a", 8)}
                                                 : rule == 1379 ? std::vector<Leaf>{tmp, loc("c")}
                                                                : std::vector<Leaf>{{}, tmp};
                AttribFrame f = run(2, rule, op(sel::opCode("I_cop32"), cop), leaves);
                EXPECT_EQ(f.sym, sym("a"));
                EXPECT_EQ(f.offset, 4);
                auto sim = machine();
                sim->put(kA + 4, 4, t);
                sim->put(rule == 1378 ? kA + 8 : rule == 1379 ? kC : kFsr0, 4, v);
                const std::string what = std::to_string(rule) + " cop " + std::to_string(cop);
                runChecked(*sim, f.ilist, what);
                EXPECT_EQ(sim->get(kA + 4, 4), wideCop(cop, 4, t, v)) << what;
                if (rule == 1380) {
                    EXPECT_EQ(sim->fsr(0), kFsr0 + 4);
                }
            }
}

// A program-memory value combined with a constant into access RAM; TBLPTR
// ends on the value's top byte.
TEST_F(TradWideTest, ProgramMemoryValueWithAConstantMatchesC) {
    const std::vector<uint32_t> values = wideValues(4, 6);
    for (int32_t cop : {B_ADD, B_AND, B_OR, B_XOR})
        for (size_t i = 0; i < values.size(); ++i) {
            const uint32_t x = values[i], k = values[(i * 5 + 4) % values.size()];
            AttribFrame f = run(2, 1411, op(sel::opCode("I_cop32"), cop), {{}, byteValue(static_cast<int32_t>(k))},
                                at(sym("a"), 12));
            auto sim = machine();
            sim->put_rom(kTblptr, 4, x);
            runChecked(*sim, f.ilist, "1411");
            EXPECT_EQ(sim->get(kA + 12, 4), wideCop(cop, 4, x, k)) << cop << ": " << x << ", " << k;
            EXPECT_EQ(sim->tblptr(), kTblptr + 3);
        }
}

// The library with a constant operand: the operand kid has computed into
// its area, the constant goes into the other one.
TEST_F(TradWideTest, LibraryWithAConstantOperandMatchesC) {
    struct Case {
        int rule;
        WideOp op;
        bool isSigned;
    };
    const Case cases[] = {{1459, WideOp::Mul, true},  {1473, WideOp::Mul, false}, {1480, WideOp::Div, true},
                          {1489, WideOp::Div, false}, {1496, WideOp::Mod, true},  {1503, WideOp::Mod, false},
                          {1504, WideOp::Mod, false}};
    const std::vector<uint32_t> values = wideValues(4, 8);
    for (const Case& c : cases)
        for (uint32_t k : {3u, 0xFFFFFFFDu, 0x80000000u, 1000u, 0x7FFFFFFFu, 0xFFFF0000u, 1u, 0xFFFFFFFFu})
            for (uint32_t x : values) {
                const bool constFirst = c.rule == 1504;
                const uint32_t left = constFirst ? k : x, right = constFirst ? x : k;
                uint32_t want = 0;
                if (!wideC(c.op, c.isSigned, 4, left, right, want)) continue;
                const Leaf constant = c.rule == 1496 ? byteValue(static_cast<int32_t>(k)) : konst(static_cast<int32_t>(k));
                AttribFrame f = run(2, c.rule, op(sel::opCode("I_MUL32S")),
                                    constFirst ? std::vector<Leaf>{constant, {}} : std::vector<Leaf>{{}, constant});
                auto sim = machine();
                sim->put(sim->address_of(constFirst ? BARGB3sym : AARGB3sym), 4, x);
                const std::string what = std::to_string(c.rule) + ": " + std::to_string(left) + ", " + std::to_string(right);
                runChecked(*sim, f.ilist, what);
                symbol* result = c.op == WideOp::Mul ? AARGB7sym : c.op == WideOp::Div ? AARGB3sym : REMB3sym;
                EXPECT_EQ(sim->get(sim->address_of(result), 4), want) << what;
            }
}

}  // namespace
