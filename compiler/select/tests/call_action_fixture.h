// Fixture of the call, argument, return and member action tests: a rule's
// action runs over hand-set leaf frames whose code lists are single markers
// (<k0>, <k1>, ...), so the order of the leaves' code, the markers of live
// temporaries and the rule's own code are all visible in the text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/genlayer.h"
#include "compiler/back/tests/back_test_util.h"
#include "pcodell_access.h"
#include "reduce.h"

namespace calltest {

using sel::AttribFrame;

// A leaf's frame: a location (symbol name and offset), a stack slot, a
// general constant, an aggregate's size or a byte constant.
struct Leaf {
    const char* sym = nullptr;  // "a" access byte, "b" "c" "p" banked, "f" function, "rv" return area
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

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Lines repeat(int n, const Lines& l) {
    Lines out;
    for (int i = 0; i < n; ++i) out = out + l;
    return out;
}

class ActionFixture : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        sel::act::registerBuiltActions();
        sel::act::wireCompilerHooks();
        syms_["a"] = var("a", NEAR_RANGE);
        syms_["b"] = var("b");
        syms_["c"] = var("c");
        syms_["p"] = var("p");
        syms_["f"] = function("f", 0);
        syms_["rv"] = RETVALsym;
        ret_ = sym_temp_label(1, "t.c");
        tmp_enter_main();
    }
    void TearDown() override {
        tmp_exit_main();
        for (pcodell_t* n : nodes_) pcodellFreeTree(n);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        BackTest::TearDown();
    }

    symbol* sym(const char* name) { return name ? syms_.at(name) : nullptr; }
    // The return label of the function the return rules stand in.
    symbol* retLabelSym() const { return ret_; }
    std::string retLabel() const { return ret_->name; }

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

    // A tree node released at the test's end, with its kids.
    pcodell_t* owned(int op, pcodell_t* left = nullptr, pcodell_t* right = nullptr) {
        pcodell_t* n = pcodell_create(op, left, right, 7, "t.c");
        nodes_.push_back(n);
        return n;
    }

    // Runs one action of `rule` over the leaves; the own frame starts as
    // `start` (its code list as the first pass left it). Returns the own
    // frame afterwards; its code is kept for the test's end.
    AttribFrame run(int pass, int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        sel::s_attrib_stack[0] = start;
        for (size_t i = 0; i < leaves.size(); ++i) {
            AttribFrame f = frame(leaves[i]);
            symbol* marker = var(("K" + std::to_string(i) + "_" + std::to_string(markers_++)).c_str());
            f.ilist = objLabel(marker, 1, "t.c");
            sel::s_attrib_stack[1 + i] = f;
        }
        sel::s_attrib_stack_tos = sel::s_attrib_stack + 1;
        sel::ActionTables<pcodell_t>::tbl[pass][rule](p);
        AttribFrame out = sel::s_attrib_stack[0];
        if (pass == 2) keep(out.ilist);
        sel::s_attrib_stack_tos = sel::s_attrib_stack;
        return out;
    }

    // A call's two passes: the first leaves its marker in the own frame.
    AttribFrame runCall(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        AttribFrame marked = run(0, rule, p, leaves, start);
        return run(2, rule, p, leaves, marked);
    }

    // The code as text, with leaf markers shown as <kN>.
    static Lines code(const ocode* list) {
        Lines lines = text(list);
        for (std::string& l : lines)
            if (l.rfind("OC_LABEL: K", 0) == 0) l = "<k" + l.substr(11, l.find('_', 11) - 11) + ">";
        return lines;
    }

private:
    std::map<std::string, symbol*> syms_;
    std::vector<pcodell_t*> nodes_;
    symbol* ret_ = nullptr;
    int markers_ = 0;
};

}  // namespace calltest
