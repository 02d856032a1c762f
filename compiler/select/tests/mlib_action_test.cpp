// Library arithmetic and floating point: the exact code of each kind of rule
// against the leaves' code markers, and runs on the core model in which a
// stand-in for each math routine checks the stack layout at the call (right
// operand below, left operand on top) and leaves C's result in its place.
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "float_bits.h"
#include "library_action_fixture.h"
#include "arith_sim_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "matcher.h"

namespace {

// Copying the bytes reinterprets the bit pattern without converting its value and without breaking
// the aliasing rules that a pointer cast would: 0x3F800000 comes out as 1.0f, not as a large
// number. It undoes floatPattern, so the routines' operands and results can stay plain 32-bit
// words.
float floatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Moves the value's top byte to the top of 64 bits, then shifts back arithmetically so that its
// sign bit fills the bytes above. For v = 0x9C and n = 1 the shift is 56 and the result is -100.
// Bits of v above its n low bytes are pushed out by the left shift, so they need no masking first.
// n must be at least 1, since a shift by 64 is undefined.
int64_t signExtend(uint32_t v, int n) {
    const int shift = 64 - 8 * n;
    return static_cast<int64_t>(static_cast<uint64_t>(v) << shift) >> shift;
}
// The low n bytes set: n = 3 gives 0xFFFFFF. Four bytes are a case of their own because shifting a
// 32-bit one by 32 is undefined.
uint32_t mask(int n) { return n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1; }

// What a routine takes and leaves.
struct Routine {
    const char* name;
    int in;      // bytes of each operand
    // 2, or 1 for the conversions, which then get 0 as the second argument of fn.
    int operands;
    int out;     // bytes of the result; 0: the answer is in W
    // Works on raw bit patterns, zero-extended to 32 bits, for integers and floats alike. The
    // result may have bits above `out` bytes; whoever stores or compares it masks it, as a signed
    // byte quotient of -14 comes back as 0xFFFFFFF2 and is stored as 0xF2.
    std::function<uint32_t(uint32_t left, uint32_t right)> fn;
};

// Looks a routine up by the name its CALL carries and returns nullptr for an unknown one. The
// table is static and constant, so the returned pointer stays valid for the whole run. The integer
// divisions have no guard against a zero divisor: the operands of a new test must stay nonzero
// once cut to the routine's width.
const Routine* routineNamed(const std::string& name) {
    // The division is done in 64 bits, so the most negative 32-bit value divided by -1 doesn't
    // overflow. Its quotient 2^31 becomes 0x80000000 again when cast back.
    auto divS = [](int n) {
        return [n](uint32_t l, uint32_t r) {
            return static_cast<uint32_t>(signExtend(l, n) / signExtend(r, n));
        };
    };
    // C's remainder takes the sign of the left operand: 0x9C % 7 as signed bytes is -100 % 7 = -2,
    // or 0xFE in the result byte.
    auto modS = [](int n) {
        return [n](uint32_t l, uint32_t r) {
            return static_cast<uint32_t>(signExtend(l, n) % signExtend(r, n));
        };
    };
    // Wraps a float operation so that it takes and returns bit patterns. The parameter is a plain
    // function pointer, so the lambdas passed in can't capture anything.
    auto f2 = [](float (*op)(float, float)) {
        return [op](uint32_t l, uint32_t r) { return floatPattern(op(floatOf(l), floatOf(r))); };
    };
    static const std::vector<Routine> all = {
        {"__div08s", 1, 2, 1, divS(1)},
        {"__div08u", 1, 2, 1, [](uint32_t l, uint32_t r) { return l / r; }},
        {"__mod08s", 1, 2, 1, modS(1)},
        {"__mod08u", 1, 2, 1, [](uint32_t l, uint32_t r) { return l % r; }},
        {"__mul16", 2, 2, 2, [](uint32_t l, uint32_t r) { return l * r; }},
        {"__div16s", 2, 2, 2, divS(2)},
        {"__div16u", 2, 2, 2, [](uint32_t l, uint32_t r) { return l / r; }},
        {"__mod16s", 2, 2, 2, modS(2)},
        {"__mod16u", 2, 2, 2, [](uint32_t l, uint32_t r) { return l % r; }},
        {"__mul24", 3, 2, 3, [](uint32_t l, uint32_t r) { return l * r; }},
        {"__div24s", 3, 2, 3, divS(3)},
        {"__div24u", 3, 2, 3, [](uint32_t l, uint32_t r) { return l / r; }},
        {"__mod24s", 3, 2, 3, modS(3)},
        {"__mod24u", 3, 2, 3, [](uint32_t l, uint32_t r) { return l % r; }},
        {"__mul32", 4, 2, 4, [](uint32_t l, uint32_t r) { return l * r; }},
        {"__div32s", 4, 2, 4, divS(4)},
        {"__div32u", 4, 2, 4, [](uint32_t l, uint32_t r) { return l / r; }},
        {"__mod32s", 4, 2, 4, modS(4)},
        {"__mod32u", 4, 2, 4, [](uint32_t l, uint32_t r) { return l % r; }},
        {"__addFP", 4, 2, 4, f2([](float a, float b) { return a + b; })},
        {"__subFP", 4, 2, 4, f2([](float a, float b) { return a - b; })},
        {"__mulFP", 4, 2, 4, f2([](float a, float b) { return a * b; })},
        {"__divFP", 4, 2, 4, f2([](float a, float b) { return a / b; })},
        {"__ltFP", 4, 2, 0, [](uint32_t l, uint32_t r) { return uint32_t(floatOf(l) < floatOf(r)); }},
        {"__gtFP", 4, 2, 0, [](uint32_t l, uint32_t r) { return uint32_t(floatOf(l) > floatOf(r)); }},
        {"__eqFP", 4, 2, 0, [](uint32_t l, uint32_t r) { return uint32_t(floatOf(l) == floatOf(r)); }},
        {"__cast08sFP", 1, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(int8_t(l))); }},
        {"__cast08uFP", 1, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(uint8_t(l))); }},
        {"__cast16sFP", 2, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(int16_t(l))); }},
        {"__cast16uFP", 2, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(uint16_t(l))); }},
        {"__cast24sFP", 3, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(signExtend(l, 3))); }},
        {"__cast24uFP", 3, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(l)); }},
        {"__cast32sFP", 4, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(int32_t(l))); }},
        {"__cast32uFP", 4, 1, 4, [](uint32_t l, uint32_t) { return floatPattern(float(l)); }},
        {"__castFP08", 4, 1, 1, [](uint32_t l, uint32_t) { return uint32_t(int32_t(floatOf(l))); }},
        {"__castFP16", 4, 1, 2, [](uint32_t l, uint32_t) { return uint32_t(int32_t(floatOf(l))); }},
        {"__castFP24", 4, 1, 3, [](uint32_t l, uint32_t) { return uint32_t(int32_t(floatOf(l))); }},
        {"__castFP32", 4, 1, 4, [](uint32_t l, uint32_t) { return uint32_t(int32_t(floatOf(l))); }},
    };
    for (const Routine& r : all)
        if (name == r.name) return &r;
    return nullptr;
}

