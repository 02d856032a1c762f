// What the front end takes from the driver (diagnostics, the internal-error
// stop, containers, the source position) and its allocation helpers.
#pragma once

#include <cstddef>

#include "compiler/front/containers.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/position.h"

extern list* dependent_file_list;  // elements: char* (heap), the #line files

// Allocation that never returns null: exhausted memory is the fatal 101.
void* front_alloc(size_t size);  // zeroed
char* front_strdup(const char* text);
char* front_strndup(const char* text, size_t length);

// The always-on consistency check of the front end.
#define FRONT_CHECK(cond) COMPILER_ASSERT(cond)
