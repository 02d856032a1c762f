// Rule-action tests of the non-extended build whose code calls the math
// library: the standard machine with the fixed-memory library bound, frames
// naming a symbol, and a run that must end normally with FSR2 where it
// started.
#pragma once

#include <memory>
#include <string>

#include "action_fixture.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"

// Code lines on one line, for a failure message.
inline std::string joinedLines(const Lines& lines) {
    std::string s;
    for (const std::string& x : lines) s += (s.empty() ? "" : " ; ") + x;
    return s;
}

class LibraryActionTest : public ActionTest {
protected:
    // A frame naming sym+off, as a leaf or a destination hands it down.
    static AttribFrame at(symbol* s, int32_t off = 0) {
        AttribFrame f{};
        f.sym = s;
        f.offset = off;
        return f;
    }
    std::unique_ptr<Q8xSim> machine() {
        auto sim = standardMachine();
        bindFixedMathLibrary(*sim);
        return sim;
    }
    // Runs the code; it must end normally with FSR2 where it started.
    void runChecked(Q8xSim& sim, const ocode* list, const std::string& what) {
        const Q8xSim::Result r = sim.run(list);
        ASSERT_TRUE(r.ok) << what << ": " << r.error << "\n" << joinedLines(code(list));
        ASSERT_EQ(sim.fsr(2), kFsr2) << what << "\n" << joinedLines(code(list));
    }
};
