// Stand-ins for pieces of the front end that later work supplies: the
// pragma parser and the translation start-up's built-in char type. Each goes
// when its real module lands.
#include "compiler/front/cparse.h"
#include "compiler/front/scan.h"
#include "compiler/front/symtbl.h"

// Pragma lines are read to their end and yield nothing yet.
int pragma_directive(yyvalue*) {
    while (!match('\n') && !match(0)) resetlookahead();
    return 0;
}

type* char_type = nullptr;
