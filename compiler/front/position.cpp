// Definitions of the source position until the scanner module defines them
// itself; the scanner takes this file over.
#include "compiler/front/position.h"

std::string yyfilename;
int yylineno = 0;
