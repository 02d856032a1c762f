// Binds the non-extended build's math library to a code-list simulator: the
// library's data symbols placed in access RAM as the library lays them out,
// and every routine symbol run natively over those bytes.
#pragma once

#include "compiler/back/tests/q8x_mathlib.h"
#include "compiler/back/tests/q8x_sim.h"

void bindFixedMathLibrary(Q8xSim& sim, const mathlib::FixedLayout& layout = {});
