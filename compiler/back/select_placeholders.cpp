// Stand-ins for the instruction selector's entry points until the selector
// is built: the start-up declares the back-end symbols, code selection makes
// no code. The selector's own definitions replace this file.
#include "compiler/back/gen18.h"
#include "compiler/back/genlayer.h"

void gen_init() { genInitSymbols(); }
void generate_code(stmt_node*) {}
