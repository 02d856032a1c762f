// Passes of the optimiser that are not built yet. The driver already calls
// them in their places; each changes nothing and reports no change. Whoever
// builds one deletes its line here.
#include "compiler/back/opt18.h"

void opt_peephole_block(block*) {}
void opt_banking(block*) {}
void opt_post_abstraction_peephole(ocode*) {}
int opt_copy_propagation(block*) { return 0; }
int opt_redundant_store_elimination(block*) { return 0; }
int opt_data_flow_dead_code(symbol*, block*) { return 0; }
int perform_procedural_abstraction(symbol*, ocode*) { return 0; }
