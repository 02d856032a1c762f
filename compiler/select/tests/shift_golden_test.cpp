// The golden sequence of every shift and complement rule (2875-3664), kept
// in golden/shift.txt. Each rule runs over the standard leaves of its
// grammar text; a rule that takes a constant count runs at the first and
// last count of each stretch of counts whose sequence keeps one shape (the
// same instructions in the same order of first use) and at a middle count.
#include "arith_sim_fixture.h"
#include "shift_fixture.h"

namespace {

using namespace shifttest;

// A bit-field operand: its bit offset, width and signedness.
struct Field {
    int offset = 0, width = 0;
    bool isSigned = false;
};

class ShiftGoldenTest : public RuleRunTest {
protected:
    // The leaf of operand `index` of class `cls`; `own` is the destination
    // for an operand computed in place.
    static Leaf leafOf(const std::string& cls, int index, At own, int32_t count) {
        switch (placeOf(cls)) {
            case At::Access: return loc("a", 8 + 8 * index);
            case At::Banked: return loc(index == 0 ? "c" : "p");
            case At::Stack: return slot(4 + 8 * index);
            case At::Icnst: return byteValue(count);
            case At::Gcnst: return konst(0x1234);
            case At::Own:
                if (own == At::Access) return loc("a");
                if (own == At::Banked) return loc("b");
                if (own == At::Stack) return slot(kOwnSlot);
                return {};
            default: return {};
        }
    }

    Lines sequence(int rule, const Shape& s, int op, int32_t count, Field field = {}) {
        const At res = resultOf(s);
        AttribFrame own{};
        if (s.lhs.rfind("rv", 0) == 0 && !s.assign) {
            if (res == At::Access) own = at(sym("a"));
            if (res == At::Banked) own = at(sym("b"));
            if (res == At::Stack) own = at(nullptr, kOwnSlot);
        }
        std::vector<Leaf> leaves;
        for (int i = 0; i < 2; ++i)
            if (!s.arg[i].empty() && placeOf(s.arg[i]) != At::Tree)
                leaves.push_back(leafOf(s.arg[i], static_cast<int>(leaves.size()), res, count));
        if (field.width == 0) return code(run(2, rule, tree(op, 1, count), leaves, own).ilist);
        // The object's frame carries the field, which run() cannot set.
        std::vector<ocode*> kids;
        for (size_t i = 0; i < leaves.size(); ++i)
            kids.push_back(objLabel(var(("K" + std::to_string(i) + "_f" + std::to_string(markers_++)).c_str()), 1, "t.c"));
        sel::s_attrib_stack[0] = own;
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame f = frame(leaves[i]);
            f.ilist = kids[i];
            if (i == 0) {
                f.bit_offset = field.offset;
                f.bit_size = field.width;
                f.bit_signed = field.isSigned ? 1 : 0;
            }
            sel::s_attrib_stack[1 + i] = f;
        }
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(2, rule, tree(op, 1, count));
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return code(list);
    }

    int markers_ = 0;

    // The instructions of a sequence in the order of their first use.
    static std::vector<std::string> shapeOfCode(const Lines& code) {
        std::vector<std::string> out;
        for (const std::string& l : code) {
            const std::string m = l.substr(0, l.find(' '));
            if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
        }
        return out;
    }

    // The rule's shape; the byte of a complemented word names its operand
    // the same way, inside two operators.
    static Shape shapeFor(int rule) {
        const std::string t = sel::_string[rule];
        if (!has(t, "I_C16TO8(")) return shifttest::shapeOf(rule);
        Shape s;
        s.lhs = t.substr(0, t.find(':'));
        s.op = "I_C16TO8";
        s.arg[0] = t.substr(t.rfind('(') + 1, t.find(')') - t.rfind('(') - 1);
        s.width = 2;
        return s;
    }

    static int opCode(const std::string& name) {
        static const std::map<std::string, int> ops = {
            {"I_SHL8", I_SHL8},   {"I_SHR8", I_SHR8},   {"I_SHL8A", I_SHL8A}, {"I_SHR8A", I_SHR8A},
            {"I_COM8", I_COM8},   {"I_COM16", I_COM16}, {"I_COM24", I_COM24}, {"I_COM32", I_COM32},
            {"I_C16TO8", I_C16TO8}};
        auto it = ops.find(name);
        return it != ops.end() ? it->second : opOf(name);
    }
};

TEST_F(ShiftGoldenTest, EveryRuleMatchesItsGoldenSequence) {
    std::vector<GoldenRun> runs;
    for (int rule = 2875; rule <= 3664; ++rule) {
        ASSERT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << "rule " << rule << " has no action";
        const Shape s = shapeFor(rule);
        const int op = opCode(s.op);
        const bool counted = placeOf(s.arg[1]) == At::Tree || placeOf(s.arg[1]) == At::Icnst;
        if (has(s.arg[0], "bitf")) {
            // A field of three bits at bit 2, unsigned and signed; a
            // one-bit field at bit 3.
            const bool one = has(s.arg[0], "bitfone");
            for (bool isSigned : {false, true}) {
                const Field f = one ? Field{3, 1, isSigned} : Field{2, 3, isSigned};
                const std::string tag = std::string(isSigned ? "s" : "u") + std::to_string(f.offset) + ":" +
                                        std::to_string(f.width);
                for (int32_t n : counted ? std::vector<int32_t>{0, 3} : std::vector<int32_t>{1})
                    runs.push_back({rule, tag + (counted ? ",n=" + std::to_string(n) : ""), sequence(rule, s, op, n, f)});
            }
            continue;
        }
        if (s.arg[1].empty() || !counted) {
            runs.push_back({rule, "-", sequence(rule, s, op, 1)});
            continue;
        }
        std::vector<unsigned> counts;
        for (unsigned n = 0; n <= 8u * static_cast<unsigned>(s.width) + 1; ++n) counts.push_back(n);
        counts.push_back(255);
        counts = acceptedCounts(rule, op, counts);
        ASSERT_FALSE(counts.empty()) << "rule " << rule << " takes no count";
        std::vector<Lines> seqs;
        for (unsigned n : counts) seqs.push_back(sequence(rule, s, op, static_cast<int32_t>(n)));
        std::set<size_t> chosen = {counts.size() / 2};
        for (size_t i = 0; i < counts.size(); ++i) {
            const bool first = i == 0 || shapeOfCode(seqs[i]) != shapeOfCode(seqs[i - 1]);
            const bool last = i + 1 == counts.size() || shapeOfCode(seqs[i]) != shapeOfCode(seqs[i + 1]);
            if (first || last) chosen.insert(i);
        }
        for (size_t i : chosen) runs.push_back({rule, "n=" + std::to_string(counts[i]), seqs[i]});
    }
    GoldenFile("shift").check(runs);
}

}  // namespace
