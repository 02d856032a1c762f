// Passes of the optimiser that are not built yet. The driver already calls
// them in their places; each changes nothing and reports no change. Whoever
// builds one deletes its line here.
#include "compiler/back/opt18.h"

int opt_data_flow_dead_code(symbol*, block*) { return 0; }
int perform_procedural_abstraction(symbol*, ocode*) { return 0; }
