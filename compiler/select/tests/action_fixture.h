// Fixture of the rule-action tests: leaf frames set by hand, each bringing
// one marker of code (<k0>, <k1>, ...), one action run over them, and the
// resulting code as text, so the order of the leaves' code and the rule's
// own code is visible.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "actions/actions.h"
#include "kid_markers.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/genlayer.h"
#include "compiler/back/tests/back_test_util.h"
#include "compiler/back/tests/q8x_sim.h"
#include "pcodell_access.h"
#include "reduce.h"

using sel::AttribFrame;

// The parts' lines one after another.
inline Lines concatLines(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// How a test names a leaf's frame: a location (symbol name and offset), a
// stack slot, a general constant, an aggregate's size or a byte constant;
// every leaf brings one marker of code.
struct Leaf {
    const char* sym = nullptr;  // "a" access byte, "b" "c" banked bytes, "p" banked pointer, "r" program memory
    int32_t offset = 0;
    int32_t ctype = -1;  // general constant kind, -1: none
    int32_t cvalue = 0;
    const char* csym = nullptr;  // address constant's symbol
    int32_t size = 0;
    int32_t icnst = 0;
};

inline Leaf loc(const char* s, int32_t off = 0) { return Leaf{s, off}; }
inline Leaf slot(int32_t k) { return Leaf{nullptr, k}; }
inline Leaf konst(int32_t v) { return Leaf{nullptr, 0, sel::INT_CONST, v}; }
inline Leaf floatBits(uint32_t bits) { return Leaf{nullptr, 0, sel::FLOAT_CONST, static_cast<int32_t>(bits)}; }
inline Leaf address(const char* s, int32_t off) { return Leaf{nullptr, off, sel::RELOC_CONST, 0, s}; }
inline Leaf aggregate(const char* s, int32_t size) { return Leaf{s, 0, -1, 0, nullptr, size}; }
inline Leaf byteValue(int32_t v) { return Leaf{nullptr, 0, -1, 0, nullptr, 0, v}; }

// The own rules of the non-extended grammar (those whose code is not the
// extended grammar's) in lo..hi, each expected to have every action the
// grammar lists for it; `early` counts their pass-0/1 actions.
struct OwnRules {
    int own = 0;
    int early = 0;
};
inline OwnRules expectOwnRulesBound(int lo, int hi) {
    OwnRules r;
    for (int n = lo; n <= hi; ++n) {
        if (sel::_paired[n] != 0 || !(sel::_action_passes[n] & 4)) continue;
        ++r.own;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2 || (sel::_action_passes[n] & (1 << pass))) {
                r.early += pass < 2;
                EXPECT_NE(sel::ActionTables<pcodell_t>::tbl[pass][n], nullptr) << "rule " << n << " pass " << pass;
            }
        }
    }
    return r;
}

class ActionTest : public BackTest {
public:
    // Where standardMachine() puts the operands and pointer registers.
    static constexpr uint16_t kFsr0 = 0x150, kFsr1 = 0x1C0, kFsr2 = 0x180;
    static constexpr uint32_t kTblptr = 0x1234;
    static constexpr uint32_t kA = 0x20, kB = 0x2A0, kC = 0x3B0, kP = 0x4C0;

protected:
    void SetUp() override {
        BackTest::SetUp();
        sel::act::registerBuiltActions();
        sel::act::wireCompilerHooks();
        syms_["a"] = var("a", NEAR_RANGE);
        syms_["b"] = var("b");
        syms_["c"] = var("c");
        syms_["p"] = var("p");
        syms_["r"] = var("r");
        tmp_enter_main();
    }
    void TearDown() override {
        tmp_exit_main();
        for (pcodell_t* n : nodes_) pcodellFreeTree(n);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        BackTest::TearDown();
    }

    symbol* sym(const char* name) { return name ? syms_.at(name) : nullptr; }

    // The machine rule sequences run on: "a" in access RAM, "b", "c" and
    // "p" each in a bank of its own, the FSRs and TBLPTR at known places,
    // and BSR on a bank no operand lives in, so a missing bank selection
    // shows in the result.
    std::unique_ptr<Q8xSim> standardMachine() {
        auto sim = std::make_unique<Q8xSim>();
        sim->place(sym("a"), kA);
        sim->place(sym("b"), kB);
        sim->place(sym("c"), kC);
        sim->place(sym("p"), kP);
        sim->set_fsr(0, kFsr0);
        sim->set_fsr(1, kFsr1);
        sim->set_fsr(2, kFsr2);
        sim->set_tblptr(kTblptr);
        sim->set_bsr(7);
        return sim;
    }
    // Another symbol a fixture's leaves may name.
    void addSymbol(const char* name, symbol* s) { syms_[name] = s; }
    // A general-constant leaf standing for the value v: the integer, or with
    // `address` the address k + 3, "k" placed in the model so that it is v.
    void setGeneralConstant(AttribFrame& f, uint32_t v, bool address, Q8xSim& sim) {
        if (address) {
            f.gcnst.type = sel::RELOC_CONST;
            f.gcnst.sym = sym("k");
            f.gcnst.offset = 3;
            sim.place(sym("k"), (v - 3) & 0xFFFFFF);
        } else {
            f.gcnst.type = sel::INT_CONST;
            f.gcnst.value = static_cast<int32_t>(v);
        }
    }
    // The second operands of the compares and conditions: "a2" in access
    // RAM, "b2" and "k" banked.
    void addSecondOperands() {
        addSymbol("a2", var("a2", NEAR_RANGE));
        addSymbol("b2", var("b2"));
        addSymbol("k", var("k"));
    }

