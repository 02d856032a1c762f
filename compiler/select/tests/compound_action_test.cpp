// Compound assignments *=, /=, %= on bytes and +=, &=, |=, ^=, -= on 16, 24
// and 32 bits: the exact code of the main shapes against the leaves' code
// markers, and every rule of the families run on the core model over
// boundary and random operands, read off the rule's own text, against C.
#include <memory>
#include <random>
#include <string>

#include "compound_fixture.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

// missingActions reports an action as its rule number plus 20000, so 22583 stands for rule 2583.
// Gaps outside the two ranges are ignored here, so other families can be incomplete without
// failing this test.
TEST_F(CompoundTest, EveryRuleOfTheFamiliesHasItsCode) {
    std::vector<int> missing;
    for (int m : sel::missingActions<pcodell_t>()) {
        const int rule = m - 20000;
        if ((rule >= 2583 && rule <= 2874) || (rule >= 3907 && rule <= 4109)) missing.push_back(rule);
    }
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
}

// The set-up of each hand-picked case; its code is the line of
// golden/compound_worked.txt keyed by the rule and the case's name.
struct Golden {
    const char* what;
    int rule;
    const char* name;  // "-" where the rule has one case
    int op;
    // Read by the I_cop operators, which leave the operation open; rows whose operator already
    // names it, such as I_SUB16A, pass 0.
    int32_t cop;
    // Goes into the right kid of the node. A negative byte is written as its bit pattern, so -4 is
    // 0xFC.
    uint32_t literal;
    // One entry per operand the rule reduces, in order. An empty leaf marks an operand without a
    // symbol or slot, such as W or a pointer register; constant rules list the object alone.
    std::vector<Leaf> leaves;
    // The frame the action starts from. Rule 2765 needs it filled, because the copy of its result
    // goes to the place given there.
    AttribFrame own;
};