class LibTest : public LibraryActionTest {
protected:
    // The tests name the rule by number when they run it, so one plain node serves for all the
    // rules.
    pcodell_t* op(int opcode = I_NOP) { return owned(node(opcode)); }

    // Kid `k`'s frame with one marker of code, as the fixture's leaves have.
    AttribFrame marked(AttribFrame f, int k = 0) {
        // The counter makes each label's name unique, such as K0_m0 and then K1_m1, so a golden
        // line shows where each kid's code was placed, and two kids that share a number stay
        // distinct.
        f.ilist = objLabel(var(("K" + std::to_string(k) + "_m" + std::to_string(marks_++)).c_str()), 1, "t.c");
        return f;
    }

    // Called before each run: the routine names recorded since then belong to that run alone,
    // which lets the tests take calls_[0] as the routine of the rule under test.
    void resetMachine() {
        sim_ = standardMachine();
        calls_.clear();
    }
    // The stack grows upward and FSR1 points at the first free byte, so the value is written first
    // and the pointer moved past it afterwards.
    void push(uint32_t v, int n) {
        sim_->put(sim_->fsr(1), n, v);
        sim_->set_fsr(1, static_cast<uint16_t>(sim_->fsr(1) + n));
    }

    // Runs the list, standing in for every CALL: the stand-in checks that
    // the operands lie just below FSR1 and that the lowest of them starts
    // at `base`, replaces them by the result, and spoils W, STATUS and PROD,
    // which no routine promises to keep.
    bool runWithLibrary(ocode* list, uint16_t base) {
        // The list is run in stretches between CALLs. `start` is the first node not yet run and
        // `n` looks ahead for the next CALL, whose effect is then applied to the model directly
        // instead of being executed.
        ocode* start = list;
        for (ocode* n = list; n;) {
            if (n->type != OC_INST || n->data.inst.ins->opcode != CALL) {
                n = n->next;
                continue;
            }
            const symbol* target = n->data.inst.ins->operand[0].data.symbol.sym;
            // A CALL takes two nodes of the list, the instruction and its second word, so the run
            // resumes two nodes further on, or at the end of the list.
            ocode* after = n->next ? n->next->next : nullptr;
            // A CALL that opens a stretch has nothing before it to run, and at the head of the
            // list it has no previous node to cut at.
            if (start != n) {
                ocode* prev = n->prev;
                // Cutting the link makes the model stop just before the CALL. The link is put back
                // before the result is looked at, so even a failed run leaves the list whole; the
                // tests run the same list again with other operands.
                prev->next = nullptr;
                Q8xSim::Result r = sim_->run(start);
                prev->next = n;
                EXPECT_TRUE(r.ok) << r.error;
                if (!r.ok) return false;
            }
            const Routine* rt = routineNamed(target->name);
            EXPECT_NE(rt, nullptr) << target->name;
            if (!rt) return false;
            calls_.push_back(rt->name);
            // For a two-operand, 2-byte routine the operands start at FSR1 - 4: the right one at
            // s, the left one at s + 2. Comparing s with `base` catches code that pushed too much
            // or too little, as well as a routine whose operand width doesn't fit the pushed
            // values.
            const uint16_t s = static_cast<uint16_t>(sim_->fsr(1) - rt->in * rt->operands);
            EXPECT_EQ(s, base) << "operands of " << rt->name << " start where the statement's stack began";
            const uint32_t right = sim_->get(s, rt->in);
            // With a single operand both names stand for the same value, which is then passed as
            // the routine's first argument.
            const uint32_t left = rt->operands == 2 ? sim_->get(s + rt->in, rt->in) : right;
            const uint32_t result = rt->operands == 2 ? rt->fn(left, right) : rt->fn(right, 0);
            // This must come after both operands are read and before the result is written. Code
            // that later reads an operand's old bytes, or more bytes than the result has, then
            // finds this pattern and fails the comparison.
            sim_->put(s, 4, 0xDEADBEEF);  // the routine's scratch
            // An answer in W leaves nothing on the stack, so FSR1 drops to where the operands
            // began.
            if (rt->out == 0) {
                sim_->set_w(static_cast<uint8_t>(result));
                sim_->set_fsr(1, s);
            } else {
                // The result replaces the operands from their lowest byte, so FSR1 can end lower
                // or higher than before: two 4-byte operands with a 4-byte result bring it down by
                // 4, while a 1-byte value converted to a 4-byte float raises it by 3. W gets a
                // junk value here because the answer isn't in it.
                sim_->put(s, rt->out, result & mask(rt->out));
                sim_->set_fsr(1, static_cast<uint16_t>(s + rt->out));
                sim_->set_w(0xA5);
            }
            sim_->mem[Q8xSim::A_STATUS] = 0x1F;
            sim_->mem[Q8xSim::A_PRODL] = 0x5A;
            sim_->mem[Q8xSim::A_PRODH] = 0xC3;
            // The next stretch starts behind the CALL's second word; the model's memory and
            // registers carry over into it.
            start = n = after;
        }
        // Runs what follows the last CALL, or the whole list if it has none. The return value
        // tells only whether the code could be run: a failed check of the operands' place is
        // reported, but doesn't make it false. On false the callers skip their comparisons, since
        // memory then holds no finished result.
        Q8xSim::Result r = sim_->run(start);
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok;
    }

