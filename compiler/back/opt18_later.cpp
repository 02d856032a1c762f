// Passes of the optimiser that are not built yet. The driver already calls
// them in their places; each changes nothing and reports no change. Whoever
// builds one deletes its line here.
#include "compiler/back/opt18.h"

void opt_peephole_block(block*) {}
void opt_banking(block*) {}
void opt_post_abstraction_peephole(ocode*) {}
int opt_copy_propagation(block*) { return 0; }
int opt_redundant_store_elimination(block*) { return 0; }
