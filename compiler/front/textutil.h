// A growing heap string and the target's float bit pattern.
#pragma once

#include <cstdint>

// Appends `text` to a heap string grown in blocks of 512 bytes and returns
// the string, which may have moved. A null string starts as a new empty
// block. Only strings made by strcatdyn may be passed; free them with
// std::free. Exhausted memory is an internal error.
char* strcatdyn(char* string, const char* text);

// Writes `value` in decimal at `out`, at least `width` characters wide with
// leading zeros after any sign (as printf's "%0*ld" does), and a closing
// null; returns the position of the null. Names made by the thousand (labels,
// temporaries) are formatted here, at a small part of the cost of printf.
// `out` holds at least max(width, 20) + 2 characters.
char* writeDecimal(char* out, long value, int width = 0);

// The target stores floats as IEEE 754 single precision, the host's own
// format, so a constant's 32-bit pattern is emitted unchanged.
uint32_t get_float_representation(uint32_t bits);
