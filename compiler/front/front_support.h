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
// Frees what the front end allocated, and only that: in the checked and
// fuzzing builds these blocks carry a header, so std::free must never see
// them, nor front_free a block of malloc, new or strdup.
void front_free(void* p);

#if FRONT_BLOCK_LIST
// Every live block is on one list, so the unit's records stay reachable
// until the run ends and the leak checker finds no leak in them. Between
// begin and end the list is marked; ending frees every block allocated (or
// reallocated) since begin and not freed. A harness that runs many parses
// in one process (the fuzz target) uses it to reclaim what an abandoned
// parse leaves behind.
void front_track_begin();
void front_track_end();
#endif

// The always-on consistency check of the front end.
#define FRONT_CHECK(cond) COMPILER_ASSERT(cond)
