// The table of the compiler's numbered messages (texts in messages.def).
#include "compiler/front/diagnostics.h"

// A table shorter than its declared size would end in empty entries.
static_assert(0
#define MESSAGE(number, text, help) +1
#include "compiler/front/messages.def"
#undef MESSAGE
                  == MESSAGE_TABLE_SZ,
              "MESSAGE_TABLE_SZ is the number of entries in messages.def");

const message_entry message_table[MESSAGE_TABLE_SZ] = {
#define MESSAGE(number, text, help) {number, text, help},
#include "compiler/front/messages.def"
#undef MESSAGE
};

const message_entry* find_message(int number) {
    for (const message_entry& entry : message_table)
        if (entry.number == number) return &entry;
    return nullptr;
}
