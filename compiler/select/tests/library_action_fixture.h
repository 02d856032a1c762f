// Rule-action tests of the non-extended build whose code calls the math
// library: the standard machine with the fixed-memory library bound, frames
// naming a symbol, and a run that must end normally with FSR2 where it
// started.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "action_fixture.h"
#include "golden_file.h"
#include "compiler/back/tests/q8x_mathlib.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"

// The fixed-memory library with its float routines (and, with `compares`,
// its float compares) leaving FSR0, TBLPTR and TABLAT changed, as a routine
// may: code that counts on them across a call shows.
inline void bindCarelessFloatRoutines(Q8xSim& sim, bool compares) {
    bindFixedMathLibrary(sim);
    std::vector<std::pair<symbol*, const char*>> routines = {
        {FPA32sym, "FPA32"}, {FPS32sym, "FPS32"}, {FPM32sym, "FPM32"}, {FPD32sym, "FPD32"}};
    if (compares)
        routines.insert(routines.end(), {{TALT32sym, "TALTB32"}, {TAGT32sym, "TAGTB32"}, {TAEQ32sym, "TAEQB32"}});
    for (const auto& [s, name] : routines) {
        sim.bind(s, [name = std::string(name)](Q8xSim& m) {
            mathlib::FixedAccess acc;
            acc.read = [&m](uint16_t at) { return m.mem[at & 0xFFF]; };
            acc.write = [&m](uint16_t at, uint8_t v) { m.mem[at & 0xFFF] = v; };
            acc.w = m.w();
            ASSERT_TRUE(mathlib::runFixedRoutine(name, mathlib::FixedLayout{}, acc)) << name;
            m.set_w(acc.w);
            m.set_fsr(0, 0x0E0);
            m.set_tblptr(0x7777);
            m.mem[Q8xSim::A_TABLAT] = 0x99;
        });
    }
}

class LibraryActionTest : public ActionTest {
protected:
    // The node a byte rule matched: `op` over two byte constants c (a rule
    // reads the one its pattern names), with the operator kind cop.
    pcodell_t* opNode(int op, int32_t cop = B_ADD, uint8_t c = 0) {
        pcodell_t* l = node(I_CNST8);
        pcodell_t* r = node(I_CNST8);
        l->data.expr.cnst.value.value.int32 = c;
        r->data.expr.cnst.value.value.int32 = c;
        pcodell_t* n = owned(node(op, l, r));
        n->data.expr.cop = cop;
        return n;
    }
    std::unique_ptr<Q8xSim> machine() {
        auto sim = standardMachine();
        bindFixedMathLibrary(*sim);
        return sim;
    }
    // Runs a rule's code; the stack pointers must come back as they were.
    // False when the model stopped.
    bool runChecked(Q8xSim& sim, const ocode* list) {
        Q8xSim::Result r = sim.run(list);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(sim.fsr(2), kFsr2);
        EXPECT_EQ(sim.fsr(1), kFsr1);
        return r.ok;
    }
    // Runs the code; it must end normally with FSR2 where it started.
    void runChecked(Q8xSim& sim, const ocode* list, const std::string& what) {
        const Q8xSim::Result r = sim.run(list);
        ASSERT_TRUE(r.ok) << what << ": " << r.error << "\n" << joinCode(code(list));
        ASSERT_EQ(sim.fsr(2), kFsr2) << what << "\n" << joinCode(code(list));
    }
};
