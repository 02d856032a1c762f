// Fixture of the call, argument, return and member action tests: a rule's
// action runs over hand-set leaf frames whose code lists are single markers
// (<k0>, <k1>, ...), so the order of the leaves' code, the markers of live
// temporaries and the rule's own code are all visible in the text.
#pragma once

#include "action_fixture.h"

namespace calltest {

using sel::AttribFrame;
using ::address;
using ::aggregate;
using ::byteValue;
using ::floatBits;
using ::konst;
using ::Leaf;
using ::loc;
using ::slot;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Lines repeat(int n, const Lines& l) {
    Lines out;
    for (int i = 0; i < n; ++i) out = out + l;
    return out;
}

// Besides the shared leaves, "f" names a function and "rv" the return area.
class ActionFixture : public ::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSymbol("f", function("f", 0));
        addSymbol("rv", RETVALsym);
        ret_ = sym_temp_label(1, "t.c");
    }

    // The return label of the function the return rules stand in.
    symbol* retLabelSym() const { return ret_; }
    std::string retLabel() const { return ret_->name; }

    // A tree node released at the test's end, with its kids.
    using ActionTest::owned;
    pcodell_t* owned(int op, pcodell_t* left = nullptr, pcodell_t* right = nullptr) {
        return owned(node(op, left, right));
    }

    // A call's two passes: the first leaves its marker in the own frame.
    AttribFrame runCall(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, AttribFrame start = {}) {
        AttribFrame marked = run(0, rule, p, leaves, start);
        return run(2, rule, p, leaves, marked);
    }

private:
    symbol* ret_ = nullptr;
};

}  // namespace calltest
