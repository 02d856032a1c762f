// Pieces both builds' interrupt context saves use.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/back/ocode.h"

struct symbol;
struct save_item;
struct interrupt_info;

// Pushes a whole section through PREINC1 from its first byte on, and pops
// it back through POSTDEC1 from its last byte down; FSR0, W and STATUS are
// all they use.
ocode* section_save_loop(symbol* scn, int32_t line, const char* file);
ocode* section_restore_loop(symbol* scn, int32_t line, const char* file);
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

// The save list around the frame and the body, the same in both builds.
// The entry pushes the list from its head through PREINC1 (an object byte
// by byte, a section copied from its start), moves FSR1 back to the next
// free byte, then reserves the frame of n bytes and runs the body; the exit
// drops the frame and pops the list from its tail in exactly the reverse
// order, leaving FSR1 where the register pushes before the list left it.
struct SaveListCode {
    ocode* entry;
    ocode* exit;
};
SaveListCode save_list_around(const save_item* head, int32_t n, int32_t multi_bank, ocode* body, int32_t line,
                              const char* file, int32_t end_line, const char* end_file);

// Runs `messages` with the diagnostic position at the interrupt pragma
// (`at_pragma`, when the record knows where it stands) or else at the
// interrupt function's declaration (when it has one); the position before
// comes back after.
void post_at_interrupt(const interrupt_info* info, bool at_pragma, const std::function<void()>& messages);