    std::unique_ptr<Q8xSim> sim_;
    // The routines called since the last resetMachine, in order of their calls.
    std::vector<std::string> calls_;
    // Not cleared by resetMachine, so label names don't repeat within a test.
    int marks_ = 0;
};

// Takes the frame by value and changes just its bit fields, so the place already in it is kept.
// `pos` counts from the lowest bit of the byte, as BitfieldsMatchC shifts right by it to get the
// field.
AttribFrame bitfield(AttribFrame f, int32_t pos, int32_t width, bool isSigned) {
    f.bit_offset = pos;
    f.bit_size = width;
    f.bit_signed = isSigned ? 1 : 0;
    return f;
}

// ---- Golden sequences ----

// The set-up of each hand-picked case; its code is the line of
// golden/mlib_worked.txt keyed by the rule and the case's name.
struct Golden {
    const char* what;
    int rule;
    const char* name;  // "-" where the rule has one case
    // The frames of the rule's kids, left to right. An empty one stands for a kid with no place of
    // its own, such as a value that its code has already pushed.
    std::vector<Leaf> leaves;
    // The rule's own frame, which names the destination for rules that deliver a value to one and
    // is empty otherwise. A null symbol with an offset means a stack slot.
    AttribFrame own;
};

TEST_F(LibTest, RulesEmitTheirSequences) {
    symbol* a = sym("a");
    symbol* b = sym("b");
    const Golden cases[] = {
        {"a dropped byte", 4110, "-", {{}}, {}},
        {"a dropped long", 4254, "-", {{}}, {}},
        {"a byte into W", 4119, "-", {{}}, {}},
        {"a word into RAM", 4169, "-", {{}}, at(a, 2)},
        {"a word into a stack slot", 4171, "-", {{}}, at(nullptr, 255)},
        {"a short long into banked RAM", 4217, "-", {{}}, at(b)},
        {"a long into access RAM", 4263, "-", {{}}, at(a)},
        {"byte division: right operand first", 4120, "-", {{}, {}}, {}},
        {"signed and unsigned products share a routine", 4173, "-", {{}, {}}, {}},
        {"24-bit modulus", 4222, "-", {{}, {}}, {}},
        {"32-bit unsigned division", 4268, "-", {{}, {}}, {}},
        {"x *= y on a banked word", 4179, "-", {loc("c"), {}}, {}},
        {"x %= y on a byte stack slot", 4153, "-", {slot(6), {}}, {}},
        {"24-bit x /= y through FSR0: the pointer's code after the operand's", 4237, "-", {{}, {}}, {}},
        {"32-bit x *= y in program memory", 4280, "-", {{}, {}}, {}},
        {"32-bit x %= y on a stack slot", 4293, "-", {slot(254), {}}, {}},
        // Floating point.
        {"signed byte to float", 4301, "-", {{}}, {}},
        {"float to byte", 4309, "-", {{}}, {}},
        {"less than as a word", 4317, "-", {{}, {}}, {}},
        {"less than as a byte: the same code", 4320, "-", {{}, {}}, {}},
        {"test against zero", 4323, "-", {{}}, {}},
        {"x /= y on a banked float", 4340, "-", {loc("c"), {}}, {}},
        {"post-increment statement in access RAM", 4359, "-", {loc("a", 4)}, {}},
        {"post-increment with its value, access RAM", 4354, "-", {loc("a", 4)}, at(b)},
        {"post-decrement with its value, banked RAM", 4365, "-", {loc("c")}, at(b)},
        {"post-increment through FSR0 with its value", 4357, "-", {{}}, at(b)},
        {"x /= y on a byte through FSR0", 4136, "-", {{}, {}}, {}},
        {"x *= y on a word in program memory", 4182, "-", {{}, {}}, {}},
        {"x /= y on a byte in access RAM", 4124, "-", {loc("a", 3), {}}, {}},
        {"float post-increment of a stack slot, with its value", 4356, "-", {slot(8)}, at(b)},
        {"float post-increment in program memory, with its value", 4358, "-", {{}}, at(b)},
        {"float pre-increment in program memory", 4348, "-", {{}}, {}},
        {"float pre-decrement of a stack slot", 4351, "-", {slot(8)}, {}},
        {"a short long into access RAM", 4216, "-", {{}}, at(a)},
    };
    std::vector<GoldenRun> runs;
    // All the cases run before the one check, so the whole golden file is compared at once. The
    // pair of rule and name is the key, so a rule with several cases needs a different name for
    // each.
    for (const Golden& c : cases) runs.push_back({c.rule, c.name, code(run(2, c.rule, op(), c.leaves, c.own).ilist)});
    GoldenFile("mlib_worked").check(runs);
}

