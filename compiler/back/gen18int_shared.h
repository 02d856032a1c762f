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
