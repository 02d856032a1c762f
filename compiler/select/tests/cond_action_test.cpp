// Conditions, jumps, logical operators and 8-bit compares: the text of the
// emitted sequences for hand-set leaf frames (markers <kN> stand for the
// leaves' code), and runs of the sequences on the core model that check
// every compare against C on edge values, signed and unsigned.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"
#include "golden_file.h"

namespace {

// Leaves name "a" "a2" in access RAM and "b" "b2" "k" in banked RAM.
Leaf floating(uint32_t bits) { return floatBits(bits); }
using ::address;
Leaf address(const char* s) { return ::address(s, 0); }

class CondActionTest : public PairedOperandTest {
protected:
    pcodell_t* byteConstant(uint8_t v) {
        pcodell_t* k = node(I_CNST8);
        k->data.expr.cnst.value.value.int32 = v;
        return k;
    }

    // Runs the pass-2 action of `rule` over leaves whose frames are given
    // (each with one marker of code unless `markers` is off) and returns
    // the own frame afterwards. The caller owns the code.
    AttribFrame act(int rule, pcodell_t* p, const std::vector<AttribFrame>& leaves, AttribFrame start = {},
                    bool markers = true) {
        std::vector<AttribFrame> kids = leaves;
        for (size_t i = 0; markers && i < kids.size(); ++i) {
            symbol* marker = var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str());
            kids[i].ilist = objAppend(kids[i].ilist, objLabel(marker, 1, "t.c"));
        }
        return runOwned(2, rule, p, kids, start);
    }
    AttribFrame run(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        std::vector<AttribFrame> frames;
        for (const Leaf& l : leaves) frames.push_back(frame(l));
        AttribFrame out = act(rule, p, frames, start);
        keep(out.ilist);
        return out;
    }

    // The code as text, leaf markers as <kN>, fresh labels by their role.
    Lines code(const ocode* list, const std::map<const symbol*, std::string>& names = {}) {
        Lines lines = showKidMarkers(text(list));
        for (std::string& l : lines) {
            for (const auto& [s, name] : names) {
                size_t at = l.find(s->name);
                if (at != std::string::npos && (at + strlen(s->name) == l.size() || l[at + strlen(s->name)] == ' '))
                    l.replace(at, strlen(s->name), name);
            }
        }
        return lines;
    }

    int markers_ = 0;
};

// ---- Golden sequences ----

// The leaves of each hand-picked case; its code is the line of
// golden/cond_worked.txt keyed by the rule and the case's name.
struct Golden {
    int rule;
    const char* name;  // "-" where the rule has one case
    std::vector<Leaf> leaves;
    uint8_t leftConst = 0, rightConst = 0;  // byte-constant leaves of the pattern
};