// A rule's result class and its kids' classes, left to right, read off
// its text.
std::vector<std::string> classesOf(int rule) {
    // Splits the text into words at anything but letters, digits and underscores, drops the
    // operators, which start with I_, and stops at the '='. A text of the form "r: I_OP(x, y) = 1"
    // gives r, x, y. A word is stored when the separator after it is reached, so the last class
    // must not touch the '='.
    const std::string text = sel::dbg_brg_rule_string(rule);
    std::vector<std::string> out;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The extra blank past the end closes the last word of a text that has no '='.
        const char ch = i < text.size() ? text[i] : ' ';
        if (ch == '=') break;
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
            continue;
        }
        if (!word.empty() && word.rfind("I_", 0) != 0) out.push_back(word);
        word.clear();
    }
    return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The standard leaf of a kid class: access "a" at 4, banked "c", slot 8, a
// constant; values already pushed, in W or behind a pointer have no frame.
Leaf leafOf(const std::string& cls) {
    // The tests are on parts of the class name, so classes for places, values and bit fields in
    // the same kind of memory share a leaf. Whatever matches none of them gets the empty frame.
    if (cls == "gcnst") return konst(0x12345678);
    if (contains(cls, "ram8")) return loc("a", 4);
    if (contains(cls, "ram16")) return loc("c");
    if (contains(cls, "stk_i")) return slot(8);
    return {};
}

// Every rule of 4110-4373 over the standard leaves of its text, with the
// variants that change the code's shape: each kind of constant, a stack
// slot at the top of the frame's window and at 0, each kind of bit field.
TEST_F(LibTest, EveryRuleEmitsItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    // Runs one variant and files its code under rule and variant name. The variant must be unique
    // within its rule, as it is part of the golden key.
    auto add = [&](int rule, const std::string& variant, const std::vector<Leaf>& leaves, AttribFrame own) {
        AttribFrame out = run(2, rule, op(), leaves, own);
        runs.push_back({rule, variant, code(out.ilist)});
    };
    for (int rule = 4110; rule <= 4373; ++rule) {
        const std::vector<std::string> cls = classesOf(rule);
        // The result class comes first and cls[1] is the first kid. The code below reads cls[1]
        // without checking, so a rule added to this range needs at least one kid in its text.
        const std::string& lhs = cls[0];
        std::vector<Leaf> leaves;
        for (size_t k = 1; k < cls.size(); ++k) leaves.push_back(leafOf(cls[k]));
        AttribFrame own{};
        // A result class starting with rv wants its value in a place, so it gets one apart from
        // the standard leaves: "b" against the banked "c", and slot 12 against slot 8, whose four
        // bytes end at 11.
        if (lhs.rfind("rv", 0) == 0 && contains(lhs, "ram8")) own = at(sym("a"));
        if (lhs.rfind("rv", 0) == 0 && contains(lhs, "ram16")) own = at(sym("b"));
        if (lhs.rfind("rv", 0) == 0 && contains(lhs, "stk_i")) own = at(nullptr, 12);
        if (contains(cls[1], "bitf")) {
            // A field's code depends on where it lies and how wide it is.
            const bool isSigned = (rule >= 4129 && rule <= 4132) || (rule >= 4147 && rule <= 4150);
            const AttribFrame target = contains(cls[1], "ram8")    ? at(sym("a"), 4)
                                       : contains(cls[1], "ram16") ? at(sym("c"))
                                                                   : AttribFrame{};
            // A field in the middle of the byte, the whole byte, the top bit alone and the bottom
            // bit alone.
            for (auto [pos, width] : {std::pair{2, 3}, {0, 8}, {7, 1}, {0, 1}}) {
                AttribFrame out =
                    runOwned(2, rule, op(), {marked(bitfield(target, pos, width, isSigned)), marked({}, 1)});
                keep(out.ilist);
                runs.push_back({rule, "bit" + std::to_string(pos) + "w" + std::to_string(width), code(out.ilist)});
            }
            continue;
        }
        // A lone constant kid is run with each kind of constant in place of its standard leaf.
        // 0x12345678 has four different bytes, so a swapped or repeated byte shows up in the
        // golden line.
        if (cls.size() == 2 && cls[1] == "gcnst") {
            add(rule, "int", {konst(0x12345678)}, own);
            add(rule, "int 0xFF00FF", {konst(0xFF00FF)}, own);  // bytes 0xFF and 0x00
            add(rule, "address", {address("c", 2)}, own);
            if (rule == 4259) add(rule, "float", {floatBits(0x3FC00000)}, own);
            continue;
        }
        add(rule, "-", leaves, own);
        // A value of more than two bytes at slot 254 runs past offset 255, so its bytes can't all
        // be reached in the same way as those of slot 8.
        if (cls.size() == 2 && contains(cls[1], "stk_i")) add(rule, "slot=254", {slot(254)}, own);
        if (cls.size() == 2 && cls[1] == "pstk_i") add(rule, "slot=0", {slot(0)}, own);
        if (contains(lhs, "stk_i") && lhs.rfind("rv", 0) == 0) add(rule, "D=slot255", leaves, at(nullptr, 255));
        if (cls.size() == 3 && cls[1] == "pstk_i") add(rule, "slot=254", {slot(254), {}}, own);
    }
    GoldenFile("mlib").check(runs);
}

