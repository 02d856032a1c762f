// Stand-ins for code generation, the optimiser and the object writer until
// they are built: they do nothing, so no object file is written yet. The
// subsystem that builds the back end deletes this file.
#include "compiler/front/phases.h"

void genInit() {}
void genTranslate(stmt_node*) {}
void optimize_assembly() {}
void emit_write_object_file(const char*) {}
void genFree() {}
