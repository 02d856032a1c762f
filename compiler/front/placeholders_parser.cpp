// Stand-ins for the scanner and C parser until they are built: the parse
// accepts any input and yields an empty syntax tree. The subsystem that
// builds the parser deletes this file.
#include "compiler/front/phases.h"
#include "compiler/front/position.h"

FILE* yyin = nullptr;

int yyinitparse() { return 0; }
void yyuninitparse() {}
int yyparse() { return 0; }
pcodehl* hl_get_ast() { return nullptr; }
void hl_free_ast(pcodehl*) {}