TEST_F(CondActionTest, EightBitComparesEmitTheirSequences) {
    const Golden cases[] = {
        // signed less-than
        {1540, "-", {loc("b")}},
        {1541, "-", {loc("a", 1)}},
        {1542, "-", {loc("a"), {}}},
        {1543, "-", {loc("b"), {}}},
        {1544, "-", {loc("b")}},
        {1546, "-", {slot(4)}},
        {1548, "-", {{}, slot(2)}},
        {1551, "-", {slot(2), {}}},
        {1552, "-", {{}, slot(2)}},
        {1555, "-", {slot(1), slot(2)}},
        {1560, "-", {slot(1), loc("b")}},
        {1562, "konst(0x80)", {slot(1), konst(0x80)}},
        {1562, "konst(0x17)", {slot(1), konst(0x17)}},
        {1562, "address(k,2)", {slot(1), address("k", 2)}},
        {1563, "konst(0xFF)", {konst(0xFF), slot(1)}},
        {1563, "konst(1)", {konst(1), slot(1)}},
        {1563, "address(k)", {address("k"), slot(1)}},
        // unsigned less-than
        {1565, "-", {loc("b"), {}}},
        {1566, "-", {slot(1), slot(2)}},
        {1568, "-", {{}, slot(2)}},
        {1569, "-", {slot(1), {}}},
        {1572, "-", {{}, slot(2)}},
        {1574, "-", {{}, slot(2)}},
        {1581, "-", {slot(1), konst(9)}},
        {1582, "-", {address("k", 1), slot(1)}},
        {1583, "-", {slot(1)}},
        {1584, "-", {slot(1)}},
        // signed greater-than
        {1586, "-", {loc("b"), {}}},
        {1589, "-", {{}, slot(2)}},
        {1592, "-", {slot(1), {}}},
        {1595, "-", {{}, slot(2)}},
        {1602, "-", {slot(3)}},
        {1603, "-", {slot(3)}},
        {1604, "-", {slot(1), konst(0x90)}},
        {1605, "-", {konst(0x05), slot(1)}},
        // unsigned greater-than
        {1606, "-", {loc("a"), {}}},
        {1608, "-", {{}, konst(0x42)}},
        {1609, "-", {slot(1), slot(2)}},
        {1617, "-", {{}, slot(2)}},
        {1623, "-", {loc("b"), slot(2)}},
        {1625, "-", {konst(3), slot(2)}},
        {1626, "-", {slot(1)}},
        {1627, "-", {slot(1)}, 0, 0},
        // equality and tests
        {1629, "-", {loc("b"), {}}},
        {1631, "-", {{}, slot(2)}},
        {1634, "-", {{}, address("k")}},
        {1635, "-", {{}}, 0, 1},
        {1640, "-", {loc("b")}, 1, 0},
        {1642, "-", {slot(6)}, 1, 0},
        {1643, "-", {{}}},
        {1645, "-", {loc("b", 1)}},
        {1646, "-", {slot(2)}},
    };
    std::vector<GoldenRun> runs;
    for (const Golden& c : cases) {
        pcodell_t* p = owned(node(I_NOP, byteConstant(c.leftConst), byteConstant(c.rightConst)));
        runs.push_back({c.rule, c.name, code(run(c.rule, p, c.leaves).ilist)});
    }
    GoldenFile("cond_worked").check(runs);
}

// A byte-constant leaf of another value than the rule is for, or a float
// where a byte constant is compared, stops the compilation.
TEST_F(CondActionTest, ComparesRefuseConstantsTheyCannotHandle) {
    struct Case {
        int rule;
        std::vector<Leaf> leaves;
        uint8_t leftConst, rightConst;
    };
    const Case cases[] = {
        {1545, {slot(1)}, 0, 1},
        {1546, {slot(1)}, 2, 0},
        {1641, {slot(1)}, 0, 0},
        {1637, {loc("a")}, 0, 2},
        {1562, {slot(1), floating(0x3F800000)}, 0, 0},
        {1625, {floating(0), slot(1)}, 0, 0},
        {1634, {{}, floating(0x40000000)}, 0, 0},
    };
    for (const Case& c : cases) {
        pcodell_t* p = owned(node(I_NOP, byteConstant(c.leftConst), byteConstant(c.rightConst)));
        EXPECT_DEATH(run(c.rule, p, c.leaves), "Internal compiler error") << "rule " << c.rule;
    }
}

// ---- Compares on the core model ----

// The operand classes of a compare rule, read from the grammar's own text
// so that a wrong row in the action's table shows up here.
struct RuleShape {
    std::string result, op;
    std::vector<std::string> args;
};

RuleShape shapeOf(int rule) {
    std::string t = sel::_string[rule];
    RuleShape s;
    s.result = t.substr(0, t.find(':'));
    size_t open = t.find('(');
    s.op = t.substr(t.find("I_") + 2, open - t.find("I_") - 2);
    std::string inner = t.substr(open + 1, t.rfind(')') - open - 1);
    size_t comma = inner.find(',');
    s.args.push_back(inner.substr(0, comma));
    if (comma != std::string::npos) s.args.push_back(inner.substr(comma + 1));
    return s;
}

