// Pieces both builds' interrupt context saves use.
#pragma once

#include <cstdint>

#include "compiler/back/ocode.h"

struct symbol;

// Copies a whole section between its place and the stack, one byte per
// round, counting its 16-bit size in PRODH:PRODL.
ocode* section_copy_loop(symbol* scn, symbol* src, symbol* dst, int32_t line, const char* file);
// A section symbol (named "." + the section's name) for a save-list item.
symbol* make_save_section_symbol(const char* name);

// Warning 2075 when the body changes a register (scan result 1) that
// nosave= leaves unsaved.
void warn_unsaved(int scan_result, int32_t nosave, const char* name);
// Warning 2075 for each table, product and program-counter latch register
// the body changes and nosave= leaves unsaved, in that order; then, for a
// low-priority function, error 3003 for each of STATUS, BSR and WREG that
// nosave= names: such a function cannot run without them.
struct RegisterChanges {
    int tblptr, tblptru, tablat, prod, pclath, pclatu;  // the s_does_change_* scan results
};
void warn_unsaved_registers(const RegisterChanges& changed, const int32_t* no, bool low);