// Each case runs the pass-2 action of one rule on a fresh node, and the text of its instruction
// list is compared with the golden line. All runs are gathered first, so the golden file is
// checked once against the whole set.
TEST_F(CompoundTest, RulesEmitTheirSequences) {
    symbol* p = sym("p");
    const Golden cases[] = {
        // Bytes.
        {"byte *= W in access RAM", 2583, "-", I_MUL8AS, 0, 0, {loc("a"), {}}, {}},
        {"unsigned twin: the same", 2615, "-", I_MUL8AU, 0, 0, {loc("a"), {}}, {}},
        {"stack byte *= W", 2585, "-", I_MUL8AS, 0, 0, {slot(4), {}}, {}},
        {"byte at FSR0 *= banked: pointer code last", 2587, "-", I_MUL8AS, 0, 0, {{}, loc("c")}, {}},
        {"program-memory byte *= stack", 2595, "-", I_MUL8AS, 0, 0, {{}, slot(6)}, {}},
        {"*= 1 on a banked byte: BANKSEL alone", 2606, "-", I_MUL8AS, 0, 1, {loc("b")}, {}},
        {"*= -4: negation and a shift", 2610, "-", I_MUL8AS, 0, 0xFC, {loc("a")}, {}},
        {"/= 1 on a banked byte: nothing", 2648, "-", I_DIV8AS, 0, 1, {loc("b")}, {}},
        {"/= -1 in program memory", 2656, "-", I_DIV8AS, 0, 0xFF, {{}}, {}},
        {"unsigned %= 8", 2672, "-", I_MOD8AU, 0, 8, {loc("a")}, {}},
        {"%= 1 in program memory: no read", 2671, "-", I_MOD8AU, 0, 1, {{}}, {}},
        // 16 bits.
        {"int += banked int", 2678, "-", I_cop16A, B_ADD, 0, {loc("a"), loc("c")}, {}},
        {"banked int -= stack int", 2743, "-", I_SUB16A, 0, 0, {loc("b"), slot(4)}, {}},
        {"int at TBLPTR ^= stack int", 2698, "-", I_cop16A, B_XOR, 0, {{}, slot(4)}, {}},
        {"stack int += carry and W", 2705, "-", I_cop16A, B_ADD, 0, {slot(4), {}}, {}},
        {"stack int &= signed W", 2708, "-", I_cop16A, B_AND, 0, {slot(4), {}}, {}},
        {"stack int |= library argument", 2710, "-", I_cop16A, B_OR, 0, {slot(4), {}}, {}},
        {"banked int *= 4", 2747, "-", I_MUL16AS, 0, 4, {loc("b")}, {}},
        {"banked unsigned /= 256", 2748, "-", I_DIV16AU, 0, 256, {loc("b")}, {}},
        // 24 and 32 bits.
        {"short long at FSR0 += stack, copy kept in banked RAM", 2765, "-", I_cop24A, B_ADD, 0, {{}, slot(4)}, at(p)},
        {"long at FSR0 |= 1 as a statement: top steps dropped", 2831, "-", I_cop32A, B_OR, 0, {{}, byteValue(1)}, {}},
        {"banked long += banked int, zero-extended", 2817, "-", I_cop32A, B_ADD, 0, {loc("b"), loc("c")}, {}},
        {"access unsigned long /= 256", 2874, "-", I_DIV32AU, 0, 256, {loc("a")}, {}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        AttribFrame out = run(2, c.rule, assign(c.op, c.cop, c.literal), c.leaves, c.own);
        runs.push_back({c.rule, c.name, code(out.ilist)});
    }
    GoldenFile("compound_worked").check(runs);
}

// Rules 2705, 2707 and 2709 accept only B_ADD, while 2706, 2708 and 2710 accept everything but
// B_ADD; each gets an operator from the wrong side. Rule 2703 does run with B_ADD in the wide
// sweep below, so here it is the floatBits operand that must be refused.
TEST_F(CompoundTest, BrokenOperatorConditionsAreInternalErrors) {
    struct Bad {
        int rule;
        int32_t cop;
        std::vector<Leaf> leaves;
    };
    const Bad cases[] = {
        {2705, B_OR, {slot(4), {}}},  {2706, B_ADD, {slot(4), {}}}, {2707, B_XOR, {slot(4), {}}},
        {2708, B_ADD, {slot(4), {}}}, {2709, B_AND, {slot(4), {}}}, {2710, B_ADD, {slot(4), {}}},
        {2703, B_ADD, {slot(4), floatBits(0x3F800000)}},
    };
    // A death test runs its statement in a child process, so the abort of one case does not stop
    // the loop.
    for (const Bad& c : cases)
        EXPECT_DEATH(run(2, c.rule, assign(I_cop16A, c.cop), c.leaves), "Internal compiler error") << c.rule;
}

// ---- The core model ----

// The places and operand kinds a rule's text names.
enum class Pl { Access, Banked, Stack, Fsr0, Tbl, Icnst, Gcnst, WregZE, WregC, WregS, Marg, W };

// Maps operand text to a place by substring for memory and by exact name for constants and W
// forms. Whatever matches nothing counts as access RAM, including the empty source of a
// one-operand rule, so a new kind of operand needs its own line here.
Pl placeOf(const std::string& t) {
    if (t.find("stk_i") != std::string::npos) return Pl::Stack;
    if (t.find("fsr0") != std::string::npos) return Pl::Fsr0;
    if (t.find("tblptr") != std::string::npos) return Pl::Tbl;
    if (t.find("RAM16") != std::string::npos || t.find("ram16") != std::string::npos) return Pl::Banked;
    if (t == "icnst") return Pl::Icnst;
    if (t == "gcnst") return Pl::Gcnst;
    if (t == "wregZE") return Pl::WregZE;
    if (t == "wregC") return Pl::WregC;
    if (t == "I_C8TO16S(wreg)") return Pl::WregS;
    if (t == "wreg") return Pl::W;
    if (t.rfind("marg", 0) == 0) return Pl::Marg;
    return Pl::Access;
}

// The four texts come straight from the rule; n is the object's width in bytes.
struct Parsed {
    std::string result, op, dst, src;
    int n = 0;
};

// "v16ram8: I_cop16A(I_IND16RAM8(pram8),v16ram16)" into its parts.
Parsed parse(int rule) {
    const std::string t = sel::_string[rule];
    Parsed r;
    // For the example above, result is "v16ram8", op "I_cop16A", dst "I_IND16RAM8(pram8)", src
    // "v16ram16" and n 2; placeOf then reads dst as access RAM and src as banked.
    r.result = t.substr(0, t.find(':'));
    const size_t open = t.find('(');
    r.op = t.substr(t.find(' ') + 1, open - t.find(' ') - 1);
    // Drops the outer parentheses; the 2 counts the opening one and the last character, so the
    // rule text must end with its closing parenthesis.
    const std::string args = t.substr(open + 1, t.size() - open - 2);
    int depth = 0;
    size_t comma = std::string::npos;
    // Looks for the first comma outside nested parentheses, since a comma inside an operand's own
    // argument list does not separate the two operands.
    for (size_t i = 0; i < args.size() && comma == std::string::npos; ++i) {
        if (args[i] == '(') ++depth;
        if (args[i] == ')') --depth;
        if (args[i] == ',' && depth == 0) comma = i;
    }
    // Without a comma the count is npos, so dst takes the whole argument text and src stays empty.
    r.dst = args.substr(0, comma);
    r.src = comma == std::string::npos ? "" : args.substr(comma + 1);
    // The width is read from the digits in the operator's name. Anything without 16 or 24 gets 4,
    // 8-bit operators too, so the byte tests must not rely on n.
    r.n = r.op.find("16") != std::string::npos ? 2 : r.op.find("24") != std::string::npos ? 3 : 4;
    return r;
}

// Four bytes are a case of their own because shifting a 32-bit 1u by 32 is undefined. For n = 3
// the result is 0xFFFFFF.
uint32_t maskOf(int n) { return n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }

// Computes in 32 bits and leaves the cut to the caller: 0 - 1 gives 0xFFFFFFFF, which a two-byte
// mask turns into 0xFFFF. With sub set, cop is ignored.
uint32_t combine(int32_t cop, bool sub, uint32_t x, uint32_t y) {
    if (sub) return x - y;
    switch (cop) {
        case B_ADD: return x + y;
        case B_AND: return x & y;
        case B_OR: return x | y;
        default: return x ^ y;
    }
}

// Every rule of the 16-, 24- and 32-bit families, each operator, over
// boundary and random values: the object, and the handed-down copy where
// the rule keeps one, hold what C computes; pointers end where the rule says.
TEST_F(CompoundSimTest, EveryWideRuleComputesTheCValue) {
    // The fixed seed makes the random operands the same on every run, so a failure can be
    // repeated.
    std::mt19937 rng(2583);
    const uint32_t edges[] = {0, 1, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x00FFFFFF, 0x7FFFFFFF, 0x80000000,
                              0xFFFFFFFF};
    int runs = 0;
    for (int rule = 2677; rule <= 2870; ++rule) {
        if (rule >= 2746 && rule <= 2748) continue;  // the constant shifts, below
        if (rule == 2817 || rule == 2818) continue;  // zero-extended operands, below
        const Parsed r = parse(rule);
        const Pl dst = placeOf(r.dst), src = placeOf(r.src);
        const bool sub = r.op.find("SUB") != std::string::npos;
        // A result that starts with "rv" hands down a copy of the new value; the rest of its name
        // tells whether the copy lives in banked or access RAM.
        const bool copyBanked = r.result.rfind("rv", 0) == 0 && r.result.find("ram16") != std::string::npos;
        const bool copyAccess = r.result.rfind("rv", 0) == 0 && r.result.find("ram8") != std::string::npos;
        for (int32_t cop : {B_ADD, B_AND, B_OR, B_XOR}) {
            // A subtraction rule has its operator fixed, so one pass of the operator loop is
            // enough.
            if (sub && cop != B_ADD) continue;
            // These two skips mirror the operator conditions of rules 2705 to 2710; a refused
            // operator would end in an internal compiler error and take the test program down.
            if ((rule == 2705 || rule == 2707 || rule == 2709) && cop != B_ADD) continue;
            if ((rule == 2706 || rule == 2708 || rule == 2710) && cop == B_ADD) continue;
            for (int trial = 0; trial < 14; ++trial) {
                const uint32_t m = maskOf(r.n);
                uint32_t x = (trial < 11 ? edges[trial] : rng()) & m;
                // As 7 and 11 share no factor, y meets each edge once, in another order than x.
                // Trial 1 pairs 1 with 0xFFFFFFFF, so an addition carries through every byte;
                // trial 5 pairs 0x8000 with itself, so a subtraction gives 0.
                uint32_t y = (trial < 11 ? edges[(trial * 7 + 3) % 11] : rng()) & m;
                SCOPED_TRACE("rule " + std::to_string(rule) + " " + sel::_string[rule] + " cop " +
                             std::to_string(cop) + " x " + std::to_string(x) + " y " + std::to_string(y));
                resetMachine();
                std::vector<Leaf> leaves;
                uint32_t objectAt = 0;
                bool rom = false;
                // Places the object and pushes its leaf first, since leaves follow the operand
                // order of the rule. Objects reached through FSR0 or TBLPTR get an empty leaf, as
                // their address is already in the register.
                switch (dst) {
                    case Pl::Access: objectAt = kA; leaves.push_back(loc("a")); break;
                    case Pl::Banked: objectAt = kB; leaves.push_back(loc("b")); break;
                    case Pl::Stack: objectAt = kFsr2 + 4; leaves.push_back(slot(4)); break;
                    case Pl::Fsr0: objectAt = kFsr0; leaves.push_back({}); break;
                    default: objectAt = kTblptr; rom = true; leaves.push_back({}); break;
                }
                if (rom)
                    sim_->put_rom(objectAt, r.n, x);
                else
                    sim_->put(objectAt, r.n, x);
                uint32_t value = y;  // the operand as C sees it
                int fsr1Step = 0;
                // Stores y where the rule expects its operand and pushes the second leaf. Offsets
                // 8 from a and 12 from FSR2 keep the operand clear of an object of up to four
                // bytes.
                switch (src) {
                    case Pl::Access: sim_->put(kA + 8, r.n, y); leaves.push_back(loc("a", 8)); break;
                    case Pl::Banked: sim_->put(kC, r.n, y); leaves.push_back(loc("c")); break;
                    case Pl::Stack: sim_->put(kFsr2 + 12, r.n, y); leaves.push_back(slot(12)); break;
                    case Pl::Fsr0: sim_->put(kFsr0, r.n, y); leaves.push_back({}); break;
                    case Pl::Tbl: sim_->put_rom(kTblptr, r.n, y); leaves.push_back({}); break;
                    case Pl::Icnst: leaves.push_back(byteValue(static_cast<int32_t>(y))); break;
                    case Pl::Gcnst: leaves.push_back(konst(static_cast<int32_t>(y))); break;
                    case Pl::WregZE:
                        value = y & 0xFF;
                        sim_->set_w(static_cast<uint8_t>(y));
                        leaves.push_back({});
                        break;
                    // The operand has nine bits, W holding the low eight and carry the top one: y
                    // = 0x100 gives W = 0 with carry set, and the value is 256.
                    case Pl::WregC:
                        value = y & 0x1FF;
                        sim_->set_w(static_cast<uint8_t>(y));
                        sim_->set_flag(Q8xSim::C, (y & 0x100) != 0);
                        leaves.push_back({});
                        break;
                    // W is sign-extended to 16 bits, so 0xFF in W counts as 0xFFFF.
                    case Pl::WregS:
                        value = static_cast<uint16_t>(static_cast<int8_t>(y & 0xFF));
                        sim_->set_w(static_cast<uint8_t>(y));
                        leaves.push_back({});
                        break;
                    // The argument occupies the two bytes just below FSR1, so the rule must leave
                    // FSR1 two lower than it found it.
                    case Pl::Marg:
                        sim_->put(kFsr1 - 2, 2, y);
                        fsr1Step = -2;  // the argument is popped
                        leaves.push_back({});
                        break;
                    case Pl::W: break;
                }
                // Only rules that keep a copy need a starting place: p for banked RAM and d for
                // access RAM, whose contents are checked at kP and kD after the run.
                AttribFrame start{};
                if (copyBanked) start = at(sym("p"));
                if (copyAccess) start = at(sym("d"));
                // The action is picked by rule number, so the node can carry I_NOP; the operator
                // under test travels in cop.
                AttribFrame out = run(2, rule, assign(I_NOP, cop), leaves, start);
                Q8xSim::Result res = sim_->run(out.ilist);
                // A run that did not finish leaves memory without meaning, so the test stops here
                // instead of comparing it.
                ASSERT_TRUE(res.ok) << res.error;
                const uint32_t want = combine(cop, sub, x, value) & m;
                EXPECT_EQ(rom ? sim_->get_rom(objectAt, r.n) : sim_->get(objectAt, r.n), want);
                if (copyBanked) {
                    EXPECT_EQ(sim_->get(kP, r.n), want) << "the copy";
                }
                if (copyAccess) {
                    EXPECT_EQ(sim_->get(kD, r.n), want) << "the copy";
                }
                // For every source except the popped library argument, FSR1 must end where it
                // began; a rule that leaves something on the stack fails here even when its value
                // is right.
                EXPECT_EQ(sim_->fsr(1), kFsr1 + fsr1Step);
                // For a named object the returned frame must still carry that object's symbol.
                if (dst == Pl::Access || dst == Pl::Banked) {
                    EXPECT_EQ(out.sym, sym(dst == Pl::Access ? "a" : "b"));
                }
                ++runs;
            }
        }
    }
    // Guards the sweep itself: a skip condition or loop bound that drops most of the work would
    // otherwise let the test pass with little checked.
    EXPECT_GT(runs, 4000);
}

// Multiplications and divisions by constants that are shifts, negations
// and byte moves, and the zero-extended operands of a long.
TEST_F(CompoundSimTest, WideConstantRulesComputeTheCValue) {
    struct Case {
        int rule;
        const char* object;  // "a" access or "b" banked
        int n;
        // Gets x already cut to n bytes but y whole, so the zero-extending rows mask y themselves.
        // The caller cuts the result to n bytes.
        uint32_t (*f)(uint32_t x, uint32_t y);
        int operandBytes;  // 0: a constant rule
    };
    const Case cases[] = {
        {2746, "b", 2, [](uint32_t x, uint32_t) { return x * 2; }, 0},
        {2747, "b", 2, [](uint32_t x, uint32_t) { return x * 4; }, 0},
        {2748, "b", 2, [](uint32_t x, uint32_t) { return x / 256; }, 0},
        {2871, "b", 4, [](uint32_t x, uint32_t) { return 0u - x; }, 0},
        {2872, "b", 4, [](uint32_t x, uint32_t) { return x * 256; }, 0},
        {2873, "b", 4, [](uint32_t x, uint32_t) { return x / 256; }, 0},
        {2874, "a", 4, [](uint32_t x, uint32_t) { return x / 256; }, 0},
        {2817, "b", 4, [](uint32_t x, uint32_t y) { return x + (y & 0xFFFF); }, 2},
        {2818, "b", 4, [](uint32_t x, uint32_t y) { return x + (y & 0xFF); }, 1},
    };
    std::mt19937 rng(2871);
    for (const Case& c : cases) {
        for (uint32_t x : {0u, 1u, 0xFFu, 0x100u, 0x8000u, 0xFFFFu, 0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())}) {
            // With x = 0 the operand is all ones, which separates zero-extension from
            // sign-extension: rule 2817 must give 0x0000FFFF, not 0xFFFFFFFF.
            const uint32_t y = x == 0 ? 0xFFFFFFFFu : rng();
            SCOPED_TRACE("rule " + std::to_string(c.rule) + " x " + std::to_string(x));
            resetMachine();
            const uint32_t addr = c.object[0] == 'a' ? kA : kB;
            const uint32_t m = maskOf(c.n);
            sim_->put(addr, c.n, x & m);
            // All four bytes are filled although the rules use only one or two, so reading too
            // many bytes changes the sum.
            sim_->put(kC, 4, y);
            std::vector<Leaf> leaves{loc(c.object)};
            if (c.operandBytes) leaves.push_back(loc("c"));
            AttribFrame out = run(2, c.rule, assign(I_NOP, B_ADD), leaves);
            Q8xSim::Result res = sim_->run(out.ilist);
            ASSERT_TRUE(res.ok) << res.error;
            EXPECT_EQ(sim_->get(addr, c.n), c.f(x & m, y) & m);
        }
    }
}

