// Fixture of the compound-assignment, bit-field and switch rule tests: the
// action fixture with an assignment node whose right kid is a byte literal,
// kid 0 given a bit-field's shape (and, where a test needs it, real code),
// and a core model with every test symbol placed.
#pragma once

#include <memory>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim.h"

struct Bits {
    int32_t offset;
    int32_t width;
    bool isSigned;
};

class CompoundTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        addSymbol("d", var("d", NEAR_RANGE));  // a second access-RAM place
    }
    // The operator node; its right kid is a literal of `literal`.
    pcodell_t* assign(int op, int32_t cop, uint32_t literal = 0) {
        pcodell_t* l = node(I_CNST8);
        pcodell_t* r = node(I_CNST8);
        r->data.expr.cnst.value.value.int32 = static_cast<int32_t>(literal);
        pcodell_t* p = owned(node(op, l, r));
        p->data.expr.cop = cop;
        return p;
    }
    // Runs the pass-2 action of `rule` with kid `field` (usually 0) shaped
    // as a bit-field; `code[i]`, when given, is kid i's code instead of a
    // marker.
    AttribFrame runBits(int rule, pcodell_t* p, const std::vector<Leaf>& leaves, Bits bits, int field = 0,
                        AttribFrame start = {}, std::vector<ocode*> codes = {}) {
        std::vector<AttribFrame> kids;
        for (size_t i = 0; i < leaves.size(); ++i) {
            kids.push_back(frame(leaves[i]));
            kids.back().ilist = i < codes.size() ? codes[i] : nullptr;
        }
        if (static_cast<size_t>(field) < kids.size()) {
            AttribFrame& k = kids[field];
            k.bit_offset = bits.offset;
            k.bit_size = bits.width;
            k.bit_signed = bits.isSigned ? 1 : 0;
        }
        return runKept(2, rule, p, kids, start);
    }
};

class CompoundSimTest : public CompoundTest {
protected:
    static constexpr uint32_t kD = 0x40;

    void resetMachine() {
        tmp_clear();  // each run takes its temporaries afresh
        sim_ = standardMachine();
        sim_->place(sym("d"), kD);
    }
    // Gives the temporary a rule took into kid i's frame an address.
    void placeTemporary(int i) {
        if (symbol* t = sel::s_attrib_stack[1 + i].sym) sim_->place(t, 0x60);
    }
    std::unique_ptr<Q8xSim> sim_;
};
