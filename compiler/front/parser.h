// The C parser's entry points.
#pragma once

#include "compiler/front/interhl.h"

int yyinitparse();
void yyuninitparse();
int yyparse();
pcodehl* hl_get_ast();
// Drops the parser's reference to the tree (after it has been freed).
void hl_set_ast(pcodehl* node);