// What each byte rule with a constant needs of the constant, and the C
// operation it stands for.
enum class Need { Pow2, NegPow2, One, MinusOne, ModZero, Pow2AtLeast2 };

// Each row covers five consecutive rules that do the same operation on different places. Every
// nonzero byte constant that meets the row's need is tried with every listed value, and the object
// is compared with C's result.
TEST_F(CompoundSimTest, EveryByteRuleComputesTheCValue) {
    struct Row {
        int first;  // five rules: access, banked, stack, FSR0, program memory
        Need need;
        char op;  // '*', '/', '%'
        bool isSigned;
    };
    const Row rows[] = {
        {2605, Need::Pow2, '*', true},     {2610, Need::NegPow2, '*', true},  {2637, Need::Pow2, '*', false},
        {2642, Need::NegPow2, '*', false}, {2647, Need::One, '/', true},      {2652, Need::MinusOne, '/', true},
        {2657, Need::Pow2, '/', false},    {2662, Need::ModZero, '%', true},  {2667, Need::One, '%', false},
        {2672, Need::Pow2AtLeast2, '%', false},
    };
    const uint8_t values[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xC3, 0xFE, 0xFF, 0x35};
    // Signed operands are widened to int before the operation, so 0x80 / 0xFF is -128 / -1 = 128
    // without overflow and returns 0x80.
    auto cOf = [](char op, bool isSigned, uint8_t x, uint8_t k) -> uint8_t {
        if (isSigned) {
            const int sx = static_cast<int8_t>(x), sk = static_cast<int8_t>(k);
            return static_cast<uint8_t>(op == '*' ? sx * sk : op == '/' ? sx / sk : sx % sk);
        }
        return static_cast<uint8_t>(op == '*' ? x * k : op == '/' ? x / k : x % k);
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> constants;
        // Zero is left out because it would pass the power-of-two test and then be used as a
        // divisor.
        for (int k = 1; k < 256; ++k) {
            const bool pow2 = (k & (k - 1)) == 0;
            // The byte's two's complement: k = 0xFC gives 4, a power of two, so it qualifies as
            // -4. 0x80 is its own negation and meets both Pow2 and NegPow2.
            const int neg = (0x100 - k) & 0xFF;
            const bool ok = row.need == Need::Pow2       ? pow2
                            : row.need == Need::NegPow2  ? neg != 0 && (neg & (neg - 1)) == 0
                            : row.need == Need::One      ? k == 1
                            : row.need == Need::MinusOne ? k == 0xFF
                            : row.need == Need::ModZero  ? k == 1 || k == 0xFF
                                                         : pow2 && k >= 2;
            if (ok) constants.push_back(static_cast<uint8_t>(k));
        }
        for (int col = 0; col < 5; ++col) {
            const int rule = row.first + col;
            for (uint8_t k : constants) {
                for (uint8_t x : values) {
                    SCOPED_TRACE("rule " + std::to_string(rule) + " x " + std::to_string(x) + " k " +
                                 std::to_string(k));
                    resetMachine();
                    // Both arrays follow the column order of Row::first, so col picks matching
                    // address and leaf; the last column is program memory and needs the ROM
                    // accessors.
                    const uint32_t addrs[] = {kA, kB, kFsr2 + 4, kFsr0, kTblptr};
                    const Leaf leaves[] = {loc("a"), loc("b"), slot(4), {}, {}};
                    if (col == 4)
                        sim_->put_rom(kTblptr, 1, x);
                    else
                        sim_->put(addrs[col], 1, x);
                    // The constant reaches the rule through the literal in the right kid, so the
                    // object is the only leaf.
                    AttribFrame out = run(2, rule, assign(I_NOP, 0, k), {leaves[col]});
                    Q8xSim::Result res = sim_->run(out.ilist);
                    ASSERT_TRUE(res.ok) << res.error;
                    const uint32_t got = col == 4 ? sim_->get_rom(kTblptr, 1) : sim_->get(addrs[col], 1);
                    EXPECT_EQ(got, cOf(row.op, row.isSigned, x, k));
                }
            }
        }
    }
}

