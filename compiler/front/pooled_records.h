// Records the front end makes by the million (types, tree nodes, the items
// of an initialiser): from a
// pool of their kind, or, where blocks are listed, blocks like any other, so
// that the fuzz target reclaims those of an abandoned parse.
#pragma once

#include "compiler/front/front_support.h"

#if !FRONT_BLOCK_LIST
#include "compiler/back/record_pool.h"
#endif

// A zeroed record; exhausted memory is the fatal 101.
template <class T>
T* take_front_record() {
#if FRONT_BLOCK_LIST
    return static_cast<T*>(front_alloc(sizeof(T)));
#else
    T* r = record_pool_of<T>().take();
    if (r == nullptr) post_error(101);
    return r;
#endif
}

template <class T>
void give_front_record(T* r) {
#if FRONT_BLOCK_LIST
    front_free(r);
#else
    record_pool_of<T>().give(r);
#endif
}

// Once no record of the kind is left, gives their memory back to the system.
template <class T>
void release_front_records() {
#if !FRONT_BLOCK_LIST
    record_pool_of<T>().release_when_unused();
#endif
}