    // A frame naming sym+off, as a leaf or a destination hands it down.
    static AttribFrame at(symbol* s, int32_t off = 0) {
        AttribFrame f{};
        f.sym = s;
        f.offset = off;
        return f;
    }

    AttribFrame frame(const Leaf& l) {
        AttribFrame f{};
        f.sym = sym(l.sym);
        f.offset = l.offset;
        f.size = l.size;
        f.icnst = l.icnst;
        f.gcnst.type = l.ctype;
        f.gcnst.value = l.cvalue;
        f.gcnst.sym = sym(l.csym);
        f.gcnst.offset = l.offset;
        return f;
    }

    pcodell_t* node(int op, pcodell_t* left = nullptr, pcodell_t* right = nullptr) {
        pcodell_t* n = pcodell_create(op, left, right, 7, "t.c");
        return n;
    }
    // The test's tree, freed at its end; a kid the test owned goes with it.
    pcodell_t* owned(pcodell_t* n) {
        nodes_.erase(n->left);
        nodes_.erase(n->right);
        nodes_.insert(n);
        return n;
    }

    // Runs one action of `rule` over leaf frames as given (each with its own
    // code list, if any); the own frame starts as `start`. Returns the own
    // frame afterwards; its code is the caller's.
    AttribFrame runOwned(int pass, int rule, pcodell_t* p, const std::vector<AttribFrame>& kids,
                         AttribFrame start = {}) {
        sel::s_attrib_stack[0] = start;
        for (size_t i = 0; i < kids.size(); ++i) sel::s_attrib_stack[1 + i] = kids[i];
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::runAction<pcodell_t>(pass, rule, p);
        AttribFrame out = sel::s_attrib_stack[0];
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }
    // The same, the pass-2 code kept for the test's end.
    AttribFrame runKept(int pass, int rule, pcodell_t* p, const std::vector<AttribFrame>& kids,
                        AttribFrame start = {}) {
        AttribFrame out = runOwned(pass, rule, p, kids, start);
        if (pass == 2) keep(out.ilist);
        return out;
    }

    // The frame of leaf `i` bringing its marker <ki> as its code.
    AttribFrame markedFrame(const Leaf& l, size_t i) {
        AttribFrame f = frame(l);
        symbol* marker = var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str());
        f.ilist = objLabel(marker, 1, "t.c");
        return f;
    }

    // Runs one action of `rule` over the leaves, each bringing its marker;
    // the own frame starts as `start`. Returns the own frame afterwards; its
    // code is kept for the test's end.
    // A `size` other than 0 is every leaf's value_size (the byte count of an
    // aggregate); else each leaf keeps its own.
    AttribFrame run(int pass, int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {},
                    int32_t size = 0) {
        std::vector<AttribFrame> kids;
        for (size_t i = 0; i < leaves.size(); ++i) {
            kids.push_back(markedFrame(leaves[i], i));
            if (size != 0) kids.back().size = size;
        }
        return runKept(pass, rule, p, kids, start);
    }

    // The code as text, with leaf markers shown as <kN>.
    static Lines code(const ocode* list) {
        return showKidMarkers(text(list));
    }

private:
    std::map<std::string, symbol*> syms_;
    std::unordered_set<pcodell_t*> nodes_;
    int markers_ = 0;
};

// Two-operand rules over "a" "a2" in access RAM and "b" "b2" "k" banked, with
// a core model that has them at fixed places.
class PairedOperandTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSecondOperands();
        sim_ = std::make_unique<Q8xSim>();
        sim_->place(sym("a"), 0x20);
        sim_->place(sym("a2"), 0x28);
        sim_->place(sym("b"), 0x2A0);
        sim_->place(sym("b2"), 0x3B0);
    }
    void TearDown() override {
        sim_.reset();
        ActionTest::TearDown();
    }

    std::unique_ptr<Q8xSim> sim_;
};