// x *= v with v in W or in memory, and a bit-field multiplied in place:
// the product's low byte lands in the object and in PRODL.
TEST_F(CompoundSimTest, ByteMultiplicationByAValue) {
    std::mt19937 rng(2615);
    for (int rule = 2583; rule <= 2636; ++rule) {
        // These ten rules multiply by a constant and are covered by the rows above.
        if (rule >= 2605 && rule <= 2614) continue;
        const Parsed r = parse(rule);
        const Pl dst = placeOf(r.dst), src = placeOf(r.src);
        const bool field = r.dst.find("bitf") != std::string::npos;
        for (int trial = 0; trial < 12; ++trial) {
            // The first four trials use multipliers 0xFF down to 0xFC, whose products mostly
            // overflow a byte; the others are random.
            const uint8_t x = static_cast<uint8_t>(rng()), y = static_cast<uint8_t>(trial < 4 ? 0xFF - trial : rng());
            // Width runs from 1 to 7 and the offset stays within 8 - w, so the field never leaves
            // its byte: trial 5 gives w = 6, s = 2, which is bits 2 to 7.
            const int w = 1 + trial % 7, s = trial % (9 - w);
            const bool fieldSigned = trial % 2 == 1;
            SCOPED_TRACE("rule " + std::to_string(rule) + " " + sel::_string[rule]);
            resetMachine();
            std::vector<Leaf> leaves;
            uint32_t objectAt = dst == Pl::Access ? kA : dst == Pl::Banked ? kB : dst == Pl::Stack ? kFsr2 + 4
                                : dst == Pl::Fsr0 ? kFsr0 : kTblptr;
            leaves.push_back(dst == Pl::Access ? loc("a") : dst == Pl::Banked ? loc("b") : dst == Pl::Stack ? slot(4) : Leaf{});
            if (dst == Pl::Tbl) sim_->put_rom(objectAt, 1, x); else sim_->put(objectAt, 1, x);
            switch (src) {
                case Pl::W: sim_->set_w(y); leaves.push_back({}); break;
                case Pl::Access: sim_->put(kA + 8, 1, y); leaves.push_back(loc("a", 8)); break;
                case Pl::Banked: sim_->put(kC, 1, y); leaves.push_back(loc("c")); break;
                default: sim_->put(kFsr2 + 12, 1, y); leaves.push_back(slot(12)); break;
            }
            pcodell_t* p = assign(I_NOP, 0);
            const AttribFrame out = field ? runBits(rule, p, leaves, {s, w, fieldSigned}) : run(2, rule, p, leaves);
            Q8xSim::Result res = sim_->run(out.ilist);
            ASSERT_TRUE(res.ok) << res.error;
            const uint32_t got = dst == Pl::Tbl ? sim_->get_rom(objectAt, 1) : sim_->get(objectAt, 1);
            if (!field) {
                // The low byte of a product is the same for signed and unsigned factors, so one
                // expectation serves both twins.
                EXPECT_EQ(got, static_cast<uint8_t>(x * y));
                EXPECT_EQ(sim_->get(Q8xSim::A_PRODL, 1), static_cast<uint8_t>(x * y));
                continue;
            }
            const uint8_t m = static_cast<uint8_t>((1 << w) - 1);
            int old = x >> s & m;
            // Sign-extends the old field: with w = 3, bits 101 read as 5, and 5 - 8 = -3.
            if (fieldSigned && (old >> (w - 1) & 1)) old -= 1 << w;
            const uint8_t now = static_cast<uint8_t>(old * y) & m;
            // Only the field's bits may change; the neighbours in the byte must come through the
            // write untouched.
            EXPECT_EQ(got, static_cast<uint8_t>((x & ~(m << s)) | (now << s))) << "w " << w << " s " << s;
            int wv = now;
            if (fieldSigned && (now >> (w - 1) & 1)) wv -= 1 << w;
            // After a field rule W holds the field's new value rather than the full product,
            // extended by the field's signedness: 5 in a signed 3-bit field leaves 0xFD.
            EXPECT_EQ(sim_->w(), static_cast<uint8_t>(wv));
        }
    }
}

}  // namespace
