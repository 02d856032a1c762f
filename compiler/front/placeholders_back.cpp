// Stand-ins for the optimiser and the object writer until they are built:
// they do nothing, so no object file is written yet. The subsystems that
// build them delete their lines and, at the end, this file.
#include "compiler/front/phases.h"

void optimize_assembly() {}