TEST_F(LibTest, BitfieldSequences) {
    // The field of each case; its code is the line of
    // golden/mlib_bitfield_worked.txt keyed by the rule.
    const struct {
        const char* what;
        int rule;
        const char* name;  // "-" where the rule has one case
        AttribFrame target;
    } cases[] = {
        {"unsigned 3-bit field at bit 2", 4138, "-", bitfield(at(sym("a"), 1), 2, 3, false)},
        {"the same field signed", 4129, "-", bitfield(at(sym("a"), 1), 2, 3, true)},
        {"a whole signed byte in program memory", 4150, "-", bitfield(at(nullptr), 0, 8, true)},
        {"banked: one bank selection", 4157, "-", bitfield(at(sym("c")), 7, 1, false)},
    };
    std::vector<GoldenRun> runs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", rule " + std::to_string(c.rule));
        // Kid 0 is the field and kid 1 the right operand, already pushed. The frames are built by
        // hand because the field's position, width and sign have to travel in kid 0's frame.
        AttribFrame out = runOwned(2, c.rule, op(), {marked(c.target), marked({}, 1)});
        keep(out.ilist);
        runs.push_back({c.rule, c.name, code(out.ilist)});
        // The result frame must still describe the same bits, or a consumer of the assignment's
        // value would read the wrong part of the byte.
        EXPECT_EQ(out.bit_offset, c.target.bit_offset);
        EXPECT_EQ(out.bit_size, c.target.bit_size);
    }
    GoldenFile("mlib_bitfield_worked").check(runs);
}

TEST_F(LibTest, EveryRuleHasItsCode) {
    for (int rule = 4110; rule <= 4373; ++rule)
        EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << rule;
}

// Assignments leave their target where the value now is.
TEST_F(LibTest, AssignmentResults) {
    // Rules from 4344 on are the float steps, which have one kid; the assignments below them also
    // take a right operand. Offset 2 is not a default, so a frame that was reset rather than
    // passed on is noticed.
    for (int rule : {4124, 4179, 4225, 4272, 4324, 4344, 4350}) {
        AttribFrame out = run(2, rule, op(), rule >= 4344 ? std::vector<Leaf>{loc("c", 2)}
                                                          : std::vector<Leaf>{loc("c", 2), {}});
        EXPECT_EQ(out.sym, sym("c")) << rule;
        EXPECT_EQ(out.offset, 2) << rule;
    }
    for (int rule : {4126, 4180, 4226, 4273, 4326, 4346}) {
        AttribFrame out =
            run(2, rule, op(), rule >= 4344 ? std::vector<Leaf>{slot(9)} : std::vector<Leaf>{slot(9), {}});
        EXPECT_EQ(out.offset, 9) << rule;
    }
}

// ---- Core-model runs ----

// Where the target of an assigning rule lives, read off the rule's text.
enum class Where { Access, Banked, Stack, Fsr0, Tbl };

