// One byte of static or automatic initial data in the back end's own form: a
// literal byte, or one byte of an address. The translation layer's
// initializer records are turned into this form by initializerBytes.
#pragma once

#include <cstdint>

struct symbol;

enum init_item_kind_t : int32_t { INIT_LITERAL = 0, INIT_ADDRESS = 1 };
enum init_byte_t : int32_t { INIT_LOW = 0, INIT_HIGH = 1, INIT_UPPER = 2 };

struct init_byte_item {
    int32_t kind;  // init_item_kind_t
    int32_t value;  // literal byte
    symbol* sym;    // address
    int16_t offset;
    int32_t byte;  // init_byte_t
    init_byte_item* next;
};

#include <vector>

struct initializer_item;

// The translation layer's initializer list of one object as the back end's
// byte items, linked in order (the vector owns them). Empty for no list.
std::vector<init_byte_item> initializerBytes(const initializer_item* first);
