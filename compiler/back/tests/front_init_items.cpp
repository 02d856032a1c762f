// Builds the translation layer's initializer records for the emitter tests.
#include "compiler/front/trnlayer.h"

initializer_item* testAddressInitializer(symbol* sym, int32_t offset, int32_t byteIndex) {
    auto* it = new initializer_item{};
    it->kind = ADDRESS_INITIALIZER;
    it->payload.sym = sym;
    it->offset = offset;
    it->byte_index = byteIndex;
    return it;
}

initializer_item* testValueInitializer(int32_t byte) {
    auto* it = new initializer_item{};
    it->kind = VALUE_INITIALIZER;
    it->payload.byte = byte;
    return it;
}
