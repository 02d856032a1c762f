// Stand-ins for pieces of the front end that later work supplies: the
// pragma parser, the translation start-up's built-in types and its default
// program-memory range. Each goes when its real module lands.
#include "compiler/front/cparse.h"
#include "compiler/front/scan.h"
#include "compiler/front/symtbl.h"

// Pragma lines are read to their end and yield nothing yet.
int pragma_directive(yyvalue*) {
    while (!match('\n') && !match(0)) resetlookahead();
    return 0;
}

type* char_type = nullptr;

int32_t get_default_rom_range() { return FAR_RANGE; }

// Driver state that the driver module defines once it lands.
#include "compiler/front/containers.h"
list* dependent_file_list = nullptr;
int32_t stack_multi_bank_flag = 0;
FILE* yyin = nullptr;

#include "LanguageToolShared/mgproc.h"
DvsProc GetProcessor() { return DVSPROC_DEFAULT_EXTENDED; }
