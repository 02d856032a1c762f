// Stand-ins for the translation layer until it is built: the unit's symbol
// table is started, -l prints the syntax tree, and the unit translates to an
// empty statement list. The subsystem that builds translation deletes this
// file.
#include "compiler/front/driver.h"
#include "compiler/front/interhl.h"
#include "compiler/front/phases.h"
#include "compiler/front/position.h"
#include "compiler/front/symtbl.h"

namespace {
int32_t s_default_rom_range = FAR_RANGE;
}

void set_default_rom_range(int32_t range) { s_default_rom_range = range; }
int32_t get_default_rom_range() { return s_default_rom_range; }

stmt_node* trnTranslateAST(pcodehl* tree) {
    yyfilename = "";
    yylineno = 1;
    sym_begin_module();
    if (debug_trans_flag) hl_print_ast(tree);
    return nullptr;
}
