/*
 * Supplies a heap string that grows in 512-byte blocks as text is appended, a decimal formatter
 * that writes into the caller's buffer, and a pass-through for float bit patterns.
 */
#include "compiler/front/textutil.h"

#include <cstdlib>
#include <cstring>

#include "platform/check.h"

namespace {
constexpr size_t kBlock = 512;
}

char* strcatdyn(char* string, const char* text) {
    size_t length = 0;
    size_t blocks = 1;
    if (!string) {
        string = static_cast<char*>(std::malloc(kBlock));
        PLATFORM_CHECK(string != nullptr);
        string[0] = '\0';
    } else {
        length = std::strlen(string);
        // The capacity is not stored but worked out again from the length: 511 characters plus the
        // null fill one block, 512 need two. Growth below keeps to the same rule.
        blocks = length / kBlock + 1;
    }
    size_t needed = length + std::strlen(text) + 1;
    size_t capacity = blocks * kBlock;
    if (capacity < needed) {
        while (capacity < needed) capacity += kBlock;
        char* grown = static_cast<char*>(std::realloc(string, capacity));
        PLATFORM_CHECK(grown != nullptr);
        string = grown;
    }
    std::strcpy(string + length, text);
    return string;
}

uint32_t get_float_representation(uint32_t bits) {
    return bits;
}

char* writeDecimal(char* out, long value, int width) {
    // Negating as unsigned keeps the most negative long defined, whose magnitude does not fit in a
    // long.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    if (value < 0) {
        *out++ = '-';
        --width;
    }
    char digits[24];
    int count = 0;
    // Runs at least once, so zero yields one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int pad = width - count; pad > 0; --pad) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
    return out;
}
