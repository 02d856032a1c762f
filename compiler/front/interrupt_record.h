// The record an interrupt pragma attaches to its function: priority, the
// temporary-data section, the nosave= and save= flags and the save list.
// The translation layer makes it; the back end's context save reads it.
// One definition for both, so neither can misread the other's fields.
#pragma once

#include <cstdint>

struct symbol;

enum save_item_kind_t : int32_t { SAVE_VARIABLE = 0, SAVE_SECTION = 1 };

// One save= entry. A section appears as its section symbol, named "."
// followed by the section's name.
struct save_item {
    int32_t kind;  // save_item_kind_t
    symbol* sym;
    int32_t size;  // bytes, variables only
    save_item* next;
    save_item* prev;
};

// Where each location's flag sits in interrupt_info::nosave, in the order the
// pragma parser fills them.
enum nosave_flag_t : int {
    NOSAVE_WREG,
    NOSAVE_BSR,
    NOSAVE_STATUS,
    NOSAVE_FSR0,
    NOSAVE_PROD,
    NOSAVE_TBLPTR,
    NOSAVE_TBLPTRU,
    NOSAVE_TABLAT,
    NOSAVE_TMPDATA,
    NOSAVE_MATH_DATA,
    NOSAVE_PCLATH,
    NOSAVE_PCLATU,
    NOSAVE_FLAG_COUNT
};

// Where each location's flag sits in interrupt_info::save. The word after
// BSR is never set by a save= list.
enum save_flag_t : int {
    SAVE_FLAG_WREG,
    SAVE_FLAG_BSR,
    SAVE_FLAG_UNUSED,
    SAVE_FLAG_FSR0,
    SAVE_FLAG_FSR2,
    SAVE_FLAG_PROD,
    SAVE_FLAG_TBLPTR,
    SAVE_FLAG_TBLPTRU,
    SAVE_FLAG_TABLAT,
    SAVE_FLAG_TMPDATA,
    SAVE_FLAG_MATH_DATA,
    SAVE_FLAG_PCLATH,
    SAVE_FLAG_PCLATU,
    SAVE_FLAG_COUNT,
    // The non-extended build sets the word after BSR for save=STATUS.
    SAVE_FLAG_STATUS = SAVE_FLAG_UNUSED,
};

struct interrupt_info {
    symbol* function;
    char* tmpdata_section;  // by default the function name followed by "_tmp"
    int32_t high_priority;
    int32_t section_in_save_list;  // save= named a section
    save_item* save_list;          // the last named first
    int32_t nosave[NOSAVE_FLAG_COUNT];  // 0 or 1 each
    int32_t save[SAVE_FLAG_COUNT];      // 0 or 1 each
    // Where the interrupt pragma stands (file null when unknown).
    int32_t line;
    const char* file;
};
