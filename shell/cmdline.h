// The compiler shell's options: only those that decide which compiler runs.
#pragma once

#include "LanguageToolShared/mgproc.h"

// -1 no mode option, 0 --extended, 1 --no-extended; set by the first one given.
extern int mode;
// A -p value named a device of the database; `processor` is the last such.
extern bool processor_specified;
extern DvsProc processor;
extern int procedural_abstraction_count;

// Non-zero when the option context could be made.
int cmd_init(int argc, char** argv);
// Reads the whole command line; false when any check failed (each failure
// has printed its message) or there is no context.
bool cmd_parse_args();
void cmd_free();

// Removes leading and trailing white space in place; returns the text.
char* strstrip(char* text);