bool holds(const std::string& op, uint8_t l, uint8_t r) {
    const int ls = static_cast<int8_t>(l), rs = static_cast<int8_t>(r);
    if (op == "LT8S") return ls < rs;
    if (op == "GT8S") return ls > rs;
    if (op == "LT8U") return l < r;
    if (op == "GT8U") return l > r;
    if (op == "EQ8") return l == r;
    return l != 0;  // TST8
}

TEST_F(CondActionTest, EightBitComparesAnswerLikeC) {
    const uint8_t values[] = {0x00, 0x01, 0x05, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    const uint32_t slotBase = kFsr2;
    for (int rule = 1540; rule <= 1646; ++rule) {
        const RuleShape shape = shapeOf(rule);
        SCOPED_TRACE(sel::_string[rule]);
        for (int addressConst = 0; addressConst < 2; ++addressConst)
            for (uint8_t lv : values)
                for (uint8_t rv : values) {
                    std::vector<uint8_t> v = {lv, rv};
                    const bool isEq = shape.op == "EQ8";
                    std::vector<AttribFrame> leaves;
                    uint8_t leafValue[2] = {0, 0};
                    bool anyAddress = false;
                    bool marg = false;
                    sim_->set_fsr(0, kFsr0);
                    sim_->set_fsr(1, kFsr1);
                    sim_->set_fsr(2, kFsr2);
                    sim_->set_tblptr(kTblptr);
                    sim_->set_bsr(7);
                    // Reading a flag the compare did not set must not pass.
                    sim_->mem[Q8xSim::A_STATUS] = (lv ^ rv) & 1 ? 0x1F : 0x00;
                    std::vector<std::pair<uint32_t, uint8_t>> kept;  // operand bytes that must stay
                    for (size_t i = 0; i < shape.args.size(); ++i) {
                        const std::string& a = shape.args[i];
                        const char* var = i == 0 ? "a" : "a2";
                        const char* bvar = i == 0 ? "b" : "b2";
                        AttribFrame f{};
                        if (a == "I_CNST8") {
                            v[i] = isEq ? 1 : 0;
                            leafValue[i] = v[i];
                            continue;
                        }
                        if (a == "v8ram8" || a == "s8ram8") {
                            f.sym = sym(var);
                            f.offset = 0;
                            sim_->mem[sim_->address_of(f.sym)] = v[i];
                            kept.emplace_back(sim_->address_of(f.sym), v[i]);
                        } else if (a == "v8ram16") {
                            f.sym = sym(bvar);
                            sim_->mem[sim_->address_of(f.sym)] = v[i];
                            kept.emplace_back(sim_->address_of(f.sym), v[i]);
                        } else if (a == "v8stk_i") {
                            f.offset = i == 0 ? 3 : 5;
                            sim_->mem[slotBase + f.offset] = v[i];
                            kept.emplace_back(slotBase + f.offset, v[i]);
                        } else if (a == "wreg") {
                            sim_->set_w(v[i]);
                        } else if (a == "rv8fsr0") {
                            sim_->mem[kFsr0] = v[i];
                            kept.emplace_back(kFsr0, v[i]);
                        } else if (a == "rv8tblptr") {
                            sim_->rom[kTblptr] = v[i];
                        } else if (a == "marg8") {
                            sim_->mem[kFsr1 - 1] = v[i];
                            marg = true;
                        } else if (a == "gcnst") {
                            if (addressConst) {
                                f.gcnst.type = sel::RELOC_CONST;
                                f.gcnst.sym = sym("k");
                                f.gcnst.offset = 3;
                                sim_->place(sym("k"), 0x4400u + static_cast<uint8_t>(v[i] - 3));
                                anyAddress = true;
                            } else {
                                f.gcnst.type = sel::INT_CONST;
                                // Only the low byte takes part.
                                f.gcnst.value = 0x1200 | v[i];
                            }
                        } else {
                            FAIL() << "unknown operand class " << a;
                        }
                        leaves.push_back(f);
                    }
                    if (addressConst && !anyAddress) continue;
                    if (shape.args[0] == "I_CNST8" && shape.args.size() > 1 && shape.args[1] == "I_CNST8") continue;
                    pcodell_t* p = owned(node(I_NOP, byteConstant(leafValue[0]), byteConstant(leafValue[1])));
                    ocode* list = act(rule, p, leaves, {}, false).ilist;
                    // The model has no FSR arithmetic: take the argument
                    // off the stack where the code does.
                    for (ocode* n = list; n; n = n->next)
                        if (n->type == OC_INST && n->data.inst.ins->opcode == SUBFSR) {
                            n->data.inst.ins->opcode = NOP;
                            sim_->set_fsr(1, kFsr1 - 1);
                        }
                    Q8xSim::Result r = sim_->run(list);
                    objFree(list);
                    ASSERT_TRUE(r.ok) << r.error;
                    ASSERT_EQ(r.exit, nullptr);
                    const bool want = holds(shape.op, v[0], shape.args.size() > 1 ? v[1] : 0);
                    bool got = false;
                    if (shape.result == "bcarry") got = sim_->flag(Q8xSim::C);
                    if (shape.result == "bncarry") got = !sim_->flag(Q8xSim::C);
                    if (shape.result == "bzero") got = sim_->flag(Q8xSim::Z);
                    if (shape.result == "bnzero") got = !sim_->flag(Q8xSim::Z);
                    ASSERT_EQ(got, want) << "L=" << int(v[0]) << " R=" << int(v[1]) << (addressConst ? " (address)" : "");
                    // The compare reads its operands and leaves them, and the
                    // pointer registers, as they were.
                    for (const auto& [at, byte] : kept) ASSERT_EQ(sim_->mem[at], byte) << "byte at " << at;
                    ASSERT_EQ(sim_->fsr(0), kFsr0);
                    ASSERT_EQ(sim_->tblptr(), kTblptr);
                    ASSERT_EQ(sim_->fsr(1), marg ? kFsr1 - 1 : kFsr1);
                }
    }
}

// ---- Consumers of conditions ----

// The set-up of each hand-picked case; its code is the line of
// golden/cond_consumer_worked.txt keyed by the rule and the case's name;
// its labels are else, end, target (the node's), T and F (the frames').
struct ConsumerCase {
    int rule;
    const char* name;        // "-" where the rule has one case
    int op;                  // the node's operator
    std::vector<Leaf> leaves;
    Leaf destination;        // handed down in the own frame
    int jumpFalse;           // the own frame's word 14
};

TEST_F(CondActionTest, ConditionConsumersEmitTheirSequences) {
    symbol* elseLbl = sym_temp_label(1, "t.c");
    symbol* endLbl = sym_temp_label(1, "t.c");
    symbol* target = sym_temp_label(1, "t.c");
    symbol* t = sym_temp_label(1, "t.c");
    symbol* f = sym_temp_label(1, "t.c");
    const std::map<const symbol*, std::string> names = {
        {elseLbl, "else"}, {endLbl, "end"}, {target, "target"}, {t, "T"}, {f, "F"}};
    const ConsumerCase cases[] = {
        // conditional values: skip the first arm when the condition fails
        {1455, "-", I_COND32, {{}, {}, {}}, {}, 0},
        {1457, "-", I_COND32, {{}, {}, {}}, {}, 0},
        {1473, "-", I_CONDX, {{}, {}, {}}, {}, 0},
        {1648, "-", I_COND8, {{}, {}, {}}, {}, 0},
        {1652, "-", I_COND8, {{}, {}, {}}, {}, 0},
        {2160, "-", I_COND24, {{}, {}, {}}, {}, 0},
        {1651, "-", I_CONDSEP, {{}, {}, {}}, {}, 0},
        {1978, "-", I_CONDSEP, {{}, {}, {}}, {}, 0},
        // jumps
        {1475, "-", I_JMP, {}, {}, 0},
        {1476, "-", I_IF, {{}}, {}, 0},
        {1477, "-", I_IF, {{}}, {}, 0},
        {1478, "-", I_IF, {{}}, {}, 0},
        {1479, "-", I_IF, {{}}, {}, 0},
        {1528, "-", I_IF, {{}}, {}, 0},
        // tests and negations add nothing
        {1480, "-", I_TST8, {{}}, {}, 0},
        {1487, "-", I_TST16, {{}}, {}, 0},
        {1491, "-", I_LNOT, {{}}, {}, 0},
        {1492, "-", I_LNOT, {{}}, {}, 0},
        {1529, "-", I_TST8, {{}}, {}, 0},
        {1536, "-", I_NOP, {{}}, {}, 0},
        {1538, "-", I_TST8, {{}}, {}, 0},
        // values from conditions
        {1494, "-", I_NOP, {{}}, loc("a"), 0},
        {1500, "-", I_NOP, {{}}, loc("b"), 0},
        {1502, "-", I_NOP, {{}}, loc("b", 2), 0},
        {1516, "-", I_NOP, {{}}, loc("a"), 0},
        {1493, "-", I_NOP, {{}}, {}, 0},
        {1513, "-", I_NOP, {{}}, loc("b"), 0},
        {1518, "-", I_NOP, {{}}, loc("a"), 0},
        // conversions
        {1524, "-", I_NOP, {{}}, {}, 0},
        {1527, "-", I_NOP, {{}}, {}, 0},
        {1530, "jumpFalse=0", I_NOP, {{}}, {}, 0},
        {1530, "jumpFalse=1", I_NOP, {{}}, {}, 1},
        {1531, "jumpFalse=0", I_NOP, {{}}, {}, 0},
        {1531, "jumpFalse=1", I_NOP, {{}}, {}, 1},
        {1532, "jumpFalse=0", I_NOP, {{}}, {}, 0},
        {1532, "jumpFalse=1", I_NOP, {{}}, {}, 1},
        {1533, "jumpFalse=0", I_NOP, {{}}, {}, 0},
        {1533, "jumpFalse=3", I_NOP, {{}}, {}, 3},
        // or of tested bytes
        {1537, "-", I_TST8, {loc("b", 2)}, {}, 0},
    };
    std::vector<GoldenRun> runs;
    for (const ConsumerCase& c : cases) {
        pcodell_t* p = owned(node(c.op));
        // Conditional values carry their two labels, the others their
        // target, in storage the two share.
        if ((c.op >= I_COND && c.op <= I_CONDX) || c.op == I_CONDSEP) {
            p->data.cond.false_label = elseLbl;
            p->data.cond.end_label = endLbl;
        } else {
            p->data.jmp.label = target;
        }
        AttribFrame start = frame(c.destination);
        start.true_lbl = t;
        start.false_lbl = f;
        start.branch_on_false = c.jumpFalse;
        std::vector<AttribFrame> leaves;
        for (const Leaf& l : c.leaves) {
            AttribFrame k = frame(l);
            k.true_lbl = t;  // as the consumer's early action gave them
            k.false_lbl = f;
            leaves.push_back(k);
        }
        runs.push_back({c.rule, c.name, code(keep(act(c.rule, p, leaves, start).ilist), names)});
    }
    GoldenFile("cond_consumer_worked").check(runs);
}

// && and || keep what their early action built (the left operand and the
// label between) and add the right operand; a further byte of an or chain
// is read from the variable the tree names.
TEST_F(CondActionTest, LogicalPairsAndByteOrs) {
    pcodell_t* p = owned(node(I_LAND));
    symbol* between = var("between");
    for (int rule : {1534, 1535}) {
        AttribFrame start{};
        start.ilist = objLabel(between, 1, "t.c");
        EXPECT_EQ(code(keep(act(rule, p, {AttribFrame{}, AttribFrame{}}, start).ilist)),
                  (Lines{"OC_LABEL: between", "<k1>"}))
            << rule;
    }

    pcodell_t* id = node(I_IDRAM16);
    id->data.expr.var.sym = sym("b2");
    pcodell_t* orNode = owned(node(I_LOR, node(I_NOP), node(I_TST8, node(I_IND8RAM16, id))));
    EXPECT_EQ(code(keep(act(1539, orNode, {AttribFrame{}}).ilist)),
              (Lines{"<k0>", "movlb high( b2 )", "iorwf b2, 0, 1"}));
}

// Every way a condition becomes a number, run on the core model for both
// states of its flag: the destination holds exactly 0 or 1, whatever the
// condition's code left selected as the bank.
TEST_F(CondActionTest, ConditionValuesAreZeroOrOne) {
    for (int rule = 1493; rule <= 1523; ++rule) {
        std::string text = sel::_string[rule];
        SCOPED_TRACE(text);
        const std::string cls = text.substr(text.find(": ") + 2);
        const int bytes = rule == 1493 ? 1 : text[2] == '1' ? 2 : text[2] == '2' ? 3 : 4;
        const bool banked = text.find("ram16:") != std::string::npos;
        symbol* d = sym(banked ? "b" : "a");
        for (int state = 0; state < 2; ++state) {
            AttribFrame start{};
            start.sym = d;
            AttribFrame k{};
            bool want;
            uint8_t status = 0;
            if (cls == "logic") {
                // The condition jumps to its true label when Z is set.
                k.true_lbl = sym_temp_label(1, "t.c");
                k.false_lbl = sym_temp_label(1, "t.c");
                k.ilist = objBZSymbol(k.true_lbl, 1, "t.c");
                status = state ? Q8xSim::Z : 0;
                want = state;
            } else {
                const bool carry = cls == "bcarry" || cls == "bncarry";
                status = state ? (carry ? Q8xSim::C : Q8xSim::Z) : 0;
                want = cls == "bcarry" || cls == "bzero" ? state : !state;
                // The other flag holds the opposite, to catch a wrong read.
                status |= state ? 0 : (carry ? Q8xSim::Z : Q8xSim::C);
            }
            sim_->put(sim_->address_of(d), 4, 0xA5A5A5A5u);
            sim_->set_w(0x5A);
            sim_->set_bsr(7);
            sim_->mem[Q8xSim::A_STATUS] = status;
            ocode* list = act(rule, owned(node(I_NOP)), {k}, start, false).ilist;
            Q8xSim::Result r = sim_->run(list);
            objFree(list);
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.exit, nullptr);
            if (rule == 1493) {
                EXPECT_EQ(sim_->w(), want ? 1 : 0);
                continue;
            }
            EXPECT_EQ(sim_->get(sim_->address_of(d), bytes), want ? 1u : 0u) << "flag state " << state;
            if (bytes < 4) {
                EXPECT_EQ(sim_->mem[sim_->address_of(d) + bytes], 0xA5) << "byte after the value";
            }
        }
    }
}