Where whereOf(int rule) {
    // The leading p and bitf matter: a float step can have the result class rv32ram16, and a
    // search for plain "ram16" would take that destination for the target. A text that matches
    // none of the tests is taken to work through TBLPTR.
    const std::string t = sel::dbg_brg_rule_string(rule);
    if (t.find("pram8") != std::string::npos || t.find("bitfram8") != std::string::npos) return Where::Access;
    if (t.find("pram16") != std::string::npos || t.find("bitfram16") != std::string::npos) return Where::Banked;
    if (t.find("pstk_i") != std::string::npos) return Where::Stack;
    if (t.find("fsr0") != std::string::npos) return Where::Fsr0;
    return Where::Tbl;
}

// Every assigning rule, integer and float: x = x op y for operands that
// make the routines carry, borrow and change sign.
TEST_F(LibTest, AssignmentsMatchC) {
    struct Width {
        // The first and last rule of a block, both included, and the operand size in bytes.
        int lo, hi, n;
        bool fp;
    };
    // The gaps 4129-4132, 4138-4141, 4147-4150 and 4156-4159 are the bit field rules, which
    // BitfieldsMatchC runs.
    const Width widths[] = {{4124, 4128, 1, false}, {4133, 4137, 1, false}, {4142, 4146, 1, false},
                            {4151, 4155, 1, false}, {4178, 4207, 2, false}, {4224, 4253, 3, false},
                            {4271, 4300, 4, false}, {4324, 4343, 4, true}};
    // Each pair is cut to the width under test. 0xFFFFFF9C is -100 at every width, 0x9C as a byte,
    // while 0x7F by 0xFF is 127 by -1 for a signed byte division and 127 by 255 for an unsigned
    // one.
    const std::pair<uint32_t, uint32_t> ints[] = {
        {100, 7}, {0xFFFFFF9C, 7}, {100, 0xFFFFFFF9}, {0x7F, 0xFF}, {0x12345678, 0x10003}};
    const std::pair<float, float> floats[] = {{1.5f, 0.25f}, {-3.0f, 2.0f}, {1e10f, -1e-3f}};
    for (const Width& w : widths)
        for (int rule = w.lo; rule <= w.hi; ++rule) {
            SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule));
            const Where where = whereOf(rule);
            const Leaf target = where == Where::Access   ? loc("a", 4)
                                : where == Where::Banked ? loc("c")
                                : where == Where::Stack  ? slot(8)
                                                         : Leaf{};
            // Must name the same place as the leaf above: slot 8 is FSR2 + 8, and "a" at 4 is kA +
            // 4. For the two pointer registers the leaf is empty and the address is the register's
            // starting value.
            const uint32_t addr = where == Where::Access   ? kA + 4
                                  : where == Where::Banked ? kC
                                  : where == Where::Stack  ? kFsr2 + 8
                                  : where == Where::Fsr0   ? kFsr0
                                                           : kTblptr;
            AttribFrame out = run(2, rule, op(), {target, {}});
            std::vector<std::pair<uint32_t, uint32_t>> cases;
            if (w.fp)
                for (auto [x, y] : floats) cases.push_back({floatPattern(x), floatPattern(y)});
            else
                for (auto [x, y] : ints) cases.push_back({x & mask(w.n), y & mask(w.n)});
            for (auto [x, y] : cases) {
                resetMachine();
                if (where == Where::Tbl)
                    sim_->put_rom(addr, w.n, x);
                else
                    sim_->put(addr, w.n, x);
                push(y, w.n);  // what kid 1's code pushed
                if (!runWithLibrary(out.ilist, kFsr1)) return;
                ASSERT_EQ(calls_.size(), 1u);
                const Routine* rt = routineNamed(calls_[0]);
                // The expected value comes from the routine that was actually called, so this
                // checks the operands' order and the storing of the result: 100 / 7 is 14, swapped
                // it would be 0. Which routine a rule calls is pinned by the golden sequences.
                const uint32_t want = rt->fn(x, y) & mask(w.n);
                const uint32_t got = where == Where::Tbl ? sim_->get_rom(addr, w.n) : sim_->get(addr, w.n);
                EXPECT_EQ(got, want) << std::hex << x << " " << calls_[0] << " " << y;
                EXPECT_EQ(sim_->fsr(1), kFsr1) << "the stack is as before the right operand";
                EXPECT_EQ(sim_->fsr(0), kFsr0) << "FSR0 back at the target's first byte";
                EXPECT_EQ(sim_->tblptr(), kTblptr) << "TBLPTR back at the target's first byte";
            }
        }
}

