// Reads the translation layer's initializer records into the back end's
// byte items.
#include "compiler/back/initializer_item.h"

#include "compiler/front/diagnostics.h"
#include "compiler/front/trnlayer.h"

std::vector<init_byte_item> initializerBytes(const initializer_item* first) {
    // Counted first: a table's items are many, and a vector grown to them
    // copies them over and over and holds them twice at its last step.
    size_t count = 0;
    for (const initializer_item* it = first; it != nullptr; it = it->next)
        count += it->kind == ZERO_FILL_INITIALIZER && it->payload.byte >= 0 ? static_cast<size_t>(it->payload.byte) : 1;
    std::vector<init_byte_item> bytes;
    bytes.reserve(count);
    for (const initializer_item* it = first; it != nullptr; it = it->next) {
        init_byte_item b{};
        if (it->kind == ZERO_FILL_INITIALIZER) {
            // The translation layer keeps a cleared tail as one record; the
            // object's size is bounded by the device's memory.
            COMPILER_ASSERT(it->payload.byte >= 0);
            bytes.insert(bytes.end(), static_cast<size_t>(it->payload.byte), init_byte_item{INIT_LITERAL, 0, nullptr, 0, 0, nullptr});
            continue;
        }
        if (it->kind == VALUE_INITIALIZER) {
            b.kind = INIT_LITERAL;
            b.value = static_cast<int32_t>(it->payload.byte & 0xFF);
        } else {
            // Static data holds only constants and addresses; expressions
            // become run-time code in the translation layer.
            COMPILER_ASSERT(it->kind == ADDRESS_INITIALIZER);
            COMPILER_ASSERT(it->byte_index >= INIT_LOW && it->byte_index <= INIT_UPPER);
            b.kind = INIT_ADDRESS;
            b.sym = it->payload.sym;
            b.offset = static_cast<int16_t>(it->offset);
            b.byte = it->byte_index;
        }
        bytes.push_back(b);
    }
    for (size_t i = 0; i + 1 < bytes.size(); ++i) bytes[i].next = &bytes[i + 1];
    return bytes;
}
