// The record an interrupt pragma attaches to its function: priority, the
// temporary-data section, the nosave= and save= choices and the save list.
// The pragma's parser fills it; the interrupt context code reads it.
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

struct interrupt_info {
    symbol* function;
    char* tmp_section_name;  // by default the function name followed by "_tmp"
    uint8_t high_priority;
    uint8_t save_names_section;
    struct {
        uint8_t wreg, bsr, status, fsr0, prod, tblptr, tblptru, tablat, tmpdata, math_data, pclath,
            pclatu;
    } nosave;
    struct {
        uint8_t fsr0, fsr2, prod, tblptr, tblptru, tablat, tmpdata, math_data, pclath, pclatu;
    } save;
    save_item* save_list;  // head; items are inserted at the head
};