// A field is divided in place: the other bits of its byte stay, signed
// fields are sign-extended before the call.
TEST_F(LibTest, BitfieldsMatchC) {
    struct Field {
        int32_t pos, width;
    };
    // Each field lies within one byte, so pos + width is at most 8.
    const Field fields[] = {{2, 3}, {0, 8}, {5, 3}, {0, 1}, {3, 4}};
    for (int rule : {4129, 4130, 4131, 4132, 4138, 4139, 4140, 4141, 4147, 4148, 4149, 4150, 4156, 4157, 4158, 4159})
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(sel::dbg_brg_rule_string(rule)) + ", rule " + std::to_string(rule) + ", bit " +
                         std::to_string(f.pos) + " width " + std::to_string(f.width));
            const Where where = whereOf(rule);
            const bool isSigned = (rule >= 4129 && rule <= 4132) || (rule >= 4147 && rule <= 4150);
            AttribFrame target = where == Where::Access   ? at(sym("a"), 4)
                                 : where == Where::Banked ? at(sym("c"))
                                                          : AttribFrame{};
            AttribFrame out =
                runOwned(2, rule, op(), {marked(bitfield(target, f.pos, f.width, isSigned)), marked({}, 1)});
            keep(out.ilist);
            const uint32_t addr = where == Where::Access ? kA + 4 : where == Where::Banked ? kC
                                  : where == Where::Fsr0 ? kFsr0 : kTblptr;
            const uint8_t m = static_cast<uint8_t>((1u << f.width) - 1);
            for (uint8_t byte : {0x00, 0xFF, 0xA5, 0x5A})
                for (uint8_t y : {1, 2, 3, 0xFF}) {
                    resetMachine();
                    if (where == Where::Tbl)
                        sim_->rom[addr] = byte;
                    else
                        sim_->mem[addr] = byte;
                    push(y, 1);
                    if (!runWithLibrary(out.ilist, kFsr1)) return;
                    const uint32_t field = (byte >> f.pos) & m;
                    // For byte 0x5A and the field at bit 2 of width 3, the field is 6. Signed, its
                    // top bit is set and it becomes 6 - 8 = -2. Divided by 2 that is -1, whose low
                    // three bits are 7, and put back between the untouched bits 0x42 it gives
                    // 0x5E. A signed field of one bit holds 0 or -1.
                    int32_t value = static_cast<int32_t>(field);
                    if (isSigned && (field >> (f.width - 1)) & 1) value -= 1 << f.width;
                    const Routine* rt = routineNamed(calls_.at(0));
                    const uint32_t result = rt->fn(static_cast<uint32_t>(value) & 0xFF, y);
                    const uint8_t want =
                        static_cast<uint8_t>((byte & ~(m << f.pos)) | ((result & m) << f.pos));
                    const uint8_t got = where == Where::Tbl ? sim_->rom[addr] : sim_->mem[addr];
                    EXPECT_EQ(got, want) << "byte " << int(byte) << " by " << int(y);
                    EXPECT_EQ(sim_->fsr(1), kFsr1);
                }
        }
}

// Float increments and decrements, with and without the value: the target
// and the value delivered, old or new.
TEST_F(LibTest, FloatStepsMatchC) {
    for (int rule = 4344; rule <= 4373; ++rule) {
        const std::string text = sel::dbg_brg_rule_string(rule);
        SCOPED_TRACE(text + ", rule " + std::to_string(rule));
        const Where where = whereOf(rule);
        const bool dec = text.find("DEC") != std::string::npos;
        const bool post = text.find("PST") != std::string::npos;
        // Rules of this result class also deliver a value, into "b". The frame for "b" is passed
        // to all the rules, but memory there is compared for these alone.
        const bool copies = text.rfind("rv32ram16", 0) == 0;
        const Leaf target = where == Where::Access   ? loc("a", 4)
                            : where == Where::Banked ? loc("c")
                            : where == Where::Stack  ? slot(8)
                                                     : Leaf{};
        const uint32_t addr = where == Where::Access   ? kA + 4
                              : where == Where::Banked ? kC
                              : where == Where::Stack  ? kFsr2 + 8
                              : where == Where::Fsr0   ? kFsr0
                                                       : kTblptr;
        AttribFrame out = run(2, rule, op(), {target}, at(sym("b")));
        // 16777216 is 2^24, where a float's steps become 2 wide above: adding 1 rounds back to the
        // same value, while subtracting 1 is exact. -1.0 steps up to zero and 0.0 steps down below
        // it.
        for (float x : {0.0f, 1.5f, -1.0f, 16777216.0f}) {
            resetMachine();
            if (where == Where::Tbl)
                sim_->put_rom(addr, 4, floatPattern(x));
            else
                sim_->put(addr, 4, floatPattern(x));
            if (!runWithLibrary(out.ilist, kFsr1)) return;
            const float now = dec ? x - 1.0f : x + 1.0f;
            const uint32_t got = where == Where::Tbl ? sim_->get_rom(addr, 4) : sim_->get(addr, 4);
            EXPECT_EQ(got, floatPattern(now)) << x;
            if (copies) { EXPECT_EQ(sim_->get(kB, 4), floatPattern(post ? x : now)) << x; }
            EXPECT_EQ(sim_->fsr(1), kFsr1);
            EXPECT_EQ(sim_->fsr(0), kFsr0);
            EXPECT_EQ(sim_->tblptr(), kTblptr);
        }
    }
}

