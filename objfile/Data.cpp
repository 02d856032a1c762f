/*
 * Keeps a section's bytes in one heap block with its length beside it. An empty buffer has no
 * block, so the size is tested before memory is touched. Appending bytes replaces the block, which
 * invalidates pointers taken from bytes() earlier.
 */
#include "objfile/Data.h"

#include <cstdio>
#include <cstring>
#include <string>

Data::Data(std::uint32_t n) : cSize(n) {
    if (n != 0) {
        cBytes = std::make_unique<std::uint8_t[]>(n);  // value-initialised: zeros
    }
}

Data::Data(std::uint32_t n, const void* p) : cSize(n) {
    if (n != 0) {
        cBytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        std::memcpy(cBytes.get(), p, n);
    }
}

Data::Data(const Data& other) : Data(other.cSize, other.cBytes.get()) {}

Data::Data(Data&& other) noexcept : cSize(other.cSize), cBytes(std::move(other.cBytes)) {
    // Moving nulls the pointer but not the plain size; with a stale size print would read through
    // null.
    other.cSize = 0;
}

Data& Data::operator=(const Data& other) {
    if (this != &other) {
        // Copying first means a failed allocation leaves this buffer unchanged.
        Data copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        cSize = other.cSize;
        cBytes = std::move(other.cBytes);
        other.cSize = 0;
    }
    return *this;
}

void Data::append(const Data& other) {
    if (other.cSize == 0) {
        return;
    }
    auto joined = std::make_unique_for_overwrite<std::uint8_t[]>(cSize + other.cSize);
    if (cSize != 0) {
        std::memcpy(joined.get(), cBytes.get(), cSize);
    }
    // The old block lives until both copies are done, so a buffer can append itself.
    std::memcpy(joined.get() + cSize, other.cBytes.get(), other.cSize);
    cSize += other.cSize;
    cBytes = std::move(joined);
}

void Data::print(std::ostream& out) const {
    // Built in one buffer: a zero-filled section can hold megabytes, and a
    // stream insertion per byte makes printing it the slowest part of a dump.
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // 33 bytes need 66 digits, 8 spaces, 1 line break and the final newline, 76 in all.
    text.reserve(std::size_t{cSize} * 2 + cSize / 4 + cSize / 32 + 1);
    for (std::uint32_t i = 0; i < cSize; ++i) {
        if (i != 0 && i % 4 == 0) {
            text += ' ';
            if (i % 32 == 0) {
                text += '\n';
            }
        }
        text += hex[cBytes[i] >> 4];
        text += hex[cBytes[i] & 0xF];
    }
    text += '\n';
    out << text;
}
