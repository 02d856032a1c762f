/*
 * Ties each fixed-point library routine to its symbol as a native that works on the simulator's
 * own memory, after placing the argument and remainder bytes where the layout puts them.
 */
#include "compiler/back/tests/q8x_sim_fixedlib.h"

#include "compiler/back/front_records.h"
#include "compiler/back/gen18.h"

void bindFixedMathLibrary(Q8xSim& sim, const mathlib::FixedLayout& layout) {
    symbol* const a[8] = {AARGB0sym, AARGB1sym, AARGB2sym, AARGB3sym, AARGB4sym, AARGB5sym, AARGB6sym, AARGB7sym};
    symbol* const b[4] = {BARGB0sym, BARGB1sym, BARGB2sym, BARGB3sym};
    symbol* const r[4] = {REMB0sym, REMB1sym, REMB2sym, REMB3sym};
    for (int k = 0; k < 8; ++k) sim.place(a[k], layout.aargb(k));
    for (int k = 0; k < 4; ++k) sim.place(b[k], layout.bargb(k));
    for (int k = 0; k < 4; ++k) sim.place(r[k], layout.remb(k));
    sim.place(AEXPsym, layout.aargb(0) + 1u);
    sim.place(BEXPsym, layout.bargb(0) + 1u);
    for (const std::string& name : mathlib::fixedRoutineNames()) {
        symbol* s = sym_lookup_sym(name.c_str(), 0);
        // Names without a symbol are passed over, so they stay unbound.
        if (!s) continue;
        // Captures name and layout by value because the native outlives this function.
        sim.bind(s, [name, layout](Q8xSim& m) {
            mathlib::FixedAccess acc;
            acc.read = [&m](uint16_t at) { return m.mem[at & 0xFFF]; };
            acc.write = [&m](uint16_t at, uint8_t v) { m.mem[at & 0xFFF] = v; };
            acc.w = m.w();
            acc.prodl = m.mem[Q8xSim::A_PRODL];
            acc.prodh = m.mem[Q8xSim::A_PRODH];
            mathlib::runFixedRoutine(name, layout, acc);
            // acc holds copies of W and PROD, so results must be copied back; memory was written
            // directly.
            m.set_w(acc.w);
            m.mem[Q8xSim::A_PRODL] = acc.prodl;
            m.mem[Q8xSim::A_PRODH] = acc.prodh;
        });
    }
}
