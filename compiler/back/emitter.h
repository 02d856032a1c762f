// The object-file emitter: turns the compiled unit (the master symbol list
// and the code lists of the code sections) into one relocatable object file.
#pragma once

#include <cstdint>

struct type;

// The whole emission; writes nothing when errors were reported. A file that
// cannot be written is a counted error and leaves no file behind.
void emit_write_object_file(const char* name);

// The 16-bit type word of a declared type.
uint32_t s_convert_type(const type* t);
