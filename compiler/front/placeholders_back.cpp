// Stand-ins for the optimiser and the object writer until they are built:
// they do nothing, so no object file is written yet. The subsystems that
// build them delete their lines and, at the end, this file.
#include "compiler/front/phases.h"

void optimize_assembly() {}

// Variable-location requests of the varlocate pragma are dropped until the
// optimiser that applies them lands.
char* opt_varlocate_bank(const char* name, int) { return const_cast<char*>(name); }
void opt_varlocate_section(const char*, const char*) {}
