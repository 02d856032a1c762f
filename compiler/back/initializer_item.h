// One byte of static or automatic initial data as the translation layer lists
// it: a literal byte, or one byte of an address.
#pragma once

#include <cstdint>

struct symbol;

enum init_item_kind_t : int32_t { INIT_LITERAL = 0, INIT_ADDRESS = 1 };
enum init_byte_t : int32_t { INIT_LOW = 0, INIT_HIGH = 1, INIT_UPPER = 2 };

struct initializer_item {
    int32_t kind;  // init_item_kind_t
    int32_t value;  // literal byte
    symbol* sym;    // address
    int16_t offset;
    int32_t byte;  // init_byte_t
    initializer_item* next;
};
