// What the front end takes from the driver (diagnostics, the internal-error
// stop, containers, the source position) and its allocation helpers.
#pragma once

#include <cstddef>

#include "compiler/front/containers.h"
#include "compiler/front/driver.h"
#include "compiler/front/diagnostics.h"
#include "compiler/front/position.h"


// Allocation that never returns null: exhausted memory is the fatal 101.
void* front_alloc(size_t size);  // zeroed
char* front_strdup(const char* text);
char* front_strndup(const char* text, size_t length);
void* front_realloc(void* p, size_t size);
// A zeroed block, or null when memory is exhausted (the caller reports it).
void* front_try_alloc(size_t size);
// Frees what the front end allocated.
void front_free(void* p);

// While tracking is on, every block the front end allocates and has not
// freed is remembered; ending it frees them all. A harness that runs many
// parses in one process (the fuzz target) uses it to reclaim what an
// abandoned parse leaves behind.
void front_track_begin();
void front_track_end();

// The always-on consistency check of the front end.
#define FRONT_CHECK(cond) COMPILER_ASSERT(cond)
