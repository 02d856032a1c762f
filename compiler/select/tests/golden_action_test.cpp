// Every compound-assignment and bit-field rule's exact code: one golden
// sequence per rule in golden/compound_bitfield.txt, its leaves read off the
// rule's text (kid code shown as markers), reviewed against the rule
// tables. The core-model tests beside this one show what the sequences
// compute.
#include <string>
#include <utility>
#include <vector>

#include "compound_fixture.h"
#include "golden_file.h"
#include "grammar_tables.h"

namespace {

// A constant that meets the byte rule's condition.
uint32_t literalOf(int rule) {
    if ((rule >= 2610 && rule <= 2614) || (rule >= 2642 && rule <= 2646)) return 0xFC;
    if ((rule >= 2647 && rule <= 2651) || (rule >= 2662 && rule <= 2671)) return 1;
    if (rule >= 2652 && rule <= 2656) return 0xFF;
    return 4;
}
// The leaf a pattern part stands for; `first` for kid 0.
Leaf leafFor(const std::string& part, bool first, bool compound) {
    auto has = [&](const char* s) { return part.find(s) != std::string::npos; };
    if (has("stk_i")) return slot(5);
    if (has("fsr0") || has("tblptr") || has("wreg") || has("marg")) return Leaf{};
    if (has("icnst")) return byteValue(compound ? 0x010203FF : 5);
    if (part == "gcnst") return konst(0x1234);
    if (has("ram16") || has("RAM16")) return loc(first ? "b" : "c");
    if (has("rom")) return loc("r");
    return loc("a", first ? 0 : 1);
}

class GoldenTest : public CompoundTest {
protected:
    // The rule's code over the leaves its text names.
    Lines run(int rule) {
        const std::string text = sel::_string[rule];
        const bool compound = rule < 2900;
        const size_t open = text.find('(');
        const std::string args =
            open == std::string::npos ? text.substr(text.find(':') + 2) : text.substr(open + 1, text.size() - open - 2);
        size_t comma = std::string::npos;
        int depth = 0;
        for (size_t i = 0; i < args.size() && comma == std::string::npos; ++i) {
            if (args[i] == '(') ++depth;
            if (args[i] == ')') --depth;
            if (args[i] == ',' && depth == 0) comma = i;
        }
        std::vector<Leaf> leaves{leafFor(args.substr(0, comma), true, compound)};
        if (comma != std::string::npos && args.substr(comma + 1).find("I_CNST8") == std::string::npos)
            leaves.push_back(leafFor(args.substr(comma + 1), false, compound));

        tmp_clear();
        AttribFrame own{};
        const std::string result = text.substr(0, text.find(':'));
        if (result.rfind("rv", 0) == 0 && result.find("ram16") != std::string::npos) own.sym = sym("p");
        if (result.rfind("rv", 0) == 0 && result.find("ram8") != std::string::npos) own.sym = sym("d");
        std::vector<AttribFrame> kids;
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame f = frame(leaves[i]);
            f.ilist = objLabel(var(("K" + std::to_string(i) + "_" + std::to_string(rule)).c_str()), 1, "t.c");
            f.bit_offset = i == 0 ? 3 : 5;
            f.bit_size = 1;
            kids.push_back(f);
        }
        AttribFrame& field = kids[0];
        if ((rule >= 3990 && rule <= 4004) || (rule >= 4037 && rule <= 4040) || rule >= 4057) field.bit_size = 3;
        if (compound) {
            field.bit_offset = 2;
            field.bit_size = 3;
        }
        const int32_t cop = rule == 2706 || rule == 2708 || rule == 2710 ? B_XOR : B_ADD;
        pcodell_t* p = assign(I_MOV8, cop, compound ? literalOf(rule) : 5);
        return code(runKept(2, rule, p, kids, own).ilist);
    }
};

// Rules 2583-2874 and 3939-4068, the member and field rules (3943-3958) and
// the complemented one-bit fields (4005-4020) aside, which emit no code of
// their own. Leaves: a byte constant that meets the rule's condition, an
// operand's leaf by its class, a destination field at bit 3 (bit 2 and 3
// bits wide for the byte rules' fields), a source bit at 5.
TEST_F(GoldenTest, EveryRuleEmitsItsSequence) {
    const std::pair<int, int> ranges[] = {{2583, 2874}, {3939, 3942}, {3959, 4004}, {4021, 4068}};
    std::vector<GoldenRun> runs;
    for (const auto& [first, last] : ranges)
        for (int rule = first; rule <= last; ++rule) runs.push_back({rule, "-", run(rule)});
    GoldenFile("compound_bitfield").check(runs);
}

}  // namespace