// Whole expressions built from the load, operation and result rules: the
// left operand must reach the routine on top of the right one.
TEST_F(LibTest, ExpressionsMatchC) {
    struct Expr {
        const char* what;
        int load, operation, store;  // the rules
        int n;
        uint32_t x, y;
    };
    const Expr exprs[] = {
        {"signed byte quotient into W", 4113, 4120, 4119, 1, 0x9C, 7},
        {"word product", 4162, 4172, 4170, 2, 0x1234, 0x0056},
        {"signed word quotient", 4162, 4174, 4170, 2, 0xFF9C, 7},
        {"unsigned word remainder", 4162, 4177, 4170, 2, 0xFFFF, 10},
        {"short long quotient", 4209, 4221, 4217, 3, 0xFFFFFF, 0x100},
        {"long remainder", 4255, 4269, 4264, 4, 0x80000001, 3},
        {"long product", 4255, 4266, 4264, 4, 0x12345678, 0x9ABCDEF0},
        {"float quotient", 4255, 4316, 4264, 4, floatPattern(1.0f), floatPattern(3.0f)},
        {"float difference", 4255, 4314, 4264, 4, floatPattern(1.0f), floatPattern(3.0f)},
    };
    for (const Expr& e : exprs) {
        SCOPED_TRACE(e.what);
        AttribFrame lx = runOwned(2, e.load, op(), {marked(at(sym("c")))});
        AttribFrame ly = runOwned(2, e.load, op(), {marked(at(sym("p")))});
        // The kids are given in source order, left then right. It is the operation rule that has
        // to place the right operand's code first, so that the left one ends up on top. Each list
        // becomes part of the next, so the final one is the one handed to keep.
        AttribFrame value = runOwned(2, e.operation, op(), {lx, ly});
        AttribFrame out = runOwned(2, e.store, op(), {value}, at(sym("b")));
        keep(out.ilist);
        resetMachine();
        sim_->put(kC, e.n, e.x);
        sim_->put(kP, e.n, e.y);
        // Each expression has code of its own, so a failed run skips to the next expression
        // instead of ending the test.
        if (!runWithLibrary(out.ilist, kFsr1)) continue;
        const uint32_t want = routineNamed(calls_.at(0))->fn(e.x, e.y) & mask(e.n);
        // Rule 4119 leaves its byte in W; the other store rules write n bytes to "b". The word
        // product 0x1234 * 0x56 is 0x61D78, of which 0x1D78 is kept.
        EXPECT_EQ(e.store == 4119 ? sim_->w() : sim_->get(kB, e.n), want);
        EXPECT_EQ(sim_->fsr(1), kFsr1);
    }
    // Conversions both ways and a compare, each from its own operand.
    struct Conv {
        const char* what;
        int load, conversion, store;
        int nIn, nOut;
        uint32_t x;
        uint32_t want;
    };
    const Conv convs[] = {
        {"signed word to float", 4162, 4303, 4264, 2, 4, 0xFF85, floatPattern(-123.0f)},
        {"unsigned long to float", 4255, 4308, 4264, 4, 4, 0x80000000, floatPattern(2147483648.0f)},
        {"float to word", 4255, 4310, 4170, 4, 2, floatPattern(-2.75f), 0xFFFE},
        {"float to short long", 4255, 4311, 4217, 4, 3, floatPattern(70000.0f), 70000},
    };
    for (const Conv& e : convs) {
        SCOPED_TRACE(e.what);
        AttribFrame lx = runOwned(2, e.load, op(), {marked(at(sym("c")))});
        AttribFrame value = runOwned(2, e.conversion, op(), {lx});
        AttribFrame out = runOwned(2, e.store, op(), {value}, at(sym("b")));
        keep(out.ilist);
        resetMachine();
        sim_->put(kC, e.nIn, e.x);
        if (!runWithLibrary(out.ilist, kFsr1)) continue;
        EXPECT_EQ(sim_->get(kB, e.nOut), e.want);
        EXPECT_EQ(sim_->fsr(1), kFsr1);
    }
    // One pair each for less, greater and equal, so each of the three compares is seen both true
    // and false. The answer is read straight from W, without a store rule.
    for (auto [x, y] : {std::pair{1.0f, 2.0f}, {2.0f, 1.0f}, {-0.5f, -0.5f}}) {
        for (int rule : {4320, 4321, 4322}) {
            AttribFrame lx = runOwned(2, 4255, op(), {marked(at(sym("c")))});
            AttribFrame ly = runOwned(2, 4255, op(), {marked(at(sym("p")))});
            AttribFrame out = runOwned(2, rule, op(), {lx, ly});
            keep(out.ilist);
            resetMachine();
            sim_->put(kC, 4, floatPattern(x));
            sim_->put(kP, 4, floatPattern(y));
            if (!runWithLibrary(out.ilist, kFsr1)) continue;
            const bool want = rule == 4320 ? x < y : rule == 4321 ? x > y : x == y;
            EXPECT_EQ(sim_->w(), want ? 1 : 0) << rule << " " << x << " " << y;
            EXPECT_EQ(sim_->fsr(1), kFsr1);
        }
    }
    // The zero test leaves Z set exactly for 0.0.
    for (float x : {0.0f, 1.0f, -2.5f}) {
        AttribFrame lx = runOwned(2, 4255, op(), {marked(at(sym("c")))});
        AttribFrame out = runOwned(2, 4323, op(), {lx});
        keep(out.ilist);
        resetMachine();
        sim_->put(kC, 4, floatPattern(x));
        if (!runWithLibrary(out.ilist, kFsr1)) continue;
        EXPECT_EQ(sim_->flag(Q8xSim::Z), x == 0.0f) << x;
        EXPECT_EQ(sim_->fsr(1), kFsr1);
    }
}

}  // namespace
