// Stand-ins for the translation layer and the statement list until they are
// built: an empty unit translates to an empty statement list. The subsystem
// that builds translation deletes this file.
#include "compiler/front/phases.h"

namespace {
int32_t s_default_rom_range = 100;
}

void set_default_rom_range(int32_t range) { s_default_rom_range = range; }
stmt_node* trnTranslateAST(pcodehl*) { return nullptr; }
void stmtFreeList(stmt_node*) {}