// ---- Whole if statements through the matcher and the reducer ----

// if (c) s as the front end builds it: an I_IF on the negated test of c that
// jumps over s to the label after it. The statement's code runs on the
// core model with the operands in stack slots 0, 1 and 2; it must reach
// the label exactly when c fails.
TEST_F(CondActionTest, IfStatementsBranchLikeC) {
    auto slotValue = [&](int k) {
        symbol* v = var(("slot" + std::to_string(k) + "_" + std::to_string(markers_++)).c_str(), FAR_RANGE, AUTO);
        v->data.var.offset = k;
        pcodell_t* id = node(I_IDSTK);
        id->data.expr.var.sym = v;
        return node(I_IND8RAM16, id);
    };
    auto cmp = [&](int op, int l, int r) { return node(I_TST8, node(op, slotValue(l), slotValue(r))); };
    auto cmpConst = [&](int op, int l, uint8_t k) { return node(I_TST8, node(op, slotValue(l), byteConstant(k))); };
    auto notOf = [&](pcodell_t* c) { return node(I_TST8, node(I_LNOT, c)); };

    struct Case {
        const char* text;
        std::function<pcodell_t*()> build;
        std::function<bool(uint8_t, uint8_t, uint8_t)> holds;
    };
    using S = int8_t;
    const Case cases[] = {
        {"p < q unsigned", [&] { return cmp(I_LT8U, 0, 1); }, [](uint8_t p, uint8_t q, uint8_t) { return p < q; }},
        {"p < q signed", [&] { return cmp(I_LT8S, 0, 1); }, [](uint8_t p, uint8_t q, uint8_t) { return S(p) < S(q); }},
        {"p > q unsigned", [&] { return cmp(I_GT8U, 0, 1); }, [](uint8_t p, uint8_t q, uint8_t) { return p > q; }},
        {"p > q signed", [&] { return cmp(I_GT8S, 0, 1); }, [](uint8_t p, uint8_t q, uint8_t) { return S(p) > S(q); }},
        {"p > 0 signed", [&] { return cmpConst(I_GT8S, 0, 0); }, [](uint8_t p, uint8_t, uint8_t) { return S(p) > 0; }},
        {"p == 1", [&] { return cmpConst(I_EQ8, 0, 1); }, [](uint8_t p, uint8_t, uint8_t) { return p == 1; }},
        {"!(p < q) signed", [&] { return notOf(cmp(I_LT8S, 0, 1)); },
         [](uint8_t p, uint8_t q, uint8_t) { return !(S(p) < S(q)); }},
        {"p < q && q < r", [&] { return node(I_TST8, node(I_LAND, cmp(I_LT8U, 0, 1), cmp(I_LT8U, 1, 2))); },
         [](uint8_t p, uint8_t q, uint8_t r) { return p < q && q < r; }},
        {"p > q || q == 1", [&] { return node(I_TST8, node(I_LOR, cmp(I_GT8U, 0, 1), cmpConst(I_EQ8, 1, 1))); },
         [](uint8_t p, uint8_t q, uint8_t) { return p > q || q == 1; }},
        {"!(p < q && q > r) || p == 1",
         [&] {
             pcodell_t* both = node(I_TST8, node(I_LAND, cmp(I_LT8S, 0, 1), cmp(I_GT8S, 1, 2)));
             return node(I_TST8, node(I_LOR, notOf(both), cmpConst(I_EQ8, 0, 1)));
         },
         [](uint8_t p, uint8_t q, uint8_t r) { return !(S(p) < S(q) && S(q) > S(r)) || p == 1; }},
    };
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        symbol* after = sym_temp_label(1, "t.c");
        pcodell_t* tree = owned(node(I_IF, node(I_TST8, node(I_LNOT, c.build()))));
        tree->data.jmp.label = after;
        sel::selectStatement(tree);
        ocode* list = keep(sel::s_attrib_stack[0].ilist);
        sel::s_attrib_stack[0].ilist = nullptr;
        for (uint8_t p : values)
            for (uint8_t q : values)
                for (uint8_t r : values) {
                    sim_->set_fsr(1, kFsr1);
                    sim_->set_fsr(2, kFsr2);
                    sim_->mem[kFsr2] = p;
                    sim_->mem[kFsr2 + 1] = q;
                    sim_->mem[kFsr2 + 2] = r;
                    sim_->mem[Q8xSim::A_STATUS] = (p ^ q ^ r) & 1 ? 0x1F : 0;
                    Q8xSim::Result run = sim_->run(list);
                    ASSERT_TRUE(run.ok) << run.error;
                    ASSERT_EQ(run.exit == after, !c.holds(p, q, r))
                        << "p=" << int(p) << " q=" << int(q) << " r=" << int(r) << "\n"
                        << ::testing::PrintToString(code(list));
                    ASSERT_TRUE(run.exit == nullptr || run.exit == after);
                }
    }
}

// Every rule of these families has its code: none may stop a unit as not
// available in this build.
TEST_F(CondActionTest, EveryConditionRuleHasCode) {
    const std::pair<int, int> ranges[] = {{1455, 1653}, {1969, 1978}, {2155, 2164}};
    for (const auto& [lo, hi] : ranges)
        for (int rule = lo; rule <= hi; ++rule)
            EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[2][rule], nullptr) << sel::_string[rule];
}

}  // namespace
