// A bit-field relocation of a family table: value bits srcBegin.. go to word
// bits dstBegin.. of the word at r_vaddr.
#pragma once

#include <cstddef>

namespace linker {

struct PatchField {
    int code;
    unsigned short srcBegin, dstBegin, width;
};

template <std::size_t N>
const PatchField* findPatchField(const PatchField (&table)[N], int code) {
    for (const PatchField& f : table)
        if (f.code == code) return &f;
    return nullptr;
}

}  // namespace linker
